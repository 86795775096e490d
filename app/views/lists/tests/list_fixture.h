// Fixture of the list tests: the builds opened from real objects, the
// application mode, and a test view made through its initial update.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "framework/message_box.h"
#include "project/delete_node_list.h"
#include "project/project_manager.h"
#include "core/zep_state_machine.h"
#include "test_list_view.h"
#include "zp_standard_readers.h"

namespace listtest {

inline std::string Fixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

// Tests in this fixture open builds with Open or OpenPair, create a view with Make, then read
// results back as plain strings. The builds, options and exclusion list belong to the whole
// process, so SetUp clears what an earlier test may have left and TearDown clears again.
class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
        ProjectManager::Instance().Clear();
        TheDeleteNodeList().Clear();
        // The hook stands in for the user: it records the text of each message box and returns
        // `answer` at once, so no dialog blocks the run. It captures `this`, so TearDown has to
        // replace it before the fixture goes away.
        SetMessageBoxHook([this](const QString& text, unsigned) {
            questions.push_back(text);
            return answer;
        });
        auto& pm = ProjectManager::Instance();
        // Colours are set to fixed values so that no result depends on options stored outside the
        // test.
        pm.SetOptionForTest(opt::kListColourNormal, QStringLiteral("000000"));
        pm.SetOptionForTest(opt::kListColourChanged, QStringLiteral("FF9900"));
        pm.SetOptionForTest(opt::kListColourAdded, QStringLiteral("FF0000"));
        pm.SetOptionForTest(opt::kListColourDeleted, QStringLiteral("808080"));
        // Table symbols have no code to compare.
        pm.SetOption(opt::kCompareDisassembly, QStringLiteral("False"));
    }
    void TearDown() override {
        // Order matters here. The view goes first because its rows point at symbol nodes. The
        // comparison build is closed next because it was opened with a pointer to the analysed
        // build as its partner.
        view.reset();
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
        TheDeleteNodeList().Clear();
        SetMessageBoxHook({});
        ProjectMode = ZEP_MODE_NONE;
    }
    // One build (analysis) or two (comparison); build 2 is read from a copy
    // so that the two object paths differ even for one file.
    void Open(const std::string& build1, const std::string& build2 = {}) {
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        b1.Open(Fixture(build1));
        b1.StartAnalysis(false);
        ProjectMode = ZEP_MODE_ANALYZE;
        // A single build leaves the mode at ZEP_MODE_ANALYZE, and no copy is made.
        if (build2.empty()) return;
        // A folder of this test program's own: test programs run side by side.
        const std::string folder = ::testing::TempDir() + "lists-" + std::to_string(::getpid());
        std::filesystem::create_directories(folder);
        const std::string copy = folder + "/" + std::filesystem::path(build2).filename().string();
        // Overwriting is needed because several tests of one process copy the same build to the
        // same path. Without the option the second copy would throw.
        std::filesystem::copy_file(Fixture(build2), copy, std::filesystem::copy_options::overwrite_existing);
        CZpParam param;
        // The partner is a plain pointer to the first build, which is why build 1 is opened and
        // analysed before build 2 gets started.
        param.partner = &b1;
        CZpProgram& b2 = ZPManager::Instance().Comparison();
        b2.Open(copy, &param);
        b2.StartAnalysis(false);
        // The mode changes to comparison after both builds have been analysed, so a view made
        // afterwards finds the two builds ready.
        ProjectMode = ZEP_MODE_COMPARE;
    }
    void OpenPair() { Open("cmp/thumb-pair-v1.elf", "cmp/thumb-pair-v2.elf"); }
    // The fixture owns the view and hands out a reference. A second call destroys the previous
    // view, so references, rows and items from it must not be used again. The size is set before
    // OnInitialUpdate runs, so the first layout already has it.
    template <class View = TestListView> View& Make(int width = 900, int height = 500) {
        auto* v = new View();
        view.reset(v);
        v->resize(width, height);
        v->OnInitialUpdate();
        return *v;
    }
    // Row types and names of the current row set, in order: "name:type".
    std::vector<std::string> RowSummary() const {
        std::vector<std::string> out;
        for (const tag_TreeDataCommon& r : view->Rows())
            out.push_back(TestListView::Name(r.GetSymbol()).toStdString() + ":" + std::to_string(r.rowType));
        return out;
    }
    // Texts of the left pane's items in tree order, indented by level.
    std::vector<std::string> PaneTree(treelist::CTreeListCtrl& pane, bool skipFile = true) {
        std::vector<std::string> out;
        // Siblings are handled by the loop and children by recursion, so the call depth follows
        // the depth of the tree and not its length. A std::function is used because the lambda has
        // to call itself.
        std::function<void(treelist::HTREEITEM, int)> walk = [&](treelist::HTREEITEM item, int depth) {
            for (; item; item = pane.GetNextSiblingItem(item)) {
                const tag_TreeDataCommon* row = view->RowOf(pane, item);
                // Each level indents by two spaces, so a child at depth 1 prints as "  inner:4".
                // An item without a row, such as the file name item, prints its displayed text and
                // has no type suffix.
                out.push_back(std::string(size_t(depth) * 2, ' ') +
                              (row ? TestListView::Name(row->GetSymbol()).toStdString() + ":" +
                                         std::to_string(row->rowType)
                                   : QString::fromStdU16String(pane.Core()->DisplayText(std::uint32_t(item), 0))
                                         .toStdString()));
                walk(pane.GetChildItem(item), depth + 1);
            }
        };
        treelist::HTREEITEM first = pane.GetChildItem(treelist::TVI_ROOT);
        // The file name item is the first one under the root, so stepping to its sibling drops it.
        // A pane with nothing under the root gives an empty list.
        if (skipFile && first) first = pane.GetNextSiblingItem(first);
        walk(first, 0);
        return out;
    }
    // Returns the first match in row order. Both halves of a changed pair share a name, so a call
    // without a type finds the type-5 half, and the other half needs type 6. The result points
    // into the view's own rows and should not be kept across a new collection.
    const tag_TreeDataCommon* RowNamed(const std::string& name, int type = -1) const {
        for (const tag_TreeDataCommon& r : view->Rows())
            if (TestListView::Name(r.GetSymbol()).toStdString() == name && (type < 0 || r.rowType == type)) return &r;
        return nullptr;
    }
    // The row's index, found by pointer subtraction, is the key into the view's row-to-item map.
    // The result is 0 both when no row has the name and when the row exists but has no item, for
    // example because the filter hid it.
    treelist::HTREEITEM ItemOf(const std::string& name, int type = -1) const {
        const tag_TreeDataCommon* r = RowNamed(name, type);
        if (!r) return 0;
        auto it = view->RowItems().find(r - view->Rows().data());
        return it == view->RowItems().end() ? 0 : it->second;
    }

    std::unique_ptr<TestListView> view;
    // Message box texts in the order they came up. Tests clear it before the step whose reports
    // they want to count.
    std::vector<QString> questions;
    int answer = ZEP_IDOK;
};

}  // namespace listtest
