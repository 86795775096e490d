#include "platform/cores.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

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

}  // namespace
