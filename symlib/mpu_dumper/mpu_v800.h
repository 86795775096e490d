// RH850/V850 analyser and the part it shares with the RL78 and RX analysers:
// their dumpers print the listing on standard output and the relation
// records (calls, accesses, stack sizes) on standard error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mpu_dumper/mpu_generic.h"

// What the family needs of the reader beyond MpuReader and MpuInlineSource.
// Readers without it give no location-list stack sizes and no IAR flag.
class MpuFamilySource {
public:
    virtual ~MpuFamilySource() = default;
    // The function's stack size from its frame-base location list, 0 when unknown.
    virtual int32_t GetStackSizeFromLocList(const ZpSymNode& function) = 0;
    // The compile unit's producer names the IAR compiler.
    virtual bool IsIarProducer() const = 0;
    // The DWARF node whose address range holds the address.
    virtual bool GetNodeContainingAddr(uint64_t address, uint64_t& id, uint8_t& kind) = 0;
};

// Dumper run, listing and relation-stream readers of the three analysers.
class MpuDumperFamily : public Mpu_Generic {
public:
    struct Member {
        const char* cpuName;
        const char* dumperName;  // file name of the dumper, no folder
        std::vector<std::string> options;
        const char* source;  // source position in the exceptions
    };

    MpuDumperFamily(MpuReader* reader, const Member& member);

    // One listing line: address, byte field, mnemonic and operand field.
    void ParseListingLine(const std::string& line) override;
    // One relation line "kind,from,to" in hexadecimal; false for other shapes.
    static bool ParseRelationLine(const std::string& line, ListingRelation& out);
    bool GetCommentStart(const char*& text) override;

protected:
    // Runs the dumper and reads both of its outputs; failures throw with
    // the caller's signature and the member's source position.
    bool RunFamilyDumper(const std::u16string& objectPath, const char* signature);
    void ReadRelations(const std::string& file);

    int32_t StackSizeFromLocList(const ZpSymNode& function) const;
    bool IsIar() const;
    // Rows appended by the reader for the function's inlined subroutines.
    int64_t AppendInlinedRows(const ZpSymNode& function);
    bool NodeContainingAddr(uint64_t address, uint64_t& id) const;
    // Stack size of an STK record: the location-list size adjusted for the
    // IAR compiler and for a call seen since the function's start, else the
    // dumper's own figure.
    int32_t AdjustedStackSize(const ZpSymNode& function, const ListingRelation& record, uint64_t& lastCall) const;

    Member m_member;
};

class Mpu_V800 : public MpuDumperFamily {
public:
    explicit Mpu_V800(MpuReader* reader);
    ~Mpu_V800() override;

    bool CompareOperands(const char* first, const char* second, uint32_t flag) override;
    bool CompareOperands2(const std::string& text, std::string& out, uint32_t flag) override;
    bool MakeDisAssembleData(const std::u16string& objectPath) override;
    void Analysis() override;
};

void RegisterMpu_V800();
