// Fixtures of the main-frame tests: a private history file, templates of
// test views, and a frame made like the application makes it.
#pragma once

#include "framework/doc_templates.h"
#include "shell/main_frm.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_state_machine.h"
#include "core/zep_view.h"

#include <QDockWidget>
#include <QTabBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The pane's tab is the current one of its group, as the frame's tab bar has
// it (a pane in no group counts): a pane behind a tab is still "visible".
inline bool PaneTabInFront(const QMainWindow& frame, const QDockWidget* dock) {
    if (!dock) return false;
    for (QTabBar* bar : frame.findChildren<QTabBar*>(Qt::FindDirectChildrenOnly))
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabData(i).value<quintptr>() == reinterpret_cast<quintptr>(dock)) return i == bar->currentIndex();
    return frame.tabifiedDockWidgets(const_cast<QDockWidget*>(dock)).isEmpty();
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The history file lives in the configuration folder.
        hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
        ZEPStateMachine::ResetForTest();
        ProjectMode = 0;
    }
    void TearDown() override {
        frame.reset();
        ZepDocManager::Instance().Clear();
        if (hadConfig) qputenv("XDG_CONFIG_HOME", oldConfig);
        else qunsetenv("XDG_CONFIG_HOME");
        ZEPStateMachine::ResetForTest();
        ProjectMode = 0;
        g_bViewsRebuilding = false;
    }
    CMainFrame& MakeFrame() {
        frame = std::make_unique<CMainFrame>();
        EXPECT_TRUE(frame->LoadFrame(128));
        frame->resize(1100, 760);
        frame->show();
        return *frame;
    }
    QTemporaryDir dir;
    bool hadConfig = false;
    QByteArray oldConfig;
    std::unique_ptr<CMainFrame> frame;
};
