// Listing lines into disassembly lines and label relations, and the
// disassembly operations over them.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/exception/get_error_info.hpp>
#include <boost/throw_exception.hpp>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "logging/log.h"
#include "mpu_dumper/mpu_generic.h"
#include "support/fake_reader.h"
#include "zp_error.h"

namespace {

class ListingMpu : public Mpu_Generic {
public:
    using Mpu_Generic::Mpu_Generic;
    int labelCalls = 0;
    bool throwOnInsn = false;

    void OnListingLabel() override { ++labelCalls; }
    bool AnalyzeListingInsn(const Zp_Dasm& line, std::vector<ListingRelation>& out) override {
        out.push_back({ZCK_CALL, line.addr.address, 0x99});
        if (throwOnInsn) throw std::range_error("call without operand");
        return true;
    }
    void AddLine(uint64_t address, const std::string& code, const std::string& text = "nop") {
        Zp_Dasm d;
        d.addr.address = address;
        d.codeText = code;
        d.asmText = text;
        m_lines.push_back(d);
    }
    DasmListing& Lines() { return m_lines; }
    std::vector<ListingRelation>& Relations() { return m_relations; }
};

TEST(MpuGenericListing, LineShapes) {
    struct Row {
        const char* what;
        std::string line;
        bool insn;
        uint64_t address;
        std::string code, text;
        std::vector<uint64_t> labels;  // FUNC relations added
        int labelCalls;
    } rows[] = {
        {"push keeps trailing blanks", "  401000:\t55                   \tpush   %rbp", true, 0x401000,
         "55                   ", "push   %rbp", {}, 0},
        {"mnemonic, tab, operands", "  401004:\te8 07 00 00 00\tcall\t401010 <foo>", true, 0x401004,
         "e8 07 00 00 00", "call 401010 <foo>", {}, 0},
        {"further tokens ignored", "10:\t01\tadd\tr1\tjunk", true, 0x10, "01", "add r1", {}, 0},
        {"code bytes only", "  401009:\t00 00 00 ", true, 0x401009, "00 00 00 ", "", {}, 0},
        {"empty tokens dropped", "\t\t20:\t\t01 02\t\tmov\t\tr1", true, 0x20, "01 02", "mov r1", {}, 0},
        {"label", "0000000000401000 <main>:", false, 0, "", "", {0x401000}, 1},
        {"local label", "0000000000401009 <.Lloop>:", false, 0, "", "", {0x401009}, 0},
        {"section header", "Disassembly of section .text:", false, 0, "", "", {}, 1},
        {"file line", "/work/objs/sample.o:     file format elf64-x86-64", false, 0, "", "", {}, 1},
        {"only colons", ":::", false, 0, "", "", {}, 1},
        {"colons and blanks", " : :\t01", false, 0, "", "", {}, 1},
        {"'<' at position 0", "<main>:", false, 0, "", "", {}, 1},
        {"number beyond 64 bits", "10000000000000000:\t01\tnop", false, 0, "", "", {}, 1},
        {"leading zeros within 64 bits", "00000000000000000401000:\t01\tnop", true, 0x401000, "01", "nop", {}, 0},
        {"0x prefix as the C library reads it", "0x1a:\t01\tnop", true, 0x1a, "01", "nop", {}, 0},
        {"lone 0x", "0x:\t01\tnop", false, 0, "", "", {}, 1},
        {"digits then a letter", "12g4:\t01\tnop", false, 0, "", "", {}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeReader reader;
        ListingMpu mpu(&reader);
        mpu.ParseListingLine(row.line);
        ASSERT_EQ(mpu.Lines().size(), row.insn ? 1u : 0u);
        std::vector<uint64_t> labels;
        for (const ListingRelation& r : mpu.Relations())
            if (r.kind == ZCK_FUNC) {
                labels.push_back(r.fromAddr);
                EXPECT_EQ(r.toAddr, 0u);
            }
        EXPECT_EQ(labels, row.labels);
        EXPECT_EQ(mpu.labelCalls, row.labelCalls);
        if (row.insn) {
            EXPECT_EQ(mpu.Lines()[0].addr.address, row.address);
            EXPECT_EQ(mpu.Lines()[0].codeText, row.code);
            EXPECT_EQ(mpu.Lines()[0].asmText, row.text);
            ASSERT_EQ(mpu.Relations().size(), 1u) << "the instruction's own relation";
            EXPECT_EQ(mpu.Relations()[0].fromAddr, row.address);
        }
    }
}

TEST(MpuGenericListing, FailingInstructionRuleKeepsTheLineAndDropsItsRelations) {
    FakeReader reader;
    ListingMpu mpu(&reader);
    std::vector<std::string> logged;
    qlog::SetTestSink([&](int, std::string_view m) { logged.emplace_back(m); });
    mpu.throwOnInsn = true;
    mpu.ParseListingLine("  401000:\te8\tcall");
    mpu.throwOnInsn = false;
    mpu.ParseListingLine("  401005:\tc3\tret");
    qlog::ResetForTest();
    ASSERT_EQ(mpu.Lines().size(), 2u);
    ASSERT_EQ(mpu.Relations().size(), 1u);
    EXPECT_EQ(mpu.Relations()[0].fromAddr, 0x401005u);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("[SYM]", 0), 0u);
    EXPECT_NE(logged[0].find("401000"), std::string::npos);
    EXPECT_NE(logged[0].find("call"), std::string::npos);
}

TEST(MpuGenericListing, DisassemblyOverSortedLines) {
    FakeReader reader;
    ListingMpu mpu(&reader);
    // Listing order is not address order.
    mpu.AddLine(0x14, "00 00");
    mpu.AddLine(0x10, "01 02");
    mpu.AddLine(0x12, "03 04");

    Zp_Addr at{0x11, 0};
    ZpArray<Zp_Dasm> out;
    mpu.DisAssemble(at, 1, out, false);
    ASSERT_EQ(out.GetSize(), 1);
    EXPECT_EQ(out[0].addr.address, 0x12u);
    EXPECT_EQ(at.address, 0x14u);

    // The last line returned leaves the address as it was.
    Zp_Addr tail{0x13, 0};
    ZpArray<Zp_Dasm> rest;
    mpu.DisAssemble(tail, 5, rest, false);
    ASSERT_EQ(rest.GetSize(), 1);
    EXPECT_EQ(tail.address, 0x13u);
    Zp_Addr past{0x15, 0};
    ZpArray<Zp_Dasm> none;
    mpu.DisAssemble(past, 5, none, false);
    EXPECT_EQ(none.GetSize(), 0);

    uint64_t prev = 0;
    EXPECT_TRUE(mpu.GetPrevAddr({0x12, 0}, prev));
    EXPECT_EQ(prev, 0x10u);
    EXPECT_FALSE(mpu.GetPrevAddr({0x10, 0}, prev));
    EXPECT_FALSE(mpu.GetPrevAddr({0x15, 0}, prev));

    uint64_t first = 1, last = 1;
    mpu.GetProgramAddressRange(first, last);
    EXPECT_EQ(first, 0x10u);
    EXPECT_EQ(last, 0x15u);
}

TEST(MpuGenericListing, AddressRange) {
    FakeReader reader;
    ListingMpu four(&reader);
    four.AddLine(0x10, "00");
    four.AddLine(0x20, "01 02 03 04");
    uint64_t first = 1, last = 1;
    four.GetProgramAddressRange(first, last);
    EXPECT_EQ(first, 0x10u);
    EXPECT_EQ(last, 0x23u);

    ListingMpu empty(&reader);
    empty.GetProgramAddressRange(first, last);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(last, 0u);
}

TEST(MpuGenericListing, FunctionLinesAreCached) {
    FakeReader reader;
    ListingMpu mpu(&reader);
    mpu.AddLine(0x10, "00 00");
    mpu.AddLine(0x12, "00 00");
    mpu.AddLine(0x14, "00 00");
    ZpSymNode fn;
    fn.m_Id = 0x0400000000000001;
    fn.address = 0x10;
    fn.size = 4;
    ZpArray<Zp_Dasm>& lines = mpu.DisAssembleForFunc(fn);
    ASSERT_EQ(lines.GetSize(), 2);
    EXPECT_EQ(lines[1].addr.address, 0x12u);
    EXPECT_EQ(&mpu.DisAssembleForFunc(fn), &lines);

    ZpSymNode last = fn;
    last.m_Id = 2;
    last.address = 0x14;
    EXPECT_EQ(mpu.DisAssembleForFunc(last).GetSize(), 1);

    ZpSymNode after = fn;
    after.m_Id = 3;
    after.address = 0x15;
    std::vector<std::string> logged;
    qlog::SetTestSink([&](int, std::string_view m) { logged.emplace_back(m); });
    int code = 0;
    try {
        mpu.DisAssembleForFunc(after);
    } catch (const ZEPSymLibException& e) {
        code = ZpErrorCode(e);
        const char* const* file = boost::get_error_info<boost::throw_file>(e);
        EXPECT_TRUE(file && std::string(*file) == "symlib\\mpu_generic");
    }
    qlog::ResetForTest();
    EXPECT_EQ(code, -2152);
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged[0].rfind("[SYM] Error -2152: ", 0), 0u);
}

// The comparison reads a function's texts in place: they must be the texts of
// its copied lines, in address order, with the same error past the listing.
TEST(MpuGenericListing, FunctionTextsMatchTheFunctionLines) {
    FakeReader reader;
    ListingMpu mpu(&reader);
    mpu.AddLine(0x14, "c3", "ret");
    mpu.AddLine(0x10, "55", "push   %rbp");
    mpu.AddLine(0x11, "", "");
    mpu.AddLine(0x12, "89 7d fc", "mov    %edi,-0x4(%rbp)");
    mpu.AddLine(0x18, "90", "nop");
    struct Case {
        uint64_t address, size;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {0x10, 5, {"push   %rbp", "", "mov    %edi,-0x4(%rbp)", "ret"}},
        {0x11, 2, {"", "mov    %edi,-0x4(%rbp)"}},
        {0x13, 1, {}},
        {0x18, 8, {"nop"}},
    };
    uint64_t id = 0x0400000000000010;
    for (const Case& c : cases) {
        ZpSymNode fn;
        fn.m_Id = ++id;
        fn.address = c.address;
        fn.size = c.size;
        std::vector<std::string_view> texts{"stale"};
        ASSERT_TRUE(mpu.FuncAsmTexts(fn, texts));
        EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.end()), c.texts) << std::hex << c.address;
        const ZpArray<Zp_Dasm>& lines = mpu.DisAssembleForFunc(fn);
        ASSERT_EQ(size_t(lines.GetSize()), texts.size());
        for (int64_t i = 0; i < lines.GetSize(); ++i) EXPECT_EQ(lines[i].asmText, texts[size_t(i)]);
    }
    ZpSymNode after;
    after.m_Id = ++id;
    after.address = 0x19;
    after.size = 1;
    int code = 0;
    std::vector<std::string_view> texts;
    try {
        mpu.FuncAsmTexts(after, texts);
    } catch (const ZEPSymLibException& e) {
        code = ZpErrorCode(e);
    }
    EXPECT_EQ(code, -2152);
}

TEST(MpuGenericListing, EmptyListingServesNothing) {
    FakeReader reader;
    ListingMpu mpu(&reader);
    mpu.Analysis();
    ZpArray<Zp_CallInf>* store = nullptr;
    mpu.GetCallInf(store, true);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetSize(), 0);
    Zp_Addr at{0, 0};
    ZpArray<Zp_Dasm> out;
    mpu.DisAssemble(at, 3, out, false);
    EXPECT_EQ(out.GetSize(), 0);
}

TEST(MpuGenericListing, CompactLinesGiveBackEveryText) {
    const std::string big(300 * 1024, 'x');  // beyond one text block
    struct Row {
        uint64_t address;
        std::string code, text, more, expected;
    } rows[] = {
        {0x10, "55                   ", "push   %rbp", "", "push   %rbp"},
        {0x11, "", "", "", ""},
        {0x12, "e8 00 00 00 00", "call", "17 <f>", "call 17 <f>"},
        {0x12, "90", big, "", big},
        {0x13, std::string(70, 'c'), "nop", "", "nop"},
        // Lengths about the largest a line keeps beside its place, and beyond.
        {0x20, "90", std::string(0xFFFE, 't'), "", std::string(0xFFFE, 't')},
        {0x21, "90", std::string(0xFFFD, 't'), "u", std::string(0xFFFD, 't') + " u"},
        {0x22, std::string(0x10000, 'c'), "nop", "", "nop"},
        // Code texts of byte values in a dumper's form are kept as the bytes:
        // each must come back as listed, and texts near that form as they are.
        {0x23, "48 b8 ff ff ff ff ff ", "movabs $0x7fffffffffffffff,%rax", "", "movabs $0x7fffffffffffffff,%rax"},
        {0x24, "ff ff 7f ", "", "", ""},
        {0x25, "0f 1f 44 00 00       ", "nopl   0x0(%rax,%rax,1)", "", "nopl   0x0(%rax,%rax,1)"},
        {0x26, "00 " + std::string(0xFE, ' '), "x", "", "x"},
        {0x27, "00 " + std::string(0xFF, ' '), "x", "", "x"},
        {0x28, [] { std::string c; for (int i = 0; i < 127; ++i) c += "a5 "; return c; }(), "x", "", "x"},
        {0x29, [] { std::string c; for (int i = 0; i < 128; ++i) c += "5a "; return c; }(), "x", "", "x"},
        {0x2a, "AB ", "x", "", "x"},
        {0x2a, "ab", "x", "", "x"},
        {0x2a, "ab cd", "x", "", "x"},
        {0x2a, "ab  cd ", "x", "", "x"},
        {0x2a, "ab \t", "x", "", "x"},
        {0x2a, "e8 00 00 00 00 ", std::string(0xFFFF, 't'), "", std::string(0xFFFF, 't')},
        {0x2a, "c3 ", "", "more", " more"},
    };
    constexpr size_t kRows = std::size(rows);
    DasmListing listing;
    for (const Row& r : rows) listing.Append(r.address, r.code, r.text, r.more);
    // Enough lines to cross entry chunks and text blocks.
    for (uint64_t i = 0; i < 20000; ++i) listing.Append(0x1000 + i, "90", "nop " + std::to_string(i));
    ASSERT_EQ(listing.size(), kRows + 20000u);
    auto rowsKept = [&] {
        for (size_t i = 0; i < kRows; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(listing.Address(i), rows[i].address);
            EXPECT_EQ(listing.Code(i), rows[i].code);
            EXPECT_EQ(listing.Text(i), rows[i].expected);
            const Zp_Dasm d = listing[i];
            EXPECT_EQ(d.addr.address, rows[i].address);
            EXPECT_EQ(d.addr.space, 0);
            EXPECT_EQ(d.codeText, rows[i].code);
            EXPECT_EQ(d.asmText, rows[i].expected);
        }
    };
    rowsKept();
    // Joined from two listings cut anywhere: the same lines, and a line
    // appended after the join is kept too.
    for (size_t cut : {size_t{0}, size_t{1}, size_t{2}, size_t{4}, size_t{8}, kRows}) {
        SCOPED_TRACE(cut);
        DasmListing head, tail;
        for (size_t i = 0; i < kRows; ++i) (i < cut ? head : tail).Append(rows[i].address, rows[i].code, rows[i].text, rows[i].more);
        for (uint64_t i = 0; i < 20000; ++i) tail.Append(0x1000 + i, "90", "nop " + std::to_string(i));
        head.Join(std::move(tail));
        EXPECT_TRUE(tail.empty());
        head.Append(0x9000, "c3 ", "ret");
        ASSERT_EQ(head.size(), listing.size() + 1);
        for (size_t i = 0; i < listing.size(); ++i) {
            ASSERT_EQ(head.Address(i), listing.Address(i)) << i;
            ASSERT_EQ(head.Code(i), listing.Code(i)) << i;
            ASSERT_EQ(head.Text(i), listing.Text(i)) << i;
        }
        EXPECT_EQ(head.Code(listing.size()), "c3 ");
        EXPECT_EQ(head.Text(listing.size()), "ret");
    }
    listing.StableSort();
    rowsKept();
    for (uint64_t i = 0; i < 20000; ++i) ASSERT_EQ(listing.Text(kRows + i), "nop " + std::to_string(i)) << i;
    EXPECT_TRUE(listing.IsSorted());
    EXPECT_EQ(listing.LowerBound(0), 0u);
    EXPECT_EQ(listing.LowerBound(0x12), 2u);
    EXPECT_EQ(listing.LowerBound(0x14), 5u);
    EXPECT_EQ(listing.LowerBound(0x1000 + 20000), listing.size());
    EXPECT_EQ(listing.back().asmText, "nop 19999");
    listing.clear();
    EXPECT_TRUE(listing.empty());
    listing.Append(4, "", "");  // an empty first line, before any text
    listing.Append(5, "c3", "ret");
    EXPECT_EQ(listing.Text(0), "");
    EXPECT_EQ(listing.front().codeText, "");
    EXPECT_EQ(listing[1].asmText, "ret");
}

TEST(MpuGenericListing, SortKeepsTheOrderOfLinesAtOneAddress) {
    DasmListing listing;
    const std::pair<uint64_t, const char*> in[] = {{0x30, "a"}, {0x10, "b"}, {0x30, "c"}, {0x20, "d"}, {0x10, "e"}};
    for (const auto& [a, t] : in) listing.Append(a, "", t);
    EXPECT_FALSE(listing.IsSorted());
    listing.StableSort();
    std::string order;
    for (size_t i = 0; i < listing.size(); ++i) order += listing.Text(i);
    EXPECT_EQ(order, "bedac");
    EXPECT_TRUE(listing.IsSorted());
}

// The outline gives back each line's address, mark and value, in address
// order, for any stretch: steps of a byte, gaps beyond a byte, lines of one
// address, lines out of order (sorted keeping their order), values across
// blocks, and two outlines joined as one.
TEST(MpuGenericListing, OutlineGivesBackTheLinesOfEveryStretch) {
    struct Line {
        uint64_t address;
        uint8_t mark;
        int32_t value;
    };
    auto sequence = [](size_t count, uint64_t start, auto step) {
        std::vector<Line> out;
        uint64_t a = start;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t mark =
                static_cast<uint8_t>(i % 7 == 0 ? (ListingOutline::kValueBit | (i % 3)) : i % 5);
            out.push_back(
                {a, mark, (mark & ListingOutline::kValueBit) ? -static_cast<int32_t>(i) * 24 + 1000 : 0});
            a += step(i);
        }
        return out;
    };
    std::vector<Line> shuffled = sequence(300, 0x400000, [](size_t i) { return 1 + i % 9; });
    std::rotate(shuffled.begin(), shuffled.begin() + 170, shuffled.end());
    std::swap(shuffled[10], shuffled[200]);
    const struct {
        const char* what;
        std::vector<Line> lines;
    } cases[] = {
        {"steps of a byte", sequence(300, 0x401000, [](size_t i) { return 1 + i % 15; })},
        {"gaps, one address twice, a step of 255",
         sequence(200, 0x10,
                  [](size_t i) -> uint64_t {
                      const uint64_t steps[] = {0, 255, 256, 1000, uint64_t{1} << 40, 3, 1};
                      return steps[i % 7];
                  })},
        {"high addresses", sequence(130, ~uint64_t{0} - 4000, [](size_t i) { return 1 + i % 20; })},
        {"out of order", shuffled},
        {"one address out of order",
         {{0x30, 1, 0}, {0x10, 2, 0}, {0x30, 0x83, -7}, {0x20, 4, 0}, {0x10, 0x85, 9}}},
        {"one line", sequence(1, 0x1234, [](size_t) { return 1; })},
        {"a block and a line", sequence(65, 0x1000, [](size_t) { return 4; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Line> expected = c.lines;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Line& a, const Line& b) { return a.address < b.address; });
        ListingOutline whole, first, second;
        for (const Line& l : c.lines) whole.Add(l.address, l.mark, l.value);
        const size_t half = c.lines.size() / 2;
        for (size_t i = 0; i < c.lines.size(); ++i)
            (i < half ? first : second).Add(c.lines[i].address, c.lines[i].mark, c.lines[i].value);
        first.Join(second);
        whole.StableSort();
        first.StableSort();
        EXPECT_EQ(whole.size(), expected.size());

        std::vector<std::pair<uint64_t, uint64_t>> stretches{{0, ~uint64_t{0}},
                                                             {expected.back().address + 1, 100}};
        for (const Line& l : expected)
            for (const auto& q : std::vector<std::pair<uint64_t, uint64_t>>{{l.address, 0},
                                                                            {l.address, 1},
                                                                            {l.address, 16},
                                                                            {l.address - 1, 2},
                                                                            {l.address + 1, 300},
                                                                            {l.address, ~uint64_t{0}}})
                stretches.push_back(q);
        for (const ListingOutline* outline : {&whole, &first}) {
            for (const auto& [address, size] : stretches) {
                std::vector<std::tuple<uint64_t, uint8_t, int32_t>> want, got;
                auto from = std::lower_bound(expected.begin(), expected.end(), address,
                                             [](const Line& l, uint64_t a) { return l.address < a; });
                for (; from != expected.end() && from->address - address < size; ++from)
                    want.emplace_back(from->address, from->mark, from->value);
                outline->ForEachIn(address, size,
                                   [&](uint64_t a, uint8_t m, int32_t v) { got.emplace_back(a, m, v); });
                ASSERT_EQ(got, want) << std::hex << address << " +" << size
                                     << (outline == &first ? " joined" : "");
            }
        }
    }
}

// The last line of the listing counts whether or not it has an instruction
// text; an empty outline has none.
TEST(MpuGenericListing, OutlineKnowsTheLastLineOfTheListing) {
    ListingOutline outline;
    EXPECT_FALSE(outline.HasLineFrom(0));
    outline.ForEachIn(0, ~uint64_t{0}, [](uint64_t, uint8_t, int32_t) { ADD_FAILURE(); });
    outline.Add(0x100, 1);
    outline.SeeLine(0x100);
    EXPECT_TRUE(outline.HasLineFrom(0x100));
    EXPECT_FALSE(outline.HasLineFrom(0x101));
    ListingOutline rest;
    rest.SeeLine(0x180);  // a line without a text
    outline.Join(rest);
    EXPECT_TRUE(outline.HasLineFrom(0x180));
    EXPECT_FALSE(outline.HasLineFrom(0x181));
    EXPECT_EQ(outline.size(), 1u);
}

TEST(MpuGenericListing, SplitterGivesTheSameLinesForEveryPieceSize) {
    // Empty lines dropped, CR LF and LF ends, a CR inside a line kept, a last line without end.
    const std::string text = "a\n\nb\r\n\r\nccc\r\rd\n\r\nlast";
    const std::vector<std::string> expected{"a", "b", "ccc\r\rd", "last"};
    for (size_t piece = 1; piece <= text.size(); ++piece) {
        SCOPED_TRACE(piece);
        std::vector<std::string> lines;
        ListingLineSplitter splitter([&](std::string_view l) { lines.emplace_back(l); });
        for (size_t at = 0; at < text.size(); at += piece)
            splitter.Feed(text.data() + at, std::min(piece, text.size() - at));
        splitter.Finish();
        EXPECT_EQ(lines, expected);
    }
}

}  // namespace
