// The graph pane of one class pair over the geo class model: the class
// list's selection, the pair file at project save and its loader, the
// commands that go to the frame or the hidden-node list, the summed popup,
// the report tiles and what the class list hears when the pane closes.
#include "app/tests/support/graph_dialog_capture.h"
#include "core/zep_payload.h"
#include "classes_fixture.h"

#include "../../file_relation/tests/recorders.h"
#include "project/delete_node_list.h"
#include "project/project_manager.h"
#include "views/class_relation/class_relation_menu.h"
#include "views/class_relation/class_pair_graph.h"
#include "views/class_relation/class_relation_view2.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

#include <QFileInfo>
#include <QImage>

#include <QDir>
#include <QTemporaryDir>

#include <fstream>
#include <set>

namespace {

// Runs the graph pane of a class pair without its window. The fixture opens the class binaries,
// makes a pane over the shared table and sends it notifications as the hub would; a recording
// frame and probe observers catch what the pane passes on. Open is the usual way in: it sends the
// class list's selection and waits until the layout is done. The tests then read the pane, the
// table, the written files and the recorded calls. The last test uses views without a table.
constexpr std::uint64_t kViewPairKey = 3ull << 40;
// The name the pane gives the pair's file in the project folder: both class names with each colon
// turned into a dot.
const QString kPairFile = QStringLiteral("クラス関連_geo..Canvas-geo..Circle.clgl2");

// Stands in for the window around the pane. It notes calls as short strings in the order they
// come, so a test can compare the whole sequence. CreateDetailReport reports success without
// writing anything.
class RecordingFrame : public FilePairGraphFrame {
public:
    void SyncFromDetailView() override { calls.push_back("sync"); }
    void ShowNodeInDetailView(std::uint64_t key) override { calls.push_back("show " + std::to_string(key)); }
    bool CreateDetailReport(const QString& folder, int columns, int rows) override {
        calls.push_back("report " + std::to_string(columns) + "x" + std::to_string(rows));
        reportFolder = folder;
        return true;
    }
    // A number the test can recognise: the dialog for hidden nodes must be handed this id.
    int HostObserverId() const override { return 4321; }
    std::vector<std::string> calls;
    QString reportFolder;
};

// Listens under the id of a list view and keeps the pair keys it is told about. It unregisters in
// its destructor, so no notification can reach a probe that is gone.
class ListProbe : public ZEPObserver {
public:
    explicit ListProbe(int id) : ZEPObserver(id) {}
    ~ListProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        // Other notifications are left before the payload is read, as they may carry other types.
        if (id != ZEP_NOTIFY_RELATION_PAIR_CLOSED) return;
        keys.push_back(ZepPayload<ZEP_NOTIFY_RELATION_PAIR_CLOSED>(payload));
    }
    std::vector<std::uint64_t> keys;
};

// Each entry as "id text enabled", popups' children after them.
std::vector<std::string> Flat(const std::vector<MenuEntry>& entries) {
    // Children are indented by two more spaces at each level, so menus that differ in nesting
    // alone also compare as different.
    std::vector<std::string> out;
    for (const MenuEntry& e : entries) {
        out.push_back(std::to_string(e.id) + " " + e.text.toStdString() + (e.enabled ? " on" : " off"));
        for (const std::string& c : Flat(e.children)) out.push_back("  " + c);
    }
    return out;
}

std::string ViewBytes(const QString& path) {
    std::ifstream f(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The panes point to the base fixture's table and to the frame here. TearDown therefore drops them
// before the base cleans up, and they are declared after the frame, so they would also be
// destroyed before it.
class ClassPairView : public CppClassGraph {
protected:
    void SetUp() override {
        CppClassGraph::SetUp();
        ASSERT_TRUE(project.isValid());
        // Points the project folder at a temporary one, as the pair file is written there when the
        // project is saved.
        ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, project.path());
    }
    void TearDown() override {
        panes.clear();
        CppClassGraph::TearDown();
    }
    void Classes(bool comparison) {
        OpenClasses("classes/x86_64/v1/classes.elf", comparison ? "classes/x86_64/v2/classes.elf" : "");
        canvas = Class("geo::Canvas");
        circle = Class("geo::Circle");
        named = Class("geo::Named");
        ASSERT_TRUE(canvas && circle && named);
    }
    // The path given here decides where the layout files go. It lies in the work folder, apart
    // from the project folder, so the two kinds of files cannot be mixed up.
    ZEPNotify_FileRelationSelectParam Selection(CGraphNode* first, CGraphNode* second, std::uint8_t refresh = 0) {
        ZEPNotify_FileRelationSelectParam p =
            ClassPairSelection(*first, *second, kViewPairKey, QDir(work.path()).filePath(QStringLiteral("pair.clgl2")));
        p.refresh = refresh;
        return p;
    }
    // SavePairGraphFile takes the selections as well as the save, told apart by the id. The
    // payload is passed by value so that there is an object of its own to hand on.
    void Send(class_relation_view2& v, int id, std::any payload) {
        v.SavePairGraphFile(static_cast<ZEPNotifyID>(id), payload);
    }
    // The frame, size, mode and the choice to load a saved layout are set before the selection is
    // sent, because the selection starts the build and layout that use them.
    class_relation_view2& Open(bool loadSaved = false) {
        panes.push_back(std::make_unique<class_relation_view2>(table.get()));
        class_relation_view2& v = *panes.back();
        v.hostFrame = &frame;
        v.SetClientSize({900, 500});
        v.analysisMode = ProjectMode == ZEP_MODE_COMPARE ? 2 : 1;
        v.loadSavedLayout = loadSaved;
        Send(v, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection(canvas, circle));
        // Ready alone is not enough: the pane's batch must be empty and the table free of layout
        // requests. The event rounds after it let queued follow-up work run.
        PumpUntil([&] { return v.ready() && v.Batch().empty() && table->LayoutRequestCount() == 0; });
        for (int i = 0; i < 30; ++i) QCoreApplication::processEvents();
        return v;
    }
    // Without a graph the set is empty, so a comparison with expected names fails instead of
    // crashing.
    std::set<QString> ClassesShown(class_relation_view2& v) {
        std::set<QString> names;
        if (CGraphAttribute* g = v.GetGraphAttribute())
            for (auto& [k, n] : g->nodes) names.insert(n->GetName());
        return names;
    }
    // Looks in the member graph of the class within this pair. Null means that the class has no
    // such graph or no member of that name.
    CGraphNode* PairMember(class_relation_view2& v, CGraphNode* cls, const QString& name) {
        if (CGraphAttribute* members = v.GetFileGraph(cls->key))
            for (auto& [k, m] : members->nodes)
                if (m->GetName() == name) return m.get();
        return nullptr;
    }
    QTemporaryDir project, work;
    RecordingFrame frame;
    std::vector<std::unique_ptr<class_relation_view2>> panes;
    CGraphNode* named = nullptr;
};

TEST_F(ClassPairView, TheClassListSelectionShowsThePairAndLaterOnesAreDropped) {
    Classes(false);
    class_relation_view2& v = Open();
    ASSERT_TRUE(v.ready());
    ASSERT_TRUE(v.graphPresent);
    EXPECT_EQ(v.pairKey, kViewPairKey);
    EXPECT_EQ(ClassesShown(v), (std::set<QString>{"geo::Canvas", "geo::Circle"}));
    // The same object, not an equal one: the pane works on the table's graph, which is why later
    // tests can change positions through either.
    EXPECT_EQ(v.GetGraphAttribute(), table->getGraphAttributeClassImpact(kViewPairKey));
    ASSERT_NE(v.GetFileGraph(canvas->key), nullptr);
    EXPECT_NE(PairMember(v, canvas, "geo::Canvas::draw()"), nullptr);
    // The layout files lie beside the pair's list file.
    EXPECT_EQ(v.currentLayoutPath(), QDir(work.path()).filePath("pair.clgl2"));
    EXPECT_EQ(v.initLayoutPath(), QDir(work.path()).filePath("pair.init_clgl2"));
    EXPECT_EQ(v.filteredLayoutPath(), QDir(work.path()).filePath("pair.filter_clgl2"));
    EXPECT_EQ(v.layoutExtension(), ".clgl2");
    for (const QString& name : {v.initLayoutPath(), v.currentLayoutPath()})
        EXPECT_TRUE(QFile::exists(name)) << name.toStdString();

    // Another pair from the list once this one is loaded: dropped.
    ZEPNotify_FileRelationSelectParam other = Selection(canvas, named);
    // A key of its own, so that a graph built for the dropped pair would show up in the table
    // under it.
    other.pairKey = kViewPairKey + (1ull << 32);
    Send(v, ZEP_NOTIFY_CLASS_RELATION_SELECT, other);
    EXPECT_EQ(v.pairKey, kViewPairKey);
    // Keeping the old key is not enough; the dropped selection must not have built a graph either.
    EXPECT_EQ(table->classImpactGraphs.count(other.pairKey), 0u);
    // The file list's selections are not the class pane's.
    Send(v, ZEP_NOTIFY_FILE_RELATION_SELECT, other);
    EXPECT_EQ(v.pairKey, kViewPairKey);
    // A refresh rebuilds the pair it has.
    Send(v, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection(canvas, named, 1));
    PumpUntil([&] { return v.ready() && table->LayoutRequestCount() == 0; });
    EXPECT_EQ(v.pairKey, kViewPairKey);
    // The refresh named Canvas and Named, yet Canvas and Circle are still shown: a refresh does
    // not take over the classes of its payload.
    EXPECT_EQ(ClassesShown(v), (std::set<QString>{"geo::Canvas", "geo::Circle"}));
    // Another payload for 82 is the hub's bad cast.
    EXPECT_THROW(Send(v, ZEP_NOTIFY_CLASS_RELATION_SELECT, 5), std::bad_any_cast);
    // The cast fails before anything is changed, so the pane still holds its pair.
    EXPECT_EQ(v.pairKey, kViewPairKey);
}

TEST_F(ClassPairView, TheProjectSaveWritesThePairFileThatTheNextPaneLoads) {
    Classes(false);
    class_relation_view2& first = Open();
    ASSERT_TRUE(first.ready());
    std::map<std::uint64_t, std::pair<int, int>> placed;
    for (auto& [k, n] : first.GetGraphAttribute()->nodes) {
        // The boxes are moved off the places the layout chose, so that a fresh layout would not
        // give the same positions by itself.
        n->x += 333;
        n->y += 77;
        placed[k] = {n->x, n->y};
    }
    ASSERT_EQ(placed.size(), 2u);
    Send(first, ZEP_NOTIFY_PROJECT_SAVED, 0);
    const QString written = QDir(project.path()).filePath(kPairFile);
    ASSERT_TRUE(QFile::exists(written));
    EXPECT_EQ(first.PairGraphFilePath(), written);

    // The next pane of the pair reads it back instead of laying out anew.
    panes.clear();
    // The graph outlives the pane in the table. With the positions set to zero, the old ones can
    // come back from the saved file alone.
    for (auto& [k, n] : table->getGraphAttributeClassImpact(kViewPairKey)->nodes) n->x = n->y = 0;
    class_relation_view2& second = Open(true);
    ASSERT_TRUE(second.ready());
    for (auto& [k, n] : second.GetGraphAttribute()->nodes) {
        ASSERT_TRUE(placed.count(k)) << n->GetName().toStdString();
        EXPECT_EQ(std::make_pair(n->x, n->y), placed[k]) << n->GetName().toStdString();
    }
    EXPECT_NE(std::find(frame.calls.begin(), frame.calls.end(), "sync"), frame.calls.end())
        << "a loaded pair takes the detail pane's pair back";

    // A save that fails (the name is a folder, which no rename replaces):
    // a level-1 line with the path, and what was there stays.
    QTemporaryDir other;
    const QString taken = QDir(other.path()).filePath(kPairFile);
    // A folder takes the very name of the pair file. The file put inside shows afterwards whether
    // the failed save touched it.
    ASSERT_TRUE(QDir().mkpath(taken));
    QFile kept(QDir(taken).filePath("kept"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("previous");
    kept.close();
    // The project folder is read at the time of the save, so changing the option now sends the
    // next save of the open pane to the blocked place.
    ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, other.path());
    OutputLines output;
    Send(second, ZEP_NOTIFY_PROJECT_SAVED, 0);
    // The message may come late through the event loop, so the test waits for it, for five seconds
    // at most.
    PumpUntil([&] { return !output.lines.empty(); }, std::chrono::seconds(5));
    ASSERT_FALSE(output.lines.empty());
    EXPECT_EQ(output.lines.back().first, 1);
    EXPECT_TRUE(output.lines.back().second.contains(kPairFile)) << output.lines.back().second.toStdString();
    EXPECT_EQ(ViewBytes(QDir(taken).filePath("kept")), "previous");
    // The one entry left is the blocking folder; a leftover temporary file would make it two.
    EXPECT_EQ(QDir(other.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1) << "no temporary file left";
}

TEST_F(ClassPairView, CommandsThatGoToTheFrameOrTheHiddenList) {
    Classes(false);
    class_relation_view2& v = Open();
    GraphDialogCapture dialogs;
    // Opening the pane may already have called the frame, and the comparison below is with the
    // whole list.
    frame.calls.clear();
    CGraphNode* box = v.GetGraphAttribute()->FindNode(circle->key);
    // A selection has two parts, the pane's list and the node's flag, and both are set by hand
    // here.
    v.selectedNodes.push_back(box);
    box->flags |= CGraphNode::kSelected;
    v.RunClassMenuCommand(ZEP_ID_DESELECT, nullptr, {}, {});
    EXPECT_EQ(frame.calls, (std::vector<std::string>{"sync"}));
    EXPECT_EQ(v.selectedNodes.size(), 1u) << "the detail pane decides the selection";
    v.RunClassMenuCommand(ZEP_ID_HIDDEN_NODE_LIST, nullptr, {}, {});
    ASSERT_EQ(dialogs.hiddenLists.size(), 1u);
    // The pair's key and the id of the host frame, not of the pane, go to the dialog.
    EXPECT_EQ(dialogs.hiddenLists[0], std::make_tuple(5, kViewPairKey, 4321));

    // 33029: a class hands every member of its pair member graph.
    const auto& handed = dialogs.handed;
    // The selection is undone in both places, so that the clicked box alone decides what is handed
    // over.
    v.selectedNodes.clear();
    box->flags &= ~CGraphNode::kSelected;
    v.RunClassMenuCommand(ZEP_ID_EXCLUDE_FROM_GRAPH, box, {}, {});
    const CGraphAttribute* members = v.GetFileGraph(circle->key);
    ASSERT_NE(members, nullptr);
    // Equal counts, and each handed key found in the member graph.
    ASSERT_EQ(handed.size(), members->nodes.size());
    for (const auto& [key, id] : handed) EXPECT_TRUE(members->FindNode(key));
}

TEST_F(ClassPairView, TheMenuIsTheClassMenuOfAPair) {
    Classes(false);
    class_relation_view2& v = Open();
    CGraphNode* box = v.GetGraphAttribute()->FindNode(canvas->key);
    CGraphNode* node = nullptr;
    NodeSourcePosition p1, p2;
    // The name band at the top of the box, above its members.
    const QPoint at(static_cast<int>((box->x + 100) * v.zoom + v.scrollX),
                    static_cast<int>((box->y - box->height / 2 + 6 + 100) * v.zoom + v.scrollY));
    // The point is in pane pixels. The box's y is its centre, so half the height is taken off and
    // 6 added to land in the band; 100 is the canvas offset, then zoom and scrolling apply. With y
    // 150, height 80, zoom 1 and no scrolling this is 150 - 40 + 6 + 100 = 216. The call also
    // fills node, p1 and p2.
    ClassRelationMenuInput in = v.ClassMenuInputAt(at, node, p1, p2);
    EXPECT_TRUE(in.pairGraph);
    EXPECT_EQ(node, box);
    EXPECT_EQ(in.clicked, ClassRelationMenuInput::Clicked::Class);
    EXPECT_FALSE(in.excludeListHasNodes);
    const auto entries = v.ContextMenuAt(at, node, p1, p2);
    EXPECT_EQ(Flat(entries), Flat(PrepareClassRelationMenu(in)));
    // Two empty menus would compare as equal, so this makes sure that there was something to
    // compare.
    EXPECT_FALSE(Flat(entries).empty());
    // The exclusion list holds nodes: the pair graph renames 33029.
    TheDeleteNodeList().FindOrAdd(circle->nameId);
    TheDeleteNodeList().displayOrder.push_back(circle->nameId);
    EXPECT_TRUE(v.ClassMenuInputAt(at, node, p1, p2).excludeListHasNodes);
    // The list is shared by the whole process; entries left in it would change the menus of later
    // tests.
    TheDeleteNodeList().Clear();
}

TEST_F(ClassPairView, ThePopupSumsTheMembersOfBothClasses) {
    Classes(true);
    class_relation_view2& v = Open();
    std::vector<function_call_view::MetricsRow> first, second;
    bool two = false;
    // The hook receives the rows in place of a popup. The second pointer is null when there are no
    // rows of a second build, so it is checked before it is read.
    v.metricsRowsShown = [&](const auto& b1, const auto* b2) {
        first = b1;
        two = b2 != nullptr;
        if (b2) second = *b2;
        return QString();
    };
    v.ShowNodeMetricsPopup();
    ASSERT_TRUE(two);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().caption, 253);
    // The first row counts the classes of the pair, which are always two.
    EXPECT_EQ(first.front().value, 2u);
    for (const auto& rows : {first, second})
        for (const auto& r : rows) EXPECT_NE(r.caption, 252) << "no relation row";
    const auto expected = ClassPairMetricsRows(*table, *v.GetGraphAttribute(), kViewPairKey, 1, true);
    // An assert, because the loop below uses the expected size to index the popup's rows.
    ASSERT_EQ(second.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(second[i].value, expected[i].value) << i;
}

TEST_F(ClassPairView, ReportPicturesAreClassTiles) {
    Classes(false);
    class_relation_view2& v = Open();
    QTemporaryDir folder;
    std::vector<QString> pictures;
    v.onPicture = [&](const QString& path) { pictures.push_back(path); };
    // Runs the drawing in the calling thread, with no event passed, so the pictures are complete
    // when ShowFilePair returns.
    v.runPictureWorker = [](const std::function<int(ZepEvent*)>& work) { return work(nullptr); };
    ZEPNotify_FileRelReport request;
    request.outputFolder = folder.path();
    request.visibleAreaOnly = 0;  // the whole canvas in tiles
    request.expandAll = 0;  // as it is laid out
    ASSERT_TRUE(v.ShowFilePair(request));
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(pictures.front(), QDir(folder.path()).filePath("ClassGraph2_Report_0_0.png"));
    // The pair's two class boxes and their relations are drawn: no tile is a
    // picture of one colour.
    for (const QString& p : pictures) {
        EXPECT_TRUE(QFileInfo(p).fileName().startsWith("ClassGraph2_Report_")) << p.toStdString();
        const QImage image = QImage(p).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull()) << p.toStdString();
        std::set<QRgb> colours;
        // Looks at every second pixel of every second line and stops at three colours, which is
        // enough to rule out a blank tile without reading whole images.
        for (int y = 0; y < image.height() && colours.size() < 3; y += 2)
            for (int x = 0; x < image.width() && colours.size() < 3; x += 2) colours.insert(image.pixel(x, y));
        EXPECT_GE(colours.size(), 3u) << p.toStdString() << ": blank or uniform";
    }
    ASSERT_FALSE(frame.calls.empty());
    // The detail pane's part is asked for last. The text after "report " holds the columns and
    // rows of the tiles, which depend on the layout and are not fixed here.
    EXPECT_EQ(frame.calls.back().rfind("report ", 0), 0u);
    EXPECT_EQ(frame.reportFolder, folder.path());
}

TEST_F(ClassPairView, ClosingTellsTheClassListItsMemberKey) {
    Classes(false);
    // Both lists listen before the pane opens. The second probe shows that the news goes to the
    // class list and not to the list of source files as well.
    ListProbe classList(class_relation_view::kClassListId), fileList(ZEP_OBSERVER_SOURCE_RELATION_LIST);
    Open();
    // Destroying the pane is what closes it; the probes are still alive at this point and receive
    // the notification.
    panes.clear();
    EXPECT_EQ(classList.keys, (std::vector<std::uint64_t>{kViewPairKey}));
    EXPECT_TRUE(fileList.keys.empty());
}

}  // namespace

namespace {

// Without a graph store the views have no graph: no tip, no popup, no pair
// build, and a list selection changes nothing but the pair's ids.
TEST(ClassViewsWithoutAGraphStore, DoNothing) {
    // This test has no fixture, so it sets up the application for the views itself.
    ViewTestApp();
    // Metrics tips are switched on, so that the empty tip below comes from the missing graph and
    // not from the option.
    ProjectManager::Instance().SetOptionForTest(opt::kMetricsTips, "True");
    int popups = 0;
    // The comma expression counts the call and then returns an empty text, so one hook serves both
    // views.
    const auto count = [&](const auto&, const auto*) { return ++popups, QString(); };

    class_relation_view whole(nullptr);
    whole.metricsRowsShown = count;
    EXPECT_EQ(whole.GetGraphAttribute(), nullptr);
    EXPECT_EQ(whole.GetFileGraph(1), nullptr);
    EXPECT_TRUE(whole.GetNodeTipText(nullptr).isEmpty());
    whole.ShowNodeMetricsPopup();

    class_relation_view2 pair(nullptr);
    pair.metricsRowsShown = count;
    ZEPNotify_FileRelationSelectParam p;
    p.pairKey = kViewPairKey;
    p.graphKey1 = 1;
    p.graphKey2 = 2;
    std::any payload = p;
    pair.SavePairGraphFile(ZEP_NOTIFY_CLASS_RELATION_SELECT, payload);
    // The key is taken from the selection even though no graph can be built for it.
    EXPECT_EQ(pair.pairKey, kViewPairKey);
    EXPECT_EQ(pair.GetGraphAttribute(), nullptr);
    EXPECT_EQ(pair.GetFileGraph(1), nullptr);
    pair.ShowNodeMetricsPopup();
    EXPECT_TRUE(pair.NodesToToggleHidden(nullptr).empty());
    std::uint64_t cls = 0;
    // With no graph, no class is found for the node, and the call returns false.
    EXPECT_FALSE(pair.GetGroupOfNode(5, cls));
    // Checked once at the end, as both views share the counter.
    EXPECT_EQ(popups, 0);
    // The option belongs to the single project manager of the process, so it is put back for the
    // tests that follow.
    ProjectManager::Instance().SetOptionForTest(opt::kMetricsTips, "False");
}

}  // namespace
