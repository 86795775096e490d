// The light-yellow box with a close cross in which the graph views show the
// metrics of their graph; the user drags it inside the view.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

class CGraphMetricsWnd : public QWidget {
    Q_OBJECT
public:
    explicit CGraphMetricsWnd(QWidget* parent);
    ~CGraphMetricsWnd() override;

    // Stores the text and resizes the window to it.
    void SetText(const QString& text);
    void SetTextFont(const QFont& font);
    QSize GetClientSize() const { return size(); }

    const QString& Text() const { return m_text; }
    // Right and bottom are exclusive, as the sizes are computed from them.
    struct Rect {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    const Rect& TextRect() const { return m_rcText; }
    void SetTextRect(const Rect& r) { m_rcText = r; }
    QRect CloseBox() const { return m_rcClose; }
    bool IsCloseHot() const { return m_bCloseHot; }
    QPoint DragOrigin() const { return m_ptDrag; }

    // The popup's font: 14 px at 96 DPI, the CJK monospaced face.
    static QFont PopupFont(const QWidget* on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void KeepInsideParent();

    QString m_text;
    QFont m_font;
    Rect m_rcText;
    QPoint m_ptDrag;
    QRect m_rcClose;
    bool m_bCloseHot = false;
    bool m_bMovable = true;
};
