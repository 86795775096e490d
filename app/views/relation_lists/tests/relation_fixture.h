// The relation lists on the fixture of three C files (tests/fixtures/relations):
// build 1 alone, or both builds compared, the call graph and its file graph
// built as the frame builds them, and the list loaded by notification 57.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFont>

#include <memory>
#include <string>

#include "callgraph/callgraph_table.h"
#include "core/zep_payload.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "project/project_manager.h"
#include "core/zep_state_machine.h"
#include "core/zep_subject.h"
#include "views/relation_lists/file_rel_list_view.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

// The application is made on the first call and never deleted; later calls return the same one. Qt
// keeps references to argc and argv for as long as the application lives, so the three variables
// are static.
inline QApplication* RelationApp() {
    static int argc = 1;
    static char name[] = "app_views_relation_lists_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        // Qt picks its platform plugin while the application is constructed, so this must stay
        // ahead of the new.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        InitQuarrinResources();
        ZEPSubject::Instance().AttachGuiThread();
    }
    return static_cast<QApplication*>(qApp);
}

inline std::string RelationFixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

inline QString RelationOutputFolder() {
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    return out;
}

// Records what reaches one observer id (the main frame, the graphs, the lists).
class Recorder : public ZEPObserver {
public:
    explicit Recorder(int id) : ZEPObserver(id) {}
    // Unregistering here keeps the hub from holding an observer that is gone.
    ~Recorder() override { Unregister(); }
    // The id is noted for every notification, a payload only when it has one of the types asked
    // for. The other vectors can therefore be shorter than ids and do not share its indexes.
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        ids.push_back(int(id));
        if (auto* p = ZepPayloadIf<ZEP_NOTIFY_FILE_RELATION_SELECT, ZEP_NOTIFY_CLASS_RELATION_SELECT>(payload)) pairs.push_back(*p);
        if (auto* p = ZepPayloadIf<ZEP_NOTIFY_RELATION_PAIR_OPEN>(payload)) keys.push_back(p->pair);
        if (auto* p = ZepPayloadIf<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_RELATION_NODES>(payload)) finds.push_back(*p);
    }
    std::vector<int> ids;
    std::vector<ZEPNotify_FileRelationSelectParam> pairs;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> keys;
    std::vector<ZEPNotify_FindListParam> finds;
};

class RelationWorld : public ::testing::Test {
protected:
    // The table is made after OpenBuilds, because OpenBuilds resets the process state that belongs
    // to the table's class.
    void Load(bool compare, const std::string& object1 = "relations/v1.elf",
              const std::string& object2 = "relations/v2.elf") {
        OpenBuilds(compare, object1, object2);
        table = std::make_unique<CCallGraphTable>();
        BuildModel(*table, compare);
    }
    // Clears what an earlier test left in the globals before it opens anything. A caller that
    // brings its own model uses this instead of Load, and table then stays null.
    void OpenBuilds(bool compare, const std::string& object1 = "relations/v1.elf",
                    const std::string& object2 = "relations/v2.elf") {
        RelationApp();
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        ProjectManager::Instance().Clear();
        LastRelationSortCode() = 0;  // ties keep the model's order
        // Message boxes are answered with OK by the hook, so a run needs nobody to press a button.
        SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDOK; });
        auto& pm = ProjectManager::Instance();
        // The picture test tells cells apart by these values: E00000 has red 224, above its limit
        // of 150, and 000000 counts as dark, below 110.
        pm.SetOptionForTest(opt::kListColourNormal, "000000");
        pm.SetOptionForTest(opt::kListColourChanged, "E00000");
        pm.SetOptionForTest(opt::kListColourAdded, "00A000");
        pm.SetOptionForTest(opt::kListColourDeleted, "0000E0");
        // Build 1 is opened first, because build 2 receives it as its partner.
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        b1.Open(RelationFixture(object1));
        if (compare) {
            CZpParam param;
            param.partner = &b1;
            ZPManager::Instance().Comparison().Open(RelationFixture(object2), &param);
        }
        // Both builds are open before the analysis of either one starts.
        b1.StartAnalysis(false);
        if (compare) ZPManager::Instance().Comparison().StartAnalysis(false);
        ProjectMode = compare ? ZEP_MODE_COMPARE : ZEP_MODE_ANALYZE;
    }
    // The call graph and its file and class graphs, as the frame builds them.
    static void BuildModel(CCallGraphTable& model, bool compare) {
        // A failed ASSERT leaves only this function, so Load would still run on to its end. The
        // call graph has to succeed first, since the two calls below start from the filled model.
        ASSERT_EQ(compare ? model.BuildCompareCallGraph(false) : model.BuildCallGraph(false), 0);
        model.BuildFileGraph();
        model.BuildClassGraph();
    }
    // Makes a list without the frame: the initial update is called by hand, and the rebuild
    // notification is then handed straight to the view. Load must have run before, so that there
    // is a model to read.
    template <class View = CFileRelListView> std::unique_ptr<View> MakeView(int width = 900, int height = 300) {
        auto view = std::make_unique<View>();
        QFont f(QStringLiteral("Noto Sans CJK JP"));
        // A size in pixels keeps the row and header heights independent of the screen's
        // resolution.
        f.setPixelSize(12);
        view->setFont(f);
        view->resize(width, height);
        view->OnInitialUpdate();
        ZepDeliver<ZEP_NOTIFY_RELATION_GRAPH_REBUILT>(*view, ZepNoPayload{});
        return view;
    }
    // Takes things down in reverse: the model goes before the programs it was built from are
    // closed. The frame test also calls this in the middle of a test, so it has to bear being run
    // twice.
    void TearDown() override {
        table.reset();
        ZPManager::Instance().Analysed().Close();
        ZPManager::Instance().Comparison().Close();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        SetMessageBoxHook({});
        ProjectMode = ZEP_MODE_NONE;
        ProjectManager::Instance().Clear();
    }
    std::unique_ptr<CCallGraphTable> table;
};
