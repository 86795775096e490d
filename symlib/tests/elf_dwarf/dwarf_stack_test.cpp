// Stack sizes from the frame-base location lists and the frame descriptions,
// against readelf on compiled programs and on written sections; and the
// variable access map with the array elements it leads to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "mpu_sh/mpu_sh.h"
#include "support/dwarf_test_util.h"
#include "support/stub_mpu.h"
#include "zp_dwarf_symbols_test_util.h"
#include "zp_kind.h"

namespace {

// ---- location lists ----

TEST(DwarfStackLocList, LargestFrameBaseOffsetAsReadelfShowsIt) {
    const std::string rel = "callinf/frame-x64.elf";
    DwarfUnderTest t(rel);
    const auto largest = ReadelfLargestBreg(Fixture(rel));
    int checked = 0;
    for (const ReadelfDie& d : ReadelfDies(Fixture(rel))) {
        if (d.tag != "DW_TAG_subprogram" || d.Str("DW_AT_frame_base").find("location list") == std::string::npos)
            continue;
        auto it = largest.find(d.Num("DW_AT_frame_base"));
        ASSERT_NE(it, largest.end());
        EXPECT_EQ(t.r->GetStackSizeFromLocList(d.offset), it->second) << d.Str("DW_AT_name");
        ++checked;
    }
    EXPECT_GT(checked, 0);
    EXPECT_EQ(t.r->GetStackSizeFromLocList(0x7FFFFFF), 0);
}

// The SH analyser on the real reader takes each function's list size over
// its simulated depth. At -O0 the two agree, so a copy whose lists say 200
// where they said 176 shows which one was taken.
TEST(DwarfStackLocList, TheShAnalyserTakesTheReadersListSizes) {
    const std::string original = Fixture("callinf/frame-sh.elf");
    TempDir dir;
    const std::string patched = dir / "frame-sh-200.elf";
    {
        ElfUnderTest probe(original);
        probe->PreAnalysis();
        const auto& loc = probe->m_dwarfSections.at(".debug_loc");
        std::string bytes = ReadAll(original);
        int changed = 0;
        for (uint64_t at = loc.offset; at + 3 <= loc.offset + loc.size; ++at) {
            // DW_OP_breg14 / DW_OP_breg15 with the SLEB128 of 176.
            const auto op = static_cast<uint8_t>(bytes[at]);
            if ((op == 0x7e || op == 0x7f) && bytes.compare(at + 1, 2, "\xb0\x01") == 0) {
                bytes[at + 1] = static_cast<char>(0xc8);
                ++changed;
            }
        }
        ASSERT_GT(changed, 0);
        WriteAll(patched, bytes);
    }
    for (const std::string& path : {original, patched}) {
        SCOPED_TRACE(path);
        ElfUnderTest e(path);
        ZpResetSourceNumbering();
        RegisterMpu_SH();
        e->PreAnalysis();
        e->StartAnalysis(false);
        RegisterTestAnalysers();
        ASSERT_NE(e->m_mpu, nullptr);
        const auto largest = ReadelfLargestBreg(path);
        std::map<std::string, int32_t> sizes;
        for (const ReadelfDie& d : ReadelfDies(path)) {
            if (d.tag != "DW_TAG_subprogram" || d.Str("DW_AT_frame_base").find("location list") == std::string::npos)
                continue;
            auto it = largest.find(d.Num("DW_AT_frame_base"));
            ASSERT_NE(it, largest.end());
            sizes[d.Str("DW_AT_name")] = e->m_mpu->GetFuncStackSize(d.offset);
            EXPECT_EQ(sizes[d.Str("DW_AT_name")], it->second) << d.Str("DW_AT_name");
        }
        EXPECT_EQ(sizes.size(), 3u);
        EXPECT_EQ(sizes["big"], path == original ? 176 : 200);
    }
}

// One location list: (begin, end, expression) entries, then the end pair.
std::string LocList(bool tasking, const std::vector<std::pair<uint8_t, int64_t>>& bregs, bool end = true) {
    dw::Bytes b;
    if (tasking) b.U32(0xFFFFFFFF).U32(0x1000);
    uint32_t pc = 0x1000;
    for (auto [reg, offset] : bregs) {
        dw::Bytes expr;
        expr.U8(0x70 + reg).Sleb(offset);
        b.U32(pc).U32(pc + 4).U16(expr.size()).Raw(expr.str());
        pc += 4;
    }
    if (end) b.U32(0).U32(0);
    return b.str();
}

struct LocCase {
    const char* what;
    bool tasking;
    std::string list;
    int32_t want;
};

TEST(DwarfStackLocList, WrittenLists) {
    std::string cut = LocList(false, {{13, 8}, {13, 40}}, false);
    cut.resize(cut.size() - 2);  // the second expression runs past the section
    const LocCase cases[] = {
        {"largest of 8, 24, 16", false, LocList(false, {{13, 8}, {13, 24}, {13, 16}}), 24},
        {"empty list", false, LocList(false, {}), 0},
        {"cut short", false, cut, 8},
        {"TASKING: only the stack pointer counts", true, LocList(true, {{26, 12}, {4, 100}, {26, 20}}), 20},
        {"TASKING without base entry", true, LocList(false, {{26, 12}}), 0},
    };
    for (const LocCase& c : cases) {
        SCOPED_TRACE(c.what);
        dw::Elf e(false, false, 44);
        e.Text(0x1000, 0x40);
        e.Add(".debug_loc", std::string(4, '\0') + c.list);
        WrittenElf w(e.Build());
        w->PreAnalysis();
        w->m_tasking = c.tasking;
        w->m_dsym.frameBaseList[0x40] = 4;
        EXPECT_EQ(w->GetStackSizeFromLocList(0x40), c.want);
    }
}

TEST(DwarfStackLocList, WithoutSectionTheSizeIsZero) {
    dw::Elf e(false, false, 40);
    e.Text(0x1000, 0x40);
    WrittenElf w(e.Build());
    w->PreAnalysis();
    w->m_dsym.frameBaseList[0x40] = 0;
    EXPECT_EQ(w->GetStackSizeFromLocList(0x40), 0);
    EXPECT_EQ(w->GetFDE(0x1000), 0);
}

// ---- frame descriptions ----

// readelf --debug-dump=frames: FDE start -> largest DW_CFA_def_cfa_offset.
std::map<uint64_t, int64_t> ReadelfLargestCfaOffset(const std::string& path) {
    std::map<uint64_t, int64_t> out;
    uint64_t pc = ~0ull;
    for (const std::string& l : Lines(Readelf("--debug-dump=frames", path))) {
        const size_t at = l.find(" FDE cie=");
        if (at != std::string::npos) {
            pc = std::strtoull(l.c_str() + l.find("pc=") + 3, nullptr, 16);
            out.emplace(pc, 0);
            continue;
        }
        if (l.find(" CIE") != std::string::npos) pc = ~0ull;
        const size_t op = l.find("DW_CFA_def_cfa_offset:");
        if (op == std::string::npos || pc == ~0ull) continue;
        out[pc] = std::max<int64_t>(out[pc], std::strtoll(l.c_str() + op + 22, nullptr, 10));
    }
    return out;
}

TEST(DwarfStackFrames, LargestCfaOffsetOfEachFdeAsReadelfShowsIt) {
    for (const char* rel : {"callinf/inline-thumb.elf", "dwarfsyms/thumb-be-c-O2.elf"}) {
        SCOPED_TRACE(rel);
        DwarfUnderTest t(rel);
        const auto want = ReadelfLargestCfaOffset(Fixture(rel));
        ASSERT_FALSE(want.empty());
        bool someFrame = false;
        for (auto [pc, size] : want) {
            EXPECT_EQ(t.r->GetFDE(pc & ~1ull), size) << std::hex << pc;
            someFrame |= size > 0;
        }
        EXPECT_TRUE(someFrame);
        EXPECT_EQ(t.r->GetFDE(want.begin()->first + 2), 0);
    }
}

std::string Cie() {
    dw::Bytes b;
    b.U32(0).U32(0xFFFFFFFF).U8(1).U8(0).Uleb(2).Sleb(-4).U8(14);
    b.U8(0x0c).Uleb(13).Uleb(0);
    while (b.size() % 4) b.U8(0);
    b.PatchN(0, b.size() - 4, 4);
    return b.str();
}

std::string Fde(uint32_t start, const std::string& instructions) {
    dw::Bytes b;
    b.U32(0).U32(0).U32(start).U32(0x20).Raw(instructions);
    while (b.size() % 4) b.U8(0);
    b.PatchN(0, b.size() - 4, 4);
    return b.str();
}

std::string Ops(std::initializer_list<int> bytes) {
    std::string s;
    for (int v : bytes) s.push_back(static_cast<char>(v));
    return s;
}

struct FrameCase {
    const char* what;
    std::string frame;
    uint64_t address;
    int32_t want;
};

TEST(DwarfStackFrames, WrittenFrameDescriptions) {
    const std::string cie = Cie();
    const std::string grows = Fde(0x1000, Ops({0x0e, 16, 0x42, 0x0e, 32, 0x44, 0x0e, 8}));
    // Length 4: the CIE pointer alone; the next entry follows right after it.
    const std::string shortFde = dw::Bytes().U32(4).U32(0).str();
    const FrameCase cases[] = {
        {"16, then 32", cie + grows, 0x1000, 32},
        {"def_cfa (r, 48) alone", cie + Fde(0x1000, Ops({0x0c, 13, 48})), 0x1000, 0},
        {"factored by the CIE's -4", cie + Fde(0x1000, Ops({0x13, 0x78})), 0x1000, 32},
        {"def_cfa_sf", cie + Fde(0x1000, Ops({0x12, 13, 0x7c})), 0x1000, 16},
        {"the bytes of an expression are no instructions", cie + Fde(0x1000, Ops({0x0f, 2, 0x0e, 0x7f})), 0x1000,
         0},
        {"an offset operand and a register pair", cie + Fde(0x1000, Ops({0x8e, 1, 0x09, 1, 2, 0x0e, 12})), 0x1000,
         12},
        {"no FDE there", cie + grows, 0x1004, 0},
        {"an FDE shorter than its header is passed", cie + shortFde + Fde(0x1010, Ops({0x0e, 24})), 0x1010, 24},
        {"and gives nothing itself", cie + shortFde + Fde(0x1010, Ops({0x0e, 24})), 0x1000, 0},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        dw::Elf e(false, false, 40);
        e.Text(0x1000, 0x40);
        e.Add(".debug_frame", c.frame);
        WrittenElf w(e.Build());
        w->PreAnalysis();
        EXPECT_EQ(w->GetFDE(c.address), c.want);
    }
}

TEST(DwarfStackFrames, ACutSectionEndsTheReadingSafely) {
    // The last FDE's length runs past the end of the section (and file).
    std::string frame = Cie() + Fde(0x1000, Ops({0x0e, 16})) + Fde(0x1010, Ops({0x0e, 40}));
    frame.resize(frame.size() - 3);
    dw::Elf e(false, false, 40);
    e.Text(0x1000, 0x40);
    e.Add(".debug_frame", frame);
    WrittenElf w(e.Build());
    w->PreAnalysis();
    EXPECT_EQ(w->GetFDE(0x1000), 16);
    EXPECT_EQ(w->GetFDE(0x1010), 0);
}

// ---- variable access map and elements ----

const ZpSymNode& StackNodeNamed(DwarfUnderTest& t, const std::string& name, bool function) {
    static ZpSymNode none;
    for (const auto& [id, n] : t.r->SymNodes())
        if (t.Name(n.nameId) == name && IsFunctionSymbolKind(FoldSymbolKind(n.kind)) == function &&
            (function || IsDataSymbolKind(FoldSymbolKind(n.kind))))
            return n;
    ADD_FAILURE() << "no node " << name;
    return none;
}

struct AccessFixture {
    DwarfUnderTest t{"callinf/inline-x64.elf"};
    StubMpu* stub = InstallStubMpu(*t.r);
    ZpSymNode f = StackNodeNamed(t, "f", true), v = StackNodeNamed(t, "v", false), m = StackNodeNamed(t, "m", false);
    AccessFixture() {
        stub->canned = {StubMpu::Rec(ZCK_RED, f.m_Id, v.m_Id, v.address), StubMpu::Rec(ZCK_WRT, f.m_Id, v.m_Id, v.address),
                        StubMpu::Rec(ZCK_RED, f.m_Id, m.m_Id, m.address + 20),
                        StubMpu::Rec(ZCK_REDM, f.m_Id, m.m_Id, m.address + 20),
                        StubMpu::Rec(ZCK_RED, f.m_Id, m.m_Id, m.address + 24),
                        StubMpu::Rec(ZCK_RED, f.m_Id, m.m_Id, m.address - 4),
                        StubMpu::Rec(ZCK_REVM, f.m_Id, m.m_Id, m.address + 4),
                        StubMpu::Rec(ZCK_CALL, f.m_Id, m.m_Id, m.address + 8)};
        t.r->MakeVarAccessMap();
    }
};

TEST(DwarfStackAccessMap, FlagsOfTheAddressesInsideTheVariable) {
    AccessFixture x;
    std::vector<uint64_t> addresses;
    EXPECT_EQ(x.t.r->GetVarElementsInRange(x.f.m_Id, x.v.address, x.v.size, addresses), 384);
    EXPECT_EQ(addresses, std::vector<uint64_t>{x.v.address});
    addresses.clear();
    ASSERT_EQ(x.m.size, 24u);
    // The call and REVM rows are no accesses; +24 and -4 lie outside.
    EXPECT_EQ(x.t.r->GetVarElementsInRange(x.f.m_Id, x.m.address, x.m.size, addresses), 128);
    EXPECT_EQ(addresses, std::vector<uint64_t>{x.m.address + 20});
    EXPECT_EQ(x.t.r->GetVarElementsInRange(x.m.m_Id, x.m.address, x.m.size, addresses), 0);
}

TEST(DwarfStackAccessMap, ArrayElementsOfTheAccesses) {
    AccessFixture x;
    std::vector<uint32_t> dims;
    std::vector<std::pair<uint64_t, uint64_t>> elements;
    EXPECT_EQ(x.t.r->GetArrayElementOfAddr(x.m.m_Id, {x.f.m_Id, x.f.m_Id}, dims, elements, false), 0);
    EXPECT_EQ(dims, (std::vector<uint32_t>{2, 3}));
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].first, 20u);
    EXPECT_EQ(x.t.Name(elements[0].second), "[1][2]");
    EXPECT_EQ(x.t.r->GetArrayElementSize(x.m.m_Id), 4u);
    std::string text;
    x.t.r->GetArrayElementOfAddr(x.m.m_Id, x.m.address + 22, text);
    EXPECT_EQ(text, "[1][2]");

    // No dimensions: nothing, size 0.
    dims.clear();
    elements.clear();
    EXPECT_EQ(x.t.r->GetArrayElementOfAddr(x.v.m_Id, {x.f.m_Id}, dims, elements, false), 0);
    EXPECT_TRUE(dims.empty());
    EXPECT_TRUE(elements.empty());
    EXPECT_EQ(x.t.r->GetArrayElementSize(x.v.m_Id), 0u);
    EXPECT_EQ(x.t.r->GetArrayElementInf(x.v.m_Id, dims), 0);
    EXPECT_TRUE(dims.empty());
    EXPECT_EQ(x.t.r->GetArrayElementInf(x.m.m_Id, dims), 0);
    EXPECT_EQ(dims, (std::vector<uint32_t>{2, 3}));
}

TEST(DwarfStackAccessMap, ElementIndexTexts) {
    struct Case {
        std::vector<uint32_t> dims;
        uint64_t elementSize, offset;
        const char* text;  // null: none
        uint64_t start;
    } cases[] = {{{3, 4}, 2, 14, "[1][3]", 14}, {{2, 3}, 4, 23, "[1][2]", 20}, {{5}, 1, 0, "[0]", 0},
                 {{2, 3}, 0, 4, nullptr, 0}};
    for (const Case& c : cases) {
        std::string text;
        uint64_t start = 0;
        const bool made = CZpElfDwarf::MakeElementIndexText(0x1000, c.elementSize, c.dims, 0x1000 + c.offset, text,
                                                            start);
        EXPECT_EQ(made, c.text != nullptr);
        if (c.text) {
            EXPECT_EQ(text, c.text);
            EXPECT_EQ(start, 0x1000 + c.start);
        }
    }
    std::string text;
    uint64_t start = 0;
    EXPECT_FALSE(CZpElfDwarf::MakeElementIndexText(0x1000, 4, {2}, 0xFFF, text, start));
}

}  // namespace
