/*
 * Checks the archive reader and writer, ByteCursor and the file helpers against exact byte strings
 * and against input that is cut short or out of range. ArchiveReader reports bad input by throwing
 * ArchiveException with a cause, whereas ByteCursor turns ok() false and returns zeros or empty
 * strings, so the two groups of tests look for failure in different ways. Each test builds its own
 * data, and only the last one touches the disk.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/archive.h"

namespace {

using platform::ArchiveException;
using platform::ArchiveReader;
using platform::ArchiveWriter;
using platform::ByteCursor;

std::string Hex(const std::string& b) {
    std::string s;
    // Room for two hex digits, the space and the NUL.
    char buf[4];
    for (unsigned char c : b) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        s += buf;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

// The length grows in steps: two bytes up to 0xFFFE, then FF FF and four bytes up to 0xFFFFFFFE,
// then six FF and eight bytes. An all-ones field marks the next step, so 0xFFFF itself needs the
// longer form. 70000 is 0x11170, hence 70 11 01 00.
TEST(ArchiveCount, EncodingTable) {
    const struct {
        uint64_t count;
        const char* bytes;
    } cases[] = {
        {0, "00 00"},
        {1, "01 00"},
        {0xFFFE, "FE FF"},
        {0xFFFF, "FF FF FF FF 00 00"},
        {70000, "FF FF 70 11 01 00"},
        {0xFFFFFFFEu, "FF FF FE FF FF FF"},
        {0xFFFFFFFFu, "FF FF FF FF FF FF FF FF FF FF 00 00 00 00"},
        {0x123456789ull, "FF FF FF FF FF FF 89 67 45 23 01 00 00 00"},
    };
    for (const auto& c : cases) {
        ArchiveWriter w;
        w.WriteCount(c.count);
        EXPECT_EQ(Hex(w.bytes()), c.bytes) << c.count;
        ArchiveReader r(w.bytes());
        EXPECT_EQ(r.ReadCount(), c.count);
        EXPECT_EQ(r.remaining(), 0u);
    }
}

TEST(ArchiveFields, LittleEndian) {
    ArchiveWriter w;
    w.U16(0x0102);
    w.U32(0x03040506);
    w.U64(0x0708090A0B0C0D0Eull);
    EXPECT_EQ(Hex(w.bytes()), "02 01 06 05 04 03 0E 0D 0C 0B 0A 09 08 07");
    ArchiveReader r(w.bytes());
    EXPECT_EQ(r.U16(), 0x0102);
    EXPECT_EQ(r.U32(), 0x03040506u);
    EXPECT_EQ(r.U64(), 0x0708090A0B0C0D0Eull);
}

TEST(ArchiveReader, TruncationThrowsEndOfFile) {
    ArchiveWriter w;
    w.WriteCount(70000);
    const std::string& all = w.bytes();
    // 70000 takes six bytes, so the cuts 0 to 5 all fall short; at 2 the marker is whole but its
    // number is missing.
    for (size_t cut = 0; cut < all.size(); ++cut) {
        ArchiveReader r(std::string_view(all.data(), cut));
        try {
            r.ReadCount();
            ADD_FAILURE() << "no throw at cut " << cut;
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), ArchiveException::kEndOfFile);
        }
    }
}

TEST(ArchiveReader, CountLargerThanTheBytesIsRefusedBeforeUse) {
    ArchiveWriter w;
    w.WriteCount(3);
    w.U64(1);
    w.U64(2);  // one record short
    ArchiveReader r(w.bytes());
    try {
        // Three records of 8 bytes need 24, and only 16 are left.
        r.ReadCount(8);
        ADD_FAILURE();
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.cause(), ArchiveException::kBadCount);
    }
    ArchiveWriter huge;
    huge.WriteCount(0xFFFFFFFFFFFFFFFFull);
    ArchiveReader r2(huge.bytes());
    // Twelve times this count does not fit in 64 bits, and no bytes follow it.
    EXPECT_THROW(r2.ReadCount(12), ArchiveException);
}

TEST(ByteCursor, ErrorIsStickyAndReadsGiveZero) {
    const unsigned char data[] = {0x01, 0x02, 0x03};
    ByteCursor c(data, sizeof data);
    EXPECT_EQ(c.U16(), 0x0201);
    EXPECT_EQ(c.U32(), 0u);  // only one byte left
    EXPECT_FALSE(c.ok());
    EXPECT_EQ(c.U8(), 0);  // the remaining byte is not read after the error
    // One byte is still unread, yet remaining() is 0 after the error, so a loop on AtEnd() ends.
    EXPECT_EQ(c.remaining(), 0u);
    EXPECT_TRUE(c.AtEnd());
}

TEST(ByteCursor, ByteOrdersAndWidths) {
    const unsigned char data[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    const struct {
        unsigned width;
        bool big;
        uint64_t value;
    } cases[] = {
        {1, false, 0x12},       {2, false, 0x3412},       {2, true, 0x1234},
        {4, false, 0x78563412}, {4, true, 0x12345678},    {8, true, 0x123456789ABCDEF0ull},
        {8, false, 0xF0DEBC9A78563412ull},
    };
    for (const auto& c : cases) {
        ByteCursor cur(data, sizeof data);
        EXPECT_EQ(cur.UN(c.width, c.big), c.value) << c.width << c.big;
        EXPECT_TRUE(cur.ok());
    }
    ByteCursor bad(data, sizeof data);
    // Eight bytes are there; it is the width 3 that is refused.
    EXPECT_EQ(bad.UN(3), 0u);
    EXPECT_FALSE(bad.ok());
}

// Seven bits per byte, lowest group first: E5 8E 26 is 101 + 14 * 128 + 38 * 16384 = 624485. In
// the signed form bit 6 of the last byte is the sign, so 7F is -1 and C0 BB 78 is 1973696 -
// 2097152 = -123456.
TEST(ByteCursor, Leb128) {
    const struct {
        std::string bytes;
        uint64_t u;
        int64_t s;
    } cases[] = {
        {"\x02", 2, 2},
        {"\x7f", 127, -1},
        {"\x80\x01", 128, 128},
        {"\xe5\x8e\x26", 624485, 624485},
        {"\xc0\xbb\x78", 1973696, -123456},
    };
    for (const auto& c : cases) {
        ByteCursor u(c.bytes);
        EXPECT_EQ(u.ULEB128(), c.u);
        EXPECT_TRUE(u.AtEnd());
        ByteCursor s(c.bytes);
        EXPECT_EQ(s.SLEB128(), c.s);
    }
    // Both bytes have the high bit set, so the number never ends.
    ByteCursor open(std::string_view("\x80\x80", 2));
    EXPECT_EQ(open.ULEB128(), 0u);
    EXPECT_FALSE(open.ok());
}

TEST(ByteCursor, CStringSeekAndBytes) {
    // The explicit length keeps the NUL and the two letters after it.
    std::string data("ab\0cd", 5);
    ByteCursor c(data);
    EXPECT_EQ(c.CString(), "ab");
    // The two letters and the NUL are consumed.
    EXPECT_EQ(c.offset(), 3u);
    EXPECT_EQ(c.CString(), "");  // no NUL before the end
    EXPECT_FALSE(c.ok());

    ByteCursor s(data);
    // The end itself is a valid position, one past it is not.
    EXPECT_TRUE(s.Seek(5));
    EXPECT_TRUE(s.AtEnd());
    EXPECT_FALSE(s.Seek(6));
    ByteCursor b(data);
    EXPECT_EQ(b.Bytes(2), "ab");
    EXPECT_EQ(b.Bytes(4), "");
    EXPECT_FALSE(b.ok());
    ByteCursor k(data);
    EXPECT_FALSE(k.Skip(SIZE_MAX));
}

TEST(ArchiveFiles, SaveAndLoad) {
    char dir[] = "/tmp/archive_testXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/a.bin";
    ArchiveWriter w;
    w.WriteCount(2);
    w.U64(5);
    w.U64(6);
    ASSERT_TRUE(w.SaveTo(path));
    std::string back;
    ASSERT_TRUE(platform::LoadFileBytes(path, back));
    EXPECT_EQ(back, w.bytes());
    EXPECT_FALSE(platform::LoadFileBytes(std::string(dir) + "/missing", back));
    EXPECT_FALSE(platform::LoadFileBytes(dir, back));  // a folder is not a file
    EXPECT_FALSE(w.SaveTo(std::string(dir) + "/no/such/folder"));
    std::remove(path.c_str());
    rmdir(dir);
}

}  // namespace
