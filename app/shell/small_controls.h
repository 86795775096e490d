// Small controls: a tooltip that goes as soon as the mouse leaves its
// point, the external-tools button, and a header bar placed at a view's top.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QHeaderView;
class QWidget;

struct ZepExternalTool {
    QString title;
    QString command;
    int iconId = 0;
};

class CToolTipCtrlEx {
public:
    // Mouse moves of the owner; a move away from the tracked point closes the tip.
    void RelayMouseMove(const QPoint& clientPos);
    // From the owner's text request: the cursor in the owner's client
    // coordinates, kept as the tracked point; false without an owner.
    bool TrackCursor(QWidget* owner, const QPoint& globalCursor, QPoint& clientPos);
    void Show(QWidget* owner, const QString& text, const QPoint& globalPos);
    bool IsShown() const { return m_shown; }
    QPoint TrackedPoint() const { return m_tracked; }
    QString m_text;

private:
    QPoint m_tracked;  // (0, 0): none
    bool m_shown = false;
};

// The tools button (command 32818): unfolds into one button (command 1006)
// per external tool of the user each time its bar is laid out.
class CControlTools : public QObject {
    Q_OBJECT
public:
    // The button's action in a tool bar or menu.
    CControlTools(QWidget* bar, QAction* button);
    void Layout(const std::vector<ZepExternalTool>& tools, bool customising = false);
    // Command 1006 with the tool's place in the list.
    std::function<void(int toolIndex)> onTool;
    // Only pop-up bars take the button while customising.
    static bool CanDrop(bool targetIsPopup) { return targetIsPopup; }

private:
    QPointer<QWidget> m_bar;
    QPointer<QAction> m_button;
};

// A header bar at the top of an owner view.
class CHeaderCtrlEx {
public:
    explicit CHeaderCtrlEx(QHeaderView* header) : m_header(header) {}
    QRect SetOwnerView(QWidget* owner, int height);
    void PlaceAtTop(QWidget* owner);
    void InsertItemText(int index, int width, const QString& text, Qt::Alignment format);
    bool GetItemLeftWidth(int index, int& left, int& width) const;
    int GetHeight() const { return m_height; }

private:
    QHeaderView* m_header;
    QWidget* m_owner = nullptr;
    QRect m_rect;
    int m_height = 0;
};
