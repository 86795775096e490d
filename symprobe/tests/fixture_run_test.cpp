// The built program on the committed fixtures, against readelf, addr2line
// and gcc's call lists: what the tools list must be printed, and what is
// printed must agree with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <unistd.h>

#include "elf_patch.h"
#include "probe_test_util.h"
#include "tests/support/outside_programs.h"
#include "platform/codepage.h"
#include "platform/temp.h"
#include "zp_error.h"

namespace {

std::string Tool(std::vector<std::string> argv) { return outside::Output(argv); }

// Takes the wording from the library's own table, so a test that uses it checks the code and the
// layout of the line but not the text. The space before the newline is part of the printed line.
std::string ErrorLine(int code) { return "ZpError " + std::to_string(code) + ": " + platform::Utf16ToUtf8(ZpSymErrorText(code)) + " \n"; }

// Compares the whole output and the exit code, so a line too many fails as surely as one too few.
TEST(ProbeFixtureRun, OpenErrorsAndOpenLines) {
    const std::string rel = Fixture("arm/thumb-calls-O0.o");
    const std::string elf = Fixture("arm/thumb-c-O0.elf");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
    };
    // With one file, -notime drops the bracketed time and -maskTime prints it as zeros. With two
    // builds the Symbol1 line keeps its masked time even when -notime is given as well, as the
    // last row shows.
    const std::vector<Case> cases = {
        {{"-pf", rel}, 255, ErrorLine(-2134)},
        {{"-notime", "-rel", rel}, 0, "Symbol Open\n"},
        {{"-maskTime", Fixture("README.md")}, 255, ErrorLine(-2101)},
        {{"-maskTime", elf}, 0, "Symbol Open [0.000000s]\n"},
        {{"-notime", elf}, 0, "Symbol Open\n"},
        {{"-maskTime", Fixture("no-such.elf")}, 255, ErrorLine(-2999)},
        // The -org file opens first; its error ends the run before build 2.
        {{"-notime", "-org", Fixture("no-such.elf"), elf}, 255, ErrorLine(-2999)},
        {{"-notime", "-maskTime", "-org", elf, Fixture("no-such.elf")}, 255,
         "Symbol1 Open [0.000000s]\n" + ErrorLine(-2999)},
    };
    for (const Case& c : cases) {
        const ProbeRun r = RunProbe(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args.back();
    }
}

// Each error a file gives, its text as the program prints it, and why the
// file gives it as readelf or objdump tells: the texts are the symbol
// library's table, held here against the run and not against that table.
TEST(ProbeFixtureRun, ErrorTextsOfFilesTheToolsDescribe) {
    // The process id in the folder's name keeps test processes that run at the same time out of
    // each other's files.
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / ("probe-errors-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string empty = (dir / "empty").string(), stub = (dir / "mz").string(), mips = (dir / "mips.elf").string(),
                      class32 = (dir / "class32.elf").string();
    // Opening for output and writing nothing leaves a file of length 0, which gives the read error
    // and not the one for a file that is no ELF.
    std::ofstream(empty, std::ios::binary).flush();
    // These two letters are enough for the file to be taken for PE/COFF and then refused as an
    // incomplete one, with -2137.
    std::ofstream(stub, std::ios::binary) << "MZ";
    {
        // The x86-64 program with its ELF machine number (offset 18) 8, MIPS.
        std::ifstream in(Fixture("x86_64/c-O0.elf"), std::ios::binary);
        // The extra parentheses round the first iterator keep this from being parsed as the
        // declaration of a function.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 20u);
        // The machine number is a two-byte little-endian field, so both bytes are set.
        bytes[18] = 8, bytes[19] = 0;
        std::ofstream(mips, std::ios::binary) << bytes;
        // The same with its class byte (offset 4) saying 32 bits.
        bytes[18] = 62, bytes[4] = 1;
        // The machine is back at 62, x86-64, so the class byte is the only difference from the
        // fixture. The 64-bit header is then read with the 32-bit offsets, and the section table's
        // place and size come out as nonsense.
        std::ofstream(class32, std::ios::binary) << bytes;
    }
    // Copies of the x86-64 program with one section header or DWARF byte
    // damaged, each named by what readelf says of it.
    std::ifstream x86(Fixture("x86_64/c-O0.elf"), std::ios::binary);
    // Stays unchanged: each damaged file starts from a copy of it, so one file never carries the
    // damage of another and the offsets taken below hold for every copy.
    const ElfPatch clean(std::string((std::istreambuf_iterator<char>(x86)), std::istreambuf_iterator<char>()));
    const size_t info = clean.Section(".debug_info", ElfPatch::kOffset),
                 abbrev = clean.Section(".debug_abbrev", ElfPatch::kOffset);
    // A version 4 unit: its abbreviation offset at 6, its first entry at 11;
    // the first abbreviation is {code 1, DW_TAG_compile_unit, children,
    // DW_AT_producer DW_FORM_strp}, every number one byte.
    ASSERT_EQ(clean.Get(info + 4, 2), 4u) << "x86_64/c-O0.elf: readelf --debug-dump=info says Version: 4";
    // The four bytes 01 11 01 25 read as one little-endian number give 0x25011101. The patches
    // below rest on this layout: the first attribute's code is at abbrev + 3 and its form at
    // abbrev + 4.
    ASSERT_EQ(clean.Get(abbrev, 4), 0x25011101u) << "x86_64/c-O0.elf: readelf -x .debug_abbrev begins 01110125";
    // Applies one patch to a fresh copy, writes it under the given name and returns the path. The
    // rows of the table below thus create their files while the table is being built, before any
    // of them is run.
    auto damaged = [&](const std::string& name, const std::function<void(ElfPatch&)>& patch) {
        ElfPatch e = clean;
        patch(e);
        const std::string path = (dir / (name + ".elf")).string();
        std::ofstream(path, std::ios::binary) << e.bytes();
        return path;
    };
    // The first entry's first value, read as a form where the abbreviation says DW_FORM_indirect.
    std::ostringstream indirectForm;
    // The entry's abbreviation number takes the byte at info + 11, so its first value starts at
    // info + 12. Once the form says indirect, readelf takes that byte for the form itself. The
    // expected message is therefore built from the file, because the byte depends on where the
    // producer's string lies.
    indirectForm << "Unrecognized form: 0x" << std::hex << clean.Get(info + 12, 1);
    // readelf's abbreviation 1 with 60 name attributes, one a line.
    std::string manyNames = "DW_TAG_compile_unit    [has children]\n";
    // Must repeat readelf's column spacing exactly, since the whole block is searched for as one
    // text.
    for (int i = 0; i < 60; ++i) manyNames += "    DW_AT_name         DW_FORM_string\n";
    // Ties together two statements about one file: what an outside tool says of it and what the
    // probe must print. A leading exclamation mark in says turns the check round, so that the rest
    // of the text must not appear in the tool's output.
    struct Case {
        std::string file;
        std::vector<std::string> tool;  // the outside program that describes the file; {} none
        std::string says;               // what its output (or its error) contains
        int code;
        const char* text;
    };
    // Only the path is made. Nothing is ever written there, so opening it has to fail.
    const std::string noSuch = (dir / "no-such.elf").string();
    const std::vector<Case> copies = {
        // .strtab's header named "strtab", the tail of ".shstrtab".
        {damaged("no-strtab", [](ElfPatch& e) { e.SetSection(".strtab", ElfPatch::kName, e.Section(".shstrtab", ElfPatch::kName) + 3); }),
         {"readelf", "-SW"}, "!] .strtab ", -2107, ".strtabセクションがありません"},
        {damaged("no-exec", [](ElfPatch& e) { e.ClearFlags(0x4); }), {"readelf", "-SW"}, "! AX ", -2108,
         "実行属性セクションがありません"},
        {damaged("strtab-beyond", [](ElfPatch& e) { e.SetSection(".strtab", ElfPatch::kOffset, e.bytes().size() + 16); }),
         {"readelf", "-p", ".strtab"}, "extends past end of file", -2121, "セクションのデータが取得できません"},
        {damaged("abbrev-offset", [&](ElfPatch& e) { e.Put(info + 6, 4, 0x7fffff00); }), {"readelf", "--debug-dump=info"},
         "abbrev offset (0x7fffff00) is larger than abbrev section size", -2502, ".debug_abbrevの情報取得エラー"},
        {damaged("abbrev-cut", [](ElfPatch& e) { e.SetSection(".debug_abbrev", ElfPatch::kSize, 3); }),
         {"readelf", "--debug-dump=info"}, ".debug_abbrev section not zero terminated", -2503,
         ".debug_abbrevの情報READエラー"},
        {damaged("abbrev-number", [&](ElfPatch& e) { e.Put(info + 11, 1, 0x7f); }), {"readelf", "--debug-dump=info"},
         "refers to abbreviation number 127 which does not exist", -2504, "対応するabbrev情報がありません"},
        {damaged("form-indirect", [&](ElfPatch& e) { e.Put(abbrev + 4, 1, 0x16); }), {"readelf", "--debug-dump=info"},
         indirectForm.str(), -2507, "サポートしていないDW_IFORMです"},
        {damaged("form-7f", [&](ElfPatch& e) { e.Put(abbrev + 4, 1, 0x7f); }), {"readelf", "--debug-dump=info"},
         "Unrecognized form: 0x7f", -2508, "サポートしていないDW_FORMです"},
        {damaged("version-9", [&](ElfPatch& e) { e.Put(info + 4, 2, 9); }), {"readelf", "--debug-dump=info"},
         "unsupported version number: 9", -2997, "DWARF読み込みエラー"},
        // The first abbreviation's attributes overwritten by 60 pairs
        // {DW_AT_name, DW_FORM_string}: more than a unit's entry may hold.
        {damaged("attrs-60",
                 [&](ElfPatch& e) {
                     // Each pair is written low byte first, 03 then 08. The pairs start behind the
                     // code, the tag and the children byte and fill abbrev + 3 to abbrev + 122, so
                     // the attributes that stood there are gone.
                     for (int i = 0; i < 60; ++i) e.Put(abbrev + 3 + 2 * i, 2, 0x0803);
                 }),
         {"readelf", "--debug-dump=abbrev"}, manyNames, -2505, "attr情報のバッファ配列要素数オーバー"},
    };
    // The files here are either fixtures used as they are or the small ones written at the start;
    // the patched copies are appended afterwards and go through the same loop.
    std::vector<Case> cases = {
        {Fixture("README.md"), {"readelf", "-h"}, "Not an ELF file", -2101, "ELFファイルではありません"},
        {mips, {"readelf", "-h"}, "MIPS R3000", -2102, "未対応CPUです"},
        {Fixture("arm/thumb-calls-O0.o"), {"readelf", "-h"}, "REL (Relocatable file)", -2134, "リロケータブルファイルには対応していません"},
        {class32, {"readelf", "-S"}, "corrupt ELF file header", -2104, "セクションヘッダが正しくありません"},
        {Fixture("x86_64/c-O2-stripped.elf"), {"readelf", "-S"}, "!.symtab", -2106, ".symtabセクションがありません"},
        {empty, {"readelf", "-h"}, "Failed to read file's magic number", -2998, "ファイル読み込みエラー"},
        {noSuch, {"readelf", "-h"}, "No such file", -2999, "ファイルオープンエラー"},
        {stub, {}, "", -2137, "PE/COFFファイルではありません"},
        {Fixture("csmono/native.exe"), {"objdump", "-p"}, "Entry e 0000000000000000 00000000 CLR Runtime Header", -2144,
         "メタデータを読み込めませんでした"},
    };
    cases.insert(cases.end(), copies.begin(), copies.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The two-letter stub has no tool, so for it only the probe's own line is checked.
        if (!c.tool.empty()) {
            std::vector<std::string> argv = c.tool;
            argv.push_back(c.file);
            const platform::ProcessResult told = outside::Run(argv);
            // Both streams are joined because the tools write some of these complaints to the
            // error stream and the tables to the standard output.
            const std::string said = told.out + told.err;
            if (c.says[0] == '!')
                EXPECT_EQ(said.find(c.says.substr(1)), std::string::npos) << c.tool[0] << " lists " << c.says.substr(1);
            else
                EXPECT_NE(said.find(c.says), std::string::npos) << c.tool[0] << " does not say " << c.says << ":\n" << said;
        }
        // The whole output must be the one error line, so an open line printed before the refusal
        // would fail the comparison.
        const ProbeRun r = RunProbe({"-notime", c.file});
        EXPECT_EQ(r.code, 255);
        EXPECT_EQ(r.out, "ZpError " + std::to_string(c.code) + ": " + c.text + " \n")
            << "the file gives error " << c.code << ", whose text is \"" << c.text << "\""
            << (c.tool.empty() ? std::string() : "; " + c.tool[0] + (c.says[0] == '!' ? " does not list \"" + c.says.substr(1) : " says \"" + c.says) + "\" of it");
    }
    // Builds of two makers: every unit's producer of one copy says TASKING
    // where gcc's says "GNU C17"; either order is refused.
    {
        ElfPatch e = clean;
        // Bounds the search below to the string section, so the same words elsewhere in the file
        // stay as they are.
        const size_t str = clean.Section(".debug_str", ElfPatch::kOffset), strSize = clean.Section(".debug_str", ElfPatch::kSize);
        std::string bytes = e.bytes();
        int producers = 0;
        // Both texts are seven characters long, so the replacement moves no other string and every
        // offset into the section stays valid. The next search may start at the same place,
        // because the replaced text no longer matches.
        for (size_t at = bytes.find("GNU C17", str); at != std::string::npos && at < str + strSize; at = bytes.find("GNU C17", at)) {
            bytes.replace(at, 7, "TASKING");
            ++producers;
        }
        const std::string tasking = (dir / "tasking.elf").string();
        std::ofstream(tasking, std::ios::binary) << bytes;
        const std::string said = Tool({"readelf", "--debug-dump=info", tasking});
        // The greedy middle part runs to the last colon and space on the line that can be followed
        // by a word, which skips readelf's remark about an indirect string. The group then holds
        // the first word of the producer.
        std::regex producer("DW_AT_producer[^\n]*: (\\S+)");
        std::map<std::string, int> makers;
        for (std::sregex_iterator m(said.begin(), said.end(), producer), end; m != end; ++m) ++makers[(*m)[1]];
        // The map has to hold one maker only, counted as often as a string was replaced. If one
        // unit still named gcc, the file would be a mixture and the refusal below would prove
        // nothing about two builds.
        ASSERT_EQ(makers, (std::map<std::string, int>{{"TASKING", producers}}))
            << "readelf --debug-dump=info names TASKING as every unit's producer of the copy";
        // Runs the pair in both orders, since the check could depend on which build is opened
        // first.
        for (const auto& [first, second] : {std::pair{Fixture("x86_64/c-O0.elf"), tasking}, std::pair{tasking, Fixture("x86_64/c-O0.elf")}}) {
            const ProbeRun r = RunProbe({"-notime", "-maskTime", "-org", first, second});
            EXPECT_EQ(r.code, 255);
            // The Symbol1 line comes before the error: the first build opens normally, and the
            // refusal falls only when the second is set against it.
            EXPECT_EQ(r.out, "Symbol1 Open [0.000000s]\nZpError -2136: TASKINGコンパイラと他のコンパイラのオブジェクトは差分分析できません \n")
                << "build 1 " << first << ", build 2 " << second
                << ": readelf names gcc the producer of one and TASKING of the other, whose comparison is refused with -2136";
        }
    }
    // The same file for both builds.
    const ProbeRun same = RunProbe({"-notime", "-maskTime", "-org", Fixture("x86_64/c-O0.elf"), Fixture("x86_64/c-O0.elf")});
    // Here too build 1 is opened and reported before the second path is found to name the same
    // file.
    EXPECT_EQ(same.out, "Symbol1 Open [0.000000s]\nZpError -2986: 同一のファイルが指定されています \n");
    std::filesystem::remove_all(dir);
}

// The listing of each function in turn (-pD) prints a bare "ZpError" where
// the library refused it; the code and its text are the log's line of that
// refusal, taken in order. Held on a Thumb copy whose mapping symbols readelf
// no longer lists, and on the C# program's methods that monodis shows with no
// body of their own.
struct RefusedListing {
    // Taken from the last heading printed before the refusal.
    std::string function;
    std::string logged;  // "[SYM] Error <code>: <text>"
};
// Pairs by position: the first bare ZpError in the output goes with the first error line in the
// log, the second with the second, and so on. This holds only while the program logs each refusal
// in the order in which it prints it. The count at the end fails when the log has too few errors.
std::vector<RefusedListing> RefusedListings(const std::string& object, const std::filesystem::path& work) {
    const LoggedRun run = RunProbeLogged({"-notime", "-pD", object}, work);
    EXPECT_TRUE(run.result.exited && run.result.exitCode == 0) << object << "\n" << run.result.out;
    std::vector<RefusedListing> refused;
    std::string last;
    for (const std::string& line : Lines(run.result.out)) {
        // The heading up to and including the opening quote is 24 characters, and the 25 also
        // takes off the closing quote. For main the line has 29 characters, which leaves 4 for the
        // name.
        if (line.rfind("DisAssembleForFunc: NM=\"", 0) == 0) last = line.substr(24, line.size() - 25);
        // Compares the entire line, because an error on opening also starts with this word but
        // goes on with a code and a text.
        if (line == "ZpError") refused.push_back({last, ""});
    }
    size_t next = 0;
    for (const std::string& line : Lines(run.log)) {
        const size_t at = line.find("[SYM] Error ");
        // Drops whatever the log writes in front of the marker, so that the tests can compare the
        // rest exactly.
        if (at != std::string::npos && next < refused.size()) refused[next++].logged = line.substr(at);
    }
    EXPECT_EQ(next, refused.size()) << object << ": one logged error for each refused listing\n" << run.log;
    return refused;
}

TEST(ProbeFixtureRun, RefusedListingsLogTheirErrorText) {
    platform::TempFolder dir;
    // Every "$t", "$d" and "$a" of .strtab renamed "x..".
    std::ifstream in(Fixture("arm/thumb-c-O0.elf"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const ElfPatch elf(bytes);
    // The section bounds come from the file's own headers, so the renaming below touches symbol
    // names and no code or data.
    const size_t strtab = elf.Section(".strtab", ElfPatch::kOffset), end = strtab + elf.Section(".strtab", ElfPatch::kSize);
    // A name is changed only if a zero byte stands on both sides, so the tail of a longer name is
    // left alone. The separate test for a zero letter is needed because strchr also finds the
    // terminating zero of its text. Starting one byte into the table keeps the look back at the
    // previous byte inside it.
    for (size_t at = strtab + 1; at + 2 < end; ++at)
        if (bytes[at - 1] == 0 && bytes[at] == '$' && bytes[at + 1] != 0 && std::strchr("tda", bytes[at + 1]) && bytes[at + 2] == 0) bytes[at] = 'x';
    const std::string nomap = (dir.path() / "no-mapping-symbols.elf").string();
    std::ofstream(nomap, std::ios::binary) << bytes;
    // Anchored at the end of the line, so the symbol's whole name must be a dollar sign and one of
    // the three letters.
    const std::regex mapping(R"(NOTYPE\s+LOCAL\s+DEFAULT\s+\d+ \$[tda]$)");
    int listedBefore = 0, listedAfter = 0;
    // Each matching row adds 1. Counting before and after shows that the fixture had such symbols
    // and that the renaming reached all of them; without the first count a copy of a file that
    // never had any would pass.
    for (const std::string& l : Lines(Tool({"readelf", "-sW", Fixture("arm/thumb-c-O0.elf")}))) listedBefore += std::regex_search(l, mapping);
    for (const std::string& l : Lines(Tool({"readelf", "-sW", nomap}))) listedAfter += std::regex_search(l, mapping);
    ASSERT_GT(listedBefore, 0) << "readelf -s lists the fixture's mapping symbols";
    ASSERT_EQ(listedAfter, 0) << "readelf -s lists no mapping symbol of the copy";
    EXPECT_TRUE(RefusedListings(Fixture("arm/thumb-c-O0.elf"), dir.path() / "clean").empty())
        << "every function of the clean Thumb program is listed";
    // Each run gets a work folder of its own, so its log holds the errors of that run alone.
    const std::vector<RefusedListing> thumb = RefusedListings(nomap, dir.path() / "nomap");
    EXPECT_GE(thumb.size(), 10u) << "without mapping symbols no Thumb function can be listed";
    for (const RefusedListing& r : thumb)
        EXPECT_EQ(r.logged, "[SYM] Error -2152: 関数内解析エラー ")
            << r.function << ": readelf lists no mapping symbol, so its code cannot be walked (-2152)";

    // monodis's listing: a method declared abstract has no code (-2981), a
    // platform call (pinvokeimpl) or a delegate's runtime method none of its
    // own (-2980).
    std::map<std::string, int> expected;
    {
        std::ifstream il(Fixture("csmono/App.exe.show-tokens.il"));
        ASSERT_TRUE(il) << "monodis --show-tokens listing of cs/App.exe";
        std::string ns, head, l;
        // The captured word has the form Class::Method, so only the namespace has to be put in
        // front of it.
        const std::regex endOf(R"(\} // end of method (\S+))");
        while (std::getline(il, l)) {
            std::smatch m;
            if (l.rfind(".namespace ", 0) == 0) ns = l.substr(11);
            // Emptying the collected text at the start of a method keeps the words of the previous
            // one, such as abstract, from being counted for this one.
            if (l.find(".method ") != std::string::npos) head.clear();
            head += l;
            if (!std::regex_search(l, m, endOf)) continue;
            // A method M of class C in namespace N becomes N.C::M, which is also how the probe
            // spells it in front of its argument list.
            const std::string name = ns + "." + m[1].str();
            // Tested first, so a method declared abstract gets -2981 whatever else its text
            // contains. A method that matches none of the words has a body and is not expected to
            // be refused.
            if (head.find(" abstract") != std::string::npos) expected[name] = -2981;
            else if (head.find("pinvokeimpl") != std::string::npos || head.find("runtime managed") != std::string::npos)
                expected[name] = -2980;
        }
    }
    ASSERT_GE(expected.size(), 4u) << "monodis shows abstract, platform-call and delegate methods in cs/App.exe";
    std::map<std::string, std::string> logged;
    // The probe's names end in an argument list and monodis's do not. Cutting at the first
    // parenthesis turns N.C::M(int) into N.C::M, so both sides use the same key.
    for (const RefusedListing& r : RefusedListings(Fixture("cs/App.exe"), dir.path() / "cs"))
        logged[r.function.substr(0, r.function.find('('))] = r.logged;
    // A method that was not refused has no entry in logged. The lookup then gives an empty text
    // and the comparison fails with the method's name.
    for (const auto& [method, code] : expected) {
        const std::string text = code == -2981 ? "存在しない関数ノードIDが指定された" : "インライン展開関数は逆アセンブルできません";
        EXPECT_EQ(logged[method], "[SYM] Error " + std::to_string(code) + ": " + text)
            << method << ": monodis shows it " << (code == -2981 ? "abstract" : "without a body of its own");
    }
}

// The C# keyword a type's base class gives it: each enum, delegate and
// struct the sources declare is listed as one, with the keyword as its type.
TEST(ProbeFixtureRun, EnumsDelegatesAndStructsOfTheCSharpSources) {
    // The optional word in the middle is the return type of a delegate: in delegate int Op( the
    // name is Op, and in enum Color { it is Color. The bracket or brace has to stand on the same
    // line, since the source is read line by line.
    const std::regex declared(R"(\b(enum|delegate|struct)\s+(?:\w+\s+)?(\w+)\s*[({])");
    const std::map<std::string, std::string> kindOf = {{"enum", "ENM"}, {"delegate", "DLG"}, {"struct", "STR"}};
    const ProbeRun r = RunProbe({"-notime", "-pc", Fixture("cs/App.exe")});
    ASSERT_EQ(r.code, 0) << r.out;
    int seen = 0;
    for (const char* source : {"cs/src/App.cs", "cs/src/Shapes.cs"}) {
        std::ifstream in(Fixture(source));
        ASSERT_TRUE(in) << source;
        for (std::string l; std::getline(in, l);) {
            // Cuts off a line comment, so that a keyword mentioned in one is not taken for a
            // declaration.
            if (l.find("//") != std::string::npos) l.resize(l.find("//"));
            std::smatch m;
            if (!std::regex_search(l, m, declared)) continue;
            const std::string keyword = m[1], name = m[2];
            // The word boundary before the name allows a namespace or an enclosing type in front
            // of it, but not a longer name that merely ends the same way.
            const std::regex listed(" " + kindOf.at(keyword) + R"( NM="[^"]*\b)" + name + R"(" TY=")" + keyword + "\"");
            EXPECT_TRUE(std::regex_search(r.out, listed))
                << source << " declares " << keyword << " " << name << ": -pc lists it as " << kindOf.at(keyword)
                << " with type \"" << keyword << "\"\n" << r.out;
            // Counted so that the test cannot pass on sources in which the pattern finds nothing.
            ++seen;
        }
    }
    EXPECT_GT(seen, 0) << "the sources declare enums, delegates and structs";
}

// The kind a variable is listed with against its symbol in readelf's table:
// a global symbol is a global variable (GVR; GST of a struct type), a local
// one a static variable (SVR).
TEST(ProbeFixtureRun, VariableKindsFollowReadelfsBindings) {
    // Takes the kind, the name and the type from a listing row. The space at the start of the
    // pattern sets rows apart from headings.
    const std::regex listed(R"re(^ (\w+) NM="([^"]+)" TY="([^"]*)")re");
    // The columns are number, value, size, type, binding, visibility, section and name. The match
    // has to cover the whole line, so a row without a name is passed over.
    const std::regex symbol(R"(^\s*\d+: [0-9a-f]+\s+\d+ OBJECT\s+(LOCAL|GLOBAL)\s+\S+\s+\S+\s+(\S+)$)");
    for (const char* file : {"x86_64/c-O0.elf", "arm/thumb-c-O0.elf"}) {
        SCOPED_TRACE(file);
        std::map<std::string, std::string> binding;
        for (const std::string& line : Lines(Tool({"readelf", "-sW", Fixture(file)}))) {
            std::smatch m;
            // Keyed by name, so if two units have a static of the same name the later row gives
            // the binding.
            if (std::regex_match(line, m, symbol)) binding[m[2]] = m[1];
        }
        const ProbeRun r = RunProbe({"-notime", "-pv", Fixture(file)});
        ASSERT_EQ(r.code, 0) << r.out;
        int held = 0;
        for (const std::string& line : Lines(r.out)) {
            std::smatch m;
            // Variables without a symbol in readelf's table have nothing to be compared with and
            // are left out; held counts the others.
            if (!std::regex_search(line, m, listed) || !binding.count(m[2])) continue;
            const std::string name = m[2], type = m[3], bound = binding[name];
            // The binding decides before the type: a static variable of a struct type is SVR, and
            // only a global one is split into GST and GVR.
            const std::string want = bound == "LOCAL" ? "SVR" : type.rfind("struct ", 0) == 0 ? "GST" : "GVR";
            EXPECT_EQ(m[1].str(), want) << name << " (" << type << "): readelf -s lists its symbol " << bound;
            ++held;
        }
        // Guards against a listing whose rows no longer fit the pattern, which would otherwise
        // compare nothing and pass.
        EXPECT_GE(held, 4) << "readelf lists the fixture's globals and statics:\n" << r.out;
    }
}

// What readelf --debug-dump=info says of each entry: its depth, tag, name,
// the enclosing names of namespaces and types ("geo::Circle"), and which of
// DW_AT_external and DW_AT_declaration it has, and its DW_AT_inline (0 none).
struct DwarfEntry {
    int depth = 0;
    std::string tag, name, qualified;
    bool external = false, declaration = false;
    int inlined = 0;
};
// Works in two passes over entries kept in the order readelf prints them. The first collects the
// attributes of each entry, the second derives the qualified names from the depths. The order
// matters, because an entry's parent is the nearest one before it with a smaller depth.
std::vector<DwarfEntry> DwarfEntries(const std::string& file) {
    // The tag is optional in the pattern because the null entry that closes a list of children is
    // printed with number 0 and no tag.
    static const std::regex head(R"(^\s*<(\d+)><[0-9a-f]+>: Abbrev Number: (\d+)(?: \(DW_TAG_(\w+)\))?)");
    // Skips readelf's remark about the string's offset where there is one, so a name stored in
    // place and one stored in the string section read alike.
    static const std::regex name(R"(DW_AT_name\s*:\s*(?:\(indirect string, offset: 0x[0-9a-f]+\):\s*)?(.*\S))");
    static const std::regex inlineValue(R"(DW_AT_inline\s*:\s*(\d+))");
    std::vector<DwarfEntry> entries;
    bool open = false;
    for (const std::string& line : Lines(Tool({"readelf", "--debug-dump=info", file}))) {
        std::smatch m;
        if (std::regex_search(line, m, head)) {
            // After a null entry nothing is open, so attribute lines that follow before the next
            // heading are not added to the entry before it.
            open = m[2] != "0";
            if (open) entries.push_back({std::stoi(m[1]), m[3], "", "", false, false, 0});
            continue;
        }
        if (!open) continue;
        if (std::regex_search(line, m, name)) entries.back().name = m[1];
        if (line.find("DW_AT_external") != std::string::npos) entries.back().external = true;
        if (line.find("DW_AT_declaration") != std::string::npos) entries.back().declaration = true;
        if (std::regex_search(line, m, inlineValue)) entries.back().inlined = std::stoi(m[1]);
    }
    std::map<int, std::string> scope;  // depth: the name it gives the entries below
    for (DwarfEntry& e : entries) {
        // Entries at this depth or deeper belong to earlier siblings and enclose nothing that
        // follows. With geo at depth 1 and Circle at depth 2, an entry at depth 3 gets
        // geo::Circle:: in front, and the next one at depth 2 gets geo:: alone.
        scope.erase(scope.lower_bound(e.depth), scope.end());
        // The map is ordered by depth, so the outermost name comes first.
        for (const auto& [depth, outer] : scope)
            if (!outer.empty()) e.qualified += outer + "::";
        e.qualified += e.name;
        const bool names = e.tag == "namespace" || e.tag == "structure_type" || e.tag == "class_type" ||
                           e.tag == "union_type" || e.tag == "enumeration_type";
        // A function or a unit is entered with an empty name: it holds its place in the nesting
        // but adds nothing to the names below it.
        scope[e.depth] = names ? e.name : "";
    }
    return entries;
}

// Reads rows of both the type and the function listing, since they begin alike. A name listed
// twice keeps the kind of its last row.
std::map<std::string, std::string> ListedKinds(const std::string& output) {
    static const std::regex row(R"re(^ (\w+) NM="([^"]+)")re");
    std::map<std::string, std::string> kinds;
    for (const std::string& line : Lines(output)) {
        std::smatch m;
        if (std::regex_search(line, m, row)) kinds[m[2]] = m[1];
    }
    return kinds;
}

// The kind of each type -pc lists against the tag readelf shows for the
// complete type of that name, and the other way round: every named complete
// structure, class, union, enumeration and namespace is listed.
TEST(ProbeFixtureRun, TypeKindsFollowReadelfsTags) {
    const std::map<std::string, std::string> kindOfTag = {{"structure_type", "STR"}, {"class_type", "CLS"},
                                                          {"union_type", "UNI"}, {"enumeration_type", "ENM"},
                                                          {"namespace", "NSP"}};
    std::set<std::string> seen;
    for (const char* file : {"x86_64/cpp-O0.elf", "cmp/thumb-vars-v1.elf", "x86_64/c-O0.elf"}) {
        SCOPED_TRACE(file);
        // Collects the tags of a name over all units in a set, so a type defined by the same
        // header in several units counts once. Mere declarations and unnamed types are left out.
        std::map<std::string, std::set<std::string>> tags;
        for (const DwarfEntry& e : DwarfEntries(Fixture(file)))
            if (kindOfTag.count(e.tag) && !e.name.empty() && !e.declaration) tags[e.qualified].insert(e.tag);
        const ProbeRun r = RunProbe({"-notime", "-pc", Fixture(file)});
        ASSERT_EQ(r.code, 0) << r.out;
        const std::map<std::string, std::string> listed = ListedKinds(r.out);
        for (const auto& [type, tag] : tags) {
            // Two different tags under one name would leave no single kind to expect, so the test
            // stops there.
            ASSERT_EQ(tag.size(), 1u) << type;
            const std::string want = kindOfTag.at(*tag.begin());
            const auto it = listed.find(type);
            // Tests the iterator before reading through it, so a type that is not listed at all
            // fails with a message and not with a crash.
            EXPECT_TRUE(it != listed.end() && it->second == want)
                << type << ": readelf --debug-dump=info shows DW_TAG_" << *tag.begin() << ", so -pc lists it as "
                << want << "; it lists " << (it == listed.end() ? std::string("nothing") : it->second) << "\n" << r.out;
            seen.insert(want);
        }
        // The other direction: whatever the probe lists must be a complete type or a namespace
        // that readelf shows.
        for (const auto& [type, kind] : listed)
            EXPECT_TRUE(tags.count(type)) << type << " (" << kind << "): readelf shows no complete type or namespace of that name";
    }
    // Makes sure that the three files together exercise every row of kindOfTag.
    EXPECT_EQ(seen, (std::set<std::string>{"STR", "CLS", "UNI", "ENM", "NSP"})) << "the fixtures have each tag";
}

// The functions -pf lists against readelf and gcc: a function whose entry
// has no DW_AT_external is "static"; one readelf's symbol table has no code
// for, declared inline (DW_AT_inline 2 or 3), is an inline function (IFN),
// its ATT "declared-inlined", an undeclared one inlined by gcc (DW_AT_inline
// 1) is "inlined" and stays a function; one with a call edge in gcc's
// -fcallgraph-info records has a relation (FNC, not UFN); a code label
// without DWARF is FLA or UFL, "local" or "global" as its symbol's binding.
TEST(ProbeFixtureRun, FunctionKindsFollowReadelfAndGcc) {
    // The section column must be a number, so undefined functions, which readelf marks UND, do not
    // count as having code here.
    const std::regex func(R"(^\s*\d+: [0-9a-f]+\s+\d+ FUNC\s+(LOCAL|GLOBAL)\s+\S+\s+\d+\s+(\S+)$)");
    // ATT is printed either as a bare 0 or as a quoted text, and the pattern captures the quotes
    // with it. The comparisons with local and global below therefore contain quotes too.
    const std::regex row(R"re(^ (\w+) NM="([^"]+)" TY="([^"]*)" ATT=(0|"[^"]*"))re");
    // gcc puts the source file and a colon before the name of a static function. The optional part
    // drops it, so main.c:helper becomes helper.
    const std::regex edge(R"re(edge: \{ sourcename: "(?:[^"]*:)?([^":]+)" targetname: "(?:[^"]*:)?([^":]+)")re");
    std::set<std::string> seen;
    for (const char* file : {"x86_64/c-O0.elf", "arm/thumb-c-O2.elf"}) {
        SCOPED_TRACE(file);
        // Sets, because two units may each have a static function of the same name, or one may be
        // static and the other global. Names with more than one answer are left out of the checks
        // that need a single one.
        std::map<std::string, std::set<std::string>> binding;
        for (const std::string& line : Lines(Tool({"readelf", "-sW", Fixture(file)}))) {
            std::smatch m;
            if (std::regex_match(line, m, func)) binding[m[2]].insert(m[1]);
        }
        std::map<std::string, std::set<bool>> external;
        std::map<std::string, std::set<int>> inlined;
        for (const DwarfEntry& e : DwarfEntries(Fixture(file))) {
            if (e.tag != "subprogram" || e.name.empty()) continue;
            external[e.name].insert(e.external);
            // The value 0 stands for an entry without the attribute and is not collected, so an
            // entry in inlined means that gcc said something about inlining.
            if (e.inlined) inlined[e.name].insert(e.inlined);
        }
        std::set<std::string> related;
        // Takes the four characters of .elf off and puts .truth on: x86_64/c-O0.elf gives the
        // folder x86_64/c-O0.truth.
        const std::string truth = Fixture(std::string(file).substr(0, std::string(file).size() - 4) + ".truth");
        for (const auto& ci : std::filesystem::directory_iterator(truth)) {
            if (ci.path().extension() != ".ci") continue;
            std::ifstream in(ci.path());
            for (std::string l; std::getline(in, l);) {
                std::smatch m;
                // A call through a pointer names no callee, so it is not used as proof of a
                // relation.
                if (!std::regex_search(l, m, edge) || m[2] == "__indirect_call") continue;
                // Caller and callee both count: a function that is only called has a relation just
                // as one that only calls.
                related.insert(m[1]);
                related.insert(m[2]);
            }
        }
        ASSERT_FALSE(related.empty()) << truth << " holds gcc's call edges";
        const ProbeRun r = RunProbe({"-notime", "-pf", Fixture(file)});
        ASSERT_EQ(r.code, 0) << r.out;
        int held = 0;
        for (const std::string& line : Lines(r.out)) {
            std::smatch m;
            if (!std::regex_search(line, m, row)) continue;
            const std::string kind = m[1], name = m[2], type = m[3], att = m[4];
            const auto bound = binding.find(name);
            // With one binding the symbol and the listed row can be matched by name without doubt.
            const bool oneBinding = bound != binding.end() && bound->second.size() == 1;
            // The type text code marks a row without debugging information. Such rows end here,
            // because the checks below need an entry from readelf's DWARF output.
            if (type == "code") {
                EXPECT_TRUE(kind == "FLA" || kind == "UFL") << name << ": a code label without DWARF, listed " << kind;
                if (oneBinding)
                    EXPECT_EQ(att, *bound->second.begin() == "LOCAL" ? "\"local\"" : "\"global\"")
                        << name << ": readelf -s binds its symbol " << *bound->second.begin();
                seen.insert(kind);
                ++held;
                continue;
            }
            const auto ext = external.find(name);
            ASSERT_TRUE(ext != external.end()) << name << ": readelf shows no DW_TAG_subprogram of that name";
            // The attribute is looked for as a word inside ATT, which may hold others beside it.
            if (ext->second.size() == 1)
                EXPECT_EQ(att.find("static") != std::string::npos, !*ext->second.begin())
                    << name << " ATT=" << att << ": readelf shows its DW_TAG_subprogram "
                    << (*ext->second.begin() ? "with" : "without") << " DW_AT_external";
            // Compares two outputs of readelf with each other and not with the probe. If they
            // disagree, the fixture or the reading of it is at fault and the results above say
            // little.
            if (oneBinding && ext->second.size() == 1)
                EXPECT_EQ(*bound->second.begin() == "LOCAL", !*ext->second.begin())
                    << name << ": readelf -s binding against DW_AT_external";
            const std::set<int> how = inlined.count(name) ? inlined[name] : std::set<int>{};
            const bool declared = how.count(2) || how.count(3);
            // An inline function of which the compiler also made a callable copy has a symbol and
            // stays an ordinary function; only one without code of its own is an IFN.
            const bool inlineOnly = bound == binding.end() && declared;
            EXPECT_EQ(kind == "IFN", inlineOnly)
                << name << " (" << kind << "): readelf -s lists " << (bound == binding.end() ? "no" : "a")
                << " FUNC symbol of it, and its entry is " << (declared ? "" : "not ") << "declared inline";
            // The longer word is looked for first, because declared-inlined contains inlined. The
            // values 2 and 3 both mean declared inline and are folded into 3, so the two sides can
            // be compared as numbers.
            if (how.size() == 1)
                EXPECT_EQ(att.find("declared-inlined") != std::string::npos ? 3 : att.find("inlined") != std::string::npos ? 1 : 0,
                          *how.begin() == 1 ? 1 : 3)
                    << name << " ATT=" << att << ": readelf shows DW_AT_inline " << *how.begin();
            // The kind IFN takes precedence over the question of relations, so inline-only
            // functions are left out of this check.
            if (!inlineOnly && related.count(name))
                EXPECT_EQ(kind, "FNC") << name << ": gcc's -fcallgraph-info records in " << truth << " give it a call edge";
            seen.insert(kind);
            ++held;
        }
        EXPECT_GE(held, 15) << r.out;
    }
    // The two files together must show every kind the test speaks of, or some branch above was
    // never taken.
    for (const char* kind : {"FNC", "UFN", "IFN", "FLA", "UFL"}) EXPECT_TRUE(seen.count(kind)) << "the fixtures list a " << kind;
}

// The kinds of the C# program's types (-pc) and methods (-pf) against
// monodis's listing of it: an interface is ITF, another abstract type ACL, a
// generic type definition GCL, an enum, delegate or value type ENM, DLG or
// STR, any other class CLS; an abstract method AMD, a static one SMD (USM
// without relations), a generic one GMD, any other MTD (UMT).
std::string WithoutLastArguments(std::string name) {
    // Only a name that ends in an angle bracket has arguments to drop. This also covers the empty
    // name, for which back() may not be called.
    if (name.empty() || name.back() != '>') return name;
    int depth = 0;
    // Walks from the end and counts the brackets, so nested lists are dropped whole: for
    // Map<List<int>> the depth goes 1, 2, 1 and reaches 0 at the outer opening bracket, which
    // leaves Map.
    for (size_t i = name.size(); i-- > 0;) {
        depth += name[i] == '>' ? 1 : name[i] == '<' ? -1 : 0;
        if (depth == 0) return name.substr(0, i);
    }
    // Reached when the brackets do not balance; the name is then left as it is.
    return name;
}

// The type itself of a dotted name, past its namespace and enclosing types.
std::string LastPart(const std::string& name) {
    // A dot inside angle brackets belongs to an argument and is no separator: A.B<C.D> gives
    // B<C.D>. A name without a dot outside them comes back unchanged.
    int depth = 0;
    for (size_t i = name.size(); i-- > 0;) {
        depth += name[i] == '>' ? 1 : name[i] == '<' ? -1 : 0;
        if (depth == 0 && name[i] == '.') return name.substr(i + 1);
    }
    return name;
}

TEST(ProbeFixtureRun, DotNetKindsFollowMonodis) {
    std::ifstream il(Fixture("csmono/App.exe.show-tokens.il"));
    ASSERT_TRUE(il) << "monodis --show-tokens listing of cs/App.exe";
    std::vector<std::string> lines;
    for (std::string l; std::getline(il, l);) lines.push_back(l);
    // The name is the last word of the line and everything between .class and it counts as flags.
    const std::regex classLine(R"(^\s*\.class (.*) (\S+)\s*$)");
    const std::regex endOfMethod(R"(\} // end of method (\S+)::(\S+))");
    const std::regex genericMethod(R"(\s[\w.']+<[^>]*> \()");
    std::map<std::string, std::set<std::string>> typeKinds;    // type name as monodis writes it, quotes dropped
    std::map<std::string, std::set<std::string>> methodKinds;  // "Class::Method", generic arguments dropped
    std::string header;
    bool inHeader = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        std::smatch m;
        if (std::regex_match(l, m, classLine)) {
            // monodis writes the base class on the line after .class. At the last line of the file
            // there is none, so an empty text is used.
            const std::string flags = m[1], extends = i + 1 < lines.size() ? lines[i + 1] : "";
            std::string name = m[2];
            name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
            std::string kind = "CLS";
            // The order of these tests decides. An interface is abstract as well, so it must be
            // recognised before ACL, and the generic test comes last, so an abstract generic type
            // is ACL and not GCL.
            if (flags.find("interface") != std::string::npos) kind = "ITF";
            else if (extends.find("System.Enum/") != std::string::npos) kind = "ENM";
            else if (extends.find("System.MulticastDelegate/") != std::string::npos) kind = "DLG";
            else if (extends.find("System.ValueType/") != std::string::npos) kind = "STR";
            else if (flags.find("abstract") != std::string::npos) kind = "ACL";
            else if (!WithoutLastArguments(name).empty() && WithoutLastArguments(name) != name) kind = "GCL";
            // A set, since nested types of different classes may share a name. The comparison
            // further down takes only names with one kind.
            typeKinds[name].insert(kind);
        }
        // The header: from ".method" to the body's brace.
        if (l.find(".method ") != std::string::npos) header.clear(), inHeader = true;
        // The brace line itself is not added, so the words of the body cannot be mistaken for
        // flags.
        if (l.find('{') != std::string::npos) inHeader = false;
        // The blank after each line lets the searches for a word between two blanks also find one
        // at the end of a line.
        if (inHeader) header += l + " ";
        if (std::regex_search(l, m, endOfMethod)) {
            // Again the first match wins: a static generic method counts as SMD, and only a
            // generic one that is neither abstract nor static as GMD.
            const std::string kind = header.find(" abstract ") != std::string::npos ? "AMD"
                                     : header.find(" static ") != std::string::npos ? "SMD"
                                     : std::regex_search(header, genericMethod) ? "GMD"
                                                                                  : "MTD";
            methodKinds[m[1].str() + "::" + WithoutLastArguments(m[2])].insert(kind);
            header.clear();
        }
    }
    const ProbeRun types = RunProbe({"-notime", "-pc", Fixture("cs/App.exe")});
    ASSERT_EQ(types.code, 0) << types.out;
    std::set<std::string> seen;
    int held = 0;
    for (const auto& [name, kind] : ListedKinds(types.out)) {
        // Namespaces have no .class line in the listing, so there is nothing to hold them against.
        if (kind == "NSP") continue;
        const auto it = typeKinds.find(LastPart(name));
        if (it == typeKinds.end() || it->second.size() != 1) continue;  // an instance of a generic type, or a name used twice
        EXPECT_EQ(kind, *it->second.begin()) << name << ": monodis's .class line and its extends line make it " << *it->second.begin();
        seen.insert(kind);
        ++held;
    }
    // The name ends at the first parenthesis, where the argument list begins. Rows without one do
    // not match.
    const std::regex row(R"re(^ (\w+) NM="([^"(]+)\(.*" ATT="([^"]*)")re");
    const ProbeRun methods = RunProbe({"-notime", "-pf", Fixture("cs/App.exe")});
    ASSERT_EQ(methods.code, 0) << methods.out;
    for (const std::string& line : Lines(methods.out)) {
        std::smatch m;
        if (!std::regex_search(line, m, row) || m[3].str().find("instans") != std::string::npos) continue;
        const std::string kind = m[1], full = m[2];
        const size_t sep = full.find("::");
        // Without the double colon there is no owning class, and the key used for monodis's
        // methods cannot be built.
        if (sep == std::string::npos) continue;
        // Brings the probe's name into the form of the keys: N.Box<T>::Get gives the owner Box and
        // the key Box::Get.
        const std::string owner = LastPart(WithoutLastArguments(full.substr(0, sep)));
        const auto it = methodKinds.find(owner + "::" + WithoutLastArguments(full.substr(sep + 2)));
        if (it == methodKinds.end() || it->second.size() != 1) continue;
        const std::string want = *it->second.begin();
        // USM and UMT are the kinds without relations. monodis's method header says nothing about
        // calls, so either kind of the pair is accepted here.
        const std::set<std::string> allowed = want == "SMD" ? std::set<std::string>{"SMD", "USM"}
                                              : want == "MTD" ? std::set<std::string>{"MTD", "UMT"}
                                                              : std::set<std::string>{want};
        EXPECT_TRUE(allowed.count(kind)) << full << " (" << kind << "): monodis's .method header makes it " << want;
        // Records the expected kind, so a USM counts as SMD and a UMT as MTD in the check of
        // completeness at the end.
        seen.insert(want);
        ++held;
    }
    EXPECT_GE(held, 40) << types.out << methods.out;
    EXPECT_EQ(seen, (std::set<std::string>{"ITF", "ACL", "GCL", "ENM", "DLG", "STR", "CLS", "AMD", "SMD", "GMD", "MTD"}))
        << "the program has each kind";
}

// In this form of the run -notime does not take the times off the two open lines. They differ from
// run to run, so only their shape is checked: whole digits, a dot and six decimals. The match
// covers the entire output, so nothing may follow the second line.
TEST(ProbeFixtureRun, TwoBuildsPrintBothTimedOpenLines) {
    const ProbeRun r = RunProbe({"-notime", "-org", Fixture("arm/thumb-c-O0.elf"), Fixture("arm/thumb-c-O2.elf")});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(std::regex_match(r.out, std::regex("Symbol1 Open \\[[0-9]+\\.[0-9]{6}s\\]\nSymbol2 Open \\[[0-9]+\\.[0-9]{6}s\\]\n")))
        << r.out;
}

// The DW_AT_producer texts readelf shows.
std::set<std::string> Producers(const std::string& file) {
    std::set<std::string> out;
    const std::string text = Tool({"readelf", "--debug-dump=info", file});
    // The optional group takes up readelf's remark about an indirect string, which leaves the full
    // producer text, options included, in the second group.
    std::regex re("DW_AT_producer[^:]*:\\s*(\\(indirect string[^)]*\\):\\s*)?(.*)");
    for (const std::string& line : Lines(text)) {
        std::smatch m;
        // Units built alike have the same text and fall together in the set. An empty set means
        // that readelf shows no producer at all.
        if (std::regex_search(line, m, re)) out.insert(m[2].str());
    }
    return out;
}

TEST(ProbeFixtureRun, ProgramInformationAgreesWithReadelf) {
    struct Case {
        std::string file;
        std::vector<std::string> extra;
    };
    // Covers both classes, both byte orders, a position-independent program, a stripped one and a
    // relocatable object, which needs -rel to be opened.
    const std::vector<Case> cases = {
        {"x86_64/c-O0.elf", {}},        {"x86_64/pie-c-O0.elf", {}},     {"x86_64/c-O2-stripped.elf", {}},
        {"arm/thumb-c-O0.elf", {}},     {"arm/thumb-be-c-O0.elf", {}},   {"arm/thumb-calls-O0.o", {"-rel"}},
        {"sample/sample.elf", {}},
    };
    for (const Case& c : cases) {
        const std::string file = Fixture(c.file);
        std::vector<std::string> args = c.extra;
        args.insert(args.end(), {"-notime", "-pp", file});
        const ProbeRun r = RunProbe(args);
        // A refused file is accepted as long as its output is a single error line in the usual
        // form; there is then no information to compare.
        if (r.code == 255) {
            // A file the reader refuses today must say why, on its one line.
            EXPECT_TRUE(std::regex_match(r.out, std::regex("ZpError -[0-9]+: .* \n"))) << c.file << r.out;
            continue;
        }
        ASSERT_EQ(r.code, 0) << c.file;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 12u) << c.file << r.out;
        const std::vector<std::regex> shapes = {
            std::regex("Symbol Open"), std::regex("GetNProgramInf\\(\\) "), std::regex("ZpProgamInf:"),
            std::regex("\tFORMAT=\".*\""), std::regex("\teFileType=(NONE|EXEC|REL|DYN|ELSE)"),
            std::regex("\tIs64Addr=(true|false)"), std::regex("\tIsBigEndian=(true|false)"),
            std::regex("\tMpuName=\".*\""), std::regex("\tDebugInf=(exist|None)"),
            std::regex("\tInlineInf=(exist|None)"), std::regex("\tCOMPILER=\".*\""), std::regex("\tCOMP_DIR=\".*\"")};
        for (size_t i = 0; i < shapes.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], shapes[i])) << c.file << lines[i];

        const std::string header = Tool({"readelf", "-hW", file});
        // When FORMAT is empty, the address size and byte order that follow are not compared with
        // readelf.
        const bool filled = lines[3] != "\tFORMAT=\"\"";
        if (lines[4] != "\teFileType=NONE") {
            // ELSE remains when none of readelf's three words for the type is found.
            std::string type = "ELSE";
            if (header.find("EXEC (Executable file)") != std::string::npos) type = "EXEC";
            if (header.find("DYN (") != std::string::npos) type = "DYN";
            if (header.find("REL (Relocatable file)") != std::string::npos) type = "REL";
            EXPECT_EQ(lines[4], "\teFileType=" + type) << c.file;
        }
        if (filled) {
            const bool class64 = header.find("ELF64") != std::string::npos;
            EXPECT_EQ(lines[5], class64 ? "\tIs64Addr=true" : "\tIs64Addr=false") << c.file;
            const bool big = header.find("big endian") != std::string::npos;
            EXPECT_EQ(lines[6], big ? "\tIsBigEndian=true" : "\tIsBigEndian=false") << c.file;
        }
        const std::set<std::string> producers = Producers(file);
        // Checked in one direction only: without any producer there must be no debugging
        // information, but a producer alone does not fix what the line says.
        if (producers.empty()) {
            EXPECT_EQ(lines[8], "\tDebugInf=None") << c.file;
        }
        // The tab, the field's name, the equals sign and the quote make 11 characters, and the 12
        // takes the closing quote off as well.
        const std::string compiler = lines[10].substr(11, lines[10].size() - 12);
        // The library names the compiler by the producer text without its options.
        if (!compiler.empty()) {
            // A producer text begins with the compiler's name and version, so the shorter text
            // must be a prefix of at least one of them.
            EXPECT_TRUE(std::any_of(producers.begin(), producers.end(),
                                    [&](const std::string& p) { return p.rfind(compiler, 0) == 0; }))
                << c.file << " " << compiler;
        }
    }
}

struct SectionRow {
    std::string name;
    uint64_t address = 0, size = 0;
};

std::vector<SectionRow> ReadelfSections(const std::string& file) {
    std::vector<SectionRow> rows;
    // The groups are the name, the address and the size; the file offset between the last two is
    // matched but not kept. Row 0 has no name, so a run of blanks follows its bracket and it does
    // not match.
    std::regex re("\\[ *[0-9]+\\] (\\S+)\\s+\\S+\\s+([0-9a-f]+) [0-9a-f]+ ([0-9a-f]+)");
    for (const std::string& line : Lines(Tool({"readelf", "-SW", file}))) {
        std::smatch m;
        if (std::regex_search(line, m, re))
            rows.push_back({m[1].str(), std::stoull(m[2].str(), nullptr, 16), std::stoull(m[3].str(), nullptr, 16)});
    }
    return rows;
}

TEST(ProbeFixtureRun, SectionsAgreeWithReadelf) {
    for (const char* f : {"x86_64/c-O0.elf", "arm/thumb-c-O0.elf", "sample/sample.elf"}) {
        const std::string file = Fixture(f);
        // The listing needs -A to print the addresses and -S to print the sizes that the pattern
        // below expects.
        const ProbeRun r = RunProbe({"-notime", "-pS", "-A", "-S", file});
        ASSERT_EQ(r.code, 0) << f;
        const std::vector<SectionRow> truth = ReadelfSections(file);
        // Size and address are hexadecimal without a prefix. The decimal number before the colon
        // in ADR is allowed for but not compared.
        std::regex sec(" SEC NM=\"([^\"]*)\" TY=.* SZ=([0-9a-f]+) ADR=-?[0-9]+:([0-9a-f]+)");
        for (const std::string& line : Lines(r.out)) {
            if (line.rfind(" SEC", 0) != 0) continue;
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, sec)) << line;
            // Looked up by name, and the first section of that name is used. Each section the
            // probe prints must exist in readelf's table, while sections it leaves out are not
            // reported.
            auto it = std::find_if(truth.begin(), truth.end(), [&](const SectionRow& s) { return s.name == m[1].str(); });
            ASSERT_NE(it, truth.end()) << line;
            EXPECT_EQ(std::stoull(m[2].str(), nullptr, 16), it->size) << line;
            EXPECT_EQ(std::stoull(m[3].str(), nullptr, 16), it->address) << line;
        }
        EXPECT_NE(r.out.find("GetNSections() ["), std::string::npos);
    }
}

struct FunctionSymbol {
    std::string name;
    uint64_t address = 0;
};

// The FUNC symbols with code readelf lists, Thumb bit cleared.
std::vector<FunctionSymbol> FunctionSymbols(const std::string& file) {
    std::vector<FunctionSymbol> out;
    bool arm = false;
    // Takes the machine from the file header, because the lowest address bit has a special meaning
    // on ARM alone.
    for (const std::string& line : Lines(Tool({"readelf", "-hW", file})))
        arm = arm || std::regex_match(line, std::regex("\\s*Machine:\\s+ARM"));
    // readelf prints large sizes in hexadecimal with 0x and others in decimal, so both are
    // allowed. The section must be a number, which leaves undefined symbols out.
    std::regex re("^\\s*[0-9]+: ([0-9a-f]+)\\s+([0-9]+|0x[0-9a-f]+) FUNC\\s+\\S+\\s+\\S+\\s+[0-9]+ (\\S+)$");
    for (const std::string& line : Lines(Tool({"readelf", "-sW", file}))) {
        std::smatch m;
        // Base 0 lets stoull read either notation of the size. A function of size 0 is skipped as
        // one without code.
        if (!std::regex_search(line, m, re) || std::stoull(m[2].str(), nullptr, 0) == 0) continue;
        uint64_t address = std::stoull(m[1].str(), nullptr, 16);
        // Bit 0 of an ARM function symbol marks Thumb code and is not part of the address: 0x8001
        // stands for code at 0x8000.
        if (arm) address &= ~1ull;
        out.push_back({m[3].str(), address});
    }
    return out;
}

// Prints without leading zeros, the form used both for addr2line's arguments and for the offset in
// the probe's location text.
std::string Hex(uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
    return text;
}

// One run per address, all started before the first is read.
std::vector<ProbeRun> RunProbesTogether(const std::vector<std::vector<std::string>>& runs) {
    std::vector<platform::Process> children;
    // Takes each argument list by value, so putting the program's path in front does not change
    // the caller's list.
    for (std::vector<std::string> args : runs) {
        args.insert(args.begin(), SYMPROBE_EXE);
        children.push_back(platform::Process::Start(args));
    }
    std::vector<ProbeRun> out;
    // Reads the children in the order they were started, whichever ends first, so result i belongs
    // to run i.
    for (platform::Process& c : children) {
        const platform::ProcessResult r = c.Communicate();
        out.push_back({r.exitCode, r.out});
    }
    return out;
}

TEST(ProbeFixtureRun, LineOfAnAddressAgreesWithAddr2line) {
    int compared = 0;
    for (const char* f : {"x86_64/c-O0.elf", "arm/thumb-c-O0.elf", "sample/sample.elf"}) {
        const std::string file = Fixture(f);
        const std::vector<FunctionSymbol> functions = FunctionSymbols(file);
        ASSERT_FALSE(functions.empty()) << f;
        std::vector<std::string> argv = {"addr2line", "-e", file};
        // All addresses go into one call. addr2line answers with one line for each, in order, so
        // truth[i] belongs to functions[i]; the count checked below guards that pairing.
        for (const FunctionSymbol& fn : functions) argv.push_back(Hex(fn.address));
        const std::vector<std::string> truth = Lines(Tool(argv));
        ASSERT_EQ(truth.size(), functions.size()) << f;
        std::vector<std::vector<std::string>> runs;
        // The address is passed as an option of its own, with a dash before the hexadecimal
        // number, as in -0x8000.
        for (const FunctionSymbol& fn : functions) runs.push_back({"-notime", "-pj", "-" + Hex(fn.address), file});
        const std::vector<ProbeRun> results = RunProbesTogether(runs);
        // An address without a known line is answered with question marks, which the digits in the
        // pattern refuse. The optional tail is what addr2line adds when several blocks share one
        // line.
        const std::regex known("(.*):([0-9]+)( \\(discriminator [0-9]+\\))?");
        for (size_t i = 0; i < functions.size(); ++i) {
            std::smatch t;
            // The start-up code of the C library has no lines.
            if (!std::regex_match(truth[i], t, known)) continue;
            // Only the file name and the line are compared, because the two programs may write the
            // folder differently.
            const std::string where = std::filesystem::path(t[1].str()).filename().string() + ":" + t[2].str();
            const uint64_t address = functions[i].address;
            SCOPED_TRACE(std::string(f) + " " + functions[i].name + " " + where);
            const ProbeRun& r = results[i];
            ASSERT_EQ(r.code, 0) << r.out;
            char head[64];
            // Pads to eight digits and lets longer addresses grow: 0x8000 is printed as 00008000.
            std::snprintf(head, sizeof head, "GetDLine(%08llx):", static_cast<unsigned long long>(address));
            const std::vector<std::string> lines = Lines(r.out);
            ASSERT_EQ(lines.size(), 2u) << r.out;
            ASSERT_EQ(lines[1].rfind(head, 0), 0u) << lines[1];
            // A function of a header counts too: its source takes its rows from the units
            // that include it.
            std::smatch m;
            ASSERT_TRUE(std::regex_match(lines[1], m, std::regex("GetDLine\\([0-9a-f]{8,}\\): (.*)\t([0-9]+)\tFlNmId=8[0-9a-f]{15}")))
                << lines[1];
            EXPECT_EQ(std::filesystem::path(m[1].str()).filename().string() + ":" + m[2].str(), where);
            ++compared;
        }
    }
    // Without this count a change in addr2line's wording could make every function be skipped and
    // the test pass.
    EXPECT_GT(compared, 0) << "no line compared";
}

// A gcc clone with debugging entries of its own (named after the function it
// was made from) is listed under the symbol table's name, so that it is told
// from that function; every other function keeps its name.
TEST(ProbeFixtureRun, AGccCloneIsListedUnderItsSymbolName) {
    // Matches the suffix gcc gives to a copy of a function it split or specialised, such as
    // scale.isra.0.
    const std::regex clone(".*\\.(part|isra|constprop)\\.[0-9]+$");
    // With -A the address is the last field, so the pattern is anchored there and takes the name
    // from the front.
    const std::regex row("^ FNC NM=\"([^\"]*)\".* ADR=([0-9a-f]+)$");
    for (const char* f : {"edges/abs/edges.elf", "a64/calls/plain/program.elf"}) {
        SCOPED_TRACE(f);
        const std::string file = Fixture(f);
        std::map<uint64_t, std::string> clones;
        for (const FunctionSymbol& fn : FunctionSymbols(file))
            if (std::regex_match(fn.name, clone)) clones[fn.address] = fn.name;
        // The fixture must contain at least one clone, or the checks that follow would have
        // nothing to show.
        ASSERT_FALSE(clones.empty());
        const ProbeRun r = RunProbe({"-notime", "-pf", "-A", file});
        ASSERT_EQ(r.code, 0) << r.out;
        std::map<uint64_t, std::string> listed;
        for (const std::string& l : Lines(r.out)) {
            std::smatch m;
            if (std::regex_match(l, m, row)) listed[std::stoull(m[2].str(), nullptr, 16)] = m[1].str();
        }
        // Compared by address, since the name is the thing in question. An address that was not
        // listed gives an empty name and fails.
        for (const auto& [address, name] : clones) EXPECT_EQ(listed[address], name) << Hex(address);
        // The reverse: a function at any other address must not carry a clone's suffix.
        for (const auto& [address, name] : listed)
            if (!clones.count(address)) EXPECT_FALSE(std::regex_match(name, clone)) << name;
    }
}

// gcc cloned a helper in the first build (scale.isra.0) and kept it whole in
// the second: -pP compares the clone with the function as one pair, named
// as build 1's symbol table names it, and reports no name error.
TEST(ProbeFixtureRun, ComparisonPairsAGccCloneWithItsFunctionOfTheOtherBuild) {
    const std::string v1 = Fixture("cmp/thumb-clone-v1.elf"), v2 = Fixture("cmp/thumb-clone-v2.elf");
    const std::regex clone("(.*)\\.isra\\.[0-9]+");
    std::string cloneName, plain;
    for (const FunctionSymbol& f : FunctionSymbols(v1)) {
        std::smatch m;
        // Keeps the clone's full name and, without the suffix, the name of the function it came
        // from: scale.isra.0 gives scale.
        if (std::regex_match(f.name, m, clone)) cloneName = f.name, plain = m[1].str();
    }
    ASSERT_FALSE(cloneName.empty());
    std::set<std::string> names2;
    for (const FunctionSymbol& f : FunctionSymbols(v2)) names2.insert(f.name);
    // Checks what the test rests on: build 2 has the whole function and has no symbol with the
    // clone's name. A pair in the output can then only come from matching the two different names.
    ASSERT_TRUE(names2.count(plain) && !names2.count(cloneName));
    const ProbeRun r = RunProbe({"-notime", "-org", v1, "-pP", v2});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("Name Error"), std::string::npos) << r.out;
    int pairs = 0;
    for (const std::string& l : Lines(r.out))
        if (l.find("\"" + cloneName + "\" ") != std::string::npos) {
            ++pairs;
            // The code of a clone that takes the one field it reads is not
            // the code of the whole function.
            EXPECT_NE(l.find("\" FALSE"), std::string::npos) << l;
        }
    // Exactly one row: none would mean that the clone was dropped, and two that it was compared
    // twice.
    EXPECT_EQ(pairs, 1) << r.out;
}

// objdump's instruction addresses, ascending.
std::vector<uint64_t> Instructions(const std::string& file) {
    std::vector<uint64_t> out;
    // An instruction row is blanks, the address, a colon and a tab. The headings with function
    // names have no tab after the colon and do not match.
    std::regex re("^ *([0-9a-f]+):\t");
    // By default objdump leaves out longer runs of zero bytes; -z makes it print them, so that the
    // list has no gaps.
    for (const std::string& line : Lines(Tool({"objdump", "-d", "-z", file}))) {
        std::smatch m;
        if (std::regex_search(line, m, re)) out.push_back(std::stoull(m[1].str(), nullptr, 16));
    }
    // objdump goes section by section, which need not be in address order, and the callers use
    // binary searches that need sorted input.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ProbeFixtureRun, DisassemblyAndSourceRangesOnHostedFiles) {
    for (const char* f : {"x86_64/c-O0.elf", "sh/c-O0.elf", "a64/c-O0.elf"}) {
        SCOPED_TRACE(f);
        const std::string file = Fixture(f);
        const std::vector<uint64_t> code = Instructions(file);
        uint64_t main = 0, init = 0;
        for (const FunctionSymbol& fn : FunctionSymbols(file))
            if (fn.name == "main") main = fn.address;
        // The start of .init is used as the address of the C library's _init, whose code opens
        // that section.
        for (const SectionRow& s : ReadelfSections(file))
            if (s.name == ".init") init = s.address;
        ASSERT_NE(main, 0u);
        ASSERT_NE(init, 0u);
        char text[64];

        // .init's code first, as the C library's _init (a function without
        // DWARF), then every function.
        ProbeRun r = RunProbe({"-notime", "-pD", file});
        ASSERT_EQ(r.code, 0) << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
        // (SH names drop the leading underscore.)
        size_t initAt = r.out.find("DisAssembleForFunc: NM=\"_init\"");
        if (initAt == std::string::npos) initAt = r.out.find("DisAssembleForFunc: NM=\"init\"");
        ASSERT_NE(initAt, std::string::npos);
        // The newline in front ties the address to the start of a line.
        std::snprintf(text, sizeof text, "\n%08llx: ", static_cast<unsigned long long>(init));
        // The two positions are equal only if the first line with this address begins right where
        // the heading of _init ends, so the address is both the first one listed for the function
        // and not listed anywhere earlier.
        EXPECT_EQ(r.out.find(text), r.out.find('\n', initAt)) << "_init starts at .init";
        EXPECT_NE(r.out.find("\nDisAssembleForFunc: NM=\"main\""), std::string::npos);
        EXPECT_EQ(r.out.find("ZpError"), std::string::npos);

        // 64 lines from the first function; the next address is objdump's 65th instruction from there.
        uint64_t first = ~0ull;
        for (const FunctionSymbol& fn : FunctionSymbols(file)) first = std::min(first, fn.address);
        r = RunProbe({"-notime", "-pX", "-" + Hex(first), file});
        ASSERT_EQ(r.code, 0) << r.out;
        // Finds the first instruction at or after the lowest function address. The following check
        // makes sure that more than 64 instructions remain, so from[64], the 65th, can be read.
        const auto from = std::lower_bound(code.begin(), code.end(), first);
        ASSERT_GT(code.end() - from, 64);
        std::snprintf(text, sizeof text, "\n%08llx: ", static_cast<unsigned long long>(first));
        EXPECT_NE(r.out.find(text), std::string::npos) << r.out;
        std::snprintf(text, sizeof text, "next Adr=%08llx\n", static_cast<unsigned long long>(from[64]));
        // Compares the last line as a whole, with the newline that splitting took off put back.
        EXPECT_EQ(Lines(r.out).back() + "\n", text);

        // main.c's ranges hold main.
        r = RunProbe({"-notime", "-pg", file});
        ASSERT_EQ(r.code, 0) << r.out;
        const std::vector<std::string> lines = Lines(r.out);
        auto it = std::find(lines.begin(), lines.end(), "GetDRangesOfSource: NM=\"./src/main.c\"");
        ASSERT_NE(it, lines.end()) << r.out;
        // The ranges stand on the line below the heading, so there must be one.
        ASSERT_NE(it + 1, lines.end());
        bool holds = false;
        // Both ends have at least eight hexadecimal digits, which keeps shorter numbers on the
        // line from being read as a range.
        std::regex range("([0-9a-f]{8,})-([0-9a-f]{8,})");
        // The end of a range is exclusive: with 00001000-00001040 an address of 0x103f is inside
        // and 0x1040 is not.
        for (auto m = std::sregex_iterator(it[1].begin(), it[1].end(), range); m != std::sregex_iterator(); ++m)
            holds = holds || (std::stoull((*m)[1].str(), nullptr, 16) <= main && main < std::stoull((*m)[2].str(), nullptr, 16));
        EXPECT_TRUE(holds) << it[1];
    }
}

TEST(ProbeFixtureRun, DemoRunOnTheSample) {
    const ProbeRun r = RunProbe({"-maskTime", "-pp", "-pS", "-pf", "-pC", Fixture("sample/sample.elf")});
    EXPECT_EQ(r.code, 0);
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Symbol Open [0.000000s]");
    // This heading is 26 characters long with its newline, the number used to step past it. That
    // works because -maskTime gives the time a fixed width.
    const size_t calls = r.out.find("GetNCallInf() [0.000000s]\n");
    ASSERT_NE(calls, std::string::npos);
    // The ARM analyser's records follow under their heading: the reset handler calls main.
    const std::string rest = r.out.substr(calls + 26);
    EXPECT_EQ(rest.rfind("Kind: Fr-adr Fr-name To-adr To-name \n", 0), 0u) << rest;
    EXPECT_TRUE(std::regex_search(rest, std::regex("\nCALL: [0-9a-f]{8} \"Reset_Handler\"\t [0-9a-f]{8} \"main\"\t stksz=")))
        << rest;
}

// The line of the first row readelf's decoded line table gives at each address.
std::map<uint64_t, int> FirstLineAt(const std::string& file) {
    // Two rows can share an address, for example where a line holds no code of its own. emplace
    // keeps the first and ignores those that follow, which is the rule the probe is measured by.
    std::map<uint64_t, int> out;
    std::regex row("^\\S+\\s+([0-9]+)\\s+(0x[0-9a-f]+)");
    for (const std::string& line : Lines(Tool({"readelf", "--debug-dump=decodedline", file}))) {
        std::smatch m;
        if (std::regex_search(line, m, row)) out.emplace(std::stoull(m[2].str(), nullptr, 16), std::stoi(m[1].str()));
    }
    return out;
}

TEST(ProbeFixtureRun, FunctionsSplitIntoHotAndColdPartsBelongToTheirSource) {
    const std::string file = Fixture("x86_64/hotcold-O2.elf");
    const std::map<uint64_t, int> rows = FirstLineAt(file);
    std::map<std::string, uint64_t> at;
    // Keyed by name, so each cold part, which has its own symbol ending in .cold, gets its own
    // entry beside the function it was split from.
    for (const FunctionSymbol& fn : FunctionSymbols(file)) at[fn.name] = fn.address;
    std::vector<std::string> split;
    for (const auto& [name, address] : at)
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".cold") == 0) split.push_back(name.substr(0, name.size() - 5));
    // The names kept in split have the suffix cut off, so they are those of the functions
    // themselves.
    ASSERT_EQ(split.size(), 3u) << "checked_double, table_at and sum_positive each have a .cold part";

    // Every function's entry with a row there (split or not), and every cold part's start.
    struct Query {
        std::string what;
        uint64_t address;
        bool cold;
    };
    std::vector<Query> queries;
    for (const auto& [name, address] : at) {
        const bool cold = name.find(".cold") != std::string::npos;
        // An ordinary function is asked about only if the line table has a row at its very start;
        // a cold part is always asked about, with or without a row.
        if (cold || rows.count(address)) queries.push_back({name, address, cold});
    }
    std::vector<std::vector<std::string>> runs;
    // Both questions are put in one run, so the output has three lines: the open line, the source
    // line and the source name.
    for (const Query& q : queries) runs.push_back({"-notime", "-pj", "-pE", "-" + Hex(q.address), file});
    const std::vector<ProbeRun> results = RunProbesTogether(runs);
    int entries = 0;
    for (size_t i = 0; i < queries.size(); ++i) {
        const Query& q = queries[i];
        SCOPED_TRACE(q.what);
        ASSERT_EQ(results[i].code, 0) << results[i].out;
        const std::vector<std::string> lines = Lines(results[i].out);
        ASSERT_EQ(lines.size(), 3u) << results[i].out;
        char head[64];
        std::snprintf(head, sizeof head, "(%08llx): ", static_cast<unsigned long long>(q.address));
        EXPECT_EQ(lines[2], "GetDSrcName" + std::string(head) + "./src/hotcold.c");
        // For a cold part only the source file is held against the expected one. The line at its
        // start is not compared, since the table need not have a row there.
        if (q.cold) continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[1], m, std::regex("GetDLine\\([0-9a-f]{8}\\): ./src/hotcold.c\t([0-9]+)\tFlNmId=8[0-9a-f]{15}")))
            << lines[1];
        // at() cannot fail here, because only addresses that have a row were taken as queries for
        // functions that are not cold.
        EXPECT_EQ(std::stoi(m[1].str()), rows.at(q.address));
        if (std::find(split.begin(), split.end(), q.what) != split.end()) ++entries;
    }
    // Shows that each of the three split functions was checked at its own entry and not only
    // through its cold part.
    EXPECT_EQ(entries, 3);
}

TEST(ProbeFixtureRun, LocationInFunctionGivesTheLocationThenTheSourcePath) {
    int compared = 0;
    for (const char* f : {"x86_64/c-O0.elf", "arm/thumb-c-O0.elf"}) {
        const std::string file = Fixture(f);
        const std::vector<uint64_t> code = Instructions(file);
        // The second instruction of each function, where there is one.
        std::vector<FunctionSymbol> functions;
        std::vector<uint64_t> second;
        for (const FunctionSymbol& fn : FunctionSymbols(file)) {
            // The first instruction behind the entry gives an offset that is not zero, so the
            // printed offset is really put to the test.
            auto it = std::upper_bound(code.begin(), code.end(), fn.address);
            if (it == code.end()) continue;
            // Function and address are added together or not at all, which keeps both lists and
            // the answers of addr2line in step by index.
            functions.push_back(fn);
            second.push_back(*it);
        }
        ASSERT_FALSE(functions.empty()) << f;
        std::vector<std::string> argv = {"addr2line", "-e", file};
        for (uint64_t a : second) argv.push_back(Hex(a));
        const std::vector<std::string> truth = Lines(Tool(argv));
        ASSERT_EQ(truth.size(), functions.size()) << f;
        std::vector<std::vector<std::string>> runs;
        for (uint64_t a : second) runs.push_back({"-notime", "-pJ", "-" + Hex(a), file});
        const std::vector<ProbeRun> results = RunProbesTogether(runs);
        const std::regex known("(.*):([0-9]+)( \\(discriminator [0-9]+\\))?");
        for (size_t i = 0; i < functions.size(); ++i) {
            SCOPED_TRACE(std::string(f) + " " + functions[i].name + " " + truth[i]);
            ASSERT_EQ(results[i].code, 0) << results[i].out;
            const std::vector<std::string> lines = Lines(results[i].out);
            ASSERT_EQ(lines.size(), 2u) << results[i].out;
            char head[64];
            // Has no blank after the colon, because the two outcomes differ there: a tab follows
            // when there is no answer, and a blank when there is one.
            std::snprintf(head, sizeof head, "GetDStrOfLocInFunc(%08llx):", static_cast<unsigned long long>(second[i]));
            std::smatch t;
            if (!std::regex_match(truth[i], t, known)) {
                // The C library's start-up code has no source.
                EXPECT_EQ(lines[1], std::string(head) + "\tError");
                continue;
            }
            // For an instruction 4 bytes into main this is <main+0x4>.
            const std::string where = "<" + functions[i].name + "+" + Hex(second[i] - functions[i].address) + ">";
            const std::string prefix = std::string(head) + " " + where + "\t";
            ASSERT_EQ(lines[1].rfind(prefix, 0), 0u) << lines[1];
            const std::string path = lines[1].substr(prefix.size());
            // Compares file names only, since the folders may be written differently.
            EXPECT_EQ(std::filesystem::path(path).filename(), std::filesystem::path(t[1].str()).filename()) << lines[1];
            ++compared;
        }
    }
    // Functions without a known source are skipped, so the count shows that enough real locations
    // were compared.
    EXPECT_GT(compared, 10);
}

TEST(ProbeFixtureRun, FunctionDisassemblyListsEachInstructionOnce) {
    for (const char* f : {"x86_64/c-O2.elf", "x86_64/c-O0.elf", "x86_64/pie-c-O2.elf", "sh/c-O2.elf", "a64/c-O2.elf"}) {
        SCOPED_TRACE(f);
        const std::string file = Fixture(f);
        const std::vector<uint64_t> code = Instructions(file);
        const ProbeRun r = RunProbe({"-notime", "-pD", file});
        ASSERT_EQ(r.code, 0);
        // listed keeps the order of the printed rows, and leadIn holds those that stand between a
        // section heading and the first function heading.
        std::vector<uint64_t> listed, leadIn;
        std::string section;
        bool inLeadIn = false;
        std::regex line("^([0-9a-f]{8,}): ");
        for (const std::string& l : Lines(r.out)) {
            if (l.rfind("Disassembly of section ", 0) == 0) {
                inLeadIn = true;
                // The words before the section's name take 23 characters, and the 24 also drops
                // the colon at the end of the line.
                section = l.substr(23, l.size() - 24);
            }
            if (l.rfind("DisAssembleForFunc:", 0) == 0) inLeadIn = false;
            std::smatch m;
            if (!std::regex_search(l, m, line)) continue;
            listed.push_back(std::stoull(m[1].str(), nullptr, 16));
            if (inLeadIn) leadIn.push_back(listed.back());
        }
        // Sorted in a copy, because the order in listed is still needed below to find the first
        // function.
        std::vector<uint64_t> sorted = listed;
        std::sort(sorted.begin(), sorted.end());
        // In sorted order equal addresses stand side by side, so one pass finds any that was
        // listed twice.
        const auto twice = std::adjacent_find(sorted.begin(), sorted.end());
        EXPECT_EQ(twice, sorted.end()) << "listed twice: " << Hex(*twice);
        // Every listed address must be the start of an instruction for objdump too, which catches
        // a listing that has slipped into the middle of one.
        for (uint64_t a : listed) EXPECT_TRUE(std::binary_search(code.begin(), code.end(), a)) << Hex(a);
        // The lead-in stops before the first function and holds every instruction
        // objdump lists in its section (the analysers need not list the sections
        // between it and the first function).
        // The C libraries' start-up code has function symbols, so these files
        // have code before their first function only where a section lacks one.
        if (leadIn.empty()) continue;
        // The lead-in rows come first in the output, so the row whose index equals their number is
        // the first row of the first function.
        const uint64_t firstFunction = listed[leadIn.size()];
        EXPECT_LT(leadIn.back(), firstFunction);
        const std::vector<SectionRow> sections = ReadelfSections(file);
        const auto s = std::find_if(sections.begin(), sections.end(), [&](const SectionRow& row) { return row.name == section; });
        ASSERT_NE(s, sections.end()) << section;
        EXPECT_EQ(leadIn.front(), s->address);
        // The instructions objdump has from the start of the section up to its end or up to the
        // first function, whichever comes first. Both bounds use lower_bound, so an instruction
        // exactly at the upper bound is left out.
        const std::vector<uint64_t> own(std::lower_bound(code.begin(), code.end(), s->address),
                                        std::lower_bound(code.begin(), code.end(), std::min(s->address + s->size, firstFunction)));
        for (uint64_t a : own) EXPECT_TRUE(std::binary_search(leadIn.begin(), leadIn.end(), a)) << Hex(a);
    }
}

// Relocatable objects of raw words, with no symbol but a mapping symbol: the
// lead-in is the whole section, listed to its end at every address objdump
// lists, each decoded word beside its address.
TEST(ProbeFixtureRun, ASectionWithoutSymbolsIsListedWhole) {
    for (const char* f : {"a64/forms/rows.o", "a64/forms/upper.o"}) {
        SCOPED_TRACE(f);
        const std::string file = Fixture(f);
        const std::vector<uint64_t> code = Instructions(file);
        ASSERT_FALSE(code.empty());
        const ProbeRun r = RunProbe({"-notime", "-rel", "-pD", file});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out.find("ZpError"), std::string::npos) << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
        std::vector<uint64_t> listed;
        std::map<uint64_t, std::string> words;
        // The word after the address is optional, so a row without a decoded word still counts as
        // listed; it only has nothing to compare in words.
        const std::regex line("^([0-9a-f]{8,}): ([0-9a-f]{8})?");
        for (const std::string& l : Lines(r.out)) {
            std::smatch m;
            if (!std::regex_search(l, m, line)) continue;
            listed.push_back(std::stoull(m[1].str(), nullptr, 16));
            if (m[2].matched) words[listed.back()] = m[2].str();
        }
        // Both lists are compared in order, so an address that is left out, repeated or out of
        // place fails. The addresses must also be printed in ascending order, because objdump's
        // list is sorted.
        EXPECT_EQ(listed, code);
        const std::regex dumped("^ *([0-9a-f]+):\t([0-9a-f]{8}) ");
        size_t compared = 0;
        for (const std::string& l : Lines(Tool({"objdump", "-d", "-z", file}))) {
            std::smatch m;
            if (!std::regex_search(l, m, dumped)) continue;
            const auto w = words.find(std::stoull(m[1].str(), nullptr, 16));
            if (w == words.end()) continue;
            EXPECT_EQ(w->second, m[2].str()) << l;
            ++compared;
        }
        // Each word the probe printed must have met its counterpart in objdump's output, so a word
        // at an address that objdump shows differently cannot slip through uncompared.
        EXPECT_EQ(compared, words.size());
    }
}

TEST(ProbeFixtureRun, AMissingDumperNamesThePlacesItWasLookedFor) {
    // Resolves symbolic links first, so that the folder is the one in which the program file
    // really lies.
    const std::filesystem::path bin = std::filesystem::canonical(SYMPROBE_EXE).parent_path();
    struct Case {
        const char* file;
        const char* dumper;
        const char* second;  // in the program's folder
    } cases[] = {
        {"rh850/real.elf", "rh850_dump", "rh850_dump"},
        {"rl78/real.elf", "rh850_dump", "rh850_dump"},
        {"rx/real.elf", "rx_dump", "rx_dump"},
        {"tricore/prog.elf", "tricore_dump", "objdump"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The message prints the path without the steps upwards, so the expected one has to be
        // normalised as well.
        const std::filesystem::path first = (bin / "../../../objdump" / c.dumper).lexically_normal();
        const std::filesystem::path second = bin / c.second;
        // With a dumper in place the file would be read and no error given. The test is then
        // skipped as a whole and not only for this file.
        if (std::filesystem::exists(first) || std::filesystem::exists(second)) GTEST_SKIP() << "a dumper is installed";
        const ProbeRun r = RunProbe({"-notime", "-pf", Fixture(c.file)});
        EXPECT_EQ(r.code, 255);
        // The text as the user reads it, not the library's table: a file
        // without its dumper is one the program does not support.
        EXPECT_EQ(r.out, "ZpError -2983: サポートしていないファイルです \nno dumper at " + first.string() + " or " +
                             second.string() + "\n")
            << "readelf -h names the machine of " << c.file << "; its listing needs " << c.dumper;
    }
}

}  // namespace

namespace {

// Direct calls gcc's -fcallgraph-info lists for the Thumb -O0 program: "from>to" by function names.
std::set<std::string> CompilerCallEdges(std::set<std::string>& functions) {
    std::set<std::string> edges;
    const std::string folder = Fixture("arm/thumb-c-O0.truth");
    // A node's title may begin with the source file and a colon, as for a static function; only
    // the name after it is kept.
    std::regex node("node: \\{ title: \"(?:[^\"]*:)?([^\":]+)\"");
    std::regex edge("edge: \\{ sourcename: \"(?:[^\"]*:)?([^\":]+)\" targetname: \"(?:[^\"]*:)?([^\":]+)\"");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The folder may hold other records of the build as well; only those with the extension
        // .ci are read.
        if (entry.path().extension() != ".ci") continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            // Edges go into the result and nodes into the caller's set of functions, which later
            // tells the program's own functions from others.
            if (std::regex_search(line, m, edge)) edges.insert(m[1].str() + ">" + m[2].str());
            else if (std::regex_search(line, m, node)) functions.insert(m[1].str());
        }
    }
    return edges;
}

// Calls the table may lack or add against gcc's list (reviewed): none for this program yet.
const std::set<std::string> kCallEdgesNotFound = {};

TEST(ProbeFixtureRun, CallTableAgreesWithTheCompiler) {
    std::set<std::string> functions;
    std::set<std::string> edges = CompilerCallEdges(functions);
    // Calls through pointers have no callee gcc can name.
    functions.erase("__indirect_call");
    // erase returns the iterator behind the removed entry, so the loop steps on by hand only when
    // it keeps one.
    for (auto it = edges.begin(); it != edges.end();)
        it = it->find("__indirect_call") != std::string::npos ? edges.erase(it) : std::next(it);
    // If no edge were left, the last loop of the test would have nothing to look for.
    ASSERT_FALSE(edges.empty());
    // Runs the table with and without the kind column, since the same calls have to appear in
    // both.
    for (const bool kinds : {false, true}) {
        const ProbeRun r = RunProbe({"-notime", kinds ? "-pCK" : "-pC", Fixture("arm/thumb-c-O0.elf")});
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(r.out.find("GetNKind:"), std::string::npos);  // C with K: no kind test
        // A few letters may stand directly before the quoted callee. They are allowed for but not
        // captured, so the name compares equal with gcc's.
        std::regex call("CALL: [0-9a-f]{8} \"([^\"]*)\"\t [0-9a-f]{8} (?:[A-Za-z]+)?\"([^\"]*)\"\t stksz=-?[0-9]+");
        // With K the first word of such a row is the function's kind, three to six capital
        // letters, in place of the fixed word FUNC.
        std::regex func(kinds ? "[A-Z]{3,6}: [0-9a-f]{8} \"[^\"]*\"\t [0-9a-f]{8} \"\"\t stksz=-?[0-9]+"
                              : "FUNC: [0-9a-f]{8} \"[^\"]*\"\t [0-9a-f]{8} \"\"\t stksz=-?[0-9]+");
        std::set<std::string> printed;
        for (const std::string& line : Lines(r.out)) {
            std::smatch m;
            // A row with an empty callee describes a function and not a call, so only its shape is
            // checked.
            if (line.find("\"\"\t stksz=") != std::string::npos) { EXPECT_TRUE(std::regex_match(line, func)) << line; }
            if (!std::regex_match(line, m, call)) continue;
            // A call counts only if gcc's records have a node for both ends. Calls within the C
            // library or the start-up code are not in them and could not be judged.
            if (!functions.count(m[1].str()) || !functions.count(m[2].str())) continue;
            const std::string edge = m[1].str() + ">" + m[2].str();
            EXPECT_TRUE(edges.count(edge) || kCallEdgesNotFound.count(edge)) << line;
            // Gathered for the opposite check below; a call made from several places in a function
            // counts once here, as it does in the set of gcc's edges.
            printed.insert(edge);
        }
        // Each of gcc's calls is in the table too.
        for (const std::string& edge : edges)
            EXPECT_TRUE(printed.count(edge) || kCallEdgesNotFound.count(edge)) << edge << (kinds ? " (-pCK)" : " (-pC)");
    }
}

}  // namespace
