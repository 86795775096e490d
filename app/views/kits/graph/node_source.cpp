/*
 * Finds where a graph node's symbols are declared and sends the user there. NodeSourcePositions
 * fills one position for each build, and OpenNodeSourceCommand later picks one of the two by
 * command id and hands it to the source popup. The list jumps skip positions and notify the
 * function or variable list with a symbol id and build index. Build index 0 goes with symbolId1
 * and the analysed program, 1 with symbolId2 and the comparison.
 */
#include "views/kits/graph/node_source.h"

#include "callgraph/callgraph_symbols.h"
#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "core/find_list_param.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "project/project_manager.h"
#include "project/source_popup.h"
#include "zp_program.h"
#include "core/zep_payload.h"
#include "framework/zep_commands.h"

#include <any>
#include <exception>

bool NodeSourcePositions(CCallGraphTable* table, const CGraphNode& node, NodeSourcePosition& pos1,
                         NodeSourcePosition& pos2) {
    if (!table) return false;
    bool havePath = false;
    auto fill = [&](int build, std::uint64_t id, NodeSourcePosition& pos) {
        // A node present in one build only has a zero id in the other; that position is left
        // exactly as the caller passed it.
        if (!id) return;
        // An exception ends only this build's lookup: fields filled before it stay, the symbol id
        // is still set below, and the other build is still tried.
        try {
            if (const ZpSymNode* s = table->Symbols(build).SymNode(id)) {
                pos.symbolKind = static_cast<std::uint8_t>(s->kind);
                pos.nameId = table->Symbols(build).NameId(id);
            }
            // The reader's one declaration: only the .NET reader lists several.
            CZpProgram& program = build == 0 ? ZPManager::Instance().Analysed() : ZPManager::Instance().Comparison();
            const char* file = nullptr;
            int line = 0;
            if (program.GetDeclFileAndLine(id, file, line) && file && *file) {
                pos.path = QString::fromUtf8(file);
                pos.line = line;
                havePath = true;
            }
        } catch (const std::exception&) {
        }
        pos.symbolId = id;
    };
    fill(0, node.symbolId1, pos1);
    fill(1, node.symbolId2, pos2);
    return havePath;
}

// A missing table or main graph gives null just as an unknown id does, so callers need only one
// check.
CGraphNode* WholeCallGraphNode(std::uint64_t nameId) {
    CCallGraphTable* table = CCallGraphTable::Instance();
    CGraphAttribute* graph = table ? table->MainGraph() : nullptr;
    return graph ? graph->FindNode(nameId) : nullptr;
}

void OpenNodeSourceCommand(unsigned id, const CGraphNode& node, const NodeSourcePosition& pos1,
                           const NodeSourcePosition& pos2) {
    // Any id other than these two selects the second build.
    const bool build1 = id == ZEP_ID_PROGRAM_VIEW || id == ZEP_ID_EXTERNAL_EDITOR;
    ZEPNotify_SourcePosition position;
    const NodeSourcePosition& p = build1 ? pos1 : pos2;
    position.nodeId = p.symbolId;
    position.path = p.path;
    position.line = p.line;
    OpenSourcePopUp(build1 ? node.symbolId1 : node.symbolId2, position, build1, id == ZEP_ID_EXTERNAL_EDITOR || id == ZEP_ID_EXTERNAL_EDITOR_2);
}

void JumpToFunctionList(std::uint64_t id, int build) {
    // Zero means the build has no such symbol, so no notification goes out.
    if (!id) return;
    const auto payload = FindListParamOfBuild(build, {id});
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_FIND_LIST>(payload, ZEP_OBSERVER_FUNCTION_LIST, false, 0);
}

void JumpToVariableList(std::uint64_t id, int build) {
    if (!id) return;
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_FIND_LIST>(FindListParamOfBuild(build, {id}),
                                                        ZEP_OBSERVER_VARIABLE_LIST, false, 0);
}
