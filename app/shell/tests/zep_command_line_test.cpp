/*
 * Gives argument lists to the command-line parser and checks what it leaves: flags, values,
 * derived names and the two decisions ClosesWhenDone and SavesOnly. A known switch becomes the
 * pending one, and the values after it go to that switch until the next known one. Nothing is
 * opened or created, so the paths in the cases need not exist.
 */
#include "core/zep_command_line.h"

#include "core/report_table.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

// The list must not include the program's own name; the test on Qt's options drops it with mid(1).
CZEPCommandLineInfo Parse(const QStringList& args) {
    CZEPCommandLineInfo info;
    info.ParseArguments(args);
    return info;
}

// A report of the command line only, as a writer's file registers one.
const ZepReportRegistration kParsedSwitchReport{{.commandSwitch = "zrow", .defaultFolder = "ZRow"}};

}  // namespace

TEST(CommandLine, SwitchesAreCaseInsensitiveAndUnknownOnesChangeNothing) {
    auto info = Parse({"-P", "/w/demo", "-TIMESTAMP", "-pt", "x"});
    EXPECT_EQ(info.m_bP, 1);
    EXPECT_EQ(info.m_bTimestamp, 1);
    // -pt is no switch here: the pending switch stays timestamp, which takes no value.
    EXPECT_EQ(info.m_strProjectPath, "/w/demo");
    EXPECT_EQ(info.m_nPending, CZEPCommandLineInfo::kTimestamp);

    // -zz is unknown and leaves -r pending, so "out" replaces the default folder name.
    auto unknown = Parse({"-r", "-zz", "out"});
    EXPECT_EQ(unknown.m_strReportFolder, "out") << "the value goes to the earlier switch";
}

TEST(CommandLine, LaterValueReplacesEarlier) {
    // A switch stays pending after its first value, so b.elf overwrites a.elf.
    auto info = Parse({"-s", "a.elf", "b.elf", "-d", "c.elf"});
    EXPECT_EQ(info.m_strObjectFile1, "b.elf");
    EXPECT_EQ(info.m_strObjectFile2, "c.elf");
    EXPECT_EQ(info.m_bSComplete, 1);
}

TEST(CommandLine, NameValuePairs) {
    // After -g the first value is a name and the second its number. A further value replaces the
    // number, so a 1 2 ends as a=2, and a name without a number keeps an empty text.
    struct Case {
        QStringList args;
        std::map<QString, QString> pairs;
    } cases[] = {
        {{"-g", "a", "1", "-g", "b", "2"}, {{"a", "1"}, {"b", "2"}}},
        {{"-g", "a", "1", "2"}, {{"a", "2"}}},
        {{"-g", "a"}, {{"a", ""}}},
    };
    for (const Case& c : cases) {
        auto info = Parse(c.args);
        EXPECT_EQ(info.m_mapG, c.pairs) << c.args.join(' ').toStdString();
        EXPECT_EQ(info.m_bG, 1);
    }
}

TEST(CommandLine, ProjectPathSplitsIntoParentAndName) {
    // The split is at the last backslash if there is one, even with a slash behind it, otherwise
    // at the last slash. Without a separator, parent and name are both the whole text.
    struct Case {
        QString path, parent, name;
    } cases[] = {
        {"demo", "demo", "demo"},
        {"C:\\work\\x/y", "C:\\work", "x/y"},
        {"/home/u/proj", "/home/u", "proj"},
    };
    for (const Case& c : cases) {
        auto info = Parse({"-p", c.path});
        EXPECT_EQ(info.m_strProjectPath, c.path);
        EXPECT_EQ(info.m_strProjectParent, c.parent) << c.path.toStdString();
        EXPECT_EQ(info.m_strProjectName, c.name) << c.path.toStdString();
    }
}

TEST(CommandLine, DefaultsValuesBeforeSwitchesAndTheLFlag) {
    auto bare = Parse({"-r"});
    EXPECT_EQ(bare.m_strReportFolder, "Report");
    EXPECT_EQ(bare.m_strHtmlFolder, "HTML");
    EXPECT_EQ(bare.m_bL, 1) << "at the end l equals r";

    // -l has no effect of its own: its flag ends equal to that of -r, here 0, and x does not
    // become the report folder.
    auto lOnly = Parse({"-l", "x"});
    EXPECT_EQ(lOnly.m_bL, 0);
    EXPECT_EQ(lOnly.m_strReportFolder, "Report");

    // "stray" comes before any switch and is dropped. The leading slash of the next path does not
    // make it a switch.
    auto early = Parse({"stray", "-s", "/home/u/x.elf"});
    EXPECT_EQ(early.m_strObjectFile1, "/home/u/x.elf") << "an absolute path is a value";
    EXPECT_TRUE(early.m_strProjectPath.isEmpty());
    EXPECT_EQ(early.m_bS, 1);
}

TEST(CommandLine, QtOptionsNeverReachTheParser) {
    // The test program's application object was given "-platform offscreen -e".
    const QStringList args = QCoreApplication::arguments();
    EXPECT_FALSE(args.contains("-platform"));
    EXPECT_FALSE(args.contains("offscreen"));
    // -e was not consumed by Qt, so it must still arrive; this shows the list was filtered and not
    // emptied.
    auto info = Parse(args.mid(1));
    EXPECT_EQ(info.m_bE, 1);
    EXPECT_EQ(info.m_bP, 0) << "-platform would have been taken for -p";
}

TEST(CommandLine, ARowsSwitchAsksForItsReportAndTakesAFolder) {
    using Reports = std::vector<std::pair<QString, QString>>;
    auto reports = [](const CZEPCommandLineInfo& info) {
        Reports out;
        for (const auto& r : info.m_rowReports) out.emplace_back(r.commandSwitch, r.folder);
        return out;
    };
    // The switch is reported in its registered spelling however it was typed. It has to match in
    // full: -zro is unknown, so its x goes to the pending -r.
    struct Case {
        QStringList args;
        Reports asked;
        QString reportFolder;  // -r's
    } cases[] = {
        {{"-p", "/w/demo", "-ZROW"}, {{"zrow", ""}}, "Report"},
        {{"-zrow", "out", "-r", "R"}, {{"zrow", "out"}}, "R"},
        // Asked twice, written once: the later folder wins, as for -r.
        {{"-zrow", "a", "-zrow", "b"}, {{"zrow", "b"}}, "Report"},
        // A value after another switch is that switch's.
        {{"-r", "R", "-zrow"}, {{"zrow", ""}}, "R"},
        {{"-r", "R", "-zro", "x"}, {}, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto info = Parse(c.args);
        EXPECT_EQ(reports(info), c.asked);
        EXPECT_EQ(info.m_strReportFolder, c.reportFolder);
        // In these cases only a row's report or -r can end the program, as neither -h nor -e
        // appears.
        EXPECT_EQ(info.ClosesWhenDone(), !c.asked.empty() || info.m_bR);
    }
    // The parser's own switches stay its own and -g alone keeps the program open.
    EXPECT_FALSE(Parse({"-p", "x", "-g", "f", "1"}).ClosesWhenDone());
    for (const char* s : {"-r", "-h", "-e"}) EXPECT_TRUE(Parse({"-p", "x", s}).ClosesWhenDone()) << s;
}

// Only -e alone leaves nothing but the saved project: anything beside it
// that writes a report, a partial graph or a log reads the windows' graphs.
TEST(CommandLine, OnlyTheSaveSwitchAloneSavesOnly) {
    // -timestamp may stand beside -e because it changes only the project's name.
    const struct {
        QStringList args;
        bool savesOnly;
    } cases[] = {
        {{"-s", "f.elf", "-p", "x", "-e"}, true},
        {{"-p", "x", "-E"}, true},
        {{"-s", "f.elf", "-d", "g.elf", "-p", "x", "-e", "-timestamp"}, true},
        {{"-p", "x"}, false},
        {{"-p", "x", "-e", "-r"}, false},
        {{"-p", "x", "-h", "-e"}, false},
        {{"-p", "x", "-e", "-g", "f", "1"}, false},
        {{"-p", "x", "-e", "-performance"}, false},
        {{"-p", "x", "-e", "-zrow"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(Parse(c.args).SavesOnly(), c.savesOnly);
    }
}
