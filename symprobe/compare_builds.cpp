// Query P: every function of build 2 against its namesake in build 1.
#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "probe_checks.h"
#include "probe_format.h"
#include "probe_options.h"
#include "query_runner.h"
#include "zp_error.h"
#include "zp_program.h"

// Edit distance between two names: the fewest single-byte insertions, deletions and replacements,
// with case counting. "a/x.h" and "b/x.h" are 1 apart; against an empty name the distance is the
// other's length.
int FileNameDistance(const std::string& a, const std::string& b) {
    // One table for every comparison; it grows to the longest name met, so
    // that long paths never run past its rows.
    static std::vector<int> table;
    // Row length of the table as well as its row count. It and the table outlive the call, so
    // calls must not overlap in several threads.
    static size_t width = 0;
    const size_t need = std::max(a.size(), b.size()) + 1;
    if (need > width) {
        width = need;
        table.assign(width * width, 0);
    }
    auto at = [&](size_t i, size_t j) -> int& { return table[i * width + j]; };
    // The borders are set again on each call because the table still holds the last comparison;
    // inner cells are written before they are read.
    for (size_t i = 0; i <= a.size(); ++i) at(i, 0) = static_cast<int>(i);
    for (size_t j = 0; j <= b.size(); ++j) at(0, j) = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j)
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + (a[i - 1] != b[j - 1] ? 1 : 0)});
    return at(a.size(), b.size());
}

// Counts neighbours with the same nameId, the node at index included, so the result is at least 1.
// index must be valid, and equal names must stand together for the run to be complete.
int64_t CountSameNameRun(int64_t index, const ZpNodeList& nodes) {
    int64_t n = 1;
    while (index + n < nodes.GetSize() && nodes.GetAt(index + n).nameId == nodes.GetAt(index).nameId) ++n;
    return n;
}

// Among namesakes, picks the one whose declaration file is spelled most like that of the build 2
// node.
uint64_t ChooseByDeclarationFile(ProbeProgram* program2, const ZpSymNode& node, int64_t first, int64_t count,
                                 const ZpNodeList& build1, ProbeProgram* program1) {
    const char* file2 = nullptr;
    int line = 0;
    const bool has2 = program2->GetDDefSrcLine(node, file2, line) && file2;
    const std::string name2 = has2 ? file2 : "";
    std::vector<std::pair<uint64_t, std::string>> candidates;
    for (int64_t i = first; i < first + count && i < build1.GetSize(); ++i) {
        const ZpSymNode& c = build1.GetAt(i);
        const char* file1 = nullptr;
        const bool has1 = program1->GetDDefSrcLine(c, file1, line) && file1;
        // With no file on either side there is nothing to compare, so this candidate is taken at
        // once, even if earlier ones were collected.
        if (!has2 && !has1) return c.m_Id;
        candidates.emplace_back(c.m_Id, has1 ? file1 : "");
    }
    uint64_t best = 0;
    int bestDistance = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const int d = FileNameDistance(name2, candidates[i].second);
        // The strict comparison lets the earlier candidate win a tie. A missing name counts as
        // empty, so without a build 2 file the shortest path wins.
        if (i == 0 || d < bestDistance) {
            best = candidates[i].first;
            bestDistance = d;
        }
    }
    return best;
}

// Returns 0 when build 1 has no such name. Name ids are compared across both programs, so both
// must number their names alike.
uint64_t FindPartnerFunction(ProbeProgram* program2, const ZpSymNode& node, const ZpNodeList& build1,
                             ProbeProgram* program1) {
    for (int64_t i = 0; i < build1.GetSize(); ++i) {
        if (build1.GetAt(i).nameId != node.nameId) continue;
        const int64_t run = CountSameNameRun(i, build1);
        if (run == 1) return build1.GetAt(i).m_Id;
        return ChooseByDeclarationFile(program2, node, i, run, build1, program1);
    }
    return 0;
}

// Appends to pairs, with the build 1 id first. Several build 2 nodes may get the same partner,
// since a partner is not marked as taken.
void BuildFunctionPairs(const ZpNodeList& build2, std::vector<ProbePair>& pairs, const ZpNodeList& build1,
                        ProbeProgram* program2, ProbeProgram* program1) {
    for (int64_t i = 0; i < build2.GetSize();) {
        const int64_t run = CountSameNameRun(i, build2);
        for (int64_t k = i; k < i + run; ++k) {
            const ZpSymNode& node = build2.GetAt(k);
            if (const uint64_t id1 = FindPartnerFunction(program2, node, build1, program1)) pairs.push_back({id1, node.m_Id});
        }
        i += run;
    }
    // Then a clone of one build meets its function of the other, as the
    // function list pairs them.
    std::unordered_set<uint64_t> paired1, paired2;
    // Only functions left without a partner by exact name enter the clone pairing, so it cannot
    // add a second pair for a function already matched.
    for (const ProbePair& p : pairs) {
        paired1.insert(p.id1);
        paired2.insert(p.id2);
    }
    // These point into the two lists, which must stay unchanged until the pairs are built.
    std::vector<const ZpSymNode*> left, right;
    for (int64_t i = 0; i < build1.GetSize(); ++i)
        if (!paired1.count(build1.GetAt(i).m_Id)) left.push_back(&build1.GetAt(i));
    for (int64_t i = 0; i < build2.GetSize(); ++i)
        if (!paired2.count(build2.GetAt(i).m_Id)) right.push_back(&build2.GetAt(i));
    // a and b are positions in left and right, not ids, and are turned into ids here.
    for (const auto& [a, b] : PairClonesByFoldedName(left, right)) pairs.push_back({left[a]->m_Id, right[b]->m_Id});
}

// Does nothing unless a comparison build is open. The program passed in is build 2.
void CompareFunctionPairs(ProbeProgram* program) {
    ProbeProgram* build1 = RunState().comparison;
    if (!build1) return;
    const ProbeOptions& o = Options();
    program->SetCompareDisAsmOptions(true, o.compNumber, o.compSymRel);
    const ProbeList which = o.useLabels ? ProbeList::Labels : ProbeList::FunctionsUnique;
    const ZpNodeList* nodes2 = program->List(which);
    const ZpNodeList* nodes1 = build1->List(which);
    std::vector<ProbePair> pairs;
    if (nodes1 && nodes2) BuildFunctionPairs(*nodes2, pairs, *nodes1, program, build1);
    // Started after the pairing, so the time printed at the end covers only the comparisons and
    // their output.
    NoteClock();
    for (const ProbePair& p : pairs) {
        const char* name1 = build1->GetNNameStr(p.id1, true);
        const char* name2 = program->GetNNameStr(p.id2, true);
        // Clone pairs may differ in their full names, so the check compares the names with their
        // clone suffixes folded.
        if (!name1 || !name2 || FoldCloneSuffixes(name1) != FoldCloneSuffixes(name2)) {
            Out("Name Error for CompareDisASM(): uId1=%016I64x \"%S\", uId2=%016I64x \"%S\"\n", p.id1, name1, p.id2,
                name2);
            continue;
        }
        // The try sits inside the loop so that a library exception costs one pair and the rest are
        // still compared.
        try {
            const bool same = program->CompareDisASM(p.id1, p.id2);
            Out(same ? "CompareDisASM(uId1=%016I64x,uId2=%016I64x): \"%S\" TRUE \n"
                     : "CompareDisASM(uId1=%016I64x,uId2=%016I64x): \"%S\" FALSE \n",
                p.id1, p.id2, name1);
        } catch (const ZEPSymLibException&) {
            Out("CompareDisASM(uId1=%016I64x,uId2=%016I64x): \"%S\" THROW!!  \n", p.id1, p.id2, name1);
        }
    }
    Out("CompareDisASM LOOP%d [%lfs]\n", 1, SecondsSinceNoted());
}
