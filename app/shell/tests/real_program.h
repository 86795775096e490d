// The program as main() puts it together, for tests that open real builds:
// the application's templates with every view factory, the real frame, and a
// new project made the way the command line makes it.
#pragma once

#include "frame_fixture.h"

#include "core/zep_state_machine.h"
#include "project/function_diff_manager.h"
#include "project/project_manager.h"
#include "shell/project_lifecycle.h"
#include "views/function_call_view/view.h"
#include "views/view_registry.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include <QApplication>
#include <QTest>

#include <string>

class RealProgramTest : public FrameCommandTest {
protected:
    void SetUp() override {
        FrameCommandTest::SetUp();
        ResetProjectLifecycleServices();
        FunctionDiffManager::Instance().Reset();
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
        ZepDocManager::Instance().Clear();
        theApp().RegisterDocTemplates();
        RegisterViewFactories();
    }
    void TearDown() override {
        ProjectMode = 0;
        // As the program ends: the documents' windows first, then the frame
        // with the call graph their impact graphs belong to.
        ZepDocManager::Instance().Clear();
        frame.reset();
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        FunctionDiffManager::Instance().Reset();
        ResetProjectLifecycleServices();
        FrameCommandTest::TearDown();
    }
    // As the next start of the program: the frame gone, the builds closed,
    // the registries made anew and a new frame, with no project open.
    void RestartProgram() {
        EndProgram();
        theApp().RegisterDocTemplates();
        RegisterViewFactories();
        MakeFrame();
    }
    // As the program's end: the frame gone, the builds closed, the project
    // and documents forgotten.
    void EndProgram() {
        ZepDocManager::Instance().Clear();
        frame.reset();
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
        ProjectManager::Instance().Clear();
    }
    // The open's end as a user sees it: the call graph drawn and no dialog
    // of the open left.
    void WaitForTheOpenGraph() {
        auto* graph = frame->findChild<FunctionCallViewWindow*>();
        ASSERT_NE(graph, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return graph->View().graphPresent && !QApplication::activeModalWidget(); },
                                    60000));
    }
    // A progress dialog of the open may have held the activation and given
    // it to nobody when it closed: ask again until the frame has it.
    void WaitForTheFrameActive() {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (QApplication::activeWindow() != frame.get()) frame->activateWindow();
                return QApplication::activeWindow() == frame.get();
            },
            30000));
    }
    static QString Fixture(const char* path) { return QString::fromUtf8(QUARRIN_FIXTURES) + u'/' + QString::fromUtf8(path); }

    // As main() does for "-p DIR/NAME -s FILE [-d FILE]": the frame, then the
    // new project of the fixture objects (object2 empty: one build). The
    // first message box's text, when the project did not open, goes to why.
    int OpenNewProject(const char* name, const char* object1, const char* object2 = "", std::string* why = nullptr) {
        MakeFrame();
        const int result = frame->ProjectNewCommon(QString::fromUtf8(name), dir.path(), Fixture(object1),
                                                   *object2 ? Fixture(object2) : QString(), true);
        if (why && !boxes.empty()) *why = boxes[0].toStdString();
        return result;
    }
};
