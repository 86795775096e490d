/*
 * A cursor keeps two indices, the current range and the first entry that starts later, so that the
 * other range helpers need no search of their own. The first seek is a binary search and later
 * ones only step forward, which means that addresses must rise between seeks on one cursor.
 * Relations take a separate path, where a call is checked against its target's symbol before it
 * reaches the analyser.
 */
#include "mpu_arm/arm_code_range.h"

#include "zp_kind.h"

#include <algorithm>

bool SeekCodeRange(const ZpMappingSymList* list, uint64_t address, CodeRangeCursor& cursor) {
    if (!list) return false;
    const size_t end = list->size();
    if (!cursor.started) {
        cursor.started = true;
        if (end == 0) {
            cursor.current = cursor.next = 0;
            return false;
        }
        // Where a walk from the first range would stop: the range whose start
        // is the last one at or below the address, else the last range.
        const auto below = [](uint64_t a, const CodeMapInf& m) { return a < m.address; };
        const auto above = [](const CodeMapInf& m, uint64_t a) { return m.address < a; };
        // With starts 0x100, 0x100, 0x200 and address 0x150, after is index 2; the lower_bound
        // below then gives current 0 and next 2, so entries sharing a start count as one range.
        auto after = std::upper_bound(list->begin(), list->end(), address, below);
        if (after == list->begin()) after = list->end();
        const uint64_t start = (after - 1)->address;
        cursor.current = size_t(std::lower_bound(list->begin(), after, start, above) - list->begin());
        cursor.next = size_t(after - list->begin());
        return true;
    }
    // Leaves the current range even if it still holds the address, so seek again only once
    // CodeRangeHolds says no.
    cursor.current = cursor.next;
    while (cursor.current < end) {
        const uint64_t start = (*list)[cursor.current].address;
        size_t next = cursor.current + 1;
        while (next < end && (*list)[next].address == start) ++next;
        cursor.next = next;
        if (next == end) return true;
        if (start <= address && address < (*list)[next].address) return true;
        ++cursor.current;
    }
    cursor.next = end;
    return false;
}

bool CodeRangeHolds(const ZpMappingSymList& list, const CodeRangeCursor& cursor, uint64_t address) {
    // Covers an empty list and a walk that has run out.
    if (cursor.current >= list.size()) return false;
    if (address < list[cursor.current].address) return false;
    return CodeRangeIsLast(list, cursor) || address < list[cursor.next].address;
}

uint64_t CodeRangeEnd(const ZpMappingSymList& list, const CodeRangeCursor& cursor, uint64_t openEnd) {
    return CodeRangeIsLast(list, cursor) ? openEnd : list[cursor.next].address;
}

void AddCheckedCallInf(Mpu& analyser, MpuReader* reader, uint32_t kind, uint64_t fromAddress,
                       const ZpSymNode& function, uint64_t toAddress, uint64_t targetId, uint32_t stackDepth) {
    if (kind == ZCK_CALL || kind == ZCK_CALB || kind == ZCK_CALX) {
        // Id 0 or a failed lookup proves nothing, so the relation goes on.
        ZpSymNode target;
        if (reader && targetId != 0 && reader->GetSymNodeById(targetId, target) &&
            IsDataSymbolKind(FoldSymbolKind(target.kind)))
            return;
    }
    Zp_Addr from;
    from.address = fromAddress;
    analyser.AddCallInf(kind, from, function.m_Id, toAddress, targetId, stackDepth);
}
