/*
 * Converts text by decoding the source bytes to UTF-32 code points and encoding those into the
 * target, so each encoding needs only one decoder and one encoder. UTF-8 and UTF-16 are handled by
 * the code here, while the Japanese encodings go through an iconv descriptor opened for that one
 * conversion, so calls share no state. Malformed input does not stop a conversion: it becomes
 * U+FFFD, and a character iconv cannot encode becomes '?'. ScoreUtf8 stands apart from this path:
 * it converts nothing and only rates how much bytes look like UTF-8.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// glibc's wchar_t is UCS-4 in the machine's byte order, its own internal form:
// converting from it takes one step instead of two, which matters when many
// characters fail and each failure restarts the conversion.
constexpr const char* kUcs4 = "WCHAR_T";

// Utf8 and Utf16 get null here; Decode and Encode take those two themselves and never pass them to
// iconv.
const char* IconvName(Encoding e) {
    switch (e) {
    case Encoding::Cp932:
        return "CP932";
    case Encoding::EucJp:
        return "EUC-JP";
    case Encoding::Iso2022Jp:
        return "ISO-2022-JP";
    default:
        return nullptr;
    }
}

class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        // iconv_open reports failure as -1, not null. Throwing from the constructor also means the
        // destructor never runs on that invalid descriptor.
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("no conversion from ") + from + " to " + to);
    }
    ~Iconv() { iconv_close(cd_); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// UTF-8 with the replacement of maximal invalid subparts, one U+FFFD each.
std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char b = s[i];
        if (b < 0x80) {
            out += b;
            ++i;
            continue;
        }
        int len;
        char32_t cp;
        unsigned char lo = 0x80, hi = 0xBF;
        // C0 and C1 are left out because they could only start overlong forms of ASCII; they fall
        // through to the single-byte replacement.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
            // The narrowed range applies to the second byte only, and the loop widens it again
            // afterwards. E0 needs A0 or above, or the character would have fitted in two bytes;
            // likewise F0 needs 90, and F4 stops at 8F because U+10FFFF is the last code point.
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 1; k < len; ++k, ++j) {
            unsigned char c = j < s.size() ? static_cast<unsigned char>(s[j]) : 0;
            if (j >= s.size() || c < lo || c > hi) {
                ok = false;
                break;
            }
            // For E3 81 82, cp goes from 3 to C1 to 3042.
            cp = (cp << 6) | (c & 0x3F);
            lo = 0x80;
            hi = 0xBF;
        }
        out += ok ? cp : kReplacement;
        // After a failure j is at the byte that did not fit, which is then read as a new lead. E3
        // 81 41 gives one U+FFFD and then 'A', so valid text after a broken character is kept.
        i = j;
    }
    return out;
}

std::u32string DecodeUtf16(std::u16string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600. A surrogate without its partner
            // takes the next branch and uses up one unit only.
            out += 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            out += kReplacement;
        } else {
            out += c;
        }
    }
    return out;
}

// Reads low byte first. A last unpaired byte is not converted; oddByte tells the caller about it.
std::u16string BytesToUtf16(std::string_view b, bool& oddByte) {
    std::u16string u;
    u.reserve(b.size() / 2);
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        u += static_cast<char16_t>(static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8));
    oddByte = b.size() % 2 != 0;
    return u;
}

void EncodeUtf8(char32_t cp, std::string& out) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void EncodeUtf16(char32_t cp, std::u16string& out) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        // 1F600 less 10000 is F600: the top ten bits, 3D, give D83D and the low ten, 200, give
        // DE00.
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// Every step consumes at least one input byte, so bad input cannot loop.
std::u32string DecodeIconv(std::string_view s, Encoding from) {
    Iconv cd(kUcs4, IconvName(from));
    std::u32string out;
    std::vector<char> buf(4 * s.size() + 16);
    char* in = const_cast<char*>(s.data());
    size_t inLeft = s.size();
    auto flush = [&](char* end) {
        for (char* p = buf.data(); p + 3 < end; p += 4) {
            char32_t c;
            std::memcpy(&c, p, 4);
            out += c;
        }
    };
    while (inLeft > 0) {
        char* o = buf.data();
        size_t oLeft = buf.size();
        size_t r = iconv(cd.get(), &in, &inLeft, &o, &oLeft);
        // Done before the result is examined, so that characters converted ahead of a bad byte
        // come out before its U+FFFD.
        flush(o);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // iconv leaves the input pointer at the start of the sequence it refused. Only one byte is
        // skipped, so the second byte of a refused pair is tried again on its own.
        out += kReplacement;
        if (errno == EINVAL) break;  // a truncated character at the end
        ++in;                        // EILSEQ: skip the bad byte
        --inLeft;
    }
    return out;
}

std::string EncodeIconv(const std::u32string& text, Encoding to) {
    Iconv cd(IconvName(to), kUcs4);
    std::string le(text.size() * 4, '\0');
    std::memcpy(le.data(), text.data(), le.size());
    std::string out;
    std::vector<char> buf(8 * text.size() + 16);
    char* in = le.data();
    size_t inLeft = le.size();
    // Writes the bytes that return to the initial shift state (ISO-2022-JP: ASCII).
    auto shiftBack = [&] {
        char* o = buf.data();
        size_t oLeft = buf.size();
        // A null input makes iconv emit its reset sequence and return to the initial state;
        // stateless encodings emit nothing.
        iconv(cd.get(), nullptr, nullptr, &o, &oLeft);
        out.append(buf.data(), static_cast<size_t>(o - buf.data()));
    };
    while (inLeft > 0) {
        char* o = buf.data();
        size_t oLeft = buf.size();
        size_t r = iconv(cd.get(), &in, &inLeft, &o, &oLeft);
        // Saved first, since the append may allocate and change errno.
        int err = errno;
        out.append(buf.data(), static_cast<size_t>(o - buf.data()));
        if (r != static_cast<size_t>(-1) || err == E2BIG) continue;
        // A character the target cannot hold.
        if (to == Encoding::Iso2022Jp) shiftBack();
        // Written past iconv, so ISO-2022-JP has to be back in ASCII by now; in two-byte mode a
        // reader would take this byte for half of a character.
        out += '?';
        // One UTF-32 unit, the whole refused character.
        size_t skip = inLeft < 4 ? inLeft : 4;
        in += skip;
        inLeft -= skip;
    }
    shiftBack();
    return out;
}

std::u32string Decode(std::string_view bytes, Encoding from) {
    switch (from) {
    case Encoding::Utf8:
        return DecodeUtf8(bytes);
    case Encoding::Utf16: {
        bool odd = false;
        std::u32string t = DecodeUtf16(BytesToUtf16(bytes, odd));
        // The dangling byte counts as one broken character.
        if (odd) t += kReplacement;
        return t;
    }
    default:
        return DecodeIconv(bytes, from);
    }
}

std::string Encode(const std::u32string& text, Encoding to) {
    std::string out;
    switch (to) {
    case Encoding::Utf8:
        for (char32_t c : text) EncodeUtf8(c, out);
        return out;
    case Encoding::Utf16: {
        std::u16string u;
        for (char32_t c : text) EncodeUtf16(c, u);
        for (char16_t c : u) {
            // Low byte first, matching BytesToUtf16, and with no byte order mark added.
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8);
        }
        return out;
    }
    default:
        return EncodeIconv(text, to);
    }
}

}  // namespace

// Equal encodings are not short-cut, so UTF-8 to UTF-8 still replaces malformed sequences.
std::string ConvertText(std::string_view bytes, Encoding from, Encoding to) { return Encode(Decode(bytes, from), to); }

std::u16string Utf8ToUtf16(std::string_view utf8) {
    // Symbol names are nearly all ASCII: widen those bytes directly (the
    // library converts every name of a program on first use).
    std::size_t ascii = 0;
    while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
    std::u16string out(utf8.begin(), utf8.begin() + static_cast<std::ptrdiff_t>(ascii));
    if (ascii == utf8.size()) return out;
    // The cut cannot split a character, because every byte before it is a whole one.
    for (char32_t c : DecodeUtf8(utf8.substr(ascii))) EncodeUtf16(c, out);
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    for (char32_t c : DecodeUtf16(utf16)) EncodeUtf8(c, out);
    return out;
}

std::string ToUtf8(std::string_view bytes, Encoding from) { return ConvertText(bytes, from, Encoding::Utf8); }
std::string FromUtf8(std::string_view utf8, Encoding to) { return ConvertText(utf8, Encoding::Utf8, to); }

}  // namespace platform

namespace platform {

// Adds the length of each well-formed two- or three-byte sequence and subtracts for the rest;
// ASCII counts nothing, so plain ASCII scores 0. C3 A9 adds 2, a stray 80 takes 1.
int ScoreUtf8(const void* bytes, size_t length) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    int score = 0;
    size_t i = 0;
    while (i < length) {
        unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t need = lead >= 0xC0 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xF0 && lead < 0xF8 ? 4 : 1;
        if (need == 1) {  // stray continuation byte or invalid lead
            --score;
            ++i;
            continue;
        }
        // A sequence cut off by the end of the buffer ends the count without a penalty.
        if (i + need > length) break;
        size_t got = 1;
        // The shift leaves the lead's payload bits: 1F for two bytes, 0F for three, 07 for four.
        uint32_t cp = lead & (0x7F >> need);
        while (got < need && (p[i + got] & 0xC0) == 0x80) cp = (cp << 6) | (p[i + got++] & 0x3F);
        if (got < need) {  // broken sequence: its bytes so far count against
            // E3 81 41 costs 2, and 41 is then looked at afresh.
            score -= static_cast<int>(got);
            i += got;
            continue;
        }
        bool overlong = (need == 2 && cp < 0x80) || (need == 3 && cp < 0x800);
        // Four-byte sequences count against the text even when well formed, as do overlong ones:
        // E0 80 80 decodes to 0 and costs 3.
        score += (need == 4 || overlong) ? -static_cast<int>(need) : static_cast<int>(need);
        i += need;
    }
    return score;
}

}  // namespace platform
