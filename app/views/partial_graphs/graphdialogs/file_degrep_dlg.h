// "絞り込み": the narrowing of the analysis views to chosen classes, and the
// hand-over of a selection to the builds.
#pragma once

#include "project/file_degrep.h"
#include "core/zep_view.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class CHistoryComboBoxForProjNew;
class CListCtrl_CellNavData;
class QPushButton;
class QRadioButton;

// The full name of a candidate's class in build 1 or 2; empty without one.
QString FileDeGrepCandidateName(const FileDeGrepCandidate& candidate, bool build1);
// The candidate indexes that pass the filter: with "*" in it the whole name
// must match the pattern, else the name must contain it; case-sensitive; an
// empty filter passes all.
std::vector<std::uint64_t> FilterFileDeGrepCandidates(const FileDeGrepSelection& state, const QString& filter,
                                                      bool build1);

// Where the builds take their narrowed classes (build 1 or 2).
std::function<void(int build, const std::vector<std::uint64_t>& ids)>& FileDeGrepIdTarget();
// The identifier pairs and lists of the chosen candidates, handed to build 1
// and, with two builds, build 2.
void HandFileDeGrepSelection(FileDeGrepSelection& state, const std::vector<std::uint64_t>& chosen, bool twoBuilds);
// The committed selection through the candidates; sets applied.
void ApplyFileDeGrepSelection(bool twoBuilds);
// A project opens or closes: nothing of the previous one's narrowing stays.
void ResetFileDeGrepSelection();

class FileDeGrepDialog : public ZEPDialogBase {
    Q_OBJECT
public:
    FileDeGrepDialog(bool twoBuilds, QWidget* parent = nullptr);
    int DoModal() { return exec(); }
    bool OnInitDialog() override;

    void ApplyFilter();
    void OnBnClickedAdd();
    void OnBnClickedAddAll();
    void OnBnClickedRemove();
    void OnBnClickedRemoveAll();
    void OnBnClickedRelease();
    void OnBnClickedBuildRadio();
    void OnOK();
    // The text of the list's recorded cell to the clipboard; false when none.
    bool CopyClickedCell(CListCtrl_CellNavData* list);

    CListCtrl_CellNavData* Candidates() const { return m_candidates; }
    CListCtrl_CellNavData* Selection() const { return m_selection; }
    CHistoryComboBoxForProjNew* FilterBox() const { return m_filter; }
    QRadioButton* Radio(int build) const { return build == 1 ? m_radio1 : m_radio2; }
    QPushButton* Button(int id) const;
    const std::vector<std::uint64_t>& CandidateRows() const { return m_rows; }

private:
    void RefreshSelection();
    void ShowCopyMenu(CListCtrl_CellNavData* list);
    QString CellText(std::uint64_t candidate, int column) const;

    bool m_twoBuilds;
    QRadioButton* m_radio1 = nullptr;
    QRadioButton* m_radio2 = nullptr;
    CHistoryComboBoxForProjNew* m_filter = nullptr;
    CListCtrl_CellNavData* m_candidates = nullptr;
    CListCtrl_CellNavData* m_selection = nullptr;
    QPushButton* m_release = nullptr;
    std::vector<std::uint64_t> m_rows;
};
