// Icons by resource id.
#pragma once

class QIcon;

void RegisterZepIcon(unsigned id, const QIcon& icon);
// The icon of that id, or a null icon.
QIcon ZepIcon(unsigned id);
bool HasZepIcon(unsigned id);
