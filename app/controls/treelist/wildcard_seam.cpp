// Stand-in for the application framework's WildcardMatch until it lands:
// "*" any run (also none), "?" one character, everything else exact.
#include "controls/treelist/treelist_internal.h"

namespace treelist {

bool WildcardMatchSeam(const std::u16string& text, const std::u16string& pattern) {
    size_t t = 0, p = 0, starP = std::u16string::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starT = t;
        } else if (starP != std::u16string::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

}  // namespace treelist
