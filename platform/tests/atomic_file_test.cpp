#include "platform/atomic_file.h"

#include "platform/temp.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>

using namespace platform;
namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteRaw(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Names in the folder, so that a temporary file left behind shows.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct WriterFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace

TEST(AtomicFile, WritesANewFileAndReplacesAnOldOneLeavingNothingElse) {
    TempFolder dir("atomic-");
    const fs::path target = dir.path() / "Options.xml";
    WriteFileAtomic(target, std::string_view("first"));
    EXPECT_EQ(ReadAll(target), "first");
    WriteFileAtomic(target, [](AtomicFile& f) {
        f.Write("sec", 3);
        f.Write(std::string_view("ond"));
    });
    EXPECT_EQ(ReadAll(target), "second");
    WriteFileAtomic(target, std::string_view());
    EXPECT_EQ(fs::file_size(target), 0u);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"Options.xml"});
}

// A save that would write the bytes a file already holds leaves that file
// (its inode) alone; other bytes or another size, a missing file (even one
// to be empty) or a link in the target's place is written as before.
TEST(AtomicFile, WritingTheSameBytesAgainLeavesTheFileAsItIs) {
    TempFolder dir("atomic-");
    const fs::path target = dir.path() / "Layout";
    auto inode = [&]() -> std::uint64_t {
        struct stat st {};
        return ::lstat(target.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    struct Case {
        const char* what;
        std::string before;  // "" and missing: no file
        bool missing, link;
        std::string bytes;
        bool written;
    } cases[] = {
        {"missing", "", true, false, "abc", true},
        {"missing, to be empty", "", true, false, "", true},
        {"the same bytes", "abc", false, false, "abc", false},
        {"empty and empty", "", false, false, "", false},
        {"one byte changed", "abc", false, false, "abd", true},
        {"longer", "abc", false, false, "abcd", true},
        {"shorter", "abcd", false, false, "abc", true},
        {"a link to the same bytes", "abc", false, true, "abc", true},
        {"large, the last byte changed", std::string(200000, 'q'), false, false, std::string(199999, 'q') + "r", true},
        {"large and the same", std::string(200000, 'q'), false, false, std::string(200000, 'q'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(target);
        fs::remove(dir.path() / "other");
        if (c.link) {
            WriteRaw(dir.path() / "other", c.before);
            fs::create_symlink("other", target);
        } else if (!c.missing) {
            WriteRaw(target, c.before);
        }
        const std::uint64_t old = inode();
        EXPECT_EQ(FileHoldsBytes(target, c.bytes), !c.written);
        EXPECT_EQ(WriteFileAtomicIfChanged(target, c.bytes), c.written);
        EXPECT_EQ(ReadAll(target), c.bytes);
        EXPECT_FALSE(fs::is_symlink(target));
        if (c.written) EXPECT_NE(inode(), old);
        else EXPECT_EQ(inode(), old);
        std::vector<std::string> names = Names(dir.path());
        names.erase(std::remove(names.begin(), names.end(), "other"), names.end());
        EXPECT_EQ(names, std::vector<std::string>{"Layout"});
    }
    // A folder in the file's place is no file holding the bytes.
    fs::remove(target);
    fs::create_directory(target);
    EXPECT_FALSE(FileHoldsBytes(target, ""));
    EXPECT_THROW(WriteFileAtomicIfChanged(target, ""), fs::filesystem_error);
}

TEST(AtomicFile, AWriterFailingAfterNBytesLeavesTheOldFileByteIdentical) {
    TempFolder dir("atomic-");
    const fs::path target = dir.path() / "DeleteNodeList.dnl";
    std::string old(4096, '\0');
    for (size_t i = 0; i < old.size(); ++i) old[i] = char(i * 7);
    const std::string fresh(8192, 'n');
    for (size_t n : {size_t(0), size_t(1), size_t(21), size_t(4096), size_t(8191)}) {
        SCOPED_TRACE(n);
        WriteRaw(target, old);
        EXPECT_THROW(WriteFileAtomic(target,
                                     [&](AtomicFile& f) {
                                         f.Write(fresh.data(), n);
                                         throw WriterFailure("disk gone");
                                     }),
                     WriterFailure);
        EXPECT_EQ(ReadAll(target), old);
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"DeleteNodeList.dnl"});
    }
}

// A real short write: the file-size limit makes write() fail with EFBIG
// once the temporary file reaches it.
TEST(AtomicFile, AFailedWriteRaisesAFileSystemErrorNamingTheTarget) {
    TempFolder dir("atomic-");
    const fs::path target = dir.path() / "Options.xml";
    const std::string old = "<old/>";
    WriteRaw(target, old);

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit limited = saved;
    limited.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool thrown = false;
    try {
        WriteFileAtomic(target, std::string(1000, 'x'));
    } catch (const fs::filesystem_error& e) {
        thrown = true;
        EXPECT_EQ(e.path1(), target);
        EXPECT_EQ(e.code(), std::errc::file_too_large);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_TRUE(thrown);
    EXPECT_EQ(ReadAll(target), old);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"Options.xml"});
}

TEST(AtomicFile, FailuresToCreateOrToReplaceNameTheTarget) {
    TempFolder dir("atomic-");
    struct Case {
        const char* name;
        fs::path target;
        std::errc code;
    } cases[] = {
        {"missing folder", dir.path() / "no" / "Options.xml", std::errc::no_such_file_or_directory},
        // A file where the folder should be.
        {"file as folder", dir.path() / "plain" / "Options.xml", std::errc::not_a_directory},
        // rename() does not put a file over a folder that holds something.
        {"folder as target", dir.path() / "taken", std::errc::is_a_directory},
    };
    WriteRaw(dir.path() / "plain", "p");
    fs::create_directory(dir.path() / "taken");
    WriteRaw(dir.path() / "taken" / "inside", "i");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            WriteFileAtomic(c.target, std::string_view("new"));
            ADD_FAILURE() << "no error";
        } catch (const fs::filesystem_error& e) {
            EXPECT_EQ(e.path1(), c.target);
            EXPECT_EQ(e.code(), c.code);
        }
    }
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"plain", "taken"}));
    EXPECT_EQ(ReadAll(dir.path() / "taken" / "inside"), "i");
}

TEST(AtomicFile, ReadingWholeNamesTheFileThatCannotBeRead) {
    TempFolder dir("atomic-");
    const std::string bytes("a\0b\xff", 4);
    WriteFileAtomic(dir.path() / "f", bytes);
    EXPECT_EQ(ReadFileWhole(dir.path() / "f"), bytes);
    struct Case {
        fs::path path;
        std::errc code;
    } cases[] = {{dir.path() / "missing", std::errc::no_such_file_or_directory}, {dir.path(), std::errc::is_a_directory}};
    for (const Case& c : cases) {
        try {
            ReadFileWhole(c.path);
            ADD_FAILURE() << c.path;
        } catch (const fs::filesystem_error& e) {
            EXPECT_EQ(e.path1(), c.path);
            EXPECT_EQ(e.code(), c.code);
        }
    }
}

// A damaged file goes aside under a dated name; kept files are never
// replaced, so one kept in the same second gets the next free number.
TEST(AtomicFile, DamagedFilesAreKeptAsideUnderDatedNames) {
    TempFolder dir("atomic-");
    const fs::path target = dir.path() / "TransPath.xml";
    WriteRaw(target, "first damage");
    const fs::path first = KeepDamagedFile(target);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(ReadAll(first), "first damage");
    const std::string name = first.filename().string();
    ASSERT_EQ(name.size(), std::string("TransPath.xml.damaged-20250101-120000").size()) << name;
    EXPECT_EQ(name.rfind("TransPath.xml.damaged-", 0), 0u) << name;
    EXPECT_EQ(name[30], '-');
    for (size_t i : {22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 34, 35, 36}) EXPECT_TRUE(std::isdigit(name[i])) << name;

    WriteRaw(target, "second damage");
    const fs::path second = KeepDamagedFile(target);
    EXPECT_NE(second, first);
    EXPECT_EQ(ReadAll(first), "first damage");
    EXPECT_EQ(ReadAll(second), "second damage");
    if (second.filename().string().rfind(name, 0) == 0) EXPECT_EQ(second.filename().string(), name + "-2");
    EXPECT_EQ(Names(dir.path()).size(), 2u);

    try {
        KeepDamagedFile(target);  // gone already
        ADD_FAILURE() << "no error";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.path1(), target);
    }
}

// A target of the longest name the file system takes, in ASCII and in
// three-byte characters: the temporary and the kept-aside names still fit.
TEST(AtomicFile, NamesOfFullLengthAreWrittenAndKeptAside) {
    TempFolder dir("atomic-");
    std::string cjk;
    while (cjk.size() + 3 <= 251) cjk += "あ";
    for (const std::string& name : {std::string(255, 'q'), cjk + ".uml"}) {
        const fs::path target = dir.path() / name;
        WriteFileAtomic(target, std::string_view("first"));
        WriteFileAtomic(target, std::string_view("second"));
        EXPECT_EQ(ReadAll(target), "second");
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{name});
        const fs::path kept = KeepDamagedFile(target);
        EXPECT_LE(kept.filename().string().size(), 255u);
        EXPECT_EQ(ReadAll(kept), "second");
        // The cut name stays valid UTF-8 and starts as the original did.
        const std::string k = kept.filename().string();
        const std::string stem = k.substr(0, k.find(".damaged-"));
        EXPECT_EQ(name.compare(0, stem.size(), stem), 0);
        EXPECT_EQ(stem.size() % (name[0] == 'q' ? 1 : 3), 0u);
        fs::remove(kept);
    }
}

// A batch only puts off the folders' flush: every file holds its bytes under
// its name as soon as it is committed, in batches within batches too, and a
// failure inside one still names its target and leaves nothing behind.
TEST(AtomicFile, FilesCommittedInABatchAreInPlaceAtOnce) {
    TempFolder dir("atomic-batch-");
    fs::create_directories(dir.path() / "sub");
    {
        FolderSyncBatch outer;
        WriteFileAtomic(dir.path() / "Layout", std::string_view("one"));
        EXPECT_EQ(ReadAll(dir.path() / "Layout"), "one");
        {
            FolderSyncBatch inner;
            WriteFileAtomic(dir.path() / "sub" / "Options.xml", std::string_view("two"));
            WriteFileAtomic(dir.path() / "Layout", std::string_view("three"));
        }
        EXPECT_EQ(ReadAll(dir.path() / "sub" / "Options.xml"), "two");
        EXPECT_EQ(ReadAll(dir.path() / "Layout"), "three");
        EXPECT_THROW(WriteFileAtomic(dir.path() / "gone" / "x", std::string_view("four")), fs::filesystem_error);
    }
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"Layout", "sub"}));
    EXPECT_EQ(Names(dir.path() / "sub"), std::vector<std::string>{"Options.xml"});
}

// Held files keep their targets as they were until Finish, then each takes
// its name in commit order (the same target twice ends with the later bytes);
// one that cannot take its name is returned naming its target and the cause,
// leaves no temporary file, and the others are written all the same. A file
// of the work folder is not held. Commits after Finish are in place at once.
TEST(AtomicFile, HeldFilesTakeTheirNamesAtFinishAndFailuresAreReturned) {
    TempFolder dir("atomic-held-");
    fs::create_directories(dir.path() / "sub");
    fs::create_directories(dir.path() / "taken");
    WriteRaw(dir.path() / "taken" / "inside", "i");
    WriteRaw(dir.path() / "Layout", "old");
    const fs::path work = ProcessWorkFolder() / "held-exchange";
    struct Case {
        fs::path target;
        std::string bytes;
    } cases[] = {
        {dir.path() / "Layout", "new"},
        {dir.path() / "taken", "over a folder"},
        {dir.path() / "sub" / "Options.xml", "options"},
        {dir.path() / "Layout", "newer"},
    };
    std::vector<HeldCommits::Failure> failures;
    {
        FolderSyncBatch batch;
        HeldCommits held;
        for (const Case& c : cases) WriteFileAtomic(c.target, c.bytes);
        WriteFileAtomic(work, std::string_view("scratch"));
        EXPECT_EQ(ReadAll(work), "scratch");
        EXPECT_EQ(ReadAll(dir.path() / "Layout"), "old");
        EXPECT_FALSE(fs::exists(dir.path() / "sub" / "Options.xml"));
        failures = held.Finish();
        EXPECT_EQ(ReadAll(dir.path() / "Layout"), "newer");
        EXPECT_EQ(ReadAll(dir.path() / "sub" / "Options.xml"), "options");
        EXPECT_TRUE(held.Finish().empty());
        WriteFileAtomic(dir.path() / "after", std::string_view("at once"));
        EXPECT_EQ(ReadAll(dir.path() / "after"), "at once");
    }
    fs::remove(work);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].target, dir.path() / "taken");
    try {
        std::rethrow_exception(failures[0].error);
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(e.path1(), dir.path() / "taken");
        EXPECT_EQ(e.code(), std::errc::is_a_directory);
    }
    EXPECT_EQ(ReadAll(dir.path() / "taken" / "inside"), "i");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"Layout", "after", "sub", "taken"}));
    EXPECT_EQ(Names(dir.path() / "sub"), std::vector<std::string>{"Options.xml"});
}

// Files of the process's work folder skip the flushes; which folders count.
TEST(AtomicFile, TheWorkFolderAndWhatLiesInIt) {
    const fs::path work = ProcessWorkFolder();
    WriteFileAtomic(work / "exchange", std::string_view("bytes"));
    EXPECT_EQ(ReadAll(work / "exchange"), "bytes");
    fs::remove(work / "exchange");
    const struct {
        fs::path folder;
        bool in;
    } cases[] = {
        {work, true},
        {work / "", true},
        {work / "a" / "b", true},
        {work / "a" / ".." / ".." / "other", false},
        {work.parent_path(), false},
        {fs::path(work.string() + "x"), false},
        {"relative", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(InProcessWorkFolder(c.folder), c.in) << c.folder;
}
