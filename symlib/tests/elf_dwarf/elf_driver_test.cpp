// The ELF reader's analysis driver end to end: its steps and log lines, the
// program information against readelf, the kinds the common steps give, the
// rebuilding of the node arrays and the bad inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <unordered_set>
#include <vector>

#include "support/fake_dumper_harness.h"
#include "logging/log.h"
#include "mpu_dumper/mpu_generic.h"
#include "mpu_dumper/mpu_rl78.h"
#include "mpu_dumper/mpu_rx.h"
#include "mpu_sh/mpu_sh.h"
#include "mpu_tricore/mpu_tricore.h"
#include "mpu_dumper/mpu_v800.h"
#include "mpu_x86_64/mpu_x86_64.h"
#include "zp_program.h"
#include "zp_dwarf_symbols_test_util.h"
#include "zp_dwarf_symbols.h"
#include "support/dwarf_test_util.h"
#include "support/stub_mpu.h"
#include "support/zp_elf_test_util.h"
#include "zp_error.h"
#include "zp_kind.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;

namespace {

int DriverCodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ZEPSymLibException& e) {
        return ZpErrorCode(e);
    }
    return 0;
}

// A reader of a fixture with the stub analyser for every machine; the
// stub's records relate the named nodes.
struct Relation {
    const char* from;
    const char* to;
    uint32_t kind;
};

struct Driven : ElfUnderTest {
    StubMpuFactoryScope scope;
    explicit Driven(const std::string& path, const std::vector<Relation>& relations = {})
        : ElfUnderTest(path),
          scope([ids = relations.empty() ? std::map<std::string, uint64_t>{} : NodeIds(path), relations](StubMpu& stub) {
              for (const Relation& r : relations)
                  stub.canned.push_back(StubMpu::Rec(r.kind, ids.at(r.from), ids.at(r.to)));
          }) {
        ZpResetSourceNumbering();
        r->PreAnalysis();
    }
    // Node ids are entry offsets: a first analysis of the file names them.
    static std::map<std::string, uint64_t> NodeIds(const std::string& path) {
        Driven probe(path);
        probe->StartAnalysis(false);
        std::map<std::string, uint64_t> out;
        for (const auto& [id, n] : probe->SymNodes()) out.emplace(probe.Name(n.nameId), id);
        return out;
    }
    StubMpu* Stub() { return scope.last; }
    std::string Name(uint64_t id) {
        const char* t = id ? names.IdToStr(id) : nullptr;
        return t ? t : "";
    }
    const ZpSymNode* Node(const std::string& name) {
        for (const auto& [id, n] : r->SymNodes())
            if (Name(n.nameId) == name) return &n;
        return nullptr;
    }
};

// A reader of a fixture with the real x86-64 analyser; the stand-in
// analysers come back after.
struct RealDriven : ElfUnderTest {
    explicit RealDriven(const std::string& path) : ElfUnderTest(path) {
        ZpResetSourceNumbering();
        X86_64::RegisterMpu_X86_64();
        r->PreAnalysis();
    }
    ~RealDriven() { RegisterTestAnalysers(); }
    std::string Name(uint64_t id) {
        const char* t = id ? names.IdToStr(id) : nullptr;
        return t ? t : "";
    }
    const ZpSymNode* Node(const std::string& name) {
        for (const auto& [id, n] : r->SymNodes())
            if (Name(n.nameId) == name) return &n;
        return nullptr;
    }
};

using DriverLogCapture = TestLog;

std::string ReadelfHeaderField(const std::string& path, const std::string& field) {
    for (const std::string& l : Lines(Readelf("-h", path))) {
        const size_t at = l.find(field + ":");
        if (at != std::string::npos) {
            std::string v = l.substr(at + field.size() + 1);
            v.erase(0, v.find_first_not_of(' '));
            return v;
        }
    }
    return "";
}

// Every node of the full and name-unique function and variable lists has
// the kind its id has in the node map.
void ExpectListsAgreeWithTheNodeMap(CZpElfDwarf& r) {
    for (int which : {ZL_FNC, ZL_FNC_UNIQUE, ZL_VAR, ZL_VAR_UNIQUE}) {
        ASSERT_FALSE(r.m_lists[which].IsEmpty()) << which;
        for (const ZpSymNode& n : r.m_lists[which]) {
            ZpNodeMap* map = r.GetNodeMapOfId(n.m_Id);
            ASSERT_NE(map, nullptr);
            auto it = map->find(n.m_Id);
            ASSERT_NE(it, map->end()) << which << " " << std::hex << n.m_Id;
            EXPECT_EQ(int{n.kind}, int{it->second.kind}) << "list " << which << " node " << std::hex << n.m_Id;
        }
    }
}

const std::vector<std::string> kDriverLines = {
    "[SYM] StartAnalysis_Once",       "[SYM] MakeAddrSymIdBiMap",   "[SYM] StartAnalysis_Common",
    "[SYM] setProgramInf",            "[SYM] GetNFunctionsNameIdUnique", "[SYM] GetNVariablesNameIdUnique",
    "[SYM] GetNCallInf",              "[SYM] ModifyDetectedNode",   "[SYM] set FileNo to SrouceNode",
};

TEST(ElfDriver, FreshAnalysisOnEachMachine) {
    for (const char* f : {"dwarfsyms/thumb-c-O0.elf", "dwarfsyms/thumb-be-c-O2.elf", "dwarfsyms/a64-c-O0.elf",
                          "dwarfsyms/x86_64-c-O2.elf", "dwarfsyms/sh-c-O0.elf", "x86_64/pie-c-O0.elf"}) {
        for (bool useDatabase : {false, true}) {
            SCOPED_TRACE(std::string(f) + (useDatabase ? " database asked" : ""));
            const std::string path = Fixture(f);
            Driven d(path);
            DriverLogCapture log;
            d->StartAnalysis(useDatabase);
            EXPECT_TRUE(log.InOrder(kDriverLines));
            EXPECT_TRUE(d->IsEntryDataChanged());
            const ZpProgamInf& inf = d->m_programInf;
            const std::string type = ReadelfHeaderField(path, "Type");
            EXPECT_EQ(inf.eFileType, type.rfind("EXEC", 0) == 0 ? 1 : type.rfind("DYN", 0) == 0 ? 3 : -1) << type;
            EXPECT_EQ(inf.Is64Addr, ReadelfHeaderField(path, "Class") == "ELF64");
            EXPECT_EQ(inf.IsBigEndian, ReadelfHeaderField(path, "Data").find("big endian") != std::string::npos);
            EXPECT_EQ(inf.MpuName, "STUB");
            // Every unit's producer is part of the joined text.
            static const std::regex producer(
                R"(DW_AT_producer\s*: (?:\(indirect string, offset: 0x[0-9a-f]+\): )?(.*)$)");
            int producers = 0;
            for (const std::string& l : Lines(Readelf("--debug-dump=info", path))) {
                std::smatch m;
                if (!std::regex_search(l, m, producer)) continue;
                ++producers;
                // The compiler's name and version, without its switches.
                const std::string name = m[1].str().substr(0, m[1].str().find(" -"));
                EXPECT_NE(inf.COMPILER.find(name), std::string::npos) << name;
            }
            EXPECT_GT(producers, 0);
        }
    }
}

TEST(ElfDriver, RealAnalysersRunTheCallStep) {
    for (const char* f : {"dwarfsyms/x86_64-c-O0.elf", "dwarfsyms/sh-c-O2.elf"}) {
        SCOPED_TRACE(f);
        ElfUnderTest e(Fixture(f));
        ZpResetSourceNumbering();
        X86_64::RegisterMpu_X86_64();
        RegisterMpu_SH();
        e->PreAnalysis();
        DriverLogCapture log;
        e->StartAnalysis(false);
        RegisterTestAnalysers();
        EXPECT_TRUE(log.InOrder(kDriverLines));
        EXPECT_FALSE(e->m_programInf.MpuName.empty());
        EXPECT_NE(e->m_programInf.MpuName, "UNKOWN");
        ZpNodeList* functions = nullptr;
        e->GetNFunctionsNameIdUnique(functions, true);
        ASSERT_NE(functions, nullptr);
        EXPECT_FALSE(functions->IsEmpty());
    }
}

TEST(ElfDriver, CommonStepsKinds) {
    // The class-typed variables are used: kinds 34 and 38, not their
    // undetected forms. At -O2 bump is inlined into main, so main's code
    // reads origin and, as bump's inlined copy, holder.tag and writes cell.
    RealDriven d(Fixture("driver/driver-root1.elf"));
    d->StartAnalysis(false);
    ASSERT_EQ(d->m_programInf.MpuName, "x86-64");
    struct Row {
        const char* name;
        uint8_t kind;
    };
    for (const Row& row : std::vector<Row>{{"sq", ZK_IFN},
                                           {"lonely", ZK_UFN},
                                           {"bump", ZK_FNC},
                                           {"origin", ZK_GST},
                                           {"holder", ZK_GST},
                                           {"cell", ZK_SUN}}) {
        const ZpSymNode* n = d.Node(row.name);
        ASSERT_NE(n, nullptr) << row.name;
        EXPECT_EQ(int{n->kind}, int{row.kind}) << row.name;
    }
    // A member of union type.
    bool member = false;
    for (const auto& [id, n] : d->SymNodes())
        if (d.Name(n.nameId) == "v" && FoldSymbolKind(n.kind) != ZK_PAR) {
            EXPECT_EQ(n.kind, ZK_MUN);
            member = true;
        }
    EXPECT_TRUE(member);
    // Each source node's address is its source number.
    ZpNodeList* sources = nullptr;
    d->GetDSources(sources, true);
    ASSERT_TRUE(sources && !sources->IsEmpty());
    for (const ZpSymNode& s : *sources) {
        const char* path = d.paths.IdToStr(s.nameId);
        ASSERT_TRUE(path && ZpSourceNumberMap().count(path));
        EXPECT_EQ(d->SymNodes().at(s.m_Id).address, ZpSourceNumberMap().at(path)) << path;
    }
    // The struct global's 34 (and every undetected kind) in its lists too.
    ExpectListsAgreeWithTheNodeMap(*d.r);
}

TEST(ElfDriver, StaticMemberTakesItsDefinitionsAddress) {
    const std::string path = Fixture("dwarfsyms/x86_64-cpp-O0.elf");
    Driven d(path);
    d->StartAnalysis(false);
    uint64_t want = 0;
    static const std::regex sym(R"(^\s*\d+: ([0-9a-f]+)\s+\d+ OBJECT .* _ZN1K5countE$)");
    for (const std::string& l : Lines(Readelf("-sW", path))) {
        std::smatch m;
        if (std::regex_search(l, m, sym)) want = std::stoull(m[1], nullptr, 16);
    }
    ASSERT_NE(want, 0u);
    bool seen = false;
    for (const auto& [id, n] : d->SymNodes()) {
        if (d.Name(n.nameId).find("count") == std::string::npos || FoldSymbolKind(n.kind) != ZK_MBN) continue;
        EXPECT_EQ(n.address, want);
        EXPECT_TRUE(n.flags & kZpFlagStatic);
        seen = true;
    }
    EXPECT_TRUE(seen);
}

TEST(ElfDriver, RelationsMarkAndRemakePromotes) {
    // main calls use_a and use_b, use_a calls tick and twice; use_b reads
    // shared and fwd_def; a.c's counter is read and written. The other
    // globals are never touched.
    const std::string path = Fixture("dwarfsyms/x86_64-c-O0.elf");
    RealDriven d(path);
    d->StartAnalysis(false);
    ASSERT_EQ(d->m_programInf.MpuName, "x86-64");
    struct Row {
        const char* name;
        uint8_t kind;
    };
    const std::vector<Row> rows{{"main", ZK_FNC},   {"use_a", ZK_FNC},  {"use_b", ZK_FNC},   {"tick", ZK_FNC},
                                {"shared", ZK_GVR}, {"fwd_def", ZK_GST}, {"p", ZK_UGV},      {"fn", ZK_UGV},
                                {"m2", ZK_UGV},     {"anon", ZK_UGT},   {"flex", ZK_UGV}};
    auto check = [&d, &rows](const char* when) {
        for (const Row& row : rows) {
            const ZpSymNode* n = d.Node(row.name);
            ASSERT_NE(n, nullptr) << row.name;
            EXPECT_EQ(int{n->kind}, int{row.kind}) << when << " " << row.name;
        }
    };
    check("first analysis");

    ZpNodeList* sources = nullptr;
    d->GetDSources(sources, true);
    uint64_t a = 0;
    for (const ZpSymNode& s : *sources)
        if (std::string(d.paths.IdToStr(s.nameId)).find("a.c") != std::string::npos) a = s.m_Id;
    ASSERT_NE(a, 0u);
    d->SetGrepFileIdArray({a});
    auto listed = [](const ZpNodeList& l) {
        std::vector<std::pair<uint64_t, uint8_t>> out;
        for (const ZpSymNode& n : l) out.push_back({n.m_Id, n.kind});
        return out;
    };
    const auto narrowedBefore = listed(d->m_narrowedLists[ZL_FNC]);
    const auto variablesBefore = listed(d->m_lists[ZL_VAR_UNIQUE]);

    // use_b left undetected, as by an analysis without its call: the
    // remade arrays take the analyser's records again and promote it.
    ZpSymNode b = *d.Node("use_b");
    d->SetUndetectedKind(b);
    ASSERT_EQ(int{d.Node("use_b")->kind}, int{ZK_UFN});
    d->RemakeNodeArrays();
    check("remade");
    ExpectListsAgreeWithTheNodeMap(*d.r);
    EXPECT_EQ(listed(d->m_lists[ZL_VAR_UNIQUE]), variablesBefore);
    EXPECT_EQ(listed(d->m_narrowedLists[ZL_FNC]).size(), narrowedBefore.size());
    EXPECT_FALSE(d->m_narrowedLists[ZL_SRC].IsEmpty());
}

// ---- a TASKING unit ----

// One unit from a TASKING producer: structures S and T (T holds an S), an
// int, globals and statics of type S at 0x2000.., a function f at 0x1000
// (the ELF symbol) and a function whose mangled name does not demangle.
struct TaskingUnit {
    enum : uint64_t { kCu = 1, kBase, kStruct, kMember, kGlobal, kStatic, kFunction };
    dw::Unit u{false, 4, 0, 4};
    std::map<std::string, uint32_t> at;  // entry offsets by label
    std::vector<std::pair<size_t, std::string>> refs;

    uint32_t Begin(uint64_t code, const std::string& label) {
        at[label] = static_cast<uint32_t>(u.body.size());
        u.body.Uleb(code);
        return at[label];
    }
    void Ref(const std::string& target) {
        refs.emplace_back(u.body.size(), target);
        u.body.U32(0);
    }
    void Variable(uint64_t code, const std::string& name, uint32_t address) {
        Begin(code, name);
        u.body.Str(name);
        Ref("S");
        u.body.Uleb(5).U8(0x03).U32(address);
    }
    std::string Build() {
        Begin(kCu, "cu");
        u.body.Str("w.c").U8(0x0c).Str("TASKING VX-toolset for TriCore: C compiler v6.3r1").U32(0x1000).U32(0x40);
        Begin(kBase, "int");
        u.body.Str("int").U8(5).U8(4);
        Begin(kStruct, "S");
        u.body.Str("S").U8(4);
        Begin(kMember, "S.x");
        u.body.Str("x");
        Ref("int");
        u.body.U8(0).U8(0);  // member data location, end of S
        Begin(kStruct, "T");
        u.body.Str("T").U8(4);
        Begin(kMember, "T.s");
        u.body.Str("s");
        Ref("S");
        u.body.U8(0).U8(0);
        Variable(kGlobal, "used_g", 0x2000);
        Variable(kGlobal, "unused_g", 0x2004);
        Variable(kStatic, "used_s", 0x2008);
        Variable(kStatic, "unused_s", 0x200c);
        Begin(kFunction, "f");
        u.body.Str("f").U32(0x1000).U32(0x10);
        Begin(kFunction, "raw");
        u.body.Str("_Zq9").U32(0x1010).U32(0x10);
        u.body.U8(0);  // the unit
        for (const auto& [pos, label] : refs) u.body.PatchN(pos, at.at(label), 4);
        return u.Finish();
    }
    static std::string Abbrevs() {
        return dw::AbbrevTable({
            {kCu, 0x11, true, {{0x03, 0x08}, {0x13, 0x0b}, {0x25, 0x08}, {0x11, 0x01}, {0x12, 0x06}}},
            {kBase, 0x24, false, {{0x03, 0x08}, {0x3e, 0x0b}, {0x0b, 0x0b}}},
            {kStruct, 0x13, true, {{0x03, 0x08}, {0x0b, 0x0b}}},
            {kMember, 0x0d, false, {{0x03, 0x08}, {0x49, 0x13}, {0x38, 0x0b}}},
            {kGlobal, 0x34, false, {{0x03, 0x08}, {0x49, 0x13}, {0x3f, 0x19}, {0x02, 0x18}}},
            {kStatic, 0x34, false, {{0x03, 0x08}, {0x49, 0x13}, {0x02, 0x18}}},
            {kFunction, 0x2e, false, {{0x03, 0x08}, {0x3f, 0x19}, {0x11, 0x01}, {0x12, 0x06}}},
        });
    }
};

TEST(ElfDriver, TaskingClassOrStructureKinds) {
    // Names that do not demangle go to a process-wide set: leave it as found.
    struct Restore {
        std::unordered_set<uint64_t> notDemangled = ZpNotDemangledNameSet();
        ~Restore() { ZpNotDemangledNameSet() = notDemangled; }
    } restore;
    TaskingUnit unit;
    const std::string info = unit.Build();
    dw::Elf e(false, false, 44);
    e.Text(0x1000, 0x40);
    e.Add(".data", std::string(16, '\0'), 1, 0x3, 0x2000);
    e.Add(".debug_abbrev", TaskingUnit::Abbrevs()).Add(".debug_info", info + std::string(32, '\0'));
    e.Add(".debug_line", std::string(1, '\0'));
    WrittenElf w(e.Build());
    const auto id = [&unit](const std::string& label) { return uint64_t{unit.at.at(label)}; };
    StubMpuFactoryScope scope([&](StubMpu& stub) {
        for (const char* to : {"used_g", "used_s"}) stub.canned.push_back(StubMpu::Rec(ZCK_RED, id("f"), id(to)));
        stub.canned.push_back(StubMpu::Rec(ZCK_CALL, id("f"), id("raw")));
    });
    ZpResetSourceNumbering();
    w->PreAnalysis();
    w->StartAnalysis(false);
    ASSERT_TRUE(w->m_tasking);
    ASSERT_NE(scope.last, nullptr);
    EXPECT_GT(scope.last->runs, 0);

    struct Row {
        const char* label;
        uint8_t kind;
    } rows[] = {
        {"used_g", ZK_GCS}, {"unused_g", ZK_UGCS}, {"used_s", ZK_SCS}, {"unused_s", ZK_USCS},
        {"T.s", ZK_MCS},    {"S.x", ZK_MBN},       {"raw", ZK_FNC_ND},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        auto n = w->SymNodes().find(id(row.label));
        ASSERT_NE(n, w->SymNodes().end());
        EXPECT_EQ(int{n->second.kind}, int{row.kind});
    }
    ExpectListsAgreeWithTheNodeMap(w.r());
}

// ---- the analysers that read an outside dumper's output ----

// The SH program with its machine number changed, opened and analysed
// through the program object with the real analyser and the fake dumper.
// The dumper's listing gives every function a simulated depth of 1000
// (TriCore: its "sub.a %sp"; the others: their stack record), so a size
// from the reader's frame-base list is told apart from it.
TEST(ElfDriver, DumperAnalysersTakeTheReadersListSizesThroughTheProgram) {
    NEED_FAKE_DUMPER();
    const std::string original = Fixture("callinf/frame-sh.elf");
    const auto largest = ReadelfLargestBreg(original);
    struct Function {
        uint32_t id;
        uint64_t address;
        int64_t listSize;
        std::string name;
    };
    std::vector<Function> functions;
    for (const ReadelfDie& d : ReadelfDies(original)) {
        if (d.tag != "DW_TAG_subprogram" || d.Str("DW_AT_frame_base").find("location list") == std::string::npos)
            continue;
        auto it = largest.find(d.Num("DW_AT_frame_base"));
        ASSERT_NE(it, largest.end());
        functions.push_back({d.offset, d.Num("DW_AT_low_pc"), it->second, d.Str("DW_AT_name")});
    }
    ASSERT_EQ(functions.size(), 3u);
    for (const Function& f : functions) ASSERT_NE(f.listSize, 1000) << f.name;

    struct Machine {
        uint16_t number;
        const char* dumper;
        const char* format;
    } machines[] = {{44, "tricore_dump", "elf32-tricore"},
                    {36, "rh850_dump", "elf32-v850-rh850"},
                    {197, "rh850_dump", "elf32-rl78"},
                    {173, "rx_dump", "elf32-rx-le"}};
    // What the runs change process-wide comes back even when one fails.
    struct Restore {
        ZpReaderFactory readers = ZpReaders();
        ~Restore() {
            for (const char* d : {"tricore_dump", "rh850_dump", "rx_dump"}) Mpu_Generic::SetDumperSetting(d, "");
            ::unsetenv("QUARRIN_FAKE_DUMPER_CASE");
            RegisterTestAnalysers();
            ResetZpProgramGlobalsForTest();
            ZpReaders() = readers;
        }
    } restore;
    ZpRegisterElfReader();
    for (const Machine& m : machines) {
        SCOPED_TRACE(m.number);
        TempDir dir;
        std::string bytes = ReadAll(original);
        ASSERT_EQ(bytes[5], 1);  // little-endian e_machine
        bytes[18] = static_cast<char>(m.number & 0xFF);
        bytes[19] = static_cast<char>(m.number >> 8);
        const std::string elf = dir / "prog.elf";
        WriteAll(elf, bytes);
        std::string listing = "\nprog.elf:     file format " + std::string(m.format) + "\n\n\nDisassembly of section .text:\n";
        std::string records;
        char line[160];
        for (const Function& f : functions) {
            const auto a = static_cast<unsigned long long>(f.address);
            std::snprintf(line, sizeof line, "\n%08llx <%s>:\n", a, f.name.c_str());
            listing += line;
            std::snprintf(line, sizeof line, "%8llx:\t20 10       \t%s\n%8llx:\t00 90       \t%s\n", a,
                          m.number == 44 ? "sub.a %sp,1000" : "nop", a + 2, m.number == 44 ? "ret" : "nop");
            listing += line;
            std::snprintf(line, sizeof line, "1000,%llx,3e8\n", a);
            records += line;
        }
        fs::create_directories(dir / "case");
        WriteAll(dir / "case/stdout.txt", listing);
        WriteAll(dir / "case/stderr.txt", m.number == 44 ? "" : records);
        ::setenv("QUARRIN_FAKE_DUMPER_CASE", (dir / "case").c_str(), 1);
        Mpu_Generic::SetDumperSetting(m.dumper, FakeDumper());
        RegisterMpu_TriCore();
        RegisterMpu_V800();
        RegisterMpu_RL78();
        RegisterMpu_RX();
        ResetZpProgramGlobalsForTest();
        ZpResetSourceNumbering();
        {
            CZpProgram program;
            DriverLogCapture log;
            program.Open(elf);
            program.StartAnalysis(false);
            EXPECT_TRUE(log.InOrder(kDriverLines));
            auto* reader = dynamic_cast<CZpElfDwarf*>(program.reader());
            ASSERT_NE(reader, nullptr);
            ASSERT_NE(reader->m_mpu, nullptr);
            EXPECT_EQ(reader->m_mpu->GetMachine(), m.number);
            for (const Function& f : functions)
                EXPECT_EQ(reader->m_mpu->GetFuncStackSize(f.id), f.listSize) << f.name;
        }
    }
}

TEST(ElfDriver, BadInput) {
    // Without a file reader.
    {
        ElfUnderTest e(Fixture("dwarfsyms/x86_64-c-O0.elf"));
        e->PreAnalysis();
        e->m_file.reset();
        EXPECT_EQ(DriverCodeOf([&] { e->StartAnalysis(false); }), -3000);
    }
    // A machine without an analyser fails at analysis, after the pre-analysis.
    {
        TempDir dir;
        std::string bytes = ReadAll(Fixture("dwarfsyms/x86_64-c-O0.elf"));
        bytes[18] = 8;  // e_machine: MIPS
        bytes[19] = 0;
        WriteAll(dir / "mips.elf", bytes);
        ElfUnderTest e(dir / "mips.elf");
        EXPECT_EQ(DriverCodeOf([&] { e->PreAnalysis(); }), 0);
        EXPECT_EQ(DriverCodeOf([&] { e->StartAnalysis(false); }), -2102);
    }
}

}  // namespace
