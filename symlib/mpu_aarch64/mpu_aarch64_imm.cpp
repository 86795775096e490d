// Immediate operands and access sizes of the AArch64 disassembler.
#include <cstdio>
#include <cstring>
#include <mutex>

#include "mpu_aarch64/mpu_aarch64_disasm.h"
#include "mpu_aarch64/mpu_aarch64_text.h"

namespace a64 {
namespace {
uint64_t g_bitmask64[8192];
uint64_t g_bitmask32[8192];
std::once_flag g_bitmaskTablesOnce;

uint64_t Ror(uint64_t v, unsigned r, unsigned e) {
    const uint64_t mask = e == 64 ? ~0ULL : ((1ULL << e) - 1);
    v &= mask;
    if (r == 0) return v;
    return ((v >> r) | (v << (e - r))) & mask;
}

// Every canonical logical immediate: element size e, e-1 run lengths, rotation below e.
void FillBitmaskTables() {
    for (unsigned e = 2; e <= 64; e *= 2) {
        for (unsigned ones = 1; ones < e; ++ones) {
            for (unsigned r = 0; r < e; ++r) {
                const uint64_t elem = Ror((1ULL << ones) - 1, r, e);
                uint64_t v = 0;
                for (unsigned i = 0; i < 64; i += e) v |= elem << i;
                // imms: the element-size prefix (NOT(e*2-1) in the high bits) and ones-1.
                const unsigned n = e == 64 ? 1 : 0;
                const unsigned imms = ((~(e * 2 - 1)) & 0x3F) | (ones - 1);
                const unsigned index = (n << 12) | (r << 6) | (imms & 0x3F);
                g_bitmask64[index] = v;
                if (e <= 32) g_bitmask32[index] = v & 0xFFFFFFFFu;
            }
        }
    }
}

void PrintMagnitude(char* buf, size_t cap, bool dec, bool negative, uint64_t magnitude) {
    if (dec)
        FormatText(buf, cap, negative ? "#-%d" : "#%d", static_cast<unsigned>(magnitude));
    else if (magnitude >> 32)
        FormatText(buf, cap, negative ? "#-%#lx%08lx" : "#%#lx%08lx", static_cast<unsigned long>(magnitude >> 32),
                   static_cast<unsigned long>(magnitude & 0xFFFFFFFFu));
    else
        FormatText(buf, cap, negative ? "#-%#lx" : "#%#lx", static_cast<unsigned long>(magnitude));
}

int64_t SignedField(uint64_t v, unsigned width) {
    if (width == 0 || width >= 64) return static_cast<int64_t>(v);
    const uint64_t m = 1ULL << (width - 1);
    return static_cast<int64_t>((v ^ m) - m);
}

// Element size of the shift rules from immh (bits 19-22), 0 when immh is 0.
unsigned ShiftEsize(uint32_t w) {
    const uint32_t immh = (w >> 19) & 0xF;
    if (immh & 8) return 64;
    if (immh & 4) return 32;
    if (immh & 2) return 16;
    if (immh & 1) return 8;
    return 0;
}

double ExpandFp8(uint32_t imm8) {
    const uint32_t sign = (imm8 >> 7) & 1;
    const uint32_t b = (imm8 >> 6) & 1;
    const uint32_t cd = (imm8 >> 4) & 3;
    const uint32_t frac = imm8 & 0xF;
    // exponent NOT(b):b x8:cd, fraction efgh:0...
    const uint64_t exp = ((b ^ 1ULL) << 10) | ((b ? 0xFFULL : 0ULL) << 2) | cd;
    const uint64_t bits = (static_cast<uint64_t>(sign) << 63) | (exp << 52) | (static_cast<uint64_t>(frac) << 48);
    double d;
    std::memcpy(&d, &bits, sizeof(d));
    return d;
}
}  // namespace

void InitBitmaskTables() { std::call_once(g_bitmaskTablesOnce, FillBitmaskTables); }

uint64_t BitmaskImm(uint32_t index, bool is64) {
    InitBitmaskTables();
    index &= 0x1FFF;
    if (!is64 && (index & 0x1000)) return 0;
    return is64 ? g_bitmask64[index] : g_bitmask32[index];
}

int PrintImmediate(uint32_t w, const A64ImmDesc& d, bool forceDecimal, bool mark, uint32_t addrHigh,
                   uint32_t addrLow, A64DecodeResult& result, char* buf, size_t cap) {
    buf[0] = 0;
    const uint64_t fmask = d.width >= 32 ? 0xFFFFFFFFu : ((1u << d.width) - 1);
    const uint32_t f = (w >> d.pos) & static_cast<uint32_t>(fmask);
    uint64_t v = f;
    switch (d.gather) {
    case 0:
    case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12:
        break;
    case 1:
        v = (f & 0x1F) | ((w >> 26) & 0x20);
        break;
    case 2:
        v = (((w >> 16) & 7) << 5) | ((w >> 5) & 0x1F);
        break;
    case 13:
    case 14:
        v = (((w >> 5) & 0x7FFFF) << 2) | ((w >> 29) & 3);
        break;
    case 15:
        v = (w >> 11) & 0xF;
        if (((w >> 30) & 1) == 0 && v >= 8) return 1;
        break;
    case 16:
    case 21:
        v = 32 - f;
        break;
    case 17:
    case 20:
        v = 64 - f;
        break;
    case 19:
        v = (32 - f) % 64;
        break;
    case 22:
        v = BitmaskImm((w >> 10) & 0x1FFF, (w >> 31) & 1);
        break;
    default:
        return 1;
    }
    if (d.def != -1 && v == static_cast<uint64_t>(static_cast<uint32_t>(d.def)) && (d.flags & 2) == 0) return 0;
    const bool dec = forceDecimal || (d.flags & 1);
    switch (d.type) {
    case 1: {
        if (d.isSigned) {
            const int64_t s = SignedField(v, d.width);
            if (s < d.min || s > d.max) return 1;
            PrintMagnitude(buf, cap, dec, s < 0, s < 0 ? static_cast<uint64_t>(-s) : static_cast<uint64_t>(s));
        } else {
            if (v < static_cast<uint64_t>(static_cast<uint32_t>(d.min)) ||
                v > static_cast<uint64_t>(static_cast<uint32_t>(d.max)))
                return 1;
            PrintMagnitude(buf, cap, dec, false, v);
        }
        return 0;
    }
    case 2:
        FormatText(buf, cap, "#%#lx", static_cast<unsigned long>(static_cast<uint32_t>(d.def)));
        return 0;
    case 3: {
        if (d.map < 1 || d.map > 19) return 1;
        for (const MapPair* p = kValueMaps[d.map]; p->in != -1; ++p) {
            if (static_cast<uint64_t>(p->in) == v) {
                if (p->out == -1) return 0;
                PrintMagnitude(buf, cap, dec, false, static_cast<uint64_t>(p->out));
                return 0;
            }
        }
        return 1;
    }
    case 4: {
        int64_t value = 0;
        switch (d.encoding) {
        case 1: {
            char bytes[17];
            for (int i = 0; i < 8; ++i) {
                const bool on = (v >> (7 - i)) & 1;
                bytes[2 * i] = on ? 'F' : '0';
                bytes[2 * i + 1] = on ? 'F' : '0';
            }
            bytes[16] = 0;
            FormatText(buf, cap, "#&%s", bytes);
            return 0;
        }
        case 2: value = static_cast<int64_t>(d.isSigned ? SignedField(v, d.width) : static_cast<int64_t>(v)) * 16; break;
        case 3: value = (d.isSigned ? SignedField(v, d.width) : static_cast<int64_t>(v)) * 2; break;
        case 4: value = (d.isSigned ? SignedField(v, d.width) : static_cast<int64_t>(v)) * 4; break;
        case 5: value = (d.isSigned ? SignedField(v, d.width) : static_cast<int64_t>(v)) * 8; break;
        case 6: case 7: case 8: case 9: case 10: case 11: case 12: {
            const unsigned e = ShiftEsize(w);
            bool ok = e != 0;
            if (d.encoding == 6) ok = e == 32 || e == 64;
            if (d.encoding == 8 || d.encoding == 10) ok = e != 0 && e <= 32;
            if (d.encoding == 11 || d.encoding == 12) ok = e == 64;
            if (!ok) return 1;
            const int64_t field = static_cast<int64_t>(v);
            const bool right = d.encoding == 6 || d.encoding == 7 || d.encoding == 8 || d.encoding == 12;
            value = right ? 2 * static_cast<int64_t>(e) - field : field - static_cast<int64_t>(e);
            const int64_t hi = right ? static_cast<int64_t>(e) : static_cast<int64_t>(e) - 1;
            if (value < d.min || value > hi) return 1;
            PrintMagnitude(buf, cap, true, false, static_cast<uint64_t>(value));
            return 0;
        }
        case 13:
            value = 64 - static_cast<int64_t>(v);
            break;
        case 1001:
        case 1003: {
            const unsigned limit = (w >> 31) ? 64 : 32;
            value = d.encoding == 1001 ? static_cast<int64_t>(v) + 1
                                       : static_cast<int64_t>(v) + 1 - static_cast<int64_t>((w >> 16) & 0x3F);
            if (value <= 0 || value > static_cast<int64_t>(limit)) return 1;
            break;
        }
        case 1004: {
            const uint32_t imm16 = v & 0xFFFF;
            const uint32_t hw = (v >> 16) & 3;
            if (imm16 == 0) FormatText(buf, cap, "#0x0");
            else if (hw == 1) FormatText(buf, cap, "#0x%04x0000", imm16);
            else if (hw == 2) FormatText(buf, cap, "#0x%04x00000000", imm16);
            else if (hw == 3) FormatText(buf, cap, "#0x%04x000000000000", imm16);
            else if (imm16 <= 9) FormatText(buf, cap, "#%d", imm16);
            else FormatText(buf, cap, "#0x%04x", imm16);
            return 0;
        }
        case 1005: {
            const uint32_t imm16 = v & 0xFFFF;
            const uint32_t hw = (v >> 16) & 3;
            uint32_t g = ~imm16;
            if (hw == 1 || hw == 3) g = (g << 16) | 0xFFFF;
            if ((w >> 31) == 0) {
                if (hw >= 2) return 1;
                std::snprintf(buf, cap, "#0x%x", g);
            } else if (g == 0xFFFFFFFFu) {
                std::snprintf(buf, cap, "#-1");
            } else if (hw <= 1) {
                std::snprintf(buf, cap, "#0xffffffff%08x", g);
            } else {
                std::snprintf(buf, cap, "#0x%xffffffff", g);
            }
            return 0;
        }
        case 1006:
        case 1007:
            std::snprintf(buf, cap, "#%.8lf", ExpandFp8(static_cast<uint32_t>(v) & 0xFF));
            return 0;
        case 1008: {
            const uint32_t hi = static_cast<uint32_t>(v >> 32), lo = static_cast<uint32_t>(v);
            if (dec)
                FormatText(buf, cap, hi ? "#%d%d" : "#%d", hi ? hi : lo, lo);
            else if (hi)
                FormatText(buf, cap, "#%#lx%08lx", static_cast<unsigned long>(hi), static_cast<unsigned long>(lo));
            else
                FormatText(buf, cap, "#%#lx", static_cast<unsigned long>(lo));
            return 0;
        }
        default:
            return 2;
        }
        if (value < d.min || value > d.max) return 1;
        PrintMagnitude(buf, cap, dec, value < 0, value < 0 ? static_cast<uint64_t>(-value) : static_cast<uint64_t>(value));
        return 0;
    }
    case 5: {
        int64_t off = d.isSigned ? SignedField(v, d.width) : static_cast<int64_t>(v);
        if (d.gather == 13 || d.gather == 14) off = SignedField(v, 21);
        if (d.number == 1) off *= 4;
        if (off < d.min || off > d.max) return 1;
        const uint64_t pc = (static_cast<uint64_t>(addrHigh) << 32) | addrLow;
        uint64_t base = pc;
        uint64_t delta = static_cast<uint64_t>(off);
        if (d.number == 3) {
            base = pc & ~0xFFFULL;
            delta = static_cast<uint64_t>(off) << 12;
            off = off * 4096;
        }
        uint64_t target = base;
        if (off >= 0) {
            if (base + delta >= base) target = base + delta;
        } else {
            const uint64_t mag = static_cast<uint64_t>(-off);
            if (mag <= base) target = base - mag;
        }
        char* p = buf;
        size_t room = cap;
        if (mark) {
            const int n = FormatText(p, room, "@tgm@");
            p += n;
            room -= static_cast<size_t>(n);
        }
        const uint32_t hi = static_cast<uint32_t>(target >> 32), lo = static_cast<uint32_t>(target);
        if (hi)
            FormatText(p, room, "#%#lx%08lx", static_cast<unsigned long>(hi), static_cast<unsigned long>(lo));
        else
            FormatText(p, room, "#%#lx", static_cast<unsigned long>(lo));
        result.targetHigh = hi;
        result.targetLow = lo;
        return 0;
    }
    case 6:
        FormatText(buf, cap, "#0.0");
        return 0;
    default:
        return 2;
    }
}

int AccessSize(int32_t rule, uint32_t w) {
    const uint32_t q = (w >> 30) & 1;
    const uint32_t size = (w >> 30) & 3;
    switch (rule) {
    case 1: {
        const uint32_t opc = (w >> 12) & 0xF;
        int regs = 0;
        if (opc == 0 || opc == 2) regs = 4;
        else if (opc == 4 || opc == 6) regs = 3;
        else if (opc == 7) regs = 1;
        else if (opc == 8 || opc == 10) regs = 2;
        return (q ? 16 : 8) * regs;
    }
    case 2: {
        const uint32_t op = (w >> 14) & 3;
        int es = 1;
        if (op == 1) es = 2;
        else if (op == 2) es = ((w >> 10) & 1) ? 8 : 4;
        else if (op == 3) es = 1 << ((w >> 10) & 3);
        const int selem = static_cast<int>((((w >> 21) & 1) | (((w >> 13) & 1) << 1)) + 1);
        return es * selem;
    }
    case 3: {
        const uint32_t opc = (w >> 30) & 3;
        return opc == 1 ? 8 : opc == 3 ? 0 : 4;
    }
    case 4: {
        const uint32_t opc = (w >> 30) & 3;
        return opc == 0 ? 4 : opc == 1 ? 8 : opc == 2 ? 16 : 0;
    }
    case 5:
        return (1 << size) * (((w >> 21) & 1) ? 2 : 1);
    case 6:
        return (w >> 31) ? 16 : 8;
    case 7: {
        const uint32_t opc = (w >> 30) & 3;
        return opc == 0 ? 8 : opc == 1 ? 16 : opc == 2 ? 32 : 0;
    }
    case 8:
        return 1 << size;
    case 9: {
        const uint32_t opc1 = (w >> 23) & 1;
        const uint32_t s = size | (opc1 << 2);
        return s == 4 ? 16 : (1 << (s & 3));
    }
    default:
        return 0;
    }
}
}  // namespace a64
