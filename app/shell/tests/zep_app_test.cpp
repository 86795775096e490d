#include "core/zep_app.h"
#include "core/zep_payload.h"

#include "framework/doc_templates.h"
#include "framework/message_box.h"
#include "logging/log.h"
#include "shell/tests/test_support.h"
#include "shell/main_frm.h"
#include "core/zep_state_machine.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"

#include <QDir>

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>
#include <any>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Observer 128 as the main frame: records the batch request and visibility.
class FakeFrame : public IZepMainFrame, public ZEPObserver {
public:
    FakeFrame() : ZEPObserver(ZEP_OBSERVER_MAINFRAME) {}
    ~FakeFrame() override { Unregister(); }
    bool LoadFrame(unsigned id) override {
        loadedId = id;
        return loadOk;
    }
    void ShowWindow(bool show) override { visible = show; }
    void UpdateWindow() override {}
    QObject* Window() override { return nullptr; }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (id != ZEP_NOTIFY_COMMAND_PROCESS_REQ) return;
        request = ZepPayload<ZEP_NOTIFY_COMMAND_PROCESS_REQ>(payload);
        requestThread = std::this_thread::get_id();
        ++requests;
    }
    bool loadOk = true;
    unsigned loadedId = 0;
    std::optional<bool> visible;
    std::optional<ZEPNotify_CommandProcessReqParam> request;
    std::thread::id requestThread;
    int requests = 0;
};

class FakeLifecycle : public ProjectLifecycle {
public:
    int ProjectNewCommon(const QString& name, const QString& parent, const QString& elf1, const QString& elf2,
                         bool commandLine) override {
        calls.push_back(QStringList{"new", name, parent, elf1, elf2, commandLine ? "cmd" : "ui"}.join('|'));
        if (opening) opening();
        return result;
    }
    int OpenProject(const QString& path) override {
        calls.push_back("open|" + path);
        if (opening) opening();
        return result;
    }
    std::function<void()> opening;
    int SaveProject() override { return 0; }
    void ViewUpdate() override {}
    void BuildVarAccessData() override {}
    std::vector<QString> calls;
    int result = 0;
};

class OutputStub : public ZEPObserver {
public:
    OutputStub() : ZEPObserver(ZEP_OBSERVER_OUTPUT) {}
    ~OutputStub() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (id == ZEP_NOTIFY_OUTPUT_MESSAGE) messages.push_back(ZepPayload<ZEP_NOTIFY_OUTPUT_MESSAGE>(payload));
    }
    std::vector<OutPutMessageParam> messages;
};

class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(base.isValid());
        ZepDocManager::Instance().Clear();
        app = std::make_unique<CZEPApp>();
        ZepAppServices s;
        s.createFrame = [this] {
            auto f = std::make_unique<FakeFrame>();
            frame = f.get();
            return f;
        };
        s.lifecycle = [this](IZepMainFrame&) { return &lifecycle; };
        s.localTime = [] {
            std::tm tm{};
            tm.tm_year = 2024 - 1900;
            tm.tm_mon = 4;
            tm.tm_mday = 6;
            tm.tm_hour = 1;
            tm.tm_min = 2;
            tm.tm_sec = 3;
            return tm;
        };
        s.exitProcess = [this](int code) { exitCode = code; };
        app->SetServices(std::move(s));
        SetMessageBoxHook([this](const QString& text, unsigned) {
            boxes.push_back(text);
            return ZEP_IDOK;
        });
    }
    void TearDown() override {
        SetMessageBoxHook(nullptr);
        app.reset();
        ZepDocManager::Instance().Clear();
    }
    // The program's own frame, which is also the project's lifecycle, as
    // main() wires them.
    void UseTheRealFrame() {
        ZepAppServices s;
        s.createFrame = [this] {
            auto f = std::make_unique<CMainFrame>();
            realFrame = f.get();
            return f;
        };
        s.lifecycle = [](IZepMainFrame& f) { return dynamic_cast<ProjectLifecycle*>(&f); };
        s.localTime = [] {
            std::tm tm{};
            tm.tm_year = 2024 - 1900;
            tm.tm_mon = 4;
            tm.tm_mday = 6;
            tm.tm_hour = 1;
            tm.tm_min = 2;
            tm.tm_sec = 3;
            return tm;
        };
        s.exitProcess = [this](int code) { exitCode = code; };
        app->SetServices(std::move(s));
    }
    QString B() const { return base.path(); }
    bool Run(const QStringList& args) {
        bool ok = app->InitInstance(args);
        QCoreApplication::processEvents();
        return ok;
    }

    QTemporaryDir base;
    std::unique_ptr<CZEPApp> app;
    FakeFrame* frame = nullptr;
    CMainFrame* realFrame = nullptr;
    FakeLifecycle lifecycle;
    OutputStub output;
    std::optional<int> exitCode;
    std::vector<QString> boxes;
};

}  // namespace

TEST_F(StartUpTest, ReportSwitchAloneDoesNothingAndShowsTheFrame) {
    UseTheRealFrame();
    EXPECT_TRUE(Run({"-r", "out"}));
    ASSERT_NE(realFrame, nullptr);
    EXPECT_EQ(app->MainFrame(), realFrame) << "the frame loaded (resource 128) and became the main frame";
    EXPECT_EQ(ProjectMode.load(), ZEP_MODE_NONE) << "-r without -p names no project: none is made or opened";
    EXPECT_TRUE(realFrame->m_BatchRequest.reportKinds.empty()) << "no project, so no batch request";
    EXPECT_TRUE(realFrame->isVisible()) << "no batch: the frame is shown for the user";
    EXPECT_FALSE(exitCode);
}

TEST_F(StartUpTest, TimestampIsAppendedToTheNewProjectName) {
    EXPECT_TRUE(Run({"-p", B() + "/demo", "-s", "a.elf", "-timestamp"}));
    ASSERT_EQ(lifecycle.calls.size(), 1u);
    // Object files named from the working folder reach the project by absolute path.
    EXPECT_EQ(lifecycle.calls[0], "new|demo_240506-010203|" + B() + "|" + QDir::current().absoluteFilePath("a.elf") + "||cmd");
    EXPECT_EQ(frame->requests, 0);
    EXPECT_EQ(frame->visible, true);
}

TEST_F(StartUpTest, ComparisonBatchMakesFoldersHidesFrameAndSendsRequest) {
    EXPECT_TRUE(Run({"-p", B() + "/demo", "-s", "a.elf", "-d", "b.elf", "-r", "Report", "-h", "HTML", "-performance"}));
    ASSERT_EQ(lifecycle.calls.size(), 1u);
    EXPECT_EQ(lifecycle.calls[0], "new|demo|" + B() + "|" + QDir::current().absoluteFilePath("a.elf") + "|" +
                                      QDir::current().absoluteFilePath("b.elf") + "|cmd");
    EXPECT_TRUE(std::filesystem::is_directory((B() + "/demo/Report").toStdString()));
    EXPECT_TRUE(std::filesystem::is_directory((B() + "/demo/HTML").toStdString()));
    EXPECT_EQ(frame->visible, false);
    ASSERT_EQ(frame->requests, 1);
    EXPECT_EQ(frame->requestThread, std::this_thread::get_id());
    const auto& r = *frame->request;
    EXPECT_EQ(r.reportKinds, (std::vector<unsigned>{2, 4}));
    EXPECT_TRUE(r.closeWhenDone);
    EXPECT_TRUE(r.performanceLog);
    EXPECT_TRUE(r.commandLine);
    EXPECT_EQ(r.projectName, "demo");
    EXPECT_EQ(r.listReportFolder, B() + "/demo/Report");
    EXPECT_EQ(r.callReportFolder, B() + "/demo/HTML/");
    EXPECT_TRUE(r.partialGraphs.empty());
    EXPECT_GE(r.seconds, 0.0);
    EXPECT_GT(r.workingSetBefore, 0u);
    EXPECT_GT(r.workingSetAfter, 0u);
    EXPECT_GT(r.virtualBefore, 0u);
    EXPECT_GT(r.virtualAfter, 0u);
}

TEST_F(StartUpTest, AbsoluteReportAndHtmlFoldersAreUsedUnchanged) {
    const QString r = B() + "/out/R", h = B() + "/out/H";
    EXPECT_TRUE(Run({"-p", B() + "/demo", "-s", "a.elf", "-r", r, "-h", h}));
    ASSERT_EQ(frame->requests, 1);
    EXPECT_EQ(frame->request->listReportFolder, r);
    EXPECT_EQ(frame->request->callReportFolder, h);
    EXPECT_TRUE(std::filesystem::is_directory(r.toStdString()));
    EXPECT_TRUE(std::filesystem::is_directory(h.toStdString()));
}

// While the project opens, the call graph view may already learn where the
// batch's report will go: the folder the request names later, and none
// when no report is asked or impact graphs are opened first.
TEST_F(StartUpTest, TheCallGraphReportFolderIsKnownWhileTheProjectOpens) {
    struct Case {
        QStringList args;
        bool known;
    };
    const QString absolute = B() + "/out/H";
    const Case cases[] = {
        {{"-p", B() + "/demo", "-s", "a.elf", "-r", "R", "-h", "HTML"}, true},
        {{"-p", B() + "/demo", "-s", "a.elf", "-h", absolute}, true},
        {{"-p", B() + "/demo", "-e", "-h", "HTML"}, true},
        {{"-p", B() + "/demo", "-s", "a.elf", "-g", "main", "1", "-h", "HTML"}, false},
        {{"-p", B() + "/demo", "-s", "a.elf", "-r", "R"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        TearDown();
        SetUp();
        std::optional<QString> duringOpen;
        lifecycle.opening = [&] { duringOpen = app->BatchCallGraphReportFolder(); };
        EXPECT_TRUE(Run(c.args));
        ASSERT_TRUE(duringOpen);
        ASSERT_EQ(frame->requests, 1);
        EXPECT_EQ(*duringOpen, c.known ? frame->request->callReportFolder : QString());
    }
}

TEST_F(StartUpTest, OpenWithPartialGraphRequests) {
    EXPECT_TRUE(Run({"-p", B() + "/demo", "-g", "a", "1", "-g", "b", "2"}));
    ASSERT_EQ(lifecycle.calls.size(), 1u);
    EXPECT_EQ(lifecycle.calls[0], "open|" + B() + "/demo");
    ASSERT_EQ(frame->requests, 1);
    EXPECT_EQ(frame->request->reportKinds, (std::vector<unsigned>{3}));
    EXPECT_EQ(frame->request->partialGraphs, (std::map<QString, QString>{{"a", "1"}, {"b", "2"}}));
    EXPECT_FALSE(frame->request->closeWhenDone);
    EXPECT_EQ(frame->visible, false);
}

TEST_F(StartUpTest, ReportKindsInFixedOrder) {
    EXPECT_TRUE(Run({"-p", B() + "/demo", "-e", "-g", "x", "1", "-h", "H", "-r", "R"}));
    ASSERT_EQ(frame->requests, 1);
    EXPECT_EQ(frame->request->reportKinds, (std::vector<unsigned>{2, 4, 3, 1}));
}

TEST_F(StartUpTest, FailingLifecycleExits255WithoutRequest) {
    UseTheRealFrame();
    // The real project cannot be made: its object file is not there.
    EXPECT_FALSE(Run({"-p", B() + "/demo", "-s", B() + "/missing.elf", "-r", "R"}));
    EXPECT_EQ(exitCode, 255) << "a batch whose project fails ends with 255";
    ASSERT_NE(realFrame, nullptr);
    EXPECT_TRUE(realFrame->m_BatchRequest.reportKinds.empty()) << "no project, so no report is asked for";
}

TEST_F(StartUpTest, ReportFolderThatCannotBeMadeIsReported) {
    {
        QFile file(B() + "/plain");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(Run({"-p", B() + "/demo", "-s", "a.elf", "-r", B() + "/plain/R"}));
    EXPECT_EQ(exitCode, 255);
    EXPECT_EQ(frame->requests, 0);
    ASSERT_TRUE(PumpUntil([&] { return !output.messages.empty(); }));
    EXPECT_EQ(output.messages[0].text, "システムエラーを検出しました");
    ASSERT_EQ(output.messages[0].details.size(), 1u);
    EXPECT_TRUE(output.messages[0].details[0].contains("plain")) << output.messages[0].details[0].toStdString();
    EXPECT_EQ(output.messages[0].level, 1);
    EXPECT_EQ(boxes, std::vector<QString>{"レポートが作成できませんでした。"});
}

TEST_F(StartUpTest, FrameThatCannotLoadEndsStartUp) {
    ZepAppServices s;
    s.createFrame = [this] {
        auto f = std::make_unique<FakeFrame>();
        f->loadOk = false;
        frame = nullptr;
        return f;
    };
    app->SetServices(std::move(s));
    EXPECT_FALSE(Run({}));
    EXPECT_EQ(app->MainFrame(), nullptr);
}

TEST_F(StartUpTest, LogsTempDriveAndVersion) {
    std::vector<std::string> lines;
    qlog::SetTestSink([&](int, std::string_view t) { lines.emplace_back(t); }, kLogInfo);
    UseTheRealFrame();
    EXPECT_TRUE(Run({}));
    qlog::ResetForTest();
    auto find = [&](const std::string& prefix) {
        for (auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return l;
        return std::string();
    };
    EXPECT_NE(find("TEMP Drive is         ：/"), "");
    EXPECT_NE(find("     File system name ："), "");
    EXPECT_EQ(find("     File system flags：").size(), std::string("     File system flags：").size() + 8);
    EXPECT_NE(find("     Volume name      ："), "");
    const std::string max = find("     Max component len：");
    ASSERT_NE(max, "");
    EXPECT_EQ(max.back(), '\n');
    EXPECT_EQ(find("Quarrin ("), "Quarrin (" + ZepProductVersion().toStdString() + ") started...\n");
}

// ---- document templates ----

TEST_F(StartUpTest, TemplatesRegisterInTableOrderWithSevenSlots) {
    app->RegisterDocTemplates();
    const unsigned expected[] = {130, 386, 360, 408, 408, 370, 9015, 9016, 9026, 644, 9096,  9023, 466,
                                 9087, 9089, 523, 447, 384, 390, 423,  451,  444,  446, 32970, 396};
    const auto& t = ZepDocManager::Instance().Templates();
    ASSERT_EQ(t.size(), std::size(expected));
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i]->ResourceId(), expected[i]) << i;
    EXPECT_TRUE(t[3]->BuildFlag());
    EXPECT_FALSE(t[4]->BuildFlag());
    const std::size_t slotRows[] = {3, 4, 5, 17, 19, 14, 15};
    for (int s = 0; s < CZEPApp::kSlotCount; ++s) EXPECT_EQ(app->Slot(s), t[slotRows[s]].get()) << s;
    EXPECT_FALSE(CZEPApp::IsHelpIndexEnabled());
}

TEST_F(StartUpTest, SourceDocumentIconsByBuildAndExtension) {
    app->RegisterDocTemplates();
    ZepDocManager::Instance().RegisterViewFactory(408, [](ZepDocument& d) { return new QLabel(d.PathName()); });
    struct Case {
        QString path;
        bool build1;
        unsigned icon;
    } cases[] = {{"a.H", true, 419}, {"b.h", true, 419}, {"a.c", true, 416},
                 {"a.H", false, 418}, {"b.h", false, 418}, {"a.c", false, 417}};
    for (const Case& c : cases) {
        ZepDocument* d = app->OpenSourceDocument(c.path, c.build1);
        ASSERT_NE(d, nullptr);
        auto* frame = qobject_cast<ZepFrame*>(d->parent());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->IconId(), c.icon) << c.path.toStdString();
        EXPECT_EQ(d->DocTemplate()->BuildFlag(), c.build1);
        EXPECT_EQ(d->DocTemplate()->IconId(), 408u) << "the template's icon is restored";
    }
    std::vector<ZepDocument*> docs;
    CollectOpenDocuments(docs);
    ASSERT_EQ(docs.size(), 6u);
    EXPECT_TRUE(docs[0]->DocTemplate()->BuildFlag()) << "templates in registration order";
    EXPECT_FALSE(docs[5]->DocTemplate()->BuildFlag());
}

TEST_F(StartUpTest, RowWithoutViewOpensNothingAndLogsOnce) {
    app->RegisterDocTemplates();
    std::vector<std::string> lines;
    qlog::SetTestSink([&](int, std::string_view t) { lines.emplace_back(t); });
    EXPECT_EQ(app->OpenDiffDocument("x"), nullptr);
    EXPECT_EQ(app->OpenDiffDocument("y"), nullptr);
    qlog::ResetForTest();
    std::size_t n = 0;
    for (auto& l : lines) n += l.find("template 370") != std::string::npos;
    EXPECT_EQ(n, 1u);
}

TEST_F(StartUpTest, FrameCreationReHostsAnExistingView) {
    app->RegisterDocTemplates();
    ZepDocTemplate* t = app->Slot(CZEPApp::kUml);
    auto* view = new QLabel("pane");
    auto* document = new ZepDocument(t, "uml");
    ZepFrame* frame = t->CreateNewFrame(document, view);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->View(), view);
    EXPECT_EQ(view->parentWidget(), frame);
    EXPECT_EQ(document->Views(), std::vector<QWidget*>{view});
    delete frame;
    EXPECT_TRUE(t->Documents().empty()) << "the frame owns its document";
}

#include "framework/command_actions.h"
#include "framework/zep_commands.h"

#include <QAction>

TEST_F(StartUpTest, HelpIndexIsAlwaysDisabled) {
    UseTheRealFrame();
    EXPECT_TRUE(Run({}));
    QAction* help = ZepCommandTable::Instance().Action(ZEP_ID_HELP_INDEX);
    help->setEnabled(true);
    ZepCommandTable::Instance().UpdateActions({help});
    EXPECT_FALSE(help->isEnabled());
    help->trigger();  // only a disabled action; nothing shows
    EXPECT_TRUE(boxes.empty());
    app->OnHelpIndex();
    EXPECT_EQ(boxes, std::vector<QString>{"工事中"});
}

#include "core/zep_output.h"

TEST_F(StartUpTest, LibraryExceptionGoesToTheOutputPaneWithNumberAndText) {
    try {
        ZP_SYM_RAISE(-2101);
    } catch (const ZEPException& e) {
        FormatExceptionMessage(e);
    }
    ASSERT_TRUE(PumpUntil([&] { return !output.messages.empty(); }));
    const auto& m = output.messages[0];
    EXPECT_TRUE(m.text.startsWith("[errinfo]\nErrNo. = -2101\n ErrMsg = ")) << m.text.toStdString();
    EXPECT_GT(m.text.size(), QString("[errinfo]\nErrNo. = -2101\n ErrMsg = ").size());
    ASSERT_EQ(m.details.size(), 1u);
    EXPECT_TRUE(m.details[0].startsWith("[detail]\n"));
    EXPECT_EQ(m.level, 1);
}

#include "platform/profile.h"

TEST_F(StartUpTest, ProfileRecentListAndEditPopUp) {
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", (B() + "/config").toUtf8());
    {
        platform::ProfileFile profile(platform::ConfigFolder() / "Quarrin.ini");
        for (int i = 1; i <= 5; ++i)
            ASSERT_TRUE(profile.WriteString("Recent File List", "File" + std::to_string(i), "/p/" + std::to_string(i)));
    }
    UseTheRealFrame();
    EXPECT_TRUE(Run({}));
    if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
    EXPECT_EQ(app->RecentFiles(), (QStringList{"/p/1", "/p/2", "/p/3", "/p/4"}));
    EXPECT_EQ(ZepCommandTable::Instance().ContextMenuId("編集"), 119u);
}

// ---- one version for the programs ----

TEST(ProgramVersion, SymprobePrintsTheFramesVersion) {
    const std::string exe = std::string(QUARRIN_BIN_DIR) + "/symprobe";
    ASSERT_TRUE(std::filesystem::exists(exe)) << exe;
    std::FILE* p = ::popen((exe + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
    const std::string version = ZepProductVersion().toStdString();
    // Four numbers, as a file version reads, and not empty.
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version;
    EXPECT_EQ(out.substr(0, out.find('\n')), "Symprobe version " + version);
}
