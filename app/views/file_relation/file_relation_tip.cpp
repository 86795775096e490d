/*
 * Formats the counts of a file box as four aligned lines of text. FileNodeTipText pads the labels
 * first, then appends either one build's counts or both builds' counts side by side.
 */
#include "views/file_relation/file_relation_tip.h"

#include "framework/term_strings.h"
#include "platform/codepage.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace {

// The tip window measures in the bytes of the ANSI code page.
int AnsiLength(const QString& text) {
    return static_cast<int>(platform::FromUtf8(text.toStdString(), platform::Encoding::Cp932).size());
}

// Any negative count is shown as a dash, which is one character wide when the columns are
// measured.
QString Count(long long v) { return v < 0 ? QStringLiteral("-") : QString::number(v); }

std::array<long long, 4> Values(const FileTipCounts& c) { return {c.functions, c.undetected, c.globals, c.statics}; }

}  // namespace

QString FileNodeTipText(const FileTipCounts& build1, const FileTipCounts* build2) {
    std::array<QString, 4> labels = {LoadTermString(242), LoadTermString(118), LoadTermString(243),
                                     LoadTermString(244)};
    int width = 0;
    for (const QString& l : labels) width = std::max(width, AnsiLength(l));
    // With labels of 10 and 6 bytes, the shorter one gets 4 spaces.
    for (QString& l : labels) l += QString(width - AnsiLength(l), u' ');
    const auto v1 = Values(build1);
    QStringList lines;
    if (!build2) {
        for (std::size_t i = 0; i < labels.size(); ++i) lines << labels[i] + Count(v1[i]);
        return lines.join(u'\n');
    }
    const auto v2 = Values(*build2);
    int wide = 0;
    for (long long v : v2) wide = std::max(wide, static_cast<int>(Count(v).size()));
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const QString second = Count(v2[i]);
        // For build 2 counts of 7 and 120, wide is 3 and the 7 gets two spaces in front. Build 1's
        // bracketed count is not padded.
        lines << labels[i] + QString(wide - second.size(), u' ') + second + u'\u3000' + u'[' + Count(v1[i]) + u']';
    }
    return lines.join(u'\n');
}
