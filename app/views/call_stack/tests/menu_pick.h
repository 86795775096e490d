// Picks from a real context menu once it is open.
#pragma once

#include "app/tests/support/event_wait.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <variant>
#include <vector>

namespace menupick {

using Steps = std::vector<std::variant<const char*, unsigned>>;

// A later pick replaces one still waiting for its menu.
inline int& Generation() {
    static int generation = 0;
    return generation;
}

// Looks for the open menu (or, below a submenu step, for that submenu) every
// few milliseconds, for as long as a slow machine may need to open it.
inline void WhenOpen(Steps steps, QStringList* seen, int mine, QMenu* expected, int triesLeft) {
    QTimer::singleShot(5, [steps = std::move(steps), seen, mine, expected, triesLeft]() mutable {
        if (mine != Generation()) return;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->windowHandle() || !menu->windowHandle()->isExposed() || (expected && menu != expected)) {
            if (triesLeft > 0) WhenOpen(std::move(steps), seen, mine, expected, triesLeft - 1);
            return;
        }
        if (seen)
            for (QAction* a : menu->actions()) *seen << a->text();
        QAction* target = nullptr;
        for (QAction* a : menu->actions()) {
            if (const auto* title = std::get_if<const char*>(&steps.front()))
                target = a->menu() && a->text() == QString::fromUtf8(*title) ? a : target;
            else if (!a->menu() && a->data().toUInt() == std::get<unsigned>(steps.front()))
                target = a;
        }
        if (!target) {
            menu->close();
            return;
        }
        menu->setActiveAction(target);
        steps.erase(steps.begin());
        if (target->menu()) {
            QTest::keyClick(menu, Qt::Key_Right);
            WhenOpen(std::move(steps), nullptr, mine, target->menu(), 6000);
        } else {
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
}

}  // namespace menupick

// Each step names a submenu by its title or an item by its command id; the
// texts of the first menu's items go to `seen`. A step that matches nothing
// closes the menu.
inline void PickFromMenu(menupick::Steps steps, QStringList* seen = nullptr) {
    menupick::WhenOpen(std::move(steps), seen, ++menupick::Generation(), nullptr, 6000);
}
