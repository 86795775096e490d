// What the start-up puts in place: the project manager's exclusion-list
// calls reach the dialog, and the list views ask the real exclusion list.
#include <gtest/gtest.h>

#include <QTableView>

#include "callgraph/tests/table_fixture.h"
#include "dialog_support.h"
#include "project/project_manager.h"
#include "views/kits/lists/list_rows.h"
#include "views/kits/lists/symbol_list_support.h"
#include "views/partial_graphs/graphdialogs/delete_node_list_dlg.h"
#include "views/partial_graphs/graphdialogs/graph_dialogs.h"

namespace {

// Checks the connections made by InstallGraphDialogs: project manager calls open and show the
// exclusion dialog, and the list views' exclusion callbacks consult the list behind it. The
// fixture builds a group, node 50, with node 51 as its member, before installing. These
// connections are global, so TearDown deletes the dialog and puts the callbacks back.
class Installed : public TableTest {
protected:
    void SetUp() override {
        DialogApp();
        TableTest::SetUp();
        // Must be saved before InstallGraphDialogs replaces the callbacks.
        saved = ListExclusions();
        b1.Add(50, 57, "grp", 12);
        b1.groupOf[51] = b1.nodes[50];
        b1.Add(51, 14, "a", 12);
        InstallGraphDialogs();
    }
    void TearDown() override {
        // With false the call may return null, so a test that never opened the dialog has nothing
        // to delete.
        if (CDeleteNodeListDlg* d = TheDeleteNodeListDlg(false)) delete d;
        ProjectManager::Instance().SetDeleteNodeListDialog({});
        ListAssociationDialog() = {};
        ListExclusions() = saved;
        TableTest::TearDown();
    }
    ListExclusionServices saved;
};

TEST_F(Installed, TheManagerOpensTheDialogAndTheListsAskTheList) {
    ProjectManager& pm = ProjectManager::Instance();
    EXPECT_FALSE(pm.IsDeleteNodeListVisible());
    pm.AddDeleteNodeList({{NameIdOf("grp"), 50}});
    ASSERT_NE(TheDeleteNodeListDlg(false), nullptr);
    EXPECT_TRUE(pm.IsDeleteNodeListVisible());
    EXPECT_EQ(TheDeleteNodeList().displayOrder, std::vector<std::uint64_t>{NameIdOf("grp")});
    EXPECT_EQ(TheDeleteNodeListDlg(false)->List()->model()->rowCount(), 1);

    // Not applied yet: nothing is excluded; applied and marked: the group's member too.
    const ZpSymNode member = b1.nodes[51];
    EXPECT_FALSE(ListExclusions().isNodeExcluded(member, true));
    TheDeleteNodeList().applied = true;
    // Both the applied state and the entry's flag are set before exclusion is expected; node 51
    // then counts as excluded through its group.
    TheDeleteNodeList().entries[NameIdOf("grp")].flag = 1;
    EXPECT_TRUE(ListExclusions().isIdExcluded(NameIdOf("grp")));
    EXPECT_TRUE(ListExclusions().isNodeExcluded(member, true));
    EXPECT_FALSE(ListExclusions().fileFilterApplied());
    EXPECT_TRUE(bool(ListAssociationDialog()));

    // Hiding keeps the dialog object, and the manager's answer follows the window's visibility.
    TheDeleteNodeListDlg(false)->hide();
    EXPECT_FALSE(pm.IsDeleteNodeListVisible());
    pm.ShowDeleteNodeList();
    EXPECT_TRUE(pm.IsDeleteNodeListVisible());
}

}  // namespace
