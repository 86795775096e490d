// Qt's timers under a graph view's own numbers.
#pragma once

#include "views/function_call_view/function_call_view.h"

#include <QBasicTimer>

#include <map>

class QtViewTimers : public ViewTimers {
public:
    explicit QtViewTimers(QObject* owner) : m_owner(owner) {}
    void Start(int id, int ms) override { m_timers[id].start(ms, m_owner); }
    void Kill(int id) override { m_timers[id].stop(); }
    // The view's number of a Qt timer event, -1 for another timer.
    int IdOf(int qtId) const {
        for (const auto& [id, t] : m_timers)
            if (t.timerId() == qtId) return id;
        return -1;
    }

private:
    QObject* m_owner;
    std::map<int, QBasicTimer> m_timers;
};
