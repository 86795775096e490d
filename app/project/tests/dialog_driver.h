// Acting on modal dialogs the code under test opens: a timer waits for the
// next modal widget of a type and hands it to the test.
#pragma once

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace apptest {

class ModalDriver {
public:
    ~ModalDriver() { timers_.clear(); }

    // Calls act once with the first modal widget of type T that shows.
    template <class T>
    void When(std::function<void(T*)> act) {
        auto timer = std::make_unique<QTimer>();
        QTimer* t = timer.get();
        t->setInterval(5);
        QObject::connect(t, &QTimer::timeout, [t, act] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<T*>(w);
                if (d && d->isVisible() && QApplication::activeModalWidget() == d) {
                    t->stop();
                    act(d);
                    return;
                }
            }
        });
        t->start();
        timers_.push_back(std::move(timer));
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
