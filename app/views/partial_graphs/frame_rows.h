// What the partial graph frames share: the splitter of their two rows,
// filling the frame, and pixel sizes given at 96 DPI.
#pragma once

#include "controls/splitters.h"

#include <QVBoxLayout>
#include <QWidget>

inline int ScaledPixels(const QWidget* w, int pixels) { return int(pixels * (w->logicalDpiY() / 96.0)); }

// Rows never collapse; the id is the framework's first pane id.
inline CSplitterWndEx2* MakeFrameSplitter(QWidget* frame) {
    auto* splitter = new CSplitterWndEx2(Qt::Vertical, frame);
    splitter->setObjectName(QStringLiteral("59648"));
    splitter->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    return splitter;
}
