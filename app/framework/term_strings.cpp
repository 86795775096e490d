/*
 * Answers lookups of texts by number from a hash that is filled once, on the first lookup, from a
 * text resource compiled into the program. When that resource cannot be opened the hash stays
 * empty for the rest of the run, so lookups give empty texts and the term swap changes nothing.
 * The swap reads its own word pairs from the same table.
 */
#include "framework/term_strings.h"

#include "logging/log.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>

// At global scope because Q_INIT_RESOURCE cannot be used inside a namespace.
static void InitResourcesOnce() {
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(quarrin); });
}

void InitQuarrinResources() { InitResourcesOnce(); }

namespace {

// An unknown escape keeps its backslash and letter, and a lone backslash at the end stays as it
// is.
QString Unescape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            QChar n = text[++i];
            if (n == u'n') out += u'\n';
            else if (n == u'r') out += u'\r';
            else if (n == u't') out += u'\t';
            else if (n == u'\\') out += u'\\';
            else if (n == u'"') out += u'"';
            else {
                out += c;
                out += n;
            }
        } else {
            out += c;
        }
    }
    return out;
}

const QHash<unsigned, QString>& Table() {
    static const QHash<unsigned, QString> table = [] {
        InitResourcesOnce();
        QHash<unsigned, QString> t;
        QFile file(QStringLiteral(":/quarrin/strings.txt"));
        if (!file.open(QIODevice::ReadOnly)) {
            WriteLog("string table missing");
            return t;
        }
        const QString all = QString::fromUtf8(file.readAll());
        for (const QString& line : all.split(u'\n')) {
            if (line.isEmpty() || line.startsWith(u'#')) continue;
            const qsizetype tab = line.indexOf(u'\t');
            // The number needs at least one character before the first tab; further tabs belong to
            // the text. A number given twice keeps its last text.
            if (tab <= 0) continue;
            bool ok = false;
            const unsigned id = line.left(tab).toUInt(&ok);
            if (ok) t.insert(id, Unescape(line.mid(tab + 1)));
        }
        return t;
    }();
    return table;
}

}  // namespace

QString LoadResString(unsigned id) { return Table().value(id); }
bool HasResString(unsigned id) { return Table().contains(id); }

bool ApplyTermSwap(QString& text) {
    struct Swap {
        QString from, to;
    };
    static const Swap swaps[3] = {{LoadResString(9019), LoadResString(9020)},
                                  {LoadResString(9021), LoadResString(9022)},
                                  {LoadResString(9094), LoadResString(9095)}};
    bool changed = false;
    for (const Swap& s : swaps) {
        // Every text contains the empty string, so a pair without a source word must be skipped
        // before replace() sees it.
        if (s.from.isEmpty() || !text.contains(s.from)) continue;
        text.replace(s.from, s.to);
        changed = true;
    }
    return changed;
}

QString LoadTermString(unsigned id) {
    QString text = LoadResString(id);
    ApplyTermSwap(text);
    return text;
}
