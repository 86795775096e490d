// Data items, target annotation and the text helpers of the AArch64 disassembler.
#include "mpu_aarch64/mpu_aarch64_text.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "mpu_aarch64/mpu_aarch64_disasm.h"

int CopyTextTruncated(char* dst, int dstLen, const char* src) {
    if (dst == nullptr || dstLen < 2) return 0;
    const size_t len = src ? std::strlen(src) : 0;
    if (len < static_cast<size_t>(dstLen - 2)) {
        std::memcpy(dst, src ? src : "", len + 1);
        return static_cast<int>(len);
    }
    std::memcpy(dst, src, static_cast<size_t>(dstLen - 2));
    dst[dstLen - 2] = '.';
    dst[dstLen - 1] = '.';
    return dstLen;
}

namespace {
struct Out {
    char* buf;
    size_t cap;
    size_t n = 0;
    void Put(char c) {
        if (cap != 0 && n + 1 < cap) buf[n] = c;
        ++n;
    }
    void Put(const char* s, size_t len) {
        for (size_t i = 0; i < len; ++i) Put(s[i]);
    }
    void Pad(size_t count, char c) {
        for (size_t i = 0; i < count; ++i) Put(c);
    }
};
}  // namespace

int FormatTextV(char* buf, size_t cap, const char* fmt, va_list args) {
    Out out{buf, cap};
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            out.Put(*p);
            continue;
        }
        ++p;
        if (*p == '%') {
            out.Put('%');
            continue;
        }
        char flag = 0;
        if (*p == '-' || *p == '+' || *p == ' ' || *p == '#') flag = *p++;
        bool zero = false;
        if (*p == '0') {
            zero = true;
            ++p;
        }
        int width = 0;
        if (*p == '*') {
            width = va_arg(args, int);
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        }
        int precision = -1;
        if (*p == '.') {
            ++p;
            precision = 0;
            while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
        }
        bool isLong = false;
        if (*p == 'l' || *p == 'h') isLong = (*p++ == 'l');
        const char conv = *p;
        if (conv == 0) break;
        char body[80];
        size_t len = 0;
        const char* prefix = "";
        if (conv == 's') {
            const char* s = va_arg(args, const char*);
            if (s == nullptr) s = "";
            size_t sl = std::strlen(s);
            if (precision >= 0 && static_cast<size_t>(precision) < sl) sl = static_cast<size_t>(precision);
            const size_t w = static_cast<size_t>(width > 0 ? width : 0);
            if (flag != '-' && sl < w) out.Pad(w - sl, ' ');
            out.Put(s, sl);
            if (flag == '-' && sl < w) out.Pad(w - sl, ' ');
            continue;
        }
        uint32_t v = isLong ? static_cast<uint32_t>(va_arg(args, unsigned long)) : va_arg(args, unsigned int);
        bool negative = false;
        unsigned base = 10;
        const char* digits = "0123456789abcdef";
        switch (conv) {
        case 'd':
        case 'i':
            if (static_cast<int32_t>(v) < 0) {
                negative = true;
                v = 0u - v;
            }
            break;
        case 'u':
            break;
        case 'x':
            base = 16;
            if (flag == '#') prefix = "0x";
            break;
        case 'X':
            base = 16;
            digits = "0123456789ABCDEF";
            if (flag == '#') prefix = "0X";
            break;
        case 'o':
            base = 8;
            if (flag == '#') prefix = "8_";
            break;
        case 'b':
            base = 2;
            if (flag == '#') prefix = "2_";
            break;
        default:
            out.Put('%');
            out.Put(conv);
            continue;
        }
        char tmp[40];
        size_t tl = 0;
        do {
            tmp[tl++] = digits[v % base];
            v /= base;
        } while (v != 0);
        while (precision > 0 && tl < static_cast<size_t>(precision) && tl < sizeof(tmp)) tmp[tl++] = '0';
        const char* sign = negative ? "-" : (conv == 'd' || conv == 'i') && flag == '+' ? "+"
                                          : (conv == 'd' || conv == 'i') && flag == ' ' ? " "
                                                                                        : "";
        len = 0;
        for (const char* s = sign; *s; ++s) body[len++] = *s;
        for (const char* s = prefix; *s; ++s) body[len++] = *s;
        const size_t head = len;
        const size_t total = head + tl;
        const size_t w = static_cast<size_t>(width > 0 ? width : 0);
        if (flag == '-') {
            out.Put(body, head);
            while (tl) out.Put(tmp[--tl]);
            if (total < w) out.Pad(w - total, ' ');
        } else if (zero) {
            out.Put(body, head);
            if (total < w) out.Pad(w - total, '0');
            while (tl) out.Put(tmp[--tl]);
        } else {
            if (total < w) out.Pad(w - total, ' ');
            out.Put(body, head);
            while (tl) out.Put(tmp[--tl]);
        }
    }
    if (cap != 0) buf[out.n < cap ? out.n : cap - 1] = 0;
    return static_cast<int>(out.n < cap ? out.n : (cap ? cap - 1 : 0));
}

int FormatText(char* buf, size_t cap, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = FormatTextV(buf, cap, format, args);
    va_end(args);
    return n;
}

// ---- data items and annotation ----

void AArch64_DisASM::AppendSymbolText(uint64_t a, int flags) {
    const char* name = nullptr;
    int32_t offset = 0;
    bool withOffset = false;
    if (m_function != nullptr) {
        const uint64_t s = m_function->address;
        const uint64_t z = m_function->size;
        if (a == s) {
            name = m_functionName;
        } else if (a > s && a < s + z) {
            name = m_functionName;
            offset = static_cast<int32_t>(static_cast<uint32_t>(a - s));
            withOffset = true;
        }
    }
    if (name == nullptr && m_reader != nullptr &&
        !(m_function != nullptr && a >= m_function->address && a < m_function->address + m_function->size)) {
        name = m_reader->GetNSymName(&a, &offset, 0);
        if (name == nullptr && (flags & 2)) {
            offset = 0;
            name = m_reader->GetNSymName(&a, &offset, 1);
            withOffset = name != nullptr;
        }
    }
    if (name == nullptr || (flags & 1) == 0) return;
    // "<", the name cut to 512 bytes, and the longest suffix with its terminator.
    char sym[1 + 512 + 16 + 4];
    sym[0] = '<';
    const int at = 1 + CopyTextTruncated(sym + 1, 512, name);
    if (withOffset)
        std::snprintf(sym + at, sizeof(sym) - static_cast<size_t>(at), "+0x%lx>",
                      static_cast<unsigned long>(static_cast<uint32_t>(offset)));
    else
        std::snprintf(sym + at, sizeof(sym) - static_cast<size_t>(at), ">");
    m_text += "\t; ";
    m_text += sym;
}

void AArch64_DisASM::AppendTargetText(const uint64_t* target, int flags) {
    char num[24];
    std::snprintf(num, sizeof(num), "0x%llx", static_cast<unsigned long long>(*target));
    m_text += num;
    AppendSymbolText(*target, flags);
}

void AArch64_DisASM::AppendDataWordText(const uint32_t* value, int flags) {
    char num[16];
    std::snprintf(num, sizeof(num), "0x%08x", *value);
    m_text += num;
    AppendSymbolText(*value, flags);
}

void AArch64_DisASM::FormatData(Zp_Dasm& line, uint32_t value, int size) {
    m_text.clear();
    char code[12];
    if (size == 1) {
        std::snprintf(code, sizeof(code), "%02x", value & 0xFF);
        m_text = m_directives[2];
        m_text += "0x";
        m_text += code;
    } else if (size == 2) {
        std::snprintf(code, sizeof(code), "%04x", value & 0xFFFF);
        m_text = m_directives[1];
        m_text += "0x";
        m_text += code;
    } else {
        std::snprintf(code, sizeof(code), "%08x", value);
        m_text = m_directives[0];
        AppendDataWordText(&value, 3);
    }
    line.codeText = code;
    line.asmText = m_text;
}
