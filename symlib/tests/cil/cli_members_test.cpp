// Member building on the mcs fixtures: fields, methods, parameters, member
// references, generic instances, interfaces, properties and events.
#include "cil/cli_members.h"
#include "cli_analysed.h"

#include <gtest/gtest.h>

namespace {

using namespace cli_test;

// The lengths are compared first because the subtraction would wrap for a short s. An empty tail
// matches any text, so a case that passes one tests nothing.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Finds the first MemberRef with this name whose parent lies in the given table. It reads rows
// into the shared m_pMemberRefRec, so that record holds a different row afterwards. Rows count
// from 1, which leaves 0 free to mean not found.
uint32_t MemberRefNamed(CLI& cli, uint32_t parentTable, const std::string& name) {
    for (uint32_t r = 1; r <= cli.RowCount(kMemberRef); ++r) {
        cli.m_pMemberRefRec->Read(r);
        if ((cli.m_pMemberRefRec->Class.GetToken() >> 24) == parentTable && cli.String(cli.m_pMemberRefRec->Name) == name)
            return 0x0A000000 | r;
    }
    return 0;
}

TEST(CliMembers, EveryFieldAndMethodRowHasItsNode) {
    for (const char* fixture : {"App.exe", "Lib.dll"}) {
        SCOPED_TRACE(fixture);
        Analysed a(fixture);
        ASSERT_TRUE(a.cli && a.cli->Ok());
        IlOracle oracle(fixture);
        for (uint32_t r = 1; r <= a.cli->RowCount(kField); ++r) {
            ZpSymNode n;
            EXPECT_TRUE(a.cli->FindNodeOfToken(0x04000000 | r, n)) << r;
        }
        for (uint32_t r = 1; r <= a.cli->RowCount(kMethod); ++r) {
            ZpSymNode n;
            ASSERT_TRUE(a.cli->FindNodeOfToken(0x06000000 | r, n)) << r;
            auto it = oracle.methods.find(0x06000000 | r);
            EXPECT_EQ(n.address, it == oracle.methods.end() ? 0u : it->second.rva) << a.Name(n);
            // The class prefix ends right before the member's own name.
            std::string name = a.Name(n);
            ASSERT_GE(name.size(), a.Prefix(n));
            // The prefix length counts the "::" as well: for "Shapes.Core.Circle::Answer" it is 18
            // + 2 = 20, and the two characters before position 20 are the colons.
            EXPECT_EQ(name.substr(a.Prefix(n) - 2, 2), "::") << name;
        }
    }
}

// The kind depends on the owner as well as on the field: Circle's literals are 69, Color's are 13,
// and Color's value__ is 68. The hex digits of a literal follow the width of its type, so the int
// 42 is 0x0000002a, the long -1 has 16 digits and the byte 255 has two.
TEST(CliMembers, FieldKindsTypesAndConstants) {
    Analysed a("App.exe");
    struct Case {
        const char* name;
        uint32_t kind;
        const char* type;
        const char* attrTail;
    } cases[] = {
        {"Shapes.Core.Circle::Answer", 69, "int", "(literal) =0x0000002a"},
        {"Shapes.Core.Circle::MinusOne", 69, "long", "(literal) =0xffffffffffffffff"},
        {"Shapes.Core.Circle::Full", 69, "byte", "(literal) =0xff"},
        {"Shapes.Core.Circle::Title", 69, "string", "(has default) "},
        {"Shapes.Core.Color::Red", 13, "int", "(literal) =0x00000000"},
        {"Shapes.Core.Color::Blue", 13, "int", "(literal) =0x00000006"},
        {"Shapes.Core.Color::value__", 68, "int", ""},
        {"Shapes.Core.Point::X", 68, "int", "public "},
        {"Shapes.Core.Shape::Count", 69, "int", ""},
        {"Shapes.App.Form1::button1", 68, "Lib.Button", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZpSymNode n = a.Named(c.name);
        EXPECT_EQ(n.kind, c.kind);
        EXPECT_EQ(a.Type(n), c.type);
        EXPECT_TRUE(EndsWith(a.Attr(n), c.attrTail)) << a.Attr(n);
        EXPECT_EQ(a.Prefix(n), std::string(c.name).find("::") + 2);
        EXPECT_EQ(n.address, 0u);
    }
    // The array initializer's field carries its FieldRVA; the static field it
    // initialises does not.
    ASSERT_EQ(a.cli->CliFieldRvaMap.size(), 1u);
    auto [field, rva] = *a.cli->CliFieldRvaMap.begin();
    EXPECT_EQ(a.Node(field).address, rva);
    EXPECT_EQ(a.Named("Shapes.Core.Circle::Table").address, 0u);
}

// Overloads are told apart by the parameter list, which is part of the name; the type compared is
// the return type. Map<U>, which has a type parameter of its own, gets kind 80, while Add, which
// only uses the class's T, keeps 66.
TEST(CliMembers, MethodKindsNamesAndParameters) {
    Analysed a("App.exe");
    struct Case {
        const char* name;
        uint32_t kind;
        const char* type;
    } cases[] = {
        {"Shapes.Core.Circle::Grow(int)", 66, "void"},
        {"Shapes.Core.Circle::Grow(double)", 66, "void"},
        {"Shapes.Core.Box`1<T>::Add(T)", 66, "void"},
        {"Shapes.Core.Box`1<T>::Map<U>(System.Func`2<,U>)", 80, "Shapes.Core.Box`1<U>"},
        {"Shapes.App.Program::Main(string[])", 67, "int"},
        {"Shapes.Core.Shape::Area()", 79, "double"},
        {"Shapes.App.Program::TryGet(out ref int)", 67, "bool"},
        {"Shapes.Core.Changed::Invoke(object, int)", 66, "void"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZpSymNode n = a.Named(c.name);
        EXPECT_EQ(n.kind, c.kind);
        EXPECT_EQ(a.Type(n), c.type);
    }
    EXPECT_NE(a.Token("Shapes.Core.Circle::Grow(int)"), a.Token("Shapes.Core.Circle::Grow(double)"));
    // "Shapes.Core." is 12 characters, "Box`1<T>" is 8 and "::" is 2, so the class's type
    // parameters belong to the prefix.
    EXPECT_EQ(a.Prefix(a.Named("Shapes.Core.Box`1<T>::Add(T)")), 22u);

    // The out parameter's node, named as its Param row.
    uint32_t tryGet = a.Token("Shapes.App.Program::TryGet(out ref int)");
    const auto& array = a.params.at(tryGet);
    ASSERT_EQ(array.size(), 1u);
    EXPECT_EQ(array[0].kind, 22);
    EXPECT_EQ(a.Name(array[0]), "x");
    EXPECT_EQ(a.Prefix(array[0]), 0u);
    EXPECT_EQ(a.Type(array[0]), "out ref int");
    EXPECT_EQ(a.cli->CliParentMap.at(static_cast<uint32_t>(array[0].m_Id)), tryGet);

    // Parameter nodes by position against the Param rows.
    IlOracle oracle("App.exe");
    for (auto& [method, names] : oracle.params) {
        auto it = a.params.find(method);
        ASSERT_NE(it, a.params.end()) << std::hex << method;
        ASSERT_EQ(it->second.size(), names.size()) << std::hex << method;
        for (size_t i = 0; i < names.size(); ++i) {
            // An oracle entry is a name that may be followed by a space and flags, so the name
            // ends at the first space. Without one, find gives npos and substr takes the whole
            // text.
            std::string want = names[i].substr(0, names[i].find(' '));
            EXPECT_EQ(a.Name(it->second[i]), want);
            EXPECT_EQ(a.Type(it->second[i]).rfind("out ", 0) == 0, names[i].find(" out") != std::string::npos);
        }
    }
    // References and method instances get arrays without nodes.
    uint32_t writeLine = MemberRefNamed(*a.cli, kTypeRef, "WriteLine");
    ASSERT_TRUE(a.params.count(writeLine));
    EXPECT_TRUE(a.params.at(writeLine).empty());
    ASSERT_GT(a.cli->RowCount(kMethodSpec), 0u);
    ASSERT_TRUE(a.params.count(0x2B000001));
    EXPECT_TRUE(a.params.at(0x2B000001).empty());
}

TEST(CliMembers, ReferencesAndGenericInstances) {
    Analysed a("App.exe");
    ZpSymNode w = a.Named("System.Console::WriteLine(string, object, object, object)");
    EXPECT_EQ(w.kind, 66);
    EXPECT_EQ(a.Type(w), "void");
    EXPECT_TRUE(a.cli->IsExternalToken(static_cast<uint32_t>(w.m_Id)));
    EXPECT_EQ(a.cli->CliRefParentMap.count(static_cast<uint32_t>(w.m_Id)), 1u);

    // The instance type hangs under its namespace; the self-instantiation has
    // the existing flag and no parent.
    ZpSymNode boxCircle = a.Named("Shapes.Core.Box`1<Shapes.Core.Circle>");
    EXPECT_EQ(boxCircle.kind, 6);
    // The shift drops the row number, leaving 0x1B, the TypeSpec table, and a 3 in the top byte of
    // the 64-bit id. The cast below keeps only the metadata token.
    EXPECT_EQ(boxCircle.m_Id >> 24, 0x0300000000ull | 0x1B);
    uint32_t boxInst = static_cast<uint32_t>(boxCircle.m_Id);
    EXPECT_EQ(a.cli->CliParentMap.at(boxInst), a.cli->CliNameSpaceIdMap.at("Shapes.Core"));
    uint32_t boxDef = static_cast<uint32_t>(a.Named("Shapes.Core.Box`1<T>").m_Id);
    EXPECT_EQ(a.cli->GetSelfInstantiatedClass(boxInst), 0u);
    bool self = false;
    for (const auto& e : a.cli->CliInstansGenericClassMap) {
        if (e.generic != boxDef || !e.existing) continue;
        self = true;
        EXPECT_EQ(a.cli->CliParentMap.count(e.instance), 0u);
        EXPECT_EQ(a.cli->GetSelfInstantiatedClass(e.instance), boxDef);
        EXPECT_EQ(a.Name(a.symNodes.at(kClassNodeBase + e.instance)), "Shapes.Core.Box`1<T>");
    }
    EXPECT_TRUE(self);

    // Box<Circle>::Add stands for Box`1::Add.
    uint32_t add = 0;
    for (uint32_t r = 1; r <= a.cli->RowCount(kMemberRef); ++r) {
        a.cli->m_pMemberRefRec->Read(r);
        // The whole parent token is compared, not just its table as in MemberRefNamed, because
        // other instances of Box`1 can have an Add reference too, and those have a different
        // parent.
        if (a.cli->m_pMemberRefRec->Class.GetToken() == boxInst && a.cli->String(a.cli->m_pMemberRefRec->Name) == "Add")
            add = 0x0A000000 | r;
    }
    ASSERT_NE(add, 0u);
    ZpSymNode def = a.Named("Shapes.Core.Box`1<T>::Add(T)");
    EXPECT_EQ(a.cli->CliInstansGenericMMap.at(add), static_cast<uint32_t>(def.m_Id));
    EXPECT_EQ(a.Node(add).kind, def.kind);
    EXPECT_EQ(a.Attr(a.Node(add)), a.Attr(def) + " instans");
    // Though its token is a MemberRef, it does not count as external, because it resolves to a
    // method defined in this module.
    EXPECT_FALSE(a.cli->IsExternalToken(add));

    // Generic method instances: their argument list and the generic kind
    // turned into a plain one.
    bool mapDouble = false;
    for (auto& [token, name] : a.cli->CliMethodSpecNameMap) {
        if (name.find("::Map<double>(") == std::string::npos) continue;
        mapDouble = true;
        // The definition's kind is 80; with its type argument given, the instance no longer counts
        // as generic and becomes 66.
        EXPECT_EQ(a.Node(token).kind, 66);
        // Through Box<int>::Map, a reference that stands for the definition.
        uint32_t viaRef = a.cli->CliInstansGenericMMap.at(token);
        EXPECT_EQ(viaRef >> 24, kMemberRef);
        EXPECT_EQ(a.cli->CliInstansGenericMMap.at(viaRef), a.Token("Shapes.Core.Box`1<T>::Map<U>(System.Func`2<,U>)"));
    }
    EXPECT_TRUE(mapDouble);

    // Implemented interfaces become base references and class relations.
    uint32_t shape = static_cast<uint32_t>(a.Named("Shapes.Core.Shape").m_Id);
    uint32_t ishape = static_cast<uint32_t>(a.Named("Shapes.Core.IShape").m_Id);
    const auto& bases = a.cli->CliDerivedClessBaseClassMap.at(shape);
    // The base list holds the interface token with kBaseRefBit set. That value also keys a
    // separate node of kind 10, apart from the interface's own class node.
    EXPECT_NE(std::find(bases.begin(), bases.end(), ishape | kBaseRefBit), bases.end());
    EXPECT_EQ(a.symNodes.at(ishape | kBaseRefBit).kind, 10);
    bool related = false;
    for (const auto& r : a.relations)
        related |= r.classId == kClassNodeBase + shape && r.baseClassId == kClassNodeBase + ishape;
    EXPECT_TRUE(related);
}

// A reference whose parent has no text, and one whose signature has no
// calling convention, patched into App.exe before the analysis.
TEST(CliMembers, UnnamedParentsAndUndecodableSignatures) {
    auto cli = LoadCsFixture("App.exe");
    ASSERT_TRUE(cli && cli->Ok());
    MemberRef_Rec& mr = *cli->m_pMemberRefRec;
    uint32_t writeLine = MemberRefNamed(*cli, kTypeRef, "WriteLine");
    uint32_t row = writeLine & 0xFFFFFF;
    auto* at = const_cast<uint8_t*>(mr.m_pRows + (row - 1) * mr.RowSize());
    // The patch below writes two bytes, which is the whole column only while the coded index is 2
    // bytes wide; a wider one would be changed in part.
    ASSERT_EQ(mr.Class.m_Width, 2u);
    // The two bytes form the little-endian value 0x3FF9. Its low 3 bits are 1, the tag for
    // TypeRef, and 0x3FF9 >> 3 gives the row 0x7FF.
    at[0] = 0xF9;  // TypeRef row 0x7FF: no such row
    at[1] = 0x3F;
    uint32_t other = 0;
    for (uint32_t r = 1; r <= cli->RowCount(kMemberRef) && !other; ++r) {
        mr.Read(r);
        std::string_view sig;
        // The WriteLine row is excluded so that the two patches affect different members. A first
        // byte of 0x20 marks a plain instance signature, which the change below then turns into
        // one that is refused.
        if (r != row && cli->GetBlob(mr.Signature, sig) && !sig.empty() && sig[0] == 0x20) other = r;
    }
    ASSERT_NE(other, 0u);
    mr.Read(other);
    uint32_t sigOffset = mr.Signature;
    std::string_view sig;
    cli->GetBlob(sigOffset, sig);
    // The view points into the loaded image, so this write changes what the analysis will read. It
    // has to happen before RunAnalysisSteps.
    const_cast<char&>(sig[0]) = 0x30;
    std::string otherName = cli->String(mr.Name);
    Analysed a("App.exe", false);  // stores only
    // The patched model takes the place of the one in a. It is attached to a's stores before the
    // analysis runs, so that the lookups through a see its results.
    a.cli = std::move(cli);
    a.cli->AttachStores(&a.types, &a.names, &a.attrs, &a.paths, &a.symNodes, &a.classNodes, &a.classParents,
                        &a.relations);
    RunAnalysisSteps(*a.cli);
    ZpSymNode n = a.Node(writeLine);
    EXPECT_EQ(a.Name(n).rfind("[ 010007ff]::WriteLine(", 0), 0u) << a.Name(n);
    // The bracketed token takes the place of the class name: "[ 010007ff]" is 11 characters and
    // "::" adds 2.
    EXPECT_EQ(a.Prefix(n), 13u);
    ZpSymNode o = a.Node(0x0A000000 | other);
    // A signature that can't be decoded still yields a node, with kind 66, empty parentheses in
    // the name and the blob offset in hex in place of a type.
    EXPECT_EQ(o.kind, 66);
    EXPECT_TRUE(EndsWith(a.Name(o), "::" + otherName + "()")) << a.Name(o);
    char blob[32];
    std::snprintf(blob, sizeof blob, " blob#%x", sigOffset);
    EXPECT_EQ(a.Type(o), blob);
}

// One debug text per generic class instance, to the debug output only.
TEST(CliMembers, GenericInstancesGoToTheDebugOutput) {
    // Static so that the lambda can use it without a capture, as a conversion to a plain function
    // pointer requires. It outlives the test, hence the clear() for repeated runs.
    static std::vector<std::string> texts;
    texts.clear();
    g_DebugOutput = [](const char* t) { texts.emplace_back(t); };
    testing::internal::CaptureStdout();
    Analysed a("App.exe", false);
    std::string out = testing::internal::GetCapturedStdout();
    g_DebugOutput = nullptr;
    EXPECT_EQ(out, "");
    ASSERT_EQ(texts.size(), a.cli->CliInstansGenericClassMap.size());
    const auto& first = a.cli->CliInstansGenericClassMap.front();
    char want[128];
    std::snprintf(want, sizeof want, " MakeSpecClassListInf 1 classToken=%x, orgClassToken=%x IsExisting=%d \n",
                  first.instance, first.generic, first.existing ? 1 : 0);
    EXPECT_EQ(texts.front(), want);
}

TEST(CliMembers, StaticGenericReferenceIsNamedOnDemand) {
    Analysed a("App.exe", false);
    uint32_t cas = MemberRefNamed(*a.cli, kTypeRef, "CompareExchange");
    ASSERT_NE(cas, 0u);
    ZpSymNode n;
    // The analysis alone leaves this reference without a node. It gets one when its operand text
    // is first asked for below.
    EXPECT_FALSE(a.cli->FindNodeOfToken(cas, n));
    uint32_t addOnChanged = a.Token("Shapes.Core.Shape::add_OnChanged(Shapes.Core.Changed)");
    std::string first, second;
    ASSERT_TRUE(a.cli->TokenOperandText(cas, first, addOnChanged, nullptr));
    EXPECT_TRUE(a.cli->FindNodeOfToken(cas, n));
    EXPECT_EQ(first.rfind("System.Threading.Interlocked::CompareExchange(", 0), 0u) << first;
    EXPECT_EQ(a.cli->CliRefNameMap.at(cas), first);
    // Asking again with another method's token must not replace the name stored first.
    ASSERT_TRUE(a.cli->TokenOperandText(cas, second, a.Token("Shapes.App.Program::Main(string[])"), nullptr));
    EXPECT_EQ(a.cli->CliRefNameMap.at(cas), first);
}

TEST(CliMembers, PropertiesEventsAndAccessorQueries) {
    Analysed a("App.exe");
    ZpSymNode name = a.Named("Shapes.Core.Shape::Name");
    EXPECT_EQ(name.kind, 70);
    EXPECT_EQ(a.Attr(name), "public virtual");
    EXPECT_EQ(a.Type(name), "string");
    EXPECT_EQ(a.Named("Shapes.Core.Circle::Size").kind, 70);

    uint32_t event = 0x14000001;
    ZpSymNode e = a.Node(event);
    EXPECT_EQ(e.kind, 71);
    EXPECT_EQ(a.Name(e), "Shapes.Core.Shape::OnChanged");
    EXPECT_EQ(a.Type(e), "Shapes.Core.Changed");
    // The backing field has the event's own name, so the name alone doesn't tell them apart. The
    // map gives the field's token, and the kinds differ: 68 for the field, 71 for the event.
    uint32_t backing = a.cli->CliEventFieldByEvent.at(event);
    EXPECT_EQ(a.Node(backing).kind, 68);
    EXPECT_EQ(a.Name(a.Node(backing)), "Shapes.Core.Shape::OnChanged");

    uint32_t kind = 0, assoc = 0, flag = 0;
    EXPECT_TRUE(a.cli->GetAccessorKind(a.Token("Shapes.Core.Shape::get_Name()"), kind));
    EXPECT_EQ(kind, 70u);
    ASSERT_TRUE(a.cli->GetPropertyOfAccessor(a.Token("Shapes.Core.Circle::set_Size(int)"), assoc, flag));
    EXPECT_EQ(assoc, static_cast<uint32_t>(a.Named("Shapes.Core.Circle::Size").m_Id));
    EXPECT_EQ(flag, 256u);
    uint32_t add = a.Token("Shapes.Core.Shape::add_OnChanged(Shapes.Core.Changed)");
    EXPECT_TRUE(a.cli->GetAccessorKind(add, kind));
    EXPECT_EQ(kind, 71u);
    ASSERT_TRUE(a.cli->GetEventOfAccessor(add, assoc, flag));
    EXPECT_EQ(flag, 256u);
    EXPECT_EQ(a.cli->GetAddedEvent(add), event);
    uint32_t addClick = a.Token("Lib.Button::add_Click(System.EventHandler)");
    // Lib.Button's add_Click gives back its own token in place of an event token, unlike
    // add_OnChanged, which leads to a row of the Event table.
    EXPECT_EQ(a.cli->GetAddedEvent(addClick), addClick);
    EXPECT_TRUE(a.cli->IsInvokeMethod(a.Token("Shapes.Core.Changed::Invoke(object, int)")));
    EXPECT_FALSE(a.cli->IsInvokeMethod(
        a.Token("Shapes.Core.Changed::BeginInvoke(object, int, System.AsyncCallback, object)")));
    // The oracle's MethodSemantics rows.
    IlOracle oracle("App.exe");
    for (auto& [method, sem, association] : oracle.sems) {
        auto it = a.cli->CliEventEventInstansMap.byMethod.find(method);
        ASSERT_NE(it, a.cli->CliEventEventInstansMap.byMethod.end());
        EXPECT_EQ(it->second.semantics, sem);
        EXPECT_EQ(it->second.association, association);
    }
    EXPECT_TRUE(a.cli->CliMemberTypeClassMap.empty());
    // Rows past the Property and Event tables (inconsistent maps) make no node.
    auto nodes = a.symNodes.size();
    uint32_t shape = static_cast<uint32_t>(a.Named("Shapes.Core.Shape").m_Id);
    // Valid rows run from 1 to RowCount, so a start one past the end and a start of 0 are both
    // outside the table. Neither may change the node count taken above.
    a.cli->MakePropertyNodes(shape, a.cli->RowCount(kProperty) + 1, 3);
    a.cli->MakeEventNodes(shape, a.cli->RowCount(kEvent) + 1, 3);
    a.cli->MakeEventNodes(shape, 0, 1);
    EXPECT_EQ(a.symNodes.size(), nodes);
}

// Signature blobs from the test writer: bad offsets, empty blobs and counts
// far beyond the blob.
TEST(CliMembers, BadSignatureBlobs) {
    // In the blob at 2 the length byte 9 covers 0x20, the four-byte count DF FF FF FF, the return
    // type 01 and the parameter bytes 08 41 0E: 1 + 4 + 1 + 3. The blob at 12 has 1 + 4 + 2 = 7
    // bytes after its length.
    MetaLayout layout;
    // 1: length 0; 2: HASTHIS, 2^29 - 1 parameters, void, three bytes;
    // 12: a MethodSpec instantiation of 2^29 - 1 arguments, int;
    // 20: calling convention 0x30.
    layout.blob = {0, 0, 9, 0x20, 0xDF, 0xFF, 0xFF, 0xFF, 0x01, 0x08, 0x41, 0x0E,
                   7, 0x0A, 0xDF, 0xFF, 0xFF, 0xFF, 0x08, 0x41, 2, 0x30, 0x00};
    auto cli = Open(layout);
    ASSERT_TRUE(cli && cli->Ok());
    struct Case {
        uint32_t offset;
        bool ok;
    } cases[] = {{1, false}, {2, true}, {0x1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::string ret, params;
        EXPECT_EQ(cli->MakeParamTypeList(c.offset, ret, params, 0x0A000001, 0, nullptr), c.ok);
        // Reading has to end with the blob. Going by the claimed count would append a separator
        // for each of some half a billion parameters.
        EXPECT_LT(params.size(), 64u);
        // Three bytes give three parameters: 08 is int, 0E is string, and 41 yields empty text
        // between the separators.
        if (c.ok) EXPECT_EQ(params, "int, , string");
        if (c.ok) EXPECT_EQ(ret, "void");
    }
    std::string text;
    std::vector<std::string> args;
    ASSERT_TRUE(cli->MakeGenericArgumentList(12, text, args));
    EXPECT_LT(text.size(), 64u);
    EXPECT_EQ(args.front(), "int");
    // A marker value: finding it at the end shows that both failed calls left conv alone.
    uint8_t conv = 0xEE;
    std::string type, params;
    EXPECT_FALSE(cli->MakeMemberRefSignatureText(0x0A000001, 20, conv, type, nullptr, params));
    EXPECT_FALSE(cli->MakeMemberRefSignatureText(0x0A000001, 0x1000, conv, type, nullptr, params));
    EXPECT_EQ(conv, 0xEE);
}

// PropertyMap and EventMap rows name the first member of each class; a list
// value not below the next row's gives that class nothing.
TEST(CliMembers, MapRowsSplitTheMemberTable) {
    struct Case {
        uint32_t map, member;
    } cases[] = {{kPropertyMap, kProperty}, {kEventMap, kEvent}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        MetaLayout layout;
        layout.rows = {{kModule, 1}, {kTypeDef, 3}, {c.map, 3}, {c.member, 5}};
        Bytes rows(10, 0);
        for (int i = 0; i < 3; ++i) {
            Put32(rows, 0);
            for (int k = 0; k < 5; ++k) Put16(rows, k < 2 ? 1 : 0);  // names "a", FieldList/MethodList 0
        }
        // Each class owns the members from its list value up to the next row's, and the last class
        // those up to the table's end. So class 1 gets rows 1 and 2, class 2 gets the empty range
        // from 3 to 3, and class 3 gets rows 3, 4 and 5.
        const uint16_t lists[3] = {1, 3, 3};
        for (uint16_t i = 0; i < 3; ++i) {
            Put16(rows, static_cast<uint16_t>(i + 1));
            Put16(rows, lists[i]);
        }
        for (int i = 0; i < 5; ++i) {
            Put16(rows, 0);
            Put16(rows, 1);
            Put16(rows, c.member == kProperty ? 1 : 0);
        }
        layout.rowData = rows;
        layout.rowBytes = rows.size();
        // The stores are declared before cli, which is given their addresses, so they are
        // destroyed after it. Each id map is given a high bit of its own.
        CZpStrIdMap types{1ull << 60}, names{1ull << 61}, attrs{1ull << 62}, paths{1ull << 63};
        CLI::NodeMap symNodes, classNodes;
        std::map<uint64_t, uint64_t> classParents;
        ZpArray<Zp_ClassRelation> relations;
        auto cli = Open(layout);
        ASSERT_TRUE(cli && cli->Ok());
        cli->AttachStores(&types, &names, &attrs, &paths, &symNodes, &classNodes, &classParents, &relations);
        cli->MakePropertyAndEventNodes();
        const uint32_t owner[5] = {1, 1, 3, 3, 3};  // TypeDef rows; the second class has none
        for (uint32_t r = 1; r <= 5; ++r) {
            const uint32_t token = (c.member << 24) | r;
            ASSERT_TRUE(cli->CliParentMap.count(token)) << r;
            EXPECT_EQ(cli->CliParentMap.at(token), 0x02000000u | owner[r - 1]) << r;
        }
        EXPECT_EQ(cli->CliParentMap.size(), 5u);
    }
}

}  // namespace
