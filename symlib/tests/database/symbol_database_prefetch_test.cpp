// The read-ahead of a database folder: every answer equals the one of the
// file system, whatever the load asks for and in whatever order.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"
#include "zp_omf_database.h"

namespace fs = std::filesystem;

namespace {

void Write(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

struct Tree {
    TempDir dir;
    std::string folder = dir.path + "/db/";
    Tree() {
        Write(folder + "Big", Pattern(200 * 1024 + 3));  // beyond one read's buffer
        Write(folder + "Exact", Pattern(64 * 1024));     // exactly one buffer
        Write(folder + "Empty", "");
        Write(folder + "Pool", "pool");  // read by its own reader
        Write(folder + "FncInfMap/FncInfMap", "map");
        for (int i = 0; i < 40; ++i)
            Write(folder + "FncInfMap/" + std::to_string(i) + "/ZpFnc_" + std::to_string(i) + "_cParam",
                  Pattern(10 + i));
        fs::create_directories(folder + "ClassInfMap/7");  // an empty folder
        fs::create_directories(folder + "Dir.d");
    }
};

}  // namespace

TEST(SymbolDatabasePrefetch, AnswersAsTheFileSystem) {
    Tree t;
    const std::string& f = t.folder;
    // Asked in an order unlike the listing's: deep files first, then the top.
    const std::vector<std::string> asked = {
        "FncInfMap/39/ZpFnc_39_cParam", "FncInfMap/39/ZpFnc_39_cRange", "FncInfMap/200/ZpFnc_200_cParam",
        "ClassInfMap/7/ZpClass_7_cMembers", "ClassInfMap/8/ZpClass_8_cMembers", "SrcpMap/1/ZpSrc_1_cFunctions",
        "FncInfMap/FncInfMap", "Big", "Exact", "Empty", "Pool", "Missing", "Dir.d",
        "FncInfMap/0/ZpFnc_0_cParam", "FncInfMap/17/ZpFnc_17_cParam"};
    std::vector<std::pair<bool, std::string>> direct;
    for (const std::string& name : asked) {
        std::string bytes;
        const bool found = zpdb::ReadFileBytes(f + name, bytes);
        direct.emplace_back(found, found ? bytes : "");
    }
    {
        const zpdb::FolderPrefetch prefetch(f, {"Pool"});
        for (size_t i = 0; i < asked.size(); ++i) {
            SCOPED_TRACE(asked[i]);
            EXPECT_EQ(zpdb::Listed(f + asked[i]), direct[i].first);
            std::string bytes = "stale";
            const bool found = zpdb::ReadFileBytes(f + asked[i], bytes);
            EXPECT_EQ(found, direct[i].first);
            if (found) EXPECT_EQ(bytes, direct[i].second);
            // A second read of the same file gives the same bytes.
            std::string again;
            EXPECT_EQ(zpdb::ReadFileBytes(f + asked[i], again), found);
            if (found) EXPECT_EQ(again, direct[i].second);
        }
        // Outside the folder: the file system answers.
        Write(t.dir.path + "/outside", "x");
        std::string bytes;
        EXPECT_TRUE(zpdb::ReadFileBytes(t.dir.path + "/outside", bytes));
        EXPECT_EQ(bytes, "x");
    }
    // Gone with the prefetch: a file written now is read from the disk.
    Write(f + "Later", "later");
    std::string bytes;
    EXPECT_TRUE(zpdb::ReadFileBytes(f + "Later", bytes));
    EXPECT_EQ(bytes, "later");
}

TEST(SymbolDatabasePrefetch, UnreadableFolderOrFileIsMissing) {
    TempDir dir;
    {
        const zpdb::FolderPrefetch prefetch(dir.path + "/none/", {});
        std::string bytes;
        EXPECT_FALSE(zpdb::ReadFileBytes(dir.path + "/none/ElfDwarf", bytes));
        EXPECT_FALSE(zpdb::Listed(dir.path + "/none/FncInfMap/1/ZpFnc_1_cParam"));
    }
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    Tree t;
    ::chmod((t.folder + "Exact").c_str(), 0);
    ::chmod((t.folder + "FncInfMap/3").c_str(), 0);
    const zpdb::FolderPrefetch prefetch(t.folder, {});
    std::string bytes;
    EXPECT_FALSE(zpdb::ReadFileBytes(t.folder + "Exact", bytes));
    EXPECT_FALSE(zpdb::ReadFileBytes(t.folder + "FncInfMap/3/ZpFnc_3_cParam", bytes));
    EXPECT_TRUE(zpdb::ReadFileBytes(t.folder + "FncInfMap/4/ZpFnc_4_cParam", bytes));
    ::chmod((t.folder + "FncInfMap/3").c_str(), 0755);
}
