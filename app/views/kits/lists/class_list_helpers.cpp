#include "views/kits/lists/class_list_helpers.h"

#include "views/kits/menus/menu.h"

QString QuoteIfNotEmpty(const QString& text) { return text.isEmpty() ? text : u'"' + text + u'"'; }

void DisableShowInOneViewMenu(std::vector<MenuEntry>& entries) {
    for (MenuEntry& e : entries)
        if (e.popup && FindMenuEntry(e.children, 32945)) e.enabled = false;
}
