// The parenthesis and return-statement read-aheads. Every inner parenthesis
// is a frame on an explicit stack, not a recursive call, so that a deeply
// nested or hostile source cannot overflow the call stack.
#include <string>
#include <vector>

#include "analyze_utility.h"
#include "debug_stream.h"
#include "ifdef_status.h"
#include "lexical_analyze.h"
#include "source_scan.h"

namespace {

// As `identifierTop` this means that no identifier is being read; as `Area::last` it means that
// the area is still open and runs to the end of the text.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool IsIdent(int c) { return LexicalAnalyze::IsIdentifierChar(c); }
bool IsWhite(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Offsets count from the start of the frame's own text, not of the shared buffer, and both ends
// are included: {3, 4} covers two bytes.
struct Area {
    std::size_t first;
    std::size_t last;
};

// A frame's text: the tail of the one buffer that all open frames share, so
// that a closed inner parenthesis is already in place in its parent's text.
struct TextView {
    std::string* buf = nullptr;
    // Index of the first byte after the frame's '(', so the '(' itself sits at start - 1, where
    // `finish` overwrites it on failure. An index, unlike a pointer into the bytes, stays valid
    // when the buffer grows.
    std::size_t start = 0;
    std::size_t size() const { return buf->size() - start; }
    bool empty() const { return size() == 0; }
    char back() const { return buf->back(); }
    // Acts on the end of the whole buffer, so it is meant for the top frame, and the text must not
    // be empty: the byte removed would then be the frame's own '('.
    void pop_back() { buf->pop_back(); }
    void push_back(char c) { buf->push_back(c); }
    TextView& operator+=(const std::string& s)
    {
        buf->append(s);
        return *this;
    }
    std::string substr(std::size_t pos) const { return buf->substr(start + pos); }
    void erase(std::size_t pos) { buf->erase(start + pos); }
    void erase(std::size_t pos, std::size_t n) { buf->erase(start + pos, n); }
    std::string str() const { return buf->substr(start); }
    // The last n bytes, or the whole text when it is shorter. With 5 bytes and n = 2 the copy
    // starts at offset 3.
    std::string tail(std::size_t n) const { return buf->substr(start + (size() > n ? size() - n : 0)); }
};

// State of one parenthesis that is still being read. The main loop works on the top frame alone;
// the frames below wait with their state frozen until `finish` hands them a result.
struct ParenFrame {
    TextView text;
    std::vector<Area> disableAreas;
    // Text offsets of '[' characters that may open a lambda. While the list is not empty, the word
    // "return" is taken as ordinary text.
    std::vector<std::size_t> lambdaBracketIndex;
    std::vector<std::vector<std::string>> undefParams;
    // Starts at 1 for the frame's own '('; the frame closes when it drops to 0.
    int parenthesisNum = 1;
    int savedParenthesisNum = 0;  // the parent's count before this '('
    int braceDepth = 0;
    int semicolonNum = 0;
    int squareDepth = 0;
    bool bDisableIfdef = false;
    // The disabled state at the moment the frame opened. It is not updated later, so that a branch
    // that was off from the start can be told from one that went off inside the parenthesis.
    bool bTopDisable = false;
    int topIfdefNestNum = 0;
    bool bIndeterminate = false;
    bool endif = false;
    bool inCComment = false;
    bool inCppComment = false;
    // Set by a blank even when the blank is not stored, because `lastd` then still shows the
    // character before it.
    bool blank = false;
    bool rightArrow = false;
    bool leftArrow = false;
    int lastBeforeComment = 0;
    std::size_t identifierTop = kNone;
    // The last character that counted, which need not be the last one read. It starts as '(' so
    // that a second '(' right after the first is seen as doubled.
    int lastd = '(';
    bool doubleParenthesis = false;
};

// The rest of an identifier: its bytes go to the text as they are, with
// nothing else to decide, so they are taken in one run.
std::size_t TakeIdentifierBytes(const char* bytes, std::size_t count, void* context)
{
    std::size_t n = 0;
    while (n < count && IsIdent(static_cast<unsigned char>(bytes[n])))
        ++n;
    static_cast<std::string*>(context)->append(bytes, n);
    return n;
}

// Turns a change of the disabled state into area bounds. If the text has 3 bytes when a branch
// goes off, {3, kNone} is opened; if it has 5 when the branch comes back on, last becomes 4.
// Staying off opens an area just when there is none yet, which covers a frame that started in a
// disabled branch.
void SetDisableAreas(bool before, bool after, std::vector<Area>& areas, const TextView& text)
{
    if (before && after) {
        if (areas.empty())
            areas.push_back({text.size(), kNone});
    } else if (before && !after) {
        if (!areas.empty())
            areas.back().last = text.size() - 1;
    } else if (!before && after) {
        areas.push_back({text.size(), kNone});
    }
}

// Drops the last byte and moves what points at it. An area that was opened at the old end must
// start one earlier, and one that ended on the dropped byte must end one earlier, or the later cut
// would hit the wrong bytes.
bool ParenthesisEraseLast(TextView& text, std::vector<Area>& areas, std::size_t& identifierTop)
{
    if (text.empty())
        return false;
    const std::size_t L = text.size();
    if (!areas.empty()) {
        Area& a = areas.back();
        if (a.first == L)
            a.first -= 1;
        else if (a.last == L - 1)
            a.last -= 1;
    }
    text.pop_back();
    // The offset may have been taken before a blank ahead of the identifier is dropped. For "x> b"
    // it is first 3; once the blank goes, the text is "x>b" and the identifier starts at 2.
    if (identifierTop != kNone && identifierTop > 0)
        identifierTop -= 1;
    return true;
}

void DeleteParenthesisInDisableArea(const std::vector<Area>& areas, TextView& text)
{
    // Works from the last area to the first, so that a cut does not shift the offsets of the areas
    // still to be handled.
    for (auto it = areas.rbegin(); it != areas.rend(); ++it) {
        if (it->first >= text.size())
            continue;
        if (it->last == kNone)
            text.erase(it->first);
        else if (it->last >= it->first)
            text.erase(it->first, it->last - it->first + 1);
    }
}

}  // namespace

// Reads on from a '(' that has already been consumed until its ')' and returns the normalised text
// with both parentheses. `begin` opens a frame, `close` ends one at its ')' and `finish` pops it
// and decides who reads on. A true result can also carry text without the closing ')', when an
// inner frame failed and its parent was ended along with it.
bool LexicalAnalyze::GetParenthesisReal(std::string& textOut, TokenPosition& position, bool& bEOF,
                                        bool& doubleParenthesis, int& dirType, std::vector<CommentRecord>& comments,
                                        int charCode)
{
    SourceScanC* a = m_pSourceScan;
    SourceScanExpress* express = a ? a->AsExpress() : nullptr;
    std::vector<ParenFrame> stack;
    std::string buf;
    // Opens a frame whose text begins at the current end of the buffer. A nested one leaves the
    // line numbers of the outer parenthesis as they are.
    auto begin = [&](int semicolonStart, bool nested) {
        ParenFrame f;
        buf.push_back('(');  // dropped again if the frame fails
        f.text.buf = &buf;
        f.text.start = buf.size();
        f.semicolonNum = semicolonStart;
        if (!nested) {
            m_parenthesisBeginLineNo = yylineno;
            m_firstIdentifierLineNo = 0;
        }
        f.bDisableIfdef = a ? a->IsIfdefNestDisabled(0, nullptr) : false;
        f.topIfdefNestNum = a ? a->GetIfdefSuiteCount() : 0;
        f.bTopDisable = f.bDisableIfdef;
        stack.push_back(std::move(f));
    };
    bEOF = false;
    dirType = 0;
    begin(0, false);
    const bool inFunction = a && a->IsInsideFunctionBlock();

    bool result = false;
    bool resultDouble = false;
    // Ends the top frame; a parent takes the result as the '(' rule says.
    auto finish = [&](bool ok, bool dbl) -> bool {
        // Must be read before the pop, which destroys the frame.
        const std::size_t start = stack.back().text.start;
        stack.pop_back();
        // A placeholder byte is used instead of an erase because the offsets held by the open
        // frames must not shift. One pass after the loop removes the placeholders.
        if (!ok)
            buf[start - 1] = '\0';  // the text joins the parent without its '('
        if (stack.empty()) {
            result = ok;
            resultDouble = dbl;
            return true;
        }
        // With frames A, B and C open, a failure of C ends B too and A reads on as if B had
        // closed. With just A and B open, a failure of B ends A and the whole call returns true.
        ParenFrame& p = stack.back();
        if (ok) {
            p.parenthesisNum = p.savedParenthesisNum;
            p.lastd = ')';
            return false;
        }
        DeleteParenthesisInDisableArea(p.disableAreas, p.text);
        if (a)
            a->GetAnalyzeIfdefs().ClearDirectiveText();
        // The parent returns true with its '(' and no ')': its own parent
        // reads on.
        dbl = p.doubleParenthesis;
        // The frame's `doubleParenthesis` was copied first, since the reference p dies here.
        stack.pop_back();
        if (stack.empty()) {
            result = true;
            resultDouble = dbl;
            return true;
        }
        ParenFrame& g = stack.back();
        g.parenthesisNum = g.savedParenthesisNum;
        g.lastd = ')';
        return false;
    };
    auto close = [&](ParenFrame& f, bool testDouble) -> bool {
        // The doubled mark survives if the last character before the closing ')' is also a ')'.
        // "((a))" keeps it; in "((a)+b)" the last character is 'b', so the mark is cleared.
        if (testDouble && f.lastd != ')')
            f.doubleParenthesis = false;
        // Disabled text is cut out when the frame has seen the end of a conditional group;
        // otherwise it stays in the result.
        if (f.endif) {
            DeleteParenthesisInDisableArea(f.disableAreas, f.text);
            // The line end before the cut branch would otherwise stay as a
            // blank that no normalisation sees.
            if (!f.disableAreas.empty() && !f.text.empty() && f.text.back() == ' ')
                f.text.pop_back();
            if (a)
                a->GetAnalyzeIfdefs().ClearDirectiveText();
        }
        if (a)
            for (const std::vector<std::string>& names : f.undefParams)
                a->AddIfdefFuncType(2, names);
        buf.push_back(')');
        return finish(true, f.doubleParenthesis);
    };

    while (true) {
        // Fetched anew on each round, because opening or ending a frame changes the stack and
        // leaves an older reference dangling. For the same reason a call of `finish` or `close`
        // must be followed by leaving the round at once.
        ParenFrame& f = stack.back();
        int c = ReadChar();
        position.last_column += 1;
        if (c == 0) {
            bEOF = true;
            if (finish(false, false))
                break;
            continue;
        }
        if (f.inCppComment) {
            if (c != '\r' && c != '\n')
                continue;
            // There is no `continue` here: the line end itself still has to pass through the code
            // below, which resets the column and turns it into a blank.
            f.inCppComment = false;
            if (!comments.empty()) {
                comments.back().endColumn = position.last_column - 2;
                comments.back().endLine = position.last_line;
            }
        } else if (f.inCComment) {
            if (c == '/' && f.lastd == '*') {
                f.inCComment = false;
                if (!comments.empty()) {
                    comments.back().endColumn = position.last_column - 1;
                    comments.back().endLine = yylineno;
                }
                // Puts back the character that stood before the comment, so that the rules for
                // blanks and literals do not see the '*' and '/' of the comment.
                f.lastd = f.lastBeforeComment;
            } else {
                f.lastd = c;
                if (c == '\r' || c == '\n') {
                    position.last_column = 1;
                    position.last_line = yylineno;
                }
            }
            continue;
        }
        // Identifiers.
        if (!IsIdent(c) && f.identifierTop != kNone) {
            // The clamp keeps substr in range should the text have become shorter than the
            // remembered offset.
            const std::string identifier = f.text.substr(std::min(f.identifierTop, f.text.size()));
            if (a)
                a->CheckMacroIdentifier(identifier, yylineno);
            f.identifierTop = kNone;
            if (identifier == "return" && f.lambdaBracketIndex.empty()) {
                // The character after the word goes back to the input, because the return
                // read-ahead expects to start right behind the keyword; the column is stepped back
                // with it.
                ScanUnput(c);
                position.last_column -= 1;
                ReturnInfo info;
                std::string statement;
                int32_t line = 0;
                // The statement text is not added to this frame. The call matters for the input it
                // consumes and for the position, comment records and end-of-file flag it updates.
                // If it fails, this frame fails as well.
                if (!GetReturnStatementReal(statement, line, info, bEOF, position, comments, charCode)) {
                    if (finish(false, false))
                        break;
                    continue;
                }
                continue;
            }
        } else if (IsIdent(c) && f.identifierTop == kNone) {
            f.identifierTop = f.text.size();
            // Takes the dot into the identifier. For "a.b" the text is "a." when 'b' arrives, so
            // the offset goes from 2 to 1 and the name checked is ".b".
            if (f.lastd == '.' && f.identifierTop > 0)
                f.identifierTop -= 1;
            if (m_firstIdentifierLineNo == 0)
                m_firstIdentifierLineNo = yylineno;
        }
        if (c == '#') {
            const bool lastDisable = f.bDisableIfdef;
            std::string directive;
            int kind = 0;
            try {
                kind = GetDirective(directive, position, f.parenthesisNum);
            } catch (eExcept) {
                // A directive that throws ends the frame as if its ')' had come. The test for a
                // doubled parenthesis is left out, since no real ')' was read.
                if (close(f, false))
                    break;
                continue;
            }
            dirType = kind;
            if (kind >= 2 && kind <= 7 && express) {
                std::vector<AnalyzedParam> params;
                express->GetCurrentIfdefSuiteAnalyzedParam(params);
                std::string keyword;
                IfdefStatus* status = nullptr;
                express->CheckIfdef(directive, yylineno - 1, keyword, 0, status);
                if (status) {
                    express->GetAnalyzeIfdefs().last_status_enabled = status->IsEnable();
                    express->GetAnalyzeIfdefs().last_status_else_or_elif =
                        status->m_type == kIfdefElse || status->m_type == kIfdefElif;
                    m_directiveIndeterminate = SourceScanExpress::IsIfdefIndeterminate(status);
                }
                m_directiveFourthFlag = false;
            } else if (kind == 1 && a && a->IsCSharp()) {
                AddDirectiveSymbol(a->GetMacroTable(), directive, yylineno);
            }
            f.bDisableIfdef = a ? a->IsIfdefSuiteDisabled(true, nullptr, nullptr) : false;
            position.last_column = 1;
            position.last_line = yylineno;
            if (kind == 1)
                continue;
            const int current = a ? a->GetIfdefSuiteCount() : 0;
            if (kind == 7)
                f.endif = true;
            bool now = f.bDisableIfdef;
            bool abandon = false;
            // The cases run from special to general. An end of group that returns to the frame's
            // starting level switches the text on again. Deeper than that level, just the groups
            // opened since the frame began count: with a start level of 1 and a current level of
            // 2, the query starts from 1. At or below the start level, the answer depends on
            // whether the frame began in a disabled branch.
            if (kind == 7 && current == f.topIfdefNestNum) {
                now = false;
            } else if (f.topIfdefNestNum < current) {
                f.bDisableIfdef = a ? a->IsIfdefNestDisabled(f.topIfdefNestNum, nullptr) : false;
                now = f.bDisableIfdef;
            } else if (!f.bTopDisable) {
                now = f.bDisableIfdef;
            } else if (kind == 5) {
                abandon = lastDisable;
                now = f.bDisableIfdef;
            } else {
                now = f.bDisableIfdef;
                // The parenthesis began in a disabled branch and the code is now enabled, so its
                // ')' did not come within that branch and the read-ahead is given up.
                abandon = !now;
            }
            if (abandon) {
                if (finish(false, false))
                    break;
                continue;
            }
            SetDisableAreas(lastDisable, now, f.disableAreas, f.text);
            if (a) {
                bool isEndif = false;
                const bool set = a->GetIfdefStatusManager() &&
                                 a->GetIfdefStatusManager()->IsCurrentInnerIfdefSet(isEndif);
                f.bIndeterminate = !set && !isEndif;
                std::vector<AnalyzedParam> names;
                // Names are noted when the condition is undecided and some text has already been
                // read. They are held in the frame and reported by `close`, so a frame that fails
                // reports none.
                if (f.bIndeterminate && !f.text.empty() &&
                    a->GetIfdefStatusManager()->GetIfdefAnalyzedNames(names)) {
                    std::vector<std::string> list;
                    for (const AnalyzedParam& n : names)
                        list.push_back(n.first);
                    f.undefParams.push_back(std::move(list));
                }
                std::string out;
                a->GetAnalyzeIfdefs().SetDirectiveText(f.text.str(), out);
            }
            f.identifierTop = kNone;
            continue;
        }
        if (c == '\t')
            c = ' ';
        // The blank test separates a comment from a division by a dereferenced pointer. In "a /
        // *p" the blank after '/' is not stored and `lastd` is still '/', so the flag alone tells
        // the two apart.
        if (f.lastd == '/' && (c == '/' || c == '*') && !f.blank) {
            ParenthesisEraseLast(f.text, f.disableAreas, f.identifierTop);
            comments.push_back({position.last_line, position.last_column - 2, 0, 0, 0});
            if (c == '/') {
                f.inCppComment = true;
                f.lastd = 0;
            } else {
                f.inCComment = true;
                f.lastBeforeComment = f.text.empty() ? 0 : static_cast<unsigned char>(f.text.back());
                f.lastd = '*';
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (f.lastd == '\\')
                ParenthesisEraseLast(f.text, f.disableAreas, f.identifierTop);
            position.last_column = 1;
            position.last_line = yylineno;
            c = ' ';
        }
        if (IsWhite(c)) {
            f.blank = true;
            // A blank is stored after an identifier character, after an angle bracket or right
            // after a line comment, where `lastd` is 0. Of two blanks after a name, the second is
            // dropped because `lastd` is then a blank itself.
            if (!f.rightArrow && !f.leftArrow && f.lastd != 0 && !IsIdent(f.lastd))
                continue;
        } else {
            f.blank = false;
            if (IsWhite(f.lastd)) {
                // A stored blank is confirmed when the next character shows that it separates
                // something. It stays between two words, in "> >" so that no ">>" arises, and in
                // "< :" so that no "<:" digraph arises; elsewhere it is taken out again.
                const bool keep = (!f.rightArrow && !f.leftArrow && IsIdent(c)) ||
                                  (f.leftArrow && !f.rightArrow && c == ':') ||
                                  (f.rightArrow && !f.leftArrow && c == '>');
                if (!keep)
                    ParenthesisEraseLast(f.text, f.disableAreas, f.identifierTop);
            }
        }
        // Cleared by the cases that have written their own text or opened a frame; the code after
        // the switch then adds nothing.
        bool plain = true;
        switch (c) {
        case '"': {
            std::string body;
            std::string delimiter;
            bool ok;
            // Two bytes are enough to judge the R and the character before it, so the frame's text
            // is not copied for each string.
            if (f.lastd == 'R' && !IsIdentCharBeforeLast(f.text.tail(2))) {
                ok = GetRawString(body, delimiter, position);
                if (ok)
                    f.text += "\"" + delimiter + "(" + body + ")" + delimiter + "\"";
            } else {
                ok = GetDoubleQuoteString(charCode, body, position);
                if (ok)
                    f.text += "\"" + body + "\"";
            }
            // Set even if the literal could not be read, in which case nothing was added to the
            // text.
            f.lastd = '"';
            plain = false;
            break;
        }
        case '\'': {
            std::string body;
            if (GetSingleQuoteString(body, position))
                f.text += "'" + body + "'";
            f.lastd = '\'';
            plain = false;
            break;
        }
        case '(':
            // In a branch that went off after the frame opened, '(' is stored as plain text and
            // neither counts nor opens a frame.
            if (inFunction && !f.bTopDisable && f.bDisableIfdef)
                break;
            f.parenthesisNum += 1;
            // A run of '(' shares one frame and is tracked by the count alone. For "((a))" the
            // count goes 1, 2, 1, 0.
            if (f.lastd == '(') {
                f.doubleParenthesis = true;
                break;
            }
            {
                const int saved = f.parenthesisNum - 1;
                const bool nested = f.semicolonNum != 0;
                // The brace depth becomes the inner frame's starting semicolon count. Inside one
                // open '{' the inner frame starts at 1, so parentheses opened in it are nested
                // from the outset.
                const int start = f.braceDepth;
                f.savedParenthesisNum = saved;
                // The call may move the frames in memory, so f must not be used after it. The
                // parent's `lastd` is set by `finish` when the inner frame ends.
                begin(start, nested);
            }
            plain = false;
            break;
        case ')':
            if (!(inFunction && !f.bTopDisable && f.bDisableIfdef && !f.bIndeterminate))
                f.parenthesisNum -= 1;
            if (f.parenthesisNum == 0) {
                // The jump is needed because a `break` would leave just the switch, not the loop.
                if (close(f, true))
                    goto done;
                continue;
            }
            break;
        case '[':
            f.squareDepth += 1;
            // A '[' after '(' or ',' cannot be a subscript, so it may open a lambda passed as an
            // argument; "a[i]" is not noted.
            if (f.lastd == '(' || f.lastd == ',')
                f.lambdaBracketIndex.push_back(f.text.size());
            break;
        case ']':
            f.squareDepth -= 1;
            break;
        case '{':
            f.braceDepth += 1;
            m_openBraceCount += 1;
            break;
        case '}':
            f.braceDepth -= 1;
            m_closeBraceCount += 1;
            // More '}' than '{' means that the enclosing block ended before the parenthesis did,
            // so the read-ahead fails.
            if (f.braceDepth < 0) {
                dirType = 0;
                if (finish(false, false))
                    goto done;
                continue;
            }
            if (!f.lambdaBracketIndex.empty())
                f.lambdaBracketIndex.pop_back();
            break;
        case ';':
            if (f.lastd != '=') {
                // In "for (i = 0; f(i);" the '(' of f finds a count of 1 and opens as nested,
                // which keeps the recorded line of the outer '('.
                f.semicolonNum += 1;
                m_firstIdentifierLineNo = 0;
            }
            break;
        default:
            break;
        }
        if (plain) {
            f.text.push_back(static_cast<char>(c));
            f.lastd = c;
            // Blanks leave both flags as they are, so that the next visible character can still be
            // compared with the angle bracket before the blank.
            if (c == '>')
                f.rightArrow = true;
            else if (c == '<')
                f.leftArrow = true;
            else if (!IsWhite(c))
                f.rightArrow = f.leftArrow = false;
            // After the first character the rest of the identifier is taken in one go. The column
            // and `lastd` are then brought up to date by hand, since the loop did not see those
            // bytes: for "foo" the run takes 2 bytes and `lastd` becomes 'o'.
            if (f.identifierTop != kNone && IsIdent(c)) {
                const std::size_t n = TakeInputRun(TakeIdentifierBytes, &buf, false);
                if (n) {
                    position.last_column += static_cast<int32_t>(n);
                    f.lastd = static_cast<unsigned char>(buf.back());
                }
            }
        }
    }
done:
    std::erase(buf, '\0');
    textOut.swap(buf);
    doubleParenthesis = result && resultDouble;
    SS_TRACE("LexicalAnalyze::GetParenthesis(OUT) bRet = " << result << " text = " << textOut);
    return result;
}

// Reads from behind the keyword to the ';' that ends the statement, collecting characters and
// directive marks in `buffer` and the called functions in `info`. `textOut` is written at that ';'
// and is left untouched on the earlier false returns.
bool LexicalAnalyze::GetReturnStatementReal(std::string& textOut, int32_t& lineOut, ReturnInfo& info, bool& bEOF,
                                            TokenPosition& position, std::vector<CommentRecord>& comments,
                                            int charCode)
{
    SourceScanC* a = m_pSourceScan;
    lineOut = yylineno;
    bool plainNumber = false;
    const bool disabled = a ? a->IsIfdefDisabled(0, &plainNumber) : false;
    // Gives up before anything has been read, so the input stays where it was.
    if (disabled && plainNumber) {
        SS_TRACE("LexicalAnalyze::GetReturnStatement(OUT) false : plain-number branch");
        return false;
    }
    StatementWithDirective buffer;
    buffer.m_entries.front().line = yylineno;
    buffer.m_entries.front().flag = disabled ? 0 : 1;
    // Removes a character entry but not a directive mark, so that dropping a '/' or a blank cannot
    // lose a directive.
    auto removeLastChar = [&]() {
        if (!buffer.m_entries.empty() && buffer.m_entries.back().kind == StatementWithDirective::kCharacter)
            buffer.m_entries.pop_back();
    };
    int lastd = 0;
    int depth = 0;
    int blockNest = 0;
    // Parenthesis depth of a GCC statement expression, 0 outside one. In "({ a; b; })" it becomes
    // 1 at '{' and returns to 0 at the ')', so the two inner semicolons do not end the return
    // statement.
    int gccReturnNest = 0;
    int lambdaBraces = 0;
    bool inLambda = false;
    bool lambdaPending = false;
    bool conditionalMet = false;
    int ixReturnKeyword = 0;
    std::string word;
    int32_t wordLine = yylineno;
    bool inLine = false;
    bool inBlock = false;
    bool blankAfterSlash = false;
    bool keptBlank = false;
    // Depth of the parenthesis that follows a '*', or -1. No calls are recorded until that
    // parenthesis closes.
    int derefDepth = -1;
    bool afterClose = false;
    bool afterMinus = false;
    std::string gccText;
    static const char kKeyword[] = "return";

    while (true) {
        int c = ReadChar();
        position.last_column += 1;
        if (IsIdent(c)) {
            word.push_back(static_cast<char>(c));
        } else if (IsIdent(lastd) && !word.empty()) {
            if (a)
                a->CheckMacroIdentifier(word, wordLine);
            word.clear();
        }
        if (inLine) {
            if (c == '\r' || c == '\n') {
                inLine = false;
                if (!comments.empty()) {
                    comments.back().endColumn = position.last_column;
                    comments.back().endLine = position.last_line;
                }
                lastd = 0;
            } else if (c != 0) {
                lastd = c;
                continue;
            }
        } else if (inBlock) {
            if (c == '/' && lastd == '*') {
                inBlock = false;
                if (!comments.empty()) {
                    comments.back().endColumn = position.last_column - 1;
                    comments.back().endLine = position.last_line;
                }
                lastd = 0;
                continue;
            }
            // A 0 is not swallowed as comment text; it falls through to the end-of-file branch
            // below.
            if (c != 0) {
                lastd = c;
                if (c == '\r' || c == '\n') {
                    position.last_column = 1;
                    position.last_line += 1;
                }
                continue;
            }
        }
        if (c == '\t')
            c = ' ';
        if (lastd == '/' && c == '/') {
            removeLastChar();
            lastd = 0;
            inLine = true;
            comments.push_back({position.last_line, position.last_column - 2, 0, 0, 0});
            continue;
        }
        if (lastd == '/' && c == '*' && !blankAfterSlash) {
            removeLastChar();
            inBlock = true;
            comments.push_back({position.last_line, position.last_column - 2, 0, 0, 0});
            lastd = '*';
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (lastd == '\\')
                removeLastChar();
            position.last_column = 1;
            position.last_line += 1;
            continue;
        }
        if (c == ' ') {
            // A blank is kept after an identifier character and taken out again if the next
            // character does not belong to a word: "a + b" becomes "a+b", while "new T" keeps its
            // blank.
            if (!IsIdent(lastd)) {
                if (lastd == '/')
                    blankAfterSlash = true;
                continue;
            }
        } else if (c != 0 && !IsIdent(c) && keptBlank) {
            removeLastChar();  // the GCC text keeps its blank
        }
        if (c != '/')
            blankAfterSlash = blankAfterSlash && c == ' ';
        if (c == 0) {
            bEOF = true;
            SS_TRACE("LexicalAnalyze::GetReturnStatement(OUT) EOF");
            return false;
        }
        keptBlank = false;
        // The inner keyword.
        if (ixReturnKeyword > 0) {
            // Tested before the next letter is compared, as the index is then past the last
            // letter. In "returned" the 'e' after the sixth letter resets it. A whole word outside
            // lambdas and statement expressions has its six characters replaced by a marker.
            if (ixReturnKeyword == 6) {
                if (!IsIdent(c) && !inLambda && gccReturnNest == 0) {
                    for (int i = 0; i < 6; ++i)
                        removeLastChar();
                    buffer.ReplaceReturnKeyword(yylineno, a ? a->IsIfdefDisabled(0, nullptr) : false);
                }
                ixReturnKeyword = 0;
            } else if (c == kKeyword[ixReturnKeyword]) {
                ++ixReturnKeyword;
            } else {
                ixReturnKeyword = 0;
            }
        } else if (c == 'r' && !IsIdent(lastd)) {
            ixReturnKeyword = 1;
        }
        // The flag holds for the one character after a ')'. Skipped blanks do not reach this point
        // and so do not use it up.
        const bool wasAfterClose = afterClose;
        afterClose = false;
        switch (c) {
        case '"': {
            std::string body;
            std::string delimiter;
            if (lastd == 'R') {
                GetRawString(body, delimiter, position);
                for (char ch : "\"" + delimiter + "(" + body + ")" + delimiter + "\"")
                    buffer.AddChar(ch);
            } else {
                GetDoubleQuoteString(charCode, body, position);
                const std::string literal = "\"" + body + "\"";
                for (char ch : literal)
                    buffer.AddChar(ch);
                if (gccReturnNest > 0)
                    gccText += literal;
            }
            lastd = '"';
            continue;
        }
        case '\'': {
            std::string body;
            GetSingleQuoteString(body, position);
            const std::string literal = "'" + body + "'";
            for (char ch : literal)
                buffer.AddChar(ch);
            if (gccReturnNest > 0)
                gccText += literal;
            lastd = '\'';
            continue;
        }
        case '(': {
            depth += 1;
            if (lastd == '*' && derefDepth < 0) {
                derefDepth = depth;
            } else if (derefDepth < 0) {
                std::string name;
                if (buffer.GetLastFuncName(name) && !name.empty()) {
                    // A single ':' is left over from a conditional expression, so ":f" becomes
                    // "f"; a leading "::" is part of the name and stays.
                    if (name.size() > 1 && name[0] == ':' && name[1] != ':')
                        name.erase(0, 1);
                    info.AddCall(name + "()", wordLine, yylineno);
                }
            }
            break;
        }
        case ')':
            // Compared before the depth is lowered, since it was recorded after its '(' had been
            // counted.
            if (derefDepth == depth)
                derefDepth = -1;
            depth -= 1;
            if (depth < 0) {
                SS_TRACE("LexicalAnalyze::GetReturnStatement(OUT) false : surplus )");
                return false;
            }
            gccReturnNest = std::min(gccReturnNest, depth);
            afterClose = derefDepth < 0 ? depth == 0 : depth == derefDepth;
            break;
        case '.':
            // In "f().g()" the value returned comes from g, so the call of f that was just
            // recorded is taken back. An arrow does the same through `afterMinus`.
            if (wasAfterClose)
                info.RemoveLastCall();
            break;
        case '-':
            afterMinus = wasAfterClose;
            break;
        case '>':
            if (lastd == '-' && afterMinus)
                info.RemoveLastCall();
            // "%>" is the digraph for '}' and "<%" the one for '{'; both share the brace code.
            if (lastd == '%')
                goto closeBrace;
            break;
        case ';':
            if (gccReturnNest > 0 || inLambda)
                break;
            {
                const bool ok = buffer.GetStatementString(textOut, lineOut);
                // Strips the outer braces from the collected text: "{a;b;}" becomes "a;b;". Text
                // made of braces alone gives an empty string.
                const std::size_t b = gccText.find_first_not_of("{}");
                info.m_gccStatement =
                    b == std::string::npos ? std::string() : gccText.substr(b, gccText.find_last_not_of("{}") - b + 1);
                SS_TRACE("LexicalAnalyze::GetReturnStatement(OUT) " << ok << " text = " << textOut);
                return ok;
            }
        case '{':
        openBrace:
            if (a)
                a->PushBlock(yylineno);
            blockNest += 1;
            if (depth >= 1)
                gccReturnNest = depth;
            // The first '{' after a possible lambda introducer starts the lambda body. In "[](int
            // a){ return a; };" the inner ';' is skipped, the '}' brings the count back to 0 and
            // the last ';' ends the statement.
            if (lambdaPending) {
                inLambda = true;
                lambdaPending = false;
            }
            if (inLambda)
                lambdaBraces += 1;
            break;
        case '}':
        closeBrace:
            if (a)
                a->PopBlockAtLine(yylineno);
            blockNest -= 1;
            if (inLambda && --lambdaBraces == 0)
                inLambda = false;
            // A surplus '}' ends the read-ahead without a result. After a conditional directive it
            // is tolerated, because braces from several branches may have been counted together.
            if (!conditionalMet && blockNest < 0)
                return false;
            break;
        case '%':
            if (lastd == '<')
                goto openBrace;
            break;
        case '#': {
            std::string directive;
            const int kind = GetDirective(directive, position, 0);
            buffer.AddDirective(static_cast<uint32_t>(kind));
            if (kind >= 2 && kind <= 7)
                conditionalMet = true;
            continue;
        }
        case '[':
            // A '[' at the very start or after '(' ',' or '=' may open a lambda; after a name it
            // is a subscript.
            if (lastd == 0 || lastd == '(' || lastd == ',' || lastd == '=')
                lambdaPending = true;
            break;
        default:
            break;
        }
        if (c != '-')
            afterMinus = false;
        if (IsIdent(c) && !IsIdent(lastd))
            wordLine = yylineno;
        buffer.AddChar(static_cast<char>(c));
        if (gccReturnNest > 0)
            gccText.push_back(static_cast<char>(c));
        if (c == ' ')
            keptBlank = true;
        lastd = c;
    }
}
