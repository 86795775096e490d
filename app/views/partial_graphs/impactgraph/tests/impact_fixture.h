// The impact graph view over a real call graph table whose impact graph the
// tests fill by hand: nodes where a layout would put them, edges with their
// kinds and flags. Output lines and log records are kept.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "callgraph/tests/table_fixture.h"
#include "core/zep_payload.h"
#include "framework/term_strings.h"
#include "platform/temp.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "views/function_call_view/function_call_view.h"
#include "views/kits/graph/render.h"
#include "views/partial_graphs/impactgraph/impact_graph_pane.h"
#include "views/partial_graphs/impactgraph/impact_view.h"

inline void ImpactTestApp() {
    static int argc = 1;
    static char name[] = "app_views_partial_graphs_impactgraph_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        InitQuarrinResources();
        ZEPSubject::Instance().AttachGuiThread();
    }
}

inline QString ImpactTestOutput() {
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    return out;
}

class OutputLines : public ZEPObserver {
public:
    OutputLines() : ZEPObserver(ZEP_OBSERVER_OUTPUT) {}
    ~OutputLines() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID, std::any& payload) override {
        if (auto* m = ZepPayloadIf<ZEP_NOTIFY_OUTPUT_MESSAGE>(payload)) lines.emplace_back(m->level, m->text);
    }
    int Count(const QString& text, int level) const {
        int n = 0;
        for (const auto& [l, t] : lines)
            if (l == level && t.contains(text)) ++n;
        return n;
    }
    std::vector<std::pair<int, QString>> lines;
};

// The frame's side: heights and ready calls as they come.
class RecordingFrame : public ImpactGraphFrame {
public:
    void SetGraphPaneHeight(int h) override { heights.push_back(h); }
    void SetPaneReady(int i) override { ready.push_back(i); }
    void ClearPaneReady(int i) override { cleared.push_back(i); }
    std::vector<int> heights, ready, cleared;
};

class ImpactTest : public TableTest {
protected:
    static constexpr std::uint64_t kKey = 0x51;
    void SetUp() override {
        // Tests call SetUp again; the view's destructor needs the table it was made on.
        view.reset();
        ImpactTestApp();
        TableTest::SetUp();
        ProjectManager::Instance().SetOptionForTest(opt::kImpactGraphShown, "True");
        ProjectManager::Instance().SetOptionForTest(opt::kImpactHideByNodeCount, "1000");
        ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, QString::fromStdString(project.path().string()));
        ResetGraphColorTables();
        view = std::make_unique<function_call_view2>(table.get());
        view->SetClientSize({800, 600});
        view->host = &frame;
    }
    void TearDown() override {
        view.reset();
        TableTest::TearDown();
    }
    CGraphAttribute& I() { return *table->getGraphAttributeImpact(key); }
    CGraphNode* AddNode(std::uint64_t k, int x, int y, int kind = 0, std::uint32_t flags = 0, int w = 120, int h = 40) {
        CGraphNode* n = I().newNode(k);
        n->x = x, n->y = y, n->width = w, n->height = h, n->kind = kind, n->flags = flags;
        return n;
    }
    CEdge* AddEdge(std::uint64_t a, std::uint64_t b, std::uint32_t kinds = 2, std::uint8_t presence = 0) {
        return I().addEdge(a, b, kinds, true, presence);
    }
    // Notification 33 for the key with the layout file in the work folder.
    void Take(int mode = 0, int edgeMode = 1, bool bit60 = false) {
        ZEPNotify_TagCloudSelectParamFromCallGraph p;
        p.impactKey = key;
        p.graphFile = LayoutFile();
        p.nodeCount = edgeMode;
        p.searchResult = bit60 ? 1 : 0;
        p.displayChoice = mode;
        std::any payload = p;
        view->OnZEPNotify2(ZEP_NOTIFY_TAGCLOUD_SELECT, payload);
    }
    QString LayoutFile() const { return QString::fromStdString((work.path() / "graph.cgl").string()); }
    void Pump() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }
    // Laid out by hand: the view shows what the nodes say, at zoom 1.
    void ShowAsLaidOut() {
        I().canvasWidth = 1000;
        I().canvasHeight = 600;
        view->layoutReady = true;
        view->graphShown = true;
        view->UpdateCanvasSize();
        view->zoom = 1;
        view->scrollX = view->scrollY = 0;
    }
    QColor At(int cx, int cy) {
        // The cached picture holds the client area in its middle.
        const QImage& c = view->CachedPicture();
        const QPoint m((c.width() - 800) / 2, (c.height() - 600) / 2);
        return c.pixelColor(cx + m.x(), cy + m.y());
    }

    std::uint64_t key = kKey;
    platform::TempFolder work{"impact-view-"};
    platform::TempFolder project{"impact-project-"};
    RecordingFrame frame;
    OutputLines output;
    std::unique_ptr<function_call_view2> view;
};

inline int Distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}
