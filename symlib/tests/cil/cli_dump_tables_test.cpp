// The table listing: every table's header block against the reader's row
// sizes and monodis's row counts, raw and interpreted rows against monodis's
// values, and the portable PDB's tables and points against the converter's.
#include "cil/cli_dump.h"
#include "cil/cli_image.h"
#include "cil/cli_tables.h"
#include "cil/ppdb.h"
#include "support/cli_meta_writer.h"
#include "support/ppdb_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace {

using namespace CSharp;

const std::string kFixtures = QUARRIN_FIXTURES;

std::vector<std::string> TableLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

struct Listed {
    std::unique_ptr<CLI> cli;
    std::vector<std::string> lines;
};

template <class Open>
Listed ListWith(uint32_t trace, Open open) {
    G_trace = trace;
    testing::internal::CaptureStdout();
    Listed l{open(), {}};
    G_trace = 0;
    l.lines = TableLines(testing::internal::GetCapturedStdout());
    EXPECT_TRUE(l.cli && l.cli->Ok());
    return l;
}

Listed ListModule(uint32_t trace, const char* fixture) {
    return ListWith(trace, [&] { return cli_test::LoadCsFixture(fixture); });
}

struct ListedPdb {
    std::unique_ptr<PPDB> pdb;
    int status = 0;
    std::vector<std::string> lines;
};

ListedPdb ListPdb(uint32_t trace, const std::string& path) {
    ListedPdb l{std::make_unique<PPDB>(nullptr), 0, {}};
    G_trace = trace;
    testing::internal::CaptureStdout();
    l.status = l.pdb->Open(path);
    G_trace = 0;
    l.lines = TableLines(testing::internal::GetCapturedStdout());
    return l;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Row counts per table name from monodis's listings: "(1..N)" in the first
// line, else the numbered rows.
std::map<std::string, uint32_t> MonodisCounts(const std::string& assembly) {
    const std::pair<const char*, const char*> files[] = {
        {"Module", "module"}, {"TypeRef", "typeref"}, {"TypeDef", "typedef"}, {"FieldPtr", "fieldptr"},
        {"Field", "fields"}, {"MethodPtr", "methodptr"}, {"Method", "method"}, {"ParamPtr", "paramptr"},
        {"Param", "param"}, {"InterfaceImpl", "interface"}, {"MemberRef", "memberref"}, {"Constant", "constant"},
        {"CustomAttribute", "customattr"}, {"FieldMarshal", "marshal"}, {"DeclSecurity", "declsec"},
        {"ClassLayout", "classlayout"}, {"StandAloneSig", "standalonesig"}, {"EventPtr", "eventptr"},
        {"Event", "event"}, {"PropertyMap", "propertymap"}, {"PropertyPtr", "propertyptr"},
        {"Property", "property"}, {"MethodSemantics", "methodsem"}, {"MethodImpl", "methodimpl"},
        {"ModuleRef", "moduleref"}, {"TypeSpec", "typesigs"}, {"ImplMap", "implmap"}, {"FieldRVA", "fieldrva"},
        {"Assembly", "assembly"}, {"AssemblyRef", "assemblyref"}, {"File", "file"}, {"ExportedType", "exported"},
        {"ManifestResource", "manifest"}, {"NestedClass", "nested"}, {"GenericParam", "genericpar"},
        {"MethodSpec", "methodinsts"}, {"GenericParamConstraint", "parconst"}};
    std::map<std::string, uint32_t> out;
    for (auto [table, option] : files) {
        std::ifstream in(kFixtures + "/csmono/" + assembly + "." + option + ".txt");
        EXPECT_TRUE(in) << option;
        std::string first;
        std::getline(in, first);
        std::smatch m;
        uint32_t n = 0;
        if (std::regex_search(first, m, std::regex(R"(\(1\.\.(\d+)\))"))) {
            n = static_cast<uint32_t>(std::stoul(m[1]));
        } else {
            for (std::string l; std::getline(in, l);)
                if (std::regex_search(l, std::regex(R"(^\d+: )")) || l.rfind("Name:", 0) == 0) ++n;
        }
        out[table] = n;
    }
    // Tables monodis has no listing for: mcs writes none of them but the
    // EventMap, whose count is the reader's.
    out.emplace("EventMap", ~1u);
    for (const char* t : {"FieldLayout", "ENCLog", "ENCMap", "AssemblyProcessor", "AssemblyOS",
                          "AssemblyRefProcessor", "AssemblyRefOS"})
        out.emplace(t, ~0u);
    return out;
}

// One header block parsed back: the header line's numbers and the columns'
// offsets (as printed: hexadecimal or decimal) and widths.
struct Block {
    std::string name;
    uint64_t offset = 0;
    uint32_t number = 0, rows = 0, rowSize = 0, tableSize = 0;
    std::vector<std::pair<std::string, uint32_t>> columns;  // offset text, width
    size_t rawRows = 0;
};

std::vector<Block> Blocks(const std::vector<std::string>& lines) {
    static const std::regex header(
        R"(^//([0-9a-f]{8}):  ?(\w+) (\d+)\(0x([0-9a-f]+)\)   cRecs: (\d+)\(0x([0-9a-f]+)\), cbRec (\d+)\(0x([0-9a-f]+)\), cbTable (\d+)\(0x([0-9a-f]+)\)$)");
    static const std::regex column(R"(^//   col +(\d+):[* ] ?\w+ +oCol: *(\w+), +cbCol: *(\d+), \w+ *$)");
    std::vector<Block> out;
    for (const std::string& l : lines) {
        std::smatch m;
        if (std::regex_match(l, m, header)) {
            Block b;
            b.offset = std::stoull(m[1], nullptr, 16);
            b.name = m[2];
            b.number = static_cast<uint32_t>(std::stoul(m[3]));
            EXPECT_EQ(std::stoul(m[4], nullptr, 16), b.number) << l;
            b.rows = static_cast<uint32_t>(std::stoul(m[5]));
            EXPECT_EQ(std::stoul(m[6], nullptr, 16), b.rows) << l;
            b.rowSize = static_cast<uint32_t>(std::stoul(m[7]));
            EXPECT_EQ(std::stoul(m[8], nullptr, 16), b.rowSize) << l;
            b.tableSize = static_cast<uint32_t>(std::stoul(m[9]));
            EXPECT_EQ(std::stoul(m[10], nullptr, 16), b.tableSize) << l;
            out.push_back(b);
        } else if (!out.empty() && std::regex_match(l, m, column)) {
            EXPECT_EQ(std::stoul(m[1]), out.back().columns.size()) << l;
            out.back().columns.emplace_back(m[2], static_cast<uint32_t>(std::stoul(m[3])));
        } else if (!out.empty() && l.size() > 10 && l.compare(6, 4, " == ") == 0) {
            ++out.back().rawRows;
        } else {
            EXPECT_TRUE(l == "// -------------------------------------------------" || l.rfind("// Metadata_table", 0) == 0 ||
                        l.rfind("//                Valid", 0) == 0 || l.rfind("// b", 0) == 0 || l.empty())
                << "unexpected line: " << l;
        }
    }
    return out;
}

// A column offset is literal hexadecimal, "%2x" or "%d" in the texts; the
// printed text must read as the expected value one way or the other.
bool OffsetReads(const std::string& text, uint32_t want) {
    char* end = nullptr;
    if (std::strtoul(text.c_str(), &end, 16) == want && !*end) return true;
    return std::strtoul(text.c_str(), &end, 10) == want && !*end;
}

void CheckBlocks(const std::vector<Block>& blocks, const MetaTableInfo* info, const uint8_t* stream,
                 MTDTableRecBase* (*rec)(const void*, uint32_t), const void* owner, uint32_t first) {
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        const uint32_t t = first + static_cast<uint32_t>(i);
        SCOPED_TRACE(b.name);
        MTDTableRecBase* r = rec(owner, t);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(b.name, TokenTableName(t << 24));
        EXPECT_EQ(b.number, t);
        EXPECT_EQ(b.offset, static_cast<uint64_t>(info[t].rows - stream));
        EXPECT_EQ(b.rows, info[t].nRows);
        EXPECT_EQ(b.rowSize, r->RowSize());
        EXPECT_EQ(b.tableSize, b.rows * b.rowSize);
        EXPECT_EQ(b.rawRows, b.rows);
        // Columns lie back to back and fill the row (Constant's filler byte
        // after its Type column is in no column line).
        uint32_t at = 0;
        for (const auto& [offset, width] : b.columns) {
            EXPECT_TRUE(OffsetReads(offset, at)) << offset << " vs " << at;
            at += width + (t == kConstant && at == 0 ? 1 : 0);
        }
        EXPECT_EQ(at, b.rowSize);
    }
}

MTDTableRecBase* ModuleRec(const void* cli, uint32_t t) { return static_cast<const CLI*>(cli)->Rec(t); }
MTDTableRecBase* PdbRec(const void* pdb, uint32_t t) { return static_cast<const PPDB*>(pdb)->Rec(t); }

}  // namespace

TEST(CliDumpTables, EveryHeaderBlockMatchesTheReaderAndMonodis) {
    for (const char* fixture : {"App.exe", "Lib.dll"}) {
        SCOPED_TRACE(fixture);
        Listed l = ListModule(0x2000, fixture);
        std::vector<Block> blocks = Blocks(l.lines);
        ASSERT_EQ(blocks.size(), 45u);
        CheckBlocks(blocks, l.cli->m_TableInfo, l.cli->m_pTableHeader, ModuleRec, l.cli.get(), 0);
        const std::map<std::string, uint32_t> counts = MonodisCounts(fixture);
        for (const Block& b : blocks) {
            const uint32_t want = counts.at(b.name);
            if (want != ~1u) {
                EXPECT_EQ(b.rows, want == ~0u ? 0 : want) << b.name;
            }
        }
    }
    // The index widths of a big table show in the column lines: 70000 Field
    // rows make TypeDef's FieldList 4 bytes wide and move MethodList.
    cli_test::MetaLayout layout;
    layout.rows = {{kModule, 1}, {kTypeDef, 1}, {kField, 70000}};
    layout.rowBytes = 10 + 16 + 70000 * 6;
    const std::vector<std::string> lines = ListWith(0x2000, [&] { return cli_test::Open(layout); }).lines;
    EXPECT_TRUE(Has(lines, "//   col  4:  FieldList    oCol: a, cbCol:4, Field  "));
    EXPECT_TRUE(Has(lines, "//   col  5:  MethodList   oCol: e, cbCol:2, Method "));
}

TEST(CliDumpTables, TraceBitsChooseHeadersAndRowForms) {
    struct Case {
        uint32_t trace;
        bool headers, raw, interpreted;
    } cases[] = {{0x2000, true, true, false},  {0x4000, false, false, true}, {0x6000, true, false, true},
                 {0x12000, true, false, true}, {0x10000, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        const std::vector<std::string> lines = ListModule(c.trace, "App.exe").lines;
        auto any = [&](const std::string& prefix) {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        };
        EXPECT_EQ(any("//00000") && Has(lines, "// -------------------------------------------------"), c.headers);
        EXPECT_EQ(any("//   1 == "), c.raw);
        EXPECT_EQ(any("// TypeDef#1:\t"), c.interpreted);
        for (const std::string& l : lines) EXPECT_EQ(l.find('%'), std::string::npos) << l;
    }
}

// Interpreted and raw rows whose values monodis lists (App.exe.*.txt in
// the csmono fixtures: nested "1: 5 4", propertymap "1: ... (14) 1",
// fieldrva "Field 29: 4000", genericpar "owner=22", standalonesig
// "blob[0x23a] = 07 ...", classlayout "PackingSize=1 ClassSize=32").
TEST(CliDumpTables, RowsCarryMonodisValues) {
    const std::vector<std::string> rows = ListModule(0x4000, "App.exe").lines;
    const char* interpreted[] = {
        "// Module#1:\t\"App.exe\"",
        "// TypeDef#1:\tFlags 00000000, \"<Module>\",  Extends TypeDef#0, FieldList Field#1, MethodList Method#1",
        "// TypeDef#2:\tFlags 00100001, \"A.InA\",  Extends TypeRef#3, FieldList Field#1, MethodList Method#1",
        "// TypeRef#1:\tResolutionScope AssemblyRef#1, \"Lib.Button\"",
        "// NestedClass#1:\t TypeDef#5, EnclosingClass TypeDef#4",
        "// PropertyMap#1:\t Parent TypeDef#e, PropertyList Property#1",
        "// PropertyMap#3:\t Parent TypeDef#15, PropertyList Property#4",
        "// FieldRVA#1:\t RVA 00004000, Field#1d",
        "// GenericParam#1:\t Number 0000, Flags 0000, Owner TypeDef#11, \"T\"",
        "// StandAloneSig#1:\t Signature blob#23a Local",
        "// ClassLayout#1:\t PackingSize 0001, ClassSize 0020, Parent TypeDef#14",
        "// ModuleRef#1:\t \"libc\"",
        "// Param#1:\t Flags 0000, Sequence 0001, \"s\"",
        "// ImplMap#1:\t MappingFlags 0100, MemberForwarded Method#9, \"getpid\", ImportScope ModuleRef#1",
    };
    for (const char* line : interpreted) EXPECT_TRUE(Has(rows, line)) << line;
    auto starting = [&](const std::vector<std::string>& lines, const std::string& prefix) {
        for (const std::string& l : lines)
            if (l.rfind(prefix, 0) == 0) return l;
        return std::string();
    };
    // Version 1.2.3.4 of Lib, no public key, empty culture.
    const std::string lib = starting(rows, "// AssemblyRef#1:\t");
    EXPECT_EQ(lib.rfind("// AssemblyRef#1:\t Version 1.2\tBuild 0003 Rev 0004, Flags 00000000, PublicKey blob#", 0), 0u)
        << lib;
    auto cli = cli_test::LoadCsFixture("App.exe");
    ASSERT_TRUE(cli->m_pAssemblyRefRec->Read(1));
    EXPECT_NE(lib.find(", \"Lib\", Local \"" + cli->String(cli->m_pAssemblyRefRec->Culture) + "\", HashValue 00000000"),
              std::string::npos)
        << lib;
    // The Assembly row's second line.
    const std::string assembly = starting(rows, "// Assembly#1:\t");
    EXPECT_EQ(assembly.rfind("// Assembly#1:\t HashAlgId 00008004 Version 0.0 Build 0000 Rev 0000 Flags ", 0), 0u)
        << assembly;
    EXPECT_TRUE(Has(rows, "//          \"App\", Local \"\", "));

    const std::vector<std::string> raw = ListModule(0x2000, "App.exe").lines;
    ASSERT_TRUE(cli->m_pTypeDefRec->Read(2));
    char want[160];
    std::snprintf(want, sizeof want,
                  "//   2 == 0:00100001, 1:string#%x, 2:string#%x, 3:TypeDefOrRef[01000003], 4:Field[4000001], "
                  "5:Method[6000001]",
                  cli->m_pTypeDefRec->TypeName, cli->m_pTypeDefRec->TypeNamespace);
    EXPECT_TRUE(Has(raw, want)) << want;
    EXPECT_TRUE(Has(raw, "//   1 == 0:00004000, 1:Field[0400001d]"));
    EXPECT_TRUE(Has(raw, "//   1 == 0:blob#23a"));
    EXPECT_TRUE(Has(raw, "//   1 == 0:TypeDef[02000005], 1:TypeDef[02000004]"));
    ASSERT_TRUE(cli->m_pConstantRec->Read(1));
    std::snprintf(want, sizeof want, "//   1 == 0:%02x, 1:HasConstant[%08x], 2:blob#%x", cli->m_pConstantRec->Type,
                  cli->m_pConstantRec->Parent.GetToken(), cli->m_pConstantRec->Value);
    EXPECT_TRUE(Has(raw, want)) << want;
    EXPECT_EQ(cli->m_pConstantRec->Parent.GetToken(), 0x0400000Au);  // monodis: "Parent= Field: 10"
}

TEST(CliDumpTables, PdbTablesAndPointsFollowTheConverter) {
    for (std::string name : {"App", "Lib"}) {
        SCOPED_TRACE(name);
        const std::string pdbPath = kFixtures + "/cs/pdb/" + name + ".pdb";
        // Headers of the eight debug tables, after the "#Pdb" counts.
        ListedPdb h = ListPdb(0xA000, pdbPath);
        ASSERT_EQ(h.status, 0);
        const std::vector<Block> blocks = Blocks(
            std::vector<std::string>(std::find_if(h.lines.begin(), h.lines.end(),
                                                  [](const std::string& l) { return l.rfind("// Metadata_table", 0) == 0; }),
                                     h.lines.end()));
        ASSERT_EQ(blocks.size(), 8u);
        CheckBlocks(blocks, h.pdb->m_TableInfo, h.pdb->m_pTableStream, PdbRec, h.pdb.get(), kDocument);
        size_t streams = 0, pdbAt = 0;
        for (size_t i = 0; i < h.lines.size(); ++i)
            if (h.lines[i].rfind("// Stream_header Offset ", 0) == 0 && ++streams && h.lines[i].ends_with(", #Pdb"))
                pdbAt = i;
        EXPECT_EQ(streams, 6u);
        // The referenced MethodDef count follows the "#Pdb" header.
        char count[32];
        std::snprintf(count, sizeof count, "// b6:%08x, ", h.pdb->RowCount(kMethod));
        ASSERT_LT(pdbAt + 1, h.lines.size());
        EXPECT_NE(h.lines[pdbAt + 1].find(count + 3), std::string::npos) << h.lines[pdbAt + 1];

        // Interpreted rows with their points: the converter writes each
        // point with its end one column on.
        ListedPdb l = ListPdb(0x4001, pdbPath);
        ASSERT_EQ(l.status, 0);
        std::map<uint32_t, std::vector<std::string>> points;  // MethodDef row -> lines
        std::vector<std::string> documents;
        uint32_t method = 0, methods = 0;
        for (const std::string& line : l.lines) {
            if (line.rfind("// Document#", 0) == 0) documents.push_back(line.substr(line.find('"')));
            if (line.rfind("// MethodDebugInf#", 0) == 0) {
                method = static_cast<uint32_t>(std::stoul(line.substr(18), nullptr, 16));
                EXPECT_EQ(method, ++methods);
            }
            if (line.rfind("//iloffset ", 0) == 0) points[method].push_back(line);
        }
        EXPECT_EQ(methods, l.pdb->RowCount(kMethodDebugInf));
        std::vector<std::pair<std::string, uint32_t>> docs;
        ASSERT_TRUE(l.pdb->GetDocuments(docs));
        ASSERT_EQ(documents.size(), docs.size());
        for (size_t i = 0; i < docs.size(); ++i) EXPECT_EQ(documents[i], "\"" + docs[i].first + "\"");

        std::map<uint32_t, std::vector<std::string>> want;
        std::ifstream in(kFixtures + "/cs/pdb/" + name + (name == "App" ? ".exe" : ".dll") + ".points.txt");
        ASSERT_TRUE(in);
        for (std::string line; std::getline(in, line);) {
            std::istringstream ss(line);
            std::string what, range;
            ss >> what >> range;
            if (what == "method") method = static_cast<uint32_t>(std::stoul(range, nullptr, 16) & 0xFFFFFF);
            if (what.rfind("IL_", 0) != 0) continue;
            int sl, sc, el, ec;
            ASSERT_EQ(std::sscanf(range.c_str(), "%d,%d-%d,%d", &sl, &sc, &el, &ec), 4) << line;
            EXPECT_EQ(el, sl);
            EXPECT_EQ(ec, sc + 1);
            char text[128];
            std::snprintf(text, sizeof text, "//iloffset 0x%08lx line %d column %d end_line %d end_column %d",
                          std::stoul(what.substr(3), nullptr, 16), sl, sc, el, ec);
            want[method].push_back(text);
        }
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(points, want);
    }
}

TEST(CliDumpTables, WrittenPdbRowsAndPoints) {
    TempDir dir;
    ppdb_test::Writer pw;
    pw.methodRows = 3;
    pw.AddDocument('/', {"src", "a.cs"});
    pw.documents.push_back(0);  // a name blob that cannot be decoded
    pw.AddDocument('\\', {"C:", "b.cs"});
    // Hidden first, a two-line point whose end column lies left of its start,
    // another hidden one, then a point on one line.
    ppdb_test::Record wide{6, 10, 8, 12, 3};
    pw.SetMethod(1, 3, {ppdb_test::Hidden(0), wide, ppdb_test::Hidden(9), ppdb_test::Point(12, 11, 2)});
    pw.SetMethod(3, 1, {ppdb_test::Point(0, 5, 9)});
    pw.locals.push_back({0, 2, pw.AddString("count")});
    pw.locals.push_back({1, 3, 0xFFF0});  // past the string heap
    pw.Save(dir / "w.pdb");

    ListedPdb l = ListPdb(0x4001, dir / "w.pdb");
    ASSERT_EQ(l.status, 0);
    std::vector<std::string> tables(std::find_if(l.lines.begin(), l.lines.end(),
                                                 [](const std::string& s) { return s.rfind("// Document#", 0) == 0; }),
                                    l.lines.end());
    char mdi1[96], mdi3[96];
    std::snprintf(mdi1, sizeof mdi1, "// MethodDebugInf#1:\tDocument#3, SequencePoints blob#%x", pw.methods[0].points);
    std::snprintf(mdi3, sizeof mdi3, "// MethodDebugInf#3:\tDocument#1, SequencePoints blob#%x", pw.methods[2].points);
    const std::vector<std::string> want = {
        "// Document#1:\t\"src/a.cs\"",
        "// Document#3:\t\"C:\\b.cs\"",
        mdi1,
        "//iloffset 0x00000000 line 0 column 0 end_line 0 end_column 0",
        "//iloffset 0x00000006 line 10 column 8 end_line 12 end_column 3",
        "//iloffset 0x00000009 line 10 column 8 end_line 10 end_column 8",
        "//iloffset 0x0000000c line 11 column 2 end_line 11 end_column 3",
        "// MethodDebugInf#2:\tDocument#0, SequencePoints blob#0",
        mdi3,
        "//iloffset 0x00000000 line 5 column 9 end_line 5 end_column 10",
        "// LocalVariable#1:\tAttribute 0, Index 2 \"count\"",
        "// LocalVariable#2:\tAttribute 1, Index 3 \"(null)\"",
    };
    EXPECT_EQ(tables, want);

    // Without bit 0x1 the rows come alone; raw rows print bare row numbers.
    ListedPdb raw = ListPdb(0x2000, dir / "w.pdb");
    std::snprintf(mdi1, sizeof mdi1, "//   1 == 0:Document#3, 1:blob#%x", pw.methods[0].points);
    EXPECT_TRUE(Has(raw.lines, mdi1));
    EXPECT_TRUE(Has(raw.lines, "//   2 == 0:blob#0, 1:guid#0, 2:blob#0, 3:guid#0"));
    for (const std::string& s : raw.lines) EXPECT_EQ(s.rfind("//iloffset", 0), std::string::npos) << s;
}

// Written rows for the second forms: a TypeRef without namespace, an
// ExportedType without one (its name keeps the dot), and StandAloneSig
// blobs that are a local signature, empty, or outside the heap.
TEST(CliDumpTables, SecondFormsOfWrittenRows) {
    cli_test::MetaLayout layout;
    layout.blob = {0, 2, 0x07, 0x00, 0};
    layout.rows = {{kModule, 1}, {kTypeRef, 1}, {kStandAloneSig, 3}, {kExportedType, 1}};
    cli_test::Bytes rows(10, 0);
    cli_test::Put16(rows, 4);  // ResolutionScope: Module row 1
    cli_test::Put16(rows, 1);
    cli_test::Put16(rows, 0);
    for (uint16_t blob : {1, 4, 0x100}) cli_test::Put16(rows, blob);
    cli_test::Put32(rows, 0);
    cli_test::Put32(rows, 5);
    cli_test::Put16(rows, 1);
    cli_test::Put16(rows, 0);
    cli_test::Put16(rows, 5);  // Implementation: AssemblyRef row 1
    layout.rowData = rows;
    layout.rowBytes = rows.size();
    const std::vector<std::string> lines = ListWith(0x4000, [&] { return cli_test::Open(layout); }).lines;
    const std::vector<std::string> want = {
        "// Module#1:\t\"\"",
        "// TypeRef#1:\tResolutionScope Module#1, \"a\"",
        "// StandAloneSig#1:\t Signature blob#1 Local",
        "// StandAloneSig#2:\t Signature blob#4 Method",
        "// StandAloneSig#3:\t Signature blob#100 Method",
        "// ExportedType#1:\t Flags 00000000, TypeDefId 00000005, \".a\", Implementation AssemblyRef#1",
    };
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), want);
}
