/*
 * Turns the counters of a node pair into what the relation lists show, filter, sort, search and
 * export. The column tables are narrowed to one or two builds by RelationLayout; a column's side
 * and value tell RelationCellValue and RelationTextLine what to read, and its position in the
 * layout is what RelationSortCode turns into bit flags. RelationSortDirection adds the direction
 * bit, then SortRelationRecords reorders the records and stores its code. That stored code is
 * shared by the whole process and breaks the ties of the next sort, so earlier sorts show in later
 * ones.
 */
#include "views/relation_lists/relation_pair_model.h"

#include <algorithm>

// The low 20 bits of the result are zero, and a pair keeps a key of its own while key 1 is below
// 2^24 and key 2 below 2^20. Keys 1 and 2 give 0x10000200000.
std::uint64_t RelationPairKey(std::uint64_t graphKey1, std::uint64_t graphKey2) {
    return ((graphKey1 << 20) + graphKey2) << 20;
}

namespace {

using V = RelationValue;
constexpr std::uint8_t L = 0, R = 1;

// Filter 0 keeps a name column in both build modes.
RelationColumn Name(unsigned caption, std::uint8_t side) { return {0, caption, L, 150, side, V::Name}; }
RelationColumn Count(std::uint8_t filter, unsigned caption, std::uint8_t align, std::uint8_t side, V value) {
    return {filter, caption, align, 75, side, value};
}

// The nine count columns of one side in the order the detailed tables give
// them for the side that comes first (functions, variables, totals) or
// second (totals, variables, functions).
void FirstGroups(std::vector<RelationColumn>& t, std::uint8_t side, const unsigned (&ids)[9], std::uint8_t align) {
    const V values[9] = {V::FBoth, V::F1, V::F2, V::VBoth, V::V1, V::V2, V::Total, V::Sum1, V::Sum2};
    // Each group of three starts with the combined value, kept for one build (filter 1), followed
    // by its two per-build values, kept for two builds (filter 2). Nine entries thus leave three
    // columns or six, and ids must follow the same order as values.
    for (int i = 0; i < 9; ++i) t.push_back(Count(i % 3 == 0 ? 1 : 2, ids[i], align, side, values[i]));
}
// Puts the totals first, so that the totals of both sides meet in the middle of the table.
void SecondGroups(std::vector<RelationColumn>& t, std::uint8_t side, const unsigned (&ids)[9], std::uint8_t align) {
    const V values[9] = {V::Total, V::Sum1, V::Sum2, V::VBoth, V::V1, V::V2, V::FBoth, V::F1, V::F2};
    for (int i = 0; i < 9; ++i) t.push_back(Count(i % 3 == 0 ? 1 : 2, ids[i], align, side, values[i]));
}

// The mode's own side comes first and aligns left, the other side follows and aligns right, while
// name 1 stays leftmost and name 2 rightmost in either mode.
std::vector<RelationColumn> Detailed(bool incoming) {
    std::vector<RelationColumn> t{Name(21, 1)};
    if (incoming) {
        FirstGroups(t, 1, {25, 26, 27, 28, 29, 30, 22, 23, 24}, L);
        SecondGroups(t, 2, {32, 33, 34, 38, 39, 40, 35, 36, 37}, R);
    } else {
        // The fourth entry has no text of its own: string 37 says the same.
        FirstGroups(t, 2, {46, 47, 37, 49, 50, 51, 43, 44, 45}, L);
        SecondGroups(t, 1, {52, 53, 54, 58, 59, 60, 55, 56, 57}, R);
    }
    t.push_back(Name(31, 2));
    return t;
}

std::vector<RelationColumn> Simple(bool incoming) {
    const std::uint8_t first = incoming ? 1 : 2, second = incoming ? 2 : 1;
    // Caption ids run in threes from a and b: total, build 1, build 2.
    const unsigned a = incoming ? 22 : 43, b = incoming ? 32 : 52;
    return {Name(21, 1),
            Count(1, a, L, first, V::Total),      Count(2, a + 1, L, first, V::Sum1),
            Count(2, a + 2, L, first, V::Sum2),   Count(1, b, R, second, V::Total),
            Count(2, b + 1, R, second, V::Sum1),  Count(2, b + 2, R, second, V::Sum2),
            Name(31, 2)};
}

const RelationPairSide& SideOf(const RelationPairRecord& r, std::uint8_t side) { return side == 2 ? r.side2 : r.side1; }

// Counters are stored unsigned but shown, summed and sorted as signed, so 0xFFFFFFFF reads as -1.
std::int32_t I(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// Maps one code unit to one, so a text keeps its length. U+00D7 is the multiplication sign and
// U+03A2 is unassigned, so both are left out of their ranges. Letters outside the listed ranges,
// such as U+0100, come back unchanged.
char16_t LowerUnit(char16_t c) {
    if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return char16_t(c + 32);
    if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
    if (c >= 0xFF21 && c <= 0xFF3A) return char16_t(c + 32);  // full-width Latin
    return c;
}

bool IsMissing(const char16_t* text) { return !text || !*text; }

}  // namespace

const std::vector<RelationColumn>& RelationColumnTable(bool detailed, bool incoming) {
    // The index below relies on this order: detailed adds 2 and incoming adds 1. The tables are
    // built at the first call and live to the end of the program, so returned references stay
    // valid.
    static const std::vector<RelationColumn> tables[4] = {Simple(false), Simple(true), Detailed(false), Detailed(true)};
    return tables[(detailed ? 2 : 0) + (incoming ? 1 : 0)];
}

// A position in the result is the column number RelationSortCode expects, so both need the same
// three flags. Detailed tables leave 8 columns for one build and 14 for two, simple ones 4 and 6.
std::vector<RelationColumn> RelationLayout(bool detailed, bool incoming, bool twoBuilds) {
    std::vector<RelationColumn> out;
    for (const RelationColumn& c : RelationColumnTable(detailed, incoming))
        if (c.filter == 0 || c.filter == (twoBuilds ? 2 : 1)) out.push_back(c);
    return out;
}

std::int32_t RelationSideSum(const RelationPairSide& s, bool build2) {
    return build2 ? I(s.f2) + I(s.v2) : I(s.f1) + I(s.v1);
}

std::int32_t RelationCellValue(const RelationPairRecord& record, const RelationColumn& column) {
    const RelationPairSide& s = SideOf(record, column.side);
    switch (column.value) {
    case V::Name: return 0;
    case V::F1: return I(s.f1);
    case V::F2: return I(s.f2);
    case V::V1: return I(s.v1);
    case V::V2: return I(s.v2);
    case V::FBoth: return I(s.f1) + I(s.f2);
    case V::VBoth: return I(s.v1) + I(s.v2);
    case V::Total: return I(s.f1) + I(s.f2) + I(s.v1) + I(s.v2);
    case V::Sum1: return RelationSideSum(s, false);
    case V::Sum2: return RelationSideSum(s, true);
    }
    return 0;
}

bool RelationCellChanged(const RelationPairRecord& record, const RelationColumn& column) {
    const RelationPairSide& s = SideOf(record, column.side);
    switch (column.value) {
    case V::Name: return false;
    case V::F1: case V::F2: case V::FBoth: return s.f1 != s.f2;
    case V::V1: case V::V2: case V::VBoth: return s.v1 != s.v2;
    // Compares sums, so a move between kinds goes unseen here: F1 1, V1 0 against F2 0, V2 1 is 1
    // in both builds, although the F and V cells count as changed.
    case V::Total: case V::Sum1: case V::Sum2: return RelationSideSum(s, false) != RelationSideSum(s, true);
    }
    return false;
}

std::u16string_view RelationFileNamePart(std::u16string_view text) {
    // A slash counts only when the text has no backslash: a\b/c.c gives b/c.c. A text that ends in
    // the separator gives an empty part.
    std::size_t cut = text.rfind(u'\\');
    if (cut == std::u16string_view::npos) cut = text.rfind(u'/');
    return cut == std::u16string_view::npos ? text : text.substr(cut + 1);
}

std::u16string RelationDisplayName(const char16_t* text, bool fileNameOnly) {
    // Has to come before the view is made, since a string view cannot be built from a null
    // pointer.
    if (IsMissing(text)) return kUnclearName;
    const std::u16string_view t(text);
    return std::u16string(fileNameOnly ? RelationFileNamePart(t) : t);
}

std::u16string RelationLower(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = LowerUnit(c);
    return out;
}

bool RelationRowPasses(const RelationPairRecord& r, const std::u16string& name1, const std::u16string& name2,
                       const RelationFilter& filter) {
    // filter.text must arrive lower-cased, because only the names are lowered here; a match in
    // either name is enough.
    if (!filter.text.empty() && RelationLower(name1).find(filter.text) == std::u16string::npos &&
        RelationLower(name2).find(filter.text) == std::u16string::npos)
        return false;
    // Compares the counters one by one instead of the sums, so a row can pass although its cells
    // in the simple list show no change.
    if (filter.changedOnly && filter.comparison && r.side1.f1 == r.side1.f2 && r.side1.v1 == r.side1.v2 &&
        r.side2.f1 == r.side2.f2 && r.side2.v1 == r.side2.v2)
        return false;
    return true;
}

// Detailed, incoming, two builds, column 8 is Sum2 of side 2: 0x04000000 with the side bit
// 0x01000000 and, for cut names, 0x40000000 gives 0x45000000.
std::uint32_t RelationSortCode(bool detailed, bool incoming, bool comparison, int column, bool fileNameOnly) {
    const std::vector<RelationColumn> layout = RelationLayout(detailed, incoming, comparison);
    std::uint32_t code = 0;
    if (column >= 0 && column < int(layout.size())) {
        const RelationColumn& c = layout[std::size_t(column)];
        switch (c.value) {
        case V::Name: code = kSortName; break;
        // The combined columns of a one-build layout share the code of build 1's counter, as Total
        // below shares that of Sum1.
        case V::F1: case V::FBoth: code = 0; break;
        case V::F2: code = 1; break;
        case V::V1: case V::VBoth: code = 2; break;
        case V::V2: code = 3; break;
        case V::Total: case V::Sum1: code = kSortSum1; break;
        case V::Sum2: code = kSortSum2; break;
        }
        if (c.side == 2) code |= kSortSide2;
    }
    if (fileNameOnly) code |= kSortCutNames;
    return code;
}

// Returns a reference, so callers both read and write the code. It starts at 0, which breaks the
// ties of the first sort by F1 of side 1, ascending.
std::uint32_t& LastRelationSortCode() {
    static std::uint32_t code = 0;
    return code;
}

std::uint32_t RelationSortDirection::Click(int column, std::uint32_t code) {
    // The bit is set while the column's latest click sorted ascending. Column 8 uses 0x100: the
    // first click sets it, the second clears it and adds bit 31. Columns 32 apart share a bit, and
    // the unsigned cast keeps the shift in range for -1.
    const std::uint32_t bit = 1u << (unsigned(column) % 32);
    if (m_ascending & bit) {
        m_ascending &= ~bit;
        return code | kSortDescending;
    }
    m_ascending |= bit;
    return code & ~kSortDescending;
}

namespace {

std::int32_t Counter(const RelationPairSide& s, std::uint32_t code) {
    // The sum flags go first: their codes leave the low two bits at 0, which would otherwise read
    // as F1.
    if (code & kSortSum1) return RelationSideSum(s, false);
    if (code & kSortSum2) return RelationSideSum(s, true);
    switch (code & 3) {
    case 0: return I(s.f1);
    case 1: return I(s.f2);
    case 2: return I(s.v1);
    default: return I(s.v2);
    }
}

// Compares code units without a locale, so B sorts before a. The result is held to -1, 0 or 1, so
// that negating it for a descending sort cannot overflow.
int CompareUnits(std::u16string_view a, std::u16string_view b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// What a sort code compares of one record, taken once per record and sort:
// a counter, or a name (cut, or full with a missing text apart).
struct SortKey {
    std::int32_t value = 0;
    bool missing = false;
    // A view, not a copy: the name text has to stay alive until the comparison or sort is over.
    std::u16string_view text;
};

SortKey KeyOf(std::uint32_t code, const RelationPairRecord& r, const RelationNameText& names) {
    SortKey k;
    const bool side2 = code & kSortSide2;
    if (!(code & kSortName)) {
        k.value = Counter(side2 ? r.side2 : r.side1, code);
        return k;
    }
    // An empty names function makes the name missing. A missing name sorts as its placeholder text
    // when names are cut, but sets a flag when they are full, which lets CompareKeys put it first
    // in both directions.
    const char16_t* t = names ? names(side2 ? r.side2.nameId : r.side1.nameId) : nullptr;
    if (code & kSortCutNames) k.text = IsMissing(t) ? std::u16string_view(kUnclearName) : RelationFileNamePart(t);
    else if (IsMissing(t)) k.missing = true;
    else k.text = t;
    return k;
}

int CompareKeys(std::uint32_t code, const SortKey& a, const SortKey& b) {
    const bool descending = code & kSortDescending;
    if (!(code & kSortName)) {
        const int c = a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
        return descending ? -c : c;
    }
    // A missing full text comes first whichever the direction.
    if (a.missing || b.missing) return a.missing == b.missing ? 0 : (a.missing ? -1 : 1);
    const int c = CompareUnits(a.text, b.text);
    return descending ? -c : c;
}

}  // namespace

int CompareRelationRecords(std::uint32_t code, const RelationPairRecord& a, const RelationPairRecord& b,
                           const RelationNameText& names, std::uint32_t last) {
    const int c = CompareKeys(code, KeyOf(code, a, names), KeyOf(code, b, names));
    // The tie-break follows the direction bit in last, not the one in code.
    return c != 0 ? c : CompareKeys(last, KeyOf(last, a, names), KeyOf(last, b, names));
}

void SortRelationRecords(std::vector<RelationPairRecord>& records, std::uint32_t code, const RelationNameText& names) {
    const std::uint32_t last = LastRelationSortCode();
    // The sort moves small entries of a key and the record's index, and never
    // asks for a name twice.
    struct Entry {
        SortKey key;
        std::uint32_t index;
    };
    const std::size_t n = records.size();
    std::vector<Entry> entries(n);
    // The index is 32 bits wide and 0xFFFFFFFF serves as the marker below, so the list has to stay
    // shorter than that.
    for (std::size_t i = 0; i < n; ++i) entries[i] = {KeyOf(code, records[i], names), std::uint32_t(i)};
    std::sort(entries.begin(), entries.end(),
              [&](const Entry& x, const Entry& y) { return CompareKeys(code, x.key, y.key) < 0; });
    // Rows of equal keys go by the previous sort's key, taken only for them.
    for (std::size_t b = 0; b < n;) {
        std::size_t e = b + 1;
        while (e < n && CompareKeys(code, entries[b].key, entries[e].key) == 0) ++e;
        if (e - b > 1) {
            // Replacing the keys does not disturb the outer scan, which goes on at e. Rows that
            // tie on both codes end in no fixed order, as std::sort is not stable.
            for (std::size_t k = b; k < e; ++k) entries[k].key = KeyOf(last, records[entries[k].index], names);
            std::sort(entries.begin() + std::ptrdiff_t(b), entries.begin() + std::ptrdiff_t(e),
                      [&](const Entry& x, const Entry& y) { return CompareKeys(last, x.key, y.key) < 0; });
        }
        b = e;
    }
    // Into the new order in place, one cycle of the permutation at a time.
    constexpr std::uint32_t kPlaced = 0xFFFFFFFFu;
    // entries[j].index names the record that belongs at j. With A, B, C and indices 2, 0, 1, A is
    // set aside, C goes to 0, B to 2 and A to 1, which closes the cycle; positions 1 and 2 are
    // then marked and skipped.
    for (std::size_t j = 0; j < n; ++j) {
        if (entries[j].index == kPlaced) continue;
        if (entries[j].index == j) {
            entries[j].index = kPlaced;
            continue;
        }
        RelationPairRecord first = records[j];
        std::size_t at = j;
        for (;;) {
            const std::size_t from = entries[at].index;
            entries[at].index = kPlaced;
            if (from == j) {
                records[at] = first;
                break;
            }
            records[at] = records[from];
            at = from;
        }
    }
    // Written last, since the tie-break above needs the earlier code.
    LastRelationSortCode() = code;
}

std::u16string QuoteRelationName(const std::u16string& name) {
    std::u16string out(1, u'"');
    for (char16_t c : name) {
        out += c;
        if (c == u'"') out += c;
    }
    out += u'"';
    return out;
}

std::u16string RelationTextLine(const RelationPairRecord& record, const std::vector<RelationColumn>& layout,
                                const std::u16string& name1, const std::u16string& name2, char16_t separator) {
    std::u16string line = QuoteRelationName(name1);
    for (const RelationColumn& c : layout) {
        // The names arrive as arguments, already cut or full as the caller chose, and frame the
        // line; the layout supplies just the counts.
        if (c.value == V::Name) continue;
        line += separator;
        // to_string gives ASCII digits and a minus sign, so each char widens to one char16_t
        // unchanged.
        const std::string n = std::to_string(RelationCellValue(record, c));
        line.append(n.begin(), n.end());
    }
    line += separator;
    line += QuoteRelationName(name2);
    return line;
}

bool RelationCopyFull(std::size_t collectedChars, int rows) { return collectedChars > 1073641823u && rows > 20000; }

// With 8 columns, focus in column 3 searches column 0 and focus in column 4 searches column 7.
int RelationSearchColumn(int focusedColumn, int columnCount) {
    return RelationRightHalf(focusedColumn, columnCount) ? std::max(columnCount - 1, 0) : 0;
}

// Integer division puts the middle column of an odd count in the right half, such as column 2 of
// 5.
int RelationRightHalf(int focusedColumn, int columnCount) { return focusedColumn >= columnCount / 2 ? 1 : 0; }

// With rows 10 to 14 visible, row 7 gives 6, so one row stays above it; row 20 gives 16 and
// becomes the last visible row; row 12 gives -1. The clamp keeps a found row 0 from returning -1,
// which would mean no scrolling.
int RelationFoundTopRow(int foundRow, int firstVisible, int visibleCount) {
    if (foundRow < firstVisible) return std::max(foundRow - 1, 0);
    if (foundRow > firstVisible + visibleCount - 1) return std::max(foundRow - visibleCount + 1, 0);
    return -1;
}
