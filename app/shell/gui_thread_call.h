// A handler reached on another thread does its work on the thread of the
// object it belongs to and waits for it; what the work throws reaches the
// caller on the calling thread, as a direct call would.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <exception>

template <typename Work>
void CallOnOwnerThread(QObject* owner, Work&& work) {
    if (QThread::currentThread() == owner->thread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        owner,
        [&] {
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
}
