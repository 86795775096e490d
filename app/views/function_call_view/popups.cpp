// The call graph view's side of its zoom popup, node tip and graph metrics
// window: showing, moving and closing them.
#include "views/kits/graph/popups.h"

#include "views/function_call_view/function_call_view.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "framework/zep_messages.h"
#include "core/zep_state_machine.h"
#include "views/kits/metrics/metrics_manager.h"
#include "views/kits/metrics/metrics_popup.h"
#include "views/kits/metrics/metrics_popup_text.h"

#include <QThread>

#include <algorithm>

namespace {

// Makes the shared holder on first use, so callers about to show something can write into it. The
// three getters below test m_popups themselves and give null instead of creating it.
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
    // An open popup is left as it is, neither moved nor rebuilt.
    if (p.zoom) return;
    p.zoom = new GraphZoomPopup(this, m_pWindow);
    // (-1, -1) marks a position not chosen yet; later openings start from the stored one. With a
    // client 1000 wide at screen x 300 and a popup 200 wide, x is (1000 + 1 + 200) / 2 + 300 =
    // 900, the right edge of a centred popup.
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

void function_call_view::ClampPopupToView(QWidget* popup, QPoint& pos) {
    ClampPopupToArea(popup, ClientArea(m_pWindow, ClientSize()), pos);
}

int function_call_view::OnPopupControlNotify(int code) {
    return HandleZoomPopupReport(code, Of(m_popups).zoom, ClientArea(m_pWindow, ClientSize()), m_ptZoomPopup, [this] {
        if (m_bLiveZoom) OnTimer(123);
    });
}

void function_call_view::HideTip() {
    if (QWidget* tip = TipWindow()) tip->hide();
    // An empty rectangle contains no point, so UpdateTip takes this as no tip until ShowTip stores
    // a new box.
    m_tipRect = QRect();
}

// The tip lasts while the mouse, in client coordinates, stays inside both the box ShowTip stored
// and the client area.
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
    // Without text this returns before touching the tip, so one already showing stays until
    // UpdateTip or HideTip removes it.
    if (text.isEmpty()) return;
    function_call_view_popups& p = Of(m_popups);
    if (!p.tip) p.tip = new GraphTipWindow(m_pWindow);
    if (const QFont font = TipTextFont(); !font.family().isEmpty()) p.tip->SetTextFont(font);
    // The first line goes apart from the rest: "f\na\nb" gives "f" and "a\nb". With no line break
    // cut is -1, and left(-1) returns the whole text.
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

void function_call_view::ShowNodeMetricsPopup() {
    CGraphAttribute* g = GetGraphAttribute();
    if (!m_table || !g) return;
    const bool compare = IsComparison();
    const CGraphAttribute* classes = m_table->ClassGraph();
    // b picks the build: 0 counts classes with a non-zero symbolId1, 1 those with symbolId2, so a
    // class with both counts in each. Without a class graph the count stays 0.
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
    // The listener gets the rows before the window is requested, so it hears of them even if none
    // results.
    if (metricsRowsShown) metricsRowsShown(first, build2);
    auto items = [](const std::vector<MetricsRow>& rows) {
        std::vector<MetricsItem> out;
        for (const MetricsRow& r : rows) out.push_back({r.caption, 0, static_cast<std::int64_t>(r.value), 0});
        return out;
    };
    const std::vector<MetricsItem> one = items(first);
    const std::vector<MetricsItem> two = build2 ? items(*build2) : std::vector<MetricsItem>();
    function_call_view_popups& p = Of(m_popups);
    // Must be read before slot is stored back below, since it decides between first placement and
    // keeping the present position.
    const bool made = !p.metrics;
    CGraphMetricsWnd* slot = p.metrics.data();
    // Comparison: build 2 leads, build 1 follows in brackets.
    MetricsManager::get_instance().ShowMetricsPopup(slot, m_pWindow, &one, build2 ? &two : nullptr, build2 ? 2 : 0);
    p.metrics = slot;
    if (!slot) return;
    // The client area leaves out the scroll bars the window holds.
    const QSize c = ClientSize();
    if (made) {
        slot->move(c.width() - slot->width(), 0);
    } else {
        QPoint at = slot->pos();
        // The inner max keeps the upper bound from falling below 0, which std::clamp does not
        // allow: a window 400 wide in a client 300 wide goes to x 0.
        at.rx() = std::clamp(at.x(), 0, std::max(0, c.width() - slot->width()));
        at.ry() = std::clamp(at.y(), 0, std::max(0, c.height() - slot->height()));
        slot->move(at);
    }
}

// Discards any position the window was moved to. Unlike the clamp above, x may go negative for a
// window wider than the client, keeping the right edges aligned.
void function_call_view::KeepMetricsWindowAtRight() {
    if (QWidget* w = MetricsWindow()) w->move(ClientSize().width() - w->width(), 0);
}
