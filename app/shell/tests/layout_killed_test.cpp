// vq killed while it lays out the whole call graph in the window, through the
// real frame: the pane and the output view say the layout failed and why,
// and laying the graph out again from its menu starts a new vq that answers.
#include "real_program.h"

#include "callgraph/graph_model.h"
#include "views/function_call_view/view.h"
#include "views/output/output_view.h"

#include "app/tests/support/event_wait.h"
#include "app/tests/support/vq_child.h"
#include "app/views/function_call_view/tests/recording_device.h"
#include "framework/zep_commands.h"

#include <QPainter>
#include <QTreeWidget>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

QString PaneText(function_call_view& view) {
    RecordingDevice device;
    {
        QPainter p(&device);
        view.PaintGraph(p);
    }
    QString all;
    for (const DrawnItem& i : device.Items())
        if (i.kind == DrawnItem::Text) all += i.text;
    return all;
}

QStringList OutputLines(CMainFrame& frame) {
    QStringList lines;
    for (output_view* v : frame.findChildren<output_view*>())
        for (QTreeWidget* tree : v->findChildren<QTreeWidget*>())
            for (int i = 0; i < tree->topLevelItemCount(); ++i) lines << tree->topLevelItem(i)->text(0);
    return lines;
}

class KilledLayout : public RealProgramTest {};

TEST_F(KilledLayout, IsToldAndTheNextRequestLaysOutAgain) {
    // The first vq is killed the moment it runs.
    std::atomic<bool> stop{false};
    std::atomic<pid_t> killed{0};
    std::thread killer([&] {
        while (!stop && !killed) {
            if (const pid_t vq = VqChildOf(getpid())) {
                ::kill(vq, SIGKILL);
                killed = vq;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::string why;
    const int opened = OpenNewProject("fw", "firmware/firmware.elf", "", &why);
    auto* window = frame ? frame->findChild<FunctionCallViewWindow*>() : nullptr;
    function_call_view* view = window ? &window->View() : nullptr;
    const bool failed = view && PumpUntil([&] { return !view->m_strLayoutFailure.isEmpty() || view->graphPresent; },
                                          std::chrono::seconds(60));
    stop = true;
    killer.join();
    ASSERT_EQ(opened, 0) << why;
    ASSERT_NE(view, nullptr) << "no call graph window";
    ASSERT_TRUE(failed);
    // vq may have sent its answer just before it was killed.
    if (!killed || view->graphPresent) GTEST_SKIP() << "the layout ended before vq could be killed";
    const QString reason = view->m_strLayoutFailure;

    // The pane no longer says the layout is under way.
    const QString pane = PaneText(*view);
    EXPECT_FALSE(pane.contains(QStringLiteral("コールグラフ解析中"))) << pane.toStdString();
    EXPECT_TRUE(pane.contains(QStringLiteral("コールグラフのレイアウトに失敗しました"))) << pane.toStdString();
    EXPECT_TRUE(pane.contains(reason)) << pane.toStdString();
    // Nor does the output view stay silent.
    bool told = false;
    for (const QString& line : OutputLines(*frame))
        told = told || (line.contains(QStringLiteral("コールグラフのレイアウトに失敗しました")) && line.contains(reason));
    EXPECT_TRUE(told) << OutputLines(*frame).join(u'\n').toStdString();

    // Laid out again from the graph's menu (its question answered OK).
    view->RunMenuCommand(ZEP_ID_GRAPH_REDRAW, nullptr, {}, {});
    ASSERT_TRUE(PumpUntil([&] { return view->graphPresent; }, std::chrono::seconds(60)))
        << "the graph was not laid out again: " << view->m_strLayoutFailure.toStdString();
    EXPECT_TRUE(view->m_strLayoutFailure.isEmpty());
    CGraphAttribute* g = view->GetGraphAttribute();
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->canvasWidth, 0);
    EXPECT_FALSE(PaneText(*view).contains(QStringLiteral("コールグラフのレイアウトに失敗しました")));
}

}  // namespace
