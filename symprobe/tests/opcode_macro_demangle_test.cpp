#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fake_program.h"
#include "probe_checks.h"
#include "probe_test_util.h"
#include "zp_error.h"

namespace fs = std::filesystem;

namespace {

std::string ProbeErrorLine(int code) {
    return "ZpError " + std::to_string(code) + ": " + platform::Utf16ToUtf8(ZpSymErrorText(code)) + " \n";
}

struct TempFolder {
    fs::path path;
    TempFolder() {
        char pattern[] = "/tmp/symprobe-test-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    void Write(const std::string& name, const std::string& text) {
        fs::create_directories((path / name).parent_path());
        std::ofstream(path / name) << text;
    }
    void Copy(const std::string& from, const std::string& name) {
        fs::create_directories((path / name).parent_path());
        fs::copy_file(from, path / name);
    }
    // The program and the libraries it loads from its own folder; not the
    // demangler, which each test places itself.
    void CopyProgram(const std::string& from, const std::string& name) {
        Copy(from, name);
        fs::permissions(path / name, fs::perms::owner_all);
        for (const fs::directory_entry& e : fs::directory_iterator(fs::path(from).parent_path())) {
            const std::string file = e.path().filename().string();
            if (file.rfind("lib", 0) == 0 && e.path().extension() == ".so" && file != "libdemangle.so")
                Copy(e.path().string(), (fs::path(name).parent_path() / file).string());
        }
    }
};

TEST(ProbeOpcodeCheck, WalksTheTreeAndOpensOnlyDotO) {
    TempFolder t;
    const std::string obj = Fixture("arm/thumb-calls-O0.o");
    t.Copy(obj, "tree/a.o");
    t.Write("tree/bad.o", "not an object\n");
    t.Copy(obj, "tree/b.O");
    t.Copy(obj, "tree/c.obj");
    t.Copy(obj, "tree/sub/d.o");
    fs::create_directory_symlink("..", t.path / "tree/sub/up");  // never followed
    {
        const ProbeRun r = RunProbe({"-O", "tree"}, SYMPROBE_EXE, t.path.string());
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "tree/a.o \n" + ProbeErrorLine(-2134) + "tree/bad.o \n" + ProbeErrorLine(-2101) + "tree/sub/d.o \n" +
                             ProbeErrorLine(-2134));
    }
    {
        const ProbeRun r = RunProbe({"-rel", "-O", "tree"}, SYMPROBE_EXE, t.path.string());
        EXPECT_EQ(r.code, 0);
        const size_t a = r.out.find("tree/a.o \n");
        const size_t bad = r.out.find("tree/bad.o \n" + ProbeErrorLine(-2101));
        const size_t d = r.out.find("tree/sub/d.o \n");
        EXPECT_EQ(a, 0u) << r.out;
        EXPECT_NE(bad, std::string::npos) << r.out;
        EXPECT_NE(d, std::string::npos) << r.out;
        EXPECT_LT(bad, d);
        EXPECT_EQ(r.out.find("-2134"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("DisAssembleForFunc"), std::string::npos);  // printing is off without -pD
    }
    {
        // -T yields to -O; a missing folder adds nothing.
        const ProbeRun r = RunProbe({"-T", "-O", "nosuch"}, SYMPROBE_EXE, t.path.string());
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "");
    }
}

ZpSymNode Section(uint64_t id, uint64_t address, uint64_t size, uint64_t attr, uint64_t type, uint64_t name) {
    ZpSymNode s = Node(id, ZK_SEC, name, address, size);
    s.attrId = attr;
    s.typeId = type;
    return s;
}

struct Disassembly : ::testing::Test {
    FakeProgram p;
    static constexpr uint64_t kAX = 0x4000000000000001ull, kA = 0x4000000000000002ull;
    static constexpr uint64_t kProgbits = 0x1000000000000001ull, kNobits = 0x1000000000000002ull;
    static constexpr uint64_t kText = 0x2000000000000001ull, kData = 0x2000000000000002ull;
    void SetUp() override {
        p.idTexts = {{kAX, "AX"}, {kA, "A"}, {kProgbits, "PROGBITS"}, {kNobits, "NOBITS"}, {kText, ".text"},
                     {kData, ".data"}, {0x2000000000000003ull, "f"}, {0x2000000000000004ull, "g"}};
        Zp_Dasm line;
        line.addr.address = 0x8000;
        line.codeText = "4770";
        line.asmText = "bx\tlr";
        p.rangeDisassembly.Add(line);
        line.addr.address = 0x8010;
        p.disassembly[2].Add(line);
    }
    std::string Run(std::vector<std::string> args, bool printing) {
        Captured cap;
        args.push_back("x.elf");
        EXPECT_EQ(cap.Parse(args), 0);
        if (args.size() > 1 && args[0] == "-pp") RunState().is64Addr = true;
        PrintFunctionDisassembly(&p, printing);
        return cap.text;
    }
};

TEST_F(Disassembly, PreludeBeforeTheFirstFunction) {
    p.lists[ProbeList::Sections] = Nodes({Section(1, 0x7000, 0x100, kA, kProgbits, kData),
                                          Section(2, 0x8000, 0x100, kAX, kProgbits, kText)});
    p.lists[ProbeList::Functions] = Nodes({Node(2, ZK_FNC, 0x2000000000000003ull, 0x8010, 2),
                                           Node(3, ZK_FNC, 0x2000000000000004ull, 0x8004, 0)});  // size 0: skipped
    EXPECT_EQ(Run({}, true),
              "Disassembly of section .text:\n\n00008000 \".text\":\n00008000: 4770      bx\tlr\n"
              "\nDisAssembleForFunc: NM=\"f\"\n00008010: 4770      bx\tlr\n");
    EXPECT_EQ(p.calledWith.back(), "DisAssemble 32768 16");
    EXPECT_EQ(Run({}, false), "Disassembly of section .text:\n\n00008000 \".text\":\n");
    EXPECT_EQ(Run({"-pp"}, false), "Disassembly of section .text:\n\n0000000000008000 \".text\":\n");
    EXPECT_EQ(Run({"-cmp_fromelf"}, false).substr(0, 37), std::string(36, '\n') + "D");
}

TEST_F(Disassembly, NoPrelude) {
    struct Case {
        ZpNodeList sections;
        std::string why;
    };
    const std::vector<Case> cases = {
        {Nodes({Section(2, 0x8010, 0x100, kAX, kProgbits, kText)}), "code section starts at the first function"},
        {Nodes({Section(2, 0x8020, 0x100, kAX, kProgbits, kText)}), "code section only above it"},
        {Nodes({Section(2, 0x8000, 0x100, kA, kProgbits, kText)}), "not executable"},
        {Nodes({Section(2, 0x8000, 0x100, kAX, kNobits, kText)}), "not PROGBITS"},
        {Nodes({}), "no sections"},
    };
    p.lists[ProbeList::Functions] = Nodes({Node(2, ZK_FNC, 0x2000000000000003ull, 0x8010, 2)});
    p.throwingDisassembly.insert(2);
    for (const Case& c : cases) {
        p.lists[ProbeList::Sections] = c.sections;
        EXPECT_EQ(Run({}, true), "\n\nDisAssembleForFunc: NM=\"f\"\nZpError\n") << c.why;
        EXPECT_EQ(Run({}, false), "\n") << c.why;
    }
}

TEST(ProbeGrep, FileLookupBelowAFolder) {
    TempFolder t;
    t.Write("src/a/b/main.c", "");
    t.Write("src/util.c", "");
    fs::create_directory(t.path / "src/sub");
    const std::string src = (t.path / "src").string();
    struct Case {
        std::string file, folder;
        bool absent;
    } cases[] = {
        {"src\\sub\\main.c", src, false}, {"x/y/util.c", src, false}, {"main.c", src + "/a", false},
        {"nosuch.c", src, true},          {"main.c", src + "/nosuch", true}, {"Main.c", src, true},
        {"b", src + "/a", true},  // a folder of that name is not the file
    };
    for (const Case& c : cases) EXPECT_EQ(IsFileAbsentBelow(c.file, c.folder), c.absent) << c.file << " in " << c.folder;
}

TEST(ProbeGrep, NarrowsBeforeTheFirstQuery) {
    TempFolder t;
    t.Write("tree/sub/x/util.c", "");
    FakeProgram p;
    p.lists[ProbeList::Sources] = Nodes({Node(1, ZK_SRC, 0x8000000000000001ull), Node(2, ZK_SRC, 0x8000000000000002ull),
                                         Node(3, ZK_SRC, 0)});
    p.nodeNames = {{1, "/build/src/util.c"}, {2, "/build/src/main.c"}, {3, "util.c"}};
    Captured cap;
    ASSERT_EQ(cap.Parse({"-maskTime", "-G", (t.path / "tree").string(), "-pS", "x.elf"}), 0);
    RunQueryList(&p);
    EXPECT_EQ(cap.text, "SetGrepFileIdArray() [0.000000s]\nGetNSections() [0.000000s]\n");
    EXPECT_EQ(p.grepIds, (std::vector<uint64_t>{1}));
    Captured none;
    ASSERT_EQ(none.Parse({"-maskTime", "-G", (t.path / "nosuch").string(), "x.elf"}), 0);
    RunQueryList(&p);
    EXPECT_TRUE(p.grepIds.empty());
}

ZpMacroTable Table(std::vector<ZpMacro> macros) {
    ZpMacroTable t;
    t.definitions = std::move(macros);
    return t;
}

TEST(ProbeMacros, StandardOutputForm) {
    ZpMacroMap map;
    ZpMacroTable header = Table({ZpMacro{"LIMIT", -1, "10", 2, 0}});
    header.path = "inc/cfg.h";
    header.inclusionLine = 3;
    ZpMacroTable main = Table({ZpMacro{"FOO", -1, "1", ~uint64_t{0}, 0}, ZpMacro{"TWICE(x)", 5, "((x)*2)", 4, 9}});
    main.importedUnits = {"#include \"cfg.h\""};
    main.includedFiles.push_back(header);
    map["src/main.c"] = main;
    map["src/empty.c"] = ZpMacroTable();
    Captured cap;
    PrintSourceMacros(map);
    EXPECT_EQ(cap.text,
              ">> source = src/empty.c\n\n"
              ">> source = src/main.c\n"
              " >> include macro start\n#include \"cfg.h\"\n >> include macro end\n"
              "macroName = FOO\ncontent = 1\nstart line = -1\nend line = 0\n"
              "macroName = TWICE(x)\ncontent = ((x)*2)\nstart line = 4\nend line = 9\n"
              " >> header macro start(inc/cfg.h:3)\n"
              "macroName = LIMIT\ncontent = 10\nstart line = 2\nend line = 0\n"
              " >> header macro end(inc/cfg.h)\n\n");
}

FakeProgram* g_macroFake = nullptr;
std::unique_ptr<ProbeProgram> TakeMacroFake() {
    std::unique_ptr<ProbeProgram> p(g_macroFake);
    g_macroFake = nullptr;
    return p;
}

TEST(ProbeMacros, OneFilePerSourceAndWriteErrors) {
    TempFolder t;
    auto make = [] {
        auto* p = new FakeProgram;
        p->lists[ProbeList::Sources] = Nodes({Node(1, ZK_SRC, 0x8000000000000001ull), Node(2, ZK_SRC, 0),
                                              Node(3, ZK_SRC, 0x8000000000000003ull)});
        p->nodeNames = {{1, "a/foo.c"}, {3, "b/foo.c"}};
        p->macros["a/foo.c"] = Table({ZpMacro{"A", -1, "1", 1, 0}});
        p->macros["b/foo.c"] = Table({ZpMacro{"B", -1, "2", 1, 0}});
        return p;
    };
    {
        Captured cap;
        ASSERT_EQ(cap.Parse({"-macroout", t.path.string(), "x.elf"}), 0);
        g_macroFake = make();
        SetProbeProgramFactoryForTest(TakeMacroFake);
        EXPECT_EQ(RunMacroOutput(), 0);
        EXPECT_EQ(cap.text, "");
        EXPECT_TRUE(fs::exists(t.path / "0_foo.c"));
        EXPECT_TRUE(fs::exists(t.path / "2_foo.c"));  // the index keeps the gap of the unnamed entry
        EXPECT_FALSE(fs::exists(t.path / "1_foo.c"));
    }
    {
        const std::string missing = (t.path / "nosuch").string();
        Captured cap;
        ASSERT_EQ(cap.Parse({"-macroout", missing, "x.elf"}), 0);
        g_macroFake = make();
        EXPECT_EQ(RunMacroOutput(), 0);
        EXPECT_EQ(cap.text, "WriteMacroInfo error " + missing + "/0_foo.c\nWriteMacroInfo error " + missing + "/2_foo.c\n");
    }
    {
        Captured cap;
        ASSERT_EQ(cap.Parse({"-macro", "x.elf"}), 0);
        g_macroFake = make();
        g_macroFake->throwOnOpen = true;
        EXPECT_EQ(RunMacroOutput(), -1);
        EXPECT_EQ(cap.text, ProbeErrorLine(-2101));
    }
    SetProbeProgramFactoryForTest(nullptr);
}

TEST(ProbeDemangle, TableRows) {
    const std::vector<DemangleCase>& t = DemangleTestTable();
    ASSERT_EQ(t.size(), 88u);
    const std::pair<int, const char*> rows[] = {
        {1, "f::f"}, {2, "f()"}, {5, "operator%(X, X)"}, {8, "Foo<int [4]>::bar"},
        {19, "void operator-<42>(A<(42)+(2)>::T)"}, {25, "typeinfo for a_class"},
        {26, "void foo<2>(int (&) [(2)+(1)])"}, {34, "N::f(int)::string literal"},
        {67, "void f<1, (char)120>(A<(1)+((int)((double)[810000000000000000703DAD7A370C5]))>)"}, {75, "void f<-1>()"}};
    for (const auto& [row, expected] : rows) EXPECT_STREQ(t[row - 1].expected, expected) << row;
    EXPECT_STREQ(t[19].mangled, t[20].mangled);
}

TEST(ProbeDemangle, WithTheLibraryBesideTheProgram) {
    const ProbeRun r = RunProbe({"-T", Fixture("no-such.elf")});  // the object file is not opened
    EXPECT_EQ(r.code, 0);
    std::string expected;
    for (const DemangleCase& c : DemangleTestTable()) expected += "\"" + std::string(c.mangled) + "\"\n->" + c.expected + "\n";
    EXPECT_EQ(r.out, expected + "demangle test Success !! \n");
}

TEST(ProbeDemangle, WithoutTheLibraryAndWithAPlantedOne) {
    TempFolder t;
    t.CopyProgram(SYMPROBE_EXE, "bin/symprobe");
    // Planted in the working folder and on the search path: never loaded.
    t.Copy(DEMANGLE_LIB, "cwd/libdemangle.so");
    platform::ProcessOptions options;
    options.workingFolder = (t.path / "cwd").string();
    std::vector<std::string> env = {"LD_LIBRARY_PATH=" + (t.path / "cwd").string(), "PATH=/usr/bin:/bin"};
    options.environment = env;
    const platform::ProcessResult r = platform::RunProcess({(t.path / "bin/symprobe").string(), "-T"}, options);
    EXPECT_EQ(r.exitCode, 0);
    std::string expected;
    for (const DemangleCase& c : DemangleTestTable()) expected += "\"" + std::string(c.mangled) + "\"\n->ERROR !! \n";
    EXPECT_EQ(r.out, expected + "ERROR 88 / 88 \n");
}

TEST(ProbeDemangle, WrongAndMissingResults) {
    TempFolder t;
    t.CopyProgram(SYMPROBE_EXE, "symprobe");
    t.Copy(DEMANGLE_STUB, "libdemangle.so");
    const ProbeRun r = RunProbe({"-T"}, (t.path / "symprobe").string());
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("\"_Z1fv\"\n->ERROR !! wrong()\n"), std::string::npos);
    EXPECT_NE(r.out.find("\"_ZTI7a_class\"\n->ERROR !! \n"), std::string::npos);
    EXPECT_NE(r.out.find("\"_ZN1f1fE\"\n->f::f\n"), std::string::npos);
    EXPECT_TRUE(r.out.size() >= 14 && r.out.compare(r.out.size() - 14, 14, "ERROR 2 / 88 \n") == 0) << r.out.substr(r.out.size() - 40);
}

}  // namespace

namespace {

std::unique_ptr<ProbeProgram> StdThrowingFake() {
    auto p = std::make_unique<FakeProgram>();
    p->throwStdOnOpen = true;
    return p;
}

TEST(ProbeOtherErrors, OpcodeCheckGoesOnAndMacroRunEndsWithOne) {
    TempFolder t;
    t.Write("tree/a.o", "");
    t.Write("tree/b.o", "");
    SetProbeProgramFactoryForTest(StdThrowingFake);
    {
        Captured cap;
        ASSERT_EQ(cap.Parse({"-O", (t.path / "tree").string()}), 0);
        EXPECT_EQ(RunOpcodeCheck(), 0);
        const std::string tree = (t.path / "tree").string();
        EXPECT_EQ(cap.text, tree + "/a.o \nUnkown Error!! \n" + tree + "/b.o \nUnkown Error!! \n");
    }
    {
        Captured cap;
        ASSERT_EQ(cap.Parse({"-macro", "x.elf"}), 0);
        EXPECT_EQ(RunMacroOutput(), 1);
        EXPECT_EQ(cap.text, "");
    }
    SetProbeProgramFactoryForTest(nullptr);
}

}  // namespace
