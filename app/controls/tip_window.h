// The node tip of the graph views: a title in bold over lines of text,
// transparent to the mouse.
#pragma once

#include <QFont>
#include <QRect>
#include <QStringList>
#include <QWidget>

class CXTPTipWindow2 : public QWidget {
    Q_OBJECT
public:
    explicit CXTPTipWindow2(QWidget* parent = nullptr);

    void SetTipText(const QString& title, const QString& text);
    const QString& Title() const { return m_title; }
    const QStringList& Lines() const { return m_lines; }
    void SetMargins(int horizontal, int vertical);
    void SetLineSpace(int space) { m_lineSpace = space; }
    enum Style { InnerFrame = 1, Shadow = 2 };
    void SetTipStyle(unsigned style) { m_style = style; }

    // Size for the texts, placed at p (centred when asked) inside the work area.
    QRect TipRect(const QPoint& p, bool centre, const QRect& workArea) const;
    QSize TipSize() const;
    // The tip's own rectangle (0, 0, width, height) and, with the shadow
    // style, that rectangle moved 5 pixels right and down; empty without it.
    QRect ClientRect() const { return QRect(QPoint(0, 0), TipSize()); }
    QRect ShadowRect() const;
    // Where a left button message over the tip goes: the parent when the
    // window under `global` is the tip or holds it, else that window.
    QWidget* MouseTarget(const QPoint& global) const;
    void ShowTipWindow(const QPoint& p, bool centre = false);
    void HideTipWindow() { hide(); }

    // Moves a rectangle into the work area: left edge first, then right, then bottom.
    static QRect FitIntoWorkArea(QRect r, const QRect& workArea);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QFont m_normal;
    QFont m_bold;
    QString m_title;
    QStringList m_lines;
    int m_marginX = 4;
    int m_marginY = 4;
    int m_lineSpace = 2;
    unsigned m_style = 0;
};
