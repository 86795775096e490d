/*
 * Runs CProgressDialog modally with real worker threads and checks the result: the 1 or 3 that a
 * worker posts, 2 after a cancel, and 3 when the entry or the context is missing. The events in
 * ProgressThreadContext carry stop, pause and resume to the worker, and posted messages carry
 * texts and the end back. DoModalAndStartThread blocks the test until the run is over, so steps in
 * between run on the GUI thread through WhenShown or a timer. Flags used by both threads are
 * atomic, and the context's events exist only during a run.
 */
#include "controls/progress_dialog.h"

#include "framework/message_box.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QGlyphRun>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/tests/support/glyphs.h"
#include "app/tests/support/paint_count.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Filled by the worker and read by the test once the dialog has returned.
struct Script {
    std::atomic<bool> sawStop{false};
    std::atomic<int> checks{0};
};

// Runs fn on the GUI thread once the box is up.
void WhenShown(CProgressDialog& dlg, std::function<void()> fn) {
    // A child of the dialog, so it goes away with it even if the box never appears.
    auto* timer = new QTimer(&dlg);
    QObject::connect(timer, &QTimer::timeout, &dlg, [timer, &dlg, fn] {
        if (!dlg.isVisible()) return;
        // Stopped before fn runs, because fn may process events and the timer would then start it
        // a second time.
        timer->stop();
        fn();
    });
    timer->start(5);
}

TEST(ProgressDialog, NoEntryOrNoContextGivesThreeAndNoWindow) {
    CProgressDialog dlg;
    ProgressThreadContext ctx;
    dlg.SetThreadParam(&ctx);
    // The context is set but no entry. The second dialog below has it the other way round.
    EXPECT_EQ(dlg.DoModalAndStartThread(true), 3);
    EXPECT_FALSE(dlg.isVisible());
    CProgressDialog dlg2;
    dlg2.SetThreadEntry([](void*) { return 0u; });
    EXPECT_EQ(dlg2.DoModalAndStartThread(true), 3);
    // A refused run must leave the context without events.
    EXPECT_EQ(ctx.stopEvent, nullptr);
}

TEST(ProgressDialog, ResultsOneAndThreePassThrough) {
    // 2 is left out because it is the result of a cancel.
    for (int wanted : {1, 3}) {
        CProgressDialog dlg;
        ProgressThreadContext ctx;
        ctx.dialog = &dlg;
        dlg.SetThreadParam(&ctx);
        dlg.SetThreadEntry([wanted](void* p) {
            auto* c = static_cast<ProgressThreadContext*>(p);
            // The first message parameter is the result that DoModalAndStartThread returns.
            PostZepMessage(c->dialog, WM_PROGRESSDLG_END, wanted, 0);
            return 0u;
        });
        EXPECT_EQ(dlg.DoModalAndStartThread(true), wanted);
        EXPECT_EQ(ctx.stopEvent, nullptr);
    }
}

TEST(ProgressDialog, NotCancelableOnlyTheEndMessageCloses) {
    CProgressDialog dlg;
    ProgressThreadContext ctx;
    ctx.dialog = &dlg;
    // Holds the worker until the GUI side has tried its ways of closing, so the end message cannot
    // come first.
    std::atomic<bool> release{false};
    dlg.SetThreadParam(&ctx);
    dlg.SetThreadEntry([&](void* p) {
        auto* c = static_cast<ProgressThreadContext*>(p);
        while (!release) std::this_thread::sleep_for(1ms);
        PostZepMessage(c->dialog, WM_PROGRESSDLG_END, 1, 0);
        return 0u;
    });
    bool cancelEnabled = true, stillVisible = false, stopSeen = true;
    WhenShown(dlg, [&] {
        cancelEnabled = dlg.CancelButton()->isEnabled();
        QTest::keyClick(&dlg, Qt::Key_Escape);
        dlg.close();
        dlg.OnCancel();
        // Handles anything the three attempts have queued, so a delayed close would show in the
        // next line.
        QApplication::processEvents();
        stillVisible = dlg.isVisible();
        // Wait(0) only asks for the state. The attempts must not have told the worker to stop
        // either.
        stopSeen = ctx.stopEvent->Wait(0);
        release = true;
    });
    EXPECT_EQ(dlg.DoModalAndStartThread(false), 1);
    EXPECT_FALSE(cancelEnabled);
    EXPECT_TRUE(stillVisible);
    EXPECT_FALSE(stopSeen);
    EXPECT_EQ(dlg.Bar()->maximum(), 0);  // busy marquee
}

// The busy bar repaints itself while somebody may watch; in a batch it
// stays still, for its repaints would run beside the work waited for.
TEST(ProgressDialog, BusyBarMovesOnlyWhileAttended) {
    for (bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "attended");
        // The setting is global, so it is taken back after each run, before the checks.
        SetUnattended(unattended);
        CProgressDialog dlg;
        ProgressThreadContext ctx;
        ctx.dialog = &dlg;
        dlg.SetThreadParam(&ctx);
        dlg.SetThreadEntry([](void* p) {
            // Long enough to tell the two cases apart: a moving bar paints at least 6 times in 600
            // ms, a still one at most twice.
            std::this_thread::sleep_for(600ms);
            PostZepMessage(static_cast<ProgressThreadContext*>(p)->dialog, WM_PROGRESSDLG_END, 1, 0);
            return 0u;
        });
        apptest::PaintCount count;
        dlg.Bar()->installEventFilter(&count);
        EXPECT_EQ(dlg.DoModalAndStartThread(false), 1);
        // Taken off here so that paints after the run are not counted.
        dlg.Bar()->removeEventFilter(&count);
        SetUnattended(false);
        if (unattended) {
            // A QProgressBar moves by itself when its minimum and maximum are both 0, so another
            // maximum keeps it still.
            EXPECT_NE(dlg.Bar()->maximum(), 0);
            EXPECT_LE(count.paints, 2);
        } else {
            EXPECT_EQ(dlg.Bar()->maximum(), 0);
            EXPECT_GE(count.paints, 6);
        }
    }
}

// On a platform that shows no window an unattended box is drawn for nobody:
// it is not painted at all, so it holds no window image while it runs.
TEST(ProgressDialog, UnattendedBoxThatNobodyCanSeeIsNotPainted) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    // The third pass makes sure that a box is painted again after an unattended one.
    for (bool unattended : {false, true, false}) {
        SCOPED_TRACE(unattended ? "unattended" : "attended");
        SetUnattended(unattended);
        EXPECT_EQ(IsUnattendedUnseen(), unattended);
        CProgressDialog dlg;
        ProgressThreadContext ctx;
        ctx.dialog = &dlg;
        dlg.SetThreadParam(&ctx);
        std::atomic<bool> release{false};
        dlg.SetThreadEntry([&](void* p) {
            // Gives up after 3000 short sleeps, so a missing paint leads to a failed check and not
            // to an endless run.
            for (int i = 0; i < 3000 && !release; ++i) std::this_thread::sleep_for(1ms);
            PostZepMessage(static_cast<ProgressThreadContext*>(p)->dialog, WM_PROGRESSDLG_END, 1, 0);
            return 0u;
        });
        apptest::PaintCount count;
        dlg.installEventFilter(&count);
        // The label is watched as well, because a child widget gets paint events of its own.
        dlg.MessageLabel()->installEventFilter(&count);
        // Attended, the end waits for the first paint; unattended, for a
        // while in which an unhindered box paints.
        WhenShown(dlg, [&] {
            auto* poll = new QTimer(&dlg);
            QElapsedTimer shown;
            shown.start();
            // shown is copied into the lambda, since the local variable is gone once this callback
            // returns. The names taken by reference belong to the test and outlive the dialog's
            // run.
            QObject::connect(poll, &QTimer::timeout, &dlg, [&, shown] {
                if (count.paints > 0 || (unattended && shown.elapsed() > 300)) release = true;
            });
            poll->start(5);
        });
        EXPECT_EQ(dlg.DoModalAndStartThread(false), 1);
        SetUnattended(false);
        if (unattended)
            EXPECT_EQ(count.paints, 0);
        else
            EXPECT_GT(count.paints, 0);
    }
}

TEST(ProgressDialog, CancelStopsWorkerAndResultStaysTwo) {
    // The worker posts 1 after seeing stop (a fault of its own) and without
    // posting at all: both end as a cancel.
    for (bool postsOne : {true, false}) {
        CProgressDialog dlg;
        ProgressThreadContext ctx;
        ctx.dialog = &dlg;
        Script s;
        dlg.SetThreadParam(&ctx);
        dlg.SetThreadEntry([&](void* p) {
            auto* c = static_cast<ProgressThreadContext*>(p);
            while (!c->stopEvent->Wait(1)) ++s.checks;
            s.sawStop = true;
            // Lets the cancel take hold before the late 1 is posted. The second pause keeps the
            // thread alive for a while after that message.
            std::this_thread::sleep_for(30ms);
            if (postsOne) PostZepMessage(c->dialog, WM_PROGRESSDLG_END, 1, 0);
            std::this_thread::sleep_for(30ms);
            return 0u;
        });
        WhenShown(dlg, [&] {
            QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
        });
        // The first result stands: a 1 that arrives after the cancel must not replace the 2.
        EXPECT_EQ(dlg.DoModalAndStartThread(true), 2);
        EXPECT_TRUE(s.sawStop);
        EXPECT_EQ(dlg.MessageText(), QStringLiteral("キャンセルしています"));
    }
}

TEST(ProgressDialog, SecondCancelWhileWaitingIsIgnored) {
    CProgressDialog dlg;
    ProgressThreadContext ctx;
    ctx.dialog = &dlg;
    std::atomic<int> stops{0};
    dlg.SetThreadParam(&ctx);
    dlg.SetThreadEntry([&](void* p) {
        auto* c = static_cast<ProgressThreadContext*>(p);
        // Waits without a limit. The wait must also use up the signal, or the one below would
        // succeed at once and count a second stop.
        c->stopEvent->Wait(-1);
        ++stops;
        // A second signal would be seen here.
        if (c->stopEvent->Wait(150)) ++stops;
        return 0u;
    });
    WhenShown(dlg, [&] {
        // Set up before the first cancel, so that it fires while the worker is still in its 150 ms
        // wait and the dialog is waiting for it.
        QTimer::singleShot(20, &dlg, [&] { dlg.OnCancel(); });
        dlg.OnCancel();
    });
    EXPECT_EQ(dlg.DoModalAndStartThread(true), 2);
    EXPECT_EQ(stops.load(), 1);
}

TEST(ProgressDialog, ConfirmationDeclinedResumesAcceptedStops) {
    for (int answer : {ZEP_IDCANCEL, ZEP_IDOK}) {
        CProgressDialog dlg;
        ProgressThreadContext ctx;
        ctx.dialog = &dlg;
        std::atomic<int> resumed{0};
        std::atomic<bool> paused{false};
        std::atomic<bool> finish{false};
        dlg.SetThreadParam(&ctx);
        // With a question set, a cancel first pauses the worker and asks. Only the answer decides
        // between stop and resume.
        dlg.SetCancelConfirm(QStringLiteral("本当にキャンセルしてよろしいですか？"), ZEP_MB_OKCANCEL);
        dlg.SetThreadEntry([&](void* p) {
            auto* c = static_cast<ProgressThreadContext*>(p);
            for (;;) {
                if (c->stopEvent->Wait(0)) return 0u;
                if (c->pauseEvent->Wait(0)) {
                    paused = true;
                    // Returns 0 when the first event, stop, is the one signalled. Any other value
                    // here means resume.
                    if (WaitForEither(*c->stopEvent, *c->resumeEvent) == 0) return 0u;
                    ++resumed;
                }
                if (finish) break;
                std::this_thread::sleep_for(1ms);
            }
            PostZepMessage(c->dialog, WM_PROGRESSDLG_END, 1, 0);
            return 0u;
        });
        QString asked;
        // Answers in place of the user, so no message box has to be clicked.
        SetMessageBoxHook([&](const QString& text, unsigned) {
            // Blocks the GUI thread until the worker is paused. This works because the worker
            // needs nothing from the GUI thread to get there.
            asked = text;
            // Let the worker see the pause before the answer.
            while (!paused) std::this_thread::sleep_for(1ms);
            return answer;
        });
        WhenShown(dlg, [&] {
            dlg.OnCancel();
            // After a refusal the worker may finish only once it has resumed, or the run could end
            // before the resume is counted. After an accepted cancel it leaves by the stop event.
            if (answer != ZEP_IDOK) {
                while (resumed == 0) std::this_thread::sleep_for(1ms);
                finish = true;
            }
        });
        const int result = dlg.DoModalAndStartThread(true);
        // The hook refers to variables of this pass, so it is removed before they go.
        SetMessageBoxHook({});
        EXPECT_EQ(asked, QStringLiteral("本当にキャンセルしてよろしいですか？"));
        if (answer == ZEP_IDOK) {
            EXPECT_EQ(result, 2);
            EXPECT_EQ(resumed.load(), 0);
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(resumed.load(), 1);
        }
    }
}

TEST(ProgressDialog, TextMessagesSwapTermsAndCopyTheSharedText) {
    CProgressDialog dlg;
    ProgressThreadContext ctx;
    ctx.dialog = &dlg;
    std::atomic<bool> step{false};
    QStringList seen;
    dlg.SetThreadParam(&ctx);
    dlg.SetThreadEntry([&](void* p) {
        auto* c = static_cast<ProgressThreadContext*>(p);
        // With 0 as the last parameter the number selects a fixed term; 9019 is the one checked at
        // the end of the test. With 1 the dialog takes the shared text instead.
        PostZepMessage(c->dialog, WM_PROGRESSDLG_TEXT, 9019, 0);
        for (int i = 1; i <= 10000; ++i) {
            SetProgressDialogText(QStringLiteral("%1 %2/%3").arg(QStringLiteral("処理")).arg(i).arg(10000));
            // The text is written 10000 times but announced only on each thousandth, so the dialog
            // copies it while the worker may be writing the next one.
            if (i % 1000 == 0) PostZepMessage(c->dialog, WM_PROGRESSDLG_TEXT, 0, 1);
        }
        PostZepMessage(c->dialog, WM_PROGRESSDLG_END, 1, 0);
        return 0u;
    });
    // Record every text the label shows.
    auto* timer = new QTimer(&dlg);
    QObject::connect(timer, &QTimer::timeout, &dlg, [&] {
        if (seen.isEmpty() || seen.back() != dlg.MessageLabel()->text()) seen << dlg.MessageLabel()->text();
    });
    timer->start(0);
    (void)step;
    EXPECT_EQ(dlg.DoModalAndStartThread(true), 1);
    // The last announcement is posted before the end message, so the final text has to be on the
    // label when the dialog closes.
    EXPECT_EQ(dlg.MessageLabel()->text(), QStringLiteral("処理 10000/10000"));
    // Starts at -1, so that the 0 checked below must have been written by the handler.
    std::intptr_t r = -1;
    dlg.OnWndMsg(WM_PROGRESSDLG_TEXT, 9019, 0, &r);
    EXPECT_EQ(dlg.MessageLabel()->text(), QStringLiteral("メソッド"));
    EXPECT_EQ(r, 0);
}

TEST(ProgressDialog, WorkerIgnoringStopIsWaitedForBeforeAnythingIsFreed) {
    CProgressDialog dlg;
    ProgressThreadContext ctx;
    ctx.dialog = &dlg;
    std::atomic<bool> touchedAfter{false};
    dlg.SetThreadParam(&ctx);
    dlg.SetThreadEntry([&](void* p) {
        auto* c = static_cast<ProgressThreadContext*>(p);
        // Posts the end first and goes on working, so the dialog knows its result long before the
        // thread is done.
        PostZepMessage(c->dialog, WM_PROGRESSDLG_END, 1, 0);
        std::this_thread::sleep_for(6s);
        // Still alive and still ours: the events exist until the thread ends.
        touchedAfter = c->stopEvent != nullptr && !c->stopEvent->Wait(0);
        return 0u;
    });
    EXPECT_EQ(dlg.DoModalAndStartThread(true), 1);
    EXPECT_TRUE(touchedAfter);
    // Below the 6 seconds of the sleep, to leave room for the time between the post and the start
    // of the wait.
    EXPECT_GE(dlg.LastWorkerWaitMs(), 5000);
    EXPECT_EQ(ctx.stopEvent, nullptr);
}

TEST(ProgressDialog, RendersJapaneseText) {
    CProgressDialog dlg;
    dlg.SetMessage(QStringLiteral("ソースコードを解析しています 12/40"));
    ProgressThreadContext ctx;
    ctx.dialog = &dlg;
    dlg.SetThreadParam(&ctx);
    // The worker ends the dialog only once it has been drawn: on a busy
    // machine the dialog can take longer to show than any fixed pause.
    std::atomic<bool> grabbed{false};
    dlg.SetThreadEntry([&](void* p) {
        // Waits about 30 seconds at most, so a dialog that never shows still ends and fails on the
        // empty image.
        for (int i = 0; i < 3000 && !grabbed; ++i) std::this_thread::sleep_for(10ms);
        PostZepMessage(static_cast<ProgressThreadContext*>(p)->dialog, WM_PROGRESSDLG_END, 1, 0);
        return 0u;
    });
    QImage shot;
    WhenShown(dlg, [&] {
        // Taken on the GUI thread, where widgets may be drawn, and finished before grabbed lets
        // the worker end the dialog.
        shot = dlg.grab().toImage();
        grabbed = true;
    });
    EXPECT_EQ(dlg.DoModalAndStartThread(true), 1);
    ASSERT_FALSE(shot.isNull());
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    EXPECT_TRUE(shot.save(out + QStringLiteral("/progress_dialog.png")));
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 8) << "the dialog rendered blank";
    // The message, the button and the title, as their fonts shape them, have
    // a glyph for each character.
    EXPECT_EQ(dlg.MessageLabel()->text(), QStringLiteral("ソースコードを解析しています 12/40"));
    // Pairs each text with the font of its own widget, because another font could lack glyphs that
    // this one has. The title is checked with the dialog's font.
    std::vector<std::pair<QString, QFont>> captions{{dlg.MessageLabel()->text(), dlg.MessageLabel()->font()},
                                                    {dlg.windowTitle(), dlg.font()}};
    for (QPushButton* b : dlg.findChildren<QPushButton*>()) captions.push_back({b->text(), b->font()});
    // The message, the title and at least one button, so a dialog without buttons does not pass
    // unnoticed.
    ASSERT_GE(captions.size(), 3u);
    for (const auto& [text, font] : captions) {
        const auto glyphs = apptest::GlyphIndexes(text, font);
        EXPECT_FALSE(glyphs.empty()) << text.toStdString();
        for (quint32 g : glyphs) EXPECT_NE(g, 0u) << "missing glyph in \"" << text.toStdString() << "\"";
    }
}

}  // namespace
