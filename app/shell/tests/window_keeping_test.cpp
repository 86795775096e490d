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
#include "shell/close_dlg.h"
#include "project/proj_new_dlg.h"
#include "views/lists/function_view.h"
#include "views/call_relation_search/result_view.h"
#include "core/view_ids/call_relation_search_ids.h"
#include "core/zep_payload.h"
#include "controls/treelist/treelist_data.h"
#include "project/source_dialogs.h"
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/textview/program_view.h"
#include "views/viewers/textview/text_window.h"
#include "views/partial_graphs/graphdialogs/file_degrep_dlg.h"
#include "views/function_call_view/view.h"
#include "views/partial_graphs/impactgraph/function_call_view_partial.h"
#include "views/partial_graphs/impactgraph/impact_view_window.h"
#include "views/partial_graphs/impactgraph/partial_call_graph_frm.h"
#include "framework/zep_commands.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QDockWidget>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QHeaderView>
#include <QTabBar>
#include <QTest>
#include <QWindowStateChangeEvent>

#include <map>

namespace {

class WindowKeeping : public RealProgramTest {
protected:
    void WaitUntilOpen() {
        WaitForTheOpenGraph();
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
    frame->findChild<FunctionCallViewWindow*>()->View().PopUpCallGraphOfNodes(main->key);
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
    const QString project = ProjectManager::Instance().GetOption(opt::kProjectFolder);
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

// Closing one document tab, and cancelling the exit question, leave every
// other document window as it was: offscreen the area does not shrink
// them, so what the frame does is watched: no window put into the area or
// taken out of it but the closed one, none changing its state.
TEST_F(WindowKeeping, ClosingATabOrCancellingTheExitKeepsTheOtherWindows) {
    ASSERT_EQ(OpenPair(), 0);
    frame->resize(1200, 800);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QMdiArea* area = frame->MdiArea();
    ASSERT_GE(area->subWindowList().size(), 3);
    auto states = [&] {
        std::map<QString, std::tuple<int, QRect, bool>> seen;
        for (QMdiSubWindow* child : area->subWindowList(QMdiArea::CreationOrder))
            seen[child->windowTitle()] = {int(child->windowState() & ~Qt::WindowActive), child->geometry(),
                                          child->isVisible()};
        return seen;
    };
    struct Watch : QObject {
        int added = 0, changed = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::ChildAdded && qobject_cast<QMdiSubWindow*>(static_cast<QChildEvent*>(e)->child()))
                ++added;
            if (e->type() == QEvent::WindowStateChange && qobject_cast<QMdiSubWindow*>(o)) {
                auto* w = static_cast<QMdiSubWindow*>(o);
                const auto old = static_cast<QWindowStateChangeEvent*>(e)->oldState() & ~Qt::WindowActive;
                if (old != (w->windowState() & ~Qt::WindowActive)) ++changed;
            }
            return false;
        }
    } watch;
    auto watchAll = [&](bool on) {
        std::vector<QObject*> watched{area->viewport()};
        for (QMdiSubWindow* child : area->subWindowList()) watched.push_back(child);
        for (QObject* o : watched) on ? o->installEventFilter(&watch) : o->removeEventFilter(&watch);
    };
    // The tab in front, closed as its close button closes it.
    QMdiSubWindow* closing = area->activeSubWindow();
    ASSERT_NE(closing, nullptr);
    auto before = states();
    before.erase(closing->windowTitle());
    watchAll(true);
    closing->close();
    PumpQueued();
    watchAll(false);
    EXPECT_EQ(watch.added, 0);
    // The tab that comes to the front shows its view whole; the others
    // stay as they were.
    QMdiSubWindow* front = area->activeSubWindow();
    ASSERT_NE(front, nullptr);
    EXPECT_TRUE(front->isMaximized()) << front->windowTitle().toStdString();
    before[front->windowTitle()] = states()[front->windowTitle()];
    EXPECT_EQ(states(), before) << "closing a tab changed the other windows";
    // A click on any other tab brings its view back whole.
    auto* tabs = area->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i) {
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
        PumpQueued();
        QMdiSubWindow* shown = area->activeSubWindow();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->windowTitle(), tabs->tabText(i));
        EXPECT_TRUE(shown->isMaximized()) << shown->windowTitle().toStdString() << " is a stub";
    }
    before = states();

    // ファイル > アプリケーションの終了 > キャンセル.
    watch.added = watch.changed = 0;
    watchAll(true);
    {
        apptest::ModalDriver driver;
        driver.When<CCloseMainDlg>([](CCloseMainDlg* d) { QTest::mouseClick(d->CancelButton(), Qt::LeftButton); });
        RunCommand(ZEP_ID_APP_EXIT);
        PumpQueued();
    }
    watchAll(false);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(watch.added, 0);
    EXPECT_EQ(watch.changed, 0);
    EXPECT_EQ(states(), before) << "cancelling the exit changed the windows";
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
    view.RunMenuCommand(ZEP_ID_GRAPH_REDRAW, nullptr, {}, {});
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
    const QString project = ProjectManager::Instance().GetOption(opt::kProjectFolder);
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
        list->RunMenuCommand(ZEP_ID_CSV_EXPORT);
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
        RunCommand(ZEP_ID_PROJECT_NEW);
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
        return ZEP_ID_PANE_HIDE;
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

// 検索 > 分析対象の絞込み on builds with classes, .NET and C++ ELF: the
// chosen classes narrow the method, field and class lists at once, a
// reopened project narrows to them again, and 解除 brings every row back.
TEST_F(WindowKeeping, NarrowingToClassesNarrowsTheListsAndIsReleased) {
    struct Case {
        const char *project, *object, *filter;
        int candidates;
    };
    // Model and Draft; Listener, Sheet and the rest are out. geo::Shape
    // (with its static count) and geo::Square; Circle, Canvas and the rest
    // are out.
    const Case cases[] = {{"cs", "classes/cs/v1/Classes.exe", "*M*", 2},
                          {"cpp", "classes/x86_64/v1/classes.elf", "*S*", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        std::string why;
        ASSERT_EQ(OpenNewProject(c.project, c.object, "", &why), 0) << why;
        WaitUntilOpen();
        CZpProgram& program = ZPManager::Instance().Analysed();
        auto counts = [&] {
            return std::make_tuple(program.GetNFunctionsNameIdUnique(0)->GetCount(),
                                   program.GetNVariablesNameIdUnique(0)->GetCount(),
                                   program.GetDClasses(0)->GetCount());
        };
        const auto all = counts();
        ASSERT_GT(std::get<0>(all), 0);
        ASSERT_GT(std::get<1>(all), 0);
        ASSERT_GT(std::get<2>(all), 1);
        auto narrow = [&](const QString& filter, bool release) {
            apptest::ModalDriver driver;
            int shown = -1;
            driver.When<FileDeGrepDialog>([&](FileDeGrepDialog* d) {
                if (release) {
                    QTest::mouseClick(d->Button(1017), Qt::LeftButton);
                    return;
                }
                // The lists' header offers their columns: 分析ファイル2 hides.
                CListCtrl_CellNavData* list = d->Candidates();
                QStringList offered;
                list->SetMenuChooser([&](QMenu* menu) {
                    for (QAction* a : menu->actions()) offered << a->text();
                    return 2;
                });
                const QPoint at(list->header()->sectionPosition(0) + 10, list->header()->height() / 2);
                QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->header()->viewport()->mapToGlobal(at));
                QCoreApplication::sendEvent(list->header()->viewport(), &click);
                EXPECT_EQ(offered, QStringList{QStringLiteral("分析ファイル2")});
                EXPECT_TRUE(list->header()->isSectionHidden(2)) << "the header has no column menu";
                list->SetMenuChooser({});
                d->FilterBox()->setEditText(filter);
                shown = d->Candidates()->ItemCount();
                QTest::mouseClick(d->Button(1015), Qt::LeftButton);
                QTest::mouseClick(d->Button(1), Qt::LeftButton);
            });
            RunCommand(ZEP_ID_NARROW_TARGETS);
            PumpQueued();
            return shown;
        };
        ASSERT_EQ(narrow(QString::fromUtf8(c.filter), false), c.candidates);
        EXPECT_TRUE(CZpProgram::IsGrepEnabled());
        const auto narrowed = counts();
        EXPECT_LT(std::get<0>(narrowed), std::get<0>(all));
        EXPECT_GT(std::get<0>(narrowed), 0) << "no method of the chosen classes";
        EXPECT_LT(std::get<1>(narrowed), std::get<1>(all));
        EXPECT_GT(std::get<1>(narrowed), 0) << "no field of the chosen classes";
        EXPECT_GE(std::get<2>(narrowed), std::size_t(c.candidates));
        EXPECT_LT(std::get<2>(narrowed), std::get<2>(all));
        // The method, field and class views read these three lists.

        const QString project = ProjectManager::Instance().GetOption(opt::kProjectFolder);
        ASSERT_EQ(frame->SaveProject(), 0);
        ResetFileDeGrepSelection();
        Reopen(project);
        EXPECT_TRUE(CZpProgram::IsGrepEnabled());
        EXPECT_EQ(counts(), narrowed) << "the reopened project narrows to other classes";

        narrow(QString(), true);
        EXPECT_FALSE(CZpProgram::IsGrepEnabled());
        EXPECT_EQ(counts(), all) << "解除 left the lists narrowed";
        RestartProgram();
        ResetFileDeGrepSelection();
        ProjectMode = 0;
    }
}

// The call-relation search of a comparison: four columns, the state of a
// function only in one build, the build-2 source, the kind images, and the
// symbol's kind name in the CSV (the graph node's kind tells the change).
TEST_F(WindowKeeping, CallRelationSearchOfAComparisonShowsBothBuilds) {
    ASSERT_EQ(OpenNewProject("pair34", "cmp/thumb-pair-v3.elf", "cmp/thumb-pair-v4.elf"), 0);
    WaitUntilOpen();
    const int id = call_relation_search_ids::kResultAObserver;
    auto* pane = dynamic_cast<CSearchCallRelView*>(frame->ViewWidget(id));
    if (!pane) {
        frame->ShowViewWindow(id);
        pane = dynamic_cast<CSearchCallRelView*>(frame->ViewWidget(id));
    }
    ASSERT_NE(pane, nullptr);
    ZEPNotify_SearchCallRelationParam request;
    request.mode = 2;
    request.resultWindow = 0;
    CallRelationCondition c;
    c.find.text = QStringLiteral("main");
    c.find.matchCase = true;
    request.conditions.push_back(c);
    ZepDeliver<ZEP_NOTIFY_SEARCH_CALL_RELATION>(*pane, request);

    treelist::CTreeListCtrl& tree = pane->Tree();
    ASSERT_EQ(tree.Core()->Data()->columnCount, 4u);
    auto header = [&](int column) {
        return QString::fromStdU16String(tree.Core()->Data()->header[std::size_t(column)].text);
    };
    EXPECT_EQ(header(1), QStringLiteral("追加/変更/削除"));
    EXPECT_EQ(header(3), QStringLiteral("分析ファイル2 ソース"));
    struct Seen {
        QString status, source1, source2;
        int image;
    };
    std::map<QString, Seen> rows;
    for (auto item = tree.GetChildItem(treelist::TVI_ROOT); item; item = tree.GetNextSiblingItem(item)) {
        auto cell = [&](int column) {
            return QString::fromStdU16String(tree.Core()->DisplayText(std::uint32_t(item), std::uint32_t(column)));
        };
        treelist::NMTVDISPINFOW info{};
        info.hdr.code = treelist::TVN_GETDISPINFOW;
        info.item.mask = treelist::TVIF_IMAGE;
        info.item.hItem = item;
        info.item.iImage = -1;
        pane->Notify(*tree.Core(), &info.hdr);
        rows[cell(0)] = {cell(1), cell(2), cell(3), info.item.iImage};
    }
    ASSERT_TRUE(rows.count(QStringLiteral("only_in_v3")) && rows.count(QStringLiteral("only_in_v4")))
        << rows.size() << " rows";
    const Seen& gone = rows[QStringLiteral("only_in_v3")];
    const Seen& added = rows[QStringLiteral("only_in_v4")];
    const Seen& same = rows[QStringLiteral("moved")];
    EXPECT_EQ(gone.status, QStringLiteral("削除"));
    EXPECT_EQ(added.status, QStringLiteral("追加"));
    EXPECT_EQ(same.status, QString());
    // Each build's own source cell, the build-2 one beside the build-1 one.
    for (const Seen* row : {&gone, &added, &same}) EXPECT_FALSE(row->source1.isEmpty() || row->source2.isEmpty());
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    Zp_Kind kind{};
    for (int r = 0; r < pane->GetRowCount() && !kind; ++r)
        if (pane->GetRow(r).symbolId1) b1.GetNKind(pane->GetRow(r).symbolId1, kind);
    for (const auto& [name, seen] : rows) EXPECT_EQ(seen.image, int(kind)) << name.toStdString() << ": no kind image";

    // Every row a function, whatever the build that has it.
    const QString function = QString::fromStdU16String(CZpProgram::ZpKindDisplayName(kind));
    ASSERT_FALSE(function.isEmpty());
    const std::vector<QString> lines = pane->ResultLines();
    ASSERT_EQ(lines.size(), rows.size());
    for (const QString& line : lines)
        EXPECT_TRUE(line.section(u',', 1, 1) == u'"' + function + u'"') << line.toStdString();
}
