/*
 * Quotes text unless it is empty, and disables every popup entry, not just the first, that holds
 * the impact command.
 */
#include "views/kits/lists/class_list_helpers.h"

#include "views/kits/menus/menu.h"
#include "framework/zep_commands.h"

QString QuoteIfNotEmpty(const QString& text) { return text.isEmpty() ? text : u'"' + text + u'"'; }

void DisableShowInOneViewMenu(std::vector<MenuEntry>& entries) {
    for (MenuEntry& e : entries)
        if (e.popup && FindMenuEntry(e.children, ZEP_ID_IMPACT_ONE_VIEW_LEVEL)) e.enabled = false;
}
