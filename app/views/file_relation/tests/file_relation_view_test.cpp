// The file relation graph over the chains fixture: its model as the file graph
// gives it, the layouts through the real layout program, and the layout files.
#include "chains_fixture.h"
#include "recorders.h"

#include <QDir>
#include <QTemporaryDir>

#include "platform/paths.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_notify_id.h"

#include <set>

namespace {

using NamedEdge = std::pair<QString, QString>;

// Drives the file graph view and checks the result in the graphs it shares with the call-graph
// table. File boxes are read through Files(), their symbols through table->perFileGraphs under the
// same key, and x and y of both are centres, not corners. Layouts answer through the event loop,
// so a test has to pump until no request is left before it reads a position.
class FileRelationView : public ChainsFileGraph {
protected:
    // The key must belong to the file graph. A name without a slash comes back whole, because
    // lastIndexOf gives -1 and mid then starts at 0.
    QString ShortName(std::uint64_t key) {
        const QString n = Files().FindNode(key)->GetName();
        return n.mid(n.lastIndexOf(u'/') + 1);
    }
    std::set<NamedEdge> EdgeNames() {
        std::set<NamedEdge> out;
        for (auto& [s, list] : Files().edges)
            for (auto& e : list->edges) out.insert({ShortName(e->source), ShortName(e->target)});
        return out;
    }
    // Compares doubled centre distances with summed sizes, which avoids halving odd sizes. Boxes
    // that only touch are apart: two boxes 120 wide at x 0 and 120 give 240 < 240, which is false.
    static bool Overlap(const CGraphNode& a, const CGraphNode& b) {
        return std::abs(a.x - b.x) * 2 < a.width + b.width && std::abs(a.y - b.y) * 2 < a.height + b.height;
    }
    // Opens the files by a double click on each box, then waits for the layouts.
    void OpenByDoubleClick(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            CGraphNode* f = File(name);
            ASSERT_NE(f, nullptr) << name;
            // From graph to window: shift by 100, scale, then add the scroll, so x 50 at zoom 0.5
            // and scrollX 10 gives 85. Worked out anew for each name, as the layout after the
            // previous opening may have moved the boxes.
            const QPoint at(static_cast<int>((f->x + 100) * view->zoom + view->scrollX),
                            static_cast<int>((f->y + 100) * view->zoom + view->scrollY));
            view->OnLButtonDblClk(at, Qt::NoModifier);
            PumpUntil([&] { return view->ready() && view->Batch().empty() && table->LayoutRequestCount() == 0; });
            ASSERT_TRUE(view->State(f->key).opened) << name;
        }
    }
    // Symbol centres relative to the box corner.
    std::map<std::uint64_t, std::pair<int, int>> Offsets(const CGraphNode& file) {
        std::map<std::uint64_t, std::pair<int, int>> out;
        // Measured from the corner, so that moving the whole box changes nothing: a box at x 200
        // of width 120 has its corner at 140, and a symbol at 170 gives 30.
        const int cx = file.x - file.width / 2, cy = file.y - file.height / 2;
        for (auto& [k, s] : table->perFileGraphs.at(file.key)->nodes) out[k] = {s->x - cx, s->y - cy};
        return out;
    }
};

TEST_F(FileRelationView, OneBoxPerSourceFileAndTheRelationsBetweenFiles) {
    struct Case {
        bool comparison;
        std::set<QString> files;
        std::set<NamedEdge> edges;
    } cases[] = {
        {false,
         {"main.c", "a.c", "b.c", "d.c"},
         {{"a.c", "a.c"}, {"b.c", "b.c"}, {"a.c", "b.c"}, {"b.c", "a.c"}, {"d.c", "a.c"}, {"main.c", "a.c"},
          {"main.c", "b.c"}, {"main.c", "d.c"}}},
        {true,
         {"main.c", "a.c", "b.c", "c.c", "d.c"},
         {{"a.c", "a.c"}, {"b.c", "b.c"}, {"a.c", "b.c"}, {"b.c", "a.c"}, {"d.c", "a.c"}, {"main.c", "a.c"},
          {"main.c", "b.c"}, {"main.c", "d.c"}, {"main.c", "c.c"}, {"c.c", "a.c"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comparison ? "v1/v2" : "v1");
        // gtest sets the fixture up once per test, so each case renews it by hand; otherwise the
        // second case would open on top of the first one's graph.
        TearDown();
        SetUp();
        OpenChains(c.comparison);
        std::set<QString> files;
        for (auto& [k, n] : Files().nodes) files.insert(ShortName(k));
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(EdgeNames(), c.edges);
        for (auto& [k, n] : Files().nodes) {
            SCOPED_TRACE(ShortName(k).toStdString());
            // A file of one build only, else changed when one of its symbols is.
            bool changedSymbol = false;
            for (auto& [sk, s] : table->perFileGraphs.at(k)->nodes)
                changedSymbol = changedSymbol || (s->kind >= 2 && s->kind <= 7);
            const QString name = ShortName(k);
            // With one build every file is 16. In the comparison d.c, found only in the first
            // build, is 18 and c.c, found only in the second, is 17; for the other files the
            // symbols decide between 19 and 16.
            const int want = !c.comparison ? 16 : name == "d.c" ? 18 : name == "c.c" ? 17 : changedSymbol ? 19 : 16;
            EXPECT_EQ(n->kind, want);
        }
    }
}

TEST_F(FileRelationView, TheRealLayoutPlacesTheClosedBoxesApartAndSavesTheFirstLayout) {
    for (bool comparison : {false, true}) {
        SCOPED_TRACE(comparison ? "v1/v2" : "v1");
        TearDown();
        SetUp();
        OpenChains(comparison);
        // Registered before the rebuild so that its notice is counted, and made anew in each pass
        // so that the counts start at zero.
        HubRecorder relationList(ZEP_OBSERVER_SOURCE_RELATION_LIST);
        HubRecorder anyone(ZEP_OBSERVER_MAINFRAME);
        view->RebuildFileGraph();
        PumpUntil([&] { return relationList.Count(ZEP_NOTIFY_RELATION_GRAPH_REBUILT) > 0; }, std::chrono::seconds(2));
        EXPECT_EQ(relationList.Count(ZEP_NOTIFY_RELATION_GRAPH_REBUILT), 1);
        LayOut();
        std::vector<CGraphNode*> boxes;
        for (auto& [k, n] : Files().nodes) {
            EXPECT_EQ(n->width, 120);
            EXPECT_EQ(n->height, 30);
            EXPECT_FALSE(view->State(k).opened);
            for (CGraphNode* o : boxes) EXPECT_FALSE(Overlap(*n, *o)) << qPrintable(n->GetName());
            boxes.push_back(n.get());
        }
        ASSERT_TRUE(QFile::exists(view->initLayoutPath()));
        QFile a(view->initLayoutPath()), b(view->currentLayoutPath());
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), b.readAll());
        // 36 steps, then the reset; the first layout tells no one it is done.
        ASSERT_FALSE(anyone.progress.empty());
        EXPECT_EQ(anyone.progress.back().first, 2);
        EXPECT_EQ(anyone.Count(ZEP_NOTIFY_FILE_GRAPH_LAYOUT_DONE), 0);
        // A later overall layout, unlike the first one, does send the done notice, and exactly
        // once.
        ASSERT_EQ(view->LayoutOverall(true), 0);
        PumpUntil([&] { return anyone.Count(ZEP_NOTIFY_FILE_GRAPH_LAYOUT_DONE) > 0; });
        EXPECT_EQ(anyone.Count(ZEP_NOTIFY_FILE_GRAPH_LAYOUT_DONE), 1);
    }
}

TEST_F(FileRelationView, AnOpenedFileKeepsItsSymbolsWhereItsOwnLayoutPutThem) {
    OpenChains(false);
    LayOut();
    OpenByDoubleClick({"a.c"});
    CGraphNode* a = File("a.c");
    CGraphAttribute& inner = *table->perFileGraphs.at(a->key);
    EXPECT_EQ(a->width, inner.canvasWidth);
    EXPECT_EQ(a->height, inner.canvasHeight + file_relation_view::kLabelBand) << "the name's band above the symbols";
    const auto before = Offsets(*a);
    for (auto& [k, s] : inner.nodes) {
        EXPECT_GE(s->x - s->width / 2, a->x - a->width / 2) << "inside the box";
        EXPECT_LE(s->x + s->width / 2, a->x + a->width / 2);
    }
    ASSERT_EQ(view->LayoutOverall(true), 0);
    PumpUntil([&] { return table->LayoutRequestCount() == 0; });
    // Delivers events still queued after the last request was answered, so that a late move of the
    // symbols would show in the comparison.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Offsets(*a), before);
}

TEST_F(FileRelationView, ASavedLayoutReopensItsOpenedFilesInTheirBoxes) {
    OpenChains(false);
    LayOut();
    OpenByDoubleClick({"a.c", "b.c"});
    const QString saved = QDir(GetProcessTempFolder()).filePath("two-open.filegraph-layout");
    ASSERT_EQ(view->SaveLayout(saved), 0);
    std::map<std::uint64_t, std::pair<int, int>> centres;
    for (auto& [k, n] : Files().nodes) centres[k] = {n->x, n->y};

    std::vector<std::uint64_t> asked;
    // Taken before the hook is replaced, so that the recorder can hand each start on and the
    // layouts really run.
    auto real = table->hooks.startLayout;
    table->hooks.startLayout = [&](std::uint64_t key, CGraphAttribute* g, QObject* v, unsigned reply) {
        asked.push_back(key);
        return real(key, g, v, reply);
    };
    HubRecorder frame(ZEP_OBSERVER_MAINFRAME);
    ASSERT_EQ(table->Load(saved, view.get(), &Files()), 0);
    // No request and an empty batch could also hold before the load has got going, so a progress
    // notice is awaited as well.
    PumpUntil([&] { return frame.Count(ZEP_NOTIFY_PROGRESS) > 0 && table->LayoutRequestCount() == 0 &&
                           view->Batch().empty(); });
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    // Only the two opened files are laid out again, once each. An overall layout would add its own
    // key here and could move the boxes away from their saved centres.
    EXPECT_EQ(asked, (std::vector<std::uint64_t>{File("a.c")->key, File("b.c")->key}));
    for (auto& [k, n] : Files().nodes) {
        EXPECT_EQ(std::make_pair(n->x, n->y), centres[k]) << qPrintable(n->GetName());
        // The slash belongs to the test: without it a name such as /data.c would also end in a.c.
        EXPECT_EQ(view->State(k).opened, n->GetName().endsWith("/a.c") || n->GetName().endsWith("/b.c"));
    }
    EXPECT_EQ(File("main.c")->width, 120);
}

TEST_F(FileRelationView, LayoutFilesLieInTheWorkFolderOrBesideAPairFile) {
    OpenChains(false);
    const QDir work(GetProcessTempFolder());
    EXPECT_EQ(view->initLayoutPath(), work.filePath("init-layout.filegraph-layout"));
    EXPECT_EQ(view->currentLayoutPath(), work.filePath("filegraph-layout.filegraph-layout"));
    EXPECT_EQ(view->filteredLayoutPath(), work.filePath("filtered-filegraph-layout.filegraph-layout"));
    // Only the last extension changes. An fgl2 inside a folder name stays, and a.fgl2.fgl2 keeps
    // its first one. All cases run on one view, so each call must replace the paths set before it.
    struct Case {
        QString path, init, filtered;
    } cases[] = {
        {"/p/x.fgl2", "/p/x.init_fgl2", "/p/x.filter_fgl2"},
        {"/p/r.fgl2.png/x.fgl2", "/p/r.fgl2.png/x.init_fgl2", "/p/r.fgl2.png/x.filter_fgl2"},
        {"/p/a.fgl2.fgl2", "/p/a.fgl2.init_fgl2", "/p/a.fgl2.filter_fgl2"},
    };
    for (const Case& c : cases) {
        view->SetLayoutFilePathsFrom(c.path);
        EXPECT_EQ(view->currentLayoutPath(), c.path);
        EXPECT_EQ(view->initLayoutPath(), c.init);
        EXPECT_EQ(view->filteredLayoutPath(), c.filtered);
        EXPECT_EQ(view->layoutExtension(), ".fgl2");
    }
}

}  // namespace
