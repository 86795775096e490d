// Small helpers of the class list that the other symbol lists and the
// metrics trees use too.
#pragma once

#include <QString>

#include <vector>

struct MenuEntry;

// A non-empty text in double quotes; an empty one stays empty.
QString QuoteIfNotEmpty(const QString& text);
// Greys the top-level popup whose submenu holds 32945 (the impact graphs).
void DisableShowInOneViewMenu(std::vector<MenuEntry>& entries);
