// A thread that would only wait for a listing takes pieces of it.
#include "mpu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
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

}  // namespace
