/*
 * Shows a modal list where clicking a row stores its index and text and then accepts the dialog,
 * so both are set by the time DoModal returns accepted.
 */
#include "shell/project_services.h"

#include <QListWidget>
#include <QVBoxLayout>

CSelectionListDlg::CSelectionListDlg(QWidget* parent) : ZEPDialogBase(736, parent) {
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_index = m_list->row(item);
        m_text = item->text();
        accept();
    });
    resize(420, 260);
}

void CSelectionListDlg::AddItem(const QString& text) { m_list->addItem(text); }

int CSelectionListDlg::DoModal() { return exec(); }
