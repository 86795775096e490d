// CLI image: CLR header, metadata root, streams and heaps on mcs-built
// assemblies and byte-patched copies of them.
#include "platform/archive.h"
#include "cil/cli_image.h"
#include "cil/cli_tables.h"
#include "zp_dwarf_line.h"
#include "tests/support/outside_programs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using ImageBytes = std::vector<uint8_t>;

ImageBytes ReadFixture(const std::string& name) {
    std::ifstream in(std::string(QUARRIN_FIXTURES) + "/cs/" + name, std::ios::binary);
    return ImageBytes(std::istreambuf_iterator<char>(in), {});
}

// The PE frame as far as the CLI model needs it: optional header buffer and
// the ".text" section header.
struct Frame {
    uint32_t lfanew = 0;
    uint16_t sizeOfOptional = 0;
    uint8_t optional[240] = {};
    CSharp::PeSectionHeader text;
    size_t textHeaderAt = 0;
};

// Walks the PE headers by fixed offsets: 0x3C holds the start of the PE signature, the 20-byte
// COFF header follows 4 bytes later, and the optional header begins at lfanew + 24. The section
// table comes right after that, so its place depends on sizeOfOptional.
Frame ParseFrame(const ImageBytes& file) {
    Frame f;
    platform::ByteCursor c(file.data(), file.size());
    c.Seek(0x3C);
    f.lfanew = c.U32LE();
    c.Seek(f.lfanew + 4 + 2);
    uint16_t sections = c.U16LE();
    c.Seek(f.lfanew + 4 + 16);
    f.sizeOfOptional = c.U16LE();
    c.Seek(f.lfanew + 24);
    c.CopyTo(f.optional, f.sizeOfOptional == 224 ? 224 : 240);
    for (uint16_t i = 0; i < sections; ++i) {
        size_t at = f.lfanew + 24 + f.sizeOfOptional + 40u * i;
        // All eight name bytes are compared, padding included, so a longer name that merely begins
        // with .text is not taken. The loop has no early exit, so with duplicates the last header
        // counts.
        if (std::memcmp(file.data() + at, ".text\0\0\0", 8) == 0) {
            f.text = CSharp::PeSectionHeader::Parse(file.data() + at);
            f.textHeaderAt = at;
        }
    }
    EXPECT_TRUE(c.ok());
    return f;
}

struct Model {
    Frame frame;
    std::unique_ptr<CSharp::CLI> cli;
};

// Builds the CLI model from memory. The model is given only the raw bytes of .text, so offsets in
// its image count from the start of that section, while the tests patch the full file.
Model Load(const ImageBytes& file) {
    Model m;
    m.frame = ParseFrame(file);
    const auto& t = m.frame.text;
    ImageBytes image(file.begin() + t.PointerToRawData, file.begin() + t.PointerToRawData + t.SizeOfRawData);
    // PeOpenStatus is global and outlives a load. Clearing it before the constructor runs ties any
    // other value a test finds afterwards to this load.
    PeOpenStatus = 0;
    m.cli = std::make_unique<CSharp::CLI>(std::move(image), m.frame.optional, t);
    return m;
}

// File offset of an RVA inside ".text".
size_t FileOffset(const Frame& f, uint32_t rva) { return rva - f.text.VirtualAddress + f.text.PointerToRawData; }

uint32_t U32At(const ImageBytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void ImagePutU32(ImageBytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void ImagePutU16(ImageBytes& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

// Where the pieces of App.exe sit in the file.
struct Places {
    size_t cliHeader, root, storage, firstStream;
};

Places Locate(const ImageBytes& file) {
    Frame f = ParseFrame(file);
    Places p{};
    // Directory entries are 8 bytes each and start 96 bytes into a PE32 optional header, so entry
    // 14, the CLR header, is at 96 + 112 = 208. A PE32+ header has them 16 bytes later, so this
    // function fits PE32 images only.
    p.cliHeader = FileOffset(f, U32At(file, f.lfanew + 24 + 96 + 14 * 8));
    p.root = FileOffset(f, U32At(file, p.cliHeader + 8));
    uint32_t length = U32At(file, p.root + 12);
    // The version string is padded to a multiple of 4: a Length of 10 would be rounded to 12 and
    // put the storage header at root + 28. That header is 2 bytes of flags and 2 of stream count,
    // hence the + 4 below.
    p.storage = p.root + 16 + ((length + 3) & ~3u);
    p.firstStream = p.storage + 4;
    return p;
}

// File offset of the stream header named `name` (its Offset field).
size_t StreamHeader(const ImageBytes& file, const std::string& name) {
    Places p = Locate(file);
    uint16_t count;
    std::memcpy(&count, file.data() + p.storage + 2, 2);
    size_t at = p.firstStream;
    for (uint16_t i = 0; i < count; ++i) {
        // A stream header is a 4-byte offset from the metadata root, a 4-byte size and then the
        // name, so callers add 4 to reach the size and 8 to reach the name.
        const char* n = reinterpret_cast<const char*>(file.data() + at + 8);
        if (name == n) return at;
        // The name is stored with its terminator and padded to 4 bytes. For "#~" that is (2 + 1 +
        // 3) & ~3 = 4, a header of 12 bytes; for "#Strings" it is 12, a header of 20.
        at += 8 + ((std::strlen(n) + 1 + 3) & ~size_t{3});
    }
    ADD_FAILURE() << "no stream " << name;
    return 0;
}

TEST(CliImage, FixturesOpenWithTheirHeapsAndTables) {
    for (const char* name : {"App.exe", "App64.exe", "Lib.dll"}) {
        SCOPED_TRACE(name);
        Model m = Load(ReadFixture(name));
        EXPECT_TRUE(m.cli->Ok());
        EXPECT_EQ(PeOpenStatus, 0);
        EXPECT_NE(m.cli->m_pStringHeap, nullptr);
        EXPECT_NE(m.cli->m_pBlobHeap, nullptr);
        EXPECT_NE(m.cli->m_pGuidHeap, nullptr);
        EXPECT_NE(m.cli->m_pTableHeader, nullptr);
        // mcs writes no debug directory without -debug.
        EXPECT_EQ(m.cli->m_PdbPath, "");
        EXPECT_EQ(m.cli->m_pModuleRec->m_nRows, 1u);
    }
}

TEST(CliImage, ClrHeaderAndTextAgreeWithObjdump) {
    // objdump -p App.exe: "Entry e 00002008 00000048 CLR Runtime Header";
    // objdump -h: .text size 0x1b74 at file offset 0x400, VMA 0x402000.
    Model m = Load(ReadFixture("App.exe"));
    ASSERT_TRUE(m.cli->Ok());
    EXPECT_EQ(m.cli->m_pCliHeader - m.cli->ImageBegin(), 0x2008 - 0x2000);
    EXPECT_EQ(m.frame.text.VirtualAddress, 0x2000u);
    EXPECT_EQ(m.frame.text.PointerToRawData, 0x400u);
    EXPECT_GE(m.frame.text.SizeOfRawData, 0x1b74u);
}

// Each case alters one field in a fresh copy and expects either a normal opening or a refusal with
// status -2144. The patches overwrite bytes in place and move nothing, so the places found once in
// the untouched file hold for each copy.
TEST(CliImage, RefusedHeadersGiveMetadataError) {
    const ImageBytes app = ReadFixture("App.exe");
    const Places p = Locate(app);
    // In the "#~" patches the last offsets count from the table stream header: 4 is the major
    // version, 5 the minor, 7 the byte after HeapSizes, and 24 the start of the row counts. The
    // row count case writes at 24 + 4, the second table present, because only tables present in
    // the file have a count.
    struct Case {
        const char* what;
        std::function<void(ImageBytes&)> patch;
        bool opens;
    };
    // The renaming cases edit the name at header offset 8. Index 8 of "#Strings" is its
    // terminator, so an 'x' there makes the longer name "#Stringsx"; padded, it still takes 12
    // bytes, so the headers after it are found as before. "#GUID" and "#US" may be absent, "#Blob"
    // and "#Strings" may not.
    const Case cases[] = {
        {"unchanged", [](ImageBytes&) {}, true},
        {"CodeManagerTable size", [&](ImageBytes& b) { ImagePutU32(b, p.cliHeader + 44, 8); }, false},
        {"ExportAddressTableJumps size", [&](ImageBytes& b) { ImagePutU32(b, p.cliHeader + 60, 8); }, false},
        {"ManagedNativeHeader size", [&](ImageBytes& b) { ImagePutU32(b, p.cliHeader + 68, 8); }, false},
        {"not BSJB", [&](ImageBytes& b) { b[p.root] = 'X'; }, false},
        {"MinorVersion 0", [&](ImageBytes& b) { ImagePutU16(b, p.root + 6, 0); }, false},
        {"MajorVersion 2", [&](ImageBytes& b) { ImagePutU16(b, p.root + 4, 2); }, false},
        {"Streams 2", [&](ImageBytes& b) { ImagePutU16(b, p.storage + 2, 2); }, false},
        {"no #Blob", [&](ImageBytes& b) { b[StreamHeader(b, "#Blob") + 8 + 3] = 'x'; }, false},
        {"#Stringsx", [&](ImageBytes& b) { b[StreamHeader(b, "#Strings") + 8 + 8] = 'x'; }, false},
        {"lone #-", [&](ImageBytes& b) { b[StreamHeader(b, "#~") + 8 + 1] = '-'; }, false},
        {"no #GUID", [&](ImageBytes& b) { b[StreamHeader(b, "#GUID") + 8 + 4] = 'X'; }, true},
        {"no #US", [&](ImageBytes& b) { b[StreamHeader(b, "#US") + 8 + 2] = 'X'; }, true},
        {"#US of size 0 passed over", [&](ImageBytes& b) { ImagePutU32(b, StreamHeader(b, "#US") + 4, 0); }, true},
        {"metadata RVA outside the image", [&](ImageBytes& b) { ImagePutU32(b, p.cliHeader + 8, 0x90000); }, false},
        {"metadata size past the image", [&](ImageBytes& b) { ImagePutU32(b, p.cliHeader + 12, 0x100000); }, false},
        {"CLR header outside the image", [&](ImageBytes& b) { ImagePutU32(b, ParseFrame(b).lfanew + 24 + 96 + 14 * 8, 0x9000); },
         false},
        {"version Length past the metadata", [&](ImageBytes& b) { ImagePutU32(b, p.root + 12, 0x7FFFFFF0); }, false},
        {"heap past the metadata", [&](ImageBytes& b) { ImagePutU32(b, StreamHeader(b, "#Blob") + 4, 0x100000); }, false},
        {"#~ offset past the metadata", [&](ImageBytes& b) { ImagePutU32(b, StreamHeader(b, "#~"), 0x100000); }, false},
        {"#~ MajorVersion 1",
         [&](ImageBytes& b) { b[p.root + U32At(b, StreamHeader(b, "#~")) + 4] = 1; }, false},
        {"#~ Reserved set",
         [&](ImageBytes& b) { b[p.root + U32At(b, StreamHeader(b, "#~"))] = 1; }, false},
        {"#~ MinorVersion 1",
         [&](ImageBytes& b) { b[p.root + U32At(b, StreamHeader(b, "#~")) + 5] = 1; }, false},
        {"#~ byte after HeapSizes is not tested",
         [&](ImageBytes& b) { b[p.root + U32At(b, StreamHeader(b, "#~")) + 7] = 0x55; }, true},
        {"row count past the metadata",
         [&](ImageBytes& b) { ImagePutU32(b, p.root + U32At(b, StreamHeader(b, "#~")) + 24 + 4, 0x00FFFFFF); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBytes b = app;
        c.patch(b);
        Model m = Load(b);
        EXPECT_EQ(m.cli->Ok(), c.opens);
        EXPECT_EQ(PeOpenStatus, c.opens ? 0 : -2144);
    }
}

TEST(CliImage, McsTableHeaderByteIsWhatDebianWrites) {
    // The byte after HeapSizes: 0x10 from mcs. A check for 1 would refuse it.
    const ImageBytes app = ReadFixture("App.exe");
    const Places p = Locate(app);
    EXPECT_NE(app[p.root + U32At(app, StreamHeader(app, "#~")) + 7], 1);
}

TEST(CliImage, StringsReadBackAndStopAtTheHeap) {
    Model m = Load(ReadFixture("App.exe"));
    ASSERT_TRUE(m.cli->Ok());
    const CSharp::MetaHeap& s = *m.cli->m_pStringHeap;
    std::vector<std::string> all;
    // The heap is a run of zero-terminated strings, beginning with the empty one at offset 0, so
    // every offset reached here must be readable. Padding zeros at the end read as further empty
    // strings.
    for (uint32_t off = 0; off < s.size;) {
        std::string t;
        ASSERT_TRUE(m.cli->GetString(off, t));
        all.push_back(t);
        off += static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(s.data) + off)) + 1;
    }
    auto has = [&](const std::string& t) { return std::find(all.begin(), all.end(), t) != all.end(); };
    EXPECT_TRUE(has("Circle"));
    EXPECT_TRUE(has("Shapes.Core"));
    EXPECT_TRUE(has("図形一覧"));
    EXPECT_TRUE(has("個数"));
    EXPECT_TRUE(has("getpid"));
    // Starts with text in it, so the check after the failed call proves that GetString clears its
    // output on failure.
    std::string t = "x";
    EXPECT_FALSE(m.cli->GetString(s.size, t));
    EXPECT_EQ(t, "");
    EXPECT_EQ(m.cli->String(s.size + 100), "");
}

TEST(CliImage, UserStringsAndBlobs) {
    Model m = Load(ReadFixture("App.exe"));
    ASSERT_TRUE(m.cli->Ok());
    const CSharp::MetaHeap& us = *m.cli->m_pUserStringHeap;
    bool clicked = false;
    for (uint32_t off = 1; off < us.size;) {
        std::u16string t;
        ASSERT_TRUE(m.cli->GetUserString(off, t)) << off;
        if (t == u"clicked") clicked = true;
        uint32_t len, used;
        // Entries are length-prefixed, so the step is prefix plus payload. "clicked" takes 7 * 2
        // bytes and one trailing flag byte, 15 in all; with its 1-byte prefix the next entry is 16
        // further on.
        ASSERT_TRUE(CSharp::DecodeCompressed(us.data + off, us.data + us.size, len, used));
        off += len + used;
    }
    EXPECT_TRUE(clicked);
    std::u16string u;
    EXPECT_FALSE(m.cli->GetUserString(us.size, u));
    std::string_view blob;
    EXPECT_TRUE(m.cli->GetBlob(0, blob));
    EXPECT_EQ(blob.size(), 0u);
    EXPECT_FALSE(m.cli->GetBlob(m.cli->m_pBlobHeap->size, blob));
    std::string_view guid;
    // GUID indices count 16-byte entries from 1. Index 0 means no GUID, and the first index past
    // the end is size / 16 + 1.
    EXPECT_TRUE(m.cli->GetGuid(1, guid));
    EXPECT_EQ(guid.size(), 16u);
    EXPECT_FALSE(m.cli->GetGuid(0, guid));
    EXPECT_FALSE(m.cli->GetGuid(m.cli->m_pGuidHeap->size / 16 + 1, guid));
}

// The top bits of the first byte choose the form: 0 gives 7 bits in one byte, 10 gives 14 bits in
// two, 110 gives 29 bits in four, high byte first. So BF FF is (0x3F << 8) | 0xFF = 0x3FFF. The
// cases take values at the edges of the forms, where a wrong mask or shift would show.
TEST(CliImage, CompressedLengths) {
    struct Case {
        ImageBytes in;
        bool ok;
        uint32_t value, used;
    } cases[] = {
        {{0x03}, true, 3, 1},
        {{0x7F}, true, 0x7F, 1},
        {{0x80, 0x80}, true, 0x80, 2},
        {{0xBF, 0xFF}, true, 0x3FFF, 2},
        {{0xC0, 0x00, 0x40, 0x00}, true, 0x4000, 4},
        {{0xDF, 0xFF, 0xFF, 0xFF}, true, 0x1FFFFFFF, 4},
        {{0xE0, 0, 0, 0}, false, 0, 0},  // 111xxxxx
        {{0x80}, false, 0, 0},           // cut off
        {{0xC0, 0x00, 0x40}, false, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t v = 0, u = 0;
        bool ok = CSharp::DecodeCompressed(c.in.data(), c.in.data() + c.in.size(), v, u);
        EXPECT_EQ(ok, c.ok) << int(c.in[0]);
        if (ok) {
            EXPECT_EQ(v, c.value);
            EXPECT_EQ(u, c.used);
        }
    }
}

TEST(CliImage, SectionPastTheFileIsRefusedWithoutReading) {
    // The file constructor checks the section against the file's size.
    std::string path = ::testing::TempDir() + "/cli_short.exe";
    ImageBytes app = ReadFixture("App.exe");
    Frame f = ParseFrame(app);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(app.data()), static_cast<std::streamsize>(f.text.PointerToRawData + 100));
    }
    CZpBufferedFile file(1);
    ASSERT_EQ(file.Open(path), 0);
    PeOpenStatus = 0;
    CSharp::CLI cli(&file, 1, f.optional, &f.text);
    EXPECT_FALSE(cli.Ok());
    EXPECT_EQ(PeOpenStatus, -2144);
    EXPECT_TRUE(cli.m_pImage.empty());

    // The whole file opens through the same constructor.
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(app.data()), static_cast<std::streamsize>(app.size()));
    }
    ASSERT_EQ(file.Open(path), 0);
    PeOpenStatus = 0;
    CSharp::CLI whole(&file, 1, f.optional, &f.text);
    EXPECT_TRUE(whole.Ok());
    EXPECT_EQ(PeOpenStatus, 0);

    // Missing arguments: nothing read, status untouched.
    PeOpenStatus = 7;
    CSharp::CLI none(nullptr, 1, f.optional, &f.text);
    EXPECT_EQ(PeOpenStatus, 7);
    PeOpenStatus = 0;
}

TEST(CliImage, DebugDirectoryGivesTheCodeViewPath) {
    // A debug directory and CodeView record written into the tail of .text
    // (past the metadata, inside SizeOfRawData).
    ImageBytes app = ReadFixture("App.exe");
    Frame f = ParseFrame(app);
    // The last 0x70 = 112 bytes of the raw section hold a 28-byte debug directory entry, a 24-byte
    // CodeView header (4 signature, 16 GUID, 4 age) and up to 60 bytes of path.
    const uint32_t dirRva = f.text.VirtualAddress + f.text.SizeOfRawData - 0x70;
    const uint32_t recRva = dirRva + 28;
    auto setDir = [&](ImageBytes& b, uint32_t rva, uint32_t size) {
        ImagePutU32(b, f.lfanew + 24 + 96 + 6 * 8, rva);
        ImagePutU32(b, f.lfanew + 24 + 96 + 6 * 8 + 4, size);
    };
    auto write = [&](ImageBytes& b, uint32_t type, const std::string& path, bool nul) {
        size_t d = FileOffset(f, dirRva);
        std::memset(b.data() + d, 0, 0x70);
        // Offset 12 of the entry is the type, 2 for CodeView, and offset 20 is the RVA of the
        // record.
        ImagePutU32(b, d + 12, type);
        ImagePutU32(b, d + 20, recRva);
        size_t r = FileOffset(f, recRva);
        std::memcpy(b.data() + r, "RSDS", 4);
        std::memcpy(b.data() + r + 24, path.data(), path.size());
        if (!nul) {  // fill to the end of the image: no terminator anywhere
            std::memset(b.data() + r + 24 + path.size(), 'z', FileOffset(f, f.text.VirtualAddress + f.text.SizeOfRawData) - (r + 24 + path.size()));
        }
        setDir(b, dirRva, 28);
    };
    {
        ImageBytes b = app;
        write(b, 2, "C:\\build\\cs\\App.pdb", true);
        Model m = Load(b);
        EXPECT_TRUE(m.cli->Ok());
        EXPECT_EQ(m.cli->m_PdbPath, "C:\\build\\cs\\App.pdb");
    }
    {
        ImageBytes b = app;
        write(b, 2, "C:\\ビルド\\App.pdb", true);
        Model m = Load(b);
        EXPECT_EQ(m.cli->m_PdbPath, "C:\\ビルド\\App.pdb");
    }
    {
        ImageBytes b = app;
        write(b, 4, "C:\\x.pdb", true);  // not CodeView
        Model m = Load(b);
        EXPECT_TRUE(m.cli->Ok());
        EXPECT_EQ(m.cli->m_PdbPath, "");
    }
    {
        ImageBytes b = app;
        write(b, 2, "C:\\p", false);  // path ends at the image
        Model m = Load(b);
        EXPECT_TRUE(m.cli->Ok());
        EXPECT_EQ(m.cli->m_PdbPath.substr(0, 4), "C:\\p");
        // With no terminator the path runs to the end of the image: 112 - 28 - 24 = 60 bytes, 4 of
        // them from the given path and 56 filled with 'z'.
        EXPECT_EQ(m.cli->m_PdbPath.size(), 0x70u - 28 - 24);
    }
    {
        ImageBytes b = app;
        setDir(b, 0x90000, 28);  // outside the image
        Model m = Load(b);
        EXPECT_FALSE(m.cli->Ok());
        EXPECT_EQ(PeOpenStatus, -2144);
    }
    {
        ImageBytes b = app;
        write(b, 2, "x", true);
        ImagePutU32(b, FileOffset(f, dirRva) + 20, 0x90000);  // record outside
        Model m = Load(b);
        EXPECT_FALSE(m.cli->Ok());
    }
    PeOpenStatus = 0;
}

}  // namespace

#include "platform/codepage.h"

namespace {

// ASCII counts nothing; a valid 2- or 3-byte sequence adds its length, and an overlong or 4-byte
// one subtracts it. A stray continuation byte costs 1, so 82 A0 gives -1 - 1 = -2, while the two
// characters of 図形 give 3 + 3 = 6.
TEST(CliImage, ScoreUtf8DecidesConversion) {
    struct Case {
        std::string in;
        int score;
    } cases[] = {
        {"Circle", 0},
        {"\xC3\xA9", 2},                  // é
        {"\xE5\x9B\xB3\xE5\xBD\xA2", 6},  // 図形
        {"\xC0\x80", -2},                 // overlong
        {"\xE0\x80\x80", -3},             // overlong 3-byte
        {"\xF0\x9F\x98\x80", -4},         // 4-byte sequence counts against
        {"\x80", -1},                     // stray continuation
        {"a\xE5\x9B", 0},                 // cut off by the end: walk stops
        {"\x82\xA0", -2},                 // Shift-JIS bytes
    };
    for (const Case& c : cases) EXPECT_EQ(platform::ScoreUtf8(c.in.data(), c.in.size()), c.score) << c.in;
    // Despite the name, valid UTF-8 comes back unchanged here, and a byte that fits no sequence
    // becomes U+FFFD, written as EF BF BD.
    EXPECT_EQ(CSharp::UTF8toSJIS("\xE5\x9B\xB3"), "\xE5\x9B\xB3");
    EXPECT_EQ(CSharp::UTF8toSJIS("a\xFF"), "a\xEF\xBF\xBD");
    std::u16string w;
    // The hex escape ends at 'x' because that is no hex digit; a letter from a to f there would be
    // read as part of the escape. Four input bytes become two UTF-16 units.
    EXPECT_EQ(CSharp::AnsiToWide("\xE5\x9B\xB3x", w), 0);
    EXPECT_EQ(w.size(), 2u);
}

}  // namespace

namespace {

TEST(CliImage, DebiansMscorlibOpens) {
    // Its "#~" header has 0x0A after HeapSizes; the runtime loads it, so do we.
    const std::string path = outside::File("/usr/lib/mono/4.5/mscorlib.dll");
    ASSERT_FALSE(path.empty());
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    ImageBytes file((std::istreambuf_iterator<char>(in)), {});
    Model m = Load(file);
    EXPECT_TRUE(m.cli->Ok());
    EXPECT_EQ(PeOpenStatus, 0);
    EXPECT_GT(m.cli->RowCount(CSharp::kTypeDef), 1000u);
}

}  // namespace

namespace {

TEST(CliImage, ConvertedAssemblyNamesItsPortablePdb) {
    for (auto [name, pdb] : {std::pair{"pdb/App.exe", "C:\\build\\cs\\App.pdb"}, {"pdb/Lib.dll", "C:\\build\\cs\\Lib.pdb"}}) {
        Model m = Load(ReadFixture(name));
        ASSERT_TRUE(m.cli->Ok()) << name;
        EXPECT_EQ(m.cli->m_PdbPath, pdb);
    }
    // The PDB's root: "BSJB" and six streams, "#US" among them.
    ImageBytes p = ReadFixture("pdb/App.pdb");
    // A portable PDB has no PE frame, so its metadata root is at file offset 0 and is read
    // directly.
    platform::ByteCursor c(p.data(), p.size());
    EXPECT_EQ(c.U32LE(), 0x424A5342u);
    c.Seek(12);
    uint32_t length = c.U32LE();
    c.Seek(16 + ((length + 3) & ~3u) + 2);
    uint16_t streams = c.U16LE();
    EXPECT_EQ(streams, 6);
    std::vector<std::string> names;
    for (uint16_t i = 0; i < streams && c; ++i) {
        c.Skip(8);
        size_t at = c.offset();
        names.emplace_back(c.CString());
        // Padding is counted from the start of the name, so that position is saved before CString
        // moves the cursor. "#Pdb" takes (4 + 1 + 3) & ~3 = 8 bytes.
        c.Seek(at + ((names.back().size() + 1 + 3) & ~size_t{3}));
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "#US"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "#Pdb"), names.end());
}

}  // namespace
