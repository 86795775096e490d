#include "project/project_lock.h"

#include <QDir>
#include <QLockFile>

#include <chrono>
#include <memory>
#include <mutex>

namespace {

constexpr char kLockName[] = ".quarrin-lock";

std::mutex g_mutex;
std::unique_ptr<QLockFile> g_lock;
QString g_folder;
// The folder given up by the last lock taken, while that open is undecided.
QString g_previous;

QString Key(const QString& folder) { return QDir::cleanPath(QDir(folder).absolutePath()); }

}  // namespace

bool LockProjectFolder(const QString& folder, QString* holder) {
    const QString key = Key(folder);
    std::lock_guard<std::mutex> guard(g_mutex);
    if (g_lock && g_folder == key) return true;
    g_previous = g_folder;
    g_lock.reset();
    g_folder.clear();
    auto lock = std::make_unique<QLockFile>(QDir(key).filePath(QString::fromLatin1(kLockName)));
    // Only a lock whose process is gone is stale, however long a project stays open.
    lock->setStaleLockTime(std::chrono::hours(24 * 365 * 10));
    if (!lock->tryLock(0)) {
        // Only a lock held by a live process is another program's. A lock
        // that cannot be written (a folder this process may not write, a
        // full disk) opens as before, and the saves say what they cannot write.
        if (lock->error() != QLockFile::LockFailedError) return true;
        if (holder) {
            qint64 pid = 0;
            QString host, application;
            *holder = lock->getLockInfo(&pid, &host, &application)
                          ? QStringLiteral("%1 (process %2 on %3)").arg(application).arg(pid).arg(host)
                          : QStringLiteral("another program");
        }
        return false;
    }
    g_lock = std::move(lock);
    g_folder = key;
    return true;
}

void UnlockProjectFolder() {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_lock.reset();
    g_folder.clear();
    g_previous.clear();
}

void GiveUpProjectFolderLock() {
    QString previous;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        g_lock.reset();
        g_folder.clear();
        previous = g_previous;
        g_previous.clear();
    }
    if (!previous.isEmpty()) LockProjectFolder(previous, nullptr);
}

QString ProjectLockedText(const QString& folder, const QString& holder) {
    return QStringLiteral("The project %1 is open in %2. Close it there first; it is not opened here, so that "
                          "neither program changes the files the other is using.")
        .arg(QDir::toNativeSeparators(folder), holder);
}
