/*
 * Opens the dialogs and lists behind graph menu commands. Two of them go through openers kept in
 * LoadHook under their function type, so a call made before an opener is set does nothing, while
 * the report options dialog is created here directly.
 */
#include "views/common/graph_menu_dialogs.h"

#include "core/load_hook.h"
#include "views/common/report_dialogs.h"

void SetHiddenNodeListOpener(HiddenNodeListOpener open) { LoadHook<HiddenNodeListOpener>() = open; }
void SetUndetectedFunctionLinkOpener(UndetectedFunctionLinkOpener open) {
    LoadHook<UndetectedFunctionLinkOpener>() = open;
}

void OpenHiddenNodeList(int graphKind, std::uint64_t impactKey, QWidget* owner) {
    if (HiddenNodeListOpener open = LoadHook<HiddenNodeListOpener>()) open(graphKind, impactKey, owner);
}

void OpenCallGraphReportOptions(int origin) {
    CReportFunctioncallDlg dialog;
    dialog.SetOrigin(origin);
    dialog.DoModal();
}

void OpenUndetectedFunctionLink(std::uint64_t symbolId, std::uint64_t nameId) {
    if (UndetectedFunctionLinkOpener open = LoadHook<UndetectedFunctionLinkOpener>()) open(symbolId, nameId);
}
