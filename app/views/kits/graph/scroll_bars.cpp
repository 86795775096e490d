/*
 * Sets the range, steps and position of both bars alike.
 */
#include "views/kits/graph/scroll_bars.h"

#include <QScrollBar>

#include <algorithm>
#include <tuple>

void ApplyScrollRanges(QScrollBar* hBar, QScrollBar* vBar, int hMax, int hPage, int hPos, int vMax, int vPage, int vPos) {
    for (auto [bar, max, page, pos] : {std::tuple{hBar, hMax, hPage, hPos}, std::tuple{vBar, vMax, vPage, vPos}}) {
        // A max of 1000 with page 300 scrolls 0 to 700.
        bar->setRange(0, std::max(0, max - page));
        bar->setPageStep(std::max(1, page));
        bar->setSingleStep(1);
        // Comes after setRange, because the bar clamps its value to the range.
        bar->setValue(pos);
    }
}
