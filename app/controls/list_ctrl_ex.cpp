#include "controls/list_ctrl_ex.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <ctime>

CListCtrl_Column_Picker::CListCtrl_Column_Picker(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setAllColumnsShowFocus(true);
    setUniformRowHeights(true);
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header(), &QHeaderView::customContextMenuRequested, this, &CListCtrl_Column_Picker::ShowHeaderMenu);
    connect(header(), &QHeaderView::sectionHandleDoubleClicked, this, &CListCtrl_Column_Picker::AutoSizeColumn);
    // A hidden column keeps width 0: the user cannot drag it open.
    connect(header(), &QHeaderView::sectionResized, this, [this](int c, int, int size) {
        if (m_guard || c < 0 || c >= int(m_states.size()) || m_states[std::size_t(c)].visible || size == 0) return;
        m_guard = true;
        header()->resizeSection(c, 0);
        header()->hideSection(c);
        m_guard = false;
    });
}

void CListCtrl_Column_Picker::SetColumns(const QStringList& titles) {
    setColumnCount(int(titles.size()));
    setHeaderLabels(titles);
    SyncStates();
}

void CListCtrl_Column_Picker::SyncStates() {
    while (int(m_states.size()) < columnCount()) m_states.push_back({});
    while (int(m_states.size()) > columnCount()) m_states.pop_back();
}

bool CListCtrl_Column_Picker::IsColumnVisible(int c) const {
    return c >= 0 && c < int(m_states.size()) && m_states[std::size_t(c)].visible;
}

bool CListCtrl_Column_Picker::ShowColumn(int c, bool show) {
    SyncStates();
    if (c < 0 || c >= int(m_states.size())) return false;
    ColumnState& s = m_states[std::size_t(c)];
    if (!show) {
        int visible = 0;
        for (const auto& st : m_states) visible += st.visible ? 1 : 0;
        if (visible <= 1 || !s.visible) return false;
        const int width = header()->sectionSize(c);
        s.position = header()->visualIndex(c);
        s.visible = false;
        if (width > 0) s.width = width;
        m_guard = true;
        header()->hideSection(c);
        m_guard = false;
    } else {
        if (s.visible) return true;
        s.visible = true;
        m_guard = true;
        header()->showSection(c);
        header()->resizeSection(c, s.width > 0 ? s.width : header()->defaultSectionSize());
        m_guard = false;
    }
    viewport()->update();
    return true;
}

bool CListCtrl_Column_Picker::SetColumnWidth(int c, int width) {
    if (!IsColumnVisible(c)) return false;
    header()->resizeSection(c, width);
    return true;
}

void CListCtrl_Column_Picker::AutoSizeColumn(int c) {
    for (int i = 0; i < columnCount(); ++i)
        if ((c < 0 || i == c) && IsColumnVisible(i)) resizeColumnToContents(i);
}

namespace {

// The header's column menu: every column but the first, ticked when shown;
// the chosen column or -1. A column without a title has no item.
int ChooseHeaderColumn(QHeaderView* header, const QPoint& pos, int columns, const std::function<QString(int)>& title,
                       const std::function<bool(int)>& visible, const CListCtrl_Column_Picker::MenuChooser& chooser) {
    if (!header->rect().contains(pos)) return -1;
    QMenu menu;
    for (int c = 1; c < columns; ++c) {
        const QString text = title(c);
        if (text.trimmed().isEmpty()) continue;
        QAction* a = menu.addAction(text);
        a->setData(c);
        a->setCheckable(true);
        a->setChecked(visible(c));
    }
    int chosen = -1;
    if (chooser)
        chosen = chooser(&menu);
    else if (QAction* a = menu.exec(header->mapToGlobal(pos)))
        chosen = a->data().toInt();
    return chosen >= 0 && chosen < columns ? chosen : -1;
}

}  // namespace

void CListCtrl_Column_Picker::ShowHeaderMenu(const QPoint& pos) {
    const int chosen = ChooseHeaderColumn(
        header(), pos, columnCount(), [this](int c) { return headerItem()->text(c); },
        [this](int c) { return IsColumnVisible(c); }, m_chooser);
    if (chosen >= 0) ShowColumn(chosen, !IsColumnVisible(chosen));
}

void CListCtrl_Column_Picker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Plus && (event->modifiers() & Qt::ControlModifier) &&
        (event->modifiers() & Qt::KeypadModifier)) {
        AutoSizeColumn(-1);
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

bool ShowListColumn(CListCtrl_Column_Picker* list, int column, bool show) {
    return list && list->ShowColumn(column, show);
}

CListCtrl_CellNav::CListCtrl_CellNav(QWidget* parent) : CListCtrl_Column_Picker(parent) {
    m_clock = [] { return std::int64_t(std::time(nullptr)); };
}

void CListCtrl_CellNav::SetFocusCell(int column) {
    m_focusColumn = column;
    if (currentItem()) viewport()->update(visualItemRect(currentItem()));
}

void CListCtrl_CellNav::MoveFocusCell(bool right) {
    if (topLevelItemCount() == 0) {
        m_focusColumn = -1;
        return;
    }
    QHeaderView* h = header();
    if (m_focusColumn >= 0) {
        int p = h->visualIndex(m_focusColumn);
        p += right ? 1 : -1;
        // Hidden columns are passed over.
        while (p >= 0 && p < columnCount() && h->isSectionHidden(h->logicalIndex(p))) p += right ? 1 : -1;
        if (p >= 0 && p < columnCount())
            m_focusColumn = h->logicalIndex(p);
        else if (!right)
            m_focusColumn = -1;
    } else if (right) {
        int p = 0;
        while (p < columnCount() && h->isSectionHidden(h->logicalIndex(p))) ++p;
        if (p < columnCount()) m_focusColumn = h->logicalIndex(p);
    }
    if (m_focusColumn >= 0 && currentItem()) scrollToItem(currentItem());
    if (m_focusColumn >= 0) {
        const int left = h->sectionViewportPosition(m_focusColumn);
        const int width = h->sectionSize(m_focusColumn);
        const int client = viewport()->width();
        QScrollBar* bar = horizontalScrollBar();
        if (width <= client && left >= 0) {
            if (left + width > client) bar->setValue(bar->value() + left + width - client);
        } else {
            bar->setValue(bar->value() + left);
        }
    }
    SetFocusCell(m_focusColumn);
}

QString CListCtrl_CellNav::TypeAheadForm(const QString& cell, int n) {
    if (cell.size() <= n) return cell;
    const qsizetype slash = cell.lastIndexOf(u'\\');
    const QString tail = slash < 0 ? cell : cell.mid(slash);
    const qsizetype lead = n - 3 - tail.size();
    if (slash < 0 || lead < 0) return QStringLiteral("...") + tail;
    return cell.left(lead) + QStringLiteral("...") + tail;
}

bool CListCtrl_CellNav::TypeAhead(QChar ch) {
    const int row = currentItem() ? indexOfTopLevelItem(currentItem()) : -1;
    const std::int64_t now = m_clock();
    if ((!m_typed.isEmpty() && now - m_lastKey >= 2) || m_focusColumn != m_lastColumn || row != m_lastRow)
        m_typed.clear();
    // The row the search starts from counts as its place too: otherwise a
    // text that has not matched yet would restart with every character.
    m_lastColumn = m_focusColumn;
    m_lastRow = row;
    m_lastKey = now;
    if (!(m_typed.size() == 1 && m_typed[0] == ch)) m_typed += ch;
    const int count = topLevelItemCount();
    std::vector<int> order;
    if (row < 0) {
        for (int i = 1; i < count; ++i) order.push_back(i);
    } else {
        for (int i = row + 1; i < count; ++i) order.push_back(i);
        for (int i = 0; i < row; ++i) order.push_back(i);
    }
    const int n = int(m_typed.size());
    for (int i : order) {
        const QString cell = topLevelItem(i)->text(m_focusColumn);
        if (cell.size() < n) continue;
        if (TypeAheadForm(cell, n).compare(m_typed, Qt::CaseInsensitive) != 0) continue;
        clearSelection();
        setCurrentItem(topLevelItem(i));
        topLevelItem(i)->setSelected(true);
        scrollToItem(topLevelItem(i), QAbstractItemView::EnsureVisible);
        m_lastRow = i;
        return true;
    }
    return false;
}

void CListCtrl_CellNav::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        MoveFocusCell(event->key() == Qt::Key_Right);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier &&
        selectionMode() != QAbstractItemView::SingleSelection) {
        selectAll();
    }
    const QString text = event->text();
    if (m_focusColumn >= 1 && text.size() == 1 && text[0].isPrint() && !(event->modifiers() & Qt::ControlModifier)) {
        TypeAhead(text[0]);
        event->accept();
        return;
    }
    CListCtrl_Column_Picker::keyPressEvent(event);
}

void CListCtrl_CellNav::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(p);
    const int column = columnAt(p.x());
    if (event->button() == Qt::RightButton) {
        if (!item) {
            m_rowClicked = false;
            CListCtrl_Column_Picker::mousePressEvent(event);
            return;
        }
        m_focusColumn = column;
        m_clickedRow = indexOfTopLevelItem(item);
        m_rowClicked = true;
        SetFocusCell(m_focusColumn);
        CListCtrl_Column_Picker::mousePressEvent(event);
        return;
    }
    m_focusColumn = item ? column : -1;
    CListCtrl_Column_Picker::mousePressEvent(event);
    SetFocusCell(m_focusColumn);
}

CListCtrl_CallRelation::CListCtrl_CallRelation(QWidget* parent) : CListCtrl_Column_Picker(parent) {}

void CListCtrl_CallRelation::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(p);
    int& flag = event->button() == Qt::RightButton ? m_bRightClick : m_bLeftClick;
    if (!item) {
        flag = 0;
    } else {
        m_nClickedRow = indexOfTopLevelItem(item);
        m_nClickedColumn = columnAt(p.x());
        flag = 1;
    }
    CListCtrl_Column_Picker::mousePressEvent(event);
}

class CListCtrl_CellNavData::Model : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(titles.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || !source) return {};
        return source(index.row(), index.column());
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= int(titles.size())) return {};
        return titles[section];
    }
    void Reset(int count) {
        beginResetModel();
        rows = count;
        endResetModel();
    }
    void SetTitles(const QStringList& t) {
        beginResetModel();
        titles = t;
        endResetModel();
    }
    QStringList titles;
    TextSource source;
    int rows = 0;
};

CListCtrl_CellNavData::CListCtrl_CellNavData(QWidget* parent) : QTreeView(parent), m_model(new Model(this)) {
    setModel(m_model);
    setRootIsDecorated(false);
    setAllColumnsShowFocus(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setStretchLastSection(false);
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header(), &QHeaderView::customContextMenuRequested, this, &CListCtrl_CellNavData::ShowHeaderMenu);
}

void CListCtrl_CellNavData::ShowHeaderMenu(const QPoint& pos) {
    const int chosen = ChooseHeaderColumn(
        header(), pos, int(m_model->titles.size()), [this](int c) { return m_model->titles[c]; },
        [this](int c) { return !header()->isSectionHidden(c); }, m_chooser);
    if (chosen >= 0) ShowColumn(chosen, header()->isSectionHidden(chosen));
}

void CListCtrl_CellNavData::SetColumns(const QStringList& titles, int width) {
    m_model->SetTitles(titles);
    for (int c = 0; c < int(titles.size()); ++c) header()->resizeSection(c, width);
}

void CListCtrl_CellNavData::SetTextSource(TextSource source) { m_model->source = std::move(source); }

void CListCtrl_CellNavData::SetItemCount(int rows) { m_model->Reset(rows); }

int CListCtrl_CellNavData::ItemCount() const { return m_model->rows; }

QString CListCtrl_CellNavData::CellText(int row, int column) const {
    if (row < 0 || row >= m_model->rows || column < 0 || !m_model->source) return {};
    return m_model->source(row, column);
}

bool CListCtrl_CellNavData::ShowColumn(int column, bool show) {
    if (column < 0 || column >= int(m_model->titles.size())) return false;
    header()->setSectionHidden(column, !show);
    return true;
}

std::vector<int> CListCtrl_CellNavData::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CListCtrl_CellNavData::SelectRow(int row, bool only) {
    if (row < 0 || row >= m_model->rows) return;
    const QModelIndex index = m_model->index(row, 0);
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    if (only) flags |= QItemSelectionModel::Clear;
    selectionModel()->setCurrentIndex(index, flags);
    scrollTo(index);
}

void CListCtrl_CellNavData::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        m_rowClicked = index.isValid();
        m_clickedRow = index.isValid() ? index.row() : -1;
        m_clickedColumn = index.isValid() ? index.column() : -1;
    }
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::RightButton && m_rowClicked) emit RightClicked();
}

bool ShowListColumn(CListCtrl_CellNavData* list, int column, bool show) { return list && list->ShowColumn(column, show); }
