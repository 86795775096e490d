// Range lists of .debug_ranges against readelf, base selection and cut lists.
#include <gtest/gtest.h>

#include <map>
#include <regex>

#include "support/zp_elf_test_util.h"

namespace {

using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;

std::map<uint32_t, Ranges> ReadelfRangeMap(const std::string& path) {
    std::map<uint32_t, Ranges> out;
    static const std::regex row(R"(^\s+([0-9a-f]{8}) ([0-9a-f]+) ([0-9a-f]+)\s*$)");
    static const std::regex end(R"(^\s+([0-9a-f]{8}) <End of list>\s*$)");
    for (const auto& l : Lines(Readelf("-wR", path))) {
        std::smatch m;
        if (std::regex_match(l, m, row)) {
            uint64_t lo = std::stoull(m[2], nullptr, 16), hi = std::stoull(m[3], nullptr, 16);
            if (lo < hi) out[std::stoul(m[1], nullptr, 16)].push_back({lo, hi});
        } else if (std::regex_match(l, m, end)) {
            out[std::stoul(m[1], nullptr, 16)];
        }
    }
    return out;
}

Ranges Read(ElfUnderTest& e, uint64_t base, uint32_t offset) {
    std::vector<ZpRangeInf> got;
    e->ReadRangeList(base, &got, offset);
    Ranges r;
    for (const auto& g : got) {
        EXPECT_EQ(g.value3, 0xFFFFFFFFu);
        r.push_back({g.low, g.high});
    }
    return r;
}

TEST(ElfRangeLists, EqualReadelf) {
    for (const char* f : {"x86_64/c-O2.elf", "x86_64/cpp-O2.elf", "a64/cpp-O2.elf"}) {
        const std::string path = Fixture(f);
        auto want = ReadelfRangeMap(path);
        ASSERT_FALSE(want.empty()) << f;
        ElfUnderTest e(path);
        e->PreAnalysis();
        e->MakeMpuClass();
        for (const auto& [offset, ranges] : want) EXPECT_EQ(Read(e, 0, offset), ranges) << f << " @" << offset;
        EXPECT_TRUE(Read(e, 0, 0xFFFFFFFF).empty());
        EXPECT_TRUE(Read(e, 0, 0x7FFFFFFF).empty());
    }
}

TEST(ElfRangeLists, BaseSelectionAndCutList) {
    const std::string path = Fixture("x86_64/c-O2.elf");
    ElfUnderTest probe(path);
    probe->PreAnalysis();
    const ZpSecLoc sec = probe->m_dwarfSections.at(".debug_ranges");
    const Ranges original = Read(probe, 0, 0);
    ASSERT_GE(original.size(), 2u);
    TempDir d;
    std::string bytes = ReadAll(path);
    // The first pair becomes a base selection of 0x1000: the rest move by it.
    std::string sel(8, '\xff');
    sel += std::string("\x00\x10\x00\x00\x00\x00\x00\x00", 8);
    bytes.replace(sec.offset, 16, sel);
    WriteAll(d / "b.elf", bytes);
    ElfUnderTest e(d / "b.elf");
    e->PreAnalysis();
    Ranges rebased = Read(e, 0, 0);
    ASSERT_EQ(rebased.size(), original.size() - 1);
    for (size_t i = 0; i < rebased.size(); ++i) {
        EXPECT_EQ(rebased[i].first, original[i + 1].first + 0x1000);
        EXPECT_EQ(rebased[i].second, original[i + 1].second + 0x1000);
    }
    // A unit base moves every entry.
    EXPECT_EQ(Read(probe, 0x10, 0).front().first, original.front().first + 0x10);
    // The section ends in the middle of the list: the entries before stay.
    std::string cut = ReadAll(path);
    for (size_t i = 0; i < probe->m_secTbl.size(); ++i) {
        if (probe->m_secTbl[i].offset != sec.offset) continue;
        uint64_t newSize = 16 * 2 + 8;  // two pairs and half a pair
        cut.replace(probe->m_hdr.shoff + i * 64 + 32, 8, std::string(reinterpret_cast<char*>(&newSize), 8));
    }
    WriteAll(d / "c.elf", cut);
    ElfUnderTest c(d / "c.elf");
    c->PreAnalysis();
    // The fixture's second pair is empty (start == end): one range is left.
    EXPECT_EQ(Read(c, 0, 0), Ranges{original.front()});
}

}  // namespace
