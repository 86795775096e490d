// AArch64 listing of tests/fixtures/a64/listing.elf through the ELF reader:
// code and data lines, annotations from the reader's symbols, queries, and
// the big-endian link of the same source.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mpu_aarch64_elf_images.h"
#include "zp_error.h"

namespace {

std::string ElfFixture(const char* name) { return std::string(QUARRIN_FIXTURES) + "/a64/" + name; }

template <class F>
int ElfCodeOf(F f) {
    try {
        f();
    } catch (const ZEPSymLibException& e) {
        return ZpErrorCode(e);
    }
    return 0;
}

struct Listed : A64OpenedElf {
    explicit Listed(const char* file) : A64OpenedElf(ElfFixture(file)) {
        for (MpuMemRegion* r : CodeRegions()) EXPECT_EQ(mpu->DisAssembleInSec(r), 0);
    }
    ZpSymNode Node(const std::string& name) {
        for (const auto& [id, n] : reader->LabelNodes()) {
            const char* t = names.IdToStr(n.nameId);
            if (t && name == t) return n;
        }
        ADD_FAILURE() << "no symbol " << name;
        return {};
    }
};

TEST(A64ListingElf, LinesOfEveryFunctionAndTheirData) {
    Listed f("listing.elf");
    const std::string longName = "n" + std::string(599, 'x');
    // a 600-byte name: cut to 510 bytes, then "..", then ">"
    const std::string cut = "<" + longName.substr(0, 510) + "..>";
    const std::vector<std::pair<uint64_t, std::string>> want = {
        {0x400000, "NOP"},
        {0x400004, "BL             0x400014\t; <half>"},
        {0x400008, "RET"},
        {0x40000c, "dcd\t0x00400014\t; <half>"},
        {0x400010, "dcd\t0x00000000"},
        {0x400014, "NOP"},
        {0x400018, "dcw\t0xbbaa"},  // two bytes left before the next symbol
        {0x40001a, "dcw\t0x2211"},  // an object starting at an address ending in 2
        {0x40001c, "dcd\t0x66554433"},
        {0x400020, "RET"},
        {0x400024, "NOP"},  // alignment padding, listed with the function before it
        {0x400028, "NOP"},
        {0x40002c, "NOP"},
        {0x400030, ""},  // refused word: its address, no text
        {0x400034, "RET"},
        {0x400038, "B              0x400038\t; <branches>"},
        {0x40003c, "B              0x400040\t; <branches+0x8>"},  // "inner" starts there
        {0x400040, "BL             0x400000\t; <code_data>"},
        {0x400044, "BL             0x400004\t; <code_data+0x4>"},
        {0x400048, "B              0x3ff048"},  // outside every symbol: no comment
        {0x40004c, "BL             0x400054\t; " + cut},
        {0x400050, "RET"},
        {0x400054, "RET"},
        {0x400058, "NOP"},
        {0x40005c, "dcb\t0x0a"},  // three bytes ending the section: 8-bit, then 16-bit
        {0x40005d, "dcw\t0x1234"},
    };
    std::vector<std::pair<uint64_t, std::string>> got;
    for (const Zp_Dasm& l : f.mpu->Listing()) got.emplace_back(l.addr.address, l.asmText);
    EXPECT_EQ(got, want);
    for (const Zp_Dasm& l : f.mpu->Listing()) EXPECT_EQ(l.asmText.find("@tgm@"), std::string::npos);
    EXPECT_EQ(f.mpu->Listing()[13].codeText, "");
    EXPECT_EQ(f.mpu->Listing()[0].codeText, "d503201f");
}

TEST(A64ListingElf, Queries) {
    Listed f("listing.elf");
    uint64_t first = 0, last = 0;
    f.mpu->GetProgramAddressRange(first, last);
    EXPECT_EQ(first, 0x400000u);
    EXPECT_EQ(last, 0x40005du + 3);

    uint64_t prev = 0;
    EXPECT_FALSE(f.mpu->GetPrevAddr(Zp_Addr{0x400000, 0}, prev));
    EXPECT_FALSE(f.mpu->GetPrevAddr(Zp_Addr{0x400060, 0}, prev));
    EXPECT_TRUE(f.mpu->GetPrevAddr(Zp_Addr{0x40001a, 0}, prev));
    EXPECT_EQ(prev, 0x400018u);

    const ZpSymNode codeData = f.Node("code_data");
    ZpArray<Zp_Dasm>& a = f.mpu->DisAssembleForFunc(codeData);
    EXPECT_EQ(&a, &f.mpu->DisAssembleForFunc(codeData));
    std::vector<std::string> texts;
    for (const Zp_Dasm& l : a) texts.push_back(l.asmText);
    EXPECT_EQ(texts, (std::vector<std::string>{"NOP", "BL             0x400014\t; <half>", "RET",
                                               "dcd\t0x00400014\t; <half>", "dcd\t0x00000000"}));

    ZpArray<Zp_Dasm> out;
    Zp_Addr at{0x400054, 0};
    EXPECT_EQ(ElfCodeOf([&] { f.mpu->DisAssemble(at, 10, out, false); }), -2977);
    ASSERT_EQ(out.GetSize(), 4);  // the lines up to the end stay in out
    EXPECT_EQ(out[3].addr.address, 0x40005du);
}

// A call into a shared library goes to a PLT entry that no symbol names:
// the listing labels it as objdump does (its committed listing of the file).
TEST(A64ListingElf, CallsIntoTheSharedLibraryNameTheirPltEntry) {
    // Its .plt has no function symbols to list: the sections are listed as they come.
    A64OpenedElf f(ElfFixture("c-O2.elf"));
    for (MpuMemRegion* r : f.CodeRegions()) f.mpu->DisAssembleInSec(r);
    std::ifstream table(ElfFixture("c-O2.objdump.tsv"));
    std::string row;
    int calls = 0;
    while (std::getline(table, row)) {
        const size_t open = row.rfind('<'), close = row.rfind("@plt>");
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        const uint64_t address = std::stoull(row.substr(0, row.find('\t')), nullptr, 16);
        ZpArray<Zp_Dasm> out;
        Zp_Addr at{address, 0};
        f.mpu->DisAssemble(at, 1, out, false);
        ASSERT_EQ(out.GetSize(), 1) << row;
        const std::string label = "; " + row.substr(open);
        const std::string text = out[0].asmText;
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), label.size())), label) << row;
        ++calls;
    }
    EXPECT_GT(calls, 0);  // the file calls the C library's start-up
}

TEST(A64ListingElf, BigEndianLinkGivesTheSameInstructionLines) {
    Listed little("listing.elf");
    Listed big("listing-be.elf");
    ASSERT_TRUE(big.reader->IsBigEndian());
    // The listings are copies: held here, not read through temporaries.
    const auto littleLines = little.mpu->Listing(), bigLines = big.mpu->Listing();
    ASSERT_EQ(littleLines.size(), bigLines.size());
    for (size_t i = 0; i < littleLines.size(); ++i) {
        const Zp_Dasm& l = littleLines[i];
        const Zp_Dasm& b = bigLines[i];
        EXPECT_EQ(l.addr.address, b.addr.address);
        if (l.asmText.rfind("dc", 0) == 0) continue;  // literal data is stored in the file's byte order
        EXPECT_EQ(l.asmText, b.asmText) << std::hex << l.addr.address;
        EXPECT_EQ(l.codeText, b.codeText) << std::hex << l.addr.address;
    }
}

}  // namespace
