// What the function and the variable lists share: the symbol and the name a
// row's text shows, the undetected-only filter and the selection their
// context menu was made for.
#pragma once

#include "views/kits/lists/list_rows.h"

class QCheckBox;

class CSymbolListView : public ZEPCListView {
    Q_OBJECT
public:
    using ZEPCListView::ZEPCListView;

    bool UndetectedOnly() const { return m_undetectedOnly != 0; }

protected:
    // The symbol a row's text is about; a pair's one row takes program's side.
    const ZpSymNode* TextSymbol(const tag_TreeDataCommon& row, const CZpProgram& program) const;
    // The symbol, program and name of a row's text. The name stays empty where
    // the row's twin names the pair; a pair that build 2 does not hold turns to
    // build 1's symbol and program. Names are demangled or as stored; the
    // right pane of a clone paired with its function names build 2's.
    const ZpSymNode* RowTextSymbol(const tag_TreeDataCommon& row, CZpProgram*& program, QString& name,
                                   bool demangled, bool rightPane = false) const;
    // Shows the switch in its check box and keeps it.
    void SetUndetectedOnly(bool on);

    std::uint32_t m_undetectedOnly = 0;
    QCheckBox* m_undetectedCheck = nullptr;
    // The selection state the menu was prepared for.
    bool m_menuPaneFlag = true;
    ListSelectedSymbol m_menuSymbol;
};
