// A table over two fake builds, with options, rules, exclusion list, mode
// and the process-wide builder state as at start-up.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "callgraph/callgraph_table.h"
#include "fake_symbols.h"
#include "framework/message_box.h"
#include "logging/log.h"
#include "project/delete_node_list.h"
#include "project/project_manager.h"
#include "core/zep_state_machine.h"

// Gives each test a new table and puts the process-wide state back both before and after it, so
// that tests do not depend on their order. Tests fill b1 and b2, then work on the table, which
// holds pointers to both. Log lines and message boxes are caught by hooks that capture this
// fixture, so TearDown has to remove them.
class TableTest : public ::testing::Test {
protected:
    FakeSymbols b1, b2;
    std::unique_ptr<CCallGraphTable> table;
    std::vector<std::string> log;
    int boxes = 0;

    void SetUp() override {
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        ProjectManager::Instance().Clear();
        Rules().clear();
        TheDeleteNodeList().Clear();
        ProjectMode = ZEP_MODE_ANALYZE;
        SetMessageBoxHook([this](const QString&, unsigned) { return ++boxes, ZEP_IDOK; });
        qlog::SetTestSink([this](int, std::string_view m) { log.emplace_back(m); }, kLogDebug);
        // The old table goes before the fakes it points to are replaced, which matters when a test
        // calls SetUp again for its next row.
        table.reset();
        b1 = FakeSymbols();
        b2 = FakeSymbols();
        log.clear();
        table = std::make_unique<CCallGraphTable>();
        table->SetSymbols(&b1, &b2);
    }
    void TearDown() override {
        table.reset();
        qlog::ResetForTest();
        SetMessageBoxHook({});
        ProjectMode = ZEP_MODE_NONE;
        TheDeleteNodeList().Clear();
        Rules().clear();
        ProjectManager::Instance().Clear();
        CCallGraphTable::ResetProcessStateForTest();
    }
    static std::vector<std::string>& Rules() { return ZPManager::Instance().NodeRelationRules().m_rules; }
    static void Option(const ZepOption& key, bool on) {
        ProjectManager::Instance().SetOptionForTest(key, on ? "True" : "False");
    }
    // The reference belongs to the current table and dangles once SetUp or TearDown resets it.
    CGraphAttribute& G() { return *table->MainGraph(); }
    CGraphNode* Node(const char* name) { return G().FindNode(NameIdOf(name)); }
    bool Logged(const std::string& text) const {
        for (const auto& l : log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};
