// Line programs and line queries: readelf's decoded lines on the fixtures,
// written programs for the opcode rules, and the queries on one link of two
// same-named sources.
#include <gtest/gtest.h>

#include <regex>
#include <tuple>

#include "support/dwarf_test_util.h"
#include "zp_name_maps.h"

namespace {

// A row holds the bare file name, because readelf's column is compared without directories.
// Callers reduce the reader's paths with BaseName before they build one.
struct LineRow {
    std::string file;  // readelf's file-name column
    uint64_t address;
    int line;
    bool operator==(const LineRow& o) const { return file == o.file && address == o.address && line == o.line; }
};
// GoogleTest finds this by its name and prints failing rows with it. The line goes out before
// std::hex is set, so it stays decimal while the address is hexadecimal.
void PrintTo(const LineRow& r, std::ostream* os) { *os << r.file << ":" << r.line << "@0x" << std::hex << r.address; }

// readelf --debug-dump=decodedline, split into units (each starts with the
// column header line); end-of-sequence rows ("-") are left out.
std::vector<std::vector<LineRow>> ReadelfRows(const std::string& path) {
    std::vector<std::vector<LineRow>> units;
    // Three columns: a name without blanks, a line number or "-", and an address, which may be a
    // bare 0 without the 0x prefix.
    const std::regex row("^(\\S+)\\s+(\\d+|-)\\s+(0x[0-9a-f]+|0)\\b");
    for (const std::string& l : Lines(Readelf("--debug-dump=decodedline", path))) {
        if (l.rfind("File name", 0) == 0) {
            units.emplace_back();
            continue;
        }
        std::smatch m;
        if (units.empty() || !std::regex_search(l, m, row) || m[2] == "-") continue;
        units.back().push_back({m[1], std::stoull(m[3], nullptr, 16), std::stoi(m[2])});
    }
    return units;
}

// Cuts after the last slash of either kind, so "C:\work/x.c" gives "x.c". A name without a
// separator comes back whole.
std::string BaseName(const std::string& p) {
    const size_t c = p.find_last_of("/\\");
    return c == std::string::npos ? p : p.substr(c + 1);
}

// Brings readelf's addresses to the form the reader keeps, by the machine number of the ELF
// header. For 40 the lowest bit goes, so 0x8001 becomes 0x8000; for 183 the two lowest bits go;
// other machines keep the address as it is.
uint64_t Adjust(uint16_t machine, uint64_t a) {
    if (machine == 40) return a & ~1ull;
    if (machine == 183) return a & ~3ull;
    return a;
}

class LineFixtures : public ::testing::TestWithParam<const char*> {};

// Both sides are split into rows of the unit's own source and rows of other files, and each half
// is compared in program order. The i-th readelf table is taken for the i-th unit, which is why
// the counts must agree first.
TEST_P(LineFixtures, RowsOfEverySourceEqualReadelf) {
    const std::string path = Fixture(GetParam());
    ElfUnderTest e(path);
    e.Analyse();
    e->CheckDwarfSections(0);
    const auto units = ReadelfRows(path);
    ASSERT_EQ(units.size(), e->m_units.size());
    const uint16_t machine = e->m_hdr.machine;
    for (size_t i = 0; i < units.size(); ++i) {
        ZpCompUnitInf& u = *e->m_units[i];
        ZpSrcInf* src = u.source;
        ASSERT_NE(src, nullptr);
        const std::string srcPath = e.paths.IdToStr(src->pathId);
        SCOPED_TRACE(srcPath);
        std::vector<LineRow> wantOwn, wantOther;
        for (const LineRow& r : units[i]) {
            if (r.line == 0) continue;
            LineRow a{r.file, Adjust(machine, r.address), r.line};
            (BaseName(srcPath) == r.file ? wantOwn : wantOther).push_back(a);
        }
        // Counted before the table is made, as the metrics count them.
        EXPECT_EQ(e->CountSourceLines(src), int64_t(wantOwn.size()));
        e->MakeSourceLines(src);
        std::vector<LineRow> gotOwn, gotOther;
        for (const ZpLineInf& l : *src->ownLines) gotOwn.push_back({BaseName(srcPath), l.address, l.line});
        for (const ZpLineInf& l : *src->otherLines) {
            EXPECT_NE(l.fileId, src->pathId);
            gotOther.push_back({BaseName(e.paths.IdToStr(l.fileId)), l.address, l.line});
        }
        EXPECT_EQ(gotOwn, wantOwn);
        EXPECT_EQ(gotOther, wantOther);
        // State 0 means the tables are still in collection order, which the element-by-element
        // comparisons above depend on. Address searches sort them and raise the state.
        EXPECT_EQ(src->sortState, 0);
    }
}

// Checks that fileIds has one id for each entry of the unit's file table, in table order. DWARF
// file number n of these tables therefore sits at index n - 1.
TEST_P(LineFixtures, FileIdsFollowReadelfsFileTable) {
    const std::string path = Fixture(GetParam());
    ElfUnderTest e(path);
    e.Analyse();
    e->CheckDwarfSections(0);
    // Names of each unit's file table, in order.
    std::vector<std::vector<std::string>> tables;
    bool inTable = false;
    // The columns are entry number, directory, time, size and name. Just the name, group 3, is
    // used.
    const std::regex entry("^\\s+(\\d+)\\s+(\\d+)\\s+\\d+\\s+\\d+\\s+(\\S+)");
    for (const std::string& l : Lines(Readelf("--debug-dump=rawline", path))) {
        if (l.find("The File Name Table") != std::string::npos) {
            tables.emplace_back();
            inTable = true;
            continue;
        }
        std::smatch m;
        // The entry pattern is tried first, and the heading of the statements closes the table, so
        // that numbers in the opcode dump are not taken for file entries.
        if (inTable && std::regex_search(l, m, entry)) tables.back().push_back(m[3]);
        else if (inTable && l.find("Line Number Statements") != std::string::npos) inTable = false;
    }
    ASSERT_EQ(tables.size(), e->m_units.size());
    for (size_t i = 0; i < tables.size(); ++i) {
        const ZpCompUnitInf& u = *e->m_units[i];
        ASSERT_EQ(u.fileIds.size(), tables[i].size());
        for (size_t k = 0; k < tables[i].size(); ++k) {
            std::string want = BaseName(tables[i][k]);
            // The path strings behind the file ids are in lower case, so the expected name is
            // lowered too. The cast to unsigned char is needed because tolower is undefined for
            // negative values.
            for (char& c : want) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_EQ(BaseName(e.paths.IdToStr(u.fileIds[k])), want);
        }
    }
}

// The line section is let go after the open: a header read before keeps its
// image, and the next question reads the section again, to the same rows.
TEST_P(LineFixtures, LinesAfterTheSectionIsLetGoEqualTheFirstRead) {
    ElfUnderTest e(Fixture(GetParam()));
    e.Analyse();
    e->CheckDwarfSections(0);
    using Row = std::tuple<uint64_t, int32_t, uint32_t>;
    // Runs the whole program from its start with a state of its own, so one header can be replayed
    // as often as needed. A negative step result ends the program and adds no row.
    auto rowsOf = [&](const ZpLineHeader& h) {
        std::vector<Row> rows;
        ZpLineState s;
        s.Reset(h);
        s.pos = h.program;
        while (e->run_line_program_step(s, h) >= 0) rows.emplace_back(s.address, s.line, s.file);
        return rows;
    };
    // The lookup of file 1 serves to fill the header; the name it finds is thrown away. A result
    // of 0 means found.
    auto header = [&](const ZpCompUnitInf& u, ZpLineHeader& h) {
        std::string name;
        uint32_t own = 0;
        return e->find_line_file_entry(u.stmtList, 1, name, own, h, u.compDir) == 0;
    };
    ASSERT_FALSE(e->m_units.empty());
    for (const auto& unit : e->m_units) {
        ZpLineHeader before;
        ASSERT_TRUE(header(*unit, before));
        const std::vector<Row> first = rowsOf(before);
        // Without this, two empty row lists would compare equal and the test would prove nothing.
        ASSERT_FALSE(first.empty());
        e->ReleaseLineImage();
        EXPECT_FALSE(e->m_line.data);
        EXPECT_EQ(rowsOf(before), first);
        ZpLineHeader after;
        ASSERT_TRUE(header(*unit, after));
        EXPECT_TRUE(e->m_line.data);
        EXPECT_EQ(rowsOf(after), first);
        std::string name, dir;
        // The lookup above has loaded the section again, so this name query runs on the reloaded
        // image, and the next unit starts with the section in memory.
        EXPECT_TRUE(e->get_line_file_entry_name(unit->stmtList, 1, name, dir));
    }
}

// Each path is passed to all three LineFixtures tests as GetParam().
INSTANTIATE_TEST_SUITE_P(Fixtures, LineFixtures,
                         ::testing::Values("x86_64/c-O0.elf", "x86_64/cpp-O2.elf", "arm/thumb-c-O2.elf",
                                           "arm/thumb-c-O0-dwarf2.elf", "arm/thumb-cpp-O2-dwarf3.elf",
                                           "arm/arm-be-cpp-O2.elf", "a64/cpp-O2.elf", "dwarf/two-mains.elf"));

// ---- one link of src/a/main.c and src/b/main.c ----

struct TwoMains {
    // e stands first so that it is built before the constructor body uses it. The two source
    // pointers are borrowed from its units and must not be used after e is gone.
    ElfUnderTest e{Fixture("dwarf/two-mains.elf")};
    ZpSrcInf* a = nullptr;
    ZpSrcInf* b = nullptr;
    TwoMains() {
        e.Analyse();
        e->CheckDwarfSections(0);
        // at() throws when the scan left fewer than two units. A unit may still have no source, so
        // a pointer can be null here.
        a = e->m_units.at(0)->source;
        b = e->m_units.at(1)->source;
    }
    std::string PathOf(const ZpSrcInf* s) { return e.paths.IdToStr(s->pathId); }
};

TEST(DwarfLineQueries, HeaderInlineAndIncludeNodes) {
    TwoMains t;
    ASSERT_TRUE(t.a && t.b);
    EXPECT_EQ(t.PathOf(t.a), "./src/a/main.c");
    EXPECT_EQ(t.PathOf(t.b), "./src/b/main.c");
    ASSERT_EQ(t.a->includes.GetSize(), 1);
    ASSERT_EQ(t.b->includes.GetSize(), 1);
    const ZpSymNode& inc = t.a->includes[0];
    // The id carries a 2 in its top byte and the index of the include file, here 0, below it.
    EXPECT_EQ(inc.m_Id, (2ull << 56) + 0);
    EXPECT_EQ(inc.kind, 4);
    // Both sources include the same header, so they share one node id instead of getting one each.
    EXPECT_EQ(t.b->includes[0].m_Id, inc.m_Id);
    EXPECT_STREQ(t.e.paths.IdToStr(inc.nameId), "./src/common.h");
    EXPECT_EQ(t.e->m_incFileNmIdMap.at(inc.nameId), inc.m_Id);
    ZpNodeList* list = nullptr;
    t.e->GetDIncfilesInSrc(t.a->id, list);
    // The query hands out the source's own list, not a copy, so a caller sees later changes and
    // must not free it.
    EXPECT_EQ(list, &t.a->includes);
    // The inline's row is the header's.
    ZpLineInf row;
    // The last argument tells whether rows of other files are searched too. The address belongs to
    // an inline from the header, so the own rows alone do not have it.
    EXPECT_FALSE(t.e->FindLineOfAddress(t.a, 0x401113, row, false));
    ASSERT_TRUE(t.e->FindLineOfAddress(t.a, 0x401113, row, true));
    EXPECT_EQ(row.fileId, inc.nameId);
    EXPECT_EQ(row.line, 3);
    EXPECT_EQ(t.a->sortState, 2);
}

// Candidates with the same base name are told apart by the common end of their paths. For
// x/b/main.c the source in src/b scores 10 against 8, so it wins. For b/main.c and x/B/main.c both
// score 8, and the tie goes to src/a. A bare main.c has no directory part to decide by and finds
// nothing.
TEST(DwarfLineQueries, SourceOfAFileName) {
    TwoMains t;
    struct Case {
        const char* given;
        bool found;
        const char* path;
    } cases[] = {
        {"main.c", false, ""},
        {"x/b/main.c", true, "./src/b/main.c"},
        {"b/main.c", true, "./src/a/main.c"},
        {"x/B/main.c", true, "./src/a/main.c"},
        {"other.c", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        const char* path = nullptr;
        EXPECT_EQ(t.e->GetDSrcNameFromFileName(c.given, path, true), c.found) << c.given;
        // The path is looked at just for a hit, since it is still null after a miss.
        if (c.found) EXPECT_STREQ(path, c.path) << c.given;
    }
    // Of two, only one selected: that one, even without a directory part.
    t.e->m_selectedSourceIds = {t.b->id};
    const char* path = nullptr;
    ASSERT_TRUE(t.e->GetDSrcNameFromFileName("main.c", path, false));
    EXPECT_STREQ(path, "./src/b/main.c");
}

// In these cases the result is the run of equal characters counted from the end, plus one for the
// character where the run stops, but no more than the length of the given name. x/b/main.c and
// src/a/main.c share "/main.c", 7 characters, which gives 8; main.c is used up at 6. Case matters
// here: M.c against m.c stops after ".c" and gives 3.
TEST(DwarfLineQueries, CommonSuffixLength) {
    struct Case {
        const char* given;
        const char* candidate;
        size_t matched, result;
    } cases[] = {
        {"x/b/main.c", "src/b/main.c", 6, 10},
        {"x/b/main.c", "src/a/main.c", 6, 8},
        {"b/main.c", "src/a/main.c", 6, 8},
        {"x/b/main.c", "b/main.c", 6, 8},  // a candidate's first character is never compared
        {"x/b/main.c", "a/main.c", 6, 8},
        {"x/B/main.c", "src/b/main.c", 6, 8},
        {"main.c", "src/main.c", 6, 6},
        {"x/M.c", "src/m.c", 3, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CZpElfDwarf::CommonSuffixLength(c.given, c.candidate, c.matched), c.result)
            << c.given << " " << c.candidate;
}

TEST(DwarfLineQueries, AddressesLinesAndRanges) {
    TwoMains t;
    const std::string bPath = t.PathOf(t.b);
    // Line 11 has rows at 0x40114c, 0x401158, 0x401162 in collection order;
    // append an earlier one so that order and address order differ.
    t.e->MakeSourceLines(t.b);
    // The row is added at the end of the table although its address is the lowest. The next
    // queries can then show whether they go by table order or by address.
    t.b->ownLines->Add({0x401000, 0, t.b->pathId, 11, 0});
    uint64_t address = 0;
    ASSERT_EQ(t.e->GetDAddress(bPath.c_str(), 11, address, 0), 0);
    // The first matching row in table order is returned, and the table is not sorted yet, so the
    // appended 0x401000 does not win.
    EXPECT_EQ(address, 0x40114cu);
    // A line without rows and an unknown file give the same code, so a caller cannot tell them
    // apart by it.
    EXPECT_EQ(t.e->GetDAddress(bPath.c_str(), 99, address, 0), -2975);
    EXPECT_EQ(t.e->GetDAddress("nowhere.c", 11, address, 0), -2975);
    std::vector<uint64_t> all;
    EXPECT_TRUE(t.e->GetDAddrsOfFileLine(bPath.c_str(), 11, all));
    // All matches come in table order, the appended row last.
    EXPECT_EQ(all, (std::vector<uint64_t>{0x40114c, 0x401158, 0x401162, 0x401000}));
    // A GetDLine sorts the table: then the lowest address.
    t.b->ranges.push_back({0x401123, 0x40116a, 0});
    // GetDLine finds the source through its address ranges, which are set by hand here: [0x401106,
    // 0x401123) for the first source and [0x401123, 0x40116a) for the second.
    t.a->ranges.push_back({0x401106, 0x401123, 0});
    const char* path = nullptr;
    uint64_t fileId = 0;
    int32_t line = 0;
    ASSERT_EQ(t.e->GetDLine(Zp_Addr{0x401158, 0}, path, fileId, line, 0), 0);
    EXPECT_EQ(line, 11);
    EXPECT_EQ(fileId, t.b->pathId);
    ASSERT_EQ(t.e->GetDAddress(bPath.c_str(), 11, address, 0), 0);
    // The same question as before has a new answer, because the table is now in address order.
    EXPECT_EQ(address, 0x401000u);
    // A row must start exactly at the address. 0x401159 lies inside the range, between the rows at
    // 0x401158 and 0x401162, and is still not found.
    EXPECT_EQ(t.e->GetDLine(Zp_Addr{0x401159, 0}, path, fileId, line, 0), -2975);
    EXPECT_EQ(t.e->GetDLine(Zp_Addr{0x500000, 0}, path, fileId, line, 0), -2975);
    // Mode 1: the line of the function's lowest-addressed row.
    ZpFncInf main;
    // The function covers 0x401143 up to 0x401143 + 0x27 = 0x40116a, the end of the source's
    // range.
    main.address = 0x401143;
    main.size = 0x27;
    t.b->functions[1] = &main;
    ASSERT_EQ(t.e->GetDLine(Zp_Addr{0x401158, 0}, path, fileId, line, 1), 0);
    EXPECT_EQ(line, 10);
    // Source information: the ranges and the first and last line.
    ZpRangeInf range;
    unsigned first = 0, last = 0;
    // The new range leaves a gap after 0x40116a. The answer below is a single span from the lowest
    // start to the highest end, so the gap is covered by it.
    t.b->ranges.push_back({0x401200, 0x401300, 0});
    ASSERT_EQ(t.e->GetDSrcInfo(bPath.c_str(), range, first, last), 0);
    EXPECT_EQ(range.low, 0x401123u);
    EXPECT_EQ(range.high, 0x401300u);
    EXPECT_EQ(first, 5u);
    EXPECT_EQ(last, 12u);
    const char* const missing = "missing.c";
    EXPECT_EQ(t.e->GetDSrcInfo(missing, range, first, last), -2974);
    // A location in a function, and its source.
    // The address-search array as the symbol layer fills it.
    ZpSymNode fn;
    // The address map leads to a symbol id, and the node is copied into fn, so the new kind below
    // is set on the copy.
    ASSERT_TRUE(t.e->GetSymNodeById(t.e->m_addrSym->left.find(0x401106)->second, fn));
    fn.kind = 14;  // a function node, as the DWARF symbols give
    t.e->m_search.AppendNodeCopy(fn);
    // The sizes are filled in after the node is appended, and before the first search by address.
    t.e->m_search.FillSymbolSizes({});
    std::string text;
    const char* where = nullptr;
    EXPECT_TRUE(t.e->GetDStrOfLocInFunc(Zp_Addr{0x40110a, 0}, text, where));
    // The offset is counted from the function's start: 0x40110a - 0x401106 = 4.
    EXPECT_EQ(text, "<a_main+0x4>");
    const char* source = nullptr;
    ASSERT_EQ(t.e->GetDSrcName(Zp_Addr{0x40110a, 0}, source), 0);
    EXPECT_STREQ(where, source);
}

TEST(DwarfLineQueries, DeclarationFromRows) {
    TwoMains t;
    ZpSrcInf* s = t.a;
    s->ownLines = std::make_unique<ZpArray<ZpLineInf>>();
    s->otherLines = std::make_unique<ZpArray<ZpLineInf>>();
    for (auto [adr, line] : {std::pair{0x10, 20}, {0x14, 12}, {0x18, 15}}) s->ownLines->Add({uint64_t(adr), 0, 7, line, 0});
    int declared = 0;
    // The callback stands in for reading the declaration from the debug entry. It captures
    // declared by reference, so setting the variable changes what later calls report.
    t.e->m_getDeclOfDieOffset = [&](uint32_t, Zp_Decl& d) {
        d.line = declared;
        return true;
    };
    ZpSymNode node;
    node.m_Id = 0x2a;
    node.address = 0x10;
    node.size = 0x10;
    struct Case {
        int declared, line;
    } cases[] = {{14, 15}, {30, 12}, {12, 12}};
    for (const Case& c : cases) {
        declared = c.declared;
        ZpLineInf row;
        ASSERT_TRUE(t.e->FindLineOfNode(s, node, row, false));
        EXPECT_EQ(row.line, c.line) << c.declared;
    }
    // Through the function record of the node.
    auto f = std::make_unique<ZpFncInf>();
    // An id just past the unit's entry offset belongs to the first unit, and this leads to its
    // source and the rows written above.
    f->id = t.e->m_units[0]->dieOffset + 1;
    node.m_Id = f->id;
    // The key is still read through f, because std::move by itself moves nothing; the record
    // changes hands in the assignment. After it f is empty, so the node took its id beforehand.
    t.e->m_fncInfMap[f->id] = std::move(f);
    declared = 14;
    Zp_Decl decl;
    t.e->GetDeclFromLines(node, decl);
    EXPECT_EQ(decl.line, 15);
    // 7 is the file id stored in the rows, so the declaration takes its file from the row it
    // found.
    EXPECT_EQ(decl.fileId, 7u);
}

TEST(DwarfLineQueries, Errors) {
    TwoMains t;
    ZpArray<ZpLineInf>* rows = nullptr;
    // A source can be asked for by name or by id, and the two fail differently: -2974 for an
    // unknown name, -2982 for an unknown id.
    EXPECT_EQ(CodeOf([&] { t.e->GetDLinesOfSource("nowhere.c", rows); }), -2974);
    EXPECT_EQ(CodeOf([&] { t.e->GetDLinesOfSource(uint64_t{0x77}, rows); }), -2982);
    // An id that is known to the path map is not enough; the path must belong to an analysed
    // source.
    EXPECT_EQ(CodeOf([&] { t.e->GetDLinesOfSource(t.e.paths.GetOrAddId("./src/c.c"), rows); }), -2982);
    ASSERT_EQ(CodeOf([&] { t.e->GetDLinesOfSource(t.a->pathId, rows); }), 0);
    EXPECT_EQ(rows, t.a->ownLines.get());
    // The id overload accepts the source's node id as well as its path id, which was used just
    // before.
    ASSERT_EQ(CodeOf([&] { t.e->GetDLinesOfSource(t.b->id, rows); }), 0);
    EXPECT_EQ(rows, t.b->ownLines.get());
    ZpNodeList* list = nullptr;
    EXPECT_EQ(CodeOf([&] { t.e->GetDIncfilesInSrc(0x77, list); }), -2982);
    // Nothing analysed: no source map.
    ElfUnderTest bare(Fixture("dwarf/two-mains.elf"));
    const char* path = nullptr;
    // Without the analysis even a plain file name raises -3000, instead of counting as not found.
    EXPECT_EQ(CodeOf([&] { bare->GetDSrcNameFromFileName("main.c", path, true); }), -3000);
    EXPECT_EQ(CodeOf([&] { bare->GetDLinesOfSource("main.c", rows); }), -3000);
    EXPECT_EQ(CodeOf([&] { bare->GetDIncfilesInSrc(1, list); }), -3000);
}

TEST(DwarfLines, RangeFromTheFirstRowToTheFinalEndOfSequence) {
    // -ffunction-sections: one sequence per function.
    ElfUnderTest e(Fixture("arm/thumb-c-O2.elf"));
    e.Analyse();
    e->CheckDwarfSections(0);
    ASSERT_FALSE(e->m_units.empty());
    ZpCompUnitInf& u = *e->m_units[0];
    ZpSrcInf* s = u.source;
    ASSERT_NE(s, nullptr);
    const auto units = ReadelfRows(Fixture("arm/thumb-c-O2.elf"));
    ASSERT_FALSE(units.empty()) << "readelf printed no line table";
    const auto& rows = units[0];
    ASSERT_FALSE(rows.empty());
    // With several sequences in the unit, one range still comes out, running over the gaps between
    // the functions.
    e->CollectSourceLines(s, &u, true);
    ASSERT_EQ(s->ranges.size(), 1u);
    EXPECT_EQ(s->ranges[0].low, rows.front().address & ~1ull);
    // The last end of sequence, from readelf's raw dump.
    uint64_t end = 0;
    const std::regex seq("^(\\S+)\\s+-\\s+(0x[0-9a-f]+)");
    int unitNo = -1;
    for (const std::string& l : Lines(Readelf("--debug-dump=decodedline", Fixture("arm/thumb-c-O2.elf")))) {
        if (l.rfind("File name", 0) == 0) ++unitNo;
        std::smatch m;
        // Each match overwrites the one before, so the last end of sequence of the first unit
        // remains. unitNo starts at -1 because the first column header brings it to 0.
        if (unitNo == 0 && std::regex_search(l, m, seq)) end = std::stoull(m[2], nullptr, 16);
    }
    ASSERT_NE(end, 0u) << "readelf showed no end of sequence";
    EXPECT_EQ(s->ranges[0].high, end & ~1ull);
}

// ---- written line programs ----

struct LineFile {
    // The image is owned through a pointer, so src stays valid when the struct is moved. src is
    // null if the scan failed or gave no unit.
    std::unique_ptr<WrittenElf> w;
    ZpSrcInf* src = nullptr;
};

// One unit named name, comp dir dir, language lang, with this program.
LineFile WithProgram(const dw::LineProgram& prog, bool be = false, const std::string& name = "m.c",
                     const std::string& compDir = "/w", int lang = 2, uint16_t machine = 62,
                     const std::vector<std::pair<std::string, std::string>>& more = {}) {
    // Two unit entries, the second without a name attribute. The values written into the body must
    // follow the attribute order given here.
    const std::string abbrev = dw::AbbrevTable({{1, 0x11, false, {{0x03, 0x08}, {0x1b, 0x08}, {0x13, 0x05}, {0x10, 0x17}}},
                                                {2, 0x11, false, {{0x1b, 0x08}, {0x13, 0x05}, {0x10, 0x17}}}});
    dw::Unit u(be, 4, 0, 8);
    // An empty name selects the entry without the attribute, so the unit has no name at all rather
    // than an empty one. The final 0 is the offset of its line program.
    if (name.empty()) u.body.U8(2).Str(compDir).U16(lang).U32(0);
    else u.body.U8(1).Str(name).Str(compDir).U16(lang).U32(0);
    LineFile f;
    f.w = std::make_unique<WrittenElf>(DwarfElf(true, be, abbrev, u.Finish(), prog.Finish(), machine, more));
    if (Scan(*f.w) == 0 && !(*f.w)->m_units.empty()) f.src = (*f.w)->m_units[0]->source;
    return f;
}

// The own rows; their count without the table is checked on the way.
std::vector<std::pair<uint64_t, int>> Own(LineFile& f) {
    std::vector<std::pair<uint64_t, int>> out;
    // Counted before the table is made, since the point is that the count does not need it.
    const int64_t counted = (*f.w)->CountSourceLines(f.src);
    (*f.w)->MakeSourceLines(f.src);
    for (const ZpLineInf& l : *f.src->ownLines) out.emplace_back(l.address, l.line);
    EXPECT_EQ(counted, int64_t(out.size())) << "counted without the table";
    return out;
}

using Rows = std::vector<std::pair<uint64_t, int>>;

TEST(DwarfLines, WrittenPrograms) {
    // Some expected addresses are computed. Opcode 8 advances as special opcode 255 would: (255 -
    // 13) / 14 = 17, so 0x2000 becomes 0x2011. The fixed advance adds its 16-bit operand as it is:
    // 0x3000 + 0x0102 = 0x3102. For programs that are cut short, the rows made before the cut are
    // kept.
    struct Case {
        const char* what;
        std::function<void(dw::LineProgram&)> build;
        Rows rows;
        bool be = false;
    } cases[] = {
        {"maximum operations 4: whole instructions only",
         [](dw::LineProgram& p) {
             // The operation index starts at 0. Advancing by 3 stays in the instruction at 0x1000;
             // 2 more makes 5, one whole instruction of 8 bytes with 1 left over, so 0x1008; 3
             // more makes 4, the next instruction, 0x1010.
             p.maxOps = 4;
             p.minInst = 8;
             p.SetAddress(0x1000, 8).Copy().Special(3, 1).Special(2, 1).AdvancePc(3).Copy().EndSequence();
         },
         {{0x1000, 1}, {0x1000, 2}, {0x1008, 3}, {0x1010, 3}}},
        {"const_add_pc with opcode base 13 and line range 14",
         [](dw::LineProgram& p) { p.SetAddress(0x2000, 8).ops.U8(8); p.Copy().EndSequence(); },
         {{0x2011, 1}}},
        {"fixed_advance_pc big-endian",
         [](dw::LineProgram& p) { p.SetAddress(0x3000, 8).ops.U8(9).U16(0x0102); p.Copy().EndSequence(); },
         {{0x3102, 1}}, true},
        {"two sequences, no row from the end between them",
         [](dw::LineProgram& p) {
             p.SetAddress(0x10, 8).AdvanceLine(4).Copy().AdvancePc(4).EndSequence();
             p.SetAddress(0x40, 8).AdvanceLine(9).Copy().AdvancePc(2).EndSequence();
         },
         {{0x10, 5}, {0x40, 10}}},
        {"line 0 dropped",
         [](dw::LineProgram& p) { p.SetAddress(0x10, 8).AdvanceLine(-1).Copy().AdvanceLine(7).Copy().EndSequence(); },
         {{0x10, 7}}},
        {"unknown standard opcode skipped by its operand count",
         [](dw::LineProgram& p) {
             // Base 14 turns opcode 13 into a standard opcode, and its entry in the length table
             // says two operands. Both are skipped as LEB128 numbers, 300 taking two bytes.
             p.opcodeBase = 14;
             p.opcodeLengths.push_back(2);
             p.SetAddress(0x10, 8).ops.U8(13).Uleb(300).Uleb(5);
             p.Copy().EndSequence();
         },
         {{0x10, 1}}},
        {"unknown extended opcode skipped by its length",
         [](dw::LineProgram& p) { p.SetAddress(0x10, 8).ops.U8(0).Uleb(4).U8(0x80).Raw("abc"); p.Copy().EndSequence(); },
         {{0x10, 1}}},
        {"extended opcode of length 0 ends the program",
         [](dw::LineProgram& p) { p.SetAddress(0x10, 8).Copy().ops.U8(0).U8(0); p.Copy().EndSequence(); },
         {{0x10, 1}}},
        {"line range 0 gives no rows",
         [](dw::LineProgram& p) { p.lineRange = 0; p.SetAddress(0x10, 8).Copy().EndSequence(); }, {}},
        {"maximum operations 0 gives no rows",
         [](dw::LineProgram& p) { p.maxOps = 0; p.SetAddress(0x10, 8).Copy().EndSequence(); }, {}},
        {"program cut inside an operand",
         [](dw::LineProgram& p) { p.SetAddress(0x10, 8).Copy().ops.U8(2).U8(0x80); }, {{0x10, 1}}},
        {"program cut inside an address",
         [](dw::LineProgram& p) { p.SetAddress(0x10, 8).Copy().ops.U8(0).Uleb(9).U8(2).U32(0x20); }, {{0x10, 1}}},
        {"set_address shorter than the address",
         [](dw::LineProgram& p) {
             // Length 5 covers the opcode and 4 address bytes where 8 are needed. The program ends
             // there, so the Copy after it adds no row.
             p.SetAddress(0x10, 8).Copy().ops.U8(0).Uleb(5).U8(2).U32(0x20);
             p.Copy().EndSequence();
         },
         {{0x10, 1}}},
        {"program cut inside a line advance",
         [](dw::LineProgram& p) { p.SetAddress(0x10, 8).Copy().ops.U8(3).U8(0x81); }, {{0x10, 1}}},
        {"program cut inside a fixed advance",
         [](dw::LineProgram& p) { p.SetAddress(0x10, 8).Copy().ops.U8(9).U8(1); }, {{0x10, 1}}},
        {"length past the image",
         [](dw::LineProgram& p) { p.lengthDelta = 0x1000; p.SetAddress(0x10, 8).Copy().EndSequence(); }, {{0x10, 1}}},
        {"version 5 table gives no rows",
         [](dw::LineProgram& p) { p.version = 5; p.SetAddress(0x10, 8).Copy().EndSequence(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dw::LineProgram p(c.be);
        // File 1 is the unit's own source, and programs start in file 1, so the rows count as own
        // rows.
        p.files = {{"m.c", 0}};
        c.build(p);
        LineFile f = WithProgram(p, c.be);
        ASSERT_NE(f.src, nullptr);
        EXPECT_EQ(Own(f), c.rows);
    }
}

// A row is the source's own by its full path, not by its base name. File 1 is /w/inc/m.c, so its
// rows at 0x30 and 0x38 go to the others, along with the header's at 0x34. Just file 2, /w/m.c,
// gives an own row.
TEST(DwarfLines, TwoEntriesOfOneNameAndSortStates) {
    dw::LineProgram p;
    p.dirs = {"inc"};
    p.files = {{"m.c", 1}, {"m.c", 0}, {"h.h", 1}};
    p.SetAddress(0x30, 8).Copy().SetFile(2).AdvanceLine(1).Special(0, 0).SetFile(3).Special(4, 1);
    p.SetFile(1).AdvancePc(4).Copy().EndSequence();
    LineFile f = WithProgram(p);
    ASSERT_NE(f.src, nullptr);
    EXPECT_EQ(Own(f), (Rows{{0x30, 2}}));
    ASSERT_EQ(f.src->otherLines->GetSize(), 3);
    EXPECT_EQ((*f.src->otherLines)[0].line, 1);
    EXPECT_EQ((*f.src->otherLines)[1].fileId, (*f.w)->m_units[0]->fileIds[2]);
    EXPECT_EQ(f.src->sortState, 0);
    ZpLineInf row;
    EXPECT_FALSE((*f.w)->FindLineOfAddress(f.src, 0x99, row, false));
    // A search that finds nothing sorts all the same: state 1 after the own rows were searched, 2
    // once the other rows were included.
    EXPECT_EQ(f.src->sortState, 1);
    EXPECT_FALSE((*f.w)->FindLineOfAddress(f.src, 0x99, row, true));
    EXPECT_EQ(f.src->sortState, 2);
    // The address order of the other rows: 0x30 line 1, 0x30 line 2, 0x34, 0x38.
    EXPECT_EQ((*f.src->otherLines)[0].address, 0x30u);
}

TEST(DwarfLines, CompilerSevenKeepsLineChanges) {
    dw::LineProgram p;
    p.files = {{"m.c", 0}};
    p.SetAddress(0x10, 8).AdvanceLine(9).Copy().Special(2, 0).Special(2, 1).Special(2, -1).EndSequence();
    LineFile f = WithProgram(p, false, "m.c", "/w", 2, 44);
    ASSERT_NE(f.src, nullptr);
    (*f.w)->m_compilerCode = 7;
    EXPECT_EQ(Own(f), (Rows{{0x10, 10}, {0x14, 11}, {0x16, 10}}));
}

TEST(DwarfLines, PathsOfFileEntries) {
    // Directory numbers start at 1, and 0 stands for the compilation directory. An absolute file
    // or include directory is not put under it. Number 2 with one directory in the table leaves
    // the bare name, and a name in angle brackets is not joined either.
    struct Case {
        std::string file;
        uint64_t dir;
        std::vector<std::string> dirs;
        std::string compDir;
        std::string path;
    } cases[] = {
        {"x.c", 0, {}, "C:\\work", "C:\\work\\x.c"},
        {"x.c", 0, {}, "/home/src", "/home/src/x.c"},
        {"<built-in>", 0, {}, "/home/src", "<built-in>"},
        {"/abs/x.c", 1, {"inc"}, "/w", "/abs/x.c"},
        {"x.h", 1, {"inc"}, "/w", "/w/inc/x.h"},
        {"x.h", 1, {"/usr/include"}, "/w", "/usr/include/x.h"},
        {"x.h", 2, {"inc"}, "/w", "x.h"},
        {"x.c", 0, {}, "", "x.c"},
    };
    for (const Case& c : cases) {
        dw::LineProgram p;
        p.dirs = c.dirs;
        p.files = {{c.file, c.dir}};
        LineFile f = WithProgram(p, false, "m.c", c.compDir);
        std::string name;
        uint32_t no = 1;
        ZpLineHeader h;
        // An empty compilation directory is passed as null, as for a unit that has none.
        ASSERT_EQ((*f.w)->find_line_file_entry(0, 0, name, no, h, c.compDir.empty() ? nullptr : c.compDir.c_str()), 0);
        EXPECT_EQ(name, c.path) << c.file;
    }
}

// The result is the new length of the path: "dir", a separator and "x.c" make 3 + 1 + 3 = 7, and
// "dir/" gets no second separator. An empty path, a component that starts with a slash or has a
// drive letter, and a null component give 0 and leave the path unchanged.
TEST(DwarfLines, Joining) {
    struct Case {
        const char* path;
        const char* component;
        const char* result;
        size_t length;
    } cases[] = {
        {"a/b", "c\\d.c", "a/b\\c\\d.c", 9}, {"dir", "x.c", "dir\\x.c", 7},  {"dir/", "x.c", "dir/x.c", 7},
        {"a\\b", "x.c", "a\\b\\x.c", 7},   {"", "x.c", "", 0},             {"dir", "/x.c", "dir", 0},
        {"dir", "c:x.c", "dir", 0},
    };
    for (const Case& c : cases) {
        std::string p = c.path;
        EXPECT_EQ(CZpElfDwarf::AppendPathComponent(p, c.component), c.length) << c.path << " " << c.component;
        EXPECT_EQ(p, c.result);
    }
    std::string p = "dir";
    EXPECT_EQ(CZpElfDwarf::AppendPathComponent(p, nullptr), 0u);
    // The primary-source test.
    for (const char* n : {"a.c", "a.CPP", "a.s79", "a.c++", "a.msa", "x/y.SRC"}) EXPECT_FALSE(CZpElfDwarf::IsNotSourceFileName(n)) << n;
    // The test goes by the extension and ignores case, as the names above show. No extension, or
    // nothing after the dot, counts as not a source.
    for (const char* n : {"a.h", "a.hpp", "a.i", "a", "a.", "a.txt"}) EXPECT_TRUE(CZpElfDwarf::IsNotSourceFileName(n)) << n;
}

TEST(DwarfLines, PathAUnitStandsFor) {
    dw::LineProgram p;
    p.files = {{"main.h", 0}, {"main.c", 0}, {"other.c", 0}};
    struct Case {
        const char* what;
        std::string name;
        std::string compDir;
        int lang;
        uint32_t declared;  // 0: no function with code
        std::string path;
    } cases[] = {
        {"main.h, first function declared in file 3", "main.h", "/w", 2, 3, "/w/other.c"},
        {"main.h, first function in the first primary file", "main.h", "/w", 2, 2, "/w/main.h"},
        {"a primary name", "main.c", "/w", 2, 3, "/w/main.c"},
        {"no name: the first primary file", "", "/w", 2, 0, "/w/main.c"},
        {"absolute name", "/abs/m.h", "/w", 2, 0, "/abs/m.h"},
        {"assembler unit with a header name", "main.h", "/w", 1, 0, "/w/main.c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dw::LineProgram q = p;
        const std::string abbrev =
            dw::AbbrevTable({{1, 0x11, false, {{0x03, 0x08}, {0x1b, 0x08}, {0x13, 0x05}, {0x10, 0x17}}}});
        (void)abbrev;
        // The lang column is a switch here, not the value written: 1 gives 0x8001, anything else
        // 0x0c.
        LineFile f = WithProgram(q, false, c.name, c.compDir, c.lang == 1 ? 0x8001 : 0x0c);
        auto& r = f.w->r();
        // The scan inside WithProgram is over by now, so the callback takes effect through the
        // direct call to GetUnitSourcePath below.
        r.m_findFirstFunctionDeclFile = [&](const ZpCompUnitInf&, uint32_t& n) {
            n = c.declared;
            return c.declared != 0;
        };
        std::string lower, cased;
        r.GetUnitSourcePath(r.m_units[0].get(), lower, cased);
        EXPECT_EQ(cased, c.path);
    }
    // Nothing names the unit.
    dw::LineProgram headers;
    // No entry has a source extension, so the first file of the table is used, header or not. With
    // an empty table as well, a made-up name is the last resort.
    headers.files = {{"a.h", 0}};
    LineFile f = WithProgram(headers, false, "", "", 2);
    std::string lower, cased;
    (*f.w)->GetUnitSourcePath((*f.w)->m_units[0].get(), lower, cased);
    EXPECT_EQ(cased, "a.h");
    dw::LineProgram none;
    LineFile g = WithProgram(none, false, "", "", 2);
    (*g.w)->GetUnitSourcePath((*g.w)->m_units[0].get(), lower, cased);
    EXPECT_EQ(cased, "<nosource0>");
}

TEST(DwarfRanges, ReadRangeListEqualsReadelf) {
    const std::string path = Fixture("x86_64/c-O2.elf");
    ElfUnderTest e(path);
    e.Analyse();
    e->CheckDwarfSections(0);
    // readelf: offset, begin, end per line; "(start == end)" rows are empty.
    std::map<uint32_t, std::vector<std::pair<uint64_t, uint64_t>>> want;
    // The end anchor keeps out lines with text after the two addresses, such as the empty ranges
    // and the end-of-list marks.
    const std::regex row("^\\s+([0-9a-f]{8}) ([0-9a-f]+) ([0-9a-f]+)\\s*$");
    for (const std::string& l : Lines(Readelf("--debug-dump=Ranges", path))) {
        std::smatch m;
        if (std::regex_search(l, m, row))
            want[static_cast<uint32_t>(std::stoul(m[1], nullptr, 16))].push_back(
                {std::stoull(m[2], nullptr, 16), std::stoull(m[3], nullptr, 16)});
    }
    ASSERT_FALSE(want.empty());
    size_t checked = 0;
    for (const auto& u : e->m_units) {
        // All ones marks a unit without a range list, and below likewise a unit without a low
        // address, whose list is then read with base 0.
        if (u->ranges == 0xFFFFFFFFu) continue;
        std::vector<ZpRangeInf> got;
        e->ReadRangeList(u->lowPc == 0xFFFFFFFFu ? 0 : u->lowPc, &got, u->ranges);
        std::vector<std::pair<uint64_t, uint64_t>> g;
        for (const auto& r : got) g.emplace_back(r.low, r.high);
        // For an offset readelf did not list, the index operator makes an empty list, so ranges
        // read there show up as a difference.
        EXPECT_EQ(g, want[u->ranges]);
        ++checked;
    }
    // Guards against a fixture in which no unit has a range list and the loop compares nothing.
    EXPECT_GT(checked, 0u);
}

TEST(DwarfRanges, WrittenLists) {
    dw::Bytes r;
    r.U64(0x10).U64(0x20);
    // A start of all ones is no range: its second value replaces the base for the pairs after it.
    r.U64(~0ull).U64(0x1000);  // new base
    r.U64(0x10).U64(0x30);
    r.U64(0x40).U64(0x48);     // and no end pair: the section ends
    dw::LineProgram p;
    p.files = {{"m.c", 0}};
    LineFile f = WithProgram(p, false, "m.c", "/w", 2, 62, {{".debug_ranges", r.str()}});
    std::vector<ZpRangeInf> got;
    (*f.w)->ReadRangeList(0x100, &got, 0);
    // The base pair gives no entry, so four pairs make three ranges. The first uses the base
    // passed in, 0x100 + 0x10 = 0x110, and the later ones the new base, 0x1000 + 0x48 = 0x1048 for
    // the last end.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].low, 0x110u);
    EXPECT_EQ(got[1].low, 0x1010u);
    EXPECT_EQ(got[1].high, 0x1030u);
    EXPECT_EQ(got[2].high, 0x1048u);
}

}  // namespace
