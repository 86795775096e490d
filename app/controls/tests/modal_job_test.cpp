/*
 * Tests a job that runs on a worker thread while a modal progress dialog keeps the GUI thread in
 * its event loop. The worker passes message boxes, messages, notifications and arbitrary functions
 * to the GUI thread and waits for their results. The tests record on which thread each piece ran,
 * and check that success, failure, exceptions and cancelling all end the dialog with the right
 * result. They must run on the application's own thread, since the dialog lives there.
 */
#include "controls/modal_job.h"

#include "controls/progress_dialog.h"
#include "framework/message_box.h"
#include "framework/zep_messages.h"
#include "logging/log.h"
#include "core/zep_subject.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

bool OnGui() { return QThread::currentThread() == qApp->thread(); }

// Every place a test's code ran, with whether it was the GUI thread.
struct Trace {
    // Both the worker and the GUI thread add steps, so the list is guarded.
    std::mutex lock;
    std::vector<std::pair<std::string, bool>> steps;
    void Add(const std::string& what) {
        std::lock_guard<std::mutex> g(lock);
        steps.emplace_back(what, OnGui());
    }
};

struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        // The sink holds a pointer to this object, so the destructor has to reset it before the
        // lines are gone.
        qlog::SetTestSink([this](int, std::string_view t) { lines.emplace_back(t); });
    }
    ~LogCapture() { qlog::ResetForTest(); }
    bool Has(const std::string& part) const {
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

class JobReceiver : public QObject, public ZepWndMsgReceiver {
public:
    std::atomic<bool> onGui{false};
    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t, std::intptr_t* result) override {
        onGui = OnGui();
        // The sum lets the sender verify that both values arrived: 5000 + 7 comes back as 5007.
        if (result) *result = std::intptr_t(message + wParam);
        return true;
    }
};

class Watcher : public ZEPObserver {
public:
    explicit Watcher(int id) : ZEPObserver(id) {}
    // Ends the registration made for this id, so no notification can reach a destroyed watcher.
    ~Watcher() override { Unregister(); }
    std::atomic<int> seen{0};
    std::atomic<bool> onGui{false};
    void OnZEPNotify(ZEPNotifyID, std::any& payload) override {
        onGui = OnGui();
        // A payload of another type gives null and leaves the counter alone.
        if (const unsigned* v = ZepPayloadIf<ZEP_NOTIFY_SHOW_VIEW_COMMAND>(payload)) seen = int(*v);
    }
};

// Run returns 1 when the work returns true, and 3 when it returns false or throws. Exceptions are
// caught in the worker and logged together with the job's name.
TEST(ModalJob, EveryWayOutEndsTheDialog) {
    struct Case {
        const char* name;
        std::function<bool(ModalJob&)> work;
        int result;
        const char* logged;
    } cases[] = {
        {"done", [](ModalJob&) { return true; }, 1, nullptr},
        {"failed", [](ModalJob&) { return false; }, 3, nullptr},
        {"throws", [](ModalJob&) -> bool { throw std::runtime_error("disk gone"); }, 3, "disk gone"},
        {"throws other", [](ModalJob&) -> bool { throw 7; }, 3, "exception in the worker"},
        {"asks a box, then returns early",
         [](ModalJob& job) {
             job.MessageBox(QStringLiteral("q"), ZEP_MB_OK);
             return true;
         },
         1, nullptr},
    };
    SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDOK; });
    for (const Case& c : cases) {
        LogCapture log;
        ModalJob job(nullptr, 325, false, "ModalJobTest");
        CProgressDialog* seen = nullptr;
        bool wasVisible = false;
        const int result = job.Run([&](ModalJob& j) {
            seen = j.Dialog();
            // Widgets may only be touched on the GUI thread, so the worker asks there. Capturing
            // locals by reference works because the call waits until the function has run.
            ModalJob::RunOnGui([&] { wasVisible = seen->isVisible(); });
            return c.work(j);
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_TRUE(wasVisible) << c.name;
        EXPECT_EQ(job.Dialog(), nullptr) << c.name;
        // Looks through all top-level windows as well, in case a progress dialog stays visible
        // after the job has dropped its pointer.
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<CProgressDialog*>(w) && w->isVisible()) << c.name;
        if (c.logged) {
            EXPECT_TRUE(log.Has(c.logged)) << c.name;
            EXPECT_TRUE(log.Has("ModalJobTest")) << c.name;
        }
    }
    SetMessageBoxHook({});
}

TEST(ModalJob, GuiWorkRunsOnTheGuiThreadWhileTheWorkerWaits) {
    Trace trace;
    JobReceiver receiver;
    Watcher watcher(40123);
    SetMessageBoxHook([&](const QString& text, unsigned) {
        trace.Add("box " + text.toStdString());
        return ZEP_IDCANCEL;  // not the default: the worker must get this answer
    });
    int boxAnswer = 0;
    std::intptr_t sent = 0;
    std::atomic<int> seenAfterNotify{0};
    ModalJob job(nullptr, 325, true, "ModalJobTest");
    // Preparation runs on the GUI thread before the worker's first step, as the order of the trace
    // confirms below.
    job.SetPrepare([&] { trace.Add("prepare"); });
    const int result = job.Run([&](ModalJob& j) {
        trace.Add("worker");
        boxAnswer = j.MessageBox(QStringLiteral("ask"), ZEP_MB_OKCANCEL);
        ModalJob::RunOnGui([&] {
            trace.Add("nested dialog");
            QDialog nested;
            // The timer fires once the nested event loop runs and closes the dialog; without it
            // exec would never return and the worker would wait forever.
            QTimer::singleShot(0, &nested, [&] { nested.accept(); });
            nested.exec();
        });
        sent = j.Send(&receiver, 5000, 7);
        j.Notify<ZEP_NOTIFY_SHOW_VIEW_COMMAND>(99u, 40123);
        // Read directly after Notify, so a delivery that was merely queued would still show 0
        // here.
        seenAfterNotify = watcher.seen.load();
        return true;
    });
    SetMessageBoxHook({});
    EXPECT_EQ(result, 1);
    ASSERT_EQ(trace.steps.size(), 4u);
    EXPECT_EQ(trace.steps[0], (std::pair<std::string, bool>{"prepare", true}));
    EXPECT_EQ(trace.steps[1], (std::pair<std::string, bool>{"worker", false}));
    EXPECT_EQ(trace.steps[2], (std::pair<std::string, bool>{"box ask", true}));
    EXPECT_EQ(trace.steps[3], (std::pair<std::string, bool>{"nested dialog", true}));
    EXPECT_EQ(boxAnswer, ZEP_IDCANCEL);
    EXPECT_EQ(sent, 5007);
    EXPECT_TRUE(receiver.onGui);
    EXPECT_EQ(seenAfterNotify, 99) << "flag 1: delivered before Notify returns";
    EXPECT_TRUE(watcher.onGui);
}

TEST(ModalJob, CancelStopsAWaitingWorker) {
    ModalJob job(nullptr, 325, true, "ModalJobTest");
    std::atomic<bool> sawCancel{false};
    job.SetPrepare([&] {
        // Run blocks this thread, so the click is scheduled beforehand and fires inside the
        // dialog's event loop.
        QTimer::singleShot(50, qApp, [&] {
            if (CProgressDialog* d = job.Dialog()) d->CancelButton()->click();
        });
    });
    const int result = job.Run([&](ModalJob& j) {
        // Bounded to 500 waits of 10 ms, about five seconds, so the test ends even if the cancel
        // never arrives.
        for (int i = 0; i < 500 && !j.IsCancelled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sawCancel = j.IsCancelled();
        return true;
    });
    // The work returned true, yet a cancelled job reports 2.
    EXPECT_EQ(result, 2);
    EXPECT_TRUE(sawCancel);
}

TEST(ModalJob, RunOnGuiPassesAnExceptionBack) {
    bool direct = false;
    // On the GUI thread itself the function runs at once, before the call returns.
    ModalJob::RunOnGui([&] { direct = OnGui(); });
    EXPECT_TRUE(direct);
    std::string caught;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        try {
            ModalJob::RunOnGui([] { throw std::runtime_error("from gui"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        // Set as the last step, so the loop below keeps processing events until then. Joining
        // right away would deadlock: the worker waits for this thread to run its function.
        finished = true;
    });
    while (!finished) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(caught, "from gui");
}

}  // namespace
