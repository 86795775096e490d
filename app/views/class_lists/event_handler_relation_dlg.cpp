/*
 * Lets the user tick event source and handler pairs, then relate them, undo the relation or export
 * them as CSV rules. The free functions build, match and encode rule lines without touching a
 * widget. The dialog turns ticked rows into plain string pairs on the GUI thread and hands them to
 * RunWorker, which does the work on a thread behind a progress dialog. Row i of the list stands
 * for entry i of m_links, so both must keep the same order, and m_links has to be set before
 * OnInitDialog fills the list.
 */
#include "views/class_lists/event_handler_relation_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>
#include <new>
#include <set>

#include "controls/history.h"
#include "controls/list_out_file_dlg.h"
#include "controls/progress_dialog.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "framework/zep_memory.h"
#include "framework/zep_messages.h"
#include "logging/log.h"
#include "platform/codepage.h"
#include "project/node_relation.h"
#include "core/frame_hub.h"
#include "core/zep_output.h"
#include "core/zep_subject.h"
#include "views/class_lists/event_handler_view.h"
#include "zp_program.h"
#include "core/zep_payload.h"

namespace {

// Makes a CSV field: wraps the text in quotes and doubles each quote inside it, so a"b becomes
// "a""b". Empty text gives two quotes.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::u16string Lowered(const std::u16string& s) { return QString::fromStdU16String(s).toLower().toStdU16String(); }

// Matches the text from t on against the pattern from p on. Both must be used up together, so the
// pattern has to cover the whole text, not just a part.
bool WildMatch(const std::u16string& text, size_t t, const std::u16string& pattern, size_t p) {
    while (p < pattern.size()) {
        // A run of stars counts as one, and a trailing star accepts any rest. Otherwise each
        // remaining suffix is tried, the empty one included: for "*b" on "ab", i = 0 fails on 'a'
        // and i = 1 matches to the end.
        if (pattern[p] == u'*') {
            while (p < pattern.size() && pattern[p] == u'*') ++p;
            if (p == pattern.size()) return true;
            for (size_t i = t; i <= text.size(); ++i)
                if (WildMatch(text, i, pattern, p)) return true;
            return false;
        }
        // Pattern characters are left but no text, so a '?' never matches the end of the text.
        if (t == text.size()) return false;
        if (pattern[p] != u'?' && pattern[p] != text[t]) return false;
        ++p;
        ++t;
    }
    return t == text.size();
}

// Control ids: each one serves as the button's object name and as the key that Button() looks up.
enum { kExport = 1026, kFindPrevious = 1010, kFindNext = 1103, kCheckAll = 1023, kCheckNotAssociated = 1024,
       kCheckAssociated = 1025, kUncheckAll = 1027, kDissociate = 1019, kAssociate = 1018, kCancel = 2 };

}  // namespace

// A rule has six quoted fields: the source is field 0, the handler field 3, and the other four
// stay empty. RuleRelates reads the same positions, so the two must change together.
std::string MakeEventRuleLine(const std::string& source, const std::string& handler) {
    return Quoted(source) + ",\"\",\"\"," + Quoted(handler) + ",\"\",\"\"";
}

// Compares just fields 0 and 3, exactly and with case; the contents of the other four do not
// matter. A line with fewer than six fields relates nothing.
bool RuleRelates(const std::string& rule, const std::string& source, const std::string& handler) {
    std::vector<std::string> fields;
    if (SplitCsvLine(rule, fields) < 6) return false;
    return fields[0] == source && fields[3] == handler;
}

// Collects the index of each rule that relates one of the pairs. The set drops duplicates when two
// pairs hit the same rule, and the result runs from high to low: removing 4 before 1 leaves index
// 1 valid, whereas the other order would shift rule 4 to 3.
std::vector<std::size_t> RulesToRemove(const std::vector<std::string>& rules, const std::vector<EventRulePair>& pairs) {
    std::set<std::size_t> marked;
    for (const EventRulePair& p : pairs)
        for (std::size_t i = 0; i < rules.size(); ++i)
            if (RuleRelates(rules[i], p.first, p.second)) marked.insert(i);
    return {marked.rbegin(), marked.rend()};
}

// The two modes differ in reach. Without wildcards the pattern may occur anywhere, so "Click"
// finds "Button_Click"; with wildcards it must cover the whole text, so "*Click" is needed. Case
// is ignored by lowering both sides first.
bool MatchSearchText(const std::u16string& textIn, const std::u16string& patternIn, bool caseSensitive, bool wildcard) {
    const std::u16string text = caseSensitive ? textIn : Lowered(textIn);
    const std::u16string pattern = caseSensitive ? patternIn : Lowered(patternIn);
    if (!wildcard) return text.find(pattern) != std::u16string::npos;
    return WildMatch(text, 0, pattern, 0);
}

// Looks for the next or previous row whose source or handler matches, beginning beside start and
// never testing start itself. It does not wrap: from row 2 of 3, a forward search steps to 3 and
// returns -1. A start of -1 makes a forward search begin at row 0 and a backward one fail at once.
int FindEventRow(const std::vector<std::pair<std::u16string, std::u16string>>& rows, int start, bool next,
                 const std::u16string& pattern, bool caseSensitive, bool wildcard) {
    const int n = int(rows.size());
    int row = start;
    for (int step = 0; step < n; ++step) {
        row += next ? 1 : -1;
        if (row < 0 || row >= n) return -1;
        const auto& r = rows[size_t(row)];
        if (MatchSearchText(r.first, pattern, caseSensitive, wildcard) ||
            MatchSearchText(r.second, pattern, caseSensitive, wildcard))
            return row;
    }
    return -1;
}

// Joins the rules with CRLF after each one, the last included, and converts the whole from UTF-8
// to code page 932. No rules give an empty result.
std::string EventRuleFileBytes(const std::vector<std::string>& rules) {
    std::string text;
    for (const std::string& r : rules) text += r + "\r\n";
    return platform::FromUtf8(text, platform::Encoding::Cp932);
}

// ---- the dialog ----

CEventHandlerRelationDlg::CEventHandlerRelationDlg(QWidget* parent) : ZEPDialogBase(737, parent) {
    setWindowTitle(QStringLiteral("イベント発行元とイベントハンドラの関連付け"));
    SetHelpContextId(1391);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("イベント発行元とイベントハンドラを手動で関連付け（または関連付け解除）します。"), this), 1);
    // Creates a button and registers it in m_buttons, which is where Button() finds it for the
    // connections below. Auto default is switched off so that Return does not press whichever
    // button has the focus.
    auto button = [this](int id, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        m_buttons.emplace_back(id, b);
        return b;
    };
    top->addWidget(button(kExport, QStringLiteral("エクスポート")));
    layout->addLayout(top);

    auto* search = new QGroupBox(QStringLiteral("検索"), this);
    auto* grid = new QGridLayout(search);
    grid->addWidget(new QLabel(QStringLiteral("検索文字列"), search), 0, 0);
    m_combo = new CHistoryComboBox(QStringLiteral("CEventHandlerRelationDlg::m_ComboSearch"), true, search);
    m_combo->setObjectName(QStringLiteral("1100"));
    m_combo->setEditable(true);
    grid->addWidget(m_combo, 0, 1, 1, 3);
    m_case = new QCheckBox(QStringLiteral("大文字と小文字を区別する"), search);
    m_wildcard = new QCheckBox(QStringLiteral("ワイルドカードを使用する"), search);
    grid->addWidget(m_case, 1, 1);
    grid->addWidget(m_wildcard, 1, 2);
    grid->addWidget(button(kFindPrevious, QStringLiteral("前を検索")), 0, 4);
    grid->addWidget(button(kFindNext, QStringLiteral("次を検索")), 0, 5);
    layout->addWidget(search);

    auto* checks = new QHBoxLayout;
    checks->addWidget(button(kCheckAll, QStringLiteral("全て選択")));
    checks->addWidget(button(kCheckNotAssociated, QStringLiteral("関連付け未実施を全て選択")));
    checks->addWidget(button(kCheckAssociated, QStringLiteral("関連付け済を全て選択")));
    checks->addWidget(button(kUncheckAll, QStringLiteral("全て選択解除")));
    checks->addStretch(1);
    layout->addLayout(checks);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("1006"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    layout->addWidget(m_list, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(button(kDissociate, QStringLiteral("関連付け解除")));
    QPushButton* ok = button(kAssociate, QStringLiteral("関連付け"));
    // The one button that Return presses; eventFilter keeps Return in the search box from reaching
    // it.
    ok->setAutoDefault(true);
    ok->setDefault(true);
    bottom->addWidget(ok);
    bottom->addWidget(button(kCancel, QStringLiteral("キャンセル")));
    layout->addLayout(bottom);
    resize(810, 460);  // 539 x 281 dialog units

    // The connections come after the whole layout, because Button() returns null for an id that
    // has not been created yet.
    connect(Button(kCheckAll), &QPushButton::clicked, this, [this] { OnCheckAll(true); });
    connect(Button(kUncheckAll), &QPushButton::clicked, this, [this] { OnCheckAll(false); });
    connect(Button(kCheckAssociated), &QPushButton::clicked, this, [this] { OnCheckAssociated(true); });
    connect(Button(kCheckNotAssociated), &QPushButton::clicked, this, [this] { OnCheckAssociated(false); });
    connect(Button(kFindNext), &QPushButton::clicked, this, [this] { OnFind(true); });
    connect(Button(kFindPrevious), &QPushButton::clicked, this, [this] { OnFind(false); });
    connect(Button(kAssociate), &QPushButton::clicked, this, [this] { StartMakeRelation(false); });
    connect(Button(kDissociate), &QPushButton::clicked, this, [this] { StartMakeRelation(true); });
    connect(Button(kExport), &QPushButton::clicked, this, [this] { OnBnClickedBtnExport(); });
    connect(Button(kCancel), &QPushButton::clicked, this, &QDialog::reject);
    if (QLineEdit* edit = m_combo->lineEdit()) edit->installEventFilter(this);
}

CEventHandlerRelationDlg::~CEventHandlerRelationDlg() = default;

QPushButton* CEventHandlerRelationDlg::Button(int id) const {
    for (const auto& [i, b] : m_buttons)
        if (i == id) return b;
    return nullptr;
}

// Fills the list once; later calls return at once, since a second pass would append each row
// again.
bool CEventHandlerRelationDlg::OnInitDialog() {
    if (m_initialised) return true;
    m_initialised = true;
    ZEPDialogBase::OnInitDialog();
    m_list->setHeaderLabels({LoadTermString(9099), LoadTermString(9097)});
    const QColor grey(0xC0, 0xC0, 0xC0);
    if (m_links) {
        // One row per link in the order of m_links, which OnCheckAssociated relies on when it goes
        // from row index to link. Sorting the list would break that.
        for (EventHandlerLink* link : *m_links) {
            auto* item = new QTreeWidgetItem(m_list, {link->source, link->handler});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
            // Pairs that are already associated are shown in grey but can still be ticked, which
            // dissociating them needs.
            if (link->associated)
                for (int c = 0; c < 2; ++c) item->setForeground(c, grey);
        }
    }
    for (int c = 0; c < 2; ++c) {
        m_list->setColumnWidth(c, 300);
        m_list->resizeColumnToContents(c);
    }
    return true;
}

void CEventHandlerRelationDlg::OnCheckAll(bool on) {
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

// Sets every row, not only the matching ones: rows in the other state are unticked, so earlier
// manual ticks are replaced. The size test keeps the index inside m_links, and nothing changes
// when there are no links.
void CEventHandlerRelationDlg::OnCheckAssociated(bool associated) {
    const int n = m_list->topLevelItemCount();
    for (int i = 0; i < n && m_links && size_t(i) < m_links->size(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, (*m_links)[size_t(i)]->associated == associated ? Qt::Checked
                                                                                                : Qt::Unchecked);
}

void CEventHandlerRelationDlg::OnFind(bool next) {
    m_combo->AddCurrentText();
    const QString text = m_combo->currentText();
    // An empty search text ends in a message, as the plain search would otherwise match each row
    // it tests.
    if (text.isEmpty()) {
        SendOutputMessageList(LoadTermString(61221), 1);
        return;
    }
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        rows.emplace_back(item->text(0).toStdU16String(), item->text(1).toStdU16String());
    }
    QTreeWidgetItem* current = m_list->selectedItems().isEmpty() ? nullptr : m_list->selectedItems().front();
    // With nothing selected start is -1, so "next" begins at the first row and "previous" finds
    // nothing.
    const int start = current ? m_list->indexOfTopLevelItem(current) : -1;
    const int found = FindEventRow(rows, start, next, text.toStdU16String(), m_case->isChecked(), m_wildcard->isChecked());
    // Without a hit the present selection stays as it is.
    if (found < 0) return;
    // Only this row selected, focused and in view.
    QTreeWidgetItem* item = m_list->topLevelItem(found);
    m_list->clearSelection();
    m_list->setCurrentItem(item);
    item->setSelected(true);
    m_list->scrollToItem(item);
}

// Copies the ticked rows as UTF-8 source and handler pairs. It reads the list widget, so it must
// run on the GUI thread, before a worker starts.
std::vector<EventRulePair> CEventHandlerRelationDlg::CheckedPairs() const {
    std::vector<EventRulePair> out;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            out.emplace_back(item->text(0).toStdString(), item->text(1).toStdString());
    }
    return out;
}

// Runs each pair through the same parser as a rule file line, so the caller gets rules and error
// texts in the parser's own form. It uses no widget and can run on the worker.
void CEventHandlerRelationDlg::BuildCheckedRules(const std::vector<EventRulePair>& pairs,
                                                 std::vector<std::string>& rules, QStringList& errors) const {
    rules.clear();
    errors.clear();
    for (const EventRulePair& p : pairs) {
        // The parser reads the files' code page.
        const std::string line = platform::FromUtf8(MakeEventRuleLine(p.first, p.second), platform::Encoding::Cp932);
        ParseNodeRelationLine(line, rules, errors);
    }
}

// Runs the work on the progress dialog's thread while this dialog waits. The message id also tells
// the two callers apart in the memory report: 325 is the association, any other the export. If the
// progress dialog cannot be allocated, the work is not run.
void CEventHandlerRelationDlg::RunWorker(unsigned messageId, bool cancelable, std::function<void()> work) {
    std::unique_ptr<CProgressDialog> progress;
    try {
        progress = std::make_unique<CProgressDialog>(this);
    } catch (const std::bad_alloc&) {
        ReportMemoryException(messageId == 325 ? "CEventHandlerRelationDlg::StartMakeRelation"
                                               : "CEventHandlerRelationDlg::OnBnClickedBtnExport",
                              messageId == 325 ? 125 : 367);
        return;
    }
    // The context lives in this stack frame and the thread reads the dialog pointer from it, so
    // both must outlive the thread.
    ProgressThreadContext context;
    context.owner = this;
    context.dialog = progress.get();
    progress->SetMessageId(messageId);
    progress->SetThreadParam(&context);
    progress->SetThreadEntry([work](void* c) -> unsigned {
        work();
        // Posted after the work has returned, to tell the progress dialog that the thread is done.
        PostZepMessage(static_cast<ProgressThreadContext*>(c)->dialog, ZEP_WM_PROGRESS_END, 1, 0);
        return 0;
    });
    progress->DoModalAndStartThread(cancelable);
}

// Worker side of StartMakeRelation. The frame's redraw is locked for the duration and unlocked at
// the end, so a new early return in between would leave it locked.
void CEventHandlerRelationDlg::Associate(const std::vector<EventRulePair>& pairs, bool dissociate) {
    WriteLog("CEventHandlerRelationDlg::ThreadEntry_Start start");
    QObject* frame = FrameHubWindow();
    if (frame) SendZepMessage(frame, ZEP_WM_FRAME_REDRAW_LOCK);
    ZpNodeRelationRule& rules = ZPManager::Instance().NodeRelationRules();
    if (dissociate) {
        const std::vector<std::size_t> marked = RulesToRemove(rules.m_rules, pairs);
        // Relies on the descending order from RulesToRemove: each removal moves only rules whose
        // indices have already been dealt with.
        for (std::size_t index : marked) rules.RemoveRule(index);
        // Observers are told only if a rule really went, and on the GUI thread, as this code runs
        // on the worker.
        if (!marked.empty()) {
            RunOnGuiThread([] {
                ZEPSubject::Instance().Notify<ZEP_NOTIFY_NODE_RELATION_CHANGED>(
                    ZepNoPayload{}, ZEP_OBSERVER_ALL, false, ZEP_DELIVER_HERE);
                ZEPSubject::Instance().Notify<ZEP_NOTIFY_NODE_RELATION_CHANGED_2>(
                    ZepNoPayload{}, ZEP_OBSERVER_ALL, false, ZEP_DELIVER_HERE);
            });
        }
    } else {
        // An exception from building or applying the rules is logged and shown here, so control
        // still reaches the unlock below.
        try {
            std::vector<std::string> lines;
            QStringList errors;
            BuildCheckedRules(pairs, lines, errors);
            if (!lines.empty()) ApplyNodeRelationList(std::move(lines), std::move(errors));
        } catch (const std::exception& e) {
            WriteLog("CEventHandlerRelationDlg::ThreadEntry_Start Exception thrown.");
            const QString text = QStringLiteral("CEventHandlerRelationDlg::ThreadEntry_Start Exception thrown. %1")
                                     .arg(QString::fromLocal8Bit(e.what()));
            // The text is captured by reference, so the call has to finish before this block ends.
            RunOnGuiThread([&] { SendOutputMessageList(text, 1); });
        }
    }
    if (frame) SendZepMessage(frame, ZEP_WM_FRAME_REDRAW_UNLOCK);
    WriteLog("CEventHandlerRelationDlg::ThreadEntry_Start end");
}

void CEventHandlerRelationDlg::StartMakeRelation(bool dissociate) {
    // The rows are read here; the worker touches no control.
    const std::vector<EventRulePair> pairs = CheckedPairs();
    // The pairs are captured by value, so the worker has its own copy. The run cannot be
    // cancelled.
    RunWorker(325, false, [this, pairs, dissociate] { Associate(pairs, dissociate); });
    // Closes the dialog as accepted once RunWorker has returned, for both associating and
    // dissociating.
    accept();
}

void CEventHandlerRelationDlg::OnBnClickedBtnExport() {
    CListOutFileSelectDlg dialog(QStringLiteral("EventHandlerRelation.csv"), false, this);
    if (dialog.exec() != QDialog::Accepted) return;
    ExportTo(dialog.OutputPath());
}

// Writes the ticked pairs as a rule file. The worker only collects the message texts in boxes and
// shows them in one go at the end; this run may be cancelled, unlike the association.
void CEventHandlerRelationDlg::ExportTo(const QString& path) {
    const std::vector<EventRulePair> pairs = CheckedPairs();
    RunWorker(367, true, [this, pairs, path] {
        WriteLog("CEventHandlerRelationDlg::ThreadEntry_Export start");
        std::vector<std::string> rules;
        QStringList errors;
        BuildCheckedRules(pairs, rules, errors);
        QStringList boxes;
        // A single parse error stops the export before the file is opened, so an existing file is
        // not truncated. The error texts are shown instead.
        if (errors.isEmpty()) {
            // Binary mode keeps the CRLF from EventRuleFileBytes as it is; text mode on Windows
            // would turn it into CR CR LF.
            std::ofstream file(path.toStdString(), std::ios::binary | std::ios::trunc);
            if (!file) {
                boxes << LoadTermString(61333);
            } else {
                const std::string bytes = EventRuleFileBytes(rules);
                file.write(bytes.data(), std::streamsize(bytes.size()));
                // Closing flushes the buffer, so the stream is tested after it: a write that fails
                // only at the flush, for example on a full disk, is still reported.
                file.close();
                if (!file) boxes << LoadTermString(369);
            }
        } else {
            boxes = errors;
        }
        // Boxes belong to the GUI thread.
        if (!boxes.isEmpty())
            RunOnGuiThread([&] {
                for (const QString& text : boxes) ZepMessageBox(text, ZEP_MB_OK);
            });
        WriteLog("CEventHandlerRelationDlg::ThreadEntry_Export end");
    });
}

// Return or Enter in the search box searches forward. Returning true consumes the key, which would
// otherwise go on to the default button and start the association.
bool CEventHandlerRelationDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_combo->lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            OnFind(true);
            return true;
        }
    }
    return ZEPDialogBase::eventFilter(watched, event);
}
