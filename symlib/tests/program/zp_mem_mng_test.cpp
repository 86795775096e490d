#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "zp_mem_mng.h"
#include "zp_program.h"

namespace {

int RaisedCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const ZEPSymLibException& e) {
        return ZpErrorCode(e);
    }
    return 0;
}

TEST(ZPMemMng, RoundingAndBlocks) {
    ZPMemMng m;
    uint8_t* a = m.ZPMemAlloc(2, 1);
    uint8_t* b = m.ZPMemAlloc(2, 1);
    EXPECT_EQ(b - a, 4);  // rounded to 4
    EXPECT_EQ(m.buffer(2).used, 8u);
    uint8_t* big = m.ZPMemAlloc(2, 5001);  // above the block size of 1600
    const ZPMemMng::Buffer& buf = m.buffer(2);
    EXPECT_EQ(buf.current + 8, big);
    EXPECT_EQ(buf.end - buf.current, 8 + 5004);  // exactly the rounded size
    uint8_t* small = m.ZPMemAlloc(2, 8);
    EXPECT_EQ(m.buffer(2).end - m.buffer(2).current, 8 + 1600);  // a new ordinary block
    EXPECT_EQ(m.buffer(2).current + 8, small);
    EXPECT_EQ(m.ZPMemAlloc(2, 0), nullptr);
}

TEST(ZPMemMng, ABlockIsNeverFilledToItsLastByte) {
    ZPMemMng m;
    uint8_t* a = m.ZPMemAlloc(2, 1596);
    uint8_t* b = m.ZPMemAlloc(2, 4);  // 1596 + 4 is not below 1600: new block
    EXPECT_NE(b, a + 1596);
    EXPECT_EQ(m.buffer(2).used, 4u);
}

TEST(ZPMemMng, NewBlocksAreFilledAlsoAfterFreeAndReuse) {
    ZPMemMng m;
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        for (int round = 0; round < 3; ++round) {
            const uint32_t size = m.buffer(n).blockSize / 2;
            uint8_t* p = m.ZPMemAlloc(n, size);
            uint8_t* q = m.ZPMemAlloc(n, m.buffer(n).blockSize + 40);
            EXPECT_EQ(std::count(p, p + size, 0), size);
            EXPECT_EQ(std::count(q, q + m.buffer(n).blockSize + 40, 0), m.buffer(n).blockSize + 40);
            std::memset(p, 0xAB, size);  // dirty it before the buffer is freed
            std::memset(q, 0xCD, m.buffer(n).blockSize + 40);
            EXPECT_EQ(m.ZPMemFree(n), 0);
            EXPECT_EQ(m.buffer(n).first, nullptr);
        }
    }
    EXPECT_EQ(m.buffer(8).fill, ZPMemMng::kNoFill);
    EXPECT_NE(m.ZPMemAlloc(8, 16), nullptr);
}

TEST(ZPMemMng, BadBufferNumbers) {
    ZPMemMng m;
    for (int n : {9, -1, 100}) {
        EXPECT_EQ(RaisedCode([&] { m.ZPMemAlloc(n, 4); }), 1) << n;
        EXPECT_EQ(RaisedCode([&] { m.ZPMemFree(n); }), 2) << n;
    }
    EXPECT_EQ(RaisedCode([&] { m.ZPMemAlloc(0, 0xFFFFFFFE); }), 1);  // rounds past 32 bits
    EXPECT_EQ(std::u16string(ZpSymErrorText(1)), u"メモリ割り当てエラー");
}

// Reader records as the compile-unit table sees them.
struct FakeUnit {
    uint32_t offset;
    uint32_t length;
};
struct FakeSrc {
    uint64_t id;
};
uint32_t CompUnitOffset(const FakeUnit& u) { return u.offset; }
uint32_t CompUnitLength(const FakeUnit& u) { return u.length; }
uint64_t SourceNodeId(const FakeSrc& s) { return s.id; }
using Units = CompUnitPositionsT<FakeUnit, FakeSrc>;

TEST(CompUnitPositions, CoverageAndLastHit) {
    // Units [0, 0x14), [0x14, 0x38), [0x40, 0x50): a gap before the third.
    std::vector<FakeUnit> u = {{0, 0x10}, {0x14, 0x20}, {0x40, 0x0C}};
    Units t;
    t.Add(nullptr);
    for (auto& x : u) t.Add(&x);
    EXPECT_EQ(t.count(), 3);
    const struct {
        uint64_t offset;
        int unit;  // -1: none
    } cases[] = {
        {0, 0},    {0x13, 0}, {0x14, 1}, {0x14 + 0x20 + 3, 1}, {0x14 + 0x20 + 4, -1},
        {0x3F, -1}, {0x40, 2}, {0x4F, 2}, {0x50, -1},           {0x13, 0},
        {0x4F, 2},  {0x20, 1}, {0xFFFFFFFFFFull, -1},
    };
    for (const auto& c : cases) {
        FakeUnit* found = &u[0];
        const bool ok = t.FindByOffset(c.offset, found);
        EXPECT_EQ(ok, c.unit >= 0) << c.offset;
        EXPECT_EQ(found, c.unit >= 0 ? &u[c.unit] : nullptr) << c.offset;
        FakeUnit* again = nullptr;
        EXPECT_EQ(t.FindIndex(c.offset, again), c.unit >= 0);
        EXPECT_EQ(again, found);
    }
    FakeUnit* at = nullptr;
    EXPECT_TRUE(t.GetAt(2, at));
    EXPECT_EQ(at, &u[2]);
    EXPECT_FALSE(t.GetAt(3, at));
    EXPECT_FALSE(t.GetAt(-1, at));
}

TEST(CompUnitPositions, SourceLinks) {
    std::vector<FakeUnit> u = {{0, 0x10}, {0x14, 0x20}, {0x40, 0x0C}};
    FakeSrc s1{0x300000001}, s2{0x300000002};
    Units t;
    for (auto& x : u) t.Add(&x);
    t.MakeOrSetSrcInf(&u[0], &s1);
    t.MakeOrSetSrcInf(&u[2], &s1);
    t.MakeOrSetSrcInf(&u[0], &s2);  // already linked: keeps s1
    EXPECT_EQ(t.FindUnitSource(0x5), &s1);
    EXPECT_EQ(t.FindUnitSource(0x45), &s1);
    EXPECT_EQ(t.FindUnitSource(0x3A), nullptr);  // outside every unit
    try {
        t.FindUnitSource(0x20);
        ADD_FAILURE() << "no throw";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "bimap<>: invalid key");
    }
    std::vector<FakeUnit*> of;
    EXPECT_TRUE(t.FindUnitsOfSource(&s1, of));
    EXPECT_EQ(of, (std::vector<FakeUnit*>{&u[0], &u[2]}));
    of.clear();
    t.FindUnitsOfSource(&s2, of);
    EXPECT_TRUE(of.empty());
    t.FindUnitsOfKey(s1.id, of);
    EXPECT_EQ(of, (std::vector<FakeUnit*>{&u[0], &u[2]}));
}

ZpScopeEntry Scope(uint32_t start, uint32_t end, const char* name, ZpScopeEntry* inner = nullptr,
                   ZpScopeEntry* next = nullptr) {
    return ZpScopeEntry{start, end, name, -1, inner != nullptr, 2, inner, next};
}

TEST(ScopeRangeTable, QualifiedNames) {
    ZPMemMng m;
    ScopeRangeTable t(m);
    // A [0x100, 0x200) holds B [0x120, 0x180) holding C [0x130, 0x140), and an
    // unnamed scope [0x190, 0x1A0); D [0x300, 0x340); E has no end.
    ZpScopeEntry c = Scope(0x130, 0x140, "C");
    ZpScopeEntry unnamed = Scope(0x190, 0x1A0, nullptr);
    ZpScopeEntry b = Scope(0x120, 0x180, "B", &c, &unnamed);
    ZpScopeEntry a = Scope(0x100, 0x200, "A", &b);
    ZpScopeEntry d = Scope(0x300, 0x340, "D");
    ZpScopeEntry e = Scope(0x400, 0, "E");
    t.Add(&a);
    t.Add(nullptr);
    t.Add(&d);
    t.Add(&e);
    t.Build();
    const struct {
        uint32_t offset;
        bool ok;
        const char* text;
        uint32_t start;
    } cases[] = {
        {0x120, true, "A::B", 0x120},
        {0x130, true, "A::B::C", 0x130},
        {0x110, true, "A", 0x100},
        {0x190, false, "", 0x190},
        {0x195, false, "", 0x100},
        {0x310, true, "D", 0x300},
        {0x400, false, "", 0},  // no end: never matches
        {0x250, false, "", 0},
        {0, false, "", 0},
    };
    for (const auto& k : cases) {
        std::string text;
        uint32_t start = 0;
        EXPECT_EQ(t.GetScopeName(k.offset, text, start), k.ok) << std::hex << k.offset;
        EXPECT_EQ(text, k.text) << std::hex << k.offset;
        if (k.ok || k.start) {
            EXPECT_EQ(start, k.start) << std::hex << k.offset;
        }
    }
    // An offset strictly inside B names B; the start only moves to a scope that begins at it.
    std::string text;
    uint32_t start = 0;
    EXPECT_TRUE(t.GetScopeName(0x150, text, start));
    EXPECT_EQ(text, "A::B");
    // The entry was copied into buffer 6.
    EXPECT_NE(m.buffer(6).first, nullptr);
    EXPECT_NE(t.FindEntry(0x310), &d);
    EXPECT_EQ(t.FindEntry(0x310)->start, 0x300u);
}

TEST(ScopeRangeTable, ManyEntriesMatchALinearScan) {
    ZPMemMng m;
    ScopeRangeTable t(m);
    std::vector<ZpScopeEntry> all;
    uint32_t at = 0x10;
    for (int i = 0; i < 5000; ++i) {
        const uint32_t len = 4 + (i * 7) % 29;
        const uint32_t end = (i % 97 == 5) ? 0 : at + len;
        all.push_back(Scope(at, end, "s"));
        at += len + (i % 3);  // gaps between some entries
    }
    for (auto& e : all) t.Add(&e);
    EXPECT_EQ(t.count(), 5000);
    auto linear = [&](uint32_t off) -> int {
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].start <= off && off < all[i].end) return static_cast<int>(i);
        return -1;
    };
    // Forward, backward and jumping lookups: wide ranges go through the samples.
    std::vector<uint32_t> offsets;
    for (uint32_t o = 0; o < at + 10; o += 3) offsets.push_back(o);
    for (uint32_t o = at + 10; o > 5; o -= 5) offsets.push_back(o);
    for (uint32_t k = 0; k < 4000; ++k) offsets.push_back((k * 2654435761u) % (at + 10));
    for (uint32_t off : offsets) {
        const ZpScopeEntry* e = t.FindEntry(off);
        const int want = linear(off);
        if (want < 0) {
            ASSERT_EQ(e, nullptr) << off;
        } else {
            ASSERT_NE(e, nullptr) << off;
            ASSERT_EQ(e->start, all[want].start) << off;
        }
    }
}

TEST(ScopeRangeTable, EmptyTable) {
    ZPMemMng m;
    ScopeRangeTable t(m);
    t.Build();
    EXPECT_EQ(t.FindEntry(5), nullptr);
    std::string text = "x";
    uint32_t start = 9;
    EXPECT_FALSE(t.GetScopeName(5, text, start));
}

struct RangeSrc {
    std::vector<ZpAddrRange> ranges;
};
const std::vector<ZpAddrRange>& SourceAddressRanges(const RangeSrc& s) { return s.ranges; }

TEST(AdrRangeSrcpMng, SortedByStartThenShorterFirstAndClosedByFind) {
    RangeSrc wide{{{0x1000, 0x1100, 1}}};
    RangeSrc narrow{{{0x1000, 0x1010, 2}, {0x2000, 0x2100, 2}}};
    RangeSrc late{{{0x3000, 0x3010, 3}}};
    AdrRangeSrcpMngT<RangeSrc> m;
    m.AddSourceRanges(&wide);
    m.AddSourceRanges(&narrow);
    m.AddSourceRanges(nullptr);
    EXPECT_EQ(m.Find(0x2050), &narrow);
    ASSERT_EQ(m.records().size(), 3u);
    EXPECT_EQ(m.records()[0].src, &narrow);  // equal starts: shorter first
    EXPECT_EQ(m.records()[0].end, 0x1010u);
    EXPECT_EQ(m.records()[1].src, &wide);
    EXPECT_EQ(m.records()[2].start, 0x2000u);
    const struct {
        uint64_t address;
        const RangeSrc* src;
        const RangeSrc* alt;  // overlapping ranges: either holder may be found
    } cases[] = {
        {0x0FFF, nullptr, nullptr}, {0x1000, &narrow, &wide}, {0x100F, &narrow, &wide},
        {0x1010, &wide, &wide},     {0x10FF, &wide, &wide},   {0x1100, nullptr, nullptr},
        {0x2000, &narrow, &narrow}, {0x20FF, &narrow, &narrow}, {0x2100, nullptr, nullptr},
        {0x3005, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const RangeSrc* got = m.Find(c.address, 7);
        EXPECT_TRUE(got == c.src || got == c.alt) << std::hex << c.address;
    }
    m.AddSourceRanges(&late);  // after the first Find: nothing is added
    EXPECT_EQ(m.records().size(), 3u);
    EXPECT_EQ(m.Find(0x3005), nullptr);
}

}  // namespace
