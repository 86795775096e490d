// A symbol of build 1 and its counterpart of build 2.
#pragma once

struct ZpSymNode;

struct SymbolPair {
    const ZpSymNode* s1 = nullptr;
    const ZpSymNode* s2 = nullptr;
    // Name, attribute, size or type differ; else the parameter texts; else
    // the disassembly or source comparison says different.
    bool IsDifferent() const;
    static bool IsDifferent(const ZpSymNode& s1, const ZpSymNode& s2);
};
