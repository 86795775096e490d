// AArch64 analysis through the ELF reader: every record of the hand-written
// fixtures (tests/fixtures/a64/analyse), the stack start and tracing; and the
// freestanding C program (tests/fixtures/a64/calls) against gcc's stack-usage
// and call-graph files, with its inlined calls.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "mpu_aarch64_elf_images.h"
#include "tests/support/outside_programs.h"
#include "zp_dwarf_symbols.h"

extern uint32_t G_trace;

namespace {
std::string AnalysisFixture(const std::string& name) { return std::string(QUARRIN_FIXTURES) + "/a64/" + name; }

struct Analysed : A64OpenedElf {
    explicit Analysed(const std::string& file) : A64OpenedElf(AnalysisFixture(file)) { mpu->Analysis(); }
    std::string NameOf(uint64_t id) {
        ZpSymNode n;
        if (!reader->GetSymNodeById(id, n)) return "";
        const char* t = names.IdToStr(n.nameId);
        return t ? t : "";
    }
    // kind, from address, from node's name, to node's name, stack
    using Row = std::tuple<uint32_t, uint64_t, std::string, std::string, uint32_t>;
    std::vector<Row> Rows() {
        ZpArray<Zp_CallInf>* out = nullptr;
        mpu->GetCallInf(out, true);
        std::vector<Row> rows;
        for (const Zp_CallInf& r : *out)
            rows.emplace_back(r.kind, r.from.address, NameOf(r.fromNode), NameOf(r.toNode), r.stackDepth);
        return rows;
    }
};

using AnalysedRow = Analysed::Row;
}  // namespace

TEST(A64AnalysisFixture, EdgeCasesOfTheWalk) {
    Analysed a("analyse/edges.elf");
    const std::vector<AnalysedRow> want = {
        {ZCK_FUNC, 0x400000, "leaf", "", 0},
        {ZCK_FUNC, 0x400004, "call_leaf", "", 0},
        {ZCK_CALL, 0x400004, "call_leaf", "leaf", 0},  // BL; RET
        {ZCK_FUNC, 0x40000c, "frame64", "", 64},
        {ZCK_CALL, 0x400010, "frame64", "leaf", 64},   // the depth at the BL
        {ZCK_FUNC, 0x40001c, "local_branch", "", 0},   // a branch inside: nothing
        {ZCK_FUNC, 0x400028, "tail_call", "", 0},
        {ZCK_CALB, 0x400028, "tail_call", "leaf", 0},
        {ZCK_FUNC, 0x40002c, "load_global", "", 0},
        {ZCK_RED, 0x400030, "load_global", "counter", 0},
        {ZCK_FUNC, 0x400038, "load_pool", "", 0},      // its own literal: nothing
        {ZCK_FUNC, 0x400044, "store_ro", "", 0},       // a store to .rodata: nothing
        {ZCK_FUNC, 0x400054, "store_data", "", 0},
        {ZCK_WRT, 0x40005c, "store_data", "counter", 0},
        {ZCK_FUNC, 0x400064, "data_inside", "", 0},    // the "blr x4" data word is skipped
        {ZCK_REF, 0x400068, "data_inside", "leaf", 0},
        {ZCK_FUNC, 0x40007c, "data_at_end", "", 0},    // data at the end stops the walk
        {ZCK_REF, 0x400080, "data_at_end", "leaf", 0},
        // The reader keeps function symbols on their word: odd_start is
        // walked from 0x400090 (the fake-reader cases hold the odd address).
        {ZCK_FUNC, 0x400090, "odd_start", "", 0},
        {ZCK_CALL, 0x400094, "odd_start", "leaf", 0},
        {ZCK_FUNC, 0x40009c, "pop_only", "", 0},
        {ZCK_FUNC, 0x4000a4, "_start", "", 0},
        {ZCK_CALL, 0x4000a4, "_start", "call_leaf", 0},
    };
    std::vector<AnalysedRow> got = a.Rows();
    EXPECT_EQ(got, want);
    EXPECT_EQ(a.mpu->GetFuncStackSize(a.reader->GetSymNodeIdByAddr(0x40000c, 0)), 64);
}

TEST(A64AnalysisFixture, ReferencesAndRegisterValues) {
    Analysed a("analyse/refs.elf");
    const std::vector<AnalysedRow> want = {
        {ZCK_FUNC, 0x400000, "target", "", 0},
        {ZCK_FUNC, 0x400004, "other", "", 0},
        {ZCK_FUNC, 0x400008, "ref_global", "", 0},
        {ZCK_REF, 0x40000c, "ref_global", "slot", 0},    // from the ADD, not the ADRP
        {ZCK_FUNC, 0x400014, "ref_literal", "", 0},
        {ZCK_REF, 0x400014, "ref_literal", "target", 0}, // the literal holds target's address
        {ZCK_FUNC, 0x400028, "call_built", "", 0},
        {ZCK_REF, 0x40002c, "call_built", "target", 0},
        {ZCK_CALL, 0x400030, "call_built", "target", 0}, // BLR through ADRP + ADD
        {ZCK_FUNC, 0x400038, "args_lost", "", 0},
        {ZCK_REF, 0x40003c, "args_lost", "target", 0},
        {ZCK_REF, 0x400044, "args_lost", "other", 0},
        {ZCK_CALL, 0x400048, "args_lost", "target", 0},  // BL: X0-X3 forgotten, BLR X0 nothing
        {ZCK_CALL, 0x400050, "args_lost", "other", 0},   // BLR X4 keeps its value
        {ZCK_FUNC, 0x400058, "put_pointer", "", 0},
        {ZCK_REF, 0x400060, "put_pointer", "other", 0},
        {ZCK_WRT, 0x400064, "put_pointer", "slot", 0},
        {ZCK_FUNC, 0x40006c, "call_pointer", "", 0},
        {ZCK_RED, 0x400070, "call_pointer", "slot", 0},
        {ZCK_CALL, 0x400074, "call_pointer", "other", 0}, // the stored pointer, through memory
        {ZCK_FUNC, 0x40007c, "via_link", "", 0},          // X30 holds the end marker
        {ZCK_FUNC, 0x400088, "_start", "", 0},
        {ZCK_CALL, 0x400088, "_start", "put_pointer", 0},
    };
    EXPECT_EQ(a.Rows(), want);
}

TEST(A64AnalysisFixture, StackAddressesNeverNameASymbol) {
    Analysed a("analyse/refs.elf");
    EXPECT_EQ(a.mpu->StackBottom(), 0x80000u);  // base 0 below the sections
    const uint64_t sp = a.mpu->StartSP();
    EXPECT_EQ(sp % 16, 0u);
    for (int64_t d = -4096; d <= 4096; d += 4) {
        EXPECT_EQ(a.reader->GetSymNodeIdByAddr(sp + d, 2), 0u) << d;
        EXPECT_EQ(a.reader->GetSymNodeIdByAddr(sp + d, 0), 0u) << d;
    }
}

TEST(A64AnalysisFixture, TracingChangesNoRecord) {
    for (const char* file : {"analyse/edges.elf", "analyse/refs.elf"}) {
        const std::vector<AnalysedRow> quiet = Analysed(file).Rows();
        const uint32_t saved = G_trace;
        G_trace = 0x242;
        testing::internal::CaptureStdout();
        std::vector<AnalysedRow> traced = Analysed(file).Rows();
        const std::string out = testing::internal::GetCapturedStdout();
        G_trace = saved;
        EXPECT_EQ(traced, quiet) << file;
        EXPECT_NE(out.find("Set Stack Memory: "), std::string::npos);
        EXPECT_NE(out.find("adr=0x400000 stacksz 0\n"), std::string::npos);
    }
}

namespace {
// "file.c:line:col:name<TAB>size<TAB>static" lines of one build's .su files.
std::vector<std::pair<std::string, int>> StaticFrames(const std::string& folder) {
    std::vector<std::pair<std::string, int>> out;
    for (const char* unit : {"start", "ops", "inline", "main"}) {
        std::ifstream in(AnalysisFixture("calls/" + folder + "/" + unit + ".su"));
        std::string line;
        while (std::getline(in, line)) {
            const size_t tab = line.find('\t');
            if (tab == std::string::npos || line.find("\tstatic") == std::string::npos) continue;
            const size_t colon = line.rfind(':', tab);
            out.emplace_back(line.substr(colon + 1, tab - colon - 1), std::stoi(line.substr(tab + 1)));
        }
    }
    return out;
}
// gcc's .su drops the clone numbers of the symbol ("fill.constprop.0.isra.0").
std::string WithoutCloneNumbers(const std::string& name) {
    std::string out;
    size_t i = 0;
    while (i < name.size()) {
        if (name[i] == '.' && i + 1 < name.size() && std::isdigit(static_cast<unsigned char>(name[i + 1]))) {
            ++i;
            while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
            continue;
        }
        out += name[i++];
    }
    return out;
}
}  // namespace

TEST(A64AnalysisOracle, StackOfEveryStaticFrameEqualsGcc) {
    for (const char* folder : {"plain", "omitfp"}) {
        Analysed a("calls/" + std::string(folder) + "/program.elf");
        std::map<std::string, uint64_t> ids;
        for (const ZpNodeMap* map : {&a.reader->SymNodes(), &a.reader->LabelNodes()})
            for (const auto& [id, n] : *map) {
                const char* t = a.names.IdToStr(n.nameId);
                if (t && !ids.count(WithoutCloneNumbers(t))) ids[WithoutCloneNumbers(t)] = id;
            }
        const auto frames = StaticFrames(folder);
        ASSERT_FALSE(frames.empty()) << folder;
        for (const auto& [name, size] : frames) {
            auto it = ids.find(name);
            // The reader makes no node for gcc's clone symbols ("x.isra.0").
            if (it == ids.end() && name.find('.') != std::string::npos) continue;
            ASSERT_NE(it, ids.end()) << folder << " " << name;
            EXPECT_EQ(a.mpu->GetFuncStackSize(it->second), size) << folder << " " << name;
        }
    }
}

namespace {
// A program opened as the application opens it: the reader's whole analysis,
// DWARF functions and inlined ranges included, with the AArch64 analyser.
struct OpenedProgram {
    CZpStrIdMap types{kZpTypeIdBase}, names{kZpNameIdBase}, attrs{kZpAttrIdBase}, paths{kZpPathIdBase};
    std::unique_ptr<CZpElfDwarf> reader;
    class Exposed : public Mpu_AArch64 {
    public:
        using Mpu_AArch64::Mpu_AArch64;
        MpuMemory* Mem() { return m_pMemory.get(); }
    };
    Exposed* mpu = nullptr;

    explicit OpenedProgram(const std::string& path) {
        ZpResetSourceNumbering();
        reader = std::make_unique<CZpElfDwarf>(path);
        reader->SetStrIdMaps(&types, &names, &attrs, &paths);
        reader->PreAnalysis();
        auto owned = std::make_unique<Exposed>(reader.get());
        mpu = owned.get();
        reader->m_mpu = std::move(owned);
        reader->StartAnalysis(false);
    }
    std::string NameOf(uint64_t id) {
        ZpSymNode n;
        bool isInline = false;
        if (!reader->GetSymNodeByIdEx(id, n, isInline)) return "";
        const char* t = names.IdToStr(n.nameId);
        return t ? t : "";
    }
    const ZpArray<Zp_CallInf>& Records() {
        ZpArray<Zp_CallInf>* out = nullptr;
        mpu->GetCallInf(out, true);
        return *out;
    }
    uint32_t WordAt(uint64_t address) {
        uint32_t w = 0;
        EXPECT_EQ(mpu->Mem()->Read32(address, w, MPU_ACCESS_CODE), 0) << std::hex << address;
        return w;
    }
};

struct ElfFunction {
    uint64_t address, size;
};

// FUNC symbols of the file by name, from readelf.
std::map<std::string, ElfFunction> ElfFunctions(const std::string& path) {
    std::map<std::string, ElfFunction> out;
    std::istringstream text(outside::Output({"readelf", "-sW", path}));
    for (std::string line; std::getline(text, line);) {
        std::istringstream in(line);
        std::string num, value, size, type, bind, vis, ndx, name;
        if (!(in >> num >> value >> size >> type >> bind >> vis >> ndx >> name) || type != "FUNC") continue;
        out[name] = {std::stoull(value, nullptr, 16), std::stoull(size, nullptr, 0)};
    }
    return out;
}

// gcc's call-graph edges of one build: (caller, callee) without the
// "file.c:" titles of static functions.
std::set<std::pair<std::string, std::string>> GccEdges(
    const std::string& folder, std::initializer_list<const char*> units = {"start", "ops", "inline", "main"}) {
    std::set<std::pair<std::string, std::string>> out;
    auto plain = [](std::string t) {
        const size_t colon = t.find(".c:");
        return colon == std::string::npos ? t : t.substr(colon + 3);
    };
    for (const char* unit : units) {
        std::ifstream in(AnalysisFixture(folder + "/" + unit + ".ci"));
        std::string line;
        const std::regex edge(R"re(edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)")re");
        while (std::getline(in, line)) {
            std::smatch m;
            if (std::regex_search(line, m, edge)) out.emplace(plain(m[1]), plain(m[2]));
        }
    }
    return out;
}

enum class Branch { Direct, Indirect, Other };
Branch BranchOf(uint32_t w) {
    if ((w & 0x7C000000u) == 0x14000000u) return Branch::Direct;  // B, BL
    if ((w & 0xFFDFFC1Fu) == 0xD61F0000u) return Branch::Indirect;  // BR, BLR
    return Branch::Other;
}
}  // namespace

TEST(A64AnalysisOracle, CallRecordsEqualGccCallGraph) {
    for (const char* folder : {"plain", "omitfp"}) {
        SCOPED_TRACE(folder);
        const std::string path = AnalysisFixture("calls/" + std::string(folder) + "/program.elf");
        const auto functions = ElfFunctions(path);
        ASSERT_FALSE(functions.empty());
        auto at = [&](uint64_t address, bool exact) -> std::string {
            for (const auto& [name, f] : functions)
                if (exact ? address == f.address : (address >= f.address && address - f.address < f.size)) return name;
            return "?" ;
        };
        std::set<std::pair<std::string, std::string>> want;
        std::set<std::string> indirectCallers;
        // The program is freestanding: every direct edge joins two of its
        // functions, so none is left out.
        for (const auto& [caller, callee] : GccEdges("calls/" + std::string(folder))) {
            if (callee == "__indirect_call") {
                indirectCallers.insert(caller);
                continue;
            }
            EXPECT_TRUE(functions.count(caller) && functions.count(callee)) << caller << " -> " << callee;
            want.emplace(caller, callee);
        }
        ASSERT_FALSE(want.empty());

        OpenedProgram p(path);
        std::set<std::pair<std::string, std::string>> got;
        for (const Zp_CallInf& r : p.Records()) {
            if (r.kind != ZCK_CALL && r.kind != ZCK_CALB) continue;
            const std::string caller = at(r.from.address, false), callee = at(r.to.address, true);
            const Branch b = BranchOf(p.WordAt(r.from.address));
            if (b == Branch::Direct) got.emplace(caller, callee);
            else if (b == Branch::Indirect) EXPECT_TRUE(indirectCallers.count(caller)) << caller << " -> " << callee;
            else ADD_FAILURE() << std::hex << r.from.address << " is no branch";
        }
        EXPECT_EQ(got, want);
    }
}

TEST(A64AnalysisOracle, InlinedCallsTakeTheInlinedFunction) {
    OpenedProgram p(AnalysisFixture("calls/plain/program.elf"));
    // The records of outer2 and run_inline, in the order they were added.
    // The inlined ranges are readelf's: log_twice [43c,440) [448,458),
    // log_nested [444,448) [458,470) [474,478) holding log_twice [458,470),
    // outer2 [480,484) [490,498) holding h2 [480,484); h2 also starts at
    // outer2's own first word.
    const std::vector<AnalysedRow> want = {
        {ZCK_FUNC, 0x400410, "outer2", "", 0},  // the row keeps its function
        {ZCK_CALI, 0x400410, "outer2", "h2", 0},
        {ZCK_FUNC, 0x400420, "run_inline", "", 64},
        {ZCK_CALL, 0x40043c, "log_twice", "record", 64},
        {ZCK_CALL, 0x400450, "log_twice", "record", 64},
        {ZCK_CALL, 0x40045c, "log_twice", "record", 64},  // the one inside log_nested
        {ZCK_CALL, 0x400468, "log_twice", "record", 64},
        {ZCK_CALL, 0x400488, "run_inline", "copy_pair.isra.0", 64},  // the clone, as the symbol table names it
        {ZCK_CALI, 0x40043c, "run_inline", "log_twice", 0},
        {ZCK_CALI, 0x400448, "run_inline", "log_twice", 0},
        {ZCK_CALI, 0x400444, "run_inline", "log_nested", 0},
        {ZCK_CALI, 0x400458, "run_inline", "log_nested", 0},
        {ZCK_CALI, 0x40046c, "run_inline", "log_nested", 0},
        {ZCK_CALI, 0x400474, "run_inline", "log_nested", 0},
        {ZCK_CAII, 0x400458, "log_nested", "log_twice", 0},
        {ZCK_CAII, 0x40046c, "log_nested", "log_twice", 0},
        {ZCK_CALI, 0x400480, "run_inline", "outer2", 0},
        {ZCK_CALI, 0x400490, "run_inline", "outer2", 0},
        {ZCK_CAII, 0x400480, "outer2", "h2", 0},
    };
    std::vector<AnalysedRow> got;
    for (const Zp_CallInf& r : p.Records())
        if (r.from.address >= 0x400410 && r.from.address < 0x4004b0)
            got.emplace_back(r.kind, r.from.address, p.NameOf(r.fromNode), p.NameOf(r.toNode), r.stackDepth);
    EXPECT_EQ(got, want);
}

// The -O3 switch program, linked with its jump tables inside .text between
// two functions: the listing of the whole section has objdump's word at
// every address, the tables (objdump's ".word" lines, from the $d mapping
// symbol) are data lines, every function gets its row and the direct calls
// are gcc's.
TEST(A64AnalysisOracle, SwitchTablesInsideTextAreDataAndEveryFunctionIsReached) {
    const std::string path = AnalysisFixture("switch/program.elf");
    std::map<uint64_t, std::pair<std::string, bool>> listed;  // address -> word, data
    {
        std::istringstream text(outside::Output({"objdump", "-d", path}));
        const std::regex row(R"(^ *([0-9a-f]+):\t([0-9a-f]{8}) \t(\S+).*$)");
        std::smatch m;
        for (std::string line; std::getline(text, line);)
            if (std::regex_match(line, m, row))
                listed[std::stoull(m[1], nullptr, 16)] = {m[2], m[3].str().compare(0, 1, ".") == 0};
    }
    ASSERT_FALSE(listed.empty());

    A64OpenedElf f(path);
    for (MpuMemRegion* r : f.CodeRegions()) EXPECT_EQ(f.mpu->DisAssembleInSec(r), 0);
    // Listing() returns a copy: the lines must outlive the pointers to them.
    const std::vector<Zp_Dasm> lines = f.mpu->Listing();
    std::map<uint64_t, const Zp_Dasm*> ours;
    for (const Zp_Dasm& l : lines) ours[l.addr.address] = &l;
    int data = 0, code = 0;
    for (const auto& [address, what] : listed) {
        const auto& [word, isData] = what;
        auto it = ours.find(address);
        ASSERT_NE(it, ours.end()) << std::hex << address;
        const std::string& text = it->second->asmText;
        if (isData) {
            EXPECT_EQ(text.compare(0, 2, "dc"), 0) << std::hex << address << " " << text;
            ++data;
        } else {
            EXPECT_EQ(it->second->codeText, word) << std::hex << address;
            EXPECT_NE(text.compare(0, 2, "dc"), 0) << std::hex << address << " " << text;
            ++code;
        }
    }
    EXPECT_GT(data, 0);
    EXPECT_GT(code, 0);

    const auto functions = ElfFunctions(path);
    ASSERT_FALSE(functions.empty());
    OpenedProgram p(path);
    std::set<std::string> rows;
    std::set<std::pair<std::string, std::string>> got;
    auto named = [&](uint64_t address) {
        for (const auto& [name, fn] : functions)
            if (address >= fn.address && address - fn.address < fn.size) return name;
        return std::string("?");
    };
    for (const Zp_CallInf& r : p.Records()) {
        if (r.kind == ZCK_FUNC) rows.insert(p.NameOf(r.fromNode));
        if ((r.kind == ZCK_CALL || r.kind == ZCK_CALB) && BranchOf(p.WordAt(r.from.address)) == Branch::Direct)
            got.emplace(named(r.from.address), named(r.to.address));
    }
    for (const auto& [name, fn] : functions) EXPECT_TRUE(rows.count(name)) << name;
    EXPECT_EQ(got, GccEdges("switch", {"switch"}));
}

// Writes of SP (analyse/stackswitch.s): one from a value not worked out from
// SP is another stack and adds nothing to the frame, which is what the
// function pushes on either stack; SP back from a frame pointer, a saved
// copy or moved by a register keeps counting. objdump names each word.
TEST(A64AnalysisFixture, StackSwitchAddsNothingToTheFrame) {
    const std::string path = AnalysisFixture("analyse/stackswitch.elf");
    std::map<uint64_t, std::string> texts;
    {
        std::istringstream in(outside::Output({"objdump", "-d", "--no-show-raw-insn", path}));
        for (std::string line; std::getline(in, line);) {
            const size_t colon = line.find(":\t");
            if (colon == std::string::npos) continue;
            std::string text = line.substr(colon + 2);
            for (char& c : text)
                if (c == '\t') c = ' ';
            texts[std::stoull(line.substr(0, colon), nullptr, 16)] = text;
        }
    }
    Analysed a("analyse/stackswitch.elf");
    std::map<std::string, uint64_t> ids;
    for (const ZpNodeMap* map : {&a.reader->SymNodes(), &a.reader->LabelNodes()})
        for (const auto& [id, n] : *map)
            if (const char* t = a.names.IdToStr(n.nameId)) ids.emplace(t, id);
    struct Case {
        const char* function;
        uint64_t at;           // the word that writes SP
        const char* text;      // as objdump gives it
        int32_t frame;
    } cases[] = {
        {"crt_start", 0x400008, "mov sp, x0", 16},                                  // a literal, then a 16-byte frame
        {"push_then_table", 0x400034, "and sp, x1, #0xfffffffffffffff0", 32},      // a table's word, after 32 bytes
        {"from_unknown", 0x400048, "mov sp, x2", 48},                               // a word the simulator cannot read
        {"frame_pointer", 0x400060, "mov sp, x29", 112},                            // 48 + 64 on one stack
        {"saved_sp", 0x400080, "mov sp, x10", 288},                                 // 256 + 32 by a register
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        ASSERT_TRUE(texts.count(c.at));
        EXPECT_EQ(texts.at(c.at).substr(0, std::string(c.text).size()), c.text);
        ASSERT_TRUE(ids.count(c.function));
        EXPECT_EQ(a.mpu->GetFuncStackSize(ids.at(c.function)), c.frame);
    }
    // The call after the switch is made at the depth of the new stack's frame.
    for (const AnalysedRow& r : a.Rows())
        if (std::get<0>(r) == ZCK_CALL && std::get<2>(r) == "crt_start") EXPECT_EQ(std::get<4>(r), 16u);
}
