/*
 * Lets the user pick pairs of source files and turns the pick into the ordered source list of
 * FunctionDiffManager. Both lists work with indexes into TheFileDeGrepSelection().candidates:
 * m_filtered backs the candidate list, and the shared working vector backs the chosen one. The
 * list controls hold a row count and fetch cell text through callbacks, so a change to either
 * vector has to be followed by SetItemCount. Add and remove edit working and finish in
 * RefreshChosenList, which restores its order. OnOK copies working to committed, from which the
 * next dialog starts.
 */
#include "project/analyze_file_select_dlg.h"

#include "controls/history.h"
#include "framework/command_actions.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "project/file_degrep.h"
#include "project/function_diff_manager.h"
#include "controls/list_ctrl_ex.h"
#include "controls/main_frm_helpers.h"
#include "core/wildcard.h"
#include "core/zep_output.h"
#include "zp_program.h"
#include "framework/zep_commands.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Gives empty text both for an absent node and for a name id without a string.
QString NodeText(const std::optional<ZpSymNode>& node) {
    if (!node) return {};
    const char16_t* t = CZpProgram::IdToStrW(node->nameId, false);
    return t ? QString::fromUtf16(t) : QString();
}

// Counts separators of both kinds, so "src\a\b.c" has depth 2 and a bare file name 0. A name id
// without a string also counts as 0.
int Depth(const SourceListEntry& e) {
    const char* t = CZpProgram::IdToStr(e.sourceNameId);
    if (!t) return 0;
    int n = 0;
    for (; *t; ++t) n += *t == '\\' || *t == '/';
    return n;
}

// A backslash wins wherever it stands, even before a later slash: "a\b/c" is split after "a",
// leaving "b/c" as the file name.
int LastSeparator(const QString& text) {
    const int back = text.lastIndexOf(QLatin1Char('\\'));
    return back >= 0 ? back : text.lastIndexOf(QLatin1Char('/'));
}

}  // namespace

AnalyzeFileSelection& TheAnalyzeFileSelection() {
    static AnalyzeFileSelection selection;
    return selection;
}

int CopyTextToClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return 0;
    clipboard->setText(text);
    return 1;
}

QString FolderOfText(const QString& text) {
    const int at = LastSeparator(text);
    return at < 0 ? text : text.left(at);
}

QString FileNameOfText(const QString& text) {
    const int at = LastSeparator(text);
    return at < 0 ? text : text.mid(at + 1);
}

// Builds and connects the widgets but loads no saved state; OnInitDialog does that, once the
// controls exist.
AnalyzeFileSelectDlg::AnalyzeFileSelectDlg(bool twoBuilds, QWidget* parent, bool confirmOnCancel, bool cancelAllowed)
    : ZEPDialogBase(469, parent), m_twoBuilds(twoBuilds), m_confirmOnCancel(confirmOnCancel), m_cancelAllowed(cancelAllowed) {
    setWindowTitle(QStringLiteral("ソース解析対象ファイルを選択"));
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);

    auto* filterGroup = new QGroupBox(QStringLiteral("絞り込み"), this);
    auto* fg = new QGridLayout(filterGroup);
    fg->addWidget(new QLabel(QStringLiteral("絞り込み文字列"), filterGroup), 0, 0);
    m_filterCombo = new CHistoryComboBox(QStringLiteral("AnalyzeFileSelectDlg::m_ComboGrepFile"), true, filterGroup);
    m_filterCombo->setEditable(true);
    fg->addWidget(m_filterCombo, 0, 1);
    m_radio1 = new QRadioButton(QStringLiteral("分析ファイル1のソース/フォルダで絞り込む"), filterGroup);
    m_radio2 = new QRadioButton(QStringLiteral("分析ファイル2のソース/フォルダで絞り込む"), filterGroup);
    fg->addWidget(m_radio1, 1, 1);
    fg->addWidget(m_radio2, 2, 1);
    layout->addWidget(filterGroup);

    auto* searchGroup = new QGroupBox(QStringLiteral("検索"), this);
    auto* sg = new QGridLayout(searchGroup);
    sg->addWidget(new QLabel(QStringLiteral("検索文字列"), searchGroup), 0, 0);
    m_searchCombo = new CHistoryComboBox(QStringLiteral("AnalyzeFileSelectDlg::m_ComboSearch"), true, searchGroup);
    m_searchCombo->setEditable(true);
    sg->addWidget(m_searchCombo, 0, 1, 1, 3);
    m_case = new QCheckBox(QStringLiteral("大文字と小文字を区別する"), searchGroup);
    m_wildcard = new QCheckBox(QStringLiteral("ワイルドカードを使用する"), searchGroup);
    sg->addWidget(m_case, 1, 1);
    sg->addWidget(m_wildcard, 1, 2);
    // Stores the id as a property for Button to find. Auto-default is switched off so that a
    // focused button does not take over Enter from OK, which is made the default further down.
    auto addButton = [this](int id, const QString& text, QWidget* owner) {
        auto* b = new QPushButton(text, owner);
        b->setProperty("controlId", id);
        b->setAutoDefault(false);
        m_buttons.push_back(b);
        return b;
    };
    QPushButton* up = addButton(1010, QStringLiteral("前を検索"), searchGroup);
    QPushButton* down = addButton(1103, QStringLiteral("次を検索"), searchGroup);
    sg->addWidget(up, 2, 2);
    sg->addWidget(down, 2, 3);
    layout->addWidget(searchGroup);

    m_candidates = new CListCtrl_CellNavData(this);
    layout->addWidget(m_candidates, 1);
    auto* moves = new QHBoxLayout;
    QPushButton* add = addButton(1013, QStringLiteral("追加 >>"), this);
    QPushButton* remove = addButton(1014, QStringLiteral("削除"), this);
    QPushButton* addAll = addButton(1015, QStringLiteral("全追加 >>"), this);
    QPushButton* removeAll = addButton(1016, QStringLiteral("全削除"), this);
    for (QPushButton* b : {add, remove, addAll, removeAll}) moves->addWidget(b);
    moves->addStretch();
    layout->addLayout(moves);
    m_chosen = new CListCtrl_CellNavData(this);
    layout->addWidget(m_chosen);
    auto* ends = new QHBoxLayout;
    ends->addStretch();
    QPushButton* ok = addButton(1, QStringLiteral("OK"), this);
    ok->setDefault(true);
    QPushButton* cancel = addButton(2, QStringLiteral("キャンセル"), this);
    ends->addWidget(ok);
    ends->addWidget(cancel);
    layout->addLayout(ends);

    // Columns 1 and 3 have no title, are hidden, and get empty text from CellText. They still
    // count, so the two builds' names sit in columns 0 and 2.
    const QStringList titles{LoadTermString(61218), QString(), LoadTermString(61219), QString()};
    for (CListCtrl_CellNavData* list : {m_candidates, m_chosen}) {
        list->SetColumns(titles, 400);
        ShowListColumn(list, 1, false);
        ShowListColumn(list, 3, false);
    }
    // The row is checked because m_filtered is refilled before the control learns its new row
    // count; a paint in between gets empty text instead of reading past the end.
    m_candidates->SetTextSource([this](int row, int column) {
        return row < int(m_filtered.size()) ? CellText(m_filtered[std::size_t(row)], column) : QString();
    });
    m_chosen->SetTextSource([](int row, int column) {
        const auto& working = TheAnalyzeFileSelection().working;
        return row < int(working.size()) ? AnalyzeFileSelectDlg::CellText(working[std::size_t(row)], column) : QString();
    });

    connect(add, &QPushButton::clicked, this, &AnalyzeFileSelectDlg::OnAdd);
    connect(remove, &QPushButton::clicked, this, &AnalyzeFileSelectDlg::OnRemove);
    connect(addAll, &QPushButton::clicked, this, &AnalyzeFileSelectDlg::OnAddAll);
    connect(removeAll, &QPushButton::clicked, this, &AnalyzeFileSelectDlg::OnRemoveAll);
    connect(up, &QPushButton::clicked, this, [this] { Search(false); });
    connect(down, &QPushButton::clicked, this, [this] { Search(true); });
    connect(ok, &QPushButton::clicked, this, &AnalyzeFileSelectDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &AnalyzeFileSelectDlg::OnCancel);
    connect(m_filterCombo, &QComboBox::editTextChanged, this, [this] { RefilterCandidates(); });
    // After a pick the edit text is current only once the combo is done.
    connect(m_filterCombo, qOverload<int>(&QComboBox::activated), this,
            [this] { QTimer::singleShot(0, this, [this] { RefilterCandidates(); }); });
    // Uses clicked, which setChecked does not emit, so setting the initial radio button in
    // OnInitDialog neither writes the state back nor refilters.
    for (QRadioButton* r : {m_radio1, m_radio2})
        connect(r, &QRadioButton::clicked, this, [this] {
            TheAnalyzeFileSelection().namesOfBuild1 = m_radio1->isChecked();
            RefilterCandidates();
        });
    connect(m_candidates, &CListCtrl_CellNavData::RightClicked, this, [this] { OnCellMenu(m_candidates); });
    connect(m_chosen, &CListCtrl_CellNavData::RightClicked, this, [this] { OnCellMenu(m_chosen); });
    if (m_searchCombo->lineEdit()) m_searchCombo->lineEdit()->installEventFilter(this);
    resize(900, 640);
}

// The index is checked because selections outlive a dialog and may refer to a longer candidate
// vector than the present one; such an index shows as an empty cell.
QString AnalyzeFileSelectDlg::CellText(std::uint64_t candidate, int column) {
    const auto& candidates = TheFileDeGrepSelection().candidates;
    if (candidate >= candidates.size()) return {};
    const FileDeGrepCandidate& c = candidates[std::size_t(candidate)];
    if (column == 0) return NodeText(c.node1);
    if (column == 2) return NodeText(c.node2);
    return {};
}

// Returns null for an id that addButton was not given.
QPushButton* AnalyzeFileSelectDlg::Button(int id) const {
    for (QPushButton* b : m_buttons)
        if (b->property("controlId").toInt() == id) return b;
    return nullptr;
}

bool AnalyzeFileSelectDlg::OnInitDialog() {
    AnalyzeFileSelection& state = TheAnalyzeFileSelection();
    {
        // Setting the text would emit editTextChanged and refilter before the rest of the dialog
        // is set up; RefilterCandidates is called explicitly once the radio buttons are set.
        const QSignalBlocker block(m_filterCombo);
        m_filterCombo->setEditText(state.filter);
    }
    m_filterCombo->SaveCurrentText();
    m_searchCombo->setEditText(state.search);
    m_radio2->setEnabled(m_twoBuilds);
    (state.namesOfBuild1 ? m_radio1 : m_radio2)->setChecked(true);
    if (!m_cancelAllowed) Button(2)->setEnabled(false);
    RefilterCandidates();
    // Only what the narrowing selection still holds is chosen again.
    const auto& applied = TheFileDeGrepSelection().appliedSelection;
    // Edits left in working by a cancelled dialog are dropped here. With committed {2, 5, 9} and
    // appliedSelection {5, 9, 11}, working becomes {5, 9}, while committed keeps all three until
    // OK.
    state.working.clear();
    for (std::uint64_t i : state.committed)
        if (std::find(applied.begin(), applied.end(), i) != applied.end()) state.working.push_back(i);
    RefreshChosenList();
    return ZEPDialogBase::OnInitDialog();
}

// Saves the filter text into the shared state at once, so it survives a cancelled dialog too.
// Candidates are visited by rising index, which leaves m_filtered ascending.
void AnalyzeFileSelectDlg::RefilterCandidates() {
    AnalyzeFileSelection& state = TheAnalyzeFileSelection();
    state.filter = m_filterCombo->currentText();
    setUpdatesEnabled(false);
    const FileDeGrepSelection& grep = TheFileDeGrepSelection();
    // One "*" anywhere switches to wildcard matching. Otherwise the filter is a case-sensitive
    // substring, and an empty filter matches every text.
    const bool wildcard = state.filter.contains(QLatin1Char('*'));
    m_filtered.clear();
    for (std::uint64_t i = 0; i < grep.candidates.size(); ++i) {
        // Once a narrowing is applied, a candidate outside it never appears, whatever the filter
        // says. The linear search runs per candidate, so the cost grows with the product of both
        // sizes.
        if (grep.applied && std::find(grep.appliedSelection.begin(), grep.appliedSelection.end(), i) ==
                                grep.appliedSelection.end())
            continue;
        const FileDeGrepCandidate& c = grep.candidates[std::size_t(i)];
        // A pair without a node in the chosen build is matched as empty text, so a non-empty
        // substring filter hides it.
        const QString text = NodeText(state.namesOfBuild1 ? c.node1 : c.node2);
        const bool match = wildcard ? WildcardMatch(text, state.filter) : text.contains(state.filter, Qt::CaseSensitive);
        if (match) m_filtered.push_back(i);
    }
    m_candidates->SetItemCount(int(m_filtered.size()));
    setUpdatesEnabled(true);
}

void AnalyzeFileSelectDlg::RefreshChosenList() {
    auto& working = TheAnalyzeFileSelection().working;
    setUpdatesEnabled(false);
    // Sorting has to come first, because std::unique drops only neighbouring duplicates: 7, 3, 7
    // becomes 3, 7, 7 and then 3, 7.
    std::sort(working.begin(), working.end(),
              [](std::uint64_t a, std::uint64_t b) { return std::int64_t(a) < std::int64_t(b); });
    working.erase(std::unique(working.begin(), working.end()), working.end());
    m_chosen->SetItemCount(int(working.size()));
    setUpdatesEnabled(true);
    // The rows may show other entries although their number is unchanged, so a repaint is
    // requested explicitly.
    m_chosen->viewport()->update();
}

void AnalyzeFileSelectDlg::OnAdd() {
    auto& working = TheAnalyzeFileSelection().working;
    // Rows are translated to candidate indexes here, since row numbers change with the filter.
    // Adding an entry twice does no harm: RefreshChosenList removes the duplicate.
    for (int row : m_candidates->SelectedRows())
        if (row < int(m_filtered.size())) working.push_back(m_filtered[std::size_t(row)]);
    RefreshChosenList();
}

void AnalyzeFileSelectDlg::OnAddAll() {
    // Assigns instead of appending, so the chosen list afterwards equals the filtered one, and
    // earlier choices that the filter hides are no longer in it.
    TheAnalyzeFileSelection().working = m_filtered;
    RefreshChosenList();
}

void AnalyzeFileSelectDlg::OnRemove() {
    auto& working = TheAnalyzeFileSelection().working;
    int removed = 0;
    for (int row : m_chosen->SelectedRows()) {
        // Each erase moves the later entries down by one. For selected rows 1 and 3, the second
        // erase happens at 2. This relies on the rows coming in ascending order.
        const int at = row - removed;
        if (at >= 0 && at < int(working.size())) {
            working.erase(working.begin() + at);
            ++removed;
        }
    }
    // The selected row numbers would now point at the entries that moved up.
    m_chosen->clearSelection();
    RefreshChosenList();
}

void AnalyzeFileSelectDlg::OnRemoveAll() {
    TheAnalyzeFileSelection().working.clear();
    RefreshChosenList();
}

// Looks through column 0 of the candidates, starting next to the first selected row, and stops at
// the end of the list without wrapping. Without a selection the start is -1, so a downward search
// begins at row 0 and an upward one returns at once.
void AnalyzeFileSelectDlg::Search(bool down) {
    m_searchCombo->SaveCurrentText();
    QString text = m_searchCombo->currentText();
    if (text.isEmpty()) {
        SendOutputMessageList(LoadTermString(61221), 1);
        return;
    }
    const bool caseSensitive = m_case->isChecked();
    const bool wildcard = m_wildcard->isChecked();
    if (!caseSensitive) text = text.toLower();
    const std::vector<int> selected = m_candidates->SelectedRows();
    int row = selected.empty() ? -1 : selected.front();
    const int count = m_candidates->ItemCount();
    for (int n = 0; n < count; ++n) {
        row += down ? 1 : -1;
        if (row < 0 || row >= count) return;
        QString cell = m_candidates->CellText(row, 0);
        if (!caseSensitive) cell = cell.toLower();
        if (wildcard ? WildcardMatch(cell, text) : cell.contains(text)) {
            m_candidates->SelectRow(row);
            return;
        }
    }
}

void AnalyzeFileSelectDlg::OnOK() {
    AnalyzeFileSelection& state = TheAnalyzeFileSelection();
    auto& list = FunctionDiffManager::Instance().SourceList();
    // An empty choice needs the user's consent. The source list is then emptied and the dialog
    // ends with 3, leaving committed as it was; a refusal keeps the dialog open.
    if (state.working.empty()) {
        if (ZepMessageBox(LoadTermString(819), ZEP_MB_OKCANCEL) == ZEP_IDOK) {
            list.clear();
            done(3);
        }
        return;
    }
    const auto& candidates = TheFileDeGrepSelection().candidates;
    std::vector<SourceListEntry> a, b, c;
    for (std::uint64_t i : state.working) {
        // Indexes beyond the present candidates are skipped, not reported.
        if (i >= candidates.size()) continue;
        const FileDeGrepCandidate& pair = candidates[std::size_t(i)];
        auto entry = [](const ZpSymNode& n, std::uint8_t build) { return SourceListEntry{n.m_Id, n.nameId, {}, build}; };
        // Files present in both builds go to a and b in step, with build numbers 0 and 1; files of
        // a single build are collected in c.
        if (pair.node1 && pair.node2) {
            a.push_back(entry(*pair.node1, 0));
            b.push_back(entry(*pair.node2, 1));
        } else if (pair.node1) {
            c.push_back(entry(*pair.node1, 0));
        } else if (pair.node2) {
            c.push_back(entry(*pair.node2, 1));
        }
    }
    // Files in shallower folders come first. The stable sort keeps candidate order among equal
    // depths.
    auto byDepth = [](const SourceListEntry& x, const SourceListEntry& y) { return Depth(x) < Depth(y); };
    std::stable_sort(a.begin(), a.end(), byDepth);
    std::stable_sort(b.begin(), b.end(), byDepth);
    list.clear();
    // The two builds alternate and the single-build files follow: a {a1, a2}, b {b1, b2} and c
    // {c1} give a1, b1, a2, b2, c1.
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        list.push_back(a[i]);
        list.push_back(b[i]);
    }
    for (std::size_t i = common; i < a.size(); ++i) list.push_back(a[i]);
    for (std::size_t i = common; i < b.size(); ++i) list.push_back(b[i]);
    list.insert(list.end(), c.begin(), c.end());
    m_filterCombo->SaveCurrentText();
    m_searchCombo->SaveCurrentText();
    state.filter = m_filterCombo->currentText();
    state.search = m_searchCombo->currentText();
    state.namesOfBuild1 = m_radio1->isChecked();
    state.committed = state.working;
    done(ZEP_IDOK);
}

void AnalyzeFileSelectDlg::OnCancel() {
    // Disabling the button is not enough, because Esc and the window's close box arrive here
    // through reject.
    if (!m_cancelAllowed) return;
    if (m_confirmOnCancel && ZepMessageBox(LoadTermString(817), ZEP_MB_OKCANCEL) != ZEP_IDOK) return;
    done(ZEP_IDCANCEL);
}

bool AnalyzeFileSelectDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && m_searchCombo && watched == m_searchCombo->lineEdit()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The key press is consumed here; passed on, it would reach the dialog and press OK.
            Search(true);
            return true;  // not the default button
        }
    }
    return ZEPDialogBase::eventFilter(watched, event);
}

void AnalyzeFileSelectDlg::OnCellMenu(CListCtrl_CellNavData* list) {
    CListCtrl_CellNavData* other = list == m_candidates ? m_chosen : m_candidates;
    other->ClearClick();
    const int row = list->ClickedRow();
    const int column = list->ClickedColumn();
    // The text is taken before ClearClick forgets the cell. A click outside the cells gives empty
    // text.
    const QString text = row < 0 || column < 0 ? QString() : list->CellText(row, column);
    list->ClearClick();
    QMenu* menu = ZepCommandTable::Instance().LoadMenu(424, this);
    if (!menu) return;
    ApplyTermSwapToMenu(menu);
    QMenu* popup = nullptr;
    // The loaded menu is a container; its first submenu is the one that pops up.
    for (QAction* a : menu->actions())
        if (a->menu()) {
            popup = a->menu();
            break;
        }
    unsigned chosen = 0;
    if (popup) {
        if (m_chooser) {
            chosen = m_chooser(popup);
        } else if (QAction* a = popup->exec(QCursor::pos())) {
            chosen = a->data().toUInt();
        }
    }
    // Deleting the menu also destroys its actions, so the chosen id has been read out beforehand.
    // A dismissed menu leaves it at 0.
    delete menu;
    if (chosen == ZEP_ID_COPY_FOLDER) CopyTextToClipboard(FolderOfText(text));
    if (chosen == ZEP_ID_COPY_FILE_NAME) CopyTextToClipboard(FileNameOfText(text));
}
