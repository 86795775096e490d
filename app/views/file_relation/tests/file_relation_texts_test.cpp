// The texts of the file relation graph that need no window: box labels, the
// pens of relation lines and the tip over a file box.
#include <gtest/gtest.h>

#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "platform/codepage.h"
#include "views/file_relation/file_relation_tip.h"
#include "views/file_relation/file_relation_view.h"
#include "views/function_call_view/tests/view_fixture.h"

namespace {

TEST(FileBoxLabels, NamesAndShortNames) {
    struct Case {
        const char16_t* name;
        bool shortOnly;
        const char16_t* label;
    } cases[] = {
        {u"", false, u"<<NO_NAME>>"},
        {u"", true, u"<<NO_NAME>>"},
        {u"src/a/b.c", false, u"src/a/b.c"},
        {u"src/a/b.c", true, u"b.c"},
        {u"C:\\x\\y.c", true, u"y.c"},
        {u"C:\\x/z\\y.c", true, u"y.c"},  // the backslash wins over a later slash
        {u"plain.c", true, u"plain.c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileBoxLabel(QString::fromUtf16(c.name), c.shortOnly), QString::fromUtf16(c.label))
            << QString::fromUtf16(c.name).toStdString() << " " << c.shortOnly;
}

TEST(FileRelationPens, ByTheEndsAndTheRelationKinds) {
    CGraphNode function, variable, box;
    function.kind = 0;
    variable.kind = 1;
    box.kind = 16;
    struct Case {
        const CGraphNode* start;
        const CGraphNode* end;
        bool endInOpenedFile;
        std::uint32_t kinds;
        int pen;
    } cases[] = {
        {&function, &variable, true, 0x80 | 0x100, 11},   // read and written
        {&function, &variable, true, 0x40000 | 0x80000, 11},
        {&function, &variable, true, 0x80, 8},            // read only
        {&function, &variable, false, 0x40000, 8},
        {&function, &variable, true, 0x100, 9},           // written only
        {&function, &variable, true, 0x10, 10},           // address taken
        {&function, &variable, true, 0x2, 0},
        {&box, &function, true, 0x10, 10},                // into an opened file
        {&box, &function, true, 0x20 | 0x2, 0},           // a call as well
        {&box, &function, false, 0x10, 0},                // into a closed file
        {&function, &function, true, 0x10, 0},
        {&box, &variable, true, 0x80, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileRelationPen(*c.start, *c.end, c.endInOpenedFile, c.kinds), c.pen)
            << c.start->kind << "->" << c.end->kind << " " << std::hex << c.kinds;
}

int Bytes(const QString& s) {
    return static_cast<int>(platform::FromUtf8(s.toStdString(), platform::Encoding::Cp932).size());
}

TEST(FileTips, LabelsPaddedInCodePageBytesAndBothBuilds) {
    ViewTestApp();
    const QString labels[4] = {LoadTermString(242), LoadTermString(118), LoadTermString(243), LoadTermString(244)};
    int widest = 0;
    for (const QString& l : labels) widest = std::max(widest, Bytes(l));
    // Two bytes a character: padding by characters would fall short.
    ASSERT_EQ(widest, 2 * std::max({labels[0].size(), labels[1].size(), labels[2].size(), labels[3].size()}));
    const auto padded = [&](int i) { return labels[i] + QString(widest - Bytes(labels[i]), u' '); };

    const FileTipCounts one{3, 0, 5, -1};
    EXPECT_EQ(FileNodeTipText(one, nullptr),
              padded(0) + "3\n" + padded(1) + "0\n" + padded(2) + "5\n" + padded(3) + "-");

    // Build 2 right-aligned to its widest count, build 1 in brackets.
    const FileTipCounts build1{9, 0, -1, 2}, build2{12, 3, -1, 0};
    const QStringList lines = FileNodeTipText(build1, &build2).split(u'\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], padded(0) + QStringLiteral("12　[9]"));
    EXPECT_EQ(lines[1], padded(1) + QStringLiteral(" 3　[0]"));
    EXPECT_EQ(lines[2], padded(2) + QStringLiteral(" -　[-]"));
    EXPECT_EQ(lines[3], padded(3) + QStringLiteral(" 0　[2]"));
}

}  // namespace
