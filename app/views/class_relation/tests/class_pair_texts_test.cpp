// The pair file names, the detail pane's menu 501 and the class pair page.
#include <gtest/gtest.h>

#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "views/class_relation/class_pair_texts.h"
#include "views/function_call_view/tests/view_fixture.h"
#include "../../file_relation/tests/recorders.h"
#include "core/zep_notify_param.h"
#include "framework/zep_commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <set>

namespace {

// Checks the texts and choices around a class pair that need no opened program: the pair's file
// name, the detail pane's menu, the wording of the report and the folder the report goes into. The
// inputs are made by hand, so each test calls one function and compares what it returns. The
// folder test also touches the disk, in a temporary folder, and runs the event loop to receive the
// message of a refused folder. SetUp calls ViewTestApp before each test.
class ClassPairTexts : public ::testing::Test {
protected:
    void SetUp() override { ViewTestApp(); }
};

TEST_F(ClassPairTexts, PairFileNamesFromClassTexts) {
    // Each colon becomes a dot, so "ns::A" gives "ns..A". A path before the class name is dropped,
    // with either kind of slash. Characters that are awkward in file names are replaced: < and >
    // by square brackets, * by +, | by _, a double quote by a single one, ? by $ and ; by a comma.
    // Other letters, such as Japanese ones, stay.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"ns::A", "B", "クラス関連_ns..A-B.clgl2"},
        {"geo::Canvas", "geo::Circle", "クラス関連_geo..Canvas-geo..Circle.clgl2"},
        {"C:\\src\\geo::Canvas", "lib/geo::Circle", "クラス関連_geo..Canvas-geo..Circle.clgl2"},
        {"Stack<int*, 8>", "Box|\"q\"?;", "クラス関連_Stack[int+, 8]-Box_'q'$,.clgl2"},
        {"図形::円", "図形::四角", "クラス関連_図形..円-図形..四角.clgl2"},
    };
    for (auto [a, b, name] : cases)
        EXPECT_EQ(ClassPairFileName(QString::fromUtf8(a), QString::fromUtf8(b), ".clgl2"), QString::fromUtf8(name)) << a;
}

TEST_F(ClassPairTexts, LongClassNamesAreCutAndMarked) {
    // A 300-character template name, and CJK at three bytes a character.
    QString templ = QStringLiteral("geo::Holder<");
    while (templ.size() < 299) templ += QStringLiteral("geo::Circle, ");
    // The loop may run past 299 characters. Cutting at 299 and adding the bracket gives exactly
    // 300.
    templ = templ.left(299) + u'>';
    ASSERT_EQ(templ.size(), 300);
    const QString cjk = QString(120, QChar(0x5186));  // 円 x 120: 360 bytes
    for (const QString& cls : {templ, cjk}) {
        const QString name = ClassPairFileName(cls, QStringLiteral("geo::Circle"), ".clgl2");
        const QByteArray bytes = name.toUtf8();
        // The limit is in bytes of UTF-8, not characters: 255 is the longest file name common
        // Linux file systems take. The lower bound of 240 makes sure that no more is cut than
        // needed.
        EXPECT_LE(bytes.size(), 255);
        EXPECT_GT(bytes.size(), 240);
        EXPECT_TRUE(name.startsWith(QStringLiteral("クラス関連_geo..Holder[") ) || name.startsWith(QStringLiteral("クラス関連_円")));
        EXPECT_TRUE(name.endsWith(".clgl2"));
        // The extension has 6 characters and the mark stands 9 before it, so a cut name ends in
        // "~", eight more characters and ".clgl2". These must differ between pairs whose visible
        // start is the same.
        EXPECT_EQ(name.at(name.size() - 6 - 9), u'~') << "the cut is marked";
        // Another pair with the same start does not meet it.
        EXPECT_NE(ClassPairFileName(cls, QStringLiteral("geo::Square"), ".clgl2"), name);
    }
}

bool Shown(const std::vector<MenuEntry>& m, unsigned id) { return FindMenuEntry(m, id) != nullptr; }
// A missing entry counts as not enabled. A grey item therefore has to be checked with Shown as
// well, or an absent one would pass for it.
bool Enabled(const std::vector<MenuEntry>& m, unsigned id) {
    const MenuEntry* e = FindMenuEntry(m, id);
    return e && e->enabled;
}

TEST_F(ClassPairTexts, DetailMenuFollowsTheRow) {
    CGraphNode method, field, group, property;
    method.kind = 0;
    field.kind = 1;
    group.kind = 0;
    // The shift binds before the |, so the top byte is 5 and the low part 7. This id alone sets
    // the group row apart from the method row, as both have kind 0.
    group.symbolId2 = 5ull << 56 | 7;
    property.kind = 0;
    // By default a row is given as selected and as the single selected one in its column; a null
    // row means a click beside the rows. The variants below change single fields of this.
    const auto input = [](const CGraphNode* row, int column, bool comparison = true) {
        ClassPairMenuInput in;
        in.row = row;
        in.rowColumn = column;
        in.comparison = comparison;
        in.movedRows = true;
        in.rowSelected = row != nullptr;
        in.selectedInColumn = row ? 1 : 0;
        return in;
    };
    auto beside = input(nullptr, 0);
    // Without moved rows the command that restores them must stay visible but grey, which the
    // third set of this case expects.
    beside.movedRows = false;
    auto others = input(&method, 0);
    // Two rows are selected and the clicked one is not among them, so commands on a single row go
    // grey while those on the selection or the whole graph stay active.
    others.selectedInColumn = 2;
    others.rowSelected = false;
    auto propertyRow = input(&property, 1);
    propertyRow.symbolKind = 70;
    struct Case {
        const char* what;
        ClassPairMenuInput in;
        // Each id in these sets is checked for one of three states: not in the menu at all, shown
        // and usable, or shown and grey. An id that a case does not list is not checked by it.
        std::set<unsigned> absent, active, grey;
    };
    const Case cases[] = {
        {"analysis mode", input(&method, 0, false), {ZEP_ID_PROGRAM_VIEW_2_SOURCE_1, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2, ZEP_ID_JUMP_SOURCE_LIST}, {61463, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_CLASS_LIST}, {ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, ZEP_ID_NODE_JUMP_VARIABLE_LIST}},
        {"first column", input(&method, 0), {ZEP_ID_JUMP_SOURCE_LIST}, {61463, ZEP_ID_PROGRAM_VIEW_2_SOURCE_1, ZEP_ID_IMPACT_OWN_VIEW_LEVEL, ZEP_ID_PAIR_GRAPH_REPORT, ZEP_ID_EXCLUDE_FROM_GRAPH}, {ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2, ZEP_ID_NODE_JUMP_VARIABLE_LIST}},
        {"second column", input(&field, 1), {}, {ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2, ZEP_ID_NODE_JUMP_VARIABLE_LIST}, {61463, ZEP_ID_PROGRAM_VIEW_2_SOURCE_1, ZEP_ID_JUMP_FUNCTION_LIST}},
        {"beside the rows", beside, {61463, ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, ZEP_ID_PROGRAM_VIEW_2_SOURCE_1, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_NODE_JUMP_CLASS_LIST, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST, ZEP_ID_IMPACT_OWN_VIEW_LEVEL},
         {ZEP_ID_DESELECT, ZEP_ID_PAIR_GRAPH_REPORT}, {ZEP_ID_PAIR_RESTORE_MOVED_NODES}},
        {"an unselected row beside two selected", others, {}, {ZEP_ID_DESELECT, ZEP_ID_PAIR_GRAPH_REPORT}, {61463, ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, ZEP_ID_PROGRAM_VIEW_2_SOURCE_1, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2, ZEP_ID_NODE_JUMP_CLASS_LIST, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST}},
        {"a group row", input(&group, 0), {}, {ZEP_ID_JUMP_FUNCTION_LIST}, {ZEP_ID_NODE_JUMP_CLASS_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST}},
        {"a property", propertyRow, {}, {ZEP_ID_JUMP_FUNCTION_LIST}, {ZEP_ID_NODE_JUMP_VARIABLE_LIST}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto m = PrepareClassPairMenu(c.in);
        for (unsigned id : c.absent) EXPECT_FALSE(Shown(m, id)) << id;
        for (unsigned id : c.active) EXPECT_TRUE(Enabled(m, id)) << id;
        for (unsigned id : c.grey) EXPECT_TRUE(Shown(m, id) && !Enabled(m, id)) << id;
    }
    // Beside the rows only three items stay.
    EXPECT_EQ(MenuIds(PrepareClassPairMenu(beside)), (std::vector<unsigned>{ZEP_ID_DESELECT, ZEP_ID_PAIR_RESTORE_MOVED_NODES, ZEP_ID_PAIR_GRAPH_REPORT}));
    // The id of an entry stays the same while its text follows the row: the function list jump
    // names the group list for a group row and the method list for a method.
    const auto m = PrepareClassPairMenu(input(&group, 0));
    EXPECT_EQ(FindMenuEntry(m, ZEP_ID_JUMP_FUNCTION_LIST)->text, QStringLiteral("ジャンプ（同アドレス関数グループリスト）"));
    EXPECT_EQ(FindMenuEntry(m, 61463)->text, QStringLiteral("プログラム表示(分析ファイル1：クラス1)"));
    EXPECT_EQ(FindMenuEntry(m, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2)->text, QStringLiteral("プログラム表示(分析ファイル2：クラス2)"));
    EXPECT_EQ(FindMenuEntry(PrepareClassPairMenu(input(&method, 0)), ZEP_ID_JUMP_FUNCTION_LIST)->text, QStringLiteral("ジャンプ（メソッドリスト）"));
}

TEST_F(ClassPairTexts, ReportTextsSpeakOfClasses) {
    const PairReportTexts t = ClassPairReportTexts();
    EXPECT_TRUE(t.heading.contains(QStringLiteral("2クラス間関連分析レポート")));
    EXPECT_FALSE(t.heading.contains(QStringLiteral("ソース")));
    // The literal holds a backslash before each inner quote, and the replace takes them out, so
    // the text compared is <th width="38%">クラス1</th>.
    EXPECT_EQ(t.firstHeader, QStringLiteral("<th width=\\\"38%\\\">クラス1</th>").replace(QStringLiteral("\\\""), QStringLiteral("\"")));
    EXPECT_TRUE(t.secondHeader.contains(QStringLiteral(">クラス2<")));
    EXPECT_EQ(t.picturePrefix, "ClassGraph");
    EXPECT_TRUE(t.namePairHeader.contains(QStringLiteral("フィールド名／メソッド名")));
}

TEST_F(ClassPairTexts, ReportFolderIsNamedAfterThePairFile) {
    QTemporaryDir dir;
    ZEPNotify_FileRelReport request;
    request.visibleAreaOnly = 1;
    request.expandAll = 2;
    request.outputFolder = dir.path();
    const QString pairText = QStringLiteral("/tmp/work/クラス関連_A-B.clgl2");
    OutputLines output;
    const QString made = MakeFilePairReportFolder(request, pairText);
    // The folder takes the pair file's name without its directory and extension, below the
    // requested output folder.
    EXPECT_EQ(made, QDir(dir.path()).filePath(QStringLiteral("クラス関連_A-B")));
    EXPECT_TRUE(QFileInfo(made).isDir());
    // There already, or under a parent that is no folder: message 61315 at
    // level 1 and nothing made.
    ZEPNotify_FileRelReport blocked = request;
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The parent is now an ordinary file, so no folder can be made in it. The unchanged request
    // fails for another reason: its folder was made above.
    blocked.outputFolder = dir.filePath("plain");
    for (const ZEPNotify_FileRelReport& r : {request, blocked}) {
        output.lines.clear();
        EXPECT_TRUE(MakeFilePairReportFolder(r, pairText).isEmpty());
        // The message may arrive through the event loop, so up to 50 rounds are run, and fewer
        // once a line is there.
        for (int i = 0; i < 50 && output.lines.empty(); ++i) QCoreApplication::processEvents();
        ASSERT_EQ(output.lines.size(), 1u);
        EXPECT_EQ(output.lines[0], std::make_pair(1, LoadTermString(61315)));
    }
    // The refused second request must leave the existing folder as it was, with nothing put into
    // it.
    EXPECT_EQ(QDir(made).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 0);
}

}  // namespace
