/*
 * Reads manual node relations from CSV lines, applies them as rules and merges them into the call
 * graph. ReadNodeRelationFile passes each line to ParseNodeRelationLine, which sorts it into
 * accepted lines or error texts; ApplyNodeRelationList takes both lists, runs the rules, merges,
 * and then keeps the new rules or puts the previous ones back. The graph is reached through the
 * function pair of GetNodeRelationGraph, which can be exchanged. Questions and error lists go
 * through RunOnGuiThread, so the work may run on another thread.
 */
#include "project/node_relation.h"

#include "callgraph/callgraph_table.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "platform/codepage.h"
#include "core/frame_hub.h"
#include "core/zep_state_machine.h"
#include "core/zep_subject.h"
#include "zp_message_box.h"
#include "zp_node_relation_rule.h"
#include "zp_program.h"
#include "core/zep_payload.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include <fstream>

// Entries of fields are reused and surplus ones cut off at the end. An empty line gives 0 fields
// and "a,,b" gives 3, but "a,b," gives only 2, because nothing is left to read after the last
// comma.
int SplitCsvLine(const std::string& line, std::vector<std::string>& fields) {
    size_t end = line.find('\0');
    if (end == std::string::npos) end = line.size();
    size_t n = 0;
    size_t i = 0;
    while (i < end) {
        std::string field;
        // Quotes count only at the start of a field: "x""y",z in quoted form yields x"y and z,
        // while a quote further inside a plain field is an ordinary character. An unclosed quote
        // takes the rest of the line, commas included.
        if (line[i] == '"') {
            ++i;
            while (i < end) {
                if (line[i] == '"') {
                    if (i + 1 < end && line[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    // This can step one past end when the quote closes the line; the outer loop's
                    // test still stops there.
                    i += 2;  // the closing quote and the character after it
                    break;
                }
                field += line[i++];
            }
        } else {
            size_t comma = line.find(',', i);
            // A comma may also be found behind an embedded NUL, where the line has already ended.
            if (comma == std::string::npos || comma > end) comma = end;
            field = line.substr(i, comma - i);
            i = comma < end ? comma + 1 : end;
        }
        if (n < fields.size())
            fields[n] = std::move(field);
        else
            fields.push_back(std::move(field));
        ++n;
    }
    fields.resize(n);
    return int(n);
}

namespace {

QString DecodeAnsi(const std::string& bytes) {
    std::string utf8 = platform::ToUtf8(bytes, platform::Encoding::Cp932);
    QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    text.replace(QChar(0xFFFD), u'?');
    return text;
}

QString LeftTrimmed(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    return text.mid(i);
}

QString Bracketed(const QString& line) { return QStringLiteral("[%1]").arg(line); }

}  // namespace

// False only for a // comment line; a faulty line also returns true and shows up in errors, as two
// entries: the bracketed line and the reason.
bool ParseNodeRelationLine(std::string line, std::vector<std::string>& lines, QStringList& errors) {
    const QString left = LeftTrimmed(DecodeAnsi(line));
    if (left.startsWith(QLatin1String("//"))) return false;
    std::vector<std::string> fields;
    // Splits the undecoded bytes. That works for code page 932, since the second byte of a
    // double-byte character is never a comma or a quote.
    const int n = SplitCsvLine(line, fields);
    if (n == 0) return true;
    if (n < 4 || n > 6) {
        const QString trimmed = left.trimmed();
        // A line of blanks counts as one field and would fail the check above, so it is passed
        // over without an error.
        if (trimmed.isEmpty()) return true;
        errors << Bracketed(trimmed) << LoadTermString(5);
        return true;
    }
    // The first and fourth fields must be filled; the count check above guarantees that index 3
    // exists.
    if (!fields[0].empty() && !fields[3].empty()) {
        // What is kept is the decoded line as UTF-8 without leading blanks, not the bytes of the
        // file.
        lines.push_back(left.toStdString());
    } else {
        errors << Bracketed(left) << LoadTermString(6);
    }
    return true;
}

void ReadNodeRelationFile(const QString& path, std::vector<std::string>& lines, QStringList& errors) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    if (!in) return;
    std::string line;
    while (std::getline(in, line)) {
        // The file is opened in binary mode, so the carriage return of a CRLF ending is still
        // there and would otherwise end up in the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ParseNodeRelationLine(line, lines, errors);
    }
}

namespace {

NodeRelationGraph DefaultGraph() {
    NodeRelationGraph g;
    // The store is looked up at each call, so a frame hub that appears later is found; without one
    // the result is null.
    g.table = []() -> CCallGraphTable* {
        ZepFrameHub* frame = GetFrameHub();
        return frame ? frame->GraphStore() : nullptr;
    };
    g.merge = [](CCallGraphTable& table, int build, NodeRelationMessages& messages) {
        ZpArray<Zp_CallInf> records;
        table.MergeNodeRelations(records, build, false, ProjectMode.load() == ZEP_MODE_COMPARE, messages);
        return std::size_t(records.GetSize());
    };
    return g;
}

// The library's question (547) as a message box on the GUI thread.
class GuiQuestionHandler : public ZpMessageHandler {
public:
    void Message(const std::string& text) override {
        const QString t = QString::fromStdString(text);
        RunOnGuiThread([&] { ZepMessageBox(t, ZEP_MB_OK); });
    }
    ZpMsgAnswer Ask(const std::string& text, int /*resourceId*/) override {
        QString t = QString::fromStdString(text);
        ApplyTermSwap(t);
        int answer = ZEP_IDCANCEL;
        RunOnGuiThread([&] { answer = ZepMessageBox(t, ZEP_MB_YESNOCANCEL | ZEP_MB_ICONQUESTION); });
        // Any result other than yes or no counts as Cancel.
        return answer == ZEP_IDYES ? ZpMsgAnswer::Yes : answer == ZEP_IDNO ? ZpMsgAnswer::No : ZpMsgAnswer::Cancel;
    }
};

// Restores the previous handler on every way out of the scope, exceptions included.
class ScopedHandler {
public:
    explicit ScopedHandler(ZpMessageHandler* h) : m_previous(SetZpMessageHandler(h)) {}
    ~ScopedHandler() { SetZpMessageHandler(m_previous); }

private:
    ZpMessageHandler* m_previous;
};

int ShowCsvErrors(const QStringList& errors, bool okOnly) {
    int result = ZEP_IDCANCEL;
    RunOnGuiThread([&] {
        CNodeCsvErrDlg dialog(errors, okOnly, QApplication::activeWindow());
        result = dialog.DoModal();
    });
    return result;
}

void NotifyRelationsChanged() {
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_NODE_RELATION_CHANGED>(ZepNoPayload{}, ZEP_OBSERVER_ALL, false,
                                                                    ZEP_DELIVER_HERE);
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_NODE_RELATION_CHANGED_2>(ZepNoPayload{}, ZEP_OBSERVER_ALL, false,
                                                                      ZEP_DELIVER_HERE);
}

}  // namespace

NodeRelationGraph& GetNodeRelationGraph() {
    static NodeRelationGraph graph = DefaultGraph();
    return graph;
}

void ResetNodeRelationGraph() { GetNodeRelationGraph() = DefaultGraph(); }

void RunOnGuiThread(const std::function<void()>& f) {
    QCoreApplication* app = QCoreApplication::instance();
    // Runs f directly on the GUI thread, since a blocking queued call to one's own thread would
    // deadlock. From another thread the caller waits until f is done, which is why f and its
    // captures can be held by reference; the GUI thread must not be waiting for that caller
    // meanwhile.
    if (!app || QThread::currentThread() == app->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(app, [&f] { f(); }, Qt::BlockingQueuedConnection);
}

int ApplyRulesAsking(ZpNodeRelationRule& rules, std::vector<std::string>& lines) {
    // Declared before the scope object, so it is destroyed after the previous handler is back in
    // place.
    GuiQuestionHandler handler;
    ScopedHandler scoped(&handler);
    return rules.ApplyRules(lines);
}

void ApplyNodeRelationList(std::vector<std::string>&& linesIn, QStringList&& errorsIn) {
    std::vector<std::string> lines = std::move(linesIn);
    QStringList errors = std::move(errorsIn);
    NodeRelationGraph& graph = GetNodeRelationGraph();
    CCallGraphTable* table = graph.table ? graph.table() : nullptr;
    // Without a table or a merge function the call ends before the rules are touched, and the
    // collected errors are not shown.
    if (!table || !graph.merge) return;

    ZpNodeRelationRule& rules = ZPManager::Instance().NodeRelationRules();
    bool applied = false;
    bool accept = false;
    if (!lines.empty()) {
        // A result of 1 ends the call with no merge, no error list and no notification.
        if (ApplyRulesAsking(rules, lines) == 1) {
            rules.m_previousRules.clear();
            return;
        }
        applied = true;

        NodeRelationMessages faulty;
        std::size_t records = graph.merge(*table, 0, faulty);
        // In compare mode a line stays faulty only if both builds report it. With indexes 2 and 5
        // from build 0 and 5 and 7 from build 1, only 5 remains, with build 1's texts. Build 1 is
        // merged here only when build 0 reported something.
        if (ProjectMode.load() == ZEP_MODE_COMPARE && !faulty.empty()) {
            NodeRelationMessages second;
            records += graph.merge(*table, 1, second);
            NodeRelationMessages both;
            for (auto& [index, texts] : second)
                if (faulty.count(index)) both[index] = std::move(texts);
            faulty = std::move(both);
        }
        for (const auto& entry : faulty)
            for (const QString& text : entry.second) errors << text;

        // At least one record came out of the merge. With errors present the user chooses:
        // continuing keeps the new rules and notifies, anything else brings back the previous
        // rules.
        if (records > 0) {
            if (errors.isEmpty() || ShowCsvErrors(errors, false) == ZEP_IDOK)
                accept = true;
            else
                rules.m_rules = rules.m_previousRules;
            if (accept) NotifyRelationsChanged();
            rules.m_previousRules.clear();
            return;
        }
    }
    // Reached when there were no lines or the merge gave no records; the list is then shown for
    // information only and its result is ignored.
    errors << LoadTermString(7);
    ShowCsvErrors(errors, true);
    // Restored only if rules were applied in this call; otherwise m_rules has not been changed
    // here.
    if (applied) rules.m_rules = rules.m_previousRules;
    rules.m_previousRules.clear();
}

CNodeCsvErrDlg::CNodeCsvErrDlg(const QStringList& errors, bool okOnly, QWidget* parent)
    : ZEPDialogBase(445, parent), m_errors(errors), m_okOnly(okOnly) {
    setWindowTitle(QStringLiteral("ノード手動関連付け"));
    SetHelpContextId(634);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(new QLabel(QStringLiteral("CSVファイルの読み込み中にエラーが発生しました。"), this), 1);
    layout->addLayout(top);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1006"));
    layout->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_continue = new QPushButton(QStringLiteral("続行"), this);
    m_abort = new QPushButton(QStringLiteral("中断"), this);
    buttons->addWidget(m_continue);
    buttons->addWidget(m_abort);
    layout->addLayout(buttons);
    connect(m_continue, &QPushButton::clicked, this, [this] { done(ZEP_IDOK); });
    // In the OK-only form this is the button that stays, so even its OK returns ZEP_IDCANCEL.
    connect(m_abort, &QPushButton::clicked, this, [this] { done(ZEP_IDCANCEL); });
    resize(520, 320);
}

bool CNodeCsvErrDlg::OnInitDialog() {
    ZEPDialogBase::OnInitDialog();
    m_list->clear();
    m_list->addItems(m_errors);
    if (m_okOnly) {
        m_continue->hide();
        m_abort->setText(QStringLiteral("OK"));
    }
    // Enter triggers the visible button in the OK-only form and the continue button otherwise.
    m_abort->setDefault(m_okOnly);
    m_continue->setDefault(!m_okOnly);
    return true;
}
