// Every item of the main menu and of the views' context menus, driven once
// through the real program on a real build: each shows its view, opens its
// dialog or does its work, and the items that must stay disabled do.
#include "real_program.h"

#include "gcc_callgraph.h"

#include "app/project/tests/dialog_driver.h"
#include "app/project/tests/output_probes.h"
#include "tests/support/outside_programs.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/history.h"
#include "controls/tools_page.h"
#include "framework/term_strings.h"
#include "shell/context_help.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "symlib/zp_source_folder.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_pair.h"
#include "controls/treelist/treelist_widget.h"
#include "controls/history.h"
#include "core/view_ids/call_relation_search_ids.h"
#include "views/call_relation_search/condition_view.h"
#include "views/call_relation_search/result_view.h"
#include "views/call_stack/call_stack_list_view.h"
#include "views/viewers/comparison/diff_comparison.h"
#include "views/viewers/comparison/diff_frame.h"
#include "views/viewers/comparison/diff_host_view.h"
#include "views/viewers/comparison/diff_pane.h"
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/textview/mviewer.h"
#include "views/viewers/textview/program_view.h"
#include "views/viewers/textview/text_window.h"
#include "views/function_call_view/view.h"
#include "views/lists/function_view.h"
#include "views/lists/global_variable_view.h"
#include "views/file_relation/file_relation_view3.h"
#include "views/file_relation/file_relation_view_partial.h"
#include "views/file_relation/pair_graph_pane.h"
#include "views/partial_graphs/graphdialogs/partial_relation_graph_frm.h"
#include "views/kits/reports/report_dialogs.h"
#include "views/class_hierarchy/class_graphics.h"
#include "views/class_hierarchy/class_hierarchy_view.h"
#include "views/metrics/metrics_base_view.h"
#include "views/metrics/metrics_class_tree_view.h"
#include "views/relation_lists/class_rel_list_view.h"
#include "views/relation_lists/file_rel_list_view.h"
#include "views/partial_graphs/impactgraph/function_call_view_partial.h"
#include "views/partial_graphs/impactgraph/impact_graph_pane.h"
#include "views/partial_graphs/impactgraph/partial_call_graph_frm.h"
#include "views/partial_graphs/impactgraph/impact_view_window.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

#include <QAction>
#include <QApplication>
#include <QAbstractScrollArea>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QMenu>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QMenuBar>
#include <QPushButton>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cxxabi.h>
#include <gtest/gtest-spi.h>

#include <fstream>
#include <functional>
#include <memory>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Demangles the dynamic type of the object, so a dialog reached through a QWidget pointer still
// yields its own class, for example "CAboutDlg". The tables below compare that string with a row's
// text, and a class in a namespace would need its qualified name there. The pointer must not be
// null: typeid of a dereferenced null pointer throws std::bad_typeid.
std::string TypeName(const QObject* o) {
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, so the deleter has to be std::free and not
    // delete. A status other than 0 leaves the pointer null, and the function then falls back to
    // the mangled name, which is still usable in a failure's message.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(*o).name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? name.get() : typeid(*o).name();
}

// Menus are left out on purpose: a pop-up that happens to be open while a command runs must not
// count as a window the command opened, nor be closed by WindowWatch::Finish. The result holds
// plain pointers for comparison and keeps no window alive.
std::set<QWidget*> VisibleTopLevels() {
    std::set<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QMenu*>(w)) out.insert(w);
    return out;
}

// The first window a command opens, modal or not, by its class; every window
// it opens is closed again (a modal one rejected), so the command returns.
class WindowWatch {
public:
    // The snapshot is taken before the command runs, so the main frame and whatever else is
    // already visible is never taken for a window of the command. Construct the watch directly
    // before the pick, after any step that may itself open windows.
    WindowWatch() : before_(VisibleTopLevels()) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // A modal dialog blocks the command in its own event loop, and the timer still fires
            // inside that loop, which is how the dialog gets dismissed while the caller waits. One
            // window is handled per tick, so dialogs that open one after another go on later
            // ticks. This branch does not consult the snapshot: no modal window that must stay may
            // be open while a watch runs.
            if (QWidget* w = QApplication::activeModalWidget()) Close(w);
        });
        timer_.start(5);
    }
    // Windows still open once the command returned (the modeless ones).
    void Finish() {
        // Stopping first fixes the span of the watch: a modal window that appears after this point
        // belongs to a later step and is neither closed nor named here.
        timer_.stop();
        // The loop runs over a fresh set and not over the application's live list, so closing a
        // window, which changes that list, does not disturb the iteration.
        for (QWidget* w : VisibleTopLevels())
            if (!before_.count(w)) Close(w);
    }
    // Stays empty when the command opened nothing but a progress dialog, which is what callers
    // compare with "" to prove that no dialog asked. With several windows it names the earliest
    // one caught; the others are closed without a trace.
    std::string first;

private:
    // Both the timer and Finish come through here, so modal and modeless windows are named and
    // dismissed by the same rules.
    void Close(QWidget* w) {
        // A progress dialog is the command's own work and closes itself.
        if (TypeName(w) == "CProgressDialog") return;
        // Without the test for empty, a second dialog, or the same dialog met again on the next
        // tick, would overwrite the name the row is checked against.
        if (first.empty()) first = TypeName(w);
        if (auto* d = qobject_cast<QDialog*>(w)) {
            // Rejecting ends the dialog's exec with the cancelled result, so the command takes its
            // cancel path. A row that needs the dialog accepted cannot run under this watch; the
            // pair report further below uses a ModalDriver instead.
            d->reject();
        } else {
            w->close();
        }
    }
    // Used for membership tests alone and never dereferenced, so a window of the snapshot may be
    // destroyed while the watch lives.
    std::set<QWidget*> before_;
    // Owned by value, so destroying the watch also ends the connection whose lambda captured this.
    QTimer timer_;
};

// One visible entry of an opened menu, recorded whether or not it is the item being picked. The id
// is the number stored in the action's data and is 0 when the action holds none.
struct Offered {
    unsigned id;
    bool enabled;  // its own state and that of every pop-up above it
};

// The outcome of one pick, read as a chain: opened without found means the item was not in the
// menu, found without enabled means it was there but greyed. All three false means no menu ever
// came up, so check opened first when a message has to tell these cases apart.
struct Picked {
    bool opened = false, found = false, enabled = false;
    std::vector<Offered> offered;
    // Returns the first entry of that id, or null when it was not offered. The pointer goes into
    // the vector of this object, so keep the Picked alive and unchanged while using it.
    const Offered* Find(unsigned id) const {
        for (const Offered& o : offered)
            if (o.id == id) return &o;
        return nullptr;
    }
};

// Waits for the next pop-up menu, lists every item it and its pop-ups offer
// and picks the item with the keyboard as a user would, through its pop-ups.
// A missing or disabled item closes the menu.
class MenuPick {
public:
    // menu: the menu that will open, when known; else the next pop-up.
    explicit MenuPick(unsigned id, QMenu* known = nullptr) : id_(id) {
        // Polling is needed because the code that opens the menu may block inside it; the timer
        // fires in whatever event loop runs at that moment. The known menu is held in a QPointer,
        // so its destruction before the first tick leaves a null pointer and not a dangling one,
        // and the active pop-up is taken instead.
        QObject::connect(&timer_, &QTimer::timeout, [this, known = QPointer<QMenu>(known)] {
            auto* menu = known ? known.data() : qobject_cast<QMenu*>(QApplication::activePopupWidget());
            // Returning without stopping the timer is what makes this a wait: nothing is recorded
            // until a menu is really on screen, however long that takes.
            if (!menu || !menu->isVisible()) return;
            // Must precede the key presses. The picked command can run an event loop of its own,
            // for instance for a dialog, and a timer still running there would walk and drive the
            // next pop-up as well.
            timer_.stop();
            // Set before the item is triggered, so that retry loops waiting for opened see the
            // menu as having come up even while the command is still at work.
            got.opened = true;
            std::vector<QAction*> path;
            // Walk fills got and leaves in path the actions from the top menu down to the item;
            // the keys below replay that path.
            Walk(menu, true, {}, path);
            // Closing the menu here is what lets a caller blocked in it return. An item that sits
            // enabled in a greyed pop-up is treated as disabled, because it could not be reached
            // by hand.
            if (path.empty() || !got.enabled) {
                menu->close();
                return;
            }
            // Follows the path one menu at a time. For an item inside a sub-menu the path is
            // {sub-menu action, item}: the first is made current and Right opens it, level moves
            // to that sub-menu, then the item is made current and Return triggers it. An item of
            // the top menu has a path of one and gets just the Return.
            QMenu* level = menu;
            for (QAction* a : path) {
                level->setActiveAction(a);
                if (a->menu()) {
                    QTest::keyClick(level, Qt::Key_Right);
                    level = a->menu();
                } else {
                    QTest::keyClick(level, Qt::Key_Return);
                }
            }
        });
        // Started in the constructor, so the object has to exist before the click or event that
        // opens the menu; an opening that blocks would otherwise never be served.
        timer_.start(5);
    }
    // Written by the timer. Read it after opened has become true; before that it holds the
    // defaults.
    Picked got;

private:
    // Recursive listing of a menu. The flag on says whether the pop-ups above are enabled, and an
    // item counts as enabled if it and those above it are. The prefix at is passed by value, so
    // siblings do not see each other's steps, while path is one shared result that the first match
    // writes.
    void Walk(QMenu* menu, bool on, std::vector<QAction*> at, std::vector<QAction*>& path) {
        for (QAction* a : menu->actions()) {
            // Invisible actions are skipped like separators, so offered means what a user would
            // see. This is why a row marked Hidden or Removed can be checked by the item simply
            // not being found.
            if (a->isSeparator() || !a->isVisible()) continue;
            std::vector<QAction*> here = at;
            here.push_back(a);
            const unsigned id = a->data().toUInt();
            if (a->menu()) {
                // Children are visited before the pop-up itself is recorded, so an item inside a
                // pop-up stands in offered ahead of that pop-up.
                Walk(a->menu(), on && a->isEnabled(), here, path);
                // A pop-up without a number of its own is just a container: its items are listed
                // but it is not, otherwise the table checks would complain about an id 0.
                if (!id) continue;
            }
            got.offered.push_back({id, on && a->isEnabled()});
            // The first match wins. Should an id occur twice in the menu, both entries go into
            // offered but the path and the enabled state stay those of the first.
            if (id == id_ && !got.found) {
                got.found = true;
                got.enabled = on && a->isEnabled();
                path = here;
            }
        }
    }
    unsigned id_;
    // Dies with the object, so a pick whose menu never opened stops watching at the end of its
    // scope and cannot act on a menu of a later step.
    QTimer timer_;
};

// What driving an item must do.
enum class Does {
    ShowsView,    // toggles the window of the view of the same id: hidden, then shown again
    Ticks,        // flips the item's tick (the frame's flag behind it)
    OpensWindow,  // opens the dialog or window of class `what`
    ShowsPane,    // shows the docking pane of id `pane`
    Disabled,     // offered, never enabled here
    Removed,      // the frame takes it out of its menu bar
    Hidden,       // in the bar but not offered here
    Runs,         // does its work; `check` says what must have changed
    Activates,    // brings the view of class `what` into sight
};

// Gives "" when no child is active, when the child does not hold a ZepFrame, or when that frame
// has no view. Callers compare with a real class name, so these cases read as not in front and
// need no separate handling.
std::string ActiveViewType(CMainFrame& f) {
    QMdiSubWindow* child = f.MdiArea()->activeSubWindow();
    auto* zf = child ? qobject_cast<ZepFrame*>(child->widget()) : nullptr;
    return zf && zf->View() ? TypeName(zf->View()) : "";
}

// The view of the class is in front: the active MDI child, or in a shown pane.
bool InFront(CMainFrame& f, const std::string& type) {
    // Tries the active window first and then the docked panes. For a pane, being visible is not
    // enough: its tab must also be in front, so a list lying behind another tab of its group does
    // not satisfy a row that says the view was brought into sight.
    if (ActiveViewType(f) == type) return true;
    for (QDockWidget* pane : f.findChildren<QDockWidget*>())
        if (pane->isVisible() && PaneTabInFront(f, pane))
            for (QWidget* w : pane->findChildren<QWidget*>())
                if (w->isVisible() && TypeName(w) == type) return true;
    return false;
}

// Takes a view out of sight, so that a command must bring it back.
void Hide(CMainFrame& f, int viewId) {
    // The test before the toggle makes the call repeatable: toggling a view that is already hidden
    // would show it, and the row that follows would then pass without its command doing anything.
    if (f.IsViewShown(viewId)) f.ToggleViewWindow(viewId);
}

// Leaves a docked view shown but behind another tab of its group.
void BehindAnotherTab(CMainFrame& f, int viewId) {
    // The assertions here end this helper alone, not the row that called it as its prepare step;
    // the failure is recorded and the row is still driven.
    QDockWidget* pane = f.Pane(viewId);
    ASSERT_NE(pane, nullptr);
    // An earlier row may have left the pane hidden. It is shown first so that the starting state
    // is a shown but covered pane, which is a different case from the closed pane that Hide
    // produces.
    if (!f.IsViewShown(viewId)) f.ToggleViewWindow(viewId);
    // Qt returns the other panes of the tab group and not the pane asked about, so raising the
    // first of them is certain to cover this one. An empty list means the pane stands alone and
    // the case cannot be set up.
    const QList<QDockWidget*> group = f.tabifiedDockWidgets(pane);
    ASSERT_FALSE(group.isEmpty()) << viewId << " shares no tab group";
    group.first()->show();
    group.first()->raise();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !PaneTabInFront(f, pane); }, 2000)) << viewId << " is still in front";
}

// One line of a menu table: the item, what it must do, and the steps around the pick. Rows are
// written as positional aggregates, so the order of the fields is part of every table. For example
// {id, Does::Runs, "text", 3, check, {}, 83} leaves prepare empty and sets asks to 83. Add a new
// field at the end, with a default.
struct Row {
    unsigned id;
    Does does;
    // Read according to does: a class name for ShowsView, OpensWindow and Activates, a pane id in
    // digits for ShowsPane, such as "32994", and otherwise a remark that appears in messages. It
    // must not be null, since Describe dereferences it.
    const char* what = "";
    // A bit mask matched against the mode of the project in DriveBar. The context menu drivers do
    // not read it, so their tables hold just the rows that fit the project at hand.
    int modes = 3;  // 1 analysis, 2 comparison, 3 both
    // Returns an empty string for success and otherwise the reason, which becomes the failure's
    // text. It runs after the menu has gone and the windows of the command are closed.
    std::function<std::string(CMainFrame&)> check = {};
    // Runs before the menu opens and puts the program where the effect can be seen: a list hidden
    // so that a jump must show it, a clipboard emptied, a count taken. Without it a check could
    // pass on what an earlier row left behind.
    std::function<void()> prepare = {};
    // Read by the context menu driver. In the main menu's driver a message box of any kind fails
    // the row, whatever is set here.
    unsigned asks = 0;  // the question it asks first (a string id), answered OK
    // Set while the program does not yet do what the row says: the row is
    // driven, and what it did is reported instead of failing the test.
    const char* notYet = nullptr;
};

// Asks for the project folder on every call and does not remember it, because the main menu is
// driven for two projects, one after the other, with different folders.
QString ProjectOptionsFile() {
    return QDir(ProjectManager::Instance().GetOption(opt::kProjectFolder)).filePath(QStringLiteral("Options.xml"));
}

// The file the external tool of the test makes.
QString& ToolMark() {
    // Kept in a function so that checks without captures can reach it. The main menu's test sets
    // it to a file in its own folder before the first row runs.
    static QString path;
    return path;
}

// The manual pages the program opened.
std::vector<QString>& HelpPages() {
    // Filled by the help opener that the main menu's test installs. It is emptied after each
    // project, so the second project's help row cannot pass on a page the first one opened.
    static std::vector<QString> pages;
    return pages;
}

// The first item of the tree, depth first, that the test takes.
treelist::HTREEITEM FindItem(treelist::CTreeListCtrl& tree, const std::function<bool(treelist::HTREEITEM)>& take,
                             treelist::HTREEITEM from = treelist::TVI_ROOT) {
    // Visits an item before its children and the children before the next sibling: for A with
    // child A1, followed by B, the order is A, A1, B. The predicate may be called on many items
    // before one is taken, and 0, which is no valid item, means none was.
    for (treelist::HTREEITEM i = tree.GetChildItem(from); i; i = tree.GetNextSiblingItem(i)) {
        if (take(i)) return i;
        if (const treelist::HTREEITEM below = FindItem(tree, take, i)) return below;
    }
    return 0;
}

// Where a click on the item's first cell goes, in the tree's viewport.
QPoint ItemPoint(treelist::CTreeListCtrl& tree, treelist::HTREEITEM item) {
    treelist::TreeListData* d = tree.Core()->Data();
    // The stored row counts from 1 while the arithmetic below counts from 0, hence the
    // subtraction.
    const int row = int(treelist::Item(d, std::uint32_t(item))->row) - 1;
    // The point lies 40 pixels into the first column and halfway down the row. With a header of
    // 20, rows of 18, first shown row 5 and the item at stored row 8, the height is 20 + (7 - 5) *
    // 18 + 9 = 65. The item has to be scrolled into view beforehand, or the point falls outside
    // the viewport.
    return QPoint(d->columnEdges[0] + 40,
                  int(d->headerHeight) + (row - int(d->firstRow)) * int(d->rowHeight) + int(d->rowHeight) / 2);
}

// The names the list shows, for a failure's message.
std::string RowNames(ZEPCListView& list) {
    std::string out;
    int n = 0;
    // Uses the search as a plain visitor: the predicate notes a name and refuses the item until it
    // has seen twenty, which ends the walk and keeps the message short. A row without a symbol of
    // build 1 is written as "-".
    FindItem(list.LeftPane(), [&](treelist::HTREEITEM i) {
        const tag_TreeDataCommon* row = list.RowOf(list.LeftPane(), i);
        const char* name = row && row->node1 ? CZpProgram::IdToStr(row->node1->nameId) : nullptr;
        out += std::string(name ? name : "-") + " ";
        return ++n >= 20;
    });
    return out;
}

// Follows the convention of Row::check, with "" for success. A part of the clipboard's text is
// enough, so a copied row with further columns passes too; clear the clipboard first, or text from
// the previous copy row could satisfy it.
std::string ClipboardHolds(const QString& text) {
    const QString got = QApplication::clipboard()->text();
    return got.contains(text) ? "" : "clipboard: \"" + got.toStdString() + "\"";
}

// The two-source list itself: the class list derives from it and may be found first.
CFileRelListView* SourceRelationList(CMainFrame& f) {
    // Searching by type alone is not sufficient, because findChildren also returns objects of
    // derived classes. The observer id settles which one is meant, and null is returned if none
    // carries it.
    for (CFileRelListView* list : f.findChildren<CFileRelListView*>())
        if (list->GetObserverID() == ZEP_OBSERVER_SOURCE_RELATION_LIST) return list;
    return nullptr;
}

// The label of a row for the trace and for messages; the remark is left off when it is empty, so
// the id then stands alone.
std::string Describe(const Row& r) {
    return std::to_string(r.id) + (*r.what ? std::string(" ") + r.what : std::string());
}

// The class list's selected row in the pane of the build is the static
// member that the variable defines, which is named apart from it.
std::string StaticMemberSelected(CMainFrame& f, std::uint64_t variable, bool build1) {
    // Goes from the pane's current row to its symbol, from there to the symbol that defines it,
    // and compares that one's name with the variable. The result is "" when they agree, otherwise
    // a text saying where the chain broke, so callers can poll it and print it.
    auto* classes = dynamic_cast<ZEPCListView*>(f.ViewWidget(ZEP_ID_VIEW_CLASS_LIST));
    if (!classes) return "no class list";
    treelist::CTreeListCtrl& pane = build1 ? classes->LeftPane() : classes->RightPane();
    // The caret item and the selection are separate states of the tree. The caret tells which row
    // the jump went to, and the state test further down makes sure that this row is also shown as
    // selected.
    const auto item = treelist::HTREEITEM(pane.Send(treelist::TVM_GETNEXTITEM, treelist::TVGN_CARET, 0));
    const tag_TreeDataCommon* row = item ? classes->RowOf(pane, item) : nullptr;
    const ZpSymNode* member = row ? (build1 ? row->node1 : row->node2) : nullptr;
    if (!member) return "no row of the build selected";
    if (!(pane.GetItemState(item, treelist::TVIS_SELECTED, 0) & treelist::TVIS_SELECTED)) return "the row is not selected";
    ZpSymNode defined;
    // Lookup by id has to use the program the pane belongs to: the member's id is that of its own
    // build, and would be looked up among the wrong symbols in the other.
    CZpProgram& program = build1 ? ZPManager::Instance().Analysed() : ZPManager::Instance().Comparison();
    // The member's row and the variable's row carry different name ids for the same object, so
    // comparing the two directly would never match. Resolving the member to its definition first
    // gives a name id that can be compared.
    if (!program.GetSymNodeByRefId(member->m_Id, defined) || defined.nameId != variable) {
        const char* name = CZpProgram::IdToStr(member->nameId);
        return "selected: " + std::string(name ? name : "-");
    }
    return "";
}

}  // namespace

// Fixture of the menu tests. DriveBar and DriveContext run a table of rows against an open
// project; each pick goes through a MenuPick while a WindowWatch catches the windows that appear.
// The member boxes, inherited like frame, collects the texts of message boxes, and the drivers
// compare its size before and after a pick to detect one.
class MenuItems : public RealProgramTest {
protected:
    // The list of source folders is global to the process. Left filled, it would let a later test
    // find sources that it expects to be missing.
    void TearDown() override {
        ZpSourceFolders().Clear();
        RealProgramTest::TearDown();
    }
    // The folder of the build's sources, named as the user names it in the
    // options, where the source view finds the declarations.
    static void SearchSourcesOfClasses() {
        // Cleared before adding because this is used as a prepare step and may run several times
        // in one test; the list then holds exactly this folder and does not grow.
        ZpSourceFolders().Clear();
        ZpSourceFolders().Add(Fixture("classes/src/v1").toStdString());
    }
    // Replaces the folder list in the same way for the two-build C fixture, so sources of the
    // class fixture are never searched for a function of this one.
    static void SearchSourcesOfPair() {
        ZpSourceFolders().Clear();
        ZpSourceFolders().Add(Fixture("cmp/src/v1").toStdString());
    }
    // Opens the menu of the menu bar that holds the item and picks it.
    Picked PickFromBar(unsigned id) {
        // Looks at the direct items of the bar's menus; an item inside a nested pop-up is not
        // found by this search. The returned copy tells the caller whether the item was there and
        // enabled, and a disabled item is closed away by the pick without running.
        for (QAction* top : frame->menuBar()->actions())
            if (QMenu* menu = top->menu())
                for (QAction* a : menu->actions())
                    if (a->data().toUInt() == id && !a->isSeparator()) {
                        // Given the menu itself, so that the pick waits for this one and ignores
                        // any other pop-up that might be active.
                        MenuPick pick(id, menu);
                        // The frame's first activation can close a menu just shown: shown again.
                        for (int tries = 0; tries < 3 && !pick.got.opened; ++tries) {
                            // popup returns at once, unlike exec, so the event loop that the
                            // pick's timer needs is the one run by the wait that follows. A try
                            // lasts at most a second, so the menu gets three seconds in all.
                            menu->popup(frame->mapToGlobal(QPoint(20, 20)));
                            if (QTest::qWaitFor([&] { return pick.got.opened; }, 1000)) break;
                        }
                        EXPECT_TRUE(pick.got.opened) << "no menu";
                        // A picked command has run when the menu is gone.
                        EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 5000)) << "menu still open";
                        return pick.got;
                    }
        // An id that no menu holds gives a result with opened and found both false, and the caller
        // reports it.
        return {};
    }
    // The ids a user could see in the bar at this moment, as a set, so an item that stands in two
    // menus counts once. Separators are skipped because their id would read as 0.
    std::set<unsigned> BarIds() {
        std::set<unsigned> ids;
        for (QAction* top : frame->menuBar()->actions())
            if (QMenu* menu = top->menu())
                for (QAction* a : menu->actions())
                    if (!a->isSeparator() && a->isVisible()) ids.insert(a->data().toUInt());
        return ids;
    }
    // The mode is a single bit, 1 for a project of one build and 2 for a comparison; it selects
    // the rows whose mask contains it.
    void DriveBar(const std::vector<Row>& rows, int mode);
    // Each row: its prepare step, then open (the right click that opens the
    // menu) and the pick. The first menu's items must all be in the table.
    void DriveContext(const std::vector<Row>& rows, const std::function<void()>& open);
    // The flag first asks for the comparison of the menu with the table and is cleared once that
    // is done. A caller that drives one row on its own passes a variable set to false and an empty
    // table, which skips the comparison.
    void DriveContextRow(const Row& r, const std::function<void()>& open, bool& first, const std::vector<Row>& rows);
    // The project's views are made and fed, its graph laid out.
    void WaitUntilOpen() {
        // The order matters: views must hold their data before a menu is opened on them, and the
        // frame must be active before the first pop-up, since the activation itself can close a
        // menu that has just been shown.
        WaitForTheOpenGraph();
        WaitForTheFrameActive();
    }
};

// Checks the bar against the table in both directions and then drives the rows in their order.
// Rows share one running program, so what a row leaves changed is what the next one starts from;
// tick and view rows therefore put their state back.
void MenuItems::DriveBar(const std::vector<Row>& rows, int mode) {
    // Taken once, before any row runs, so presence in the bar is judged by how the project looked
    // when it opened and not by what earlier rows changed.
    const std::set<unsigned> bar = BarIds();
    // The table names every item of the menu resource and so every item of the bar.
    std::set<unsigned> named;
    // Names the rows of both modes, including those this project skips. An item that differs
    // between the modes, like the second build's path editor, may therefore have two rows with the
    // same id.
    for (const Row& r : rows) named.insert(r.id);
    for (unsigned id : bar) EXPECT_TRUE(named.count(id)) << id << " is in the menu bar but not in the table";

    for (const Row& r : rows) {
        // A bit test: mask 3 is driven for mode 1 and for mode 2, mask 1 for a single build and
        // mask 2 for a comparison.
        if (!(r.modes & mode)) continue;
        SCOPED_TRACE(Describe(r));
        // Both kinds come down to the same check here, namely that the id is missing from the bar.
        // Their prepare and check steps are not run.
        if (r.does == Does::Removed || r.does == Does::Hidden) {
            EXPECT_FALSE(bar.count(r.id)) << "offered in the menu bar";
            continue;
        }
        // An assertion inside this function returns from it, so a missing item also ends the
        // driving of the rows after it for this project.
        ASSERT_TRUE(bar.count(r.id)) << "not in the menu bar";
        if (r.prepare) r.prepare();
        // The action comes from the shared command table, not from the menu, so its tick can be
        // read before and after the pick without reopening anything.
        QAction* action = ZepCommandTable::Instance().Action(r.id);
        const bool tickBefore = action->isChecked();
        // Created after the row's prepare step, so a window opened in preparation belongs to the
        // snapshot and is not credited to the command.
        WindowWatch watch;
        const std::size_t boxesBefore = boxes.size();
        const Picked pick = PickFromBar(r.id);
        // Has to come before the checks: it closes modeless windows that the command left open,
        // and after it the name of the first window no longer changes.
        watch.Finish();
        EXPECT_TRUE(pick.found);
        if (!pick.found) continue;
        // For a disabled item the pick merely closes the menu, so there is nothing further to
        // check and the row ends here.
        if (r.does == Does::Disabled) {
            EXPECT_FALSE(pick.enabled);
            continue;
        }
        ASSERT_TRUE(pick.enabled) << "disabled";
        switch (r.does) {
        case Does::ShowsView: {
            // Was shown: now hidden; shown again by a second pick.
            const bool shown = frame->IsViewShown(int(r.id));
            // The pick has toggled the view. If it was visible before, it is hidden now and a
            // second pick brings it back; if it was hidden, it is already back. Both ways end with
            // the view shown, which the close-all row near the end of the table needs to find
            // something to close.
            if (!shown) {
                const Picked again = PickFromBar(r.id);
                EXPECT_TRUE(again.enabled);
            }
            EXPECT_TRUE(frame->IsViewShown(int(r.id))) << "the view did not come back";
            QWidget* view = frame->ViewWidget(int(r.id));
            ASSERT_NE(view, nullptr) << "no view";
            // A view without a docking pane lives in a window of its own, and then the view's own
            // visibility decides.
            QDockWidget* pane = frame->Pane(int(r.id));
            // An auto-hidden pane is shown as its tab on the auto-hide bar.
            EXPECT_TRUE(pane ? pane->isVisible() || frame->IsPaneAutoHidden(int(r.id)) : view->isVisible());
            EXPECT_EQ(TypeName(view), r.what);
            break;
        }
        case Does::Ticks:
            // The tick is refreshed from the flag behind it before it is read, so the comparison
            // does not depend on when the menu last updated itself. The second pick restores the
            // setting; otherwise full screen or match case would stay switched for the rows that
            // follow.
            ZepCommandTable::Instance().UpdateActions({action});
            EXPECT_NE(action->isChecked(), tickBefore);
            PickFromBar(r.id);
            ZepCommandTable::Instance().UpdateActions({action});
            EXPECT_EQ(action->isChecked(), tickBefore);
            break;
        case Does::OpensWindow: EXPECT_EQ(watch.first, r.what); break;
        case Does::ShowsPane: {
            // The remark of such a row holds the pane's id in digits, so "32994" becomes 32994
            // here.
            QDockWidget* pane = frame->Pane(std::atoi(r.what));
            ASSERT_NE(pane, nullptr);
            EXPECT_TRUE(pane->isVisible());
            break;
        }
        // A Runs row arrives here without a check of its own kind and is judged by its check
        // function below.
        default: break;
        }
        if (r.check) {
            EXPECT_EQ(r.check(*frame), "");
        }
        // Any message box fails a row of the main menu. The text streamed after the comparison is
        // evaluated on failure alone, when the list has grown and has a last element.
        EXPECT_EQ(boxes.size(), boxesBefore) << boxes.back().toStdString();
    }
}

// Drives the rows in table order on one open project. The flag first lives here, so that the
// completeness check happens on the first menu opened and not again for the others.
void MenuItems::DriveContext(const std::vector<Row>& rows, const std::function<void()>& open) {
    bool first = true;
    for (const Row& row : rows) {
        // A row the program does not yet honour is driven with its failures
        // reported, not counted.
        std::unique_ptr<::testing::ScopedFakeTestPartResultReporter> notYet;
        ::testing::TestPartResultArray notYetResults;
        // While this object exists, failures of assertions in this thread go into the array and
        // not into the test's result. It must cover exactly the one row it was made for.
        if (row.notYet)
            notYet = std::make_unique<::testing::ScopedFakeTestPartResultReporter>(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &notYetResults);
        DriveContextRow(row, open, first, rows);
        // Ends the interception before the results are read, so that the failure raised below for
        // an outdated note counts for real. It also makes sure the reporter is gone before the
        // array it writes to, since locals are destroyed in reverse order and the array was
        // declared later.
        notYet.reset();
        // Three outcomes: a row without a note has already reported normally; a noted row that
        // failed is printed to stderr; a noted row that passed falls to the last branch and fails
        // the test, so a note cannot outlive its reason.
        if (row.notYet && notYetResults.size() > 0) {
            std::fprintf(stderr, "not yet: %s (%s)\n", Describe(row).c_str(), row.notYet);
            for (int i = 0; i < notYetResults.size(); ++i)
                std::fprintf(stderr, "  %s\n", notYetResults.GetTestPartResult(i).message());
        }
        else if (row.notYet)
            ADD_FAILURE() << Describe(row) << " works now: drop its note \"" << row.notYet << "\"";
    }
}

// Drives a single item: prepare, open the menu, pick, wait for the menu to go, then judge. Leaving
// this function by return ends the row and not the table, so the rows after a failed one are still
// driven.
void MenuItems::DriveContextRow(const Row& r, const std::function<void()>& open, bool& first,
                                const std::vector<Row>& rows) {
    {
        SCOPED_TRACE(Describe(r));
        // Runs before the window watch and the box count are set up, so neither windows nor
        // messages from the preparation are charged to the item.
        if (r.prepare) r.prepare();
        WindowWatch watch;
        const std::size_t boxesBefore = boxes.size();
        MenuPick pick(r.id);
        // The frame's first activation can close a menu just shown: opened again.
        for (int tries = 0; tries < 3 && !pick.got.opened; ++tries) {
            // The click may stay inside the menu until it closes or may return at once. The pick
            // was created beforehand and acts from whichever event loop is running, so both cases
            // end with opened set.
            open();
            if (QTest::qWaitFor([&] { return pick.got.opened; }, 1000)) break;
        }
        EXPECT_TRUE(pick.got.opened) << "no menu";
        EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 5000)) << "menu still open";
        // Called after the pop-up has gone, so a modal window that the command opened from the
        // menu was met by the timer, and modeless ones are closed here.
        watch.Finish();
        // Compares the menu with the table in the direction the rows themselves cannot: an item
        // added to the menu without a row is reported by its id. The flag is cleared first, so
        // this happens once per table.
        if (first) {
            first = false;
            std::set<unsigned> named;
            for (const Row& n : rows) named.insert(n.id);
            for (const Offered& o : pick.got.offered)
                EXPECT_TRUE(named.count(o.id)) << o.id << " is offered but not in the table";
        }
        if (r.does == Does::Hidden || r.does == Does::Removed) {
            EXPECT_FALSE(pick.got.found) << "offered";
            return;
        }
        EXPECT_TRUE(pick.got.found) << "not offered";
        // The expectation above has recorded the failure; going on would judge the enabled state
        // and effect of an item that does not exist.
        if (!pick.got.found) return;
        if (r.does == Does::Disabled) {
            EXPECT_FALSE(pick.got.enabled);
            return;
        }
        EXPECT_TRUE(pick.got.enabled) << "disabled";
        if (!pick.got.enabled) return;
        if (r.does == Does::OpensWindow) {
            EXPECT_EQ(watch.first, r.what);
        }
        if (r.does == Does::Activates) {
            // A window that asks on the way (a source dialog) is closed and named.
            WindowWatch asked;
            // The view may come up some time after the command returned, for example once a source
            // file is loaded, so this waits up to 20 seconds. A second watch runs meanwhile
            // because the first was finished with the menu, and a dialog appearing now would
            // otherwise block the wait.
            EXPECT_TRUE(QTest::qWaitFor([&] { return InFront(*frame, r.what); }, 20000))
                << "active: " << ActiveViewType(*frame);
            asked.Finish();
            EXPECT_EQ(asked.first, "") << "asked on the way";
        }
        // Exactly one message box more is accepted, and its text must be the named string. Any
        // further box, or a different question, fails the row.
        if (r.asks) {
            EXPECT_EQ(boxes.size(), boxesBefore + 1);
            // Guards the index. With two boxes recorded before the pick, the new one is element 2,
            // which exists only if the list has grown.
            if (boxes.size() > boxesBefore) {
                EXPECT_EQ(boxes[boxesBefore], LoadTermString(r.asks));
            }
        } else {
            EXPECT_EQ(boxes.size(), boxesBefore) << boxes.back().toStdString();
        }
        if (r.check) {
            EXPECT_EQ(r.check(*frame), "");
        }
    }
}

// The main menu of a project of one build and of two.
TEST_F(MenuItems, EveryItemOfTheMainMenu) {
    // One table serves both projects, with the mode mask choosing between rows. Order carries
    // meaning: the view rows leave their views shown, closing the windows comes after them because
    // it needs open ones, and the exit item stands last, its dialog being rejected so that the
    // program goes on.
    const std::vector<Row> rows = {
        // File
        {ZEP_ID_PROJECT_NEW, Does::Disabled, "while a project is open"},
        {ZEP_ID_PROJECT_OPEN, Does::Disabled, "while a project is open"},
        {ZEP_ID_PROJECT_SAVE_AS, Does::OpensWindow, "QFileDialog"},
        {ZEP_ID_PROJECT_SAVE, Does::Runs, "saves the project into its folder", 3,
         [](CMainFrame&) -> std::string {
             // The prepare step deletes the options file, so the file found here must come from
             // this save. It may be written after the command has returned, hence the wait.
             return QTest::qWaitFor([] { return QFile::exists(ProjectOptionsFile()); }, 20000) ? "" : "not saved";
         },
         [] { QFile::remove(ProjectOptionsFile()); }},
        {ZEP_ID_RECENT_PROJECTS, Does::Disabled, "while a project is open"},
        // View
        {ZEP_ID_VIEW_FUNCTION_LIST, Does::ShowsView, "CFunctionView"},
        {ZEP_ID_VIEW_VARIABLE_LIST, Does::ShowsView, "CGlobalVariableView"},
        {ZEP_ID_VIEW_LABEL_LIST, Does::Removed},
        {ZEP_ID_VIEW_SOURCE_LIST, Does::Removed},
        {ZEP_ID_VIEW_CLASS_LIST, Does::ShowsView, "CClassDisplayView"},
        {ZEP_ID_VIEW_INCLUDE_LIST, Does::Removed},
        {ZEP_ID_VIEW_SECTION_LIST, Does::Removed},
        {ZEP_ID_VIEW_METRICS_LIST, Does::ShowsView, "metrics_base_view"},
        {ZEP_ID_VIEW_VENEER_LIST, Does::Removed},
        {ZEP_ID_VIEW_RECURSIVE_LIST, Does::ShowsView, "CRecursiveFunctionView"},
        {ZEP_ID_VIEW_SAME_ADDRESS_LIST, Does::Removed},
        {ZEP_ID_VIEW_VAR_MATRIX, Does::Removed},
        {ZEP_ID_VIEW_EVENT_HANDLER_LIST, Does::ShowsView, "CEventHandlerView"},
        {ZEP_ID_VIEW_CALLGRAPH, Does::ShowsView, "FunctionCallViewWindow"},
        {ZEP_ID_VIEW_CLASS_RELATION_GRAPH, Does::ShowsView, "ClassRelationViewWindow"},
        {ZEP_ID_VIEW_CLASS_HIERARCHY, Does::ShowsView, "class_hierarchy_view"},
        {ZEP_ID_VIEW_SOURCE_RELATION_GRAPH, Does::Removed},
        {ZEP_ID_VIEW_SOURCE_RELATION_LIST, Does::Removed},
        {ZEP_ID_VIEW_CLASS_RELATION_LIST, Does::ShowsView, "CClassRelListView"},
        {ZEP_ID_VIEW_OUTPUT, Does::ShowsView, "output_view"},
        {ZEP_ID_FULL_SCREEN, Does::Ticks, "full screen"},
        // Search
        {ZEP_ID_FIND_MATCH_CASE, Does::Ticks, "match case"},
        {ZEP_ID_FIND_WILDCARD, Does::Ticks, "wildcard"},
        {ZEP_ID_CALL_RELATION_SEARCH, Does::ShowsPane, "32994"},
        {ZEP_ID_NARROW_TARGETS, Does::OpensWindow, "FileDeGrepDialog"},
        {ZEP_ID_STACK_TOP_PATHS, Does::ShowsPane, "32980"},
        // Report
        {ZEP_ID_REPORT_CALLGRAPH, Does::OpensWindow, "CReportFunctioncallDlg"},
        {ZEP_ID_REPORT_SOURCE_RELATION2, Does::Removed},
        {ZEP_ID_REPORT_CLASS_RELATION2, Does::Disabled, "no partial class relation graph is open"},
        {ZEP_ID_REPORT_METRICS, Does::OpensWindow, "CReportMetricsDlg"},
        {ZEP_ID_REPORT_STACK_PATH, Does::Removed},
        {ZEP_ID_REPORT_VAR_ACCESS, Does::Removed},
        // Settings
        {ZEP_ID_OPTIONS, Does::OpensWindow, "CProjectTestDlg"},
        {ZEP_ID_SOURCE_ROOT, Does::OpensWindow, "CSourceRootSetDlg"},
        {ZEP_ID_SOURCE_PATH_OPTIONS, Does::OpensWindow, "COptPathPage"},
        {ZEP_ID_DELETE_NODE_LIST, Does::OpensWindow, "CDeleteNodeListDlg"},
        {ZEP_ID_UNDETECTED_LINK, Does::OpensWindow, "CUFuncVal_dlg"},
        {ZEP_ID_SELECT_ANALYSIS_FILES, Does::Removed},
        {ZEP_ID_CLEAR_NODE_RELATIONS, Does::Disabled, "no manual node relation"},
        {ZEP_ID_EDIT_SOURCE_PATH1, Does::OpensWindow, "CDlgEditTransPath"},
        {ZEP_ID_EDIT_SOURCE_PATH2, Does::Disabled, "one build", 1},
        {ZEP_ID_EDIT_SOURCE_PATH2, Does::OpensWindow, "CDlgEditTransPath", 2},
        // The tools button gives way to the user's tools.
        {ZEP_ID_32818, Does::Hidden, "external tools are set"},
        {1006, Does::Runs, "starts the external tool", 3,
         [](CMainFrame&) -> std::string {
             // The tool is a separate process and creates its mark whenever it gets to run, so the
             // file is waited for and not expected at once.
             return QTest::qWaitFor([] { return QFile::exists(ToolMark()); }, 10000) ? "" : "the tool did not run";
         }},
        // Window
        {ZEP_ID_CLOSE_ALL_DOCUMENTS, Does::Runs, "parks the single-view windows and leaves docked panes", 3,
         [](CMainFrame& f) -> std::string {
             // Both counters exist so that the check cannot pass on an empty case: at the end
             // there must have been at least one docked pane and at least one view in a window.
             int docked = 0, parked = 0;
             for (int id : {ZEP_ID_VIEW_FUNCTION_LIST, ZEP_ID_VIEW_VARIABLE_LIST, ZEP_ID_VIEW_CLASS_LIST, ZEP_ID_VIEW_RECURSIVE_LIST, ZEP_ID_VIEW_EVENT_HANDLER_LIST, ZEP_ID_VIEW_CALLGRAPH, ZEP_ID_VIEW_CLASS_RELATION_GRAPH, ZEP_ID_VIEW_CLASS_RELATION_LIST, ZEP_ID_VIEW_OUTPUT}) {
                 const bool shown = f.IsViewShown(id);
                 // A docked pane that is open has to survive the command. One that is docked but
                 // closed matches neither branch and is not counted, since it says nothing about
                 // what the command did.
                 if (f.Pane(id) && !f.IsPaneClosed(id)) {
                     if (!shown) return "docked pane " + std::to_string(id) + " was closed";
                     ++docked;
                 } else if (!f.Pane(id)) {
                     // A view without a pane lives in a window, which the command must have taken
                     // out of sight.
                     if (shown) return "window " + std::to_string(id) + " is still shown";
                     ++parked;
                 }
             }
             return docked && parked ? "" : "no docked pane or no window to tell by";
         }},
        // Help
        {ZEP_ID_HELP, Does::Runs, "opens the manual", 3,
         [](CMainFrame&) -> std::string { return HelpPages().empty() ? "no page opened" : ""; }},
        {ZEP_ID_SUPPORT_INFO, Does::Disabled, "support information"},
        {ZEP_ID_APP_ABOUT, Does::OpensWindow, "CAboutDlg"},
        {ZEP_ID_APP_EXIT, Does::OpensWindow, "CCloseMainDlg"},
    };
    // The two projects the table is driven for. An empty second object means a project of one
    // build, and the mode has to agree with that.
    struct Build {
        const char *name, *object1, *object2;
        int mode;
    };
    // Installed in place of the real opener, so the help row is judged by the recorded page and
    // nothing outside the program is started. The empty function set at the end takes the recorder
    // out again.
    SetHelpOpenerForTest([](const QString& url) {
        HelpPages().push_back(url);
        return true;
    });
    // The list of external tools is global, so it is emptied before the one tool of this test is
    // put in. Running "touch" with the mark's path creates the file that the tool's row looks for,
    // and having a tool set is also what keeps the plain tools button out of the menu.
    ToolList().clear();
    ToolList().emplace_back(QStringLiteral("mark"), QStringLiteral("touch"));
    ToolMark() = dir.filePath(QStringLiteral("tool-ran"));
    ToolList().back().arguments = ToolMark();
    for (const Build& b : {Build{"firmware", "firmware/firmware.elf", "", 1},
                           Build{"pair", "cmp/thumb-pair-v1.elf", "cmp/thumb-pair-v2.elf", 2}}) {
        SCOPED_TRACE(b.name);
        std::string why;
        ASSERT_EQ(OpenNewProject(b.name, b.object1, b.object2, &why), 0) << why;
        WaitUntilOpen();
        DriveBar(rows, b.mode);
        // The frame goes first, because its views show symbols of both programs and must not
        // outlive them. Closing the programs and resetting the difference manager and the project
        // services afterwards lets the second project start from the same state as the first.
        frame.reset();
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        FunctionDiffManager::Instance().Reset();
        ResetProjectLifecycleServices();
        HelpPages().clear();
        QFile::remove(ToolMark());
    }
    // Tools and help opener are shared by the whole process; left set, they would change the menus
    // and the help of tests that run after this one.
    ToolList().clear();
    SetHelpOpenerForTest({});
}

// The whole call graph's menu on a function of the build.
TEST_F(MenuItems, EveryItemOfTheCallGraphMenu) {
    std::string why;
    ASSERT_EQ(OpenNewProject("classes", "classes/x86_64/v1/classes.elf", "", &why), 0) << why;
    WaitUntilOpen();
    frame->ShowViewWindow(ZEP_ID_VIEW_CALLGRAPH);
    auto* window = frame->findChild<FunctionCallViewWindow*>();
    ASSERT_NE(window, nullptr);
    function_call_view& view = window->View();
    CGraphNode* node = nullptr;
    // Looks the function up by a part of its name among the function nodes, since the full name
    // carries its signature. A node's map key doubles as its name id, which is why it can be
    // turned into text directly.
    for (const auto& [key, n] : view.GetGraphAttribute()->nodes)
        if (n->IsFunctionKind() && CZpProgram::IdToStr(key) &&
            std::string(CZpProgram::IdToStr(key)).find("Canvas::draw") != std::string::npos)
            node = n.get();
    ASSERT_NE(node, nullptr);
    // The folding rows need something to fold: on a function without callees the folded flag could
    // never be set.
    ASSERT_FALSE(node->callees.empty());
    // The node in the middle of the window, where the clicks go.
    auto at = [&] {
        // Inverts the view's mapping, in which a point appears at (x + 100) * zoom + scroll. For a
        // window 800 wide, a node at x = 300 and zoom 0.5, the scroll becomes 400 - 200 = 200, and
        // the node then appears at 400. It is computed again for each click because a command may
        // have moved or zoomed the graph.
        view.scrollX = int(window->width() / 2 - (node->x + 100) * view.zoom);
        view.scrollY = int(window->height() / 2 - (node->y + 100) * view.zoom);
        return QPoint(window->width() / 2, window->height() / 2);
    };
    auto rightClick = [&] { QTest::mouseClick(window, Qt::RightButton, {}, at()); };
    // Builds a check for one flag of the node. The node's pointer and both arguments are captured
    // by value, because the returned function is kept in the table and runs long after this call
    // has ended.
    auto flagged = [node](std::uint32_t flag, bool on) {
        return [node, flag, on](CMainFrame&) -> std::string {
            return bool(node->flags & flag) == on ? "" : on ? "flag not set" : "flag still set";
        };
    };
    auto partials = [this] { return std::size_t(frame->findChildren<function_call_view_partial*>().size()); };
    std::size_t partialsBefore = 0;
    // Exactly one more than the count taken by the row's prepare step; two windows for one command
    // would fail as well as none.
    auto onePartialMore = [&](CMainFrame&) -> std::string {
        return QTest::qWaitFor([&] { return partials() == partialsBefore + 1; }, 20000) ? "" : "no partial call graph";
    };
    auto countPartials = [&] { partialsBefore = partials(); };
    // Polls for the graph to be present again, for up to a minute, since the new layout is not
    // expected to be finished when the command returns.
    auto showsGraphAgain = [&view](CMainFrame&) -> std::string {
        return QTest::qWaitFor([&] { return view.graphPresent && view.GetGraphAttribute(); }, 60000) ? "" : "no graph";
    };
    auto sourcesOfBuild = SearchSourcesOfClasses;
    // The rows build on each other. Hiding the node gives the hidden-node list and the restore
    // command something to act on, and each folding row is followed by the row that unfolds again.
    // The restoring commands ask first, which is what the numbers at the end of their rows are
    // for.
    const std::vector<Row> rows = {
        {ZEP_ID_IMPACT_OWN_VIEW_GRAPH, Does::Runs, "opens the partial call graph", 3, onePartialMore, countPartials},
        {ZEP_ID_DESELECT, Does::Runs, "clears the selection", 3,
         [&view](CMainFrame&) -> std::string { return view.selectedNodes.empty() ? "" : "still selected"; },
         [&] { QTest::mouseClick(window, Qt::LeftButton, {}, at()); }},
        {ZEP_ID_TOGGLE_NODE_HIDDEN, Does::Runs, "hides the node", 3, flagged(CGraphNode::kHidden, true)},
        {ZEP_ID_HIDDEN_NODE_LIST, Does::OpensWindow, "CHideNodeListDlg"},
        {ZEP_ID_RESTORE_HIDDEN_NODES, Does::Runs, "shows every hidden node again", 3, flagged(CGraphNode::kHidden, false), {}, 83},
        {ZEP_ID_FOLD_CALLEES_ALL, Does::Runs, "folds the callees", 3, flagged(CGraphNode::kFolded, true)},
        {ZEP_ID_RESTORE_FOLDED_NODES, Does::Runs, "unfolds every node", 3, flagged(CGraphNode::kFolded, false), {}, 84},
        {ZEP_ID_FOLD_CALLEES_UNSHARED, Does::Runs, "folds the callees no other node calls", 3, flagged(CGraphNode::kFolded, true)},
        {ZEP_ID_RESTORE_ALL, Does::Runs, "puts everything back", 3, flagged(CGraphNode::kFolded, false), {}, 86},
        {ZEP_ID_RESTORE_MOVED_NODES, Does::Disabled, "no node was moved"},
        {ZEP_ID_PROGRAM_VIEW, Does::Activates, "CMWinView", 3, {}, sourcesOfBuild},
        {ZEP_ID_PROGRAM_VIEW_2, Does::Hidden, "one build"},
        {ZEP_ID_IMPACT_OWN_VIEW_LEVEL, Does::OpensWindow, "CDlgCallGraphLevelSelect"},
        {ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH, Does::Runs, "opens the partial call graph without its graph", 3, onePartialMore,
         [&] {
             // Partial graphs opened by earlier rows are closed before counting, so that the
             // request cannot be answered by a window that is already open. The wait lets the
             // closed windows really go before the new base count is taken.
             for (QMdiSubWindow* child : frame->MdiArea()->subWindowList())
                 if (child->findChild<function_call_view_partial*>()) child->close();
             QTest::qWaitFor([&] { return partials() == 0; }, 5000);
             countPartials();
         }},
        {ZEP_ID_CLASS_RELATION_GRAPH, Does::Activates, "ClassRelationViewWindow", 3, {}, [&] { Hide(*frame, ZEP_ID_VIEW_CLASS_RELATION_GRAPH); }},
        {ZEP_ID_SHOW_METRICS, Does::Runs, "shows the metrics window on the graph", 3,
         [window](CMainFrame&) -> std::string {
             // The metrics window is sought below the graph's window by the name of its class, and
             // it must be visible; one that merely exists is not accepted.
             for (QWidget* w : window->findChildren<QWidget*>())
                 if (TypeName(w) == "CGraphMetricsWnd" && w->isVisible()) return "";
             return "no metrics window";
         }},
        {ZEP_ID_GRAPH_REPORT, Does::OpensWindow, "CReportFunctioncallDlg"},
        {ZEP_ID_EXCLUDE_FROM_GRAPH, Does::OpensWindow, "CDeleteNodeListDlg"},
        {ZEP_ID_UNDETECTED_LINK, Does::OpensWindow, "CUFuncVal_dlg"},
        {ZEP_ID_NODE_JUMP_FUNCTION_LIST, Does::Activates, "CFunctionView", 3, {}, [&] { Hide(*frame, ZEP_ID_VIEW_FUNCTION_LIST); }},
        {ZEP_ID_NODE_JUMP_FUNCTION_LIST, Does::Activates, "CFunctionView", 3, {}, [&] { BehindAnotherTab(*frame, ZEP_ID_VIEW_FUNCTION_LIST); }},
        {ZEP_ID_NODE_JUMP_VARIABLE_LIST, Does::Disabled, "a function"},
        {ZEP_ID_NODE_JUMP_CLASS_LIST, Does::Activates, "CClassDisplayView", 3, {}, [&] { Hide(*frame, ZEP_ID_VIEW_CLASS_LIST); }},
        {ZEP_ID_NODE_JUMP_CLASS_LIST, Does::Activates, "CClassDisplayView", 3, {}, [&] { BehindAnotherTab(*frame, ZEP_ID_VIEW_CLASS_LIST); }},
        // Last: the new layout makes new nodes.
        {ZEP_ID_GRAPH_REDRAW, Does::Runs, "lays the graph out again", 3, showsGraphAgain, {}, 87},
    };
    DriveContext(rows, rightClick);
}

// The context menu of both symbol lists on a function and on a variable of
// a build with classes.
TEST_F(MenuItems, EveryItemOfTheListMenus) {
    std::string why;
    ASSERT_EQ(OpenNewProject("classes", "classes/x86_64/v1/classes.elf", "", &why), 0) << why;
    WaitUntilOpen();
    CGraphAttribute* graph = CCallGraphTable::Instance()->MainGraph();
    ASSERT_NE(graph, nullptr);
    auto partials = [this] { return std::size_t(frame->findChildren<function_call_view_partial*>().size()); };
    std::size_t partialsBefore = 0;
    // A request for a graph already open shows that window: none is open.
    auto countPartials = [&] {
        for (QMdiSubWindow* child : frame->MdiArea()->subWindowList())
            if (child->findChild<function_call_view_partial*>()) child->close();
        QTest::qWaitFor([&] { return partials() == 0; }, 5000);
        // Taken after the closing, so it is normally 0. If a window did not go away in time, the
        // count includes it and the check still requires a further one.
        partialsBefore = partials();
    };
    auto onePartialMore = [&](CMainFrame&) -> std::string {
        // More than before is enough, not exactly one more, since the commands that open a graph
        // per symbol share this check with those that open one for the selection.
        return QTest::qWaitFor([&] { return partials() > partialsBefore; }, 20000) ? "" : "no partial call graph";
    };
    auto sourcesOfBuild = SearchSourcesOfClasses;
    int excludedBefore = 0;
    // Called with a null argument, the function serves as a counter of the exclusion list. The
    // count is taken in the prepare step and compared afterwards.
    auto countExcluded = [&] { excludedBefore = ProjectManager::Instance().UpdateExcludeMenuItem(nullptr); };
    auto oneExcludedMore = [&](CMainFrame&) -> std::string {
        return ProjectManager::Instance().UpdateExcludeMenuItem(nullptr) > excludedBefore ? "" : "not in the exclusion list";
    };
    auto clearClipboard = [] { QApplication::clipboard()->clear(); };
    // Right clicks on the item of the symbol, selected first.
    auto clickOn = [&](ZEPCListView& list, treelist::HTREEITEM& item, std::uint64_t nameId) {
        // Returns the function that opens the menu for one row. It finds the row by its name id
        // each time and writes the handle back to the caller's variable, because a handle
        // remembered from before may no longer stand for the symbol once the list has been filled
        // anew.
        return [&list, &item, nameId] {
            treelist::CTreeListCtrl& pane = list.LeftPane();
            item = FindItem(pane, [&](treelist::HTREEITEM i) {
                const tag_TreeDataCommon* row = list.RowOf(pane, i);
                return row && row->node1 && row->node1->nameId == nameId;
            });
            // This assertion leaves just the click function. The menu then does not open, and the
            // driver adds its own message that there was none.
            ASSERT_NE(item, 0u) << "the row went away";
            list.PanePair().EnsureVisible(item);
            // The commands act on the selection, so whatever an earlier row left selected is
            // removed before the one symbol is selected.
            list.PanePair().DeselectItems(0, true);
            list.PanePair().SelectItem(item, true);
            QTest::mouseClick(pane.Widget()->viewport(), Qt::RightButton, {}, ItemPoint(pane, item));
        };
    };
    auto hiddenInGraph = [graph](std::uint64_t nameId) {
        return [graph, nameId](CMainFrame&) -> std::string {
            // The node is looked up by id when the check runs and not captured beforehand; a node
            // that has vanished from the graph counts as not hidden.
            const CGraphNode* n = graph->FindNode(nameId);
            return n && (n->flags & CGraphNode::kHidden) ? "" : "the node is not hidden";
        };
    };

    {
        SCOPED_TRACE("function list");
        frame->ShowViewWindow(ZEP_ID_VIEW_FUNCTION_LIST);
        auto* list = dynamic_cast<CFunctionView*>(frame->ViewWidget(ZEP_ID_VIEW_FUNCTION_LIST));
        ASSERT_NE(list, nullptr);
        treelist::HTREEITEM item = 0;
        // The list is filled once the project's views are.
        QTest::qWaitFor([&] {
            // The search doubles as the wait: it is repeated until the function's row turns up or
            // the time is over, and the handle found last stays in item.
            item = FindItem(list->LeftPane(), [&](treelist::HTREEITEM i) {
                const tag_TreeDataCommon* row = list->RowOf(list->LeftPane(), i);
                const char* name = row && row->node1 ? CZpProgram::IdToStr(row->node1->nameId) : nullptr;
                return name && std::string(name).find("Canvas::draw") != std::string::npos;
            });
            return item != 0;
        }, 30000);
        ASSERT_NE(item, 0u) << RowNames(*list);
        // From here on the symbol is known by its name id, which stays the same when the list
        // changes its rows.
        const std::uint64_t draw = list->RowOf(list->LeftPane(), item)->node1->nameId;
        ASSERT_NE(graph->FindNode(draw), nullptr);
        // Rows that alter the symbol itself stand at the end: hiding it in the graph and excluding
        // it would change what the impact and jump items before them find. Rows that jump to
        // another view hide that view first, so that it has to be brought back.
        const std::vector<Row> rows = {
            {ZEP_ID_PROGRAM_VIEW, Does::Activates, "CMWinView", 3, {}, sourcesOfBuild},
            {ZEP_ID_EXTERNAL_EDITOR, Does::Hidden, "no external editor"},
            {ZEP_ID_PROGRAM_DIFF_VIEW, Does::Hidden, "one build"},
            {ZEP_ID_IMPACT_ONE_VIEW_LEVEL, Does::OpensWindow, "CDlgCallGraphLevelSelect"},
            {ZEP_ID_IMPACT_OWN_VIEW_LEVEL, Does::OpensWindow, "CDlgCallGraphLevelSelect"},
            {ZEP_ID_IMPACT_ONE_VIEW_GRAPH, Does::Runs, "opens the partial call graph of the selection", 3, onePartialMore, countPartials},
            {ZEP_ID_IMPACT_ONE_VIEW_NO_GRAPH, Does::Runs, "the same without its graph", 3, onePartialMore, countPartials},
            {ZEP_ID_IMPACT_OWN_VIEW_GRAPH, Does::Runs, "opens a partial call graph per symbol", 3, onePartialMore, countPartials},
            {ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH, Does::Runs, "the same without its graph", 3, onePartialMore, countPartials},
            {ZEP_ID_CLASS_RELATION_GRAPH, Does::Activates, "ClassRelationViewWindow", 3, {}, [&] { Hide(*frame, ZEP_ID_VIEW_CLASS_RELATION_GRAPH); }},
            {ZEP_ID_COPY_ITEM, Does::Runs, "copies the focused cell", 3,
             [](CMainFrame&) { return ClipboardHolds(QStringLiteral("draw")); }, clearClipboard},
            {ZEP_ID_COPY_ROWS, Does::Runs, "copies the selected rows", 3,
             [](CMainFrame&) { return ClipboardHolds(QStringLiteral("draw")); }, clearClipboard},
            {ZEP_ID_CSV_EXPORT, Does::OpensWindow, "CListOutFileSelectDlg"},
            {ZEP_ID_JUMP_CLASS_LIST, Does::Activates, "CClassDisplayView", 3, {}, [&] { Hide(*frame, ZEP_ID_VIEW_CLASS_LIST); }},
            {ZEP_ID_JUMP_METRICS_LIST, Does::Activates, "metrics_base_view", 3, {}, [&] { Hide(*frame, ZEP_ID_VIEW_METRICS_LIST); }},
            {840, Does::Hidden, "no function shares its address"},
            {ZEP_ID_LINK_UNDETECTED, Does::OpensWindow, "CUFuncVal_dlg"},
            {ZEP_ID_JUMP_FUNCTION_LIST, Does::Removed}, {ZEP_ID_CSV_EXPORT_ALL_FUNCTIONS, Does::Removed}, {ZEP_ID_JUMP_SOURCE_LIST_1, Does::Removed},
            {ZEP_ID_JUMP_SOURCE_LIST_2, Does::Removed}, {ZEP_ID_JUMP_VARIABLE_LIST, Does::Removed}, {ZEP_ID_SOURCE_RELATION_GRAPH, Does::Removed},
            {ZEP_ID_HIDE_ON_GRAPH, Does::Runs, "hides the node in the graph", 3, hiddenInGraph(draw)},
            {ZEP_ID_EXCLUDE_FROM_GRAPH, Does::Runs, "puts the function in the exclusion list", 3, oneExcludedMore, countExcluded},
        };
        DriveContext(rows, clickOn(*list, item, draw));
    }
    {
        SCOPED_TRACE("variable list");
        frame->ShowViewWindow(ZEP_ID_VIEW_VARIABLE_LIST);
        auto* list = dynamic_cast<CGlobalVariableView*>(frame->ViewWidget(ZEP_ID_VIEW_VARIABLE_LIST));
        ASSERT_NE(list, nullptr);
        treelist::HTREEITEM item = 0;
        QTest::qWaitFor([&] {
            // The row is accepted if its symbol is also a variable node of the graph, because the
            // impact items need a node to start from. The static member is chosen so that the jump
            // to the class list has a row to arrive at.
            item = FindItem(list->LeftPane(), [&](treelist::HTREEITEM i) {
                const tag_TreeDataCommon* row = list->RowOf(list->LeftPane(), i);
                const CGraphNode* n = row && row->node1 ? graph->FindNode(row->node1->nameId) : nullptr;
                const char* name = n ? CZpProgram::IdToStr(n->key) : nullptr;
                // A static member: the class list holds it too.
                return n && n->IsVariableKind() && name && std::string(name).find("Shape::count") != std::string::npos;
            });
            return item != 0;
        }, 30000);
        ASSERT_NE(item, 0u) << "no variable of the graph in the list: " << RowNames(*list);
        const std::uint64_t variable = list->RowOf(list->LeftPane(), item)->node1->nameId;
        const QString name = QString::fromUtf8(CZpProgram::IdToStr(variable));
        // Differs from the function's table where the symbol kind matters: there is no jump to the
        // metrics list and no undetected link, and the class list jump is checked further, for
        // having selected the member that this variable defines.
        const std::vector<Row> rows = {
            {ZEP_ID_PROGRAM_VIEW, Does::Activates, "CMWinView", 3, {}, sourcesOfBuild},
            {ZEP_ID_EXTERNAL_EDITOR, Does::Hidden, "no external editor"},
            {ZEP_ID_PROGRAM_DIFF_VIEW, Does::Hidden, "one build"},
            {ZEP_ID_IMPACT_ONE_VIEW_LEVEL, Does::OpensWindow, "CDlgCallGraphLevelSelect"},
            {ZEP_ID_IMPACT_OWN_VIEW_LEVEL, Does::OpensWindow, "CDlgCallGraphLevelSelect"},
            {ZEP_ID_IMPACT_ONE_VIEW_GRAPH, Does::Runs, "opens the partial call graph of the selection", 3, onePartialMore, countPartials},
            {ZEP_ID_IMPACT_ONE_VIEW_NO_GRAPH, Does::Runs, "the same without its graph", 3, onePartialMore, countPartials},
            {ZEP_ID_IMPACT_OWN_VIEW_GRAPH, Does::Runs, "opens a partial call graph per symbol", 3, onePartialMore, countPartials},
            {ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH, Does::Runs, "the same without its graph", 3, onePartialMore, countPartials},
            {ZEP_ID_CLASS_RELATION_GRAPH, Does::Activates, "ClassRelationViewWindow", 3, {}, [&] { Hide(*frame, ZEP_ID_VIEW_CLASS_RELATION_GRAPH); }},
            {ZEP_ID_COPY_ITEM, Does::Runs, "copies the focused cell", 3, [name](CMainFrame&) { return ClipboardHolds(name); },
             clearClipboard},
            {ZEP_ID_COPY_ROWS, Does::Runs, "copies the selected rows", 3, [name](CMainFrame&) { return ClipboardHolds(name); },
             clearClipboard},
            {ZEP_ID_CSV_EXPORT, Does::OpensWindow, "CListOutFileSelectDlg"},
            {ZEP_ID_JUMP_CLASS_LIST, Does::Activates, "CClassDisplayView", 3,
             [variable](CMainFrame& f) { return StaticMemberSelected(f, variable, true); }, [&] { Hide(*frame, ZEP_ID_VIEW_CLASS_LIST); }},
            {ZEP_ID_NODE_JUMP_FUNCTION_LIST, Does::Hidden, "a variable"},
            {ZEP_ID_JUMP_FUNCTION_LIST, Does::Removed}, {ZEP_ID_CSV_EXPORT_ALL_FUNCTIONS, Does::Removed}, {ZEP_ID_LINK_UNDETECTED, Does::Removed}, {ZEP_ID_JUMP_METRICS_LIST, Does::Removed},
            {ZEP_ID_JUMP_SOURCE_LIST_1, Does::Removed}, {ZEP_ID_JUMP_SOURCE_LIST_2, Does::Removed}, {ZEP_ID_JUMP_VARIABLE_LIST, Does::Removed}, {ZEP_ID_SOURCE_RELATION_GRAPH, Does::Removed},
            {ZEP_ID_HIDE_ON_GRAPH, Does::Runs, "hides the node in the graph", 3, hiddenInGraph(variable)},
            {ZEP_ID_EXCLUDE_FROM_GRAPH, Does::Runs, "puts the variable in the exclusion list", 3, oneExcludedMore, countExcluded},
        };
        DriveContext(rows, clickOn(*list, item, variable));
    }
}

// The call chain list's menu on the root row of a partial call graph's
// callee chains.
TEST_F(MenuItems, EveryItemOfTheCallChainMenu) {
    std::string why;
    ASSERT_EQ(OpenNewProject("classes", "classes/x86_64/v1/classes.elf", "", &why), 0) << why;
    WaitUntilOpen();
    CGraphAttribute* graph = CCallGraphTable::Instance()->MainGraph();
    ASSERT_NE(graph, nullptr);
    const CGraphNode* draw = nullptr;
    for (const auto& [key, n] : graph->nodes)
        if (n->IsFunctionKind() && CZpProgram::IdToStr(key) &&
            std::string(CZpProgram::IdToStr(key)).find("Canvas::draw") != std::string::npos)
            draw = n.get();
    ASSERT_NE(draw, nullptr);
    // The chains below the function must have a second level, as the collapse and expand rows work
    // on the root row's children.
    ASSERT_FALSE(draw->callees.empty());
    // The partial call graph of the function, as the call graph's menu opens it.
    ZEPNotify_ViewPopUpCallGraphAllParam request;
    // The fields are filled in before the request is wrapped, because the any holds its own copy
    // and would not see later changes. A single key asks for the graph of this one function.
    request.nodeIds = {draw->key};
    request.callerDepth = request.calleeDepth = -2;
    request.listKind = -1;
    std::any payload = request;
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_POPUP_CALLGRAPH_39, payload, ZEP_OBSERVER_CALLGRAPH, false, 0);
    PartialCallGraphFrm* partial = nullptr;
    // The condition also assigns the window it finds, so partial is valid once the wait has
    // succeeded. It asks for the callee pane as well, which the frame may not have yet when it
    // first appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (partial = frame->findChild<PartialCallGraphFrm*>()) && partial->CalleePaths(); },
                                20000));
    auto* chains = dynamic_cast<call_stack_list_view*>(partial->CalleePaths());
    QMdiSubWindow* child = nullptr;
    // Finds the window of the document area that contains the graph's frame; it is needed to bring
    // the chains back in front after a row has opened another view.
    for (QMdiSubWindow* w : frame->MdiArea()->subWindowList())
        if (w->isAncestorOf(partial)) child = w;
    ASSERT_NE(child, nullptr);
    // A click reaches the chains only while their page is the current one. The tab widget is found
    // by asking each for the page, so this does not depend on how the frame nests its tabs.
    auto showChains = [&] {
        for (QTabWidget* tabs : partial->findChildren<QTabWidget*>())
            if (tabs->indexOf(chains) >= 0) tabs->setCurrentWidget(chains);
    };
    showChains();
    treelist::CTreeListCtrl& tree = chains->firstTree;
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.GetChildItem(treelist::TVI_ROOT) != 0; }, 20000)) << "no chains";
    const treelist::HTREEITEM root = tree.GetChildItem(treelist::TVI_ROOT);
    ASSERT_NE(tree.GetChildItem(root), 0u) << "the root row has no callee";
    // Activates the window, turns to the chains' page and selects the root before each click. Jump
    // rows leave another view in front, and without this the next click would not land on a
    // visible tree.
    auto rightClick = [&] {
        frame->MdiArea()->setActiveSubWindow(child);
        showChains();
        tree.SelectItem(root);
        QTest::mouseClick(tree.Widget()->viewport(), Qt::RightButton, {}, ItemPoint(tree, root));
    };
    auto clearClipboard = [] { QApplication::clipboard()->clear(); };
    auto checked = [&](bool on) {
        return [&, on](CMainFrame&) -> std::string {
            // The marks are keyed from 0 while item handles start at 1, so a root with handle 1 is
            // looked up under 0. A missing entry means unchecked, the same as an entry whose mark
            // is off.
            const auto& marks = *chains->GetReviewMarkMap();
            auto it = marks.find(int(root) - 1);
            return (it != marks.end() && it->second.checked) == on ? "" : on ? "not checked" : "still checked";
        };
    };
    auto markedInGraph = [&](bool on) {
        return [&, on](CMainFrame&) -> std::string {
            const CGraphNode* n = partial->GraphPane() ? partial->GraphPane()->GetRootNode() : nullptr;
            if (!n) return "no root node";
            // Either of the two path marks counts as the check being shown; the test does not care
            // which one the graph uses for this chain.
            const bool marked = n->flags & (CGraphNode::kPathMarkA | CGraphNode::kPathMarkB);
            return marked == on ? "" : on ? "the graph does not show the check" : "the graph still shows the check";
        };
    };
    // Reads the expanded bit of the root row. The table collapses first and expands after, so each
    // of the two rows has a change to make.
    auto expanded = [&](bool on) {
        return [&, on](CMainFrame&) -> std::string {
            const bool open = tree.GetItemState(root, treelist::TVIS_EXPANDED, 0) & treelist::TVIS_EXPANDED;
            return open == on ? "" : on ? "collapsed" : "expanded";
        };
    };
    // The four check rows form a sequence: the row is checked, the check is carried to the graph,
    // the graph is cleared, and then the row itself is unchecked. The graph's marks and the list's
    // marks are separate states, each judged by its own function.
    const std::vector<Row> rows = {
        {ZEP_ID_PROGRAM_VIEW_2, Does::Hidden, "one build"},
        {ZEP_ID_EXTERNAL_EDITOR_2, Does::Hidden, "one build"},
        {ZEP_ID_PROGRAM_DIFF_VIEW, Does::Hidden, "one build"},
        {ZEP_ID_EXTERNAL_EDITOR, Does::Hidden, "no external editor"},
        {ZEP_ID_COPY_ITEM, Does::Runs, "copies the focused cell", 3,
         [](CMainFrame&) { return ClipboardHolds(QStringLiteral("draw")); }, clearClipboard},
        {ZEP_ID_COPY_ROWS, Does::Runs, "copies the selected row", 3,
         [](CMainFrame&) { return ClipboardHolds(QStringLiteral("draw")); }, clearClipboard},
        {ZEP_ID_CHECK_SELECTED_ROWS, Does::Runs, "checks the selected rows", 3, checked(true)},
        {ZEP_ID_CHECKS_TO_GRAPH, Does::Runs, "shows the checks in the graph", 3, markedInGraph(true)},
        {ZEP_ID_CLEAR_GRAPH_CHECKS, Does::Runs, "clears the checks in the graph", 3, markedInGraph(false)},
        {ZEP_ID_UNCHECK_SELECTED_ROWS, Does::Runs, "unchecks the selected rows", 3, checked(false)},
        {ZEP_ID_JUMP_MEMBER_CALLERS, Does::Hidden, "callee chains"},
        {ZEP_ID_JUMP_FUNCTION_LIST, Does::Activates, "CFunctionView", 3, {}, [&] { Hide(*frame, ZEP_ID_VIEW_FUNCTION_LIST); }},
        {ZEP_ID_JUMP_FUNCTION_LIST_2, Does::Hidden, "one build"},
        {ZEP_ID_JUMP_VARIABLE_LIST, Does::Hidden, "a function"},
        {ZEP_ID_JUMP_VARIABLE_LIST_2, Does::Hidden, "one build"},
        {ZEP_ID_JUMP_CLASS_LIST, Does::Activates, "CClassDisplayView", 3, {}, [&] { Hide(*frame, ZEP_ID_VIEW_CLASS_LIST); }},
        {ZEP_ID_JUMP_CLASS_LIST_2, Does::Hidden, "one build"},
        {ZEP_ID_COLLAPSE_TREE, Does::Runs, "collapses every row", 3, expanded(false)},
        {ZEP_ID_EXPAND_TREE, Does::Runs, "expands every row", 3, expanded(true)},
        // Last: the source view covers the partial call graph.
        {ZEP_ID_PROGRAM_VIEW, Does::Activates, "CMWinView", 3, {}, SearchSourcesOfClasses},
    };
    DriveContext(rows, rightClick);
}

// The two-source relation list's menu on a pair of the build's sources.
TEST_F(MenuItems, EveryItemOfTheSourceRelationListMenu) {
    std::string why;
    ASSERT_EQ(OpenNewProject("classes", "classes/x86_64/v1/classes.elf", "", &why), 0) << why;
    WaitUntilOpen();
    CFileRelListView* list = SourceRelationList(*frame);
    ASSERT_NE(list, nullptr);
    frame->ShowViewWindow(ZEP_ID_VIEW_SOURCE_RELATION_LIST);
    treelist::CTreeListCtrl& rows = list->ShowingList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows.GetChildItem(treelist::TVI_ROOT) != 0; }, 30000)) << "no pair";
    const treelist::HTREEITEM pair = rows.GetChildItem(treelist::TVI_ROOT);
    auto rightClick = [&] {
        // The pair is selected again before each click because commands such as the pair graph put
        // another window in front in between.
        rows.SelectItem(pair);
        QTest::mouseClick(rows.Widget()->viewport(), Qt::RightButton, {}, ItemPoint(rows, pair));
    };
    auto windows = [this] { return frame->MdiArea()->subWindowList().size(); };
    qsizetype windowsBefore = 0;
    // The pair's window in front, its graph laid out by vq with the pair's
    // two file boxes apart, and the pair's related symbols listed below.
    auto pairWindow = [&](CMainFrame& f) -> std::string {
        // Returns the first reason that applies, going from coarse to fine: a new window, the pair
        // sent by the list, the view in front, its pair, the layout, the listed symbols and last
        // the picture. Each stage relies on the one before, so keep the order.
        if (!QTest::qWaitFor([&] { return windows() > windowsBefore; }, 20000)) return "no pair graph window";
        // Exactly one opened pair is expected because this row is the first of its table; running
        // it twice, or after another pair, would need a different way to find the pair that was
        // sent.
        if (list->OpenedPairs().size() != 1) return "the list sent no pair";
        const ZEPNotify_FileRelationSelectParam& sent = list->OpenedPairs().begin()->second;
        auto* view = qobject_cast<file_relation_view_partial*>(
            qobject_cast<ZepFrame*>(f.MdiArea()->activeSubWindow()->widget())->View());
        if (!view) return "in front: " + ActiveViewType(f);
        if (!QTest::qWaitFor([&] { return view->GraphPane() && view->PairLoaded(); }, 5000)) return "no pair in the window";
        if (view->PairSelection().pairKey != sent.pairKey) return "another pair";
        file_relation_view2& graph = dynamic_cast<PairGraphPaneWindow&>(*view->GraphPane()).Pair();
        auto* table = CCallGraphTable::Instance();
        // A ready graph is not enough while layout requests are still waiting: the boxes might not
        // have their final places, and the overlap test below would judge them too early.
        if (!QTest::qWaitFor([&] { return graph.ready() && table->LayoutRequestCount() == 0; }, 60000))
            return "the pair graph was not laid out";
        CGraphAttribute* g = graph.GetGraphAttribute();
        if (!g || g->nodes.size() != 2) return "the pair graph has not two file boxes";
        const CGraphNode* a = g->FindNode(sent.graphKey1);
        const CGraphNode* b = g->FindNode(sent.graphKey2);
        if (!a || !b) return "the pair graph's boxes are not the pair's files";
        const QRect boxA(a->x, a->y, a->width, a->height), boxB(b->x, b->y, b->width, b->height);
        // An empty rectangle means a box that never got a size. Boxes that overlap, for instance
        // both left at the same origin, show that no layout was applied.
        if (boxA.isEmpty() || boxB.isEmpty() || boxA.intersects(boxB)) return "the file boxes are not laid out";
        auto& detail = dynamic_cast<file_relation_view3&>(*view->DetailPane());
        // Collects the symbols listed for each of the two files. Both sides must have some, since
        // a pair is related through at least one symbol on either side.
        std::string names[2];
        for (int k = 0; k < 2; ++k)
            for (const CGraphNode* row : detail.Model().rows[k]) names[k] += row->GetName().toStdString() + " ";
        if (names[0].empty() || names[1].empty()) return "the pair's symbols are not listed: " + names[0] + "| " + names[1];
        std::fprintf(stderr, "pair %s | %s\n", names[0].c_str(), names[1].c_str());
        // Lets queued events such as repaints run, so that the picture shows the window in its
        // final state.
        PumpQueued();
        const QImage picture = view->grab().toImage();
        picture.save(apptest::TestOutputFolder() + QStringLiteral("/source_pair_window.png"));
        // Both panes are drawn: far more than a few pixels of each differ from its background.
        for (int which = 0; which < 2; ++which) {
            const QWidget* pane = view->Frame()->OnGetPane(which);
            const QRect r(pane->mapTo(view, QPoint(0, 0)), pane->size());
            // The colour two pixels inside the lower right corner is taken as the pane's
            // background, on the expectation that nothing is drawn in that corner.
            const QRgb background = picture.pixel(r.right() - 2, r.bottom() - 2);
            int drawn = 0;
            // Samples every second pixel in both directions, a quarter of the area. The limit of
            // area / 400 is thus one percent of the samples: a pane of 400 by 200 gives 20000
            // samples and needs 200 that differ from the background.
            for (int y = r.top(); y < r.bottom(); y += 2)
                for (int x = r.left(); x < r.right(); x += 2) drawn += picture.pixel(x, y) != background;
            if (drawn < r.width() * r.height() / 400) return which ? "the symbol pane is empty" : "the graph pane is empty";
        }
        return "";
    };
    const std::vector<Row> rows_ = {
        {ZEP_ID_PAIR_GRAPH, Does::Runs, "opens the pair's file graph", 3, pairWindow, [&] { windowsBefore = windows(); }},
        // The sources of the fixture: the copied pair names one of them.
        {ZEP_ID_COPY_ITEM, Does::Runs, "copies the focused cell", 3, [](CMainFrame&) { return ClipboardHolds(QStringLiteral(".cpp")); },
         [] { QApplication::clipboard()->clear(); }},
        {ZEP_ID_COPY_ROWS, Does::Runs, "copies the selected rows", 3, [](CMainFrame&) { return ClipboardHolds(QStringLiteral(".cpp")); },
         [] { QApplication::clipboard()->clear(); }},
        {ZEP_ID_CSV_EXPORT, Does::OpensWindow, "CListOutFileSelectDlg"},
        {ZEP_ID_JUMP_SOURCE_LIST_1, Does::Runs, "asks the source list, which the program has not, for the first source"},
        {ZEP_ID_JUMP_SOURCE_LIST_2, Does::Runs, "asks the source list, which the program has not, for the second source"},
    };
    DriveContext(rows_, rightClick);
}

// The pair of the firmware's two-source relation list with the most of gcc's
// calls between its files opens its pair window: the calls the lower pane
// draws between the two files are gcc's. Its commands reach the exclusion
// list, the hidden-node list and the pair report with its pictures.
TEST_F(MenuItems, TheSourcePairWindowDrawsGccsCallsBetweenItsFiles) {
    std::string why;
    ASSERT_EQ(OpenNewProject("firmware", "firmware/firmware.elf", "", &why), 0) << why;
    WaitUntilOpen();
    const GccCalls gcc = ReadGccCalls(Fixture("firmware/firmware.truth"));
    // Keyed by the two file names in a fixed order, so calls in either direction are collected
    // under one pair, while each call itself keeps its direction.
    std::map<std::pair<std::string, std::string>, std::set<std::pair<std::string, std::string>>> callsOfPair;
    // Keeps calls whose two functions both have a known file and lie in different files; calls
    // inside one file do not belong to any pair.
    for (const auto& [from, to] : gcc.calls)
        if (gcc.fileOf.count(from) && gcc.fileOf.count(to) && gcc.fileOf.at(from) != gcc.fileOf.at(to))
            callsOfPair[Unordered(gcc.fileOf.at(from), gcc.fileOf.at(to))].insert({from, to});
    ASSERT_FALSE(callsOfPair.empty());
    // Reduces the recorded path to its last part, to be comparable with the names in the truth
    // file.
    auto fileName = [](std::uint64_t id) { return QFileInfo(QString::fromUtf8(CZpProgram::IdToStr(id))).fileName().toStdString(); };

    CFileRelListView* list = SourceRelationList(*frame);
    ASSERT_NE(list, nullptr);
    frame->ShowViewWindow(ZEP_ID_VIEW_SOURCE_RELATION_LIST);
    treelist::CTreeListCtrl& rows = list->ShowingList();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows.GetChildItem(treelist::TVI_ROOT) != 0; }, 30000)) << "no pair";
    treelist::HTREEITEM best = 0;
    std::pair<std::string, std::string> files;
    // Walks the list and keeps the pair with the most calls. A pair unknown to gcc counts as zero,
    // as the map creates an empty set for it, and on equal counts the earlier row stays: sizes 1,
    // 3, 3 give the second row.
    for (treelist::HTREEITEM item = rows.GetChildItem(treelist::TVI_ROOT); item; item = rows.GetNextSiblingItem(item))
        if (const RelationPairRecord* r = list->RecordOfItem(rows, item)) {
            const auto pair = Unordered(fileName(r->side1.nameId), fileName(r->side2.nameId));
            if (!best || callsOfPair[pair].size() > callsOfPair[files].size()) {
                best = item;
                files = pair;
            }
        }
    ASSERT_NE(best, 0u);
    // At least two calls are required, so that the comparison of the drawn calls has something to
    // tell apart.
    ASSERT_GE(callsOfPair[files].size(), 2u) << files.first << " " << files.second;
    {
        MenuPick pick(ZEP_ID_PAIR_GRAPH);
        // The row may lie below the visible part of the list, and the click point is computed from
        // the first shown row, so it is scrolled into view first.
        rows.Send(treelist::TVM_ENSUREVISIBLE, 0, treelist::LPARAM(best));
        rows.SelectItem(best);
        for (int tries = 0; tries < 3 && !pick.got.opened; ++tries) {
            QTest::mouseClick(rows.Widget()->viewport(), Qt::RightButton, {}, ItemPoint(rows, best));
            if (QTest::qWaitFor([&] { return pick.got.opened; }, 1000)) break;
        }
        ASSERT_TRUE(pick.got.found && pick.got.enabled);
    }
    file_relation_view_partial* view = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Asks for the active window afresh at each poll and goes through null checks at every
            // step, since for a while the active window may be none or may still be the list's.
            QMdiSubWindow* active = frame->MdiArea()->activeSubWindow();
            auto* zf = active ? qobject_cast<ZepFrame*>(active->widget()) : nullptr;
            view = zf ? qobject_cast<file_relation_view_partial*>(zf->View()) : nullptr;
            return view && view->GraphPane() && view->PairLoaded();
        },
        20000))
        << "no pair window in front: " << ActiveViewType(*frame);
    // Casting to a reference throws std::bad_cast if the pane is of another class, so a wrong pane
    // stops the test here and no null check follows.
    auto& graphPane = dynamic_cast<PairGraphPaneWindow&>(*view->GraphPane());
    auto* table = CCallGraphTable::Instance();
    ASSERT_TRUE(QTest::qWaitFor([&] { return graphPane.Pair().ready() && table->LayoutRequestCount() == 0; }, 60000))
        << "the pair graph was not laid out";
    auto& detail = dynamic_cast<file_relation_view3&>(*view->DetailPane());
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail.graphReady(); }, 10000));
    // Gathers the calls the lower pane draws, whichever of its relation lists they stand in.
    // References to variables are drawn there too but are no calls, so both ends must be
    // functions.
    std::set<std::pair<std::string, std::string>> drawn;
    for (const auto& relations : detail.Model().relations)
        for (const FilePairModel::Relation& r : relations)
            if (r.source->IsFunctionKind() && r.target->IsFunctionKind())
                drawn.insert({CZpProgram::IdToStr(r.source->key), CZpProgram::IdToStr(r.target->key)});
    // Comparing whole sets works in both directions: a call that gcc has and the pane lacks fails,
    // and so does one the pane adds.
    EXPECT_EQ(drawn, callsOfPair[files]) << "calls between " << files.first << " and " << files.second;

    // A row of the lower pane: marked by a click, then its menu.
    CGraphNode* row = detail.Model().rows[0].empty() ? nullptr : detail.Model().rows[0].front();
    ASSERT_NE(row, nullptr);
    // Computed at the time of each click, because the pane may have been scrolled since. The row's
    // own coordinates are moved by the scroll offset into those of the viewport.
    auto rowPoint = [&] { return QPoint(row->x + 10, row->y + row->height / 2) + detail.ScrollOffset(); };
    // A pick for panes that are no lists. The point comes as a function, so a repeated try clicks
    // where the target is then and not where it was at first.
    auto pickIn = [&](unsigned id, QWidget* where, const std::function<QPoint()>& at) {
        MenuPick pick(id);
        for (int tries = 0; tries < 3 && !pick.got.opened; ++tries) {
            QTest::mouseClick(where, Qt::RightButton, {}, at());
            if (QTest::qWaitFor([&] { return pick.got.opened; }, 1000)) break;
        }
        EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 5000));
        return pick.got;
    };
    {
        SCOPED_TRACE("33029 on a marked row");
        // The exclusion command works on marked rows, so the row is marked with a left click
        // before the menu is opened on it.
        QTest::mouseClick(detail.viewport(), Qt::LeftButton, {}, rowPoint());
        const int before = ProjectManager::Instance().UpdateExcludeMenuItem(nullptr);
        WindowWatch watch;
        const Picked got = pickIn(ZEP_ID_EXCLUDE_FROM_GRAPH, detail.viewport(), rowPoint);
        watch.Finish();
        EXPECT_TRUE(got.found && got.enabled);
        EXPECT_EQ(watch.first, "CDeleteNodeListDlg");
        // The watch cancels the dialog, and the count must have grown all the same: the command
        // puts the symbol into the list itself and does not wait for the dialog to be accepted.
        EXPECT_GT(ProjectManager::Instance().UpdateExcludeMenuItem(nullptr), before) << "not in the exclusion list";
    }
    {
        SCOPED_TRACE("33008 on the pair graph");
        // The list is offered while a node of the pair is hidden.
        ASSERT_FALSE(graphPane.View().GetGraphAttribute()->nodes.empty());
        // Sets the flag directly on the first node of the map, as a short way to the state in
        // which the hidden-node list has an entry.
        graphPane.View().GetGraphAttribute()->nodes.begin()->second->flags |= CGraphNode::kHidden;
        WindowWatch watch;
        // Empty space: a point of the pane outside both file boxes.
        function_call_view& g = graphPane.View();
        // Scans the pane on a grid of 16 pixels for a point that lies in no box. If there is none
        // it falls back to the upper left corner, and the pick then shows whether the right menu
        // came up.
        auto empty = [&] {
            for (int y = 8; y < graphPane.height() - 20; y += 16)
                for (int x = 8; x < graphPane.width() - 20; x += 16) {
                    bool free = true;
                    for (const auto& [key, n] : g.GetGraphAttribute()->nodes) {
                        // The same mapping as for the clicks on nodes, with a margin of 10 pixels
                        // around the box. With x = 50, width 60, zoom 2 and scroll 30, the box
                        // spans 330 to 450 and the tested area 320 to 460.
                        const QRect box(int((n->x + 100) * g.zoom) + g.scrollX - 10, int((n->y + 100) * g.zoom) + g.scrollY - 10,
                                        int(n->width * g.zoom) + 20, int(n->height * g.zoom) + 20);
                        if (box.contains(x, y)) free = false;
                    }
                    if (free) return QPoint(x, y);
                }
            return QPoint(8, 8);
        };
        const Picked got = pickIn(ZEP_ID_HIDDEN_NODE_LIST, &graphPane, empty);
        watch.Finish();
        EXPECT_TRUE(got.found && got.enabled) << got.opened << got.found << got.enabled;
        EXPECT_EQ(watch.first, "CHideNodeListDlg");
    }
    {
        SCOPED_TRACE("33057 below the rows");
        // This dialog must be filled in and accepted, so a driver answers it; a WindowWatch would
        // cancel it and no report would be written.
        apptest::ModalDriver driver;
        const QString folder = dir.filePath(QStringLiteral("reports"));
        ASSERT_TRUE(QDir().mkpath(folder));
        driver.When<CReportFilerelation2Dlg>([&](CReportFilerelation2Dlg* d) {
            d->NameEdit()->setText(QStringLiteral("pair"));
            d->FolderBox()->setEditText(folder);
            d->OkButton()->click();
        });
        const Picked got = pickIn(ZEP_ID_PAIR_GRAPH_REPORT, detail.viewport(), [&] { return QPoint(5, detail.viewport()->height() - 5); });
        EXPECT_TRUE(got.found && got.enabled);
        QString page;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The report may lie in a folder of its own below the given one, so the search
                // goes into subfolders. Waiting also for the last modal window to go means the
                // page is not read while the report is still being written.
                QDirIterator it(folder, {QStringLiteral("ReportFileRelation.html")}, QDir::Files, QDirIterator::Subdirectories);
                if (it.hasNext()) page = it.next();
                return !page.isEmpty() && !QApplication::activeModalWidget();
            },
            60000))
            << "no report page";
        // The pictures are looked for beside the page and each must be named in it, so a picture
        // that was written but not linked is noticed.
        const QStringList pictures = QDir(QFileInfo(page).path()).entryList({QStringLiteral("*.png")}, QDir::Files);
        EXPECT_GE(pictures.size(), 2) << "the pair graph's and the pane's pictures";
        QFile html(page);
        ASSERT_TRUE(html.open(QIODevice::ReadOnly));
        const QByteArray text = html.readAll();
        for (const QString& picture : pictures) EXPECT_TRUE(text.contains(picture.toUtf8())) << picture.toStdString();
    }
}

namespace {

// Gives an empty string for id 0 and for an id without a name, so that the result can be compared
// and joined without further checks.
std::string NameOf(std::uint64_t nameId) {
    const char* name = nameId ? CZpProgram::IdToStr(nameId) : nullptr;
    return name ? name : "";
}

// The panes of a list in which the first row whose symbol's name holds the
// text is selected: "left", "right", "both" (the panes of a comparison select
// together), "none", or "no row".
// A class: the top-level row of exactly that name.
std::string SelectedPanes(ZEPCListView& list, const std::string& name, bool aClass = false) {
    treelist::CTreeListCtrl& left = list.LeftPane();
    auto named = [&](const ZpSymNode* s) {
        const std::string n = s ? NameOf(s->nameId) : "";
        // A function's name carries its signature, so a part of it is enough. A class needs the
        // exact name, or "geo::Circle" would also match a longer class name that contains it.
        return aClass ? n == name : n.find(name) != std::string::npos;
    };
    auto take = [&](treelist::HTREEITEM i) {
        const tag_TreeDataCommon* row = list.RowOf(left, i);
        // A row that exists only in build 2 has no symbol on its first side. Testing both sides
        // finds such a row through the left pane as well.
        return row && (named(row->node1) || named(row->node2));
    };
    treelist::HTREEITEM item = 0;
    if (aClass) {
        // Class names also occur further down, as base-class entries below derived classes.
        // Staying on the top level finds the class's own row.
        for (treelist::HTREEITEM i = left.GetChildItem(treelist::TVI_ROOT); i && !item; i = left.GetNextSiblingItem(i))
            if (take(i)) item = i;
    } else {
        item = FindItem(left, take);
    }
    if (!item) return "no row";
    // The same item handle is asked in both panes, since the two trees of a list share their rows.
    auto on = [item](treelist::CTreeListCtrl& pane) {
        return (pane.GetItemState(item, treelist::TVIS_SELECTED, 0) & treelist::TVIS_SELECTED) != 0;
    };
    // The right pane is asked in a comparison only; with one build the answer is therefore "left"
    // or "none".
    const bool l = on(left), r = list.IsComparison() && on(list.RightPane());
    return l && r ? "both" : l ? "left" : r ? "right" : "none";
}

// The second argument names the pane, true for build 1. A jump is judged by the selection it
// makes, so this runs before each one to remove what an earlier jump left.
void DeselectBoth(ZEPCListView& list) {
    list.PanePair().DeselectItems(0, true);
    if (list.IsComparison()) list.PanePair().DeselectItems(0, false);
}

}  // namespace

// A jump to a list looks for its item among the rows of the build the item
// came from: what only build 2 has is found only there.
TEST_F(MenuItems, JumpsFindTheirItemsInTheBuildTheyCameFrom) {
    struct Project {
        const char *name, *object2;
        int mode;
    };
    // The same jumps are tried with one build and with two. Cases carry the mode bit of the
    // project they belong to, like the rows of the menu tables.
    for (const Project& p : {Project{"one", "", 1}, Project{"two", "classes/x86_64/v2/classes.elf", 2}}) {
        SCOPED_TRACE(p.name);
        std::string why;
        ASSERT_EQ(OpenNewProject(p.name, "classes/x86_64/v1/classes.elf", p.object2, &why), 0) << why;
        WaitUntilOpen();
        const bool two = p.mode == 2;
        frame->ShowViewWindow(ZEP_ID_VIEW_FUNCTION_LIST);
        frame->ShowViewWindow(ZEP_ID_VIEW_CLASS_LIST);
        auto* functions = dynamic_cast<ZEPCListView*>(frame->ViewWidget(ZEP_ID_VIEW_FUNCTION_LIST));
        auto* classes = dynamic_cast<ZEPCListView*>(frame->ViewWidget(ZEP_ID_VIEW_CLASS_LIST));
        ASSERT_TRUE(functions && classes);
        // The rows arrive after the view is shown. A result other than "no row" shows that the
        // list has been filled, whatever is selected in it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return SelectedPanes(*functions, "Canvas::draw") != "no row"; }, 30000))
            << RowNames(*functions);

        // The metrics class tree: its function jump names the build of the
        // position it takes, build 2's when the item has one.
        {
            SCOPED_TRACE("metrics class tree");
            frame->ShowViewWindow(ZEP_ID_VIEW_METRICS_LIST);
            auto* metrics = dynamic_cast<metrics_base_view*>(frame->ViewWidget(ZEP_ID_VIEW_METRICS_LIST));
            ASSERT_NE(metrics, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return metrics->Frame() && metrics->Frame()->ClassTree() &&
                                                     metrics->Frame()->ClassTree()->DispCompleted; }, 30000));
            metrics_file_tree_view& tree = *metrics->Frame()->ClassTree();
            // The class list looks in the rows of the build it is told.
            struct Case {
                const char* name;
                unsigned command;
                ZEPCListView* list;
                int modes;
                // The expected result of SelectedPanes. One build can give "left" alone, while in
                // a comparison the panes select together and a successful jump gives "both".
                const char* pane;
            };
            // Square::perimeter and geo::Triangle are asked in the comparison alone. A jump that
            // looked among the rows of build 1 for something of build 2 would leave the list
            // without a selection.
            const Case cases[] = {
                {"Canvas::draw", ZEP_ID_JUMP_FUNCTION_LIST, functions, 1, "left"},
                {"Canvas::draw", ZEP_ID_JUMP_FUNCTION_LIST, functions, 2, "both"},
                {"Square::perimeter", ZEP_ID_JUMP_FUNCTION_LIST, functions, 2, "both"},
                {"geo::Canvas", ZEP_ID_JUMP_CLASS_LIST, classes, 1, "left"},
                {"geo::Canvas", ZEP_ID_JUMP_CLASS_LIST, classes, 2, "both"},
                {"geo::Triangle", ZEP_ID_JUMP_CLASS_LIST, classes, 2, "both"},
            };
            for (const Case& c : cases) {
                if (!(c.modes & p.mode)) continue;
                SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.command));
                const bool aClass = c.list == classes;
                auto named = [&](const tag_TreeDataMetricsFile* r) {
                    const std::string n = r ? NameOf(r->nameId) : "";
                    return aClass ? n == c.name : n.find(c.name) != std::string::npos;
                };
                treelist::HTREEITEM item = 0;
                // Takes the first item whose record in either build has the name. The second
                // build's record is asked in a comparison only.
                for (treelist::HTREEITEM i : tree.SearchOrder())
                    for (int b = 0; b < (two ? 2 : 1) && !item; ++b)
                        if (named(tree.RecordOf(i, b))) item = i;
                ASSERT_NE(item, 0u) << "not in the metrics class tree";
                DeselectBoth(*c.list);
                auto rightClick = [&] {
                    // Brings the tree into a state where the item can be clicked: the list in
                    // front, the right page current, the parents expanded, the old selection gone,
                    // the item scrolled into view. It is repeated in full for each try, because
                    // any of this may have changed.
                    frame->ShowViewWindow(ZEP_ID_VIEW_METRICS_LIST);
                    if (QTabWidget* tabs = metrics->Frame()->Tabs())
                        for (int t = 0; t < tabs->count(); ++t)
                            if (tabs->widget(t)->isAncestorOf(&tree) || tabs->widget(t) == &tree) tabs->setCurrentIndex(t);
                    treelist::CTreeListCtrl& control = tree.Control();
                    // An item below a collapsed parent has no place on the screen, so the parents
                    // are expanded from the nearest one upwards before the click point is
                    // computed.
                    for (treelist::HTREEITEM up = tree.ParentItem(item); up; up = tree.ParentItem(up))
                        control.Expand(up, treelist::TVE_EXPAND);
                    for (treelist::HTREEITEM selected : tree.SelectedItems())
                        control.SetItemState(selected, 0, 0, treelist::TVIS_SELECTED);
                    control.Send(treelist::TLM_SELECTCELL, 0, treelist::LPARAM(item));
                    control.Send(treelist::TVM_ENSUREVISIBLE, 0, treelist::LPARAM(item));
                    QTest::mouseClick(control.Widget()->viewport(), Qt::RightButton, {}, ItemPoint(control, item));
                };
                MenuPick pick(c.command);
                for (int tries = 0; tries < 3 && !pick.got.opened; ++tries) {
                    rightClick();
                    if (QTest::qWaitFor([&] { return pick.got.opened; }, 1000)) break;
                }
                ASSERT_TRUE(pick.got.enabled) << "not offered";
                // The jump is carried out after the menu has closed, so the selection is polled,
                // and on a timeout the message says which panes were selected instead.
                EXPECT_TRUE(QTest::qWaitFor([&] { return SelectedPanes(*c.list, c.name, aClass) == c.pane; }, 10000))
                    << SelectedPanes(*c.list, c.name, aClass);
            }
        }

        // The class relation list: a class found among build 1's classes is
        // shown in build 1's pane, one of build 2 alone in build 2's.
        {
            SCOPED_TRACE("class relation list");
            frame->ShowViewWindow(ZEP_ID_VIEW_CLASS_RELATION_LIST);
            auto* relations = frame->findChild<CClassRelListView*>();
            ASSERT_NE(relations, nullptr);
            treelist::CTreeListCtrl& rows = relations->ShowingList();
            ASSERT_TRUE(QTest::qWaitFor([&] { return rows.GetChildItem(treelist::TVI_ROOT) != 0; }, 30000)) << "no pair";
            struct Case {
                const char* name;
                int modes;
                const char* pane;
            };
            for (const Case& c : {Case{"geo::Circle", 1, "left"}, Case{"geo::Circle", 2, "both"},
                                  Case{"geo::Triangle", 2, "both"}}) {
                if (!(c.modes & p.mode)) continue;
                SCOPED_TRACE(c.name);
                treelist::HTREEITEM pair = 0;
                unsigned command = 0;
                // Takes the first pair that has the class on either side. The side decides the
                // command, since the menu has one jump for the first class of a pair and another
                // for the second; in this list the ids named after the source list lead to the
                // class list.
                for (treelist::HTREEITEM i = rows.GetChildItem(treelist::TVI_ROOT); i && !pair; i = rows.GetNextSiblingItem(i))
                    if (const RelationPairRecord* r = relations->RecordOfItem(rows, i)) {
                        if (NameOf(r->side1.nameId) == c.name) pair = i, command = ZEP_ID_JUMP_SOURCE_LIST_1;
                        else if (NameOf(r->side2.nameId) == c.name) pair = i, command = ZEP_ID_JUMP_SOURCE_LIST_2;
                    }
                ASSERT_NE(pair, 0u) << "no pair of the class";
                DeselectBoth(*classes);
                MenuPick pick(command);
                for (int tries = 0; tries < 3 && !pick.got.opened; ++tries) {
                    frame->ShowViewWindow(ZEP_ID_VIEW_CLASS_RELATION_LIST);
                    for (auto n = treelist::HTREEITEM(rows.Send(treelist::TVM_GETNEXTITEM, 11, treelist::LPARAM(treelist::TVI_ROOT))); n;
                         n = treelist::HTREEITEM(rows.Send(treelist::TVM_GETNEXTITEM, 11, treelist::LPARAM(n))))
                        rows.SetItemState(n, 0, 0, treelist::TVIS_SELECTED);
                    // After the former selection has been taken away, this pair is the one
                    // selected row, so the jump has a single class to look for.
                    rows.SelectItem(pair);
                    rows.Send(treelist::TVM_ENSUREVISIBLE, 0, treelist::LPARAM(pair));
                    QTest::mouseClick(rows.Widget()->viewport(), Qt::RightButton, {}, ItemPoint(rows, pair));
                    if (QTest::qWaitFor([&] { return pick.got.opened; }, 1000)) break;
                }
                ASSERT_TRUE(pick.got.enabled) << command << " not offered";
                EXPECT_TRUE(QTest::qWaitFor([&] { return SelectedPanes(*classes, c.name, true) == c.pane; }, 10000))
                    << SelectedPanes(*classes, c.name, true);
            }
        }

        // The variable list on a static member, from the pane of each build
        // (build 2's in a comparison): the class list shows the member of
        // that build, which is named apart from the variable.
        {
            SCOPED_TRACE("variable list");
            frame->ShowViewWindow(ZEP_ID_VIEW_VARIABLE_LIST);
            auto* variables = dynamic_cast<ZEPCListView*>(frame->ViewWidget(ZEP_ID_VIEW_VARIABLE_LIST));
            ASSERT_NE(variables, nullptr);
            for (const bool build1 : {true, false}) {
                if (!build1 && !two) continue;
                SCOPED_TRACE(build1 ? "build 1's pane" : "build 2's pane");
                treelist::CTreeListCtrl& pane = build1 ? variables->LeftPane() : variables->RightPane();
                // Beside the 200 pixels of the name pane, build 2's pane has
                // the rest of the lists' width (700, or half the frame).
                if (!build1) {
                    EXPECT_GT(pane.Widget()->width(), variables->LeftPane().Widget()->width());
                }
                // Reads the symbol that belongs to the pane under test. In a comparison a row may
                // have a symbol in one build and none in the other, which gives null here.
                auto symbol = [&](treelist::HTREEITEM i) -> const ZpSymNode* {
                    const tag_TreeDataCommon* row = variables->RowOf(pane, i);
                    return row ? (build1 ? row->node1 : row->node2) : nullptr;
                };
                treelist::HTREEITEM item = 0;
                QTest::qWaitFor([&] {
                    item = FindItem(pane, [&](treelist::HTREEITEM i) {
                        const ZpSymNode* s = symbol(i);
                        return s && NameOf(s->nameId).find("Shape::count") != std::string::npos;
                    });
                    return item != 0;
                }, 30000);
                ASSERT_NE(item, 0u) << "no static member in the variable list";
                // The name id is taken from the build whose pane is clicked and later checked
                // against the same build's class list pane.
                const std::uint64_t variable = symbol(item)->nameId;
                DeselectBoth(*classes);
                MenuPick pick(ZEP_ID_JUMP_CLASS_LIST);
                for (int tries = 0; tries < 3 && !pick.got.opened; ++tries) {
                    frame->ShowViewWindow(ZEP_ID_VIEW_VARIABLE_LIST);
                    variables->PanePair().EnsureVisible(item);
                    DeselectBoth(*variables);
                    // Selecting in one pane is what tells the jump which build the symbol comes
                    // from, so both panes are cleared just before and the row is selected on the
                    // tested side.
                    variables->PanePair().SelectItem(item, build1);
                    QTest::mouseClick(pane.Widget()->viewport(), Qt::RightButton, {}, ItemPoint(pane, item));
                    if (QTest::qWaitFor([&] { return pick.got.opened; }, 1000)) break;
                }
                ASSERT_TRUE(pick.got.enabled) << (pick.got.opened ? "not offered" : "no menu") << "; the pane is "
                                              << pane.Widget()->viewport()->width() << " px wide";
                EXPECT_TRUE(QTest::qWaitFor([&] { return StaticMemberSelected(*frame, variable, build1).empty(); }, 10000))
                    << StaticMemberSelected(*frame, variable, build1);
            }
        }
    }
}

namespace {

// gcc's callees of a function in the x86-64 C build's call graph files; a
// static function's title carries its file ("src/calls.c:clamp").
std::set<std::string> GccCallees(const std::string& name) {
    // Reads the call graph files that gcc wrote for each source and collects the targets of the
    // edges leaving the function. A file that cannot be opened contributes nothing, so callers
    // check that the result is not empty.
    std::set<std::string> out;
    // Cuts off everything up to the last colon: "src/calls.c:clamp" becomes "clamp", and "top",
    // which has no colon, stays whole.
    auto bare = [](std::string t) { return t.substr(t.rfind(':') == std::string::npos ? 0 : t.rfind(':') + 1); };
    for (const char* file : {"calls.ci", "data.ci", "main.ci"}) {
        std::ifstream in(std::string(QUARRIN_FIXTURES) + "/x86_64/c-O0.truth/" + file);
        for (std::string line; std::getline(in, line);) {
            // Both keys are 13 characters long with the colon, the space and the opening quote,
            // which is where the 13 in the extraction below comes from.
            const auto s = line.find("sourcename: \""), t = line.find("targetname: \"");
            if (line.rfind("edge:", 0) != 0 || s == std::string::npos || t == std::string::npos) continue;
            // Takes the text between the quotes. For an edge with sourcename "top" and targetname
            // "src/calls.c:clamp", the call for "top" adds "clamp". The set drops repeated edges
            // to the same callee.
            if (bare(line.substr(s + 13, line.find('"', s + 13) - s - 13)) == name)
                out.insert(bare(line.substr(t + 13, line.find('"', t + 13) - t - 13)));
        }
    }
    return out;
}

// The visible children of a type, in the order findChildren gives. Qt counts a widget as visible
// if its parents are too, so controls on a tab page that is not in front are left out.
template <class W>
std::vector<W*> Shown(QWidget* in) {
    std::vector<W*> out;
    for (W* w : in->findChildren<W*>())
        if (w->isVisible()) out.push_back(w);
    return out;
}

// The title on the tab of the active MDI child.
QString ActiveTabTitle(CMainFrame& f) {
    // Reads the title of the document window, which is also the text on its tab; it is empty when
    // no window is active.
    QMdiSubWindow* child = f.MdiArea()->activeSubWindow();
    return child ? child->windowTitle() : QString();
}

// The row of the function in the list's pane, selected, and a right click on it.
std::function<void()> RightClickOnFunction(ZEPCListView& list, const std::string& name, bool right = false) {
    // Returns a function that selects the row and clicks it, for use with the context menu driver.
    // It keeps a reference to the list, which must outlive it, and a copy of the name.
    return [&list, name, right] {
        treelist::CTreeListCtrl& pane = right ? list.RightPane() : list.LeftPane();
        const treelist::HTREEITEM item = FindItem(pane, [&](treelist::HTREEITEM i) {
            const tag_TreeDataCommon* row = list.RowOf(pane, i);
            const ZpSymNode* s = row ? (right ? row->node2 : row->node1) : nullptr;
            const char* n = s ? CZpProgram::IdToStr(s->nameId) : nullptr;
            // The whole name has to match, which suits the C programs this is used on; a C++
            // function would have to be given with its signature.
            return n && name == n;
        });
        ASSERT_NE(item, 0u) << "no row of " << name << ": " << RowNames(list);
        list.PanePair().EnsureVisible(item);
        list.PanePair().DeselectItems(0, true);
        list.PanePair().SelectItem(item, true);
        // The plain click ahead of the right click makes this row the current one in the same way
        // a user would.
        QTest::mouseClick(pane.Widget()->viewport(), Qt::LeftButton, {}, ItemPoint(pane, item));
        QTest::mouseClick(pane.Widget()->viewport(), Qt::RightButton, {}, ItemPoint(pane, item));
    };
}

}  // namespace

// The call-relation search as a user runs it: 検索 > 呼出し関係検索, a name
// typed into the first condition the pane shows, then its search button;
// result window A lists gcc's callees of the function.
TEST_F(MenuItems, CallRelationSearchFromTheShownConditionPane) {
    std::string why;
    ASSERT_EQ(OpenNewProject("c", "x86_64/c-O0.elf", "", &why), 0) << why;
    WaitUntilOpen();
    const Picked pick = PickFromBar(ZEP_ID_CALL_RELATION_SEARCH);
    ASSERT_TRUE(pick.enabled);
    auto* pane = dynamic_cast<CSarchCallConditionView*>(frame->ViewWidget(call_relation_search_ids::kConditionObserver));
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->isVisible(); }, 5000));
    // One set of condition controls per page, five rows each.
    EXPECT_EQ(pane->findChildren<CHistoryComboBox*>().size(), 10);
    // Half of the ten boxes belong to the page that is not in front, so the five visible ones are
    // the rows of the condition that is being filled in.
    const std::vector<CHistoryComboBox*> combos = Shown<CHistoryComboBox>(pane);
    ASSERT_EQ(combos.size(), 5u);
    EXPECT_TRUE(combos[0]->isEnabled());
    EXPECT_FALSE(combos[1]->isEnabled());
    combos[0]->setFocus();
    QTest::keyClicks(combos[0], QStringLiteral("top"));
    // The second condition opens once the first holds text.
    EXPECT_TRUE(combos[1]->isEnabled());
    // Opening goes one step at a time: text in the first condition enables the second and leaves
    // the third closed.
    EXPECT_FALSE(combos[2]->isEnabled());

    const std::set<std::string> gcc = GccCallees("top");
    // Without this, a missing truth file and a search that finds nothing would agree with each
    // other.
    ASSERT_FALSE(gcc.empty());
    // The rows are read straight after the click without a wait, so the search has to be finished
    // when the click returns.
    QTest::mouseClick(pane->SearchButton(), Qt::LeftButton);
    auto* results = dynamic_cast<CSearchCallRelView*>(frame->ViewWidget(call_relation_search_ids::kResultAObserver));
    ASSERT_NE(results, nullptr);
    // A multiset keeps repeated names. The content is then compared as a set and the number of
    // rows on its own: rows a, a, b would pass the first comparison with {a, b} and fail the
    // second with 3 against 2.
    auto names = [&] {
        std::multiset<std::string> out;
        treelist::CTreeListCtrl& tree = results->Tree();
        for (auto item = tree.GetChildItem(treelist::TVI_ROOT); item; item = tree.GetNextSiblingItem(item))
            out.insert(QString::fromStdU16String(tree.Core()->DisplayText(std::uint32_t(item), 0)).toStdString());
        return out;
    };
    const std::multiset<std::string> found = names();
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), gcc);
    EXPECT_EQ(found.size(), gcc.size()) << "a callee listed twice";
    EXPECT_EQ(results->Caption()->text(), QStringLiteral("呼び先検索 → %1件").arg(gcc.size()));

    // An empty first condition sends nothing: the rows stay.
    combos[0]->setFocus();
    // Emptied by keyboard, as a user would do it, so the box reacts as it does to typing and the
    // second condition closes again.
    combos[0]->lineEdit()->selectAll();
    QTest::keyClick(combos[0]->lineEdit(), Qt::Key_Delete);
    EXPECT_FALSE(combos[1]->isEnabled());
    QTest::mouseClick(pane->SearchButton(), Qt::LeftButton);
    EXPECT_EQ(names(), found);
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
}

// プログラム表示 of a function whose recorded source is relative: found below
// the project's source root without a dialog, its tab named after the file;
// the view's Ctrl+F, F3 and Shift+F3 find in it through the frame's find.
TEST_F(MenuItems, ProgramViewFromTheSourceRootAndItsFindKeys) {
    std::string why;
    ASSERT_EQ(OpenNewProject("c", "x86_64/c-O0.elf", "", &why), 0) << why;
    WaitUntilOpen();
    // The recorded path of the source is relative, and this option names the folder it is
    // completed with. It is set before the view is opened, because otherwise the source dialog
    // would have to ask.
    ProjectManager::Instance().SetOption(opt::kSourceRoot1, QString::fromUtf8(QUARRIN_FIXTURES));
    frame->ShowViewWindow(ZEP_ID_VIEW_FUNCTION_LIST);
    auto* list = dynamic_cast<CFunctionView*>(frame->ViewWidget(ZEP_ID_VIEW_FUNCTION_LIST));
    ASSERT_NE(list, nullptr);
    QTest::qWaitFor([&] { return FindItem(list->LeftPane(), [](treelist::HTREEITEM) { return true; }) != 0; }, 30000);
    // Set to false because a single row is driven without a table, so there is nothing to compare
    // the whole menu with.
    bool first = false;
    // No source dialog may ask; one that does is cancelled and named.
    WindowWatch asked;
    DriveContextRow({ZEP_ID_PROGRAM_VIEW, Does::Activates, "CMWinView"}, RightClickOnFunction(*list, "top"), first, {});
    asked.Finish();
    EXPECT_EQ(asked.first, "");
    auto* view = dynamic_cast<CMWinView*>(frame->GetActiveMWinView());
    ASSERT_NE(view, nullptr);
    CFileItem* text = view->Viewer()->TextWindow();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(QFileInfo(QString::fromStdString(text->GetFileName())).fileName(), QStringLiteral("calls.c"));
    EXPECT_TRUE(ActiveTabTitle(*frame).startsWith(QStringLiteral("calls.c"))) << ActiveTabTitle(*frame).toStdString();

    // The view's menu on a source with code: the C, MIX and ASM modes,
    // reload, copy and the folder; no property, "[PC値]" or "..." item.
    {
        // No item is to be picked: with the id 0 the menu is just listed and closed again. The
        // event that opens it returns once that is done, which is why opened can be asserted
        // without a wait.
        MenuPick look(0);
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(40, 40), view->mapToGlobal(QPoint(40, 40)));
        QApplication::sendEvent(view, &key);
        ASSERT_TRUE(look.got.opened);
        std::set<unsigned> offered;
        for (const Offered& o : look.got.offered) offered.insert(o.id);
        for (unsigned id : {ZEP_ID_C_MODE, ZEP_ID_MIX_MODE_CURSOR, ZEP_ID_MIX_MODE_EXPANDED, ZEP_ID_ASM_MODE_CURSOR, ZEP_ID_ASM_MODE_EXPANDED, ZEP_ID_TEXT_RELOAD, ZEP_ID_TEXT_COPY, ZEP_ID_OPEN_SOURCE_FOLDER})
            EXPECT_TRUE(offered.count(id)) << id << " missing";
        for (unsigned id : {ZEP_ID_TEXT_PROPERTIES, ZEP_ID_MIX_MODE_PC, ZEP_ID_MIX_MODE_ASK, ZEP_ID_ASM_MODE_PC, ZEP_ID_ASM_MODE_ASK, ZEP_ID_C_MODE_SOURCE, ZEP_ID_MIX_MODE_SOURCE})
            EXPECT_FALSE(offered.count(id)) << id << " offered";
        const Offered* c = look.got.Find(ZEP_ID_C_MODE);
        EXPECT_TRUE(c && c->enabled);
    }

    // The lines of calls.c that hold the text, as the file gives them.
    std::vector<int> holding;
    {
        std::ifstream in(std::string(QUARRIN_FIXTURES) + "/src/calls.c");
        // Lines are counted from 0, like the cursor line they are compared with.
        int n = 0;
        for (std::string line; std::getline(in, line); ++n)
            if (line.find("middle") != std::string::npos) holding.push_back(n);
    }
    // Two hits are the least that allow stepping forward twice and back once.
    ASSERT_GE(holding.size(), 2u);
    auto* findBox = frame->findChild<QComboBox*>(QStringLiteral("32822"));
    ASSERT_NE(findBox, nullptr);
    findBox->setEditText(QStringLiteral("middle"));
    view->setFocus();
    QTest::qWaitFor([&] { return view->hasFocus(); }, 2000);
    // Puts the caret at the start of the file, so the first F3 has to find the first hit and not
    // one after some place the view opened at.
    text->SetTopLine(0);
    text->SetCursorRow(0);
    QTest::keyClick(view, Qt::Key_F3);
    EXPECT_EQ(text->GetCursorLine(), holding[0]);
    QTest::keyClick(view, Qt::Key_F3);
    EXPECT_EQ(text->GetCursorLine(), holding[1]);
    QTest::keyClick(view, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(text->GetCursorLine(), holding[0]);
    // Ctrl+F opens the find dialog; 次を検索 finds forward from the caret.
    std::string dialog;
    // Armed before the key is pressed, because the dialog is modal and the key press does not
    // return until it is gone. The timer fires inside the dialog's event loop and presses its
    // search button there.
    QTimer::singleShot(200, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            dialog = TypeName(w);
            if (auto* next = w->findChild<QPushButton*>(QStringLiteral("1023"))) next->click();
        }
    });
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(dialog, "FindDialog");
    // The backward search left the caret on the first hit, so the dialog's forward search has to
    // arrive at the second.
    EXPECT_EQ(text->GetCursorLine(), holding[1]);
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
}

// プログラム差分表示 from the function list of a comparison project: the diff of
// the function's two sources opens, each found below its build's source root,
// in a tab named after the file.
TEST_F(MenuItems, DiffOfAFunctionFromTheComparisonFunctionList) {
    std::string why;
    ASSERT_EQ(OpenNewProject("pair", "cmp/thumb-pair-v1.elf", "cmp/thumb-pair-v2.elf", &why), 0) << why;
    WaitUntilOpen();
    // Each build gets its own root. Both versions of the file have the same name, so with a single
    // root the diff could compare a file with itself.
    ProjectManager::Instance().SetOption(opt::kSourceRoot1, Fixture("cmp/src/v1"));
    ProjectManager::Instance().SetOption(opt::kSourceRoot2, Fixture("cmp/src/v2"));
    frame->ShowViewWindow(ZEP_ID_VIEW_FUNCTION_LIST);
    auto* list = dynamic_cast<CFunctionView*>(frame->ViewWidget(ZEP_ID_VIEW_FUNCTION_LIST));
    ASSERT_NE(list, nullptr);
    QTest::qWaitFor([&] { return FindItem(list->LeftPane(), [](treelist::HTREEITEM) { return true; }) != 0; }, 30000);
    bool first = false;
    // The two probes collect the output pane's lines and the log from here on, so they are created
    // before the command; the end of the test searches them for complaints about missing sources.
    OutputProbe output;
    LogProbe log;
    WindowWatch asked;
    DriveContextRow({ZEP_ID_PROGRAM_DIFF_VIEW, Does::Activates, "diff_view", 2}, RightClickOnFunction(*list, "changed"), first, {});
    asked.Finish();
    EXPECT_EQ(asked.first, "");
    QMdiSubWindow* child = frame->MdiArea()->activeSubWindow();
    auto* diff = child ? child->findChild<diff_view*>() : nullptr;
    ASSERT_NE(diff, nullptr);
    EXPECT_EQ(ActiveTabTitle(*frame), QStringLiteral("pair.c.diff"));
    EXPECT_FALSE(diff->Frame()->Failed()) << diff->Frame()->FailureText().toStdString();
    EXPECT_EQ(diff->Frame()->Comparison().mode, 1);
    ASSERT_TRUE(boxes.empty()) << boxes.front().toStdString();

    // ASM表示モード from the pane's menu (the menu key at the caret, which
    // stands in the function): the function's instructions of both builds.
    CDiffView* left = diff->Frame()->LeftPane();
    // Exists before the event is sent, since the event returns after the menu has closed and the
    // mode has been picked.
    MenuPick asmMode(ZEP_ID_ASM_MODE_CURSOR);
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(40, 40), left->mapToGlobal(QPoint(40, 40)));
    QApplication::sendEvent(left, &key);
    EXPECT_TRUE(asmMode.got.enabled);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Looks the view up anew at each poll and does not use the earlier pointer, because
            // the instruction diff may come up as a view of its own. The comparison's mode going
            // from 1 to 3 shows that it is there.
            QMdiSubWindow* c = frame->MdiArea()->activeSubWindow();
            auto* d = c ? c->findChild<diff_view*>() : nullptr;
            return d && d->Frame()->Comparison().mode == 3;
        },
        10000))
        << ActiveTabTitle(*frame).toStdString();
    EXPECT_TRUE(ActiveTabTitle(*frame).endsWith(QStringLiteral("(asm).diff"))) << ActiveTabTitle(*frame).toStdString();
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    // Both files were found and shown: no line says one is missing.
    for (const auto& [text, level] : output.Lines())
        EXPECT_FALSE(text.contains(QStringLiteral("ソースファイルが見つかりません"))) << text.toStdString();
    for (const std::string& l : log.lines) EXPECT_EQ(l.find("[SYM] Error"), std::string::npos) << l;
}

// プログラム表示 of a function whose source is not on this machine: the source
// dialog asks, and once it is cancelled the function's instructions show,
// the caret at its first instruction (readelf's address of the symbol), each
// with its bytes as objdump -d prints them, an instruction of more than 7
// bytes on two lines.
TEST_F(MenuItems, ProgramViewOfAFunctionWithoutItsSourceShowsItsInstructions) {
    std::string why;
    ASSERT_EQ(OpenNewProject("c", "x86_64/c-O0.elf", "", &why), 0) << why;
    WaitUntilOpen();
    std::string address, size;
    {
        std::istringstream symbols(
            outside::Output({"readelf", "-sW", Fixture("x86_64/c-O0.elf").toStdString()}));
        // A symbol line of readelf -sW has eight words: number, value, size, type, binding,
        // visibility, section index and name. Hence the words 1 and 2 give the address and the
        // size, and 3 and 7 select the function.
        for (std::string line; std::getline(symbols, line);) {
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string x; words >> x;) w.push_back(x);
            if (w.size() == 8 && w[3] == "FUNC" && w[7] == "dispatch") address = w[1], size = w[2];
        }
    }
    ASSERT_FALSE(address.empty());
    frame->ShowViewWindow(ZEP_ID_VIEW_FUNCTION_LIST);
    auto* list = dynamic_cast<CFunctionView*>(frame->ViewWidget(ZEP_ID_VIEW_FUNCTION_LIST));
    ASSERT_NE(list, nullptr);
    QTest::qWaitFor([&] { return FindItem(list->LeftPane(), [](treelist::HTREEITEM) { return true; }) != 0; }, 30000);
    // The watch cancels the source dialog, which the frame shows once the menu is gone.
    WindowWatch watch;
    // Picked by hand and not through DriveContextRow, which would count the source dialog as a
    // failure; here the dialog is expected.
    MenuPick pick(ZEP_ID_PROGRAM_VIEW);
    for (int tries = 0; tries < 3 && !pick.got.opened; ++tries) {
        RightClickOnFunction(*list, "dispatch")();
        QTest::qWaitFor([&] { return pick.got.opened; }, 1000);
    }
    ASSERT_TRUE(pick.got.enabled);
    // The result is kept and asserted after the watch has finished, so that a missing view is
    // reported together with the name of the dialog that came up.
    const bool shown =
        QTest::qWaitFor([&] { return dynamic_cast<CMWinView*>(frame->GetActiveMWinView()) != nullptr; }, 10000);
    watch.Finish();
    EXPECT_EQ(watch.first, "CSourceDialog");
    ASSERT_TRUE(shown) << "no program view";
    auto* view = dynamic_cast<CMWinView*>(frame->GetActiveMWinView());
    EXPECT_EQ(view->CurrentMode(), 3);
    EXPECT_EQ(ActiveTabTitle(*frame), QStringLiteral("逆ASM"));
    CFileItem* text = view->Viewer()->TextWindow();
    ASSERT_NE(text, nullptr);
    std::string caret;
    text->GetLineText(text->GetCursorLine(), caret);
    int line = 0;
    std::uint64_t at = 0;
    ASSERT_EQ(view->Controller()->GetViewPosition("", line, at), 0);
    // The caret's address is taken from the view's controller and compared with readelf's, which
    // is written in hexadecimal without a prefix. On failure the message shows the text of the
    // caret's line.
    EXPECT_EQ(at, std::stoull(address, nullptr, 16)) << caret;
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();

    // Each of objdump's lines in the function, the wrapped rest of a long
    // instruction too: the row of its address shows its bytes as printed.
    std::map<std::uint64_t, std::string> bytesShown;
    // Builds a table from address to the shown bytes. Lines without an address or without bytes,
    // such as headings, are skipped.
    for (int l = 0; l < text->GetLineCount(); ++l)
        if (text->GetLabelText(l) && text->GetDataText(l))
            bytesShown[std::strtoull(text->GetLabelText(l), nullptr, 16)] = text->GetDataText(l);
    // readelf gives the address in hexadecimal and the size in decimal. The end is exclusive:
    // address 1139 with size 54 covers 1139 up to but not including 116f.
    const std::uint64_t start = std::stoull(address, nullptr, 16), end = start + std::stoull(size);
    std::istringstream listing(outside::Output({"objdump", "-d", Fixture("x86_64/c-O0.elf").toStdString()}));
    // Matches an address, a colon, a tab, the bytes and, if present, a tab with the instruction's
    // text. The third group is missing on the line that holds the rest of a long instruction,
    // which is how such lines are recognised.
    const std::regex row(R"(^ +([0-9a-f]+):\t([^\t]*)(\t.*)?$)");
    int rows = 0, wrapped = 0;
    for (std::string line; std::getline(listing, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        const std::uint64_t a = std::stoull(m[1], nullptr, 16);
        if (a < start || a >= end) continue;
        ++rows;
        // Adds one when the line has no instruction text, that is, when it continues the
        // instruction above.
        wrapped += !m[3].matched;
        // The bytes are compared exactly as printed, padding included. An address the view does
        // not show turns into "(no row)" and is reported along with the address.
        EXPECT_EQ(bytesShown.count(a) ? bytesShown[a] : "(no row)", std::string(m[2])) << std::hex << a;
    }
    // Guards against a listing that was empty or did not fit the pattern, in which case the loop
    // would have compared nothing.
    EXPECT_GT(rows, 10);
    // objdump prints seven bytes to a line, so one instruction of eight bytes gives exactly one
    // continuation line with a single byte.
    EXPECT_EQ(wrapped, 1) << "the 8-byte move's last byte";
}

// The tabs below an impact graph bring their lists into sight when clicked,
// also in a window shorter than the graph's asked height (a tall pane below
// the windows), and the lists take the room the window gains.
TEST_F(MenuItems, TheImpactGraphTabsShowTheirLists) {
    std::string why;
    ASSERT_EQ(OpenNewProject("sample", "sample/sample.elf", "", &why), 0) << why;
    WaitUntilOpen();
    QDockWidget* output = frame->Pane(ZEP_ID_VIEW_OUTPUT);
    ASSERT_NE(output, nullptr);
    // The resizing works on the vertical share of the output pane, which takes height from the
    // windows only if the pane lies below them.
    ASSERT_EQ(frame->dockWidgetArea(output), Qt::BottomDockWidgetArea);
    frame->resizeDocks({output}, {frame->height() / 2}, Qt::Vertical);
    frame->ShowViewWindow(ZEP_ID_VIEW_CALLGRAPH);
    auto* window = frame->findChild<FunctionCallViewWindow*>();
    ASSERT_NE(window, nullptr);
    function_call_view& view = window->View();
    CGraphNode* node = nullptr;
    // The exact name is asked for, as other names may contain "main" as a part.
    for (const auto& [key, n] : view.GetGraphAttribute()->nodes)
        if (n->IsFunctionKind() && CZpProgram::IdToStr(key) && std::string(CZpProgram::IdToStr(key)) == "main")
            node = n.get();
    ASSERT_NE(node, nullptr);
    auto at = [&] {
        view.scrollX = int(window->width() / 2 - (node->x + 100) * view.zoom);
        view.scrollY = int(window->height() / 2 - (node->y + 100) * view.zoom);
        return QPoint(window->width() / 2, window->height() / 2);
    };
    {
        MenuPick pick(ZEP_ID_IMPACT_OWN_VIEW_GRAPH);
        for (int tries = 0; tries < 3 && !pick.got.opened; ++tries) {
            QTest::mouseClick(window, Qt::RightButton, {}, at());
            if (QTest::qWaitFor([&] { return pick.got.opened; }, 1000)) break;
        }
        ASSERT_TRUE(pick.got.found && pick.got.enabled);
    }
    PartialCallGraphFrm* partial = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (partial = frame->findChild<PartialCallGraphFrm*>()) && partial->GraphPane()->View().ready; }, 30000));
    QTabWidget* tabs = partial->TabView();
    // The stack consumption tab of a one-function graph is the fourth.
    ASSERT_EQ(tabs->count(), 4);
    // A list in sight: its rows are drawn in a viewport that a user sees,
    // a header and a few rows high, at least.
    auto listInSight = [&](int index) -> std::string {
        // Gives "" when the list can be seen, otherwise the reason, with the sizes that explain
        // it, so one function serves as both condition and message.
        QWidget* page = tabs->widget(index);
        if (tabs->currentWidget() != page) return "not the current tab";
        auto* tree = page->findChild<QAbstractScrollArea*>();
        QWidget* rows = tree ? tree->viewport() : page;
        if (!rows->isVisible()) return "hidden";
        // The visible region takes the clipping by parent widgets into account. A list that is
        // formally visible but pushed out of a short window therefore shows up with little or no
        // height, which isVisible would not reveal.
        const QRect seen = rows->visibleRegion().boundingRect();
        // Three text lines is the least height accepted, for example 48 pixels with a font of 16.
        if (seen.height() < 3 * rows->fontMetrics().height())
            return "rows " + std::to_string(seen.height()) + " px high in a window of " + std::to_string(partial->height());
        return "";
    };
    auto clickEachTab = [&] {
        // Ends on the first tab, so that when the function is called a second time its first click
        // again has to change the page.
        for (int i : {1, 2, 0}) {
            SCOPED_TRACE(tabs->tabText(i).toStdString());
            QTabBar* bar = tabs->tabBar();
            ASSERT_TRUE(bar->isVisible() && !bar->visibleRegion().isEmpty()) << "the tabs are out of sight";
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
            EXPECT_TRUE(QTest::qWaitFor([&] { return listInSight(i).empty(); }, 3000)) << listInSight(i);
        }
    };
    {
        SCOPED_TRACE("below a tall pane");
        clickEachTab();
    }
    // Sizes in the cramped window, as the base for measuring how the room gained is shared out.
    const int listsBefore = tabs->height(), frameBefore = partial->height();
    frame->resizeDocks({output}, {60}, Qt::Vertical);
    // The growth has to be clear before the share is judged; with a few pixels more, the demand
    // below would be met by almost any layout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return partial->height() > frameBefore + 100; }, 3000));
    {
        SCOPED_TRACE("the window grown");
        // The lists must get at least a quarter of the gain. If the frame grows from 300 to 600
        // and the lists had 120 pixels, they need 120 + 75 = 195.
        EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->height() >= listsBefore + (partial->height() - frameBefore) / 4; }, 3000))
            << "the lists kept " << tabs->height() << " of " << partial->height() << " px";
        clickEachTab();
    }
}

// The function and variable lists' menu of a project of two builds, on a
// symbol that both builds have and that differs between them.
TEST_F(MenuItems, EveryItemOfTheComparisonListMenus) {
    std::string why;
    ASSERT_EQ(OpenNewProject("pair", "cmp/thumb-pair-v1.elf", "cmp/thumb-pair-v2.elf", &why), 0) << why;
    WaitUntilOpen();
    CGraphAttribute* graph = CCallGraphTable::Instance()->MainGraph();
    ASSERT_NE(graph, nullptr);
    auto partials = [this] { return std::size_t(frame->findChildren<function_call_view_partial*>().size()); };
    std::size_t partialsBefore = 0;
    auto countPartials = [&] {
        for (QMdiSubWindow* child : frame->MdiArea()->subWindowList())
            if (child->findChild<function_call_view_partial*>()) child->close();
        QTest::qWaitFor([&] { return partials() == 0; }, 5000);
        partialsBefore = partials();
    };
    auto onePartialMore = [&](CMainFrame&) -> std::string {
        return QTest::qWaitFor([&] { return partials() > partialsBefore; }, 20000) ? "" : "no partial call graph";
    };
    int excludedBefore = 0;
    auto countExcluded = [&] { excludedBefore = ProjectManager::Instance().UpdateExcludeMenuItem(nullptr); };
    auto oneExcludedMore = [&](CMainFrame&) -> std::string {
        return ProjectManager::Instance().UpdateExcludeMenuItem(nullptr) > excludedBefore ? "" : "not in the exclusion list";
    };
    auto clearClipboard = [] { QApplication::clipboard()->clear(); };
    auto hiddenInGraph = [graph](std::uint64_t nameId) {
        return [graph, nameId](CMainFrame&) -> std::string {
            const CGraphNode* n = graph->FindNode(nameId);
            return n && (n->flags & CGraphNode::kHidden) ? "" : "the node is not hidden";
        };
    };
    // The row of the symbol of both builds, selected in the first build's pane.
    auto rowOf = [](ZEPCListView& list, const std::string& name) {
        // Accepts a row only if it has a symbol in both builds, and compares the whole name in the
        // first. A row that one build lacks would offer a different menu.
        return FindItem(list.LeftPane(), [&](treelist::HTREEITEM i) {
            const tag_TreeDataCommon* row = list.RowOf(list.LeftPane(), i);
            return row && row->node1 && row->node2 && CZpProgram::IdToStr(row->node1->nameId) &&
                   CZpProgram::IdToStr(row->node1->nameId) == name;
        });
    };
    auto clickOn = [&](ZEPCListView& list, const std::string& name) {
        // Finds the row again at each click, like its counterpart for one build, and clears both
        // panes, since the selection in either one influences what the menu offers.
        return [&list, name, rowOf] {
            const treelist::HTREEITEM item = rowOf(list, name);
            ASSERT_NE(item, 0u) << "the row went away";
            list.PanePair().EnsureVisible(item);
            DeselectBoth(list);
            list.PanePair().SelectItem(item, true);
            QTest::mouseClick(list.LeftPane().Widget()->viewport(), Qt::RightButton, {}, ItemPoint(list.LeftPane(), item));
        };
    };
    struct List {
        int viewId;
        const char* symbol;
    };
    // The same table is built for a function and for a variable, with the differences decided by
    // the flag function below.
    for (const List& l : {List{ZEP_ID_VIEW_FUNCTION_LIST, "changed"}, List{ZEP_ID_VIEW_VARIABLE_LIST, "counter"}}) {
        SCOPED_TRACE(l.symbol);
        frame->ShowViewWindow(l.viewId);
        auto* list = dynamic_cast<ZEPCListView*>(frame->ViewWidget(l.viewId));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->IsComparison());
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(*list, l.symbol) != 0; }, 30000)) << RowNames(*list);
        const std::uint64_t nameId = list->RowOf(list->LeftPane(), rowOf(*list, l.symbol))->node1->nameId;
        ASSERT_NE(graph->FindNode(nameId), nullptr);
        const QString name = QString::fromUtf8(l.symbol);
        const bool function = l.viewId == ZEP_ID_VIEW_FUNCTION_LIST;
        // Build 1 never uses counter: its symbol there is a relation-undetected
        // variable, which gives the left pane no graph id, so the impact items
        // and the class relation graph are greyed although build 2 has the node.
        const Does impact = function ? Does::OpensWindow : Does::Disabled;
        // Where the items are greyed, the driver returns after checking that; the check function
        // given in the same row is then not called, so both cases can share their rows.
        const Does impactRuns = function ? Does::Runs : Does::Disabled;
        // Two rows carry a note about what the program does not do yet. The note is the last field
        // of a row, which is why these rows write out the 0 for the question in front of it.
        const std::vector<Row> rows = {
            {ZEP_ID_PROGRAM_VIEW, Does::Activates, "CMWinView", 3, {}, SearchSourcesOfPair},
            {ZEP_ID_EXTERNAL_EDITOR, Does::Hidden, "no external editor"},
            function ? Row{ZEP_ID_PROGRAM_DIFF_VIEW, Does::Activates, "diff_view", 3, {}, SearchSourcesOfPair}
                     : Row{ZEP_ID_PROGRAM_DIFF_VIEW, Does::Removed},
            {ZEP_ID_IMPACT_ONE_VIEW_LEVEL, impact, "CDlgCallGraphLevelSelect"},
            {ZEP_ID_IMPACT_OWN_VIEW_LEVEL, impact, "CDlgCallGraphLevelSelect"},
            {ZEP_ID_IMPACT_ONE_VIEW_GRAPH, impactRuns, "opens the partial call graph of the selection", 3, onePartialMore, countPartials},
            {ZEP_ID_IMPACT_ONE_VIEW_NO_GRAPH, impactRuns, "the same without its graph", 3, onePartialMore, countPartials},
            {ZEP_ID_IMPACT_OWN_VIEW_GRAPH, impactRuns, "opens a partial call graph per symbol", 3, onePartialMore, countPartials},
            {ZEP_ID_IMPACT_OWN_VIEW_NO_GRAPH, impactRuns, "the same without its graph", 3, onePartialMore, countPartials},
            {ZEP_ID_CLASS_RELATION_GRAPH, function ? Does::Activates : Does::Disabled, "ClassRelationViewWindow", 3, {},
             [&] { Hide(*frame, ZEP_ID_VIEW_CLASS_RELATION_GRAPH); }},
            {ZEP_ID_COPY_ITEM, Does::Runs, "copies the focused cell", 3, [name](CMainFrame&) { return ClipboardHolds(name); },
             clearClipboard},
            {ZEP_ID_COPY_ROWS, Does::Runs, "copies the selected rows", 3, [name](CMainFrame&) { return ClipboardHolds(name); },
             clearClipboard},
            {ZEP_ID_CSV_EXPORT, Does::OpensWindow, "CListOutFileSelectDlg"},
            // The class list of this C pair holds no rows: the jump finds nothing.
            {ZEP_ID_JUMP_CLASS_LIST, Does::Activates, "CClassDisplayView", 3, {}, [&] { Hide(*frame, ZEP_ID_VIEW_CLASS_LIST); }, 0,
             "the class list of the C pair has no rows"},
            function ? Row{ZEP_ID_JUMP_METRICS_LIST, Does::Activates, "metrics_base_view", 3, {}, [&] { Hide(*frame, ZEP_ID_VIEW_METRICS_LIST); }, 0,
                           "the metrics list stays out of sight"}
                     : Row{ZEP_ID_JUMP_METRICS_LIST, Does::Removed},
            function ? Row{ZEP_ID_LINK_UNDETECTED, Does::OpensWindow, "CUFuncVal_dlg"} : Row{ZEP_ID_LINK_UNDETECTED, Does::Removed},
            {ZEP_ID_JUMP_FUNCTION_LIST, Does::Removed}, {ZEP_ID_CSV_EXPORT_ALL_FUNCTIONS, Does::Removed}, {ZEP_ID_JUMP_VARIABLE_LIST, Does::Removed}, {ZEP_ID_SOURCE_RELATION_GRAPH, Does::Removed},
            {ZEP_ID_HIDE_ON_GRAPH, Does::Runs, "hides the node in the graph", 3, hiddenInGraph(nameId)},
            {ZEP_ID_EXCLUDE_FROM_GRAPH, Does::Runs, "puts the symbol in the exclusion list", 3, oneExcludedMore, countExcluded},
        };
        DriveContext(rows, clickOn(*list, l.symbol));
    }
}

// ジャンプ（クラスリスト） of the class hierarchy's own menu on a class's box
// selects the class's own row in the class list (not the base-class entry of
// that name under a class derived from it) and brings the list into sight,
// from behind another tab of its group as from a closed pane.
TEST_F(MenuItems, TheClassHierarchyJumpBringsTheClassListIntoSight) {
    std::string why;
    ASSERT_EQ(OpenNewProject("classes", "classes/x86_64/v1/classes.elf", "", &why), 0) << why;
    WaitUntilOpen();
    frame->ShowViewWindow(ZEP_ID_VIEW_CLASS_HIERARCHY);
    auto* hierarchy = frame->findChild<class_hierarchy_view*>();
    ASSERT_NE(hierarchy, nullptr);
    ClassCanvas* canvas = hierarchy->Canvas();
    ASSERT_NE(canvas, nullptr);
    HierarchyBoxItem* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A box is taken if its caption ends in "Circle" and does not contain "Named", which
            // keeps a class with a similar name apart. Items of the scene that are no boxes, or
            // have no record, are passed over, and a scene that does not exist yet gives an empty
            // list.
            for (QGraphicsItem* item : canvas->scene() ? canvas->scene()->items() : QList<QGraphicsItem*>{})
                if (auto* b = dynamic_cast<HierarchyBoxItem*>(item))
                    if (b->Record() && QString::fromStdU16String(b->Record()->caption).endsWith(QStringLiteral("Circle")) &&
                        !QString::fromStdU16String(b->Record()->caption).contains(QStringLiteral("Named")))
                        box = b;
            return box != nullptr;
        },
        30000))
        << "no box of Circle";
    // The box's caption is the name the class list is searched for, so it must agree exactly with
    // the text of the class's top-level row.
    const std::string name = QString::fromStdU16String(box->Record()->caption).toStdString();
    auto* classes = dynamic_cast<ZEPCListView*>(frame->ViewWidget(ZEP_ID_VIEW_CLASS_LIST));
    ASSERT_NE(classes, nullptr);
    // Two starting states that need different work from the jump: raising a tab that is covered,
    // and showing a pane that is closed.
    for (const char* where : {"behind another tab", "closed"}) {
        SCOPED_TRACE(where);
        if (std::string(where) == "closed") Hide(*frame, ZEP_ID_VIEW_CLASS_LIST);
        else BehindAnotherTab(*frame, ZEP_ID_VIEW_CLASS_LIST);
        DeselectBoth(*classes);
        MenuPick pick(ZEP_ID_UML_JUMP_CLASS_LIST);
        for (int tries = 0; tries < 3 && !pick.got.opened; ++tries) {
            // The hierarchy is brought in front again for each try, and the box is centred before
            // its position is converted, as the scrolling changes where the box lies in the
            // viewport.
            frame->ShowViewWindow(ZEP_ID_VIEW_CLASS_HIERARCHY);
            canvas->centerOn(box);
            const QPoint at = canvas->mapFromScene(box->sceneBoundingRect().center());
            QTest::mouseClick(canvas->viewport(), Qt::RightButton, {}, at);
            if (QTest::qWaitFor([&] { return pick.got.opened; }, 1000)) break;
        }
        ASSERT_TRUE(pick.got.found && pick.got.enabled) << (pick.got.opened ? "not offered" : "no menu");
        EXPECT_TRUE(QTest::qWaitFor([&] { return InFront(*frame, "CClassDisplayView"); }, 10000))
            << "the class list is out of sight";
        // With one build, a jump that found the class's own row gives "left". Had it selected the
        // base-class entry of that name instead, the top-level row would be unselected and the
        // result "none".
        EXPECT_TRUE(QTest::qWaitFor([&] { return SelectedPanes(*classes, name, true) == "left"; }, 10000))
            << name << ": " << SelectedPanes(*classes, name, true);
    }
}
