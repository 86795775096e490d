// Operand word parser of the AArch64 tables: conditions, shifts and extends,
// register aliases, system names and numbers back to operand kinds and values.
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mpu_aarch64/mpu_aarch64_disasm.h"

namespace {
using namespace a64;
std::atomic<bool> g_floatMode{false};

bool Equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

const A64NameEntry* FindByName(const A64NameEntry* t, const char* word) {
    const size_t len = std::strlen(word);
    for (; t->name; ++t)
        if (t->len == len && std::memcmp(t->name, word, len) == 0) return t;
    return nullptr;
}

void Fill(A64ParsedOperand& out, uint32_t kind, uint32_t value, uint32_t extra) {
    out = A64ParsedOperand{};
    out.kind = kind;
    out.value = value;
    out.extra = extra;
}

using Parser = int (*)(int, const char*, A64ParsedOperand&);
struct Keyword {
    const char* begin;
    uint32_t len;
    uint32_t width;  // 3: opens a family of names; 0: a whole word
    Parser parser;
};

// By initial letter; B, J, K, Q and Y have none.
const Keyword kKeywords[] = {
    {"ACT", 3, 3, A64ParseSysReg}, {"AFS", 3, 3, A64ParseSysReg}, {"AID", 3, 3, A64ParseSysReg},
    {"AMA", 3, 3, A64ParseSysReg}, {"AL", 2, 0, A64ParseCondition}, {"ALL", 3, 3, A64ParseSysOp},
    {"ASI", 3, 3, A64ParseSysOp}, {"ASR", 3, 0, A64ParseShift}, {"CC", 2, 0, A64ParseCondition},
    {"CS", 2, 0, A64ParseCondition}, {"CIS", 3, 0, A64ParseSysOp}, {"CIV", 3, 3, A64ParseSysOp},
    {"CSW", 3, 0, A64ParseSysOp}, {"CVA", 3, 3, A64ParseSysOp}, {"DAI", 3, 3, A64ParseDaifFamily},
    {"EQ", 2, 0, A64ParseCondition}, {"GE", 2, 0, A64ParseCondition}, {"GT", 2, 0, A64ParseCondition},
    {"HI", 2, 0, A64ParseCondition}, {"HS", 2, 0, A64ParseCondition}, {"IAL", 3, 3, A64ParseSysOp},
    {"IPA", 3, 3, A64ParseSysOp}, {"ISH", 3, 0, A64ParseBarrier}, {"ISHST", 5, 0, A64ParseBarrier},
    {"ISHLD", 5, 0, A64ParseBarrier}, {"ISW", 3, 0, A64ParseSysOp}, {"IVAC", 4, 0, A64ParseSysOp},
    {"IVAU", 4, 0, A64ParseSysOp}, {"LD", 2, 0, A64ParseBarrier}, {"LE", 2, 0, A64ParseCondition},
    {"LO", 2, 0, A64ParseCondition}, {"LS", 2, 0, A64ParseCondition}, {"LSL", 3, 0, A64ParseShift},
    {"LSR", 3, 0, A64ParseShift}, {"LT", 2, 0, A64ParseCondition}, {"MI", 2, 0, A64ParseCondition},
    {"MSL", 3, 0, A64ParseShift}, {"NE", 2, 0, A64ParseCondition}, {"NSH", 3, 0, A64ParseBarrier},
    {"NSHST", 5, 0, A64ParseBarrier}, {"NSHLD", 5, 0, A64ParseBarrier}, {"NV", 2, 0, A64ParseCondition},
    {"OSH", 3, 0, A64ParseBarrier}, {"OSHST", 5, 0, A64ParseBarrier}, {"OSHLD", 5, 0, A64ParseBarrier},
    {"PL", 2, 0, A64ParseCondition}, {"PLD", 3, 3, A64ParsePrefetch}, {"PLI", 3, 3, A64ParsePrefetch},
    {"PST", 3, 3, A64ParsePrefetch}, {"ROR", 3, 0, A64ParseShift}, {"S1E", 3, 3, A64ParseSysOp},
    {"S12E", 4, 3, A64ParseSysOp}, {"SP", 2, 0, A64ParseRegAlias}, {"SPSE", 4, 3, A64ParseDaifFamily},
    {"ST", 2, 0, A64ParseBarrier}, {"SXT", 3, 3, A64ParseShift}, {"SY", 2, 0, A64ParseBarrier},
    {"UXT", 3, 3, A64ParseShift}, {"VAA", 3, 3, A64ParseSysOp}, {"VAE", 3, 3, A64ParseSysOp},
    {"VAL", 3, 3, A64ParseSysOp}, {"VC", 2, 0, A64ParseCondition}, {"VMA", 3, 3, A64ParseSysOp},
    {"VS", 2, 0, A64ParseCondition}, {"WSP", 3, 0, A64ParseRegAlias}, {"WZR", 3, 0, A64ParseRegAlias},
    {"XZR", 3, 0, A64ParseRegAlias}, {"ZVA", 3, 0, A64ParseSysOp},
};
}  // namespace

void A64SetFloatParseMode(bool on) { g_floatMode = on; }

int A64ParseCondition(int, const char* word, A64ParsedOperand& out) {
    if (std::strlen(word) != 2) return 2;
    const A64NameEntry* e = FindByName(kCondNames, word);
    if (!e) return 2;
    Fill(out, 15, e->value, 0);
    return 0;
}

int A64ParseBarrier(int, const char* word, A64ParsedOperand& out) {
    const A64NameEntry* e = FindByName(kBarrierNames, word);
    if (!e) return 2;
    Fill(out, 21, e->value, e->extra);
    return 0;
}

int A64ParsePrefetch(int, const char* word, A64ParsedOperand& out) {
    const A64NameEntry* e = FindByName(kPrefetchNames, word);
    if (!e) return 2;
    Fill(out, 18, e->value, 0);
    return 0;
}

int A64ParseSysOp(int, const char* word, A64ParsedOperand& out) {
    const struct {
        const A64NameEntry* table;
        uint32_t kind;
    } sets[] = {{kAtNames, 22}, {kDcNames, 23}, {kIcNames, 24}, {kTlbiNames, 25}};
    for (const auto& s : sets) {
        if (const A64NameEntry* e = FindByName(s.table, word)) {
            Fill(out, s.kind, e->value, s.kind >= 24 ? e->extra : 0);
            return 0;
        }
    }
    return 2;
}

int A64ParseSysReg(int type, const char* word, A64ParsedOperand& out) {
    const A64NameEntry* e = FindByName(kSysRegNames, word);
    // DBGDTRRX_EL0 and DBGDTRTX_EL0 share one encoding: take the name's own row.
    if (!e) return 2;
    if (type == 1 && (e->access & 2) == 0) return 2;
    if (type == 2 && (e->access & 1) == 0) return 2;
    Fill(out, 20, e->value, 0);
    return 0;
}

int A64ParseDaifFamily(int type, const char* word, A64ParsedOperand& out) {
    if (type == 1) {
        const A64NameEntry* e = FindByName(kPstateNames, word);
        if (!e) return 2;
        Fill(out, 19, e->value, 0);
        return 0;
    }
    return A64ParseSysReg(type == 2 ? 2 : 0, word, out);
}

int A64ParseRegAlias(int, const char* word, A64ParsedOperand& out) {
    if (Equal(word, "SP")) Fill(out, 2, 31, 1);
    else if (Equal(word, "WSP")) Fill(out, 3, 31, 1);
    else if (Equal(word, "WZR")) Fill(out, 3, 31, 2);
    else if (Equal(word, "XZR")) Fill(out, 2, 31, 2);
    else return 2;
    return 0;
}

int A64ParseShift(int, const char* word, A64ParsedOperand& out) {
    std::string parts[3];
    int n = 0;
    for (const char* p = word; *p;) {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (n == 2) return 2;
        parts[n++].assign(start, p);
    }
    if (n == 0) return 2;
    uint32_t code = 0;
    for (uint32_t c = 1; c <= 13; ++c)
        if (parts[0] == kShiftNames[c].name) code = c;
    if (code == 0) return 2;
    if (n == 1) {
        Fill(out, 16, code, 0);
        return 0;
    }
    A64ParsedNumber num{};
    const int r = A64ParseImmediateText(parts[1].c_str(), num);
    if (r) return r;
    Fill(out, 17, code, 1);
    out.amount = num;
    return 0;
}

int A64ParseNumberText(const char* text, size_t len, uint32_t base, A64ParsedNumber& out) {
    if (len == 0 || len > 64) return 2;
    uint32_t v = 0;
    for (size_t i = 0; i < len; ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        uint32_t d;
        if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
        else return 2;
        if (d >= base) return 2;
        const uint64_t next = static_cast<uint64_t>(v) * base + d;
        if (next > 0xFFFFFFFFull) return 1;
        v = static_cast<uint32_t>(next);
    }
    out.valid = 1;
    out.base = base;
    out.digits = static_cast<uint32_t>(len);
    out.high = 0;
    out.low = v;
    return 0;
}

int A64ParseImmediateText(const char* word, A64ParsedNumber& out) {
    out = A64ParsedNumber{};
    const char* p = word;
    if (*p == '#') ++p;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    if (*p == '+') ++p;
    if (g_floatMode || std::strcmp(p, "0.0") == 0) {
        char* end = nullptr;
        const double d = std::strtod(p, &end);
        if (end == p || *end != 0) return 2;
        const double v = negative ? -d : d;
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof(bits));
        out.valid = 1;
        out.negative = negative;
        out.base = 10;
        out.digits = static_cast<uint32_t>(std::strlen(p));
        out.high = static_cast<uint32_t>(bits >> 32);
        out.low = static_cast<uint32_t>(bits);
        return 0;
    }
    uint32_t base = 10;
    if (*p == '&') {
        base = 16;
        ++p;
    } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (p[0] >= '2' && p[0] <= '9' && p[1] == '_') {
        base = static_cast<uint32_t>(p[0] - '0');
        p += 2;
    }
    const size_t len = std::strlen(p);
    int r;
    if (base == 16 && len > 8) {
        A64ParsedNumber hi{}, lo{};
        r = A64ParseNumberText(p, len - 8, 16, hi);
        if (r == 0) r = A64ParseNumberText(p + len - 8, 8, 16, lo);
        if (r) return r;
        out = lo;
        out.high = hi.low;
        out.digits = static_cast<uint32_t>(len);
    } else {
        r = A64ParseNumberText(p, len, base, out);
        if (r) return r;
    }
    out.negative = negative;
    return 0;
}

int A64ParseOperandWord(int type, const char* word, A64ParsedOperand& out) {
    const size_t len = std::strlen(word);
    for (const Keyword& k : kKeywords) {
        const bool hit = k.width == 3 ? (len >= k.len && std::memcmp(word, k.begin, k.len) == 0)
                                      : (len >= k.len && std::memcmp(word, k.begin, k.len) == 0 &&
                                         (word[k.len] == 0 || word[k.len] == ' ' || word[k.len] == '\t'));
        if (hit && k.parser(type, word, out) == 0) return 0;
    }
    // Words that no beginning routes: every table in turn, then a number.
    for (Parser p : {A64ParseCondition, A64ParseShift, A64ParseBarrier, A64ParsePrefetch, A64ParseSysOp,
                     A64ParseRegAlias}) {
        if (p(type, word, out) == 0) return 0;
    }
    if (A64ParseDaifFamily(type, word, out) == 0) return 0;
    if (A64ParseSysReg(type, word, out) == 0) return 0;
    A64ParsedNumber num{};
    const int r = A64ParseImmediateText(word, num);
    if (r) return r;
    Fill(out, 1, num.low, num.high);
    out.amount = num;
    return 0;
}
