/*
 * Checks the report line writer down to the bytes on disk. The fixture gives each test its own
 * folder; Written sends lines through OpenReportFile, ReportOutputW2S and CloseReportFile and
 * reads the file back only then, because the content is under its final name only after the close.
 * Other tests cover escaping, the head, the picture row and failures of opening and closing.
 */
#include "views/kits/reports/report_text.h"

#include "platform/atomic_file.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

std::u16string U(const char* utf8) { return platform::Utf8ToUtf16(utf8); }

// Shows bytes as two-digit hex with spaces between, so a mismatch in Shift_JIS output can be read
// in the test log. The loop variable has to be unsigned: a negative char would be widened and
// print as more than two digits, which `b` cannot hold.
std::string Hex(const std::string& bytes) {
    std::string out;
    char b[4];
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, out.empty() ? "%02X" : " %02X", c);
        out += b;
    }
    return out;
}

class ReportText : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so it needs a writable array and not a
        // literal.
        char dir[] = "/tmp/report_text_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // What the writer puts into a file for these lines.
    std::string Written(std::initializer_list<std::u16string_view> lines) {
        const auto path = dir_ / "r.html";
        std::string error;
        std::FILE* f = OpenReportFile(path, error);
        EXPECT_NE(f, nullptr) << error;
        // EXPECT_NE lets the run go on, so a null stream has to be turned away here; ASSERT_NE
        // cannot be used in a function that returns a value.
        if (!f) return {};
        for (auto line : lines) EXPECT_TRUE(ReportOutputW2S(f, line));
        EXPECT_TRUE(CloseReportFile(f, path, error)) << error;
        return platform::ReadFileWhole(path);
    }

    std::filesystem::path dir_;
};

TEST_F(ReportText, EscapesTheFiveHtmlCharacters) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"a<b&\"c'>", u"a&lt;b&amp;&quot;c&apos;&gt;"},
        {u"", u""},
        {U("plain テキスト"), U("plain テキスト")},
        {u"&amp;", u"&amp;amp;"},
        {std::u16string(u"kept\0<dropped>", 14), u"kept"},
        {u"x<y>::f", u"x&lt;y&gt;::f"},
    };
    for (const auto& [in, want] : cases) {
        std::u16string text = in;
        ConvertChars(text, kHtmlEscapeSet, kHtmlEscapeReplacements);
        EXPECT_EQ(text, want) << platform::Utf16ToUtf8(in);
        EXPECT_EQ(EscapeHtml(in), want);
    }
}

TEST_F(ReportText, ManyAmpersandsGrowFiveFold) {
    std::u16string text(5000, u'&');
    ConvertChars(text, kHtmlEscapeSet, kHtmlEscapeReplacements);
    // Each "&" turns into five characters: 5000 x 5 = 25000, well past the 6251 (5000 + 1250 + 1)
    // that ConvertChars reserves, so its output has to grow on the way.
    ASSERT_EQ(text.size(), 25000u);
    for (size_t i = 0; i < text.size(); i += 5) ASSERT_EQ(text.compare(i, 5, u"&amp;"), 0) << i;
}

TEST_F(ReportText, LinesAreCp932EndingInOneCrLf) {
    const std::pair<std::u16string, const char*> cases[] = {
        {U("パス"), "83 70 83 58 0D 0A"},
        {U("→"), "81 A8 0D 0A"},
        {u"", "0D 0A"},
        {U("影響消滅"), "89 65 8B BF 8F C1 96 C5 0D 0A"},
        // No CP932 form: the character becomes "?", the line stays.
        {U("café"), "63 61 66 3F 0D 0A"},
        {U("😀"), "3F 0D 0A"},
        {std::u16string(u"a\0b", 3), "61 0D 0A"},
    };
    for (const auto& [line, bytes] : cases) EXPECT_EQ(Hex(Written({line})), bytes) << platform::Utf16ToUtf8(line);
    EXPECT_EQ(Written({u"a", u"", u"b"}), "a\r\n\r\nb\r\n");
}

TEST_F(ReportText, HeadNamesTheCharsetFirst) {
    const auto path = dir_ / "h.html";
    std::string error;
    std::FILE* f = OpenReportFile(path, error);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(WriteReportHead(f));
    ASSERT_TRUE(CloseReportFile(f, path, error));
    EXPECT_EQ(platform::ReadFileWhole(path),
              "<html><head><meta charset=\"Shift_JIS\"><style type=\"text/css\">\r\n"
              "    img { max-width:100%; height:auto; }\r\n"
              "</style></head>\r\n");
}

TEST_F(ReportText, PictureRows) {
    EXPECT_EQ(ReportPictureRow(0, 1),
              u"<a href=\"Quarrin_Report_0_0.png\"><img border=\"0\" src=\"Quarrin_Report_0_0.png\" "
              u"width=\"100%\"></a><br>");
    // Three columns give 100 / 3 = 33 percent each, and the tile after the last must not appear.
    const std::u16string three = ReportPictureRow(2, 3);
    for (const char16_t* tile : {u"Quarrin_Report_2_0.png", u"Quarrin_Report_2_1.png", u"Quarrin_Report_2_2.png"})
        EXPECT_NE(three.find(tile), std::u16string::npos);
    EXPECT_EQ(three.find(u"Quarrin_Report_2_3"), std::u16string::npos);
    size_t widths = 0;
    for (size_t p = three.find(u"width=\"33%\""); p != std::u16string::npos; p = three.find(u"width=\"33%\"", p + 1))
        ++widths;
    EXPECT_EQ(widths, 3u);
}

TEST_F(ReportText, FailuresNameThePathAndTheReason) {
    std::string error;
    const auto missing = dir_ / "no-such-folder" / "ReportPart.html";
    EXPECT_EQ(OpenReportFile(missing, error), nullptr);
    EXPECT_NE(error.find(missing.string()), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;

    // A full disk: the lines are buffered, the loss shows when the file closes.
    std::FILE* full = OpenReportFile("/dev/full", error);
    // /dev/full is a device, so OpenReportFile opens it directly without a cookie, and the loss is
    // found by the flush in CloseReportFile, not by CookieWrite.
    ASSERT_NE(full, nullptr);
    for (int i = 0; i < 10; ++i) ReportOutputW2S(full, u"<tr><td>row</td></tr>");
    // The failed open above left its text in `error`; clearing it makes sure the checks below see
    // what CloseReportFile wrote.
    error.clear();
    EXPECT_FALSE(CloseReportFile(full, "/dev/full", error));
    EXPECT_NE(error.find("/dev/full"), std::string::npos);
    EXPECT_NE(error.find("No space"), std::string::npos) << error;
}

}  // namespace
