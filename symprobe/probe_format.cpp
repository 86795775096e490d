#include "probe_format.h"

#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "platform/codepage.h"

namespace {

[[noreturn]] void Mismatch(std::string_view format, const char* what) {
    throw std::invalid_argument(std::string("probe format \"") + std::string(format) + "\": " + what);
}

void Pad(std::string& out, std::string_view body, int width, bool zero, bool left) {
    const int n = static_cast<int>(body.size());
    if (width <= n) {
        out += body;
        return;
    }
    const size_t fill = static_cast<size_t>(width - n);
    if (left) {
        out += body;
        out.append(fill, ' ');
    } else if (zero) {
        size_t sign = (!body.empty() && body[0] == '-') ? 1 : 0;
        out += body.substr(0, sign);
        out.append(fill, '0');
        out += body.substr(sign);
    } else {
        out.append(fill, ' ');
        out += body;
    }
}

template <class T>
std::string Number(T v, int base) {
    char buf[72];
    auto r = std::to_chars(buf, buf + sizeof buf, v, base);
    return std::string(buf, r.ptr);
}

std::string Fixed(double v, int precision) {
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    if (r.ec != std::errc()) return "inf";
    return std::string(buf, r.ptr);
}

}  // namespace

std::string FormatProbe(ProbeDialect dialect, std::string_view format, std::initializer_list<ProbeArg> args) {
    std::string out;
    auto next = args.begin();
    auto take = [&]() -> const ProbeArg& {
        if (next == args.end()) Mismatch(format, "missing argument");
        return *next++;
    };
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (++i >= format.size()) Mismatch(format, "lone %");
        if (format[i] == '%') {
            out += '%';
            continue;
        }
        bool zero = false, left = false;
        for (; i < format.size() && (format[i] == '0' || format[i] == '-'); ++i) (format[i] == '0' ? zero : left) = true;
        int width = 0;
        for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) width = width * 10 + (format[i] - '0');
        int precision = -1;
        if (i < format.size() && format[i] == '.') {
            precision = 0;
            for (++i; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i)
                precision = precision * 10 + (format[i] - '0');
        }
        int size = 32;  // "l" is 32 bits, as on the platform the formats come from
        bool longFlag = false;
        if (format.substr(i, 3) == "I64") {
            size = 64;
            i += 3;
        } else if (format.substr(i, 2) == "ll") {
            size = 64;
            i += 2;
        } else if (i < format.size() && format[i] == 'l') {
            longFlag = true;
            ++i;
        } else if (i < format.size() && format[i] == 'h') {
            ++i;
        }
        if (i >= format.size()) Mismatch(format, "incomplete conversion");
        const char conv = format[i];
        switch (conv) {
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X': {
                const ProbeArg& a = take();
                std::string body;
                const int base = (conv == 'x' || conv == 'X') ? 16 : 10;
                if (size == 64) {
                    if (a.kind != ProbeArg::I64 && a.kind != ProbeArg::U64) Mismatch(format, "64-bit conversion without a 64-bit value");
                    body = (conv == 'd' || conv == 'i') ? Number(a.i, 10) : Number(a.u, base);
                } else {
                    if (a.kind != ProbeArg::I32 && a.kind != ProbeArg::U32) Mismatch(format, "32-bit conversion without a 32-bit value");
                    const uint32_t bits = static_cast<uint32_t>(a.u);
                    body = (conv == 'd' || conv == 'i') ? Number(static_cast<int32_t>(bits), 10) : Number(bits, base);
                }
                if (conv == 'X')
                    for (char& ch : body) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                Pad(out, body, width, zero && !left, left);
                break;
            }
            case 'f': {
                const ProbeArg& a = take();
                if (a.kind != ProbeArg::F64) Mismatch(format, "%f without a double");
                Pad(out, Fixed(a.f, precision < 0 ? 6 : precision), width, zero && !left, left);
                break;
            }
            case 's':
            case 'S': {
                // Which text width the letter takes depends on the dialect.
                bool wideText;
                if (longFlag) wideText = true;
                else if (dialect == ProbeDialect::Wide) wideText = (conv == 's');
                else wideText = (conv == 'S');
                const ProbeArg& a = take();
                std::string body;
                if (wideText) {
                    if (a.kind != ProbeArg::STR16) Mismatch(format, "UTF-16 text expected");
                    body = a.s16 ? platform::Utf16ToUtf8(a.s16) : "(null)";
                } else {
                    if (a.kind != ProbeArg::STR8) Mismatch(format, "8-bit text expected");
                    body = a.s8 ? a.s8 : "(null)";
                }
                if (precision >= 0 && static_cast<size_t>(precision) < body.size()) body.resize(precision);
                Pad(out, body, width, false, left);
                break;
            }
            default:
                Mismatch(format, "unknown conversion");
        }
    }
    if (next != args.end()) Mismatch(format, "too many arguments");
    return out;
}

namespace {
std::string& Buffer() {
    static std::string b;
    return b;
}
std::string*& Capture() {
    static std::string* c = nullptr;
    return c;
}
}  // namespace

void ProbeWrite(std::string_view text) {
    if (Capture()) {
        *Capture() += text;
        return;
    }
    Buffer() += text;
    if (Buffer().size() >= 1 << 16) ProbeFlush();
}

void ProbeFlush() {
    // The reader's trace lines go through stdio: they come before what was buffered after them.
    std::fflush(stdout);
    std::string& b = Buffer();
    size_t done = 0;
    while (done < b.size()) {
        const ssize_t n = ::write(1, b.data() + done, b.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    b.clear();
}

void ProbeCaptureOutput(std::string* sink) {
    ProbeFlush();
    Capture() = sink;
}
