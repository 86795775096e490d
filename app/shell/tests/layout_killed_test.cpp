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
#include "callgraph/callgraph_table.h"
#include "controls/progress_dialog.h"
#include "framework/zep_commands.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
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

// A new project's layout runs while the views are made (analysis) or before
// they are filled (comparison): when the open waits for the views, vq
// already runs (here held stopped: the first vq started stops itself before
// it becomes the real vq) and the view has had no reply. The wait cancelled,
// the view still takes the exchange over; the window closed first, the
// exchange nobody took over ends and vq with it.
struct EarlyLayoutCase {
    const char* what;
    bool closeWhileHeld;
    const char* object1;
    const char* object2;  // empty: an analysis
};

class EarlyLayout : public RealProgramTest, public ::testing::WithParamInterface<EarlyLayoutCase> {};

TEST_P(EarlyLayout, RunsBeforeTheViewsWaitAndEndsWithItsView) {
    const EarlyLayoutCase& c = GetParam();
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const std::string held = bin.filePath(QStringLiteral("vq")).toStdString();
    {
        // Only the first vq stops: the other graphs' layouts run.
        std::ofstream script(held);
        script << "#!/bin/sh\nmkdir '" << held << ".first' 2>/dev/null && kill -STOP $$\nexec '" << QUARRIN_BIN_DIR
               << "/vq' \"$@\"\n";
    }
    std::filesystem::permissions(held, std::filesystem::perms::owner_all);
    MakeFrame();
    frame->GraphStore()->layoutSettings.program = held;
    pid_t atTheWait = 0;
    bool repliedBeforeTheWait = true;
    GetProjectLifecycleServices().progressDialogMade = [&](CProgressDialog& d) {
        // Started just before the wait (its views were made while the file
        // was read): the child may not have become vq yet.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((atTheWait = VqChildOf(getpid())) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        auto* w = frame->findChild<FunctionCallViewWindow*>();
        repliedBeforeTheWait = !w || w->View().graphPresent || !w->View().m_strLayoutFailure.isEmpty();
        QTimer::singleShot(0, &d, [&d] {
            d.SetCancelable(true);
            d.OnCancel();
        });
    };
    frame->ProjectNewCommon(QStringLiteral("fw"), dir.path(), Fixture(c.object1),
                            *c.object2 ? Fixture(c.object2) : QString(), true);
    GetProjectLifecycleServices().progressDialogMade = nullptr;
    ASSERT_NE(atTheWait, 0) << "no vq ran when the open waited for the views";
    EXPECT_FALSE(repliedBeforeTheWait);
    auto* window = frame->findChild<FunctionCallViewWindow*>();
    ASSERT_NE(window, nullptr);
    function_call_view& view = window->View();
    if (c.closeWhileHeld) {
        EndProgram();
        // Still stopped: ending the exchange has to end vq itself.
        EXPECT_TRUE(PumpUntil([&] { return VqChildOf(getpid()) == 0; }, std::chrono::seconds(30)));
        ::kill(atTheWait, SIGCONT);
        return;
    }
    ::kill(atTheWait, SIGCONT);
    ASSERT_TRUE(PumpUntil([&] { return view.graphPresent || !view.m_strLayoutFailure.isEmpty(); },
                          std::chrono::seconds(60)));
    EXPECT_TRUE(view.m_strLayoutFailure.isEmpty()) << view.m_strLayoutFailure.toStdString();
    const CGraphAttribute* g = view.GetGraphAttribute();
    ASSERT_NE(g, nullptr);
    EXPECT_GT(g->canvasWidth, 0);
    EXPECT_TRUE(PumpUntil([&] { return frame->GraphStore()->LayoutRequestCount() == 0; }));
    // The exchange taken over is the only one of the view's graph: none
    // started again when the view was told.
    const QString mine = QStringLiteral("exeVQProcess(Wnd=%1)")
                             .arg(QString::number(reinterpret_cast<quintptr>(static_cast<QObject*>(&view)), 16).toUpper(),
                                  16, QLatin1Char('0'));
    const QStringList lines = OutputLines(*frame);
    EXPECT_EQ(lines.filter(mine).size(), 1) << lines.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyLayout,
    ::testing::Values(
        EarlyLayoutCase{"the views' wait cancelled, vq goes on", false, "firmware/firmware.elf", ""},
        EarlyLayoutCase{"the window closed while vq is held", true, "firmware/firmware.elf", ""},
        EarlyLayoutCase{"a comparison, the wait cancelled", false, "cmp/thumb-pair-v1.elf", "cmp/thumb-pair-v2.elf"},
        EarlyLayoutCase{"a comparison, the window closed", true, "cmp/thumb-pair-v1.elf", "cmp/thumb-pair-v2.elf"}),
    [](const auto& info) {
        return std::string(*info.param.object2 ? "Comparison" : "") +
               (info.param.closeWhileHeld ? "Closed" : "Cancelled");
    });

}  // namespace
