// What a pane asks for beyond its own comparison: the disassembly of the
// function at the cursors (notification 20), the source lines of the
// instructions at the cursors (notification 13), the external editor, and a
// find that shows its hit in both panes.
#include "views/viewers/comparison/diff_frame.h"
#include "core/zep_payload.h"

#include "framework/message_box.h"
#include "project/project_manager.h"
#include "core/frame_services.h"
#include "project/performance_log.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_view.h"
#include "views/viewers/comparison/diff_host_view.h"
#include "views/viewers/comparison/diff_pane.h"
#include "views/viewers/comparison/tests/diff_corpus.h"
#include "views/viewers/listing/tests/listing_fixture.h"
#include "views/viewers/textview/text_window.h"
#include "framework/zep_commands.h"

#include <QApplication>
#include <QFileInfo>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace {

using listing_test::Fixture;

// What reaches the main frame's observer.
class FrameProbe : public ZEPObserver {
public:
    FrameProbe() : ZEPObserver(ZEP_OBSERVER_MAINFRAME) {}
    ~FrameProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override { got.push_back({int(id), payload}); }
    std::vector<std::pair<int, std::any>> got;
};

// The external editor set for the test's span; what it was started with.
struct Editor {
    Editor(const QString& program, const QString& arguments) {
        ProjectManager::Instance().SetOption(opt::kEditorProgram, program);
        ProjectManager::Instance().SetOption(opt::kEditorArguments, arguments);
        SetProcessStarterForTest([this](const QStringList& argv) {
            started.push_back(argv);
            return qint64(4242);
        });
    }
    ~Editor() {
        SetProcessStarterForTest({});
        ProjectManager::Instance().SetOption(opt::kEditorProgram, QString());
        ProjectManager::Instance().SetOption(opt::kEditorArguments, QString());
    }
    std::vector<QStringList> started;
};

// The folder opener set in a settings folder of the test's own; what it was started with.
struct FolderOpener {
    explicit FolderOpener(const std::string& config) {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        had = old != nullptr;
        if (had) saved = old;
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        std::filesystem::create_directories(config + "/Quarrin");
        std::ofstream(config + "/Quarrin/Quarrin.ini") << "[path info]\nopener=/opt/my opener/open\n";
        GetFrameServices().startProcess = [this](const QString& program, const QStringList& args, const QString&) {
            started.push_back(QStringList{program} + args);
            return true;
        };
    }
    ~FolderOpener() {
        ResetFrameServices();
        if (had)
            ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    std::vector<QStringList> started;
    bool had = false;
    std::string saved;
};

class DiffSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageBoxHook([this](const QString& text, unsigned) {
            boxes.push_back(text);
            // The find's question at the end: search again from the top.
            return text.startsWith(QStringLiteral("最後まで検索しました")) ? ZEP_IDYES : ZEP_IDOK;
        });
    }
    void TearDown() override {
        SetMessageBoxHook({});
        for (int b = 0; b < 2; ++b) {
            program[b].reset();
            ZPManager::Instance().Program(b).Close();
        }
        ResetZpProgramGlobalsForTest();
    }
    // Two builds of tests/fixtures/cmp, build 2 compared against build 1.
    void OpenBuilds(const std::string& v1, const std::string& v2) {
        ResetZpProgramGlobalsForTest();
        ZpRegisterStandardReaders();
        const std::string names[2] = {v1, v2};
        for (int b = 0; b < 2; ++b) {
            elf[b] = Fixture("cmp/thumb-pair-" + names[b] + ".elf");
            source[b] = Fixture("cmp/src/" + names[b] + "/pair.c");
            CZpParam param;
            param.partner = &ZPManager::Instance().Program(0);
            CZpProgram& p = ZPManager::Instance().Program(b);
            p.Open(elf[b], b == 1 ? &param : nullptr);
            p.StartAnalysis(false);
            program[b] = MakeZpListingProgram(p, b == 0);
        }
    }
    void CompareSources(CDiffFrm& frame) {
        frame.SetPrograms(program[0].get(), program[1].get());
        frame.Comparison().mode = 1;
        ASSERT_TRUE(frame.SetSourceFiles(source[0], source[1]));
        frame.DiffWholeFiles();
        frame.ResetDiffMarks();
        frame.RefreshPanes();
    }
    // 0-based line of the first line of the build's source holding text.
    int LineOf(int b, const std::string& text) {
        const auto lines = difftest::ReadLines(source[b]);
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos) return int(i);
        ADD_FAILURE() << text;
        return 0;
    }
    std::uint64_t Start(int b, const std::string& function) {
        const auto functions = listing_test::Functions(elf[b]);
        EXPECT_TRUE(functions.count(function)) << function;
        return functions.count(function) ? functions.at(function).value & ~1ull : 0;  // Thumb marks bit 0
    }
    std::string elf[2], source[2];
    std::unique_ptr<ListingProgram> program[2];
    std::vector<QString> boxes;
};

// ASM from a source comparison: each build's own function of that name, by
// readelf; a function build 2 lacks is refused and nothing is sent.
TEST_F(DiffSwitch, DisassemblyOfTheFunctionAtTheCursors) {
    OpenBuilds("v1", "v2");
    CDiffFrm frame;
    frame.resize(1000, 600);
    frame.show();
    QApplication::processEvents();
    CompareSources(frame);
    ASSERT_FALSE(frame.Comparison().hunks.empty());
    FrameProbe probe;
    // moved() lies below the changed function, so its rows are shifted by fillers.
    frame.ScrollToLine(LineOf(0, "return a * b - a;"));
    EXPECT_EQ(frame.CursorTextLine(0), LineOf(0, "return a * b - a;"));
    EXPECT_EQ(frame.CursorTextLine(1), LineOf(1, "return a * b - a;"));
    EXPECT_TRUE(frame.RightPane()->OnCommand(ZEP_ID_ASM_MODE_CURSOR)) << "from either pane";
    ASSERT_EQ(probe.got.size(), 1u);
    ASSERT_EQ(probe.got[0].first, ZEP_NOTIFY_POPUP_DIFF_DISASM);
    const auto& p = ZepPayload<ZEP_NOTIFY_POPUP_DIFF_DISASM>(probe.got[0].second);
    EXPECT_EQ(p.build1.objectPath.toStdString(), source[0] + "@@thumb-pair-v1.elfSrc");
    EXPECT_EQ(p.build2.objectPath.toStdString(), source[1] + "@@thumb-pair-v2.elfDst");
    EXPECT_EQ(p.build1.address, Start(0, "moved"));
    EXPECT_EQ(p.build2.address, Start(1, "moved"));
    EXPECT_NE(p.build1.address, p.build2.address) << "the builds place moved() apart";
    EXPECT_TRUE(boxes.empty());

    // The marked line (33126) rather than the cursor's.
    frame.LeftPane()->Viewer().TextWindow()->markedLine = LineOf(0, "return a + 1;");
    EXPECT_TRUE(frame.LeftPane()->OnCommand(ZEP_ID_ASM_MODE_EXPANDED));
    ASSERT_EQ(probe.got.size(), 2u);
    const auto& q = ZepPayload<ZEP_NOTIFY_POPUP_DIFF_DISASM>(probe.got[1].second);
    EXPECT_EQ(q.build1.address, Start(0, "changed"));
    EXPECT_EQ(q.build2.address, Start(1, "changed"));
}

TEST_F(DiffSwitch, AFunctionOnlyOneBuildHasIsRefused) {
    OpenBuilds("v3", "v4");
    CDiffFrm frame;
    frame.resize(1000, 600);
    frame.show();
    QApplication::processEvents();
    CompareSources(frame);
    FrameProbe probe;
    frame.ScrollToLine(LineOf(0, "return a - 3;"));
    EXPECT_FALSE(frame.LeftPane()->SwitchToDisassembly(false));
    EXPECT_TRUE(probe.got.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QStringLiteral("選択されたモードで表示できません"));
    // Without builds nothing is found either.
    frame.SetPrograms(nullptr, nullptr);
    frame.ScrollToLine(LineOf(0, "return a + 1;"));
    EXPECT_FALSE(frame.LeftPane()->SwitchToDisassembly(false));
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(probe.got.empty());
}

// C from a disassembly comparison: the lines objdump -dl gives the
// instructions at the cursors, build 1's line + 1 in the request.
TEST_F(DiffSwitch, SourceOfTheInstructionsAtTheCursors) {
    OpenBuilds("v1", "v2");
    CDiffFrm frame;
    frame.resize(1000, 600);
    frame.show();
    QApplication::processEvents();
    ASSERT_TRUE(frame.SetFunctionListings(program[0].get(), Start(0, "changed"), program[1].get(), Start(1, "changed")));
    frame.DiffWholeFiles();
    frame.ResetDiffMarks();
    frame.RefreshPanes();
    FrameProbe probe;
    // A row below the first difference that holds an instruction on both sides.
    const DiffComparison& cmp = frame.Comparison();
    ASSERT_FALSE(cmp.hunks.empty());
    int row = frame.LeftPane()->DisplayLineCount() - 1;
    while (row > 0 && (cmp.side[0].rows.Kind(row) == kRowFiller || cmp.side[1].rows.Kind(row) == kRowFiller)) --row;
    ASSERT_GT(row, 0);
    for (CDiffView* pane : {frame.LeftPane(), frame.RightPane()}) pane->Viewer().TextWindow()->SetCursorRow(row);
    int want[2] = {0, 0};
    for (int b = 0; b < 2; ++b) {
        const int line = frame.CursorTextLine(b);
        const std::uint64_t address = frame.Comparison().side[b].rowAddresses.at(std::size_t(line));
        for (const auto& i : listing_test::ObjdumpLines(elf[b]))
            if (i.address == address) want[b] = i.line;
        ASSERT_GT(want[b], 0) << "objdump gives a line to build " << b + 1 << "'s row " << line;
    }
    EXPECT_TRUE(frame.LeftPane()->OnCommand(ZEP_ID_C_MODE));
    ASSERT_EQ(probe.got.size(), 1u);
    ASSERT_EQ(probe.got[0].first, ZEP_NOTIFY_POPUP_DIFF_SOURCE);
    const auto& list = ZepPayload<ZEP_NOTIFY_POPUP_DIFF_SOURCE>(probe.got[0].second);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].path1.endsWith(QStringLiteral("v1/pair.c"))) << list[0].path1.toStdString();
    EXPECT_TRUE(list[0].path2.endsWith(QStringLiteral("v2/pair.c"))) << list[0].path2.toStdString();
    EXPECT_EQ(list[0].line1, want[0]);
    EXPECT_EQ(list[0].noMark, 1) << "no mark";
    EXPECT_TRUE(boxes.empty());

    // The editor opens build 2's source at its instruction's line.
    {
        Editor editor(QStringLiteral("/opt/my editor/ed"), QStringLiteral("-l LINE FILE"));
        EXPECT_TRUE(frame.RightPane()->OnCommand(ZEP_ID_EXTERNAL_EDITOR));
        ASSERT_EQ(editor.started.size(), 1u);
        EXPECT_EQ(editor.started[0], (QStringList{"/opt/my editor/ed", "-l", QString::number(want[1]), list[0].path2}));
    }
    // The folder opener gets the folder of that source.
    {
        difftest::TempFolder config;
        FolderOpener opener(config.path);
        EXPECT_TRUE(frame.RightPane()->OnCommand(ZEP_ID_OPEN_SOURCE_FOLDER));
        ASSERT_EQ(opener.started.size(), 1u);
        EXPECT_EQ(opener.started[0], (QStringList{"/opt/my opener/open", QFileInfo(list[0].path2).absolutePath()}));
    }

    // Without builds: refused, nothing sent.
    frame.SetPrograms(nullptr, nullptr);
    EXPECT_FALSE(frame.LeftPane()->SwitchToSource());
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral("選択されたモードで表示できません")});
    EXPECT_EQ(probe.got.size(), 1u);
}

// The editor on a source pane: the pane's file at its cursor's text line + 1,
// the path one argument whatever it holds; nothing without an editor set.
TEST_F(DiffSwitch, EditorOpensThePanesFileAtItsTextLine) {
    difftest::TempFolder tmp;
    const std::string a = tmp.Write("a b;$(x).c", "l1\nl2\nl3\nl4\nl5\nl6\n");
    const std::string b = tmp.Write("-b.c", "l1\nnew\nl2\nl3\nl4\nl5\nl6\n");
    CDiffFrm frame;
    frame.resize(800, 500);
    frame.show();
    QApplication::processEvents();
    ASSERT_TRUE(frame.SetSourceFiles(a, b));
    frame.DiffWholeFiles();
    frame.ResetDiffMarks();
    frame.ScrollToLine(4);  // l5: display row 5 on both sides
    {
        Editor none{QString(), QString()};
        EXPECT_TRUE(frame.LeftPane()->OnCommand(ZEP_ID_EXTERNAL_EDITOR));
        EXPECT_TRUE(none.started.empty()) << "no editor set";
    }
    Editor editor(QStringLiteral("ed"), QStringLiteral("+LINE FILE"));
    EXPECT_TRUE(frame.LeftPane()->OnCommand(ZEP_ID_EXTERNAL_EDITOR));
    EXPECT_TRUE(frame.RightPane()->OnCommand(ZEP_ID_EXTERNAL_EDITOR));
    ASSERT_EQ(editor.started.size(), 2u);
    EXPECT_EQ(editor.started[0], (QStringList{"ed", "+5", QString::fromStdString(a)}));
    EXPECT_EQ(editor.started[1], (QStringList{"ed", "+6", QString::fromStdString(b)}));
}

// The folder opener on a source pane: the folder of that pane's file as one
// argument, whatever the folder's name holds.
TEST_F(DiffSwitch, FolderOpenerGetsThePanesFolder) {
    difftest::TempFolder tmp;
    const std::string odd = tmp.path + "/v 1;$(x) -";
    std::filesystem::create_directories(odd);
    std::filesystem::create_directories(tmp.path + "/v2");
    const std::string a = tmp.Write("v 1;$(x) -/a.c", "l1\nl2\n");
    const std::string b = tmp.Write("v2/a.c", "l1\nnew\nl2\n");
    CDiffFrm frame;
    ASSERT_TRUE(frame.SetSourceFiles(a, b));
    frame.DiffWholeFiles();
    FolderOpener opener(tmp.path + "/config");
    EXPECT_TRUE(frame.LeftPane()->OnCommand(ZEP_ID_OPEN_SOURCE_FOLDER));
    EXPECT_TRUE(frame.RightPane()->OnCommand(ZEP_ID_OPEN_SOURCE_FOLDER));
    ASSERT_EQ(opener.started.size(), 2u);
    EXPECT_EQ(opener.started[0], (QStringList{"/opt/my opener/open", QString::fromStdString(odd)}));
    EXPECT_EQ(opener.started[1], (QStringList{"/opt/my opener/open", QString::fromStdString(tmp.path + "/v2")}));
}

// Find through the host (notification 10): from the left pane's cursor, the
// hit's text line shown at its display row in both panes and selected.
TEST_F(DiffSwitch, FindShowsTheHitInBothPanes) {
    diff_view view;
    view.resize(1000, 400);
    view.show();
    QApplication::processEvents();
    ZEPNotify_DifferViewPopUpSourceParam request;
    request.path1 = QString::fromStdString(difftest::Fixture("cmd.c"));
    request.path2 = QString::fromStdString(difftest::Fixture("cmd_edited.c"));
    request.line1 = 1;
    ZepDeliver<ZEP_NOTIFY_POPUP_DIFF_SOURCE>(view, std::vector{request});
    CDiffFrm* frame = view.Frame();
    ASSERT_FALSE(frame->Failed());
    const auto lines = difftest::ReadLines(difftest::Fixture("cmd.c"));
    int want = -1;
    for (std::size_t i = 0; i < lines.size() && want < 0; ++i)
        if (lines[i].find("cmd_status") != std::string::npos) want = int(i);
    ASSERT_GT(want, 0);
    const int row = frame->Comparison().side[0].rows.TextLineToDisplayLine(want);
    ASSERT_NE(row, want) << "fillers above the hit";
    boxes.clear();
    findParam find;
    find.text = QStringLiteral("CMD_STATUS");
    std::any f = find;
    view.OnZEPNotify(ZEP_NOTIFY_FIND, f);
    CFileItem* lt = frame->LeftPane()->Viewer().TextWindow();
    int column = 0, line = 0;
    lt->GetSelStart(column, line);
    EXPECT_EQ(line, row);
    EXPECT_EQ(column, int(lines[std::size_t(want)].find("cmd_status")));
    EXPECT_EQ(frame->LeftPane()->CursorRow(), row);
    EXPECT_EQ(frame->RightPane()->CursorRow(), row);
    EXPECT_EQ(frame->LeftPane()->TopLine(), frame->RightPane()->TopLine());
    EXPECT_TRUE(boxes.empty());
    // Case kept: no further hit to the end nor from the top, the not-found text.
    find.matchCase = true;
    f = find;
    view.OnZEPNotify(ZEP_NOTIFY_FIND, f);
    EXPECT_EQ(boxes, (std::vector<QString>{QStringLiteral("最後まで検索しました。先頭から検索しますか？"),
                                           QStringLiteral("\"文字列 'CMD_STATUS' が見つかりません\"")}));
    lt->GetSelStart(column, line);
    EXPECT_EQ(line, row) << "the hit stays selected";
}

}  // namespace
