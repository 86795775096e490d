// Header, sections and symbols of the committed fixtures against readelf.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

#include "support/zp_elf_test_util.h"
#include "zp_error.h"

namespace {

const char* const kFixtures[] = {
    "arm/thumb-be-c-O0.elf", "arm/arm-be-cpp-O2.elf", "arm/thumb-c-O0.elf", "arm/thumb-cpp-O2.elf",
    "arm/arm-c-O0.elf",      "a64/c-O0.elf",          "a64/cpp-O2.elf",     "x86_64/c-O0.elf",
    "x86_64/pie-cpp-O2.elf", "sh/c-O0.elf",           "sample/sample.elf",  "elf/bss-start.elf",
};

std::map<std::string, std::string> HeaderFields(const std::string& path) {
    std::map<std::string, std::string> out;
    for (const auto& l : Lines(Readelf("-h", path))) {
        auto colon = l.find(':');
        if (colon == std::string::npos) continue;
        std::string k = l.substr(0, colon), v = l.substr(colon + 1);
        k.erase(0, k.find_first_not_of(' '));
        v.erase(0, v.find_first_not_of(' '));
        out[k] = v;
    }
    return out;
}

uint64_t Num(const std::string& s) { return std::stoull(s, nullptr, 0); }

class ElfFixtureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ElfFixtureTest, HeaderEqualsReadelf) {
    const std::string path = Fixture(GetParam());
    auto f = HeaderFields(path);
    ElfUnderTest e(path);
    ASSERT_EQ(e->ReadElfHeader(), 0);
    const ZpElfHeader& h = e->m_hdr;
    EXPECT_EQ(h.ident[4] == 1 ? "ELF32" : "ELF64", f["Class"]);
    EXPECT_EQ(e->IsBigEndian(), f["Data"].find("big endian") != std::string::npos);
    static const std::map<std::string, uint16_t> kTypes = {{"EXEC", 2}, {"DYN", 3}, {"REL", 1}};
    EXPECT_EQ(h.type, kTypes.at(f["Type"].substr(0, f["Type"].find(' '))));
    static const std::map<std::string, uint16_t> kMachines = {
        {"ARM", 40}, {"AArch64", 183}, {"Advanced Micro Devices X86-64", 62}, {"Renesas / SuperH SH", 42}};
    EXPECT_EQ(h.machine, kMachines.at(f["Machine"]));
    EXPECT_EQ(h.version, Num(f["Version"].substr(0, f["Version"].find(' ')) == "1" ? "1" : f["Version"]));
    EXPECT_EQ(h.entry, Num(f["Entry point address"]));
    EXPECT_EQ(h.phoff, Num(f["Start of program headers"]));
    EXPECT_EQ(h.shoff, Num(f["Start of section headers"]));
    EXPECT_EQ(h.flags, Num(f["Flags"].substr(0, f["Flags"].find(','))));
    EXPECT_EQ(h.ehsize, Num(f["Size of this header"]));
    EXPECT_EQ(h.phentsize, Num(f["Size of program headers"]));
    EXPECT_EQ(h.phnum, Num(f["Number of program headers"]));
    EXPECT_EQ(h.shentsize, Num(f["Size of section headers"]));
    EXPECT_EQ(h.shnum, Num(f["Number of section headers"]));
    EXPECT_EQ(h.shstrndx, Num(f["Section header string table index"]));
    EXPECT_EQ(h.addrSize, h.ident[4] == 1 ? 4u : 8u);
}

TEST_P(ElfFixtureTest, SectionNodesEqualReadelf) {
    const std::string path = Fixture(GetParam());
    ElfUnderTest e(path);
    e->PreAnalysis();
    e->MakeSecSymNode();
    std::map<uint64_t, ZpSymNode> byId;
    for (const auto& n : e->m_sections) byId[n.m_Id] = n;
    static const std::regex row(
        R"(^\s*\[\s*(\d+)\]\s+(\S*)\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([A-Za-z]*)\s+(\d+)\s+(\d+)\s+(\d+)\s*$)");
    size_t named = 0;
    for (const auto& l : Lines(Readelf("-SW", path))) {
        std::smatch m;
        if (!std::regex_match(l, m, row) || m[2].str().empty()) continue;
        ++named;
        const uint64_t index = std::stoull(m[1]);
        const uint64_t id = e->m_hdr.shoff + index * e->m_hdr.shentsize;
        ASSERT_TRUE(byId.count(id)) << m[2];
        const ZpSymNode& n = byId[id];
        EXPECT_EQ(n.kind, 2);
        EXPECT_STREQ(e.names.IdToStr(n.nameId), m[2].str().c_str());
        EXPECT_EQ(n.address, std::stoull(m[4], nullptr, 16)) << m[2];
        EXPECT_EQ(n.size, std::stoull(m[6], nullptr, 16)) << m[2];
        EXPECT_EQ(n.space, static_cast<int32_t>(index));
        static const std::set<std::string> kWords = {"PROGBITS", "SYMTAB", "STRTAB", "RELA",  "HASH",
                                                     "DYNAMIC",  "NOTE",   "NOBITS", "REL",   "DYNSYM"};
        const char* word = n.typeId ? e.types.IdToStr(n.typeId) : "";
        EXPECT_STREQ(word, kWords.count(m[3]) ? m[3].str().c_str() : "") << m[2];
        const std::string name = m[2];
        const char* letters = n.attrId ? e.attrs.IdToStr(n.attrId) : "";
        static const std::map<std::string, std::string> kLetters = {{".text", "AX"}, {".data", "WA"}, {".rodata", "A"}};
        auto want = kLetters.find(name);
        EXPECT_STREQ(letters, want != kLetters.end() ? want->second.c_str() : letters) << name;
        if (name == ".symtab" || name == ".strtab" || name == ".debug_info") {
            ZpSecLoc loc = name == ".symtab"   ? e->m_symtab
                           : name == ".strtab" ? e->m_strtab
                                               : e->m_dwarfSections[".debug_info"];
            EXPECT_EQ(loc.offset, std::stoull(m[5], nullptr, 16)) << name;
            EXPECT_EQ(loc.size, std::stoull(m[6], nullptr, 16)) << name;
        }
    }
    EXPECT_EQ(named, static_cast<size_t>(e->m_sections.GetSize()));
}

// Expected labels from readelf's rows, with the walk's drop rules.
TEST_P(ElfFixtureTest, LabelsEqualReadelfLessDroppedSymbols) {
    const std::string path = Fixture(GetParam());
    ElfUnderTest e(path);
    e.Analyse();
    const uint32_t machine = e->m_hdr.machine;
    static const std::regex row(
        R"(^\s*(\d+):\s+([0-9a-f]+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s*(.*)$)");
    std::map<uint64_t, std::tuple<std::string, uint64_t, uint8_t, std::string, std::string>> expected;
    std::set<std::pair<uint64_t, std::string>> seen;
    bool inSymtab = false;
    for (const auto& l : Lines(Readelf("-sW", path))) {
        if (l.rfind("Symbol table '", 0) == 0) inSymtab = l.find("'.symtab'") != std::string::npos;
        std::smatch m;
        if (!inSymtab || !std::regex_match(l, m, row)) continue;
        const std::string type = m[4], bind = m[5], ndx = m[7], name = m[8];
        uint64_t value = std::stoull(m[2], nullptr, 16);
        if (type == "SECTION" || type == "FILE" || ndx == "UND") continue;
        if (bind == "WEAK" && value == 0) continue;
        if (name.empty()) continue;
        if ((machine == 40 || machine == 183) && name.size() >= 2 && name[0] == '$' &&
            std::string("atdx").find(name[1]) != std::string::npos && (name.size() == 2 || name[2] == '.'))
            continue;
        if (name[0] == '|' || name[0] == '!' || name.rfind("x$", 0) == 0 || name.rfind("$v0", 0) == 0 ||
            name.rfind("..", 0) == 0)
            continue;
        if (type == "NOTYPE" && name.rfind(".L", 0) == 0) continue;
        if (name.find("$$") != std::string::npos && name.rfind("$Ven$", 0) != 0) continue;
        const size_t dot = name.find('.');
        if (ndx == "ABS" || ndx == "COM") continue;  // beyond the section count: no node
        std::string label = (dot != std::string::npos && dot != 0) ? name.substr(0, dot) : name;
        uint8_t kind = (type == "FUNC" || type == "IFUNC") ? 16 : type == "OBJECT" ? 17 : 18;
        if (kind == 16 && machine == 40) value &= ~1ull;
        if (kind == 16 && machine == 183) value &= ~3ull;
        if (!seen.insert({value, label}).second) continue;
        const uint64_t id = kZpLabelIdBase + (std::stoull(m[1]) + 1) * e->m_symEntSize;
        std::string word = kind == 16 ? "code" : kind == 17 ? "data" : "notype";
        std::string attr = bind == "LOCAL" ? "local" : bind == "GLOBAL" ? "global" : bind == "WEAK" ? "weak" : "";
        expected[id] = {label, value, kind, word, attr};
    }
    ASSERT_FALSE(expected.empty());
    std::set<uint64_t> got;
    for (const auto& [id, n] : e->LabelNodes()) got.insert(id);
    std::set<uint64_t> want;
    for (const auto& [id, v] : expected) want.insert(id);
    for (uint64_t id : want)
        EXPECT_TRUE(got.count(id)) << "missing label of symbol " << ((id - kZpLabelIdBase) / e->m_symEntSize - 1);
    for (uint64_t id : got)
        EXPECT_TRUE(want.count(id)) << "extra label of symbol " << ((id - kZpLabelIdBase) / e->m_symEntSize - 1);
    for (const auto& [id, v] : expected) {
        auto it = e->LabelNodes().find(id);
        if (it == e->LabelNodes().end()) continue;
        const ZpSymNode& n = it->second;
        EXPECT_STREQ(e.names.IdToStr(n.nameId), std::get<0>(v).c_str());
        EXPECT_EQ(n.address, std::get<1>(v)) << std::get<0>(v);
        EXPECT_EQ(n.kind, std::get<2>(v)) << std::get<0>(v);
        EXPECT_STREQ(e.types.IdToStr(n.typeId), std::get<3>(v).c_str());
        EXPECT_STREQ(n.attrId ? e.attrs.IdToStr(n.attrId) : "", std::get<4>(v).c_str());
    }
    // Mapping lists: sorted by address, then kind.
    for (const auto& entry : e->m_secSubTbl) {
        if (!entry.mapping) continue;
        for (size_t i = 1; i < entry.mapping->size(); ++i) {
            const auto& a = (*entry.mapping)[i - 1];
            const auto& b = (*entry.mapping)[i];
            EXPECT_TRUE(a.address < b.address || (a.address == b.address && a.kind <= b.kind));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ElfFixtureTest, ::testing::ValuesIn(kFixtures));

TEST(ElfHeader, BadEndianByteReadsLittleEndianAndTracesOnlyWithBit0) {
    TempDir d;
    std::string bytes = ReadAll(Fixture("x86_64/c-O0.elf"));
    bytes[5] = 0;
    WriteAll(d / "e.elf", bytes);
    ElfUnderTest e(d / "e.elf");
    ASSERT_EQ(e->ReadElfHeader(), 0);
    EXPECT_EQ(e->m_hdr.machine, 62);
    const uint32_t saved = G_trace;
    for (uint32_t trace : {0u, 1u}) {
        G_trace = trace;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(e->IsBigEndian());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, trace ? "ELF file endian is Bad (0)\n" : "");
    }
    G_trace = saved;
}

TEST(ElfHeader, MappingSymbolsOfThumbFixtureAreListedPerSection) {
    ElfUnderTest e(Fixture("arm/thumb-c-O0.elf"));
    e.Analyse();
    size_t count = 0;
    for (const auto& l : Lines(Readelf("-sW", Fixture("arm/thumb-c-O0.elf"))))
        if (l.size() > 2 && (l.substr(l.size() - 3) == " $t" || l.substr(l.size() - 3) == " $d")) ++count;
    size_t listed = 0;
    for (const auto& entry : e->m_secSubTbl)
        if (entry.mapping) listed += entry.mapping->size();
    EXPECT_EQ(listed, count);
}

}  // namespace
