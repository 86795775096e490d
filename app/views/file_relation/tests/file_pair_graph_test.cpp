// The pair graph pane: its layout file's name, its key space in the table,
// the relation lines the detail pane marks, centring, the layout file in the
// project, notifications and the report pictures, on the chains pair.
#include "app/tests/support/graph_dialog_capture.h"
#include "core/zep_payload.h"
#include "pair_chains_fixture.h"
#include "recorders.h"

#include "controls/progress_dialog.h"
#include "framework/term_strings.h"
#include "platform/codepage.h"
#include "views/file_relation/file_relation_view2.h"
#include "views/file_relation/file_relation_view3.h"
#include "views/kits/graph/render.h"
#include "views/file_relation/pair_graph_pane.h"
#include "views/partial_graphs/graphdialogs/partial_relation_graph_frm.h"
#include "generated_pair.h"
#include "generated_pair_frame.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

#include <QScrollBar>

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

namespace {

class RecordingGraphFrame : public FilePairGraphFrame {
public:
    void SyncFromDetailView() override { calls.push_back("sync"); }
    void ShowNodeInDetailView(std::uint64_t key) override { calls.push_back("show " + std::to_string(key)); }
    bool CreateDetailReport(const QString& folder, int columns, int rows) override {
        calls.push_back("report");
        reportFolder = folder;
        pictureColumns = columns;
        pictureRows = rows;
        return true;
    }
    int HostObserverId() const override { return 4321; }
    std::vector<std::string> calls;
    QString reportFolder;
    int pictureColumns = 0, pictureRows = 0;
};

class PairClosed : public ZEPObserver {
public:
    PairClosed() : ZEPObserver(ZEP_OBSERVER_SOURCE_RELATION_LIST) {}
    ~PairClosed() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (id == ZEP_NOTIFY_RELATION_PAIR_CLOSED) keys.push_back(ZepPayload<ZEP_NOTIFY_RELATION_PAIR_CLOSED>(payload));
    }
    std::vector<std::uint64_t> keys;
};

class PairGraph : public ChainsPair {
protected:
    void SetUp() override {
        ChainsPair::SetUp();
        ASSERT_TRUE(project.isValid());
        ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, project.path());
    }
    void TearDown() override {
        pane.reset();
        ChainsPair::TearDown();
    }
    // A pane with the chains pair, laid out.
    void Open(bool loadSaved) {
        pane = std::make_unique<file_relation_view2>(table.get());
        pane->hostFrame = &frame;
        pane->SetClientSize({800, 600});
        pane->loadSavedLayout = loadSaved;
        std::any p = PairPayload();
        pane->OnPairNotify(ZEP_NOTIFY_FILE_RELATION_SELECT, p);
        PumpUntil([&] { return pane->ready() && table->LayoutRequestCount() == 0; });
        ASSERT_TRUE(pane->ready());
    }
    CGraphNode* Symbol(const char* name) {
        for (std::uint64_t f : {a->key, b->key})
            for (auto& [k, n] : table->getGraphAttributeNodeInFileImpact(kKey + f)->nodes)
                if (n->GetName() == QLatin1String(name)) return n.get();
        return nullptr;
    }
    static void Settle() {
        for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    }
    QTemporaryDir project;
    RecordingGraphFrame frame;
    std::unique_ptr<file_relation_view2> pane;
};

}  // namespace

TEST(PairGraphFileName, BareNamesAndTheDistinctForm) {
    struct Case {
        const char *p1, *p2;
        bool distinct;
        const char* name;
    } cases[] = {
        {"C:\\src\\a.c", "lib/b.h", false, "ソース関連_a.c-b.h.fgl2"},
        {"x/y\\z.c", "a.c", false, "ソース関連_z.c-a.c.fgl2"},  // the last backslash wins
        {"plain.c", "/p/q.c", false, "ソース関連_plain.c-q.c.fgl2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PairGraphFileName(c.p1, c.p2, c.distinct), QString::fromUtf8(c.name)) << c.p1;

    // x/a.c - y/b.c and z/a.c - w/b.c no longer share one file.
    const std::vector<QString> sources = {"x/a.c", "y/b.c", "z/a.c", "w/b.c", "m-n.c", "k.c"};
    ASSERT_TRUE(PairNamesNeedDistinction("x/a.c", "y/b.c", sources));
    ASSERT_TRUE(PairNamesNeedDistinction("z/a.c", "w/b.c", sources));
    const QString one = PairGraphFileName("x/a.c", "y/b.c", true), other = PairGraphFileName("z/a.c", "w/b.c", true);
    EXPECT_NE(one, other);
    for (const QString& n : {one, other}) {
        EXPECT_TRUE(n.startsWith(QStringLiteral("ソース関連_a.c-b.c~"))) << n.toStdString();
        EXPECT_TRUE(n.endsWith(QStringLiteral(".fgl2")));
        EXPECT_EQ(n.size(), QStringLiteral("ソース関連_a.c-b.c~12345678.fgl2").size());
    }
    EXPECT_TRUE(PairNamesNeedDistinction("m-n.c", "k.c", sources));  // "-" could split either way
    EXPECT_FALSE(PairNamesNeedDistinction("k.c", "y/b.c", {"k.c", "y/b.c"}));
    // Path separators never reach the file system.
    EXPECT_FALSE(PairGraphFileName("a\\b", "c\\x/y", false).contains(u'/'));
}

TEST(PairPictures, GridAndCentring) {
    struct Grid {
        QSizeF canvas, graph;
        bool single;
        int columns, rows, width, height;
    } grids[] = {
        {{4800, 2400}, {1000, 600}, false, 2, 2, 550, 350},
        {{9700, 2400}, {9600, 600}, false, 3, 2, 3233, 350},
        {{4800, 2400}, {1000, 600}, true, 1, 1, 640, 480},
    };
    for (const Grid& g : grids) {
        const PairPictureGrid r = ComputePairPictureGrid(g.canvas, g.graph, g.single, {640, 480});
        EXPECT_EQ(r.columns, g.columns);
        EXPECT_EQ(r.rows, g.rows);
        EXPECT_EQ(r.width, g.width);
        EXPECT_EQ(r.height, g.height);
    }
    const QRect upper(0, 0, 101, 51), lower(0, 200, 101, 51);
    EXPECT_EQ(CentreOnTwoBoxes({lower, upper}, {800, 600}, 1.0f, {4800, 2400}, 15), QPoint(392 - 151, 292 - 226));
    EXPECT_EQ(CentreOnTwoBoxes({upper, lower}, {800, 600}, 0.5f, {400, 200}, 15), QPoint(324, 300 - 113));
    EXPECT_FALSE(CentreOnTwoBoxes({upper}, {800, 600}, 1.0f, {4800, 2400}, 15));
    EXPECT_FALSE(CentreOnTwoBoxes({upper, lower, upper}, {800, 600}, 1.0f, {4800, 2400}, 15));
}

TEST_F(PairGraph, KeySpaceAndRelationLines) {
    Open(false);
    CGraphNode* f = Symbol("f");
    CGraphNode* g = Symbol("g");
    ASSERT_TRUE(f && g);
    EXPECT_EQ(pane->FindFileOfSymbol(f->key, kKey), a->key);
    EXPECT_EQ(pane->FindFileOfSymbol(g->key, kKey), b->key);
    EXPECT_EQ(pane->FindFileOfSymbol(0x123456789, kKey), 0u);
    // Graphs of other pairs, just below and just beyond the range, are not this pair's.
    table->getGraphAttributeNodeInFileImpact(kKey - 1)->newNode(0x777);
    table->getGraphAttributeNodeInFileImpact(kKey + file_relation_view2::kPairRange)->newNode(0x777);
    EXPECT_EQ(pane->FindFileOfSymbol(0x777, kKey), 0u);
    table->getGraphAttributeNodeInFileImpact(kKey + 0xFFFFE)->newNode(0x777);
    EXPECT_EQ(pane->FindFileOfSymbol(0x777, kKey), 0xFFFFEu);

    CEdge* fg = table->getGraphAttributeNodeInFileImpact(kKey + a->key)->FindEdge(f->key, g->key);
    CEdge* gf = table->getGraphAttributeNodeInFileImpact(kKey + b->key)->FindEdge(g->key, f->key);
    ASSERT_TRUE(fg && gf);
    // Both lists: both directions whatever the flag; the flag sets the order.
    pane->HighlightSymbolEdges(a->key, {f}, b->key, {g}, 0);
    EXPECT_EQ(pane->highlightedEdges, (std::vector<CEdge*>{fg, gf}));
    pane->HighlightSymbolEdges(a->key, {f}, b->key, {g}, 1);
    EXPECT_EQ(pane->highlightedEdges, (std::vector<CEdge*>{gf, fg}));
    // One list: the links of its rows that leave their file.
    pane->HighlightSymbolEdges(a->key, {f}, b->key, {}, 0);
    EXPECT_EQ(pane->highlightedEdges, std::vector<CEdge*>{fg});
    pane->HighlightSymbolEdges(a->key, {f}, b->key, {}, 1);
    EXPECT_EQ(pane->highlightedEdges, std::vector<CEdge*>{gf});
    // The drawing marks the ends of highlighted lines; both empty clears it all.
    pane->HighlightSymbolEdges(a->key, {f}, b->key, {g}, 0);
    CGraphNode* fileA = pane->GetGraphAttribute()->FindNode(a->key);
    fileA->flags |= CGraphNode::kSelected;
    pane->selectedNodes.push_back(fileA);
    pane->RenderAndUpdateScroll();
    EXPECT_FALSE(pane->markedNodes.empty());
    EXPECT_TRUE(f->flags & CGraphNode::kFramed);
    pane->HighlightSymbolEdges(a->key, {}, b->key, {}, 0);
    EXPECT_TRUE(pane->highlightedEdges.empty());
    EXPECT_TRUE(pane->markedNodes.empty());
    EXPECT_FALSE(f->flags & CGraphNode::kFramed);
    EXPECT_FALSE(fileA->flags & CGraphNode::kSelected);
    EXPECT_TRUE(pane->selectedNodes.empty());
    // The frame's focus: the file box alone selected; an unknown id changes nothing.
    pane->SelectSingleNode(b->key);
    EXPECT_EQ(pane->selectedNodes, std::vector<CGraphNode*>{pane->GetGraphAttribute()->FindNode(b->key)});
    pane->SelectSingleNode(0x4242);
    EXPECT_EQ(pane->selectedNodes.size(), 1u);
}

TEST_F(PairGraph, APressOnAFileBoxShowsItInTheDetailPane) {
    Open(false);
    CGraphNode* boxA = pane->GetGraphAttribute()->FindNode(a->key);
    CGraphNode* boxB = pane->GetGraphAttribute()->FindNode(b->key);
    ASSERT_TRUE(boxA && boxB);
    // A point in the box's name band, above its symbols.
    auto at = [&](const CGraphNode& n) {
        return QPoint(static_cast<int>((n.x + 100) * pane->zoom + pane->scrollX),
                      static_cast<int>((n.y - n.height / 2 + 100 + 6) * pane->zoom + pane->scrollY));
    };
    frame.calls.clear();
    pane->OnLButtonDown(at(*boxB), Qt::NoModifier);
    pane->OnLButtonUp(at(*boxB));
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"sync", "show " + std::to_string(b->key)}));
    EXPECT_EQ(pane->selectedNodes, std::vector<CGraphNode*>{boxB});
    // A press beside the boxes tells the frame nothing.
    pane->OnLButtonDown(QPoint(2, 2), Qt::NoModifier);
    pane->OnLButtonUp(QPoint(2, 2));
    EXPECT_EQ(frame.calls.size(), 2u);
    // Shift adds the other box to the selection; Shift on a selected box tells nothing more.
    pane->OnLButtonDown(at(*boxB), Qt::NoModifier);
    pane->OnLButtonUp(at(*boxB));
    frame.calls.clear();
    pane->OnLButtonDown(at(*boxA), Qt::ShiftModifier);
    pane->OnLButtonUp(at(*boxA));
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"sync", "show " + std::to_string(a->key)}));
    EXPECT_TRUE(boxA->flags & CGraphNode::kSelected);
    EXPECT_TRUE(boxB->flags & CGraphNode::kSelected);
    pane->OnLButtonDown(at(*boxB), Qt::ShiftModifier);
    pane->OnLButtonUp(at(*boxB));
    EXPECT_EQ(frame.calls.size(), 2u);
    // Without a frame the press still selects.
    pane->hostFrame = nullptr;
    pane->OnLButtonDown(at(*boxA), Qt::NoModifier);
    pane->OnLButtonUp(at(*boxA));
    EXPECT_EQ(pane->selectedNodes, std::vector<CGraphNode*>{boxA});
}

TEST_F(PairGraph, MetricsPopupRecountsThePairsFiles) {
    Open(false);
    std::vector<function_call_view::MetricsRow> rows;
    int lists = 0;
    pane->metricsRowsShown = [&](const std::vector<function_call_view::MetricsRow>& first,
                            const std::vector<function_call_view::MetricsRow>* second) {
        rows = first;
        lists = second ? 2 : 1;
        return QStringLiteral("counts");
    };
    // Counts left stale in a file graph are counted again.
    table->getGraphAttributeNodeInFileImpact(kKey + a->key)->counters.classes[0][GraphCounters::kMethods] = 99;
    pane->ShowNodeMetricsPopup();
    ASSERT_TRUE(pane->MetricsWindow() && pane->MetricsWindow()->isVisible());
    EXPECT_EQ(lists, 1);
    std::map<int, std::uint64_t> values;
    for (const auto& r : rows) values[r.caption] = r.value;
    // Recounted: the stale 99 is gone; the C functions and variables of the
    // two files count as methods and fields (none static or undetected here).
    std::uint64_t functions = 0, variables = 0;
    for (std::uint64_t f : {a->key, b->key})
        for (auto& [k, n] : table->getGraphAttributeNodeInFileImpact(kKey + f)->nodes)
            ++(n->IsFunctionKind() ? functions : variables);
    EXPECT_GT(functions, 0u);
    EXPECT_GT(variables, 0u);
    EXPECT_EQ(values, (std::map<int, std::uint64_t>{
                          {253, 0}, {9027, functions}, {9115, 0}, {118, 0}, {9029, variables}, {9116, 0}}));
    EXPECT_EQ(rows.front().caption, 253);
    EXPECT_EQ(rows.back().caption, 9116);
    // 81 shows it again while it is visible.
    rows.clear();
    std::any none;
    pane->OnPairNotify(ZEP_NOTIFY_FILE_GRAPH_LAYOUT_DONE, none);
    EXPECT_EQ(rows.size(), 6u);
}

TEST_F(PairGraph, LayoutFileInTheProjectAndThePairNotifications) {
    OutputLines out;
    Open(true);  // no file yet: laid out
    const QString path = pane->PairGraphFilePath();
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("ソース関連_a.c-b.c.fgl2"));
    EXPECT_FALSE(QFileInfo::exists(path));
    // After the first layout a new pair is ignored; a repeated one lays out again.
    std::any other = PairPayload();
    ZepPayload<ZEP_NOTIFY_FILE_RELATION_SELECT, ZEP_NOTIFY_CLASS_RELATION_SELECT>(other).pairKey = 0x900000;
    pane->OnPairNotify(ZEP_NOTIFY_FILE_RELATION_SELECT, other);
    EXPECT_EQ(pane->pairKey, kKey);
    EXPECT_EQ(table->LayoutRequestCount(), 0u);
    std::any again = PairPayload(true);
    pane->OnPairNotify(ZEP_NOTIFY_FILE_RELATION_SELECT, again);
    PumpUntil([&] { return table->LayoutRequestCount() > 0; }, std::chrono::seconds(5));
    EXPECT_GT(table->LayoutRequestCount(), 0u);
    PumpUntil([&] { return table->LayoutRequestCount() == 0; });
    std::any wrong = 3;
    EXPECT_THROW(pane->OnPairNotify(ZEP_NOTIFY_FILE_RELATION_SELECT, wrong), std::bad_any_cast);
    // The project is saved: the file appears.
    std::any none;
    pane->OnPairNotify(ZEP_NOTIFY_PROJECT_SAVED, none);
    ASSERT_TRUE(QFileInfo::exists(path));
    const QByteArray saved = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(saved.isEmpty());
    // A write that fails keeps the old file and says so.
    ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, project.path() + "/missing/folder");
    EXPECT_FALSE(pane->SavePairGraphFile());
    Settle();
    bool told = false;
    for (const auto& [level, text] : out.lines) told |= level == 1 && text.contains(QStringLiteral("could not be saved"));
    EXPECT_TRUE(told);
    ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, project.path());

    // A new pane finds the file: loaded, copied to the current and the initial layout.
    {
        PairClosed closed;
        pane.reset();
        EXPECT_EQ(closed.keys, std::vector<std::uint64_t>{kKey});
    }
    frame.calls.clear();
    pane = std::make_unique<file_relation_view2>(table.get());
    pane->hostFrame = &frame;
    pane->loadSavedLayout = true;
    std::any p = PairPayload();
    pane->OnPairNotify(ZEP_NOTIFY_FILE_RELATION_SELECT, p);
    PumpUntil([&] { return pane->ready() && table->LayoutRequestCount() == 0; });
    ASSERT_TRUE(pane->ready());
    EXPECT_EQ(frame.calls.front(), "sync");
    for (const QString& copy : {pane->currentLayoutPath(), pane->initLayoutPath()}) {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << copy.toStdString();
        EXPECT_EQ(file.readAll(), saved) << copy.toStdString();
    }
    EXPECT_TRUE(pane->initialSaved);
    // Menu commands that go to the frame.
    pane->RunFileMenuCommand(ZEP_ID_DESELECT, nullptr, {}, {});
    EXPECT_EQ(frame.calls.back(), "sync");
    GraphDialogCapture dialogs;
    pane->RunFileMenuCommand(ZEP_ID_HIDDEN_NODE_LIST, nullptr, {}, {});
    EXPECT_EQ(dialogs.hiddenLists, (std::vector<std::tuple<int, std::uint64_t, int>>{{3, kKey, 4321}}));
}

TEST_F(PairGraph, AReportRequestMakesThePairsFolderForThePairGraphPane) {
    OutputLines output;
    file_relation_view3 lower(table.get());
    RecordingPairFrame host;
    lower.partialFrame = &host;
    std::any select = Payload();  // the pair text ".../ソース関連_a.c-b.c.fgl2"
    lower.OnZEPNotify2(ZEP_NOTIFY_FILE_RELATION_SELECT, select);
    QTemporaryDir out;
    std::any request = ZEPNotify_FileRelReport{1, 0, out.path()};
    lower.OnZEPNotify2(ZEP_NOTIFY_REPORT_FILE_RELATION, request);
    const QString folder = QDir(out.path()).filePath(QStringLiteral("ソース関連_a.c-b.c"));
    EXPECT_EQ(host.reports, std::vector<QString>{folder});
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // The folder is there now: 61315, and the pane is not asked.
    lower.OnZEPNotify2(ZEP_NOTIFY_REPORT_FILE_RELATION, request);
    Settle();
    EXPECT_EQ(host.reports.size(), 1u);
    EXPECT_TRUE(output.Has(1, LoadTermString(61315)));
    std::any wrong = 3.5;
    EXPECT_THROW(lower.OnZEPNotify2(ZEP_NOTIFY_REPORT_FILE_RELATION, wrong), std::bad_any_cast);
}

TEST_F(PairGraph, LayoutThatCannotStart) {
    OutputLines out;
    pane = std::make_unique<file_relation_view2>(table.get());
    pane->pairKey = kKey;
    int tries = 0;
    auto real = table->hooks.startLayout;
    table->hooks.startLayout = [&](std::uint64_t key, CGraphAttribute* g, QObject* v, unsigned reply) {
        return ++tries < 100 ? -2 : real(key, g, v, reply);
    };
    // The hundredth try starts it.
    EXPECT_EQ(pane->LayoutEachFiles({a->key}, false), 0);
    EXPECT_EQ(tries, 100);
    PumpUntil([&] { return table->LayoutRequestCount() == 0; });
    table->hooks.startLayout = [](std::uint64_t, CGraphAttribute*, QObject*, unsigned) { return -2; };
    EXPECT_EQ(pane->LayoutEachFiles({b->key}, false), -2);
    Settle();
    EXPECT_TRUE(out.Has(1, QStringLiteral("file_relation_view::LayoutEachFiles can't create VQ process. (fileId:%1)")
                               .arg(b->key)));
    EXPECT_TRUE(pane->ready());
    table->hooks.startLayout = real;
}

TEST_F(PairGraph, ReportPictures) {
    Open(false);
    std::vector<QString> pictures;
    pane->onPicture = [&](const QString& p) { pictures.push_back(QFileInfo(p).fileName()); };
    pane->runPictureWorker = [](const std::function<int(ZepEvent*)>& work) { return work(nullptr); };
    QTemporaryDir out;
    // Tiles of the whole canvas, columns first; each (graph + 100) / 2.
    ASSERT_TRUE(pane->ShowFilePair({0, 0, out.path() + "/in.png.folder"}));
    QDir().mkpath(out.path() + "/in.png.folder");
    pictures.clear();
    frame.calls.clear();
    ASSERT_TRUE(pane->ShowFilePair({0, 0, out.path() + "/in.png.folder"}));
    EXPECT_EQ(pictures, (std::vector<QString>{"FileGraph2_Report_0_0.png", "FileGraph2_Report_1_0.png",
                                               "FileGraph2_Report_0_1.png", "FileGraph2_Report_1_1.png"}));
    const QSize tile((static_cast<int>(pane->m_fGraphWidth) + 100) / 2, (static_cast<int>(pane->m_fGraphHeight) + 100) / 2);
    EXPECT_EQ(QImageReader(out.path() + "/in.png.folder/FileGraph2_Report_1_1.png").size(), tile);
    EXPECT_EQ(frame.calls, std::vector<std::string>{"report"});
    EXPECT_EQ(frame.pictureColumns, 2);
    EXPECT_EQ(frame.pictureRows, 2);

    // The visible area: one picture of the client's size.
    pictures.clear();
    ASSERT_TRUE(pane->ShowFilePair({1, 0, out.path()}));
    EXPECT_EQ(pictures, std::vector<QString>{"FileGraph2_Report_0_0.png"});
    EXPECT_EQ(QImageReader(out.path() + "/FileGraph2_Report_0_0.png").size(), QSize(800, 600));

    // A folder that is missing: every picture named with its reason, the report still comes.
    OutputLines lines;
    frame.calls.clear();
    ASSERT_TRUE(pane->ShowFilePair({0, 0, out.path() + "/missing"}));
    Settle();
    int failed = 0;
    for (const auto& [level, text] : lines.lines) failed += level == 1 && text.contains(QStringLiteral("FileGraph2_Report_"));
    EXPECT_EQ(failed, 4);
    EXPECT_EQ(frame.calls, std::vector<std::string>{"report"});

    // Cancelled after the first picture: one file, no report.
    QTemporaryDir cancelled;
    ZepEvent stop;
    pane->onPicture = [&](const QString&) { stop.SetEvent(); };
    pane->runPictureWorker = [&](const std::function<int(ZepEvent*)>& work) { return work(&stop); };
    frame.calls.clear();
    pane->ShowFilePair({0, 0, cancelled.path()});
    EXPECT_EQ(QDir(cancelled.path()).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(frame.calls.empty());

    // Expand-all with every file laid out: only the pair graph is laid out, then the pictures.
    pane->onPicture = {};
    pane->runPictureWorker = [](const std::function<int(ZepEvent*)>& work) { return work(nullptr); };
    QTemporaryDir expanded;
    pane->ShowFilePair({0, 1, expanded.path()});
    EXPECT_TRUE(pane->Batch().empty());
    EXPECT_EQ(table->LayoutRequestCount(), 1u);
    PumpUntil([&] { return !pane->pictureAfterLayout && table->LayoutRequestCount() == 0; });
    EXPECT_EQ(QDir(expanded.path()).entryList(QDir::Files).size(), 4);
}

namespace {

// The two panes joined as their frame joins them.
class JoinedPanes : public FilePairFrame, public FilePairGraphFrame {
public:
    JoinedPanes(file_relation_view2& upper, file_relation_view3& lower) : upper(upper), lower(lower) {}
    void ShowPairInRelationView(std::uint64_t k0, const std::vector<CGraphNode*>& l0, std::uint64_t k1,
                                const std::vector<CGraphNode*>& l1, bool incoming) override {
        // The lower pane's rows are copies: the upper pane marks its own nodes of the same keys.
        auto own = [&](std::uint64_t file, const std::vector<CGraphNode*>& rows) {
            std::vector<CGraphNode*> out;
            if (CGraphAttribute* g = upper.GetFileGraph(file))
                for (CGraphNode* r : rows)
                    if (CGraphNode* n = g->FindNode(r->key)) out.push_back(n);
            return out;
        };
        upper.HighlightSymbolEdges(k0, own(k0, l0), k1, own(k1, l1), incoming ? 1 : 0);
    }
    void FocusNodeInRelationView(std::uint64_t key) override { upper.SelectSingleNode(key); }
    bool ShowFilePair(const ZEPNotify_FileRelReport& r) override { return upper.ShowFilePair(r); }
    void SyncFromDetailView() override { lower.SyncPartialGraph(); }
    void ShowNodeInDetailView(std::uint64_t key) override { lower.SelectFocusNode(key); }
    bool CreateDetailReport(const QString&, int, int) override { return true; }
    file_relation_view2& upper;
    file_relation_view3& lower;
};

int Distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

}  // namespace

TEST_F(PairGraph, BothPanesOfTheChainsPair) {
    Open(false);
    file_relation_view3 lower(table.get());
    JoinedPanes frameOfBoth(*pane, lower);
    pane->hostFrame = &frameOfBoth;
    lower.partialFrame = &frameOfBoth;
    lower.resize(800, 300);
    lower.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lower));
    std::any p = Payload();
    lower.OnZEPNotify2(ZEP_NOTIFY_FILE_RELATION_SELECT, p);
    ASSERT_TRUE(lower.graphReady());
    // f and g are marked below: the line between them is highlighted above.
    CGraphNode* f = Symbol("f");
    CGraphNode* g = Symbol("g");
    ASSERT_EQ(pane->highlightedEdges.size(), 2u);
    EXPECT_EQ(pane->selectedNodes, std::vector<CGraphNode*>{pane->GetGraphAttribute()->FindNode(a->key)});
    pane->zoom = 1.0f;
    pane->scrollX = pane->scrollY = 0;
    ASSERT_TRUE(pane->CentreOnFileBoxes());
    pane->RenderAndUpdateScroll();
    const QImage top = pane->RenderGraph(0, 0, {}, 1);
    QCoreApplication::processEvents();
    const QImage bottom = lower.viewport()->grab().toImage();
    QImage both(std::max(top.width(), bottom.width()), top.height() + bottom.height(), QImage::Format_ARGB32);
    both.fill(Qt::black);
    {
        QPainter painter(&both);
        painter.drawImage(0, 0, top);
        painter.drawImage(0, top.height(), bottom);
    }
    ASSERT_TRUE(both.save(ViewTestOutputFolder() + "/file_pair_chains_both_panes.png"));
    // Above: each file box where the layout put it, in its kind's outline, no two overlapping.
    auto client = [&](int gx, int gy) {
        return QPoint(static_cast<int>((gx + 100) * pane->zoom + pane->scrollX),
                      static_cast<int>((gy + 100) * pane->zoom + pane->scrollY));
    };
    std::vector<CGraphNode*> boxes;
    for (auto& [k, n] : pane->GetGraphAttribute()->nodes) {
        const QColor border = ToQColor(g_nodeFrameColors[FileOutlineEntry(n->kind)]);
        int nearest = 255;
        for (int dy = -3; dy <= 3; ++dy)
            nearest = std::min(nearest, Distance(top.pixelColor(client(n->x, n->y - n->height / 2 + dy)), border));
        EXPECT_LT(nearest, 40) << n->GetName().toStdString();
        for (CGraphNode* o : boxes)
            EXPECT_FALSE(std::abs(n->x - o->x) * 2 < n->width + o->width &&
                         std::abs(n->y - o->y) * 2 < n->height + o->height);
        boxes.push_back(n.get());
    }
    ASSERT_EQ(boxes.size(), 2u);
    // The symbols f and g lie inside their boxes and are framed as marked.
    for (CGraphNode* s : {f, g}) EXPECT_TRUE(s->flags & CGraphNode::kFramed) << s->GetName().toStdString();
    // Below: the boxes where the column layout put them.
    const FilePairModel& m = lower.Model();
    const int w = static_cast<int>((m.canvasWidth - 170) * 0.5f);
    EXPECT_EQ(m.ColumnBoxOf(0)->x, 10);
    EXPECT_EQ(m.ColumnBoxOf(1)->x, 10 + w + 150);
    const QPoint off = lower.ScrollOffset();
    EXPECT_LT(Distance(bottom.pixelColor(QPoint(10, 60) + off), QColor(0x80, 0x80, 0x80)), 30);
}

TEST_F(PairGraph, TheDetailPaneWritesItsTilesAndThePage) {
    Open(false);
    file_relation_view3 lower(table.get());
    JoinedPanes frameOfBoth(*pane, lower);
    pane->hostFrame = &frameOfBoth;
    lower.partialFrame = &frameOfBoth;
    lower.resize(800, 300);
    lower.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lower));
    std::any p = Payload();
    lower.OnZEPNotify2(ZEP_NOTIFY_FILE_RELATION_SELECT, p);
    ASSERT_TRUE(lower.graphReady());
    QTemporaryDir out;
    // Under the real progress dialog, its worker writing.
    ASSERT_TRUE(lower.CreateReport(out.path(), 2, 1));
    const QDir folder(out.path());
    const QImage tile(folder.filePath("FileGraph3_Report_0_0.png"));
    const FilePairModel& m = lower.Model();
    EXPECT_EQ(tile.size(), QSize(static_cast<int>(m.canvasWidth), static_cast<int>(m.canvasHeight)));
    EXPECT_LT(Distance(tile.pixelColor(10, 60), QColor(0x80, 0x80, 0x80)), 30) << "the first column's box";
    std::ifstream in(folder.filePath("ReportFileRelation.html").toStdString(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const QString page = QString::fromStdString(platform::ToUtf8(bytes, platform::Encoding::Cp932));
    // The pair's files by their full names (short names are off), the counts the list gave.
    EXPECT_TRUE(page.contains("<tr><td>" + a->GetName() + "</td><td>2</td><td>\u3000</td><td>" + b->GetName() +
                              "</td><td>5</td></tr>"));
    EXPECT_TRUE(page.contains(QStringLiteral("<td>f</td>"))) << "its symbols";
    EXPECT_TRUE(page.contains(QStringLiteral("<td>g</td>")));
    EXPECT_EQ(page.count(QStringLiteral("src=\"FileGraph2_Report_0_")), 2) << "two tiles of the pair graph pane";
    EXPECT_EQ(page.count(QStringLiteral("src=\"FileGraph3_Report_0_0.png\"")), 1);
    // A worker that ran out of memory: the report failed.
    lower.runReportWorker = [](const std::function<int(ZepEvent*)>&) { return 3; };
    EXPECT_FALSE(lower.CreateReport(out.path(), 1, 1));
}

// The real frame's sync from the lower pane: the upper pane's picture after
// each mark change, whether drawn again or kept, is the picture drawn anew,
// and the relations' ends are framed as a drawing frames them.
TEST_F(PairGraph, TheUpperPicturesAfterASyncAreThePicturesDrawnAnew) {
    constexpr std::uint64_t kGenerated = 0xA00000;
    MakeGeneratedPair(*table, kGenerated, 600, 600, 7);
    GeneratedPairFrame frame;
    frame.table = table.get();
    ASSERT_TRUE(frame.OnCreateClient());
    frame.resize(640, 900);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    std::any payload = GeneratedPairSelection(kGenerated);
    GeneratedPairGraph& upper = *frame.upper;
    upper.OnPairNotify(ZEP_NOTIFY_FILE_RELATION_SELECT, payload);
    PumpUntil([&] { return upper.ready() && table->LayoutRequestCount() == 0; }, std::chrono::seconds(60));
    ASSERT_TRUE(upper.graphPresent);
    auto& lower = static_cast<file_relation_view3&>(*frame.BottomPane()->PaneWidget());
    lower.OnZEPNotify2(ZEP_NOTIFY_FILE_RELATION_SELECT, payload);
    ASSERT_TRUE(lower.graphReady());
    QWidget& top = *frame.TopPane()->PaneWidget();
    const FilePairModel& m = lower.Model();
    const int c = m.CurrentColumn();
    int drawnAgain = 0;
    for (std::size_t i = 0; i < 12 && i < m.rows[c].size(); ++i) {
        CGraphNode* row = m.rows[c][i];
        lower.verticalScrollBar()->setValue(std::max(0, row->y - 40));
        const int renders = upper.RenderCount();
        QTest::mouseClick(lower.viewport(), Qt::LeftButton, {}, QPoint(row->x + 5, row->y + 5) + lower.ScrollOffset());
        ASSERT_TRUE(upper.MarkChangePending()) << i;
        // One picture at most for the highlight and the selection.
        top.repaint();
        ASSERT_FALSE(upper.MarkChangePending()) << i;
        EXPECT_LE(upper.RenderCount(), renders + 1) << i;
        drawnAgain += upper.RenderCount() - renders;
        const QImage kept = upper.CachedPicture().copy();
        const std::vector<CGraphNode*> framed = [&] {
            auto v = upper.markedNodes;
            std::sort(v.begin(), v.end());
            return v;
        }();
        upper.markedNodes.clear();
        for (CGraphNode* n : framed) n->flags &= ~CGraphNode::kFramed;
        upper.RenderAndUpdateScroll();
        const QImage fresh = upper.CachedPicture();
        ASSERT_EQ(kept.size(), fresh.size());
        EXPECT_TRUE(kept == fresh) << i;
        auto again = upper.markedNodes;
        std::sort(again.begin(), again.end());
        EXPECT_EQ(framed, again) << i;
    }
    // Both ways were taken: some changes reached the picture, some did not;
    // those that did drew only some of its tiles again.
    EXPECT_GT(drawnAgain, 0);
    EXPECT_GT(upper.KeptPictures(), 0);
    const QSize size = upper.CachedPicture().size();
    EXPECT_GT(upper.RedrawnTiles(), 0);
    EXPECT_LT(upper.RedrawnTiles(), drawnAgain * file_relation_view::TileCount(size));
    ASSERT_TRUE(upper.CachedPicture().save(ViewTestOutputFolder() + "/file_pair_generated_upper.png"));
    // The tiled picture is the picture of one drawing of the whole, but for
    // the shades of lines cut at the tiles' edges; the same bends recorded.
    ASSERT_GT(function_call_view::DrawingBands(size.height()), 1);
    const QImage tiled = upper.CachedPicture().copy();
    const auto tiledBends = upper.m_bendPoints;
    upper.drawInBands = false;
    upper.RenderAndUpdateScroll();
    const QImage whole = upper.CachedPicture();
    ASSERT_EQ(tiled.size(), whole.size());
    int off = 0, shades = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            const int d = Distance(tiled.pixelColor(x, y), whole.pixelColor(x, y));
            if (d > 12) ++off;
            else if (d) ++shades;
        }
    EXPECT_LE(off, 4) << "pixels apart (" << shades << " a shade apart)";
    EXPECT_EQ(tiledBends, upper.m_bendPoints);
    upper.drawInBands = true;
}
