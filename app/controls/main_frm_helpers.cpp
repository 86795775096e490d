#include "controls/main_frm_helpers.h"

#include "controls/history.h"

#include "framework/term_strings.h"
#include "logging/log.h"
#include "platform/profile.h"
#include "platform/temp.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

QString GetModuleFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return QCoreApplication::applicationDirPath();
    return QString::fromStdString(exe.parent_path().string());
}

namespace {

// A directory of ours that nobody else can enter, reached without a link.
bool IsPrivateFolder(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 0777) == 0700;
}

}  // namespace

bool CopyWorkFileOver(const QString& from, const QString& to) {
    const std::filesystem::path source(QFile::encodeName(from).toStdString());
    const std::filesystem::path target(QFile::encodeName(to).toStdString());
    std::error_code ec;
    std::filesystem::remove(target, ec);
    if (!std::filesystem::is_regular_file(source, ec)) return false;
    return std::filesystem::copy_file(source, target, ec) && !ec;
}

QString GetProcessTempFolder() {
    static std::mutex mutex;
    static QString folder;
    std::lock_guard<std::mutex> lock(mutex);
    if (folder.isEmpty()) {
        folder = QString::fromStdString(platform::ProcessWorkFolder().string());
        if (!folder.endsWith(u'/')) folder += u'/';
    }
    // A destroyed frame removes the folder; whoever asks next gets it again.
    QByteArray native = QFile::encodeName(folder);
    native.chop(1);
    if (::mkdir(native.constData(), 0700) == 0 || IsPrivateFolder(native)) return folder;
    // Something else took the name meanwhile: never use it, make a new one.
    QByteArray pattern = QFile::encodeName(QString::fromStdString(platform::TempBase().string())) +
                         "/quarrin-" + QByteArray::number(::getpid()) + "-XXXXXX";
    if (::mkdtemp(pattern.data())) {
        WriteLog("Work folder %s is not ours; now %s", native.constData(), pattern.constData());
        folder = QFile::decodeName(pattern) + u'/';
    }
    return folder;
}

namespace {

// Depth-first, never through a link: a link is an entry like a file.
bool RemoveTree(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return false;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path entry = it->path();
        const auto status = fs::symlink_status(entry, ec);
        if (!ec && fs::is_directory(status))
            RemoveTree(entry);
        else
            fs::remove(entry, ec);
    }
    return ::rmdir(folder.c_str()) == 0;
}

}  // namespace

bool RemoveFolderTree(const QString& folder) {
    QString trimmed = folder;
    while (trimmed.size() > 1 && (trimmed.endsWith(u'/') || trimmed.endsWith(u'\\'))) trimmed.chop(1);
    const fs::path path(trimmed.toStdString());
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (ec || !fs::is_directory(status)) return false;
    return RemoveTree(path);
}

void InsertThousandsSeparators(QString& number) {
    if (number.size() <= 3) return;
    for (qsizetype pos = number.size() - 3; pos > 0; pos -= 3) number.insert(pos, u',');
}

bool IsExeOrDllPath(const QString& path) {
    const QString upper = path.toUpper();
    return upper.endsWith(QLatin1String(".EXE")) || upper.endsWith(QLatin1String(".DLL"));
}

bool ApplyTermSwapToMenu(QMenu* menu) {
    if (!menu) return false;
    bool changed = false;
    for (QAction* action : menu->actions()) {
        QString text = action->text().left(1024);
        if (ApplyTermSwap(text)) {
            action->setText(text);
            changed = true;
        }
    }
    return changed;
}

std::uint64_t GetWorkingSetSize() {
    std::ifstream in("/proc/self/statm");
    std::uint64_t pages = 0, resident = 0;
    if (!(in >> pages >> resident)) return 0;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

std::uint64_t GetUsedVirtualMemoryMB() {
    std::ifstream in("/proc/self/statm");
    std::uint64_t pages = 0;
    if (!(in >> pages)) return 0;
    const std::uint64_t bytes = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return (bytes + 0x80000) >> 20;
}

// The frame's history goes through the one history file of the controls.
QString LoadHistoryString(const QString& section, const QString& fallback) {
    const QString value = zep_history::LoadHistoryString(section);
    return value.isEmpty() ? fallback : value;
}

void SaveHistoryString(const QString& section, const QString& value) { zep_history::SaveHistoryString(section, value); }

QStringList LoadHistoryStrings(const QString& section) {
    QStringList list;
    for (const QString& s : zep_history::LoadHistoryStrings(section)) list << s;
    return list;
}

void SaveHistoryStrings(const QString& section, const QStringList& values) {
    zep_history::SaveHistoryStrings(section, std::vector<QString>(values.begin(), values.end()));
}

namespace {
const QString kRecentProjects = QStringLiteral("CProjNewDlg::m_cComboProjKizon");
}

QStringList LoadRecentProjects() {
    const CHistoryComboBox box(kRecentProjects, false);
    QStringList list;
    for (int i = 0; i < box.count(); ++i) list << box.itemText(i);
    return list;
}

void AddRecentProject(const QString& folder) {
    CHistoryComboBox box(kRecentProjects, false);
    box.setEditText(folder);
    box.AddCurrentText();
}  // the box stores its history as it goes away
