/*
 * Keeps a process-wide set of project files that failed to read, so that a later save moves them
 * aside instead of writing over them. Reporting adds a path, a save looks it up and takes it out
 * once the file is kept, and a new open empties the set. The mutex guards just the set: messages
 * and file moves run with it released.
 */
#include "project/damaged_files.h"

#include "logging/log.h"
#include "platform/atomic_file.h"
#include "core/zep_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <set>

namespace {

std::mutex g_mutex;
std::set<QString> g_damaged;

// Storing and looking up both go through here, so a relative and an absolute spelling of one path,
// or a/../b and b, meet in one entry.
QString Key(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

void Tell(const QString& text) {
    WriteLog("%s", text.toUtf8().constData());
    SendOutputMessageList(text, 1);
}

}  // namespace

void ReportDamagedProjectFile(const QString& path, const QString& what) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_damaged.insert(Key(path));
    }
    const QString name = QFileInfo(path).fileName();
    Tell(QStringLiteral("%1 could not be read (%2): the project opens without it. The file is left as it is; "
                        "a save keeps it as %1.damaged-<date>-<time> beside the project.")
             .arg(name, what));
}

void KeepDamagedProjectFile(const QString& path) {
    const QString key = Key(path);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_damaged.count(key)) return;
    }
    if (QFileInfo::exists(path)) {
        const std::filesystem::path kept = platform::KeepDamagedFile(QFile::encodeName(path).toStdString());
        Tell(QStringLiteral("%1 could not be read when the project was opened: it is kept as %2, and the save "
                            "writes the project's current state in its place.")
                 .arg(QFileInfo(path).fileName(), QFile::decodeName(kept.filename().c_str())));
    }
    // The mark goes only after the move: when KeepDamagedFile throws, the path is still in the set
    // and the next save tries again. A file that is no longer there is simply forgotten.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_damaged.erase(key);
}

void KeepDamagedProjectFiles(const QStringList& together) {
    QString damaged;
    // The first damaged path is remembered by name, because its mark is gone once it has been kept
    // and the later messages still cite it.
    for (const QString& path : together)
        if (damaged.isEmpty() && IsDamagedProjectFile(path)) damaged = path;
    if (damaged.isEmpty()) return;
    for (const QString& path : together) {
        if (path == damaged || IsDamagedProjectFile(path)) {
            KeepDamagedProjectFile(path);
            continue;
        }
        if (!QFileInfo::exists(path)) continue;
        const std::filesystem::path kept = platform::KeepDamagedFile(QFile::encodeName(path).toStdString());
        Tell(QStringLiteral("%1 goes with %2, which could not be read when the project was opened: it is kept as %3, "
                            "and the save writes the project's current state in its place.")
                 .arg(QFileInfo(path).fileName(), QFileInfo(damaged).fileName(),
                      QFile::decodeName(kept.filename().c_str())));
    }
}

bool IsDamagedProjectFile(const QString& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_damaged.count(Key(path)) != 0;
}

void ForgetDamagedProjectFiles() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_damaged.clear();
}
