// Helpers the ARM and AArch64 analysers share: the cursor over a section's
// mapping ranges ($a/$t/$d/$x regions) and the relation record with the
// data-target check for calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mpu.h"
#include "mpu_reader.h"

// Position in a mapping list. `next == list.size()` is the open end: the
// current range then runs to the end of whatever is being walked.
struct CodeRangeCursor {
    size_t current = 0;
    size_t next = 0;
    bool started = false;  // false: the next seek starts a new walk
};

// Moves the cursor to the range holding the address. A new walk starts at
// the first range; later calls go on from the previous next range, so a walk
// over rising addresses only moves forward. True when the current range is
// the last one (whatever the address) or holds the address. The list is in
// address order (the readers sort it), so a new walk is a binary search.
bool SeekCodeRange(const ZpMappingSymList* list, uint64_t address, CodeRangeCursor& cursor);

// The current range holds the address (the last range: from its start on).
bool CodeRangeHolds(const ZpMappingSymList& list, const CodeRangeCursor& cursor, uint64_t address);

// Where the current range ends: the next range's start, or openEnd for the
// last range.
uint64_t CodeRangeEnd(const ZpMappingSymList& list, const CodeRangeCursor& cursor, uint64_t openEnd);

inline bool CodeRangeIsLast(const ZpMappingSymList& list, const CodeRangeCursor& cursor) {
    return cursor.next >= list.size();
}

// Adds a relation of the function. A call, tail call or computed call to a
// variable or field is a misread data word, never a call: it is dropped.
// Everything else goes to Mpu::AddCallInf, which drops target id 0.
void AddCheckedCallInf(Mpu& analyser, MpuReader* reader, uint32_t kind, uint64_t fromAddress,
                       const ZpSymNode& function, uint64_t toAddress, uint64_t targetId, uint32_t stackDepth);
