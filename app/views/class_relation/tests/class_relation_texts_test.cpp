// The node tips and the metrics popup rows of the class relation graphs.
#include <gtest/gtest.h>

#include <optional>

#include "callgraph/graph_model.h"
#include "views/class_relation/class_relation_texts.h"
#include "views/function_call_view/tests/view_fixture.h"

namespace {

// Spaces are counted in the expected strings through this helper, so a padding width stands as a
// number instead of a run of blanks.
QString B(int n) { return QString(n, u' '); }

class ClassTexts : public ::testing::Test {
protected:
    void SetUp() override { ViewTestApp(); }
};

TEST_F(ClassTexts, LabelsArePaddedToTheirCodePageBytes) {
    // A full-width character counts as two bytes and an ASCII one as one: 13 characters here, the
    // leading full-width blank included, give 26.
    EXPECT_EQ(Cp932Length(QStringLiteral("　スタティックフィールド数")), 26);
    // Six full-width characters and one digit: 6 * 2 + 1 = 13, which is also the width of one
    // value column in the comparison tip.
    EXPECT_EQ(Cp932Length(QStringLiteral("分析ファイル1")), 13);
    EXPECT_EQ(Cp932Length(QStringLiteral("Circle")), 6);
}

TEST_F(ClassTexts, TitleIsTheNameAfterTheLastSeparator) {
    // The last backslash wins over a later slash: "a\b/c" gives "b/c". A slash cuts the name when
    // there is no backslash, and "::" is no separator, so a C++ class keeps its namespace.
    const std::pair<const char*, const char*> cases[] = {
        {"geo::Circle", "geo::Circle"}, {"src\\geo\\Circle", "Circle"}, {"src/geo/Circle", "Circle"},
        {"a/b\\c", "c"},                {"a\\b/c", "b/c"},            {"", ""},
    };
    for (auto [name, title] : cases) EXPECT_EQ(ClassTipTitle(QString::fromUtf8(name)), QString::fromUtf8(title)) << name;
}

TEST_F(ClassTexts, ClassTipInAnalysisAndComparison) {
    // The four labels are filled up to the longest one, 26 bytes: 10 + 16, 24 + 2, 12 + 14 and 26
    // + 0. A new or longer label changes all of these widths.
    const QString m = QStringLiteral("メソッド数") + B(16) + " : ", sm = QStringLiteral("　スタティックメソッド数") + B(2) + " : ",
                  f = QStringLiteral("フィールド数") + B(14) + " : ", sf = QStringLiteral("　スタティックフィールド数") + " : ";
    // The 29 blanks stand over the 26-byte label and the three characters of " : ", so the build
    // names begin where the values do.
    const QString header = B(29) + QStringLiteral("分析ファイル1|分析ファイル2");
    struct Case {
        const char* what;
        ClassTipCounts b1;
        std::optional<ClassTipCounts> b2;
        QString text;
    };
    // The counts are methods, static methods, fields and static fields. The method row adds the
    // first two, 3 + 1 = 4, while the field row prints its count as it is. A negative count prints
    // "-", and it does so in the sum too: -1 with 2 static methods stays "-". A value column is 5
    // + 8 = 13 wide; the 8-digit 12345678 is not cut but makes its column one wider.
    const Case cases[] = {
        {"analysis", {3, 1, 2, 1}, std::nullopt, m + "4\n" + sm + "1\n" + f + "2\n" + sf + "1"},
        {"no instance methods known", {-1, 2, -1, 0}, std::nullopt, m + "-\n" + sm + "2\n" + f + "-\n" + sf + "0"},
        {"comparison", {3, 1, 2, 1}, ClassTipCounts{4, 0, 12345678, 0},
         header + "\n" + m + B(5) + "       4|" + B(5) + "       4\n" + sm + B(5) + "       1|" + B(5) + "       0\n" + f +
             B(5) + "       2|" + B(5) + " 12345678\n" + sf + B(5) + "       1|" + B(5) + "       0"},
        {"a class of build 2 only", {}, ClassTipCounts{1, 1, 0, 0},
         header + "\n" + m + B(5) + "       -|" + B(5) + "       2\n" + sm + B(5) + "       -|" + B(5) + "       1\n" +
             f + B(5) + "       -|" + B(5) + "       0\n" + sf + B(5) + "       -|" + B(5) + "       0"},
    };
    // A null second build selects the plain one-column text; a pointer to counts selects the
    // header and two columns, even when build 1 has no counts at all.
    for (const Case& c : cases)
        EXPECT_EQ(ClassNodeTipText(c.b1, c.b2 ? &*c.b2 : nullptr), c.text) << c.what;
}

TEST_F(ClassTexts, MemberTipByKindAndMode) {
    const QString callers = QStringLiteral("呼び元 : "), callees = QStringLiteral("呼び先 : ");
    // Nine blanks cover a caller label: three full-width characters are 6 bytes, and " : " adds 3.
    const QString header = B(9) + QStringLiteral("分析ファイル1|分析ファイル2");
    // All four numbers differ, so the text shows which build and which direction a value was taken
    // from.
    const MemberEdgeCounts one{2, 3}, two{4, 5};
    struct Case {
        int kind;
        bool comparison;
        QString text;
    };
    // An odd kind has the caller line alone, an even kind has callers and callees. In a
    // comparison, kinds 0 to 3 print the first counts, 4 and 5 the second, and 6 and 7 both side
    // by side. Outside a comparison the second counts are ignored, so kind 6 prints 2 and 3
    // without a header.
    const Case cases[] = {
        {0, false, callers + "2\n" + callees + "3"},
        {1, false, callers + "2"},
        {6, false, callers + "2\n" + callees + "3"},
        {0, true, callers + "2\n" + callees + "3"},
        {2, true, callers + "2\n" + callees + "3"},
        {1, true, callers + "2"},
        {3, true, callers + "2"},
        {4, true, callers + "4\n" + callees + "5"},
        {5, true, callers + "4"},
        {6, true, header + "\n" + callers + B(5) + "       2|" + B(5) + "       4\n" + callees + B(5) + "       3|" + B(5) +
                      "       5"},
        {7, true, header + "\n" + callers + B(5) + "       2|" + B(5) + "       4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemberNodeTipText(c.kind, c.comparison, one, two), c.text) << c.kind << " " << c.comparison;
}

TEST_F(ClassTexts, PopupRowsInOrder) {
    GraphCounters c;
    using G = GraphCounters;
    // The first index of classes, and the index of relations, is the build. Counters not set here
    // are expected to read 0, as the third case shows with its three zero rows.
    c.classes[0][G::kMethods] = 10;
    c.classes[0][G::kStaticMethods] = 2;
    c.classes[0][G::kUndetectedMethods] = 3;
    c.classes[0][G::kUndetectedStaticMethods] = 4;
    c.classes[0][G::kFields] = 5;
    c.classes[0][G::kStaticFields] = 6;
    c.classes[1][G::kMethods] = 11;
    c.classes[1][G::kUndetectedMethods] = 1;
    c.relations[0] = 7;
    c.relations[1] = 8;
    c.deletedFunctions = 9;
    using Rows = std::vector<std::pair<int, std::uint64_t>>;
    // Rows are reduced to caption and value pairs, which can be compared with a literal list as a
    // whole, order included.
    const auto rows = [](const std::vector<function_call_view::MetricsRow>& r) {
        Rows out;
        for (const auto& x : r) out.emplace_back(x.caption, x.value);
        return out;
    };
    struct Case {
        std::uint64_t classes;
        int build;
        bool comparison, relations;
        Rows expected;
    };
    // Row 118 is the sum of both undetected counters: 3 + 4 = 7 for build 0 and 1 + 0 = 1 for
    // build 1. Row 119 appears in a comparison alone and has the same 9 for either build. Row 252
    // is left out when relations is false. The class count in row 253 comes from the caller, not
    // from the counters.
    const Case cases[] = {
        {4, 0, false, true, {{253, 4}, {9027, 10}, {9115, 2}, {118, 7}, {9029, 5}, {9116, 6}, {252, 7}}},
        {4, 0, true, true, {{253, 4}, {9027, 10}, {9115, 2}, {118, 7}, {119, 9}, {9029, 5}, {9116, 6}, {252, 7}}},
        {3, 1, true, true, {{253, 3}, {9027, 11}, {9115, 0}, {118, 1}, {119, 9}, {9029, 0}, {9116, 0}, {252, 8}}},
        {2, 0, true, false, {{253, 2}, {9027, 10}, {9115, 2}, {118, 7}, {119, 9}, {9029, 5}, {9116, 6}}},
    };
    for (const Case& k : cases)
        EXPECT_EQ(rows(ClassMetricsRows(k.classes, c, k.build, k.comparison, k.relations)), k.expected)
            << k.build << k.comparison << k.relations;
}

}  // namespace
