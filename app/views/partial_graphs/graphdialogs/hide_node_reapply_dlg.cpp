/*
 * Lets the user tick graph views whose backed-up hidden nodes are to be taken over, and returns
 * their ids in m_ViewIds. OnInitDialog builds the rows from TheHiddenNodeBackup and keeps the view
 * id in each row's user data, from where OnOK reads it. The dialog itself changes neither the
 * backup nor a graph.
 */
#include "views/partial_graphs/graphdialogs/hide_node_reapply_dlg.h"

#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "views/partial_graphs/graphdialogs/graph_dialog_frame.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

CHideNodeReapplyConfDlg::CHideNodeReapplyConfDlg(QWidget* parent) : ZEPDialogBase(496, parent) {
    setObjectName(QStringLiteral("496"));
    setWindowTitle(QStringLiteral("非表示ノード一覧からの一括追加"));
    auto* text = new QLabel(QStringLiteral("非表示ノードの取り込み元のグラフ画面を選択して下さい。"), this);
    text->setObjectName(QStringLiteral("1107"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("1006"));
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(1);
    m_list->setMinimumSize(430, 150);
    m_selectAll = new QPushButton(this);
    m_selectAll->setObjectName(QStringLiteral("1023"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("2"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_selectAll);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(ZEP_IDCANCEL); });
    connect(m_selectAll, &QPushButton::clicked, this, [this] { OnBnClickedSelectAll(); });
}

bool CHideNodeReapplyConfDlg::OnInitDialog() {
    ZEPDialogBase::OnInitDialog();
    m_list->setHeaderLabels({LoadTermString(531)});
    m_list->header()->resizeSection(0, 300);
    // The button's text is also its state, so it must be set before the first click:
    // OnBnClickedSelectAll compares it with string 532.
    m_selectAll->setText(LoadTermString(532));
    m_list->clear();
    for (const auto& [viewId, set] : TheHiddenNodeBackup()) {
        if (set.empty()) continue;
        QString caption;
        // A view that lives only in a docking pane is not offered.
        if (!TheGraphDialogFrame().viewCaption || !TheGraphDialogFrame().viewCaption(viewId, caption)) continue;
        auto* row = new QTreeWidgetItem(m_list, {caption});
        // The id travels with the row, so two views with the same caption stay distinct.
        row->setData(0, Qt::UserRole, viewId);
        row->setCheckState(0, Qt::Unchecked);
    }
    return true;
}

// With text 532 a click ticks all rows and changes the text to 533; the next click unticks them
// and changes it back. Ticks set by hand do not alter the text.
void CHideNodeReapplyConfDlg::OnBnClickedSelectAll() {
    const QString all = LoadTermString(532);
    const bool tick = m_selectAll->text() == all;
    m_selectAll->setText(tick ? LoadTermString(533) : all);
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
}

// Rows for views 3, 7 and 9 with the first and last ticked give {3, 9}. With nothing ticked the
// result is still ZEP_IDOK, with an empty m_ViewIds.
void CHideNodeReapplyConfDlg::OnOK() {
    m_ViewIds.clear();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_list->topLevelItem(i);
        if (row->checkState(0) == Qt::Checked) m_ViewIds.push_back(row->data(0, Qt::UserRole).toInt());
    }
    done(ZEP_IDOK);
}
