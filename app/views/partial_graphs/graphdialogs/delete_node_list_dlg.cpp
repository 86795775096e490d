/*
 * Shows the process-wide exclusion list in a table, changes it and has the graphs rebuilt with or
 * without its nodes. Import, bulk addition and the project manager's calls all end in
 * AddDeleteNodeList. Execute and release set the list's applied flag and then start the rebuild
 * through SendNotify. Long work runs as a job under a progress dialog, and a result of 3 means
 * that the job never started. The entries live outside the dialog, so hiding or remaking it loses
 * none of them.
 */
#include "views/partial_graphs/graphdialogs/delete_node_list_dlg.h"

#include "callgraph/callgraph_table.h"
#include "controls/list_out_file_dlg.h"
#include "controls/progress_dialog.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "project/node_relation_dlg.h"
#include "project/project_manager.h"
#include "core/frame_hub.h"
#include "core/zep_app.h"
#include "core/zep_notify_id.h"
#include "core/zep_state_machine.h"
#include "views/kits/dialogs/dialog_button.h"
#include "views/partial_graphs/graphdialogs/delete_node_rows.h"
#include "views/partial_graphs/graphdialogs/graph_dialog_frame.h"
#include "views/partial_graphs/graphdialogs/hide_node_reapply_dlg.h"
#include "views/partial_graphs/graphdialogs/progress_job.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

// In pixels at 96 DPI; OnInitDialog scales it before use.
constexpr int kExtraWidth = 300;

// Multiplying before dividing keeps the fraction in integer arithmetic: 300 px at 144 DPI give
// 43200 / 96 = 450, where 144 / 96 alone would round down to 1. Below 96 DPI the size stays as
// given.
int Scaled(const QWidget* w, int px) { return px * std::max(96, w->logicalDpiX()) / 96; }

// Does nothing while the hub has no notify function.
void NotifyAll(int id) {
    if (const auto& notify = TheGraphDialogHub().notify) notify(id, ZEP_OBSERVER_ALL, false, ZEP_DELIVER_HERE);
}

}  // namespace

CDeleteNodeListDlg::CDeleteNodeListDlg(int mode, QWidget* parent) : ZEPDialogBase(495, parent), m_mode(mode) {
    setObjectName(QStringLiteral("495"));
    setWindowTitle(QStringLiteral("グラフ分析対象外リスト"));
    setModal(false);
    const QString indent(QChar(0x3000));
    auto* text = new QLabel(
        QStringLiteral("グラフから除外するノード一覧\n\n") + indent +
            QStringLiteral("「実行」・・・このリスト上の全てのノードをグラフから除外して全グラフを再作成します。\n") + indent +
            QStringLiteral("「解除」・・・グラフから除外した全てのノードを元に戻して全グラフを再作成します。"),
        this);
    m_execute = MakeDialogButton(this, 1, QStringLiteral("実行"));
    m_execute->setDefault(true);
    m_release = MakeDialogButton(this, 1029, QStringLiteral("解除"));
    m_close = MakeDialogButton(this, 2, QStringLiteral("閉じる"));
    m_bulk = MakeDialogButton(this, 1106, QStringLiteral("非表示ノード一覧から一括追加"));
    m_import = MakeDialogButton(this, 1105, QStringLiteral("インポート"));
    m_export = MakeDialogButton(this, 1026, QStringLiteral("エクスポート"));
    m_remove = MakeDialogButton(this, 1023, QStringLiteral("選択したものをリストから削除"));

    const int columns = m_mode == ZEP_MODE_ANALYZE ? 2 : 3;
    // The comparison flag is separate from the column count: a mode that is neither analysis nor
    // comparison gets three columns with the flag off, so its third column stays empty.
    m_model = new DeleteNodeListModel(m_mode == ZEP_MODE_COMPARE, columns, this);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("1006"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setShowGrid(true);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* top = new QHBoxLayout;
    top->addWidget(text, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(m_execute);
    side->addWidget(m_release);
    side->addWidget(m_close);
    side->addStretch();
    top->addLayout(side);
    auto* tools = new QHBoxLayout;
    tools->addWidget(m_bulk);
    tools->addStretch();
    tools->addWidget(m_import);
    tools->addWidget(m_export);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_remove);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(tools);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);
    resize(Scaled(this, 650), Scaled(this, 480));

    connect(m_execute, &QPushButton::clicked, this, [this] { OnBnClickedOk(); });
    connect(m_release, &QPushButton::clicked, this, [this] { OnBnClickedButtonRelease(); });
    // Closing just hides the dialog, so the next TheDeleteNodeListDlg call can return the same
    // object.
    connect(m_close, &QPushButton::clicked, this, [this] { hide(); });
    connect(m_bulk, &QPushButton::clicked, this, [this] { OnBnClickedAddFromHidelist(); });
    connect(m_import, &QPushButton::clicked, this, [this] { OnBnClickedButtonImport(); });
    connect(m_export, &QPushButton::clicked, this, [this] { OnBnClickedButtonExport(); });
    connect(m_remove, &QPushButton::clicked, this, [this] { OnBnClickedButtonDelete(); });
}

CDeleteNodeListDlg::~CDeleteNodeListDlg() = default;

// Finds a button by its id written as the object name. The search covers direct children alone,
// which holds because the nested layouts leave the buttons as children of the dialog. Null when no
// button has that id.
QPushButton* CDeleteNodeListDlg::Button(int id) const {
    return findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

bool CDeleteNodeListDlg::OnInitDialog() {
    ZEPDialogBase::OnInitDialog();
    SetHelpContextId(1282);
    QHeaderView* header = m_list->horizontalHeader();
    // These starting widths last while the list is empty; with entries, the columns are fitted to
    // their contents below.
    for (int c = 0; c < m_model->columnCount(); ++c) header->resizeSection(c, Scaled(this, 300));
    if (m_mode != ZEP_MODE_ANALYZE) resize(width() + Scaled(this, kExtraWidth), height());
    if (!TheDeleteNodeList().displayOrder.empty()) {
        // The list may have changed since the model last told its view, so the rows are read again
        // before they are measured.
        m_model->Refresh();
        m_list->resizeColumnsToContents();
        m_list->scrollToBottom();
    }
    OnActivate();
    return true;
}

void CDeleteNodeListDlg::changeEvent(QEvent* event) {
    ZEPDialogBase::changeEvent(event);
    // This event comes when the window gains and when it loses activation. It lets the buttons
    // follow changes made to the list outside the dialog.
    if (event->type() == QEvent::ActivationChange) OnActivate();
}

// Executing and removing need entries, releasing needs an applied list. The two are independent: a
// list that was applied and then emptied can still be released.
void CDeleteNodeListDlg::OnActivate() {
    const DeleteNodeList& list = TheDeleteNodeList();
    m_execute->setEnabled(!list.entries.empty());
    m_remove->setEnabled(!list.entries.empty());
    m_release->setEnabled(list.applied);
}

// Adds the items on a worker and then brings the table up to date. An empty vector returns before
// any progress dialog opens.
void CDeleteNodeListDlg::AddDeleteNodeList(const std::vector<DeleteNodeItem>& items) {
    if (items.empty()) return;
    const CCallGraphTable* table = CCallGraphTable::Instance();
    // Nothing reads the list while the worker adds to it.
    m_model->SetFrozen(true);
    const int result = RunProgressJob(this, 546, true, "CDeleteNodeListDlg::AddDeleteNodeList",
                                      [&](ZepEvent& cancel, QObject*) {
                                          WriteLog("CDeleteNodeListDlg::ThreadEntry_AddDeleteNodeList start");
                                          AddDeleteNodeItems(items, &cancel, table);
                                          WriteLog("CDeleteNodeListDlg::ThreadEntry_AddDeleteNodeList end");
                                          return false;
                                      });
    // Has to come before the return below, or a cancelled job would leave the table empty.
    m_model->SetFrozen(false);
    if (result == ZEP_IDCANCEL || result == 3) return;
    AfterAddition();
}

// Call this with the model thawed, since a frozen one has no rows to measure or scroll to. Both
// buttons are enabled without a look at the list.
void CDeleteNodeListDlg::AfterAddition() {
    m_list->resizeColumnsToContents();
    m_list->scrollToBottom();
    m_execute->setEnabled(true);
    m_remove->setEnabled(true);
}

void CDeleteNodeListDlg::OnBnClickedButtonDelete() {
    std::vector<int> rows;
    // The rows are read before SetFrozen, because the model reset in there clears the selection.
    for (const QModelIndex& i : m_list->selectionModel()->selectedRows()) rows.push_back(i.row());
    // Highest row first, so that a removal does not shift the rows still to be removed. For rows 2
    // and 5, taking 2 first would move row 5 to 4.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    m_model->SetFrozen(true);
    for (int row : rows) RemoveDeleteNodeAt(std::size_t(row));
    m_model->SetFrozen(false);
    if (TheDeleteNodeList().displayOrder.empty()) {
        m_execute->setEnabled(false);
        m_remove->setEnabled(false);
    }
}

// Applies the list and rebuilds the graphs, unless a listed node is the focus of a partial call
// graph. Those nodes are named in a warning, each in quotes, and nothing changes. A node that is
// the focus in two views is named twice.
void CDeleteNodeListDlg::OnBnClickedOk() {
    const DeleteNodeList& list = TheDeleteNodeList();
    QStringList names;
    for (const auto& [view, focus] : theApp().m_mapPartialCallGraph)
        for (std::uint64_t id : focus)
            if (std::find(list.displayOrder.begin(), list.displayOrder.end(), id) != list.displayOrder.end())
                names << u'"' + NameIdText(id) + u'"';
    if (!names.isEmpty()) {
        ZepMessageBox(names.join(u' ') + u'\n' + LoadTermString(538), ZEP_MB_OK | ZEP_MB_ICONWARNING);
        return;
    }
    if (ZepMessageBox(LoadTermString(534), ZEP_MB_YESNO | ZEP_MB_ICONQUESTION) != ZEP_IDYES) return;
    const bool was = TheDeleteNodeList().applied;
    // The flag is set before the run and put back just when the run never started; a cancelled run
    // keeps the new value.
    TheDeleteNodeList().applied = true;
    if (SendNotify() == 3) TheDeleteNodeList().applied = was;
    m_model->Refresh();
    OnActivate();
}

// Takes the exclusion back and rebuilds the graphs. The entries stay in the list, so it can be
// executed again.
void CDeleteNodeListDlg::OnBnClickedButtonRelease() {
    if (ZepMessageBox(LoadTermString(535), ZEP_MB_YESNO | ZEP_MB_ICONQUESTION) != ZEP_IDYES) return;
    // The second question is asked only when there is a backup of hidden nodes. The answer has to
    // be stored before SendNotify, which reads it.
    m_reapply = HiddenNodeBackupCount() != 0 &&
                ZepMessageBox(LoadTermString(545), ZEP_MB_YESNO | ZEP_MB_ICONQUESTION) == ZEP_IDYES;
    const bool was = TheDeleteNodeList().applied;
    TheDeleteNodeList().applied = false;
    if (SendNotify() == 3) TheDeleteNodeList().applied = was;
    m_model->Refresh();
    OnActivate();
    // Both notifications go out whatever SendNotify returned.
    NotifyAll(ZEP_NOTIFY_HIDDEN_NODES_CALLGRAPH);
    NotifyAll(ZEP_NOTIFY_HIDDEN_NODES_RELATION);
}

// Runs the rebuild on a worker and returns the job's result, from which the callers decide about
// the applied flag.
int CDeleteNodeListDlg::SendNotify() {
    GraphDialogFrame& frame = TheGraphDialogFrame();
    // Read before the run, so the windows shown again afterwards are the ones docked at its start.
    // An unset frame function counts as an empty list or a default scope.
    const std::vector<int> shown = frame.dockedViewIds ? frame.dockedViewIds() : std::vector<int>{};
    const HiddenNodeScope scope = frame.scope ? frame.scope() : HiddenNodeScope{};
    // The worker gets a copy and does not read the member.
    const bool reapply = m_reapply;
    // With the dialog disabled, its buttons cannot start a second run during this one. It is
    // enabled again before the early return, so that a cancel does not leave it locked.
    setEnabled(false);
    const int result = RunProgressJob(this, 325, false, "CDeleteNodeListDlg::SendNotify",
                                      [&](ZepEvent& cancel, QObject* progress) {
                                          return RunDeleteNodeListUpdate(reapply, &cancel, progress, scope) == 0;
                                      });
    setEnabled(true);
    if (result == ZEP_IDCANCEL || result == 3) return result;
    if (frame.showViewWindow)
        for (int id : shown) frame.showViewWindow(id);
    return result;
}

// Backs up the nodes hidden at this moment, lets the user choose the views and adds the nodes
// hidden there to the list.
void CDeleteNodeListDlg::OnBnClickedAddFromHidelist() {
    GraphDialogFrame& frame = TheGraphDialogFrame();
    const HiddenNodeScope scope = frame.scope ? frame.scope() : HiddenNodeScope{};
    const int result = RunProgressJob(this, 325, false, "CDeleteNodeListDlg::OnBnClickedAddFromHidelist",
                                      [&](ZepEvent& cancel, QObject*) {
                                          WriteLog("CDeleteNodeListDlg::ThreadEntry_Backupdata start");
                                          // When the wait reports a cancel, the earlier backup is
                                          // left untouched. Otherwise it is cleared first, so old
                                          // nodes do not mix with the new ones.
                                          if (!cancel.Wait(100)) {
                                              ClearHiddenNodeBackup();
                                              BackupHiddenNodes(false, scope);
                                          }
                                          WriteLog("CDeleteNodeListDlg::ThreadEntry_Backupdata end");
                                          return false;
                                      });
    if (result == ZEP_IDCANCEL || result == 3) return;
    // With nothing hidden there is nothing to choose from, so a message takes the place of the
    // dialog.
    if (HiddenNodeBackupCount() == 0) {
        ZepMessageBox(LoadTermString(537), ZEP_MB_OK | ZEP_MB_ICONINFORMATION);
        return;
    }
    CHideNodeReapplyConfDlg choose(this);
    if (choose.DoModal() != ZEP_IDOK) return;
    AddDeleteNodeList(CollectHiddenNodeItems(choose.m_ViewIds, scope, frame.partialClassRelationRoot));
}

void CDeleteNodeListDlg::OnBnClickedButtonExport() {
    CListOutFileSelectDlg choose(QStringLiteral("DeleteNodeList"), false, this);
    if (choose.exec() != QDialog::Accepted) return;
    m_filePath = choose.OutputPath();
    // The rows as the list shows them, read here and not on the worker.
    std::vector<QStringList> rows;
    for (int r = 0; r < m_model->rowCount(); ++r) rows.push_back(m_model->RowFields(r));
    // Set on the worker and read after the job, so the error message is shown from the GUI thread.
    bool written = true;
    RunProgressJob(this, 367, true, "CDeleteNodeListDlg::OnBnClickedButtonExport", [&](ZepEvent&, QObject*) {
        WriteLog("CDeleteNodeListDlg::ThreadEntry_Export start");
        QStringList lines;
        for (const QStringList& fields : rows) lines << FormatQuotedCsvLine(fields);
        const std::string bytes = CsvLinesToFileBytes(lines);
        QFile file(m_filePath);
        // A file that cannot be opened and a write of fewer bytes than asked both count as
        // failures.
        written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                  file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
        WriteLog("CDeleteNodeListDlg::ThreadEntry_Export end");
        return false;
    });
    if (!written) ZepMessageBox(LoadTermString(61333), ZEP_MB_OK);
}

// Runs on the import worker and reads m_filePath, which has to be set before. `opened` tells a
// file that cannot be read from one without usable lines, as both return an empty vector. Lines
// whose symbol is not found are left out.
std::vector<DeleteNodeItem> CDeleteNodeListDlg::ImportFile(bool& opened) {
    std::vector<DeleteNodeItem> items;
    std::ifstream in(m_filePath.toStdString(), std::ios::binary);
    opened = bool(in);
    if (!opened) return items;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const bool comparison = m_mode == ZEP_MODE_COMPARE;
    for (const QString& line : FileBytesToCsvLines(bytes))
        if (auto item = LookUpImportedLine(SplitQuotedCsvLine(line), comparison)) items.push_back(*item);
    return items;
}

void CDeleteNodeListDlg::OnBnClickedButtonImport() {
    QString path;
    if (!ShowFileOpenDialog(path, nullptr)) return;
    m_filePath = path;
    std::vector<DeleteNodeItem> items;
    bool opened = true;
    const int result = RunProgressJob(this, 536, true, "CDeleteNodeListDlg::OnBnClickedButtonImport",
                                      [&](ZepEvent&, QObject*) {
                                          WriteLog("CDeleteNodeListDlg::ThreadEntry_Import start");
                                          items = ImportFile(opened);
                                          WriteLog("CDeleteNodeListDlg::ThreadEntry_Import end");
                                          return false;
                                      });
    // When the job never ran, `opened` still has its starting value and says nothing about the
    // file.
    if (result == 3) return;
    if (!opened) {
        ZepMessageBox(LoadTermString(61333), ZEP_MB_OK);
        return;
    }
    // If no line could be resolved, the vector is empty and this call returns at once.
    AddDeleteNodeList(items);
}

// Returns the one dialog, or null if there is none and `create` is false. The QPointer turns null
// when the dialog is destroyed, for instance with its parent window, so a dead dialog is never
// returned.
CDeleteNodeListDlg* TheDeleteNodeListDlg(bool create) {
    static QPointer<CDeleteNodeListDlg> dialog;
    const int mode = ProjectMode.load();
    // The columns follow the mode; a dialog of another mode is made again.
    if (dialog && create && dialog->Mode() != mode) delete dialog.data();
    // Also reached after the delete above, which has set the QPointer to null.
    if (!dialog && create) dialog = new CDeleteNodeListDlg(mode, FrameHubWindow());
    return dialog;
}

void InstallDeleteNodeListDialog() {
    ProjectManager::DeleteNodeListDialog hooks;
    hooks.add = [](const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs) {
        std::vector<DeleteNodeItem> items;
        for (const auto& [key, node] : pairs) items.push_back({key, node});
        CDeleteNodeListDlg* dialog = TheDeleteNodeListDlg(true);
        // Shown before the items are added, so the progress job has a visible parent.
        dialog->show();
        dialog->raise();
        dialog->AddDeleteNodeList(items);
    };
    hooks.show = [] {
        CDeleteNodeListDlg* dialog = TheDeleteNodeListDlg(true);
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    };
    hooks.visible = [] {
        // Passing false keeps a mere question from creating the dialog.
        CDeleteNodeListDlg* dialog = TheDeleteNodeListDlg(false);
        return dialog && dialog->isVisible();
    };
    ProjectManager::Instance().SetDeleteNodeListDialog(std::move(hooks));
}
