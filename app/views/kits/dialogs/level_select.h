// The display level dialogs asked before a partial call graph opens:
// dialog 428 for a caller depth and a callee depth (each a number of levels
// or all), dialog 462 for one depth in one direction with "search results
// only" besides. Both remember the last numbers typed across uses.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class CHistoryEdit;

class CDlgCallGraphLevelSelect : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCallGraphLevelSelect(QWidget* parent = nullptr);
    ~CDlgCallGraphLevelSelect() override;
    int DoModal() { return exec(); }
    // Escape and the close box answer Cancel, as the Cancel button does.
    void reject() override { done(2); }

    // -1 for all levels, else the typed number (0 for none or no number).
    int GetPrevLevel() const;
    int GetNextLevel() const;

    // Controls and fields in the data exchange's direction.
    void UpdateData(bool save);
    void UpdateOkState();
    void OnClickAllPrev();
    void OnClickAllNext();

    QCheckBox* AllPrevBox() const { return m_allPrevBox; }
    QCheckBox* AllNextBox() const { return m_allNextBox; }
    CHistoryEdit* PrevEdit() const { return m_editPrev; }
    CHistoryEdit* NextEdit() const { return m_editNext; }
    QLabel* PrevLabel() const { return m_prevLabel; }
    QLabel* NextLabel() const { return m_nextLabel; }
    QPushButton* OkButton() const { return m_ok; }

    int m_bAllPrev = 0;
    int m_bAllNext = 0;
    QString m_strPrev;
    QString m_strNext;

private:
    QCheckBox* m_allPrevBox = nullptr;
    QCheckBox* m_allNextBox = nullptr;
    QLabel* m_prevLabel = nullptr;
    QLabel* m_nextLabel = nullptr;
    CHistoryEdit* m_editPrev = nullptr;
    CHistoryEdit* m_editNext = nullptr;
    QPushButton* m_ok = nullptr;
};

class CDlgCallGraphLevelSelect2 : public QDialog {
    Q_OBJECT
public:
    // Direction 0: callers; any other value: callees.
    CDlgCallGraphLevelSelect2(QWidget* parent, int direction);
    ~CDlgCallGraphLevelSelect2() override;
    int DoModal() { return exec(); }
    // Escape and the close box answer Cancel, as the Cancel button does.
    void reject() override { done(2); }

    // -1 all levels, 0 the search results only, else the typed number.
    int GetLevel() const;

    void UpdateData(bool save);
    void UpdateOkState();
    void OnClickShowAll();
    void OnClickResultsOnly();

    QCheckBox* ShowAllBox() const { return m_showAllBox; }
    QCheckBox* ResultsOnlyBox() const { return m_resultsOnlyBox; }
    CHistoryEdit* LevelEdit() const { return m_edit; }
    QLabel* LevelLabel() const { return m_label; }
    QGroupBox* Group() const { return m_group; }
    QPushButton* OkButton() const { return m_ok; }

    int m_nDirection = 0;
    int m_bShowAll = 0;
    int m_bResultsOnly = 1;
    QString m_strLevel;

private:
    void EnableLevelEdit();
    QGroupBox* m_group = nullptr;
    QCheckBox* m_showAllBox = nullptr;
    QCheckBox* m_resultsOnlyBox = nullptr;
    QLabel* m_label = nullptr;
    CHistoryEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
};

// The two questions as the views ask them: false when cancelled.
bool AskCallGraphLevels(int& callerLevel, int& calleeLevel);
bool AskCallGraphLevel(QWidget* parent, int direction, int& level);
