/*
 * Exercises ZpTransSourcePath, which turns a source path recorded in a program into a path on this
 * machine by trying an ordered list of prefix rules. A rule pairs a recorded prefix with a local
 * folder or with an "@" command that gets the file from a Mercurial or Subversion repository.
 * Answers are remembered in m_translations, so several tests look at that cache or empty it. The
 * fetch tests run real clients or shell scripts placed first on PATH, and put PATH back
 * afterwards. The last tests open a small ELF stub through a replaced reader factory, so that the
 * sources come from a program object.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/process.h"
#include "tests/support/outside_programs.h"
#include "support/temp_dir.h"
#include "zp_fake_omf.h"
#include "zp_message_box.h"
#include "zp_program.h"
#include "zp_trans_path.h"

namespace fs = std::filesystem;

namespace {

// Messages the library shows, written down instead of shown.
struct RecordingHandler : ZpMessageHandler {
    std::vector<std::string> messages;
    void Message(const std::string& text) override { messages.push_back(text); }
    ZpMsgAnswer Ask(const std::string& text, int) override {
        messages.push_back(text);
        return ZpMsgAnswer::Yes;
    }
};

// The program's sources as a map from recorded path to the path as first spelled.
struct TestTranslator : ZpTransSourcePath {
    std::map<std::string, std::string> sources;
    // Compares copies in which backslashes have become slashes, so "\b\src\a.c" finds the key
    // "/b/src/a.c". Case still counts, and original is left alone when nothing matches.
    bool FindOriginalSourcePath(const std::string& recorded, std::string& original) const override {
        for (const auto& [k, v] : sources) {
            std::string a = k, b = recorded;
            for (auto* s : {&a, &b})
                for (char& c : *s)
                    if (c == '\\') c = '/';
            if (a == b) {
                original = v;
                return true;
            }
        }
        return false;
    }
};

// Installs the recording handler for the lifetime of the object. The handler is declared first, so
// it exists before its address is handed over, and the destructor puts the previous one back
// before the handler goes away.
struct MessageScope {
    RecordingHandler handler;
    ZpMessageHandler* previous;
    MessageScope() : previous(SetZpMessageHandler(&handler)) {}
    ~MessageScope() { SetZpMessageHandler(previous); }
};

// Makes the parent folders first, so a test can name a file several levels deep. Folders that
// already exist are accepted.
void Touch(const std::string& path, const std::string& bytes = "x") {
    fs::create_directories(fs::path(path).parent_path());
    WriteAll(path, bytes);
}

// The rows tell the codes apart: -928 for a line without a semicolon, -929 for a prefix that
// begins none of the folders, -933 for an "@" command that is not accepted, and -934 for an hg or
// svn command written without its "@". The client name has to be a whole word, so "@hgx" fails
// while "@HG" passes.
TEST(PathRuleCheck, CodesOfRuleLines) {
    const std::vector<std::string> folders = {"/build/app/src", "C:\\Work\\Lib", "<empty>"};
    struct Case {
        std::string line;
        std::vector<std::string> folders;
        int code;
    } cases[] = {
        {"/build/app;/home/me/app", folders, 0},
        {"/BUILD/APP/src;/x", folders, 0},
        {"c:/work/lib;/x", folders, 0},  // separators alike
        {";/x", folders, 0},              // empty prefix stands for "<empty>"
        {"/build/app /x", folders, -928},
        {"/other;/x", folders, -929},
        {"/build;/x", {}, -929},
        {"/build;@git show", folders, -933},
        {"/build;@hgx cat -R r ./src", folders, -933},
        {"/build;@svnadmin dump ./x", folders, -933},
        {"/build;@HG cat -R r ./src", folders, 0},
        {"/build;@hg cat -R r ./src", folders, 0},
        {"/build;@svn cat file:///r ./trunk", folders, 0},
        {"/build;hg cat -R r ./src", folders, -934},
        {"/build;svn cat file:///r ./trunk", folders, -934},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZpTransSourcePath::CheckPathPairLine(c.line, c.folders), c.code) << c.line;
}

TEST(PathRuleCheck, SetPathPairsNamesTheFirstBadLineAndKeepsThePairs) {
    TempDir dir;
    Touch(dir / "loc/a.c");
    ZpTransSourcePath t;
    const std::vector<std::string> folders = {"/build/src"};
    int failing = -1;
    ASSERT_EQ(t.SetPathPairs({"/build;" + dir.path + "/loc"}, folders, failing), 0);
    std::string local;
    // Puts one entry into the cache, which the later checks use to see whether a call kept or
    // emptied it.
    ASSERT_TRUE(t.TranslatePath("/build/a.c", local));
    ASSERT_EQ(t.m_translations.size(), 1u);

    EXPECT_EQ(t.SetPathPairs({"/build;/x", "/build;@git x", "nosemi"}, folders, failing), -933);
    EXPECT_EQ(failing, 1);
    // A refused list changes nothing: the earlier pair and its cached translation both remain.
    ASSERT_EQ(t.GetPairCount(), 1u);
    EXPECT_EQ(t.m_translations.size(), 1u);

    // Folder duplicates (case-insensitive) are dropped, repository pairs are kept.
    ASSERT_EQ(t.SetPathPairs({"/build;/x", "/BUILD;/X", "/build;@hg cat -R r ./src", "/build;@hg cat -R r ./src"},
                             folders, failing),
              0);
    // Of the four lines "/BUILD;/X" repeats the first and is dropped, while both equal repository
    // lines stay: 1 + 2 = 3.
    EXPECT_EQ(t.GetPairCount(), 3u);
    // Accepting a new list empties the cache, since its entries came from the rules just replaced.
    EXPECT_TRUE(t.m_translations.empty());
    std::string r, target;
    ASSERT_TRUE(t.GetPathPair(2, r, target));
    EXPECT_EQ(target, "@hg cat -R r ./src");
    EXPECT_FALSE(t.GetPathPair(3, r, target));
}

// Kind 1 is hg, 2 is svn and 0 a refused command. The hg text keeps the repository after -R,
// whereas the svn text loses the address, which leaves two blanks behind "cat". The suffix is what
// follows the dot of the "./" marker, with backslashes: "./a/b" gives "\a\b", and a bare "./"
// gives an empty suffix.
TEST(PathRuleCheck, ParseVcsCommand) {
    struct Case {
        std::string command;
        int kind;
        std::string text, root, suffix;
    } cases[] = {
        {"@hg cat -R D:\\repo ./src", 1, "hg cat -R D:\\repo ", "D:\\repo", "\\src"},
        {"@  HG cat -R /r ./a/b  ", 1, "HG cat -R /r ", "/r", "\\a\\b"},
        {"@svn cat file:///r ./trunk", 2, "svn cat  ", "file:///r", "\\trunk"},
        {"@svn cat FILE:///r ./", 2, "svn cat  ", "FILE:///r", ""},
        {"@hg cat ./src", 0, "", "", ""},          // no -R
        {"@svn cat http://h/r ./x", 0, "", "", ""},  // no file: address
        {"@hgx cat -R r ./src", 0, "", "", ""},
        {"@svnadmin dump file:///r ./x", 0, "", "", ""},
        {"@hg cat -R r ./src more", 0, "", "", ""},  // a blank after the marker
        {"@hg cat -R r", 0, "", "", ""},             // no marker
    };
    for (const auto& c : cases) {
        const ZpVcsCommand v = ZpTransSourcePath::ParseVcsCommand(c.command);
        EXPECT_EQ(v.kind, c.kind) << c.command;
        // For a refused command just the kind is checked; the empty strings in those rows are
        // fillers.
        if (c.kind == 0) continue;
        EXPECT_EQ(v.text, c.text) << c.command;
        EXPECT_EQ(v.root, c.root) << c.command;
        EXPECT_EQ(v.suffix, c.suffix) << c.command;
    }
}

struct TranslateTest : ::testing::Test {
    TempDir dir;
    ZpTransSourcePath t;
    // Hands back the output path also when the translation is expected to fail, so a test can
    // check what was left in it.
    std::string Translate(const std::string& recorded, bool expect = true) {
        std::string local;
        EXPECT_EQ(t.TranslatePath(recorded, local), expect) << recorded;
        return local;
    }
};

TEST_F(TranslateTest, FirstRuleWithAnExistingCandidateWins) {
    Touch(dir / "first/x/a.c");
    Touch(dir / "second/a.c");
    Touch(dir / "longer/a.c");
    t.AddPathPair("/build", dir / "missing", false, false);   // matches, no file
    t.AddPathPair("/build", dir / "first", false, false);
    t.AddPathPair("/build/x", dir / "longer", false, false);  // longer, but later
    // The first rule yields missing/x/a.c, which does not exist, and the second yields
    // first/x/a.c, which does. The third would give longer/a.c, but a longer prefix earns no
    // precedence over list order.
    EXPECT_EQ(Translate("/build/x/a.c"), dir / "first/x/a.c");
    // Backslashes and case of the recorded path do not matter.
    EXPECT_EQ(Translate("\\BUILD\\x\\a.c"), dir / "first/x/a.c");
}

TEST_F(TranslateTest, PrefixMatchesAsPlainText) {
    Touch(dir / "loc2/a.c");
    t.AddPathPair("/build", dir / "loc", false, false);
    // /build2/a.c starts with /build: the rest "2/a.c" is appended to the folder.
    EXPECT_EQ(Translate("/build2/a.c"), dir / "loc2/a.c");
}

TEST_F(TranslateTest, EmptyRuleTakesBareNamesOnly) {
    Touch(dir / "loc/a.c");
    Touch(dir / "loc/sub/a.c");
    t.AddPathPair("<empty>", dir / "loc", false, false);
    EXPECT_EQ(Translate("a.c"), dir / "loc/a.c");
    EXPECT_EQ(Translate("/a.c"), dir / "loc/a.c");
    // The file loc/sub/a.c exists, yet the recorded path has a folder part, so the "<empty>" rule
    // does not apply and the input comes back.
    EXPECT_EQ(Translate("sub/a.c", false), "sub/a.c");
}

TEST_F(TranslateTest, PathUnderTheLocalFolderIsTriedAsIs) {
    Touch(dir / "loc/a.c");
    t.AddPathPair("/tmp", dir / "loc", false, false);
    // The path already lies in the rule's local folder and comes back unchanged. Should the
    // temporary folder itself be below /tmp, the prefix matches as well, but the candidate built
    // from it does not exist.
    EXPECT_EQ(Translate(dir / "loc/a.c"), dir / "loc/a.c");
}

TEST_F(TranslateTest, CacheWhileTheFileExistsThenAnew) {
    Touch(dir / "one/a.c");
    Touch(dir / "two/a.c");
    t.AddPathPair("/build", dir / "one", false, false);
    t.AddPathPair("/build", dir / "two", false, false);
    EXPECT_EQ(Translate("/build/a.c"), dir / "one/a.c");
    // A changed rule is not seen while the cached file exists.
    t.m_pairs.erase(t.m_pairs.begin());
    EXPECT_EQ(Translate("/build/a.c"), dir / "one/a.c");
    EXPECT_EQ(t.m_translations.size(), 1u);
    // With its file gone the cached answer no longer counts, and the rules are gone through again.
    fs::remove(dir / "one/a.c");
    EXPECT_EQ(Translate("/build/a.c"), dir / "two/a.c");
    // The new answer is added beside the outdated entry, which is not removed.
    EXPECT_EQ(t.m_translations.size(), 2u);

    std::string recorded;
    EXPECT_TRUE(t.ToRecordedPath(dir / "two/a.c", recorded));
    EXPECT_EQ(recorded, "\\build\\a.c");  // the cache gives the recorded form back
}

// With nothing cached, the local folder at the start of the path is exchanged for the rule's
// prefix, and the result is written with slashes. A path below no rule's folder gives false and is
// handed back as it was.
TEST_F(TranslateTest, ToRecordedPathWithoutCache) {
    t.AddPathPair("C:\\build\\app", dir / "loc", false, false);
    std::string recorded;
    EXPECT_TRUE(t.ToRecordedPath(dir / "loc/x/a.c", recorded));
    EXPECT_EQ(recorded, "C:/build/app/x/a.c");
    EXPECT_FALSE(t.ToRecordedPath("/elsewhere/a.c", recorded));
    EXPECT_EQ(recorded, "/elsewhere/a.c");
    EXPECT_FALSE(t.TranslateToRecorded("", recorded));
}

// The output is written even when the result is false: first the input itself, then a candidate
// that does not exist. Callers have to go by the return value.
TEST_F(TranslateTest, NoRuleOrNoFileGivesFalse) {
    std::string local;
    EXPECT_FALSE(t.TranslatePath("/build/a.c", local));
    EXPECT_EQ(local, "/build/a.c");
    t.AddPathPair("/build", dir / "loc", false, false);
    EXPECT_FALSE(t.TranslatePath("/build/a.c", local));
    EXPECT_EQ(local, dir / "loc/a.c");  // the last candidate
    EXPECT_FALSE(t.TranslatePath("", local));
}

TEST_F(TranslateTest, AddPathPairMakesFullPathsAndSkipsDuplicates) {
    const auto cwd = fs::current_path();
    // The relative folder "rel" is resolved against the working folder, which belongs to the whole
    // process. It is put back before the first ASSERT, which could leave the test early.
    fs::current_path(dir.path);
    t.AddPathPair("/build", "rel", true, false);
    t.AddPathPair("/BUILD", dir / "rel", false, false);
    fs::current_path(cwd);
    // The second pair differs from the first just in the case of its prefix, once "rel" has become
    // a full path, so it is not added.
    ASSERT_EQ(t.GetPairCount(), 1u);
    EXPECT_EQ(t.m_pairs[0].local, dir / "rel");
    EXPECT_TRUE(t.FindPathPair("<empty>", "") == false);
    t.AddPathPair("<empty>", "/x", false, false);
    // An empty prefix finds the "<empty>" rule, and the local folder is compared without regard to
    // case.
    EXPECT_TRUE(t.FindPathPair("", "/X"));
}

// --- repository fetch ---

struct FetchTest : ::testing::Test {
    TempDir dir;
    TestTranslator t;
    MessageScope messages;
    // PATH may be unset, and a std::string must not be built from a null pointer.
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    void SetUp() override {
        // Fetched files land below fetch/build1, followed by the folder named behind the command's
        // "./" marker.
        t.m_fetchFolder = dir / "fetch";
        t.m_fetchSubFolder = "build1";
    }
    // Runs after a failed ASSERT too, so a changed PATH does not reach the next test.
    void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }
    // An ASSERT in a helper ends just the helper: the failure is recorded, but the calling test
    // carries on.
    static void Run(const std::vector<std::string>& argv, const std::string& cwd = "") {
        platform::ProcessOptions o;
        o.workingFolder = cwd;
        const auto r = outside::Run(argv, o);
        ASSERT_TRUE(r.Succeeded()) << argv[0] << ": " << r.err;
    }
    // A stand-in client on PATH: writes its arguments one per line, exits with code.
    void StandIn(const std::string& name, int code) {
        const std::string bin = dir / "bin";
        fs::create_directories(bin);
        WriteAll(bin + "/" + name,
                 "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\nexit " + std::to_string(code) + "\n");
        chmod((bin + "/" + name).c_str(), 0755);
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    }
    std::string fixtureSource() const { return ReadAll(std::string(QUARRIN_FIXTURES) + "/src/calls.c"); }
};

TEST_F(FetchTest, MercurialAndSubversionPutTheRepositoryBytesAtT) {
    const std::string bytes = fixtureSource();
    ASSERT_FALSE(bytes.empty());
    // Mercurial: the repository holds src/x/calls.c.
    const std::string hg = dir / "hgrepo";
    fs::create_directories(hg + "/src/x");
    WriteAll(hg + "/src/x/calls.c", bytes);
    Run({"hg", "init", hg});
    // The user name is given on the command line so that the commit does not depend on the
    // machine's Mercurial settings; -A adds the untracked file.
    Run({"hg", "--config", "ui.username=t <t@t>", "-R", hg, "commit", "-A", "-m", "one"}, hg);
    // Subversion: the import puts the tree under trunk/.
    const std::string svnRepo = dir / "svnrepo", tree = dir / "svntree";
    Run({"svnadmin", "create", svnRepo});
    fs::create_directories(tree + "/trunk/x");
    WriteAll(tree + "/trunk/x/calls.c", bytes);
    Run({"svn", "import", "-q", "-m", "one", tree, "file://" + svnRepo});
    fs::remove_all(hg + "/src");  // only the repository may deliver it now

    // A path the translator cannot find among its sources is not fetched, so both have to be
    // listed before translating.
    t.sources["/build/app/src/x/calls.c"] = "/build/app/src/x/calls.c";
    t.sources["/w/trunk/x/calls.c"] = "/w/trunk/x/calls.c";
    int failing = -1;
    ASSERT_EQ(t.SetPathPairs({"/build/app/src;@hg cat -R " + hg + " ./src",
                              "/w/trunk;@svn cat file://" + svnRepo + " ./trunk"},
                             {"/build/app/src/x", "/w/trunk/x"}, failing),
              0);
    std::string local;
    ASSERT_TRUE(t.TranslatePath("/build/app/src/x/calls.c", local)) << (messages.handler.messages.empty() ? "" : messages.handler.messages[0]);
    // The prefix /build/app/src is replaced by the marker's folder src, and the rest x/calls.c
    // follows it, both in the repository and below fetch/build1.
    EXPECT_EQ(local, dir / "fetch/build1/src/x/calls.c");
    EXPECT_EQ(ReadAll(local), bytes);
    ASSERT_TRUE(t.TranslatePath("/w/trunk/x/calls.c", local));
    EXPECT_EQ(local, dir / "fetch/build1/trunk/x/calls.c");
    EXPECT_EQ(ReadAll(local), bytes);

    // A second translation runs nothing: a failing client on PATH is not asked.
    StandIn("hg", 1);
    StandIn("svn", 1);
    // Without the cache the rules are tried again. Both clients now exit with 1, so success means
    // that the file delivered earlier was found.
    t.m_translations.clear();
    EXPECT_TRUE(t.TranslatePath("/build/app/src/x/calls.c", local));
    EXPECT_TRUE(t.TranslatePath("/w/trunk/x/calls.c", local));
    EXPECT_TRUE(messages.handler.messages.empty());
}

TEST_F(FetchTest, ArgumentsReachTheClientVerbatim) {
    StandIn("hg", 0);
    // The name holds characters a shell would act on. It has to reach the client as one argument,
    // unexpanded and unsplit.
    const std::string recorded = "/b/src/$(id)/a;b|c.c";
    t.sources[recorded] = recorded;
    ZpPathPair pair("/b/src", "", "@hg cat -R /r;x ./src", 1);
    std::string folder;
    ASSERT_TRUE(t.FetchFromVcs(recorded, pair, folder));
    // The folder handed back stands for the rule's prefix, not for the folder the file itself is
    // in.
    EXPECT_EQ(folder, dir / "fetch/build1/src");
    const std::string out = ReadAll(dir / "fetch/build1/src/$(id)/a;b|c.c");
    // The client's output becomes the fetched file, so the file shows the argument list. The last
    // line is the root "/r;x", the suffix "/src" and the rest of the recorded path. The "--"
    // before it ends the options.
    EXPECT_EQ(out, "cat\n-R\n/r;x\n--\n/r;x/src/$(id)/a;b|c.c\n");
}

TEST_F(FetchTest, FailingClientLeavesNoFileAndTheNextPairIsTried) {
    StandIn("hg", 1);
    t.sources["/b/src/a.c"] = "/b/src/a.c";
    Touch(dir / "local/a.c", "local");
    t.AddPathPair("/b/src", "@hg cat -R /r ./src", false, true);
    t.AddPathPair("/b/src", dir / "local", false, false);
    std::string local;
    // The repository rule comes first and fails, which shows one message but does not stop the
    // search: the second rule supplies local/a.c.
    ASSERT_TRUE(t.TranslatePath("/b/src/a.c", local));
    EXPECT_EQ(local, dir / "local/a.c");
    ASSERT_EQ(messages.handler.messages.size(), 1u);
    EXPECT_EQ(messages.handler.messages[0], "Failed system exec : hg cat -R /r -- /r/src/a.c");
    // Neither T nor the client's temporary file stays behind.
    EXPECT_FALSE(fs::exists(dir / "fetch/build1/src/a.c"));
    EXPECT_TRUE(fs::is_empty(dir / "fetch/build1/src"));
}

TEST_F(FetchTest, ClientThatCannotStart) {
    // PATH names just a folder that does not exist, so no svn can be found.
    setenv("PATH", (dir / "nothing").c_str(), 1);
    t.sources["/b/src/a.c"] = "/b/src/a.c";
    std::string folder;
    EXPECT_FALSE(t.FetchFromVcs("/b/src/a.c", ZpPathPair("/b/src", "", "@svn cat file:///r ./src", 1), folder));
    ASSERT_EQ(messages.handler.messages.size(), 1u);
    EXPECT_EQ(messages.handler.messages[0], "Failed system exec : svn cat -- file:///r/src/a.c");
    EXPECT_FALSE(fs::exists(dir / "fetch/build1/src/a.c"));
}

TEST_F(FetchTest, RefusalsThatRunAndCreateNothing) {
    // This client would succeed if it were run, so the missing fetch folder at the end shows that
    // the refusals come before any folder is made or client started.
    StandIn("hg", 0);
    const ZpPathPair pair("/b/src", "", "@hg cat -R /r ./src", 1);
    std::string folder;
    // No source of that name, and an invalid command.
    EXPECT_FALSE(t.FetchFromVcs("/b/src/a.c", pair, folder));
    t.sources["/b/src/a.c"] = "/b/src/a.c";
    EXPECT_FALSE(t.FetchFromVcs("/b/src/a.c", ZpPathPair("/b/src", "", "@git show ./src", 1), folder));
    // ".." below the root, with either separator.
    for (const std::string bad : {"/b/src/../../x.c", "\\b\\src\\..\\..\\x.c", "/b/src/x/..\\..\\..\\y.c"}) {
        // Listing the path as a source leaves the ".." steps as the reason for refusal. The third
        // one goes down into x and up three times, ending two levels above src, which is one above
        // the root.
        t.sources[bad] = bad;
        EXPECT_FALSE(t.FetchFromVcs(bad, pair, folder)) << bad;
    }
    EXPECT_FALSE(fs::exists(dir / "fetch"));
    EXPECT_TRUE(messages.handler.messages.empty());
}

TEST_F(FetchTest, FoldersThatCannotBeMade) {
    StandIn("hg", 0);
    // A plain file where a folder is needed makes creating the folders below it fail.
    WriteAll(dir / "fetch", "a file where the folder should be");
    t.sources["/b/src/a.c"] = "/b/src/a.c";
    std::string folder;
    EXPECT_FALSE(t.FetchFromVcs("/b/src/a.c", ZpPathPair("/b/src", "", "@hg cat -R /r ./src", 1), folder));
    ASSERT_EQ(messages.handler.messages.size(), 1u);
    EXPECT_EQ(messages.handler.messages[0], "Failed MakeSureDirectoryPathExists : " + dir / "fetch/build1/src/a.c");
}

// --- the program's sources ---

struct SourceReader : FakeOmf {
    using FakeOmf::FakeOmf;
    // Matches the whole text exactly, with neither case nor separators evened out. The result
    // points at the text held by the path map, not at the caller's string.
    bool GetDSrcNameFromFileName(const char* file, const char*& out, bool) override {
        for (const auto& n : m_lists[ZL_SRC]) {
            const char* text = ZpPathMap().IdToStr(n.nameId & kZpPlainIdMask);
            if (text && std::string(text) == file) {
                out = text;
                return true;
            }
        }
        return false;
    }
};

struct ProgramSourcesTest : ::testing::Test {
    TempDir dir;
    CZpProgram program;
    // Set by the factory while Open runs, so sources can be added only after that.
    SourceReader* reader = nullptr;
    void SetUp() override {
        ResetZpProgramGlobalsForTest();
        // The factory keeps a pointer to this fixture, which is why TearDown has to replace it
        // before the fixture is gone.
        ZpReaders().elf = [this](const std::string& p) { return reader = new SourceReader(std::make_shared<FakeOmfLog>(), p); };
        // The literal is split because E is a hexadecimal digit and would otherwise be read as
        // part of the \x7f escape. The first four bytes are the ELF signature, which leads Open to
        // the factory above.
        WriteAll(dir / "a.elf", std::string("\x7f" "ELF\x01\x01", 6));
        program.Open(dir / "a.elf");
        program.StartAnalysis(false);
    }
    void TearDown() override { ZpReaders() = ZpReaderFactory(); }
    // Ids start at 1 on each call, so calling this twice for one program would repeat them.
    void AddSources(const std::vector<std::string>& paths) {
        uint64_t id = 1;
        for (const auto& p : paths) reader->m_lists[ZL_SRC].Add(Node(id++, ZK_SRC, 0, ZpPathMap().GetOrAddId(p.c_str())));
    }
};

// The compile units' paths of the x86-64 fixture as readelf shows them.
std::vector<std::string> ReadelfSourcePaths(const std::string& elf) {
    const auto r = outside::Run({"readelf", "--debug-dump=info", elf});
    std::vector<std::string> paths;
    std::string dirText, name;
    bool inUnit = false;
    // Ends the current unit: a relative name is joined to its compilation folder, an absolute one
    // is taken as it is. Clearing both keeps a folder from carrying over into the next unit.
    auto flush = [&] {
        if (!name.empty()) paths.push_back(name[0] == '/' || dirText.empty() ? name : dirText + "/" + name);
        name.clear();
        dirText.clear();
    };
    size_t pos = 0;
    while (pos < r.out.size()) {
        size_t end = r.out.find('\n', pos);
        if (end == std::string::npos) end = r.out.size();
        const std::string line = r.out.substr(pos, end - pos);
        pos = end + 1;
        // Has to be tested before the general "DW_TAG_", which this line contains as well. Any
        // other tag ends the unit, since the DW_AT_name lines after it belong to functions, types
        // or variables.
        if (line.find("DW_TAG_compile_unit") != std::string::npos) {
            flush();
            inUnit = true;
        } else if (line.find("DW_TAG_") != std::string::npos) {
            if (inUnit) flush();
            inUnit = false;
        }
        if (!inUnit) continue;
        auto value = [&](const char* attr) -> std::string {
            if (line.find(attr) == std::string::npos) return {};
            // Searches from the end because readelf may put an "(indirect string, offset: 0x12): "
            // note before the value, which has a colon of its own.
            const size_t colon = line.rfind(": ");
            return colon == std::string::npos ? std::string() : line.substr(colon + 2);
        };
        if (auto v = value("DW_AT_name"); !v.empty()) name = v;
        if (auto v = value("DW_AT_comp_dir"); !v.empty()) dirText = v;
    }
    // Catches a last unit that no further tag has closed.
    flush();
    return paths;
}

TEST_F(ProgramSourcesTest, SourceFoldersOfTheFixture) {
    auto paths = ReadelfSourcePaths(std::string(QUARRIN_FIXTURES) + "/x86_64/c-O0.elf");
    ASSERT_GE(paths.size(), 2u);
    std::vector<std::string> expect;
    for (const auto& p : paths) expect.push_back(p.substr(0, p.rfind('/')));
    // A name without a folder accounts for the "<empty>" entry, and the repeated path after it
    // must not add another folder.
    paths.push_back("bare.c");
    paths.push_back(paths.front());
    AddSources(paths);
    std::sort(expect.begin(), expect.end());
    expect.erase(std::unique(expect.begin(), expect.end()), expect.end());
    // Appended after the sort, because "<empty>" comes last whatever its byte order.
    expect.push_back("<empty>");

    ZpTransSourcePath t(&program);
    std::vector<std::string> folders;
    ASSERT_TRUE(t.GetSourceFolders(folders));
    EXPECT_EQ(folders, expect);
}

TEST_F(ProgramSourcesTest, SourceFoldersByteOrderAndSeparators) {
    AddSources({"b/x.c", "B/y.c", "C:\\w\\z.c", "b/x.c", "/top.c"});
    ZpTransSourcePath t(&program);
    std::vector<std::string> folders;
    ASSERT_TRUE(t.GetSourceFolders(folders));
    // "/top.c" has a folder part that is empty: nothing, and no "<empty>".
    EXPECT_EQ(folders, (std::vector<std::string>{"B", "C:\\w", "b"}));
}

TEST_F(ProgramSourcesTest, FetchFindsTheSourceThroughTheProgram) {
    TempDir fetch;
    AddSources({"/b/src/a.c"});
    const std::string bin = fetch / "bin";
    fs::create_directories(bin);
    WriteAll(bin + "/hg", "#!/bin/sh\necho fetched\n");
    chmod((bin + "/hg").c_str(), 0755);
    const std::string old = std::getenv("PATH");
    setenv("PATH", (bin + ":" + old).c_str(), 1);
    ZpTransSourcePath t(&program);
    t.m_fetchFolder = fetch / "f";
    t.AddPathPair("/b/src", "@hg cat -R /r ./src", false, true);
    std::string local;
    const bool ok = t.TranslatePath("/b/src/a.c", local);
    // Put back before the ASSERT, which could return early; this fixture's TearDown restores the
    // readers but not PATH.
    setenv("PATH", old.c_str(), 1);
    ASSERT_TRUE(ok);
    // No subfolder was set here, so src follows the fetch folder directly.
    EXPECT_EQ(local, fetch / "f/src/a.c");
    EXPECT_EQ(ReadAll(local), "fetched\n");
}

}  // namespace
