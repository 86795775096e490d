/*
 * Picks the rows inserted below a variable row from access flags gathered beforehand, and reduces
 * relation bits to the small access kind that such rows show. Both pickers return indexes in
 * ascending input order.
 */
#include "views/call_stack/member_rows.h"

#include <algorithm>

int EdgeAccessKind(std::uint32_t kinds) {
    const bool read = kinds & (0x80u | 0x40000u);
    const bool write = kinds & (0x100u | 0x80000u);
    if (read && write) return 3;
    if (read) return 1;
    if (write) return 2;
    return (kinds & (0x20u | 0x10000u | 0x10u)) ? 4 : 0;
}

std::uint64_t MemberRangeBytes(unsigned symbolKind, std::uint64_t size) {
    // The size counts bits here: 9 bits give (9 - 1) / 8 + 1 = 2 bytes. The zero test keeps size -
    // 1 from wrapping.
    if (symbolKind == 12) return size ? (size - 1) / 8 + 1 : 0;
    return size;
}


std::vector<std::size_t> MembersToInsert(const std::vector<MemberAccess>& members, bool narrow) {
    std::vector<std::size_t> all(members.size()), accessed;
    for (std::size_t i = 0; i < members.size(); ++i) {
        all[i] = i;
        if (members[i].flags) accessed.push_back(i);
    }
    if (!narrow || accessed.empty()) return all;
    // A first member alone tells nothing: a pointer to the whole reads there too.
    const bool telling = members.size() == 1 || std::any_of(accessed.begin(), accessed.end(), [&](std::size_t i) {
                             return !members[i].isStatic && members[i].offset != 0;
                         });
    // Three members of which the one at offset 0 alone is accessed give all three indexes back.
    return telling ? accessed : all;
}

std::vector<std::size_t> ElementsToInsert(const std::vector<std::uint32_t>& flags) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) out.push_back(i);
    if (out.empty() && !flags.empty()) out.push_back(0);
    return out;
}
