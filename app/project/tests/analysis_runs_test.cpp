// The manager's runs under the progress dialog. The built sourcescan scans
// the fixture sources, and the real matching and comparison decide the table;
// a recording script in front of it notes each run and holds it back where a
// case needs an order of runs.
#include "project/function_diff_manager.h"
#include "project/function_matching.h"
#include "project/check_diff.h"
#include "project/sourcescan_run.h"
#include "zp_dwarf_macro.h"

#include "controls/progress_dialog.h"
#include "fake_sourcescan.h"
#include "output_probes.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "platform/temp.h"
#include "project/project_manager.h"
#include "core/frame_services.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "zp_obj_module_format.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A .NET reader that makes a source node for any path it is asked about.
class DotNetReader : public CZpObjModuleFormat {
public:
    explicit DotNetReader(const std::string& path) : CZpObjModuleFormat(std::u16string(path.begin(), path.end())) {}
    uint16_t GetProgramKind() const override { return 8; }
    bool GetOrMakeSourceNode(const char* text, ZpSymNode& out) override {
        out = {};
        out.nameId = CZpProgram::GetOrAddNameId(text);
        out.m_Id = out.nameId ^ 0x1000;
        return true;
    }
};

// The recording script first (argv, start and end, the waits and sleeps a
// case sets, no output), then the built sourcescan on the same arguments.
std::string RelayToBuiltScanner(const FakeSourceScan& fake) {
    const std::string real = std::string(QUARRIN_BIN_DIR) + "/sourcescan";
    fake.Write("relay", "#!/bin/sh\n\"" + fake.Path() + "\" \"$@\" || exit $?\nexec \"" + real + "\" \"$@\"\n");
    const fs::path relay = fake.Folder() / "relay";
    fs::permissions(relay, fs::perms::owner_all);
    return relay.string();
}

const std::string kCSharpForm = "class Form1 {\n    void Load() {\n    }\n}\n";

const QString kStart = QStringLiteral("ソースファイルを解析しています");
const QString kEnd = QStringLiteral("ソースファイルの解析を終了しました");
const QString kStopped = QStringLiteral("ソースコードの解析が中断されました");

struct RunTest : ::testing::Test {
    void SetUp() override {
        ResetZpProgramGlobalsForTest();
        auto& m = FunctionDiffManager::Instance();
        m.Reset();
        m.SetSourceScanProgram(RelayToBuiltScanner(fake));
        InstallFunctionMatching(m);
        ProjectManager::Instance().Clear();
        SetMessageBoxHook([this](const QString& text, unsigned) {
            questions.push_back(text);
            return answer;
        });
    }
    void TearDown() override {
        SetMessageBoxHook({});
        GetFrameServices().resolveSourcePath = {};
        auto& m = FunctionDiffManager::Instance();
        m.Matching() = {};
        m.SetSourceScanProgram({});
        m.Reset();
        ProjectManager::Instance().Clear();
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        ZpReaders() = {};
        ResetZpProgramGlobalsForTest();
    }
    // For the cases whose builds hold no functions (written sources, the .NET
    // stand-in reader): the key of a record is the text the scanner printed,
    // the same function in both builds. The comparison stays the real one.
    static void KeyByScannedText() {
        FunctionDiffManager::Instance().Matching().matchFunction = [](CZpProgram&, AnalyzedFunctionRecord& r, bool) {
            const std::uint64_t key = CZpProgram::GetOrAddNameId(r.text.c_str());
            r.nodeId = key + r.sourceNameId;
            return key;
        };
    }
    // Switches on what a list run needs.
    void EnableListRuns(bool macros = false) {
        auto& pm = ProjectManager::Instance();
        pm.SetOptionForTest(opt::kObjectFile2, QStringLiteral("/builds/two.elf"));
        pm.SetOption(opt::kCompareSources, QStringLiteral("True"));
        if (macros) pm.SetOption(opt::kCompareMacros, QStringLiteral("True"));
        FunctionDiffManager::Instance().ReadDiffOptions();
    }
    std::string Source(const std::string& name, const std::string& text = "int f(void) { return 0; }\n") {
        const fs::path path = work.path() / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path.string();
    }
    // A list entry whose recorded path is the text of its name id.
    static SourceListEntry Entry(const std::string& recorded, std::uint8_t build) {
        const std::uint64_t id = CZpProgram::GetOrAddNameId(recorded.c_str());
        return {id ^ 0x1000, id, {}, build};
    }
    // The resolver of the source viewer: the recorded path as it stands.
    void ResolveAsRecorded() {
        GetFrameServices().resolveSourcePath = [this](int, const QString& path, bool& cancel, int) {
            cancel = false;
            std::lock_guard<std::mutex> g(askedLock);
            asked.push_back(path.section(QStringLiteral("@@"), 0, 0).toStdString());
            return path.section(QStringLiteral("@@"), 0, 0);
        };
    }
    // Runs fn on the GUI thread once the progress box is up.
    static void WhenProgressShown(std::function<void(CProgressDialog&)> fn, std::function<bool(CProgressDialog&)> ready = {}) {
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, qApp, [timer, fn, ready] {
            auto* dlg = qobject_cast<CProgressDialog*>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible() || (ready && !ready(*dlg))) return;
            timer->stop();
            timer->deleteLater();
            fn(*dlg);
        });
        timer->start(5);
    }

    FakeSourceScan fake;
    platform::TempFolder work{"analysis-runs-"};
    std::vector<QString> questions;
    int answer = ZEP_IDOK;
    std::mutex askedLock;
    std::vector<std::string> asked;
};

std::string FunctionName(CZpProgram& program, std::uint64_t id) {
    ZpSymNode node;
    const char* text = program.GetSymNodeById(id, node) ? CZpProgram::IdToStr(node.nameId) : nullptr;
    return text ? text : "";
}

// The table's flags by the build-1 function's name, each row's build-2 side
// held to the same name.
std::map<std::string, int> FlagsByName() {
    std::map<std::string, int> flags;
    for (const FunctionDifferenceEntry& e : FunctionDiffManager::Instance().Table().Entries()) {
        const std::string name = FunctionName(ZPManager::Instance().Analysed(), e.id1);
        EXPECT_EQ(FunctionName(ZPManager::Instance().Comparison(), e.id2), name) << "a row pairs two functions";
        flags[name] = e.flag;
    }
    return flags;
}

// What `diff cmp/src/v1/pair.c cmp/src/v2/pair.c` shows: only the body of
// changed() differs; moved() and main() are the same text on other lines.
const std::map<std::string, int> kPairFlags{{"changed", 1}, {"moved", 0}, {"main", 0}};

}  // namespace

TEST_F(RunTest, ListRunKeepsEightWorkersBusyFromTheListsEnd) {
    EnableListRuns();
    ResolveAsRecorded();
    fake.SetSleep("1.5");
    // The first dispatched ends early, but only once the other seven have
    // started: a process dispatched before s110 could otherwise record its
    // start after s110's on a loaded machine.
    fake.Write("sleep.s118.c", "0");
    std::string others;
    for (int i = 111; i <= 117; ++i) others += "s" + std::to_string(i) + ".c ";
    fake.WaitFor("s118.c", others);
    // Those seven end only after the next entry has started: a run that
    // waited for a second free slot never starts it in time, however slow the
    // machine.
    for (int i = 111; i <= 117; ++i) fake.WaitFor("s" + std::to_string(i) + ".c", "s110.c");
    KeyByScannedText();
    auto& m = FunctionDiffManager::Instance();
    std::vector<std::string> paths;
    for (int i = 0; i < 20; ++i) {
        paths.push_back(Source("s" + std::to_string(100 + i) + ".c"));
        m.SourceList().push_back(Entry(paths.back(), i < 10 ? 0 : 1));
    }
    // The last entry names no file: its worker fails and its slot is reused.
    fs::remove(paths.back());
    OutputProbe output;
    LogProbe log;
    EXPECT_TRUE(m.ReanalyzeAll(nullptr, true));
    EXPECT_EQ(asked, paths);  // resolved in list order

    const auto calls = fake.Calls();
    ASSERT_EQ(calls.size(), 19u);
    // Taken from the end of the list: s118 to s111 first, then s110 in the
    // slot s118 freed, at once, while the other seven still run.
    std::set<std::string> first, want;
    for (int i = 0; i < 8; ++i) first.insert(calls[i].argv.back());
    for (int i = 11; i <= 18; ++i) want.insert(paths[i]);
    EXPECT_EQ(first, want);
    EXPECT_EQ(calls[8].argv.back(), paths[10]);
    long long othersEnd = std::numeric_limits<long long>::max();
    for (int i = 0; i < 8; ++i)
        if (calls[i].argv.back() != paths[18]) othersEnd = std::min(othersEnd, calls[i].end);
    EXPECT_LT(calls[8].start, othersEnd);
    int most = 0;
    for (const auto& c : calls) {
        int running = 0;
        for (const auto& o : calls) running += o.start <= c.start && o.end > c.start;
        most = std::max(most, running);
    }
    EXPECT_EQ(most, 8);
    EXPECT_TRUE(log.Has("Thread 0 Analyze failed..."));
    const auto lines = output.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), std::make_pair(kStart, 3));
    EXPECT_EQ(lines.back(), std::make_pair(kEnd, 3));
    // Every source is the same one-line "int f(void)": sourcescan finds it in
    // both builds, one row, and the text compared is the same.
    const auto table = m.Table();
    ASSERT_EQ(table.size(), 1u) << "one function, int f(void), in every written source of both builds";
    EXPECT_EQ(table.Entries()[0].flag, 0) << "int f(void) has the same text in both builds";
}

TEST_F(RunTest, ReanalyzeNeedsBuildTwoAndTheSwitch) {
    ResolveAsRecorded();
    auto& m = FunctionDiffManager::Instance();
    m.SourceList().push_back(Entry(Source("a.c"), 0));
    OutputProbe output;
    EXPECT_FALSE(m.ReanalyzeAll(nullptr, true));  // no build 2
    ProjectManager::Instance().SetOptionForTest(opt::kObjectFile2, QStringLiteral("/builds/two.elf"));
    m.ReadDiffOptions();
    EXPECT_FALSE(m.ReanalyzeAll(nullptr, true));  // compareSources off
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(output.Lines().empty());
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(RunTest, WhatIsResolvedAndWhatIsNot) {
    EnableListRuns();
    KeyByScannedText();
    const std::string skippedFile = Source("skip/x.c");
    const std::string good = Source("ok.c");
    GetFrameServices().resolveSourcePath = [&](int, const QString& tagged, bool& cancel, int) {
        const std::string path = tagged.section(QStringLiteral("@@"), 0, 0).toStdString();
        asked.push_back(path);
        cancel = path == skippedFile;
        return path == good || path == "<>" ? QString::fromStdString(path) : QString();
    };
    auto& m = FunctionDiffManager::Instance();
    for (const std::string& p : {skippedFile, (work.path() / "skip/y.c").string(), std::string("<built-in>"),
                                 std::string("a.s"), std::string("a.S"), std::string("a.asm"), std::string("a.ASM"),
                                 std::string("<>"), (work.path() / "nowhere.c").string(), good})
        m.SourceList().push_back(Entry(p, 0));
    OutputProbe output;
    EXPECT_TRUE(m.ReanalyzeAll(nullptr, true));
    // The skipped folder is not asked about again; angle brackets and
    // assembler sources never.
    EXPECT_EQ(asked, (std::vector<std::string>{skippedFile, "<>", (work.path() / "nowhere.c").string(), good}));
    // Unresolved entries are left out of the run; "<>" resolved to a path
    // that is no file, which its worker reports.
    const auto calls = fake.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv.back(), good);
    const auto lines = output.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), std::make_pair(QStringLiteral("ソースファイルが見つかりません(<>)"), 2)),
              lines.end());
}

TEST_F(RunTest, ConfirmedCancelEndsAfterTheRunningWorkers) {
    EnableListRuns();
    ResolveAsRecorded();
    fake.SetSleep("0.3");
    KeyByScannedText();
    auto& m = FunctionDiffManager::Instance();
    for (int i = 0; i < 40; ++i) m.SourceList().push_back(Entry(Source("c" + std::to_string(i) + ".c"), i % 2));
    m.SetDiffFlag(5, 6, 1);
    int cancels = 0;
    // Cancel, answer Cancel (the run goes on), then Cancel and OK.
    WhenProgressShown([&](CProgressDialog& dlg) {
        answer = ZEP_IDCANCEL;
        dlg.OnCancel();
        ++cancels;
        WhenProgressShown(
            [&](CProgressDialog& again) {
                answer = ZEP_IDOK;
                again.OnCancel();
                ++cancels;
            },
            [this](CProgressDialog&) { return fake.Calls().size() > 10; });
    });
    OutputProbe output;
    LogProbe log;
    EXPECT_FALSE(m.ReanalyzeAll(nullptr, true));
    EXPECT_EQ(cancels, 2);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("キャンセルした場合")));
    const auto calls = fake.Calls();
    EXPECT_GT(calls.size(), 10u);  // went on after the first answer
    EXPECT_LT(calls.size(), 40u);
    for (const auto& c : calls) EXPECT_GT(c.end, 0) << "a worker was still running";
    EXPECT_TRUE(log.Has("Analyze canceled."));
    const auto lines = output.Lines();
    ASSERT_EQ(lines.size(), 1u);  // only the start: no message for a cancel
    EXPECT_EQ(lines[0].first, kStart);
    EXPECT_EQ(ProjectManager::Instance().GetOption(opt::kCompareSources), QStringLiteral("False"));
    EXPECT_FALSE(m.CompareSources());
    EXPECT_EQ(m.GetDiffFlag(5, 6), 1);  // the old table stays
}

TEST_F(RunTest, CancelInTheComparisonKeepsTheOldTable) {
    EnableListRuns();
    ResolveAsRecorded();
    KeyByScannedText();
    std::string text;
    for (int i = 0; i < 40; ++i) text += "int f" + std::to_string(i) + "(void) { return " + std::to_string(i) + "; }\n";
    auto& m = FunctionDiffManager::Instance();
    m.SourceList().push_back(Entry(Source("a.c", text), 0));
    m.SourceList().push_back(Entry(Source("b.c", text), 1));
    m.SetDiffFlag(5, 6, 1);
    // The real comparison, slowed so that the cancel comes in its midst.
    m.Matching().checkDiff = [&m](const AnalyzedFunctionRecord& a, const AnalyzedFunctionRecord& b,
                                  const std::list<CommentBlock>& ca, const std::list<CommentBlock>& cb) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return CheckDiffOfRun(m, a, b, ca, cb);
    };
    const QString comparing = LoadTermString(818);
    WhenProgressShown([](CProgressDialog& dlg) { dlg.OnCancel(); },
                      [&](CProgressDialog& dlg) { return dlg.MessageText().startsWith(comparing); });
    EXPECT_FALSE(m.ReanalyzeAll(nullptr, true));
    const auto table = m.Table();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(m.GetDiffFlag(5, 6), 1);
}

TEST_F(RunTest, AThrowingManagerEndsTheRunWithThreeAndText803) {
    EnableListRuns();
    ResolveAsRecorded();
    KeyByScannedText();
    auto& m = FunctionDiffManager::Instance();
    m.SourceList().push_back(Entry(Source("a.c"), 0));
    m.SourceList().push_back(Entry(Source("b.c"), 1));
    m.Matching().checkDiff = [](const AnalyzedFunctionRecord&, const AnalyzedFunctionRecord&,
                                const std::list<CommentBlock>&, const std::list<CommentBlock>&) -> std::uint8_t {
        throw std::runtime_error("comparison broke");
    };
    OutputProbe output;
    LogProbe log;
    EXPECT_FALSE(m.ReanalyzeAll(nullptr, true));
    EXPECT_TRUE(log.Has("comparison broke in ThreadEntry_AnalyzeManager"));
    const auto lines = output.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), std::make_pair(kStopped, 2));
}

TEST_F(RunTest, DotNetFolderRunTakesCsFilesOnly) {
    ZpReaders().elf = [](const std::string& path) -> CZpObjModuleFormat* { return new DotNetReader(path); };
    const std::string object = std::string(QUARRIN_FIXTURES) + "/cmp/thumb-pair-v1.elf";
    const std::string object2 = std::string(QUARRIN_FIXTURES) + "/cmp/thumb-pair-v2.elf";
    ZPManager::Instance().Analysed().Open(object);
    CZpParam param;
    param.partner = &ZPManager::Instance().Analysed();
    ZPManager::Instance().Comparison().Open(object2, &param);
    ZPManager::Instance().Analysed().StartAnalysis(false);
    ZPManager::Instance().Comparison().StartAnalysis(false);
    KeyByScannedText();
    const std::string root1 = (work.path() / "one").string();
    const std::string root2 = (work.path() / "two").string();
    const std::string taken = Source("one/Form1.cs", kCSharpForm);
    Source("one/a.cs.bak/b.cs");
    Source("one/X.CS");
    Source("one/obj/TemporaryGeneratedFile_1.cs");
    const std::string taken2 = Source("two/sub/Form1.cs", kCSharpForm);
    fs::create_directory_symlink(root2, work.path() / "two/sub/loop");  // back to the root
    auto& m = FunctionDiffManager::Instance();
    EXPECT_TRUE(m.AnalyzeAll(nullptr, QString::fromStdString(root1), QString::fromStdString(root2), true, true));
    auto calls = fake.Calls();
    ASSERT_EQ(calls.size(), 2u);
    std::set<std::vector<std::string>> argvs{calls[0].argv, calls[1].argv};
    EXPECT_EQ(argvs, (std::set<std::vector<std::string>>{{"-csharp", taken}, {"-csharp", taken2}}));
    ASSERT_EQ(m.Table().size(), 1u) << "Form1::Load, the one method of both Form1.cs";
    EXPECT_EQ(m.Table().Entries()[0].flag, 0) << "both Form1.cs are the same text";
    ASSERT_EQ(m.RootPairs().size(), 1u);
    EXPECT_EQ(m.RootPairs()[0].second.toStdString(), root2);

    // An empty root 1: nothing, even with root 2 set.
    fake.ClearCalls();
    EXPECT_TRUE(m.AnalyzeAll(nullptr, QString(), QString::fromStdString(root2), true, true));
    EXPECT_TRUE(fake.Calls().empty());
    // An empty root 2: build 1 alone, and no pairs.
    EXPECT_TRUE(m.AnalyzeAll(nullptr, QString::fromStdString(root1), QString(), true, false));
    calls = fake.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv.back(), taken);
    EXPECT_TRUE(m.Table().empty());
}

TEST_F(RunTest, ElfFolderRunScansTheRecordedSourcesUnderTheRoots) {
    ZpRegisterStandardReaders();
    const std::string fixtures = QUARRIN_FIXTURES;
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    CZpProgram& b2 = ZPManager::Instance().Comparison();
    b1.Open(fixtures + "/cmp/thumb-pair-v1.elf");
    b1.StartAnalysis(false);
    CZpParam param;
    param.partner = &b1;
    b2.Open(fixtures + "/cmp/thumb-pair-v2.elf", &param);
    b2.StartAnalysis(false);
    // The recorded path is nowhere here: the file is found under the root by its tail.
    std::vector<std::string> recorded;
    for (const ZpSymNode& n : *b1.GetDSources(true, 0)) recorded.push_back(FunctionDiffManager::RecordedPath(0, n.nameId));
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), "/fixture/v1/pair.c"), recorded.end());
    const std::string v1 = fixtures + "/cmp/src/v1";
    const std::string v2 = fixtures + "/cmp/src/v2";
    auto& m = FunctionDiffManager::Instance();
    // The source comparison on: the texts decide the flags.
    ProjectManager::Instance().SetOption(opt::kCompareSources, QStringLiteral("True"));
    m.ReadDiffOptions();
    EXPECT_TRUE(m.AnalyzeAll(nullptr, QString::fromStdString(v1), QString::fromStdString(v2), true, true));
    auto calls = fake.Calls();
    ASSERT_EQ(calls.size(), 2u);
    std::set<std::vector<std::string>> argvs{calls[0].argv, calls[1].argv};
    EXPECT_EQ(argvs, (std::set<std::vector<std::string>>{{v1 + "/pair.c"}, {v2 + "/pair.c"}}));
    EXPECT_EQ(FlagsByName(), kPairFlags) << "the three functions of pair.c; only changed()'s body differs between "
                                            "cmp/src/v1 and v2 (diff of the two files)";

    // A root without pair.c: nothing for that build.
    fake.ClearCalls();
    const std::string empty = (work.path() / "empty").string();
    fs::create_directory(empty);
    EXPECT_TRUE(m.AnalyzeAll(nullptr, QString::fromStdString(v1), QString::fromStdString(empty), true, true));
    calls = fake.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argv.back(), v1 + "/pair.c");
}

TEST_F(RunTest, MacroFilesLiveForTheListRunAndRangesAreFound) {
    ZpRegisterStandardReaders();
    const std::string fixtures = QUARRIN_FIXTURES;
    const std::string object = fixtures + "/cmp/macro-x86_64-g3.elf";
    const std::string copy = (work.path() / "macro-build2.elf").string();
    fs::copy_file(object, copy);
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    CZpProgram& b2 = ZPManager::Instance().Comparison();
    b1.Open(object);
    b1.StartAnalysis(false);
    CZpParam param;
    param.partner = &b1;
    b2.Open(copy, &param);
    b2.StartAnalysis(false);
    EnableListRuns(true);
    const std::string source = fixtures + "/cmp/src/macro/main.c";
    GetFrameServices().resolveSourcePath = [&](int, const QString&, bool& cancel, int) {
        cancel = false;
        return QString::fromStdString(source);
    };
    auto& m = FunctionDiffManager::Instance();
    std::uint64_t nameId = 0;
    for (std::uint8_t b = 0; b < 2; ++b)
        for (const ZpSymNode& n : *ZPManager::Instance().Program(b).GetDSources(true, 0))
            if (FunctionDiffManager::RecordedPath(b, n.nameId).find("main.c") != std::string::npos) {
                m.SourceList().push_back({n.m_Id, n.nameId, {}, b});
                nameId = n.nameId;
            }
    ASSERT_EQ(m.SourceList().size(), 2u);
    // main uses MAX, defined at line 10 without a brace: the range is main's line.
    EXPECT_TRUE(m.ReanalyzeAll(nullptr, true));
    const auto calls = fake.Calls();
    ASSERT_EQ(calls.size(), 2u);
    const fs::path folder = platform::ProcessWorkFolder() / "TmpMacroInfos";
    std::set<std::string> files;
    for (const auto& c : calls) {
        ASSERT_GE(c.argv.size(), 3u);
        EXPECT_EQ(c.argv[0], "-macro");
        EXPECT_TRUE(c.macroFileSeen) << c.argv[1];  // there while SourceScan ran
        files.insert(fs::path(c.argv[1]).filename().string());
        EXPECT_EQ(fs::path(c.argv[1]).parent_path(), folder);
        EXPECT_EQ(c.argv.back(), source);
    }
    const std::string id = std::to_string(static_cast<long long>(nameId));
    EXPECT_EQ(files, (std::set<std::string>{id + "_0.macro", id + "_1.macro"}));
    EXPECT_FALSE(fs::exists(folder));  // gone after the run

    ZpMacro max = m.GetMacroDefinitionAt(0, nameId, 16, "MAX");
    EXPECT_EQ(max.firstLine, 10u);
    MacroFunctionMap ranges;
    AnalyzedFunctionRecord r;
    r.text = "int main(void)";
    r.firstLine = 15;
    r.macroName = "MAX(value, 3)";
    EXPECT_TRUE(MakeMacroFuncInfo(m, 0, nameId, {r}, ranges));
    EXPECT_EQ(ranges, (MacroFunctionMap{{"MAX(value, 3)", {15, 15}}}));
}

TEST_F(RunTest, PairRunHandsThePerFileResultsBack) {
    ZpRegisterStandardReaders();
    const std::string fixtures = QUARRIN_FIXTURES;
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    CZpProgram& b2 = ZPManager::Instance().Comparison();
    b1.Open(fixtures + "/cmp/thumb-pair-v1.elf");
    b1.StartAnalysis(false);
    CZpParam param;
    param.partner = &b1;
    b2.Open(fixtures + "/cmp/thumb-pair-v2.elf", &param);
    b2.StartAnalysis(false);
    std::uint64_t nodes[2] = {};
    for (int b = 0; b < 2; ++b)
        for (const ZpSymNode& n : *ZPManager::Instance().Program(b).GetDSources(true, 0))
            if (FunctionDiffManager::RecordedPath(b, n.nameId).find("pair.c") != std::string::npos) nodes[b] = n.m_Id;
    ASSERT_TRUE(nodes[0] && nodes[1]);
    std::vector<int> builds;
    GetFrameServices().resolveSourcePath = [&](int, const QString& tagged, bool& cancel, int build) {
        cancel = false;
        builds.push_back(build);
        // The recorded path carries the object file's tagged name.
        EXPECT_TRUE(tagged.endsWith(build == 1 ? QStringLiteral("@@thumb-pair-v1.elfSrc")
                                               : QStringLiteral("@@thumb-pair-v2.elfDst")))
            << tagged.toStdString();
        return QString::fromStdString(fixtures + (build == 1 ? "/cmp/src/v1/pair.c" : "/cmp/src/v2/pair.c"));
    };
    auto& m = FunctionDiffManager::Instance();
    m.SetDiffFlag(5, 6, 1);
    FunctionRecordMap r1, r2;
    std::list<CommentBlock> c1, c2;
    MacroFunctionMap m1, m2;
    EXPECT_TRUE(m.SourceScans(nullptr, nodes[0], nodes[1], &r1, &r2, &c1, &c2, &m1, &m2));
    EXPECT_EQ(builds, (std::vector<int>{1, 2}));
    // pair.c holds changed, moved and main in both builds.
    std::set<std::string> texts1, texts2;
    for (const auto& [key, r] : r1) {
        texts1.insert(r.text);
        EXPECT_EQ(r.sourceNodeId, nodes[0]) << r.text;
    }
    for (const auto& [key, r] : r2) texts2.insert(r.text);
    const std::set<std::string> pairFunctions{"int changed(int a)", "int moved(int a,int b)", "int main(void)"};
    EXPECT_EQ(texts1, pairFunctions) << "the three functions of cmp/src/v1/pair.c";
    EXPECT_EQ(texts2, pairFunctions) << "the three functions of cmp/src/v2/pair.c";
    // The file's head comment on line 1, and the one before moved(): line 9
    // in v1, 11 in v2 after changed() grew by two lines.
    EXPECT_EQ(c1, (std::list<CommentBlock>{{1, 0, 1, 55}, {9, 0, 9, 65}})) << "the comments of cmp/src/v1/pair.c";
    EXPECT_EQ(c2, (std::list<CommentBlock>{{1, 0, 1, 55}, {11, 0, 11, 65}})) << "the comments of cmp/src/v2/pair.c";
    EXPECT_EQ(m.GetDiffFlag(5, 6), 1);  // no comparison: the table stays
    EXPECT_EQ(fake.Calls().size(), 2u);

    // A source that does not resolve: false, no run.
    fake.ClearCalls();
    GetFrameServices().resolveSourcePath = [](int, const QString&, bool& cancel, int) {
        cancel = false;
        return QString();
    };
    EXPECT_FALSE(m.SourceScans(nullptr, nodes[0], nodes[1], &r1, &r2, &c1, &c2, &m1, &m2));
    EXPECT_TRUE(fake.Calls().empty());
}

// Whichever scan ends first, the results are matched in the order the
// workers started: a position that the first match keeps (the default
// constructor of a class split over two sources) is the same on every run.
TEST_F(RunTest, ResultsAreMatchedInTheOrderTheWorkersStarted) {
    ZpReaders().elf = [](const std::string& path) -> CZpObjModuleFormat* { return new DotNetReader(path); };
    ZPManager::Instance().Analysed().Open(std::string(QUARRIN_FIXTURES) + "/cmp/thumb-pair-v1.elf");
    ZPManager::Instance().Analysed().StartAnalysis(false);
    std::mutex lock;
    std::vector<std::string> matched;
    FunctionDiffManager::Instance().Matching().matchFunction = [&](CZpProgram&, AnalyzedFunctionRecord& r, bool) {
        std::lock_guard<std::mutex> g(lock);
        matched.push_back(r.text);
        return std::uint64_t(0);
    };
    Source("one/A.cs", "class Sheet {\n    void A() {\n    }\n}\n");
    Source("one/B.cs", "class Sheet {\n    void B() {\n    }\n}\n");
    const QString root = QString::fromStdString((work.path() / "one").string());
    std::vector<std::vector<std::string>> orders;
    for (const char* slow : {"A.cs", "B.cs"}) {
        SCOPED_TRACE(slow);
        fake.Remove("sleep.A.cs");
        fake.Remove("sleep.B.cs");
        fake.Write(std::string("sleep.") + slow, "0.5");
        matched.clear();
        ASSERT_TRUE(FunctionDiffManager::Instance().AnalyzeAll(nullptr, root, QString(), true, false));
        ASSERT_EQ(matched.size(), 2u);
        orders.push_back(matched);
    }
    EXPECT_EQ(orders[0], orders[1]);
}
