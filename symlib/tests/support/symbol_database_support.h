// Opening fixtures as the program object does, saving their databases, and a
// dump of every answer the reader gives, to compare a loaded reader with a
// freshly analysed one.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "logging/log.h"
#include "zp_name_maps.h"
#include "temp_dir.h"
#include "zp_elf_test_util.h"
#include "zp_omf_database.h"
#include "zp_program.h"
#include "zp_standard_readers.h"
#include "zp_utf.h"
#include "support/log_capture.h"

// The process-wide string maps of one run (the tests give each run its own).
struct DbMaps {
    // Readers get pointers to these maps through DbBuild, so a DbMaps must outlive the builds made
    // with it. An id has to be looked up in the map of its own kind.
    CZpStrIdMap types{kZpTypeIdBase}, names{kZpNameIdBase}, attrs{kZpAttrIdBase}, paths{kZpPathIdBase};
};

// Forgets what the shared state of an earlier run holds: a new process.
inline void NewProcess() {
    // Only process-wide state is cleared. The string maps belong to the test, which passes a new
    // DbMaps for a new run.
    ZpEntrySharedState() = ZpEntryShared{};
    ZpResetSourceNumbering();
    ZpPathCaseMap().clear();
    ZpNotDemangledNameSet().clear();
    ZpCocofunNameSet().clear();
}

// Log lines of one stretch of a test.
struct LogCapture : TestLog {
    LogCapture() : TestLog(0) {}
};

// The analysers an opening gets: the reader tests' stand-ins or the
// program's own.
enum class Analysers { StandIn, Real };

struct DbBuild {
    std::unique_ptr<CZpElfDwarf> r;
    // Not owned; the maps the reader was given.
    DbMaps* maps;
    // Set up as the program object's opening does; analysis is separate.
    DbBuild(DbMaps& m, const std::string& object, const std::string& parent, bool srcBuild,
            const std::string& other = "", Analysers analysers = Analysers::StandIn)
        : maps(&m) {
        // The choice is made before the reader exists and stays in the process-wide factory table
        // afterwards. RegisterTestAnalysers is also what StubMpuFactoryScope calls to undo itself,
        // so a scope whose stubs are to be used has to start after this constructor.
        if (analysers == Analysers::Real)
            ZpRegisterStandardReaders();
        else
            RegisterTestAnalysers();
        r = std::make_unique<CZpElfDwarf>(object);
        r->SetStrIdMaps(&m.types, &m.names, &m.attrs, &m.paths);
        r->SetSrcBuild(srcBuild);
        ZpFileStatus st, os;
        ZpGetFileStatus(object, st);
        // Without a second file `os` keeps its default state, which is passed on as it is.
        if (!other.empty()) ZpGetFileStatus(other, os);
        r->SetEntryStamps(st, os);
        r->MakeEntryDataDir(ZpUtf8ToUtf16(parent), ZpUtf8ToUtf16(object));
        // Comes last, when the string maps, the source-build flag, the stamps and the data
        // directory are all set. Full analysis is left to the caller.
        r->PreAnalysis();
    }
    CZpElfDwarf* operator->() { return r.get(); }
};

inline std::string DumpText(CZpStrIdMap& m, uint64_t id) {
    // Id 0 and an id without text both give an empty string. DumpNode prints the raw ids as well,
    // so the two cases still differ in the dump.
    const char* t = id ? m.IdToStr(id) : nullptr;
    return t ? t : "";
}

inline void DumpNode(std::ostream& o, DbMaps& m, const ZpSymNode& n) {
    // Number bases stick to a stream, so the line ends by switching back to decimal for whatever
    // is written next. The casts make kind and flags print as numbers.
    o << std::hex << n.m_Id << ' ' << int(n.kind) << ' ' << int(n.flags) << ' ' << n.address << ' ' << std::dec
      << n.space << ' ' << n.size << " '" << DumpText(m.names, n.nameId) << "' '" << DumpText(m.types, n.typeId)
      << "' '" << DumpText(m.attrs, n.attrId) << "' " << std::hex << n.nameId << ' ' << n.typeId << ' ' << n.attrId
      << std::dec << '\n';
}

inline void DumpList(std::ostream& o, DbMaps& m, const char* title, const ZpNodeList* list) {
    // The title is written even for a null list, so a null list and an empty one look alike in the
    // dump.
    o << "== " << title << '\n';
    if (list)
        for (const ZpSymNode& n : *list) DumpNode(o, m, n);
}

template <class F>
void Guard(std::ostream& o, F&& f) {
    // A query that throws becomes an ERR line and the dump goes on. Text written before the throw
    // stays, so it is compared too.
    try {
        f();
    } catch (...) {
        o << "ERR\n";
    }
}

// Every answer of the reader that a loaded database must reproduce.
inline std::string Dump(CZpElfDwarf& r, DbMaps& m) {
    // The order of the queries is part of the result: they may add texts to the maps, which are
    // printed at the end. Two dumps are comparable only when both readers went through this same
    // sequence. New queries belong above the texts section.
    std::ostringstream o;
    // Indexed by the ZL_ constants, so the names must stay in the order of those lists.
    const char* listNames[ZL_COUNT] = {"src", "fnc", "var", "cls", "inc", "lab", "fncU", "varU", "evt"};
    for (int i = 0; i < ZL_COUNT; ++i) DumpList(o, m, listNames[i], &r.m_lists[i]);
    DumpList(o, m, "sections", &r.m_sections);
    DumpList(o, m, "vlabels", &r.m_variableLabels);
    for (int i = 0; i < 5; ++i) {
        o << "== map " << i << '\n';
        for (const auto& [id, n] : *r.m_nodeMaps[i]) {
            DumpNode(o, m, n);
            // Declared anew for each node, so that a declaration found for one node cannot show up
            // under the next.
            Zp_Decl d;
            Guard(o, [&] {
                r.GetDDECL(id, d);
                o << "  decl '" << DumpText(m.paths, d.fileId) << "' " << d.line << ' ' << d.column << '\n';
            });
        }
    }
    // What the call step leaves besides the analyser's own records: the
    // marked kinds of the same-address groups and the access map.
    DumpList(o, m, "groups", &r.m_groups.all);
    // Each group's own node comes first, then its members; the heading is printed even when the
    // member list is null.
    for (const auto& [address, p] : r.m_groups.byAddress) {
        DumpNode(o, m, p->group);
        DumpList(o, m, "members", p->members.get());
    }
    for (const auto& [fn, byAddress] : r.m_varAccessMap)
        for (const auto& [address, v] : byAddress)
            o << "access " << std::hex << fn << ' ' << address << ' ' << v.first << ' ' << v.second << std::dec << '\n';
    for (const auto& [k, v] : r.m_srcParent) o << "srcParent " << std::hex << k << ' ' << v << std::dec << '\n';
    for (const auto& [k, v] : r.m_classParent) o << "clsParent " << std::hex << k << ' ' << v << std::dec << '\n';
    for (const auto& rel : *r.m_notUniqueFuncNames) o << "nuF " << rel.left << ' ' << rel.right << ' ' << rel.info << '\n';
    for (const auto& rel : *r.m_notUniqueVarNames) o << "nuV " << rel.left << ' ' << rel.right << ' ' << rel.info << '\n';
    for (const ZpSymNode& c : r.m_lists[ZL_CLS]) {
        ZpNodeList* l = nullptr;
        // The list is printed inside the same Guard as its query. If the query throws, a list left
        // in `l` by an earlier one is not printed under the wrong title.
        Guard(o, [&] { r.GetDMembers(c.m_Id, l); DumpList(o, m, "members", l); });
        Guard(o, [&] { r.GetDBaseClasses(c.m_Id, l); DumpList(o, m, "bases", l); });
    }
    for (const ZpSymNode& v : r.m_lists[ZL_VAR]) {
        ZpNodeList* l = nullptr;
        ZpSymNode cls;
        Guard(o, [&] { r.GetDVariableMembers(v.m_Id, l, false); DumpList(o, m, "varMembers", l); });
        Guard(o, [&] {
            // The class node is printed whatever the result, so a node left at its defaults also
            // shows that no class was filled in.
            o << "classOfType " << r.GetClassNodeOfType(v.m_Id, cls) << ' ';
            DumpNode(o, m, cls);
        });
    }
    for (const ZpSymNode& s : r.m_lists[ZL_SRC]) {
        ZpNodeList* l = nullptr;
        Guard(o, [&] { r.GetDIncfilesInSrc(s.m_Id, l); DumpList(o, m, "incs", l); });
        Guard(o, [&] {
            ZpArray<ZpLineInf>* lines = nullptr;
            r.GetDLinesOfSource(s.m_Id, lines);
            o << "== lines\n";
            // The heading comes before the null check, so a source without line records still
            // leaves a trace in the dump.
            if (lines)
                for (const ZpLineInf& x : *lines)
                    o << std::hex << x.address << ' ' << x.value2 << ' ' << std::dec << DumpText(m.paths, x.fileId)
                      << ' ' << x.line << ' ' << x.column << '\n';
        });
        Guard(o, [&] {
            ZpArray<ZpRangeInf>* ranges = nullptr;
            r.GetDRangesOfSource(s.m_Id, ranges);
            o << "== src ranges\n";
            if (ranges)
                for (const ZpRangeInf& x : *ranges) o << std::hex << x.low << ' ' << x.high << std::dec << '\n';
        });
    }
    // A second pass over the sources, run once the members, includes, lines and ranges of all of
    // them have been asked for.
    for (const ZpSymNode& s : r.m_lists[ZL_SRC]) {
        ZpNodeList* l = nullptr;
        Guard(o, [&] { r.GetDSymbolsInSource(s.m_Id, l); DumpList(o, m, "symbols in source", l); });
    }
    // Address to source, answered from the sources' range table.
    if (r.m_srcpMap)
        for (const auto& [id, s] : r.m_srcpMap->ById()) {
            o << "ranges of " << std::hex << id;
            for (const ZpRangeInf& x : s->ranges) o << ' ' << x.low << '-' << x.high << ':' << x.value3;
            o << std::dec << '\n';
        }
    for (int list : {ZL_FNC, ZL_VAR, ZL_LAB})
        for (const ZpSymNode& n : r.m_lists[list]) {
            const char* path = nullptr;
            // The result code is printed beside the path, since a null path and an empty one both
            // print as nothing.
            const int code = r.GetDSrcName(Zp_Addr{n.address, n.space}, path);
            o << "srcOf " << std::hex << n.m_Id << std::dec << ' ' << code << ' ' << (path ? path : "") << '\n';
        }
    for (const auto& [address, name] : r.m_staticVarNames) {
        uint32_t offset = 0;
        // The text is fetched by address and printed next to the stored name, so the table and the
        // lookup are both compared. The offset that comes back is not printed.
        const char* text = r.GetNSymName(address, offset, 2);
        o << "static " << std::hex << address << ' ' << name << std::dec << ' ' << (text ? text : "") << '\n';
    }
    for (const auto& [die, list] : r.m_dsym.frameBaseList) o << "frameBase " << std::hex << die << ' ' << list << std::dec << '\n';
    for (const ZpSymNode& f : r.m_lists[ZL_FNC]) {
        ZpNodeList* l = nullptr;
        Guard(o, [&] { o << "stackFromLoc " << r.GetStackSizeFromLocList(f.m_Id) << '\n'; });
        // Runs in its own Guard, as do the queries around it, so a function whose stack size
        // cannot be worked out still has its variables, ranges and parameters dumped.
        Guard(o, [&] { r.GetDVariablesInFunction(f.m_Id, l, 7); DumpList(o, m, "fvars", l); });
        Guard(o, [&] {
            ZpArray<ZpRangeInf>* ranges = nullptr;
            r.GetIRangesOfFunction(f.m_Id, ranges);
            o << "== fnc ranges\n";
            if (ranges)
                for (const ZpRangeInf& x : *ranges) o << std::hex << x.low << ' ' << x.high << std::dec << '\n';
        });
        Guard(o, [&] {
            std::vector<uint64_t> types;
            r.GetDParamtersTypesOfFunction(f.m_Id, types);
            o << "params";
            // Types are printed as text in parameter order; quotes keep a type without text
            // visible as ''.
            for (uint64_t t : types) o << " '" << DumpText(m.types, t) << "'";
            o << '\n';
        });
    }
    Guard(o, [&] {
        ZpArray<Zp_CallInf>* calls = nullptr;
        // Asked for before the stack sizes and relation queries below, which rest on the
        // analyser's records.
        r.GetNCallInf(calls, true);
        o << "== calls\n";
        if (calls)
            for (const Zp_CallInf& c : *calls)
                o << c.kind << ' ' << std::hex << c.from.address << ' ' << c.fromNode << ' ' << c.to.address << ' '
                  << c.toNode << std::dec << ' ' << c.stackDepth << '\n';
    });
    // The analyser's own stack sizes, after the records above made them.
    if (r.m_mpu)
        for (const ZpSymNode& f : r.m_lists[ZL_FNC])
            o << "stack " << std::hex << f.m_Id << std::dec << ' ' << r.m_mpu->GetFuncStackSize(f.m_Id) << '\n';
    // The relation queries, which the loaded reader answers from the
    // analyser it runs on first need.
    for (const ZpSymNode& f : r.m_lists[ZL_FNC]) {
        // Starts as null for each function and is then shared by the four queries, each printing
        // its answer before the next one replaces it.
        ZpNodeList* l = nullptr;
        Guard(o, [&] { r.GetCFunctionsToCall(f.m_Id, l); DumpList(o, m, "calls to", l); });
        Guard(o, [&] { r.GetCFunctionsBeCalled(f.m_Id, l); DumpList(o, m, "called by", l); });
        Guard(o, [&] { r.GetCVariablesBeUsedInFunction(f.m_Id, l); DumpList(o, m, "uses", l); });
        Guard(o, [&] { r.GetCNodesRelatedToFunctions(f.m_Id, l); DumpList(o, m, "related", l); });
    }
    for (const ZpSymNode& v : r.m_lists[ZL_VAR]) {
        ZpNodeList* l = nullptr;
        Guard(o, [&] { r.GetCFunctionsUsesTheVariable(v.m_Id, l); DumpList(o, m, "used by", l); });
    }
    // The reader's own tables.
    for (const auto& [id, f] : r.m_fncInfMap) {
        // An id may be present without a record; such entries are left out of the dump.
        if (!f) continue;
        o << "fnc " << std::hex << id << ' ' << int(f->kind) << ' ' << f->address << ' ' << f->size << ' '
          << f->declPosition << ' ' << f->parentSourceId << ' ' << f->definingEntry << ' ' << f->inlineKind << ' '
          << int(f->state) << std::dec << " '" << DumpText(m.names, f->nameId) << "' params";
        // Key and value are printed as hex pairs, so a parameter with key 1 and value 0x2a shows
        // as 1:2a.
        for (const auto& [k, v] : f->params) o << ' ' << std::hex << k << ':' << v << std::dec;
        o << '\n';
    }
    // These two indexes lead to function records by name with declaration, and by name with
    // address. Only the id of the record is printed, as its contents are in the fnc lines above.
    for (const auto& [key, f] : r.m_dsym.fncByNameDecl) o << "byDecl " << key.first << ' ' << key.second << ' ' << f->id << '\n';
    for (const auto& [key, f] : r.m_dsym.fncByNameAddr) o << "byAddr " << key.first << ' ' << key.second << ' ' << f->id << '\n';
    if (r.m_srcpMap)
        for (const auto& [id, s] : r.m_srcpMap->ById()) {
            o << "src " << std::hex << id << std::dec << ' ' << s->sourceNo << " '" << DumpText(m.paths, s->pathId)
              << "' " << int(s->headerOnly) << " funcs";
            // Function ids are listed in full, while variables and includes appear only as counts.
            // A change that swaps one variable for another would not show on this line.
            for (const auto& [fid, f] : s->functions) o << ' ' << std::hex << fid << std::dec;
            o << " vars " << s->variables.size() << " incs " << s->includes.GetSize() << '\n';
        }
    // A class without a parent prints 0 in the last column. Members, functions, bases and children
    // are counted here; members and bases were listed in full by the class queries earlier.
    if (r.m_dsym.classes)
        for (const auto& [i, c] : r.m_dsym.classes->byIndex)
            o << "class " << std::hex << i << std::dec << ' ' << c->fullName << ' ' << int(c->kind) << ' '
              << c->members.size() << ' ' << c->functions.size() << ' ' << c->bases.size() << ' '
              << c->children.size() << ' ' << (c->parent ? c->parent->index : 0) << '\n';
    // Walks the `left` side of the relation only.
    if (r.m_addrSym)
        for (const auto& rel : r.m_addrSym->left)
            o << "adr " << std::hex << rel.first << ' ' << rel.second << ' ' << rel.info << std::dec << '\n';
    // Printed in the order the search holds them, so a different order counts as a difference.
    for (const ZpSymNode& n : r.m_search.Nodes()) DumpNode(o, m, n);
    for (size_t i = 0; i < r.m_secSubTbl.size(); ++i) {
        const ZpSecSubEntry& e = r.m_secSubTbl[i];
        // Only sizes are compared, and a missing table counts as 0, the same as an empty one.
        o << "sec " << i << ' ' << (e.labels ? e.labels->size() : 0) << ' ' << (e.mapping ? e.mapping->size() : 0)
          << '\n';
    }
    for (const auto& [k, v] : r.m_dsym.arrayDims) o << "dims " << std::hex << k << std::dec << ' ' << v.size() << '\n';
    o << "typeOft " << r.m_dsym.varClassType.size() << " stMem " << r.m_dsym.staticMemberDefs.size() << " typedef "
      << r.m_dsym.typedefNames.size() << " cpp " << r.m_cppPresent << " analyzable " << r.IsAnalyzable() << '\n';
    // Last, so that texts the queries above add are on both sides.
    for (CZpStrIdMap* map : {&m.types, &m.names, &m.attrs, &m.paths}) {
        o << "== texts\n";
        // Follows the order of idList, so two dumps agree only if the same ids stand in the same
        // order with the same texts.
        for (uint64_t id : map->idList()) {
            const char* t = map->IdToStr(id);
            o << std::hex << id << std::dec << ' ' << map->GetWidePrefixLength(id) << ' ' << (t ? t : "") << '\n';
        }
    }
    return o.str();
}

// The comparison merges of the nine lists of two builds, by node id and name.
inline std::string DumpMerges(CZpElfDwarf& left, CZpElfDwarf& right, DbMaps& m) {
    std::ostringstream o;
    // Gives one half of a merged pair: "-" when that side has no node, otherwise the hex id and
    // the name. A node 0x1a named main that exists only on the left prints as "1a:main | -". The
    // cast holds because the lists merged below contain ZpSymNode. Names of both sides come from
    // the one `m`, so both builds must have been made with the same maps.
    auto side = [&](const void* p) {
        const auto* n = static_cast<const ZpSymNode*>(p);
        if (!n) return std::string("-");
        // A stream of its own keeps the hex setting away from `o`.
        std::ostringstream t;
        t << std::hex << n->m_Id << std::dec << ':' << DumpText(m.names, n->nameId);
        return t.str();
    };
    for (int i = 0; i < ZL_COUNT; ++i) {
        // A fresh result for each list, so pairs of one merge cannot carry over into the next.
        ZpDiffList merged;
        ZpDiffList::MergeNodes(left.m_lists[i], right.m_lists[i], merged);
        o << "== merge " << i << '\n';
        for (const ZpDiffList::Pair& p : merged.pairs) o << side(p.left) << " | " << side(p.right) << '\n';
    }
    return o.str();
}

// The narrowed lists after narrowing to each source alone, then to all.
inline std::string DumpNarrowing(CZpElfDwarf& r, DbMaps& m) {
    std::ostringstream o;
    std::vector<std::vector<uint64_t>> choices;
    std::vector<uint64_t> all;
    for (const ZpSymNode& s : r.m_lists[ZL_SRC]) {
        choices.push_back({s.m_Id});
        all.push_back(s.m_Id);
    }
    // Sources A and B give the choices {A}, {B} and {A, B}. A reader without sources gets a single
    // empty choice, so the call with no ids is covered too.
    choices.push_back(all);
    for (const std::vector<uint64_t>& ids : choices) {
        o << "== narrowed to";
        for (uint64_t id : ids) o << ' ' << std::hex << id << std::dec;
        o << '\n';
        Guard(o, [&] {
            // Each choice is applied to the same reader without a reset in between, so the dump
            // also shows whether an earlier narrowing leaks into a later one. Afterwards the
            // reader stays narrowed to the last choice, all sources, which matters to a caller
            // that goes on using it.
            r.SetGrepFileIdArray(ids);
            // The temporary string lives until the end of the full expression, so the title
            // pointer stays valid throughout the DumpList call.
            for (int i = 0; i < ZL_COUNT; ++i) DumpList(o, m, std::to_string(i).c_str(), &r.m_narrowedLists[i]);
            // The sets are printed beside the lists so that both forms of the narrowing are
            // compared. An empty set still writes its "set" line, which keeps the sets countable.
            for (const auto& set : r.m_narrowedSets) {
                o << "set";
                for (uint64_t id : set) o << ' ' << std::hex << id << std::dec;
                o << '\n';
            }
        });
    }
    return o.str();
}
