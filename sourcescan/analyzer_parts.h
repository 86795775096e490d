// The analyser's embedded helpers. Each holds only what the analyser shell
// needs so far; the scanner readers, the control-statement list, the #if
// tracking and the function-head analysis fill them in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Option;
class SourceScanC;
class SourceScanExpress;
class AnalyzeFunctionC;

class AnalyzeFunction {
public:
    virtual ~AnalyzeFunction() = default;
    // The checked downcast, without dynamic_cast's walk on every call.
    virtual AnalyzeFunctionC* AsFunctionC() { return nullptr; }
    virtual void SetLastSentenceIsReturn(bool b, bool /*keep*/) { m_bLastSentenceIsReturn = b; }

    bool m_bLastSentenceIsReturn = false;
    int32_t m_funcNestNum = 0;
};

class AnalyzeFunctionC : public AnalyzeFunction {
public:
    AnalyzeFunctionC* AsFunctionC() override { return this; }
    // Whether the text is the head of a function definition; trims and cuts
    // the text in place.
    bool CheckFunctionDefine(std::string& text, bool& isLambda, bool& textEmptied);
    bool CheckFunctionDefineMain(std::string& text, bool& isLambda, bool& textEmptied);
    // The function name of a head.
    bool SetFuncBeginPreProcess(const std::string& text, const std::string& removeWord, std::string& name);
    // Splits an accepted head; className comes in as the class already known.
    bool SetFuncBeginPreProcessFull(const std::string& text, const std::string& removeWord, std::string& funcName,
                                    std::string& funcType, std::string& funcArg, std::string& className,
                                    std::string& declaration);
    virtual std::string CurrentScopeName() { return ""; }
    std::string GetLastClassName() const { return m_lastClassName; }

    std::string m_lastClassName;
};

class AnalyzeFunctionExpress : public AnalyzeFunctionC {
public:
    AnalyzeFunctionExpress(SourceScanExpress* owner, const Option* option)
        : m_owner(owner), m_option(option) {}
    // Also tells the branch of the innermost open #if chain how it ended.
    void SetLastSentenceIsReturn(bool b, bool keep) override;
    std::string CurrentScopeName() override;

    SourceScanExpress* m_owner;
    const Option* m_option;
};

// Scripted answers of CheckFunctionDefine for tests; an empty check runs the
// real one.
using FunctionDefineCheck = std::function<bool(std::string& text, bool& lambda, bool& emptied)>;
void SetFunctionDefineCheckForTest(FunctionDefineCheck check);

class LineNoInfo {};

#include "control_information.h"
