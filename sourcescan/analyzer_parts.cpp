#include "analyzer_parts.h"

bool AnalyzeFunctionC::CheckFunctionDefine(const std::string& /*text*/, bool& flag1, bool& flag2)
{
    // No head is recognised until the function-head analysis is in.
    flag1 = false;
    flag2 = false;
    return false;
}
