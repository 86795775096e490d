// The PE frame of the .NET reader: header checks, ".text", the CLR
// directory tests, and the open through the program object.
#include "pecoff.h"
#include "support/cli_meta_writer.h"
#include "zp_error.h"
#include "zp_program.h"
#include "zp_utf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

namespace {

using namespace cli_test;

// Writes the bytes unchanged, replacing a file of the same name. The stream closes on return, so
// the reader opens a complete file.
std::string Write(const Bytes& b, const std::string& name) {
    std::string path = ::testing::TempDir() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return path;
}

// Copies with memcpy because header fields may be unaligned. The bytes are taken in the host's
// order.
uint32_t U32(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Put16(Bytes& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

// Result of constructing the reader: the thrown code, else PeOpenStatus.
int Construct(const std::string& path, CZpPecoff** keep = nullptr) {
    try {
        auto* r = new CZpPecoff(ZpUtf8ToUtf16(path));
        // PeOpenStatus is a global, so it is read right after the construction that set it.
        int status = PeOpenStatus;
        if (keep) *keep = r;
        else delete r;
        return status;
    } catch (const ZEPSymLibException& e) {
        return ZpErrorCode(e);
    }
}

// File offsets of the header parts that the tests patch, worked out from the fixture instead of
// fixed numbers.
struct Layout {
    uint32_t lfanew;
    size_t optional, sections;
    uint16_t count, optionalSize;
    size_t dirs;  // data directories
};

Layout Locate(const Bytes& b) {
    Layout l{};
    // Offset 0x3C holds the position of the PE signature. From there the section count is at +6
    // and the optional header's size at +20. The optional header starts at +24, after 4 bytes of
    // signature and 20 of file header.
    l.lfanew = U32(b, 0x3C);
    std::memcpy(&l.count, b.data() + l.lfanew + 6, 2);
    std::memcpy(&l.optionalSize, b.data() + l.lfanew + 20, 2);
    l.optional = l.lfanew + 24;
    l.sections = l.optional + l.optionalSize;
    uint16_t magic;
    std::memcpy(&magic, b.data() + l.optional, 2);
    // The data directories start 96 bytes into a PE32 optional header (magic 0x10B) and 112 bytes
    // into the 64-bit form.
    l.dirs = l.optional + (magic == 0x10B ? 96 : 112);
    return l;
}

TEST(Pecoff, HeaderChecks) {
    const Bytes app = ReadCsFixture("App.exe");
    const Layout l = Locate(app);
    // Each case damages one thing. Failures in the basic headers or in finding ".text" give -2137;
    // those in the CLR directory, the optional magic or the extent of ".text" give -2144. The
    // section name is tested both longer and shorter, so a prefix match would not pass.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> patch;
        int code;
    } cases[] = {
        {"App.exe", [](Bytes&) {}, 0},
        {"e_lfanew 0", [](Bytes& b) { Put32(b, 0x3C, 0); }, -2137},
        {"not MZ", [](Bytes& b) { b[1] = 'Y'; }, -2137},
        {"signature PE\\0\\1", [&](Bytes& b) { b[l.lfanew + 3] = 1; }, -2137},
        {"no executable-image bit", [&](Bytes& b) { b[l.lfanew + 4 + 18] &= ~0x02; }, -2137},
        {".text renamed .text2", [&](Bytes& b) { b[l.sections + 5] = '2'; }, -2137},
        {".text renamed .tex", [&](Bytes& b) { b[l.sections + 4] = 0; }, -2137},
        {"no sections", [&](Bytes& b) { Put16(b, l.lfanew + 6, 0); }, -2137},
        {"section table past the file", [&](Bytes& b) { Put16(b, l.lfanew + 6, 0xFFFF); }, -2137},
        {"e_lfanew past the file", [&](Bytes& b) { Put32(b, 0x3C, 0x7FFFFFF0); }, -2137},
        {"directory 14 zeroed", [&](Bytes& b) { Put32(b, l.dirs + 14 * 8, 0); }, -2144},
        {"directory 14 size 0", [&](Bytes& b) { Put32(b, l.dirs + 14 * 8 + 4, 0); }, -2144},
        {"unknown optional magic", [&](Bytes& b) { Put16(b, l.optional, 0x107); }, -2144},
        {".text past the file", [&](Bytes& b) { Put32(b, l.sections + 16, 0x100000); }, -2144},
        {"metadata refused", [&](Bytes& b) { b[0x400 + 0x48 + 8] ^= 0xFF; }, 0},  // inside code, harmless
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a fresh copy, so the patches do not add up.
        Bytes b = app;
        c.patch(b);
        EXPECT_EQ(Construct(Write(b, "pe_case.exe")), c.code);
    }
    // Directories the native images carry refuse the file; the others are not looked at.
    for (int dir = 0; dir < 16; ++dir) {
        // Directory 14 is the CLR header that the reader needs; the table above has already
        // covered it.
        if (dir == 14) continue;
        Bytes b = app;
        Put32(b, l.dirs + dir * 8, 0x2000);  // inside .text, so that a debug directory reads
        Put32(b, l.dirs + dir * 8 + 4, 8);
        // Entries 1, 2, 5, 6, 12 and 15 may be filled and the file still opens; any of those
        // listed here makes it fail with -2144.
        bool refused = dir == 0 || dir == 3 || dir == 4 || dir == 7 || dir == 8 || dir == 9 || dir == 10 ||
                       dir == 11 || dir == 13;
        EXPECT_EQ(Construct(Write(b, "pe_dir.exe")), refused ? -2144 : 0) << dir;
    }
    EXPECT_EQ(Construct(::testing::TempDir() + "/no such file.exe"), -2999);
}

TEST(Pecoff, LargerOptionalHeaderMovesTheSectionTable) {
    Bytes b = ReadCsFixture("App.exe");
    Layout l = Locate(b);
    // Move the section table 32 bytes on, into the header padding.
    ASSERT_LT(l.sections + 32 + 40u * l.count, 0x400u);  // .text starts at 0x400
    // Saved before the old place is cleared, because the new place overlaps it when there is more
    // than one section.
    Bytes table(b.begin() + static_cast<std::ptrdiff_t>(l.sections),
                b.begin() + static_cast<std::ptrdiff_t>(l.sections + 40u * l.count));
    // With the old place zeroed, a reader that assumed a fixed header size would not find ".text"
    // there.
    std::fill(b.begin() + static_cast<std::ptrdiff_t>(l.sections),
              b.begin() + static_cast<std::ptrdiff_t>(l.sections + 40u * l.count), 0);
    std::copy(table.begin(), table.end(), b.begin() + static_cast<std::ptrdiff_t>(l.sections + 32));
    // The enlarged size field is what leads to the table's new position.
    Put16(b, l.lfanew + 20, static_cast<uint16_t>(l.optionalSize + 32));
    CZpPecoff* r = nullptr;
    ASSERT_EQ(Construct(Write(b, "pe_opt.exe"), &r), 0);
    ASSERT_NE(r->Cli(), nullptr);
    EXPECT_TRUE(r->Cli()->Ok());
    delete r;
}

TEST(Pecoff, FixturesOpenWithTheirModel) {
    // Covers 32-bit and 64-bit programs, a library, and programs from the mcs and pdb folders.
    for (const char* name : {"App.exe", "App64.exe", "App_v2.exe", "Lib.dll", "mcs/App.exe", "pdb/App.exe"}) {
        SCOPED_TRACE(name);
        CZpPecoff* r = nullptr;
        std::string path = std::string(QUARRIN_FIXTURES) + "/cs/" + name;
        ASSERT_EQ(Construct(path, &r), 0);
        ASSERT_NE(r->Cli(), nullptr);
        EXPECT_TRUE(r->Cli()->Ok());
        EXPECT_EQ(r->GetProgramKind(), 8);
        EXPECT_EQ(r->m_strObjPathA, path);
        // The section copy stays after the file is closed.
        r->CloseFile();
        EXPECT_FALSE(r->Cli()->m_pImage.empty());
        delete r;
    }
}

TEST(Pecoff, CompareDisAsm) {
    // A reader without a model is enough, as the line comparison needs no file.
    CZpPecoff r(u"x", CZpPecoff::NoModelForTest{});
    // Text after ';' does not count, so "call 1;a" equals "call 1;b", while "a;" and "b;" differ
    // before it. A null on either side counts as the same.
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"call 1;a", "call 1;b", true}, {"ab", "abc", false}, {"abc", "abd", false}, {nullptr, "x", true},
        {"x", nullptr, true},           {"", "", true},        {"ret", "ret", true}, {"a;", "b;", false},
    };
    for (const Case& c : cases) EXPECT_EQ(r.CompareDisASM(c.a, c.b, false), c.same) << (c.a ? c.a : "null");
    const char* narrow = nullptr;
    const char16_t* wide = nullptr;
    EXPECT_TRUE(r.GetCommentStartInCompareDisASM(narrow));
    EXPECT_TRUE(r.GetCommentStartInCompareDisASM(wide));
    EXPECT_STREQ(narrow, ";");
    EXPECT_EQ(std::u16string(wide), u";");
    EXPECT_EQ(r.Cli(), nullptr);
    // SetDispFlags writes the global DispFlags, which is why the flags go back to 0 at the end of
    // the test.
    int flags = 5;
    r.SetDispFlags(&flags);
    EXPECT_EQ(DispFlags, 5u);
    flags = 0;
    r.SetDispFlags(&flags);
}

TEST(Pecoff, SetStrIdMapsHandsTheModelTheStores) {
    CZpPecoff* r = nullptr;
    ASSERT_EQ(Construct(std::string(QUARRIN_FIXTURES) + "/cs/App.exe", &r), 0);
    // These stores are local, so the reader is deleted before they go out of scope.
    CZpStrIdMap types{1ull << 60}, names{1ull << 61}, attrs{1ull << 62}, paths{1ull << 63};
    r->SetStrIdMaps(&types, &names, &attrs, &paths);
    CSharp::CLI& cli = *r->Cli();
    EXPECT_EQ(cli.m_pNameMap, &names);
    ASSERT_NE(cli.m_pSymNodeMap, nullptr);
    // The reference classes come first, then the generic parameter texts, and then the class pass
    // whose members are looked up below.
    cli.MakeRefClassList();
    EXPECT_FALSE(cli.m_pSymNodeMap->empty());
    EXPECT_EQ(cli.m_strObjPathA, r->m_strObjPathA);
    // The class pass builds members and the reader keeps the parameter arrays.
    cli.MakeGenericParamTexts();
    cli.MakeClassListInf();
    ZpSymNode field, method;
    // Metadata tokens carry the table in the top byte and the row below it: 0x04000001 is the
    // first field and 0x06000001 the first method.
    EXPECT_TRUE(cli.FindNodeOfToken(0x04000001, field));
    EXPECT_TRUE(cli.FindNodeOfToken(0x06000001, method));
    EXPECT_TRUE(r->cMethodIdParamAryMap.count(0x06000001));
    delete r;
}

TEST(Pecoff, OpenThroughTheProgramObject) {
    // The program object can open these files once the reader has been registered with it.
    ZpRegisterPecoffReader();
    struct Case {
        std::string path;
        int code;
    } cases[] = {
        {std::string(QUARRIN_FIXTURES) + "/cs/App.exe", 0},
        {::testing::TempDir() + "/missing.exe", -2999},
    };
    Bytes native = ReadCsFixture("App.exe");
    // Clearing the address of directory 14 leaves a valid PE file without a CLR header, which must
    // be refused with -2144.
    Put32(native, Locate(native).dirs + 14 * 8, 0);
    std::string nativePath = Write(native, "pe_native.exe");
    Bytes notPe = ReadCsFixture("App.exe");
    Put32(notPe, 0x3C, 0);
    std::string notPePath = Write(notPe, "pe_notpe.exe");
    for (auto& c : {cases[0], cases[1], Case{nativePath, -2144}, Case{notPePath, -2137}}) {
        SCOPED_TRACE(c.path);
        // A new program for each path, so a failed open cannot affect the next case.
        CZpProgram program;
        int code = 0;
        try {
            program.Open(c.path);
        } catch (const ZEPSymLibException& e) {
            code = ZpErrorCode(e);
        }
        EXPECT_EQ(code, c.code);
    }
}

// The program object hands the symbol name first, as for every reader; a
// relation rule or the undetected-function dialog finds C# methods by it.
TEST(Pecoff, SymbolNodeByNameThroughTheProgramObject) {
    ZpRegisterPecoffReader();
    CZpProgram program;
    program.Open(std::string(QUARRIN_FIXTURES) + "/cs/App.exe");
    // The names are looked up after the analysis has run.
    program.StartAnalysis(false);
    struct Case {
        const char* name;
        bool found;
        unsigned kind;
    } cases[] = {{"Shapes.Core.Shape::Raise(int)", true, 66},
                 {"Shapes.App.Program::Handler(object, int)", true, 67},
                 {"Shapes.Core.Circle", true, 6},
                 {"Shapes.Core.Shape::NoSuch()", false, 0}};
    for (const Case& c : cases) {
        ZpSymNode out;
        EXPECT_EQ(program.GetDSymbolNode(c.name, nullptr, nullptr, out, false, true), c.found) << c.name;
        // For a name that is not found the output node is not examined.
        if (!c.found) continue;
        EXPECT_EQ(out.kind, c.kind) << c.name;
        // Here the ids belong to the program's shared maps, so the static lookup is used and not a
        // store local to the test.
        const char* name = CZpProgram::IdToStr(out.nameId);
        EXPECT_STREQ(name ? name : "", c.name);
    }
    program.Close();
}

}  // namespace
