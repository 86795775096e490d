// "未検出関数/変数に関連付け": links set by hand from a caller function to
// undetected functions and variables, applied as manual node relations or
// exported as their CSV lines.
#pragma once

#include "core/zep_view.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CHistoryComboBoxForProjNew;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The name ids of the undetected functions and variables of the loaded
// builds (build 2 in comparison mode too), each once, ascending.
struct UndetectedCandidates {
    std::map<std::uint64_t, bool> functions, variables;
};
UndetectedCandidates CollectUndetectedCandidates(bool comparison);
// Filter 0 functions then variables, 1 functions, 2 variables.
std::vector<std::uint64_t> UndetectedRows(const UndetectedCandidates& candidates, int filter);

// The next matching row from start (-1: before the first) down or up,
// without wrapping; -1 when none matches.
int FindUndetectedRow(const QStringList& rows, int start, bool forward, const QString& text, bool caseSensitive,
                      bool wildcard);

// One line per ticked target, "caller","","","target","","" with inner quotes
// doubled, through the node-relation line check (CP932 as the files hold it).
void BuildRelationLines(const QString& caller, const QStringList& targets, std::vector<std::string>& lines,
                        QStringList& errors);

class CUFuncVal_dlg : public ZEPDialogBase {
    Q_OBJECT
public:
    explicit CUFuncVal_dlg(QWidget* parent = nullptr);
    void SetCallerFunction(std::uint64_t nodeId, std::uint64_t nameId);
    int DoModal() { return exec(); }
    bool OnInitDialog() override;

    void OnCbnSelchangeComboFilter();
    void OnBnClickedBtnFindPrev();
    void OnBnClickedBtnFindNext();
    void OnBnClickedOk();
    void OnBnClickedBtnExport();
    void OnEnChangeEditCaller();

    QLineEdit* CallerEdit() const { return m_caller; }
    QTreeWidget* List() const { return m_list; }
    QComboBox* FilterBox() const { return m_filter; }
    CHistoryComboBoxForProjNew* SearchBox() const { return m_search; }
    QCheckBox* CaseBox() const { return m_case; }
    QCheckBox* WildcardBox() const { return m_wildcard; }
    QPushButton* Button(int id) const;
    std::uint64_t CallerNameId() const { return m_callerName; }
    std::uint64_t CallerNodeId() const { return m_callerNode; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Fill();
    void Find(bool forward);
    // Looks the typed caller up (build 1, then build 2 when comparing); a
    // box and false when there is none or it is no function.
    bool LookUpCaller();
    QStringList TickedTargets() const;

    QLineEdit* m_caller = nullptr;
    CHistoryComboBoxForProjNew* m_search = nullptr;
    QCheckBox* m_case = nullptr;
    QCheckBox* m_wildcard = nullptr;
    QComboBox* m_filter = nullptr;
    QTreeWidget* m_list = nullptr;
    std::uint64_t m_callerNode = 0;
    std::uint64_t m_callerName = 0;
    UndetectedCandidates m_candidates;
    QString m_exportPath;
};

// Puts the dialog behind the list views' association command.
void InstallUFuncValDialog();
// The graph menus' 497 and the lists' association command open this dialog.
void OpenUndetectedFunctionLinkDialog(std::uint64_t symbolId, std::uint64_t nameId);
