// Portable PDB: opening, documents, sequence points, line tables, ranges,
// declarations and the line lookups, on the converter's PDB pairs and on
// PDBs written by the test writer.
#include "logging/log.h"
#include "cil/ppdb.h"
#include "cli_analysed.h"
#include "support/ppdb_writer.h"
#include "support/temp_dir.h"
#include "zp_obj_module_format.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace CSharp;
using cli_test::Analysed;

// Builds models from assemblies and their portable PDBs, then checks that sequence points become
// line entries, address ranges and declarations which the lookups find again. WithSources runs the
// source step in its constructor, and PointsOracle parses a text listing of the points to compare
// with. In the tests on Written, a test fills the writer pw and calls Run, which saves the PDB and
// builds a fresh model from it in w; some skip Run and open the saved file with PPDB alone. The
// remaining tests check refused files, cut point records and new source nodes.
const std::string kCs = std::string(QUARRIN_FIXTURES) + "/cs/";

// A fixture's model through the IL pass, with the reader's declaration map.
struct WithSources : Analysed {
    // Keyed by method token. The model gets a pointer to this map, so what the source step
    // declares shows up here.
    std::map<uint64_t, std::vector<Zp_Decl>> decls;
    // The map and the paths must be in place before MakeSrcfileListAndLines, which does the work.
    // With an empty pdbPath the model finds the PDB by itself, beside the object file.
    WithSources(const std::string& fixture, const std::string& pdbPath = "") : Analysed(fixture) {
        cli->m_pDeclMap = &decls;
        cli->AttachObjectPath(kCs + fixture);
        // Comes after AttachObjectPath so that the given path is the one in force when the sources
        // are made.
        if (!pdbPath.empty()) cli->m_PdbPath = pdbPath;
        cli->MakeSrcfileListAndLines();
    }
    std::vector<std::string> DocumentNames() const {
        std::vector<std::string> out;
        for (auto& e : cli->CliTokenSrcFlNameMap.left) out.push_back(e.second);
        return out;
    }
    // Picks entries by address in the half-open range from the method's start to its end, not by
    // owner, so methods sharing one body get the same lines. The result is grouped by document,
    // not sorted by address across documents. A token without a node makes at() throw.
    std::vector<lineInf> LinesIn(uint32_t token) const {
        const ZpSymNode& n = symNodes.at(token);
        std::vector<lineInf> out;
        for (auto& e : cli->CliTokenSrcFlNameMap.left)
            for (const lineInf& l : e.info->lines)
                if (l.address >= n.address && l.address < n.address + n.size) out.push_back(l);
        return out;
    }
};

// The converter's listing of its own sequence points per method.
struct PointsOracle {
    struct Method {
        uint32_t token;
        std::vector<std::tuple<uint32_t, int32_t, int32_t, std::string>> points;  // il, line, column, file
    };
    std::vector<Method> methods;
    // Reads a line such as "method 06000001" as the start of a method and each following "IL_0005
    // 12,9 App.cs" as a point of it. Other lines are ignored. A point needs a method line before
    // it, since it goes to methods.back(). A file that can't be opened leaves methods empty.
    explicit PointsOracle(const std::string& file) {
        std::ifstream in(kCs + file);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream ss(line);
            std::string what;
            ss >> what;
            if (what == "method") {
                std::string tok;
                ss >> tok;
                methods.push_back({static_cast<uint32_t>(std::stoul(tok, nullptr, 16)), {}});
            } else if (what.rfind("IL_", 0) == 0) {
                std::string range, name;
                ss >> range >> name;
                int l = 0, c = 0;
                // Takes the leading line and column; whatever follows them in the word is ignored.
                std::sscanf(range.c_str(), "%d,%d", &l, &c);
                methods.back().points.emplace_back(std::stoul(what.substr(3), nullptr, 16), l, c, name);
            }
        }
    }
};

TEST(CliPdbFixture, LinesRangesAndDeclarationsFollowTheConvertersPoints) {
    for (std::string name : {"App", "Lib"}) {
        SCOPED_TRACE(name);
        std::string fixture = "pdb/" + name + (name == "App" ? ".exe" : ".dll");
        WithSources w(fixture);
        ASSERT_NE(w.cli->m_pPdb, nullptr);
        EXPECT_EQ(w.cli->m_PdbPath, kCs + "pdb/" + name + ".pdb");
        for (const std::string& doc : w.DocumentNames())
            EXPECT_EQ(doc.rfind("/", 0), 0u) << "an absolute path as the converter wrote it: " << doc;
        PointsOracle oracle(fixture + ".points.txt");
        size_t withPoints = 0;
        // mcs gives identical bodies one RVA: such methods share their lines.
        std::map<uint64_t, int> atRva;
        // Counts just the methods with points, so a method without any doesn't make its neighbour
        // at the same address look shared.
        for (auto& m : oracle.methods)
            if (!m.points.empty()) ++atRva[w.symNodes.at(m.token).address];
        for (auto& m : oracle.methods) {
            // LinesIn selects by address and would return the entries of all methods at this one,
            // which no single method's points could match.
            if (!m.points.empty() && atRva[w.symNodes.at(m.token).address] > 1) continue;
            SCOPED_TRACE(testing::Message() << std::hex << m.token);
            auto decl = w.decls.find(m.token);
            if (m.points.empty()) {
                // A method without points must not get a declaration either.
                EXPECT_EQ(decl, w.decls.end());
                continue;
            }
            ++withPoints;
            const ZpSymNode& node = w.symNodes.at(m.token);
            // The first point, then each on a new line, at RVA + IL offset.
            std::vector<std::pair<uint64_t, int32_t>> want, got;
            for (auto& [il, line, column, file] : m.points) {
                if (line == kHiddenLine || (!want.empty() && want.back().second == line)) continue;
                want.emplace_back(node.address + il, line);
            }
            for (const lineInf& l : w.LinesIn(m.token)) got.emplace_back(l.address, l.line);
            EXPECT_EQ(got, want);
            ASSERT_NE(decl, w.decls.end());
            ASSERT_EQ(decl->second.size(), 1u);
            // The declaration takes the very first point, even a hidden one, unlike the line
            // entries above.
            EXPECT_EQ(decl->second[0].line, std::get<1>(m.points[0]));
            EXPECT_EQ(decl->second[0].column, std::get<2>(m.points[0]));
            const char* path = w.paths.IdToStr(decl->second[0].fileId);
            ASSERT_NE(path, nullptr);
            std::string p = path;
            // The listing has bare file names, so the directory is cut off before comparing.
            EXPECT_EQ(p.substr(p.rfind('/') + 1), std::get<3>(m.points[0]));
            RangeInf r;
            ASSERT_TRUE(CLI::FindRangeOfAddress(static_cast<uint32_t>(node.address), w.cli->CliRangeAry, r));
            EXPECT_EQ(r.start, node.address);
            EXPECT_EQ(r.length, node.size);
            EXPECT_EQ(r.token, m.token);
            EXPECT_EQ(r.pathId, decl->second[0].fileId);

            // Each line address has its line; an address between two has none.
            for (size_t i = 0; i < want.size(); ++i) {
                const char* text = nullptr;
                uint64_t id = 0;
                int32_t line = 0;
                EXPECT_EQ(w.cli->GetDLine(want[i].first, text, id, line), 0);
                EXPECT_EQ(line, want[i].second);
                EXPECT_EQ(id, r.pathId);
                // The entry's gap ends at the next entry or, for the last one, at the method's
                // end.
                uint64_t next = i + 1 < want.size() ? want[i + 1].first : node.address + node.size;
                // With entries at +0 and +1 the address one further is the next entry's own and
                // does have a line, so the miss is checked only where the gap is wider than one
                // byte.
                if (next > want[i].first + 1) EXPECT_EQ(w.cli->GetDLine(want[i].first + 1, text, id, line), -2975);
            }
        }
        // Fails if the listing was missing or had no points, in which case the loop above would
        // have compared nothing.
        EXPECT_GT(withPoints, 0u);
        EXPECT_TRUE(std::is_sorted(w.cli->CliRangeAry.begin(), w.cli->CliRangeAry.end(),
                                   [](const RangeInf& a, const RangeInf& b) { return a.start < b.start; }));

        // File lookups: first address of a line, the file's lowest and highest lines.
        for (auto& e : w.cli->CliTokenSrcFlNameMap.left) {
            const std::vector<lineInf>& lines = e.info->lines;
            if (lines.empty()) continue;
            uint64_t address = 0;
            ASSERT_EQ(w.cli->GetDAddress(e.second.c_str(), lines.back().line, address), 0);
            for (const lineInf& l : lines)
                if (l.line == lines.back().line) {
                    EXPECT_EQ(address, l.address);
                    break;
                }
            // A known file without such a line gives -2975, an unknown file -2974.
            EXPECT_EQ(w.cli->GetDAddress(e.second.c_str(), 999999, address), -2975);
            EXPECT_EQ(w.cli->GetDAddress("/no/such/file.cs", lines[0].line, address), -2974);
            uint64_t start = 0, end = 0;
            uint32_t lowest = 0, highest = 0;
            ASSERT_EQ(w.cli->GetDSrcInfo(e.first, start, end, lowest, highest), 0);
            // Entries follow addresses, and line numbers can go back, so the first and last
            // entries needn't hold the lowest and highest lines.
            auto [lo, hi] = std::minmax_element(lines.begin(), lines.end(),
                                                [](const lineInf& a, const lineInf& b) { return a.line < b.line; });
            EXPECT_EQ(lowest, static_cast<uint32_t>(lo->line));
            EXPECT_EQ(highest, static_cast<uint32_t>(hi->line));
            EXPECT_LE(start, lines.front().address);
            // Strictly greater: the end lies past the last entry's address, while the start may
            // equal the first one's.
            EXPECT_GT(end, lines.back().address);
        }
        uint64_t s, e;
        uint32_t lo, hi;
        // 0x30 is the Document table of a portable PDB, so the token has the right form, but row
        // 0x77 isn't in the model.
        EXPECT_EQ(w.cli->GetDSrcInfo(0x30000077, s, e, lo, hi), -2987);
    }
}

// mcs's own output has .mdb symbols only: the step drops the reader.
TEST(CliPdbFixture, WithoutAPdbTheModelHasNoSources) {
    std::vector<std::string> log;
    // The sink writes to log by reference, so it is taken out again by ResetForTest while log
    // still exists. Just the messages of the model's construction are caught.
    qlog::SetTestSink([&log](int, std::string_view m) { log.emplace_back(m); }, kLogInfo);
    WithSources w("mcs/App.exe");
    qlog::ResetForTest();
    EXPECT_EQ(w.cli->m_pPdb, nullptr);
    EXPECT_TRUE(w.cli->CliTokenSrcFlNameMap.empty());
    EXPECT_TRUE(w.cli->CliRangeAry.empty());
    EXPECT_TRUE(w.decls.empty());
    EXPECT_NE(std::find(log.begin(), log.end(), "[SYM] delete Ppdb"), log.end());
    const char* path = nullptr;
    EXPECT_EQ(w.cli->GetDSrcName(w.symNodes.begin()->second.address, path), -2974);
}

TEST(CliPdbOpen, RefusedHeadersAndFiles) {
    TempDir dir;
    // Starts from a writer with one document and lets tweak change it, so each written case
    // differs from the accepted "ok.pdb" in a single point. Returns the path of the saved file.
    auto write = [&](const std::string& name, auto tweak) {
        ppdb_test::Writer pw;
        pw.AddDocument('/', {"", "a.cs"});
        tweak(pw);
        pw.Save(dir / name);
        return dir / name;
    };
    WriteAll(dir / "empty.pdb", "");
    WriteAll(dir / "short.pdb", "BSJB\x01\x00\x01\x00");
    // A file that isn't there gives -2141; one that is there but isn't accepted as a portable PDB
    // gives -2142. The files are written while this array is being initialised.
    struct Case {
        const char* what;
        std::string path;
        int code;
    } cases[] = {
        {"well formed", write("ok.pdb", [](ppdb_test::Writer&) {}), 0},
        {"reserved byte 0x0A", write("0a.pdb", [](ppdb_test::Writer& w) { w.reservedByte = 0x0A; }), 0},
        {"missing file", dir / "none.pdb", -2141},
        {"empty file", dir / "empty.pdb", -2142},
        {"header cut", dir / "short.pdb", -2142},
        {"five streams, no #US", write("5.pdb", [](ppdb_test::Writer& w) { w.streamCount = 5; }), -2142},
        {"seven streams", write("7.pdb", [](ppdb_test::Writer& w) { w.streamCount = 7; }), -2142},
        {"version 1.0", write("v10.pdb", [](ppdb_test::Writer& w) { w.minor = 0; }), -2142},
        {"no #GUID", write("guid.pdb", [](ppdb_test::Writer& w) { w.withGuid = false; }), -2142},
        {"#~ MajorVersion 1", write("t1.pdb", [](ppdb_test::Writer& w) { w.tablesMajor = 1; }), -2142},
        {"the object file itself", kCs + "pdb/App.exe", -2142},
    };
    for (const Case& c : cases) {
        // A new reader for each case keeps the result of one Open from affecting the next.
        PPDB p(nullptr);
        EXPECT_EQ(p.Open(c.path), c.code) << c.what;
    }
}

// Writer-made PDBs beside pdb/App.exe's model, named as a CodeView record
// would name them.
struct Written : testing::Test {
    TempDir dir;
    ppdb_test::Writer pw;
    // The method row whose points the tests write; its token is 0x06000000 | 0x0b = 0x0600000b.
    uint32_t mainRow = 0x0b;
    // Null until Run has been called, so Main and the lookups must come after it.
    std::unique_ptr<WithSources> w;
    void SetUp() override {
        Analysed probe("pdb/App.exe");
        // Row n of a portable PDB's MethodDebugInformation table belongs to method row n, so the
        // writer needs the assembly's method count.
        pw.methodRows = probe.cli->RowCount(kMethod);
    }
    // Everything in pw must be set before this. A second call overwrites the file and replaces the
    // model, which ends the life of any reference got from Main.
    void Run() {
        pw.Save(dir / "named.pdb");
        w = std::make_unique<WithSources>("pdb/App.exe", dir / "named.pdb");
    }
    const ZpSymNode& Main() const { return w->symNodes.at(0x06000000 | mainRow); }
};

TEST_F(Written, TheNamedPdbIsTakenOverTheOneBeside) {
    uint32_t doc = pw.AddDocument('\\', {"C:", "src", "a.cs"});
    // Point takes the absolute IL offset, the line and the column.
    pw.SetMethod(mainRow, doc, {ppdb_test::Point(0, 10, 5), ppdb_test::Point(5, 10, 9), ppdb_test::Point(9, 12, 1)});
    Run();
    EXPECT_EQ(w->cli->m_PdbPath, dir / "named.pdb");
    EXPECT_EQ(w->DocumentNames(), std::vector<std::string>{"C:\\src\\a.cs"});
    // Two entries: a point on the line already taken adds nothing.
    auto lines = w->LinesIn(0x06000000 | mainRow);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].address, Main().address);
    EXPECT_EQ(lines[0].line, 10);
    EXPECT_EQ(lines[1].address, Main().address + 9);
    EXPECT_EQ(lines[1].line, 12);
}

TEST_F(Written, PointsBecomeLinesAtTheirInstructions) {
    using ppdb_test::Point;
    // This row number is used in the cases below, although each case makes its own writer. It
    // stays right because every writer adds the same two documents in the same order.
    uint32_t doc = pw.AddDocument('/', {"", "src", "a.cs"});
    pw.AddDocument('/', {"", "src", "b.cs"});
    struct Case {
        const char* what;
        uint32_t document;  // the Document column
        std::vector<ppdb_test::Record> records;
        std::vector<std::pair<uint32_t, int32_t>> lines;  // IL offset, line
        int32_t declLine;                                 // 0: no declaration
    };
    // A hidden first point gives no line entry but still sets the declaration's line. Only
    // neighbouring repeats collapse, so 60, 58, 60 keeps three entries. With Document column 0 the
    // method gets no lines, declaration or range.
    std::vector<Case> cases = {
        {"first point not at 0", doc, {Point(2, 20, 3), Point(7, 21, 3)}, {{2, 20}, {7, 21}}, 20},
        {"hidden first point", doc, {ppdb_test::Hidden(0), Point(3, 30, 1), Point(6, 31, 1)}, {{3, 30}, {6, 31}},
         kHiddenLine},
        {"document record inside", doc, {Point(0, 40, 1), ppdb_test::DocumentRecord(2), Point(4, 41, 1)},
         {{0, 40}, {4, 41}}, 40},
        {"Document column 0", 0, {Point(0, 50, 1)}, {}, 0},
        {"lines going back", doc, {Point(0, 60, 9), Point(2, 58, 1), Point(4, 60, 2)}, {{0, 60}, {2, 58}, {4, 60}}, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the records of the case before, and with them the row count from SetUp, which is
        // why it is set again.
        pw = ppdb_test::Writer{};
        Analysed probe("pdb/App.exe");
        pw.methodRows = probe.cli->RowCount(kMethod);
        pw.AddDocument('/', {"", "src", "a.cs"});
        pw.AddDocument('/', {"", "src", "b.cs"});
        pw.SetMethod(mainRow, c.document, c.records);
        Run();
        std::vector<std::pair<uint32_t, int32_t>> got;
        // Made relative to the method's start so that it compares directly with an IL offset.
        for (const lineInf& l : w->LinesIn(0x06000000 | mainRow))
            got.emplace_back(static_cast<uint32_t>(l.address - Main().address), l.line);
        EXPECT_EQ(got, c.lines);
        auto decl = w->decls.find(0x06000000 | mainRow);
        RangeInf r;
        if (c.declLine == 0) {
            EXPECT_EQ(decl, w->decls.end());
            EXPECT_FALSE(CLI::FindRangeOfAddress(static_cast<uint32_t>(Main().address), w->cli->CliRangeAry, r));
        } else {
            ASSERT_NE(decl, w->decls.end());
            EXPECT_EQ(decl->second.at(0).line, c.declLine);
            // The declaration's file is that of the Document column, even where a document record
            // later switches to another.
            EXPECT_EQ(w->paths.IdToStr(decl->second.at(0).fileId), std::string("/src/a.cs"));
            EXPECT_TRUE(CLI::FindRangeOfAddress(static_cast<uint32_t>(Main().address), w->cli->CliRangeAry, r));
        }
    }
}

TEST_F(Written, DocumentNames) {
    std::string longPart(600, 'x');
    // Parts are joined with the separator, and empty ones have their own rules. An empty first
    // part gives a leading '/' but makes a '\\' name empty. A later empty part ends the name, so
    // "src", "", "a.cs" gives "src/". A part of 600 bytes is cut to 512. All of these still count
    // as decoded.
    struct Case {
        char separator;
        std::vector<std::string> parts;
        std::string name;
    } cases[] = {
        {'\\', {"C:", "src", "a.cs"}, "C:\\src\\a.cs"},
        {'\\', {"", "src", "a.cs"}, ""},
        {'/', {"", "usr", "a.cs"}, "/usr/a.cs"},
        {'/', {"src", "", "a.cs"}, "src/"},
        {'/', {"d", longPart}, "d/" + std::string(512, 'x')},
        {'/', {"\xe5\x9b\xb3.cs"}, "\xe5\x9b\xb3.cs"},
    };
    std::vector<uint32_t> offsets;
    // The names must be in the blob heap before Save; the offsets returned here are what the
    // decoder is given.
    for (const Case& c : cases) offsets.push_back(pw.AddName(c.separator, c.parts));
    pw.Save(dir / "names.pdb");
    PPDB p(nullptr);
    ASSERT_EQ(p.Open(dir / "names.pdb"), 0);
    for (size_t i = 0; i < offsets.size(); ++i) {
        std::string name;
        char separator = 0;
        ASSERT_TRUE(p.DecodeDocumentName(offsets[i], name, separator)) << i;
        EXPECT_EQ(name, cases[i].name) << i;
        EXPECT_EQ(separator, cases[i].separator);
    }
    std::string name;
    char separator;
    EXPECT_FALSE(p.DecodeDocumentName(0, name, separator)) << "empty blob";
    EXPECT_FALSE(p.DecodeDocumentName(pw.AddBlob("/"), name, separator)) << "separator only";
    EXPECT_FALSE(p.DecodeDocumentName(1u << 20, name, separator)) << "outside the heap";
}

TEST_F(Written, StringWidthComesFromTheHeapSize) {
    // Pushes the string heap past 65536 bytes, so the next string starts at an offset that two
    // bytes can't hold.
    pw.strings.resize(69000, 'p');
    pw.strings += '\0';
    uint32_t at = pw.AddString("count");
    pw.locals.push_back({0, 3, at});
    pw.heapSizes = 0;  // says 2-byte indexes
    pw.Save(dir / "wide.pdb");
    PPDB p(nullptr);
    ASSERT_EQ(p.Open(dir / "wide.pdb"), 0);
    ASSERT_TRUE(p.m_pLocalVariableRec->Read(1));
    EXPECT_EQ(p.m_pLocalVariableRec->Index, 3);
    // A 2-byte read would lose the upper half: offset 69001 would come back as 69001 - 65536 =
    // 3465.
    EXPECT_EQ(p.m_pLocalVariableRec->Name, at);
}

TEST(CliPdbPoints, CutRecordsFail) {
    std::string whole = ppdb_test::EncodePoints({ppdb_test::Point(0, 300, 1), ppdb_test::Point(4, 400, 2)});
    for (size_t cut = 2; cut < whole.size(); ++cut) {
        // Byte 0 is the heap's empty blob, so the blob under test starts at offset 1.
        std::string heap(1, '\0');
        // The length prefix states the cut size, so the blob itself is well formed and just the
        // records inside end too early.
        ppdb_test::PutCompressed(heap, static_cast<uint32_t>(cut));
        heap += whole.substr(0, cut);
        MetaHeap blob;
        blob.size = static_cast<uint32_t>(heap.size());
        // The heap view borrows the string's bytes, so the string may not change or go away before
        // the decoding is done.
        blob.data = reinterpret_cast<const uint8_t*>(heap.data());
        std::vector<SequencePoint> out;
        // Cuts that end exactly between two records decode what came before.
        bool ok = DecodeSequencePoints(&blob, 1, 1, out);
        if (ok) EXPECT_EQ(out.size(), 1u) << cut;
        else EXPECT_LE(out.size(), 1u) << cut;
    }
}

TEST(CliPdbSources, NewSourceNodesCountAfterTheTable) {
    WithSources w("pdb/App.exe");
    ZpSymNode a = w.cli->MakeNewSourceNode("/elsewhere/x.cs");
    ZpSymNode b = w.cli->MakeNewSourceNode("/elsewhere/y.cs");
    EXPECT_EQ(a.m_Id, 0x50000001u);
    EXPECT_EQ(b.m_Id, 0x50000002u);
    EXPECT_EQ(a.kind, 3);
    // The new nodes are entered under their names at once, so a lookup by name finds them.
    EXPECT_EQ(w.cli->GetSrcTokenOfFileName("/elsewhere/y.cs"), 0x50000002u);
    // A count that restarted (as after a load) skips the tokens in use.
    w.cli->CliNewSourceCount = 0;
    // Counting from 0 again would give 0x50000001 and then 0x50000002; both are taken by the nodes
    // above, so the third is used.
    EXPECT_EQ(w.cli->MakeNewSourceNode("/elsewhere/z.cs").m_Id, 0x50000003u);
}

}  // namespace
