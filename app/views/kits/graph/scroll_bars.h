// The scroll bars of a graph window.
#pragma once

class QScrollBar;

// The graph views' scroll bars for a canvas of max pixels shown a page at
// a time, at the position given.
void ApplyScrollRanges(QScrollBar* hBar, QScrollBar* vBar, int hMax, int hPage, int hPos, int vMax, int vPage, int vPos);
