/*
 * Builds a list whose rows are edited in place by a line edit with an optional browse button. The
 * delegate creates the editor and leaves a pointer to it in the box, which uses that pointer to
 * tell an open edit from a plain current row. A press of the browse button reaches the virtual
 * BrowsePath, and ReplaceCurrentRow is the way to put a chosen text into the row.
 */
#include "project/edit_list_box.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

// The in-place edit: a line edit with a browse button beside it.
class EditListDelegate : public QStyledItemDelegate {
public:
    explicit EditListDelegate(CXTEditListBoxEx* owner) : QStyledItemDelegate(owner), m_owner(owner) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* box = new QWidget(parent);
        // The editor lies over the row; without its own background the row's old text would show
        // through.
        box->setAutoFillBackground(true);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* edit = new QLineEdit(box);
        // The object names are the only link to the child widgets: the delegate and the box find
        // them again by findChild, so a renamed one is no longer found.
        edit->setObjectName(QStringLiteral("edit"));
        layout->addWidget(edit, 1);
        // The view gives the focus to the outer widget; the proxy passes it on so that typing
        // reaches the line edit.
        box->setFocusProxy(edit);
        if (m_owner->m_browse) {
            auto* browse = new QToolButton(box);
            browse->setObjectName(QStringLiteral("browse"));
            browse->setText(QStringLiteral("..."));
            layout->addWidget(browse);
            CXTEditListBoxEx* owner = m_owner;
            QObject::connect(browse, &QToolButton::clicked, owner, [owner] { owner->BrowsePath(); });
        }
        // The QPointer becomes null by itself once the view deletes the editor.
        m_owner->m_editor = box;
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* e = editor->findChild<QLineEdit*>(QStringLiteral("edit")))
            e->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        if (auto* e = editor->findChild<QLineEdit*>(QStringLiteral("edit"))) model->setData(index, e->text(), Qt::EditRole);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        editor->setGeometry(option.rect);
    }

private:
    CXTEditListBoxEx* m_owner;
};

CXTEditListBoxEx::CXTEditListBoxEx(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* head = new QHBoxLayout;
    m_title = new QLabel(this);
    head->addWidget(m_title, 1);
    // The buttons start hidden and appear when Initialize is called.
    auto tool = [this, head](const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        head->addWidget(b);
        b->hide();
        return b;
    };
    m_new = tool(QStringLiteral("＋"), QStringLiteral("新規"));
    m_delete = tool(QStringLiteral("×"), QStringLiteral("削除"));
    m_up = tool(QStringLiteral("↑"), QStringLiteral("上へ"));
    m_down = tool(QStringLiteral("↓"), QStringLiteral("下へ"));
    layout->addLayout(head);
    m_list = new CEditList(this);
    // The view does not take ownership of a delegate; this one is deleted as a child of the box.
    m_list->setItemDelegate(new EditListDelegate(this));
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    layout->addWidget(m_list, 1);
    connect(m_new, &QToolButton::clicked, this, &CXTEditListBoxEx::OnNew);
    connect(m_delete, &QToolButton::clicked, this, &CXTEditListBoxEx::OnDelete);
    connect(m_up, &QToolButton::clicked, this, [this] { OnMove(-1); });
    connect(m_down, &QToolButton::clicked, this, [this] { OnMove(1); });
}

void CXTEditListBoxEx::Initialize(bool browse) {
    m_browse = browse;
    for (QToolButton* b : {m_new, m_delete, m_up, m_down}) b->show();
}

void CXTEditListBoxEx::SetListEditStyle(const QString& title) { m_title->setText(title); }

QString CXTEditListBoxEx::Title() const { return m_title->text(); }

QString CXTEditListBoxEx::GetText(int row) const {
    // item() gives null for a row out of range, -1 included, and the text is then empty.
    const QListWidgetItem* item = m_list->item(row);
    return item ? item->text() : QString();
}

void CXTEditListBoxEx::AddString(const QString& text) {
    auto* item = new QListWidgetItem(text, m_list);
    // List items are not editable by default; without the flag neither a double click nor EditRow
    // opens an edit.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
}

QLineEdit* CXTEditListBoxEx::Editor() const {
    return m_editor ? m_editor->findChild<QLineEdit*>(QStringLiteral("edit")) : nullptr;
}

QToolButton* CXTEditListBoxEx::EditorBrowseButton() const {
    return m_editor ? m_editor->findChild<QToolButton*>(QStringLiteral("browse")) : nullptr;
}

QString CXTEditListBoxEx::EditText() const {
    // While an edit is open its text may not have reached the item yet, so the line edit comes
    // first.
    if (QLineEdit* e = Editor()) return e->text();
    return GetText(m_list->currentRow());
}

void CXTEditListBoxEx::ReplaceCurrentRow(const QString& text) {
    const int row = m_list->currentRow();
    if (QLineEdit* e = Editor()) {
        // The edit is written back when it closes: give it the new text first.
        e->setText(text);
        // Committing reads the line edit through setModelData, so it has to come after the new
        // text is set and before the edit closes.
        QWidget* editor = m_editor;
        m_list->commitData(editor);
        m_list->closeEditor(editor, QAbstractItemDelegate::NoHint);
        // The view deletes a closed editor later, not at once; until then Editor() would still
        // find the old line edit.
        m_editor = nullptr;
    }
    if (QListWidgetItem* item = m_list->item(row)) {
        item->setText(text);
        m_list->setCurrentRow(row);
        item->setSelected(true);
    }
    m_list->setFocus();
}

void CXTEditListBoxEx::EditRow(int row) {
    QListWidgetItem* item = m_list->item(row);
    if (!item) return;
    m_list->setCurrentItem(item);
    m_list->editItem(item);
}

void CXTEditListBoxEx::OnNew() {
    AddString(QString());
    EditRow(m_list->count() - 1);
}

void CXTEditListBoxEx::OnDelete() {
    const int row = m_list->currentRow();
    // takeItem hands the item over to the caller, so it is deleted here.
    if (row >= 0) delete m_list->takeItem(row);
}

void CXTEditListBoxEx::OnMove(int step) {
    const int row = m_list->currentRow();
    const int to = row + step;
    // Refuses a move past either end: of three rows, row 2 with step 1 would go to 3.
    if (row < 0 || to < 0 || to >= m_list->count()) return;
    QListWidgetItem* item = m_list->takeItem(row);
    // The target needs no correction after the removal: moving row 0 of a, b, c down leaves b, c,
    // and inserting at 1 gives b, a, c.
    m_list->insertItem(to, item);
    // Taking the item out moved the current row elsewhere; setting it back lets repeated presses
    // carry the same item on.
    m_list->setCurrentRow(to);
}
