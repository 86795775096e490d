/*
 * Writes the performance log with its texts, and starts external editors and later ends them. The
 * log texts come from the string table with one value put into each. StartExternalEditor adds an
 * editor to the caller's list only if its file lies in the folder tracked for the chosen program.
 * CloseEditorProcesses works from that list and empties it.
 */
#include "project/performance_log.h"

#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "project/editor_commands.h"
#include "controls/main_frm_helpers.h"
#include "project/function_diff_manager.h"
#include "project/project_manager.h"
#include "project/source_dialogs.h"
#include "core/zep_output.h"
#include "zp_program.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <sys/types.h>
#include <sys/wait.h>

namespace {

// Holds one starter for the whole process; while none is set, StartExternalEditor launches through
// QProcess.
ProcessStarter& Starter() {
    static ProcessStarter starter;
    return starter;
}

// printf with one argument, as the string table's texts expect.
QString Format(unsigned id, double value) {
    QByteArray text = LoadTermString(id).toUtf8();
    char buffer[512];
    // The table's text is itself the format, so its one conversion must take a double. Output
    // beyond 511 bytes is cut.
    std::snprintf(buffer, sizeof buffer, text.constData(), value);
    return QString::fromUtf8(buffer);
}

// The shift rounds down: 2047 bytes give 1.
QString Kilobytes(std::uint64_t bytes) {
    QString n = QString::number(bytes >> 10);
    InsertThousandsSeparators(n);
    return n;
}

QString Thousands(std::uint64_t v) {
    QString n = QString::number(v);
    InsertThousandsSeparators(n);
    return n;
}

QString WithText(unsigned id, const QString& value) {
    // The value is inserted as it is: a "%s" in it stays.
    QString text = LoadTermString(id);
    // Only the first "%s" is replaced; a text without one is returned as it is and the value is
    // left out.
    const qsizetype at = text.indexOf(QLatin1String("%s"));
    return at < 0 ? text : text.left(at) + value + text.mid(at + 2);
}

}  // namespace

QString PerformanceLogPath(const QString& listFolder) {
    const QString folder = listFolder.isEmpty() ? QDir::currentPath() : listFolder;
    return QDir(folder).filePath(QStringLiteral("Performance.txt"));
}

// Returns 0 on success and -1 on failure. A mode starting with 'w' empties the file, any other
// appends.
int WritePerformanceLog(const QString& listFolder, const QString& text, const char* mode) {
    QFile file(PerformanceLogPath(listFolder));
    const bool fresh = mode[0] == 'w';
    if (!file.open(fresh ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::WriteOnly | QIODevice::Append))
        return -1;
    QByteArray bytes;
    // The byte order mark goes only into an empty file, so appending never puts one in the middle.
    if (file.size() == 0) bytes = "\xEF\xBB\xBF";
    // The text should use bare "\n": "a\nb" is written as two lines ending in CR LF, while a
    // "\r\n" already there would get a second CR.
    bytes += QString(text + u'\n').replace(QLatin1String("\n"), QLatin1String("\r\n")).toUtf8();
    return file.write(bytes) == bytes.size() ? 0 : -1;
}

QStringList PerformanceHeadTexts(const PerformanceFigures& f) {
    return {WithText(61267, f.project), Format(61268, f.analysisSeconds)};
}

// Working-set figures are turned into kilobytes; the virtual ones are printed unscaled.
QStringList PerformanceTailTexts(const PerformanceFigures& f) {
    return {Format(61271, f.callGraphSeconds),
            LoadTermString(61272),
            WithText(61273, Kilobytes(f.workingSetBefore)),
            WithText(61274, Kilobytes(f.workingSetAfter)),
            WithText(61275, Kilobytes(f.workingSetNow)),
            LoadTermString(61276),
            WithText(61277, Thousands(f.virtualBefore)),
            WithText(61278, Thousands(f.virtualAfter)),
            WithText(61279, Thousands(f.virtualNow))};
}

void FormatErrorInfo(const ZEPException& e) { FormatExceptionMessage(e); }

// With folder "/work/p/" and object path "C:\bin\App.EXE" the file must start with
// "/work/p/app.exe/". The closing slash keeps "/work/p/app.exe2/" out. The object's name is
// lowered but the file is compared as given. An empty folder or name matches nothing.
bool IsTrackedEditorFile(const QString& file, const QString& projectFolder, const QString& taggedObjectPath) {
    QString folder = projectFolder;
    while (folder.endsWith(u'/') || folder.endsWith(u'\\')) folder.chop(1);
    const qsizetype cut = std::max(taggedObjectPath.lastIndexOf(u'/'), taggedObjectPath.lastIndexOf(u'\\'));
    const QString name = taggedObjectPath.mid(cut + 1).toLower();
    if (folder.isEmpty() || name.isEmpty()) return false;
    return file.startsWith(folder + u'/' + name + u'/');
}

void SetProcessStarterForTest(ProcessStarter starter) { Starter() = std::move(starter); }

bool StartExternalEditor(const QString& program, const QString& pattern, const QString& file, int line,
                         bool build1, std::vector<EditorProcess>& started) {
    const QStringList argv = BuildEditorArgv(program, pattern, file, line);
    qint64 pid = 0;
    if (Starter()) {
        pid = Starter()(argv);
    } else if (!program.isEmpty()) {
        QProcess::startDetached(argv.first(), argv.mid(1), QString(), &pid);
    }
    // An empty program leaves the id at 0 and ends here like a failed start.
    if (pid <= 0) {
        ZepMessageBox(98, ZEP_MB_OK);
        return false;
    }
    ZPManager& m = ZPManager::Instance();
    const CZpProgram& p = build1 ? m.Analysed() : m.Comparison();
    // An editor outside the folder is still a success; it is just not remembered for closing.
    if (IsTrackedEditorFile(file, ProjectManager::Instance().GetOption(opt::kProjectFolder),
                            QString::fromStdU16String(p.GetObjectPathText(true, true))))
        started.push_back({pid});
    return true;
}

void CloseEditorProcesses(std::vector<EditorProcess>& editors) {
    // All editors are asked first, so they shut down side by side. StartExternalEditor adds only
    // positive ids; kill with 0 or a negative id would reach whole process groups.
    for (const auto& e : editors) ::kill(pid_t(e.pid), SIGTERM);
    QElapsedTimer timer;
    timer.start();
    auto running = [](qint64 pid) { return ::kill(pid_t(pid), 0) == 0; };
    for (const auto& e : editors) {
        // The 2000 ms are shared by all editors: if the first uses them up, the next is killed at
        // once if still running. An ended child keeps answering signal 0 until waitpid collects
        // it, so the loop would otherwise wait out the limit.
        while (running(e.pid) && timer.elapsed() < 2000) {
            ::waitpid(pid_t(e.pid), nullptr, WNOHANG);
            QThread::msleep(20);
        }
        if (running(e.pid)) ::kill(pid_t(e.pid), SIGKILL);
    }
    editors.clear();
}
