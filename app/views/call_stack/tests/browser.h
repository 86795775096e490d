// Debian's chromium as the tests' browser: the DOM it builds from a page.
#pragma once

#include "tests/support/outside_programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

inline std::filesystem::path ReportOutputFolder(const std::string& name) {
    const auto out = std::filesystem::path(QUARRIN_BIN_DIR) / ".." / "test-output" / name;
    std::filesystem::create_directories(out);
    return std::filesystem::canonical(out);
}

inline std::vector<std::string> ChromiumArgs(const std::vector<std::string>& what, const std::filesystem::path& page) {
    std::vector<std::string> argv = {"chromium", "--headless", "--disable-gpu", "--no-sandbox",
                                     "--user-data-dir=" + (ReportOutputFolder("chromium-profile")).string()};
    argv.insert(argv.end(), what.begin(), what.end());
    argv.push_back("file://" + page.string());
    return argv;
}

inline std::string ChromiumDom(const std::filesystem::path& page) {
    platform::ProcessOptions options;
    options.out = platform::Output::ToPipe();
    options.err = platform::Output::ToPipe();
    options.timeLimit = std::chrono::seconds(90);
    const auto result = outside::Run(ChromiumArgs({"--dump-dom"}, page), options);
    EXPECT_TRUE(result.Succeeded()) << result.err;
    return result.out;
}

inline void ChromiumScreenshot(const std::filesystem::path& page, const std::filesystem::path& shot) {
    platform::ProcessOptions options;
    options.timeLimit = std::chrono::seconds(90);
    std::filesystem::remove(shot);
    const auto result =
        outside::Run(ChromiumArgs({"--screenshot=" + shot.string(), "--window-size=1200,1600", "--hide-scrollbars"}, page),
                     options);
    EXPECT_TRUE(result.Succeeded());
}
