/*
 * Picks the symbol and name a list row shows from its row type, the build asked for and the
 * undetected-only state. RowTextSymbol starts from TextSymbol's choice and may then redirect both
 * symbol and program.
 */
#include "views/lists/symbol_list_view.h"

#include <QCheckBox>

#include "zp_program.h"

const ZpSymNode* CSymbolListView::TextSymbol(const tag_TreeDataCommon& row, const CZpProgram& program) const {
    switch (row.rowType) {
        case kListRowOneBuild: case kListRowDeleted: case kListRowChangedOld: return row.node1;
        case kListRowAdded: case kListRowChangedNew: return row.node2;
        case kListRowChangedPair: case kListRowEqualPair: return &program == &Build(0) ? row.node1 : row.node2;
        default: return nullptr;
    }
}

const ZpSymNode* CSymbolListView::RowTextSymbol(const tag_TreeDataCommon& row, CZpProgram*& program, QString& name,
                                                bool demangled, bool rightPane) const {
    const ZpSymNode* s = TextSymbol(row, *program);
    auto nameOf = [demangled](const ZpSymNode& n) {
        return QString::fromStdU16String(demangled ? CZpProgram::ZpDemangledNameText(n.nameId)
                                                   : std::u16string(CZpProgram::IdToStrW(n.nameId)));
    };
    switch (row.rowType) {
        case kListRowOneBuild: case kListRowAdded:
            if (s) name = nameOf(*s);
            break;
        case kListRowChangedPair: case kListRowEqualPair: case kListRowChangedOld:
            // The name is left untouched here, while the caller's program pointer is switched to
            // build 1 to match the returned symbol.
            if (IsBuild1Only(row)) {
                s = row.node1;
                program = &Build(0);
            } else if (s) {
                // A clone paired with its function of the other build
                // (f.part.0 and f): each pane names its own build's.
                const ZpSymNode* own = rightPane && row.rowType == kListRowChangedOld && row.node2 ? row.node2 : s;
                // Only the name follows the right pane; the returned symbol stays the row's own,
                // node1 for a kListRowChangedOld row.
                name = nameOf(*own);
            }
            break;
        case kListRowChangedNew:
            if (IsBuild2Only(row) && s) name = nameOf(*s);
            break;
        default: break;
    }
    return s;
}

void CSymbolListView::SetUndetectedOnly(bool on) {
    // The check box is optional. setChecked emits its signals on a change of state, before the
    // member below is set.
    if (m_undetectedCheck) m_undetectedCheck->setChecked(on);
    m_undetectedOnly = on ? 1 : 0;
}
