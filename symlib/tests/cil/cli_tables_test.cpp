// Metadata tables: row counts and rows of the mcs fixtures against the
// Cecil oracle listing, and index widths from a small metadata writer.
#include "platform/archive.h"
#include "cil/cli_image.h"
#include "cil/cli_tables.h"
#include "support/cli_meta_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace cli_test;

// Opens the smallest useful layout and checks what other code relies on: a record object for every
// table number, row sizes, and the default heap contents of the writer.
TEST(CliTables, WriterMetadataOpens) {
    MetaLayout layout;
    layout.rows = {{kModule, 1}, {kTypeDef, 1}, {kMethod, 1}};
    // More than the three rows need, since 10 + 14 + 14 is 38 bytes; surplus row data is accepted.
    layout.rowBytes = 64;
    auto cli = Open(layout);
    ASSERT_TRUE(cli->Ok());
    // Valid with only three tables still gives all 45 records.
    for (uint32_t t = 0; t < kTableCount; ++t) {
        // Tables without rows still have a record, so callers may ask for any table below
        // kTableCount without a null check and see zero rows.
        ASSERT_NE(cli->Rec(t), nullptr) << t;
        EXPECT_EQ(cli->Rec(t)->m_nRows, layout.rows.count(t) ? 1u : 0u) << t;
    }
    // Module 2 + 2 + 3*2; TypeDef 4 + 2*2 + 2 + 2 + 2; table data back to back.
    EXPECT_EQ(cli->m_pModuleRec->RowSize(), 10u);
    EXPECT_EQ(cli->m_pTypeDefRec->RowSize(), 14u);
    // Row pointers are raw byte addresses, so the difference between two neighbouring tables is
    // rows times row size of the first.
    EXPECT_EQ(cli->m_TableInfo[kTypeDef].rows - cli->m_TableInfo[kModule].rows, 10);
    EXPECT_EQ(cli->m_TableInfo[kMethod].rows - cli->m_TableInfo[kTypeDef].rows, 14);
    std::string s;
    EXPECT_TRUE(cli->GetString(1, s));
    EXPECT_EQ(s, "a");
    std::string_view blob;
    ASSERT_TRUE(cli->GetBlob(1, blob));
    // The view covers the content only; the length byte at heap offset 1 isn't part of it.
    EXPECT_EQ(blob, "\xAB\xCD");
    std::u16string us;
    ASSERT_TRUE(cli->GetUserString(1, us));
    EXPECT_EQ(us, u"h");
}

// The version text starts 16 bytes into the metadata and is padded to a multiple of four. A length
// of 13 therefore becomes 16 and puts the header at 32, while 12 needs no padding and gives 28.
TEST(CliTables, StorageHeaderFollowsThePaddedVersion) {
    for (auto [length, at] : {std::pair{12u, 28}, {13u, 32}, {16u, 32}, {1u, 20}}) {
        MetaLayout layout;
        layout.versionLength = length;
        layout.rows = {{kModule, 1}};
        layout.rowBytes = 16;
        auto cli = Open(layout);
        ASSERT_TRUE(cli->Ok()) << length;
        EXPECT_EQ(cli->m_pStorageHeader - cli->m_pMetaData, at) << length;
    }
}

// The GUID and user string heaps may be missing, in which case their pointers stay null and
// lookups return false. A wrong major version in the table header refuses the whole metadata.
TEST(CliTables, OptionalHeapsAndTheTableHeader) {
    MetaLayout layout;
    layout.rows = {{kModule, 1}};
    layout.rowBytes = 16;
    layout.withGuid = layout.withUs = false;
    // Two streams only (#~, #Strings, #Blob is three): still opens without GUID and US.
    auto cli = Open(layout);
    EXPECT_TRUE(cli->Ok());
    EXPECT_EQ(cli->m_pGuidHeap, nullptr);
    EXPECT_EQ(cli->m_pUserStringHeap, nullptr);
    std::u16string us;
    EXPECT_FALSE(cli->GetUserString(1, us));

    layout.tableMajor = 1;
    cli = Open(layout);
    EXPECT_FALSE(cli->Ok());
    EXPECT_EQ(PeOpenStatus, -2144);
    // PeOpenStatus is global and keeps its value after a refusal, so it is cleared for the tests
    // that follow.
    PeOpenStatus = 0;
}

TEST(CliTables, TablesPastTheMetadataAreRefused) {
    MetaLayout layout;
    layout.rows = {{kModule, 1}, {kTypeDef, 1000}};
    // The header counts 1000 TypeDef rows, which need 14010 bytes with the Module row, but the
    // data has only 1410. Accepting this would let row reads run past the metadata.
    layout.rowBytes = 10 + 100 * 14;  // far fewer rows than counted
    EXPECT_FALSE(Open(layout)->Ok());
    // Exactly as many bytes as the rows need, the smallest size that must pass.
    layout.rowBytes = 10 + 1000 * 14;
    EXPECT_TRUE(Open(layout)->Ok());
    PeOpenStatus = 0;
}

// Tables are numbered 0 to 44, so bit 45 names none. If it were taken as one more count, the row
// data would be assumed four bytes too late and every row would be read shifted.
TEST(CliTables, BitsAbove44TakeNoRowCount) {
    MetaLayout layout;
    layout.rows = {{kModule, 1}, {kTypeDef, 1}};
    layout.validExtra = uint64_t{1} << 45;
    layout.rowBytes = 64;
    auto cli = Open(layout);
    ASSERT_TRUE(cli->Ok());
    // Row data starts right after the two counts taken.
    EXPECT_EQ(cli->m_TableInfo[kModule].rows - cli->m_pTableHeader, 24 + 2 * 4);
}

// A simple index takes two bytes up to 65535 rows. A coded index loses its tag bits from that
// range: with two tag bits it widens at 16384 rows, with three at 8192, with five at 2048. One
// large table is enough to widen it, but only if the index can refer to that table, so TypeRef
// with 8192 rows widens the parent of a CustomAttribute and not its type.
TEST(CliTables, IndexWidths) {
    struct Case {
        const char* what;
        // Keyed by table number. The table looked at is often not in here: its row size follows
        // from the counts of the others, even when it has no rows itself.
        std::map<uint32_t, uint32_t> rows;
        uint8_t heapSizes;
        uint32_t table;          // record to look at
        uint32_t rowSize;        // its row size
    } cases[] = {
        {"TypeDef 65535 rows: 2-byte simple index", {{kTypeDef, 65535}}, 0, kNestedClass, 4},
        {"TypeDef 65536 rows: 4-byte simple index", {{kTypeDef, 65536}}, 0, kNestedClass, 8},
        {"TypeRef 16383: ResolutionScope 2", {{kTypeRef, 16383}}, 0, kTypeRef, 6},
        {"TypeRef 16384: ResolutionScope 4", {{kTypeRef, 16384}}, 0, kTypeRef, 8},
        {"ModuleRef 16384: ResolutionScope 4", {{kModuleRef, 16384}}, 0, kTypeRef, 8},
        {"AssemblyRef 16384: ResolutionScope 4", {{kAssemblyRef, 16384}}, 0, kTypeRef, 8},
        {"Module 16384: ResolutionScope 4", {{kModule, 16384}}, 0, kTypeRef, 8},
        {"HeapSizes 0x05: strings and blobs 4, guids 2", {{kModule, 1}}, 0x05, kModule, 2 + 4 + 3 * 2},
        {"HeapSizes 0x02: guids 4", {{kModule, 1}}, 0x02, kModule, 2 + 2 + 3 * 4},
        {"HeapSizes 0x05: AssemblyRef", {{kModule, 1}}, 0x05, kAssemblyRef, 12 + 2 * 4 + 2 * 4},
        {"DeclSecurity 2048 widens HasCustomAttribute", {{kDeclSecurity, 2048}}, 0, kCustomAttribute, 4 + 2 + 2},
        {"DeclSecurity 2047 keeps it", {{kDeclSecurity, 2047}}, 0, kCustomAttribute, 2 + 2 + 2},
        {"MemberRef 8192 widens CustomAttributeType and Parent", {{kMemberRef, 8192}}, 0, kCustomAttribute, 4 + 4 + 2},
        {"TypeRef 8192 leaves CustomAttributeType", {{kTypeRef, 8192}}, 0, kCustomAttribute, 4 + 2 + 2},
        {"Method 32768 widens MethodDefOrRef of MethodSpec", {{kMethod, 32768}}, 0, kMethodSpec, 4 + 2},
        {"ENCLog is 8", {}, 0, kENCLog, 8},
        {"Constant: type, pad, parent, value", {}, 0, kConstant, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MetaLayout layout;
        layout.rows = c.rows;
        layout.heapSizes = c.heapSizes;
        // Generous row data: sizes are at most 4 bytes a column.
        size_t total = 0;
        // The row data must be large enough for the counts, or opening would be refused as in
        // TablesPastTheMetadataAreRefused and no width could be checked.
        for (auto& [t, n] : c.rows) total += size_t{n} * 40;
        layout.rowBytes = total + 64;
        auto cli = Open(layout);
        ASSERT_TRUE(cli->Ok());
        EXPECT_EQ(cli->Rec(c.table)->RowSize(), c.rowSize);
    }
    PeOpenStatus = 0;
}

// Checks both ways to a token: from a record's row number, and from an index as it is stored in a
// row.
TEST(CliTables, RowTokensAndCodedIndexes) {
    MTDTableRecBase* none = nullptr;
    (void)none;
    FieldPtr_Rec fieldPtr;
    TypeDef_Rec typeDef;
    // FieldPtr has no token type of its own, so the table byte stays zero and the token looks like
    // one of Module.
    EXPECT_EQ(fieldPtr.RowToken(5), 0x00000005u);
    EXPECT_EQ(typeDef.RowToken(5), 0x02000005u);
    // The row is cut to 24 bits before the table byte is put in: 0x1234567 becomes 0x234567.
    // Without the cut its top bit would turn the 02 into 03.
    EXPECT_EQ(typeDef.RowToken(0x1234567), 0x02234567u);

    // The low bits hold the tag and the rest the row. For HasCustomAttribute, (9 << 5) | 8 is 296:
    // the low five bits give tag 8, MemberRef's table 0x0A being another tag, and the shift gives
    // row 9. A tag without a table yields table byte 0xFF and keeps the row, so bad values stay
    // recognisable.
    struct Case {
        uint32_t kind, value, token;
    } cases[] = {
        {1, (7 << 2) | 0, 0x02000007}, {1, (7 << 2) | 1, 0x01000007}, {1, (7 << 2) | 2, 0x1B000007},
        {1, (7 << 2) | 3, 0xFF000007},                                     // TypeDefOrRef tag 3
        {2, (4 << 2) | 1, 0x08000004}, {2, (4 << 2) | 3, 0xFF000004},      // HasConstant
        {3, (9 << 5) | 8, 0x0E000009}, {3, (9 << 5) | 22, 0xFF000009},     // HasCustomAttribute
        {3, (9 << 5) | 21, 0x2B000009}, {3, (9 << 5) | 0, 0x06000009},
        {4, (3 << 1) | 1, 0x08000003},                                     // HasFieldMarshal
        {5, (2 << 2) | 2, 0x20000002}, {5, (2 << 2) | 3, 0xFF000002},      // HasDeclSecurity
        {6, (6 << 3) | 4, 0x1B000006}, {6, (6 << 3) | 5, 0xFF000006},      // MemberRefParent
        {6, (6 << 3) | 7, 0xFF000006}, {6, (6 << 3) | 2, 0x1A000006},
        {7, (1 << 1) | 1, 0x17000001},                                     // HasSemantics
        {8, (2 << 1) | 1, 0x0A000002},                                     // MethodDefOrRef
        {9, (2 << 1) | 1, 0x06000002},                                     // MemberForwarded
        {10, (1 << 2) | 1, 0x23000001}, {10, (1 << 2) | 3, 0xFF000001},    // Implementation
        {11, (5 << 3) | 2, 0x06000005}, {11, (5 << 3) | 3, 0x0A000005},    // CustomAttributeType
        {11, (5 << 3) | 0, 0xFF000005}, {11, (5 << 3) | 4, 0xFF000005},
        {12, (3 << 2) | 3, 0x01000003}, {12, (3 << 2) | 2, 0x23000003},    // ResolutionScope
        {13, (3 << 1) | 1, 0x06000003},                                    // TypeOrMethodDef
    };
    for (const Case& c : cases) EXPECT_EQ(CodedIndex::Decode(c.kind, c.value), c.token) << c.kind << " " << c.value;
    EXPECT_EQ(DecodeTypeDefOrRef((0x10 << 2) | 2), 0x1B000010u);
    // The index types wrap the same decoding: m_Value is what the row stores, and GetToken applies
    // the scheme belonging to the type.
    HasCustomAttribute hca;
    hca.m_Value = (9 << 5) | 8;
    EXPECT_EQ(hca.GetToken(), 0x0E000009u);
    // A simple index has no tag, so the value 3 is the row itself and the table comes from the
    // type alone.
    EventTblIdx ev;
    ev.m_Value = 3;
    EXPECT_EQ(ev.GetToken(), 0x14000003u);
}

// The row is printed in hex without leading zeros, so 0x0A00002F ends in "#2f". An unknown table
// gives "ERROR" but keeps the row, and row 0 is printed like any other.
TEST(CliTables, TokenTexts) {
    struct Case {
        uint32_t token;
        const char* text;
    } cases[] = {
        {0x02000001, "TypeDef#1"}, {0x0A00002F, "MemberRef#2f"}, {0x06000000, "Method#0"},
        {0x2D000001, "ERROR#1"},   {0x38000001, "ERROR#1"},      {0xFF000010, "ERROR#10"},
        {0x30000002, "Document#2"}, {0x37000001, "CustomDebugInf#1"}, {0x2C0000AB, "GenericParamConstraint#ab"},
        {0x00000005, "Module#5"},
    };
    for (const Case& c : cases) EXPECT_EQ(TokenText(c.token), c.text);
    // Some table numbers inside the range have no token type and give 0, while 0x38, past the last
    // one, gives 0xFF000000. Callers have to tell these two answers apart.
    EXPECT_EQ(TokenType(0x03), 0u);
    EXPECT_EQ(TokenType(0x1E), 0u);
    EXPECT_EQ(TokenType(0x2E), 0u);
    EXPECT_EQ(TokenType(0x38), 0xFF000000u);
    EXPECT_EQ(TokenType(0x31), 0x31000000u);
}

// ---- the fixtures against the Cecil listing ----

std::unique_ptr<CLI> LoadFixture(const std::string& name) { return LoadCsFixture(name); }

// Reads the listing of one fixture and returns the lines whose first word is `kind`, in file order
// and without that word. A file that can't be opened gives an empty result, so callers compare the
// size before they index into it.
std::vector<std::vector<std::string>> Oracle(const std::string& name, const std::string& kind) {
    std::ifstream in(std::string(QUARRIN_FIXTURES) + "/cs/" + name + ".rows.txt");
    std::vector<std::vector<std::string>> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ss(line);
        std::vector<std::string> words;
        // Splits at white space, which is why the listing writes "-" for an empty column: a blank
        // one would shift the columns after it.
        for (std::string w; ss >> w;) words.push_back(w);
        if (!words.empty() && words[0] == kind) out.emplace_back(words.begin() + 1, words.end());
    }
    return out;
}

// Finds the number by asking for the name of each table in turn, shifted into the table byte as a
// token of row 0. "Method" has its own fallback below, and an unknown name gives kNoTable.
uint32_t TableNumber(const std::string& name) {
    for (uint32_t t = 0; t < kTableCount; ++t)
        if (name == TokenTableName(t << 24)) return t;
    if (name == "Method") return kMethod;
    return kNoTable;
}

// Eight lower-case digits, the form the listing uses, so tokens and flags can be compared as text.
std::string Hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08x", v);
    return b;
}

TEST(CliTables, RowCountsEqualTheOracle) {
    for (const char* name : {"App.exe", "Lib.dll"}) {
        SCOPED_TRACE(name);
        auto cli = LoadFixture(name);
        ASSERT_TRUE(cli && cli->Ok());
        auto rows = Oracle(name, "rows");
        // Keeps a missing or empty listing from passing, since the loop below would then check
        // nothing.
        ASSERT_GT(rows.size(), 10u);
        for (auto& r : rows) {
            uint32_t t = TableNumber(r[0] == "Method" ? "Method" : r[0]);
            ASSERT_NE(t, kNoTable) << r[0];
            EXPECT_EQ(cli->RowCount(t), std::stoul(r[1])) << r[0];
        }
    }
}

// Listing columns are token, flags, namespace, name, base type, first field and first method. Line
// r - 1 belongs to row r, because table rows count from 1.
TEST(CliTables, TypeDefRowsEqualTheOracle) {
    auto cli = LoadFixture("App.exe");
    ASSERT_TRUE(cli && cli->Ok());
    auto defs = Oracle("App.exe", "typedef");
    ASSERT_EQ(defs.size(), cli->RowCount(kTypeDef));
    // One record object serves all rows: Read loads a row into its fields, and the values hold
    // only until the next Read.
    TypeDef_Rec& td = *cli->m_pTypeDefRec;
    for (uint32_t r = 1; r <= td.m_nRows; ++r) {
        const auto& o = defs[r - 1];
        ASSERT_TRUE(td.Read(r));
        EXPECT_EQ(Hex(td.RowToken(r)), o[0]);
        EXPECT_EQ(Hex(td.Flags), o[1]) << o[3];
        EXPECT_EQ(td.TypeNamespace ? cli->String(td.TypeNamespace) : "-", o[2]);
        EXPECT_EQ(cli->String(td.TypeName), o[3]);
        // A stored 0 means no base type. It has to be tested before decoding, because 0 would
        // decode to TypeDef row 0, 0x02000000, and not to 0.
        EXPECT_EQ(Hex(td.Extends.m_Value ? td.Extends.GetToken() : 0), o[4]) << o[3];
        // A type without fields still has an index in FieldList, namely where its empty run would
        // begin. The listing has no value for it, so it isn't compared; the method column works
        // the same way.
        if (o[5] != "-") {
            EXPECT_EQ(Hex(td.FieldList.GetToken()), o[5]) << o[3];
        }
        if (o[6] != "-") {
            EXPECT_EQ(Hex(td.MethodList.GetToken()), o[6]) << o[3];
        }
    }
    // Valid rows run from 1 to m_nRows, and Read refuses both neighbours of that range.
    EXPECT_FALSE(td.Read(0));
    EXPECT_FALSE(td.Read(td.m_nRows + 1));
}

TEST(CliTables, TypeRefNestedAndFieldRvaRowsEqualTheOracle) {
    auto cli = LoadFixture("App.exe");
    ASSERT_TRUE(cli && cli->Ok());
    TypeRef_Rec& tr = *cli->m_pTypeRefRec;
    auto refs = Oracle("App.exe", "typeref");
    ASSERT_EQ(refs.size(), tr.m_nRows);
    for (uint32_t r = 1; r <= tr.m_nRows; ++r) {
        ASSERT_TRUE(tr.Read(r));
        EXPECT_EQ(Hex(tr.RowToken(r)), refs[r - 1][0]);
        // An empty namespace can be stored as index 0 or as an index to an empty string, and both
        // count as "-".
        EXPECT_EQ(tr.TypeNamespace && !cli->String(tr.TypeNamespace).empty() ? cli->String(tr.TypeNamespace) : "-",
                  refs[r - 1][1]);
        EXPECT_EQ(cli->String(tr.TypeName), refs[r - 1][2]);
        // A resolution scope can be only one of these four tables; a wrongly sized index would
        // soon show up here as some other table byte.
        uint32_t scope = tr.ResolutionScope.GetToken() >> 24;
        EXPECT_TRUE(scope == kAssemblyRef || scope == kTypeRef || scope == kModuleRef || scope == kModule) << r;
    }
    NestedClass_Rec& nc = *cli->m_pNestedClassRec;
    auto nested = Oracle("App.exe", "nested");
    ASSERT_EQ(nested.size(), nc.m_nRows);
    for (uint32_t r = 1; r <= nc.m_nRows; ++r) {
        ASSERT_TRUE(nc.Read(r));
        EXPECT_EQ(Hex(nc.NestedClass.GetToken()), nested[r - 1][0]);
        EXPECT_EQ(Hex(nc.EnclosingClass.GetToken()), nested[r - 1][1]);
    }
    FieldRVA_Rec& fr = *cli->m_pFieldRVARec;
    auto rvas = Oracle("App.exe", "fieldrva");
    ASSERT_EQ(rvas.size(), fr.m_nRows);
    // Only the first row is compared in full, and the count above covers the others. This Read
    // also fails if the table is empty.
    ASSERT_TRUE(fr.Read(1));
    EXPECT_EQ(Hex(fr.Field.GetToken()), rvas[0][0]);
    EXPECT_EQ(Hex(fr.RVA), rvas[0][1]);
}

// Checks the fixed-size version columns and the names behind them, with values that differ from
// each other so that swapped columns would be noticed.
TEST(CliTables, AssemblyRowsOfLib) {
    auto cli = LoadFixture("Lib.dll");
    ASSERT_TRUE(cli && cli->Ok());
    Assembly_Rec& a = *cli->m_pAssemblyRec;
    ASSERT_TRUE(a.Read(1));
    EXPECT_EQ(cli->String(a.Name), "Lib");
    EXPECT_EQ(cli->String(a.Culture), "ja");
    EXPECT_EQ(a.MajorVersion, 1);
    EXPECT_EQ(a.MinorVersion, 2);
    EXPECT_EQ(a.BuildNumber, 3);
    EXPECT_EQ(a.RevisionNumber, 4);
    Event_Rec& e = *cli->m_pEventRec;
    // Checked before row 1 is read, so a missing event is reported as a wrong count.
    ASSERT_EQ(e.m_nRows, 1u);
    ASSERT_TRUE(e.Read(1));
    EXPECT_EQ(cli->String(e.Name), "Click");
    // ikdasm -moduleref App.exe: "ModuleRef Table (1..1)", "1: libc".
    auto app = LoadFixture("App.exe");
    ASSERT_TRUE(app->m_pModuleRefRec->Read(1));
    EXPECT_EQ(app->String(app->m_pModuleRefRec->Name), "libc");
    // ikdasm -customattr App.exe: "CustomAttribute Table (1..34)".
    EXPECT_EQ(app->RowCount(kCustomAttribute), 34u);
}

}  // namespace
