// The window of the whole call graph: a thin widget over function_call_view,
// which draws, hit-tests and keeps the state. Observer 33206.
#pragma once

#include "shell/zep_view.h"
#include "views/function_call_view/function_call_view.h"

#include <QBasicTimer>
#include <map>
#include <memory>

class CCallGraphTable;

class FunctionCallViewWindow : public ZEPCView {
    Q_OBJECT
public:
    static constexpr int kObserverId = 33206;
    explicit FunctionCallViewWindow(CCallGraphTable* table, QWidget* parent = nullptr);
    ~FunctionCallViewWindow() override;

    function_call_view& View() { return *m_view; }
    // The timers the view starts; tests put a clock of their own.
    void SetTimers(ViewTimers* timers);
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override { m_view->OnZEPNotify(id, payload); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    class QtTimers;
    std::unique_ptr<function_call_view> m_view;
    std::unique_ptr<QtTimers> m_qtTimers;
};
