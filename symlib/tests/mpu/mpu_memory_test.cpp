#include <gtest/gtest.h>

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_reader.h"
#include "mpu_memory.h"
#include "tests/support/outside_programs.h"

namespace {

enum Op { R8, R16, R32, R64, W8, W16, W32, W64 };

struct Image {
    FakeReader reader;
    MpuMemory memory{nullptr};
};

// Code at 0x100 (section 1) and 0x400 (section 3); data at 0x1000, 0x2000,
// 0x3000, and one whose end wraps past 2^64.
void Fill(FakeReader& r) {
    r.AddSection(1, 6, 0x100, 0x10, {0xC3, 0x90, 0x90, 0x90, 0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0, 0, 0, 0, 0});
    r.AddSection(2, 3, 0x1000, 8, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    r.AddSection(3, 6, 0x400, 0x10, std::vector<uint8_t>(0x10, 0xCC));
    r.AddSection(4, 2, 0x2000, 4, {0x12, 0x34, 0x56, 0x78});
    r.AddSection(5, 3, 0x3000, 0x10, std::vector<uint8_t>(0x10));
    r.AddSection(6, 3, 0xFFFFFFFFFFFFFFF8ull, 0x10, std::vector<uint8_t>(0x10, 0xEE));
    r.AddSection(7, 0, 0x5000, 0x10, std::vector<uint8_t>(0x10));  // not loadable
}

int Do(MpuMemory& m, Op op, uint64_t address, int type, uint64_t in, uint64_t& out) {
    int rc = 0;
    switch (op) {
    case R8: { uint8_t v = 0xAB; rc = m.Read8(address, v, type); out = v; break; }
    case R16: { uint16_t v = 0xABAB; rc = m.Read16(address, v, type); out = v; break; }
    case R32: { uint32_t v = 0xABABABAB; rc = m.Read32(address, v, type); out = v; break; }
    case R64: { uint64_t v = 0xAB; rc = m.Read64(address, v, type); out = v; break; }
    case W8: rc = m.Write8(address, static_cast<uint8_t>(in), type); break;
    case W16: rc = m.Write16(address, static_cast<uint16_t>(in), type); break;
    case W32: rc = m.Write32(address, static_cast<uint32_t>(in), type); break;
    case W64: rc = m.Write64(address, in, type); break;
    }
    return rc;
}

TEST(MpuMemory, AccessTable) {
    struct Row {
        const char* what;
        bool bigEndian;
        Op op;
        uint64_t address;
        int type;
        uint64_t value;  // written, or expected when read
        int rc;
        Op checkOp;  // read after the access (R64 at checkAt, type 0)
        uint64_t checkAt;
        uint64_t checkValue;
    };
    const Row rows[] = {
        {"read32 rounds down", false, R32, 0x1002, 0, 0x04030201, 0, R8, 0x1002, 0x03},
        {"write32 does not round", false, W32, 0x1002, 2, 0xAABBCCDD, 0, R64, 0x1000, 0x0807AABBCCDD0201},
        {"read16 at last byte", false, R16, 0x1007, 0, 0, -2157, R8, 0x1007, 0x08},
        {"read8 at last byte", false, R8, 0x1007, 2, 0x08, 0, R8, 0x1007, 0x08},
        {"type-1 write to code", false, W32, 0x104, 1, 0xFFFFFFFF, 0, R32, 0x104, 0x44332211},
        {"type-0 write to code", false, W8, 0x100, 0, 0x00, 0, R8, 0x100, 0xC3},
        {"type-1 write to data", false, W32, 0x1000, 1, 0xFFFFFFFF, -2158, R32, 0x1000, 0x04030201},
        {"type-2 write to code", false, W32, 0x100, 2, 0xFFFFFFFF, -2158, R8, 0x100, 0xC3},
        {"type-2 read of code", false, R8, 0x100, 2, 0, -2157, R8, 0x100, 0xC3},
        {"type-1 read of data", false, R8, 0x1000, 1, 0, -2157, R8, 0x1000, 0x01},
        {"type-1 read of code", false, R32, 0x100, 1, 0x909090C3, 0, R8, 0x100, 0xC3},
        {"read-only data reads", false, R32, 0x2000, 0, 0x78563412, 0, R8, 0x2000, 0x12},
        {"big-endian word", true, R32, 0x2000, 0, 0x12345678, 0, R8, 0x2003, 0x78},
        {"big-endian halfword unaligned", true, R16, 0x2001, 2, 0x3456, 0, R8, 0x2001, 0x34},
        {"write64 upper half, LE", false, W64, 0x3000, 0, 0x123456789ABCDEF0, 0, R64, 0x3000, 0x123456789ABCDEF0},
        {"write64 upper half, BE", true, W64, 0x3001, 2, 0x123456789ABCDEF0, 0, R64, 0x3001, 0x123456789ABCDEF0},
        {"big-endian write order", true, W32, 0x3000, 2, 0x11223344, 0, R8, 0x3000, 0x11},
        {"read64 unaligned", false, R64, 0x1000, 0, 0x0807060504030201, 0, R8, 0x1000, 0x01},
        {"read64 past region", false, R64, 0x1001, 0, 0, -2157, R8, 0x1001, 0x02},
        {"unmapped read", false, R32, 0x8000, 0, 0, -2157, R8, 0x1000, 0x01},
        {"unmapped write", false, W8, 0x8000, 0, 0, -2158, R8, 0x1000, 0x01},
        {"not-loadable section", false, R8, 0x5000, 0, 0, -2157, R8, 0x1000, 0x01},
        {"access type 5 read", false, R32, 0x1000, 5, 0, -2157, R8, 0x1000, 0x01},
        {"access type 5 write", false, W32, 0x1000, 5, 0, -2158, R8, 0x1000, 0x01},
        {"negative type read", false, R8, 0x1000, -1, 0, -2157, R8, 0x1000, 0x01},
        {"negative type write", false, W8, 0x1000, -1, 0, -2158, R8, 0x1000, 0x01},
        {"read in the last bytes below 2^64", false, R32, 0xFFFFFFFFFFFFFFFCull, 0, 0xEEEEEEEE, 0, R8, 0x1000, 0x01},
        {"read running past 2^64", false, R64, 0xFFFFFFFFFFFFFFFCull, 0, 0, -2157, R8, 0x1000, 0x01},
        {"write running past 2^64", false, W64, 0xFFFFFFFFFFFFFFFCull, 2, 1, -2158, R8, 0xFFFFFFFFFFFFFFFFull, 0xEE},
    };
    for (const Row& row : rows) {
        FakeReader reader;
        reader.bigEndian = row.bigEndian;
        Fill(reader);
        MpuMemory m(&reader);
        ASSERT_EQ(m.Build(false), 0);
        uint64_t got = 0;
        EXPECT_EQ(Do(m, row.op, row.address, row.type, row.value, got), row.rc) << row.what;
        if (row.op <= R64) {
            EXPECT_EQ(got, row.rc == 0 ? row.value : 0) << row.what << ": value after the read";
        }
        uint64_t check = 0;
        EXPECT_EQ(Do(m, row.checkOp, row.checkAt, 0, 0, check), 0) << row.what;
        EXPECT_EQ(check, row.checkValue) << row.what << ": contents afterwards";
    }
}

TEST(MpuMemory, BuildSortsRegionsIntoTheirLists) {
    FakeReader reader;
    Fill(reader);
    reader.AddSection(8, 7, 0x6000, 4, {1, 2, 3, 4});  // writable code
    MpuMemory m(&reader);
    m.Build(true);
    EXPECT_TRUE(m.m_codeBigEndian);
    EXPECT_FALSE(m.m_bigEndian);
    EXPECT_EQ(m.m_nMemcnt, 7);
    ASSERT_EQ(m.exec_num, 3);
    EXPECT_EQ(m.m_execRegions[0]->secIndex, 1);
    EXPECT_EQ(m.m_execRegions[1]->secIndex, 3);
    EXPECT_EQ(m.m_execRegions[2]->secIndex, 8);
    ASSERT_EQ(m.m_dataCount, 4);
    EXPECT_EQ(m.writeMemcnt, 4);
    EXPECT_TRUE(m.IsWritableAddr(0x6003));
    EXPECT_TRUE(m.IsWritableAddr(0x1000));
    EXPECT_FALSE(m.IsWritableAddr(0x2000));
    EXPECT_FALSE(m.IsWritableAddr(0x100));

    m.Build(false);  // loads once; only the code order changes
    EXPECT_FALSE(m.m_codeBigEndian);
    EXPECT_EQ(reader.loadCalls, 1);

    uint8_t old = 0;
    EXPECT_EQ(m.SwapByte(0x1000, 0xFF, old), 0);
    EXPECT_EQ(old, 0x01);
    uint8_t now = 0;
    m.Read8(0x1000, now, 2);
    EXPECT_EQ(now, 0xFF);
    EXPECT_EQ(m.SwapByte(0x100, 0x00, old), 0);
    EXPECT_EQ(old, 0xC3);
    m.Read8(0x100, now, 1);
    EXPECT_EQ(now, 0xC3) << "code is never changed";
    EXPECT_EQ(m.SwapByte(0x9000, 0x00, old), -2157);
}

TEST(MpuMemory, FindRegionSearchesCodeByAddressOrSection) {
    FakeReader reader;
    Fill(reader);
    MpuMemory m(&reader);
    m.Build(false);
    struct Case {
        Zp_Addr at;
        int32_t secIndex;  // 0: none
    } cases[] = {
        {{0x100, 0}, 1}, {{0x40F, 0}, 3}, {{0x410, 0}, 0}, {{0x1000, 0}, 0},
        {{0x9999, 3}, 3}, {{0x100, 2}, 0},  // section 2 is data
    };
    for (const Case& c : cases) {
        MpuMemRegion* r = m.FindRegion(c.at);
        EXPECT_EQ(r ? r->secIndex : 0, c.secIndex) << std::hex << c.at.address << "/" << c.at.space;
    }
}

TEST(MpuMemory, StackGoesIntoTheFirstStrictlyLargerGap) {
    struct Case {
        uint32_t size;
        int rc;
        uint64_t base;
    } cases[] = {{0x80, 0, 0x100}, {0xFF, 0, 0x100}, {0x100, 0, 0x240}};
    for (const Case& c : cases) {
        FakeReader reader;
        reader.AddSection(2, 3, 0x200, 0x40);
        reader.AddSection(1, 6, 0x0, 0x100);
        MpuMemory m(&reader);
        m.Build(false);
        uint64_t base = 0;
        EXPECT_EQ(m.MakeStack(base, c.size), c.rc) << std::hex << c.size;
        if (c.rc != 0) continue;
        EXPECT_EQ(base, c.base) << std::hex << c.size;
        ASSERT_TRUE(m.m_stack);
        EXPECT_EQ(m.m_stack->address, c.base);
        EXPECT_EQ(m.m_stack->size, c.size);
        EXPECT_EQ(m.m_stack->flags, 3u);
        EXPECT_EQ(m.m_stack->secIndex, 0);
        uint8_t v;
        EXPECT_EQ(m.Read8(c.base, v, 0), -2157) << "the stack belongs to none of the lists";
    }

    // Above the last section the stack must end by 4 GiB.
    for (auto [size, rc] : {std::pair<uint32_t, int>{0xFF, 0}, {0x100, -2157}}) {
        FakeReader high;
        high.AddSection(1, 6, 0x0, 0xFFFFFF00u).noImage = true;
        MpuMemory m(&high);
        m.Build(false);
        uint64_t base = 0;
        EXPECT_EQ(m.MakeStack(base, size), rc) << std::hex << size;
        if (rc == 0) {
            EXPECT_EQ(base, 0xFFFFFF00u);
        }
    }

    FakeReader none;
    none.AddSection(1, 3, 0x1000, 0x10);  // no executable section
    MpuMemory empty(&none);
    empty.Build(false);
    EXPECT_EQ(empty.m_nMemcnt, 0);
    uint64_t base = 0;
    EXPECT_EQ(empty.MakeStack(base, 0x80), -2157);
    uint8_t v;
    EXPECT_EQ(empty.Read8(0x1000, v, 0), -2157);
}

// ---- the x86-64 fixture against readelf ----

struct ElfSection {
    std::string name;
    Elf64_Shdr header;
};

std::vector<ElfSection> ReadSections(const std::vector<uint8_t>& file) {
    std::vector<ElfSection> out;
    if (file.size() < sizeof(Elf64_Ehdr)) return out;
    Elf64_Ehdr eh;
    std::memcpy(&eh, file.data(), sizeof eh);
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shoff + uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr) > file.size())
        return out;
    std::vector<Elf64_Shdr> headers(eh.e_shnum);
    std::memcpy(headers.data(), file.data() + eh.e_shoff, eh.e_shnum * sizeof(Elf64_Shdr));
    const Elf64_Shdr& names = headers.at(eh.e_shstrndx);
    for (const Elf64_Shdr& h : headers) {
        std::string name;
        for (uint64_t p = names.sh_offset + h.sh_name; p < file.size() && file[p]; ++p) name += char(file[p]);
        out.push_back({name, h});
    }
    return out;
}

// (address, byte) pairs of a section as readelf -x prints them.
std::vector<std::pair<uint64_t, uint8_t>> ReadelfHex(const std::string& path, const std::string& section) {
    std::vector<std::pair<uint64_t, uint8_t>> out;
    std::istringstream text(outside::Output({"readelf", "-x", section, path}));
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("  0x", 0) != 0) continue;
        size_t end = line.find(' ', 4);
        uint64_t address = std::stoull(line.substr(4, end - 4), nullptr, 16);
        std::string hex;
        for (char ch : line.substr(end + 1, 35))
            if (ch != ' ') hex += ch;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            out.push_back({address++, static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16))});
    }
    return out;
}

TEST(MpuMemory, X86FixtureDataMatchesReadelf) {
    const std::string path = std::string(QUARRIN_FIXTURES) + "/x86_64/c-O0.elf";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "fixture missing: " << path;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    FakeReader reader;
    const Elf64_Shdr* data = nullptr;
    const Elf64_Shdr* bss = nullptr;
    const Elf64_Shdr* text = nullptr;
    const std::vector<ElfSection> sections = ReadSections(file);
    for (size_t i = 0; i < sections.size(); ++i) {
        const Elf64_Shdr& h = sections[i].header;
        if (!(h.sh_flags & (SHF_ALLOC | SHF_EXECINSTR))) continue;
        std::vector<uint8_t> bytes;
        if (h.sh_type == SHT_PROGBITS) bytes.assign(file.begin() + h.sh_offset, file.begin() + h.sh_offset + h.sh_size);
        auto& s = reader.AddSection(static_cast<int32_t>(i), static_cast<uint32_t>(h.sh_flags), h.sh_addr, h.sh_size,
                                    std::move(bytes));
        s.align = h.sh_addralign;
        s.progbits = h.sh_type == SHT_PROGBITS;
        if (sections[i].name == ".data") data = &h;
        if (sections[i].name == ".bss") bss = &h;
        if (sections[i].name == ".text") text = &h;
    }
    ASSERT_TRUE(data && bss && text);
    MpuMemory m(&reader);
    m.Build(false);

    const auto oracle = ReadelfHex(path, ".data");
    ASSERT_EQ(oracle.size(), data->sh_size);
    ASSERT_EQ(oracle.front().first, data->sh_addr);
    size_t words = 0;
    for (size_t i = 0; i + 4 <= oracle.size(); i += 4) {
        if (oracle[i].first % 4 != 0) continue;
        const uint32_t expected = oracle[i].second | oracle[i + 1].second << 8 | oracle[i + 2].second << 16 |
                                  uint32_t(oracle[i + 3].second) << 24;
        uint32_t got = 0;
        EXPECT_EQ(m.Read32(oracle[i].first, got, MPU_ACCESS_ANY), 0) << std::hex << oracle[i].first;
        EXPECT_EQ(got, expected) << std::hex << oracle[i].first;
        ++words;
    }
    EXPECT_GT(words, 0u);

    for (uint64_t a = bss->sh_addr & ~uint64_t{3}; a + 4 <= bss->sh_addr + bss->sh_size; a += 4) {
        uint32_t got = 1;
        EXPECT_EQ(m.Read32(a, got, MPU_ACCESS_DATA), 0) << std::hex << a;
        EXPECT_EQ(got, 0u) << std::hex << a;
    }

    uint32_t word = 0;
    EXPECT_EQ(m.Read32(text->sh_addr, word, MPU_ACCESS_DATA), -2157);
    EXPECT_EQ(m.Read32(text->sh_addr, word, MPU_ACCESS_CODE), 0);
    uint32_t fromFile;
    std::memcpy(&fromFile, file.data() + text->sh_offset, 4);
    EXPECT_EQ(word, fromFile);
}

}  // namespace
