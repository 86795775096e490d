/*
 * Opens three graph menu dialogs, each built on the stack, given its inputs before DoModal and
 * gone when the function returns.
 */
#include "views/partial_graphs/graphdialogs/graph_menu_dialogs.h"

#include "core/zep_view.h"
#include "views/metrics/report_dialogs.h"
#include "views/partial_graphs/graphdialogs/hide_node_list_dlg.h"
#include "views/partial_graphs/graphdialogs/ufuncval_dlg.h"

#include <QWidget>

void OpenHiddenNodeList(int graphKind, std::uint64_t impactKey, QWidget* owner) {
    CHideNodeListDlg dialog;
    dialog.SetGraphKind(graphKind);
    dialog.m_ImpactGraphKey = impactKey;
    // The view observer the graph window belongs to hears of the change.
    for (QWidget* w = owner; w; w = w->parentWidget())
        if (ZEPViewObserver* o = GetViewObserver(w)) {
            // The nearest observer going up from owner wins. With a null owner or no observer the
            // id stays 0; the dialog uses it to find a caption for kinds 1, 3 and 5.
            dialog.m_OwnerViewId = o->GetObserverID();
            break;
        }
    dialog.DoModal();
}

void OpenCallGraphReportOptions(int origin) {
    CReportFunctioncallDlg dialog;
    dialog.SetOrigin(origin);
    dialog.DoModal();
}

void OpenUndetectedFunctionLink(std::uint64_t symbolId, std::uint64_t nameId) {
    CUFuncVal_dlg dialog;
    dialog.SetCallerFunction(symbolId, nameId);
    dialog.DoModal();
}
