// The class list's context menu as a function of the selection, its
// commands, and the jump to the class relation graph other views share.
#pragma once

#include <cstdint>

struct ListSelectedSymbol;

// Notification 74 with the record's name id to the class relation graph.
void JumpToClassRelationGraph(const ListSelectedSymbol& record, bool build1);

// The class kinds notification 71 carries when rows are hidden on the graph.
bool IsClassKindForHiding(unsigned kind);
