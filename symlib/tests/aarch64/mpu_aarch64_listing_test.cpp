// AArch64 listing: code and data lines per function, queries, errors.
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <string>
#include <vector>

#include "support/fake_reader.h"
#include "logging/log.h"
#include "mpu_aarch64/mpu_aarch64.h"
#include "mpu_memory.h"
#include "zp_error.h"

namespace {

void Put32(std::vector<uint8_t>& b, uint32_t w) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
}

class Names : public A64SymbolSource {
public:
    std::map<uint64_t, std::string> at;
    const char* GetNSymName(const uint64_t* a, int32_t*, int mode) override {
        if (mode != 0) return nullptr;
        auto it = at.find(*a);
        return it == at.end() ? nullptr : it->second.c_str();
    }
};

template <class F>
int ListingCodeOf(F f) {
    try {
        f();
    } catch (const ZEPSymLibException& e) {
        return ZpErrorCode(e);
    }
    return 0;
}

// The memory image lives in the base.
class Probe : public Mpu_AArch64 {
public:
    using Mpu_AArch64::Mpu_AArch64;
    MpuMemory* Mem() { return m_pMemory.get(); }
};

// .text at base: func (3 instructions, 8 bytes of "$d"), then next function.
struct ListingProgram {
    FakeReader reader;
    Names names;
    std::unique_ptr<Mpu_AArch64> mpu;
    MpuMemRegion* region = nullptr;

    explicit ListingProgram(uint64_t base = 0x400000, std::vector<CodeMapInf> ranges = {}, std::vector<uint8_t> bytes = {},
                     uint64_t funcSize = 20) {
        reader.machine = 183;
        if (bytes.empty()) {
            Put32(bytes, 0xD503201F);  // NOP
            Put32(bytes, 0x94000002);  // BL next
            Put32(bytes, 0xD65F03C0);  // RET
            Put32(bytes, static_cast<uint32_t>(base + 0x14));
            Put32(bytes, 0);
            Put32(bytes, 0xD65F03C0);  // next: RET
        }
        if (ranges.empty()) ranges = {{1, base}, {2, base + 12}, {1, base + 20}};
        auto& sec = reader.AddSection(1, 2 | 4, base, bytes.size(), bytes);
        reader.AddNode(1, 14, base, funcSize, 1);
        reader.AddNode(2, 14, base + 20, 4, 1);
        reader.SetLabels(sec, {1, 2});
        sec.mappingSyms = std::make_shared<ZpMappingSymList>(ranges);
        names.at[base] = "func";
        names.at[base + 20] = "next";
        mpu = std::make_unique<Probe>(&reader);
        mpu->SetSymbolSource(&names);
        mpu->SetMemory();
    }
    MpuMemRegion* Region() {
        ZpSymNode n;
        reader.GetSymNodeById(1, n);
        return Memory()->FindRegion(Zp_Addr{n.address, 1});
    }
    MpuMemory* Memory();
};

MpuMemory* ListingProgram::Memory() { return static_cast<Probe*>(mpu.get())->Mem(); }

std::vector<std::string> Texts(const ZpArray<Zp_Dasm>& lines) {
    std::vector<std::string> out;
    for (const Zp_Dasm& l : lines) out.push_back(l.asmText);
    return out;
}

TEST(A64Listing, CodeThenDataOfAFunction) {
    ListingProgram p;
    ZpSymNode fn;
    p.reader.GetSymNodeById(1, fn);
    std::unique_ptr<ZpArray<Zp_Dasm>> lines(p.mpu->DisAssembleForFuncBody(fn));
    ASSERT_EQ(lines->GetSize(), 5);
    EXPECT_EQ(Texts(*lines)[0], "NOP");
    EXPECT_EQ(Texts(*lines)[1], "BL             0x40000c\t; <func+0xc>");
    EXPECT_EQ(Texts(*lines)[2], "RET");
    EXPECT_EQ(Texts(*lines)[3], "dcd\t0x00400014\t; <next>");
    EXPECT_EQ(Texts(*lines)[4], "dcd\t0x00000000");
    EXPECT_EQ((*lines)[3].addr.address, 0x40000cu);
    EXPECT_EQ((*lines)[0].codeText, "d503201f");
}

TEST(A64Listing, DataItemSizes) {
    // Data at an address ending in 2 gives a 16-bit item first; 3 bytes at an aligned address: 8-bit, then 16-bit.
    std::vector<uint8_t> bytes = {0x1F, 0x20, 0x03, 0xD5, 0xAA, 0xBB, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
    ListingProgram p(0x400000, {{1, 0x400000}, {2, 0x400004}}, bytes, 12);
    ZpSymNode fn;
    p.reader.GetSymNodeById(1, fn);
    std::unique_ptr<ZpArray<Zp_Dasm>> lines(p.mpu->DisAssembleForFuncBody(fn));
    EXPECT_EQ(Texts(*lines), (std::vector<std::string>{"NOP", "dcd\t0x2211bbaa", "dcd\t0x66554433"}));

    ZpSymNode mid = fn;  // a node starting inside the data, at an address ending in 6
    mid.address = 0x400006;
    mid.size = 6;
    lines.reset(p.mpu->DisAssembleForFuncBody(mid));
    EXPECT_EQ(Texts(*lines), (std::vector<std::string>{"dcw\t0x2211", "dcd\t0x66554433"}));

    std::vector<uint8_t> three = {0x1F, 0x20, 0x03, 0xD5, 0x0A, 0x34, 0x12};
    ListingProgram r(0x400000, {{1, 0x400000}, {2, 0x400004}}, three, 7);
    r.reader.GetSymNodeById(1, fn);
    lines.reset(r.mpu->DisAssembleForFuncBody(fn));
    EXPECT_EQ(Texts(*lines), (std::vector<std::string>{"NOP", "dcb\t0x0a", "dcw\t0x1234"}));
}

TEST(A64Listing, SectionTailAndOversizedSymbolStayInsideTheImage) {
    // A code section of 6 bytes, a symbol claiming 64: one instruction, then the 2-byte tail as data.
    std::vector<uint8_t> bytes = {0x1F, 0x20, 0x03, 0xD5, 0x34, 0x12};
    ListingProgram p(0x400000, {{1, 0x400000}}, bytes, 64);
    ZpSymNode fn;
    p.reader.GetSymNodeById(1, fn);
    std::unique_ptr<ZpArray<Zp_Dasm>> lines(p.mpu->DisAssembleForFuncBody(fn));
    EXPECT_EQ(Texts(*lines), (std::vector<std::string>{"NOP", "dcw\t0x1234"}));
}

TEST(A64Listing, RefusedWordKeepsItsAddress) {
    std::vector<uint8_t> bytes;
    Put32(bytes, 0);
    Put32(bytes, 0xD65F03C0);
    ListingProgram p(0x400000, {{1, 0x400000}}, bytes, 8);
    ZpSymNode fn;
    p.reader.GetSymNodeById(1, fn);
    std::unique_ptr<ZpArray<Zp_Dasm>> lines(p.mpu->DisAssembleForFuncBody(fn));
    ASSERT_EQ(lines->GetSize(), 2);
    EXPECT_EQ((*lines)[0].addr.address, 0x400000u);
    EXPECT_EQ((*lines)[0].asmText, "");
    EXPECT_EQ((*lines)[0].codeText, "");
}

TEST(A64Listing, SectionListingAndQueries) {
    ListingProgram p;
    MpuMemRegion* region = p.Region();
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(p.mpu->DisAssembleInSec(region), 0);
    uint64_t first = 0, last = 0;
    p.mpu->GetProgramAddressRange(first, last);
    EXPECT_EQ(first, 0x400000u);
    EXPECT_EQ(last, 0x400014u + 3);

    uint64_t prev = 0;
    EXPECT_FALSE(p.mpu->GetPrevAddr(Zp_Addr{0x400000, 0}, prev));
    EXPECT_FALSE(p.mpu->GetPrevAddr(Zp_Addr{0x500000, 0}, prev));
    EXPECT_TRUE(p.mpu->GetPrevAddr(Zp_Addr{0x400008, 0}, prev));
    EXPECT_EQ(prev, 0x400004u);

    ZpSymNode fn;
    p.reader.GetSymNodeById(1, fn);
    ZpArray<Zp_Dasm>& a = p.mpu->DisAssembleForFunc(fn);
    ZpArray<Zp_Dasm>& b = p.mpu->DisAssembleForFunc(fn);
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.GetSize(), 5);

    ZpArray<Zp_Dasm> out;
    Zp_Addr at{0x400004, 0};
    p.mpu->DisAssemble(at, 2, out, false);
    EXPECT_EQ(out.GetSize(), 2);
    EXPECT_EQ(at.address, 0x40000cu);
    ZpArray<Zp_Dasm> rest;
    Zp_Addr at2{0x400010, 0};
    EXPECT_EQ(ListingCodeOf([&] { p.mpu->DisAssemble(at2, 10, rest, false); }), -2977);
    EXPECT_EQ(rest.GetSize(), 2);  // the lines copied before the end stay
}

TEST(A64Listing, EmptyListingAndErrors) {
    ListingProgram p;
    uint64_t first = 1, last = 1;
    p.mpu->GetProgramAddressRange(first, last);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
    ZpSymNode fn;
    p.reader.GetSymNodeById(1, fn);
    EXPECT_EQ(ListingCodeOf([&] { p.mpu->DisAssembleForFunc(fn); }), -2152);

    EXPECT_EQ(p.mpu->DisAssembleInSec(nullptr), -3000);
    MpuMemRegion empty;
    EXPECT_EQ(p.mpu->DisAssembleInSec(&empty), -2121);
    uint8_t byte = 0;
    MpuMemRegion noLabels;
    noLabels.image = &byte;
    noLabels.size = 4;
    EXPECT_EQ(p.mpu->DisAssembleInSec(&noLabels), -2110);

    ZpSymNode outside;
    outside.address = 0x900000;
    outside.size = 4;
    EXPECT_EQ(ListingCodeOf([&] { delete p.mpu->DisAssembleForFuncBody(outside); }), -2977);
    ListingProgram q(0x400000, {{1, 0x400010}}, {}, 20);
    q.reader.GetSymNodeById(1, fn);
    EXPECT_EQ(ListingCodeOf([&] { delete q.mpu->DisAssembleForFuncBody(fn); }), -2109);

    Mpu_AArch64 none(nullptr);
    EXPECT_EQ(ListingCodeOf([&] { none.SetMemory(); }), -3000);
}

TEST(A64Listing, SetMemoryWithoutAStackGapBelow4GiB) {
    // One image from 0x10 to past 4 GiB: no gap below 4 GiB holds the stack.
    FakeReader reader;
    reader.machine = 183;
    auto& sec = reader.AddSection(1, 2 | 4, 0x10, 0xFFFFFFF0);
    sec.progbits = false;
    sec.noImage = true;
    std::vector<std::string> log;
    qlog::SetTestSink([&log](int, std::string_view m) { log.emplace_back(m); }, kLogInfo);
    Mpu_AArch64 mpu(&reader);
    EXPECT_EQ(ListingCodeOf([&] { mpu.SetMemory(); }), -2159);
    qlog::ResetForTest();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("[SYM] Error -2159: ", 0), 0u) << log.back();
}

TEST(A64Listing, AddressesAbove4GiBStayWhole) {
    ListingProgram p(0x100000000ULL);
    EXPECT_EQ(p.mpu->DisAssembleInSec(p.Region()), 0);
    uint64_t first = 0, last = 0;
    p.mpu->GetProgramAddressRange(first, last);
    EXPECT_EQ(first, 0x100000000ULL);
    ZpSymNode fn;
    p.reader.GetSymNodeById(1, fn);
    ZpArray<Zp_Dasm>& lines = p.mpu->DisAssembleForFunc(fn);
    ASSERT_EQ(lines.GetSize(), 5);
    EXPECT_EQ(lines[4].addr.address, 0x100000010ULL);
    EXPECT_EQ(lines[1].asmText, "BL             0x10000000c\t; <func+0xc>");
}

TEST(A64Listing, MappingSymbolsAndOptions) {
    Mpu_AArch64 mpu(nullptr);
    Elf64_Sym sym{};
    struct {
        const char* name;
        bool ok;
        int32_t kind;
    } rows[] = {{"$x", true, 1}, {"$x.foo", true, 1}, {"$d", true, 2}, {"$d.1", true, 2},
                {"$xy", false, 0}, {"$a", false, 0}, {"x", false, 0}, {nullptr, false, 0}};
    for (auto& r : rows) {
        int32_t kind = 0;
        EXPECT_EQ(mpu.IsMappingSymbol(sym, r.name, kind), r.ok) << (r.name ? r.name : "null");
        if (r.ok) {
            EXPECT_EQ(kind, r.kind);
        }
    }
    EXPECT_EQ(mpu.AdjustAddr(0x400007), 0x400004u);
    EXPECT_EQ(mpu.SetOption(0x1000), 0x80000u);
    EXPECT_STREQ(mpu.GetCpuName(), "AArch64");
    EXPECT_EQ(mpu.GetRegCount(), 32u);
    EXPECT_EQ(mpu.GetRegBytes(), 8u);
}

TEST(A64Listing, PaddingAfterAFunctionIsListedWithIt) {
    ListingProgram p(0x400000, {}, {}, 8);  // the symbol covers two words; code and data run to the next one
    EXPECT_EQ(p.mpu->DisAssembleInSec(p.Region()), 0);
    std::vector<uint64_t> addrs;
    for (const Zp_Dasm& l : p.mpu->Listing()) addrs.push_back(l.addr.address);
    EXPECT_EQ(addrs, (std::vector<uint64_t>{0x400000, 0x400004, 0x400008, 0x40000c, 0x400010, 0x400014}));
}

TEST(A64Listing, BigEndianFileGivesTheSameLines) {
    ListingProgram little;
    ListingProgram big;
    big.reader.bigEndian = true;
    big.mpu = std::make_unique<Probe>(&big.reader);
    big.mpu->SetSymbolSource(&big.names);
    big.mpu->SetMemory();
    ASSERT_EQ(little.mpu->DisAssembleInSec(little.Region()), 0);
    ASSERT_EQ(big.mpu->DisAssembleInSec(big.Region()), 0);
    ASSERT_EQ(little.mpu->Listing().size(), big.mpu->Listing().size());
    for (size_t i = 0; i < little.mpu->Listing().size(); ++i) {
        EXPECT_EQ(little.mpu->Listing()[i].asmText, big.mpu->Listing()[i].asmText);
        EXPECT_EQ(little.mpu->Listing()[i].codeText, big.mpu->Listing()[i].codeText);
    }
}

TEST(A64Listing, TwoThreadsListAtOnce) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < 4096; ++i) Put32(bytes, 0xB2000000 | ((i * 7) & 0x1FFF) << 10 | (i & 31));
    std::vector<std::string> a, b;
    auto run = [&bytes](std::vector<std::string>* out) {
        ListingProgram p(0x400000, {{1, 0x400000}}, bytes, bytes.size());
        p.mpu->DisAssembleInSec(p.Region());
        for (const Zp_Dasm& l : p.mpu->Listing()) out->push_back(l.asmText);
    };
    std::thread t1(run, &a), t2(run, &b);
    t1.join();
    t2.join();
    EXPECT_EQ(a.size(), 4096u);
    EXPECT_EQ(a, b);
}

}  // namespace
