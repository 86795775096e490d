#include "controls/history.h"

#include "platform/profile.h"
#include "controls/main_frm_helpers.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QStyle>

#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The profile functions read into a buffer of 1000 characters.
QString ReadValue(platform::ProfileFile& file, const QString& section, const QString& key) {
    return QString::fromStdString(file.GetString(section.toStdString(), key.toStdString())).left(999);
}

bool FileExists(const QString& path) {
    // A first write may still be on its way.
    platform::WaitForProfileWrites(path.toStdString());
    std::error_code ec;
    return fs::is_regular_file(fs::path(path.toStdString()), ec);
}

struct HeldHistory {
    std::thread::id thread;
    int depth = 0;
    std::optional<platform::ProfileFile> file;
};
HeldHistory g_held;
std::mutex g_heldMutex;

// The batch's copy when one lives on this thread for this file.
platform::ProfileFile* HeldFile(const QString& path) {
    const std::lock_guard lock(g_heldMutex);
    if (g_held.depth == 0 || g_held.thread != std::this_thread::get_id() || !g_held.file) return nullptr;
    return g_held.file->path() == fs::path(path.toStdString()) ? &*g_held.file : nullptr;
}

// Runs f on the batch's copy of the file, or on one of its own.
template <typename F>
void WithFile(const QString& path, F f) {
    if (platform::ProfileFile* held = HeldFile(path)) return f(*held);
    platform::ProfileFile file(path.toStdString());
    f(file);
}

// Whether there is anything to read: a held copy has it, written or not.
bool Readable(const QString& path) { return HeldFile(path) || FileExists(path); }

}  // namespace

namespace zep_history {

HistoryWriteBatch::HistoryWriteBatch() {
    const std::lock_guard lock(g_heldMutex);
    // Another thread's batch is left to it: this one's saves go straight to the file.
    if (g_held.depth > 0 && g_held.thread != std::this_thread::get_id()) return;
    if (g_held.depth++ > 0) return;
    g_held.thread = std::this_thread::get_id();
    g_held.file.emplace(GetHistoryIniPath().toStdString());
    g_held.file->Hold();
}

HistoryWriteBatch::~HistoryWriteBatch() {
    std::optional<platform::ProfileFile> file;
    {
        const std::lock_guard lock(g_heldMutex);
        if (g_held.depth == 0 || g_held.thread != std::this_thread::get_id() || --g_held.depth > 0) return;
        file = std::move(g_held.file);
        g_held.file.reset();
    }
    // Written on the profile writer's thread: a closing dialog does not wait
    // for the disk, and the next read of the file waits for the write.
    if (file) platform::ProfileFile::ReleaseLater(std::move(*file));
}

QString GetSettingsFolder() { return QString::fromStdString(platform::ConfigFolder().string()); }

QString GetHistoryFileName() { return QStringLiteral("Quarrin.history"); }

QString GetHistoryIniPath() { return GetSettingsFolder() + u'/' + GetHistoryFileName(); }

void EnsureFolderExists(const QString& folder) {
    std::error_code ec;
    fs::create_directories(fs::path(folder.toStdString()), ec);
}

QString LoadHistoryString(const QString& key) {
    if (!Readable(GetHistoryIniPath())) return {};
    QString value;
    WithFile(GetHistoryIniPath(), [&](platform::ProfileFile& file) { value = ReadValue(file, key, QStringLiteral("GenericStr")); });
    return value;
}

std::vector<QString> LoadHistoryStrings(const QString& key) {
    std::vector<QString> out;
    if (!Readable(GetHistoryIniPath())) return out;
    WithFile(GetHistoryIniPath(), [&](platform::ProfileFile& file) {
        const int count = std::min(file.GetInt(key.toStdString(), "GenericVecStr", 0), kMaxHistoryStrings);
        for (int i = 0; i < count; ++i) {
            const QString value = ReadValue(file, key, QStringLiteral("GenericVecStr%1").arg(i));
            if (!value.isEmpty()) out.push_back(value);
        }
    });
    return out;
}

void SaveHistoryString(const QString& key, const QString& value) {
    if (value.isEmpty()) return;
    EnsureFolderExists(GetSettingsFolder());
    WithFile(GetHistoryIniPath(), [&](platform::ProfileFile& file) {
        file.WriteString(key.toStdString(), "GenericStr", value.toStdString());
    });
}

void SaveHistoryStrings(const QString& key, const std::vector<QString>& values) {
    EnsureFolderExists(GetSettingsFolder());
    std::vector<std::pair<std::string, std::optional<std::string>>> pairs{{"GenericVecStr", std::to_string(values.size())}};
    for (size_t i = 0; i < values.size(); ++i)
        if (!values[i].isEmpty()) pairs.emplace_back("GenericVecStr" + std::to_string(i), values[i].toStdString());
    WithFile(GetHistoryIniPath(), [&](platform::ProfileFile& file) { file.WriteValues(key.toStdString(), pairs); });
}

}  // namespace zep_history

using namespace zep_history;

CDropComboBox::CDropComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setAcceptDrops(true);
    // Our own completion rule replaces the box's built-in one.
    setCompleter(nullptr);
    if (lineEdit()) {
        lineEdit()->setAcceptDrops(false);
        lineEdit()->installEventFilter(this);
        // After the key has been handled: the edit resets a selection made inside its own signal.
        connect(lineEdit(), &QLineEdit::textEdited, this, &CDropComboBox::OnEditUpdate, Qt::QueuedConnection);
    }
}

int CDropComboBox::FindStringPrefix(const QString& text) const {
    for (int i = 0; i < count(); ++i)
        if (itemText(i).startsWith(text, Qt::CaseInsensitive)) return i;
    return -1;
}

int CDropComboBox::FindStringExact(const QString& text) const {
    for (int i = 0; i < count(); ++i)
        if (itemText(i).compare(text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int CDropComboBox::InsertString(int index, const QString& text) {
    if (m_refusePrefixed) {
        const int existing = FindStringPrefix(text);
        if (existing >= 0) return existing;
    }
    if (m_max > 0 && count() >= m_max) removeItem(m_max - 1);
    if (index < 0 || index > count()) index = count();
    insertItem(index, text);
    int widest = 0;
    const QFontMetrics fm(font());
    for (int i = 0; i < count(); ++i) widest = std::max(widest, fm.horizontalAdvance(itemText(i)));
    view()->setMinimumWidth(widest + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    return index;
}

int CDropComboBox::AddString(const QString& text) {
    int at = -1;
    if (m_sorted) {
        at = 0;
        while (at < count() && itemText(at).compare(text, Qt::CaseInsensitive) < 0) ++at;
    }
    return InsertString(at, text);
}

void CDropComboBox::HandleDrop(const QList<QUrl>& urls) {
    if (urls.isEmpty() || !urls.front().isLocalFile()) return;
    fs::path path(urls.front().toLocalFile().toStdString());
    std::error_code ec;
    if (fs::is_symlink(path, ec)) {
        const fs::path target = fs::read_symlink(path, ec);
        if (!ec) path = target.is_absolute() ? target : (path.parent_path() / target).lexically_normal();
    }
    const bool folder = fs::is_directory(path, ec);
    const bool file = !folder && fs::exists(path, ec);
    if ((folder && m_acceptFolders) || (file && m_acceptFiles)) {
        setEditText(QString::fromStdString(path.string()));
        if (lineEdit()) lineEdit()->end(false);
    }
}

void CDropComboBox::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CDropComboBox::dropEvent(QDropEvent* event) {
    HandleDrop(event->mimeData()->urls());
    event->acceptProposedAction();
}

void CDropComboBox::keyPressEvent(QKeyEvent* event) {
    m_complete = event->key() != Qt::Key_Delete && event->key() != Qt::Key_Backspace;
    QComboBox::keyPressEvent(event);
}

bool CDropComboBox::eventFilter(QObject* watched, QEvent* event) {
    // Keys typed into the edit field switch completion like keys to the box.
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        m_complete = key != Qt::Key_Delete && key != Qt::Key_Backspace;
    }
    return QComboBox::eventFilter(watched, event);
}

void CDropComboBox::OnEditUpdate(const QString& text) {
    if (!m_complete || m_completing || !lineEdit() || text.isEmpty() || lineEdit()->text() != text) return;
    m_completing = true;
    const int typed = int(text.size());
    const int cursor = lineEdit()->cursorPosition();
    const int hit = FindStringPrefix(text);
    if (hit >= 0) {
        const QString entry = itemText(hit);
        lineEdit()->setText(entry);
        // The completed part stays selected, so typing on replaces it.
        if (cursor < typed) lineEdit()->setCursorPosition(cursor);
        else lineEdit()->setSelection(typed, int(entry.size()) - typed);
    }
    m_completing = false;
}

void AddHistoryEntry(CDropComboBox& combo, const QString& text) {
    if (text.isEmpty() || combo.FindStringExact(text) >= 0) return;
    const int n = combo.count();
    const int i = combo.AddString(text);
    if (i == n) return;
    // Sorted place, or refused by an entry that begins with the text.
    const QString e = combo.itemText(i);
    combo.DeleteString(i);
    const int j = combo.AddString(text);
    if (j == i) combo.AddString(e);
    else combo.InsertString(i, e);
}

CHistoryComboBox::CHistoryComboBox(const QString& key, bool restore, QWidget* parent, bool sorted)
    : CDropComboBox(parent), m_path(GetHistoryIniPath()), m_key(key), m_restore(restore) {
    SetSorted(sorted);
    LoadHistory();
}

CHistoryComboBox::~CHistoryComboBox() { SaveHistory(); }

void CHistoryComboBox::LoadHistory() {
    clear();
    if (!Readable(m_path)) {
        setEditText(QString());
        setCurrentIndex(-1);
        return;
    }
    WithFile(m_path, [&](platform::ProfileFile& file) { LoadFrom(file); });
}

void CHistoryComboBox::LoadFrom(platform::ProfileFile& file) {
    const int count = file.GetInt(m_key.toStdString(), "ItemsCount", 0);
    // Read as the unsigned count it is: a negative one reads the ten.
    for (unsigned i = 0; i < unsigned(count) && i < 10; ++i) {
        const QString value = ReadValue(file, m_key, QStringLiteral("Item%1").arg(i));
        if (!value.isEmpty() && FindStringExact(value) < 0) AddHistoryEntry(*this, value);
    }
    setCurrentIndex(-1);
    setEditText(QString());
    if (m_restore) {
        if (isEditable()) setEditText(ReadValue(file, m_key, QStringLiteral("Text")));
        else setCurrentIndex(ReadValue(file, m_key, QStringLiteral("CurSel")).left(9).toInt());
    }
}

void CHistoryComboBox::SaveHistory() {
    EnsureFolderExists(QString::fromStdString(fs::path(m_path.toStdString()).parent_path().string()));
    const int n = std::min(count(), 10);
    // One write of the file for the whole list, not one per item.
    std::vector<std::pair<std::string, std::optional<std::string>>> pairs{{"ItemsCount", std::to_string(n)}};
    for (int i = 0; i < 10; ++i) {
        std::optional<std::string> item;
        if (i < n) item = itemText(i).toStdString();
        pairs.emplace_back("Item" + std::to_string(i), std::move(item));
    }
    std::optional<std::string> text, selected;
    if (m_restore && isEditable()) text = currentText().toStdString();
    if (m_restore && !isEditable()) selected = std::to_string(currentIndex());
    pairs.emplace_back("Text", std::move(text));
    pairs.emplace_back("CurSel", std::move(selected));
    WithFile(m_path, [&](platform::ProfileFile& file) { file.WriteValues(m_key.toStdString(), pairs); });
}

void CHistoryComboBox::SaveCurrentText() { AddHistoryEntry(*this, currentText()); }

void CHistoryComboBox::AddCurrentText() {
    const QString t = currentText();
    if (t.isEmpty()) return;
    const int same = FindStringExact(t);
    if (same == 0) return;
    if (same > 0) removeItem(same);
    const int k = InsertString(0, t);
    if (k != 0 || itemText(0) != t) {
        const QString e = itemText(k);
        removeItem(k);
        InsertString(0, t);
        InsertString(k + 1, e);
    }
    setEditText(t);
}

void CHistoryComboBoxForProjNew::HandleDrop(const QList<QUrl>& urls) {
    CDropComboBox::HandleDrop(urls);
    if (IsExeOrDllPath(currentText())) return;
    setEditText(QString());
    if (lineEdit()) lineEdit()->setCursorPosition(0);
}

void CHistoryComboBoxForProjNew::dropEvent(QDropEvent* event) {
    HandleDrop(event->mimeData()->urls());
    event->acceptProposedAction();
}

CHistoryEdit::CHistoryEdit(const QString& key, QWidget* parent)
    : QLineEdit(parent), m_path(GetHistoryIniPath()), m_key(key) {
    if (Readable(m_path))
        WithFile(m_path, [&](platform::ProfileFile& file) { setText(ReadValue(file, m_key, QStringLiteral("Text"))); });
}

CHistoryEdit::~CHistoryEdit() { SaveHistory(); }

void CHistoryEdit::SaveHistory() {
    EnsureFolderExists(QString::fromStdString(fs::path(m_path.toStdString()).parent_path().string()));
    WithFile(m_path, [&](platform::ProfileFile& file) {
        file.WriteString(m_key.toStdString(), "Text", text().left(999).toStdString());
    });
}
