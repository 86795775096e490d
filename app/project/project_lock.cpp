#include "project/project_lock.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>

namespace {

constexpr char kLockName[] = ".quarrin-lock";

// A lock held by this process. Qt's lock file flushes its few bytes to the
// disk before it returns (0.1-0.2 s with the disk busy, most of a reopen's
// wait); a lock only means something while its process lives, so a fresh
// one is written as Qt writes it, without the flush. Qt's own lock file
// still reads other programs' locks and takes over a stale one.
class HeldLock {
public:
    static std::unique_ptr<HeldLock> Fresh(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return nullptr;
        const QByteArray bytes = LockFileBytes();
        bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        for (qsizetype done = 0; ok && done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) done += n;
        }
        if (!ok) {
            // A full disk or a file system without locks: Qt's lock file decides.
            ::unlink(name.constData());
            ::close(fd);
            return nullptr;
        }
        auto held = std::make_unique<HeldLock>();
        held->m_fd = fd;
        held->m_path = name;
        return held;
    }
    static std::unique_ptr<HeldLock> TakenOver(std::unique_ptr<QLockFile> lock) {
        auto held = std::make_unique<HeldLock>();
        held->m_qt = std::move(lock);
        return held;
    }
    // What QLockFile writes: its reader names the holder from these lines
    // and finds a lock stale by them.
    static QByteArray LockFileBytes() {
        const qint64 pid = QCoreApplication::applicationPid();
        char exe[4096];
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        QByteArray process = n > 0 ? QByteArray(exe, n) : QByteArray();
        // A program rebuilt while it runs is named as before.
        if (process.endsWith(" (deleted)")) process.chop(10);
        process = process.mid(process.lastIndexOf('/') + 1);
        return QByteArray::number(pid) + '\n' + process + '\n' + QSysInfo::machineHostName().toUtf8() + '\n' +
               QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
    }
    HeldLock() = default;
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() {
        if (m_fd < 0) return;
        ::unlink(m_path.constData());
        ::close(m_fd);
    }

private:
    int m_fd = -1;
    QByteArray m_path;
    std::unique_ptr<QLockFile> m_qt;
};

std::mutex g_mutex;
std::unique_ptr<HeldLock> g_lock;
QString g_folder;
// The folder the lock is in, as it was when locked: a folder removed since,
// or put back by someone else, is not the project any more.
dev_t g_device = 0;
ino_t g_inode = 0;
// The folder given up by the last lock taken, while that open is undecided.
QString g_previous;

QString Key(const QString& folder) { return QDir::cleanPath(QDir(folder).absolutePath()); }

QString HolderText(const QLockFile& lock) {
    qint64 pid = 0;
    QString host, application;
    return lock.getLockInfo(&pid, &host, &application)
               ? QStringLiteral("%1 (process %2 on %3)").arg(application).arg(pid).arg(host)
               : QStringLiteral("another program");
}

}  // namespace

bool LockProjectFolder(const QString& folder, QString* holder) {
    const QString key = Key(folder);
    std::lock_guard<std::mutex> guard(g_mutex);
    if (g_lock && g_folder == key) return true;
    g_previous = g_folder;
    g_lock.reset();
    g_folder.clear();
    const QString path = QDir(key).filePath(QString::fromLatin1(kLockName));
    std::unique_ptr<HeldLock> held = HeldLock::Fresh(path);
    auto lock = held ? nullptr : std::make_unique<QLockFile>(path);
    // Only a lock whose process is gone is stale, however long a project stays open.
    if (lock) lock->setStaleLockTime(std::chrono::hours(24 * 365 * 10));
    if (lock && !lock->tryLock(0)) {
        // Only a lock held by a live process is another program's. A lock
        // that cannot be written (a folder this process may not write, a
        // full disk) opens as before, and the saves say what they cannot write.
        if (lock->error() != QLockFile::LockFailedError) return true;
        if (holder) *holder = HolderText(*lock);
        return false;
    }
    g_lock = held ? std::move(held) : HeldLock::TakenOver(std::move(lock));
    g_folder = key;
    struct stat st {};
    const bool known = ::stat(QFile::encodeName(key).constData(), &st) == 0;
    g_device = known ? st.st_dev : 0;
    g_inode = known ? st.st_ino : 0;
    return true;
}

bool ProjectFolderHeldElsewhere(const QString& folder, QString* holder) {
    const QString key = Key(folder);
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        if (g_lock && g_folder == key) return false;
    }
    const QString path = QDir(key).filePath(QString::fromLatin1(kLockName));
    if (!QFileInfo(path).isFile()) return false;
    QLockFile probe(path);
    probe.setStaleLockTime(std::chrono::hours(24 * 365 * 10));
    if (probe.tryLock(0)) return false;  // gone with its process; unlocked again here
    if (probe.error() != QLockFile::LockFailedError) return false;
    if (holder) *holder = HolderText(probe);
    return true;
}

NewProjectFolderHold::NewProjectFolderHold(const QString& parent) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(parent).constData()), ec);
    m_fd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Where the folder cannot be held (no flock here) the create goes on as
    // before: the project lock taken right after the folder is made still
    // keeps an open away.
    if (m_fd >= 0)
        while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
}

NewProjectFolderHold::~NewProjectFolderHold() {
    if (m_fd >= 0) ::close(m_fd);
}

bool ProjectFolderStillLocked(const QString& folder, QString* cause) {
    std::lock_guard<std::mutex> guard(g_mutex);
    if (!g_lock || g_folder != Key(folder) || g_inode == 0) return true;
    struct stat st {};
    if (::stat(QFile::encodeName(g_folder).constData(), &st) != 0) {
        if (cause) *cause = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (st.st_dev == g_device && st.st_ino == g_inode) return true;
    if (cause) *cause = QStringLiteral("removed and made again since the project was opened");
    return false;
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
