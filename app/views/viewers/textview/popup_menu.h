// The context menu of the program and diff views (menu 409): which display
// modes are offered for the text under the cursor, grayed or taken out,
// and the current mode checked. The choice is a plain table; CPopupMenu
// applies it to the loaded menu.
#pragma once

#include <QPoint>

#include <map>
#include <memory>
#include <set>

class QMenu;
class QWidget;

enum class PopupItemState { Enabled, Grayed, Deleted };

struct PopupMenuPlan {
    std::map<unsigned, PopupItemState> items;  // items not named keep their state
    std::set<unsigned> checked;
};

enum class PopupModeState { SourceWithoutCode, SourceWithCode, Disassembly };

void SetModeItems(PopupMenuPlan& plan, PopupModeState state);
// Checks 32893 for kind 1, 32895 and 33125 for 2, 32899 and 33126 for 3.
void CheckMode(PopupMenuPlan& plan, int listingKind);
void EnableCopy(PopupMenuPlan& plan, bool selection);

// What the program view knows of the text under the cursor.
struct ProgramViewText {
    bool disassemblyFile = false;  // the disassembly pseudo-file
    bool hasTable = false;         // a listing table was found or made
    bool plainText = false;        // the table reads a text file of no program
    bool disassemblyTable = false;
    bool sourceInfo = false;       // the program's source information was found
    bool hasCode = false;          // either code flag of it
    int tableKind = 1;             // the table's listing kind
    int kind = 1;                  // the view's listing kind
};
PopupMenuPlan PlanForProgramView(const ProgramViewText& text);
// A diff pane: kind 1 a source comparison; code: the file has code (no table: true).
PopupMenuPlan PlanForDiffPane(int listingKind, bool hasCode);

class CPopupMenu {
public:
    CPopupMenu();
    ~CPopupMenu();
    // Menu `menuId`'s pop-up at `position`; false when there is none.
    bool Load(unsigned menuId, int position, QWidget* parent);
    // "C表示" becomes "C#表示" in 32893 and 32894.
    void UseCSharpWording();
    // The text views' menu 409, in C# wording, with the external editor's
    // item when one is set.
    bool LoadForText(QWidget* parent);
    void Apply(const PopupMenuPlan& plan);
    QMenu* Popup() const { return m_popup; }
    int Track(QWidget* owner, QPoint globalPos);

private:
    std::unique_ptr<QMenu> m_menu;
    QMenu* m_popup = nullptr;
};
