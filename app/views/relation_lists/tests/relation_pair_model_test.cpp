// The widget-free model of the relation lists: keys, column tables, sort
// codes and their order, names, filter, cell colours, text lines and find.
#include "views/relation_lists/relation_pair_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// Name id and graph key get the same number, so a test can recognise a record by either. The sides
// are copies: their counters are kept, and only the ids are overwritten.
RelationPairRecord Rec(std::uint64_t id1, std::uint64_t id2, RelationPairSide in = {}, RelationPairSide out = {}) {
    in.nameId = id1;
    out.nameId = id2;
    in.graphKey = id1;
    out.graphKey = id2;
    return {in, out};
}
RelationPairSide Counts(std::uint32_t f1, std::uint32_t f2, std::uint32_t v1, std::uint32_t v2) {
    RelationPairSide s;
    s.f1 = f1, s.f2 = f2, s.v1 = v1, s.v2 = v2;
    return s;
}

// Key 1 moves up by 40 bits and key 2 by 20, so (1, 2) gives 0x10000200000. The largest 20-bit key
// 2, 0xFFFFF, just fills the space below key 1. Since high bits are lost, different pairs can
// share a key: (0x1000000, 5) and (0, 5) both give 5 << 20.
TEST(RelationPairKey, ShiftsTwiceAndDropsTheOverflow) {
    const struct {
        std::uint64_t k1, k2, key;
    } cases[] = {
        {0, 0, 0},
        {1, 2, ((1ull << 20) + 2) << 20},
        {3, 0xFFFFF, ((3ull << 20) + 0xFFFFF) << 20},
        // Bits above 64 go: 0x1000000 << 40 leaves nothing of key 1.
        {0x1000000, 5, 5ull << 20},
        {0xFFFFFFFFFFFFFFFFull, 0, 0xFFFFFF0000000000ull},
    };
    for (const auto& c : cases) EXPECT_EQ(RelationPairKey(c.k1, c.k2), c.key) << c.k1 << "," << c.k2;
}

// The captions are string numbers in the order of the columns. A direction only changes which
// side's counts come first: caption 21 opens and 31 closes the row in each layout.
TEST(RelationColumns, LayoutsOfBothListsModesAndBuilds) {
    const struct {
        bool detailed, incoming, two;
        std::vector<unsigned> captions;
    } cases[] = {
        {true, true, false, {21, 25, 28, 22, 32, 38, 35, 31}},
        {true, false, false, {21, 46, 49, 43, 52, 58, 55, 31}},
        {false, true, false, {21, 22, 32, 31}},
        {false, false, false, {21, 43, 52, 31}},
        {true, true, true, {21, 26, 27, 29, 30, 23, 24, 33, 34, 39, 40, 36, 37, 31}},
        // The outgoing third column has no text of its own: string 37.
        {true, false, true, {21, 47, 37, 50, 51, 44, 45, 53, 54, 59, 60, 56, 57, 31}},
        {false, true, true, {21, 23, 24, 33, 34, 31}},
        {false, false, true, {21, 44, 45, 53, 54, 31}},
    };
    for (const auto& c : cases) {
        std::vector<unsigned> got;
        std::size_t right = 0;
        for (const RelationColumn& col : RelationLayout(c.detailed, c.incoming, c.two)) {
            got.push_back(col.caption);
            right += col.align;
            EXPECT_EQ(col.width, col.value == RelationValue::Name ? 150 : 75);
        }
        // The two name columns are taken off first: of 14 columns 12 are counts and 6 stand right,
        // of 4 columns 2 are counts and 1 stands right.
        EXPECT_EQ(got, c.captions) << c.detailed << c.incoming << c.two;
        // The second side's counts stand right-aligned: half of the counts.
        EXPECT_EQ(right, (got.size() - 2) / 2);
    }
    // The full tables cover one build and two together: 8 + 14 columns with the two names counted
    // once make 20, and 4 + 6 make 8 in the same way.
    EXPECT_EQ(RelationColumnTable(true, true).size(), 20u);
    EXPECT_EQ(RelationColumnTable(false, false).size(), 8u);
}

// A cell counts as changed when the values of the two builds differ, and a sum is compared as a
// sum. The name columns have the value 0 and never count as changed here.
TEST(RelationColumns, CellValuesAndChangedCells) {
    const RelationPairRecord r = Rec(1, 2, Counts(1, 2, 3, 3), Counts(4, 4, 5, 7));
    // Two builds, detailed, incoming: in F1 F2 V1 V2 S1 S2, out S1 S2 V1 V2 F1 F2.
    const std::vector<RelationColumn> two = RelationLayout(true, true, true);
    // Side 1 sums to 1 + 3 = 4 and 2 + 3 = 5, side 2 to 4 + 5 = 9 and 4 + 7 = 11. These sums stand
    // next to each other in the middle of the row.
    const std::int32_t values[] = {0, 1, 2, 3, 3, 4, 5, 9, 11, 5, 7, 4, 4, 0};
    const bool changed[] = {false, true, true, false, false, true, true, true, true, true, true, false, false, false};
    ASSERT_EQ(two.size(), 14u);
    for (std::size_t c = 0; c < two.size(); ++c) {
        EXPECT_EQ(RelationCellValue(r, two[c]), values[c]) << c;
        EXPECT_EQ(RelationCellChanged(r, two[c]), changed[c]) << c;
    }
    // One build: sums over both builds' counters.
    const std::vector<RelationColumn> one = RelationLayout(true, false, false);
    // Outgoing, so side 2 comes first: 4 + 4 = 8, 5 + 7 = 12, together 20. Then side 1 in reverse:
    // the total 9, then 3 + 3 = 6 and 1 + 2 = 3.
    const std::int32_t oneValues[] = {0, 8, 12, 20, 9, 6, 3, 0};
    for (std::size_t c = 0; c < one.size(); ++c) EXPECT_EQ(RelationCellValue(r, one[c]), oneValues[c]) << c;
}

// The cut is at the last backslash, and at the last slash only if there is no backslash. A missing
// and an empty text are shown alike, whether names are cut or not.
TEST(RelationNames, CutUnclearAndLowered) {
    const struct {
        const char16_t* text;
        bool cut;
        std::u16string shown;
    } cases[] = {
        {u"C:\\src\\a.c", true, u"a.c"},
        {u"/relations/src/b.c", true, u"b.c"},
        {u"dir\\sub/x.c", true, u"sub/x.c"},  // the last backslash wins over slashes
        {u"plain", true, u"plain"},
        {u"/relations/src/b.c", false, u"/relations/src/b.c"},
        {nullptr, true, u"<<<UNCLEAR>>>"},
        {u"", false, u"<<<UNCLEAR>>>"},
    };
    for (const auto& c : cases) EXPECT_EQ(RelationDisplayName(c.text, c.cut), c.shown);
    // Lowering has to reach beyond ASCII, to Greek, Cyrillic and full-width letters; the other
    // characters stay as they are.
    EXPECT_EQ(RelationLower(u"AbC.C ÄΣЖ Ｆ"), u"abc.c äσж ｆ");
}

// The filter holds its text, the "changed only" switch and whether two builds are compared. An
// empty text lets any name pass. The texts here are in lower case already, and the names are
// matched against them in whatever case they come.
TEST(RelationFilter, EitherNameIgnoringCaseAndChangedOnlyInComparison) {
    const RelationPairRecord same = Rec(1, 2, Counts(1, 1, 2, 2), Counts(0, 0, 3, 3));
    // Differs from the record above in a single counter, 0 against 1, which is enough to make the
    // row a changed one.
    const RelationPairRecord other = Rec(1, 2, Counts(1, 1, 2, 2), Counts(0, 1, 3, 3));
    const struct {
        const char* what;
        const RelationPairRecord* r;
        std::u16string n1, n2;
        RelationFilter f;
        bool shown;
    } cases[] = {
        {"no filter", &same, u"a.c", u"b.c", {}, true},
        {"name 2 in upper case", &same, u"a.c", u"MAIN.C", {u"ma", false, false}, true},
        {"name 1", &same, u"Util.c", u"b.c", {u"til", false, false}, true},
        {"neither", &same, u"a.c", u"b.c", {u"zz", false, false}, false},
        {"unchanged, comparison", &same, u"a.c", u"b.c", {u"", true, true}, false},
        {"unchanged, one build", &same, u"a.c", u"b.c", {u"", true, false}, true},
        {"changed out.F", &other, u"a.c", u"b.c", {u"", true, true}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(RelationRowPasses(*c.r, c.n1, c.n2, c.f), c.shown) << c.what;
}

// The code is put together from parts. 0x40000000 stands for cut names and is set for count
// columns too, 0x08000000 for a name, 0x01000000 for side 2. The low bits 0 to 3 choose the
// counter F1, F2, V1 or V2. So 0x49000000 is the cut name of side 2, and 0x41000001 is out.F2.
TEST(RelationSort, CodesOfColumns) {
    const struct {
        bool detailed, incoming, comparison;
        int column;
        bool cut;
        std::uint32_t code;
    } cases[] = {
        {true, true, false, 3, true, 0x42000000},   // in total sorts by in.F1 + in.V1
        {true, true, false, 7, true, 0x49000000},   // name 2
        {true, true, false, 0, true, 0x48000000},   // name 1
        {true, true, false, 1, true, 0x40000000},   // in.F1 + in.F2 sorts by in.F1
        {true, true, false, 2, true, 0x40000002},   // in.V1 + in.V2 sorts by in.V1
        {true, true, false, 4, true, 0x43000000},   // out total
        {true, true, false, 6, true, 0x41000000},   // out functions
        {true, true, false, 8, true, 0x40000000},   // outside the layout: in.F1
        {true, true, false, -1, false, 0x00000000},
        {true, true, false, 0, false, 0x08000000},  // full names
        {true, true, true, 2, true, 0x40000001},    // in.F2
        {true, true, true, 4, true, 0x40000003},    // in.V2
        {true, true, true, 6, true, 0x44000000},    // in.F2 + in.V2
        {true, true, true, 8, true, 0x45000000},    // out.F2 + out.V2
        {true, true, true, 12, true, 0x41000001},   // out.F2
        {true, true, true, 13, true, 0x49000000},
        {true, false, false, 1, true, 0x41000000},  // outgoing: out functions first
        {true, false, true, 2, true, 0x41000001},
        {false, false, false, 1, true, 0x43000000},
        {false, true, true, 4, true, 0x45000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RelationSortCode(c.detailed, c.incoming, c.comparison, c.column, c.cut), c.code)
            << c.detailed << c.incoming << c.comparison << " column " << c.column;
}

// One bit for each column remembers whether the next click sorts downwards, and 0x80000000 is then
// added to the code. There are 32 bits, so column 35 meets column 3: after three clicks there, the
// next one on that bit is a descending one.
TEST(RelationSort, ClicksAlternateFromAscendingAndResetStartsAgain) {
    RelationSortDirection d;
    EXPECT_EQ(d.Click(3, 0x42000000), 0x42000000u);
    EXPECT_EQ(d.Click(3, 0x42000000), 0xC2000000u);
    EXPECT_EQ(d.Click(3, 0x42000000), 0x42000000u);
    EXPECT_EQ(d.Click(35, 0), 0x80000000u);  // column 35 shares column 3's bit
    EXPECT_EQ(d.Click(1, 0), 0u);
    // Without the reset, the second click on column 1 would sort downwards.
    d.Reset();
    EXPECT_EQ(d.Mask(), 0u);
    EXPECT_EQ(d.Click(1, 0), 0u);
}

class RelationOrder : public ::testing::Test {
protected:
    // 4 has an empty text, 7 none.
    std::map<std::uint64_t, std::u16string> texts{
        {1, u"/x/b.c"}, {2, u"/y/a.c"}, {3, u"C:\\z\\Z.c"}, {4, u""}, {5, u"/w/\U0001F600.c"}, {6, u"/w/\uFF21.c"}};
    // The pointer leads into the map, so texts must not be changed while a sort is running. An id
    // that is not in the map gives null, which is a different case from the empty text of id 4.
    RelationNameText names = [this](std::uint64_t id) -> const char16_t* {
        auto it = texts.find(id);
        return it == texts.end() ? nullptr : it->second.c_str();
    };
    // Sets the previous sort by hand, because the tie-break depends on it, and checks that the
    // sort leaves its own code behind for the next one. The records come by value, so the caller's
    // stay unsorted and can be used again.
    std::vector<std::uint64_t> Order(std::vector<RelationPairRecord> rs, std::uint32_t code, std::uint32_t last) {
        LastRelationSortCode() = last;
        SortRelationRecords(rs, code, names);
        EXPECT_EQ(LastRelationSortCode(), code);
        std::vector<std::uint64_t> out;
        for (const RelationPairRecord& r : rs) out.push_back(r.side1.nameId);
        return out;
    }
};

TEST_F(RelationOrder, NamesByUtf16UnitsWithUnclearAndMissingTexts) {
    std::vector<RelationPairRecord> rs;
    // in.F1 = id breaks the ties of the two missing names.
    for (std::uint32_t id : {1, 2, 3, 4, 5, 6, 7}) rs.push_back(Rec(id, 100, Counts(id, 0, 0, 0)));
    // With cut names, 4 and 7 both read "<<<UNCLEAR>>>" and tie. The previous code 0 then decides
    // by in.F1, and 4 comes before 7.
    const std::uint32_t cut = kSortName | kSortCutNames;
    // Cut names: "<<<UNCLEAR>>>" ('<' 0x3C) before "Z.c" and "a.c"; the
    // surrogate pair (0xD83D) before U+FF21, though its code point is higher.
    EXPECT_EQ(Order(rs, cut, 0), (std::vector<std::uint64_t>{4, 7, 3, 2, 1, 5, 6}));
    // Full names: a missing text first in either direction.
    EXPECT_EQ(Order(rs, kSortName, 0), (std::vector<std::uint64_t>{4, 7, 5, 6, 1, 2, 3}));
    // Descending turns round only the names that exist. The two missing ones stay in front, and in
    // the same order, because their tie is settled by the previous code, which is ascending.
    EXPECT_EQ(Order(rs, kSortName | kSortDescending, 0), (std::vector<std::uint64_t>{4, 7, 3, 2, 1, 6, 5}));
}

// The previous code is one value for the whole process, so a sort in one list decides the ties in
// the other.
TEST_F(RelationOrder, EqualKeysFallBackToTheLastSortOfEitherList) {
    std::vector<RelationPairRecord> rs{Rec(1, 100, Counts(2, 0, 0, 0)), Rec(2, 100, Counts(1, 0, 0, 0)),
                                       Rec(3, 100, Counts(1, 0, 0, 0)), Rec(6, 100, Counts(2, 0, 0, 0))};
    const std::uint32_t byName = kSortName | kSortCutNames;
    // in.F1 ascending; ties by the previous sort, names descending.
    EXPECT_EQ(Order(rs, 0, byName | kSortDescending), (std::vector<std::uint64_t>{2, 3, 6, 1}));
    EXPECT_EQ(Order(rs, 0, byName), (std::vector<std::uint64_t>{3, 2, 1, 6}));
    // Only the new key is turned round. The ties keep the direction of the previous sort: "b.c"
    // before the full-width name, then "Z.c" before "a.c".
    EXPECT_EQ(Order(rs, kSortDescending, byName), (std::vector<std::uint64_t>{1, 6, 3, 2}));
    // Signed: a counter above 2^31 is negative.
    std::vector<RelationPairRecord> big{Rec(1, 100, Counts(0x80000000u, 0, 0, 0)), Rec(2, 100, Counts(1, 0, 0, 0))};
    // 0x80000000 read as signed is -2147483648, so record 1 comes before the 1 of record 2.
    EXPECT_EQ(Order(big, 0, byName), (std::vector<std::uint64_t>{1, 2}));
}

// Checks the result against the comparison function instead of a fixed list, for each pair of a
// new and a previous code.
TEST_F(RelationOrder, ManyRowsEndInTheOrderOfTheComparison) {
    // Enough rows for the sort's partitions, many of them equal in the key;
    // names of every kind, the six texts above, none and no text.
    std::vector<RelationPairRecord> rs;
    // A fixed seed gives the same rows on each run, so a failure can be repeated. The checks rest
    // on no particular value, so the order in which the arguments below are evaluated does not
    // matter.
    std::uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    // Ids 0 to 7 reach the six texts and two ids without one; none of the ids of side 2 has a
    // text, so a sort by that name is one large tie. The small remainders make equal keys common.
    for (std::uint32_t i = 0; i < 3000; ++i)
        rs.push_back(Rec(next() % 8, 100 + next() % 9, Counts(next() % 4, next() % 3, 0, 0), Counts(i, 0, next() % 5, 0)));
    const std::uint32_t codes[] = {0, kSortDescending | 1, kSortName | kSortCutNames, kSortName | kSortDescending,
                                   kSortName | kSortSide2, kSortSide2 | 2, kSortSum1};
    for (std::uint32_t code : codes)
        for (std::uint32_t last : codes) {
            // Each round starts from the unsorted rows, and sets the previous code anew because
            // the sort before has overwritten it.
            std::vector<RelationPairRecord> sorted = rs;
            LastRelationSortCode() = last;
            SortRelationRecords(sorted, code, names);
            ASSERT_EQ(sorted.size(), rs.size());
            int wrong = 0;
            for (std::size_t i = 1; i < sorted.size(); ++i)
                wrong += CompareRelationRecords(code, sorted[i - 1], sorted[i], names, last) > 0;
            // A result of 0 between neighbours is allowed: such records are equal in the new key
            // and in the previous one, and may stand either way round.
            EXPECT_EQ(wrong, 0) << std::hex << code << " after " << last;
            // Every record once: out.F1 is the record's number.
            std::vector<bool> seen(rs.size());
            for (const RelationPairRecord& r : sorted) seen.at(r.side2.f1) = true;
            // Order alone would not show a record that was lost while another was doubled.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), true), std::ptrdiff_t(rs.size()));
        }
}

// Names are quoted in any case, so the comma in "b,c" does not split the field; counts are not
// quoted. With one build the builds are added up: 1 + 2 = 3, 3 + 4 = 7, together 10, and 11, 15
// and 26 on the other side.
TEST(RelationText, LinesQuoteNamesDoublingInnerQuotes) {
    const RelationPairRecord r = Rec(1, 2, Counts(1, 2, 3, 4), Counts(5, 6, 7, 8));
    EXPECT_EQ(RelationTextLine(r, RelationLayout(true, true, false), u"a.c", u"b,c", u','),
              u"\"a.c\",3,7,10,26,15,11,\"b,c\"");
    // Outgoing with two builds puts side 2 first: 5 + 7 = 12 and 6 + 8 = 14, then 1 + 3 = 4 and 2
    // + 4 = 6. Name 1 still opens the line.
    EXPECT_EQ(RelationTextLine(r, RelationLayout(false, false, true), u"say \"hi\".c", u"b.c", u'\t'),
              u"\"say \"\"hi\"\".c\"\t12\t14\t4\t6\t\"b.c\"");
}

// Copying goes on until the text has at least 1073641824 characters and more than 20000 rows are
// done. One limit alone does not stop it, however far it is passed.
TEST(RelationText, CopyingStopsOnlyPastBothLimits) {
    const struct {
        std::size_t chars;
        int rows;
        bool full;
    } cases[] = {
        {1073641823u, 20001, false}, {1073641824u, 20001, true}, {1073641824u, 20000, false},
        {std::size_t(-1), 0, false}, {0, 1 << 30, false},
    };
    for (const auto& c : cases) EXPECT_EQ(RelationCopyFull(c.chars, c.rows), c.full) << c.chars << " " << c.rows;
}

// The focused column decides which name is searched: left of count / 2 it is the first column,
// otherwise the last. With 5 columns the half is 2, so column 2 already belongs to the right side.
TEST(RelationFind, SearchColumnAndScrolling) {
    const struct {
        int focused, count, column, side;
    } halves[] = {{0, 8, 0, 0}, {3, 8, 0, 0}, {4, 8, 7, 1}, {7, 8, 7, 1}, {6, 14, 0, 0}, {7, 14, 13, 1}, {2, 5, 4, 1}};
    for (const auto& h : halves) {
        EXPECT_EQ(RelationSearchColumn(h.focused, h.count), h.column) << h.focused << "/" << h.count;
        EXPECT_EQ(RelationRightHalf(h.focused, h.count), h.side);
    }
    // With first row 10 and 8 visible, rows 10 to 17 are in view and -1 means no scrolling. A row
    // above is shown with one row before it, 5 giving top 4, but not below 0. A row further down
    // becomes the last visible one: 18 - 8 + 1 = 11.
    const struct {
        int found, first, visible, top;
    } scrolls[] = {{5, 10, 8, 4}, {0, 3, 8, 0}, {10, 10, 8, -1}, {17, 10, 8, -1}, {18, 10, 8, 11}, {40, 0, 8, 33}};
    for (const auto& s : scrolls) EXPECT_EQ(RelationFoundTopRow(s.found, s.first, s.visible), s.top) << s.found;
}

}  // namespace
