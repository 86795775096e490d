/*
 * Matches text in a loop without recursion, going back only to the latest star. The part before
 * the first star is compared one to one; after it, each mismatch lets that star take one more
 * character.
 */
#include "shell/wildcard.h"

#include <QString>

bool WildcardMatch(const QString& text, const QString& pattern) {
    const QChar* t = text.constData();
    const QChar* tEnd = t + text.size();
    const QChar* p = pattern.constData();
    const QChar* pEnd = p + pattern.size();
    while (t != tEnd && (p == pEnd || *p != u'*')) {
        if (p == pEnd || (*p != u'?' && *p != *t)) return false;
        ++t;
        ++p;
    }
    const QChar* mark = nullptr;
    const QChar* restart = nullptr;
    while (t != tEnd) {
        // At the pattern's end the character taken is its terminator.
        const bool atEnd = p == pEnd;
        const QChar c = atEnd ? QChar() : *p;
        if (!atEnd) ++p;
        if (!atEnd && c == u'*') {
            if (p == pEnd) return true;
            mark = p;
            restart = t + 1;
        } else {
            const QChar tc = *t++;
            if (atEnd || (c != u'?' && c != tc)) {
                if (!mark) return false;
                // "aab" against "*ab" fails at the second 'a', then matches from there.
                p = mark;
                t = restart++;
            }
        }
    }
    while (p != pEnd && *p == u'*') ++p;
    // With the text used up, "a" against "a?" still has '?' left and fails.
    return p == pEnd;
}
