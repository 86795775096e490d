// Acting on modal dialogs the code under test opens: a timer waits for the
// next modal widget of a type and hands it to the test.
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace apptest {

class ModalDriver {
public:
    ~ModalDriver() { timers_.clear(); }

    // Calls act once with the first modal widget of type T that shows. A
    // widget still open 20 s after act is a failure and is closed, so that the
    // test ends with a message instead of waiting in the dialog's loop.
    template <class T>
    void When(std::function<void(T*)> act) {
        auto timer = std::make_unique<QTimer>();
        QTimer* t = timer.get();
        t->setInterval(5);
        auto acted = std::make_shared<QPointer<T>>();
        auto since = std::make_shared<QElapsedTimer>();
        QObject::connect(t, &QTimer::timeout, [t, act, acted, since] {
            if (!since->isValid()) {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    auto* d = qobject_cast<T*>(w);
                    if (d && d->isVisible() && QApplication::activeModalWidget() == d) {
                        *acted = d;
                        since->start();
                        act(d);
                        return;
                    }
                }
                return;
            }
            if (!*acted || !(*acted)->isVisible()) {
                t->stop();
            } else if (since->elapsed() > 20000) {
                t->stop();
                ADD_FAILURE() << "a " << T::staticMetaObject.className() << " stayed open after the test acted on it";
                (*acted)->close();
            }
        });
        t->start();
        timers_.push_back(std::move(timer));
    }

    // Calls the acts in turn on the modal widgets of type T that show one
    // after another; each act must close its widget.
    template <class T>
    void WhenEach(std::vector<std::function<void(T*)>> acts) {
        if (acts.empty()) return;
        const std::function<void(T*)> first = acts.front();
        acts.erase(acts.begin());
        When<T>([this, first, rest = std::move(acts)](T* d) {
            first(d);
            WhenEach<T>(rest);
        });
    }

private:
    std::vector<std::unique_ptr<QTimer>> timers_;
};

inline QString TestOutputFolder() {
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    return out;
}

}  // namespace apptest
