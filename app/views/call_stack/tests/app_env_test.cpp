// One application object for the whole test program, as in the real start.
#include "framework/zep_application.h"
#include "framework/term_strings.h"

#include <gtest/gtest.h>

namespace {

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Qt's application classes keep using argc and the argv strings for as long as the object
        // lives, so these are static and writable. The count of 4 leaves out the closing null.
        static char name[] = "app_views_call_stack_tests", platform[] = "-platform", offscreen[] = "offscreen", e[] = "-e";
        static char* argv[] = {name, platform, offscreen, e, nullptr};
        static int argc = 4;
        app_ = new ZepApplication(argc, argv);
        InitQuarrinResources();
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    ZepApplication* app_ = nullptr;
};

// googletest takes ownership of the environment and deletes it. Registering during static
// initialisation puts it in place before any test runs.
[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace
