// Which member and element rows go below a variable row, and the access
// kinds such rows show, from plain facts about the row's members: the view
// gathers the flags of the functions above the row and asks here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// An edge's relation kinds as an access kind: read 0x80 or 0x40000, write
// 0x100 or 0x80000, else a reference 0x20, 0x10000 or 0x10 is "other" (4).
int EdgeAccessKind(std::uint32_t kinds);

// The bytes a member covers: a bit-field member (kind 12) counts its bits
// rounded up to whole bytes.
std::uint64_t MemberRangeBytes(unsigned symbolKind, std::uint64_t size);

// Union types, variables and members, detected or not (low byte counts);
// defined beside the member access check, which shares it.
bool IsUnionSymbolKind(unsigned symbolKind);

struct MemberAccess {
    std::uint64_t offset = 0;  // inside the enclosing structure
    bool isStatic = false;
    std::uint32_t flags = 0;   // what the functions above the row do in its range
};

// The members to insert, by index. With `narrow` (the functions above count)
// only the accessed ones, once some member is accessed and the row has one
// member or an accessed instance member off offset 0; every member otherwise.
std::vector<std::size_t> MembersToInsert(const std::vector<MemberAccess>& members, bool narrow);

// The accessed elements in table order; none accessed: the first alone.
std::vector<std::size_t> ElementsToInsert(const std::vector<std::uint32_t>& flags);
