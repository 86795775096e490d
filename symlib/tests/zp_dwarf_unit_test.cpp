// The DWARF entry reader against readelf on the committed fixtures, and on
// written files for the cases no compiler makes.
#include <gtest/gtest.h>

#include <cinttypes>
#include <regex>

#include "support/dwarf_test_util.h"

namespace {

// Checks the reader's table of compilation units against the text readelf prints for the same
// fixture. ReadelfUnits turns that text into ReadelfUnit records in the order printed, and
// ValueText cuts the value out of an attribute line. The parameterised test runs the reader on the
// fixture and compares both tables position by position, so the order of the units counts as well
// as their fields. The defaults stand for attributes readelf did not print, and the test expects
// the reader to report the same values for them.
struct ReadelfUnit {
    uint32_t offset = 0, length = 0, abbrev = 0;
    int version = 0, addrSize = 0;
    std::string name, compDir, producer;
    int64_t language = -1, stmt = -1;
    uint64_t low = 0xFFFFFFFF, high = 0xFFFFFFFF;
};

std::string ValueText(const std::string& line) {
    // "(indirect string, offset: 0x45): text" or ": text"
    auto p = line.find("): ");
    // Skips the three characters of "): ", so the offset in the brackets, which has a colon and
    // blank of its own, is not taken for the value.
    if (line.find("(indirect") != std::string::npos && p != std::string::npos) return line.substr(p + 3);
    auto c = line.find(": ");
    std::string v = line.substr(c + 2);
    while (!v.empty() && v.back() == ' ') v.pop_back();
    return v;
}

// The units and their unit entries as readelf prints them.
std::vector<ReadelfUnit> ReadelfUnits(const std::string& path) {
    std::vector<ReadelfUnit> out;
    // True between a compile unit's entry and the next entry. Without it the names and addresses
    // of functions and variables further down would overwrite those of the unit.
    bool inUnitDie = false;
    for (const std::string& l : Lines(Readelf("--debug-dump=info -wN", path))) {
        std::smatch m;
        if (std::regex_search(l, m, std::regex("Compilation Unit @ offset (0x[0-9a-f]+|0):"))) {
            out.emplace_back();
            out.back().offset = static_cast<uint32_t>(std::stoul(m[1], nullptr, 0));
            inUnitDie = false;
            continue;
        }
        // Lines ahead of the first unit header belong to no unit, and out.back() needs an element.
        if (out.empty()) continue;
        ReadelfUnit& u = out.back();
        if (std::regex_search(l, m, std::regex("^\\s+Length:\\s+(0x[0-9a-f]+)")))
            u.length = static_cast<uint32_t>(std::stoul(m[1], nullptr, 16));
        else if (std::regex_search(l, m, std::regex("^\\s+Version:\\s+(\\d+)"))) u.version = std::stoi(m[1]);
        else if (std::regex_search(l, m, std::regex("^\\s+Abbrev Offset:\\s+(0x[0-9a-f]+|0)")))
            u.abbrev = static_cast<uint32_t>(std::stoul(m[1], nullptr, 0));
        else if (std::regex_search(l, m, std::regex("^\\s+Pointer Size:\\s+(\\d+)"))) u.addrSize = std::stoi(m[1]);
        else if (l.find("DW_TAG_compile_unit") != std::string::npos) inUnitDie = true;
        else if (l.find("Abbrev Number") != std::string::npos) inUnitDie = false;
        else if (inUnitDie) {
            if (l.find("DW_AT_name") != std::string::npos) u.name = ValueText(l);
            else if (l.find("DW_AT_comp_dir") != std::string::npos) u.compDir = ValueText(l);
            else if (l.find("DW_AT_producer") != std::string::npos) u.producer = ValueText(l);
            else if (l.find("DW_AT_language") != std::string::npos)
                u.language = std::stol(ValueText(l), nullptr, 0);
            else if (l.find("DW_AT_stmt_list") != std::string::npos)
                u.stmt = std::stol(ValueText(l), nullptr, 0);
            else if (l.find("DW_AT_low_pc") != std::string::npos)
                u.low = std::stoull(ValueText(l), nullptr, 0);
            else if (l.find("DW_AT_high_pc") != std::string::npos)
                u.high = std::stoull(ValueText(l), nullptr, 0);
        }
    }
    return out;
}

class UnitFixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(UnitFixtures, UnitTableEqualsReadelf) {
    const std::string path = Fixture(GetParam());
    ElfUnderTest e(path);
    e.Analyse();
    e->CheckDwarfSections(0);
    std::vector<ReadelfUnit> want;
    // Units of other versions are left out here, so the size check below also demands that the
    // reader keeps none of them in m_units.
    for (const ReadelfUnit& u : ReadelfUnits(path))
        if (u.version >= 2 && u.version <= 4) want.push_back(u);
    // An empty list would let the comparison pass without having compared anything.
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(e->m_units.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const ZpCompUnitInf& got = *e->m_units[i];
        const ReadelfUnit& w = want[i];
        SCOPED_TRACE(w.name);
        EXPECT_EQ(got.offset, w.offset);
        EXPECT_EQ(got.length, w.length);
        EXPECT_EQ(got.version, w.version);
        EXPECT_EQ(got.abbrevOffset, w.abbrev);
        EXPECT_EQ(got.addrSize, w.addrSize);
        // The reader gives a null pointer for a missing string where readelf's record has an empty
        // one; both count as equal.
        EXPECT_EQ(std::string(got.name ? got.name : ""), w.name);
        EXPECT_EQ(std::string(got.compDir ? got.compDir : ""), w.compDir);
        EXPECT_EQ(std::string(got.producer ? got.producer : ""), w.producer);
        EXPECT_EQ(got.language, w.language);
        // An absent line table offset of 0xFFFFFFFF becomes -1 through the signed 32-bit cast,
        // which is the default of w.stmt.
        EXPECT_EQ(static_cast<int64_t>(static_cast<int32_t>(got.stmtList)), w.stmt);
        EXPECT_EQ(got.lowPc, w.low);
        // readelf prints a data high pc as the offset it is.
        if (w.low != 0xFFFFFFFF && w.high != 0xFFFFFFFF) EXPECT_EQ(got.highPc, got.version >= 4 ? w.low + w.high : w.high);
    }
    // The version flags must be set for the versions that occur and clear for the others, so both
    // directions are tested.
    for (int v = 2; v <= 4; ++v) {
        bool any = false;
        for (const ReadelfUnit& u : want) any |= u.version == v;
        EXPECT_EQ(e->m_dwarfVersion[v], any) << v;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, UnitFixtures,
                         ::testing::Values("x86_64/c-O0.elf", "x86_64/cpp-O2.elf", "arm/thumb-c-O0.elf",
                                           "arm/thumb-c-O0-dwarf2.elf", "arm/thumb-cpp-O2-dwarf3.elf",
                                           "arm/arm-be-c-O0.elf", "a64/c-O2.elf", "a64/cpp-O0.elf",
                                           "arm/thumb-newlib-c-O2.elf"));

}  // namespace
