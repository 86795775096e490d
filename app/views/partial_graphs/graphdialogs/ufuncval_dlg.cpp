/*
 * Lets a user link a caller function by hand to undetected functions and variables of the loaded
 * builds. Initialisation collects the candidates once into m_candidates, and Fill turns them into
 * checkable rows for the chosen filter. Confirm and export share one path: LookUpCaller resolves
 * the typed name into m_callerName, the ticked names are copied on the GUI thread, and a progress
 * job passes them to BuildRelationLines. Confirm then applies the lines as node relations, while
 * export writes them to a file. SetCallerFunction has to run before the dialog is initialised,
 * because the caller's name is put into the edit box there.
 */
#include "views/partial_graphs/graphdialogs/ufuncval_dlg.h"

#include "controls/history.h"
#include "controls/list_out_file_dlg.h"
#include "controls/progress_dialog.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "framework/zep_messages.h"
#include "logging/log.h"
#include "platform/codepage.h"
#include "project/node_relation.h"
#include "core/wildcard.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "views/kits/lists/symbol_list_support.h"
#include "views/kits/dialogs/dialog_button.h"
#include "views/kits/graph/delete_node_list.h"
#include "views/kits/dialogs/graph_menu_dialogs.h"
#include "views/partial_graphs/graphdialogs/delete_node_rows.h"
#include "views/partial_graphs/graphdialogs/progress_job.h"
#include "zp_kind.h"
#include "zp_program.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

CZpProgram& Build(bool build1) {
    return build1 ? ZPManager::Instance().Analysed() : ZPManager::Instance().Comparison();
}

// Decides by kind whether a function belongs in the list. Kinds 24 and 56 qualify only when the
// symbol has no same-address group node, 58, 73 and 74 qualify without that test, and other kinds
// are left out.
bool TakenFunction(CZpProgram& p, const ZpSymNode& n) {
    switch (n.kind) {
    case 24:
    case 56:
        try {
            return p.GetSameAdrGroupNode(n) == nullptr;
        } catch (...) {
            // A group look-up that throws counts as no group, so the symbol stays in the list
            // instead of disappearing.
            return true;
        }
    case 58:
    case 73:
    case 74: return true;
    default: return false;
    }
}

// Makes one CSV field: inner quotes are doubled, then the whole is wrapped, so op"x" becomes
// "op""x""" and empty text becomes a pair of quotes.
QString Quoted(QString field) { return u'"' + field.replace(u'"', QStringLiteral("\"\"")) + u'"'; }

}  // namespace

// The maps are keyed by name id, so a name undetected in both builds is kept once and iteration
// gives ascending ids. The bool values carry no information.
UndetectedCandidates CollectUndetectedCandidates(bool comparison) {
    UndetectedCandidates c;
    for (bool build1 : {true, false}) {
        if (!build1 && !comparison) break;
        CZpProgram& p = Build(build1);
        // A build without a reader is skipped, so the result may be empty but the call does not
        // fail.
        if (!p.reader()) continue;
        // The try block covers one build at a time, so a failure in build 1 still lets build 2 be
        // listed.
        try {
            if (ZpNodeList* functions = p.GetNFunctionsNameIdUnique(0))
                for (const ZpSymNode& n : *functions)
                    if (TakenFunction(p, n)) c.functions.emplace(n.nameId, true);
            // If this listing throws, the functions collected just above stay in the result.
            if (ZpNodeList* variables = p.GetNVariablesNameIdUnique(0))
                for (const ZpSymNode& n : *variables)
                    if (IsUndetectedDataSymbolKind(n.kind)) c.variables.emplace(n.nameId, true);
        } catch (...) {
            // A build the library cannot list adds nothing.
        }
    }
    return c;
}

// The filter numbers are the indexes of the filter box, which Fill passes in unchanged. Rows keep
// the ascending id order of the maps, functions before variables.
std::vector<std::uint64_t> UndetectedRows(const UndetectedCandidates& candidates, int filter) {
    std::vector<std::uint64_t> rows;
    if (filter != 2)
        for (const auto& [id, unused] : candidates.functions) rows.push_back(id);
    if (filter != 1)
        for (const auto& [id, unused] : candidates.variables) rows.push_back(id);
    return rows;
}

// The row at start is skipped, so passing the last hit moves on to the next one. Going down begins
// at -1 to include row 0, and going up begins at rows.size() to include the last row.
int FindUndetectedRow(const QStringList& rows, int start, bool forward, const QString& text, bool caseSensitive,
                      bool wildcard) {
    // Without case sensitivity both sides are lowered, so "RECT::" finds "geo::Rect::area()
    // const".
    const QString wanted = caseSensitive ? text : text.toLower();
    int row = start;
    // As many steps as there are rows suffice to reach the far end from either side. An empty list
    // never enters the loop and gives -1.
    for (int step = 0; step < rows.size(); ++step) {
        row += forward ? 1 : -1;
        if (row < 0 || row >= rows.size()) return -1;
        const QString candidate = caseSensitive ? rows[row] : rows[row].toLower();
        // A wildcard pattern has to cover the whole row, so "beta" misses "gamma_beta" while
        // "*beta" finds it. Plain text matches anywhere in the row.
        if (wildcard ? WildcardMatch(candidate, wanted) : candidate.contains(wanted)) return row;
    }
    return -1;
}

// Works on plain values and touches no widget, so the progress jobs can call it. It does not clear
// lines or errors, so a caller that wants only this call's results passes them in empty.
void BuildRelationLines(const QString& caller, const QStringList& targets, std::vector<std::string>& lines,
                        QStringList& errors) {
    for (const QString& target : targets) {
        const QString line =
            QStringList{Quoted(caller), Quoted({}), Quoted({}), Quoted(target), Quoted({}), Quoted({})}.join(u',');
        ParseNodeRelationLine(platform::FromUtf8(line.toStdString(), platform::Encoding::Cp932), lines, errors);
    }
}

// The widgets carry numeric object names, by which Button and the tests find them. The signals are
// connected here, before OnInitDialog fills the controls, so that method has to allow for handlers
// running early.
CUFuncVal_dlg::CUFuncVal_dlg(QWidget* parent) : ZEPDialogBase(497, parent) {
    setObjectName(QStringLiteral("497"));
    setWindowTitle(QStringLiteral("未検出関数/変数に関連付け"));
    auto* head = new QLabel(QStringLiteral("未検出関数/変数に手動で関連付けします。"), this);
    m_caller = new QLineEdit(this);
    m_caller->setObjectName(QStringLiteral("1022"));
    auto* import = MakeDialogButton(this, 1108, QStringLiteral("インポート"));
    auto* exportButton = MakeDialogButton(this, 1026, QStringLiteral("エクスポート"));
    m_search = new CHistoryComboBoxForProjNew(QStringLiteral("CUFuncVal_dlg::m_ComboSearch"), true, this);
    m_search->setObjectName(QStringLiteral("1100"));
    m_search->setEditable(true);
    m_case = new QCheckBox(QStringLiteral("大文字と小文字を区別する"), this);
    m_case->setObjectName(QStringLiteral("1047"));
    m_wildcard = new QCheckBox(QStringLiteral("ワイルドカードを使用する"), this);
    m_wildcard->setObjectName(QStringLiteral("1048"));
    auto* prev = MakeDialogButton(this, 1010, QStringLiteral("前を検索"));
    auto* next = MakeDialogButton(this, 1103, QStringLiteral("次を検索"));
    m_filter = new QComboBox(this);
    m_filter->setObjectName(QStringLiteral("1019"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("1006"));
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(1);
    auto* ok = MakeDialogButton(this, 1018, QStringLiteral("確定"));
    // As the default button it answers Enter, which is why keyPressEvent handles that key first
    // when the search box has the focus.
    ok->setDefault(true);
    auto* cancel = MakeDialogButton(this, 2, QStringLiteral("キャンセル"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("呼び元関数"), this), 0, 0);
    grid->addWidget(m_caller, 0, 1);
    grid->addWidget(import, 0, 2);
    grid->addWidget(exportButton, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("検索文字列"), this), 1, 0);
    grid->addWidget(m_search, 1, 1);
    grid->addWidget(prev, 1, 2);
    grid->addWidget(next, 1, 3);
    auto* checks = new QHBoxLayout;
    checks->addWidget(m_case);
    checks->addWidget(m_wildcard);
    checks->addStretch();
    grid->addLayout(checks, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("絞り込み"), this), 3, 0);
    grid->addWidget(m_filter, 3, 1);
    auto* end = new QHBoxLayout;
    end->addStretch();
    end->addWidget(ok);
    end->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(head);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("チェックボックスにチェックした未検出関数/変数のみ関連付けします。"), this));
    layout->addWidget(m_list, 1);
    layout->addLayout(end);
    resize(640, 520);

    connect(m_filter, &QComboBox::currentIndexChanged, this, [this] { OnCbnSelchangeComboFilter(); });
    connect(prev, &QPushButton::clicked, this, [this] { OnBnClickedBtnFindPrev(); });
    connect(next, &QPushButton::clicked, this, [this] { OnBnClickedBtnFindNext(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnBnClickedOk(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { OnBnClickedBtnExport(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(ZEP_IDCANCEL); });
    // textChanged also fires when the text is set from code, so the buttons follow a caller filled
    // in by the program.
    connect(m_caller, &QLineEdit::textChanged, this, [this] { OnEnChangeEditCaller(); });
}

QPushButton* CUFuncVal_dlg::Button(int id) const {
    // Gives null for an id without a button, and the callers in this class use the result
    // unchecked, so the ids they pass must match those given in the constructor.
    return findChild<QPushButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// These are only starting values: LookUpCaller replaces both with the symbol found for the typed
// text.
void CUFuncVal_dlg::SetCallerFunction(std::uint64_t nodeId, std::uint64_t nameId) {
    m_callerNode = nodeId;
    m_callerName = nameId;
}

bool CUFuncVal_dlg::OnInitDialog() {
    ZEPDialogBase::OnInitDialog();
    SetHelpContextId(1385);
    {
        // Filling the box changes its index, which would run Fill before the candidates are
        // collected.
        const QSignalBlocker block(m_filter);
        m_filter->clear();
        // The order of the entries matters, since their positions 0, 1 and 2 are the filter values
        // that UndetectedRows takes.
        for (unsigned id : {900u, 32819u, 32826u}) m_filter->addItem(LoadTermString(id));
        m_filter->setCurrentIndex(0);
    }
    m_list->setHeaderLabels({LoadTermString(526)});
    m_caller->setText(NameIdText(m_callerName));
    // Called by hand because setting an empty text on an empty edit emits no textChanged, and the
    // two buttons would stay enabled.
    OnEnChangeEditCaller();
    Button(1108)->hide();
    // Collected once per opening; changing the filter later only selects from this set.
    m_candidates = CollectUndetectedCandidates(ProjectMode.load() == ZEP_MODE_COMPARE);
    Fill();
    m_list->resizeColumnToContents(0);
    // Keeps the column at least 300 pixels wide, also when the names are short or the list is
    // empty.
    m_list->header()->resizeSection(0, std::max(m_list->header()->sectionSize(0), 300));
    return true;
}

void CUFuncVal_dlg::Fill() {
    // Clearing deletes the rows together with their ticks, so a change of filter starts again with
    // nothing ticked.
    m_list->clear();
    for (std::uint64_t id : UndetectedRows(m_candidates, m_filter->currentIndex())) {
        auto* row = new QTreeWidgetItem(m_list, {NameIdText(id)});
        // Qt draws a check box only for an item whose check state has been set, so unticked rows
        // need this call too.
        row->setCheckState(0, Qt::Unchecked);
    }
}

void CUFuncVal_dlg::OnCbnSelchangeComboFilter() { Fill(); }

void CUFuncVal_dlg::keyPressEvent(QKeyEvent* event) {
    // Enter in the search box finds the next row and stays here.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_search->isAncestorOf(focusWidget())) {
        // The event is not passed on, as the base dialog could take Enter as a click on the
        // default button and confirm the links.
        OnBnClickedBtnFindNext();
        return;
    }
    ZEPDialogBase::keyPressEvent(event);
}

void CUFuncVal_dlg::Find(bool forward) {
    m_search->SaveCurrentText();
    const QString text = m_search->currentText();
    // An empty text is contained in every row, so without this check the search would just step to
    // the neighbouring row.
    if (text.isEmpty()) {
        SendOutputMessageList(LoadTermString(61221), 1);
        return;
    }
    QStringList rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) rows << m_list->topLevelItem(i)->text(0);
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // The search goes on from the selected row. With four rows and no selection, it starts at -1
    // going down and at 4 going up, so the first row tested is 0 or 3.
    const int start = selected.isEmpty() ? (forward ? -1 : int(rows.size())) : m_list->indexOfTopLevelItem(selected.front());
    const int found = FindUndetectedRow(rows, start, forward, text, m_case->isChecked(), m_wildcard->isChecked());
    // Without a hit the old selection stays, and with it the place from which the next search
    // starts.
    if (found < 0) return;
    QTreeWidgetItem* item = m_list->topLevelItem(found);
    m_list->clearSelection();
    item->setSelected(true);
    m_list->setCurrentItem(item);
    m_list->scrollToItem(item);
}

void CUFuncVal_dlg::OnBnClickedBtnFindNext() { Find(true); }
void CUFuncVal_dlg::OnBnClickedBtnFindPrev() { Find(false); }

void CUFuncVal_dlg::OnEnChangeEditCaller() {
    // Only tests that something is typed; whether it names a function is left to LookUpCaller when
    // a button is clicked.
    const bool any = !m_caller->text().isEmpty();
    Button(1026)->setEnabled(any);
    Button(1018)->setEnabled(any);
}

// Sees only the rows now in the list. It returns names and not ids because the relation lines are
// made of names.
QStringList CUFuncVal_dlg::TickedTargets() const {
    QStringList targets;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->checkState(0) == Qt::Checked) targets << m_list->topLevelItem(i)->text(0);
    return targets;
}

bool CUFuncVal_dlg::LookUpCaller() {
    const std::string name = m_caller->text().toStdString();
    ZpSymNode found;
    bool ok = false;
    // Build 1 is asked first and the loop ends at a hit, so its symbol wins when both builds know
    // the name.
    for (bool build1 : {true, false}) {
        if (!build1 && ProjectMode.load() != ZEP_MODE_COMPARE) break;
        CZpProgram& p = Build(build1);
        try {
            ok = p.reader() && p.GetDSymbolNode(name.c_str(), nullptr, nullptr, found, false, false);
        } catch (...) {
            // An exception counts as not found, and the loop can still try the other build.
            ok = false;
        }
        if (ok) break;
    }
    if (!ok) {
        ZepMessageBox(LoadTermString(61334), ZEP_MB_OK | ZEP_MB_ICONWARNING);
        return false;
    }
    // Both ids are stored before the kind is checked, so they change even when the symbol is then
    // refused as a caller.
    m_callerNode = found.m_Id;
    m_callerName = found.nameId;
    if (!IsFunctionSymbolKind(found.kind) && found.kind != 57 && found.kind != 58) {
        ZepMessageBox(LoadTermString(9), ZEP_MB_OK | ZEP_MB_ICONWARNING);
        return false;
    }
    return true;
}

void CUFuncVal_dlg::OnBnClickedOk() {
    if (!LookUpCaller()) return;
    // Read here, not on the worker.
    const QString caller = NameIdText(m_callerName);
    const QStringList targets = TickedTargets();
    GraphDialogHub& hub = TheGraphDialogHub();
    // The job uses the locals of this method by reference, so they have to stay alive until it has
    // ended.
    const int result = RunProgressJob(this, 325, false, "CUFuncVal_dlg::OnBnClickedOk", [&](ZepEvent& cancel, QObject* progress) {
        WriteLog("CUFuncVal_dlg::ThreadEntry_Start start");
        // A cancel at this point leaves before the redraw lock is sent, so there is nothing to
        // undo. The flag is not looked at again afterwards.
        if (cancel.Wait(100)) return false;
        if (hub.frameMessage) hub.frameMessage(ZEP_WM_FRAME_REDRAW_LOCK, 0);
        try {
            std::vector<std::string> lines;
            QStringList errors;
            BuildRelationLines(caller, targets, lines, errors);
            // With nothing ticked there are no lines and no relations are applied. The lists can
            // be moved because nothing reads them later.
            if (!lines.empty()) ApplyNodeRelationList(std::move(lines), std::move(errors));
        } catch (...) {
            // The exception is caught here so that the unlock message below is still sent;
            // otherwise the frame would stay locked against redrawing.
            WriteLog("CUFuncVal_dlg::ThreadEntry_Start Exception thrown.");
            SendOutputMessageList(QStringLiteral("CUFuncVal_dlg::ThreadEntry_Start Exception thrown."), 1);
        }
        if (hub.frameMessage) hub.frameMessage(ZEP_WM_FRAME_REDRAW_UNLOCK, 0);
        if (hub.post) hub.post(progress, WM_PROGRESSDLG_END, 1);
        WriteLog("CUFuncVal_dlg::ThreadEntry_Start end");
        return true;
    });
    // These results keep the dialog open with its ticks, so the user can change the selection and
    // confirm again.
    if (result == ZEP_IDCANCEL || result == 3) return;
    done(ZEP_IDOK);
}

void CUFuncVal_dlg::OnBnClickedBtnExport() {
    // The typed caller is looked up as the confirmation does.
    if (!LookUpCaller()) return;
    CListOutFileSelectDlg choose(QStringLiteral("func_to_undetected"), false, this);
    // Leaving the file dialog ends the export before anything is written.
    if (choose.exec() != QDialog::Accepted) return;
    m_exportPath = choose.OutputPath();
    const QString caller = NameIdText(m_callerName);
    const QStringList targets = TickedTargets();
    std::vector<std::string> lines;
    QStringList errors;
    // Starts as true because the job sets it only when it gets as far as the file. Rejected lines
    // are reported through errors instead.
    bool written = true;
    RunProgressJob(this, 367, true, "CUFuncVal_dlg::OnBnClickedBtnExport", [&](ZepEvent&, QObject*) {
        WriteLog("CUFuncVal_dlg::ThreadEntry_Export start");
        BuildRelationLines(caller, targets, lines, errors);
        // One rejected line is enough to skip the writing, so an existing file of that name keeps
        // its content.
        if (errors.isEmpty()) {
            std::string bytes;
            for (const std::string& line : lines)
                bytes += platform::FromUtf8(line, platform::Encoding::Cp932) + "\r\n";
            QFile file(m_exportPath);
            // Truncate replaces an earlier file, and a short write counts as a failure. With
            // nothing ticked the bytes are empty and an empty file is written.
            written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                      file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
        }
        WriteLog("CUFuncVal_dlg::ThreadEntry_Export end");
        return false;
    });
    // The boxes come here, on the GUI thread, after the worker.
    if (!errors.isEmpty()) {
        for (const QString& e : errors) ZepMessageBox(e, ZEP_MB_OK);
    } else if (!written) {
        ZepMessageBox(LoadTermString(61333), ZEP_MB_OK);
    }
}

void OpenUndetectedFunctionLinkDialog(std::uint64_t symbolId, std::uint64_t nameId) {
    CUFuncVal_dlg dialog;
    dialog.SetCallerFunction(symbolId, nameId);
    // Runs modally, so the dialog on the stack lives until the user closes it. The links were
    // applied by then, so its result is not needed.
    dialog.DoModal();
}

// ListAssociationDialog gives a reference to the stored handler, and this assignment replaces its
// value. It has to run before the list command is used for the command to open this dialog.
void InstallUFuncValDialog() { ListAssociationDialog() = OpenUndetectedFunctionLinkDialog; }
