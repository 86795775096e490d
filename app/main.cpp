// Quarrin's entry point.
#include "framework/zep_application.h"
#include "logging/log.h"
#include "shell/zep_app.h"
#include "shell/zep_notify_param.h"
#include "shell/zep_subject.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMetaObject>

#include <any>

namespace {

// Stands in for the main frame until it is built: a plain window that
// takes the batch request and ends a close-when-done run.
class PlaceholderFrame : public QMainWindow, public IZepMainFrame, public ZEPObserver, public ProjectLifecycle {
public:
    PlaceholderFrame() : ZEPObserver(ZEP_OBSERVER_MAINFRAME) {}
    ~PlaceholderFrame() override { Unregister(); }

    bool LoadFrame(unsigned) override {
        setWindowTitle(QStringLiteral("Quarrin"));
        resize(1024, 768);
        return true;
    }
    void ShowWindow(bool show) override { setVisible(show); }
    void UpdateWindow() override { update(); }
    QObject* Window() override { return this; }

    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        ZepNotifyTrace trace(id, "void __cdecl CMainFrame::OnZEPNotify(enum ZEPNotifyID,class boost::any &)");
        if (id != ZEP_NOTIFY_COMMAND_PROCESS_REQ) return;
        std::lock_guard<std::recursive_mutex> lock(HandlerLock());
        const auto& req = std::any_cast<const ZEPNotify_CommandProcessReqParam&>(payload);
        if (req.closeWhenDone)
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        else
            show();
    }

    // No project support yet: every request fails.
    int ProjectNewCommon(const QString&, const QString&, const QString&, const QString&, bool) override { return -1; }
    int OpenProject(const QString&) override { return -1; }
    int SaveProject() override { return -1; }
    void ViewUpdate() override {}
    void BuildVarAccessData() override {}
};

}  // namespace

int main(int argc, char** argv) {
    CZEPApp& app = theApp();
    ZepApplication qapp(argc, argv);
    ZepAppServices services;
    services.createFrame = [] { return std::make_unique<PlaceholderFrame>(); };
    services.lifecycle = [](IZepMainFrame& frame) { return dynamic_cast<ProjectLifecycle*>(&frame); };
    app.SetServices(std::move(services));
    if (!app.InitInstance(QCoreApplication::arguments().mid(1))) return 0;
    const int code = qapp.exec();
    app.ExitInstance();
    return code;
}
