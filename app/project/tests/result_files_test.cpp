/*
 * Checks how diff results go to disk and come back. The fixture tests fill the FunctionDiffManager
 * singleton and the committed choice of the file selection, save into a temporary folder, then
 * compare raw bytes or reloaded data. Three files are handled in a fixed order: function pairs,
 * source list, chosen indexes. The failure tests rely on that order: what precedes the bad file is
 * done, what follows it stays as it was. Both objects are shared by the whole process, so the
 * fixture resets or restores them around its tests.
 */
#include "project/result_files.h"

#include "project/analyze_file_select_dlg.h"
#include "project/function_diff_manager.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Builds the expected bytes by shifting, lowest byte first, so the result does not depend on the
// byte order of the machine. LE(7, 8) is 07 followed by seven zero bytes.
std::string LE(std::uint64_t v, int width) {
    std::string out;
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

// One record of 8 + 8 + 1 = 17 bytes with no padding; the pair file and the source list file share
// this layout.
std::string Row(std::uint64_t a, std::uint64_t b, std::uint8_t c) { return LE(a, 8) + LE(b, 8) + LE(c, 1); }

void Put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Leaving out the path gives an entry as it looks after a load, because the 17-byte record has no
// room for localPath.
SourceListEntry Source(std::uint64_t node, std::uint64_t name, std::uint8_t build, std::string path = {}) {
    SourceListEntry e;
    e.sourceNodeId = node;
    e.sourceNameId = name;
    e.build = build;
    e.localPath = std::move(path);
    return e;
}

// Returns a reference into the shared selection object, so assigning to Choice() changes what the
// next save writes.
std::vector<std::uint64_t>& Choice() { return TheAnalyzeFileSelection().committed; }

struct ResultFilesTest : ::testing::Test {
    QTemporaryDir dir;
    fs::path folder;
    FunctionDiffManager& fd = FunctionDiffManager::Instance();
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString();
        fd.Reset();
        // The choice lives outside the manager and fd.Reset() is not relied on to restore it, so
        // it is kept here and put back in TearDown.
        saved = Choice();
    }
    void TearDown() override {
        fd.Reset();
        Choice() = saved;
    }
    std::vector<std::uint64_t> saved;
};

TEST_F(ResultFilesTest, TheFilesAreFlatLittleEndianRecordsAndLoadBackEqual) {
    FunctionDifferenceTable table;
    // Inserted as 3, 1, 2 in the low digits; the file must come out as 1, 2, 3, so the order of
    // insertion does not reach the disk.
    table.Insert({0x0400000000000003ull, 0x0400000000000009ull, 1});
    table.Insert({0x0400000000000001ull, 0x0400000000000002ull, 0});
    table.Insert({0x0400000000000002ull, 0x0400000000000002ull, 1});
    fd.ReplaceTable(table);
    // Node 0x11 stands before 0x10 here and in the expected bytes: unlike the table, the source
    // list keeps its own order.
    fd.SourceList() = {Source(0x11, 0x8000000000000005ull, 0, "/src/a.c"), Source(0x10, 0x8000000000000004ull, 1, "/b.c")};
    const std::vector<std::uint64_t> choice{0, 7, 0xFFFFFFFFull};
    Choice() = choice;
    ASSERT_TRUE(fd.SaveResultFiles(folder.string()));

    EXPECT_EQ(Get(folder / "FuncDiffInfo.dat"),
              Row(0x0400000000000001ull, 0x0400000000000002ull, 0) + Row(0x0400000000000002ull, 0x0400000000000002ull, 1) +
                  Row(0x0400000000000003ull, 0x0400000000000009ull, 1));
    EXPECT_EQ(Get(folder / "SourceScanList.dat"), Row(0x11, 0x8000000000000005ull, 0) + Row(0x10, 0x8000000000000004ull, 1));
    EXPECT_EQ(Get(folder / "SourceScanListIndex.dat"), LE(0, 8) + LE(7, 8) + LE(0xFFFFFFFFull, 8));

    fd.Reset();
    fd.SetDiffFlag(99, 98, 1);  // another project's table
    Choice() = {5};
    ASSERT_TRUE(fd.LoadResultFiles(folder.string()));
    EXPECT_EQ(fd.Table(), table);
    // -1 is the answer for a pair the table does not hold, so the load replaced the table instead
    // of adding to it.
    EXPECT_EQ(fd.GetDiffFlag(99, 98), -1);
    EXPECT_EQ(fd.SourceList(), (std::vector<SourceListEntry>{Source(0x11, 0x8000000000000005ull, 0),
                                                             Source(0x10, 0x8000000000000004ull, 1)}));
    EXPECT_EQ(Choice(), choice);

    // Empty data gives empty files.
    fd.Reset();
    Choice().clear();
    // The files of the first save are still in the folder, so a size of 0 also shows that old
    // bytes do not survive a shorter save.
    ASSERT_TRUE(fd.SaveResultFiles(folder.string()));
    for (const char* f : {"FuncDiffInfo.dat", "SourceScanList.dat", "SourceScanListIndex.dat"})
        EXPECT_EQ(fs::file_size(folder / f), 0u) << f;
}

TEST(ResultFileBytes, IncompleteRecordsAndRepeatedIds) {
    struct Case {
        std::string bytes;
        std::vector<FunctionDifferenceEntry> entries;
    } cases[] = {
        {Row(1, 2, 1) + Row(3, 4, 0) + std::string(6, '\x7F'), {{1, 2, 1}, {3, 4, 0}}},  // 40 bytes
        {Row(5, 6, 0) + Row(5, 7, 1) + Row(2, 6, 1), {{2, 6, 1}, {5, 6, 0}}},            // the first row of 5 stays
        {std::string(16, '\1'), {}},
        {"", {}},
    };
    // Decoding drops an incomplete tail: 40 bytes are two records of 17 and 6 bytes left over, and
    // 16 bytes are one short of a record. For a repeated first id the earlier row wins, so (5, 7)
    // is lost while (2, 6) may share its second id with (5, 6).
    for (const Case& c : cases) EXPECT_EQ(DecodeDiffTable(c.bytes).Entries(), c.entries) << c.bytes.size();
    EXPECT_EQ(DecodeSourceList(Row(1, 2, 1) + "abc").size(), 1u);
    // 8 + 8 + 7 = 23 bytes hold two whole numbers; the last seven bytes are ignored.
    EXPECT_EQ(DecodeChoice(LE(1, 8) + LE(2, 8) + "1234567"), (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(ResultFilesTest, MissingFilesLeaveTheLaterDataAsTheyWere) {
    const std::vector<SourceListEntry> oldList{Source(1, 2, 0, "/x.c")};
    const std::vector<std::uint64_t> oldChoice{4, 5};
    // Puts known old data in place before each load, so that a part left alone can be told from a
    // part that was loaded.
    auto prime = [&] {
        fd.SetDiffFlag(50, 51, 1);
        fd.SourceList() = oldList;
    };

    // No FuncDiffInfo.dat: empty table, list and choice unchanged.
    prime();
    Choice() = oldChoice;
    // The two later files are present and valid, so an unchanged list and choice show that the
    // load stopped at the first missing file.
    Put(folder / "SourceScanList.dat", Row(8, 9, 1));
    Put(folder / "SourceScanListIndex.dat", LE(3, 8));
    EXPECT_FALSE(fd.LoadResultFiles(folder.string()));
    EXPECT_TRUE(fd.Table().empty());
    EXPECT_EQ(fd.SourceList(), oldList);
    EXPECT_EQ(Choice(), oldChoice);

    // No SourceScanList.dat: the table is loaded, list and choice unchanged.
    prime();
    fs::remove(folder / "SourceScanList.dat");
    Put(folder / "FuncDiffInfo.dat", Row(1, 2, 1));
    EXPECT_FALSE(fd.LoadResultFiles(folder.string()));
    EXPECT_EQ(fd.GetDiffFlag(1, 2), 1);
    EXPECT_EQ(fd.GetDiffFlag(50, 51), -1);
    EXPECT_EQ(fd.SourceList(), oldList);
    EXPECT_EQ(Choice(), oldChoice);

    // No index file: table and list loaded, choice unchanged.
    prime();
    Put(folder / "SourceScanList.dat", Row(8, 9, 1));
    fs::remove(folder / "SourceScanListIndex.dat");
    EXPECT_FALSE(fd.LoadResultFiles(folder.string()));
    EXPECT_EQ(fd.SourceList(), (std::vector<SourceListEntry>{Source(8, 9, 1)}));
    EXPECT_EQ(Choice(), oldChoice);
}

TEST_F(ResultFilesTest, AFailedSaveNamesTheFileAndKeepsThePreviousOne) {
    fd.SetDiffFlag(1, 2, 1);
    Choice() = {3};
    ASSERT_TRUE(fd.SaveResultFiles(folder.string()));
    const std::string before = Get(folder / "SourceScanList.dat");
    // SourceScanList.dat cannot be replaced: a folder stands in its place.
    fs::remove(folder / "SourceScanList.dat");
    fs::create_directory(folder / "SourceScanList.dat");
    // The entry inside makes the folder non-empty, so a plain remove cannot clear it out of the
    // way either.
    fs::create_directory(folder / "SourceScanList.dat" / "x");
    fd.SetDiffFlag(7, 8, 0);
    Choice() = {9};
    try {
        fd.SaveResultFiles(folder.string());
        FAIL() << "no error";
    } catch (const fs::filesystem_error& e) {
        // path1 must be the result file itself, since that is the name a caller can show to the
        // user.
        EXPECT_EQ(e.path1(), folder / "SourceScanList.dat");
    }
    // The file before it was written, the one after it was not.
    EXPECT_EQ(Get(folder / "FuncDiffInfo.dat"), Row(1, 2, 1) + Row(7, 8, 0));
    EXPECT_EQ(Get(folder / "SourceScanListIndex.dat"), LE(3, 8));

    // A folder that cannot be written: the first file fails, nothing is replaced.
    fs::remove_all(folder / "SourceScanList.dat");
    Choice() = {3};
    ASSERT_TRUE(fd.SaveResultFiles(folder.string()));
    // Root is not held back by permission bits, so the save would succeed and the check is left
    // out for it.
    if (::geteuid() != 0) {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_THROW(fd.SaveResultFiles(folder.string()), fs::filesystem_error);
        // Write permission has to come back before the fixture ends, or the temporary folder could
        // not be emptied.
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_EQ(Get(folder / "SourceScanListIndex.dat"), LE(3, 8));
    }
}

}  // namespace
