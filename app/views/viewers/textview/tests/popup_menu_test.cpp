/*
 * Checks which items the viewer's context menu keeps for each sort of text, which are grayed and
 * which carry a check mark. A case makes a PopupMenuPlan from a ProgramViewText or from the
 * arguments of a diff pane. Items() then loads a real CPopupMenu, applies the plan and reads the
 * result back from the QActions, so plan and application are tested together. The lists are
 * compared in menu order, so an item in the wrong place fails a case just as a wrong state does.
 * The second test reads item texts from a menu to which no plan was applied.
 */
#include "views/viewers/textview/popup_menu.h"
#include "framework/zep_commands.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The items left in the loaded menu: id, enabled, checked (separators left out).
struct Item {
    unsigned id;
    bool enabled, checked;
    bool operator==(const Item&) const = default;
};
// gtest calls this for a failed comparison, which then prints rows such as "id grayed checked"
// instead of the bytes of the struct.
void PrintTo(const Item& i, std::ostream* os) { *os << i.id << (i.enabled ? "" : " grayed") << (i.checked ? " checked" : ""); }

std::vector<Item> Items(const PopupMenuPlan& plan, bool selection) {
    CPopupMenu menu;
    EXPECT_TRUE(menu.Load(409, 0, nullptr));
    PopupMenuPlan p = plan;
    // Has to come before Apply, which carries the plan over to the actions. It writes to the plan,
    // hence the copy p.
    EnableCopy(p, selection);
    menu.Apply(p);
    std::vector<Item> out;
    for (QAction* a : menu.Popup()->actions())
        if (!a->isSeparator()) out.push_back({a->data().toUInt(), a->isEnabled(), a->isChecked()});
    return out;
}

TEST(PopupMenu, StatesOfTheModeItems) {
    ProgramViewText withCode;
    withCode.hasTable = withCode.sourceInfo = withCode.hasCode = true;
    ProgramViewText disassembly;
    disassembly.disassemblyFile = true;
    disassembly.kind = 3;
    ProgramViewText plain;
    // Plain text with a table of kind 2 grays the reload item; the "no table" case below differs
    // in just that item.
    plain.hasTable = plain.plainText = true;
    plain.tableKind = 2;
    struct Case {
        const char* name;
        PopupMenuPlan plan;
        bool selection;
        // In the diff pane cases the items of the current mode are checked and grayed together, so
        // the mode on show cannot be chosen again. The program view leaves its checked items
        // enabled.
        std::vector<Item> want;
    } cases[] = {
        {"source with code", PlanForProgramView(withCode), true,
         {{ZEP_ID_C_MODE, true, true}, {ZEP_ID_MIX_MODE_CURSOR, true, false}, {ZEP_ID_MIX_MODE_EXPANDED, true, false}, {ZEP_ID_ASM_MODE_CURSOR, true, false}, {ZEP_ID_ASM_MODE_EXPANDED, true, false},
          {ZEP_ID_TEXT_RELOAD, true, false}, {ZEP_ID_TEXT_COPY, true, false}, {ZEP_ID_OPEN_SOURCE_FOLDER, true, false}}},
        {"disassembly listing", PlanForProgramView(disassembly), false,
         {{ZEP_ID_C_MODE_SOURCE, true, false}, {ZEP_ID_MIX_MODE_SOURCE, true, false}, {ZEP_ID_ASM_MODE_CURSOR, true, true}, {ZEP_ID_ASM_MODE_EXPANDED, true, true}, {ZEP_ID_TEXT_RELOAD, true, false},
          {ZEP_ID_TEXT_COPY, false, false}, {ZEP_ID_OPEN_SOURCE_FOLDER, false, false}}},
        {"plain text of another kind", PlanForProgramView(plain), true,
         {{ZEP_ID_C_MODE, true, true}, {ZEP_ID_MIX_MODE_CURSOR, false, false}, {ZEP_ID_MIX_MODE_EXPANDED, false, false}, {ZEP_ID_ASM_MODE_CURSOR, false, false},
          {ZEP_ID_ASM_MODE_EXPANDED, false, false}, {ZEP_ID_TEXT_RELOAD, false, false}, {ZEP_ID_TEXT_COPY, true, false}, {ZEP_ID_OPEN_SOURCE_FOLDER, true, false}}},
        {"no table", PlanForProgramView(ProgramViewText{}), true,
         {{ZEP_ID_C_MODE, true, true}, {ZEP_ID_MIX_MODE_CURSOR, false, false}, {ZEP_ID_MIX_MODE_EXPANDED, false, false}, {ZEP_ID_ASM_MODE_CURSOR, false, false},
          {ZEP_ID_ASM_MODE_EXPANDED, false, false}, {ZEP_ID_TEXT_RELOAD, true, false}, {ZEP_ID_TEXT_COPY, true, false}, {ZEP_ID_OPEN_SOURCE_FOLDER, true, false}}},
        {"diff pane, source with code", PlanForDiffPane(1, true), false,
         {{ZEP_ID_C_MODE, false, true}, {ZEP_ID_ASM_MODE_CURSOR, true, false}, {ZEP_ID_ASM_MODE_EXPANDED, true, false}, {ZEP_ID_TEXT_COPY, false, false}, {ZEP_ID_OPEN_SOURCE_FOLDER, true, false}}},
        {"diff pane, source without code", PlanForDiffPane(1, false), true,
         {{ZEP_ID_C_MODE, false, true}, {ZEP_ID_ASM_MODE_CURSOR, false, false}, {ZEP_ID_ASM_MODE_EXPANDED, false, false}, {ZEP_ID_TEXT_COPY, true, false}, {ZEP_ID_OPEN_SOURCE_FOLDER, true, false}}},
        {"diff pane, disassembly", PlanForDiffPane(3, true), true,
         {{ZEP_ID_C_MODE, true, false}, {ZEP_ID_ASM_MODE_CURSOR, false, true}, {ZEP_ID_ASM_MODE_EXPANDED, false, true}, {ZEP_ID_TEXT_COPY, true, false}, {ZEP_ID_OPEN_SOURCE_FOLDER, true, false}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Items(c.plan, c.selection), c.want) << c.name;
}

TEST(PopupMenu, CSharpWordingOfTheCItems) {
    auto texts = [](bool csharp) {
        CPopupMenu menu;
        EXPECT_TRUE(menu.Load(409, 0, nullptr));
        if (csharp) menu.UseCSharpWording();
        std::vector<QString> out;
        for (QAction* a : menu.Popup()->actions()) {
            const unsigned id = a->data().toUInt();
            // A menu fresh from Load still holds both C items, while the plans above keep one of
            // the two. So three texts are expected, in menu order.
            if (id == ZEP_ID_C_MODE || id == ZEP_ID_C_MODE_SOURCE || id == ZEP_ID_MIX_MODE_CURSOR) out.push_back(a->text());
        }
        return out;
    };
    const std::vector<QString> plain = texts(false), csharp = texts(true);
    ASSERT_EQ(csharp.size(), 3u);
    EXPECT_EQ(csharp[0], QStringLiteral("C#表示モード"));
    EXPECT_EQ(csharp[1], QStringLiteral("C#表示モードでソースを表示"));
    EXPECT_EQ(csharp[2], plain[2]) << "only the C items";
    CPopupMenu none;
    // Index 0 of the same menu resource loads, index 3 has to be refused.
    EXPECT_FALSE(none.Load(409, 3, nullptr));
}

}  // namespace
