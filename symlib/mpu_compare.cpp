#include "mpu_compare.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace {

// The locale's answer; ASCII (nearly every character here) without the call.
bool IsSpace(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) return u == ' ' || (u >= '\t' && u <= '\r');
    return std::isspace(u) != 0;
}
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool TextStartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }
bool HasChar(const std::string& text, char c) { return text.find(c) != std::string::npos; }

// Length of the number the C library reads at the start of the text; -1 when
// it reads none or the value does not fit 64 bits.
long ReadLength(const std::string& text, int base) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    std::strtoull(start, &end, base);
    if (end == start || errno == ERANGE) return -1;
    return end - start;
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// A hexadecimal number on a view: what strtoull reads there (blanks, a sign, a
// "0x" before a digit, digits that fit 64 bits) is all of it.
bool WholeHex(std::string_view t) {
    size_t i = 0;
    const size_t n = t.size();
    while (i < n && IsSpace(t[i])) ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (i + 2 < n && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X') && IsHexDigit(t[i + 2])) i += 2;
    const size_t digits = i;
    uint64_t value = 0;
    bool overflow = false;
    for (; i < n && IsHexDigit(t[i]); ++i) {
        const char c = t[i];
        const uint64_t d = IsDigit(c) ? uint64_t(c - '0') : uint64_t((c | 0x20) - 'a' + 10);
        if (value > (~uint64_t{0} - d) / 16) overflow = true;
        value = value * 16 + d;
    }
    return i > digits && i == n && !overflow;
}

// The whole text is one number.
bool Whole(const std::string& text, int base) {
    if (base == 16) return WholeHex(text);
    return !text.empty() && ReadLength(text, base) == static_cast<long>(text.size());
}

// Sub-tokens between separator characters; empty pieces dropped.
std::vector<std::string> Cut(const std::string& token, const char* separators) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : token) {
        if (std::string_view(separators).find(c) != std::string_view::npos) {
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

// Shared "#" rule of the V800, RX and Arm records.
int32_t HashValueKind(std::string_view text) {
    std::string_view rest = text.substr(1);
    if (!rest.empty() && rest[0] == '-') rest.remove_prefix(1);
    if (rest.size() >= 2 && rest.substr(0, 2) == "0x") rest.remove_prefix(2);
    return WholeHex(rest) ? 9 : 0;
}

int32_t ClassifyV800(const std::string& t, bool signedDisplacement) {
    if (t.empty()) return 0;
    if (t[0] == '#') return HashValueKind(t);
    if (signedDisplacement && t[0] == '-' && t.size() > 1 && IsDigit(t[1])) return Whole(t, 16) ? 10 : 0;
    if (HasChar(t, '<')) return 4;
    if (HasChar(t, ';')) return 7;
    if (HasChar(t, '[')) return 5;
    if (HasChar(t, ']')) return 3;
    if (HasChar(t, '{')) return 6;
    if (HasChar(t, '}')) return 3;
    if (t[0] == '!') return 1;
    if (IsDigit(t[0])) return Whole(t, 16) ? 10 : 0;
    return 12;
}

// On a view: the comparison classifies the pieces of its own buffers.
int32_t ClassifyArm(std::string_view t) {
    if (t.empty()) return 0;
    if (t[0] == '#') return HashValueKind(t);
    auto has = [&](char c) { return t.find(c) != std::string_view::npos; };
    if (has('<')) return 4;
    if (has(';')) return 7;
    if (has(')')) return 3;
    if (has('[')) return 5;
    if (has('{')) return 6;
    if (t[0] == '!') return 1;
    if (IsDigit(t[0])) return WholeHex(t) ? 10 : 0;
    return 12;
}

int32_t ClassifyRL78(const std::string& t) {
    if (t[0] == '.') return Whole(t.substr(1), 16) ? 8 : 0;
    if (t[0] == '#') return Whole(t.substr(1), 16) ? 7 : 0;
    if (t.find("es:") != std::string::npos) return 14;
    if (HasChar(t, '<')) return 5;
    if (HasChar(t, '[')) return 3;
    if (TextStartsWith(t, "!!")) return Whole(t.substr(2), 16) ? 13 : 0;
    if (TextStartsWith(t, "$!")) return Whole(t.substr(2), 16) ? 11 : 0;
    if (t[0] == '!') return Whole(t.substr(1), 16) ? 12 : 0;
    if (t[0] == '$') return Whole(t.substr(1), 16) ? 10 : 0;
    if (IsDigit(t[0])) return Whole(t, 10) ? 9 : 0;
    return 15;
}

// What sets the processors apart.
struct V800Rules {
    using Record = compareOperandDataV800;
    static bool IsLabel(int32_t k) { return k == 4; }
    static bool IsValue(int32_t k) { return k == 9 || k == 10; }
    static bool Agree(int32_t kindA, std::string_view a, int32_t kindB, std::string_view b, uint32_t flag) {
        if (kindA != kindB) return false;
        if (flag == 0 && IsValue(kindA)) return true;
        return a == b;
    }
    template <class R>
    static bool Agree(const R& a, const R& b, uint32_t flag) {
        return Agree(a.m_kind, a.m_text, b.m_kind, b.m_text, flag);
    }
};
struct RXRules : V800Rules {
    using Record = compareOperandDataRX;
};
struct ArmRules : V800Rules {
    using Record = compareOperandDataArm;
};
struct RL78Rules {
    using Record = compareOperandData_RL78;
    static bool IsLabel(int32_t k) { return k == 5; }
    static bool IsValue(int32_t k) { return k == 7 || (k >= 9 && k <= 13); }
    static bool Agree(const Record& a, const Record& b, uint32_t flag) {
        if (flag == 0 && IsValue(a.m_kind) && IsValue(b.m_kind)) return true;
        return a.m_kind == b.m_kind && a.m_text == b.m_text;
    }
};

// Appends unless it is a label that is not wanted.
template <class Rules>
void AppendRule(std::vector<typename Rules::Record>& list, const typename Rules::Record& rec, bool keepLabels) {
    if (keepLabels || !Rules::IsLabel(rec.m_kind)) list.push_back(rec);
}

// V800 and RX: a decimal displacement before "[" becomes its own record.
template <class Rules>
void ListWithDisplacement(const std::vector<std::string>& tokens, std::vector<typename Rules::Record>& list,
                          bool keepLabels) {
    using Record = typename Rules::Record;
    for (size_t i = 1; i < tokens.size(); ++i) {
        for (const std::string& piece : Cut(tokens[i], ",]}")) {
            const size_t p = piece.find('[');
            if (p == std::string::npos || p == 0) {
                Record rec(piece);
                if (rec.m_kind == 7) return;
                AppendRule<Rules>(list, rec, keepLabels);
                continue;
            }
            if (ReadLength(piece, 10) != static_cast<long>(p)) continue;
            for (const std::string& part : {piece.substr(0, p), piece.substr(p)}) {
                Record rec(part);
                if (rec.m_kind == 7) return;
                AppendRule<Rules>(list, rec, keepLabels);
            }
        }
    }
}

template <class Rules, class Comparer>
bool Compare(const Comparer& comparer, const std::string& first, const std::string& second, uint32_t flag) {
    const std::vector<std::string> a = splitInstructionText(first);
    const std::vector<std::string> b = splitInstructionText(second);
    if (a.empty() && b.empty()) return true;
    // Nothing to set against the other text's mnemonic.
    if (a.empty() || b.empty()) return false;
    if (a[0] != b[0]) return false;
    if (a.size() == 1) return true;
    std::vector<typename Rules::Record> la, lb;
    comparer.makeOperandList(a, la, false);
    comparer.makeOperandList(b, lb, false);
    if (la.size() != lb.size()) return false;
    for (size_t i = 0; i < la.size(); ++i)
        if (!Rules::Agree(la[i], lb[i], flag)) return false;
    return true;
}

template <class Rules, class Comparer>
bool Mask(const Comparer& comparer, const std::string& text, std::string& out, uint32_t flag) {
    out.clear();
    const std::vector<std::string> tokens = splitInstructionText(text);
    if (tokens.size() <= 1) {
        out = text;
        return true;
    }
    std::string rest = text;
    std::vector<typename Rules::Record> list;
    comparer.makeOperandList(tokens, list, true);
    for (const auto& rec : list) {
        const size_t d = rest.find(rec.m_text);
        if (Rules::IsLabel(rec.m_kind)) {
            if (d != std::string::npos) {
                out += rest.substr(0, d);
                if (flag) out += "<SYM>";
                rest.erase(0, d + rec.m_text.size());
                continue;
            }
            // The token changed "," and "]" inside the label: take the span.
            const size_t a = rest.find('<');
            const size_t b = rest.rfind('>');
            if (a == std::string::npos || b == std::string::npos || b < a) continue;
            out += rest.substr(0, a);
            if (flag) out += "<SYM>";
            rest.erase(0, b + 1);
            continue;
        }
        if (d == std::string::npos) continue;
        out += rest.substr(0, d);
        if (Rules::IsValue(rec.m_kind)) {
            if (flag) out += "NN";
        } else {
            out += rec.m_text;
        }
        rest.erase(0, d + rec.m_text.size());
    }
    out += rest;
    return true;
}

// The tokens of an instruction text one at a time, over a copy of the text
// whose label characters it rewrites in place (one for one, so a token is
// the span it came from). The Arm comparison stops reading at the comment,
// which is most of a branch's text.
class TokenCursor {
public:
    void Reset(std::string_view text, std::string& buffer) {
        buffer.assign(text);
        text_ = buffer.data();
        n_ = buffer.size();
        i_ = 0;
    }

    bool Next(std::string_view& token) {
        while (i_ < n_ && IsSpace(text_[i_])) ++i_;
        if (i_ >= n_) return false;
        const size_t start = i_;
        size_t end = n_;
        int depth = 0;
        for (; i_ < n_; ++i_) {
            char& c = text_[i_];
            if (c == '<') ++depth;
            if (c == '>') --depth;
            if (IsSpace(c) && depth <= 0) {
                end = i_++;
                break;
            }
            if (depth >= 1 && (c == ',' || c == ']')) c = '_';
        }
        token = std::string_view(text_ + start, end - start);
        return true;
    }

private:
    char* text_ = nullptr;
    size_t n_ = 0;
    size_t i_ = 0;
};

}  // namespace

std::vector<std::string> splitInstructionText(const std::string& text) {
    std::string buffer;
    TokenCursor cursor;
    cursor.Reset(text, buffer);
    std::vector<std::string> tokens;
    for (std::string_view token; cursor.Next(token);) tokens.emplace_back(token);
    return tokens;
}

compareOperandDataV800::compareOperandDataV800(const std::string& text)
    : m_text(text), m_kind(ClassifyV800(text, true)) {}

compareOperandDataRX::compareOperandDataRX(const std::string& text) : m_text(text), m_kind(ClassifyV800(text, false)) {}

compareOperandDataArm::compareOperandDataArm(const std::string& text) : m_text(text), m_kind(ClassifyArm(text)) {}

compareOperandData_RL78::compareOperandData_RL78(const std::string& text)
    : m_text(TextStartsWith(text, "*") ? text.substr(1) : text) {
    m_kind = text.empty() ? 0 : m_text.empty() ? 15 : ClassifyRL78(m_text);
}

// ---- V800 ----

bool compareOperandV800::compare(const std::string& first, const std::string& second, uint32_t flag) const {
    return Compare<V800Rules>(*this, first, second, flag);
}
bool compareOperandV800::maskOperands(const std::string& text, std::string& out, uint32_t flag) const {
    return Mask<V800Rules>(*this, text, out, flag);
}
void compareOperandV800::makeOperandList(const std::vector<std::string>& tokens,
                                         std::vector<compareOperandDataV800>& list, bool keepLabels) const {
    ListWithDisplacement<V800Rules>(tokens, list, keepLabels);
}

// ---- RX ----

bool compareOperandRX::compare(const std::string& first, const std::string& second, uint32_t flag) const {
    return Compare<RXRules>(*this, first, second, flag);
}
bool compareOperandRX::maskOperands(const std::string& text, std::string& out, uint32_t flag) const {
    return Mask<RXRules>(*this, text, out, flag);
}
void compareOperandRX::makeOperandList(const std::vector<std::string>& tokens, std::vector<compareOperandDataRX>& list,
                                       bool keepLabels) const {
    ListWithDisplacement<RXRules>(tokens, list, keepLabels);
}

// ---- Arm ----

namespace {

// The Arm operand list without its labels, from `token` (the first operand
// token) on: kinds and texts.
void ArmOperands(TokenCursor& tokens, std::string_view token, std::vector<std::pair<int32_t, std::string_view>>& list) {
    list.clear();
    do {
        size_t from = 0;
        while (from <= token.size()) {
            size_t to = from;
            while (to < token.size() && token[to] != ',' && token[to] != ']' && token[to] != '}') ++to;
            if (to > from) {
                const std::string_view piece = token.substr(from, to - from);
                const int32_t kind = ClassifyArm(piece);
                if (kind == 7) return;
                if (!ArmRules::IsLabel(kind)) list.emplace_back(kind, piece);
            }
            from = to + 1;
        }
    } while (tokens.Next(token));
}

}  // namespace

bool compareOperandArm::compare(std::string_view first, std::string_view second, uint32_t flag) const {
    // Verdicts compare many lines per function pair, on their own thread.
    thread_local std::string bufferA, bufferB;
    thread_local std::vector<std::pair<int32_t, std::string_view>> la, lb;
    TokenCursor a, b;
    a.Reset(first, bufferA);
    b.Reset(second, bufferB);
    std::string_view ta, tb;
    const bool hasA = a.Next(ta), hasB = b.Next(tb);
    if (!hasA && !hasB) return true;
    // Nothing to set against the other text's mnemonic.
    if (!hasA || !hasB) return false;
    if (ta != tb) return false;
    if (!a.Next(ta)) return true;
    ArmOperands(a, ta, la);
    if (b.Next(tb))
        ArmOperands(b, tb, lb);
    else
        lb.clear();
    if (la.size() != lb.size()) return false;
    for (size_t i = 0; i < la.size(); ++i)
        if (!ArmRules::Agree(la[i].first, la[i].second, lb[i].first, lb[i].second, flag)) return false;
    return true;
}
bool compareOperandArm::maskOperands(const std::string& text, std::string& out, uint32_t flag) const {
    return Mask<ArmRules>(*this, text, out, flag);
}
void compareOperandArm::makeOperandList(const std::vector<std::string>& tokens,
                                        std::vector<compareOperandDataArm>& list, bool keepLabels) const {
    for (size_t i = 1; i < tokens.size(); ++i) {
        for (const std::string& piece : Cut(tokens[i], ",]}")) {
            compareOperandDataArm rec(piece);
            if (rec.m_kind == 7) return;
            AppendRule<ArmRules>(list, rec, keepLabels);
        }
    }
}

// ---- RL78 ----

bool compareOperand_RL78::compare(const std::string& first, const std::string& second, uint32_t flag) const {
    return Compare<RL78Rules>(*this, first, second, flag);
}
bool compareOperand_RL78::maskOperands(const std::string& text, std::string& out, uint32_t flag) const {
    return Mask<RL78Rules>(*this, text, out, flag);
}
void compareOperand_RL78::makeOperandList(const std::vector<std::string>& tokens,
                                          std::vector<compareOperandData_RL78>& list, bool keepLabels) const {
    for (size_t i = 1; i < tokens.size(); ++i) {
        for (const std::string& piece : Cut(tokens[i], ", ]")) {
            std::string rest = piece;
            if (TextStartsWith(piece, "es:")) {
                list.emplace_back("es:");
                rest = piece.substr(3);
            }
            const size_t w = rest.find('[');
            if (w == std::string::npos) {
                AppendRule<RL78Rules>(list, compareOperandData_RL78(rest), keepLabels);
                continue;
            }
            if (w > 0 && ReadLength(rest, 10) == static_cast<long>(w)) {
                list.emplace_back(rest.substr(0, w));
                rest = rest.substr(w);
            }
            const size_t q = rest.find('+');
            if (q == std::string::npos) {
                list.emplace_back(rest);
            } else if (q > 0) {
                list.emplace_back(rest.substr(0, q));
                AppendRule<RL78Rules>(list, compareOperandData_RL78(rest.substr(q + 1)), keepLabels);
            }
        }
    }
}
