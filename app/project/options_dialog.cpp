/*
 * Shows the option table as a property grid, narrowed by a section tree and a caption filter, and
 * writes edits back on OK. Edits stay in the grid until accept() takes a snapshot, compares it
 * with the store, replaces the store's table and announces the changed keys. The section choice
 * decides which categories show, and the filter then hides rows inside them. Each step that shows
 * rows also tests row 820 of group 176, which is hidden while item 180 is "False". ShowDialog
 * refills the grid, so edits that were not applied are lost at the next showing.
 */
#include "project/options_dialog.h"

#include "controls/font_dialog.h"
#include "controls/history.h"
#include "framework/icon_registry.h"
#include "logging/log.h"
#include "project/grid_items.h"
#include "project/option_file.h"
#include "project/project_manager.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "zp_program.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <new>

namespace {

constexpr int kHelpPaneHeight = 116;
// The groups that OnResetColors puts back to their defaults.
constexpr int kColourGroups[] = {182, 187, 197, 198, 199, 200, 215};

// The help pane starts 116 pixels high; the splitter resizes it.
class HelpFrame : public QFrame {
public:
    explicit HelpFrame(QWidget* parent) : QFrame(parent) {}
    QSize sizeHint() const override { return {QFrame::sizeHint().width(), kHelpPaneHeight}; }
};

// Takes the first main window found among the top-level widgets; RunFontDialog uses its resolution
// for both size conversions.
QWidget* MainWindowOr(QWidget* fallback) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w)) return w;
    return fallback;
}

// Calls f with a null third argument for an item, then once for each of its sub-items. The casts
// rely on the grid holding categories at the top and option rows on the two levels below. Hidden
// rows are visited too, so a snapshot does not depend on the section or filter in force.
template <typename F>
void ForEachRow(OptionGrid* grid, F&& f) {
    for (int c = 0; c < grid->topLevelItemCount(); ++c) {
        auto* category = static_cast<OptionGridCategory*>(grid->topLevelItem(c));
        for (int i = 0; i < category->childCount(); ++i) {
            auto* item = static_cast<OptionGridItem*>(category->child(i));
            f(category->Id(), item, nullptr);
            for (int s = 0; s < item->childCount(); ++s) f(category->Id(), item, static_cast<OptionGridItem*>(item->child(s)));
        }
    }
}

// Null is accepted, so a lookup that finds no row can be passed straight in.
void SetReadOnlyWithSubItems(OptionGridItem* item, bool on) {
    if (!item) return;
    item->SetReadOnly(on);
    for (int s = 0; s < item->childCount(); ++s) static_cast<OptionGridItem*>(item->child(s))->SetReadOnly(on);
}

}  // namespace

CProjectTestDlg::CProjectTestDlg(QWidget* parent) : ZEPDialogBase(310, parent) {
    setWindowTitle(QStringLiteral("オプション設定"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setModal(false);
    if (HasZepIcon(128)) setWindowIcon(ZepIcon(128));

    m_split = new QSplitter(Qt::Vertical, this);
    m_grid = new OptionGrid(m_split);
    m_grid->setObjectName(QStringLiteral("1001"));
    auto* helpFrame = new HelpFrame(m_split);
    helpFrame->setFrameShape(QFrame::StyledPanel);
    auto* helpLayout = new QVBoxLayout(helpFrame);
    auto* helpTitle = new QLabel(helpFrame);
    helpTitle->setObjectName(QStringLiteral("helpTitle"));
    QFont bold = helpTitle->font();
    bold.setBold(true);
    helpTitle->setFont(bold);
    m_help = new QLabel(helpFrame);
    m_help->setObjectName(QStringLiteral("helpText"));
    m_help->setWordWrap(true);
    m_help->setTextFormat(Qt::PlainText);
    m_help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    helpLayout->addWidget(helpTitle);
    helpLayout->addWidget(m_help, 1);
    // Extra height goes to the grid; the help pane keeps its own until the user drags the
    // splitter.
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 0);
    m_split->setChildrenCollapsible(false);

    auto* right = new QVBoxLayout;
    auto* categoryLabel = new QLabel(QStringLiteral("カテゴリで絞り込む"), this);
    categoryLabel->setObjectName(QStringLiteral("1003"));
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("1097"));
    m_tree->setHeaderHidden(true);
    m_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* filterLabel = new QLabel(QStringLiteral("項目名で絞り込む"), this);
    filterLabel->setObjectName(QStringLiteral("1089"));
    m_filter = new CHistoryComboBox(QStringLiteral("CProjectTestDlg::m_cComboFilterItem"), false, this, true);
    m_filter->setObjectName(QStringLiteral("1002"));
    m_saveDefault = new QPushButton(QStringLiteral("既定値として保存"), this);
    m_saveDefault->setObjectName(QStringLiteral("1023"));
    m_resetColour = new QPushButton(QStringLiteral("項目色を初期値に戻す"), this);
    m_resetColour->setObjectName(QStringLiteral("1010"));
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    for (QWidget* w : {static_cast<QWidget*>(m_tree), static_cast<QWidget*>(m_filter)}) w->setFixedWidth(190);
    right->addWidget(categoryLabel);
    right->addWidget(m_tree, 1);
    right->addWidget(filterLabel);
    right->addWidget(m_filter);
    right->addWidget(m_saveDefault);
    right->addWidget(m_resetColour);
    right->addSpacing(24);
    right->addWidget(m_ok);
    right->addWidget(m_cancel);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_split, 1);
    layout->addLayout(right);

    BuildTree();
    // When memory runs out the constructor logs it and goes on with the rows made so far.
    // SnapshotGrid then leaves the defaults for keys without a row.
    try {
        BuildGrid();
    } catch (const std::bad_alloc&) {
        WriteLog("CMemoryException at func[%s] line[%d]", "CProjectTestDlg::OnInitDialog", 419);
    }
    ApplyReadOnlyRules();
    SetHelpContextId(647);
    ApplyTableToGrid();

    // Connected after building and filling, so BuildTree's setCurrentItem and the first values run
    // none of these handlers.
    connect(m_grid, &OptionGrid::notify, this, &CProjectTestDlg::OnGridNotify);
    // The cast gives null when there is no current row or it is no option row; ShowHelp then
    // clears the pane.
    connect(m_grid, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { ShowHelp(dynamic_cast<OptionGridItem*>(current)); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) { OnSectionChanged(current); });
    connect(m_filter, &QComboBox::editTextChanged, this, [this](const QString& text) { ApplyFilter(text); });
    // Picking the entry already shown changes no text but still raises activated, so the filter is
    // applied again.
    connect(m_filter, &QComboBox::activated, this, [this](int index) { ApplyFilter(m_filter->itemText(index)); });
    connect(m_saveDefault, &QPushButton::clicked, this, &CProjectTestDlg::OnSaveDefault);
    connect(m_resetColour, &QPushButton::clicked, this, &CProjectTestDlg::OnResetColors);
    connect(m_ok, &QPushButton::clicked, this, &CProjectTestDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CProjectTestDlg::reject);
    resize(893, 603);
}

CProjectTestDlg::~CProjectTestDlg() = default;

// The user data has a meaning for each level: a section node holds its index in the catalogue's
// sections, a leaf holds a group id. OnSectionChanged tells the two apart by whether the node has
// children, so a section needs at least one group.
void CProjectTestDlg::BuildTree() {
    auto* root = new QTreeWidgetItem(m_tree);
    root->setText(0, LoadOptionText(700));
    root->setData(0, Qt::UserRole, 700);
    const auto& sections = GetOptionCatalogue().sections;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        auto* node = new QTreeWidgetItem(root);
        node->setText(0, LoadOptionText(unsigned(sections[i].caption)));
        node->setData(0, Qt::UserRole, int(i));
        for (int group : sections[i].groups) {
            auto* leaf = new QTreeWidgetItem(node);
            leaf->setText(0, LoadOptionText(unsigned(group)));
            leaf->setData(0, Qt::UserRole, group);
        }
    }
    root->setExpanded(true);
    m_tree->setCurrentItem(root);
}

// Sub-items hang under the item made last, so the catalogue must list an item before its
// sub-items. A sub-item with no item before it in the group goes directly under the category.
void CProjectTestDlg::BuildGrid() {
    for (const OptionGroup& group : GetOptionCatalogue().groups) {
        auto* category = new OptionGridCategory(m_grid, group.id, LoadOptionText(unsigned(group.id)));
        OptionGridItem* item = nullptr;
        for (const OptionEntry& entry : group.options) {
            OptionGridItem* row = MakeGridItem(entry.key.sub == 0 || !item ? static_cast<QTreeWidgetItem*>(category) : item, entry);
            if (entry.key.sub == 0) item = row;
            m_grid->AttachButton(row);
        }
        category->setExpanded(true);
    }
}

// The table goes in first: the read-only rules may force a value to "False", which a later fill
// would overwrite, and the visibility of row 820 is read from the grid's value of item 180.
void CProjectTestDlg::ShowDialog() {
    ApplyTableToGrid();
    ApplyReadOnlyRules();
    ApplyVisibility820();
    show();
    raise();
    activateWindow();
}

// Changes the grid only; the store gets the value at the next OK. A key without a row is ignored.
void CProjectTestDlg::SetGridItemValue(const OptionId& key, const QString& text) {
    if (OptionGridItem* item = m_grid->Item(key.group, key.item, key.sub)) item->SetValue(text);
}

void CProjectTestDlg::ApplyTableToGrid() {
    const OptionTable table = ProjectManager::Instance().Table();
    ForEachRow(m_grid, [&](int group, OptionGridItem* item, OptionGridItem* sub) {
        if (sub)
            sub->SetValue(table.Get({group, item->Id(), sub->Id()}));
        else
            item->SetValue(table.Get({group, item->Id(), 0}));
    });
}

// A new table holds the defaults, and each grid row then overwrites its own key. Hidden and
// read-only rows are included.
OptionTable CProjectTestDlg::SnapshotGrid() const {
    OptionTable table;
    ForEachRow(m_grid, [&](int group, OptionGridItem* item, OptionGridItem* sub) {
        if (sub)
            table.Set({group, item->Id(), sub->Id()}, sub->Value());
        else
            table.Set({group, item->Id(), 0}, item->Value());
    });
    return table;
}

// Must run before ReplaceTable, because it compares with the store's present values. The
// comparison is by text, so "7" and "07" differ. If only item 180 of group 176 was switched, the
// result is the single key {176, 180, 0}.
ZepOptionKeyList CProjectTestDlg::CollectChangedOptions(const OptionTable& snapshot) const {
    ZepOptionKeyList changed;
    const ProjectManager& store = ProjectManager::Instance();
    for (const auto& [key, value] : snapshot.Entries())
        if (store.GetOption(key.group, key.item, key.sub) != value)
            changed.push_back({unsigned(key.group), unsigned(key.item), unsigned(key.sub)});
    return changed;
}

void CProjectTestDlg::accept() {
    // With Ctrl held the dialog stays open; the changes apply either way.
    if (!(QGuiApplication::keyboardModifiers() & Qt::ControlModifier)) QDialog::accept();
    const OptionTable snapshot = SnapshotGrid();
    const ZepOptionKeyList changed = CollectChangedOptions(snapshot);
    if (!changed.empty()) {
        // The views re-read the options: the table is new before they hear.
        ProjectManager::Instance().ReplaceTable(snapshot);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Override cursors stack, so the wait cursor has to be taken off on the throwing path as
        // well.
        try {
            ZEPSubject::Instance().NotifyOptionUpdate(changed);
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
    }
    // Runs even when no option changed, but not when the notification throws.
    m_filter->SaveCurrentText();
}

// The flag is set both ways, so leaving analysis mode makes these rows editable again when the
// rules are next applied.
void CProjectTestDlg::ApplyReadOnlyRules() {
    const bool analysis = ProjectMode.load() == ZEP_MODE_ANALYZE;
    for (int item : {180, 820, 804}) SetReadOnlyWithSubItems(m_grid->Item(176, item), analysis);
    for (int item : {184, 185, 186})
        if (OptionGridItem* row = m_grid->Item(182, item)) row->SetReadOnly(analysis);
    for (int c = 0; c < m_grid->topLevelItemCount(); ++c) {
        QTreeWidgetItem* category = m_grid->topLevelItem(c);
        for (int i = 0; i < category->childCount(); ++i) {
            auto* row = static_cast<OptionGridItem*>(category->child(i));
            // These ids are matched in whatever category they occur, unlike the rows above, which
            // are looked up by group and item.
            if (row->Id() >= 191 && row->Id() <= 196) row->SetReadOnly(analysis);
        }
    }
    // Programs of kind 7 have no nesting of classes to show.
    if (ZPManager::Instance().Analysed().GetProgramKind() == 7) {
        if (OptionGridItem* row = m_grid->Item(643, 639)) {
            SetReadOnlyWithSubItems(row, true);
            // The forced value is part of the next snapshot like an edit, so OK stores it if the
            // table held something else.
            row->SetValue(QStringLiteral("False"));
        }
    }
}

int CProjectTestDlg::RefreshBuildInfo() {
    ProjectManager::Instance().WriteBuildInfo();
    ApplyReadOnlyRules();
    return m_grid->topLevelItemCount();
}

// Code 5 carries a button and opens the font dialog only for button 100 of item 160 in group 162.
// Codes 3 and 4 test row 820 again without looking at the item, which may be null there.
void CProjectTestDlg::OnGridNotify(int code, OptionGridItem* item, int buttonId) {
    if (code == 5) {
        if (item && item->Group() == 162 && item->Id() == 160 && buttonId == 100) RunFontDialog(item);
        return;
    }
    if (code == 3 || code == 4) ApplyVisibility820();
}

// Reads the grid and not the table, so row 820 follows an edit before it is applied. Only "False",
// in either case of letters, hides it; a missing row 180 or another value leaves it visible.
bool CProjectTestDlg::Is820Hidden() const {
    const OptionGridItem* item = m_grid->Item(176, 180);
    return item && item->Value().compare(QLatin1String("False"), Qt::CaseInsensitive) == 0;
}

void CProjectTestDlg::ApplyVisibility820() {
    if (OptionGridItem* item = m_grid->Item(176, 820)) item->setHidden(Is820Hidden());
}

// The rows get the category's state themselves, so code that tests a row need not look at its
// category. Showing a category also uncovers rows the filter had hidden, and the caller has to
// apply the filter again.
void CProjectTestDlg::ShowCategory(QTreeWidgetItem* category, bool show) {
    category->setHidden(!show);
    if (show) category->setExpanded(true);
    for (int i = 0; i < category->childCount(); ++i) {
        auto* row = static_cast<OptionGridItem*>(category->child(i));
        const bool is820 = static_cast<OptionGridCategory*>(category)->Id() == 176 && row->Id() == 820;
        row->setHidden(!show || (is820 && Is820Hidden()));
    }
}

void CProjectTestDlg::OnSectionChanged(QTreeWidgetItem* node) {
    if (!node) return;
    QTreeWidgetItem* selected = m_grid->currentItem();
    QTreeWidgetItem* root = m_tree->topLevelItem(0);
    const auto& sections = GetOptionCatalogue().sections;
    const int data = node->data(0, Qt::UserRole).toInt();
    for (int c = 0; c < m_grid->topLevelItemCount(); ++c) {
        auto* category = static_cast<OptionGridCategory*>(m_grid->topLevelItem(c));
        bool show = true;
        // Three cases: the root has children but no parent and shows every category, a section
        // shows the groups in its list, and a leaf shows one. For the leaf of group 176 only
        // category 176 stays visible.
        if (node->childCount() > 0 && node->parent()) {
            const auto& groups = sections[std::size_t(data)].groups;
            show = std::find(groups.begin(), groups.end(), category->Id()) != groups.end();
        } else if (node->childCount() == 0) {
            show = category->Id() == data;
        }
        ShowCategory(category, show);
    }
    if (node->childCount() > 0) {
        // Only the chosen section stays open; choosing the root folds all of them.
        for (int i = 0; i < root->childCount(); ++i) root->child(i)->setExpanded(node->parent() && root->child(i) == node);
        root->setExpanded(true);
    }
    // A sub-item is hidden through its item, so its parent is tested as well. ShowCategory hides
    // the items of a hidden category, so one level up is enough. The filter has not run yet and
    // plays no part in this test.
    if (selected && !selected->isHidden()) {
        QTreeWidgetItem* parent = selected->parent();
        if (!parent || !parent->isHidden()) m_grid->setCurrentItem(selected);
    }
    // ShowCategory has just uncovered rows that do not match, so the kept text is applied once
    // more.
    ApplyFilter(m_filterText);
}

// Keeps the text for OnSectionChanged and matches it against the item captions, with case: "asm"
// does not find "ASM". Sub-items are not tested and appear or vanish with their item.
void CProjectTestDlg::ApplyFilter(const QString& text) {
    m_filterText = text;
    for (int c = 0; c < m_grid->topLevelItemCount(); ++c) {
        auto* category = static_cast<OptionGridCategory*>(m_grid->topLevelItem(c));
        // An empty text goes through hidden categories too and clears the hidden state of their
        // rows; the categories themselves stay hidden.
        if (!text.isEmpty() && category->isHidden()) continue;
        for (int i = 0; i < category->childCount(); ++i) {
            auto* row = static_cast<OptionGridItem*>(category->child(i));
            bool show = text.isEmpty() || row->text(0).contains(text, Qt::CaseSensitive);
            // Comes after the match, so a fitting caption cannot bring row 820 back while item 180
            // is "False".
            if (category->Id() == 176 && row->Id() == 820 && Is820Hidden()) show = false;
            row->setHidden(!show);
        }
    }
    m_grid->scrollToTop();
}

void CProjectTestDlg::OnSaveDefault() {
    // Edits not yet applied are saved too; the table stays as it is.
    const OptionRows rows = BuildOptionRows(SnapshotGrid(), true);
    const QString path = DefaultOptionsWritePath();
    try {
        // Creates missing folders first. This call and the write can both raise filesystem_error,
        // which is caught before its base std::exception so that it gets its own report.
        std::filesystem::create_directories(std::filesystem::path(path.toStdString()).parent_path());
        WriteOptionFile(path, rows);
    } catch (const std::filesystem::filesystem_error& e) {
        ReportFilesystemError(e);
    } catch (const std::exception& e) {
        ReportXmlArchiveError(e);
    }
}

// Resets the rows directly under each listed category, in the grid alone; the table follows on OK.
// Groups without a category are skipped.
void CProjectTestDlg::OnResetColors() {
    for (int group : kColourGroups) {
        OptionGridCategory* category = m_grid->Category(group);
        if (!category) continue;
        for (int i = 0; i < category->childCount(); ++i) static_cast<OptionGridItem*>(category->child(i))->ResetToDefault();
    }
}

// The value has the form "face; 9pt". A value without a semicolon opens the dialog with the
// default font, and cancelling leaves the value untouched.
void CProjectTestDlg::RunFontDialog(OptionGridItem* item) {
    QWidget* window = MainWindowOr(this);
    const int dpi = window->logicalDpiY();
    QFont initial;
    const QString value = item->Value();
    if (!value.isEmpty() && value.contains(u';')) {
        const qsizetype semicolon = value.indexOf(u';');
        QString face = value.left(semicolon);
        // A longer face name is dropped but the size is still used.
        if (face.size() > 31) face.clear();
        QString size = value.mid(semicolon + 1).trimmed();
        size.remove(QLatin1String("pt"));
        // At 96 dpi, 9 points give 9 * 96 / 72 = 12, so the height is -12 and the pixel size 12.
        // The way back gives 12 * 72 / 96 = 9. A size that does not start with a number reads as 0
        // and leaves the font's own size, since a pixel size must be above zero.
        const int height = -CSimpleFontDialog::MulDiv(LeadingInt(size), dpi, 72);
        initial = QFont(face);
        if (height != 0) initial.setPixelSize(std::abs(height));
    }
    CSimpleFontDialog dialog(initial, this);
    if (dialog.exec() != QDialog::Accepted) return;
    dialog.UpdateSample();
    const QFont chosen = dialog.SelectedFont();
    // The chosen size goes back as chosen: taking the window font's internal
    // leading off it, as the old formula did, shrank the font at every use.
    const int points = CSimpleFontDialog::MulDiv(chosen.pixelSize(), 72, dpi);
    // Writes the form parsed above, so the next call can read it; the store sees it only on OK.
    item->SetValue(QStringLiteral("%1; %2pt").arg(chosen.family()).arg(points));
}

// The title label is found by its object name because no member holds it; another name would leave
// the title unset without an error.
void CProjectTestDlg::ShowHelp(OptionGridItem* item) {
    auto* title = findChild<QLabel*>(QStringLiteral("helpTitle"));
    if (title) title->setText(item ? item->Caption() : QString());
    m_help->setText(item ? item->Description() : QString());
}
