#include "framework/zep_messages.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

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
