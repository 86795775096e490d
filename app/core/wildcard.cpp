/*
 * Matches a whole text against a pattern with * and ?, case-sensitively and by UTF-16 code unit,
 * going back only to the latest star instead of recursing.
 */
#include "core/wildcard.h"

#include <QString>

bool WildcardMatch(std::u16string_view text, std::u16string_view pattern) {
    std::size_t t = 0, p = 0;
    std::size_t star = std::u16string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            if (p == pattern.size()) return true;  // the rest of the text at once
            resume = t;
        } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star != std::u16string_view::npos) {
            // Let the last star take one more character and try again.
            p = star + 1;
            // "aab" against "*ab": the star first takes nothing, 'a' fits, then 'a' meets 'b'; the
            // star takes one 'a' and "ab" fits.
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

bool WildcardMatch(const QString& text, const QString& pattern) {
    return WildcardMatch(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())),
                         std::u16string_view(reinterpret_cast<const char16_t*>(pattern.utf16()), std::size_t(pattern.size())));
}
