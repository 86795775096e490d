/*
 * Compares the listing's tables with an independent reading of the same builds: objdump's
 * instructions, files and lines are the expected values for pages, whole functions, lowest line
 * addresses and mixed rows. Those tests run on an x86-64 and a Thumb build and call OpenBuild
 * before using the controller. Edge cases that real builds do not offer reliably, such as page
 * ends, exact distances past the last row and result codes, use a hand-filled fake program
 * instead. The last tests cover two builds open at once and paging across addresses that have no
 * source.
 */
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/listing/prog_tbl.h"
#include "views/viewers/listing/tests/fake_program.h"
#include "views/viewers/listing/tests/listing_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace listing_test;

namespace {

// objdump's instructions from the address on.
std::vector<std::uint64_t> OracleFrom(const std::vector<OracleInsn>& all, std::uint64_t start, std::size_t n) {
    // Keeps the order of the input and stops collecting at n. The result is shorter when the
    // listing ends early, so callers check its size before indexing.
    std::vector<std::uint64_t> out;
    for (const OracleInsn& i : all)
        if (i.address >= start && out.size() < n) out.push_back(i.address);
    return out;
}

// Reduces a page to its addresses, so one comparison covers the count, order and position of its
// rows.
std::vector<std::uint64_t> RowsOf(const TblAsmPage& page) {
    std::vector<std::uint64_t> out;
    for (const TblAsmLine& r : page.rows) out.push_back(r.address);
    return out;
}

// The parameter is the build's path below the fixtures. The inherited elf, tag and ctrl are used
// after OpenBuild has run, so a new test must call it first.
class ListingTables : public BuildFixture, public ::testing::WithParamInterface<const char*> {};

// A page is objdump's next 64 instructions, then the address after the last;
// the whole function is objdump's instructions inside the symbol's range.
TEST_P(ListingTables, PagesAndFunctionsFollowObjdump) {
    OpenBuild(GetParam());
    const auto oracle = ObjdumpLines(elf);
    const auto functions = Functions(elf);
    ASSERT_TRUE(functions.count("leaf_add"));
    const bool thumb = std::string(GetParam()).find("thumb") != std::string::npos;
    // Despite its name this holds the address of leaf_add. A Thumb symbol value such as 0x8001
    // stands for code at 0x8000, and objdump lists the even address.
    const std::uint64_t main = functions.at("leaf_add").value & (thumb ? ~1ull : ~0ull);  // Thumb marks bit 0
    const std::uint64_t size = functions.at("leaf_add").size;

    ProgTbl* table = ctrl->OpenTblOfAdr(main, 3, true, tag, false);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->AsmPages().size(), 1u);
    const TblAsmPage& page = table->AsmPages().front();
    // One more than a page holds: the first 64 are the rows, and the 65th is the address the page
    // must name as next.
    const auto expected = OracleFrom(oracle, main, 65);
    ASSERT_EQ(expected.size(), 65u);
    EXPECT_EQ(RowsOf(page), std::vector<std::uint64_t>(expected.begin(), expected.begin() + 64));
    EXPECT_EQ(page.next, expected[64]);
    // The label column: the symbol, blanks to the width + 4.
    EXPECT_EQ(page.rows.front().text.rfind("leaf_add" + std::string(12, ' '), 0), 0u) << page.rows.front().text;
    // The symbol's 8 characters and 12 blanks make the same 20 columns that are all blank here,
    // since the label appears on the symbol's own instruction. rfind with position 0 tests the
    // beginning of the text.
    EXPECT_EQ(page.rows[1].text.rfind(std::string(20, ' '), 0), 0u);

    TblAsmPage whole;
    // The address is inside the function but not at its start; the page must still begin with the
    // function's first instruction.
    ASSERT_TRUE(table->SetTblAsmPageForOneFunc(main + 2, whole));
    std::vector<std::uint64_t> inside;
    for (const OracleInsn& i : oracle)
        if (i.address >= main && i.address < main + size) inside.push_back(i.address);
    // Without this, two empty lists would compare equal and the test would pass having checked
    // nothing.
    ASSERT_FALSE(inside.empty());
    EXPECT_EQ(RowsOf(whole), inside);
}

// A page from one file into the next ends before the next file's first
// instruction; a page that starts on that instruction stays whole.
TEST_P(ListingTables, PageEndsWhereTheFileChanges) {
    OpenBuild(GetParam());
    const auto oracle = ObjdumpLines(elf);
    // The first instruction whose file differs from the ten before it, both C files of src/.
    auto cFile = [](const std::string& f) {
        return f.find("src/") != std::string::npos && f.size() > 2 && f.compare(f.size() - 2, 2, ".c") == 0;
    };
    // Zero means not found yet and also ends the loop, so b is the first match. Starting at 10
    // keeps i - 10 in range.
    std::size_t b = 0;
    for (std::size_t i = 10; i < oracle.size() && !b; ++i) {
        bool same = cFile(oracle[i - 10].file);
        for (std::size_t k = i - 10; k < i; ++k) same = same && oracle[k].file == oracle[i - 10].file;
        if (same && cFile(oracle[i].file) && oracle[i].file != oracle[i - 1].file) b = i;
    }
    ASSERT_GT(b, 0u) << "no file change in objdump -dl";
    // Cuts the recorded path down to its src/ part, which the fixture folder also has, because the
    // build's own folders need not exist here.
    const std::string before = Fixture(oracle[b - 1].file.substr(oracle[b - 1].file.find("src/")));
    ProgTbl* table = ctrl->OpenTblOfFile(before, tag, 0, 1, 0);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->SourceKind(), 7) << before;
    TblAsmPage page;
    // Starts ten instructions before the change, so a full page would run well into the next file.
    // It must stop at 10 rows and name the other file's first address as next.
    ASSERT_TRUE(table->SetTblAsmPage(oracle[b - 10].address, page));
    EXPECT_EQ(page.rows.size(), 10u);
    EXPECT_EQ(page.next, oracle[b].address);
    TblAsmPage whole;
    ASSERT_TRUE(table->SetTblAsmPage(oracle[b].address, whole));
    // The table belongs to the earlier file, yet a page that starts in the other one is not cut.
    // It is shorter than 64 only when the listing itself ends.
    EXPECT_EQ(whole.rows.size(), std::min<std::size_t>(64, oracle.size() - b));
}

// Every line's code: the table's lowest address is objdump -dl's first
// instruction of that line, and every line objdump gives code has some.
TEST_P(ListingTables, SourceLinesCarryTheirLowestAddress) {
    OpenBuild(GetParam());
    const auto oracle = ObjdumpLines(elf);
    ProgTbl* table = ctrl->OpenTblOfFile(Fixture("src/main.c"), tag, 0, 1, 0);
    ASSERT_NE(table, nullptr);
    std::map<int, std::uint64_t> lowest;
    for (const OracleInsn& i : oracle)
        if (i.file.size() >= 10 && i.file.compare(i.file.size() - 10, 10, "src/main.c") == 0 && i.line > 0) {
            // A line's code may lie in several places, so a later entry for the same line still
            // has to be compared with the stored minimum.
            auto [it, fresh] = lowest.emplace(i.line, i.address);
            if (!fresh) it->second = std::min(it->second, i.address);
        }
    ASSERT_FALSE(lowest.empty());
    for (const auto& [line, address] : lowest) {
        // objdump counts lines from 1 and the table from 0, hence line - 1. The assertion keeps
        // the access through SourceLine below within the table.
        ASSERT_LT(line - 1, table->GetLineCount());
        EXPECT_GT(table->GetAdrCount(line - 1), 0) << line;
        EXPECT_EQ(table->SourceLine(line - 1)->address, address) << line;
    }
    // The opposite direction: a line without code in objdump's listing must have no address in the
    // table either.
    for (int l = 0; l < table->GetLineCount(); ++l)
        if (!lowest.count(l + 1)) EXPECT_EQ(table->GetAdrCount(l), 0) << l + 1;
}

// In MIX every instruction stands under its own source line, objdump -dl's.
TEST_P(ListingTables, MixedRowsPutEachInstructionUnderItsLine) {
    OpenBuild(GetParam());
    // Holds addresses of main.c alone, so instructions of other files that turn up in the mixed
    // rows are skipped below instead of being compared with a wrong line.
    std::map<std::uint64_t, int> lineOf;
    for (const OracleInsn& i : ObjdumpLines(elf))
        if (i.file.find("src/main.c") != std::string::npos) lineOf[i.address] = i.line;
    ProgTbl* table = ctrl->OpenTblOfFile(Fixture("src/main.c"), tag, 0, 2, 0);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->SetListKind(2), 0);
    int checked = 0, own = 0;
    for (int r = 0; r < table->GetLineCount(); ++r) {
        // Source rows set the line that holds for the instruction rows after them. Field 7 is that
        // line number as text.
        if (table->GetMixLineKind(r) == 1) {
            own = std::atoi(table->GetMixLineField(r, 7).c_str());
            continue;
        }
        std::uint64_t a = 0;
        table->GetMixAsmAdrFrom(r, a);
        if (!lineOf.count(a)) continue;
        EXPECT_EQ(own, lineOf[a]) << std::hex << a;
        ++checked;
    }
    // Makes sure that enough instructions were really compared, since rows with unknown addresses
    // are passed over silently.
    EXPECT_GT(checked, 5);
}

// Applies to the whole suite, including tests of it defined further down. The Thumb build adds
// marked symbol addresses and shorter instructions to what the x86-64 build covers.
INSTANTIATE_TEST_SUITE_P(Fixtures, ListingTables, ::testing::Values("x86_64/c-O0.elf", "arm/thumb-c-O0.elf"));

// ---------------------------------------------------------------------------
// Tables of cases

TEST(ListingLabels, WidthOptionAndColumn) {
    // A width that is out of range or not a number falls back to 16: 255 is still accepted, 256 is
    // not.
    const struct {
        const char* option;
        int width;
    } widths[] = {{"", 16}, {"300", 16}, {"-5", 16}, {"8", 8}, {"255", 255}, {"256", 16}};
    for (const auto& w : widths) EXPECT_EQ(LabelWidthOf(w.option), w.width) << w.option;
    EXPECT_EQ(MakeLabelColumn("", 8), std::string(12, ' '));
    EXPECT_EQ(MakeLabelColumn("abcdefgh", 8), "abcdefgh    ");
    // The column is always the width plus 4. A name of exactly 8 gets 4 blanks; one of 9 is cut to
    // 8 and followed by three dots and a blank, which is 12 again.
    EXPECT_EQ(MakeLabelColumn("abcdefghi", 8), "abcdefgh... ");
    EXPECT_EQ(MakeLabelColumn("ab", 8), "ab" + std::string(10, ' '));
}

// The message hook records ids instead of showing them, so a test can tell a reported refusal from
// a returned one.
class TableBuild : public ::testing::Test {
protected:
    void SetUp() override {
        ctrl = std::make_unique<ProgCtrl>("~tempasm1.tmp", "/tmp/~tempasm1");
        ctrl->SetPrograms(&fake, nullptr);
        fake.tag = "fake.elfSrc";
        ctrl->Hooks().message = [this](int id) { messages.push_back(id); };
    }
    TableProgram fake;
    std::unique_ptr<ProgCtrl> ctrl;
    std::vector<int> messages;
};

TEST_F(TableBuild, AddressTextWidthFollowsTheAddress) {
    // The second address is the first that needs more than 32 bits, so its text grows from 8 to 16
    // hex digits. The width is chosen per row, not per table.
    fake.code = {{0x401000, "nop"}, {0x100000000ull, "nop"}};
    ProgTbl* t = ctrl->OpenTblOfAdr(0x401000, 3, true, fake.tag, false);
    ASSERT_NE(t, nullptr);
    t->SetListKind(3);
    EXPECT_EQ(t->GetAsmAdrText(0), "00401000");
    EXPECT_EQ(t->GetAsmAdrText(1), "0000000100000000");
    EXPECT_EQ(t->GetAsmAdrText(2), "");
}

TEST_F(TableBuild, PageMovesAtTheEdges) {
    // With 70 instructions the first page takes 64 and leaves 6, so one move forward succeeds and
    // the one after it has nothing left.
    for (std::uint64_t a = 0x1000; a < 0x1000 + 4 * 70; a += 4) fake.code.push_back({a, "nop"});
    ProgTbl* t = ctrl->OpenTblOfAdr(0x1000, 3, true, fake.tag, false);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->PrevAsmPage(), 151);  // the program's first instruction
    t->SetListKind(1);
    // Under list kind 1 the move returns 0 although no page is added; the refusal shows up as
    // message 153. The return value alone therefore does not prove that rows were loaded.
    EXPECT_EQ(t->NextAsmPage(), 0);
    EXPECT_EQ(messages, std::vector<int>{153});
    EXPECT_EQ(t->AsmPages().size(), 1u);
    t->SetListKind(3);
    EXPECT_EQ(t->NextAsmPage(), 0);
    EXPECT_EQ(t->GetLineCount(), 70);
    EXPECT_EQ(t->NextAsmPage(), 152);  // past the program's highest address
}

// Paging on: 1-4 bytes past the last row appends a page, 5 reloads there;
// the address right after a longer last instruction (x86's 7-byte mov) appends.
TEST_F(TableBuild, AppendOrReloadPastTheLastRow) {
    // The last row is the 64th instruction, at 0x1000 + 63 * size. With size 7, 7 bytes past it is
    // the very next instruction and appends; 14 bytes past skips one and reloads.
    const struct {
        unsigned size, past;
        bool appends;
    } cases[] = {{1, 1, true}, {1, 4, true}, {1, 5, false}, {7, 7, true}, {7, 14, false}};
    for (const auto& c : cases) {
        fake.code.clear();
        for (std::uint64_t a = 0x1000; a < 0x1000 + 100 * c.size; a += c.size) fake.code.push_back({a, "db"});
        // A new controller drops the pages of the previous case, so the page count below starts
        // from one.
        ctrl = std::make_unique<ProgCtrl>("~tempasm1.tmp", "/tmp/~tempasm1");
        ctrl->SetPrograms(&fake, nullptr);
        ProgTbl* t = ctrl->OpenTblOfAdr(0x1000, 3, true, fake.tag, false);
        ASSERT_NE(t, nullptr);
        std::uint64_t last = 0, first = 0;
        ASSERT_TRUE(t->GetLastAsmAdr(last));
        EXPECT_EQ(last, 0x1000u + 63 * c.size);
        EXPECT_EQ(t->ShowAsmAdr(last + c.past, 4, false), 1) << c.size << " " << c.past;
        t->GetFirstAsmAdr(first);
        // The return value is 1 both ways, so the outcome is read from the pages: appending keeps
        // 0x1000 as first address and gives two pages, reloading leaves one that starts at the
        // requested address.
        EXPECT_EQ(t->AsmPages().size(), c.appends ? 2u : 1u) << c.size << " " << c.past;
        EXPECT_EQ(first, c.appends ? 0x1000u : last + c.past) << c.size << " " << c.past;
    }
}

TEST_F(TableBuild, LineOfAddressCodes) {
    for (std::uint64_t a = 0x1000; a < 0x1040; a += 4) fake.code.push_back({a, "nop"});
    ProgTbl* t = ctrl->OpenTblOfAdr(0x1010, 3, true, fake.tag, false);
    ASSERT_NE(t, nullptr);
    ProgTbl empty;
    int index = -7;
    // The table starts at 0x1010, so 0x100c is before it although the program has code there, and
    // 0x1018 is row (0x1018 - 0x1010) / 4 = 2. Kinds 0 and 4 give 19, and a table without rows
    // gives 14 or 15 depending on the kind. On failure index is left alone.
    const struct {
        ProgTbl* table;
        std::uint64_t address;
        int kind, code, index;
    } cases[] = {
        {&empty, 0x1010, 1, 14, -7},  {&empty, 0x1010, 2, 15, -7}, {&empty, 0x1010, 3, 15, -7},
        {t, 0x100c, 3, 17, -7},       {t, 0x1040, 3, 18, -7},     {t, 0x1011, 3, 21, -7},
        {t, 0x1018, 3, 0, 2},         {t, 0x1018, 4, 19, -7},     {t, 0x1018, 0, 19, -7},
    };
    for (const auto& c : cases) {
        index = -7;
        EXPECT_EQ(c.table->GetLineOfAdr(index, c.address, c.kind), c.code) << std::hex << c.address << " " << c.kind;
        EXPECT_EQ(index, c.index);
    }
}

TEST_F(TableBuild, AddressOutsideTheCodeRecordsTheError) {
    fake.code = {{0x1000, "nop"}};
    EXPECT_EQ(ctrl->OpenTblOfAdr(0x9000, 3, true, fake.tag, false), nullptr);
    // A null table carries no reason of its own; the controller keeps the code and the address
    // that failed for the caller to read.
    EXPECT_EQ(ctrl->errorCode, -1);
    EXPECT_EQ(ctrl->failedAddress, 0x9000u);
}

}  // namespace

namespace {

// A source that cannot be found opens the instructions of the line instead.
TEST_P(ListingTables, UnresolvableSourceShowsTheLinesInstructions) {
    OpenBuild(GetParam(), "no-such-folder");
    std::uint64_t first = 0;
    for (const OracleInsn& i : ObjdumpLines(elf))
        if (i.file.find("src/main.c") != std::string::npos && i.line == 5) {
            first = i.address;
            break;
        }
    ASSERT_NE(first, 0u);
    std::string recorded;
    ASSERT_EQ(program->GetDSrcName(first, recorded), 0);
    ProgTbl* t = ctrl->OpenTblOfFile(recorded, tag, 0, 3, 4);
    ASSERT_NE(t, nullptr);
    // The result is the controller's own disassembly table and not one of the source tables, so
    // callers cannot assume the returned table has source text.
    EXPECT_EQ(t, &ctrl->AsmTable(0));
    std::uint64_t shown = 0;
    ASSERT_TRUE(t->GetFirstAsmAdr(shown));
    EXPECT_EQ(shown, first);
}

// The disassembly table shows the build of the request's tag: build 2's
// changed function is build 2's code.
TEST(ListingTwoBuilds, DisassemblyOfTheRequestedBuild) {
    // The two programs are reached through global instances, so the state is reset before and
    // after to keep other tests from seeing these builds.
    ResetZpProgramGlobalsForTest();
    ZpRegisterStandardReaders();
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    CZpProgram& b2 = ZPManager::Instance().Comparison();
    const std::string e1 = Fixture("arm/thumb-c-O0.elf"), e2 = Fixture("arm/thumb-c-O2.elf");
    b1.Open(e1);
    b1.StartAnalysis(false);
    CZpParam param;
    param.partner = &b1;
    b2.Open(e2, &param);
    b2.StartAnalysis(false);
    {
        // The enclosing block ends the controller and both adapters before the programs they refer
        // to are closed. Within it the controller is declared last and so goes first.
        auto p1 = MakeZpListingProgram(b1, true), p2 = MakeZpListingProgram(b2, false);
        ProgCtrl ctrl("~tempasm1.tmp", "/tmp/~tempasm1");
        ctrl.SetPrograms(p1.get(), p2.get());
        EXPECT_EQ(p2->Tag(), "thumb-c-O2.elfDst");
        const auto f2 = Functions(e2);
        const std::uint64_t main2 = f2.at("main").value & ~1ull;
        ProgTbl* t = ctrl.OpenTblOfAdr(main2, 3, true, p2->Tag(), false);
        ASSERT_NE(t, nullptr);
        TblAsmPage whole;
        ASSERT_TRUE(t->SetTblAsmPageForOneFunc(main2, whole));
        std::vector<std::uint64_t> expected;
        for (const OracleInsn& i : ObjdumpLines(e2))
            if (i.address >= main2 && i.address < main2 + f2.at("main").size) expected.push_back(i.address);
        EXPECT_EQ(RowsOf(whole), expected);
        // Confirms that main differs in size between the builds; if it did not, showing build 1's
        // code by mistake would be harder to notice.
        EXPECT_NE(Functions(e1).at("main").size, f2.at("main").size);
    }
    b2.Close();
    b1.Close();
    ResetZpProgramGlobalsForTest();
}

}  // namespace

namespace {

// Paging on through an address without a source inside the file's code (a
// literal pool between its functions); another file's code still ends it.
TEST(ListingPaging, PoolInsideTheFileDoesNotSplitIt) {
    TableProgram fake;
    ProgCtrl ctrl("~tempasm1.tmp", "/tmp/~tempasm1");
    ctrl.SetPrograms(&fake, nullptr);
    const std::string dir = ::testing::TempDir() + "pool-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string a = dir + "/a.c", b = dir + "/b.c";
    std::ofstream(a) << "x\n";
    std::ofstream(b) << "y\n";
    // Instructions are 2 bytes apart: 0 to 63 fill the first page, 64 to 69 from 0x1080 on have no
    // source, 70 to 139 belong to a.c again and 140 to 149 to b.c. The second page therefore
    // starts exactly on the pool.
    for (std::uint64_t i = 0; i < 150; ++i) {
        const std::uint64_t addr = 0x1000 + 2 * i;
        const bool pool = i >= 64 && i < 70;
        fake.code.push_back({addr, "op", pool ? "" : (i < 140 ? "/rec/a.c" : "/rec/b.c"), 1});
    }
    fake.files = {{1, "/rec/a.c"}, {2, "/rec/b.c"}};
    fake.translation.AddPathPair("/rec/", dir + "/", false, false);
    ProgTbl* t = ctrl.OpenTblOfFile(a, fake.tag, 0, 3, 0);
    ASSERT_NE(t, nullptr);
    // Must come before the paging loop: in PageMovesAtTheEdges, kind 1 returns 0 without adding a
    // page, which would keep such a loop running.
    t->SetListKind(3);
    EXPECT_EQ(t->GetLineCount(), 64);
    EXPECT_EQ(t->NextAsmPage(), 0);  // from the pool on
    EXPECT_GT(t->GetLineCount(), 64);
    while (t->NextAsmPage() == 0) {
    }
    std::uint64_t last = 0;
    ASSERT_TRUE(t->GetLastAsmAdr(last));
    // Instruction 139 at 0x1116 is the last of a.c, so paging went through the pool but stopped
    // before b.c at 0x1118.
    EXPECT_EQ(last, 0x1000u + 2 * 139);  // b.c's code is not a.c's
    std::filesystem::remove_all(dir);
}

}  // namespace
