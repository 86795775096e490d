// Members and accessed array elements of the variables of the call graph:
// node records that live only in these tables, never in a graph, with the
// comparison kinds 8-15 when two builds are compared.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class CCallGraphTable;
class CGraphNode;

using VarMemberList = std::vector<std::unique_ptr<CGraphNode>>;
using VarMemberTable = std::unordered_map<const CGraphNode*, VarMemberList>;
// {byte offset of the element in the array, index-text id}
using ElementOffsetList = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
using ElementOffsetTable = std::unordered_map<const CGraphNode*, ElementOffsetList>;

struct VarMemberTables {
    VarMemberTable instanceMembers;  // both builds
    VarMemberTable allMembers;       // both builds, static members too
    VarMemberTable members1, members2;
    VarMemberTable elements;  // both builds
    VarMemberTable elements1, elements2;
    ElementOffsetTable offsets1, offsets2;
};
VarMemberTables& TheVarMemberTables();

// The tables are keyed by node identity: they go with the graph whose nodes
// they name, so that a new node at a freed node's address starts empty.
void ClearVariableMemberTables();
void ClearElementTables();

// Whether a node counts as an array of the builds (one build: build 1).
bool IsArrayVariableNode(CCallGraphTable& table, const CGraphNode& node);

// Accesses of the alias maps of a build (1 or 2) into the access table.
void AddAliasAccesses(CCallGraphTable& table, int build);
// Member nodes of one build (1 or 2), instance members only.
void AddVariableMemberNodesOfBuild(CCallGraphTable& table, CGraphNode* node, int build);
// Element nodes of one build; false when the node is not an array of that
// build or no function has a symbol in it.
bool AddArrayElementNodesOfBuild(CCallGraphTable& table, CGraphNode* node,
                                 const std::vector<CGraphNode*>& functions, std::uint64_t address, int build);
// The member and element tables of one variable node of the main graph.
void PrepareVariableMembers(CCallGraphTable& table, CGraphNode* node);
void PrepareVariableMembersOfBuild(CCallGraphTable& table, CGraphNode* node, int build);
