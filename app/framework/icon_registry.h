// Icons by resource id.
#pragma once

class QIcon;

void RegisterZepIcon(unsigned id, const QIcon& icon);
// The icon of that id, or a null icon.
QIcon ZepIcon(unsigned id);
bool HasZepIcon(unsigned id);
// The desktop theme's icon of a standard command (new, open, save, find,
// help, about, full screen) by its freedesktop name; a null icon for any
// other command or when no installed theme has one.
QIcon ZepThemeIcon(unsigned id);
