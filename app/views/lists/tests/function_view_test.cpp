// The function list over real builds: its cells against nm, the pair rows of
// the Thumb pair with their marks and colours (drawn and looked at), the
// undetected-only filter, same-address groups, the ".cocofun" group row, the
// summary, the batch files and the context menu of a selection.
#include "symbol_list_fixture.h"
#include "core/zep_payload.h"

#include <QCoreApplication>
#include <algorithm>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "callgraph/graph_model.h"
#include "framework/zep_messages.h"
#include "framework/zep_requests.h"
#include "platform/codepage.h"
#include "core/zep_notify_param.h"
#include "views/lists/function_view.h"
#include "views/kits/lists/symbol_list_support.h"
#include "zp_obj_module_format.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"
#include "views/kits/lists/list_row_type.h"

using namespace listtest;
using namespace treelist;

namespace {

class FunctionList : public SymbolListTest<CFunctionView> {
protected:
    void SetUp() override {
        SymbolListTest::SetUp();
        ProjectManager::Instance().SetOption(opt::kCompareDisassembly, QStringLiteral("True"));
    }
    // Lines of a written CSV file after the summary block.
    static QStringList CsvLines(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = f.readAll();
        return QString::fromStdString(platform::ToUtf8(std::string_view(bytes.constData(), size_t(bytes.size())),
                                                       platform::Encoding::Cp932)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
};

class Frame : public QObject, public ZepWndMsgReceiver {
public:
    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t*) override {
        if (message == ZEP_WM_FRAME_BATCH_STEP) {
            const ZepBatchAnswer& answer = ZepRequest<ZEP_WM_FRAME_BATCH_STEP>(lParam);
            wParam = answer.listKind;
            lParam = answer.flags;
        }
        got.push_back({message, wParam, lParam});
        return true;
    }
    struct Got {
        unsigned id;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    std::vector<Got> got;
};

// ---- one build ----

TEST_F(FunctionList, CellsOfTheX8664BuildAgreeWithNm) {
    Open("x86_64/c-O0.elf");
    CFunctionView& v = MakeList();
    Fill();
    // main() without its type: its line has two bare empty fields before the source.
    auto* mainRecord = const_cast<ZpSymNode*>(Row("main")->node1);
    const std::uint64_t mainType = mainRecord->typeId;
    mainRecord->typeId = 0;
    QTemporaryDir dir;
    const QString csv = dir.filePath("f.csv");
    ASSERT_EQ(v.WriteSingleCsv(csv), 0);
    mainRecord->typeId = mainType;
    QFile::copy(csv, OutputFolder() + "/function_list_x86_64.csv");
    // address -> the CSV fields of its line
    std::map<QString, QStringList> byAddress;
    QString mainLine;
    for (const QString& line : CsvLines(csv)) {
        const QStringList f = line.split(u',');
        if (f.size() != 7 || !f[0].startsWith(u'"')) continue;
        byAddress[f[2]] = f;
        if (f[0] == "\"main\"") mainLine = line;
    }
    const QStringList mf = byAddress[Cell(v.LeftPane(), Item("main"), 1)];
    ASSERT_EQ(mf.size(), 7);
    EXPECT_EQ(mainLine, mf[0] + "," + mf[1] + "," + mf[2] + "," + mf[3] + ",,," + mf[6]);
    const QString nm = Run(QStringLiteral("nm"), {QStringLiteral("-S"), QStringLiteral("--defined-only"),
                                                  QString::fromStdString(Fixture("x86_64/c-O0.elf"))});
    // Functions of one name (statics of two files) share a row: the list
    // keeps one per name id, so those names are left to the check below.
    std::map<QString, int> names;
    const QStringList nmLines = nm.split(u'\n');
    for (const QString& line : nmLines) {
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        if (f.size() == 4) ++names[f[3]];
    }
    int compared = 0;
    for (const QString& line : nmLines) {
        const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
        if (f.size() != 4 || (f[2] != "T" && f[2] != "t") || f[3].startsWith(u'_') || names[f[3]] > 1) continue;
        const QString address = QStringLiteral("0x") + f[0];  // nm prints 16 digits for a 64-bit program
        ASSERT_EQ(address.size(), 18);
        auto it = byAddress.find(address);
        ASSERT_NE(it, byAddress.end()) << "no row at " << address.toStdString() << " (" << f[3].toStdString() << ")";
        EXPECT_EQ(it->second[3].toULongLong(), f[1].toULongLong(nullptr, 16)) << f[3].toStdString();
        EXPECT_TRUE(it->second[0].contains(f[3])) << it->second[0].toStdString();
        EXPECT_FALSE(it->second[1].isEmpty());  // the kind text
        // The source: the associated ids' names, or the missing-source text.
        EXPECT_FALSE(it->second[6].isEmpty());
        ++compared;
    }
    EXPECT_GE(compared, 8);
    // A cell on screen shows the same address.
    const HTREEITEM main = Item("main");
    ASSERT_NE(main, 0u);
    const QString mainAddress = Cell(v.LeftPane(), main, 1);
    EXPECT_TRUE(byAddress.count(mainAddress)) << mainAddress.toStdString();
    EXPECT_EQ(Cell(v.LeftPane(), main, 5), byAddress[mainAddress][6]);
}

TEST_F(FunctionList, AnalysisModeHasSixColumnsMenu399AndItsSummary) {
    struct Case {
        const char* build;
        std::vector<unsigned> entries;
    };
    const Case cases[] = {{"x86_64/c-O0.elf", {242, 266}}, {"cs/App.exe", {9027, 9028}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build);
        Open(c.build);
        CFunctionView& v = MakeList();
        Fill();
        EXPECT_EQ(v.LeftPane().Send(TLM_GETCOLUMNCOUNT), 6);
        ASSERT_EQ(v.SummaryPane().Send(TVM_GETCOUNT), LRESULT(c.entries.size()));
        HTREEITEM i = v.SummaryPane().GetChildItem(TVI_ROOT);
        std::int64_t counted = 0;
        for (unsigned id : c.entries) {
            EXPECT_EQ(Cell(v.SummaryPane(), i, 0), LoadTermString(id));
            counted += Cell(v.SummaryPane(), i, 1).toLongLong();
            i = v.SummaryPane().GetNextSiblingItem(i);
        }
        EXPECT_GT(counted, 0);
        // Menu 399: no comparison entry and no batch popups.
        const std::vector<MenuEntry> m = v.PrepareContextMenu();
        EXPECT_FALSE(FindMenuEntry(m, ZEP_ID_PROGRAM_DIFF_VIEW));
        EXPECT_TRUE(FindMenuEntry(m, ZEP_ID_PROGRAM_VIEW));
        for (const MenuEntry& e : m) EXPECT_FALSE(e.popup && e.children.empty()) << e.text.toStdString();
        list.reset();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
    }
}

// ---- pairs ----

TEST_F(FunctionList, ThumbPairPicture) {
    OpenPair();
    CFunctionView& v = MakeList(1300, 420);
    Fill();
    const HTREEITEM c5 = Item("changed", 5), c6 = Item("changed", 6);
    ASSERT_NE(c5, 0u);
    ASSERT_NE(c6, 0u);
    const tag_TreeDataCommon& row = *Row("changed", 5);
    EXPECT_TRUE(row.flags & 0x04) << "sizes differ";
    EXPECT_TRUE(row.flags & 0x01);
    EXPECT_EQ(row.flags2 & 0x0F, 2) << "the code differs";
    const QImage picture = Paint();
    ASSERT_TRUE(picture.save(OutputFolder() + "/function_list_pair.png"));
    const QRgb changedColour = qRgb(0xFF, 0x99, 0x00), normal = qRgb(0, 0, 0);
    CTreeListCtrl& right = v.RightPane();
    // The name in the changed colour in the left pane, the size cells and the
    // code mark in the right pane; the address cell stays normal.
    ExpectCellText(picture, v.LeftPane(), c5, 0, QStringLiteral("changed"), changedColour);
    for (HTREEITEM item : {c5, c6}) {
        ExpectCellText(picture, right, item, 2, Cell(right, item, 2), changedColour);
        ExpectCellText(picture, right, item, 6, QStringLiteral("*"), changedColour);
        ExpectCellText(picture, right, item, 1, Cell(right, item, 1), normal);
        EXPECT_EQ(ColourSpan(picture, CellRect(right, item, 1), changedColour).first, -1);
    }
    // The source mark: "/" without a source comparison, in the normal colour.
    EXPECT_EQ(Cell(right, c5, 7), "/");
    ExpectCellText(picture, right, c5, 7, QStringLiteral("/"), normal);
    // An equal pair: marks "-" for the compared code.
    const HTREEITEM moved = Item("moved", 4);
    ASSERT_NE(moved, 0u);
    EXPECT_EQ(Cell(right, moved, 6), "-");
    ExpectCellText(picture, right, moved, 6, QStringLiteral("-"), normal);
}

TEST_F(FunctionList, MarksAndFlagsOfAPairDifferingOnlyInItsSource) {
    struct Case {
        bool compareCode;
        bool sourceDiffers;
        std::uint8_t flags;
        const char* codeMark;
        const char* sourceMark;
    };
    const Case cases[] = {{true, true, 0x01, "-", "*"}, {false, true, 0x01, "/", "*"}, {false, false, 0, "/", "-"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codeMark) + c.sourceMark);
        OpenPair();
        ProjectManager::Instance().SetOption(opt::kCompareDisassembly, c.compareCode ? QStringLiteral("True") : QStringLiteral("False"));
        ProjectManager::Instance().SetOption(opt::kCompareSources, QStringLiteral("True"));
        CFunctionView& v = MakeList();
        v.CollectItems();
        const tag_TreeDataCommon* equal = Row("moved", 4);
        ASSERT_TRUE(equal);
        FunctionDiffManager::Instance().SetDiffFlag(equal->node1->m_Id, equal->node2->m_Id, c.sourceDiffers ? 1 : 0);
        Fill();
        const int type = c.flags ? 5 : 4;
        const tag_TreeDataCommon* row = Row("moved", type);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->flags, c.flags);
        const HTREEITEM item = Item("moved", type);
        CTreeListCtrl& right = v.RightPane();
        EXPECT_EQ(Cell(right, item, 6), c.codeMark);
        EXPECT_EQ(Cell(right, item, 7), c.sourceMark);
        if (c.flags) {
            EXPECT_NE(Item("moved", 6), 0u);
            EXPECT_EQ(CellColour(right, item, 7), v.ListColours()[1]);
            EXPECT_EQ(CellColour(right, item, 6), v.ListColours()[0]);
            EXPECT_EQ(CellColour(right, item, 2), v.ListColours()[0]);
        }
        list.reset();
        FunctionDiffManager::Instance().Reset();
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
    }
}

TEST_F(FunctionList, UndetectedOnlyShowsASideOfItsOwn) {
    OpenPair();
    CFunctionView& v = MakeList();
    v.CollectItems();
    // Make moved() undetected in build 1 only, and bump() undetected in both.
    const tag_TreeDataCommon* moved = Row("moved", 4);
    ASSERT_TRUE(moved);
    auto* m1 = const_cast<ZpSymNode*>(moved->node1);
    const std::uint8_t kind = m1->kind;
    std::vector<ZpSymNode*> both;
    for (const tag_TreeDataCommon& r : v.Rows())
        if (r.rowType == kListRowEqualPair && &r != moved && both.empty())
            both = {const_cast<ZpSymNode*>(r.node1), const_cast<ZpSymNode*>(r.node2)};
    ASSERT_EQ(both.size(), 2u);
    m1->kind = 24;
    v.OnUndetectedOnly(true);
    ASSERT_TRUE(v.UndetectedOnly());
    const tag_TreeDataCommon* r = Row("moved", 4);
    ASSERT_TRUE(r);
    EXPECT_TRUE(v.IsBuild1Only(*r));
    EXPECT_FALSE(v.IsBuild2Only(*r));
    const HTREEITEM item = Item("moved", 4);
    ASSERT_NE(item, 0u);
    // Left: the name; right: build 1's cells without the name, normal colour.
    EXPECT_EQ(Cell(v.LeftPane(), item, 0), "moved");
    EXPECT_EQ(Cell(v.RightPane(), item, 0), "");
    EXPECT_EQ(Cell(v.RightPane(), item, 1), QString::asprintf("0x%08llx", (unsigned long long)r->node1->address));
    EXPECT_EQ(CellColour(v.RightPane(), item, 1), v.ListColours()[0]);
    // Detected in both builds: not shown; the filter off shows everything again.
    EXPECT_EQ(v.RowItems().size(), 1u);
    v.OnUndetectedOnly(false);
    EXPECT_GT(v.RowItems().size(), 3u);
    m1->kind = kind;
}

TEST_F(FunctionList, SameAddressMembersAndTheCocofunGroup) {
    OpenPair();
    CFunctionView& v = MakeList();
    v.CollectItems();
    std::vector<std::string> names;
    for (const tag_TreeDataCommon& r : v.Rows())
        if (r.rowType == kListRowEqualPair) names.push_back(NameOf(r.node1));
    ASSERT_GE(names.size(), 2u);
    // Two of the equal functions carry names the library marks as ".cocofun".
    const std::uint64_t a = Row(names[0], 4)->node1->nameId, b = Row(names[1], 4)->node1->nameId;
    ZpCocofunNameSet().insert(a);
    ZpCocofunNameSet().insert(b);
    v.CollectItems();
    v.RebuildList();
    ZpCocofunNameSet().erase(a);
    ZpCocofunNameSet().erase(b);
    const tag_TreeDataCommon* group = Row(".cocofun");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->rowType, kListRowEqualPair);
    EXPECT_EQ(group->node1->kind, ZK_GRP);
    const HTREEITEM g = Item(".cocofun");
    ASSERT_NE(g, 0u);
    std::vector<std::string> below;
    for (HTREEITEM c = v.LeftPane().GetChildItem(g); c; c = v.LeftPane().GetNextSiblingItem(c))
        below.push_back(NameOf(v.RowOf(v.LeftPane(), c)->node1));
    std::sort(below.begin(), below.end());
    std::vector<std::string> expected{names[0], names[1]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(below, expected);
    EXPECT_EQ(Cell(v.RightPane(), g, 1), "");
    EXPECT_EQ(Cell(v.RightPane(), g, 2), "");
    // The CSV leaves the group row out and writes its members with the tree prefix.
    QTemporaryDir dir;
    ASSERT_EQ(v.WriteCompareCsv(dir.filePath("c.csv")), 0);
    const QString text = CsvLines(dir.filePath("c.csv")).join(u'\n');
    EXPECT_FALSE(text.contains(".cocofun"));
    EXPECT_TRUE(text.contains(QString::fromStdString("\"├ " + below[0])) ||
                text.contains(QString::fromStdString("\"└ " + below[0])))
        << text.toStdString();
    // The group row's menu: no metrics jump, exclusion or association.
    Select(v.LeftPane(), {g});
    const std::vector<MenuEntry> m = v.PrepareContextMenu();
    for (unsigned id : {ZEP_ID_JUMP_METRICS_LIST, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED}) {
        const MenuEntry* e = FindMenuEntry(m, id);
        ASSERT_TRUE(e) << id;
        EXPECT_FALSE(e->enabled) << id;
    }
    // The changed-only check hides the equal group with its members.
    v.OnChangedOnlyCheck(true);
    EXPECT_EQ(Item(".cocofun"), 0u);
    EXPECT_EQ(Item(names[0]), 0u);
}

TEST_F(FunctionList, BatchRunWritesBothFilesAndAnswersAfterEach) {
    Open("x86_64/c-O0.elf");
    CFunctionView& v = MakeList();
    Fill();
    QTemporaryDir dir;
    Frame frame;
    ZEPNotify_CommandProcessParam request;
    request.mainFrame = &frame;
    request.listReports = true;
    request.listReportFolder = dir.path();
    std::any payload = request;
    v.OnZEPNotify(ZEP_NOTIFY_COMMAND_PROCESS, payload);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(frame.got.size(), 2u);
    for (const Frame::Got& g : frame.got) {
        EXPECT_EQ(g.id, unsigned(ZEP_WM_FRAME_BATCH_STEP));
        EXPECT_EQ(g.wParam, 0u);
        EXPECT_EQ(g.lParam, ZEP_BATCH_LIST_ANSWER);
    }
    const QStringList all = CsvLines(dir.filePath("MethodList.CSV"));
    const QStringList undetected = CsvLines(dir.filePath("UnDetected_MethodList.CSV"));
    EXPECT_GT(all.size(), undetected.size());
    EXPECT_FALSE(undetected.isEmpty());  // the summary block at least
    EXPECT_FALSE(v.UndetectedOnly());
    EXPECT_GT(v.RowItems().size(), 5u);
    // A payload of another type leaves the handler; the view goes on.
    std::any wrong = 5;
    EXPECT_THROW(v.OnZEPNotify(ZEP_NOTIFY_COMMAND_PROCESS, wrong), std::bad_any_cast);
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_COMMAND_PROCESS, wrong, ZEP_OBSERVER_FUNCTION_LIST, false, ZEP_DELIVER_GUI_POST);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(frame.got.size(), 2u);
    EXPECT_GT(v.RowItems().size(), 5u);
}

// ---- context menu ----

class Recorder : public ZEPObserver {
public:
    explicit Recorder(int id) : ZEPObserver(id) {}
    ~Recorder() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (id != ZEP_NOTIFY_SELECT_NODES || GetObserverID() != ZEP_OBSERVER_METRICS) got.emplace_back(id, payload);
    }
    std::vector<std::pair<ZEPNotifyID, std::any>> got;
};

TEST_F(FunctionList, MenuFollowsTheSelection) {
    OpenPair();
    CFunctionView& v = MakeList();
    Fill();
    Graph();
    const HTREEITEM moved = Item("moved", 4), c5 = Item("changed", 5);
    ASSERT_NE(moved, 0u);
    ASSERT_NE(c5, 0u);
    auto enabled = [](const std::vector<MenuEntry>& m, unsigned id) {
        const MenuEntry* e = FindMenuEntry(m, id);
        return e && e->enabled;
    };
    auto impactEnabled = [](const std::vector<MenuEntry>& m) {
        for (const MenuEntry& e : m)
            if (e.popup && FindMenuEntry(e.children, ZEP_ID_IMPACT_ONE_VIEW_LEVEL)) return e.enabled;
        return false;
    };
    // Never shown, whatever the selection.
    Select(v.LeftPane(), {moved});
    std::vector<MenuEntry> m = v.PrepareContextMenu();
    for (unsigned id : {ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_CSV_EXPORT_ALL_FUNCTIONS, ZEP_ID_JUMP_SOURCE_LIST_1, ZEP_ID_JUMP_SOURCE_LIST_2, ZEP_ID_JUMP_VARIABLE_LIST, ZEP_ID_SOURCE_RELATION_GRAPH}) EXPECT_FALSE(FindMenuEntry(m, id)) << id;
    EXPECT_TRUE(enabled(m, ZEP_ID_HIDE_ON_GRAPH));
    EXPECT_TRUE(enabled(m, ZEP_ID_EXCLUDE_FROM_GRAPH));
    EXPECT_TRUE(enabled(m, ZEP_ID_JUMP_METRICS_LIST));
    EXPECT_TRUE(impactEnabled(m));
    EXPECT_FALSE(FindMenuEntry(m, 840));
    // An external editor adds its entry as the second one.
    ProjectManager::Instance().SetOption(opt::kEditorProgram, QStringLiteral("/usr/bin/true"));
    m = v.PrepareContextMenu();
    ProjectManager::Instance().SetOption(opt::kEditorProgram, QString());
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[1].id, ZEP_ID_EXTERNAL_EDITOR);
    EXPECT_EQ(m[1].text, LoadTermString(94));
    // Two rows.
    Select(v.LeftPane(), {moved, c5});
    m = v.PrepareContextMenu();
    for (unsigned id : {ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_LINK_UNDETECTED, ZEP_ID_JUMP_METRICS_LIST}) EXPECT_FALSE(enabled(m, id)) << id;
    EXPECT_TRUE(enabled(m, ZEP_ID_HIDE_ON_GRAPH));
    // A node the user hid greys 33030 only.
    Select(v.LeftPane(), {moved});
    CGraphNode* node = Graph().FindNode(Row("moved", 4)->node1->nameId);
    ASSERT_TRUE(node);
    node->flags |= CGraphNode::kHidden;
    m = v.PrepareContextMenu();
    EXPECT_FALSE(enabled(m, ZEP_ID_HIDE_ON_GRAPH));
    EXPECT_TRUE(enabled(m, ZEP_ID_EXCLUDE_FROM_GRAPH));
    // A row without graph node greys the impact popup and the graph commands.
    Graph().nodes.erase(node->key);
    m = v.PrepareContextMenu();
    EXPECT_FALSE(impactEnabled(m));
    for (unsigned id : {ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH}) EXPECT_FALSE(enabled(m, id)) << id;
    // No row.
    Select(v.LeftPane(), {});
    m = v.PrepareContextMenu();
    for (unsigned id : {ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED, ZEP_ID_JUMP_METRICS_LIST, ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_PROGRAM_VIEW}) EXPECT_FALSE(enabled(m, id)) << id;
}

// Two releases of a small library, the first built with relative and the
// second with absolute paths: a function whose prototype changed and a
// static helper moved into a header are one pair each, whose diff names
// each build's own definition; a function with code in release 1 only and
// inlined in release 2 stays changed but its code is not compared.
TEST_F(FunctionList, ALibraryReleasePairKeepsEachFunctionOnePair) {
    Open("cmp/thumb-lib-rel-v1.elf", "cmp/thumb-lib-abs-v2.elf");
    CFunctionView& v = MakeList(1300, 420);
    Fill();
    ASSERT_TRUE(Paint().save(OutputFolder() + "/function_list_library_pair.png"));
    const std::vector<std::string> shown = Shown();
    for (const char* name : {"scale", "clamp", "twice", "mix", "main", "checksum", "run", "copy"}) {
        EXPECT_EQ(std::count(shown.begin(), shown.end(), std::string(name) + ":1"), 0) << name;
        EXPECT_EQ(std::count(shown.begin(), shown.end(), std::string(name) + ":2"), 0) << name;
    }
    // readelf: gone is in release 1 only, added in release 2 only.
    EXPECT_TRUE(Row("gone", 1)) << "gone: a 削除 row, readelf lists it in release 1 only";
    EXPECT_TRUE(Row("added", 2)) << "added: a 追加 row, readelf lists it in release 2 only";
    // objdump: clamp, twice and main are the same code (main's calls into the
    // C library only moved); scale, checksum and copy (memcpy became memmove)
    // changed.
    for (const char* name : {"clamp", "twice", "main"})
        EXPECT_TRUE(Row(name, 4)) << name << ": an unchanged pair, objdump shows the same code in both releases";
    for (const char* name : {"scale", "checksum", "copy"}) {
        ASSERT_TRUE(Row(name, 5)) << name << ": a 変更 pair, objdump shows other code in release 2";
        EXPECT_EQ(Row(name, 5)->flags2 & 0x0F, 2) << name << ": its code changed (2), as objdump shows";
    }
    ASSERT_TRUE(Row("mix", 5));
    EXPECT_TRUE(Row("mix", 5)->flags & 0x04);
    EXPECT_EQ(Row("mix", 5)->flags2 & 0x0F, 0) << "no code of release 2 to compare";
    EXPECT_EQ(Cell(v.RightPane(), Item("mix", 5), 6), QStringLiteral("/"));
    struct Want {
        const char* name;
        int type;
        const char* file1;
        const char* file2;
    };
    for (const Want& w : {Want{"scale", 5, "util.c", "util.c"}, Want{"clamp", 4, "util.c", "util.h"}}) {
        Select(v.LeftPane(), {Item(w.name, w.type)});
        ListPairPosition pair;
        ASSERT_TRUE(GetSelectedPairTexts(v, pair)) << w.name;
        EXPECT_TRUE(pair.text1.endsWith(QString::fromLatin1(w.file1))) << w.name << " " << pair.text1.toStdString();
        EXPECT_TRUE(pair.text2.endsWith(QString::fromLatin1(w.file2))) << w.name << " " << pair.text2.toStdString();
        EXPECT_TRUE(pair.text2.startsWith(QStringLiteral("/home/build/cmp/lib-v2/"))) << pair.text2.toStdString();
    }
}

// gcc cloned scale in build 1 (scale.isra.0, as readelf names it) and kept
// it whole in build 2: one changed pair, each pane naming its own build's
// function, and both lines of the pair stand for the one node of the graph.
TEST_F(FunctionList, AGccCloneAndItsFunctionOfTheOtherBuildAreOnePair) {
    Open("cmp/thumb-clone-v1.elf", "cmp/thumb-clone-v2.elf");
    CFunctionView& v = MakeList(1300, 420);
    Fill();
    const std::vector<std::string> shown = Shown();
    for (const char* name : {"scale", "scale.isra.0"})
        for (int type : {1, 2}) EXPECT_EQ(std::count(shown.begin(), shown.end(), name + (":" + std::to_string(type))), 0) << name;
    ASSERT_TRUE(Row("scale.isra.0", 5));
    ASSERT_TRUE(Row("scale", 6));
    EXPECT_EQ(Cell(v.LeftPane(), Item("scale.isra.0", 5), 0), QStringLiteral("scale.isra.0"));
    EXPECT_EQ(Cell(v.RightPane(), Item("scale.isra.0", 5), 0), QStringLiteral("scale"));
    // プログラム差分表示 has the two definitions to open.
    Select(v.LeftPane(), {Item("scale.isra.0", 5)});
    ListPairPosition pair;
    ASSERT_TRUE(GetSelectedPairTexts(v, pair));
    EXPECT_TRUE(pair.text1.endsWith(QStringLiteral("clone.c")) && pair.text2.endsWith(QStringLiteral("clone.c")));

    const CGraphNode* node = Graph().FindNode(Row("scale.isra.0", 5)->node1->nameId);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->kind, 6);  // changed
    EXPECT_EQ(node->symbolId2, Row("scale", 6)->node2->m_Id);
    Select(v.LeftPane(), {Item("scale.isra.0", 5), Item("scale", 6)});
    std::vector<std::uint64_t> ids;
    EXPECT_EQ(v.GetSelectedIds(ids), 1);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{node->nameId}));
}

TEST_F(FunctionList, MenuCommandsReachTheirObservers) {
    OpenPair();
    CFunctionView& v = MakeList();
    Fill();
    Graph();
    Recorder all(33290), metrics(ZEP_OBSERVER_METRICS);
    Select(v.LeftPane(), {Item("moved", 4)});
    v.PrepareContextMenu();
    v.RunMenuCommand(ZEP_ID_HIDE_ON_GRAPH);
    v.RunMenuCommand(ZEP_ID_JUMP_METRICS_LIST);
    ASSERT_EQ(all.got.size(), 1u);
    EXPECT_EQ(all.got[0].first, ZEP_NOTIFY_SELECT_NODES);
    EXPECT_EQ(ZepPayload<ZEP_NOTIFY_SELECT_NODES>(all.got[0].second),
              std::vector<std::uint64_t>{Row("moved", 4)->node1->nameId});
    ASSERT_EQ(metrics.got.size(), 1u);
    const auto& find = ZepPayload<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_RELATION_NODES>(metrics.got[0].second);
    EXPECT_EQ(find.secondBuild, 0);
    EXPECT_EQ(find.nodeIds, std::vector<std::uint64_t>{Row("moved", 4)->node1->nameId});
    // 33029 hands {name id, node id} to the exclusion list.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> added;
    ProjectManager::DeleteNodeListDialog dialog;
    dialog.add = [&](const auto& pairs) { added = pairs; };
    ProjectManager::Instance().SetDeleteNodeListDialog(dialog);
    v.RunMenuCommand(ZEP_ID_EXCLUDE_FROM_GRAPH);
    ProjectManager::Instance().SetDeleteNodeListDialog({});
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected{
        {Row("moved", 4)->node1->nameId, Row("moved", 4)->node1->m_Id}};
    EXPECT_EQ(added, expected);
}

}  // namespace

namespace {

// handler() and on_reset() share one address (an overlay): the group list
// shows them, this list does not.
TEST_F(FunctionList, FunctionsOfASameAddressGroupAreLeftToTheGroupList) {
    Open("elf/same-address.elf");
    CFunctionView& v = MakeList();
    Fill();
    ASSERT_TRUE(Row("handler"));
    ASSERT_TRUE(Row("on_reset"));
    EXPECT_EQ(Shown(), (std::vector<std::string>{"_start:0", "other:0"}));
}

}  // namespace

namespace {

// Compared with a build where each function has an address of its own,
// handler() shares its address in build 1 only: its pair row is listed, and
// its build-1 side is the one that leads to the group list and whose graph
// commands act on the group's node.
TEST_F(FunctionList, AFunctionGroupedInBuild1OnlyJumpsToTheGroupListAndActsOnItsGroup) {
    Open("elf/same-address.elf", "elf/same-address-apart.elf");
    CFunctionView& v = MakeList();
    Fill();
    Graph();
    const tag_TreeDataCommon* handler = Row("handler");
    ASSERT_TRUE(handler);
    ASSERT_TRUE(handler->node1 && handler->node2);
    const ZpParentNode* group = ZPManager::Instance().Analysed().GetSameAdrGroupNode(*handler->node1);
    ASSERT_TRUE(group);
    ASSERT_EQ(ZPManager::Instance().Comparison().GetSameAdrGroupNode(*handler->node2), nullptr);
    const HTREEITEM item = Item("handler", handler->rowType);
    ASSERT_NE(item, 0u) << "a pair grouped in one build only is listed";
    const std::uint64_t name = handler->node1->nameId;
    auto index = [](const std::vector<MenuEntry>& m, unsigned id) {
        for (std::size_t i = 0; i < m.size(); ++i)
            if (m[i].id == id) return int(i);
        return -1;
    };
    Recorder groupList(ZEP_OBSERVER_SAME_ADDRESS_LIST), all(33290);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> excluded;
    ProjectManager::DeleteNodeListDialog dialog;
    dialog.add = [&](const auto& pairs) { excluded = pairs; };
    ProjectManager::Instance().SetDeleteNodeListDialog(dialog);

    // The left pane: build 1, where handler is a member of the group.
    Select(v.LeftPane(), {item});
    std::vector<MenuEntry> m = v.PrepareContextMenu();
    ASSERT_GE(index(m, 840), 0);
    EXPECT_EQ(index(m, 840) + 1, index(m, ZEP_ID_JUMP_METRICS_LIST)) << "840 goes before 33040";
    EXPECT_EQ(m[std::size_t(index(m, 840))].text, LoadTermString(840));
    v.RunMenuCommand(840);
    ASSERT_EQ(groupList.got.size(), 1u);
    EXPECT_EQ(groupList.got[0].first, ZEP_NOTIFY_FIND_LIST);
    const auto& find = ZepPayload<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_RELATION_NODES>(groupList.got[0].second);
    EXPECT_EQ(find.secondBuild, 0) << "the left pane's items are build 1's";
    EXPECT_EQ(find.nodeIds, (std::vector<std::uint64_t>{name, group->group.nameId}));
    const CGraphNode* side1 = table->GetSameAddressPairSide(name, true);
    ASSERT_TRUE(side1);
    EXPECT_NE(side1->nameId, name) << "the build-1 side is the group's node";
    v.RunMenuCommand(ZEP_ID_HIDE_ON_GRAPH);
    v.RunMenuCommand(ZEP_ID_EXCLUDE_FROM_GRAPH);
    ASSERT_EQ(all.got.size(), 1u);
    EXPECT_EQ(ZepPayload<ZEP_NOTIFY_SELECT_NODES>(all.got[0].second), std::vector<std::uint64_t>{side1->nameId});
    EXPECT_EQ(excluded, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{side1->nameId, side1->symbolId1}}));

    // The right pane: build 2, where handler stands alone.
    groupList.got.clear();
    all.got.clear();
    Select(v.LeftPane(), {});
    Select(v.RightPane(), {item});
    TreeListActivatePane(v.RightPane().Core());
    m = v.PrepareContextMenu();
    EXPECT_LT(index(m, 840), 0) << "no group in build 2";
    const CGraphNode* side2 = table->GetSameAddressPairSide(name, false);
    ASSERT_TRUE(side2);
    v.RunMenuCommand(ZEP_ID_HIDE_ON_GRAPH);
    v.RunMenuCommand(ZEP_ID_EXCLUDE_FROM_GRAPH);
    ASSERT_EQ(all.got.size(), 1u);
    EXPECT_EQ(ZepPayload<ZEP_NOTIFY_SELECT_NODES>(all.got[0].second), std::vector<std::uint64_t>{side2->nameId});
    EXPECT_EQ(excluded, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{side2->nameId, side2->symbolId2}}));
    for (const auto& [id, payload] : groupList.got) EXPECT_NE(id, ZEP_NOTIFY_FIND_LIST);
    ProjectManager::Instance().SetDeleteNodeListDialog({});
}

}  // namespace
