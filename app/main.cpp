// Quarrin's entry point.
#include "controls/output_view.h"
#include "framework/zep_application.h"
#include "platform/ipc.h"
#include "shell/main_frm.h"
#include "shell/zep_app.h"
#include "views/call_stack/stack_path_view.h"
#include "views/class_relation/class_relation_view_partial.h"
#include "views/class_hierarchy/class_hierarchy_view.h"
#include "views/class_hierarchy/uml_class_view.h"
#include "views/metrics/metrics_base_view.h"
#include "views/partial_graphs/impactgraph/function_call_view_partial.h"
#include "views/relation_lists/class_rel_list_view.h"
#include "views/viewers/comparison/diff_host_view.h"
#include "views/viewers/textview/program_view.h"
#include "views/viewers/textview/viewer_settings.h"
#include "zp_standard_readers.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    // What a run killed by a signal left of the layout exchange.
    platform::RemoveOrphanedObjects();
    ZpRegisterStandardReaders();
    CZEPApp& app = theApp();
    ZepApplication qapp(argc, argv);
    ZepAppServices services;
    services.createFrame = [] { return std::make_unique<CMainFrame>(); };
    services.lifecycle = [](IZepMainFrame& frame) { return dynamic_cast<ProjectLifecycle*>(&frame); };
    app.SetServices(std::move(services));
    RegisterOutputViewFactory();
    RegisterProgramViewFactory();
    RegisterDiffViewFactory();
    RegisterStackPathViewFactory();
    RegisterClassHierarchyViewFactory();
    RegisterUmlClassViewFactory();
    RegisterRelationListViewFactories();
    function_call_view_partial::RegisterViewFactory();
    class_relation_view_partial::RegisterViewFactory();
    RegisterMetricsViewFactory();
    CMViewWin::Instance().LoadSettings();
    if (!app.InitInstance(QCoreApplication::arguments().mid(1))) return 0;
    const int code = qapp.exec();
    app.ExitInstance();
    return code;
}
