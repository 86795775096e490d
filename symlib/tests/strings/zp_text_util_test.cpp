/*
 * These tests cover the text helpers: reading and writing addresses, comparing ids and file names,
 * splitting paths, and storing an object in a file. Most are tables of inputs and expected results
 * run through one loop. Outputs are preset to a marker value, so a table also shows whether a call
 * wrote its output or left it alone. PairObject is a minimal archive object that the file tests
 * send through save and load.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "support/temp_dir.h"
#include "zp_text_util.h"

namespace {

// The base comes from the marks around the digits: "#", "0x" or a final "h" give hexadecimal, a
// final "o" octal, and bare digits decimal. So "17o" is 8 + 7 = 15, while "1F" is refused because
// F is no decimal digit.
TEST(ZpAddressText, ParseTable) {
    const struct {
        const char* text;
        int result;
        uint64_t value;
    } cases[] = {
        {"#1F", 0, 0x1F},
        {"1Fh", 0, 0x1F},
        {"1FH", 0, 0x1F},
        {"0x1F", 0, 0x1F},
        {"0X1f", 0, 0x1F},
        {"#0x1f", 0, 0x1F},
        {"17o", 0, 15},
        {"17O", 0, 15},
        {"19", 0, 19},
        {"0", 0, 0},
        {"000", 0, 0},
        {"#", 0, 0},
        {"0x10h", 0, 0x10},  // "0x" after the suffix still selects hexadecimal
        {"1F", -20, 0},
        {"18o", -20, 0},
        {"12a", -20, 0},
        {"-1", -20, 0},
        {" 1", -20, 0},
        {"0x12345678123456781", -20, 0},   // 17 significant hex digits
        {"0x00000000000000001", 0, 1},      // 17 digits, leading zeros
        {"0xFFFFFFFFFFFFFFFF", 0, UINT64_MAX},
        {"18446744073709551615", 0, UINT64_MAX},
        {"18446744073709551616", -20, 0},  // beyond 64 bits: refused, not wrapped
        {"#12345678123456781", -20, 0},    // "#" allows many digits but not an overflow
        {"1777777777777777777777o", 0, UINT64_MAX},
        {"2000000000000000000000o", -20, 0},
        {"00000000000000000000000000000001", 0, 1},   // 32 characters
        {"000000000000000000000000000000001", -20, 0},  // 33 characters
    };
    // The largest octal value is a 1 and 21 sevens, 1 + 63 bits, and the next number up no longer
    // fits in 64. Length is limited separately: 32 characters pass and 33 fail, even if nearly all
    // are zeros.
    for (const auto& c : cases) {
        uint64_t v = 0xDEAD;
        EXPECT_EQ(ParseAddressText(v, c.text), c.result) << c.text;
        EXPECT_EQ(v, c.result == 0 ? c.value : 0xDEAD) << c.text;  // failure leaves the value
    }
    uint64_t v = 7;
    EXPECT_EQ(ParseAddressText(v, nullptr), -20);
    EXPECT_EQ(v, 7u);
}

// strtoull is the reference: the same texts, read whole, give its answer.
TEST(ZpAddressText, WholeHexReadsAsStrtoullDoes) {
    // The last entry has a NUL inside its length. strtoull stops there after one character, so the
    // text does not count as read whole.
    const std::string texts[] = {
        "0", "1f", "1F", "0x1f", "0X1F", "  0x10", "\t\n7", "+0x10", "-0x10", "-1", "0x", "0xg", "x10", "",
        " ", "-", "+", "1 ", "1g", "0x0x1", "00000000000000000001", "ffffffffffffffff", "0xffffffffffffffff",
        "10000000000000000", "-ffffffffffffffff", "-10000000000000000", "0fffffffffffffffff", std::string("1\0", 2),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
        // spoil the next comparison.
        errno = 0;
        char* end = nullptr;
        const unsigned long long expected = std::strtoull(text.c_str(), &end, 16);
        // Whole means that at least one digit was read, nothing overflowed and no character was
        // left over. A minus sign passes: "-1" wraps to the largest 64-bit value, and ReadWholeHex
        // must do the same.
        const bool whole = !text.empty() && end != text.c_str() && errno != ERANGE && end == text.c_str() + text.size();
        uint64_t value = 77;
        EXPECT_EQ(ReadWholeHex(text, value), whole);
        EXPECT_EQ(value, whole ? expected : 77u);
    }
}

TEST(ZpAddressText, FormatStyles) {
    const char* expect[] = {"0x1a", "#0x1a", "1A", "0000001A", "000000000000001A", "0x1a"};
    // Style 5 has no format of its own and gives the same text as style 0.
    for (int style = 0; style <= 5; ++style) {
        std::string out;
        EXPECT_EQ(FormatAddressText(0x1A, out, style), 0);
        EXPECT_EQ(out, expect[style]) << style;
    }
    std::string out;
    // Style 3 pads to eight digits but does not cut, so a longer value keeps all sixteen.
    FormatAddressText(0xFFFFFFFFFFFFFFFFull, out, 3);
    EXPECT_EQ(out, "FFFFFFFFFFFFFFFF");
}

// A signed comparison would take the ids with the top bit set as negative and sort them before 1.
TEST(ZpTextHelpers, CompareIdsIsUnsigned) {
    std::vector<uint64_t> ids = {0x8000000000000001ull, 2, 0xFFFFFFFFFFFFFFFFull, 1};
    std::qsort(ids.data(), ids.size(), sizeof(uint64_t), CompareIds);
    EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 0x8000000000000001ull, 0xFFFFFFFFFFFFFFFFull}));
    uint64_t a = 5, b = 5;
    EXPECT_EQ(CompareIds(&a, &b), 0);
}

// Only the part after the last "\", "/" or ":" is compared. Modes 0 and 1 ignore case here, while
// mode 2 respects it, so "Main.c" sorts before "main.c".
TEST(ZpTextHelpers, CompareFileNames) {
    const struct {
        const char* a;
        const char* b;
        int mode;
        int sign;
    } cases[] = {
        {"C:\\a\\Main.c", "D:/b/main.c", 0, 0},
        {"C:\\a\\Main.c", "D:/b/main.c", 1, 0},
        {"C:\\a\\Main.c", "D:/b/main.c", 2, -1},
        {"C:main.c", "main.c", 2, 0},
        {"", "", 2, 0},
        {"/x/", "", 0, 0},
        {"a/b.c", "a/b.cpp", 2, -1},
        {"a/\xE3\x81\x82.c", "a/b.c", 2, 1},  // unsigned bytes
    };
    for (const auto& c : cases) {
        const int r = CompareFileNames(c.a, c.b, c.mode);
        // Reduces the result to -1, 0 or 1, since a comparison promises a sign and not a
        // particular number.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " " << c.b << " " << c.mode;
    }
}

// The name loses its folder and what follows its last dot, so "file.tar.c" becomes "file.tar". A
// dot at the start of the name is not an extension, which keeps ".profile" whole.
TEST(ZpTextHelpers, SplitFileNameAndFolder) {
    const struct {
        const char* path;
        bool lower;
        const char* name;
    } names[] = {
        {"C:\\src\\file.tar.c", false, "file.tar"},
        {".profile", false, ".profile"},
        {"C:\\src\\.profile", false, ".profile"},
        {"a/b.c", false, "a/b"},  // only "\" separates here
        {"C:\\SRC\\Main.C", true, "main"},
        {"noext", false, "noext"},
        {"dir\\", false, ""},
    };
    for (const auto& c : names) {
        // The preset text shows that the output is replaced even when the result is empty, as for
        // "dir\".
        std::string out = "stale";
        SplitFileName(c.path, out, c.lower);
        EXPECT_EQ(out, c.name) << c.path;
    }
    // Unlike SplitFileName, this one cuts at the last separator of either kind. The separator
    // itself is dropped, so a file directly under "/" gives an empty folder.
    const struct {
        const char* path;
        const char* folder;
    } folders[] = {
        {"C:\\src/sub\\f.c", "C:\\src/sub"}, {"/usr/include/stdio.h", "/usr/include"},
        {"a\\b/c", "a\\b"},                 {"file.c", ""},
        {"/f.c", ""},
    };
    for (const auto& c : folders) {
        std::string out = "stale";
        SplitFolderPart(c.path, out);
        EXPECT_EQ(out, c.folder) << c.path;
    }
}

// The cut is made at the parenthesis, which is dropped too; a name without one comes back whole.
TEST(ZpTextHelpers, CutAtParenthesis) {
    EXPECT_EQ(CutAtParenthesis("MAX(a,b)"), "MAX");
    EXPECT_EQ(CutAtParenthesis("PLAIN"), "PLAIN");
    EXPECT_EQ(CutAtParenthesis("(x)"), "");
}

struct PairObject : ZpArchiveObject {
    uint64_t id = 0;
    std::string name;
    void Store(platform::ArchiveWriter& w) const override {
        w.U64(id);
        w.WriteCount(name.size());
        w.Bytes(name);
    }
    // Must read the fields in the order Store writes them, because the archive holds no names or
    // markers to tell them apart.
    void Load(platform::ArchiveReader& r) override {
        id = r.U64();
        name = std::string(r.Bytes(r.ReadCount(1)));
    }
};

TEST(ZpObjectFile, SaveAndLoadRoundTrip) {
    TempDir dir;
    PairObject out;
    out.id = 0x0300000000000042ull;
    out.name = std::string(5000, 'x') + "tail";  // beyond one 4096-byte read
    SaveObjectToFile(dir / "obj", out);
    PairObject in;
    LoadObjectFromFile(dir / "obj", in);
    EXPECT_EQ(in.id, out.id);
    EXPECT_EQ(in.name, out.name);

    // Saving again truncates: a shorter object leaves no old bytes behind.
    out.name = "s";
    SaveObjectToFile(dir / "obj", out);
    // 8 bytes of id, 2 for the count and 1 for the name. Any leftover of the 5004-character name
    // would show in the size.
    EXPECT_EQ(ReadAll(dir / "obj").size(), 8u + 2u + 1u);
}

TEST(ZpObjectFile, UnopenableFilesLeaveTheObjectAlone) {
    TempDir dir;
    PairObject keep;
    keep.id = 7;
    keep.name = "kept";
    // A file that cannot be opened is passed over without an exception, so a caller sees it only
    // by the unchanged object.
    LoadObjectFromFile(dir / "missing", keep);
    LoadObjectFromFile(dir.path, keep);  // a folder
    EXPECT_EQ(keep.id, 7u);
    EXPECT_EQ(keep.name, "kept");

    // A file that cannot be created gets nothing and raises nothing.
    EXPECT_NO_THROW(SaveObjectToFile(dir / "no/such/folder/obj", keep));
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));

    // A short file is a damaged archive, not a silent partial load.
    WriteAll(dir / "short", std::string(3, '\0'));
    // Three bytes cannot supply the 8-byte id that Load reads first, so this raises, unlike a file
    // that does not open.
    EXPECT_THROW(LoadObjectFromFile(dir / "short", keep), platform::ArchiveException);
}

}  // namespace
