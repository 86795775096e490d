/*
 * Counts size and structure figures for projects, classes, files, functions and graph nodes,
 * reading the symbol library and the call graph. Results go into entry arrays with two columns,
 * the first for build 1 and the second for build 2. The project count also records each class's
 * inheritance depth, which the class methods later look up, so it has to run for a build before
 * they can report depths. Queries into the library may throw; the handlers are kept small so that
 * a failure costs one item or one section, and -1 marks some figures as not available.
 */
#include "views/kits/metrics/metrics_manager.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/zep_memory.h"
#include "core/zep_state_machine.h"
#include "project/project_open_threads.h"
#include "zp_kind.h"
#include "zp_program.h"

#include <boost/serialization/singleton.hpp>

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

namespace {

// Node kinds by number, as the symbol library codes them.
enum : unsigned {
    kNamespace = 5,
    kClass = 6,
    kStruct = 7,
    kEnum = 9,
    kClassOrStruct = 48,
    kNetNamespace = 62,
    kNetClass = 63,
    kInterface = 64,
    kDelegate = 65,
    kMethod = 66,
    kStaticMethod = 67,
    kField = 68,
    kStaticField = 69,
    kProperty = 70,
    kEvent = 71,
    kUndetectedMethod = 73,
    kUndetectedStaticMethod = 74,
    kUndetectedField = 75,
    kUndetectedStaticField = 76,
    kAbstractClass = 77,
    kGenericClass = 78,
    kAbstractMethod = 79,
    kGenericMethod = 80,
    kStaticGenericMethod = 81,
    kUndetectedGenericMethod = 82,
    kUndetectedStaticGenericMethod = 83,
};

// The TASKING compiler's objects: classes and structs come as kind 48.
constexpr unsigned kTaskingProgram = 7;

CZpProgram& Program(int build) { return ZPManager::Instance().Program(build ? 1 : 0); }
// Any non-zero build selects column 1, in step with the program chosen above.
int Column(int build) { return build ? 1 : 0; }

// A lent list copied out: nested queries may reuse the reader's buffer.
std::vector<ZpSymNode> Nodes(const ZpNodeList* list) {
    // A null list becomes an empty vector, so callers can loop without a check.
    if (!list) return {};
    return std::vector<ZpSymNode>(list->begin(), list->end());
}

// Looks for "static" anywhere in the attribute text; a symbol without attribute text counts as
// non-static.
bool IsStaticMember(CZpProgram& p, std::uint64_t id) {
    const char* attr = nullptr;
    p.GetNAttrStr(id, attr);
    return attr && std::strstr(attr, "static");
}

bool IsVariableMemberKind(unsigned k) {
    return k == 11 || k == 12 || k == kField || k == kStaticField || k == kUndetectedField ||
           k == kUndetectedStaticField;
}

bool IsFunctionMemberKind(unsigned k) {
    switch (k) {
    case 14: case 15: case 16: case 24: case 25:
    case kMethod: case kStaticMethod: case kUndetectedMethod: case kUndetectedStaticMethod:
    case kAbstractMethod: case kGenericMethod: case kStaticGenericMethod:
    case kUndetectedGenericMethod: case kUndetectedStaticGenericMethod:
        return true;
    default:
        return false;
    }
}

// The kinds that take part in the base count and the inheritance walk; structs, enums and
// namespaces stay out.
bool TakesBaseClassStep(unsigned k) {
    return k == kClass || k == kNetClass || k == kAbstractClass || k == kGenericClass || k == kInterface ||
           k == kDelegate || k == kClassOrStruct;
}

std::int64_t BaseCount(CZpProgram& p, std::uint64_t id) {
    const ZpNodeList* list = p.GetDBaseClasses(id);
    return list ? list->GetSize() : 0;
}

std::int64_t DerivedCount(CZpProgram& p, std::uint64_t id) {
    const ZpNodeList* list = p.GetDDerivedClasses(id);
    return list ? list->GetSize() : 0;
}

std::int64_t LineEntriesOf(CZpProgram& p, std::uint64_t nameId) {
    const char* name = CZpProgram::IdToStr(nameId);
    return name ? p.CountDLinesOfSource(name) : 0;
}

// The project-kind rule reads build 1's program.
bool IsTaskingProject() {
    try {
        return Program(0).GetProgramKind() == kTaskingProgram;
    } catch (...) {
        return false;
    }
}

CCallGraphTable* Table() { return CCallGraphTable::Instance(); }

std::uint64_t SymbolIdOf(const CGraphNode& node, int build) { return build ? node.symbolId2 : node.symbolId1; }

}  // namespace

MetricsManager::MetricsManager() = default;
MetricsManager::~MetricsManager() = default;

MetricsManager& MetricsManager::get_instance() {
    return boost::serialization::singleton<MetricsManager>::get_mutable_instance();
}

// Counts on the first call only. Later calls return the held object whatever builds they ask for,
// and fresh figures need Recalculate. The manager keeps ownership of the returned object; null
// means that memory ran out.
ProjectMetrics* MetricsManager::GetAllDataP(int builds) {
    if (m_pData) return m_pData.get();
    try {
        m_pData = std::make_unique<ProjectMetrics>();
    } catch (const std::bad_alloc&) {
        ReportMemoryException("MetricsManager::GetAllDataP", 25);
        return nullptr;
    }
    CountProjectMetrics(0);
    if (builds == 2) CountProjectMetrics(1);
    return m_pData.get();
}

// Existing figures are overwritten in place, so a pointer handed out earlier stays valid. They
// must be zeroed before counting, because the project count adds to what is there.
void MetricsManager::Recalculate(int builds) {
    if (!m_pData) {
        GetAllDataP(2);
        return;
    }
    *m_pData = ProjectMetrics{};
    CountProjectMetrics(0);
    if (builds == 2) CountProjectMetrics(1);
}

// Lets exceptions of the library through; the callers in this class catch them per function, so
// one failure does not end a whole count.
std::int64_t MetricsManager::CountFunctionInstructions(std::uint64_t functionId, int build) {
    return Program(build).CountFuncInstructions(functionId);
}

std::int64_t MetricsManager::CountFunctionLines(std::uint64_t functionId, int build) {
    try {
        CZpProgram& p = Program(build);
        const ZpArray<ZpRangeInf>* ranges = p.GetIRangesOfFunction(functionId);
        if (!ranges || ranges->IsEmpty()) return 0;
        const ZpRangeInf range = (*ranges)[0];
        const char* file = nullptr;
        if (p.GetDSrcName(range.low, file) != 0 || !file) return 0;
        const ZpArray<ZpLineInf>* lines = p.GetDLinesOfSource(file);
        if (!lines) return 0;
        std::set<std::int32_t> distinct;
        // The range is half open: a row at the end address belongs to whatever follows the
        // function.
        for (const ZpLineInf& l : *lines)
            if (l.address >= range.low && l.address < range.high) distinct.insert(l.line);
        return static_cast<std::int64_t>(distinct.size());
    } catch (...) {
        return 0;
    }
}

// Fills one column of the project figures and the depth map of that build. The order matters:
// classes are read first to find the roots, then the depths are walked, and the group totals are
// summed last from their finished parts.
void MetricsManager::CountProjectMetrics(int build) {
    const int c = Column(build);
    // Depths of another project must not survive into this one.
    m_depth[c].clear();
    if (!m_pData) return;
    // In analyze mode the second column is left uncounted.
    if (c == 1 && ProjectMode.load() == ZEP_MODE_ANALYZE) return;
    ProjectMetrics& m = *m_pData;
    auto add = [&](int entry, std::int64_t v) { m[entry].value[c] += v; };
    CZpProgram& p = Program(build);

    // Executable lines: every source, then every include file with a path.
    // A file with definitions of its own is both; its rows count once.
    std::set<std::uint64_t> counted;
    try {
        // The inner try lies inside the loop, so a source that fails loses only its own rows; the
        // outer one covers reading the list.
        for (const ZpSymNode& s : Nodes(p.GetDSources(false, 0))) try {
                add(25, LineEntriesOf(p, s.nameId));
                // Marked only after its rows were added, so a source that threw can still be
                // picked up by the include pass.
                counted.insert(s.nameId);
            } catch (...) {
            }
    } catch (...) {
    }
    try {
        for (const ZpSymNode& s : Nodes(p.GetDIncfiles())) try {
                if (s.address != 0 && !counted.count(s.nameId)) add(25, LineEntriesOf(p, s.nameId));
            } catch (...) {
            }
    } catch (...) {
    }

    // Functions by kind group: count, size, instructions.
    try {
        for (const ZpSymNode& f : Nodes(p.GetNFunctionsNameIdUnique(0))) {
            // Zero stands for no entry here. That is unambiguous, since entry 0 holds namespaces
            // and not a function figure.
            int countEntry = 0, sizeEntry = 0;
            switch (MetricsGroupOfKind(f.kind)) {
            case ZpMetricsGroup::kMethod: countEntry = 7, sizeEntry = 17; break;
            case ZpMetricsGroup::kStaticMethod: countEntry = 8, sizeEntry = 18; break;
            case ZpMetricsGroup::kUndetectedMethod: countEntry = 9, sizeEntry = 19; break;
            case ZpMetricsGroup::kUndetectedStaticMethod: countEntry = 10, sizeEntry = 20; break;
            default: break;
            }
            // A function of size zero still counts as a function but adds neither bytes nor
            // instructions. Instructions are added for kinds outside the four groups too.
            if (f.size != 0) {
                try {
                    add(26, CountFunctionInstructions(f.m_Id, build));
                } catch (...) {
                }
                if (sizeEntry) add(sizeEntry, static_cast<std::int64_t>(f.size));
            }
            if (countEntry) add(countEntry, 1);
        }
    } catch (...) {
    }

    try {
        for (const ZpSymNode& v : Nodes(p.GetNVariablesNameIdUnique(0))) {
            switch (MetricsGroupOfKind(v.kind)) {
            case ZpMetricsGroup::kField: add(12, 1); break;
            case ZpMetricsGroup::kStaticField: add(13, 1); break;
            case ZpMetricsGroup::kUndetectedField: add(14, 1); break;
            case ZpMetricsGroup::kUndetectedStaticField: add(15, 1); break;
            default: break;
            }
        }
    } catch (...) {
    }

    // Classes without a base, where the depth walks start.
    std::vector<std::uint64_t> roots;
    // Becomes true only when the loop below reaches its end, so a list that broke off is not
    // marked as not available.
    bool classesRead = false;
    try {
        for (const ZpSymNode& n : Nodes(p.GetDClasses(0))) {
            const unsigned k = n.kind;
            if (k == kNamespace || k == kNetNamespace) {
                add(0, 1);
                continue;
            }
            if (k == kStruct) {
                add(4, 1);
                continue;
            }
            if (k == kEnum) {
                add(5, 1);
                continue;
            }
            if (!TakesBaseClassStep(k)) continue;
            // Kind 48 passes the step above and joins the inheritance walk, but none of these
            // three counts includes it.
            if (k == kClass || k == kNetClass || k == kAbstractClass || k == kGenericClass) add(1, 1);
            if (k == kInterface) add(2, 1);
            if (k == kDelegate) add(3, 1);
            try {
                const std::int64_t bases = BaseCount(p, n.m_Id);
                // This entry keeps the largest number of bases seen on one class, not a sum.
                m[24].value[c] = std::max(m[24].value[c], bases);
                if (bases == 0) roots.push_back(n.m_Id);
            } catch (...) {
            }
            try {
                for (const ZpSymNode& member : Nodes(p.GetDMembers(n.m_Id))) {
                    if (member.kind == kProperty) add(21, 1);
                    if (member.kind == kEvent) add(22, 1);
                }
            } catch (...) {
            }
        }
        classesRead = true;
    } catch (...) {
    }
    // For this project kind the namespace and struct counts are replaced by -1, whatever was
    // counted.
    if (classesRead && IsTaskingProject()) m[0].value[c] = m[4].value[c] = -1;

    for (std::uint64_t root : roots) {
        // Each root gets a fresh visited set, while the depths of earlier walks are kept.
        m_visited.clear();
        WalkInheritanceDepth(root, 0, build);
    }
    m_visited.clear();
    std::int32_t hi = 0, lo = 0;
    // Depths are relative to the walk's start and can be negative. Say D derives from A and B, and
    // B from C. Starting at A gives A 0, D 1, B 0 and C -1, so the range is 2.
    for (const auto& [id, depth] : m_depth[c]) {
        hi = std::max(hi, depth);
        lo = std::min(lo, depth);
    }
    // Shifts the lowest depth to 0: in that example C becomes 0, A and B become 1 and D becomes 2.
    for (auto& [id, depth] : m_depth[c]) depth -= lo;
    // Roots are then set to 0 wherever the walk had placed them, so A drops from 1 to 0. This has
    // to follow the shift, which would move them again.
    for (std::uint64_t root : roots) m_depth[c][root] = 0;
    // Uses the range from before the shift, so the root correction does not change it.
    m[23].value[c] = hi - lo;

    // Each total is the sum of its four groups: entry 6 from 7 to 10, entry 16 from 17 to 20,
    // entry 11 from 12 to 15.
    m[6].value[c] += m[7].value[c] + m[9].value[c] + m[8].value[c] + m[10].value[c];
    m[16].value[c] += m[17].value[c] + m[19].value[c] + m[18].value[c] + m[20].value[c];
    m[11].value[c] += m[12].value[c] + m[13].value[c] + m[14].value[c] + m[15].value[c];
}

void MetricsManager::WalkInheritanceDepth(std::uint64_t classId, std::int32_t depth, int build) {
    // The walk goes both down and up, so without this check a class and its base would call each
    // other forever.
    if (!m_visited.emplace(classId, true).second) return;
    // emplace keeps an existing value: a class reached from several roots holds the depth of the
    // first walk that found it.
    m_depth[Column(build)].emplace(classId, depth);
    CZpProgram& p = Program(build);
    try {
        for (const ZpSymNode& d : Nodes(p.GetDDerivedClasses(classId))) WalkInheritanceDepth(d.m_Id, depth + 1, build);
        for (const ZpSymNode& b : Nodes(p.GetDBaseClasses(classId))) WalkInheritanceDepth(b.m_Id, depth - 1, build);
    } catch (...) {
    }
}

// Member figures are added to what the output holds, so it should come in zeroed. A non-zero
// source id limits them to members of that source; bases, derived classes and depth are for the
// whole class regardless.
void MetricsManager::CalcClassMetrics(std::uint64_t classId, ClassMetricsValues& out, int build,
                                      std::uint64_t sourceId) {
    const int c = Column(build);
    CZpProgram& p = Program(build);
    try {
        out[10].value[c] = BaseCount(p, classId);
    } catch (...) {
    }
    try {
        out[11].value[c] = DerivedCount(p, classId);
    } catch (...) {
    }
    const auto depth = m_depth[c].find(classId);
    // A class missing from the depth map leaves this entry as it came in.
    if (depth != m_depth[c].end()) out[12].value[c] = depth->second;
    std::vector<ZpSymNode> members;
    try {
        members = Nodes(p.GetDMembers(classId));
    } catch (...) {
        return;
    }
    for (const ZpSymNode& member : members) {
        try {
            if (sourceId != 0) {
                std::uint64_t source = 0;
                p.GetDSrcId(member.m_Id, source, false);
                if (source != sourceId) continue;
            }
            const unsigned k = FoldSymbolKind(member.kind);
            if (IsVariableMemberKind(k)) {
                out[IsStaticMember(p, member.m_Id) ? 3 : 2].value[c] += 1;
            } else if (IsFunctionMemberKind(k)) {
                // The static flag picks both the count and the size entry: a static function of
                // size 24 adds 1 to entry 1 and 24 to entry 5.
                const bool isStatic = IsStaticMember(p, member.m_Id);
                out[isStatic ? 1 : 0].value[c] += 1;
                out[8].value[c] += CountFunctionLines(member.m_Id, build);
                if (member.size != 0) out[9].value[c] += CountFunctionInstructions(member.m_Id, build);
                out[isStatic ? 5 : 4].value[c] += static_cast<std::int64_t>(member.size);
            } else if (k == kProperty) {
                out[6].value[c] += 1;
            } else if (k == kEvent) {
                out[7].value[c] += 1;
            }
        } catch (...) {
        }
    }
}

void MetricsManager::CalcFileMetrics(std::uint64_t sourceId, std::uint64_t nameId, FileMetricsValues& out,
                                     int build) {
    const int c = Column(build);
    CZpProgram& p = Program(build);
    // Keyed by id, so a function listed twice has its instructions counted once.
    std::map<std::uint64_t, std::uint64_t> functions;  // id -> size
    try {
        for (const ZpSymNode& s : Nodes(p.GetDSymbolsInSourceNameIdUnique(sourceId, 0))) {
            using G = ZpMetricsGroup;
            switch (const G g = MetricsGroupOfKind(s.kind)) {
            case G::kMethod: case G::kUndetectedMethod:
            case G::kStaticMethod: case G::kUndetectedStaticMethod: {
                const bool isStatic = g == G::kStaticMethod || g == G::kUndetectedStaticMethod;
                out[isStatic ? 1 : 0].value[c] += 1;
                out[isStatic ? 5 : 4].value[c] += static_cast<std::int64_t>(s.size);
                functions[s.m_Id] = s.size;
                break;
            }
            case G::kField: case G::kUndetectedField: out[2].value[c] += 1; break;
            case G::kStaticField: case G::kUndetectedStaticField: out[3].value[c] += 1; break;
            default: break;
            }
            // Properties and events are told apart by their raw kind, separately from the group
            // switch above.
            switch (s.kind) {
            case kProperty: out[6].value[c] += 1; break;
            case kEvent: out[7].value[c] += 1; break;
            default: break;
            }
        }
    } catch (...) {
    }
    // Instructions get a pass of their own with a try for each function, so a failure here cannot
    // cut the symbol loop short.
    for (const auto& [id, size] : functions) {
        if (size == 0) continue;
        try {
            out[9].value[c] += CountFunctionInstructions(id, build);
        } catch (...) {
        }
    }
    try {
        out[8].value[c] += LineEntriesOf(p, nameId);
    } catch (...) {
    }
    bool classesRead = false;
    try {
        for (const ZpSymNode& n : Nodes(p.GetDClasses(0))) {
            std::vector<std::uint64_t> ids;
            p.GetNAssociatedIds(n.m_Id, ids, false);
            // A class belongs to the file when the file's id is among its associated ids, so one
            // class can count for several files.
            if (std::find(ids.begin(), ids.end(), sourceId) == ids.end()) continue;
            switch (n.kind) {
            case kNamespace: case kNetNamespace: out[10].value[c] += 1; break;
            case kStruct: out[11].value[c] += 1; break;
            case kEnum: out[12].value[c] += 1; break;
            case kClass: case kClassOrStruct: case kNetClass: case kInterface: case kDelegate:
            case kAbstractClass: case kGenericClass:
                out[13].value[c] += 1;
                break;
            default: break;
            }
        }
        classesRead = true;
    } catch (...) {
    }
    if (classesRead && IsTaskingProject()) out[11].value[c] = -1;
}

// Size, lines and instructions come from the symbol library. The edge figures need a node in the
// main graph; without one, entries 3 to 5 stay as they came in.
void MetricsManager::CalcFunctionMetrics(std::uint64_t functionId, FunctionMetricsValues& out, int build) {
    const int c = Column(build);
    CZpProgram& p = Program(build);
    out[1].value[c] = CountFunctionLines(functionId, build);
    try {
        ZpSymNode node;
        if (p.GetSymNodeById(functionId, node)) {
            out[0].value[c] = static_cast<std::int64_t>(node.size);
            if (node.size != 0) out[2].value[c] = CountFunctionInstructions(functionId, build);
        }
    } catch (...) {
    }
    CCallGraphTable* table = Table();
    CGraphAttribute* graph = table ? table->MainGraph() : nullptr;
    if (!graph) return;
    const CGraphNode* node = nullptr;
    for (const auto& [key, n] : graph->nodes)
        if (SymbolIdOf(*n, build) == functionId) {
            node = n.get();
            break;
        }
    if (!node) return;
    const CGraphNode* second = nullptr;
    // Both pair lookups use the key of the node found first, so this one must come before the node
    // is replaced below.
    if (const auto* pair = table->FindSymbolPair(node->key)) second = c ? pair->second : pair->first;
    if (const auto* same = table->FindSameAddressPair(node->key)) {
        node = c ? same->second : same->first;
        if (!node) return;
    }
    NodeEdgeCounts own;
    CountNodeEdges(node, own, build);
    out[3].value[c] = own[0].value[c];
    out[4].value[c] = own[1].value[c];
    out[5].value[c] = own[0].value[c] + own[1].value[c];
    // The second node adds its edges only when it is a different object, otherwise they would
    // count twice. With 2 callers and 3 callees of its own and 1 caller from the other node, the
    // entries become 3, 3 and 6.
    if (second && second != node) {
        NodeEdgeCounts other;
        CountNodeEdges(second, other, build);
        out[3].value[c] += other[0].value[c];
        out[4].value[c] += other[1].value[c];
        out[5].value[c] += other[0].value[c] + other[1].value[c];
    }
    if (own[0].value[c] > 0 && table->FindSameAddressVector(node)) out[3].flags[c] = out[5].flags[c] = 1;
}

// The entry order differs from CalcClassMetrics: here entry 1 is non-static variables and entry 2
// static functions, there it is the other way round. A failed base or derived count gives -1, to
// tell it from a true 0.
void MetricsManager::CountClassMetrics(std::uint64_t classId, ClassNodeCounts& out, int build,
                                       std::uint64_t impactKey, bool graphMembersOnly) {
    const int c = Column(build);
    CZpProgram& p = Program(build);
    try {
        out[6].value[c] = BaseCount(p, classId);
    } catch (...) {
        out[6].value[c] = -1;
    }
    try {
        out[7].value[c] = DerivedCount(p, classId);
    } catch (...) {
        out[7].value[c] = -1;
    }
    const auto depth = m_depth[c].find(classId);
    // A class without a recorded depth reads as 0 here.
    out[8].value[c] = depth == m_depth[c].end() ? 0 : depth->second;

    const CGraphAttribute* members = nullptr;
    if (graphMembersOnly) {
        ZpSymNode cls;
        try {
            if (!p.GetSymNodeById(classId, cls)) return;
        } catch (...) {
            return;
        }
        CCallGraphTable* table = Table();
        if (!table) return;
        // A non-zero impact key selects the member graph of that impact result, looked up by the
        // sum of key and name id.
        members = impactKey == 0 ? table->getGraphAttributeNodeInClass(cls.nameId)
                                 : table->getGraphAttributeNodeInClassImpact(impactKey + cls.nameId, false);
        if (!members) return;
    }
    std::vector<ZpSymNode> list;
    try {
        list = Nodes(p.GetDMembers(classId));
    } catch (...) {
        return;
    }
    for (const ZpSymNode& member : list) {
        // Graph nodes are keyed by name id, so this keeps just the members that the graph holds.
        // Without a member graph all members count.
        if (members && !members->nodes.count(member.nameId)) continue;
        try {
            const unsigned k = FoldSymbolKind(member.kind);
            if (IsVariableMemberKind(k))
                out[IsStaticMember(p, member.m_Id) ? 3 : 1].value[c] += 1;
            else if (IsFunctionMemberKind(k))
                out[IsStaticMember(p, member.m_Id) ? 2 : 0].value[c] += 1;
            else if (k == kProperty)
                out[4].value[c] += 1;
            else if (k == kEvent)
                out[5].value[c] += 1;
        } catch (...) {
        }
    }
}

// Counts the file's symbols that are also nodes of its member graph. Without a node, a table or a
// member graph the output stays untouched.
void MetricsManager::CountFileMetrics(const CGraphNode* node, FileNodeCounts& out, int build,
                                      std::uint64_t impactKey) {
    if (!node) return;
    const int c = Column(build);
    CCallGraphTable* table = Table();
    if (!table) return;
    try {
        const std::uint64_t sourceId = SymbolIdOf(*node, build);
        const CGraphAttribute* members = impactKey == 0 ? table->getGraphAttributeNodeInFile(node->key)
                                                        : table->getGraphAttributeNodeInFileImpact(impactKey + node->key);
        if (!members) return;
        for (const ZpSymNode& s : Nodes(Program(build).GetDSymbolsInSourceNameIdUnique(sourceId, 0))) {
            if (!members->nodes.count(s.nameId)) continue;
            switch (FoldSymbolKind(s.kind)) {
            case 14: case 15: case 16: case kMethod: case kStaticMethod: case kAbstractMethod: case kGenericMethod:
            case kStaticGenericMethod:
                out[0].value[c] += 1;
                break;
            case 19: case 28: case kField: case kUndetectedField:
                out[1].value[c] += 1;
                break;
            case 20: case 21: case 30: case kStaticField: case kUndetectedStaticField:
                out[2].value[c] += 1;
                break;
            // Undetected functions, static or not, have an entry of their own and are not part of
            // entry 0.
            case 24: case 25: case kUndetectedMethod: case kUndetectedStaticMethod: case kUndetectedGenericMethod:
            case kUndetectedStaticGenericMethod:
                out[3].value[c] += 1;
                break;
            default:
                break;
            }
        }
    } catch (...) {
        // Replaces partial counts too, so that a broken-off loop does not pass for a result.
        for (int i = 0; i < 4; ++i) out[i].value[c] = -1;
    }
}

// Sets its two entries to zero first, unlike the methods that add to their output, so the same
// object can be used again.
void MetricsManager::CountNodeEdges(const CGraphNode* node, NodeEdgeCounts& out, int build) {
    if (!node) return;
    const int c = Column(build);
    out[0].value[c] = out[1].value[c] = 0;
    const bool compare = ProjectMode.load() == ZEP_MODE_COMPARE;
    auto counted = [&](const NodeLink& link) {
        // The other end must exist in this build, which a symbol id of 0 rules out.
        if (!link.node || SymbolIdOf(*link.node, build) == 0) return false;
        if (!compare) return true;
        const bool in1 = link.flags & NodeLink::kBuild1, in2 = link.flags & NodeLink::kBuild2;
        // A link is dropped only when it belongs to the other build alone: one flagged just for
        // build 2 is missing from column 0 and counted in column 1. A link with neither flag
        // counts in both.
        return c == 0 ? !(in2 && !in1) : !(in1 && !in2);
    };
    for (const NodeLink& link : node->callers)
        if (counted(link)) out[0].value[c] += 1;
    // Variable nodes report callers only; their callee entry stays 0.
    if (node->IsVariableKind()) return;
    for (const NodeLink& link : node->callees)
        if (counted(link)) out[1].value[c] += 1;
}

// For callers that only want the figures counted and held; the returned pointer is dropped, so a
// failed allocation is not passed on.
void LoadProjectMetrics(int builds) { MetricsManager::get_instance().GetAllDataP(builds); }
