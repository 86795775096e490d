// The relation import and clear runs, the relation editor and its composer,
// the symbol pick list and the file-open question.
#pragma once

#include "project/trans_path.h"
#include "core/zep_view.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class CCallGraphTable;
class CHistoryComboBox;
class CZpProgram;
class QListWidget;
class QPushButton;
class ZPManager;
struct ProgressThreadContext;

// The chosen file's full path; false when cancelled.
bool ShowFileOpenDialog(QString& path, QWidget* owner);

class CNodeRelationListBoxEditor : public TransPathListBoxEditor {
    Q_OBJECT
public:
    using TransPathListBoxEditor::TransPathListBoxEditor;
    void Initialize(CZpProgram* program);
    void BrowsePath() override;
    CZpProgram* Program() const { return m_relationProgram; }

private:
    CZpProgram* m_relationProgram = nullptr;
};

class CDlgEditNodeRelation : public ZEPDialogBase {
    Q_OBJECT
public:
    CDlgEditNodeRelation(CCallGraphTable* table, ZPManager* manager, bool clear, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    int DoModal() { return exec(); }
    void accept() override { OnOK(); }
    void reject() override { done(2); }

    void OnImportProcess();
    void OnClearProcess();
    void OnOK();
    static unsigned ThreadEntry_Start(void* context);
    static unsigned ThreadEntry_Clear(void* context);

    CNodeRelationListBoxEditor* Editor() const { return m_editor; }

private:
    void RunProgress(unsigned (*entry)(void*), const char* name);

    CCallGraphTable* m_table;
    ZPManager* m_manager;
    bool m_clear;
    CNodeRelationListBoxEditor* m_editor = nullptr;
    std::vector<std::string> m_lines;
    QStringList m_errors;
};

class CSelectNodeRelation : public ZEPDialogBase {
    Q_OBJECT
public:
    // The text as "from,to,fromfile,tofile".
    CSelectNodeRelation(const QString& text, CZpProgram* program, QWidget* parent = nullptr);
    CSelectNodeRelation(const QString& from, const QString& fromFile, const QString& to, const QString& toFile,
                        CZpProgram* program, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    int DoModal() { return exec(); }
    void accept() override { OnOK(); }
    void reject() override { done(2); }
    void OnOK();
    void OnList(int kind, CHistoryComboBox* combo);

    QString m_from, m_fromFile, m_to, m_toFile;
    CHistoryComboBox* FromCombo() const { return m_combo[0]; }
    CHistoryComboBox* FromFileCombo() const { return m_combo[1]; }
    CHistoryComboBox* ToCombo() const { return m_combo[2]; }
    CHistoryComboBox* ToFileCombo() const { return m_combo[3]; }

private:
    void Build();
    CZpProgram* m_program;
    CHistoryComboBox* m_combo[4] = {};
};

class CDlgListItem : public ZEPDialogBase {
    Q_OBJECT
public:
    // kind 0 functions, 1 variables, 2 source files.
    CDlgListItem(int kind, CZpProgram* program, QWidget* parent = nullptr);
    bool OnInitDialog() override;
    int DoModal() { return exec(); }
    void accept() override;
    void reject() override { done(2); }
    QString Chosen() const { return m_chosen; }
    QListWidget* List() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }

private:
    int m_kind;
    CZpProgram* m_program;
    QListWidget* m_list = nullptr;
    QPushButton* m_ok = nullptr;
    QString m_chosen;
};

// The frame's relation editor run (mode 0 import, 1 clear).
int RunNodeRelationEditor(int mode);
