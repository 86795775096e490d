// "非表示ノード一覧からの一括追加": which graph views' hidden nodes go into
// the exclusion list.
#pragma once

#include "core/zep_view.h"

#include <vector>

class QPushButton;
class QTreeWidget;

class CHideNodeReapplyConfDlg : public ZEPDialogBase {
    Q_OBJECT
public:
    explicit CHideNodeReapplyConfDlg(QWidget* parent = nullptr);
    int DoModal() { return exec(); }
    bool OnInitDialog() override;
    void OnOK();
    void OnBnClickedSelectAll();

    // The view ids of the ticked rows in row order, after IDOK.
    std::vector<int> m_ViewIds;

    QTreeWidget* List() const { return m_list; }
    QPushButton* SelectAllButton() const { return m_selectAll; }

private:
    QTreeWidget* m_list = nullptr;
    QPushButton* m_selectAll = nullptr;
};
