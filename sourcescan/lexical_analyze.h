// Read-ahead readers of single constructs: the rest of a directive line, a
// block comment, string, character and raw string literals and the #pragma
// line of inline assembler. They read through the scanner's input.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "scanner.h"

class OneCharInput;
class ReturnInfo;
class SourceScanC;
struct CommentRecord;

class LexicalAnalyze {
public:
    enum eExcept : int32_t { eCloseParenthesis = 0 };

    LexicalAnalyze() = default;
    virtual ~LexicalAnalyze() = default;
    void Initialize(SourceScanC* owner) { m_pSourceScan = owner; }

    int GetDirective(std::string& text, TokenPosition& position, int depth);
    bool GetCComment(bool& endOfInput, TokenPosition& position, std::vector<CommentRecord>& comments,
                     uint8_t commentFlag, std::string& text);
    bool GetDoubleQuoteString(int charCode, std::string& body, TokenPosition& position);
    bool GetSingleQuoteString(std::string& body, TokenPosition& position);
    bool GetRawString(std::string& body, std::string& delimitter, TokenPosition& position);
    bool GetRawStringEndDelimitter(const std::string& delimitter, std::string& readString);
    int GetInlineAsmDirective(bool& endOfInput, TokenPosition& position, std::string& text);
    static void SplitInlineAsmNames(const std::string& text, std::vector<std::string>& names);
    int GetJisEscapeSequence(std::string& bytes);
    // The program never leaves the C locale: letters and digits are ASCII.
    static bool IsIdentifierChar(int c)
    {
        return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }

    // The parenthesis and return-statement collectors. Until they are built
    // these answer what a test scripted (see the hooks below).
    bool GetParenthesis(OneCharInput& input, std::string& text, TokenPosition& position, bool& endOfInput,
                        bool& doubleParenthesis, int& dirType, std::vector<CommentRecord>& comments,
                        int charCode);
    bool GetReturnStatement(OneCharInput& input, SourceScanC* analyzer, std::string& text, int32_t& lineno,
                            ReturnInfo& info, bool& endOfInput, TokenPosition& position,
                            std::vector<CommentRecord>& comments, int charCode);

    bool GetParenthesisReal(std::string& text, TokenPosition& position, bool& endOfInput, bool& doubleParenthesis,
                            int& dirType, std::vector<CommentRecord>& comments, int charCode);
    bool GetReturnStatementReal(std::string& text, int32_t& lineno, ReturnInfo& info, bool& endOfInput,
                                TokenPosition& position, std::vector<CommentRecord>& comments, int charCode);

    int32_t m_escapeChar = 0x1B;
    // Kept as the directives inside a parenthesis leave them; nothing reads them.
    bool m_directiveIndeterminate = false;
    bool m_directiveFourthFlag = false;
    int32_t m_openBraceCount = 0;
    int32_t m_closeBraceCount = 0;
    SourceScanC* m_pSourceScan = nullptr;
    int32_t m_parenthesisBeginLineNo = 0;
    int32_t m_firstIdentifierLineNo = 0;
};

// Shift-JIS lead bytes of code page 932.
bool IsDBCSLeadByte(unsigned char c);

struct ParenthesisResult {
    bool ok = true;
    std::string text;
    bool endOfInput = false;
    bool doubleParenthesis = false;
    int dirType = 0;
};
struct ReturnResult {
    bool ok = false;
    std::string text;
    bool endOfInput = false;
};
// Scripted answers of the collectors; an empty hook answers a parenthesis with
// an empty text and a return statement with false, reading nothing.
void SetParenthesisStubForTest(std::function<ParenthesisResult()> stub);
void SetReturnStatementStubForTest(std::function<ReturnResult()> stub);
