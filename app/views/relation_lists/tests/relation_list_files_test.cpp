// The relation lists' files without a widget: the pair layout stub and its
// file, pair file names, the information file of the opened pairs, the CSV.
#include "views/relation_lists/relation_list_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/atomic_file.h"

namespace fs = std::filesystem;

namespace {

// Gives two lower-case digits for a byte, high half first, so 0xEF becomes "ef". The loop variable
// is unsigned, because a negative char would index in front of digits.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

class TempFolder : public ::testing::Test {
protected:
    // Each test gets a new folder of its own. mkdtemp overwrites the six X in place, so name must
    // be a writable array and not a pointer to a literal.
    void SetUp() override {
        char name[] = "/tmp/relation_files_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { fs::remove_all(dir); }
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the next line reads them. Subfolders in name must exist already.
    void Put(const std::string& name, const std::string& bytes) { std::ofstream(dir / name, std::ios::binary) << bytes; }
    std::string Read(const std::string& name) { return platform::ReadFileWhole(dir / name); }
    fs::path dir;
};

// The numbers are stored with the low byte first, so the key 0x0123456789ABCDEF ends the stub as
// ef cd ab 89 67 45 23 01. The stub is 32 bytes long and the key starts at byte 24.
TEST(PairLayoutStub, GoldenBytes) {
    EXPECT_EQ(Hex(PairLayoutStub(0x0123456789ABCDEFull)),
              "00080901" "0800000000000000" "00000000" "00000000" "00000000" "efcdab8967452301");
}

using PairLayoutFile = TempFolder;

// The limit lies at three bytes: "xy" is replaced by the stub and "xyz" is kept. Without a graph
// there is no stub to write, so "xy" stays as it is, yet the result is still Written.
TEST_F(PairLayoutFile, WrittenOnlyWhenMissingOrShort) {
    const struct {
        const char* what;
        const char* before;  // null: no file
        bool graph;
        PairFileResult result;
        std::string after;
    } cases[] = {
        {"missing, graph", nullptr, true, PairFileResult::Written, PairLayoutStub(7)},
        {"missing, no graph", nullptr, false, PairFileResult::Written, ""},
        {"two bytes", "xy", true, PairFileResult::Written, PairLayoutStub(7)},
        {"two bytes, no graph", "xy", false, PairFileResult::Written, "xy"},
        {"three bytes", "xyz", true, PairFileResult::Kept, "xyz"},
        {"a longer layout", "a layout of forty bytes or so, untouched", true, PairFileResult::Kept,
         "a layout of forty bytes or so, untouched"},
    };
    for (const auto& c : cases) {
        const fs::path path = dir / "ソース関連_a.c-b.c.fgl2";
        // The cases share one path, so the file of the case before has to go first, or the
        // "missing" cases would find one.
        fs::remove(path);
        if (c.before) Put(path.filename(), c.before);
        // Starting from -1 shows that the call itself sets error to 0, also when it keeps the
        // file.
        int error = -1;
        EXPECT_EQ(EnsurePairLayoutFile(path, c.graph, 7, error), c.result) << c.what;
        EXPECT_EQ(error, 0);
        EXPECT_EQ(Read(path.filename()), c.after) << c.what;
    }
    // A folder where the file should be, and a folder that is a file.
    fs::create_directory(dir / "taken.fgl2");
    int error = 0;
    // On failure error carries the system's errno value: EISDIR for a folder at the path itself,
    // and below ENOTDIR for a parent that is a plain file.
    EXPECT_EQ(EnsurePairLayoutFile(dir / "taken.fgl2", true, 7, error), PairFileResult::Failed);
    EXPECT_EQ(error, EISDIR);
    Put("plain", "x");
    EXPECT_EQ(EnsurePairLayoutFile(dir / "plain" / "p.fgl2", true, 7, error), PairFileResult::Failed);
    EXPECT_EQ(error, ENOTDIR);
}

// The two flags say whether each short name is unique in its list. Only when both are true does
// the name consist of prefix, short names and extension alone; the full paths then leave no trace
// in it.
TEST(PairLayoutFileName, AmbiguousShortNamesGetAHashOfBothPaths) {
    const std::string plain = PairLayoutFileName("ソース関連_", "a.c", "b.c", "/x/a.c", "/y/b.c", true, true, ".fgl2");
    EXPECT_EQ(plain, "ソース関連_a.c-b.c.fgl2");
    // The short names go into the file name as they are given: "ns..A[T]" already stands in for
    // "ns::A<T>", whose characters do not all suit a file name.
    EXPECT_EQ(PairLayoutFileName("クラス関連_", "ns..A[T]", "B", "ns::A<T>", "B", true, true, ".clgl2"),
              "クラス関連_ns..A[T]-B.clgl2");
    // x/a.c - y/b.c and z/a.c - w/b.c: the short names meet, the files do not.
    const std::string first = PairLayoutFileName("ソース関連_", "a.c", "b.c", "x/a.c", "y/b.c", false, false, ".fgl2");
    const std::string second = PairLayoutFileName("ソース関連_", "a.c", "b.c", "z/a.c", "w/b.c", false, false, ".fgl2");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind("ソース関連_a.c-b.c~", 0), 0u) << first;
    // The suffix is nine characters long: "~" and eight more, placed before the extension.
    EXPECT_EQ(first.size(), plain.size() + 9);
    // "-" in a name: a-b.c with c.c would meet a.c with b-c.c.
    EXPECT_NE(PairLayoutFileName("p_", "a-b.c", "c.c", "a-b.c", "c.c", true, true, ".fgl2"),
              PairLayoutFileName("p_", "a", "b-c.c", "a", "b-c.c", true, true, ".fgl2"));
    // Only one name unique: still hashed; and the same pair always names alike.
    EXPECT_EQ(PairLayoutFileName("p_", "a.c", "b.c", "x/a.c", "b.c", false, true, ".fgl2"),
              PairLayoutFileName("p_", "a.c", "b.c", "x/a.c", "b.c", false, true, ".fgl2"));
    EXPECT_NE(PairLayoutFileName("p_", "a.c", "b.c", "x/a.c", "b.c", false, true, ".fgl2"), "p_a.c-b.c.fgl2");
}

// Most fields get a value of their own, so that a swapped field shows up in the golden bytes. The
// negative outTotal checks the sign: -4 is written as fcffffff.
PairInfoEntry Entry(std::uint64_t key, std::u16string path) {
    PairInfoEntry e;
    e.pairKey = key;
    e.graphKey1 = 1;
    e.graphKey2 = 2;
    e.nameId1 = 0x11;
    e.nameId2 = 0x22;
    e.path = std::move(path);
    e.sideFlag = 1;
    e.balanceFlag = 0;
    e.incoming = 0;
    e.inTotal = 3;
    e.outTotal = -4;
    return e;
}

// The header is four 32-bit numbers: version 1, two entries, mode flags 1 for outgoing, and 0. The
// entries follow without padding. The single byte 00 before the totals leaves them at odd offsets,
// so an entry cannot be read by laying a plain struct over it.
TEST(PairInfoFile, GoldenBytesOfTwoPairsInOutgoingMode) {
    const std::string bytes = PairInfoBytes({Entry(0x100000200000ull, u"/w/x.fgl2"), Entry(0x300000400000ull, u"y")}, true);
    const std::string entry1 =
        "0000200000100000" "0100000000000000" "0200000000000000" "1100000000000000" "2200000000000000"
        "0a000000"  // N = 9 units + 1
        "2f0077002f0078002e00660067006c003200" "0000" "0000"
        "01000000" "00000000" "00" "03000000" "fcffffff" "00000000" "00000000" "0000000000000000";
    // N is 2 here, for the one unit of "y" and a terminating zero. One more zero unit follows that
    // N does not count, so a reader has to step over N + 1 units.
    const std::string entry2 =
        "0000400000300000" "0100000000000000" "0200000000000000" "1100000000000000" "2200000000000000"
        "02000000" "7900" "0000" "0000"
        "01000000" "00000000" "00" "03000000" "fcffffff" "00000000" "00000000" "0000000000000000";
    EXPECT_EQ(Hex(bytes), "01000000" "02000000" "01000000" "00000000" + entry1 + entry2);

    // Reading the same bytes back has to give the fields that went in, including the negative
    // total.
    const PairInfoRead read = ParsePairInfo(bytes);
    ASSERT_TRUE(read.headerRead);
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(read.modeFlags, 1u);
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].path, u"/w/x.fgl2");
    EXPECT_EQ(read.entries[1].path, u"y");
    EXPECT_EQ(read.entries[1].outTotal, -4);
    EXPECT_EQ(read.entries[1].sideFlag, 1);
}

// Reading stops at the first entry that is not whole. Those before it are kept, and complete turns
// false. A version above 1 or a short header gives nothing at all.
TEST(PairInfoFile, VersionsTruncationAndBadCounts) {
    const std::string two = PairInfoBytes({Entry(1, u"a.fgl2"), Entry(2, u"b.fgl2")}, false);
    // Halving works only because both paths have the same length. An entry is 93 bytes here: five
    // 8-byte fields, N, 8 units for a path of 6, and 33 bytes after it.
    const std::size_t header = 16, entrySize = (two.size() - header) / 2;
    std::string v0 = two;
    v0[0] = 0;
    std::string v2 = two;
    v2[0] = 2;
    std::string badN = two;
    // N stands after the five 8-byte fields, at byte 40 of the entry. Its low byte goes from 7 to
    // 255, which asks for 510 bytes of path where 49 are left.
    badN[header + entrySize + 40] = char(0xFF);  // N of the second entry: far more than is left
    const struct {
        const char* what;
        std::string bytes;
        bool header, complete;
        std::size_t entries;
    } cases[] = {
        {"version 1", two, true, true, 2},
        {"version 0 is read", v0, true, true, 2},
        {"version 2 is ignored", v2, false, false, 0},
        {"short version", two.substr(0, 3), false, false, 0},
        {"short header", two.substr(0, 12), false, false, 0},
        {"second entry cut in its path", two.substr(0, header + entrySize + 50), true, false, 1},
        {"second entry cut at its end", two.substr(0, two.size() - 1), true, false, 1},
        {"a bad N ends after the complete entries", badN, true, false, 1},
        {"no entries", PairInfoBytes({}, false), true, true, 0},
    };
    for (const auto& c : cases) {
        const PairInfoRead r = ParsePairInfo(c.bytes);
        EXPECT_EQ(r.headerRead, c.header) << c.what;
        EXPECT_EQ(r.complete, c.complete) << c.what;
        EXPECT_EQ(r.entries.size(), c.entries) << c.what;
        // Whatever is cut off the end, the first entry must come through undamaged.
        if (!r.entries.empty()) EXPECT_EQ(r.entries[0].path, u"a.fgl2") << c.what;
    }
}

// Both kinds of separator count, so a path stored under Windows works here too. What is left as
// "." or ".." names a folder and not a file, and gives an empty name, just like a path ending in a
// separator.
TEST(PairInfoFile, StoredPathsKeepOnlyTheirFileName) {
    const struct {
        std::u16string stored, name;
    } cases[] = {
        {u"C:\\Temp\\1234\\ソース関連_a.c-b.c.fgl2", u"ソース関連_a.c-b.c.fgl2"},
        {u"/tmp/quarrin-1/ソース関連_a.c-b.c.fgl2", u"ソース関連_a.c-b.c.fgl2"},
        {u"x.fgl2", u"x.fgl2"},
        {u"/tmp/", u""},
        {u"..", u""},
        {u"/tmp/.", u""},
        {u"", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(StoredPairFileName(c.stored), c.name);
}

using PairFolders = TempFolder;

TEST_F(PairFolders, DeleteAndCopyOnlyTheExtension) {
    fs::create_directory(dir / "project");
    fs::create_directory(dir / "work");
    // Each file holds its own name, so the content read later tells where a copy came from.
    for (const char* n : {"a.fgl2", "b.fgl2", "keep.clgl2", "keep.fgl2.bak"}) Put(std::string("project/") + n, n);
    Put("work/old.fgl2", "old");
    Put("work/a.fgl2", "stale");
    // Deleting comes first: copying alone would leave old.fgl2 behind, which the project does not
    // have. It also means that the copy of a.fgl2 does not meet an existing file here.
    DeletePairLayoutFiles((dir / "work").string(), ".fgl2");
    CopyPairLayoutFiles((dir / "project").string(), (dir / "work").string(), ".fgl2");
    std::set<std::string> work;
    for (const auto& e : fs::directory_iterator(dir / "work")) work.insert(e.path().filename().string());
    EXPECT_EQ(work, (std::set<std::string>{"a.fgl2", "b.fgl2"}));
    EXPECT_EQ(Read("work/a.fgl2"), "a.fgl2");
    // Only the last suffix counts, and it must match in full: keep.fgl2.bak ends in .bak, and
    // .clgl2 is another extension.
    DeletePairLayoutFiles((dir / "project").string(), ".fgl2");
    std::set<std::string> project;
    for (const auto& e : fs::directory_iterator(dir / "project")) project.insert(e.path().filename().string());
    EXPECT_EQ(project, (std::set<std::string>{"keep.clgl2", "keep.fgl2.bak"}));
}

using RelationCsv = TempFolder;

// The results tell the endings apart: 0 when the rows ran out, 2 when the caller stopped it, -1
// when the file could not be opened, with errno in error.
TEST_F(RelationCsv, LinesStopAndFailure) {
    int rows = 0, asked = 0, error = 0;
    // The source gives one line at a time without its line end, and false once there are no more.
    // The writer adds the line ends, and puts an empty line between the head and the rows.
    auto next = [&](std::string& line) {
        if (rows == 3) return false;
        line = "\"r" + std::to_string(++rows) + "\",1";
        return true;
    };
    EXPECT_EQ(WriteRelationCsv((dir / "all.csv").string(), "S,3\r\n", next, {}, error), 0);
    EXPECT_EQ(Read("all.csv"), "S,3\r\n\r\n\"r1\",1\r\n\"r2\",1\r\n\"r3\",1\r\n");
    // The source counts in rows by reference; left at 3 it would end at once.
    rows = 0;
    // The question comes before a row is written: it is answered no twice and yes the third time,
    // so two rows are in the file. They stay there after the stop.
    EXPECT_EQ(WriteRelationCsv((dir / "stop.csv").string(), "S,3\r\n", next, [&] { return ++asked > 2; }, error), 2);
    EXPECT_EQ(Read("stop.csv"), "S,3\r\n\r\n\"r1\",1\r\n\"r2\",1\r\n");
    EXPECT_EQ(WriteRelationCsv((dir / "none" / "x.csv").string(), "", next, {}, error), -1);
    EXPECT_EQ(error, ENOENT);
}

}  // namespace
