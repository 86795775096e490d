/*
 * Checks how functions, scopes and members found in source text are tied to the symbol nodes of a
 * build. A .NET record is first looked up by a normalised key and then sought by a scan of the
 * function list; a C or C++ record is sought by the scan alone. A match stores the node id in the
 * record, places the source position on that node and returns the name id, while a miss returns 0
 * and logs the text. The early tests use a recording fake, the later ones open real fixture
 * builds, whose global state is reset before opening and after closing.
 */
#include "project/function_matching.h"

#include "logging/log.h"
#include "project/function_diff_manager.h"
#include "project/project_manager.h"
#include "scan_output.h"
#include "symlib/zp_program.h"
#include "symlib/zp_standard_readers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using Lookup = std::pair<std::string, std::uint32_t>;

// A .NET build as matching sees it: it records every lookup and position,
// answers the lookups it was given, and lends a function list.
struct FakeNetTarget : FunctionMatchTarget {
    // The fields stand in the order of SetSourcePosition's parameters, because that method fills
    // them by brace initialisation.
    struct Position {
        std::uint64_t node, sourceNode, sourceName;
        std::int32_t line, column;
        bool keepFirst;
    };
    std::vector<Lookup> lookups;
    std::vector<Position> positions;
    std::map<Lookup, std::uint64_t> answers;  // lookup -> node id
    bool answerAllBut66 = false;               // every lookup but methods is found
    ZpArray<ZpSymNode> functions;
    std::map<std::uint64_t, std::string> names;

    // The lookup is recorded before it is answered, so misses show up in the list too. Entries in
    // answers win; after that answerAllBut66 accepts kinds other than 66 and 80, using the number
    // of lookups so far as the node id. On a miss the output node is left untouched.
    bool FindNode(const std::string& name, std::uint32_t kind, ZpSymNode& out) override {
        lookups.emplace_back(name, kind);
        auto it = answers.find({name, kind});
        if (it != answers.end()) {
            out.m_Id = it->second;
            // The name id is the node id with a high bit set, so a test can tell which of the two
            // it was given: node 42 has name id 0x200000000000002A.
            out.nameId = 0x2000000000000000ull | it->second;
            return true;
        }
        if (answerAllBut66 && kind != 66 && kind != 80) {
            out.m_Id = lookups.size();
            return true;
        }
        return false;
    }
    void SetSourcePosition(std::uint64_t node, std::uint64_t sourceNode, std::uint64_t sourceName,
                           std::int32_t line, std::int32_t column, bool keepFirst) override {
        positions.push_back({node, sourceNode, sourceName, line, column, keepFirst});
    }
    const ZpArray<ZpSymNode>* Functions() override { return &functions; }
    // The key is the name id, not the node id. An id never added reads as an empty string, because
    // the map's index operator creates the entry.
    std::string NameText(std::uint64_t id) override { return names[id]; }

    // Ids follow the list position from 100 on, so the first function gets 100 and the second 101.
    // The order of the calls is the order in which a scan meets the names.
    std::uint64_t AddFunction(const std::string& name) {
        ZpSymNode n;
        n.m_Id = 100 + static_cast<std::uint64_t>(functions.GetSize());
        n.nameId = 0x2000000000000000ull | n.m_Id;
        names[n.nameId] = name;
        functions.Add(n);
        return n.m_Id;
    }
};

AnalyzedFunctionRecord RecordOf(const std::string& text) {
    AnalyzedFunctionRecord r;
    r.text = text;
    r.sourceNodeId = 7;
    r.sourceNameId = 0x8000000000000009ull;
    r.firstLine = 12;
    r.firstColumn = 4;
    return r;
}

// The sink keeps a pointer to this object, so the capture must stay in place until its destructor
// takes the sink away. Messages logged before it is built are not seen, and one capture gathers
// those of all calls made during its life.
struct LogCapture {
    std::vector<std::string> lines;
    LogCapture() {
        qlog::SetTestSink([this](int, std::string_view m) { lines.emplace_back(m); });
    }
    ~LogCapture() {
        qlog::SetTestSink({});
        qlog::ResetForTest();
    }
    std::vector<std::string> NotFound() const {
        std::vector<std::string> out;
        for (const std::string& l : lines)
            if (l.rfind("Not found in symlib. [", 0) == 0) out.push_back(l);
        return out;
    }
};

TEST(MatchFunctionRecord, TheExactLookupAsksTheNormalisedKey) {
    // The target answers nothing and lends an empty list, so each call returns 0 and only the
    // first key asked matters. For "T Ns.C::Make<T>(T a)" the return type and argument name go,
    // the type parameter count is added, and the kind is 80. A generic outer class alone does not
    // give 80: Ns.Outer<T>.Inner::Run is asked as 66.
    struct Case {
        const char* text;
        Lookup first;
    } cases[] = {
        {"int Ns.Cls::Get(int a)", {"Ns.Cls::Get(int)", 66}},
        {"Ns.Cls::Cls(int x)", {"Ns.Cls::.ctor(int)", 66}},
        {"void Ns.C::operator ==(C a)", {"Ns.C::op_Equality(C)", 66}},
        {"bool Ns.C::operator &&(C a)", {"Ns.C::operator &&(C)", 66}},
        {"bool Ns.C::operator <(C a)", {"Ns.C::op_LessThan(C)", 66}},
        {"void Ns.C::M(int a,string b)", {"Ns.C::M(int, string)", 66}},
        {"void Ns.C::M()", {"Ns.C::M()", 66}},
        {"T Ns.C::Make<T>(T a)", {"Ns.C::Make`1<T>(T)", 80}},
        {"Lib.Pair<K,V>::Pair(K key,V value)", {"Lib.Pair`2<K,V>::.ctor(K, V)", 80}},
        {"void Ns.Outer<T>.Inner::Run()", {"Ns.Outer`1<T>.Inner::Run()", 66}},
    };
    for (const Case& c : cases) {
        FakeNetTarget net;
        AnalyzedFunctionRecord r = RecordOf(c.text);
        EXPECT_EQ(MatchFunctionRecord(net, r, true, false, false), 0u) << c.text;
        ASSERT_FALSE(net.lookups.empty()) << c.text;
        EXPECT_EQ(net.lookups.front(), c.first) << c.text;
    }
}

TEST(MatchFunctionRecord, AFoundNodeTakesTheRecordsPosition) {
    FakeNetTarget net;
    net.answers[{"Ns.Cls::Get(int)", 66}] = 42;
    AnalyzedFunctionRecord r = RecordOf("int Ns.Cls::Get(int a)");
    // The last argument arrives at the target as keepFirst when the exact lookup succeeds. The
    // return value is the name id, while the node id goes into the record.
    EXPECT_EQ(MatchFunctionRecord(net, r, true, false, true), 0x2000000000000000ull | 42);
    EXPECT_EQ(r.nodeId, 42u);
    ASSERT_EQ(net.positions.size(), 1u);
    const auto& p = net.positions[0];
    EXPECT_EQ(p.node, 42u);
    EXPECT_EQ(p.sourceNode, 7u);
    EXPECT_EQ(p.sourceName, 0x8000000000000009ull);
    EXPECT_EQ(p.line, 12);
    EXPECT_EQ(p.column, 4);
    EXPECT_TRUE(p.keepFirst);
}

TEST(MatchFunctionRecord, TheScanTakesAFunctionWhoseArgumentsFitTheCommaCount) {
    // Name and comma count must both fit, and the first fit in list order wins. "f(int a,int b)"
    // has one comma and takes f(int, int). "f(int a)" has none, so it passes over f(int, int) but
    // takes f() when that stands before f(int). A list with only g leaves f unmatched.
    struct Case {
        std::vector<std::string> list;
        const char* text;
        int taken;  // index into list, -1 none
    } cases[] = {
        // A single argument counts 0 commas, like none: the list's pieces decide.
        {{"Ns.Cls::Get(int, int)", "Ns.Cls::Get(int)"}, "int Ns.Cls::Get(int a)", 1},
        {{"Ns.Cls::Get(int, int)", "Ns.Cls::Get()"}, "int Ns.Cls::Get(int a)", 1},
        {{"Ns.Cls::Get(int, int)", "Ns.Cls::Get"}, "int Ns.Cls::Get(int a)", 1},
        {{"N.C::f(int, int)", "N.C::f(int)"}, "void N.C::f(int a,int b)", 0},
        {{"N.C::f(int, int)", "N.C::f(int)"}, "void N.C::f(int a)", 1},
        {{"N.C::f()", "N.C::f(int)"}, "void N.C::f(int a)", 0},
        {{"N.C::f()", "N.C::f(int)"}, "void N.C::f()", 0},
        {{"N.C::f(int)", "N.C::f()"}, "void N.C::f()", 0},
        {{"N.C::g(int)"}, "void N.C::f(int a)", -1},
    };
    for (const Case& c : cases) {
        FakeNetTarget net;
        std::vector<std::uint64_t> ids;
        for (const std::string& n : c.list) ids.push_back(net.AddFunction(n));
        AnalyzedFunctionRecord r = RecordOf(c.text);
        // keepFirst is passed as true here, so the false checked further down comes from the scan
        // itself and not from the argument.
        const std::uint64_t name = MatchFunctionRecord(net, r, true, false, true);
        // A record without a match keeps node id 0 and places nothing; the remaining checks would
        // index ids with -1.
        if (c.taken < 0) {
            EXPECT_EQ(name, 0u) << c.text;
            EXPECT_EQ(r.nodeId, 0u) << c.text;
            EXPECT_TRUE(net.positions.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(r.nodeId, ids[c.taken]) << c.text;
        EXPECT_EQ(name, 0x2000000000000000ull | ids[c.taken]) << c.text;
        ASSERT_EQ(net.positions.size(), 1u) << c.text;
        EXPECT_FALSE(net.positions[0].keepFirst) << c.text;  // the scan never keeps an earlier position
        EXPECT_EQ(net.positions[0].line, 12);
    }
}

TEST(MatchFunctionRecord, AFunctionOfTheBareNameComesBeforeOneContainingIt) {
    FakeNetTarget net;
    net.AddFunction("hw_init");
    net.AddFunction("init_hw");
    // The exact name stands last in the list, so a scan that stopped at the first name containing
    // "init" would return hw_init.
    const std::uint64_t init = net.AddFunction("init");
    AnalyzedFunctionRecord r = RecordOf("void init(void)");
    MatchFunctionRecord(net, r, true, false, false);
    EXPECT_EQ(r.nodeId, init);

    // Without one of that name, a name containing it is still taken.
    FakeNetTarget only;
    const std::uint64_t hw = only.AddFunction("hw_init");
    AnalyzedFunctionRecord r2 = RecordOf("void init(void)");
    MatchFunctionRecord(only, r2, true, false, false);
    EXPECT_EQ(r2.nodeId, hw);
}

TEST(MatchFunctionRecord, NothingFoundIsLoggedWithTheRecordsText) {
    LogCapture log;
    FakeNetTarget net;
    net.AddFunction("Other::Thing()");
    AnalyzedFunctionRecord r = RecordOf("int Ns.Cls::Get(int a)");
    EXPECT_EQ(MatchFunctionRecord(net, r, true, false, false), 0u);
    // The message carries the record's text as it was written, with return type and argument name,
    // not the normalised key.
    EXPECT_EQ(log.NotFound(), std::vector<std::string>{"Not found in symlib. [int Ns.Cls::Get(int a)]"});
    EXPECT_TRUE(net.positions.empty());
}

TEST(NameNormalisers, GenericNames) {
    // The name is rewritten in place, and the result tells whether the part that counts is
    // generic, not whether anything changed: Ns.Outer<T>.Inner is rewritten but returns false
    // because Inner has no parameters. With checkMember off, a type parameter after "::" is left
    // alone, so Ns.C::M<T> stays as it is.
    struct Case {
        const char* in;
        bool checkMember;
        const char* out;
        bool generic;
    } cases[] = {
        {"List<T>", false, "List`1<T>", true},
        {"Dictionary<K,V>", false, "Dictionary`2<K,V>", true},
        {"Func<List<int>,int>", false, "Func`1<List<int>,int>", true},
        {"Ns.Outer<T>.Inner", false, "Ns.Outer`1<T>.Inner", false},
        {"Ns.Outer.Inner<T>", false, "Ns.Outer.Inner`1<T>", true},
        {"Ns.C::M<T>", true, "Ns.C::M`1<T>", true},
        {"Ns.C::M<T>", false, "Ns.C::M<T>", false},
        {"Ns.G<T>::M", true, "Ns.G`1<T>::M", true},
        {"Ns.C", true, "Ns.C", false},
    };
    for (const Case& c : cases) {
        std::string name = c.in;
        EXPECT_EQ(NormaliseGenericName(name, c.checkMember), c.generic) << c.in;
        EXPECT_EQ(name, c.out) << c.in;
    }
}

TEST(NameNormalisers, ArgumentListsAndOperators) {
    // Each item between commas is cut to its piece before the first blank, then the items are
    // joined by a comma and a blank inside parentheses. "int a,string b" becomes "(int, string)",
    // and an empty list becomes "()".
    const std::pair<const char*, const char*> args[] = {
        {"int a", "(int)"}, {"", "()"}, {"int", "(int)"}, {"int a,string b", "(int, string)"},
        // A blank at the start of an item leaves its first piece empty.
        {"int a, string b", "(int, )"},
    };
    for (const auto& [in, out] : args) {
        std::string s = in;
        NormaliseArgumentList(s);
        EXPECT_EQ(s, out) << in;
    }
    // Mapping needs a "::" in front of the operator, a blank after it and a known symbol. The bare
    // "operator ==", the name operatorX and the symbol <> each fail one of these and stay
    // unchanged.
    const std::pair<const char*, const char*> ops[] = {
        {"Ns.C::operator +", "Ns.C::op_Addition"},   {"Ns.C::operator ==", "Ns.C::op_Equality"},
        {"Ns.C::operator >=", "Ns.C::op_GreaterThanOrEqual"}, {"Ns.C::operator true", "Ns.C::op_True"},
        {"Ns.C::operator <>", "Ns.C::operator <>"},  {"operator ==", "operator =="},
        {"Ns.C::operatorX", "Ns.C::operatorX"},
    };
    for (const auto& [in, out] : ops) {
        std::string s = in;
        MapOperatorName(s);
        EXPECT_EQ(s, out) << in;
    }
}

TEST(MatchScopeAndMemberLines, ScopesAndMembersArePlacedAtTheirLines) {
    // An S line names a scope and a V line a member, followed by a letter and the line number.
    // Commas inside Lib.Pair<K,V> do not shift those last two fields. The letter picks the nodes:
    // for "V,string Ns.C::Name,P,6" the methods get_Name() and set_Name(string) are tried, then
    // the property and its backing field are placed. A member without a class, or a line starting
    // with X, places nothing and still counts as success.
    struct Case {
        const char* line;
        std::vector<std::string> methodTexts;  // the methods tried (none of them found here)
        std::vector<Lookup> nodes;             // then the nodes placed, all found
        std::vector<bool> keepFirst;           // of those placements
    } cases[] = {
        {"S,Ns.Cls,C,7", {"Ns.Cls::.ctor()"}, {{"Ns.Cls", 6}}, {false}},
        {"S,Ns.G<T>,C,3", {"Ns.G`1<T>::.ctor()"}, {{"Ns.G`1<T>", 78}}, {false}},
        {"S,Lib.Pair<K,V>,C,16", {"Lib.Pair`2<K,V>::.ctor()"}, {{"Lib.Pair`2<K,V>", 78}}, {false}},
        {"S,Ns,N,1", {}, {{"Ns", 5}}, {true}},
        {"S,Ns.E,E,2", {}, {{"Ns.E", 9}}, {true}},
        {"S,Ns.S,?,2", {}, {{"Ns.S", 6}}, {true}},
        {"V,void Ns.C::H(int x),D,12",
         {"Ns.C.H::.ctor(object, (native)int)", "Ns.C.H::BeginInvoke(int, System.AsyncCallback, object)",
          "Ns.C.H::EndInvoke(System.IAsyncResult)", "Ns.C.H::Invoke(int)"},
         {{"Ns.C.H", 6}},
         {false}},
        {"V,void Ns.C::H(),D,12",
         {"Ns.C.H::.ctor(object, (native)int)", "Ns.C.H::BeginInvoke(, System.AsyncCallback, object)",
          "Ns.C.H::EndInvoke(System.IAsyncResult)", "Ns.C.H::Invoke()"},
         {{"Ns.C.H", 6}},
         {false}},
        {"V,EventHandler Ns.C::Changed,E,5",
         {"Ns.C::add_Changed(EventHandler)", "Ns.C::remove_Changed(EventHandler)"},
         {{"Ns.C::Changed", 71}, {"Ns.C::Changed", 68}},
         {false, false}},
        {"V,string Ns.C::Name,P,6",
         {"Ns.C::get_Name()", "Ns.C::set_Name(string)"},
         {{"Ns.C::Name", 70}, {"Ns.C::<Name>k__BackingField", 68}},
         {false, false}},
        {"V,int Ns.C::this[int a],I,7", {"Ns.C::get_Item(int)", "Ns.C::set_Item(int)"},
         {{"Ns.C::this[int a]", 68}}, {false}},
        {"V,int Ns.C::count,F,8", {}, {{"Ns.C::count", 68}}, {false}},
        {"V,K Lib.Pair<K,V>::Key,F,17", {}, {{"Lib.Pair`2<K,V>::Key", 68}}, {false}},
        {"V,int count,F,8", {}, {}, {}},
        {"X,Ns.Cls,C,7", {}, {}, {}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        FakeNetTarget net;
        // Methods fail and are logged while other kinds are found, which splits the work in two:
        // the log lists the methods tried, and the positions list the nodes placed.
        net.answerAllBut66 = true;
        EXPECT_TRUE(MatchScopeAndMemberLines(net, 3, 0x8000000000000004ull, c.line)) << c.line;
        std::vector<std::string> tried;
        // The prefix "Not found in symlib. [" is 22 characters long, and one more is taken off for
        // the closing bracket. For "Not found in symlib. [Ns]", 25 characters, this takes 2 from
        // offset 22 and gives "Ns".
        for (const std::string& n : log.NotFound()) tried.push_back(n.substr(22, n.size() - 23));
        EXPECT_EQ(tried, c.methodTexts) << c.line;
        std::vector<Lookup> placed;
        for (const Lookup& l : net.lookups)
            if (l.second != 66 && l.second != 80) placed.push_back(l);
        EXPECT_EQ(placed, c.nodes) << c.line;
        // This stops the test on a wrong count, as the loop below indexes positions by the
        // expected size.
        ASSERT_EQ(net.positions.size(), c.keepFirst.size()) << c.line;
        for (std::size_t i = 0; i < c.keepFirst.size(); ++i) {
            EXPECT_EQ(net.positions[i].keepFirst, c.keepFirst[i]) << c.line;
            EXPECT_EQ(net.positions[i].sourceNode, 3u);
            // These lines carry no column, so the position gets 0.
            EXPECT_EQ(net.positions[i].column, 0);
        }
    }
}

TEST(MatchScopeAndMemberLines, TheClassConstructorKeepsAPositionAlreadyThere) {
    FakeNetTarget net;
    // With the constructor lookup answered, one S line places two nodes. The constructor comes
    // first and keeps an earlier position; the class follows and replaces its own. The table above
    // cannot show this, as its constructors are never found.
    net.answers[{"Ns.Cls::.ctor()", 66}] = 5;
    net.answers[{"Ns.Cls", 6}] = 6;
    EXPECT_TRUE(MatchScopeAndMemberLines(net, 3, 4, "S,Ns.Cls,C,7\n"));
    ASSERT_EQ(net.positions.size(), 2u);
    EXPECT_EQ(net.positions[0].node, 5u);
    EXPECT_TRUE(net.positions[0].keepFirst);
    EXPECT_EQ(net.positions[0].line, 7);
    EXPECT_EQ(net.positions[1].node, 6u);
    EXPECT_FALSE(net.positions[1].keepFirst);
}

TEST(MatchScopeAndMemberLines, ShortLinesAreSkippedAndBadNumbersGiveMinusOne) {
    LogCapture log;
    FakeNetTarget net;
    net.answerAllBut66 = true;
    // The first and last lines lack a field and cause no lookup, but the batch goes on past them,
    // so Ns.A in the middle is still placed. Its number "x" cannot be read and becomes -1.
    EXPECT_FALSE(MatchScopeAndMemberLines(net, 3, 4, "S,Ns,N\nS,Ns.A,N,x\r\nV,int Ns.C::n,F\n"));
    ASSERT_EQ(net.lookups, (std::vector<Lookup>{{"Ns.A", 5}}));
    ASSERT_EQ(net.positions.size(), 1u);
    EXPECT_EQ(net.positions[0].line, -1);

    FakeNetTarget missing;
    // A node that is not found is logged but does not make the call fail. The capture has been
    // open since the start of the test, so the single message also shows that the batch above
    // logged nothing.
    EXPECT_TRUE(MatchScopeAndMemberLines(missing, 3, 4, "S,Ns.Gone,N,2"));
    EXPECT_EQ(log.NotFound(), std::vector<std::string>{"Not found in symlib. [Ns.Gone]"});
}

// An ELF build: no lookup by qualified name, the scan over its functions.
struct ElfScanTest : ::testing::Test {
    CZpProgram program;
    // The order is fixed: readers are registered and globals reset before the file is opened, and
    // the analysis runs on the opened program. The function list that the tests read is wanted
    // only after that.
    void SetUp() override {
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
        program.Open(std::string(QUARRIN_FIXTURES) + "/cmp/thumb-pair-v1.elf");
        program.StartAnalysis(false);
    }
    void TearDown() override {
        program.Close();
        ResetZpProgramGlobalsForTest();
    }
    // Returns the node id of the first function with exactly this name, or 0. IdToStr may give
    // null, so the pointer is tested before the comparison.
    std::uint64_t FunctionNamed(const std::string& name) {
        for (const ZpSymNode& f : *program.GetNFunctionsNameIdUnique(0))
            if (const char* t = CZpProgram::IdToStr(f.nameId); t && name == t) return f.m_Id;
        return 0;
    }
};

TEST_F(ElfScanTest, SourceScansRecordsOfThePairGetTheirFunctions) {
    const ScannedSource scan = ScanSource({std::string(QUARRIN_FIXTURES) + "/cmp/src/v1/pair.c"});
    std::map<std::string, std::uint64_t> matched;
    // Each record is copied because the scan is const and matching writes the node id into the
    // record.
    for (AnalyzedFunctionRecord r : scan.records) {
        const std::uint64_t key = MatchCFunctionRecord(program, r);
        EXPECT_NE(key, 0u) << r.text;
        const char* name = CZpProgram::IdToStr(key);
        // Records without a name would share the empty key, so the size check below fails if one
        // of the three is lost.
        matched[name ? name : ""] = r.nodeId;
    }
    ASSERT_EQ(matched.size(), 3u);
    for (const char* f : {"changed", "moved", "main"}) {
        ASSERT_TRUE(matched.count(f)) << f;
        // Checked first, because two zeros would also be equal in the next line.
        EXPECT_NE(FunctionNamed(f), 0u) << f;
        EXPECT_EQ(matched[f], FunctionNamed(f)) << f;
    }
}

}  // namespace

namespace {

// A .NET build: SourceScan's records of Shapes.cs find the reader's methods
// and leave their declarations at the recorded lines.
TEST(NetBuildMatching, ShapesRecordsFindTheirMethodsAndPlaceTheirScopes) {
    ZpRegisterStandardReaders();
    ResetZpProgramGlobalsForTest();
    CZpProgram program;
    program.Open(std::string(QUARRIN_FIXTURES) + "/cs/pdb/App.exe");
    program.StartAnalysis(false);
    // A copy the PDB does not name, so its source node is made here in every checkout.
    const std::string source = ::testing::TempDir() + "matching-Shapes.cs";
    // The copy stays in the temp directory after the test, so a second run meets an existing file;
    // without overwriting, copy_file would throw.
    std::filesystem::copy_file(std::string(QUARRIN_FIXTURES) + "/cs/src/Shapes.cs", source,
                               std::filesystem::copy_options::overwrite_existing);
    const ScannedSource scan = ScanSource({"-csharp", source});
    ZpSymNode sourceNode;
    ASSERT_TRUE(program.GetOrMakeSourceNode(source.c_str(), sourceNode));

    std::map<std::string, AnalyzedFunctionRecord> byName;
    for (AnalyzedFunctionRecord r : scan.records) {
        // Matching hands these two ids on with the position. The name id is what a declaration
        // later shows as its fileId, so the records need the node made above before they are
        // matched.
        r.sourceNodeId = sourceNode.m_Id;
        r.sourceNameId = sourceNode.nameId;
        // Only matched records enter the map, keyed by the node's own name, so a missing method
        // shows up as a missing key below.
        if (const std::uint64_t key = MatchFunctionRecord(program, r, true, false, false))
            byName[CZpProgram::IdToStr(key)] = r;
    }
    struct Case {
        const char* node;
        std::int32_t line;
    } cases[] = {
        {"Shapes.Core.Circle::Grow(int)", 38},
        {"Shapes.Core.Circle::Grow(double)", 39},
        {"Shapes.Core.Circle::First()", 40},
        {"Shapes.Core.Shape::Raise(int)", 24},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(byName.count(c.node)) << c.node;
        const AnalyzedFunctionRecord& r = byName[c.node];
        EXPECT_EQ(r.firstLine, c.line) << c.node;
        // Placed at the record's position, beside what the PDB holds.
        std::vector<Zp_Decl> decls;
        program.GetDDECLs(r.nodeId, decls);
        bool placed = false;
        // One declaration that agrees in file, line and column is enough, since the list may hold
        // others from the PDB.
        for (const Zp_Decl& d : decls)
            placed |= d.fileId == sourceNode.nameId && d.line == c.line && d.column == r.firstColumn;
        EXPECT_TRUE(placed) << c.node;
    }

    EXPECT_TRUE(MatchScopeAndMemberLines(program, sourceNode.m_Id, sourceNode.nameId, scan.output));
    ZpSymNode circle;
    ProgramMatchTarget target(program);
    // Kind 6 is the one under which the fake target sees plain classes placed. Circle has to be
    // looked up again because placing the scopes returns no nodes.
    ASSERT_TRUE(target.FindNode("Shapes.Core.Circle", 6, circle));
    Zp_Decl decl;
    program.GetDDECL(circle.m_Id, decl);
    EXPECT_EQ(decl.line, 29);
    program.Close();
    ResetZpProgramGlobalsForTest();
}

}  // namespace

namespace {

// Declarations as SourceScan writes them for C and C++ sources.
TEST(CDeclaredName, TheIdentifierBeforeTheParameterList) {
    // The name is the identifier in front of the function's own parameter list, which need not be
    // the first parenthesis: EXPORT(1) and __attribute__ are passed over, and in "static
    // int(*getfp(int n))(int)" the result is getfp with "int n". The blank in "operator =" goes,
    // but "operator new[]" and "operator bool" keep theirs. Text without a parameter list, such as
    // "int x", gives an empty name.
    struct Case {
        const char* text;
        const char* name;
        const char* params;
    } cases[] = {
        {"static int op_sub(int a,int b)", "op_sub", "int a,int b"},
        {"inline static unsigned long long big(void)", "big", "void"},
        {"SQLITE_PRIVATE const char**sqlite3CompileOptions(int*pnOpt)", "sqlite3CompileOptions", "int*pnOpt"},
        {"SQLITE_API int SQLITE_STDCALL sqlite3_open(const char*zFilename,sqlite3**ppDb)", "sqlite3_open",
         "const char*zFilename,sqlite3**ppDb"},
        {"const struct foo*getfoo(int x)", "getfoo", "int x"},
        {"static char*const*ptrs(void)", "ptrs", "void"},
        {"unsigned long multi_line(int x)", "multi_line", "int x"},
        {"int knr(a,b)int a;char*b;", "knr", "a,b"},
        {"int knr2(f)int(*f)(int);", "knr2", "f"},
        {"static int(*getfp(int n))(int)", "getfp", "int n"},
        {"void reg(void(*cb)(int),int x)", "reg", "void(*cb)(int),int x"},
        {"EXPORT(1)int fb(int a)", "fb", "int a"},
        {"__attribute__((noinline))static int fa(int a)", "fa", "int a"},
        {"long int fc(long a,...)", "fc", "long a,..."},
        {"int main()", "main", ""},
        {"int ns::A::f(int x)", "ns::A::f", "int x"},
        {"ns::A::A()", "ns::A::A", ""},
        {"ns::A::~A()", "ns::A::~A", ""},
        {"ns::A&ns::A::operator =(const ns::A&)", "ns::A::operator=", "const ns::A&"},
        {"bool ns::A::operator ==(const A&)const", "ns::A::operator==", "const A&"},
        {"bool operator<(const A&a,const A&b)", "operator<", "const A&a,const A&b"},
        {"std::ostream&operator<<(std::ostream&o,const A&a)", "operator<<", "std::ostream&o,const A&a"},
        {"int Functor::operator()(int x)const", "Functor::operator()", "int x"},
        {"void*Pool::operator new[](size_t n)", "Pool::operator new[]", "size_t n"},
        {"Wrap::operator bool()const", "Wrap::operator bool", ""},
        {"const std::string&Cls<int>::name()const", "Cls<int>::name", ""},
        {"template<class T>T ns::max_of(T a,T b)", "ns::max_of", "T a,T b"},
        {"int::global_fn(int)", "global_fn", "int"},
        {"int x", "", ""},
    };
    for (const Case& c : cases) {
        // The marker text tells a written empty list, as for main(), from a parameter that was
        // never set.
        std::string params = "unset";
        EXPECT_EQ(CDeclaredName(c.text, &params), c.name) << c.text;
        if (*c.name) EXPECT_EQ(params, c.params) << c.text;
    }
    // The library's demangled names read the same way.
    EXPECT_EQ(CNameKey(CDeclaredName("ns::A::operator==(ns::A const&) const")), "ns::A::operator==");
    // The key drops the return type, template arguments and an anonymous namespace, so the
    // library's spelling and the source's can be compared. The angle brackets of operator<< belong
    // to the name and stay.
    EXPECT_EQ(CNameKey(CDeclaredName("int ns::A::g<int>(int)")), "ns::A::g");
    EXPECT_EQ(CNameKey(CDeclaredName("(anonymous namespace)::helper(int)")), "helper");
    EXPECT_EQ(CNameKey("Cls<T>::name"), "Cls::name");
    EXPECT_EQ(CNameKey("Pool::operator new[]"), "Pool::operator new[]");
    EXPECT_EQ(CNameKey("A::operator<<"), "A::operator<<");
    // Only commas outside brackets separate parameters: "void(*cb)(int,int),int x" is 2 and
    // "std::map<int,int>m" is 1. A lone void counts as none, and the dots of a variadic list count
    // as one.
    const std::pair<const char*, std::size_t> counts[] = {
        {"", 0}, {"void", 0}, {" void ", 0}, {"int a", 1}, {"int a,int b", 2}, {"void(*cb)(int,int),int x", 2},
        {"std::map<int,int>m", 1}, {"long a,...", 2}};
    for (const auto& [p, n] : counts) EXPECT_EQ(CParameterCount(p), n) << p;
}

// The C rule on a library list: a name is the whole name, never a part of
// a longer one; C++ names are qualified, overloads told apart by count.
TEST(MatchCFunctionRecord, WholeNamesQualifiedNamesAndCounts) {
    FakeNetTarget lib;
    // The longer name is listed first, so a search by part of a name would give fn_1_10 to fn_1_1.
    const std::uint64_t f10 = lib.AddFunction("fn_1_10");
    const std::uint64_t f1 = lib.AddFunction("fn_1_1");
    const std::uint64_t one = lib.AddFunction("ns::A::f(int)");
    const std::uint64_t two = lib.AddFunction("ns::A::f(int, int)");
    const std::uint64_t eq = lib.AddFunction("ns::A::operator==(ns::A const&) const");
    const std::uint64_t inst = lib.AddFunction("int ns::max_of<int>(int, int)");
    const std::uint64_t ctor = lib.AddFunction("ns::A::A()");
    // A shorter qualification matches the end of a longer one, so A::f finds ns::A::f, while B::f
    // finds nothing. Overloads of f are chosen by parameter count, and three parameters fit
    // neither. Types are not compared: "const A&" meets "ns::A const&". The plain names fn_1_1 and
    // fn_1_10 have no list in the library, so their parameters do not stand in the way.
    struct Case {
        const char* text;
        std::uint64_t node;  // 0: not found
    } cases[] = {
        {"static int fn_1_1(int a)", f1},
        {"int fn_1_10(a,b)int a;char*b;", f10},
        {"int fn_1(void)", 0},
        {"int ns::A::f(int x)", one},
        {"int ns::A::f(int x,int y)", two},
        {"int A::f(int x,int y)", two},  // inside "namespace ns { ... }"
        {"int B::f(int x)", 0},
        {"bool ns::A::operator ==(const A&)const", eq},
        {"template<class T>T ns::max_of(T a,T b)", inst},
        {"ns::A::A()", ctor},
        {"int ns::A::f(int x,int y,int z)", 0},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps the messages apart, so a miss can be compared with
        // exactly one line.
        LogCapture log;
        AnalyzedFunctionRecord r = RecordOf(c.text);
        const std::uint64_t name = MatchCFunctionRecord(lib, r);
        EXPECT_EQ(r.nodeId, c.node) << c.text;
        if (c.node) {
            EXPECT_EQ(name, 0x2000000000000000ull | c.node) << c.text;
            ASSERT_FALSE(lib.positions.empty());
            // The target is shared by the cases and its positions pile up, so the last entry is
            // the one to check.
            EXPECT_EQ(lib.positions.back().node, c.node);
            EXPECT_EQ(lib.positions.back().line, 12);
        } else {
            EXPECT_EQ(name, 0u) << c.text;
            EXPECT_EQ(log.NotFound(), std::vector<std::string>{"Not found in symlib. [" + std::string(c.text) + "]"});
        }
    }
    EXPECT_TRUE(lib.lookups.empty());  // no lookup by qualified name for these builds
}

// Blank lines are dropped, and a file that cannot be opened gives an empty list.
std::vector<std::string> FixtureLines(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(std::string(QUARRIN_FIXTURES) + "/cmatch/" + file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// The function symbols readelf lists for an object.
std::set<std::string> ElfFunctions(const std::string& path) {
    std::set<std::string> names;
    // If readelf cannot run, the set stays empty, and the caller's check for each function then
    // fails.
    if (FILE* p = popen(("readelf -sW '" + path + "' 2>/dev/null").c_str(), "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, p)) {
            std::istringstream fields(line);
            std::string num, value, size, type, bind, vis, ndx, name;
            // A symbol row has eight fields. Headings do not pass the type test, and a row without
            // a name fails the last extraction. FUNC rows with index UND are only references, so
            // they do not count as code in this object.
            if (fields >> num >> value >> size >> type >> bind >> vis >> ndx >> name && type == "FUNC" && ndx != "UND")
                names.insert(name);
        }
        pclose(p);
    }
    return names;
}

// Two builds of a C program of 561 functions in the declaration forms C
// sources use; the folder run with the real SourceScan pairs every function
// and flags the changed ones, and only those.
TEST(CBuildMatching, AFolderRunPairsEveryFunctionAndFlagsTheChangedOnes) {
    ZpRegisterStandardReaders();
    ResetZpProgramGlobalsForTest();
    const std::string fixture = std::string(QUARRIN_FIXTURES) + "/cmatch";
    // Both programs belong to ZPManager and not to this test, and the folder run below is not
    // passed them. They therefore outlive the test unless closed by hand at its end.
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    CZpProgram& b2 = ZPManager::Instance().Comparison();
    b1.Open(fixture + "/v1.elf");
    b1.StartAnalysis(false);
    CZpParam param;
    // The second build is opened with a pointer to the first, so the first has to be opened and
    // analysed before it.
    param.partner = &b1;
    b2.Open(fixture + "/v2.elf", &param);
    b2.StartAnalysis(false);

    const std::vector<std::string> functions = FixtureLines("functions.txt");
    const std::vector<std::string> changedList = FixtureLines("changed.txt");
    // A missing or cut list would leave the loops below with little or nothing to check.
    ASSERT_GE(functions.size(), 500u);
    const std::set<std::string> changed(changedList.begin(), changedList.end());
    // Every function has code in both builds.
    for (const char* v : {"/v1.elf", "/v2.elf"}) {
        // This separates a fault in the fixtures from one in the matching, since a function absent
        // from one build could not be paired.
        const std::set<std::string> symbols = ElfFunctions(fixture + v);
        for (const std::string& f : functions) ASSERT_TRUE(symbols.count(f)) << f << " in " << v;
    }

    auto& pm = ProjectManager::Instance();
    auto& m = FunctionDiffManager::Instance();
    pm.Clear();
    m.Reset();
    pm.SetOptionForTest(opt::kObjectFile2, QString::fromStdString(fixture + "/v2.elf"));
    pm.SetOption(opt::kCompareSources, QStringLiteral("True"));
    // The switch is read after it is set, and the scanner path and matching hooks are in place
    // before AnalyzeAll runs.
    m.ReadDiffOptions();
    m.SetSourceScanProgram(std::string(QUARRIN_BIN_DIR) + "/sourcescan");
    InstallFunctionMatching(m);
    LogCapture log;
    ASSERT_TRUE(m.AnalyzeAll(nullptr, QString::fromStdString(fixture + "/src/v1"),
                             QString::fromStdString(fixture + "/src/v2"), true, false));
    EXPECT_EQ(log.NotFound(), std::vector<std::string>{});

    // An unknown id or a missing name gives an empty string instead of a null pointer. Such a row
    // would add an empty key to flags and upset the size check at the end.
    auto nameOf = [](CZpProgram& p, std::uint64_t id) {
        ZpSymNode node;
        const char* t = p.GetSymNodeById(id, node) ? CZpProgram::IdToStr(node.nameId) : nullptr;
        return std::string(t ? t : "");
    };
    std::map<std::string, int> flags;
    for (const FunctionDifferenceEntry& e : m.Table().Entries()) {
        const std::string n1 = nameOf(b1, e.id1);
        EXPECT_EQ(nameOf(b2, e.id2), n1);
        flags[n1] = e.flag;
    }
    std::size_t flagged = 0;
    for (const std::string& f : functions) {
        ASSERT_TRUE(flags.count(f)) << f << " has no difference row";
        EXPECT_EQ(flags[f], changed.count(f) ? 1 : 0) << f;
        // Flags are expected to be 0 or 1, so their sum is the number of changed functions.
        // Comparing it with the changed list also catches a name there that is not in the function
        // list.
        flagged += flags[f];
    }
    EXPECT_EQ(flagged, changed.size());
    // Every listed function was found in flags, so equal sizes mean that no row has a name outside
    // the list.
    EXPECT_EQ(flags.size(), functions.size());

    // The manager is a singleton, so the hooks and scanner path set above are taken back here, or
    // later tests would run with them.
    m.Matching() = {};
    m.SetSourceScanProgram({});
    m.Reset();
    pm.Clear();
    // Closed in the reverse order of opening, as the second build was given the first as its
    // partner.
    b2.Close();
    b1.Close();
    ResetZpProgramGlobalsForTest();
}

}  // namespace
