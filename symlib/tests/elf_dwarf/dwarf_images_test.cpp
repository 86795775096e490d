// The analysers' section images: loadable-section counts against readelf,
// images against objcopy, and written files for alignment, NOBITS and the
// damaged cases.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "mpu_memory.h"
#include "support/dwarf_test_util.h"
#include "tests/support/outside_programs.h"

namespace {

// The flag letters are kept as readelf prints them, so a test looks for 'A', 'X' or 'W' in the
// string.
struct SectionRow {
    std::string name, type, flags;
    uint64_t size = 0;
};

// readelf -S -W; the flag column may be empty.
std::vector<SectionRow> ReadelfSections(const std::string& path) {
    std::vector<SectionRow> out;
    for (const std::string& l : Lines(Readelf("-S -W", path))) {
        const size_t close = l.find(']');
        // Section rows begin with two spaces and a bracket. The column heading does too, as
        // "[Nr]", and is dropped by name.
        if (l.find("  [") != 0 || close == std::string::npos || l.find("Nr]") != std::string::npos) continue;
        // Splitting starts behind the bracket because "[ 1]" holds a space and "[10]" does not,
        // which would shift the fields by one.
        std::istringstream in(l.substr(close + 1));
        std::vector<std::string> f{std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
        // A full row splits into name, type, address, offset, size, entry size, flags, link, info
        // and alignment. With empty flags 9 are left; the null section has no name either and
        // gives 8.
        if (f.size() < 9) continue;  // the null section
        SectionRow r;
        r.name = f[0];
        r.type = f[1];
        // readelf prints the size in hexadecimal without a prefix, hence the explicit base.
        r.size = std::strtoull(f[4].c_str(), nullptr, 16);
        // Only a row of 10 fields has flags. In a row of 9, f[6] is already the link column.
        r.flags = f.size() == 10 ? f[6] : "";
        out.push_back(r);
    }
    return out;
}

// A file that can't be opened gives an empty string and no error, so the caller checks beforehand
// that the file was produced.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DwarfImagesFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(DwarfImagesFixture, CountsAndImagesMatchReadelfAndObjcopy) {
    const std::string path = Fixture(GetParam());
    ElfUnderTest t(path);
    t.Analyse();
    int32_t all = -1, code = -1, data = -1;
    ASSERT_EQ(t->CountLoadableSections(&all, &code, &data), 0);
    int32_t wantAll = 0, wantCode = 0, wantData = 0;
    for (const SectionRow& r : ReadelfSections(path)) {
        const bool a = r.flags.find('A') != std::string::npos, x = r.flags.find('X') != std::string::npos;
        // A section is expected to count as loadable when it is allocated or executable. "AX" adds
        // to all and code, "WA" to all and data, and a plain "A" to all alone, so code and data
        // need not add up to all.
        if (!a && !x) continue;
        ++wantAll;
        wantCode += x;
        wantData += r.flags.find('W') != std::string::npos;
    }
    EXPECT_EQ(all, wantAll);
    EXPECT_EQ(code, wantCode);
    EXPECT_EQ(data, wantData);

    // The array has exactly the counted length, since LoadSectionImages reports an error when it
    // can't fill every region.
    std::vector<MpuMemRegion> regions(static_cast<size_t>(all));
    ASSERT_EQ(t->LoadSectionImages(regions.data(), all), 0);
    TempDir dir;
    const std::string bin = dir / "data.bin";
    ASSERT_TRUE(outside::Run({"objcopy", "-O", "binary", "--only-section=.data", path, bin}).Succeeded());
    const std::string want = ReadFile(bin);
    const ZpElfSecHdr* dataHdr = t->FindSectionHeaderByName(".data");
    ASSERT_NE(dataHdr, nullptr);
    bool seen = false;
    for (const MpuMemRegion& r : regions) {
        ASSERT_NE(r.image, nullptr);
        // secIndex leads from a region back to its section; the same index is used for m_secTbl
        // and m_secSubTbl.
        const ZpElfSecHdr& h = t->m_secTbl[static_cast<size_t>(r.secIndex)];
        EXPECT_EQ(r.address, h.addr);
        EXPECT_EQ(r.flags, static_cast<uint32_t>(h.flags));
        // Pointers are compared, not contents: the region must refer to the label table that the
        // section entry owns, and so must not outlive it.
        EXPECT_EQ(r.labels, t->m_secSubTbl[static_cast<size_t>(r.secIndex)].labels.get());
        // The address alone need not identify .data, as a section without file bytes can share it;
        // the type check leaves those out.
        if (r.address != dataHdr->addr || h.type != SHT_PROGBITS) continue;
        seen = true;
        EXPECT_EQ(r.size, dataHdr->size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.image), r.size), want);
    }
    // Without this the byte comparison could be skipped for every region and the test would still
    // pass.
    EXPECT_TRUE(seen);
}

INSTANTIATE_TEST_SUITE_P(Programs, DwarfImagesFixture,
                         ::testing::Values("callinf/inline-thumb.elf", "callinf/inline-x64.elf"));

// ---- written files ----

constexpr uint32_t kProgbits = 1, kNobits = 8;
// SHF_WRITE (1) together with SHF_ALLOC (2).
constexpr uint64_t kWA = 3;

// The written file stays beside its regions because their label pointers belong to the reader
// inside w.
struct Loaded {
    std::unique_ptr<WrittenElf> w;
    std::vector<MpuMemRegion> regions;
    int count = 0, load = 0;
};

// Return codes are stored, not checked, so each test asserts on count and load itself before it
// uses the regions.
Loaded Load(dw::Elf& e) {
    Loaded l;
    l.w = std::make_unique<WrittenElf>(e.Build());
    (*l.w)->PreAnalysis();
    int32_t all = 0, code = 0, data = 0;
    l.count = (*l.w)->CountLoadableSections(&all, &code, &data);
    // A negative count would turn into an enormous size_t, so it is clamped to an empty array.
    l.regions.assign(static_cast<size_t>(std::max(all, 0)), MpuMemRegion{});
    l.load = (*l.w)->LoadSectionImages(l.regions.data(), all);
    return l;
}

// Regions without an image are passed over, and nullptr means that no loaded region starts at
// exactly this address.
const MpuMemRegion* At(const Loaded& l, uint64_t address) {
    for (const MpuMemRegion& r : l.regions)
        if (r.image && r.address == address) return &r;
    return nullptr;
}

// Only NOBITS sizes round up to the alignment: 10 bytes at 8 become 16, and 2 bytes at 16 become
// 16. The 10 bytes of .data stay 10 despite their alignment of 8, and the empty .odd0 still gets
// an image of one byte.
TEST(DwarfImagesWritten, AlignmentRoundsNobitsImagesAndProgramImagesKeepTheirSize) {
    dw::Elf e(false, false, 40);
    e.Text(0x1000, 0x20);
    e.Add(".data", "0123456789", kProgbits, kWA, 0x2000).Align(8);
    e.Add(".bss", "", kNobits, kWA, 0x3000).Size(10).Align(8);
    e.Add(".tbss", "", kNobits, kWA, 0x4000).Size(2).Align(16);
    // Alignments that are no power of two align nothing.
    e.Add(".odd", "", kNobits, kWA, 0x5000).Size(10).Align(0x79000001);
    e.Add(".odd0", "", kNobits, kWA, 0x6000).Align(0x79000001);
    e.Add(".oddp", "abc", kProgbits, kWA, 0x7000).Align(0xFFFFFFFF);
    Loaded l = Load(e);
    ASSERT_EQ(l.count, 0);
    ASSERT_EQ(l.load, 0);
    struct Case {
        uint64_t address;
        uint32_t size;
        std::string bytes;
    } cases[] = {{0x2000, 10, "0123456789"},          {0x3000, 16, std::string(16, '\0')},
                 {0x4000, 16, std::string(16, '\0')}, {0x5000, 10, std::string(10, '\0')},
                 {0x6000, 1, std::string(1, '\0')},   {0x7000, 3, "abc"}};
    for (const Case& c : cases) {
        const MpuMemRegion* r = At(l, c.address);
        ASSERT_NE(r, nullptr) << std::hex << c.address;
        EXPECT_EQ(r->size, c.size);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->image), c.bytes.size()), c.bytes);
    }
}

TEST(DwarfImagesWritten, BadArgumentsAndFilesGiveTheSectionError) {
    {
        dw::Elf e(false, false, 40);
        e.Text(0x1000, 0x20);
        WrittenElf w(e.Build());
        w->PreAnalysis();
        int32_t n = 0;
        EXPECT_EQ(w->CountLoadableSections(nullptr, &n, &n), -2121);
        EXPECT_EQ(w->CountLoadableSections(&n, nullptr, &n), -2121);
        EXPECT_EQ(w->CountLoadableSections(&n, &n, nullptr), -2121);
        MpuMemRegion one;
        EXPECT_EQ(w->LoadSectionImages(nullptr, 1), -2121);
        EXPECT_EQ(w->LoadSectionImages(&one, 0), -2121);
        // More regions than sections: not all could be filled.
        std::vector<MpuMemRegion> two(2);
        EXPECT_EQ(w->LoadSectionImages(two.data(), 2), -2121);
    }
    {
        // Without an executable section opening fails; the count says so too.
        dw::Elf e(false, false, 40);
        e.Add(".data", "0123", kProgbits, kWA, 0x2000);
        WrittenElf w(e.Build());
        EXPECT_EQ(CodeOf([&] { w->PreAnalysis(); }), -2108);
        int32_t all = 0, code = 0, data = 0;
        EXPECT_EQ(w->CountLoadableSections(&all, &code, &data), -2121);
        EXPECT_EQ(code, 0);
    }
    {
        // A program section that ends beyond the file: opening refuses it,
        // and so would the images.
        dw::Elf e(false, false, 40);
        e.Text(0x1000, 0x20);
        // Four bytes are written, but the header claims 0x100000.
        e.Add(".data", "0123", kProgbits, kWA, 0x2000).Size(0x100000);
        WrittenElf w(e.Build());
        EXPECT_EQ(CodeOf([&] { w->PreAnalysis(); }), -2104);
        // Two regions match .text and .data, so the error comes from the section's extent and not
        // from a count too large, as in the first block.
        std::vector<MpuMemRegion> regions(2);
        EXPECT_EQ(w->LoadSectionImages(regions.data(), 2), -2121);
    }
}

// Where in the process an address lies: the path of its mapping, "" for
// anonymous memory.
std::string MappingOf(const void* at) {
    std::ifstream in("/proc/self/maps");
    const auto a = reinterpret_cast<uintptr_t>(at);
    for (std::string line; std::getline(in, line);) {
        uintptr_t begin = 0, end = 0;
        // The end address in a maps line is exclusive, so an address equal to it belongs to a
        // later mapping.
        if (std::sscanf(line.c_str(), "%lx-%lx", &begin, &end) != 2 || a < begin || a >= end) continue;
        const size_t slash = line.find('/');
        return slash == std::string::npos ? std::string() : line.substr(slash);
    }
    // An unmapped address must not look like anonymous memory, which gives the empty string.
    return "(none)";
}

// Code is read, never written, by the analysers: its image is the file's own
// pages, at any offset in the file, while data and small code sections stay
// copies.
// A file cut short under the code reads as zeros, as the other mapped
// sections do, instead of ending the process.
TEST(DwarfImagesWritten, CodeImagesAreTheFilesPagesAndDataImagesCopies) {
    // Sixteen pages and 6 bytes, so that the code ends inside a page and its last byte is worth
    // checking.
    std::string code(16 * 4096 + 6, '\0');
    // The step of 7 makes neighbouring bytes differ, so an image taken from a wrong offset shows
    // up in the comparison.
    for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<char>(i * 7 + 1);
    dw::Elf e(false, false, 40);
    // Flags 0x6 are SHF_ALLOC (2) and SHF_EXECINSTR (4).
    e.Add(".text", code, kProgbits, 0x6, 0x1000);
    e.Add(".init", "abcd", kProgbits, 0x6, 0x40000);
    e.Add(".data", "0123456789", kProgbits, kWA, 0x48000);
    Loaded l = Load(e);
    ASSERT_EQ(l.load, 0);
    const MpuMemRegion* text = At(l, 0x1000);
    const MpuMemRegion* init = At(l, 0x40000);
    const MpuMemRegion* data = At(l, 0x48000);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(init, nullptr);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(text->size, code.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text->image), text->size), code);
    const std::string file = l.w->dir / "w.elf";
    EXPECT_EQ(MappingOf(text->image), file);
    EXPECT_EQ(MappingOf(text->image + text->size - 1), file);
    EXPECT_EQ(MappingOf(data->image), "");
    EXPECT_EQ(MappingOf(init->image), "");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(init->image), init->size), "abcd");

    MpuMemory m(&l.w->r());
    ASSERT_EQ(m.Build(false), 0);
    uint32_t v = 0;
    // A store into code is no error and changes nothing.
    EXPECT_EQ(m.Write32(0x1004, 0xA5A5A5A5u, MPU_ACCESS_ANY), 0);
    ASSERT_EQ(m.Read32(0x1004, v, MPU_ACCESS_CODE), 0);
    uint32_t want = 0;
    // The word is little-endian, so it is put together from its highest byte down: bytes 4 to 7
    // are 0x1D, 0x24, 0x2B and 0x32, giving 0x322B241D.
    for (int i = 7; i >= 4; --i) want = want << 8 | static_cast<uint8_t>(code[i]);
    EXPECT_EQ(v, want);
    ASSERT_EQ(m.Write32(0x48000, 0x64636261, MPU_ACCESS_DATA), 0);
    ASSERT_EQ(m.Read32(0x48000, v, MPU_ACCESS_DATA), 0);
    EXPECT_EQ(v, 0x64636261u);

    // This comes last because it takes away the bytes that the checks above compare.
    ASSERT_EQ(truncate(file.c_str(), 0), 0);
    // Starting from 1 shows that the read really stored a zero. The code there began with the
    // bytes 1, 8, 15 and 22, so zero can't be the old content.
    v = 1;
    ASSERT_EQ(m.Read32(0x1000 + 12 * 4096, v, MPU_ACCESS_CODE), 0);
    EXPECT_EQ(v, 0u);
}

// The second number in statm is the resident set, counted in pages.
uint64_t ResidentBytes() {
    std::ifstream in("/proc/self/statm");
    uint64_t pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

TEST(DwarfImagesWritten, AHugeNobitsSectionCostsNoResidentMemory) {
    dw::Elf e(false, false, 40);
    e.Text(0x1000, 0x20);
    // The size is already a multiple of 8, so rounding leaves it as it is, just below the 32-bit
    // limit.
    e.Add(".bss", "", kNobits, kWA, 0x10000).Size(0xFFFFFFF0u).Align(8);
    const uint64_t before = ResidentBytes();
    Loaded l = Load(e);
    ASSERT_EQ(l.load, 0);
    const MpuMemRegion* r = At(l, 0x10000);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size, 0xFFFFFFF0u);
    // Reading the two ends touches only their pages, which keeps the measurement below meaningful.
    EXPECT_EQ(r->image[0], 0);
    EXPECT_EQ(r->image[r->size - 1], 0);
    // If resident memory has shrunk, min lowers the base, as an unsigned difference from the
    // higher one would wrap. The limit is 64 MiB.
    EXPECT_LT(ResidentBytes() - std::min(before, ResidentBytes()), 64u << 20);
}

// The analysers rewind the data to how their first run found them; that
// costs the pages written, never the image: here 4 GiB of NOBITS.
TEST(DwarfImagesWritten, RewindingAHugeNobitsImageCostsOnlyItsWrittenPages) {
    dw::Elf e(false, false, 40);
    e.Text(0x1000, 0x20);
    e.Add(".data", "0123456789", kProgbits, kWA, 0x2000);
    e.Add(".bss", "", kNobits, kWA, 0x10000).Size(0xFFFFFFF0u).Align(8);
    WrittenElf w(e.Build());
    w->PreAnalysis();
    MpuMemory m(&w.r());
    ASSERT_EQ(m.Build(false), 0);
    // .data and .bss count as data, .text does not.
    ASSERT_EQ(m.m_dataCount, 2);
    // The last whole word of .bss, at 0x10000FFEC. The sum needs 64 bits; in 32 it would wrap to
    // 0xFFEC.
    const uint64_t last = uint64_t{0x10000} + 0xFFFFFFF0u - 4;
    // Written before the first rewind: the first run's starting point.
    ASSERT_EQ(m.Write32(0x2000, 0x64636261, MPU_ACCESS_DATA), 0);
    const uint64_t before = ResidentBytes();
    for (int run = 0; run < 3; ++run) {
        // The first rewind keeps what was written before it and makes that the state to return to;
        // the later ones undo the writes made since.
        m.RewindWrites();
        uint32_t v = 1;
        EXPECT_EQ(m.Read32(0x2000, v, MPU_ACCESS_DATA), 0);
        EXPECT_EQ(v, 0x64636261u) << run;
        for (uint64_t at : {uint64_t{0x10000}, uint64_t{0x8000F000}, last}) {
            v = 1;
            EXPECT_EQ(m.Read32(at, v, MPU_ACCESS_DATA), 0);
            EXPECT_EQ(v, 0u) << std::hex << at << " run " << run;
            EXPECT_EQ(m.Write32(at, 0xA5A5A5A5u + run, MPU_ACCESS_DATA), 0);
        }
        // This replaces the top byte of the word at 0x2000, making it 0x58636261. The next run
        // reads 0x64636261 again only if the rewind restored data that differs from the file's own
        // bytes.
        ASSERT_EQ(m.Write8(0x2003, 'X', MPU_ACCESS_DATA), 0);
    }
    // The last run's writes are still in place here, so one more rewind must bring the final word
    // back from 0xA5A5A5A7 to zero.
    m.RewindWrites();
    uint32_t v = 1;
    EXPECT_EQ(m.Read32(last, v, MPU_ACCESS_DATA), 0);
    EXPECT_EQ(v, 0u);
    EXPECT_LT(ResidentBytes() - std::min(before, ResidentBytes()), 64u << 20);
}

}  // namespace
