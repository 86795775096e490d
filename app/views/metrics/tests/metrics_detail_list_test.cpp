/*
 * Checks the metrics detail list: its rows per kind of item, its copy and export texts, when it is
 * emptied, and how single values are formatted. Most tests open programs through the fixture, make
 * the views, show a tree item and then read the list's content or control. The same-address test
 * instead builds its records by hand from the program's groups and passes them to a list it
 * creates itself. Expected numbers belong to the sample programs, so a changed sample needs new
 * counts here.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <set>

#include "metrics_fixture.h"
#include "framework/zep_commands.h"
#include "core/zep_notify_id.h"

namespace {

using namespace metricstest;

// Copies the list into a vector so that it can be used in a range-for; a null list gives an empty
// vector, and the loop simply does not run.
std::vector<ZpSymNode> Nodes(const ZpNodeList* list) {
    std::vector<ZpSymNode> out;
    if (list)
        for (std::int64_t i = 0; i < list->GetSize(); ++i) out.push_back((*list)[i]);
    return out;
}

class MetricsDetail : public MetricsTest {
protected:
    // A failed ASSERT_NE returns from this helper only. The calling test goes on, with the list
    // still showing what it had before.
    void Show(const char* name, int kind = -1) {
        const HTREEITEM item = ItemNamed(*classTree, name, kind);
        ASSERT_NE(item, 0u) << name;
        classTree->ShowItemDetail(item, false);
    }
    // Counts down over the children of the control's root item, so row 0 is the first child.
    // Returns 0 when there are fewer rows, which the tests use to tell an empty list from a filled
    // one.
    HTREEITEM RowItem(int row) const {
        for (HTREEITEM i =
                 detail->Control().GetChildItem(HTREEITEM(detail->Control().Send(TVM_GETNEXTITEM, 0, 0)));
             i; i = detail->Control().GetNextSiblingItem(i))
            if (row-- == 0) return i;
        return 0;
    }
};

// A method found in only one build shows "-" for the other: Peek has "1" and "-", OnSavedCount "-"
// and "17". The dash is thus distinct from a count of zero.
TEST_F(MetricsDetail, RowsPerKindWithBothBuildsValuesAndDashes) {
    OpenCs(true);
    MakeViews();
    struct Case {
        const char* name;
        int kind;
        std::size_t rows;
        const char* caption;
        const char* value1;
        const char* value2;
    };
    // Model: .ctor, Set, Save, Peek; build 2 without Peek. Fields: secret,
    // shared, visible, mode and Title's backing field.
    const Case cases[] = {
        {"Classes.Model", 6, 13, "メソッド数", "4", "3"},
        {"Classes.Model", 6, 13, "フィールド数", "5", "5"},
        {"Classes.Model", 6, 13, "イベント数", "2", "2"},
        {"Classes.Café", 6, 13, "メソッド数", "2", "2"},
        {"Classes.Model::Peek()", -1, 6, "実行行数", "1", "-"},
        {"Classes.Listener::OnSavedCount(object, System.EventArgs)", -1, 6, "メソッドサイズ(バイト)", "-",
         "17"},
    };
    for (const Case& c : cases) {
        Show(c.name, c.kind);
        EXPECT_EQ(detail->Content().rows.size(), c.rows) << c.name;
        EXPECT_EQ(DetailValue(c.caption, 1), c.value1) << c.name << " " << c.caption;
        EXPECT_EQ(DetailValue(c.caption, 2), c.value2) << c.name << " " << c.caption;
    }
    // The project: 27 rows of the project metrics, the README's counts.
    classTree->ShowItemDetail(classTree->ProjectItem(), false);
    // The project's class count of 6 leaves out the interface, delegate and base entries that
    // raise the namespace's count to 10 below.
    EXPECT_EQ(detail->Content().rows.size(), 27u);
    EXPECT_EQ(DetailValue("クラス数", 1), "6");
    EXPECT_EQ(DetailValue("実行行数", 1), "37");
    EXPECT_EQ(DetailValue("実行行数", 2), "38");
    EXPECT_EQ(DetailValue("アセンブラ命令数", 2), "171");
    // A namespace: 13 rows summed over its types.
    Show("Classes", 5);
    EXPECT_EQ(detail->Content().kind, kDetailNamespace);
    EXPECT_EQ(detail->Content().rows.size(), 13u);
    EXPECT_EQ(DetailValue("構造体数", 1), "1");  // Cell
    // 6 classes, IStore, ValueChanged and the two base entries (Draft's
    // Model, Model's IStore): base-class rows count as classes here.
    EXPECT_EQ(DetailValue("クラス数", 1), "10");
    // The detail list's columns in comparison mode.
    EXPECT_EQ(detail->Control().Send(TLM_GETCOLUMNCOUNT, 0, 0), 3);
}

TEST_F(MetricsDetail, CopyAndExportTextOfARow) {
    OpenCs(true);
    MakeViews();
    Show("Classes.Model", 6);
    const HTREEITEM methods = RowItem(0);
    ASSERT_NE(methods, 0u);
    // The row is made both caret and selected, because the copy of rows and the copy of the caret
    // cell are both tried on it.
    detail->Control().SelectItem(methods);
    detail->Control().SetItemState(methods, 0, TVIS_SELECTED, TVIS_SELECTED);
    ASSERT_TRUE(detail->RunCopyCommand(ZEP_ID_COPY_ROWS));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\"メソッド数\"\t4\t3\r\n"));
    // Although one row is selected, all 13 are exported. Lines end in "\n" here and in "\r\n" on
    // the clipboard. If no newline were found, npos + 1 would wrap to 0 and the comparison would
    // fail on an empty string.
    std::u16string csv;
    detail->ExportRowsText(csv, false);
    EXPECT_EQ(Utf8(csv).substr(0, Utf8(csv).find('\n') + 1), "\"メソッド数\",4,3\n");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), u'\n'), 13);
    // The caret cell alone.
    ASSERT_TRUE(detail->RunCopyCommand(ZEP_ID_COPY_ITEM));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("メソッド数"));
}

TEST_F(MetricsDetail, OptionUpdateAndViewNotificationsEmptyTheListUntilTheNextFill) {
    OpenCs(false);
    MakeViews();
    // Analysis mode: one value column, "値".
    EXPECT_EQ(detail->Control().Send(TLM_GETCOLUMNCOUNT, 0, 0), 2);
    struct Case {
        int id;
        std::any payload;
    };
    std::vector<Case> cases = {{0, ZepOptionKeyList{opt::kListColours}}, {6, true}, {11, true}, {65, true}};
    // The list is filled and checked before each notification, so an empty list afterwards is the
    // notification's doing. Showing another class then proves that the list can be filled again.
    for (Case& c : cases) {
        Show("Classes.Model", 6);
        ASSERT_NE(RowItem(0), 0u);
        detail->OnZEPNotify2(ZEPNotifyID(c.id), c.payload);
        EXPECT_EQ(detail->Control().Send(TVM_GETNEXTITEM, 0, 0), 0) << c.id;
        Show("Classes.Café", 6);
        EXPECT_NE(RowItem(0), 0u) << c.id;
    }
    // The handler casts the payload to the type it expects for the id, so an int must throw rather
    // than be ignored.
    std::any wrong = 1;
    EXPECT_THROW(detail->OnZEPNotify2(ZEP_NOTIFY_VIEW_REBUILD, wrong), std::bad_any_cast);
}

TEST_F(MetricsDetail, ProgramKindSevenNamesClassesOrStructs) {
    std::vector<classtest::TableReader*> r = OpenTables(1);
    // The program kind is set before the list is filled and the captions are read. Caption 253
    // then names classes or structs, while 269 keeps its plain struct text.
    r[0]->programKind = 7;
    r[0]->Class("C");
    MakeList();
    Fill();
    MakeViews();
    EXPECT_EQ(Utf8(MetricsCaption(253)), "クラス or 構造体 数");
    EXPECT_EQ(Utf8(MetricsCaption(269)), "構造体数");
}

TEST(MetricsDetailText, FileNamePartAndValueTexts) {
    struct Case {
        const char16_t* name;
        const char* part;
    };
    // A backslash takes precedence: "/x\y/z.cs" is cut after it and keeps "y/z.cs", although a
    // slash follows. Slashes count only in names without a backslash.
    for (const Case& c : {Case{u"C:\\src\\a.cs", "a.cs"}, Case{u"src/b.cs", "b.cs"}, Case{u"c.cs", "c.cs"},
                          Case{u"/x\\y/z.cs", "y/z.cs"}})
        EXPECT_EQ(Utf8(MetricsFileNamePart(c.name)), c.part);
    tag_TreeDataMetricsDetail row;
    row.caption = 247;
    row.value1 = 12;
    row.max1 = 1;
    // For a count, -1 means no value.
    row.value2 = -1;
    const MetricsDetailRowText t = FormatDetailRow(row, true);
    EXPECT_EQ(Utf8(t.value1), "12(Max)");
    EXPECT_EQ(Utf8(t.value2), "-");
    // For a name, the id 0 means no value. max1 is still 1 here, so the test also shows that a
    // dash gets no "(Max)".
    row.format = kValueName;
    row.value1 = 0;
    EXPECT_EQ(Utf8(FormatDetailRow(row, false).value1), "-");
}

class MetricsAddress : public MetricsTest {};

TEST_F(MetricsAddress, AddressWidthFollowsTheProgram) {
    struct Case {
        const char* file;
        const char* expected;
    };
    // The row carries no address width, so the same value must come out with 16 or 8 digits
    // depending on the program open at the time. Each program is therefore closed before the next
    // is opened.
    for (const Case& c : {Case{"classes/x86_64/v1/classes.elf", "0x0000000000401000"},
                          Case{"classes/thumb/v1/classes.elf", "0x00401000"}}) {
        Open(c.file);
        tag_TreeDataMetricsDetail row;
        row.format = kValueAddress;
        row.value1 = 0x401000;
        EXPECT_EQ(Utf8(FormatDetailRow(row, false).value1), c.expected) << c.file;
        ZPManager::Instance().Analysed().Close();
    }
}


// Two functions the linker put on one address (same-address.elf, an overlay):
// their group's node shows the function rows, then row 571 with the group's
// size per build and one row per member pair, as the two builds' groups align.
TEST_F(MetricsAddress, SameAddressGroupRowsListTheMembers) {
    // The same file serves as both builds, so the two groups must align member by member.
    Open("elf/same-address.elf", "elf/same-address.elf");
    ProjectMode = ZEP_MODE_COMPARE;
    MetricsManager::get_instance().Recalculate(2);
    tag_TreeDataMetricsFile records[2];
    std::set<std::string> members[2];
    for (int b = 0; b < 2; ++b) {
        CZpProgram& p = ZPManager::Instance().Program(b);
        for (const ZpSymNode& source : Nodes(p.GetDSources(false, 0)))
            for (const ZpSymNode& f : Nodes(p.GetDSymbolsInSourceNameIdUnique(source.m_Id, 0))) {
                // The group of the function in its source.
                auto* groups = p.GetNSameAdrFunctionsInSrc(f);
                // Skips functions without a group in this source; at() below would throw for a
                // missing key.
                if (!groups || !groups->count(source.m_Id)) continue;
                const ZpParentNode* group = groups->at(source.m_Id).get();
                const ZpSymNode* known = nullptr;
                EXPECT_TRUE(p.GetSymNodePtrById(group->group.m_Id, known));
                // Each member of a group writes the same record again, and the set drops repeated
                // names. With several groups the last one found would remain.
                records[b].nodeId = group->group.m_Id;
                records[b].nameId = group->group.nameId;
                records[b].kind = group->group.kind;
                members[b].insert(CZpProgram::IdToStr(f.nameId));
            }
    }
    // By hand: nm gives handler and on_reset one address (0x8000).
    EXPECT_EQ(members[0], (std::set<std::string>{"handler", "on_reset"}));
    // Stops here if no group was found, before the records are shown.
    ASSERT_EQ(records[0].kind, ZK_AFN);
    records[1].onlyInBuild2 = 1;
    detail = std::make_unique<metrics_detail_list_view>();
    detail->OnInitialUpdate();
    detail->ShowItemMetrics(kDetailFunction, &records[0], &records[1]);
    const std::vector<std::string> lines = DetailLines();
    // Six function rows, the group size row and two member rows. This has to be an ASSERT, since
    // lines[6] and begin() + 7 below need that many entries.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[6], "同アドレス関数グループ内関数数(ファイル内)|2|2");
    // Compared as a set, so the order of the member rows does not matter.
    std::set<std::string> pairs(lines.begin() + 7, lines.end());
    EXPECT_EQ(pairs, (std::set<std::string>{"|handler|handler", "|on_reset|on_reset"}));  // caption 0
}

}  // namespace
