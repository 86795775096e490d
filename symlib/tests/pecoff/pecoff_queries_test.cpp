// Relation views under the display flags, grep marks of a narrowing, and the
// reader's lookups on the PDB-paired App fixture.
#include "cil/cli_image.h"
#include "pecoff.h"
#include "zp_error.h"
#include "zp_utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

const std::string kQueriesCs = std::string(QUARRIN_FIXTURES) + "/cs/";

// Opens the PDB-paired App fixture and answers by name. The string stores are declared before r,
// so they are destroyed after the reader that was given pointers to them.
struct Reader {
    CZpStrIdMap types{1ull << 60}, names{1ull << 61}, attrs{1ull << 62}, paths{1ull << 63};
    std::unique_ptr<CZpPecoff> r;
    explicit Reader(int flags = 0) {
        // DispFlags is global to the process, so it is set before the reader is built and
        // analysed. SetFlags is the way to change it on a reader that already exists.
        DispFlags = static_cast<uint32_t>(flags);
        r = std::make_unique<CZpPecoff>(ZpUtf8ToUtf16(kQueriesCs + "pdb/App.exe"));
        // The stores go in before the analysis, because Name looks up the ids of the resulting
        // nodes in this same names store.
        r->SetStrIdMaps(&types, &names, &attrs, &paths);
        r->StartAnalysis(false);
    }
    // Puts the global back to 0, or the flags of this test would still hold in the next one of the
    // process.
    ~Reader() { DispFlags = 0; }
    // IdToStr can give null for an id. That becomes an empty string here, since building a
    // std::string from null is undefined.
    std::string Name(const ZpSymNode& n) const {
        const char* s = names.IdToStr(n.nameId);
        return s ? s : "";
    }
    // The node whose full name begins with `prefix` (and of that kind).
    ZpSymNode Node(const std::string& prefix, int kind = 0) const {
        // Gives the first match in map order, so a prefix shared by several nodes needs the kind
        // as well. Kind 0 accepts every kind.
        for (const auto& [id, n] : *r->m_nodeMaps[0])
            if (Name(n).rfind(prefix, 0) == 0 && (kind == 0 || n.kind == kind)) return n;
        // ADD_FAILURE marks the test failed but does not stop it; the caller goes on with a
        // default node.
        ADD_FAILURE() << "no node " << prefix;
        return ZpSymNode{};
    }
    // The class-like node of exactly that name.
    ZpSymNode Class(const std::string& name) const {
        // The top byte of the map key must be 3 and the name must match in full. Thus
        // "Shapes.Core.Shape" does not pick up "Shapes.Core.Shape.Nested", as a prefix search
        // could.
        for (const auto& [id, n] : *r->m_nodeMaps[0])
            if ((id >> 56) == 3 && Name(n) == name) return n;
        ADD_FAILURE() << "no class " << name;
        return ZpSymNode{};
    }
    // Copies the texts out, so the result does not depend on the list afterwards. A null list
    // gives an empty vector.
    std::vector<std::string> Names(const ZpNodeList* l) const {
        std::vector<std::string> out;
        if (l)
            for (const ZpSymNode& n : *l) out.push_back(Name(n));
        return out;
    }
    // Setting the flags is not enough by itself: the node arrays are rebuilt so that the queries
    // which follow see them.
    void SetFlags(int flags) {
        r->SetDispFlags(&flags);
        r->RemakeNodeArrays();
    }
};

bool HasPrefix(const std::vector<std::string>& names, const std::string& prefix) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
}

// Searches for the accessor prefixes right after "::", so property and event accessors both count,
// whatever their class or parameters.
bool HasAccessor(const std::vector<std::string>& names) {
    for (const char* a : {"::get_", "::set_", "::add_", "::remove_"})
        for (const std::string& n : names)
            if (n.find(a) != std::string::npos) return true;
    return false;
}

// Stops at the bracket, so Main is found without spelling its parameters. kGrowInt names its
// parameter because Circle also has Grow(double).
const char* kMain = "Shapes.App.Program::Main(";
const char* kGrowInt = "Shapes.Core.Circle::Grow(int)";

}  // namespace

// One reader is taken through all eight values of the three flag bits, and the relation queries
// are compared with the table for each. Everything is asked again after SetFlags, since the
// answers depend on the flags.
TEST(PecoffQueries, RelationsFollowTheDisplayFlags) {
    Reader a;
    const ZpSymNode main = a.Node(kMain);
    const ZpSymNode size = a.Node("Shapes.Core.Circle::Size", 70);
    // The event and its backing field have the same full name. Kind 71 picks the event and kind 75
    // the field.
    const ZpSymNode event = a.Node("Shapes.Core.Shape::OnChanged", 71);
    const ZpSymNode field = a.Node("Shapes.Core.Shape::OnChanged", 75);
    const ZpSymNode raise = a.Node("Shapes.Core.Shape::Raise(");
    // The columns follow the bits: console is bit 0x1, accessors is bit 0x2, mainWritesEvent needs
    // 0x4 clear, and raiseReadsEvent needs both 0x1 and 0x4 clear. For flags 6, 0x2 gives
    // accessors while 0x4 turns both event columns off.
    struct Case {
        int flags;
        bool console, accessors, mainWritesEvent, raiseReadsEvent;
    } cases[] = {
        {0, false, false, true, true},   {1, true, false, true, false},  {2, false, true, true, true},
        {3, true, true, true, false},    {4, false, false, false, false}, {5, true, false, false, false},
        {6, false, true, false, false},  {7, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        a.SetFlags(c.flags);
        ZpNodeList* l = nullptr;
        a.r->GetCFunctionsToCall(main.m_Id, l);
        const std::vector<std::string> callees = a.Names(l);
        EXPECT_EQ(HasPrefix(callees, "System.Console::WriteLine("), c.console);
        EXPECT_EQ(HasPrefix(callees, "Shapes.Core.Circle::set_Size("), c.accessors);
        EXPECT_EQ(HasPrefix(callees, "Shapes.Core.Circle::get_Size("), c.accessors);
        // Subscribing shows up in one of two ways: as a write of the event or as a call of
        // add_OnChanged. With flags 4 the call must be listed although the accessors column is
        // false, as that column covers the property's accessors.
        EXPECT_EQ(HasPrefix(callees, "Shapes.Core.Shape::add_OnChanged("), !c.mainWritesEvent);
        // Compares whole names, so Grow(double) is not counted. The three call rows themselves are
        // checked after the loop.
        EXPECT_EQ(std::count(callees.begin(), callees.end(), kGrowInt), 1) << "one callee for three calls";
        // Asked just for flags 0, 1, 4 and 5, where the property's accessors are hidden and Main
        // has to appear as a direct user of the property.
        if (!(c.flags & 0x2)) {
            a.r->GetCFunctionsUsesTheVariable(size.m_Id, l);
            EXPECT_TRUE(HasPrefix(a.Names(l), kMain)) << "the property's users";
            EXPECT_FALSE(HasAccessor(a.Names(l)));
        }
        if (c.flags == 0) EXPECT_FALSE(HasAccessor(callees));
        a.r->GetCFunctionsUsesTheVariable(event.m_Id, l);
        const std::vector<std::string> users = a.Names(l);
        EXPECT_EQ(HasPrefix(users, kMain), c.mainWritesEvent) << "add_OnChanged as a write of the event";
        EXPECT_EQ(HasPrefix(users, "Shapes.Core.Shape::Raise("), c.raiseReadsEvent) << "the backing field's read";
        a.r->GetCVariablesBeUsedInFunction(raise.m_Id, l);
        // The field is recognised by id because the event has the same name. Raise's read is
        // credited to the event or to the field, so this result is the opposite of
        // raiseReadsEvent.
        bool readsField = false;
        for (const ZpSymNode& n : *l) readsField |= n.m_Id == field.m_Id;
        EXPECT_EQ(readsField, !c.raiseReadsEvent);
    }
    // The rows keep their three call sites.
    a.SetFlags(0);
    ZpArray<Zp_CallInf>* calls = nullptr;
    a.r->GetNCallInf(calls, true);
    const ZpSymNode grow = a.Node(kGrowInt);
    // Collects the address of each row from Main to Grow(int). The set below would shrink if two
    // rows had the same address.
    std::vector<uint64_t> sites;
    for (const Zp_CallInf& c : *calls)
        if (c.fromNode == main.m_Id && c.toNode == grow.m_Id) sites.push_back(c.from.address);
    EXPECT_EQ(sites.size(), 3u);
    EXPECT_EQ(std::set<uint64_t>(sites.begin(), sites.end()).size(), 3u);
}

TEST(PecoffQueries, GenericInstanceGetsTheGenericMethodsRows) {
    // Here the flags are in force from the analysis on, unlike in the test above, which switches
    // them afterwards.
    for (int flags : {1, 7}) {
        SCOPED_TRACE(flags);
        Reader a(flags);
        const ZpSymNode add = a.Node("Shapes.Core.Box`1<Shapes.Core.Circle>::Add(");
        ZpArray<Zp_CallInf>* calls = nullptr;
        a.r->GetNCallInf(calls, true);
        int rows = 0;
        for (const Zp_CallInf& c : *calls)
            if (c.fromNode == add.m_Id) {
                ++rows;
                // Rows of the instance whose kind is not 1 must have call address 0.
                if (c.kind != 1) EXPECT_EQ(c.from.address, 0u);
            }
        EXPECT_GT(rows, 1);
        ZpNodeList* l = nullptr;
        // Reading the rows is not enough: the lookup by caller id must find them too.
        a.r->GetCFunctionsToCall(add.m_Id, l);
        EXPECT_FALSE(l->IsEmpty()) << "the copied rows are indexed";
    }
}

TEST(PecoffQueries, NarrowingMarksTheRowsThatCrossIt) {
    Reader a;
    const ZpSymNode circle = a.Class("Shapes.Core.Circle");
    ASSERT_EQ(a.Name(circle), "Shapes.Core.Circle");
    // Narrows to a single class. The grep array is fetched after this call, so the pointer belongs
    // to the narrowing under test.
    a.r->SetGrepFileIdArrayNet({circle.m_Id});
    const ZpArray<Zp_CallInf>* grep = a.r->Cli()->CliGrepCallinfAry.get();
    ASSERT_NE(grep, nullptr);
    const uint64_t main = a.Node(kMain).m_Id, growInt = a.Node(kGrowInt).m_Id,
                   growDouble = a.Node("Shapes.Core.Circle::Grow(double)").m_Id,
                   raise = a.Node("Shapes.Core.Shape::Raise(").m_Id;
    // Gives the mark of the first row between the two nodes, or -1 if there is none. As the marks
    // expected are 1 and 2, a missing row fails the check instead of passing as 0.
    auto mark = [&](uint64_t from, uint64_t to) {
        for (const Zp_CallInf& c : *grep)
            if (c.fromNode == from && c.toNode == to) return static_cast<int>(c.filterMark);
        return -1;
    };
    EXPECT_EQ(mark(growInt, raise), 2) << "inside to outside";
    EXPECT_EQ(mark(main, growInt), 1) << "outside to inside";
    bool inside = false;
    for (const Zp_CallInf& c : *grep) {
        // Rows that leave Grow(double) for a known target carry mark 0, the value for a row that
        // does not cross the border.
        if (c.fromNode == growDouble && c.toNode != 0 && c.kind != 1) {
            inside = true;
            EXPECT_EQ(c.filterMark, 0u);
        }
        // Rows between two methods outside are left out.
        if (c.toNode != 0 && c.kind != 1)
            EXPECT_TRUE(a.r->IsInNarrowedFunctionSet(c.fromNode) || a.r->IsInNarrowedFunctionSet(c.toNode) ||
                        a.r->IsInNarrowedVariableSet(c.toNode))
                << std::hex << c.fromNode << ' ' << c.toNode;
    }
    // Without this the mark 0 check would pass unnoticed if no row had matched.
    EXPECT_TRUE(inside);
}

TEST(PecoffQueries, NarrowingANestedClassAddsItsEnclosingClassOnly) {
    Reader a;
    const ZpSymNode nested = a.Class("Shapes.Core.Shape.Nested");
    a.r->SetGrepFileIdArrayNet({nested.m_Id});
    ZpNodeList *classes = nullptr, *functions = nullptr, *variables = nullptr;
    // The argument false asks for the narrowed arrays; true would give the full ones.
    a.r->GetDClasses(classes, false);
    a.r->GetNFunctions(functions, false);
    a.r->GetNVariables(variables, false);
    // The whole vector is compared, so the order counts as well: the nested class first, then each
    // enclosing name outwards.
    EXPECT_EQ(a.Names(classes),
              (std::vector<std::string>{"Shapes.Core.Shape.Nested", "Shapes.Core.Shape", "Shapes.Core", "Shapes"}));
    // Shape is listed as a class, but its own methods must not come in with it.
    for (const std::string& n : a.Names(functions)) EXPECT_EQ(n.rfind("Shapes.Core.Shape.Nested::", 0), 0u) << n;
    EXPECT_EQ(a.Names(variables), (std::vector<std::string>{"Shapes.Core.Shape.Nested::Depth"}));
}

TEST(PecoffQueries, Lookups) {
    Reader a;
    const ZpSymNode grow = a.Node(kGrowInt);
    // Makes sure that address + 1 still lies inside the function, which the mode 1 case needs.
    ASSERT_GT(grow.size, 2u);
    // Modes 0 and 2 match a start address alone; mode 1 also accepts an address inside the
    // function. One byte past the start is thus found in mode 1 and in neither of the others.
    struct Case {
        uint64_t address;
        int mode;
        bool found;
    } cases[] = {{grow.address, 0, true}, {grow.address + 1, 0, false}, {grow.address + 1, 1, true},
                 {grow.address + 1, 2, false}, {grow.address, 2, true}};
    for (const Case& c : cases) {
        ZpSymNode out;
        EXPECT_EQ(a.r->GetNSymbolNode(c.address, out, c.mode), c.found) << std::hex << c.address << ' ' << c.mode;
        if (c.found) EXPECT_EQ(out.m_Id, grow.m_Id);
    }
    ZpArray<Zp_Dasm>& first = a.r->DisAssembleForFunc(grow);
    // Compares addresses, not contents: a second request must return the very same array.
    EXPECT_EQ(&a.r->DisAssembleForFunc(grow), &first);
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_EQ(first[0].addr.address, grow.address);
    // Lines of the whole listing: the last ten, asked for 64.
    uint64_t low = 0, high = 0;
    a.r->GetProgramAddressRange(low, high);
    ZpArray<Zp_Dasm> all;
    Zp_Addr at{low, 0};
    // An upper limit of 1048576 lines, meant to exceed the listing so that it ends at the
    // program's end.
    unsigned count = 1u << 20;
    a.r->DisAssemble(at, count, all, nullptr);
    ASSERT_GT(all.GetSize(), 10);
    const Zp_Dasm& last = all[all.GetSize() - 1];
    // Counts the hex digits of the last instruction's bytes. Ten digits are five bytes, so its
    // last byte lies 4 past its start. The range's upper end is therefore the last byte itself,
    // not the one after it.
    size_t digits = 0;
    for (char ch : last.codeText) digits += ch != ' ';
    EXPECT_EQ(high, last.addr.address + (digits == 10 ? 4 : 0));
    // The tenth line from the end, so ten lines remain and a request for 64 must stop short. The
    // copy in before shows that the start address is left as it was.
    Zp_Addr tail{all[all.GetSize() - 10].addr.address, 0};
    const Zp_Addr before = tail;
    unsigned want = 64;
    ZpArray<Zp_Dasm> ten;
    a.r->DisAssemble(tail, want, ten, nullptr);
    EXPECT_EQ(ten.GetSize(), 10);
    EXPECT_EQ(tail.address, before.address);
}

TEST(PecoffQueries, SourceNameOfAnotherFolderFindsTheClosestPath) {
    Reader a;
    ZpNodeList* sources = nullptr;
    a.r->GetDSources(sources, true);
    std::string app;
    for (const ZpSymNode& s : *sources) {
        const char* t = a.paths.IdToStr(s.nameId);
        // A source node's nameId is looked up in paths, not in names. The length test comes first
        // so that size() - 7 cannot wrap around on a short path.
        if (t && std::string(t).size() > 7 && std::string(t).substr(std::string(t).size() - 7) == "/App.cs") app = t;
    }
    ASSERT_FALSE(app.empty());
    // The first name shares just its file name with the fixture's path and must still lead to it.
    // A file name that no source has gives false.
    struct Case {
        const char* name;
        bool found;
    } cases[] = {{"/elsewhere/src/App.cs", true}, {app.c_str(), true}, {"/elsewhere/src/Nothing.cs", false}};
    for (const Case& c : cases) {
        const char* out = nullptr;
        EXPECT_EQ(a.r->GetDSrcNameFromFileName(c.name, out, false), c.found) << c.name;
        if (c.found) EXPECT_EQ(std::string(out), app);
    }
}

TEST(PecoffQueries, MembersEventsAndNames) {
    Reader a;
    const ZpSymNode shape = a.Class("Shapes.Core.Shape");
    ASSERT_EQ(a.Name(shape), "Shapes.Core.Shape");
    ZpNodeList* members = nullptr;
    a.r->GetDMembers(shape.m_Id, members);
    std::vector<std::string> names = a.Names(members);
    EXPECT_TRUE(HasPrefix(names, "Shapes.Core.Shape::OnChanged"));
    EXPECT_FALSE(HasPrefix(names, "Shapes.Core.Shape::add_OnChanged"));
    EXPECT_FALSE(HasPrefix(names, "Shapes.Core.Shape::remove_OnChanged"));
    int events = 0;
    // Event and backing field would both match this name, so a count of 1 means that one of them
    // was left out.
    for (const ZpSymNode& m : *members) events += a.Name(m) == "Shapes.Core.Shape::OnChanged";
    EXPECT_EQ(events, 1) << "the backing field is hidden";

    // Instances of an event: kept with all set, made anew with all clear.
    const ZpSymNode event = a.Node("Shapes.Core.Shape::OnChanged", 71);
    ZpNodeList *x = nullptr, *y = nullptr;
    a.r->GetNEventInstances(event.m_Id, x, true);
    a.r->GetNEventInstances(event.m_Id, y, true);
    EXPECT_EQ(x, y);
    a.r->GetNEventInstances(event.m_Id, x, false);
    a.r->GetNEventInstances(event.m_Id, y, false);
    EXPECT_NE(x, y);

    // Generic classes only under kind 78, the others only under 6 (the
    // class instantiated over its own parameters has the generic's name).
    for (uint32_t kind : {78u, 6u}) {
        ZpSymNode out;
        // Under kind 6 both outcomes are accepted, but a node that is found must not be of kind
        // 78. Under kind 78 the lookup has to succeed.
        if (a.r->GetNodeByQualifiedName("Shapes.Core.Box`1<T>", out, kind)) {
            EXPECT_EQ(out.kind == 78, kind == 78) << kind;
            EXPECT_EQ(a.Name(out), "Shapes.Core.Box`1<T>");
        } else {
            EXPECT_EQ(kind, 6u);
        }
        EXPECT_EQ(a.r->GetNodeByQualifiedName("Shapes.Core.Circle", out, kind), kind == 6) << kind;
    }
}

// A path the PDB names gives its own source node and makes none; another
// path gets a new node, and asking again finds that one.
TEST(PecoffQueries, SourceNodeOfAPathIsFoundOrMade) {
    Reader a;
    const ZpSymNode grow = a.Node(kGrowInt);
    const char* known = nullptr;
    ASSERT_EQ(a.r->GetDSrcName(grow.address, known), 0);
    ASSERT_TRUE(known && *known);
    // Copied, so the later steps do not rely on the pointer the reader handed out.
    const std::string knownPath = known;
    ZpSymNode found;
    // The return value tells whether a node was made, not whether the call succeeded; false here
    // goes with a valid node in found.
    EXPECT_FALSE(a.r->GetOrMakeSourceNode(knownPath.c_str(), found));
    EXPECT_NE(found.m_Id, 0u);
    EXPECT_EQ(found.kind, 3);

    const std::string other = "/elsewhere/NotInThePdb.cs";
    ZpSymNode made, again;
    EXPECT_TRUE(a.r->GetOrMakeSourceNode(other.c_str(), made));
    EXPECT_NE(made.m_Id, 0u);
    EXPECT_NE(made.m_Id, found.m_Id);
    // The second request returns false with the same id, so a path does not gain a second node.
    EXPECT_FALSE(a.r->GetOrMakeSourceNode(other.c_str(), again));
    EXPECT_EQ(again.m_Id, made.m_Id);
}
