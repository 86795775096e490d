#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "zp_dwarf_line.h"
#include "zp_mapped_region.h"

namespace {

std::string KnownBytes(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 16);
    }
    return s;
}

class BufferedFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        bytes = KnownBytes(10 * 1024 * 1024);
        path = dir / "known.bin";
        WriteAll(path, bytes);
        ASSERT_EQ(f.Open(path), 0);
    }
    TempDir dir;
    std::string path, bytes;
    CZpBufferedFile f{4};
};

TEST_F(BufferedFileTest, BadWindowIndexFailsAndChangesNothing) {
    ASSERT_NE(f.SetWindow(100, 0, 0, 1), nullptr);
    ASSERT_NE(f.GetPtr(10, 1), nullptr);
    const ZpFileWindow before = *f.Window(1);
    char buf[8];
    for (int idx : {-1, 4}) {
        EXPECT_EQ(f.SetWindow(100, 0, 0, idx), nullptr);
        EXPECT_FALSE(f.LoadWindow(0, 10, idx));
        EXPECT_FALSE(f.EnsureRange(0, 10, idx));
        EXPECT_EQ(f.GetPtr(0, idx), nullptr);
        EXPECT_EQ(f.GetPtrAndAdvance(1, 0, idx), nullptr);
        EXPECT_FALSE(f.Read(8, buf, 0, idx));
        EXPECT_FALSE(f.Copy(8, buf, 0, true, idx));
    }
    const ZpFileWindow& after = *f.Window(1);
    EXPECT_EQ(after.buffer, before.buffer);
    EXPECT_EQ(after.start, before.start);
    EXPECT_EQ(after.filled, before.filled);
    EXPECT_EQ(after.position, before.position);
}

TEST_F(BufferedFileTest, GetPtrServesBytesAndFailsAtTheEnd) {
    f.SetWindow(4096, 1000, 0, 1);
    const uint8_t* p = f.GetPtr(5, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, static_cast<uint8_t>(bytes[1005]));
    const uint32_t end = static_cast<uint32_t>(bytes.size() - 1000);
    EXPECT_EQ(f.GetPtr(end, 1), nullptr);
    EXPECT_EQ(f.Window(1)->filled, 0u);
    EXPECT_EQ(f.GetPtr(end + 100, 1), nullptr);
    EXPECT_EQ(f.Window(1)->filled, 0u);
    // The last byte is still there.
    ASSERT_NE(f.GetPtr(end - 1, 1), nullptr);
    EXPECT_EQ(*f.GetPtr(end - 1, 1), static_cast<uint8_t>(bytes.back()));
}

TEST_F(BufferedFileTest, EnsureRangeGrowsToExactlyTheStretch) {
    f.SetWindow(64, 0, 0, 2);
    ASSERT_TRUE(f.EnsureRange(100, 5000, 2));
    EXPECT_EQ(f.Window(2)->capacity, 5000u);
    EXPECT_EQ(f.Available(100, 2), 5000u);
    EXPECT_EQ(0, std::memcmp(f.GetPtr(100, 2), bytes.data() + 100, 5000));
    // A stretch that only partly exists is not reported as buffered.
    const uint32_t tail = static_cast<uint32_t>(bytes.size() - 10);
    f.SetWindow(64, 0, 0, 3);
    EXPECT_FALSE(f.EnsureRange(tail, 64, 3));
    EXPECT_FALSE(f.EnsureRange(tail, 4000, 3));
    EXPECT_EQ(f.Window(3)->capacity, 64u);  // nothing allocated past the end
}

TEST_F(BufferedFileTest, CopyThroughTheBufferAcrossReloadsEqualsRead) {
    f.SetWindow(1000, 0, 0, 1);
    std::vector<char> viaCopy(2500), viaRead(2500);
    ASSERT_TRUE(f.Copy(2500, viaCopy.data(), 777, true, 1));
    ASSERT_TRUE(f.Read(2500, viaRead.data(), 777, 1));
    EXPECT_EQ(viaCopy, viaRead);
    EXPECT_EQ(0, std::memcmp(viaCopy.data(), bytes.data() + 777, 2500));
    // Three buffer loads: the window holds the last one.
    EXPECT_EQ(f.Window(1)->start, 777u + 2000u);
    EXPECT_EQ(f.Window(1)->position, 777u + 2500u);
}

TEST_F(BufferedFileTest, LargeWindowLoadsAcrossTheChunk) {
    const uint32_t size = 4 * 1024 * 1024 + 12345;
    f.SetWindow(size, 3, size, 1);
    ASSERT_TRUE(f.LoadWindow(0, 0, 1));
    EXPECT_EQ(f.Window(1)->filled, size);
    EXPECT_EQ(0, std::memcmp(f.GetPtr(0, 1), bytes.data() + 3, size));
    // The same with a tiny chunk: many pieces, same bytes.
    f.SetChunkSizeForTest(1000);
    std::vector<char> out(10001);
    ASSERT_TRUE(f.Read(10001, out.data(), 5, 0));
    EXPECT_EQ(0, std::memcmp(out.data(), bytes.data() + 5, 10001));
}

TEST_F(BufferedFileTest, ReadPastTheEndFails) {
    std::vector<char> out(100);
    EXPECT_FALSE(f.Read(100, out.data(), bytes.size() - 50, 0));
    EXPECT_TRUE(f.Read(50, out.data(), bytes.size() - 50, 0));
    EXPECT_FALSE(f.Read(1, out.data(), bytes.size() + (1ull << 33), 0));  // 64-bit offset, no wrap
}

TEST_F(BufferedFileTest, MissingFileThenReopenWithoutSetWindow) {
    f.SetWindow(256, 0, 0, 1);
    EXPECT_NE(f.Open(dir / "missing.bin"), 0);
    EXPECT_EQ(f.GetPtr(0, 1), nullptr);
    char c;
    EXPECT_FALSE(f.Read(1, &c, 0, 0));
    ASSERT_EQ(f.Open(path), 0);
    const uint8_t* p = f.GetPtr(42, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, static_cast<uint8_t>(bytes[42]));
}

// A stretch loaded whole is the file's own pages: the bytes at any offset,
// aligned or not, the same after its pages are let go, never loaded over by
// a read outside it, and refused past the end of the file as before.
TEST_F(BufferedFileTest, AStretchLoadedWholeIsMappedAndReadsTheSameAfterItsPagesGo) {
    struct Case {
        uint64_t offset;
        uint32_t size;
        bool held;
    };
    const uint64_t n = bytes.size();
    for (const Case& c : {Case{0, 4096, true}, Case{5001, 300000, true}, Case{n - 7, 7, true}, Case{4096, 1, true},
                          Case{n - 7, 8, false}, Case{n + 4096, 1, false}, Case{10, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.size));
        const uint8_t* p = f.LoadWhole(c.offset, c.size, 2);
        ASSERT_EQ(p != nullptr, c.held);
        if (!p) continue;
        EXPECT_NE(f.Window(2)->map.data, nullptr);
        EXPECT_EQ(f.Available(0, 2), c.size);
        EXPECT_EQ(0, std::memcmp(p, bytes.data() + c.offset, c.size));
        f.DropMappedPages();
        EXPECT_EQ(0, std::memcmp(p, bytes.data() + c.offset, c.size));
        EXPECT_EQ(f.GetPtr(c.size, 2), nullptr);
        char out[4];
        EXPECT_FALSE(f.Copy(4, out, c.size, true, 2));
        EXPECT_EQ(0, std::memcmp(p, bytes.data() + c.offset, c.size));
    }
    // A window set again after a mapping reads into its own buffer.
    ASSERT_NE(f.SetWindow(100, 0, 0, 2), nullptr);
    const uint8_t* q = f.GetPtr(10, 2);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(*q, static_cast<uint8_t>(bytes[10]));
    EXPECT_EQ(f.Window(2)->map.data, nullptr);
}

// A file cut short under its mapping reads as zeros past its new end
// instead of killing the process, also after the pages were let go.
TEST_F(BufferedFileTest, AFileCutShortUnderTheMappingReadsZerosPastItsEnd) {
    const uint32_t size = 3 * 1024 * 1024;
    const uint8_t* p = f.LoadWhole(100, size, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(0, std::memcmp(p, bytes.data() + 100, 8192));
    f.DropMappedPages();
    ASSERT_EQ(truncate(path.c_str(), 8192), 0);
    const uint64_t before = zp_map::CutReads();
    std::string seen(reinterpret_cast<const char*>(p), size);
    EXPECT_EQ(seen.substr(0, 8092), bytes.substr(100, 8092));
    EXPECT_EQ(seen.find_first_not_of('\0', 8092), std::string::npos);
    EXPECT_GT(zp_map::CutReads(), before);
    f.Release();
}

// The handler takes only its own mappings: a SIGBUS from any other mapping
// still ends the process as it would without it.
TEST_F(BufferedFileTest, ASigbusOutsideTheMappingsStillKills) {
    ASSERT_NE(f.LoadWhole(0, 4096, 1), nullptr);
    EXPECT_EXIT(
        {
            const int fd = open(path.c_str(), O_RDONLY);
            auto* other = static_cast<volatile const char*>(mmap(nullptr, 1 << 20, PROT_READ, MAP_PRIVATE, fd, 0));
            if (truncate(path.c_str(), 0) != 0) _exit(3);
            char sum = 0;
            for (size_t i = 0; i < (1 << 20); i += 4096) sum = static_cast<char>(sum + other[i]);
            _exit(sum == 42 ? 4 : 5);
        },
        ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
