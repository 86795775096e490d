/*
 * Checks the tools page against the shared tool list, which each test fills for itself. Icon ids
 * go only to programs that exist, and edits reach the list when the page is destroyed, hence the
 * inner scopes before the list is read.
 */
#include "controls/tools_page.h"

#include "framework/icon_registry.h"

#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

TEST(ToolsPage, IconIdsSkipToolsWithoutIcon) {
    ToolList() = {CToolRec("sh", "sh"), CToolRec("none", "no-such-program-here"), CToolRec("ls", "/bin/ls")};
    UpdateToolIcons();
    std::vector<int> ids;
    for (const CToolRec& t : ToolList()) ids.push_back(t.iconId);
    // The missing program gets 0 and uses up no id, so the third tool follows with 8001.
    EXPECT_EQ(ids, (std::vector<int>{8000, 0, 8001}));
    EXPECT_TRUE(HasZepIcon(8000));
}

TEST(ToolsPage, EditsAndCommit) {
    ToolList() = {CToolRec("editor", "xdg-open"), CToolRec("diff", "meld")};
    {
        CCustomizePageTools page;
        ASSERT_EQ(page.List()->count(), 2);
        EXPECT_EQ(page.CommandEdit()->text(), "xdg-open");
        page.ArgumentsEdit()->setText("$(File)");
        page.List()->item(0)->setText("Editor");
        page.List()->setCurrentRow(1);
        EXPECT_EQ(page.CommandEdit()->text(), "meld");
        // A new line starts empty.
        auto* item = new QListWidgetItem("new", page.List());
        page.List()->setCurrentItem(item);
        // The item was added without a record; this call creates one, and without it the commit
        // would leave the line out.
        page.OnNewItem();
        EXPECT_EQ(page.CommandEdit()->text(), "");
        EXPECT_TRUE(page.CommandEdit()->isEnabled());
    }
    ASSERT_EQ(ToolList().size(), 3u);
    EXPECT_EQ(ToolList().front().title, "Editor");
    EXPECT_EQ(ToolList().front().arguments, "$(File)");
    EXPECT_EQ(ToolList().front().command, "xdg-open");
    EXPECT_EQ(ToolList().back().title, "new");
}

TEST(ToolsPage, DeletingEveryLineEmptiesTheList) {
    ToolList() = {CToolRec("a", "sh"), CToolRec("b", "ls")};
    {
        CCustomizePageTools page;
        // Row 0 is selected anew each time because deletion works on the current item.
        while (page.List()->count() > 0) {
            page.List()->setCurrentRow(0);
            page.OnDeleteItem();
        }
        EXPECT_FALSE(page.CommandEdit()->isEnabled());
        EXPECT_EQ(page.CommandEdit()->text(), "");
    }
    EXPECT_TRUE(ToolList().empty());
}

}  // namespace
