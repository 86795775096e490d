// What the function, variable and recursive-function lists share on top of
// the common list: the context menu as plain entries, the rows of the
// selection, the pair positions of the selected row and small text helpers.
#pragma once

#include <QString>

#include <any>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/zep_notify_id.h"
#include "views/kits/lists/class_list_helpers.h"
#include "views/kits/menus/menu.h"
#include "core/zep_payload.h"

class QPoint;
class QWidget;

class ZEPCListView;
struct tag_TreeDataCommon;
struct ZpSymNode;


// The change word of a row type in a comparison line.
QString ListChangeWord(int rowType);

void GreyListMenuEntry(std::vector<MenuEntry>& entries, unsigned id);
// Inserts before the entry of that id (at its level); at the end when absent.
void InsertListMenuEntryBefore(std::vector<MenuEntry>& entries, unsigned before, MenuEntry entry);
// The text of 33029 once the exclusion list holds entries.
void UpdateExcludeMenuEntry(std::vector<MenuEntry>& entries);

// The association dialog of undetected functions and variables (its owner
// puts it in place): the caller's node id and name id.
std::function<void(std::uint64_t nodeId, std::uint64_t nameId)>& ListAssociationDialog();

// The rows of the selected items of the left or the right pane, in pane
// order; items without row are skipped.
std::vector<const tag_TreeDataCommon*> SelectedListRows(ZEPCListView& view, bool leftPane);
// The row's symbol of the menu rules: types 3 and 4 the side of the pane
// flag, types 2 and 6 build 2, the others build 1.
const ZpSymNode* MenuRowSymbol(const tag_TreeDataCommon& row, bool paneFlag);

// The undetected-only check box of a list's tool bar row, placed after the
// base's boxes; its caption term-swapped.
class QCheckBox;
QCheckBox* AddUndetectedOnlyCheck(ZEPCListView& view, unsigned caption, bool checked);
// Notifications 1 and 2: collect and show (unless the list waits for its
// own notification), lay the panes out, and the saved-copy mode by the file
// filter.
void OnListProjectOpened(ZEPCListView& view, bool collect);
// Notification 38 of a list with the undetected-only filter: "<title>" and
// "UnDetected_<title>" with the filter set, each answered to the frame.
void WriteUndetectedBatchPair(ZEPCListView& view, const ZEPNotify_CommandProcessParam& p,
                              const std::function<void(bool)>& filter);
// The context menu at the cursor; the chosen command, 0 for none.
unsigned ExecListMenu(QWidget* parent, const std::vector<MenuEntry>& entries, const QPoint& global);
// Notification to one observer, delivered at once.
template <ZEPNotifyID Id, class T>
void SendListNotify(const T& payload, int target) {
    ZEPSubject::Instance().Notify<Id>(payload, target, false, 0);
}

// The two builds' positions of the active pane's current row.
struct ListPairPosition {
    QString text1, text2;
    std::uint64_t source1 = 0, source2 = 0;
    int line1 = 0;
};
// False unless the current row is a pair whose positions are both known.
bool GetSelectedPairTexts(ZEPCListView& view, ListPairPosition& record);
// The diff of the current pair's two sources (false when there is no pair):
// the record carries the sources' ids, the symbols only choose among a type's files.
bool OpenDiffOfSelectedPair(ZEPCListView& view, bool build1First);
