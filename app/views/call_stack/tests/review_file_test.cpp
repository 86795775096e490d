/*
 * Checks how review marks, a tick and a memo for a row, pass between text, files and memory.
 * Parsing and formatting are compared directly; most of the folder tests then go through a
 * ReviewBook over a temporary project folder. The book reads a title's file on Open, keeps what
 * Store hands it when another title is opened, and writes the touched titles in SaveTouched. A
 * title stays touched until its save succeeds.
 */
#include "views/call_stack/review_file.h"

#include "platform/atomic_file.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {

// Files hold CP932 while the literals here are UTF-8, so expected bytes go through this.
std::string Cp932(const char* utf8) { return platform::FromUtf8(utf8, platform::Encoding::Cp932); }

TEST(ReviewFile, ReadsLinesOfBothForms) {
    struct Case {
        std::string text;
        ReviewLines want;
    };
    // A leading comma is skipped, and the memo is all the text after the next two, so it may hold
    // commas itself. A later line for the same row replaces the earlier one, as with row 3. In
    // "9--1" the first dash separates, leaving -1 as the second number.
    const Case cases[] = {
        {"7,1", {{{7, {7, true, ""}}}, {}}},
        {"7", {}},
        {",7,0,a,b", {{{7, {7, false, "a,b"}}}, {}}},
        {"4-2,0,memo", {{}, {{4, false, "memo", 2}}}},
        {"3,0,first\r\n\r\n3,1,second\r\n", {{{3, {3, true, "second"}}}, {}}},
        {"1,1,x\n2,0,y", {{{1, {1, true, "x"}}, {2, {2, false, "y"}}}, {}}},
        {"x,2,", {{{0, {0, true, ""}}}, {}}},  // numbers read like atoi
        {",,,", {}},
        {"5,0," + Cp932("未確認、要調査"), {{{5, {5, false, QStringLiteral("未確認、要調査")}}}, {}}},
        {"9--1,1,old", {{}, {{9, true, "old", -1}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseReviewText(c.text), c.want) << c.text;
}

TEST(ReviewFile, WritesRowOrderCrLfAndCp932) {
    ReviewLines lines;
    // Plain marks are written by row, 2 before 7, whatever order they were put in; the relative
    // ones follow in the order they were added, 4-2 before 0-0.
    lines.plain[7] = {7, true, ""};
    lines.plain[2] = {2, false, "a,b"};
    lines.relative.push_back({4, false, "memo", 2});
    lines.relative.push_back({0, true, QStringLiteral("影響あり café"), 0});
    const std::string text = FormatReviewText(lines);
    EXPECT_EQ(text, "2,0,a,b\r\n7,1,\r\n4-2,0,memo\r\n0-0,1," + Cp932("影響あり") + " caf?\r\n");
    // What is written reads back, but for the character CP932 has not.
    ReviewLines back = ParseReviewText(text);
    lines.relative[1].memo = QStringLiteral("影響あり caf?");
    EXPECT_EQ(back, lines);
}

class ReviewFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it cannot be a string literal.
        char dir[] = "/tmp/review_file_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    QString Folder() const { return QString::fromStdString(dir_.string()); }
    std::string FileOf(const QString& title) const {
        return platform::ReadFileWhole(ReviewFilePath(Folder(), title));
    }
    std::filesystem::path dir_;
};

TEST_F(ReviewFolder, MissingOrUnreadableFilesReadAsNoMarks) {
    EXPECT_TRUE(ReadReviewFile(dir_ / "none.csv").empty());
    // A folder in the file's place exists but cannot be read as a file; that too gives no marks
    // instead of an exception.
    std::filesystem::create_directories(dir_ / "folder.csv");
    EXPECT_TRUE(ReadReviewFile(dir_ / "folder.csv").empty());
}

TEST_F(ReviewFolder, EachTitleKeepsItsMarksAcrossSelections) {
    ReviewBook book;
    book.SetProjectFolder(Folder());
    ReviewLines b0;
    b0.plain[1] = {1, true, "from disk"};
    std::string error;
    ASSERT_TRUE(WriteReviewFile(ReviewFilePath(Folder(), "B"), b0, error)) << error;

    // Mark in A, select B (read from its file), mark there too, back to A.
    EXPECT_TRUE(book.Open("A", true).empty());
    ReviewLines a;
    a.plain[0] = {0, true, ""};
    a.relative.push_back({4, false, "member memo", 2});
    book.Store("A", a);
    ReviewLines b = book.Open("B", true);
    EXPECT_EQ(b, b0);
    b.plain[3] = {3, false, "second"};
    book.Store("B", b);
    EXPECT_EQ(book.Open("A", true), a);  // not read again, nothing lost

    std::vector<std::string> errors;
    ASSERT_TRUE(book.SaveTouched(errors));
    EXPECT_EQ(FileOf("A"), "0,1,\r\n4-2,0,member memo\r\n");
    EXPECT_EQ(FileOf("B"), "1,1,from disk\r\n3,0,second\r\n");
    EXPECT_FALSE(book.IsTouched("A"));
}

TEST_F(ReviewFolder, TitlesNameFoldersSafely) {
    const auto path = ReviewFilePath(Folder(), "../x/y");
    // Two levels up is the project folder itself, so the slashes and dots in the title neither
    // nest nor climb out of it.
    EXPECT_EQ(path.parent_path().parent_path(), dir_);
    EXPECT_EQ(path.filename(), "ReviewSupport_Partial.csv");
    EXPECT_EQ(ReviewFilePath(Folder(), QStringLiteral("影響グラフ")).parent_path().filename(), "影響グラフ");
}

TEST_F(ReviewFolder, ImpactGraphReadsTheOldFolderAndSavesUnderItsOwn) {
    const QString title = QStringLiteral("影響グラフ");
    const QString old = QStringLiteral("関数_変数 影響グラフ(影響個所のみ)");
    ReviewLines was;
    was.plain[2] = {2, true, "old"};
    std::string error;
    ASSERT_TRUE(WriteReviewFile(ReviewFilePath(Folder(), old), was, error));
    ReviewBook book;
    book.SetProjectFolder(Folder());
    // The graph has no file under its own title yet, so the marks come from the old folder. Saving
    // then writes under the new title and leaves the old file as it was.
    ReviewLines lines = book.Open(title, true);
    EXPECT_EQ(lines, was);
    lines.plain[2].memo = "new";
    book.Store(title, lines);
    std::vector<std::string> errors;
    ASSERT_TRUE(book.SaveTouched(errors));
    EXPECT_EQ(FileOf(title), "2,1,new\r\n");
    EXPECT_EQ(FileOf(old), "2,1,old\r\n");
}

TEST_F(ReviewFolder, AFailedSaveNamesThePathAndKeepsTheOldFile) {
    ReviewBook book;
    book.SetProjectFolder(Folder());
    ReviewLines lines;
    lines.plain[0] = {0, true, "x"};
    // The file's place is taken by a folder that holds something.
    const auto path = ReviewFilePath(Folder(), "T");
    std::filesystem::create_directories(path / "kept");
    book.Store("T", lines);
    std::vector<std::string> errors;
    EXPECT_FALSE(book.SaveTouched(errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(path.string()), std::string::npos) << errors[0];
    EXPECT_TRUE(std::filesystem::is_directory(path / "kept"));
    EXPECT_TRUE(book.IsTouched("T"));
    // A title whose folder cannot be made.
    std::ofstream(dir_ / "F") << "a file";
    book.Store("F", lines);
    errors.clear();
    EXPECT_FALSE(book.SaveTouched(errors));
    // T is still touched from the failed save and fails again, and F adds the second error.
    EXPECT_EQ(errors.size(), 2u);
}

}  // namespace
