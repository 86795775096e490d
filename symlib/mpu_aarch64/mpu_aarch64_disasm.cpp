// AArch64 decoder: class and row search, alias rules, operand printers.
#include "mpu_aarch64/mpu_aarch64_disasm.h"

#include <cstdio>
#include <cstring>

#include "mpu_aarch64/mpu_aarch64_text.h"

namespace {
using namespace a64;

constexpr const char* kDirectives[3] = {"dcd\t", "dcw\t", "dcb\t"};
constexpr size_t kOpBuf = 64;

inline uint32_t Field(uint32_t w, unsigned pos, unsigned width) {
    return width >= 32 ? (w >> pos) : ((w >> pos) & ((1u << width) - 1));
}

const char* const kXNames[32] = {"x0",  "x1",  "x2",  "x3",  "x4",  "x5",  "x6",  "x7",  "x8",  "x9",  "x10",
                                 "x11", "x12", "x13", "x14", "x15", "x16", "x17", "x18", "x19", "x20", "x21",
                                 "x22", "x23", "x24", "x25", "x26", "x27", "x28", "x29", "x30", "xzr"};
const char* const kWNames[32] = {"w0",  "w1",  "w2",  "w3",  "w4",  "w5",  "w6",  "w7",  "w8",  "w9",  "w10",
                                 "w11", "w12", "w13", "w14", "w15", "w16", "w17", "w18", "w19", "w20", "w21",
                                 "w22", "w23", "w24", "w25", "w26", "w27", "w28", "w29", "w30", "wzr"};
const char* const kLetters[5] = {"b", "h", "s", "d", "q"};

// ---- alias rules ----
bool BfxPreferred(bool is64, bool isSigned, uint32_t imms, uint32_t immr) {
    if (imms == (is64 ? 63u : 31u)) return false;
    if (immr != 0) return true;
    if (!is64 && (imms == 7 || imms == 15)) return false;
    if (is64 && isSigned && (imms == 7 || imms == 15 || imms == 31)) return false;
    return true;
}

bool MoveWidePreferred(bool is64, uint32_t n, uint32_t imms, uint32_t immr) {
    const int width = is64 ? 64 : 32;
    if (is64 && n == 0) return false;
    if (!is64 && (n == 1 || (imms & 0x20))) return false;
    if (static_cast<int>(imms) < 16) return ((-static_cast<int>(immr)) & 15) <= 15 - static_cast<int>(imms);
    if (static_cast<int>(imms) >= width - 15) return static_cast<int>(immr & 15) <= static_cast<int>(imms) - (width - 15);
    return false;
}

const A64InsnEntry* ApplyAlias(uint32_t rule, uint32_t w, const A64InsnEntry* row) {
    const uint32_t rd = w & 31, rn = (w >> 5) & 31, rm = (w >> 16) & 31;
    const uint32_t imms = (w >> 10) & 63, immr = (w >> 16) & 63;
    const bool is64 = rule % 2 == 0;
    const uint32_t cond = (w >> 12) & 15;
    const A64InsnEntry* alias = nullptr;
    switch (rule) {
    case 1: case 2:
        alias = AliasRow(rule, imms < immr ? 0 : 1);
        break;
    case 3: case 4:
    case 5: case 6:
        if (rm == rn && (cond >> 1) != 7) alias = AliasRow(rule, rn == 31 ? 0 : 1);
        break;
    case 7: case 8:
        if (rm == rn && (cond >> 1) != 7) alias = AliasRow(rule, 0);
        break;
    case 9: case 10:
        if (imms != (is64 ? 63u : 31u) && imms + 1 == immr) alias = AliasRow(rule, 0);
        else if (imms < immr) alias = AliasRow(rule, 1);
        else if (BfxPreferred(is64, false, imms, immr)) alias = AliasRow(rule, 2);
        break;
    case 11: case 12:
        if ((rd == 31 || rn == 31) && ((w >> 22) & 1) == 0 && ((w >> 10) & 0xFFF) == 0) alias = AliasRow(rule, 0);
        break;
    case 13: {
        const uint32_t imm16 = (w >> 5) & 0xFFFF, hw = (w >> 21) & 3;
        if (!(imm16 == 0 && hw != 0) && imm16 != 0xFFFF) alias = AliasRow(rule, 0);
        break;
    }
    case 14: case 15: case 16: {
        const uint32_t imm16 = (w >> 5) & 0xFFFF, hw = (w >> 21) & 3;
        if (!(imm16 == 0 && hw != 0)) alias = AliasRow(rule, 0);
        break;
    }
    case 17: case 18:
        if (rn == 31 && !MoveWidePreferred(is64, (w >> 22) & 1, imms, immr)) alias = AliasRow(rule, 0);
        break;
    case 19: case 20:
        if (rn == rm) alias = AliasRow(rule, 0);
        break;
    case 21: case 22:
        if (imms < immr) alias = AliasRow(rule, 0);
        else if (BfxPreferred(is64, true, imms, immr)) alias = AliasRow(rule, 1);
        break;
    case 23:
        if (rn == rm) alias = AliasRow(rule, 0);
        break;
    default:
        break;
    }
    return alias ? alias : row;
}

// ---- operand printers ----
int PrintGeneral(uint32_t w, const A64OpDesc& d, char* buf) {
    const uint32_t n = Field(w, d.pos, d.width);
    if (d.kind == 9) {
        FormatText(buf, kOpBuf, "C%d", n);
        return 0;
    }
    if (d.kind == 4) {
        const char* letter;
        if (d.a == 0) {
            if (d.aux > 4) return 1;
            letter = kLetters[d.aux];
        } else {
            if (d.a >= 18) return 1;
            const A64SizeSelRow& s = kSizeSel[d.a];
            const uint32_t f = w >> s.pos;
            int found = -1;
            for (int i = 0; i < 5; ++i) {
                if (s.mask[i] != 0 && (f & s.mask[i]) == s.value[i]) {
                    found = i;
                    break;
                }
            }
            if (found < 0) return 1;
            letter = kLetters[found];
        }
        FormatText(buf, kOpBuf, "%s%d", letter, n);
        return 0;
    }
    bool x = d.kind == 2;
    if (d.a == 0) {
        if (n == 31) {
            const bool sp = d.aux == 1;
            FormatText(buf, kOpBuf, "%s", x ? (sp ? "sp" : "xzr") : (sp ? "wsp" : "wzr"));
        } else {
            FormatText(buf, kOpBuf, "%s%d", x ? "x" : "w", n);
        }
        return 0;
    }
    if (d.a == 1) {
        x = (w >> 31) & 1;
    } else if (d.a == 2) {
        const uint32_t imm5 = (w >> 16) & 0xF;
        if (imm5 == 8) x = true;
        else if ((imm5 & 1) || (imm5 & 3) == 2 || (imm5 & 7) == 4) x = false;
        else return 1;
    } else {
        x = ((w >> 13) & 3) == 3;
    }
    FormatText(buf, kOpBuf, "%s", x ? kXNames[n] : kWNames[n]);
    return 0;
}

int FindArrangement(uint32_t w, uint32_t table, uint32_t& arr) {
    if (table == 0 || table >= kArrTableCount) return 1;
    const A64ArrRow* r = kArrTables[table];
    if (r[0].value == 0xFFFFFFFFu) {
        arr = r[0].arr;
    } else {
        arr = 0;
        for (; r->value != 0xFFFFFFFFu; ++r) {
            if ((w & r->mask) == r->value) {
                arr = r->arr;
                break;
            }
        }
    }
    return arr == 0 || arr > 14 ? 1 : 0;
}

int FindIndex(uint32_t w, int32_t table, int& index, bool& cutReg) {
    cutReg = false;
    if (table <= 0 || static_cast<uint32_t>(table) >= kIndexTableCount) return 1;
    const A64IndexRow* r = kIndexTables[table];
    const A64IndexRow* hit = nullptr;
    if (r[0].value == 0xFFFFFFFFu) {
        hit = r;
    } else {
        for (; r->value != 0xFFFFFFFFu; ++r) {
            if ((w & r->mask) == r->value) {
                hit = r;
                break;
            }
        }
    }
    if (hit == nullptr) return 1;
    if (hit->width == 0) {
        index = hit->min;
        return 0;
    }
    const uint32_t h = (w >> 11) & 1, l = (w >> 21) & 1, m = (w >> 20) & 1;
    const uint32_t q = (w >> 30) & 1, s = (w >> 12) & 1, size = (w >> 10) & 3;
    switch (hit->mode) {
    case 0: index = static_cast<int>(Field(w, hit->pos, hit->width)); break;
    case 1: index = static_cast<int>(h << 1 | l); break;
    case 2: index = static_cast<int>(h << 2 | l << 1 | m); cutReg = true; break;
    case 3: index = static_cast<int>(q << 3 | s << 2 | size); break;
    case 4: index = static_cast<int>(q << 2 | s << 1 | (size >> 1)); break;
    case 5: index = static_cast<int>(q << 1 | s); break;
    default: return 1;
    }
    if (index < hit->min || index > hit->max) return 1;
    return 0;
}

int PrintVector(uint32_t w, const A64OpDesc& d, char* buf) {
    uint32_t n = Field(w, d.pos, 5);
    uint32_t arr = 0;
    if (FindArrangement(w, d.a, arr)) return 1;
    char reg[8];
    if (d.kind == 8) {
        FormatText(buf, kOpBuf, "v%d.%s", n, kArrNames[arr]);
        return 0;
    }
    int index = 0;
    bool cut = false;
    if (FindIndex(w, d.b, index, cut)) return 1;
    if (cut) n &= 0xF;
    if (d.c == 1 && ((arr == 4 && n > 15) || (arr == 7 && n > 31))) return 2;
    FormatText(reg, sizeof(reg), "v%d", n);
    FormatText(buf, kOpBuf, "%s.%s[%d]", reg, kArrNames[arr], index);
    return 0;
}

int PrintList(uint32_t w, const A64OpDesc& d, char* buf) {
    const uint32_t count = d.c;
    if (count < 1 || count > 4) return 1;
    const uint32_t first = Field(w, d.pos, 5);
    char r[4][8];
    for (uint32_t i = 0; i < count; ++i) FormatText(r[i], sizeof(r[i]), "v%d", (first + i) % 32);
    const bool wrapped = first + count - 1 > 31;
    uint32_t arr = 0;
    if (FindArrangement(w, d.a, arr)) return 1;
    const char* a = kArrNames[arr];
    const char* last = r[count - 1];
    if (d.kind == 13) {
        if (count == 1) FormatText(buf, kOpBuf, "{%s.%s}", r[0], a);
        else if (count == 2) FormatText(buf, kOpBuf, "{%s.%s,%s.%s}", r[0], a, r[1], a);
        else if (!wrapped) FormatText(buf, kOpBuf, "{%s.%s-%s.%s}", r[0], a, last, a);
        else if (count == 3) FormatText(buf, kOpBuf, "{%s.%s,%s.%s,%s.%s}", r[0], a, r[1], a, r[2], a);
        else FormatText(buf, kOpBuf, "{%s.%s,%s.%s,%s.%s,%s.%s}", r[0], a, r[1], a, r[2], a, r[3], a);
        return 0;
    }
    int index = 0;
    bool cut = false;
    if (FindIndex(w, d.b, index, cut)) return 1;
    if (count == 1) FormatText(buf, kOpBuf, "{%s.%s}[%d]", r[0], a, index);
    else if (!wrapped) FormatText(buf, kOpBuf, "{%s.%s-%s.%s}[%d]", r[0], a, last, a, index);
    else if (count == 2) FormatText(buf, kOpBuf, "{%s.%s,%s.%s}[%d]", r[0], a, r[1], a, index);
    else if (count == 3) FormatText(buf, kOpBuf, "{%s.%s,%s.%s,%s.%s}[%d]", r[0], a, r[1], a, r[2], a, index);
    else FormatText(buf, kOpBuf, "{%s.%s,%s.%s,%s.%s,%s.%s}[%d]", r[0], a, r[1], a, r[2], a, r[3], a, index);
    return 0;
}

int PrintShift(uint32_t w, const A64OpDesc& d, char* buf, uint32_t hi, uint32_t lo, A64DecodeResult& res) {
    char amount[kOpBuf] = "";
    if (d.imm != nullptr) {
        const int r = PrintImmediate(w, *d.imm, true, false, hi, lo, res, amount, sizeof(amount));
        if (r) return r;
    }
    if (d.a == 0 || d.a > 7) return 1;
    const uint32_t field = Field(w, d.pos, d.width);
    const ShiftValue* e = kShiftLists[d.a];
    for (; e->code != 0; ++e)
        if (e->field == field) break;
    if (e->code == 0) return 1;
    if (e->marked) {
        const uint32_t rd = w & 31, rn = (w >> 5) & 31;
        const bool use = d.aux == 1 ? (rd == 31 || rn == 31) : (d.aux == 2 ? rn == 31 : false);
        if (!use) ++e;
    }
    const char* name = kShiftNames[e->code].name;
    const bool amountZero = std::strcmp(amount, "#0") == 0;
    if (e->code == 2 && (amount[0] == 0 || amountZero)) {
        if ((d.flags & 2) && amount[0] != 0) FormatText(buf, kOpBuf, "%s %s", name, amount);
        return 0;
    }
    if (amount[0] == 0 || (d.b == -1 && amountZero)) FormatText(buf, kOpBuf, "%s", name);
    else FormatText(buf, kOpBuf, "%s %s", name, amount);
    return 0;
}

const char* const kBaseNames[32] = {"x0",  "x1",  "x2",  "x3",  "x4",  "x5",  "x6",  "x7",  "x8",  "x9",  "x10",
                                    "x11", "x12", "x13", "x14", "x15", "x16", "x17", "x18", "x19", "x20", "x21",
                                    "x22", "x23", "x24", "x25", "x26", "x27", "x28", "x29", "x30", "sp"};

int PrintMemory(uint32_t w, const A64OpDesc& d, char* buf, uint32_t hi, uint32_t lo, A64DecodeResult& res) {
    const char* base = kBaseNames[(w >> 5) & 31];
    switch (d.a) {
    case 0:
    case 4:
        FormatText(buf, kOpBuf, "[%s]", base);
        return 0;
    case 1:
    case 3: {
        char off[kOpBuf] = "";
        if (d.imm == nullptr) return 2;
        const int r = PrintImmediate(w, *d.imm, false, false, hi, lo, res, off, sizeof(off));
        if (r) return r;
        FormatText(buf, kOpBuf, d.a == 1 ? "[%s,%s]" : "[%s,%s]!", base, off);
        return 0;
    }
    case 2: {
        const uint32_t opt = (w >> 13) & 3;
        const uint32_t m = (w >> 16) & 31;
        const char* index;
        if (opt == 2) index = kWNames[m];
        else if (opt == 3) index = kXNames[m];
        else return 1;
        char sh[kOpBuf] = "";
        if (d.sub != nullptr) {
            const int r = PrintShift(w, *d.sub, sh, hi, lo, res);
            if (r) return r;
        }
        if (sh[0] == 0) FormatText(buf, kOpBuf, "[%s,%s]", base, index);
        else FormatText(buf, kOpBuf, "[%s,%s,%s]", base, index, sh);
        return 0;
    }
    default:
        return 1;
    }
}

const A64NameEntry* FindName(const A64NameEntry* t, uint32_t value) {
    for (; t->name; ++t)
        if (t->value == value) return t;
    return nullptr;
}

int PrintOperand(uint32_t w, const A64OpDesc& d, int index, bool mark, uint32_t hi, uint32_t lo,
                 A64DecodeResult& res, char* buf) {
    switch (d.kind) {
    case 1:
        if (d.imm == nullptr) return 2;
        return PrintImmediate(w, *d.imm, false, mark, hi, lo, res, buf, kOpBuf);
    case 2: case 3: case 4: case 9:
        return PrintGeneral(w, d, buf);
    case 7: case 8:
        return PrintVector(w, d, buf);
    case 10:
        return PrintMemory(w, d, buf, hi, lo, res);
    case 12: case 13:
        return PrintList(w, d, buf);
    case 15: {
        const A64NameEntry* e = FindName((d.flags & 1) ? kCondInvNames : kCondNames, (w >> 12) & 15);
        if (!e) return 1;
        FormatText(buf, kOpBuf, "%s", e->name);
        return 0;
    }
    case 17:
        return PrintShift(w, d, buf, hi, lo, res);
    case 18: {
        const uint32_t v = w & 31;
        const A64NameEntry* e = FindName(kPrefetchNames, v);
        if (e) FormatText(buf, kOpBuf, "%s", e->name);
        else FormatText(buf, kOpBuf, "#%d", v);
        return 0;
    }
    case 19: {
        const A64NameEntry* e = FindName(kPstateNames, w & 0x700E0);
        if (!e) return 1;
        FormatText(buf, kOpBuf, "%s", e->name);
        return 0;
    }
    case 20: {
        const uint32_t key = ((w >> 5) & 0xFFFF) << 5;
        for (const A64NameEntry* e = kSysRegNames; e->name; ++e) {
            if (e->value != key) continue;
            if (std::strcmp(e->name, "DBGDTRRX_EL0") == 0 && index != 1) continue;
            if (std::strcmp(e->name, "DBGDTRTX_EL0") == 0 && index != 0) continue;
            FormatText(buf, kOpBuf, "%s", e->name);
            return 0;
        }
        FormatText(buf, kOpBuf, "S%d_%d_C%d_C%d_%d", (w >> 19) & 3, (w >> 16) & 7, (w >> 12) & 15, (w >> 8) & 15,
                   (w >> 5) & 7);
        return 0;
    }
    case 21: {
        const uint32_t crm = (w >> 8) & 15;
        const A64NameEntry* e = FindName(kBarrierNames, crm);
        if (e) FormatText(buf, kOpBuf, "%s", e->name);
        else FormatText(buf, kOpBuf, "#%#lx", static_cast<unsigned long>(crm));
        return 0;
    }
    case 22: case 23: case 24: case 25: {
        const A64NameEntry* t = d.kind == 22 ? kAtNames : d.kind == 23 ? kDcNames : d.kind == 24 ? kIcNames : kTlbiNames;
        const A64NameEntry* e = FindName(t, w & 0x1FFFE0);
        if (!e) return 1;
        if ((d.kind == 24 || d.kind == 25) && e->extra == 2 && (w & 31) == 31)
            FormatText(buf, kOpBuf, "%s,XZR", e->name);
        else
            FormatText(buf, kOpBuf, "%s", e->name);
        return 0;
    }
    default:
        return 1;
    }
}
}  // namespace

int A64FormatInstruction(bool mark, uint32_t hi, uint32_t lo, A64DecodeResult& res, uint32_t word,
                         const A64InsnEntry& row) {
    char mnemonic[26];
    if (row.suffix == 1) {
        const A64NameEntry* e = FindName(kCondNames, word & 15);
        FormatText(mnemonic, sizeof(mnemonic), "%s.%s", row.mnemonic, e ? e->name : "");
    } else if (row.suffix == 2 && ((word >> 30) & 1)) {
        FormatText(mnemonic, sizeof(mnemonic), "%s2", row.mnemonic);
    } else {
        FormatText(mnemonic, sizeof(mnemonic), "%s", row.mnemonic);
    }
    const bool pcrel = (row.flags & A64F_PCREL) != 0;
    const uint32_t savedLow = res.targetLow;
    if (pcrel) res.targetLow = 0xFFFFFFFFu;
    char ops[6][kOpBuf];
    for (auto& o : ops) o[0] = 0;
    const uint32_t count = row.ops ? row.ops->count : 0;
    for (uint32_t i = 0; i < count && i < 5; ++i) {
        const int r = PrintOperand(word, *row.ops->ops[i], static_cast<int>(i), mark, hi, lo, res, ops[i]);
        if (r != 0) {
            if (pcrel) res.targetLow = savedLow;
            return r;
        }
    }
    int shown = 0;
    while (shown < 5 && ops[shown][0] != 0) ++shown;
    // The mnemonic left-justified in 15 columns, then the operands joined by ",".
    char* p = res.text;
    const size_t ml = std::strlen(mnemonic);
    std::memcpy(p, mnemonic, ml);
    p += ml;
    if (shown > 0) {
        for (size_t i = ml; i < 15; ++i) *p++ = ' ';
        for (int i = 0; i < shown; ++i) {
            if (i) *p++ = ',';
            const size_t ol = std::strlen(ops[i]);
            std::memcpy(p, ops[i], ol);
            p += ol;
        }
    }
    *p = 0;
    res.insnSize = 4;
    res.accessSize = static_cast<int16_t>(row.access ? AccessSize(row.access, word) : 0);
    res.kindFlags = static_cast<int16_t>(row.flags & ~A64F_SET);
    if (pcrel && res.targetLow == 0xFFFFFFFFu) {
        if (lo == 0xFFFFFFFCu) {
            res.targetHigh = hi + 1;
            res.targetLow = 0;
        } else {
            res.targetHigh = hi;
            res.targetLow = lo + 4;
        }
    }
    return 0;
}

AArch64_DisASM::AArch64_DisASM(A64SymbolSource* reader, uint32_t option, bool bigEndian)
    : m_reader(reader), m_option(option), m_bigEndian(bigEndian), m_directives(kDirectives) {
    InitBitmaskTables();
}

AArch64_DisASM::~AArch64_DisASM() = default;

void AArch64_DisASM::SetCode(const ZpSymNode* function, const char* name) {
    m_function = function;
    m_functionName = name;
}

int AArch64_DisASM::DecodeWord(uint32_t word, uint64_t address, A64DecodeResult& result, bool mark) const {
    const A64ClassRow* cls = nullptr;
    for (const A64ClassRow& c : kClassTable) {
        if ((word & c.mask) == c.value) {
            cls = &c;
            break;
        }
    }
    if (cls == nullptr || cls->table == 0 || kInsnTables[cls->table] == nullptr) return -2153;
    const A64InsnEntry* row = kInsnTables[cls->table];
    for (; row->mnemonic != nullptr; ++row)
        if ((word & row->mask) == row->value) break;
    if (row->mnemonic == nullptr) return -2153;
    if (row->alias != 0) row = ApplyAlias(row->alias, word, row);
    result.text[0] = 0;
    result.insnSize = 4;
    result.kindFlags = 0;
    result.accessSize = 0;
    result.targetHigh = 0;
    result.targetLow = 0;
    return A64FormatInstruction(mark, static_cast<uint32_t>(address >> 32), static_cast<uint32_t>(address), result,
                                word, *row);
}

int AArch64_DisASM::Decode(Zp_Dasm& line, const uint8_t* code, const uint64_t* address) {
    // Instruction words are little-endian whatever the file's byte order.
    const uint32_t word = static_cast<uint32_t>(code[0]) | static_cast<uint32_t>(code[1]) << 8 |
                          static_cast<uint32_t>(code[2]) << 16 | static_cast<uint32_t>(code[3]) << 24;
    A64DecodeResult result;
    const int r = DecodeWord(word, *address, result, true);
    if (r != 0) return r;
    char hex[9];
    for (int i = 0; i < 8; ++i) hex[i] = "0123456789abcdef"[(word >> (28 - 4 * i)) & 0xF];
    hex[8] = 0;
    line.codeText.assign(hex, 8);
    line.addr.address = *address;
    char* marker = std::strstr(result.text, "@tgm@");
    if (marker == nullptr) {
        line.asmText = result.text;
        return 0;
    }
    m_text.clear();
    const uint64_t target = (static_cast<uint64_t>(result.targetHigh) << 32) | result.targetLow;
    AppendTargetText(&target, 3);
    *marker = 0;
    line.asmText = result.text;
    line.asmText += m_text;
    return 0;
}
