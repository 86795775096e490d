// Real objects as build 1 and build 2 of the call graph tests.
#pragma once

#include <QCoreApplication>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "callgraph/callgraph_table.h"
#include "framework/message_box.h"
#include "project/project_manager.h"
#include "shell/zep_state_machine.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

// For the tests that take replies posted to an object.
inline void EnsureCoreApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "app_callgraph_tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Opens the fixture as build 1 and, when asked, a copy of build2 (or of the
// same fixture) as build 2; CloseRealPrograms undoes it all.
inline void OpenRealPrograms(const std::string& build1, const std::string& build2 = {}) {
    ZpRegisterStandardReaders();
    ResetZpProgramGlobalsForTest();
    CCallGraphTable::ResetProcessStateForTest();
    ProjectManager::Instance().Clear();
    SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDOK; });
    const std::string fixtures = QUARRIN_FIXTURES;
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    b1.Open(fixtures + "/" + build1);
    b1.StartAnalysis(false);
    if (build2.empty()) return;
    const std::string copy =
        ::testing::TempDir() + "callgraph-copy-" + std::filesystem::path(build2).filename().string();
    std::filesystem::copy_file(fixtures + "/" + build2, copy, std::filesystem::copy_options::overwrite_existing);
    CZpParam param;
    param.partner = &b1;
    CZpProgram& b2 = ZPManager::Instance().Comparison();
    b2.Open(copy, &param);
    b2.StartAnalysis(false);
}

inline void CloseRealPrograms() {
    ZPManager::Instance().Comparison().Close();
    ZPManager::Instance().Analysed().Close();
    ResetZpProgramGlobalsForTest();
    CCallGraphTable::ResetProcessStateForTest();
    ProjectManager::Instance().Clear();
    SetMessageBoxHook({});
    ProjectMode = ZEP_MODE_NONE;
}
