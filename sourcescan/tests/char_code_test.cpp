#include <gtest/gtest.h>

#include "char_code.h"
#include "test_helpers.h"

namespace {

std::string Bytes(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

struct LineCase {
    const char* name;
    std::string line;
    CharCodeScores scores;
    int code;  // of a file holding just this line; -1 when not checked
};

TEST(CharCodeDetection, ScoresOneLineFilesAndPicksTheCode)
{
    const std::vector<LineCase> cases = {
        {"hiragana in Shift-JIS", Bytes({0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4, 0x82, 0xA6, 0x82, 0xA8}), {8, -10, -10, -10}, 1},
        {"hiragana in EUC-JP", Bytes({0xA4, 0xA2, 0xA4, 0xA4, 0xA4, 0xA6, 0xA4, 0xA8, 0xA4, 0xAA}), {9, -10, 10, -10}, 3},
        {"hiragana in UTF-8",
         Bytes({0xE3, 0x81, 0x82, 0xE3, 0x81, 0x84, 0xE3, 0x81, 0x86, 0xE3, 0x81, 0x88, 0xE3, 0x81, 0x8A}),
         {13, -15, -15, 15}, 4},
        {"hiragana in ISO-2022-JP",
         Bytes({0x1B, 0x24, 0x42, 0x24, 0x22, 0x24, 0x24, 0x24, 0x26, 0x24, 0x28, 0x24, 0x2A, 0x1B, 0x28, 0x42}),
         {0, 6, 0, 0}, 2},
        {"half-width katakana", Bytes({0xB1, 0xB2, 0xB3}), {2, -3, 1, -3}, 1},
        {"four-byte UTF-8", Bytes({0xF0, 0x9F, 0x98, 0x80}), {2, -4, -4, -4}, 1},
        {"overlong pair", Bytes({0xC0, 0x80}), {0, -2, -2, -2}, 0},
        {"surrogate", Bytes({0xED, 0xA0, 0x80}), {1, -3, -3, -3}, 1},
        {"lone ESC", Bytes({'a', 0x1B, 'b'}), {0, 1, 0, 0}, 2},
        {"ascii", "int main(void) { return 0; }", {0, 0, 0, 0}, 0},
        {"empty", "", {0, 0, 0, 0}, 0},
    };
    sstest::TempDir dir;
    for (const auto& c : cases) {
        EXPECT_EQ(ScoreCharCodes(c.line), c.scores) << c.name;
        const std::string path = dir.Write("one.c", c.line);
        EXPECT_EQ(DetectFileCharCode(path), c.code) << c.name;
        // CR LF line ends give the same code.
        const std::string crlf = dir.Write("crlf.c", c.line + "\r\n" + c.line + "\r\n");
        EXPECT_EQ(DetectFileCharCode(crlf), c.code) << c.name << " (CR LF)";
    }
}

TEST(CharCodeDetection, Utf8ThreeByteLeadWithoutContinuationTakesSingleSteps)
{
    const std::string line = Bytes({0xE3, 0x80, 0xC1});
    EXPECT_EQ(ScoreUtf8Line(reinterpret_cast<const unsigned char*>(line.data()), line.size()), -3);
    EXPECT_EQ(ScoreCharCodes(line)[3], -3);
}

TEST(CharCodeDetection, TiesGoToTheLowerCode)
{
    EXPECT_EQ(DecideCharCode({4, 0, 4, 0}), 1);
    EXPECT_EQ(DecideCharCode({0, 0, 5, 5}), 3);
    EXPECT_EQ(DecideCharCode({2, 2, 2, 2}), 1);
    EXPECT_EQ(DecideCharCode({0, 0, 0, 0}), 0);
    EXPECT_EQ(DecideCharCode({-1, -2, -1, -5}), 0);
    EXPECT_EQ(DecideCharCode({1, 3, 2, 3}), 2);
}

TEST(CharCodeDetection, LinesAreScoredOneByOne)
{
    // A lead byte that ends line 1 costs a penalty; line 2 starts afresh.
    const std::string file = "a" + Bytes({0x82}) + "\n" + Bytes({0xA0, 'b'}) + "\n";
    EXPECT_EQ(ScoreCharCodes("a" + Bytes({0x82}))[0], 0);  // 'a' earns 1, the lead byte costs 1
    EXPECT_EQ(ScoreCharCodes(Bytes({0xA0, 'b'}))[0], -1);
    sstest::TempDir dir;
    const std::string joined = dir.Write("joined.c", "a" + Bytes({0x82, 0xA0, 'b'}) + "\n");
    const std::string split = dir.Write("split.c", file);
    // Joined, 82 A0 is one character: S = 1 ('a' before it); split, S = 0 + -1.
    EXPECT_EQ(ScoreCharCodes("a" + Bytes({0x82, 0xA0, 'b'}))[0], 1);
    EXPECT_EQ(DetectFileCharCode(joined), 1);
    EXPECT_EQ(DetectFileCharCode(split), 0);
}

// The file is read in pieces; a line that crosses from one piece into the
// next, or is longer than a piece, is still scored as one line.
TEST(CharCodeDetection, LinesAcrossReadPiecesScoreWhole)
{
    const std::string joined = "a" + Bytes({0x82, 0xA0, 'b'});  // S 1 whole, S -1 when cut after 0x82
    const std::string euc = Bytes({0xA4, 0xA2, 0xA4, 0xA4});
    struct Case {
        const char* name;
        std::vector<std::string> lines;  // each written with an LF but the last
        bool lastHasLf;
    };
    std::vector<Case> cases;
    for (std::size_t lead : {16380u, 16381u, 16382u, 16383u, 16384u, 32766u})
        cases.push_back({"pair across a piece end", {std::string(lead - 1, 'x'), joined}, true});
    cases.push_back({"line longer than two pieces", {"y", std::string(40000, 'z') + joined + euc}, true});
    cases.push_back({"long last line without LF", {std::string(20000, 'q') + "\r", std::string(30000, 'w') + joined}, false});
    sstest::TempDir dir;
    for (const Case& c : cases) {
        std::string file;
        CharCodeScores sums{0, 0, 0, 0};
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            file += c.lines[i];
            if (i + 1 < c.lines.size() || c.lastHasLf)
                file += "\n";
            std::string line = c.lines[i];
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const CharCodeScores s = ScoreCharCodes(line);
            for (int k = 0; k < 4; ++k)
                sums[k] += s[k];
        }
        EXPECT_EQ(DetectFileCharCode(dir.Write("long.c", file)), DecideCharCode(sums)) << c.name;
    }
    // The first case's answer is the whole pair's.
    EXPECT_EQ(DetectFileCharCode(dir.Write("edge.c", std::string(16383, 'x') + "\n" + joined + "\n")), 1);
}

// Plain bytes are skipped in blocks: a scoring byte is found at any offset.
TEST(CharCodeDetection, ScoringBytesAreFoundAtEveryOffset)
{
    sstest::TempDir dir;
    for (const std::string& mark : {Bytes({0x82, 0xA0}), Bytes({0x1B, 0x24, 0x42, 0x24, 0x22}), Bytes({0xE3, 0x81, 0x82})})
        for (std::size_t at = 0; at < 72; ++at) {
            const std::string line = std::string(at, 'a') + mark + std::string(9, 'b');
            EXPECT_EQ(DetectFileCharCode(dir.Write("at.c", line + "\n")), DecideCharCode(ScoreCharCodes(line)))
                << "offset " << at;
        }
}

TEST(CharCodeDetection, SumsOverLines)
{
    sstest::TempDir dir;
    // Shift-JIS line (8) plus EUC-JP line (S 9, E 10): S 17, E 0 → Shift-JIS.
    const std::string sjis = Bytes({0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4, 0x82, 0xA6, 0x82, 0xA8});
    const std::string euc = Bytes({0xA4, 0xA2, 0xA4, 0xA4, 0xA4, 0xA6, 0xA4, 0xA8, 0xA4, 0xAA});
    EXPECT_EQ(DetectFileCharCode(dir.Write("mixed.c", sjis + "\n" + euc + "\n")), 1);
}

TEST(CharCodeDetection, UnopenableSourceRaises15WithThePath)
{
    sstest::TempDir dir;
    for (const std::string& path : {std::string(""), dir.path() + "/missing.c", dir.path()}) {
        try {
            DetectFileCharCode(path);
            ADD_FAILURE() << "no exception for " << path;
        } catch (const MyException& e) {
            EXPECT_EQ(e.m_number, 15u);
            EXPECT_EQ(e.m_args, std::vector<std::string>{path});
        }
    }
}

}  // namespace
