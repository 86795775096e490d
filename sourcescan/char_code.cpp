#include "char_code.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "my_errors.h"
#include "source_file.h"

namespace {

// Bytes past the end of the line read as 0.
struct LineBytes {
    const unsigned char* b;
    std::size_t n;
    unsigned operator[](std::size_t i) const { return i < n ? b[i] : 0u; }
};

bool InRange(unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; }

int32_t ScoreShiftJis(const LineBytes& s)
{
    int32_t score = 0;
    std::size_t i = 0;
    while (i < s.n) {
        const unsigned c = s[i];
        if (c < 0x80 || InRange(c, 0xA1, 0xDF)) {
            if (s[i + 1] >= 0x80)
                score += 1;
            i += 1;
        } else if (s.n - i >= 2 && (InRange(c, 0x81, 0x9F) || InRange(c, 0xE0, 0xFC)) &&
                   c != 0x8E && InRange(s[i + 1], 0x40, 0xFC) && s[i + 1] != 0x7F &&
                   !(InRange(s[i + 1], 0xA1, 0xFE) && InRange(s[i + 2], 0xA1, 0xFE))) {
            if (s[i + 2] >= 0x80)
                score += 2;
            i += 2;
        } else {
            score -= 1;
            i += 1;
        }
    }
    return score;
}

int32_t ScoreJis(const LineBytes& s)
{
    int32_t score = 0;
    std::size_t i = 0;
    while (i < s.n) {
        const unsigned c = s[i];
        if (c == 0x1B) {
            const unsigned b1 = s[i + 1];
            const unsigned b2 = s[i + 2];
            const bool known = s.n - i >= 3 &&
                               ((b1 == 0x28 && (b2 == 0x42 || b2 == 0x48 || b2 == 0x49 || b2 == 0x4A)) ||
                                (b1 == 0x24 && (b2 == 0x40 || b2 == 0x42)));
            if (known) {
                score += 3;
                i += 3;
            } else {
                score += 1;
                i += 1;
            }
        } else {
            if (c >= 0x80)
                score -= 1;
            i += 1;
        }
    }
    return score;
}

int32_t ScoreEucJp(const LineBytes& s)
{
    int32_t score = 0;
    std::size_t i = 0;
    while (i < s.n) {
        const unsigned c = s[i];
        const std::size_t left = s.n - i;
        if (c < 0x80) {
            i += 1;
        } else if (left >= 2 && InRange(c, 0xA1, 0xFE) && InRange(s[i + 1], 0xA1, 0xFE)) {
            score += 2;
            i += 2;
        } else if (left >= 2 && c == 0x8E && InRange(s[i + 1], 0xA1, 0xDF)) {
            score += 2;
            i += 2;
        } else if (left >= 3 && c == 0x8F && InRange(s[i + 1], 0xA1, 0xFE) &&
                   InRange(s[i + 2], 0xA1, 0xFE)) {
            score += 3;
            i += 3;
        } else {
            score -= 1;
            i += 1;
        }
    }
    return score;
}

bool IsContinuation(unsigned c) { return (c & 0xC0) == 0x80; }

}  // namespace

int32_t ScoreUtf8Line(const unsigned char* bytes, std::size_t length)
{
    const LineBytes s{bytes, length};
    int32_t score = 0;
    std::size_t i = 0;
    while (i < s.n) {
        const unsigned c = s[i];
        const std::size_t left = s.n - i;
        if (c < 0x80) {
            i += 1;
        } else if (left >= 2 && (c & 0xE0) == 0xC0 && IsContinuation(s[i + 1])) {
            score += (c == 0xC0 || c == 0xC1) ? -2 : 2;
            i += 2;
        } else if (left >= 3 && (c & 0xF0) == 0xE0 && IsContinuation(s[i + 1]) &&
                   IsContinuation(s[i + 2])) {
            const bool overlong = c == 0xE0 && s[i + 1] < 0xA0;
            const bool surrogate = c == 0xED && s[i + 1] >= 0xA0;
            score += (overlong || surrogate) ? -3 : 3;
            i += 3;
        } else if (left >= 4 && (c & 0xF8) == 0xF0 && IsContinuation(s[i + 1]) &&
                   IsContinuation(s[i + 2]) && IsContinuation(s[i + 3])) {
            // Sources of this tool never hold characters beyond the BMP.
            score -= 4;
            i += 4;
        } else {
            score -= 1;
            i += 1;
        }
    }
    return score;
}

namespace {

CharCodeScores ScoreLine(const unsigned char* bytes, std::size_t length)
{
    const LineBytes s{bytes, length};
    return {ScoreShiftJis(s), ScoreJis(s), ScoreEucJp(s), ScoreUtf8Line(s.b, s.n)};
}

// A line of 7-bit bytes without ESC scores 0 under every code, so only the
// lines that hold such a byte are scored.
bool MayScore(unsigned char c) { return c >= 0x80 || c == 0x1B; }

}  // namespace

CharCodeScores ScoreCharCodes(const std::string& line)
{
    return ScoreLine(reinterpret_cast<const unsigned char*>(line.data()), line.size());
}

int DecideCharCode(const CharCodeScores& sums)
{
    // Lower codes win ties; a best sum of 0 or less means none.
    for (int k = 0; k < 4; ++k) {
        if (sums[k] <= 0)
            continue;
        bool best = true;
        for (int j = 0; j < 4; ++j)
            if (sums[j] > sums[k])
                best = false;
        if (best)
            return k + 1;
    }
    return kCharCodeNone;
}

namespace {

// Adds the scores of the lines in bytes[0, size) that hold a byte able to
// score; the range starts at a line start, and only its last line may lack
// its LF.
void ScoreLines(const unsigned char* bytes, std::size_t size, CharCodeScores& sums)
{
    // Bits set where a byte of the word is 0x80 or above or ESC; may also
    // mark the byte after an ESC, which only stops the skip early.
    const auto mayScoreBits = [bytes](std::size_t at) {
        uint64_t w;
        std::memcpy(&w, bytes + at, 8);
        const uint64_t esc = w ^ 0x1B1B1B1B1B1B1B1BULL;
        return (w | ((esc - 0x0101010101010101ULL) & ~esc)) & 0x8080808080808080ULL;
    };
    std::size_t i = 0;
    while (i < size) {
        // 32, then eight bytes at a time past those that cannot score.
        if (i + 32 <= size &&
            (mayScoreBits(i) | mayScoreBits(i + 8) | mayScoreBits(i + 16) | mayScoreBits(i + 24)) == 0) {
            i += 32;
            continue;
        }
        if (i + 8 <= size && mayScoreBits(i) == 0) {
            i += 8;
            continue;
        }
        if (!MayScore(bytes[i])) {
            ++i;
            continue;
        }
        std::size_t begin = i;
        while (begin > 0 && bytes[begin - 1] != '\n')
            --begin;
        const void* lf = std::memchr(bytes + i, '\n', size - i);
        const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - bytes) : size;
        // Read as text: a CR before the LF is not part of the line.
        std::size_t length = end - begin;
        if (lf && length > 0 && bytes[end - 1] == '\r')
            --length;
        const CharCodeScores s = ScoreLine(bytes + begin, length);
        for (int k = 0; k < 4; ++k)
            sums[k] += s[k];
        i = end + 1;
    }
}

}  // namespace

int DetectFileCharCode(const std::string& path)
{
    // A folder opens on Linux but cannot be read: count it as not openable.
    const int fd = IsDirectoryPath(path) ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        MyException e;
        e.SetError(15, 1, path.c_str());
        throw e;
    }
    // Read in pieces through one small buffer: every fresh page of memory
    // costs a fault, and the scanner reads the file again anyway. The lines
    // that a piece completes are scored; an unfinished one moves to the
    // front, and the buffer grows only for a line longer than itself.
    std::vector<unsigned char> buffer(16384);
    std::size_t kept = 0;
    CharCodeScores sums{0, 0, 0, 0};
    bool atEnd = false;
    while (!atEnd) {
        if (kept == buffer.size())
            buffer.resize(2 * buffer.size());
        const ssize_t n = ::read(fd, buffer.data() + kept, buffer.size() - kept);
        if (n < 0 && errno == EINTR)
            continue;
        atEnd = n <= 0;
        const std::size_t size = kept + (atEnd ? 0 : static_cast<std::size_t>(n));
        std::size_t complete = size;
        if (!atEnd) {
            const void* lf = ::memrchr(buffer.data() + kept, '\n', size - kept);
            complete = lf ? static_cast<std::size_t>(static_cast<const unsigned char*>(lf) - buffer.data()) + 1 : 0;
        }
        ScoreLines(buffer.data(), complete, sums);
        kept = size - complete;
        std::memmove(buffer.data(), buffer.data() + complete, kept);
    }
    ::close(fd);
    return DecideCharCode(sums);
}

void RefuseWideSource(const std::string& path)
{
    const int fd = IsDirectoryPath(path) ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The head alone tells a mark; without one, the share of zero bytes in
    // it does: code is mostly ASCII, so UTF-16 text is near half zeros and
    // UTF-32 text more, while 8-bit text holds none.
    unsigned char head[4096];
    std::size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // FF FE also begins the UTF-32 little-endian mark; 00 00 FE FF is UTF-32 big-endian.
    const bool marked = (got >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) ||
                        (got >= 4 && head[0] == 0 && head[1] == 0 && head[2] == 0xFE && head[3] == 0xFF);
    const std::size_t zeros = static_cast<std::size_t>(std::count(head, head + got, 0));
    const bool unmarked = got >= 8 && zeros * 5 >= got;  // a fifth or more
    if (!marked && !unmarked)
        return;
    MyException e;
    e.SetError(81, 1, path.c_str());
    throw e;
}
