#include "framework/zep_messages.h"
#include "framework/zep_requests.h"

#include "logging/log.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
ZepWndMsgReceiver* Receiver(QObject* target) { return dynamic_cast<ZepWndMsgReceiver*>(target); }
}  // namespace

bool PostZepMessage(QObject* target, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!target || !Receiver(target)) return false;
    QPointer<QObject> guard(target);
    return QMetaObject::invokeMethod(
        target,
        [guard, message, wParam, lParam] {
            if (!guard) return;
            std::intptr_t result = 0;
            if (auto* r = Receiver(guard.data())) r->OnWndMsg(message, wParam, lParam, &result);
        },
        Qt::QueuedConnection);
}

std::intptr_t SendZepMessage(QObject* target, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    ZepWndMsgReceiver* receiver = target ? Receiver(target) : nullptr;
    if (!receiver) return 0;
    std::intptr_t result = 0;
    if (QThread::currentThread() == target->thread()) {
        receiver->OnWndMsg(message, wParam, lParam, &result);
        return result;
    }
    QMetaObject::invokeMethod(
        target, [receiver, message, wParam, lParam, &result] { receiver->OnWndMsg(message, wParam, lParam, &result); },
        Qt::BlockingQueuedConnection);
    return result;
}

namespace {
thread_local int t_listWriteError = 0;
}  // namespace

void NoteListWriteError(int error) { t_listWriteError = error; }

void PostBatchListAnswer(QObject* frame, std::uintptr_t listKind, const QString& path, bool written) {
    if (!written) {
        const int error = t_listWriteError ? t_listWriteError : EIO;
        t_listWriteError = 0;
        const QByteArray text = QStringLiteral("batch: list report %1 not written: %2")
                                    .arg(path, QString::fromLocal8Bit(std::strerror(error)))
                                    .toUtf8();
        std::fprintf(stderr, "%s\n", text.constData());
        WriteLog("%s", text.constData());
    }
    PostZepRequest<ZEP_WM_FRAME_BATCH_STEP>(frame, {listKind, ZEP_BATCH_LIST_ANSWER | (written ? 0 : ZEP_BATCH_NOT_WRITTEN)});
}
