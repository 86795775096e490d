// The x86-64 instruction table, the register and memory simulator and the
// stack step, on lines as objdump prints them (old and 2.40 spellings).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <string>
#include <vector>

#include "mpu_x86_64/x86_64_sim.h"

using X86_64::AccessRecord;
using X86_64::DasmTable_X86_64;
using X86_64::Registers;
using X86_64::SimulateMemory;

namespace {

// Builds a listing line from an address, its byte column and its text column. The tests vary these
// separately because the table takes the instruction length from the bytes and the mnemonic,
// operands and trailing # comment from the text. Nothing checks that the two agree, so a row can
// pair any bytes with any text.
Zp_Dasm Line(uint64_t address, const std::string& code, const std::string& text) {
    Zp_Dasm d;
    d.addr.address = address;
    d.codeText = code;
    d.asmText = text;
    return d;
}

// Turns records into "kind:address" pairs for failure messages. Both numbers come out in decimal,
// so an address written as 0x640 in a row shows up as 1600.
std::string Show(const std::vector<AccessRecord>& rs) {
    std::string s;
    for (const AccessRecord& r : rs) s += std::to_string(r.kind) + ":" + std::to_string(r.address) + " ";
    return s;
}

// Reads each name from a known register file, then writes through the same name and checks that no
// other slot moved. The second half follows one slot through writes of falling width.
TEST(X86Registers, NamesPartsAndWidths) {
    struct Case {
        const char* name;
        int slot;  // -1: no register
        uint64_t read;
        // Expected even for names without a slot: %r16 still reports 64, %eip 32 and %zl 8, while
        // %xmm0 and %st report 0.
        int width;
    };
    Registers base;
    // Each slot gets a different low byte, 0x88 + i, so a read shows which slot it came from: slot
    // 7 ends in 0x8F and slot 10 in 0x92. The second byte is 0x77 in all of them, which is what
    // %ah must return.
    for (int i = 0; i < 16; ++i) base.slots[i] = 0x1122334455667788ull + static_cast<uint64_t>(i);
    const std::vector<Case> cases = {
        {"%rax", 0, 0x1122334455667788ull, 64}, {"%eax", 0, 0x55667788ull, 32}, {"%ax", 0, 0x7788, 16},
        {"%ah", 0, 0x77, 8},                   {"%al", 0, 0x88, 8},            {"%rbx", 1, 0x1122334455667789ull, 64},
        {"%esp", 7, 0x5566778Full, 32},        {"%sp", 7, 0x778F, 16},         {"%sil", 4, 0x8C, 8},
        {"%dil", 5, 0x8D, 8},                  {"%spl", 7, 0x8F, 8},           {"%r10", 10, 0x1122334455667792ull, 64},
        {"%r10d", 10, 0x55667792ull, 32},       {"%r10w", 10, 0x7792, 16},      {"%r10b", 10, 0x92, 8},
        {"%r16", -1, 0, 64},                   {"%rip", -1, 0, 64},            {"%eip", -1, 0, 32},
        {"%xmm0", -1, 0, 0},                   {"%st", -1, 0, 0},              {"%zl", -1, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Registers r = base;
        // No row expects -1, so a call that leaves the width unset is noticed.
        int32_t w = -1;
        EXPECT_EQ(r.GetValueAndWidth(c.name, w), c.read);
        EXPECT_EQ(w, c.width);
        r.SetValue(c.name, 0xA5A5A5A5A5A5A5A5ull);
        // For a slot of -1 the condition holds for all 16 slots, so writing to a name without a
        // slot must change nothing. For a real register only its neighbours are compared here; the
        // written value is checked further down.
        for (int i = 0; i < 16; ++i)
            if (i != c.slot) EXPECT_EQ(r.slots[i], base.slots[i]) << i;
    }
    // The writes below build on each other in slot 0. Each value is wider than its register, so
    // the surplus bits must be dropped: 0x1AB into %ah leaves AB in bits 8 to 15, and 0x12345 into
    // %ax leaves 2345. Unlike the 32-bit write, the 8- and 16-bit ones keep the rest of the slot.
    Registers r = base;
    r.SetValue("%eax", 0xFFFFFFFFFFull);
    EXPECT_EQ(r.slots[0], 0xFFFFFFFFull);  // 32-bit write clears the upper half
    r.SetValue("%ah", 0x1AB);
    EXPECT_EQ(r.slots[0], 0xFFFFABFFull);
    r.SetValue("%ax", 0x12345);
    EXPECT_EQ(r.slots[0], 0xFFFF2345ull);
    r.SetValue("%al", 0x7);
    EXPECT_EQ(r.slots[0], 0xFFFF2307ull);
}

// Memory that was not written reads as 0, and accesses may start at any address and cross an
// 8-byte boundary. Later tests depend on both.
TEST(X86Memory, LittleEndianWordsAndSplitAccesses) {
    SimulateMemory m;
    EXPECT_EQ(m.Read(0x1000, 8), 0u);
    // Arguments are address, size in bytes, value. The bytes DD CC BB AA land at 0x1006 to 0x1009,
    // so the first two are the top of the word at 0x1000 and the last two the bottom of the word
    // at 0x1008.
    m.Write(0x1006, 4, 0xAABBCCDD);
    // Two bytes in each of two words.
    EXPECT_EQ(m.Read(0x1006, 4), 0xAABBCCDDu);
    EXPECT_EQ(m.Read(0x1000, 8), 0xCCDD000000000000ull);
    EXPECT_EQ(m.Read(0x1008, 8), 0xAABBu);
    // Overlaps the middle of the earlier write across the same boundary: 34 replaces CC at 0x1007
    // and 12 replaces BB at 0x1008, while DD and AA on either side must survive.
    m.Write(0x1007, 2, 0x1234);
    EXPECT_EQ(m.Read(0x1006, 4), 0xAA1234DDu);
    // Covers 0x1001 to 0x1008, so seven bytes fall in the first word and only the top byte, 01, in
    // the second.
    m.Write(0x1001, 8, 0x0102030405060708ull);
    EXPECT_EQ(m.Read(0x1001, 8), 0x0102030405060708ull);
    EXPECT_EQ(m.Read(0x1008, 1), 0x01u);
    m.Clear();
    EXPECT_EQ(m.Read(0x1001, 8), 0u);
}

// One table, one simulator, lines in order.
struct SimRun {
    // Must stay declared before sim: members are initialised in declaration order, and sim is
    // bound to the simulator this table hands out. A copied SimRun would still refer to the first
    // one's simulator, so the tests build a new one per case instead.
    DasmTable_X86_64 table;
    X86_64::Simulate& sim = table.GetSimulate();
    std::vector<AccessRecord> last;
    // Clears the records first, so last holds those of this line alone. Registers and memory are
    // not cleared and carry over from one Step to the next.
    bool Step(uint64_t address, const std::string& code, const std::string& text) {
        last.clear();
        return table.AnalyzeInsn(Line(address, code, text), last);
    }
    // Gives a number even for a register without a known value: 0 in a fresh simulator, or the old
    // number after the value was forgotten. Use IsKnown to tell whether the number counts.
    uint64_t Reg(const char* name) const { return sim.m_regs.GetValue(name); }
};

// What a line the simulator does not compute leaves without a value: its
// last operand when that is a register, the scratch registers after the
// instructions that write them unnamed, and nothing from its comment.
TEST(X86Simulate, LinesNotComputedForgetWhatTheyWrite) {
    // The registers a called function may change under the System V calling convention.
    const std::vector<std::string> scratch = {"%rax", "%rcx", "%rdx", "%rsi", "%rdi", "%r8", "%r9", "%r10", "%r11"};
    // Takes its list by value, so it can append the scratch registers and return the result
    // without touching the caller's list.
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.end(), scratch.begin(), scratch.end());
        return more;
    };
    // Each row lists every register that must be unknown afterwards. A write to a part forgets the
    // whole slot, so %r12d costs %r12. In the shl row the text after # is not an operand, so %rbx
    // is the last one and %r13 stays known. The one-operand imul forgets its operand and the
    // scratch registers, the three-operand form only its destination. %xmm1 has no slot, so movups
    // forgets nothing.
    const struct {
        const char* text;
        std::vector<std::string> forgotten;
    } cases[] = {
        {"nop", {}},
        {"popcnt %rdi,%rbx", {"%rbx"}},
        {"shr    $0x3,%r12d", {"%r12"}},
        {"sar    %cl,%rbx\t", {"%rbx"}},
        {"tzcnt  %rax,%rbx <f+0x10>", {"%rbx"}},
        {"shl    %rbx # 1, %r13", {"%rbx"}},
        {"setne  %bl", {"%rbx"}},
        {"cmovne %rbx,%r12", {"%r12"}},
        {"leave", {"%rbp"}},
        {"cltq", scratch},
        {"cqto", scratch},
        {"syscall", scratch},
        {"rdtscp", scratch},
        {"xchg   %rbx,%r13", with({"%r13"})},
        {"lock xadd %ebx,(%r14)", scratch},
        {"lock cmpxchg %r13,%fs:0x28", scratch},
        {"rep stos %rax,%es:(%rdi)", scratch},
        {"div    %r13", with({"%r13"})},
        {"imul   %r13", with({"%r13"})},
        {"imul   $0x3,%r13,%r14", {"%r14"}},
        {"mulx   %rbx,%r13,%r14", {"%r14"}},
        {"bswap  %r15", {"%r15"}},
        {"movups %xmm0,%xmm1", {}},
        {"cmpxchg16b (%r13) # xchg", scratch},
    };
    const char* const all[] = {"%rax", "%rbx", "%rcx", "%rdx", "%rsi", "%rdi", "%rbp", "%rsp",
                               "%r8",  "%r9",  "%r10", "%r11", "%r12", "%r13", "%r14", "%r15"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SimRun run;
        // Gives all sixteen registers a value first, because a fresh register is already unknown
        // and would hide a line that wrongly forgets it.
        for (const char* r : all) run.sim.m_regs.SetValue(r, 0x100);
        run.Step(0x401000, "90", c.text);
        // Checks both directions: a listed register that is still known fails, and so does an
        // unlisted one that was lost.
        for (const char* r : all) {
            const bool forgotten = std::find(c.forgotten.begin(), c.forgotten.end(), r) != c.forgotten.end();
            EXPECT_EQ(run.sim.m_regs.IsKnown(r), !forgotten) << r;
        }
    }
}

TEST(X86Simulate, LineSequences) {
    struct Step {
        const char* code;
        const char* text;
        // What AnalyzeInsn returns. False does not mean the line had no effect: pop and cmovne
        // return false below, yet the call through %rbx after them has no target any more.
        bool result;
        // Compared exactly and in order. A store of an immediate gives the reference first and the
        // write second.
        std::vector<AccessRecord> records;
    };
    struct Case {
        const char* name;
        // Set before the first step, which also makes these registers known. Registers not named
        // here start unknown and read as 0, so 0x8(%rsp) on a fresh simulator is address 0x8.
        std::vector<std::pair<const char*, uint64_t>> regsBefore;
        std::vector<Step> steps;
        std::vector<std::pair<const char*, uint64_t>> regsAfter;
    };
    // Some rows worked out: -0x4(%rbp) with %rbp at 0x1000 is 0xFFC. idivl divides 100 by the 7
    // just stored, leaving 14 in %rax and remainder 2 in %rdx; in the next case the slot was not
    // written, reads 0, and both registers stay. imul gives 0x100000005 * 3 = 0x30000000F, of
    // which %eax keeps 0xF and clears the upper half. For %rip operands the address is the one in
    // the # comment, 0x640, not a sum with the line's address.
    const std::vector<Case> cases = {
        {"xor clears the whole slot",
         {},
         {{"48 c7 c0 07 00 00 00", "mov    $0x7,%rax", true, {{ZCK_REF, 7}}}, {"31 c0", "xor    %eax,%eax", true, {}}},
         {{"%rax", 0}}},
        {"mov %rsp,%rbp after a reset", {}, {{"48 89 e5", "mov    %rsp,%rbp", true, {{ZCK_REF, 0}}}}, {{"%rbp", 0}}},
        {"sub is simulated, subq is not",
         {{"%rsp", 0x8000}},
         {{"48 83 ec 18", "sub    $0x18,%rsp", true, {}}, {"48 83 ec 18", "subq   $0x18,%rsp", false, {}}},
         {{"%rsp", 0x8000 - 0x18}}},
        {"stack slot written with 8 bytes, read back",
         {{"%rbp", 0x1000}},
         {{"c7 45 fc 05 00 00 00", "movl   $0x5,-0x4(%rbp)", true, {{ZCK_REF, 5}, {ZCK_WRT, 0xFFC}}},
          {"8b 45 fc", "mov    -0x4(%rbp),%eax", true, {{ZCK_RED, 0xFFC}}}},
         {{"%rax", 5}}},
        {"4-byte store of a register",
         {{"%rbp", 0x1000}, {"%rax", 0x1111111122222222ull}},
         {{"89 45 f8", "mov    %eax,-0x8(%rbp)", true, {{ZCK_REF, 0x22222222}, {ZCK_WRT, 0xFF8}}},
          {"48 8b 55 f8", "mov    -0x8(%rbp),%rdx", true, {{ZCK_RED, 0xFF8}}}},
         {{"%rdx", 0x22222222}}},
        {"sign- and zero-extending moves",
         {{"%rbp", 0x1000}},
         {{"c6 45 f0 f0", "movb   $0xf0,-0x10(%rbp)", true, {{ZCK_REF, 0xF0}, {ZCK_WRT, 0xFF0}}},
          {"48 0f be 45 f0", "movsbq -0x10(%rbp),%rax", true, {{ZCK_RED, 0xFF0}}},
          {"0f b6 55 f0", "movzbl -0x10(%rbp),%edx", true, {{ZCK_RED, 0xFF0}}}},
         {{"%rax", 0xFFFFFFFFFFFFFFF0ull}, {"%rdx", 0xF0}}},
        {"lea of a rip-relative address, then calls through the register: the callee may change it",
         {},
         {{"48 8d 3d 20 00 00 00", "lea    0x20(%rip),%rdi        # 640 <s>", true, {{ZCK_REF, 0x640}}},
          {"ff d7", "callq  *%rdi", true, {{ZCK_CALL, 0x640}}},
          {"ff d7", "call   *%rdi", true, {}},
          {"48 8d 3d 20 00 00 00", "lea    0x20(%rip),%rdi        # 640 <s>", true, {{ZCK_REF, 0x640}}},
          {"ff d7", "call   *%rdi", true, {{ZCK_CALL, 0x640}}}},
         {{"%rdi", 0x640}}},
        {"a spill to the stack keeps the value; a load from a base nothing wrote, a pop and a select do not",
         {},
         {{"48 8d 05 20 00 00 00", "lea    0x20(%rip),%rax        # 640 <f>", true, {{ZCK_REF, 0x640}}},
          {"48 89 44 24 08", "mov    %rax,0x8(%rsp)", true, {{ZCK_REF, 0x640}, {ZCK_WRT, 0x8}}},
          {"48 8b 5c 24 08", "mov    0x8(%rsp),%rbx", true, {{ZCK_RED, 0x8}}},
          {"ff d3", "call   *%rbx", true, {{ZCK_CALL, 0x640}}},
          {"48 8b 5c 24 10", "mov    0x10(%rsp),%rbx", true, {{ZCK_RED, 0x10}}},
          {"ff d3", "call   *%rbx", true, {}},
          {"48 8d 1d 20 00 00 00", "lea    0x20(%rip),%rbx        # 640 <f>", true, {{ZCK_REF, 0x640}}},
          {"48 8b 5f 50", "mov    0x50(%rdi),%rbx", true, {{ZCK_RED, 0x50}}},
          {"ff d3", "call   *%rbx", true, {}},
          {"48 8d 1d 20 00 00 00", "lea    0x20(%rip),%rbx        # 640 <f>", true, {{ZCK_REF, 0x640}}},
          {"5b", "pop    %rbx", false, {}},
          {"ff d3", "call   *%rbx", true, {}},
          {"48 8d 1d 20 00 00 00", "lea    0x20(%rip),%rbx        # 640 <f>", true, {{ZCK_REF, 0x640}}},
          {"48 0f 45 da", "cmovne %rdx,%rbx", false, {}},
          {"ff d3", "call   *%rbx", true, {}}},
         {}},
        {"idivl 100 / 7",
         {{"%rsp", 0x2000}, {"%rax", 100}, {"%rdx", 0}},
         {{"c7 44 24 08 07 00 00 00", "movl   $0x7,0x8(%rsp)", true, {{ZCK_REF, 7}, {ZCK_WRT, 0x2008}}},
          {"f7 7c 24 08", "idivl  0x8(%rsp)", true, {{ZCK_RED, 0x2008}}}},
         {{"%rax", 14}, {"%rdx", 2}}},
        {"idivl by 0 keeps both registers",
         {{"%rsp", 0x2000}, {"%rax", 100}, {"%rdx", 1}},
         {{"f7 7c 24 08", "idivl  0x8(%rsp)", true, {{ZCK_RED, 0x2008}}}},
         {{"%rax", 100}, {"%rdx", 1}}},
        {"imul of three operands reads 8 bytes",
         {{"%rsp", 0x2000}, {"%rax", ~0ull}, {"%rcx", 0x100000005ull}},
         {{"48 89 4c 24 08", "mov    %rcx,0x8(%rsp)", true, {{ZCK_REF, 0x100000005ull}, {ZCK_WRT, 0x2008}}},
          {"6b 44 24 08 03", "imul   $0x3,0x8(%rsp),%eax", true, {{ZCK_RED, 0x2008}}}},
         {{"%rax", 0xF}}},
        {"x87 load and store",
         {{"%rsp", 0x2000}, {"%rax", 0x3000}},
         {{"dd 44 24 08", "fldl   0x8(%rsp)", true, {{ZCK_RED, 0x2008}}},
          {"dd 18", "fstpl  (%rax)", true, {{ZCK_WRT, 0x3000}}},
          {"d9 c1", "fld    %st(1)", false, {}}},
         {}},
        {"add of a register and of an immediate",
         {{"%rax", 0x10}, {"%rbx", 0x20}},
         {{"48 01 d8", "add    %rbx,%rax", true, {}},
          {"48 83 c0 08", "add    $0x8,%rax", true, {{ZCK_REF, 8}}},
          {"48 83 c0 08", "addq   $0x8,%rax", false, {}}},
         {{"%rax", 0x38}}},
        {"arithmetic on memory",
         {{"%rbp", 0x1000}},
         {{"83 45 fc 01", "addl   $0x1,-0x4(%rbp)", true, {{ZCK_RED, 0xFFC}, {ZCK_WRT, 0xFFC}}},
          {"03 45 fc", "add    -0x4(%rbp),%eax", true, {{ZCK_RED, 0xFFC}}},
          {"83 05 11 22 00 00 01", "addl   $0x1,0x2211(%rip)        # 404000 <g_counter>", true,
           {{ZCK_RED, 0x404000}, {ZCK_WRT, 0x404000}}},
          {"83 04 25 40 06 00 00 01", "addl   $0x1,0x640", true, {{ZCK_RED, 0x640}, {ZCK_WRT, 0x640}}}},
         {}},
        {"compare",
         {{"%rbp", 0x1000}},
         {{"83 7d fc 00", "cmpl   $0x0,-0x4(%rbp)", true, {{ZCK_RED, 0xFFC}}},
          {"3b 45 fc", "cmp    %eax,-0x4(%rbp)", true, {{ZCK_RED, 0xFFC}}},
          {"83 3c 25 40 06 00 00 05", "cmpl   $0x5,0x640", true, {{ZCK_REF, 5}, {ZCK_RED, 0x640}}},
          {"80 3d c9 2f 00 00 00", "cmpb   $0x0,0x2fc9(%rip)        # 4040a4 <completed.0>", true,
           {{ZCK_RED, 0x4040a4}}}},
         {}},
        {"never simulated: test, cmove, incl, push",
         {{"%rbp", 0x1000}},
         {{"85 c0", "test   %eax,%eax", false, {}},
          {"0f 44 c2", "cmove  %edx,%eax", false, {}},
          {"ff 45 fc", "incl   -0x4(%rbp)", false, {}},
          {"55", "push   %rbp", false, {}},
          {"ff 05 2a 0b 00 00", "incl   0xb2a(%rip)        # 640 <n>", true, {{ZCK_WRT, 0x640}}}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // State carries from step to step within a case but not into the next case.
        SimRun run;
        for (const auto& [name, v] : c.regsBefore) run.sim.m_regs.SetValue(name, v);
        // Steps are placed 8 bytes apart whatever their real length, so the rows must not depend
        // on one instruction ending where the next begins.
        uint64_t address = 0x401000;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.text);
            EXPECT_EQ(run.Step(address, s.code, s.text), s.result);
            EXPECT_EQ(run.last, s.records) << Show(run.last);
            address += 8;
        }
        // Compares the stored number, not whether it is known. That is why the lea case can expect
        // 0x640 in %rdi after a final call that forgot it.
        for (const auto& [name, v] : c.regsAfter) EXPECT_EQ(run.Reg(name), v) << name;
    }
}

// Covers what the simulator learns from outside the instruction text: relocation values, pc thunks
// and the PLT range. Each has to be registered before the line that uses it is stepped.
TEST(X86Simulate, RelocationsThunksAndPlt) {
    {
        SCOPED_TRACE("add $0x0 under a relocation");
        SimRun run;
        // The key is the address of the patched field, not of the instruction: the opcode bytes 48
        // 05 take two bytes, so the immediate of the line at 0x401000 starts at 0x401002.
        run.sim.AddRelocation(0x401002, 0x5000);
        run.sim.AddRelocation(0x401002, 0x6000);  // the first value stays
        run.sim.m_regs.SetValue("%rax", 0x10);
        EXPECT_TRUE(run.Step(0x401000, "48 05 00 00 00 00", "add    $0x0,%rax"));
        // The record keeps the immediate as printed, 0, while the register gets the relocated sum,
        // 0x10 + 0x5000 = 0x5010. Had the second relocation won, it would be 0x6010.
        EXPECT_EQ(run.last, (std::vector<AccessRecord>{{ZCK_REF, 0}}));
        EXPECT_EQ(run.Reg("%rax"), 0x5010u);
    }
    {
        SCOPED_TRACE("GOT load");
        SimRun run;
        // Here the key is the GOT slot, which the load names in its # comment. The load then
        // yields the function address itself and leaves no read record.
        run.sim.AddRelocation(0x403fe0, 0x401126);
        EXPECT_TRUE(run.Step(0x401000, "48 8b 05 d5 2f 00 00", "mov    0x2fd5(%rip),%rax        # 403fe0 <f@got>"));
        EXPECT_TRUE(run.last.empty());
        EXPECT_EQ(run.Reg("%rax"), 0x401126u);
        EXPECT_TRUE(run.Step(0x401007, "ff d0", "call   *%rax"));
        EXPECT_EQ(run.last, (std::vector<AccessRecord>{{ZCK_CALL, 0x401126}}));
        // A call through the GOT slot itself.
        EXPECT_TRUE(run.Step(0x401009, "ff 15 d1 2f 00 00", "call   *0x2fd1(%rip)        # 403fe0 <f@got>"));
        EXPECT_EQ(run.last, (std::vector<AccessRecord>{{ZCK_CALL, 0x401126}}));
        // Without a relocation that call gives nothing.
        EXPECT_FALSE(run.Step(0x40100f, "ff 15 d1 2f 00 00", "callq  *0xb12(%rip)        # 618 <table>"));
    }
    {
        SCOPED_TRACE("pc thunk");
        SimRun run;
        // Calls to 0x1010 are to be treated as loading their own return address into %rbx.
        run.sim.AddPcThunk(0x1010, "%rbx");
        // Runs the parser and the simulator directly, without the table, so the address and length
        // that the table would fill in are set by hand. The return address is their sum, 0x2000 +
        // 5 = 0x2005.
        X86_64::AnalyzeDasm p;
        DasmData d;
        d.insnAddress = 0x2000;
        d.insnLength = 5;
        ASSERT_TRUE(p.Parse("call   1010 <__x86.get_pc_thunk.bx>", d));
        std::vector<AccessRecord> rs;
        // 3 is the group of the call mnemonics, as GroupOf returns it. A thunk call is consumed
        // here: it sets the register and gives neither a record nor a true result.
        EXPECT_FALSE(run.sim.Execute(d, 3, rs));
        EXPECT_TRUE(rs.empty());
        EXPECT_EQ(run.Reg("%rbx"), 0x2005u);
    }
    // Both rounds expect the same steps to succeed; only the recorded target differs. Without a
    // relocation a call to the PLT entry resolves to its slot, 0x618, and with one to the slot's
    // value, 0x400600.
    for (bool relocated : {false, true}) {
        SCOPED_TRACE(relocated ? "PLT entry with relocation" : "PLT entry");
        SimRun run;
        // The jump at 0x400420 lies inside this range, so stepping it stores the slot it jumps
        // through under its own address and records nothing.
        run.sim.SetPltRange(0x400400, 0x400500);
        if (relocated) run.sim.AddRelocation(0x618, 0x400600);
        EXPECT_FALSE(run.Step(0x400420, "ff 25 20 00 00 00", "jmpq   *0x20(%rip)        # 618 <puts@GLIBC>"));
        EXPECT_TRUE(run.last.empty());
        // A second jump at the same address does not replace the first: the calls below must still
        // resolve through 0x618, not 0x628.
        EXPECT_FALSE(run.Step(0x400420, "ff 25 20 00 00 00", "jmp    *0x30(%rip)        # 628 <x>"));
        run.sim.Reset();  // a label between: the PLT table stays
        EXPECT_TRUE(run.Step(0x401000, "e8 1b f4 ff ff", "callq  400420 <puts@plt>"));
        EXPECT_EQ(run.last, (std::vector<AccessRecord>{{ZCK_CALL, relocated ? 0x400600u : 0x618u}}));
        EXPECT_TRUE(run.Step(0x401005, "e8 16 f4 ff ff", "call   400420 <puts@plt>"));
        EXPECT_EQ(run.last, (std::vector<AccessRecord>{{ZCK_CALL, relocated ? 0x400600u : 0x618u}}));
    }
}

// Reset separates what belongs to the lines just run, registers and memory, from what was
// registered beforehand. The small numbers are only markers to find again.
TEST(X86Simulate, ResetClearsRegistersAndMemoryOnly) {
    SimRun run;
    run.sim.AddRelocation(1, 2);
    run.sim.AddPcThunk(3, "%rbx");
    run.sim.SetPltRange(4, 5);
    run.sim.m_regs.SetValue("%rax", 9);
    run.sim.m_memory.Write(0x10, 8, 9);
    run.sim.Reset();
    EXPECT_EQ(run.Reg("%rax"), 0u);
    EXPECT_EQ(run.sim.m_memory.Read(0x10, 8), 0u);
    EXPECT_EQ(run.sim.m_relocations.size(), 1u);
    EXPECT_EQ(run.sim.m_pcThunks.size(), 1u);
    EXPECT_EQ(run.sim.m_pltStart, 4u);
}

// A line with fewer operands than its mnemonic needs makes AnalyzeInsn throw instead of returning
// false, so whoever calls it has to expect std::range_error. The message is compared too. Lines
// such as ret or an empty text, tested below, do not throw.
TEST(X86Simulate, RangeErrors) {
    for (const char* text : {"call", "callq", "jmp", "xor    %eax"}) {
        SCOPED_TRACE(text);
        SimRun run;
        try {
            run.Step(0x401000, "ff", text);
            ADD_FAILURE() << "no range error";
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), "DasmData::GetOperand range error");
        }
    }
}

// Shows how the spelling alone decides the outcome: push is handled and pushq is not, jmp gives a
// target and jmpq does not.
TEST(X86Table, AnalyzeInsnInBothSpellings) {
    struct Case {
        const char* text;
        bool result;
        std::vector<AccessRecord> records;
    };
    // True with an empty list is a valid outcome: call *%rax is recognised, but there is no value
    // to record. The fadds row reads address 8 because %rsp counts as 0 in a fresh simulator.
    const std::vector<Case> cases = {
        {"callq  450 <puts>", true, {{ZCK_CALL, 0x450}}},
        {"call   450 <puts>", true, {{ZCK_CALL, 0x450}}},
        {"incl   0xb2a(%rip)        # 640 <n>", true, {{ZCK_WRT, 0x640}}},
        {"lea    0xb2a(%rip),%rdi        # 640 <s>", true, {{ZCK_REF, 0x640}}},
        {"testl  $0x1,0xb2a(%rip)        # 640 <f>", false, {}},
        {"jmpq   4004f6 <main+0x16>", false, {}},
        // objdump 2.40 prints every near jump as jmp: its target stays form 4.
        {"jmp    4004f6 <main+0x16>", true, {{ZCK_CALL, 0x4004f6}}},
        {"callq  *0xb12(%rip)        # 618 <table>", false, {}},
        {"call   *0xb12(%rip)        # 618 <table>", false, {}},
        // A register nothing wrote has no value to call.
        {"callq  *%rax", true, {}},
        {"call   *%rax", true, {}},
        {"leaq   0x8(%rsp),%rdi", false, {}},
        {"lock incl (%rax)", false, {}},
        {"push   $0x640", true, {{ZCK_REF, 0x640}}},
        {"pushq  $0x640", false, {}},
        {"", false, {}},
        {"retq", false, {}},
        {"ret", false, {}},
        {"leave", false, {}},
        {"fadds  0x8(%rsp)", true, {{ZCK_RED, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SimRun run;
        // Every row gets the same bytes, so any difference in outcome comes from the text.
        EXPECT_EQ(run.Step(0x401000, "e8 5b fe ff ff", c.text), c.result);
        EXPECT_EQ(run.last, c.records) << Show(run.last);
    }
}

// The length is not read directly. The call goes to a registered thunk, so %rbx ends up as 0x2000
// plus the length: 0x2005 for five bytes, with or without a trailing blank, and 0x2000 for an
// empty byte column.
TEST(X86Table, InstructionLengthFromCodeText) {
    // The pc thunk's return address shows the length the table computed.
    for (const auto& [code, length] : std::vector<std::pair<std::string, uint64_t>>{
             {"e8 5b fe ff ff", 5}, {"e8 5b fe ff ff ", 5}, {"", 0}, {"66 2e 0f 1f 84 00 00", 7}}) {
        SCOPED_TRACE(code);
        SimRun run;
        run.sim.AddPcThunk(0x1010, "%rbx");
        std::vector<AccessRecord> rs;
        run.table.AnalyzeInsn(Line(0x2000, code, "call   1010 <__x86.get_pc_thunk.bx>"), rs);
        EXPECT_EQ(run.Reg("%rbx"), 0x2000 + length);
    }
}

// A line listed without its bytes takes its length from the file, no more
// than the 7 bytes a line with them shows; a line with bytes keeps theirs.
TEST(X86Table, InstructionLengthFromTheFileForALineWithoutBytes) {
    const struct {
        const char* code;
        // What the length source answers when asked; 0 stands for no length found.
        size_t fromFile;
        uint64_t length;
        // Whether the flag must be raised. Only a line without bytes whose source also answers 0
        // does so.
        bool missing;
    } cases[] = {
        {"", 5, 5, false}, {"", 11, 7, false}, {"", 0, 0, true}, {"e8 5b fe ff ff", 3, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " / " + std::to_string(c.fromFile));
        SimRun run;
        run.sim.AddPcThunk(0x1010, "%rbx");
        std::atomic<bool> missing{false};
        uint64_t askedAt = 0;
        // The comma expression notes the address asked for and then returns the row's length. The
        // table uses the callback and the flag pointer later, during AnalyzeInsn, so missing,
        // askedAt and c must outlive that call.
        run.table.SetLengthSource([&](uint64_t address) { return askedAt = address, c.fromFile; }, &missing);
        std::vector<AccessRecord> rs;
        run.table.AnalyzeInsn(Line(0x2000, c.code, "call   1010 <__x86.get_pc_thunk.bx>"), rs);
        EXPECT_EQ(run.Reg("%rbx"), 0x2000 + c.length);
        EXPECT_EQ(missing.load(), c.missing);
        // The source is asked with the line's address when the bytes are absent and not at all
        // when they are present. In the last row its 3 is therefore ignored and the length stays
        // 5.
        EXPECT_EQ(askedAt, *c.code ? 0u : 0x2000u);
    }
}

// emplace reports false for a key already there, so a mnemonic listed twice fails, even within one
// group. The same goes for two access rules with equal group, target form and target operand,
// which would leave no clear choice between them.
TEST(X86Table, GroupsAreDisjoint) {
    std::map<std::string, int> seen;
    for (const auto& g : DasmTable_X86_64::GetMnemonicGroups())
        for (const auto& m : g.mnemonics) EXPECT_TRUE(seen.emplace(m, g.group).second) << m;
    std::set<std::tuple<int, int, int>> keys;
    for (const auto& r : DasmTable_X86_64::GetAccessRules())
        EXPECT_TRUE(keys.emplace(r.group, r.targetForm, r.targetOperand).second) << r.group;
    // Group 0 means the mnemonic is in no group.
    EXPECT_EQ(DasmTable_X86_64::GroupOf("imull"), 0);
    EXPECT_EQ(DasmTable_X86_64::GroupOf("call"), 3);
}

// The lookup must match whole names. The words with a NUL pass their length explicitly, because a
// string_view made from the plain literal would stop at the NUL and turn "mov\0" into the valid
// "mov".
TEST(X86Table, GroupOfEveryNameAndOfNoOtherWord) {
    for (const auto& g : DasmTable_X86_64::GetMnemonicGroups())
        for (const auto& m : g.mnemonics) EXPECT_EQ(DasmTable_X86_64::GroupOf(m), g.group) << m;
    // Cut, lengthened, in capitals, with a NUL or a blank: no group.
    for (std::string_view word : {std::string_view(), std::string_view("mo"), std::string_view("movx"),
                                  std::string_view("movzbwq"), std::string_view("ucomisdx"), std::string_view("MOV"),
                                  std::string_view("mov\0", 4), std::string_view("\0mov", 4), std::string_view("mov "),
                                  std::string_view("lock"), std::string_view("callqqqqq")})
        EXPECT_EQ(DasmTable_X86_64::GroupOf(word), 0) << word;
}

// Numbers the lines one byte apart from 0x401000, each with a single code byte. The stack tests
// depend on the order and text of the lines only.
ZpArray<Zp_Dasm> SimLines(const std::vector<std::string>& texts) {
    ZpArray<Zp_Dasm> out;
    uint64_t a = 0x401000;
    for (const std::string& t : texts) out.Add(Line(a++, "90", t));
    return out;
}

// The size is the greatest depth reached, not the final one. In the first row push gives 8, sub
// adds 32 and a call needs 8 more for its return address, 48 in all. That 8 does not pile up, so
// two calls alone give 8. The depth may drop below zero: add $0x8 followed by a push goes to -8
// and back to 0, so the result is 0.
TEST(X86Table, StackSize) {
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{"push   %rbp", "mov    %rsp,%rbp", "sub    $0x20,%rsp", "callq  401000 <f>", "callq  401010 <g>", "leaveq",
          "retq"},
         48},
        {{"push   %rbp", "mov    %rsp,%rbp", "sub    $0x20,%rsp", "call   401000 <f>", "call   401010 <g>", "leave",
          "ret"},
         48},
        {{"call   401000 <f>", "call   401010 <g>"}, 8},
        {{"mov    %edi,%eax", "ret"}, 0},
        {{"add    $0x8,%rsp", "push   %rbx"}, 0},
        {{"push   %rbx", "pop    %rbx", "push   %rbp", "push   %r12", "pop    %r12"}, 16},
        {{"sub    $0x18,%rsp", "call   401000 <f>", "add    $0x18,%rsp", "jmp    401010 <g>"}, 32},
    };
    // One table serves all rows, so a depth left over from one list would show up in the next.
    DasmTable_X86_64 table;
    for (const auto& [texts, size] : cases) {
        SCOPED_TRACE(texts.front());
        EXPECT_EQ(table.GetStackSize(SimLines(texts)), size);
    }
}

// Each row holds the text, the change in stack depth and the group. Growth is positive, so push
// gives 8 and pop -8. The immediate is taken as signed: adding 0xffffffffffffff80 is adding -128,
// which deepens the stack by 128. A sub from a register or on %esp keeps group 4 but counts as 0.
TEST(X86StackStep, DeltaAndGroup) {
    const std::vector<std::tuple<std::string, int, int>> cases = {
        {"push   %rbp", 8, 1},
        {"popq   %rbx", -8, 2},
        {"pop    %rbx", -8, 2},
        {"pushfq", 8, 1},
        {"sub    $0x18,%rsp", 24, 4},
        {"add    $0x18,%rsp", -24, 4},
        {"add    $0xffffffffffffff80,%rsp", 128, 4},
        {"subq   $0x18,%rsp", 0, 0},
        {"leave", 0, 0},
        {"leaveq", 0, 0},
        {"sub    %rax,%rsp", 0, 4},
        {"sub    $0x18,%esp", 0, 4},
        {"and    $0xfffffffffffffff0,%rsp", 0, 0},
        {"callq  401000 <f>", 8, 3},
        {"call   401000 <f>", 8, 3},
        {"call   *%rax", 8, 3},
        {"", 0, 0},
        {"ret", 0, 0},
    };
    for (const auto& [text, delta, group] : cases) {
        SCOPED_TRACE(text);
        // 99 is no expected group, so the function must also write g for lines that do not move
        // the stack, where 0 is expected.
        int32_t g = 99;
        EXPECT_EQ(X86_64::StackDeltaOfLine(Line(0x401000, "90", text), g), delta);
        EXPECT_EQ(g, group);
    }
}

}  // namespace
