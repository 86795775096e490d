/*
 * Checks how the lines of a macro file become entries of a MacroTable and how those entries answer
 * a question by name and source line. The fixture resets the globals and builds an analyzer before
 * each of its tests, because LoadMacroFile needs one beside the table and the path. Load then
 * hands back a filled table that the tests query with Find and IsMacroDefinedAt. The tests of
 * AddDirectiveSymbol and RemoveComment need no analyzer and work on plain strings.
 */
#include <gtest/gtest.h>

#include "macro_table.h"
#include "remove_comment.h"
#include "source_scan.h"
#include "test_helpers.h"

using sstest::Fixture;

namespace {

// The line form Quarrin's writer produces for one macro.
std::string WriterLine(const std::string& name, const std::string& definition, uint64_t first,
                       uint64_t last)
{
    // Just the backslash and the double quote get a backslash in front; commas and line ends go
    // out as they are, since the field is quoted.
    std::string escaped;
    for (char c : definition) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else
            escaped += c;
    }
    // The parameter list is not written: FN(a,b) goes out as FN. Without a '(' find gives npos and
    // substr keeps the whole name.
    return name.substr(0, name.find('(')) + ",\"" + escaped + "\"," + std::to_string(first) + "," +
           std::to_string(last) + "\n";
}

class MacroFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sstest::ResetGlobals();
        option.m_programName = "SourceScan";
        analyzer = std::make_unique<SourceScanExpress>(&option, 0);
        analyzer->CreateAnalyzeFunction();
    }
    MacroTable Load(const std::string& path)
    {
        MacroTable table;
        // EXPECT, not ASSERT: a fatal assertion returns without a value and would not compile in a
        // function that returns a table.
        EXPECT_TRUE(LoadMacroFile(table, path, analyzer.get()));
        return table;
    }

    // Declared before the analyzer that is given its address, so it is built first and destroyed
    // last.
    Option option;
    std::unique_ptr<SourceScanExpress> analyzer;
};

TEST_F(MacroFileTest, LineRangesAreInclusive)
{
    const MacroTable table = Load(Fixture("ranges.macro"));
    struct Case {
        const char* name;
        int32_t line;
        bool defined;
    };
    const std::vector<Case> cases = {
        {"A", 4, false}, {"A", 5, true}, {"A", 1000000, true}, {"A", 1, false},
        {"B", 4, false}, {"B", 5, true}, {"B", 10, true}, {"B", 11, false},
        {"C", 0, true}, {"C", 1, true}, {"C", 99999, true},
        {"D", 1, true}, {"D", 10, true}, {"D", 11, false}, {"D", 19, false}, {"D", 20, true}, {"D", 500, true},
        {"Z", 1, false}, {"a", 5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMacroDefinedAt(table, c.name, c.line), c.defined) << c.name << " at " << c.line;
    const auto* d = table.Find("D");
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->size(), 2u);
    EXPECT_EQ((*d)[0].definition, "1");  // the value the #if evaluator sees
    EXPECT_EQ((*d)[1].definition, "2");
    EXPECT_EQ(table.Find("B")->front().definition, "");
}

TEST_F(MacroFileTest, OnlyFourFieldLinesWithNumbersMakeEntries)
{
    const MacroTable table = Load(Fixture("fields.macro"));
    struct Case {
        const char* name;
        bool present;
        std::string definition;
        uint64_t first;
    };
    const std::vector<Case> cases = {
        {"E3", false, "", 0},   // three fields
        {"E5", false, "", 0},   // trailing comma makes five
        {"", false, "", 0},     // empty name
        {"F", false, "", 0},    // letters only
        {"G", true, "1", 12},   // digits then letters
        {"H", true, "1", 7},    // leading blank
        {"I", true, "1", 5},    // CR LF line end
        {"J", true, "a,b", 1},
        {"K", true, "say \"hi\"", 1},
        {"L", true, "a\\b", 1},
        {"M", false, "", 0},    // unknown escape: skipped
        {"N", false, "", 0},    // escape at the line end: skipped
        {"O", true, "ok", 1},   // reading goes on after a bad line
        {"P", true, "x\ny", 1},
        {"Q", false, "", 0},
        {"R", false, "", 0},    // out of range
    };
    for (const auto& c : cases) {
        const auto* entries = table.Find(c.name);
        EXPECT_EQ(entries != nullptr, c.present) << c.name;
        // Also skips an entry that should not be there; the check above has already reported it.
        if (!entries || !c.present)
            continue;
        ASSERT_EQ(entries->size(), 1u) << c.name;
        EXPECT_EQ(entries->front().definition, c.definition) << c.name;
        EXPECT_EQ(entries->front().firstLine, c.first) << c.name;
        EXPECT_EQ(entries->front().lastLine, 0u) << c.name;
    }
    // Eight rows above are marked present, so a bad line stored under some unlisted name would
    // show up here.
    EXPECT_EQ(table.size(), 8u);
}

// Writes each macro with WriterLine, loads the whole file and expects the same text and lines
// back. For BACK, the one backslash is written as two and must be read as one again; COMMA shows
// that a comma inside the quotes does not split a field.
TEST_F(MacroFileTest, WriterFormReadsBackUnchanged)
{
    const std::vector<std::tuple<std::string, std::string, uint64_t, uint64_t>> macros = {
        {"COMMA", "a, b, c", 1, 0},
        {"QUOTE", "\"text\"", 2, 9},
        {"BACK", "\\", 3, 3},
        {"MIX", "\\\"x,\\\\\"", 4, 0},
        {"FN(a,b)", "do { g(\"a\\\\b\", a, b); } while (0)", 5, 40},
        {"EMPTY", "", 6, 0},
    };
    sstest::TempDir dir;
    std::string file;
    for (const auto& [name, def, first, last] : macros)
        file += WriterLine(name, def, first, last);
    const MacroTable table = Load(dir.Write("w.macro", file));
    for (const auto& [name, def, first, last] : macros) {
        // The writer cut the name at the '(', so the table knows this macro by the shortened name.
        const std::string key = name.substr(0, name.find('('));
        const auto* entries = table.Find(key);
        ASSERT_NE(entries, nullptr) << key;
        ASSERT_EQ(entries->size(), 1u);
        EXPECT_EQ(entries->front().definition, def) << key;
        EXPECT_EQ(entries->front().firstLine, first) << key;
        EXPECT_EQ(entries->front().lastLine, last) << key;
    }
}

TEST_F(MacroFileTest, FunctionFlagComesFromTheHeadCheck)
{
    const MacroTable table = Load(Fixture("functions.macro"));
    bool f1 = false;
    bool f2 = false;
    // Follows the function-head check of the text before the first brace.
    std::string head = "void f(void)";
    // The expected value is asked from the analyzer's own check instead of being fixed here, so
    // the loader and that check must agree.
    EXPECT_EQ(table.Find("FUNC")->front().holdsFunctionDefinition, analyzer->IsFunctionDefineText(head, f1, f2));
    EXPECT_FALSE(table.Find("NUM")->front().holdsFunctionDefinition);
}

TEST_F(MacroFileTest, UnopenableFileRaises82)
{
    sstest::TempDir dir;
    // The second path is the directory itself: it exists but cannot be read as a macro file, and
    // must raise the same error as the missing one.
    for (const std::string& path : {dir.path() + "/none.macro", dir.path()}) {
        MacroTable table;
        try {
            LoadMacroFile(table, path, analyzer.get());
            ADD_FAILURE() << path;
        } catch (const MyException& e) {
            EXPECT_EQ(e.m_number, 82u);
            EXPECT_EQ(e.m_args, std::vector<std::string>{path});
        }
    }
}

TEST(AddDirectiveSymbol, OnlyDefineAddsAndUndefEndsIt)
{
    struct Case {
        std::string directive;
        bool added;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"#define TRACE", true, "TRACE"},
        {"#define TRACE // on", true, "TRACE"},
        {"#  define\tX /* c */", true, "X"},
        {"#define /* c */ Y", true, "Y"},
        {"#undef DEBUG", false, ""},
        {"#region DEBUG", false, ""},
        {"#pragma warning disable 414", false, ""},
        {"#define", false, ""},
        {"define X", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        MacroTable table;
        EXPECT_EQ(AddDirectiveSymbol(table, c.directive, 7), c.added) << c.directive;
        EXPECT_EQ(table.size(), c.added ? 1u : 0u) << c.directive;
        if (!c.added)
            continue;
        const auto* e = table.Find(c.name);
        ASSERT_NE(e, nullptr) << c.directive;
        EXPECT_EQ(e->front().definition, "1");
        EXPECT_EQ(e->front().firstLine, 7u);
        EXPECT_EQ(e->front().lastLine, 0u);
        EXPECT_FALSE(e->front().holdsFunctionDefinition);
        EXPECT_TRUE(IsMacroDefinedAt(table, c.name, 7));
        EXPECT_FALSE(IsMacroDefinedAt(table, c.name, 6));
    }

    MacroTable table;
    MacroEntry fromFile;
    fromFile.definition = "1";
    fromFile.firstLine = 1;
    table.Add("DEBUG", fromFile);
    EXPECT_TRUE(AddDirectiveSymbol(table, "#define DEBUG", 3));
    EXPECT_FALSE(AddDirectiveSymbol(table, "#undef DEBUG // off", 10));
    ASSERT_EQ(table.Find("DEBUG")->size(), 2u);
    EXPECT_EQ((*table.Find("DEBUG"))[0].lastLine, 0u);  // the macro file's entry is left alone
    EXPECT_EQ((*table.Find("DEBUG"))[1].lastLine, 9u);

    EXPECT_TRUE(AddDirectiveSymbol(table, "#define T", 3));
    EXPECT_FALSE(AddDirectiveSymbol(table, "#undef T", 10));
    EXPECT_TRUE(IsMacroDefinedAt(table, "T", 9));
    EXPECT_FALSE(IsMacroDefinedAt(table, "T", 10));
    // A new #define after the #undef opens a further range, so T holds for 3 to 9 and from 12 on,
    // with 10 and 11 left out.
    EXPECT_TRUE(AddDirectiveSymbol(table, "#define T", 12));
    EXPECT_TRUE(IsMacroDefinedAt(table, "T", 12));
    EXPECT_FALSE(IsMacroDefinedAt(table, "T", 11));

    // Defined and undefined at once: covers no line.
    EXPECT_TRUE(AddDirectiveSymbol(table, "#define U", 5));
    EXPECT_FALSE(AddDirectiveSymbol(table, "#undef U", 5));
    EXPECT_FALSE(IsMacroDefinedAt(table, "U", 5));
    EXPECT_FALSE(IsMacroDefinedAt(table, "U", 6));
}

// Blanks around a comment stay, which is why A and B end up two blanks apart. A block comment left
// open cuts the rest of the line, and a closing mark with no opening cuts all before it, as for a
// line that starts inside a comment.
TEST(RemoveComment, CutsLineAndBlockComments)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"#define A // x", "#define A "},
        {"#define A /* x */ B", "#define A  B"},
        {"#define A /* x", "#define A "},
        {"end */ #define B", " #define B"},
        {"#if A /* a */ /* b */ // c", "#if A   "},
        {"#define A /* // */ B", "#define A  B"},
        {"plain", "plain"},
    };
    for (auto [in, out] : cases) {
        std::string t = in;
        RemoveComment(t);
        EXPECT_EQ(t, out) << in;
    }
}

}  // namespace
