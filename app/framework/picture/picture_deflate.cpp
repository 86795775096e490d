#include "framework/picture/picture_deflate.h"

#include <QtEndian>

#include <zlib.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUARRIN_PICTURE_X86 1
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

// The symbol writer is also built with BMI2's shifts (one instruction
// each, against three), taken where the processor has them.
// Not under ThreadSanitizer: the clones' resolvers run before it starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QUARRIN_BITS_CLONES gnu::target_clones("arch=x86-64-v3", "default"),
#define QUARRIN_SCAN_CLONES gnu::target_clones("arch=x86-64-v3", "default"),
#else
#define QUARRIN_BITS_CLONES
#define QUARRIN_SCAN_CLONES
#endif

namespace {

// Symbols a block (a match is two).
constexpr std::size_t kBlockSymbols = std::size_t{1} << 17;
constexpr int kEndOfBlock = 256;
constexpr int kLitLenCodes = 286;
// A match is two symbols: kMatchBase + its length, for the length's code,
// then kTailBase + its length, for the extra bits and the distance's code.
constexpr int kMatchBase = 256;
constexpr int kTailBase = kMatchBase + 259;
constexpr int kSymbols = kTailBase + 259;
// The symbols counted for the codes: literals and match lengths (a
// match's tail has no code of its own).
constexpr int kCounted = kTailBase;
// Literal and length codes of at most 11 bits (of the 15 allowed), so that
// five symbols fit each store of a block's bits beside the fewer than 8
// left from the last. Costs a byte or so in a thousand.
constexpr int kLongestCode = 11;
constexpr int kSymbolsAStore = 5;
static_assert(kSymbolsAStore * kLongestCode + 7 <= 63 && kSymbolsAStore * (5 + 1) + 7 <= 63);

// Length codes 257..285: the first length of each and its extra bits.
constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

struct LengthCodes {
    unsigned char code[259];  // length -> index into the tables above
    LengthCodes() {
        for (int c = 0; c < 28; ++c)
            for (int l = kLengthBase[c]; l < kLengthBase[c] + (1 << kLengthExtra[c]) && l < 258; ++l)
                code[l] = static_cast<unsigned char>(c);
        code[258] = 28;
    }
};
const LengthCodes kLengthCodes;

// Huffman code lengths of at most `limit` bits for the symbols' counts (at
// most kLitLenCodes of them); at least two symbols get a code, so that
// every code is complete.
void CodeLengths(const std::uint32_t* freq, int n, int limit, unsigned char* lengths) {
    // (count, symbol) in one word, fewest first.
    std::uint64_t leaves[kLitLenCodes];
    int m = 0;
    for (int s = 0; s < n; ++s)
        if (freq[s]) leaves[m++] = std::uint64_t{freq[s]} << 16 | static_cast<unsigned>(s);
    for (int s = 0; m < 2; ++s)
        if (!freq[s]) leaves[m++] = std::uint64_t{1} << 16 | static_cast<unsigned>(s);
    std::sort(leaves, leaves + m);
    // Two queues: the leaves in order and the joined nodes, made in order
    // of weight.
    std::uint64_t weight[2 * kLitLenCodes];
    int parent[2 * kLitLenCodes], depth[2 * kLitLenCodes];
    for (int i = 0; i < m; ++i) weight[i] = leaves[i] >> 16;
    int leaf = 0, joined = m;
    auto lightest = [&](int next) { return leaf < m && (joined >= next || weight[leaf] <= weight[joined]) ? leaf++ : joined++; };
    for (int next = m; next < 2 * m - 1; ++next) {
        const int a = lightest(next), b = lightest(next);
        weight[next] = weight[a] + weight[b];
        parent[a] = parent[b] = next;
    }
    depth[2 * m - 2] = 0;
    for (int k = 2 * m - 3; k >= 0; --k) depth[k] = depth[parent[k]] + 1;
    const int deepest = std::max(m, limit);
    int count[kLitLenCodes + 1] = {};
    for (int i = 0; i < m; ++i) ++count[depth[i]];
    // Codes longer than the limit: two of the deepest leaves make room by
    // taking the place of one shallower leaf (keeps the code complete).
    for (int i = deepest; i > limit; --i)
        while (count[i] > 0) {
            int j = i - 2;
            while (count[j] == 0) --j;
            count[i] -= 2;
            count[i - 1] += 1;
            count[j + 1] += 2;
            count[j] -= 1;
        }
    std::fill(lengths, lengths + n, 0);
    int i = 0;  // fewest first get the longest codes
    for (int len = limit; len >= 1; --len)
        for (int k = 0; k < count[len]; ++k) lengths[leaves[i++] & 0xFFFFu] = static_cast<unsigned char>(len);
}

// Canonical codes for the lengths, bit-reversed for the LSB-first output.
void Codes(const unsigned char* lengths, int n, std::uint16_t* codes) {
    int count[16] = {};
    for (int s = 0; s < n; ++s) ++count[lengths[s]];
    count[0] = 0;
    int next[16] = {};
    for (int len = 1, code = 0; len < 16; ++len) next[len] = code = (code + count[len - 1]) << 1;
    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        if (!len) continue;
        unsigned r = static_cast<unsigned>(next[len]++);  // reversed in 16 bits, then shifted down
        r = ((r & 0x5555u) << 1) | ((r >> 1) & 0x5555u);
        r = ((r & 0x3333u) << 2) | ((r >> 2) & 0x3333u);
        r = ((r & 0x0F0Fu) << 4) | ((r >> 4) & 0x0F0Fu);
        r = ((r & 0x00FFu) << 8) | ((r >> 8) & 0x00FFu);
        codes[s] = static_cast<std::uint16_t>(r >> (16 - len));
    }
}

// Bit p of `bits` tells whether data[p] repeats data[p - 1] (bit 0 is left
// clear, and so are the bits from n to the end of the last word): a row a
// vector at a time, so that its runs are then found a word at a time.
// These are the bits from p on, one at a time.
inline void EqualToBeforeFrom(const unsigned char* data, std::size_t p, std::size_t n, std::uint64_t* bits) {
    for (; p < n; ++p)
        if (data[p] == data[p - 1]) bits[p / 64] |= std::uint64_t{1} << (p % 64);
}

#ifdef QUARRIN_PICTURE_X86
// Words 1 .. of the row a word (64 bytes) at a time; the first and the
// last part one at a time.
void EqualToBeforeSse2(const unsigned char* data, std::size_t n, std::uint64_t* bits) {
    const std::size_t words = (n + 63) / 64;
    bits[0] = 0;
    EqualToBeforeFrom(data, 1, std::min<std::size_t>(n, 64), bits);
    std::size_t w = 1;
    for (; 64 * w + 64 <= n; ++w) {
        std::uint64_t m = 0;
        for (int k = 0; k < 4; ++k) {
            const unsigned char* at = data + 64 * w + 16 * k;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            m |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)))} << (16 * k);
        }
        bits[w] = m;
    }
    if (w < words) {
        bits[w] = 0;
        EqualToBeforeFrom(data, 64 * w, n, bits);
    }
}

[[gnu::target("avx2")]] std::uint64_t SumLanes(__m256i v) {
    alignas(32) std::uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    std::uint64_t t = 0;
    for (std::uint32_t l : lanes) t += l;
    return t;
}

// Adler-32 a vector at a time: over a block of k bytes (vectors of 32, few
// enough that no lane overflows), s2 grows by k s1, by 32 times the sums of
// the vectors before each vector, and by each vector's bytes weighted
// 32 .. 1; s1 by the bytes' sum.
struct AdlerSums {
    static constexpr std::uint64_t kBase = 65521;
    static constexpr std::size_t kBlockVectors = 172;  // the lanes stay far below 2^32
    std::uint64_t s1, s2;
    __m256i v1, v1Before, v2;

    explicit AdlerSums(std::uint32_t adler) : s1(adler & 0xFFFFu), s2(adler >> 16) {}
    [[gnu::target("avx2")]] void Open() { v1 = v1Before = v2 = _mm256_setzero_si256(); }
    [[gnu::target("avx2")]] void Add(__m256i v) {
        const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                                                 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
        v1Before = _mm256_add_epi32(v1Before, v1);
        v1 = _mm256_add_epi32(v1, _mm256_sad_epu8(v, _mm256_setzero_si256()));
        v2 = _mm256_add_epi32(v2, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), _mm256_set1_epi16(1)));
    }
    [[gnu::target("avx2")]] void Close(std::size_t bytes) {
        s2 = (s2 + bytes * s1 + 32 * SumLanes(v1Before) + SumLanes(v2)) % kBase;
        s1 = (s1 + SumLanes(v1)) % kBase;
    }
    void AddBytes(const unsigned char* p, std::size_t n) {
        for (; n; --n, ++p) {
            s1 += *p;
            s2 += s1;
        }
        s1 %= kBase;
        s2 %= kBase;
    }
    std::uint32_t Value() const { return static_cast<std::uint32_t>(s2 << 16 | s1); }
};

[[gnu::target("avx2")]] std::uint32_t Adler32Avx2(std::uint32_t adler, const unsigned char* p, std::size_t n) {
    AdlerSums sums(adler);
    while (n >= 32) {
        const std::size_t vectors = std::min(n / 32, AdlerSums::kBlockVectors);
        sums.Open();
        for (std::size_t k = 0; k < vectors; ++k) sums.Add(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k)));
        sums.Close(32 * vectors);
        p += 32 * vectors;
        n -= 32 * vectors;
    }
    sums.AddBytes(p, n);
    return sums.Value();
}

// The bits and the Adler-32 of the same bytes in one pass.
[[gnu::target("avx2")]] std::uint32_t EqualToBeforeAvx2(const unsigned char* data, std::size_t n, std::uint64_t* bits,
                                                        std::uint32_t adler) {
    const std::size_t words = (n + 63) / 64, whole = n / 64;
    const std::size_t head = std::min<std::size_t>(n, 64);
    bits[0] = 0;
    EqualToBeforeFrom(data, 1, head, bits);
    AdlerSums sums(Adler32Avx2(adler, data, head));
    std::size_t w = 1;
    while (w < whole) {
        const std::size_t first = w, stop = std::min(whole, w + AdlerSums::kBlockVectors / 2);
        sums.Open();
        for (; w < stop; ++w) {
            const unsigned char* at = data + 64 * w;
            const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at - 1));
            const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
            const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 31));
            const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
            const auto low = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a0, b0)));
            const auto high = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a1, b1)));
            bits[w] = std::uint64_t{high} << 32 | low;
            sums.Add(b0);
            sums.Add(b1);
        }
        sums.Close(64 * (w - first));
    }
    adler = sums.Value();
    if (w < words) {
        bits[w] = 0;
        EqualToBeforeFrom(data, 64 * w, n, bits);
        adler = Adler32Avx2(adler, data + 64 * w, n - 64 * w);
    }
    return adler;
}

// x carried on over 128 bits (by the constants in k) and added to next.
[[gnu::target("pclmul,sse4.1")]] inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// The CRC-32 (bit-reflected, polynomial 0x104C11DB7) of n bytes, n >= 64
// and a multiple of 16, on the inverted crc: four 128-bit lanes folded 512
// bits on by carry-less multiplies with x^(512±32) mod P, then into one
// lane (x^(128±32)), to 64 bits and 32 (x^64), and a Barrett reduction
// (P and x^64 / P); the constants bit-reflected.
[[gnu::target("pclmul,sse4.1")]] std::uint32_t Crc32Fold(std::uint32_t crc, const unsigned char* p, std::size_t n) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    auto load = [p](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)); };
    __m128i x1 = _mm_xor_si128(load(0), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(16), x3 = load(32), x4 = load(48);
    std::size_t at = 64;
    for (; at + 64 <= n; at += 64) {
        x1 = Fold(x1, k1k2, load(at));
        x2 = Fold(x2, k1k2, load(at + 16));
        x3 = Fold(x3, k1k2, load(at + 32));
        x4 = Fold(x4, k1k2, load(at + 48));
    }
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    for (; at + 16 <= n; at += 16) x1 = Fold(x1, k3k4, load(at));
    // 128 bits to 64, to 32 and the reduction.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), _mm_srli_si128(x1, 4));
    __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10), low32);
    x1 = _mm_xor_si128(x1, _mm_clmulepi64_si128(t, poly, 0x00));
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool HasClmul() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

std::uint32_t ZlibAdler32(std::uint32_t adler, const unsigned char* data, std::size_t n) {
    for (std::size_t at = 0; at < n;) {  // zlib's counts are 32-bit
        const std::size_t k = std::min<std::size_t>(n - at, std::size_t{1} << 30);
        adler = static_cast<std::uint32_t>(adler32_z(adler, data + at, k));
        at += k;
    }
    return adler;
}

// The bits of EqualToBefore for n bytes, and the Adler-32 carried on over them.
std::uint32_t EqualToBefore(const unsigned char* data, std::size_t n, std::uint64_t* bits, std::uint32_t adler) {
#ifdef QUARRIN_PICTURE_X86
    if (HasAvx2()) return EqualToBeforeAvx2(data, n, bits, adler);
    EqualToBeforeSse2(data, n, bits);
#else
    std::fill(bits, bits + (n + 63) / 64, 0);
    EqualToBeforeFrom(data, 1, n, bits);
#endif
    return ZlibAdler32(adler, data, n);
}

// Each symbol's bits for the output (a literal's code, or a length's code,
// extra bits and distance code together) and their count.
struct SymbolCodes {
    std::uint32_t bits[kSymbols];
    unsigned char length[kSymbols];
};

// N symbols' bits joined, the first lowest, and their count. Each shift is
// summed apart from the joining, so that the symbols do not wait on each
// other.
template <int N>
[[gnu::always_inline]] inline std::uint64_t Join(const SymbolCodes& codes, const std::uint16_t* s, std::uint64_t& length) {
    std::uint64_t v = 0, shift = 0;
    [&]<std::size_t... k>(std::index_sequence<k...>) {
        ((v |= std::uint64_t{codes.bits[s[k]]} << shift, shift += codes.length[s[k]]), ...);
    }(std::make_index_sequence<N>{});
    length = shift;
    return v;
}

// The symbols' bits kept in a word and stored eight bytes at a time, N
// symbols a store. `o` has room for two bytes a symbol and eight more.
template <int N>
[[gnu::always_inline]] inline unsigned char* EncodeGroups(const SymbolCodes& codes, const std::uint16_t* s,
                                                          std::size_t count, std::uint64_t& bitsIo, int& countIo,
                                                          unsigned char* o) {
    std::uint64_t bits = bitsIo, n = static_cast<std::uint64_t>(countIo);
    auto store = [&](std::uint64_t value, std::uint64_t length) {
        bits |= value << n;
        n += length;
        const std::uint64_t le = qToLittleEndian(bits);
        std::memcpy(o, &le, 8);
        o += n >> 3;
        bits >>= n & ~std::uint64_t{7};
        n &= 7;
    };
    std::uint64_t length;
    std::size_t k = 0;
    for (; k + N <= count; k += N) {
        const std::uint64_t v = Join<N>(codes, s + k, length);
        store(v, length);
    }
    for (; k < count; ++k) {
        const std::uint64_t v = Join<1>(codes, s + k, length);
        store(v, length);
    }
    bitsIo = bits;
    countIo = static_cast<int>(n);
    return o;
}

[[QUARRIN_BITS_CLONES gnu::noinline]] unsigned char* EncodeSymbols(const SymbolCodes& codes, const std::uint16_t* s,
                                                                    std::size_t count, std::uint64_t& bits, int& n,
                                                                    unsigned char* o) {
    return EncodeGroups<kSymbolsAStore>(codes, s, count, bits, n, o);
}

// A literal stretch as symbols, sixteen at a time while the source has
// them: the first 32 without a test of the stretch's length, most being as
// short (the block's symbols have room for 32 past their end; the stores
// past the stretch are written over by what follows).
inline void WidenLiterals(std::uint16_t* to, const unsigned char* from, std::size_t n, const unsigned char* end) {
    std::size_t j = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    auto widen = [&](std::size_t at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + 8), _mm_unpackhi_epi8(v, zero));
    };
    if (from + 32 <= end) {
        widen(0);
        widen(16);
        if (n <= 32) return;
        j = 32;
    }
    for (; j < n && from + j + 16 <= end; j += 16) widen(j);
#endif
    for (; j < n; ++j) to[j] = from[j];
}

// The place of the first set bit in a word and the next, 128 when both
// are clear: without a branch, the place being in one or the other mostly.
inline std::size_t FirstOfTwo(std::uint64_t here, std::uint64_t next) {
    const auto a = static_cast<std::size_t>(std::countr_zero(here));  // 64 when clear
    const auto b = static_cast<std::size_t>(std::countr_zero(next));
    return a + (b & (std::size_t{0} - (a >> 6)));
}

// The first p >= from (below n) whose bit is set, or n; `bits` ends with
// two clear words.
inline std::size_t NextSet(const std::uint64_t* bits, std::size_t from, std::size_t n) {
    std::size_t w = from / 64;
    const std::size_t p = FirstOfTwo(bits[w] & (~std::uint64_t{0} << (from % 64)), bits[w + 1]);
    if (p < 128) return std::min(n, w * 64 + p);
    const std::size_t words = (n + 63) / 64;
    for (w += 2; w < words; ++w)
        if (bits[w]) return std::min(n, w * 64 + static_cast<std::size_t>(std::countr_zero(bits[w])));
    return n;
}

// The first p >= from (below n) whose bit is clear, or n; `bits` ends with
// two clear words. Only the words up to n are looked at: a long run is
// taken 258 bytes at a time, and each part looking on to the run's end
// went over the whole run again.
inline std::size_t NextClear(const std::uint64_t* bits, std::size_t from, std::size_t n) {
    std::size_t w = from / 64;
    const std::size_t p = FirstOfTwo(~bits[w] & (~std::uint64_t{0} << (from % 64)), ~bits[w + 1]);
    if (p < 128) return std::min(n, w * 64 + p);
    const std::size_t words = (n + 63) / 64;
    for (w += 2; w < words; ++w)
        if (const std::uint64_t word = ~bits[w]) return std::min(n, w * 64 + static_cast<std::size_t>(std::countr_zero(word)));
    return n;
}

// A piece's symbols after `out`, greedy: literals up to the next place a
// run can start (bit p of `starts`: the byte before p and the three from p
// are equal), then the run as long as it goes (bit p of `same`: data[p]
// repeats the byte before it), at most 258. Gives the symbols' new end.
// Each symbol is counted as it is found, in four tables of kCounted
// (`counts`), the literals' bytes read where they are: a second pass over
// the block's symbols took as long as the scan.
// Also built with BMI's bit counts, defined for a clear word, so that a
// place in the next word is taken without a branch.
[[QUARRIN_SCAN_CLONES gnu::noinline]] std::uint16_t* ScanPiece(const unsigned char* data, std::size_t size,
                                                                const std::uint64_t* same, const std::uint64_t* starts,
                                                                std::uint16_t* out, std::uint32_t* counts) {
    const unsigned char* end = data + size;
    std::uint32_t* const c0 = counts;
    std::uint32_t* const c1 = counts + kCounted;
    std::uint32_t* const c2 = counts + 2 * kCounted;
    std::uint32_t* const c3 = counts + 3 * kCounted;
    for (std::size_t i = 0; i < size;) {
        const std::size_t start = NextSet(starts, i, size);
        const std::size_t n = start - i;
        const unsigned char* lit = data + i;
        WidenLiterals(out, lit, n, end);
        out += n;
        // Neighbours in their own tables, so that a byte repeated a place
        // or two on does not wait for its own count.
        std::size_t j = 0;
        for (; j + 4 <= n; j += 4) {
            ++c0[lit[j]];
            ++c1[lit[j + 1]];
            ++c2[lit[j + 2]];
            ++c3[lit[j + 3]];
        }
        if (j < n) ++c0[lit[j]];
        if (j + 1 < n) ++c1[lit[j + 1]];
        if (j + 2 < n) ++c2[lit[j + 2]];
        if (start == size) break;
        const std::size_t after = NextClear(same, start + 3, std::min(size, start + 258));
        ++c3[kMatchBase + (after - start)];
        out[0] = static_cast<std::uint16_t>(kMatchBase + (after - start));
        out[1] = static_cast<std::uint16_t>(kTailBase + (after - start));
        out += 2;
        i = after;
    }
    return out;
}

}  // namespace

RunDeflater::RunDeflater() { Reset(); }

void RunDeflater::Reset() {
    symbols_.assign(kBlockSymbols + 32, 0);
    counts_.assign(4 * kCounted, 0);
    count_ = 0;
    outSize_ = 0;
    bits_ = 0;
    bitCount_ = 0;
    adler_ = 1;
    previous_ = -1;
    // deflate, 32 KiB window, no dictionary, fastest
    const unsigned char header[2] = {0x78, 0x01};
    Append(header, 2);
}

unsigned char* RunDeflater::Room(std::size_t more) {
    if (outSize_ + more > outCapacity_) {
        const std::size_t capacity = std::max(outSize_ + more, 2 * outCapacity_);
        auto grown = std::make_unique<unsigned char[]>(capacity);
        if (outSize_) std::memcpy(grown.get(), out_.get(), outSize_);
        out_ = std::move(grown);
        outCapacity_ = capacity;
    }
    return out_.get() + outSize_;
}

void RunDeflater::Append(const unsigned char* data, std::size_t n) {
    std::memcpy(Room(n), data, n);
    outSize_ += n;
}

// For the block's header; the symbols are written by WriteSymbols.
void RunDeflater::Put(std::uint32_t value, int bits) {
    bits_ |= std::uint64_t{value} << bitCount_;
    bitCount_ += bits;
    while (bitCount_ >= 8) {
        const auto byte = static_cast<unsigned char>(bits_);
        Append(&byte, 1);
        bits_ >>= 8;
        bitCount_ -= 8;
    }
}

void RunDeflater::AlignToByte() {
    if (bitCount_ > 0) {
        const auto byte = static_cast<unsigned char>(bits_);
        Append(&byte, 1);
    }
    bits_ = 0;
    bitCount_ = 0;
}

void RunDeflater::Add(const unsigned char* data, std::size_t size) {
    // A block ends before a piece that would not fit in it whole, so that
    // no count is tested within a piece.
    while (size) {
        const std::size_t n = std::min(size, kBlockSymbols);
        if (count_ + n > kBlockSymbols) WriteBlock(false);
        AddPiece(data, n);
        data += n;
        size -= n;
    }
}

void RunDeflater::AddPiece(const unsigned char* data, std::size_t size) {
    // Bit p: data[p] repeats the byte before it (the stream's last for p =
    // 0); clear words after the last.
    const std::size_t words = (size + 63) / 64;
    same_.resize(words + 2);
    starts_.resize(words + 2);
    std::uint64_t* same = same_.data();
    std::uint64_t* starts = starts_.data();
    adler_ = EqualToBefore(data, size, same, adler_);
    same[words] = same[words + 1] = 0;
    starts[words] = starts[words + 1] = 0;
    if (previous_ == data[0]) same[0] |= 1;
    // Bit p: a run can start at p, the byte before it and the three from p
    // being equal (so none starts at the last two bytes).
    for (std::size_t w = 0; w < words; ++w) {
        const std::uint64_t a = same[w], b = same[w + 1];
        starts[w] = a & ((a >> 1) | (b << 63)) & ((a >> 2) | (b << 62));
    }
    std::uint16_t* out = ScanPiece(data, size, same, starts, symbols_.data() + count_, counts_.data());
    count_ = static_cast<std::size_t>(out - symbols_.data());
    previous_ = data[size - 1];
}

void RunDeflater::WriteBlock(bool last) {
    const std::uint16_t* symbols = symbols_.data();
    // The four tables the scan counted the block's symbols in.
    const std::uint32_t* counts = counts_.data();
    std::uint32_t freq[kLitLenCodes] = {};
    for (int c = 0; c < kCounted; ++c) {
        const std::uint32_t f = counts[c] + counts[kCounted + c] + counts[2 * kCounted + c] + counts[3 * kCounted + c];
        freq[c < kMatchBase ? c : 257 + kLengthCodes.code[c - kMatchBase]] += f;
    }
    std::fill(counts_.begin(), counts_.end(), 0);
    freq[kEndOfBlock] = 1;
    unsigned char litLen[kLitLenCodes], distLen[30] = {};
    std::uint16_t litCode[kLitLenCodes] = {}, distCode[30] = {};
    CodeLengths(freq, kLitLenCodes, kLongestCode, litLen);
    // Only distance 1 is used; two codes keep the distance code complete.
    distLen[0] = distLen[1] = 1;
    Codes(litLen, kLitLenCodes, litCode);
    Codes(distLen, 30, distCode);
    int numLit = kLitLenCodes, numDist = 2;
    while (numLit > 257 && litLen[numLit - 1] == 0) --numLit;
    // The code lengths, run-length coded (16: repeat the last 3-6 times,
    // 17: 3-10 zeros, 18: 11-138 zeros).
    unsigned char all[kLitLenCodes + 30];
    std::memcpy(all, litLen, numLit);
    std::memcpy(all + numLit, distLen, numDist);
    const int total = numLit + numDist;
    struct Item {
        unsigned char symbol, extra;
    };
    Item items[kLitLenCodes + 30];
    int itemCount = 0;
    std::uint32_t clFreq[19] = {};
    auto item = [&](int s, int extra) {
        items[itemCount++] = {static_cast<unsigned char>(s), static_cast<unsigned char>(extra)};
        ++clFreq[s];
    };
    for (int i = 0; i < total;) {
        const unsigned char v = all[i];
        int run = 1;
        while (i + run < total && all[i + run] == v) ++run;
        int left = run;
        if (v == 0) {
            while (left >= 11) {
                const int k = std::min(left, 138);
                item(18, k - 11);
                left -= k;
            }
            if (left >= 3) item(17, left - 3), left = 0;
        } else {
            item(v, 0);
            --left;
            while (left >= 3) {
                const int k = std::min(left, 6);
                item(16, k - 3);
                left -= k;
            }
        }
        while (left-- > 0) item(v, 0);
        i += run;
    }
    unsigned char clLen[19];
    std::uint16_t clCode[19] = {};
    CodeLengths(clFreq, 19, 7, clLen);
    Codes(clLen, 19, clCode);
    int numCl = 19;
    while (numCl > 4 && clLen[kCodeLengthOrder[numCl - 1]] == 0) --numCl;

    Put(last ? 1 : 0, 1);
    Put(2, 2);  // dynamic Huffman codes
    Put(static_cast<std::uint32_t>(numLit - 257), 5);
    Put(static_cast<std::uint32_t>(numDist - 1), 5);
    Put(static_cast<std::uint32_t>(numCl - 4), 4);
    for (int k = 0; k < numCl; ++k) Put(clLen[kCodeLengthOrder[k]], 3);
    static constexpr int kItemExtra[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
    for (int k = 0; k < itemCount; ++k) {
        const Item& it = items[k];
        Put(clCode[it.symbol], clLen[it.symbol]);
        if (kItemExtra[it.symbol]) Put(it.extra, kItemExtra[it.symbol]);
    }
    // The symbols' bits: a literal's code, a length's code, or a match's
    // extra bits and distance code.
    SymbolCodes codes;
    for (int c = 0; c < 256; ++c) {
        codes.bits[c] = litCode[c];
        codes.length[c] = litLen[c];
    }
    for (unsigned length = 3; length <= 258; ++length) {
        const int c = kLengthCodes.code[length];
        codes.bits[kMatchBase + length] = litCode[257 + c];
        codes.length[kMatchBase + length] = litLen[257 + c];
        codes.bits[kTailBase + length] = (length - static_cast<unsigned>(kLengthBase[c])) |
                                         std::uint32_t{distCode[0]} << kLengthExtra[c];
        codes.length[kTailBase + length] = static_cast<unsigned char>(kLengthExtra[c] + distLen[0]);
    }
    unsigned char* o = Room(count_ * 2 + 16);
    o = EncodeSymbols(codes, symbols, count_, bits_, bitCount_, o);
    outSize_ = static_cast<std::size_t>(o - out_.get());
    Put(litCode[kEndOfBlock], litLen[kEndOfBlock]);
    count_ = 0;
}

void RunDeflater::Finish() {
    WriteBlock(true);
    AlignToByte();
    unsigned char checksum[4];
    qToBigEndian<quint32>(adler_, checksum);
    Append(checksum, 4);
}

std::uint32_t PictureCrc32(std::uint32_t crc, const unsigned char* data, std::size_t size) {
    std::size_t at = 0;
#ifdef QUARRIN_PICTURE_X86
    if (size >= 64 && HasClmul()) {
        at = size & ~std::size_t{15};
        crc = ~Crc32Fold(~crc, data, at);
    }
#endif
    while (at < size) {  // zlib's counts are 32-bit
        const std::size_t k = std::min<std::size_t>(size - at, std::size_t{1} << 30);
        crc = static_cast<std::uint32_t>(crc32_z(crc, data + at, k));
        at += k;
    }
    return crc;
}
