// Rows of the options grid, one class per kind of value. Every row keeps its
// value as text, as the option table and the files do; each kind's value
// setter turns what it is given into the text it shows.
#pragma once

#include "project/option_catalogue.h"

#include <QColor>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

class QToolButton;

class OptionGrid;

// A category: one group of options.
class OptionGridCategory : public QTreeWidgetItem {
public:
    OptionGridCategory(QTreeWidget* grid, int group, const QString& caption);
    int Id() const { return m_group; }

private:
    int m_group;
};

// A plain text row; the base of every kind.
class OptionGridItem : public QTreeWidgetItem {
public:
    OptionGridItem(QTreeWidgetItem* parent, int id, const QString& caption, const QString& description);
    ~OptionGridItem() override = default;

    int Id() const { return m_id; }
    const QString& Caption() const { return m_caption; }
    const QString& Description() const { return m_description; }
    const QString& Value() const { return m_value; }
    const QString& DefaultValue() const { return m_default; }
    // The default is what the first value became.
    void SetDefault(const QString& text);
    void ResetToDefault() { SetValue(m_default); }

    // The item's own value setter.
    virtual void SetValue(const QString& text);
    // A value chosen by the user: set, then reported by the grid.
    void OnValueChanged(const QString& text);

    void SetReadOnly(bool on);
    bool IsReadOnly() const { return m_readOnly; }
    // Drawn as a check box instead of a True/False text.
    void SetDrawnAsCheck(bool on);
    bool IsDrawnAsCheck() const { return m_check; }
    // Text and True/False rows are edited in place.
    virtual bool IsSwitch() const { return false; }
    // An in-place button beside the value.
    virtual bool HasButton() const { return false; }
    virtual int ButtonId() const { return 0; }
    virtual void OnInplaceButtonDown(QWidget* /*grid*/) {}

    OptionGrid* Grid() const;
    // Group of the category this row belongs to.
    int Group() const;
    QToolButton* Button() const { return m_button; }
    void SetButton(QToolButton* button) { m_button = button; }

protected:
    // Shows the text (or the check state) in the value column.
    void ShowValue(const QString& text);
    void UpdateLook();

    QString m_value;

private:
    int m_id;
    QString m_caption;
    QString m_description;
    QString m_default;
    bool m_readOnly = false;
    bool m_check = false;
    QToolButton* m_button = nullptr;
};

// The grid's number row: a decimal integer.
class GridItemNumber : public OptionGridItem {
public:
    using OptionGridItem::OptionGridItem;
    void SetValue(const QString& text) override;
};

class GridItemRangeNumber : public GridItemNumber {
public:
    using GridItemNumber::GridItemNumber;
    void SetRange(int minimum, int maximum) {
        m_min = minimum;
        m_max = maximum;
    }
    void SetValue(const QString& text) override;

private:
    int m_max = 100;
    int m_min = 0;
};

// The grid's True/False row.
class GridItemBool : public OptionGridItem {
public:
    using OptionGridItem::OptionGridItem;
    bool IsSwitch() const override { return true; }
    void SetValue(const QString& text) override;
};

// A switch whose sub-items show while it is on.
class GridItemExpandBool : public GridItemBool {
public:
    GridItemExpandBool(QTreeWidgetItem* parent, int id, const QString& caption, const QString& description,
                       int expandOn = 1)
        : GridItemBool(parent, id, caption, description), m_expandOn(expandOn) {}
    void SetValue(const QString& text) override;
    // Whether the rule wants the sub-items shown.
    bool WantsExpanded() const { return (m_value == QLatin1String("True")) == (m_expandOn == 1); }

private:
    int m_expandOn;
};

// Six upper-case hexadecimal digits RRGGBB.
class CCustomItemColor : public OptionGridItem {
public:
    CCustomItemColor(QTreeWidgetItem* parent, int id, const QString& caption, const QColor& colour);
    void SetValue(const QString& text) override;
    void SetColor(const QColor& colour);
    QColor Color() const { return m_colour; }
    bool HasButton() const override { return true; }
    void OnInplaceButtonDown(QWidget* grid) override;

    static QString ColorToText(const QColor& colour);
    // The text read as one hexadecimal number; its lowest three bytes give
    // red, green and blue; no leading hex digit gives black.
    static QColor TextToColor(const QString& text);

private:
    QColor m_colour;
};

// A path typed or chosen with the file dialog.
class CCustomItemFileBox : public OptionGridItem {
public:
    using OptionGridItem::OptionGridItem;
    bool HasButton() const override { return true; }
    void OnInplaceButtonDown(QWidget* grid) override;
};

// A font option: text with a browse button whose press the dialog handles.
class GridItemFont : public OptionGridItem {
public:
    using OptionGridItem::OptionGridItem;
    bool HasButton() const override { return true; }
    int ButtonId() const override { return 100; }
};

// The property grid: categories, their rows and the rows' sub-items, a
// caption column, a value column and a column of in-place buttons.
class OptionGrid : public QTreeWidget {
    Q_OBJECT
public:
    explicit OptionGrid(QWidget* parent = nullptr);

    OptionGridCategory* Category(int group) const;
    OptionGridItem* Item(int group, int item, int sub = 0) const;
    // The in-place button of a row, made once the row is in the grid.
    void AttachButton(OptionGridItem* item);
    OptionGridItem* ItemAt(const QModelIndex& index) const;

    // The grid's notifications: 3 and 4 a changed value, 5 a pressed button.
    void Report(int code, OptionGridItem* item);

signals:
    void notify(int code, OptionGridItem* item, int buttonId);

private:
    void OnItemChanged(QTreeWidgetItem* item, int column);
    bool m_reverting = false;
};

// The row of a catalogue entry, added as the last child of its parent.
OptionGridItem* MakeGridItem(QTreeWidgetItem* parent, const OptionEntry& entry);
