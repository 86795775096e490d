// The rows of the file and class relation lists without any widget: the
// pair records, the pair key, the column tables of both lists, cell values
// and colours, names, the filter, the sort codes and their comparison, the
// text lines of the exports, and the scrolling of a found row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// One node of a pair and the relations into it, per kind and build.
struct RelationPairSide {
    std::uint64_t graphKey = 0;
    std::uint64_t nameId = 0;
    std::uint8_t kind = 0;
    std::uint32_t f1 = 0, f2 = 0, v1 = 0, v2 = 0;
};

// Side 1 counts the relations into node 1 (incoming), side 2 those from
// node 1 into node 2 (outgoing).
struct RelationPairRecord {
    RelationPairSide side1, side2;
};

// ((key 1 << 20) + key 2) << 20 in 64 bits; the overflowing bits go, as the
// files that store it expect.
std::uint64_t RelationPairKey(std::uint64_t graphKey1, std::uint64_t graphKey2);

// What a cell shows of one side.
enum class RelationValue : std::uint8_t {
    Name,
    F1, F2, V1, V2,
    FBoth,  // F1 + F2
    VBoth,  // V1 + V2
    Total,  // F1 + F2 + V1 + V2
    Sum1,   // F1 + V1
    Sum2,   // F2 + V2
};

struct RelationColumn {
    std::uint8_t filter = 0;  // 0 always, 1 one build only, 2 two builds only
    unsigned caption = 0;     // string id
    std::uint8_t align = 0;   // 0 left, 1 right
    int width = 75;
    std::uint8_t side = 1;    // 1 or 2
    RelationValue value = RelationValue::Name;
};

// The full table of a list (detailed or simple) in a count mode.
const std::vector<RelationColumn>& RelationColumnTable(bool detailed, bool incoming);
// The columns kept for one or two builds, left to right.
std::vector<RelationColumn> RelationLayout(bool detailed, bool incoming, bool twoBuilds);

// The signed value of a count cell (names give 0).
std::int32_t RelationCellValue(const RelationPairRecord& record, const RelationColumn& column);
// In comparison mode: whether the cell's two per-build values differ.
bool RelationCellChanged(const RelationPairRecord& record, const RelationColumn& column);
// Sums of a side: build 1 or build 2.
std::int32_t RelationSideSum(const RelationPairSide& side, bool build2);

// The text of a name identifier; null when there is none.
using RelationNameText = std::function<const char16_t*(std::uint64_t nameId)>;

inline constexpr char16_t kUnclearName[] = u"<<<UNCLEAR>>>";

// The part after the last "\", else after the last "/"; all when neither.
std::u16string_view RelationFileNamePart(std::u16string_view text);
// The name shown: the text, or "<<<UNCLEAR>>>" when it is missing or empty;
// cut to its file-name part when asked.
std::u16string RelationDisplayName(const char16_t* text, bool fileNameOnly);

// Lower case of the letters a filter sees (Latin, Greek, Cyrillic, full-width).
std::u16string RelationLower(std::u16string_view text);

struct RelationFilter {
    std::u16string text;       // already lower-cased; empty: none
    bool changedOnly = false;  // the check box
    bool comparison = false;   // project mode 2
};
// Whether the row of the record is shown under the filter.
bool RelationRowPasses(const RelationPairRecord& record, const std::u16string& name1, const std::u16string& name2,
                       const RelationFilter& filter);

// ---- sort codes ----
inline constexpr std::uint32_t kSortSide2 = 1u << 24;
inline constexpr std::uint32_t kSortSum1 = 1u << 25;
inline constexpr std::uint32_t kSortSum2 = 1u << 26;
inline constexpr std::uint32_t kSortName = 1u << 27;
inline constexpr std::uint32_t kSortCutNames = 1u << 30;
inline constexpr std::uint32_t kSortDescending = 1u << 31;

// The code of a column of the layout (without the direction); a column
// outside the layout sorts as in.F1.
std::uint32_t RelationSortCode(bool detailed, bool incoming, bool comparison, int column, bool fileNameOnly);

// The latest sort of either list (shared by both).
std::uint32_t& LastRelationSortCode();

// The direction of header clicks: first ascending, then descending, then
// ascending again; Reset after a load.
class RelationSortDirection {
public:
    // The code with bit 31 for a descending sort.
    std::uint32_t Click(int column, std::uint32_t code);
    void Reset() { m_ascending = 0; }
    std::uint32_t Mask() const { return m_ascending; }

private:
    std::uint32_t m_ascending = 0;
};

// Negative, 0 or positive; equal keys are compared once more by `last`.
int CompareRelationRecords(std::uint32_t code, const RelationPairRecord& a, const RelationPairRecord& b,
                           const RelationNameText& names, std::uint32_t last);
// Sorts and stores the code as the last sort code.
void SortRelationRecords(std::vector<RelationPairRecord>& records, std::uint32_t code, const RelationNameText& names);

// ---- text lines ----
// A name in double quotes with each inner quote doubled.
std::u16string QuoteRelationName(const std::u16string& name);
// "name 1", the values of the layout, "name 2", joined by the separator.
std::u16string RelationTextLine(const RelationPairRecord& record, const std::vector<RelationColumn>& layout,
                                const std::u16string& name1, const std::u16string& name2, char16_t separator);

// Whether copying rows stops collecting: past 1,073,641,823 characters, and
// only once more than 20,000 rows were collected.
bool RelationCopyFull(std::size_t collectedChars, int rows);

// ---- find ----
// The search column: 0 when the focused column lies in the left half, else the last.
int RelationSearchColumn(int focusedColumn, int columnCount);
// 1 when the column lies in the right half (the side flag of a payload).
int RelationRightHalf(int focusedColumn, int columnCount);
// The first visible row after the found row was scrolled into view; -1 when
// it is visible already.
int RelationFoundTopRow(int foundRow, int firstVisible, int visibleCount);
