// Helpers of the ELF reader tests: readelf as the oracle, patched fixture
// copies, and stand-in analysers registered for every machine.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mpu.h"
#include "temp_dir.h"
#include "tests/support/outside_programs.h"
#include "zp_elf_dwarf.h"

inline std::string Fixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

// Output of readelf with fixed switches (apart at spaces) on a path of ours.
inline std::string Readelf(const std::string& args, const std::string& path) {
    std::vector<std::string> argv{"readelf"};
    std::istringstream words(args);
    for (std::string w; words >> w;) argv.push_back(w);
    argv.push_back(path);
    return outside::Output(argv);
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Stand-in analyser: records its machine and the path it was prepared with,
// adjusts addresses as the ARM and AArch64 analysers do, reports the ARM and
// AArch64 mapping symbols and gives canned disassembly.
class TestMpu : public Mpu {
public:
    explicit TestMpu(MpuReader* r) : Mpu(r) {}
    uint64_t AdjustAddr(uint64_t a) override {
        if (m_machine == 40) return (a & 0xFFFFFFFFull) & ~1ull;
        if (m_machine == 183) return a & ~3ull;
        return a;
    }
    bool IsMappingSymbol(const Elf64_Sym&, const char* name, int32_t& kind) override {
        std::string n(name ? name : "");
        if (n == "$a" || n.rfind("$a.", 0) == 0) return kind = 0, true;
        if (n == "$t" || n.rfind("$t.", 0) == 0) return kind = 1, true;
        if (n == "$d" || n.rfind("$d.", 0) == 0) return kind = 2, true;
        if (n == "$x" || n.rfind("$x.", 0) == 0) return kind = 3, true;
        return false;
    }
    bool MakeDisAssembleData(const std::u16string& path) override {
        preparedPath = path;
        return true;
    }
    void SetRegisterNameStyle(int32_t s) override { style = s; }
    uint32_t SetOption(uint32_t v) override {
        option = static_cast<int32_t>(v);
        return 0x80000;
    }
    // Only the names the test gives: the system's demangler stays out.
    const char* Demangle(const char* name) override {
        auto it = demangled.find(name ? name : "");
        return it == demangled.end() ? nullptr : it->second.c_str();
    }
    std::map<std::string, std::string> demangled;
    ZpArray<Zp_Dasm>& DisAssembleForFunc(const ZpSymNode& f) override {
        canned.RemoveAll();
        Zp_Dasm d;
        d.addr.address = f.address;
        d.asmText = "nop";
        canned.Add(d);
        return canned;
    }
    std::u16string preparedPath;
    int32_t style = -1, option = -1;
    ZpArray<Zp_Dasm> canned;
};

inline void RegisterTestAnalysers() {
    for (auto& [machine, entry] : ZpMpuFactoryTable())
        entry.make = [](CZpElfDwarf* r) { return std::unique_ptr<Mpu>(new TestMpu(r)); };
}

// A reader with its own string-id maps.
struct ElfUnderTest {
    CZpStrIdMap types{kZpTypeIdBase}, names{kZpNameIdBase}, attrs{kZpAttrIdBase}, paths{kZpPathIdBase};
    std::unique_ptr<CZpElfDwarf> r;
    ~ElfUnderTest() {
        // The option is process-wide: leave it as the program has it.
        if (r) r->SetPreferDebugInfo(true);
    }
    explicit ElfUnderTest(const std::string& path) {
        RegisterTestAnalysers();
        r = std::make_unique<CZpElfDwarf>(path);
        r->SetStrIdMaps(&types, &names, &attrs, &paths);
    }
    // Pre-analysis, analyser, sections, symbols and the address map.
    void Analyse() {
        r->PreAnalysis();
        r->MakeMpuClass();
        r->MakeSecSymNode();
        r->ReadSymtabSection();
        r->MakeAddrSymIdBiMap();
    }
    CZpElfDwarf* operator->() { return r.get(); }
};

inline void Patch(std::string& bytes, size_t at, const std::string& with) {
    if (at + with.size() <= bytes.size()) bytes.replace(at, with.size(), with);
}
