#include "framework/zep_application.h"

#include "framework/message_box.h"
#include "framework/zep_memory.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "core/zep_subject.h"

#include <QCursor>
#include <QEvent>
#include <QMetaObject>

#include <cstdint>
#include <new>

ZepApplication::ZepApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InitQuarrinResources();
    // Workers reach widgets only through this target, made on the GUI thread.
    ZEPSubject::Instance().AttachGuiThread();
}

ZepApplication::~ZepApplication() {
    ZEPSubject::Instance().DetachGuiThread();
    ZEPSubject::Instance().Shutdown();
}

bool ZepApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        const char* name = receiver ? receiver->metaObject()->className() : "";
        const QPoint pt = QCursor::pos();
        WriteLog("CMemoryException on[%s(%d)] msg[%d] wParam[%d] lParam[%d] time[%d] pt[%d,%d]", name,
                 static_cast<int>(reinterpret_cast<std::intptr_t>(receiver)), event ? static_cast<int>(event->type()) : 0,
                 0, 0, 0, pt.x(), pt.y());
        ReportMemoryExceptionBox();
    } catch (const std::exception& e) {
        WriteLog("Exception in event %d of %s: %s", event ? static_cast<int>(event->type()) : 0,
                 receiver ? receiver->metaObject()->className() : "", e.what());
        ZepMessageBox(LoadTermString(61290) + QLatin1Char('\n') + QString::fromUtf8(e.what()), ZEP_MB_ICONERROR);
    } catch (...) {
        WriteLog("Exception in event %d of %s", event ? static_cast<int>(event->type()) : 0,
                 receiver ? receiver->metaObject()->className() : "");
        ZepMessageBox(LoadTermString(61290), ZEP_MB_ICONERROR);
    }
    return false;
}
