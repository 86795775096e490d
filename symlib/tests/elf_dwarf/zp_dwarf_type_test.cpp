// Type texts, attribute pieces and naming rules: the pure rules as tables,
// and entry chains no compiler here writes, made with the test ELF/DWARF
// writer (reference cycles, RL78 address classes, member-function names).
#include <gtest/gtest.h>

#include "support/dwarf_test_util.h"
#include "zp_dwarf_symbols_test_util.h"
#include "zp_dwarf_type_convert.h"

namespace {

// Numbering starts at 1 because code 0 is the null entry that ends a list of children. The last
// code is 17, which leaves 99 free for the tests that need an undeclared code.
enum : uint64_t {
    kCu = 1, kBase, kBaseNoEnc, kConst, kPtr, kPtrVoid, kTypedef, kArrayEmpty, kVar, kVarSpec, kStruct, kMethod,
    kTmplParam, kMember, kPtrClass, kVarLinkage, kInlineOrigin,
};

// A row holds the code, the DWARF tag, whether children follow, and the attribute and form pairs.
// An entry's values must be written in exactly this order and width: kBase takes an inline string,
// an encoding byte and a size byte, hence Str("int").U8(5).U8(4). Form 0x19 takes no bytes, so a
// kMethod entry is complete after its name.
std::string Abbrevs() {
    return dw::AbbrevTable({
        {kCu, 0x11, true, {{0x03, 0x08}, {0x13, 0x0b}, {0x25, 0x08}}},
        {kBase, 0x24, false, {{0x03, 0x08}, {0x3e, 0x0b}, {0x0b, 0x0b}}},
        {kBaseNoEnc, 0x24, false, {{0x0b, 0x0b}}},
        {kConst, 0x26, false, {{0x49, 0x13}}},
        {kPtr, 0x0f, false, {{0x49, 0x13}}},
        {kPtrVoid, 0x0f, false, {}},
        {kTypedef, 0x16, false, {{0x03, 0x08}, {0x49, 0x13}}},
        {kArrayEmpty, 0x01, false, {{0x49, 0x13}}},
        {kVar, 0x34, false, {{0x03, 0x08}, {0x49, 0x13}, {0x02, 0x18}}},
        {kVarSpec, 0x34, false, {{0x47, 0x13}, {0x02, 0x18}}},
        {kStruct, 0x13, true, {{0x03, 0x08}, {0x0b, 0x0b}}},
        {kMethod, 0x2e, false, {{0x03, 0x08}, {0x3c, 0x19}}},
        {kTmplParam, 0x2f, false, {{0x49, 0x13}}},
        {kMember, 0x0d, false, {{0x03, 0x08}, {0x49, 0x13}, {0x38, 0x0b}}},
        {kPtrClass, 0x0f, false, {{0x33, 0x0b}, {0x49, 0x13}}},
        {kVarLinkage, 0x34, false, {{0x6e, 0x08}, {0x49, 0x13}, {0x02, 0x18}}},
        {kInlineOrigin, 0x2e, false, {{0x31, 0x13}}},
    });
}

// Entries written one after another into one unit at .debug_info offset 0;
// references are patched once their targets are written.
struct UnitWriter {
    dw::Unit u{false, 4, 0, 4};
    std::vector<std::pair<size_t, std::string>> patches;  // ref4 position -> target label
    // With the unit at offset 0, one number serves both as the unit-relative reference and as the
    // offset the tests ask the reader for.
    std::map<std::string, uint32_t> labels;

    // Writes just the abbreviation code; the caller must follow it with the values the code's row
    // declares, or the entries after it are misread.
    uint32_t Begin(uint64_t code, const std::string& label = "") {
        const uint32_t off = static_cast<uint32_t>(u.body.size());
        if (!label.empty()) labels[label] = off;
        u.body.Uleb(code);
        return off;
    }
    UnitWriter& Str(const std::string& s) {
        u.body.Str(s);
        return *this;
    }
    UnitWriter& U8(uint64_t v) {
        u.body.U8(v);
        return *this;
    }
    // Leaves four zero bytes and notes their position, so an entry can refer to a label that comes
    // later, as c1 does to c2 in the cycle test.
    UnitWriter& Ref(const std::string& target) {
        patches.emplace_back(u.body.size(), target);
        u.body.U32(0);
        return *this;
    }
    // A location expression: its length 5, then the one-byte operation 0x03 (address) and the four
    // address bytes.
    UnitWriter& Addr(uint32_t a) {
        u.body.Uleb(5).U8(0x03).U32(a);
        return *this;
    }
    // Writes the null entry that closes a list of children. Entries whose row says true need it,
    // here kCu and kStruct; Write adds the one for the unit.
    void End() { u.body.U8(0); }
    std::string Finish() {
        // Must come before the unit's bytes are taken. A reference to a label that was not written
        // throws from labels.at instead of leaving a zero reference.
        for (const auto& [at, target] : patches) u.body.PatchN(at, labels.at(target), 4);
        return u.Finish();
    }
};

// Owns the written file together with its reader, and can be moved but not copied. The labels in
// at give the offsets for asking the reader about an entry.
struct Written {
    std::unique_ptr<WrittenElf> w;
    std::map<std::string, uint32_t> at;
    CZpElfDwarf& operator*() { return w->r(); }
    CZpElfDwarf* operator->() { return &w->r(); }
    std::string Name(uint64_t id) {
        const char* t = id ? w->elf->names.IdToStr(id) : nullptr;
        return t ? t : "";
    }
};

// A unit of the given language whose entries body() writes; analysed up to
// the symbols unless analyse is false.
template <class F>
Written Write(int language, F body, uint16_t machine = 62, bool analyse = true) {
    UnitWriter uw;
    uw.Begin(kCu);
    // Follows the kCu row: name, language byte, producer.
    uw.Str("t.c").U8(static_cast<uint64_t>(language)).Str("GNU C 12");
    body(uw);
    uw.End();
    Written out;
    out.at = uw.labels;
    out.w = std::make_unique<WrittenElf>(DwarfElf(false, false, Abbrevs(), uw.Finish(), std::string(1, '\0'), machine));
    ZpResetSourceNumbering();
    out.w->elf->Analyse();
    out->CheckDwarfSections(0);
    // Tests that expect this step to fail pass analyse as false and call it themselves inside
    // CodeOf, since an error raised here would leave Write before there is an object to test.
    if (analyse) out->MakeSymbolNodes();
    return out;
}

// Drops the qualifiers and the success flag of MakeTypeText, so a test that cares about either has
// to call the reader directly. An unknown label throws.
std::string TypeText(Written& w, const std::string& label, uint64_t* size = nullptr) {
    std::string text, quals;
    uint64_t s = 0;
    w->MakeTypeText(w.at.at(label), text, quals, s);
    if (size) *size = s;
    return text;
}

}  // namespace

TEST(DwarfTypeRules, BaseTypeTexts) {
    struct Row {
        int64_t encoding;
        const char* name;
        uint64_t size;
        bool signedChar;
        const char* text;
    };
    // The encodings are DWARF's base type codes. Name and size can overrule them: encoding 5 named
    // "char" with size 2 reads "wchar_t", and encoding 4 without a name but with size 4 reads
    // "float".
    const Row rows[] = {
        {-1, "int", 4, false, ""},
        {0, "x", 0, false, "void"},
        {2, "_Bool", 1, false, "bool"},
        {4, "float", 4, false, "float"},
        {4, "double", 8, false, "double"},
        {4, "long double", 16, false, "long double"},
        {4, "", 4, false, "float"},
        {4, "short float", 2, false, "harf float"},
        {5, "long long int", 8, false, "long long"},
        {5, "long int", 8, false, "long"},
        {5, "short int", 2, false, "short"},
        {5, "char", 2, false, "wchar_t"},
        {5, "int", 4, false, "int"},
        {6, "char", 1, false, "signed char"},
        {6, "char", 1, true, "char"},
        {6, "wchar", 2, true, "wchar_t"},
        {7, "long unsigned int", 8, false, "unsigned long"},
        {7, "long long unsigned int", 8, false, "unsigned long long"},
        {7, "size_t", 8, false, "t_size"},
        {7, "unsigned int", 4, false, "unsigned int"},
        {8, "unsigned char", 1, false, "unsigned char"},
        {8, "char", 1, true, "char"},
        {16, "", 2, false, "char"},
        {16, "char16_t", 2, false, "char16_t"},
        {0x80, "fract", 2, false, "fract"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ZpBaseTypeText(r.encoding, r.name, r.size, r.signedChar), r.text) << r.encoding << " " << r.name;
}

TEST(DwarfTypeRules, MemberPositionsAndWords) {
    struct Row {
        ZpMemberPosition pos;
        bool targets;
        const char* text;
    };
    // A negative bit offset is raised by whole 16-bit units and the byte offset grows to match: at
    // +4, -5 becomes 11 with 4 + 2 = 6, and -20 becomes 12 with 4 + 4 = 8. With targets false just
    // the bit part is left, so a plain member gives an empty text.
    const Row rows[] = {
        {{true, 4, true, 3, true, 4}, true, "+4,b3(4 byte)"},
        {{true, 4, true, 3, true, 4}, false, "b3"},
        {{true, 8, false, 0, false, 0}, true, "+8"},
        {{true, 8, false, 0, false, 0}, false, ""},
        {{true, 4, true, -5, true, 4}, true, "+6,b11(4 byte)"},
        {{true, 4, true, -20, false, 0}, true, "+8,b12"},
    };
    for (const Row& r : rows) {
        std::string text;
        ZpAppendMemberLocationText(r.pos, r.targets, text);
        EXPECT_EQ(text, r.text);
    }
    // The comma appears only when the text already holds something. Kind 0 adds nothing, which is
    // why the second text starts directly with the wording for kind 2.
    std::string attr = "static";
    ZpAppendInlineText(3, attr);
    EXPECT_EQ(attr, "static,declared-inlined");
    std::string none;
    ZpAppendInlineText(0, none);
    ZpAppendInlineText(2, none);
    EXPECT_EQ(none, "declared-no-inlined");
    // The form picks the notation: an address form (0x01) prints in hex, a one-byte constant
    // (0x0b) in decimal.
    EXPECT_EQ(ZpDefaultValueText(0x01, 0x2000, 4), "default value=0x2000");
    EXPECT_EQ(ZpDefaultValueText(0x0b, 7, 4), "default value=7");
}

TEST(DwarfNameRules, LengthPrefixAndTaskingTexts) {
    std::string out;
    EXPECT_TRUE(ZpSkipLengthPrefix("3foo", out));
    EXPECT_EQ(out, "foo");
    // A number far beyond any integer is passed over all the same.
    EXPECT_TRUE(ZpSkipLengthPrefix("123456789012345678901234567890bar", out));
    EXPECT_EQ(out, "bar");
    // A text that does not start with a digit is refused, and so is a null pointer.
    EXPECT_FALSE(ZpSkipLengthPrefix("_Z3foov", out));
    EXPECT_FALSE(ZpSkipLengthPrefix(nullptr, out));

    struct Row {
        const char* text;
        bool variable;
        // The expected return value; result is compared only where this is true, so a refused text
        // may be left in any state.
        bool named;
        const char* result;
    };
    // "f(int)::counter" is refused as a variable but accepted otherwise. The parentheses of
    // "(anonymous namespace)" must not be mistaken for a parameter list.
    const Row rows[] = {
        {"(anonymous namespace)::counter", true, true, "(anonymous namespace)::counter"},
        {"f(int)::counter", true, false, ""},
        {"S::get() const::cache", true, false, ""},
        {"f(int)::counter", false, true, "f(int)::counter"},
        {"_INTERNAL_12_a_c_0f::value", false, true, "value"},
        {"vtable for Shape", false, false, ""},
        {"string literal", false, false, ""},
        {"Shape::area() const", false, true, "Shape::area() const"},
    };
    for (const Row& r : rows) {
        // A fresh copy for each row, because the call rewrites its argument in place.
        std::string text = r.text;
        EXPECT_EQ(ZpTaskingDemangledName(text, r.variable), r.named) << r.text;
        if (r.named) {
            EXPECT_EQ(text, r.result) << r.text;
        }
    }
    std::string rewritten;
    bool demangle = false;
    // With the second argument true the "__SO__" prefix gives way to "_Z" and demangling is asked
    // for; with false, below, the same name comes back unchanged and without that request.
    EXPECT_TRUE(ZpTaskingPlainName("__SO__5Shape", true, rewritten, demangle));
    EXPECT_TRUE(demangle);
    EXPECT_EQ(rewritten, "_Z5Shape");
    EXPECT_FALSE(ZpTaskingPlainName("__Shape_type_info", false, rewritten, demangle));
    EXPECT_TRUE(ZpTaskingPlainName("__SO__5Shape", false, rewritten, demangle));
    EXPECT_FALSE(demangle);
    EXPECT_EQ(rewritten, "__SO__5Shape");
}

// Chains of type entries no compiler of the fixtures writes.
TEST(DwarfTypeWriter, TypeTexts) {
    // The longest chain runs tcp, cpchar, pchar, char. None of the pointer entries carries a size
    // attribute, so the sizes expected below cannot have been read from them.
    Written w = Write(2, [](UnitWriter& u) {
        u.Begin(kBase, "uint");
        u.Str("unsigned int").U8(7).U8(4);
        u.Begin(kBase, "size");
        u.Str("size_t").U8(7).U8(4);
        u.Begin(kBase, "char");
        u.Str("char").U8(8).U8(1);
        u.Begin(kBaseNoEnc, "noenc");
        u.U8(6);
        u.Begin(kArrayEmpty, "open");
        u.Ref("uint");
        u.Begin(kPtrVoid, "voidp");
        u.Begin(kPtr, "pchar");
        u.Ref("char");
        u.Begin(kConst, "cpchar");
        u.Ref("pchar");
        u.Begin(kTypedef, "tcp");
        u.Str("name_t").Ref("cpchar");
    });
    uint64_t size = 0;
    EXPECT_EQ(TypeText(w, "size", &size), "t_size");
    // An entry with neither name nor encoding reads as void, yet its written size of 6 is still
    // passed on.
    EXPECT_EQ(TypeText(w, "noenc", &size), "void");
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(TypeText(w, "open", &size), "unsigned int[]");
    EXPECT_EQ(TypeText(w, "voidp", &size), "void*");
    EXPECT_EQ(size, 4u);
    // A typedef's own name ends the text, while the size still comes from the pointer behind it.
    EXPECT_EQ(TypeText(w, "tcp", &size), "name_t");
    EXPECT_EQ(size, 4u);
    std::string plain;
    EXPECT_TRUE(w->MakePlainTypeText(w.at.at("cpchar"), plain));
    // The const entry lies outside the pointer, so the word follows the star. Encoding 8 named
    // "char" reads "unsigned char" here because the signed char rule is off.
    EXPECT_EQ(plain, "unsigned char* const");
    std::string none, quals;
    // Offset 0 is the unit's header and cannot be an entry, so it stands for no type.
    EXPECT_FALSE(w->MakeTypeText(0, none, quals, size));
}

// Two entries naming each other end the walk at the repeat instead of
// looping: types, specifications and inline origins.
TEST(DwarfTypeWriter, ReferenceCyclesEnd) {
    Written w = Write(2, [](UnitWriter& u) {
        u.Begin(kConst, "c1");
        u.Ref("c2");
        u.Begin(kConst, "c2");
        u.Ref("c1");
        u.Begin(kVar, "v");
        u.Str("v").Ref("c1").Addr(0x1010);
        u.Begin(kVarSpec, "x");
        u.Ref("y").Addr(0x1020);
        u.Begin(kVarSpec, "y");
        u.Ref("x").Addr(0x1024);
        u.Begin(kInlineOrigin, "f");
        u.Ref("g");
        u.Begin(kInlineOrigin, "g");
        u.Ref("f");
    });
    uint64_t size = 0;
    // The walk takes c1, then c2, meets c1 again and ends as if no type followed: void, with one
    // const from each entry.
    EXPECT_EQ(TypeText(w, "c1", &size), "void const const");
    const auto v = w->SymNodes().find(w.at.at("v"));
    ASSERT_NE(v, w->SymNodes().end());
    // x and y have no name of their own and refer only to each other, so no symbol is stored for
    // either, although both have an address.
    EXPECT_FALSE(w->SymNodes().count(w.at.at("x")));
    EXPECT_FALSE(w->SymNodes().count(w.at.at("y")));
    die_info die;
    // The queries from here on are asked one by one, because the symbol step passing does not show
    // that each of them ends on a cycle.
    ASSERT_TRUE(w->ReadDie(die, w.at.at("x")));
    EXPECT_FALSE(w->IsExternalDie(die));
    EXPECT_FALSE(w->IsArtificialDie(die));
    ZpDieDecl decl;
    EXPECT_FALSE(w->GetDieName(die, decl));
    w->GetDieDecl(die, decl);
    // File 0 means that no declaration was found along the chain.
    EXPECT_EQ(decl.file, 0u);
    ASSERT_TRUE(w->ReadDie(die, w.at.at("f")));
    EXPECT_EQ(w->GetInlineKind(die), 0u);
    ZpSymNode node;
    EXPECT_FALSE(w->SetNodeTypeInfo(die, node, false, nullptr));
}

// RL78 pointer sizes by address class and producer; neither producer ends
// the reading with -2983.
TEST(DwarfTypeWriter, Rl78AddressClasses) {
    // The variable v points to p10, so the symbol step has to work out the size of a pointer with
    // an address class.
    auto body = [](UnitWriter& u) {
        u.Begin(kBase, "int");
        u.Str("int").U8(5).U8(2);
        u.Begin(kPtrClass, "p10");
        u.U8(10).Ref("int");
        u.Begin(kPtrClass, "p3");
        u.U8(3).Ref("int");
        u.Begin(kVar, "v");
        u.Str("v").Ref("p10").Addr(0x1010);
    };
    // Machine 197 is RL78. The symbol step is held back so that its error can be caught on the
    // next line.
    Written w = Write(2, body, 197, false);
    EXPECT_EQ(CodeOf([&] { w->MakeSymbolNodes(); }), -2983);
    uint64_t size = 0;
    // The producer flags are set by hand, one at a time, on the same reader. Under both of them
    // class 10 gives 2 bytes and class 3 gives 4.
    w->m_iar = true;
    TypeText(w, "p10", &size);
    EXPECT_EQ(size, 2u);
    TypeText(w, "p3", &size);
    EXPECT_EQ(size, 4u);
    w->m_iar = false;
    w->m_renesas = true;
    TypeText(w, "p3", &size);
    EXPECT_EQ(size, 4u);
    TypeText(w, "p10", &size);
    EXPECT_EQ(size, 2u);
    // Elsewhere the address class gives no size.
    Written x86 = Write(2, body, 62);
    TypeText(x86, "p10", &size);
    // TypeText writes the size on every call, so this 0 is an answer and not a leftover of the 2
    // above.
    EXPECT_EQ(size, 0u);
}

// C++ names gcc never writes: member functions named through their class or
// their scope, template names completed from the type scope, and a linkage
// name with a leading number too large for any integer.
TEST(DwarfNameWriter, CppNames) {
    // Language 4 is C++ and 2, used by most other tests here, is C.
    Written w = Write(4, [](UnitWriter& u) {
        u.Begin(kBase, "int");
        u.Str("int").U8(5).U8(4);
        u.Begin(kStruct, "shape");
        u.Str("Shape").U8(4);
        u.Begin(kMethod, "area");
        u.Str("area");
        u.End();
        u.Begin(kStruct, "foo");
        u.Str("Foo").U8(4);
        // The unnamed template parameter is what completes "Foo" to "Foo<int>" further down.
        u.Begin(kTmplParam);
        u.Ref("int");
        u.Begin(kMember, "val");
        u.Str("val").Ref("int").U8(0);
        u.End();
        u.Begin(kVarLinkage, "big");
        u.Str("123456789012345678901234567890big").Ref("int").Addr(0x1010);
    });
    die_info die;
    ASSERT_TRUE(w->ReadDie(die, w.at.at("area")));
    std::string name;
    // The two ways to the name spell an empty parameter list differently: this one walks out from
    // the entry and gives "()", while the one given the class offset gives "(void)".
    ASSERT_TRUE(w->GetQualifiedFunctionName(die, name));
    EXPECT_EQ(name, "Shape::area()");
    ASSERT_TRUE(w->GetMemberFunctionName(die, w.at.at("shape"), name));
    EXPECT_EQ(name, "Shape::area(void)");
    // The name kept for the entry is the "(void)" spelling, not the one from
    // GetQualifiedFunctionName.
    EXPECT_EQ(w.Name(w->CachedNameId(w.at.at("area"))), "Shape::area(void)");

    ZpClassInf* foo = nullptr;
    // A class id is the entry's offset with the kZpClassIdBase bits set, so the bare offset would
    // not do here.
    ASSERT_TRUE(w->GetClassInf(w.at.at("foo") | kZpClassIdBase, foo));
    EXPECT_EQ(foo->fullName, "Foo<int>");
    ZpSymNode big;
    ASSERT_TRUE(w->GetSymNodeById(w.at.at("big"), big));
    // All 30 digits in front are skipped, although their value fits no integer type.
    EXPECT_EQ(w.Name(big.nameId), "big");
}

// A reading error of the entry reader ends the symbol step with its code.
TEST(DwarfTypeWriter, ReadingErrorsPassThrough) {
    Written w = Write(
        2,
        [](UnitWriter& u) {
            u.Begin(kBase, "int");
            u.Str("int").U8(5).U8(4);
            // Code 99 has no row in Abbrevs, so the reader cannot know which attributes follow.
            u.Begin(99);
        },
        62, false);
    EXPECT_EQ(CodeOf([&] { w->MakeSymbolNodes(); }), -2504);
}

// The symbol step keeps each type's text: a kept text is the text made
// afresh, also when the char rule or the unit's language changed between
// two asks, for each kind of link in a type chain.
TEST(DwarfTypeWriter, KeptTypeTextsAreTheTextsMadeAfresh) {
    Written w = Write(2, [](UnitWriter& u) {
        u.Begin(kBase, "schar");
        u.Str("char").U8(6).U8(1);
        u.Begin(kBase, "uint");
        u.Str("unsigned int").U8(7).U8(4);
        u.Begin(kPtr, "pchar");
        u.Ref("schar");
        u.Begin(kConst, "cpchar");
        u.Ref("pchar");
        u.Begin(kTypedef, "tcp");
        u.Str("name_t").Ref("cpchar");
        u.Begin(kArrayEmpty, "open");
        u.Ref("pchar");
        u.Begin(kPtrVoid, "voidp");
        u.Begin(kStruct, "st");
        u.Str("_Z2stv").U8(8);
        u.Begin(kMember, "m");
        u.Str("x").Ref("uint").U8(0);
        u.End();
        u.Begin(kPtr, "pst");
        u.Ref("st");
    });
    // Switched on by hand because the symbol step has already run inside Write. Without it both
    // texts below would be made afresh and the comparison would prove nothing.
    w->m_dsym.keepTypeTexts = true;
    const char* labels[] = {"schar", "uint", "pchar", "cpchar", "tcp", "open", "voidp", "st", "pst"};
    // The second round repeats the first, so it can be answered from kept texts. After that one
    // setting changes per round, and the last round returns to the first rule, so a text kept
    // under another rule would show up as a difference.
    const struct {
        bool signedChar;
        int language;
    } rules[] = {{false, 2}, {false, 2}, {true, 2}, {true, 3}, {false, 3}, {false, 2}};
    std::set<std::string> seen;
    for (const auto& r : rules)
        for (const char* label : labels) {
            SCOPED_TRACE(std::string(label) + (r.signedChar ? " signed" : " unsigned") + " language " +
                         std::to_string(r.language));
            w->SetSignedChar(r.signedChar);
            w->m_dsym.language = r.language;
            std::string kept, keptQuals, fresh, freshQuals;
            // The two sizes start out different, so a call that reports success without setting
            // its size fails the comparison.
            uint64_t keptSize = 1, freshSize = 2;
            EXPECT_TRUE(w->MakeTypeText(w.at.at(label), kept, keptQuals, keptSize));
            // ComposeTypeText builds the text without the kept ones, which makes it the reference
            // for MakeTypeText.
            EXPECT_TRUE(w->ComposeTypeText(w.at.at(label), fresh, freshQuals, freshSize));
            EXPECT_EQ(kept, fresh);
            EXPECT_EQ(keptQuals, freshQuals);
            EXPECT_EQ(keptSize, freshSize);
            seen.insert(kept);
        }
    // The rules do change the texts.
    EXPECT_TRUE(seen.count("char") && seen.count("signed char")) << seen.size();
    // Shows that texts were in fact kept, so the equal results above were not all fresh ones.
    EXPECT_FALSE(w->m_dsym.typeTexts.empty());
}

// The symbol step keeps the last link it read: links read in turn give each
// its own entry, and a link that failed to read fails again when asked
// again rather than giving what was kept.
TEST(DwarfNameWriter, KeptLinkIsTheLinkAskedAndAFailedOneFailsAgain) {
    Written w = Write(
        2,
        [](UnitWriter& u) {
            u.Begin(kMethod, "fx");
            u.Str("fx");
            u.Begin(kMethod, "fy");
            u.Str("fy");
            u.Begin(kInlineOrigin, "ax");
            u.Ref("fx");
            u.Begin(kInlineOrigin, "ay");
            u.Ref("fy");
            u.Begin(kInlineOrigin, "abad");
            u.Ref("bad");
            // The label lets abad refer to an entry that cannot be read. It stands last because
            // nothing behind it could be reached by reading on, and it is why the symbol step is
            // not run.
            u.Begin(99, "bad");
        },
        62, false);
    w->m_dsym.keepTypeTexts = true;
    // ax, ay and abad have no name attribute, so a name can come only through the link, which is
    // the read under test.
    auto nameOf = [&](const char* label) {
        die_info die;
        w->read_full_die(die, w.at.at(label));
        ZpDieDecl decl;
        w->GetDieName(die, decl);
        return w.Name(decl.nameId);
    };
    // The order covers both cases: ay twice in a row may use the kept link, while each switch
    // between ax and ay must replace it.
    for (const char* label : {"ax", "ay", "ay", "ax", "ay"}) EXPECT_EQ(nameOf(label), label[1] == 'x' ? "fx" : "fy") << label;
    // The second round is the point: had the failed read been kept as the last link, it would
    // return without an error.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(CodeOf([&] { nameOf("abad"); }), -2504) << i;
    // A good link still reads after the failures, so they leave nothing behind that blocks it.
    EXPECT_EQ(nameOf("ax"), "fx");
}
