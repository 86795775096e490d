// "CSV出力": asks for the file and folder a list is written to.
#pragma once

#include "core/zep_view.h"

#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class CHistoryComboBoxForProjNew;

enum TreeOutputMode { TreeOutputKeep = 0, TreeOutputOpenAll = 1, TreeOutputCloseAll = 2 };

class CListOutFileSelectDlg : public ZEPDialogBase {
    Q_OBJECT
public:
    CListOutFileSelectDlg(const QString& defaultName, bool tree, QWidget* parent = nullptr);
    ~CListOutFileSelectDlg() override;

    bool OnInitDialog() override;
    void OnClickedOK();
    void OnBrowseFolder();

    QString OutputPath() const { return m_outputPath; }
    int ExpansionMode() const { return m_mode; }

    QLineEdit* FileEdit() const { return m_file; }
    CHistoryComboBoxForProjNew* FolderBox() const { return m_folder; }
    QRadioButton* Radio(int i) const { return m_radio[i]; }
    QLabel* TreeLabel() const { return m_treeLabel; }

    // The folder the box starts with: the open project's (as the source set
    // below gives it) when it is a writable folder, else home. The program's
    // own folder is not the user's and is often not writable.
    static QString DefaultFolder();
    static void SetStartFolderSource(std::function<QString()> source);

private:
    bool ValidateInput(QString& folder);
    bool CreateOutputFolder(const QString& folder);

    QLabel* m_treeLabel = nullptr;
    QRadioButton* m_radio[3] = {nullptr, nullptr, nullptr};
    QLineEdit* m_file = nullptr;
    CHistoryComboBoxForProjNew* m_folder = nullptr;
    QPushButton* m_browse = nullptr;
    QString m_outputPath;
    std::vector<QWidget*> m_moved;
    bool m_tree;
    int m_mode = 1;
};
