// Whether a font draws every character of a text itself (no notdef box).
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>

inline bool NoMissingGlyph(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    for (const char32_t c : text.toUcs4())
        if (c != U' ' && !metrics.inFontUcs4(c)) return false;
    return true;
}
