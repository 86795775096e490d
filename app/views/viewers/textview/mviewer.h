// The text drawing engine of one view: four columns (label, mark, data,
// source) below a header, scrolling, clicks, selection and copy.
#pragma once

#include "views/viewers/textview/viewer_settings.h"

#include <QFont>
#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <string>

class CFileItem;
class ProgCtrl;
class QHeaderView;
class QPainter;
class QScrollBar;
class QWidget;

// What the engine needs of the view that hosts it.
class ViewerHost {
public:
    virtual ~ViewerHost() = default;
    virtual QWidget* HostWidget() = 0;
    virtual QRect ClientRect() const = 0;
    virtual QScrollBar* VScroll() = 0;
    virtual QScrollBar* HScroll() = 0;
    virtual ProgCtrl* Controller() = 0;
    virtual std::string CurrentTag() = 0;  // the frame's build tag
    virtual std::string DocumentTag() = 0;  // the document's own
    virtual int HScrollLimit() { return 0; }
};

// The width of one text column of the font, in fractional pixels.
double ColumnWidthOf(const QFont& font, QWidget* device);

class CMViewer {
public:
    CMViewer();
    virtual ~CMViewer();
    CMViewer(const CMViewer&) = delete;
    CMViewer& operator=(const CMViewer&) = delete;

    virtual void UpdateScrollRange();
    virtual void UpdateScrollPos();
    virtual int MoveCursor(int code, int unused, bool redraw);
    virtual void OnVScroll(int code, int thumb);
    virtual void OnClickAt(Qt::MouseButtons buttons, QPoint point);
    virtual int LineBackColor(QPainter& p, int y, int h, int line);
    virtual int DrawLineDiff(QPainter& p, int x, int y, int width, int h, int line);
    virtual void DrawMarkLine(QPainter& p, int x, int y, int width, int h, int line);

    void SetFont(ViewerHost* host, const ViewerFont& font, int tabWidth);
    void SetColors(const CColorEnv& colours) { m_colours = colours; }
    void CreateHeader(ViewerHost* host, CHeaderEnv& header, int kind);
    void UpdateFontAndColors(bool scroll);
    void OnSize();

    // False when the text could not be shown (no table, a missing file).
    bool UpdateFileAndData(const std::string& name, int kind, int lineArg, bool reload, bool tabsKept);
    void LoadFile(const std::string& name, int kind) { UpdateFileAndData(name, kind, -1, false, false); }
    void ScrollToLine(int line);
    void ShowLine(int line);

    void DrawTextW(QPainter& p);
    void OneLineDraw(QPainter& p, int row);
    int CalcLayout();
    int GetTextLeft() const;
    QRect GetAreaRect(int type) const;
    void InvalidateBelowHeader();

    void GetClickStrPos(QPoint point, int& column, int& row);
    void OnLButtonUp(QPoint);
    void OnMouseMove(QPoint point);
    bool HitSelection(QPoint point);
    void OnDblClk(QPoint point);
    bool GetSelection(int& startLine, int& startColumn, int& endLine, int& endColumn) const;
    bool HasSelection() const { return m_selectionPresent; }
    bool GetFocusString(std::string& out);
    void CopySelection();
    void OnHScroll(int code, int position);
    void HScrollKey(int code);
    std::string GetHoverWordTip(QPoint point, int range[4]);
    std::string GetDataColumnTip(QPoint& point);

    CFileItem* TextWindow() const { return m_text.get(); }
    QHeaderView* Header() const { return m_header; }
    int LineHeight() const { return m_lineHeight; }
    int TextTop() const { return m_textTop; }
    int VisibleLines() const { return m_visibleLines; }
    // Whole columns of the source column's area (as of the last layout).
    int VisibleColumns() const { return m_visibleColumns; }
    int AverageWidth() const { return m_avgWidth; }
    int TabWidth() const { return m_tabWidth; }
    const QFont& Font() const { return m_font; }
    const CColorEnv& Colours() const { return m_colours; }
    bool MouseSelecting() const { return m_mouseSelecting; }
    // A line of the text as drawn: UTF-16 from the text's encoding.
    QString ToDisplay(const std::string& bytes) const;
    // Called when a line move reached an end of the loaded lines (1 down, 2 up).
    std::function<void(int)> m_onEdge;

protected:
    void SetMouseSelecting(bool on) { m_mouseSelecting = on; }
    ViewerHost* m_host = nullptr;
    std::unique_ptr<CFileItem> m_text;
    CColorEnv m_colours;

private:
    int Margin() const { return 5; }
    std::string DisplayText(int line);
    // Pixels the horizontal scroll moves the source column by.
    int ScrollOffset() const;

    int m_textTop = 5;
    bool m_selectionPresent = false;
    int m_labelWidth = 100, m_markWidth = 0, m_dataWidth = 150, m_sourceWidth = 300;
    ViewerFont m_fontDesc;
    QFont m_font;
    int m_lineHeight = 16, m_avgWidth = 8;
    double m_columnWidth = 8;  // the font's exact average advance
    int m_visibleColumns = 0, m_visibleLines = -1;
    int m_tabWidth = 4;
    bool m_mouseSelecting = false;
    QHeaderView* m_header = nullptr;
    int m_headerHeight = 0;
    int m_kind = 1;
};
