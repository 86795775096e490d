// The pattern matcher behind every wildcard option of the find requests.
#pragma once

#include <string_view>

class QString;

// "*" matches any run (also none), "?" one character; case-sensitive, on
// UTF-16 code units; true when the whole text matches the whole pattern.
bool WildcardMatch(std::u16string_view text, std::u16string_view pattern);
bool WildcardMatch(const QString& text, const QString& pattern);
