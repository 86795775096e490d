// The window of the whole call graph: a thin widget over function_call_view,
// which draws, hit-tests and keeps the state. Observer 33206.
#pragma once

#include "core/zep_view.h"
#include "views/kits/panes/graph_links.h"
#include "views/function_call_view/function_call_view.h"
#include "core/view_ids/function_call_view_ids.h"

#include <QBasicTimer>
#include <map>
#include <memory>

class CCallGraphTable;
class QtViewTimers;

class QScrollBar;

class FunctionCallViewWindow : public ZEPCView, public ZepWndMsgReceiver, public PartialGraphRequestQueue,
                               public StackPathWindowHost {
    Q_OBJECT
public:
    static constexpr int kObserverId = function_call_view_ids::kCallGraphObserver;
    explicit FunctionCallViewWindow(CCallGraphTable* table, QWidget* parent = nullptr);
    ~FunctionCallViewWindow() override;

    function_call_view& View() { return *m_view; }
    // The timers the view starts; tests put a clock of their own.
    void SetTimers(ViewTimers* timers);
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override { m_view->OnZEPNotify(id, payload); }
    // The frame's messages (restore 1226, popup 1294) go to the view.
    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) override {
        return m_view->OnWndMsg(message, wParam, lParam, result);
    }
    // Other views' requests for a partial call graph (1229).
    void AppendPartialGraphRequest(const PartialGraphLevelRequest& request) override {
        m_view->AppendPopUpRequest(request);
    }
    QObject* RequestWindow() override { return this; }
    // The stack path window whose paths the view's stack path report draws.
    StackPathWindow* LinkedStackPathWindow() const override { return m_view->stackPathWindow; }
    void LinkStackPathWindow(StackPathWindow* window) override { m_view->stackPathWindow = window; }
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
    std::unique_ptr<function_call_view> m_view;
    std::unique_ptr<QtViewTimers> m_qtTimers;
    QScrollBar* m_hBar;
    QScrollBar* m_vBar;
    bool m_bUpdatingScroll = false;
    void PlaceScrollBars();
    void OnScrolled(bool horizontal, int position);
};
