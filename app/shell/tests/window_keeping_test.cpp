// The windows as a user meets them on a real comparison of two builds,
// through the real frame: an impact graph window saved with the project
// comes back with its graph and lists, a save leaves every window as it was,
// the whole call graph is painted once
// its layout answers, and the file dialogs start where the project is.
#include "real_program.h"

#include "app/project/tests/dialog_driver.h"

#include "callgraph/graph_model.h"
#include "controls/history.h"
#include "controls/list_ctrl_ex.h"
#include "controls/list_out_file_dlg.h"
#include "project/proj_new_dlg.h"
#include "views/lists/function_view.h"
#include "project/source_dialogs.h"
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/textview/program_view.h"
#include "views/viewers/textview/text_window.h"
#include "views/partial_graphs/graphdialogs/file_degrep_dlg.h"
#include "views/function_call_view/view.h"
#include "views/partial_graphs/impactgraph/function_call_view_partial.h"
#include "views/partial_graphs/impactgraph/impact_view_window.h"
#include "views/partial_graphs/impactgraph/partial_call_graph_frm.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QDockWidget>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

namespace {

class WindowKeeping : public RealProgramTest {
protected:
    void TearDown() override {
        ProjectMode = 0;
        RealProgramTest::TearDown();
    }
    void WaitUntilOpen() {
        auto* graph = frame->findChild<FunctionCallViewWindow*>();
        ASSERT_NE(graph, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return graph->View().graphPresent && !QApplication::activeModalWidget(); },
                                    60000));
        PumpQueued();
    }
    void Reopen(const QString& project) {
        RestartProgram();
        ASSERT_EQ(frame->OpenProject(project), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
        WaitUntilOpen();
    }
    CGraphNode* Named(const char* name) {
        CGraphAttribute* g = frame->findChild<FunctionCallViewWindow*>()->View().GetGraphAttribute();
        for (auto& [k, n] : g->nodes)
            if (n->GetName() == QString::fromUtf8(name)) return n.get();
        return nullptr;
    }
    // The impact graph window once its graph is ready.
    function_call_view_partial* ImpactWindow() {
        function_call_view_partial* partial = nullptr;
        bool ready = QTest::qWaitFor(
            [&] {
                ImpactGraphWindow* pane = nullptr;
                for (QWidget* w : QApplication::allWidgets())
                    if (auto* p = dynamic_cast<ImpactGraphWindow*>(w)) pane = p;
                partial = nullptr;
                for (QWidget* w = pane ? pane->parentWidget() : nullptr; w && !partial; w = w->parentWidget())
                    partial = dynamic_cast<function_call_view_partial*>(w);
                return partial && partial->Frame() && pane->View().ready && pane->View().layoutReady;
            },
            60000);
        PumpQueued();
        return ready ? partial : nullptr;
    }
    int OpenPair() {
        const int r = OpenNewProject("pair", "cmp/thumb-pair-v1.elf", "cmp/thumb-pair-v2.elf");
        if (r == 0) WaitUntilOpen();
        return r;
    }
};

TEST_F(WindowKeeping, ImpactGraphWindowComesBackWithItsGraphAndLists) {
    ASSERT_EQ(OpenPair(), 0);
    CGraphNode* main = Named("main");
    ASSERT_NE(main, nullptr);
    frame->findChild<FunctionCallViewWindow*>()->View().PopUpCallGraphOfNodes(main->key, true, false, false, 0, false);
    function_call_view_partial* partial = ImpactWindow();
    ASSERT_NE(partial, nullptr);
    auto seen = [](function_call_view_partial* p) {
        ImpactGraphWindow* pane = p->Frame()->GraphPane();
        CGraphAttribute* g = pane ? pane->View().Graph() : nullptr;
        QStringList tabs;
        for (int i = 0; i < p->Frame()->TabView()->count(); ++i) tabs << p->Frame()->TabView()->tabText(i);
        return std::make_tuple(g ? g->nodes.size() : 0u, tabs, p->Frame()->FirstListItemCount());
    };
    const auto shown = seen(partial);
    ASSERT_GT(std::get<0>(shown), 1u);
    ASSERT_GT(std::get<2>(shown), 0u);
    const QString project = ProjectManager::Instance().GetOption(132, 137);
    ASSERT_EQ(frame->SaveProject(), 0);

    Reopen(project);
    partial = ImpactWindow();
    ASSERT_NE(partial, nullptr) << "no impact graph window after the reopen";
    EXPECT_EQ(seen(partial), shown);
}

// A save with a closed (parked) view leaves every document window as it was:
// the parked view is recorded where it is, not taken out and closed again.
TEST_F(WindowKeeping, SaveKeepsEveryDocumentWindow) {
    ASSERT_EQ(OpenPair(), 0);
    frame->resize(1200, 800);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QMdiArea* area = frame->MdiArea();
    auto states = [&] {
        std::vector<std::tuple<QString, int, QRect>> seen;
        for (QMdiSubWindow* child : area->subWindowList(QMdiArea::CreationOrder))
            seen.emplace_back(child->windowTitle(), int(child->windowState()), child->geometry());
        return seen;
    };
    ASSERT_GE(area->subWindowList().size(), 3);
    for (QMdiSubWindow* child : area->subWindowList(QMdiArea::CreationOrder)) {
        auto* zf = qobject_cast<ZepFrame*>(child->widget());
        if (zf && zf->Kind() == ZepFrameKind::ZEPOneFrame && child != area->activeSubWindow()) {
            child->close();
            break;
        }
    }
    PumpQueued();
    QWidget* parking = frame->findChild<QWidget*>(QStringLiteral("ParkedViews"));
    ASSERT_TRUE(parking && !parking->findChildren<ZepFrame*>().isEmpty()) << "no view was parked";
    const auto before = states();
    // Offscreen the area does not shrink the others, so the windows the save
    // puts into the area are counted as well: none.
    struct AddedWindows : QObject {
        int added = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::ChildAdded &&
                qobject_cast<QMdiSubWindow*>(static_cast<QChildEvent*>(e)->child()))
                ++added;
            return false;
        }
    } watch;
    area->viewport()->installEventFilter(&watch);
    ASSERT_EQ(frame->SaveProject(), 0);
    PumpQueued();
    area->viewport()->removeEventFilter(&watch);
    EXPECT_EQ(watch.added, 0);
    EXPECT_EQ(states(), before);
}

// Counts the paints a widget gets once its graph is there.
struct PaintCounter : QObject {
    explicit PaintCounter(const function_call_view& v) : view(v) {}
    const function_call_view& view;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && view.graphPresent) ++paints;
        return false;
    }
};

TEST_F(WindowKeeping, RedrawnWholeGraphIsPaintedOnceTheLayoutAnswers) {
    ASSERT_EQ(OpenPair(), 0);
    auto* window = frame->findChild<FunctionCallViewWindow*>();
    function_call_view& view = window->View();
    frame->ShowViewWindow(ZEP_OBSERVER_CALLGRAPH);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 5000));
    PaintCounter counter(view);
    window->installEventFilter(&counter);
    answers = {ZEP_IDOK};
    view.RunMenuCommand(32927, nullptr, {}, {});
    ASSERT_FALSE(view.graphPresent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.graphPresent; }, 60000)) << "the layout never answered";
    // No click: the pane paints the graph by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000)) << "still shows the layout under way";
    window->removeEventFilter(&counter);
}

// The CSV dialog of a list and the new-project dialog start where the
// open project is, never in the program's own folder.
TEST_F(WindowKeeping, DialogsStartInTheProjectsFolder) {
    ASSERT_EQ(OpenPair(), 0);
    ASSERT_EQ(frame->SaveProject(), 0);
    const QString project = ProjectManager::Instance().GetOption(132, 137);
    ASSERT_TRUE(QFileInfo(project).isDir()) << project.toStdString();
    auto* list = dynamic_cast<CFunctionView*>(frame->ViewWidget(ZEP_OBSERVER_FUNCTION_LIST));
    ASSERT_NE(list, nullptr);
    QString csvFolder, newFolder;
    {
        apptest::ModalDriver driver;
        driver.When<CListOutFileSelectDlg>([&](CListOutFileSelectDlg* d) {
            csvFolder = d->FolderBox()->currentText();
            d->reject();
        });
        list->RunMenuCommand(32933);
    }
    EXPECT_EQ(QDir::cleanPath(csvFolder), QDir::cleanPath(project));
    {
        apptest::ModalDriver driver;
        driver.When<CProjNewDlg>([&](CProjNewDlg* d) {
            newFolder = qobject_cast<CHistoryComboBox*>(d->Control(1031))->currentText();
            d->reject();
        });
        // The next start, with no project open: ファイル > プロジェクト新規作成.
        frame.reset();
        ProjectMode = 0;
        ProjectManager::Instance().Clear();
        MakeFrame();
        RunCommand(33000);
    }
    EXPECT_EQ(QDir::cleanPath(newFolder), QDir::cleanPath(QFileInfo(project).absolutePath()));
    EXPECT_NE(QDir::cleanPath(newFolder), QDir::cleanPath(QCoreApplication::applicationDirPath()));
}

// A right click on a pane's caption gives the pane's menu; one on the view
// inside does not.
TEST_F(WindowKeeping, PaneMenuOpensFromThePanesCaption) {
    ASSERT_EQ(OpenPair(), 0);
    QDockWidget* pane = frame->Pane(ZEP_OBSERVER_OUTPUT);
    ASSERT_TRUE(pane && pane->isVisible() && pane->widget());
    QStringList items;
    frame->SetMenuChooser([&](QMenu* menu) -> unsigned {
        items.clear();
        for (QAction* a : menu->actions()) items << a->text();
        return 32797;
    });
    QContextMenuEvent inside(QContextMenuEvent::Mouse, QPoint(20, pane->widget()->geometry().top() + 20));
    QCoreApplication::sendEvent(pane, &inside);
    PumpQueued();
    EXPECT_TRUE(items.isEmpty()) << items.join(u',').toStdString();
    EXPECT_TRUE(pane->isVisible());
    const QPoint caption(pane->width() / 2, pane->widget()->geometry().top() / 2);
    ASSERT_GT(caption.y(), 0);
    // What the window system gives a right click there.
    QContextMenuEvent click(QContextMenuEvent::Mouse, caption, pane->mapToGlobal(caption));
    QCoreApplication::sendEvent(pane, &click);
    PumpQueued();
    EXPECT_FALSE(items.isEmpty()) << "no pane menu";
    EXPECT_TRUE(items.contains(QStringLiteral("隠す(&H)"))) << items.join(u',').toStdString();
    EXPECT_FALSE(pane->isVisible()) << "隠す did not hide the pane";
    frame->SetMenuChooser({});
}

}  // namespace

// 検索 > 分析対象の絞込み on a build with classes: the chosen classes narrow
// the lists at once, a reopened project narrows to them again, and 解除
// brings every row back.
TEST_F(WindowKeeping, NarrowingToClassesNarrowsTheListsAndIsReleased) {
    std::string why;
    ASSERT_EQ(OpenNewProject("classes", "classes/cs/v1/Classes.exe", "", &why), 0) << why;
    WaitUntilOpen();
    CZpProgram& program = ZPManager::Instance().Analysed();
    auto counts = [&] {
        return std::make_pair(program.GetNFunctionsNameIdUnique(0)->GetCount(), program.GetDClasses(0)->GetCount());
    };
    const auto all = counts();
    ASSERT_GT(all.first, 0);
    ASSERT_GT(all.second, 1);
    auto narrow = [&](const QString& filter, bool release) {
        apptest::ModalDriver driver;
        int shown = -1;
        driver.When<FileDeGrepDialog>([&](FileDeGrepDialog* d) {
            if (release) {
                QTest::mouseClick(d->Button(1017), Qt::LeftButton);
                return;
            }
            d->FilterBox()->setEditText(filter);
            shown = d->Candidates()->ItemCount();
            QTest::mouseClick(d->Button(1015), Qt::LeftButton);
            QTest::mouseClick(d->Button(1), Qt::LeftButton);
        });
        RunCommand(32832);
        PumpQueued();
        return shown;
    };
    // Model and Draft; Listener, Sheet and the rest are out.
    ASSERT_EQ(narrow(QStringLiteral("*M*"), false), 2);
    EXPECT_TRUE(CZpProgram::IsGrepEnabled());
    const auto narrowed = counts();
    EXPECT_LT(narrowed.first, all.first);
    EXPECT_GT(narrowed.first, 0) << "no method of the chosen classes";
    EXPECT_GT(narrowed.second, 0);
    EXPECT_LT(narrowed.second, all.second);

    const QString project = ProjectManager::Instance().GetOption(132, 137);
    ASSERT_EQ(frame->SaveProject(), 0);
    ResetFileDeGrepSelection();
    Reopen(project);
    EXPECT_TRUE(CZpProgram::IsGrepEnabled());
    EXPECT_EQ(counts(), narrowed) << "the reopened project narrows to other classes";

    narrow(QString(), true);
    EXPECT_FALSE(CZpProgram::IsGrepEnabled());
    EXPECT_EQ(counts(), all) << "解除 left the lists narrowed";
}

// A disassembly open when the project is saved comes back as a disassembly
// of the same function, with no question for the gone temporary listing.
TEST_F(WindowKeeping, DisassemblyViewComesBackAsADisassembly) {
    std::string why;
    ASSERT_EQ(OpenNewProject("c", "x86_64/c-O0.elf", "", &why), 0) << why;
    WaitUntilOpen();
    CZpProgram& program = ZPManager::Instance().Analysed();
    std::uint64_t top = 0, topAddress = 0;
    for (const ZpSymNode& n : *program.GetNFunctions())
        if (const char* name = CZpProgram::IdToStr(n.nameId); name && std::string(name) == "top") {
            top = n.m_Id;
            topAddress = n.address;
        }
    ASSERT_NE(top, 0u);
    auto disassembly = [this] {
        CMWinView* found = nullptr;
        QTest::qWaitFor([&] {
            PumpQueued();
            for (CMWinView* v : frame->findChildren<CMWinView*>())
                if (v->CurrentMode() == 3) found = v;
            return found != nullptr;
        }, 10000);
        return found;
    };
    auto firstAddress = [](CMWinView* view) {
        CFileItem* text = view->Viewer()->TextWindow();
        ProgCtrl* ctrl = view->Controller();
        std::uint64_t a = 0;
        ProgTbl* table = text && ctrl ? ctrl->FindTblOfAdr(view->DisassemblyAddress(), true, std::string()) : nullptr;
        if (table) table->GetAsmRowAdr(text->GetCursorLine(), a);
        return a;
    };
    {
        // The user has no source here and cancels its dialog.
        apptest::ModalDriver driver;
        driver.When<CSourceDialog>([](CSourceDialog* d) { d->reject(); });
        ZEPNotify_ViewPopUpSourceParam p;
        p.positions = {{"c.c", 0, top}};
        std::any payload(p);
        ZEPSubject::Instance().Notify(ZEP_NOTIFY_POPUP_SOURCE, payload, ZEP_OBSERVER_MAINFRAME, false,
                                      ZEP_DELIVER_HERE);
        ASSERT_NE(disassembly(), nullptr) << "no disassembly opened";
    }
    EXPECT_EQ(disassembly()->DisassemblyAddress(), topAddress);
    const std::uint64_t shown = firstAddress(disassembly());
    const QString project = ProjectManager::Instance().GetOption(132, 137);
    ASSERT_EQ(frame->SaveProject(), 0);

    apptest::ModalDriver driver;
    bool asked = false;
    driver.When<CSourceDialog>([&](CSourceDialog* d) {
        asked = true;
        d->reject();
    });
    Reopen(project);
    CMWinView* again = disassembly();
    EXPECT_FALSE(asked) << "the reopen asked for the temporary listing";
    ASSERT_NE(again, nullptr) << "no disassembly after the reopen";
    EXPECT_EQ(again->DisassemblyAddress(), shown);
    EXPECT_EQ(firstAddress(again), shown);
}
