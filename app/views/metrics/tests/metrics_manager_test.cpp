/*
 * Checks the counters of MetricsManager against values obtained independently: a hand-counted
 * table in the class fixtures' README, the output of readelf, objdump and gcc's call graph dumps
 * read while the tests run, and small programs filled in by hand through a reader that returns
 * prepared lists. The builds, the project mode and the reader table are process-wide, so a test
 * opens its builds, lets a manager count them and relies on the fixture's teardown to clear that
 * state. Metrics are arrays of entries with one value per build, index 0 for build 1 and index 1
 * for build 2. The relation counts also need a live call graph table, which the manager finds by
 * itself without being handed it.
 */
#include "views/kits/metrics/metrics_manager.h"

#include "shell_output.h"

#include "callgraph/callgraph_table.h"
#include "core/zep_state_machine.h"
#include "zp_error.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace {

const std::string kFixtures = QUARRIN_FIXTURES;

// Takes the zero-based index, so Build(0) is what the comments and messages call build 1.
CZpProgram& Build(int b) { return ZPManager::Instance().Program(b); }

// The second build goes first because it was opened with the first as its partner.
void CloseBuilds() {
    Build(1).Close();
    Build(0).Close();
}

// Both builds from the fixture files, the second with the first as partner.
void OpenBuilds(const std::string& first, const std::string& second) {
    // TearDown empties the reader table, so the readers have to be registered again before each
    // opening.
    ZpRegisterStandardReaders();
    Build(0).Open(kFixtures + "/" + first);
    Build(0).StartAnalysis(false);
    // An empty second name leaves build 2 unopened, which the single-build tests want.
    if (second.empty()) return;
    CZpParam param;
    // The partner has to be open and analysed before the second build is opened against it, hence
    // the order of the two halves.
    param.partner = &Build(0);
    Build(1).Open(kFixtures + "/" + second, &param);
    Build(1).StartAnalysis(false);
}

// Sets the global project mode for one scope. The destructor goes back to 0, not to the mode found
// before, so guards are not meant to be nested. It also covers a test that assigns ProjectMode
// again inside the scope.
struct ModeGuard {
    explicit ModeGuard(int mode) { ProjectMode = mode; }
    ~ModeGuard() { ProjectMode = 0; }
};

// Base of the tests that open builds. The teardown closes the builds before it drops the readers
// and resets the program globals, so nothing is still open when those go. It runs once per test,
// so a test that opens several programs in turn has to call CloseBuilds itself in between.
class MetricsOnFixtures : public ::testing::Test {
protected:
    void TearDown() override {
        CloseBuilds();
        ZpReaders() = {};
        ResetZpProgramGlobalsForTest();
    }
};

// The "| entry | v1 | v2 |" rows of the class fixtures' README.
std::map<int, std::pair<long long, long long>> ReadmeEntries() {
    // A file that cannot be opened gives an empty map; the caller's check of the entry count then
    // reports it.
    std::ifstream in(kFixtures + "/classes/README.md");
    std::map<int, std::pair<long long, long long>> rows;
    // Group 1 is the entry, group 2 the optional end of a range, groups 3 and 4 the values of the
    // two builds. A row "| 2-3 | 0 | 0 |" therefore fills entries 2 and 3 with the same pair, and
    // "| 7 | 12 | 17 |" fills entry 7 alone. Negative values are accepted.
    const std::regex row(R"(^\| (\d+)(?:-(\d+))? \| (-?\d+) \| (-?\d+) \|)");
    std::string line;
    bool table = false;
    while (std::getline(in, line)) {
        // Rows count only after the header has been seen, so a numeric table placed earlier in the
        // README is not taken for this one. The flag stays set to the end of the file.
        if (line.rfind("| entry |", 0) == 0) table = true;
        std::smatch m;
        if (!table || !std::regex_search(line, m, row)) continue;
        const int from = std::stoi(m[1]), to = m[2].matched ? std::stoi(m[2]) : from;
        for (int e = from; e <= to; ++e) rows[e] = {std::stoll(m[3]), std::stoll(m[4])};
    }
    return rows;
}

// Compares the project array of both builds with the README, entry by entry, and then looks at the
// depths of three classes by name.
TEST_F(MetricsOnFixtures, CSharpProjectMetricsAreTheReadmesHandCounts) {
    OpenBuilds("classes/cs/v1/Classes.exe", "classes/cs/v2/Classes.exe");
    ModeGuard mode(ZEP_MODE_COMPARE);
    MetricsManager m;
    const ProjectMetrics* data = m.GetAllDataP(2);
    ASSERT_NE(data, nullptr);
    const auto expected = ReadmeEntries();
    // The loop below visits only the entries that were parsed, so a table read short would pass
    // unnoticed without this count.
    ASSERT_EQ(expected.size(), 32u);
    for (const auto& [entry, values] : expected) {
        EXPECT_EQ((*data)[entry].value[0], values.first) << "entry " << entry << ", build 1";
        EXPECT_EQ((*data)[entry].value[1], values.second) << "entry " << entry << ", build 2";
    }
    // The depths behind entry 23: IStore is the root, Draft two below it.
    auto depthOf = [&](int build, const char* name) {
        // The at() throws when the class exists but was given no depth, which fails the test. The
        // -100 below is for a name that is not in the class list and lies far from the depths
        // expected here.
        for (const ZpSymNode& n : *Build(build).GetDClasses(0))
            if (std::string(CZpProgram::IdToStr(n.nameId)) == name) return m.DepthMap(build).at(n.m_Id);
        return -100;
    };
    EXPECT_EQ(depthOf(0, "Classes.IStore"), 0);
    EXPECT_EQ(depthOf(0, "Classes.Model"), 1);
    EXPECT_EQ(depthOf(1, "Classes.Draft"), 2);
}

// Shows that the array is filled once and then kept: neither a new mode nor another GetAllDataP
// changes it, only Recalculate does.
TEST_F(MetricsOnFixtures, AnalysisModeLeavesBuildTwoAtZeroAndLaterCallsChangeNothing) {
    OpenBuilds("classes/cs/v1/Classes.exe", "classes/cs/v2/Classes.exe");
    ModeGuard mode(ZEP_MODE_ANALYZE);
    MetricsManager m;
    const ProjectMetrics* data = m.GetAllDataP(2);
    ASSERT_NE(data, nullptr);
    // A copy, because data points at the manager's own array, which Recalculate rewrites in place.
    // The same pointer is read again after each recalculation below.
    const ProjectMetrics first = *data;
    for (int e = 0; e < kProjectMetricsCount; ++e) EXPECT_EQ((*data)[e].value[1], 0) << e;
    EXPECT_GT((*data)[7].value[0], 0);
    // A later call returns the array as it is, whatever it asks for.
    ProjectMode = ZEP_MODE_COMPARE;
    // The mode is compare by now, yet build 2 still reads 0, since the existing array is handed
    // back without a new count.
    EXPECT_EQ(m.GetAllDataP(2), data);
    EXPECT_EQ((*data)[7].value[1], 0);
    // Recalculation zeroes and counts again: build 2 now too.
    m.Recalculate(2);
    EXPECT_EQ((*data)[7].value[0], first[7].value[0]);
    EXPECT_EQ((*data)[7].value[1], 17);
    // The argument 0 counts build 1 alone even though the mode is still compare, so build 2 falls
    // from 17 back to 0 while build 1 keeps its values.
    m.Recalculate(0);
    EXPECT_EQ((*data)[7].value[1], 0);
    EXPECT_EQ((*data)[1].value[0], first[1].value[0]);
}

// Follows one class whose declaration is split over two source files: each file must be credited
// with its own half, and the class taken over all sources with the sum.
TEST_F(MetricsOnFixtures, PartialClassAndSourcesOfTheCSharpBuild) {
    OpenBuilds("classes/cs/v1/Classes.exe", "");
    MetricsManager m;
    ASSERT_NE(m.GetAllDataP(0), nullptr);
    std::map<std::string, ZpSymNode> sources, classes, members;
    // The nodes are copied into maps by name, so the checks can name a source, class or member
    // without depending on the order of the build's lists.
    for (const ZpSymNode& s : *Build(0).GetDSources(false, 0)) sources[CZpProgram::IdToStr(s.nameId)] = s;
    for (const ZpSymNode& n : *Build(0).GetDClasses(0)) classes[CZpProgram::IdToStr(n.nameId)] = n;
    ASSERT_EQ(sources.size(), 4u);
    const ZpSymNode sheet = classes.at("Classes.Sheet");
    for (const ZpSymNode& n : *Build(0).GetDMembers(sheet.m_Id)) members[CZpProgram::IdToStr(n.nameId)] = n;
    // Where the source analysis finds the declarations: Sheet in both files.
    const ZpSymNode& half1 = sources.at("/classes/Sheet.cs");
    const ZpSymNode& half2 = sources.at("/classes/SheetColumns.cs");
    // The positions stand in for the source analysis, which is not run here. The class itself gets
    // two positions, one per file, and each field and method gets one. They are set after the
    // project pass, so the file and class calculations below have to work from the build as it is
    // now.
    for (const auto& [node, source, line] :
         {std::tuple{sheet.m_Id, half1.m_Id, 4}, std::tuple{sheet.m_Id, half2.m_Id, 3},
          std::tuple{members.at("Classes.Sheet::rows").m_Id, half1.m_Id, 6},
          std::tuple{members.at("Classes.Sheet::AddRow()").m_Id, half1.m_Id, 7},
          std::tuple{members.at("Classes.Sheet::cols").m_Id, half2.m_Id, 5},
          std::tuple{members.at("Classes.Sheet::AddColumn()").m_Id, half2.m_Id, 6}})
        ASSERT_TRUE(Build(0).SetNodeSourcePosition(node, source, line));
    // One half of the class: its source, the method declared there and the number of code lines
    // expected of it.
    struct Case {
        const ZpSymNode& source;
        const char* method;
        std::int64_t lines;
    };
    for (const Case& c : {Case{half1, "Classes.Sheet::AddRow()", 1}, Case{half2, "Classes.Sheet::AddColumn()", 1}}) {
        SCOPED_TRACE(CZpProgram::IdToStr(c.source.nameId));
        FileMetricsValues file;
        m.CalcFileMetrics(c.source.m_Id, c.source.nameId, file, 0);
        EXPECT_EQ(file[13].value[0], 1);  // the partial class, in each of its sources
        EXPECT_EQ(file[0].value[0], 1);
        // Each half holds a single method, so the code bytes of the file must equal that method's
        // size.
        EXPECT_EQ(file[4].value[0], std::int64_t(members.at(c.method).size));
        EXPECT_EQ(file[8].value[0], c.lines);
        EXPECT_EQ(file[9].value[0], 8);  // nop ldarg.0 dup ldfld ldc.i4.1 add stfld ret
        ClassMetricsValues cls;
        // The last argument restricts the count to members declared in that source; the call after
        // the loop passes 0 and counts the whole class.
        m.CalcClassMetrics(sheet.m_Id, cls, 0, c.source.m_Id);
        EXPECT_EQ(cls[2].value[0], 1);
        EXPECT_EQ(cls[0].value[0], 1);
        EXPECT_EQ(cls[4].value[0], std::int64_t(members.at(c.method).size));
        EXPECT_EQ(cls[9].value[0], 8);
    }
    ClassMetricsValues all;
    m.CalcClassMetrics(sheet.m_Id, all, 0, 0);
    // The two halves add up, rows from one file and cols from the other.
    EXPECT_EQ(all[2].value[0], 2);
    EXPECT_EQ(all[0].value[0], 3);  // and the constructor
    EXPECT_EQ(all[8].value[0], 2);
    EXPECT_EQ(all[10].value[0], 1);  // System.Object
    EXPECT_EQ(all[11].value[0], 0);
    // The class metrics of Model: fields by access, the static one by its attribute.
    ClassMetricsValues model;
    m.CalcClassMetrics(classes.at("Classes.Model").m_Id, model, 0, 0);
    EXPECT_EQ(model[2].value[0], 5);  // secret, shared, visible, mode and Title's backing field
    EXPECT_EQ(model[3].value[0], 1);  // instances
    EXPECT_EQ(model[6].value[0], 1);
    EXPECT_EQ(model[7].value[0], 2);
    EXPECT_EQ(model[10].value[0], 2);
    EXPECT_EQ(model[11].value[0], 1);
    EXPECT_EQ(model[12].value[0], 1);
}

// The value and size columns of a readelf symbol row; the value is stored with the Thumb bit
// already cleared.
struct ElfSymbol {
    std::uint64_t value = 0, size = 0;
};

// FUNC symbols of readelf -sW by address (on Thumb without the Thumb bit).
std::map<std::uint64_t, ElfSymbol> FunctionSymbols(const std::string& elf, bool thumb) {
    std::map<std::uint64_t, ElfSymbol> out;
    std::istringstream in(Shell("readelf -sW " + elf));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string num, value, size, type;
        // The columns are read in readelf's order: number, value, size, type. Headings and blank
        // lines leave something other than FUNC in the type and drop out at the next check.
        f >> num >> value >> size >> type;
        if (type != "FUNC") continue;
        ElfSymbol s;
        // On Thumb bit 0 of a function symbol marks the instruction set and is not part of the
        // address: 0x8001 becomes 0x8000, the form the build's addresses and objdump use.
        s.value = std::stoull(value, nullptr, 16) & ~std::uint64_t(thumb ? 1 : 0);
        // Base 0 accepts both a decimal size and one written with a 0x prefix.
        s.size = std::stoull(size, nullptr, 0);
        // Several names on one address leave a single entry, the last one listed.
        out[s.value] = s;
    }
    return out;
}

// objdump's listing lines by address: true for a literal-pool word.
std::map<std::uint64_t, bool> ObjdumpLines(const std::string& elf) {
    std::map<std::uint64_t, bool> out;
    std::istringstream in(Shell("objdump -d --no-show-raw-insn " + elf));
    // An instruction row is indented, as in "    8000:" followed by a tab and the mnemonic.
    // Function headings start in the first column and do not match.
    const std::regex row(R"(^\s+([0-9a-f]+):\t(\S+))");
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        // Only the mnemonic is looked at; raw bytes are switched off in the command, so it is the
        // first word after the tab.
        if (std::regex_search(line, m, row)) out[std::stoull(m[1], nullptr, 16)] = m[2] == ".word";
    }
    return out;
}

// readelf's decoded line rows: file name -> distinct (address, line).
std::map<std::string, std::set<std::pair<std::uint64_t, int>>> DecodedLines(const std::string& elf) {
    // The set drops repeated rows of the same address and line, so its size can be compared
    // directly with the build's line count for that file.
    std::map<std::string, std::set<std::pair<std::uint64_t, int>>> out;
    std::istringstream in(Shell("readelf --debug-dump=decodedline " + elf));
    // File name, decimal line and hexadecimal address, in this order; a row without a line number
    // is skipped. The names carry no folder here, so callers look them up by BaseName.
    const std::regex row(R"(^(\S+)\s+(\d+)\s+(0x[0-9a-f]+))");
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, row))
            out[m[1]].insert({std::stoull(m[3], nullptr, 16), std::stoi(m[2])});
    }
    return out;
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so a bare name comes back
// whole.
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// A target to run the suite on: the ELF file below the fixtures folder, and whether its code is
// Thumb, which decides on the address bit and on literal pools.
struct ElfCase {
    const char* elf;
    bool thumb;
};

// Runs the same checks over each target listed in the instantiation further down.
class ElfMetrics : public MetricsOnFixtures, public ::testing::WithParamInterface<ElfCase> {};

// Counts known from the C++ fixture source are written out as numbers; sizes, instructions and
// lines differ by target and are therefore taken from the binutils.
TEST_P(ElfMetrics, ProjectMetricsAgainstTheHandCountsAndBinutils) {
    const std::string elf = kFixtures + "/" + GetParam().elf;
    OpenBuilds(GetParam().elf, "");
    MetricsManager m;
    const ProjectMetrics& data = *m.GetAllDataP(0);
    // DWARF kinds only: namespace, classes, struct, enum; no .NET member kinds.
    EXPECT_EQ(data[0].value[0], 1);
    EXPECT_EQ(data[1].value[0], 9);
    EXPECT_EQ(data[4].value[0], 1);
    EXPECT_EQ(data[5].value[0], 1);
    for (int e : {2, 3, 21, 22}) EXPECT_EQ(data[e].value[0], 0) << e;
    // The functions and variables count as their lists hold them; no ELF
    // kind is a static method. Sizes are readelf's.
    EXPECT_EQ(data[6].value[0], std::int64_t(Build(0).GetNFunctionsNameIdUnique(0)->GetSize()));
    // Functions split fully into entries 7 and 9 for these builds, the other function kinds being
    // checked as zero just below.
    EXPECT_EQ(data[6].value[0], data[7].value[0] + data[9].value[0]);
    EXPECT_EQ(data[11].value[0], std::int64_t(Build(0).GetNVariablesNameIdUnique(0)->GetSize()));
    for (int e : {8, 10, 18, 20}) EXPECT_EQ(data[e].value[0], 0) << e;
    {
        const auto sized = FunctionSymbols(elf, GetParam().thumb);
        std::int64_t bytes = 0;
        // Adds readelf's size, not the build's own, so the total does not merely repeat what the
        // manager itself read. Functions without a size or without a symbol add nothing.
        for (const ZpSymNode& f : *Build(0).GetNFunctionsNameIdUnique(0))
            if (const auto s = sized.find(f.address); f.size && s != sized.end()) bytes += std::int64_t(s->second.size);
        EXPECT_EQ(data[16].value[0], bytes);
    }
    EXPECT_EQ(data[24].value[0], 2);  // NamedCircle: Circle and Named
    // Named is walked first (the list is by name) and reaches Shape one
    // below it; either order of Shape's derived classes spans two levels.
    std::vector<std::string> derived;
    // The names are collected only to be printed when the depth check fails; the depth itself must
    // hold for either order.
    for (const ZpSymNode& n : *Build(0).GetDClasses(0))
        if (std::string(CZpProgram::IdToStr(n.nameId)) == "geo::Shape")
            for (const ZpSymNode& d : *Build(0).GetDDerivedClasses(n.m_Id)) derived.push_back(CZpProgram::IdToStr(d.nameId));
    ASSERT_EQ(derived.size(), 2u);
    EXPECT_EQ(data[23].value[0], 2) << "derived of Shape: " << derived[0] << ", " << derived[1];

    // Entry 26: objdump's instruction lines inside every sized function of the list.
    const auto symbols = FunctionSymbols(elf, GetParam().thumb);
    const auto listing = ObjdumpLines(elf);
    // Instructions and literal-pool words are kept apart, because objdump shows a pool word as
    // .word while the build's own disassembly lists it as a line of its own.
    std::int64_t code = 0, words = 0;
    int sized = 0;
    for (const ZpSymNode& f : *Build(0).GetNFunctionsNameIdUnique(0)) {
        if (f.size == 0) continue;
        const auto s = symbols.find(f.address);
        // A sized function that readelf does not know would silently shrink the expected sum, so
        // it stops the test.
        ASSERT_NE(s, symbols.end()) << CZpProgram::IdToStr(f.nameId);
        ++sized;
        // Walks the half-open range from the start up to, but not including, start plus size. With
        // start 0x100 and size 8 a line at 0x108 already belongs to the next function.
        for (auto it = listing.lower_bound(s->second.value); it != listing.end() && it->first < s->second.value + s->second.size; ++it)
            (it->second ? words : code) += 1;
        for (const Zp_Dasm& d : Build(0).DisAssembleForFunc(f.m_Id, false))
            if (d.asmText.rfind("dcd", 0) == 0) ++words;  // our literal-pool lines
    }
    // Keeps the comparison from passing on an empty or nearly empty function list.
    EXPECT_GT(sized, 10);
    if (GetParam().thumb) {
        EXPECT_GT(words, 0);
        // Entry 26 counts the dcd lines as instructions and objdump's count does not, so they are
        // taken off first: 100 instructions and 3 pool words give an entry of 103, and 103 - 3
        // matches the 100.
        std::int64_t ours = 0;
        for (const ZpSymNode& f : *Build(0).GetNFunctionsNameIdUnique(0))
            if (f.size)
                for (const Zp_Dasm& d : Build(0).DisAssembleForFunc(f.m_Id, false))
                    if (d.asmText.rfind("dcd", 0) == 0) ++ours;
        EXPECT_EQ(data[26].value[0] - ours, code);
    } else {
        // On x86_64 neither objdump nor the build may show a pool word, so the two counts agree
        // without a correction.
        EXPECT_EQ(words, 0);
        EXPECT_EQ(data[26].value[0], code);
    }

    // Entry 25: readelf's (address, line) rows, per source and include file.
    const auto rows = DecodedLines(elf);
    // Built up in two steps, first the sources and then the include files, because entry 25 covers
    // both.
    std::int64_t total = 0;
    int files = 0;
    for (const ZpSymNode& s : *Build(0).GetDSources(false, 0)) {
        const std::string name = CZpProgram::IdToStr(s.nameId);
        const auto* lines = Build(0).GetDLinesOfSource(name.c_str());
        const auto it = rows.find(BaseName(name));
        const std::int64_t expected = it == rows.end() ? 0 : std::int64_t(it->second.size());
        // A null list means the build has no lines for that source and is treated like an empty
        // one.
        EXPECT_EQ(lines ? lines->GetSize() : 0, expected) << name;
        total += expected;
        if (expected) ++files;
    }
    for (const ZpSymNode& s : *Build(0).GetDIncfiles()) {
        // An include file with address 0 is not read by the project count either, so it must not
        // enter the expected total.
        if (!s.address) continue;
        const auto it = rows.find(BaseName(CZpProgram::IdToStr(s.nameId)));
        if (it != rows.end()) total += std::int64_t(it->second.size());
    }
    // Guards the name matching: if the base names stopped agreeing, each expected count would be 0
    // and the comparisons above would show little.
    EXPECT_EQ(files, 3);
    EXPECT_EQ(data[25].value[0], total);
}

// The same idea one level down: size, source lines and instructions of single functions instead of
// project totals.
TEST_P(ElfMetrics, FunctionSizesAndLinesAgainstReadelf) {
    const std::string elf = kFixtures + "/" + GetParam().elf;
    OpenBuilds(GetParam().elf, "");
    MetricsManager m;
    const auto symbols = FunctionSymbols(elf, GetParam().thumb);
    const auto rows = DecodedLines(elf);
    int checked = 0;
    for (const ZpSymNode& f : *Build(0).GetNFunctionsNameIdUnique(0)) {
        const auto s = symbols.find(f.address);
        // Functions without a size or a symbol have nothing to compare with; the count of checked
        // functions at the end makes sure that not too many are skipped.
        if (f.size == 0 || s == symbols.end()) continue;
        FunctionMetricsValues v;
        m.CalcFunctionMetrics(f.m_Id, v, 0);
        const std::string name = CZpProgram::IdToStr(f.nameId);
        EXPECT_EQ(v[0].value[0], std::int64_t(s->second.size)) << name;
        const char* file = nullptr;
        // The call returns 0 on success and sets the name; the rows are then looked up under the
        // base name of that file only.
        ASSERT_EQ(Build(0).GetDSrcName(f.address, file), 0) << name;
        std::set<int> lines;
        for (const auto& [address, line] : rows.at(BaseName(file)))
            if (address >= s->second.value && address < s->second.value + s->second.size) lines.insert(line);
        EXPECT_EQ(v[1].value[0], std::int64_t(lines.size())) << name;
        EXPECT_GT(v[2].value[0], 0) << name;
        ++checked;
    }
    EXPECT_GT(checked, 10);
}

// A unit that includes .cc files (a test framework's one-file build): each
// function counts the lines of the file it starts in, as readelf decodes the
// line table, whether that is the unit's own file or one it includes.
TEST_F(MetricsOnFixtures, FunctionLinesOfAUnityBuildAgainstReadelf) {
    const std::string elf = kFixtures + "/unity/unity.elf";
    OpenBuilds("unity/unity.elf", "");
    MetricsManager m;
    const auto symbols = FunctionSymbols(elf, false);
    const auto rows = DecodedLines(elf);
    // Counts the functions checked per file, so the end of the test can show that the included
    // files were reached and not only the unit's own.
    std::map<std::string, int> perFile;
    for (const ZpSymNode& f : *Build(0).GetNFunctionsNameIdUnique(0)) {
        const auto s = symbols.find(f.address);
        // Code labels (16 FLA, 25 UFL) are the C library's start-up code: no lines.
        if (f.size == 0 || s == symbols.end() || f.kind == 16 || f.kind == 25) continue;
        const std::uint64_t start = s->second.value, end = start + s->second.size;
        std::string file;
        // The file is the one with a row exactly at the function's start address. It is taken from
        // readelf and not from the build, so the build's choice of file is part of what is tested.
        for (const auto& [name, lines] : rows)
            for (const auto& [address, line] : lines)
                if (address == start) file = name;
        ASSERT_FALSE(file.empty()) << CZpProgram::IdToStr(f.nameId);
        std::set<int> lines;
        // Rows of other files inside the function's range, such as inlined code from a header, are
        // left out.
        for (const auto& [address, line] : rows.at(file))
            if (address >= start && address < end) lines.insert(line);
        FunctionMetricsValues v;
        m.CalcFunctionMetrics(f.m_Id, v, 0);
        EXPECT_EQ(v[1].value[0], std::int64_t(lines.size())) << CZpProgram::IdToStr(f.nameId) << " in " << file;
        EXPECT_GT(v[1].value[0], 0) << CZpProgram::IdToStr(f.nameId);
        ++perFile[file];
    }
    EXPECT_GE(perFile["base.cc"], 3);  // Base(), ~Base(), Run()
    EXPECT_GE(perFile["square.cc"], 6);
    EXPECT_GE(perFile["all.cc"], 1);
}

// Type counts of a source stay zero for an ELF build, headers included, while code lines are
// demanded only of the .cpp files.
TEST_P(ElfMetrics, SourcesOfAnElfBuildCountNoTypes) {
    OpenBuilds(GetParam().elf, "");
    MetricsManager m;
    m.GetAllDataP(0);
    int sources = 0;
    for (const ZpSymNode& s : *Build(0).GetDSources(false, 0)) {
        FileMetricsValues v;
        m.CalcFileMetrics(s.m_Id, s.nameId, v, 0);
        const std::string name = CZpProgram::IdToStr(s.nameId);
        for (int e = 10; e <= 13; ++e) EXPECT_EQ(v[e].value[0], 0) << name << " " << e;
        if (name.ends_with(".cpp")) {
            EXPECT_GT(v[8].value[0], 0) << name;
            ++sources;
        }
    }
    EXPECT_EQ(sources, 3);
}

// A C++ class counts its member functions and data members, over all
// sources and under the source that holds its member functions' code.
TEST_P(ElfMetrics, ClassesOfAnElfBuildCountTheirMembers) {
    OpenBuilds(GetParam().elf, "");
    MetricsManager m;
    m.GetAllDataP(0);
    // 0 stands for not found and is ruled out before the id is used.
    std::uint64_t canvas = 0;
    for (const ZpSymNode& n : *Build(0).GetDClasses(0))
        if (std::string(CZpProgram::IdToStr(n.nameId)) == "geo::Canvas") canvas = n.m_Id;
    ASSERT_NE(canvas, 0u);
    ClassMetricsValues all;
    m.CalcClassMetrics(canvas, all, 0, 0);
    EXPECT_EQ(all[0].value[0], 2);  // Canvas(Circle*, Named*), draw() (geo.hpp)
    EXPECT_EQ(all[2].value[0], 3);  // origin_, circle_, named_
    std::uint64_t source = 0;
    // Each function member overwrites the id, so the last one decides. The count of 2 below then
    // also states that both member functions have their code in that one source.
    for (const ZpSymNode& member : *Build(0).GetDMembers(canvas))
        if (IsFunctionSymbolKind(member.kind)) Build(0).GetDSrcId(member.m_Id, source, false);
    ASSERT_NE(source, 0u);
    ClassMetricsValues under;
    m.CalcClassMetrics(canvas, under, 0, source);
    EXPECT_EQ(under[0].value[0], 2) << CZpProgram::IdToStr(source);
}

// Callers and callees on the call graph the store builds from the build,
// against gcc's call graph (.ci): direct calls between functions.
TEST_P(ElfMetrics, FunctionRelationsAgainstTheCompilersCallGraph) {
    const std::string elf = kFixtures + "/" + GetParam().elf;
    OpenBuilds(GetParam().elf, "");
    std::map<std::string, std::set<std::string>> callers, callees;
    // Cuts the four characters of ".elf", so "classes.elf" leads to the folder "classes.truth/"
    // beside it.
    const std::string truth = elf.substr(0, elf.size() - 4) + ".truth/";
    std::istringstream edges(Shell("cat " + truth + "*.ci | grep '^edge' | grep -v __indirect_call"));
    std::vector<std::pair<std::string, std::string>> mangled;
    // The raw string needs its own delimiter because the pattern contains a closing parenthesis
    // followed by a quote, which would end a plain R"( string early.
    const std::regex edge(R"re(sourcename: "([^"]+)" targetname: "([^"]+)")re");
    std::string names;
    for (std::string line; std::getline(edges, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, edge)) continue;
        mangled.emplace_back(m[1], m[2]);
        // Two lines per edge, caller then callee. c++filt answers line for line, so reading its
        // output in pairs below puts each name back on its edge.
        names += std::string(m[1]) + "\n" + std::string(m[2]) + "\n";
    }
    ASSERT_GT(mangled.size(), 10u);
    // One file per process: the targets run side by side under ctest -j.
    const std::string namesFile = ::testing::TempDir() + "metrics-ci-names-" + std::to_string(::getpid()) + ".txt";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before c++filt opens it.
    std::ofstream(namesFile) << names;
    std::istringstream plain(Shell("c++filt < " + namesFile));
    for (const auto& e : mangled) {
        std::string from, to;
        std::getline(plain, from);
        std::getline(plain, to);
        // Sets, because a caller counts once however many calls it makes to the same function.
        callers[to].insert(from);
        callees[from].insert(to);
    }
    // The manager is not given the table: CalcFunctionMetrics finds the live one, so it has to be
    // built before the call and stay in scope through the loop.
    CCallGraphTable table;
    ASSERT_EQ(table.BuildCallGraph(false), 0);
    MetricsManager m;
    int checked = 0;
    for (const auto& [key, node] : table.MainGraph()->nodes) {
        // Only function nodes with a symbol in build 1 can be asked for here, since that symbol id
        // is what the calculation takes.
        if (!node->IsFunctionKind() || !node->symbolId1) continue;
        const std::string name = node->GetName().toStdString();
        FunctionMetricsValues v;
        m.CalcFunctionMetrics(node->symbolId1, v, 0);
        // The graph also holds the variables a function uses as callees, while gcc's edges name
        // functions only. They are added to the expected side: 2 called functions and 1 variable
        // make 3.
        std::int64_t variables = 0;
        for (const NodeLink& l : node->callees) variables += l.node->IsVariableKind();
        // Looking up a name with no edges creates an empty set, so a function that nobody calls is
        // expected to have 0 callers.
        EXPECT_EQ(v[3].value[0], std::int64_t(callers[name].size())) << name;
        EXPECT_EQ(v[4].value[0], std::int64_t(callees[name].size()) + variables) << name;
        EXPECT_EQ(v[5].value[0], v[3].value[0] + v[4].value[0]) << name;
        EXPECT_EQ(v[3].flags[0], 0) << name;
        ++checked;
    }
    EXPECT_GT(checked, 15);
}

// Two functions the linker put on one overlay address (program kind 7): each
// reports the callers and callees of its group's node, and the flag byte of
// callers and relations says so when the group has callers. The callers are
// the functions whose disassembly branches to that address (objdump) or
// that inline it (readelf).
TEST_F(MetricsOnFixtures, SameAddressFunctionsCountTheirGroupsRelations) {
    const std::string elf = kFixtures + "/elf/same-address.elf";
    OpenBuilds("elf/same-address.elf", "");
    ASSERT_EQ(Build(0).GetProgramKind(), 7);
    // Function addresses and sizes from the symbol table.
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> functions;
    std::map<std::uint64_t, int> atAddress;
    std::istringstream symbols(Shell("readelf -sW " + elf));
    const std::regex func(R"(^\s*\d+: ([0-9a-f]+)\s+(\d+) FUNC\s+\S+\s+\S+\s+\S+ (\S+)$)");
    for (std::string line; std::getline(symbols, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, func)) continue;
        // Bit 0 is cleared so that these addresses equal the branch targets printed by objdump.
        const std::uint64_t address = std::stoull(m[1], nullptr, 16) & ~1ull;
        // Keyed by name, so two functions on one address stay separate here, while the counter
        // below shows that they share it.
        functions[m[3]] = {address, std::stoull(m[2])};
        ++atAddress[address];
    }
    ASSERT_EQ(functions.size(), 4u);
    // Callers of an address: the functions with a branch-and-link to it.
    std::map<std::uint64_t, std::set<std::string>> callers;
    std::istringstream listing(Shell("objdump -d --no-show-raw-insn " + elf));
    // The heading names the function that the following instructions belong to; a call row carries
    // the target address in front of the symbol. Matching by that address matters, because the
    // printed symbol can name only one of the functions there.
    const std::regex header(R"(^[0-9a-f]+ <([^>]+)>:$)"), call(R"(\tbl\s+([0-9a-f]+) <)");
    std::string current;
    for (std::string line; std::getline(listing, line);) {
        std::smatch m;
        if (std::regex_search(line, m, header)) current = m[1];
        else if (std::regex_search(line, m, call)) callers[std::stoull(m[1], nullptr, 16)].insert(current);
    }
    ASSERT_FALSE(callers.empty());
    // A call the compiler inlined is a relation too: the inlined subroutines
    // (readelf) of each function, by their origin's address.
    std::istringstream info(Shell("readelf --debug-dump=info " + elf));
    // The heading of a debug entry gives its nesting depth, its offset and its tag; the attribute
    // lines after it belong to that entry until the next heading. A name may be printed directly
    // or after an "indirect string" note, which the second pattern skips.
    const std::regex die(R"(^ <(\d+)><([0-9a-f]+)>: Abbrev Number: \d+ \((DW_TAG_\w+)\))"),
        nameAttr(R"(DW_AT_name\s+: (?:\(indirect string, offset: (?:0x)?[0-9a-f]+\): )?(\S+)$)"),
        origin(R"(DW_AT_abstract_origin: <0x([0-9a-f]+)>)");
    // Inlined calls refer to their function by entry offset, so names are kept under that offset.
    std::map<std::uint64_t, std::string> subprograms;  // DIE offset -> name
    std::vector<std::pair<std::string, std::uint64_t>> inlined;  // caller, origin DIE
    std::string outer, tag;
    std::uint64_t offset = 0;
    int depth = 0;
    for (std::string line; std::getline(info, line);) {
        std::smatch m;
        if (std::regex_search(line, m, die)) {
            depth = std::stoi(m[1]);
            offset = std::stoull(m[2], nullptr, 16);
            tag = m[3];
            // Each entry at depth 1 ends the function before it. Without the reset an inlined call
            // in a function with no name of its own would be credited to the previous one.
            if (depth == 1) outer.clear();
        } else if (tag == "DW_TAG_subprogram" && depth == 1 && std::regex_search(line, m, nameAttr)) {
            subprograms[offset] = outer = m[1];
        } else if (tag == "DW_TAG_inlined_subroutine" && std::regex_search(line, m, origin) && !outer.empty()) {
            inlined.emplace_back(outer, std::stoull(m[1], nullptr, 16));
        }
    }
    // Done after the whole dump is read, because the origin of an inlined call may come later than
    // its caller. An offset without a name gives an empty string, which is no function in the map.
    // The set keeps a caller that both branches and inlines from counting twice.
    for (const auto& [caller, die] : inlined)
        if (auto f = functions.find(subprograms[die]); f != functions.end()) callers[f->second.first].insert(caller);

    CCallGraphTable table;
    ASSERT_EQ(table.BuildCallGraph(false), 0);
    MetricsManager m;
    int checked = 0, flagged = 0;
    for (const auto& [name, where] : functions) {
        SCOPED_TRACE(name);
        const CGraphNode* node = nullptr;
        for (const auto& [key, n] : table.MainGraph()->nodes)
            if (n->symbolId1 && n->GetName().toStdString() == name) node = n.get();
        ASSERT_NE(node, nullptr);
        FunctionMetricsValues v;
        m.CalcFunctionMetrics(node->symbolId1, v, 0);
        const auto expectedCallers = std::int64_t(callers[where.first].size());
        // Two or more FUNC symbols on the address make a group.
        const bool grouped = atAddress[where.first] > 1;
        EXPECT_EQ(v[0].value[0], std::int64_t(where.second));
        EXPECT_EQ(v[3].value[0], expectedCallers);
        EXPECT_EQ(v[5].value[0], v[3].value[0] + v[4].value[0]);
        // The flag needs both conditions: a shared address with no callers stays 0, and so does a
        // called function that has its address to itself.
        const std::uint8_t flag = grouped && expectedCallers > 0 ? 1 : 0;
        EXPECT_EQ(v[3].flags[0], flag);
        EXPECT_EQ(v[5].flags[0], flag);
        // The callee entry keeps flag 0 for grouped functions too; only callers and the sum are
        // marked.
        EXPECT_EQ(v[4].flags[0], 0);
        if (grouped) {
            // The group's node answers, not the member's own node.
            const auto* pair = table.FindSameAddressPair(node->key);
            ASSERT_NE(pair, nullptr);
            ASSERT_NE(pair->first, nullptr);
            EXPECT_NE(pair->first, node);
            EXPECT_EQ(v[3].value[0], std::int64_t(pair->first->callers.size()));
        }
        flagged += flag;
        ++checked;
    }
    // All four functions of the symbol table must have been found as nodes.
    EXPECT_EQ(checked, 4);
    EXPECT_EQ(flagged, 2);  // handler and on_reset, called by _start

    // A member that has no side in the pair for the other build: the count
    // stops there, the relation entries stay as they were.
    CGraphNode* handler = nullptr;
    for (auto& [key, n] : table.MainGraph()->nodes)
        if (n->symbolId1 && n->GetName() == QStringLiteral("handler")) handler = n.get();
    ASSERT_NE(handler, nullptr);
    ASSERT_NE(table.FindSameAddressPair(handler->key), nullptr);
    ASSERT_EQ(table.FindSameAddressPair(handler->key)->second, nullptr);
    // No second build is open, so the node is given a build 2 symbol by hand. The calculation for
    // index 1 then finds the node and its pair, but meets the null second side asserted above.
    handler->symbolId2 = handler->symbolId1;
    FunctionMetricsValues stopped;
    // The 9 is a marker: a value still 9 afterwards proves that the entry was not written, which a
    // 0 could not show.
    for (int e = 3; e < 6; ++e) stopped[e].value[1] = 9;
    m.CalcFunctionMetrics(handler->symbolId1, stopped, 1);
    for (int e = 3; e < 6; ++e) {
        EXPECT_EQ(stopped[e].value[1], 9) << e;
        EXPECT_EQ(stopped[e].flags[1], 0) << e;
    }
}

// The last argument names the two runs, so a failure shows its target instead of a number.
INSTANTIATE_TEST_SUITE_P(Targets, ElfMetrics,
                         ::testing::Values(ElfCase{"classes/x86_64/v1/classes.elf", false},
                                           ElfCase{"classes/thumb/v1/classes.elf", true}),
                         [](const auto& info) { return info.param.thumb ? "thumb" : "x86_64"; });

// ---------------------------------------------------------------------------
// A hand-made program: the cases no compiler makes (another compiler's
// kinds, failing queries, inheritance shapes).

class TableReader : public CZpObjModuleFormat {
public:
    // Widens the path character by character, which is enough for plain ASCII paths.
    explicit TableReader(const std::string& path) : CZpObjModuleFormat(std::u16string(path.begin(), path.end())) {}

    // Puts a node into the reader's own map and returns a reference to the stored entry, so a
    // caller can still change it there. The address follows from the id, 0x1010 for id 1 and
    // 0x1020 for id 2, so it is unique per id and not 0 for the ids used here.
    ZpSymNode& Add(std::uint64_t id, std::uint8_t kind, const char* name, std::uint64_t size = 0) {
        ZpSymNode n;
        n.m_Id = id;
        n.kind = kind;
        n.nameId = CZpProgram::GetOrAddNameId(name);
        n.size = size;
        n.address = 0x1000 + id * 16;
        (*GetNodeMapOfId(id))[id] = n;
        return (*GetNodeMapOfId(id))[id];
    }
    void Class(std::uint64_t id, std::uint8_t kind, const char* name) { classes.Add(Add(id, kind, name)); }
    // Records the relation in both directions, as the base and the derived queries read separate
    // lists. Both ids must have been added before, because the nodes are fetched from the map.
    void Derive(std::uint64_t derived, std::uint64_t base) {
        bases[derived].Add((*GetNodeMapOfId(base))[base]);
        derivedOf[base].Add((*GetNodeMapOfId(derived))[derived]);
    }
    // Adds a member with its attribute text, from which the class metrics tell static members
    // apart. The class id is only a key here.
    void Member(std::uint64_t cls, std::uint64_t id, std::uint8_t kind, const char* name, const char* attr = "",
                std::uint64_t size = 0) {
        members[cls].Add(Add(id, kind, name, size));
        attrs[id] = attr;
    }
    // The instruction count and the byte size are independent, so a function can have instructions
    // and no size.
    void Function(std::uint64_t id, std::uint8_t kind, const char* name, std::uint64_t size, int instructions) {
        functions.Add(Add(id, kind, name, size));
        for (int i = 0; i < instructions; ++i) {
            Zp_Dasm d;
            d.asmText = "nop";
            dasm[id].Add(d);
        }
        Zp_Dasm blank;  // a line without instruction text counts for nothing
        dasm[id].Add(blank);
    }

    // The queries hand out pointers to the reader's own lists, which stay valid as long as the
    // reader does. The fail switches make a query throw, which is how the tests act out a build
    // that cannot answer.
    void GetDClasses(ZpNodeList*& out, bool) override {
        if (failClasses) throw std::runtime_error("classes");
        out = &classes;
    }
    void GetDBaseClasses(std::uint64_t id, ZpNodeList*& out) override {
        if (failBases.count(id)) throw std::runtime_error("bases");
        // An id without bases gets an empty list and not a null pointer, as the map creates the
        // entry on first use.
        out = &bases[id];
    }
    void GetDDerivedClasses(std::uint64_t id, ZpNodeList*& out) override {
        if (failDerived.count(id)) throw std::runtime_error("derived");
        out = &derivedOf[id];
    }
    void GetDMembers(std::uint64_t id, ZpNodeList*& out) override { out = &members[id]; }
    void GetNFunctionsNameIdUnique(ZpNodeList*& out, bool) override { out = &functions; }
    void GetNVariablesNameIdUnique(ZpNodeList*& out, bool) override { out = &variables; }
    void GetDSources(ZpNodeList*& out, bool) override { out = &sources; }
    void GetDIncfiles(ZpNodeList*& out, bool) override { out = &includes; }
    void GetDSymbolsInSourceNameIdUnique(std::uint64_t id, ZpNodeList*& out) override {
        if (failSymbols) throw std::runtime_error("symbols");
        out = &inSource[id];
    }
    void GetNAssociatedIds(std::uint64_t id, std::vector<std::uint64_t>& out) override { out = associated[id]; }
    void GetDLinesOfSource(const char* name, ZpArray<ZpLineInf>*& out) override {
        if (failLines.count(name)) throw std::runtime_error("lines");
        out = &lines[name];
    }
    void GetNAttrStr(std::uint64_t id, const char*& text) override {
        if (failAttrs.count(id)) throw std::runtime_error("attr");
        // Null for a symbol with no attribute entry; otherwise the text belongs to the map.
        text = attrs.count(id) ? attrs[id].c_str() : nullptr;
    }
    ZpArray<Zp_Dasm>& DisAssembleForFunc(const ZpSymNode& f) override { return dasm[f.m_Id]; }
    std::uint16_t GetProgramKind() const override { return kind; }
    // The maps exist once the program object has handed over its string maps.
    void StartAnalysis(bool database) override {
        CZpObjModuleFormat::StartAnalysis(database);
        if (fill) fill(*this);
    }

    // Filling is left to the test and runs from StartAnalysis; an empty function is skipped and
    // leaves the program without symbols.
    std::function<void(TableReader&)> fill;

    ZpNodeList classes, functions, variables, sources, includes;
    std::map<std::uint64_t, ZpNodeList> bases, derivedOf, members, inSource;
    // Class id to source ids, the answer to GetNAssociatedIds.
    std::map<std::uint64_t, std::vector<std::uint64_t>> associated;
    std::map<std::string, ZpArray<ZpLineInf>> lines;
    std::map<std::uint64_t, std::string> attrs;
    std::map<std::uint64_t, ZpArray<Zp_Dasm>> dasm;
    // Ids for which the query throws, so one class can fail while the others still answer.
    std::set<std::uint64_t> failBases, failDerived, failAttrs;
    std::set<std::string> failLines;
    bool failClasses = false, failSymbols = false;
    std::uint16_t kind = 2;
};

// Opens programs whose contents come from the fill functions. The ELF path serves to get the elf
// reader function called, which here makes a TableReader in place of the real one.
class MetricsOnTables : public MetricsOnFixtures {
protected:
    // The reader of build 1 (and of build 2 when two are given).
    void Open(std::function<void(TableReader&)> fill1, std::function<void(TableReader&)> fill2 = {}) {
        // Counts the readers made during this call: the first gets fill1 and slot 0, the second
        // fill2 and slot 1. The reader function refers to this local, so it serves only the builds
        // opened here; the next Open installs its own.
        int opened = 0;
        ZpReaders().elf = [&, fill1, fill2](const std::string& path) -> CZpObjModuleFormat* {
            auto* r = new TableReader(path);
            readers[opened] = r;
            r->fill = opened++ == 0 ? fill1 : fill2;
            return r;
        };
        Build(0).Open(kFixtures + "/x86_64/c-O0.elf");
        Build(0).StartAnalysis(false);
        // An empty second function means one build only.
        if (fill2) {
            CZpParam param;
            param.partner = &Build(0);
            Build(1).Open(kFixtures + "/x86_64/c-O0.elf", &param);
            Build(1).StartAnalysis(false);
        }
    }
    // Lets a test change a reader after opening, for example to make a query fail. The pointers
    // are for use while the builds are open.
    TableReader* readers[2] = {nullptr, nullptr};
};

ZpLineInf Line(std::uint64_t address, int line) {
    ZpLineInf l;
    l.address = address;
    l.line = line;
    return l;
}

// Each case changes one thing in a common program, so the list of changed entries shows exactly
// what that query or program kind affects.
TEST_F(MetricsOnTables, KindsSizesAndFailingQueries) {
    struct Case {
        const char* what;
        std::function<void(TableReader&)> fill;
        // Entries left out are expected to be 0.
        std::map<int, std::int64_t> expected;
    };
    auto common = [](TableReader& r) {
        r.Class(1, 5, "Ns");
        r.Class(2, 6, "A");
        r.Class(3, 7, "S");
        r.Class(4, 48, "T");
        r.Class(5, 9, "E");
        r.Member(2, 20, 70, "A::P");
        r.Member(4, 21, 71, "T::Ev");
        r.Function(30, 66, "f", 8, 3);
        r.Function(31, 67, "g", 0, 2);  // no size: counted, neither bytes nor instructions
        r.Function(32, 74, "h", 4, 1);
        r.Function(33, 14, "c", 6, 5);  // an ELF function: a method as the function list counts it
        r.variables.Add(r.Add(40, 68, "v"));
        r.variables.Add(r.Add(41, 69, "w"));
        r.variables.Add(r.Add(42, 75, "x"));
        r.sources.Add(r.Add(50, 10, "a.cs"));
        r.sources.Add(r.Add(51, 10, "b.cs"));
        r.includes.Add(r.Add(52, 13, "c.h"));
        // Add returns the stored entry, so the address is cleared in the map as well before the
        // node joins the include list.
        ZpSymNode& unnamed = r.Add(53, 13, "d.h");
        unnamed.address = 0;  // no path: not read
        r.includes.Add(unnamed);
        r.lines["a.cs"] = {};
        r.lines["a.cs"].Add(Line(1, 1));
        r.lines["a.cs"].Add(Line(2, 1));
        r.lines["b.cs"].Add(Line(3, 2));
        r.lines["c.h"].Add(Line(4, 3));
        r.lines["d.h"].Add(Line(5, 4));
    };
    // Traced from the common program: entry 6 is the 4 functions, entry 16 their bytes 8 + 0 + 4 +
    // 6 = 18, entry 17 the 8 + 6 of the two counted in entry 7. Entry 25 is 2 + 1 + 1 lines,
    // without d.h, and entry 26 is 3 + 1 + 5 instructions, because g has no size.
    const std::map<int, std::int64_t> plain = {{0, 1},  {1, 1},  {4, 1},  {5, 1},  {6, 4},  {7, 2},  {8, 1},
                                               {10, 1}, {11, 3}, {12, 1}, {13, 1}, {14, 1}, {16, 18}, {17, 14},
                                               {20, 4}, {21, 1}, {22, 1}, {24, 0}, {25, 4}, {26, 9}};
    // Copies the plain result and replaces the given entries; the rest must stay the same.
    auto with = [&](std::map<int, std::int64_t> changes) {
        std::map<int, std::int64_t> e = plain;
        for (const auto& [k, v] : changes) e[k] = v;
        return e;
    };
    const Case cases[] = {
        {"plain", common, plain},
        {"TASKING", [&](TableReader& r) { common(r); r.kind = 7; }, with({{0, -1}, {4, -1}})},
        {"class list fails", [&](TableReader& r) { common(r); r.failClasses = true; },
         with({{0, 0}, {1, 0}, {4, 0}, {5, 0}, {21, 0}, {22, 0}})},
        {"TASKING, class list fails", [&](TableReader& r) { common(r); r.kind = 7; r.failClasses = true; },
         with({{0, 0}, {1, 0}, {4, 0}, {5, 0}, {21, 0}, {22, 0}})},
        {"one source's lines fail", [&](TableReader& r) { common(r); r.failLines.insert("a.cs"); }, with({{25, 2}})},
        {"bases of A fail", [&](TableReader& r) {
             common(r);
             r.failBases.insert(2);
             r.Class(6, 64, "I");
             r.Class(7, 6, "B");
             r.Derive(7, 6);
             r.Derive(7, 2);
         },
         with({{1, 2}, {2, 1}, {24, 2}, {23, 1}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.fill);
        MetricsManager m;
        const ProjectMetrics& data = *m.GetAllDataP(0);
        for (int e = 0; e < kProjectMetricsCount; ++e) {
            const auto it = c.expected.find(e);
            EXPECT_EQ(data[e].value[0], it == c.expected.end() ? 0 : it->second) << "entry " << e;
            // With one build open, the values of build 2 must stay zero throughout.
            EXPECT_EQ(data[e].value[1], 0) << "entry " << e;
        }
        // The next case opens its program in the same slot, so this one has to be closed first.
        CloseBuilds();
    }
}

// Depth counts steps down from a class without bases. The cases cover several parents, a cycle and
// a query that fails half way.
TEST_F(MetricsOnTables, InheritanceDepths) {
    struct Case {
        const char* what;
        std::function<void(TableReader&)> fill;
        std::map<std::uint64_t, std::int32_t> depths;
        std::int64_t deepest, mostBases;
    };
    auto diamond = [](TableReader& r) {
        // The ids 1 to 4 become the names A to D, since 'A' + id - 1 gives 'A' for 1 and 'D' for
        // 4.
        for (std::uint64_t id : {1, 2, 3, 4}) r.Class(id, 6, std::string(1, char('A' + id - 1)).c_str());
        r.Class(5, 64, "E");
        r.Derive(2, 1);
        r.Derive(3, 1);
        r.Derive(4, 2);
        r.Derive(2, 5);
    };
    const Case cases[] = {
        {"A: B, C; B: D; B implements E", diamond, {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 0}}, 2, 2},
        {"three bases",
         [](TableReader& r) {
             r.Class(1, 6, "Base");
             r.Class(2, 64, "I");
             r.Class(3, 64, "J");
             r.Class(4, 6, "C");
             for (std::uint64_t b : {1, 2, 3}) r.Derive(4, b);
         },
         {{1, 0}, {2, 0}, {3, 0}, {4, 1}}, 1, 3},
        {"a cycle below the root",
         [](TableReader& r) {
             r.Class(1, 6, "R");
             r.Class(2, 6, "X");
             r.Class(3, 6, "Y");
             r.Derive(2, 1);
             r.Derive(3, 2);
             // Makes X a base of Y and Y a base of X. The walk from R has to stop when it meets X
             // again; X keeps depth 1 and its two bases are R and Y.
             r.Derive(2, 3);
         },
         {{1, 0}, {2, 1}, {3, 2}}, 2, 2},
        {"a throwing derived query ends the walk there",
         [](TableReader& r) {
             r.Class(1, 6, "R");
             r.Class(2, 6, "X");
             r.Class(3, 6, "Y");
             r.Derive(2, 1);
             r.Derive(3, 2);
             // Y is then never reached and gets no depth at all. It is no root either, as it still
             // has X for a base.
             r.failDerived.insert(2);
         },
         {{1, 0}, {2, 1}}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.fill);
        MetricsManager m;
        const ProjectMetrics& data = *m.GetAllDataP(0);
        EXPECT_EQ(m.DepthMap(0), c.depths);
        EXPECT_EQ(data[23].value[0], c.deepest);
        EXPECT_EQ(data[24].value[0], c.mostBases);
        ClassMetricsValues cls;
        // Takes the class with the highest id in the depth map, so the single class reports what
        // the map says: id 4 with depth 1 in the three-bases case, id 5 with depth 0 in the first.
        m.CalcClassMetrics(c.depths.rbegin()->first, cls, 0, 0);
        EXPECT_EQ(cls[12].value[0], c.depths.rbegin()->second);
        CloseBuilds();
    }
}

TEST_F(MetricsOnTables, AnotherProjectDoesNotKeepTheDepthsOfReusedClassIds) {
    // The manager is made before either program and outlives the first, so whatever it remembers
    // by class id meets the second program's ids.
    MetricsManager m;
    Open([](TableReader& r) {
        r.Class(1, 6, "A");
        r.Class(2, 6, "B");
        r.Class(3, 6, "C");
        r.Derive(2, 1);
        r.Derive(3, 2);
    });
    m.GetAllDataP(0);
    EXPECT_EQ(m.DepthMap(0).at(3), 2);
    CloseBuilds();
    // Id 3 is now a root of its own.
    Open([](TableReader& r) {
        r.Class(3, 6, "P");
        r.Class(4, 6, "Q");
        r.Derive(4, 3);
    });
    // Needed to drop the old depths: class 3 had depth 2 in the first program and is a root in
    // this one.
    m.Recalculate(0);
    EXPECT_EQ(m.DepthMap(0), (std::map<std::uint64_t, std::int32_t>{{3, 0}, {4, 1}}));
    ClassNodeCounts counts;
    m.CountClassMetrics(3, counts, 0, 0, false);
    EXPECT_EQ(counts[8].value[0], 0);
    EXPECT_EQ((*m.GetAllDataP(0))[23].value[0], 1);
}

// The same static field is seen from three sides: project and file metrics sort it by its symbol
// kind, class metrics by its attribute text. The class's base, derived and one attribute query
// fail as well.
TEST_F(MetricsOnTables, StaticByAttributeAndMembersOfFailingClasses) {
    Open([](TableReader& r) {
        r.Class(1, 63, "K");
        r.Member(1, 10, 68, "K::s", "public static ");
        r.Member(1, 11, 68, "K::f", "public ");
        r.Member(1, 12, 66, "K::m", "public", 6);
        r.Member(1, 13, 66, "K::sm", "static", 4);
        r.Member(1, 14, 70, "K::p");
        r.Member(1, 15, 71, "K::e");
        r.Member(1, 16, 68, "K::bad", "public ");
        r.failAttrs.insert(16);
        r.failBases.insert(1);
        r.failDerived.insert(1);
        // The static field is also put into the project's variable list, where only its kind 68 is
        // looked at.
        r.variables.Add((*r.GetNodeMapOfId(10))[10]);
        r.sources.Add(r.Add(50, 10, "k.cs"));
        // Member 16, whose attribute query throws, is left out of the source's list.
        for (std::uint64_t id : {10, 11, 12, 13, 14, 15}) r.inSource[50].Add((*r.GetNodeMapOfId(id))[id]);
    });
    MetricsManager m;
    const ProjectMetrics& data = *m.GetAllDataP(0);
    // A failing base query: no root, no multiple-inheritance count, members counted.
    EXPECT_EQ(data[1].value[0], 1);
    EXPECT_EQ(data[21].value[0], 1);
    EXPECT_EQ(data[22].value[0], 1);
    EXPECT_EQ(data[24].value[0], 0);
    // A class whose bases are unknown cannot be called a root, so no walk starts and the map stays
    // empty.
    EXPECT_TRUE(m.DepthMap(0).empty());
    // The project and the source go by kind: a field.
    EXPECT_EQ(data[12].value[0], 1);
    FileMetricsValues file;
    m.CalcFileMetrics(50, CZpProgram::FindNameId("k.cs"), file, 0);
    // Both fields count as ordinary ones here, static or not; the bytes below are those of the two
    // methods, 6 + 4.
    EXPECT_EQ(file[2].value[0], 2);
    EXPECT_EQ(file[3].value[0], 0);
    EXPECT_EQ(file[0].value[0], 2);
    EXPECT_EQ(file[4].value[0], 10);
    // The class goes by the attribute: a static field; the failing member is skipped.
    ClassMetricsValues cls;
    // A marker that shows whether the calculation writes the entry when the base query fails.
    cls[10].value[0] = 7;
    m.CalcClassMetrics(1, cls, 0, 0);
    EXPECT_EQ(cls[2].value[0], 1);
    EXPECT_EQ(cls[3].value[0], 1);
    EXPECT_EQ(cls[0].value[0], 1);
    EXPECT_EQ(cls[1].value[0], 1);
    EXPECT_EQ(cls[4].value[0], 6);
    EXPECT_EQ(cls[5].value[0], 4);
    EXPECT_EQ(cls[6].value[0], 1);
    EXPECT_EQ(cls[7].value[0], 1);
    EXPECT_EQ(cls[10].value[0], 7);  // the failing query leaves it
    ClassNodeCounts counts;
    m.CountClassMetrics(1, counts, 0, 0, false);
    // The node counts report a failed base or derived query as -1, whereas CalcClassMetrics above
    // leaves its entry alone.
    EXPECT_EQ(counts[6].value[0], -1);
    EXPECT_EQ(counts[7].value[0], -1);
    EXPECT_EQ(counts[0].value[0], 1);
    EXPECT_EQ(counts[1].value[0], 1);
    EXPECT_EQ(counts[2].value[0], 1);
    EXPECT_EQ(counts[3].value[0], 1);
    // TASKING: the source's structs are not available.
    CloseBuilds();
    Open([](TableReader& r) {
        r.kind = 7;
        r.Class(1, 48, "T");
        r.Class(2, 7, "S");
        // Ties both types to source 50; nothing is put into that source's symbol list, so the
        // counts have to come from these associations.
        r.associated[1] = {50};
        r.associated[2] = {50};
    });
    // The manager still holds the array of the previous program and would return it unchanged
    // without this.
    m.Recalculate(0);
    FileMetricsValues tasking;
    m.CalcFileMetrics(50, 0, tasking, 0);
    EXPECT_EQ(tasking[11].value[0], -1);
    EXPECT_EQ(tasking[13].value[0], 1);
    EXPECT_EQ((*m.GetAllDataP(0))[1].value[0], 0);
}

// ---------------------------------------------------------------------------
// Graph node counts on the graph store.

class MetricsOnGraphs : public MetricsOnTables {
protected:
    // An id of 0 says that the node does not exist in that build.
    CGraphNode* Node(CGraphAttribute& g, std::uint64_t key, std::uint64_t id1, std::uint64_t id2, int kind = 0) {
        CGraphNode* n = g.newNode(key);
        n->symbolId1 = id1;
        n->symbolId2 = id2;
        n->kind = kind;
        return n;
    }
    // Enters the edge at both ends, because a node's counts are taken from its own two lists. The
    // flags say in which builds the edge exists.
    static void Link(CGraphNode* from, CGraphNode* to, std::uint8_t flags) {
        from->callees.push_back({to, 1, flags});
        to->callers.push_back({from, 1, flags});
    }
};

// One node with callers from both builds, from one build and from a doubled link, counted in both
// modes.
TEST_F(MetricsOnGraphs, EdgesByBuildAndKind) {
    CCallGraphTable table;
    CGraphAttribute& g = *table.MainGraph();
    CGraphNode* f = Node(g, 1, 11, 21);
    CGraphNode* both = Node(g, 2, 12, 22);
    CGraphNode* only1 = Node(g, 3, 13, 0);
    CGraphNode* only2 = Node(g, 4, 0, 24);
    CGraphNode* var = Node(g, 5, 15, 25, 1);
    Link(both, f, NodeLink::kBuild1 | NodeLink::kBuild2);
    Link(only1, f, NodeLink::kBuild1);
    Link(only2, f, NodeLink::kBuild2);
    Link(both, f, NodeLink::kBuild2);  // a link of build 2 alone from a node both have
    Link(f, var, NodeLink::kBuild1 | NodeLink::kBuild2);
    Link(var, both, NodeLink::kBuild1 | NodeLink::kBuild2);
    struct Case {
        int mode;
        const CGraphNode* node;
        std::int64_t callers[2], callees[2];
    };
    // Compare mode goes by the link flags: f has both and only1 in build 1, making 2, and both
    // twice plus only2 in build 2, making 3. Analysis mode goes by the caller's symbol in that
    // build: both, only1 and both again make 3 for build 1, and both, only2 and both make 3 for
    // build 2.
    const Case cases[] = {
        {ZEP_MODE_COMPARE, f, {2, 3}, {1, 1}},
        {ZEP_MODE_ANALYZE, f, {3, 3}, {1, 1}},
        {ZEP_MODE_COMPARE, var, {1, 1}, {0, 0}},  // a variable: callers only
    };
    MetricsManager m;
    for (const Case& c : cases) {
        ModeGuard mode(c.mode);
        NodeEdgeCounts counts;
        // Shows that the callee entry is written even for a variable, where it has to become 0
        // although the variable has a link to a callee.
        counts[1].value[0] = counts[1].value[1] = 9;
        m.CountNodeEdges(c.node, counts, 0);
        m.CountNodeEdges(c.node, counts, 1);
        for (int b = 0; b < 2; ++b) {
            EXPECT_EQ(counts[0].value[b], c.callers[b]) << "mode " << c.mode << " build " << b;
            EXPECT_EQ(counts[1].value[b], c.callees[b]) << "mode " << c.mode << " build " << b;
        }
    }
    // A null node must leave the counts as they were.
    NodeEdgeCounts untouched;
    untouched[0].value[0] = 5;
    m.CountNodeEdges(nullptr, untouched, 0);
    EXPECT_EQ(untouched[0].value[0], 5);
}

// Runs the same calculations first without a graph table and then with one, since the relation
// counts depend on it and the sizes do not.
TEST_F(MetricsOnGraphs, FunctionAndFileCountsOnTheStore) {
    Open([](TableReader& r) {
        r.Function(11, 66, "F", 12, 4);
        r.Function(12, 66, "G", 8, 2);
        r.Function(13, 19, "V", 4, 0);
        r.sources.Add(r.Add(50, 10, "f.cs"));
        for (std::uint64_t id : {11, 12, 13}) r.inSource[50].Add((*r.GetNodeMapOfId(id))[id]);
    });
    MetricsManager m;
    FunctionMetricsValues none;
    // Still 4 after the call, which shows that the relation entries are skipped, not zeroed, while
    // there is no table.
    none[3].value[0] = 4;
    m.CalcFunctionMetrics(11, none, 0);  // no graph store: sizes only
    EXPECT_EQ(none[0].value[0], 12);
    EXPECT_EQ(none[2].value[0], 4);
    EXPECT_EQ(none[3].value[0], 4);
    FileNodeCounts noStore;
    CGraphNode loose;
    m.CountFileMetrics(&loose, noStore, 0, 0);
    EXPECT_EQ(noStore[0].value[0], 0);

    CCallGraphTable table;
    CGraphAttribute& g = *table.MainGraph();
    // Nodes are keyed by name id, the same key that ties a symbol of the source to its node.
    CGraphNode* f = Node(g, CZpProgram::FindNameId("F"), 11, 0);
    CGraphNode* gnode = Node(g, CZpProgram::FindNameId("G"), 12, 0);
    Link(gnode, f, NodeLink::kBuild1);
    Link(f, gnode, NodeLink::kBuild1);
    FunctionMetricsValues v;
    m.CalcFunctionMetrics(11, v, 0);
    EXPECT_EQ(v[0].value[0], 12);
    EXPECT_EQ(v[3].value[0], 1);
    EXPECT_EQ(v[4].value[0], 1);
    EXPECT_EQ(v[5].value[0], 2);
    EXPECT_EQ(v[3].flags[0], 0);

    // The source node of a file graph: only symbols of its member graph count.
    CGraphNode fileNode;
    // The key links this node to its member graph, which is fetched with the same 7 below; the
    // symbol id names the source whose symbols are read.
    fileNode.key = 7;
    fileNode.symbolId1 = 50;
    CGraphAttribute* members = table.getGraphAttributeNodeInFile(7);
    ASSERT_NE(members, nullptr);
    // G is in the source's list but not in the member graph, so it is not counted: F gives the one
    // function and V the one in the next entry.
    members->newNode(CZpProgram::FindNameId("F"));
    members->newNode(CZpProgram::FindNameId("V"));
    FileNodeCounts counts;
    m.CountFileMetrics(&fileNode, counts, 0, 0);
    EXPECT_EQ(counts[0].value[0], 1);
    EXPECT_EQ(counts[1].value[0], 1);
    EXPECT_EQ(counts[2].value[0], 0);
    // Switches the open reader to failing; the same call now has to give -1 in the four entries of
    // build 1 and leave build 2 at 0.
    readers[0]->failSymbols = true;
    FileNodeCounts failed;
    m.CountFileMetrics(&fileNode, failed, 0, 0);
    for (int e = 0; e < 4; ++e) EXPECT_EQ(failed[e].value[0], -1) << e;
    EXPECT_EQ(failed[0].value[1], 0);
}

// Both accessors must return the same object, or a recalculation through one would not show
// through the other.
TEST(MetricsManagerInstance, OneManagerForTheProcess) {
    EXPECT_EQ(&MetricsManager::get_instance(), &MetricsManager::get_mutable_instance());
}

}  // namespace
