/*
 * Builds a page that edits copies of the shared tools and writes them back at the latest when it
 * is destroyed. Each list item points to a CToolRec owned by m_records; the current item's record
 * fills the three edits, and typing goes straight back into it. Commit rebuilds ToolList() in the
 * order of the items and then renews the icon ids. A record must therefore outlive the item that
 * points to it.
 */
#include "controls/tools_page.h"

#include "framework/icon_registry.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>

Q_DECLARE_METATYPE(CToolRec*)

std::list<CToolRec>& ToolList() {
    static std::list<CToolRec> tools;
    return tools;
}

void UpdateToolIcons() {
    unsigned next = 8000;
    QFileIconProvider provider;
    for (CToolRec& tool : ToolList()) {
        // Ids are handed out afresh on each run. 0 means no icon, and the number advances only
        // after an icon is registered, so the ids run on from 8000 without gaps.
        tool.iconId = 0;
        // Finds bare names on the search path. A command not found there is tried as a file path,
        // which also admits files that are not executable.
        QString path = QStandardPaths::findExecutable(tool.command);
        if (path.isEmpty()) path = tool.command;
        // Only a program that is there has an icon of its own.
        const QFileInfo info(path);
        if (path.isEmpty() || !info.exists()) continue;
        const QIcon icon = provider.icon(info);
        if (icon.isNull()) continue;
        RegisterZepIcon(next, icon);
        tool.iconId = int(next);
        ++next;
    }
}

CCustomizePageTools::CCustomizePageTools(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("外部ツール設定"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral(" &Menu contents:"), this), 0, 0, 1, 2);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1006"));
    layout->addWidget(m_list, 1, 0, 1, 2);
    auto* add = new QPushButton(QStringLiteral("New"), this);
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    layout->addWidget(add, 2, 0);
    layout->addWidget(remove, 2, 1);
    const char* labels[3] = {"Command:", "Arguments:", "Initial Directory:"};
    for (int i = 0; i < 3; ++i) {
        m_labels[i] = new QLabel(QString::fromLatin1(labels[i]), this);
        m_edits[i] = new QLineEdit(this);
        m_edits[i]->setObjectName(QString::number(1013 + i));
        layout->addWidget(m_labels[i], 3 + i, 0);
        layout->addWidget(m_edits[i], 3 + i, 1);
        connect(m_edits[i], &QLineEdit::textChanged, this, &CCustomizePageTools::StoreTexts);
    }
    for (const CToolRec& tool : ToolList()) {
        m_records.push_back(std::make_unique<CToolRec>(tool));
        auto* item = new QListWidgetItem(tool.title, m_list);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setData(Qt::UserRole, QVariant::fromValue(m_records.back().get()));
    }
    // Connected after the list is filled, so that building the items calls neither slot.
    connect(m_list, &QListWidget::currentRowChanged, this, &CCustomizePageTools::ShowSelection);
    connect(m_list, &QListWidget::itemChanged, this, &CCustomizePageTools::OnLabelEditEnd);
    connect(add, &QPushButton::clicked, this, [this] {
        auto* item = new QListWidgetItem(QString(), m_list);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        m_list->setCurrentItem(item);
        // OnNewItem works on the current item, so the selection comes first. The editor opens
        // last, when the item has a record to take the typed title.
        OnNewItem();
        m_list->editItem(item);
    });
    connect(remove, &QPushButton::clicked, this, &CCustomizePageTools::OnDeleteItem);
    m_list->setCurrentRow(0);
    // With no tools no row becomes current and no signal comes; this call is what disables the
    // edits then.
    ShowSelection();
}

CCustomizePageTools::~CCustomizePageTools() { Commit(); }

CToolRec* CCustomizePageTools::RecordOf(QListWidgetItem* item) const {
    // Also null for an item that has no record yet, since an unset value converts to a null
    // pointer.
    return item ? item->data(Qt::UserRole).value<CToolRec*>() : nullptr;
}

void CCustomizePageTools::ShowSelection() {
    CToolRec* rec = RecordOf(m_list->currentItem());
    // setText runs StoreTexts through textChanged. Without the flag, filling the first edit would
    // write the previous tool's other two texts into the record just selected.
    m_showing = true;
    const QString texts[3] = {rec ? rec->command : QString(), rec ? rec->arguments : QString(),
                              rec ? rec->initialFolder : QString()};
    for (int i = 0; i < 3; ++i) {
        m_edits[i]->setText(texts[i]);
        m_edits[i]->setEnabled(m_list->currentItem() != nullptr);
        m_labels[i]->setEnabled(m_list->currentItem() != nullptr);
    }
    m_showing = false;
}

void CCustomizePageTools::StoreTexts() {
    if (m_showing) return;
    CToolRec* rec = RecordOf(m_list->currentItem());
    if (!rec) return;
    rec->command = m_edits[0]->text();
    rec->arguments = m_edits[1]->text();
    rec->initialFolder = m_edits[2]->text();
}

void CCustomizePageTools::OnLabelEditEnd(QListWidgetItem* item) {
    if (CToolRec* rec = RecordOf(item)) rec->title = item->text();
}

void CCustomizePageTools::OnNewItem() {
    QListWidgetItem* item = m_list->currentItem();
    if (!item) return;
    m_records.push_back(std::make_unique<CToolRec>(item->text()));
    // The pointer stays valid while m_records grows, because each record has its own heap
    // allocation.
    item->setData(Qt::UserRole, QVariant::fromValue(m_records.back().get()));
    ShowSelection();
}

void CCustomizePageTools::OnDeleteItem() {
    QListWidgetItem* item = m_list->currentItem();
    if (!item) return;
    // Read before the item goes; the record is freed after it, so no item is left with a dangling
    // pointer. A null record matches nothing in the list.
    CToolRec* rec = RecordOf(item);
    delete item;
    m_records.remove_if([rec](const std::unique_ptr<CToolRec>& r) { return r.get() == rec; });
    ShowSelection();
}

void CCustomizePageTools::Commit() {
    // A second run would find the cleared page and empty ToolList(), for instance when the
    // destructor follows an explicit call.
    if (m_committed) return;
    m_committed = true;
    ToolList().clear();
    for (int i = 0; i < m_list->count(); ++i)
        if (CToolRec* rec = RecordOf(m_list->item(i))) ToolList().push_back(*rec);
    // Keeps clear() from calling ShowSelection while the page is being emptied.
    m_list->blockSignals(true);
    m_list->clear();
    m_records.clear();
    UpdateToolIcons();
}
