/*
 * Analyses one source file and prints what it found as records on standard output. AnalyzeFile
 * prepares the function analyser and the macro table, DoAnalyze runs the parser over the file, and
 * the Write methods then print the collected lists. During the parse, stacks hold the open blocks,
 * class names and scopes. CheckIfdef copies these at #if and puts them back at later branches, so
 * that braces opened in alternative branches are not counted twice. The scanner position, the last
 * error number and g_currentAnalyzer are globals, so one analysis runs at a time.
 */
#include "source_scan.h"

#include <algorithm>
#include <charconv>

#include <boost/filesystem/path.hpp>

#include "console.h"
#include "debug_stream.h"
#include "grammar_seam.h"
#include "my_errors.h"
#include "source_file.h"

// Set by DoAnalyze and not owned; the analyzer's destructor clears it.
SourceScanExpress* g_currentAnalyzer = nullptr;

namespace {

ParseStatementsHook& Hook()
{
    // Built on first use, so it is ready whatever the order in which static objects start. While
    // it is empty, DoAnalyze runs the real parser.
    static ParseStatementsHook hook;
    return hook;
}

// One record per line: line ends inside a text would split the record for
// the reader, and it cuts F lines at double quotes.
std::string OneLineText(const std::string& text, bool dropQuotes)
{
    // Each CR or LF becomes its own blank, so a CR LF pair leaves two.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r' || c == '\n')
            out.push_back(' ');
        else if (!(dropQuotes && c == '"'))
            out.push_back(c);
    }
    return out;
}

// The line goes out with its line end in one write: flushed per line.
void PrintLine(std::string& line)
{
    // The line end stays in the caller's string, so a caller that reuses it has to assign it anew.
    line.push_back('\n');
    WriteStdout(line);
}

// The named parameter is an lvalue, so this calls the overload above and not itself.
void PrintLine(std::string&& line) { PrintLine(line); }

// ",n" appended without a temporary string.
template <class Number>
void AppendField(std::string& line, Number n)
{
    // A 64-bit number takes at most 20 characters with its sign, so the conversion cannot run out
    // of room. to_chars writes no terminator, hence the end pointer.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    line.push_back(',');
    line.append(digits, end);
}

// Kinds 8 and 9 share a letter, and an unlisted kind prints a question mark.
const char* ScopeKindLetter(int32_t kind)
{
    switch (kind) {
    case 3: return "N";
    case 4: return "C";
    case 8:
    case 9: return "E";
    default: return "?";
    }
}

// An unlisted kind leaves its field empty, but the record keeps its commas.
const char* MemberKindLetter(int32_t kind)
{
    switch (kind) {
    case 0: return "F";
    case 1: return "P";
    case 2: return "D";
    case 3: return "E";
    case 4: return "I";
    default: return "";
    }
}

}  // namespace

// Returns a copy; a block without data has an empty name.
std::string BlockNameOf(const BlockInfo& block)
{
    return block.m_block_data ? *block.m_block_data : std::string();
}

namespace {

// Writes a node before its children and lengthens the name on the way down: A with child B and
// grandchild C gives A, A.B and A.B.C.
void WriteScopeNode(const ScopeNode& node, const std::string& qualified)
{
    PrintLine("S," + OneLineText(qualified, false) + "," + ScopeKindLetter(node.block.m_type) + "," +
              std::to_string(node.block.lineno));
    for (const ScopeNode& child : node.children)
        WriteScopeNode(child, qualified + "." + BlockNameOf(child.block));
}

}  // namespace

// An empty hook brings ParseStatements back.
void SetParseStatementsHookForTest(ParseStatementsHook hook) { Hook() = std::move(hook); }

// The extension is compared in lower case, so "X.ASM" matches too.
bool IsAssemblerFile(const std::string& path)
{
    const std::string ext =
        AsciiLowerCopy(boost::filesystem::path(path).extension().string());
    return ext == ".s" || ext == ".asm";
}

// ---- SourceScan

SourceScan::~SourceScan() = default;

void SourceScan::SetSourceFileName(const std::string& path) { m_sourceFileName = path; }

void SourceScan::PushBlock(int lineno)
{
    BlockInfo block;
    block.m_type = 5;
    // Gives the block an empty name at once rather than a null pointer.
    block.m_block_data = std::make_shared<std::string>();
    block.lineno = lineno;
    m_blockInfo.push_back(std::move(block));
}

// The flag is set when a block of type 2 is open at any depth, not just as the innermost.
// GetCurrentClassName stops at such a class.
void SourceScan::PushClassName(const std::string& name, const std::string& templateDef)
{
    bool insideFunction = false;
    for (const BlockInfo& b : m_blockInfo)
        if (b.m_type == 2)
            insideFunction = true;
    m_classNames.push_back({name, templateDef, insideFunction});
}

// With no class open, name keeps its old value.
void SourceScan::PopClassName(std::string& name)
{
    if (m_classNames.empty())
        return;
    name = m_classNames.back().name;
    m_classNames.pop_back();
}

// Drops the folders for use in messages: "src/a.c" gives "a.c".
std::string SourceScan::GetSourceFileName() const
{
    const std::size_t slash = m_sourceFileName.rfind('/');
    return slash == std::string::npos ? m_sourceFileName : m_sourceFileName.substr(slash + 1);
}

// ---- SourceScanC

SourceScanC::SourceScanC(const Option* option, int charCode)
{
    m_option = option;
    m_charCode = charCode;
    // Without options the shared error object keeps the name it had.
    if (option)
        g_myErrors.m_programName = option->m_programName;
    Clear();
    SourceScanC::Initialize();
}

SourceScanC::~SourceScanC() = default;

// Joins the names from the innermost class outwards: A, then B, gives "A::B". If B was pushed
// inside a function, the walk ends there and the result is "B", because the classes around the
// function do not qualify it.
void SourceScanC::GetCurrentClassName(std::string& name)
{
    name.clear();
    for (auto it = m_classNames.rbegin(); it != m_classNames.rend(); ++it) {
        if (!name.empty())
            name = "::" + name;
        name = it->name + name;
        if (it->insideFunction)
            break;
    }
}

// Runs in the constructor and again at the start of DoAnalyze, and ties both helpers to this
// analyzer.
void SourceScanC::Initialize()
{
    SS_TRACE("SourceScanC(IN)::Initialize ");
    m_lexicalAnalyze.Initialize(this);
    m_controlInformation.Initialize(this);
}

// Drops the function analyser; until CreateAnalyzeFunction makes a new one, the methods below that
// need it do nothing or answer false.
void SourceScanC::Clear()
{
    SS_TRACE("SourceScanC(IN)::Clear ");
    m_current_extern_block_num = 0;
    m_analyzeFunction.reset();
}

// The namespace flag that PopBlockMain reports is not passed on.
bool SourceScanC::PopBlock(const Position& position, int fileLine, bool& funcEnded)
{
    bool bNameSpaceBlock = false;
    return PopBlockMain(position, fileLine, bNameSpaceBlock, funcEnded);
}

// Ignores directives here; SourceScanExpress overrides it to follow conditional branches.
bool SourceScanC::SetDirective(const std::string& directive_param, int line)
{
    SS_TRACE("SourceScanC::SetDirective directive_param = " << directive_param << " line = " << line);
    return false;
}

bool SourceScanC::SetFuncBegin(const std::string&, const Position&, const Position&,
                               const std::string&, const std::string&, bool& bExcluded)
{
    // Written although nothing is recorded, so that the caller reads a defined value.
    bExcluded = false;
    return false;
}

void SourceScanC::SetFuncEnd(const std::string&, const Position&, bool, bool) {}

void SourceScanC::PushClassBlockBegin(const std::string& classBlockBegin)
{
    m_classBlockBegin.push_back(classBlockBegin);
}

std::size_t SourceScanC::GetClassBlockBeginCount() { return m_classBlockBegin.size(); }

// Takes the text pushed last; with none left it returns false and leaves text unchanged.
bool SourceScanC::GetClassBlockBeginAndPop(std::string& text)
{
    if (m_classBlockBegin.empty())
        return false;
    text = m_classBlockBegin.back();
    m_classBlockBegin.pop_back();
    return true;
}

// Has no effect while no function analyser exists, and GetLastSentenceIsReturn then answers false.
void SourceScanC::SetLastSentenceIsReturn(bool b, bool keep)
{
    if (m_analyzeFunction)
        m_analyzeFunction->SetLastSentenceIsReturn(b, keep);
}

void SourceScanC::ResetLastSentenceIsReturn() { SetLastSentenceIsReturn(false, false); }

bool SourceScanC::GetLastSentenceIsReturn()
{
    return m_analyzeFunction && m_analyzeFunction->m_bLastSentenceIsReturn;
}

bool SourceScanC::CheckMacroIdentifier(const std::string& identifier, int line)
{
    return IsMacroDefinedAt(m_macroTable, identifier, line);
}

bool SourceScanC::GetFromCharInputAndAddFuncCallAndReturn(OneCharInput& input, std::string& text,
                                                          TokenPosition& position, bool& endOfInput,
                                                          bool& doubleParenthesis, int& dirType,
                                                          std::vector<CommentRecord>& comments)
{
    return m_lexicalAnalyze.GetParenthesis(input, text, position, endOfInput, doubleParenthesis, dirType,
                                           comments, m_charCode);
}

bool SourceScanC::ExpandMacroFunctions(const std::string&, const std::string&, const Position&)
{
    return false;
}

void SourceScanC::ReportBlockNestMismatch(int /*line*/, int fileLine)
{
    // Message 18 has two pairs of file and line; the second is unknown here and gets fixed texts.
    // A fileLine of 12 is reported as 11.
    ReportErrorNow(18, GetSourceFileName(), std::to_string(fileLine - 1), "-Unknown file-",
                   "-Unknown num-");
}

// These records belong to the state that conditional branches save and restore, so members of a
// branch that is rolled back disappear with it.
void SourceScanC::AddMemberRecord(const std::string& name, int32_t line, int32_t kind)
{
    m_memberRecords.push_back({line, kind, Trim(name)});
}

// False also means that no function analyser exists or that it offers no C analyser, so
// AnalyzeFile creates one before it loads the macro file.
bool SourceScanC::IsFunctionDefineText(std::string& text, bool& flag1, bool& flag2)
{
    auto* analyzer = m_analyzeFunction ? m_analyzeFunction->AsFunctionC() : nullptr;
    if (!analyzer)
        return false;
    return analyzer->CheckFunctionDefine(text, flag1, flag2);
}

void SourceScanC::AttachHeaderComments()
{
    for (FunctionRecord& f : m_functionRecords) {
        const int32_t line = f.begin.line;
        // The list size stands for "no comment found".
        std::size_t found = m_commentRecords.size();
        for (std::size_t i = 0; i < m_commentRecords.size(); ++i)
            if (m_commentRecords[i].endLine == line - 1) {
                found = i;
                break;
            }
        if (found == m_commentRecords.size() || m_commentRecords[found].flag)
            continue;
        std::size_t at = found;
        while (at > 0 && m_commentRecords[at - 1].endLine == m_commentRecords[at].beginLine - 1 &&
               !m_commentRecords[at - 1].flag)
            --at;
        f.begin = {m_commentRecords[at].beginLine, m_commentRecords[at].beginColumn};
    }
}

void SourceScanC::WriteFunctionRecords()
{
    for (const FunctionRecord& f : m_functionRecords) {
        // An end line of 0 marks a function whose end was not recorded; it gets no record.
        if (f.end.line == 0)
            continue;
        // The text stands in double quotes, so the quotes inside it are dropped.
        std::string line = (f.disabled ? "F/,\"" : "F,\"") + OneLineText(f.text, true) + "\"";
        AppendField(line, f.begin.line);
        // Columns are kept from 1 and printed from 0, while lines stay counted from 1.
        AppendField(line, f.begin.column - 1);
        AppendField(line, f.bodyBegin.line);
        AppendField(line, f.bodyBegin.column - 1);
        AppendField(line, f.end.line);
        AppendField(line, f.end.column - 1);
        line += ',' + OneLineText(f.macroText, true) + ",";
        // The uses share one quoted field, such as "A:3,B:7", so that their commas do not split
        // it. Without uses the field is left empty after its comma.
        if (!f.macroUses.empty()) {
            line += '"';
            for (std::size_t i = 0; i < f.macroUses.size(); ++i) {
                if (i)
                    line += ',';
                line += OneLineText(f.macroUses[i].first, false) + ":" +
                        std::to_string(static_cast<uint64_t>(f.macroUses[i].second));
            }
            line += '"';
        }
        PrintLine(line);
    }
}

void SourceScanC::WriteCommentRecords()
{
    std::string line;
    for (const CommentRecord& c : m_commentRecords) {
        line.assign("C");
        AppendField(line, c.beginLine);
        AppendField(line, c.beginColumn - 1);
        AppendField(line, c.endLine);
        AppendField(line, c.endColumn - 1);
        PrintLine(line);
    }
}

// A top node carries the names of its parents itself: parents A and B with node C start the output
// at A.B.C.
void SourceScanC::WriteScopeRecords()
{
    for (const ScopeNode& node : m_namespaceScopes) {
        std::string qualified;
        for (const std::string& parent : node.block.parentclass)
            qualified += parent + ".";
        WriteScopeNode(node, qualified + BlockNameOf(node.block));
    }
}

void SourceScanC::WriteMemberRecords()
{
    for (const MemberRecord& m : m_memberRecords)
        PrintLine("V," + OneLineText(m.name, false) + "," + MemberKindLetter(m.kind) + "," +
                  std::to_string(m.line));
}

// ---- SourceScanExpress

SourceScanExpress::SourceScanExpress(const Option* option, int charCode)
    : SourceScanC(option, charCode)
{
    // Points to this object's own manager, so code using the pointer and code using the member see
    // the same state.
    m_ifdefStatusManager = &m_ifdefManager;
    m_analyzeIfdefs.SetAnalyzer(this);
}

SourceScanExpress::~SourceScanExpress()
{
    // A later analyzer may have taken over the global, and its entry must survive.
    if (g_currentAnalyzer == this)
        g_currentAnalyzer = nullptr;
}

void SourceScanExpress::Initialize()
{
    SS_TRACE("SourceScanExpress(IN)::Initialize ");
    SourceScanC::Initialize();
}

// Replaces a previous function analyser, so its state does not carry over into this run.
void SourceScanExpress::CreateAnalyzeFunction()
{
    m_analyzeFunction = std::make_unique<AnalyzeFunctionExpress>(this, m_option);
}

// Message 17 has room for just one file and line, unlike the one the base class reports.
void SourceScanExpress::ReportBlockNestMismatch(int /*line*/, int fileLine)
{
    ReportErrorNow(17, GetSourceFileName(), std::to_string(fileLine - 1));
}

// Succeeds when the file opened and no error was reported while parsing. A MyException is reported
// here and turned into false; other exceptions pass to the caller once the file is closed.
bool SourceScanExpress::DoAnalyze(const std::string& path)
{
    SS_TRACE("SourceScanExpress::DoAnalyze(IN) path = " << path);
    bool bRet = false;
    try {
        SetSourceFileName(path);
        Initialize();
        if (m_option && m_option->m_bVerbose) {
            WriteStderr("Analyzing source file ");
        }
        // The root block lies at the bottom of the stack before parsing starts. PopBlock reads a
        // stack of fewer than two blocks as having no open brace left.
        BlockInfo root;
        root.m_type = 1;
        root.m_block_data = std::make_shared<std::string>();
        root.lineno = -1;
        m_blockInfo.push_back(std::move(root));

        // Cleared here because the result below is read from it; an error left from before would
        // fail a good file.
        g_lastErrorNo = 0;
        yylineno = 1;
        g_currentAnalyzer = this;
        m_analyzeIfdefs.SetAnalyzer(this);

        std::FILE* file = OpenSourceForReading(path);
        if (!file) {
            ReportErrorNow(15, path);
        } else {
            try {
                SetScannerInput(file);
                // One parser call may return before the input ends, so it is repeated until the
                // scanner has used up the file.
                while (!IsScannerInputAtEnd()) {
                    if (Hook())
                        Hook()(*this, file);
                    else
                        ParseStatements();
                }
            } catch (...) {
                // The scanner lets go of the stream before it is closed, here and on the normal
                // path, so that it does not keep a closed stream.
                SetScannerInput(nullptr);
                std::fclose(file);
                throw;
            }
            SetScannerInput(nullptr);
            std::fclose(file);
            SS_TRACE("Parse end");
            // The parser can report an error and still return normally, so reaching this line is
            // not enough.
            bRet = g_lastErrorNo == 0;
        }
    } catch (const MyException& e) {
        ReportError(static_cast<int>(e.m_number), e.m_args);
        bRet = false;
    }
    SS_TRACE("SourceScanExpress::DoAnalyze(OUT) bRet = " << bRet);
    return bRet;
}

bool SourceScanExpress::AnalyzeFile(const std::string& sourcePath, const Option& option)
{
    // Comes before the macro file, whose definitions are tested for function heads with this
    // analyser. A macro file that cannot be opened throws out of this method, since the handler in
    // DoAnalyze does not cover it.
    CreateAnalyzeFunction();
    if (!option.m_macroFile.empty())
        LoadMacroFile(m_macroTable, option.m_macroFile, this);
    m_bCSharp = option.m_bCSharp;
    m_ifdefManager.SetCSharp(m_bCSharp);
    // Assembler sources end here without records and without being opened.
    if (IsAssemblerFile(sourcePath))
        return false;
    // Records are written after the whole file has been parsed, so a failed analysis prints none
    // of them.
    if (!DoAnalyze(sourcePath))
        return false;
    // Has to precede the function records, as it changes their start positions.
    if (option.m_bHeader)
        AttachHeaderComments();
    WriteFunctionRecords();
    WriteCommentRecords();
    if (m_bCSharp) {
        WriteScopeRecords();
        WriteMemberRecords();
    }
    return true;
}

// ---- SourceScanExpress: conditional branches

bool SourceScanExpress::IsIfdefIndeterminate(const IfdefStatus* status)
{
    // A missing status counts as settled. An #else is unsettled if the branch before it is,
    // whatever its own status says; otherwise a status that is neither enabled nor disabled is
    // unsettled.
    if (!status)
        return false;
    if (status->m_type == kIfdefElse && status->m_prevIfdefStatus &&
        IsIfdefIndeterminate(status->m_prevIfdefStatus))
        return true;
    return status->m_status != kIfdefDisable && status->m_status != kIfdefEnable;
}

bool SourceScanExpress::CheckIfdef(const std::string& directiveDefine, int lineno, std::string& text, int /*unused*/,
                                   IfdefStatus*& lastIfdefStatus)
{
    SS_TRACE("SourceScanExpress::CheckIfdef(IN) directiveDefine = " << directiveDefine);
    IfdefStatus* status = nullptr;
    IfdefStatus* last = nullptr;
    const bool inFunction = m_analyzeFunction && m_analyzeFunction->m_funcNestNum != 0;
    // On false the directive changes none of the saved states, and lastIfdefStatus keeps its old
    // value.
    if (!m_ifdefManager.SetIfdef(directiveDefine, lineno, text, status, last, inFunction, &m_macroTable)) {
        SS_TRACE("SourceScanExpress::CheckIfdef(OUT) false");
        return false;
    }
    lastIfdefStatus = last;
    status->m_bUnclosedFunction = inFunction;
    SS_TRACE("SourceScanExpress::CheckIfdef:lastIfdefStatus =" << (last ? last->m_directiveText : std::string()));
    switch (status->m_type) {
    case kIfdefIfdef:
    case kIfdefIfndef:
    case kIfdefIf: {
        // Holds the state before the first branch. The second half stays unsaved until an enabled
        // branch ends at #elif or #else.
        IfdefSavePair pair;
        SaveInfoInIfdef(pair.saveAtIf);
        m_ifdefSaveStack.push_back(std::move(pair));
        break;
    }
    case kIfdefElse:
    case kIfdefElif:
        // A head of the branch that ends here has lost its body.
        AbandonDisabledFunctions(m_ifdefSaveStack.size());
        // The next branch starts again from the state at #if. If both branches of an #if and #else
        // open one brace, the block count goes from 3 to 4, back to 3 and again to 4, not to 5.
        if (last && !m_ifdefSaveStack.empty()) {
            IfdefSavePair& top = m_ifdefSaveStack.back();
            // The state an enabled branch leaves behind is what the code after #endif must
            // continue with, so it is kept before the rollback.
            if (last->IsEnable()) {
                SaveInfoInIfdef(top.saveAtBranchEnd);
                SS_TRACE("SourceScanExpress:: #else lastIfdef is enable");
            } else {
                SS_TRACE("SourceScanExpress:: #else lastIfdef is disable");
            }
            RestoreInfoInIfdef(top.saveAtIf);
        }
        break;
    case kIfdefEndif:
        // Called while this level is still on the stack, so that the depth passed includes it.
        AbandonDisabledFunctions(m_ifdefSaveStack.size());
        // If the last branch is enabled, the current state is already the right one. Otherwise the
        // end state of an enabled branch is taken, and if there was none, the state at #if, as
        // though the whole group were absent.
        if (last && !last->IsEnable() && !m_ifdefSaveStack.empty()) {
            SS_TRACE("SourceScanExpress:: #endif lastIfdef is disable");
            IfdefSavePair& top = m_ifdefSaveStack.back();
            if (!RestoreInfoInIfdef(top.saveAtBranchEnd))
                RestoreInfoInIfdef(top.saveAtIf);
        }
        // Popped after the restore, which reads from this entry. The test covers an #endif with no
        // saved #if.
        if (!m_ifdefSaveStack.empty())
            m_ifdefSaveStack.pop_back();
        m_ifdefManager.RemoveLastIfdefSuite();
        break;
    default:
        break;
    }
    SS_TRACE("SourceScanExpress::CheckIfdef ifdefStatus->GetType() = " << status->m_type << " "
             << m_namespace_names.size() << " " << m_blockInfo.size() << " " << m_classBlockBegin.size());
    SS_TRACE("SourceScanExpress::CheckIfdef(OUT) true");
    return true;
}

// Called for the effect on the branch state; the outcome of CheckIfdef is not returned. The
// directive is recorded with the line before the given one.
bool SourceScanExpress::SetDirective(const std::string& directive_param, int line)
{
    SS_TRACE("SourceScanExpress::SetDirective(IN) directive_param = " << directive_param);
    std::string text;
    IfdefStatus* last = nullptr;
    CheckIfdef(Trim(directive_param), line - 1, text, 0, last);
    SS_TRACE("SourceScanExpress::SetDirective(OUT) false");
    return false;
}

// Takes full copies, so later changes to the stacks leave the snapshot alone. A new stack that
// follows braces must be added here and in RestoreInfoInIfdef. Function and comment records are
// left out and therefore survive a rollback.
void SourceScanExpress::SaveInfoInIfdef(IfdefSaveInfo& record)
{
    record.m_blockInfo = m_blockInfo;
    record.m_classNames = m_classNames;
    record.m_namespaceScopes = m_namespaceScopes;
    record.m_namespace_names = m_namespace_names;
    record.m_current_extern_block_num = m_current_extern_block_num;
    record.m_externScopes = m_externScopes;
    record.m_classBlockBegin = m_classBlockBegin;
    record.m_memberRecords = m_memberRecords;
    record.m_bSaved = true;
}

bool SourceScanExpress::RestoreInfoInIfdef(const IfdefSaveInfo& record)
{
    SS_TRACE("SourceScanExpress::RestoreInfoInIfdef(IN) saveInfo->m_bSaved = " << record.m_bSaved);
    // An unsaved snapshot changes nothing; CheckIfdef uses this false to fall back to the state at
    // #if.
    if (!record.m_bSaved)
        return false;
    m_blockInfo = record.m_blockInfo;
    m_classNames = record.m_classNames;
    m_namespaceScopes = record.m_namespaceScopes;
    m_namespace_names = record.m_namespace_names;
    m_current_extern_block_num = record.m_current_extern_block_num;
    m_externScopes = record.m_externScopes;
    m_classBlockBegin = record.m_classBlockBegin;
    m_memberRecords = record.m_memberRecords;
    // Tells PopBlock that a closing brace may now lack its opening one.
    m_bRestoredInIfdef = true;
    SS_TRACE("SourceScanExpress::RestoreInfoInIfdef(OUT)");
    return true;
}

bool SourceScanExpress::PopBlock(const Position& position, int fileLine, bool& funcEnded)
{
    SS_TRACE("SourceScanExpress::PopBlock(IN): lineno = " << position.line);
    // With just the root left, a surplus closing brace is accepted after a rollback or in a
    // disabled branch, and the root stays in place. Clearing the flag lets one rollback excuse one
    // brace; the next goes to PopBlockMain unless the branch is disabled.
    if (m_blockInfo.size() < 2 &&
        (m_bRestoredInIfdef ||
         (m_ifdefManager.GetOpenSuiteCount() > 0 && !m_ifdefManager.GetEnable(true, nullptr, nullptr, false)))) {
        SS_TRACE("SourceScanExpress::PopBlock(OUT) currentBlockNum = " << m_blockInfo.size());
        m_bRestoredInIfdef = false;
        funcEnded = false;
        return true;
    }
    bool bNameSpaceBlock = false;
    const bool ok = PopBlockMain(position, fileLine, bNameSpaceBlock, funcEnded);
    if (ok)
        SS_TRACE("SourceScanExpress::PopBlock(OUT) true ");
    return ok;
}

// The list stays as it was when no conditional is open or the current one has no record.
void SourceScanExpress::GetCurrentIfdefSuiteAnalyzedParam(std::vector<AnalyzedParam>& list)
{
    if (m_ifdefManager.GetOpenSuiteCount() > 0 && m_ifdefManager.GetCurrentLatest())
        m_ifdefManager.GetCurrentSuiteAnalyzedParams(list);
}

void SourceScanExpress::GetIfdefStatusesWithFunction(std::vector<IfdefStatus*>& list)
{
    list.clear();
    std::vector<IfdefSuite*> chains;
    m_ifdefManager.GetIfdefSuitesWithFunction(m_functionItems, chains);
    for (const IfdefSuite* s : chains)
        for (IfdefStatus* r : s->Records())
            list.push_back(r);
    // Orders by address, not by position in the source, so callers must not read directive order
    // from the list.
    std::sort(list.begin(), list.end());
}

// Outside conditionals the answer is false and plainNumber is not written, so the caller has to
// initialise it. The same holds for the out parameters of the similar queries below.
bool SourceScanExpress::IsIfdefDisabled(int adjust, bool* plainNumber)
{
    return m_ifdefManager.GetOpenSuiteCount() > 0 &&
           !m_ifdefManager.GetEnable(adjust != 0, nullptr, plainNumber, false);
}

bool SourceScanExpress::IsIfdefSuiteDisabled(bool adjust, bool* plainNumber, bool* indeterminate)
{
    return m_ifdefManager.GetOpenSuiteCount() > 0 &&
           !IfdefStatusManager::IsEnableInIfdefSuite(m_ifdefManager.GetOpenSuites(), adjust, indeterminate,
                                                     plainNumber);
}

bool SourceScanExpress::IsIfdefNestDisabled(int nest, bool* plainNumber)
{
    return m_ifdefManager.GetOpenSuiteCount() > 0 && !m_ifdefManager.GetEnableFromNestNum(nest, plainNumber);
}

// Gives the same answer as IsIfdefSuiteDisabled, so a change to one belongs in the other.
bool SourceScanExpress::IsIfdefDisable(bool adjust, bool* plainNumber, bool* indeterminate)
{
    if (m_ifdefManager.GetOpenSuiteCount() == 0)
        return false;
    return !IfdefStatusManager::IsEnableInIfdefSuite(m_ifdefManager.GetOpenSuites(), adjust, indeterminate,
                                                     plainNumber);
}

// Matches IsIfdefDisabled, with adjust as a bool rather than an int.
bool SourceScanExpress::IsCurrentIfdefDisable(bool adjust, bool* plainNumber)
{
    if (m_ifdefManager.GetOpenSuiteCount() == 0)
        return false;
    return !m_ifdefManager.GetEnable(adjust, nullptr, plainNumber, false);
}

bool SourceScanExpress::IsIfdefDisableFromNestNum(int nest, bool* plainNumber)
{
    if (m_ifdefManager.GetOpenSuiteCount() == 0)
        return false;
    return !m_ifdefManager.GetEnableFromNestNum(nest, plainNumber);
}

// Goes through the open conditionals in list order and stops at the first that is not enabled:
// disabled means decided, anything else undecided. Enabled, disabled, undefined gives true, while
// enabled, undefined, disabled gives false.
bool SourceScanExpress::IsIfdefStatusDecided()
{
    const auto& open = m_ifdefManager.GetOpenSuites();
    if (open.empty())
        return false;
    for (const IfdefSuite* s : open) {
        const IfdefStatus* current = s->Latest();
        if (!current)
            return false;
        // An #else that follows an unsettled branch counts as undefined, even if its own status
        // says otherwise.
        const uint32_t state = (current->m_type == kIfdefElse && current->m_prevIfdefStatus &&
                                IsIfdefIndeterminate(current->m_prevIfdefStatus))
                                   ? kIfdefUndefined
                                   : current->m_status;
        if (state != kIfdefEnable)
            return state == kIfdefDisable;
    }
    return true;
}

bool SourceScanExpress::IsCurrentIfdefEnableInCondition(bool& indeterminate)
{
    return m_ifdefManager.IsCurrentIfdefEnableInCondition([](const IfdefStatus*) { return false; },
                                                          &indeterminate);
}

// Names from repeated calls with the same type add up.
void SourceScanExpress::AddIfdefFuncType(int ifdefWarningType, const std::vector<std::string>& names)
{
    SS_TRACE("SourceScanExpress::AddIfdefFuncType(IN) ifdefWarningType = " << ifdefWarningType);
    m_ifdefFuncTypes[ifdefWarningType].insert(names.begin(), names.end());
}

// Replaces a declaration where ModifyFuncSpecialCode returns true and leaves the others as they
// are.
void SourceScanExpress::ModifyFunctionSpecialCodeFromSourceItemInfos()
{
    const IfdefSpecialCode code(m_ifdefManager);
    for (SourceInfoItem& item : m_functionItems.m_items) {
        const uint32_t first = static_cast<uint32_t>(item.data.m_line);
        const uint32_t last = static_cast<uint32_t>(item.data.m_secondLine);
        std::string resolved;
        if (ModifyFuncSpecialCode(code, item.data.m_declaration, first, last, resolved))
            item.data.m_declaration = resolved;
        // Alternatives are resolved with the line range of their item, not with lines of their
        // own.
        for (AlternativeItem& alt : item.alternatives)
            if (ModifyFuncSpecialCode(code, alt.data.m_declaration, first, last, resolved))
                alt.data.m_declaration = resolved;
    }
}
