// Class records, class nodes, relations and class queries on the C++ class
// fixture (cls1.cpp, cls2.cpp) and on the C forward declaration.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/dwarf_test_util.h"
#include "zp_dwarf_symbols_test_util.h"

namespace {

// The same C++ sources at -O0 for two targets; the loops expect the same names and relations from
// each. A path containing "thumb" also switches on the address masking in MemberFunctionNames.
const char* const kCppBuilds[] = {"dwarfsyms/x86_64-cpp-O0.elf", "dwarfsyms/thumb-cpp-O0.elf"};

// The set drops order and repeats, so tests that care how often a class appears count the nodes
// themselves. The list must not be null.
std::set<std::string> MemberNames(DwarfUnderTest& t, ZpNodeList* list) {
    std::set<std::string> out;
    for (const ZpSymNode& n : *list) out.insert(t.Name(n.nameId));
    return out;
}

}  // namespace

TEST(DwarfClassesCpp, FullNamesParentsAndRelations) {
    for (const char* prog : kCppBuilds) {
        SCOPED_TRACE(prog);
        DwarfUnderTest t(prog);
        ZpClassInf* d = t.ClassNamed("ns::D");
        ZpClassInf* inner = t.ClassNamed("ns::D::Inner");
        ZpClassInf* base = t.ClassNamed("ns::Base");
        ASSERT_TRUE(d && inner && base);
        ASSERT_NE(t.ClassNamed("Box<int>"), nullptr);
        uint64_t id = 0, parent = 0;
        ASSERT_TRUE(t->GetClassInf(inner->ClassId(), id, parent));
        EXPECT_EQ(id, inner->ClassId());
        EXPECT_EQ(parent, d->ClassId());
        EXPECT_FALSE(t->GetClassInf(0x0300000000000001ull, id, parent));

        ZpNodeList* classes = nullptr;
        t->GetDClasses(classes, true);
        // D's row pairs it with its base. The loop below adds {id, 0} for each class or structure
        // without bases, but not for Base, which the relation already shows as a base. Nodes of
        // other kinds get no row.
        std::set<std::pair<uint64_t, uint64_t>> expected = {{d->ClassId(), base->ClassId()}};
        for (const ZpSymNode& n : *classes) {
            ZpClassInf* r = nullptr;
            ASSERT_TRUE(t->GetClassInf(n.m_Id, r));
            EXPECT_NE(t.Name(n.nameId), ".NoTagName");
            const bool classOrStruct = n.kind == ZK_CLS || n.kind == ZK_STR;
            if (classOrStruct && r->bases.empty() && r != base) expected.insert({n.m_Id, 0});
        }
        ZpArray<Zp_ClassRelation>* rows = nullptr;
        t->GetDClassRelationInf(rows, true);
        ASSERT_NE(rows, nullptr);
        std::set<std::pair<uint64_t, uint64_t>> got;
        // got is a set and would hide a repeated row, so a failed insert reports one.
        for (const Zp_ClassRelation& row : *rows) EXPECT_TRUE(got.insert({row.classId, row.baseClassId}).second);
        EXPECT_EQ(got, expected);

        ZpNodeList* bases = nullptr;
        t->GetDBaseClasses(d->ClassId(), bases);
        ASSERT_EQ(bases->GetSize(), 1);
        EXPECT_EQ((*bases)[0].m_Id, base->ClassId());
    }
}

// Out-of-line member functions: one record each at readelf's address, named
// by the demangled linkage name, or by the linkage text without the demangler.
TEST(DwarfClassesCpp, MemberFunctionNames) {
    // linkage finds the ELF symbol in both rounds and, without the demangler, is also the expected
    // record name; demangled is expected only with it.
    struct Row {
        const char* linkage;
        const char* demangled;
    };
    const Row rows[] = {{"_ZNK2ns1D4areaEv", "ns::D::area() const"}, {"_ZNK2ns4Base4areaEv", "ns::Base::area() const"}};
    for (bool withDemangler : {true, false}) {
        TempDir empty;
        // The demangler is chosen before any file is opened, so each whole read runs under one
        // setting. The empty directory offers none to find, and it has to live until the round
        // ends.
        ResetDemanglerForTest(withDemangler ? std::string(QUARRIN_BIN_DIR) : empty.path);
        for (const char* prog : kCppBuilds) {
            SCOPED_TRACE(std::string(prog) + (withDemangler ? "" : " without demangler"));
            DwarfUnderTest t(prog);
            const bool thumb = std::string(prog).find("thumb") != std::string::npos;
            const auto syms = ReadelfSyms(Fixture(prog));
            for (const Row& row : rows) {
                auto sym = std::find_if(syms.begin(), syms.end(), [&](const ReadelfSym& s) { return s.name == row.linkage; });
                ASSERT_NE(sym, syms.end());
                const auto records = t.Functions(withDemangler ? row.demangled : row.linkage);
                ASSERT_EQ(records.size(), 1u) << row.demangled;
                EXPECT_EQ(records[0]->state, 1);
                // A Thumb function symbol has bit 0 set to mark the instruction set, while the
                // record holds the plain address: 0x8001 in the symbol table means 0x8000 here.
                EXPECT_EQ(records[0]->address, thumb ? (sym->value & ~1ull) : sym->value);
                EXPECT_EQ(records[0]->size, sym->size);
            }
        }
    }
    // The demangler choice outlives this test, so later tests in the same process need the normal
    // directory back.
    ResetDemanglerForTest(QUARRIN_BIN_DIR);
}

// Members: anonymous union members belong to the enclosing structure at the
// union's offset; variable members leave out member functions; access words.
TEST(DwarfClassesCpp, MembersAndAccess) {
    for (const char* prog : kCppBuilds) {
        SCOPED_TRACE(prog);
        DwarfUnderTest t(prog);
        const auto dies = ReadelfDies(Fixture(prog));
        ZpClassInf* u = t.ClassNamed("U");
        ASSERT_NE(u, nullptr);
        ZpNodeList* members = nullptr;
        t->GetDMembers(u->ClassId(), members);
        EXPECT_EQ(MemberNames(t, members), (std::set<std::string>{"kind", "i", "f", "flag"}));
        // The unnamed member holding the union: the member of U without a name.
        uint64_t unionOffset = ~0ull;
        // Each depth 1 DIE switches inU on or off, so it stays true just for the subtree of U. The
        // depth 2 test then keeps out members of types nested in U, which lie deeper.
        bool inU = false;
        for (const ReadelfDie& d : dies) {
            if (d.depth == 1) inU = d.tag == "DW_TAG_structure_type" && d.Str("DW_AT_name") == "U";
            if (inU && d.depth == 2 && d.tag == "DW_TAG_member" && !d.attrs.count("DW_AT_name"))
                unionOffset = d.Num("DW_AT_data_member_location");
        }
        ASSERT_NE(unionOffset, ~0ull);
        for (const ZpSymNode& n : *members) {
            const std::string name = t.Name(n.nameId);
            if (name == "i" || name == "f") {
                EXPECT_EQ(n.address, unionOffset) << name;
            }
            if (name == "flag") {
                EXPECT_EQ(n.kind, ZK_MBB);
            }
        }

        const auto box = t.Named("box");
        // The query below takes the variable's id, not its class's, so the name has to find
        // exactly one node.
        ASSERT_EQ(box.size(), 1u);
        ZpNodeList* data = nullptr;
        t->GetDVariableMembers(box[0].m_Id, data, false);
        EXPECT_EQ(MemberNames(t, data), (std::set<std::string>{"v"}));
        ZpNodeList* again = nullptr;
        t->GetDVariableMembers(box[0].m_Id, again, false);
        // Pointers are compared, not contents: a repeated query must return the list already built
        // instead of making a second one.
        EXPECT_EQ(again, data);

        ZpClassInf* p = t.ClassNamed("P");
        ASSERT_NE(p, nullptr);
        t->GetDMembers(p->ClassId(), members);
        std::map<std::string, std::string> access;
        for (const ZpSymNode& n : *members) access[t.Name(n.nameId)] = t.Attr(n.attrId);
        EXPECT_EQ(access["prot"].find("protected"), 0u) << access["prot"];
        EXPECT_EQ(access["pub"].find("public"), 0u) << access["pub"];
        // Private access is shown by no word at all. One letter is enough to test, as "private",
        // "protected" and "public" all contain a p.
        EXPECT_EQ(access["priv"].find("p"), std::string::npos) << access["priv"];

        ZpClassInf* k = t.ClassNamed("K");
        ASSERT_NE(k, nullptr);
        t->GetDMembers(k->ClassId(), members);
        ASSERT_EQ(members->GetSize(), 1);
        EXPECT_TRUE((*members)[0].flags & kZpFlagStatic);
    }
}

// A type nested in a class is one of its members, as its DIE is a child of
// the class's DIE (readelf); otherwise the class list loses it altogether.
TEST(DwarfClassesCpp, NestedTypesAreMembersOfTheirClass) {
    for (const char* prog : kCppBuilds) {
        SCOPED_TRACE(prog);
        DwarfUnderTest t(prog);
        std::set<std::string> nested;
        int depth = -1;
        for (const ReadelfDie& d : ReadelfDies(Fixture(prog))) {
            // The subtree ends at the first DIE no deeper than D. With D at depth 2, depth 3 is a
            // direct child, depth 4 is passed over, and the next DIE at depth 2 resets the state
            // before it is tested as a new D.
            if (depth >= 0 && d.depth <= depth) depth = -1;
            const bool type = d.tag == "DW_TAG_class_type" || d.tag == "DW_TAG_structure_type" ||
                              d.tag == "DW_TAG_union_type" || d.tag == "DW_TAG_enumeration_type";
            if (depth < 0 && type && d.Str("DW_AT_name") == "D" && !d.attrs.count("DW_AT_declaration"))
                depth = d.depth;
            else if (depth >= 0 && d.depth == depth + 1 && type && d.attrs.count("DW_AT_name"))
                nested.insert("ns::D::" + d.Str("DW_AT_name"));
        }
        // Without this check the loops below would pass when readelf's output gave no nested
        // types.
        ASSERT_FALSE(nested.empty());
        ZpClassInf* cls = t.ClassNamed("ns::D");
        ASSERT_NE(cls, nullptr);
        ZpNodeList* members = nullptr;
        t->GetDMembers(cls->ClassId(), members);
        const std::set<std::string> names = MemberNames(t, members);
        // Only this direction is tested: the member list may hold more than the nested types.
        for (const std::string& n : nested) EXPECT_TRUE(names.count(n)) << n;
        for (const ZpSymNode& m : *members)
            if (nested.count(t.Name(m.nameId))) EXPECT_TRUE(IsScopeSymbolKind(m.kind)) << t.Name(m.nameId);
    }
}

// The forward declaration and the definition in the other unit merge into
// one record in C++; in C the declaration is linked and gets its own node.
TEST(DwarfClassesForward, CppMergesCLinks) {
    for (const char* prog : kCppBuilds) {
        SCOPED_TRACE(prog);
        DwarfUnderTest t(prog);
        int records = 0;
        // ClassNamed returns a single record and would hide a second one, so all records are
        // walked.
        for (auto& [i, c] : t->m_dsym.classes->byIndex) records += c->fullName == "Fwd";
        EXPECT_EQ(records, 1);
        ZpClassInf* fwd = t.ClassNamed("Fwd");
        ASSERT_NE(fwd, nullptr);
        ZpNodeList* members = nullptr;
        t->GetDMembers(fwd->ClassId(), members);
        EXPECT_EQ(MemberNames(t, members), (std::set<std::string>{"x", "y"}));
        EXPECT_GT(fwd->size, 0u);
        ZpNodeList* classes = nullptr;
        t->GetDClasses(classes, true);
        EXPECT_EQ(std::count_if(classes->begin(), classes->end(), [&](const ZpSymNode& n) { return t.Name(n.nameId) == "Fwd"; }), 1);
        for (const char* var : {"fwd1", "fwd2"}) {
            const auto v = t.Named(var);
            ASSERT_EQ(v.size(), 1u) << var;
            ZpSymNode cls;
            ASSERT_TRUE(t->GetClassNodeOfType(v[0].m_Id, cls)) << var;
            EXPECT_EQ(cls.m_Id, fwd->ClassId()) << var;
        }
    }
    for (const char* prog : {"dwarfsyms/x86_64-c-O0.elf", "dwarfsyms/thumb-c-O2.elf"}) {
        SCOPED_TRACE(prog);
        DwarfUnderTest t(prog);
        std::vector<ZpClassInf*> fwd;
        for (auto& [i, c] : t->m_dsym.classes->byIndex)
            if (c->fullName == "Fwd") fwd.push_back(c.get());
        ASSERT_EQ(fwd.size(), 2u);
        // The records may come in either order; the one with a definition link is the declaration.
        // If neither is linked, fwd[0] is taken as the definition and the assertion below fails on
        // the null link.
        ZpClassInf* decl = fwd[0]->definition ? fwd[0] : fwd[1];
        ZpClassInf* def = fwd[0]->definition ? fwd[1] : fwd[0];
        ASSERT_EQ(decl->definition, def);
        ZpSymNode node;
        // The lookup uses the declaration's own id, yet the node must carry the definition's kind,
        // size, name and type.
        ASSERT_TRUE(t->GetSymNodeById(decl->ClassId(), node));
        EXPECT_EQ(node.kind, def->kind);
        EXPECT_EQ(node.size, def->size);
        EXPECT_EQ(node.nameId, def->nameId);
        EXPECT_EQ(node.typeId, def->typeId);
        ZpNodeList* members = nullptr;
        t->GetDMembers(decl->ClassId(), members);
        EXPECT_EQ(MemberNames(t, members), (std::set<std::string>{"x", "y"}));
        ZpNodeList* classes = nullptr;
        t->GetDClasses(classes, true);
        // Two records exist, but the class list may show just one of them.
        EXPECT_EQ(std::count_if(classes->begin(), classes->end(), [&](const ZpSymNode& n) { return t.Name(n.nameId) == "Fwd"; }), 1);
    }
}

// The narrowed class list holds the classes met in the chosen sources' units.
TEST(DwarfClassesCpp, NarrowedClassList) {
    DwarfUnderTest t("dwarfsyms/x86_64-cpp-O0.elf");
    auto listed = [&](const char* source) {
        std::set<std::string> names;
        // The path need only contain the name, so directories in front of it do no harm; names
        // from every matching source are gathered in one set.
        for (const auto& [id, s] : t->m_srcpMap->ById())
            if (t.Path(s->pathId).find(source) != std::string::npos) {
                t->MakeNarrowedClassList({id});
                ZpNodeList* list = nullptr;
                // Passing false asks for the narrowed list made just above, where the other tests
                // pass true for the whole list.
                t->GetDClasses(list, false);
                for (const ZpSymNode& n : *list) names.insert(t.Name(n.nameId));
            }
        return names;
    };
    // Both calls use one reader, so the second narrowing has to replace the first. Box<int>
    // missing from two shows that nothing was carried over.
    const auto one = listed("cls1.cpp"), two = listed("cls2.cpp");
    EXPECT_TRUE(one.count("Box<int>"));
    EXPECT_FALSE(two.count("Box<int>"));
    EXPECT_TRUE(two.count("Fwd"));
    EXPECT_TRUE(one.count("Fwd"));
    EXPECT_FALSE(one.count(".NoTagName"));
}
