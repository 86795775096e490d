/*
 * These tests pin down how a pool of NUL-terminated texts numbers, finds, saves and loads them. A
 * text's index is the count of text bytes stored before it, so the tests work out expected indices
 * by adding lengths. Lookup goes through 127 buckets of chained nodes, chosen by a sum of the
 * text's bytes. The save tests check the layout of the file, and the load tests feed damaged files
 * through LoadBytes, which also checks the state the pool is left in. PoolFile builds such files
 * by hand, while GoodPoolFile takes one from the pool itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "zp_string_pool.h"

namespace {

// Flattens a chain into (sum, index) pairs in link order. Node addresses differ between pools, so
// this form lets a saved pool and its loaded copy be compared, order included.
std::vector<std::pair<uint32_t, uint32_t>> ChainOf(const CZpStringPool& p, int bucket) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const ZpStringChainNode* n = p.Chain(bucket); n; n = n->next) out.emplace_back(n->sum, n->index);
    return out;
}

// The tag takes 8 characters and a NUL, so the first text lands at 9. "a" fills 9 and 10, which
// puts "bc" at 11.
TEST(ZpStringPool, IndicesStartAfterTheTagAndTextsAreStoredOnce) {
    CZpStringPool p;
    EXPECT_STREQ(p.Text(0), "ZPSTR100");
    EXPECT_EQ(p.Add("a"), 9u);
    EXPECT_EQ(p.Add("a"), 9u);
    EXPECT_EQ(p.Add("bc"), 11u);
    // 9 tag bytes, 2 for "a" and 3 for "bc". The repeated "a" added nothing.
    EXPECT_EQ(p.memory().UsedBytes(), 14u);
    EXPECT_EQ(p.Find("a"), 9u);
    EXPECT_EQ(p.Find("bc"), 11u);
    // 0 can stand for "not found" because the tag occupies offset 0, so no added text gets that
    // index.
    EXPECT_EQ(p.Find("b"), 0u);
    EXPECT_EQ(p.Find("ZPSTR100"), 0u);  // the tag is not interned
    EXPECT_EQ(p.Find(nullptr), 0u);
    EXPECT_EQ(p.Add(nullptr), 0u);
    const char* out = nullptr;
    EXPECT_EQ(p.Add("bc", &out), 11u);
    EXPECT_EQ(out, p.Text(11));
    // Starts as true so that the false below must have been written by Add.
    bool added = true;
    EXPECT_EQ(p.Add("bc", nullptr, added), 11u);
    EXPECT_FALSE(added);
    EXPECT_EQ(p.Add("d", &out, added), 14u);
    EXPECT_TRUE(added);
    EXPECT_STREQ(out, "d");
    // The flag is still true from adding "d", so a null text has to reset it as well as return 0.
    EXPECT_EQ(p.Add(nullptr, nullptr, added), 0u);
    EXPECT_FALSE(added);
}

// Texts that are prefixes of each other stay apart through the index's
// growths; a text never added is not found.
TEST(ZpStringPool, PrefixTextsStayApartAcrossGrowth) {
    CZpStringPool p;
    std::vector<std::string> texts;
    std::string grown;
    // Each push stores the whole string so far, giving 200 texts of 1 to 200 letters in which each
    // is a prefix of the next.
    for (int i = 0; i < 200; ++i) texts.push_back(grown += static_cast<char>('a' + i % 26));
    for (int i = 0; i < 2000; ++i) texts.push_back("f" + std::to_string(i));
    std::vector<uint32_t> idx;
    for (const auto& t : texts) idx.push_back(p.Add(t.c_str()));
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(p.Find(texts[i].c_str()), idx[i]) << texts[i];
        EXPECT_STREQ(p.Text(idx[i]), texts[i].c_str());
    }
    // Equal indices for two different texts would shrink the set, so this catches texts that were
    // merged by mistake.
    EXPECT_EQ(std::set<uint32_t>(idx.begin(), idx.end()).size(), texts.size());
    for (const char* absent : {"f2000", "f", "ab" "x", "", "abcdefghijklmnopqrstuvwxyz" "abcdefghijklmnopqrstuvwxyz" "!"})
        EXPECT_EQ(p.Find(absent), 0u) << absent;
}

TEST(ZpStringPool, EqualSumsShareAChainAndAreBothFound) {
    CZpStringPool p;
    // Sums 322, 68, 195, 195, 322: one bucket (68), inserted inside the chain.
    const char* texts[] = {"ddz", "D", "ab", "ba", "zdd"};
    // The bucket is the sum modulo 127: 322 - 254, 68 and 195 - 127 all give 68. The order
    // matters, since the largest sum goes in first and smaller ones follow.
    std::vector<uint32_t> idx;
    for (const char* t : texts) idx.push_back(p.Add(t));
    for (size_t i = 0; i < idx.size(); ++i) {
        EXPECT_EQ(p.Find(texts[i]), idx[i]) << i;
        EXPECT_EQ(p.Add(texts[i]), idx[i]) << i;
    }
    EXPECT_EQ(CZpStringPool::Sum("ab"), CZpStringPool::Sum("ba"));
    auto chain = ChainOf(p, CZpStringPool::Bucket(CZpStringPool::Sum("ab")));
    ASSERT_EQ(chain.size(), 5u);
    // The first text added stays at the head although "D" has the smaller sum 68. Later nodes are
    // sorted in behind it, so a search may not take the head's sum as a lower bound for the chain.
    EXPECT_EQ(chain[0].first, 322u);
    // After the first node the sums ascend.
    for (size_t i = 2; i < chain.size(); ++i) EXPECT_LE(chain[i - 1].first, chain[i].first);
}

// The sum is -282, which wraps to 4294967014 as an unsigned value, and that modulo 127 is 115.
// Unsigned bytes would add up to 486 and select bucket 105, so both buckets are checked. Changing
// the signedness would move non-ASCII texts to other buckets than those in saved files.
TEST(ZpStringPool, SumUsesSignedBytes) {
    CZpStringPool p;
    const uint32_t i = p.Add("あ");  // E3 81 82
    EXPECT_EQ(CZpStringPool::Sum("あ"), static_cast<uint32_t>(-29 - 127 - 126));
    ASSERT_EQ(ChainOf(p, 115).size(), 1u);
    EXPECT_EQ(ChainOf(p, 115)[0].second, i);
    EXPECT_TRUE(ChainOf(p, 105).empty());
}

TEST(ZpStringPool, LongTextGetsAChunkOfItsOwn) {
    CZpStringPool p;
    p.Add("x");  // 9..10
    // With its NUL this text needs 0x100000 + 11 bytes, more than the first chunk has left.
    std::string big(0x100000 + 10, 'L');
    const uint32_t bi = p.Add(big.c_str());
    EXPECT_EQ(bi, 11u);
    const uint32_t si = p.Add("s");
    // Indices count only bytes in use, so the room left over in the first chunk makes no gap
    // between "x", the long text and "s".
    EXPECT_EQ(si, 11u + big.size() + 1);
    const auto& chunks = p.memory().chunks();
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0]->capacity(), CZpSimpleMemoryPool::kFirstChunk);
    EXPECT_EQ(chunks[1]->capacity(), big.size() + 1);
    // The oversized chunk does not count towards the growth: the next regular chunk is twice the
    // first one, not twice the long text's.
    EXPECT_EQ(chunks[2]->capacity(), 2 * CZpSimpleMemoryPool::kFirstChunk);
    EXPECT_EQ(p.Text(bi), big);
    EXPECT_STREQ(p.Text(si), "s");
    EXPECT_EQ(p.memory().PtrToIndex(p.Text(si)), si);
    // A pointer that lies in none of the chunks gives 0.
    EXPECT_EQ(p.memory().PtrToIndex("elsewhere"), 0u);
}

// Chunks grow from a small first one: a text that would not fit the room
// left starts the next chunk, and every index stays the count of bytes
// before it, through the chunks, a save and a load.
TEST(ZpStringPool, IndicesRunOnThroughGrowingChunks) {
    TempDir dir;
    CZpStringPool p;
    std::vector<std::string> texts;
    std::vector<uint32_t> idx;
    for (int i = 0; i < 30000; ++i) {
        // The tail of 0 to 39 letters varies the lengths, so texts meet the chunk ends with
        // differing amounts of room left.
        texts.push_back("t" + std::to_string(i) + std::string(static_cast<size_t>(i % 40), 'x'));
        idx.push_back(p.Add(texts.back().c_str()));
    }
    const auto& chunks = p.memory().chunks();
    ASSERT_GT(chunks.size(), 3u);
    // Each chunk doubles the one before until kChunkSize caps it. No text here is long enough to
    // need a chunk of its own, so the rule holds for the whole list.
    for (size_t c = 1; c < chunks.size(); ++c)
        EXPECT_EQ(chunks[c]->capacity(), std::min<uint32_t>(2 * chunks[c - 1]->capacity(), CZpSimpleMemoryPool::kChunkSize));
    uint32_t used = 0;
    for (const auto& c : chunks) used += c->used();
    EXPECT_EQ(used, p.memory().UsedBytes());
    EXPECT_EQ(idx.back() + texts.back().size() + 1, used);
    // Neighbouring indices differ by exactly one text and its NUL, even where the two texts lie in
    // different chunks.
    for (size_t i = 1; i < texts.size(); ++i) EXPECT_EQ(idx[i], idx[i - 1] + texts[i - 1].size() + 1);
    ASSERT_EQ(p.Save(dir / "pool"), 0);
    CZpStringPool q;
    uint32_t length = 0;
    ASSERT_EQ(q.Load(dir / "pool", &length), 0);
    EXPECT_EQ(length, used);
    for (size_t i = 0; i < texts.size(); i += 97) {
        EXPECT_STREQ(p.Text(idx[i]), texts[i].c_str());
        EXPECT_EQ(p.memory().PtrToIndex(p.Text(idx[i])), idx[i]);
        EXPECT_STREQ(q.Text(idx[i]), texts[i].c_str());
        EXPECT_EQ(q.Find(texts[i].c_str()), idx[i]);
    }
}

// The file is a 4-byte header length, the header, then the text bytes. Here the header is 127
// bucket offsets of 8 bytes (1016) plus two 16-byte records, so 1048, and 4 + 1048 + 13 gives
// 1065.
TEST(ZpStringPool, FileLayoutByteForByte) {
    TempDir dir;
    CZpStringPool p;
    p.Add("a");
    p.Add("b");
    ASSERT_EQ(p.Save(dir / "pool"), 0);
    std::string f = ReadAll(dir / "pool");
    ASSERT_EQ(f.size(), 1065u);
    // Copies the bytes out, because the 4-byte length field leaves the 8-byte offsets unaligned in
    // the file.
    auto u32 = [&](size_t o) {
        uint32_t v;
        std::memcpy(&v, f.data() + o, 4);
        return v;
    };
    auto u64 = [&](size_t o) {
        uint64_t v;
        std::memcpy(&v, f.data() + o, 8);
        return v;
    };
    EXPECT_EQ(u32(0), 1048u);
    for (int b = 0; b < 127; ++b) {
        // Offsets count from the start of the header, after the length field. The records of "a"
        // (sum 97) and "b" (sum 98) follow the buckets at 1016 and 1032, and 0 marks an empty
        // bucket.
        const uint64_t expect = b == 97 ? 1016 : b == 98 ? 1032 : 0;
        EXPECT_EQ(u64(4 + 8 * b), expect) << b;
    }
    // A record holds the 8-byte offset of the next one, the sum and the text index. Next is 0 here
    // as each chain has a single node.
    EXPECT_EQ(u64(4 + 1016), 0u);
    EXPECT_EQ(u32(4 + 1024), 97u);
    EXPECT_EQ(u32(4 + 1028), 9u);
    EXPECT_EQ(u64(4 + 1032), 0u);
    EXPECT_EQ(u32(4 + 1040), 98u);
    EXPECT_EQ(u32(4 + 1044), 11u);
    EXPECT_EQ(f.substr(1052), std::string("ZPSTR100\0a\0b\0", 13));
}

TEST(ZpStringPool, SaveThenLoadKeepsIndicesAndChains) {
    TempDir dir;
    CZpStringPool p;
    // "ab" and "ba" share a sum, as do "aab" and "aba", so the file has to carry chains of more
    // than one node.
    std::vector<std::string> texts = {"ab", "ba", "main", "あいう", "c", "aab", "aba", "x"};
    for (int i = 0; i < 300; ++i) texts.push_back("sym_" + std::to_string(i * 7919));
    std::vector<uint32_t> idx;
    for (const auto& t : texts) idx.push_back(p.Add(t.c_str()));
    ASSERT_EQ(p.Save(dir / "pool"), 0);

    CZpStringPool q;
    q.Clear();
    uint32_t length = 0;
    ASSERT_EQ(q.Load(dir / "pool", &length), 0);
    EXPECT_EQ(length, p.memory().UsedBytes());
    EXPECT_STREQ(q.Text(0), "ZPSTR100");
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(q.Find(texts[i].c_str()), idx[i]) << texts[i];
    // The order inside each chain must survive too, not just the set of texts.
    for (int b = 0; b < 127; ++b) EXPECT_EQ(ChainOf(q, b), ChainOf(p, b)) << b;
    // The loaded pool keeps growing after its text bytes.
    EXPECT_EQ(q.Add("new text"), length);
}

// The other pool's bytes are copied whole, its tag included, so "hello" lies 9 bytes past the old
// end, and the result is the number of bytes copied.
TEST(ZpStringPool, AppendCopiesTheOtherPoolsBytes) {
    CZpStringPool p, q;
    q.Add("hello");
    const uint32_t before = p.memory().UsedBytes();
    EXPECT_EQ(p.Append(q), q.memory().UsedBytes());
    EXPECT_STREQ(p.Text(before + 9), "hello");
}

// Loads bytes written as a pool file; the result and, on success, that every
// chain node's text lies inside the text bytes.
int LoadBytes(const TempDir& dir, const std::string& bytes) {
    WriteAll(dir / "bad", bytes);
    CZpStringPool p;
    uint32_t length = 0;
    const int r = p.Load(dir / "bad", &length);
    if (r == 0) {
        for (int b = 0; b < 127; ++b)
            for (const ZpStringChainNode* n = p.Chain(b); n; n = n->next) EXPECT_LT(n->index, length);
    } else {
        // A new pool already holds its 9 tag bytes, so 0 shows that a failed load drops those as
        // well.
        EXPECT_EQ(p.memory().UsedBytes(), 0u);  // nothing half-loaded
    }
    return r;
}

// "ab" and "ba" share bucket 68 while the other three texts have buckets of their own, so the file
// has both single nodes and a linked pair.
std::string GoodPoolFile(const TempDir& dir) {
    CZpStringPool p;
    for (const char* t : {"a", "b", "ab", "ba", "text"}) p.Add(t);
    p.Save(dir / "good");
    return ReadAll(dir / "good");
}

TEST(ZpStringPoolLoad, EveryTruncationFails) {
    TempDir dir;
    const std::string good = GoodPoolFile(dir);
    ASSERT_EQ(LoadBytes(dir, good), 0);
    // The last cut removes just the final NUL, and even that must be refused.
    for (size_t cut = 0; cut < good.size(); ++cut) EXPECT_EQ(LoadBytes(dir, good.substr(0, cut)), 1) << cut;
}

TEST(ZpStringPoolLoad, FlippedHeaderBytesNeverReadOutside) {
    TempDir dir;
    const std::string good = GoodPoolFile(dir);
    // Length field, buckets and five records, 1100 bytes in all. The text bytes after them are
    // left as they are.
    const uint32_t h = 4 + 1016 + 16 * 5;
    for (size_t at = 0; at < h; ++at)
        for (unsigned char mask : {0x01, 0x80, 0xFF}) {
            std::string bad = good;
            bad[at] = static_cast<char>(bad[at] ^ mask);
            const int r = LoadBytes(dir, bad);
            // Either outcome is accepted for a flipped byte. What counts is that LoadBytes finds
            // each index inside the text on success and an empty pool on failure.
            EXPECT_TRUE(r == 0 || r == 1);
        }
}

// Builds a pool file from parts that need not agree. Each record is {next offset, sum, index}, and
// h must be large enough to hold each bucket listed.
std::string PoolFile(uint32_t h, const std::vector<std::pair<int, uint64_t>>& buckets,
                     const std::vector<std::array<uint64_t, 3>>& records, const std::string& text,
                     uint32_t headerLengthField = 0xFFFFFFFF) {
    std::string header(h, '\0');
    for (const auto& [b, off] : buckets) std::memcpy(&header[8 * b], &off, 8);
    size_t o = 1016;
    for (const auto& r : records) {
        // Records that do not fit into h bytes are dropped, so a case can ask for a short header
        // without writing past it.
        if (o + 16 > header.size()) break;
        const uint32_t sum = static_cast<uint32_t>(r[1]), index = static_cast<uint32_t>(r[2]);
        std::memcpy(&header[o], &r[0], 8);
        std::memcpy(&header[o + 8], &sum, 4);
        std::memcpy(&header[o + 12], &index, 4);
        o += 16;
    }
    // The default makes the length field truthful. Another value lets it claim more header than
    // the file has.
    const uint32_t field = headerLengthField == 0xFFFFFFFF ? h : headerLengthField;
    std::string f(4, '\0');
    std::memcpy(&f[0], &field, 4);
    return f + header + text;
}

TEST(ZpStringPoolLoad, HeaderThatDisagreesWithTheBytesIsRefused) {
    TempDir dir;
    const std::string text("ZPSTR100\0a\0b\0", 13);
    // The text is 13 bytes, so index 13 is the first one outside it. Two records that point at
    // each other (1016 and 1032) would never end a walk, so the loader has to bound the chain by
    // the record count. A file with bare buckets and no text is still sound.
    const struct {
        const char* what;
        std::string file;
        int result;
    } cases[] = {
        {"sound", PoolFile(1048, {{97, 1016}, {98, 1032}}, {{0, 97, 9}, {0, 98, 11}}, text), 0},
        {"empty header", PoolFile(0, {}, {}, text), 1},
        {"header below 1016", PoolFile(1000, {}, {}, text), 1},
        {"header not 1016 + 16n", PoolFile(1040, {{97, 1016}}, {{0, 97, 9}}, text), 1},
        {"header longer than the file", PoolFile(1048, {}, {}, "", 5000), 1},
        {"bucket offset outside the header", PoolFile(1048, {{97, 4096}}, {{0, 97, 9}}, text), 1},
        {"bucket offset inside a record", PoolFile(1048, {{97, 1020}}, {{0, 97, 9}}, text), 1},
        {"next offset outside", PoolFile(1048, {{97, 1016}}, {{9999, 97, 9}, {0, 98, 11}}, text), 1},
        {"chain longer than the records", PoolFile(1048, {{97, 1016}}, {{1032, 97, 9}, {1016, 98, 11}}, text), 1},
        {"more chains than records", PoolFile(1032, {{97, 1016}, {98, 1016}}, {{0, 97, 9}}, text), 1},
        {"index past the text", PoolFile(1032, {{97, 1016}}, {{0, 97, 13}}, text), 1},
        {"text without its NUL", PoolFile(1032, {{97, 1016}}, {{0, 97, 11}}, text.substr(0, 12)), 1},
        {"no text bytes", PoolFile(1016, {}, {}, ""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadBytes(dir, c.file), c.result) << c.what;
}

TEST(ZpStringPoolLoad, MissingFileFails) {
    TempDir dir;
    CZpStringPool p;
    uint32_t length = 7;
    EXPECT_EQ(p.Load(dir / "none", &length), 1);
    EXPECT_EQ(p.Load("", &length), 1);
    EXPECT_EQ(p.Load(dir.path, &length), 1);
    // Save does not create missing folders; it reports the failure.
    EXPECT_EQ(p.Save(dir / "no/folder/pool"), 1);
}

}  // namespace
