// Tables over the program objects of real fixture objects: build 1, and a
// copy of build 2 so that the two never share a path.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "callgraph/callgraph_table.h"
#include "framework/message_box.h"
#include "project/delete_node_list.h"
#include "project/project_manager.h"
#include "core/zep_state_machine.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

inline std::string Fixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

// A test calls Open first, then one of the table's build methods, and only then reads nodes
// through G, Named or AllNamed. The programs and the project settings are process-wide, so they
// are reset both before and after each test.
class RealBuild : public ::testing::Test {
protected:
    void SetUp() override {
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        ProjectManager::Instance().Clear();
        ZPManager::Instance().NodeRelationRules().m_rules.clear();
        TheDeleteNodeList().Clear();
        // Answers a message box with OK at once, so a build that raises one does not wait for a
        // user.
        SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDOK; });
    }
    void TearDown() override {
        // The table goes first, while the programs it was built from are still open; build 2 is
        // closed before build 1, which was given to it as partner.
        table.reset();
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        SetMessageBoxHook({});
        ProjectMode = ZEP_MODE_NONE;
        if (!build2Copy.empty()) {
            std::error_code ec;
            // With the error code a failed removal does not throw, so a leftover copy cannot fail
            // the test.
            std::filesystem::remove(build2Copy, ec);
        }
    }
    void Open(const std::string& build1, const std::string& build2 = {}) {
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        b1.Open(Fixture(build1));
        b1.StartAnalysis(false);
        if (!build2.empty()) {
            // The process id keeps test processes running side by side from overwriting each
            // other's copy: process 4711 with v2.elf writes callgraph-build2-4711-v2.elf.
            const std::string copy = ::testing::TempDir() + "callgraph-build2-" +
                                     std::to_string(::getpid()) + "-" +
                                     std::filesystem::path(build2).filename().string();
            std::filesystem::copy_file(Fixture(build2), copy,
                                       std::filesystem::copy_options::overwrite_existing);
            // Remembered only once the copy exists, as copy_file throws on failure; TearDown
            // removes just this path.
            build2Copy = copy;
            CZpParam param;
            // Build 1 is already open and analysed when build 2 receives it as partner.
            param.partner = &b1;
            CZpProgram& b2 = ZPManager::Instance().Comparison();
            b2.Open(copy, &param);
            b2.StartAnalysis(false);
        }
        table = std::make_unique<CCallGraphTable>();
    }
    // Needs an earlier Open, as the table is null until then.
    CGraphAttribute& G() { return *table->MainGraph(); }
    // The node whose display name (without the prefix a static name keeps) is the text.
    CGraphNode* Named(const std::string& name) {
        // Null when no node has the name. A second match fails the test, so names that may occur
        // twice belong in AllNamed.
        CGraphNode* found = nullptr;
        for (auto& [key, n] : G().nodes) {
            // The text can be null for an id without a name; such a node is passed over.
            const char16_t* t = CZpProgram::IdToStrW(n->nameId, true);
            if (t && QString::fromUtf16(t).toStdString() == name) {
                EXPECT_EQ(found, nullptr) << "two nodes named " << name;
                found = n.get();
            }
        }
        return found;
    }
    std::vector<CGraphNode*> AllNamed(const std::string& name) {
        std::vector<CGraphNode*> out;
        for (auto& [key, n] : G().nodes) {
            const char16_t* t = CZpProgram::IdToStrW(n->nameId, true);
            if (t && QString::fromUtf16(t).toStdString() == name) out.push_back(n.get());
        }
        return out;
    }
    std::unique_ptr<CCallGraphTable> table;
    std::string build2Copy;
};
