// Small helpers of the class list that the other symbol lists and the
// metrics trees use too.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

struct MenuEntry;
class CGraphNode;

// The whole call graph's node of a name id, or null.
CGraphNode* WholeCallGraphNode(std::uint64_t nameId);
// A non-empty text in double quotes; an empty one stays empty.
QString QuoteIfNotEmpty(const QString& text);
// Greys the top-level popup whose submenu holds 32945 (the impact graphs).
void DisableShowInOneViewMenu(std::vector<MenuEntry>& entries);
