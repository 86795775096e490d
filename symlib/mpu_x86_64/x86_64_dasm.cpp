#include "mpu_x86_64/x86_64_dasm.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "mpu_x86_64/x86_64_sim.h"

namespace X86_64 {

bool ReadCompleteHex(const std::string& text, uint64_t& value) {
    if (text.empty()) return false;
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(start, &end, 16);
    if (end == start || errno == ERANGE || end != start + text.size()) return false;
    value = v;
    return true;
}

namespace {

bool IsSpace(char c) { return IsBlank(c); }

bool Contains(std::string_view text, const char* what) { return text.find(what) != std::string_view::npos; }

// Kind 5 when the text's first "0x" starts it; a "0" in the last place opens no "0x".
bool StartsWithHexPrefix(const std::string& text) {
    if (text.size() < 2) return false;
    size_t at = text.find("0x");
    return at == 0;
}

// Words of an instruction text; blanks inside angle brackets stay in the
// word. Each word is a piece of the text.
void ParseWords(std::string_view text, std::vector<std::string_view>& words) {
    words.clear();
    size_t i = 0;
    const size_t n = text.size();
    while (true) {
        while (i < n && IsSpace(text[i])) ++i;
        if (i >= n) break;
        const size_t start = i;
        size_t end = n;
        bool inside = false;
        while (i < n) {
            char c = text[i];
            if (c == '<') inside = true;
            else if (c == '>') inside = false;
            if (IsSpace(c) && !inside) {
                end = i;
                ++i;
                break;
            }
            ++i;
        }
        words.push_back(text.substr(start, std::min(end, i) - start));
    }
}

// Operands of the operand word: commas inside parentheses do not cut.
void SplitOperandWord(std::string_view word, std::vector<std::string_view>& pieces) {
    pieces.clear();
    size_t start = 0;
    bool inside = false;
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (c == '(') inside = true;
        else if (c == ')') inside = false;
        if (c == ',' && !inside) {
            pieces.push_back(word.substr(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(word.substr(start));
}

// C library automatic base; false when not wholly consumed.
bool ReadAutoBase(const std::string& text, uint64_t& value) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(start, &end, 0);
    if (end == start || errno == ERANGE || end != start + text.size()) return false;
    value = v;
    return true;
}

}  // namespace

OperandData::OperandData(std::string_view t) {
    if (t.empty()) return;
    text.assign(t[0] == '*' ? t.substr(1) : t);
    uint64_t v = 0;
    if (!text.empty() && text[0] == '$') {
        if (ReadCompleteHex(text.substr(1), v)) {
            kind = 3;
            value = v;
        }
        return;
    }
    if (Contains(text, "(%rip)")) {
        kind = 1;
    } else if (Contains(text, "(")) {
        kind = 2;
    } else if (!text.empty() && text[0] == '%') {
        kind = 6;
    } else if (ReadCompleteHex(text, v)) {
        value = v;
        kind = (text.size() > 1 && StartsWithHexPrefix(text)) ? 5 : 4;
    }
}

bool OperandData::SplitMemory(uint64_t& displacement, std::string& base, std::string& index, int32_t& scale) const {
    const size_t open = text.find('(');
    if (open == std::string::npos) return false;
    const size_t close = text.find(')', open);
    if (close == std::string::npos) return false;
    displacement = 0;
    scale = 1;
    base.clear();
    index.clear();
    const std::string disp = text.substr(0, open);
    uint64_t d = 0;
    if (!disp.empty() && ReadAutoBase(disp, d)) displacement = d;

    // Adjacent commas count as one separator; a leading comma leaves an empty first part.
    std::vector<std::string> parts;
    const std::string inner = text.substr(open + 1, close - open - 1);
    std::string cur;
    bool lastComma = false;
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == ',') {
            if (!lastComma) {
                parts.push_back(cur);
                cur.clear();
            }
            lastComma = true;
            continue;
        }
        lastComma = false;
        cur.push_back(inner[i]);
    }
    parts.push_back(cur);

    if (parts.size() == 1) {
        base = parts[0];
    } else if (parts.size() == 3) {
        base = parts[0];
        index = parts[1];
        if (!parts[2].empty()) {
            const char* start = parts[2].c_str();
            char* end = nullptr;
            errno = 0;
            long s = std::strtol(start, &end, 0);
            if (end != start && errno != ERANGE && *end == '\0' && s >= INT32_MIN && s <= INT32_MAX)
                scale = static_cast<int32_t>(s);
        }
    } else {
        return false;
    }
    return true;
}

uint64_t OperandData::GetEffectiveAddress(const Registers& registers) const {
    uint64_t disp = 0;
    std::string base, index;
    int32_t scale = 1;
    if (!SplitMemory(disp, base, index, scale)) return 0;
    const uint64_t b = base.empty() ? 0 : registers.GetValue(base);
    const uint64_t i = index.empty() ? 0 : registers.GetValue(index);
    return b + i * static_cast<uint64_t>(static_cast<int64_t>(scale)) + disp;
}

}  // namespace X86_64

const X86_64::OperandData& DasmData::GetOperand(int64_t index) const {
    if (index < 0 || static_cast<uint64_t>(index) >= operands.size())
        throw std::range_error("DasmData::GetOperand range error");
    return operands[static_cast<size_t>(index)];
}

X86_64::OperandData& DasmData::GetOperand(int64_t index) {
    return const_cast<X86_64::OperandData&>(static_cast<const DasmData&>(*this).GetOperand(index));
}

namespace X86_64 {

bool AnalyzeDasm::IsPrefix(const std::string& w) {
    return w == "lock" || w == "repne" || w == "repnz" || w == "rep" || w == "repe" || w == "repz";
}

bool AnalyzeDasm::Parse(const std::string& text, DasmData& out) const {
    // Room kept from line to line: the listing's thread parses every line.
    thread_local std::vector<std::string_view> words, pieces;
    ParseWords(text, words);
    if (words.empty()) return false;
    out.mnemonic.assign(words[0]);
    if (IsPrefix(std::string(words[0])) && words.size() > 1) {
        out.mnemonic.append(" ").append(words[1]);
        words.erase(words.begin());
    }
    if (words.size() == 1) return true;

    SplitOperandWord(words[1], pieces);
    for (std::string_view piece : pieces) out.operands.emplace_back(piece);

    if (words.size() == 5 && words[2] == "#") {
        uint64_t address = 0;
        // A comment whose address is no number is simply not the comment form.
        if (!ReadCompleteHex(std::string(words[3]), address)) return true;
        out.targetAddress = address;
        out.targetValid = true;
        for (size_t i = 0; i < out.operands.size(); ++i) {
            if (out.operands[i].kind == 1) {
                out.targetOperand = static_cast<int32_t>(i) + 1;
                out.targetForm = 1;
                out.operands[i].value = address;
                break;
            }
        }
        return true;
    }

    const OperandData& first = out.operands.front();
    if (first.kind == 3 || first.kind == 4 || first.kind == 5) {
        out.targetAddress = first.value;
        out.targetValid = true;
        out.targetOperand = 1;
        out.targetForm = first.kind == 5 ? 3 : 4;
        const std::string_view last = words.back();
        if (out.mnemonic == "jmpq" && !last.empty() && last[0] == '<' && Contains(last, "+")) out.targetForm = 0;
    }
    return true;
}

// ---- comparison of two builds ----

compareOperandData::compareOperandData(const std::string& text) : operandText(text) {
    uint64_t v = 0;
    if (text.empty()) {
        kind = 0;
    } else if (text[0] == '$') {
        kind = ReadCompleteHex(text.substr(1), v) ? 6 : 0;
    } else if (text[0] == '<') {
        kind = 4;
    } else if (Contains(text, "(")) {
        kind = 3;
    } else if (text[0] == '#') {
        kind = 5;
    } else if (text[0] == '%') {
        kind = Contains(text, ":") ? 2 : 9;
    } else if (!ReadCompleteHex(text, v)) {
        kind = 0;
    } else {
        kind = (text.size() > 1 && StartsWithHexPrefix(text)) ? 8 : 7;
    }
}

std::vector<std::string> AnalyzeDasm::SplitInstructionText(const std::string& text) const {
    std::vector<std::string> words;
    size_t i = 0;
    const size_t n = text.size();
    while (true) {
        while (i < n && IsSpace(text[i])) ++i;
        if (i >= n) break;
        std::string word;
        int depth = 0;
        while (i < n) {
            char c = text[i];
            if (c == '<') ++depth;
            else if (c == '>') --depth;
            if (IsSpace(c) && depth <= 0) {
                ++i;
                break;
            }
            if (depth >= 1) {
                if (c == '(' || c == ')' || c == ',' || c == ':') {
                    word.push_back('_');
                    ++i;
                    continue;
                }
                if (c == '-' && i + 1 < n && text[i + 1] == '>') {
                    word += "__";
                    i += 2;
                    continue;
                }
            }
            word.push_back(c);
            ++i;
        }
        words.push_back(word);
    }
    return words;
}

void AnalyzeDasm::MakeOperandList(const std::vector<std::string>& words, std::vector<compareOperandData>& list,
                                  bool keepLabels) const {
    for (size_t w = 1; w < words.size(); ++w) {
        std::vector<std::string> pieces;
        std::string cur;
        for (char c : words[w]) {
            if (c == ',' || c == ')') {
                if (!cur.empty()) pieces.push_back(cur);
                cur.clear();
            } else {
                cur.push_back(c);
            }
        }
        if (!cur.empty()) pieces.push_back(cur);

        for (const std::string& piece : pieces) {
            std::string rest = piece;
            if (rest[0] == '*') {
                list.emplace_back("*");
                rest = rest.substr(1);
            }
            const size_t colon = rest.find(':');
            if (colon != std::string::npos) {
                list.emplace_back(rest.substr(0, colon + 1));
                rest = rest.substr(colon + 1);
            }
            const size_t p = rest.find('(');
            if (p == std::string::npos) {
                compareOperandData record(rest);
                if (record.kind == 5) return;
                if (record.kind != 4 || keepLabels) list.push_back(record);
                continue;
            }
            if (p > 0 && rest[0] != '%') {
                const char* start = rest.c_str();
                char* end = nullptr;
                errno = 0;
                std::strtoull(start, &end, 16);
                if (errno != ERANGE && static_cast<size_t>(end - start) == p) {
                    list.emplace_back(rest.substr(0, p));
                    rest = rest.substr(p);
                }
            } else if (p > 0) {
                list.emplace_back(rest.substr(0, p));
                rest = rest.substr(p);
            }
            if (!rest.empty() && rest[0] == '(') {
                list.emplace_back("(");
                rest = rest.substr(1);
            }
            const size_t q = rest.find('+');
            if (q == std::string::npos) {
                list.emplace_back(rest);
            } else if (q > 0) {
                list.emplace_back(rest.substr(0, q));
                compareOperandData record(rest.substr(q + 1));
                if (record.kind == 5) return;
                if (record.kind != 4 || keepLabels) list.push_back(record);
            }
        }
    }
}

bool AnalyzeDasm::Compare(const std::string& first, const std::string& second, uint32_t flag) const {
    std::vector<std::string> a = SplitInstructionText(first);
    std::vector<std::string> b = SplitInstructionText(second);
    if (a.empty() || b.empty()) return true;
    if (a[0] != b[0]) return false;
    if (IsPrefix(a[0])) {
        a.erase(a.begin());
        b.erase(b.begin());
        // A lone prefix matches only a lone prefix.
        if (a.empty() || b.empty()) return a.empty() && b.empty();
        if (a[0] != b[0]) return false;
    }
    if (a.size() == 1) return true;

    std::vector<compareOperandData> la, lb;
    MakeOperandList(a, la, false);
    MakeOperandList(b, lb, false);
    if (la.size() != lb.size()) return false;
    for (size_t i = 0; i < la.size(); ++i) {
        if (la[i].kind != lb[i].kind) return false;
        const bool value = la[i].kind == 6 || la[i].kind == 7 || la[i].kind == 8;
        if (value && flag == 0) continue;
        if (la[i].operandText != lb[i].operandText) return false;
    }
    return true;
}

bool AnalyzeDasm::MaskOperands(const std::string& text, std::string& out, uint32_t flag) const {
    out.clear();
    std::vector<std::string> words = SplitInstructionText(text);
    if (words.size() <= 1) {
        out = text;
        return true;
    }
    std::string rest = text;
    std::vector<compareOperandData> list;
    MakeOperandList(words, list, true);
    for (const compareOperandData& r : list) {
        const size_t d = rest.find(r.operandText);
        if (r.kind == 4) {
            if (d != std::string::npos) {
                out += rest.substr(0, d);
                if (flag) out += "<SYM>";
                rest = rest.substr(d + r.operandText.size());
            } else {
                const size_t a = rest.find('<');
                const size_t b = rest.rfind('>');
                if (a == std::string::npos || b == std::string::npos) continue;
                out += rest.substr(0, a);
                if (flag) out += "<SYM>";
                rest = rest.substr(b + 1);
            }
        } else if (r.kind == 6 || r.kind == 7 || r.kind == 8) {
            if (d == std::string::npos) continue;
            out += rest.substr(0, d);
            if (flag) out += "NN";
            rest = rest.substr(d + r.operandText.size());
        } else {
            if (d == std::string::npos) continue;
            out += rest.substr(0, d + r.operandText.size());
            rest = rest.substr(d + r.operandText.size());
        }
    }
    out += rest;
    return true;
}

}  // namespace X86_64
