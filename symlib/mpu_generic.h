// Analyser base for processors read from an outside dumper's listing: runs
// the dumper once per object file, keeps its instruction lines, turns the
// relations found in them into call records and serves the viewers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mpu.h"

// One relation found in the listing.
struct ListingRelation {
    uint32_t kind = 0;  // ZCK_FUNC for a label line
    uint64_t fromAddr = 0;
    uint64_t toAddr = 0;  // 0 for a label
};

// Readers that can list a function's inlined subroutines (the ELF/DWARF
// reader) implement this beside MpuReader.
class MpuInlineSource {
public:
    virtual ~MpuInlineSource() = default;
    // Appends one CALI/CAII row per range of each inlined subroutine.
    virtual void MakeInlinedCallInf(ZpArray<Zp_CallInf>* out, const ZpSymNode* function) = 0;
};

class Mpu_Generic : public Mpu {
public:
    explicit Mpu_Generic(MpuReader* reader);
    ~Mpu_Generic() override;

    void GetProgramAddressRange(uint64_t& first, uint64_t& last) override;
    bool GetPrevAddr(const Zp_Addr& address, uint64_t& previous) override;
    void DisAssemble(Zp_Addr& address, int32_t count, ZpArray<Zp_Dasm>& out, bool flag) override;
    ZpArray<Zp_Dasm>& DisAssembleForFunc(const ZpSymNode& function) override;
    bool MakeDisAssembleData(const std::u16string& objectPath) override;
    void Analysis() override;

    virtual void ParseListingLine(const std::string& line);
    virtual bool AnalyzeListingInsn(const Zp_Dasm& line, std::vector<ListingRelation>& out);
    virtual void OnListingLabel() {}
    virtual bool OnDumperFinished() { return false; }


    // A dumper path chosen by the user for the dumper of this file name
    // ("objdump", "rh850_dump", ...); empty clears it. Wins over the places
    // next to the program.
    static void SetDumperSetting(const std::string& dumperName, const std::string& path);
    static std::string GetDumperSetting(const std::string& dumperName);

protected:
    // The folder of the running program, from /proc/self/exe.
    virtual std::string ProgramFolder() const;
    // The dumper to run: "" when there is none at any place.
    std::string FindDumper() const;
    void SortLines();

    // Runs the dumper on the object file into a fresh private run folder,
    // calls OnDumperFinished, then `read` with the paths of stdout.txt and
    // stderr.txt while they exist. Throws -2983 when no dumper can be run, or
    // when it failed and left no instruction line.
    using OutputReader = std::function<void(const std::string& out, const std::string& err)>;
    void RunDumper(const std::u16string& objectPath, const OutputReader& read);
    // Every non-empty line of a listing file (line ends LF or CR LF) to ParseListingLine.
    void ReadListing(const std::string& file);

    std::string m_dumperPath;                // relative to the program folder
    std::vector<std::string> m_dumperArgs;   // between the dumper and the object
    bool m_sorted = false;
    std::vector<Zp_Dasm> m_lines;
    std::vector<ListingRelation> m_relations;
    std::vector<ListingRelation> m_found;  // one line's relations, reused

private:
    void AppendInlined(const ZpSymNode& function);
};
