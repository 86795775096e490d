// Every outside program and system file that tests use comes from the base
// list of scripts/install-deps (not from --fixtures), checked against dpkg's
// records of what each package installed, so that a machine which happens
// to have the cross tools or mono still shows what a fresh one would lack.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/outside_programs.h"

namespace fs = std::filesystem;

namespace {

// The words of the base=( ... ) array.
std::set<std::string> BaseList() {
    std::ifstream in(std::string(::quarrin_test_paths::SourceDir()) + "/scripts/install-deps");
    std::stringstream text;
    text << in.rdbuf();
    const std::string script = text.str();
    std::set<std::string> out;
    const size_t start = script.find("\nbase=(");
    if (start == std::string::npos) return out;
    const size_t end = script.find(')', start);
    std::istringstream words(script.substr(start + 7, end == std::string::npos ? 0 : end - start - 7));
    for (std::string w; words >> w;) out.insert(w);
    return out;
}

// The path and every path it reaches through symbolic links (an
// alternatives link, gcc -> gcc-12 -> ...), each also under the name that
// dpkg records where / and /usr are merged (/usr/bin/tar is /bin/tar).
std::vector<std::string> Spellings(const std::string& path) {
    std::vector<std::string> chain;
    fs::path p = path;
    for (int i = 0; i < 40; ++i) {
        chain.push_back(p.lexically_normal().string());
        std::error_code ec;
        if (!fs::is_symlink(p, ec)) break;
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (!ec) chain.push_back(real.string());
    std::vector<std::string> out;
    for (const std::string& c : chain) {
        out.push_back(c);
        for (const char* top : {"bin", "sbin", "lib", "lib64"}) {
            const std::string usr = std::string("/usr/") + top + "/", root = std::string("/") + top + "/";
            if (c.rfind(usr, 0) == 0) out.push_back(root + c.substr(usr.size()));
            if (c.rfind(root, 0) == 0) out.push_back(usr + c.substr(root.size()));
        }
    }
    return out;
}

// The files dpkg says the installed package put in place ("" lists: not installed).
std::set<std::string> PackageFiles(const std::string& package) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/var/lib/dpkg/info", ec)) {
        const std::string name = entry.path().filename().string();
        if (name != package + ".list" &&
            !(name.rfind(package + ":", 0) == 0 && entry.path().extension() == ".list"))
            continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) out.insert(line);
    }
    return out;
}

void ExpectFromBaseList(const outside::Entry& e, const std::string& path, const std::set<std::string>& base) {
    SCOPED_TRACE(e.name);
    EXPECT_TRUE(base.count(e.package)) << e.package << " is not in the base list of scripts/install-deps";
    ASSERT_FALSE(path.empty());
    const std::set<std::string> files = PackageFiles(e.package);
    ASSERT_FALSE(files.empty()) << e.package << " is not installed";
    const std::vector<std::string> spellings = Spellings(path);
    const bool owned =
        std::any_of(spellings.begin(), spellings.end(), [&](const std::string& s) { return files.count(s); });
    EXPECT_TRUE(owned) << path << " does not come from " << e.package;
}

TEST(OutsidePrograms, EveryOneComesFromTheBaseList) {
    const std::set<std::string> base = BaseList();
    ASSERT_TRUE(base.count("binutils-multiarch")) << "no base=( ... ) list read from scripts/install-deps";
    ASSERT_FALSE(outside::Programs().empty());
    for (const outside::Entry& e : outside::Programs()) ExpectFromBaseList(e, outside::Path(e.name), base);
    for (const outside::Entry& e : outside::Files()) ExpectFromBaseList(e, outside::File(e.name), base);
}

TEST(OutsidePrograms, RunsTheProgramOnPath) {
    const platform::ProcessResult r = outside::Run({"readelf", "--version"});
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.out.rfind("GNU readelf", 0), 0u) << r.out;
    EXPECT_EQ(outside::Path("readelf").front(), '/');
}

// What a test asks for beyond the tables fails that test, even a program every
// machine has, and so does a program the machine lacks.
TEST(OutsidePrograms, UnknownOrMissingFailsTheCallingTest) {
    EXPECT_NONFATAL_FAILURE(outside::Run({"cat", "a.elf"}),
                            "is not in tests/support's table");
    EXPECT_NONFATAL_FAILURE(outside::Run({"/usr/bin/readelf", "-h", "a.elf"}), "takes a program name");
    EXPECT_NONFATAL_FAILURE(outside::Path("ls"), "is not in tests/support's table");
    EXPECT_NONFATAL_FAILURE(outside::File("/etc/passwd"), "is not in tests/support's table");
    EXPECT_NONFATAL_FAILURE(outside::Output({}), "takes a program name");

    const char* saved = std::getenv("PATH");
    const std::string old = saved ? saved : "";
    ::setenv("PATH", "/nonexistent-folder", 1);
    EXPECT_NONFATAL_FAILURE(outside::Run({"readelf", "--version"}), "readelf is not on PATH");
    ::setenv("PATH", old.c_str(), 1);
}

}  // namespace
