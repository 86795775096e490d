#include <gtest/gtest.h>

#include <map>

#include "metrics_fixture.h"
#include "project/delete_node_list.h"
#include "views/metrics/text_filter.h"

namespace {

using namespace metricstest;

class MetricsTree : public MetricsTest {
protected:
    // Table builds: a namespace N with the partial class P over a.cs and
    // b.cs and the class Q in c.cs, their methods; build 2 adds Q::added
    // and drops Q::removed. Sources declared by one build only: d.cs.
    void OpenTableBuilds(bool both) {
        std::vector<classtest::TableReader*> r = OpenTables(both ? 2 : 1);
        for (std::size_t b = 0; b < r.size(); ++b) {
            classtest::TableReader& t = *r[b];
            ZpSymNode n = t.Class("N", ZK_NSP);
            ZpSymNode p = t.Make("N.P", ZK_CLS);
            ZpSymNode q = t.Make("N.Q", ZK_CLS);
            t.members[n.m_Id].Add(p);
            t.members[n.m_Id].Add(q);
            t.nested.insert(p.m_Id);
            t.nested.insert(q.m_Id);
            ZpSymNode pa = t.Member(p, "N.P::inA()", ZK_MTD);
            ZpSymNode pb = t.Member(p, "N.P::inB()", ZK_MTD);
            ZpSymNode keep = t.Member(q, "N.Q::keep()", ZK_MTD);
            ZpSymNode side = t.Member(q, b == 0 ? "N.Q::removed()" : "N.Q::added()", ZK_MTD);
            ZpSymNode nameless = t.Member(q, "", ZK_MTD);
            t.Source(p, "/src/a.cs");
            if (b == 0) t.Source(p, "/src/b.cs");  // build 2 declares P in a.cs only
            t.Source(pa, "/src/a.cs");
            t.Source(pb, b == 0 ? "/src/b.cs" : "C:\\other\\b.cs");
            t.Source(q, "/src/c.cs");
            t.Source(keep, "/src/c.cs");
            t.Source(side, b == 0 ? "/src/c.cs" : "/src/d.cs");
            t.Source(nameless, "/src/c.cs");
        }
        MakeList();
        Fill();
    }
};

TEST(TextFilterMatch, WildcardsSubstringsAndCase) {
    struct Case {
        const char16_t* pattern;
        bool wildcard, matchCase;
        const char16_t* text;
        bool expected;
    };
    const Case cases[] = {
        {u"a*b", true, false, u"ab", true},      {u"a*b", true, false, u"axxb", true},
        {u"a*b", true, false, u"abc", false},    {u"a*b", true, false, u"xab", false},
        {u"a?b", true, false, u"ab", false},     {u"a?b", true, false, u"axb", true},
        {u"a?b", true, false, u"axxb", false},   {u"*", true, false, u"", true},
        {u"*", true, false, u"xabc", true},      {u"ab*", true, false, u"ab", true},
        {u"ab*", true, false, u"abc", true},     {u"ab*", true, false, u"xabc", false},
        {u"*ab*b", true, false, u"xabab", true}, {u"bc", false, false, u"xabc", true},
        {u"ab", false, false, u"a b", false},    {u"AB", false, false, u"xabc", true},
        {u"AB", false, true, u"xabc", false},    {u"a*B", true, true, u"ab", false},
        {u"a*B", true, false, u"AB", true},      {u"café", false, false, u"CAFÉ", true},
    };
    for (const Case& c : cases) {
        TextFilter f{c.pattern, c.matchCase, true, c.wildcard};
        EXPECT_EQ(f.Match(c.text), c.expected) << Utf8(c.pattern) << " on " << Utf8(c.text);
    }
}

TEST_F(MetricsTree, SourceTreePlacesTypesAndMethodsBelowTheirSourcesAndColoursThePairs) {
    OpenTableBuilds(true);
    MakeViews();
    EXPECT_EQ(TreeLines(*fileTree),
              (std::vector<std::string>{"<project>", "a.cs", "  N", "    N.P", "      N.P::inA()", "b.cs",
                                        "  N", "    N.P", "      N.P::inB()", "c.cs", "  N", "    N.Q",
                                        "      <<<UNCLEAR>>>", "      N.Q::keep()", "      N.Q::removed()",
                                        "d.cs", "  N", "    N.Q", "      N.Q::added()"}));
    // A build-2 source named by a Windows path pairs by its file name.
    EXPECT_EQ(fileTree->RecordOf(ItemNamed(*fileTree, "/src/b.cs"), 0)->compareState, 1);
    // The partial class under each source, restricted to that source.
    const std::vector<HTREEITEM> partial = ItemsNamed(*fileTree, "N.P");
    ASSERT_EQ(partial.size(), 2u);
    const tag_TreeDataMetricsFile* atA = fileTree->RecordOf(partial[0], 0);
    const tag_TreeDataMetricsFile* atB = fileTree->RecordOf(partial[1], 0);
    EXPECT_NE(atA->sourceNodeId, 0u);
    EXPECT_NE(atA->sourceNodeId, atB->sourceNodeId);
    EXPECT_EQ(atA->sourceNodeId, fileTree->RecordOf(ItemNamed(*fileTree, "/src/a.cs"), 0)->nodeId);

    auto colourOf = [&](const std::string& name) {
        const HTREEITEM item = ItemNamed(*fileTree, name);
        EXPECT_NE(item, 0u) << name;
        return item ? CellColour(fileTree->Control(), item, 0) : 0u;
    };
    // Options: unchanged 000000, changed FF9900, added FF0000, deleted 808080.
    EXPECT_EQ(colourOf("/src/a.cs"), 0x000000u);  // one pair from the start
    EXPECT_EQ(colourOf("/src/c.cs"), 0x000000u);
    EXPECT_EQ(colourOf("/src/b.cs"), 0x0099FFu);  // met from build 1, then from build 2
    EXPECT_EQ(colourOf("N.Q::added()"), 0x0000FFu);
    EXPECT_EQ(colourOf("N.Q::removed()"), 0x808080u);

    // Search order: the project item, then pre-order.
    const std::vector<HTREEITEM>& order = fileTree->SearchOrder();
    ASSERT_EQ(order.size(), TreeLines(*fileTree).size());
    EXPECT_EQ(order.front(), fileTree->ProjectItem());
    for (std::size_t i = 1; i < order.size(); ++i) {
        const HTREEITEM parent = fileTree->ParentItem(order[i]);
        if (parent) {
            const auto at = std::find(order.begin(), order.end(), parent);
            EXPECT_LT(at - order.begin(), std::ptrdiff_t(i));
        }
    }
}

// The source tab on the real C# builds: the project's source pass (the real
// SourceScan over the fixture's sources) gives the symbols their declaring
// sources, and the tree places them below those sources.
TEST_F(MetricsTree, SourceTreeOfTheCSharpBuildsAfterTheSourcePass) {
    OpenCs(true, true);
    MakeViews();
    // By hand from src/v1 and src/v2: each method once below its class (the
    // class list shows each class twice, at the top and in its namespace),
    // the partial Sheet below both its sources, enums and fields absent.
    // Café is missing: SourceScan ends a C# identifier at its first
    // non-ASCII character ("Classes.Caf"), so no name of it matches.
    // The sources in the order of the class list's rows; the two sources of
    // Sheet in the order the parallel scans recorded them. Sheet's implicit
    // constructor goes to the source whose scan placed it first (one or
    // both, as the scans end): counted apart.
    std::map<std::string, std::vector<std::string>> blocks;
    std::vector<std::string> order;
    int sheetConstructors = 0;
    for (const std::string& l : TreeLines(*fileTree)) {
        if (l[0] != ' ') order.push_back(l);
        if (order.back().rfind("Sheet", 0) == 0 && l == "      .ctor()") {
            ++sheetConstructors;
            continue;
        }
        blocks[order.back()].push_back(l);
    }
    EXPECT_GE(sheetConstructors, 1);
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3),
              (std::vector<std::string>{"<project>", "Model.cs", "Program.cs"}));
    std::vector<std::string> lines;
    for (const auto& [source, block] : blocks) lines.insert(lines.end(), block.begin(), block.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"<project>",
                                        "Model.cs",
                                        "  Classes",
                                        "    Cell",
                                        "    Draft",
                                        "      .ctor()",
                                        "    IStore",
                                        "      Save()",
                                        "    Model",
                                        "      .ctor()",
                                        "      Peek()",
                                        "      Save()",
                                        "      Set(int)",
                                        "    ValueChanged",
                                        "      .ctor(object, (native)int)",
                                        "      BeginInvoke(object, int, System.AsyncCallback, object)",
                                        "      EndInvoke(System.IAsyncResult)",
                                        "      Invoke(object, int)",
                                        "Program.cs",
                                        "  Classes",
                                        "    Listener",
                                        "      .ctor()",
                                        "      Attach(Classes.Model)",
                                        "      OnChanged(object, int)",
                                        "      OnSaved(object, System.EventArgs)",
                                        "      OnSavedCount(object, System.EventArgs)",
                                        "    Program",
                                        "      Main()",
                                        "      OnSavedMain(object, System.EventArgs)",
                                        "Sheet.cs",
                                        "  Classes",
                                        "    Sheet",
                                        "      AddRow()",
                                        "SheetColumns.cs",
                                        "  Classes",
                                        "    Sheet",
                                        "      AddColumn()"}));
    // Every level one below its parent's (the CSV blocks and the grey rows
    // go by it).
    for (HTREEITEM item : fileTree->SearchOrder()) {
        const tag_TreeDataMetricsFile* r = fileTree->RecordOf(item, 0);
        if (!r) continue;
        const tag_TreeDataMetricsFile* p = fileTree->RecordOf(fileTree->ParentItem(item), 0);
        EXPECT_EQ(r->level, p ? p->level + 1 : 0) << CZpProgram::IdToStr(r->nameId);
    }
    // The partial class below each of its sources, restricted to it.
    const std::vector<HTREEITEM> sheet = ItemsNamed(*fileTree, "Classes.Sheet");
    ASSERT_EQ(sheet.size(), 2u);
    for (HTREEITEM item : sheet)
        EXPECT_EQ(fileTree->RecordOf(item, 0)->sourceNodeId,
                  fileTree->RecordOf(fileTree->ParentItem(fileTree->ParentItem(item)), 0)->nodeId);
    EXPECT_NE(fileTree->RecordOf(sheet[0], 0)->sourceNodeId, fileTree->RecordOf(sheet[1], 0)->sourceNodeId);
    // Options: unchanged 000000, changed FF9900, added FF0000, deleted 808080.
    const HTREEITEM model = ItemNamed(*fileTree, "Classes.Model");
    const HTREEITEM modelCs = fileTree->ParentItem(fileTree->ParentItem(model));
    EXPECT_EQ(fileTree->RecordOf(modelCs, 0)->compareState, 0);  // a source of both builds: type 4
    EXPECT_EQ(CellColour(fileTree->Control(), modelCs, 0), 0x000000u);
    EXPECT_EQ(CellColour(fileTree->Control(), ItemNamed(*fileTree, "Classes.Model::Set(int)"), 0), 0x0099FFu);
    EXPECT_EQ(CellColour(fileTree->Control(), ItemNamed(*fileTree, "Classes.Model::Save()"), 0), 0x000000u);
    EXPECT_EQ(CellColour(fileTree->Control(), ItemNamed(*fileTree, "Classes.Model::Peek()"), 0), 0x808080u);
    EXPECT_EQ(CellColour(fileTree->Control(),
                         ItemNamed(*fileTree, "Classes.Listener::OnSavedCount(object, System.EventArgs)"), 0),
              0x0000FFu);
    // Four sources in each build.
    ASSERT_NE(fileTree->ProjectTotals(), nullptr);
    EXPECT_EQ((*fileTree->ProjectTotals())[0].value[0], 4);
    EXPECT_EQ((*fileTree->ProjectTotals())[0].value[1], 4);
}

TEST_F(MetricsTree, ExcludedNodesAreGreyFromLevelOneAndTheTotalsCountSources) {
    OpenTableBuilds(false);
    MakeViews();
    const HTREEITEM keep = ItemNamed(*fileTree, "N.Q::keep()");
    const HTREEITEM source = ItemNamed(*fileTree, "/src/c.cs");
    ASSERT_TRUE(keep && source);
    for (HTREEITEM item : {keep, source}) {
        DeleteNodeEntry& e = TheDeleteNodeList().FindOrAdd(fileTree->RecordOf(item, 0)->nameId);
        e.nodeId = fileTree->RecordOf(item, 0)->nodeId;
        e.flag = 1;
    }
    TheDeleteNodeList().applied = true;
    auto background = [&](HTREEITEM item) {
        fileTree->Control().Core()->DisplayText(std::uint32_t(item), 0);
        return std::uint32_t(fileTree->Control().Send(TLM_GETCELLBKCOLOR, item, 0));
    };
    EXPECT_EQ(background(keep), 0xC0C0C0u);
    EXPECT_NE(background(source), 0xC0C0C0u);  // level 0 never
    EXPECT_NE(background(ItemNamed(*fileTree, "N.Q")), 0xC0C0C0u);
    // Four sources, as many as the tree shows.
    ASSERT_NE(fileTree->ProjectTotals(), nullptr);
    EXPECT_EQ((*fileTree->ProjectTotals())[0].value[0], 3);
}

TEST_F(MetricsTree, FindRunsInPreOrderWithoutWrappingAndRetestsTheCaret) {
    OpenTableBuilds(false);
    MakeViews();
    CTreeListCtrl& c = fileTree->Control();
    auto caretName = [&]() {
        const tag_TreeDataMetricsFile* r =
            fileTree->RecordOf(HTREEITEM(c.Send(TVM_GETNEXTITEM, TVGN_CARET, 0)), 0);
        return r ? std::string(CZpProgram::IdToStr(r->nameId)) : std::string("<project>");
    };
    auto find = [&](const char16_t* pattern, bool down) {
        std::any p = findParam{QString::fromStdU16String(pattern), false, down, true, false};
        fileTree->OnZEPNotify2(ZEP_NOTIFY_FIND, p);
        return caretName();
    };
    EXPECT_EQ(caretName(), "<project>");
    EXPECT_EQ(find(u"N.P", true), "N.P");
    EXPECT_EQ(find(u"N.P", true), "N.P");  // the second partial half
    const HTREEITEM second = HTREEITEM(c.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    EXPECT_EQ(second, ItemsNamed(*fileTree, "N.P")[1]);
    EXPECT_EQ(find(u"N.P", true), "N.P");  // no wrap: the caret again
    EXPECT_EQ(HTREEITEM(c.Send(TVM_GETNEXTITEM, TVGN_CARET, 0)), second);
    EXPECT_EQ(find(u"*keep*", false), "N.P");  // keep() lies below; upward nothing
    EXPECT_EQ(find(u"*keep*", true), "N.Q::keep()");
    EXPECT_EQ(find(u"*a.cs", false), "/src/a.cs");
    EXPECT_EQ(find(u"プロジェクト*", true), "/src/a.cs");  // the project item never matches

    // 73: the first item of that name id, then tab 0 and the window.
    int shown = 0;
    fileTree->showInWindow = [&] { ++shown; };
    const std::uint64_t keepName = fileTree->RecordOf(ItemNamed(*fileTree, "N.Q::keep()"), 0)->nameId;
    std::any select = ZEPNotify_FindListParam{1, {keepName}};
    fileTree->OnZEPNotify2(ZEP_NOTIFY_METRICS_SELECTED, select);
    EXPECT_EQ(caretName(), "N.Q::keep()");
    EXPECT_EQ(shown, 1);
    std::any none = ZEPNotify_FindListParam{1, {0x12345}};
    fileTree->OnZEPNotify2(ZEP_NOTIFY_METRICS_SELECTED, none);
    EXPECT_EQ(shown, 1);
    std::any wrong = 3;
    EXPECT_THROW(fileTree->OnZEPNotify2(ZEP_NOTIFY_METRICS_SELECTED, wrong), std::bad_any_cast);
    EXPECT_THROW(fileTree->OnZEPNotify2(ZEP_NOTIFY_FIND, wrong), std::bad_any_cast);
    EXPECT_THROW(fileTree->OnZEPNotify2(ZEP_NOTIFY_MAKE_METRICS_LIST, wrong), std::bad_any_cast);
}

TEST_F(MetricsTree, ClassTreeShowsTheTypesBesideTheProjectItemWithoutNonTreeKinds) {
    OpenCs(true);
    MakeViews();
    const std::vector<std::string> lines = TreeLines(*classTree);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "<project>");
    std::set<std::string> top;
    for (const std::string& l : lines)
        if (l[0] != ' ') top.insert(l);
    for (const char* t :
         {"Café", "Draft", "IStore", "Listener", "Model", "Program", "Sheet", "ValueChanged", "Cell"})
        EXPECT_TRUE(top.count(t)) << t;
    EXPECT_FALSE(top.count("Mode"));  // an enum
    for (HTREEITEM item : classTree->SearchOrder()) {
        const tag_TreeDataMetricsFile* r = classTree->RecordOf(item, 0);
        if (!r) continue;
        EXPECT_TRUE(IsMetricsTreeKind(r->kind)) << int(r->kind);
        EXPECT_NE(r->kind, ZK_PRP);
        EXPECT_NE(r->kind, ZK_EVT);
        EXPECT_NE(r->kind, ZK_FLD);
        EXPECT_EQ(r->sourceNodeId, 0u);
    }
    EXPECT_EQ(classTree->GetTreePageName(), u"_class_tree.html");
    EXPECT_EQ(classTree->ProjectTotals(), nullptr);
    // The added handler and the removed method in their colours.
    EXPECT_EQ(
        CellColour(classTree->Control(),
                   ItemNamed(*classTree, "Classes.Listener::OnSavedCount(object, System.EventArgs)"), 0),
        0x0000FFu);
    EXPECT_EQ(CellColour(classTree->Control(), ItemNamed(*classTree, "Classes.Model::Peek()"), 0), 0x808080u);

    // Without rows: no item at all, not even the project item.
    std::any empty = ZEPNotify_MakeMetricsListParam{};
    classTree->OnZEPNotify2(ZEP_NOTIFY_MAKE_METRICS_LIST, empty);
    EXPECT_EQ(classTree->Control().Send(TVM_GETNEXTITEM, 0, 0), 0);
    EXPECT_EQ(classTree->ProjectItem(), 0u);
}

TEST_F(MetricsTree, ClassTreeHeaderBlocksFollowTheKind) {
    OpenCs(false);
    MakeViews();
    struct Case {
        const char* name;
        int kind;
        const char* expected;
    };
    const Case cases[] = {
        {"Classes", 5, "\"*** Metrics(名前空間単位) ***\"\r\n\"名前空間　:Classes\"\r\n"},
        {"Classes.Model", 6, "\"*** Metrics(クラス単位) ***\"\r\n\"クラス　:Classes.Model\"\r\n"},
        {"Classes.Model", 10, "\"*** Metrics(クラス単位) ***\"\r\n\"クラス　:Classes.Model\"\r\n"},
        {"Classes.Cell", 7, "\"*** Metrics(構造体単位) ***\"\r\n\"構造体　:Classes.Cell\"\r\n"},
        {"Classes.IStore", 64,
         "\"*** Metrics(インターフェース単位) ***\"\r\n\"インターフェース　:Classes.IStore\"\r\n"},
        {"Classes.ValueChanged", 65,
         "\"*** Metrics(デリゲート単位) ***\"\r\n\"デリゲート　:Classes.ValueChanged\"\r\n"},
        {"Classes.Model::Save()", -1,
         "\"*** Metrics(メソッド単位) ***\"\r\n\"メソッド　　:Classes.Model::Save()\"\r\n"},
    };
    for (const Case& c : cases) {
        const HTREEITEM item = ItemNamed(*classTree, c.name, c.kind);
        ASSERT_NE(item, 0u) << c.name;
        std::u16string text;
        classTree->MakeItemHeaderText(item, text);
        EXPECT_EQ(Utf8(text), c.expected) << c.name;
    }
    std::u16string project;
    classTree->MakeItemHeaderText(classTree->ProjectItem(), project);
    EXPECT_EQ(Utf8(project), "\"*** Metrics(プロジェクト全体) ***\"\r\n");
}

}  // namespace
