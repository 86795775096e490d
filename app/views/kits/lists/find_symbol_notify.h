// Asks the function list (or the class list) to find and show one symbol.
#pragma once

#include <cstdint>

// Only a function symbol (a non-zero name id of a function kind) is sent;
// `build1` picks the build whose list row is meant. True when sent.
bool PostFindSymbolNotification(std::uint64_t nameId, unsigned kind, bool build1, bool classList);
