// SH analyser on real files through the ELF reader: the disassembler's
// listing as the oracle for every decoded line, gcc's call graph and stack
// usage as ground truth, and the SH-2A function-table programs.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "mpu_sh/mpu_sh.h"
#include "zp_elf_dwarf.h"
#include "zp_program.h"
#include "zp_standard_readers.h"
#include "zp_str_id_map.h"

namespace {

std::string ShRealFixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

// The count's walk split from this many bytes of code while it lives.
struct CountSplitAt {
    explicit CountSplitAt(uint64_t bytes) : was(Mpu_SH::SetCountSplitBytesForTest(bytes)) {}
    ~CountSplitAt() { Mpu_SH::SetCountSplitBytesForTest(was); }
    uint64_t was;
};

struct Opened {
    CZpStrIdMap types{kZpTypeIdBase}, names{kZpNameIdBase}, attrs{kZpAttrIdBase}, paths{kZpPathIdBase};
    std::unique_ptr<CZpElfDwarf> r;
    bool savedPrefer = CZpObjModuleFormat::PreferDebugInfo();
    // keep: the attributes before the analysis are kept (which makes the lines).
    explicit Opened(const std::string& path, bool keep = true) {
        RegisterMpu_SH();
        r = std::make_unique<CZpElfDwarf>(path);
        r->SetStrIdMaps(&types, &names, &attrs, &paths);
        // Symbol-table nodes stand for the functions.
        r->SetPreferDebugInfo(false);
        r->PreAnalysis();
        r->MakeMpuClass();
        r->MakeSecSymNode();
        r->ReadSymtabSection();
        r->MakeAddrSymIdBiMap();
        if (keep) KeepAttributes();
    }
    ~Opened() { r->SetPreferDebugInfo(savedPrefer); }
    Mpu_SH& mpu() { return *static_cast<Mpu_SH*>(r->m_mpu.get()); }
    std::string Name(uint64_t id) {
        ZpSymNode n;
        if (!r->GetSymNodeById(id, n)) return "?";
        const char* t = names.IdToStr(n.nameId);
        return t ? t : "?";
    }
    uint64_t FunctionId(const std::string& name) {
        for (const ShFuncInf& f : mpu().Functions())
            if (f.name == name) return r->GetSymNodeIdByAddr(f.address, 0);
        return 0;
    }
    uint64_t SectionId(const std::string& name) {
        for (const ZpSymNode& s : r->m_sections) {
            const char* t = names.IdToStr(s.nameId);
            if (t && name == t) return s.m_Id;
        }
        return 0;
    }
    // The marks behind the attribute text the reader gave the node.
    std::string Marks(uint64_t id) {
        const std::string now = Attr(id);
        auto it = before.find(id);
        const std::string& was = it == before.end() ? now : it->second;
        if (now == was) return "";
        return now.compare(0, was.size(), was) == 0 ? now.substr(was.empty() ? 0 : was.size() + 1) : "?" + now;
    }
    void KeepAttributes() {
        for (const ShFuncInf& f : mpu().Functions()) {
            const uint64_t id = r->GetSymNodeIdByAddr(f.address, 0);
            if (id) before[id] = Attr(id);
        }
    }
    std::map<uint64_t, std::string> before;
    std::string Attr(uint64_t id) {
        ZpSymNode n;
        if (!r->GetSymNodeById(id, n) || !n.attrId) return "";
        const char* t = attrs.IdToStr(n.attrId);
        return t ? t : "";
    }
    std::vector<Zp_CallInf> Rows(uint32_t kind) {
        ZpArray<Zp_CallInf>* store = nullptr;
        mpu().GetCallInf(store, true);
        std::vector<Zp_CallInf> out;
        if (store)
            for (const Zp_CallInf& c : *store)
                if (c.kind == kind) out.push_back(c);
        return out;
    }
};

struct ListedLine {
    std::string code, text;
};

// address -> line of an objdump -d listing, in our spelling: trailing blanks
// and the "!" comment dropped, one "_" taken from names in angle brackets,
// and the delayed conditional branches written "bf/s" and "bt/s".
std::map<uint64_t, ListedLine> ReadListing(const std::string& path) {
    std::map<uint64_t, ListedLine> out;
    std::ifstream in(path);
    std::string line;
    static const std::regex row(R"(^ *([0-9a-f]+):\t([0-9a-f ]+?) *\t(.*)$)");
    std::smatch m;
    while (std::getline(in, line)) {
        if (!std::regex_match(line, m, row)) continue;
        std::string text = m[3];
        const size_t bang = text.find("\t!");
        if (bang != std::string::npos) text.erase(bang);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
        const size_t lt = text.find("<_");
        if (lt != std::string::npos) text.erase(lt + 1, 1);
        for (const char* b : {"bf.s", "bt.s"})
            if (text.compare(0, 4, b) == 0) text[2] = '/';
        out[std::stoull(m[1], nullptr, 16)] = {m[2], text};
    }
    return out;
}

// Function names of the fixture sources, from the .su files of a truth folder.
std::map<std::string, int> StackUsage(const std::string& truth) {
    std::map<std::string, int> out;
    for (const char* unit : {"calls", "data", "main"}) {
        std::ifstream in(ShRealFixture(truth + "/" + unit + ".su"));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string where, size;
            std::getline(f, where, '\t');
            std::getline(f, size, '\t');
            out[where.substr(where.rfind(':') + 1)] = std::stoi(size);
        }
    }
    return out;
}

// The functions of the fixture sources: the node titles of the .ci files
// (symbol names; a file-static one behind its file name).
std::set<std::string> SourceFunctions(const std::string& truth, std::initializer_list<const char*> units) {
    std::set<std::string> out;
    static const std::regex node(R"re(^node: \{ title: "([^"]+)")re");
    for (const char* unit : units) {
        std::ifstream in(ShRealFixture(truth + "/" + unit + ".ci"));
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, node)) {
                const std::string t = m[1];
                if (t != "__indirect_call") out.insert(t.substr(t.rfind(':') + 1));
            }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> CallEdges(
    const std::string& truth, std::initializer_list<const char*> units = {"calls", "data", "main"}) {
    std::vector<std::pair<std::string, std::string>> out;
    static const std::regex edge(R"re(edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)")re");
    auto bare = [](std::string n) { return n.substr(n.rfind(':') + 1); };
    for (const char* unit : units) {
        std::ifstream in(ShRealFixture(truth + "/" + unit + ".ci"));
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, edge)) out.emplace_back(bare(m[1]), bare(m[2]));
    }
    return out;
}

// Every decoded line of the chosen records prints as the disassembler does.
void CompareWithListing(Opened& o, const std::string& listing, const std::set<std::string>* only, bool littleEndian) {
    const auto listed = ReadListing(ShRealFixture(listing));
    ASSERT_FALSE(listed.empty()) << listing;
    const auto& lines = o.mpu().Lines();
    int compared = 0;
    for (const ShFuncInf& f : o.mpu().Functions()) {
        if (only && !only->count(f.name)) continue;
        for (uint32_t i = f.first; i < f.end; ++i) {
            const ShDasm& l = lines[i];
            if (littleEndian) {
                EXPECT_EQ(l.codeText.size(), 5u) << listing << " " << std::hex << l.addr.address;
            }
            if (l.insn.code == kShDataWord || l.insn.code == kShUnknown) continue;
            auto it = listed.find(l.addr.address);
            ASSERT_NE(it, listed.end()) << listing << " " << std::hex << l.addr.address;
            EXPECT_EQ(l.codeText, it->second.code) << listing << " " << std::hex << l.addr.address;
            EXPECT_EQ(l.asmText, it->second.text) << listing << " " << f.name << " " << std::hex << l.addr.address;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

TEST(ShReal, Sh4LinesMatchTheDisassembler) {
    for (const char* level : {"O0", "O2"}) {
        Opened o(ShRealFixture(std::string("sh/c-") + level + ".elf"));
        const auto names = SourceFunctions(std::string("sh/c-") + level + ".truth", {"calls", "data", "main"});
        CompareWithListing(o, std::string("shmpu/sh-c-") + level + ".objdump.txt", &names, true);
    }
}

// Calls the analyser finds between the fixture's functions that gcc's call
// graph does not list: (level, caller, callee).
const std::set<std::tuple<std::string, std::string, std::string>>& KnownShExtras() {
    static const std::set<std::tuple<std::string, std::string, std::string>> known{
        // The table call gcc lists as __indirect_call, a jmp resolved with the
        // index the simulation starts with: op_table[0].
        {"O2", "dispatch", "leaf_add"},
    };
    return known;
}

TEST(ShReal, Sh4CallGraphAndStackUsage) {
    for (const char* level : {"O0", "O2"}) {
        const std::string truth = std::string("sh/c-") + level + ".truth";
        Opened o(ShRealFixture(std::string("sh/c-") + level + ".elf"));
        o.mpu().Analysis();
        std::set<std::pair<std::string, std::string>> calls;
        for (const Zp_CallInf& c : o.Rows(ZCK_CALL)) calls.emplace(o.Name(c.fromNode), o.Name(c.toNode));
        std::set<std::string> present;
        for (const ShFuncInf& f : o.mpu().Functions()) present.insert(f.name);
        const auto su = StackUsage(truth);
        const auto edges = CallEdges(truth);
        ASSERT_FALSE(edges.empty()) << truth;
        int compared = 0;
        for (const auto& [from, to] : edges) {
            if (to == "__indirect_call" || !su.count(from) || !su.count(to)) continue;
            if (!present.count(from) || !present.count(to)) continue;  // inlined everywhere and dropped
            EXPECT_TRUE(calls.count({from, to})) << level << " " << from << " -> " << to;
            ++compared;
        }
        EXPECT_GT(compared, 0) << level;
        // Every other call between the fixture's functions is a reviewed extra.
        const std::set<std::pair<std::string, std::string>> listed(edges.begin(), edges.end());
        for (const auto& [from, to] : calls) {
            if (!su.count(from) || !su.count(to) || listed.count({from, to})) continue;
            EXPECT_TRUE(KnownShExtras().count({level, from, to})) << level << " a call gcc does not list: " << from
                                                                   << " -> " << to;
        }
        const bool optimised = std::string(level) == "O2";
        for (const ShFuncInf& f : o.mpu().Functions()) {
            auto it = su.find(f.name);
            if (it == su.end()) continue;
            // At -O2 only frames made by pushes and "add #imm,r15" are measured.
            bool simple = true;
            for (uint32_t i = f.first; i < f.end; ++i) {
                const std::string& t = o.mpu().Lines()[i].asmText;
                if (t.size() > 4 && t.compare(t.size() - 4, 4, ",r15") == 0 && t.compare(0, 4, "add\t") == 0 &&
                    t[4] != '#')
                    simple = false;
                if (t.compare(0, 4, "sub\t") == 0 && t.find(",r15") != std::string::npos) simple = false;
            }
            if (optimised && !simple) continue;
            const uint64_t id = o.r->GetSymNodeIdByAddr(f.address, 0);
            EXPECT_EQ(o.mpu().GetFuncStackSize(id), it->second) << level << " " << f.name;
        }
    }
}

// A register loaded before a loop keeps its call target through the whole
// function: also in the blocks that lie after an epilogue, whose pops restore
// the caller's (unknown) registers, and after a later loop that reused the
// register for another callee (tally). Every call site of gcc's call graph is
// one call row, and every "jsr" of the program has its target.
TEST(ShReal, Sh4CallsThroughRegistersLoadedBeforeLoops) {
    Opened o(ShRealFixture("sh/loops-O2.elf"));
    o.mpu().Analysis();
    std::map<std::pair<std::string, std::string>, int> sites, expected;
    for (const Zp_CallInf& c : o.Rows(ZCK_CALL)) ++sites[{o.Name(c.fromNode), o.Name(c.toNode)}];
    for (const auto& edge : CallEdges("sh/loops-O2.truth", {"loops"})) ++expected[edge];
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(sites, expected);

    int jsrs = 0;
    for (const ShFuncInf& f : o.mpu().Functions())
        for (uint32_t i = f.first; i < f.end; ++i) {
            const ShDasm& l = o.mpu().Lines()[i];
            if (l.insn.code != SH_JSR) continue;
            ++jsrs;
            ASSERT_FALSE(l.relations.empty()) << f.name << " " << std::hex << l.addr.address << " " << l.asmText;
            EXPECT_EQ(l.relations.front().kind, static_cast<uint32_t>(ZCK_CALL)) << f.name;
            EXPECT_NE(o.r->GetSymNodeIdByAddr(l.relations.front().target, 0), 0u) << f.name << " " << std::hex
                                                                                   << l.addr.address;
        }
    EXPECT_GT(jsrs, 0);
}

TEST(ShReal, Sh4CppLinesMatchTheDisassembler) {
    for (const char* level : {"O0", "O2"}) {
        Opened o(ShRealFixture(std::string("sh/cpp-") + level + ".elf"));
        const auto names = SourceFunctions(std::string("sh/cpp-") + level + ".truth", {"main", "shapes", "visit"});
        CompareWithListing(o, std::string("shmpu/sh-cpp-") + level + ".objdump.txt", &names, true);
    }
}

TEST(ShReal, Sh2aLinesAndTbrCalls) {
    Opened o(ShRealFixture("shmpu/tbr.elf"));
    CompareWithListing(o, "shmpu/tbr.objdump.txt", nullptr, false);
    const auto& lines = o.mpu().Lines();
    std::optional<ShDasm> movi20, prefix;
    for (const ShDasm& l : lines) {
        if (l.asmText == "movi20\t#-5,r2" && !movi20) movi20 = l;
        if (l.codeText == "01 20") prefix = l;
    }
    ASSERT_TRUE(movi20);
    EXPECT_EQ(movi20->codeText, "02 f0 ff fb");
    ASSERT_TRUE(prefix);
    EXPECT_EQ(prefix->insn.code, kShUnknown);

    // The literal holding the table's address is data.
    const uint64_t tbr = o.SectionId("$TBR");
    ASSERT_NE(tbr, 0u);
    ZpSymNode table;
    ASSERT_TRUE(o.r->GetSymNodeById(tbr, table));
    int literals = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const uint32_t hi = std::stoul(lines[i].codeText.substr(0, 2) + lines[i].codeText.substr(3, 2), nullptr, 16);
        const uint32_t lo = std::stoul(lines[i + 1].codeText.substr(0, 2) + lines[i + 1].codeText.substr(3, 2), nullptr, 16);
        if ((hi << 16 | lo) != table.address || lines[i].codeText.size() != 5) continue;
        EXPECT_EQ(lines[i].insn.code, kShDataWord);
        EXPECT_EQ(lines[i + 1].insn.code, kShDataWord);
        ++literals;
    }
    EXPECT_GT(literals, 0);

    const uint64_t caller = o.FunctionId("caller"), f0 = o.FunctionId("f0"), f1 = o.FunctionId("f1");
    ASSERT_TRUE(caller && f0 && f1);
    for (int run = 0; run < 2; ++run) {
        o.mpu().FreeCallInf();
        o.mpu().Analysis();
        std::vector<uint64_t> members;
        for (const ZpSymNode& n : o.r->TbrTableMembers[tbr]) members.push_back(n.m_Id);
        EXPECT_EQ(members, (std::vector<uint64_t>{f0, f1}));
        EXPECT_EQ(o.r->TbrEntryAddress[f0], table.address);
        EXPECT_EQ(o.r->TbrEntryAddress[f1], table.address + 4);
        std::vector<std::pair<uint64_t, uint64_t>> tbrCalls;
        for (const Zp_CallInf& c : o.Rows(ZCK_CALL))
            if (c.toNode == f0 || c.toNode == f1) tbrCalls.emplace_back(c.fromNode, c.toNode);
        EXPECT_EQ(tbrCalls, (std::vector<std::pair<uint64_t, uint64_t>>{{caller, f1}}));
        EXPECT_EQ(o.r->TbrCallMap[caller], (std::set<uint64_t>{f1}));
        EXPECT_EQ(o.r->TbrSetterMap[caller], (std::set<uint64_t>{tbr}));
        EXPECT_EQ(o.Marks(f0), "$TBR") << run;
        EXPECT_EQ(o.Marks(f1), "$TBR") << run;
        EXPECT_EQ(o.Marks(caller), "setTBR,calTBR") << run;
        // The linked-id maps the program object answers from, refilled, not doubled, by a rerun.
        EXPECT_EQ(o.r->LinkedIdLists().at(tbr), (std::vector<uint64_t>{f0, f1})) << run;
        EXPECT_EQ(o.r->LinkedIdLists().at(caller), (std::vector<uint64_t>{tbr})) << run;
        EXPECT_EQ(o.r->LinkedIdLists().count(f0), 0u) << run;
        EXPECT_EQ(o.r->LinkedIdSets().at(caller), (std::set<uint64_t>{f1})) << run;
        EXPECT_EQ(o.r->LinkedIdSets().count(f1), 0u) << run;
        EXPECT_EQ(o.r->GetNodesByName(table, true), (std::vector<uint64_t>{f0, f1})) << run;
    }
}

TEST(ShReal, Sh2aTbrVariants) {
    {  // Two TBR values: no preset, the call stays unresolved.
        Opened o(ShRealFixture("shmpu/tbr-v1.elf"));
        CompareWithListing(o, "shmpu/tbr-v1.objdump.txt", nullptr, false);
        o.mpu().Analysis();
        const uint64_t caller = o.FunctionId("caller");
        ASSERT_NE(caller, 0u);
        for (const ShDasm& l : o.mpu().Lines()) {
            if (l.insn.code != SH_JSRN) continue;
            ASSERT_EQ(l.relations.size(), 1u);
            EXPECT_EQ(l.relations[0].kind, static_cast<uint32_t>(ZCK_CALX));
            EXPECT_EQ(l.relations[0].target, 0u);
        }
        for (const Zp_CallInf& c : o.Rows(ZCK_CALL))
            EXPECT_FALSE(c.fromNode == caller && (o.Name(c.toNode) == "f0" || o.Name(c.toNode) == "f1"));
        EXPECT_EQ(o.r->TbrCallMap[caller], (std::set<uint64_t>{0}));
        EXPECT_EQ(o.Marks(caller), "calTBR");
        EXPECT_EQ(o.Marks(o.FunctionId("set_a")), "setTBR");
        EXPECT_EQ(o.Marks(o.FunctionId("set_b")), "");
    }
    {  // TBR loaded with an address that starts no table.
        Opened o(ShRealFixture("shmpu/tbr-v2.elf"));
        o.mpu().Analysis();
        const uint64_t caller = o.FunctionId("caller");
        EXPECT_EQ(o.r->TbrSetterMap.count(caller), 0u);
        EXPECT_EQ(o.Marks(caller), "calTBR");
    }
    {  // No function address in the table: the maps fill, nobody is marked.
        Opened o(ShRealFixture("shmpu/tbr-v3.elf"));
        o.mpu().Analysis();
        const uint64_t caller = o.FunctionId("caller");
        EXPECT_FALSE(o.r->TbrSetterMap[caller].empty());
        EXPECT_FALSE(o.r->TbrCallMap[caller].empty());
        for (const ShFuncInf& f : o.mpu().Functions()) EXPECT_EQ(o.Marks(o.r->GetSymNodeIdByAddr(f.address, 0)), "") << f.name;
    }
}

}  // namespace

// Each function's instruction count (its lines with a text) is walked without
// making the lines or simulating: the same as the lines' count, and the
// disassembler's lines in the function but for the literal pool words the
// analyser finds and the words it lists as .word.
TEST(ShReal, InstructionCountsWithoutTheLines) {
    const std::pair<const char*, const char*> files[] = {{"sh/c-O0.elf", "shmpu/sh-c-O0.objdump.txt"},
                                                         {"sh/c-O2.elf", "shmpu/sh-c-O2.objdump.txt"},
                                                         {"sh/cpp-O2.elf", "shmpu/sh-cpp-O2.objdump.txt"},
                                                         {"shmpu/tbr.elf", "shmpu/tbr.objdump.txt"}};
    // The walk in one and, as a larger program's is, in two halves at once.
    for (const auto& [elf, listing] : files) {
        for (const uint64_t split : {uint64_t{0}, uint64_t{2}}) {
            SCOPED_TRACE(std::string(elf) + (split ? " in halves" : " in one walk"));
            const CountSplitAt splitAt(split);
            Opened counted(ShRealFixture(elf), false);
            Opened listed(ShRealFixture(elf));
            const auto theirs = ReadListing(ShRealFixture(listing));
            ASSERT_FALSE(theirs.empty());
            std::set<uint64_t> pool;
            for (const ShDasm& l : listed.mpu().Lines())
                if (l.insn.code == kShDataWord) pool.insert(l.addr.address);
            int functions = 0;
            for (const ShFuncInf& f : listed.mpu().Functions()) {
                const uint64_t id = listed.r->GetSymNodeIdByAddr(f.address, 0);
                ZpSymNode node;
                if (!id || !listed.r->GetSymNodeById(id, node) || node.size == 0) continue;
                int64_t walked = -1, made = -1;
                ASSERT_TRUE(counted.mpu().CountFuncAsmLines(node, walked)) << f.name;
                ASSERT_TRUE(listed.mpu().CountFuncAsmLines(node, made)) << f.name;
                int64_t texts = 0;
                for (const Zp_Dasm& l : listed.mpu().DisAssembleForFunc(node)) texts += !l.asmText.empty();
                int64_t objdump = 0;
                for (auto it = theirs.lower_bound(node.address);
                     it != theirs.end() && it->first < node.address + node.size; ++it)
                    objdump += !pool.count(it->first) && it->second.text.rfind(".word", 0) != 0;
                EXPECT_EQ(walked, texts) << f.name;
                EXPECT_EQ(made, texts) << f.name;
                EXPECT_EQ(walked, objdump) << f.name << " at 0x" << std::hex << node.address;
                ++functions;
            }
            EXPECT_GT(functions, 3);
            // Only a program with SH-2A function tables analyses at its first count.
            EXPECT_EQ(counted.mpu().LinesPending(), !counted.mpu().HasTbrTables())
                << "the count made the lines";
        }
    }
}

// Through the program object, as the project metrics count them: a function's
// instruction count is its listed lines with a text. The texts had been asked
// of the dumpers' listing, which the SH analyser does not keep, so every
// count failed (and counted nothing).
TEST(ShReal, ProgramCountsTheListedInstructions) {
    ResetZpProgramGlobalsForTest();
    ZpRegisterStandardReaders();
    CZpProgram program;
    program.Open(ShRealFixture("sh/c-O2.elf"));
    program.StartAnalysis(false);
    int64_t total = 0;
    int functions = 0;
    for (const ZpSymNode& f : *program.GetNFunctionsNameIdUnique(0)) {
        if (f.size == 0) continue;
        int64_t listed = 0;
        for (const Zp_Dasm& d : program.DisAssembleForFunc(f.m_Id, false)) listed += !d.asmText.empty();
        EXPECT_EQ(program.CountFuncInstructions(f.m_Id), listed) << CZpProgram::IdToStr(f.nameId);
        total += listed;
        ++functions;
    }
    EXPECT_GT(functions, 3);
    EXPECT_GT(total, 100);
    program.Close();
}

namespace {

struct OpenedProgram {
    std::vector<std::tuple<uint32_t, uint64_t, uint64_t, uint64_t, uint64_t, uint32_t>> rows;
    std::map<uint64_t, std::vector<std::pair<uint64_t, std::string>>> listings;
    std::map<uint64_t, int64_t> counts;
    bool pendingAfterOpen = false;
};

// The open's call records, then each function's listing and count.
OpenedProgram OpenAndList(const std::string& elf, bool kept, bool ahead, bool linesKept = true) {
    ResetZpProgramGlobalsForTest();
    ZpRegisterStandardReaders();
    Mpu_Generic::SetListingKept(kept);
    Mpu_Generic::SetListingAhead(ahead);
    OpenedProgram out;
    CZpProgram program;
    program.Open(elf);
    program.SetListingLinesKept(linesKept);
    program.StartAnalysis(false);
    auto* elfReader = dynamic_cast<CZpElfDwarf*>(program.reader());
    auto* mpu = elfReader ? dynamic_cast<Mpu_SH*>(elfReader->m_mpu.get()) : nullptr;
    if (!mpu) ADD_FAILURE() << "no SH analyser";
    out.pendingAfterOpen = mpu && mpu->LinesPending();
    if (ZpArray<Zp_CallInf>* rows = program.GetNCallInf())
        for (const Zp_CallInf& c : *rows)
            out.rows.emplace_back(c.kind, c.from.address, c.to.address, c.fromNode, c.toNode, c.stackDepth);
    for (const ZpSymNode& f : *program.GetNFunctionsNameIdUnique(0)) {
        if (f.size == 0) continue;
        out.counts[f.m_Id] = program.CountFuncInstructions(f.m_Id);
        for (const Zp_Dasm& d : program.DisAssembleForFunc(f.m_Id, false))
            out.listings[f.m_Id].emplace_back(d.addr.address, d.codeText + "|" + d.asmText);
    }
    program.Close();
    Mpu_Generic::SetListingKept(true);
    Mpu_Generic::SetListingAhead(false);
    return out;
}

}  // namespace

// A run that does not list code right after the open, and may not soon,
// lets the lines go (the halfwords and the simulation before the call
// records, the rest after them); the listings and counts asked for later
// are made again, the same.
TEST(ShReal, LinesLetGoAfterTheOpenAreMadeAgainTheSame) {
    for (const char* elf : {"sh/c-O0.elf", "sh/cpp-O2.elf", "shmpu/tbr.elf", "shmpu/tbr-v2.elf"}) {
        SCOPED_TRACE(elf);
        const OpenedProgram held = OpenAndList(ShRealFixture(elf), true, true);
        EXPECT_FALSE(held.pendingAfterOpen);
        ASSERT_FALSE(held.rows.empty());
        ASSERT_FALSE(held.listings.empty());
        const struct {
            const char* what;
            bool kept, ahead, linesKept, dropped;
        } runs[] = {
            {"records only", false, true, true, true},
            {"a single build's create", true, false, false, true},
            {"neither", false, false, true, true},
            {"a comparison or a reopen: listed soon", true, false, true, false},
        };
        for (const auto& run : runs) {
            SCOPED_TRACE(run.what);
            const OpenedProgram dropped = OpenAndList(ShRealFixture(elf), run.kept, run.ahead, run.linesKept);
            EXPECT_EQ(dropped.pendingAfterOpen, run.dropped);
            EXPECT_EQ(dropped.rows, held.rows);
            EXPECT_EQ(dropped.listings, held.listings);
            EXPECT_EQ(dropped.counts, held.counts);
        }
    }
}
