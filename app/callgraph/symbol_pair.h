// A symbol of build 1 and its counterpart of build 2.
#pragma once

#include <functional>

struct ZpSymNode;
class CZpProgram;

struct SymbolPair {
    const ZpSymNode* s1 = nullptr;
    const ZpSymNode* s2 = nullptr;
    // Name, attribute, size or type differ; else the parameter texts; else
    // the disassembly or source comparison says different.
    bool IsDifferent() const;
    static bool IsDifferent(const ZpSymNode& s1, const ZpSymNode& s2);
};

// The disassembly and source comparison of a pair (build 2's program given),
// as the symbol lists set them up; true when either says different. Unset,
// neither does.
using SymbolCodeDiff = std::function<bool(const ZpSymNode& s1, const ZpSymNode& s2, CZpProgram& build2)>;
void SetSymbolCodeDiff(SymbolCodeDiff diff);
