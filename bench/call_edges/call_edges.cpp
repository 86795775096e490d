// The call graph quarrin builds of one program, checked edge by edge
// against gcc's -fcallgraph-info records and readelf's inline tree:
//   bench_call_edges FILE.elf CI_FOLDER [-v]
// Prints the edge count, the edges nothing explains (all of them with -v),
// the recursive functions against gcc's self-calls, and a digest of the
// graph (edges by name and kind, and the recursive list) so that two
// builds of the same code can be compared by it.
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "call_edge_oracle.h"
#include "callgraph/callgraph_table.h"
#include "callgraph/relation_kinds.h"
#include "core/zep_state_machine.h"
#include "framework/message_box.h"
#include "project/project_manager.h"
#include "shell/quarrin_parts.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

// Exits with 2 on missing arguments and 1 when no graph could be built. Unexplained edges and
// recursion mismatches still end in 0, so a caller has to read the printed lines to learn of them.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_call_edges FILE.elf CI_FOLDER [-v]\n");
        return 2;
    }
    const bool verbose = argc > 3 && std::strcmp(argv[3], "-v") == 0;
    QCoreApplication app(argc, argv);
    RegisterQuarrinParts();
    ZpRegisterStandardReaders();
    // Answers each message box with OK, as nobody is there to press a button and a
    // QCoreApplication can't show one.
    SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDOK; });
    ProjectMode = ZEP_MODE_ANALYZE;
    CZpProgram& build = ZPManager::Instance().Analysed();
    build.Open(argv[1]);
    build.StartAnalysis(false);
    CCallGraphTable table;
    if (table.BuildCallGraph(false) != 0 || !table.MainGraph()) return 1;
    CGraphAttribute& g = *table.MainGraph();
    // The oracle knows functions by name, not by node key, so the comparison runs on names. A node
    // without one becomes the empty string, and nodes that share a name count as one function.
    auto name = [](const CGraphNode& n) {
        const char16_t* t = CZpProgram::IdToStrW(n.nameId, true);
        return t ? QString::fromUtf16(t).toStdString() : std::string();
    };
    const call_oracle::GccCalls gcc = call_oracle::ReadGccCalls(argv[2]);
    const call_oracle::InlineTree tree = call_oracle::ReadInlineTree(argv[1]);
    constexpr std::uint32_t calls = kCall | kCalb | kCalx | kCali | kCaii;
    // Edges between the same two names fall into one entry with their kinds or-ed together. The
    // sorted order also makes the printout and the digest independent of the order of the graph's
    // own containers.
    std::map<call_oracle::NamePair, std::uint32_t> edges;
    std::set<std::string> functions, recursive;
    for (auto& [key, n] : g.nodes) {
        if (!n->IsFunctionKind()) continue;
        functions.insert(name(*n));
        if (n->flags & CGraphNode::kSelfCall1) recursive.insert(name(*n));
    }
    for (auto& [key, list] : g.edges) {
        const CGraphNode* s = g.FindNode(key);
        for (const auto& e : list->edges) {
            const CGraphNode* t = g.FindNode(e->target);
            if (s && t && t->IsFunctionKind() && (e->kinds & calls))
                edges[{name(*s), name(*t)}] |= e->kinds & calls;
        }
    }
    std::size_t unexplained = 0, pointer = 0, pointerUnexplained = 0;
    for (const auto& [pair, kinds] : edges) {
        // kinds is never 0 here, so this holds just when kCalx is the sole kind. A pair joined
        // both by kCalx and by kCall counts as direct.
        const bool pointerOnly = (kinds & ~kCalx) == 0;
        pointer += pointerOnly;
        const std::string why = call_oracle::Explain(gcc, tree, pair.first, pair.second, pointerOnly);
        if (why.empty()) {
            // The two counters don't overlap: unexplained holds direct edges only, and the total
            // is their sum.
            ++(pointerOnly ? pointerUnexplained : unexplained);
            std::printf("UNEXPLAINED %s -> %s kinds=0x%x\n", pair.first.c_str(), pair.second.c_str(), kinds);
        } else if (verbose) {
            std::printf("edge %s -> %s kinds=0x%x: %s\n", pair.first.c_str(), pair.second.c_str(), kinds,
                        why.c_str());
        }
    }
    // Self-callers that have no node in the graph are left out, or each would be reported as
    // missing recursion.
    std::set<std::string> gccSelf;
    for (const std::string& f : gcc.SelfCallers())
        if (functions.count(f)) gccSelf.insert(f);
    std::size_t missing = 0, extra = 0;
    for (const std::string& f : gccSelf)
        if (!recursive.count(f)) {
            ++missing;
            std::printf("RECURSION MISSING %s\n", f.c_str());
        }
    for (const std::string& f : recursive)
        if (!gccSelf.count(f)) {
            ++extra;
            std::printf("RECURSION INVENTED %s\n", f.c_str());
        }
    // One line a pair, "caller>callee:kinds" with the kinds in decimal, then "R name" for each
    // recursive function. std::hash may differ between standard libraries, so digests compare only
    // between runs of benches built with the same one.
    std::string digest;
    for (const auto& [pair, kinds] : edges)
        digest += pair.first + ">" + pair.second + ":" + std::to_string(kinds) + "\n";
    for (const std::string& f : recursive) digest += "R " + f + "\n";
    std::printf(
        "functions %zu, call edges %zu (through pointers only %zu): unexplained %zu direct, %zu through "
        "pointers; recursive %zu, gcc self-calls %zu, invented %zu, missing %zu; digest %016zx\n",
        functions.size(), edges.size(), pointer, unexplained, pointerUnexplained, recursive.size(),
        gccSelf.size(), extra, missing, std::hash<std::string>{}(digest));
    return 0;
}
