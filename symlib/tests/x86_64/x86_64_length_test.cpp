// Instruction lengths and per-function instruction counts of the x86-64
// analyser, walked from the bytes without the dumper, against objdump's own
// decoding of the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "mpu_x86_64/mpu_x86_64.h"
#include "mpu_x86_64/x86_64_length.h"
#include "support/temp_dir.h"
#include "tests/support/outside_programs.h"
#include "zp_elf_dwarf.h"
#include "zp_str_id_map.h"

namespace {

bool ObjdumpAtHand() { return !outside::Path("objdump").empty() && !outside::Path("readelf").empty(); }

// Addresses of the instruction lines of an objdump listing (lines with a
// mnemonic; the continuation lines of long instructions have none).
std::vector<uint64_t> ObjdumpInstructionStarts(const std::string& listing) {
    static const std::regex line(R"(^\s*([0-9a-f]+):\t[0-9a-f ]+\t\S)");
    std::vector<uint64_t> out;
    std::istringstream in(listing);
    std::smatch m;
    for (std::string l; std::getline(in, l);)
        if (std::regex_search(l, m, line)) out.push_back(std::stoull(m[1], nullptr, 16));
    return out;
}

class CountingMpu : public X86_64::Mpu_X86_64 {
public:
    using Mpu_X86_64::Mpu_X86_64;
    bool Pending() const { return ListingPending(); }
};

TEST(X86Length, EncodingsDecodeToObjdumpsLengths) {
    if (!ObjdumpAtHand()) GTEST_SKIP() << "no objdump";
    // One instruction per row; the expected length is objdump's, read below.
    const std::vector<std::vector<uint8_t>> cases = {
        {0x55},                                                        // push %rbp
        {0x48, 0x89, 0xe5},                                            // mov %rsp,%rbp
        {0xf3, 0x0f, 0x1e, 0xfa},                                      // endbr64
        {0x48, 0xb8, 1, 2, 3, 4, 5, 6, 7, 8},                          // movabs $imm64,%rax
        {0xb8, 1, 2, 3, 4},                                            // mov $imm32,%eax
        {0x66, 0xb8, 1, 2},                                            // mov $imm16,%ax
        {0x48, 0xa1, 1, 2, 3, 4, 5, 6, 7, 8},                          // movabs moffs64,%rax
        {0x67, 0xa1, 1, 2, 3, 4},                                      // addr32 mov moffs32
        {0xf6, 0x07, 0x10},                                            // testb $0x10,(%rdi)
        {0xf7, 0x47, 0x08, 1, 2, 3, 4},                                // testl $imm32,0x8(%rdi)
        {0x66, 0xf7, 0x47, 0x08, 1, 2},                                // testw $imm16,0x8(%rdi)
        {0xf7, 0xd8},                                                  // neg %eax
        {0xc8, 0x10, 0x00, 0x01},                                      // enter
        {0xc2, 0x08, 0x00},                                            // ret $8
        {0x0f, 0x1f, 0x84, 0x00, 0, 0, 0, 0},                          // nopl 0x0(%rax,%rax,1)
        {0x66, 0x66, 0x2e, 0x0f, 0x1f, 0x84, 0x00, 0, 0, 0, 0},        // data16 cs nopw
        {0x48, 0x8b, 0x05, 1, 2, 3, 4},                                // mov rip-relative
        {0x8b, 0x04, 0x25, 1, 2, 3, 4},                                // mov absolute through a SIB
        {0x8b, 0x44, 0x24, 0x08},                                      // mov 0x8(%rsp),%eax
        {0x8b, 0x84, 0x24, 1, 2, 3, 4},                                // mov disp32(%rsp),%eax
        {0x69, 0xc0, 1, 2, 3, 4},                                      // imul $imm32
        {0x6b, 0xc0, 0x10},                                            // imul $imm8
        {0x0f, 0x84, 1, 2, 3, 4},                                      // je rel32
        {0x74, 0x05},                                                  // je rel8
        {0xe8, 1, 2, 3, 4},                                            // call rel32
        {0xff, 0x14, 0xc5, 1, 2, 3, 4},                                // call *disp32(,%rax,8)
        {0x3e, 0xff, 0xe0},                                            // notrack jmp *%rax
        {0xf3, 0xc3},                                                  // repz ret
        {0xf3, 0x48, 0xab},                                            // rep stos
        {0xf0, 0x48, 0x0f, 0xb1, 0x16},                                // lock cmpxchg
        {0x0f, 0xba, 0xe0, 0x05},                                      // bt $5,%eax
        {0x0f, 0xa4, 0xc2, 0x03},                                      // shld $3
        {0xf3, 0x0f, 0xb8, 0xc0},                                      // popcnt
        {0x66, 0x0f, 0x70, 0xc0, 0x1b},                                // pshufd $imm8
        {0x66, 0x0f, 0x3a, 0x0f, 0xc1, 0x08},                          // palignr $8
        {0x66, 0x0f, 0x38, 0x00, 0xc1},                                // pshufb
        {0xf2, 0x0f, 0x38, 0xf1, 0xc1},                                // crc32
        {0xf2, 0x0f, 0x10, 0x44, 0x24, 0x08},                          // movsd 0x8(%rsp),%xmm0
        {0x0f, 0xae, 0xe8},                                            // lfence
        {0x0f, 0x01, 0xd0},                                            // xgetbv
        {0x0f, 0x05},                                                  // syscall
        {0x0f, 0xc8},                                                  // bswap
        {0xc5, 0xf8, 0x77},                                            // vzeroupper
        {0xc5, 0xfd, 0x6f, 0x06},                                      // vmovdqa (%rsi),%ymm0
        {0xc4, 0xe3, 0x7d, 0x18, 0xc1, 0x01},                          // vinsertf128 $1
        {0xc4, 0xe2, 0x7d, 0x58, 0x44, 0x24, 0x08},                    // vpbroadcastd
        {0xc5, 0xf9, 0x70, 0xc0, 0x1b},                                // vpshufd $imm8
        {0x62, 0xf1, 0x7d, 0x48, 0x6f, 0x44, 0x24, 0x01},              // vmovdqa32 disp8*64
        {0x62, 0xf3, 0x7d, 0x48, 0x1b, 0xc1, 0x01},                    // vextractf32x8
        {0xd9, 0x44, 0x24, 0x04},                                      // flds 0x4(%rsp)
        {0xde, 0xc9},                                                  // fmulp
        {0xc6, 0x44, 0x24, 0x08, 0x01},                                // movb $1,0x8(%rsp)
        {0xc7, 0x44, 0x24, 0x08, 1, 2, 3, 4},                          // movl $imm32,0x8(%rsp)
        {0x48, 0xc7, 0xc0, 0xff, 0xff, 0xff, 0xff},                    // mov $-1,%rax
        {0x8f, 0x00},                                                  // pop (%rax)
        {0xe3, 0x02},                                                  // jrcxz
        {0x66, 0x66, 0x48, 0xe8, 1, 2, 3, 4},                          // data16 data16 rex.W call (TLS)
        {0x66, 0xe8, 1, 2},                                            // callw
        {0x66, 0x0f, 0x84, 1, 2},                                      // je rel16
        {0x66, 0x48, 0x81, 0xc0, 1, 2, 3, 4},                          // add $imm32,%rax despite 66
    };
    TempDir tmp;
    std::string bytes;
    std::vector<uint64_t> starts;
    for (const auto& c : cases) {
        starts.push_back(bytes.size());
        bytes.append(c.begin(), c.end());
    }
    const std::string file = tmp / "code.bin";
    {
        std::ofstream out(file, std::ios::binary);
        out << bytes;
    }
    const std::vector<uint64_t> theirs = ObjdumpInstructionStarts(
        outside::Output({"objdump", "-D", "-b", "binary", "-m", "i386:x86-64", file}));
    ASSERT_EQ(theirs, starts) << "objdump does not decode the table one row an instruction; the table is wrong";
    for (size_t k = 0; k < cases.size(); ++k) {
        const size_t ours = X86_64::InstructionLength(cases[k].data(), cases[k].size());
        EXPECT_EQ(ours, cases[k].size()) << "row " << k << " at offset " << starts[k]
                                         << ": objdump decodes " << cases[k].size() << " bytes";
        // Cut one byte short, the instruction is not whole.
        EXPECT_EQ(X86_64::InstructionLength(cases[k].data(), cases[k].size() - 1), 0u) << "row " << k;
    }
}

TEST(X86Length, BytesThatAreNoSureInstructionAreLeftToTheListing) {
    const std::vector<std::vector<uint8_t>> cases = {
        {0x06},              // push %es: undefined in 64-bit mode
        {0x0f, 0x0f, 0xc0, 0x9e},  // 3DNow!
        {0x8f, 0xe8, 0x78, 0xc2, 0xc0, 0x01},  // XOP
        {0x48, 0x66, 0x90},  // REX before another prefix
        {0x0f, 0x26},        // undefined two-byte opcode
    };
    for (size_t k = 0; k < cases.size(); ++k)
        EXPECT_EQ(X86_64::InstructionLength(cases[k].data(), cases[k].size()), 0u) << "row " << k;
}

// Every function of real gcc output: the count walked from the bytes is the
// number of instruction lines objdump -d prints in the function's range, and
// the walk runs no dumper.
TEST(X86Length, FunctionCountsEqualObjdumpsLinesWithoutRunningIt) {
    if (!ObjdumpAtHand()) GTEST_SKIP() << "no objdump";
    for (const std::string rel : {"x86_64/c-O2.elf", "x86_64/cpp-O2.elf", "x86_64/pie-cpp-O2.elf",
                                  "x86_64/hotcold-O2.elf", "x86_64/c-O0.elf", "x86_64/pointer.so"}) {
        SCOPED_TRACE(rel);
        const std::string path = std::string(QUARRIN_FIXTURES) + "/" + rel;
        const std::vector<uint64_t> lines = ObjdumpInstructionStarts(outside::Output({"objdump", "-d", path}));
        ASSERT_FALSE(lines.empty());

        CZpStrIdMap types{kZpTypeIdBase}, names{kZpNameIdBase}, attrs{kZpAttrIdBase}, paths{kZpPathIdBase};
        CZpElfDwarf reader(path);
        reader.SetStrIdMaps(&types, &names, &attrs, &paths);
        reader.PreAnalysis();
        reader.MakeSecSymNode();
        reader.ReadSymtabSection();
        reader.MakeAddrSymIdBiMap();
        Mpu_Generic::SetDumperSetting("objdump", outside::Path("objdump"));
        CountingMpu mpu(&reader);
        ASSERT_TRUE(mpu.MakeDisAssembleData(std::u16string(path.begin(), path.end())));

        // Twice, as the open counts: the second answers are those of the walk.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass ? "second count" : "first count");
            size_t functions = 0;
            for (const auto& [id, node] : reader.LabelNodes()) {
                if ((node.kind != 16 && node.kind != 17) || node.size == 0) continue;
                const char* name = names.IdToStr(node.nameId);
                const auto from = std::lower_bound(lines.begin(), lines.end(), node.address);
                const auto to = std::lower_bound(lines.begin(), lines.end(), node.address + node.size);
                if (from == to) continue;  // not in a section objdump lists
                int64_t count = -1;
                ASSERT_TRUE(mpu.CountFuncAsmLines(node, count)) << (name ? name : "?") << " not walked";
                EXPECT_EQ(count, to - from) << (name ? name : "?") << " at 0x" << std::hex << node.address
                                            << ": objdump -d lists " << std::dec << (to - from) << " instructions";
                ++functions;
            }
            EXPECT_GT(functions, 3u);
        }
        EXPECT_TRUE(mpu.Pending()) << "counting ran the dumper";
        Mpu_Generic::SetDumperSetting("objdump", "");
    }
}

}  // namespace
