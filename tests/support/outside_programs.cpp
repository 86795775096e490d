/*
 * Resolves the outside programs and system files of the tests through two fixed tables, and runs
 * the programs. A name must be in its table before the machine is searched, so an unlisted one
 * fails even where it is installed. Output builds on Run, and Run on Path. Failures are reported
 * with ADD_FAILURE, which does not stop the test: callers go on with an empty string or a default
 * result.
 */
#include "tests/support/outside_programs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace outside {

// The table is built on the first call and lives until the program ends, so the entries that Find
// points to stay valid.
const std::vector<Entry>& Programs() {
    // binutils-multiarch puts its readers in place of the host-only ones, so
    // these read every target of the fixtures.
    static const std::vector<Entry> table = {
        {"readelf", "binutils-multiarch"},
        {"objdump", "binutils-multiarch"},
        {"addr2line", "binutils-multiarch"},
        {"objcopy", "binutils-multiarch"},
        {"ctags", "universal-ctags"},
        {"hg", "mercurial"},
        {"svn", "subversion"},
        {"svnadmin", "subversion"},
        {"gcc", "gcc"},
        {"tar", "tar"},
        {"xz", "xz-utils"},  // tar -J starts it
        {"chromium", "chromium"},  // the HTML reports are looked at in it
    };
    return table;
}

const std::vector<Entry>& Files() {
    static const std::vector<Entry> table = {
        {"/usr/lib/mono/4.5/mscorlib.dll", "libmono-corlib4.5-dll"},
        {"/usr/src/binutils/binutils-2.40.tar.xz", "binutils-source"},
        {"/usr/share/icons/Adwaita/index.theme", "adwaita-icon-theme"},  // the tool bar's theme icons
    };
    return table;
}

namespace {

// Compares by content and gives null for a name the table does not hold; Path and File turn that
// into a test failure.
const Entry* Find(const std::vector<Entry>& table, const std::string& name) {
    for (const Entry& e : table)
        if (name == e.name) return &e;
    return nullptr;
}

// As a shell finds it: the first executable regular file of that name in an
// absolute PATH folder.
std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string list = path ? path : "";
    size_t start = 0;
    // With "/usr/bin:/bin" (13 characters) the pieces start at 0 and 9; the last one ends at 13,
    // which sets start to 14 and ends the loop. An empty list gives one empty piece, which is
    // skipped.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        const std::string dir = list.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir[0] != '/') continue;
        const fs::path candidate = fs::path(dir) / name;
        std::error_code ec;
        // Folders can pass the X_OK check too, hence the test for a regular file. With ec an
        // unreadable folder counts as no match instead of throwing.
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return "";
}

}  // namespace

std::string Path(const std::string& name) {
    const Entry* e = Find(Programs(), name);
    if (!e) {
        ADD_FAILURE() << "outside program \"" << name << "\" is not in tests/support's table";
        return "";
    }
    std::string found = OnPath(name);
    if (found.empty())
        ADD_FAILURE() << name << " is not on PATH; scripts/install-deps installs it (" << e->package << ")";
    return found;
}

platform::ProcessResult Run(const std::vector<std::string>& argv, const platform::ProcessOptions& options) {
    if (argv.empty() || argv[0].find('/') != std::string::npos) {
        ADD_FAILURE() << "outside::Run takes a program name: " << (argv.empty() ? "(none)" : argv[0]);
        return {};
    }
    // Only the copy gets the full path; argv keeps the short name for the message below.
    std::vector<std::string> args = argv;
    args[0] = Path(argv[0]);
    // Path has already reported the failure, so nothing is added here.
    if (args[0].empty()) return {};
    try {
        return platform::RunProcess(args, options);
    } catch (const platform::ProcessError& e) {
        ADD_FAILURE() << argv[0] << " did not start: " << e.what();
        return {};
    }
}

// The exit code is dropped here; a caller that needs it uses Run.
std::string Output(const std::vector<std::string>& argv) { return Run(argv).out; }

std::string File(const std::string& path) {
    const Entry* e = Find(Files(), path);
    if (!e) {
        ADD_FAILURE() << "system file " << path << " is not in tests/support's table";
        return "";
    }
    std::error_code ec;
    // A folder at this path counts as missing too.
    if (!fs::is_regular_file(path, ec)) {
        ADD_FAILURE() << path << " is missing; scripts/install-deps installs it (" << e->package << ")";
        return "";
    }
    return path;
}

}  // namespace outside
