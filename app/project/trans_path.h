// Source path rules of both builds: TransPath.xml, the rule editor, the rule
// composer and the source folder pick list.
#pragma once

#include "project/edit_list_box.h"
#include "core/zep_view.h"

#include <QString>

#include <string>
#include <vector>

class CHistoryComboBox;
class CZpProgram;
class QListWidget;
class QPushButton;
class QRadioButton;

// The text of a rule check code (-928 to -937); empty for any other code.
QString RuleCheckText(int code);
// The text with its first "%s" (or "%d") replaced.
QString FormatPercent(QString text, const QString& value);

// The rules of both builds as archive rows ("Src"/"Dst", "<src>;<dest>", "True").
class TransPath_proj {
public:
    TransPath_proj();
    TransPath_proj(CZpProgram* build1, CZpProgram* build2) : m_build1(build1), m_build2(build2) {}
    template <class Archive>
    void serialize(Archive& ar, unsigned version);
    CZpProgram* m_build1;
    CZpProgram* m_build2;
};

// Build 1's relation lines in the same row form; no file uses it.
class CNodeRelation_proj {
public:
    CNodeRelation_proj();
    explicit CNodeRelation_proj(CZpProgram* build1) : m_build1(build1) {}
    template <class Archive>
    void serialize(Archive& ar, unsigned version);
    CZpProgram* m_build1;
};

// Nothing when the file does not open; a malformed file raises the archive's exception.
void LoadTransPathFile(TransPath_proj& record, const QString& path);
// Written whole or not at all; a failure is raised.
void SaveTransPathFile(const TransPath_proj& record, const QString& path);
// The records as wide XML text and back (root "transPathData", "nodeRelationData").
std::wstring TransPathXml(const TransPath_proj& record);
void ReadTransPathXml(TransPath_proj& record, const std::wstring& xml);
std::wstring NodeRelationXml(const CNodeRelation_proj& record);
void ReadNodeRelationXml(CNodeRelation_proj& record, const std::wstring& xml);

class TransPathListBoxEditor : public CXTEditListBoxEx {
    Q_OBJECT
public:
    using CXTEditListBoxEx::CXTEditListBoxEx;
    void Initialize(QWidget* parent, int id, bool flag, const std::vector<std::string>& folders, CZpProgram* program);
    void BrowsePath() override;
    const std::vector<std::string>& Folders() const { return m_folders; }

protected:
    std::vector<std::string> m_folders;
    CZpProgram* m_program = nullptr;
};

class CDlgEditTransPath : public ZEPDialogBase {
    Q_OBJECT
public:
    CDlgEditTransPath(CZpProgram* program, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    int DoModal() { return exec(); }
    void accept() override { OnOK(); }
    void reject() override { done(2); }
    void OnOK();
    TransPathListBoxEditor* Editor() const { return m_editor; }

private:
    CZpProgram* m_program;
    TransPathListBoxEditor* m_editor = nullptr;
    std::vector<std::string> m_folders;
};

class SelectTransPath : public ZEPDialogBase {
    Q_OBJECT
public:
    SelectTransPath(const QString& rule, const std::vector<std::string>& folders, CZpProgram* program,
                    QWidget* parent = nullptr);
    bool OnInitDialog() override;
    int DoModal() { return exec(); }
    void accept() override { OnOK(); }
    void reject() override { done(2); }
    void OnOK();
    void SetFolderForm(bool folder);
    void OnBrowseFolder();
    void OnListSources();

    QString m_srcPath, m_folder, m_repository;
    bool m_folderForm = true;
    CHistoryComboBox* SourceCombo() const { return m_comboSrc; }
    CHistoryComboBox* FolderCombo() const { return m_comboFolder; }
    CHistoryComboBox* RepositoryCombo() const { return m_comboRepository; }
    QRadioButton* FolderRadio() const { return m_radioFolder; }
    QRadioButton* RepositoryRadio() const { return m_radioRepository; }

private:
    std::vector<std::string> m_folders;
    CZpProgram* m_program;
    CHistoryComboBox* m_comboSrc = nullptr;
    CHistoryComboBox* m_comboFolder = nullptr;
    CHistoryComboBox* m_comboRepository = nullptr;
    QRadioButton* m_radioFolder = nullptr;
    QRadioButton* m_radioRepository = nullptr;
};

class CDlgListSourcePath : public ZEPDialogBase {
    Q_OBJECT
public:
    CDlgListSourcePath(std::vector<std::string> folders, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    int DoModal() { return exec(); }
    void accept() override;
    void reject() override { done(2); }
    QString Chosen() const { return m_chosen; }
    QListWidget* List() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }

private:
    std::vector<std::string> m_folders;
    QListWidget* m_list = nullptr;
    QPushButton* m_ok = nullptr;
    QString m_chosen;
};
