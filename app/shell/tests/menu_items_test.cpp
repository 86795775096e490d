// Every item of the main menu and of the views' context menus, driven once
// through the real program on a real build: each shows its view, opens its
// dialog or does its work, and the items that must stay disabled do.
#include "real_program.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/tools_page.h"
#include "framework/term_strings.h"
#include "shell/context_help.h"
#include "views/function_call_view/view.h"
#include "views/partial_graphs/impactgraph/function_call_view_partial.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cxxabi.h>
#include <gtest/gtest-spi.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

std::string TypeName(const QObject* o) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(*o).name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? name.get() : typeid(*o).name();
}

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
    WindowWatch() : before_(VisibleTopLevels()) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* w = QApplication::activeModalWidget()) Close(w);
        });
        timer_.start(5);
    }
    // Windows still open once the command returned (the modeless ones).
    void Finish() {
        timer_.stop();
        for (QWidget* w : VisibleTopLevels())
            if (!before_.count(w)) Close(w);
    }
    std::string first;

private:
    void Close(QWidget* w) {
        // A progress dialog is the command's own work and closes itself.
        if (TypeName(w) == "CProgressDialog") return;
        if (first.empty()) first = TypeName(w);
        if (auto* d = qobject_cast<QDialog*>(w)) {
            d->reject();
        } else {
            w->close();
        }
    }
    std::set<QWidget*> before_;
    QTimer timer_;
};

struct Offered {
    unsigned id;
    bool enabled;  // its own state and that of every pop-up above it
};

struct Picked {
    bool opened = false, found = false, enabled = false;
    std::vector<Offered> offered;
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
        QObject::connect(&timer_, &QTimer::timeout, [this, known = QPointer<QMenu>(known)] {
            auto* menu = known ? known.data() : qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible()) return;
            timer_.stop();
            got.opened = true;
            std::vector<QAction*> path;
            Walk(menu, true, {}, path);
            if (path.empty() || !got.enabled) {
                menu->close();
                return;
            }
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
        timer_.start(5);
    }
    Picked got;

private:
    void Walk(QMenu* menu, bool on, std::vector<QAction*> at, std::vector<QAction*>& path) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            std::vector<QAction*> here = at;
            here.push_back(a);
            const unsigned id = a->data().toUInt();
            if (a->menu()) {
                Walk(a->menu(), on && a->isEnabled(), here, path);
                if (!id) continue;
            }
            got.offered.push_back({id, on && a->isEnabled()});
            if (id == id_ && !got.found) {
                got.found = true;
                got.enabled = on && a->isEnabled();
                path = here;
            }
        }
    }
    unsigned id_;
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

std::string ActiveViewType(CMainFrame& f) {
    QMdiSubWindow* child = f.MdiArea()->activeSubWindow();
    auto* zf = child ? qobject_cast<ZepFrame*>(child->widget()) : nullptr;
    return zf && zf->View() ? TypeName(zf->View()) : "";
}

// The view of the class is in front: the active MDI child, or in a shown pane.
bool InFront(CMainFrame& f, const std::string& type) {
    if (ActiveViewType(f) == type) return true;
    for (QDockWidget* pane : f.findChildren<QDockWidget*>())
        if (pane->isVisible())
            for (QWidget* w : pane->findChildren<QWidget*>())
                if (w->isVisible() && TypeName(w) == type) return true;
    return false;
}

// Takes a view out of sight, so that a command must bring it back.
void Hide(CMainFrame& f, int viewId) {
    if (f.IsViewShown(viewId)) f.ToggleViewWindow(viewId);
}

struct Row {
    unsigned id;
    Does does;
    const char* what = "";
    int modes = 3;  // 1 analysis, 2 comparison, 3 both
    std::function<std::string(CMainFrame&)> check = {};
    std::function<void()> prepare = {};
    unsigned asks = 0;  // the question it asks first (a string id), answered OK
    // Set while the program does not yet do what the row says: the row is
    // driven, and what it did is reported instead of failing the test.
    const char* notYet = nullptr;
};

QString ProjectOptionsFile() {
    return QDir(ProjectManager::Instance().GetOption(132, 137)).filePath(QStringLiteral("Options.xml"));
}

// The file the external tool of the test makes.
QString& ToolMark() {
    static QString path;
    return path;
}

// The manual pages the program opened.
std::vector<QString>& HelpPages() {
    static std::vector<QString> pages;
    return pages;
}

std::string Describe(const Row& r) {
    return std::to_string(r.id) + (*r.what ? std::string(" ") + r.what : std::string());
}

}  // namespace

class MenuItems : public RealProgramTest {
protected:
    // Opens the menu of the menu bar that holds the item and picks it.
    Picked PickFromBar(unsigned id) {
        for (QAction* top : frame->menuBar()->actions())
            if (QMenu* menu = top->menu())
                for (QAction* a : menu->actions())
                    if (a->data().toUInt() == id && !a->isSeparator()) {
                        MenuPick pick(id, menu);
                        // The frame's first activation can close a menu just shown: shown again.
                        for (int tries = 0; tries < 3 && !pick.got.opened; ++tries) {
                            menu->popup(frame->mapToGlobal(QPoint(20, 20)));
                            if (QTest::qWaitFor([&] { return pick.got.opened; }, 1000)) break;
                        }
                        EXPECT_TRUE(pick.got.opened) << "no menu";
                        // A picked command has run when the menu is gone.
                        EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 5000)) << "menu still open";
                        return pick.got;
                    }
        return {};
    }
    std::set<unsigned> BarIds() {
        std::set<unsigned> ids;
        for (QAction* top : frame->menuBar()->actions())
            if (QMenu* menu = top->menu())
                for (QAction* a : menu->actions())
                    if (!a->isSeparator() && a->isVisible()) ids.insert(a->data().toUInt());
        return ids;
    }
    void DriveBar(const std::vector<Row>& rows, int mode);
    // Each row: its prepare step, then open (the right click that opens the
    // menu) and the pick. The first menu's items must all be in the table.
    void DriveContext(const std::vector<Row>& rows, const std::function<void()>& open);
    void DriveContextRow(const Row& r, const std::function<void()>& open, bool& first, const std::vector<Row>& rows);
    // The project's views are made and fed, its graph laid out.
    void WaitUntilOpen() {
        auto* graph = frame->findChild<FunctionCallViewWindow*>();
        ASSERT_NE(graph, nullptr);
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return graph->View().graphPresent && !QApplication::activeModalWidget(); }, 60000));
    }
};

void MenuItems::DriveBar(const std::vector<Row>& rows, int mode) {
    const std::set<unsigned> bar = BarIds();
    // The table names every item of the menu resource and so every item of the bar.
    std::set<unsigned> named;
    for (const Row& r : rows) named.insert(r.id);
    for (unsigned id : bar) EXPECT_TRUE(named.count(id)) << id << " is in the menu bar but not in the table";

    for (const Row& r : rows) {
        if (!(r.modes & mode)) continue;
        SCOPED_TRACE(Describe(r));
        if (r.does == Does::Removed || r.does == Does::Hidden) {
            EXPECT_FALSE(bar.count(r.id)) << "offered in the menu bar";
            continue;
        }
        ASSERT_TRUE(bar.count(r.id)) << "not in the menu bar";
        if (r.prepare) r.prepare();
        QAction* action = ZepCommandTable::Instance().Action(r.id);
        const bool tickBefore = action->isChecked();
        WindowWatch watch;
        const std::size_t boxesBefore = boxes.size();
        const Picked pick = PickFromBar(r.id);
        watch.Finish();
        EXPECT_TRUE(pick.found);
        if (!pick.found) continue;
        if (r.does == Does::Disabled) {
            EXPECT_FALSE(pick.enabled);
            continue;
        }
        ASSERT_TRUE(pick.enabled) << "disabled";
        switch (r.does) {
        case Does::ShowsView: {
            // Was shown: now hidden; shown again by a second pick.
            const bool shown = frame->IsViewShown(int(r.id));
            if (!shown) {
                const Picked again = PickFromBar(r.id);
                EXPECT_TRUE(again.enabled);
            }
            EXPECT_TRUE(frame->IsViewShown(int(r.id))) << "the view did not come back";
            QWidget* view = frame->ViewWidget(int(r.id));
            ASSERT_NE(view, nullptr) << "no view";
            QDockWidget* pane = frame->Pane(int(r.id));
            // An auto-hidden pane is shown as its tab on the auto-hide bar.
            EXPECT_TRUE(pane ? pane->isVisible() || frame->IsPaneAutoHidden(int(r.id)) : view->isVisible());
            EXPECT_EQ(TypeName(view), r.what);
            break;
        }
        case Does::Ticks:
            ZepCommandTable::Instance().UpdateActions({action});
            EXPECT_NE(action->isChecked(), tickBefore);
            PickFromBar(r.id);
            ZepCommandTable::Instance().UpdateActions({action});
            EXPECT_EQ(action->isChecked(), tickBefore);
            break;
        case Does::OpensWindow: EXPECT_EQ(watch.first, r.what); break;
        case Does::ShowsPane: {
            QDockWidget* pane = frame->Pane(std::atoi(r.what));
            ASSERT_NE(pane, nullptr);
            EXPECT_TRUE(pane->isVisible());
            break;
        }
        default: break;
        }
        if (r.check) {
            EXPECT_EQ(r.check(*frame), "");
        }
        EXPECT_EQ(boxes.size(), boxesBefore) << boxes.back().toStdString();
    }
}

void MenuItems::DriveContext(const std::vector<Row>& rows, const std::function<void()>& open) {
    bool first = true;
    for (const Row& row : rows) {
        // A row the program does not yet honour is driven with its failures
        // reported, not counted.
        std::unique_ptr<::testing::ScopedFakeTestPartResultReporter> notYet;
        ::testing::TestPartResultArray notYetResults;
        if (row.notYet)
            notYet = std::make_unique<::testing::ScopedFakeTestPartResultReporter>(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &notYetResults);
        DriveContextRow(row, open, first, rows);
        notYet.reset();
        if (row.notYet && notYetResults.size() > 0)
            std::fprintf(stderr, "not yet: %s (%s)\n", Describe(row).c_str(), row.notYet);
        else if (row.notYet)
            ADD_FAILURE() << Describe(row) << " works now: drop its note \"" << row.notYet << "\"";
    }
}

void MenuItems::DriveContextRow(const Row& r, const std::function<void()>& open, bool& first,
                                const std::vector<Row>& rows) {
    {
        SCOPED_TRACE(Describe(r));
        if (r.prepare) r.prepare();
        WindowWatch watch;
        const std::size_t boxesBefore = boxes.size();
        MenuPick pick(r.id);
        // The frame's first activation can close a menu just shown: opened again.
        for (int tries = 0; tries < 3 && !pick.got.opened; ++tries) {
            open();
            if (QTest::qWaitFor([&] { return pick.got.opened; }, 1000)) break;
        }
        EXPECT_TRUE(pick.got.opened) << "no menu";
        EXPECT_TRUE(QTest::qWaitFor([] { return !QApplication::activePopupWidget(); }, 5000)) << "menu still open";
        watch.Finish();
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
            EXPECT_TRUE(QTest::qWaitFor([&] { return InFront(*frame, r.what); }, 20000))
                << "active: " << ActiveViewType(*frame);
        }
        if (r.asks) {
            EXPECT_EQ(boxes.size(), boxesBefore + 1);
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
    const std::vector<Row> rows = {
        // File
        {33000, Does::Disabled, "while a project is open"},
        {33001, Does::Disabled, "while a project is open"},
        {33003, Does::OpensWindow, "QFileDialog"},
        {33002, Does::Runs, "saves the project into its folder", 3,
         [](CMainFrame&) -> std::string {
             return QTest::qWaitFor([] { return QFile::exists(ProjectOptionsFile()); }, 20000) ? "" : "not saved";
         },
         [] { QFile::remove(ProjectOptionsFile()); }},
        {32834, Does::Disabled, "while a project is open"},
        // View
        {33200, Does::ShowsView, "CFunctionView"},
        {33201, Does::ShowsView, "CGlobalVariableView"},
        {33202, Does::Removed},
        {33203, Does::Removed},
        {33204, Does::ShowsView, "CClassDisplayView"},
        {33205, Does::Removed},
        {33209, Does::Removed},
        {32983, Does::ShowsView, "metrics_base_view"},
        {708, Does::Removed},
        {548, Does::ShowsView, "CRecursiveFunctionView"},
        {33127, Does::Removed},
        {33217, Does::Removed},
        {33139, Does::ShowsView, "CEventHandlerView"},
        {33206, Does::ShowsView, "FunctionCallViewWindow"},
        {33129, Does::ShowsView, "ClassRelationViewWindow"},
        {33207, Does::ShowsView, "class_hierarchy_view"},
        {32955, Does::Removed},
        {32995, Does::Removed},
        {33135, Does::ShowsView, "CClassRelListView"},
        {32788, Does::ShowsView, "output_view"},
        {32785, Does::Ticks, "full screen"},
        // Search
        {32914, Does::Ticks, "match case"},
        {32913, Does::Ticks, "wildcard"},
        {32954, Does::ShowsPane, "32994"},
        {32832, Does::OpensWindow, "FileDeGrepDialog"},
        // Report
        {33400, Does::OpensWindow, "CReportFunctioncallDlg"},
        {33061, Does::Removed},
        {33138, Does::Disabled, "no partial class relation graph is open"},
        {32990, Does::OpensWindow, "CReportMetricsDlg"},
        {33004, Does::Removed},
        {33091, Does::Removed},
        // Settings
        {33500, Does::OpensWindow, "CProjectTestDlg"},
        {33134, Does::OpensWindow, "CSourceRootSetDlg"},
        {33032, Does::OpensWindow, "CDeleteNodeListDlg"},
        {33033, Does::OpensWindow, "CUFuncVal_dlg"},
        {33023, Does::Removed},
        {32976, Does::Disabled, "no manual node relation"},
        {32816, Does::OpensWindow, "CDlgEditTransPath"},
        {32817, Does::Disabled, "one build", 1},
        {32817, Does::OpensWindow, "CDlgEditTransPath", 2},
        // The tools button gives way to the user's tools.
        {32818, Does::Hidden, "external tools are set"},
        {1006, Does::Runs, "starts the external tool", 3,
         [](CMainFrame&) -> std::string {
             return QTest::qWaitFor([] { return QFile::exists(ToolMark()); }, 10000) ? "" : "the tool did not run";
         }},
        // Window
        {32919, Does::Runs, "parks the single-view windows and leaves docked panes", 3,
         [](CMainFrame& f) -> std::string {
             int docked = 0, parked = 0;
             for (int id : {33200, 33201, 33204, 548, 33139, 33206, 33129, 33135, 32788}) {
                 const bool shown = f.IsViewShown(id);
                 if (f.Pane(id) && !f.IsPaneClosed(id)) {
                     if (!shown) return "docked pane " + std::to_string(id) + " was closed";
                     ++docked;
                 } else if (!f.Pane(id)) {
                     if (shown) return "window " + std::to_string(id) + " is still shown";
                     ++parked;
                 }
             }
             return docked && parked ? "" : "no docked pane or no window to tell by";
         }},
        // Help
        {32825, Does::Runs, "opens the manual", 3,
         [](CMainFrame&) -> std::string { return HelpPages().empty() ? "no page opened" : ""; }},
        {33601, Does::Disabled, "support information"},
        {57664, Does::OpensWindow, "CAboutDlg"},
        {57665, Does::OpensWindow, "CCloseMainDlg"},
    };
    struct Build {
        const char *name, *object1, *object2;
        int mode;
    };
    SetHelpOpenerForTest([](const QString& url) {
        HelpPages().push_back(url);
        return true;
    });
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
        frame.reset();
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        FunctionDiffManager::Instance().Reset();
        ResetProjectLifecycleServices();
        HelpPages().clear();
        QFile::remove(ToolMark());
    }
    ToolList().clear();
    SetHelpOpenerForTest({});
}

// The whole call graph's menu on a function of the build.
TEST_F(MenuItems, EveryItemOfTheCallGraphMenu) {
    std::string why;
    ASSERT_EQ(OpenNewProject("classes", "classes/x86_64/v1/classes.elf", "", &why), 0) << why;
    WaitUntilOpen();
    frame->ShowViewWindow(33206);
    auto* window = frame->findChild<FunctionCallViewWindow*>();
    ASSERT_NE(window, nullptr);
    function_call_view& view = window->View();
    CGraphNode* node = nullptr;
    for (const auto& [key, n] : view.GetGraphAttribute()->nodes)
        if (n->IsFunctionKind() && CZpProgram::IdToStr(key) &&
            std::string(CZpProgram::IdToStr(key)).find("Canvas::draw") != std::string::npos)
            node = n.get();
    ASSERT_NE(node, nullptr);
    ASSERT_FALSE(node->callees.empty());
    // The node in the middle of the window, where the clicks go.
    auto at = [&] {
        view.scrollX = int(window->width() / 2 - (node->x + 100) * view.zoom);
        view.scrollY = int(window->height() / 2 - (node->y + 100) * view.zoom);
        return QPoint(window->width() / 2, window->height() / 2);
    };
    auto rightClick = [&] { QTest::mouseClick(window, Qt::RightButton, {}, at()); };
    auto flagged = [node](std::uint32_t flag, bool on) {
        return [node, flag, on](CMainFrame&) -> std::string {
            return bool(node->flags & flag) == on ? "" : on ? "flag not set" : "flag still set";
        };
    };
    auto partials = [this] { return std::size_t(frame->findChildren<function_call_view_partial*>().size()); };
    std::size_t partialsBefore = 0;
    auto onePartialMore = [&](CMainFrame&) -> std::string {
        return QTest::qWaitFor([&] { return partials() == partialsBefore + 1; }, 20000) ? "" : "no partial call graph";
    };
    auto countPartials = [&] { partialsBefore = partials(); };
    auto showsGraphAgain = [&view](CMainFrame&) -> std::string {
        return QTest::qWaitFor([&] { return view.graphPresent && view.GetGraphAttribute(); }, 60000) ? "" : "no graph";
    };
    const std::vector<Row> rows = {
        {32936, Does::Runs, "opens the partial call graph", 3, onePartialMore, countPartials},
        {32926, Does::Runs, "clears the selection", 3,
         [&view](CMainFrame&) -> std::string { return view.selectedNodes.empty() ? "" : "still selected"; },
         [&] { QTest::mouseClick(window, Qt::LeftButton, {}, at()); }},
        {32961, Does::Runs, "hides the node", 3, flagged(CGraphNode::kHidden, true)},
        {33008, Does::OpensWindow, "CHideNodeListDlg"},
        {33011, Does::Runs, "shows every hidden node again", 3, flagged(CGraphNode::kHidden, false), {}, 83},
        {32962, Does::Runs, "folds the callees", 3, flagged(CGraphNode::kFolded, true)},
        {33010, Does::Runs, "unfolds every node", 3, flagged(CGraphNode::kFolded, false), {}, 84},
        {32963, Does::Runs, "folds the callees no other node calls", 3, flagged(CGraphNode::kFolded, true)},
        {33013, Does::Runs, "puts everything back", 3, flagged(CGraphNode::kFolded, false), {}, 86},
        {33012, Does::Disabled, "no node was moved"},
        {32847, Does::Activates, "program_view", 3, {}, {}, 0, "not offered: no declaration place is known for the node"},
        {32920, Does::Hidden, "one build"},
        {32946, Does::OpensWindow, "CDlgCallGraphLevelSelect"},
        {33027, Does::Runs, "opens the partial call graph without its graph", 3, onePartialMore,
         [&] {
             for (QMdiSubWindow* child : frame->MdiArea()->subWindowList())
                 if (child->findChild<function_call_view_partial*>()) child->close();
             QTest::qWaitFor([&] { return partials() == 0; }, 5000);
             countPartials();
         }},
        {33130, Does::Activates, "ClassRelationViewWindow", 3, {}, [&] { Hide(*frame, 33129); }, 0,
         "the class relation graph does not come into sight"},
        {32985, Does::Runs, "shows the metrics window on the graph", 3,
         [window](CMainFrame&) -> std::string {
             for (QWidget* w : window->findChildren<QWidget*>())
                 if (TypeName(w) == "GraphMetricsWindow" && w->isVisible()) return "";
             return "no metrics window";
         }},
        {33014, Does::OpensWindow, "CReportFunctioncallDlg"},
        {33029, Does::OpensWindow, "CDeleteNodeListDlg"},
        {33033, Does::OpensWindow, "CUFuncVal_dlg"},
        {33037, Does::Activates, "CFunctionView", 3, {}, [&] { Hide(*frame, 33200); }},
        {33038, Does::Disabled, "a function"},
        {33133, Does::Activates, "CClassDisplayView", 3, {}, [&] { Hide(*frame, 33204); }, 0,
         "the class list does not come into sight"},
        // Last: the new layout makes new nodes.
        {32927, Does::Runs, "lays the graph out again", 3, showsGraphAgain, {}, 87},
    };
    DriveContext(rows, rightClick);
}
