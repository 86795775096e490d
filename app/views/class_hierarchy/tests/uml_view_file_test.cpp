// The ".uml" view files: their bytes, their names, and the mirror between
// the process work folder and the project workspace.
#include "views/class_hierarchy/uml_view_file.h"

#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Gives tests two empty folders: temp plays the process work folder and work the project
// workspace. Views are written to temp, stored to work and restored from there, and the tests
// compare names, bytes and the list of views to reopen. The encoding tests need no folders and use
// plain TEST.
class UmlFolders : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        root = fs::path(::testing::TempDir()) / ("uml-files-" + std::to_string(::getpid()));
        // Process ids come round again, so an earlier run may have left a folder of this name.
        fs::remove_all(root);
        temp = root / "tmp";
        work = root / "work";
        fs::create_directories(temp);
        fs::create_directories(work);
    }
    void TearDown() override {
        std::error_code ec;
        // The overload with an error code does not throw, so a failed cleanup does not fail the
        // test.
        fs::remove_all(root, ec);
    }
    // Writes the bytes as given, which lets tests plant damaged or foreign files. The stream is a
    // temporary and closes at the end of the statement.
    static void Put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
    static std::string Bytes(const fs::path& p) { return platform::ReadFileWhole(p); }
    // The default path matches no real file. Restored views still have to point into temp, so
    // their path comes from where the file lies and not from this field.
    static std::string Record(std::uint64_t id, std::int32_t two = 0, std::int32_t b1 = 1, std::uint32_t version = 1,
                              std::u16string path = u"/x.uml") {
        UmlViewFileRecord r;
        r.version = version;
        r.twoBuilds = two;
        r.build1 = b1;
        r.classId = id;
        r.path = path;
        return EncodeUmlViewFile(r);
    }
    fs::path root, temp, work;
};

TEST(UmlViewFile, GoldenBytes) {
    UmlViewFileRecord r;
    r.twoBuilds = 1;
    r.build1 = 0;
    r.classId = 0x0102030405060708ull;
    r.path = u"/a円";
    // Numbers are little-endian: three of 4 bytes, the class id in 8, then the path length in
    // UTF-16 units and the path, 4 + 4 + 4 + 8 + 4 + 6 = 30 bytes. The size is passed because the
    // text contains zero bytes.
    const std::string expected("\x01\0\0\0"
                               "\x01\0\0\0"
                               "\0\0\0\0"
                               "\x08\x07\x06\x05\x04\x03\x02\x01"
                               "\x03\0\0\0"
                               "/\0a\0\x86\x51",
                               30);
    EXPECT_EQ(EncodeUmlViewFile(r), expected);
    UmlViewFileRecord back;
    ASSERT_TRUE(DecodeUmlViewFile(expected, back));
    EXPECT_EQ(back.twoBuilds, 1);
    EXPECT_EQ(back.build1, 0);
    EXPECT_EQ(back.classId, r.classId);
    EXPECT_EQ(back.path, r.path);
}

TEST(UmlViewFile, DecodeCases) {
    std::string full = EncodeUmlViewFile({1, 0, 1, 77, u"/tmp/long/path.uml"});
    // Keeps the 20 bytes before the path length, then states 0x7FFFFFFF units with only 5 bytes
    // behind it. Two whole units are read and the odd last byte is dropped.
    std::string stated = full.substr(0, 20) + std::string("\xFF\xFF\xFF\x7F", 4) + std::string("a\0b\0c", 5);
    // The fixed fields take 20 bytes, so 19 are refused and 20 are enough, with an empty path. Cut
    // at 30, the file has 30 - 24 = 6 bytes of path, which is three units.
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        std::u16string path;
    } cases[] = {
        {"whole", full, true, u"/tmp/long/path.uml"},
        {"19 bytes", full.substr(0, 19), false, u""},
        {"20 bytes: no path length", full.substr(0, 20), true, u""},
        {"shorter than its path", full.substr(0, 30), true, u"/tm"},
        // A length far beyond the file reads only what is there.
        {"huge stated length", stated, true, u"ab"},
        {"version 2", EncodeUmlViewFile({2, 0, 1, 77, u""}), false, u""},
    };
    for (const Case& c : cases) {
        UmlViewFileRecord r;
        EXPECT_EQ(DecodeUmlViewFile(c.bytes, r), c.ok) << c.name;
        // After a refusal the record's contents are not specified here, so they are not compared.
        if (!c.ok) continue;
        EXPECT_EQ(r.classId, 77u) << c.name;
        EXPECT_EQ(r.path, c.path) << c.name;
    }
}

TEST_F(UmlFolders, FileNames) {
    // The build's name goes into the file name only when two builds are open; the first case
    // passes one and it is left out. An empty caption falls back to the class id in decimal.
    struct Case {
        const char* name;
        std::u16string caption;
        std::uint64_t id;
        bool two, build1;
        std::u16string build;
        std::string file;
    } cases[] = {
        {"one build", u"geo::Circle", 5, false, true, u"分析ファイル1", "geo..Circle.uml"},
        {"build 2 shown", u"geo::Circle", 5, true, false, u"分析ファイル2", "geo..Circle(分析ファイル2).uml"},
        {"generic", u"Box<T>", 6, false, true, u"", "Box[T].uml"},
        {"empty caption", u"", 1234, false, true, u"", "1234.uml"},
        {"all replaced", u"a/b*c?d\"e|f;g", 7, false, true, u"", "a_b+c$d'e_f,g.uml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UmlViewFilePath(temp, c.caption, c.id, c.two, c.build1, c.build), temp / c.file) << c.name;
    // A name too long for the file system keeps ".uml" and fits.
    const fs::path longName = UmlViewFilePath(temp, std::u16string(300, u'円'), 9, false, true, u"");
    // 300 characters of 3 bytes in UTF-8 make 900 bytes, far over the 255 that a file name may
    // have.
    EXPECT_EQ(longName.extension(), ".uml");
    EXPECT_LE(longName.filename().string().size(), 255u);
    // The captions differ only in their last character, which is beyond the cut, and still get
    // different names. Shortening therefore has to take the whole caption into account.
    EXPECT_NE(UmlViewFilePath(temp, std::u16string(300, u'円'), 9, false, true, u""),
              UmlViewFilePath(temp, std::u16string(299, u'円') + u"x", 9, false, true, u""));
}

TEST_F(UmlFolders, NamesThatSanitiseAlikeGetTheirOwnFile) {
    // "a:b" and "a.b" both become "a.b.uml".
    const fs::path first = UmlViewFilePath(temp, u"a:b", 0x10, false, true, u"");
    // The file has to exist with its class id inside, since that is how the next calls tell the
    // same view from a clash.
    WriteUmlViewFile(first, 0, 1, 0x10);
    EXPECT_EQ(UmlViewFilePath(temp, u"a:b", 0x10, false, true, u""), first);  // same class, same build
    const fs::path other = UmlViewFilePath(temp, u"a.b", 0x2F, false, true, u"");
    // The name is taken by class 0x10, so the newcomer's id is added in hexadecimal after a tilde.
    EXPECT_EQ(other, temp / "a.b~2F.uml");
    // The same class of the other build is another view.
    EXPECT_EQ(UmlViewFilePath(temp, u"a:b", 0x10, false, false, u""), temp / "a.b~10.uml");
}

TEST_F(UmlFolders, WrittenFileReadsBack) {
    const fs::path p = UmlViewFilePath(temp, u"geo::Circle", 0xABCDEF, true, true, u"分析ファイル1");
    WriteUmlViewFile(p, 1, 1, 0xABCDEF);
    UmlViewFileRecord r;
    ASSERT_TRUE(DecodeUmlViewFile(Bytes(p), r));
    EXPECT_EQ(r.classId, 0xABCDEFu);
    EXPECT_EQ(r.twoBuilds, 1);
    // The record holds the full path of the file, not just its name.
    EXPECT_EQ(r.path, std::u16string(u"") + (temp / "geo..Circle(分析ファイル1).uml").u16string());
    // A folder of the file's name in the way.
    fs::create_directories(temp / "blocked.uml");
    // A failed write throws, so the caller learns of it.
    EXPECT_THROW(WriteUmlViewFile(temp / "blocked.uml", 0, 1, 1), fs::filesystem_error);
}

TEST_F(UmlFolders, StoreThenRestoreBringsBothViewsBack) {
    WriteUmlViewFile(temp / "A.uml", 0, 1, 11);
    WriteUmlViewFile(temp / "B(分析ファイル2).uml", 1, 0, 22);
    Put(work / "Gone.uml", Record(33));  // a view closed since the last save
    // The returned list names the failures, so empty means that all was copied.
    EXPECT_TRUE(StoreUmlViews(temp, work).empty());
    EXPECT_TRUE(fs::exists(work / "A.uml"));
    EXPECT_TRUE(fs::exists(work / "B(分析ファイル2).uml"));
    // Storing mirrors temp: a saved file with no counterpart there is removed.
    EXPECT_FALSE(fs::exists(work / "Gone.uml"));
    // Written after the store, so only temp has it and the restore has to clear it away.
    Put(temp / "Stale.uml", Record(44));
    const auto views = RestoreUmlViews(temp, work, true, u"分析ファイル1", u"分析ファイル2");
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].classId, 11u);
    EXPECT_EQ(views[0].path, temp / "A.uml");
    EXPECT_EQ(views[1].classId, 22u);
    EXPECT_EQ(views[1].twoBuilds, 1);
    EXPECT_EQ(views[1].build1, 0);
    EXPECT_FALSE(fs::exists(temp / "Stale.uml"));
}

// A copy that cannot be written is reported and leaves the saved file; the
// others go through.
TEST_F(UmlFolders, StoreFailsPerFileWhenAFolderIsInTheWay) {
    Put(work / "A.uml", Record(1));
    Put(temp / "A.uml", Record(2));
    Put(temp / "B.uml", Record(3));
    // A folder cannot be replaced by a file, which makes just this one copy fail.
    fs::create_directories(work / "B.uml");
    const auto failures = StoreUmlViews(temp, work);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("B.uml"), std::string::npos);
    // A now holds the new record, although the copy of B failed.
    EXPECT_EQ(Bytes(work / "A.uml"), Record(2));
}

TEST_F(UmlFolders, RestoreCases) {
    // Both records carry the same build flags, so the renaming in a comparison can only go by the
    // endings (Src) and (Dst).
    Put(work / "Src class(Src).uml", Record(1));
    Put(work / "Dst class(Dst).uml", Record(2));
    Put(work / "v2.uml", Record(3, 0, 1, 2));
    // One byte short of the fixed fields, so it cannot be decoded and is not reopened.
    Put(work / "short.uml", Record(4).substr(0, 19));
    // 26 bytes leave one unit of the path. The class id is whole, so the view is still reopened.
    Put(work / "cut.uml", Record(5, 0, 1, 1, u"/a/long/path.uml").substr(0, 26));
    Put(work / "other.txt", Record(6));
    struct Case {
        bool compare;
        std::set<std::string> opened;
    } cases[] = {
        {true, {"Src class(分析ファイル1).uml", "Dst class(分析ファイル2).uml", "cut.uml"}},
        {false, {"Src class(Src).uml", "Dst class(Dst).uml", "cut.uml"}},
    };
    // Both cases use the same folders, so the second restore starts with the first one's files in
    // temp.
    for (const Case& c : cases) {
        std::set<std::string> opened;
        for (const RestoredUmlView& v : RestoreUmlViews(temp, work, c.compare, u"分析ファイル1", u"分析ファイル2")) {
            EXPECT_EQ(v.path.parent_path(), temp);
            opened.insert(v.path.filename().string());
        }
        EXPECT_EQ(opened, c.opened) << c.compare;
        // Version 2 is copied but not reopened; the project folder keeps its names.
        EXPECT_TRUE(fs::exists(temp / "v2.uml"));
        EXPECT_TRUE(fs::exists(work / "Src class(Src).uml"));
        EXPECT_TRUE(fs::exists(work / "Dst class(Dst).uml"));
        EXPECT_FALSE(fs::exists(work / "Src class(分析ファイル1).uml"));
    }
}

}  // namespace
