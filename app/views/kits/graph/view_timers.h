// A graph view's timers under its own numbers, and Qt's timers behind them.
#pragma once

#include <QBasicTimer>
#include <QObject>

#include <map>

// Timers of the view (hover 124, zoom end 123, layout repair 125); tests put
// their own clock in place of Qt's.
class ViewTimers {
public:
    virtual ~ViewTimers() = default;
    virtual void Start(int id, int milliseconds) = 0;
    virtual void Kill(int id) = 0;
};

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
