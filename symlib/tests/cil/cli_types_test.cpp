// Type and class model of App.exe: namespaces, referenced and defined type
// nodes, kinds, prefix lengths, base references and class relations.
#include "cil/cli_types.h"
#include "support/cli_meta_writer.h"
#include "zp_str_id_map.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace cli_test;

// Runs the type-building passes over App.exe and gives the tests the stores they fill. The member
// pass is not among them, so tests that need member nodes make their own.
class CliTypes : public ::testing::Test {
protected:
    void SetUp() override { Build(0); }
    // SetUp calls this with 0, and a test may call it again with other flags; everything the
    // passes fill is then built anew.
    void Build(uint32_t dispFlags) {
        // DispFlags is global and read by the passes, so it must be set before they run. It goes
        // back to 0 at the end of the build.
        DispFlags = dispFlags;
        // Nodes and relations of an earlier build must go, or checks that something is absent or
        // present would see old entries. The four text maps are kept.
        symNodes.clear();
        classNodes.clear();
        classParents.clear();
        relations.RemoveAll();
        cli = LoadCsFixture("App.exe");
        ASSERT_TRUE(cli && cli->Ok());
        // The passes write through these pointers, so the stores have to be attached before the
        // first of them.
        cli->AttachStores(&types, &names, &attrs, &paths, &symNodes, &classNodes, &classParents, &relations);
        // The steps of the analysis run that build types, in its order.
        cli->MakeGenericParamTexts();
        // Type names are put together from this map and the generic parameter texts, so both come
        // before the passes that name types.
        cli->MakeNestedClassMap();
        cli->MakeTypeRefKeywordMap();
        cli->MakeFieldRvaMap();
        cli->MakeConstantTexts();
        cli->MakeRefClassList();
        cli->MakeClassListInf();
        cli->MakeMethodToPropertyOrEventMap();
        cli->MakeClassMemAry();
        cli->MakeClassRelationInf();
        cli->MakeModuleRefNodes();
        DispFlags = 0;
    }
    // The node named `full`, or a node of kind 0.
    const ZpSymNode& Named(const std::string& full) {
        // Searches all nodes by full name. Nodes of kind 10 are skipped because they stand for a
        // base reference and bear the same name as the class itself.
        for (auto& [id, n] : symNodes) {
            const char* s = names.IdToStr(n.nameId);
            if (s && full == s && n.kind != 10) return n;
        }
        // The function returns a reference, so the fallback must outlive the call. The test is
        // marked as failed but goes on with this node.
        static ZpSymNode none;
        ADD_FAILURE() << "no node " << full;
        return none;
    }
    // A name id holds the prefix length in the eleven bits from bit 32 up, so the length can be
    // read without the text.
    static uint32_t Prefix(const ZpSymNode& n) { return (n.nameId >> 32) & 0x7FF; }

    // Each map starts its ids at a different high bit, which keeps ids of types, names, attributes
    // and paths apart.
    CZpStrIdMap types{1ull << 60}, names{1ull << 61}, attrs{1ull << 62}, paths{1ull << 63};
    CLI::NodeMap symNodes, classNodes;
    std::map<uint64_t, uint64_t> classParents;
    ZpArray<Zp_ClassRelation> relations;
    // Declared last and so destroyed first, while the stores it points to still exist.
    std::unique_ptr<CLI> cli;
};

// The kind is finer than the type text: "class" covers 6, 77 and 78, of which 78 goes to the
// generic ones. For a type nested in a generic class, the parameters follow the innermost name.
TEST_F(CliTypes, KindsOfDefinedTypes) {
    struct Case {
        const char* name;
        uint32_t kind;
        const char* type;
    } cases[] = {
        {"Shapes.Core.Changed", 65, "delegate"},
        {"Shapes.Core.IShape", 64, "interface"},
        {"Shapes.Core.Shape", 77, "class"},
        {"Shapes.Core.Circle", 6, "class"},
        {"Shapes.Core.Color", 9, "enum"},
        {"Shapes.Core.Point", 7, "struct"},
        {"Shapes.Core.Box`1<T>", 78, "class"},
        {"Shapes.App.Program", 77, "class"},  // static: abstract sealed
        {"Shapes.Core.Box`1.<All>c__Iterator0<T>", 78, "class"},
        {"Shapes.Core.Shape.Nested", 6, "class"},
        {"N.A.B.C", 6, "class"},
        {"Shapes.App.図形一覧", 6, "class"},
    };
    for (const Case& c : cases) {
        const ZpSymNode& n = Named(c.name);
        EXPECT_EQ(n.kind, c.kind) << c.name;
        EXPECT_STREQ(types.IdToStr(n.typeId), c.type) << c.name;
        // Node ids of classes are kClassNodeBase plus the token. A token fits in 32 bits, so the
        // top byte comes from the base alone.
        EXPECT_EQ(n.m_Id >> 56, 3u) << c.name;
    }
    EXPECT_STREQ(attrs.IdToStr(Named("Shapes.App.Program").attrId), "public abstract sealed ansi");
    // <Module> is no node.
    for (auto& [id, n] : symNodes) EXPECT_STRNE(names.IdToStr(n.nameId), "<Module>");
    // Row 1 of TypeDef holds the module's global members and is left out, which also makes token
    // 0x02000001 one without a node.
    EXPECT_EQ(cli->CliTokenZpSymNodeMap.count(0x02000001), 0u);
}

// The length counts everything before the last name, including the dot: "System.Text." is 12 and
// "Shapes.Core.Box`1." is 18. `wide` is the same length in UTF-16 units, with -1 for rows where it
// isn't checked. All the prefixes here are ASCII, so both numbers agree even for the Japanese
// class name.
TEST_F(CliTypes, PrefixLengths) {
    struct Case {
        const char* name;
        uint32_t prefix;
        int wide;
    } cases[] = {
        {"System.Text.StringBuilder", 12, 12},
        {"System.Text", 7, 7},
        {"System", 0, -1},
        {"Shapes.Core.Box`1.<All>c__Iterator0<T>", 18, 18},
        {"A.InA", 0, -1},  // one-character namespace: no prefix
        {"AB.InAB", 3, 3},
        {"Shapes.App.図形一覧", 11, 11},
        {"Shapes.Core.Shape.Nested", 18, 18},
    };
    for (const Case& c : cases) {
        const ZpSymNode& n = Named(c.name);
        EXPECT_EQ(Prefix(n), c.prefix) << c.name;
        if (c.wide >= 0) {
            // The mask keeps the map's high bits, the prefix length and the id below it, and
            // clears bits 43 to 59.
            EXPECT_EQ(names.GetWidePrefixLength(n.nameId & 0xF00007FFFFFFFFFFull), c.wide) << c.name;
        }
    }
}

TEST(CliTypesWriter, WidePrefixOfJapaneseNamespace) {
    // UTF-8 bytes and UTF-16 units differ for Japanese names.
    MetaLayout layout;
    // With the dot the prefix is 7 bytes but 3 units, so mixing up the two lengths can't go
    // unnoticed here.
    std::string ns = "名前";  // 6 bytes, 2 units
    layout.strings = {0, 'T', 0};
    // The name "T" is at heap offset 1 and the namespace starts at 3, the values used in the
    // second TypeDef row.
    layout.strings.insert(layout.strings.end(), ns.begin(), ns.end());
    layout.strings.push_back(0);
    layout.rows = {{kModule, 1}, {kTypeDef, 2}};
    layout.rowData = Bytes(10, 0);
    layout.rowData.insert(layout.rowData.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0});  // <Module> stand-in
    layout.rowData.insert(layout.rowData.end(), {1, 0, 0, 0, 1, 0, 3, 0, 0, 0, 1, 0, 1, 0});  // public 名前.T
    auto cli = Open(layout);
    ASSERT_TRUE(cli->Ok());
    CZpStrIdMap types{1ull << 60}, names{1ull << 61}, attrs{1ull << 62}, paths{1ull << 63};
    CLI::NodeMap sym, cls;
    // The last two stores are null: the class list pass alone doesn't need them for these rows.
    cli->AttachStores(&types, &names, &attrs, &paths, &sym, &cls, nullptr, nullptr);
    cli->MakeClassListInf();
    ZpSymNode n;
    ASSERT_TRUE(cli->FindNodeOfToken(0x02000002, n));
    EXPECT_STREQ(names.IdToStr(n.nameId), "名前.T");
    EXPECT_EQ((n.nameId >> 32) & 0x7FF, 7u);
    EXPECT_EQ(names.GetWidePrefixLength(n.nameId), 3);
}

// Namespace ids are handed out in sequence from kNameSpaceBase, those of referenced types first.
// CliMaxNameSpaceRefId is the last of these, so one comparison tells a referenced namespace from
// one used only by defined types.
TEST_F(CliTypes, NamespacesOfReferencedTypesComeFirst) {
    ASSERT_GT(cli->CliNameSpaceCount, 0u);
    ASSERT_GE(cli->CliMaxNameSpaceRefId, kNameSpaceBase);
    for (auto& [text, id] : cli->CliNameSpaceIdMap) {
        EXPECT_EQ(id >> 24, 0x40u);
        EXPECT_LT(id, kNameSpaceBase + cli->CliNameSpaceCount);
        ZpSymNode n;
        ASSERT_TRUE(cli->FindNodeOfToken(id, n)) << text;
        EXPECT_EQ(n.kind, 5);
        EXPECT_EQ(n.m_Id, kClassNodeBase + id);
    }
    // Every namespace of a TypeRef is a referenced one; Shapes.Core only defined types use.
    for (auto& [token, parent] : cli->CliRefParentMap)
        if ((parent >> 24) == 0x40) EXPECT_LE(parent, cli->CliMaxNameSpaceRefId) << std::hex << token;
    // If this namespace were numbered before the referenced ones were done, IsExternalToken would
    // take it for an external one.
    EXPECT_GT(cli->CliNameSpaceIdMap.at("Shapes.Core"), cli->CliMaxNameSpaceRefId);
    EXPECT_LE(cli->CliNameSpaceIdMap.at("System.Text"), cli->CliMaxNameSpaceRefId);
    uint32_t sb = 0x0100000B;  // System.Text.StringBuilder
    uint32_t text = cli->CliNameSpaceIdMap.at("System.Text"), system = cli->CliNameSpaceIdMap.at("System");
    // The parents form a chain from the type to "System.Text" and on to "System". classParents
    // repeats it with kClassNodeBase added to both sides.
    EXPECT_EQ(cli->CliRefParentMap.at(sb), text);
    EXPECT_EQ(cli->CliRefParentMap.at(text), system);
    EXPECT_TRUE(cli->IsExternalToken(text));
    EXPECT_FALSE(cli->IsExternalToken(cli->CliNameSpaceIdMap.at("Shapes.Core")));
    EXPECT_EQ(classParents.at(kClassNodeBase + sb), kClassNodeBase + text);
}

TEST_F(CliTypes, BaseReferencesAndRelations) {
    uint32_t circle = 0x02000010, shape = 0x0200000E;
    const auto& bases = cli->CliDerivedClessBaseClassMap.at(circle);
    ASSERT_EQ(bases.size(), 1u);
    // Base tokens carry marks in their top bits: 0x0200000E becomes 0x8200000E, and the referenced
    // 0x01000003 becomes 0xC1000003. The marks must be removed before the token is used to find a
    // table row.
    EXPECT_EQ(bases[0], shape | 0x80000000u);  // defined base: bit 31 only
    const auto& shapeBases = cli->CliDerivedClessBaseClassMap.at(shape);
    EXPECT_EQ(shapeBases[0], 0x01000003u | 0xC0000000u);  // System.Object: bits 31 and 30
    EXPECT_TRUE(cli->IsExternalToken(shapeBases[0]));
    // 0xDB000001 is TypeSpec token 0x1B000001 with both marks set.
    EXPECT_TRUE(cli->IsExternalToken(0xDB000001));
    EXPECT_TRUE(cli->IsExternalToken(0x01000003));
    EXPECT_FALSE(cli->IsExternalToken(circle));
    ZpSymNode baseNode;
    // A marked token has a node of its own, separate from the class node: its id is the marked
    // token without kClassNodeBase, and its name is that of the base.
    ASSERT_TRUE(cli->FindNodeOfToken(bases[0], baseNode));
    EXPECT_EQ(baseNode.kind, 10);
    EXPECT_EQ(baseNode.m_Id, uint64_t{bases[0]});
    EXPECT_STREQ(names.IdToStr(baseNode.nameId), "Shapes.Core.Shape");

    // Captures by reference, so after the second Build it searches the new list.
    auto has = [&](uint64_t a, uint64_t b) {
        for (const auto& r : relations)
            if (r.classId == a && r.baseClassId == b) return true;
        return false;
    };
    EXPECT_TRUE(has(kClassNodeBase + circle, kClassNodeBase + shape));
    // Referenced types hidden: Program, whose only base is referenced, stands alone.
    uint32_t program = 0x02000009;
    // A base id of 0 stands for a class without a visible base and keeps it in the list instead of
    // dropping it.
    EXPECT_TRUE(has(kClassNodeBase + program, 0));
    EXPECT_FALSE(has(kClassNodeBase + shape, kClassNodeBase + 0x01000003));
    for (const auto& r : relations) EXPECT_NE(r.classId, kClassNodeBase + 0x0100000B);

    // With this flag the hidden relation to System.Object appears, and referenced types such as
    // StringBuilder get entries of their own.
    Build(0x1);  // referenced types shown
    EXPECT_TRUE(has(kClassNodeBase + shape, kClassNodeBase + 0x01000003));
    bool refNode = false;
    for (const auto& r : relations) refNode |= r.classId == kClassNodeBase + 0x0100000B;
    EXPECT_TRUE(refNode);
}

TEST_F(CliTypes, ModuleAndAssemblyReferences) {
    ZpSymNode n;
    ASSERT_TRUE(cli->FindNodeOfToken(0x1A000001, n));
    EXPECT_EQ(n.kind, 72);
    EXPECT_STREQ(names.IdToStr(n.nameId), "libc");
    ASSERT_TRUE(cli->FindNodeOfToken(0x23000001, n));
    EXPECT_STREQ(names.IdToStr(n.nameId), "Lib");
    EXPECT_STREQ(attrs.IdToStr(n.attrId), "Ver.1.2.3.4,ja");
    ASSERT_TRUE(cli->FindNodeOfToken(0x23000002, n));
    EXPECT_STREQ(attrs.IdToStr(n.attrId), "Ver.4.0.0.0");
    EXPECT_EQ(cli->CliImplMethodMap.size(), 1u);
    // The map leads from a method token to the ModuleRef of the library it is imported from, here
    // "libc".
    EXPECT_EQ(cli->CliImplMethodMap.begin()->second, 0x1A000001u);
    EXPECT_FALSE(cli->FindNodeOfToken(0x06000001, n));  // members come later
}

TEST_F(CliTypes, TablePasses) {
    EXPECT_EQ(cli->CliNestedClassMap.size(), 6u);
    EXPECT_EQ(cli->CliNestedClassMap.at(0x0200000F), 0x0200000Eu);  // Shape.Nested
    ASSERT_EQ(cli->CliFieldRvaMap.size(), 1u);
    EXPECT_EQ(cli->CliFieldRvaMap.begin()->second, 0x4000u);
    // Event OnChanged: add, remove; properties Name, Radius, Size; Current of the iterator.
    uint32_t adds = 0, getters = 0;
    for (auto& [m, e] : cli->CliEventEventInstansMap.byMethod) {
        // Semantics 8 is an event's add method and 2 a property's getter; each comparison adds 1
        // when it holds.
        adds += e.semantics == 8;
        getters += e.semantics == 2;
    }
    EXPECT_EQ(adds, 1u);
    EXPECT_EQ(getters, 5u);
    // An entry is stored under its method and under its property or event, so both maps must grow
    // together.
    EXPECT_EQ(cli->CliEventEventInstansMap.byAssociation.size(), cli->CliEventEventInstansMap.byMethod.size());
    // The first row of a method wins.
    EXPECT_FALSE(cli->CliEventEventInstansMap.Insert(cli->CliEventEventInstansMap.byMethod.begin()->first, 1, 1));
}

TEST_F(CliTypes, TextsOverNodes) {
    std::string text;
    ASSERT_TRUE(cli->TokenOperandText(0x02000010, text, 0, nullptr));
    EXPECT_EQ(text, "Shapes.Core.Circle");
    ASSERT_TRUE(cli->TokenOperandText(0x0100000B, text, 0, nullptr));
    EXPECT_EQ(text, "System.Text.StringBuilder");
    ASSERT_TRUE(cli->TokenOperandText(0x00000001, text, 0, nullptr));
    EXPECT_EQ(text, "App.exe");
    // A user string: quoted, cached unquoted.
    const MetaHeap& us = *cli->m_pUserStringHeap;
    uint32_t clicked = 0;
    // Walks the heap entry by entry from offset 1, since offset 0 is the empty entry. An entry is
    // a compressed length and that many bytes: "clicked" has 7 * 2 + 1 = 15 bytes and one length
    // byte, so the next one begins 16 further on.
    for (uint32_t off = 1; off < us.size;) {
        std::u16string t;
        cli->GetUserString(off, t);
        if (t == u"clicked") clicked = off;
        uint32_t len, used;
        ASSERT_TRUE(DecodeCompressed(us.data + off, us.data + us.size, len, used));
        off += len + used;
    }
    ASSERT_NE(clicked, 0u);
    // A user string token is 0x70 in the top byte and the heap offset, not a row number, below it.
    ASSERT_TRUE(cli->TokenOperandText(0x70000000 | clicked, text, 0, nullptr));
    EXPECT_EQ(text, "\"clicked\"");
    EXPECT_EQ(cli->CliRefNameMap.at(0x70000000 | clicked), "clicked");
    // The heap size is the first offset outside the heap, so it must be refused.
    EXPECT_FALSE(cli->TokenOperandText(0x70000000 | us.size, text, 0, nullptr));
    EXPECT_FALSE(cli->TokenOperandText(0x2B000001, text, 0, nullptr));

    // MemberRef texts: the parent's text, or its token in brackets.
    uint32_t sig, parent, prefix;
    ASSERT_TRUE(cli->MemberFullText(0x0A000001, text, sig, parent, prefix));
    // prefix is the position just after "::", where the member's own name begins.
    EXPECT_EQ(text.substr(prefix - 2, 2), "::");
    EXPECT_EQ(text.find("::"), prefix - 2);
    // A row past the table still succeeds, with only the separator as text. A token that isn't a
    // MemberRef fails.
    ASSERT_TRUE(cli->MemberFullText(0x0A0000FF, text, sig, parent, prefix));
    EXPECT_EQ(text, "::");
    EXPECT_FALSE(cli->MemberFullText(0x02000001, text, sig, parent, prefix));
}

TEST_F(CliTypes, AccessorModifiers) {
    // Nodes of the accessors stand in for the member pass.
    struct Case {
        const char* attr;
        const char* text;
    } cases[] = {
        {"public virtual hidebysig", "public virtual"},
        {"public", "public "},
        {"private static", "static"},
        {"protected internal", "protected internal "},
        {"family abstract", "abstract"},
    };
    for (const Case& c : cases) {
        uint32_t method = 0x06000001, prop = 0x17000009;
        // Empties the map filled by the passes, so the property has exactly one accessor and its
        // attributes alone decide the text.
        cli->CliEventEventInstansMap = {};
        cli->CliEventEventInstansMap.Insert(method, prop, 2);
        ZpSymNode n;
        cli->MakeSymNode(n, method, 66, c.attr, "X::get_P()", "int", 3, 0, 0);
        std::string text;
        ASSERT_TRUE(cli->AccessorModifierText(prop, text));
        EXPECT_EQ(text, c.text);
        // The same entry, with semantics 2, also answers what the method is: kind 70, a getter of
        // the property with flag 128, and no accessor of an event.
        uint32_t kind = 0, p = 0, flag = 0;
        EXPECT_TRUE(cli->GetAccessorKind(method, kind));
        EXPECT_EQ(kind, 70u);
        EXPECT_TRUE(cli->GetPropertyOfAccessor(method, p, flag));
        EXPECT_EQ(p, prop);
        EXPECT_EQ(flag, 128u);
        EXPECT_FALSE(cli->GetEventOfAccessor(method, p, flag));
    }
    std::string text;
    // A property that no accessor in the map belongs to has no modifier text.
    EXPECT_FALSE(cli->AccessorModifierText(0x17000001 + 50, text));
}

TEST_F(CliTypes, EventPairedWithItsField) {
    ZpSymNode n;
    // The field and the event share nothing but their full name, which is what links them; a field
    // without such an event gives 0.
    cli->MakeSymNode(n, 0x04000099, 69, "", "Shapes.Core.Shape::OnChanged", "", 18, 0, 0);
    cli->MakeSymNode(n, 0x14000001, 71, "", "Shapes.Core.Shape::OnChanged", "", 18, 0, 0);
    EXPECT_EQ(cli->GetEventOfField(0x04000099), 0x14000001u);
    EXPECT_EQ(cli->GetEventOfField(0x04000001), 0u);
    cli->MakeSymNode(n, 0x06000099, 66, "", "Shapes.Core.Changed::Invoke(object,int)", "void", 21, 0, 0);
    EXPECT_TRUE(cli->IsInvokeMethod(0x06000099));
    // The method name must be "Invoke" as a whole; one that merely begins with it doesn't count.
    cli->MakeSymNode(n, 0x06000098, 66, "", "Shapes.Core.Changed::Invoker()", "void", 21, 0, 0);
    EXPECT_FALSE(cli->IsInvokeMethod(0x06000098));
}

}  // namespace
