#include "views/common/graph_menu_dialogs.h"

#include "views/common/report_dialogs.h"

namespace {
HiddenNodeListOpener g_hiddenNodeListOpener = nullptr;
UndetectedFunctionLinkOpener g_undetectedFunctionLinkOpener = nullptr;
}  // namespace

void SetHiddenNodeListOpener(HiddenNodeListOpener open) { g_hiddenNodeListOpener = open; }
void SetUndetectedFunctionLinkOpener(UndetectedFunctionLinkOpener open) {
    g_undetectedFunctionLinkOpener = open;
}

void OpenHiddenNodeList(int graphKind, std::uint64_t impactKey, QWidget* owner) {
    if (g_hiddenNodeListOpener) g_hiddenNodeListOpener(graphKind, impactKey, owner);
}

void OpenCallGraphReportOptions(int origin) {
    CReportFunctioncallDlg dialog;
    dialog.SetOrigin(origin);
    dialog.DoModal();
}

void OpenUndetectedFunctionLink(std::uint64_t symbolId, std::uint64_t nameId) {
    if (g_undetectedFunctionLinkOpener) g_undetectedFunctionLinkOpener(symbolId, nameId);
}
