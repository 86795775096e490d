// The metadata tables and heaps of the mcs fixtures against monodis's
// listings (tests/fixtures/csmono, written by its build.sh), and the native
// PE that MinGW built.
#include "cil/cli_image.h"
#include "cil/cli_tables.h"
#include "pecoff.h"
#include "support/cli_meta_writer.h"
#include "zp_error.h"
#include "zp_program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace cli_test;

// Compares the tables, strings and constants that CLI reads from compiled assemblies with text
// listings of the same assemblies, one file per assembly and option. The row tests load a fixture,
// match the listing line by line against a regex, move the table's record object to the listed row
// with Read and compare its columns. Lines that don't match are skipped, so those tests also count
// their matches; otherwise a listing in another format would pass with nothing compared. A listing
// that can't be opened comes back as an empty vector. The last test opens a native program and
// checks the error code.
std::vector<std::string> MonodisListing(const std::string& assembly, const std::string& option) {
    std::ifstream in(std::string(QUARRIN_FIXTURES) + "/csmono/" + assembly + "." + option + ".txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The row count monodis gives a table: its "(1..N)" heading, or the number
// of numbered rows where the heading has none.
uint32_t ListedRows(const std::vector<std::string>& lines) {
    static const std::regex heading(R"re(\(1\.\.(\d+)\)\s*$)re");
    static const std::regex row(R"re(^(\d+): )re");
    std::smatch m;
    // Just the first line is taken as the heading: one ending in "(1..12)" returns 12 at once. The
    // match holds iterators into lines[0], which stays alive in the caller's vector.
    if (!lines.empty() && std::regex_search(lines[0], m, heading)) return std::stoul(m[1]);
    uint32_t count = 0;
    for (const auto& line : lines)
        if (std::regex_search(line, m, row)) ++count;
    // An empty listing ends here with 0, so callers must rule out a missing file themselves.
    return count;
}

const char* const kAssemblies[] = {"App.exe", "Lib.dll", "App_v2.exe"};

TEST(CliMonodis, RowCountsOfEveryListedTable) {
    // Pairs a listing's file suffix with the number of the table it lists.
    const std::pair<const char*, uint32_t> tables[] = {
        {"module", kModule},         {"typeref", kTypeRef},       {"typedef", kTypeDef},
        {"fields", kField},          {"method", kMethod},         {"param", kParam},
        {"memberref", kMemberRef},   {"constant", kConstant},     {"event", kEvent},
        {"property", kProperty},     {"moduleref", kModuleRef},   {"typesigs", kTypeSpec},
        {"assemblyref", kAssemblyRef}, {"nested", kNestedClass}, {"genericpar", kGenericParam},
        {"methodinsts", kMethodSpec},
    };
    for (const char* assembly : kAssemblies) {
        auto cli = LoadCsFixture(assembly);
        ASSERT_TRUE(cli && cli->Ok()) << assembly;
        for (auto [option, table] : tables) {
            auto lines = MonodisListing(assembly, option);
            // Without this a missing listing would count as 0 rows and agree with an empty table.
            ASSERT_FALSE(lines.empty()) << assembly << " " << option;
            EXPECT_EQ(cli->RowCount(table), ListedRows(lines)) << assembly << " " << option;
        }
    }
}

TEST(CliMonodis, TypeDefColumnsEqualTheListing) {
    static const std::regex row(
        R"re(^(\d+): (.*) \(flist=(\d+), mlist=(\d+), flags=0x([0-9a-f]+), extends=0x([0-9a-f]+)\)$)re");
    for (const char* assembly : kAssemblies) {
        auto cli = LoadCsFixture(assembly);
        ASSERT_TRUE(cli && cli->Ok()) << assembly;
        // One record object serves the whole table: Read overwrites its columns, so a row's values
        // must be compared before the next Read.
        TypeDef_Rec& td = *cli->m_pTypeDefRec;
        uint32_t seen = 0;
        for (const auto& line : MonodisListing(assembly, "typedef")) {
            std::smatch m;
            if (!std::regex_match(line, m, row)) continue;
            const uint32_t r = std::stoul(m[1]);
            ASSERT_TRUE(td.Read(r)) << assembly << " " << r;
            ++seen;
            EXPECT_EQ(td.FieldList.m_Value, std::stoul(m[3])) << line;
            EXPECT_EQ(td.MethodList.m_Value, std::stoul(m[4])) << line;
            EXPECT_EQ(td.Flags, std::stoul(m[5], nullptr, 16)) << line;
            // The raw coded index is compared, not a token made from it.
            EXPECT_EQ(td.Extends.m_Value, std::stoul(m[6], nullptr, 16)) << line;
            // monodis joins enclosing types with '/'; the row holds the last.
            std::string listed = m[2];
            // The numeric columns are already checked and the row counted here; just the name
            // comparison is left out.
            if (listed == "(null)") continue;
            // "N.Outer/Inner" becomes "Inner". Without a '/', rfind gives npos, and npos + 1 wraps
            // to 0, which keeps the whole name.
            listed = listed.substr(listed.rfind('/') + 1);
            const std::string ns = cli->String(td.TypeNamespace);
            EXPECT_EQ(ns.empty() ? cli->String(td.TypeName) : ns + "." + cli->String(td.TypeName), listed);
        }
        // Each row must have been matched; a line the regex missed shows up as a lower count.
        EXPECT_EQ(seen, td.m_nRows) << assembly;
    }
}

TEST(CliMonodis, EveryStringHeapOffsetReadsBackItsText) {
    // The greedy group runs to the last quote on the line, so a text with quotes inside still
    // matches whole.
    static const std::regex entry(R"re(^([0-9a-f]+): "(.*)"$)re");
    for (const char* assembly : kAssemblies) {
        auto cli = LoadCsFixture(assembly);
        ASSERT_TRUE(cli && cli->Ok()) << assembly;
        uint32_t checked = 0;
        bool japanese = false;
        for (const auto& line : MonodisListing(assembly, "strings")) {
            std::smatch m;
            if (!std::regex_match(line, m, entry)) continue;
            std::string text;
            EXPECT_TRUE(cli->GetString(std::stoul(m[1], nullptr, 16), text)) << line;
            EXPECT_EQ(text, m[2].str()) << line;
            // A first byte of 0xE0 or more starts a UTF-8 sequence of at least three bytes, as
            // kana do with 0xE3. The cast matters where char is signed: 0xE3 would be -29 and fail
            // the comparison.
            japanese |= static_cast<unsigned char>(text.empty() ? 0 : text[0]) >= 0xE0;
            ++checked;
        }
        EXPECT_GT(checked, 10u) << assembly;
        if (std::string(assembly) != "Lib.dll") EXPECT_TRUE(japanese) << assembly;
    }
}

TEST(CliMonodis, GenericParametersEqualTheListing) {
    // Row and parameter number are decimal, flags and owner hexadecimal without a 0x prefix, hence
    // the base 16 in the conversions below.
    static const std::regex row(R"re(^(\d+): (\d+), flags=([0-9a-f]+), owner=([0-9a-f]+) (.*)$)re");
    for (const char* assembly : kAssemblies) {
        auto cli = LoadCsFixture(assembly);
        ASSERT_TRUE(cli && cli->Ok()) << assembly;
        GenericParam_Rec& gp = *cli->m_pGenericParamRec;
        uint32_t seen = 0;
        for (const auto& line : MonodisListing(assembly, "genericpar")) {
            std::smatch m;
            if (!std::regex_match(line, m, row)) continue;
            ASSERT_TRUE(gp.Read(std::stoul(m[1]))) << line;
            ++seen;
            EXPECT_EQ(gp.Number, std::stoul(m[2])) << line;
            EXPECT_EQ(gp.Flags, std::stoul(m[3], nullptr, 16)) << line;
            EXPECT_EQ(gp.Owner.m_Value, std::stoul(m[4], nullptr, 16)) << line;
            EXPECT_EQ(cli->String(gp.Name), m[5].str()) << line;
        }
        EXPECT_EQ(seen, gp.m_nRows) << assembly;
    }
}

// Integer constants: the blob's little-endian value is the listed one.
TEST(CliMonodis, IntegerConstantsEqualTheListing) {
    // Group 3 is the type name, group 4 its width in bits and group 5 the value, so the pattern
    // covers integer constants on fields and passes over others.
    static const std::regex row(R"re(^(\d+): Parent= Field: (\d+) (u?int(8|16|32|64))\(0x([0-9a-f]+)\)$)re");
    auto cli = LoadCsFixture("App.exe");
    ASSERT_TRUE(cli && cli->Ok());
    Constant_Rec& c = *cli->m_pConstantRec;
    uint32_t seen = 0;
    for (const auto& line : MonodisListing("App.exe", "constant")) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        ASSERT_TRUE(c.Read(std::stoul(m[1]))) << line;
        ++seen;
        // A token has the table number in its top byte and the row below it: field row 3 is
        // 0x04000003.
        EXPECT_EQ(c.Parent.GetToken(), (kField << 24) + std::stoul(m[2])) << line;
        std::string_view blob;
        ASSERT_TRUE(cli->GetBlob(c.Value, blob)) << line;
        const size_t bytes = std::stoul(m[4]) / 8;
        ASSERT_EQ(blob.size(), bytes) << line;
        uint64_t value = 0;
        // Bytes 2A 01 give 0x2A | 0x01 << 8 = 0x12A. Each byte goes through unsigned char and is
        // widened before the shift, so nothing is sign-extended or shifted out; one byte FF stays
        // 0xFF.
        for (size_t i = 0; i < bytes; ++i) value |= uint64_t{static_cast<unsigned char>(blob[i])} << (8 * i);
        EXPECT_EQ(value, std::stoull(m[5], nullptr, 16)) << line;
    }
    EXPECT_EQ(seen, 6u);  // the seventh is the string constant
}

// A real native program (no CLR directory) is refused as not .NET.
TEST(CliMonodis, NativePeFromMinGwIsRefused) {
    ZpRegisterPecoffReader();
    CZpProgram program;
    // Stays 0 if Open returns normally, so an accepted file fails the test just as a wrong error
    // code does.
    int code = 0;
    try {
        program.Open(std::string(QUARRIN_FIXTURES) + "/csmono/native.exe");
    } catch (const ZEPSymLibException& e) {
        code = ZpErrorCode(e);
    }
    EXPECT_EQ(code, -2144);
}

}  // namespace
