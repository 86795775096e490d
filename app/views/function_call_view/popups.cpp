// The zoom popup, the node tip and the graph metrics window of the call graph
// view: the widgets, and the view's side of showing, moving and closing them.
#include "views/function_call_view/popups.h"

#include "views/function_call_view/function_call_view.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "framework/zep_messages.h"
#include "core/zep_state_machine.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace {

double DpiScale(const QWidget* w) { return w ? w->logicalDpiX() / 96.0 : 1.0; }

QRect Scaled(int l, int t, int r, int b, double s) {
    return QRect(QPoint(int(l * s), int(t * s)), QPoint(int(r * s) - 1, int(b * s) - 1));
}

}  // namespace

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
    connect(button, &QPushButton::clicked, this, [this] { Report(1); });
}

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
    m_grab = e->globalPosition().toPoint() - pos();
}

void GraphZoomPopup::mouseMoveEvent(QMouseEvent* e) {
    if (m_moving) move(e->globalPosition().toPoint() - m_grab);
}

void GraphZoomPopup::mouseReleaseEvent(QMouseEvent* e) {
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
    m_title->setTextFormat(Qt::PlainText);
    m_text->setTextFormat(Qt::PlainText);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
}

void GraphTipWindow::SetText(const QString& title, const QString& text) {
    m_title->setText(title);
    m_text->setText(text);
    adjustSize();
}

void GraphTipWindow::SetTextFont(const QFont& font) { m_text->setFont(font); }
QFont GraphTipWindow::TextFont() const { return m_text->font(); }
QString GraphTipWindow::Title() const { return m_title->text(); }
QString GraphTipWindow::Text() const { return m_text->text(); }

GraphMetricsWindow::GraphMetricsWindow(QWidget* parent) : QFrame(parent), m_text(new QLabel(this)) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(m_text);
}

void GraphMetricsWindow::SetText(const QString& text) {
    m_text->setText(text);
    adjustSize();
}

QString GraphMetricsWindow::Text() const { return m_text->text(); }

// ---- the view's side ----

namespace {

function_call_view_popups& Of(std::unique_ptr<function_call_view_popups>& p) {
    if (!p) p = std::make_unique<function_call_view_popups>();
    return *p;
}

}  // namespace

QWidget* function_call_view::ZoomPopup() const { return m_popups ? m_popups->zoom.data() : nullptr; }
QWidget* function_call_view::TipWindow() const { return m_popups ? m_popups->tip.data() : nullptr; }
QWidget* function_call_view::MetricsWindow() const { return m_popups ? m_popups->metrics.data() : nullptr; }

void function_call_view::ShowZoomPopup() {
    function_call_view_popups& p = Of(m_popups);
    if (p.zoom) return;
    p.zoom = new GraphZoomPopup(this, m_pWindow);
    if (m_ptZoomPopup == QPoint(-1, -1)) {
        const QPoint topLeft = m_pWindow ? m_pWindow->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
        const QSize c = ClientSize();
        m_ptZoomPopup = QPoint((c.width() + 1 + p.zoom->width()) / 2 + topLeft.x(),
                               (c.height() + 1 + p.zoom->height()) / 2 + topLeft.y());
    }
    p.zoom->SetAnchor(m_ptZoomPopup);
    ClampPopupToView(p.zoom, m_ptZoomPopup);
}

void function_call_view::CloseZoomPopup() {
    QWidget* popup = ZoomPopup();
    if (!popup) return;
    // Widgets are closed on their own thread only.
    if (QThread::currentThread() != popup->thread()) PostZepMessage(this, ZEP_WM_CLOSE_METRICS_POPUP);
    else popup->close();
}

QRect ClientArea(QWidget* window, QSize client) {
    const QPoint topLeft = window ? window->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    return QRect(topLeft, client);
}

void ClampPopupToArea(QWidget* popup, const QRect& area, QPoint& pos) {
    auto* zoomPopup = dynamic_cast<GraphZoomPopup*>(popup);
    if (!zoomPopup) return;
    const int w = popup->width(), h = popup->height();
    QPoint a = zoomPopup->Anchor();
    const int right = area.left() + area.width(), bottom = area.top() + area.height();
    if (a.x() - w < area.left()) a.rx() = area.left() + w;
    if (a.x() > right) a.rx() = right;
    if (a.y() - h < area.top()) a.ry() = area.top() + h;
    if (a.y() > bottom) a.ry() = bottom;
    pos = a;
    zoomPopup->SetAnchor(a);
    popup->show();
    popup->raise();
}

void function_call_view::ClampPopupToView(QWidget* popup, QPoint& pos) {
    ClampPopupToArea(popup, ClientArea(m_pWindow, ClientSize()), pos);
}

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
            slot = nullptr;
            popup->deleteLater();
        }
        if (closed) closed();
        break;
    case 3:
        if (popup) ClampPopupToArea(popup, area, pos);
        break;
    default: break;
    }
    return 1;
}

int function_call_view::OnPopupControlNotify(int code) {
    return HandleZoomPopupReport(code, Of(m_popups).zoom, ClientArea(m_pWindow, ClientSize()), m_ptZoomPopup, [this] {
        if (m_bLiveZoom) OnTimer(123);
    });
}

void function_call_view::HideTip() {
    if (QWidget* tip = TipWindow()) tip->hide();
    m_tipRect = QRect();
}

void function_call_view::UpdateTip(QPoint client) {
    const QRect clientRect(QPoint(0, 0), ClientSize());
    if (!m_tipRect.contains(client) || !clientRect.contains(client)) HideTip();
}

void function_call_view::ShowTip() {
    if (!QRect(QPoint(0, 0), ClientSize()).contains(m_ptMouse)) {
        HideTip();
        return;
    }
    if (ZoomPopup()) return;
    QRect box;
    const QString text = GetNodeTipText(&box);
    if (text.isEmpty()) return;
    function_call_view_popups& p = Of(m_popups);
    if (!p.tip) p.tip = new GraphTipWindow(m_pWindow);
    if (const QFont font = TipTextFont(); !font.family().isEmpty()) p.tip->SetTextFont(font);
    const int cut = text.indexOf(u'\n');
    p.tip->SetText(text.left(cut), cut < 0 ? QString() : text.mid(cut + 1));
    const double s = DpiScale(m_pWindow);
    const QPoint at = (m_pWindow ? m_pWindow->mapToGlobal(m_ptMouse) : m_ptMouse) + QPoint(int(12 * s), int(12 * s));
    p.tip->move(at);
    p.tip->show();
    p.tip->raise();
    m_tipRect = box;
}

bool function_call_view::IsNodeMetricsPopupVisible() const {
    QWidget* w = MetricsWindow();
    return w && w->isVisible();
}

QString function_call_view::MetricsPopupText(const std::vector<MetricsRow>& build1, const std::vector<MetricsRow>* build2) {
    int width = 0;
    std::vector<QString> captions;
    for (const MetricsRow& r : build1) {
        captions.push_back(LoadTermString(static_cast<unsigned>(r.caption)));
        width = std::max(width, static_cast<int>(captions.back().size()));
    }
    QStringList lines;
    for (std::size_t i = 0; i < build1.size(); ++i) {
        QString line = captions[i].leftJustified(width, u'\u3000');
        line += QString::asprintf("% 8lld", static_cast<long long>(build1[i].value));
        if (build2 && i < build2->size()) line += QString::asprintf("% 8lld", static_cast<long long>((*build2)[i].value));
        lines << line;
    }
    return lines.join(u'\n');
}

void function_call_view::ShowNodeMetricsPopup() {
    CGraphAttribute* g = GetGraphAttribute();
    if (!m_table || !g) return;
    const bool compare = IsComparison();
    const CGraphAttribute* classes = m_table->ClassGraph();
    auto rows = [&](int b) {
        const GraphCounters& c = g->counters;
        std::uint64_t classCount = 0;
        if (classes)
            for (const auto& [key, n] : classes->nodes)
                if (b == 0 ? n->symbolId1 : n->symbolId2) ++classCount;
        return ClassMetricsRows(classCount, c, b, compare, true);
    };
    const std::vector<MetricsRow> first = rows(0);
    std::vector<MetricsRow> second;
    if (compare) second = rows(1);
    ShowMetricsRows(first, compare ? &second : nullptr);
}

void function_call_view::ShowMetricsRows(const std::vector<MetricsRow>& first, const std::vector<MetricsRow>* build2) {
    const QString text = metricsText ? metricsText(first, build2) : MetricsPopupText(first, build2);
    function_call_view_popups& p = Of(m_popups);
    const bool made = !p.metrics;
    if (made) p.metrics = new GraphMetricsWindow(m_pWindow);
    p.metrics->SetText(text);
    const QSize c = ClientSize();
    if (made) {
        p.metrics->move(c.width() - p.metrics->width(), 0);
    } else {
        // Kept where the user left it, but inside the client area.
        QPoint at = p.metrics->pos();
        at.rx() = std::clamp(at.x(), 0, std::max(0, c.width() - p.metrics->width()));
        at.ry() = std::clamp(at.y(), 0, std::max(0, c.height() - p.metrics->height()));
        p.metrics->move(at);
    }
    p.metrics->show();
    p.metrics->raise();
}

void function_call_view::KeepMetricsWindowAtRight() {
    if (QWidget* w = MetricsWindow()) w->move(ClientSize().width() - w->width(), 0);
}

std::vector<function_call_view::MetricsRow> ClassMetricsRows(std::uint64_t classCount, const GraphCounters& c,
                                                             int b, bool comparison, bool relationRow) {
    using G = GraphCounters;
    std::vector<function_call_view::MetricsRow> rows{
        {253, classCount},
        {9027, c.classes[b][G::kMethods]},
        {9115, c.classes[b][G::kStaticMethods]},
        {118, c.classes[b][G::kUndetectedMethods] + c.classes[b][G::kUndetectedStaticMethods]},
    };
    if (comparison) rows.push_back({119, c.deletedFunctions});
    rows.push_back({9029, c.classes[b][G::kFields]});
    rows.push_back({9116, c.classes[b][G::kStaticFields]});
    if (relationRow) rows.push_back({252, c.relations[b]});
    return rows;
}
