/*
 * Checks the error texts and the ways of reporting them, from the numbered table through
 * placeholder filling to the line that lands on stderr. The reporting functions share global
 * state, namely the last error number and the program name, so the tests that print reset it first
 * and then capture the streams. Expected lines are compared whole, blanks and newline included, so
 * a change to a table text or a prefix has to be made here too.
 */
#include <gtest/gtest.h>

#include "my_errors.h"
#include "test_helpers.h"

namespace {

TEST(ErrorTable, HoldsTheFixedTexts)
{
    const std::vector<std::pair<int, std::string>> cases = {
        {0, ""},
        {15, "Failed to source file open(%1%)"},
        {17, "Block nest mismatched(%1%:%2%)"},
        {18, "Block nest mismatched(%1%:%2%, %3%:%4%)"},
        {19, "Expected `}` at the end of source "},
        {28, "HOOK_PATH not found"},
        {82, "Macro file can not be open.(%1%)"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(GetErrorText(n), text) << n;
    // A null pointer marks a number outside the table, on either side. Number 0 is inside it and
    // yields an empty string, so callers can tell "no text" from "no such number".
    EXPECT_EQ(GetErrorText(83), nullptr);
    EXPECT_EQ(GetErrorText(-1), nullptr);
    for (int n = 0; n < kErrorTableSize; ++n)
        EXPECT_NE(GetErrorText(n), nullptr) << n;
}

TEST(CountPlaceholders, CountsSingleDigitPlaceholders)
{
    // Repeats count separately, so "%1%%1%" gives 2. A placeholder is one digit between two
    // percent signs, which is why "%12%", "%%" and "%a%" give 0.
    const std::vector<std::pair<std::string, int>> cases = {
        {"", 0}, {"%1%", 1}, {"%1%%1%", 2}, {"%12%", 0}, {"(%1%:%2%, %3%:%4%)", 4}, {"%%", 0}, {"%a%", 0},
    };
    for (const auto& [text, n] : cases)
        EXPECT_EQ(CountPlaceholders(text), n) << text;
}

struct ReportCase {
    const char* name;
    int number;
    std::vector<std::string> args;
    std::string err;
    // The value g_lastErrorNo must hold after the call; a number outside the table is recorded as
    // well.
    int32_t last;
};

TEST(ReportError, PrintsOneLineOnStderr)
{
    // Placeholders without a text become empty and surplus texts are dropped. Five texts are the
    // exception: none of them is used, so number 18 prints "(:, :)" and not its first four.
    const std::vector<ReportCase> cases = {
        {"82 with a path", 82, {"/tmp/7_0.macro"}, "SourceScan Error: Macro file can not be open.(/tmp/7_0.macro)\n", 82},
        {"18 fills in order", 18, {"a.c", "3", "b.c", "9"}, "SourceScan Error: Block nest mismatched(a.c:3, b.c:9)\n", 18},
        {"15 without text", 15, {}, "SourceScan Error: Failed to source file open()\n", 15},
        {"0", 0, {}, "SourceScan Error: \n", 0},
        {"28 ignores a surplus text", 28, {"x"}, "SourceScan Error: HOOK_PATH not found\n", 28},
        {"more than four feeds none", 18, {"a", "b", "c", "d", "e"}, "SourceScan Error: Block nest mismatched(:, :)\n", 18},
        {"19 keeps its blank", 19, {}, "SourceScan Error: Expected `}` at the end of source \n", 19},
        {"83", 83, {"x"}, "SourceScan:Errorinternal error(bad error_outor num)\n", 83},
        {"-1", -1, {}, "SourceScan:Errorinternal error(bad error_outor num)\n", -1},
    };
    for (const auto& c : cases) {
        // Resetting in each pass keeps the number stored by the previous case from satisfying the
        // check on g_lastErrorNo. The capture also lives for one pass, so outputs do not mix.
        sstest::ResetGlobals();
        sstest::CaptureStreams capture;
        ReportError(c.number, c.args);
        EXPECT_EQ(capture.Err(), c.err) << c.name;
        EXPECT_EQ(capture.Out(), "") << c.name;
        EXPECT_EQ(g_lastErrorNo, c.last) << c.name;
    }
}

TEST(ReportErrorNow, TakesAsManyTextsAsPlaceholders)
{
    struct Case {
        const char* name;
        // Holds the whole call, because the number of arguments passed differs from case to case.
        std::function<void()> call;
        std::string err;
        int32_t last;
    };
    // For a number outside the table the wording differs from that of ReportError, so the two
    // expected texts are not interchangeable.
    const std::vector<Case> cases = {
        {"17", [] { ReportErrorNow(17, "x.c", "12"); }, "SourceScan Error: Block nest mismatched(x.c:12)\n", 17},
        {"28 with a surplus text", [] { ReportErrorNow(28, "x"); }, "SourceScan Error: HOOK_PATH not found\n", 28},
        {"15 with two texts", [] { ReportErrorNow(15, "p", "q"); }, "SourceScan Error: Failed to source file open(p)\n", 15},
        {"18 with two texts", [] { ReportErrorNow(18, "a", "1"); }, "SourceScan Error: Block nest mismatched(a:1, :)\n", 18},
        {"83", [] { ReportErrorNow(83); }, "SourceScan: internal error_outor(bad error_outor num)\n", 83},
        {"-1", [] { ReportErrorNow(-1, "x"); }, "SourceScan: internal error_outor(bad error_outor num)\n", -1},
        {"large", [] { ReportErrorNow(1000000); }, "SourceScan: internal error_outor(bad error_outor num)\n", 1000000},
    };
    for (const auto& c : cases) {
        sstest::ResetGlobals();
        sstest::CaptureStreams capture;
        c.call();
        EXPECT_EQ(capture.Err(), c.err) << c.name;
        EXPECT_EQ(g_lastErrorNo, c.last) << c.name;
    }
}

TEST(MyErrors, MessageCarriesTheProgramNameAndIsKept)
{
    sstest::ResetGlobals("scan");
    sstest::CaptureStreams capture;
    EXPECT_EQ(g_myErrors.MakeMessage("m"), "scan Error: m");
    // PrintError remembers the bare text; the program name and the newline are added just to what
    // is printed.
    g_myErrors.PrintError("text");
    EXPECT_EQ(g_myErrors.m_lastMessage, "text");
    EXPECT_EQ(capture.Err(), "scan Error: text\n");
}

TEST(MyException, SetErrorAppendsTextsInOrder)
{
    MyException e;
    EXPECT_EQ(e.m_number, 0u);
    // The second argument tells how many texts follow. A later call appends to m_args and does not
    // replace them, so the two calls leave a, b, c.
    e.SetError(18, 2, "a", "b");
    e.SetError(18, 1, "c");
    EXPECT_EQ(e.m_number, 18u);
    EXPECT_EQ(e.m_args, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(FormatErrorMessage, BadFormatIsReportedNotThrown)
{
    sstest::ResetGlobals();
    sstest::CaptureStreams capture;
    std::string out = "unchanged";
    // "%1" lacks its closing percent sign. The failure comes back as false plus a line on stderr
    // that quotes the format, so callers need no try block.
    EXPECT_FALSE(FormatErrorMessage("%1", {"x"}, out));
    EXPECT_EQ(capture.Err(), "SourceScan: internal error(bad error table format) descriptor = %1\n");
    // Texts are chosen by the digit and not by position, so "%2%-%1%" with a and b gives "b-a".
    EXPECT_TRUE(FormatErrorMessage("%2%-%1%", {"a", "b"}, out));
    EXPECT_EQ(out, "b-a");
}

}  // namespace
