// Report-style list controls: hiding and showing columns from the header's
// menu, a focused cell with type-ahead search, and the pressed cell for an
// owner's context menu.
#pragma once

#include <QTreeView>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QMenu;

class CListCtrl_Column_Picker : public QTreeWidget {
    Q_OBJECT
public:
    explicit CListCtrl_Column_Picker(QWidget* parent = nullptr);

    struct ColumnState {
        bool visible = true;
        int width = 0;     // width to restore when shown again
        int position = -1; // display place when last hidden
    };

    // Column titles; the states follow the header.
    void SetColumns(const QStringList& titles);
    bool ShowColumn(int column, bool show);
    bool IsColumnVisible(int column) const;
    // Refused (false) for a hidden column.
    bool SetColumnWidth(int column, int width);
    void AutoSizeColumn(int column);  // -1: every column
    const std::vector<ColumnState>& States() const { return m_states; }

    // The header's column menu; the chooser replaces the modal menu in tests
    // and returns the chosen column or -1.
    void ShowHeaderMenu(const QPoint& headerPos);
    using MenuChooser = std::function<int(QMenu* menu)>;
    void SetMenuChooser(MenuChooser chooser) { m_chooser = std::move(chooser); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SyncStates();
    std::vector<ColumnState> m_states;
    MenuChooser m_chooser;
    bool m_guard = false;
};

// For the dialogs that hide columns when they open.
bool ShowListColumn(CListCtrl_Column_Picker* list, int column, bool show);

class CListCtrl_CellNav : public CListCtrl_Column_Picker {
    Q_OBJECT
public:
    explicit CListCtrl_CellNav(QWidget* parent = nullptr);

    int FocusColumn() const { return m_focusColumn; }
    void SetFocusCell(int column);
    void MoveFocusCell(bool right);
    int ClickedRow() const { return m_clickedRow; }
    bool RowClicked() const { return m_rowClicked; }

    // Seconds since some fixed time; tests inject their own clock.
    using Clock = std::function<std::int64_t()>;
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // The form of a cell text compared with a typed text of n characters.
    static QString TypeAheadForm(const QString& cell, int n);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool TypeAhead(QChar ch);
    int m_focusColumn = -1;
    int m_clickedRow = -1;
    bool m_rowClicked = false;
    QString m_typed;
    std::int64_t m_lastKey = 0;
    int m_lastColumn = -1;
    int m_lastRow = -1;
    Clock m_clock;
};

// The owner-data twin of CListCtrl_CellNav: no items, only a row count and
// texts asked for the rows that are drawn, so a list of any length costs
// only its visible rows.
class CListCtrl_CellNavData : public QTreeView {
    Q_OBJECT
public:
    using TextSource = std::function<QString(int row, int column)>;
    explicit CListCtrl_CellNavData(QWidget* parent = nullptr);

    void SetColumns(const QStringList& titles, int width);
    void SetTextSource(TextSource source);
    // Like an owner-data list's item count: the rows are asked for again.
    void SetItemCount(int rows);
    int ItemCount() const;
    QString CellText(int row, int column) const;
    bool ShowColumn(int column, bool show);
    // The header's column menu, as the column picker's.
    void ShowHeaderMenu(const QPoint& headerPos);
    void SetMenuChooser(CListCtrl_Column_Picker::MenuChooser chooser) { m_chooser = std::move(chooser); }

    // Selected rows in row order.
    std::vector<int> SelectedRows() const;
    void SelectRow(int row, bool only = true);

    // The cell of the last right click on a row; cleared by the owner.
    int ClickedRow() const { return m_clickedRow; }
    int ClickedColumn() const { return m_clickedColumn; }
    bool RowClicked() const { return m_rowClicked; }
    void ClearClick() {
        m_rowClicked = false;
        m_clickedRow = m_clickedColumn = -1;
    }

signals:
    // After a right click on a row was recorded.
    void RightClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    class Model;
    Model* m_model = nullptr;
    CListCtrl_Column_Picker::MenuChooser m_chooser;
    int m_clickedRow = -1;
    int m_clickedColumn = -1;
    bool m_rowClicked = false;
};

bool ShowListColumn(CListCtrl_CellNavData* list, int column, bool show);

class CListCtrl_CallRelation : public CListCtrl_Column_Picker {
    Q_OBJECT
public:
    explicit CListCtrl_CallRelation(QWidget* parent = nullptr);
    int m_nClickedColumn = -1;
    int m_nClickedRow = -1;
    int m_bLeftClick = 0;
    int m_bRightClick = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
