// Call and use relations of the ELF/DWARF reader, inlined calls, the node
// look-ups and stepping helpers of the analysers, variable elements, stack
// sizes from the frame information and the analysers' section images.
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>

#include "zp_dwarf_die_util.h"
#include "zp_name_maps.h"
#include "zp_elf_dwarf.h"
#include "zp_error.h"
#include "zp_kind.h"
#include "mpu_analysis_lock.h"
#include "mpu_memory.h"

using namespace zpdw;

namespace {

// Answers which functions call, inline or use what, and supplies stack sizes and section images to
// the analysers behind m_mpu. Relation queries resolve an id to a node and keep the analyser's
// list per query and id. The inline walk reads a function's DWARF entries and emits a call row per
// piece of inlined code, taking scattered code from the range section. MakeVarAccessMap has to run
// before the array element queries, which search the map it fills. Debug sections are loaded once
// and shared by later look-ups, and the images handed to the analysers stay owned by m_images.
constexpr int32_t kWinRanges = 9, kWinLoc = 11, kWinFrame = 13, kWinImage = 14;
// The values index m_callQueryCache, so one id can have a separate kept answer for each relation.
enum CallQuery { kRelated = 0, kVariables, kCallers, kCallees, kUsers };

constexpr uint32_t kTagLexicalBlock = 0x0b;
constexpr uint32_t kTagUnspecifiedParameters = 0x18;

// Kinds folded onto the function and variable kinds of the address test.
uint8_t FoldForNodeAtAddr(uint8_t kind) {
    // The folded kind serves the comparison in GetFuncOrVarNodeAtAddr alone; the caller is given
    // the stored kind. Kind 34, for example, is tested as 19 but still reported as 34.
    switch (kind) {
    case 33: case 34: case 35: case 49: return 19;
    case 36: case 37: case 38: case 50: return 21;
    case 39: case 40: case 41: case 51: return 28;
    case 42: case 43: case 44: case 52: return 30;
    case 45: case 46: case 47: case 53: return 11;
    case 54: return 14;
    case 55: return 15;
    case 56: return 24;
    case 68: case 69: return 68;
    case 75: case 76: return 75;
    default: return kind;
    }
}

// The flags are separate bits, so several accesses to one address can be merged with OR. Zero
// means the record is no variable access, and MakeVarAccessMap passes over it.
uint32_t AccessFlag(uint32_t kind) {
    switch (kind) {
    case ZCK_REFT: case ZCK_REF: case ZCK_REV: case ZCK_REFM: return 32;
    case ZCK_RED: case ZCK_REDM: return 128;
    case ZCK_WRT: case ZCK_WRTM: return 256;
    default: return 0;
    }
}

// Negative results count as no stack use, and values beyond 32 bits stay at INT32_MAX instead of
// wrapping to a negative size.
int32_t ClampStackSize(int64_t v) {
    if (v < 0) return 0;
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

}  // namespace

// ---- relation queries ----

void CZpElfDwarf::GetNCallInf(ZpArray<Zp_CallInf>*& out, bool complete) {
    // Cleared first, so a caller sees null when there is no analyser.
    out = nullptr;
    if (!m_mpu) return;
    // A reopened project answers the whole records from its database until
    // something has made the analyser run: they are the records it makes.
    if (complete && m_savedCallRecords && !MpuAnalysed(*m_mpu)) {
        // The array stays owned by m_savedCallRecords; the caller gets a borrowed pointer.
        out = m_savedCallRecords.get();
        return;
    }
    m_mpu->GetCallInf(out, complete);
}

void CZpElfDwarf::CopyNCallInf(ZpArray<Zp_CallInf>& out, bool complete) {
    // A symbol save ahead lets the analyser's records go once it wrote them:
    // they are copied from its file, not taken back for the copy.
    std::unique_lock<std::recursive_mutex> held;
    // Taken before the source is chosen and kept until the function returns, so the choice and the
    // copy fall under one hold of the lock.
    if (m_mpu) held = MpuStateLock(*m_mpu);
    if (m_mpu && complete && !(m_savedCallRecords && !MpuAnalysed(*m_mpu))) {
        m_mpu->CopyCallInf(out);
        return;
    }
    // Reached without an analyser, for incomplete records, or while the saved project still
    // answers. The borrowed array is copied, and no array gives an empty result.
    ZpArray<Zp_CallInf>* calls = nullptr;
    GetNCallInf(calls, complete);
    out = calls ? *calls : ZpArray<Zp_CallInf>();
}

bool CZpElfDwarf::CopyNPackedCallInf(PackedCallInf& out, bool complete) {
    // False tells the caller that out was not filled from packed records and that another way has
    // to be taken, such as CopyNCallInf.
    if (!m_mpu || !complete) return false;
    const auto held = MpuStateLock(*m_mpu);
    if (m_savedCallRecords && !MpuAnalysed(*m_mpu)) return false;
    return m_mpu->CopyPackedCallInf(out);
}

int CZpElfDwarf::GetTriCoreVarMembers(uint64_t) {
    // The analysers keep no id lookup of their own yet.
    return 0;
}

// The maps own the lists, so every pointer handed out by the cached queries below is invalid after
// this call.
void CZpElfDwarf::FreeCallQueryCaches() {
    for (auto& cache : m_callQueryCache) cache.clear();
}

namespace {

// The kept answer of a query, or a new one the analyser fills; it is kept
// only once the analyser has answered.
template <class Ask>
void AnswerOnce(std::map<uint64_t, std::unique_ptr<ZpNodeList>>& cache, uint64_t id, ZpNodeList*& out, Ask ask) {
    // An empty list is a kept answer too: the test is whether the id was asked before, not whether
    // anything was found.
    if (auto it = cache.find(id); it != cache.end()) {
        out = it->second.get();
        return;
    }
    auto list = std::make_unique<ZpNodeList>();
    // The callback takes the pointer by reference, so it gets a variable of its own. The list that
    // is kept and returned is the one made here, even if the callback changes that pointer.
    ZpNodeList* filled = list.get();
    ask(filled);
    // Set before the move, which empties the local owner but leaves the list at the same address.
    // If the callback throws, this line is not reached and the cache gains no entry.
    out = list.get();
    cache[id] = std::move(list);
}

}  // namespace

void CZpElfDwarf::GetCNodesRelatedToFunctions(uint64_t id, ZpNodeList*& out) {
    ZpSymNode node;
    bool isInline = false;
    // An unknown id raises before the cache is looked at, so it leaves no empty answer behind.
    if (!CZpObjModuleFormat::GetSymNodeByIdEx(id, node, isInline)) ZP_SYM_RAISE(-2981);
    AnswerOnce(m_callQueryCache[kRelated], id, out, [&](ZpNodeList*& list) {
        // Without an analyser the list stays empty and is kept like a real answer, until
        // FreeCallQueryCaches drops it.
        if (m_mpu) m_mpu->GetCNodesRelatedToFunctions(node, list);
    });
}

void CZpElfDwarf::GetCVariablesBeUsedInFunction(uint64_t id, ZpNodeList*& out) {
    ZpSymNode node;
    bool isInline = false;
    if (!CZpObjModuleFormat::GetSymNodeByIdEx(id, node, isInline)) ZP_SYM_RAISE(-2981);
    AnswerOnce(m_callQueryCache[kVariables], id, out, [&](ZpNodeList*& list) {
        if (!m_mpu) return;
        // The analyser has separate queries for inlined instances and for functions with code of
        // their own. Both answers share one cache, as the id alone settles which query applies.
        if (isInline) m_mpu->GetCVariablesBeUsedInInlineFunction(id, list);
        else m_mpu->GetCVariablesBeUsedInFunction(id, list);
    });
}

void CZpElfDwarf::GetCFunctionsBeCalled(uint64_t id, ZpNodeList*& out) {
    ZpSymNode node;
    bool isInline = false;
    if (!CZpObjModuleFormat::GetSymNodeByIdEx(id, node, isInline)) ZP_SYM_RAISE(-2981);
    AnswerOnce(m_callQueryCache[kCallers], id, out, [&](ZpNodeList*& list) {
        if (m_mpu) m_mpu->GetCFunctionsBeCalled(id, list);
    });
}

void CZpElfDwarf::GetCFunctionsToCall(uint64_t id, ZpNodeList*& out) {
    ZpSymNode node;
    bool isInline = false;
    if (!CZpObjModuleFormat::GetSymNodeByIdEx(id, node, isInline)) ZP_SYM_RAISE(-2981);
    AnswerOnce(m_callQueryCache[kCallees], id, out, [&](ZpNodeList*& list) {
        if (!m_mpu) return;
        // The same split by isInline as for the variables: the callees of an inlined instance come
        // from a separate query.
        if (isInline) m_mpu->GetCFunctionsToCallFromInline(id, list);
        else m_mpu->GetCFunctionsToCall(id, list);
    });
}

// Fills the caller's own list and leaves the kept answers alone, so the result outlives
// FreeCallQueryCaches. An unknown id or a missing analyser gives false here, where
// GetCFunctionsToCall raises or keeps an empty list.
bool CZpElfDwarf::FunctionsToCallUncached(uint64_t id, ZpNodeList& out) {
    ZpSymNode node;
    bool isInline = false;
    if (!m_mpu || !CZpObjModuleFormat::GetSymNodeByIdEx(id, node, isInline)) return false;
    // The queries take a pointer by reference, so they need a variable and not the address itself.
    ZpNodeList* list = &out;
    if (isInline) m_mpu->GetCFunctionsToCallFromInline(id, list);
    else m_mpu->GetCFunctionsToCall(id, list);
    return true;
}

// Variables have no inlined instances, so the plain look-up is enough. Its failure carries a code
// different from that of the function queries.
void CZpElfDwarf::GetCFunctionsUsesTheVariable(uint64_t id, ZpNodeList*& out) {
    ZpSymNode node;
    if (!CZpObjModuleFormat::GetSymNodeById(id, node)) ZP_SYM_RAISE(-2982);
    AnswerOnce(m_callQueryCache[kUsers], id, out, [&](ZpNodeList*& list) {
        if (m_mpu) m_mpu->GetCFunctionsUsesTheVariable(id, list);
    });
}

// ---- inlined calls ----

// The range section is mapped through the file's windows, which the code
// walk's frame look-ups share: it is mapped before the rows are made on
// another thread.
void CZpElfDwarf::PrepareInlinedCallInf() { LoadRangesSection(); }

// The entries are the file's pages: the ones read for the rows go, and a
// later read faults them in again.
void CZpElfDwarf::InlinedCallInfDone() {
    if (m_file) m_file->DropMappedPages();
}

// Without marks the walk writes straight into the function records and m_dsym, so this form is for
// a caller that may change them.
void CZpElfDwarf::MakeInlinedCallInf(ZpArray<Zp_CallInf>* out, const ZpSymNode* function) {
    WalkInlinedCallInf(out, function, nullptr);
}

// Leaves the shared records as they are and collects in marks what would have changed.
// MarkInlinedCallInf has to apply the marks afterwards.
bool CZpElfDwarf::MakeInlinedCallInfAside(ZpArray<Zp_CallInf>* out, const ZpSymNode* function, InlinedRowMarks& marks) {
    WalkInlinedCallInf(out, function, &marks);
    return true;
}

// Applies what a walk with marks put aside. The pointers are those of the records in m_fncInfMap,
// which must still exist by now.
void CZpElfDwarf::MarkInlinedCallInf(std::span<ZpFncInf* const> inlined, bool inlinePresent) {
    // Only ever raised here, so a function without inlined calls does not undo what an earlier one
    // found.
    if (inlinePresent) m_dsym.inlinePresent = true;
    for (ZpFncInf* record : inlined) record->state = 3;
}

// The functions worth walking, in ascending address order. Pairs compare by address first and id
// second, so functions sharing an address still come out in a fixed order.
std::vector<uint64_t> CZpElfDwarf::InlinedRowFunctions() const {
    std::vector<std::pair<uint64_t, uint64_t>> byAddress;  // address, id
    for (const auto& [id, f] : m_fncInfMap)
        if (f && f->definingEntry != 0) byAddress.emplace_back(f->address, id);
    std::sort(byAddress.begin(), byAddress.end());
    std::vector<uint64_t> ids;
    ids.reserve(byAddress.size());
    for (const auto& entry : byAddress) ids.push_back(entry.second);
    return ids;
}

// Reads the entries in file order while depth counts the open parents: the function is met at
// depth 0, its children at depth 1. levels[d] keeps the code and record of the inlined call last
// met at depth d, which lets AddInlinedCallInf find the nearest enclosing one. Rows are added as
// soon as a call's code is known, so those found before a damaged entry remain.
void CZpElfDwarf::WalkInlinedCallInf(ZpArray<Zp_CallInf>* out, const ZpSymNode* function, InlinedRowMarks* marks) {
    if (!out || !function) return;
    // A function without record has nothing inlined that we know of.
    auto found = m_fncInfMap.find(function->m_Id);
    if (found == m_fncInfMap.end() || !found->second) return;
    ZpFncInf* f = found->second.get();
    if (f->definingEntry == 0) return;
    ZpCompUnitInf* unit = FindUnitOfOffset(f->definingEntry);
    if (!unit) return;
    // A unit without a low pc has 0xFFFFFFFF there; range offsets then count from 0.
    const uint64_t base = unit->lowPc == 0xFFFFFFFFu ? 0 : unit->lowPc;
    const uint64_t unitEnd = unit->End();
    auto adjust = [this](uint64_t a) { return m_mpu ? m_mpu->AdjustAddr(a) : a; };

    ZpInlineLevel levels[kZpInlineLevels];
    // The function itself is level 0, so a call inlined directly into it has an enclosing record
    // to name.
    levels[0] = {f->address, f->address + f->size, f};
    int depth = 0;
    uint32_t off = f->definingEntry;
    die_info die;
    try {
        while (off < unitEnd) {
            // An entry that does not lead forward would keep the loop at the same offset for good.
            if (!ReadDie(die, off) || die.next_offset <= off) break;
            if (die.abbrev == 0) {
                // The walk ends with the function's own children.
                if (depth <= 1) break;
                // A null entry closes a list of children: met at depth 3, it puts the walk back to
                // depth 2, among the parent's siblings.
                --depth;
                off = die.next_offset;
                continue;
            }
            bool skip = false;
            switch (die.tag) {
            case TAG_array: case TAG_class: case TAG_enumeration: case TAG_formal_parameter: case TAG_structure:
            case TAG_union: case kTagUnspecifiedParameters: case TAG_inheritance: case TAG_variable:
                skip = true;
                break;
            case kTagLexicalBlock:
                // A block has no record of its own. Clearing its level keeps a call inlined
                // earlier at the same depth from passing for the parent of what the block holds.
                if (depth >= 1 && depth < kZpInlineLevels) levels[depth] = ZpInlineLevel{};
                break;
            case TAG_inlined_subroutine: {
                if (marks)
                    marks->inlinePresent = true;
                else
                    m_dsym.inlinePresent = true;
                // Calls nested deeper than the array get no row, but their children are still
                // walked so that depth keeps matching the null entries.
                if (depth < 1 || depth >= kZpInlineLevels) break;
                ZpFncInf* record = FindFncInfByNameDecl(die);
                if (!record) {
                    // Nor do its children count: they would be charged to
                    // whatever the level held before.
                    skip = true;
                    break;
                }
                // Nothing but the taking of rows sets a record's state
                // meanwhile: one marked already needs no mark.
                if (!marks)
                    record->state = 3;
                else if (record->state != 3)
                    marks->inlined.push_back(record);
                // Until its code is known the level is this instance's, so
                // that what it holds never counts as nested in a sibling.
                if (depth < kZpInlineLevels) levels[depth] = {0, 0, record};
                // A range list takes precedence over a low and high pc, as it describes code in
                // several pieces.
                if (const attribute* ranges = dwarf_attr(die, AT_ranges)) {
                    AddInlinedRanges(out, levels, depth, record, ranges->value, base);
                } else {
                    const attribute* lo = dwarf_attr(die, AT_low_pc);
                    const attribute* hi = dwarf_attr(die, AT_high_pc);
                    if (lo && hi) {
                        const uint64_t low = lo->value;
                        // A high pc in address form is the end itself; in the other forms it is a
                        // length. Low 0x1000 with the constant 0x20 ends at 0x1020.
                        const uint64_t high = Form(hi) == FORM_addr ? hi->value : low + hi->value;
                        if (high >= low) {
                            // The adjustment comes after the sum, because the length counts from
                            // the address as the entry states it.
                            levels[depth] = {adjust(low), adjust(high), record};
                            AddInlinedCallInf(out, levels, depth);
                        }
                    }
                }
                break;
            }
            default:
                break;
            }
            if (skip) {
                // The children are jumped over together with their closing null entry, so depth
                // stays as it is.
                const uint32_t next = SkipDie(die);
                if (next <= off) break;
                off = next;
                continue;
            }
            if (die.has_children) {
                // The level may still hold a call from an earlier subtree. Left there, it would be
                // named as the parent of entries two levels down that lie under a different entry.
                if (depth + 1 < kZpInlineLevels) levels[depth + 1] = ZpInlineLevel{};
                ++depth;
            } else if (depth == 0) {
                break;  // a function without children
            }
            off = die.next_offset;
        }
    } catch (const ZEPSymLibException&) {
        // A damaged entry ends the walk; what was found stays.
    }
}

// Adds one row per piece, so a call inlined in three stretches gives three rows with the same two
// ids. The level keeps the record with the last piece, and nested calls still find their parent.
// If no piece can be read, the level stays as the caller set it: the record without code.
void CZpElfDwarf::AddInlinedRanges(ZpArray<Zp_CallInf>* out, ZpInlineLevel* levels, int depth, ZpFncInf* record,
                                   uint64_t offset, uint64_t base) {
    std::vector<ZpRangeInf> pieces;
    ReadRangePieces(offset, base, pieces);
    for (const ZpRangeInf& piece : pieces) {
        levels[depth] = {piece.low, piece.high, record};
        AddInlinedCallInf(out, levels, depth);
    }
}

// Adds a row from the nearest enclosing record to the call at depth. The two addresses are the
// start and end of the inlined code, not those of caller and callee. With function 5 at level 0,
// an empty block at level 1 and call 9 at level 2 covering 0x100 to 0x120, the row is ZCK_CALI, 5
// to 9, 0x100 to 0x120. Had level 1 held a record, the kind would be ZCK_CAII and that record the
// source.
void CZpElfDwarf::AddInlinedCallInf(ZpArray<Zp_CallInf>* out, const ZpInlineLevel* levels, int depth) {
    if (!out || depth <= 0 || depth >= kZpInlineLevels || !levels[depth].record) return;
    int from = depth - 1;
    while (from >= 0 && !levels[from].record) --from;
    // Id 0 names no node, so a row with it on either side could not be resolved.
    if (from < 0 || levels[from].record->id == 0 || levels[depth].record->id == 0) return;
    Zp_CallInf rec;
    // Clears the whole record, so the fields not set below read as zero.
    std::memset(static_cast<void*>(&rec), 0, sizeof rec);
    rec.kind = from > 0 ? ZCK_CAII : ZCK_CALI;
    rec.from.address = levels[depth].start;
    rec.fromNode = levels[from].record->id;
    rec.to.address = levels[depth].end;
    rec.toNode = levels[depth].record->id;
    out->Add(rec);
}

// ---- range lists ----

const CZpElfDwarf::ZpLoadedSection& CZpElfDwarf::LoadDebugSection(const char* name, int32_t window,
                                                                  ZpLoadedSection& section) {
    // A failed attempt counts as well: the section comes back with null data and the file is not
    // asked again.
    if (section.tried) return section;
    section.tried = true;
    auto it = m_dwarfSections.find(name);
    // Sizes are kept in 32 bits, so a larger section is refused rather than cut short.
    if (!m_file || it == m_dwarfSections.end() || it->second.size == 0 || it->second.offset == 0 ||
        it->second.size > 0xFFFFFFFFull)
        return section;
    const auto size = static_cast<uint32_t>(it->second.size);
    const uint8_t* data = m_file->LoadWhole(it->second.offset, size, window);
    if (!data) return section;
    section.data = data;
    section.size = size;
    return section;
}

// Cheap to repeat: after the first call only the kept result is tested.
bool CZpElfDwarf::LoadRangesSection() {
    LoadDebugSection(".debug_ranges", kWinRanges, m_rangesSection);
    m_rangesLoaded = m_rangesSection.data != nullptr;
    return m_rangesLoaded;
}

// Tells whether some entry's AT_ranges gives this offset as the start of a list. The first call
// reads the entries of all units and collects the offsets; later calls are a set look-up.
// ReadRangePieces needs this to tell an empty first piece from the end of a list.
bool CZpElfDwarf::IsNamedRangeListOffset(uint64_t offset) {
    if (!m_namedRangeListsMade) {
        m_namedRangeListsMade = true;
        die_info die;
        for (const auto& unit : m_units) {
            if (!unit) continue;
            if (unit->ranges != 0xFFFFFFFFu) m_namedRangeLists.insert(unit->ranges);
            try {
                // A flat pass over the unit, as nesting is of no interest here: null entries just
                // lead on to the next offset.
                for (uint32_t off = unit->dieOffset; off < unit->End();) {
                    if (!ReadDie(die, off) || die.next_offset <= off) break;
                    for (uint32_t i = 0; i < die.num_attrs; ++i)
                        if (die.attrs[i].name == AT_ranges) m_namedRangeLists.insert(die.attrs[i].value);
                    off = die.next_offset;
                }
            } catch (const ZEPSymLibException&) {
                // The rest of a damaged unit names nothing we can read.
            }
        }
    }
    return m_namedRangeLists.count(offset) != 0;
}

// Appends the pieces of the list at offset as absolute, adjusted addresses. Base is the unit's
// start, to which the pairs are relative until the list selects another. An offset outside the
// section appends nothing.
void CZpElfDwarf::ReadRangePieces(uint64_t offset, uint64_t base, std::vector<ZpRangeInf>& out) {
    if (!LoadRangesSection() || offset >= m_rangesSection.size) return;
    // The pairs have the width of the file's class, 4 bytes for a 32-bit ELF and 8 otherwise.
    const unsigned width = m_hdr.ident[4] == 1 ? 4 : 8;
    const uint64_t all = width == 8 ? ~0ull : 0xFFFFFFFFull;
    const uint64_t size = m_rangesSection.size;
    ZpDwarfCursor c(m_rangesSection.data, size, m_hdr.ident[5] == 2, static_cast<uint8_t>(width));
    c.Seek(offset);
    bool first = true;
    while (c.Has(2 * width)) {
        // The declarators are evaluated from left to right, so begin takes the first address and
        // end the second.
        const uint64_t begin = c.Addr(), end = c.Addr();
        if (begin == 0 && end == 0) {
            // gcc writes an empty first piece at the unit's base as (0, 0):
            // it is the list's end only when a list starts right after it.
            const uint64_t next = c.offset();
            // With 4-byte addresses a list at 0x40 that opens with (0, 0) continues at 0x48. If
            // some entry names 0x48 as its own list, the first one was empty and ends here;
            // otherwise reading goes on.
            if (first && c.Has(2 * width) && !IsNamedRangeListOffset(next)) {
                first = false;
                continue;
            }
            break;
        }
        first = false;
        if (begin == all) {
            // The highest address as begin marks a new base for the following pairs and describes
            // no code itself.
            base = end;
            continue;
        }
        // With base 0x8000 the pair (0x10, 0x20) becomes 0x8010 to 0x8020.
        uint64_t lo = begin + base, hi = end + base;
        if (m_mpu) {
            lo = m_mpu->AdjustAddr(lo);
            hi = m_mpu->AdjustAddr(hi);
        }
        // Empty and reversed pieces are dropped, so each piece handed out covers at least one
        // byte.
        if (lo < hi) out.push_back({lo, hi, 0xFFFFFFFFull});
    }
}

// ---- node look-ups and stepping ----

bool CZpElfDwarf::GetFuncOrVarNodeAtAddr(ZpSymNode& node, bool function) {
    if (!m_addrSym) return false;
    auto it = m_addrSym->left.find(node.address);
    // Only a symbol starting exactly at the address is found; an address inside a function or
    // variable gives false.
    if (it == m_addrSym->left.end()) return false;
    const ZpSymNode* stored = nullptr;
    if (!GetSymNodePtrById(it->second, stored) || !stored) return false;
    const uint8_t folded = FoldForNodeAtAddr(stored->kind);
    const bool accepted =
        function ? (folded == ZK_FNC || folded == ZK_IFN || folded == ZK_UFN)
                 : (folded == ZK_GVR || folded == ZK_FVR || folded == ZK_SVR);
    if (!accepted) return false;
    // The members are copied one by one, so whatever else the caller's node holds is preserved. On
    // failure the node is not touched at all.
    node.m_Id = stored->m_Id;
    node.kind = stored->kind;
    node.flags = stored->flags;
    node.address = stored->address;
    node.space = stored->space;
    node.size = stored->size;
    node.nameId = stored->nameId;
    node.typeId = stored->typeId;
    return true;
}

namespace {

// From position i on, passes the nodes at the current node's address or
// strictly inside it (ids without node too); the position of the first other
// node, or the list's length.
template <class Lookup>
size_t PassCovered(const ZpLabelList& labels, size_t i, const ZpSymNode& current, ZpSymNode& next, Lookup lookup) {
    // Id 0 tells the callers that no further node follows.
    next = ZpSymNode{};
    next.m_Id = 0;
    for (; i < labels.size(); ++i) {
        ZpSymNode n;
        if (!lookup(labels[i], n)) continue;
        if (n.address == current.address) continue;
        // Compares the distance instead of address plus size, which could wrap at the top of the
        // address space. For a node at 0x100 of size 0x20, one at 0x11c is passed and one at 0x120
        // is the next.
        if (current.size != 0 && n.address > current.address && n.address - current.address < current.size) continue;
        next = n;
        return i;
    }
    return labels.size();
}

}  // namespace

// Steps through a label list: node becomes the entry at cursor, next the first one beyond its
// extent, and cursor moves to that one. Start with cursor 0 and repeat until false. After the last
// node the cursor equals the list's length, next has id 0, and the following call returns false.
bool CZpElfDwarf::GetNextSymNode(const ZpLabelList* labels, ZpSymNode& node, ZpSymNode& next, int64_t& cursor) {
    if (!labels || labels->empty() || cursor < 0 || static_cast<uint64_t>(cursor) >= labels->size()) return false;
    ZpSymNode current;
    // An id without node fails here with the cursor unmoved, so repeating the call does not get
    // past it.
    if (!GetSymNodeById((*labels)[static_cast<size_t>(cursor)], current)) return false;
    node = current;
    auto lookup = [this](uint64_t id, ZpSymNode& n) { return GetSymNodeById(id, n); };
    cursor = static_cast<int64_t>(PassCovered(*labels, static_cast<size_t>(cursor) + 1, current, next, lookup));
    return true;
}

// Searches the list from the front for the first node at the function's address, since the caller
// has no position in it. That node replaces function, and following is the first one outside it,
// or has id 0 if there is none.
bool CZpElfDwarf::GetFollowingSymNode(const ZpLabelList* labels, ZpSymNode& function, ZpSymNode& following) {
    following.m_Id = 0;
    if (!labels) return false;
    for (size_t i = 0; i < labels->size(); ++i) {
        ZpSymNode n;
        if (!GetSymNodeById((*labels)[i], n) || n.address != function.address) continue;
        function = n;
        auto lookup = [this](uint64_t id, ZpSymNode& m) { return GetSymNodeById(id, m); };
        PassCovered(*labels, i + 1, n, following, lookup);
        return true;
    }
    return false;
}

// ---- variable access map and elements ----

void CZpElfDwarf::MakeVarAccessMap() {
    // The map is rebuilt from the complete records, so entries of an earlier run must not survive.
    m_varAccessMap.clear();
    ZpArray<Zp_CallInf>* calls = nullptr;
    GetNCallInf(calls, true);
    if (!calls) return;
    for (const Zp_CallInf& rec : *calls) {
        const uint32_t flag = AccessFlag(rec.kind);
        if (!flag) continue;
        ZpAccessMap& byAddress = m_varAccessMap[rec.fromNode];
        // The emplace keeps an address already present, and its flags are merged below: a read
        // (128) and a write (256) from one function give 384.
        auto [it, added] = byAddress.emplace(rec.to.address, std::make_pair(rec.to.address, flag));
        if (!added) it->second.second |= flag;
    }
}

int CZpElfDwarf::GetVarElementsInRange(uint64_t functionId, uint64_t start, uint64_t size, std::vector<uint64_t>& out) {
    return GetVarElementsInRange(functionId, start, size, false, &out);
}

// Collects the addresses a function accesses in [start, start + size) and returns the OR of their
// access flags, 0 if there are none. Pass null for out when the flags suffice. With partner set,
// matching TriCore files add the alias map's addresses behind the others, so the list as a whole
// need not be sorted or free of duplicates.
int CZpElfDwarf::GetVarElementsInRange(uint64_t functionId, uint64_t start, uint64_t size, bool partner,
                                       std::vector<uint64_t>* out) {
    // Without bytes there is no last address: the subtraction below would give start - 1.
    if (size == 0) return 0;
    // An inclusive end lets a range reach the very top of the address space without wrapping to 0.
    const uint64_t last = start + size - 1;
    uint32_t flags = 0;
    auto collect = [&](const std::map<uint64_t, ZpAccessMap>& map) {
        auto fn = map.find(functionId);
        if (fn == map.end()) return;
        for (auto it = fn->second.lower_bound(start); it != fn->second.end() && it->first <= last; ++it) {
            if (out) out->push_back(it->first);
            flags |= it->second.second;
        }
    };
    collect(m_varAccessMap);
    if (ZpReaderTriCoreAlias() && m_hdr.machine == kZpEmTriCore && m_tasking && partner && m_triCoreAliasMap)
        collect(*m_triCoreAliasMap);
    return static_cast<int>(flags);
}

// Turns an address into index text and the start of the element holding it. For a variable at
// 0x1000 with 4-byte elements, dimensions 2 and 3 and address 0x1012, the flat index is 18 / 4 = 4
// and the element starts at 0x1010. The last dimension gives 4 % 3 = 1, the first (4 / 3) % 2 = 1,
// and the text is "[1][1]". False leaves the text empty and elementStart untouched.
bool CZpElfDwarf::MakeElementIndexText(uint64_t variableAddress, uint64_t elementSize,
                                       const std::vector<uint32_t>& dims, uint64_t address, std::string& text,
                                       uint64_t& elementStart) {
    text.clear();
    if (address < variableAddress || elementSize == 0 || dims.empty()) return false;
    const auto index = static_cast<uint32_t>((address - variableAddress) / elementSize);
    elementStart = variableAddress + elementSize * index;
    uint64_t inner = 1;
    // Runs from the last dimension, which varies fastest, to the first, so each index is inserted
    // in front of the text.
    for (size_t k = dims.size(); k-- > 0;) {
        const uint32_t d = dims[k];
        // A dimension of 0 is shown as [0] and leaves inner alone, as either division by it would
        // fail.
        const uint64_t i = d ? (index / inner) % d : 0;
        text.insert(0, "[" + std::to_string(i) + "]");
        if (d) inner *= d;
    }
    return true;
}

namespace {

// One for a list without dimensions and zero if a dimension is zero. The callers test for zero
// before they divide by it.
uint64_t DimProduct(const std::vector<uint32_t>& dims) {
    uint64_t p = 1;
    for (uint32_t d : dims) p *= d;
    return p;
}

}  // namespace

// Lists the elements of an array variable that the given functions access, as pairs of the offset
// in the variable and the id of the index text. The dimensions are appended to dims, even where no
// element can be computed. The return value is 0 in all cases, so callers judge by the two lists.
int CZpElfDwarf::GetArrayElementOfAddr(uint64_t variableId, const std::vector<uint64_t>& functionIds,
                                       std::vector<uint32_t>& dims,
                                       std::vector<std::pair<uint64_t, uint64_t>>& elements, bool partner) {
    const ZpSymNode* v = nullptr;
    auto found = m_dsym.arrayDims.find(variableId);
    if (!GetSymNodePtrById(variableId, v) || !v || found == m_dsym.arrayDims.end()) return 0;
    dims.insert(dims.end(), found->second.begin(), found->second.end());
    const uint64_t product = DimProduct(found->second);
    if (product == 0 || v->size == 0) return 0;
    const uint64_t elementSize = v->size / product;
    // Several functions, or several bytes of one element, lead to the same text; the element is
    // listed once.
    std::set<uint64_t> seen;
    for (uint64_t fn : functionIds) {
        std::vector<uint64_t> addresses;
        GetVarElementsInRange(fn, v->address, v->size, partner, &addresses);
        for (uint64_t address : addresses) {
            std::string text;
            uint64_t start = 0;
            if (!MakeElementIndexText(v->address, elementSize, found->second, address, text, start)) continue;
            const uint64_t nameId = m_nameMap ? m_nameMap->GetOrAddId(text.c_str()) : 0;
            if (seen.insert(nameId).second) elements.emplace_back(start - v->address, nameId);
        }
    }
    // The addresses were gathered function by function, so the offsets are put in order at the
    // end.
    std::stable_sort(elements.begin(), elements.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return 0;
}

// The index text of a single address. The answer is the text alone, empty for an address outside
// the variable or for one without known dimensions, while the return value stays 0.
int CZpElfDwarf::GetArrayElementOfAddr(uint64_t variableId, uint64_t address, std::string& text) {
    text.clear();
    const ZpSymNode* v = nullptr;
    auto found = m_dsym.arrayDims.find(variableId);
    if (!GetSymNodePtrById(variableId, v) || !v || found == m_dsym.arrayDims.end()) return 0;
    const uint64_t product = DimProduct(found->second);
    // The distance is tested only after the address is known not to lie below the variable, so the
    // subtraction cannot wrap.
    if (product == 0 || v->size == 0 || address < v->address || address - v->address >= v->size) return 0;
    uint64_t start = 0;
    MakeElementIndexText(v->address, v->size / product, found->second, address, text, start);
    return 0;
}

// Like the list form of GetArrayElementOfAddr, but the array's place is given by the caller, and
// the element size is returned too. The symbol supplies just the size and dimensions. Aliased
// TriCore addresses are not taken into account.
int CZpElfDwarf::GetArrayElementInf(uint64_t variableId, uint64_t address, const std::vector<uint64_t>& functionIds,
                                    std::vector<uint32_t>& dims, std::vector<std::pair<uint64_t, uint64_t>>& elements,
                                    uint64_t& elementSize) {
    const ZpSymNode* v = nullptr;
    auto found = m_dsym.arrayDims.find(variableId);
    if (!GetSymNodePtrById(variableId, v) || !v || found == m_dsym.arrayDims.end()) return 0;
    const uint64_t product = DimProduct(found->second);
    if (product == 0) return 0;
    // Filled before the size is tested, so an array of unknown size still reports its dimensions.
    dims.insert(dims.end(), found->second.begin(), found->second.end());
    if (v->size == 0) return 0;
    elementSize = v->size / product;
    // An array member lies at `address` (its structure's storage plus its
    // offset); the offsets count from there, as for an array variable.
    std::set<uint64_t> seen;
    for (uint64_t fn : functionIds) {
        std::vector<uint64_t> addresses;
        GetVarElementsInRange(fn, address, v->size, false, &addresses);
        for (uint64_t a : addresses) {
            std::string text;
            uint64_t start = 0;
            if (!MakeElementIndexText(address, elementSize, found->second, a, text, start)) continue;
            const uint64_t nameId = m_nameMap ? m_nameMap->GetOrAddId(text.c_str()) : 0;
            if (seen.insert(nameId).second) elements.emplace_back(start - address, nameId);
        }
    }
    std::stable_sort(elements.begin(), elements.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return 0;
}

// Fetches the dimensions alone: with no functions given, the element loop has nothing to do and
// the address 0 plays no part.
int CZpElfDwarf::GetArrayElementInf(uint64_t variableId, std::vector<uint32_t>& dims) {
    std::vector<std::pair<uint64_t, uint64_t>> none;
    uint64_t elementSize = 0;
    return GetArrayElementInf(variableId, 0, {}, dims, none, elementSize);
}

// Total size divided by the number of elements: 24 bytes with dimensions 2 and 3 give 4. Without
// dimensions the whole size is the answer, and 0 stands for unknown.
uint64_t CZpElfDwarf::GetArrayElementSize(uint64_t variableId) {
    const ZpSymNode* v = nullptr;
    auto found = m_dsym.arrayDims.find(variableId);
    if (found == m_dsym.arrayDims.end() || !GetSymNodePtrById(variableId, v) || !v) return 0;
    if (found->second.empty()) return v->size;
    const uint64_t product = DimProduct(found->second);
    return product == 0 ? 0 : v->size / product;
}

// On success out points into the alias map, which keeps ownership. On false it is left as the
// caller had it.
bool CZpElfDwarf::GetTriCoreVarAlias(uint64_t id, ZpAccessMap*& out) {
    if (m_hdr.machine != kZpEmTriCore || !m_tasking || !m_triCoreAliasMap) return false;
    auto it = m_triCoreAliasMap->find(id);
    if (it == m_triCoreAliasMap->end()) return false;
    out = &it->second;
    return true;
}

// ---- stack sizes ----

int32_t CZpElfDwarf::GetStackSizeFromLocList(uint64_t functionId) {
    auto found = m_dsym.frameBaseList.find(functionId);
    if (found == m_dsym.frameBaseList.end()) return 0;
    // For these files the stored number is the size itself and no offset into .debug_loc.
    if (m_ghs) return static_cast<int32_t>(found->second);
    const ZpLoadedSection& loc = LoadDebugSection(".debug_loc", kWinLoc, m_locSection);
    if (!loc.data || found->second >= loc.size) return 0;
    const bool be = m_hdr.ident[5] == 2;
    const unsigned width = m_hdr.ident[4] == 2 ? 8 : 4;
    // The id is used as an entry offset here, to find the unit whose address size spaces the list.
    // Without a unit the file's own width is taken.
    const ZpCompUnitInf* unit = FindUnitOfOffset(functionId);
    const unsigned step = unit && unit->addrSize ? unit->addrSize : width;
    const unsigned lengthBytes = (m_renesas && m_hdr.machine == kZpEmSh) ? 1 : 2;
    // Entries are spaced by the unit's address size; their values are read
    // with the file's.
    ZpDwarfCursor c(loc.data, loc.size, be, static_cast<uint8_t>(width));
    c.Seek(static_cast<size_t>(found->second));
    auto readPair = [&](uint64_t& begin, uint64_t& end) {
        // The second test matters when the values are wider than their spacing: with step 4 and
        // width 8 the pair takes 8 bytes, but reading its second value touches 12.
        if (!c.Has(2 * step) || !c.Has(step + width)) return false;
        // Reading happens on a copy, so that c advances by the spacing and not by the bytes read.
        ZpDwarfCursor peek = c;
        begin = peek.Addr();
        peek.Seek(c.offset() + step);
        end = peek.Addr();
        c.Skip(2 * step);
        return true;
    };
    int64_t best = 0;
    uint64_t begin = 0, end = 0;
    if (m_tasking) {
        // Such a list must open with an entry whose low 32 bits are all ones. The base it selects
        // is not needed, as only the expressions count.
        if (!readPair(begin, end) || (begin & 0xFFFFFFFFull) != 0xFFFFFFFFull) return 0;
        while (readPair(begin, end) && !(begin == 0 && end == 0)) {
            const uint64_t length = c.UN(2);
            // An expression running past the section ends the list; the largest value found so far
            // is still returned.
            if (!c.Has(length)) break;
            const uint8_t* expr = c.Block(static_cast<size_t>(length));
            if (length) {
                location_result r;
                const auto value = static_cast<int64_t>(::eval_location_expr(length, expr, &r, step, be));
                if (r.isBaseReg && r.baseReg == 26) best = std::max(best, value);
            }
        }
        return ClampStackSize(best);
    }
    while (readPair(begin, end)) {
        // A pair of zeros closes the list, and a reversed pair is taken as the end of usable data.
        if (begin == 0 && end == 0) break;
        if (begin != 0 && end < begin) break;
        const uint64_t length = c.UN(lengthBytes);
        if (!c.ok() || !c.Has(length)) break;
        const uint8_t* expr = c.Block(static_cast<size_t>(length));
        if (length) {
            location_result r;
            // The maximum starts at 0, so negative values never win.
            best = std::max(best, static_cast<int64_t>(::eval_location_expr(length, expr, &r, step, be)));
        }
    }
    return ClampStackSize(best);
}

// Reads .debug_frame once and files its FDEs by the address their code starts at, which is what
// GetFDE searches for. A missing section is remembered like a finished map, so it is not tried
// again.
void CZpElfDwarf::MakeFdeMap() {
    if (m_fdeMapMade) return;
    m_fdeMapMade = true;
    const ZpLoadedSection& frame = LoadDebugSection(".debug_frame", kWinFrame, m_frameSection);
    if (!frame.data) return;
    const bool be = m_hdr.ident[5] == 2;
    const unsigned width = m_hdr.ident[4] == 2 ? 8 : 4;
    // The part of an FDE behind its length field and ahead of its instructions: the CIE pointer
    // and two addresses, 12 bytes with 4-byte addresses.
    const uint32_t headerSize = 4 + 2 * width;
    uint64_t offset = 0;
    while (offset + 8 <= frame.size) {
        ZpDwarfCursor c(frame.data, frame.size, be, static_cast<uint8_t>(width));
        c.Seek(static_cast<size_t>(offset));
        const uint64_t length = c.U32();
        const uint64_t id = c.U32();
        // Ends the scan on a length no entry of this section can have, including the value
        // 0xFFFFFFFF.
        if (length >= frame.size) break;
        // The length does not count its own 4 bytes: an entry at 0x20 of length 0x1c is followed
        // by one at 0x40.
        const uint64_t next = offset + length + 4;
        if (next > frame.size) break;  // the last entry runs past the section
        // An FDE shorter than its header has no room for instructions.
        if (id != 0xFFFFFFFFull && length >= headerSize) {
            ZpFdeInf fde;
            fde.length = static_cast<uint32_t>(length);
            fde.ciePointer = static_cast<uint32_t>(id);
            fde.initialLocation = c.Addr();
            fde.addressRange = c.Addr();
            // The key is the adjusted address, so look-ups must use adjusted addresses as well.
            if (m_mpu) fde.initialLocation = m_mpu->AdjustAddr(fde.initialLocation);
            fde.instructions = static_cast<uint32_t>(offset + 8 + 2 * width);
            fde.headerSize = headerSize;
            // An entry starting at 0 is left out, and of two entries for one address the later one
            // stays.
            if (fde.initialLocation != 0) m_fdeMap[fde.initialLocation] = fde;
        }
        offset = next;
    }
}

// Returns a stack size, not the entry: it runs through the call frame instructions of the function
// starting at address and keeps the largest frame offset they set. Without frame data for that
// address the result is 0.
int32_t CZpElfDwarf::GetFDE(uint64_t address) {
    auto sec = m_dwarfSections.find(".debug_frame");
    if (sec == m_dwarfSections.end() || sec->second.size == 0) return 0;
    MakeFdeMap();
    if (!m_frameSection.data) return 0;
    auto found = m_fdeMap.find(address);
    if (found == m_fdeMap.end()) return 0;
    const ZpFdeInf& fde = found->second;
    const bool be = m_hdr.ident[5] == 2;
    const unsigned width = m_hdr.ident[4] == 2 ? 8 : 4;
    const uint8_t* data = m_frameSection.data;
    const uint32_t size = m_frameSection.size;

    // The data alignment factor of the CIE.
    int64_t dataAlign = 1;
    if (fde.ciePointer + uint64_t{8} <= size) {
        ZpDwarfCursor cie(data, size, be);
        cie.Seek(fde.ciePointer);
        const uint64_t length = cie.U32();
        if (length < size && fde.ciePointer + length + 4 <= size) {
            // Confines the reads to the CIE, so a damaged string or number cannot run on into the
            // next entry.
            cie = cie.Until(fde.ciePointer + length + 4);
            cie.U32();
            const uint64_t version = cie.U8();
            cie.CString();  // the augmentation
            // From version 4 on, two single-byte sizes stand between the augmentation and the
            // alignment factors.
            if (version >= 4) cie.Skip(2);
            // The code alignment factor comes first and is read just to get past it, as locations
            // do not matter here.
            read_uleb128(cie);
            const int64_t factor = read_sleb128(cie);
            if (cie.ok()) dataAlign = factor;
        }
    }

    // The length minus the header: with 4-byte addresses an entry of length 28 has 28 - 8 - 4 = 16
    // instruction bytes. MakeFdeMap admits no entry shorter than its header, so this cannot wrap.
    const uint64_t count = fde.length - (fde.headerSize - 4) - 4;
    const uint64_t begin = fde.instructions;
    if (begin > size || count > size - begin) return 0;
    // The cursor ends with this entry's instructions, while its offsets still count from the start
    // of the section.
    ZpDwarfCursor c = ZpDwarfCursor(data, static_cast<size_t>(begin + count), be).At(static_cast<size_t>(begin));
    int64_t best = 0;
    auto candidate = [&](int64_t v) {
        // Values read past the end are ignored, and the others are taken as signed 32-bit numbers.
        if (c.ok()) best = std::max(best, static_cast<int64_t>(static_cast<int32_t>(v)));
    };
    auto uleb = [&]() { return read_uleb128(c); };
    auto sleb = [&]() { return read_sleb128(c); };
    while (!c.AtEnd()) {
        const uint8_t op = c.U8();
        // The top two bits select the compact instructions, which carry an operand in the low six
        // bits. Of these only 0x80 has a further number behind it.
        switch (op & 0xC0) {
        case 0x40: case 0xC0: continue;
        case 0x80: uleb(); continue;
        default: break;
        }
        switch (op) {
        case 0x01: c.Skip(width); break;  // DW_CFA_set_loc: an address
        case 0x02: c.Skip(1); break;
        case 0x03: c.Skip(2); break;
        case 0x04: c.Skip(4); break;
        // The operands of instructions that set no frame offset are read and dropped; otherwise
        // their bytes would be taken for the next instructions.
        case 0x06: case 0x07: case 0x08: case 0x0d: case 0x2e: uleb(); break;
        case 0x05: case 0x09: case 0x0c: case 0x14:
            uleb();
            uleb();
            break;
        case 0x11: case 0x15:
            uleb();
            sleb();
            break;
        case 0x0e: {
            // The offset is unsigned in general, but files flagged as Renesas have it read as
            // signed.
            const int64_t v = m_renesas ? sleb() : static_cast<int64_t>(uleb());
            candidate(v);
            break;
        }
        // A register followed by a factored offset: -4 with a data alignment of -4 gives a
        // candidate of 16.
        case 0x12: {
            uleb();
            candidate(sleb() * dataAlign);
            break;
        }
        case 0x13: candidate(sleb() * dataAlign); break;
        // Expressions: their bytes are no instructions.
        case 0x0f: c.Skip(uleb()); break;
        case 0x10: case 0x16:
            uleb();
            c.Skip(uleb());
            break;
        default: break;
        }
    }
    return ClampStackSize(best);
}

// ---- section images ----

CZpElfDwarf::ZpSectionImage::ZpSectionImage(uint64_t size) : m_size(size ? size : 1) {
    // A mapping of length 0 is refused, hence the minimum of 1. Anonymous pages read as zero,
    // which gives sections without file bytes their contents, and no memory is reserved for pages
    // that are never written.
    void* p = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // A constructor has no result to return, so failure shows as null data, which
    // LoadSectionImages tests.
    if (p == MAP_FAILED) {
        m_size = 0;
        return;
    }
    m_data = static_cast<uint8_t*>(p);
}

// Written through no pointer: MpuMemory changes data images only.
CZpElfDwarf::ZpSectionImage::ZpSectionImage(zp_map::Region mapped)
    : m_data(const_cast<uint8_t*>(mapped.data)), m_size(mapped.length), m_mapped(mapped) {}

// File mappings and anonymous memory are released in different ways, and m_mapped.base tells them
// apart. An image that was moved from has neither and releases nothing.
CZpElfDwarf::ZpSectionImage::~ZpSectionImage() {
    if (m_mapped.base)
        zp_map::Unmap(m_mapped);
    else if (m_data)
        munmap(m_data, m_size);
}

CZpElfDwarf::ZpSectionImage::ZpSectionImage(ZpSectionImage&& other) noexcept
    : m_data(other.m_data), m_size(other.m_size), m_mapped(other.m_mapped) {
    // Without clearing the source, its destructor would unmap memory the new object now uses, for
    // instance when an image moves into m_images.
    other.m_data = nullptr;
    other.m_size = 0;
    other.m_mapped = zp_map::Region{};
}

// The size rounded up to the section's alignment: 10 bytes aligned to 4 give 12. A section smaller
// than its alignment takes one full unit, so 0 bytes aligned to 4 give 4.
uint64_t CZpElfDwarf::ImageSizeOf(const ZpElfSecHdr& h) {
    // An alignment that is no power of two aligns nothing.
    const uint64_t align = (h.align & (h.align - 1)) == 0 ? h.align : 1;
    if (align > h.size) return align;
    if (align <= 1 || h.size % align == 0) return h.size;
    const uint64_t pad = align - h.size % align;
    // A sum that would wrap stays at the highest value, which LoadSectionImages then refuses as
    // too large.
    return h.size > ~uint64_t{0} - pad ? ~uint64_t{0} : h.size + pad;
}

// The total uses the same flag test as LoadSectionImages, so it is the number of regions to
// provide there. A file without any loadable or any executable section returns -2121, with the
// counts already written.
int CZpElfDwarf::CountLoadableSections(int32_t* total, int32_t* executable, int32_t* writable) {
    if (!total || !executable || !writable) return -2121;
    int32_t all = 0, code = 0, data = 0;
    for (const ZpElfSecHdr& h : m_secTbl) {
        if (!(h.flags & (SHF_ALLOC | SHF_EXECINSTR))) continue;
        ++all;
        // A section both executable and writable counts in both, so the two numbers may add up to
        // more than the total.
        if (h.flags & SHF_EXECINSTR) ++code;
        if (h.flags & SHF_WRITE) ++data;
    }
    *total = all;
    *executable = code;
    *writable = data;
    return (all == 0 || code == 0) ? -2121 : 0;
}

// Fills the caller's regions in section order, skipping those already in use. The regions borrow
// their memory: images belong to m_images, and labels and mapping symbols to m_secSubTbl. A region
// must therefore not be used after either is cleared. On failure the regions filled so far stay
// filled.
int CZpElfDwarf::LoadSectionImages(MpuMemRegion* regions, int32_t count) {
    if (!regions || count <= 0) return -2121;
    int32_t filled = 0;
    for (size_t i = 0; i < m_secTbl.size() && filled < count; ++i) {
        const ZpElfSecHdr& h = m_secTbl[i];
        if (!(h.flags & (SHF_ALLOC | SHF_EXECINSTR))) continue;
        MpuMemRegion& region = regions[filled];
        if (region.image || region.size) {
            // Filled already: the section goes to the next region.
            ++filled;
            // Cancels the loop's increment so the same section is tried again. For section 0 the
            // unsigned index wraps and the increment brings it back to 0.
            --i;
            continue;
        }
        const uint64_t size = ImageSizeOf(h);
        // The region keeps its size in 32 bits.
        if (size > 0xFFFFFFFFull) return -2121;
        const bool progbits = h.type == SHT_PROGBITS;
        // The size is compared with the bytes left behind the offset, as offset plus size could
        // wrap for a damaged header.
        if (progbits && (!m_file || h.offset > m_file->FileSize() || h.size > m_file->FileSize() - h.offset))
            return -2121;
        // Program bytes are never read past the section's size, so the image
        // is no larger than what the file holds. Code is the file's own
        // pages where it can be mapped: the largest image, and no copy of it
        // stays in the process's memory. A small one is copied, as it costs a
        // page either way and the mappings the process keeps are few.
        constexpr uint64_t kMappedCode = 64 * 1024;
        const bool code = progbits && h.size >= kMappedCode && (h.flags & SHF_EXECINSTR);
        const zp_map::Region mapped = code ? m_file->MapStretch(h.offset, h.size) : zp_map::Region{};
        // If the code could not be mapped, the copy is the fallback. A section without program
        // bytes gets its padded size in zeroed memory.
        ZpSectionImage image = mapped.data ? ZpSectionImage(mapped) : ZpSectionImage(progbits ? h.size : size);
        if (!image.data()) return -2121;
        if (progbits && h.size && !mapped.data) {
            m_file->SetWindow(1, 0, 1, kWinImage);
            if (!m_file->Read(static_cast<uint32_t>(h.size), image.data(), h.offset, kWinImage)) return -2121;
        }
        region.secIndex = static_cast<int32_t>(i);
        region.flags = static_cast<uint32_t>(h.flags & 0xFFFFFFFFu);
        region.labels = i < m_secSubTbl.size() ? m_secSubTbl[i].labels.get() : nullptr;
        region.mappingSyms = i < m_secSubTbl.size() ? m_secSubTbl[i].mapping.get() : nullptr;
        // Taken before the image moves into m_images. Moving hands over the memory without
        // relocating it, so the pointer stays valid even when the vector grows.
        region.image = image.data();
        region.size = static_cast<uint32_t>(progbits ? h.size : size);
        region.address = h.addr;
        m_images.push_back(std::move(image));
        ++filled;
    }
    // Too few sections for the regions asked for is a failure, even though each one found was
    // loaded.
    return filled == count ? 0 : -2121;
}
