/*
 * Turns AT&T instruction texts into records and compares the texts of two builds, by two separate
 * paths. Parse cuts a text into words, cuts the operand word at its outer commas, lets OperandData
 * classify the pieces and then derives a target address from the comment or the first operand.
 * Compare and MaskOperands use a finer split: SplitInto rewrites the punctuation inside labels,
 * and OperandsOf and AddPiece then cut words into pieces such as "0x8", "(" and "%rax". The two
 * paths number their operand kinds differently. Words and pieces are mostly views, so the text or
 * buffer behind them must outlive them.
 */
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
bool StartsWithHexPrefix(std::string_view text) {
    if (text.size() < 2) return false;
    size_t at = text.find("0x");
    return at == 0;
}

// The first words of an instruction text and its last one: the parse reads
// no other. Each word is a piece of the text.
struct Words {
    // Six places hold a prefix, the mnemonic, the operands, "#", an address and a label. Later
    // words are still counted and the final one is kept in last, so tests on count see the true
    // number of words.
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
            // An inside flag is enough here, as nested brackets are not counted. A "<" that is not
            // closed takes the rest of the text into the word.
            if (c == '<') inside = true;
            else if (c == '>') inside = false;
            if (IsSpace(c) && !inside) {
                end = i;
                ++i;
                break;
            }
            ++i;
        }
        // At a blank, i has already moved one past the word, while end still marks the blank; at
        // the end of the text both equal n. The smaller of the two is right in both cases.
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
    // "0x8(%rax,%rbx,4),%rcx" gives "0x8(%rax,%rbx,4)" and "%rcx". The last piece is handed on
    // even when empty, so the callback runs at least once, which Parse relies on when it takes the
    // front operand.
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
        // An immediate that is not a plain number, such as a symbol, stays kind 0 with value 0.
        return;
    }
    // The order of these tests matters: a rip-relative text also holds "(", and a memory operand
    // with a segment may start with "%". "%fs:0x28" has no parenthesis and so becomes kind 6.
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

// The output is written at the very end, so a false return leaves it as it was. The base and index
// are views into this operand's text and dangle once that text changes or goes away.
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
        // A negative displacement is kept as its wrapped unsigned value: "-0x8(%rbp)" gives 2^64 -
        // 8, and adding that to a base subtracts 8. A piece that is not wholly a number, or is too
        // large, leaves the displacement 0.
        if (end != start && errno != ERANGE && end == start + open) f.displacement = v;
    }

    // Adjacent commas count as one separator; a leading comma leaves an empty first part.
    const std::string_view inner = std::string_view(text).substr(open + 1, close - open - 1);
    std::string_view parts[3];
    size_t count = 0, start = 0;
    bool lastComma = false;
    // For "(,%rax,8)" the leading comma closes an empty part 0, then "%rax" becomes part 1, and
    // "8" is added after the loop as part 2. A part starts at the first character after a run of
    // commas.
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
        // A scale that is missing, malformed or outside int32_t leaves the default of 1.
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
        // Two parts, as in "(%rax,%rbx)", are refused: an index is accepted only together with its
        // scale.
        return false;
    }
    out = f;
    return true;
}

bool OperandData::SplitMemory(uint64_t& displacement, std::string& base, std::string& index, int32_t& scale) const {
    // The views are copied into the caller's strings only after the split succeeds, so on failure
    // all four outputs keep their values.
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
    // The sum wraps modulo 2^64, which is what makes negative displacements work: base 0x1000 with
    // "-0x8" gives 0xff8. The scale is sign-extended before it is made unsigned. An address of 0
    // can also mean that the text had no memory form.
    return b + i * static_cast<uint64_t>(static_cast<int64_t>(f.scale)) + f.displacement;
}

}  // namespace X86_64

const X86_64::OperandData& DasmData::GetOperand(int64_t index) const {
    // The negative test comes before the cast, which would turn -1 into a huge index. The index is
    // zero-based, while targetOperand counts from 1 and is -1 when unset.
    if (index < 0 || static_cast<uint64_t>(index) >= operands.size())
        throw std::range_error("DasmData::GetOperand range error");
    return operands[static_cast<size_t>(index)];
}

X86_64::OperandData& DasmData::GetOperand(int64_t index) {
    // Casting const away is sound because this overload runs on a non-const record; the range
    // check stays in one place.
    return const_cast<X86_64::OperandData&>(static_cast<const DasmData&>(*this).GetOperand(index));
}

namespace X86_64 {

bool AnalyzeDasm::IsPrefix(std::string_view w) {
    return w == "lock" || w == "repne" || w == "repnz" || w == "rep" || w == "repe" || w == "repz";
}

// Operands are appended and target fields are written only when found, so the caller passes a
// fresh record; one used before would keep its old operands and target.
bool AnalyzeDasm::Parse(const std::string& text, DasmData& out) const {
    Words words;
    ParseWords(text, words);
    if (words.count == 0) return false;
    out.mnemonic.assign(words.at[0]);
    size_t skip = 0;
    // "rep stos %al,%es:(%rdi)" gets the mnemonic "rep stos", and the operands are then read one
    // word further on. A prefix standing alone is kept as the mnemonic.
    if (IsPrefix(words.at[0]) && words.count > 1) {
        out.mnemonic.append(" ").append(words.at[1]);
        skip = 1;
    }
    // The words after a prefix; word[4] is the last one read.
    const std::string_view* word = words.at + skip;
    const size_t count = words.count - skip;
    if (count == 1) return true;

    SplitOperandWord(word[1], [&](std::string_view piece) { out.operands.emplace_back(piece); });

    // Matches "mov 0x2004(%rip),%rax # 403010 <x>": mnemonic, operands, "#", address and label
    // make five words. A label with blanks inside its brackets still counts as one.
    if (count == 5 && word[2] == "#") {
        uint64_t address = 0;
        // A comment whose address is no number is simply not the comment form.
        if (!ReadWholeHex(word[3], address)) return true;
        out.targetAddress = address;
        out.targetValid = true;
        // The first rip-relative operand takes the resolved address as its value, so users need
        // not add the instruction's end to the displacement. Without such an operand the address
        // is still valid, but targetForm stays 0 and targetOperand -1.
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
    // Only the first operand is looked at. "callq 401030 <f>" gives target 0x401030 with form 4,
    // "$0x404010,%edi" also gives form 4, and "0x601040,%eax" gives form 3.
    if (first.kind == 3 || first.kind == 4 || first.kind == 5) {
        out.targetAddress = first.value;
        out.targetValid = true;
        out.targetOperand = 1;
        out.targetForm = first.kind == 5 ? 3 : 4;
        const std::string_view last = words.last;
        // A jmpq to a label with an offset, such as "<main+0x20>", loses its form but keeps
        // targetAddress and targetValid, so the two fields must be tested separately.
        if (out.mnemonic == "jmpq" && !last.empty() && last[0] == '<' && Contains(last, "+")) out.targetForm = 0;
    }
    return true;
}

// ---- comparison of two builds ----

namespace {

// These codes are those of compareOperandData, not of OperandData: a register is 9 here and 6
// there. "$0x10" gives 6, "401030" gives 7, "0x10" gives 8 and "%fs:" gives 2.
int32_t OperandKind(std::string_view text) {
    uint64_t v = 0;
    if (text.empty()) return 0;
    if (text[0] == '$') return ReadWholeHex(text.substr(1), v) ? 6 : 0;
    if (text[0] == '<') return 4;
    if (Contains(text, "(")) return 3;
    if (text[0] == '#') return 5;
    if (text[0] == '%') return Contains(text, ":") ? 2 : 9;
    if (!ReadWholeHex(text, v)) return 0;
    return (text.size() > 1 && StartsWithHexPrefix(text)) ? 8 : 7;
}

// An instruction text's words as the comparison splits them: at blanks
// outside "<...>", inside which "(", ")", "," and ":" become "_" and "->"
// becomes "__". One buffer for them all, its room kept between texts.
struct SplitWords {
    std::string text;
    // Offsets rather than views, because text grows while the words are added and may move.
    std::vector<std::pair<uint32_t, uint32_t>> spans;  // start, length in text
    size_t size() const { return spans.size(); }
    std::string_view operator[](size_t i) const {
        return std::string_view(text).substr(spans[i].first, spans[i].second);
    }
};

void SplitInto(std::string_view text, SplitWords& out) {
    out.text.clear();
    out.spans.clear();
    size_t i = 0;
    const size_t n = text.size();
    while (true) {
        while (i < n && IsSpace(text[i])) ++i;
        if (i >= n) break;
        const size_t start = out.text.size();
        int depth = 0;
        while (i < n) {
            const char c = text[i];
            // A depth is counted here, so a blank inside nested template brackets does not end the
            // word.
            if (c == '<') ++depth;
            else if (c == '>') --depth;
            if (IsSpace(c) && depth <= 0) {
                ++i;
                break;
            }
            // Later steps cut at these characters, so a label must not contain them: "<a::b(int)>"
            // becomes "<a__b_int_>". Replacing "->" as a pair also keeps its ">" from lowering the
            // depth.
            if (depth >= 1) {
                if (c == '(' || c == ')' || c == ',' || c == ':') {
                    out.text.push_back('_');
                    ++i;
                    continue;
                }
                if (c == '-' && i + 1 < n && text[i + 1] == '>') {
                    out.text += "__";
                    i += 2;
                    continue;
                }
            }
            out.text.push_back(c);
            ++i;
        }
        out.spans.emplace_back(static_cast<uint32_t>(start), static_cast<uint32_t>(out.text.size() - start));
    }
}

struct Operand {
    int32_t kind;
    std::string_view text;  // in the words' buffer, or a literal
};

// One piece of an operand word (between "," and ")"); false at a comment,
// which ends the list.
bool AddPiece(std::string_view rest, std::vector<Operand>& list, bool keepLabels) {
    auto add = [&](std::string_view text) { list.push_back({OperandKind(text), text}); };
    // The piece must not be empty, since its first character is read unchecked; OperandsOf skips
    // empty ones. The star of an indirect branch becomes a piece of its own, so "*%rax" and "%rax"
    // differ in piece count.
    if (rest[0] == '*') {
        add("*");
        rest.remove_prefix(1);
    }
    // Colons inside labels are already replaced, so one found here ends a segment: "%fs:0x28"
    // gives "%fs:" and "0x28".
    if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
        add(rest.substr(0, colon + 1));
        rest.remove_prefix(colon + 1);
    }
    const size_t p = rest.find('(');
    if (p == std::string_view::npos) {
        const int32_t kind = OperandKind(rest);
        if (kind == 5) return false;
        if (kind != 4 || keepLabels) list.push_back({kind, rest});
        return true;
    }
    // "0x8(%rax" becomes "0x8", "(" and "%rax", so the displacement can be ignored or masked as a
    // value while the base register still counts.
    if (p > 0 && rest[0] != '%') {
        // The number ends at the "(" at the latest: it is read inside the piece.
        const char* start = rest.data();
        char* end = nullptr;
        errno = 0;
        std::strtoull(start, &end, 16);
        if (errno != ERANGE && static_cast<size_t>(end - start) == p) {
            add(rest.substr(0, p));
            rest.remove_prefix(p);
        }
    } else if (p > 0) {
        add(rest.substr(0, p));
        rest.remove_prefix(p);
    }
    if (!rest.empty() && rest[0] == '(') {
        add("(");
        rest.remove_prefix(1);
    }
    const size_t q = rest.find('+');
    if (q == std::string_view::npos) {
        // What follows the "(" may be empty, as in "(,%rax,8)"; the empty base is then recorded as
        // an empty piece of kind 0.
        add(rest);
    } else if (q > 0) {
        add(rest.substr(0, q));
        const std::string_view after = rest.substr(q + 1);
        const int32_t kind = OperandKind(after);
        if (kind == 5) return false;
        if (kind != 4 || keepLabels) list.push_back({kind, after});
    }
    return true;
}

// The operands of the words from `first` on, in the comparison's pieces.
void OperandsOf(const SplitWords& words, size_t first, std::vector<Operand>& list, bool keepLabels) {
    for (size_t w = first; w < words.size(); ++w) {
        const std::string_view word = words[w];
        size_t from = 0;
        // The loop runs one step past the end to close the last piece. In "0x8(%rax,%rbx,4),%rcx"
        // the ")" and the comma after it enclose an empty piece, which is dropped.
        for (size_t k = 0; k <= word.size(); ++k) {
            if (k < word.size() && word[k] != ',' && word[k] != ')') continue;
            const std::string_view piece = word.substr(from, k - from);
            from = k + 1;
            if (!piece.empty() && !AddPiece(piece, list, keepLabels)) return;
        }
    }
}

}  // namespace

compareOperandData::compareOperandData(const std::string& text) : operandText(text), kind(OperandKind(text)) {}

std::vector<std::string> AnalyzeDasm::SplitInstructionText(const std::string& text) const {
    SplitWords split;
    SplitInto(text, split);
    std::vector<std::string> words;
    for (size_t i = 0; i < split.size(); ++i) words.emplace_back(split[i]);
    return words;
}

void AnalyzeDasm::MakeOperandList(const std::vector<std::string>& words, std::vector<compareOperandData>& list,
                                  bool keepLabels) const {
    SplitWords split;
    for (const std::string& w : words) {
        // The words are joined without separators; the spans alone mark where one ends. Reading
        // then starts at word 1, after the mnemonic.
        split.spans.emplace_back(static_cast<uint32_t>(split.text.size()), static_cast<uint32_t>(w.size()));
        split.text += w;
    }
    std::vector<Operand> operands;
    OperandsOf(split, 1, operands, keepLabels);
    for (const Operand& o : operands) list.emplace_back(std::string(o.text));
}

bool AnalyzeDasm::Compare(std::string_view first, std::string_view second, uint32_t flag) const {
    // Most line pairs of two builds' listings come here: the words and
    // operands reuse their room rather than a string each.
    thread_local SplitWords a, b;
    // The operand lists hold views into a and b, so they are valid only until the next SplitInto
    // on this thread. Being per thread, the buffers need no lock.
    thread_local std::vector<Operand> la, lb;
    SplitInto(first, a);
    SplitInto(second, b);
    if (a.size() == 0 || b.size() == 0) return true;
    if (a[0] != b[0]) return false;
    size_t skip = 0;
    if (IsPrefix(a[0])) {
        skip = 1;
        // A lone prefix matches only a lone prefix.
        if (a.size() == 1 || b.size() == 1) return a.size() == 1 && b.size() == 1;
        if (a[1] != b[1]) return false;
    }
    if (a.size() == skip + 1) return true;

    la.clear();
    lb.clear();
    // Labels are left out and a "#" ends the list, so symbol names and resolved addresses in
    // comments do not make two instructions differ.
    OperandsOf(a, skip + 1, la, false);
    OperandsOf(b, skip + 1, lb, false);
    if (la.size() != lb.size()) return false;
    for (size_t i = 0; i < la.size(); ++i) {
        // Kinds must match even when values are ignored: with flag 0, "$0x10" equals "$0x20" but
        // does not equal "%eax".
        if (la[i].kind != lb[i].kind) return false;
        const bool value = la[i].kind == 6 || la[i].kind == 7 || la[i].kind == 8;
        if (value && flag == 0) continue;
        if (la[i].text != lb[i].text) return false;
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
    // rest is the part of the text not yet written out. Each piece found is cut off its front, so
    // the pieces have to come in text order.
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
                // A label whose punctuation was replaced is not found in the raw text. For "callq
                // 401030 <f(int)>" the piece is "<f_int_>", so the span from the first "<" to the
                // last ">" is taken, giving "callq NN <SYM>".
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
    // Adds what follows the last piece: "mov %eax,0x8(%rsp)" becomes "mov %eax,NN(%rsp)", its ")"
    // coming from here.
    out += rest;
    return true;
}

}  // namespace X86_64
