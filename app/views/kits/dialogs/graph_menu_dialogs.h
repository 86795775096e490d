// The dialogs the graph views' context menus open (hidden nodes 468, the
// report options 413, the undetected-function link 497), shared by the whole
// call graph and the impact graphs.
#pragma once

#include <cstdint>

class QWidget;

// Modal 468 over the graph of that kind (0 whole call graph, 1 an impact
// graph of key impactKey, 3 and 5 a file or class pair of that key); owner
// is the graph window, whose view is told.
void OpenHiddenNodeList(int graphKind, std::uint64_t impactKey, QWidget* owner);
// The same with the observer id of the view to tell (a pair window's host view).
void OpenHiddenNodeList(int graphKind, std::uint64_t impactKey, int ownerViewId);
// Modal 413 opened from origin (1 call graph view, 3 second call graph view).
void OpenCallGraphReportOptions(int origin);
// Modal 497 for the caller function of that symbol and name.
void OpenUndetectedFunctionLink(std::uint64_t symbolId, std::uint64_t nameId);

// 468 and 497 are the partial graphs' own dialogs: the program's
// registration puts that folder's openers here.
using HiddenNodeListOpener = void (*)(int graphKind, std::uint64_t impactKey, int ownerViewId);
using UndetectedFunctionLinkOpener = void (*)(std::uint64_t symbolId, std::uint64_t nameId);
void SetHiddenNodeListOpener(HiddenNodeListOpener open);
void SetUndetectedFunctionLinkOpener(UndetectedFunctionLinkOpener open);
