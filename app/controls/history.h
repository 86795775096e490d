// Remembered inputs: combo boxes and edits whose contents survive the run,
// and single strings or lists kept under a key, all in one INI file.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QUrl>

#include <vector>

namespace platform {
class ProfileFile;
}

// The main frame's helpers (shell/main_frm_helpers.h) forward to these under
// the same names at global scope, in Qt's list type.
namespace zep_history {

QString GetSettingsFolder();
QString GetHistoryFileName();
QString GetHistoryIniPath();
void EnsureFolderExists(const QString& folder);

QString LoadHistoryString(const QString& key);
std::vector<QString> LoadHistoryStrings(const QString& key);
void SaveHistoryString(const QString& key, const QString& value);
void SaveHistoryStrings(const QString& key, const std::vector<QString>& values);

// While one lives, the history saves and reads of its thread go through one
// copy of the file, written once when the outermost one ends: windows going
// away together (a dialog's boxes, the frame at exit) each store their
// history, and the file gets the last of them, with one flush, not one each.
// That write is done on another thread (platform::ProfileFile::ReleaseLater).
class HistoryWriteBatch {
public:
    HistoryWriteBatch();
    HistoryWriteBatch(const HistoryWriteBatch&) = delete;
    HistoryWriteBatch& operator=(const HistoryWriteBatch&) = delete;
    ~HistoryWriteBatch();
};

// The most list entries read back under "GenericVecStr", whatever the file says.
inline constexpr int kMaxHistoryStrings = 10000;

}  // namespace zep_history

// Combo box that completes typed text, caps and de-duplicates its list and
// takes a dropped file or folder.
class CDropComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CDropComboBox(QWidget* parent = nullptr);

    // The add rule of every addition: refusal by prefix, the cap, sorting.
    int AddString(const QString& text);
    int InsertString(int index, const QString& text);
    void DeleteString(int index) { removeItem(index); }
    // First entry that begins with the text, ignoring case; -1 for none.
    int FindStringPrefix(const QString& text) const;
    int FindStringExact(const QString& text) const;

    void SetMaxEntries(int max) { m_max = max; }
    void SetRefusePrefixed(bool on) { m_refusePrefixed = on; }
    void SetSorted(bool on) { m_sorted = on; }
    void SetAcceptFiles(bool on) { m_acceptFiles = on; }
    void SetAcceptFolders(bool on) { m_acceptFolders = on; }

    // The first path only; a symbolic link stands for its target.
    void HandleDrop(const QList<QUrl>& urls);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnEditUpdate(const QString& text);
    int m_max = 100;
    bool m_refusePrefixed = true;
    bool m_complete = false;
    bool m_acceptFiles = true;
    bool m_acceptFolders = true;
    bool m_sorted = false;
    bool m_completing = false;
};

class CHistoryComboBox : public CDropComboBox {
    Q_OBJECT
public:
    CHistoryComboBox(const QString& key, bool restore, QWidget* parent = nullptr, bool sorted = false);
    ~CHistoryComboBox() override;

    void SaveCurrentText();
    void AddCurrentText();
    void LoadHistory();
    void SaveHistory();
    const QString& Key() const { return m_key; }

private:
    void LoadFrom(platform::ProfileFile& file);
    QString m_path;
    QString m_key;
    bool m_restore;
};

// The object-file boxes of the project dialog: a dropped path that names no
// executable or library leaves the box empty.
class CHistoryComboBoxForProjNew : public CHistoryComboBox {
    Q_OBJECT
public:
    using CHistoryComboBox::CHistoryComboBox;
    // The drop of the base, then the refusal.
    void HandleDrop(const QList<QUrl>& urls);

protected:
    void dropEvent(QDropEvent* event) override;
};

void AddHistoryEntry(CDropComboBox& combo, const QString& text);

class CHistoryEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CHistoryEdit(const QString& key, QWidget* parent = nullptr);
    ~CHistoryEdit() override;
    void SaveHistory();

private:
    QString m_path;
    QString m_key;
};
