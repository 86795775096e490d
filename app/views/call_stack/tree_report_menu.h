// The row menu of the tree report views (menu 410): which commands a row
// offers and which are grey follow from the mode, the selection and the
// row's symbols alone, so the menu is built as a function of them.
#pragma once

#include <cstdint>

class QMenu;
class QWidget;

struct TreeReportMenuState {
    bool comparison = false;      // two builds compared
    bool externalEditor = false;  // an external editor is configured
    bool callersSecondPane = false;  // a callers chain view with its second pane active
    bool source1 = false;  // the row's build-1 symbol has a definition file
    bool source2 = false;
    int selectedRows = 0;
    std::uint64_t symbol1 = 0;  // the row's symbols (0: none) and their kinds
    std::uint64_t symbol2 = 0;
    unsigned kind1 = 0;
    unsigned kind2 = 0;
    std::uint32_t nodeFlags = 0;  // the row's graph node flags
};

// The menu to show, its actions local to it (data: the command id), texts
// through the term swap; null when no row is selected.
QMenu* BuildTreeReportMenu(const TreeReportMenuState& state, QWidget* parent = nullptr);
