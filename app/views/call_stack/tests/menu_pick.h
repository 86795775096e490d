// Picks from a real context menu once it is open.
#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <variant>
#include <vector>

// Each step names a submenu by its title or an item by its command id; the
// texts of the first menu's items go to `seen`. A step that matches nothing
// closes the menu.
inline void PickFromMenu(std::vector<std::variant<const char*, unsigned>> steps, QStringList* seen = nullptr) {
    QTimer::singleShot(50, [steps = std::move(steps), seen]() mutable {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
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
            PickFromMenu(std::move(steps));
        } else {
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
}
