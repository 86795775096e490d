#include "analyzer_parts.h"

#include "lexical_analyze.h"
#include "source_scan.h"

namespace {
FunctionDefineCheck& Check()
{
    static FunctionDefineCheck check;
    return check;
}
}  // namespace

void SetFunctionDefineCheckForTest(FunctionDefineCheck check) { Check() = std::move(check); }

bool AnalyzeFunctionC::CheckFunctionDefine(std::string& text, bool& flag1, bool& flag2)
{
    flag1 = false;
    flag2 = false;
    return Check() ? Check()(text, flag1, flag2) : CheckFunctionDefineMain(text, flag1, flag2);
}

std::string AnalyzeFunctionExpress::CurrentScopeName()
{
    return m_owner ? m_owner->GetCurrentScopeName() : std::string();
}

void AnalyzeFunctionExpress::SetLastSentenceIsReturn(bool b, bool keep)
{
    AnalyzeFunction::SetLastSentenceIsReturn(b, keep);
    if (!m_owner)
        return;
    if (IfdefStatus* latest = m_owner->GetIfdefStatusManager()->GetCurrentLatest())
        latest->m_lastSentenceIsReturn = b ? 1 : 0;
}

bool AnalyzeFunctionC::SetFuncBeginPreProcess(const std::string& text, const std::string& removeWord,
                                              std::string& name)
{
    std::string type, arg, className, declaration;
    name.clear();
    return SetFuncBeginPreProcessFull(text, removeWord, name, type, arg, className, declaration);
}
