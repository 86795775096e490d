/*
 * Helpers that write and read addresses as text, compare and cut file paths, and store an object
 * to a file or read it back through an archive held in memory. The functions share no state and
 * can be called in any order. The two parsers set their result after the whole text has been
 * accepted, so a failed call leaves the caller's value alone. Case folding covers the ASCII
 * letters and ignores the locale.
 */
#include "zp_text_util.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

#include "platform/archive.h"
#include "zp_program.h"
#include "zp_utf.h"

int FormatAddressText(uint64_t value, std::string& out, int style) {
    char buf[40];
    switch (style) {
        case 1: std::snprintf(buf, sizeof buf, "#0x%" PRIx64, value); break;
        case 2: std::snprintf(buf, sizeof buf, "%" PRIX64, value); break;
        // The width is a minimum: 0x1A gives 0000001A, while 0x140001000 keeps all nine digits.
        case 3: std::snprintf(buf, sizeof buf, "%08" PRIX64, value); break;
        case 4: std::snprintf(buf, sizeof buf, "%016" PRIX64, value); break;
        default: std::snprintf(buf, sizeof buf, "0x%" PRIx64, value); break;
    }
    out = buf;
    return 0;
}

namespace {
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Above every radix in use, so the caller's one test against the radix also refuses characters
    // that are no digit.
    return 99;
}
}  // namespace

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The blanks of the C locale.
bool IsCBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

// Accepts blanks, a sign and 0x in front, but nothing after the digits, not even a blank. A minus
// wraps within 64 bits, so -1 gives FFFFFFFFFFFFFFFF.
bool ReadWholeHex(std::string_view text, uint64_t& value) {
    size_t i = 0;
    while (i < text.size() && IsCBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && HexDigit(text[i + 2]) >= 0)
        i += 2;
    if (i >= text.size()) return false;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0) return false;
        if (v >> 60) return false;  // out of range
        v = (v << 4) | static_cast<uint64_t>(d);
    }
    value = negative ? 0 - v : v;
    return true;
}

// Decimal unless marked: 10 is ten; #10, 10h and 0x10 are sixteen; 17o is fifteen. The marks are
// taken as #, then suffix, then 0x, and a later one overrides the radix. A text with no digits
// left after its marks and leading zeros gives 0 and success.
int ParseAddressText(uint64_t& value, const char* text) {
    constexpr int kFail = -20;
    if (!text) return kFail;
    std::string_view s(text);
    if (s.size() > 32) return kFail;
    int radix = 10;
    if (!s.empty() && s.front() == '#') {
        s.remove_prefix(1);
        radix = 16;
    }
    size_t maxDigits = 32;
    if (!s.empty() && (s.back() == 'o' || s.back() == 'O')) {
        s.remove_suffix(1);
        radix = 8;
        maxDigits = 23;
    } else if (!s.empty() && (s.back() == 'h' || s.back() == 'H')) {
        s.remove_suffix(1);
        radix = 16;
        maxDigits = 16;
    }
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        radix = 16;
        maxDigits = 16;
    }
    while (!s.empty() && s.front() == '0') s.remove_prefix(1);
    if (s.size() > maxDigits) return kFail;
    uint64_t v = 0;
    for (char c : s) {
        const int d = DigitValue(c);
        if (d >= radix) return kFail;
        // Refuse rather than wrap a value beyond 64 bits.
        if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(radix)) return kFail;
        // The test above runs before the multiplication can wrap: after 1844674407370955161 a
        // decimal 5 still fits and gives the largest 64-bit value, while a 6 is refused.
        v = v * radix + d;
    }
    value = v;
    return 0;
}

int CompareIds(const void* a, const void* b) {
    const uint64_t x = *static_cast<const uint64_t*>(a);
    const uint64_t y = *static_cast<const uint64_t*>(b);
    // The difference of two 64-bit values need not fit the int result, so they are compared
    // instead of subtracted.
    return x < y ? -1 : x > y ? 1 : 0;
}

namespace {
std::string_view FileNameView(std::string_view path) {
    const size_t at = path.find_last_of("/\\:");
    return at == std::string_view::npos ? path : path.substr(at + 1);
}
unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
}  // namespace

// Folders do not count and case does only in mode 2, so C:\a\X.DLL equals /b/x.dll in the other
// modes. When one name is the start of the other, the shorter comes first.
int CompareFileNames(std::string_view a, std::string_view b, int mode) {
    const std::string_view x = FileNameView(a), y = FileNameView(b);
    const size_t n = x.size() < y.size() ? x.size() : y.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char cx = static_cast<unsigned char>(x[i]), cy = static_cast<unsigned char>(y[i]);
        if (mode != 2) {
            cx = FoldAscii(cx);
            cy = FoldAscii(cy);
        }
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

std::string CutAtParenthesis(std::string_view name) { return std::string(name.substr(0, name.find('('))); }

void SplitFileName(std::string_view path, std::string& name, bool lowerCase) {
    const size_t slash = path.rfind('\\');
    std::string_view part = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = part.rfind('.');
    // A dot in first place starts no extension: .cfg stays whole, while a.tar.gz becomes a.tar.
    if (dot != std::string_view::npos && dot > 0) part = part.substr(0, dot);
    name.assign(part);
    if (lowerCase)
        for (char& c : name) c = static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
}

void SplitFolderPart(std::string_view path, std::string& folder) {
    const size_t at = path.find_last_of("\\/");
    // The separator itself is dropped, so both "a" and "/a" give an empty folder.
    folder.assign(at == std::string_view::npos ? std::string_view() : path.substr(0, at));
}

void SaveObjectToFile(const std::string& path, const ZpArchiveObject& object) {
    platform::ArchiveWriter w;
    object.Store(w);
    w.SaveTo(path);
}

void LoadObjectFromFile(const std::string& path, ZpArchiveObject& object) {
    // A folder opens for reading on Linux but is no file to load from.
    struct stat st {};
    // The object stays as it was when the path is missing or is no regular file.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::string bytes;
    // A short last block makes read() fail although bytes arrived, so the loop also looks at
    // gcount(); without that the tail of the file would be lost.
    char buf[4096];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) bytes.append(buf, static_cast<size_t>(in.gcount()));
    platform::ArchiveReader r(bytes);
    object.Load(r);
}

std::string GetObjectPathA(const CZpProgram& program) {
    return ZpUtf16ToUtf8(program.GetObjectPathText(true, false));
}
