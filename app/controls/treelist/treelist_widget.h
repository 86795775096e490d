// The tree-list control on screen: a scroll area that hosts the headless
// core, paints its rows and header and turns Qt input into its messages.
#pragma once

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPixmap>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "controls/treelist/treelist_core.h"

class QTimer;

namespace treelist {

struct TreeListData;

class TreeListWidget : public QAbstractScrollArea, public TreeListHost {
    Q_OBJECT
public:
    TreeListWidget(TreeListParent* parent, uint32_t style = 0, uint64_t id = 1, QWidget* parentWidget = nullptr);
    ~TreeListWidget() override;

    TreeListCore* Core() { return core_.get(); }
    LRESULT Send(uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return core_->Send(message, wParam, lParam);
    }
    template <class T> LRESULT Send(uint32_t message, WPARAM wParam, T* lParam) {
        return core_->Send(message, wParam, lParam);
    }

    // Image lists are pixmap vectors known by their handle.
    HIMAGELIST AddImageList(std::vector<QPixmap> images);
    const std::vector<QPixmap>* ImageList(HIMAGELIST list) const;
    // Overlay 1 to 15 of a list draws that image over the item's image.
    bool SetOverlayImage(HIMAGELIST list, int image, int overlay);

    // Tick count of the incremental search (GetTickCount); tests inject one.
    static void SetClockForTest(std::function<uint32_t()> clock);
    static uint32_t TickCount();

    // TreeListHost
    void Invalidate(const RECT& rect, bool erase) override;
    void SetScrollInfo(int bar, int max, int page, int pos) override;
    int GetScrollTrackPos(int bar) override;
    void SetTimer(uint32_t id, uint32_t ms) override;
    void KillTimer(uint32_t id) override;
    int TextWidth(const WCHAR* text, int length, bool bold) override;
    void FontMetrics(int32_t& height, int32_t& ascent, bool& fixedPitch) override;
    COLORREF GetSysColor(SysColor color) override;
    void ImageSize(HIMAGELIST list, int32_t& width, int32_t& height) override;
    void HeaderChanged() override;
    LRESULT WindowMessage(uint32_t message, WPARAM wParam, LPARAM lParam) override;

    // Edit starts and the in-place editor; called under the control's lock.
    int StartCellEdit(uint32_t column, uint32_t key, LPARAM lParam);
    int RequestEdit(uint32_t item, uint32_t column, uint32_t key, LPARAM lParam);
    QWidget* OpenEditor(uint32_t item, uint32_t word);
    int EndEdit(int mode);
    QWidget* Editor() const { return editor_; }
    // Alt and Ctrl as GetKeyState reports them; tests inject them.
    static void SetModifiersForTest(std::function<Qt::KeyboardModifiers()> modifiers);
    static Qt::KeyboardModifiers KeyState();

    // Tooltip of cut-off texts: shown, moved or hidden for the cell under
    // the mouse; the tick of timer 14610.
    void UpdateToolTipDetail(uint32_t item, uint32_t flags, const QPoint* point, bool forced);
    void ToolTipTick();
    QWidget* ToolTip() const { return tip_; }
    uint32_t TipItem() const { return tipItem_; }
    uint32_t TipColumn() const { return tipColumn_; }
    // Where the mouse is for the tooltip timer; tests inject it.
    static void SetCursorForTest(std::function<QPoint()> cursor);
    // Makes the named function's next allocation fail when the hook says so.
    static void SetAllocationFailureForTest(std::function<bool(const char* function)> hook);

    // Header item under the mouse (hot look), -1 for none.
    int HotHeaderItem() const { return hotHeader_; }
    // Header item being dragged to a new place, -1 for none.
    int DraggedHeaderItem() const { return dragHeader_; }

    // One-image list of an item's or cell's drag image, 0 when none.
    HIMAGELIST CreateDragImage(uint32_t item, uint32_t column);
private:
    HIMAGELIST BuildDragImage(uint32_t item, uint32_t column);  // throws std::bad_alloc
public:

    static QColor Color(COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void PaintHeader(class QPainter& p);
    void PaintRows(class QPainter& p, const QRect& update);
    void DrawCellText(class QPainter& p, const QString& text, int x, int right, int top, int align,
                      uint32_t flags, bool caretCell, bool tree, COLORREF ownText);
    void DrawImage(class QPainter& p, HIMAGELIST list, int index, int x, int top, int height, uint32_t flags);
    void SyncFonts();
    // The other pane when this one is in a synchronised pair.
    TreeListWidget* Partner();

    std::unique_ptr<TreeListCore> core_;
    std::map<uint32_t, QTimer*> timers_;
    std::map<HIMAGELIST, std::vector<QPixmap>> images_;
    std::map<std::pair<HIMAGELIST, int>, int> overlays_;
    HIMAGELIST nextImageList_ = 1;
    bool settingScroll_ = false;
    QWidget* editor_ = nullptr;
    int editorKind_ = 0;  // 0 edit box, 1 editable combo box, 2 drop-down list
    bool editorChanged_ = false;
    bool textFromParent_ = false;
    bool settingEditorText_ = false;
    uint32_t editorSelection_ = 0;
    void ShowTip(const std::u16string& text, QPoint position, bool bold, uint32_t item, uint32_t column);
    void HideTip();
    void Prepare(uint32_t item, uint32_t column, QPoint position, bool bold);
    bool ForwardTipMouse(QEvent* event);
    static void CheckAllocation(const char* function);  // throws std::bad_alloc
    std::vector<char16_t> tipBuffer_ = std::vector<char16_t>(256);
    QWidget* tip_ = nullptr;
    bool tipShown_ = false;
    uint32_t tipItem_ = 0, tipColumn_ = 0, tipCountdown_ = 0;
    QPoint tipPosition_;
    std::u16string tipText_;
    bool tipBold_ = false;
    // Header mouse handling: hot item, divider being dragged, pressed item.
    bool HeaderMouse(QEvent::Type type, QPoint p, Qt::MouseButtons buttons);
    int HeaderItemAt(int x, bool* onDivider);
    int hotHeader_ = -1, trackColumn_ = -1, pressedHeader_ = -1;
    // A header item dragged to another display position, and where it was taken.
    int dragHeader_ = -1, headerPressX_ = 0;
    int HeaderDropPosition(int x);
    // The last left press, for the double click the shown tip took.
    bool pressPending_ = false;
    uint32_t pressTime_ = 0;
    QPoint pressPoint_;
};

}  // namespace treelist
