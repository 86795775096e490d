// The global variable list over real builds: the variable pair of the Thumb
// builds drawn with its type cell, the rows and summary of one build, member
// rows under an injected member limit with the two CSV name forms, the
// undetected-only filter without a new collection, and the batch files.
#include "symbol_list_fixture.h"
#include "core/zep_payload.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "framework/zep_messages.h"
#include "framework/zep_requests.h"
#include "platform/codepage.h"
#include "core/zep_notify_param.h"
#include "views/lists/global_variable_view.h"
#include "views/kits/lists/symbol_list_support.h"
#include "framework/zep_commands.h"

using namespace listtest;
using namespace treelist;

namespace {

// Opens real ELF builds, fills the global variable list and compares its rows, cells, menus and
// files with what the builds hold. The tests share one order of calls: open one or two builds,
// make the view, fill it, and only then look up rows or items. The member limit reader is state
// outside the view, so the fixture saves it when it is built and puts it back in its teardown. CSV
// files are decoded from CP932 before their lines are compared, and the batch test catches the
// frame messages with a small receiver object.
class VariableList : public SymbolListTest<CGlobalVariableView> {
protected:
    void TearDown() override {
        // Without this, the limit of 2 that the member test injects would stay in force and give
        // later tests rows below the top level.
        MemberLevelLimitReader() = saved;
        SymbolListTest::TearDown();
    }
    void OpenVars() { Open("cmp/thumb-vars-v1.elf", "cmp/thumb-vars-v2.elf"); }
    // A file that cannot be opened gives an empty list, so callers notice it as a missing line.
    // Empty lines are dropped, so positions in the list are not line numbers of the file.
    static QStringList CsvLines(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = f.readAll();
        return QString::fromStdString(platform::ToUtf8(std::string_view(bytes.constData(), size_t(bytes.size())),
                                                       platform::Encoding::Cp932))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // Gives the first match, or a null string if there is none. Splitting that null string gives
    // one field, so a check of the field count also catches a missing line.
    static QString LineStarting(const QStringList& lines, const QString& start) {
        for (const QString& l : lines)
            if (l.startsWith(start)) return l;
        return {};
    }
    // Initialised with the fixture object, so it holds the reader from before the test body can
    // replace it.
    std::function<int()> saved = MemberLevelLimitReader();
};

class VariableFrame : public QObject, public ZepWndMsgReceiver {
public:
    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t*) override {
        // The batch step passes its values in a payload behind lParam, so they are unpacked here;
        // the list kind then takes the place of wParam in the record.
        if (message == ZEP_WM_FRAME_BATCH_STEP) {
            const ZepBatchAnswer& answer = ZepRequest<ZEP_WM_FRAME_BATCH_STEP>(lParam);
            wParam = answer.listKind;
            lParam = answer.flags;
        }
        // Other messages are recorded as well, so a stray one breaks the exact comparison in the
        // batch test.
        got.emplace_back(message, wParam);
        return true;
    }
    std::vector<std::pair<unsigned, std::uintptr_t>> got;
};

TEST_F(VariableList, PairPictureTypeCellByFlag) {
    OpenVars();
    CGlobalVariableView& v = MakeList(900, 360);
    Fill();
    // The changed variable takes two rows of the same name, so the row type has to tell them
    // apart: 5 and 6 for "table", 4 for the equal pair "idle".
    const HTREEITEM t5 = Item("table", 5), t6 = Item("table", 6), idle = Item("idle", 4);
    ASSERT_NE(t5, 0u);
    ASSERT_NE(t6, 0u);
    ASSERT_NE(idle, 0u);
    // Compared for equality, so the flags must be exactly 12; one more bit on the row fails too.
    EXPECT_EQ(Row("table", 5)->flags, 0x04 | 0x08);
    const QImage picture = Paint();
    ASSERT_TRUE(picture.save(OutputFolder() + "/variable_list_pair.png"));
    CTreeListCtrl& right = v.RightPane();
    const QRgb changedColour = qRgb(0xFF, 0x99, 0x00), normal = qRgb(0, 0, 0);
    // The type cell in the changed colour, the source cell in the normal one.
    for (HTREEITEM item : {t5, t6}) {
        ExpectCellText(picture, right, item, 1, Cell(right, item, 1), changedColour);
        ExpectCellText(picture, right, item, 2, Cell(right, item, 2), normal);
        // A span that starts at -1 means the colour was not found, which rules out even a few
        // changed-colour pixels in the source cell.
        EXPECT_EQ(ColourSpan(picture, CellRect(right, item, 2), changedColour).first, -1);
    }
    // The two rows must show different types, or the changed colour of the type cell would have no
    // ground.
    EXPECT_NE(Cell(right, t5, 1), Cell(right, t6, 1));
    ExpectCellText(picture, v.LeftPane(), t5, 0, QStringLiteral("table"), changedColour);
    // An equal pair: everything normal.
    ExpectCellText(picture, right, idle, 1, Cell(right, idle, 1), normal);
    // The comparison CSV: the left part is the bare name.
    QTemporaryDir dir;
    ASSERT_EQ(v.WriteCompareCsv(dir.filePath("c.csv")), 0);
    // The search text ends with the comma, so a longer name that merely begins with "idle" does
    // not match.
    const QString line = LineStarting(CsvLines(dir.filePath("c.csv")), QStringLiteral("idle,"));
    const QString left = QString::fromUtf8("idle,|,\"idle\",");
    EXPECT_TRUE(line.startsWith(left)) << line.toStdString();
}

TEST_F(VariableList, OneBuildRowsSummaryAndCsvLine) {
    Open("x86_64/c-O0.elf");
    CGlobalVariableView& v = MakeList();
    Fill();
    // Keeps the loop below from passing on an empty list.
    ASSERT_GT(v.Rows().size(), 2u);
    for (const tag_TreeDataCommon& r : v.Rows()) {
        EXPECT_EQ(r.depth, 0) << NameOf(r.node1);  // member limit 0
        EXPECT_NE(r.node1->kind, 2) << "a section row in a program that is not SH";
    }
    std::vector<QString> captions;
    for (HTREEITEM i = v.SummaryPane().GetChildItem(TVI_ROOT); i; i = v.SummaryPane().GetNextSiblingItem(i))
        captions.push_back(Cell(v.SummaryPane(), i, 0));
    bool labels = false;
    // The third caption is expected only if a counted kind folds to 17 or 26, so the expectation
    // follows the view's own counters and not a fixed list.
    for (const auto& [kind, c] : v.KindCounters()) labels = labels || FoldSymbolKind(kind) == 17 || FoldSymbolKind(kind) == 26;
    std::vector<QString> expected{LoadTermString(243), LoadTermString(244)};
    if (labels) expected.push_back(LoadTermString(274));
    EXPECT_EQ(captions, expected);
    // A top-level line: the quoted name, kind, bare type and source.
    QTemporaryDir dir;
    ASSERT_EQ(v.WriteSingleCsv(dir.filePath("s.csv")), 0);
    // The depth check above proves this row is at the top level, so its name has no qualifier or
    // tree mark and can be searched for in plain quotes.
    const tag_TreeDataCommon& first = v.Rows().front();
    const QString name = QString::fromStdString(NameOf(first.node1));
    const QString line = LineStarting(CsvLines(dir.filePath("s.csv")), "\"" + name + "\",");
    // A plain split is enough only while no cell holds a comma; a name or type with one would give
    // more than four fields and stop the test.
    const QStringList f = line.split(u',');
    ASSERT_EQ(f.size(), 4) << line.toStdString();
    EXPECT_EQ(f[1], QString::fromStdU16String(CZpProgram::ZpKindDisplayName(first.node1->kind)));
    EXPECT_EQ(f[2], Cell(v.LeftPane(), Item(NameOf(first.node1)), 1));
    EXPECT_FALSE(f[2].startsWith(u'"'));
    EXPECT_FALSE(f[3].isEmpty());
}

// An SH program lists its "$TBR" function table among the top-level rows with
// the functions the table holds below it, even while the member limit keeps
// every variable at the top; a function row there jumps to the function list.
TEST_F(VariableList, ShFunctionTableWithItsFunctions) {
    Open("shmpu/tbr.elf");
    CGlobalVariableView& v = MakeList();
    Fill();
    std::vector<std::string> rows;
    // Each row becomes one string: a ">" for each level of depth, the name, and 1 for kind 2 or 0
    // for other kinds. The table gives "$TBR:1", and f0 one level below it gives ">f0:0".
    for (const tag_TreeDataCommon& r : v.Rows())
        rows.push_back(std::string(r.depth, '>') + NameOf(r.node1) + ":" + std::to_string(int(r.node1->kind == 2)));
    const auto at = std::find(rows.begin(), rows.end(), "$TBR:1");
    ASSERT_NE(at, rows.end()) << ::testing::PrintToString(rows);
    // The distance counts the table row and two more, which keeps the range from at + 1 to at + 3
    // inside the vector.
    ASSERT_GE(rows.end() - at, 3);
    // The table's entries point at f0 and f1 (tbr.c).
    std::vector<std::string> below(at + 1, at + 3);
    // Sorted first, so the order of the two functions under the table is not checked.
    std::sort(below.begin(), below.end());
    EXPECT_EQ(below, (std::vector<std::string>{">f0:0", ">f1:0"})) << ::testing::PrintToString(rows);
    for (const char* top : {"tbr_table:0", "not_table:0"})
        EXPECT_NE(std::find(rows.begin(), rows.end(), top), rows.end()) << top << ::testing::PrintToString(rows);
    // The last character is the kind digit, so this counts the section rows and allows just the
    // one.
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r.back() == '1'; }), 1);

    const tag_TreeDataCommon* f0 = nullptr;
    // Depth 1 tells the row under the table from a top-level row of the same name.
    for (const tag_TreeDataCommon& r : v.Rows())
        if (r.depth == 1 && NameOf(r.node1) == "f0") f0 = &r;
    ASSERT_TRUE(f0);
    // The items are keyed by row index, which is the distance of the row from the start of the row
    // array.
    auto it = v.RowItems().find(f0 - v.Rows().data());
    ASSERT_NE(it, v.RowItems().end());
    Select(v.LeftPane(), {it->second});
    std::vector<MenuEntry> m = v.PrepareContextMenu();
    const MenuEntry* jump = FindMenuEntry(m, ZEP_ID_NODE_JUMP_FUNCTION_LIST);
    ASSERT_TRUE(jump);
    EXPECT_EQ(jump->text, QStringLiteral("ジャンプ（関数リスト）"));
    for (unsigned id : {ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH}) {
        const MenuEntry* e = FindMenuEntry(m, id);
        ASSERT_TRUE(e) << id;
        EXPECT_FALSE(e->enabled) << id;
    }
    // A variable row gets no jump.
    Select(v.LeftPane(), {Item("not_table")});
    // Prepared again because the entries depend on the selected row.
    m = v.PrepareContextMenu();
    EXPECT_FALSE(FindMenuEntry(m, ZEP_ID_NODE_JUMP_FUNCTION_LIST));
}

TEST_F(VariableList, MembersUnderAnInjectedLimitAndTheirCsvNames) {
    // With a limit of 2 the member b of rec gets a row of its own at depth 1; the one-build test,
    // with limit 0, sees depth 0 only.
    MemberLevelLimitReader() = [] { return 2; };
    Open("cmp/thumb-vars-v1.elf");
    CGlobalVariableView& v = MakeList();
    Fill();
    const tag_TreeDataCommon* b = Row("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->depth, 1);
    const HTREEITEM rec = Item("rec");
    ASSERT_NE(rec, 0u);
    EXPECT_NE(v.LeftPane().GetChildItem(rec), 0u);
    QTemporaryDir dir;
    // Without the tree form the member is written by its qualified name.
    ASSERT_FALSE(v.TreeForm());
    ASSERT_EQ(v.WriteSingleCsv(dir.filePath("q.csv")), 0);
    EXPECT_FALSE(LineStarting(CsvLines(dir.filePath("q.csv")), QStringLiteral("\"rec.b\",")).isEmpty());
    // Any option outside group 182 sets the tree form for good.
    EXPECT_EQ(v.OnOptionUpdate(opt::kCompareDisassembly), 0);
    EXPECT_TRUE(v.TreeForm());
    // This option returns 1 where the one before returned 0, and it does not clear the tree form
    // again.
    EXPECT_EQ(v.OnOptionUpdate(opt::kListColourChanged), 1);
    EXPECT_TRUE(v.TreeForm());
    ASSERT_EQ(v.WriteSingleCsv(dir.filePath("t.csv")), 0);
    EXPECT_FALSE(LineStarting(CsvLines(dir.filePath("t.csv")), QStringLiteral("\"└ b\",")).isEmpty())
        << CsvLines(dir.filePath("t.csv")).join(u'\n').toStdString();
}

TEST_F(VariableList, UndetectedOnlyRebuildsWithoutCollecting) {
    OpenVars();
    CGlobalVariableView& v = MakeList();
    Fill();
    // The address of the row array and the number of items are kept for later: the same address
    // shows that the rows were not collected anew, the same count that the filter is fully undone.
    const tag_TreeDataCommon* rows = v.Rows().data();
    const std::size_t shown = v.RowItems().size();
    ASSERT_GT(shown, 2u);
    // An equal pair detected in both builds made undetected in build 1
    // only: a build-1-only row; the detected ones hidden.
    const tag_TreeDataCommon* idle = nullptr;
    for (const tag_TreeDataCommon& r : v.Rows())
        if (r.rowType == kListRowEqualPair && !IsUndetectedDataSymbolKind(r.node1->kind) && !IsUndetectedDataSymbolKind(r.node2->kind))
            idle = &r;
    ASSERT_TRUE(idle);
    const std::string name = NameOf(idle->node1);
    // The row only points at the symbol record, so a change made in the record reaches the view at
    // its next rebuild without a new collection.
    auto* record = const_cast<ZpSymNode*>(idle->node1);
    const std::uint8_t kind = record->kind;
    record->kind = 28;  // an undetected global variable
    v.OnUndetectedOnly(true);
    EXPECT_EQ(v.Rows().data(), rows);
    for (const tag_TreeDataCommon& r : v.Rows()) {
        // A row is expected when either side is undetected. node2 is tested first because a row
        // may lack a symbol of the second build.
        const bool undetected = IsUndetectedDataSymbolKind(r.GetSymbol(true)->kind) ||
                                (r.node2 && IsUndetectedDataSymbolKind(r.node2->kind));
        EXPECT_EQ(Item(NameOf(r.GetSymbol(true)), r.rowType) != 0, undetected) << NameOf(r.GetSymbol(true));
    }
    EXPECT_TRUE(v.IsBuild1Only(*idle));
    // The stored row type is still 4, since nothing was collected again, although the view now
    // treats the row as present in build 1 only.
    const HTREEITEM item = Item(name, 4);
    ASSERT_NE(item, 0u);
    EXPECT_EQ(Cell(v.LeftPane(), item, 0), QString::fromStdString(name));
    EXPECT_EQ(Cell(v.RightPane(), item, 0), "");
    EXPECT_FALSE(Cell(v.RightPane(), item, 1).isEmpty());
    // The list is rebuilt here while the kind is still changed. The record gets its old kind back
    // afterwards, so later readers of the program see it as it was.
    v.OnUndetectedOnly(false);
    record->kind = kind;
    EXPECT_EQ(v.RowItems().size(), shown);
}

TEST_F(VariableList, BatchRunWritesFieldFilesWithListKind1) {
    OpenVars();
    CGlobalVariableView& v = MakeList();
    Fill();
    QTemporaryDir dir;
    VariableFrame frame;
    ZEPNotify_CommandProcessParam request;
    request.mainFrame = &frame;
    request.listReports = true;
    request.listReportFolder = dir.path();
    ZepDeliver<ZEP_NOTIFY_COMMAND_PROCESS>(v, request);
    // The answers arrive through the event queue, so it has to run before they are compared;
    // several rounds also let a surplus message show up.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    const std::vector<std::pair<unsigned, std::uintptr_t>> expected(2, {unsigned(ZEP_WM_FRAME_BATCH_STEP), 1u});
    EXPECT_EQ(frame.got, expected);
    EXPECT_TRUE(QFile::exists(dir.filePath("FieldList.CSV")));
    EXPECT_TRUE(QFile::exists(dir.filePath("UnDetected_FieldList.CSV")));
    // Equal lengths would mean the undetected file was written without its filter, which the two
    // existence checks cannot notice.
    EXPECT_GT(CsvLines(dir.filePath("FieldList.CSV")).size(), CsvLines(dir.filePath("UnDetected_FieldList.CSV")).size());
}

}  // namespace
