// The impact graph pane's window: a thin widget over function_call_view2,
// which draws, hit-tests and keeps the state. Observer 32879.
#pragma once

#include "shell/zep_view.h"
#include "views/partial_graphs/impactgraph/impact_view.h"

#include <memory>

class CCallGraphTable;
class QScrollBar;

class ImpactGraphWindow : public ZEPCView, public ZepWndMsgReceiver {
    Q_OBJECT
public:
    explicit ImpactGraphWindow(CCallGraphTable* table, QWidget* parent = nullptr);
    ~ImpactGraphWindow() override;

    function_call_view2& View() { return *m_view; }
    // The timers the view starts; tests put a clock of their own.
    void SetTimers(ViewTimers* timers);
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override { m_view->OnZEPNotify2(id, payload); }
    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) override {
        return m_view->OnWndMsg(message, wParam, lParam, result);
    }
    QScrollBar* HorizontalBar() const { return m_hBar; }
    QScrollBar* VerticalBar() const { return m_vBar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    class QtTimers;
    std::unique_ptr<function_call_view2> m_view;
    std::unique_ptr<QtTimers> m_qtTimers;
    QScrollBar* m_hBar;
    QScrollBar* m_vBar;
    bool m_bUpdatingScroll = false;
    void PlaceScrollBars();
};
