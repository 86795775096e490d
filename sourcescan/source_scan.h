// The analyser of one source file and the F, C, S and V lines it prints.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analyze_ifdefs.h"
#include "analyzer_parts.h"
#include "ifdef_manager.h"
#include "lexical_analyze.h"
#include "fragment_markers.h"
#include "macro_table.h"
#include "option.h"

// (line, column), both from 1; line 0 is unset. Same layout as the packed
// 64-bit form (line in the low half) on this platform.
struct Position {
    int32_t line = 0;
    int32_t column = 0;
};

struct FunctionRecord {
    std::string text;
    Position begin;
    Position bodyBegin;
    Position end;  // unset while the function is open
    uint64_t depth = 0;
    std::vector<std::pair<std::string, int64_t>> macroUses;
    std::string macroText;
    // Opened in a branch that is not live: printed as "F/", never given the
    // live code's braces or macro uses.
    bool disabled = false;
    std::size_t chains = 0;  // conditional chains open at the head
    bool abandoned = false;  // its branch ended before its closing brace
};

struct CommentRecord {
    int32_t beginLine = 0;
    int32_t beginColumn = 0;
    int32_t endLine = 0;
    int32_t endColumn = 0;
    uint8_t flag = 0;  // the comment follows code on its first line
};

struct MemberRecord {
    int32_t line = 0;
    int32_t kind = 0;  // 0 field, 1 property, 2 delegate, 3 event, 4 indexer
    std::string name;
};

// Shared by a block, its scope-tree copies and the saved copies of #if branches.
using BlockName = std::shared_ptr<std::string>;

struct BlockInfo {
    int32_t m_type = 5;
    BlockName m_block_data;
    std::vector<std::string> parentclass;
    std::string templateDef;
    int32_t lineno = 0;
};

struct ScopeNode {
    BlockInfo block;
    std::vector<ScopeNode> children;
};

struct ClassNameEntry {
    std::string name;
    std::string templateDef;
    bool insideFunction = false;
};

// One saved analyser state of an #if chain.
struct IfdefSaveInfo {
    bool m_bSaved = false;
    std::vector<BlockInfo> m_blockInfo;
    std::vector<ClassNameEntry> m_classNames;
    std::vector<ScopeNode> m_namespaceScopes;
    std::vector<std::string> m_namespace_names;
    int32_t m_current_extern_block_num = 0;
    std::vector<ScopeNode> m_externScopes;
    std::vector<std::string> m_classBlockBegin;
    std::vector<MemberRecord> m_memberRecords;
};

// The block's name; "" when it holds no name record.
std::string BlockNameOf(const BlockInfo& block);

struct IfdefSavePair {
    IfdefSaveInfo saveAtIf;
    IfdefSaveInfo saveAtBranchEnd;
};

class SourceScan {
public:
    SourceScan() = default;
    SourceScan(const SourceScan&) = delete;
    SourceScan& operator=(const SourceScan&) = delete;

    virtual ~SourceScan();
    virtual void SetSourceFileName(const std::string& path);
    virtual void GetCurrentClassName(std::string& name) = 0;
    virtual void PushBlock(int lineno);
    virtual void PushClassName(const std::string& name, const std::string& templateDef);
    virtual void PopClassName(std::string& name);
    virtual void Initialize() {}
    virtual bool ReservedSlot1() = 0;
    virtual void CreateAnalyzeFunction() = 0;
    virtual IfdefStatusManager* GetIfdefStatusManager() { return nullptr; }
    virtual void AddIfdefFuncType(int /*ifdefWarningType*/, const std::vector<std::string>& /*names*/) {}
    virtual void ClearIfdefFuncTypes() {}
    virtual void MarkIfdefFuncType() {}
    virtual void GetIfdefStatusesWithFunction(std::vector<IfdefStatus*>& list) { list.clear(); }
    virtual bool GetEnableChainAtEndif() { return true; }
    virtual bool IsIfdefDisabled(int /*adjust*/, bool* /*flag*/) { return false; }
    virtual bool IsIfdefSuiteDisabled(bool /*adjust*/, bool* /*out1*/, bool* /*out2*/) { return false; }
    virtual bool IsIfdefNestDisabled(int /*nest*/, bool* /*flag*/) { return false; }
    virtual int GetIfdefSuiteCount() { return 0; }
    virtual bool HasAnyIfdefSuite() { return false; }
    virtual void WriteFunctionRecords() {}

    // File-name part of the source path, for error texts.
    std::string GetSourceFileName() const;

protected:
    std::string m_sourceFileName;
    const Option* m_option = nullptr;
    std::unique_ptr<AnalyzeFunction> m_analyzeFunction;
    std::vector<BlockInfo> m_blockInfo;
    std::vector<ClassNameEntry> m_classNames;
    IfdefStatusManager* m_ifdefStatusManager = nullptr;
};

class SourceScanC : public SourceScan {
public:
    SourceScanC(const Option* option, int charCode);
    ~SourceScanC() override;

    void GetCurrentClassName(std::string& name) override;
    // The checked downcast, without dynamic_cast's walk on every call.
    virtual SourceScanExpress* AsExpress() { return nullptr; }
    bool ReservedSlot1() override { return false; }
    void CreateAnalyzeFunction() override {}
    void Initialize() override;
    void WriteFunctionRecords() override;

    virtual bool PopBlock(const Position& position, int fileLine, bool& funcEnded);
    virtual bool PopBlockMain(const Position& position, int fileLine, bool& bNameSpaceBlock,
                              bool& funcEnded);
    virtual bool UpdateTopBlockInfo(int kind, const std::string& name, const std::string& parentclass,
                                    const std::string& templateDef);
    virtual bool SetDirective(const std::string& directive_param, int line);
    virtual bool SetFuncBegin(const std::string& text, const Position& begin,
                              const Position& bodyBegin, const std::string& removeWord,
                              const std::string& macroText, bool& bExcluded);
    virtual void SetFuncEnd(const std::string& return_statement, const Position& end, bool bSkip,
                            bool bTagNotInserted);
    virtual bool ReservedSlot2() { return true; }
    virtual void PushClassBlockBegin(const std::string& classBlockBegin);
    virtual std::size_t GetClassBlockBeginCount();
    virtual bool GetClassBlockBeginAndPop(std::string& text);
    virtual void SetLastSentenceIsReturn(bool b, bool keep);
    virtual void ResetLastSentenceIsReturn();
    virtual bool GetLastSentenceIsReturn();
    virtual bool CheckMacroIdentifier(const std::string& identifier, int line);
    // The scanner's parenthesis read-ahead.
    virtual bool GetFromCharInputAndAddFuncCallAndReturn(OneCharInput& input, std::string& text,
                                                         TokenPosition& position, bool& endOfInput,
                                                         bool& doubleParenthesis, int& dirType,
                                                         std::vector<CommentRecord>& comments);
    // Name of the scope the current declaration belongs to.
    virtual std::string GetCurrentScopeName();
    virtual bool ExpandMacroFunctions(const std::string& name, const std::string& argumentText,
                                      const Position& position);
    virtual bool IsTemplateType(const std::string& typestr, const std::string& templateDef);
    virtual void Clear();
    virtual void ReportBlockNestMismatch(int line, int fileLine);

    void AddMemberRecord(const std::string& name, int32_t line, int32_t kind);

    // Block-stack queries and helpers of the grammar.
    bool IsInsideFunctionBlock() const;
    bool IsAtDeclarationScope() const;
    bool HasTopBlockData(int unused) const;
    bool PopBlockAtLine(int line);
    static bool SplitStructUnionTag(const std::string& text, std::string& keyword, std::string& tag);
    static bool IsTypeTemplateParam(const std::string& templateDef, const std::string& typestr);
    ControlInformation& GetControlInformation() { return m_controlInformation; }
    std::string& GetLastPopBlockName() { return m_lastPopBlockName; }
    std::vector<std::string>& GetClassBlockBegins() { return m_classBlockBegin; }
    std::vector<ScopeNode>& GetExternScopes() { return m_externScopes; }
    std::vector<std::string>& GetNamespaceNames() { return m_namespace_names; }
    int32_t GetExternBlockCount() const { return m_current_extern_block_num; }
    // The "?" line and the control kind (1 if, 4 while, 5 for) the
    // parenthesis reader consults.
    void SetQuestionLine(int32_t line) { m_questionLineNo = line; }
    int32_t GetQuestionLine() const { return m_questionLineNo; }
    void SetPendingControlKind(int kind) { m_pendingControlKind = kind; }
    int GetPendingControlKind() const { return m_pendingControlKind; }
    // The check may trim and cut the text in place.
    bool IsFunctionDefineText(std::string& text, bool& flag1, bool& flag2);
    void AttachHeaderComments();
    void WriteCommentRecords();
    void WriteScopeRecords();
    void WriteMemberRecords();

    MacroTable& GetMacroTable() { return m_macroTable; }
    std::vector<FunctionRecord>& GetFunctionRecords() { return m_functionRecords; }
    std::vector<CommentRecord>& GetCommentRecords() { return m_commentRecords; }
    std::vector<MemberRecord>& GetMemberRecords() { return m_memberRecords; }
    std::vector<ScopeNode>& GetNamespaceScopes() { return m_namespaceScopes; }
    std::vector<BlockInfo>& GetBlockInfo() { return m_blockInfo; }
    bool IsCSharp() const { return m_bCSharp; }
    void SetCSharp(bool b) { m_bCSharp = b; }
    int GetCharCode() const { return m_charCode; }
    LexicalAnalyze& GetLexicalAnalyze() { return m_lexicalAnalyze; }
    AnalyzeIfdefs& GetAnalyzeIfdefs() { return m_analyzeIfdefs; }
    bool IsInPragmaAsm() const { return m_bInPragmaAsm; }
    void SetInPragmaAsm(bool b) { m_bInPragmaAsm = b; }
    std::vector<std::string>& GetInlineAsmFunctions() { return m_inlineAsmFunctions; }
    std::vector<ClassNameEntry>& GetClassNames() { return m_classNames; }
    AnalyzeFunction* GetAnalyzeFunction() { return m_analyzeFunction.get(); }

protected:
    std::vector<ScopeNode> m_namespaceScopes;
    std::vector<std::string> m_namespace_names;
    int32_t m_current_extern_block_num = 0;
    std::vector<ScopeNode> m_externScopes;
    std::vector<std::string> m_classBlockBegin;
    LexicalAnalyze m_lexicalAnalyze;
    LineNoInfo m_lineNoInfo;
    AnalyzeIfdefs m_analyzeIfdefs;
    ControlInformation m_controlInformation;
    std::string m_lastPopBlockName;
    int32_t m_grammarState = 0;  // the grammar's own
    std::vector<FunctionRecord> m_functionRecords;
    std::vector<CommentRecord> m_commentRecords;
    MacroTable m_macroTable;
    int m_charCode = 0;
    bool m_bInPragmaAsm = false;
    std::vector<std::string> m_inlineAsmFunctions;
    bool m_bCSharp = false;
    std::vector<MemberRecord> m_memberRecords;
    int32_t m_questionLineNo = 0;
    int m_pendingControlKind = 0;

    bool UpdateTopBlockInfoMain(int kind, const std::string& name, const std::string& parentclass,
                                const std::string& templateDef);
    bool PopBlockDetail(bool& bNameSpaceBlock, int line);
    void InsertScopeAtDepth(const ScopeNode& node);
};

class SourceScanExpress : public SourceScanC {
public:
    SourceScanExpress(const Option* option, int charCode);
    ~SourceScanExpress() override;

    SourceScanExpress* AsExpress() override { return this; }
    void Initialize() override;
    void CreateAnalyzeFunction() override;
    IfdefStatusManager* GetIfdefStatusManager() override { return &m_ifdefManager; }
    void ReportBlockNestMismatch(int line, int fileLine) override;
    bool IsTemplateType(const std::string& /*typestr*/, const std::string& /*templateDef*/) override
    {
        return false;
    }

    virtual bool DoAnalyze(const std::string& path);

    // One conditional directive: files it, and saves or restores the block
    // and scope state across the branches of its chain.
    bool CheckIfdef(const std::string& directiveDefine, int lineno, std::string& text, int unused,
                    IfdefStatus*& lastIfdefStatus);
    bool SetDirective(const std::string& directive_param, int line) override;
    void SaveInfoInIfdef(IfdefSaveInfo& record);
    bool RestoreInfoInIfdef(const IfdefSaveInfo& record);
    bool PopBlock(const Position& position, int fileLine, bool& funcEnded) override;
    bool SetFuncBegin(const std::string& text, const Position& begin, const Position& bodyBegin,
                      const std::string& removeWord, const std::string& macroText, bool& bExcluded) override;
    void SetFuncEnd(const std::string& return_statement, const Position& end, bool bSkip,
                    bool bTagNotInserted) override;
    bool CheckMacroIdentifier(const std::string& identifier, int line) override;
    // Heads of branches not live that a branch end at this chain depth or deeper leaves without a body.
    void AbandonDisabledFunctions(std::size_t chains);
    bool ExpandMacroFunctions(const std::string& name, const std::string& argumentText,
                              const Position& position) override;
    // The use's last line; the grammar passes it beside the first position.
    void SetMacroUseLastLine(int32_t line) { m_macroUseLastLine = line; }
    int32_t GetOpenFunctionCount() const { return m_openFunctionCount; }
    void GetCurrentIfdefSuiteAnalyzedParam(std::vector<AnalyzedParam>& list);

    void GetIfdefStatusesWithFunction(std::vector<IfdefStatus*>& list) override;
    bool GetEnableChainAtEndif() override { return m_ifdefManager.m_bEnableChainAtEndif; }
    bool IsIfdefDisabled(int adjust, bool* plainNumber) override;
    bool IsIfdefSuiteDisabled(bool adjust, bool* plainNumber, bool* indeterminate) override;
    bool IsIfdefNestDisabled(int nest, bool* plainNumber) override;
    int GetIfdefSuiteCount() override { return static_cast<int>(m_ifdefManager.GetOpenSuiteCount()); }
    bool HasAnyIfdefSuite() override { return !m_ifdefManager.GetAllSuites().empty(); }
    bool HasOpenIfdefSuite() const { return m_ifdefManager.GetOpenSuiteCount() > 0; }
    virtual bool IsIfdefStatusDecided();
    virtual bool IsCurrentIfdefEnableInCondition(bool& indeterminate);
    void AddIfdefFuncType(int ifdefWarningType, const std::vector<std::string>& names) override;
    void ClearIfdefFuncTypes() override { m_ifdefFuncTypes.clear(); }
    void MarkIfdefFuncType() override { m_bIfdefFuncTypeMarked = true; }

    // The analyser's queries of the current line (no chain open: false).
    int GetIfdefNestNum() const { return static_cast<int>(m_ifdefManager.GetOpenSuiteCount()); }
    bool IsIfdefDisable(bool adjust, bool* plainNumber, bool* indeterminate);
    bool IsCurrentIfdefDisable(bool adjust, bool* plainNumber);
    bool IsIfdefDisableFromNestNum(int nest, bool* plainNumber);

    // An #else of an undecided branch is undecided; otherwise not 0 and not 1.
    static bool IsIfdefIndeterminate(const IfdefStatus* status);

    std::vector<IfdefSavePair>& GetIfdefSaveStack() { return m_ifdefSaveStack; }
    bool IsRestoredInIfdef() const { return m_bRestoredInIfdef; }
    const std::map<int, std::set<std::string>>& GetIfdefFuncTypes() const { return m_ifdefFuncTypes; }
    SourceInfoItems& GetFunctionItems() { return m_functionItems; }
    // Resolves the markers of every function head once its records are complete.
    void ModifyFunctionSpecialCodeFromSourceItemInfos();

    // Analyses the file and prints its lines; false when nothing was printed.
    bool AnalyzeFile(const std::string& sourcePath, const Option& option);

private:
    IfdefStatusManager m_ifdefManager{true};
    // The function analyser's items, filled by the function-head analysis.
    SourceInfoItems m_functionItems;
    std::vector<IfdefSavePair> m_ifdefSaveStack;
    bool m_bRestoredInIfdef = false;
    std::map<int, std::set<std::string>> m_ifdefFuncTypes;
    bool m_bIfdefFuncTypeMarked = false;
    int32_t m_openFunctionCount = 0;
    Position m_disabledFuncBegin;
    int32_t m_macroUseLastLine = 0;
};

// The analyser the grammar and the scanner work on; DoAnalyze sets it.
extern SourceScanExpress* g_currentAnalyzer;

// True for .s and .asm sources in any letter case.
bool IsAssemblerFile(const std::string& path);

// Lets tests run a stand-in for the statement grammar; it must consume the
// input. An empty hook restores the grammar.
using ParseStatementsHook = std::function<void(SourceScanExpress&, std::FILE*)>;
void SetParseStatementsHookForTest(ParseStatementsHook hook);
