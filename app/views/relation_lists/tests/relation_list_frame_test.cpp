// Both relation lists as the program opens them: the main frame creates a
// view for each of their document templates, and the rows arrive with the
// relation graph's notification through the hub.
#include "relation_fixture.h"
#include "app/tests/support/event_wait.h"

#include <QDockWidget>
#include <QTemporaryDir>
#include <QTest>

#include "controls/treelist/treelist_data.h"
#include "framework/doc_templates.h"
#include "shell/main_frm.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_app.h"
#include "views/relation_lists/class_rel_list_view.h"
#include "views/view_registry.h"
#include "core/view_ids/relation_lists_ids.h"

using namespace treelist;

namespace {

class FrameLists : public RelationWorld {
protected:
    // The frame's settings go to a temporary folder, so that neither the user's own settings nor
    // those of another run shape the panes. The state machine is reset before a frame exists.
    void SetUp() override {
        ASSERT_TRUE(config.isValid());
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        ZEPStateMachine::ResetForTest();
    }
    void TearDown() override {
        // The frame goes first, while the documents, the programs and the settings folder are
        // still there.
        frame.reset();
        // The frame takes the process's work folder with it; the other tests
        // keep their pair files there.
        QDir().mkpath(GetProcessTempFolder());
        ZepDocManager::Instance().Clear();
        qputenv("XDG_CONFIG_HOME", oldConfig);
        ZEPStateMachine::ResetForTest();
        // The base closes the programs and so comes last, after what was using them.
        RelationWorld::TearDown();
    }
    // A member outlives TearDown, so the folder is still there when the frame is destroyed.
    QTemporaryDir config;
    QByteArray oldConfig;
    std::unique_ptr<CMainFrame> frame;
};

// Reads the top-level rows in the order in which the list shows them; children of a row are left
// out. An item handle serves at the same time as the row number in the core.
std::vector<std::string> FirstColumn(CTreeListCtrl& list) {
    std::vector<std::string> out;
    for (HTREEITEM item = list.GetChildItem(TVI_ROOT); item; item = list.GetNextSiblingItem(item))
        out.push_back(QString::fromStdU16String(list.Core()->DisplayText(std::uint32_t(item), 0)).toStdString());
    return out;
}

// Runs the whole way for each list in turn, with a new frame for each: create the frame, fill its
// model, let it open the views, send the notification, and wait for the rows.
TEST_F(FrameLists, TheFrameOpensBothListsAndTheirRowsArrive) {
    const struct {
        const char* object;
        int observer;
        const char* title;
        std::vector<std::string> firstNames;  // empty: only as many rows as records
    } cases[] = {
        {"relations/v1.elf", ZEP_OBSERVER_SOURCE_RELATION_LIST, "2ソース間関連リスト", {"a.c", "a.c", "b.c"}},
        {"x86_64/cpp-O0.elf", ZEP_OBSERVER_CLASS_RELATION_LIST, "2クラス間関連リスト", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        // This comes before the frame is made, since it resets the globals and the table's process
        // state. The base's own table stays unused.
        OpenBuilds(false, c.object);
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame(128));
        // The frame's own model, which the lists read.
        CCallGraphTable* model = CCallGraphTable::Instance();
        ASSERT_NE(model, nullptr);
        BuildModel(*model, false);
        frame->resize(1100, 700);
        frame->show();
        // Templates and factories must be known before RestoreMDIChildren runs, as that is the
        // call after which the views exist. Both lists are registered in each round, though only
        // one is looked at.
        theApp().RegisterDocTemplates();
        RegisterViewFactory(relation_lists_ids::kFileListTemplate);
        RegisterViewFactory(relation_lists_ids::kClassListTemplate);
        frame->RestoreMDIChildren({});

        CFileRelListView* view = nullptr;
        // The search goes by observer id, because the cast alone also succeeds for the class list.
        for (QWidget* w : QApplication::allWidgets())
            if (auto* v = dynamic_cast<CFileRelListView*>(w); v && v->GetObserverID() == c.observer) {
                EXPECT_EQ(view, nullptr) << "one view per list";
                view = v;
            }
        ASSERT_NE(view, nullptr);
        // A bottom pane, not a window of the client area.
        EXPECT_EQ(frame->MdiChild(c.observer), nullptr);
        QDockWidget* pane = frame->Pane(c.observer);
        ASSERT_NE(pane, nullptr);
        EXPECT_TRUE(pane->isAncestorOf(view));
        EXPECT_EQ(frame->dockWidgetArea(pane), Qt::BottomDockWidgetArea);
        EXPECT_EQ(pane->windowTitle(), QString::fromUtf8(c.title));
        // The model is already filled, but the view is still empty: the rows come with the
        // notification and not with the creation of the view.
        EXPECT_TRUE(view->Records().empty());

        // The relation graph's rebuild, as it posts it.
        std::any rebuilt = 0;
        // The notification is posted, so nothing has reached the view when the call returns; the
        // event loop has to run first.
        ZEPSubject::Instance().Notify(ZEP_NOTIFY_RELATION_GRAPH_REBUILT, rebuilt, c.observer, false, ZEP_DELIVER_GUI_POST);
        const auto& pairs = c.observer == ZEP_OBSERVER_SOURCE_RELATION_LIST ? model->fileRelations : model->classRelations;
        ASSERT_FALSE(pairs.empty());
        PumpUntil([&] { return view->Records().size() == pairs.size(); });
        // Asked again after the wait, so that a wait that ended without the rows fails here and
        // not in the checks below.
        ASSERT_EQ(view->Records().size(), pairs.size());
        CTreeListCtrl& shown = view->ShowingList();
        EXPECT_EQ(shown.Core()->Data()->itemCount, pairs.size());
        if (!c.firstNames.empty()) EXPECT_EQ(FirstColumn(shown), c.firstNames);
        // The pane has to be opened before the view counts as visible and can appear in the
        // picture.
        frame->SetPaneOpen(c.observer, true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(view->isVisible());
        const QImage picture = frame->grab().toImage();
        const QString name = c.observer == ZEP_OBSERVER_SOURCE_RELATION_LIST ? "file" : "class";
        EXPECT_TRUE(picture.save(RelationOutputFolder() + "/relation_list_in_frame_" + name + ".png"));

        // Clears up for the next round in the order TearDown uses. The base's version is named
        // outright, because the one of this class would also put the settings folder back while a
        // round is still to come.
        frame.reset();
        ZepDocManager::Instance().Clear();
        QDir().mkpath(GetProcessTempFolder());
        RelationWorld::TearDown();
    }
}

}  // namespace
