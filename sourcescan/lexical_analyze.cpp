/*
 * Reads single constructs ahead of the scanner, byte by byte through ReadChar and ScanInput or in
 * whole runs through TakeInputRun. The readers share the input and yylineno, and report where they
 * stopped in the caller's TokenPosition. Comments and single-byte strings take plain stretches as
 * runs and fall back to single bytes where a decision is needed, so both routes must count lines
 * and columns alike. GetDirective leaves the classification of its line to IfdefStatus. The
 * parenthesis and return readers pass to their real versions unless a test has set a hook.
 */
#include "lexical_analyze.h"

#include <algorithm>
#include <cstring>

#include <cctype>

#include "analyze_utility.h"
#include "debug_stream.h"
#include "ifdef_status.h"
#include "source_scan.h"

namespace {

bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }
// A NUL byte ends the input just as -1 does, so the readers stop at one.
bool IsEnd(int c) { return c == 0 || c == -1; }

// The hook lives in a function-local static, created at first use and shared by the whole process.
// Setting an empty function brings the real reader back.
std::function<ParenthesisResult()>& ParenthesisStub()
{
    static std::function<ParenthesisResult()> stub;
    return stub;
}
std::function<ReturnResult()>& ReturnStub()
{
    static std::function<ReturnResult()> stub;
    return stub;
}

}  // namespace

void SetParenthesisStubForTest(std::function<ParenthesisResult()> stub) { ParenthesisStub() = std::move(stub); }
void SetReturnStatementStubForTest(std::function<ReturnResult()> stub) { ReturnStub() = std::move(stub); }

bool IsDBCSLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The '#' is put into text here and is not read. depth is the number of parentheses already open
// around the directive, 0 for none. The result is 1 for an unconditional directive, otherwise the
// IfdefKind plus one, so #ifdef gives 2 and #endif gives 7.
int LexicalAnalyze::GetDirective(std::string& text, TokenPosition& position, int depth)
{
    SS_TRACE("LexicalAnalyze::GetDirective(IN) yylineno = " << yylineno);
    text.assign(1, '#');
    int prev = 0;
    bool lineComment = false;
    bool blockComment = false;
    int parenthesis = depth;
    while (true) {
        const int c = ReadChar();
        if (IsEnd(c))
            break;
        bool comment = false;
        if (!blockComment && prev == '/' && c == '/') {
            lineComment = true;
            comment = true;
        } else if (!lineComment && prev == '/' && c == '*' && !blockComment) {
            blockComment = true;
            comment = true;
        } else if (!lineComment && prev == '*' && c == '/' && blockComment) {
            blockComment = false;
            comment = true;
        }
        if (!comment) {
            if (IsLineEnd(c)) {
                // A line end closes the directive unless a backslash precedes it or a block
                // comment is open. A continued line end stays in text, where
                // SetDirectiveNameAndParam splices it.
                if (prev != '\\' && !blockComment) {
                    position.last_column = 1;
                    position.last_line += 1;
                    break;
                }
                lineComment = false;
            } else if (c == '(') {
                ++parenthesis;
            } else if (c == ')') {
                // This parenthesis belongs to the surrounding construct, not to the directive.
                // With depth 1, "(A)" takes the count to 2 and back to 1, and the next ')' throws.
                // It has been read by then but is not in text.
                if (parenthesis == 1 && depth > 0)
                    throw eCloseParenthesis;
                --parenthesis;
            }
        }
        text.push_back(static_cast<char>(c));
        // Blanks after a backslash do not replace it in prev, so a backslash followed by blanks
        // still continues the line.
        if (!(prev == '\\' && (c == ' ' || c == '\t')))
            prev = c;
    }
    int32_t type = kIfdefNone;
    std::string param;
    // The result can be ignored: for other directives type stays kIfdefNone and kind stays 1.
    IfdefStatus::SetDirectiveNameAndParam(text, type, param);
    int kind = 1;
    switch (type) {
    case kIfdefIfdef: kind = 2; break;
    case kIfdefIfndef: kind = 3; break;
    case kIfdefIf: kind = 4; break;
    case kIfdefElse: kind = 5; break;
    case kIfdefElif: kind = 6; break;
    case kIfdefEndif: kind = 7; break;
    default: break;
    }
    SS_TRACE("LexicalAnalyze::GetDirective(OUT) kind = " << kind << " token = " << text);
    return kind;
}

namespace {

// The comment reader's state while it takes whole runs of the buffer.
struct CommentRun {
    TokenPosition* position;
    std::string* text;
    bool star;
    bool closed;
};

// One byte at a time: the comment's rules as they stand.
std::size_t TakeCommentBytesSlowly(CommentRun& r, const char* bytes, std::size_t count)
{
    // Counting starts from yylineno, which must still hold the line where the run begins. It is
    // only read here.
    int32_t line = yylineno;
    std::size_t i = 0;
    while (i < count) {
        const char c = bytes[i];
        // The NUL is left unread, so the next ReadChar meets it and ends the comment as end of
        // input.
        if (c == '\0')
            break;
        ++i;
        if (c == '*') {
            r.position->last_column += 1;
            r.star = true;
            continue;
        }
        if (c == '/' && r.star) {
            r.closed = true;
            break;
        }
        if (c == '\n' || c == '\r') {
            if (c == '\n')
                ++line;
            r.position->last_line = line;
            r.position->last_column = 1;
        } else {
            r.position->last_column += 1;
        }
        r.star = false;
    }
    // Everything up to the closing slash is the comment's text.
    r.text->append(bytes, r.closed ? i - 1 : i);
    // The closing slash is part of the bytes taken, though neither text nor column includes it.
    return i;
}

// The same over a whole run: find where the comment ends in it, then count.
std::size_t TakeCommentBytes(const char* bytes, std::size_t count, void* context)
{
    CommentRun& r = *static_cast<CommentRun*>(context);
    if (count == 0)
        return 0;
    std::size_t body = count;  // bytes before the closing slash, or all
    bool closed = false;
    // The byte before the first one lies in the previous run, so star stands in for it. The search
    // below starts at 1 so that bytes[k - 1] stays inside the run.
    if (r.star && bytes[0] == '/') {
        body = 0;
        closed = true;
    } else {
        std::size_t from = 1;
        while (from < count) {
            const void* slash = std::memchr(bytes + from, '/', count - from);
            if (!slash)
                break;
            const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(slash) - bytes);
            if (bytes[k - 1] == '*') {
                body = k;
                closed = true;
                break;
            }
            from = k + 1;
        }
    }
    // The fast count knows only LF and no NUL. The slow version gets the full count because it
    // finds the end by itself.
    if (std::memchr(bytes, '\0', body) || std::memchr(bytes, '\r', body))
        return TakeCommentBytesSlowly(r, bytes, count);
    const auto lines = static_cast<std::size_t>(std::count(bytes, bytes + body, '\n'));
    if (lines == 0) {
        r.position->last_column += static_cast<int32_t>(body);
    } else {
        const char* last = static_cast<const char*>(::memrchr(bytes, '\n', body));
        r.position->last_line = yylineno + static_cast<int32_t>(lines);
        r.position->last_column = 1 + static_cast<int32_t>(bytes + body - last - 1);
    }
    // An empty body means the run began with the closing slash, and there is no last byte to look
    // at.
    if (body > 0)
        r.star = bytes[body - 1] == '*';
    r.closed = closed;
    r.text->append(bytes, body);
    return closed ? body + 1 : body;
}

}  // namespace

// Starts behind the opening mark and needs first_line and first_column set in position. At the end
// of input it returns false with the partial text and adds no record. endOfInput is only ever set,
// so the caller clears it beforehand.
bool LexicalAnalyze::GetCComment(bool& endOfInput, TokenPosition& position, std::vector<CommentRecord>& comments,
                                 uint8_t commentFlag, std::string& text)
{
    text.clear();
    bool star = false;
    CommentRun run{&position, &text, false, false};
    while (true) {
        run.star = star;
        // Zero bytes taken means that no run was available or it began with a NUL; one ReadChar
        // then moves on or finds the end.
        if (TakeInputRun(TakeCommentBytes, &run) > 0) {
            star = run.star;
            if (run.closed)
                break;
            continue;
        }
        const int c = ReadChar();
        if (IsEnd(c)) {
            endOfInput = true;
            SS_TRACE("LexicalAnalyze::GetCComment(OUT) EOF false");
            return false;
        }
        if (c == '*') {
            position.last_column += 1;
            star = true;
            text.push_back('*');
            continue;
        }
        if (c == '/' && star)
            break;
        if (IsLineEnd(c)) {
            position.last_line = yylineno;
            position.last_column = 1;
        } else {
            position.last_column += 1;
        }
        star = false;
        text.push_back(static_cast<char>(c));
    }
    // The star of the closing pair was stored before the slash was seen, so it is taken off again.
    if (!text.empty())
        text.pop_back();
    comments.push_back({position.first_line, position.first_column, position.last_line, position.last_column,
                        commentFlag});
    return true;
}

namespace {

// Bytes of a string literal that need no decision: no quote, backslash,
// line end or NUL. Without double-byte codes they are the body as they are.
std::size_t TakeStringBytes(const char* bytes, std::size_t count, void* context)
{
    std::size_t n = 0;
    while (n < count) {
        const char c = bytes[n];
        if (c == '"' || c == '\\' || c == '\n' || c == '\r' || c == '\0')
            break;
        ++n;
    }
    static_cast<std::string*>(context)->append(bytes, n);
    return n;
}

}  // namespace

// charCode 1 watches for Shift-JIS lead bytes, 2 for JIS escape sequences, and other values read
// single bytes. Escapes stay in body as written. Returns false, with what was read so far, if the
// input ends before the closing quote.
bool LexicalAnalyze::GetDoubleQuoteString(int charCode, std::string& body, TokenPosition& position)
{
    body.clear();
    int shift = 3;
    bool escape = false;
    bool prevLead = false;
    const bool singleByte = charCode != 1 && charCode != 2;
    while (true) {
        // No run is taken right after a backslash. In \n the run would swallow the n with escape
        // still set, and a following quote would be taken as escaped.
        if (singleByte && !escape) {
            const std::size_t n = TakeInputRun(TakeStringBytes, &body);
            position.last_column += static_cast<int32_t>(n);
        }
        const int c = ReadChar();
        const bool lead = charCode == 1 && c > 0 && IsDBCSLeadByte(static_cast<unsigned char>(c));
        if (IsEnd(c))
            return false;
        position.last_column += 1;
        std::string sequence;
        // The bytes after the escape character are consumed here and follow it into body below. A
        // result of 0 leaves the current shift in force.
        if (charCode == 2 && c == m_escapeChar) {
            const int s = GetJisEscapeSequence(sequence);
            if (s != 0)
                shift = s;
        }
        if (escape) {
            escape = false;
            if (IsLineEnd(c)) {
                // A backslash before a line end is a continuation, so the stored backslash is
                // removed and neither reaches body.
                if (!body.empty())
                    body.pop_back();
                position.last_column = 1;
                position.last_line = yylineno;
                prevLead = lead;
                // In JIS text quotes, backslashes and line ends have meaning only in shifts 3 and
                // 4. In the others a byte equal to '"' may be half of a character and is copied.
                continue;
            }
        } else if (!(charCode == 2 && shift != 3 && shift != 4)) {
            if (IsLineEnd(c)) {
                position.last_column = 1;
                position.last_line = yylineno;
                prevLead = lead;
                continue;
            }
            if (c == '"')
                return true;
            // The second byte of a Shift-JIS character can be 0x5C. In 0x83 0x5C the first byte is
            // a lead, so the backslash value starts no escape.
            if (c == '\\' && !prevLead)
                escape = true;
        }
        body.push_back(static_cast<char>(c));
        body += sequence;
        prevLead = lead;
    }
}

// Reads what follows the escape character. Returns 2 for a double-byte set, 3 to 5 for the
// single-byte sets chosen by '(', and 0 for an unknown or cut sequence. bytes keeps everything
// read, also on 0, so the caller loses nothing.
int LexicalAnalyze::GetJisEscapeSequence(std::string& bytes)
{
    bytes.clear();
    const int c1 = ScanInput();
    if (IsEnd(c1))
        return 0;
    bytes.push_back(static_cast<char>(c1));
    if (c1 == '$') {
        const int c2 = ReadChar();
        if (IsEnd(c2))
            return 0;
        bytes.push_back(static_cast<char>(c2));
        if (c2 == '(') {
            const int c3 = ScanInput();
            if (!IsEnd(c3))
                bytes.push_back(static_cast<char>(c3));
        }
        return 2;
    }
    // This form holds a second escape sequence: after '&' and one byte come another escape
    // character and two more bytes.
    if (c1 == '&') {
        const int c2 = ScanInput();
        if (IsEnd(c2))
            return 0;
        bytes.push_back(static_cast<char>(c2));
        const int c3 = ScanInput();
        if (IsEnd(c3))
            return 0;
        bytes.push_back(static_cast<char>(c3));
        if (c3 != m_escapeChar)
            return 0;
        const int c4 = ScanInput();
        if (IsEnd(c4))
            return 0;
        bytes.push_back(static_cast<char>(c4));
        const int c5 = ReadChar();
        if (IsEnd(c5))
            return 0;
        bytes.push_back(static_cast<char>(c5));
        return 2;
    }
    if (c1 == '(') {
        const int c2 = ScanInput();
        if (IsEnd(c2))
            return 0;
        bytes.push_back(static_cast<char>(c2));
        if (c2 == 0x40 || c2 == 'B')
            return 3;
        if (c2 == 'H' || c2 == 'J')
            return 4;
        if (c2 == 'I')
            return 5;
        return 0;
    }
    return 0;
}

// Follows the same escape and line-end rules as GetDoubleQuoteString, without double-byte codes.
// For '\'' body becomes \' because the escaped quote does not close the literal.
bool LexicalAnalyze::GetSingleQuoteString(std::string& body, TokenPosition& position)
{
    body.clear();
    bool escape = false;
    while (true) {
        const int c = ReadChar();
        if (IsEnd(c))
            return false;
        position.last_column += 1;
        if (escape) {
            escape = false;
            if (IsLineEnd(c)) {
                if (!body.empty())
                    body.pop_back();
                position.last_column = 1;
                position.last_line = yylineno;
                continue;
            }
        } else {
            if (IsLineEnd(c)) {
                position.last_column = 1;
                position.last_line = yylineno;
                continue;
            }
            if (c == '\'')
                return true;
            if (c == '\\')
                escape = true;
        }
        body.push_back(static_cast<char>(c));
    }
}

// Tests whether the delimiter and a quote follow a ')' already read. readString returns all bytes
// consumed, the mismatch included, because GetRawString has to put them into body.
bool LexicalAnalyze::GetRawStringEndDelimitter(const std::string& delimitter, std::string& readString)
{
    readString.clear();
    for (char d : delimitter) {
        const int c = ReadChar();
        if (IsEnd(c))
            return false;
        readString.push_back(static_cast<char>(c));
        // Without the cast a delimiter byte above 0x7F would be negative where char is signed and
        // would not equal the byte read.
        if (c != static_cast<unsigned char>(d))
            return false;
    }
    const int c = ReadChar();
    if (IsEnd(c))
        return false;
    readString.push_back(static_cast<char>(c));
    return c == '"';
}

// Begins behind the opening quote and takes the delimiter up to '('. Line ends move the position
// but do not enter body. The result is true on each way out, the end of input included.
bool LexicalAnalyze::GetRawString(std::string& body, std::string& delimitter, TokenPosition& position)
{
    body.clear();
    delimitter.clear();
    while (true) {
        const int c = ReadChar();
        if (IsEnd(c))
            return true;
        if (c == '(')
            break;
        delimitter.push_back(static_cast<char>(c));
    }
    position.last_column += static_cast<int32_t>(delimitter.size()) + 1;
    while (true) {
        int c = ReadChar();
        if (IsEnd(c))
            return true;
        position.last_column += 1;
        if (IsLineEnd(c)) {
            position.last_column = 1;
            position.last_line = yylineno;
            continue;
        }
        if (c != ')') {
            body.push_back(static_cast<char>(c));
            continue;
        }
        // A ')' that may close: test, and retest at every further ')'.
        while (true) {
            std::string read;
            if (GetRawStringEndDelimitter(delimitter, read)) {
                position.last_column += static_cast<int32_t>(delimitter.size()) + 1;
                return true;
            }
            body.push_back(')');
            bool again = false;
            for (std::size_t i = 0; i < read.size(); ++i) {
                const int r = static_cast<unsigned char>(read[i]);
                // The byte that broke the match may itself start the real end. With delimiter ab
                // and the input )a)ab" the first test stops at the second ')', the retest
                // succeeds, and body gains ")a".
                if (r == ')' && i + 1 == read.size()) {
                    position.last_column += 1;
                    again = true;
                    break;
                }
                if (IsLineEnd(r)) {
                    position.last_column = 1;
                    position.last_line = yylineno;
                } else {
                    body.push_back(static_cast<char>(r));
                    position.last_column += 1;
                }
            }
            // A short read whose last byte still matches can only come from the end of input: with
            // delimiter ab, "a" means the input ended, "x" a mismatch. The size test and empty()
            // keep the index in range.
            if (read.size() < delimitter.size() + 1 && !again &&
                (read.empty() || read.back() == static_cast<char>(delimitter[read.size() - 1])))
                return true;  // the input ended inside the test
            if (!again)
                break;
        }
    }
}

// Returns 1 for asm, 2 for endasm, 3 for inline_asm and 0 otherwise. After a match text holds only
// the rest of the line; without one it holds the whole line.
int LexicalAnalyze::GetInlineAsmDirective(bool& endOfInput, TokenPosition& position, std::string& text)
{
    text.clear();
    int result = 0;
    std::string word;
    bool afterWord = false;
    while (true) {
        const int c = ReadChar();
        if (IsEnd(c)) {
            endOfInput = true;
            break;
        }
        position.last_column += 1;
        if (IsIdentifierChar(c)) {
            word.push_back(static_cast<char>(c));
            text.push_back(static_cast<char>(c));
            afterWord = true;
            continue;
        }
        // The word is compared at the first character behind it, before the line-end test, so a
        // keyword that closes the line is found. word keeps growing over the line, so only its
        // first word can match: "inline_asm asm" gives 3 with " asm" as text.
        if (afterWord) {
            int match = 0;
            if (word == "asm")
                match = 1;
            else if (word == "endasm")
                match = 2;
            else if (word == "inline_asm")
                match = 3;
            if (match) {
                result = match;
                text.clear();
            }
            afterWord = false;
        }
        if (IsLineEnd(c)) {
            position.last_column = 1;
            position.last_line += 1;
            break;
        }
        text.push_back(static_cast<char>(c));
    }
    SS_TRACE("LexicalAnalyze::GetInlineAsmDirective(OUT) result = " << result);
    return result;
}

// Appends one name per comma-separated piece, empty ones included, so empty text gives one empty
// name. "(foo(size=8), bar)" gives "foo" and "bar": outer parentheses are trimmed, then anything
// from an inner '(' on is cut.
void LexicalAnalyze::SplitInlineAsmNames(const std::string& text, std::vector<std::string>& names)
{
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        piece = Trim(piece, " \t\r\n\v\f");
        piece = Trim(piece, "()");
        const std::size_t open = piece.find('(');
        if (open != std::string::npos)
            piece = Trim(piece.substr(0, open), " \t\r\n\v\f");
        names.push_back(piece);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
}

namespace {
// Where a scripted reader stopped, as the real readers report it.
void EndScriptedReadAhead(TokenPosition& position)
{
    position.last_column = yylineno == position.last_line ? position.last_column + readahead_column : readahead_column;
    position.last_line = yylineno;
}
}  // namespace

bool LexicalAnalyze::GetParenthesis(OneCharInput&, std::string& text, TokenPosition& position, bool& endOfInput,
                                    bool& doubleParenthesis, int& dirType, std::vector<CommentRecord>& comments,
                                    int charCode)
{
    if (!ParenthesisStub())
        return GetParenthesisReal(text, position, endOfInput, doubleParenthesis, dirType, comments, charCode);
    ParenthesisResult r;
    if (ParenthesisStub())
        r = ParenthesisStub()();
    // Runs after the hook, so that input the hook read is included in the position. comments is
    // left alone on this path.
    EndScriptedReadAhead(position);
    text = r.text;
    endOfInput = r.endOfInput;
    doubleParenthesis = r.doubleParenthesis;
    dirType = r.dirType;
    return r.ok;
}

bool LexicalAnalyze::GetReturnStatement(OneCharInput&, SourceScanC*, std::string& text, int32_t& lineno,
                                        ReturnInfo& info, bool& endOfInput, TokenPosition& position,
                                        std::vector<CommentRecord>& comments, int charCode)
{
    if (!ReturnStub())
        return GetReturnStatementReal(text, lineno, info, endOfInput, position, comments, charCode);
    ReturnResult r;
    if (ReturnStub())
        r = ReturnStub()();
    EndScriptedReadAhead(position);
    text = r.text;
    endOfInput = r.endOfInput;
    // The line reached is reported in lineno too; info and comments stay as the caller passed
    // them.
    lineno = yylineno;
    return r.ok;
}
