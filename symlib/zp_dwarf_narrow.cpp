// Narrowing the reader's lists to chosen sources, the symbols of one source,
// the address ranges of the sources and the pairing of two builds' source
// paths by the closest path.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "logging/log.h"
#include "zp_error.h"
#include "zp_elf_dwarf.h"
#include "zp_kind.h"

// The range manager's view of a source record.
std::vector<ZpAddrRange> SourceAddressRanges(const ZpSrcInf& src) {
    // Each range is copied with value3 cut to its low 32 bits, so the mark 0xFFFFFFFF that
    // setAddrRangeToSourceInf gives to unit ranges arrives unchanged.
    std::vector<ZpAddrRange> out;
    out.reserve(src.ranges.size());
    for (const ZpRangeInf& r : src.ranges) out.push_back({r.low, r.high, static_cast<uint32_t>(r.value3)});
    return out;
}

namespace {

// Decides which narrowed list a symbol of a source goes to: the kinds named here go to the
// variable list, and whatever is left goes to the function list. The caller must fold the kind
// with FoldSymbolKind first, as unfolded kinds are not considered here.
bool IsNarrowedVariableKind(uint8_t k) {
    switch (k) {
        case 17: case 19: case 20: case 21: case 26: case 28: case 29: case 30: case 68: case 69: case 75: case 76:
            return true;
        default:
            return false;
    }
}

// By low address, and the shorter first at one low address.
void SortRanges(std::vector<ZpRangeInf>& ranges) {
    // With [100,200) and [100,150) in the list, the second comes first, since 50 is less than 100.
    // The subtraction needs high to be no lower than low, as both are unsigned addresses.
    std::stable_sort(ranges.begin(), ranges.end(), [](const ZpRangeInf& a, const ZpRangeInf& b) {
        if (a.low != b.low) return a.low < b.low;
        return a.high - a.low < b.high - b.low;
    });
}

}  // namespace

// Has a side effect besides the answer: a name starting with ".cocofun" is put into
// ZpCocofunNameSet and its function is refused. Without m_tasking or without a name map every
// function passes and nothing is recorded.
bool CZpElfDwarf::PassesFunctionFilter(const ZpSymNode& node) {
    if (!m_tasking || !m_nameMap) return true;
    const char* text = m_nameMap->IdToStr(node.nameId);
    if (!text || std::strncmp(text, ".cocofun", 8) != 0) return true;
    ZpCocofunNameSet().insert(node.nameId);
    return false;
}

// Builds the list on the first call and keeps it in the source record. Later calls return at once,
// so functions or variables given to the source afterwards do not appear; it must therefore run
// after the parents are settled. A null source raises -3000.
void CZpElfDwarf::makeSymbolsInSource(ZpSrcInf* source) {
    if (!source) ZP_SYM_RAISE(-3000);
    if (source->symbolsInSource) return;
    source->symbolsInSource = std::make_unique<ZpNodeList>();
    auto& list = *source->symbolsInSource;
    // An id without a node in SymNodes is passed over. That holds for functions with neither code
    // nor an inlined copy, because MakeDefFuncSymNodes files those in another map under a changed
    // id.
    for (const auto& [id, f] : source->functions) {
        auto it = SymNodes().find(id);
        if (it != SymNodes().end() && PassesFunctionFilter(it->second)) list.Add(it->second);
    }
    for (uint64_t id : source->variables) {
        auto it = SymNodes().find(id);
        if (it != SymNodes().end()) list.Add(it->second);
    }
}

// The list handed out belongs to the source record, so the caller must not free it. An id for
// which getSrcInf yields null ends in the raise inside makeSymbolsInSource.
void CZpElfDwarf::GetDSymbolsInSource(uint64_t sourceId, ZpNodeList*& out) {
    if (!m_nodeMaps[0]) ZP_SYM_RAISE(-3000);
    ZpSrcInf* source = getSrcInf(sourceId);
    makeSymbolsInSource(source);
    out = source->symbolsInSource.get();
}

// Keeps one array per source id and refills it on each call. A pointer from an earlier call for
// the same id thus still names the same array, now with the present ranges; the array stays owned
// by m_sourceRanges.
void CZpElfDwarf::GetDRangesOfSource(uint64_t sourceId, ZpArray<ZpRangeInf>*& out) {
    const ZpSrcInf* source = getSrcInf(sourceId);
    std::unique_ptr<ZpArray<ZpRangeInf>>& ranges = m_sourceRanges[sourceId];
    if (!ranges) ranges = std::make_unique<ZpArray<ZpRangeInf>>();
    ranges->RemoveAll();
    for (const ZpRangeInf& r : source->ranges) ranges->Add(r);
    out = ranges.get();
}

// Rebuilds all narrowed lists from the chosen ids: first what the sources bring, then what chosen
// classes add, and last the lists derived from these. m_narrowedSets guard against duplicates,
// with index 0 for functions, 1 for variables and 2 for sources.
void CZpElfDwarf::SetGrepFileIdArray(const std::vector<uint64_t>& sourceIds) {
    // The caller may pass m_grepIds itself to narrow again with the ids already kept; the copy is
    // then left out.
    if (&sourceIds != &m_grepIds) m_grepIds = sourceIds;
    m_grepIdsSet = true;
    // Clears by index, so the narrowed lists filled below must keep their enumerators between
    // ZL_SRC and ZL_VAR_UNIQUE. One outside that span would keep its rows from the previous
    // choice.
    for (int i = ZL_SRC; i <= ZL_VAR_UNIQUE; ++i) m_narrowedLists[i].RemoveAll();
    for (auto& s : m_narrowedSets) s.clear();
    std::unordered_set<uint64_t> includes, labels;
    ZpNodeList* allLabels = nullptr;
    GetNLabels(allLabels, true);

    for (uint64_t id : m_grepIds) {
        auto node = SymNodes().find(id);
        if (node == SymNodes().end()) continue;
        // The node enters the source list before its record is looked up, so an id that has a node
        // but no source record is still listed, merely without symbols.
        m_narrowedLists[ZL_SRC].Add(node->second);
        m_narrowedSets[2].insert(id);
        ZpSrcInf* src = m_srcpMap ? m_srcpMap->FindById(id) : nullptr;
        if (!src) continue;
        makeSymbolsInSource(src);
        for (const ZpSymNode& n : *src->symbolsInSource) {
            if (IsNarrowedVariableKind(FoldSymbolKind(n.kind))) {
                // A variable already taken through another source is skipped together with its
                // label, which came in with the first copy.
                if (!m_narrowedSets[1].insert(n.m_Id).second) continue;
                m_narrowedLists[ZL_VAR].Add(n);
                // The label at the variable's address is taken along. The labels set is shared
                // with the range pass below and with NarrowToClasses, so a label reached in
                // several ways is listed once.
                auto at = m_labelAddr.find(n.address);
                if (at == m_labelAddr.end()) continue;
                auto label = LabelNodes().find(at->second.labelId);
                if (label != LabelNodes().end() && labels.insert(label->first).second)
                    m_narrowedLists[ZL_LAB].Add(label->second);
            } else if (m_narrowedSets[0].insert(n.m_Id).second) {
                m_narrowedLists[ZL_FNC].Add(n);
            }
        }
        // Takes the labels lying in the source's ranges, the high end being outside: a range 0x100
        // to 0x120 takes a label at 0x11F but not one at 0x120. The ranges come from
        // setAddrRangeToSourceInf; while they are empty, no label is found this way.
        if (allLabels)
            for (const ZpSymNode& l : *allLabels)
                for (const ZpRangeInf& r : src->ranges)
                    if (r.low <= l.address && l.address < r.high && labels.insert(l.m_Id).second)
                        m_narrowedLists[ZL_LAB].Add(l);
        // An include file shared by several chosen sources is listed once, because the includes
        // set spans the whole loop.
        for (const ZpSymNode& inc : src->includes)
            if (includes.insert(inc.m_Id).second) m_narrowedLists[ZL_INC].Add(inc);
    }
    // The narrowing dialog chooses classes: a class id keeps the class, its
    // enclosing scopes and those of its members the function and variable
    // lists hold.
    std::vector<const ZpSymNode*> classes;
    std::vector<uint64_t> sources;
    // Splits the chosen ids: those found in m_nodeMaps[3] are classes, the others are handed on as
    // sources. The map pointer is tested before the iterator is compared, since the iterator is a
    // mere placeholder when there is no map.
    for (uint64_t id : m_grepIds) {
        auto cls = m_nodeMaps[3] ? m_nodeMaps[3]->find(id) : ZpNodeMap::iterator{};
        if (m_nodeMaps[3] && cls != m_nodeMaps[3]->end())
            classes.push_back(&cls->second);
        else
            sources.push_back(id);
    }
    // Must come before NarrowToClasses, which reads the narrowed class list at its start to know
    // which classes are already placed.
    MakeNarrowedClassList(sources);
    if (!classes.empty()) NarrowToClasses(classes, labels);

    // The unique lists are derived from the finished function and variable lists, so they have to
    // wait until NarrowToClasses has added its members. The grouping by address then works on the
    // unique function list made here.
    MakeNameIdUniqueList(m_narrowedLists[ZL_FNC], m_narrowedLists[ZL_FNC_UNIQUE], nullptr);
    MakeNameIdUniqueList(m_narrowedLists[ZL_VAR], m_narrowedLists[ZL_VAR_UNIQUE], nullptr);
    MakeSameAdrGroupNodes(m_narrowedLists[ZL_FNC_UNIQUE], true);
    if (m_mpu) m_mpu->MakeFilteredCallInf();
}

// Adds to the lists already narrowed by source; it removes nothing. The functions and variables
// maps point into the full lists, so those lists must not change while this runs.
void CZpElfDwarf::NarrowToClasses(const std::vector<const ZpSymNode*>& classes,
                                  std::unordered_set<uint64_t>& labels) {
    // The rows as the full lists hold them.
    std::unordered_map<uint64_t, const ZpSymNode*> functions, variables;
    std::unordered_set<uint64_t> placed;
    ZpNodeList* all = nullptr;
    GetNFunctions(all, true);
    for (const ZpSymNode& n : *all) functions.emplace(n.m_Id, &n);
    GetNVariables(all, true);
    for (const ZpSymNode& n : *all) variables.emplace(n.m_Id, &n);
    // Seeds the guard with the classes already listed, so that a class coming both from a source
    // and from the choice appears once.
    for (const ZpSymNode& n : m_narrowedLists[ZL_CLS]) placed.insert(n.m_Id);
    auto place = [&](const ZpSymNode& n) {
        if (placed.insert(n.m_Id).second) m_narrowedLists[ZL_CLS].Add(n);
    };
    auto takeFunction = [&](const ZpSymNode& f) {
        if (m_narrowedSets[0].insert(f.m_Id).second) m_narrowedLists[ZL_FNC].Add(f);
    };
    // Does for one variable what the source loop of SetGrepFileIdArray does, with the same sets.
    // The two must stay alike, or a variable reached through its class would lack the label that
    // it gets through its source.
    auto takeVariable = [&](const ZpSymNode& v) {
        if (!m_narrowedSets[1].insert(v.m_Id).second) return;
        m_narrowedLists[ZL_VAR].Add(v);
        auto at = m_labelAddr.find(v.address);
        if (at == m_labelAddr.end()) return;
        auto label = LabelNodes().find(at->second.labelId);
        if (label != LabelNodes().end() && labels.insert(label->first).second) m_narrowedLists[ZL_LAB].Add(label->second);
    };
    // A member defined outside its class (a static data member, a method's
    // body) is a node of its own, named Class::member.
    auto ownedByName = [this](const ZpSymNode& n, const std::string& prefix) {
        // Says whether the name is a direct member of the prefix. For "A::", the name "A::f(B::C)"
        // leaves "f(B::C)", where the first "::" stands after the parenthesis and so belongs to a
        // parameter: it is owned. "A::B::x" leaves "B::x", whose "::" has no parenthesis before
        // it: it belongs to A::B and is refused.
        const char* text = m_nameMap ? m_nameMap->IdToStr(n.nameId) : nullptr;
        if (!text || prefix.empty() || std::strncmp(text, prefix.c_str(), prefix.size()) != 0) return false;
        const char* rest = text + prefix.size();
        const char* paren = std::strchr(rest, '(');
        const char* scope = std::strstr(rest, "::");
        return *rest && (!scope || (paren && scope > paren));
    };
    for (const ZpSymNode* cls : classes) {
        place(*cls);
        ZpNodeList* members = nullptr;
        // Members are matched by id against the full lists, functions first. A member in neither
        // list, such as a plain data member without a row of its own, is passed over.
        GetDMembers(cls->m_Id, members);
        for (const ZpSymNode& m : *members) {
            if (auto f = functions.find(m.m_Id); f != functions.end())
                takeFunction(*f->second);
            else if (auto v = variables.find(m.m_Id); v != variables.end())
                takeVariable(*v->second);
        }
        const char* name = m_nameMap ? m_nameMap->IdToStr(cls->nameId) : nullptr;
        // A class without a name gets an empty prefix, which ownedByName refuses. Without that, a
        // comparison over zero characters would match every name and pull in all functions and
        // variables.
        const std::string prefix = name && *name ? std::string(name) + "::" : std::string();
        for (const auto& [id, f] : functions)
            if (ownedByName(*f, prefix)) takeFunction(*f);
        for (const auto& [id, v] : variables)
            if (ownedByName(*v, prefix)) takeVariable(*v);
        uint64_t id = cls->m_Id, classId = 0, parent = 0;
        // Climbs from the class to its enclosing scopes and places each one. A parent of 0 ends
        // the climb at the outermost scope, and the limit of 256 steps ends it when records refer
        // to each other in a circle.
        for (int depth = 0; depth < 256 && GetClassInf(id, classId, parent) && parent; ++depth, id = parent) {
            auto p = m_nodeMaps[3]->find(parent);
            if (p == m_nodeMaps[3]->end()) break;
            place(p->second);
        }
    }
}

// Gives each source its address ranges and registers the source with the range manager. Sources
// with functions get the union of the functions' ranges; the others fall back on what their units
// state. Ranges are appended to those already in the record, so it is meant to run once per loaded
// program.
void CZpElfDwarf::setAddrRangeToSourceInf() {
    WriteLog("[SYM] setAddrRangeToSourceInf");
    if (!m_srcpMap) return;
    auto adjust = [this](uint64_t a) { return m_mpu ? m_mpu->AdjustAddr(a) : a; };
    for (const auto& [id, holder] : m_srcpMap->ById()) {
        ZpSrcInf* src = holder.get();
        if (!src->functions.empty()) {
            std::vector<ZpRangeInf> made;
            for (const auto& [fid, f] : src->functions) {
                // A function without size, such as a mere declaration, covers no address and adds
                // nothing.
                if (!f || f->size == 0) continue;
                // Every part of a split function, not only the part at its entry.
                if (f->ranges.empty()) made.push_back({f->address, f->address + f->size, f->space});
                for (const ZpRangeInf& part : f->ranges)
                    if (part.low < part.high) made.push_back({part.low, part.high, f->space});
            }
            SortRanges(made);
            // One pass to the union: a range starting inside the current one
            // may still reach further (two functions at one address).
            bool open = false;
            ZpRangeInf cur;
            // With [100,120), [100,150), [150,160) and [170,180), the first three become 100 to
            // 160, since a start equal to the current end still joins; 170 lies beyond 160 and
            // opens a new range. The sort above is what makes one pass enough. A merged range
            // keeps the value3 of its first part.
            for (const ZpRangeInf& r : made) {
                if (!open) {
                    cur = r;
                    open = true;
                } else if (r.low > cur.high) {
                    src->ranges.push_back(cur);
                    cur = r;
                } else {
                    cur.high = std::max(cur.high, r.high);
                }
            }
            // The loop stores a range when the next one opens, so the last one is still pending
            // here.
            if (open) src->ranges.push_back(cur);
        } else {
            bool anyUnit = false;
            for (const auto& unit : m_units) {
                if (!unit || unit->source != src) continue;
                anyUnit = true;
                // Such a unit adds no range, but anyUnit is already set, so its source is still
                // handed to the range manager.
                if (unit->language == 2 || unit->language == 3) continue;
                // In these unit fields 0xFFFFFFFF means absent. A plain low and high pair is
                // preferred; without one the range list is read, and when there is no range list
                // either, the addresses are collected from the line program.
                if (unit->lowPc < unit->highPc && unit->highPc != 0xFFFFFFFFu) {
                    const uint64_t lo = adjust(unit->lowPc), hi = adjust(unit->highPc);
                    src->ranges.push_back({lo, hi, 0xFFFFFFFFull});
                } else if (unit->ranges == 0xFFFFFFFFu) {
                    if (unit->stmtList != 0xFFFFFFFFu) CollectSourceLines(src, unit.get(), true);
                } else {
                    // Entries of a range list count from the unit's low address, or from 0 when
                    // the unit has none.
                    const uint64_t base = unit->lowPc == 0xFFFFFFFFu ? 0 : unit->lowPc;
                    ReadRangeList(base, &src->ranges, unit->ranges);
                }
            }
            if (!anyUnit) continue;
            if (src->ranges.size() > 2) SortRanges(src->ranges);
        }
        if (!m_adrRangeMng) m_adrRangeMng = std::make_unique<AdrRangeSrcpMngT<ZpSrcInf>>();
        m_adrRangeMng->AddSourceRanges(src);
    }
}

// ---- pairing of source paths ----

bool CZpElfDwarf::CompareFileNames(const char* a, const char* b, uint32_t caseMode) {
    // Compares the file names and leaves the directories out. Mode 2 respects case, any other mode
    // ignores it: "old/Main.c" and "new/main.c" agree in mode 0 and differ in mode 2. A null path
    // agrees with nothing.
    if (!a || !b) return false;
    const char* na = a;
    const char* nb = b;
    FindFileNamePos(a, &na);
    FindFileNamePos(b, &nb);
    if (caseMode == 2) return std::strcmp(na, nb) == 0;
    for (; *na && *nb; ++na, ++nb)
        if (std::tolower(static_cast<unsigned char>(*na)) != std::tolower(static_cast<unsigned char>(*nb)))
            return false;
    // The loop ends at the shorter name, so both must end here: "a.c" and "a.cpp" agree for three
    // characters, then the end meets a 'p' and they differ.
    return *na == *nb;
}

// Two rows instead of a fixed table: the same distances at any length.
int32_t CZpElfDwarf::EditDistance(const char* a, const char* b) {
    // Counts the insertions, deletions and replacements that turn one text into the other. For
    // "ab" and "b" the rows are 0 1, then 1 1, then 2 1, so the distance is 1. A null text counts
    // as empty, which makes the distance the length of the other.
    const size_t n = a ? std::strlen(a) : 0, m = b ? std::strlen(b) : 0;
    std::vector<int32_t> prev(m + 1), row(m + 1);
    for (size_t j = 0; j <= m; ++j) prev[j] = static_cast<int32_t>(j);
    for (size_t i = 1; i <= n; ++i) {
        row[0] = static_cast<int32_t>(i);
        for (size_t j = 1; j <= m; ++j) {
            const int32_t sub = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({prev[j] + 1, row[j - 1] + 1, sub});
        }
        // The finished row becomes the previous one, so the result is read from prev after the
        // loop; this also holds when a is empty and the loop does not run.
        prev.swap(row);
    }
    return prev[m];
}

// Considers all candidates, including those already matched, and writes the pairing into both
// sides. That sets it apart from FindBestUnmatchedCandidate, which leaves out matched ones and
// changes nothing. Of equal distances the first wins; without a candidate of the same file name it
// returns -1 and sets distance to INT32_MAX.
int CZpElfDwarf::FindBestPathMatch(PathEntry& path, int32_t& distance, std::vector<PathEntry>& candidates,
                                   uint32_t caseMode) {
    int32_t best = INT32_MAX;
    int taken = -1;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const PathEntry& c = candidates[i];
        if (!CompareFileNames(c.text, path.text, caseMode)) continue;
        // The same pointer is the same text, so the costly distance is spared and the search ends.
        if (c.text == path.text) {
            best = 0;
            taken = static_cast<int>(i);
            break;
        }
        const int32_t d = EditDistance(c.text, path.text);
        if (d < best) {
            best = d;
            taken = static_cast<int>(i);
        }
    }
    if (taken >= 0) {
        PathEntry& c = candidates[static_cast<size_t>(taken)];
        path.partner = c.text;
        path.partnerIndex = taken;
        path.matched = 1;
        c.partner = path.text;
        c.matched = 1;
    }
    distance = best;
    return taken;
}

int CZpElfDwarf::FindBestUnmatchedCandidate(const PathEntry& path, int32_t& distance,
                                            const std::vector<PathEntry>& candidates, uint32_t caseMode) {
    int32_t best = INT32_MAX;
    int taken = -1;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const PathEntry& c = candidates[i];
        if (c.matched || !CompareFileNames(c.text, path.text, caseMode)) continue;
        if (c.text == path.text) {
            best = 0;
            taken = static_cast<int>(i);
            break;
        }
        const int32_t d = EditDistance(c.text, path.text);
        if (d < best) {
            best = d;
            taken = static_cast<int>(i);
        }
    }
    distance = best;
    return taken;
}

// Each path asks for its closest free candidate. An unclaimed candidate is reserved without being
// marked as matched; when a second path asks for it, the candidate itself picks its closest path,
// and that pairing is final.
void CZpElfDwarf::MatchPathsToCandidates(std::vector<PathEntry>& paths, std::vector<PathEntry>& candidates,
                                         uint32_t caseMode) {
    size_t i = 0;
    while (i < paths.size()) {
        PathEntry& p = paths[i];
        if (p.matched) {
            ++i;
            continue;
        }
        int32_t d = 0;
        const int k = FindBestUnmatchedCandidate(p, d, candidates, caseMode);
        if (k < 0) {
            ++i;
            continue;
        }
        PathEntry& c = candidates[static_cast<size_t>(k)];
        if (!c.partner) {
            p.partner = c.text;
            c.partner = p.text;
            c.partnerIndex = static_cast<int32_t>(i);
            ++i;
            continue;
        }
        // Read before the next call, which overwrites c.partnerIndex with the winner.
        const int32_t earlier = c.partnerIndex;
        const int back = FindBestPathMatch(c, d, paths, caseMode);
        if (back >= 0 && back != earlier && earlier >= 0 && static_cast<size_t>(earlier) < paths.size()) {
            PathEntry& r = paths[static_cast<size_t>(earlier)];
            int32_t rd = 0;
            // The path that lost its reservation keeps a partner text only while some free
            // candidate with its file name is left.
            if (FindBestUnmatchedCandidate(r, rd, candidates, caseMode) < 0) r.partner = nullptr;
        }
        // A path that did not win is tried again. The candidate it lost is now marked as matched,
        // so each retry has one candidate fewer to choose from and the loop comes to an end.
        if (back < 0 || static_cast<size_t>(back) == i || i == 0) ++i;
    }
}

void CZpElfDwarf::InstallSourcePathMatching(uint32_t caseMode) {
    // The symbol layer asks path by path with the taken candidates nulled;
    // the pairing is made once over all open paths and then handed out.
    struct Cache {
        std::vector<const char*> paths;
        // Keyed by pointer, not by text: it works because the callers pass the same stored path
        // pointers throughout, and these must stay alive as long as the cache is used. A null
        // value means that the path found no partner.
        std::unordered_map<const char*, const char*> partner;
    };
    auto cache = std::make_shared<Cache>();
    // The lambda holds the cache and the case mode but not the reader, so it stays usable after
    // the reader that installed it is gone.
    ZpSourcePathMatching() = [cache, caseMode](const char* path1, const std::vector<const char*>& given) -> int {
        if (!path1) return -1;
        const auto& pairs = ZpSourcePairList();
        // AssignSourceNumbers asks in the order of the pair list, so a question for its first path
        // starts a new run and the old pairing is dropped. An unknown path also forces a new
        // pairing.
        const bool runStarts = !pairs.empty() && pairs.front().path1 == path1;
        if (runStarts || !cache->partner.count(path1)) {
            cache->paths.clear();
            cache->partner.clear();
            std::vector<PathEntry> ps, cs;
            bool from = false;
            // Takes the pairs from path1 onward that have no second path yet. A path that is not
            // in the list is paired alone.
            for (const ZpSourcePair& pair : pairs) {
                from = from || pair.path1 == path1;
                if (from && !pair.path2 && pair.path1) ps.push_back({pair.path1});
            }
            if (!from) ps.push_back({path1});
            for (const char* c : given)
                if (c) cs.push_back({c});
            MatchPathsToCandidates(ps, cs, caseMode);
            for (const PathEntry& p : ps) cache->partner[p.text] = p.partner;
        }
        const char* want = cache->partner[path1];
        if (want)
            for (size_t i = 0; i < given.size(); ++i)
                if (given[i] == want) return static_cast<int>(i);
        // Its partner went to another path: the closest still free.
        std::vector<PathEntry> cs;
        // Leads from the compacted list back to the caller's positions: for null, X, null, Y the
        // list holds X and Y and this holds 1 and 3, so a hit on Y returns 3.
        std::vector<int> at;
        for (size_t i = 0; i < given.size(); ++i)
            if (given[i]) {
                cs.push_back({given[i]});
                at.push_back(static_cast<int>(i));
            }
        int32_t d = 0;
        const int k = FindBestUnmatchedCandidate(PathEntry{path1}, d, cs, caseMode);
        return k < 0 ? -1 : at[static_cast<size_t>(k)];
    };
}
