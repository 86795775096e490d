/*
 * Formats the tooltips of class and member nodes as plain text lines. Labels are padded to a
 * common width measured in encoded bytes rather than characters, so that the values line up. With
 * one build a line holds a single value; with two, a BuildHeader line names the builds and sets
 * the column widths that the value lines follow. A negative count stands for an unavailable one in
 * class tips and in two-build lines.
 */
#include "views/class_relation/class_relation_texts.h"

#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "views/kits/lists/list_export.h"

#include <QStringList>

#include <algorithm>

namespace {

// Callers pass plain differences, so a negative count simply means no blanks.
QString Blanks(int n) { return QString(std::max(0, n), u' '); }

// With width 10, a label of 6 bytes gets 4 blanks before the " : ".
QString Padded(const QString& label, int width) { return label + Blanks(width - Cp932Length(label)) + " : "; }

QString Value(long long v) { return v < 0 ? QStringLiteral("-") : QString::asprintf("%lld", v); }
// Both forms take 8 places: 42 gets six leading blanks, and the dash seven. The space flag always
// reserves a sign place, so the width holds up to seven digits.
QString Column(long long v) { return v < 0 ? QStringLiteral("       -") : QString::asprintf("% 8lld", v); }

// The two build names over the value columns, and the blanks that put each
// value under the end of its name.
struct BuildHeader {
    QString first = LoadTermString(61218), second = LoadTermString(61219);
    // The extra 3 covers the " : " that Padded adds to the labels below.
    QString Line(int labelWidth) const {
        return Blanks(labelWidth + 3) + Blanks(8 - Cp932Length(first)) + first + "|" +
               Blanks(8 - Cp932Length(second)) + second;
    }
    // Each column is as wide as its build name but at least 8: a name of 10 bytes puts 2 blanks
    // before the value, while one of 5 is itself padded by 3 in Line.
    QString Values(long long b1, long long b2) const {
        return Blanks(Cp932Length(first) - 8) + Column(b1) + "|" + Blanks(Cp932Length(second) - 8) + Column(b2);
    }
};

int WidthOf(const std::vector<QString>& labels) {
    int w = 0;
    for (const QString& l : labels) w = std::max(w, Cp932Length(l));
    return w;
}

}  // namespace

int Cp932Length(const QString& text) { return static_cast<int>(ListTextToFileBytes(text).size()); }

QString ClassTipTitle(const QString& name) {
    qsizetype cut = name.lastIndexOf(u'\\');
    if (cut < 0) cut = name.lastIndexOf(u'/');
    return cut < 0 ? name : name.mid(cut + 1);
}

QString ClassNodeTipText(const ClassTipCounts& b1, const ClassTipCounts* b2) {
    // The order must match that of values below, as labels and numbers are paired by index.
    const std::vector<QString> labels = {LoadTermString(9027), LoadTermString(9115), LoadTermString(9029),
                                         LoadTermString(9116)};
    const int width = WidthOf(labels);
    // The first line's sum is unavailable when the instance methods are.
    const auto values = [](const ClassTipCounts& c) {
        // An unavailable static count adds 0: 5 methods with -1 static give 5, with 2 static 7.
        return std::vector<long long>{c.methods < 0 ? -1 : c.methods + std::max(0LL, c.staticMethods),
                                      c.staticMethods, c.fields, c.staticFields};
    };
    const std::vector<long long> v1 = values(b1);
    QStringList lines;
    if (!b2) {
        for (std::size_t i = 0; i < labels.size(); ++i) lines << Padded(labels[i], width) + Value(v1[i]);
        return lines.join(u'\n');
    }
    const BuildHeader header;
    const std::vector<long long> v2 = values(*b2);
    lines << header.Line(width);
    for (std::size_t i = 0; i < labels.size(); ++i) lines << Padded(labels[i], width) + header.Values(v1[i], v2[i]);
    return lines.join(u'\n');
}

QString MemberNodeTipText(int kind, bool comparison, const MemberEdgeCounts& b1, const MemberEdgeCounts& b2) {
    const QString callers = LoadTermString(316), callees = LoadTermString(317);
    const int width = WidthOf({callers, callees});
    const auto plain = [&](const MemberEdgeCounts& c, bool both) {
        QString t = Padded(callers, width) + QString::asprintf("%lld", c.callers);
        if (both) t += "\n" + Padded(callees, width) + QString::asprintf("%lld", c.callees);
        return t;
    };
    // Odd kinds are variables, which have callers but no callees to show.
    const bool variable = kind % 2 != 0;
    if (!comparison) return plain(b1, !variable);
    // Kinds 0 to 3 show the first build, 4 and 5 the second, 6 and 7 both side by side. Kind 5,
    // for example, gives the single line with b2.callers.
    switch (kind) {
    case 0:
    case 2: return plain(b1, true);
    case 1:
    case 3: return plain(b1, false);
    case 4: return plain(b2, true);
    case 5: return plain(b2, false);
    case 6:
    case 7: {
        const BuildHeader header;
        QString t = header.Line(width) + "\n" + Padded(callers, width) + header.Values(b1.callers, b2.callers);
        if (kind == 6) t += "\n" + Padded(callees, width) + header.Values(b1.callees, b2.callees);
        return t;
    }
    // Any other kind falls back to the first build, as without a comparison.
    default: return plain(b1, !variable);
    }
}
