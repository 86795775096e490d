// Counts the paint events of the widgets it is installed on as an event filter.
#pragma once

#include <QEvent>
#include <QObject>

namespace apptest {

struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace apptest
