// The file relation list on the three-file fixture: rows against the hand
// counts, columns and cells, filter, sort, find, opening pairs, the
// pair-views' questions, the menu, CSV, clipboard and the opened-pair file.
#include "relation_fixture.h"
#include "core/zep_payload.h"
#include "framework/zep_requests.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "controls/list_out_file_dlg.h"
#include "controls/progress_dialog.h"
#include "controls/history.h"
#include "controls/prompt_edit.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/zep_messages.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "controls/main_frm_helpers.h"
#include "views/kits/menus/menu.h"
#include "views/file_relation/file_pair_model.h"
#include "views/relation_lists/relation_list_files.h"
#include "framework/zep_commands.h"

namespace fs = std::filesystem;
using namespace treelist;

namespace {

class FrameWindow : public QObject, public ZepWndMsgReceiver {
public:
    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t*) override {
        if (message == ZEP_WM_FRAME_BATCH_STEP) {
            const ZepBatchAnswer& answer = ZepRequest<ZEP_WM_FRAME_BATCH_STEP>(lParam);
            wParam = answer.listKind;
            lParam = answer.flags;
        }
        got.push_back({message, wParam, lParam});
        return true;
    }
    struct Message {
        unsigned id;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    std::vector<Message> got;
};

std::string Name(std::uint64_t id) {
    const char16_t* t = CZpProgram::IdToStrW(id, false);
    return t ? QString::fromUtf16(t).toStdString() : std::string();
}

std::vector<std::string> Column(CTreeListCtrl& list, std::uint32_t column) {
    std::vector<std::string> out;
    for (HTREEITEM item = list.GetChildItem(TVI_ROOT); item; item = list.GetNextSiblingItem(item))
        out.push_back(QString::fromStdU16String(list.Core()->DisplayText(std::uint32_t(item), column)).toStdString());
    return out;
}

std::vector<std::string> Row(CTreeListCtrl& list, int row) {
    std::vector<std::string> out;
    HTREEITEM item = list.GetChildItem(TVI_ROOT);
    for (int i = 0; i < row && item; ++i) item = list.GetNextSiblingItem(item);
    for (std::uint32_t c = 0; item && c < list.Core()->Data()->columnCount; ++c)
        out.push_back(QString::fromStdU16String(list.Core()->DisplayText(std::uint32_t(item), c)).toStdString());
    return out;
}

std::vector<std::string> Captions(CTreeListCtrl& list) {
    std::vector<std::string> out;
    const TreeListData* d = list.Core()->Data();
    for (std::uint32_t c = 0; c < d->columnCount; ++c)
        out.push_back(QString::fromStdU16String(d->header[c].text).toStdString());
    return out;
}

HTREEITEM ItemAt(CTreeListCtrl& list, int row) {
    HTREEITEM item = list.GetChildItem(TVI_ROOT);
    for (int i = 0; i < row && item; ++i) item = list.GetNextSiblingItem(item);
    return item;
}

// A plain click: the row alone selected, focused in the column.
void Select(CTreeListCtrl& list, int row, int column = 0) {
    for (HTREEITEM s = HTREEITEM(list.Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT))); s;
         s = HTREEITEM(list.Send(TVM_GETNEXTITEM, 11, LPARAM(s))))
        list.SetItemState(s, 0, 0, TVIS_SELECTED);
    list.Send(TLM_SELECTCELL, WPARAM(column), LPARAM(ItemAt(list, row)));
}

class FileList : public RelationWorld {
protected:
    void SetUp() override {
        char name[] = "/tmp/relation_list_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        project = fs::path(name) / "proj1";
        fs::create_directories(project);
    }
    void TearDown() override {
        RelationWorld::TearDown();
        fs::remove_all(project.parent_path());
        for (const auto& e : fs::directory_iterator(GetProcessTempFolder().toStdString()))
            if (e.path().extension() == ".fgl2" || e.path().extension() == ".clgl2") fs::remove(e.path());
    }
    fs::path project;
};

// The hand counts of tests/fixtures/relations/README.md: in. and out. F1 F2 V1 V2.
const std::map<std::pair<std::string, std::string>, std::array<std::uint32_t, 8>> kHandCounts{
    {{"a.c", "b.c"}, {0, 0, 1, 1, 2, 2, 1, 1}},
    {{"a.c", "c.c"}, {0, 0, 0, 0, 0, 1, 1, 1}},
    {{"b.c", "c.c"}, {0, 0, 1, 1, 1, 1, 0, 0}},
};

TEST_F(FileList, RowsCountEachRelationOncePerDirectionAndBuild) {
    for (bool compare : {false, true}) {
        Load(compare);
        auto view = MakeView();
        ASSERT_EQ(view->Records().size(), kHandCounts.size()) << compare;
        for (const RelationPairRecord& r : view->Records()) {
            const std::string n1 = fs::path(Name(r.side1.nameId)).filename(), n2 = fs::path(Name(r.side2.nameId)).filename();
            ASSERT_EQ(kHandCounts.count({n1, n2}), 1u) << n1 << " " << n2;
            std::array<std::uint32_t, 8> want = kHandCounts.at({n1, n2});
            if (!compare)
                for (int i : {1, 3, 5, 7}) want[i] = 0;  // one build: only the build-1 counters
            // The new call of build 2 is counted in out.F2 only.
            if (!compare && n2 == "c.c" && n1 == "a.c") want[4] = 0;
            const std::array<std::uint32_t, 8> got{r.side1.f1, r.side1.f2, r.side1.v1, r.side1.v2,
                                                   r.side2.f1, r.side2.f2, r.side2.v1, r.side2.v2};
            EXPECT_EQ(got, want) << n1 << "-" << n2 << " compare " << compare;
            EXPECT_EQ(Name(r.side1.nameId).rfind("/relations/src/", 0), 0u);
        }
        // One row per pair in both lists; the names without their folder.
        EXPECT_EQ(Column(view->SimpleList(), 0), (std::vector<std::string>{"a.c", "a.c", "b.c"}));
        EXPECT_EQ(Column(view->DetailedList(), 3).size(), 3u);
        view.reset();
        TearDown();
        SetUp();
    }
}

TEST_F(FileList, ColumnsCaptionsCellsAndChangedColour) {
    Load(false);
    auto view = MakeView();
    EXPECT_EQ(view->DetailedList().Core()->Data()->columnCount, 8u);
    EXPECT_EQ(view->SimpleList().Core()->Data()->columnCount, 4u);
    EXPECT_EQ(Captions(view->DetailedList()),
              (std::vector<std::string>{"ソース１", "<--メソッド", "<--フィールド", "<--コール数", "コール数-->", "フィールド-->",
                                        "メソッド-->", "ソース２"}));
    // a.c - b.c with one build: in 0 1 1, out 3 1 2.
    EXPECT_EQ(Row(view->DetailedList(), 0), (std::vector<std::string>{"a.c", "0", "1", "1", "3", "1", "2", "b.c"}));
    view.reset();
    TearDown();

    Load(true);
    view = MakeView();
    EXPECT_EQ(view->DetailedList().Core()->Data()->columnCount, 14u);
    EXPECT_EQ(view->SimpleList().Core()->Data()->columnCount, 6u);
    view->ModeCombo()->setCurrentIndex(1);
    EXPECT_FALSE(view->IsIncomingCountMode());
    const std::vector<std::string> out = Captions(view->DetailedList());
    ASSERT_EQ(out.size(), 14u);
    EXPECT_EQ(out[1], "分析ファイル1\nメソッド-->");
    EXPECT_EQ(out[2], "分析ファイル2\nメソッド-->");
    EXPECT_EQ(out[13], "ソース２");
    // The order stays; a.c - c.c outgoing: out F1 F2 V1 V2 S1 S2, in S1 S2 V1 V2 F1 F2.
    EXPECT_EQ(Row(view->DetailedList(), 1),
              (std::vector<std::string>{"a.c", "0", "1", "1", "1", "1", "2", "0", "0", "0", "0", "0", "0", "c.c"}));
    // Only the cells whose two builds differ take the changed colour.
    CTreeListCtrl& list = view->DetailedList();
    const HTREEITEM ac = ItemAt(list, 1);
    for (std::uint32_t c = 0; c < 14; ++c) {
        const bool changed = c == 1 || c == 2 || c == 5 || c == 6;
        EXPECT_EQ(std::uint32_t(list.Send(TLM_GETCELLTEXTCOLOR, WPARAM(ac), LPARAM(c))),
                  changed ? view->ChangedColour() : view->NormalColour())
            << "column " << c;
    }
    EXPECT_NE(view->ChangedColour(), view->NormalColour());
}

TEST_F(FileList, FilterChangedOnlyAndSummary) {
    Load(true);
    auto view = MakeView();
    EXPECT_FALSE(view->ChangedBox()->isHidden());
    auto summary = [&] { return Row(view->SummaryTable(), 0); };
    EXPECT_EQ(summary(), (std::vector<std::string>{"ソース間関連パターン数", "3"}));
    // Either name, letter case ignored.
    view->FilterEdit()->setFocus();
    view->FilterEdit()->setText(QStringLiteral("C.C"));
    QTest::keyClick(view->FilterEdit(), Qt::Key_Return);
    EXPECT_EQ(Column(view->SimpleList(), 0), (std::vector<std::string>{"a.c", "b.c"}));
    EXPECT_EQ(Column(view->DetailedList(), 13), (std::vector<std::string>{"c.c", "c.c"}));
    EXPECT_EQ(summary()[1], "2");
    // Changed only: a.c - b.c and b.c - c.c count alike in both builds.
    view->FilterEdit()->setText(QString());
    view->ChangedBox()->setChecked(true);
    EXPECT_EQ(Column(view->SimpleList(), 5), (std::vector<std::string>{"c.c"}));
    EXPECT_EQ(summary()[1], "1");
    view->ChangedBox()->setChecked(false);
    // The prompt shown in an empty edit is no filter.
    view->FilterEdit()->setText(view->FilterEdit()->GetPrompt());
    ASSERT_TRUE(view->FilterEdit()->IsPromptShown());
    QTest::keyClick(view->FilterEdit(), Qt::Key_Return);
    EXPECT_EQ(Column(view->SimpleList(), 0).size(), 3u);
    view.reset();
    TearDown();

    // One build: the box is hidden and has no effect.
    Load(false);
    ProjectManager::Instance().SetOptionForTest(opt::kChangedItemsOnly, "TRUE");
    view = MakeView();
    EXPECT_TRUE(view->ChangedBox()->isHidden());
    EXPECT_TRUE(view->ChangedBox()->isChecked());
    EXPECT_EQ(Column(view->SimpleList(), 0).size(), 3u);
}

TEST_F(FileList, HeaderClicksSortUpDownUpAndAReloadSortsUp) {
    Load(true);
    auto view = MakeView();
    view->DetailBox()->setChecked(true);
    CTreeListCtrl& d = view->DetailedList();
    // Column 8: out.F2 + out.V2 (a-b 3, a-c 2, b-c 1).
    view->OnHeaderClick(8);
    EXPECT_EQ(Column(d, 8), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(LastRelationSortCode(), 0x45000000u);
    view->OnHeaderClick(8);
    EXPECT_EQ(Column(d, 8), (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_EQ(LastRelationSortCode(), 0xC5000000u);
    view->OnHeaderClick(8);
    EXPECT_EQ(Column(d, 8), (std::vector<std::string>{"1", "2", "3"}));
    view->OnHeaderClick(8);
    // Both lists show the rows in the same order.
    EXPECT_EQ(Column(view->SimpleList(), 0), Column(d, 0));
    std::any rebuilt = 0;
    view->OnZEPNotify(ZEP_NOTIFY_RELATION_GRAPH_REBUILT, rebuilt);
    EXPECT_EQ(Column(d, 8), (std::vector<std::string>{"1", "2", "3"}));
    // A header click in the widget reaches the same sort.
    TreeListWidget* w = d.Widget();
    w->show();
    const TreeListData* data = d.Core()->Data();
    const int x = (data->columnEdges[13] + data->columnEdges[14]) / 2 - data->hOffset;
    QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, QPoint(std::max(x, 1), int(data->headerHeight) / 2));
    EXPECT_EQ(LastRelationSortCode(), 0x49000000u);
}

TEST_F(FileList, FindFromTheFocusedRowAndBackAgain) {
    Load(false);
    auto view = MakeView();
    CTreeListCtrl& s = view->SimpleList();
    auto focusedRow = [&] {
        return int(s.Send(TLM_GETITEMROW, 0, LPARAM(s.Send(TVM_GETNEXTITEM, TVGN_CARET, 0))));
    };
    findParam f;
    f.text = QStringLiteral("C.C");
    std::any payload = f;
    Select(s, 0, 3);  // right half: the search runs in the last column
    view->OnZEPNotify(ZEP_NOTIFY_FIND, payload);
    EXPECT_EQ(focusedRow(), 1);
    view->OnZEPNotify(ZEP_NOTIFY_FIND, payload);
    EXPECT_EQ(focusedRow(), 2);
    // Nothing below: one backward search from the row before.
    view->OnZEPNotify(ZEP_NOTIFY_FIND, payload);
    EXPECT_EQ(focusedRow(), 1);
    // Left half: column 0, where only b.c holds "b".
    f.text = QStringLiteral("b");
    payload = f;
    Select(s, 0, 0);
    view->OnZEPNotify(ZEP_NOTIFY_FIND, payload);
    EXPECT_EQ(focusedRow(), 2);
    // A payload of another type goes back to the hub.
    std::any wrong = 5;
    EXPECT_THROW(view->OnZEPNotify(ZEP_NOTIFY_FIND, wrong), std::bad_any_cast);
    EXPECT_THROW(view->OnZEPNotify(ZEP_NOTIFY_COMMAND_PROCESS, wrong), std::bad_any_cast);
    EXPECT_THROW(view->OnZEPNotify(ZEP_NOTIFY_RELATION_PAIR_CLOSED, wrong), std::bad_any_cast);
}

TEST_F(FileList, SwitchingListsAndModesKeepsRowsAndSelection) {
    // Enough generated pairs to scroll, with the fixture's names missing.
    Load(false);
    for (std::uint64_t i = 0; i < 60; ++i) {
        PairRelationRecord r;
        r.first.key = i + 1;
        r.second.key = i + 100;
        r.first.functions1 = int(i % 7);
        r.second.variables1 = int(i);
        r.first.symbolKind = std::uint8_t(i % 3);
        r.second.symbolKind = std::uint8_t(3 + i % 2);
        table->fileRelations.push_back(r);
    }
    auto view = MakeView(900, 300);
    view->show();
    view->OnHeaderClick(2);  // out total, ascending
    CTreeListCtrl& s = view->SimpleList();
    CTreeListCtrl& d = view->DetailedList();
    const std::vector<std::string> order = Column(s, 2);
    // The icons follow the records through the re-sort: the tree column's as
    // the control asks for it when drawing, the last column's in its cell.
    for (HTREEITEM item = s.GetChildItem(TVI_ROOT); item; item = s.GetNextSiblingItem(item)) {
        const RelationPairRecord* r = view->RecordOfItem(s, item);
        NMTVDISPINFOW ask{};
        ask.hdr.code = TVN_GETDISPINFOW;
        ask.item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM | TVIF_HANDLE;
        ask.item.hItem = item;
        ask.item.iImage = ask.item.iSelectedImage = -1;
        view->Notify(*s.Core(), &ask.hdr);
        EXPECT_EQ(ask.item.iImage, r->side1.kind);
        TVITEMW cell{};
        cell.mask = TVIF_IMAGE | TVIF_SUBITEM;
        cell.hItem = item;
        cell.cChildren = 3;
        ASSERT_TRUE(s.Send(TVM_GETITEMW, 0, &cell));
        EXPECT_EQ(cell.iImage, r->side2.kind);
    }
    Select(s, 30, 1);
    s.Send(TVM_SELECTITEM, 5, LPARAM(ItemAt(s, 25)));  // first visible row 25
    auto rowOf = [](CTreeListCtrl& l, LPARAM item) { return int(l.Send(TLM_GETITEMROW, 0, item)); };
    view->DetailBox()->setChecked(true);
    EXPECT_EQ(&view->ShowingList(), &d);
    EXPECT_EQ(rowOf(d, d.Send(TVM_GETNEXTITEM, 5, 0)), 25);
    EXPECT_EQ(rowOf(d, d.Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT))), 30);
    // A find below the focused row, above the first visible one: the row before it comes first.
    Select(d, 45, 0);
    d.Send(TVM_SELECTITEM, 5, LPARAM(ItemAt(d, 50)));
    ASSERT_EQ(rowOf(d, d.Send(TVM_GETNEXTITEM, 5, 0)), 50);
    findParam f;
    f.text = QStringLiteral("unclear");
    std::any payload = f;
    view->OnZEPNotify(ZEP_NOTIFY_FIND, payload);
    const int found = rowOf(d, d.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    EXPECT_GT(found, 45);
    EXPECT_LT(found, 50);
    EXPECT_EQ(rowOf(d, d.Send(TVM_GETNEXTITEM, 5, 0)), found - 1);
    EXPECT_EQ(d.Core()->Data()->selectedCount, 1u);
    // Another count mode: new columns, the same order.
    view->ModeCombo()->setCurrentIndex(1);
    CTreeListCtrl& s2 = view->SimpleList();
    EXPECT_EQ(Captions(s2)[1], "コール数-->");
    EXPECT_EQ(Column(s2, 1), order);  // out total now stands first
    // No selection: the graph hears of zero keys; a left release on one row tells everyone.
    Recorder graph(ZEP_OBSERVER_SOURCE_RELATION_GRAPH), anyone(4711);
    view->NotifyPairSelected();
    ASSERT_FALSE(graph.keys.empty());
    EXPECT_EQ(graph.keys.back(), std::make_pair(std::uint64_t(0), std::uint64_t(0)));
    CTreeListCtrl& shown = view->ShowingList();
    Select(shown, 3, 0);
    QTest::mouseRelease(shown.Widget()->viewport(), Qt::LeftButton, {}, QPoint(20, 40));
    ASSERT_EQ(anyone.finds.size(), 1u);
    EXPECT_EQ(anyone.ids, std::vector<int>{ZEP_NOTIFY_FIND_RELATION_VIEWS});
    EXPECT_EQ(anyone.finds[0].secondBuild, 1);  // the focused column lies in the left half
    EXPECT_EQ(anyone.finds[0].nodeIds.size(), 2u);
}

TEST_F(FileList, OpeningAPairWritesItsStubAndSendsItToTheFrame) {
    Load(true);
    Recorder frame(ZEP_OBSERVER_MAINFRAME), graph(ZEP_OBSERVER_SOURCE_RELATION_GRAPH);
    auto view = MakeView();
    view->DetailBox()->setChecked(true);
    CTreeListCtrl& d = view->DetailedList();
    const QString path = GetProcessTempFolder() + QStringLiteral("ソース関連_a.c-b.c.fgl2");
    fs::remove(path.toStdString());
    // Double-click on a.c - b.c, in the right half.
    d.Widget()->show();
    Select(d, 0, 10);
    ASSERT_FALSE(graph.keys.empty());
    const RelationPairRecord ab = *view->RecordOfItem(d, ItemAt(d, 0));
    EXPECT_EQ(graph.keys.back(), std::make_pair(ab.side1.graphKey, ab.side2.graphKey));
    view->OpenPairGraph();
    ASSERT_EQ(frame.pairs.size(), 1u);
    const ZEPNotify_FileRelationSelectParam p = frame.pairs[0];
    EXPECT_EQ(frame.ids, std::vector<int>{ZEP_NOTIFY_FILE_RELATION_SELECT});
    EXPECT_EQ(p.documentName, path);
    EXPECT_EQ(p.pairKey, RelationPairKey(ab.side1.graphKey, ab.side2.graphKey));
    EXPECT_EQ(p.sideFlag, 1);
    EXPECT_EQ(p.inTotal, 1);   // build 2: in.F2 + in.V2
    EXPECT_EQ(p.outTotal, 3);  // out.F2 + out.V2
    EXPECT_EQ(p.balanceFlag, 1);
    EXPECT_EQ(p.incoming, 1);
    EXPECT_EQ(p.restored, 0);
    EXPECT_EQ(p.refresh, 0);
    EXPECT_EQ(p.sender, static_cast<FilePairRelationList*>(view.get()));
    // The pair panes read the pair and ask the list that sent it.
    const FilePairSelection pane = FilePairSelection::From(p);
    EXPECT_EQ(pane.pairKey, p.pairKey);
    EXPECT_EQ(pane.currentColumn, 1);
    ASSERT_NE(pane.relationList, nullptr);
    EXPECT_EQ(pane.relationList->PairTotals(p.nameId1, p.nameId2), std::make_pair(1, 3));
    EXPECT_TRUE(pane.relationList->IsIncomingCountMode());
    EXPECT_EQ(QString::fromUtf16(p.nameText2), QStringLiteral("/relations/src/b.c"));
    EXPECT_EQ(platform::ReadFileWhole(path.toStdString()), PairLayoutStub(p.pairKey));
    EXPECT_EQ(view->OpenedPairs().count(p.pairKey), 1u);

    // A longer file is left alone; the pair views own it.
    platform::WriteFileAtomic(path.toStdString(), "a pair layout the views wrote");
    Select(d, 1, 0);
    view->OpenPairGraph();
    Select(d, 0, 0);
    view->OpenPairGraph();
    EXPECT_EQ(platform::ReadFileWhole(path.toStdString()), "a pair layout the views wrote");
    EXPECT_EQ(frame.pairs.back().sideFlag, 0);
    EXPECT_EQ(view->OpenedPairs().size(), 2u);

    // A rebuild with a refresh pending sends every stored pair again, in key order.
    frame.pairs.clear();
    std::any yes = true, rebuilt = 0;
    view->OnZEPNotify(ZEP_NOTIFY_VIEW_REBUILD, yes);
    view->OnZEPNotify(ZEP_NOTIFY_RELATION_GRAPH_REBUILT, rebuilt);
    ASSERT_EQ(frame.pairs.size(), 2u);
    EXPECT_LT(frame.pairs[0].pairKey, frame.pairs[1].pairKey);
    for (const auto& q : frame.pairs) EXPECT_EQ(q.refresh, 1);

    // The pair's window closed: forgotten.
    std::any key = p.pairKey;
    view->OnZEPNotify(ZEP_NOTIFY_RELATION_PAIR_CLOSED, key);
    EXPECT_EQ(view->OpenedPairs().count(p.pairKey), 0u);
    EXPECT_EQ(view->OpenedPairs().size(), 1u);
}

TEST_F(FileList, APairFileThatCannotBeMadeIsReportedAndNotSent) {
    Load(false);
    Recorder frame(ZEP_OBSERVER_MAINFRAME);
    auto view = MakeView();
    const fs::path path = (GetProcessTempFolder() + QStringLiteral("ソース関連_a.c-b.c.fgl2")).toStdString();
    fs::remove(path);
    fs::create_directory(path);
    QString caption, text;
    SetCaptionBoxHook([&](const QString& t, const QString& c, unsigned) {
        text = t, caption = c;
        return ZEP_IDOK;
    });
    Select(view->SimpleList(), 0);
    view->OpenPairGraph();
    SetCaptionBoxHook({});
    fs::remove(path);
    EXPECT_EQ(caption, QStringLiteral("Error"));
    EXPECT_EQ(text, QStringLiteral("ファイルを作成できませんでした\n%1\n").arg(QString::fromLocal8Bit(std::strerror(EISDIR))));
    EXPECT_TRUE(frame.pairs.empty());
    EXPECT_TRUE(view->OpenedPairs().empty());
}

TEST_F(FileList, PairInfoForThePairViews) {
    Load(true);
    auto view = MakeView();
    const RelationPairRecord ac = view->Records()[1];
    Select(view->SimpleList(), 1);
    view->OpenPairGraph();
    const std::uint64_t key = RelationPairKey(ac.side1.graphKey, ac.side2.graphKey);
    ASSERT_EQ(view->OpenedPairs().count(key), 1u);
    // A stale total in the table is refreshed by the question.
    const_cast<ZEPNotify_FileRelationSelectParam&>(view->OpenedPairs().at(key)).outTotal = 99;
    ZEPNotify_FileRelationSelectParam info = view->GetRelationPairInfo(ac.side1.nameId, ac.side2.nameId);
    EXPECT_EQ(info.pairKey, key);
    EXPECT_EQ(info.inTotal, 0);
    EXPECT_EQ(info.outTotal, 2);
    EXPECT_TRUE(info.documentName.isEmpty());
    EXPECT_EQ(info.sender, nullptr);
    EXPECT_EQ(view->OpenedPairs().at(key).outTotal, 2);
    // The names in the other order, and an unknown pair: zeroed, the table as it was.
    for (auto ids : {std::make_pair(ac.side2.nameId, ac.side1.nameId), std::make_pair(ac.side1.nameId, std::uint64_t(7))}) {
        info = view->GetRelationPairInfo(ids.first, ids.second);
        EXPECT_EQ(info.pairKey, 0u);
        EXPECT_EQ(info.nameId1, 0u);
        EXPECT_EQ(info.outTotal, 0);
    }
    EXPECT_EQ(view->OpenedPairs().size(), 1u);
    // The full names of message 2034.
    const HTREEITEM item = ItemAt(view->SimpleList(), 1);
    EXPECT_EQ(QString::fromUtf16(view->OwnerTipText(item, 1)), QStringLiteral("/relations/src/c.c"));
    EXPECT_EQ(view->OwnerTipText(0, 0), nullptr);
}

TEST_F(FileList, ContextMenuOfTheFocusedRow) {
    Load(false);
    auto view = MakeView();
    EXPECT_TRUE(view->PrepareContextMenu().empty());  // no focused row
    Select(view->SimpleList(), 0);
    std::vector<MenuEntry> m = view->PrepareContextMenu();
    EXPECT_EQ(MenuIds(m), (std::vector<unsigned>{ZEP_ID_PAIR_GRAPH, ZEP_ID_COPY_ITEM, ZEP_ID_COPY_ROWS, ZEP_ID_CSV_EXPORT, ZEP_ID_JUMP_SOURCE_LIST_1, ZEP_ID_JUMP_SOURCE_LIST_2}));
    EXPECT_EQ(m[0].text, QStringLiteral("2ソース間分析"));
    EXPECT_TRUE(m[1].popup);
    EXPECT_EQ(m[1].text, QStringLiteral("コピー"));
    EXPECT_TRUE(FindMenuEntry(m, ZEP_ID_JUMP_SOURCE_LIST_1)->enabled);
    EXPECT_TRUE(FindMenuEntry(m, ZEP_ID_JUMP_SOURCE_LIST_2)->enabled);
    // Two rows: neither jump.
    CTreeListCtrl& s = view->SimpleList();
    s.SetItemState(ItemAt(s, 1), 0, TVIS_SELECTED, TVIS_SELECTED);
    m = view->PrepareContextMenu();
    EXPECT_FALSE(FindMenuEntry(m, ZEP_ID_JUMP_SOURCE_LIST_1)->enabled);
    EXPECT_FALSE(FindMenuEntry(m, ZEP_ID_JUMP_SOURCE_LIST_2)->enabled);
    // The jump tells the source list that the source is build 1's.
    Recorder sources(ZEP_OBSERVER_SOURCE_LIST);
    Select(s, 0);
    view->PrepareContextMenu();
    view->RunMenuCommand(ZEP_ID_JUMP_SOURCE_LIST_2);
    ASSERT_EQ(sources.finds.size(), 1u);
    EXPECT_EQ(sources.finds[0].secondBuild, 0);
    EXPECT_EQ(sources.finds[0].nodeIds, std::vector<std::uint64_t>{view->Records()[0].side2.nameId});
}

TEST_F(FileList, CsvGoldenBatchAndFailure) {
    Load(true);
    auto view = MakeView();
    const fs::path csv = project / "FileRelationList.CSV";
    FrameWindow window;
    ZEPNotify_CommandProcessParam batch;
    batch.mainFrame = &window;
    batch.listReportFolder = QString::fromStdString(project.string());
    std::any payload = batch;
    view->OnZEPNotify(ZEP_NOTIFY_COMMAND_PROCESS, payload);
    const std::string golden = platform::FromUtf8("ソース間関連パターン数,3\r\n\r\n", platform::Encoding::Cp932) +
                               "\"a.c\",0,0,1,1,1,1,3,3,1,1,2,2,\"b.c\"\r\n"
                               "\"a.c\",0,0,0,0,0,0,1,2,1,1,0,1,\"c.c\"\r\n"
                               "\"b.c\",0,0,1,1,1,1,1,1,0,0,1,1,\"c.c\"\r\n";
    EXPECT_EQ(platform::ReadFileWhole(csv), golden);
    QCoreApplication::processEvents();
    ASSERT_EQ(window.got.size(), 1u);
    EXPECT_EQ(window.got[0].id, unsigned(ZEP_WM_FRAME_BATCH_STEP));
    EXPECT_EQ(window.got[0].lParam, ZEP_BATCH_LIST_ANSWER);

    // Filtered rows only; no rows at all: the two first lines.
    view->FilterEdit()->setFocus();
    view->FilterEdit()->setText(QStringLiteral("nothing"));
    QTest::keyClick(view->FilterEdit(), Qt::Key_Return);
    EXPECT_EQ(view->WriteAllItemsCsv(QString::fromStdString(csv.string())), 0);
    EXPECT_EQ(platform::ReadFileWhole(csv), platform::FromUtf8("ソース間関連パターン数,0\r\n\r\n", platform::Encoding::Cp932));

    // A folder that does not exist: a failure, said in the output view and to the batch.
    batch.listReportFolder = QString::fromStdString((project / "missing").string());
    payload = batch;
    view->OnZEPNotify(ZEP_NOTIFY_COMMAND_PROCESS, payload);
    QCoreApplication::processEvents();
    ASSERT_EQ(window.got.size(), 2u);
    EXPECT_EQ(window.got[1].lParam, ZEP_BATCH_LIST_ANSWER | ZEP_BATCH_NOT_WRITTEN);
}

TEST_F(FileList, ClipboardRowsCellAndManyRows) {
    Load(true);
    auto view = MakeView();
    QClipboard* clip = QGuiApplication::clipboard();
    CTreeListCtrl& s = view->SimpleList();
    Select(s, 2);
    s.Send(TLM_SELECTCELL, 2, LPARAM(ItemAt(s, 0)));  // a second row, focused in column 2
    view->RunMenuCommand(ZEP_ID_COPY_ROWS);
    EXPECT_EQ(clip->text(), QStringLiteral("\"a.c\"\t1\t1\t3\t3\t\"b.c\"\r\n\"b.c\"\t1\t1\t1\t1\t\"c.c\"\r\n"));
    view->RunMenuCommand(ZEP_ID_COPY_ITEM);
    EXPECT_EQ(clip->text(), QStringLiteral("1"));  // in.F2 + in.V2 of a.c - b.c
    view.reset();
    TearDown();

    // 2,001 generated pairs: asked first, and Cancel copies nothing.
    Load(false);
    table->fileRelations.clear();
    for (std::uint64_t i = 0; i < 2001; ++i) {
        PairRelationRecord r;
        r.first.key = i + 1;
        r.second.key = i + 5000;
        r.first.functions1 = int(i);
        table->fileRelations.push_back(r);
    }
    view = MakeView();
    CTreeListCtrl& many = view->SimpleList();
    for (int row = 0; row < 2001; ++row) many.SetItemState(ItemAt(many, row), 0, TVIS_SELECTED, TVIS_SELECTED);
    clip->setText(QStringLiteral("before"));
    QString asked;
    SetMessageBoxHook([&](const QString& t, unsigned) {
        asked = t;
        return ZEP_IDCANCEL;
    });
    view->CopySelectionToClipboard(true);
    EXPECT_EQ(asked, QStringLiteral("選択した行が2001です。続行しますか?"));
    EXPECT_EQ(clip->text(), QStringLiteral("before"));
    // 2,000 rows go without a question.
    many.SetItemState(ItemAt(many, 7), 0, 0, TVIS_SELECTED);
    asked.clear();
    view->CopySelectionToClipboard(true);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(clip->text().count(QStringLiteral("\r\n")), 2000);
    many.SetItemState(ItemAt(many, 7), 0, TVIS_SELECTED, TVIS_SELECTED);
    clip->setText(QStringLiteral("before"));
    SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDOK; });
    view->CopySelectionToClipboard(true);
    EXPECT_EQ(clip->text().count(QStringLiteral("\r\n")), 2001);
    EXPECT_TRUE(clip->text().contains(QStringLiteral("\"<<<UNCLEAR>>>\"\t2000\t0\t\"<<<UNCLEAR>>>\"\r\n")));
}

// A pair view's host: its id comes from the counter above 0x7FFF0000, so the
// hub tells it of the save after the list; it writes its pair file then.
class PairViewHost : public ZEPViewObserver {
public:
    PairViewHost(fs::path file) : ZEPViewObserver(kTemporaryViewId, {}), m_file(std::move(file)) {}
    ~PairViewHost() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any&) override {
        if (id == ZEP_NOTIFY_PROJECT_SAVED) platform::WriteFileAtomic(m_file, "layout of " + m_file.filename().string());
    }
    fs::path m_file;
};

TEST_F(FileList, OpenedPairsOutliveTheProject) {
    Load(true);
    ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, QString::fromStdString(project.string()));
    Recorder frame(ZEP_OBSERVER_MAINFRAME);
    auto view = MakeView();
    for (int row : {2, 0}) {
        Select(view->SimpleList(), row);
        view->OpenPairGraph();
    }
    view->ModeCombo()->setCurrentIndex(1);
    ASSERT_EQ(frame.pairs.size(), 2u);
    // An old copy of a pair file that is no longer open goes; a longer old
    // information file leaves no tail.
    platform::WriteFileAtomic(project / "ソース関連_x.c-y.c.fgl2", "old");
    platform::WriteFileAtomic(project / "proj1.filegraph2-info", std::string(4000, 'x'));
    {
        PairViewHost ab(project / fs::path(frame.pairs[1].documentName.toStdString()).filename());
        PairViewHost bc(project / fs::path(frame.pairs[0].documentName.toStdString()).filename());
        ASSERT_GT(ab.GetObserverID(), 0x7FFF0000);
        std::any none;
        ZEPSubject::Instance().Notify(ZEP_NOTIFY_PROJECT_SAVED, none, ZEP_OBSERVER_ALL, false, ZEP_DELIVER_HERE);
    }
    const std::string info = platform::ReadFileWhole(project / "proj1.filegraph2-info");
    const PairInfoRead read = ParsePairInfo(info);
    ASSERT_TRUE(read.complete);
    EXPECT_EQ(info.substr(0, 16), std::string("\1\0\0\0\2\0\0\0\1\0\0\0\0\0\0\0", 16));
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(info, PairInfoBytes(read.entries, true));
    EXPECT_LT(read.entries[0].pairKey, read.entries[1].pairKey);
    EXPECT_EQ(QString::fromStdU16String(read.entries[0].path), frame.pairs[1].documentName);  // a-b has the lower key
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(project))
        if (e.path().extension() == ".fgl2") files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"ソース関連_a.c-b.c.fgl2", "ソース関連_b.c-c.c.fgl2"}));

    // Reopen: the work folder gets the project's copies and both pairs come back restored.
    view.reset();
    frame.pairs.clear();
    const fs::path work = GetProcessTempFolder().toStdString();
    fs::remove(work / "ソース関連_a.c-b.c.fgl2");
    auto again = std::make_unique<CFileRelListView>();
    again->resize(900, 300);
    again->OnInitialUpdate();
    std::any yes = true, rebuilt = 0;
    again->OnZEPNotify(ZEP_NOTIFY_COMPARE_PROJECT_READY, yes);
    again->OnZEPNotify(ZEP_NOTIFY_RELATION_GRAPH_REBUILT, rebuilt);
    ASSERT_EQ(frame.pairs.size(), 2u);
    for (const auto& p : frame.pairs) {
        EXPECT_EQ(p.restored, 1);
        EXPECT_EQ(p.sender, static_cast<FilePairRelationList*>(again.get()));
        EXPECT_EQ(p.documentName.left(GetProcessTempFolder().size()), GetProcessTempFolder());
        EXPECT_NE(p.nameText1, nullptr);
    }
    EXPECT_EQ(platform::ReadFileWhole(work / "ソース関連_a.c-b.c.fgl2"), "layout of ソース関連_a.c-b.c.fgl2");
    EXPECT_EQ(again->ModeCombo()->currentIndex(), 1);
    EXPECT_FALSE(again->IsIncomingCountMode());
    EXPECT_EQ(again->OpenedPairs().size(), 2u);
    // A rebuild with a refresh pending sends the restored pairs again, still restored.
    frame.pairs.clear();
    std::any refresh = true;
    again->OnZEPNotify(ZEP_NOTIFY_NARROWING_SWITCHED, refresh);
    again->OnZEPNotify(ZEP_NOTIFY_RELATION_GRAPH_REBUILT, rebuilt);
    ASSERT_EQ(frame.pairs.size(), 2u);
    for (const auto& p : frame.pairs) {
        EXPECT_EQ(p.restored, 1);
        EXPECT_EQ(p.refresh, 1);
    }

    // A cut last entry: the one before it comes back; no file: nothing.
    platform::WriteFileAtomic(project / "proj1.filegraph2-info", info.substr(0, info.size() - 3));
    frame.pairs.clear();
    EXPECT_FALSE(again->RestorePairGraphs());
    ASSERT_EQ(frame.pairs.size(), 1u);
    EXPECT_EQ(frame.pairs[0].pairKey, read.entries[0].pairKey);
    fs::remove(project / "proj1.filegraph2-info");
    frame.pairs.clear();
    EXPECT_FALSE(again->RestorePairGraphs());
    EXPECT_TRUE(frame.pairs.empty());

    // An information file of version 2 restores nothing.
    std::string v2 = info;
    v2[0] = 2;
    platform::WriteFileAtomic(project / "proj1.filegraph2-info", v2);
    frame.pairs.clear();
    EXPECT_FALSE(again->RestorePairGraphs());
    EXPECT_TRUE(frame.pairs.empty());
}

// Generated pairs beside the fixture's: a name that is no source of the
// build, a name CP932 cannot hold, names with a quote and a comma, none.
std::uint64_t NameId(const char* text) { return CZpProgram::GetOrAddNameId(text); }

void AddPair(CCallGraphTable& table, std::uint64_t key, std::uint64_t name1, std::uint64_t name2, int f1) {
    PairRelationRecord r;
    r.first.key = key;
    r.second.key = key + 1000;
    r.first.nameId = name1;
    r.second.nameId = name2;
    r.first.functions1 = f1;
    table.fileRelations.push_back(r);
}

TEST_F(FileList, NamesOutsideTheBuildTheCodePageOrTheQuotes) {
    Load(false);
    const std::uint64_t source = table->fileRelations.at(0).first.nameId;
    const std::uint64_t elsewhere = NameId("/elsewhere/x.c");
    AddPair(*table, 900, source, elsewhere, 41);
    AddPair(*table, 910, NameId("/src/caf\xC3\xA9.c"), NameId("/src/say \"hi\".c"), 42);
    AddPair(*table, 920, NameId("/src/a,b.c"), 0, 43);
    auto view = MakeView();
    view->OnHeaderClick(1);  // in total: the generated pairs last
    CTreeListCtrl& s = view->SimpleList();
    ASSERT_EQ(Column(s, 0).size(), 6u);

    // The jump of a name that is no source of the build is greyed, the other stays.
    Select(s, 3);
    ASSERT_EQ(view->RecordOfItem(s, ItemAt(s, 3))->side2.nameId, elsewhere);
    std::vector<MenuEntry> m = view->PrepareContextMenu();
    EXPECT_TRUE(FindMenuEntry(m, ZEP_ID_JUMP_SOURCE_LIST_1)->enabled);
    EXPECT_FALSE(FindMenuEntry(m, ZEP_ID_JUMP_SOURCE_LIST_2)->enabled);

    // Message 2034 on a node without a name.
    EXPECT_EQ(QString::fromUtf16(view->OwnerTipText(ItemAt(s, 5), 1)), QStringLiteral("<<<UNCLEAR>>>"));
    EXPECT_EQ(QString::fromUtf16(view->OwnerTipText(ItemAt(s, 5), 0)), QStringLiteral("/src/a,b.c"));

    // CSV: "?" for what CP932 has not, inner quotes doubled, the comma inside the quotes.
    const fs::path csv = project / "names.CSV";
    ASSERT_EQ(view->WriteAllItemsCsv(QString::fromStdString(csv.string())), 0);
    const std::string bytes = platform::ReadFileWhole(csv);
    const std::string tail = "\"" + fs::path(Name(source)).filename().string() + "\",41,0,41,0,0,0,\"x.c\"\r\n"
                             "\"caf?.c\",42,0,42,0,0,0,\"say \"\"hi\"\".c\"\r\n"
                             "\"a,b.c\",43,0,43,0,0,0,\"<<<UNCLEAR>>>\"\r\n";
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    EXPECT_NE(bytes.find("\r\n\"a.c\",0,1,1,3,1,2,\"b.c\"\r\n"), std::string::npos) << "the fixture's rows as they were";
    // The clipboard quotes alike.
    Select(s, 4);
    view->RunMenuCommand(ZEP_ID_COPY_ROWS);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("\"café.c\"\t42\t0\t\"say \"\"hi\"\".c\"\r\n"));
}

TEST_F(FileList, InComparisonAJumpLooksAtBuild2sSourcesToo) {
    // Build 2 another program: its sources are none of build 1's.
    Load(true, "relations/v1.elf", "x86_64/cpp-O0.elf");
    ZpNodeList* sources2 = ZPManager::Instance().Comparison().GetDSources(true, 0);
    ASSERT_TRUE(sources2 && !sources2->IsEmpty());
    const std::uint64_t only2 = (*sources2)[0].nameId;
    ASSERT_NE(only2, 0u);
    ZpNodeList* sources1 = ZPManager::Instance().Analysed().GetDSources(true, 0);
    ASSERT_TRUE(sources1 && !sources1->IsEmpty());
    for (const ZpSymNode& n : *sources1) ASSERT_NE(n.nameId, only2);
    AddPair(*table, 900, (*sources1)[0].nameId, only2, 1);
    AddPair(*table, 910, (*sources1)[0].nameId, NameId("/elsewhere/y.c"), 1);
    auto view = MakeView();
    CTreeListCtrl& s = view->SimpleList();
    Recorder sources(ZEP_OBSERVER_SOURCE_LIST);
    int checked = 0;
    for (HTREEITEM item = s.GetChildItem(TVI_ROOT); item; item = s.GetNextSiblingItem(item)) {
        const RelationPairRecord* r = view->RecordOfItem(s, item);
        if (r->side2.graphKey < 1900) continue;
        ++checked;
        Select(s, int(s.Send(TLM_GETITEMROW, 0, LPARAM(item))));
        const std::vector<MenuEntry> m = view->PrepareContextMenu();
        EXPECT_TRUE(FindMenuEntry(m, ZEP_ID_JUMP_SOURCE_LIST_1)->enabled);
        EXPECT_EQ(FindMenuEntry(m, ZEP_ID_JUMP_SOURCE_LIST_2)->enabled, r->side2.nameId == only2);
        if (r->side2.nameId != only2) continue;
        view->RunMenuCommand(ZEP_ID_JUMP_SOURCE_LIST_2);
        ASSERT_EQ(sources.finds.size(), 1u);
        EXPECT_EQ(sources.finds[0].secondBuild, 1) << "not seen among build 1's sources: build 2's";
        EXPECT_EQ(sources.finds[0].nodeIds, std::vector<std::uint64_t>{only2});
    }
    EXPECT_EQ(checked, 2);
}

TEST_F(FileList, WithoutAModelNothingLoadsAndNoGraphIsAsked) {
    Load(false);
    auto view = MakeView();
    ASSERT_FALSE(view->Records().empty());
    for (const RelationPairRecord& r : view->Records()) {
        EXPECT_TRUE(view->IsNodeInGraph(r.side1.graphKey));
        EXPECT_TRUE(view->IsNodeInGraph(r.side2.graphKey));
    }
    EXPECT_FALSE(view->IsNodeInGraph(0x7777777));
    const std::uint64_t key = view->Records()[0].side1.graphKey;
    table.reset();
    EXPECT_FALSE(view->IsNodeInGraph(key));
    EXPECT_EQ(view->GetPairImpactGraph(RelationPairKey(key, view->Records()[0].side2.graphKey)), nullptr);
    // The pair still opens, on an empty layout file.
    Recorder frame(ZEP_OBSERVER_MAINFRAME);
    const std::string path = (GetProcessTempFolder() + QStringLiteral("ソース関連_a.c-b.c.fgl2")).toStdString();
    fs::remove(path);
    Select(view->SimpleList(), 0);
    view->OpenPairGraph();
    ASSERT_EQ(frame.pairs.size(), 1u);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path), 0u);
    // A rebuild without a model loads nothing.
    std::any rebuilt = 0;
    view->OnZEPNotify(ZEP_NOTIFY_RELATION_GRAPH_REBUILT, rebuilt);
    EXPECT_TRUE(view->Records().empty());
    EXPECT_EQ(Column(view->SimpleList(), 0).size(), 0u);
    EXPECT_EQ(Row(view->SummaryTable(), 0), (std::vector<std::string>{"ソース間関連パターン数", "0"}));
}

// Its text lines wait at one row for a go-ahead, so that the test can stop
// the export while the worker is inside it.
class HeldList : public CFileRelListView {
public:
    void FillRowCells(CTreeListCtrl& list, HTREEITEM item, const RelationPairRecord& record, std::u16string* text,
                      bool textMode, bool tab) override {
        if (textMode && holdAt > 0 && ++rowsRead == holdAt) {
            reading = true;
            while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        CFileRelListView::FillRowCells(list, item, record, text, textMode, tab);
    }
    int holdAt = 0, rowsRead = 0;
    std::atomic<bool> reading{false}, go{false};
};

// Records the output view's lines.
class OutputLines : public ZEPObserver {
public:
    OutputLines() : ZEPObserver(ZEP_OBSERVER_OUTPUT) {}
    ~OutputLines() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID, std::any& payload) override {
        if (auto* m = ZepPayloadIf<ZEP_NOTIFY_OUTPUT_MESSAGE>(payload)) lines.push_back(*m);
    }
    std::vector<OutPutMessageParam> lines;
};

// The file dialog of the export, answered with a name in a folder.
void AnswerFileDialog(const QString& name, const QString& folder) {
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<CListOutFileSelectDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->FileEdit()->setText(name);
        dialog->FolderBox()->setEditText(folder);
        dialog->OnClickedOK();
    });
}

TEST_F(FileList, InteractiveCsvStoppedOrNotWritten) {
    Load(false);
    for (std::uint64_t i = 0; i < 10; ++i) AddPair(*table, 100 + i * 10, 0, 0, int(i));
    auto view = MakeView<HeldList>();
    const QString folder = QString::fromStdString(project.string());
    // Written whole, through the dialogs: the batch's bytes.
    ASSERT_EQ(view->WriteAllItemsCsv(folder + "/batch.CSV"), 0);
    const std::string whole = platform::ReadFileWhole(project / "batch.CSV");
    AnswerFileDialog(QStringLiteral("whole.CSV"), folder);
    EXPECT_EQ(view->FileOutAllItem(), 1);
    EXPECT_EQ(platform::ReadFileWhole(project / "whole.CSV"), whole);

    // Stopped while the third row is read: the summary, the empty line and three rows stay.
    view->holdAt = 3;
    view->rowsRead = 0;
    AnswerFileDialog(QStringLiteral("stopped.CSV"), folder);
    std::function<void()> stop = [&] {
        auto* progress = qobject_cast<CProgressDialog*>(QApplication::activeModalWidget());
        if (!view->reading || !progress) {
            QTimer::singleShot(2, stop);
            return;
        }
        QTimer::singleShot(20, [&] { view->go = true; });
        progress->OnCancel();
    };
    QTimer::singleShot(2, stop);
    EXPECT_EQ(view->FileOutAllItem(), 2);
    std::size_t end = 0;
    for (int line = 0; line < 5; ++line) end = whole.find("\r\n", end) + 2;
    EXPECT_EQ(platform::ReadFileWhole(project / "stopped.CSV"), whole.substr(0, end));
    EXPECT_LT(end, whole.size());

    // A file that cannot be created: the dialog ends with 3 and the output view says why.
    view->holdAt = 0;
    fs::create_directory(project / "taken.CSV");
    OutputLines output;
    AnswerFileDialog(QStringLiteral("taken.CSV"), folder);
    EXPECT_EQ(view->FileOutAllItem(), 3);
    QCoreApplication::processEvents();
    ASSERT_EQ(output.lines.size(), 1u);
    EXPECT_EQ(output.lines[0].level, 1);
    EXPECT_EQ(output.lines[0].text,
              QStringLiteral("%1/taken.CSV (%2)").arg(folder, QString::fromLocal8Bit(std::strerror(EISDIR))));
}

}  // namespace
