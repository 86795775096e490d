// The class relation list on the C++ fixture (x86_64/cpp-O0.elf): what it
// says and sends differently from the file list.
#include "relation_fixture.h"
#include "core/zep_payload.h"

#include <filesystem>

#include "controls/treelist/treelist_data.h"
#include "framework/zep_messages.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "controls/main_frm_helpers.h"
#include "views/kits/menus/menu.h"
#include "views/class_relation/class_relation_view3.h"
#include "views/relation_lists/class_rel_list_view.h"
#include "views/relation_lists/relation_list_files.h"
#include "framework/zep_commands.h"

namespace fs = std::filesystem;
using namespace treelist;

namespace {

// Reads the text the list displays, turned into UTF-8 so that it compares with plain literals.
std::string Text(CTreeListCtrl& list, HTREEITEM item, std::uint32_t column) {
    return QString::fromStdU16String(list.Core()->DisplayText(std::uint32_t(item), column)).toStdString();
}

// Walks the top-level rows in order and returns the first match, or 0, which callers assert
// against before using the item. Name 2 stands in the last column of every layout, so the lookup
// does not depend on the column count.
HTREEITEM RowNamed(CTreeListCtrl& list, const std::string& name1, const std::string& name2) {
    const std::uint32_t last = list.Core()->Data()->columnCount - 1;
    for (HTREEITEM item = list.GetChildItem(TVI_ROOT); item; item = list.GetNextSiblingItem(item))
        if (Text(list, item, 0) == name1 && Text(list, item, last) == name2) return item;
    return 0;
}

// Opening a pair leaves a .clgl2 file in the process temp folder, so TearDown removes these after
// each test. project stays empty unless a test makes a folder, and the check keeps remove_all from
// running on an empty path.
class ClassList : public RelationWorld {
protected:
    void TearDown() override {
        RelationWorld::TearDown();
        for (const auto& e : fs::directory_iterator(GetProcessTempFolder().toStdString()))
            if (e.path().extension() == ".clgl2") fs::remove(e.path());
        if (!project.empty()) fs::remove_all(project);
    }
    fs::path project;
};

// Checks the class wording first, then which observer hears of a selection, a jump and an opened
// pair. The recorders collect across steps and the checks index what they hold, so the order of
// the steps matters.
TEST_F(ClassList, CaptionsMenuSummaryAndWhereItSends) {
    Load(false, "x86_64/cpp-O0.elf");
    auto view = MakeView<CClassRelListView>();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(view->Records().empty());
    // Its nodes are the class graph's, not the file graph's.
    for (const RelationPairRecord& r : view->Records()) {
        EXPECT_TRUE(view->IsNodeInGraph(r.side1.graphKey));
        EXPECT_TRUE(view->IsNodeInGraph(r.side2.graphKey));
    }
    EXPECT_FALSE(view->IsNodeInGraph(0x7777777));
    CTreeListCtrl& d = view->DetailedList();
    const TreeListData* data = d.Core()->Data();
    // One build: a name, three incoming counts, three outgoing counts and a name. Asserted,
    // because headers up to index 7 are read next.
    ASSERT_EQ(data->columnCount, 8u);
    EXPECT_EQ(QString::fromStdU16String(data->header[0].text), QStringLiteral("クラス１"));
    EXPECT_EQ(QString::fromStdU16String(data->header[1].text), QStringLiteral("<--メソッド"));
    EXPECT_EQ(QString::fromStdU16String(data->header[5].text), QStringLiteral("フィールド-->"));
    EXPECT_EQ(QString::fromStdU16String(data->header[7].text), QStringLiteral("クラス２"));
    EXPECT_EQ(Text(view->SummaryTable(), view->SummaryTable().GetChildItem(TVI_ROOT), 0), "クラス間関連パターン数");
    EXPECT_EQ(Text(view->SummaryTable(), view->SummaryTable().GetChildItem(TVI_ROOT), 1),
              std::to_string(view->Records().size()));

    CTreeListCtrl& s = view->SimpleList();
    const HTREEITEM circle = RowNamed(s, "geo::Circle", "geo::Visitor");
    ASSERT_NE(circle, 0u);
    s.Send(TLM_SELECTCELL, 0, LPARAM(circle));
    std::vector<MenuEntry> m = view->PrepareContextMenu();
    EXPECT_EQ(MenuIds(m), (std::vector<unsigned>{ZEP_ID_PAIR_GRAPH, ZEP_ID_COPY_ITEM, ZEP_ID_COPY_ROWS, ZEP_ID_CSV_EXPORT, ZEP_ID_JUMP_SOURCE_LIST_1, ZEP_ID_JUMP_SOURCE_LIST_2}));
    EXPECT_EQ(FindMenuEntry(m, ZEP_ID_PAIR_GRAPH)->text, QStringLiteral("2クラス間分析"));
    EXPECT_EQ(FindMenuEntry(m, ZEP_ID_JUMP_SOURCE_LIST_1)->text, QStringLiteral("ジャンプ1（クラス(ソース)リスト）"));
    EXPECT_EQ(FindMenuEntry(m, ZEP_ID_JUMP_SOURCE_LIST_2)->text, QStringLiteral("ジャンプ2（クラス(ソース)リスト）"));
    EXPECT_TRUE(FindMenuEntry(m, ZEP_ID_JUMP_SOURCE_LIST_1)->enabled);

    // Selection to the class relation graph, jumps to the class list, pairs as 82.
    Recorder graph(ZEP_OBSERVER_CLASS_RELATION_GRAPH), classes(ZEP_OBSERVER_CLASS_LIST), frame(ZEP_OBSERVER_MAINFRAME);
    view->NotifyPairSelected();
    EXPECT_EQ(graph.ids, std::vector<int>{ZEP_NOTIFY_RELATION_PAIR_OPEN});
    view->RunMenuCommand(ZEP_ID_JUMP_SOURCE_LIST_1);
    EXPECT_EQ(classes.ids, std::vector<int>{ZEP_NOTIFY_FIND_LIST});
    view->RunMenuCommand(ZEP_ID_PAIR_GRAPH);
    ASSERT_EQ(frame.pairs.size(), 1u);
    EXPECT_EQ(frame.ids, std::vector<int>{ZEP_NOTIFY_CLASS_RELATION_SELECT});
    const QString path = frame.pairs[0].documentName;
    // The colons of geo::Circle turn into dots, one for one, in the document name.
    EXPECT_EQ(path, GetProcessTempFolder() + QStringLiteral("クラス関連_geo..Circle-geo..Visitor.clgl2"));
    // The newly opened pair's file holds just the stub for its key.
    EXPECT_EQ(platform::ReadFileWhole(path.toStdString()), PairLayoutStub(frame.pairs[0].pairKey));

    // A template name: its brackets become square ones; a class without a name reads <<<UNCLEAR>>>.
    const HTREEITEM stack = RowNamed(s, "<<<UNCLEAR>>>", "Stack<int, 8>");
    ASSERT_NE(stack, 0u);
    s.Send(TLM_SELECTCELL, 0, LPARAM(stack));
    // Selecting a cell adds its row to the selection, so the circle row is dropped again to leave
    // one selected row for OpenPairGraph. The next row is looked up from x after x was cleared.
    for (HTREEITEM x = HTREEITEM(s.Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT))); x; x = HTREEITEM(s.Send(TVM_GETNEXTITEM, 11, LPARAM(x))))
        if (x != stack) s.SetItemState(x, 0, 0, TVIS_SELECTED);
    view->OpenPairGraph();
    // The recorder still holds the first pair, so the new one is at index 1.
    ASSERT_EQ(frame.pairs.size(), 2u);
    EXPECT_EQ(frame.pairs[1].documentName,
              GetProcessTempFolder() + QStringLiteral("クラス関連_[[[UNCLEAR]]]-Stack[int, 8].clgl2"));
}

// Runs the batch export and a project save into a folder of its own, then checks the files on
// disk.
TEST_F(ClassList, CsvAndInformationFileTakeTheClassNames) {
    Load(false, "x86_64/cpp-O0.elf");
    // mkdtemp writes the final name into this buffer, so it has to be a writable array.
    char name[] = "/tmp/class_list_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    // From here on TearDown removes the folder, also when a later assertion ends the test.
    project = name;
    ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, QString::fromStdString(project.string()));
    auto view = MakeView<CClassRelListView>();
    ZEPNotify_CommandProcessParam batch;
    batch.listReportFolder = QString::fromStdString(project.string());
    ZepDeliver<ZEP_NOTIFY_COMMAND_PROCESS>(*view, batch);
    const std::string csv = platform::ReadFileWhole(project / "ClassRelationList.CSV");
    // The CSV is in CP932, so the expected head is converted before the bytes are compared.
    const std::string head = platform::FromUtf8("クラス間関連パターン数," + std::to_string(view->Records().size()) + "\r\n\r\n",
                                                platform::Encoding::Cp932);
    EXPECT_EQ(csv.substr(0, head.size()), head);
    // In the detailed one-build layout these are incoming F, V and total (0, 0, 0), then outgoing
    // total, V and F (1, 0, 1): one F relation from geo::Circle to geo::Visitor and none back.
    EXPECT_NE(csv.find("\"geo::Circle\",0,0,0,1,0,1,\"geo::Visitor\"\r\n"), std::string::npos) << csv;
    std::any none;
    view->OnZEPNotify(ZEP_NOTIFY_PROJECT_SAVED, none);
    // The information file takes the last part of the project folder as its name, so a folder
    // class_list_ab12cd holds class_list_ab12cd.classgraph2-info.
    const fs::path info = project / (project.filename().string() + ".classgraph2-info");
    // No pair was opened in this test, and the file still has to parse as complete.
    EXPECT_TRUE(ParsePairInfo(platform::ReadFileWhole(info)).complete);
}

}  // namespace

namespace {

// The class pair's detail pane keeps the list that sent its pair: 46 reads
// the pair's totals from it again.
TEST_F(ClassList, ThePairDetailPaneReReadsTheListsTotalsOn46) {
    Load(false, "x86_64/cpp-O0.elf");
    auto view = MakeView<CClassRelListView>();
    CTreeListCtrl& s = view->SimpleList();
    const HTREEITEM circle = RowNamed(s, "geo::Circle", "geo::Visitor");
    ASSERT_NE(circle, 0u);
    s.Send(TLM_SELECTCELL, 0, LPARAM(circle));
    Recorder frame(ZEP_OBSERVER_MAINFRAME);
    view->RunMenuCommand(ZEP_ID_PAIR_GRAPH);
    ASSERT_EQ(frame.pairs.size(), 1u);
    const ZEPNotify_FileRelationSelectParam sent = frame.pairs[0];
    // The pane goes back to this pointer for the totals, so view has to outlive pane; declared
    // first, it is destroyed last.
    ASSERT_EQ(sent.sender, static_cast<FilePairRelationList*>(view.get()));
    // Asks for a pair with some relation, so that the totals compared at the end are not both
    // zero.
    ASSERT_GT(sent.inTotal + sent.outTotal, 0);

    class_relation_view3 pane(table.get());
    std::any payload = sent;
    pane.OnZEPNotify2(ZEP_NOTIFY_CLASS_RELATION_SELECT, payload);
    FilePairSelection& sel = pane.Model().selection;
    // No count can be -7, so matching totals at the end must come from a fresh read. sel refers
    // into the pane's model, which makes the notification's result visible through it.
    sel.incomingCount = sel.outgoingCount = -7;
    std::any none = 0;
    pane.OnZEPNotify2(ZEP_NOTIFY_CALLGRAPH_REBUILT_BY_RELATION, none);
    EXPECT_EQ(sel.incomingCount, sent.inTotal);
    EXPECT_EQ(sel.outgoingCount, sent.outTotal);
}

}  // namespace
