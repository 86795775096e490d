// Impact graph files in the work folder, the requests that open their
// windows, and what a project save writes, copies and cleans.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include "callgraph/tests/table_fixture.h"
#include "core/zep_payload.h"
#include "framework/zep_messages.h"
#include "platform/temp.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "view_fixture.h"
#include "views/function_call_view/function_call_view.h"

namespace {

// A file that is missing or cannot be opened gives the same empty array as an empty one, so
// callers check the size or the content.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Makes the parent folders first. A failed ASSERT leaves only this helper, not the test that
// called it.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
template <class T>
T At(const QByteArray& b, int offset) {
    // Stays zero when the data is too short. The bytes are copied instead of read through a
    // pointer because the fields are packed: an eight-byte value sits at offset 4.
    T v{};
    if (b.size() >= offset + int(sizeof(T))) std::memcpy(&v, b.constData() + offset, sizeof(T));
    return v;
}

// Takes the main frame's place as observer and keeps the requests to open an impact graph, so the
// tests can see what the view asked for without any window being opened.
class FilesFrameProbe : public ZEPObserver {
public:
    FilesFrameProbe() : ZEPObserver(ZEP_OBSERVER_MAINFRAME) {}
    // Unregisters while the object is still whole, so no notification can reach a destroyed probe.
    ~FilesFrameProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (id == ZEP_NOTIFY_TAGCLOUD_SELECT) requests.push_back(ZepPayload<ZEP_NOTIFY_TAGCLOUD_SELECT>(payload));
    }
    std::vector<ZEPNotify_TagCloudSelectParamFromCallGraph> requests;
};

// Stands for an open impact graph window: it notes each message number and reports it as handled.
class ImpactWindow : public QObject, public ZepWndMsgReceiver {
public:
    bool OnWndMsg(unsigned m, std::uintptr_t, std::intptr_t, std::intptr_t*) override {
        messages.push_back(m);
        return true;
    }
    std::vector<unsigned> messages;
};

class ViewFiles : public TableTest {
protected:
    void SetUp() override {
        ViewTestApp();
        TableTest::SetUp();
        view = std::make_unique<function_call_view>(table.get());
        w = GetProcessTempFolder();
        // The folder belongs to the process, not to one test. Files left by an earlier test would
        // change which names are free and whether a key suffix is added.
        for (const QString& name : QDir(w).entryList({"*.cgl"}, QDir::Files)) QFile::remove(w + name);
        project = QString::fromStdString(work.path().string());
    }
    void TearDown() override {
        // The view works on the table through a bare pointer, so it goes first.
        view.reset();
        TableTest::TearDown();
    }
    CGraphNode* Add(std::uint64_t key, const char* name) {
        CGraphNode* n = G().newNode(key);
        // Name id 0 stands for a node without a name, whose file is then called after its key.
        n->nameId = name ? NameIdOf(name) : 0;
        n->kind = 0;
        return n;
    }
    void Select(std::vector<CGraphNode*> nodes) { view->selectedNodes = std::move(nodes); }
    void Impact(std::uint64_t key) { table->impactGraphs[key] = std::make_unique<CGraphAttribute>(); }

    std::unique_ptr<function_call_view> view;
    QString w, project;
    platform::TempFolder work{"fcv-files-"};
    FilesFrameProbe frame;
};

TEST_F(ViewFiles, PerNodeFileIsAPlaceholderFoundAgainByItsKey) {
    CGraphNode* a = Add(0x1234, "tick");
    CGraphNode* b = Add(0xABCD, "tick");  // another node of the same name
    CGraphNode* nameless = Add(777, nullptr);
    Impact(0x1234);
    Impact(0xABCD);
    Select({a, b, nameless});
    // The first argument is the index of the node in the selection.
    ASSERT_EQ(view->PostNotificationTagCloudSelected(0, false), 0);
    const QByteArray first = Read(w + "tick.cgl");
    // The layout adds up to 32 bytes: four, then eight, then three times four, then the eight-byte
    // key at offset 24. The key is what tells files of equal names apart.
    ASSERT_EQ(first.size(), 32);
    EXPECT_EQ(At<std::uint32_t>(first, 0), 0x01090800u);
    EXPECT_EQ(At<std::uint64_t>(first, 4), 8u);
    // Joined by OR, so one comparison shows that all three fields are zero.
    EXPECT_EQ(At<std::uint32_t>(first, 12) | At<std::uint32_t>(first, 16) | At<std::uint32_t>(first, 20), 0u);
    EXPECT_EQ(At<std::uint64_t>(first, 24), 0x1234u);

    ASSERT_EQ(view->PostNotificationTagCloudSelected(1, false), 0);
    // tick.cgl already holds the key 0x1234, so the second node gets its own key as a suffix, in
    // small hexadecimal digits.
    EXPECT_EQ(At<std::uint64_t>(Read(w + "tick(abcd).cgl"), 24), 0xABCDu);
    ASSERT_EQ(view->PostNotificationTagCloudSelected(1, false), 0);  // found again, not a third file
    ASSERT_EQ(view->PostNotificationTagCloudSelected(2, false), 0);
    EXPECT_EQ(QDir(w).entryList({"*.cgl"}, QDir::Files, QDir::Name), (QStringList{"777.cgl", "tick(abcd).cgl", "tick.cgl"}));
    ASSERT_EQ(frame.requests.size(), 4u);
    EXPECT_EQ(frame.requests[1].graphFile, w + "tick(abcd).cgl");
    EXPECT_EQ(frame.requests[1].impactKey, 0xABCDu);
    // The request names one impact key but carries the whole selection, in its order.
    EXPECT_EQ(frame.requests[1].nodeIds, (std::vector<std::uint64_t>{0x1234, 0xABCD, 777}));
    EXPECT_EQ(frame.requests[3].title, w + "777");

    // A suffixed file of yet another key is taken over, not retried forever.
    CGraphNode* c = Add(0x55, "tick");
    // Overwrites the eight key bytes at offset 24, so the file under c's own suffixed name holds a
    // key that is not 0x55. Since tick.cgl is taken by 0x1234, the view has to come to this file.
    Write(w + "tick(55).cgl", QByteArray(first).replace(24, 8, QByteArray(8, '\x09')));
    Select({c});
    ASSERT_EQ(view->PostNotificationTagCloudSelected(0, false), 0);
    EXPECT_EQ(frame.requests.back().graphFile, w + "tick(55).cgl");
}

TEST_F(ViewFiles, LongTitlesAreCutBeforeTheKeySuffix) {
    // The second row in numbers: 210 less a folder path of 100 leaves 110 letters, and "~(2a)"
    // adds 5. In the last row 76 characters take 228 bytes; with 5 for the ending and 22 for the
    // longest suffix and extension that makes exactly 255, and one more character would not fit.
    struct Case {
        char16_t unit;
        int titleLength, workLength;
        QString expectedEnd;
        int expectedLength;
    } cases[] = {
        {u'n', 50, 100, "", 50},
        {u'n', 150, 100, "~(2a)", 110 + 5},
        {u'n', 10, 300, "~(2a)", 1 + 5},  // a work folder deeper than 210 keeps one character
        // 150 three-byte characters fit the 210 but not a file name: cut
        // so that "(key).cgl" after them still fits 255 bytes.
        {u'図', 150, 20, "~(2a)", 76 + 5},
    };
    for (const Case& k : cases) {
        const QString t = function_call_view::CutImpactTitle(QString(k.titleLength, k.unit), k.workLength, 0x2a);
        EXPECT_EQ(t.size(), k.expectedLength) << k.titleLength << " in " << k.workLength;
        // An uncut title has an empty ending, which matches anything; for that row the length is
        // the real check.
        EXPECT_TRUE(t.endsWith(k.expectedEnd));
        EXPECT_LE((t + "(ffffffffffffffff).cgl").toUtf8().size(), 255);
    }
}

TEST_F(ViewFiles, MultiNodeRequestIsSentEvenWithoutSelection) {
    ASSERT_EQ(view->PostNotificationTagCloudSelectedAll(1), 0);
    EXPECT_TRUE(QFileInfo(w + "影響グラフ.cgl").isFile());
    ASSERT_EQ(frame.requests.size(), 1u);
    // Key 0 stands for the common graph of several nodes, as opposed to the graph of a single one.
    EXPECT_EQ(frame.requests[0].impactKey, 0u);
    EXPECT_TRUE(frame.requests[0].nodeIds.empty());
    EXPECT_EQ(frame.requests[0].title, w + "影響グラフ");
}

TEST_F(ViewFiles, FileThatCannotBeMadeIsReportedUnderErrorAndOpensNothing) {
    CGraphNode* a = Add(0x10, "blocked");
    QDir().mkpath(w + "blocked.cgl");  // a folder takes the name
    Select({a});
    QString caption, text;
    // Answers the message box in place of the user and keeps its words. Without it the test would
    // depend on somebody closing the box.
    SetCaptionBoxHook([&](const QString& t, const QString& c, unsigned) { return text = t, caption = c, ZEP_IDOK; });
    EXPECT_EQ(view->PostNotificationTagCloudSelected(0, false), -1);
    // The hook refers to local variables, so it must be removed before they go out of scope. The
    // check above is an EXPECT, so a failure there still gets here.
    SetCaptionBoxHook({});
    // SetUp removes only files, so the folder has to be taken away here or it would block the name
    // for later tests.
    QDir(w + "blocked.cgl").removeRecursively();
    EXPECT_EQ(caption, "Error");
    EXPECT_TRUE(text.startsWith("ファイルを作成できませんでした\n"));
    EXPECT_GT(text.size(), QString("ファイルを作成できませんでした\n\n").size());
    EXPECT_TRUE(frame.requests.empty());
}

TEST_F(ViewFiles, SaveWritesTheStateCopiesTheFilesAndCleansOnlyWhatItMade) {
    ImpactWindow w1, w2, w3;
    // Registered in the order 30, 10, 20 on purpose: the file is expected to list the keys in
    // ascending order.
    for (auto [key, window] : {std::pair{std::uint64_t(30), &w3}, {10, &w1}, {20, &w2}}) {
        Impact(key);
        table->keyToView[key] = window;
    }
    Impact(0);  // the common graph has no window
    CGraphNode* s = Add(5, "s");
    Select({s});
    Write(w + "x.cgl", "image");
    Write(project + "/old.cgl", "old");
    Write(project + "/ReviewSupport_Partial.csv", "r");
    Write(project + "/a_ReviewSupport_CallNext.csv", "r");
    Write(project + "/notes/todo.txt", "mine");
    QDir().mkpath(project + "/empty");
    Write(project + "/build.zp.src/db", "db");
    QDir().mkpath(project + "/made");
    Write(project + "/made/leftover.tmp", "t");
    Write(project + "/madeReport/list.csv", "c");
    // Being recorded is needed for a folder to be removed but is not enough: of the three recorded
    // here only "made" goes, while "empty" stays because nobody recorded it.
    function_call_view::RecordFolderMadeByProgram(project + "/made");
    function_call_view::RecordFolderMadeByProgram(project + "/madeReport");
    function_call_view::RecordFolderMadeByProgram(project + "/build.zp.src");
    const QString state = project + "/proj.callgraph2-info";
    // 200 bytes are more than the new state needs, so old bytes left at the end would show up in
    // the size check.
    Write(state, QByteArray(200, 'x'));  // an older, longer file

    view->m_bCommandLineRun = true;
    ASSERT_TRUE(view->WriteCallGraphInfo(state));
    EXPECT_TRUE(QFileInfo(project + "/made").isDir()) << "nothing removed during a command-line report run";
    view->m_bCommandLineRun = false;
    ASSERT_TRUE(view->WriteCallGraphInfo(state));

    const QByteArray b = Read(state);
    // Sixteen bytes of header, then eight for each of the three graphs with a window and eight for
    // the one selected node: 48 in all.
    ASSERT_EQ(b.size(), 16 + 3 * 8 + 8);
    EXPECT_EQ(At<std::uint32_t>(b, 0), 2u);
    EXPECT_EQ(std::make_tuple(At<std::uint32_t>(b, 4), At<std::uint32_t>(b, 8), At<std::uint32_t>(b, 12)),
              std::make_tuple(3u, 0u, 1u));
    EXPECT_EQ(std::make_tuple(At<std::uint64_t>(b, 16), At<std::uint64_t>(b, 24), At<std::uint64_t>(b, 32)),
              std::make_tuple(10u, 20u, 30u));
    EXPECT_EQ(At<std::uint64_t>(b, 40), 5u);
    // Two messages each, one per call of WriteCallGraphInfo: the command-line run holds back the
    // removal, not the message to the windows.
    for (ImpactWindow* window : {&w1, &w2, &w3}) EXPECT_EQ(window->messages, (std::vector<unsigned>{1225, 1225}));

    const QStringList left = QDir(project).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left, (QStringList{"build.zp.src", "empty", "madeReport", "notes", "proj.callgraph2-info", "x.cgl"}));
    EXPECT_EQ(Read(project + "/x.cgl"), "image");
    EXPECT_EQ(Read(project + "/build.zp.src/db"), "db");
}

TEST_F(ViewFiles, StateFileThatCannotBeWrittenLeavesTheFolderAlone) {
    Write(project + "/ReviewSupport_Partial.csv", "r");
    Write(w + "y.cgl", "image");
    QDir().mkpath(project + "/state.callgraph2-info");  // a folder where the file should go
    // The state file comes first: when it fails, neither the cleaning nor the copying of graph
    // files may have happened, which the next two checks show.
    EXPECT_FALSE(view->WriteCallGraphInfo(project + "/state.callgraph2-info"));
    EXPECT_TRUE(QFileInfo::exists(project + "/ReviewSupport_Partial.csv"));
    EXPECT_FALSE(QFileInfo::exists(project + "/y.cgl"));
    QFile::remove(w + "y.cgl");
}

}  // namespace
