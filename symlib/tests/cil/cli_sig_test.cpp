// Signature texts, constants, flag texts and token texts over blobs of our
// own, the mcs fixtures and writer-made metadata.
#include "cil/cli_sig.h"
#include "cil/cli_texts.h"
#include "support/cli_meta_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace cli_test;

// TypeDefOrRefOrSpecEncoded values of App.exe's rows.
constexpr uint8_t kStringBuilderRef = (0x0B << 2) | 1;  // System.Text.StringBuilder
// The low two bits pick the table (0 TypeDef, 1 TypeRef, 2 TypeSpec) and the rest is the row, so
// TypeRef row 12 gives 0x31. A value below 0x80 takes a single byte in a blob, which lets the
// tests place it there as it stands.
constexpr uint8_t kFuncRef = (0x0C << 2) | 1;           // System.Func`2
// The value is 0x44, for token 0x02000011, the row whose "<T>" is looked up in
// FixtureConstantsAndGenericParameters.
constexpr uint8_t kBoxDef = (0x11 << 2) | 0;            // Shapes.Core.Box`1

// gtest builds a new fixture object per test, so map entries added by one test don't reach the
// next.
class CliSig : public ::testing::Test {
protected:
    void SetUp() override {
        cli = LoadCsFixture("App.exe");
        ASSERT_TRUE(cli && cli->Ok());
        // Both maps must be filled before names are asked for: generic definitions take their
        // "<T>" from the first, and nested types their enclosing classes from the second.
        cli->MakeGenericParamTexts();
        cli->MakeNestedClassMap();
    }
    // Decodes `blob`; the text, or "FAIL" with the text left as "<was>".
    std::string Decode(const Bytes& blob, std::vector<std::string>* cls = nullptr,
                       std::vector<std::string>* mth = nullptr, size_t* used = nullptr) {
        // AppendTypeSigText moves p forward through the blob, so its distance from the start gives
        // the number of bytes consumed.
        const uint8_t* p = blob.data();
        uint32_t tok = 0;
        // The seed shows two things at once: decoding appends rather than replaces, and a failed
        // decode leaves the text as it was.
        std::string text = "<was>";
        bool ok = cli->AppendTypeSigText(p, blob.data() + blob.size(), tok, text, cls, mth);
        if (used) *used = static_cast<size_t>(p - blob.data());
        if (!ok) return text == "<was>" ? "FAIL" : "FAIL changed " + text;
        // Cuts the five characters of "<was>" off again.
        return text.substr(5);
    }
    std::unique_ptr<CLI> cli;
};

// Rows marked prefixesFail are also decoded at every shorter length. Generic instances are left
// out of that because a missing argument doesn't make them fail, as GenericArgumentsThatFail
// shows. In the last row 0x80 0xFD is a two-byte compressed number, 0xFD, which is row 0x3F with
// tag 1.
TEST_F(CliSig, TypeTexts) {
    struct Case {
        Bytes blob;
        const char* text;
        bool prefixesFail;
    } cases[] = {
        {{0x1D, 0x08}, "int[]", true},
        {{0x0F, 0x03}, "char*", true},
        {{0x18}, "(native)int", true},
        {{0x19}, "(native)uint", true},
        {{0x07}, "unsigned short", true},
        {{0x0B}, "ulong", true},
        {{0x1C}, "object", true},
        {{0x16}, "ref", true},
        {{0x14, 0x08, 0x02, 0x00, 0x00}, "int[,]", true},
        {{0x14, 0x08, 0x02, 0x02, 0x05, 0x03, 0x02, 0x00, 0x00}, "int[0...5,0...3]", true},
        {{0x14, 0x08, 0x02, 0x01, 0x00, 0x01, 0x7D}, "int[-2...,]", true},  // signed bound -2, size 0
        {{0x14, 0x13, 0x00, 0x01, 0x00, 0x00}, "[]", true},  // arrays give their element no context
        {{0x12, kStringBuilderRef}, "System.Text.StringBuilder", true},
        {{0x11, kStringBuilderRef}, "System.Text.StringBuilder", true},
        {{0x1D, 0x1D, 0x0F, 0x0E}, "string*[][]", true},
        {{0x15, 0x12, kFuncRef, 0x02, 0x08, 0x0E}, "System.Func`2<int,string>", false},
        {{0x15, 0x12, kBoxDef, 0x01, 0x13, 0x00}, "Shapes.Core.Box`1<T>", false},
        {{0x12, 0x80, 0xFD}, "FAIL", false},  // TypeRef row 0x3F does not exist
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Decode(c.blob), c.text);
        if (!c.prefixesFail) continue;
        // Starts at length 0, so the empty blob has to fail too.
        for (size_t n = 0; n < c.blob.size(); ++n) {
            Bytes prefix(c.blob.begin(), c.blob.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_EQ(Decode(prefix), "FAIL") << n;
        }
    }
}

// The element type and its token must decode, but the arguments are best effort: the call still
// succeeds when one of them is bad.
TEST_F(CliSig, GenericArgumentsThatFail) {
    // An argument that does not decode adds nothing, not even its comma.
    EXPECT_EQ(Decode({0x15, 0x12, kFuncRef, 0x02, 0x08, 0x12, 0x80, 0xFD}), "System.Func`2<int>");
    // The bad argument has consumed its three bytes, so 0x0E is read as the second argument. The
    // comma belongs to the second argument and is written although nothing stands before it.
    EXPECT_EQ(Decode({0x15, 0x12, kFuncRef, 0x02, 0x12, 0x80, 0xFD, 0x0E}), "System.Func`2<,string>");
    // A count past the blob: the loop stops at its end.
    EXPECT_EQ(Decode({0x15, 0x12, kFuncRef, 0xDF, 0xFF, 0xFF, 0xFF, 0x08}), "System.Func`2<int>");
    // Referenced generic types lend no names: VAR adds nothing without a context.
    EXPECT_EQ(Decode({0x15, 0x12, kFuncRef, 0x01, 0x13, 0x00}), "System.Func`2<>");
}

// VAR (0x13) looks its index up in the class context and MVAR (0x1E) in the method context. A null
// context gives empty text, while an index past the names gives a placeholder.
TEST_F(CliSig, GenericContexts) {
    std::vector<std::string> cls = {"T", "U"};
    EXPECT_EQ(Decode({0x13, 0x01}, &cls), "U");
    EXPECT_EQ(Decode({0x13, 0x02}, &cls), "!2");
    // Asking for index 2 of a two-name list appends the placeholder to the caller's vector. The
    // context is therefore an in-out argument, and its size can change during decoding.
    ASSERT_EQ(cls.size(), 3u);
    EXPECT_EQ(cls[2], "!2");
    EXPECT_EQ(Decode({0x13, 0x02}, &cls), "!2");
    EXPECT_EQ(cls.size(), 3u);  // taken from the context the second time
    std::vector<std::string> mth;
    // An empty context is not the same as a null one: here it yields the placeholder "!!0", while
    // the null context below yields nothing.
    EXPECT_EQ(Decode({0x1E, 0x00}, nullptr, &mth), "!!0");
    EXPECT_EQ(Decode({0x1E, 0x00}, nullptr, nullptr), "");
    EXPECT_EQ(Decode({0x13, 0x05}, nullptr, &mth), "");  // no class context
}

// An element code without a text of its own is a success with empty text, not a failure. Callers
// can't tell from the return value that nothing was written.
TEST_F(CliSig, UnlistedCodesSucceedWithoutTheirOperands) {
    for (uint8_t code : {0x10, 0x1B, 0x41, 0x45, 0x1F, 0x20, 0x30}) {
        size_t used = 0;
        EXPECT_EQ(Decode({code, 0x08}, nullptr, nullptr, &used), "") << int(code);
        // Just the code byte is consumed. The 0x08 after it stays unread and would be taken as the
        // next type by a caller that goes on from there.
        EXPECT_EQ(used, 1u) << int(code);
    }
}

// AppendCustomModText handles one modifier and its token. The type behind it is left to
// AppendTypeSigText, which on its own would give no text for 0x1F or 0x20.
TEST_F(CliSig, CustomModifiers) {
    Bytes blob = {0x20, kStringBuilderRef, 0x08};
    const uint8_t* p = blob.data();
    const uint8_t* end = blob.data() + blob.size();
    std::string text;
    uint8_t element = 0;
    ASSERT_TRUE(cli->AppendCustomModText(p, end, element, text));
    EXPECT_EQ(element, 0x20);
    uint32_t tok;
    // Carries on with the same p, which now stands on 0x08. The space between the modifier's type
    // and "int" was already written by the modifier call.
    ASSERT_TRUE(cli->AppendTypeSigText(p, end, tok, text, nullptr, nullptr));
    EXPECT_EQ(text, "CMOD_OPT System.Text.StringBuilder int");

    // Nothing follows the token here: a modifier at the very end of a blob is accepted, and its
    // text still ends in a space.
    Bytes reqd = {0x1F, kStringBuilderRef};
    p = reqd.data();
    text.clear();
    EXPECT_TRUE(cli->AppendCustomModText(p, reqd.data() + 2, element, text));
    EXPECT_EQ(text, "CMOD_REQD System.Text.StringBuilder ");

    // Not a modifier, a cut-off token, an unnamed token: false, text kept.
    for (Bytes b : {Bytes{0x08}, Bytes{0x20}, Bytes{0x20, 0x80}, Bytes{0x1F, 0x80, 0xFD}}) {
        // In the list above, 0x80 opens a two-byte compressed number whose second byte is missing,
        // and 0x80 0xFD is complete but names TypeRef row 0x3F, which doesn't exist.
        p = b.data();
        text = "kept";
        EXPECT_FALSE(cli->AppendCustomModText(p, b.data() + b.size(), element, text));
        EXPECT_EQ(text, "kept");
    }
}

// Decoding recurses once per nested type, so depth must be bounded or a long blob could exhaust
// the stack. The tests pin the limit from both sides: 60 nested arrays pass, while 80 nested
// generics and 100 pointers fail.
TEST_F(CliSig, HostileNestsFail) {
    Bytes deep(100, 0x0F);
    deep.push_back(0x08);
    EXPECT_EQ(Decode(deep), "FAIL");
    Bytes ok(60, 0x1D);
    ok.push_back(0x08);
    std::string expect = "int";
    for (int i = 0; i < 60; ++i) expect += "[]";
    EXPECT_EQ(Decode(ok), expect);
    Bytes generic;
    // One level is four bytes: GENERICINST, CLASS, the type and a count of 1, whose single
    // argument is the next level. Nesting that is too deep must fail the whole text and not be
    // dropped like an ordinary bad argument.
    for (int i = 0; i < 80; ++i) generic.insert(generic.end(), {0x15, 0x12, kFuncRef, 0x01});
    generic.push_back(0x08);
    EXPECT_EQ(Decode(generic), "FAIL");
    // Rank 2^29 would build a huge text: ranks above 255 fail.
    EXPECT_EQ(Decode({0x14, 0x08, 0xDF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}), "FAIL");
    // 0x81 0x00 is the two-byte form of 256, the first rank that is refused.
    EXPECT_EQ(Decode({0x14, 0x08, 0x81, 0x00, 0x00, 0x00}), "FAIL");  // 256
}

// TypeSpec row 1 points to a signature whose generic type is TypeSpec row 1 again. Resolving the
// name must notice this and give up instead of recursing without end.
TEST(CliSigWriter, TypeSpecNamingItselfFails) {
    MetaLayout layout;
    layout.rows = {{kModule, 1}, {kTypeSpec, 1}};
    layout.rowData = Bytes(10, 0);             // Module row
    layout.rowData.insert(layout.rowData.end(), {1, 0});  // TypeSpec row 1: Signature at blob 1
    // GENERICINST CLASS TypeSpec#1 <int>
    layout.blob = {0, 5, 0x15, 0x12, (1 << 2) | 2, 0x01, 0x08, 0};
    auto cli = Open(layout);
    ASSERT_TRUE(cli->Ok());
    std::string text = "kept";
    EXPECT_FALSE(cli->TypeNameOfToken(0x1B000001, text, nullptr));
    EXPECT_EQ(text, "kept");
    uint32_t value = 0;
    // Here the first argument is the offset in the blob heap, not the row. It is 1 in both cases,
    // so this call reaches the same signature as the token above.
    EXPECT_FALSE(cli->GetTypeSpecText(1, value, text, nullptr));
    EXPECT_FALSE(cli->GetTypeSpecText(100, value, text, nullptr));  // past the heap
}

TEST(CliSigWriter, NestedClassCycleEnds) {
    MetaLayout layout;
    layout.rows = {{kModule, 1}, {kTypeDef, 2}, {kNestedClass, 2}};
    // Heap offsets matter for the rows below: "A" is at 1 and "B" at 3.
    layout.strings = {0, 'A', 0, 'B', 0, 0};
    layout.rowData = Bytes(10, 0);
    // TypeDef rows: Flags, Name, Namespace, Extends, FieldList, MethodList.
    layout.rowData.insert(layout.rowData.end(), {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 0});
    layout.rowData.insert(layout.rowData.end(), {0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 1, 0, 1, 0});
    // NestedClass: 1 in 2, 2 in 1.
    layout.rowData.insert(layout.rowData.end(), {1, 0, 2, 0, 2, 0, 1, 0});
    auto cli = Open(layout);
    ASSERT_TRUE(cli->Ok());
    // The map has to exist before the name is asked for, since the walk from a class to its
    // enclosing class goes through it.
    cli->MakeNestedClassMap();
    std::string text;
    EXPECT_TRUE(cli->TypeNameOfToken(0x02000001, text, nullptr));
    // From A the walk reaches B, whose encloser is A again, and stops there. Without that check it
    // would run on as "A.B.A" and further.
    EXPECT_EQ(text, "B.A");
}

// TypeNameOfToken replaces the text on success, unlike AppendTypeSigText, which is why the same
// string can be reused between calls.
TEST_F(CliSig, NestedTypeNames) {
    std::string text;
    ASSERT_TRUE(cli->TypeNameOfToken(0x02000006, text, nullptr));
    EXPECT_EQ(text, "N.A.B.C");
    ASSERT_TRUE(cli->TypeNameOfToken(0x0200000F, text, nullptr));
    EXPECT_EQ(text, "Shapes.Core.Shape.Nested");
    ASSERT_TRUE(cli->TypeNameOfToken(0x01000003, text, nullptr));
    EXPECT_EQ(text, "System.Object");
    text = "kept";
    // Three refusals: a token of another table, row 0, and a row past the end. The single
    // comparison after them covers all three, because none may touch the text.
    EXPECT_FALSE(cli->TypeNameOfToken(0x06000001, text, nullptr));
    EXPECT_FALSE(cli->TypeNameOfToken(0x02000000, text, nullptr));
    EXPECT_FALSE(cli->TypeNameOfToken(0x020000FF, text, nullptr));
    EXPECT_EQ(text, "kept");
}

// Returns the token of the first row with this name, or 0. Reading a row overwrites the record's
// fields, so Name has to be compared before the next Read.
uint32_t FieldToken(CLI& cli, const std::string& name) {
    for (uint32_t r = 1; r <= cli.m_pFieldRec->m_nRows; ++r) {
        cli.m_pFieldRec->Read(r);
        if (cli.String(cli.m_pFieldRec->Name) == name) return 0x04000000 | r;
    }
    return 0;
}

// Names needn't be unique in this table; with overloads or equal names in several classes the
// lowest row wins.
uint32_t MethodToken(CLI& cli, const std::string& name) {
    for (uint32_t r = 1; r <= cli.m_pMethodRec->m_nRows; ++r) {
        cli.m_pMethodRec->Read(r);
        if (cli.String(cli.m_pMethodRec->Name) == name) return 0x06000000 | r;
    }
    return 0;
}

TEST_F(CliSig, FixtureConstantsAndGenericParameters) {
    cli->MakeConstantTexts();
    struct Case {
        const char* field;
        const char* text;  // null: no entry
    } cases[] = {
        {"Answer", "int,0x0000002a"}, {"MinusOne", "long,0xffffffffffffffff"}, {"Full", "byte,0xff"},
        {"Title", nullptr},          {"Red", "int,0x00000000"},              {"Green", "int,0x00000005"},
        {"Blue", "int,0x00000006"},
    };
    for (const Case& c : cases) {
        uint32_t tok = FieldToken(*cli, c.field);
        // Keeps a misspelt field name apart from a field that has no constant text, which would
        // otherwise look alike for "Title".
        ASSERT_NE(tok, 0u) << c.field;
        auto it = cli->CliConstantTextMap.find(tok);
        if (!c.text) {
            EXPECT_EQ(it, cli->CliConstantTextMap.end()) << c.field;
        } else {
            ASSERT_NE(it, cli->CliConstantTextMap.end()) << c.field;
            EXPECT_EQ(it->second, c.text);
        }
    }
    // Six of the seven fields above have an entry, so this also rules out entries for anything not
    // listed.
    EXPECT_EQ(cli->CliConstantTextMap.size(), 6u);
    // operator[] adds an empty text for a missing key, so a missing entry shows up as a failed
    // comparison and not as an exception.
    EXPECT_EQ(cli->CliGenericParamTextMap[0x02000011], "<T>");  // Box`1
    EXPECT_EQ(cli->CliGenericParamTextMap[MethodToken(*cli, "Map")], "<U>");
    auto lib = LoadCsFixture("Lib.dll");
    // Lib.dll is loaded here and not by the fixture, so its own pass has to be run first.
    lib->MakeGenericParamTexts();
    ASSERT_EQ(lib->CliGenericParamTextMap.size(), 1u);
    EXPECT_EQ(lib->CliGenericParamTextMap.begin()->second, "<K,V>");
}

// A null text means ConstantText must return false. Values are little-endian in the blob, so
// {0x34, 0x12} becomes 0x1234, and the hex digits are padded to the width of the type except for
// char. Type 0x12 needs no value and succeeds even with inHeap false, whereas the last row refuses
// a complete int because of that flag.
TEST(CliSigTexts, Constants) {
    struct Case {
        uint8_t type;
        Bytes value;
        bool inHeap;
        const char* text;
    } cases[] = {
        {0x12, {}, false, "0"},
        {0x05, {0xFF}, true, "byte,0xff"},
        {0x04, {0x80}, true, "sbyte,0x80"},
        {0x03, {0x41, 0x00}, true, "char,0x41"},
        {0x06, {0xFE, 0xFF}, true, "short,0xfffe"},
        {0x07, {0x34, 0x12}, true, "unsigned short,0x1234"},
        {0x08, {0x2A, 0, 0, 0}, true, "int,0x0000002a"},
        {0x09, {1, 2, 3, 4}, true, "uint,0x04030201"},
        {0x0A, Bytes(8, 0xFF), true, "long,0xffffffffffffffff"},
        {0x0B, {1, 0, 0, 0, 0, 0, 0, 0x80}, true, "ulong,0x8000000000000001"},
        {0x02, {1}, true, nullptr},
        {0x0E, {'a', 0}, true, nullptr},
        {0x0C, {0, 0, 0x80, 0x3F}, true, nullptr},
        {0x08, {0x2A, 0}, true, nullptr},  // shorter than the type
        {0x08, {}, true, nullptr},
        {0x08, {1, 0, 0, 0}, false, nullptr},
    };
    for (const Case& c : cases) {
        std::string text;
        bool ok = ConstantText(c.type, c.value.data(), static_cast<uint32_t>(c.value.size()), c.inHeap, text);
        EXPECT_EQ(ok, c.text != nullptr) << int(c.type);
        if (c.text) EXPECT_EQ(text, c.text);
    }
}

TEST(CliSigTexts, FlagTexts) {
    std::string type, attr;
    // 0x181 is public (0x1), abstract (0x80) and sealed (0x100). "ansi" comes from string format
    // bits that are zero, so it appears without a flag being set.
    GetTypeAttrText(0x181, type, attr);
    EXPECT_EQ(type, "class");
    EXPECT_EQ(attr, "public abstract sealed ansi");
    GetTypeAttrText(0x20, type, attr);
    EXPECT_EQ(type, "interface");
    EXPECT_EQ(attr, "internal ansi");
    // Made up of 0x10000 unicode, 0x2000 serializable, 0x400 specialName, 0x8 sequential and
    // visibility 7. Visibility is a number in the low three bits, not a set of flags.
    GetTypeAttrText(0x1240F, type, attr);
    EXPECT_EQ(attr, "protected internal specialName serializable sequential unicode");
    GetTypeAttrText(0x00231010, type, attr);
    EXPECT_EQ(attr, "internal imported forwarder explicit custom");

    std::string text = "old";
    GetMethodAttrText(0x16, 0, text);
    EXPECT_EQ(text, "public static cil managed");
    // The access number is 4, and 0x40 adds "virtual". Bits 0x80 and 0x100 are set as well but add
    // no word to the text.
    GetMethodAttrText(0x01C4 | 0x0800, 0x0024 | 0x08, text);
    EXPECT_EQ(text, "protected virtual specialname cil unmanaged synchronized NoInlining");
    GetMethodAttrText(0x2001, 0xFFFF, text);
    EXPECT_EQ(text, "private pInvokeImpl  runtime unmanaged forwardref InternalCall synchronized NoInlining "
                    "MaxMethodImplVal NoOptimization");

    bool rva = false;
    GetFieldAttrText(0x0136, text, &rva);
    EXPECT_EQ(text, "public static initonly ");
    EXPECT_TRUE(rva);
    // rva is still true from the call before, so this shows that the function also writes false
    // and doesn't merely leave the variable alone.
    GetFieldAttrText(0x8051, text, &rva);
    EXPECT_EQ(text, "private static (literal) (has default) ");
    EXPECT_FALSE(rva);

    GetParamAttrText(0x3013, text);
    EXPECT_EQ(text, "[in,out] optional (has default) (has FieldMarshal) ");
    GetParamAttrText(0x0002, text);
    EXPECT_EQ(text, "[out] ");
    // Besides bit 0x1 the value sets the bits of 0xCFE0, and together they give a single
    // "(unused)".
    GetParamAttrText(0xCFE1, text);
    EXPECT_EQ(text, "[in] (unused) ");

    // Property flags are appended to what is there, while the other flag functions replace the
    // text.
    text = "x ";
    GetPropertyAttrText(0x1600, text);
    EXPECT_EQ(text, "x (special name) (RT special name) (has default) ");
}

TEST(CliSigTexts, HexDump) {
    Bytes b(20);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i);
    std::string t;
    AppendHexDump(0x12, b.data(), 0, t);
    EXPECT_EQ(t, "//    12,0   :");
    t.clear();
    AppendHexDump(0x12, b.data(), 3, t);
    EXPECT_EQ(t, "//    12,3  :00 01 02 ");
    t.clear();
    // Offset and length are both in hex, so 20 bytes show as 14. A line holds sixteen bytes with
    // an extra space after the eighth, and the four left over go on a second line without an
    // offset.
    AppendHexDump(0x1, b.data(), 20, t);
    EXPECT_EQ(t, "//     1,14 :00 01 02 03 04 05 06 07  08 09 0a 0b 0c 0d 0e 0f \n"
                 "//          :10 11 12 13 ");
}

}  // namespace

namespace {

// The first argument is a blob offset that must point at a length byte. The four entries start at
// 1, 4, 11 and 14; the last claims nine bytes where one is left.
TEST(CliSigWriter, TypeSpecDumpTexts) {
    MetaLayout layout;
    layout.rows = {{kModule, 1}};
    layout.rowData = Bytes(10, 0);
    // 1: SZARRAY int; 4: GENERICINST CLASS TypeRef#5 <int,string>; 11: MVAR 0; 14: runs past the heap
    layout.blob = {0, 2, 0x1D, 0x08, 6, 0x15, 0x12, (5 << 2) | 1, 0x02, 0x08, 0x0E, 2, 0x1E, 0x00, 9, 0x0F};
    auto cli = Open(layout);
    ASSERT_TRUE(cli->Ok());
    std::string t = "kept";
    cli->GetTypeSpecDumpText(1, t);
    EXPECT_EQ(t, "ELEMENT_TYPE_SZARRAY,//     2,1  :08 ");
    cli->GetTypeSpecDumpText(4, t);
    // The layout has no TypeRef table rows at all, yet the token is printed: the dump decodes the
    // index (0x15 is row 5, tag 1) without looking the type up. Arguments stay raw bytes.
    EXPECT_EQ(t, "ELEMENT_TYPE_GENERICINST,ELEMENT_TYPE_CLASS=01000005 GenArgCount=2 08 0e");
    cli->GetTypeSpecDumpText(11, t);
    EXPECT_EQ(t, "ELEMENT_TYPE_MVAR,//     d,1  :00 ");  // blob offset + length byte + 1
    t = "kept";
    cli->GetTypeSpecDumpText(14, t);
    // Both a cut-off entry and an offset past the heap leave the text alone, and with no return
    // value that is the only sign of failure.
    EXPECT_EQ(t, "kept");
    cli->GetTypeSpecDumpText(100, t);
    EXPECT_EQ(t, "kept");
}

}  // namespace
