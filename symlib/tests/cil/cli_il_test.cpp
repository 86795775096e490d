// IL listing, call detection and the call-information pass: every body of
// the fixtures against the Cecil-read oracle, and hand-assembled bodies.
#include "cli_analysed.h"

#include "logging/log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

using namespace cli_test;

std::string Mnemonic(const std::string& text) { return text.substr(0, text.find('\t')); }

// The oracle reader names two opcodes its own way.
std::string Standard(const std::string& m) {
    if (m == "ldelem.any") return "ldelem";
    if (m == "stelem.any") return "stelem";
    return m;
}

TEST(CliIlListing, EveryBodyMatchesTheOracle) {
    for (const char* fixture : {"App.exe", "Lib.dll"}) {
        SCOPED_TRACE(fixture);
        Analysed a(fixture);
        IlOracle oracle(fixture);
        ASSERT_FALSE(oracle.methods.empty());
        std::map<uint64_t, const Zp_Dasm*> lines;
        for (const auto& l : a.cli->CliDasmLines) lines[l.addr.address] = &l;
        const auto& rows = *a.cli->CliCallinfAry;
        std::set<std::tuple<uint32_t, uint64_t, uint64_t, uint64_t>> got;  // kind, address, from, to
        for (const auto& r : rows) got.insert({r.kind, r.from.address, r.fromNode, r.toNode});
        std::set<std::tuple<uint32_t, uint64_t, uint64_t, uint64_t>> want;
        std::set<uint64_t> writes, reads;
        for (auto& [token, m] : oracle.methods) {
            SCOPED_TRACE(a.Name(a.Node(token)));
            ZpSymNode n = a.Node(token);
            EXPECT_EQ(n.size, m.codeSize);
            // One FUNC row, found through the index map.
            auto idx = a.cli->ClicIdIdxMap.find(token);
            ASSERT_NE(idx, a.cli->ClicIdIdxMap.end());
            const Zp_CallInf& f = rows[idx->second];
            EXPECT_EQ(f.kind, ZCK_FUNC);
            EXPECT_EQ(f.from.address, m.rva);
            EXPECT_EQ(f.fromNode, token);
            EXPECT_EQ(f.to.address, m.codeSize);
            for (const auto& i : m.insns) {
                uint64_t at = m.rva + i.offset;
                auto l = lines.find(at);
                ASSERT_NE(l, lines.end()) << i.offset;
                EXPECT_EQ(Mnemonic(l->second->asmText), Standard(i.mnemonic)) << i.offset;
                uint32_t kind = 0;
                static const std::map<std::string, uint32_t> kKinds = {
                    {"call", ZCK_CALL},   {"callvirt", ZCK_CALL}, {"newobj", ZCK_CALL},  {"jmp", ZCK_CALL},
                    {"ldobj", ZCK_CALL},  {"ldfld", ZCK_REF},     {"ldflda", ZCK_REF},   {"ldsfld", ZCK_REF},
                    {"ldsflda", ZCK_REF}, {"ldtoken", ZCK_REF},   {"ldftn", ZCK_REF},    {"ldvirtftn", ZCK_REF},
                    {"stfld", ZCK_WRT},   {"stsfld", ZCK_WRT},    {"stobj", ZCK_WRT}};
                auto k = kKinds.find(i.mnemonic);
                if (k != kKinds.end()) kind = k->second;
                if (kind == ZCK_WRT) writes.insert(at);
                if (i.mnemonic.rfind("stloc", 0) == 0 || i.mnemonic.rfind("starg", 0) == 0) reads.insert(at);
                if (!kind || !i.operand) continue;
                uint32_t target = i.operand;
                if (a.cli->IsMemberOfGenericInstance(target) && a.cli->CliInstansGenericMMap.count(target))
                    target = a.cli->CliInstansGenericMMap.at(target);
                if (a.cli->CliTokenZpSymNodeMap.count(target)) want.insert({kind, at, token, target});
            }
        }
        for (const auto& w : want) EXPECT_TRUE(got.count(w)) << std::hex << std::get<1>(w) << " " << std::get<3>(w);
        for (const auto& [kind, at, from, to] : got) {
            if (kind == ZCK_CALL || kind == ZCK_REF)
                EXPECT_TRUE(want.count({kind, at, from, to})) << std::hex << at << " " << to;
            if (kind == ZCK_WRT) EXPECT_TRUE(writes.count(at)) << std::hex << at;
            if (kind == ZCK_RED) EXPECT_TRUE(reads.count(at)) << std::hex << at;
        }
        // Filler lines fill exactly the gaps between the bodies.
        std::vector<std::pair<uint32_t, uint32_t>> bodies;
        for (auto& [token, m] : oracle.methods) bodies.push_back({m.rva, m.codeSize});
        std::sort(bodies.begin(), bodies.end());
        size_t gaps = 0;
        for (size_t i = 0; i + 1 < bodies.size(); ++i) {
            int64_t g = int64_t{bodies[i + 1].first} - (int64_t{bodies[i].first} + bodies[i].second);
            if (g > 0) gaps += static_cast<size_t>(g);
        }
        size_t fillers = 0;
        for (const auto& l : a.cli->CliDasmLines) fillers += l.codeText == "00" && l.asmText == "nop";
        size_t nops = 0;
        for (auto& [token, m] : oracle.methods)
            for (const auto& i : m.insns) nops += i.mnemonic == "nop";
        EXPECT_EQ(fillers, gaps + nops);
    }
}

TEST(CliIlListing, PassIsIdempotentAndRestoreModeListsTheSame) {
    Analysed a("App.exe");
    std::vector<std::pair<uint64_t, std::string>> listing;
    for (const auto& l : a.cli->CliDasmLines) listing.push_back({l.addr.address, l.codeText + "|" + l.asmText});
    auto rows = a.cli->CliCallinfAry->GetSize();
    auto handlers = a.cli->CliEventAddedMethodMap;
    auto callers = a.cli->CliEventCallerMethodMap;
    a.cli->MakeCallInfAry(false);
    EXPECT_EQ(a.cli->CliDasmLines.GetSize(), static_cast<int64_t>(listing.size()));
    EXPECT_EQ(a.cli->CliCallinfAry->GetSize(), rows);
    // Nodes without an address are not scanned.
    ZpSymNode area = a.Named("Shapes.Core.Shape::Area()");
    EXPECT_EQ(area.size, 0u);
    EXPECT_EQ(a.cli->ClicIdIdxMap.count(area.m_Id), 0u);

    // Restore mode: the listing again, no rows, event maps unchanged.
    a.cli->CliDasmLines.RemoveAll();
    a.cli->m_pILCallScanner.reset();
    auto idx = a.cli->ClicIdIdxMap;
    for (auto& [id, n] : a.symNodes) n.size = 0;
    a.cli->MakeCallInfAry(true);
    ASSERT_EQ(a.cli->CliDasmLines.GetSize(), static_cast<int64_t>(listing.size()));
    for (size_t i = 0; i < listing.size(); ++i) {
        const auto& l = a.cli->CliDasmLines[static_cast<int64_t>(i)];
        EXPECT_EQ(l.addr.address, listing[i].first);
        EXPECT_EQ(l.codeText + "|" + l.asmText, listing[i].second);
    }
    EXPECT_EQ(a.cli->CliCallinfAry->GetSize(), rows);
    EXPECT_EQ(a.cli->ClicIdIdxMap, idx);
    EXPECT_EQ(a.cli->CliEventAddedMethodMap, handlers);
    EXPECT_EQ(a.cli->CliEventCallerMethodMap, callers);
    EXPECT_EQ(a.Named("Shapes.App.Program::Main(string[])").size, IlOracle("App.exe").methods.at(
                                                                       a.Token("Shapes.App.Program::Main(string[])"))
                                                                       .codeSize);
}

// Hand-assembled bodies run through the scanner of an analysed App.exe, so
// that the tokens of its members are real.
class CliIlBodies : public ::testing::Test {
protected:
    CliIlBodies() : a("App.exe") {}
    struct Run {
        std::vector<Zp_Dasm> lines;
        std::vector<Zp_CallInf> rows;
    };
    Run List(const Bytes& code, uint32_t method, uint32_t thisType = 0, uint32_t rva = 0x10000) {
        ZpArray<Zp_CallInf> rows;
        std::unordered_map<uint64_t, int64_t> idx;
        ILCallScanner s(a.cli.get(), &rows, &idx, &a.cli->CliTokenZpSymNodeMap, &a.cli->CliInstansGenericMMap);
        ZpSymNode node = a.Node(method);
        node.size = code.size();
        s.AddFuncRow(node);
        s.m_ThisType = thisType;
        ZpArray<Zp_Dasm> lines;
        s.ListBody(method, rva, code.data(), static_cast<uint32_t>(code.size()), lines);
        last = s;
        Run r;
        r.lines.assign(lines.begin(), lines.end());
        r.rows.assign(rows.begin() + 1, rows.end());
        return r;
    }
    static Bytes Tok(uint8_t op, uint32_t token) {
        Bytes b{op};
        Put32(b, token);
        return b;
    }
    static Bytes Cat(std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    Analysed a;
    ILCallScanner last{nullptr, nullptr, nullptr, nullptr, nullptr};
};

TEST_F(CliIlBodies, FieldReadsAndStackKinds) {
    uint32_t main = a.Token("Shapes.App.Program::Main(string[])");
    uint32_t count = a.Token("Shapes.Core.Shape::Count");
    struct Case {
        const char* what;
        Bytes code;
        std::vector<uint32_t> kinds;
    } cases[] = {
        {"ldsfld F, stloc.0", Cat({Tok(0x7E, count), {0x0A}}), {ZCK_REF, ZCK_RED}},
        {"ldsfld F, conv.i4, stloc.0", Cat({Tok(0x7E, count), {0x69, 0x0A}}), {ZCK_REF}},
        {"ldc.i4.0, ldsfld F, or, stloc.0", Cat({{0x16}, Tok(0x7E, count), {0x60, 0x0A}}), {ZCK_REF, ZCK_RED}},
        {"ldsfld F, ldc.i4.0, or, stloc.0", Cat({Tok(0x7E, count), {0x16, 0x60, 0x0A}}), {ZCK_REF}},
        // shr and ldelem.i8 take their entries like their siblings.
        {"ldsfld F, ldc.i4.1, ldc.i4.2, shr, pop, stloc.0", Cat({Tok(0x7E, count), {0x17, 0x18, 0x63, 0x26, 0x0A}}),
         {ZCK_REF, ZCK_RED}},
        {"ldsfld F, ldnull, ldc.i4.0, ldelem.i8, pop, stloc.0",
         Cat({Tok(0x7E, count), {0x14, 0x16, 0x96, 0x26, 0x0A}}), {ZCK_REF, ZCK_RED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run r = List(c.code, main);
        std::vector<uint32_t> kinds;
        for (const auto& row : r.rows) {
            kinds.push_back(row.kind);
            EXPECT_EQ(row.toNode, count);
            EXPECT_EQ(row.fromNode, main);
        }
        EXPECT_EQ(kinds, c.kinds);
    }
    // ldarg.0: the declaring type in instance methods, kind 20 in static ones.
    uint32_t shape = a.Token("Shapes.Core.Shape");
    List({0x02}, main, shape);
    EXPECT_EQ(last.m_StackLength, 1);
    EXPECT_EQ(last.m_Stack[1].kind, 22);
    EXPECT_EQ(last.m_Stack[1].value, shape);
    List({0x02}, main, 0);
    EXPECT_EQ(last.m_Stack[1].kind, 20);
    // After 100 pushes further pushes drop and pops change nothing.
    Bytes pushes(101, 0x14);
    pushes.push_back(0x26);
    List(pushes, main);
    EXPECT_EQ(last.m_StackLength, 100);
}

TEST_F(CliIlBodies, SubscriptionsWithinSevenInstructions) {
    uint32_t main = a.Token("Shapes.App.Program::Main(string[])");
    uint32_t handler = a.Token("Shapes.App.Program::Handler(object, int)");
    uint32_t ctor = a.Token("Shapes.Core.Changed::.ctor(object, (native)int)");
    uint32_t add = a.Token("Shapes.Core.Shape::add_OnChanged(Shapes.Core.Changed)");
    uint32_t event = 0x14000001;
    for (int between : {6, 7}) {
        SCOPED_TRACE(between);
        a.cli->CliEventAddedMethodMap.clear();
        // ldarg.0, ldftn M, newobj D::.ctor, nops to fill, callvirt add_E.
        Bytes code = Cat({{0x02, 0xFE, 0x06}, {}});
        Put32(code, handler);
        code = Cat({code, Tok(0x73, ctor), Bytes(static_cast<size_t>(between - 1), 0x00), Tok(0x6F, add)});
        Run r = List(code, main);
        std::vector<uint32_t> kinds;
        for (const auto& row : r.rows) kinds.push_back(row.kind);
        EXPECT_EQ(kinds, (std::vector<uint32_t>{ZCK_REF, ZCK_CALL, ZCK_CALL}));
        if (between == 6) {
            ASSERT_TRUE(a.cli->CliEventAddedMethodMap.count(event));
            EXPECT_EQ(a.cli->CliEventAddedMethodMap.at(event), std::vector<uint32_t>{handler});
        } else {
            EXPECT_TRUE(a.cli->CliEventAddedMethodMap.empty());
        }
    }
    // A store of the new delegate into the event's backing field.
    a.cli->CliEventAddedMethodMap.clear();
    uint32_t backing = a.cli->CliEventFieldByEvent.at(event);
    Bytes code = {0x02, 0x02, 0xFE, 0x06};
    Put32(code, handler);
    code = Cat({code, Tok(0x73, ctor), Tok(0x7D, backing)});
    Run r = List(code, main);
    ASSERT_FALSE(r.rows.empty());
    EXPECT_EQ(r.rows.back().kind, ZCK_WRT);
    EXPECT_EQ(r.rows.back().toNode, backing);
    EXPECT_EQ(a.cli->CliEventAddedMethodMap.at(event), std::vector<uint32_t>{handler});
    std::vector<uint64_t> instances;
    EXPECT_FALSE(a.cli->GetNEventInstances(event, instances) &&
                 std::find(instances.begin(), instances.end(), event) != instances.end());
}

TEST_F(CliIlBodies, OperandTexts) {
    uint32_t main = a.Token("Shapes.App.Program::Main(string[])");
    auto r8 = [](double v) {
        Bytes b{0x23};
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        return b;
    };
    auto r4 = [](float v) {
        Bytes b{0x22};
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        Put32(b, bits);
        return b;
    };
    struct Case {
        const char* what;
        Bytes code;
        const char* codeText;
        const char* text;
    } cases[] = {
        {"br.s -2", {0x2B, 0xFE}, "2b fffffffe", "br.s\tIL_0000\t; 0x00010000"},
        {"br +0x10", {0x38, 0x10, 0, 0, 0}, "38 00000010", "br\tIL_0015\t; 0x00010015"},
        {"switch of none", {0x45, 0, 0, 0, 0}, "45", "switch"},
        {"switch of two", {0x45, 2, 0, 0, 0, 0x10, 0, 0, 0, 0xFC, 0xFF, 0xFF, 0xFF}, "45 00000010 fffffffc",
         "switch\tIL_10\tIL_fffffffc"},
        {"ldc.r8 -1.5", r8(-1.5), "23 ffffffffffffffff", "ldc.r8\t-1.5"},
        {"ldc.r8 1e30", r8(1e30), "23 8000000000000000", "ldc.r8\t1e+30"},
        {"ldc.r8 NaN", r8(std::numeric_limits<double>::quiet_NaN()), "23 8000000000000000", "ldc.r8\tnan"},
        {"ldc.r4 2.75", r4(2.75f), "22 00000002", "ldc.r4\t2.75"},
        {"ldc.r4 -1.5", r4(-1.5f), "22 ffffffff", "ldc.r4\t-1.5"},
        {"ldc.i4 -2", {0x20, 0xFE, 0xFF, 0xFF, 0xFF}, "20 0xfffffffe", "ldc.i4\t-2"},
        {"ldc.i4.s 200", {0x1F, 200}, "1f c8", "ldc.i4.s\t200"},
        {"ldarg.s 255", {0x0E, 0xFF}, "0e ffffffff", "ldarg.s\tVaridx_-1"},
        {"ldloc 0x8000", {0xFE, 0x0C, 0x00, 0x80}, "fe0c ffff8000", "ldloc\tvariable_-32768"},
        {"calli", {0x29, 0x01, 0, 0, 0x11}, "29 11000001", "calli\tsignature-0x11000001"},
        {"ldstr without text", {0x72, 0xFF, 0xFF, 0xFF, 0x70}, "72 70ffffff", "ldstr\tstring 70ffffff"},
        {"free one-byte position", {0xA6}, "a6", "unused5"},
        {"free two-byte position", {0xFE, 0x23}, "fe23", "illegal"},
        {"beyond the two-byte table", {0xFE, 0x30}, "fe30", "unused"},
        {"prefixref", {0xFF}, "ff", "prefixref"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run r = List(c.code, main);
        ASSERT_EQ(r.lines.size(), 1u);
        EXPECT_EQ(r.lines[0].addr.address, 0x10000u);
        EXPECT_EQ(r.lines[0].codeText, c.codeText);
        EXPECT_EQ(r.lines[0].asmText, c.text);
    }
    // An operand cut by the body's end ends it: no line, no row.
    uint32_t count = a.Token("Shapes.Core.Shape::Count");
    Bytes cut = Tok(0x7E, count);
    cut.pop_back();
    Run r = List(Cat({{0x00}, cut}), main);
    EXPECT_EQ(r.lines.size(), 1u);
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(TruncateToU64(-std::numeric_limits<double>::infinity()), 0x8000000000000000ull);
    EXPECT_EQ(TruncateToU64(-1e300), 0x8000000000000000ull);
}

// Method headers read from an image of the test writer.
TEST(CliIlHeaders, TinyFatAndBadBodies) {
    struct Case {
        const char* what;
        Bytes body;
        bool decoded;
        uint64_t size;
        size_t lines;
    } cases[] = {
        {"tiny 0x0A", {0x0A, 0x00, 0x2A}, true, 2, 2},
        {"fat, size nibble 2", {0x23, 0x20, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x2A}, true, 1, 1},
        {"fat code past the image", {0x03, 0x30, 8, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x2A}, true, 2, 2},
        {"fat header cut", {0x03, 0x30, 8}, false, 0, 0},
        {"format bits 0", {0x08, 0x2A}, false, 0, 0},
        {"format bits 1", {0x09, 0x2A}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Built b = Write(MetaLayout{});
        uint32_t at = static_cast<uint32_t>(b.image.size());
        b.image.insert(b.image.end(), c.body.begin(), c.body.end());
        b.text.SizeOfRawData = static_cast<uint32_t>(b.image.size());
        PeOpenStatus = 0;
        CLI cli(std::move(b.image), b.optional, b.text);
        ASSERT_TRUE(cli.Ok());
        ZpArray<Zp_CallInf> rows;
        std::unordered_map<uint64_t, int64_t> idx;
        std::unordered_map<uint32_t, uint64_t> nodes;
        std::unordered_map<uint32_t, uint32_t> generic;
        ILCallScanner s(&cli, &rows, &idx, &nodes, &generic);
        ZpSymNode node;
        node.m_Id = 0x06000001;
        node.address = kVa + at;
        ZpArray<Zp_Dasm> lines;
        EXPECT_EQ(s.ScanMethod(node, lines, 0), c.decoded);
        EXPECT_EQ(node.size, c.size);
        EXPECT_EQ(static_cast<size_t>(lines.GetSize()), c.lines);
        EXPECT_EQ(rows.GetSize(), c.decoded ? 1 : 0);
        if (c.lines) EXPECT_EQ(lines[0].addr.address, kVa + at);
    }
    // Traces go to standard output only with bit 0x1 of the trace word.
    for (uint32_t trace : {0u, 1u}) {
        Built b = Write(MetaLayout{});
        uint32_t at = static_cast<uint32_t>(b.image.size());
        b.image.insert(b.image.end(), {0x0A, 0x00, 0x2A});
        b.text.SizeOfRawData = static_cast<uint32_t>(b.image.size());
        PeOpenStatus = 0;
        CLI cli(std::move(b.image), b.optional, b.text);
        ZpArray<Zp_CallInf> rows;
        std::unordered_map<uint64_t, int64_t> idx;
        ILCallScanner s(&cli, &rows, &idx, nullptr, nullptr);
        ZpSymNode node;
        node.m_Id = 0x06000001;
        node.address = kVa + at;
        ZpArray<Zp_Dasm> lines;
        G_trace = trace;
        testing::internal::CaptureStdout();
        s.ScanMethod(node, lines, 0);
        std::string out = testing::internal::GetCapturedStdout();
        G_trace = 0;
        char want[96];
        std::snprintf(want, sizeof want, "//%08x: Method #6000001  type 2  size 2\n", kVa + at);
        EXPECT_EQ(out, trace ? want : "");
    }
    // A body outside the section: the warning, nothing else.
    Built b = Write(MetaLayout{});
    PeOpenStatus = 0;
    CLI cli(std::move(b.image), b.optional, b.text);
    std::vector<std::string> log;
    qlog::SetTestSink([&log](int, std::string_view m) { log.emplace_back(m); }, kLogInfo);
    ZpArray<Zp_CallInf> rows;
    std::unordered_map<uint64_t, int64_t> idx;
    ILCallScanner s(&cli, &rows, &idx, nullptr, nullptr);
    ZpSymNode node;
    node.m_Id = 0x06000002;
    node.address = 0x7FFF0000;
    ZpArray<Zp_Dasm> lines;
    EXPECT_FALSE(s.ScanMethod(node, lines, 0));
    qlog::ResetForTest();
    EXPECT_TRUE(rows.IsEmpty());
    EXPECT_TRUE(lines.IsEmpty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(" Warning: Method uId=06000002  RVA=7fff0000 "), std::string::npos) << log[0];
}

// A MethodDef RVA far past the section fills no gap up to it.
TEST(CliIlPass, GapsEndInsideTheSection) {
    Analysed a("App.exe", false);
    ZpSymNode& area = a.symNodes.at(a.Named("Shapes.Core.Shape::Area()").m_Id);
    area.address = 0xF0000000;
    a.cli->MakeCallInfAry(false);
    EXPECT_LT(a.cli->CliDasmLines.GetSize(), 4000);
    EXPECT_LT(a.cli->CliDasmLines[a.cli->CliDasmLines.GetSize() - 1].addr.address, 0x10000u);
}

}  // namespace
