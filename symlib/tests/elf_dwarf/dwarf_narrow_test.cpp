// Narrowing to chosen sources, the symbols and address ranges of a source,
// and the pairing of two builds' source paths by the closest path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <random>
#include <set>
#include <regex>
#include <string>
#include <vector>

#include "support/dwarf_writer.h"
#include "support/stub_mpu.h"
#include "zp_dwarf_symbols.h"
#include "support/zp_elf_test_util.h"
#include "zp_error.h"
#include "zp_kind.h"

namespace {

// The stub analyser: no memory image, its own records.
void UseStubMpu() {
    for (uint32_t m : {40u, 42u, 62u, 183u})
        ZpMpuFactoryTable().at(m).make = [](CZpElfDwarf* r) { return std::unique_ptr<Mpu>(new StubMpu(r)); };
}

int NarrowCodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ZEPSymLibException& e) {
        return ZpErrorCode(e);
    }
    return 0;
}

struct Analysed : ElfUnderTest {
    explicit Analysed(const std::string& path, bool sourceBuild = true) : ElfUnderTest(path) {
        UseStubMpu();
        r->SetSrcBuild(sourceBuild);
        r->PreAnalysis();
        r->StartAnalysis(false);
    }
    std::string Path(uint64_t id) {
        const char* t = id ? paths.IdToStr(id) : nullptr;
        return t ? t : "";
    }
    std::string Name(uint64_t id) {
        const char* t = id ? names.IdToStr(id) : nullptr;
        return t ? t : "";
    }
    // Paths are kept lower-cased.
    ZpSrcInf* SourceEndingWith(const std::string& tail) {
        for (const auto& [id, s] : r->m_srcpMap->ById()) {
            std::string p = Path(s->pathId);
            for (char& c : p) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (p.size() >= tail.size() && p.compare(p.size() - tail.size(), tail.size(), tail) == 0) return s.get();
        }
        return nullptr;
    }
    std::set<std::string> Names(const ZpNodeList& l) {
        std::set<std::string> out;
        for (const ZpSymNode& n : l) out.insert(Name(n.nameId));
        return out;
    }
};

TEST(DwarfNarrow, NarrowingToOneSource) {
    ZpResetSourceNumbering();
    Analysed d(Fixture("dwarfsyms/x86_64-c-O0.elf"));
    ZpSrcInf* a = d.SourceEndingWith("/a.c");
    ASSERT_NE(a, nullptr);
    ASSERT_FALSE(a->ranges.empty());
    const auto events = d->m_narrowedLists[ZL_EVT].GetSize();
    d->SetGrepFileIdArray({a->id, 0x7777});  // an id without node is passed over

    ASSERT_EQ(d->m_narrowedLists[ZL_SRC].GetSize(), 1);
    EXPECT_EQ(d->m_narrowedLists[ZL_SRC][0].m_Id, a->id);
    const auto functions = d.Names(d->m_narrowedLists[ZL_FNC]);
    for (const char* f : {"tick", "use_a", "main"}) EXPECT_TRUE(functions.count(f)) << f;
    for (const char* f : {"use_b", "ext"}) EXPECT_FALSE(functions.count(f)) << f;
    const auto variables = d.Names(d->m_narrowedLists[ZL_VAR]);
    for (const char* v : {"shared", "m2", "fwdp"}) EXPECT_TRUE(variables.count(v)) << v;
    for (const char* v : {"fwd_def", "flex"}) EXPECT_FALSE(variables.count(v)) << v;
    for (int list : {ZL_FNC, ZL_VAR}) {
        for (const ZpSymNode& n : d->m_narrowedLists[list]) {
            uint64_t src = 0;
            d->GetDSrcId(n.m_Id, src);
            EXPECT_EQ(src, a->id) << d.Name(n.nameId);
        }
    }
    EXPECT_EQ(d->m_narrowedLists[ZL_FNC_UNIQUE].GetSize(), d->m_narrowedLists[ZL_FNC].GetSize());
    EXPECT_EQ(d->m_narrowedLists[ZL_VAR_UNIQUE].GetSize(), d->m_narrowedLists[ZL_VAR].GetSize());
    // Include files: those of a.c only, each once.
    std::set<std::string> includes;
    for (const ZpSymNode& n : d->m_narrowedLists[ZL_INC]) EXPECT_TRUE(includes.insert(d.Path(n.nameId)).second);
    std::set<std::string> own;
    for (const ZpSymNode& n : a->includes) own.insert(d.Path(n.nameId));
    EXPECT_EQ(includes, own);
    // Labels: exactly the full list's labels inside a.c's ranges.
    std::set<uint64_t> inside, got;
    ZpNodeList* labels = nullptr;
    d->GetNLabels(labels, true);
    for (const ZpSymNode& l : *labels)
        for (const ZpRangeInf& r : a->ranges)
            if (r.low <= l.address && l.address < r.high) inside.insert(l.m_Id);
    for (const ZpSymNode& l : d->m_narrowedLists[ZL_LAB]) got.insert(l.m_Id);
    for (uint64_t id : inside) EXPECT_TRUE(got.count(id));
    // The narrowed sets answer the analysers' filter.
    EXPECT_TRUE(d->IsInNarrowedFunctionSet(d->m_narrowedLists[ZL_FNC][0].m_Id));

    d->SetGrepFileIdArray({});
    for (int list = ZL_SRC; list <= ZL_VAR_UNIQUE; ++list) EXPECT_TRUE(d->m_narrowedLists[list].IsEmpty()) << list;
    EXPECT_EQ(d->m_narrowedLists[ZL_EVT].GetSize(), events);
}

// twice() is a static function defined in h.h, emitted by both a.c and b.c:
// it belongs to the header's own source record, so narrowing to a.c lists
// the header among its include files but not the header's function; the
// header chosen itself brings both copies.
TEST(DwarfNarrow, StaticFunctionOfAHeaderBelongsToTheHeader) {
    ZpResetSourceNumbering();
    Analysed d(Fixture("dwarfsyms/x86_64-c-O0.elf"));
    ZpSrcInf* a = d.SourceEndingWith("/a.c");
    ZpSrcInf* h = d.SourceEndingWith("/h.h");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->headerOnly, 1);
    auto twices = [&](const ZpNodeList& l) {
        std::vector<uint64_t> at;
        for (const ZpSymNode& n : l)
            if (d.Name(n.nameId) == "twice") at.push_back(n.address);
        std::sort(at.begin(), at.end());
        return at;
    };
    // readelf: the two local copies.
    const std::vector<uint64_t> copies = {0x401106, 0x4011a4};

    d->SetGrepFileIdArray({a->id});
    EXPECT_TRUE(twices(d->m_narrowedLists[ZL_FNC]).empty());
    EXPECT_TRUE(d.Names(d->m_narrowedLists[ZL_FNC]).count("use_a"));
    std::set<std::string> includes;
    for (const ZpSymNode& n : d->m_narrowedLists[ZL_INC]) includes.insert(d.Path(n.nameId));
    EXPECT_TRUE(std::any_of(includes.begin(), includes.end(), [](const std::string& p) {
        return p.size() >= 4 && p.compare(p.size() - 4, 4, "/h.h") == 0;
    }));

    d->SetGrepFileIdArray({h->id});
    EXPECT_EQ(twices(d->m_narrowedLists[ZL_FNC]), copies);
    EXPECT_EQ(d.Names(d->m_narrowedLists[ZL_FNC]), std::set<std::string>{"twice"});
    for (const ZpSymNode& n : d->m_narrowedLists[ZL_FNC]) EXPECT_TRUE(d->IsInNarrowedFunctionSet(n.m_Id));

    d->SetGrepFileIdArray({a->id, h->id});
    EXPECT_EQ(twices(d->m_narrowedLists[ZL_FNC]), copies);
    EXPECT_TRUE(d.Names(d->m_narrowedLists[ZL_FNC]).count("use_a"));
    EXPECT_FALSE(d.Names(d->m_narrowedLists[ZL_FNC]).count("use_b"));
}

// A reader whose sources are made by the test.
struct MadeSources : ElfUnderTest {
    std::vector<std::unique_ptr<ZpFncInf>> functions;
    MadeSources() : ElfUnderTest(Fixture("dwarfsyms/x86_64-c-O0.elf")) {
        UseStubMpu();
        Analyse();
        r->m_srcpMap = std::make_unique<ZpSrcpMap>();
    }
    ZpSrcInf* Source(uint64_t id, const std::vector<std::pair<uint64_t, uint64_t>>& fns) {
        auto src = std::make_unique<ZpSrcInf>();
        src->id = id;
        for (auto [address, size] : fns) {
            auto f = std::make_unique<ZpFncInf>();
            f->id = 0x9000 + functions.size();
            f->address = address;
            f->size = size;
            src->functions[f->id] = f.get();
            functions.push_back(std::move(f));
        }
        ZpSrcInf* raw = src.get();
        r->m_srcpMap->Insert(std::move(src), "/s" + std::to_string(id) + ".c");
        return raw;
    }
};

using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;

Ranges Of(const ZpSrcInf& s) {
    Ranges out;
    for (const ZpRangeInf& r : s.ranges) out.push_back({r.low, r.high});
    return out;
}

TEST(DwarfNarrow, FunctionRangesMergeToTheirUnion) {
    struct Case {
        std::vector<std::pair<uint64_t, uint64_t>> functions;  // address, size
        Ranges want;
    };
    const std::vector<Case> cases = {
        {{{0x110, 0x10}, {0x100, 0x10}}, {{0x100, 0x120}}},
        {{{0x100, 0x10}, {0x100, 0x20}}, {{0x100, 0x120}}},  // shorter first must not lose the rest
        {{{0x100, 0x20}, {0x108, 0x28}}, {{0x100, 0x130}}},
        {{{0x100, 0x20}, {0x104, 0x04}}, {{0x100, 0x120}}},
        {{{0x200, 0x10}, {0x100, 0x10}, {0x300, 0x00}}, {{0x100, 0x110}, {0x200, 0x210}}},
    };
    MadeSources m;
    for (size_t i = 0; i < cases.size(); ++i) m.Source(0x100 + i, cases[i].functions);
    m->setAddrRangeToSourceInf();
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Of(*m->m_srcpMap->FindById(0x100 + i)), cases[i].want) << "case " << i;
    ASSERT_NE(m->m_adrRangeMng, nullptr);
    EXPECT_EQ(m->m_adrRangeMng->Find(0x11F), m->m_srcpMap->FindById(0x101));
}

TEST(DwarfNarrow, LabelsOfASource) {
    MadeSources m;
    ZpSrcInf* s = m.Source(0x2000, {{0x100, 0x20}});
    m->setAddrRangeToSourceInf();
    ZpSymNode node;
    node.m_Id = s->id;
    node.kind = ZK_SRC;
    m->SymNodes()[s->id] = node;
    // A variable with a data label at its address, outside the ranges.
    ZpSymNode variable;
    variable.m_Id = 0x3000;
    variable.kind = ZK_GVR;
    variable.address = 0x500;
    m->SymNodes()[variable.m_Id] = variable;
    s->variables.push_back(variable.m_Id);
    ZpSymNode dataLabel;
    dataLabel.m_Id = kZpLabelIdBase + 0x500;
    dataLabel.kind = ZK_VLA;
    dataLabel.address = 0x500;
    m->LabelNodes()[dataLabel.m_Id] = dataLabel;
    m->m_labelAddr[0x500] = ZpAddrLabel{dataLabel.m_Id, 0};
    ZpNodeList& labels = m->m_lists[ZL_LAB];
    labels.RemoveAll();
    for (uint64_t address : {0x0FFull, 0x100ull, 0x11Full, 0x120ull}) {
        ZpSymNode l;
        l.m_Id = kZpLabelIdBase + address;
        l.kind = ZK_FLA;
        l.address = address;
        labels.Add(l);
    }
    m->SetGrepFileIdArray({s->id});
    std::vector<uint64_t> got;
    for (const ZpSymNode& l : m->m_narrowedLists[ZL_LAB]) got.push_back(l.address);
    // The variable's label first, then those inside [0x100, 0x120).
    EXPECT_EQ(got, (std::vector<uint64_t>{0x500, 0x100, 0x11F}));
    ASSERT_EQ(m->m_narrowedLists[ZL_VAR].GetSize(), 1);
    EXPECT_EQ(m->m_narrowedLists[ZL_VAR][0].m_Id, variable.m_Id);
}

TEST(DwarfNarrow, AssemblyUnitTakesItsUnitRange) {
    ZpResetSourceNumbering();
    const std::string path = Fixture("driver/driver-root1.elf");
    Analysed d(path);
    ZpSrcInf* s = d.SourceEndingWith("asm.s");
    ASSERT_NE(s, nullptr);
    // readelf: the unit's low pc and its high pc, an offset from it.
    uint64_t low = 0, length = 0;
    {
        uint64_t lo = 0, len = 0;
        bool unitEntry = false;
        static const std::regex lowPc(R"(DW_AT_low_pc\s*: (0x[0-9a-f]+))"), highPc(R"(DW_AT_high_pc\s*: (\S+))");
        for (const std::string& l : Lines(Readelf("--debug-dump=info", path))) {
            if (l.find("DW_TAG_compile_unit") != std::string::npos) {
                unitEntry = true;
                lo = len = 0;
            } else if (l.find(" <1><") != std::string::npos) {
                unitEntry = false;
            }
            if (!unitEntry) continue;
            std::smatch m;
            if (std::regex_search(l, m, lowPc)) lo = std::stoull(m[1], nullptr, 16);
            if (std::regex_search(l, m, highPc)) len = std::stoull(m[1], nullptr, 0);
            if (l.find("DW_AT_name") != std::string::npos && l.find("asm.S") != std::string::npos) {
                low = lo;
                length = len;
            }
        }
    }
    ASSERT_NE(length, 0u);
    ASSERT_TRUE(s->functions.empty());
    ASSERT_EQ(s->ranges.size(), 1u);
    EXPECT_EQ(s->ranges[0].low, low);
    EXPECT_EQ(s->ranges[0].high, low + length);
    EXPECT_EQ(s->ranges[0].value3, 0xFFFFFFFFull);
}

TEST(DwarfNarrow, UnitRangeListsKeepTwoAndSortThree) {
    // A copy whose .debug_ranges holds a list of two entries in descending
    // order at 0 and one of three at 0x30.
    const std::string original = Fixture("x86_64/c-O2.elf");
    ElfUnderTest probe(original);
    probe->PreAnalysis();
    const ZpSecLoc sec = probe->m_dwarfSections.at(".debug_ranges");
    dw::Bytes lists;
    for (auto [lo, hi] : std::vector<std::pair<uint64_t, uint64_t>>{{0x300, 0x310}, {0x100, 0x110}, {0, 0}})
        lists.U64(lo).U64(hi);
    for (auto [lo, hi] :
         std::vector<std::pair<uint64_t, uint64_t>>{{0x300, 0x310}, {0x100, 0x110}, {0x200, 0x208}, {0, 0}})
        lists.U64(lo).U64(hi);
    ASSERT_LE(lists.size(), sec.size);
    std::string bytes = ReadAll(original);
    bytes.replace(sec.offset, lists.size(), lists.str());
    TempDir dir;
    WriteAll(dir / "ranges.elf", bytes);

    ElfUnderTest e(dir / "ranges.elf");
    e.Analyse();
    e->m_srcpMap = std::make_unique<ZpSrcpMap>();
    for (uint64_t id : {0x10ull, 0x20ull}) {
        auto src = std::make_unique<ZpSrcInf>();
        src->id = id;
        e->m_srcpMap->Insert(std::move(src), "/unit" + std::to_string(id) + ".s");
        auto unit = std::make_unique<ZpCompUnitInf>();
        unit->language = 1;
        unit->addrSize = 8;
        unit->ranges = id == 0x10 ? 0 : 0x30;
        unit->source = e->m_srcpMap->FindById(id);
        e->m_units.push_back(std::move(unit));
    }
    e->setAddrRangeToSourceInf();
    EXPECT_EQ(Of(*e->m_srcpMap->FindById(0x10)), (Ranges{{0x300, 0x310}, {0x100, 0x110}}));
    EXPECT_EQ(Of(*e->m_srcpMap->FindById(0x20)), (Ranges{{0x100, 0x110}, {0x200, 0x208}, {0x300, 0x310}}));
    for (uint64_t id : {0x10ull, 0x20ull})
        for (const ZpRangeInf& r : e->m_srcpMap->FindById(id)->ranges) EXPECT_EQ(r.value3, 0xFFFFFFFFull);

    // Without .debug_ranges a unit's list gives nothing.
    MadeSources bare;
    ASSERT_EQ(bare->m_dwarfSections.count(".debug_ranges"), 0u);
    ZpSrcInf* s = bare.Source(0x30, {});
    auto unit = std::make_unique<ZpCompUnitInf>();
    unit->language = 1;
    unit->ranges = 0;
    unit->source = s;
    bare->m_units.push_back(std::move(unit));
    bare->setAddrRangeToSourceInf();
    EXPECT_TRUE(s->ranges.empty());
}

TEST(DwarfNarrow, SymbolsOfASource) {
    ZpResetSourceNumbering();
    Analysed d(Fixture("dwarfsyms/x86_64-c-O0.elf"));
    ZpSrcInf* b = d.SourceEndingWith("/b.c");
    ASSERT_NE(b, nullptr);
    b->symbolsInSource.reset();
    d->makeSymbolsInSource(b);
    ASSERT_NE(b->symbolsInSource, nullptr);
    std::vector<std::string> names;
    for (const ZpSymNode& n : *b->symbolsInSource) names.push_back(d.Name(n.nameId));
    // Functions first, then the variables in list order.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.front(), "use_b");
    EXPECT_NE(std::find(names.begin(), names.end(), "fwd_def"), names.end());
    const auto* kept = b->symbolsInSource.get();
    d->makeSymbolsInSource(b);
    EXPECT_EQ(b->symbolsInSource.get(), kept);
    EXPECT_EQ(NarrowCodeOf([&] { d->makeSymbolsInSource(nullptr); }), -3000);

    // The query lends the record's list, building it when missing.
    ZpNodeList* lent = nullptr;
    d->GetDSymbolsInSource(b->id, lent);
    EXPECT_EQ(lent, kept);
    b->symbolsInSource.reset();
    d->GetDSymbolsInSource(b->id, lent);
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(lent, b->symbolsInSource.get());
    EXPECT_EQ(lent->GetSize(), static_cast<int64_t>(names.size()));
    EXPECT_EQ(NarrowCodeOf([&] { d->GetDSymbolsInSource(0x7777777, lent); }), -2982);
}

// Levenshtein over the whole matrix, as the reference.
int32_t FullMatrixDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<int32_t>> t(a.size() + 1, std::vector<int32_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) t[i][0] = static_cast<int32_t>(i);
    for (size_t j = 0; j <= b.size(); ++j) t[0][j] = static_cast<int32_t>(j);
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
            t[i][j] = std::min({t[i - 1][j] + 1, t[i][j - 1] + 1, t[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
    return t[a.size()][b.size()];
}

TEST(DwarfNarrow, EditDistance) {
    struct Case {
        const char* a;
        const char* b;
        int32_t want;
    };
    for (const Case& c : {Case{"kitten", "sitting", 3}, Case{"", "abc", 3}, Case{"abc", "", 3}, Case{"same", "same", 0},
                          Case{"src/a/main.c", "SRC/A/MAIN.C", 9}, Case{"src/a/main.c", "x/main.c", 5}})
        EXPECT_EQ(CZpElfDwarf::EditDistance(c.a, c.b), c.want) << c.a << " / " << c.b;
    // Longer than any fixed table: still the plain distance.
    std::mt19937 rng(7);
    for (int round = 0; round < 4; ++round) {
        std::string a, b;
        for (int i = 0; i < 300; ++i) a.push_back("ab/c"[rng() % 4]);
        for (int i = 0; i < 280 + round * 10; ++i) b.push_back("ab/c"[rng() % 4]);
        EXPECT_EQ(CZpElfDwarf::EditDistance(a.c_str(), b.c_str()), FullMatrixDistance(a, b));
    }
}

using Entry = CZpElfDwarf::PathEntry;

TEST(DwarfNarrow, ClosestPathOfEqualFileName) {
    const char* path = "src/a/main.c";
    std::string copy = path;  // the same text at another address: not pooled with it
    struct Case {
        uint32_t caseMode;
        std::vector<const char*> candidates;
        int want;
        int32_t distance;
    };
    const std::vector<Case> cases = {
        {0, {"SRC/A/MAIN.C", "x/main.c", "util.c"}, 1, 5},
        {1, {"util.c", "SRC/A/MAIN.C"}, 1, 9},
        {2, {"SRC/A/MAIN.C", "util.c"}, -1, INT32_MAX},  // keep case: the file names differ
        {0, {copy.c_str(), path}, 1, 0},                // the pooled text wins at 0
        {0, {}, -1, INT32_MAX},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::vector<Entry> cs;
        for (const char* t : c.candidates) cs.push_back({t});
        Entry p{path};
        int32_t d = -1;
        EXPECT_EQ(CZpElfDwarf::FindBestUnmatchedCandidate(p, d, cs, c.caseMode), c.want) << "case " << i;
        EXPECT_EQ(d, c.distance) << "case " << i;
        EXPECT_EQ(CZpElfDwarf::FindBestPathMatch(p, d, cs, c.caseMode), c.want) << "case " << i;
        if (c.want < 0) {
            EXPECT_FALSE(p.matched);
            continue;
        }
        EXPECT_TRUE(p.matched);
        EXPECT_EQ(p.partner, c.candidates[c.want]);
        EXPECT_EQ(p.partnerIndex, c.want);
        EXPECT_TRUE(cs[c.want].matched);
        EXPECT_EQ(cs[c.want].partner, path);
        // A matched candidate is offered no more.
        EXPECT_NE(CZpElfDwarf::FindBestUnmatchedCandidate(p, d, cs, c.caseMode), c.want);
    }
}

TEST(DwarfNarrow, PairingTakesACandidateFromAWorsePath) {
    const char* p0 = "aa/f.c";
    const char* p1 = "bb/f.c";
    const char* c0 = "bbb/f.c";
    const char* c1 = "zzzzzz/f.c";
    std::vector<Entry> paths = {{p0}, {p1}};
    std::vector<Entry> candidates = {{c0}, {c1}};
    CZpElfDwarf::MatchPathsToCandidates(paths, candidates, 0);
    // bb/f.c is closer to bbb/f.c than aa/f.c is, and takes it over.
    EXPECT_EQ(paths[1].partner, c0);
    EXPECT_TRUE(paths[1].matched);
    EXPECT_EQ(candidates[0].partner, p1);
    EXPECT_FALSE(candidates[1].matched);
}

TEST(DwarfNarrow, TwoRootsShareSourceNumbers) {
    ZpResetSourceNumbering();
    // The comparison build installs its pairing process-wide: put the
    // symbol layer's own back for the tests after this one.
    struct Restore {
        ZpSourcePathMatcher saved = ZpSourcePathMatching();
        ~Restore() { ZpSourcePathMatching() = saved; }
    } restore;
    CZpStrIdMap types{kZpTypeIdBase}, names{kZpNameIdBase}, attrs{kZpAttrIdBase}, paths{kZpPathIdBase};
    RegisterTestAnalysers();
    UseStubMpu();
    auto open = [&](const char* rel, bool first) {
        auto r = std::make_unique<CZpElfDwarf>(Fixture(rel));
        r->SetStrIdMaps(&types, &names, &attrs, &paths);
        r->SetSrcBuild(first);
        r->PreAnalysis();
        r->StartAnalysis(false);
        return r;
    };
    auto one = open("driver/driver-root1.elf", true);
    const size_t n = ZpSourcePairList().size();
    ASSERT_GE(n, 2u);
    auto two = open("driver/driver-root2.elf", false);
    auto nameIdOf = [&](CZpElfDwarf& r, const std::string& name) {
        for (const auto& [id, node] : r.SymNodes()) {
            const char* t = names.IdToStr(node.nameId);
            if (t && name == t) return node.nameId;
        }
        return uint64_t{0};
    };
    const uint64_t counter1 = nameIdOf(*one, "counter");
    ASSERT_NE(counter1, 0u);
    EXPECT_NE(counter1 >> kZpSourceNumberShift & 0xFFFF, 0u);
    EXPECT_EQ(nameIdOf(*two, "counter"), counter1);
    EXPECT_EQ(nameIdOf(*two, "cell"), nameIdOf(*one, "cell"));
    // A source only in the second build numbers after the first build's.
    ZpSrcInf* extra = nullptr;
    for (const auto& [id, s] : two->m_srcpMap->ById()) {
        const char* p = paths.IdToStr(s->pathId);
        if (p && std::string(p).find("extra.c") != std::string::npos) extra = s.get();
    }
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->sourceNo, n + 1);
    ZpResetSourceNumbering();
}

}  // namespace
