// The window of the source file relation graph: a thin widget over
// file_relation_view. Observer 32955, the View menu's "ソース関連グラフ(&R)".
#pragma once

#include "core/zep_view.h"
#include "views/file_relation/file_relation_view.h"

#include <memory>

class FileRelationViewWindow : public ZEPCView {
    Q_OBJECT
public:
    explicit FileRelationViewWindow(CCallGraphTable* table, QWidget* parent = nullptr);
    ~FileRelationViewWindow() override;

    file_relation_view& View() { return *m_view; }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override { m_view->OnZEPNotify(id, payload); }

protected:
    // The class views bring their own view and ids.
    FileRelationViewWindow(std::unique_ptr<file_relation_view> view, unsigned templateId, int observerId,
                           unsigned iconId, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    std::unique_ptr<file_relation_view> m_view;
};
