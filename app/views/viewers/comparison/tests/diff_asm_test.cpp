/*
 * Shows one function from two builds in the comparison frame and holds both panes against what
 * objdump prints for the same addresses. A shared fixture opens the two ELF files as programs 0
 * and 1 and makes a listing program from each. The tests hand these to the frame with the
 * function's start addresses, then diff, reset the marks and refresh, in that order, before they
 * read rows, hunks or pixels. One pair of builds is Thumb code at two optimization levels, the
 * other x86-64 code with one changed constant.
 */
#include "views/viewers/comparison/diff_frame.h"

#include "views/viewers/comparison/diff_pane.h"
#include "views/viewers/comparison/overview_bar.h"
#include "views/viewers/listing/tests/listing_fixture.h"
#include "views/viewers/textview/text_window.h"
#include "framework/zep_commands.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace {

using listing_test::Fixture;

// Two builds open in the library, each with its listing program.
class TwoBuilds : public ::testing::Test {
protected:
    // Only the pointers are kept, so the arguments must outlive the fixture; both derived fixtures
    // pass string literals.
    TwoBuilds(const char* build1, const char* build2) : paths{build1, build2} {}
    void SetUp() override {
        SetDiffProgram(outside::Path("diff"));
        ResetZpProgramGlobalsForTest();
        // The readers are registered after the reset of the program globals and before the first
        // Open.
        ZpRegisterStandardReaders();
        for (int b = 0; b < 2; ++b) {
            elf[b] = Fixture(paths[b]);
            CZpProgram& p = ZPManager::Instance().Program(b);
            p.Open(elf[b]);
            p.StartAnalysis(false);
            program[b] = MakeZpListingProgram(p, b == 0);
        }
    }
    // Each listing program goes before the program it was made from is closed. The diff path is
    // process-wide, so it is set back for the tests that follow.
    void TearDown() override {
        for (int b = 0; b < 2; ++b) {
            program[b].reset();
            ZPManager::Instance().Program(b).Close();
        }
        ResetZpProgramGlobalsForTest();
        SetDiffProgram("/usr/bin/diff");
    }
    const char* paths[2];
    std::string elf[2];
    // Owned here; a frame gets the raw pointers. Each frame is local to its test body and so is
    // gone before TearDown releases these.
    std::unique_ptr<ListingProgram> program[2];
};

class DiffAsm : public TwoBuilds {
protected:
    DiffAsm() : TwoBuilds("arm/thumb-c-O0.elf", "arm/thumb-c-O2.elf") {}
};

TEST_F(DiffAsm, PanesHoldEachBuildsFunctionAsObjdumpSeesIt) {
    CDiffFrm frame;
    frame.resize(1400, 700);
    frame.show();
    QApplication::processEvents();
    std::uint64_t start[2];
    std::size_t instructions[2];
    std::string comment[2];
    for (int b = 0; b < 2; ++b) {
        const auto functions = listing_test::Functions(elf[b]);
        ASSERT_TRUE(functions.count("leaf_add"));
        // A symbol value of 0x8001 gives a start of 0x8000. The size is added to the cleared
        // address, so the end is not one byte too far.
        start[b] = functions.at("leaf_add").value & ~1ull;  // Thumb marks bit 0
        const std::uint64_t end = start[b] + functions.at("leaf_add").size;
        instructions[b] = 0;
        // The comparison adds 1 for each instruction in the half-open range, so one that starts
        // exactly at end belongs to the next function.
        for (const auto& i : listing_test::ObjdumpLines(elf[b])) instructions[b] += i.address >= start[b] && i.address < end;
        // Without this, an empty objdump result would match an empty pane and the test would prove
        // nothing.
        ASSERT_GT(instructions[b], 0u);
        ZPManager::Instance().Program(b).GetCommentStartInCompareDisASM(comment[b]);
    }
    frame.SetCommentStarts(comment[0], comment[1]);
    ASSERT_TRUE(frame.SetFunctionListings(program[0].get(), start[0], program[1].get(), start[1]));
    frame.DiffWholeFiles();
    frame.ResetDiffMarks();
    frame.RefreshPanes();
    QApplication::processEvents();
    CDiffView* panes[2] = {frame.LeftPane(), frame.RightPane()};
    for (int b = 0; b < 2; ++b)
        EXPECT_EQ(std::size_t(frame.Comparison().side[b].lineCount), instructions[b]) << "build " << b + 1;
    ASSERT_FALSE(frame.Comparison().hunks.empty()) << "-O0 and -O2 differ";
    // The builds have different code, yet both panes must show equally many rows: filler rows
    // stand opposite lines that one side lacks.
    EXPECT_EQ(panes[0]->DisplayLineCount(), panes[1]->DisplayLineCount());
    const QImage image = frame.grab().toImage();
    QDir().mkpath(QString::fromUtf8(QUARRIN_TEST_OUTPUT));
    ASSERT_TRUE(image.save((QString::fromUtf8(QUARRIN_TEST_OUTPUT) + QStringLiteral("/diff_asm.png"))));
    // The mask drops the alpha byte, so only red, green and blue are compared.
    EXPECT_EQ(image.pixel(frame.OverviewBar()->mapTo(&frame, QPoint(1, 1))) & 0xFFFFFF, 0xE8E8F4u);
    EXPECT_FALSE(frame.IsCommandEnabled(ZEP_ID_DIFF_FIRST)) << "nothing above the first difference";
    EXPECT_TRUE(frame.OnCommand(ZEP_ID_DIFF_CURRENT));
    EXPECT_EQ(frame.CurrentHunk(), 0);
}

}  // namespace

namespace {

// objdump -d of the function at [start, end): address and code bytes of each instruction.
std::vector<std::pair<std::uint64_t, std::string>> ObjdumpBytes(const std::string& elf, std::uint64_t start,
                                                                 std::uint64_t end) {
    std::vector<std::pair<std::uint64_t, std::string>> out;
    // An x86 instruction has at most 15 bytes, so a width of 16 keeps each on one row. Narrower
    // rows would wrap long instructions onto a second row with its own address, which would count
    // as another instruction.
    std::istringstream text(outside::Output({"objdump", "-d", "--insn-width=16", elf}));
    for (std::string row; std::getline(text, row);) {
        const std::size_t colon = row.find(":\t");
        if (colon == std::string::npos) continue;
        char* stop = nullptr;
        const std::uint64_t a = std::strtoull(row.c_str(), &stop, 16);
        // The number has to end exactly at the colon. This drops rows that contain a colon and tab
        // but do not begin with a plain hexadecimal address.
        if (stop != row.c_str() + colon || a < start || a >= end) continue;
        const std::size_t tab = row.find('\t', colon + 2);
        // With the colon at 4 and the next tab at 18, the bytes are the 12 characters from 6. A
        // row without a second tab has bytes only, and they run to its end.
        std::string bytes = row.substr(colon + 2, tab == std::string::npos ? std::string::npos : tab - colon - 2);
        bytes.erase(std::remove(bytes.begin(), bytes.end(), ' '), bytes.end());
        out.emplace_back(a, bytes);
    }
    return out;
}

// Brings code bytes to one spelling, so that "48 89 E5" and "4889e5" compare equal. Null becomes
// an empty string. The cast matters because tolower is undefined for negative char values.
std::string Compact(const char* text) {
    std::string s = text ? text : "";
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; }), s.end());
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Two x86-64 builds of a function whose constant changed: each pane is a
// disassembly listing whose address and code-byte columns read as objdump's.
class DiffAsmX86 : public TwoBuilds {
protected:
    DiffAsmX86() : TwoBuilds("cmatch/v1.elf", "cmatch/v2.elf") {}
};

TEST_F(DiffAsmX86, PanesShowAddressesAndCodeBytesOfTheFunction) {
    CDiffFrm frame;
    frame.resize(1400, 500);
    frame.show();
    QApplication::processEvents();
    std::uint64_t start[2];
    std::vector<std::pair<std::uint64_t, std::string>> oracle[2];
    for (int b = 0; b < 2; ++b) {
        const auto functions = listing_test::Functions(elf[b]);
        ASSERT_TRUE(functions.count("fn_0_5"));
        start[b] = functions.at("fn_0_5").value;
        oracle[b] = ObjdumpBytes(elf[b], start[b], start[b] + functions.at("fn_0_5").size);
        // The difference is expected at row 2, so a shorter function could not hold it.
        ASSERT_GE(oracle[b].size(), 4u);
    }
    ASSERT_TRUE(frame.SetFunctionListings(program[0].get(), start[0], program[1].get(), start[1]));
    frame.DiffWholeFiles();
    frame.ResetDiffMarks();
    frame.RefreshPanes();
    QApplication::processEvents();
    CDiffView* panes[2] = {frame.LeftPane(), frame.RightPane()};
    for (int b = 0; b < 2; ++b) {
        CFileItem* t = panes[b]->Viewer().TextWindow();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetListingKind(), 3) << b;
        // This must stop the test on a mismatch, since the loop below uses the pane's row number
        // as an index into the oracle.
        ASSERT_EQ(std::size_t(t->GetLineCount()), oracle[b].size()) << b;
        for (int r = 0; r < t->GetLineCount(); ++r) {
            char* stop = nullptr;
            const char* label = t->GetLabelText(r);
            ASSERT_NE(label, nullptr);
            // Parsing stops at the first character that is no hexadecimal digit, so a suffix after
            // the address in the label does not matter.
            EXPECT_EQ(std::strtoull(label, &stop, 16), oracle[b][std::size_t(r)].first) << b << " row " << r;
            EXPECT_EQ(Compact(t->GetDataText(r)), oracle[b][std::size_t(r)].second) << b << " row " << r;
            EXPECT_EQ(frame.Comparison().side[b].rowAddresses[std::size_t(r)], oracle[b][std::size_t(r)].first);
        }
    }
    // Only the changed constant differs.
    ASSERT_EQ(frame.Comparison().hunks.size(), 1u);
    EXPECT_EQ(frame.Comparison().hunks[0].kind, DiffLines::Changed);
    // Lines count from 0, so this is the third instruction of the function.
    EXPECT_EQ(frame.Comparison().hunks[0].first1, 2);
    const QImage image = frame.grab().toImage();
    ASSERT_TRUE(image.save(QString::fromUtf8(QUARRIN_TEST_OUTPUT) + QStringLiteral("/diff_asm_x86.png")));
}

}  // namespace
