// The dumper run: where the dumper is found, how it is started, the run
// folder and what its exit status means. Uses the fake dumper program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <boost/exception/get_error_info.hpp>
#include <boost/throw_exception.hpp>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/fake_reader.h"
#include "logging/log.h"
#include "mpu_dumper/mpu_generic.h"
#include "platform/temp.h"
#include "support/fake_dumper_harness.h"
#include "support/temp_dir.h"
#include "tests/support/outside_programs.h"
#include "zp_error.h"
#include "zp_utf.h"

namespace fs = std::filesystem;

namespace {

std::string Case(const std::string& name) { return std::string(QUARRIN_FIXTURES) + "/listings/" + name; }

class RunMpu : public Mpu_Generic {
public:
    using Mpu_Generic::Mpu_Generic;
    std::string folder;
    int finished = 0;

    std::string ProgramFolder() const override { return folder.empty() ? Mpu_Generic::ProgramFolder() : folder; }
    bool OnDumperFinished() override {
        ++finished;
        relationsAtFinish = m_relations.size();
        return false;
    }
    size_t relationsAtFinish = 99;
    void SetDumperName(const std::string& relative) { m_dumperPath = relative; }
    // What an analyser with its own output reading sees of the run.
    std::string seenOut, seenErr;
    void RunReadingBoth(const std::string& object) {
        RunDumper(ZpUtf8ToUtf16(object), [this](const std::string& out, const std::string& err) {
            seenOut = ReadAll(out);
            seenErr = ReadAll(err);
            ReadListing(out);
        });
    }
    const DasmListing& Lines() const { return m_lines; }
    const std::vector<ListingRelation>& Relations() const { return m_relations; }
};

// One test's dumper environment: case folder, argument record, setting.
class DumperRun : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("QAR_SYM_NOTREMOVE");
        ::setenv("QUARRIN_FAKE_DUMPER_RECORD", (tmp / "argv").c_str(), 1);
        UseCase("x86_small");
    }
    void TearDown() override {
        Mpu_Generic::SetDumperSetting("objdump", "");
        Mpu_Generic::SetDumperSetting("rh850_dump", "");
        ::unsetenv("QAR_SYM_NOTREMOVE");
        ::unsetenv("QUARRIN_FAKE_DUMPER_CASE");
        ::unsetenv("QUARRIN_FAKE_DUMPER_RECORD");
        platform::SetKeepProcessWorkFolder(false);
    }
    void UseCase(const std::string& name) { ::setenv("QUARRIN_FAKE_DUMPER_CASE", Case(name).c_str(), 1); }
    std::vector<std::string> Argv() const { return RecordedArgv(tmp / "argv"); }
    fs::path StdoutFile() const { return RecordedStdout(tmp / "argv"); }
    std::string Object() const {
        const std::string o = tmp / "sample.o";
        if (!fs::exists(o)) WriteAll(o, "x");
        return o;
    }
    void Install(const fs::path& place, bool executable = true) const { InstallFakeDumper(place, executable); }
    int Run(RunMpu& mpu, const std::string& object) {
        try {
            mpu.MakeDisAssembleData(ZpUtf8ToUtf16(object));
            // The dumper runs at the first need of its listing.
            uint64_t first = 0, last = 0;
            mpu.GetProgramAddressRange(first, last);
        } catch (const ZEPSymLibException& e) {
            const char* const* file = boost::get_error_info<boost::throw_file>(e);
            EXPECT_TRUE(file && std::string(*file) == "symlib\\mpu_generic");
            detail = ZpErrorDetail(e);
            return ZpErrorCode(e);
        }
        return 0;
    }

    TempDir tmp;
    FakeReader reader;
    std::string detail;  // of the last failed Run
};

TEST_F(DumperRun, ArgumentsAreTheDumperTheOptionsAndTheAbsoluteObject) {
    NEED_FAKE_DUMPER();
    Mpu_Generic::SetDumperSetting("objdump", FakeDumper());
    // Blanks, quotes, ";" and "$(x)" must reach the dumper as one argument.
    const std::string hostile = tmp / "a b \"c\" 'd';$(touch pwned) -e.o";
    WriteAll(hostile, "x");
    const std::string relative = fs::relative(Object(), fs::current_path()).string();
    struct Row {
        std::string given, expected;
    } rows[] = {{hostile, hostile}, {relative, fs::absolute(relative).string()}};
    for (const Row& row : rows) {
        RunMpu mpu(&reader);
        ASSERT_EQ(Run(mpu, row.given), 0) << row.given;
        EXPECT_EQ(Argv(), (std::vector<std::string>{FakeDumper(), "--demangle", "-d", row.expected}));
        EXPECT_TRUE(fs::path(Argv().back()).is_absolute());
        EXPECT_FALSE(fs::exists("pwned")) << "a shell ran";
    }
}

TEST_F(DumperRun, DumperPlaces) {
    NEED_FAKE_DUMPER();
    const fs::path program = fs::path(tmp.path) / "a/b/c/bin";
    fs::create_directories(program);
    const std::string own = program.string() + "/../../../objdump/objdump";
    const std::string ownRh = program.string() + "/../../../rh850_dump/rh850_dump";
    const std::string beside = program.string() + "/objdump";
    const std::string setting = tmp / "chosen/dumper";
    struct Row {
        const char* what;
        std::string dumperName;  // empty: the base's
        std::vector<std::string> installed;
        std::string setting;
        uint32_t machine;
        std::string expected;  // empty: none found
    } rows[] = {
        {"setting wins", "", {own, beside, setting}, setting, 62, setting},
        {"own place", "", {own, beside}, "", 62, own},
        {"beside the program", "", {beside}, "", 36, beside},
        {"subclass name, own place", "/../../../rh850_dump/rh850_dump", {ownRh, beside}, "", 36, ownRh},
        {"subclass name falls back to objdump", "/../../../rh850_dump/rh850_dump", {own, beside}, "", 36, beside},
        {"TriCore falls back to objdump", "/../../../tricore_dump/tricore_dump", {beside}, "", 44, beside},
        {"nowhere, not x86-64", "", {}, "", 36, ""},
        {"nowhere, RX", "/../../../rx_dump/rx_dump", {own}, "", 173, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(fs::path(tmp.path) / "a");
        fs::remove_all(fs::path(tmp.path) / "chosen");
        fs::create_directories(program);
        for (const std::string& p : row.installed) Install(p);
        reader.machine = row.machine;
        RunMpu mpu(&reader);
        mpu.folder = program.string();
        if (!row.dumperName.empty()) mpu.SetDumperName(row.dumperName);
        const std::string name = fs::path(row.dumperName.empty() ? "objdump" : row.dumperName).filename();
        Mpu_Generic::SetDumperSetting(name, row.setting);
        fs::remove(tmp / "argv");
        const int code = Run(mpu, Object());
        if (row.expected.empty()) {
            EXPECT_EQ(code, -2983);
            EXPECT_TRUE(mpu.Lines().empty());
            EXPECT_FALSE(fs::exists(tmp / "argv"));
            // The places looked at, ".." resolved.
            const std::string first =
                fs::path(program.string() + (row.dumperName.empty() ? "/../../../objdump/objdump" : row.dumperName))
                    .lexically_normal()
                    .string();
            EXPECT_EQ(detail, "no dumper at " + first + " or " + beside);
        } else {
            EXPECT_EQ(code, 0);
            ASSERT_FALSE(Argv().empty());
            EXPECT_EQ(Argv()[0], row.expected);
        }
        Mpu_Generic::SetDumperSetting(name, "");
    }
}

TEST_F(DumperRun, X86FallsBackToTheSystemObjdump) {
    NEED_FAKE_DUMPER();
    ASSERT_FALSE(outside::Path("objdump").empty());  // the one the analyser falls back to
    reader.machine = 62;
    RunMpu mpu(&reader);
    mpu.folder = tmp / "empty-program-folder";
    fs::create_directories(mpu.folder);
    ASSERT_EQ(Run(mpu, std::string(QUARRIN_FIXTURES) + "/x86_64/c-O0.elf"), 0);
    EXPECT_FALSE(fs::exists(tmp / "argv")) << "the fake dumper must not have run";
    EXPECT_GT(mpu.Lines().size(), 10u);
}

TEST_F(DumperRun, MissingOrUnrunnableDumperIsError2983) {
    NEED_FAKE_DUMPER();
    const std::string noExec = tmp / "noexec/dumper";
    Install(noExec, false);
    for (const std::string& setting : {std::string(tmp / "missing/dumper"), noExec}) {
        SCOPED_TRACE(setting);
        Mpu_Generic::SetDumperSetting("objdump", setting);
        LogCapture log;
        RunMpu mpu(&reader);
        EXPECT_EQ(Run(mpu, Object()), -2983);
        EXPECT_TRUE(log.Has("[SYM] Error -2983: "));
        EXPECT_EQ(detail.rfind("cannot run " + setting + ": ", 0), 0u) << detail;
        EXPECT_TRUE(mpu.Lines().empty());
        EXPECT_TRUE(mpu.Relations().empty());
        EXPECT_EQ(mpu.finished, 0);
        // No run folder left behind.
        for (const auto& entry : fs::directory_iterator(platform::ProcessWorkFolder()))
            EXPECT_NE(entry.path().filename().string().rfind("dump-", 0), 0u) << entry.path();
    }
}

TEST_F(DumperRun, EachRunHasAFreshPrivateFolderRemovedAfterwards) {
    NEED_FAKE_DUMPER();
    Mpu_Generic::SetDumperSetting("objdump", FakeDumper());
    struct Row {
        const char* value;  // nullptr: unset
        bool kept;
    } rows[] = {{nullptr, false}, {"0", false}, {"true", false}, {"1 ", false}, {"1", true}};
    std::vector<fs::path> folders;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value ? row.value : "(unset)");
        if (row.value)
            ::setenv("QAR_SYM_NOTREMOVE", row.value, 1);
        else
            ::unsetenv("QAR_SYM_NOTREMOVE");
        LogCapture log;
        RunMpu mpu(&reader);
        ASSERT_EQ(Run(mpu, Object()), 0);
        const fs::path out = StdoutFile();
        const fs::path folder = out.parent_path();
        EXPECT_EQ(out.filename(), "stdout.txt");
        EXPECT_EQ(folder.parent_path(), platform::ProcessWorkFolder());
        for (const fs::path& earlier : folders) EXPECT_NE(folder, earlier);
        folders.push_back(folder);
        EXPECT_EQ(fs::exists(folder), row.kept);
        if (row.kept) {
            struct stat st {};
            ASSERT_EQ(::stat(folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_EQ(ReadAll(out), ReadAll(Case("x86_small") + "/stdout.txt"));
            EXPECT_TRUE(fs::exists(folder / "stderr.txt"));
            EXPECT_TRUE(log.Has(folder.string()));
            fs::remove_all(folder);
        }
    }
}

TEST_F(DumperRun, TwoAnalysersInTurnParseOnlyTheirOwnListing) {
    NEED_FAKE_DUMPER();
    Mpu_Generic::SetDumperSetting("objdump", FakeDumper());
    // A kept first run must not leak into the second.
    ::setenv("QAR_SYM_NOTREMOVE", "1", 1);
    RunMpu first(&reader);
    ASSERT_EQ(Run(first, Object()), 0);
    const fs::path keptFolder = StdoutFile().parent_path();
    UseCase("second");
    RunMpu second(&reader);
    ASSERT_EQ(Run(second, Object()), 0);
    EXPECT_EQ(first.Lines().size(), 5u);
    ASSERT_EQ(second.Lines().size(), 2u);
    EXPECT_EQ(second.Lines()[0].addr.address, 0x2000u);
    EXPECT_EQ(second.Lines()[0].asmText, "add r1, r2");
    fs::remove_all(keptFolder);
    fs::remove_all(StdoutFile().parent_path());
}

TEST_F(DumperRun, ExitStatus) {
    NEED_FAKE_DUMPER();
    Mpu_Generic::SetDumperSetting("objdump", FakeDumper());
    struct Row {
        const char* name;
        int code;
        size_t lines;
        const char* logged;  // nullptr: nothing about the status
    } rows[] = {
        {"x86_small", 0, 5, nullptr},
        {"empty", 0, 0, nullptr},
        {"fail_nolines", -2983, 0, "exited with 1: objdump: /work/objs/foreign.o: file format not recognized"},
        {"signal_nolines", -2983, 0, "ended by signal 11"},
        {"fail_withlines", 0, 5, "exited with 2: objdump: warning: section .text truncated"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UseCase(row.name);
        LogCapture log;
        RunMpu mpu(&reader);
        EXPECT_EQ(Run(mpu, Object()), row.code);
        EXPECT_EQ(mpu.Lines().size(), row.lines);
        EXPECT_EQ(mpu.finished, 1);
        EXPECT_EQ(mpu.relationsAtFinish, 0u) << "called before the listing is analysed";
        if (row.code != 0) {
            EXPECT_TRUE(mpu.Relations().empty());
        }
        if (row.logged) {
            EXPECT_TRUE(log.Has(std::string("[SYM] Mpu_Generic: ") + FakeDumper() + " " + row.logged));
        } else {
            EXPECT_FALSE(log.Has("exited with") || log.Has("ended by signal"));
        }
        EXPECT_FALSE(fs::exists(StdoutFile().parent_path()));
    }
}

TEST_F(DumperRun, OwnReadersSeeBothStreams) {
    NEED_FAKE_DUMPER();
    Mpu_Generic::SetDumperSetting("objdump", FakeDumper());
    UseCase("fail_withlines");
    RunMpu mpu(&reader);
    mpu.RunReadingBoth(Object());
    EXPECT_EQ(mpu.seenOut, ReadAll(Case("fail_withlines") + "/stdout.txt"));
    EXPECT_EQ(mpu.seenErr, ReadAll(Case("fail_withlines") + "/stderr.txt"));
    EXPECT_EQ(mpu.Lines().size(), 5u);
}

TEST_F(DumperRun, CrLfListingParsesLikeLf) {
    NEED_FAKE_DUMPER();
    Mpu_Generic::SetDumperSetting("objdump", FakeDumper());
    RunMpu lf(&reader), crlf(&reader);
    ASSERT_EQ(Run(lf, Object()), 0);
    UseCase("x86_crlf");
    ASSERT_EQ(Run(crlf, Object()), 0);
    ASSERT_EQ(lf.Lines().size(), crlf.Lines().size());
    for (size_t i = 0; i < lf.Lines().size(); ++i) {
        EXPECT_EQ(lf.Lines()[i].addr.address, crlf.Lines()[i].addr.address);
        EXPECT_EQ(lf.Lines()[i].codeText, crlf.Lines()[i].codeText);
        EXPECT_EQ(lf.Lines()[i].asmText, crlf.Lines()[i].asmText);
    }
    ASSERT_EQ(lf.Relations().size(), crlf.Relations().size());
    EXPECT_EQ(crlf.Relations().size(), 3u);
}

TEST_F(DumperRun, TheDumperRunsOnceAtTheFirstNeedOfTheListing) {
    NEED_FAKE_DUMPER();
    Mpu_Generic::SetDumperSetting("objdump", FakeDumper());
    ZpSymNode foo;
    foo.address = 0x401010;
    foo.size = 1;
    const std::pair<const char*, std::function<void(RunMpu&)>> needs[] = {
        {"Analysis", [](RunMpu& m) { m.Analysis(); }},
        {"GetProgramAddressRange",
         [](RunMpu& m) {
             uint64_t first = 0, last = 0;
             m.GetProgramAddressRange(first, last);
             EXPECT_EQ(first, 0x401000u);
             EXPECT_EQ(last, 0x401010u);
         }},
        {"GetPrevAddr",
         [](RunMpu& m) {
             uint64_t previous = 0;
             EXPECT_TRUE(m.GetPrevAddr(Zp_Addr{0x401009, 0}, previous));
             EXPECT_EQ(previous, 0x401004u);
         }},
        {"DisAssemble",
         [](RunMpu& m) {
             Zp_Addr at{0x401000, 0};
             ZpArray<Zp_Dasm> out;
             m.DisAssemble(at, 2, out, false);
             EXPECT_EQ(out.GetSize(), 2);
             EXPECT_EQ(at.address, 0x401004u);
         }},
        {"DisAssembleForFunc",
         [&foo](RunMpu& m) { EXPECT_EQ(m.DisAssembleForFunc(foo).GetSize(), 1); }},
    };
    for (const auto& [what, need] : needs) {
        SCOPED_TRACE(what);
        fs::remove(tmp / "argv");
        RunMpu mpu(&reader);
        ASSERT_TRUE(mpu.MakeDisAssembleData(ZpUtf8ToUtf16(Object())));
        EXPECT_FALSE(fs::exists(tmp / "argv")) << "run before it was needed";
        EXPECT_EQ(mpu.finished, 0);
        need(mpu);
        EXPECT_TRUE(fs::exists(tmp / "argv"));
        EXPECT_EQ(mpu.finished, 1);
        EXPECT_EQ(mpu.Lines().size(), 5u);
        EXPECT_EQ(mpu.Relations().size(), 3u);
        fs::remove(tmp / "argv");
        for (const auto& [other, again] : needs) again(mpu);
        EXPECT_FALSE(fs::exists(tmp / "argv")) << "run twice";
        EXPECT_EQ(mpu.finished, 1);
    }
}

TEST_F(DumperRun, AFailedRunIsRaisedAtTheFirstNeedAndTriedAgainAtTheNext) {
    NEED_FAKE_DUMPER();
    Mpu_Generic::SetDumperSetting("objdump", FakeDumper());
    UseCase("fail_nolines");
    RunMpu mpu(&reader);
    ASSERT_TRUE(mpu.MakeDisAssembleData(ZpUtf8ToUtf16(Object())));
    int code = 0;
    try {
        ZpArray<Zp_CallInf>* records = nullptr;
        mpu.GetCallInf(records, true);
    } catch (const ZEPSymLibException& e) {
        code = ZpErrorCode(e);
    }
    EXPECT_EQ(code, -2983);
    EXPECT_TRUE(mpu.Lines().empty());
    UseCase("x86_small");
    mpu.Analysis();
    EXPECT_EQ(mpu.finished, 2);
    EXPECT_EQ(mpu.Lines().size(), 5u);
}

TEST_F(DumperRun, ANewObjectFileDropsTheEarlierListing) {
    NEED_FAKE_DUMPER();
    Mpu_Generic::SetDumperSetting("objdump", FakeDumper());
    RunMpu mpu(&reader);
    ASSERT_EQ(Run(mpu, Object()), 0);
    ASSERT_EQ(mpu.Lines().size(), 5u);
    UseCase("second");
    ASSERT_EQ(Run(mpu, Object()), 0);
    ASSERT_EQ(mpu.Lines().size(), 2u);
    EXPECT_EQ(mpu.Lines()[0].asmText, "add r1, r2");
}

}  // namespace
