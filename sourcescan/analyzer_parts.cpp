#include "analyzer_parts.h"

#include "source_scan.h"

bool AnalyzeFunctionC::CheckFunctionDefine(const std::string& /*text*/, bool& flag1, bool& flag2)
{
    // No head is recognised until the function-head analysis is in.
    flag1 = false;
    flag2 = false;
    return false;
}

void AnalyzeFunctionExpress::SetLastSentenceIsReturn(bool b, bool keep)
{
    AnalyzeFunction::SetLastSentenceIsReturn(b, keep);
    if (!m_owner)
        return;
    if (IfdefStatus* latest = m_owner->GetIfdefStatusManager()->GetCurrentLatest())
        latest->m_lastSentenceIsReturn = b ? 1 : 0;
}
