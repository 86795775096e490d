#include "views/partial_graphs/graphdialogs/file_degrep_dlg.h"

#include "controls/history.h"
#include "controls/progress_ctrl_x.h"
#include "framework/command_actions.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "controls/list_ctrl_ex.h"
#include "core/wildcard.h"
#include "views/kits/dialogs/dialog_button.h"
#include "zp_program.h"
#include "framework/zep_commands.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

CZpProgram& Build(int build) { return build == 2 ? ZPManager::Instance().Comparison() : ZPManager::Instance().Analysed(); }

QString NodeName(const std::optional<ZpSymNode>& node) {
    if (!node) return {};
    const char16_t* t = CZpProgram::IdToStrW(node->nameId, false);
    return t ? QString::fromUtf16(t) : QString();
}

}  // namespace

QString FileDeGrepCandidateName(const FileDeGrepCandidate& candidate, bool build1) {
    return NodeName(build1 ? candidate.node1 : candidate.node2);
}

std::vector<std::uint64_t> FilterFileDeGrepCandidates(const FileDeGrepSelection& state, const QString& filter,
                                                      bool build1) {
    std::vector<std::uint64_t> rows;
    const bool wildcard = filter.contains(u'*');
    for (std::size_t i = 0; i < state.candidates.size(); ++i) {
        const QString name = FileDeGrepCandidateName(state.candidates[i], build1);
        const bool pass = filter.isEmpty() || (wildcard ? WildcardMatch(name, filter) : name.contains(filter));
        if (pass) rows.push_back(i);
    }
    return rows;
}

std::function<void(int, const std::vector<std::uint64_t>&)>& FileDeGrepIdTarget() {
    static std::function<void(int, const std::vector<std::uint64_t>&)> target =
        [](int build, const std::vector<std::uint64_t>& ids) { Build(build).SetGrepFileIdArray(ids); };
    return target;
}

void HandFileDeGrepSelection(FileDeGrepSelection& state, const std::vector<std::uint64_t>& chosen, bool twoBuilds) {
    std::vector<std::uint64_t> ids[2];
    state.appliedIdPairs.clear();
    for (std::uint64_t index : chosen) {
        if (index >= state.candidates.size()) continue;
        const FileDeGrepCandidate& c = state.candidates[std::size_t(index)];
        if (c.node1) ids[0].push_back(c.node1->m_Id);
        if (c.node2) ids[1].push_back(c.node2->m_Id);
        state.appliedIdPairs.emplace_back(c.node1 ? c.node1->m_Id : 0, c.node2 ? c.node2->m_Id : 0);
    }
    auto& target = FileDeGrepIdTarget();
    if (!target) return;
    target(1, ids[0]);
    if (twoBuilds) target(2, ids[1]);
}

void ApplyFileDeGrepSelection(bool twoBuilds) {
    FileDeGrepSelection& s = TheFileDeGrepSelection();
    s.workingSelection.clear();
    const std::vector<std::uint64_t> committed = s.appliedSelection;
    HandFileDeGrepSelection(s, committed, twoBuilds);
    for (std::uint64_t index : committed)
        if (index < s.candidates.size()) s.workingSelection.push_back(index);
    s.applied = true;
}

void ResetFileDeGrepSelection() { TheFileDeGrepSelection() = FileDeGrepSelection(); }

FileDeGrepDialog::FileDeGrepDialog(bool twoBuilds, QWidget* parent) : ZEPDialogBase(397, parent), m_twoBuilds(twoBuilds) {
    setObjectName(QStringLiteral("397"));
    setWindowTitle(QStringLiteral("絞り込み"));
    m_radio1 = new QRadioButton(QStringLiteral("分析ファイル1のソース/フォルダで絞り込む"), this);
    m_radio1->setObjectName(QStringLiteral("1021"));
    m_radio2 = new QRadioButton(QStringLiteral("分析ファイル2のソース/フォルダで絞り込む"), this);
    m_radio2->setObjectName(QStringLiteral("1022"));
    auto* label = new QLabel(QStringLiteral("絞り込み文字列"), this);
    m_filter = new CHistoryComboBoxForProjNew(QStringLiteral("FileDeGrepDialog::m_ComboGrepFile"), true, this);
    m_filter->setObjectName(QStringLiteral("1045"));
    m_filter->setEditable(true);
    m_candidates = new CListCtrl_CellNavData(this);
    m_candidates->setObjectName(QStringLiteral("1019"));
    m_selection = new CListCtrl_CellNavData(this);
    m_selection->setObjectName(QStringLiteral("1020"));
    auto* add = MakeDialogButton(this, 1013, QStringLiteral("追加 >>"));
    auto* remove = MakeDialogButton(this, 1014, QStringLiteral("削除"));
    auto* addAll = MakeDialogButton(this, 1015, QStringLiteral("全追加 >>"));
    auto* removeAll = MakeDialogButton(this, 1016, QStringLiteral("全削除"));
    auto* ok = MakeDialogButton(this, 1, QStringLiteral("OK"));
    ok->setDefault(true);
    m_release = MakeDialogButton(this, 1017, QStringLiteral("解除"));
    auto* cancel = MakeDialogButton(this, 2, QStringLiteral("キャンセル"));

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(label);
    filterRow->addWidget(m_filter, 1);
    auto* moves = new QHBoxLayout;
    for (QPushButton* b : {add, addAll, remove, removeAll}) moves->addWidget(b);
    moves->addStretch();
    auto* end = new QHBoxLayout;
    end->addStretch();
    for (QPushButton* b : {ok, m_release, cancel}) end->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_radio1);
    layout->addWidget(m_radio2);
    layout->addLayout(filterRow);
    layout->addWidget(m_candidates, 3);
    layout->addLayout(moves);
    layout->addWidget(m_selection, 2);
    layout->addLayout(end);
    resize(860, 560);

    connect(add, &QPushButton::clicked, this, [this] { OnBnClickedAdd(); });
    connect(addAll, &QPushButton::clicked, this, [this] { OnBnClickedAddAll(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnBnClickedRemove(); });
    connect(removeAll, &QPushButton::clicked, this, [this] { OnBnClickedRemoveAll(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_release, &QPushButton::clicked, this, [this] { OnBnClickedRelease(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(ZEP_IDCANCEL); });
    connect(m_radio1, &QRadioButton::clicked, this, [this] { OnBnClickedBuildRadio(); });
    connect(m_radio2, &QRadioButton::clicked, this, [this] { OnBnClickedBuildRadio(); });
    connect(m_filter, &QComboBox::editTextChanged, this, [this] { ApplyFilter(); });
    connect(m_candidates, &CListCtrl_CellNavData::RightClicked, this, [this] { ShowCopyMenu(m_candidates); });
    connect(m_selection, &CListCtrl_CellNavData::RightClicked, this, [this] { ShowCopyMenu(m_selection); });
}

QPushButton* FileDeGrepDialog::Button(int id) const {
    return findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

QString FileDeGrepDialog::CellText(std::uint64_t candidate, int column) const {
    const FileDeGrepSelection& s = TheFileDeGrepSelection();
    if (candidate >= s.candidates.size()) return {};
    if (column == 0) return FileDeGrepCandidateName(s.candidates[std::size_t(candidate)], true);
    if (column == 2) return FileDeGrepCandidateName(s.candidates[std::size_t(candidate)], false);
    return {};
}

bool FileDeGrepDialog::OnInitDialog() {
    ZEPDialogBase::OnInitDialog();
    SetHelpContextId(638);
    const QStringList titles{LoadTermString(61218), QString(), LoadTermString(61219), QString()};
    for (CListCtrl_CellNavData* list : {m_candidates, m_selection}) {
        list->SetColumns(titles, 400);
        ShowListColumn(list, 1, false);
        ShowListColumn(list, 3, false);
    }
    m_candidates->SetTextSource([this](int row, int column) {
        return row >= 0 && std::size_t(row) < m_rows.size() ? CellText(m_rows[std::size_t(row)], column) : QString();
    });
    m_selection->SetTextSource([this](int row, int column) {
        const auto& working = TheFileDeGrepSelection().workingSelection;
        return row >= 0 && std::size_t(row) < working.size() ? CellText(working[std::size_t(row)], column) : QString();
    });
    FileDeGrepSelection& s = TheFileDeGrepSelection();
    {
        const QSignalBlocker block(m_filter);
        m_filter->setEditText(s.filter);
    }
    m_release->setEnabled(s.applied);
    for (QRadioButton* r : {m_radio1, m_radio2}) r->setText(r->text().replace(QStringLiteral("ソース/フォルダ"), QStringLiteral("クラス")));
    m_radio2->setEnabled(m_twoBuilds);
    (s.namesOfBuild1 ? m_radio1 : m_radio2)->setChecked(true);
    ApplyFilter();
    s.workingSelection = s.appliedSelection;
    RefreshSelection();
    return true;
}

void FileDeGrepDialog::ApplyFilter() {
    ScopedRedrawLock lock(this, true);
    FileDeGrepSelection& s = TheFileDeGrepSelection();
    s.filter = m_filter->currentText();
    m_rows = FilterFileDeGrepCandidates(s, s.filter, s.namesOfBuild1);
    m_candidates->SetItemCount(int(m_rows.size()));
}

void FileDeGrepDialog::RefreshSelection() {
    ScopedRedrawLock lock(this, true);
    auto& working = TheFileDeGrepSelection().workingSelection;
    std::sort(working.begin(), working.end());
    working.erase(std::unique(working.begin(), working.end()), working.end());
    m_selection->SetItemCount(int(working.size()));
}

void FileDeGrepDialog::OnBnClickedAdd() {
    auto& working = TheFileDeGrepSelection().workingSelection;
    for (int row : m_candidates->SelectedRows())
        if (std::size_t(row) < m_rows.size()) working.push_back(m_rows[std::size_t(row)]);
    RefreshSelection();
}

void FileDeGrepDialog::OnBnClickedAddAll() {
    TheFileDeGrepSelection().workingSelection = m_rows;
    RefreshSelection();
}

void FileDeGrepDialog::OnBnClickedRemove() {
    auto& working = TheFileDeGrepSelection().workingSelection;
    std::vector<int> rows = m_selection->SelectedRows();
    std::sort(rows.begin(), rows.end(), std::greater<>());
    m_selection->clearSelection();
    for (int row : rows)
        if (std::size_t(row) < working.size()) working.erase(working.begin() + row);
    RefreshSelection();
}

void FileDeGrepDialog::OnBnClickedRemoveAll() {
    TheFileDeGrepSelection().workingSelection.clear();
    RefreshSelection();
}

void FileDeGrepDialog::OnBnClickedBuildRadio() {
    TheFileDeGrepSelection().namesOfBuild1 = m_radio1->isChecked();
    ApplyFilter();
}

void FileDeGrepDialog::OnOK() {
    FileDeGrepSelection& s = TheFileDeGrepSelection();
    if (s.workingSelection.empty()) {
        QString text = LoadTermString(61220);
        text.replace(QStringLiteral("ソース"), QStringLiteral("クラス"));
        ZepMessageBox(text, ZEP_MB_OK);
        return;
    }
    HandFileDeGrepSelection(s, s.workingSelection, m_twoBuilds);
    m_filter->SaveCurrentText();
    s.filter = m_filter->currentText();
    s.namesOfBuild1 = m_radio1->isChecked();
    s.applied = true;
    s.appliedSelection = s.workingSelection;
    done(ZEP_IDOK);
}

void FileDeGrepDialog::OnBnClickedRelease() {
    TheFileDeGrepSelection().applied = false;
    done(ZEP_IDOK);
}

bool FileDeGrepDialog::CopyClickedCell(CListCtrl_CellNavData* list) {
    if (!list || !list->RowClicked()) return false;
    const QString text = list->CellText(list->ClickedRow(), list->ClickedColumn());
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    auto* data = new QMimeData;
    data->setText(text);
    clipboard->setMimeData(data);
    return true;
}

void FileDeGrepDialog::ShowCopyMenu(CListCtrl_CellNavData* list) {
    std::unique_ptr<QMenu> root(ZepCommandTable::Instance().LoadMenu(9097, this));
    QMenu* popup = root && !root->actions().isEmpty() ? root->actions().front()->menu() : nullptr;
    if (popup) {
        // The copy is this dialog's own: the item's command does nothing else here.
        QAction* copy = nullptr;
        for (QAction* a : popup->actions())
            if (a->data().toUInt() == ZEP_ID_COPY_CLASS_NAME || a->text() == QStringLiteral("クラス名のコピー")) copy = a;
        QAction* local = copy ? new QAction(copy->text(), popup) : nullptr;
        if (local) {
            popup->clear();
            popup->addAction(local);
            connect(local, &QAction::triggered, this, [this, list] { CopyClickedCell(list); });
        }
        popup->exec(QCursor::pos());
    }
    m_candidates->ClearClick();
    m_selection->ClearClick();
}
