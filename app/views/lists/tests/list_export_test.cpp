// CSV files of the lists, byte for byte, the batch export and the clipboard.
#include "list_fixture.h"
#include "core/zep_payload.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <QTimer>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "controls/history.h"
#include "controls/list_out_file_dlg.h"
#include "controls/treelist/treelist_pair.h"
#include "framework/zep_messages.h"
#include "framework/zep_requests.h"
#include "core/zep_notify_param.h"

using namespace listtest;
using namespace treelist;

namespace {

// Compares what the lists write to CSV files, to the clipboard and to the batch frame with literal
// text, mostly byte for byte. The tests add symbols to a test view, collect the items, rebuild the
// list and then export, in that order. Files are read back undecoded, so line ends and CP932 codes
// count too, and a file that cannot be opened reads as an empty string. Two probe objects catch
// the batch answers and the output messages. The last test keeps an export worker waiting on
// atomic flags while an option change arrives.
std::string Bytes(const QString& path) {
    std::ifstream f(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// CP932 bytes of the texts the files hold.
const std::string kMethod = "\x83\x81\x83\x5C\x83\x62\x83\x68";              // メソッド
const std::string kField = "\x83\x74\x83\x42\x81\x5B\x83\x8B\x83\x68";      // フィールド
// The trailing space is part of each constant, so expected lines append the name directly.
const std::string kTee = "\x84\xA5 ", kCorner = "\x84\xA4 ", kBar = "\x81\x62 ";  // "├ ", "└ ", "｜ "

class Export : public ListTest {
protected:
    void SetUp() override {
        ListTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test writes into a
        // folder that was not created.
        ASSERT_TRUE(dir.isValid());
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // One build: a group row (left out, its member written), a structure with
    // members two levels deep, and names that need quoting.
    TestListView& Single() {
        Open("cmp/thumb-pair-v1.elf");
        TestListView& v = Make();
        v.AddSymbol(1, "", "grp", ZK_GRP);
        v.AddSymbol(1, "grp", "child", ZK_FNC);
        v.AddSymbol(1, "", "s", ZK_STR);
        v.AddSymbol(1, "s", "m1", ZK_MBN);
        // m1 has the later sibling m3, so it gets the tee, and m2 below it needs the bar of that
        // open branch before its own corner.
        v.AddSymbol(1, "m1", "m2", ZK_MBN);
        v.AddSymbol(1, "s", "m3", ZK_MBN);
        // Added after "s" but written before it, so the expected lines do not follow the order of
        // adding.
        v.AddSymbol(1, "", "operator\"\" _km", ZK_FNC);
        v.AddSymbol(1, "", "std::map<int, int>", ZK_GVR);
        v.AddSymbol(1, "", "t", ZK_GVR);
        v.AddSymbol(1, "", "\u03B1\u20AC", ZK_GVR);  // alpha fits the code page, the euro sign does not
        // The comma inside this text forces quotes around the last cell, which becomes "a,b" in
        // quotes in the file.
        v.extraText[QStringLiteral("t")] = QStringLiteral("a,b");
        v.CollectItems();
        v.RebuildList();
        return v;
    }
    QTemporaryDir dir;
};

TEST_F(Export, SingleBuildFileByteForByte) {
    TestListView& v = Single();
    ASSERT_EQ(v.WriteSingleCsv(Path("one.csv")), 0);
    // The counts 1 and 5 add up to the six symbols added without a parent, so grp is counted
    // although its own line is left out, while its child is not. In the operator name each inner
    // quote is doubled, so two become four. The alpha becomes the two bytes 83 BF and the euro
    // sign a question mark.
    const std::string expected = kMethod + ",1\r\n" + kField + ",5\r\n" + "\r\n" +
                                 "\"" + kCorner + "child\",4,\r\n"
                                 "\"operator\"\"\"\" _km\",4,\r\n"
                                 "\"s\",4,\r\n"
                                 "\"" + kTee + "m1\",4,\r\n"
                                 "\"" + kBar + kCorner + "m2\",4,\r\n"
                                 "\"" + kCorner + "m3\",4,\r\n"
                                 "\"std::map<int, int>\",4,\r\n"
                                 "\"t\",4,\"a,b\"\r\n"
                                 "\"\x83\xBF?\",4,\r\n";
    EXPECT_EQ(Bytes(Path("one.csv")), expected);
}

TEST_F(Export, TreeModes) {
    TestListView& v = Single();
    v.LeftPane().Expand(ItemOf("s"), TVE_EXPAND);  // m1 stays collapsed
    // Writes the file anew in the given mode and returns the names of its rows, still quoted and
    // with their tree marks.
    auto lines = [&](int mode) {
        v.SetCsvTreeMode(mode);
        EXPECT_EQ(v.WriteSingleCsv(Path("mode.csv")), 0);
        std::vector<std::string> names;
        std::string all = Bytes(Path("mode.csv"));
        // The first double line end is the empty line after the summary; adding its 4 bytes leaves
        // the rows only.
        all = all.substr(all.find("\r\n\r\n") + 4);
        for (size_t at = 0; at < all.size();) {
            const size_t end = all.find("\r\n", at);
            const std::string line = all.substr(at, end - at);
            // The name ends at the first quote followed by a comma. The comma within
            // "std::map<int, int>" has no quote before it, so that name stays whole; the closing
            // quote lost in the cut is added again.
            names.push_back(line.substr(0, line.find("\",")) + "\"");
            at = end + 2;
        }
        return names;
    };
    // Mode 0 follows what is expanded: m1 and m3 show under "s", while m2 below the collapsed m1
    // and the child of grp are missing.
    EXPECT_EQ(lines(0), (std::vector<std::string>{"\"operator\"\"\"\" _km\"", "\"s\"", "\"" + kTee + "m1\"",
                                                  "\"" + kCorner + "m3\"", "\"std::map<int, int>\"", "\"t\"",
                                                  "\"\x83\xBF?\""}));
    // Mode 1 ignores the collapsed items and gives the same nine rows as the byte-for-byte test.
    EXPECT_EQ(lines(1).size(), 9u);
    // Mode 2 keeps the top level only: six symbols less the group row make five.
    EXPECT_EQ(lines(2), (std::vector<std::string>{"\"operator\"\"\"\" _km\"", "\"s\"", "\"std::map<int, int>\"",
                                                  "\"t\"", "\"\x83\xBF?\""}));
}

TEST_F(Export, NoRowsGiveTheSummaryAndTheEmptyLine) {
    Open("cmp/thumb-pair-v1.elf");
    TestListView& v = Make();
    v.AddSymbol(1, "nobody", "unused", ZK_GVR);  // the table has no top level
    v.CollectItems();
    v.RebuildList();
    ASSERT_EQ(v.WriteSingleCsv(Path("empty.csv")), 0);
    // With nothing at the top level there are no count lines either, so the two bytes of the empty
    // line are the whole file.
    EXPECT_EQ(Bytes(Path("empty.csv")), "\r\n");
}

TEST_F(Export, ComparisonLinesNeedBothTexts) {
    OpenPair();
    TestListView& v = Make();
    v.AddSymbol(1, "", "a", ZK_GVR);
    v.AddSymbol(1, "", "b", ZK_GVR, 4);
    // Size 8 against 4 in the first build makes "b" a changed pair, which fills two lines of the
    // file.
    v.AddSymbol(2, "", "b", ZK_GVR, 8);
    v.AddSymbol(2, "", "c", ZK_GVR);
    v.AddSymbol(1, "", "d", ZK_GVR);
    v.AddSymbol(2, "", "d", ZK_GVR);
    // "d" is equal in both builds, but with its name withheld it gets no line.
    v.nameLeftOut = {QStringLiteral("d")};
    v.CollectItems();
    v.RebuildList();
    ASSERT_EQ(v.WriteCompareCsv(Path("two.csv")), 0);
    // The summary still counts "d": a, b and d in build 1, b, c and d in build 2. A symbol of one
    // build only has its name on both sides of the bar, and the last cell says whether it was
    // deleted or added.
    EXPECT_EQ(Bytes(Path("two.csv")), kField + ",3,3\r\n\r\n"
                                                "\"a\",|,\"a\",4,deleted\r\n"
                                                "\"b\",|,\"b\",4,changed\r\n"
                                                "\"b\",|,\"b\",8,changed\r\n"
                                                "\"c\",|,\"c\",4,added\r\n");
}

// Messages posted to the batch frame.
class FrameProbe : public QObject, public ZepWndMsgReceiver {
public:
    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t*) override {
        // The record then holds the list kind and the flags themselves, so nothing refers to the
        // payload after the call.
        if (message == ZEP_WM_FRAME_BATCH_STEP) {
            const ZepBatchAnswer& answer = ZepRequest<ZEP_WM_FRAME_BATCH_STEP>(lParam);
            wParam = answer.listKind;
            lParam = answer.flags;
        }
        got.push_back({message, wParam, lParam});
        return true;
    }
    struct Message {
        unsigned id;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    std::vector<Message> got;
};

class OutputProbe : public ZEPObserver {
public:
    OutputProbe() : ZEPObserver(ZEP_OBSERVER_OUTPUT) {}
    // Taken off the observer list before the probe is gone, so no later message is delivered to a
    // destroyed object.
    ~OutputProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        // The id is checked first because the payload is read as the type that belongs to this id.
        if (id == ZEP_NOTIFY_OUTPUT_MESSAGE) lines.push_back(ZepPayload<ZEP_NOTIFY_OUTPUT_MESSAGE>(payload));
    }
    std::vector<OutPutMessageParam> lines;
};

TEST_F(Export, BatchExportWritesTheListFileAndAnswersTheFrame) {
    TestListView& v = Single();
    // Written before any mode is set; the batch file of mode 1 must later match it byte for byte.
    ASSERT_EQ(v.WriteSingleCsv(Path("interactive.csv")), 0);
    FrameProbe frame;
    OutputProbe output;
    struct Case {
        QString folder;
        int mode;
        std::intptr_t lParam;
    };
    // The third folder does not exist. The frame must get its answer all the same, with the
    // not-written flag added, so a failed list does not leave the batch without a step.
    const Case cases[] = {{dir.path(), 1, ZEP_BATCH_LIST_ANSWER},
                          {dir.path(), 2, ZEP_BATCH_LIST_ANSWER},
                          {dir.filePath("missing/folder"), 1, ZEP_BATCH_LIST_ANSWER | ZEP_BATCH_NOT_WRITTEN}};
    for (const Case& c : cases) {
        v.SetCsvTreeMode(c.mode);
        // Both probes are emptied for each case, since the checks below count the messages of one
        // run.
        frame.got.clear();
        output.lines.clear();
        ZEPNotify_CommandProcessParam request;
        request.mainFrame = &frame;
        request.listReports = true;
        request.listReportFolder = c.folder;
        // The handler takes the payload by non-const reference, so it needs a named object and not
        // a temporary.
        std::any payload = request;
        v.OnZEPNotify(ZEP_NOTIFY_COMMAND_PROCESS, payload);
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        ASSERT_EQ(frame.got.size(), 1u);
        EXPECT_EQ(frame.got[0].id, unsigned(ZEP_WM_FRAME_BATCH_STEP));
        EXPECT_EQ(frame.got[0].wParam, std::uintptr_t(v.ListKind()));
        EXPECT_EQ(frame.got[0].lParam, c.lParam);
        const QString file = c.folder + "/TestList.CSV";
        if (c.lParam == ZEP_BATCH_LIST_ANSWER) {
            EXPECT_TRUE(output.lines.empty());
            // Mode 2 has 3 + 5 = 8 line ends: two count lines and the empty line, then the five
            // top-level rows.
            const std::string written = Bytes(file);
            if (c.mode == 1) EXPECT_EQ(written, Bytes(Path("interactive.csv")));
            else EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 3 + 5);
        } else {
            // A failed write gives exactly one output message, of level 3, which names the file
            // and the system's reason.
            ASSERT_EQ(output.lines.size(), 1u);
            EXPECT_EQ(output.lines[0].level, 3);
            EXPECT_TRUE(output.lines[0].text.contains(file)) << output.lines[0].text.toStdString();
            EXPECT_TRUE(output.lines[0].text.contains("No such file or directory"))
                << output.lines[0].text.toStdString();
        }
    }
}

// ---- clipboard ----

class Clipboard : public ListTest {
protected:
    QString Text() { return QGuiApplication::clipboard()->text(); }
    // The mask limits the change to the selected bit, so the other states of the item stay as they
    // are and earlier selected rows remain selected.
    void Select(TestListView& v, HTREEITEM item) { v.LeftPane().SetItemState(item, 0, TVIS_SELECTED, TVIS_SELECTED); }
    // The fill selects the file-name row; these tests choose their own rows.
    void DeselectAll(TestListView& v) { v.PanePair().DeselectItems(0, true); }
};

TEST_F(Clipboard, SelectedRowsWithoutTreeMarks) {
    Open("cmp/thumb-pair-v1.elf");
    TestListView& v = Make();
    v.AddSymbol(1, "", "s", ZK_STR);
    v.AddSymbol(1, "s", "m1", ZK_MBN);
    v.AddSymbol(1, "", "t", ZK_GVR);
    v.CollectItems();
    v.RebuildList();
    DeselectAll(v);
    Select(v, ItemOf("m1"));
    Select(v, ItemOf("t"));
    v.CopySelectionToClipboard(true);
    // The lines look as in the file, but the corner before "m1" is gone and there is no summary;
    // the unselected parent "s" is not added.
    EXPECT_EQ(Text(), "\"m1\",4,\r\n\"t\",4,\r\n");
    EXPECT_TRUE(questions.empty());
}

TEST_F(Clipboard, ComparisonRowsJoinTheTwoTextsWithTabs) {
    OpenPair();
    TestListView& v = Make();
    v.AddSymbol(1, "", "b", ZK_STR, 4);
    v.AddSymbol(2, "", "b", ZK_STR, 8);
    v.AddSymbol(1, "b", "m", ZK_MBN);
    v.AddSymbol(2, "b", "m", ZK_MBN);
    v.CollectItems();
    v.RebuildList();
    DeselectAll(v);
    // The changed pair has two rows named "b"; type 6 picks the one with the size of build 2,
    // hence the 8 in the copied text.
    Select(v, ItemOf("b", 6));
    Select(v, ItemOf("m"));
    v.CopySelectionToClipboard(true);
    // Tabs stand around the bar where the file has commas; the cells after the second name are
    // still divided by commas.
    EXPECT_EQ(Text(), "\"b\"\t|\t\"b\",8,changed\r\n\"m\"\t|\t\"m\",4,\r\n");
}

TEST_F(Clipboard, ManyRowsAskFirst) {
    Open("cmp/thumb-pair-v1.elf");
    TestListView& v = Make();
    // The names run from v10000 to v12000, all with five digits, so text order and number order
    // agree.
    for (int i = 0; i < 2001; ++i) v.AddSymbol(1, "", "v" + std::to_string(10000 + i), ZK_GVR);
    v.CollectItems();
    v.RebuildList();
    struct Case {
        int rows;
        int answer;
        bool asked, copied;
    };
    // The limit lies between the rows of this table: 2000 are copied without a question, even with
    // cancel as the prepared answer, and from 2001 on the answer decides.
    const Case cases[] = {{2000, ZEP_IDCANCEL, false, true}, {2001, ZEP_IDCANCEL, true, false},
                          {2001, ZEP_IDOK, true, true}};
    for (const Case& c : cases) {
        v.PanePair().DeselectItems(0, true);
        // The first top-level item is the file-name row, so the selection starts at its next
        // sibling. With 2001 variables the longest case ends exactly at the last one.
        HTREEITEM item = v.LeftPane().GetNextSiblingItem(v.LeftPane().GetChildItem(TVI_ROOT));
        for (int i = 0; i < c.rows; ++i, item = v.LeftPane().GetNextSiblingItem(item)) Select(v, item);
        // A known text shows whether the copy took place: after a cancel it must still be there.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        questions.clear();
        answer = c.answer;
        v.CopySelectionToClipboard(true);
        ASSERT_EQ(questions.size(), c.asked ? 1u : 0u) << c.rows;
        if (c.asked) EXPECT_EQ(questions[0], LoadTermString(61295).replace("%d", QString::number(c.rows)));
        EXPECT_EQ(Text() != "before", c.copied) << c.rows;
        if (c.copied) EXPECT_EQ(Text().count("\r\n"), c.rows);
    }
}

TEST_F(Clipboard, FocusedCell) {
    Open("cmp/thumb-pair-v1.elf");
    TestListView& v = Make();
    v.AddSymbol(1, "", "f", ZK_FNC);
    v.sizeCell[QStringLiteral("f")] = QStringLiteral("T:0x1234");
    v.CollectItems();
    v.RebuildList();
    // Cell selection is switched on first, so that the next message can select the single cell in
    // column 1 of "f".
    v.LeftPane().Send(TVM_SETEXTENDEDSTYLE, TLS_EX_CELLSELECT, TLS_EX_CELLSELECT);
    ASSERT_TRUE(v.LeftPane().Send(TLM_SELECTCELL, 1, LPARAM(ItemOf("f"))));
    // With false the focused cell is copied, not the selected rows.
    v.CopySelectionToClipboard(false);
    // Only programs of kind 7 carry the space prefix; this one keeps the text.
    EXPECT_EQ(Text(), "T:0x1234");
    struct Case {
        const char* cell;
        const char* copied;
    };
    // The part up to the colon is cut only if "0x" follows it: "T:0x1234" becomes "0x1234", but
    // "T:1234" stays whole. A text without a prefix and an empty one come back unchanged.
    for (const Case c : {Case{"T:0x1234", "0x1234"}, Case{"0x1234", "0x1234"}, Case{"T:1234", "T:1234"},
                         Case{"", ""}})
        EXPECT_EQ(CutToAddress(QString::fromUtf8(c.cell)), QString::fromUtf8(c.copied)) << c.cell;
}

}  // namespace

namespace {

// Its text-mode rows wait for a go-ahead, so that the test can speak to the
// view while the export worker is reading.
class SlowView : public TestListView {
public:
    void GetRowText(CTreeListCtrl& pane, HTREEITEM item, const tag_TreeDataCommon& row, CZpProgram& program,
                    QString& text, bool rightPane, bool textMode, bool noTreePrefix) override {
        // Only text-mode reads wait, so painting the panes is not held up. The flag is set before
        // the wait to show that the worker is inside the export; the wait has no time limit, so
        // the test has to set go.
        if (textMode) {
            reading = true;
            while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        TestListView::GetRowText(pane, item, row, program, text, rightPane, textMode, noTreePrefix);
    }
    // Atomic because the worker and the test's thread use them at the same time without a lock.
    std::atomic<bool> reading{false}, go{false};
};

TEST_F(Export, InteractiveExportHoldsRebuildsUntilTheWorkerEnds) {
    Open("cmp/thumb-pair-v1.elf");
    auto& v = Make<SlowView>();
    v.AddSymbol(1, "", "alpha", ZK_GVR);
    v.AddSymbol(1, "", "beta", ZK_GVR);
    v.CollectItems();
    v.RebuildList();
    // The collection made while setting up must not count in the checks below.
    v.collectCount = 0;
    // Starts at -1 so that a poke that never got as far as its measurement cannot pass for the
    // expected 0.
    int collectsWhileReading = -1;
    // The export dialog: a file name in the temporary folder, OK.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CListOutFileSelectDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        dialog->FileEdit()->setText(QStringLiteral("held.CSV"));
        dialog->FolderBox()->setEditText(dir.path());
        dialog->OnClickedOK();
    });
    // While the worker reads: an option change that collects the rows again.
    std::function<void()> poke = [&] {
        // Tries again every 5 ms until the worker has reached its first row; an earlier
        // notification would not meet a running export.
        if (!v.reading) {
            QTimer::singleShot(5, poke);
            return;
        }
        v.optionResult = 3;
        std::any payload = ZepOptionKeyList{opt::kListColourNormal};
        v.OnZEPNotify(ZEP_NOTIFY_OPTION_UPDATE, payload);
        // Read after the notification but before the worker is released; in the other order the
        // held collection could already have run and be counted.
        collectsWhileReading = v.collectCount;
        v.go = true;
    };
    QTimer::singleShot(5, poke);
    // Dialog, worker and both timers run within this call, so the locals that the lambdas capture
    // by reference are still alive when they are used.
    v.FileOutAllItem(true);
    EXPECT_EQ(collectsWhileReading, 0);
    EXPECT_EQ(v.collectCount, 1) << "the held notification runs after the worker";
    EXPECT_EQ(v.CsvPath(), dir.filePath("held.CSV"));
    EXPECT_EQ(v.CsvTreeMode(), 1);
    EXPECT_EQ(Bytes(dir.filePath("held.CSV")), kField + ",2\r\n\r\n\"alpha\",4,\r\n\"beta\",4,\r\n");
}

}  // namespace
