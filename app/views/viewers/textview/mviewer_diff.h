// The drawing engine of one pane of a comparison: rows coloured by their
// difference, the differing parts covered, filler rows and the text file
// handed to the outside diff.
#pragma once

#include "views/viewers/textview/mviewer.h"

#include <QRect>

#include <string>
#include <vector>

struct CommentRange {
    int first = 0;
    int last = 0;  // 0: the end of the row
    bool header = false;
};
struct WordRange {
    int line = 0, first = 0, last = 0;  // last inclusive
};
struct WordDiffSegment {
    int start = 0, code = 0, colour = 0;  // colour 0: equal text
};

// What the pane answers about its display rows.
class DiffPaneQueries {
public:
    virtual ~DiffPaneQueries() = default;
    struct Switches {
        bool compareSources = false, wordUnit = false, headers = false, comments = false, macros = false;
    };
    virtual Switches DiffSwitches() const = 0;
    virtual int GetLineKind(int row) const = 0;
    virtual int GetLineTextLength(int row) const = 0;
    virtual int GetWordDiffRuns(int row, std::vector<WordDiffSegment>& segments, std::u16string& text) const = 0;
    virtual bool IsInCurrentDifference(int row) const = 0;
    virtual std::vector<CommentRange> FindCommentRanges(int row) const = 0;
    // False when the row's text line has no entry.
    virtual bool FindWordRanges(int row, std::vector<WordRange>& ranges) const = 0;
    virtual std::vector<std::u16string> FindMacroTexts(int row) const = 0;
    virtual bool IsFunctionRow(int row) const = 0;
    virtual int GetFillerCount() const = 0;
    // One kind byte per display row, fillers 4.
    virtual const std::vector<unsigned char>& KindBytes() const = 0;
};

// The top colour of a row gradient and its bottom colour (each channel - 0x1F, wrapping).
std::uint32_t GradientBottom(std::uint32_t top);

class CMViewerDiff : public CMViewer {
public:
    CMViewerDiff() = default;
    void SetPane(DiffPaneQueries* pane) { m_pane = pane; }

    void UpdateScrollRange() override {}
    void UpdateScrollPos() override;
    int MoveCursor(int code, int unused, bool redraw) override;
    void OnVScroll(int code, int thumb) override;
    void OnClickAt(Qt::MouseButtons buttons, QPoint point) override;
    int LineBackColor(QPainter& p, int y, int h, int line) override;
    int DrawLineDiff(QPainter& p, int x, int y, int width, int h, int line) override;
    void DrawMarkLine(QPainter& p, int x, int y, int width, int h, int line) override;

    bool MakeTmpFile(const std::string& path, int kind, const char* commentMarker);
    bool RemakeLines();

    // The covers and background of the last drawn row.
    const std::vector<QRect>& LastCovers() const { return m_covers; }
    std::uint32_t LastBackground() const { return m_background; }

private:
    void Cover(QPainter& p, const QRect& r);
    DiffPaneQueries* m_pane = nullptr;
    std::vector<QRect> m_covers;
    std::uint32_t m_background = 0;
};
