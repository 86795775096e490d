// Golden pages: a test compares what the code wrote with the committed file
// and never changes it. What differs is kept under the build's
// test-output/goldens/ at the golden's place in the source tree, where
// scripts/update-goldens takes it from after a look at the difference.
#pragma once

#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

inline void ExpectGolden(const std::string& got, const std::filesystem::path& golden) {
    namespace fs = std::filesystem;
    const fs::path source = fs::weakly_canonical(::quarrin_test_paths::SourceDir());
    const fs::path rel = fs::weakly_canonical(golden).lexically_relative(source);
    const fs::path kept = fs::path(::quarrin_test_paths::TestOutput()) / "goldens" / rel;
    std::string want;
    const bool have = fs::exists(golden);
    if (have) want = platform::ReadFileWhole(golden);
    if (have && got == want) {
        std::error_code e;
        fs::remove(kept, e);  // an older difference is gone
        return;
    }
    fs::create_directories(kept.parent_path());
    platform::WriteFileAtomic(kept, got);
    ADD_FAILURE() << (have ? "differs from its golden " : "no golden ") << golden << "; the page written is "
                  << kept << " (scripts/update-goldens takes it once it is right)";
}
