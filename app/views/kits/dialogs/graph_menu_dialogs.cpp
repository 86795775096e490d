/*
 * Forwards the graph menus' requests to their dialogs: two go through opener functions registered
 * at start-up, the report options dialog is built here. The setters must run first, as a request
 * without an opener does nothing.
 */
#include "views/kits/dialogs/graph_menu_dialogs.h"

#include "core/load_hook.h"
#include "core/zep_view.h"
#include "views/kits/reports/report_dialogs.h"

void SetHiddenNodeListOpener(HiddenNodeListOpener open) { LoadHook<HiddenNodeListOpener>() = open; }
void SetUndetectedFunctionLinkOpener(UndetectedFunctionLinkOpener open) {
    LoadHook<UndetectedFunctionLinkOpener>() = open;
}

// Walks up from the owner to the nearest widget with an observer and passes its id on; the id is 0
// when there is none or the owner is null.
void OpenHiddenNodeList(int graphKind, std::uint64_t impactKey, QWidget* owner) {
    // The view observer the graph window belongs to hears of the change.
    int ownerViewId = 0;
    for (QWidget* w = owner; w; w = w->parentWidget())
        if (ZEPViewObserver* o = GetViewObserver(w)) {
            ownerViewId = o->GetObserverID();
            break;
        }
    OpenHiddenNodeList(graphKind, impactKey, ownerViewId);
}

void OpenHiddenNodeList(int graphKind, std::uint64_t impactKey, int ownerViewId) {
    // The opener is fetched at each call, so a later registration takes effect at once.
    if (HiddenNodeListOpener open = LoadHook<HiddenNodeListOpener>()) open(graphKind, impactKey, ownerViewId);
}

void OpenCallGraphReportOptions(int origin) {
    CReportFunctioncallDlg dialog;
    dialog.SetOrigin(origin);
    dialog.DoModal();
}

void OpenUndetectedFunctionLink(std::uint64_t symbolId, std::uint64_t nameId) {
    if (UndetectedFunctionLinkOpener open = LoadHook<UndetectedFunctionLinkOpener>()) open(symbolId, nameId);
}
