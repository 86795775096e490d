// Reopening a saved project after one of its files was damaged, through the
// real program: what the user is told, and that nothing else of the project
// changes.
#include "quarrin_run.h"

#include "frame_fixture.h"
#include "project/file_degrep.h"
#include "project/project_manager.h"
#include "controls/list_ctrl_ex.h"
#include "core/view_state.h"
#include "views/partial_graphs/graphdialogs/file_degrep_dlg.h"
#include "views/view_registry.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include "app/project/tests/dialog_driver.h"
#include "framework/zep_commands.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <random>

namespace {

enum class Damage { Truncated, Halved, Flipped, Garbage };

const char* DamageName(Damage d) {
    switch (d) {
        case Damage::Truncated: return "truncated";
        case Damage::Halved: return "cut in half";
        case Damage::Flipped: return "bytes flipped";
        case Damage::Garbage: return "garbage";
    }
    return "";
}

QByteArray Damaged(const QByteArray& good, Damage d) {
    QByteArray bad = good;
    switch (d) {
        case Damage::Truncated: bad.chop(std::min<qsizetype>(3, bad.size())); break;
        case Damage::Halved: bad.truncate(bad.size() / 2); break;
        case Damage::Flipped:
            // Six bytes spread over the file, as a failing disk or a stray
            // write would change them.
            for (int k = 1; k <= 6; ++k) {
                const qsizetype at = bad.size() * k / 7;
                if (at < bad.size()) bad[at] = char(bad[at] ^ 0x5A);
            }
            break;
        case Damage::Garbage: {
            std::mt19937 random(7);
            for (char& c : bad) c = char(random());
            break;
        }
    }
    return bad;
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The project's own files (the symbol databases are folders of their own).
// The window layout is left out: the dock state Qt saves in it is not the
// same from one reopen to the next, damage or none. So is the call graph's
// layout, which the call graph view saves anew when the project closes.
std::map<QString, QByteArray> ProjectFiles(const QString& folder) {
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (name != "Layout" && !name.endsWith(".callgraph-layout")) files[name] = ReadAll(folder + "/" + name);
    return files;
}

std::string Names(const std::map<QString, QByteArray>& files) {
    std::string s;
    for (const auto& [name, bytes] : files) s += name.toStdString() + " ";
    return s;
}

// The names of the files that differ, are missing or were added.
std::string Differences(const std::map<QString, QByteArray>& got, const std::map<QString, QByteArray>& want) {
    std::string s;
    for (const auto& [name, bytes] : want) {
        const auto it = got.find(name);
        if (it == got.end()) s += "missing " + name.toStdString() + "; ";
        else if (it->second != bytes) s += "changed " + name.toStdString() + "; ";
    }
    for (const auto& [name, bytes] : got)
        if (!want.count(name)) s += "added " + name.toStdString() + "; ";
    return s;
}

// The user narrows the analysis in the windowed program: the project opened
// in a frame, the narrowing dialog's first candidate added and OK, the
// project saved. What was applied goes into FileDeGrep.indexs.
void NarrowInTheWindowedProgram(const QString& project, const QString& config) {
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
    ZpRegisterStandardReaders();
    ZEPStateMachine::ResetForTest();
    ResetFrameServices();
    ProjectManager::Instance().Clear();
    std::vector<QString> boxes;
    SetMessageBoxHook([&](const QString& text, unsigned type) {
        boxes.push_back(text);
        return DefaultMessageBoxAnswer(type);
    });
    ZepDocManager::Instance().Clear();
    theApp().RegisterDocTemplates();
    RegisterViewFactories();
    {
        CMainFrame frame;
        ASSERT_TRUE(frame.LoadFrame(128));
        frame.show();
        ASSERT_EQ(frame.OpenProject(project), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
        apptest::ModalDriver driver;
        bool chose = false;
        driver.When<FileDeGrepDialog>([&](FileDeGrepDialog* d) {
            chose = d->Candidates()->ItemCount() > 0;
            if (chose) {
                d->Candidates()->SelectRow(0);
                d->OnBnClickedAdd();
            }
            d->OnOK();
        });
        RunCommand(ZEP_ID_NARROW_TARGETS);
        ASSERT_TRUE(chose) << "the narrowing dialog listed no candidate";
        ASSERT_FALSE(TheFileDeGrepSelection().appliedSelection.empty());
        ASSERT_EQ(frame.SaveProject(), 0);
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
    }
    SetMessageBoxHook({});
    ResetFrameServices();
    ProjectManager::Instance().Clear();
    ZepDocManager::Instance().Clear();
    ZEPStateMachine::ResetForTest();
    ProjectMode = 0;
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

class DamagedProjectFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        work = new QTemporaryDir;
        ASSERT_TRUE(work->isValid());
        project = work->filePath("cmp");
        const QString fixtures = QString::fromUtf8(QUARRIN_FIXTURES) + "/cmp/";
        const QuarrinRun created =
            RunQuarrin(work->path(), {"-p", project.toStdString(), "-s", (fixtures + "thumb-vars-v1.elf").toStdString(), "-d",
                                      (fixtures + "thumb-vars-v2.elf").toStdString(), "-e"});
        ASSERT_EQ(created.code, 0) << created.log;
        // The user's own lists: two node relations between functions of the
        // builds (the call graph drops relations naming no function) and an
        // applied exclusion list. The builds have types, the candidates of
        // the narrowing below.
        WriteAll(project + "/NodeRelation.dat", EncodeNodeRelationRules({"main,,,fill", "fill,,,main"}));
        QByteArray dnl;
        for (const auto& [key, node, flag, position] :
             {std::tuple<quint64, quint64, char, qint32>{11, 12, 1, 0}, {21, 22, 0, 1}}) {
            dnl.append(reinterpret_cast<const char*>(&key), 8);
            dnl.append(reinterpret_cast<const char*>(&node), 8);
            dnl.append(flag);
            dnl.append(reinterpret_cast<const char*>(&position), 4);
        }
        WriteAll(project + "/DeleteNodeList.dnl", dnl);
        // Results of a source analysis: two compared functions, two sources,
        // one of them chosen.
        auto records = [](std::initializer_list<std::tuple<quint64, quint64, char>> rows) {
            QByteArray b;
            for (const auto& [a, c, flag] : rows) {
                b.append(reinterpret_cast<const char*>(&a), 8);
                b.append(reinterpret_cast<const char*>(&c), 8);
                b.append(flag);
            }
            return b;
        };
        WriteAll(project + "/FuncDiffInfo.dat", records({{0x101, 0x201, 1}, {0x102, 0x202, 0}}));
        WriteAll(project + "/SourceScanList.dat", records({{0x301, 0x401, 1}, {0x302, 0x402, 0}}));
        const quint64 chosen = 0x301;
        WriteAll(project + "/SourceScanListIndex.dat", QByteArray(reinterpret_cast<const char*>(&chosen), 8));
        NarrowInTheWindowedProgram(project, work->filePath("config"));
        if (::testing::Test::HasFatalFailure()) return;
        // Reopens write what they read: after two every file stays as it is
        // (the first puts the window layout of an opened project).
        for (int i = 0; i < 2; ++i) {
            const QuarrinRun settled = RunQuarrin(work->path(), {"-p", project.toStdString(), "-e"});
            ASSERT_EQ(settled.code, 0) << settled.log;
        }
        pristine = new std::map<QString, QByteArray>(ProjectFiles(project));
        layouts = new std::map<QString, QByteArray>;
        for (const QString& name : QDir(project).entryList(QDir::Files | QDir::Hidden))
            if (!pristine->count(name)) (*layouts)[name] = ReadAll(project + "/" + name);
    }
    static void TearDownTestSuite() {
        delete pristine;
        delete layouts;
        delete work;
    }

    void Restore() {
        for (const QString& name : QDir(project).entryList(QDir::Files | QDir::Hidden))
            if (!pristine->count(name) && !layouts->count(name)) QFile::remove(project + "/" + name);
        for (const auto& [name, bytes] : *pristine) WriteAll(project + "/" + name, bytes);
        // The window layout too, not compared but read: without it a reopen
        // arranges the panes afresh and records that arrangement.
        for (const auto& [name, bytes] : *layouts) WriteAll(project + "/" + name, bytes);
    }

    static QTemporaryDir* work;
    static QString project;
    static std::map<QString, QByteArray>* pristine;
    static std::map<QString, QByteArray>* layouts;
};

QTemporaryDir* DamagedProjectFiles::work = nullptr;
QString DamagedProjectFiles::project;
std::map<QString, QByteArray>* DamagedProjectFiles::pristine = nullptr;
std::map<QString, QByteArray>* DamagedProjectFiles::layouts = nullptr;

TEST_F(DamagedProjectFiles, AReopenSettlesEveryFile) {
    const QuarrinRun again = RunQuarrin(work->path(), {"-p", project.toStdString(), "-e"});
    ASSERT_EQ(again.code, 0) << again.log;
    EXPECT_EQ(Differences(ProjectFiles(project), *pristine), "");
    for (const char* name : {"Options.xml", "TransPath.xml", "NodeRelation.dat", "FileDeGrep.xml", "FileDeGrep.indexs",
                             "PaneVisibleState.dat", "FuncDiffInfo.dat", "SourceScanList.dat", "SourceScanListIndex.dat",
                             "DeleteNodeList.dnl", "cmp.classgraph2-info", "cmp.filegraph2-info", "cmp.callgraph2-info"})
        EXPECT_TRUE(pristine->count(name)) << name << " not among " << Names(*pristine);
    // The narrowing came through the reopens.
    EXPECT_EQ(pristine->at("FileDeGrep.indexs").size(), 8);
}

// Options.xml fails the open; every other file the user keeps work in is
// moved aside by the save that would replace it, with the reason told.
TEST_F(DamagedProjectFiles, EachFileDamagedEachWay) {
    struct Case {
        const char* file;
        Damage damage;
        bool told;  // false: the damage leaves a file a save could have written
    };
    // Files of bare fixed-size records have no header and no check: cut at a
    // record's end, or with changed record bytes, they read as a save could
    // have written them. So does the node relation file cut in half, which
    // falls between its two rules of the same length.
    const std::set<std::pair<std::string, Damage>> unseen = {
        {"NodeRelation.dat", Damage::Halved},        {"DeleteNodeList.dnl", Damage::Halved},
        {"DeleteNodeList.dnl", Damage::Flipped},     {"DeleteNodeList.dnl", Damage::Garbage},
        {"FuncDiffInfo.dat", Damage::Halved},        {"SourceScanList.dat", Damage::Halved}};
    std::vector<Case> cases;
    for (const char* file : {"Options.xml", "TransPath.xml", "FileDeGrep.xml", "FileDeGrep.indexs", "NodeRelation.dat",
                             "DeleteNodeList.dnl", "PaneVisibleState.dat", "FuncDiffInfo.dat", "SourceScanList.dat", "SourceScanListIndex.dat",
                             "cmp.classgraph2-info", "cmp.filegraph2-info", "cmp.callgraph2-info"})
        for (Damage d : {Damage::Truncated, Damage::Halved, Damage::Flipped, Damage::Garbage})
            cases.push_back({file, d, !unseen.count({file, d})});
    const QRegularExpression kept(QStringLiteral("^(.*)\\.damaged-\\d{8}-\\d{6}(-\\d+)?$"));
    const std::map<std::string, const char*> narrowing = {{"FileDeGrep.xml", "FileDeGrep.indexs"},
                                                          {"FileDeGrep.indexs", "FileDeGrep.xml"}};
    int accepted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ", " + DamageName(c.damage));
        Restore();
        const QString path = project + "/" + c.file;
        const QByteArray bad = Damaged(pristine->at(c.file), c.damage);
        ASSERT_NE(bad, pristine->at(c.file)) << "no damage";
        WriteAll(path, bad);
        const QuarrinRun run = RunQuarrin(work->path(), {"-p", project.toStdString(), "-e"});
        const std::string told = std::string(c.file) + " could not be read";
        std::map<QString, QByteArray> after = ProjectFiles(project);
        if (QString(c.file) == "Options.xml") {
            EXPECT_EQ(run.code, 255);
            EXPECT_NE(run.err.find(told), std::string::npos) << run.err;
            EXPECT_NE(run.log.find(told), std::string::npos) << run.log;
            std::map<QString, QByteArray> expected = *pristine;
            expected[c.file] = bad;
            EXPECT_EQ(Differences(after, expected), "");
            continue;
        }
        ASSERT_EQ(run.code, 0) << run.log;
        const bool reported = run.log.find(told) != std::string::npos;
        // Kept beside the project as it was found, under its dated name.
        QString keptName;
        for (const auto& [name, bytes] : after)
            if (kept.match(name).hasMatch() && kept.match(name).captured(1) == c.file) keptName = name;
        EXPECT_EQ(reported, c.told) << run.log;
        if (!reported) {
            ++accepted;
            EXPECT_TRUE(keptName.isEmpty());
            std::map<QString, QByteArray> others = *pristine;
            others.erase(c.file);
            after.erase(c.file);
            EXPECT_EQ(Differences(after, others), "");
            continue;
        }
        // The damage is the file's content: no system error is its cause,
        // however the reader came to stop.
        const std::size_t at = run.log.find(told);
        const std::string line = run.log.substr(at, run.log.find('\n', at) - at);
        for (int e = 1; e < 134; ++e)
            EXPECT_EQ(line.find(std::strerror(e)), std::string::npos) << line;
        ASSERT_FALSE(keptName.isEmpty()) << Names(after) << run.log;
        EXPECT_NE(run.log.find("it is kept as " + keptName.toStdString()), std::string::npos) << run.log;
        EXPECT_TRUE(after.at(keptName) == bad);
        after.erase(keptName);
        // Everything else is as it was; the file itself holds what the
        // program had, which for an unread file is its defaults.
        EXPECT_TRUE(after.count(c.file));
        after.erase(c.file);
        std::map<QString, QByteArray> others = *pristine;
        others.erase(c.file);
        // The narrowing's two files are one record: the other one is kept
        // as it was, beside it.
        const auto pair = narrowing.find(c.file);
        if (pair != narrowing.end()) {
            const QString partner = QString::fromUtf8(pair->second);
            QString keptPartner;
            for (const auto& [name, bytes] : after)
                if (kept.match(name).hasMatch() && kept.match(name).captured(1) == partner) keptPartner = name;
            ASSERT_FALSE(keptPartner.isEmpty()) << Names(after) << run.log;
            EXPECT_TRUE(after.at(keptPartner) == pristine->at(partner));
            EXPECT_NE(run.log.find("it is kept as " + keptPartner.toStdString()), std::string::npos) << run.log;
            after.erase(keptPartner);
            after.erase(partner);
            others.erase(partner);
        }
        EXPECT_EQ(Differences(after, others), "");
    }
    EXPECT_EQ(accepted, int(unseen.size()));
}

}  // namespace

namespace {

// Damage of a kind the four above do not make: a folder in a file's place, a
// single flipped bit, values in range of their type but past what they index.
TEST_F(DamagedProjectFiles, DamageOnlyTheFilesMeaningShows) {
    auto le = [](quint64 v) { return QByteArray(reinterpret_cast<const char*>(&v), 8); };
    struct Case {
        const char* file;
        const char* what;
        std::function<void(const QString& path)> damage;
        // What the save writes in the file's place; empty: no check.
        std::function<QByteArray()> rewritten;
    };
    const std::vector<Case> cases = {
        {"cmp.callgraph2-info", "a folder in its place",
         [](const QString& path) {
             QFile::remove(path);
             ASSERT_TRUE(QDir().mkpath(path + "/inside"));
         },
         [&] { return pristine->at("cmp.callgraph2-info"); }},
        {"PaneVisibleState.dat", "one bit of the version flipped",
         [](const QString& path) {
             QByteArray b = ReadAll(path);
             b[2] = char(b[2] ^ 0x01);  // "4.0" -> "4.1"
             WriteAll(path, b);
         },
         {}},
        {"FileDeGrep.indexs", "a value past the saved candidates",
         [&](const QString& path) { WriteAll(path, ReadAll(path) + le(99)); },
         [&] { return pristine->at("FileDeGrep.indexs"); }},
        {"cmp.callgraph-layout", "cut in half",
         [&](const QString& path) {
             // Restore() leaves no layout: a reopen saves one.
             ASSERT_EQ(RunQuarrin(work->path(), {"-p", project.toStdString(), "-e"}).code, 0);
             const QByteArray b = ReadAll(path);
             ASSERT_GT(b.size(), 64);
             WriteAll(path, b.left(b.size() / 2));
         },
         {}},
        {"cmp.callgraph-layout", "one bit of a box's place flipped",
         [&](const QString& path) {
             ASSERT_EQ(RunQuarrin(work->path(), {"-p", project.toStdString(), "-e"}).code, 0);
             QByteArray b = ReadAll(path);
             ASSERT_GT(b.size(), 64 + 36);
             b[64 + 1] = char(b[64 + 1] ^ 0x04);  // the first box's x
             WriteAll(path, b);
         },
         {}},
        {"FuncDiffInfo.dat", "an id with a high byte no node id has",
         [&](const QString& path) {
             QByteArray b = ReadAll(path);
             b[7] = char(0x40);
             WriteAll(path, b);
         },
         // The record is dropped; the other one stays.
         [&] { return pristine->at("FuncDiffInfo.dat").mid(17); }},
    };
    const QRegularExpression kept(QStringLiteral("^(.*)\\.damaged-\\d{8}-\\d{6}(-\\d+)?$"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ", " + c.what);
        Restore();
        const QString path = project + "/" + c.file;
        c.damage(path);
        const QuarrinRun run = RunQuarrin(work->path(), {"-p", project.toStdString(), "-e"});
        ASSERT_EQ(run.code, 0) << run.log;
        EXPECT_NE(run.log.find(std::string(c.file) + " could not be read"), std::string::npos) << run.log;
        QString keptName;
        for (const QString& name : QDir(project).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (kept.match(name).hasMatch() && kept.match(name).captured(1) == c.file) keptName = name;
        ASSERT_FALSE(keptName.isEmpty()) << run.log;
        EXPECT_NE(run.log.find("it is kept as " + keptName.toStdString()), std::string::npos) << run.log;
        EXPECT_TRUE(QFileInfo(path).isFile());
        if (c.rewritten) EXPECT_EQ(ReadAll(path).toHex().toStdString(), c.rewritten().toHex().toStdString());
        // The next open finds nothing to tell.
        const QuarrinRun again = RunQuarrin(work->path(), {"-p", project.toStdString(), "-e"});
        ASSERT_EQ(again.code, 0) << again.log;
        EXPECT_EQ(again.log.find("could not be read"), std::string::npos) << again.log;
        // Restore() rewrites files only: the kept folder goes by hand.
        QDir(project + "/" + keptName).removeRecursively();
    }
}

}  // namespace
