// A handler reached on another thread does its work on the thread of the
// object it belongs to and waits for it; what the work throws reaches the
// caller on the calling thread, as a direct call would.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

// leaving: true once the owner is being destroyed. Its thread then waits for
// this handler to end, so work not yet started is given up instead of waited
// for (a blocking call would never return).
template <typename Work, typename Leaving>
void CallOnOwnerThread(QObject* owner, Work&& work, Leaving&& leaving) {
    if (QThread::currentThread() == owner->thread()) {
        work();
        return;
    }
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        enum { kPending, kRunning, kDone, kGivenUp } step = kPending;
        std::exception_ptr failure;
    };
    auto state = std::make_shared<State>();
    QMetaObject::invokeMethod(
        owner,
        [state, &work] {
            {
                std::lock_guard<std::mutex> g(state->lock);
                if (state->step == State::kGivenUp) return;
                state->step = State::kRunning;
            }
            std::exception_ptr failure;
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> g(state->lock);
            state->failure = failure;
            state->step = State::kDone;
            state->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> g(state->lock);
    while (state->step != State::kDone) {
        if (state->step == State::kPending && leaving()) {
            state->step = State::kGivenUp;
            return;
        }
        state->changed.wait_for(g, std::chrono::milliseconds(20));
    }
    if (state->failure) std::rethrow_exception(state->failure);
}

template <typename Work>
void CallOnOwnerThread(QObject* owner, Work&& work) {
    CallOnOwnerThread(owner, std::forward<Work>(work), [] { return false; });
}
