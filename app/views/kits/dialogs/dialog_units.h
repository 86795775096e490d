// Dialog templates' units on this screen: the template's font ("MS Shell
// Dlg" 8 pt there, the CJK UI font here) gives 1.5 x 1.625 pixels per unit
// at 96 DPI, scaled by the widget's logical DPI.
#pragma once

#include <QFont>
#include <QRect>
#include <QWidget>

inline QRect DialogUnitRect(const QWidget* w, int x, int y, int width, int height) {
    const double sx = 1.5 * w->logicalDpiX() / 96.0;
    const double sy = 1.625 * w->logicalDpiY() / 96.0;
    return QRect(int(x * sx), int(y * sy), int(width * sx), int(height * sy));
}

inline QSize DialogUnitSize(const QWidget* w, int width, int height) {
    return DialogUnitRect(w, 0, 0, width, height).size();
}

inline QFont DialogTemplateFont() {
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPointSize(8);
    return font;
}
