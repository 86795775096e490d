// The graph views' zoom popup, node tip and graph metrics window, and keeping
// the zoom popup inside a view.
#include "views/kits/graph/popups.h"

#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "framework/zep_messages.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// 96 dpi is scale 1, so 144 dpi gives 1.5; without a widget sizes stay unscaled.
double DpiScale(const QWidget* w) { return w ? w->logicalDpiX() / 96.0 : 1.0; }

namespace {

// The two-point QRect includes its bottom right corner, hence the -1: 2 to 128 at scale 1.5 gives
// left 3, right 191 and a width of 189, which is 126 * 1.5.
QRect Scaled(int l, int t, int r, int b, double s) {
    return QRect(QPoint(int(l * s), int(t * s)), QPoint(int(r * s) - 1, int(b * s) - 1));
}

}  // namespace

// Neither showing the popup nor clicking its button takes keyboard focus from the window in use.
// The labels and sizes are fixed at the scale of the parent given here.
GraphZoomPopup::GraphZoomPopup(QObject* receiver, QWidget* parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_receiver(receiver) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setWindowOpacity(160 / 255.0);
    const double s = DpiScale(parent);
    setFixedSize(int(130 * s), int(50 * s));
    auto* title = new QLabel(LoadTermString(61283), this);
    title->setObjectName(QStringLiteral("title"));
    title->setGeometry(Scaled(2, 5, 128, 25, s));
    title->setAlignment(Qt::AlignCenter);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    QPalette p = title->palette();
    p.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0xFF));
    title->setPalette(p);
    auto* button = new QPushButton(LoadTermString(61284), this);
    button->setObjectName(QStringLiteral("confirm"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(Scaled(5, 25, 125, 45, s));
    // The button only reports; HandleZoomPopupReport answers code 1 by closing the popup.
    connect(button, &QPushButton::clicked, this, [this] { Report(1); });
}

// The codes must match the cases of HandleZoomPopupReport: 1 the button, 2 closed, 3 dropped after
// a drag.
void GraphZoomPopup::Report(int code) {
    if (m_receiver) SendZepMessage(m_receiver, ZEP_WM_POPUP_CONTROL_NOTIFY, static_cast<std::uintptr_t>(code), 0);
}

void GraphZoomPopup::closeEvent(QCloseEvent* e) {
    QFrame::closeEvent(e);
    Report(2);
}

void GraphZoomPopup::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_moving = true;
    // The offset is kept in screen coordinates, because positions local to the popup would shift
    // as it moves under the mouse.
    m_grab = e->globalPosition().toPoint() - pos();
}

void GraphZoomPopup::mouseMoveEvent(QMouseEvent* e) {
    if (m_moving) move(e->globalPosition().toPoint() - m_grab);
}

void GraphZoomPopup::mouseReleaseEvent(QMouseEvent* e) {
    // Releasing another button during a drag leaves it running.
    if (!m_moving || e->button() != Qt::LeftButton) return;
    m_moving = false;
    Report(3);
}

GraphTipWindow::GraphTipWindow(QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint), m_title(new QLabel(this)), m_text(new QLabel(this)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    const double s = DpiScale(parent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(int(3 * s), int(3 * s), int(3 * s), int(3 * s));
    layout->setSpacing(int(2 * s));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    // Plain text is forced because QLabel otherwise guesses the format and could read a name such
    // as "list<int>" as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_text->setTextFormat(Qt::PlainText);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
}

void GraphTipWindow::SetText(const QString& title, const QString& text) {
    m_title->setText(title);
    m_text->setText(text);
    // The window does not shrink by itself when a shorter text follows a longer one.
    adjustSize();
}

void GraphTipWindow::SetTextFont(const QFont& font) { m_text->setFont(font); }
QFont GraphTipWindow::TextFont() const { return m_text->font(); }
QString GraphTipWindow::Title() const { return m_title->text(); }
QString GraphTipWindow::Text() const { return m_text->text(); }

QRect ClientArea(QWidget* window, QSize client) {
    const QPoint topLeft = window ? window->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    return QRect(topLeft, client);
}

// Treats the anchor as the popup's bottom right corner. With an area from 0 to 800 and a popup 130
// wide, anchor x 100 becomes 130 and 900 becomes 800. Any other kind of widget is left alone, with
// pos unchanged and nothing shown.
void ClampPopupToArea(QWidget* popup, const QRect& area, QPoint& pos) {
    auto* zoomPopup = dynamic_cast<GraphZoomPopup*>(popup);
    if (!zoomPopup) return;
    const int w = popup->width(), h = popup->height();
    QPoint a = zoomPopup->Anchor();
    // Computed from the width because QRect::right() is one less than left plus width.
    const int right = area.left() + area.width(), bottom = area.top() + area.height();
    if (a.x() - w < area.left()) a.rx() = area.left() + w;
    // Checked after the left side, so in an area narrower than the popup the right edge wins and
    // the left overhangs.
    if (a.x() > right) a.rx() = right;
    if (a.y() - h < area.top()) a.ry() = area.top() + h;
    if (a.y() > bottom) a.ry() = bottom;
    pos = a;
    zoomPopup->SetAnchor(a);
    popup->show();
    popup->raise();
}

// Closing takes two rounds: code 1 calls close(), whose closeEvent reports code 2, and only that
// case releases the popup. A popup closed in another way therefore takes the same path.
int HandleZoomPopupReport(int code, QPointer<GraphZoomPopup>& slot, const QRect& area, QPoint& pos,
                          const std::function<void()>& closed) {
    GraphZoomPopup* popup = slot.data();
    switch (code) {
    case 1:
        if (popup) popup->close();
        break;
    case 2:
        // Reported from the popup's close: it goes once the close is done.
        if (popup) {
            // Emptied before the callback runs, so the callback already finds no popup in the
            // slot.
            slot = nullptr;
            popup->deleteLater();
        }
        // Runs even when the slot was already empty.
        if (closed) closed();
        break;
    case 3:
        if (popup) ClampPopupToArea(popup, area, pos);
        break;
    default: break;
    }
    return 1;
}

// Rows come out in display order, each a term id with its value; b picks the build's counters and
// must be a valid index, as it is not checked here.
std::vector<GraphMetricsRow> ClassMetricsRows(std::uint64_t classCount, const GraphCounters& c, int b, bool comparison,
                                              bool relationRow) {
    using G = GraphCounters;
    std::vector<GraphMetricsRow> rows{
        {253, classCount},
        {9027, c.classes[b][G::kMethods]},
        {9115, c.classes[b][G::kStaticMethods]},
        {118, c.classes[b][G::kUndetectedMethods] + c.classes[b][G::kUndetectedStaticMethods]},
    };
    // This optional row goes before the field rows, so the fields are at index 5 in a comparison
    // and 4 otherwise; find rows by id, not by position.
    if (comparison) rows.push_back({119, c.deletedFunctions});
    rows.push_back({9029, c.classes[b][G::kFields]});
    rows.push_back({9116, c.classes[b][G::kStaticFields]});
    if (relationRow) rows.push_back({252, c.relations[b]});
    return rows;
}
