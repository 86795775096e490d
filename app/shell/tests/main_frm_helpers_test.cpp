/*
 * Checks the frame's free helpers for number text, path tests, the process temp folder, tree
 * removal and history strings, together with the wildcard matcher. The folder and history cases
 * work on the real file system and look at the result with system calls or a second reader, not
 * just through the helper under test. The process temp folder is state shared by the whole test
 * program: a case may remove it or make it move to another name, so each use asks
 * GetProcessTempFolder again. The history case redirects XDG_CONFIG_HOME before its first load and
 * puts the old value back at the end.
 */
#include "controls/main_frm_helpers.h"
#include "controls/history.h"
#include "platform/profile.h"
#include "core/wildcard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

// Lengths of 3 and 6 guard against a comma in front of the first digit: "123456" becomes
// "123,456", while "1234567" leaves a single digit ahead of the first comma.
TEST(FrameHelpers, ThousandsSeparators) {
    const std::pair<const char*, const char*> rows[] = {
        {"", ""}, {"1", "1"}, {"123", "123"}, {"1234", "1,234"}, {"123456", "123,456"}, {"1234567", "1,234,567"}};
    for (const auto& [in, out] : rows) {
        QString s = QString::fromLatin1(in);
        InsertThousandsSeparators(s);
        EXPECT_EQ(s, QString::fromLatin1(out)) << in;
    }
}

TEST(FrameHelpers, ExeOrDllPath) {
    EXPECT_TRUE(IsExeOrDllPath("a.exe"));
    EXPECT_TRUE(IsExeOrDllPath("/x/B.DLL"));
    EXPECT_FALSE(IsExeOrDllPath("a.elf"));
    // The bare word has no dot, so it is a file name and not an extension.
    EXPECT_FALSE(IsExeOrDllPath("exe"));
}

TEST(FrameHelpers, ProcessTempFolderIsPrivateAndStable) {
    const QString a = GetProcessTempFolder();
    EXPECT_EQ(a, GetProcessTempFolder());
    // Users of the folder append a file name directly, so the closing slash is part of the
    // contract.
    ASSERT_TRUE(a.endsWith(u'/'));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(a).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

// A frame removes the folder when it goes; the next one to ask gets it back,
// private; a name someone else took meanwhile is never used.
TEST(FrameHelpers, ProcessTempFolderComesBackAfterRemoval) {
    auto isPrivateFolder = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
               (st.st_mode & 0777) == 0700;
    };
    const QString before = GetProcessTempFolder();
    ASSERT_TRUE(RemoveFolderTree(before));
    EXPECT_EQ(GetProcessTempFolder(), before);
    EXPECT_TRUE(isPrivateFolder(before));

    // This folder is the target of the planted link; it must still be empty at the end, which
    // shows that nothing was written through the link.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    struct Case {
        const char* name;
        // Puts something else at the freed name and reports whether that worked. The open folder
        // is also given its mode by chmod, because the umask may narrow what mkdir sets.
        std::function<bool(const QByteArray&)> plant;
    } cases[] = {
        {"a link", [&](const QByteArray& at) { return ::symlink(QFile::encodeName(elsewhere.path()).constData(), at.constData()) == 0; }},
        {"an open folder", [](const QByteArray& at) { return ::mkdir(at.constData(), 0755) == 0 && ::chmod(at.constData(), 0755) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Asked anew in each round, because the first round ends with the process using a
        // different name than it began with.
        const QString old = GetProcessTempFolder();
        QByteArray at = QFile::encodeName(old);
        // Drops the closing slash, since the link or folder has to be created under the plain
        // name.
        at.chop(1);
        ASSERT_TRUE(RemoveFolderTree(old));
        ASSERT_TRUE(c.plant(at));
        const QString now = GetProcessTempFolder();
        EXPECT_NE(now, old);
        EXPECT_TRUE(now.endsWith(u'/'));
        EXPECT_TRUE(isPrivateFolder(now));
        // The replacement name is kept as well: a second call returns the same folder and does not
        // pick another.
        EXPECT_EQ(GetProcessTempFolder(), now);
        ::unlink(at.constData());
        ::rmdir(at.constData());
    }
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

TEST(FrameHelpers, RemoveFolderTreeNeverFollowsLinks) {
    QTemporaryDir outside, work;
    ASSERT_TRUE(outside.isValid() && work.isValid());
    QFile keep(outside.filePath("keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    const QString tree = work.filePath("tree");
    ASSERT_TRUE(QDir().mkpath(tree + "/sub/deeper"));
    QFile f(tree + "/sub/deeper/f.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Following this link would delete keep.txt outside the tree, and following the next one,
    // which points back to the tree's own root, would never come to an end. Both have to be
    // removed as links.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(), QFile::encodeName(tree + "/sub/out").constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(tree).constData(), QFile::encodeName(tree + "/loop").constData()), 0);
    EXPECT_TRUE(RemoveFolderTree(tree + "/"));
    EXPECT_FALSE(QFileInfo::exists(tree));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath("keep.txt")));
    EXPECT_FALSE(RemoveFolderTree(work.filePath("missing")));
}

// The frame's helpers and the controls share one history file.
TEST(FrameHelpers, HistoryGoesToTheControlsHistoryFile) {
    QTemporaryDir dir;
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Remembers unset apart from empty, because qgetenv returns an empty array for both and the
    // restore treats them differently.
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    EXPECT_TRUE(LoadHistoryStrings("S").isEmpty());
    EXPECT_EQ(LoadHistoryString("S", "x"), "x");
    SaveHistoryStrings("S", {"b", "a", "c"});
    EXPECT_EQ(LoadHistoryStrings("S"), QStringList({"b", "a", "c"}));
    // A shorter list replaces the longer one whole; a leftover "a" or "c" from the three earlier
    // entries would show up here.
    SaveHistoryStrings("S", {"z"});
    EXPECT_EQ(LoadHistoryStrings("S"), QStringList({"z"}));
    SaveHistoryString("F", "true");
    EXPECT_EQ(LoadHistoryString("F", "x"), "true");
    // What the controls read, in the file they read it from.
    EXPECT_EQ(zep_history::LoadHistoryStrings("S"), std::vector<QString>{"z"});
    EXPECT_EQ(zep_history::LoadHistoryString("F"), "true");
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    EXPECT_TRUE(files.isEmpty()) << files.join(' ').toStdString();
    EXPECT_EQ(QDir(dir.filePath("Quarrin")).entryList(QDir::Files), QStringList{"Quarrin.history"});
    platform::ProfileFile file(zep_history::GetHistoryIniPath().toStdString());
    // The list is stored as a count under GenericVecStr and its entries under the same key with an
    // index added, so one entry gives the count 1 and GenericVecStr0.
    EXPECT_EQ(file.GetInt("S", "GenericVecStr", -1), 1);
    EXPECT_EQ(file.GetString("S", "GenericVecStr0"), "z");
    EXPECT_EQ(file.GetString("F", "GenericStr"), "true");
    if (hadConfig) qputenv("XDG_CONFIG_HOME", oldConfig);
    else qunsetenv("XDG_CONFIG_HOME");
}

// The pattern has to cover the whole text and case matters. Two rows need the star to be retried:
// in "aXbYbc" the first b is followed by Y, so "a*bc" fits only from the second b, and in "abcbd"
// the star of "a*b?" must stretch over "bc" to leave "bd".
TEST(Wildcard, TableOfCases) {
    struct Row {
        const char* text;
        const char* pattern;
        bool match;
    } rows[] = {{"main.c", "*.c", true},  {"main.c", "*.C", false}, {"main.c", "m?in.c", true}, {"main.c", "main", false},
                {"", "", true},           {"", "**", true},         {"", "?", false},            {"abc", "a*b*c", true},
                {"abc", "a*b", false},    {"a*c", "a?c", true},     {"aXbYbc", "a*bc", true},    {"abcbd", "a*b?", true},
                {"abc", "*", true},       {"abc", "abc*", true},    {"ab", "abc", false},        {"abcd", "*c", false}};
    for (const auto& r : rows)
        EXPECT_EQ(WildcardMatch(QString::fromLatin1(r.text), QString::fromLatin1(r.pattern)), r.match)
            << r.text << " / " << r.pattern;
    // Works on characters and not on bytes: the star covers the three characters between the first
    // and the last.
    EXPECT_TRUE(WildcardMatch(QStringLiteral("関数リスト"), QStringLiteral("関*ト")));
}
