// Waiting in GUI tests: on a state, never on a span of time, so that a
// loaded machine makes a test slower but not wrong.
#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <QEvent>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <thread>

// Runs the event loop until the condition holds; false after a generous
// limit, so that a broken hub fails the test instead of hanging it.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    // Sleeps between events instead of spinning, so that on two cores the
    // work waited for gets the CPU; the tick wakes the wait when the
    // condition changes on another thread without posting anything.
    if (!QCoreApplication::instance()) {
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Delivers what is queued already (posted events, queued calls, zero-time
// timers, deferred deletes), including what those post in turn.
inline void PumpQueued() {
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Runs the loop for a fixed span. Only for checks that something does not
// happen: nothing else can bound such a wait.
inline void PumpFor(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::yield();
    }
}
