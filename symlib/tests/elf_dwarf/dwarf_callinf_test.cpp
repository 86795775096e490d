// Call and use relations of the ELF/DWARF reader: the relation queries and
// their kept answers, inlined calls against readelf, the node look-ups and
// the stepping helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "support/dwarf_test_util.h"
#include "support/stub_mpu.h"
#include "zp_dwarf_symbols_test_util.h"
#include "zp_kind.h"

namespace {

// Looks for a node by name and class; with function false it must be of a data kind, so a label of
// the same name does not match. A miss marks the test as failed but does not stop it: the caller
// goes on with an empty node.
const ZpSymNode& NodeNamed(DwarfUnderTest& t, const std::string& name, bool function) {
    static ZpSymNode none;
    for (const auto& [id, n] : t.r->SymNodes())
        if (t.Name(n.nameId) == name && IsFunctionSymbolKind(FoldSymbolKind(n.kind)) == function &&
            (function || IsDataSymbolKind(FoldSymbolKind(n.kind))))
            return n;
    ADD_FAILURE() << "no node " << name;
    return none;
}

std::vector<uint64_t> Ids(const ZpNodeList* list) {
    std::vector<uint64_t> out;
    if (list)
        for (const ZpSymNode& n : *list) out.push_back(n.m_Id);
    return out;
}

// The reader as the driver leaves it: the address map is built after the
// DWARF symbols, so that functions and variables own their addresses before
// the labels there.
struct MappedDwarf : DwarfUnderTest {
    explicit MappedDwarf(const std::string& rel) : DwarfUnderTest(rel) { r->MakeAddrSymIdBiMap(); }
};

// ---- relation queries ----

struct RelationFixture {
    // Members are built in this order: the reader first, then the stub put into it, then the nodes
    // read from it. The constructor's body needs all of them for its records.
    MappedDwarf t{"callinf/inline-x64.elf"};
    StubMpu* stub = InstallStubMpu(*t.r);
    ZpSymNode f = NodeNamed(t, "f", true), g = NodeNamed(t, "g", true), v = NodeNamed(t, "v", false);
    RelationFixture() {
        // After the two node ids come the address of the target and then the place in f. v stands
        // in two records but must show up once in the answers.
        stub->canned = {StubMpu::Rec(ZCK_CALL, f.m_Id, g.m_Id, g.address, f.address + 4),
                        StubMpu::Rec(ZCK_RED, f.m_Id, v.m_Id, v.address, f.address + 8),
                        StubMpu::Rec(ZCK_WRT, f.m_Id, v.m_Id, v.address, f.address + 12)};
    }
};

TEST(DwarfCallQueries, AnswerFromTheAnalysersRecordsOnceAndKeepTheAnswer) {
    RelationFixture x;
    ZpNodeList* callees = nullptr;
    ZpNodeList* callers = nullptr;
    ZpNodeList* used = nullptr;
    ZpNodeList* users = nullptr;
    x.t.r->GetCFunctionsToCall(x.f.m_Id, callees);
    x.t.r->GetCFunctionsBeCalled(x.g.m_Id, callers);
    x.t.r->GetCVariablesBeUsedInFunction(x.f.m_Id, used);
    x.t.r->GetCFunctionsUsesTheVariable(x.v.m_Id, users);
    EXPECT_EQ(Ids(callees), std::vector<uint64_t>{x.g.m_Id});
    EXPECT_EQ(Ids(callers), std::vector<uint64_t>{x.f.m_Id});
    EXPECT_EQ(Ids(used), std::vector<uint64_t>{x.v.m_Id});
    EXPECT_EQ(Ids(users), std::vector<uint64_t>{x.f.m_Id});
    ZpNodeList* related = nullptr;
    x.t.r->GetCNodesRelatedToFunctions(x.f.m_Id, related);
    std::vector<uint64_t> rel = Ids(related);
    std::sort(rel.begin(), rel.end());
    std::vector<uint64_t> want{x.g.m_Id, x.v.m_Id};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(rel, want);
    // Five queries, one run: the first question makes the records that the others use.
    EXPECT_EQ(x.stub->runs, 1);

    // The analyser forgets its records: a second question must not reach it.
    x.stub->Reset();
    ZpNodeList* again = nullptr;
    x.t.r->GetCFunctionsToCall(x.f.m_Id, again);
    // The same pointer, not just an equal list: the answer is the kept one. With the stub's
    // records gone, a new run could not give it.
    EXPECT_EQ(again, callees);
    x.t.r->GetCFunctionsUsesTheVariable(x.v.m_Id, again);
    EXPECT_EQ(again, users);
    EXPECT_EQ(x.stub->runs, 1);
}

TEST(DwarfCallQueries, WrongIdsRaiseAndKeepNothing) {
    RelationFixture x;
    ZpNodeList* out = nullptr;
    // A variable is no function: each function query refuses it.
    EXPECT_EQ(CodeOf([&] { x.t.r->GetCFunctionsBeCalled(x.v.m_Id, out); }), -2981);
    EXPECT_EQ(CodeOf([&] { x.t.r->GetCFunctionsToCall(x.v.m_Id, out); }), -2981);
    EXPECT_EQ(CodeOf([&] { x.t.r->GetCVariablesBeUsedInFunction(x.v.m_Id, out); }), -2981);
    EXPECT_EQ(CodeOf([&] { x.t.r->GetCNodesRelatedToFunctions(x.v.m_Id, out); }), -2981);
    // This query wants a known node of whatever kind, so it takes an id without one to make it
    // fail, and with another code.
    EXPECT_EQ(CodeOf([&] { x.t.r->GetCFunctionsUsesTheVariable(0x7777777, out); }), -2982);
    // A refused id must leave no entry behind, or a later question with it could be answered from
    // the cache instead of raising. runs at 0 shows that the id is checked before the analyser is
    // asked.
    for (const auto& cache : x.t.r->m_callQueryCache) EXPECT_TRUE(cache.empty());
    EXPECT_EQ(x.stub->runs, 0);
    // Users of a function: any stored node is accepted.
    EXPECT_EQ(CodeOf([&] { x.t.r->GetCFunctionsUsesTheVariable(x.f.m_Id, out); }), 0);
    EXPECT_NE(out, nullptr);
}

TEST(DwarfCallQueries, WithoutAnalyserTheAnswersAreEmpty) {
    DwarfUnderTest t("callinf/inline-x64.elf");
    t.r->m_mpu.reset();
    // The pointer starts as a non-null value that the test does not follow, so the null below
    // proves that the call wrote it.
    ZpArray<Zp_CallInf>* calls = reinterpret_cast<ZpArray<Zp_CallInf>*>(1);
    t.r->GetNCallInf(calls, true);
    EXPECT_EQ(calls, nullptr);
    ZpNodeList* out = nullptr;
    t.r->GetCFunctionsToCall(NodeNamed(t, "f", true).m_Id, out);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->IsEmpty());
    EXPECT_EQ(t.r->GetTriCoreVarMembers(1), 0);
}

// ---- inlined calls against readelf ----

struct Want {
    // A record in names instead of ids, so that readelf's view and the reader's can be compared
    // directly. The piece runs from lo up to, but not including, hi.
    uint32_t kind;
    std::string from, to;
    uint64_t lo, hi;
    bool operator==(const Want& o) const {
        return kind == o.kind && from == o.from && to == o.to && lo == o.lo && hi == o.hi;
    }
};

std::ostream& operator<<(std::ostream& os, const Want& w) {
    return os << w.kind << " " << w.from << "->" << w.to << " [" << std::hex << w.lo << "," << w.hi << ")" << std::dec;
}

// readelf --debug-dump=Ranges: list offset -> pieces (absolute, non-empty).
std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>> ReadelfRanges(const std::string& path) {
    std::map<uint64_t, std::vector<std::pair<uint64_t, uint64_t>>> out;
    for (const std::string& l : Lines(Readelf("--debug-dump=Ranges", path))) {
        // Empty pieces, base addresses and end marks are no pieces of code. A list that has
        // nothing else gets no key in the map, and the callers treat it as a list without shown
        // pieces.
        if (l.find("start == end") != std::string::npos || l.find("base address") != std::string::npos ||
            l.find("End of list") != std::string::npos)
            continue;
        std::istringstream in(l);
        std::string a, b, c;
        // A row has three fields and begins with a hex offset: "00000048 1002 1006" adds the piece
        // 0x1002 to 0x1006 under 0x48. Heading lines fall out here.
        if (!(in >> a >> b >> c) || a.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        out[std::strtoull(a.c_str(), nullptr, 16)].push_back(
            {std::strtoull(b.c_str(), nullptr, 16), std::strtoull(c.c_str(), nullptr, 16)});
    }
    return out;
}

// What readelf shows inlined into the function named so: one row per piece,
// from the nearest enclosing inlined routine or the function.
std::vector<Want> InlinedOracle(const std::string& path, const std::string& function, uint64_t addressMask) {
    const std::vector<ReadelfDie> dies = ReadelfDies(path);
    const auto ranges = ReadelfRanges(path);
    std::map<uint64_t, std::string> names;
    for (const ReadelfDie& d : dies)
        if (d.tag == "DW_TAG_subprogram" && !d.Str("DW_AT_name").empty()) names[d.offset] = d.Str("DW_AT_name");
    std::vector<Want> out;
    for (size_t i = 0; i < dies.size(); ++i) {
        const ReadelfDie& top = dies[i];
        if (top.tag != "DW_TAG_subprogram" || top.Str("DW_AT_name") != function || top.Str("DW_AT_low_pc").empty())
            continue;
        // A stack of the inlined routines around the current entry, by depth. Entries as deep or
        // deeper are popped first. With outer at depth 2 and inner at 3, inner is called from
        // outer as ZCK_CAII; leaf, again at 2, pops both and is called from the function as
        // ZCK_CALI. Lexical blocks are not pushed, so they do not count as callers.
        std::vector<std::pair<int, std::string>> enclosing;
        for (size_t k = i + 1; k < dies.size() && dies[k].depth > top.depth; ++k) {
            const ReadelfDie& d = dies[k];
            while (!enclosing.empty() && enclosing.back().first >= d.depth) enclosing.pop_back();
            if (d.tag != "DW_TAG_inlined_subroutine") continue;
            const std::string to = names[d.Num("DW_AT_abstract_origin")];
            const std::string from = enclosing.empty() ? function : enclosing.back().second;
            const uint32_t kind = enclosing.empty() ? ZCK_CALI : ZCK_CAII;
            if (!d.Str("DW_AT_ranges").empty()) {
                auto it = ranges.find(d.Num("DW_AT_ranges"));
                if (it != ranges.end())
                    for (auto [lo, hi] : it->second) out.push_back({kind, from, to, lo & addressMask, hi & addressMask});
            } else {
                const uint64_t lo = d.Num("DW_AT_low_pc"), hi = d.Num("DW_AT_high_pc");
                // A high value below the low address is taken as a length: low 0x1004 and high 8
                // give the end 0x100c. The mask then clears bit 0 for the Thumb fixture and leaves
                // the x64 addresses as they are.
                out.push_back({kind, from, to, lo & addressMask, (hi < lo ? lo + hi : hi) & addressMask});
            }
            enclosing.push_back({d.depth, to});
        }
    }
    return out;
}

std::vector<Want> Made(DwarfUnderTest& t, const ZpArray<Zp_CallInf>& calls) {
    std::vector<Want> out;
    for (const Zp_CallInf& c : calls) {
        // For an inlined call, from and to hold the two ends of the code piece, not a call site
        // and a target. An id without a function record shows as "?", which matches no name from
        // readelf.
        auto from = t.r->m_fncInfMap.find(c.fromNode);
        auto to = t.r->m_fncInfMap.find(c.toNode);
        out.push_back({c.kind, from == t.r->m_fncInfMap.end() ? "?" : t.Name(from->second->nameId),
                       to == t.r->m_fncInfMap.end() ? "?" : t.Name(to->second->nameId), c.from.address,
                       c.to.address});
    }
    return out;
}

struct InlineCase {
    const char* fixture;
    uint64_t mask;
};

class DwarfCallInlined : public ::testing::TestWithParam<InlineCase> {};

TEST_P(DwarfCallInlined, TopGetsOneRecordPerRangeOfEachRoutineAsReadelfShowsThem) {
    DwarfUnderTest t(GetParam().fixture);
    const std::string path = Fixture(GetParam().fixture);
    ZpArray<Zp_CallInf> calls;
    const ZpSymNode top = NodeNamed(t, "top", true);
    t.r->MakeInlinedCallInf(&calls, &top);
    const std::vector<Want> want = InlinedOracle(path, "top", GetParam().mask);
    // The fixture nests: outer and leaf in top, inner twice in outer.
    ASSERT_TRUE(std::any_of(want.begin(), want.end(), [](const Want& w) { return w.kind == ZCK_CAII; }));
    // Vectors are compared, so the order counts too: the records must follow the order of
    // readelf's entries.
    EXPECT_EQ(Made(t, calls), want);
    // A function record without an address, which has no code of its own, must be in state 3 after
    // the call; records with an address are not checked.
    for (const char* name : {"outer", "inner", "leaf"})
        for (ZpFncInf* f : t.Functions(name))
            if (f->address == 0) EXPECT_EQ(f->state, 3) << name;
    EXPECT_TRUE(t.r->m_dsym.inlinePresent);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DwarfCallInlined,
                         ::testing::Values(InlineCase{"callinf/inline-thumb.elf", ~1ull},
                                           InlineCase{"callinf/inline-x64.elf", ~0ull}));

TEST(DwarfCallInlinedEdges, NullArgumentsAndFunctionsWithoutRecordAddNothing) {
    DwarfUnderTest t("callinf/inline-x64.elf");
    const ZpSymNode top = NodeNamed(t, "top", true);
    ZpArray<Zp_CallInf> calls;
    t.r->MakeInlinedCallInf(nullptr, &top);
    t.r->MakeInlinedCallInf(&calls, nullptr);
    ZpSymNode stranger = top;
    stranger.m_Id = 0x123456;  // no function record
    EXPECT_NO_THROW(t.r->MakeInlinedCallInf(&calls, &stranger));
    EXPECT_TRUE(calls.IsEmpty());
}

// Every inlined routine of the optimised fixtures yields its records, and
// every record is a piece of a routine readelf shows inlined. The SH program
// has a list that gcc opens with an empty piece written as (0, 0): readelf
// ends it there, the reader reads on, so that routine's pieces need only lie
// in its function.
TEST(DwarfCallInlinedEdges, EveryInlinedRoutineOfTheOptimisedFixturesYieldsRecords) {
    struct Case {
        const char* fixture;
        uint64_t mask;
    };
    for (const Case& c : {Case{"dwarfsyms/sh-c-O2.elf", ~0ull}, Case{"dwarfsyms/thumb-c-O2.elf", ~1ull},
                          Case{"dwarfsyms/x86_64-c-O2.elf", ~0ull}, Case{"dwarfsyms/a64-c-O2.elf", ~0ull},
                          Case{"callinf/inline-thumb.elf", ~1ull}}) {
        SCOPED_TRACE(c.fixture);
        DwarfUnderTest t(c.fixture);
        ZpArray<Zp_CallInf> calls;
        for (const auto& [id, f] : t.r->m_fncInfMap) {
            if (f->address == 0 || f->definingEntry == 0) continue;
            // The id is enough: MakeInlinedCallInf gets a node with nothing else set and finds the
            // function through its record.
            ZpSymNode n;
            n.m_Id = id;
            t.r->MakeInlinedCallInf(&calls, &n);
        }
        using Piece = std::tuple<std::string, uint64_t, uint64_t>;
        // A multiset, because the functions come in the map's order, not readelf's, and a routine
        // may have the same piece more than once, in which case the counts must agree. The
        // caller's name is left out.
        std::multiset<Piece> made;
        for (const Want& w : Made(t, calls)) made.insert({w.to, w.lo, w.hi});

        // readelf's pieces of every concrete inlined routine.
        const std::vector<ReadelfDie> dies = ReadelfDies(Fixture(c.fixture));
        const auto ranges = ReadelfRanges(Fixture(c.fixture));
        std::map<uint64_t, const ReadelfDie*> byOffset;
        for (const ReadelfDie& d : dies) byOffset[d.offset] = &d;
        std::multiset<Piece> shown;
        std::vector<Piece> openEnded;  // routine, its function's code range
        int routines = 0;
        uint64_t functionLo = 0, functionHi = 0;
        for (const ReadelfDie& d : dies) {
            // An entry at depth 1 sets the range for the inlined routines that follow below it. ~0
            // is what a missing low address reads as here; such a function gets the range 0 to 0.
            if (d.tag == "DW_TAG_subprogram" && d.depth == 1) {
                const uint64_t lo = d.Num("DW_AT_low_pc"), hi = d.Num("DW_AT_high_pc");
                functionLo = lo == ~0ull ? 0 : lo;
                functionHi = lo == ~0ull ? 0 : hi < lo ? lo + hi : hi;
            }
            if (d.tag != "DW_TAG_inlined_subroutine") continue;
            auto origin = byOffset.find(d.Num("DW_AT_abstract_origin"));
            ASSERT_NE(origin, byOffset.end());
            const std::string name = origin->second->Str("DW_AT_name");
            ASSERT_FALSE(name.empty()) << d.offset;
            ++routines;
            if (!d.Str("DW_AT_ranges").empty()) {
                // A list without a shown piece is one that readelf ends early. The routine is kept
                // with the range of its function, against which the reader's pieces are tested
                // later.
                auto it = ranges.find(d.Num("DW_AT_ranges"));
                if (it == ranges.end())
                    openEnded.push_back({name, functionLo & c.mask, functionHi & c.mask});
                else
                    for (auto [lo, hi] : it->second) shown.insert({name, lo & c.mask, hi & c.mask});
            } else if (!d.Str("DW_AT_low_pc").empty()) {
                const uint64_t lo = d.Num("DW_AT_low_pc"), hi = d.Num("DW_AT_high_pc");
                shown.insert({name, lo & c.mask, (hi < lo ? lo + hi : hi) & c.mask});
            }
        }
        ASSERT_GT(routines, 0) << "readelf showed no inlined routine";
        ASSERT_FALSE(shown.empty());
        for (const Piece& p : shown)
            EXPECT_EQ(made.count(p), shown.count(p))
                << "made so often: " << std::get<0>(p) << " [" << std::hex << std::get<1>(p) << "," << std::get<2>(p)
                << ")";
        std::vector<int> inOpenEnded(openEnded.size(), 0);
        // The other direction: a piece that readelf does not show must be non-empty and lie within
        // the function of an open-ended routine of the same name. There is no early exit, so one
        // piece counts for each such routine it fits.
        for (const Piece& p : made) {
            if (shown.count(p)) continue;
            bool inside = false;
            for (size_t i = 0; i < openEnded.size(); ++i) {
                const auto& [name, lo, hi] = openEnded[i];
                if (name == std::get<0>(p) && lo <= std::get<1>(p) && std::get<1>(p) < std::get<2>(p) &&
                    std::get<2>(p) <= hi) {
                    inside = true;
                    ++inOpenEnded[i];
                }
            }
            EXPECT_TRUE(inside) << "not in readelf: " << std::get<0>(p) << " [" << std::hex << std::get<1>(p) << ","
                                << std::get<2>(p) << ")";
        }
        // Otherwise a reader that dropped such a list would go unnoticed.
        for (size_t i = 0; i < openEnded.size(); ++i)
            EXPECT_GT(inOpenEnded[i], 0) << "no piece of " << std::get<0>(openEnded[i]);
    }
}

// ---- inlined calls of written units ----

enum : uint64_t { kInlineCu = 1, kAbstract, kFunction, kBlock, kInlined, kInlinedParent, kInlinedNoCode };

// One unit: abstract routines a and ghost, then top at 0x1000 with the
// entries body writes; entries are (code, origin label, low, size).
struct InlineUnit {
    dw::Unit u{false, 4, 0, 4};
    std::map<std::string, uint32_t> at;
    // Places in the body that wait for an origin, with the label of the routine meant; Finish
    // fills them in.
    std::vector<std::pair<size_t, std::string>> refs;

    // top is left open after the constructor, so that what a test adds becomes its content. It
    // covers 0x1000 to 0x1100.
    InlineUnit() {
        u.body.Uleb(kInlineCu).Str("w.c").U8(0x0c).Str("GNU C17 12.2.0");
        Abstract("a");
        Abstract("ghost");
        u.body.Uleb(kFunction).Str("top").U32(0x1000).U32(0x100);
    }
    void Abstract(const std::string& name) {
        at[name] = static_cast<uint32_t>(u.body.size());
        u.body.Uleb(kAbstract).Str(name).U8(3);
    }
    void Block(uint32_t low, uint32_t size) { u.body.Uleb(kBlock).U32(low).U32(size); }
    void Inlined(const std::string& origin, uint32_t low, uint32_t size, bool children = false) {
        u.body.Uleb(children ? kInlinedParent : kInlined);
        // The position is noted after the abbreviation code is written, so it marks the four zero
        // bytes that follow as the place for the origin. With children true the caller owes one
        // End().
        refs.emplace_back(u.body.size(), origin);
        u.body.U32(0).U32(low).U32(size);
    }
    // An instance gcc keeps without code (its body optimised away), holding
    // the entries that follow until End().
    void InlinedWithoutCode(const std::string& origin) {
        u.body.Uleb(kInlinedNoCode);
        refs.emplace_back(u.body.size(), origin);
        u.body.U32(0);
    }
    void End() { u.body.U8(0); }
    std::string Finish() {
        // Closes the two entries that the constructor opened; a body must have closed its own
        // before. The references are patched while the bytes still lie in the body, ahead of
        // u.Finish().
        End();  // top
        End();  // the unit
        for (const auto& [pos, origin] : refs) u.body.PatchN(pos, at.at(origin), 4);
        return u.Finish();
    }
    // Attributes stand in the order and width in which the methods above write their values. The
    // body can be read by this table alone, so a change in one place needs the same change in the
    // other.
    static std::string Abbrevs() {
        return dw::AbbrevTable({
            {kInlineCu, 0x11, true, {{0x03, 0x08}, {0x13, 0x0b}, {0x25, 0x08}}},
            {kAbstract, 0x2e, false, {{0x03, 0x08}, {0x20, 0x0b}}},
            {kFunction, 0x2e, true, {{0x03, 0x08}, {0x11, 0x01}, {0x12, 0x06}}},
            {kBlock, 0x0b, true, {{0x11, 0x01}, {0x12, 0x06}}},
            {kInlined, 0x1d, false, {{0x31, 0x13}, {0x11, 0x01}, {0x12, 0x06}}},
            {kInlinedParent, 0x1d, true, {{0x31, 0x13}, {0x11, 0x01}, {0x12, 0x06}}},
            {kInlinedNoCode, 0x1d, true, {{0x31, 0x13}}},
        });
    }
};

// The inlined calls of top in a written unit, named as in Made.
template <class Body>
std::vector<Want> WrittenInlinedCalls(Body body, const std::function<void(CZpElfDwarf&)>& before = {}) {
    InlineUnit unit;
    body(unit);
    WrittenElf w(DwarfElf(false, false, InlineUnit::Abbrevs(), unit.Finish()));
    ZpResetSourceNumbering();
    w.elf->Analyse();
    // The function records come from these steps, so they precede the search for top and the
    // inlined calls. The hook runs in between, when the name tables are filled but not yet used
    // for the calls.
    w->CheckDwarfSections(0);
    w->MakeSymbolNodes();
    if (before) before(w.r());
    ZpSymNode top;
    for (const auto& [id, f] : w->m_fncInfMap) {
        const char* name = w.elf->names.IdToStr(f->nameId);
        if (name && std::string(name) == "top") top.m_Id = id;
    }
    EXPECT_NE(top.m_Id, 0u);
    ZpArray<Zp_CallInf> calls;
    w->MakeInlinedCallInf(&calls, &top);
    std::vector<Want> out;
    for (const Zp_CallInf& c : calls) {
        auto name = [&](uint64_t id) {
            auto f = w->m_fncInfMap.find(id);
            const char* n = f == w->m_fncInfMap.end() ? nullptr : w.elf->names.IdToStr(f->second->nameId);
            return std::string(n ? n : "?");
        };
        out.push_back({c.kind, name(c.fromNode), name(c.toNode), c.from.address, c.to.address});
    }
    return out;
}

TEST(DwarfCallInlinedWritten, ARoutineInsideALexicalBlockIsCalledFromTheFunction) {
    const auto made = WrittenInlinedCalls([](InlineUnit& u) {
        u.Block(0x1000, 0x20);
        // The outer a covers 0x1004 to 0x100c and the inner one 0x1006 to 0x1008. The block leaves
        // no mark on the result: the outer call is still ZCK_CALI from top.
        u.Inlined("a", 0x1004, 8, true);
        u.Inlined("a", 0x1006, 2);
        u.End();
        u.End();  // the block
    });
    const std::vector<Want> want{{ZCK_CALI, "top", "a", 0x1004, 0x100c}, {ZCK_CAII, "a", "a", 0x1006, 0x1008}};
    EXPECT_EQ(made, want);
}

TEST(DwarfCallInlinedWritten, NothingAtDepthTwentyAndBelow) {
    // Routines nested 21 deep: the function's children are at depth 1.
    constexpr int kNested = 21;
    const auto made = WrittenInlinedCalls([](InlineUnit& u) {
        // Each routine starts one byte later and ends one byte earlier than the one around it:
        // depth 1 covers 0x1001 to 0x10ff, depth 2 0x1002 to 0x10fe. The innermost has no
        // children, hence 20 calls of End().
        for (int d = 1; d <= kNested; ++d) u.Inlined("a", 0x1000 + d, 0x100 - 2 * d, d < kNested);
        for (int d = 1; d < kNested; ++d) u.End();
    });
    // Depths 1 to 19 give records and 20 and 21 none, so the last begins at 0x1000 + 19, which is
    // 0x1013.
    ASSERT_EQ(made.size(), 19u);
    EXPECT_EQ(made.front(), (Want{ZCK_CALI, "top", "a", 0x1001, 0x10ff}));
    for (size_t i = 1; i < made.size(); ++i) EXPECT_EQ(made[i].kind, ZCK_CAII) << i;
    EXPECT_EQ(made.back().lo, 0x1013u);
}

TEST(DwarfCallInlinedWritten, ARoutineMatchingNoRecordAddsNothingAlsoForItsChildren) {
    // ghost's record is gone from the name table: it and a inside it add
    // nothing; the sibling a after it still does.
    const auto made = WrittenInlinedCalls(
        [](InlineUnit& u) {
            u.Inlined("ghost", 0x1000, 0x20, true);
            u.Inlined("a", 0x1004, 4);
            u.End();
            u.Inlined("a", 0x1040, 4);
        },
        [](CZpElfDwarf& r) {
            // The tables are full when the hook runs, and this takes away just the entry by name,
            // not the function record. erase returns the next element, which keeps the loop valid.
            for (auto it = r.m_dsym.fncByNameDecl.begin(); it != r.m_dsym.fncByNameDecl.end();)
                it = it->first.first == "ghost" ? r.m_dsym.fncByNameDecl.erase(it) : std::next(it);
        });
    const std::vector<Want> want{{ZCK_CALI, "top", "a", 0x1040, 0x1044}};
    EXPECT_EQ(made, want);
}

TEST(DwarfCallInlinedWritten, WhatAnInstanceWithoutCodeHoldsIsNestedInItNotInItsSibling) {
    // a before it is a sibling: the a inside ghost is no nesting of a in a.
    const auto made = WrittenInlinedCalls([](InlineUnit& u) {
        u.Inlined("a", 0x1000, 0x10);
        u.InlinedWithoutCode("ghost");
        u.Inlined("a", 0x1004, 4);
        u.End();
    });
    // ghost has no code and so no record of its own, but it still stands as the caller of the a
    // inside it. That sets it apart from a routine without a match, whose content is dropped.
    const std::vector<Want> want{{ZCK_CALI, "top", "a", 0x1000, 0x1010}, {ZCK_CAII, "ghost", "a", 0x1004, 0x1008}};
    EXPECT_EQ(made, want);
}

TEST(DwarfCallInlinedEdges, AListOpeningWithAnEmptyPieceKeepsItsOtherPieces) {
    // readelf reads the list at 0x48 as ended at once; the unit's code
    // starts at its low address, and the routine's piece is (2, 6).
    DwarfUnderTest t("dwarfsyms/sh-c-O2.elf");
    std::vector<ZpRangeInf> pieces;
    const uint64_t base = 0x1000;
    // Pieces in the list are relative to base: 2 and 6 become 0x1002 and 0x1006. The empty piece
    // at the front is passed over and does not appear in the result.
    t.r->ReadRangePieces(0x48, base, pieces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].low, base + 2);
    EXPECT_EQ(pieces[0].high, base + 6);
    // A (0, 0) that a list follows at once is that list's end.
    pieces.clear();
    t.r->ReadRangePieces(0x10, base, pieces);
    EXPECT_TRUE(pieces.empty());
}

// ---- node look-ups ----

TEST(DwarfCallNodeAtAddr, ExactAddressesOfFunctionsOrVariables) {
    MappedDwarf t("callinf/inline-x64.elf");
    const ZpSymNode f = NodeNamed(t, "f", true), v = NodeNamed(t, "v", false);
    struct Case {
        uint64_t address;
        bool function;
        uint64_t id;  // 0: false
    } cases[] = {{f.address, true, f.m_Id}, {f.address + 2, true, 0}, {f.address, false, 0},
                 {v.address, false, v.m_Id}, {v.address, true, 0}};
    for (const Case& c : cases) {
        ZpSymNode n;
        // The address is the question and the other fields are the answer. attrId is set to a mark
        // that must survive, as a hit fills in id, kind, size, name and type but leaves it alone.
        n.address = c.address;
        n.attrId = 0xABCD;
        const bool found = t.r->GetFuncOrVarNodeAtAddr(n, c.function);
        EXPECT_EQ(found, c.id != 0) << std::hex << c.address << " " << c.function;
        if (!found) continue;
        const ZpSymNode& s = c.function ? f : v;
        EXPECT_EQ(n.m_Id, c.id);
        EXPECT_EQ(n.kind, s.kind);
        EXPECT_EQ(n.size, s.size);
        EXPECT_EQ(n.nameId, s.nameId);
        EXPECT_EQ(n.typeId, s.typeId);
        EXPECT_EQ(n.attrId, 0xABCDu);
    }
}

// A label list of our own: a at 0x100 (size 0x20), b at 0x100, c inside a,
// an id without node, d at 0x120, e at 0x140 (size 0).
struct StepList {
    DwarfUnderTest t{"callinf/inline-x64.elf"};
    ZpLabelList ids;
    std::map<char, uint64_t> id;
    StepList() {
        const struct {
            char name;
            uint64_t address, size;
        } rows[] = {{'a', 0x100, 0x20}, {'b', 0x100, 0}, {'c', 0x108, 4}, {'-', 0, 0}, {'d', 0x120, 0x10},
                    {'e', 0x140, 0}};
        uint64_t next = kZpLabelIdBase + 0xF00000;
        for (const auto& r : rows) {
            // The counter moves on for the row without a node too, so an index in ids matches the
            // index in rows: '-' is entry 3.
            const uint64_t i = next++;
            ids.push_back(i);
            if (r.name == '-') continue;
            ZpSymNode n;
            n.m_Id = i;
            n.kind = ZK_FLA;
            n.address = r.address;
            n.size = r.size;
            t.r->LabelNodes()[i] = n;
            id[r.name] = i;
        }
    }
};

TEST(DwarfCallStepping, NodesAtOneAddressOrInsideTheCurrentOneAreOneStep) {
    StepList s;
    ZpSymNode node, next;
    int64_t cursor = 0;
    std::vector<std::pair<uint64_t, uint64_t>> steps;
    while (s.t.r->GetNextSymNode(&s.ids, node, next, cursor)) steps.push_back({node.m_Id, next.m_Id});
    // a reaches from 0x100 to 0x120, so b at the same address and c at 0x108 fall into its step,
    // the id without node is passed over, and d is next. e has no follower, which shows as id 0
    // while the call still answers true.
    const std::vector<std::pair<uint64_t, uint64_t>> want{{s.id['a'], s.id['d']}, {s.id['d'], s.id['e']},
                                                          {s.id['e'], 0}};
    EXPECT_EQ(steps, want);
    EXPECT_EQ(cursor, static_cast<int64_t>(s.ids.size()));
    ZpLabelList empty;
    cursor = 0;
    EXPECT_FALSE(s.t.r->GetNextSymNode(&empty, node, next, cursor));
    EXPECT_FALSE(s.t.r->GetNextSymNode(nullptr, node, next, cursor));
    // A step that would begin at an id without a node fails, though d and e still follow.
    cursor = 3;  // the id without node
    EXPECT_FALSE(s.t.r->GetNextSymNode(&s.ids, node, next, cursor));
}

TEST(DwarfCallStepping, FollowingNodeEndsTheFunction) {
    StepList s;
    struct Case {
        uint64_t address;
        bool answer;
        char function, following;  // '0': id 0
    } cases[] = {{0x100, true, 'a', 'd'}, {0x120, true, 'd', 'e'}, {0x140, true, 'e', '0'}, {0x999, false, 0, '0'}};
    for (const Case& c : cases) {
        ZpSymNode function, following;
        function.address = c.address;
        // The 77 must be overwritten in each case: e has no follower and 0x999 matches no label,
        // and both give id 0.
        following.m_Id = 77;
        EXPECT_EQ(s.t.r->GetFollowingSymNode(&s.ids, function, following), c.answer) << std::hex << c.address;
        EXPECT_EQ(following.m_Id, c.following == '0' ? 0 : s.id[c.following]);
        if (c.answer) EXPECT_EQ(function.m_Id, s.id[c.function]);
    }
}

}  // namespace
