#include "platform/temp.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Points TMPDIR elsewhere for one test.
class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const char* value) {
        if (const char* v = getenv("TMPDIR")) saved_ = v, had_ = true;
        if (value)
            setenv("TMPDIR", value, 1);
        else
            unsetenv("TMPDIR");
    }
    ~ScopedTmpdir() {
        if (had_)
            setenv("TMPDIR", saved_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::string saved_;
    bool had_ = false;
};

}  // namespace

TEST(Temp, FolderIsPrivateAndGoesWithAllItHolds) {
    TempFolder outer;
    ScopedTmpdir env(outer.path().c_str());
    fs::path p;
    {
        TempFolder t;
        p = t.path();
        EXPECT_EQ(p.parent_path(), outer.path());
        EXPECT_EQ(ModeOf(p), 0700u);
        UniqueFd f = t.CreateFile("dump.txt");
        ASSERT_GE(f.get(), 0);
        EXPECT_EQ(write(f.get(), "x", 1), 1);
        EXPECT_EQ(ModeOf(p / "dump.txt"), 0600u);
        fs::create_directories(p / "sub" / "deeper");
    }
    EXPECT_FALSE(fs::exists(p));
}

TEST(Temp, KeptFolderStays) {
    fs::path p;
    {
        TempFolder t;
        t.Keep();
        p = t.path();
    }
    EXPECT_TRUE(fs::is_directory(p));
    fs::remove_all(p);
}

TEST(Temp, BaseIsTmpdirOnlyWhenAbsolute) {
    {
        ScopedTmpdir env("relative/dir");
        EXPECT_EQ(TempBase(), fs::path("/tmp"));
    }
    {
        ScopedTmpdir env(nullptr);
        EXPECT_EQ(TempBase(), fs::path("/tmp"));
    }
    {
        ScopedTmpdir env("/nonexistent/quarrin-tmp");
        EXPECT_THROW(TempFolder(), TempError);
    }
}

TEST(Temp, FilesAreCreatedExclusively) {
    TempFolder t;
    t.CreateFile("a");
    EXPECT_THROW(t.CreateFile("a"), TempError);
    // A planted link is not followed, its target not made.
    fs::create_symlink(t.path() / "target", t.path() / "link");
    EXPECT_THROW(t.CreateFile("link"), TempError);
    EXPECT_FALSE(fs::exists(t.path() / "target"));
    for (const char* bad : {"", ".", "..", "../escape", "sub/file"}) EXPECT_THROW(t.CreateFile(bad), TempError) << bad;
}

TEST(Temp, ProcessWorkFolderIsOneAndPrivate) {
    const fs::path& a = ProcessWorkFolder();
    EXPECT_EQ(a, ProcessWorkFolder());
    EXPECT_TRUE(fs::is_directory(a));
    EXPECT_EQ(ModeOf(a), 0700u);
}

// Removed while the process runs (the main frame removes it when it goes),
// the folder comes back, private, for whoever asks next; a name taken
// meanwhile by a link is never used, nor is what it points to touched.
TEST(Temp, ProcessWorkFolderComesBackAfterRemoval) {
    const fs::path first = ProcessWorkFolder();
    fs::remove_all(first);
    ASSERT_FALSE(fs::exists(first));
    EXPECT_EQ(ProcessWorkFolder(), first);
    EXPECT_TRUE(fs::is_directory(first));
    EXPECT_EQ(ModeOf(first), 0700u);

    TempFolder elsewhere;
    fs::remove_all(first);
    fs::create_directory_symlink(elsewhere.path(), first);
    const fs::path second = ProcessWorkFolder();
    EXPECT_NE(second, first);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(second)));
    EXPECT_EQ(ModeOf(second), 0700u);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(first)));
    EXPECT_TRUE(fs::is_directory(elsewhere.path()));
    fs::remove(first);
}
