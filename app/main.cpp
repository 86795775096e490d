// Quarrin's entry point.
#include "framework/zep_application.h"
#include "platform/ipc.h"
#include "shell/main_frm.h"
#include "core/zep_app.h"
#include "views/view_registry.h"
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
    RegisterViewFactories();
    CMViewWin::Instance().LoadSettings();
    if (!app.InitInstance(QCoreApplication::arguments().mid(1))) return 0;
    const int code = qapp.exec();
    app.ExitInstance();
    return code;
}
