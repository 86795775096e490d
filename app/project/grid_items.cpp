/*
 * Builds the rows of the options grid from option entries and carries each edit back to the stored
 * text. An in-place editor hands its text to OnValueChanged through the delegate, a ticked box
 * through OnItemChanged, and a button through the row's own dialog. OnValueChanged runs the row's
 * virtual SetValue, which normalises, stores and shows the text, and then has the grid emit notify
 * with code 3. Calling SetValue directly skips that report. The grid must exist before its rows,
 * because the row constructors insert themselves into it.
 */
#include "project/grid_items.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace {

constexpr int kValueColumn = 1;
constexpr int kButtonColumn = 2;

// Text rows get a line edit, True/False rows a choice; check boxes, read-only
// rows and captions are not edited here.
class OptionGridDelegate : public QStyledItemDelegate {
public:
    // The grid is also the QObject parent, so the delegate is deleted with it and m_grid stays
    // valid for the delegate's whole life.
    explicit OptionGridDelegate(OptionGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        OptionGridItem* item = index.column() == kValueColumn ? m_grid->ItemAt(index) : nullptr;
        if (!item || item->IsReadOnly() || item->IsDrawnAsCheck()) return nullptr;
        if (item->IsSwitch()) {
            auto* box = new QComboBox(parent);
            box->addItems({QStringLiteral("True"), QStringLiteral("False")});
            return box;
        }
        return new QLineEdit(parent);
    }
    // A read-only row keeps its grey text also while it is selected.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base call fills the palette from the item's foreground brush, so it has to run
        // before the two colours below are set, or it could overwrite the text colour.
        QStyledItemDelegate::initStyleOption(option, index);
        OptionGridItem* item = m_grid->ItemAt(index);
        if (!item || !item->IsReadOnly()) return;
        const QColor grey = option->palette.color(QPalette::Disabled, QPalette::Text);
        option->palette.setColor(QPalette::Text, grey);
        option->palette.setColor(QPalette::HighlightedText, grey);
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        OptionGridItem* item = m_grid->ItemAt(index);
        if (!item) return;
        // Index 0 is True and 1 is False, the order in which createEditor adds them.
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentIndex(item->Value() == QLatin1String("True") ? 0 : 1);
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(item->Value());
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        OptionGridItem* item = m_grid->ItemAt(index);
        if (!item) return;
        QString text;
        if (auto* box = qobject_cast<QComboBox*>(editor))
            text = box->currentText();
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            text = edit->text();
        // Leaving an editor without a change reports nothing. The typed text is compared before it
        // is normalised, so "ff0000" typed over "FF0000" is still set and reported.
        if (text != item->Value()) item->OnValueChanged(text);
    }

private:
    OptionGrid* m_grid;
};

QPixmap Swatch(const QColor& colour) {
    QPixmap pixmap(20, 12);
    pixmap.fill(colour);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    // A one-pixel outline covers one pixel more than the width and height given, so 19 by 11
    // frames the full 20 by 12 pixmap.
    p.drawRect(0, 0, 19, 11);
    return pixmap;
}

}  // namespace

OptionGridCategory::OptionGridCategory(QTreeWidget* grid, int group, const QString& caption)
    : QTreeWidgetItem(grid), m_group(group) {
    setText(0, caption);
    QFont bold = font(0);
    bold.setBold(true);
    setFont(0, bold);
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // Spanning takes effect only for an item already in a tree view, which the base constructor
    // has seen to by taking the grid as parent.
    setFirstColumnSpanned(true);
    setBackground(0, QApplication::palette().color(QPalette::AlternateBase));
}

OptionGridItem::OptionGridItem(QTreeWidgetItem* parent, int id, const QString& caption, const QString& description)
    : QTreeWidgetItem(parent), m_id(id), m_caption(caption), m_description(description) {
    setText(0, caption);
    setToolTip(0, caption);
    UpdateLook();
}

OptionGrid* OptionGridItem::Grid() const { return qobject_cast<OptionGrid*>(treeWidget()); }

// Climbs to the top-level ancestor, so a sub-item, its row and the category's other rows all give
// the same group. A row with no category above it gives 0.
int OptionGridItem::Group() const {
    const QTreeWidgetItem* p = parent();
    while (p && p->parent()) p = p->parent();
    const auto* category = dynamic_cast<const OptionGridCategory*>(p);
    return category ? category->Id() : 0;
}

void OptionGridItem::SetDefault(const QString& text) { m_default = text; }

void OptionGridItem::SetValue(const QString& text) {
    // Stored before the cell is touched, because a changed cell emits itemChanged. When a check
    // row goes from False to True, OnItemChanged then finds box and value both True and does not
    // report the change a second time.
    m_value = text;
    ShowValue(m_value);
}

void OptionGridItem::OnValueChanged(const QString& text) {
    // The virtual setter runs first, so whoever receives the notification reads the normalised
    // value, not the text as typed.
    SetValue(text);
    if (OptionGrid* grid = Grid()) grid->Report(3, this);
}

void OptionGridItem::ShowValue(const QString& text) {
    if (m_check) {
        setText(kValueColumn, QString());
        setCheckState(kValueColumn, text == QLatin1String("True") ? Qt::Checked : Qt::Unchecked);
    } else {
        // An invalid variant removes the check box altogether; an unchecked state would still draw
        // an empty one beside the text.
        setData(kValueColumn, Qt::CheckStateRole, QVariant());
        setText(kValueColumn, text);
    }
}

void OptionGridItem::SetReadOnly(bool on) {
    m_readOnly = on;
    UpdateLook();
}

void OptionGridItem::SetDrawnAsCheck(bool on) {
    m_check = on;
    UpdateLook();
    ShowValue(m_value);
}

void OptionGridItem::UpdateLook() {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A row is either checkable or editable, never both, so a click on a check row toggles it and
    // opens no editor. Read-only rows get neither flag.
    if (!m_readOnly) f |= m_check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    setFlags(f);
    const QBrush brush = m_readOnly ? QBrush(QApplication::palette().color(QPalette::Disabled, QPalette::Text)) : QBrush();
    setForeground(0, brush);
    setForeground(kValueColumn, brush);
    if (m_button) m_button->setEnabled(!m_readOnly);
}

// The qualified call reaches the storing setter of the base; an unqualified one would enter this
// override again without end.
void GridItemNumber::SetValue(const QString& text) { OptionGridItem::SetValue(QString::number(LeadingInt(text))); }

// Both bounds are allowed values. With the range 0 to 100, 150 is stored as 100 and -5 as 0, so
// out-of-range input is clamped, not refused.
void GridItemRangeNumber::SetValue(const QString& text) {
    long v = LeadingInt(text);
    if (v > m_max)
        v = m_max;
    else if (v < m_min)
        v = m_min;
    OptionGridItem::SetValue(QString::number(v));
}

void GridItemBool::SetValue(const QString& text) {
    // "TRUE" becomes "True", and everything else, the empty text and "1" included, becomes
    // "False". ShowValue, setEditorData and WantsExpanded compare with the exact spelling "True"
    // and rely on this.
    const bool on = text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    OptionGridItem::SetValue(on ? QStringLiteral("True") : QStringLiteral("False"));
}

void GridItemExpandBool::SetValue(const QString& text) {
    GridItemBool::SetValue(text);
    // WantsExpanded reads m_value, so the value has to be set first.
    setExpanded(WantsExpanded());
}

CCustomItemColor::CCustomItemColor(QTreeWidgetItem* parent, int id, const QString& caption, const QColor& colour)
    : OptionGridItem(parent, id, caption, QString()) {
    SetColor(colour);
    SetDefault(m_value);
}

QString CCustomItemColor::ColorToText(const QColor& colour) {
    // Each component is padded to two digits, otherwise positions would shift: red 255, green 5,
    // blue 10 gives "FF050A".
    return QStringLiteral("%1%2%3")
        .arg(colour.red(), 2, 16, QLatin1Char('0'))
        .arg(colour.green(), 2, 16, QLatin1Char('0'))
        .arg(colour.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

QColor CCustomItemColor::TextToColor(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) i += 2;
    // A longer number wraps: only its lowest three bytes count anyway.
    std::uint32_t v = 0;
    for (; i < text.size(); ++i) {
        const int d = QChar(text[i]).isDigit() ? text[i].unicode() - u'0'
                      : (text[i] >= u'a' && text[i] <= u'f') ? text[i].unicode() - u'a' + 10
                      : (text[i] >= u'A' && text[i] <= u'F') ? text[i].unicode() - u'A' + 10
                                                             : -1;
        // isDigit also accepts digits of other scripts, for which the subtraction above gives no
        // usable value; the 0x7F test ends the number there.
        if (d < 0 || text[i].unicode() > 0x7F) break;
        v = v * 16 + std::uint32_t(d);
    }
    // "FF80" is 0x00FF80, so red 0, green 255, blue 128. "1FF8000" loses its leading 1 and gives
    // 255, 128, 0. "#FF0000" stops at the first character and gives black.
    return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
}

void CCustomItemColor::SetValue(const QString& text) { SetColor(TextToColor(text)); }

void CCustomItemColor::SetColor(const QColor& colour) {
    m_colour = colour;
    // Calls the base setter by name, since this class's SetValue itself leads back to SetColor.
    OptionGridItem::SetValue(ColorToText(colour));
    setIcon(kValueColumn, QIcon(Swatch(colour)));
}

void CCustomItemColor::OnInplaceButtonDown(QWidget* grid) {
    QColorDialog dialog(m_colour, grid);
    if (dialog.exec() != QDialog::Accepted) return;
    OnValueChanged(ColorToText(dialog.selectedColor()));
}

void CCustomItemFileBox::OnInplaceButtonDown(QWidget* grid) {
    // The dialog starts from the current value. A cancelled dialog returns an empty path, which
    // leaves the value alone and reports nothing.
    const QString path = QFileDialog::getOpenFileName(grid, QString(), Value());
    if (path.isEmpty()) return;
    OnValueChanged(path);
    if (grid) grid->update();
}

OptionGrid::OptionGrid(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(3);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setIconSize(QSize(20, 12));
    setItemDelegate(new OptionGridDelegate(this));
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed);
    // The last column holds only the buttons and stays 24 pixels wide; the value column takes up
    // the spare width instead.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Interactive);
    header()->setSectionResizeMode(1, QHeaderView::Stretch);
    header()->setSectionResizeMode(2, QHeaderView::Fixed);
    header()->resizeSection(0, 330);
    header()->resizeSection(2, 24);
    connect(this, &QTreeWidget::itemChanged, this, &OptionGrid::OnItemChanged);
    // The user cannot fold an expanding switch; its value decides.
    auto keep = [this](QTreeWidgetItem* item) {
        // Other rows fail the cast and fold freely. If the user folds a row whose value wants it
        // open, setExpanded opens it again; that emits the opposite signal and enters this lambda
        // once more, where m_reverting makes it return.
        auto* expand = dynamic_cast<GridItemExpandBool*>(item);
        if (!expand || m_reverting || expand->isExpanded() == expand->WantsExpanded()) return;
        m_reverting = true;
        expand->setExpanded(expand->WantsExpanded());
        m_reverting = false;
    };
    connect(this, &QTreeWidget::itemExpanded, this, keep);
    connect(this, &QTreeWidget::itemCollapsed, this, keep);
}

OptionGridCategory* OptionGrid::Category(int group) const {
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (auto* c = dynamic_cast<OptionGridCategory*>(topLevelItem(i)); c && c->Id() == group) return c;
    return nullptr;
}

OptionGridItem* OptionGrid::Item(int group, int item, int sub) const {
    OptionGridCategory* category = Category(group);
    if (!category) return nullptr;
    for (int i = 0; i < category->childCount(); ++i) {
        auto* row = dynamic_cast<OptionGridItem*>(category->child(i));
        if (!row || row->Id() != item) continue;
        // A sub of 0 means the row itself, so a sub-item can be found only under a non-zero id.
        if (sub == 0) return row;
        for (int j = 0; j < row->childCount(); ++j)
            if (auto* s = dynamic_cast<OptionGridItem*>(row->child(j)); s && s->Id() == sub) return s;
        return nullptr;
    }
    return nullptr;
}

OptionGridItem* OptionGrid::ItemAt(const QModelIndex& index) const {
    // Null for a category row as well as for an invalid index, so callers have to test the result.
    return dynamic_cast<OptionGridItem*>(itemFromIndex(index));
}

void OptionGrid::AttachButton(OptionGridItem* item) {
    // A second call for the same row keeps the button it already has.
    if (!item->HasButton() || item->Button()) return;
    auto* button = new QToolButton(this);
    button->setText(QStringLiteral("…"));
    button->setAutoRaise(true);
    item->SetButton(button);
    setItemWidget(item, kButtonColumn, button);
    // UpdateLook can only switch a button that exists, so a row made read-only earlier needs its
    // state applied here.
    button->setEnabled(!item->IsReadOnly());
    connect(button, &QToolButton::clicked, this, [this, item] {
        if (item->IsReadOnly()) return;
        setCurrentItem(item);
        // A non-zero id, such as 100 for a font row, passes the press on as notification 5. With
        // id 0 the row opens its own dialog.
        if (item->ButtonId() != 0)
            Report(5, item);
        else
            item->OnInplaceButtonDown(this);
    });
}

void OptionGrid::Report(int code, OptionGridItem* item) { emit notify(code, item, item ? item->ButtonId() : 0); }

void OptionGrid::OnItemChanged(QTreeWidgetItem* changed, int column) {
    auto* item = dynamic_cast<OptionGridItem*>(changed);
    if (!item || column != kValueColumn || !item->IsDrawnAsCheck()) return;
    const QString now = item->checkState(kValueColumn) == Qt::Checked ? QStringLiteral("True") : QStringLiteral("False");
    // Display changes made by SetValue arrive here too. Once the box agrees with the stored value
    // there is nothing to do, which also ends the recursion started by OnValueChanged below.
    if (now == item->Value()) return;
    if (item->IsReadOnly())
        item->SetValue(item->Value());
    else
        item->OnValueChanged(now);
}

OptionGridItem* MakeGridItem(QTreeWidgetItem* parent, const OptionEntry& entry) {
    // Sub-items carry their sub id and rows their item id, the ids OptionGrid::Item compares at
    // each level.
    const int id = entry.key.sub ? entry.key.sub : entry.key.item;
    const QString caption = GridCaption(entry);
    const QString description = entry.description ? LoadOptionText(unsigned(entry.description)) : QString();
    OptionGridItem* item = nullptr;
    switch (entry.kind) {
        case OptionKind::Information:
        case OptionKind::Text:
            item = new OptionGridItem(parent, id, caption, description);
            break;
        case OptionKind::Path:
            item = new CCustomItemFileBox(parent, id, caption, description);
            break;
        case OptionKind::Number:
            item = new GridItemNumber(parent, id, caption, description);
            break;
        case OptionKind::RangeNumber: {
            auto* range = new GridItemRangeNumber(parent, id, caption, description);
            // The range must be in place before the SetValue below, which clamps the default to
            // it.
            range->SetRange(0, 100);
            item = range;
            break;
        }
        case OptionKind::Switch:
            item = new GridItemBool(parent, id, caption, description);
            break;
        case OptionKind::CheckSwitch:
            item = new GridItemBool(parent, id, caption, description);
            item->SetDrawnAsCheck(true);
            break;
        case OptionKind::ExpandSwitch:
            item = new GridItemExpandBool(parent, id, caption, description);
            item->SetDrawnAsCheck(entry.drawnAsCheck);
            // The value alone decides whether the row is open, so no fold arrow is offered.
            item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
            break;
        case OptionKind::Font:
            item = new GridItemFont(parent, id, caption, description);
            break;
        case OptionKind::Colour:
            // Returns early because the constructor has already set both value and default.
            return new CCustomItemColor(parent, id, caption, CCustomItemColor::TextToColor(entry.defaultValue));
    }
    item->SetValue(entry.defaultValue);
    // The default is read back after normalising, so a range row whose entry says 150 has 100 as
    // both value and default.
    item->SetDefault(item->Value());
    if (entry.kind == OptionKind::Information) item->SetReadOnly(true);
    return item;
}
