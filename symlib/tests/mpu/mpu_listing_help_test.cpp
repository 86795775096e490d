// A thread that would only wait for a listing takes pieces of it.
#include "mpu.h"
#include "mpu_analysis_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(MpuListingHelp, HelpReturnsAtOnceWhenNoListingIsUnderway) {
    MpuListingHelp help;
    auto helped = std::async(std::launch::async, [&] { help.Help(); });
    EXPECT_EQ(helped.wait_for(5s), std::future_status::ready);
}

// A helper waits for the offers while open, takes pieces of each until it
// runs out (never one again), and leaves at Close; Withdraw returns only once
// a helper inside a piece is out of it.
TEST(MpuListingHelp, AnOpenHelpTakesEveryOfferUntilClosed) {
    MpuListingHelp help;
    help.Open();
    std::atomic<int> left{3}, taken{0}, emptyCalls{0};
    auto helped = std::async(std::launch::async, [&] { help.Help(); });
    EXPECT_EQ(helped.wait_for(50ms), std::future_status::timeout) << "an open help waits for work";

    std::promise<void> inside;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    help.Offer([&, first = true]() mutable {
        if (left.load() == 0) {
            ++emptyCalls;
            return false;
        }
        if (first) {
            first = false;
            inside.set_value();
            released.wait();
        }
        --left;
        ++taken;
        return true;
    });
    inside.get_future().wait();
    auto withdrawn = std::async(std::launch::async, [&] { help.Withdraw(); });
    EXPECT_EQ(withdrawn.wait_for(50ms), std::future_status::timeout) << "a piece is still being done";
    release.set_value();
    EXPECT_EQ(withdrawn.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(taken.load(), 3);
    EXPECT_EQ(emptyCalls.load(), 1) << "a spent offer is not asked again";
    EXPECT_EQ(helped.wait_for(50ms), std::future_status::timeout) << "still open: the next offer may come";

    std::atomic<int> second{0};
    help.Offer([&] { return ++second <= 2; });
    for (int i = 0; i < 500 && second.load() < 3; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(second.load(), 3) << "a second offer is taken like the first";
    help.Withdraw();
    help.Close();
    EXPECT_EQ(helped.wait_for(5s), std::future_status::ready);
}

// A thread that finds the analyser's state held by a listing that offers
// pieces takes them, one at a time, until none is left, and then waits for
// the state as before.
TEST(MpuListingHelp, AThreadWaitingForTheStateTakesPiecesOfTheListing) {
    Mpu mpu(nullptr);
    MpuListingHelp& help = mpu.ListingHelp();
    EXPECT_FALSE(help.HelpOnce()) << "no offer stands";

    std::atomic<int> left{5};
    std::atomic<std::thread::id> taker;
    std::promise<void> offered;
    std::promise<void> waiterDone;
    auto lister = std::async(std::launch::async, [&] {
        auto held = MpuStateLock(mpu);
        help.Offer([&] {
            if (left.load() <= 0) return false;
            taker = std::this_thread::get_id();
            --left;
            return true;
        });
        offered.set_value();
        for (int i = 0; i < 500 && left.load() > 0; ++i) std::this_thread::sleep_for(10ms);
        help.Withdraw();
        std::this_thread::sleep_for(20ms);
    });
    offered.get_future().wait();
    std::thread::id waiter;
    auto waiting = std::async(std::launch::async, [&] {
        waiter = std::this_thread::get_id();
        auto held = MpuStateLock(mpu);
        return left.load();
    });
    EXPECT_EQ(waiting.get(), 0) << "the waiter took every piece before it had the state";
    EXPECT_EQ(taker.load(), waiter);
    lister.get();
    EXPECT_FALSE(help.HelpOnce()) << "the offer was withdrawn";
}

}  // namespace
