/*
 * Pins down how ProfileFile reads and edits a text file of sections with key=value lines. Many
 * tests write through one object and then look at the raw bytes or read through a second object,
 * so that a value must have gone through the file and not only through memory. Inode numbers tell
 * a file that was replaced from one left alone. The later tests put the object on hold, so that
 * its edits gather until Release writes them at once or ReleaseLater passes them to the writer
 * thread, and there the order of the calls is what is being tested.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <climits>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/process.h"
#include "platform/temp.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Gives the bytes as they lie on disk, without any parsing; a file that cannot be opened gives
// empty text.
std::string ReadProfile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the whole content. The temporary stream is closed at the end of the statement, so the
// bytes are in the file before the next line runs.
void WriteAll(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

}  // namespace

TEST(Profile, ConfigFolderFollowsXdg) {
    // The values are copied because setenv may invalidate the pointers getenv returned. The
    // environment belongs to the whole process, so both variables are put back for the tests that
    // follow.
    std::string savedXdg = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CONFIG_HOME", "/xdg/conf", 1);
    EXPECT_EQ(ConfigFolder(), fs::path("/xdg/conf/Quarrin"));
    setenv("XDG_CONFIG_HOME", "relative/conf", 1);  // not absolute: ignored
    EXPECT_EQ(ConfigFolder(), fs::path("/home/someone/.config/Quarrin"));
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ConfigFolder(), fs::path("/home/someone/.config/Quarrin"));
    setenv("HOME", savedHome.c_str(), 1);
    if (savedXdg.empty())
        unsetenv("XDG_CONFIG_HOME");
    else
        setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
}

TEST(Profile, RoundTripThroughTheFile) {
    TempFolder t;
    fs::path file = t.path() / "Quarrin" / "Quarrin.history";  // folder made on the first write
    {
        // This object is gone before q is made below, so q can know the values only from the file.
        ProfileFile p(file);
        // A file that does not exist yet reads as having no keys: the default comes back and
        // nothing fails.
        EXPECT_EQ(p.GetString("s", "k", "none"), "none");
        ASSERT_TRUE(p.WriteString("CProjNewDlg::NewRootDir", "Item0", "/home/user/プロジェクト"));
        // Only the first '=' of a line separates key from value, so further ones, like ';' and
        // brackets, may stand in a value.
        ASSERT_TRUE(p.WriteString("CProjNewDlg::NewRootDir", "Item1", "a=b;c [d] \"q\""));
        ASSERT_TRUE(p.WriteInt("CProjNewDlg::NewRootDir", "ItemsCount", 2));
        ASSERT_TRUE(p.WriteInt("font info", "kanji", -1));
        ASSERT_TRUE(p.WriteString("font info", "empty", ""));
    }
    ProfileFile q(file);
    EXPECT_EQ(q.GetString("CProjNewDlg::NewRootDir", "Item0"), "/home/user/プロジェクト");
    EXPECT_EQ(q.GetString("CProjNewDlg::NewRootDir", "Item1"), "a=b;c [d] \"q\"");
    EXPECT_EQ(q.GetInt("CProjNewDlg::NewRootDir", "ItemsCount", 0), 2);
    EXPECT_EQ(q.GetInt("font info", "kanji", 0), -1);
    // A key with an empty value is present, so the default "x" must not be used.
    EXPECT_EQ(q.GetString("font info", "empty", "x"), "");
    EXPECT_EQ(q.Sections(), (std::vector<std::string>{"CProjNewDlg::NewRootDir", "font info"}));
    EXPECT_EQ(q.Keys("CProjNewDlg::NewRootDir"), (std::vector<std::string>{"Item0", "Item1", "ItemsCount"}));
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(Profile, NamesIgnoreCase) {
    TempFolder t;
    ProfileFile p(t.path() / "p.ini");
    ASSERT_TRUE(p.WriteString("Font Info", "ByteInfo", "one"));
    EXPECT_EQ(p.GetString("FONT INFO", "byteinfo"), "one");
    ASSERT_TRUE(p.WriteString("font info", "BYTEINFO", "two"));  // the same value, not a second one
    EXPECT_EQ(p.GetString("Font Info", "ByteInfo"), "two");
    // The spelling of the first write is kept for the section and the key; later writes change
    // only the value.
    EXPECT_EQ(p.Keys("font INFO"), std::vector<std::string>{"ByteInfo"});
    EXPECT_EQ(p.Sections(), std::vector<std::string>{"Font Info"});
    EXPECT_EQ(ReadProfile(t.path() / "p.ini"), "[Font Info]\nByteInfo=two\n");
}

TEST(Profile, IntegersAsTheProfileReadsThem) {
    TempFolder t;
    fs::path file = t.path() / "p.ini";
    WriteAll(file, "[n]\na=12\nb= -5 \nc=7abc\nd=abc\ne=\nf=99999999999\ng=+3\n");
    ProfileFile p(file);
    // Reading skips blanks, takes a sign and then digits up to the first other character: "7abc"
    // gives 7. A value without digits gives 0, and one too large stops at INT_MAX. The default 42
    // is for a missing key only, so "e=" gives 0, not 42.
    const std::pair<const char*, int> cases[] = {{"a", 12}, {"b", -5},      {"c", 7}, {"d", 0},
                                                 {"e", 0},  {"f", INT_MAX}, {"g", 3}, {"missing", 42}};
    for (auto [key, want] : cases) EXPECT_EQ(p.GetInt("n", key, 42), want) << key;
}

TEST(Profile, DeleteKeysAndSections) {
    TempFolder t;
    ProfileFile p(t.path() / "p.ini");
    p.WriteString("a", "Text", "x");
    p.WriteString("a", "CurSel", "1");
    p.WriteString("b", "k", "v");
    // Deleting finds names regardless of case, as reading does, and leaves the section's other
    // keys in place.
    ASSERT_TRUE(p.DeleteKey("A", "text"));
    EXPECT_EQ(p.GetString("a", "Text", "gone"), "gone");
    EXPECT_EQ(p.GetString("a", "CurSel"), "1");
    ASSERT_TRUE(p.DeleteSection("B"));
    EXPECT_EQ(p.Sections(), std::vector<std::string>{"a"});
}

// The batched write leaves the file as the single writes would, and a batch
// that changes nothing leaves the file alone (a write replaces its inode).
TEST(Profile, SeveralValuesInOneWrite) {
    TempFolder t;
    const fs::path one = t.path() / "one.ini", many = t.path() / "many.ini";
    // Both files start with the same bytes, so that the comparison after the edits shows only a
    // difference in how they were written.
    for (const fs::path& f : {one, many}) WriteAll(f, "[h]\nItemsCount=3\nItem0=a\nItem1=b\nItem2=c\nText=t\n[other]\nk=v\n");
    ProfileFile single(one);
    single.WriteInt("h", "ItemsCount", 2);
    single.WriteString("h", "Item0", "new");
    single.WriteString("h", "Item1", "a");
    single.DeleteKey("h", "Item2");
    single.DeleteKey("h", "Text");
    single.WriteInt("h", "CurSel", 1);
    // A pair without a value deletes its key: Item2 and Text go, three keys get new values, and
    // CurSel is added.
    const std::vector<std::pair<std::string, std::optional<std::string>>> values{
        {"ItemsCount", "2"}, {"Item0", "new"}, {"Item1", "a"}, {"Item2", {}}, {"Text", {}}, {"CurSel", "1"}};
    ProfileFile batch(many);
    // "H" must find the section "[h]"; a second section of that name would make the files differ.
    ASSERT_TRUE(batch.WriteValues("H", values));
    EXPECT_EQ(ReadProfile(many), ReadProfile(one));

    struct stat before {}, after {};
    ASSERT_EQ(::stat(many.c_str(), &before), 0);
    // Everything is as asked by now, with the deleted keys already gone, so the call succeeds
    // without a write.
    ASSERT_TRUE(ProfileFile(many).WriteValues("h", values));
    ASSERT_EQ(::stat(many.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    // A refused pair fails the call; the others are still written.
    EXPECT_FALSE(batch.WriteValues("h", {{"Item0", "two\nlines"}, {"Item1", "b"}}));
    // The refused value leaves the old "new" in place, while Item1 goes from "a" to "b".
    EXPECT_EQ(ProfileFile(many).GetString("h", "Item0"), "new");
    EXPECT_EQ(ProfileFile(many).GetString("h", "Item1"), "b");
}

TEST(Profile, RefusesWhatWouldNotReadBack) {
    TempFolder t;
    ProfileFile p(t.path() / "p.ini");
    ASSERT_TRUE(p.WriteString("s", "k", "v"));
    const std::string before = ReadProfile(t.path() / "p.ini");
    // Each of these would come back as something else: "lines" would become a line of its own, and
    // "a=b=v" would be read as key "a" with the value "b=v". A ']' clashes with the end of the
    // section header, and a line without a key is passed over when reading.
    EXPECT_FALSE(p.WriteString("s", "k", "two\nlines"));
    EXPECT_FALSE(p.WriteString("s", "a=b", "v"));
    EXPECT_FALSE(p.WriteString("s]", "k", "v"));
    EXPECT_FALSE(p.WriteString("s", "", "v"));
    // A refusal must leave the file byte for byte as it was.
    EXPECT_EQ(ReadProfile(t.path() / "p.ini"), before);
}

TEST(Profile, SeesWhatAnotherWriterWrote) {
    TempFolder t;
    // Both objects are made before the file exists, so neither may rely on what it saw at the
    // start: each read has to notice what the other has written since.
    ProfileFile a(t.path() / "p.ini"), b(t.path() / "p.ini");
    ASSERT_TRUE(a.WriteString("s", "one", "1"));
    EXPECT_EQ(b.GetString("s", "one"), "1");
    ASSERT_TRUE(b.WriteString("s", "two", "2"));
    EXPECT_EQ(a.GetString("s", "two"), "2");
    ASSERT_TRUE(a.WriteString("s", "three", "3"));  // does not drop b's value
    EXPECT_EQ(b.GetString("s", "two"), "2");
    EXPECT_EQ(b.GetString("s", "three"), "3");
}

// Writing the values the file already holds leaves the file (its inode) as
// it is, and another value is still written.
TEST(Profile, RewritingTheSameValuesLeavesTheFile) {
    TempFolder t;
    const fs::path file = t.path() / "p.ini";
    // Gives 0 when the file cannot be looked up.
    auto inode = [&] {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    ProfileFile a(file);
    ASSERT_TRUE(a.WriteString("s", "one", "1"));
    const ino_t first = inode();
    ASSERT_TRUE(a.WriteString("s", "one", "1"));
    // This object has written nothing itself, so it has to compare with what the file holds, not
    // with its own earlier writes.
    ProfileFile b(file);
    ASSERT_TRUE(b.WriteString("s", "one", "1"));
    EXPECT_EQ(inode(), first);
    ASSERT_TRUE(b.WriteString("s", "one", "2"));
    EXPECT_NE(inode(), first);
    EXPECT_EQ(a.GetString("s", "one"), "2");
    EXPECT_EQ(ReadProfile(file), "[s]\none=2\n");
}

TEST(Profile, DamagedFileKeepsEveryGoodLine) {
    TempFolder t;
    fs::path file = t.path() / "p.ini";
    // Three bytes of byte order mark come first. The line with "bin" has a zero byte inside, so
    // its length of 9 is given explicitly; without it the text would end at that byte.
    const std::string damaged = std::string("\xEF\xBB\xBF") +
                                "garbage before any section\n"
                                "[good]\n"
                                "a=1\n"
                                "this line is garbage\n" +
                                std::string("bin\0\xff\xfe=\x01\x02", 9) + "\n" +
                                "=no key\n"
                                "; a comment\n"
                                "b = two words \r\n"
                                "[broken\n"
                                "c=3\n"
                                "[]\n"
                                "[good]\n"
                                "d=4\n"
                                "a=shadowed\n"
                                "\xff\xff\xff\n"
                                "last=no newline";
    WriteAll(file, damaged);
    ProfileFile p(file);
    // "[good]" appears twice and reads as one section, in which the first of two equal keys wins:
    // a is "1", not "shadowed".
    EXPECT_EQ(p.GetString("good", "a"), "1");
    // Blanks around key and value and the carriage return are not part of them.
    EXPECT_EQ(p.GetString("good", "b"), "two words");
    // A header without its closing bracket still opens a section, so c is not counted to "good".
    EXPECT_EQ(p.GetString("broken", "c"), "3");
    EXPECT_EQ(p.GetString("good", "d"), "4");
    EXPECT_EQ(p.GetString("good", "last"), "no newline");
    // Keys come in the order of their first appearance, each once. Lines without '=', comments and
    // lines with an empty key give none, while unprintable bytes in a key are kept.
    EXPECT_EQ(p.Keys("good"), (std::vector<std::string>{"a", std::string("bin\0\xff\xfe", 6), "b", "d", "last"}));

    ASSERT_TRUE(p.WriteString("good", "a", "new"));
    ASSERT_TRUE(p.WriteString("broken", "e", "5"));
    const std::string after = ReadProfile(file);
    // Every other line of the damaged file is still there, in its place.
    std::string expected = damaged.substr(3);
    // find stops at the first match, which is the line that reads use; the shadowed one further
    // down stays untouched.
    expected.replace(expected.find("a=1\n"), 4, "a=new\n");
    // A new key goes directly after the last one of its section, before the next header.
    expected.replace(expected.find("c=3\n"), 4, "c=3\ne=5\n");
    // The carriage return is dropped when the file is rewritten, but the blank before it stays: 12
    // bytes become 11.
    expected.replace(expected.find("two words \r\n"), 12, "two words \n");
    // The last line had no newline and gets one.
    EXPECT_EQ(after, expected + "\n");
    EXPECT_EQ(ProfileFile(file).GetString("good", "d"), "4");
}

TEST(Profile, WritesKeepALinkedFileLinked) {
    TempFolder t;
    fs::create_directories(t.path() / "real");
    WriteAll(t.path() / "real" / "p.ini", "[s]\nold=1\n");
    // Replacing the name p.ini itself would turn the link into a plain file and leave the real one
    // without the new key. The write therefore has to go to the link's target.
    fs::create_symlink(t.path() / "real" / "p.ini", t.path() / "p.ini");
    ProfileFile p(t.path() / "p.ini");
    ASSERT_TRUE(p.WriteString("s", "new", "2"));
    EXPECT_TRUE(fs::is_symlink(t.path() / "p.ini"));
    EXPECT_EQ(ReadProfile(t.path() / "real" / "p.ini"), "[s]\nold=1\nnew=2\n");
}

// Held writes: nothing reaches the file until Release, reads see them, and
// the one write at Release is what the writes one by one would have left,
// with another writer's value of the meantime kept.
TEST(Profile, HeldWritesAreWrittenOnceAsOneByOne) {
    TempFolder t;
    const std::string start = "[s]\nold=1\ngone=2\n[dead]\nx=1\n";
    // The same edits run on an object that writes at once and on one that holds, so the return
    // values must agree as well: a refused key is reported at the call, not first at Release.
    auto edits = [](ProfileFile& f) {
        EXPECT_TRUE(f.WriteString("s", "new", "3"));
        EXPECT_TRUE(f.WriteValues("s", {{"old", "9"}, {"gone", std::nullopt}, {"bad=key", "v"}}) == false);
        EXPECT_TRUE(f.DeleteSection("dead"));
        EXPECT_TRUE(f.WriteString("t", "k", "v"));
        // The key is written, deleted and written again, so the edits must take effect in the
        // order they were made, ending with "w".
        EXPECT_TRUE(f.DeleteKey("t", "k"));
        EXPECT_TRUE(f.WriteString("t", "k", "w"));
    };
    const fs::path plain = t.path() / "plain.ini", held = t.path() / "held.ini";
    WriteAll(plain, start);
    WriteAll(held, start);
    ProfileFile a(plain);
    edits(a);
    ProfileFile h(held);
    h.Hold();
    edits(h);
    // The file still has its starting bytes, while the two reads below already see the held
    // values.
    EXPECT_EQ(ReadProfile(held), start);
    EXPECT_EQ(h.GetString("s", "old"), "9");
    EXPECT_EQ(h.GetString("t", "k"), "w");
    ASSERT_TRUE(h.Release());
    EXPECT_EQ(ReadProfile(held), ReadProfile(plain));

    // Another writer meanwhile.
    WriteAll(held, start);
    ProfileFile again(held);
    again.Hold();
    edits(again);
    // This write lands between the held edits and their Release. Release must therefore apply the
    // edits to the file as it is then; writing out the content known at Hold would lose "theirs".
    ASSERT_TRUE(ProfileFile(held).WriteString("other", "theirs", "1"));
    ASSERT_TRUE(again.Release());
    ProfileFile check(held);
    EXPECT_EQ(check.GetString("other", "theirs"), "1");
    EXPECT_EQ(check.GetString("s", "old"), "9");
    EXPECT_EQ(check.GetString("t", "k"), "w");
}

namespace {

// A held write of a large value and a mark, handed to the writer thread:
// big enough that it is still being written when the caller goes on.
void HandOver(const fs::path& file, int mark) {
    ProfileFile p(file);
    p.Hold();
    p.WriteString("s", "pad", std::string(1 << 20, 'x'));
    p.WriteInt("s", "n", mark);
    // The object is moved from here and must not be used afterwards. The call does not wait for
    // the write, so the test goes on while it may still be running.
    ProfileFile::ReleaseLater(std::move(p));
}

}  // namespace

TEST(Profile, WritesHandedOverLandInOrderBeforeWhatFollows) {
    TempFolder t;
    const fs::path file = t.path() / "Quarrin" / "Quarrin.history";
    // Two handed over: the newer stays, and a read right after sees it.
    HandOver(file, 1);
    HandOver(file, 2);
    {
        ProfileFile read(file);
        // Reading the first write's 1, or the default -1, would mean the read did not wait for
        // both.
        EXPECT_EQ(read.GetInt("s", "n", -1), 2);
        EXPECT_EQ(read.GetString("s", "pad").size(), size_t(1) << 20);
    }
    // A direct write after a handed-over one goes over it, not under it.
    HandOver(file, 3);
    // If this overtook the write still on its way, that one would land later and put 3 back over
    // the 4.
    ASSERT_TRUE(ProfileFile(file).WriteString("s", "n", "4"));
    WaitForProfileWrites();
    ProfileFile after(file);
    EXPECT_EQ(after.GetInt("s", "n", -1), 4);
    // A first write still on its way: the file is there for the next look.
    const fs::path fresh = t.path() / "fresh.ini";
    HandOver(fresh, 5);
    // The check below asks the file system directly, which knows nothing of writes on their way,
    // so the wait for this file has to come first.
    WaitForProfileWrites(fresh);
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_EQ(ProfileFile(fresh).GetInt("s", "n", -1), 5);
}

TEST(Profile, TheEndOfTheProcessWaitsForWritesOnTheirWay) {
    const std::string child = std::string(::quarrin_test_paths::BuildDir()) + "/test-helpers/profile_writes";
    for (const char* how : {"return", "straight"}) {
        SCOPED_TRACE(how);
        // Each way of ending gets a new folder, so the second pass cannot read the file the first
        // one left.
        TempFolder t;
        const fs::path file = t.path() / "w.ini";
        // Four writes carry the marks 0 to 3, so the file must end with 3; a smaller mark would
        // mean that later writes were lost.
        const ProcessResult r = RunProcess({child, how, file.string(), "4"});
        EXPECT_TRUE(r.Succeeded()) << r.err << " signal " << r.signal;
        ProfileFile p(file);
        EXPECT_EQ(p.GetInt("s", "n", -1), 3);
        // The full 1,048,576 bytes show that the last write was completed and not cut short by the
        // end of the process.
        EXPECT_EQ(p.GetString("s", "pad").size(), size_t(1) << 20);
    }
}
