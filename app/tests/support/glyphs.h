// What the GUI tests ask of drawn text: the glyphs a font shapes it into.
#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QString>
#include <QTextLayout>

#include <vector>

namespace apptest {

// Glyph indexes of the text as the font shapes it; 0 is the missing glyph
// ("tofu"), which a machine without CJK fonts would show.
inline std::vector<quint32> GlyphIndexes(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<quint32> out;
    for (const QGlyphRun& run : layout.glyphRuns())
        for (quint32 g : run.glyphIndexes()) out.push_back(g);
    return out;
}

// The text shapes into at least one glyph and none is missing.
inline bool DrawsWithoutNotdef(const QString& text, const QFont& font) {
    const std::vector<quint32> glyphs = GlyphIndexes(text, font);
    for (quint32 g : glyphs)
        if (g == 0) return false;
    return !glyphs.empty();
}

}  // namespace apptest
