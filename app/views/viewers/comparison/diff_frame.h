// The window of one comparison: the navigation tool bar, the overview bar,
// the two panes and the one scroll bar that moves both.
#pragma once

#include "views/viewers/comparison/diff_comparison.h"

#include <QWidget>

#include <string>

class CDiffBirdsEyeView;
class ListingProgram;
class CDiffView;
class QAction;
class QLabel;
class QScrollBar;
class QToolBar;

class CDiffFrm : public QWidget {
    Q_OBJECT
public:
    explicit CDiffFrm(QWidget* parent = nullptr);
    ~CDiffFrm() override;

    DiffComparison& Comparison() { return m_cmp; }
    CDiffView* LeftPane() const { return m_left; }
    CDiffView* RightPane() const { return m_right; }
    CDiffBirdsEyeView* OverviewBar() const { return m_overview; }
    QToolBar* ToolBar() const { return m_toolbar; }
    QScrollBar* ScrollBar() const { return m_scroll; }
    // The folder of this frame's copies; removed with the frame.
    const std::string& WorkFolder() const { return m_folder; }

    // Loads both texts and writes their copies.
    bool SetSourceFiles(const std::string& first, const std::string& second);
    // After a failed SetSourceFiles: the first file that could not be read (empty when both were).
    const std::string& UnreadableFile() const { return m_unreadable; }
    void SetCommentStarts(const std::string& first, const std::string& second);
    // The builds the panes ask for functions and source lines (either may be null).
    void SetPrograms(ListingProgram* build1, ListingProgram* build2);
    // Disassembly comparison: each pane shows its build's function at its
    // start address (build 1 first); false when a function is not found.
    bool SetFunctionListings(ListingProgram* build1, std::uint64_t address1, ListingProgram* build2,
                             std::uint64_t address2);
    int DiffWholeFiles() { return m_cmp.DiffWholeFiles(); }
    bool DiffAlignedAtFunction() { return m_cmp.DiffAlignedAtFunction(); }
    void DiffByWords() { m_cmp.DiffByWords(); }
    void ResetDiffMarks();
    void PostProcessDiff();
    bool RefreshPanes();
    void ScrollToLine(int line);
    void SetCursorLine(int line);
    // A failed comparison: panes emptied and the failure shown over them.
    void ShowFailure(const QString& reason);
    bool Failed() const;
    QString FailureText() const;

    int CurrentHunk() const { return m_current; }
    // 32871..32875; false when the command is disabled.
    bool OnCommand(unsigned id);
    bool IsCommandEnabled(unsigned id) const;
    void UpdateCommands();
    int TopLine() const;
    // The build's text line at a pane's cursor.
    int CursorTextLine(int side) const;
    // True when the host should offer the aligned comparison.
    bool FunctionMoved() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void GoToDifference(int index);
    void SetTop(int row);
    void UpdateScrollRange();
    std::string CopyName(const std::string& path, int side) const;

    DiffComparison m_cmp;
    std::string m_folder;
    QToolBar* m_toolbar = nullptr;
    QWidget* m_overviewHolder = nullptr;
    CDiffBirdsEyeView* m_overview = nullptr;
    CDiffView* m_left = nullptr;
    CDiffView* m_right = nullptr;
    QScrollBar* m_scroll = nullptr;
    QLabel* m_failure = nullptr;
    int m_current = -1;
    int m_position = 0;
    std::string m_unreadable;
};
