/*
 * Runs RunLayoutExchange against a vq process and checks its result, its log lines and that no
 * shared object stays behind. VectorGraph supplies the request from src and gathers the answer in
 * got, so a test can compare the two. The exchange runs on a thread of its own; the names of its
 * shared objects end in that thread's id, which ObjectsLeft looks for once the thread has ended.
 * Tests step in through two callbacks: onStep to kill vq or force the end at a chosen point, and
 * output to collect or hold up the reports.
 */
#include "callgraph/layout_session.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "layout/image/tests/image_test_graph.h"
#include "platform/ipc.h"

using namespace callgraph;
using namespace layout;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// A graph in vectors with the image operations the exchange calls.
class VectorGraph : public LayoutImageGraph {
public:
    VectorSource src;
    MapSink got;
    ImageHeader header;
    // Has to be called before the first write or read: chunk_ starts at 0, and all four image
    // calls pass it on.
    void SetChunkSize(int32_t size) override { chunk_ = static_cast<size_t>(size); }
    // The bool is ignored here and in the other three calls, so no box is widened or narrowed on
    // the way.
    int WriteImage(void* c, bool) override { return writer_.WriteFirst(c, chunk_, header, src); }
    int WriteImageNext(void* c, bool) override { return writer_.WriteNext(c, chunk_, src); }
    int ReadImage(const void* c, bool) override { return reader_.ReadFirst(c, chunk_, got); }
    int ReadImageNext(const void* c, bool) override { return reader_.ReadNext(c, chunk_, got); }
    uint32_t ImageNodeCount() const override { return src.NodeCount(); }

private:
    size_t chunk_ = 0;
    // Writer and reader keep their place between calls, so the First call of an image has to come
    // before its Next calls.
    ImageWriter writer_;
    ImageReader reader_;
};

NodeRecord Box(uint64_t id, int level = 0) {
    NodeRecord r;
    r.id = id;
    r.width = 80;
    r.height = 30;
    r.level = level;
    // Not zero, so that an answer with x = 0 can be told from a request that merely came back
    // unchanged.
    r.x = 7;
    r.y = 9;
    return r;
}

void Chain(VectorGraph& g, uint64_t n, uint32_t kind) {
    g.header.kind = kind;
    for (uint64_t i = 1; i <= n; ++i) g.src.nodes.push_back(Box(i));
    // n boxes give n - 1 edges, and none for n = 0 or 1.
    for (uint64_t i = 1; i < n; ++i) g.src.edges.push_back({i, i + 1, {}});
}

struct Lines {
    // The exchange's thread adds lines while the test's thread may be looking for one.
    std::mutex m;
    std::vector<std::pair<int, std::string>> lines;
    bool Has(int level, const std::string& text) {
        std::lock_guard<std::mutex> lock(m);
        for (auto& [l, t] : lines)
            if (l == level && t == text) return true;
        return false;
    }
};

// The callback holds a reference to lines, so lines must outlive the settings and each run made
// with them.
LayoutExchangeSettings Settings(Lines& lines) {
    LayoutExchangeSettings s;
    s.program = std::string(QUARRIN_BIN_DIR) + "/vq";
    s.forceExitText = "forced";
    s.output = [&lines](int level, const std::string& t) {
        std::lock_guard<std::mutex> lock(lines.m);
        lines.lines.emplace_back(level, t);
    };
    return s;
}

// The exchange's objects in the system's shared memory, by the thread id.
int ObjectsLeft(unsigned long id) {
    int n = 0;
    const std::string suffix = std::to_string(id);
    for (const auto& e : std::filesystem::directory_iterator("/dev/shm")) {
        const std::string name = e.path().filename().string();
        // The length is tested first, because the subtraction after it would wrap around for a
        // name shorter than the id.
        if (name.rfind("quarrin.", 0) == 0 && name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            ++n;
    }
    return n;
}

struct ExchangeRun {
    int result = -9;
    unsigned long thread = 0;
};

// Runs the exchange on its own thread, as the table's worker does.
ExchangeRun Exchange(VectorGraph& g, const LayoutExchangeSettings& s, platform::NamedEvent& force,
             std::mutex* inUse = nullptr) {
    ExchangeRun run;
    std::thread t([&] {
        // Has to be asked inside the thread, as this is the id that ends up in the object names.
        // run is read only after join, so it needs no lock.
        run.thread = platform::CurrentThreadId();
        run.result = RunLayoutExchange(g, force, s, inUse);
    });
    t.join();
    return run;
}

platform::NamedEvent ForceEvent() {
    // The process id in the name keeps test programs that run at the same time from setting each
    // other's event.
    return platform::NamedEvent::Create("EVENT_NAME_FORCE_EXIT_test" + std::to_string(::getpid()), true);
}

}  // namespace

TEST(LayoutSession, RealVqLaysOutAndLeavesNoObject) {
    Lines lines;
    auto force = ForceEvent();
    VectorGraph g;
    Chain(g, 4, 0);
    g.src.edges.push_back({1, 4, {}});
    ExchangeRun r = Exchange(g, Settings(lines), force);
    ASSERT_EQ(r.result, kExchangeDone);
    ASSERT_EQ(g.got.nodes.size(), 4u);
    EXPECT_LT(g.got.nodes[1].y, g.got.nodes[2].y);
    EXPECT_LT(g.got.nodes[3].y, g.got.nodes[4].y);
    // The edge from 1 to 4 passes the boxes 2 and 3 on its way and comes back with two bends.
    EXPECT_EQ((g.got.edges[{1, 4}]).size(), 2u);
    EXPECT_EQ(g.got.header.version, kProgramVersion);
    EXPECT_EQ(ObjectsLeft(r.thread), 0);
    EXPECT_TRUE(lines.Has(4, "CreateProcess(" + std::string(QUARRIN_BIN_DIR) + "/vq " + std::to_string(r.thread) + ")"));
}

TEST(LayoutSession, LargeRequestGoesInChunks) {
    Lines lines;
    auto force = ForceEvent();
    VectorGraph g;
    Chain(g, 90000, 7);  // over 3 MiB of node records; kind 7 places nothing
    auto s = Settings(lines);
    int sent = 0, read = 0;
    s.onStep = [&](ExchangeStep st, pid_t) {
        sent += st == ExchangeStep::RequestChunkSent;
        read += st == ExchangeStep::AnswerChunkRead;
    };
    ExchangeRun r = Exchange(g, s, force);
    ASSERT_EQ(r.result, kExchangeDone);
    // The nodes alone take 90000 * 36 = 3,240,000 bytes, more than three chunks of 1 MiB
    // (3,145,728), so a fourth is needed each way.
    EXPECT_GE(sent, 4);
    EXPECT_GE(read, 4);
    ASSERT_EQ(g.got.nodes.size(), 90000u);
    for (const auto& [id, n] : g.got.nodes) ASSERT_EQ(n.x, 0) << id;
    EXPECT_EQ(g.got.edges.size(), 89999u);
}

TEST(LayoutSession, MissingVqIsReportedAndFails) {
    Lines lines;
    auto force = ForceEvent();
    VectorGraph g;
    Chain(g, 3, 0);
    auto s = Settings(lines);
    s.program = "/nonexistent/vq";
    ExchangeRun r = Exchange(g, s, force);
    EXPECT_EQ(r.result, kExchangeFailed);
    EXPECT_TRUE(lines.Has(1, "Cannot create VQ Process! (\nNo such file or directory\n)"));
    EXPECT_EQ(ObjectsLeft(r.thread), 0);
}

TEST(LayoutSession, KilledVqEndsTheExchangeAtOnce) {
    const ExchangeStep steps[] = {ExchangeStep::VqStarted, ExchangeStep::RequestChunkSent,
                                  ExchangeStep::RequestComplete, ExchangeStep::AnswerChunkRead};
    for (ExchangeStep at : steps) {
        Lines lines;
        auto force = ForceEvent();
        VectorGraph g;
        // Two request chunks; a layout that takes a while, or none where the
        // answer must come.
        Chain(g, 60000, at == ExchangeStep::AnswerChunkRead ? 7 : 0);
        auto s = Settings(lines);
        Clock::time_point killed{};
        s.onStep = [&](ExchangeStep st, pid_t pid) {
            // Kills only once. RequestChunkSent comes several times, and a second pass would move
            // the start of the measured time and signal a process that is already dead.
            if (st == at && killed == Clock::time_point{}) {
                ::kill(pid, SIGKILL);
                killed = Clock::now();
            }
        };
        ExchangeRun r = Exchange(g, s, force);
        const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - killed);
        EXPECT_EQ(r.result, kExchangeFailed) << static_cast<int>(at);
        // Not a timing: without the death check the exchange would wait out
        // its 10 s mutex wait; a loaded machine still ends far below that.
        EXPECT_LT(took.count(), 3000) << static_cast<int>(at);
        // Killed before its first sign, it never came up: worth more than a trace line.
        // Killed as the first chunk goes out, a fast vq may have taken it already.
        const bool eitherLevel = at == ExchangeStep::RequestChunkSent;
        const int level = at == ExchangeStep::VqStarted ? 1 : 4;
        EXPECT_TRUE(lines.Has(level, "VQ Process is already dead!") ||
                    (eitherLevel && lines.Has(1, "VQ Process is already dead!")))
            << static_cast<int>(at);
        EXPECT_EQ(ObjectsLeft(r.thread), 0);
    }
}

TEST(LayoutSession, ForcedEndLeavesTheGraphAloneAndReports) {
    Lines lines;
    auto force = ForceEvent();
    VectorGraph g;
    Chain(g, 2000, 0);
    auto s = Settings(lines);
    std::mutex inUse;
    // RequestComplete must be reported only once in a run, since a second set_value on the same
    // promise throws.
    std::promise<void> laying;
    s.onStep = [&](ExchangeStep st, pid_t) {
        if (st == ExchangeStep::RequestComplete) {
            force.Set();  // while vq lays out
            laying.set_value();
        }
    };
    // The graph is let go before the end is reported and vq is waited for:
    // the report holds on until the graph is ours (or long past any doubt).
    std::promise<void> locked;
    const std::shared_future<void> lockedYet = locked.get_future().share();
    bool lockedBeforeReport = false;
    // tell holds the earlier callback, copied before s.output is replaced, so the lines are still
    // collected and the new callback does not call itself.
    s.output = [&, tell = s.output](int level, const std::string& text) {
        // If the exchange still held the mutex while reporting, the test could not lock it; the
        // wait then ends after 30 s with false and not in a deadlock.
        if (text == "forced") lockedBeforeReport = lockedYet.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        tell(level, text);
    };
    ExchangeRun run;
    std::thread t([&] {
        run.thread = platform::CurrentThreadId();
        run.result = RunLayoutExchange(g, force, s, &inUse);
    });
    laying.get_future().wait();
    {
        // Blocks until the exchange lets the graph go. got must still be empty then, as no answer
        // may be read in after a forced end.
        std::lock_guard<std::mutex> lock(inUse);  // ForceExitLayout waits like this
        EXPECT_TRUE(g.got.nodes.empty());
        locked.set_value();
    }
    t.join();
    EXPECT_TRUE(lockedBeforeReport) << "the graph was held until the forced end was reported";
    EXPECT_EQ(run.result, kExchangeForced);
    EXPECT_TRUE(lines.Has(1, "forced"));
    EXPECT_EQ(ObjectsLeft(run.thread), 0);
}

TEST(LayoutSession, HeldExchangeMutexTimesOut) {
    Lines lines;
    auto force = ForceEvent();
    VectorGraph g;
    Chain(g, 3, 0);
    auto s = Settings(lines);
    s.mutexWait = milliseconds(300);
    std::promise<unsigned long> id;
    std::promise<void> held;
    int result = -9;
    std::thread t([&] {
        // The mutex name contains this thread's id, so the id is handed out first. The thread then
        // waits until the test has taken the mutex under that name.
        id.set_value(platform::CurrentThreadId());
        held.get_future().wait();
        result = RunLayoutExchange(g, force, s);
    });
    auto m = platform::NamedMutex::Create("ZEP_VQ_MUTEX" + std::to_string(id.get_future().get()));
    ASSERT_EQ(m.Lock(milliseconds(0)), platform::NamedMutex::Acquired);
    // Taken before the thread is let go, so the measured time covers its whole wait. The check
    // asks for 290 of the 300 ms to leave room for rounding.
    const auto t0 = Clock::now();
    held.set_value();
    t.join();
    m.Unlock();
    EXPECT_EQ(result, kExchangeFailed);
    EXPECT_GE(std::chrono::duration_cast<milliseconds>(Clock::now() - t0).count(), 290);
}

TEST(LayoutSession, AnswerWithFewerNodesThanSentFails) {
    Lines lines;
    auto force = ForceEvent();
    VectorGraph g;
    Chain(g, 3, 0);
    // The request now has four records for the three ids 1, 2 and 3.
    g.src.nodes.push_back(Box(2));  // vq keys by id: it answers three of four
    ExchangeRun r = Exchange(g, Settings(lines), force);
    EXPECT_EQ(r.result, kExchangeFailed);
}
