// One application object for the whole test program, as in the real start.
#include "framework/zep_application.h"

#include <gtest/gtest.h>

namespace {

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Qt's own options must be taken out before our parser sees them.
        static char name[] = "app_shell_tests", platform[] = "-platform", offscreen[] = "offscreen", e[] = "-e";
        static char* argv[] = {name, platform, offscreen, e, nullptr};
        static int argc = 4;
        app_ = new ZepApplication(argc, argv);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    ZepApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace
