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

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cxxabi.h>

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
};

struct Row {
    unsigned id;
    Does does;
    const char* what = "";
    int modes = 3;  // 1 analysis, 2 comparison, 3 both
    std::function<std::string(CMainFrame&)> check = {};
    std::function<void()> prepare = {};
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
        {32919, Does::Runs, "parks the single-view windows", 3,
         [](CMainFrame& f) -> std::string {
             return f.IsViewShown(33200) ? "the function list is still shown" : "";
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
