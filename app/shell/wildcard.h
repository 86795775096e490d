// The pattern matcher behind every wildcard option of the find requests.
#pragma once

class QString;

// "*" matches any run (also none), "?" one character; case-sensitive, on
// UTF-16 code units; true when the whole text matches the whole pattern.
bool WildcardMatch(const QString& text, const QString& pattern);
