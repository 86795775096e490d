#include "layout/image/layout_image.h"
#include "layout/image/tests/image_test_graph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace layout;

namespace {

std::string Hex(const std::vector<uint8_t>& b, size_t from, size_t count) {
    std::string s;
    char buf[4];
    for (size_t i = from; i < from + count; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", b[i]);
        s += buf;
    }
    return s;
}

// Writes the whole image in chunks of `chunk` bytes; the chunks in order.
std::vector<std::vector<uint8_t>> WriteChunks(VectorSource& src, const ImageHeader& h, size_t chunk,
                                              ImageWriter* writerOut = nullptr) {
    std::vector<std::vector<uint8_t>> out;
    ImageWriter w;
    std::vector<uint8_t> buf(chunk, 0xEE);
    int r = w.WriteFirst(buf.data(), chunk, h, src);
    out.emplace_back(buf.begin(), buf.begin() + static_cast<long>(w.used()));
    while (r == 1) {
        std::fill(buf.begin(), buf.end(), 0xEE);
        r = w.WriteNext(buf.data(), chunk, src);
        out.emplace_back(buf.begin(), buf.begin() + static_cast<long>(w.used()));
        if (out.size() > 100000) break;
    }
    EXPECT_EQ(r, 0);
    if (writerOut) *writerOut = w;
    return out;
}

// Reads chunks as the exchange does: each padded to the chunk size.
int ReadChunks(const std::vector<std::vector<uint8_t>>& chunks, size_t chunk, MapSink& sink) {
    ImageReader r;
    int rc = -1;
    for (size_t i = 0; i < chunks.size(); ++i) {
        std::vector<uint8_t> buf(chunk, 0xEE);
        std::memcpy(buf.data(), chunks[i].data(), chunks[i].size());
        rc = i == 0 ? r.ReadFirst(buf.data(), chunk, sink) : r.ReadNext(buf.data(), chunk, sink);
        if (rc != 1) break;
    }
    return rc;
}

NodeRecord Node(uint64_t id, int x = 0, int y = 0, int w = 100, int h = 30, int level = 0, uint32_t flags = 0) {
    NodeRecord r;
    r.x = x;
    r.y = y;
    r.width = w;
    r.height = h;
    r.id = id;
    r.kind = 0;
    r.level = level;
    r.flags = flags;
    return r;
}

}  // namespace

TEST(LayoutImage, GoldenBytesOfThreeNodesAndTwoEdges) {
    VectorSource src;
    src.nodes = {Node(10, 101, 65, 103, 31, 2, 0x800), Node(20, -5, 7, 270, 60, -1, 0x1000), Node(0x80000000u, 0, 0, 1, 2)};
    src.edges = {{10, 20, {{300, -4}, {-2, 9}}}, {20, 0x80000000u, {}}};
    ImageHeader h;
    h.kind = 2;
    h.owner = 0x1122334455667788ull;
    h.value = 0xA1A2A3A4A5A6A7A8ull;
    h.flags = 0x0000BEEF;
    std::vector<uint8_t> buf(4096, 0xEE);
    ImageWriter w;
    ASSERT_EQ(w.WriteFirst(buf.data(), buf.size(), h, src), 0);
    ASSERT_EQ(w.used(), 64u + 3 * 36 + (24 + 16) + 24);
    EXPECT_EQ(Hex(buf, 0, 64),
              "00080901" "0800000000000000" "02000000" "03000000" "02000000" "8877665544332211"
              "ffffffff" "ffffffff" "a8a7a6a5a4a3a2a1" "efbe0000" "00000000" "00000000" "00000000");
    EXPECT_EQ(Hex(buf, 64, 36), "65000000" "41000000" "1f000000" "67000000" "0a00000000000000" "00000000" "02000000" "00080000");
    EXPECT_EQ(Hex(buf, 100, 36), "fbffffff" "07000000" "3c000000" "0e010000" "1400000000000000" "00000000" "ffffffff" "00100000");
    EXPECT_EQ(Hex(buf, 136 + 16, 8), "0000008000000000");  // the id is one u64, bit 31 set
    // Bends: x in the high half, y in the low half; a negative y keeps its x.
    EXPECT_EQ(Hex(buf, 172, 40),
              "0a00000000000000" "1400000000000000" "0200000000000000" "fcffffff2c010000" "09000000feffffff");
    EXPECT_EQ(Hex(buf, 212, 24), "1400000000000000" "0000008000000000" "0000000000000000");

    MapSink sink;
    ImageReader r;
    ASSERT_EQ(r.ReadFirst(buf.data(), w.used(), sink), 0);
    EXPECT_EQ(r.consumed(), w.used());
    EXPECT_EQ(sink.header.kind, 2u);
    EXPECT_EQ(sink.header.value, h.value);
    EXPECT_EQ(sink.header.flags, h.flags);
    EXPECT_EQ(sink.header.callerDepth, -1);
    ASSERT_EQ(sink.nodes.size(), 3u);
    EXPECT_EQ(sink.nodes[20].x, -5);
    EXPECT_EQ(sink.nodes[20].level, -1);
    EXPECT_EQ(sink.nodes[0x80000000u].height, 2);
    EXPECT_EQ((sink.edges[{10, 20}]), (std::vector<BendPoint>{{300, -4}, {-2, 9}}));
    EXPECT_TRUE((sink.edges[{20, 0x80000000u}]).empty());
}

TEST(LayoutImage, ProgramFormWidensSelfCallingNodesAndNarrowsThemBack) {
    struct Case {
        int32_t width, x, wide, backWidth, backX;
    } cases[] = {
        {100, 500, 140, 60, 480},
        {140, 500, 180, 100, 480},  // an answer of 140 reads back as 100, centre 20 left
        {0, 0, 40, -40, -20},
        // Floats near 2^31 do not wrap: they stop at the largest int32.
        {std::numeric_limits<int32_t>::max(), 0, std::numeric_limits<int32_t>::max(),
         std::numeric_limits<int32_t>::max(), -20},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WidenForProgram(c.width), c.wide) << c.width;
        int32_t x = c.x, w = c.width;
        NarrowFromProgram(x, w);
        EXPECT_EQ(w, c.backWidth) << c.width;
        EXPECT_EQ(x, c.backX) << c.width;
    }
}

TEST(LayoutImage, CanvasGrowsInSixtyFourBitsAndClamps) {
    Canvas c;
    c.AddNode(Node(1, 100, 40, 51, 31));  // halves toward zero: 25, 15
    EXPECT_EQ(c.Width(), 175);
    EXPECT_EQ(c.Height(), 105);
    c.AddBend({10, 300});
    EXPECT_EQ(c.Height(), 350);
    c.AddNode(Node(2, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                   std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()));
    EXPECT_EQ(c.Width(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(c.Height(), std::numeric_limits<int32_t>::max());
}

TEST(LayoutImage, ChunkOf29125NodesEndsAfterTheLastAndRepeatsIt) {
    VectorSource src;
    for (uint64_t i = 1; i <= 29125; ++i) src.nodes.push_back(Node(i * 3, static_cast<int>(i), 1));
    src.edges = {{3, 6, {{1, 2}, {3, 4}}}, {6, 9, {}}, {9, 3, {{5, 6}}}};
    auto chunks = WriteChunks(src, ImageHeader{}, kExchangeChunk);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].size(), 64u + 29125 * 36);
    EXPECT_EQ(kExchangeChunk - chunks[0].size(), 12u);
    // The second chunk starts with the last node again, then the edges.
    EXPECT_EQ(std::memcmp(chunks[1].data(), chunks[0].data() + chunks[0].size() - 36, 36), 0);
    EXPECT_EQ(chunks[1].size(), 36u + (24 + 16) + 24 + (24 + 8));

    MapSink sink;
    ImageReader r;
    std::vector<uint8_t> buf(kExchangeChunk);
    std::memcpy(buf.data(), chunks[0].data(), chunks[0].size());
    ASSERT_EQ(r.ReadFirst(buf.data(), buf.size(), sink), 1);
    EXPECT_EQ(r.nodesLeft(), 1u);  // the record that ended the chunk is not counted yet
    std::memcpy(buf.data(), chunks[1].data(), chunks[1].size());
    ASSERT_EQ(r.ReadNext(buf.data(), buf.size(), sink), 0);
    EXPECT_EQ(sink.nodes.size(), 29125u);
    EXPECT_EQ(sink.nodeCalls[29125 * 3], 2);
    EXPECT_EQ(r.consumed(), 64u + 29125 * 36 + 40 + 24 + 32);
    EXPECT_EQ((sink.edges[{3, 6}]), (std::vector<BendPoint>{{1, 2}, {3, 4}}));
    EXPECT_EQ((sink.edges[{9, 3}]), (std::vector<BendPoint>{{5, 6}}));
}

TEST(LayoutImage, LargeImageReadsBackExactlyInChunks) {
    VectorSource src;
    std::mt19937_64 rng(7);
    for (uint64_t i = 0; i < 100000; ++i)
        src.nodes.push_back(Node((i << 8) | 0x80000000u, static_cast<int>(rng() % 9000), static_cast<int>(rng() % 9000),
                                 static_cast<int>(rng() % 300), 30, static_cast<int>(rng() % 7) - 3,
                                 static_cast<uint32_t>(rng())));
    for (uint64_t i = 0; i < 300000; ++i) {
        Edge e{src.nodes[rng() % 100000].id, src.nodes[rng() % 100000].id, {}};
        for (unsigned b = rng() % 4; b > 0; --b)
            e.bends.push_back({static_cast<int32_t>(rng()), static_cast<int32_t>(rng())});
        src.edges.push_back(std::move(e));
    }
    // Keyed as graphs key them: one edge per pair, the last one's bends.
    std::map<std::pair<uint64_t, uint64_t>, std::vector<BendPoint>> want;
    for (const auto& e : src.edges) want[{e.s, e.t}] = e.bends;
    auto chunks = WriteChunks(src, ImageHeader{}, kExchangeChunk);
    EXPECT_GT(chunks.size(), 10u);
    MapSink sink;
    ASSERT_EQ(ReadChunks(chunks, kExchangeChunk, sink), 0);
    ASSERT_EQ(sink.nodes.size(), src.nodes.size());
    for (const auto& n : src.nodes) {
        ASSERT_TRUE(sink.nodes[n.id] == n) << n.id;
    }
    EXPECT_EQ(sink.edges, want);
}

TEST(LayoutImage, ChunkEndsBeforeAnEdgeWhoseBendsDoNotFit) {
    VectorSource src;
    src.nodes = {Node(1), Node(2)};
    // 64 + 72 = 136 used; a 200-byte chunk has 64 left: the first edge (24 + 16)
    // fits, the second (24 + 40) does not fit what follows.
    src.edges = {{1, 2, {{1, 1}, {2, 2}}}, {2, 1, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}}, {1, 1, {}}};
    auto chunks = WriteChunks(src, ImageHeader{}, 200);
    ASSERT_EQ(chunks.size(), 2u);
    MapSink sink;
    ASSERT_EQ(ReadChunks(chunks, 200, sink), 0);
    EXPECT_EQ(sink.edges.size(), 3u);
    EXPECT_EQ((sink.edges[{2, 1}]).size(), 5u);
    EXPECT_EQ((sink.edges[{1, 2}]).size(), 2u);

    // An edge no chunk can hold goes with its bends cut to what fits.
    VectorSource big;
    big.nodes = {Node(1), Node(2)};
    big.edges = {{1, 2, std::vector<BendPoint>(40, BendPoint{7, 8})}, {2, 1, {{1, 2}}}};
    ImageWriter w;
    auto bigChunks = WriteChunks(big, ImageHeader{}, 200, &w);
    EXPECT_EQ(w.cutEdges(), 1u);
    MapSink bigSink;
    ASSERT_EQ(ReadChunks(bigChunks, 200, bigSink), 0);
    EXPECT_EQ((bigSink.edges[{1, 2}]).size(), (200u - 24) / 8);
    EXPECT_EQ((bigSink.edges[{2, 1}]), (std::vector<BendPoint>{{1, 2}}));
}

TEST(LayoutImage, OneChunkKeepsAShortEdgeTail) {
    // An exact buffer: after the last node only 24 bytes are left, enough for
    // the one edge that is still expected.
    VectorSource src;
    src.nodes = {Node(1), Node(2), Node(3)};
    src.edges = {{1, 3, {}}};
    const size_t size = static_cast<size_t>(ImageSize(src));
    ASSERT_EQ(size, 64u + 108 + 24);
    std::vector<uint8_t> buf(size);
    ImageWriter w;
    ASSERT_EQ(w.WriteFirst(buf.data(), size, ImageHeader{}, src), 0);
    EXPECT_TRUE(IsWholeImage(buf.data(), size));
    MapSink sink;
    ImageReader r;
    ASSERT_EQ(r.ReadFirst(buf.data(), size, sink), 0);
    EXPECT_EQ(sink.edges.count({1, 3}), 1u);
    EXPECT_EQ(r.consumed(), size);
}

namespace {

// Hand-made images of the older versions.
std::vector<uint8_t> OldImage(uint32_t version, uint32_t nodes, uint32_t edges, bool withNodeFlags) {
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto u64 = [&](uint64_t v) {
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(kImageMagic);
    u64(version);
    u32(1);
    u32(nodes);
    u32(edges);
    u64(0);
    if (version >= 7) {
        u32(5), u32(6), u64(99), u32(0x77), u32(0), u32(0), u32(0);
    }
    for (uint32_t i = 0; i < nodes; ++i) {
        u32(10 + i), u32(20), u32(30), u32(40), u64(100 + i), u32(0), u32(i);
        if (withNodeFlags) u32(0x800);
    }
    for (uint32_t i = 0; i < edges; ++i) {
        u64(100), u64(101 + i), u64(1), u64((uint64_t{7} << 32) | 8);
    }
    return b;
}

}  // namespace

TEST(LayoutImage, OlderVersionsRead) {
    struct Case {
        uint32_t version;
        bool flags;
        uint32_t edgesRead;
        size_t header;
    } cases[] = {{3, false, 0, 32}, {4, false, 2, 32}, {5, true, 2, 32}, {6, true, 2, 32}, {7, true, 2, 64}};
    for (const auto& c : cases) {
        // Version 3 has no edge records, whatever its count says.
        auto img = OldImage(c.version, 3, c.version >= 4 ? 2 : 0, c.flags);
        if (c.version == 3) img[20] = 2;
        MapSink sink;
        ImageReader r;
        ASSERT_EQ(r.ReadFirst(img.data(), img.size(), sink), 0) << c.version;
        EXPECT_EQ(r.consumed(), img.size()) << c.version;
        EXPECT_TRUE(IsWholeImage(img.data(), img.size())) << c.version;
        ASSERT_EQ(sink.nodes.size(), 3u) << c.version;
        EXPECT_EQ(sink.nodes[101].x, 11) << c.version;
        EXPECT_EQ(sink.nodes[102].level, 2) << c.version;
        EXPECT_EQ(sink.nodes[100].flags, c.flags ? 0x800u : 0u) << c.version;
        EXPECT_EQ(sink.edges.size(), c.edgesRead) << c.version;
        if (c.edgesRead) {
            EXPECT_EQ((sink.edges[{100, 101}]), (std::vector<BendPoint>{{7, 8}})) << c.version;
        }
        EXPECT_EQ(sink.header.callerDepth, c.version >= 7 ? 5 : -1) << c.version;
    }
}

TEST(LayoutImage, HostileImagesAreRefusedWithinTheirBytes) {
    auto good = OldImage(7, 2, 1, true);
    ASSERT_TRUE(IsWholeImage(good.data(), good.size()));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int first;  // ReadFirst on exactly these bytes
    };
    auto wrongMagic = good;
    wrongMagic[0] = 0x01;
    auto shortHeader = std::vector<uint8_t>(good.begin(), good.begin() + 40);
    auto moreNodes = good;
    moreNodes[16] = 50;
    auto moreEdges = good;
    moreEdges[20] = 3;
    auto bendsPast = good;
    bendsPast[64 + 72 + 16] = 9;
    auto cut = std::vector<uint8_t>(good.begin(), good.end() - 3);
    Case cases[] = {
        {"wrong magic", wrongMagic, -1}, {"shorter than its header", shortHeader, -1},
        {"node count beyond the data", moreNodes, 1}, {"edge count beyond the data", moreEdges, 1},
        {"bend count past the end", bendsPast, 1}, {"cut inside a bend", cut, 1},
        {"empty", {}, -1},
    };
    for (const auto& c : cases) {
        MapSink sink;
        ImageReader r;
        EXPECT_EQ(r.ReadFirst(c.bytes.data(), c.bytes.size(), sink), c.first) << c.what;
        EXPECT_FALSE(IsWholeImage(c.bytes.data(), c.bytes.size())) << c.what;
        if (c.first == -1) {
            EXPECT_TRUE(sink.nodes.empty()) << c.what;
        }
    }
    ImageReader r;
    MapSink sink;
    EXPECT_EQ(r.ReadFirst(nullptr, 100, sink), -1);

    // A bend count of 0 or less is no bends: the record is 24 bytes.
    for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        auto img = OldImage(7, 2, 2, true);
        const size_t at = 64 + 72;
        for (int i = 0; i < 4; ++i) img[at + 16 + i] = static_cast<uint8_t>(count >> (8 * i));
        img[at + 20] = 0x12;  // high half of the u64 is not looked at
        img.erase(img.begin() + at + 24, img.begin() + at + 32);
        MapSink s;
        ImageReader rr;
        ASSERT_EQ(rr.ReadFirst(img.data(), img.size(), s), 0) << count;
        EXPECT_TRUE((s.edges[{100, 101}]).empty()) << count;
        EXPECT_EQ((s.edges[{100, 102}]).size(), 1u) << count;
    }
}
