/*
 * Drives CZpProgram against fake readers and checks the error codes, the order of the reader
 * calls, the logged lines and the texts it returns. The fixture replaces both reader factories, so
 * an Open builds a FakeOmf, leaves a pointer to it in last and writes into one call log shared by
 * the readers. A typical test opens a program, sets up fields or nodes on last, queries the
 * program and compares. Names, paths, types and attributes live in process-wide maps, which is why
 * SetUp resets the globals before the factories go in. Much of the sorting and id-to-text code is
 * static and is tested without opening anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "logging/log.h"
#include "support/temp_dir.h"
#include "zp_fake_omf.h"
#include "zp_program.h"
#include "zp_text_util.h"
#include "zp_utf.h"

namespace {

struct ProgramTest : ::testing::Test {
    TempDir dir;
    // Shared with every fake reader, so the "~FakeOmf" entry can still be written and read once
    // the reader itself is gone.
    std::shared_ptr<FakeOmfLog> log = std::make_shared<FakeOmfLog>();
    // The newest reader, not owned here: the program that opened it destroys it. It moves on with
    // each Open, so a test that needs an earlier reader must copy the pointer first.
    FakeOmf* last = nullptr;
    // The code the PE factory reports; 0 means the construction succeeded. It has to be set before
    // Open and has no effect on ELF files.
    int peCode = 0;
    std::vector<std::string> records;

    void SetUp() override {
        ResetZpProgramGlobalsForTest();
        // The raw pointer passes to the program, which must delete it.
        ZpReaders().elf = [this](const std::string& p) { return last = new FakeOmf(log, p); };
        ZpReaders().pe = [this](const std::string& p, const std::string&) {
            // The code travels beside the reader, not in place of it: even a refused PE file
            // yields an object. Writing it on every construction, 0 included, also wipes the code
            // of an earlier case.
            ZpReaderConstructionError() = peCode;
            return last = new FakeOmf(log, p);
        };
        qlog::SetTestSink([this](int, std::string_view m) { records.emplace_back(m); }, kLogDebug);
    }
    // The factories and the log sink capture this, so both must be dropped before the fixture is
    // destroyed.
    void TearDown() override {
        ZpReaders() = ZpReaderFactory();
        qlog::ResetForTest();
    }
    std::string File(const std::string& name, const std::string& bytes) {
        WriteAll(dir / name, bytes);
        return dir / name;
    }
    // The literal is split after \x7f because E is a hex digit and would be read as part of the
    // escape. The file is 6 bytes long, the size that the stamp checks expect.
    std::string Elf(const std::string& name = "a.elf") { return File(name, std::string("\x7f" "ELF\x01\x01", 6)); }
    // An opened and analysed program over a fake reader.
    void Ready(CZpProgram& p) {
        // The order matters: StartAnalysis needs the reader that Open makes, and the guarded
        // queries need the analysis. Calling this again on the same program gives it a new reader,
        // so anything set on last must be set again.
        p.Open(Elf());
        p.StartAnalysis(false);
    }
    // Compares whole records, so a line with more text after the match does not count.
    bool Logged(const std::string& text) const {
        for (const auto& r : records)
            if (r == text) return true;
        return false;
    }
};

// Two bytes are enough to recognise "MZ", while the ELF mark needs all four: "\x7f" "EL" is
// refused with -2101 like any other unknown start. An empty file has a code of its own, -2998.
TEST_F(ProgramTest, OpenChoosesTheReaderByTheFirstBytes) {
    struct Case {
        std::string bytes;
        int pe;
        int code;
    } cases[] = {
        {"", 0, -2998},
        {"M", 0, -2101},
        {"\x7f" "EL", 0, -2101},
        {"XYZW", 0, -2101},
        {"MZ", -2137, -2137},
        {"MZ\x90", -2144, -2144},
        {"MZ", 0, 0},
        {"\x7f" "ELF", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        log->calls.clear();
        // Only the "MZ" cases feel this, since the ELF factory does not read peCode.
        peCode = c.pe;
        CZpProgram p;
        const std::string path = File("f.bin", c.bytes);
        EXPECT_EQ(ZpCodeOf([&] { p.Open(path); }), c.code);
        // Holds for the refused PE cases too, where a reader had already been built when Open
        // failed.
        EXPECT_EQ(p.reader() != nullptr, c.code == 0);
        if (c.code == 0) {
            EXPECT_EQ(p.objectPath(), ZpUtf8ToUtf16(path));
        }
    }
}

// An empty path string is told apart from a path that cannot be read as a file: the first gives
// -2993, a missing file and a folder both give -2999.
TEST_F(ProgramTest, OpenRefusesMissingEmptyAndFolderPaths) {
    CZpProgram p;
    EXPECT_EQ(ZpCodeOf([&] { p.Open(""); }), -2993);
    EXPECT_EQ(ZpCodeOf([&] { p.Open(dir / "missing"); }), -2999);
    EXPECT_EQ(ZpCodeOf([&] { p.Open(dir.path); }), -2999);
    EXPECT_EQ(p.reader(), nullptr);
}

// The window reads the path while the reading thread opens the build and,
// when its reading fails, closes it: each read is the whole path or nothing.
TEST_F(ProgramTest, PathReadWhileTheBuildIsOpenedAndClosedIsWholeOrEmpty) {
    CZpProgram p;
    const std::string elf = Elf();
    const std::u16string path = ZpUtf8ToUtf16(elf);
    std::atomic<bool> done{false};
    // The window thread only counts; the check is made on the main thread after the join.
    std::atomic<int> torn{0};
    std::thread window([&] {
        while (!done.load()) {
            const std::u16string seen = p.GetObjectPathText(true, false);
            if (!seen.empty() && seen != path) ++torn;
            const std::u16string tagged = p.GetObjectPathText(true, true);
            // The suffix is added even to an empty path, so "Src" alone is the text of a closed
            // program and not a torn read.
            if (!tagged.empty() && tagged != u"Src" && tagged != path + u"Src") ++torn;
        }
    });
    // The many rounds make it likely that a read falls in the middle of an Open or a Close.
    for (int i = 0; i < 20000; ++i) {
        p.Open(elf);
        p.Close();
    }
    // Must come before the join, or the window thread would loop for ever.
    done = true;
    window.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_TRUE(p.objectPath().empty());
}

TEST_F(ProgramTest, FailureAfterTheReaderWasMadeClosesIt) {
    peCode = -2137;
    CZpProgram p;
    EXPECT_EQ(ZpCodeOf([&] { p.Open(File("x.exe", "MZ")); }), -2137);
    // The refused PE reader is destroyed, not leaked.
    EXPECT_TRUE(log->Has("~FakeOmf"));
}

// The top hex digit of an id tells its class, 1 for types and 4 for attributes, and the low digits
// depend on the order of insertion. Moving, adding or removing a base entry shifts the ids after
// it and shows up here or in the counts.
TEST_F(ProgramTest, FirstOpenInternsBaseTypesAndAttributesInOrder) {
    CZpProgram p;
    p.Open(Elf());
    EXPECT_EQ(ZpTypeMap().FindId("code"), 0x1000000000000009ull);
    EXPECT_EQ(ZpTypeMap().FindId("data"), 0x100000000000000Eull);
    EXPECT_EQ(ZpAttrMap().FindId("global"), 0x4000000000000009ull);
    EXPECT_EQ(ZpAttrMap().FindId("local"), 0x4000000000000010ull);
    EXPECT_EQ(ZpTypeMap().idList().size(), 22u);
    EXPECT_EQ(ZpAttrMap().idList().size(), 18u);
    EXPECT_STREQ(ZpTypeMap().IdToStr(ZpTypeMap().idList().back()), "*");
    EXPECT_STREQ(ZpAttrMap().IdToStr(ZpAttrMap().idList().back()), "template");
}

TEST_F(ProgramTest, ComparisonBuildInternsNothing) {
    CZpProgram first;
    first.Open(Elf());  // analysed build: would intern
    // Wipes what the first Open interned, so an entry found below could only come from the second.
    ResetZpProgramGlobalsForTest();
    CZpProgram second;
    CZpParam param;
    // Having a partner is what makes the second program the comparison build.
    param.partner = &first;
    second.Open(Elf("b.elf"), &param);
    EXPECT_TRUE(ZpTypeMap().idList().empty());
    EXPECT_TRUE(ZpAttrMap().idList().empty());
    EXPECT_FALSE(second.IsFirst());
    EXPECT_FALSE(second.reader()->IsSrcBuild());
}

TEST_F(ProgramTest, OpenCallsTheSettersInOrderAndSetsThePathLast) {
    CZpProgram p;
    CZpParam param;
    param.mpuOption = 5;
    param.mpuParam = 2;
    param.pathCaseMode = 2;
    param.signedChar = true;
    // Set before Open, because MakeEntryDataDir runs inside it and builds the folder from this
    // one, the object's file name and ".zp.src/".
    p.m_entryFolder = u"/proj";
    const std::string path = Elf();
    p.Open(path, &param);
    const std::vector<std::string> expected = {"SetSignedChar", "SetSrcBuild",  "SetPreferDebugInfo", "SetDispFlags",
                                               "SetPathCaseMode", "SetMpuParam", "SetMpuOption", "SetEntryStamps",
                                               "MakeEntryDataDir", "PreAnalysis"};
    // PreAnalysis comes last, after the options, the stamps and the entry folder are in place. The
    // exact comparison also catches a setter that is called twice or left out.
    EXPECT_EQ(log->calls, expected);
    EXPECT_TRUE(last->IsSignedChar());
    EXPECT_EQ(last->mpuOption, 5);
    EXPECT_EQ(last->mpuParam, 2);
    EXPECT_EQ(last->PathCaseMode(), 2u);
    EXPECT_EQ(last->m_objectStamp.size, 6u);
    EXPECT_EQ(last->m_entryFolder, u"/proj/a.elf.zp.src/");
    // The reader points at the process-wide maps themselves, so ids it adds are visible to the
    // static text lookups.
    EXPECT_EQ(last->m_typeMap, &ZpTypeMap());
    EXPECT_EQ(last->m_pathMap, &ZpPathMap());
    EXPECT_EQ(p.GetEntryDataStamp(), 6u);

    // The switch is handed to the reader side during Open, so it has to be on before q is opened.
    ZpTriCoreAliasSwitch() = true;
    CZpProgram q;
    q.Open(path);
    EXPECT_TRUE(ZpReaderTriCoreAlias());
    // The switch is process-wide and would otherwise stay on after this test.
    ZpTriCoreAliasSwitch() = false;
}

TEST_F(ProgramTest, ComparisonOfTheAnalysedFileIsRefusedBeforeAnyReader) {
    CZpProgram first;
    const std::string path = Elf();
    first.Open(path);
    first.StartAnalysis(false);
    const uint64_t nameId = ZpNameMap().GetOrAddId("f");
    // Gives the partner something to answer, for the check that it survives the refusals.
    last->Put(Node(1, ZK_FNC, 0x10, nameId));
    std::filesystem::create_symlink(path, dir / "link.elf");
    // One file under three spellings: the plain path, one with "/./" in it and a symbolic link.
    // Comparing the path texts would catch only the first.
    const std::string spellings[] = {path, dir.path + "/./a.elf", dir / "link.elf"};
    for (const std::string& s : spellings) {
        SCOPED_TRACE(s);
        log->calls.clear();
        CZpProgram second;
        CZpParam param;
        param.partner = &first;
        EXPECT_EQ(ZpCodeOf([&] { second.Open(s, &param); }), -2986);
        EXPECT_EQ(second.reader(), nullptr);
        EXPECT_EQ(log->calls, std::vector<std::string>{"CloseFile"});  // the partner's file only
        // The partner loses its open file but keeps its nodes, so it still answers queries after
        // each refusal.
        const char* name = nullptr;
        first.GetNNameStr(1, name);
        EXPECT_STREQ(name, "f");
    }
}

// Kind 7 must be on both sides or on neither: 7 with 3 fails in either order, while 7 with 7 and 3
// with 2 pass.
TEST_F(ProgramTest, OnlyOneTaskingBuildIsRefused) {
    struct Case {
        uint16_t first, second;
        int code;
    } cases[] = {{7, 3, -2136}, {3, 7, -2136}, {7, 7, 0}, {3, 2, 0}};
    uint16_t nextKind = 0;
    // Open itself compares the kinds, so setting programKind on last afterwards would be too late;
    // the factory has to give the reader its kind.
    ZpReaders().elf = [&](const std::string& p) {
        last = new FakeOmf(log, p);
        last->programKind = nextKind;
        return last;
    };
    for (const Case& c : cases) {
        CZpProgram first;
        nextKind = c.first;
        first.Open(Elf());
        CZpProgram second;
        CZpParam param;
        param.partner = &first;
        nextKind = c.second;
        EXPECT_EQ(ZpCodeOf([&] { second.Open(Elf("b.elf"), &param); }), c.code) << c.first << " " << c.second;
    }
}

// The analysis is checked before the reader: a fresh program has neither, and a guarded query
// answers -2992. StartAnalysis and SaveEntryData need just a reader and answer -2994.
TEST_F(ProgramTest, GuardedQueriesNeedAnalysisThenAReader) {
    CZpProgram p;
    Zp_Kind k = ZK_UNK;
    EXPECT_EQ(ZpCodeOf([&] { p.GetNKind(5, k); }), -2992);
    EXPECT_EQ(ZpCodeOf([&] { p.accessCheck(); }), -2992);
    EXPECT_EQ(ZpCodeOf([&] { p.StartAnalysis(false); }), -2994);
    EXPECT_EQ(ZpCodeOf([&] { p.SaveEntryData("/x", "/x/a", true); }), -2994);
    // Open points: unguarded forwarders answer empty before Open.
    EXPECT_FALSE(p.HasNodesByName());
    EXPECT_FALSE(p.HasVeneerFunctions());
    ZpClassInf* cls = nullptr;
    EXPECT_FALSE(p.GetClassInf(1, cls));
    EXPECT_TRUE(p.GetNodesByName(ZpSymNode{}).empty());
    EXPECT_EQ(p.GetArrayElementSize(1), 0u);
    std::vector<uint32_t> dims;
    EXPECT_EQ(p.GetArrayElementInf(1, dims), 0);
    EXPECT_EQ(p.GetProgramKind(), 0);
    EXPECT_EQ(p.MakeTargetText(), "");
}

TEST_F(ProgramTest, StartAnalysisLogsAroundTheRunAndClosesOnFailure) {
    CZpProgram p;
    p.Open(Elf());
    log->calls.clear();
    p.StartAnalysis(true);
    EXPECT_TRUE(p.IsAnalysed());
    EXPECT_TRUE(Logged("[SYM] StartAnalysis"));
    EXPECT_TRUE(Logged("[SYM] Analysis End."));

    CZpProgram q;
    q.Open(Elf());
    // last is now the reader of q; the hook throws from within its analysis.
    last->analysisThrows = [] { ZP_SYM_RAISE(-2131); };
    log->calls.clear();
    records.clear();
    EXPECT_EQ(ZpCodeOf([&] { q.StartAnalysis(false); }), -2131);
    EXPECT_FALSE(q.IsAnalysed());
    EXPECT_FALSE(Logged("[SYM] Analysis End."));
    // A failed analysis closes the file, and the program does not count as analysed.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"StartAnalysis", "CloseFile"}));
}

TEST_F(ProgramTest, StandardExceptionsBecomeLibraryErrors) {
    CZpProgram p;
    p.Open(Elf());
    last->analysisThrows = [] { throw std::out_of_range("bimap<>: invalid key"); };
    records.clear();
    EXPECT_EQ(ZpCodeOf([&] { p.StartAnalysis(false); }), -3000);
    // The standard text is logged before the library's error line.
    auto what = std::find(records.begin(), records.end(), "[SYM] bimap<>: invalid key");
    ASSERT_NE(what, records.end());
    // The next line reads the record after the match, so there must be one.
    ASSERT_NE(what + 1, records.end());
    // rfind with position 0 is a test for a prefix; the rest of the error line is left open.
    EXPECT_EQ((what + 1)->rfind("[SYM] Error -3000", 0), 0u) << *(what + 1);
}

TEST_F(ProgramTest, SaveEntryDataOnlyWhenChangedOrForced) {
    CZpProgram p;
    p.Open(Elf());
    log->calls.clear();
    records.clear();
    // Neither changed nor forced: the call returns before any reader call and before the first log
    // line.
    p.SaveEntryData("/proj", "/bin/a.elf", false);
    EXPECT_TRUE(log->calls.empty());
    EXPECT_TRUE(records.empty());

    p.SaveEntryData("/proj", "/bin/a.elf", true);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"MakeEntryDataDir", "SaveEntryData"}));
    EXPECT_EQ(records, (std::vector<std::string>{"[SYM] Save ZpEntry Start", "[SYM] Save ZpEntry End"}));
    // The folder comes from the first argument and the file name of the second: "/proj" and
    // "/bin/a.elf" give "/proj/a.elf.zp.src/".
    EXPECT_EQ(last->m_entryFolder, u"/proj/a.elf.zp.src/");

    last->SetEntryDataChanged(true);
    p.SaveEntryData("/proj", "/bin/a.elf", false);
    EXPECT_FALSE(p.IsEntryDataChanged());

    // A failed save keeps the database marked changed.
    last->SetEntryDataChanged(true);
    last->saveThrows = [] { ZP_SYM_RAISE(-2985); };
    // The changed mark may be cleared only after the save has succeeded; clearing it earlier would
    // lose the pending changes at the next unforced save.
    EXPECT_EQ(ZpCodeOf([&] { p.SaveEntryData("/proj", "/bin/a.elf", false); }), -2985);
    EXPECT_TRUE(p.IsEntryDataChanged());
}

// The flags are static and shared by all programs. The result tells whether a reader was updated,
// not whether the value was stored: 3 is stored although the call returns false.
TEST_F(ProgramTest, DisplayFlagsReachTheReadersOfBothBuilds) {
    int flags = 0;
    CZpProgram p;
    EXPECT_FALSE(p.SetDispFlags(flags));  // equal
    flags = 3;
    EXPECT_FALSE(p.SetDispFlags(flags));  // no reader: stored
    EXPECT_EQ(CZpProgram::DispFlags(), 3);

    CZpProgram first;
    Ready(first);
    FakeOmf* firstReader = last;
    CZpProgram second;
    CZpParam param;
    param.partner = &first;
    second.Open(Elf("b.elf"), &param);
    second.StartAnalysis(false);
    log->calls.clear();
    flags = 5;
    EXPECT_TRUE(second.SetDispFlags(flags));
    EXPECT_EQ(last->dispFlags, 5);
    EXPECT_EQ(CZpProgram::DispFlags(), 5);
    // The call goes to the second program, whose reader takes the new flags, yet the node arrays
    // are rebuilt twice, once for each build.
    EXPECT_EQ(log->calls, (std::vector<std::string>{"SetDispFlags", "RemakeNodeArrays", "RemakeNodeArrays"}));
    EXPECT_NE(firstReader, last);
}

TEST_F(ProgramTest, ALaterOpenKeepsTheEarlierReaderAliveUntilTheEnd) {
    // Held by pointer so that the program can be destroyed in the middle of the test and the log
    // read afterwards.
    auto p = std::make_unique<CZpProgram>();
    p->Open(Elf());
    FakeOmf* earlier = last;
    log->calls.clear();
    p->Open(Elf("b.elf"));
    // The old file is closed before anything is done with the new one, but its reader object stays
    // alive, so pointers into it remain valid until the program ends.
    EXPECT_EQ(log->calls.front(), "CloseFile");
    EXPECT_FALSE(log->Has("~FakeOmf"));
    EXPECT_NE(p->reader(), earlier);
    p.reset();
    int destroyed = 0;
    for (const auto& c : log->calls) destroyed += c == "~FakeOmf";
    EXPECT_EQ(destroyed, 2);
}

TEST_F(ProgramTest, SingleNodeQueriesOnZeroAndNonNodeIds) {
    CZpProgram p;
    Ready(p);
    const uint64_t nameId = ZpNameMap().GetOrAddId("main");
    last->Put(Node(0x10, ZK_FNC, 0x100, nameId, 8));
    // The outputs start with values no answer should give, so a query that leaves them untouched
    // is noticed.
    Zp_Kind k = ZK_TOP;
    uint64_t v = 7;
    const char* t = "x";
    p.GetNKind(0, k);
    EXPECT_EQ(k, ZK_UNK);
    p.GetNSize(0, v);
    EXPECT_EQ(v, 0u);
    p.GetNNameStr(0, t);
    EXPECT_EQ(t, nullptr);
    // Bit 60 gives the id the top digit 1, the class of types, so it cannot be a node. Id 0 is
    // different: it is a valid question with an empty answer.
    EXPECT_EQ(ZpCodeOf([&] { p.GetNKind(1ull << 60, k); }), -2987);
    EXPECT_EQ(ZpCodeOf([&] { p.GetNSize(1ull << 60, v); }), -2987);
    EXPECT_EQ(ZpCodeOf([&] { p.GetNNameStr(~0ull, t); }), -2987);
    p.GetNKind(0x10, k);
    EXPECT_EQ(k, ZK_FNC);
    p.GetNNameStr(0x10, t);
    EXPECT_STREQ(t, "main");
}

// IdToStr knows names and paths and answers null for types and attributes. The functions for one
// class raise a code of their own on a foreign id, except that NameIdToStr also takes path ids and
// TypeIdToStr accepts 0.
TEST_F(ProgramTest, IdToTextByClass) {
    const uint64_t name = ZpNameMap().GetOrAddId("ns::f");
    const uint64_t path = ZpPathMap().GetOrAddId("/src/a.c");
    const uint64_t type = ZpTypeMap().GetOrAddId("int");
    const uint64_t attr = ZpAttrMap().GetOrAddId("global");
    EXPECT_EQ(CZpProgram::IdToStr(type, false), nullptr);
    EXPECT_EQ(CZpProgram::IdToStr(attr, false), nullptr);
    EXPECT_EQ(CZpProgram::IdToStr(0, false), nullptr);
    EXPECT_STREQ(CZpProgram::IdToStr(path, false), "/src/a.c");
    const char* t = nullptr;
    struct Case {
        std::function<void()> call;
        int code;
    } cases[] = {
        {[&] { CZpProgram::NameIdToStr(type, t); }, -2989},
        {[&] { CZpProgram::TypeIdToStr(name); }, -2990},
        {[&] { CZpProgram::AttrIdToStr(type); }, -2991},
        {[&] { CZpProgram::FileIdToStr(name); }, -2988},
        {[&] { CZpProgram::NameIdToStr(path, t); }, 0},
        {[&] { CZpProgram::TypeIdToStr(type); }, 0},
        {[&] { CZpProgram::AttrIdToStr(attr); }, 0},
        {[&] { CZpProgram::FileIdToStr(path); }, 0},
        {[&] { CZpProgram::TypeIdToStr(0); }, 0},
    };
    for (auto& c : cases) EXPECT_EQ(ZpCodeOf(c.call), c.code);
    // Prefix 0: the whole text; prefix 4: from "f".
    CZpProgram::NameIdToStr(name, t, true);
    EXPECT_STREQ(t, "ns::f");
    // The bits from 32 up hold the number of bytes to skip: 4 passes over "ns::" and leaves "f".
    // With false as the last argument the same id gives the whole text.
    CZpProgram::NameIdToStr(name | (4ull << 32), t, true);
    EXPECT_STREQ(t, "f");
    EXPECT_STREQ(CZpProgram::IdToStr(name | (4ull << 32), false), "ns::f");
}

TEST_F(ProgramTest, WideSkipUsesTheWidePrefixOnlyWithPrefixBits) {
    const uint64_t name = ZpNameMap().GetOrAddId("\xe5\x90\x8d::g");  // one wide character before "::"
    // The prefix is 5 bytes in UTF-8, three for the character and two for "::", but 3 units in
    // UTF-16. Using the byte count on the wide text would run past the "g".
    ZpNameMap().SetWidePrefixLength(name | (5ull << 32), 3);
    // An entry for the id without prefix bits, which must be ignored: taking 2 units off would
    // leave ":g".
    ZpNameMap().SetWidePrefixLength(name, 2);
    EXPECT_EQ(std::u16string(CZpProgram::IdToStrW(name | (5ull << 32), true)), u"g");
    EXPECT_EQ(std::u16string(CZpProgram::IdToStrW(name, true)), u"\u540d::g");
}

TEST_F(ProgramTest, DemangledNameTextMarksFailedNames) {
    const uint64_t a = ZpNameMap().GetOrAddId("_Zbad");
    const uint64_t b = ZpNameMap().GetOrAddId("good");
    ZpNotDemangledNameSet().insert(a);
    // The set holds the bare id, so the prefix bits must be masked off before the lookup. They do
    // not shorten the text either: the full name follows the mark.
    EXPECT_EQ(CZpProgram::ZpDemangledNameText(a | (3ull << 32)), u"(Not demangle) _Zbad");
    EXPECT_EQ(CZpProgram::ZpDemangledNameText(b), u"good");
    // The set is process-wide, so the entry is taken out again.
    ZpNotDemangledNameSet().clear();
}

std::vector<uint64_t> Ids(const ZpNodeList& l) {
    std::vector<uint64_t> v;
    for (const auto& n : l) v.push_back(n.m_Id);
    return v;
}

TEST_F(ProgramTest, NameOrder) {
    // "b" is interned before "a", so sorting by id instead of by text would give another order.
    const uint64_t b = ZpNameMap().GetOrAddId("b");
    const uint64_t a = ZpNameMap().GetOrAddId("a");
    const uint64_t high = ZpNameMap().GetOrAddId("\xc3\xa9");  // above every ASCII byte
    ZpNodeList l;
    l.Add(Node(1, ZK_FNC, 0x30, b));
    l.Add(Node(2, ZK_FNC, 0x20, a | (2ull << 44)));
    l.Add(Node(3, ZK_FNC, 0x10, a | (1ull << 44)));
    l.Add(Node(4, ZK_FNC, 0x40, 0));
    l.Add(Node(5, ZK_FNC, 0x05, a | (1ull << 44)));
    l.Add(Node(6, ZK_FNC, 0x01, high));
    CZpProgram::SortByName(&l);
    // The node without a name comes first. The three "a" nodes follow by prefix bits, 1 before 2,
    // and the two with equal bits by address, 0x05 before 0x10. The byte 0xC3 must compare as
    // unsigned to end up last.
    EXPECT_EQ(Ids(l), (std::vector<uint64_t>{4, 5, 3, 2, 1, 6}));
}

TEST_F(ProgramTest, KindFirstOrdersAndUnrankedKinds) {
    const uint64_t a = ZpNameMap().GetOrAddId("a");
    const uint64_t z = ZpNameMap().GetOrAddId("z");
    // Each mode has its own rank table. The kinds are picked from the table, so the test does not
    // depend on particular ranks.
    for (int mode : {0, 1}) {
        const auto& table = mode == 1 ? KindOrderRankTable() : KindGroupRankTable();
        // Two ranked kinds of different rank and one kind the table lacks.
        std::vector<uint8_t> ranked;
        for (auto [k, r] : table) ranked.push_back(k);
        uint8_t lo = ranked[0], hi = ranked[0];
        for (uint8_t k : ranked) {
            if (table.at(k) < table.at(lo)) lo = k;
            if (table.at(k) > table.at(hi)) hi = k;
        }
        // The lowest kind value that the table has no rank for.
        uint8_t missing = 0;
        for (int k = 0; k < 256; ++k)
            if (!table.count(static_cast<uint8_t>(k))) {
                missing = static_cast<uint8_t>(k);
                break;
            }
        ZpNodeList l;
        l.Add(Node(1, missing, 0, a));
        l.Add(Node(2, hi, 0, a));
        l.Add(Node(3, lo, 0, z));
        l.Add(Node(4, lo, 0, a));
        CZpProgram::SortSourceSymbols(&l, mode);
        // Rank goes before name: node 3, "z" of the low rank, precedes node 2, "a" of the high
        // one. A kind without a rank goes last, whatever its name.
        EXPECT_EQ(Ids(l), (std::vector<uint64_t>{4, 3, 2, 1})) << "mode " << mode;
    }
}

TEST_F(ProgramTest, MemberOrderTiesFoldedMembersOnAddressThenId) {
    const uint64_t a = ZpNameMap().GetOrAddId("a");
    const uint64_t b = ZpNameMap().GetOrAddId("b");
    ZpNodeList l;
    l.Add(Node(9, ZK_MBN, 8, a));
    l.Add(Node(7, ZK_MBN, 4, b));
    l.Add(Node(8, ZK_MBN, 4, a));
    CZpProgram::SortMembers(&l);
    // Nodes 7 and 8 share address 4 and are ordered by id, although their names "b" and "a" would
    // put them the other way round.
    EXPECT_EQ(Ids(l), (std::vector<uint64_t>{7, 8, 9}));
    CZpProgram::SetCompareMode(false);
    CZpProgram::SortMembers(&l);
    // With the mode off the name leads and the address breaks the tie: "a" at 4, "a" at 8, then
    // "b" at 4.
    EXPECT_EQ(Ids(l), (std::vector<uint64_t>{8, 9, 7}));
    // The mode is static, so it is put back for the tests that follow.
    CZpProgram::SetCompareMode(true);
}

TEST_F(ProgramTest, AddressOrders) {
    ZpNodeList l;
    l.Add(Node(1, ZK_SRC, 0x30));
    l.Add(Node(2, ZK_INC, 0x10));
    l.Add(Node(3, ZK_SRC, 0x20));
    CZpProgram::SortSources(&l, 0);
    // Mode 0 goes by address alone; mode 1 below puts the ZK_SRC nodes before the ZK_INC one and
    // sorts by address within each kind.
    EXPECT_EQ(Ids(l), (std::vector<uint64_t>{2, 3, 1}));
    CZpProgram::SortSources(&l, 1);
    EXPECT_EQ(Ids(l), (std::vector<uint64_t>{3, 1, 2}));
    ZpNodeList m;
    m.Add(Node(1, ZK_FNC, 0x20, 0, 4));
    m.Add(Node(2, ZK_FNC, 0x10, 0, 8));
    m.Add(Node(3, ZK_FNC, 0x10, 0, 2));
    CZpProgram::SortSymNodesByAdr(m);
    // Nodes 2 and 3 share address 0x10 and are ordered by the last argument of Node, 2 before 8.
    EXPECT_EQ(Ids(m), (std::vector<uint64_t>{3, 2, 1}));
}

TEST_F(ProgramTest, NodePointersByNameShorterFirst) {
    ZpSymNode a = Node(1, ZK_FNC, 0, ZpNameMap().GetOrAddId("abc"));
    ZpSymNode b = Node(2, ZK_FNC, 0, ZpNameMap().GetOrAddId("ab"));
    ZpSymNode c = Node(3, ZK_FNC, 0, 0);
    std::vector<const ZpSymNode*> v = {&a, &b, &c};
    CZpProgram::SortNodePtrsByName(v);
    // A null name goes first, and a text that is the beginning of another goes before it. Only the
    // pointers move.
    EXPECT_EQ(v, (std::vector<const ZpSymNode*>{&c, &b, &a}));
}

TEST_F(ProgramTest, ParameterTypeText) {
    CZpProgram p;
    Ready(p);
    const uint64_t intT = ZpTypeMap().GetOrAddId("int");
    const uint64_t chrT = ZpTypeMap().GetOrAddId("char*");
    // p1 gets no type id, and the text below shows that such a parameter leaves no gap and no
    // extra comma.
    ZpSymNode p1 = Node(0x21, ZK_PAR), p2 = Node(0x22, ZK_PAR), p3 = Node(0x23, ZK_PAR);
    p2.typeId = intT;
    p3.typeId = chrT;
    for (auto* n : {&p1, &p2, &p3}) {
        last->Put(*n);
        last->params.Add(*n);
    }
    std::u16string text = u"old";
    p.GetParamTypesText(0x20, text);
    EXPECT_EQ(text, u"int, char*");
    EXPECT_EQ(last->lastSelection, 2);
    text = u"old";
    // Id 0 leaves the caller's text as it was instead of emptying it.
    p.GetParamTypesText(0, text);
    EXPECT_EQ(text, u"old");
    // One reader's entries stay: the text is made once.
    last->lastSelection = 0;
    p.GetParamTypesText(0x20, text);
    EXPECT_EQ(text, u"int, char*");
    EXPECT_EQ(last->lastSelection, 0);

    // A .NET build's, from its parameter types; a reader opened afresh asks again.
    Ready(p);
    last->programKind = 8;
    last->paramTypes = {chrT, intT};
    p.GetParamTypesText(0x20, text);
    EXPECT_EQ(text, u"char*, int");
    Ready(p);
    last->programKind = 8;
    // The second entry is a name id, and it is refused with the code that TypeIdToStr gives for a
    // foreign class. The program was opened again because a kept text would hide the error.
    last->paramTypes = {intT, ZpNameMap().GetOrAddId("x")};
    EXPECT_EQ(ZpCodeOf([&] { p.GetParamTypesText(0x20, text); }), -2990);
}

TEST_F(ProgramTest, GroupNodeName) {
    CZpProgram p;
    Ready(p);
    last->programKind = 7;
    const uint64_t f = ZpNameMap().GetOrAddId("f");
    ZpNodeList l;
    l.Add(Node(1, ZK_FNC, 0x100, f));
    l.Add(Node(2, ZK_FNC, 0x100, ZpNameMap().GetOrAddId("g")));
    // Both functions are at 0x100, which is what makes them a group.
    last->MakeSameAdrGroupNodes(l, false);
    std::u16string text = u"f";
    // The text is input and output: it goes in as the plain name and comes back wrapped. When the
    // answer is false, for another kind or an address without a group, it stays as it was.
    EXPECT_TRUE(p.GetGroupNodeName(l[0], text));
    EXPECT_EQ(text, u"<Grp> f  ( [Grp] f )");
    text = u"f";
    EXPECT_FALSE(p.GetGroupNodeName(Node(1, ZK_IFN, 0x100, f), text));
    EXPECT_FALSE(p.GetGroupNodeName(Node(3, ZK_FNC, 0x200, f), text));
    EXPECT_EQ(text, u"f");
}

TEST_F(ProgramTest, TargetText) {
    CZpProgram none;
    EXPECT_EQ(none.MakeTargetText(), "");
    CZpProgram p;
    p.Open(Elf());
    // The two halves fail in different ways: compiler 0 drops the separator too, compiler 9 keeps
    // it with nothing behind it, and an unnamed processor leaves an empty left half. highTec
    // changes the compiler name for the same code 3.
    struct Case {
        uint16_t cpu, compiler;
        bool highTec;
        std::string text;
    } cases[] = {{1, 3, false, "Arm - GCC"},      {7, 2, false, "x86-64 - GCC"},
                 {6, 3, true, "TriCore - HighTec EDV-Systeme"}, {2, 0, false, "RH850"},
                 {9, 7, false, " - TASKING"},     {5, 9, false, "SuperH - "}};
    // The text is made from the reader's fields on each call, so one opened program serves all the
    // cases.
    for (const Case& c : cases) {
        last->mpuKind = c.cpu;
        last->programKind = c.compiler;
        last->highTec = c.highTec;
        EXPECT_EQ(p.MakeTargetText(), c.text);
    }
}

TEST_F(ProgramTest, ArrayTexts) {
    std::string out = "a";
    // The arguments are element counts and the text names the last element, so 1 and 3 become
    // [0][2], appended to what out already holds.
    CZpProgram::MakeArrayIndexText({1, 3}, out);
    EXPECT_EQ(out, "a[0][2]");
    // The offset is row by row: (2 * 5 + 4) * 4 = 56. With the single dimension below, only the
    // last index counts: 4 * 4 = 16.
    EXPECT_EQ(CZpProgram::ArrayElementOffsetFromText(4, {3, 5}, "a[2][4]"), 56u);
    EXPECT_EQ(CZpProgram::ArrayElementOffsetFromText(4, {5}, "a[2][4]"), 16u);  // more indexes than dimensions
    EXPECT_EQ(CZpProgram::ArrayElementOffsetFromText(2, {3, 5}, "a"), 0u);
}

TEST_F(ProgramTest, ObjectPathText) {
    CZpProgram p;
    const std::string path = Elf();
    p.Open(path);
    // The first flag keeps the file name and the second appends "Src"; without the name the folder
    // has no slash at its end.
    EXPECT_EQ(ZpUtf16ToUtf8(p.GetObjectPathText(false, false)), dir.path);
    EXPECT_EQ(ZpUtf16ToUtf8(p.GetObjectPathText(true, true)), path + "Src");
    EXPECT_EQ(ZpUtf16ToUtf8(p.GetObjectPathText(true, false)), path);
    EXPECT_EQ(GetObjectPathA(p), path);
}

TEST_F(ProgramTest, DeclarationFileAndLine) {
    CZpProgram p;
    Ready(p);
    const char* file = "x";
    int line = 0;
    EXPECT_FALSE(p.GetDeclFileAndLine(1, file, line));  // no file id
    // A name id is not a path id, so there is no file; the output is set to null instead of
    // keeping its old value.
    last->decl = {ZpNameMap().GetOrAddId("notapath"), 12, 0};
    EXPECT_FALSE(p.GetDeclFileAndLine(1, file, line));
    EXPECT_EQ(file, nullptr);
    last->decl = {ZpPathMap().GetOrAddId("/src/a.c"), 12, 0};
    EXPECT_TRUE(p.GetDeclFileAndLine(1, file, line));
    EXPECT_STREQ(file, "/src/a.c");
    EXPECT_EQ(line, 12);
    // An exception from the reader becomes a plain false here, unlike in StartAnalysis, where it
    // is raised again as a library error.
    last->declThrows = [] { throw std::runtime_error("x"); };
    EXPECT_FALSE(p.GetDeclFileAndLine(1, file, line));
}

TEST_F(ProgramTest, SourceQueriesAnswerWithoutTheReader) {
    CZpProgram p;
    Ready(p);
    ZpRangeInf r;
    unsigned a = 0, b = 0;
    uint64_t out = 0;
    log->calls.clear();
    const char* none = nullptr;
    // A null file name and a last argument of 1 are both answered by the program itself, as the
    // empty log shows; with 0 the same address query is passed on.
    EXPECT_EQ(p.GetDSrcInfo(none, r, a, b), -2976);
    EXPECT_EQ(p.GetDAddress("a.c", 3, out, 1), -2978);
    EXPECT_TRUE(log->calls.empty());
    EXPECT_EQ(p.GetDAddress("a.c", 3, out, 0), 0);
    EXPECT_TRUE(log->Has("GetDAddress"));
}

TEST_F(ProgramTest, NodesThroughReaderMaps) {
    CZpProgram p;
    Ready(p);
    last->Put(Node(0x30, ZK_GVR, 0x100));
    last->Put(Node(0x31, ZK_GVR, 0x200));
    // 0x99 has no node and is skipped without an error; the others keep the order of the list,
    // which is not the order of their ids.
    last->m_linkedLists[0x1] = {0x31, 0x99, 0x30};
    last->m_linkedSets[0x1] = {0x30};
    last->m_nodeToAddress[0x30] = 0x8000;
    std::vector<const ZpSymNode*> linked = p.GetLinkedIds(0x1);
    ASSERT_EQ(linked.size(), 2u);
    EXPECT_EQ(linked[0]->m_Id, 0x31u);
    EXPECT_EQ(linked[1]->m_Id, 0x30u);
    EXPECT_TRUE(p.GetLinkedIds(0x2).empty());
    EXPECT_TRUE(p.HasLinkedIds(0x1));
    EXPECT_TRUE(p.HasIdPair(0x1, 0x30));
    // HasIdPair looks in the set and not in the list, where 0x31 does appear.
    EXPECT_FALSE(p.HasIdPair(0x1, 0x31));
    EXPECT_FALSE(p.HasLinkedIds(0x2));
    uint64_t value = 0;
    EXPECT_TRUE(p.FindNodeByKey(Node(0x30, ZK_GVR), value));
    // The value comes from the reader's address map, not from the node, whose own address is
    // 0x100. A node without an entry in that map, like 0x31, is not found.
    EXPECT_EQ(value, 0x8000u);
    EXPECT_FALSE(p.FindNodeByKey(Node(0x31, ZK_GVR), value));
}

// Program(0) is the analysed build and Program(1) the comparison. The manager is a single instance
// that outlives the test, so nothing is opened in it here.
TEST(ZPManagerTest, OwnsTheTwoBuildsInOrder) {
    ZPManager& m = ZPManager::Instance();
    EXPECT_EQ(&m, &ZPManager::Instance());
    EXPECT_EQ(&m.Analysed(), &m.Program(0));
    EXPECT_EQ(&m.Comparison(), &m.Program(1));
    EXPECT_NE(&m.Analysed(), &m.Comparison());
}

}  // namespace
