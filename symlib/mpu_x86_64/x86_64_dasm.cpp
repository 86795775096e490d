#include "mpu_x86_64/x86_64_dasm.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "mpu_x86_64/x86_64_sim.h"
#include "zp_text_util.h"

namespace X86_64 {

namespace {

bool IsSpace(char c) { return IsBlank(c); }

bool Contains(std::string_view text, const char* what) { return text.find(what) != std::string_view::npos; }

// Kind 5 when the text's first "0x" starts it; a "0" in the last place opens no "0x".
bool StartsWithHexPrefix(const std::string& text) {
    if (text.size() < 2) return false;
    size_t at = text.find("0x");
    return at == 0;
}

// The first words of an instruction text and its last one: the parse reads
// no other. Each word is a piece of the text.
struct Words {
    static constexpr size_t kKept = 6;
    std::string_view at[kKept];
    std::string_view last;
    size_t count = 0;
};

// Blanks inside angle brackets stay in the word.
void ParseWords(std::string_view text, Words& words) {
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
        const std::string_view word = text.substr(start, std::min(end, i) - start);
        if (words.count < Words::kKept) words.at[words.count] = word;
        words.last = word;
        ++words.count;
    }
}

// Operands of the operand word, each handed on as it is cut: commas inside
// parentheses do not cut.
template <class F>
void SplitOperandWord(std::string_view word, F piece) {
    size_t start = 0;
    bool inside = false;
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (c == '(') inside = true;
        else if (c == ')') inside = false;
        if (c == ',' && !inside) {
            piece(word.substr(start, i - start));
            start = i + 1;
        }
    }
    piece(word.substr(start));
}

}  // namespace

OperandData::OperandData(std::string_view t) {
    if (t.empty()) return;
    text.assign(t[0] == '*' ? t.substr(1) : t);
    uint64_t v = 0;
    if (!text.empty() && text[0] == '$') {
        if (ReadWholeHex(std::string_view(text).substr(1), v)) {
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
    } else if (ReadWholeHex(text, v)) {
        value = v;
        kind = (text.size() > 1 && StartsWithHexPrefix(text)) ? 5 : 4;
    }
}

bool OperandData::SplitMemory(MemoryParts& out) const {
    const size_t open = text.find('(');
    if (open == std::string::npos) return false;
    const size_t close = text.find(')', open);
    if (close == std::string::npos) return false;
    MemoryParts f;
    if (open > 0) {
        // The number ends before the "(", which no base reads as a digit:
        // read in place, it ends where a copy of the piece would.
        const char* start = text.c_str();
        char* end = nullptr;
        errno = 0;
        const unsigned long long v = std::strtoull(start, &end, 0);
        if (end != start && errno != ERANGE && end == start + open) f.displacement = v;
    }

    // Adjacent commas count as one separator; a leading comma leaves an empty first part.
    const std::string_view inner = std::string_view(text).substr(open + 1, close - open - 1);
    std::string_view parts[3];
    size_t count = 0, start = 0;
    bool lastComma = false;
    for (size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] != ',') {
            if (lastComma) start = i;
            lastComma = false;
            continue;
        }
        if (!lastComma) {
            if (count == 3) return false;
            parts[count++] = inner.substr(start, i - start);
        }
        lastComma = true;
        start = i + 1;
    }
    if (count == 3) return false;
    parts[count++] = inner.substr(start);

    if (count == 1) {
        f.base = parts[0];
    } else if (count == 3) {
        f.base = parts[0];
        f.index = parts[1];
        if (!parts[2].empty()) {
            const std::string scale(parts[2]);
            const char* s = scale.c_str();
            char* end = nullptr;
            errno = 0;
            const long v = std::strtol(s, &end, 0);
            if (end != s && errno != ERANGE && *end == '\0' && v >= INT32_MIN && v <= INT32_MAX)
                f.scale = static_cast<int32_t>(v);
        }
    } else {
        return false;
    }
    out = f;
    return true;
}

bool OperandData::SplitMemory(uint64_t& displacement, std::string& base, std::string& index, int32_t& scale) const {
    MemoryParts f;
    if (!SplitMemory(f)) return false;
    displacement = f.displacement;
    base.assign(f.base);
    index.assign(f.index);
    scale = f.scale;
    return true;
}

uint64_t OperandData::GetEffectiveAddress(const Registers& registers) const {
    MemoryParts f;
    if (!SplitMemory(f)) return 0;
    const uint64_t b = f.base.empty() ? 0 : registers.GetValue(f.base);
    const uint64_t i = f.index.empty() ? 0 : registers.GetValue(f.index);
    return b + i * static_cast<uint64_t>(static_cast<int64_t>(f.scale)) + f.displacement;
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

bool AnalyzeDasm::IsPrefix(std::string_view w) {
    return w == "lock" || w == "repne" || w == "repnz" || w == "rep" || w == "repe" || w == "repz";
}

bool AnalyzeDasm::Parse(const std::string& text, DasmData& out) const {
    Words words;
    ParseWords(text, words);
    if (words.count == 0) return false;
    out.mnemonic.assign(words.at[0]);
    size_t skip = 0;
    if (IsPrefix(words.at[0]) && words.count > 1) {
        out.mnemonic.append(" ").append(words.at[1]);
        skip = 1;
    }
    // The words after a prefix; word[4] is the last one read.
    const std::string_view* word = words.at + skip;
    const size_t count = words.count - skip;
    if (count == 1) return true;

    SplitOperandWord(word[1], [&](std::string_view piece) { out.operands.emplace_back(piece); });

    if (count == 5 && word[2] == "#") {
        uint64_t address = 0;
        // A comment whose address is no number is simply not the comment form.
        if (!ReadWholeHex(word[3], address)) return true;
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
        const std::string_view last = words.last;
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
        kind = ReadWholeHex(std::string_view(text).substr(1), v) ? 6 : 0;
    } else if (text[0] == '<') {
        kind = 4;
    } else if (Contains(text, "(")) {
        kind = 3;
    } else if (text[0] == '#') {
        kind = 5;
    } else if (text[0] == '%') {
        kind = Contains(text, ":") ? 2 : 9;
    } else if (!ReadWholeHex(text, v)) {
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
