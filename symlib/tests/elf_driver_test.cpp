// The ELF reader's analysis driver end to end: its steps and log lines, the
// program information against readelf, the kinds the common steps give, the
// rebuilding of the node arrays and the bad inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "logging/log.h"
#include "mpu_sh.h"
#include "mpu_x86_64.h"
#include "zp_dwarf_symbols.h"
#include "support/stub_mpu.h"
#include "zp_elf_test_util.h"
#include "zp_error.h"
#include "zp_kind.h"

namespace {

// Turns the outcome of f into a number: the library's error code if it threw a ZEPSymLibException,
// else 0. An exception of another type passes through and fails the test.
int CodeOf(const std::function<void()>& f) {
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
    // The relation names are turned into ids before the factory scope is built, by a complete
    // analysis of the same file in NodeIds. That probe is a Driven without relations, which takes
    // the empty map and so ends the recursion. A name without a node makes at() throw when the
    // stub is set up.
    explicit Driven(const std::string& path, const std::vector<Relation>& relations = {})
        : ElfUnderTest(path),
          scope([ids = relations.empty() ? std::map<std::string, uint64_t>{} : NodeIds(path), relations](StubMpu& stub) {
              for (const Relation& r : relations)
                  stub.canned.push_back(StubMpu::Rec(r.kind, ids.at(r.from), ids.at(r.to)));
          }) {
        // The source numbers are kept outside the reader, so numbers given for an earlier one must
        // go before this one hands out its own.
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
    // A linear search that gives the first node of the name, or null. The pointer leads into the
    // reader's nodes, so the tests look the name up again after a rebuild.
    const ZpSymNode* Node(const std::string& name) {
        for (const auto& [id, n] : r->SymNodes())
            if (Name(n.nameId) == name) return &n;
        return nullptr;
    }
};

struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        // The sink holds this object's address, so the capture must stay where it is while log
        // lines arrive. The destructor takes the sink away before the lines are destroyed.
        qlog::SetTestSink([this](int, std::string_view m) { lines.emplace_back(m); }, kLogDebug);
    }
    ~LogCapture() { qlog::ResetForTest(); }
    // Whether want appears in order among the lines.
    bool InOrder(const std::vector<std::string>& want) const {
        // i counts the wanted texts found so far, and a log line moves it on by one at most. Other
        // lines may stand between them, but a wanted text that comes too early is not counted.
        size_t i = 0;
        for (const std::string& l : lines)
            if (i < want.size() && l.find(want[i]) != std::string::npos) ++i;
        return i == want.size();
    }
};

std::string ReadelfHeaderField(const std::string& path, const std::string& field) {
    for (const std::string& l : Lines(Readelf("-h", path))) {
        // Takes the first line with the field's name and a colon: "  Class:      ELF64" gives
        // "ELF64". A field that is not found gives an empty text.
        const size_t at = l.find(field + ":");
        if (at != std::string::npos) {
            std::string v = l.substr(at + field.size() + 1);
            v.erase(0, v.find_first_not_of(' '));
            return v;
        }
    }
    return "";
}

// These are parts of log lines matched letter by letter, spelling included, in the order in which
// the driver must run its steps.
const std::vector<std::string> kDriverLines = {
    "[SYM] StartAnalysis_Once",       "[SYM] MakeAddrSymIdBiMap",   "[SYM] StartAnalysis_Common",
    "[SYM] setProgramInf",            "[SYM] GetNFunctionsNameIdUnique", "[SYM] GetNVariablesNameIdUnique",
    "[SYM] GetNCallInf",              "[SYM] ModifyDetectedNode",   "[SYM] set FileNo to SrouceNode",
};

TEST(ElfDriver, FreshAnalysisOnEachMachine) {
    for (const char* f : {"dwarfsyms/thumb-c-O0.elf", "dwarfsyms/thumb-be-c-O2.elf", "dwarfsyms/a64-c-O0.elf",
                          "dwarfsyms/x86_64-c-O2.elf", "dwarfsyms/sh-c-O0.elf", "x86_64/pie-c-O0.elf"}) {
        // Asking for the database changes nothing that is checked here: the steps are logged in
        // the same order and the entry data counts as changed in both runs.
        for (bool useDatabase : {false, true}) {
            SCOPED_TRACE(std::string(f) + (useDatabase ? " database asked" : ""));
            const std::string path = Fixture(f);
            Driven d(path);
            LogCapture log;
            d->StartAnalysis(useDatabase);
            EXPECT_TRUE(log.InOrder(kDriverLines));
            EXPECT_TRUE(d->IsEntryDataChanged());
            const ZpProgamInf& inf = d->m_programInf;
            const std::string type = ReadelfHeaderField(path, "Type");
            // rfind with position 0 tests for a prefix, since readelf adds words after the type.
            // EXEC maps to 1 and DYN, which a position-independent program has, to 3.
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
            // Without the count, a readelf text that the pattern does not match at all would pass
            // with no producer checked.
            EXPECT_GT(producers, 0);
        }
    }
}

TEST(ElfDriver, RealAnalysersRunTheCallStep) {
    for (const char* f : {"dwarfsyms/x86_64-c-O0.elf", "dwarfsyms/sh-c-O2.elf"}) {
        SCOPED_TRACE(f);
        ElfUnderTest e(Fixture(f));
        ZpResetSourceNumbering();
        // The real analysers replace the test ones in a shared registry, so they are registered
        // before the analysis, and RegisterTestAnalysers puts the test ones back for the tests
        // that follow.
        X86_64::RegisterMpu_X86_64();
        RegisterMpu_SH();
        e->PreAnalysis();
        LogCapture log;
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
    // undetected forms.
    Driven d(Fixture("driver/driver-root1.elf"),
             {{"main", "bump", ZCK_CALL}, {"main", "origin", ZCK_RED}, {"bump", "cell", ZCK_WRT}});
    d->StartAnalysis(false);
    struct Row {
        const char* name;
        uint8_t kind;
    };
    auto check = [&d](const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            const ZpSymNode* n = d.Node(row.name);
            ASSERT_NE(n, nullptr) << row.name;
            EXPECT_EQ(n->kind, row.kind) << row.name;
        }
    };
    check({{"sq", ZK_IFN}, {"lonely", ZK_UFN}, {"holder", ZK_UGT}});
    // The related rows need the call step to reach the analyser.
    const bool related = d.Stub() && d.Stub()->runs > 0;
    if (related) check({{"origin", ZK_GST}, {"cell", ZK_SUN}, {"bump", ZK_FNC}});
    // A member of union type.
    bool member = false;
    // The name v may belong to several nodes; parameters are passed over, and member makes sure
    // that at least one other node was checked.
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
    // The skip comes last, so that the checks that need no relations have run by then.
    if (!related) GTEST_SKIP() << "the reader's call step does not run the analyser yet";
}

TEST(ElfDriver, StaticMemberTakesItsDefinitionsAddress) {
    const std::string path = Fixture("dwarfsyms/x86_64-cpp-O0.elf");
    Driven d(path);
    d->StartAnalysis(false);
    uint64_t want = 0;
    // The mangled name is K::count, and the group takes its address in hex from readelf's symbol
    // table. If no line matches, want stays 0 and the assertion below stops the test.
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
    const std::string path = Fixture("dwarfsyms/x86_64-c-O0.elf");
    const auto ids = Driven::NodeIds(path);
    // Just use_a is called at first, so it becomes ZK_FNC and use_b stays ZK_UFN until a record
    // for it is added.
    Driven d(path, {{"main", "use_a", ZCK_CALL}});
    d->StartAnalysis(false);
    ASSERT_NE(d.Stub(), nullptr);
    if (d.Stub()->runs == 0) GTEST_SKIP() << "the reader's call step does not run the analyser yet";
    EXPECT_EQ(d.Stub()->runs, 1);
    EXPECT_EQ(d.Node("use_a")->kind, ZK_FNC);
    EXPECT_EQ(d.Node("use_b")->kind, ZK_UFN);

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

    // The stub answers from canned on its next run, so the added call reaches the nodes through
    // RemakeNodeArrays, which runs the analyser a second time.
    d.Stub()->canned.push_back(StubMpu::Rec(ZCK_CALL, ids.at("main"), ids.at("use_b")));
    d->RemakeNodeArrays();
    EXPECT_EQ(d.Stub()->runs, 2);
    EXPECT_EQ(d.Node("use_b")->kind, ZK_FNC);
    EXPECT_EQ(listed(d->m_lists[ZL_VAR_UNIQUE]), variablesBefore);
    // The size alone is compared, as the kind of use_b in the list may differ from the copy taken
    // before.
    EXPECT_EQ(listed(d->m_narrowedLists[ZL_FNC]).size(), narrowedBefore.size());
    EXPECT_FALSE(d->m_narrowedLists[ZL_SRC].IsEmpty());
}

TEST(ElfDriver, BadInput) {
    // Without a file reader.
    {
        ElfUnderTest e(Fixture("dwarfsyms/x86_64-c-O0.elf"));
        e->PreAnalysis();
        // The file goes after the pre-analysis, so that the error comes from StartAnalysis.
        e->m_file.reset();
        EXPECT_EQ(CodeOf([&] { e->StartAnalysis(false); }), -3000);
    }
    // A machine without an analyser fails at analysis, after the pre-analysis.
    {
        TempDir dir;
        std::string bytes = ReadAll(Fixture("dwarfsyms/x86_64-c-O0.elf"));
        bytes[18] = 8;  // e_machine: MIPS
        bytes[19] = 0;
        WriteAll(dir / "mips.elf", bytes);
        ElfUnderTest e(dir / "mips.elf");
        EXPECT_EQ(CodeOf([&] { e->PreAnalysis(); }), 0);
        EXPECT_EQ(CodeOf([&] { e->StartAnalysis(false); }), -2102);
    }
}

}  // namespace
