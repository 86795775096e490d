// The analyser's embedded helpers. Each holds only what the analyser shell
// needs so far; the scanner readers, the control-statement list, the #if
// tracking and the function-head analysis fill them in.
#pragma once

#include <cstdint>
#include <string>

class Option;
class SourceScanC;
class SourceScanExpress;

class AnalyzeFunction {
public:
    virtual ~AnalyzeFunction() = default;
    virtual void SetLastSentenceIsReturn(bool b, bool /*keep*/) { m_bLastSentenceIsReturn = b; }

    bool m_bLastSentenceIsReturn = false;
    int32_t m_funcNestNum = 0;
};

class AnalyzeFunctionC : public AnalyzeFunction {
public:
    // Whether the text is the head of a function definition.
    bool CheckFunctionDefine(const std::string& text, bool& flag1, bool& flag2);
};

class AnalyzeFunctionExpress : public AnalyzeFunctionC {
public:
    AnalyzeFunctionExpress(SourceScanExpress* owner, const Option* option)
        : m_owner(owner), m_option(option) {}
    // Also tells the branch of the innermost open #if chain how it ended.
    void SetLastSentenceIsReturn(bool b, bool keep) override;

    SourceScanExpress* m_owner;
    const Option* m_option;
};

class LineNoInfo {};

class ControlInformation {
public:
    void Initialize(SourceScanC* owner) { m_owner = owner; }
    SourceScanC* m_owner = nullptr;
};
