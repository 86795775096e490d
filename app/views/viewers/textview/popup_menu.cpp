/*
 * Works out the state of each context menu item as a PopupMenuPlan and then carries that plan out
 * on a loaded menu. The planning functions touch no widgets: they fill a map of item states and a
 * set of checked ids, where a later entry for an id replaces an earlier one. CPopupMenu must load
 * first, then Apply edits the pop-up's actions, and Track shows it and returns the chosen command
 * id. Until a load succeeds, the other steps do nothing.
 */
#include "views/viewers/textview/popup_menu.h"

#include "framework/command_actions.h"
#include "framework/term_strings.h"
#include "project/editor_commands.h"
#include "framework/zep_commands.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace {

// Apply rewrites the check mark of these ids only; a mode item missing here would never show as
// the current one.
constexpr unsigned kModeItems[] = {ZEP_ID_C_MODE, ZEP_ID_C_MODE_SOURCE, ZEP_ID_MIX_MODE_CURSOR, ZEP_ID_MIX_MODE_EXPANDED, ZEP_ID_MIX_MODE_PC, ZEP_ID_MIX_MODE_ASK, ZEP_ID_MIX_MODE_SOURCE, ZEP_ID_ASM_MODE_CURSOR, ZEP_ID_ASM_MODE_EXPANDED, ZEP_ID_ASM_MODE_PC, ZEP_ID_ASM_MODE_ASK};
constexpr unsigned kAlwaysDeleted[] = {ZEP_ID_MIX_MODE_PC, ZEP_ID_MIX_MODE_ASK, ZEP_ID_ASM_MODE_PC, ZEP_ID_ASM_MODE_ASK, ZEP_ID_TEXT_PROPERTIES};

void Set(PopupMenuPlan& plan, std::initializer_list<unsigned> ids, PopupItemState state) {
    for (unsigned id : ids) plan.items[id] = state;
}

}  // namespace

// Gives the mode items and the folder item a state for the kind of text. The two "_SOURCE" items
// are offered only for a disassembly, where they take the place of the plain C and mix items.
void SetModeItems(PopupMenuPlan& plan, PopupModeState state) {
    using S = PopupItemState;
    for (unsigned id : kAlwaysDeleted) plan.items[id] = S::Deleted;
    switch (state) {
        case PopupModeState::SourceWithoutCode:
            Set(plan, {ZEP_ID_C_MODE, ZEP_ID_OPEN_SOURCE_FOLDER}, S::Enabled);
            Set(plan, {ZEP_ID_MIX_MODE_CURSOR, ZEP_ID_MIX_MODE_EXPANDED, ZEP_ID_ASM_MODE_CURSOR, ZEP_ID_ASM_MODE_EXPANDED}, S::Grayed);
            Set(plan, {ZEP_ID_C_MODE_SOURCE, ZEP_ID_MIX_MODE_SOURCE}, S::Deleted);
            break;
        case PopupModeState::SourceWithCode:
            Set(plan, {ZEP_ID_C_MODE, ZEP_ID_MIX_MODE_CURSOR, ZEP_ID_MIX_MODE_EXPANDED, ZEP_ID_ASM_MODE_CURSOR, ZEP_ID_ASM_MODE_EXPANDED, ZEP_ID_OPEN_SOURCE_FOLDER}, S::Enabled);
            Set(plan, {ZEP_ID_C_MODE_SOURCE, ZEP_ID_MIX_MODE_SOURCE}, S::Deleted);
            break;
        case PopupModeState::Disassembly:
            Set(plan, {ZEP_ID_ASM_MODE_CURSOR, ZEP_ID_ASM_MODE_EXPANDED, ZEP_ID_C_MODE_SOURCE, ZEP_ID_MIX_MODE_SOURCE}, S::Enabled);
            Set(plan, {ZEP_ID_OPEN_SOURCE_FOLDER}, S::Grayed);
            Set(plan, {ZEP_ID_C_MODE, ZEP_ID_MIX_MODE_CURSOR, ZEP_ID_MIX_MODE_EXPANDED}, S::Deleted);
            break;
    }
}

// The old marks are erased first, so a second call with another kind leaves one mode checked. The
// cursor and expanded items of a mode are marked together, and a kind outside 1 to 3 marks
// nothing.
void CheckMode(PopupMenuPlan& plan, int listingKind) {
    for (unsigned id : {ZEP_ID_C_MODE, ZEP_ID_ASM_MODE_CURSOR, ZEP_ID_ASM_MODE_EXPANDED, ZEP_ID_MIX_MODE_CURSOR, ZEP_ID_MIX_MODE_EXPANDED}) plan.checked.erase(id);
    if (listingKind == 1) plan.checked.insert(ZEP_ID_C_MODE);
    if (listingKind == 2) plan.checked.insert({ZEP_ID_MIX_MODE_CURSOR, ZEP_ID_MIX_MODE_EXPANDED});
    if (listingKind == 3) plan.checked.insert({ZEP_ID_ASM_MODE_CURSOR, ZEP_ID_ASM_MODE_EXPANDED});
}

void EnableCopy(PopupMenuPlan& plan, bool selection) {
    plan.items[ZEP_ID_TEXT_COPY] = selection ? PopupItemState::Enabled : PopupItemState::Grayed;
}

// The order of the tests matters. A disassembly file comes with hasTable still false, so it has to
// be recognised before the test for a missing table, which would offer it the source modes.
PopupMenuPlan PlanForProgramView(const ProgramViewText& t) {
    PopupMenuPlan plan;
    if (t.disassemblyFile) {
        SetModeItems(plan, PopupModeState::Disassembly);
    } else if (!t.hasTable) {
        SetModeItems(plan, PopupModeState::SourceWithoutCode);
    } else if (t.plainText) {
        SetModeItems(plan, PopupModeState::SourceWithoutCode);
        if (t.tableKind != 1) plan.items[ZEP_ID_TEXT_RELOAD] = PopupItemState::Grayed;
    } else if (t.disassemblyTable) {
        SetModeItems(plan, PopupModeState::Disassembly);
    } else {
        SetModeItems(plan, t.sourceInfo && t.hasCode ? PopupModeState::SourceWithCode : PopupModeState::SourceWithoutCode);
    }
    CheckMode(plan, t.kind);
    return plan;
}

// Mix modes are taken out for a diff pane. In a source comparison the C item is checked but
// grayed, being the mode already shown, and the ASM items depend on hasCode. In any other kind
// only the way back to C is open.
PopupMenuPlan PlanForDiffPane(int listingKind, bool hasCode) {
    using S = PopupItemState;
    PopupMenuPlan plan;
    Set(plan, {ZEP_ID_TEXT_RELOAD, ZEP_ID_MIX_MODE_CURSOR, ZEP_ID_MIX_MODE_EXPANDED, ZEP_ID_TEXT_PROPERTIES, ZEP_ID_C_MODE_SOURCE, ZEP_ID_MIX_MODE_SOURCE, ZEP_ID_MIX_MODE_PC, ZEP_ID_MIX_MODE_ASK, ZEP_ID_ASM_MODE_PC, ZEP_ID_ASM_MODE_ASK}, S::Deleted);
    if (listingKind == 1) {
        Set(plan, {ZEP_ID_C_MODE}, S::Grayed);
        Set(plan, {ZEP_ID_ASM_MODE_CURSOR, ZEP_ID_ASM_MODE_EXPANDED}, hasCode ? S::Enabled : S::Grayed);
        Set(plan, {ZEP_ID_OPEN_SOURCE_FOLDER}, S::Enabled);
        plan.checked.insert(ZEP_ID_C_MODE);
    } else {
        Set(plan, {ZEP_ID_C_MODE, ZEP_ID_OPEN_SOURCE_FOLDER}, S::Enabled);
        Set(plan, {ZEP_ID_ASM_MODE_CURSOR, ZEP_ID_ASM_MODE_EXPANDED}, S::Grayed);
        CheckMode(plan, listingKind);
    }
    return plan;
}

// Both are defined here because the header only declares QMenu, and unique_ptr needs the full type
// to delete it.
CPopupMenu::CPopupMenu() = default;
CPopupMenu::~CPopupMenu() = default;

bool CPopupMenu::Load(unsigned menuId, int position, QWidget* parent) {
    m_menu.reset(ZepCommandTable::Instance().LoadMenu(menuId, parent));
    // The pop-up belongs to the menu just replaced, so the old pointer must go before any early
    // return.
    m_popup = nullptr;
    if (!m_menu) return false;
    const auto actions = m_menu->actions();
    if (position < 0 || position >= actions.size() || !actions[position]->menu()) return false;
    m_popup = actions[position]->menu();
    return true;
}

// Running it twice does no harm, as "C#表示" no longer contains the text being replaced.
void CPopupMenu::UseCSharpWording() {
    if (!m_popup) return;
    for (QAction* a : m_popup->actions()) {
        const unsigned id = a->data().toUInt();
        if (id != ZEP_ID_C_MODE && id != ZEP_ID_C_MODE_SOURCE) continue;
        QString t = a->text();
        t.replace(QStringLiteral("C表示"), QStringLiteral("C#表示"));
        a->setText(t);
    }
}

// Goes through a copy of the action list, so removing an action inside the loop is fine. A deleted
// item leaves the pop-up for good: a later plan cannot bring it back without a new Load.
void CPopupMenu::Apply(const PopupMenuPlan& plan) {
    if (!m_popup) return;
    for (QAction* a : m_popup->actions()) {
        const unsigned id = a->data().toUInt();
        // The menu's actions outlive it: start from the resource state.
        a->setEnabled(true);
        auto it = plan.items.find(id);
        if (it != plan.items.end()) {
            if (it->second == PopupItemState::Deleted) {
                m_popup->removeAction(a);
                continue;
            }
            a->setEnabled(it->second == PopupItemState::Enabled);
        }
        // Actions without an id, such as separators, read as 0 and are passed over. A mode item is
        // checkable only while it is checked, so the others stay ordinary items.
        if (id != 0 && std::find(std::begin(kModeItems), std::end(kModeItems), id) != std::end(kModeItems)) {
            a->setCheckable(plan.checked.count(id) != 0);
            a->setChecked(plan.checked.count(id) != 0);
        }
    }
}

// Blocks until the pop-up closes. 0 means that it was dismissed, that nothing is loaded or that
// the item has no id.
int CPopupMenu::Track(QWidget*, QPoint globalPos) {
    if (!m_popup) return 0;
    QAction* chosen = m_popup->exec(globalPos);
    return chosen ? int(chosen->data().toUInt()) : 0;
}

bool CPopupMenu::LoadForText(QWidget* parent) {
    if (!Load(409, 0, parent)) return false;
    UseCSharpWording();
    QString program, pattern;
    if (GetExternalEditorOption(program, pattern)) {
        auto* editor = new QAction(LoadTermString(94), m_popup);
        editor->setData(ZEP_ID_EXTERNAL_EDITOR);
        const auto actions = m_popup->actions();
        // Placed before the item at index 14 of the full menu, so this has to happen before Apply
        // removes items. A shorter menu gets it at the end, which is what a null position means to
        // insertAction.
        m_popup->insertAction(actions.size() > 14 ? actions[14] : nullptr, editor);
    }
    return true;
}
