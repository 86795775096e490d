// The main of every test program of app/: the program put together as
// main() puts it, then the tests.
#include "shell/quarrin_parts.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    RegisterQuarrinParts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
