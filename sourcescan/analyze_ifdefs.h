// Keeps the pieces of a statement or function head that conditional
// directives split, and decides which pieces the grammar goes on with.
#pragma once

#include <string>

class SourceScanExpress;

class AnalyzeIfdefs {
public:
    AnalyzeIfdefs() = default;
    virtual ~AnalyzeIfdefs() = default;

    void SetAnalyzer(SourceScanExpress* owner) { owner_analyser = owner; }

    void ClearFuncIfdefFragment() { func_ifdef_fragment.clear(); }
    const std::string& GetFuncIfdefFragment() const { return func_ifdef_fragment; }
    void SetFuncIfdefFragment(const std::string& text) { func_ifdef_fragment = text; }
    void ClearParamIfdefFragment() { param_ifdef_fragment.clear(); }
    const std::string& GetParamIfdefFragment() const { return param_ifdef_fragment; }
    void ClearFuncIfdefFragmentToElse() { func_ifdef_fragment_to_else.clear(); }
    const std::string& GetFuncIfdefFragmentToElse() const { return func_ifdef_fragment_to_else; }

    void CheckDirective(const std::string& directive, int line, std::string& out, int kind);
    void AppendStatementItem(const std::string& soFar, const std::string& item, std::string& out);
    void AddStatementDirective(const std::string& soFar, std::string& out);
    void AddFuncItem(const std::string& soFar, const std::string& item, const std::string& pendingDeclaration);
    void AddFuncDirective(const std::string& soFar, std::string& pendingDeclaration, std::string& out, int unused,
                          int& typeline);
    void JoinFuncItem(const std::string& soFar, const std::string& item, std::string& out, bool flag);

    // The grammar's reset of the pending declaration.
    void ResetPending();

    // The statement text recorded around directives met inside a parenthesis.
    void SetDirectiveText(const std::string& text, std::string& out);
    void ClearDirectiveText() { directive_text.clear(); }

    std::string func_ifdef_fragment;
    std::string param_ifdef_fragment;
    std::string func_ifdef_fragment_to_else;
    std::string collected_items;
    bool fragment_pending = false;
    std::string else_fragment;
    bool restart_head = false;
    bool last_status_enabled = false;
    bool last_status_else_or_elif = false;
    bool collecting_items = false;
    SourceScanExpress* owner_analyser = nullptr;
    std::string directive_text;

private:
    // Maps the type of the last directive: 0 #ifdef/#if, 1 #ifndef, 2 #else,
    // 3 #elif, 4 none or #endif, 5 other.
    int LastKind() const;
    void MarkCurrentBranch();
};
