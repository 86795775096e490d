/*
 * Turns a row's state into its popup menu by editing a private copy of a loaded menu, with
 * commands recognised by the id kept in each action's data. BuildTreeReportMenu copies the level,
 * inserts the editor entries, then removes or greys entries through Remove and Grey, which both
 * search with Find. The inserts come first because the later steps can only act on ids already in
 * the menu. Ids that are not found are skipped, so the rules may overlap freely.
 */
#include "views/call_stack/tree_report_menu.h"

#include "framework/command_actions.h"
#include "framework/term_strings.h"
#include "symlib/zp_kind.h"
#include "framework/zep_commands.h"

#include <QAction>
#include <QMenu>

#include <initializer_list>
#include <memory>
#include <utility>

namespace {

enum : unsigned {
    kSource1 = ZEP_ID_PROGRAM_VIEW,
    kSource2 = ZEP_ID_PROGRAM_VIEW_2,
    kDiff = ZEP_ID_PROGRAM_DIFF_VIEW,
    kEditor1 = ZEP_ID_EXTERNAL_EDITOR,
    kEditor2 = ZEP_ID_EXTERNAL_EDITOR_2,
    kMemberCallers = ZEP_ID_JUMP_MEMBER_CALLERS,
    kFunctionList1 = ZEP_ID_JUMP_FUNCTION_LIST,
    kFunctionList2 = ZEP_ID_JUMP_FUNCTION_LIST_2,
    kVariableList1 = ZEP_ID_JUMP_VARIABLE_LIST,
    kVariableList2 = ZEP_ID_JUMP_VARIABLE_LIST_2,
    kClassList1 = ZEP_ID_JUMP_CLASS_LIST,
    kClassList2 = ZEP_ID_JUMP_CLASS_LIST_2,
};

// Copies a loaded menu level with actions of its own, so that greying one
// here leaves the shared command actions as they are.
void CopyLevel(const QMenu& from, QMenu& to) {
    for (QAction* a : from.actions()) {
        if (a->isSeparator()) {
            to.addSeparator();
        } else if (QMenu* sub = a->menu()) {
            CopyLevel(*sub, *to.addMenu(sub->title()));
        } else {
            QAction* local = to.addAction(a->text());
            // The id is what Find and the caller recognise an action by; text and id are all that
            // the copy takes over.
            local->setData(a->data());
        }
    }
}

unsigned IdOf(const QAction* a) { return a->data().toUInt(); }

// The action of a command and the menu level that holds it.
std::pair<QMenu*, QAction*> Find(QMenu& menu, unsigned id) {
    // Depth first, and the action that opens a submenu is not itself compared with the id.
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) continue;
        if (QMenu* sub = a->menu()) {
            if (auto found = Find(*sub, id); found.second) return found;
        } else if (IdOf(a) == id) {
            return {&menu, a};
        }
    }
    return {nullptr, nullptr};
}

void Remove(QMenu& menu, std::initializer_list<unsigned> ids) {
    for (unsigned id : ids)
        if (auto [level, a] = Find(menu, id); a) {
            // Taken from the level that holds it, which may be a submenu and not `menu` itself.
            level->removeAction(a);
            delete a;
        }
}

void Grey(QMenu& menu, std::initializer_list<unsigned> ids) {
    for (unsigned id : ids)
        if (QAction* a = Find(menu, id).second) a->setEnabled(false);
}

bool IsCodeOrGroup(unsigned kind) { return IsFunctionSymbolKind(kind) || kind == 57 || kind == 58; }

}  // namespace

QMenu* BuildTreeReportMenu(const TreeReportMenuState& s, QWidget* parent) {
    if (s.selectedRows == 0) return nullptr;
    std::unique_ptr<QMenu> loaded(ZepCommandTable::Instance().LoadMenu(410));
    // The loaded menu must start with a popup; that popup's content becomes the row menu, and the
    // wrapper is freed on return.
    if (!loaded || loaded->actions().isEmpty() || !loaded->actions().front()->menu()) return nullptr;
    auto* menu = new QMenu(parent);
    CopyLevel(*loaded->actions().front()->menu(), *menu);

    if (s.externalEditor) {
        // Both editors go in front of the third action, in order: a, b, c becomes a, b, editor 1,
        // editor 2, c. With fewer than three actions value(2) is null and they are appended.
        QAction* before = menu->actions().value(2);
        for (unsigned id : {kEditor1, kEditor2}) {
            auto* a = new QAction(LoadTermString(id == kEditor1 ? 95 : 96), menu);
            a->setData(id);
            menu->insertAction(before, a);
        }
    }
    if (!s.callersSecondPane) Remove(*menu, {kMemberCallers});

    if (!s.source1) Grey(*menu, {kSource1, kEditor1});
    // The diff needs both sources: outside a comparison it is removed, inside one it is greyed as
    // soon as either source is missing.
    if (!s.comparison)
        Remove(*menu, {kSource2, kEditor2, kDiff});
    else if (!s.source2)
        Grey(*menu, {kSource2, kEditor2, kDiff});
    else if (!s.source1)
        Grey(*menu, {kDiff});

    // The list jumps need a single row; the kind and symbol rules below are skipped for several.
    if (s.selectedRows > 1) {
        Remove(*menu, {kFunctionList1, kVariableList1, kFunctionList2, kVariableList2, kClassList1, kClassList2});
        return menu;
    }
    // One build's kind is enough, so a row that is code in only one build still gets the function
    // lists.
    if (IsCodeOrGroup(s.kind1) || IsCodeOrGroup(s.kind2)) {
        Remove(*menu, {kVariableList1, kVariableList2});
    } else {
        Grey(*menu, {kMemberCallers});
        Remove(*menu, {kFunctionList1, kFunctionList2});
    }
    if (!s.comparison) Remove(*menu, {kFunctionList2, kVariableList2, kClassList2});
    if (s.symbol1 == 0) Grey(*menu, {kFunctionList1, kVariableList1, kClassList1});
    if (s.symbol2 == 0) Grey(*menu, {kFunctionList2, kVariableList2, kClassList2});
    if (s.kind1 == 70 || s.kind2 == 70) Remove(*menu, {kVariableList1, kVariableList2});
    // Either bit is enough: flags of 0x100 or of 0x200 both grey whatever jumps are left.
    if (s.nodeFlags & 0x300)
        Grey(*menu, {kFunctionList1, kFunctionList2, kVariableList1, kVariableList2, kClassList1, kClassList2});
    return menu;
}
