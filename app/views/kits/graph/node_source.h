// A graph node's symbols in the sources and in the lists: where they are
// declared, and the commands that open them there.
#pragma once

#include <QString>

#include <cstdint>

class CCallGraphTable;
class CGraphNode;

// Declaration place of a node's symbol in one build (HitTestAtPoint).
struct NodeSourcePosition {
    QString path;
    std::int32_t line = 0;
    std::uint64_t symbolId = 0;
    std::uint8_t symbolKind = 0;
    std::uint64_t nameId = 0;
};

// The declaration places of the node's symbols in both builds; true when
// a file was found for either.
bool NodeSourcePositions(CCallGraphTable* table, const CGraphNode& node, NodeSourcePosition& pos1,
                         NodeSourcePosition& pos2);

// Menu commands 32847 and 32986 (build 1: program view, external editor),
// 32920 and 32987 (build 2): the node's source at its position.
void OpenNodeSourceCommand(unsigned id, const CGraphNode& node, const NodeSourcePosition& pos1,
                           const NodeSourcePosition& pos2);

// The whole call graph's node of a name id, or null.
CGraphNode* WholeCallGraphNode(std::uint64_t nameId);

// The function list (or the variable list) shows the symbol of that build.
void JumpToFunctionList(std::uint64_t id, int build);
void JumpToVariableList(std::uint64_t id, int build);
