// SH simulator: literal pools, loads, stack depth, nested constructors,
// ROM-to-RAM copies and the PC-relative operand texts, on hand-built
// programs decoded by the analyser.
#include <gtest/gtest.h>

#include <optional>

#include "logging/log.h"
#include "mpu_sh_test_support.h"

namespace {

std::optional<ShDasm> LineAt(const Mpu_SH& mpu, uint64_t address) {
    for (const ShDasm& l : mpu.Lines())
        if (l.addr.address == address) return l;
    return std::nullopt;
}

std::vector<std::pair<uint32_t, uint64_t>> Relations(const Mpu_SH& mpu, uint64_t address) {
    std::vector<std::pair<uint32_t, uint64_t>> out;
    if (const auto l = LineAt(mpu, address))
        for (const ShRelation& r : l->relations) out.emplace_back(r.kind, r.target);
    return out;
}

const ShFuncInf* Record(const Mpu_SH& mpu, const std::string& name) {
    for (const ShFuncInf& f : mpu.Functions())
        if (f.name == name) return &f;
    return nullptr;
}

// A second section far away keeps the stack-top candidate off 0.
void AddFarData(ShFakeReader& r) { r.AddShSection(".data", 0x100000, std::vector<uint8_t>(16, 0), 0x3); }

TEST(ShSimulator, LiteralLoadThenCallThroughTheRegister) {
    ShFakeReader r;
    r.AddShSection(".text", 0x1000,
                   r.Words({0xd102, 0x410b, 0x0009, 0x000b, 0x0009, 0x0009, 0x2000, 0x0000}));
    r.AddShSection(".text2", 0x2000, r.Words({0x000b, 0x0009}));
    r.symbols = {{"_main", STT_FUNC, 0x1000}, {"_callee", STT_FUNC, 0x2000}};
    auto mpu = DecodeSh(r);

    // The literal's two halfwords are data, not instructions.
    EXPECT_EQ(LineAt(*mpu, 0x100c)->insn.code, kShDataWord);
    EXPECT_EQ(LineAt(*mpu, 0x100e)->insn.code, kShDataWord);
    EXPECT_EQ(LineAt(*mpu, 0x100c)->asmText, "");
    using R = std::vector<std::pair<uint32_t, uint64_t>>;
    EXPECT_EQ(Relations(*mpu, 0x1000), (R{{ZCK_RED, 0x100c}, {ZCK_REF, 0x2000}}));
    EXPECT_EQ(Relations(*mpu, 0x1002), (R{{ZCK_CALL, 0x2000}}));
    EXPECT_EQ(LineAt(*mpu, 0x1000)->asmText, "mov.l\t100c <main+0xc>,r1");
}

TEST(ShSimulator, LoadsMarkTheHalfwordsTheyRead) {
    // mov.w from the pool at 0x1006; mov.l of the pool word 0x1010 into r1,
    // then a byte load through r1.
    ShFakeReader r;
    r.AddShSection(".text", 0x1000,
                   r.Words({0x9101, 0xd103, 0x6210, 0x1234, 0x000b, 0x0009, 0x0009, 0x0009, 0x1014, 0x0000,
                            0x0009, 0x0009, 0x0009, 0x0009}));
    r.symbols = {{"_f", STT_FUNC, 0x1000}};
    auto mpu = DecodeSh(r);
    struct Case {
        uint64_t address;
        bool data;
    } cases[] = {
        {0x1006, true}, {0x1008, false},                  // word: one halfword
        {0x1010, true}, {0x1012, true},                   // longword: two
        {0x1014, true}, {0x1016, false},                  // byte: one
    };
    for (const Case& c : cases) EXPECT_EQ(LineAt(*mpu, c.address)->insn.code == kShDataWord, c.data) << std::hex << c.address;
}

TEST(ShSimulator, WordLoadsAreSignExtended) {
    struct Case {
        uint16_t word;
        int32_t value;
    } cases[] = {{0x8000, -32768}, {0x7fff, 32767}, {0xffff, -1}};
    for (const Case& c : cases) {
        ShFakeReader r;
        // mov.w @(2,pc),r1 at 0x1000 reads 0x1006.
        r.AddShSection(".text", 0x1000, r.Words({0x9101, 0x000b, 0x0009, c.word}));
        auto mpu = DecodeSh(r);
        ShSimulator& sim = mpu->Simulator();
        sim.Reg(ShSimulator::kPC) = {0x1000, true};
        ShEvalResult res;
        sim.Execute(ShDecodeInsn("9101"), res);
        EXPECT_TRUE(sim.Reg(1).valid);
        EXPECT_EQ(sim.Reg(1).value, c.value) << std::hex << c.word;
    }
}

// A pop restores what the push stored; a pop of a word the push could not
// store (a register without value) keeps the register, as the code after an
// epilogue still runs with the body's values; other failed loads clear it.
TEST(ShSimulator, PopsRestoreSavedWordsAndKeepUnknownOnes) {
    struct Case {
        const char* what;
        bool knownAtPush;
        const char* load;  // after r9 became 0x3000
        bool valid;
        int32_t value;
    } cases[] = {
        {"pop of a stored word", true, "69f6", true, 0x2000},
        {"pop of a word never stored", false, "69f6", true, 0x3000},
        {"failed load through r4", true, "6946", false, 0},
    };
    for (const Case& c : cases) {
        ShFakeReader r;
        r.AddShSection(".text", 0x1000, r.Words({0x000b, 0x0009}));
        AddFarData(r);
        auto mpu = DecodeSh(r);
        ShSimulator& sim = mpu->Simulator();
        sim.BeginFunction();
        sim.Reg(9) = {0x2000, c.knownAtPush};
        sim.Reg(4) = {0x700000, true};
        ShEvalResult res;
        sim.Execute(ShDecodeInsn("2f96"), res);  // mov.l r9,@-r15
        sim.Reg(9) = {0x3000, true};
        sim.Execute(ShDecodeInsn(c.load), res);
        EXPECT_EQ(sim.Reg(9).valid, c.valid) << c.what;
        if (c.valid) {
            EXPECT_EQ(sim.Reg(9).value, c.value) << c.what;
        }
    }
}

TEST(ShSimulator, WithoutAGapOnlyTheEntrySetsTheStackBase) {
    ShFakeReader r;
    // start (the entry): mov.l @(8),r15; mov.l r8,@-r15; rts; nop; literal.
    // other: mov.l r8,@-r15; rts; nop.
    r.AddShSection(".text", 0, r.Words({0xdf01, 0x2f86, 0x000b, 0x0009, 0x1000, 0x0000, 0x2f86, 0x000b, 0x0009}));
    r.symbols = {{"start", STT_FUNC, 0}, {"other", STT_FUNC, 0xc}};
    r.entry = 0;
    auto mpu = DecodeSh(r);
    EXPECT_EQ(mpu->Simulator().Memory().StackTopCandidate(), 0);
    EXPECT_EQ(Record(*mpu, "start")->maxDepth, 4);
    EXPECT_EQ(Record(*mpu, "other")->maxDepth, 0);
}

TEST(ShSimulator, PushesAndStackArithmeticGiveTheDepth) {
    ShFakeReader r;
    // Two pushes and add #-8: 16. Back up with add #8 and two pops, one pop
    // too many: R15 returns to the start, so five pushes then reach 20.
    r.AddShSection(".text", 0x1000,
                   r.Words({0x2f86, 0x2f96, 0x7ff8, 0x7f08, 0x69f6, 0x68f6, 0x68f6, 0x2f86, 0x2f86, 0x2f86,
                            0x2f86, 0x2f86, 0x000b, 0x0009}));
    r.AddShSection(".text2", 0x2000, r.Words({0x2f86, 0x2f96, 0x7ff8, 0x000b, 0x0009}));
    AddFarData(r);
    r.symbols = {{"_f", STT_FUNC, 0x1000}, {"_g", STT_FUNC, 0x2000}};
    auto mpu = DecodeSh(r);
    EXPECT_NE(mpu->Simulator().Memory().StackTopCandidate(), 0);
    EXPECT_EQ(Record(*mpu, "g")->maxDepth, 16);
    EXPECT_EQ(Record(*mpu, "f")->maxDepth, 20);
}

TEST(ShSimulator, ConstructorCallsRunNestedFirst) {
    // caller: mov.l ctor,r1; jsr @r1; nop; jsr @r2; nop; rts; nop; pool.
    // The callee leaves 0x3000 in r2: only a constructor's value reaches the caller.
    // Symbols carry one leading "_" more than the record names.
    for (const char* name : {"___ct__3Foo", "_plain"}) {
        ShFakeReader r;
        r.AddShSection(".text", 0x1000,
                       r.Words({0xd103, 0x410b, 0x0009, 0x420b, 0x0009, 0x000b, 0x0009, 0x0009, 0x1100, 0x0000}));
        r.AddShSection(".ctor", 0x1100, r.Words({0xd201, 0x000b, 0x0009, 0x0009, 0x3000, 0x0000}));
        r.AddShSection(".target", 0x3000, r.Words({0x000b, 0x0009}));
        r.symbols = {{"_caller", STT_FUNC, 0x1000}, {name, STT_FUNC, 0x1100}, {"_t", STT_FUNC, 0x3000}};
        auto mpu = DecodeSh(r);
        const bool ctor = std::string(name).find("__ct__") != std::string::npos;
        using R = std::vector<std::pair<uint32_t, uint64_t>>;
        EXPECT_EQ(Relations(*mpu, 0x1006), ctor ? (R{{ZCK_CALL, 0x3000}}) : R{}) << name;
    }
}

TEST(ShSimulator, DsecCopiesReadRomBytesForRam) {
    ShFakeReader r;
    r.AddShSection(".text", 0x1000, r.Words({0x000b, 0x0009}));
    r.AddShSection("D_ROM", 0x5000, {0x78, 0x56, 0x34, 0x12}, 0x2);
    r.AddShSection("B_RAM", 0x8000, std::vector<uint8_t>(4), 0x3, 8);
    const size_t firstEntry = r.file.size();
    // The first entry cannot be read; the second is the real one.
    std::vector<uint8_t> table = {0x00, 0x60, 0, 0, 0x04, 0x60, 0, 0, 0x00, 0x90, 0, 0,
                                  0x00, 0x50, 0, 0, 0x04, 0x50, 0, 0, 0x00, 0x80, 0, 0};
    r.AddShSection("$DSEC", 0x9000, table, 0x2);
    r.unreadable.insert(firstEntry);
    auto mpu = DecodeSh(r);
    ShMemoryImage& memory = mpu->Simulator().Memory();
    ASSERT_EQ(memory.CopyEntries().size(), 1u);
    int32_t v = 0;
    ASSERT_TRUE(memory.Read(0x8000, 4, v));
    EXPECT_EQ(v, 0x12345678);
    ASSERT_TRUE(memory.Read(0x8002, 2, v));
    EXPECT_EQ(v, 0x1234);
    EXPECT_TRUE(memory.IsInitialized(0x8000));
    EXPECT_FALSE(memory.Read(0x8004, 4, v));  // past the copied range: the RAM section holds no bytes
}

TEST(ShSimulator, ReadsComeFromLoadedContentsOnly) {
    ShFakeReader r;
    r.AddShSection(".comment", 0, {1, 2, 3, 4}, 0);                  // not allocated
    r.AddShSection(".bss", 0x2000, std::vector<uint8_t>(4), 0x3, 8);  // no contents
    r.AddShSection(".rodata", 0x3000, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}, 0x2);
    auto mpu = DecodeSh(r);
    ShMemoryImage& memory = mpu->Simulator().Memory();
    int32_t v = 0;
    EXPECT_FALSE(memory.Read(0, 4, v));
    EXPECT_FALSE(memory.Read(0x2000, 4, v));
    EXPECT_FALSE(memory.Read(0x3000, 3, v));
    struct Case {
        uint32_t address, size;
        int32_t value;
    } cases[] = {{0x3000, 1, 0x11}, {0x3000, 2, 0x2211}, {0x3000, 4, 0x44332211}, {0x3000, 8, 0x44332211}};
    for (const Case& c : cases) {
        ASSERT_TRUE(memory.Read(c.address, c.size, v)) << c.size;
        EXPECT_EQ(v, c.value) << c.size;
    }
    memory.Write(0x3000, -7);  // the overlay answers whatever the size
    ASSERT_TRUE(memory.Read(0x3000, 1, v));
    EXPECT_EQ(v, -7);
}
// Loads that go back and forth between far places of the file (code, its
// literal pool, the table a literal points at, another section) read the
// bytes that are there, whichever of them the memory read last; also a load
// across a block's end and the last bytes of a section.
TEST(ShSimulator, FarApartLoadsReadTheirOwnBytes) {
    ShFakeReader r;
    std::vector<uint8_t> big(300 * 1024 + 6), other(70 * 1024);
    auto fill = [](std::vector<uint8_t>& bytes, uint32_t seed) {
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>((i * 131 + (i >> 8) * 7 + seed) & 0xFF);
    };
    fill(big, 1);
    fill(other, 99);
    r.AddShSection(".text", 0x1000, r.Words({0x000b, 0x0009}));
    r.AddShSection(".rodata", 0x100000, big, ShFakeReader::kAlloc);
    r.AddShSection(".data", 0x400000, other, ShFakeReader::kAllocWrite);
    auto mpu = DecodeSh(r);
    ShMemoryImage& memory = mpu->Simulator().Memory();
    auto word = [](const std::vector<uint8_t>& bytes, size_t at, uint32_t size) {
        uint32_t v = 0;
        for (uint32_t k = 0; k < size && k < 4; ++k) v |= static_cast<uint32_t>(bytes[at + k]) << (8 * k);
        return static_cast<int32_t>(v);
    };
    struct Place {
        uint32_t base;
        const std::vector<uint8_t>* bytes;
    };
    const Place places[] = {{0x100000, &big}, {0x400000, &other}};
    // Offsets whose blocks share places in any small table of blocks (64 KiB
    // and 4 KiB apart), a block's last bytes and the section's last word.
    std::vector<std::pair<int, size_t>> order;
    for (size_t step = 0; step < 5; ++step)
        for (size_t at : {size_t{0}, size_t{64 * 1024}, size_t{4096}, size_t{128 * 1024 + 8}, size_t{4094}, size_t{4092},
                          size_t{256 * 1024 + 4}, big.size() - 4, size_t{68 * 1024}}) {
            order.emplace_back(0, (at + step * 2) % (big.size() - 4));
            order.emplace_back(1, (at + step * 6) % (other.size() - 4));
        }
    for (const auto& [which, at] : order)
        for (uint32_t size : {1u, 2u, 4u}) {
            const Place& p = places[which];
            int32_t v = 0;
            ASSERT_TRUE(memory.Read(p.base + static_cast<uint32_t>(at), size, v)) << std::hex << p.base + at;
            EXPECT_EQ(v, word(*p.bytes, at, size)) << std::hex << p.base + at << " size " << size;
        }
}

TEST(ShSimulator, DsecBeyondTheFileIsSkippedWithALogLine) {
    std::vector<std::string> lines;
    qlog::SetTestSink([&](int, std::string_view text) { lines.emplace_back(text); });
    ShFakeReader r;
    r.AddShSection(".text", 0x1000, r.Words({0x000b, 0x0009}));
    r.AddShSection("D_ROM", 0x5000, {1, 2, 3, 4}, 0x2);
    r.AddShSection("B_RAM", 0x8000, std::vector<uint8_t>(4), 0x3, 8);
    ShSection& dsec = r.AddShSection("$DSEC", 0x9000, {0x00, 0x50, 0, 0, 0x04, 0x50, 0, 0, 0x00, 0x80, 0, 0}, 0x2);
    dsec.size = 0x40000000;  // a header claiming a gigabyte
    const int readsBefore = r.reads;
    auto mpu = DecodeSh(r);
    EXPECT_TRUE(mpu->Simulator().Memory().CopyEntries().empty());
    EXPECT_LT(r.reads - readsBefore, 100);
    qlog::ResetForTest();
    bool logged = false;
    for (const std::string& l : lines) logged = logged || (l.find("[SYM]") != std::string::npos && l.find("$DSEC") != std::string::npos);
    EXPECT_TRUE(logged);
}

TEST(ShSimulator, PcRelativeTargetsAreNamedAfterTheirRecord) {
    // main at 0x180: mov.l at 0x18c reads 0x1a4 (0x190 + 4 x 5).
    ShFakeReader r;
    std::initializer_list<uint32_t> words = {0x0009, 0x0009, 0x0009, 0x0009, 0x0009, 0x0009, 0xd105, 0x000b,
                                             0x0009, 0x0009, 0x0009, 0x0009, 0x0009, 0x0009, 0x0009, 0x0009,
                                             0x0009, 0x0009, 0x1234, 0x5678};
    r.AddShSection(".text", 0x180, r.Words(words));
    r.symbols = {{"_main", STT_FUNC, 0x180}};
    auto mpu = DecodeSh(r);
    EXPECT_EQ(LineAt(*mpu, 0x18c)->asmText, "mov.l\t1a4 <main+0x24>,r1");

    // bra back to 0x1000, below the first record at 0x1004.
    ShFakeReader below;
    below.AddShSection(".text", 0x1000, below.Words({0x0009, 0x0009, 0xaffc, 0x0009}));
    below.symbols = {{"_f", STT_FUNC, 0x1004}};
    auto m2 = DecodeSh(below);
    EXPECT_EQ(LineAt(*m2, 0x1004)->asmText, "bra\t1000 <f+0xfffffffc>");
}

}  // namespace

// Where sections with contents overlap, a load reads the one that starts
// first; a gap between sections holds nothing.
TEST(ShSimulator, OverlappingSectionsReadTheFirstByAddress) {
    ShFakeReader r;
    r.AddShSection(".text", 0x1000, r.Words({0x000b, 0x0009}));
    r.AddShSection("A", 0x5000, std::vector<uint8_t>(16, 0xA1), ShFakeReader::kAlloc);
    r.AddShSection("B", 0x5008, std::vector<uint8_t>(16, 0xB2), ShFakeReader::kAlloc);
    r.AddShSection("C", 0x5100, std::vector<uint8_t>(8, 0xC3), ShFakeReader::kAlloc);
    auto mpu = DecodeSh(r);
    ShMemoryImage& memory = mpu->Simulator().Memory();
    struct Case {
        uint32_t address;
        bool read;
        int32_t value;
    } cases[] = {{0x5000, true, 0xA1}, {0x5008, true, 0xA1}, {0x500F, true, 0xA1}, {0x5010, true, 0xB2},
                 {0x5017, true, 0xB2}, {0x5018, false, 0}, {0x50FF, false, 0}, {0x5100, true, 0xC3},
                 {0x5107, true, 0xC3}, {0x5108, false, 0}, {0x4FFF, false, 0}};
    for (const Case& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(memory.Read(c.address, 1, v), c.read) << std::hex << c.address;
        if (c.read) {
            EXPECT_EQ(v, c.value) << std::hex << c.address;
        }
    }
}
