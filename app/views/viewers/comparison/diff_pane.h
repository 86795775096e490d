// One text pane of a comparison: the text of one build with filler rows,
// coloured by the rows' kinds; it answers the drawing engine's questions
// from the comparison it belongs to.
#pragma once

#include "views/viewers/textview/mviewer_diff.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <string>

class DiffComparison;
class ListingProgram;
class ProgCtrl;
class QScrollBar;
struct findParam;

class CDiffView : public QWidget, public ViewerHost, public DiffPaneQueries {
    Q_OBJECT
public:
    CDiffView(DiffComparison& comparison, int side, QScrollBar* sharedScroll, QWidget* parent = nullptr);
    ~CDiffView() override;

    // Loads the file as text and writes the copy diff reads.
    bool LoadText(const std::string& path, const std::string& copyPath);
    // LoadText in two steps: the text and its copy (touches no widget, so
    // either pane may read on its own thread), then the header.
    bool ReadText(const std::string& path, const std::string& copyPath);
    void ShowHeader();
    // A disassembly comparison's pane: the function at the address of this
    // side's build as a disassembly listing (address and code bytes in their
    // columns), each row's address kept, and the copy diff reads.
    bool ReadFunctionListing(ListingProgram* build1, ListingProgram* build2, std::uint64_t address,
                             const std::string& copyPath);
    // Whether the last ReadText could read its text (its copy aside).
    bool TextLoaded() const { return m_loaded; }
    // Rows and fillers from the comparison's hunks (after its rows were built).
    void RebuildDiffDisplay();
    // The rows' kinds and marks into the text's line records.
    void ApplyMarks();
    void SetTopLine(int row);
    // Range, page and position of the horizontal bar from the widest line
    // and the visible columns; back to column 0 when everything fits.
    void UpdateHorzScrollBar();
    // The first column shown.
    int ScrollColumn() const;
    int TopLine() const;
    int VisibleLineCount() const;
    int DisplayLineCount() const;
    int Side() const { return m_side; }
    CMViewerDiff& Viewer() { return m_viewer; }
    std::string RowText(int row) const;

    // ViewerHost
    QWidget* HostWidget() override { return this; }
    QRect ClientRect() const override;
    QScrollBar* VScroll() override { return m_scroll; }
    // None while a text is read off the GUI thread; the bar is set after.
    QScrollBar* HScroll() override { return m_reading ? nullptr : m_hscroll; }
    int HScrollLimit() override;
    ProgCtrl* Controller() override { return m_ctrl.get(); }
    std::string CurrentTag() override { return m_side == 0 ? "Src" : "Dst"; }
    std::string DocumentTag() override { return CurrentTag(); }

    // DiffPaneQueries
    Switches DiffSwitches() const override;
    int GetLineKind(int row) const override;
    int GetLineTextLength(int row) const override;
    int GetWordDiffRuns(int row, std::vector<WordDiffSegment>& segments, std::u16string& text) const override;
    bool IsInCurrentDifference(int row) const override;
    std::vector<CommentRange> FindCommentRanges(int row) const override;
    bool FindWordRanges(int row, std::vector<WordRange>& ranges) const override;
    std::vector<std::u16string> FindMacroTexts(int row) const override;
    bool IsFunctionRow(int row) const override;
    int GetFillerCount() const override;
    const std::vector<unsigned char>& KindBytes() const override;

    // Asked for the current hunk's index (the frame keeps it).
    std::function<int()> currentHunk;
    // The other pane, which repeats this one's cursor moves and clicks.
    CDiffView* other = nullptr;
    // Cursor down/up by rows (page: a page); false when it stayed.
    bool MoveCursorRows(int delta);
    // The display row of the cursor.
    int CursorRow() const;
    std::function<void(int top)> onTopChanged;

    // The pane's commands (menu 409, the editor, copy); false when not its own.
    bool OnCommand(unsigned id);
    // Finds from the cursor; a hit is selected and shown in both panes.
    void OnZEPFind(const findParam& param);
    // Notification 20 for the function at the cursors; false when refused.
    bool SwitchToDisassembly(bool useMarkedLine);
    // Notification 13 for the source lines at the cursors; false when refused.
    bool SwitchToSource();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The function of this side's build at the cursor's source line.
    struct CursorFunction {
        std::uint64_t id = 0, nameId = 0, address = 0;
        std::u16string params;
    };
    bool FunctionAtCursor(bool useMarkedLine, CursorFunction& out) const;
    // The source file and 0-based line of the instruction at the cursor.
    bool SourceLineAtCursor(std::string& file, int& line) const;
    int CursorTextLine() const;
    void ShowRowInBothPanes(int row);
    // 32886..32889 and the bar's moves: this pane, then the other at the same column.
    void ScrollSideways(unsigned command);
    void FollowColumn(int column);

    DiffComparison& m_cmp;
    std::string m_lastSearch;
    int m_side;
    QScrollBar* m_scroll;
    QScrollBar* m_hscroll = nullptr;
    bool m_loaded = false;
    std::atomic<bool> m_reading{false};
    std::unique_ptr<ProgCtrl> m_ctrl;
    CMViewerDiff m_viewer;
};

// The word differences of a row in segments as the drawing engine reads them.
int WordDiffSegments(const DiffComparison& comparison, int side, int row, const std::string& text1,
                     const std::string& text2, bool current, std::vector<WordDiffSegment>& segments,
                     std::u16string& text);
