/*
 * Tests the viewer's text model, CFileItem, without a window: reading a file, converting its
 * encoding to Shift-JIS, splitting it into rows and words and moving the cursor. A test writes
 * exact bytes to a temporary file, loads it as source (kind 1) and asks for the rows. The encoding
 * setting and the keywords live in the one CMViewWin instance that tests share, so the fixture
 * resets both before a test; kanji 0 leaves the encoding to detection. The last test reads viewer
 * settings from profile files into CMViewWin objects of its own.
 */
#include "views/viewers/textview/text_window.h"
#include "views/viewers/textview/viewer_settings.h"
#include "views/viewers/listing/prog_ctrl.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <filesystem>
#include <fstream>

#include "platform/profile.h"

namespace {

namespace fs = std::filesystem;

// Gives an empty string if iconv lacks the encoding or cannot convert the text, so callers check
// the result before they compare with it. The buffer of four bytes per input byte plus 16 leaves
// room for escape sequences.
std::string Convert(const std::string& text, const char* to, const char* from = "UTF-8") {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return {};
    std::string in = text, out(text.size() * 4 + 16, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    const size_t rc = iconv(cd, &ip, &il, &op, &ol);
    // The flush below needs its own count of free bytes, and the result is cut by that count. A
    // text that ends in Japanese in ISO-2022-JP would otherwise lack its closing escape sequence.
    size_t fl = ol;
    iconv(cd, nullptr, nullptr, &op, &fl);  // the shift back to ASCII
    iconv_close(cd);
    if (rc == size_t(-1)) return {};
    out.resize(out.size() - fl);
    return out;
}

class TextWindow : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(::testing::TempDir()) / ("textwin-" + std::to_string(::getpid()));
        fs::create_directories(root);
        ctrl = std::make_unique<ProgCtrl>("~tempasm1.tmp", "/tmp/~tempasm1");
        CMViewWin::Instance().kanji = 0;
        CMViewWin::Instance().keywords.clear();
    }
    void TearDown() override {
        CMViewWin::Instance().kanji = 0;
        fs::remove_all(root);
    }
    // Binary mode, so the bytes arrive on disk unchanged. Callers may pass c_str() of the result
    // straight to LoadText, because the temporary string lives until that call has returned.
    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path p = root / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    std::vector<std::string> Lines(CFileItem& item) {
        std::vector<std::string> out;
        for (int i = 0; i < item.GetLineCount(); ++i) {
            std::string t;
            item.GetLineText(i, t);
            out.push_back(t);
        }
        return out;
    }
    fs::path root;
    std::unique_ptr<ProgCtrl> ctrl;
};

// The limit is 3000 characters: a row of exactly that length stays whole, one of 3001 is cut to
// 2999 and not to 3000.
TEST_F(TextWindow, LongRowsAreCut) {
    CFileItem item(ctrl.get());
    ASSERT_TRUE(item.LoadText(Write("long.c", std::string(3000, 'a') + "\n").c_str(), 1, -1, false, ""));
    EXPECT_EQ(Lines(item).at(0).size(), 3000u);
    EXPECT_FALSE(item.LineCut());
    ASSERT_TRUE(item.LoadText(Write("longer.c", std::string(3001, 'b') + "\n").c_str(), 1, -1, false, ""));
    EXPECT_EQ(Lines(item).at(0).size(), 2999u);
    EXPECT_TRUE(item.LineCut());
    ASSERT_TRUE(item.LoadText(Write("short.c", "x\n").c_str(), 1, -1, false, ""));
    EXPECT_TRUE(item.LineCut());  // stays set
    EXPECT_FALSE(item.LoadText((root / "missing.c").c_str(), 1, -1, false, ""));
}

// JIS X 0208 text in EUC-JP and ISO-2022-JP arrives as iconv's CP932 bytes.
TEST_F(TextWindow, JapaneseCodesDecodeToShiftJis) {
    const std::string utf8 = "int x; /* \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE6\xBC\xA2\xE5\xAD\x97 "
                             "\xE3\x81\xB2\xE3\x82\x89\xE3\x81\x8C\xE3\x81\xAA \xE3\x82\xAB\xE3\x83\x8A\xEF\xBC\x81 */";
    const std::string sjis = Convert(utf8, "CP932");
    ASSERT_FALSE(sjis.empty());
    // Makes sure each character maps both ways, so that a difference further down comes from the
    // loader and not from the sample text.
    ASSERT_EQ(Convert(sjis, "UTF-8", "CP932"), utf8);  // round trip
    const struct {
        const char* code;
        int setting;
    } cases[] = {{"EUC-JP", 3}, {"ISO-2022-JP", 2}};
    for (const auto& c : cases) {
        const std::string bytes = Convert(utf8, c.code);
        ASSERT_FALSE(bytes.empty()) << c.code;
        CMViewWin::Instance().kanji = c.setting;
        CFileItem item(ctrl.get());
        ASSERT_TRUE(item.LoadText(Write(std::string("j") + c.code + ".c", bytes + "\n").c_str(), 1, -1, false, ""));
        EXPECT_EQ(Lines(item).at(0), sjis) << c.code;
        EXPECT_STREQ(item.GetEncodingName(), c.setting == 3 ? "EUC-JP" : "JIS");
    }
    // UTF-8 to CP932 a character at a time.
    CMViewWin::Instance().kanji = 9;
    CFileItem item(ctrl.get());
    ASSERT_TRUE(item.LoadText(Write("u.c", "\xEF\xBB\xBF" + utf8 + "\n").c_str(), 1, -1, false, ""));
    EXPECT_EQ(Lines(item).at(0), sjis);
    // By the usual arithmetic, 0x24 is the fourth row from 0x21, so the lead byte is 0x81 + 3 / 2
    // = 0x82; in an even row the trail byte is 0x22 + 0x7E = 0xA0.
    EXPECT_EQ(JisToShiftJis(0x2422), 0x82A0u);  // あ
    EXPECT_EQ(JisToShiftJis(0x3021), 0x889Fu);  // 亜
    EXPECT_EQ(JisToShiftJis(0x7E7E), 0xEFFCu);
    // Both bytes lie below 0x21, where JIS X 0208 begins, and the answer is 0.
    EXPECT_EQ(JisToShiftJis(0x2020), 0u);
}

TEST_F(TextWindow, DetectedEncodingStaysUntilTheSettingChanges) {
    CFileItem item(ctrl.get());
    const std::string utf8 = "\xEF\xBB\xBF// \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n";
    ASSERT_TRUE(item.LoadText(Write("u8.c", utf8).c_str(), 1, -1, false, ""));
    EXPECT_STREQ(item.GetEncodingName(), "UTF-8");
    EXPECT_EQ(Lines(item).at(0).rfind("//", 0), 0u);  // no mark
    const std::string sjis = Convert("// \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7\xE3\x81\x99\n", "CP932");
    ASSERT_TRUE(item.LoadText(Write("sj.c", sjis).c_str(), 1, -1, false, ""));
    // Still the encoding found for the first file, although these bytes are Shift-JIS: with kanji
    // at 0 the item keeps what it once detected.
    EXPECT_STREQ(item.GetEncodingName(), "UTF-8");
    CMViewWin::Instance().kanji = 1;
    ASSERT_TRUE(item.LoadText(Write("sj2.c", sjis).c_str(), 1, -1, true, ""));
    EXPECT_STREQ(item.GetEncodingName(), "SJIS");
    CMViewWin::Instance().kanji = 0;
    // A new item, as the old one would hold on to its encoding. Plain ASCII fits several encodings
    // and is reported as SJIS.
    CFileItem ascii(ctrl.get());
    ASSERT_TRUE(ascii.LoadText(Write("a.c", "int a;\nint b;\n").c_str(), 1, -1, false, ""));
    EXPECT_STREQ(ascii.GetEncodingName(), "SJIS");
}

// Rows that end in the middle of a sequence: nothing is read past them.
TEST_F(TextWindow, BrokenSequencesStayInsideTheRow) {
    // The rows stop after a lead byte, within an escape sequence or after half a character. The
    // line end must not be taken for the missing byte, so two rows are expected.
    const struct {
        int setting;
        std::string bytes;
    } cases[] = {{4, "a\xE6\x97"}, {4, "\xFF\xFE\xC0"}, {2, "a\x1B"}, {2, "\x1B$B\x30"}, {3, "\xB0"},
                 {3, "\x8F\xB0\xA1"}, {1, "a\x82"}, {9, "\xE6\x97"}};
    for (const auto& c : cases) {
        CMViewWin::Instance().kanji = c.setting;
        CFileItem item(ctrl.get());
        // The second row starts with the escape sequence back to ASCII, so that its z is also
        // readable after a first row that switched to Japanese.
        ASSERT_TRUE(item.LoadText(Write("b.c", c.bytes + "\n" + "\x1B(Bz\n").c_str(), 1, -1, false, ""));
        ASSERT_EQ(item.GetLineCount(), 2);
        std::string t;
        // Two bytes of slack: for "a\xE6\x97", 3 bytes long, at most 5 may come back.
        EXPECT_LE(item.GetLineText(0, t), int(c.bytes.size()) + 2);
        item.GetLineText(1, t);
        EXPECT_EQ(t.back(), 'z');
    }
}

TEST_F(TextWindow, WordsByCommentSyntax) {
    const struct {
        const char* file;
        std::string text;
        std::vector<std::pair<int, std::string>> words;
    } cases[] = {
        {"a.c", "x = y; // note", {{0, "x"}, {0, " "}, {0, "="}, {0, " "}, {0, "y"}, {0, ";"}, {0, " "}, {2, "// note"}}},
        {"a.s", "mov r0 ; c", {{0, "mov"}, {0, " "}, {0, "r0"}, {0, " "}, {2, "; c"}}},
        {"a.s", "{ a;b }", {{0, "{"}, {0, " "}, {0, "a"}, {0, ";"}, {0, "b"}, {0, " "}, {0, "}"}}},
        {"a.c", "a /* b", {{0, "a"}, {0, " "}, {2, "/*"}, {2, " "}, {2, "b"}}},
    };
    for (const auto& c : cases) {
        CFileItem item(ctrl.get());
        ASSERT_TRUE(item.LoadText(Write(c.file, c.text + "\nnext */ z\n").c_str(), 1, -1, false, ""));
        std::vector<std::pair<int, std::string>> got;
        std::string w;
        for (int type = item.GetFirstWord(0, w); !w.empty(); type = item.GetNextWord(0, w)) got.emplace_back(type, w);
        EXPECT_EQ(got, c.words) << c.text;
    }
    // "/*" colours the next line as comment up to "*/".
    CFileItem item(ctrl.get());
    ASSERT_TRUE(item.LoadText(Write("b.c", "a /* b\nc d\ne */ f\n").c_str(), 1, -1, false, ""));
    std::string w;
    EXPECT_EQ(item.GetFirstWord(1, w), 2);
    EXPECT_EQ(item.GetNextWord(1, w), 2);
    EXPECT_EQ(item.GetFirstWord(2, w), 2);
    item.GetNextWord(2, w);
    EXPECT_EQ(item.GetNextWord(2, w), 2);  // "*/"
    item.GetNextWord(2, w);
    EXPECT_EQ(item.GetNextWord(2, w), 0);  // f
    EXPECT_EQ(w, "f");
}

TEST_F(TextWindow, TabWidthsAndWordAtAPosition) {
    CFileItem item(ctrl.get());
    // Widths that come out are 4, 8, 12 and 16: 3, 5, zero and negative values give 4, and 40 is
    // held at 16.
    const struct {
        int in, out;
    } widths[] = {{3, 4}, {8, 8}, {12, 12}, {16, 16}, {0, 4}, {-2, 4}, {40, 16}, {5, 4}};
    for (const auto& w : widths) {
        item.SetTabWidth(w.in);
        EXPECT_EQ(item.TabWidth(), w.out) << w.in;
    }
    item.SetTabWidth(4);
    ASSERT_TRUE(item.LoadText(Write("w.c", "  p->a.b[i].c = x::y;\n\tq\n").c_str(), 1, -1, false, ""));
    int start = -1;
    // Column 12 is the last c. With true the whole expression to its left is taken, back to p in
    // column 2, and the selection ends at 13, one past the c. With false, column 2 gives just p,
    // yet "::" still belongs to a name.
    EXPECT_EQ(item.GetWordAt(12, 0, start, true), "p->a.b[i].c");
    EXPECT_EQ(start, 2);
    int c = 0, l = 0;
    item.GetSelEnd(c, l);
    EXPECT_EQ(c, 13);
    EXPECT_EQ(item.GetWordAt(2, 0, start, false), "p");
    EXPECT_EQ(item.GetWordAt(1, 0, start, false), "");
    EXPECT_EQ(item.GetWordAt(19, 0, start, false), "x::y");
    std::string t;
    item.GetLineText(1, t);
    EXPECT_EQ(t, "    q");
}

TEST_F(TextWindow, CursorMovesAtTheEdges) {
    CFileItem empty(ctrl.get());
    ASSERT_TRUE(empty.LoadText(Write("e.c", "").c_str(), 1, -1, false, ""));
    empty.SetTopLine(5);
    // A file without rows has no valid line, so top and cursor stay at -1 whatever line is asked
    // for.
    EXPECT_EQ(empty.GetTopLine(), -1);
    EXPECT_EQ(empty.GetCursorLine(), -1);

    std::string text;
    for (int i = 0; i < 100; ++i) text += "l\n";
    CFileItem item(ctrl.get());
    ASSERT_TRUE(item.LoadText(Write("c.c", text).c_str(), 1, -1, false, ""));
    // The first argument picks the move: 3 to the end, 2 to the start, 1 by pages, 0 by lines. At
    // the end the top line is 100 - 30 = 70.
    EXPECT_EQ(item.MoveCursor(3, 30, 0), 99);
    EXPECT_EQ(item.GetTopLine(), 70);
    EXPECT_EQ(item.MoveCursor(0, 30, 1), 99);
    // A move that cannot go further leaves its mark here, 5 at the bottom and 6 at the top. The
    // test clears it by hand in between.
    EXPECT_EQ(item.edgeStatus, 5);
    item.edgeStatus = 0;
    item.SetCursorRow(5);
    EXPECT_EQ(item.MoveCursor(1, 30, 30), 99);  // a page down on the last page: the last line
    EXPECT_EQ(item.MoveCursor(2, 30, 0), 0);
    EXPECT_EQ(item.MoveCursor(0, 30, -1), 0);
    EXPECT_EQ(item.edgeStatus, 6);
}

TEST(ViewerSettings, ProfileValues) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("settings-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    {
        // Neither file exists yet, so the values checked here are the defaults.
        platform::ProfileFile win(dir / "win.ini"), app(dir / "app.ini");
        CMViewWin s;
        ASSERT_TRUE(s.LoadSettings(win, app));
        EXPECT_EQ(s.colours.colors, CMViewWin::DefaultColors().colors);
        EXPECT_EQ(s.colours.colors[CColorEnv::CommentFore], 0x7F00u);
        EXPECT_EQ(s.tabWidth, 4);
        EXPECT_EQ(s.font.charSet, 1);
        EXPECT_EQ(s.font.pitchAndFamily, 1);
    }
    // The first string has 30 characters, one short of eight fields of three digits with commas,
    // and the defaults stay. The second has 31: its first field sets italic to 1, its last the
    // pitch to 49.
    const struct {
        std::string byteinfo;
        int italic, pitch;
    } bytes[] = {{std::string("001,000,000,128,003,002,001,04"), 0, 1},  // 30: ignored
                 {std::string("001,000,000,128,003,002,001,049"), 1, 49}};
    for (const auto& b : bytes) {
        platform::ProfileFile win(dir / "win.ini"), app(dir / "app.ini");
        ASSERT_TRUE(app.WriteString("font info", "byteinfo", b.byteinfo));
        CMViewWin s;
        s.LoadSettings(win, app);
        EXPECT_EQ(s.font.italic, b.italic) << b.byteinfo.size();
        EXPECT_EQ(s.font.pitchAndFamily, b.pitch);
    }
    const struct {
        int size, tab;
    } tabs[] = {{0, 4}, {-3, 4}, {8, 8}, {40, 16}};
    for (const auto& t : tabs) {
        platform::ProfileFile win(dir / "win.ini"), app(dir / "app.ini");
        win.WriteInt("tab info", "size", t.size);
        win.WriteInt("color info", "comment fore", 0x123456);
        // A fresh object, so the values can only come from the file or the defaults, not from the
        // round before.
        CMViewWin s;
        s.LoadSettings(win, app);
        EXPECT_EQ(s.tabWidth, t.tab) << t.size;
        EXPECT_EQ(s.colours.colors[CColorEnv::CommentFore], 0x123456u);
    }
    // Keywords are compared with regard to case.
    CMViewWin s;
    s.keywords = {"int"};
    EXPECT_TRUE(s.IsKeyword("int"));
    EXPECT_FALSE(s.IsKeyword("INT"));
    fs::remove_all(dir);
}

}  // namespace
