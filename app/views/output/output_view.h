// The output pane: one root line per message, its detail lines chained
// beneath, at most the configured number of lines.
#pragma once

#include "core/zep_notify_param.h"
#include "core/zep_view.h"

#include <QString>

#include <functional>
#include <vector>

class QMenu;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

// Reads one project option (group, item, sub-item); empty when absent.
using ZepOptionReader = std::function<QString(unsigned group, unsigned item, unsigned subItem)>;
void SetOutputViewOptionReader(ZepOptionReader reader);

class output_view : public ZEPFormView {
    Q_OBJECT
public:
    explicit output_view(QWidget* parent = nullptr);
    ~output_view() override;

    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;
    bool CreateExcelTab();
    void AddOutputMessage(const OutPutMessageParam& message);
    bool MatchAndSelectItem(const findParam& find, QTreeWidgetItem* line);
    void Find(const findParam& find);
    void OnClearLog();

    int LineLimit() const { return m_lineLimit; }
    QTreeWidget* Tree() const { return m_tree; }
    QTabWidget* Tab() const { return m_tab; }
    const std::vector<QTreeWidgetItem*>& Lines() const { return m_lines; }
    QMenu* LastContextMenu() const { return m_menu; }
    // The image a level shows: 0 error, 1 warning, 2 information.
    static int ImageOfLevel(int level);

    // Right button at a point of the tree's viewport: select and pop up.
    void OnRightButtonDown(const QPoint& viewportPos, bool execMenu = true);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ReadLineLimit();
    QTabWidget* m_tab = nullptr;
    QTreeWidget* m_tree = nullptr;
    int m_lineLimit = 1000;
    std::vector<QTreeWidgetItem*> m_lines;
    bool m_scrollDue = false;
    QMenu* m_menu = nullptr;
};

// Registers the view as the one template 360 makes.
void RegisterOutputViewFactory();
