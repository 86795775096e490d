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
    // No head is recognised until the function-head analysis is in.
    return Check() ? Check()(text, flag1, flag2) : false;
}

void AnalyzeFunctionExpress::SetLastSentenceIsReturn(bool b, bool keep)
{
    AnalyzeFunction::SetLastSentenceIsReturn(b, keep);
    if (!m_owner)
        return;
    if (IfdefStatus* latest = m_owner->GetIfdefStatusManager()->GetCurrentLatest())
        latest->m_lastSentenceIsReturn = b ? 1 : 0;
}

bool AnalyzeFunctionC::SetFuncBeginPreProcess(const std::string& text, const std::string& /*removeWord*/,
                                              std::string& name)
{
    name.clear();
    std::size_t end = text.find('(');
    if (end == std::string::npos)
        return false;
    while (end > 0 && text[end - 1] == ' ')
        --end;
    std::size_t begin = end;
    while (begin > 0 && LexicalAnalyze::IsIdentifierChar(static_cast<unsigned char>(text[begin - 1])))
        --begin;
    name = text.substr(begin, end - begin);
    return !name.empty();
}
