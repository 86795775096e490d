// The command-line batch as a user starts it: the built program, offscreen,
// on the firmware fixture. What it writes is held against readelf and gcc's
// call graph of the same image, and the call graph page is read in chromium.
#include "app/views/call_stack/tests/browser.h"
#include "quarrin_run.h"
#include "platform/codepage.h"
#include "platform/profile.h"
#include "tests/support/outside_programs.h"

#include <QImage>

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string Fixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct BatchRun {
    platform::ProcessResult result;
    double seconds = 0;
};

// One start of quarrin in its own working folder (its log goes there).
BatchRun Quarrin(const fs::path& work, const std::vector<std::string>& args,
                 const fs::path& program = fs::path(QUARRIN_BIN_DIR) / "quarrin") {
    fs::create_directories(work);
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProcessOptions o;
    o.workingFolder = work.string();
    o.environment =
        ChildEnvironment({"QT_QPA_PLATFORM=offscreen", "QAR_LOG_DEBUG=1", "XDG_CONFIG_HOME=" + (work / "config").string()});
    o.out = platform::Output::ToPipe();
    o.err = platform::Output::ToPipe();
    o.timeLimit = std::chrono::seconds(120);
    const auto start = std::chrono::steady_clock::now();
    BatchRun r{platform::RunProcess(argv, o)};
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

struct Symbol {
    std::string address;  // "0x%08x", Thumb bit dropped
    unsigned size = 0;
    bool global = false;
};

// readelf's symbol table of one type: name -> symbol.
std::map<std::string, Symbol> ReadelfSymbols(const std::string& elf, const std::string& type) {
    std::map<std::string, Symbol> out;
    std::istringstream in(outside::Output({"readelf", "-sW", elf}));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string num, value, size, t, bind, vis, ndx, name;
        if (!(f >> num >> value >> size >> t >> bind >> vis >> ndx >> name) || t != type) continue;
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08lx", std::stoul(value, nullptr, 16) & ~1ul);
        out[name] = {buf, unsigned(std::stoul(size)), bind == "GLOBAL"};
    }
    return out;
}

// The rows of a list CSV after its summary block: cells split at commas
// outside quotes, the quotes taken off.
struct Csv {
    std::vector<std::string> summary;
    std::vector<std::vector<std::string>> rows;
};

Csv ReadCsv(const fs::path& p) {
    Csv csv;
    std::istringstream in(platform::ToUtf8(ReadFile(p), platform::Encoding::Cp932));
    std::string line;
    bool body = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!body) {
            if (line.empty()) body = true;
            else csv.summary.push_back(line);
            continue;
        }
        std::vector<std::string> cells(1);
        bool quoted = false;
        for (char c : line) {
            if (c == '"') quoted = !quoted;
            else if (c == ',' && !quoted) cells.emplace_back();
            else cells.back() += c;
        }
        csv.rows.push_back(cells);
    }
    return csv;
}

std::string Stripped(std::string s) {
    for (const char* mark : {"├", "└", "｜"})
        for (auto at = s.find(mark); at != std::string::npos; at = s.find(mark)) s.erase(at, std::strlen(mark));
    return s;
}

// gcc's direct calls of the image: caller -> callees, from the .ci files.
std::map<std::string, std::set<std::string>> GccCalls() {
    std::map<std::string, std::set<std::string>> calls;
    const std::regex edge(R"re(edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)")re");
    for (const auto& e : fs::directory_iterator(Fixture("firmware/firmware.truth"))) {
        if (e.path().extension() != ".ci") continue;
        const std::string text = ReadFile(e.path());
        for (std::sregex_iterator it(text.begin(), text.end(), edge), end; it != end; ++it)
            calls[(*it)[1]].insert((*it)[2]);
    }
    return calls;
}

// The functions that call themselves directly in gcc's calls.
std::set<std::string> SelfCallers(const std::map<std::string, std::set<std::string>>& calls) {
    std::set<std::string> out;
    for (const auto& [caller, callees] : calls)
        if (callees.count(caller)) out.insert(caller);
    return out;
}

// A picture that shows something: not all one colour.
bool ShowsSomething(const QImage& image) {
    if (image.isNull()) return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first) return true;
    return false;
}

// The tile grid of the call graph pictures: rows x columns, every tile the
// size its place in the grid gives.
struct Tiles {
    int rows = 0, columns = 0;
    std::set<std::string> names;
};

Tiles CheckTiles(const fs::path& folder, const std::string& base = "Quarrin_Report") {
    Tiles t;
    const std::regex tile(base + R"(_(\d+)_(\d+)\.png)");
    std::map<std::pair<int, int>, QSize> sizes;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::smatch m;
        const std::string name = e.path().filename().string();
        if (!std::regex_match(name, m, tile)) continue;
        const int r = std::stoi(m[1]), c = std::stoi(m[2]);
        const QImage image(QString::fromStdString(e.path().string()));
        EXPECT_TRUE(ShowsSomething(image)) << name << " is blank or uniform";
        sizes[{r, c}] = image.size();
        t.rows = std::max(t.rows, r + 1);
        t.columns = std::max(t.columns, c + 1);
        t.names.insert(name);
    }
    EXPECT_EQ(int(sizes.size()), t.rows * t.columns) << "tiles missing from the grid";
    if (sizes.empty()) return t;
    const QSize size = sizes.begin()->second;
    for (const auto& [at, s] : sizes) EXPECT_EQ(s, size) << at.first << "," << at.second;
    // A graph extent (with its margin) of columns x width .. columns x (width + 1)
    // must give this many columns of 4801 at most, and likewise for rows.
    auto fits = [](int count, int tile, int divisor) {
        for (long extent = long(count) * tile; extent < long(count) * (tile + 1); ++extent)
            if (int(float(extent) / float(divisor) + 1) == count) return true;
        return false;
    };
    EXPECT_TRUE(fits(t.columns, size.width(), 4801)) << t.columns << " x " << size.width();
    EXPECT_TRUE(fits(t.rows, size.height(), 2401)) << t.rows << " x " << size.height();
    return t;
}

// The texts of the table cells chromium builds from a page, row by row.
std::vector<std::vector<std::string>> DomRows(const std::string& dom) {
    std::vector<std::vector<std::string>> rows;
    const std::regex tr(R"(<tr>([\s\S]*?)</tr>)"), td(R"(<td[^>]*>([\s\S]*?)</td>)");
    for (std::sregex_iterator it(dom.begin(), dom.end(), tr), end; it != end; ++it) {
        const std::string row = (*it)[1];
        std::vector<std::string> cells;
        for (std::sregex_iterator c(row.begin(), row.end(), td); c != end; ++c) cells.push_back((*c)[1]);
        if (!cells.empty()) rows.push_back(cells);
    }
    return rows;
}

// Each test has a folder of its own (CTest runs them side by side), kept
// under the build's test output with the screenshots.
class BatchReports : public ::testing::Test {
protected:
    void SetUp() override {
        work = ReportOutputFolder(std::string("batch_reports/") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(work / "proj");
        fs::remove_all(work / "bad");
        fs::remove_all(work / "config");
        elf = Fixture("firmware/firmware.elf");
    }
    // The firmware's project made with -r -h -performance, on first use.
    const BatchRun& Made() {
        if (!made) made = Quarrin(work, {"-p", Project().string(), "-s", elf, "-r", "-h", "-performance"});
        return *made;
    }
    fs::path Project() const { return work / "proj" / "fw"; }
    fs::path work;
    std::string elf;
    std::optional<BatchRun> made;
};

}  // namespace

TEST_F(BatchReports, ListAndCallGraphReportsEndTheRunWithinAMinute) {
    const BatchRun& run = Made();
    EXPECT_TRUE(run.result.Succeeded()) << run.result.exitCode << "\n" << run.result.err;
    EXPECT_LT(run.seconds, 60.0);
    const std::set<std::string> lists{"MethodList.CSV",       "UnDetected_MethodList.CSV", "FieldList.CSV",
                                      "UnDetected_FieldList.CSV", "Recursive_MethodList.CSV", "FileRelationList.CSV",
                                      "ClassRelationList.CSV", "Class(Source)List.CSV"};
    std::set<std::string> written;
    for (const auto& e : fs::directory_iterator(Project() / "Report"))
        if (e.path().extension() == ".CSV") written.insert(e.path().filename().string());
    for (const std::string& name : lists) EXPECT_TRUE(written.count(name)) << name;
    // The performance figures follow the lists.
    bool performance = false;
    for (const auto& e : fs::directory_iterator(Project() / "Report"))
        if (e.path().extension() == ".log" || e.path().extension() == ".txt")
            performance = ReadFile(e.path()).find("Project : fw") != std::string::npos || performance;
    EXPECT_TRUE(performance) << "no performance log beside the lists";
}

TEST_F(BatchReports, FunctionAndVariableListsHoldWhatReadelfReads) {
    ASSERT_TRUE(Made().result.Succeeded()) << Made().result.err;
    const auto functions = ReadelfSymbols(elf, "FUNC");
    const auto objects = ReadelfSymbols(elf, "OBJECT");
    ASSERT_GT(functions.size(), 300u);
    ASSERT_GT(objects.size(), 20u);

    const Csv methods = ReadCsv(Project() / "Report" / "MethodList.CSV");
    ASSERT_FALSE(methods.summary.empty());
    EXPECT_EQ(methods.summary[0], "メソッド数," + std::to_string(functions.size()));
    std::map<std::string, Symbol> listed;
    for (const auto& row : methods.rows) {
        ASSERT_GE(row.size(), 4u);
        listed[row[0]] = {row[2], unsigned(std::stoul(row[3])), true};
    }
    ASSERT_EQ(listed.size(), functions.size());
    for (const auto& [name, sym] : functions) {
        ASSERT_TRUE(listed.count(name)) << name;
        EXPECT_EQ(listed[name].address, sym.address) << name;
        EXPECT_EQ(listed[name].size, sym.size) << name;
    }
    // Every function of the image has its calls: none is undetected.
    const Csv undetected = ReadCsv(Project() / "Report" / "UnDetected_MethodList.CSV");
    EXPECT_TRUE(undetected.rows.empty());

    const Csv fields = ReadCsv(Project() / "Report" / "FieldList.CSV");
    std::set<std::string> globals, statics;
    for (const auto& [name, sym] : objects) (sym.global ? globals : statics).insert(name);
    ASSERT_GE(fields.summary.size(), 2u);
    EXPECT_EQ(fields.summary[0], "グローバルフィールド数," + std::to_string(globals.size()));
    EXPECT_EQ(fields.summary[1], "スタティックフィールド数," + std::to_string(statics.size()));
    std::set<std::string> listedGlobals, listedStatics;
    for (const auto& row : fields.rows) {
        ASSERT_GE(row.size(), 2u);
        (row[1].find("スタティック") != std::string::npos ? listedStatics : listedGlobals).insert(row[0]);
    }
    EXPECT_EQ(listedGlobals, globals);
    EXPECT_EQ(listedStatics, statics);
}

// A gcc clone (check.part.0) with debugging entries of its own is the
// function list's row of the symbol table's name, not a second row of check.
TEST_F(BatchReports, AGccCloneIsListedUnderItsSymbolName) {
    const std::string edges = Fixture("edges/abs/edges.elf");
    const BatchRun run = Quarrin(work, {"-p", Project().string(), "-s", edges, "-r"});
    ASSERT_TRUE(run.result.Succeeded()) << run.result.err;
    std::map<std::string, Symbol> clones;
    for (const auto& [name, sym] : ReadelfSymbols(edges, "FUNC"))
        if (std::regex_match(name, std::regex(".*\\.(part|isra|constprop)\\.[0-9]+"))) clones[name] = sym;
    ASSERT_FALSE(clones.empty());
    std::map<std::string, std::vector<std::string>> listed;
    for (const auto& row : ReadCsv(Project() / "Report" / "MethodList.CSV").rows) {
        ASSERT_GE(row.size(), 3u);
        listed[row[0]].push_back(row[2]);
    }
    for (const auto& [name, sym] : clones) {
        EXPECT_EQ(listed[name], std::vector<std::string>{sym.address}) << name;
        const std::string plain = name.substr(0, name.find('.'));
        EXPECT_LE(listed[plain].size(), 1u) << plain << " is listed twice";
    }
}

// Only direct recursion: fw_even and fw_odd call each other and stay out.
TEST_F(BatchReports, RecursiveListIsGccsSelfCalls) {
    ASSERT_TRUE(Made().result.Succeeded()) << Made().result.err;
    const auto expected = SelfCallers(GccCalls());
    ASSERT_FALSE(expected.empty());
    const Csv list = ReadCsv(Project() / "Report" / "Recursive_MethodList.CSV");
    std::set<std::string> names;
    for (const auto& row : list.rows) names.insert(Stripped(row[0]));
    EXPECT_EQ(names, expected);
}

// A firmware linking Debian's newlib (DWARF 5 units, which the reader steps
// over) and an assembly function: their functions are listed with the
// program's, called (none of them undetected), and the skipped units are
// named once.
TEST_F(BatchReports, FunctionsWithoutDwarfAreListedAndTheSkippedUnitsNamedOnce) {
    elf = Fixture("nodwarf/libcalls.elf");
    ASSERT_TRUE(Made().result.Succeeded()) << Made().result.err;
    const std::string& err = Made().result.err;
    const std::regex said(R"(libcalls\.elf: (\d+) DWARF 5 units skipped: libgloss/arm/crt0\.S, newlib/libc/.* \(build with -gdwarf-4\); (\d+) functions without DWARF are taken from the symbol table)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, said)) << err;
    EXPECT_EQ(err.find("DWARF 5 units skipped", size_t(m.position(0) + m.length(0))), std::string::npos) << "said twice: " << err;
    // readelf's count of version-5 units.
    int v5 = 0;
    std::istringstream info(outside::Output({"readelf", "--debug-dump=info", elf}));
    const std::regex version5(R"(^\s+Version:\s+5\s*$)");
    for (std::string line; std::getline(info, line);) v5 += std::regex_search(line, version5) ? 1 : 0;
    EXPECT_EQ(std::stoi(m[1]), v5);

    const auto functions = ReadelfSymbols(elf, "FUNC");
    std::map<std::string, Symbol> listed;
    for (const auto& row : ReadCsv(Project() / "Report" / "MethodList.CSV").rows) {
        ASSERT_GE(row.size(), 4u);
        listed[row[0]] = {row[2], unsigned(std::stoul(row[3])), true};
    }
    std::set<std::string> undetected;
    for (const auto& row : ReadCsv(Project() / "Report" / "UnDetected_MethodList.CSV").rows) undetected.insert(row[0]);
    for (const char* f : {"memcpy", "malloc", "printf", "strlen", "free", "asm_sum", "_malloc_r", "main", "make_rec"}) {
        ASSERT_TRUE(listed.count(f)) << f;
        ASSERT_TRUE(functions.count(f)) << f;
        EXPECT_EQ(listed[f].address, functions.at(f).address) << f;
        EXPECT_EQ(listed[f].size, functions.at(f).size) << f;
        EXPECT_FALSE(undetected.count(f)) << f << " has callers";
    }
}

TEST_F(BatchReports, CallGraphPageShowsEveryTileAndEverySymbol) {
    ASSERT_TRUE(Made().result.Succeeded()) << Made().result.err;
    const fs::path html = Project() / "HTML";
    const Tiles tiles = CheckTiles(html);
    ASSERT_GT(tiles.names.size(), 1u) << "the firmware's graph spans more than one tile";
    const std::string dom = ChromiumDom(html / "ReportFull.html");
    std::set<std::string> images;
    const std::regex img(R"re(<img[^>]*src="([^"]+)")re");
    for (std::sregex_iterator it(dom.begin(), dom.end(), img), end; it != end; ++it) images.insert((*it)[1]);
    EXPECT_EQ(images, tiles.names);
    for (const std::string& name : images) EXPECT_TRUE(fs::exists(html / name)) << name;

    // The symbol table of the page: every function and variable of the image.
    std::set<std::string> methods, fields;
    for (const auto& row : DomRows(dom))
        if (row.size() >= 4 && (row[1] == "Method" || row[1] == "Field"))
            (row[1] == "Method" ? methods : fields).insert(row[3]);
    std::set<std::string> functions, objects;
    for (const auto& [n, _] : ReadelfSymbols(elf, "FUNC")) functions.insert(n);
    for (const auto& [n, _] : ReadelfSymbols(elf, "OBJECT")) objects.insert(n);
    EXPECT_EQ(methods, functions);
    EXPECT_EQ(fields, objects);

    // The totals above the table count the same C functions and variables,
    // the file-static ones also on the indented row below theirs.
    std::map<std::string, std::string> totals;
    for (auto row : DomRows(dom)) {
        if (row.size() != 2) continue;
        if (row[0].rfind("　", 0) == 0) row[0].erase(0, std::strlen("　"));
        totals[row[0]] = row[1];
    }
    std::size_t globals = 0;
    for (const auto& [n, sym] : ReadelfSymbols(elf, "OBJECT")) globals += sym.global ? 1 : 0;
    EXPECT_EQ(totals["メソッド数"], std::to_string(functions.size()));
    EXPECT_EQ(totals["関連未検出メソッド数"], "0");
    EXPECT_EQ(totals["フィールド数"], std::to_string(objects.size()));
    EXPECT_EQ(totals["スタティックフィールド数"], std::to_string(objects.size() - globals));

    const fs::path shot = work / "ReportFull.png";
    ChromiumScreenshot(html / "ReportFull.html", shot);
    EXPECT_TRUE(ShowsSomething(QImage(QString::fromStdString(shot.string()))));
}

// The batch draws its call graph pictures while the rest of the project's
// open goes on: the report of the project opened again, drawn from the
// saved layout, shows the same pixels, and no drawing is left under a
// temporary name.
TEST_F(BatchReports, PicturesDrawnBesideTheOpenAreThoseOfTheReopenedProject) {
    ASSERT_TRUE(Made().result.Succeeded()) << Made().result.err;
    const BatchRun again = Quarrin(work, {"-p", Project().string(), "-h", "H2"});
    ASSERT_TRUE(again.result.Succeeded()) << again.result.exitCode << "\n" << again.result.err;
    const Tiles made = CheckTiles(Project() / "HTML"), reopened = CheckTiles(Project() / "H2");
    ASSERT_EQ(made.names, reopened.names);
    for (const std::string& name : made.names) {
        const auto pixels = [&](const char* folder) {
            return QImage(QString::fromStdString((Project() / folder / name).string())).convertToFormat(QImage::Format_ARGB32);
        };
        EXPECT_TRUE(pixels("HTML") == pixels("H2")) << name;
    }
    for (const char* folder : {"HTML", "H2"})
        for (const auto& e : fs::directory_iterator(Project() / folder)) {
            const std::string n = e.path().filename().string();
            EXPECT_FALSE(n[0] == '.' && n.find(".tmp-") != std::string::npos) << folder << "/" << n;
        }
}

// The class of a demangled member function name: what stands before its
// last "::" (outside the parameter list); "" for a free function.
std::string ClassOf(const std::string& function) {
    const std::string head = function.substr(0, function.find('('));
    const auto cut = head.rfind("::");
    return cut == std::string::npos ? std::string() : head.substr(0, cut);
}

// Class relations of a unity build whose classes have constructor and
// destructor variants (base, complete, deleting): the relations from one
// class to another are the distinct member functions of the other class
// that its members call, as objdump's direct calls give them.
TEST_F(BatchReports, ClassRelationsCountTheDistinctMethodsCalledAsObjdumpShows) {
    const std::string unity = Fixture("unity/unity.elf");
    const fs::path proj = work / "proj" / "unity";
    const BatchRun run = Quarrin(work, {"-p", proj.string(), "-s", unity, "-r"});
    ASSERT_TRUE(run.result.Succeeded()) << run.result.err;

    std::map<std::pair<std::string, std::string>, std::set<std::string>> called;
    std::istringstream in(outside::Output({"objdump", "-d", "-C", "--no-show-raw-insn", unity}));
    const std::regex head(R"(^[0-9a-f]+ <(.+)>:$)"), call(R"(\scall\s+[0-9a-f]+ <([^@>]+)>$)");
    std::string caller;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, head)) caller = m[1];
        else if (std::regex_search(line, m, call)) {
            const std::string from = ClassOf(caller), to = ClassOf(m[1]);
            if (!from.empty() && !to.empty() && from != to) called[{from, to}].insert(m[1]);
        }
    }
    using Pair = std::pair<std::string, std::string>;
    ASSERT_EQ(called[Pair("Square_Test", "Sq")].size(), 3u);  // Sq(int), Area, ~Sq
    ASSERT_EQ(called[Pair("Square_Test", "Base")].size(), 2u);  // Base(), ~Base()

    // One build, detailed incoming layout: name 1, <--functions, <--variables,
    // <--calls, calls-->, variables-->, functions-->, name 2.
    std::map<std::pair<std::string, std::string>, int> listed;
    for (const auto& row : ReadCsv(proj / "Report" / "ClassRelationList.CSV").rows) {
        ASSERT_EQ(row.size(), 8u);
        listed[{row[7], row[0]}] = std::stoi(row[1]);
        listed[{row[0], row[7]}] = std::stoi(row[6]);
    }
    for (const auto& [pair, functions] : called)
        EXPECT_EQ(listed[pair], int(functions.size())) << pair.first << " -> " << pair.second;
}

// Each root's impact graph report: its folder, its tiles, its page with the
// impact list and the caller and callee chains gcc's call graph gives.
TEST_F(BatchReports, PartialGraphReportsOfNamedRoots) {
    const fs::path proj = work / "proj" / "fwg";
    fs::remove_all(proj);
    const BatchRun g = Quarrin(work, {"-p", proj.string(), "-s", elf, "-r", "-g", "fw_depth", "-g", "fw_even", "-h"});
    ASSERT_TRUE(g.result.Succeeded()) << g.result.err;
    EXPECT_LT(g.seconds, 60.0);
    const auto calls = GccCalls();
    std::map<std::string, std::set<std::string>> callers;
    for (const auto& [from, tos] : calls)
        for (const std::string& to : tos) callers[to].insert(from);
    for (const std::string root : {"fw_depth", "fw_even"}) {
        SCOPED_TRACE(root);
        const fs::path folder = proj / "HTML" / root;
        ASSERT_TRUE(fs::is_directory(folder));
        const Tiles tiles = CheckTiles(folder);
        ASSERT_FALSE(tiles.names.empty());
        const std::string dom = ChromiumDom(folder / "ReportPart.html");
        std::set<std::string> images;
        const std::regex img(R"re(<img[^>]*src="([^"]+)")re");
        for (std::sregex_iterator it(dom.begin(), dom.end(), img), end; it != end; ++it) images.insert((*it)[1]);
        EXPECT_EQ(images, tiles.names);
        // The sections of the page by their headings, and the names of the
        // first level of each chain.
        auto section = [&](const std::string& heading) {
            const auto at = dom.find("<h4>" + heading + "</h4>");
            if (at == std::string::npos) return std::string();
            const auto next = dom.find("<h4>", at + 4);
            return dom.substr(at, next == std::string::npos ? std::string::npos : next - at);
        };
        auto level = [&](const std::string& heading, const std::string& depth) {
            std::set<std::string> names;
            for (const auto& row : DomRows(section(heading)))
                if (row.size() >= 5 && row[2] == depth) names.insert(Stripped(row[4].substr(row[4].find_first_not_of("┗　 "))));
            return names;
        };
        std::set<std::string> direct(calls.count(root) ? calls.at(root) : std::set<std::string>{});
        direct.erase(root);
        std::set<std::string> up(callers[root]);
        up.erase(root);
        EXPECT_EQ(level("呼び元パス", "0"), std::set<std::string>{root});
        EXPECT_EQ(level("呼び元パス", "1"), up);
        EXPECT_EQ(level("呼び先パス", "1"), direct);
        std::set<std::string> impact;
        for (const auto& row : DomRows(section("影響リスト")))
            if (row.size() >= 4) impact.insert(row[3]);
        for (const std::string& n : up) EXPECT_TRUE(impact.count(n)) << n;
        for (const std::string& n : direct) EXPECT_TRUE(impact.count(n)) << n;
        EXPECT_TRUE(impact.count(root));
        const fs::path shot = work / (root + ".png");
        ChromiumScreenshot(folder / "ReportPart.html", shot);
        EXPECT_TRUE(ShowsSomething(QImage(QString::fromStdString(shot.string()))));
    }
    // The graphs' answers did not end the run before the lists, nor the
    // lists' answers before the graphs.
    EXPECT_TRUE(fs::exists(proj / "Report" / "MethodList.CSV"));
}

// Bad input ends the run with 255, says why and leaves no half project.
TEST_F(BatchReports, BadInputEndsWith255AndLeavesNothing) {
    const fs::path base = work / "bad";
    fs::remove_all(base);
    fs::create_directories(base);
    std::ofstream(base / "plain") << "x";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        fs::path absent;
    } cases[] = {
        {"missing object file", {"-p", (base / "a").string(), "-s", (base / "none.elf").string(), "-r"}, base / "a"},
        {"project folder not creatable", {"-p", (base / "plain" / "b").string(), "-s", elf, "-r"}, base / "plain" / "b"},
        {"-d without -s opens a project that is not there", {"-p", (base / "c").string(), "-d", elf, "-r"}, base / "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BatchRun r = Quarrin(base, c.args);
        EXPECT_TRUE(r.result.exited);
        EXPECT_EQ(r.result.exitCode, 255) << r.result.err;
        EXPECT_LT(r.seconds, 60.0);
        EXPECT_FALSE(fs::exists(c.absent / "Options.xml"));
    }
    // A report folder that cannot be made: the start-up's message, 255.
    const BatchRun r = Quarrin(base, {"-p", (base / "d").string(), "-s", elf, "-r", (base / "plain" / "R").string()});
    EXPECT_EQ(r.result.exitCode, 255);
    EXPECT_NE(r.result.err.find("レポートが作成できませんでした。"), std::string::npos) << r.result.err;
}

TEST_F(BatchReports, ExistingProjectIsNeverReplacedAndOpensAgain) {
    ASSERT_TRUE(Made().result.Succeeded()) << Made().result.err;
    const fs::path proj = work / "proj" / "fw";
    const std::string options = ReadFile(proj / "Options.xml");
    ASSERT_FALSE(options.empty());
    // Created again with -s: refused, the project stays as it was.
    const BatchRun again = Quarrin(work, {"-p", proj.string(), "-s", elf, "-r", "R2"});
    EXPECT_EQ(again.result.exitCode, 255) << again.result.err;
    EXPECT_EQ(ReadFile(proj / "Options.xml"), options);
    EXPECT_FALSE(fs::exists(proj / "R2"));
    // Opened with -p alone (an unknown switch and a stray -d beside it change
    // nothing): the lists come from the saved project.
    const BatchRun open = Quarrin(work, {"-p", proj.string(), "-zz", "-d", elf, "-r", "R3"});
    ASSERT_TRUE(open.result.Succeeded()) << open.result.err;
    const Csv methods = ReadCsv(proj / "R3" / "MethodList.CSV");
    EXPECT_EQ(methods.rows.size(), ReadelfSymbols(elf, "FUNC").size());
}

// The run's own settings folder holds when the caller names another: the
// comparison test's default options are read from there.
TEST_F(BatchReports, TheRunsSettingsFolderWinsOverTheCallers) {
    const fs::path callers = work / "callers-config";
    fs::remove_all(callers);
    const char* inherited = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> saved = inherited ? std::optional<std::string>(inherited) : std::nullopt;
    setenv("XDG_CONFIG_HOME", callers.c_str(), 1);
    const BatchRun run = Quarrin(work, {"-p", Project().string(), "-s", Fixture("sample/sample.elf"), "-e"});
    saved ? setenv("XDG_CONFIG_HOME", saved->c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(run.result.Succeeded()) << run.result.err;
    EXPECT_TRUE(fs::exists(work / "config" / "Quarrin" / "Quarrin.history"));
    EXPECT_FALSE(fs::exists(callers));
}

// The dialog's boxes are stored as it closes, on another thread; the program
// ends only once the file holds them, also when the create fails and the
// program leaves straight away.
TEST_F(BatchReports, TheCreatesHistoryIsOnTheDiskWhenTheProgramEnds) {
    const fs::path junk = work / "junk.elf";
    std::ofstream(junk, std::ios::binary) << "not an object file\n";
    struct Row {
        const char* name;
        std::string object;
        int exitCode;
        std::string remembered;  // the object box's first entry
    };
    const Row rows[] = {
        {"made", elf, 0, elf},
        {"failed", junk.string(), 255, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(work / "config");
        const fs::path project = work / "proj" / row.name;
        const BatchRun run = Quarrin(work, {"-p", project.string(), "-s", row.object, "-e"});
        ASSERT_TRUE(run.result.exited) << run.result.err;
        EXPECT_EQ(run.result.exitCode, row.exitCode) << run.result.err;
        platform::ProfileFile file(work / "config" / "Quarrin" / "Quarrin.history");
        const std::vector<std::string> boxes{"CProjNewDlg::m_cComboProjKizon", "CProjNewDlg::m_cComboProjNew",
                                             "CProjNewDlg::m_cComboObj1",      "CProjNewDlg::m_cComboObj2",
                                             "CProjNewDlg::m_cComboSourceRootSrc", "CProjNewDlg::m_cComboSourceRootDst"};
        const std::vector<std::string> sections = file.Sections();
        ASSERT_GE(sections.size(), boxes.size());
        EXPECT_EQ(std::vector<std::string>(sections.begin(), sections.begin() + long(boxes.size())), boxes);
        EXPECT_EQ(file.GetString("CProjNewDlg::m_cComboObj1", "Item0"), row.remembered);
        EXPECT_EQ(file.GetInt("CProjNewDlg::m_cComboObj1", "ItemsCount", -1), row.exitCode == 0 ? 1 : 0);
        if (row.exitCode == 0) {
            EXPECT_EQ(file.GetString("CProjNewDlg::m_cComboProjKizon", "Item0"), project.string());
            EXPECT_EQ(file.GetString("CProjNewDlg::m_cComboProjNew", "Item0"), project.parent_path().string());
        }
    }
}

// A comparison batch with source comparison switched on by default: the
// source-root question is skipped, not shown, and the lists and the page
// mark what readelf finds only in one build.
TEST_F(BatchReports, ComparisonMarksAddedAndRemovedFunctions) {
    const std::string v1 = Fixture("cmp/thumb-pair-v1.elf"), v2 = Fixture("cmp/thumb-pair-v2.elf");
    const std::string v3 = Fixture("cmp/thumb-pair-v3.elf"), v4 = Fixture("cmp/thumb-pair-v4.elf");
    const BatchRun first = Quarrin(work, {"-p", (work / "proj" / "c12").string(), "-s", v1, "-d", v2, "-e"});
    ASSERT_TRUE(first.result.Succeeded()) << first.result.err;
    std::string options = ReadFile(work / "proj" / "c12" / "Options.xml");
    const std::string off = "<item>ソースファイルの比較をする</item>\n\t\t\t<item>False</item>\n\t\t\t<item>176</item>\n"
                            "\t\t\t<item>804</item>\n\t\t\t<item>0</item>";
    const auto at = options.find(off);
    ASSERT_NE(at, std::string::npos);
    std::string on = off;
    on.replace(on.find("False"), 5, "True");
    options.replace(at, off.size(), on);
    fs::create_directories(work / "config" / "Quarrin");
    std::ofstream(work / "config" / "Quarrin" / "OptionsDefault.xml", std::ios::binary) << options;

    const fs::path proj = work / "proj" / "c34";
    const BatchRun r = Quarrin(work, {"-p", proj.string(), "-s", v3, "-d", v4, "-r", "-h"});
    ASSERT_TRUE(r.result.Succeeded()) << r.result.err;
    EXPECT_LT(r.seconds, 60.0);
    EXPECT_NE(r.result.err.find("source-root dialog skipped"), std::string::npos) << r.result.err;

    std::set<std::string> in3, in4;
    for (const auto& [n, _] : ReadelfSymbols(v3, "FUNC")) in3.insert(n);
    for (const auto& [n, _] : ReadelfSymbols(v4, "FUNC")) in4.insert(n);
    std::map<std::string, std::string> expected;  // name -> mark
    for (const std::string& n : in3)
        if (!in4.count(n)) expected[n] = "削除";
    for (const std::string& n : in4)
        if (!in3.count(n)) expected[n] = "追加";
    ASSERT_EQ(expected.size(), 2u);

    // List rows: build-1 name, "|", build-2 name, kind, mark, ...
    std::map<std::string, std::string> listed;
    std::set<std::string> both;
    for (const auto& row : ReadCsv(proj / "Report" / "MethodList.CSV").rows) {
        ASSERT_GE(row.size(), 5u);
        if (!row[0].empty() && row[0] == row[2]) both.insert(row[0]);
        if (row[0].empty() != row[2].empty()) listed[row[0].empty() ? row[2] : row[0]] = row[4];
    }
    EXPECT_EQ(listed, expected);
    std::set<std::string> common;
    for (const std::string& n : in3)
        if (in4.count(n)) common.insert(n);
    EXPECT_EQ(both, common);

    const fs::path html = proj / "HTML";
    const Tiles tiles = CheckTiles(html);
    EXPECT_FALSE(tiles.names.empty());
    std::map<std::string, std::string> marked;
    for (const auto& row : DomRows(ChromiumDom(html / "ReportFull.html"))) {
        if (row.size() < 5) continue;
        auto text = [](const std::string& cell) {  // without the row colour's <font>
            return std::regex_replace(cell, std::regex("<[^>]*>"), "");
        };
        if (expected.count(text(row[3]))) marked[text(row[3])] = text(row[4]);
    }
    EXPECT_EQ(marked, expected);
}

// gcc cloned a helper in the first build (scale.isra.0) and kept it whole in
// the second: the list and the call graph name the clone as the symbol table
// does and show it with its function as one changed function, not as one
// removed and one added.
TEST_F(BatchReports, AGccCloneAndItsFunctionOfTheOtherBuildAreOneChangedRow) {
    const std::string v1 = Fixture("cmp/thumb-clone-v1.elf"), v2 = Fixture("cmp/thumb-clone-v2.elf");
    std::string clone, plain;
    for (const auto& [n, _] : ReadelfSymbols(v1, "FUNC"))
        if (n.find(".isra.") != std::string::npos) clone = n, plain = n.substr(0, n.find('.'));
    ASSERT_FALSE(clone.empty());
    const auto in2 = ReadelfSymbols(v2, "FUNC");
    ASSERT_TRUE(in2.count(plain) && !in2.count(clone));

    const fs::path proj = work / "proj" / "clone";
    const BatchRun r = Quarrin(work, {"-p", proj.string(), "-s", v1, "-d", v2, "-r", "-h"});
    ASSERT_TRUE(r.result.Succeeded()) << r.result.err;
    // List rows: build-1 name, "|", build-2 name, kind, mark, ...
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : ReadCsv(proj / "Report" / "MethodList.CSV").rows) {
        ASSERT_GE(row.size(), 5u);
        if (row[0] == clone || row[0] == plain || row[2] == clone || row[2] == plain) rows.push_back(row);
    }
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], clone);
    EXPECT_EQ(rows[0][2], plain);
    EXPECT_EQ(rows[0][4], "変更");

    std::map<std::string, std::string> marked;
    for (const auto& row : DomRows(ChromiumDom(proj / "HTML" / "ReportFull.html"))) {
        if (row.size() < 5) continue;
        auto text = [](const std::string& cell) { return std::regex_replace(cell, std::regex("<[^>]*>"), ""); };
        if (text(row[3]) == clone || text(row[3]) == plain) marked[text(row[3])] = text(row[4]);
    }
    EXPECT_EQ(marked, (std::map<std::string, std::string>{{clone, "変更"}}));
}

// vq is looked for beside the program: a program folder where it is missing
// or ends at once has no layout, and the call graph report must end the
// batch with the reason rather than write a page without its graph.
TEST_F(BatchReports, AFailedLayoutEndsTheCallGraphReportWith255) {
    struct Case {
        const char* what;
        const char* vq;  // the script put in place of vq; null: none
    } cases[] = {
        {"vq missing", nullptr},
        {"vq ends at once", "#!/bin/sh\nexit 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path base = work / "novq" / (c.vq ? "ends" : "missing");
        fs::remove_all(base);
        const fs::path bin = base / "bin";
        fs::create_directories(bin);
        // The programs and the libraries they load from their own folder.
        std::vector<fs::path> beside;
        for (const char* name : {"quarrin", "sourcescan", "symprobe"}) beside.push_back(fs::path(QUARRIN_BIN_DIR) / name);
        for (const auto& entry : fs::directory_iterator(QUARRIN_BIN_DIR))
            if (entry.path().extension() == ".so") beside.push_back(entry.path());
        for (const fs::path& from : beside) {
            if (!fs::exists(from)) continue;
            std::error_code e;
            fs::create_hard_link(from, bin / from.filename(), e);
            if (e) fs::copy_file(from, bin / from.filename());
        }
        if (c.vq) {
            std::ofstream(bin / "vq") << c.vq;
            fs::permissions(bin / "vq", fs::perms::owner_all);
        }
        const fs::path proj = base / "proj" / "fw";
        const BatchRun r = Quarrin(base, {"-p", proj.string(), "-s", elf, "-h"}, bin / "quarrin");
        EXPECT_TRUE(r.result.exited);
        EXPECT_EQ(r.result.exitCode, 255) << r.result.err;
        EXPECT_LT(r.seconds, 60.0);
        const std::string page = (proj / "HTML" / "ReportFull.html").string();
        EXPECT_NE(r.result.err.find("call graph report " + page + " not written"), std::string::npos) << r.result.err;
        EXPECT_NE(r.result.err.find("vq"), std::string::npos) << r.result.err;
        EXPECT_FALSE(fs::exists(page));
        EXPECT_FALSE(fs::exists(proj / "HTML" / "Quarrin_Report_0_0.png"));
    }
}
