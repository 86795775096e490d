#include "arm_opcode/operand_text.h"

#include <cstring>

namespace {

// The text so far, cut where vsnprintf's buffer would cut it.
struct Out {
    char* buf;
    size_t room;  // characters kept at most
    size_t at = 0;
    void Put(char c) {
        if (at < room) buf[at] = c;
        ++at;
    }
    void Put(const char* text, size_t n) {
        if (at < room) std::memcpy(buf + at, text, n < room - at ? n : room - at);
        at += n;
    }
    void Pad(char c, size_t n) {
        for (; n > 0; --n) Put(c);
    }
};

}  // namespace

void HexDigits(char* out, uint32_t value, int digits) {
    static const char kHex[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i, value >>= 4) out[i] = kHex[value & 15];
    out[digits] = '\0';
}

bool FormatOperand(char* buf, size_t size, const char* format, va_list ap, size_t& length) {
    if (size == 0) return false;
    Out out{buf, size - 1};
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out.Put(*p);
            continue;
        }
        ++p;
        if (*p == '%') {
            out.Put('%');
            continue;
        }
        bool zero = false, left = false;
        for (;; ++p) {
            if (*p == '0')
                zero = true;
            else if (*p == '-')
                left = true;
            else
                break;
        }
        size_t width = 0;
        for (; *p >= '0' && *p <= '9'; ++p) width = width * 10 + static_cast<size_t>(*p - '0');
        bool precise = false;
        size_t precision = 0;
        if (*p == '.') {
            precise = true;
            for (++p; *p >= '0' && *p <= '9'; ++p) precision = precision * 10 + static_cast<size_t>(*p - '0');
        }
        int longs = 0;
        for (; *p == 'l'; ++p) ++longs;
        if (longs > 2 || width > 512 || precision > 512) return false;

        char digits[32];
        size_t n = 0;
        const char* sign = "";
        const char c = *p;
        if (c == 's') {
            if (longs || zero) return false;
            const char* text = va_arg(ap, const char*);
            if (!text) return false;
            const size_t len = precise ? strnlen(text, precision) : std::strlen(text);
            if (!left && width > len) out.Pad(' ', width - len);
            out.Put(text, len);
            if (left && width > len) out.Pad(' ', width - len);
            continue;
        }
        if (c == 'd' || c == 'i') {
            const long long v = longs == 2 ? va_arg(ap, long long) : longs == 1 ? va_arg(ap, long) : va_arg(ap, int);
            unsigned long long magnitude = static_cast<unsigned long long>(v);
            if (v < 0) {
                sign = "-";
                magnitude = 0 - magnitude;
            }
            for (; magnitude; magnitude /= 10) digits[n++] = static_cast<char>('0' + magnitude % 10);
        } else if (c == 'u' || c == 'x' || c == 'X') {
            unsigned long long v = longs == 2   ? va_arg(ap, unsigned long long)
                                   : longs == 1 ? va_arg(ap, unsigned long)
                                                : va_arg(ap, unsigned);
            const char* set = c == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            const unsigned base = c == 'u' ? 10 : 16;
            for (; v; v /= base) digits[n++] = set[v % base];
        } else {
            return false;
        }
        // Digits are in reverse; the precision is their least count, and
        // zero with a precision of 0 has none.
        if (!precise && n == 0) digits[n++] = '0';
        const size_t count = precise && precision > n ? precision : n;
        const size_t signs = *sign ? 1 : 0;
        const size_t len = signs + count;
        const size_t pad = width > len ? width - len : 0;
        if (!left && !(zero && !precise)) out.Pad(' ', pad);
        out.Put(sign, signs);
        if (!left && zero && !precise) out.Pad('0', pad);
        out.Pad('0', count - n);
        while (n > 0) out.Put(digits[--n]);
        if (left) out.Pad(' ', pad);
    }
    length = out.at < out.room ? out.at : out.room;
    buf[length] = '\0';
    return true;
}
