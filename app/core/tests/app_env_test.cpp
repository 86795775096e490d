// One application object for the whole test program, as in the real start.
#include "app/tests/support/app_environment.h"

namespace {
[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new apptest::AppEnvironment("app_core_tests", true, false));
}  // namespace
