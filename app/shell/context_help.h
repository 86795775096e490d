// The manual: HTML pages beside the program, found by a topic map
// ("topics.map": a context id, a tab, a page name per line).
#pragma once

#include <QString>

#include <functional>

class QWidget;

enum : int { ZEP_HH_HELP_CONTEXT = 15, ZEP_HELP_TOPIC_FRAME = 100 };

// Opens the page of the topic; false when the manual, its map or the topic
// is missing. A manual that could not be read is read again next time.
bool LoadHtmlHelp(const QString& manualFolder, int command, int topic);

// The window's context id: its own, or its nearest dialog's, else the frame's.
int ContextHelpIdOf(const QWidget* window);

// The opener of a page (QDesktopServices by default); tests record it.
using HelpOpener = std::function<bool(const QString& url)>;
void SetHelpOpenerForTest(HelpOpener opener);
// Forgets the map, as at start-up.
void ResetHelpForTest();
