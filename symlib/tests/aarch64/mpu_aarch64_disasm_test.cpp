// AArch64 decoder: golden lines, decode results, annotation, data items, text helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "a64_objdump_text.h"
#include "mpu_aarch64/mpu_aarch64_disasm.h"
#include "mpu_aarch64/mpu_aarch64_text.h"
#include "tests/support/objdump_images.h"

namespace {

// Symbols by start address; "containing" answers from [start, start + size).
class FakeSymbols : public A64SymbolSource {
public:
    struct Sym {
        std::string name;
        uint64_t size;
    };
    std::map<uint64_t, Sym> syms;
    const char* GetNSymName(const uint64_t* address, int32_t* offset, int mode) override {
        if (mode == 0) {
            auto it = syms.find(*address);
            return it == syms.end() ? nullptr : it->second.name.c_str();
        }
        auto it = syms.upper_bound(*address);
        if (it == syms.begin()) return nullptr;
        --it;
        if (*address >= it->first + it->second.size) return nullptr;
        *offset = static_cast<int32_t>(*address - it->first);
        return it->second.name.c_str();
    }
};

struct Golden {
    uint32_t word;
    uint64_t address;
    const char* text;
};

std::string Line(uint32_t word, uint64_t address = 0x400000, int* rc = nullptr, A64SymbolSource* syms = nullptr,
                 const ZpSymNode* fn = nullptr, const char* fnName = nullptr, std::string* code = nullptr) {
    AArch64_DisASM d(syms, 0, false);
    if (fn) d.SetCode(fn, fnName);
    Zp_Dasm line;
    line.asmText = "untouched";
    uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
                        static_cast<uint8_t>(word >> 24)};
    const int r = d.Decode(line, bytes, &address);
    if (rc) *rc = r;
    if (code) *code = line.codeText;
    return line.asmText;
}

// Golden lines whose text differs from objdump's beyond the normaliser, and why.
const std::map<uint32_t, const char*>& GoldenDifferences() {
    static const std::map<uint32_t, const char*> known = {
        {0x0F08A420, "SSHLL keeps its #0: the decoder has no SXTL/UXTL alias"},
        {0x17FFFFFF, "a branch target that would pass below address 0 stays at the instruction"},
    };
    return known;
}

// Every golden line against objdump of the same word at the same address:
// the lines are held by objdump, not only by what the decoder wrote once.
void HoldAgainstObjdump(const std::vector<Golden>& rows) {
    std::map<uint64_t, std::vector<const Golden*>> runs;  // one objdump run per address
    for (const Golden& g : rows) runs[g.address].push_back(&g);
    for (const auto& [address, group] : runs) {
        std::vector<std::string> images;
        for (const Golden* g : group) {
            std::string bytes;
            for (int i = 0; i < 4; ++i) bytes += static_cast<char>((g->word >> (8 * i)) & 0xff);
            images.push_back(bytes);
        }
        const auto texts = outside::ObjdumpImages({"-m", "aarch64"}, address, images);
        ASSERT_EQ(texts.size(), group.size());
        for (size_t i = 0; i < group.size(); ++i) {
            const Golden& g = *group[i];
            const std::string theirs = texts[i].empty() ? "(nothing)" : texts[i][0];
            if (a64text::Normalise(g.text, false) == a64text::Normalise(theirs, true)) continue;
            if (GoldenDifferences().count(g.word)) continue;
            ADD_FAILURE() << "0x" << std::hex << g.word << " at 0x" << g.address
                          << ": the golden line differs from objdump's for the same word (objdump is the reference; "
                             "case, blanks, number forms and comments are evened out first)\n ours:    "
                          << g.text << "\n objdump: " << theirs << "\n compared: " << a64text::Normalise(g.text, false)
                          << " / " << a64text::Normalise(theirs, true);
        }
    }
}

TEST(A64Disasm, GoldenLines) {
    const Golden rows[] = {
        {0xD503201F, 0x400000, "NOP"},
        {0xD503203F, 0x400000, "YIELD"},
        {0xD65F03C0, 0x400000, "RET"},
        {0xD65F0020, 0x400000, "RET            x1"},
        {0xAA0103E0, 0x400000, "MOV            x0,x1"},
        {0x910003E0, 0x400000, "MOV            x0,sp"},
        {0x8B2063E0, 0x400000, "ADD            x0,sp,x0"},
        {0x8B214020, 0x400000, "ADD            x0,x1,w1,UXTW"},
        {0x52800140, 0x400000, "MOV            w0,#0x000a"},
        {0xD2800120, 0x400000, "MOV            x0,#9"},
        {0xD2800000, 0x400000, "MOV            x0,#0x0"},
        {0x92800000, 0x400000, "MOV            x0,#-1"},
        {0x92A00020, 0x400000, "MOV            x0,#0xfffffffffffeffff"},
        {0x32001FE0, 0x400000, "ORR            w0,wzr,#0xff"},
        {0xB200F3E0, 0x400000, "MOV            x0,#0x5555555555555555"},
        {0x1E6E1000, 0x400000, "FMOV           d0,#1.00000000"},
        {0x6F04E420, 0x400000, "MOVI           v0.2D,#&FF000000000000FF"},
        {0x0F08A420, 0x400000, "SSHLL          v0.8H,v1.8B,#0"},
        {0x4C40601E, 0x400000, "LD1            {v30.16B,v31.16B,v0.16B},[x0]"},
        {0x4C406001, 0x400000, "LD1            {v1.16B-v3.16B},[x0]"},
        {0xD518F000, 0x400000, "MSR            S3_0_C15_C0_0,x0"},
        {0xD5330500, 0x400000, "MRS            x0,DBGDTRRX_EL0"},
        {0xD5130500, 0x400000, "MSR            DBGDTRTX_EL0,x0"},
        {0xD50330BF, 0x400000, "DMB            #0x0"},
        {0xF9800026, 0x400000, "PRFM           #6,[x1,#0x0]"},
        {0x6F0D8C20, 0x400000, "SQRSHRUN2      v0.16B,v1.8H,#3"},
        {0x91004020, 0x400000, "ADD            x0,x1,#0x10"},
        {0xF9400BE0, 0x400000, "LDR            x0,[sp,#0x10]"},
        {0xF9400020, 0x400000, "LDR            x0,[x1,#0x0]"},
        {0xA9BE7BFD, 0x400000, "STP            x29,x30,[sp,#-0x20]!"},
        {0x910003FD, 0x400000, "MOV            x29,sp"},
        {0xF8617800, 0x400000, "LDR            x0,[x0,x1,LSL #3]"},
        {0xF8616800, 0x400000, "LDR            x0,[x0,x1]"},
        {0x38617800, 0x400000, "LDRB           w0,[x0,x1,LSL #0]"},
        {0x38E1C800, 0x400000, "LDRSB          w0,[x0,w1,SXTW]"},
        {0x14000000, 0x400100, "B              0x400100"},
        {0x17FFFFFF, 0x0, "B              0x0"},
        {0x90000000 | (1u << 29), 0x400123, "ADRP           x0,0x401000"},
        {0x54000001, 0x400000, "B.NE           0x400000"},
        {0x54000042, 0x400000, "B.CS           0x400008"},
        {0x1A9F17E0, 0x400000, "CSET           w0,EQ"},
        {0x4EA11C20, 0x400000, "MOV            v0.16B,v1.16B"},
        {0xD50B7E20, 0x400000, "DC             CIVAC,x0"},
        {0xD508751F, 0x400000, "IC             IALLU"},
        {0xD50B753F, 0x400000, "IC             IVAU,XZR"},
        {0x4E20B820, 0x400000, "ABS            v0.16B,v1.16B"},
        {0x4EA09820, 0x400000, "CMEQ           v0.4S,v1.4S,#0x0"},
        {0x0E010C20, 0x400000, "DUP            v0.8B,w1"},
        {0x4E080C20, 0x400000, "DUP            v0.2D,x1"},
        {0xD53B4200, 0x400000, "MRS            x0,NZCV"},
        {0xD50340DF, 0x400000, "MSR            DAIFSET,#0"},
    };
    HoldAgainstObjdump(std::vector<Golden>(std::begin(rows), std::end(rows)));
    for (const Golden& g : rows) {
        int rc = 99;
        std::string code;
        EXPECT_EQ(Line(g.word, g.address, &rc, nullptr, nullptr, nullptr, &code), g.text)
            << "0x" << std::hex << g.word << ": the golden line is objdump's text of this word in the decoder's "
            << "spelling, as HoldAgainstObjdump checks";
        EXPECT_EQ(rc, 0) << std::hex << g.word;
        char hex[12];
        std::snprintf(hex, sizeof(hex), "%08x", g.word);
        EXPECT_EQ(code, hex);
    }
}

TEST(A64Disasm, RefusedWordsLeaveTheLine) {
    struct {
        uint32_t word;
        int rc;
    } rows[] = {
        {0x00000000, -2153},  // unallocated class
        {0x2E084000 | (8u << 11), 1},   // EXT Q=0, index 8
        {0xD500409F, 1},      // MSR (immediate) with no PSTATE field
        {0x0E000C20, 1},      // DUP (general), imm5 0
        {0x0E100C20, 1},      // DUP (general), imm5 10000
        {0xD5087520, 1},      // IC row (CRm 5) with an unnamed operation
        {0x0EE08400, 1},      // ADD vector with size 11 and Q 0
    };
    for (auto& r : rows) {
        int rc = 0;
        const std::string text = Line(r.word, 0x400000, &rc);
        EXPECT_EQ(rc, r.rc) << std::hex << r.word;
        EXPECT_EQ(text, "untouched") << std::hex << r.word;
    }
}

TEST(A64Disasm, NonCanonicalBitmaskPrintsZero) {
    // ORR w0, w1, N=0 immr=0b100000 (>= element size 32), imms=0b000111
    EXPECT_EQ(Line(0x32200020 | (7u << 10)), "ORR            w0,w1,#0x0");
}

TEST(A64Disasm, DecodeResultSizesAndFlags) {
    AArch64_DisASM d(nullptr, 0, false);
    struct {
        uint32_t word;
        int access;
        int flags;
    } rows[] = {
        {0xF9400020, 8, 0x004},   // LDR X
        {0xA9400020, 16, 0x004},  // LDP X
        {0x4C402000, 64, 0x204},  // LD1 four Q registers
        {0x14000001, 0, 0x408},   // B
        {0xD4000001, 0, 0x100},   // SVC
        {0x8B000000, 0, 0},       // ADD
    };
    for (auto& r : rows) {
        A64DecodeResult res;
        ASSERT_EQ(d.DecodeWord(r.word, 0x1000, res), 0) << std::hex << r.word;
        EXPECT_EQ(res.accessSize, r.access) << std::hex << r.word;
        EXPECT_EQ(res.kindFlags, r.flags) << std::hex << r.word;
        EXPECT_EQ(res.insnSize, 4);
    }
}

TEST(A64Disasm, BranchAnnotation) {
    FakeSymbols syms;
    syms.syms[0x400000] = {"main", 0x40};
    syms.syms[0x400020] = {"inner", 0x8};
    syms.syms[0x400400] = {"printf", 0x10};
    syms.syms[0x400500] = {"table", 0x100};
    ZpSymNode fn;
    fn.address = 0x400000;
    fn.size = 0x40;
    // B to the function's start, into its middle (where "inner" starts), to another symbol, inside one, to nothing.
    EXPECT_EQ(Line(0x17FFFFFC, 0x400010, nullptr, &syms, &fn, "main"), "B              0x400000\t; <main>");
    EXPECT_EQ(Line(0x14000004, 0x400010, nullptr, &syms, &fn, "main"), "B              0x400020\t; <main+0x20>");
    EXPECT_EQ(Line(0x940000FC, 0x400010, nullptr, &syms, &fn, "main"), "BL             0x400400\t; <printf>");
    EXPECT_EQ(Line(0x14000140, 0x400010, nullptr, &syms, &fn, "main"), "B              0x400510\t; <table+0x10>");
    EXPECT_EQ(Line(0x14100000, 0x400010, nullptr, &syms, &fn, "main"), "B              0x800010");
    // A 600-byte name is cut to 510 bytes and "..".
    FakeSymbols longSyms;
    longSyms.syms[0x500000] = {std::string(600, 'n'), 4};
    const std::string text = Line(0x94040000, 0x400000, nullptr, &longSyms);
    EXPECT_EQ(text, "BL             0x500000\t; <" + std::string(510, 'n') + "..>");
}

TEST(A64Disasm, FormatData) {
    FakeSymbols syms;
    syms.syms[0x400100] = {"main", 0x40};
    AArch64_DisASM d(&syms, 0, false);
    Zp_Dasm line;
    d.FormatData(line, 0x0a, 1);
    EXPECT_EQ(line.asmText, "dcb\t0x0a");
    EXPECT_EQ(line.codeText, "0a");
    d.FormatData(line, 0x1234, 2);
    EXPECT_EQ(line.asmText, "dcw\t0x1234");
    EXPECT_EQ(line.codeText, "1234");
    d.FormatData(line, 0x00400120, 4);
    EXPECT_EQ(line.asmText, "dcd\t0x00400120\t; <main+0x20>");
    EXPECT_EQ(line.codeText, "00400120");
    d.FormatData(line, 0, 4);
    EXPECT_EQ(line.asmText, "dcd\t0x00000000");
}

TEST(A64Text, CopyTextTruncated) {
    char dst[16];
    std::memset(dst, 'X', sizeof(dst));
    EXPECT_EQ(CopyTextTruncated(dst, 10, "1234567"), 7);  // dstLen - 3
    EXPECT_STREQ(dst, "1234567");
    std::memset(dst, 'X', sizeof(dst));
    EXPECT_EQ(CopyTextTruncated(dst, 10, "12345678"), 10);  // dstLen - 2: cut, no terminator
    EXPECT_EQ(std::string(dst, 10), "12345678..");
    EXPECT_EQ(dst[10], 'X');
}

TEST(A64Text, FormatText) {
    char buf[64];
    struct {
        std::string got, want;
    } rows[] = {
        {(FormatText(buf, sizeof(buf), "%#x", 0u), buf), "0x0"},
        {(FormatText(buf, sizeof(buf), "%#o", 8u), buf), "8_10"},
        {(FormatText(buf, sizeof(buf), "%#b", 5u), buf), "2_101"},
        {(FormatText(buf, sizeof(buf), "%-*s|", 15, "B"), buf), "B              |"},
        {(FormatText(buf, sizeof(buf), "%#lx", 0x123456789ul), buf), "0x23456789"},
        {(FormatText(buf, sizeof(buf), "%08lx", 0xabul), buf), "000000ab"},
        {(FormatText(buf, sizeof(buf), "%d", -5), buf), "-5"},
        {(FormatText(buf, sizeof(buf), "%s", static_cast<const char*>(nullptr)), buf), ""},
        {(FormatText(buf, sizeof(buf), "%.2s", "abc"), buf), "ab"},
    };
    for (auto& r : rows) EXPECT_EQ(r.got, r.want);
    EXPECT_EQ(FormatText(buf, 4, "%s", "abcdef"), 3);  // bounded
    EXPECT_STREQ(buf, "abc");
}

TEST(A64Disasm, BitmaskTablesAreFilledOnceAcrossThreads) {
    std::vector<std::string> a, b;
    auto run = [](std::vector<std::string>* out) {
        for (uint32_t i = 0; i < 0x2000; i += 7) out->push_back(Line(0xB2000000 | (i << 10)));
    };
    std::thread t1(run, &a), t2(run, &b);
    t1.join();
    t2.join();
    EXPECT_EQ(a, b);
}

}  // namespace
