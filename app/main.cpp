// Quarrin's entry point.
#include "controls/history.h"
#include "controls/treelist/memmapped_array.h"
#include "framework/zep_application.h"
#include "platform/heap.h"
#include "platform/ipc.h"
#include "shell/main_frm.h"
#include "shell/quarrin_parts.h"
#include "core/zep_app.h"
#include "views/view_registry.h"
#include "views/kits/lists/list_rows.h"
#include "views/viewers/textview/viewer_settings.h"
#include "zp_standard_readers.h"
#include "core/zep_command_line.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// Qt aborts when its platform finds no display. Unless the user named a
// platform, the display's platform is tried first and the offscreen one
// after it: a run that shows no window goes on offscreen, the windowed
// program then says why it cannot start.
struct PlatformChoice {
    bool chosen = false;
    bool windowed = false;
};

PlatformChoice ChoosePlatform(int argc, char** argv) {
    PlatformChoice choice;
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0) return choice;
        args << QString::fromLocal8Bit(argv[i]);
    }
    if (Set("QT_QPA_PLATFORM")) return choice;
    CZEPCommandLineInfo c;
    c.ParseArguments(args);
    choice.windowed = !((c.m_bS || c.m_bP) && c.ClosesWhenDone());
    const std::string list =
        std::string(Set("WAYLAND_DISPLAY") ? "wayland;" : "") + (Set("DISPLAY") ? "xcb;" : "") + "offscreen";
    setenv("QT_QPA_PLATFORM", list.c_str(), 1);
    choice.chosen = true;
    return choice;
}

}  // namespace

int main(int argc, char** argv) {
    // The open's threads (reading and analysis, the call graph build, the
    // views, the symbol save) each had a malloc arena of their own: what one
    // thread freed stayed resident beside what the next one allocated, 22 MiB
    // of the create's peak on an eight-copy image. Two arenas serve them all.
    mallopt(M_ARENA_MAX, 2);
    RegisterQuarrinParts();
    const PlatformChoice display = ChoosePlatform(argc, argv);
    // What a run killed by a signal left of the layout exchange.
    platform::RemoveOrphanedObjects();
    ZpRegisterStandardReaders();
    CZEPApp& app = theApp();
    ZepApplication qapp(argc, argv);
    // The list panes' icons are drawn on the other core while the window is made.
    const IconStripsAhead icons;
    if (display.chosen) {
        // The programs quarrin starts choose their own.
        unsetenv("QT_QPA_PLATFORM");
        if (display.windowed && QGuiApplication::platformName() == QLatin1String("offscreen")) {
            std::fprintf(stderr, "quarrin: the window needs a display, and none could be opened (DISPLAY=%s, "
                                 "WAYLAND_DISPLAY=%s); reports (-r, -h, -e) run without one\n",
                         Set("DISPLAY") ? std::getenv("DISPLAY") : "", Set("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "");
            return 255;
        }
    }
    ZepAppServices services;
    services.createFrame = [] { return std::make_unique<CMainFrame>(); };
    services.lifecycle = [](IZepMainFrame& frame) { return dynamic_cast<ProjectLifecycle*>(&frame); };
    app.SetServices(std::move(services));
    RegisterViewFactories();
    CMViewWin::Instance().LoadSettings();
    if (!app.InitInstance(QCoreApplication::arguments().mid(1))) return 0;
    const int code = qapp.exec();
    // The project is saved and closed: what is left only holds memory.
    platform::LeaveHeapToExit();
    {
        // The windows' boxes and edits each store their history as they go:
        // one write of the file for them all.
        const zep_history::HistoryWriteBatch historyOnce;
        // The list panes' scratch files go on the other core while the
        // windows are torn down; the frame waits for them before it removes
        // the work folder.
        const treelist::ScratchReleaseBeside scratchBeside;
        app.ExitInstance();
    }
    return code;
}
