// What the views of one pair of classes need without a window: the pair
// graph file's name, the detail pane's context menu (menu 501) and the texts
// of the pair's report page.
#pragma once

#include "views/kits/reports/report_html.h"
#include "views/kits/menus/menu.h"

#include <QString>

class CGraphNode;

// "クラス関連_<class 1>-<class 2><extension>" from the two class texts: each
// after its last "\" (else "/"), made fit for a file name, the whole capped
// to a file name's length with the extension kept.
QString ClassPairFileName(const QString& class1, const QString& class2, const QString& extension);

// The detail pane's menu for what lies under the pointer.
struct ClassPairMenuInput {
    bool comparison = false;
    const CGraphNode* row = nullptr;  // none beside the rows
    int rowColumn = 0;
    int selectedInColumn = 0;  // selected rows of the row's column
    bool rowSelected = false;
    int symbolKind = 0;        // library kind of the row's symbol (70 a property)
    bool movedRows = false;
};
std::vector<MenuEntry> PrepareClassPairMenu(const ClassPairMenuInput& in);

// The class pair page: its title, the class column headers, the member
// headers and the picture names (ClassGraph2_..., ClassGraph3_...).
PairReportTexts ClassPairReportTexts();
