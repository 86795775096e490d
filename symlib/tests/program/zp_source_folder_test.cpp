/*
 * Builds a small folder tree on disk and checks which entries ZpSourceFolderList makes of a path.
 * A plain path becomes one entry with flag 0; a path ending in a star becomes its root with flag
 * 1, followed by the folders below it with flag 2, one level after another. The size limit, the
 * listing hook, the message handler and the log sink are process-wide, so TearDown puts them back
 * after each test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <new>

#include "logging/log.h"
#include "support/temp_dir.h"
#include "zp_message_box.h"
#include "zp_source_folder.h"

namespace fs = std::filesystem;

namespace {

// Keeps the messages for comparison and answers each question with Ok, so no test waits for a
// user.
struct Recorder : ZpMessageHandler {
    std::vector<std::string> messages;
    void Message(const std::string& t) override { messages.push_back(t); }
    ZpMsgAnswer Ask(const std::string& t, int) override {
        messages.push_back(t);
        return ZpMsgAnswer::Ok;
    }
};

using Entry = std::pair<std::string, int>;

std::vector<Entry> Entries(const ZpSourceFolderList& list) {
    std::vector<Entry> out;
    for (auto* n = list.First(); n; n = n->next) out.emplace_back(n->folder, n->flag);
    return out;
}

struct FolderTest : ::testing::Test {
    TempDir dir;
    std::string root;
    Recorder recorder;
    ZpMessageHandler* previous = nullptr;
    void SetUp() override {
        root = dir / "r";
        for (const char* p : {"r/b/y", "r/a/x2", "r/a/x1/deep", "r/B"}) fs::create_directories(dir / p);
        // A plain file among the folders; it must not turn up in any list.
        WriteAll(dir / "r/a/file.c", "");
        // The recorder is a member of the fixture, so the old handler has to be restored before it
        // is destroyed.
        previous = SetZpMessageHandler(&recorder);
    }
    void TearDown() override {
        SetZpMessageHandler(previous);
        ZpSourceFolderList::SetMaxCountForTest(0);
        ZpSourceFolderList::SetListingHookForTest(nullptr);
        qlog::ResetForTest();
    }
    // The order is by level and then by path bytes: "B" comes before "a" because capitals have
    // lower byte values, and a/x1/deep comes last although its parent is fifth.
    std::vector<Entry> Expected() const {
        return {{root, 1},
                {root + "/B", 2},
                {root + "/a", 2},
                {root + "/b", 2},
                {root + "/a/x1", 2},
                {root + "/a/x2", 2},
                {root + "/b/y", 2},
                {root + "/a/x1/deep", 2}};
    }
};

TEST_F(FolderTest, ConstructorAddsTheProgramFolder) {
    ZpSourceFolderList list;
    ASSERT_EQ(list.GetCount(), 1);
    // The constructor puts in the folder of the running program, which is why the other tests call
    // Clear first.
    EXPECT_EQ(list.First()->folder, fs::read_symlink("/proc/self/exe").parent_path().string());
    EXPECT_EQ(list.First()->flag, 0);
}

TEST_F(FolderTest, StarExpandsLevelByLevelInByteOrder) {
    for (const std::string star : {"/*", "\\*"}) {
        ZpSourceFolderList list;
        list.Clear();
        ASSERT_TRUE(list.Add(root + star));
        EXPECT_EQ(Entries(list), Expected()) << star;
        EXPECT_EQ(list.GetCount(), 8);
        // The same root with a star is refused the second time and adds nothing: the count goes
        // from 8 to 10 only through the two plain paths below.
        EXPECT_FALSE(list.Add(root + star));
        EXPECT_TRUE(list.Add(root));             // a plain node beside the expanded one
        EXPECT_FALSE(list.Add(root));
        EXPECT_TRUE(list.Add(root + "/a/x1"));   // expanded nodes are not compared
        EXPECT_EQ(list.GetCount(), 10);
    }
}

TEST_F(FolderTest, LinkToAnAncestorIsListedOnce) {
    // The link leads back to the root. It is listed itself but not entered; following it would go
    // round without end.
    fs::create_directory_symlink(root, root + "/b/y/up");
    ZpSourceFolderList list;
    list.Clear();
    ASSERT_TRUE(list.Add(root + "/*"));
    auto expect = Expected();
    expect.emplace_back(root + "/b/y/up", 2);
    EXPECT_EQ(Entries(list), expect);
}

TEST_F(FolderTest, CapStopsAfterTheLevelThatPassedIt) {
    // The root and its first level make 4 entries, which passes 3. The level is completed, no
    // deeper one is read, and one warning is given.
    ZpSourceFolderList::SetMaxCountForTest(3);
    ZpSourceFolderList list;
    list.Clear();
    ASSERT_TRUE(list.Add(root + "/*"));
    auto expect = Expected();
    expect.resize(4);  // the root and its first level
    EXPECT_EQ(Entries(list), expect);
    EXPECT_EQ(recorder.messages, (std::vector<std::string>{"WARN_TRANSPATH_MAXOVER"}));
}

TEST_F(FolderTest, OutOfMemoryWhileListingIsLoggedAndTheExpansionGoesOn) {
    std::vector<std::string> log;
    qlog::SetTestSink([&](int, std::string_view m) { log.emplace_back(m); }, kLogDebug);
    const std::string failing = root + "/a";
    // Only the listing of r/a fails. The folder itself stays, since it was found while listing the
    // root, but x1, x2 and deep are missing, and r/b is still expanded.
    ZpSourceFolderList::SetListingHookForTest([&](const std::string& f) {
        if (f == failing) throw std::bad_alloc();
    });
    ZpSourceFolderList list;
    list.Clear();
    ASSERT_TRUE(list.Add(root + "/*"));
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{root, 1}, {root + "/B", 2}, {root + "/a", 2}, {root + "/b", 2},
                                                {root + "/b/y", 2}}));
    EXPECT_NE(std::find(log.begin(), log.end(), "CMemoryException at func[MyNetworkItem::InsideThread()]"),
              log.end());
}

TEST_F(FolderTest, FolderWithoutSubfoldersAndUnreadableFolder) {
    ZpSourceFolderList list;
    list.Clear();
    EXPECT_TRUE(list.Add(root + "/a/x2/*"));
    // Add does not check that the folder exists: a missing root is accepted and gives one entry,
    // just like a folder with nothing below it.
    EXPECT_TRUE(list.Add(dir / "missing/*"));
    EXPECT_EQ(Entries(list), (std::vector<Entry>{{root + "/a/x2", 1}, {dir / "missing", 1}}));
}

}  // namespace
