#include "framework/picture/picture_deflate.h"

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::size_t kBlockSymbols = std::size_t{1} << 16;
constexpr int kEndOfBlock = 256;
constexpr std::uint16_t kMatchBase = 256;  // a match's symbol: kMatchBase + its length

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

// Huffman code lengths of at most `limit` bits for the symbols' counts; at
// least two symbols get a code, so that every code is complete.
void CodeLengths(const std::uint32_t* freq, int n, int limit, unsigned char* lengths) {
    std::vector<std::pair<std::uint32_t, int>> leaves;  // (count, symbol), fewest first
    for (int s = 0; s < n; ++s)
        if (freq[s]) leaves.push_back({freq[s], s});
    for (int s = 0; leaves.size() < 2; ++s)
        if (!freq[s]) leaves.push_back({1, s});
    std::sort(leaves.begin(), leaves.end());
    const int m = static_cast<int>(leaves.size());
    // Two queues: the leaves in order and the joined nodes, made in order
    // of weight.
    std::vector<std::uint64_t> weight(2 * m - 1);
    std::vector<int> parent(2 * m - 1, 0), depth(2 * m - 1, 0);
    for (int i = 0; i < m; ++i) weight[i] = leaves[i].first;
    int leaf = 0, joined = m;
    auto lightest = [&](int next) { return leaf < m && (joined >= next || weight[leaf] <= weight[joined]) ? leaf++ : joined++; };
    for (int next = m; next < 2 * m - 1; ++next) {
        const int a = lightest(next), b = lightest(next);
        weight[next] = weight[a] + weight[b];
        parent[a] = parent[b] = next;
    }
    for (int k = 2 * m - 3; k >= 0; --k) depth[k] = depth[parent[k]] + 1;
    std::vector<int> count(std::max(m, limit) + 1, 0);
    for (int i = 0; i < m; ++i) ++count[depth[i]];
    // Codes longer than the limit: two of the deepest leaves make room by
    // taking the place of one shallower leaf (keeps the code complete).
    for (int i = static_cast<int>(count.size()) - 1; i > limit; --i)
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
        for (int k = 0; k < count[len]; ++k) lengths[leaves[i++].second] = static_cast<unsigned char>(len);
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
        unsigned c = static_cast<unsigned>(next[len]++), r = 0;
        for (int b = 0; b < len; ++b, c >>= 1) r = (r << 1) | (c & 1);
        codes[s] = static_cast<std::uint16_t>(r);
    }
}

}  // namespace

RunDeflater::RunDeflater() { Reset(); }

void RunDeflater::Reset() {
    symbols_.assign(kBlockSymbols, 0);
    count_ = 0;
    litFreq_.fill(0);
    out_.clear();
    bits_ = 0;
    bitCount_ = 0;
    adler_ = 1;
    previous_ = -1;
    // deflate, 32 KiB window, no dictionary, fastest
    out_.push_back(0x78);
    out_.push_back(0x01);
}

// For the block's header; the symbols are written by WriteBlock's own loop.
void RunDeflater::Put(std::uint32_t value, int bits) {
    bits_ |= std::uint64_t{value} << bitCount_;
    bitCount_ += bits;
    while (bitCount_ >= 8) {
        out_.push_back(static_cast<unsigned char>(bits_));
        bits_ >>= 8;
        bitCount_ -= 8;
    }
}

void RunDeflater::AlignToByte() {
    if (bitCount_ > 0) out_.push_back(static_cast<unsigned char>(bits_));
    bits_ = 0;
    bitCount_ = 0;
}

void RunDeflater::Add(const unsigned char* data, std::size_t size) {
    // The checksum is summed as the bytes are looked at: a literal adds
    // itself, a run of n bytes c adds n c to the first sum and n a + c n
    // (n + 1) / 2 to the second. The sums are kept in 64 bits and reduced
    // well before they could overflow (after 2^24 bytes: a below 2^33, b
    // below 2^57).
    std::uint64_t a = adler_ & 0xFFFFu, b = adler_ >> 16;
    std::size_t unreduced = 0;
    constexpr std::uint64_t kBase = 65521;
    constexpr std::size_t kReduceAfter = std::size_t{1} << 24;
    // The block's symbols in locals between the blocks written.
    std::uint16_t* symbols = symbols_.data();
    std::size_t count = count_;
    int previous = previous_;
    auto symbol = [&](std::uint16_t s, int code) {
        symbols[count++] = s;
        ++litFreq_[code];
        if (count == kBlockSymbols) {
            count_ = count;
            WriteBlock(false);
            count = 0;
        }
    };
    std::size_t i = 0;
    while (i < size) {
        if (unreduced >= kReduceAfter) {
            a %= kBase;
            b %= kBase;
            unreduced = 0;
        }
        // (Below the block's end by more than eight: a full block is written
        // by the symbol after these.)
        if (i >= 1 && i + 10 <= size && count + 8 < kBlockSymbols) {
            // Up to eight literals at once: a run starts at i + k where
            // bytes i + k - 1 .. i + k + 2 are equal (the byte before is the
            // stream's last, literal or run), found a word at a time; the
            // bytes before the first such place are literals.
            std::uint64_t w0, w1, w2, w3;
            std::memcpy(&w0, data + i - 1, 8);
            std::memcpy(&w1, data + i, 8);
            std::memcpy(&w2, data + i + 1, 8);
            std::memcpy(&w3, data + i + 2, 8);
            const std::uint64_t differ = qFromLittleEndian((w0 ^ w1) | (w1 ^ w2) | (w2 ^ w3));
            // Its lowest set bit is the top bit of the first zero byte.
            const std::uint64_t same = (differ - 0x0101010101010101ull) & ~differ & 0x8080808080808080ull;
            const int literals = same ? std::countr_zero(same) / 8 : 8;
            for (int k = 0; k < literals; ++k) {
                const unsigned char c = data[i + k];
                a += c;
                b += a;
                symbols[count++] = c;
                ++litFreq_[c];
            }
            if (literals) {
                unreduced += static_cast<std::size_t>(literals);
                previous = data[i + literals - 1];
                i += static_cast<std::size_t>(literals);
                continue;
            }
        }
        const unsigned char c = data[i];
        if (c == previous && i + 2 < size && data[i + 1] == c && data[i + 2] == c) {
            // A run of the byte before: distance 1, at most 258 a match.
            const std::size_t end = std::min(size, i + 258);
            std::size_t j = i + 3;
            std::uint64_t word = 0x0101010101010101ull * c, at;
            while (j + 8 <= end && (std::memcpy(&at, data + j, 8), at == word)) j += 8;
            while (j < end && data[j] == c) ++j;
            const auto length = static_cast<unsigned>(j - i);
            b += length * a + std::uint64_t{c} * length * (length + 1) / 2;
            a += std::uint64_t{c} * length;
            unreduced += length;
            symbol(static_cast<std::uint16_t>(kMatchBase + length), 257 + kLengthCodes.code[length]);
            i = j;
            continue;
        }
        a += c;
        b += a;
        ++unreduced;
        symbol(c, c);
        previous = c;
        ++i;
    }
    count_ = count;
    previous_ = previous;
    adler_ = static_cast<std::uint32_t>(((b % kBase) << 16) | (a % kBase));
}

void RunDeflater::WriteBlock(bool last) {
    std::array<std::uint32_t, 286> freq = litFreq_;
    freq[kEndOfBlock] = 1;
    unsigned char litLen[286], distLen[30] = {};
    std::uint16_t litCode[286] = {}, distCode[30] = {};
    CodeLengths(freq.data(), 286, 15, litLen);
    // Only distance 1 is used; two codes keep the distance code complete.
    distLen[0] = distLen[1] = 1;
    Codes(litLen, 286, litCode);
    Codes(distLen, 30, distCode);
    int numLit = 286, numDist = 2;
    while (numLit > 257 && litLen[numLit - 1] == 0) --numLit;
    // The code lengths, run-length coded (16: repeat the last 3-6 times,
    // 17: 3-10 zeros, 18: 11-138 zeros).
    unsigned char all[286 + 30];
    std::memcpy(all, litLen, numLit);
    std::memcpy(all + numLit, distLen, numDist);
    const int total = numLit + numDist;
    struct Item {
        unsigned char symbol, extra;
    };
    std::vector<Item> items;
    std::uint32_t clFreq[19] = {};
    auto item = [&](int s, int extra) {
        items.push_back({static_cast<unsigned char>(s), static_cast<unsigned char>(extra)});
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
    for (const Item& it : items) {
        Put(clCode[it.symbol], clLen[it.symbol]);
        if (kItemExtra[it.symbol]) Put(it.extra, kItemExtra[it.symbol]);
    }
    // The symbols: at most 15 + 5 + 1 bits each, the bits kept in a local
    // word and stored eight bytes at a time. Each symbol's bits come from
    // one table: a literal's code, or a length's code, extra bits and the
    // distance code together.
    struct Bits {
        std::uint32_t value;
        std::uint32_t count;
    };
    Bits table[256 + 259];
    for (int c = 0; c < 256; ++c) table[c] = {litCode[c], litLen[c]};
    for (unsigned length = 3; length <= 258; ++length) {
        const int c = kLengthCodes.code[length];
        const int code = 257 + c;
        std::uint32_t value = litCode[code], count = litLen[code];
        value |= (length - static_cast<unsigned>(kLengthBase[c])) << count;
        count += static_cast<std::uint32_t>(kLengthExtra[c]);
        value |= std::uint32_t{distCode[0]} << count;
        count += distLen[0];
        table[256 + length] = {value, count};
    }
    const std::size_t at = out_.size();
    out_.resize(at + count_ * 3 + 16);
    unsigned char* o = out_.data() + at;
    std::uint64_t bits = bits_;
    int n = bitCount_;
    auto put = [&](std::uint32_t value, int count) {
        bits |= std::uint64_t{value} << n;
        n += count;
    };
    auto spill = [&] {
        std::uint64_t le = qToLittleEndian(bits);
        std::memcpy(o, &le, 8);
        const int bytes = n >> 3;
        o += bytes;
        bits = bytes == 8 ? 0 : bits >> (bytes * 8);
        n &= 7;
    };
    // Two symbols (at most 42 bits) on the fewer than 8 left after a spill
    // fit the word: a spill after every two, without a test.
    std::size_t k = 0;
    for (; k + 2 <= count_; k += 2) {
        const Bits& e0 = table[symbols_[k]];
        const Bits& e1 = table[symbols_[k + 1]];
        put(e0.value, static_cast<int>(e0.count));
        put(e1.value, static_cast<int>(e1.count));
        spill();
    }
    if (k < count_) {
        const Bits& e = table[symbols_[k]];
        put(e.value, static_cast<int>(e.count));
        spill();
    }
    put(litCode[kEndOfBlock], litLen[kEndOfBlock]);
    spill();
    out_.resize(static_cast<std::size_t>(o - out_.data()));
    bits_ = bits;
    bitCount_ = n;
    count_ = 0;
    litFreq_.fill(0);
}

void RunDeflater::Finish() {
    WriteBlock(true);
    AlignToByte();
    for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(static_cast<unsigned char>(adler_ >> shift));
}

void RunDeflater::Take(std::vector<unsigned char>& into) {
    into.swap(out_);
    out_.clear();
}
