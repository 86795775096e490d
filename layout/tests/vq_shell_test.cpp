/*
 * Runs the real vq binary as a child process and checks when it ends and with what result; one
 * test calls the identifier parsing directly. The id handed to vq is that of a thread in the test
 * process, which plays the parent's exchange thread. Where vq is meant to stay up, the events and
 * shared memory named after that id are created before it starts.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <thread>

#include "layout/image/exchange_names.h"
#include "layout/image/layout_image.h"
#include "layout/vq_worker.h"
#include "platform/ipc.h"
#include "platform/process.h"

using namespace std::chrono_literals;
using layout::ExchangeNames;
using platform::NamedEvent;
using platform::Process;

namespace {

const std::string kVq = std::string(QUARRIN_BIN_DIR) + "/vq";

// What Quarrin's worker makes before it starts vq.
struct ExchangeObjects {
    explicit ExchangeObjects(const std::string& id) {
        const ExchangeNames n(id);
        for (const auto* name : {&n.zepStart, &n.zepNext, &n.zepFinish, &n.zepTerminate, &n.vqStart, &n.vqNext,
                                 &n.vqFinish, &n.vqTerminate})
            events.push_back(std::make_unique<NamedEvent>(NamedEvent::Create(*name, true)));
        request = std::make_unique<platform::SharedMemory>(
            platform::SharedMemory::Create(n.requestMemory, layout::kExchangeChunk));
        answer = std::make_unique<platform::SharedMemory>(
            platform::SharedMemory::Create(n.answerMemory, layout::kExchangeChunk));
    }
    // Index 3 is zepTerminate in the constructor's list, so reordering that list would make this
    // return another event.
    NamedEvent& terminate() { return *events[3]; }
    std::vector<std::unique_ptr<NamedEvent>> events;
    std::unique_ptr<platform::SharedMemory> request, answer;
};

// A timeout fails the test without stopping it: the caller goes on with a default-constructed
// result.
platform::ProcessResult EndOf(Process& p, std::chrono::milliseconds within) {
    platform::ProcessResult r;
    EXPECT_TRUE(p.Wait(within, &r)) << "vq still runs";
    return r;
}

}  // namespace

TEST(VqShell, IdentifierIsTheFirstWord) {
    const std::pair<const char*, const char*> cases[] = {
        {"1234 x", "1234"}, {"1234\tx", "1234"}, {"  1234  ", "1234"}, {"1234\ty z", "1234"},
        {"12a4 b", "12a4"}, {"", ""},           {" \t ", ""},
    };
    for (auto [line, id] : cases) EXPECT_EQ(layout::IdentifierText(line), id) << '"' << line << '"';
}

TEST(VqShell, EndsAtOnceWithoutALiveThreadOfItsParent) {
    long ended = 0;
    // The join guarantees that the thread has ended before its id is passed to vq.
    std::thread([&] { ended = static_cast<long>(platform::CurrentThreadId()); }).join();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{kVq}, {kVq, ""}, {kVq, std::to_string(ended)}, {kVq, "1"}, {kVq, "x"}}) {
        const auto t0 = std::chrono::steady_clock::now();
        platform::ProcessResult r = platform::RunProcess(args);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 1) << (args.size() > 1 ? args[1] : "(none)");
    }
}

TEST(VqShell, SecondVqForTheSameIdEndsAtOnce) {
    const std::string id = std::to_string(platform::CurrentThreadId());
    ExchangeObjects objects(id);
    Process first = Process::Start({kVq, id + " first"});
    // Gives the first vq time to take the id; started together, the second could win and the first
    // end instead.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(first.running());
    ASSERT_FALSE(first.Wait(0ms));
    // Only the first word counts as the id, so the tab and the different tail still name the same
    // exchange.
    Process second = Process::Start({kVq, id + "\tsecond"});
    platform::ProcessResult r = EndOf(second, 2s);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(first.Wait(0ms));
    objects.terminate().Set();
    r = EndOf(first, 3s);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
}

TEST(VqShell, EndsWhenTheExchangeThreadEnds) {
    // Declared outside the thread so the process can still be waited for after the join.
    Process vq;
    std::thread exchange([&] {
        const std::string id = std::to_string(platform::CurrentThreadId());
        ExchangeObjects objects(id);
        vq = Process::Start({kVq, id});
        std::this_thread::sleep_for(300ms);
    });
    exchange.join();
    const auto t0 = std::chrono::steady_clock::now();
    // Waits longer than the 1s checked below, so an end after 3s is reported as late, not as still
    // running.
    platform::ProcessResult r = EndOf(vq, 5500ms);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    // Death by signal, not a return from main, so there is no exit code to compare.
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.signal, SIGKILL);
}
