#include <gtest/gtest.h>

#include "zp_fake_omf.h"
#include "zp_name_maps.h"
#include "zp_program.h"

namespace {

struct OmfTest : ::testing::Test {
    FakeOmf r;
    void SetUp() override {
        ResetZpProgramGlobalsForTest();
        r.SetStrIdMaps(&ZpTypeMap(), &ZpNameMap(), &ZpAttrMap(), &ZpPathMap());
        CZpObjModuleFormat::ModifyDetectedNode(nullptr, false, nullptr, false);
    }
    void TearDown() override { r.SetPreferDebugInfo(true); }
    uint64_t Name(const char* t) { return ZpNameMap().GetOrAddId(t); }
    static std::vector<uint64_t> Ids(const ZpNodeList* l) {
        std::vector<uint64_t> v;
        if (l)
            for (const auto& n : *l) v.push_back(n.m_Id);
        return v;
    }
    uint8_t KindIn(int map, uint64_t id) { return r.m_nodeMaps[map]->at(id).kind; }
};

TEST_F(OmfTest, NodeMapRuleAndSingleNodeQueries) {
    r.Put(Node(0x0700000000000001ull, ZK_FNC, 0x10, Name("seven")));
    EXPECT_EQ(r.GetNodeMapOfId(0x0700000000000001ull), r.m_nodeMaps[0].get());
    for (int top = 0; top <= 5; ++top) EXPECT_EQ(r.GetNodeMapOfId(uint64_t(top) << 56 | 1), r.m_nodeMaps[top].get());
    Zp_Kind k = ZK_TOP;
    r.GetNKind(0x0700000000000001ull, k);
    EXPECT_EQ(k, ZK_FNC);
    k = ZK_TOP;
    r.GetNKind(0x99, k);  // absent: unchanged
    EXPECT_EQ(k, ZK_TOP);
    EXPECT_EQ(ZpCodeOf([&] { r.GetNKind(0, k); }), -2987);
    EXPECT_EQ(ZpCodeOf([&] { r.GetNKind(1ull << 60, k); }), -2987);

    r.Put(Node(5, ZK_FNC, 0, Name("abcdefgh") | (5ull << 32)));
    const char* t = nullptr;
    r.GetNNameStr(5, t, true);
    EXPECT_STREQ(t, "fgh");
    r.GetNNameStr(5, t, false);
    EXPECT_STREQ(t, "abcdefgh");
    ZpSymNode withPath = Node(6, ZK_SRC, 0, ZpPathMap().GetOrAddId("/a/b.c"));
    r.Put(withPath);
    r.GetNNameStr(6, t, true);
    EXPECT_STREQ(t, "/a/b.c");
}

TEST_F(OmfTest, SourceListNeedsDebugInfoLabelsDoNot) {
    r.Put(Node(1, ZK_SRC));
    r.Put(Node(0x0100000000000002ull, ZK_FLA, 0x20));
    ZpNodeList* l = nullptr;
    r.GetDSources(l, true);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->IsEmpty());
    r.GetNLabels(l, true);
    EXPECT_EQ(l->GetSize(), 1);
    r.m_programInf.DebugInf = true;
    r.GetDSources(l, true);
    EXPECT_EQ(l->GetSize(), 1);
}

TEST_F(OmfTest, PreferDebugInfoTurnsUndetectedLabelsInTheMap) {
    for (uint8_t k : {ZK_UFL, ZK_UVL, ZK_UNL, ZK_FLA}) r.Put(Node(0x0100000000000000ull | k, k, k));
    ZpNodeList* l = nullptr;
    r.GetNLabels(l, true);
    EXPECT_EQ(l->GetSize(), 4);
    for (const auto& [id, n] : *r.m_nodeMaps[1]) EXPECT_TRUE(n.kind >= 16 && n.kind <= 18) << int(n.kind);
}

TEST_F(OmfTest, IsInlineKindNeedsZeroAddressAndSize) {
    EXPECT_TRUE(r.IsInlineKind(Node(1, ZK_IFN, 0, 0, 0)));
    EXPECT_FALSE(r.IsInlineKind(Node(1, ZK_IFN, 0, 0, 4)));
    EXPECT_FALSE(r.IsInlineKind(Node(1, ZK_FNC, 0, 0, 0)));
}

TEST_F(OmfTest, CompareNamesAndFileNamePos) {
    auto P = [](const char* t) { return ZpPathMap().GetOrAddId(t); };
    EXPECT_TRUE(r.CompareNames(P("C:\\a\\x.c"), P("D:\\b\\x.c")));
    EXPECT_FALSE(r.CompareNames(P("x.c"), P("X.c")));
    EXPECT_FALSE(r.CompareNames(P("x.c"), 0));
    struct Case {
        const char* text;
        int pos;
    } cases[] = {{"C:x.c", 2}, {"x.c", 0}, {"", -1}, {"/a/b", 3}, {"a\\b", 2}};
    for (const Case& c : cases) {
        const char* out = nullptr;
        EXPECT_EQ(FindFileNamePos(c.text, &out), c.pos) << c.text;
    }
    EXPECT_EQ(FindFileNamePos(nullptr, nullptr), -1);
}

TEST_F(OmfTest, BaseBodiesFail) {
    ZpNodeList* l = nullptr;
    ZpSymNode n;
    uint64_t a = 0, b = 0;
    ZpRangeInf range;
    unsigned f = 0, g = 0;
    const char* t = nullptr;
    int32_t line = 0;
    EXPECT_EQ(ZpCodeOf([&] { r.CZpObjModuleFormat::GetNFunctions(l, true); }), -3000);
    EXPECT_EQ(ZpCodeOf([&] { r.CZpObjModuleFormat::GetNFunctionsNameIdUnique(l, true); }), -3000);
    EXPECT_EQ(ZpCodeOf([&] { r.GetNVeneerFunctions(l); }), -3000);
    EXPECT_EQ(ZpCodeOf([&] { r.DisAssembleForFunc(n); }), -2978);
    EXPECT_EQ(ZpCodeOf([&] { r.GetProgramAddressRange(a, b); }), -2978);
    EXPECT_EQ(ZpCodeOf([&] { r.CompareDisASM("a", "b", false); }), -2978);
    EXPECT_EQ(r.CZpObjModuleFormat::GetDSrcInfo(t, range, f, g), -2978);
    EXPECT_EQ(r.CZpObjModuleFormat::GetDAddress("a", 1, a, 0), -2978);
    uint64_t fileId = 0;
    EXPECT_EQ(r.GetDLine(Zp_Addr{1, 0}, t, fileId, line, 0), -2978);
    EXPECT_EQ(r.GetDSrcName(1, t), -2978);
    FakeOmf bare;  // no maps yet
    EXPECT_EQ(ZpCodeOf([&] { bare.GetNVariables(l, true); }), -3000);
    EXPECT_EQ(ZpCodeOf([&] { bare.GetDClasses(l, true); }), -3000);
    EXPECT_EQ(ZpCodeOf([&] { bare.GetNLabels(l, true); }), -3000);
    EXPECT_EQ(ZpCodeOf([&] { bare.CZpObjModuleFormat::StartAnalysis(false); }), -3000);
}

TEST_F(OmfTest, VariableLabelsAreAppendedOncePerFill) {
    r.Put(Node(1, ZK_GVR, 0x10, Name("v")));
    r.Put(Node(2, ZK_VLA, 0x20, Name("lab")));  // a label in map 0 is no variable
    r.m_variableLabels.Add(Node(0x0100000000000003ull, ZK_VLA, 0x30, Name("vl")));
    r.m_variableLabels.Add(Node(0x0100000000000004ull, ZK_FLA, 0x40, Name("fl")));
    ZpNodeList* l = nullptr;
    r.GetNVariables(l, true);
    EXPECT_EQ(Ids(l), (std::vector<uint64_t>{1, 0x0100000000000003ull}));
    r.GetNVariables(l, true);
    EXPECT_EQ(l->GetSize(), 2);
    // With debug information and the option set, labels stay out.
    FakeOmf d;
    d.SetStrIdMaps(&ZpTypeMap(), &ZpNameMap(), &ZpAttrMap(), &ZpPathMap());
    d.m_programInf.DebugInf = true;
    d.m_variableLabels = r.m_variableLabels;
    d.GetNVariables(l, true);
    EXPECT_TRUE(l->IsEmpty());
}

TEST_F(OmfTest, NormalizeSourcePath) {
    struct Case {
        const char* in;
        int mode;
        const char* out;
        const char* original;
    } cases[] = {
        {"C:\\Src\\.\\Sub\\..\\A.c", 0, "c:/src/a.c", "C:/Src/A.c"},
        {"Src\\A.c", 0, "Src/A.c", "Src/A.c"},
        {"Src/A.c", 0, "src/a.c", "Src/A.c"},
        {"/Home/U/Src/../A.c", 0, "/home/u/a.c", "/Home/U/A.c"},
        {"/Home/U/./A.c", 2, "/Home/U/A.c", "/Home/U/A.c"},
        {"C:\\Src\\A.c", 2, "C:/Src/A.c", "C:/Src/A.c"},
        {"Src\\A.c", 1, "src/a.c", "Src/A.c"},
        {"a\\\\b//c", 2, "a/b/c", "a/b/c"},
        {"", 0, "", ""},
    };
    for (const Case& c : cases) {
        std::string path = c.in, original;
        NormalizeSourcePath(path, original, c.mode);
        EXPECT_EQ(path, c.out) << c.in;
        EXPECT_EQ(original, c.original) << c.in;
    }
}

TEST_F(OmfTest, SameAddressGroupsOfTaskingPrograms) {
    r.programKind = 7;
    r.m_srcBuild = true;
    const uint64_t f = Name("f");
    ZpNodeList l;
    l.Add(Node(1, ZK_FNC, 0x100, f | (1ull << 44)));
    l.Add(Node(2, ZK_FNC, 0x100, Name("g") | (1ull << 44)));
    l.Add(Node(3, ZK_FNC, 0x100, Name("h") | (2ull << 44)));
    l.Add(Node(4, ZK_FNC, 0x200, Name("lone")));
    r.m_srcParent = {{1, 0xA}, {2, 0xA}, {3, 0xB}};
    TakeNodeMapsChangedFlag();
    r.MakeSameAdrGroupNodes(l, false);
    EXPECT_FALSE(TakeNodeMapsChangedFlag());
    ZpNodeList* groups = nullptr;
    r.GetNSameAdrGroupNodes(groups, true);
    ASSERT_EQ(groups->GetSize(), 1);
    const ZpSymNode& g = (*groups)[0];
    EXPECT_EQ(g.m_Id, 0x0500000000000001ull);
    EXPECT_EQ(g.kind, ZK_AFN);
    EXPECT_STREQ(ZpNameMap().IdToStr(g.nameId), "[Grp] f");
    EXPECT_EQ(g.nameId >> 44 & 0xFFFF, 1u);
    ZpParentNode* p = r.GetSameAdrGroupNode(l[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->members->GetSize(), 3);
    ASSERT_EQ(p->perSource.size(), 2u);
    EXPECT_EQ(p->perSource.at(0xA)->members->GetSize(), 2);
    EXPECT_EQ(p->perSource.at(0xB)->members->GetSize(), 1);
    EXPECT_EQ(p->perSource.at(0xB)->group.m_Id, 0x0500000000000003ull);
    EXPECT_EQ(p->perSource.at(0xB)->group.nameId >> 44 & 0xFFFF, 2u);
    EXPECT_TRUE(r.m_nodeMaps[5]->count(0x0500000000000003ull));
    EXPECT_EQ(r.GetSameAdrGroupNode(l[3]), nullptr);
    EXPECT_EQ(r.GetRelatedEntries(0xB).size(), 1u);

    // Narrowed pass: one member narrowed lists its group.
    ZpNodeList narrowed;
    narrowed.Add(l[1]);
    r.MakeSameAdrGroupNodes(narrowed, true);
    r.GetNSameAdrGroupNodes(groups, false);
    EXPECT_EQ(groups->GetSize(), 1);
    EXPECT_EQ(Ids(p->narrowedMembers.get()), std::vector<uint64_t>{2});
    EXPECT_TRUE(r.IsInNarrowedFunctionSet(g.m_Id));
    narrowed.RemoveAll();
    narrowed.Add(l[3]);
    r.MakeSameAdrGroupNodes(narrowed, true);
    r.GetNSameAdrGroupNodes(groups, false);
    EXPECT_TRUE(groups->IsEmpty());

    ZpNodeList* members = nullptr;
    r.GetNSameAdrFunctions(g, members, true);
    EXPECT_EQ(members->GetSize(), 3);
    ZpNodeList untouched;
    members = &untouched;
    r.GetNSameAdrFunctions(l[0], members, true);
    EXPECT_EQ(members, &untouched);

    // Only the comparison build raises the flag.
    r.m_srcBuild = false;
    r.MakeSameAdrGroupNodes(l, false);
    EXPECT_TRUE(TakeNodeMapsChangedFlag());
}

TEST_F(OmfTest, OtherCompilersGetNoGroups) {
    r.programKind = 3;
    ZpNodeList l;
    l.Add(Node(1, ZK_FNC, 0x100, Name("f")));
    l.Add(Node(2, ZK_FNC, 0x100, Name("g")));
    r.MakeSameAdrGroupNodes(l, false);
    ZpNodeList* groups = nullptr;
    r.GetNSameAdrGroupNodes(groups, true);
    EXPECT_TRUE(groups->IsEmpty());
    EXPECT_TRUE(r.m_nodeMaps[5]->empty());
}

TEST_F(OmfTest, NameIdUniqueList) {
    const uint64_t f2 = Name("f") | (2ull << 44);
    const uint64_t f3 = Name("f") | (3ull << 44);
    ZpNodeList in;
    in.Add(Node(11, ZK_FNC, 0x300, f2));
    in.Add(Node(10, ZK_FNC, 0x100, f2));
    in.Add(Node(12, ZK_FNC, 0x200, Name("g")));
    in.Add(Node(13, ZK_FNC, 0x400, f3));
    in.Add(Node(14, ZK_FNC, 0x500, f2));           // same source number again: not recorded
    in.Add(Node(15, ZK_FLA, 0x300, Name("lab")));  // at a left-out address
    in.Add(Node(16, ZK_VLA, 0x300, Name("var")));  // variable label: kept
    in.Add(Node(17, ZK_FNC, 0x600, 0));            // no name: left out
    ZpNodeList out;
    r.MakeNameIdUniqueList(in, out, r.m_notUniqueFuncNames.get());
    EXPECT_EQ(Ids(&out), (std::vector<uint64_t>{10, 13, 12, 16}));
    auto it = r.m_notUniqueFuncNames->left.find(11);
    ASSERT_NE(it, r.m_notUniqueFuncNames->left.end());
    EXPECT_EQ(it->get_right(), 2);
    EXPECT_EQ(it->info, 10u);
    EXPECT_EQ(r.m_notUniqueFuncNames->left.count(14), 0u);
    r.srcNo[0xA] = 2;
    r.srcNo[0xB] = 5;
    EXPECT_TRUE(r.FindNotUniqueNameId(0xA));
    EXPECT_FALSE(r.FindNotUniqueNameId(0xB));
}

TEST_F(OmfTest, ModifyDetectedNode) {
    auto call = [](uint64_t from, uint64_t to) {
        Zp_CallInf c{};
        c.kind = ZCK_CALL;
        c.fromNode = from;
        c.toNode = to;
        return c;
    };
    auto& fl = r.m_lists[ZL_FNC_UNIQUE];
    fl.Add(Node(1, ZK_FNC));    // calls only itself
    fl.Add(Node(2, ZK_UFN));    // takes part; stays 24 without promote
    fl.Add(Node(3, ZK_IFN_ND)); // no relation: 56
    fl.Add(Node(4, ZK_FNC));    // target 0 only
    fl.Add(Node(5, ZK_FNC));
    for (uint8_t k : {ZK_IFN, ZK_PAR, ZK_LVR, ZK_SRC}) fl.Add(Node(100 + k, k));
    fl.Add(Node(0x0100000000000009ull, ZK_FLA));
    for (const auto& n : fl) r.Put(n);
    ZpArray<Zp_CallInf> calls;
    calls.Add(call(1, 1));
    calls.Add(call(2, 5));
    calls.Add(call(4, 0));
    CZpObjModuleFormat::ModifyDetectedNode(&r, false, &calls, true);
    EXPECT_EQ(fl[0].kind, ZK_UFN);
    EXPECT_EQ(fl[1].kind, ZK_UFN);
    EXPECT_EQ(fl[2].kind, ZK_UFN_ND);
    EXPECT_EQ(fl[3].kind, ZK_UFN);
    EXPECT_EQ(fl[4].kind, ZK_FNC);
    for (int i = 5; i < 9; ++i) EXPECT_EQ(fl[i].kind, fl[i].m_Id - 100);
    EXPECT_EQ(fl[9].kind, ZK_UFL);
    EXPECT_EQ(KindIn(1, 0x0100000000000009ull), ZK_UFL);
    EXPECT_EQ(KindIn(0, 3), ZK_UFN_ND);

    calls.Add(call(3, 0x0100000000000009ull));
    CZpObjModuleFormat::ModifyDetectedNode(&r, true, &calls, true);
    EXPECT_EQ(fl[1].kind, ZK_FNC);
    EXPECT_EQ(fl[2].kind, ZK_FNC_ND);  // 55 -> 56 -> 54
    EXPECT_EQ(fl[9].kind, ZK_FLA);
    EXPECT_EQ(KindIn(1, 0x0100000000000009ull), ZK_FLA);
}

TEST_F(OmfTest, ModifyDetectedNodeChangesGroupsNotTheirMapCopy) {
    r.programKind = 7;
    ZpNodeList l;
    l.Add(Node(1, ZK_FNC, 0x100, Name("f")));
    l.Add(Node(2, ZK_FNC, 0x100, Name("g")));
    r.MakeSameAdrGroupNodes(l, false);
    CZpObjModuleFormat::ModifyDetectedNode(&r, true, nullptr, true);
    ZpParentNode* p = r.GetSameAdrGroupNode(l[0]);
    EXPECT_EQ(p->group.kind, ZK_UAFN);
    EXPECT_EQ((*p->members)[0].kind, ZK_UFN);
    EXPECT_EQ(r.m_groups.all[0].kind, ZK_UAFN);
    EXPECT_EQ(KindIn(5, 0x0500000000000001ull), ZK_AFN);
}

TEST_F(OmfTest, SortNodesByNameNoTextFirstThenSizeThenAddress) {
    const uint64_t a = Name("a");
    ZpNodeList l;
    l.Add(Node(1, ZK_FNC, 0x20, a, 8));
    l.Add(Node(2, ZK_FNC, 0x30, a, 4));
    l.Add(Node(3, ZK_FNC, 0x10, a, 4));
    l.Add(Node(4, ZK_FNC, 0x10, ZpTypeMap().GetOrAddId("int")));  // a type id has no name text
    r.SortNodesByName(l);
    EXPECT_EQ(Ids(&l), (std::vector<uint64_t>{4, 3, 2, 1}));
}

TEST_F(OmfTest, NameUniqueSymbolsOfASourceAreCached) {
    const uint64_t f = Name("f") | (2ull << 44);
    r.symbolsInSource.Add(Node(2, ZK_FNC, 0x20, f));
    r.symbolsInSource.Add(Node(1, ZK_FNC, 0x10, f));
    ZpNodeList* l = nullptr;
    r.GetDSymbolsInSourceNameIdUnique(0xA, l);
    EXPECT_EQ(l, &r.symbolsInSource);  // no not-unique name in that source
    r.m_notUniqueFuncNames->insert(ZpNameIdBimap::value_type(9, 2, 1));
    r.srcNo[0xA] = 2;
    r.GetDSymbolsInSourceNameIdUnique(0xA, l);
    EXPECT_EQ(Ids(l), std::vector<uint64_t>{1});
    ZpNodeList* again = nullptr;
    r.GetDSymbolsInSourceNameIdUnique(0xA, again);
    EXPECT_EQ(again, l);
}

TEST_F(OmfTest, DerivedClassesFromTheRelations) {
    ZpNodeList* l = nullptr;
    r.GetDDerivedClasses(0x0300000000000001ull, l);
    EXPECT_EQ(l, nullptr);  // no relations made
    r.Put(Node(0x0300000000000001ull, ZK_CLS));
    r.Put(Node(0x0300000000000002ull, ZK_CLS));
    r.m_classRelations = std::make_unique<ZpArray<Zp_ClassRelation>>();
    r.m_classRelations->Add({0x0300000000000002ull, 0x0300000000000001ull});
    r.m_classRelations->Add({0x0300000000000009ull, 0x0300000000000001ull});  // no node: skipped
    r.GetDDerivedClasses(0x0300000000000001ull, l);
    EXPECT_EQ(Ids(l), std::vector<uint64_t>{0x0300000000000002ull});
    ZpArray<Zp_ClassRelation>* rel = nullptr;
    r.GetDClassRelationInf(rel, false);
    ASSERT_NE(rel, nullptr);
    EXPECT_TRUE(rel->IsEmpty());  // no narrowed classes
    r.GetDClassRelationInf(rel, true);
    EXPECT_EQ(rel->GetSize(), 2);
}

}  // namespace
