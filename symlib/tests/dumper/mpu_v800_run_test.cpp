// The three dumper-family analysers with the fake dumper: arguments, dumper
// places, errors and exit status, isolated runs, and whole files (synthetic
// ELF objects with recorded listings and relation streams).
#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>
#include <boost/throw_exception.hpp>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "logging/log.h"
#include "mpu_dumper/mpu_rl78.h"
#include "mpu_dumper/mpu_rx.h"
#include "mpu_dumper/mpu_v800.h"
#include "support/mpu_v800_family_reader.h"
#include "platform/temp.h"
#include "support/fake_dumper_harness.h"
#include "support/temp_dir.h"
#include "support/zp_elf_test_util.h"
#include "tests/support/outside_programs.h"
#include "zp_error.h"
#include "zp_kind.h"
#include "zp_utf.h"

namespace fs = std::filesystem;

namespace {

std::string FixturePath(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

// One member of the family as the tests drive it.
struct Member {
    uint32_t machine;
    const char* dumper;
    // Passed in this order between the dumper's path and the object.
    std::vector<std::string> options;
    // Expected as the throw_file of an exception raised by this analyser.
    const char* source;
    const char* folder;  // fixture folder
    std::function<std::unique_ptr<MpuDumperFamily>(MpuReader*, const std::string& programFolder)> make;
};

// Open is the test subclass whose folder can be set. The folder has to be in place before the run,
// because the dumper's two default places are built from it.
template <class M>
std::unique_ptr<MpuDumperFamily> Make(MpuReader* reader, const std::string& programFolder) {
    auto mpu = std::make_unique<Open<M>>(reader);
    mpu->folder = programFolder;
    return mpu;
}

// The first two members share a dumper name, so a setting made for one also applies to the other
// and has to be cleared between them. The order counts as well: the mapping symbol test takes RL78
// by index 1.
const std::vector<Member>& Members() {
    static const std::vector<Member> members{
        {36, "rh850_dump", {"--demangle", "--Y4", "-d"}, "symlib\\mpu_v800", "rh850", Make<Mpu_V800>},
        {197, "rh850_dump", {"--demangle", "--Y4", "-d"}, "symlib\\mpu_rl78", "rl78", Make<Mpu_RL78>},
        {173, "rx_dump", {"--demangle", "-y", "-d", "-m", "rxv3"}, "symlib\\mpu_rx", "rx", Make<Mpu_RX>},
    };
    return members;
}

// The base's records of any member.
struct Peek : MpuDumperFamily {
    // Naming the field through Peek satisfies the access check for a protected member, while the
    // resulting pointer belongs to MpuDumperFamily and so works on any member of the family. No
    // Peek object is ever made.
    static const DasmListing& Lines(MpuDumperFamily& m) { return m.*(&Peek::m_lines); }
    static const std::vector<ListingRelation>& Relations(MpuDumperFamily& m) { return m.*(&Peek::m_relations); }
};

// Tells the fake dumper through environment variables which recorded case to replay and where to
// note its arguments. The analysers run as usual, and the tests read the notes back afterwards.
class FamilyRun : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("QAR_SYM_NOTREMOVE");
        ::setenv("QUARRIN_FAKE_DUMPER_RECORD", (tmp / "argv").c_str(), 1);
        UseCase("rh850/prog");
    }
    // Dumper settings, environment variables and the work folder switch belong to the process, not
    // to the fixture. They are reset here, where a test that stopped at a failed ASSERT also
    // arrives, so that nothing reaches the next test.
    void TearDown() override {
        Mpu_Generic::SetDumperSetting("rh850_dump", "");
        Mpu_Generic::SetDumperSetting("rx_dump", "");
        ::unsetenv("QAR_SYM_NOTREMOVE");
        ::unsetenv("QUARRIN_FAKE_DUMPER_CASE");
        ::unsetenv("QUARRIN_FAKE_DUMPER_RECORD");
        platform::SetKeepProcessWorkFolder(false);
    }
    // setenv copies the value, so the temporary string may end with the statement.
    void UseCase(const std::string& rel) { ::setenv("QUARRIN_FAKE_DUMPER_CASE", FixturePath(rel).c_str(), 1); }
    std::vector<std::string> Argv() const { return RecordedArgv(tmp / "argv"); }
    fs::path StdoutFile() const { return RecordedStdout(tmp / "argv"); }
    // The content is a single letter and no ELF data. That is enough because the fake dumper
    // replays a recording, and the nodes come from the reader. The file is written once and then
    // reused under the same path.
    std::string Object() const {
        const std::string o = tmp / "prog.elf";
        if (!fs::exists(o)) WriteAll(o, "x");
        return o;
    }
    void Install(const fs::path& place, bool executable = true) const { InstallFakeDumper(place, executable); }
    // 0, or the code of the symbol-library exception; its source into *source,
    // its detail text into *detail.
    static int Run(Mpu& mpu, const std::string& object, std::string* source = nullptr,
                   std::string* detail = nullptr) {
        // Only the library's own exception is turned into a code; any other type goes through and
        // fails the test.
        try {
            mpu.MakeDisAssembleData(ZpUtf8ToUtf16(object));
        } catch (const ZEPSymLibException& e) {
            // The stored value is itself a const char*, so the lookup returns a pointer to that
            // pointer, or null if the exception carries no source. Both texts are copied into
            // strings before the exception ends with the catch block.
            const char* const* file = boost::get_error_info<boost::throw_file>(e);
            if (source) *source = file ? *file : "";
            if (detail) *detail = ZpErrorDetail(e);
            return ZpErrorCode(e);
        }
        return 0;
    }

    TempDir tmp;
    // Analysers keep using this reader through the pointer they were given. As a fixture member it
    // outlives those created inside a test.
    FamilyReader reader;
};

TEST_F(FamilyRun, ArgumentsAreTheDumperItsOptionsAndTheAbsoluteObject) {
    NEED_FAKE_DUMPER();
    // The path is made relative on purpose: only then does the comparison show that the analyser
    // turns it into an absolute one.
    const std::string relative = fs::relative(Object(), fs::current_path()).string();
    for (const Member& m : Members()) {
        SCOPED_TRACE(m.machine);
        Mpu_Generic::SetDumperSetting(m.dumper, FakeDumper());
        reader.machine = m.machine;
        // An empty program folder is enough because the setting names the dumper directly.
        auto mpu = m.make(&reader, "");
        ASSERT_EQ(Run(*mpu, relative), 0);
        std::vector<std::string> expected{FakeDumper()};
        expected.insert(expected.end(), m.options.begin(), m.options.end());
        // fs::absolute puts the current folder in front and does not resolve "..", so the expected
        // argument may still contain such parts.
        expected.push_back(fs::absolute(relative).string());
        EXPECT_EQ(Argv(), expected);
        Mpu_Generic::SetDumperSetting(m.dumper, "");
    }
}

TEST_F(FamilyRun, DumperPlaces) {
    NEED_FAKE_DUMPER();
    // The folder is four levels deep so that three steps up from bin end at a, which makes
    // a/objdump the shared place inside the temporary tree.
    const fs::path program = fs::path(tmp.path) / "a/b/c/bin";
    struct Case {
        const char* what;
        std::vector<std::string> installed;  // relative to the program folder
        bool setting;
        std::string expected;  // relative to the program folder, "setting" or empty (-2983)
    } cases[] = {
        {"first place", {"/../../../objdump/NAME", "/NAME"}, false, "/../../../objdump/NAME"},
        {"second place", {"/NAME"}, false, "/NAME"},
        {"setting before both", {"/../../../objdump/NAME", "/NAME"}, true, "setting"},
        {"a plain objdump is no substitute", {"/../../../objdump/objdump", "/objdump"}, false, ""},
        {"nowhere", {}, false, ""},
    };
    for (const Member& m : Members()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(m.machine) + ": " + c.what);
            // Dumpers installed for the previous case would otherwise still be found, and
            // "nowhere" would succeed.
            fs::remove_all(fs::path(tmp.path) / "a");
            // The folder must exist even when nothing is installed in it, because the system
            // resolves ".." only through real folders.
            fs::create_directories(program);
            // Puts the member's dumper name in for NAME and leaves other paths as they are. Plain
            // string joining is needed: the parts begin with a slash, and the path operator would
            // take such a part as a new root and discard the program folder.
            auto place = [&](std::string rel) {
                const size_t at = rel.find("NAME");
                if (at != std::string::npos) rel.replace(at, 4, m.dumper);
                return program.string() + rel;
            };
            for (const std::string& p : c.installed) Install(place(p));
            // Lies outside the a tree, so it cannot be mistaken for one of the two default places.
            const std::string setting = tmp / "chosen";
            if (c.setting) {
                Install(setting);
                Mpu_Generic::SetDumperSetting(m.dumper, setting);
            }
            // A record left by the case before would hide that no dumper was started.
            fs::remove(tmp / "argv");
            reader.machine = m.machine;
            auto mpu = m.make(&reader, program.string());
            std::string source, detail;
            const int code = Run(*mpu, Object(), &source, &detail);
            if (c.expected.empty()) {
                EXPECT_EQ(code, -2983);
                EXPECT_EQ(source, m.source);
                // No record means that the failure came before any process ran.
                EXPECT_FALSE(fs::exists(tmp / "argv"));
                // Both places, ".." resolved: the shared folder beside the tree, then the program's.
                const fs::path shared = fs::path(tmp.path) / "a/objdump" / m.dumper;
                EXPECT_EQ(detail, "no dumper at " + shared.string() + " or " + place("/NAME"));
            } else {
                ASSERT_EQ(code, 0);
                ASSERT_FALSE(Argv().empty());
                // The dumper is started under the path as it was built, ".." included; only the
                // error text shows it resolved.
                EXPECT_EQ(Argv()[0], c.expected == "setting" ? setting : place(c.expected));
            }
            // Without this the next case would find the chosen dumper instead of searching the two
            // places.
            Mpu_Generic::SetDumperSetting(m.dumper, "");
        }
    }
}

TEST_F(FamilyRun, DumperThatCannotRunOrFailsIs2983WithTheAnalysersSource) {
    NEED_FAKE_DUMPER();
    // The file exists but lacks the execute permission, which separates this case from the missing
    // one.
    const std::string noExec = tmp / "noexec/dumper";
    Install(noExec, false);
    struct Case {
        const char* what;
        std::string setting;  // empty: the fake dumper
        const char* fixture;
        int code;
        // Whether a listing is expected afterwards. It decides the outcome: exit status 2 with a
        // listing counts as success, while exit status 1 or a signal without one gives -2983.
        bool lines;
    } cases[] = {
        {"missing", tmp / "missing/dumper", "rh850/prog", -2983, false},
        {"not executable", noExec, "rh850/prog", -2983, false},
        {"exit 1, no listing", "", "listings/fail_nolines", -2983, false},
        {"signal, no listing", "", "listings/signal_nolines", -2983, false},
        {"exit 2 with a listing", "", "listings/fail_withlines", 0, true},
    };
    for (const Member& m : Members()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(m.machine) + ": " + c.what);
            Mpu_Generic::SetDumperSetting(m.dumper, c.setting.empty() ? FakeDumper() : c.setting);
            UseCase(c.fixture);
            reader.machine = m.machine;
            auto mpu = m.make(&reader, "");
            // Has to exist before the run, as the error is logged while the run fails.
            LogCapture log;
            std::string source, detail;
            EXPECT_EQ(Run(*mpu, Object(), &source, &detail), c.code);
            if (c.code != 0) {
                EXPECT_EQ(source, m.source);
                EXPECT_TRUE(log.Has("[SYM] Error -2983: "));
                EXPECT_TRUE(Peek::Relations(*mpu).empty());
                // The message names the dumper that was run.
                const std::string dumper = c.setting.empty() ? FakeDumper() : c.setting;
                EXPECT_NE(detail.find(dumper), std::string::npos) << detail;
                // The log and the exception must carry the same text, so the detail is searched
                // for in the log as a whole.
                EXPECT_TRUE(log.Has(detail)) << detail;
            }
            // Checked for failures as well: after -2983 the analyser must hold no listing lines.
            EXPECT_EQ(!Peek::Lines(*mpu).empty(), c.lines);
        }
    }
}

TEST_F(FamilyRun, TwoRunsInOneProcessEachReadOnlyTheirOwnOutput) {
    NEED_FAKE_DUMPER();
    Mpu_Generic::SetDumperSetting("rh850_dump", FakeDumper());
    ::setenv("QAR_SYM_NOTREMOVE", "1", 1);
    reader.machine = 36;
    reader.AddNode(1, 14, 0x1000, 0x10);
    reader.AddNode(2, 14, 0x2000, 0x10);
    reader.AddNode(3, 19, 0x3000, 4);
    Open<Mpu_V800> first(&reader);
    ASSERT_EQ(Run(first, Object()), 0);
    // Read before the second run, because the record is replaced by each run and would then name
    // the other folder.
    const fs::path firstFolder = StdoutFile().parent_path();
    UseCase("rh850/second");
    Open<Mpu_V800> second(&reader);
    ASSERT_EQ(Run(second, Object()), 0);
    const fs::path secondFolder = StdoutFile().parent_path();
    // Separate folders are what keeps one run from reading the other's output.
    EXPECT_NE(firstFolder, secondFolder);
    EXPECT_TRUE(fs::exists(firstFolder / "stderr.txt"));
    // An exact match with the second recording shows that nothing of the first run was left in the
    // file or added to it.
    EXPECT_EQ(ReadAll(secondFolder / "stderr.txt"), ReadAll(FixturePath("rh850/second/stderr.txt")));

    // Node 2 has two function rows in a row: one comes from the stack record, the other introduces
    // the source of the WRT.
    EXPECT_EQ(second.Store(),
              (std::vector<Row>{FuncRow(reader, 2), FuncRow(reader, 2), {ZCK_WRT, 0x200c, 2, 0x3000, 3}}));
    EXPECT_EQ(second.GetFuncStackSize(2), 12);
    EXPECT_EQ(second.Lines().size(), 2u);
    // The first analyser is examined only after the second has run, so a change made by the second
    // run would show. Node 2 has stack size 8 here and 12 there.
    EXPECT_EQ(first.Store(), (std::vector<Row>{FuncRow(reader, 1), FuncRow(reader, 2), FuncRow(reader, 1),
                                                {ZCK_CALL, 0x1004, 1, 0x2000, 2}, {ZCK_RED, 0x1008, 1, 0x3000, 3},
                                                FuncRow(reader, 2), {ZCK_WRT, 0x200c, 2, 0x3000, 3}}));
    EXPECT_EQ(first.GetFuncStackSize(2), 8);
    // The variable set above keeps the run folders from being removed, so the test deletes them
    // itself once their files have been compared.
    fs::remove_all(firstFolder);
    fs::remove_all(secondFolder);
}

// A whole file: the ELF reader, the registered analyser and the fake dumper.
class FamilyFile : public FamilyRun {
protected:
    // Analyse starts the dumper, so registration, setting and case all have to be in place before
    // it. The run argument picks the recording inside the member's fixture folder, independently
    // of the ELF file.
    std::unique_ptr<ElfUnderTest> OpenFile(const Member& m, const std::string& elf, const char* run = "prog") {
        auto e = std::make_unique<ElfUnderTest>(FixturePath(elf));
        RegisterMpu_V800();
        RegisterMpu_RL78();
        RegisterMpu_RX();
        Mpu_Generic::SetDumperSetting(m.dumper, FakeDumper());
        UseCase(std::string(m.folder) + "/" + run);
        e->Analyse();
        return e;
    }
};

// The three programs share addresses and sizes, so one set of expected rows serves all members,
// and only the selection and order differ by machine.
TEST_F(FamilyFile, RecordedRunGivesTheStoreListingAndStackSizes) {
    NEED_FAKE_DUMPER();
    for (const Member& m : Members()) {
        SCOPED_TRACE(m.machine);
        auto e = OpenFile(m, std::string(m.folder) + "/prog.elf");
        ASSERT_NE((*e)->m_mpu, nullptr);
        Mpu& mpu = *(*e)->m_mpu;
        EXPECT_EQ(mpu.GetMachine(), m.machine);
        // The ELF reader assigns the ids, so they are looked up by address; 0 means that no node
        // was found.
        const uint64_t f = (*e)->GetSymNodeIdByAddr(0x1000, 0), g = (*e)->GetSymNodeIdByAddr(0x2000, 0),
                       counter = (*e)->GetSymNodeIdByAddr(0x3000, 0);
        ASSERT_NE(f, 0u);
        ASSERT_NE(g, 0u);
        ASSERT_NE(counter, 0u);

        // In a function row the second address is the end of the function: f runs from 0x1000 up
        // to 0x1010, and the target node is 0.
        const Row funcF{ZCK_FUNC, 0x1000, f, 0x1010, 0}, funcG{ZCK_FUNC, 0x2000, g, 0x2010, 0};
        const Row call{ZCK_CALL, 0x1004, f, 0x2000, g}, calb{ZCK_CALB, 0x1006, f, 0x2000, g};
        const Row red{ZCK_RED, 0x1008, f, 0x3000, counter}, wrt{ZCK_WRT, 0x200c, g, 0x3000, counter};
        std::vector<Row> expected;
        // Here the stack records put both function rows first, and each is repeated when its
        // relations begin. The CALB gives no row.
        if (m.machine == 36) expected = {funcF, funcG, funcF, call, red, funcG, wrt};
        // The function rows appear once, each directly before its relations, and the CALB is
        // ignored.
        if (m.machine == 197) expected = {funcF, call, red, funcG, wrt};
        // Same order as for machine 36, but the CALB is kept as a call.
        if (m.machine == 173) expected = {funcF, funcG, funcF, call, calb, red, funcG, wrt};
        ZpArray<Zp_CallInf>* store = nullptr;
        mpu.GetCallInf(store, true);
        ASSERT_NE(store, nullptr);
        std::vector<Row> rows;
        for (const Zp_CallInf& r : *store) rows.push_back({r.kind, r.from.address, r.fromNode, r.to.address, r.toNode});
        EXPECT_EQ(rows, expected);

        EXPECT_EQ(mpu.GetFuncStackSize(f), 16);
        EXPECT_EQ(mpu.GetFuncStackSize(g), 8);

        ZpSymNode fNode, counterNode;
        ASSERT_TRUE((*e)->GetSymNodeById(f, fNode));
        ASSERT_TRUE((*e)->GetSymNodeById(counter, counterNode));
        // The function's range selects the lines, so those of g at 0x2000 must not appear.
        ZpArray<Zp_Dasm>& lines = mpu.DisAssembleForFunc(fNode);
        std::vector<uint64_t> addresses;
        for (const Zp_Dasm& d : lines) addresses.push_back(d.addr.address);
        if (m.machine == 36) {
            EXPECT_EQ(addresses, (std::vector<uint64_t>{0x1000, 0x1002, 0x1004, 0x1008, 0x100c, 0x100e}));
            EXPECT_EQ(lines[2].asmText, "jarl 0x2000 <g>, lp");
            // The byte field keeps the trailing blank of the listing.
            EXPECT_EQ(lines[2].codeText, "bf ff fc 0f ");
        } else if (m.machine == 197) {
            EXPECT_EQ(addresses, (std::vector<uint64_t>{0x1000, 0x1003, 0x1004, 0x1008, 0x100b, 0x100c}));
            EXPECT_EQ(lines[3].asmText, "mov a, !0x3000 <counter>");
        } else {
            EXPECT_EQ(addresses, (std::vector<uint64_t>{0x1000, 0x1002, 0x1003, 0x1004, 0x1008, 0x100c}));
            EXPECT_EQ(lines[4].asmText, "mov.l 0x3000 <counter>[r2], r1");
        }
        // No listing line at or after the global.
        try {
            // Must throw, so reaching the next line is itself a failure.
            mpu.DisAssembleForFunc(counterNode);
            ADD_FAILURE() << "no -2152";
        } catch (const ZEPSymLibException& ex) {
            EXPECT_EQ(ZpErrorCode(ex), -2152);
            const char* const* file = boost::get_error_info<boost::throw_file>(ex);
            // The source is the shared base, not the analyser of this machine, because the lookup
            // of lines is common to all of them.
            EXPECT_TRUE(file && std::string(*file) == "symlib\\mpu_generic");
        }
    }
}

TEST_F(FamilyFile, RL78MappingSymbolsBecomeNoNodes) {
    NEED_FAKE_DUMPER();
    auto e = OpenFile(Members()[1], "rl78/mapping.elf");
    // A mapping symbol stands at this address, yet no node may exist there, hence id 0.
    EXPECT_EQ((*e)->GetSymNodeIdByAddr(0x1800, 0), 0u);
    ZpSymNode f;
    ASSERT_TRUE((*e)->GetSymNodeById((*e)->GetSymNodeIdByAddr(0x1000, 0), f));
    EXPECT_EQ(f.size, 0x10u);
    // Guards the index 1 in the next line.
    ASSERT_GT((*e)->m_secSubTbl.size(), 1u);
    const auto& mapping = (*e)->m_secSubTbl[1].mapping;
    ASSERT_TRUE(mapping);
    ASSERT_EQ(mapping->size(), 2u);
    // The kinds are those the RL78 analyser gives to names: 1 for $c and 4 for names beginning
    // with $d.16. The entries are expected in ascending address order.
    EXPECT_EQ((*mapping)[0].kind, 1);
    EXPECT_EQ((*mapping)[0].address, 0x1000u);
    EXPECT_EQ((*mapping)[1].kind, 4);
    EXPECT_EQ((*mapping)[1].address, 0x1800u);
}

// The real objects: src/real.s assembled and linked by gas and ld for each
// target, replayed with that target's objdump listing (and no relation
// stream, which objdump does not write). readelf's symbols and sections and
// an own reading of the listing are the references.
TEST_F(FamilyFile, RealObjectsListedByObjdump) {
    NEED_FAKE_DUMPER();
    struct Symbol {
        std::string name, type;
        uint64_t value, size;
    };
    struct Line {
        uint64_t address;
        std::string code, text;
    };
    for (const Member& m : Members()) {
        SCOPED_TRACE(m.folder);
        const std::string elf = FixturePath(std::string(m.folder) + "/real.elf");
        std::vector<Symbol> symbols;
        {
            // These tables come from readelf, not from the reader under test, so an error in the
            // reader cannot also be in the reference.
            std::istringstream table(outside::Output({"readelf", "-sW", elf}));
            for (std::string line; std::getline(table, line);) {
                // Columns are split at blanks. Headings and empty lines need no special handling,
                // as they do not yield FUNC or OBJECT in the type column.
                std::istringstream f(line);
                std::string num, value, size, type, bind, vis, ndx, name;
                f >> num >> value >> size >> type >> bind >> vis >> ndx >> name;
                // Undefined symbols have no address here and are left out. The value is read as
                // hexadecimal; the size is read with base 0, which takes decimal as well as a 0x
                // prefix.
                if ((type == "FUNC" || type == "OBJECT") && ndx != "UND")
                    symbols.push_back({name, type, std::stoull(value, nullptr, 16), std::stoull(size, nullptr, 0)});
            }
        }
        size_t functions = 0, objects = 0;
        // The conditional selects the counter itself, and that one is incremented.
        for (const Symbol& s : symbols) (s.type == "FUNC" ? functions : objects) += 1;
        // _start, main, add_counter, scale; counter, factor.
        ASSERT_EQ(functions, 4u);
        ASSERT_EQ(objects, 2u);
        uint64_t textStart = 0, textSize = 0;
        {
            std::istringstream table(outside::Output({"readelf", "-SW", elf}));
            // The first group is the section's address and the second its size; the file offset
            // between them is matched but not captured.
            const std::regex text(R"(\]\s+\.text\s+PROGBITS\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+))");
            for (std::string line; std::getline(table, line);) {
                std::smatch s;
                if (std::regex_search(line, s, text)) {
                    textStart = std::stoull(s[1], nullptr, 16);
                    textSize = std::stoull(s[2], nullptr, 16);
                }
            }
        }
        // Still 0 if no line matched, which would make the range check further down meaningless.
        ASSERT_NE(textSize, 0u);

        // The listing as objdump wrote it: address, byte field, mnemonic and
        // operands.
        std::vector<Line> listed;
        {
            std::istringstream listing(ReadAll(FixturePath(std::string(m.folder) + "/real/stdout.txt")));
            // The tabs after the byte field are optional, so a line with bytes alone also matches
            // and gets an empty text. The byte field is kept with its blanks, since it is compared
            // exactly.
            const std::regex insn(R"(^ *([0-9a-f]+):\t([^\t]*)\t?([^\t]*)\t?(.*)$)");
            for (std::string line; std::getline(listing, line);) {
                std::smatch s;
                // Headings, labels and empty lines of the listing fail the match.
                if (!std::regex_match(line, s, insn)) continue;
                std::string text = s[3].str();
                // One blank replaces the tab between mnemonic and operands, the form in which the
                // analyser stores its text.
                if (!s[4].str().empty()) text += " " + s[4].str();
                listed.push_back({std::stoull(s[1], nullptr, 16), s[2].str(), text});
            }
        }
        // If the expression stopped matching, the list would be empty; this keeps the comparison
        // from passing with nothing to compare.
        ASSERT_GT(listed.size(), 20u);

        auto e = OpenFile(m, std::string(m.folder) + "/real.elf", "real");
        ASSERT_NE((*e)->m_mpu, nullptr);
        // Peek needs the family base. The cast to a reference throws if the registered analyser is
        // of another type.
        auto& mpu = dynamic_cast<MpuDumperFamily&>(*(*e)->m_mpu);
        const DasmListing& lines = Peek::Lines(mpu);
        // Equal counts are required before the loop, which indexes both lists.
        ASSERT_EQ(lines.size(), listed.size());
        for (size_t i = 0; i < listed.size(); ++i) {
            EXPECT_EQ(lines.Address(i), listed[i].address) << i;
            EXPECT_EQ(lines.Code(i), listed[i].code) << i;
            EXPECT_EQ(lines.Text(i), listed[i].text) << i;
        }
        uint64_t first = 0, last = 0;
        mpu.GetProgramAddressRange(first, last);
        EXPECT_EQ(first, textStart);
        // The last address is inclusive: a start of 0x1000 and a size of 0x40 would give 0x103f.
        EXPECT_EQ(last, textStart + textSize - 1);

        for (const Symbol& s : symbols) {
            SCOPED_TRACE(s.name);
            // An address without a node gives id 0, which the lookup below then reports as a
            // failure.
            const uint64_t id = (*e)->GetSymNodeIdByAddr(s.value, 0);
            ZpSymNode node;
            ASSERT_TRUE((*e)->GetSymNodeById(id, node));
            EXPECT_EQ(node.address, s.value);
            EXPECT_EQ(node.size, s.size);
            EXPECT_EQ(IsFunctionSymbolKind(node.kind), s.type == "FUNC");
            // Objects have no instructions, so only functions go on to the listing check.
            if (s.type != "FUNC") continue;
            // Pointers into listed stay valid because that vector is no longer changed.
            std::vector<const Line*> own;
            for (const Line& l : listed)
                if (s.value <= l.address && l.address < s.value + s.size) own.push_back(&l);
            ASSERT_FALSE(own.empty());
            ZpArray<Zp_Dasm>& got = mpu.DisAssembleForFunc(node);
            // The count is checked before the elements, so a line too many from a neighbouring
            // function fails as well.
            ASSERT_EQ(static_cast<size_t>(got.GetSize()), own.size());
            for (size_t i = 0; i < own.size(); ++i) {
                EXPECT_EQ(got[i].addr.address, own[i]->address);
                EXPECT_EQ(got[i].asmText, own[i]->text);
            }
        }

        // Without a relation stream the store holds nothing.
        ZpArray<Zp_CallInf>* store = nullptr;
        mpu.GetCallInf(store, true);
        // The store must exist even when it is empty, since the next line dereferences it.
        ASSERT_NE(store, nullptr);
        EXPECT_TRUE(store->IsEmpty());
    }
}

}  // namespace
