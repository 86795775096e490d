// The options dialog: a view of the option store's table in a property
// grid, narrowed by a section tree and by part of a caption. OK applies the
// grid to the table and announces the changed keys (notification 0).
#pragma once

#include "project/option_catalogue.h"
#include "core/zep_subject.h"
#include "core/zep_view.h"

class CHistoryComboBox;
class OptionGrid;
class OptionGridItem;
class QLabel;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

class CProjectTestDlg : public ZEPDialogBase {
    Q_OBJECT
public:
    explicit CProjectTestDlg(QWidget* parent = nullptr);
    ~CProjectTestDlg() override;

    // The table into the grid, the availability and visibility rules, shown.
    void ShowDialog();
    void SetGridItemValue(const OptionId& key, const QString& text);
    void ApplyTableToGrid();
    // A table of the grid's values.
    OptionTable SnapshotGrid() const;
    ZepOptionKeyList CollectChangedOptions(const OptionTable& snapshot) const;
    void ApplyReadOnlyRules();
    // Writes the target texts and applies the availability rules; the
    // number of categories.
    int RefreshBuildInfo();

    OptionGrid* Grid() const { return m_grid; }
    QTreeWidget* SectionTree() const { return m_tree; }
    CHistoryComboBox* FilterBox() const { return m_filter; }
    QLabel* HelpPane() const { return m_help; }
    QPushButton* SaveDefaultButton() const { return m_saveDefault; }
    QPushButton* ResetColorButton() const { return m_resetColour; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void accept() override;

private:
    void BuildTree();
    void BuildGrid();
    void OnGridNotify(int code, OptionGridItem* item, int buttonId);
    void OnSectionChanged(QTreeWidgetItem* node);
    void ApplyFilter(const QString& text);
    void ApplyVisibility820();
    bool Is820Hidden() const;
    void ShowCategory(QTreeWidgetItem* category, bool show);
    void OnSaveDefault();
    void OnResetColors();
    void RunFontDialog(OptionGridItem* item);
    void ShowHelp(OptionGridItem* item);

    OptionGrid* m_grid = nullptr;
    QSplitter* m_split = nullptr;
    QLabel* m_help = nullptr;
    QTreeWidget* m_tree = nullptr;
    CHistoryComboBox* m_filter = nullptr;
    QPushButton* m_saveDefault = nullptr;
    QPushButton* m_resetColour = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QString m_filterText;
};
