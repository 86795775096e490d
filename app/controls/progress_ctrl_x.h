// A progress bar that paints itself: gradient, centred text in two colours,
// vertical, reverse, rubber and snake forms.
#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QPainter;

enum : unsigned {
    PBS_VERTICAL_X = 0x0004,
    PBS_TEXT_PERCENT = 0x0100,
    PBS_TEXT_POSITION = 0x0200,
    PBS_TEXT_ONLY = 0x0300,
    PBS_TEXT_MASK = 0x0300,
    PBS_TIED_TEXT = 0x1000,
    PBS_RUBBER_BAR = 0x2000,
    PBS_REVERSE = 0x4000,
    PBS_SNAKE = 0x8000,
};

class CProgressCtrlX : public QWidget {
    Q_OBJECT
public:
    explicit CProgressCtrlX(QWidget* parent = nullptr);

    unsigned Style() const { return m_style; }
    void SetStyle(unsigned style) { m_style = style; update(); }
    QString WindowText() const { return m_text; }
    void SetWindowText(const QString& text) { m_text = text; update(); }

    void SetRange(int lower, int upper);
    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }
    int GetPos() const { return m_pos; }
    // Each returns the previous position (the step for SetStep).
    int SetPos(int pos);
    int DeltaPos(int delta);
    int StepIt();
    int SetStep(int step);
    int SnakeTail() const { return m_tail; }

    void SetGradientColors(QColor start, QColor end);
    void SetBarColor(QColor colour, QColor second = QColor());
    void SetBkColor(QColor colour) { m_background = colour; update(); }
    void SetTextColors(QColor overBar, QColor overBackground);
    void SetBorders(int left, int top, int right, int bottom);

    // The text shown for the current position, empty when there is none.
    QString BarText() const;
    // Bar interval along the length in pixels (start, end) for the current state.
    std::pair<int, int> BarInterval(int length) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int ClampedSet(int pos);
    int MoveSnake(int value, bool relative);
    QRect IntervalToRect(const QRect& inset, int start, int end) const;
    void PaintGradientSections(QPainter& p, const QRect& inset, int gStart, int gEnd, int cStart, int cEnd);
    void PaintGradientRange(QPainter& p, const QRect& inset, int sStart, int sEnd, int cStart, int cEnd, QColor a,
                            QColor b);
    void PaintBarText(QPainter& p, const QRect& inset, int length, int barStart, int barEnd);

    std::vector<QColor> m_colours;
    QColor m_background;
    QColor m_textOverBar;
    QColor m_textOverBackground;
    QColor m_frame;
    int m_tail = 0;
    int m_snakeLength = 40;
    int m_snakeStep = 10;
    int m_borders[4] = {0, 0, 0, 0};
    unsigned m_style = 0;
    QString m_text;
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
    int m_step = 10;
};

// Empty or null text, or mode 0, clears both the text and the mode bits.
void SetProgressText(CProgressCtrlX* bar, const QString& text, unsigned mode);

// The bar's text with one "%d" replaced by the value and "%%" by "%"; the
// text is never used as a printf format.
QString FormatBarText(const QString& text, int value);

// Holds off a window's repainting and shows the wait cursor for a long
// update; with `repaint` the window is redrawn whole and raised at the end.
class ScopedRedrawLock {
public:
    ScopedRedrawLock(QWidget* window, bool repaint);
    ~ScopedRedrawLock();
    ScopedRedrawLock(const ScopedRedrawLock&) = delete;
    ScopedRedrawLock& operator=(const ScopedRedrawLock&) = delete;

private:
    bool m_repaint;
    QPointer<QWidget> m_window;
};
