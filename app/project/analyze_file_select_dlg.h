// The choice of the sources a re-analysis reads: the narrowing's candidates,
// filtered and searched, moved into a chosen list that OK writes into the
// source list of the analysis manager.
#pragma once

#include "core/zep_view.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class CHistoryComboBox;
class CListCtrl_CellNavData;
class QCheckBox;
class QMenu;
class QPushButton;
class QRadioButton;

// Kept for the whole run, across dialogs and projects.
struct AnalyzeFileSelection {
    QString filter = QStringLiteral("*");
    QString search;
    bool namesOfBuild1 = true;
    std::vector<std::uint64_t> working;    // ascending, no duplicates
    std::vector<std::uint64_t> committed;  // as of the last OK
};
AnalyzeFileSelection& TheAnalyzeFileSelection();

// Unicode text on the clipboard; 1 on success, else 0.
int CopyTextToClipboard(const QString& text);
// The text before its last "\" (else "/"), or after it; all of it without either.
QString FolderOfText(const QString& text);
QString FileNameOfText(const QString& text);

class AnalyzeFileSelectDlg : public ZEPDialogBase {
    Q_OBJECT
public:
    AnalyzeFileSelectDlg(bool twoBuilds, QWidget* parent, bool confirmOnCancel, bool cancelAllowed);
    // IDOK, IDCANCEL, or 3 when nothing is to be analysed (the source list was emptied).
    int DoModal() { return exec(); }
    bool OnInitDialog() override;

    void RefilterCandidates();
    void RefreshChosenList();
    void OnAdd();
    void OnRemove();
    void OnAddAll();
    void OnRemoveAll();
    void Search(bool down);
    void OnOK();
    void OnCancel();

    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

    const std::vector<std::uint64_t>& Filtered() const { return m_filtered; }
    CHistoryComboBox* FilterCombo() const { return m_filterCombo; }
    CHistoryComboBox* SearchCombo() const { return m_searchCombo; }
    QRadioButton* Build1Radio() const { return m_radio1; }
    QRadioButton* Build2Radio() const { return m_radio2; }
    QCheckBox* CaseCheck() const { return m_case; }
    QCheckBox* WildcardCheck() const { return m_wildcard; }
    CListCtrl_CellNavData* CandidateList() const { return m_candidates; }
    CListCtrl_CellNavData* ChosenList() const { return m_chosen; }
    QPushButton* Button(int id) const;

    // Chooses from the cell menu; tests answer in place of the user.
    using MenuChooser = std::function<unsigned(QMenu* menu)>;
    void SetMenuChooser(MenuChooser chooser) { m_chooser = std::move(chooser); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QString CellText(std::uint64_t candidate, int column);
    void OnCellMenu(CListCtrl_CellNavData* list);

    bool m_twoBuilds;
    bool m_confirmOnCancel;
    bool m_cancelAllowed;
    CHistoryComboBox* m_filterCombo = nullptr;
    CHistoryComboBox* m_searchCombo = nullptr;
    QRadioButton* m_radio1 = nullptr;
    QRadioButton* m_radio2 = nullptr;
    QCheckBox* m_case = nullptr;
    QCheckBox* m_wildcard = nullptr;
    CListCtrl_CellNavData* m_candidates = nullptr;
    CListCtrl_CellNavData* m_chosen = nullptr;
    std::vector<QPushButton*> m_buttons;
    std::vector<std::uint64_t> m_filtered;
    MenuChooser m_chooser;
};
