// Test double of the TriCore analyser tests: the fake reader's nodes and
// sets, plus an in-memory object file with sections, symbols, a compiler
// family, location-list sizes and inlined-call rows.
#pragma once

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_reader.h"
#include "mpu_tricore/mpu_tricore.h"

class TriCoreTestReader : public FakeReader, public TriCoreObjectSource {
public:
    static constexpr uint32_t kProgbits = 1, kNobits = 8;
    static constexpr uint64_t kAlloc = 2, kExec = 6, kWrite = 3;

    std::vector<TriCoreSection> headers{TriCoreSection{}};  // index 0 is the null header
    std::vector<uint8_t> file;
    std::vector<TriCoreSymbol> symbols;
    uint16_t programKind = 3;
    bool bigEndianFile = false;
    bool failReads = false;  // a read runs out of memory
    std::map<uint64_t, int32_t> locListSize;
    std::map<uint64_t, std::vector<Zp_CallInf>> inlined;

    TriCoreTestReader() { machine = 44; }

    // A section whose bytes (zeros past `bytes`) are placed in the file.
    TriCoreSection& Section(const std::string& name, uint64_t addr, uint64_t size, std::vector<uint8_t> bytes = {},
                            uint64_t flags = kWrite, uint32_t type = kProgbits) {
        TriCoreSection s;
        s.name = name;
        s.type = type;
        s.flags = flags;
        s.addr = addr;
        s.size = size;
        s.offset = file.size();
        bytes.resize(type == kNobits ? 0 : size, 0);
        file.insert(file.end(), bytes.begin(), bytes.end());
        headers.push_back(s);
        return headers.back();
    }
    void Symbol(const std::string& name, uint64_t value, bool global = true) {
        symbols.push_back({name, static_cast<uint8_t>((global ? 1 : 0) << 4), value});
    }

    bool IsBigEndian() const override { return bigEndianFile; }
    const std::vector<TriCoreSection>& GetSections() override { return headers; }
    bool ReadFile(uint64_t offset, uint32_t length, void* out) override {
        if (failReads) throw std::bad_alloc();
        if (offset + length > file.size()) return false;
        std::memcpy(out, file.data() + offset, length);
        return true;
    }
    bool GetNextElfSymbol(uint64_t& cursor, TriCoreSymbol& out) override {
        if (cursor >= symbols.size()) return false;
        out = symbols[cursor++];
        return true;
    }
    uint16_t GetProgramKind() const override { return programKind; }
    int32_t GetStackSizeFromLocList(uint64_t id) override {
        auto it = locListSize.find(id);
        return it == locListSize.end() ? 0 : it->second;
    }
    void MakeInlinedCallInf(ZpArray<Zp_CallInf>* out, const ZpSymNode* function) override {
        auto it = inlined.find(function->m_Id);
        if (it == inlined.end()) return;
        for (const Zp_CallInf& row : it->second) out->Add(row);
    }
};

// The analyser with its listing loading in reach.
class OpenTriCore : public Mpu_TriCore {
public:
    using Mpu_TriCore::Mpu_TriCore;
    // Feeds listing lines as the dumper run would, then loads them.
    void Feed(const std::vector<std::string>& listing) {
        for (const std::string& l : listing) ParseListingLine(l);
        LoadListing();
    }
    std::vector<TriCoreFuncInf>& MutableLabels() { return m_labels; }
    ZpArray<Zp_CallInf>* Filtered() { return m_pFilteredCallInf.get(); }
};
