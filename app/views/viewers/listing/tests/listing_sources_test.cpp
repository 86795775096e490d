/*
 * Checks the listing's source tables by writing small files to disk, describing matching
 * instructions in a hand-filled fake program, and asking a controller to open, search, release and
 * find tables. The fixture gives each test an empty folder and a controller bound to the fake
 * program; a test fills the fake's code, files and path pairs first and then opens tables, which
 * read both sides. Questions go through hooks that record them and return a preset answer, so no
 * dialog is needed. Free functions for counting line breaks and splitting path tails are checked
 * with plain case tables.
 */
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/listing/prog_tbl.h"
#include "views/viewers/listing/tests/fake_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace listing_test;

namespace {

namespace fs = std::filesystem;

// Binary mode keeps bytes such as CR, NUL and 0x1A as given. The stream is a temporary, so the
// file is flushed and closed before the path is returned and a table may read it at once.
std::string WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// Members are destroyed in reverse order, so the controller goes before the fake program whose
// address it was given. Keep ctrl declared after fake.
class SourceTables : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep parallel runs out of each other's folders.
        root = fs::path(::testing::TempDir()) / ("srctbl-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A reused process id could meet files left by an aborted run, so the folder is emptied
        // before use.
        fs::remove_all(root);
        fs::create_directories(root);
        ctrl = std::make_unique<ProgCtrl>("~tempasm1.tmp", "/tmp/~tempasm1");
        ctrl->SetPrograms(&fake, nullptr);
        // Each question's id is logged and the current value of answer is returned, so a test sets
        // answer before the call that may ask.
        ctrl->Hooks().askYesNo = [this](int id) {
            questions.push_back(id);
            return answer;
        };
    }
    void TearDown() override { fs::remove_all(root); }
    ProgTbl* Plain(const std::string& text, const std::string& name = "t.c") {
        return ctrl->OpenTblOfFile(WriteFile(root / name, text), "", 0, 1, 0);
    }
    fs::path root;
    TableProgram fake;
    std::unique_ptr<ProgCtrl> ctrl;
    std::vector<int> questions;
    bool answer = false;
};

TEST(SourceBreaks, CountedLikeTheEditor) {
    // CR LF is one break and so is CR CR LF, while two bare CRs are two: "a\r\rb" has 3 lines,
    // "a\r\r\nb" has 2. A break at the end opens no further line, so "a\nb\n" stays at 2.
    const struct {
        std::string text;
        unsigned lines;
    } cases[] = {{"", 0}, {"a\nb", 2}, {"a\nb\n", 2}, {"a\r\nb", 2}, {"a\r\rb", 3}, {"a\r\r\nb", 2}, {"\n", 1}};
    for (const auto& c : cases) EXPECT_EQ(CountSourceBreaks(c.text.data(), c.text.size()), c.lines) << c.text;
}

TEST_F(SourceTables, ReadInTextMode) {
    // Byte 0x1A ends the text, so the "c" after it is lost. Its literal is split because \x1A
    // followed by "c" would be read as one longer hex escape. The NUL case passes its length of 5,
    // since construction from a plain literal would stop at the NUL.
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\x1A" "c", {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {std::string("a\0b\nc", 5), {"a", "c"}},  // a NUL ends its line
        {"", {}},
    };
    for (const auto& c : cases) {
        ProgTbl table;
        ASSERT_EQ(table.SetTblC(WriteFile(root / "f.c", c.bytes)), 0);
        // The count is asserted, not just expected, because the loop below indexes rows by it.
        ASSERT_EQ(table.GetLineCount(), int(c.lines.size())) << c.bytes;
        for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_STREQ(table.GetLineText(int(i)), c.lines[i].c_str());
        // The index one past the last line yields a null pointer, so callers must test the result
        // before using it as text.
        EXPECT_EQ(table.GetLineText(int(c.lines.size())), nullptr);
    }
    ProgTbl missing;
    EXPECT_EQ(missing.SetTblC((root / "none.c").string()), 2);
}

// Two instructions of line 3, line 2 with code: 3, i1, 3, i2; lines without
// code stand in front of the first instruction after them.
TEST_F(SourceTables, MixedRowsRepeatTheLineBeforeEachInstruction) {
    const std::string path = WriteFile(root / "src" / "m.c", "l1\nl2\nl3\nl4\nl5\n");
    fake.files = {{7, "/build/src/m.c"}};
    fake.code = {{0x10, "i0", "/build/src/m.c", 2, 7},
                 {0x14, "i1", "/build/src/m.c", 3, 7},
                 {0x18, "i2", "/build/src/m.c", 3, 7},
                 {0x1c, "i3", "/build/src/m.c", 5, 7},
                 {0x20, "x0", "/build/src/other.c", 1, 8}};
    // The recorded folder does not exist under the test's root; this pair turns /build/src/m.c
    // into the file written above, which FileName() then reports.
    fake.translation.AddPathPair("/build/", (root.string() + "/"), false, false);
    ProgTbl* t = ctrl->OpenTblOfFile("/build/src/m.c", fake.tag, 0, 2, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->FileName(), path);
    ASSERT_EQ(t->SetListKind(2), 0);
    std::vector<std::string> rows;
    for (int r = 0; r < t->GetLineCount(); ++r) rows.push_back(t->GetLineText(r));
    // A plain table: the other file's instruction ends the rows.
    const std::vector<std::string> expected = {"l1", "l2", "i0", "l3", "i1", "l3", "i2", "l4", "l5", "i3"};
    ASSERT_EQ(rows.size(), expected.size());
    // Looks for the text inside the row instead of comparing whole rows, so other columns of an
    // instruction row do not matter.
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_NE(rows[i].find(expected[i]), std::string::npos) << i;
}

// Known by identifier: rows of other files come from their own tables, a
// header that cannot be opened shows ">" rows, an own line without text "<".
TEST_F(SourceTables, IdentifierRowsOfOtherFiles) {
    const std::string path = WriteFile(root / "m.c", "l1\n");
    fake.files = {{7, path}, {8, "/nowhere/inc.hh"}};
    fake.code = {{0x10, "i0", path, 1, 7}, {0x14, "i1", "/nowhere/inc.hh", 3, 8}, {0x18, "i2", path, 2, 7}};
    ProgTbl* t = ctrl->OpenTblOfFile(path, fake.tag, 0, 2, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->PathId(), 7u);
    t->SetListKind(2);
    std::vector<std::string> rows;
    for (int r = 0; r < t->GetLineCount(); ++r) rows.push_back(t->GetLineText(r));
    const std::string noFile = " " + std::string(42, '>') + " ";
    const std::string noLine = " " + std::string(40, '<') + " ";
    ASSERT_GE(rows.size(), 6u);
    EXPECT_EQ(rows[0], "l1");
    int inc = -1;
    // Kind 1 marks a source row, and field 9 is the full recorded path. It is needed to find the
    // row because the row's own text is just filler.
    for (int r = 0; r < int(rows.size()); ++r)
        if (t->GetMixLineKind(r) == 1 && t->GetMixLineField(r, 9) == "/nowhere/inc.hh") inc = r;
    ASSERT_GE(inc, 0);
    EXPECT_EQ(rows[std::size_t(inc)], noFile);
    // Field 8 is the bare file name behind two blanks, in contrast to the full path in field 9.
    EXPECT_EQ(t->GetMixLineField(inc, 8), "  inc.hh");
    EXPECT_EQ(rows.back().find("i2") != std::string::npos, true);
    EXPECT_EQ(rows[rows.size() - 2], noLine);  // line 2 of a one-line file
}

// gcc's line-0 rows (code of no one line): the instruction stands alone and
// the rest of the page is still shown, as objdump -dl shows it.
TEST_F(SourceTables, InstructionsOfLineZeroStandAloneAndThePageGoesOn) {
    const std::string path = WriteFile(root / "z.c", "l1\nl2\nl3\n");
    fake.files = {{7, path}};
    fake.code = {{0x10, "i0", path, 1, 7}, {0x14, "i1", path, 0, 7}, {0x18, "i2", path, 3, 7},
                 {0x1c, "i3", path, 0, 7}};
    ProgTbl* t = ctrl->OpenTblOfFile(path, fake.tag, 0, 2, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->PathId(), 7u);
    ASSERT_EQ(t->SetListKind(2), 0);
    std::vector<std::string> rows;
    for (int r = 0; r < t->GetLineCount(); ++r) rows.push_back(t->GetLineText(r));
    const std::vector<std::string> expected = {"l1", "i0", "i1", "l2", "l3", "i2", "i3"};
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_NE(rows[i].find(expected[i]), std::string::npos) << i;
    EXPECT_EQ(t->GetMixLineKind(2), 4);  // no source row in front of i1
    EXPECT_EQ(t->GetMixLineField(2, 6), "00000014");
}

// ---------------------------------------------------------------------------
// Search

TEST_F(SourceTables, ForwardSearchAndWrap) {
    ProgTbl* t = Plain("one\ntwo\nthree\nfour hit hit\nfive\n");
    ASSERT_NE(t, nullptr);
    // Both are passed by reference and serve as start position and result, so they must be set
    // again before each independent search.
    int line = 0, column = 0;
    EXPECT_EQ(t->SearchStr("none", line, column, 0, true), 5);
    EXPECT_TRUE(questions.empty());  // from line 0: no question
    // From line 3 past its first hit: the wrap finds the earlier hit on line 3.
    answer = true;
    // The hits on this line start at columns 5 and 9, so a start at 10 lies past both and can
    // succeed only by wrapping round.
    line = 3;
    column = 10;
    EXPECT_EQ(t->SearchStr("hit", line, column, 0, true), 0);
    EXPECT_EQ(questions, std::vector<int>{164});
    EXPECT_EQ(line, 3);
    EXPECT_EQ(column, 5);
    answer = false;
    line = 3;
    column = 10;
    // Declining the wrap returns 20, distinct from the 5 of a search that found nothing, and line
    // comes back as 0 instead of the start line.
    EXPECT_EQ(t->SearchStr("hit", line, column, 0, true), 20);
    EXPECT_EQ(line, 0);
    line = 0;
    column = 0;
    EXPECT_EQ(t->SearchStr("FOUR", line, column, 0, false), 0);
    EXPECT_EQ(line, 3);
    // The last argument selects exact case: FOUR matched "four" with false and fails here with
    // true.
    EXPECT_EQ(t->SearchStr("FOUR", line = 0, column = 0, 0, true), 5);
    // Directions are 0 for forward and 1 for backward; another value is refused with 6.
    EXPECT_EQ(t->SearchStr("x", line, column, 2, true), 6);
}

TEST_F(SourceTables, BackwardSearchAndColumns) {
    ProgTbl* t = Plain("ab ab\n\t\tx ab\nab\n");
    ASSERT_NE(t, nullptr);
    int line = 1, column = -1;  // -1 skips the start line
    EXPECT_EQ(t->SearchStr("ab", line, column, 1, true), 0);
    EXPECT_EQ(line, 0);
    // Going backward, the last hit of a line comes first: in "ab ab" that is column 3, not 0.
    EXPECT_EQ(column, 3);
    line = 1;
    column = -2;  // the whole start line
    EXPECT_EQ(t->SearchStr("ab", line, column, 1, true), 0);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(column, 8 + 2);  // two tabs, then "x "
    // After the tabs 2C - W + 1 is negative: nothing of the line is searched.
    line = 1;
    column = 1;
    answer = false;
    EXPECT_EQ(t->SearchStr("ab", line, column, 1, true), 0);
    EXPECT_EQ(line, 0);
    // Converts a character index into a display column with tab stops every four columns. In
    // "a\tb" index 2 is also column 4, because the tab fills up to the next stop and does not add
    // a full four.
    EXPECT_EQ(GetTabColumn("\tab", 1), 4);
    EXPECT_EQ(GetTabColumn("\tab", 0), 0);
    EXPECT_EQ(GetTabColumn("a\tb", 2), 4);
}

TEST_F(SourceTables, NothingLoadedOrBeforeThePages) {
    for (std::uint64_t a = 0x1000; a < 0x1000 + 4 * 200; a += 4)
        fake.code.push_back({a, a == 0x1004 ? "early" : "nop"});
    // Opening at 0x1100 leaves 0x1004 in front of the loaded pages. The search covers loaded rows
    // and fetches no earlier page, so "early" gives 5 although the program contains it.
    ProgTbl* t = ctrl->OpenTblOfAdr(0x1100, 3, true, fake.tag, false);
    ASSERT_NE(t, nullptr);
    t->SetListKind(3);
    int line = 0, column = 0;
    EXPECT_EQ(t->SearchStr("early", line, column, 0, true), 5);
    EXPECT_EQ(t->SearchStr("nop", line = 0, column = 0, 0, true), 0);
    t->SetListKind(2);  // no mixed rows in the disassembly table
    EXPECT_EQ(t->SearchStr("nop", line = 0, column = 0, 0, true), 7);
}

// ---------------------------------------------------------------------------
// Controller

TEST_F(SourceTables, PoolOfSourceTables) {
    for (int i = 0; i < 256; ++i)
        ASSERT_NE(Plain("x\n", "f" + std::to_string(i) + ".c"), nullptr) << i;
    // With 256 source tables in use the next open returns null and evicts nothing; a slot comes
    // free through an explicit release. Releasing a name that has no table returns 5.
    EXPECT_EQ(Plain("x\n", "f256.c"), nullptr);
    EXPECT_EQ(ctrl->ReleaseTblOfFile((root / "f3.c").string(), ""), 0);
    EXPECT_NE(Plain("x\n", "f256.c"), nullptr);
    EXPECT_EQ(ctrl->ReleaseTblOfFile((root / "nothere.c").string(), ""), 5);
}

TEST_F(SourceTables, ChangedFileIsReadAgainAndNamesAreExact) {
    ProgTbl* c = Plain("a\nb\n", "main.c");
    ProgTbl* cpp = Plain("1\n2\n3\n", "main.cpp");
    ASSERT_NE(c, nullptr);
    ASSERT_NE(cpp, nullptr);
    EXPECT_NE(c, cpp);
    EXPECT_EQ(ctrl->FindTblOfFile((root / "main.c").string(), ""), c);
    // "main" is the beginning of both open names but equals neither, so it must not match.
    EXPECT_EQ(ctrl->FindTblOfFile((root / "main").string(), ""), nullptr);
    WriteFile(root / "main.c", "a\nb\nc\nd\n");
    // The lookup itself notices the changed file and reloads it into the same table. Pointers held
    // by callers stay valid, but line counts read earlier do not.
    EXPECT_EQ(ctrl->FindTblOfFile((root / "main.c").string(), ""), c);
    EXPECT_EQ(c->GetLineCount(), 4);
    // The pseudo-file by its own name only.
    EXPECT_TRUE(ctrl->IsPseudoName("~tempasm1.tmp@@x.elfSrc"));
    EXPECT_TRUE(ctrl->IsPseudoName("/tmp/~tempasm1"));
    EXPECT_FALSE(ctrl->IsPseudoName("/src/~tempasm1.tmp.c"));
    int line = 5;
    std::uint64_t address = 0;
    EXPECT_EQ(ctrl->GetViewPosition("", line, address), kViewPositionNotFound);
    // A failed lookup still writes to line: 5 went in and -1 comes out.
    EXPECT_EQ(line, -1);
}

// A recorded name that is part of another ("a.c" inside "data.c") is another
// file: the address lookup, the page cut and the mixed rows keep them apart.
TEST_F(SourceTables, NameInsideAnotherNameIsAnotherFile) {
    const std::string data = WriteFile(root / "data.c", "d1\nd2\nd3\n");
    const std::string a = WriteFile(root / "a.c", "a1\na2\na3\n");
    // The trailing slash matters if the folder is put directly in front of a recorded name such as
    // "data.c".
    fake.folder = root.string() + "/";  // relative recorded names lie beside the object
    fake.code = {{0x10, "u0"},
                 {0x12, "d0", "data.c", 1},
                 {0x14, "d1", "data.c", 2},
                 {0x16, "a0", "a.c", 1},
                 {0x18, "a1", "a.c", 2}};
    fake.files = {{1, "data.c"}, {2, "a.c"}};
    ProgTbl* d = ctrl->OpenTblOfFile(data, fake.tag, 0, 1, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ctrl->FindTblOfAdr(0x14, false, fake.tag), d);
    // a.c has no table yet, so its address must give null and not data.c's table; once a.c is
    // opened below, the same address finds it.
    EXPECT_EQ(ctrl->FindTblOfAdr(0x16, false, fake.tag), nullptr);
    ProgTbl* t = ctrl->OpenTblOfFile(a, fake.tag, 0, 1, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t, d);
    EXPECT_EQ(ctrl->FindTblOfAdr(0x16, false, fake.tag), t);
    EXPECT_EQ(d->GetAdrCount(0), 1);
    EXPECT_EQ(t->GetAdrCount(0), 1);
    EXPECT_EQ(t->SourceLine(0)->address, 0x16u);

    // data.c's page ends where a.c's code begins.
    ASSERT_EQ(d->LoadListAtLine(0, 4), 0);
    std::uint64_t last = 0;
    ASSERT_TRUE(d->GetLastAsmAdr(last));
    EXPECT_EQ(last, 0x14u);
    ASSERT_EQ(d->SetListKind(3), 0);
    EXPECT_EQ(d->NextAsmPage(), 153);  // past data.c's code: no page of a.c's
    // A refused page move leaves the loaded rows as they were.
    EXPECT_TRUE(d->GetLastAsmAdr(last) && last == 0x14u);

    // Mixed rows from the instruction without a line: its row alone, then
    // data.c's lines; a.c's instructions end the rows.
    ASSERT_EQ(d->SetListKind(1), 0);
    ASSERT_EQ(d->LoadListAtAdr(0x10, 2), 0);
    ASSERT_EQ(d->SetListKind(2), 0);
    std::vector<std::string> rows;
    for (int r = 0; r < d->GetLineCount(); ++r) rows.push_back(d->GetLineText(r));
    const std::vector<std::string> expected = {"u0", "d1", "d0", "d2", "d1"};
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_NE(rows[i].find(expected[i]), std::string::npos) << i;
    EXPECT_EQ(d->GetMixLineKind(0), 4);
    // Line of an address in these mixed rows.
    const struct {
        std::uint64_t address;
        int code, index;
    } lines[] = {{0x0e, 17, -7}, {0x16, 18, -7}, {0x13, 21, -7}, {0x12, 0, 2}, {0x14, 0, 4}};
    for (const auto& l : lines) {
        int index = -7;
        EXPECT_EQ(d->GetLineOfAdr(index, l.address, 2), l.code) << std::hex << l.address;
        EXPECT_EQ(index, l.index) << std::hex << l.address;
    }
}

// ---------------------------------------------------------------------------
// Resolution

TEST_F(SourceTables, ResolveRecordedPaths) {
    // A request is the recorded path, then "@@", then the tag of the program it belongs to.
    const std::string here = WriteFile(root / "proj" / "a.c", "x\n");
    // On disk where it was recorded: found, nothing learned.
    EXPECT_EQ(ctrl->ResolveSourcePath(here + "@@" + fake.tag, false, nullptr, true, 0), here);
    EXPECT_EQ(fake.translation.GetPairCount(), 0u);
    EXPECT_EQ(ctrl->ResolveSourcePath("@@" + fake.tag, false, nullptr, true, 0), "");
    EXPECT_EQ(ctrl->ResolveSourcePath("", false, nullptr, true, 0), "");
    // Found by the folder search below another root: the differing heads are learned.
    const std::string local = WriteFile(root / "local" / "proj" / "src" / "main.c", "x\n");
    const std::string next = WriteFile(root / "local" / "proj" / "src" / "util.c", "x\n");
    WriteFile(root / "local" / "proj" / "src" / "defs.h", "x\n");
    int searches = 0;
    // Stands in for the folder search and counts its calls, which shows whether a path was
    // resolved by a learned pair or by searching again. It refers to a local counter, so it must
    // not run after the test body ends.
    ctrl->Hooks().searchFolders = [&](const std::string& name) {
        ++searches;
        const fs::path p = root / "local" / "proj" / "src" / name;
        return fs::exists(p) ? p.string() : std::string();
    };
    EXPECT_EQ(ctrl->ResolveSourcePath("/work/h/hdr.h@@" + fake.tag, false, nullptr, true, 0), "");
    EXPECT_EQ(ctrl->ResolveSourcePath("C:\\build\\proj\\src\\defs.h@@" + fake.tag, false, nullptr, true, 0),
              (root / "local" / "proj" / "src" / "defs.h").string());
    EXPECT_EQ(fake.translation.GetPairCount(), 0u);  // a header teaches nothing
    searches = 0;
    EXPECT_EQ(ctrl->ResolveSourcePath("C:\\build\\proj\\src\\main.c@@" + fake.tag, false, nullptr, true, 0), local);
    EXPECT_EQ(searches, 1);
    // The paths share proj/src/main.c despite their different separators, so what is learned is
    // the part before it on each side, with its closing separator.
    EXPECT_TRUE(fake.translation.FindPathPair("C:\\build\\", (root / "local").string() + "/"));
    EXPECT_EQ(ctrl->ResolveSourcePath("C:\\build\\proj\\src\\util.c@@" + fake.tag, false, nullptr, true, 0), next);
    EXPECT_EQ(searches, 1);  // by the learned pair, no search
    // The chooser: cancelled gives nothing and says so.
    bool cancelled = false;
    // The chooser reports cancelling through its reference argument, and the controller must pass
    // that on to the caller's flag.
    ctrl->Hooks().chooseSource = [](const std::string&, const std::string&, int, bool& cancel) {
        cancel = true;
        return std::string();
    };
    EXPECT_EQ(ctrl->ResolveSourcePath("D:\\x\\gone.c@@" + fake.tag, true, &cancelled, true, 1), "");
    EXPECT_TRUE(cancelled);
}

TEST(CommonTail, PrefixesOfTheDifferingHeads) {
    const struct {
        const char *recorded, *local;
        int rc;
        const char *recordedPrefix, *localPrefix;
    } cases[] = {
        {"C:\\build\\proj\\src\\main.c", "D:\\work\\proj\\src\\main.c", 0, "C:\\build\\", "D:\\work\\"},
        {"C:\\build\\proj\\src\\main.c", "T/local/proj/src/main.c", 0, "C:\\build\\", "T/local/"},
        {"/build/proj/src/main.c", "/home/u/proj/src/main.c", 0, "/build/", "/home/u/"},
        {"/src/m.c", "/home/src/m.c", 0, "/", "/home/"},
        {"same/a.c", "same/a.c", 1, "", ""},
        {"C:\\a\\m.c", "main.c", -1, "", ""},
        {"m.c", "/w/x/m.c", 0, "<empty>", "/w/x/"},
        {"C:\\src\\m.c", "D:\\x\\src\\m.c", 0, "C:\\", "D:\\x\\"},
        {"\\\\srv\\share\\m.c", "D:\\\\w\\m.c", 0, "\\\\srv\\share\\", "D:\\\\w\\"},
    };
    for (const auto& c : cases) {
        std::string r, l;
        EXPECT_EQ(ProgCtrl::SplitCommonTail(c.recorded, c.local, r, l), c.rc) << c.recorded << " " << c.local;
        // The prefixes are compared just for result 0, the one case in which a pair could be
        // learned.
        if (c.rc == 0) {
            EXPECT_EQ(r, c.recordedPrefix) << c.recorded;
            EXPECT_EQ(l, c.localPrefix) << c.local;
        }
    }
}

}  // namespace
