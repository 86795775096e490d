// Parsing of objdump's AT&T instruction texts and the comparison of two builds.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "mpu_x86_64/x86_64_dasm.h"
#include "mpu_x86_64/x86_64_sim.h"

using X86_64::AnalyzeDasm;
using X86_64::OperandData;

namespace {

struct ParseCase {
    const char* text;
    bool ok;
    const char* mnemonic;
    std::vector<std::pair<std::string, int>> operands;  // text, kind
    int form;
    int targetOperand;
    bool valid;
    uint64_t target;
};

TEST(X86Dasm, ParseTable) {
    const std::vector<ParseCase> cases = {
        {"retq", true, "retq", {}, 0, -1, false, 0},
        {"ret", true, "ret", {}, 0, -1, false, 0},
        {"rep stos %rax,%es:(%rdi)", true, "rep stos", {{"%rax", 6}, {"%es:(%rdi)", 2}}, 0, -1, false, 0},
        {"callq  450 <puts>", true, "callq", {{"450", 4}}, 4, 1, true, 0x450},
        {"call   450 <puts>", true, "call", {{"450", 4}}, 4, 1, true, 0x450},
        {"jmpq   4004f6 <main+0x16>", true, "jmpq", {{"4004f6", 4}}, 0, 1, true, 0x4004f6},
        {"jmp    4004f6 <main+0x16>", true, "jmp", {{"4004f6", 4}}, 4, 1, true, 0x4004f6},
        {"jmpq   4004f6 <main>", true, "jmpq", {{"4004f6", 4}}, 4, 1, true, 0x4004f6},
        {"mov    0xb2a(%rip),%eax        # 640 <counter>", true, "mov", {{"0xb2a(%rip)", 1}, {"%eax", 6}}, 1, 1,
         true, 0x640},
        {"mov    %eax,0xb2a(%rip)        # 640 <counter>", true, "mov", {{"%eax", 6}, {"0xb2a(%rip)", 1}}, 1, 2,
         true, 0x640},
        {"movl   $0x0,0x640", true, "movl", {{"$0x0", 3}, {"0x640", 5}}, 4, 1, true, 0},
        {"mov    $0x401445,%rdi", true, "mov", {{"$0x401445", 3}, {"%rdi", 6}}, 4, 1, true, 0x401445},
        {"callq  *0xb12(%rip)        # 618 <table>", true, "callq", {{"0xb12(%rip)", 1}}, 1, 1, true, 0x618},
        {"call   *0x2f97(%rip)        # 403fd8 <__libc_start_main@GLIBC_2.34>", true, "call",
         {{"0x2f97(%rip)", 1}}, 1, 1, true, 0x403fd8},
        {"mov    0xb2a(%rip),%eax        # 660 <std::vector<int, std::allocator<int> >::x>", true, "mov",
         {{"0xb2a(%rip)", 1}, {"%eax", 6}}, 0, -1, false, 0},
        // A comment address that is no number: no comment form, no target.
        {"mov    0xb2a(%rip),%eax        # zz <counter>", true, "mov", {{"0xb2a(%rip)", 1}, {"%eax", 6}}, 0, -1,
         false, 0},
        {"movzbl 0x10(%rax,%rbx,4),%ecx", true, "movzbl", {{"0x10(%rax,%rbx,4)", 2}, {"%ecx", 6}}, 0, -1, false, 0},
        {"cs nopw 0x0(%rax,%rax,1)", true, "cs", {{"nopw", 0}}, 0, -1, false, 0},
        {"lock", true, "lock", {}, 0, -1, false, 0},
        {"lock cmpxchg %ecx,(%rdx)", true, "lock cmpxchg", {{"%ecx", 6}, {"(%rdx)", 2}}, 0, -1, false, 0},
        {"", false, "old", {}, 0, -1, false, 0},
        {"   \t ", false, "old", {}, 0, -1, false, 0},
    };
    AnalyzeDasm parser;
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        DasmData d;
        d.mnemonic = "old";
        EXPECT_EQ(parser.Parse(c.text, d), c.ok);
        EXPECT_EQ(d.mnemonic, c.mnemonic);
        ASSERT_EQ(d.operands.size(), c.operands.size());
        for (size_t i = 0; i < c.operands.size(); ++i) {
            EXPECT_EQ(d.operands[i].text, c.operands[i].first);
            EXPECT_EQ(d.operands[i].kind, c.operands[i].second);
        }
        EXPECT_EQ(d.targetForm, c.form);
        EXPECT_EQ(d.targetOperand, c.targetOperand);
        EXPECT_EQ(d.targetValid, c.valid);
        EXPECT_EQ(d.targetAddress, c.target);
    }
}

TEST(X86Dasm, CommentAddressEntersTheRipOperand) {
    DasmData d;
    ASSERT_TRUE(AnalyzeDasm().Parse("mov    0xb2a(%rip),%eax        # 640 <counter>", d));
    EXPECT_EQ(d.operands[0].value, 0x640u);
}

TEST(X86Dasm, OperandKinds) {
    const std::vector<std::tuple<std::string, std::string, int, uint64_t>> cases = {
        {"5", "5", 4, 5},
        {"0x", "0x", 0, 0},
        {"$foo", "$foo", 0, 0},
        {"$0x10", "$0x10", 3, 0x10},
        {"$-0x8", "$-0x8", 3, ~0ull - 7},
        {"0x640", "0x640", 5, 0x640},
        {"-0x10", "-0x10", 4, ~0ull - 15},
        {"401000", "401000", 4, 0x401000},
        {"*%rax", "%rax", 6, 0},
        {"*0x8(%rax)", "0x8(%rax)", 2, 0},
        {"0x8(%rip)", "0x8(%rip)", 1, 0},
        {"<puts>", "<puts>", 0, 0},
        {"", "", 0, 0},
        {"10000000000000000", "10000000000000000", 0, 0},  // beyond 64 bits
    };
    for (const auto& [in, text, kind, value] : cases) {
        SCOPED_TRACE(in);
        OperandData op(in);
        EXPECT_EQ(op.text, text);
        EXPECT_EQ(op.kind, kind);
        EXPECT_EQ(op.value, value);
    }
}

TEST(X86Dasm, SplitMemoryAndEffectiveAddress) {
    struct Case {
        const char* text;
        bool ok;
        uint64_t disp;
        const char* base;
        const char* index;
        int scale;
    };
    const std::vector<Case> cases = {
        {"-0x8(%rbp)", true, 0xFFFFFFFFFFFFFFF8ull, "%rbp", "", 1},
        {"0x0(,%rax,8)", true, 0, "", "%rax", 8},
        {"(%rax,%rbx)", false, 0, "", "", 1},
        {"0x10(%rax,%rbx,4)", true, 0x10, "%rax", "%rbx", 4},
        {"%es:(%rdi)", true, 0, "%rdi", "", 1},
        {"%rax", false, 0, "", "", 1},
        // Adjacent commas are one separator; a leading one leaves an empty base.
        {"0x8(%rax,,%rbx,2)", true, 8, "%rax", "%rbx", 2},
        {"(,,%rax,8)", true, 0, "", "%rax", 8},
        {"(%rax,)", false, 0, "", "", 1},
        {"(%rax,%rbx,)", true, 0, "%rax", "%rbx", 1},
        {"(%rax,%rbx,4,1)", false, 0, "", "", 1},
        {"(%rax,%rbx,0x2)", true, 0, "%rax", "%rbx", 2},
        {"(%rax,%rbx,x)", true, 0, "%rax", "%rbx", 1},
        {"0x1g(%rax)", true, 0, "%rax", "", 1},
        {"0x20(%rax", false, 0, "", "", 1},
        {"()", true, 0, "", "", 1},
    };
    // In the segment case the displacement text is no number: it stays 0.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text);
        OperandData op(c.text);
        uint64_t disp = 99;
        std::string base, index;
        int32_t scale = 99;
        EXPECT_EQ(op.SplitMemory(disp, base, index, scale), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(disp, c.disp);
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(scale, c.scale);
        X86_64::MemoryParts parts;
        ASSERT_TRUE(op.SplitMemory(parts));
        EXPECT_EQ(parts.displacement, c.disp);
        EXPECT_EQ(parts.base, c.base);
        EXPECT_EQ(parts.index, c.index);
        EXPECT_EQ(parts.scale, c.scale);
    }

    X86_64::Registers regs;
    regs.SetValue("%rbp", 0x1000);
    regs.SetValue("%rax", 3);
    regs.SetValue("%rbx", 0x20);
    EXPECT_EQ(OperandData("-0x8(%rbp)").GetEffectiveAddress(regs), 0xFF8u);
    EXPECT_EQ(OperandData("0x0(,%rax,8)").GetEffectiveAddress(regs), 24u);
    EXPECT_EQ(OperandData("0x10(%rax,%rbx,4)").GetEffectiveAddress(regs), 0x10u + 3 + 0x80);
    EXPECT_EQ(OperandData("(%rax,%rbx)").GetEffectiveAddress(regs), 0u);
    EXPECT_EQ(OperandData("0x10(%rip)").GetEffectiveAddress(regs), 0x10u);  // %rip reads 0
}

TEST(X86Dasm, GetOperandRange) {
    DasmData d;
    ASSERT_TRUE(AnalyzeDasm().Parse("mov %eax,%ebx", d));
    EXPECT_EQ(d.GetOperand(1).text, "%ebx");
    for (int64_t i : {-1, 2}) {
        try {
            d.GetOperand(i);
            ADD_FAILURE() << i;
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "DasmData::GetOperand range error");
        }
    }
}

TEST(X86Dasm, IsPrefix) {
    for (const char* w : {"lock", "repne", "repnz", "rep", "repe", "repz"}) EXPECT_TRUE(AnalyzeDasm::IsPrefix(w));
    for (const char* w : {"Lock", "repx", "re", "lock ", "cs"}) EXPECT_FALSE(AnalyzeDasm::IsPrefix(w));
}

// ---- comparison ----

TEST(X86Compare, PairsUnderBothFlags) {
    struct Case {
        const char* first;
        const char* second;
        bool flag0, flag1;
    };
    const std::vector<Case> cases = {
        {"callq  450 <puts>", "callq  460 <printf>", true, false},
        {"mov    0x8(%rbp),%eax", "mov    0x10(%rbp),%eax", true, false},
        {"mov    0x8(%rbp),%eax", "mov    0x8(%rbx),%eax", false, false},
        {"mov    0xb2a(%rip),%eax        # 640 <a>", "mov    0xc3a(%rip),%eax        # 750 <b>", true, false},
        {"movl   $0x1,-0x4(%rbp)", "movl   $0x2,-0x4(%rbp)", true, false},
        {"add    %eax,%ebx", "sub    %eax,%ebx", false, false},
        {"rep stos %rax,%es:(%rdi)", "rep stos %rax,%es:(%rdi)", true, true},
        {"repz retq", "rep retq", false, false},
        {"retq", "retq   $0x8", true, true},
        {"retq   $0x8", "retq", false, false},
        {"callq  *%fs:0x10", "callq  *%fs:0x18", true, false},
        {"   ", "nop", true, true},
        {"mov    %eax,%ecx", "mov    %eax,%edx", false, false},
        {"call   401126 <f>", "call   401136 <g>", true, false},
        {"lock", "lock", true, true},
        {"lock", "lock incl (%rax)", false, false},
    };
    AnalyzeDasm c;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.first) + " | " + k.second);
        EXPECT_EQ(c.Compare(k.first, k.second, 0), k.flag0);
        EXPECT_EQ(c.Compare(k.first, k.second, 1), k.flag1);
    }
}

TEST(X86Compare, OperandRecords) {
    using Rec = std::pair<std::string, int>;
    const std::vector<std::pair<std::string, std::vector<Rec>>> cases = {
        {"mov 0x10(%rax,%rbx,4),%ecx", {{"0x10", 8}, {"(", 3}, {"%rax", 9}, {"%rbx", 9}, {"4", 7}, {"%ecx", 9}}},
        {"callq *%fs:0x28", {{"*", 0}, {"%fs:", 2}, {"0x28", 8}}},
        {"mov 0xb2a(%rip),%eax # 640 <counter>", {{"0xb2a", 8}, {"(", 3}, {"%rip", 9}, {"%eax", 9}}},
        {"movl $0x1,-0x4(%rbp)", {{"$0x1", 6}, {"-0x4", 7}, {"(", 3}, {"%rbp", 9}}},
    };
    AnalyzeDasm c;
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        std::vector<X86_64::compareOperandData> list;
        c.MakeOperandList(c.SplitInstructionText(text), list, false);
        std::vector<Rec> got;
        for (const auto& r : list) got.emplace_back(r.operandText, r.kind);
        EXPECT_EQ(got, expected);
    }
}

TEST(X86Compare, LabelsStayOneWord) {
    AnalyzeDasm c;
    const auto words = c.SplitInstructionText("callq  401000 <std::vector<int, std::allocator<int> >::size() const>");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[2], "<std__vector<int_ std__allocator<int> >__size__ const>");
    EXPECT_EQ(c.SplitInstructionText("call 1 <a->b>")[2], "<a__b>");
}

TEST(X86Compare, Masking) {
    struct Case {
        const char* text;
        uint32_t flag;
        const char* out;
    };
    const std::vector<Case> cases = {
        {"callq  450 <puts>", 1, "callq  NN <SYM>"},
        {"callq  450 <puts>", 0, "callq   "},
        {"call   401126 <f>", 1, "call   NN <SYM>"},
        {"mov    0x10(%rax),%eax", 1, "mov    NN(%rax),%eax"},
        {"mov    0x2d9a(%rip),%eax        # 4040a0 <id.0>", 1, "mov    NN(%rip),%eax        # 4040a0 <id.0>"},
        {"nop", 1, "nop"},
        {"rep stos %rax,%es:(%rdi)", 1, "rep stos %rax,%es:(%rdi)"},
        {"jmp    401140 <std::vector<int, std::allocator<int> >::size() const+0x10>", 1, "jmp    NN <SYM>"},
    };
    AnalyzeDasm c;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        std::string out = "stale";
        EXPECT_TRUE(c.MaskOperands(k.text, out, k.flag));
        EXPECT_EQ(out, k.out);
    }
}

}  // namespace
