/*
 * Registers the shared application environment during static initialisation, before GoogleTest
 * runs any test.
 */
#include "app/tests/support/app_environment.h"

namespace {
[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new apptest::AppEnvironment("app_views_partial_graphs_impactgraph_tests"));
}  // namespace
