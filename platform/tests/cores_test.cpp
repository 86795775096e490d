#include "platform/cores.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace {

cpu_set_t Allowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    pthread_getaffinity_np(pthread_self(), sizeof set, &set);
    return set;
}

// Kept to the core it runs on, then back on the cores it had; a core it may
// not run on, or none, keeps nothing.
TEST(Cores, KeptToOneCoreUntilReleased) {
    std::thread([] {
        const cpu_set_t before = Allowed();
        const int core = platform::CurrentCore();
        ASSERT_GE(core, 0);
        ASSERT_TRUE(platform::KeepToCore(core));
        cpu_set_t kept = Allowed();
        EXPECT_EQ(CPU_COUNT(&kept), 1);
        EXPECT_TRUE(CPU_ISSET(core, &kept));
        EXPECT_EQ(platform::CurrentCore(), core);
        EXPECT_FALSE(platform::KeepToCore(core)) << "kept once until released";
        platform::ReleaseCore();
        cpu_set_t after = Allowed();
        EXPECT_TRUE(CPU_EQUAL(&after, &before));

        EXPECT_FALSE(platform::KeepToCore(-1));
        int outside = -1;
        for (int c = 0; c < CPU_SETSIZE && outside < 0; ++c)
            if (!CPU_ISSET(c, &before)) outside = c;
        if (outside >= 0) EXPECT_FALSE(platform::KeepToCore(outside));
        after = Allowed();
        EXPECT_TRUE(CPU_EQUAL(&after, &before));
    }).join();
}

// Off one core for good, on the others it had; with only that core, nothing changes.
TEST(Cores, KeptOffOneCoreOnTheOthers) {
    std::thread([] {
        const cpu_set_t before = Allowed();
        const int core = platform::CurrentCore();
        ASSERT_GE(core, 0);
        ASSERT_EQ(platform::HasCoreBesides(core), CPU_COUNT(&before) > 1);
        if (CPU_COUNT(&before) > 1) {
            ASSERT_TRUE(platform::KeepOffCore(core));
            const cpu_set_t after = Allowed();
            EXPECT_FALSE(CPU_ISSET(core, &after));
            EXPECT_EQ(CPU_COUNT(&after), CPU_COUNT(&before) - 1);
            EXPECT_NE(platform::CurrentCore(), core);
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(platform::CurrentCore(), &one);
        ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
        EXPECT_FALSE(platform::HasCoreBesides(platform::CurrentCore()));
        EXPECT_FALSE(platform::KeepOffCore(platform::CurrentCore()));
        const cpu_set_t still = Allowed();
        EXPECT_TRUE(CPU_EQUAL(&still, &one));
    }).join();
}

// The calling thread and those it starts give way; the others keep theirs.
TEST(Cores, WorkBehindAndItsThreadsGiveWay) {
    const auto nice = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
    const int mine = nice();
    int behind = 0, started = 0;
    std::thread([&] {
        platform::RunBehind();
        behind = nice();
        std::thread([&] { started = nice(); }).join();
    }).join();
    EXPECT_GT(behind, mine);
    EXPECT_EQ(started, behind);
    EXPECT_EQ(nice(), mine);
}

}  // namespace
