// Small dialogs around source files: the source roots with their analysis
// run, the name-checked file dialog, the source properties and the pick list.
#pragma once

#include "core/zep_view.h"

#include <QFileDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

class CHistoryComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

class CSourceRootSetDlg : public ZEPDialogBase {
    Q_OBJECT
public:
    CSourceRootSetDlg(bool twoBuilds, bool confirmRestart, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    int DoModal() { return exec(); }
    void accept() override { OnOK(); }
    void reject() override { done(2); }
    void OnOK();
    void OnBrowse(int build);
    // The paths of dropped items, in order.
    void OnDropFiles(const QStringList& paths);

    CHistoryComboBox* Root1Combo() const { return m_root1; }
    CHistoryComboBox* Root2Combo() const { return m_root2; }
    QLabel* Root2Label() const { return m_label2; }
    QPushButton* Browse2Button() const { return m_browse2; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool m_twoBuilds;
    bool m_confirm;
    CHistoryComboBox* m_root1 = nullptr;
    CHistoryComboBox* m_root2 = nullptr;
    QLabel* m_label2 = nullptr;
    QPushButton* m_browse1 = nullptr;
    QPushButton* m_browse2 = nullptr;
    QString m_remembered1, m_remembered2;
};

// A file dialog that accepts only a file of the wanted name (in any case).
class CSourceDialog : public QFileDialog {
    Q_OBJECT
public:
    CSourceDialog(bool open, const std::string& defaultExtension, const std::string& wantedFile, unsigned flags,
                  const std::string& filter, QWidget* parent = nullptr);
    void SetTitle(const QString& title) { setWindowTitle(title); }
    int DoModal() { return exec(); }
    bool IsWantedName(const QString& path) const;
    void accept() override;

private:
    std::string m_wanted;
};

// What the properties read of a viewed source.
class SourceTextInfo {
public:
    virtual ~SourceTextInfo() = default;
    virtual std::string GetFilePath() const = 0;
    virtual int GetLineCount() const = 0;
    virtual std::string GetEncodingName() const = 0;
};

// Digits with a "," before every group of three from the right.
QString GroupDigits(std::int64_t value);

class CSourcePropDialog : public QDialog {
    Q_OBJECT
public:
    CSourcePropDialog(QWidget* parent, const SourceTextInfo* record);
    void CollectProperties(const SourceTextInfo& record);
    int DoModal() { return exec(); }

    QString m_path, m_size, m_time, m_encoding;
    int m_lines = 0;
    QTabWidget* Tabs() const { return m_tabs; }
    QLineEdit* Field(int i) const { return m_fields[i]; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_fields[4] = {};
};

// Modal selection list: a pick is recorded only by clicking an entry, which
// also closes the list. Closed without a pick: index -1, text empty.
class CSelectionListDlg : public ZEPDialogBase {
    Q_OBJECT
public:
    explicit CSelectionListDlg(QWidget* parent = nullptr);
    void AddItem(const QString& text);
    int DoModal() { return exec(); }
    bool OnInitDialog() override;
    void reject() override { done(2); }
    QString PickedText() const { return m_text; }
    int PickedIndex() const { return m_index; }
    QListWidget* List() const { return m_list; }
    int ComputedHeight() const { return m_height; }

private:
    QListWidget* m_list = nullptr;
    QStringList m_items;
    QString m_text;
    int m_index = -1;
    int m_height = 50;
};
