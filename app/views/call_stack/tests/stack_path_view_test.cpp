// The docked stack path list: the stored list and its file, row texts, the
// hub's notifications both ways, the report message, and the view on the
// chain build's top paths, rendered offscreen and grabbed.
#include "views/call_stack/stack_path_view.h"
#include "core/zep_payload.h"

#include "glyphs.h"
#include "menu_pick.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/history.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/command_actions.h"
#include "framework/doc_templates.h"
#include "framework/message_box.h"
#include "platform/atomic_file.h"
#include "project/damaged_files.h"
#include "project/project_manager.h"
#include "core/zep_state_machine.h"
#include "core/zep_subject.h"
#include "views/call_stack/stack_path_html.h"
#include "views/kits/lists/stack_path_rows.h"
#include "views/call_stack/root_stack_paths.h"
#include "views/function_call_view/view.h"
#include "views/kits/reports/report_dialogs.h"
#include "zp_program.h"
#include "zp_standard_readers.h"
#include "views/view_registry.h"
#include "core/view_ids/call_stack_ids.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QClipboard>
#include <QMenu>
#include <QTimer>
#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <regex>
#include <variant>

namespace fs = std::filesystem;

namespace {

// Exercises a CStackPathView offscreen through the ways the program reaches it: notifications,
// window messages, menu commands and mouse input. The fixture gives each test a temporary project
// folder and one shown view; Give delivers a path list as the computed notification and Stored
// asks for the list by message. Small observers record what the view sends out, so both directions
// can be checked. Results are read back from the view's paths, the tree's rows, the files in the
// folder and, for the chain build, the pixels of a grabbed image. Process-wide state is reset
// before and after each test, because the managers and the hub are singletons.
class PathMarks : public ZEPObserver {
public:
    // Standing in under the call graph's observer id makes this object receive the marks the view
    // sends on a selection.
    PathMarks() : ZEPObserver(ZEP_OBSERVER_CALLGRAPH) {}
    ~PathMarks() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        // The id is tested first, since notifications with other ids can carry other payload
        // types.
        if (id == ZEP_NOTIFY_STACK_PATH_MARK) marks.push_back(ZepPayload<ZEP_NOTIFY_STACK_PATH_MARK>(payload));
    }
    // One entry per mark notification, in order of arrival; the size therefore also proves that a
    // step sent nothing.
    std::vector<std::vector<std::uint64_t>> marks;
};

// Takes the main frame's place for the notification with which a view announces itself.
class FrameProbe : public ZEPObserver {
public:
    FrameProbe() : ZEPObserver(ZEP_OBSERVER_MAINFRAME) {}
    ~FrameProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (id == ZEP_NOTIFY_STACK_PATH_WINDOW) window = ZepPayload<ZEP_NOTIFY_STACK_PATH_WINDOW>(payload);
    }
    // Null until a view announces itself, then the latest one. Not owned.
    QObject* window = nullptr;
};

TEST(StackPathRows, NumbersAndNames) {
    // Without a graph a chain is its names alone (the bytes come from the graph).
    const NodeNameLookup name = [](std::uint64_t id) { return QString(QChar(u'a' + int(id))); };
    // Ids map to letters from 0 = a, so {0, 1, 0} reads a→b→a: a node met twice is written twice,
    // and a chain without nodes gives an empty text.
    struct Case {
        std::vector<std::uint64_t> ids;
        const char* text;
    } cases[] = {
        {{0, 1, 2, 3, 4, 5}, "a→b→c→d→e→f"},
        {{0, 1, 0}, "a→b→a"},
        {{0}, "a"},
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ChainText(nullptr, c.ids, name), QString::fromUtf8(c.text)) << c.text;
    // Numbers are right-aligned to four characters; 12345 shows that a wider one is not cut.
    EXPECT_EQ(RowNumberText(1), QStringLiteral("   1"));
    EXPECT_EQ(RowNumberText(7), QStringLiteral("   7"));
    EXPECT_EQ(RowNumberText(12345), QStringLiteral("12345"));
}

class StackPathViewTest : public ::testing::Test {
protected:
    // The global state is cleared before the options are set and the options are set before the
    // view is made, so the view starts with this test's folder and nothing from an earlier test.
    void SetUp() override {
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        ProjectManager::Instance().Clear();
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/stack_path_view_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, QString::fromStdString(dir_.string()));
        ProjectManager::Instance().SetOptionForTest(opt::kStackPathLength, "3");
        view = std::make_unique<CStackPathView>();
        // A fixed font, pixel size and view size keep the row layout the same from run to run for
        // the clicks and pixel checks.
        QFont f(QStringLiteral("Noto Sans CJK JP"));
        f.setPixelSize(12);
        view->setFont(f);
        view->resize(700, 220);
        view->OnInitialUpdate();
        view->show();
    }
    // Goes from the users to what they use: the view, then the call graph table, then the opened
    // program, and only then the global resets and the folder.
    void TearDown() override {
        view.reset();
        table.reset();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        ProjectMode = ZEP_MODE_NONE;
        ProjectManager::Instance().Clear();
        fs::remove_all(dir_);
    }
    // Asks for the stored list as another window would. The view replaces the content of out and
    // returns the number of paths; the first request that finds the file also loads it. The
    // address travels as an integer.
    std::intptr_t Stored(std::vector<CallStackPath>& out) {
        return SendZepMessage(view.get(), ZEP_WM_STACK_TOP_PATHS, 0, reinterpret_cast<std::intptr_t>(&out));
    }
    // Calls the view directly instead of going through the hub. The event loop then runs once, so
    // that queued work is done before a test reads rows or marks.
    void Give(std::vector<CallStackPath> list) {
        ZepDeliver<ZEP_NOTIFY_STACK_PATH_COMPUTED>(*view, std::move(list));
        QApplication::processEvents();
    }
    fs::path dir_;
    std::unique_ptr<CStackPathView> view;
    std::unique_ptr<CCallGraphTable> table;
};

// The report commands open the stack report dialog over the view: whole
// call graph, the command's path kind fixed; OK sends 60 with this view as
// the requester into the folder made for it.
TEST_F(StackPathViewTest, ReportCommandsOpenTheStackReportDialog) {
    // The settings folder is moved into the test's own folder while the dialogs run, so that
    // settings written below it do not land in the user's configuration.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(QString::fromStdString((dir_ / "config").string())));
    class Requests : public ZEPObserver {
    public:
        Requests() : ZEPObserver(41077) {}
        ~Requests() override { Unregister(); }
        void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
            if (id == ZEP_NOTIFY_REPORT_STACK_PATH || id == ZEP_NOTIFY_REPORT_PARTIAL_STACK_PATH)
                got.emplace_back(int(id), ZepPayload<ZEP_NOTIFY_REPORT_STACK_PATH, ZEP_NOTIFY_REPORT_PARTIAL_STACK_PATH>(payload));
        }
        // Copies of the parameters, so they can be checked after the notifications have ended.
        std::vector<std::pair<int, ZEPNotify_ReportStackPathParam>> got;
    } requests;
    struct Case {
        int command, kind;
        bool ok;
    };
    // Three commands but two expected requests: the first dialog is rejected, the other two are
    // accepted with kinds 1 and 2.
    for (const Case c : {Case{ZEP_ID_REPORT_ALL_PATHS, 0, false}, Case{ZEP_ID_REPORT_SELECTED_PATHS, 1, true}, Case{ZEP_ID_REPORT_ALL_PATTERNS, 2, true}}) {
        SCOPED_TRACE(c.command);
        const std::string name = "stack" + std::to_string(c.kind);
        bool seen = false;
        // The dialog is modal, so OnMenuCommand returns only after it closes. The callback has to
        // be queued beforehand and runs inside the dialog's own event loop; the locals it captures
        // by reference stay alive for that reason. If no such dialog is active it returns early
        // and seen stays false.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<CReportStackPathDlg*>(QApplication::activeModalWidget());
            if (!dlg) return;
            seen = true;
            EXPECT_EQ(dlg->parentWidget(), view->window());
            EXPECT_TRUE(qobject_cast<QRadioButton*>(dlg->Control(1024))->isChecked());
            EXPECT_FALSE(qobject_cast<QRadioButton*>(dlg->Control(1025))->isEnabled());
            auto* kinds = qobject_cast<QComboBox*>(dlg->Control(1019));
            EXPECT_EQ(kinds->currentIndex(), c.kind);
            EXPECT_FALSE(kinds->isEnabled());
            if (!c.ok) {
                dlg->reject();
                return;
            }
            dlg->NameEdit()->setText(QString::fromStdString(name));
            dlg->FolderBox()->setEditText(QString::fromStdString(dir_.string()));
            dlg->OkButton()->click();
        });
        view->OnMenuCommand(c.command);
        EXPECT_TRUE(seen);
        // The report folder appears only after OK; a rejected dialog leaves nothing on disk.
        EXPECT_EQ(fs::exists(dir_ / name), c.ok);
    }
    ASSERT_EQ(requests.got.size(), 2u);
    // Index i stands for kind i + 1, because kind 0 was rejected: got[0] is kind 1 with folder
    // stack1, got[1] is kind 2 with folder stack2.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& [id, p] = requests.got[i];
        EXPECT_EQ(id, int(ZEP_NOTIFY_REPORT_STACK_PATH));
        EXPECT_EQ(p.requester, view.get());
        EXPECT_EQ(p.pathKind, int(i) + 1);
        EXPECT_FALSE(p.allGraphs);
        EXPECT_EQ(p.outputFolder.toStdString(), (dir_ / ("stack" + std::to_string(i + 1))).string());
    }
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST_F(StackPathViewTest, StoredListIsReadOnceTheFileIsThere) {
    // Starts with an entry on purpose, to show that the view empties the caller's list even when
    // it has nothing to give.
    std::vector<CallStackPath> got{{1, {1}}};
    EXPECT_EQ(Stored(got), 0);
    EXPECT_TRUE(got.empty());
    // A missing file does not count as loaded, so the next request looks again and finds the file
    // saved below.
    EXPECT_FALSE(view->loaded);
    // The second path has no bytes and no nodes, so the round trip also covers an empty chain.
    const std::vector<CallStackPath> saved{{30, {1, 2}}, {0, {}}};
    SaveStackPathListFile(dir_ / "StackUseAll", saved);
    EXPECT_EQ(Stored(got), 2);
    EXPECT_EQ(got, saved);
    EXPECT_TRUE(view->loaded);
    // Not shown until the next rebuild.
    EXPECT_EQ(view->tree.Send(treelist::TVM_GETCOUNT), 0);
    // Read once: an emptied list is not filled again from the file.
    Give({});
    // The file still holds two paths, yet the answer is 0: the loaded flag, not the size of the
    // list, decides whether the file is read.
    EXPECT_EQ(Stored(got), 0);

    // A damaged file is read once too, and keeps nothing half-read.
    CStackPathView second;
    // Cutting the text after 70 characters makes the reading fail part way through.
    platform::WriteFileAtomic(dir_ / "StackUseAll", platform::ReadFileWhole(dir_ / "StackUseAll").substr(0, 70));
    // A damaged file does not make ProjectLoad report failure; the view counts as loaded with an
    // empty list.
    EXPECT_TRUE(second.ProjectLoad());
    EXPECT_TRUE(second.loaded);
    EXPECT_TRUE(second.paths.empty());
    // Even with the good file back, the second load leaves the list empty, since this view has
    // already had its one read.
    SaveStackPathListFile(dir_ / "StackUseAll", saved);
    EXPECT_TRUE(second.ProjectLoad());
    EXPECT_TRUE(second.paths.empty());
}

TEST_F(StackPathViewTest, SavesOnlyAListItKnows) {
    const std::vector<CallStackPath> saved{{30, {1, 2}}};
    SaveStackPathListFile(dir_ / "StackUseAll", saved);
    std::any none;
    // This view has neither read the file nor received a list. Saving now must leave the file
    // alone, or an empty list would replace the user's stored paths.
    view->OnZEPNotify(ZEP_NOTIFY_PROJECT_SAVED, none);
    std::vector<CallStackPath> read;
    LoadStackPathListFile(dir_ / "StackUseAll", read);
    EXPECT_EQ(read, saved);
    // After a delivered list the view knows its content, so the next save overwrites the file.
    Give({{5, {3}}, {4, {}}});
    view->OnZEPNotify(ZEP_NOTIFY_PROJECT_SAVED, none);
    LoadStackPathListFile(dir_ / "StackUseAll", read);
    EXPECT_EQ(read, (std::vector<CallStackPath>{{5, {3}}, {4, {}}}));
}

// How the search ended goes with the list: a stopped search's note comes
// back with the stored list; a finished search's list takes it away; a
// damaged or foreign note file is said and the list shown without a note.
TEST_F(StackPathViewTest, TheStopNoteIsStoredBesideTheList) {
    const fs::path note = dir_ / kStackSearchOutcomeFile;
    StackSearchOutcome stopped;
    // Every number is different, so a mix-up of two fields in the file would show in the
    // comparison below.
    stopped.complete = false;
    stopped.linkBudget = 8000000;
    stopped.upperBound = 123456;
    stopped.longestAcyclic = 2345;
    stopped.largestFound = 2400;
    std::any none;
    // Acts as a project opened again: a fresh view gets the list message, which makes it load the
    // list and the note from the folder. The view is returned so that its note and paths can be
    // looked at.
    auto reopened = [&] {
        auto v = std::make_unique<CStackPathView>();
        std::vector<CallStackPath> got;
        SendZepMessage(v.get(), ZEP_WM_STACK_TOP_PATHS, 0, reinterpret_cast<std::intptr_t>(&got));
        return v;
    };

    // The outcome is process-wide and the view takes it up when a list arrives, so it has to be
    // set before Give.
    SetLastStackSearchOutcome(stopped);
    Give({{2400, {1, 2}}});
    ASSERT_FALSE(view->searchNote.isEmpty());
    view->OnZEPNotify(ZEP_NOTIFY_PROJECT_SAVED, none);
    ASSERT_TRUE(fs::exists(note));
    StackSearchOutcome read;
    LoadStackSearchOutcome(note, read);
    EXPECT_FALSE(read.complete);
    EXPECT_EQ(read.linkBudget, stopped.linkBudget);
    EXPECT_EQ(read.upperBound, stopped.upperBound);
    EXPECT_EQ(read.longestAcyclic, stopped.longestAcyclic);
    EXPECT_EQ(read.largestFound, stopped.largestFound);
    EXPECT_EQ(reopened()->searchNote, StackSearchNote(stopped));

    // A list saved before the note file existed: no note, as before.
    {
        // The file's text is kept and written back, because the damaged variants below are derived
        // from it.
        const std::string kept = platform::ReadFileWhole(note);
        fs::remove(note);
        EXPECT_TRUE(reopened()->searchNote.isEmpty());
        platform::WriteFileAtomic(note, kept);
    }
    // Damaged files: said, and the list is there without a note.
    const std::string good = platform::ReadFileWhole(note);
    // Each case spoils the good file in one way. Cutting at largestFound drops that key and
    // whatever follows it; "12x" checks that leading digits are not accepted as the number 12.
    struct Damage {
        const char* what;
        std::string text;
    } damages[] = {
        {"foreign first line", "22 serialization::archive 19\n"},
        {"a key missing", good.substr(0, good.find("largestFound"))},
        {"no number", std::regex_replace(good, std::regex("upperBound \\d+"), "upperBound 12x")},
        {"negative", std::regex_replace(good, std::regex("linkBudget \\d+"), "linkBudget -5")},
        {"empty", ""},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        platform::WriteFileAtomic(note, d.text);
        // Filled with known values first: a load that throws must not have changed its target, not
        // even with the keys it read before the bad one.
        StackSearchOutcome untouched = stopped;
        EXPECT_ANY_THROW(LoadStackSearchOutcome(note, untouched));
        EXPECT_EQ(untouched.upperBound, stopped.upperBound);
        auto v = reopened();
        EXPECT_TRUE(v->searchNote.isEmpty());
        // The list has a file of its own, so a bad note costs only the note.
        EXPECT_EQ(v->paths.size(), 1u);
        EXPECT_TRUE(IsDamagedProjectFile(QString::fromStdString(note.string())));
    }
    // The good note goes back, so the removal checked below is that of a valid file and not of a
    // damaged one.
    platform::WriteFileAtomic(note, good);

    // A finished search's list: the note goes, from the pane and the project.
    SetLastStackSearchOutcome({});
    Give({{2500, {1, 3}}});
    EXPECT_TRUE(view->searchNote.isEmpty());
    // Saving with an empty note deletes the file; otherwise the stopped search's note would return
    // beside the finished search's list on the next open.
    view->OnZEPNotify(ZEP_NOTIFY_PROJECT_SAVED, none);
    EXPECT_FALSE(fs::exists(note));
    EXPECT_TRUE(reopened()->searchNote.isEmpty());
}

TEST_F(StackPathViewTest, NotificationsBothWays) {
    PathMarks marks;
    Give({{30, {1, 2}}, {20, {}}, {10, {3}}});
    EXPECT_EQ(view->tree.Send(treelist::TVM_GETCOUNT), 3);
    // Another payload type goes back to the notifier, the list unchanged.
    std::any wrong = 5;
    EXPECT_THROW(view->OnZEPNotify(ZEP_NOTIFY_STACK_PATH_COMPUTED, wrong), std::bad_any_cast);
    EXPECT_EQ(view->paths.size(), 3u);

    // The tree takes item handles, so the display row is first looked up in the row table. Events
    // are then processed to let the selection's effects arrive.
    auto select = [&](int row) {
        const auto item = view->tree.Core()->Data()->rowTable[std::size_t(row)];
        view->tree.SelectItem(item);
        QApplication::processEvents();
    };
    // Row 2 is the path {3}, so exactly one mark with that single node is expected, and the
    // message answers with the zero-based row.
    select(2);
    ASSERT_EQ(marks.marks.size(), 1u);
    EXPECT_EQ(marks.marks[0], (std::vector<std::uint64_t>{3}));
    EXPECT_EQ(SendZepMessage(view.get(), ZEP_WM_FRAME_1296), 2);
    // A path without nodes becomes current, but nothing is sent.
    select(1);
    EXPECT_EQ(marks.marks.size(), 1u);
    EXPECT_EQ(SendZepMessage(view.get(), ZEP_WM_FRAME_1296), 1);

    // This message copies the whole list into the caller's vector, including the path without
    // nodes.
    std::vector<CallStackPath> copy;
    SendZepMessage(view.get(), ZEP_WM_FRAME_1295, 0, reinterpret_cast<std::intptr_t>(&copy));
    EXPECT_EQ(copy, view->paths);
    Give({});
    EXPECT_EQ(view->tree.Send(treelist::TVM_GETCOUNT), 0);
}

// The frame's view initialisation after an open waits until every view is ready.
TEST_F(StackPathViewTest, ReadyAfterEachModeChangeAndOptionUpdate) {
    for (ZEPNotifyID id : {ZEP_NOTIFY_ANALYZE_PROJECT_READY, ZEP_NOTIFY_COMPARE_PROJECT_READY, ZEP_NOTIFY_OPTION_UPDATE}) {
        // Cleared by hand before each notification, so a flag left over from the one before cannot
        // pass for a new one.
        view->DispCompleted = false;
        std::any none;
        view->OnZEPNotify(id, none);
        EXPECT_TRUE(view->DispCompleted.load()) << int(id);
    }
}

TEST_F(StackPathViewTest, InitialUpdateTellsTheFrame) {
    // The probe has to exist before the update. The fixture's own view made its announcement in
    // SetUp, so a second view is needed here.
    FrameProbe frame;
    CStackPathView other;
    other.OnInitialUpdate();
    EXPECT_EQ(frame.window, &other);
}

TEST_F(StackPathViewTest, ContextMenuOnTheTree) {
    int dialogs = 0, kind = -1;
    // Replaces the real dialog with a counter. The comparison yields 0 or 1, so dialogs grows only
    // when the view itself asks with itself as parent, while kind is recorded on every call.
    view->reportDialog = [&](QWidget* parent, bool fromView, int k) { dialogs += fromView && parent == view.get(), kind = k; };
    Give({{30, {1, 2}}, {20, {2}}, {10, {3}}});
    const treelist::TreeListData* d = view->tree.Core()->Data();
    // Middle of a cell in viewport coordinates. With a header of 20 and rows of 16, row 2 has its
    // centre at 20 + 32 + 8 = 60.
    auto cellCentre = [&](int row, int column) {
        return QPoint((d->columnEdges[column] + d->columnEdges[column + 1]) / 2,
                      int(d->headerHeight) + row * int(d->rowHeight) + int(d->rowHeight) / 2);
    };
    QWidget* viewport = view->tree.Widget()->viewport();

    // Off the tree the click is swallowed: no menu.
    view->tree.Widget()->setGeometry(0, 0, 300, 220);
    QStringList seen;
    // The pick is set up before the click that would open the menu; seen receives the entries of a
    // menu that opens.
    PickFromMenu({ZEP_ID_REPORT_ALL_PATHS}, &seen);
    QTest::mouseClick(view.get(), Qt::RightButton, {}, QPoint(500, 100));
    // Whatever the click queued is delivered; a menu would have opened by then.
    PumpQueued();
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(dialogs, 0);
    // Back to full width, since the clicks below need every column inside the tree.
    view->tree.Widget()->setGeometry(0, 0, 700, 220);

    // The three report items open the dialog with their kinds; the menu is the real one.
    const unsigned kinds[] = {ZEP_ID_REPORT_ALL_PATHS, ZEP_ID_REPORT_SELECTED_PATHS, ZEP_ID_REPORT_ALL_PATTERNS};
    for (int k = 0; k < 3; ++k) {
        seen.clear();
        PickFromMenu({kinds[k]}, &seen);
        QTest::mouseClick(viewport, Qt::RightButton, {}, cellCentre(0, 1));
        // kind starts at -1 and then holds the previous round's value, so waiting for k cannot be
        // satisfied by an earlier pick.
        PumpUntil([&] { return kind == k; });
        EXPECT_EQ(kind, k);
    }
    EXPECT_EQ(dialogs, 3);
    // seen is cleared each round, so this is the menu of the last click alone.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("コピー"), QStringLiteral("全パス帳票出力(&A)"),
                                 QStringLiteral("選択パスのみ帳票出力(&S)"), QStringLiteral("全パターン帳票出力(&P)")}));

    // A left click picks the cell, a right click its row: the copies take them.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(1, 1));
    EXPECT_EQ(SendZepMessage(view.get(), ZEP_WM_FRAME_1296), 1);
    // Emptied first, so old clipboard content cannot end the wait below.
    QApplication::clipboard()->clear();
    PickFromMenu({"コピー", ZEP_ID_COPY_ITEM});
    QTest::mouseClick(viewport, Qt::RightButton, {}, cellCentre(1, 1));
    PumpUntil([&] { return QApplication::clipboard()->text() == QStringLiteral("20"); });
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("20"));
    // Row 2 is {10, {3}}: column 2 holds the number of nodes, here 1, where column 1 of the row
    // above gave the bytes, 20.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(2, 2));
    PickFromMenu({"コピー", ZEP_ID_COPY_ITEM});
    QTest::mouseClick(viewport, Qt::RightButton, {}, cellCentre(2, 2));
    PumpUntil([&] { return QApplication::clipboard()->text() == QStringLiteral("1"); });
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1"));
    EXPECT_EQ(SendZepMessage(view.get(), ZEP_WM_FRAME_1296), 2);
    // Row 2 is current at this point; the right click on row 0 moves the current row there before
    // the copy, so the text starts with row 1's number.
    PickFromMenu({"コピー", ZEP_ID_COPY_ROWS});
    QTest::mouseClick(viewport, Qt::RightButton, {}, cellCentre(0, 3));
    PumpUntil([&] { return QApplication::clipboard()->text().startsWith(QStringLiteral("\"   1\"\t")); });
    EXPECT_EQ(SendZepMessage(view.get(), ZEP_WM_FRAME_1296), 0);
    // Cells are quoted and joined by tabs: the padded number, 30 bytes, 2 nodes, then the path.
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("\"   1\"\t\"30\"\t\"2\"\t\"")))
        << QApplication::clipboard()->text().toStdString();
    // The copy commands share the menu with the report items but open no dialog.
    EXPECT_EQ(dialogs, 3);
    // Only a list that has the keyboard focus is copied from.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    view->setFocus();
    view->OnMenuCommand(ZEP_ID_COPY_ROWS);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    view->tree.Widget()->setFocus();
    view->OnMenuCommand(ZEP_ID_COPY_ROWS);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("\"   1\"\t")));
}

TEST_F(StackPathViewTest, CallGraphViewReachesTheViewThroughItsMessages) {
    table = std::make_unique<CCallGraphTable>();
    auto graph = std::make_unique<FunctionCallViewWindow>(table.get());
    // A call graph window knows no path view until a list has been delivered.
    EXPECT_EQ(graph->View().stackPathWindow, nullptr);
    // The list arriving from the call graph points its window at this view.
    Give({{30, {1, 2}}, {20, {2}}, {10, {3}}});
    StackPathWindow* window = graph->View().stackPathWindow;
    ASSERT_NE(window, nullptr);
    // The interface hands out only the node ids of each path, in list order and without the byte
    // totals.
    EXPECT_EQ(window->StackPaths(), (std::vector<std::vector<std::uint64_t>>{{1, 2}, {2}, {3}}));
    view->tree.SelectItem(view->tree.Core()->Data()->rowTable[2]);
    QApplication::processEvents();
    EXPECT_EQ(window->CurrentPath(), 2);
    StackPathReportParam param;
    // Kind 1 with index -1 means the current path. Row 2 was selected, so the page holds the line
    // numbered 3 with 10 bytes and not the one with 30.
    param.kind = 1;
    param.pathIndex = -1;
    param.noPictures = true;
    param.folder = QString::fromStdString((dir_ / "linked").string());
    EXPECT_TRUE(window->PicturesWritten(param));
    const std::string page = platform::ReadFileWhole(dir_ / "linked/ReportStackUseFull.html");
    EXPECT_NE(page.find("<tr><td>3</td><td>10</td>"), std::string::npos);
    EXPECT_EQ(page.find("<td>30</td>"), std::string::npos);
    // A page that cannot be written is the call graph view's failure too.
    fs::create_directories(dir_ / "blocked/ReportStackUseFull.html");
    // A directory already has the page's name, so the file cannot be written.
    param.folder = QString::fromStdString((dir_ / "blocked").string());
    EXPECT_FALSE(window->PicturesWritten(param));
    // The view gone, the call graph view no longer points at it.
    view.reset();
    // The link is cleared when the view is destroyed, so the call graph side is not left with a
    // dangling pointer.
    EXPECT_EQ(graph->View().stackPathWindow, nullptr);
}

TEST_F(StackPathViewTest, DocumentTemplateMakesAnInitialisedView) {
    // The test never gets the new view from the template directly; the probe catches it when it
    // announces itself.
    FrameProbe frame;
    // The factory is registered before the template is added, so the template is able to make its
    // view.
    RegisterViewFactory(call_stack_ids::kStackPathTemplate);
    ZepDocTemplate* docTemplate = ZepDocManager::Instance().AddDocTemplate(
        std::make_unique<ZepDocTemplate>(32970, ZepDocKind::ZEPOneDoc, ZepFrameKind::ZEPOneFrame, "CStackPathView"));
    ASSERT_TRUE(docTemplate->HasViewFactory());
    ASSERT_NE(docTemplate->CreateNewFrame(new ZepDocument(docTemplate, QString())), nullptr);
    auto* made = dynamic_cast<CStackPathView*>(frame.window);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made->tree.Core(), nullptr);
    EXPECT_EQ(made->GetObserverID(), ZEP_OBSERVER_STACK_PATH);
    ZepDocManager::Instance().Clear();
}

TEST_F(StackPathViewTest, ReportRequests) {
    Give({{30, {1, 2}}, {20, {2}}, {10, {3}}});
    // Set directly instead of by a selection; kind 1 below has to pick this row, the second path.
    view->currentPath = 1;
    struct Case {
        int kind, index;
        std::vector<const char*> rows;
    } cases[] = {
        {0, -1, {"<td>1</td><td>30</td>", "<td>3</td><td>10</td>"}},
        {1, -1, {"<tr><td>2</td><td>20</td>"}},
        {2, 2, {"<tr><td>3</td><td>10</td>"}},
    };
    for (const Case& c : cases) {
        StackUseReportRequest request;
        request.kind = c.kind;
        request.pathIndex = c.index;
        request.noImages = true;
        request.folder = QString::fromStdString((dir_ / ("r" + std::to_string(c.kind))).string());
        // The request is passed by address and carries its own result: the view sets failed in it.
        SendZepMessage(view.get(), ZEP_WM_FRAME_1297, 0, reinterpret_cast<std::intptr_t>(&request));
        EXPECT_FALSE(request.failed);
        const std::string page = platform::ReadFileWhole(dir_ / ("r" + std::to_string(c.kind)) / "ReportStackUseFull.html");
        for (const char* row : c.rows) EXPECT_NE(page.find(row), std::string::npos) << c.kind << " " << row;
        EXPECT_EQ(int(std::count(page.begin(), page.end(), '\n')) > 0, true);
    }
    // A page that cannot be written fails the request.
    fs::create_directories(dir_ / "bad/ReportStackUseFull.html");
    StackUseReportRequest bad;
    bad.folder = QString::fromStdString((dir_ / "bad").string());
    SendZepMessage(view.get(), ZEP_WM_FRAME_1297, 0, reinterpret_cast<std::intptr_t>(&bad));
    EXPECT_TRUE(bad.failed);
    // Without a writer the request fails and no page is left in the folder.
    view->writer.reset();
    StackUseReportRequest none;
    none.folder = QString::fromStdString((dir_ / "none").string());
    SendZepMessage(view.get(), ZEP_WM_FRAME_1297, 0, reinterpret_cast<std::intptr_t>(&none));
    EXPECT_TRUE(none.failed);
    EXPECT_FALSE(fs::exists(dir_ / "none/ReportStackUseFull.html"));
}

TEST_F(StackPathViewTest, ChainBuildTopPaths) {
    // The steps depend on each other: the mode and the analysed program come first, the call graph
    // is built from them, and the path calculation then runs on that graph.
    ProjectMode = ZEP_MODE_ANALYZE;
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    b1.Open(std::string(QUARRIN_FIXTURES) + "/chains/thumb/v1/chains.elf");
    b1.StartAnalysis(false);
    table = std::make_unique<CCallGraphTable>();
    ASSERT_EQ(table->BuildCallGraph(false), 0);
    // The number of paths wanted is set before the calculation runs.
    ProjectManager::Instance().SetOptionForTest(opt::kStackPathCount, "10");
    StackPathCalculation calc;
    calc.graph = table->MainGraph();
    ASSERT_EQ(calc.ThreadEntry_CalcStackPathAll(nullptr, nullptr), 0);
    ASSERT_FALSE(calc.results.empty());
    // The payload holds a copy, because the results are still compared and reused below.
    std::any payload = calc.results;
    // Sent through the hub this time, so the view's registration as an observer is covered as
    // well.
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_STACK_PATH_COMPUTED, payload, ZEP_OBSERVER_ALL, false, 0);
    QApplication::processEvents();
    ASSERT_EQ(view->paths.size(), calc.results.size());
    // The whole chain, each function with its frame (gcc's .su of the fixture:
    // main 8, f 16, g 32), the one met again counted again.
    EXPECT_EQ(view->CellText(0, 3), QStringLiteral("main(8)→f(16)→g(32)→f(16)"))
        << "the deepest chain: gcc's .su of chains/thumb/v1 says main 8, f 16, g 32";
    EXPECT_EQ(view->CellText(0, 1).trimmed(), QStringLiteral("72"))
        << "the chain's total: the sum of gcc's .su frames on it, 8 + 16 + 32 + 16";
    EXPECT_EQ(view->CellText(0, 0), QStringLiteral("   1"));
    // Every chain listed, not only the deepest: its total is the sum of the
    // frames its path names (each gcc's .su figure of that function).
    const QRegularExpression frame(QStringLiteral("\\((\\d+)\\)"));
    // Adds up the numbers in brackets of each path text: main(8)→f(16)→g(32)→f(16) gives 72, which
    // must equal the row's byte column.
    for (int row = 0; row < int(view->paths.size()); ++row) {
        const QString path = view->CellText(row, 3);
        int sum = 0;
        for (auto m = frame.globalMatch(path); m.hasNext();) sum += m.next().captured(1).toInt();
        EXPECT_EQ(view->CellText(row, 1).trimmed().toInt(), sum)
            << "row " << row + 1 << ", " << path.toStdString() << ": the total is the sum of its frames";
    }
    // Row 0 is selected before the grab, so the picture has one row in the selection colour beside
    // an unselected one.
    view->tree.SelectItem(view->tree.Core()->Data()->rowTable[0]);
    QApplication::processEvents();

    const QImage shot = view->grab().toImage();
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    ASSERT_TRUE(shot.save(out + QStringLiteral("/stack_path_view-chains.png")));
    const treelist::TreeListData* d = view->tree.Core()->Data();
    // Column edges and row heights are relative to the tree's viewport, while the grab covers the
    // whole view; this offset converts between the two.
    const QPoint origin = view->tree.Widget()->viewport()->mapTo(view.get(), QPoint(0, 0));
    EXPECT_EQ(d->columnCount, 4u) << "No., stack use, method count and path: widening the path column adds none";
    auto cell = [&](int row, int column) {
        return QRect(origin.x() + d->columnEdges[column], origin.y() + int(d->headerHeight) + row * int(d->rowHeight),
                     d->columnEdges[column + 1] - d->columnEdges[column], int(d->rowHeight));
    };
    // Counts how often each colour occurs inside a box of the grabbed image.
    auto colours = [&](const QRect& box) {
        std::map<QRgb, int> n;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) ++n[shot.pixel(x, y)];
        return n;
    };
    // The commonest colour of a cell is taken as its background, as the text covers fewer pixels
    // than the fill.
    auto most = [](const std::map<QRgb, int>& n) {
        return std::max_element(n.begin(), n.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    };
    // Row 1 on the selection colour, row 2 not; the path's text inked in its cell.
    const QRgb selected = most(colours(cell(0, 3))), plain = most(colours(cell(1, 3)));
    EXPECT_NE(selected, plain);
    // A flat fill would give one colour; the smoothed edges of drawn text give many more.
    EXPECT_GT(colours(cell(0, 3)).size(), 8u);
    // The text's dark ink ends where the view's font ends it.
    QImage expected(cell(0, 3).size(), QImage::Format_ARGB32);
    expected.fill(Qt::transparent);
    // The image serves only as a device for the font metrics; nothing is drawn on it.
    QPainter p(&expected);
    p.setFont(view->font());
    const int textWidth = p.fontMetrics().horizontalAdvance(QStringLiteral("main(8)→f(16)→g(32)→f(16)"));
    p.end();
    // Rightmost dark pixel, counted from the cell's left edge; grey values under 128 count as ink.
    int inkRight = 0;
    const QRect c03 = cell(0, 3);
    for (int y = c03.top(); y <= c03.bottom(); ++y)
        for (int x = c03.left(); x <= c03.right(); ++x)
            if (qGray(shot.pixel(x, y)) < 128) inkRight = std::max(inkRight, x - c03.left());
    // A range rather than an exact value, to allow for cell padding and glyph shape. A text 160
    // wide must end its ink between 120 and 176, so both a cut and an overlong drawing fail.
    EXPECT_GT(inkRight, textWidth * 3 / 4);
    EXPECT_LT(inkRight, textWidth + 16);
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(NoMissingGlyph(view->font(), view->CellText(0, c))) << c;

    // A chain longer than the list's own text buffer (a real program's chains
    // of 30 and more functions are): the list holds and draws all of it.
    std::vector<std::uint64_t> deep = calc.results.front().ids;
    // The inner nodes are copied out, so inserting into deep does not read from the vector being
    // changed. For main, f, g, f they are f and g; each round adds these two before the last node,
    // from 4 up to 120.
    const std::vector<std::uint64_t> middle(deep.begin() + 1, deep.end() - 1);
    while (deep.size() < 120) deep.insert(deep.end() - 1, middle.begin(), middle.end());
    Give({{1000, deep}});
    const QString whole = view->CellText(0, 3);
    // Makes sure the text really is long before it is compared, or the check below would prove
    // little.
    ASSERT_GT(whole.size(), 400);
    // Compares what the tree control would show with the view's own text, so a cut on the way into
    // the control is noticed.
    EXPECT_EQ(QString::fromStdU16String(view->tree.Core()->DisplayText(view->tree.Core()->Data()->rowTable[0], 3))
                  .toStdString(),
              whole.toStdString());
}

}  // namespace
