/*
 * Decides whether a symbol differs between the analysed and the comparison build. Record fields
 * are compared first, then the parameter texts of functions, and last the hook stored by
 * SetSymbolCodeDiff.
 */
#include "callgraph/symbol_pair.h"

#include <string>
#include <utility>

#include "core/load_hook.h"
#include "zp_error.h"
#include "zp_kind.h"
#include "zp_program.h"

void SetSymbolCodeDiff(SymbolCodeDiff diff) { LoadHook<SymbolCodeDiff>() = std::move(diff); }

// A pair with one side missing is not reported as different.
bool SymbolPair::IsDifferent() const { return s1 && s2 && IsDifferent(*s1, *s2); }

bool SymbolPair::IsDifferent(const ZpSymNode& a, const ZpSymNode& b) {
    if (!IsSameNameButClone(a, b) || a.attrId != b.attrId || a.size != b.size || a.typeId != b.typeId) return true;
    CZpProgram& p1 = ZPManager::Instance().Analysed();
    CZpProgram& p2 = ZPManager::Instance().Comparison();
    if (IsFunctionSymbolKind(a.kind) && IsFunctionSymbolKind(b.kind)) {
        auto params = [](CZpProgram& program, const ZpSymNode& s) {
            std::u16string text;
            try {
                // Without a reader the text stays empty, so two programs lacking one compare
                // equal.
                if (program.reader()) program.GetParamTypesText(s.m_Id, text);
            } catch (const ZEPException&) {
                // A function the build holds no record of has no parameter list.
                text.clear();
            }
            return text;
        };
        if (params(p1, a) != params(p2, b)) return true;
    }
    const SymbolCodeDiff& codeDiff = LoadHook<SymbolCodeDiff>();
    // An empty hook tests false, which leaves the pair equal.
    return codeDiff && codeDiff(a, b, p2);
}
