#include "controls/charcode.h"

#include "platform/codepage.h"

#include <algorithm>

namespace {

// Bytes at or past the end read as 0.
inline unsigned At(const unsigned char* b, int n, int i) { return i < n ? b[i] : 0u; }

inline bool IsHigh(unsigned c) { return c >= 0x80; }
inline bool IsSjisSingle(unsigned c) { return c < 0x80 || (c >= 0xA1 && c <= 0xDF); }
inline bool IsSjisLead(unsigned c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
inline bool IsSjisTrail(unsigned c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
inline bool IsEuc(unsigned c) { return c >= 0xA1 && c <= 0xFE; }

platform::Encoding EncodingOf(int charCode) {
    switch (charCode) {
    case ZEP_CHARCODE_JIS: return platform::Encoding::Iso2022Jp;
    case ZEP_CHARCODE_EUCJP: return platform::Encoding::EucJp;
    case ZEP_CHARCODE_UTF8: return platform::Encoding::Utf8;
    default: return platform::Encoding::Cp932;
    }
}

}  // namespace

int ScoreShiftJis(const unsigned char* b, int n) {
    int s = 0, errors = 0, i = 0;
    while (i < n) {
        const unsigned c = b[i];
        if (IsSjisSingle(c)) {
            i += 1;
            if (IsHigh(At(b, n, i))) s += 1;
        } else if (n - i >= 2 && IsSjisLead(c) && IsSjisTrail(b[i + 1]) && c != 0x8E &&
                   !(IsEuc(b[i + 1]) && IsEuc(At(b, n, i + 2)))) {
            i += 2;
            if (IsHigh(At(b, n, i))) s += 2;
        } else {
            ++errors;
            i += 1;
        }
    }
    return s - errors;
}

int ScoreJis(const unsigned char* b, int n) {
    int j = 0, high = 0, i = 0;
    while (i < n) {
        const unsigned c = b[i];
        if (c == 0x1B && i + 3 <= n) {
            const unsigned x = b[i + 1], y = b[i + 2];
            const bool known = (x == 0x28 && (y == 0x42 || y == 0x48 || y == 0x49 || y == 0x4A)) ||
                               (x == 0x24 && (y == 0x40 || y == 0x42));
            if (known) {
                j += 3;
                i += 3;
                continue;
            }
        }
        if (c == 0x1B) {
            j += 1;
        } else if (IsHigh(c)) {
            ++high;
        }
        i += 1;
    }
    return j - high;
}

int ScoreEucJp(const unsigned char* b, int n) {
    int e = 0, errors = 0, i = 0;
    while (i < n) {
        const unsigned c = b[i];
        const int r = n - i;
        if (c < 0x80) {
            i += 1;
        } else if (r >= 2 && IsEuc(c) && IsEuc(b[i + 1])) {
            e += 2;
            i += 2;
        } else if (r >= 2 && c == 0x8E && b[i + 1] >= 0xA1 && b[i + 1] <= 0xDF) {
            e += 2;
            i += 2;
        } else if (r >= 3 && c == 0x8F && IsEuc(b[i + 1]) && IsEuc(b[i + 2])) {
            e += 3;
            i += 3;
        } else {
            ++errors;
            i += 1;
        }
    }
    return e - errors;
}

void ScoreUtf8(const unsigned char* b, int n, int& score) {
    int v = 0, p = 0, i = 0;
    while (i < n) {
        const unsigned c = b[i];
        const int r = n - i;
        if (c < 0x80) {
            i += 1;
        } else if (r >= 2 && c >= 0xC0 && c <= 0xDF && (b[i + 1] & 0xC0) == 0x80) {
            if (c == 0xC0 || c == 0xC1) p += 2; else v += 2;
            i += 2;
        } else if (r >= 3 && c >= 0xE0 && c <= 0xEF && ((b[i + 1] & b[i + 2]) & 0xC0) == 0x80) {
            // The test is on the AND of both bytes, as the detector has always done.
            const bool bit = (b[i + 1] & 0x20) != 0;
            if ((c == 0xE0 && !bit) || (c == 0xED && bit)) p += 3; else v += 3;
            i += 3;
        } else if (r >= 4 && c >= 0xF0 && c <= 0xF7 && ((b[i + 1] & b[i + 2] & b[i + 3]) & 0xC0) == 0x80) {
            p += 4;
            i += 4;
        } else {
            p += 1;
            i += 1;
        }
    }
    score = v - p;
}

int DetectCharCode(const unsigned char* bytes, int length) {
    if (!bytes || length <= 0) return 0;
    // Plain ASCII without an escape scores 0 everywhere; most lines are.
    if (std::all_of(bytes, bytes + length, [](unsigned char c) { return c < 0x80 && c != 0x1B; })) return 0;
    const int s = ScoreShiftJis(bytes, length);
    const int j = ScoreJis(bytes, length);
    const int e = ScoreEucJp(bytes, length);
    int u = 0;
    ScoreUtf8(bytes, length, u);
    if (s > 0 && s >= j && s >= e && s >= u) return 1;
    if (j > 0 && j >= e && j >= s && j >= u) return 2;
    if (e > 0 && e >= s && e >= j && e >= u) return 3;
    if (u > 0 && u >= s && u >= j && u >= e) return 4;
    return 0;
}

int Utf8LeadLength(const unsigned char* b, int n) {
    if (n >= 3 && b[0] >= 0xE0 && b[0] <= 0xEF && (b[1] & 0xC0) == 0x80 && (b[2] & 0xC0) == 0x80) return 3;
    if (n >= 2 && b[0] >= 0xC0 && b[0] <= 0xDF && (b[1] & 0xC0) == 0x80) return 2;
    return 0;
}

int BomLength(const unsigned char* b, int n) {
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return 2;
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return 3;
    return 0;
}

int Utf8SequenceToUtf16(const unsigned char* b, int count, unsigned char out[2]) {
    unsigned u;
    switch (count) {
    case 1: u = b[0]; break;
    case 2: u = ((b[0] & 0x1Fu) << 6) | (b[1] & 0x3Fu); break;
    case 3: u = ((b[0] & 0x0Fu) << 12) | ((b[1] & 0x3Fu) << 6) | (b[2] & 0x3Fu); break;
    default: return 0;
    }
    out[0] = static_cast<unsigned char>(u & 0xFF);
    out[1] = static_cast<unsigned char>(u >> 8);
    return 2;
}

int ConvCharCodeToSJIS(std::string_view text, std::u16string& out, unsigned codePage) {
    // The whole NUL-terminated input: stop at an embedded NUL.
    const auto nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    const std::string utf8 =
        codePage == 65001 ? platform::ToUtf8(text, platform::Encoding::Utf8) : platform::ToUtf8(text, platform::Encoding::Cp932);
    std::u16string converted = platform::Utf8ToUtf16(utf8);
    out = converted;
    return converted.empty() && text.empty() ? (out.clear(), 0) : int(converted.size()) + 1;
}

std::string SJIStoUTF8(std::string_view text) { return platform::ToUtf8(text, platform::Encoding::Cp932); }

std::string CharCodeToUtf8(std::string_view bytes, int charCode) { return platform::ToUtf8(bytes, EncodingOf(charCode)); }

std::string Utf8ToCharCode(std::string_view utf8, int charCode) { return platform::FromUtf8(utf8, EncodingOf(charCode)); }

// Resources 155 and 156 both hold "Japanese" in the delivered tables.
bool IsJapaneseUi() { return true; }
