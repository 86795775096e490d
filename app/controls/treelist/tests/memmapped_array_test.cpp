/*
 * Tests the arrays that keep their records in mapped scratch files, first alone and then as the
 * tables behind the control. The first group follows a file through its life: naming and access
 * rights, growth, zeroing and removal. The second makes space checks or mappings fail through
 * hooks and checks that the control reports it and ends in a known state. The hooks are
 * process-wide, so the fixture's TearDown takes them out after each test.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <vector>

#include "logging/log.h"
#include "platform/temp.h"
#include "treelist_fixture.h"

namespace treelist::test {
namespace {

// Collects log lines at debug level and up, and resets each hook at the end. Some hooks capture
// locals of a test body by reference, so none may stay installed after it.
class MemMapTest : public TreeListTest {
protected:
    void SetUp() override {
        logs.clear();
        qlog::SetTestSink([this](int, std::string_view m) { logs.emplace_back(m); }, kLogDebug);
    }
    void TearDown() override {
        qlog::ResetForTest();
        SetOptionReader(nullptr);
        SetNameCounterForTest(nullptr);
        SetMapFailureForTest(nullptr);
    }
    static std::string Folder() { return WorkFolder() + "_$QarMemMaps$_/"; }
    std::vector<std::string> logs;
};

TEST_F(MemMapTest, FirstAccessCreatesOneNamedFileOf64Records) {
    struct Case {
        std::function<std::string()> make;
        const char* label;
    };
    MemMappedArray<uint32_t> rows;
    MemMappedArray<BaseItem*> table;
    MemMappedArray<ExtraItem*> cells;
    MemMappedArray<BaseItem> items;
    // The label in the file name comes from the record type: blanks are dropped and the * of a
    // pointer type becomes +, as in the replacement table at the end.
    std::pair<MemMappedFile*, const char*> cases[] = {
        {&rows, "unsignedint"}, {&table, "structBaseItem+"}, {&cells, "structExtraItem+"}, {&items, "structBaseItem"}};
    for (auto [array, label] : cases) {
        EXPECT_EQ(array->Capacity(), 0u);
        // Nothing is mapped until a record is touched; this call creates the file.
        array->AtRaw(0);
        EXPECT_EQ(array->Capacity(), 64u) << label;
        const std::string& path = array->Path();
        // rfind with position 0 matches only at the start, so this is a prefix test.
        ASSERT_EQ(path.rfind(Folder(), 0), 0u) << path;
        std::string name = path.substr(Folder().size());
        std::string suffix = std::string("_") + label;
        EXPECT_EQ(name.rfind("MemMap_", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix) << name;
        struct stat st{};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // Only the owner may read or write the file, and only the owner may enter the folder.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(size_t(st.st_size), 64 * array->RecordSize());
    }
    struct stat st{};
    ASSERT_EQ(stat(Folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(MemMapTest, ReserveAndGrowthKeepRecordsAndZeroNewSpace) {
    MemMappedArray<uint32_t> a;
    for (uint32_t i = 0; i < 64; ++i) *a.At(i) = i * 3 + 1;
    // Reserve never shrinks, and a count the array already holds leaves it as it is.
    EXPECT_TRUE(a.Reserve(10));
    EXPECT_EQ(a.Capacity(), 64u);
    EXPECT_TRUE(a.Reserve(64));
    EXPECT_EQ(a.Capacity(), 64u);
    EXPECT_TRUE(a.Reserve(1000));
    // Growth through Reserve maps one record more than asked for.
    EXPECT_EQ(a.Capacity(), 1001u);
    for (uint32_t i = 0; i < 64; ++i) ASSERT_EQ(*a.At(i), i * 3 + 1);
    for (uint32_t i = 64; i < 1001; ++i) ASSERT_EQ(*a.At(i), 0u);
    a.At(1001);
    // An access past the end grows by half plus 64: 1001 + 500 + 64 = 1565. From an empty array
    // the same sum gives the 64 of the first access.
    EXPECT_EQ(a.Capacity(), 1001u + 500u + 64u);
    EXPECT_EQ(*a.At(5), 16u);
}

// The sizing for a fill writes only what the file held: the old records
// from `first` on read as zero, those before it stay, the growth reads as zero.
TEST_F(MemMapTest, ReserveZeroedClearsFromFirstAndKeepsWhatIsBefore) {
    struct Case {
        size_t filled, count, first;
    };
    // In order: some old records kept, none kept, a count below the capacity, all kept, and an
    // array that was never mapped.
    const Case cases[] = {{64, 5000, 10}, {64, 5000, 0}, {64, 30, 20}, {64, 5000, 64}, {0, 100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.filled << " " << c.count << " " << c.first);
        MemMappedArray<uint32_t> a;
        for (uint32_t i = 0; i < c.filled; ++i) *a.At(i) = i + 1;
        ASSERT_TRUE(a.ReserveZeroed(c.count, c.first));
        ASSERT_GE(a.Capacity(), c.count);
        // Runs over the whole capacity, not just `count`: with {64, 30, 20} the records 20 to 63
        // must read zero although only 30 were asked for.
        for (uint32_t i = 0; i < a.Capacity(); ++i)
            ASSERT_EQ(*a.At(i), i < c.first && i < c.filled ? i + 1 : 0u) << i;
    }
}

TEST_F(MemMapTest, DeleteRemovesTheFile) {
    MemMappedArray<uint32_t> a;
    a.At(3);
    // A copy, since Path() is empty after the deletion.
    std::string path = a.Path();
    ASSERT_EQ(access(path.c_str(), F_OK), 0);
    a.DeleteMemMappedFile();
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    EXPECT_EQ(a.Capacity(), 0u);
    EXPECT_TRUE(a.Path().empty());
}

// Deleted while a teardown releases them beside it: each array is empty at
// once, its file goes on the worker, and the wait returns once all are gone.
TEST_F(MemMapTest, ReleasedBesideATeardownTheFilesAreGoneOnceWaitedFor) {
    std::vector<std::string> paths;
    {
        // Deletions go to the worker while this object lives; the check after the block relies on
        // its being gone.
        const ScratchReleaseBeside beside;
        for (int round = 0; round < 2; ++round) {
            std::vector<std::unique_ptr<MemMappedArray<uint32_t>>> arrays;
            for (int i = 0; i < 40; ++i) {
                arrays.push_back(std::make_unique<MemMappedArray<uint32_t>>());
                // Some written through, so that their release takes a while.
                ASSERT_TRUE(arrays.back()->Reserve(i % 4 == 0 ? 100000 : 10));
                if (i % 4 == 0)
                    for (uint32_t k = 0; k < 100000; k += 1024) *arrays.back()->At(k) = k;
                paths.push_back(arrays.back()->Path());
                ASSERT_EQ(access(paths.back().c_str(), F_OK), 0);
            }
            arrays[0]->DeleteMemMappedFile();
            EXPECT_EQ(arrays[0]->Capacity(), 0u);
            EXPECT_TRUE(arrays[0]->Path().empty());
            EXPECT_FALSE(arrays[0]->Mapped());
            // A deleted array is made again under a new name.
            *arrays[0]->At(3) = 7;
            EXPECT_EQ(*arrays[0]->At(3), 7u);
            // Array 0 is listed twice, under its old and its new name, and both files have to go.
            paths.push_back(arrays[0]->Path());
            arrays.clear();
            // Needed before the check: clear() returns while the worker may still be removing
            // files. `paths` is kept across rounds, so the second round also looks for files of
            // the first.
            WaitForScratchRelease();
            for (const std::string& p : paths) EXPECT_EQ(access(p.c_str(), F_OK), -1) << p;
        }
    }
    // Without one, a deletion is done when it returns.
    MemMappedArray<uint32_t> a;
    a.At(1);
    const std::string path = a.Path();
    a.DeleteMemMappedFile();
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
}

TEST_F(MemMapTest, PlantedSymlinkIsNeitherFollowedNorOverwritten) {
    // A fixed counter makes the next file name predictable, so that a link can be put in its
    // place.
    long long next = 777000;
    SetNameCounterForTest([&] { return next++; });
    std::string victim = WorkFolder() + "victim.txt";
    { std::ofstream(victim) << "keep"; }
    mkdir(Folder().c_str(), 0700);
    std::string planted = Folder() + "MemMap_777000_unsignedint";
    // Removes a leftover from an earlier run, which would make symlink() fail.
    unlink(planted.c_str());
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    {
        MemMappedArray<uint32_t> a;
        *a.At(0) = 42;
        // The taken name is skipped and the next number used. Opening 777000 instead would have
        // written 42 into the victim.
        EXPECT_EQ(a.Path(), Folder() + "MemMap_777001_unsignedint");
    }
    std::ifstream in(victim);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
    struct stat st{};
    // lstat looks at the link itself, where stat would follow it to the victim.
    ASSERT_EQ(lstat(planted.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    unlink(planted.c_str());
}

TEST_F(MemMapTest, MinimumFreeSpaceOption) {
    struct Case {
        std::string value;
        bool fails;
    } cases[] = {{"", false}, {"abc", false}, {"0", false}, {"1", false}, {"1000000000", true}};
    for (const auto& c : cases) {
        logs.clear();
        // Answers only for option 100/91/0; any other option reads as empty.
        SetOptionReader([&](int g, int i, int s) { return g == 100 && i == 91 && s == 0 ? c.value : std::string(); });
        MemMappedArray<uint32_t> a;
        bool threw = false;
        try {
            a.At(0);
        } catch (const MemoryException&) {
            threw = true;
        }
        EXPECT_EQ(threw, c.fails) << c.value;
        if (c.fails) {
            EXPECT_EQ(a.Capacity(), 0u);
            EXPECT_TRUE(a.Path().empty());
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_EQ(logs[0].rfind("CreateMemMappedFile() lFreeBytesAvailableToCaller.QuadPart(", 0), 0u) << logs[0];
            // The option counts megabytes: 1000000000 * 1048576 = 1048576000000000 bytes. Empty,
            // non-numeric and zero values ask for no space.
            EXPECT_NE(logs[0].find(") < lMinDiskFreeSpace(1048576000000000)"), std::string::npos) << logs[0];
        }
    }
}

TEST_F(MemMapTest, InsertionFailsWithMemoryTraceWhenSpaceIsShort) {
    Make();
    SetOptionReader([](int, int, int) { return std::string("1000000000"); });
    // The first insertion grows the tables, which now fails the space check.
    EXPECT_EQ(Insert(TVI_ROOT, u"a"), uint32_t(-1));
    bool traced = false;
    for (auto& l : logs) traced |= l.rfind("CMemoryException at func[TreeListInsertItem] line[", 0) == 0;
    EXPECT_TRUE(traced);
    EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, 0, 0), 0);
}

TEST_F(MemMapTest, AllocationFailureDropsTablesWithoutCrash) {
    Make();
    for (int i = 0; i < 64; ++i) ASSERT_GT(Insert(TVI_ROOT, u"x"), 0u);
    // Fails only the table of item pointers; the other tables could still grow.
    SetMapFailureForTest([](const std::string& label, size_t) { return label == "struct BaseItem *"; });
    EXPECT_EQ(Insert(TVI_ROOT, u"grow"), uint32_t(-1));
    SetMapFailureForTest(nullptr);
    // Losing that table loses the items in it, so lookups must answer as for unknown items.
    EXPECT_EQ(Text(1), u"<none>");
    EXPECT_EQ(tl->Send(TVM_GETITEMSTATE, 1, 0), 0);
    EXPECT_EQ(tl->Send(TLM_GETROWITEM, 0, 0), 0);
    // The tables stay dropped even though mapping works again: this insertion is refused with 0,
    // where the failing one gave -1.
    EXPECT_EQ(Insert(TVI_ROOT, u"later"), 0u);
}

TEST_F(MemMapTest, ResetItemStorageOnEmptyControlMapsEveryTable) {
    Make();
    InsertColumn(u"a", LVCF_WIDTH, 100);
    InsertColumn(u"b", LVCF_WIDTH, 100);
    // A count of 0 still maps every table, so later code finds them present.
    EXPECT_TRUE(tl->ResetItemStorage(0));
    EXPECT_TRUE(D()->itemStore.Mapped());
    EXPECT_TRUE(D()->itemTableStore.Mapped());
    EXPECT_TRUE(D()->rowStore.Mapped());
    EXPECT_TRUE(D()->cellStores[0]->Mapped());
    EXPECT_GE(D()->itemTableStore.Capacity(), 1u);
    EXPECT_TRUE(tl->ResetItemStorage(5000));
    // One slot more than the rows asked for.
    EXPECT_GE(D()->itemTableStore.Capacity(), 5001u);
    for (int i = 0; i < 5000; ++i) ASSERT_GT(Insert(TVI_ROOT, u"x"), 0u);
    EXPECT_EQ(Text(4999), u"x");
}

// A pane is refilled as: delete all, the file-name row, the storage sized to
// the rows. When one of the tables cannot grow, the control must come out
// empty and take the next fill, whichever table it was.
TEST_F(MemMapTest, FailedResetItemStorageLeavesAnEmptyUsableControl) {
    // One label per table: items, item pointers, rows and cells.
    const char* labels[] = {"struct BaseItem", "struct BaseItem *", "unsignedint", "struct ExtraItem *"};
    for (const char* label : labels) {
        SCOPED_TRACE(label);
        Make();
        InsertColumn(u"a", LVCF_WIDTH, 100);
        InsertColumn(u"b", LVCF_WIDTH, 100);
        auto setCell = [&](uint32_t item, const char16_t* text) {
            TVITEMW tv;
            tv.mask = TVIF_TEXT | TVIF_SUBITEM;
            tv.hItem = item;
            // With TVIF_SUBITEM, cChildren carries the column, here the second one.
            tv.cChildren = 1;
            tv.pszText = const_cast<WCHAR*>(text);
            return tl->Send(TVM_SETITEMW, 0, &tv);
        };
        for (int i = 0; i < 100; ++i) ASSERT_GT(Insert(TVI_ROOT, u"old"), 0u);
        ASSERT_EQ(tl->Send(TVM_DELETEITEM, 0, TVI_ROOT), 1);
        uint32_t file = Insert(TVI_ROOT, u"thumb-pair-v1.elf");
        ASSERT_GT(file, 0u);
        ASSERT_EQ(setCell(file, u"cell"), 1);
        // The limit of 1000 lets small tables map and fails only the resize to 5000, so the same
        // hook can stay in place for the insertion below.
        SetMapFailureForTest([&](const std::string& l, size_t capacity) { return l == label && capacity > 1000; });
        EXPECT_FALSE(tl->ResetItemStorage(5000));
        // Unlike a failed growth during an insertion, this failure leaves the control able to take
        // new items. The file-name row is lost with the rest.
        EXPECT_FALSE(D()->tablesDropped);
        EXPECT_EQ(tl->Send(TVM_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(tl->Send(TVM_GETNEXTITEM, 0, 0), 0);
        EXPECT_EQ(tl->Send(TLM_GETROWCOUNT, 0, 0), 0);
        EXPECT_EQ(Text(file), u"<none>");
        // Small tables still map: the control takes items while the large size fails.
        uint32_t again = Insert(TVI_ROOT, u"again");
        ASSERT_GT(again, 0u);
        EXPECT_EQ(setCell(again, u"c"), 1);
        EXPECT_EQ(Text(again), u"again");
        EXPECT_EQ(Text(again, 1), u"c");
        EXPECT_EQ(tl->Send(TLM_GETROWITEM, 0, 0), LRESULT(again));
        // The next refill, with the memory back.
        SetMapFailureForTest(nullptr);
        // Clearing restarts the numbering: the file-name row is item 1 and the 4999 rows after it
        // end at item 5000.
        ASSERT_EQ(tl->Send(TVM_DELETEITEM, 0, TVI_ROOT), 1);
        file = Insert(TVI_ROOT, u"thumb-pair-v1.elf");
        ASSERT_TRUE(tl->ResetItemStorage(5000));
        for (int i = 0; i < 4999; ++i) ASSERT_GT(Insert(TVI_ROOT, u"x"), 0u);
        EXPECT_EQ(setCell(5000, u"last"), 1);
        // A successful resize keeps the row inserted before it.
        EXPECT_EQ(Text(file), u"thumb-pair-v1.elf");
        EXPECT_EQ(Text(5000, 1), u"last");
        EXPECT_EQ(tl->Send(TLM_GETROWCOUNT, 0, 0), 5000);
        EXPECT_EQ(tl->Send(TVM_DELETEITEM, 0, TVI_ROOT), 1);
        EXPECT_EQ(tl->Send(TVM_GETCOUNT, 0, 0), 0);
    }
}

TEST_F(MemMapTest, DefaultFolderIsTheProcessWorkFolder) {
    // An empty override brings back the platform's own folder; the last line sets the test folder
    // again for later tests.
    SetProcessWorkFolderForTest("");
    std::string folder = ProcessWorkFolder();
    EXPECT_EQ(folder, platform::ProcessWorkFolder().string() + "/");
    {
        MemMappedArray<uint32_t> a;
        a.At(0);
        EXPECT_EQ(a.Path().rfind(folder + "_$QarMemMaps$_/MemMap_", 0), 0u) << a.Path();
    }
    SetProcessWorkFolderForTest(WorkFolder());
}

TEST(ReplaceInvalidFileNameCharsTest, Table) {
    // Both / and | become _, so the original text cannot be recovered from the result. The
    // backslash stays as it is.
    std::u16string s = u"a/b<c>d*e?f\"g|h;i:j\\k";
    ReplaceInvalidFileNameChars(s);
    EXPECT_EQ(s, u"a_b[c]d+e$f'g_h,i.j\\k");
}

}  // namespace
}  // namespace treelist::test
