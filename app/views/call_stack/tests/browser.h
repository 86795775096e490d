// Debian's chromium as the tests' browser: the DOM it builds from a page.
#pragma once

#include "tests/support/outside_programs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

// The folder is created first because canonical() throws on a path that does not exist. The result
// is absolute and free of "..", so pages written there can go straight into a file URL.
inline std::filesystem::path ReportOutputFolder(const std::string& name) {
    const auto out = std::filesystem::path(QUARRIN_BIN_DIR) / ".." / "test-output" / name;
    std::filesystem::create_directories(out);
    return std::filesystem::canonical(out);
}

// A profile of its own for each start: chromium refuses a profile that
// another running chromium holds, and tests run side by side.
class ChromiumProfile {
public:
    ChromiumProfile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quarrin-chromium-XXXXXX").string();
        // mkdtemp replaces the six X's inside the string's own buffer and makes the folder. If it
        // fails, path_ stays empty and the destructor removes nothing.
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ChromiumProfile() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::vector<std::string> ChromiumArgs(const std::vector<std::string>& what, const std::filesystem::path& page,
                                             const ChromiumProfile& profile) {
    std::vector<std::string> argv = {"chromium",
                                     "--headless",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + profile.Path().string()};
    // Its sandbox refuses to start as root.
    if (geteuid() == 0) argv.push_back("--no-sandbox");
    argv.insert(argv.end(), what.begin(), what.end());
    argv.push_back("file://" + page.string());
    return argv;
}

inline std::string ChromiumDom(const std::filesystem::path& page) {
    platform::ProcessOptions options;
    options.out = platform::Output::ToPipe();
    options.err = platform::Output::ToPipe();
    options.timeLimit = std::chrono::seconds(90);
    // Declared before the run, so the profile folder is removed only on return, after chromium's
    // result is in.
    const ChromiumProfile profile;
    const auto result = outside::Run(ChromiumArgs({"--dump-dom"}, page, profile), options);
    // An ASSERT cannot be used in a function that returns a value. A failed run marks the test as
    // failed, and the caller still gets whatever was printed.
    EXPECT_TRUE(result.Succeeded()) << result.err;
    return result.out;
}

inline void ChromiumScreenshot(const std::filesystem::path& page, const std::filesystem::path& shot) {
    platform::ProcessOptions options;
    options.timeLimit = std::chrono::seconds(90);
    // A picture left from an earlier run must not pass for the new one; removing a file that is
    // not there is no error.
    std::filesystem::remove(shot);
    const ChromiumProfile profile;
    const auto result = outside::Run(
        ChromiumArgs({"--screenshot=" + shot.string(), "--window-size=1200,1600", "--hide-scrollbars"}, page, profile),
        options);
    EXPECT_TRUE(result.Succeeded());
}
