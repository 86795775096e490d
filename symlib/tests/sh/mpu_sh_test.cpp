// SH analyser on hand-built programs: records and lines, the line queries,
// operand masking, relation rules, inline sources, TBR marks and bad input.
#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>
#include <cstdint>
#include <optional>
#include <thread>
#include <tuple>

#include "logging/log.h"
#include "mpu_sh_test_support.h"
#include "zp_error.h"

namespace {

// Gives the names in record order, as the records hold them: a symbol "_first" is found here as
// "first".
std::vector<std::string> Names(const Mpu_SH& mpu) {
    std::vector<std::string> out;
    for (const ShFuncInf& f : mpu.Functions()) out.push_back(f.name);
    return out;
}

// The address must be the start of a line; one inside a 32-bit line finds nothing. Tests that
// dereference the result directly depend on the line being there.
std::optional<ShDasm> ShLineAt(const Mpu_SH& mpu, uint64_t address) {
    for (const ShDasm& l : mpu.Lines())
        if (l.addr.address == address) return l;
    return std::nullopt;
}

// Joins code text and instruction text with a bar, so a line that holds no instruction ends in the
// bar, as in "20 01|".
std::vector<std::string> Listing(const Mpu_SH& mpu) {
    std::vector<std::string> out;
    for (const ShDasm& l : mpu.Lines()) out.push_back(l.codeText + "|" + l.asmText);
    return out;
}

TEST(ShAnalyser, SymbolsStartRecords) {
    ShFakeReader r;
    r.AddShSection(".text", 0x1000, r.Words({0x0009, 0x0009, 0x000b, 0x0009, 0x1234, 0x0009}));
    // Two names at 0x1000 (the first wins), a data object inside the code,
    // a section symbol that starts nothing.
    r.symbols = {{"_first", STT_FUNC, 0x1000},
                 {"_second", STT_FUNC, 0x1000},
                 {"_table", STT_OBJECT, 0x1008},
                 {".text", STT_SECTION, 0x1004}};
    auto mpu = DecodeSh(r);
    EXPECT_EQ(Names(*mpu), (std::vector<std::string>{"first", "table"}));
    EXPECT_EQ(mpu->Functions()[0].first, 0u);
    EXPECT_EQ(mpu->Functions()[0].end, 4u);
    EXPECT_EQ(mpu->Functions()[1].end, 6u);
}

TEST(ShAnalyser, LittleEndianWordsAndTheirCodeText) {
    ShFakeReader r;
    // The bytes 23 61 are the word 0x6123, low byte first, and the code text keeps the file's
    // order. The next two words are 0x0120 and 0x0000, which a big-endian file would join into one
    // movi20.
    r.AddShSection(".text", 0x1000, {0x23, 0x61, 0x20, 0x01, 0x00, 0x00});
    auto mpu = DecodeSh(r);
    // A little-endian file never forms a 32-bit line.
    EXPECT_EQ(Listing(*mpu), (std::vector<std::string>{"23 61|mov\tr2,r1", "20 01|", "00 00|"}));
}

TEST(ShAnalyser, BigEndianLongFormsStopAtSymbolsAndPieceEnds) {
    ShFakeReader r;
    // The byte order is set before Words is called, because Words lays out its halfwords in the
    // order the reader has at that moment.
    r.bigEndian = true;
    // movi20 joins its halves; 0x0120 before a symbol stays a 16-bit line.
    r.AddShSection(".text", 0x1000, r.Words({0x02f0, 0xfffb, 0x0120, 0x0009, 0x000b, 0x0009}));
    // 0x0120 stands at 0x1004 and _g starts at 0x1006. Joining 0x0120 with the following 0x0009
    // would swallow the first instruction of _g.
    r.symbols = {{"_f", STT_FUNC, 0x1000}, {"_g", STT_FUNC, 0x1006}};
    auto mpu = DecodeSh(r);
    EXPECT_EQ(Listing(*mpu), (std::vector<std::string>{"02 f0 ff fb|movi20\t#-5,r2", "01 20|", "00 09|nop",
                                                       "00 0b|rts", "00 09|nop"}));
    // The lone first half still gets a line of its own, with the unknown code, so the addresses
    // run on without a hole.
    EXPECT_EQ(ShLineAt(*mpu, 0x1004)->insn.code, kShUnknown);

    // A first halfword in the last halfword of a 64 KiB piece stays alone.
    ShFakeReader big;
    big.bigEndian = true;
    // 0x10004 bytes are one full 64 KiB piece and two more halfwords, so the section is decoded in
    // two pieces.
    std::vector<uint8_t> bytes(0x10004, 0);
    for (size_t i = 1; i < bytes.size(); i += 2) bytes[i] = 0x09;  // nops
    // Offset 0xfffe is the last halfword of the first piece. With the 0x0009 that opens the second
    // piece it would read 0x01200009, a valid movi20, so a join across the boundary would show up
    // as a missing line at 0x110000.
    bytes[0xfffe] = 0x01;
    bytes[0xffff] = 0x20;
    bytes[0x10000] = 0x00;
    bytes[0x10001] = 0x09;
    big.AddShSection(".text", 0x100000, bytes);
    auto m2 = DecodeSh(big);
    // Asserted, not just expected, because the next check dereferences the result.
    ASSERT_TRUE(ShLineAt(*m2, 0x10fffe));
    EXPECT_EQ(ShLineAt(*m2, 0x10fffe)->codeText, "01 20");
    EXPECT_EQ(ShLineAt(*m2, 0x110000)->asmText, "nop");
}

TEST(ShAnalyser, UnreadablePiecesAndOddTails) {
    ShFakeReader r;
    // With the odd bytes cleared below, each halfword is a little-endian nop. The size is one
    // halfword more than a 64 KiB piece, which leaves a single line at 0x110000 in the second
    // piece.
    std::vector<uint8_t> bytes(0x10002, 0x09);
    for (size_t i = 1; i < bytes.size(); i += 2) bytes[i] = 0;
    const ShSection& s = r.AddShSection(".text", 0x100000, bytes);
    // The offset counts from the start of the file, not of the section. One byte that can't be
    // read costs the whole piece, so none of the lines from 0x100000 to 0x10ffff appear.
    r.unreadable.insert(s.offset + 0x100);  // inside the first piece
    // Five bytes hold two halfwords and one byte over. The last byte makes no line.
    r.AddShSection(".odd", 0x300000, {0x09, 0x00, 0x0b, 0x00, 0xff});
    auto mpu = DecodeSh(r);
    std::vector<uint64_t> addresses;
    for (const ShDasm& l : mpu->Lines()) addresses.push_back(l.addr.address);
    EXPECT_EQ(addresses, (std::vector<uint64_t>{0x110000, 0x300000, 0x300002}));
}

TEST(ShAnalyser, CodeBeyondTheFileIsSkipped) {
    std::vector<std::string> logged;
    // The sink writes into a local vector through a reference, so it has to be taken out again
    // before that vector goes out of scope.
    qlog::SetTestSink([&](int, std::string_view m) { logged.emplace_back(m); });
    ShFakeReader r;
    ShSection& s = r.AddShSection(".text", 0x1000, r.Words({0x0009, 0x000b}));
    // Only the size in the section's header grows; the file keeps its four bytes of code. The
    // reference is used before another section is added.
    s.size = 0x7fff0000;
    r.AddShSection(".text2", 0x2000, r.Words({0x0009}));
    auto mpu = DecodeSh(r);
    // The lines are made when first asked for.
    ASSERT_EQ(mpu->Lines().size(), 1u);
    // The sink stays in place until the lines have been asked for, since the message comes while
    // they are being made.
    qlog::ResetForTest();
    EXPECT_EQ(mpu->Lines()[0].addr.address, 0x2000u);
    // The claimed size would be 32767 pieces of 64 KiB. So few reads show that the section is
    // dropped after comparing its size with the file, not by trying piece after piece.
    EXPECT_LT(r.reads, 10);
    bool found = false;
    for (const auto& l : logged) found = found || (l.find("[SYM]") != std::string::npos && l.find(".text") != std::string::npos);
    EXPECT_TRUE(found);
}

TEST(ShAnalyser, LineQueries) {
    ShFakeReader r;
    r.bigEndian = true;
    // Six halfwords make five lines: nops at 0x1ff8, 0x1ffa, 0x1ffc and 0x1ffe, and one 32-bit
    // line at 0x2000.
    r.AddShSection(".text", 0x1ff8, r.Words({0x0009, 0x0009, 0x0009, 0x0009, 0x02f0, 0xfffb}));
    auto mpu = DecodeSh(r);

    uint64_t first = 0, last = 0;
    mpu->GetProgramAddressRange(first, last);
    EXPECT_EQ(first, 0x1ff8u);
    EXPECT_EQ(last, 0x2003u);  // the 32-bit last line's last byte

    uint64_t previous = 0;
    // The search takes the first line at or above the address and steps back one. It fails when
    // that line is the first of all, and also when no line lies that high, as for 0x3000.
    EXPECT_FALSE(mpu->GetPrevAddr({0x1ff8, 0}, previous));
    EXPECT_FALSE(mpu->GetPrevAddr({0x3000, 0}, previous));
    ASSERT_TRUE(mpu->GetPrevAddr({0x1ffb, 0}, previous));  // the line at 0x1ffc is the first at or above
    EXPECT_EQ(previous, 0x1ffau);

    ZpArray<Zp_Dasm> out;
    // Three placeholder entries show that new lines are appended and that what the caller already
    // had stays.
    for (int i = 0; i < 3; ++i) out.Add(Zp_Dasm{});
    Zp_Addr at{0x1ff9, 0};
    // The 5 is the size the array is to reach, not a number of lines to add. With three entries
    // present, two lines follow, from the first at or above 0x1ff9, and the address moves on to
    // the next line not yet given, 0x1ffe.
    mpu->DisAssemble(at, 5, out, false);
    ASSERT_EQ(out.GetSize(), 5);
    EXPECT_EQ(out[3].addr.address, 0x1ffau);
    EXPECT_EQ(out[4].addr.address, 0x1ffcu);
    EXPECT_EQ(at.address, 0x1ffeu);
    // One past the program's last byte there is nothing to add: the array keeps its size although
    // 9 is asked for, and the address stays where it was.
    Zp_Addr beyond{0x2004, 0};
    mpu->DisAssemble(beyond, 9, out, false);
    EXPECT_EQ(out.GetSize(), 5);
    EXPECT_EQ(beyond.address, 0x2004u);

    ZpSymNode fn;
    fn.m_Id = 7;
    fn.address = 0x1ffc;
    // The function covers 0x1ffc up to 0x2004, end excluded: two nops and the 32-bit line at
    // 0x2000, three lines although the range holds four halfwords.
    fn.size = 8;
    ZpArray<Zp_Dasm>& body = mpu->DisAssembleForFunc(fn);
    ASSERT_EQ(body.GetSize(), 3);
    EXPECT_EQ(body[2].codeText, "02 f0 ff fb");
    // Comparing addresses asks for the very same array on the second call; an equal copy would
    // fail.
    EXPECT_EQ(&mpu->DisAssembleForFunc(fn), &body);  // cached

    ZpSymNode after;
    after.m_Id = 8;
    // 0x2001 lies inside the last line and no line starts at or above it, so the function has no
    // first line and the call must throw.
    after.address = 0x2001;
    std::vector<std::string> logged;
    qlog::SetTestSink([&](int, std::string_view m) { logged.emplace_back(m); });
    // Starting from 0 makes the check on the code below fail as well when nothing is thrown.
    int code = 0;
    try {
        mpu->DisAssembleForFunc(after);
    } catch (const ZEPSymLibException& e) {
        code = ZpErrorCode(e);
        // get_error_info returns null when the exception carries no such item, so the pointer is
        // tested before it is read.
        const char* const* file = boost::get_error_info<boost::throw_file>(e);
        EXPECT_TRUE(file && std::string(*file) == "symlib\\mpu_sh");
    }
    qlog::ResetForTest();
    EXPECT_EQ(code, -2152);
    EXPECT_FALSE(logged.empty());

    // The pointer is passed by reference. When the answer is false it must still point to the
    // caller's text.
    const char* comment = "unchanged";
    EXPECT_FALSE(mpu->GetCommentStart(comment));
    EXPECT_STREQ(comment, "unchanged");
    EXPECT_STREQ(mpu->Demangle("_f"), "f");
    EXPECT_STREQ(mpu->Demangle("g"), "g");
    // One leading underscore is taken off and the rest stays as it is, so a C++ name is not
    // decoded.
    EXPECT_STREQ(mpu->Demangle("__ct__3Foo"), "_ct__3Foo");
}

TEST(ShAnalyser, OperandMasking) {
    ShFakeReader r;
    // The operand comparisons work on the text alone, so no lines are made for this analyser.
    Mpu_SH mpu(static_cast<FakeReader*>(&r));
    struct Case {
        const char* a;
        const char* b;
        bool equalMasked;
        bool equalExact;
    } cases[] = {
        {"mov.l\t@(12,r2),r1", "mov.l\t@(16,r2),r1", true, false},
        {"bsr\t1a4 <main+0x24>", "bsr\t2b0 <other>", true, false},
        {"mov\t#1,r1", "mov\t#2,r1", true, false},
        {"mov.l\t@(12,r2),r1", "mov.l\t@(12,r3),r1", false, false},
        {"mov\tr2,r1", "mov\tr2,r1", true, true},
        {"mov\tr2,r1", "mov\tr3,r1", false, false},
    };
    for (const Case& c : cases) {
        // With 0 as the last argument, numbers and symbols are masked before comparing: the
        // displacements 12 and 16 both become NN and match. Digits in register names stay, so r2
        // and r3 still differ. With 1 the texts are compared as they are.
        EXPECT_EQ(mpu.CompareOperands(c.a, c.b, 0), c.equalMasked) << c.a << " / " << c.b;
        EXPECT_EQ(mpu.CompareOperands(c.a, c.b, 1), c.equalExact) << c.a << " / " << c.b;
    }
    // The return value tells whether something was replaced; the output text is filled in either
    // case. A "#" and a minus sign go with their number, so "#-4" becomes "NN", and an address and
    // the symbol after it are masked separately.
    struct Mask {
        const char* in;
        const char* out;
        bool masked;
    } masks[] = {
        {"mov.l\t@(12,r2),r1", "mov.l\t@(NN,r2),r1", true},
        {"mov.l\t1a4 <main+0x24>,r1", "mov.l\tNN <SYM>,r1", true},
        {"add\t#-4,r15", "add\tNN,r15", true},
        {"mov.b\tr0,@(4,gbr)", "mov.b\tr0,@(NN,gbr)", true},
        {"mov.l\t@(r0,r4),r1", "mov.l\t@(r0,r4),r1", false},
        {"rts", "rts", false},
        {"jsr\t@r1", "jsr\t@r1", false},
    };
    for (const Mask& m : masks) {
        std::string out;
        EXPECT_EQ(mpu.CompareOperands2(m.in, out, 0), m.masked) << m.in;
        EXPECT_EQ(out, m.out) << m.in;
    }
}

// f at 0x1000 (16 bytes) loads and reads, g at 0x2000 (8 bytes), v at 0x3000 (8 bytes).
struct RelationProgram {
    ShFakeReader r;
    // Declared after the reader because it is given a pointer to it: members are destroyed in
    // reverse order, so the analyser goes first.
    std::unique_ptr<ShPeek> mpu;
    static constexpr uint64_t kF = 1, kG = 2, kV = 3;
    // A literal load at address a reads from (a & ~3) + 4 + 4 * disp. 0xd103 at 0x1000 reads
    // 0x1010, 0xd204 at 0x1002 reads 0x1014 and 0xd304 at 0x1004 reads 0x1018. Each pool entry is
    // two halfwords, the low one first, as the file is little-endian. Moving an instruction means
    // working out these displacements again.
    RelationProgram() {
        // mov.l 0x2002,r1; mov.l 0x2000,r2; mov.l 0x3002,r3; mov.l @r3,r4;
        // jsr @r5 (no value); nop; rts; nop; pool.
        r.AddShSection(".text", 0x1000,
                       r.Words({0xd103, 0xd204, 0xd304, 0x6432, 0x450b, 0x0009, 0x000b, 0x0009, 0x2002, 0x0000,
                                0x2000, 0x0000, 0x3002, 0x0000}));
        r.AddShSection(".text2", 0x2000, r.Words({0x0009, 0x0009, 0x000b, 0x0009}));
        r.AddShSection(".data", 0x3000, std::vector<uint8_t>(8, 0), ShFakeReader::kAllocWrite);
        // The size 0x1c is all fourteen halfwords, so the literal pool counts as part of f.
        r.AddFunction(kF, "f", 0x1000, 0x1c);
        r.AddFunction(kG, "g", 0x2000, 8);
        r.AddVariable(kV, "v", 0x3000, 8);
        mpu = std::make_unique<ShPeek>(static_cast<FakeReader*>(&r));
        // The order matters: the data is prepared first, and Analysis then fills the store that
        // Rows reads.
        mpu->MakeDisAssembleData(u"");
        mpu->Analysis();
    }
    // Keeps the store's order, so the tests that compare whole lists also check the sequence of
    // the rows.
    std::vector<std::tuple<uint32_t, uint64_t, uint64_t>> Rows(uint32_t kind) {
        std::vector<std::tuple<uint32_t, uint64_t, uint64_t>> out;
        for (const Zp_CallInf& c : mpu->Store())
            if (c.kind == kind) out.emplace_back(c.kind, c.fromNode, c.to.address);
        return out;
    }
};

TEST(ShAnalyser, ReferencesToCodeOnlyAtItsStart) {
    RelationProgram p;
    using Rows = std::vector<std::tuple<uint32_t, uint64_t, uint64_t>>;
    // 0x2002 lies inside g but is not its start, so it gives no row. 0x2000 does, and so does
    // 0x3002, because a variable may be referred to at any of its bytes.
    EXPECT_EQ(p.Rows(ZCK_REF), (Rows{{ZCK_REF, 1, 0x2000}, {ZCK_REF, 1, 0x3002}}));
    // The read goes through r3, which the third load filled with 0x3002, so the row names that
    // address and not the start of v.
    EXPECT_EQ(p.Rows(ZCK_RED), (Rows{{ZCK_RED, 1, 0x3002}}));
    EXPECT_TRUE(p.Rows(ZCK_CALL).empty());  // r5 holds no value
    // The FUNC rows, one per record with a node.
    EXPECT_EQ(p.Rows(ZCK_FUNC).size(), 2u);
    // The simulated depth stands where the location list gives none.
    EXPECT_EQ(p.mpu->StackSize(1), 0);
}

TEST(ShAnalyser, RelationsWithoutNodesOrOfOtherKindsAreDropped) {
    ShFakeReader r;
    // nonode (no node): mov.l g,r1; jsr @r1; nop. f: mov.l sec,r1; mov.l @r1,r2; rts; nop; pool.
    r.AddShSection(".text", 0x1000,
                   r.Words({0xd101, 0x410b, 0x0009, 0x0009, 0x2000, 0x0000, 0xd102, 0x6212, 0x000b, 0x0009,
                            0x0009, 0x0009, 0x3004, 0x0000}));
    r.AddShSection(".text2", 0x2000, r.Words({0x000b, 0x0009}));
    r.AddShSection(".data", 0x3000, std::vector<uint8_t>(8, 0), ShFakeReader::kAllocWrite);
    // This is a symbol without a node, so its code forms a record but its call to g has no node to
    // come from.
    r.symbols.push_back({"_nonode", STT_FUNC, 0x1000});
    r.AddFunction(1, "f", 0x100c, 0x10);
    r.AddFunction(2, "g", 0x2000, 4);
    // The node covers 0x3000 to 0x3007, so a search for 0x3004 does find something, but of a kind
    // that must not become the target of a relation.
    r.AddNode(3, 2, 0x3000, 8);  // a section node holds 0x3004
    ShPeek mpu(static_cast<FakeReader*>(&r));
    mpu.MakeDisAssembleData(u"");
    // Without this check the loop below would also pass if the call had not been recognised at
    // all. 0x1002 is the jsr, whose register was loaded with 0x2000 just before.
    ASSERT_FALSE(ShLineAt(mpu, 0x1002)->relations.empty());  // the call was seen
    mpu.Analysis();
    for (const Zp_CallInf& c : mpu.Store()) {
        EXPECT_NE(c.kind, static_cast<uint32_t>(ZCK_CALL));
        EXPECT_NE(c.toNode, 3u) << c.kind;
    }

    ShFakeReader empty;
    auto none = DecodeSh(empty);
    // Both start at 1 to show that an empty program sets them to 0 and doesn't leave them alone.
    uint64_t first = 1, last = 1;
    none->GetProgramAddressRange(first, last);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
}

TEST(ShAnalyser, StackSizeFromLocationListWins) {
    ShFakeReader r;
    // The first two words push r8 and r9 onto the stack, 4 bytes each, so following the code gives
    // a depth of 8.
    r.AddShSection(".text", 0x1000, r.Words({0x2f86, 0x2f96, 0x000b, 0x0009}));
    r.AddShSection(".data", 0x100000, std::vector<uint8_t>(4), ShFakeReader::kAllocWrite);
    r.AddFunction(1, "f", 0x1000, 8);
    // A size of 0 stands for a location list that gives nothing, and the simulated 8 is used. A
    // size of 40 replaces it. The analyser is built anew in each round, so no result of the first
    // one is carried over.
    for (int32_t loc : {0, 40}) {
        r.locListSizes[1] = loc;
        ShPeek mpu(static_cast<FakeReader*>(&r));
        mpu.MakeDisAssembleData(u"");
        mpu.Analysis();
        EXPECT_EQ(mpu.StackSize(1), loc ? loc : 8);
    }
}

TEST(ShAnalyser, InlinedRangesAreTheSourcesOfTheirCalls) {
    ShFakeReader r;
    // f: mov.l h,r1; jsr @r1; nop; rts; nop; pad; pool. The jsr lies inside
    // the inlined subroutine i (0x1002-0x1006).
    r.AddShSection(".text", 0x1000,
                   r.Words({0xd102, 0x410b, 0x0009, 0x000b, 0x0009, 0x0009, 0x2000, 0x0000}));
    // The load at 0x1000 reads its literal from 0x1000 + 4 + 8 = 0x100c, which holds 0x2000, the
    // start of h. That is how the jsr gets its target.
    r.AddShSection(".text2", 0x2000, r.Words({0x000b, 0x0009}));
    r.AddFunction(1, "f", 0x1000, 0x10);
    r.AddFunction(2, "h", 0x2000, 4);
    r.AddNode(3, 15, 0x1002, 4);
    // The record runs from the inlined range's start to its end. Its source node is the enclosing
    // function f and its target node is the inlined subroutine, and the reader hands it out under
    // the id of f.
    Zp_CallInf cali{};
    cali.kind = ZCK_CALI;
    cali.from = {0x1002, 0};
    cali.fromNode = 1;
    cali.to = {0x1006, 0};
    cali.toNode = 3;
    r.inlined[1] = {cali};
    ShPeek mpu(static_cast<FakeReader*>(&r));
    mpu.MakeDisAssembleData(u"");
    mpu.Analysis();
    ASSERT_GT(mpu.Store().GetSize(), 0);
    // The rows for inlined ranges come before the call rows in the store.
    EXPECT_EQ(mpu.Store()[0].kind, static_cast<uint32_t>(ZCK_CALI));
    bool call = false;
    // The jsr at 0x1002 lies in the range of node 3, so the call to h must start from node 3 and
    // not from f, although f is the function that holds the code.
    for (const Zp_CallInf& c : mpu.Store()) call = call || (c.kind == ZCK_CALL && c.fromNode == 3 && c.toNode == 2);
    EXPECT_TRUE(call);
    ZpArray<ZpSymNode> callers;
    ZpArray<ZpSymNode>* out = &callers;
    // Asked for the callers of the inlined subroutine, the analyser gives f, which it knows from
    // the inlining row alone.
    mpu.GetCFunctionsBeCalled(3, out);
    ASSERT_EQ(callers.GetSize(), 1);
    EXPECT_EQ(callers[0].m_Id, 1u);
}

// caller at 0x1000: mov.l table,r1; ldc r1,tbr; jsr/n @@(4,tbr); rts; nop; pool.
struct TbrProgram {
    ShFakeReader r;
    static constexpr uint64_t kCaller = 1, kF0 = 2, kF1 = 3, kTbr = 10;
    // The second argument is what the caller puts into TBR. Its default is the start of the table
    // section; the tests pass another value to miss it.
    explicit TbrProgram(std::vector<uint32_t> table, uint32_t loaded = 0x4000) {
        // Set before the calls to Words, which follow it. The literal is then stored high half
        // first, which is why the address is split that way below.
        r.bigEndian = true;
        r.AddShSection(".text", 0x1000,
                       r.Words({0xd102, 0x414a, 0x8301, 0x000b, 0x0009, 0x0009, loaded >> 16, loaded & 0xffff}));
        r.AddShSection(".text2", 0x2000, r.Words({0x000b, 0x0009, 0x000b, 0x0009}));
        std::vector<uint8_t> bytes;
        // Table entries are 32-bit addresses, written high byte first to match the big-endian
        // file.
        for (uint32_t w : table)
            for (int s : {24, 16, 8, 0}) bytes.push_back(static_cast<uint8_t>(w >> s));
        r.AddShSection("$TBR", 0x4000, bytes, ShFakeReader::kAlloc);
        r.AddFunction(kCaller, "caller", 0x1000, 0x10);
        r.AddFunction(kF0, "f0", 0x2000, 4);
        r.AddFunction(kF1, "f1", 0x2004, 4);
        // The 2 is the section's position counted from zero, so the table has to stay the third
        // section added. The tests below also reach it as shSections[2].
        r.AddSectionNode(kTbr, 2);
    }
};

TEST(ShAnalyser, TbrTablesMarkTheirFunctionsOnce) {
    TbrProgram p({0x2000, 0x2004});
    ShPeek mpu(static_cast<FakeReader*>(&p.r));
    mpu.MakeDisAssembleData(u"");
    // The module belongs to the reader and outlives one analysis, so the second run meets the
    // marks of the first. Members and attributes must come out the same, not doubled.
    for (int run = 0; run < 2; ++run) {
        mpu.FreeCallInf();
        mpu.Analysis();
        ShTestModule& m = p.r.module;
        ASSERT_EQ(m.TbrTableMembers[TbrProgram::kTbr].size(), 2u);
        // f1 is the second entry, so its slot is at 0x4000 + 4.
        EXPECT_EQ(m.TbrEntryAddress[TbrProgram::kF1], 0x4004u);
        // The call @@(4,tbr) goes through the entry 4 bytes into the table, which is f1. f0 is in
        // the same table but is not called.
        EXPECT_EQ(m.TbrCallMap[TbrProgram::kCaller], (std::set<uint64_t>{TbrProgram::kF1}));
        EXPECT_EQ(m.TbrSetterMap[TbrProgram::kCaller], (std::set<uint64_t>{TbrProgram::kTbr}));
        EXPECT_EQ(m.Attr(TbrProgram::kCaller), "setTBR,calTBR") << run;
        EXPECT_EQ(m.Attr(TbrProgram::kF0), "$TBR") << run;
        EXPECT_EQ(m.Attr(TbrProgram::kF1), "$TBR") << run;
    }
}

TEST(ShAnalyser, TbrVariants) {
    // A table without function addresses: the maps fill, no marks.
    {
        // No function starts at 0x11 or 0x22. The caller is still noted as setting TBR, and its
        // call is kept under id 0 because the entry leads to no node.
        TbrProgram p({0x11, 0x22});
        ShPeek mpu(static_cast<FakeReader*>(&p.r));
        mpu.MakeDisAssembleData(u"");
        mpu.Analysis();
        EXPECT_FALSE(p.r.module.TbrSetterMap[TbrProgram::kCaller].empty());
        EXPECT_EQ(p.r.module.TbrCallMap[TbrProgram::kCaller], (std::set<uint64_t>{0}));
        for (uint64_t id : {TbrProgram::kCaller, TbrProgram::kF0, TbrProgram::kF1}) EXPECT_EQ(p.r.module.Attr(id), "");
    }
    // TBR loaded with an address that starts no "$TBR" section.
    {
        // 0x4002 lies inside the table section but is not its start, so the load counts as setting
        // no known table.
        TbrProgram p({0x2000, 0x2004}, 0x4002);
        ShPeek mpu(static_cast<FakeReader*>(&p.r));
        mpu.MakeDisAssembleData(u"");
        mpu.Analysis();
        // count is used because operator[] would create the very entry whose absence is checked.
        EXPECT_EQ(p.r.module.TbrSetterMap.count(TbrProgram::kCaller), 0u);
        EXPECT_EQ(p.r.module.Attr(TbrProgram::kCaller).find("setTBR"), std::string::npos);
    }
    // An unreadable table adds nothing.
    {
        TbrProgram p({0x2000, 0x2004});
        // One byte that can't be read at the table's start is enough to leave out the whole table,
        // so none of its entries appear.
        p.r.unreadable.insert(p.r.shSections[2].offset);
        ShPeek mpu(static_cast<FakeReader*>(&p.r));
        mpu.MakeDisAssembleData(u"");
        mpu.Analysis();
        EXPECT_TRUE(p.r.module.TbrTableMembers.empty());
        EXPECT_TRUE(p.r.module.TbrEntryAddress.empty());
    }
    // A header whose contents pass the end of the file is skipped.
    {
        TbrProgram p({0x2000, 0x2004});
        p.r.shSections[2].size = 0x40000000;
        ShPeek mpu(static_cast<FakeReader*>(&p.r));
        mpu.MakeDisAssembleData(u"");
        // The lines are made when first asked for, and that reads the file too. Doing it here
        // makes the count taken next stand for what Analysis reads by itself.
        mpu.Lines();
        const int before = p.r.reads;
        mpu.Analysis();
        EXPECT_TRUE(p.r.module.TbrTableMembers.empty());
        // An unchanged count shows that the section is turned down by its size, without an attempt
        // to read it.
        EXPECT_EQ(p.r.reads, before);
    }
    // A function in two tables keeps the entry found last and that table's name.
    {
        TbrProgram p({0x2000, 0x2004});
        // The second table has a single entry, the big-endian bytes of 0x2000, so it shares f0
        // with the first table but not f1.
        p.r.AddShSection("$TBR_B", 0x5000, {0x00, 0x00, 0x20, 0x00}, ShFakeReader::kAlloc);
        p.r.AddSectionNode(11, 3);
        ShPeek mpu(static_cast<FakeReader*>(&p.r));
        mpu.MakeDisAssembleData(u"");
        mpu.Analysis();
        EXPECT_EQ(p.r.module.TbrEntryAddress[TbrProgram::kF0], 0x5000u);
        EXPECT_EQ(p.r.module.Attr(TbrProgram::kF0), "$TBR_B");
        // f1 stands in the first table alone, so the second one leaves its mark as it was.
        EXPECT_EQ(p.r.module.Attr(TbrProgram::kF1), "$TBR");
    }
    // A trailing partial word is not read.
    {
        TbrProgram p({0x2000, 0x2004});
        // Six bytes are one full entry and half of the next, so f0 is a member and f1 is not.
        p.r.shSections[2].size = 6;
        ShPeek mpu(static_cast<FakeReader*>(&p.r));
        mpu.MakeDisAssembleData(u"");
        mpu.Analysis();
        ASSERT_EQ(p.r.module.TbrTableMembers[TbrProgram::kTbr].size(), 1u);
        EXPECT_EQ(p.r.module.TbrTableMembers[TbrProgram::kTbr][0].m_Id, TbrProgram::kF0);
    }
}

TEST(ShAnalyser, TwoByteOrdersDecodeAtOnce) {
    // Builds 4000 pairs that form a movi20 in a big-endian file. There each pair is one line,
    // while a little-endian file gives two lines for it, so a mix-up of the byte orders changes
    // both the texts and the number of lines.
    auto build = [](bool be) {
        auto r = std::make_unique<ShFakeReader>();
        r->bigEndian = be;
        std::vector<uint32_t> words;
        for (int i = 0; i < 4000; ++i) {
            words.push_back(0x02f0);
            words.push_back(0xfffb);
        }
        std::vector<uint8_t> bytes;
        for (uint32_t w : words) {
            const uint8_t hi = static_cast<uint8_t>(w >> 8), lo = static_cast<uint8_t>(w);
            bytes.push_back(be ? hi : lo);
            bytes.push_back(be ? lo : hi);
        }
        r->AddShSection(".text", 0x1000, bytes);
        return r;
    };
    // Each call has a reader and an analyser of its own, so two threads running it share nothing
    // but what the decoder itself may hold in common.
    auto alone = [&](bool be) {
        auto r = build(be);
        return Listing(*DecodeSh(*r));
    };
    const auto be = alone(true), le = alone(false);
    // If both orders gave the same listing, a thread decoding in the wrong order would go
    // unnoticed below.
    ASSERT_NE(be, le);
    for (int round = 0; round < 4; ++round) {
        // Each thread writes to its own vector, and these are read after both joins, so the test
        // itself adds no race.
        std::vector<std::string> gotBe, gotLe;
        std::thread a([&] { gotBe = alone(true); });
        std::thread b([&] { gotLe = alone(false); });
        a.join();
        b.join();
        EXPECT_EQ(gotBe, be);
        EXPECT_EQ(gotLe, le);
    }
}

// A reader any thread may read at once: the count walks the code's second
// half on a worker.
class ShSharedReader : public ShFakeReader {
public:
    // Answering true is what allows the count to use a worker. ReadFile below must then stay free
    // of changes to the reader's members, as two threads may be in it together.
    bool ReadsFromAnyThread() const override { return true; }
    bool ReadFile(uint64_t offset, uint32_t length, void* out) override {
        // The offset is checked first, so the subtraction can't wrap, and the length is compared
        // with what is left of the file. Adding offset and length could overflow.
        if (offset > file.size() || length > file.size() - offset) return false;
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), length, static_cast<uint8_t*>(out));
        return true;
    }
};

// The count walked in two halves, split at b, is one walk's. a's literal
// load lands in b, so one walk takes b's second load for data; the worker
// walks b without a's marks, takes that load for an instruction and marks c's
// words it names as data.
TEST(ShAnalyser, CountWalkedInHalvesIsOneWalks) {
    // With 0xd108 at 0x1000, a reads its literal from 0x1000 + 4 + 32 = 0x1024. That is where b's
    // load stands, so two of b's eight halfwords are data and b counts 6. With a nop there, b's
    // load is an instruction reading 0x1024 + 4 + 12 = 0x1034, and it is c that drops from 8 to 6.
    struct Case {
        const char* name;
        uint32_t aFirst;
        std::vector<int64_t> counts;  // a, b, c
    } cases[] = {
        {"a loads nothing", 0x0009, {16, 8, 6}},
        {"a loads from b", 0xd108, {16, 6, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShSharedReader r;
        std::vector<uint8_t> code = r.Words({c.aFirst, 0x000b});
        auto nops = [&](int n) {
            for (int k = 0; k < n; ++k) {
                const std::vector<uint8_t> w = r.Words({0x0009});
                code.insert(code.end(), w.begin(), w.end());
            }
        };
        // With the two words already in place this makes sixteen halfwords, so b starts at 0x1020.
        // The addresses in both loads depend on this length.
        nops(14);  // a: 0x1000-0x101f
        for (uint32_t w : {0x0009, 0x0009, 0xd203, 0x0009, 0x000b, 0x0009, 0x0009, 0x0009}) {  // b: 0x1020
            const std::vector<uint8_t> b = r.Words({w});
            code.insert(code.end(), b.begin(), b.end());
        }
        nops(4);  // c: 0x1030, its words at 0x1034 named by b's load
        const std::vector<uint8_t> end = r.Words({0x000b, 0x0009, 0x0009, 0x0009});
        code.insert(code.end(), end.begin(), end.end());
        r.AddShSection(".text", 0x1000, code);
        r.AddFunction(1, "a", 0x1000, 0x20);
        r.AddFunction(2, "b", 0x1020, 0x10);
        r.AddFunction(3, "c", 0x1030, 0x10);
        // 0 keeps the count in one walk, and 2 is small enough to split this code into halves.
        // Both must give the same numbers.
        for (const uint64_t split : {uint64_t{0}, uint64_t{2}}) {
            SCOPED_TRACE(split ? "in halves" : "one walk");
            // The setting is static, so it holds for all analysers. The old value is kept and put
            // back after the counting so that other tests find it unchanged.
            const uint64_t was = Mpu_SH::SetCountSplitBytesForTest(split);
            auto mpu = DecodeSh(r);
            std::vector<int64_t> counts;
            for (const ZpSymNode& f : r.module.functions) {
                // Starting at -1 makes a count that was not written differ from any expected one.
                // The functions come in the order they were added, a, b and c, as the expected
                // counts are listed.
                int64_t n = -1;
                EXPECT_TRUE(mpu->CountFuncAsmLines(f, n));
                counts.push_back(n);
            }
            Mpu_SH::SetCountSplitBytesForTest(was);
            EXPECT_EQ(counts, c.counts);
        }
    }
}

// The lines keep addresses as runs of consecutive halfwords and each line's
// relations together: every address, length, code text and search must be
// what the added lines say, before and after the sort, packed or not, however
// the lines and relations come.
TEST(ShLines, AddressesRelationsAndSearchesAsAdded) {
    // H is a 16-bit instruction, L a 32-bit one and D a halfword of data, which has a line but no
    // instruction text.
    enum K { H, L, D };
    struct Add {
        uint32_t address;
        K kind;
        uint32_t bits;
    };
    struct Case {
        const char* name;
        std::vector<Add> adds;
        // A line with more relations than a packed line counts.
        size_t crowded = SIZE_MAX;
        // Turns of relations; one adds them in line order.
        size_t turns = 3;
    };
    std::vector<Case> cases = {
        {"consecutive halves", {{0x1000, H, 0x0009}, {0x1002, H, 0x000b}, {0x1004, H, 0x0009}}},
        {"long instructions inside and last",
         {{0x1000, H, 0x0009}, {0x1002, L, 0x02f0fffb}, {0x1006, H, 0x0009}, {0x1008, L, 0x02f00010}}},
        {"two longs in a row", {{0x1000, L, 0x02f00004}, {0x1004, L, 0x02f00008}, {0x1008, H, 0x000b}}},
        {"a gap and data words", {{0x1000, H, 0x0009}, {0x1002, D, 0x1234}, {0x1008, H, 0x000b}, {0x100a, D, 0xffff}}},
        {"sections out of order", {{0x2000, H, 0x0009}, {0x2002, H, 0x000b}, {0x1000, H, 0x0009}, {0x1002, L, 0x02f0fffb}}},
        {"the same addresses twice", {{0x1000, H, 0x0009}, {0x1002, H, 0x000b}, {0x1000, D, 0x0001}, {0x1002, H, 0x0009}}},
        {"the top of the address space, then zero", {{0xfffffffc, H, 0x0009}, {0xfffffffe, H, 0x000b}, {0x0, H, 0x0009}}},
        {"a line inside a long one", {{0x1000, L, 0x02f00004}, {0x1002, H, 0x0009}, {0x1004, H, 0x000b}}},
    };
    // Past a packed block of 16 lines, out of order, a crowded line inside a block.
    for (const size_t crowded : {size_t{3}, size_t{17}, size_t{39}, SIZE_MAX}) {
        // The first twenty lines start at 0x3000 and the rest at 0x1028, so sorting swaps the two
        // runs. The crowded line falls into the first block of 16, the second, or the very last
        // line. With no crowded line, a single turn adds the relations in line order.
        Case many{"forty lines, one crowded", {}, crowded, crowded == SIZE_MAX ? size_t{1} : size_t{3}};
        for (uint32_t i = 0; i < 40; ++i)
            many.adds.push_back({(i < 20 ? 0x3000u : 0x1000u) + 2 * i, i % 7 == 5 ? D : H, i % 2 ? 0x0009u : 0x000bu});
        cases.push_back(many);
    }
    const std::vector<ShFuncInf> functions;
    for (const bool be : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (be ? " big-endian" : " little-endian"));
            ShLines lines(functions, be);
            for (const Add& a : c.adds) {
                if (a.kind == H) lines.AddInsn(a.address, static_cast<uint16_t>(a.bits));
                if (a.kind == L) lines.AddLong(a.address, a.bits);
                if (a.kind == D) lines.AddData(a.address, static_cast<uint16_t>(a.bits));
            }
            // Relations in turns, so that a line's come after another's.
            std::vector<std::vector<std::pair<uint32_t, uint64_t>>> want(c.adds.size());
            const uint32_t kinds[] = {ZCK_REF, ZCK_CALL, ZCK_RED, ZCK_WRT, ZCK_REFT};
            for (size_t turn = 0; turn < c.turns; ++turn)
                for (size_t i = turn; i < c.adds.size(); i += turn + 1) {
                    const ShRelation r{kinds[(i + turn) % 5], 0x8000 + i * 16 + turn};
                    lines.AddRelation(i, r);
                    want[i].emplace_back(r.kind, r.target);
                }
            for (uint32_t k = 0; c.crowded != SIZE_MAX && k < 40; ++k) {
                const ShRelation r{kinds[k % 5], 0x9000 + k};
                lines.AddRelation(c.crowded, r);
                want[c.crowded].emplace_back(r.kind, r.target);
            }
            // The argument maps each current line to the position at which it was added. The
            // expected values stay in adding order, so the same check serves before and after the
            // sort.
            auto check = [&](const std::vector<size_t>& order) {
                ASSERT_EQ(lines.size(), order.size());
                size_t count = 0;
                for (size_t i = 0; i < order.size(); ++i) {
                    const Add& a = c.adds[order[i]];
                    EXPECT_EQ(lines.Address(i), a.address) << i;
                    EXPECT_EQ(lines.Bytes(i), a.kind == L ? 4u : 2u) << i;
                    EXPECT_EQ(lines.HasText(i), a.kind != D) << i;
                    const ShDasm d = lines[i];
                    EXPECT_EQ(d.codeText.size(), a.kind == L ? 11u : 5u) << i;
                    const uint16_t first = static_cast<uint16_t>(a.kind == L ? a.bits >> 16 : a.bits);
                    // The code text is in file order: the high byte of the first halfword is at
                    // column 0 in a big-endian file and at column 3 in a little-endian one. For a
                    // 32-bit line just the first half is compared.
                    const std::string hi = d.codeText.substr(be ? 0 : 3, 2), lo = d.codeText.substr(be ? 3 : 0, 2);
                    EXPECT_EQ(std::stoul(hi, nullptr, 16) << 8 | std::stoul(lo, nullptr, 16), first) << i;
                    std::vector<std::pair<uint32_t, uint64_t>> got;
                    for (const ShRelation& r : lines.Relations(i)) got.emplace_back(r.kind, r.target);
                    EXPECT_EQ(got, want[order[i]]) << i;
                    const auto firstRel = lines.FirstRelation(i);
                    EXPECT_EQ(firstRel.has_value(), !got.empty()) << i;
                    if (firstRel) {
                        EXPECT_EQ(firstRel->target, got.front().second) << i;
                    }
                    count += got.size();
                }
                EXPECT_EQ(lines.RelationCount(), count);
                // The one-pass walk from any first line gives each line's own.
                for (const size_t first : {size_t{0}, size_t{1}, size_t{17}}) {
                    std::vector<std::tuple<size_t, uint32_t, uint64_t>> walked, one;
                    // The end is one more than the number of lines, so the walk has to stop at the
                    // last line by itself. In the short cases 17 lies beyond the lines and must
                    // yield nothing.
                    lines.ForEachRelationOfLines(first, order.size() + 1, [&](size_t i, const ShRelation& r) {
                        walked.emplace_back(i, r.kind, r.target);
                    });
                    for (size_t i = first; i < order.size(); ++i)
                        for (const ShRelation& r : lines.Relations(i)) one.emplace_back(i, r.kind, r.target);
                    EXPECT_EQ(walked, one) << "from " << first;
                }
            };
            std::vector<size_t> added(c.adds.size());
            for (size_t i = 0; i < added.size(); ++i) added[i] = i;
            check(added);
            // Taken out with their lines and added back in line order: the same.
            {
                // Taking the relations leaves the lines with none and returns each with its line,
                // in rising line order. Adding them back also covers the case where they arrive
                // already in order.
                const auto taken = lines.TakeRelations();
                EXPECT_EQ(lines.RelationCount(), 0u);
                for (size_t i = 0; i < added.size(); ++i) EXPECT_FALSE(lines.FirstRelation(i).has_value()) << i;
                for (size_t k = 1; k < taken.size(); ++k) EXPECT_LE(taken[k - 1].first, taken[k].first);
                for (const auto& [line, r] : taken) lines.AddRelation(line, r);
                check(added);
            }
            std::vector<size_t> sorted = added;
            // A plain stable sort gives the expected order. Lines with the same address must stay
            // in the order they were added, which the case with repeated addresses tests.
            std::stable_sort(sorted.begin(), sorted.end(),
                             [&](size_t x, size_t y) { return c.adds[x].address < c.adds[y].address; });
            lines.StableSortByAddress();
            check(sorted);
            // A relation added to the first line after all the others.
            const ShRelation late{ZCK_CALL, 0xa000};
            lines.AddRelation(0, late);
            want[sorted[0]].emplace_back(late.kind, late.target);
            check(sorted);
            // Every address around the lines, odd ones too, against a plain search.
            for (const Add& a : c.adds)
                for (int64_t d = -3; d <= 5; ++d) {
                    // The sum is cut to 32 bits, so three below address 0 becomes 0xfffffffd and a
                    // step past the top comes back near 0. The search is thus tried at both ends
                    // of the address space.
                    const uint64_t at = static_cast<uint64_t>(int64_t{a.address} + d) & 0xffffffffu;
                    size_t expect = 0;
                    while (expect < sorted.size() && c.adds[sorted[expect]].address < at) ++expect;
                    EXPECT_EQ(lines.LowerBound(at), expect) << std::hex << at;
                }
            // Without the halfwords the lines keep their addresses and relations.
            lines.ReleaseCode();
            ASSERT_EQ(lines.size(), sorted.size());
            for (size_t i = 0; i < sorted.size(); ++i) {
                EXPECT_EQ(lines.Address(i), c.adds[sorted[i]].address) << i;
                std::vector<std::pair<uint32_t, uint64_t>> got;
                lines.ForEachRelationOfLines(i, i + 1, [&](size_t, const ShRelation& r) { got.emplace_back(r.kind, r.target); });
                EXPECT_EQ(got, want[sorted[i]]) << i;
            }
        }
    }
}

// The call rows walk the lines once, function by function, and what lies
// behind goes as they pass: every function's relations must still be those
// added, wherever its first line falls in a block of lines or a page.
TEST(ShLines, RelationsWalkedInOrderWhileTheLinesBehindGo) {
    const std::vector<ShFuncInf> functions;
    // 16 matches a block of lines, so each stretch starts on a block boundary. With 37 the starts
    // shift through the blocks, and 1000 takes in many blocks at once.
    for (const size_t length : {size_t{37}, size_t{16}, size_t{1000}}) {
        SCOPED_TRACE(length);
        ShLines lines(functions, true);
        constexpr size_t kLines = 40000;
        for (uint32_t i = 0; i < kLines; ++i) lines.AddInsn(0x1000 + 2 * i, 0x0009);
        std::vector<std::tuple<size_t, uint32_t, uint64_t>> want;
        // One line in forty, where i % 40 is 7, gets 35 relations, more than a packed line counts;
        // the others get 0, 1 or 2. Targets are 64 apart from line to line, so they don't overlap
        // even for the crowded ones.
        for (size_t i = 0; i < kLines; ++i)
            for (size_t k = 0; k < (i % 40 == 7 ? 35 : i % 3); ++k) {
                const ShRelation r{k % 2 ? ZCK_CALL : ZCK_REF, 0x8000 + i * 64 + k};
                lines.AddRelation(i, r);
                want.emplace_back(i, r.kind, r.target);
            }
        std::vector<std::tuple<size_t, uint32_t, uint64_t>> got;
        for (size_t first = 0; first < kLines; first += length) {
            // The last stretch is cut at the end of the lines: with 37 it holds just 3, as 1081 *
            // 37 is 39997.
            const size_t end = std::min(kLines, first + length);
            lines.ForEachRelationOfLines(first, end, [&](size_t i, const ShRelation& r) {
                EXPECT_EQ(lines.Address(i), 0x1000 + 2 * i);
                got.emplace_back(i, r.kind, r.target);
            });
            // Let go after the stretch has been walked, never before. The next one starts at this
            // same end, so the loop doesn't go back to a line it has given up.
            lines.LetGoBefore(end);
        }
        EXPECT_EQ(got, want);
        // Clearing has to work on lines whose earlier part has already been let go.
        lines.Clear();
        EXPECT_TRUE(lines.empty());
    }
}

}  // namespace
