#include "project/node_relation_dlg.h"

#include "controls/history.h"
#include "controls/progress_dialog.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "framework/zep_messages.h"
#include "logging/log.h"
#include "project/node_relation.h"
#include "core/frame_hub.h"
#include "core/zep_subject.h"
#include "zp_node_relation_rule.h"
#include "zp_program.h"
#include "core/zep_payload.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <new>

bool ShowFileOpenDialog(QString& path, QWidget* owner) {
    const QString chosen = QFileDialog::getOpenFileName(owner);
    if (chosen.isEmpty()) return false;
    path = chosen;
    return true;
}

// ---------------------------------------------------------------------------

void CNodeRelationListBoxEditor::Initialize(CZpProgram* program) {
    m_relationProgram = program;
    CXTEditListBoxEx::Initialize(true);
}

void CNodeRelationListBoxEditor::BrowsePath() {
    // Rows are relation lines: from, from file 1, from file 2, to, to file 1, to file 2.
    std::vector<std::string> fields;
    SplitCsvLine(EditText().trimmed().toStdString(), fields);
    fields.resize(6);
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    CSelectNodeRelation dialog(q(fields[0]), q(fields[1]), q(fields[3]), q(fields[4]), m_relationProgram, this);
    if (dialog.DoModal() == ZEP_IDOK)
        ReplaceCurrentRow(QStringLiteral("%1,%2,,%3,%4").arg(dialog.m_from, dialog.m_fromFile, dialog.m_to,
                                                              dialog.m_toFile));
    List()->setFocus();
}

// ---------------------------------------------------------------------------

CDlgEditNodeRelation::CDlgEditNodeRelation(CCallGraphTable* table, ZPManager* manager, bool clear, QWidget* parent)
    : ZEPDialogBase(442, parent), m_table(table), m_manager(manager), m_clear(clear) {
    setWindowTitle(QStringLiteral("ノード手動関連付け編集"));
    auto* layout = new QVBoxLayout(this);
    m_editor = new CNodeRelationListBoxEditor(this);
    m_editor->setObjectName(QStringLiteral("1079"));
    layout->addWidget(m_editor, 1);
    layout->addLayout(MakeOkCancelRow([this] { OnOK(); }, false));
    resize(560, 320);
}

bool CDlgEditNodeRelation::OnInitDialog() {
    ZEPDialogBase::OnInitDialog();
    // The editor shows the stored relations of build 1, so that its OK keeps them.
    CZpProgram& build1 = m_manager->Analysed();
    std::string line;
    for (size_t i = 0; m_manager->NodeRelationRules().GetRule(i, line); ++i) m_editor->AddString(QString::fromStdString(line));
    m_editor->Initialize(&build1);
    QTimer::singleShot(0, this, [this] { m_clear ? OnClearProcess() : OnImportProcess(); });
    return true;
}

void CDlgEditNodeRelation::OnOK() {
    std::vector<std::string> rows;
    for (int i = 0; i < m_editor->GetCount(); ++i) {
        const QString text = m_editor->GetText(i);
        if (!text.isEmpty()) rows.push_back(text.toStdString());
    }
    ApplyRulesAsking(m_manager->NodeRelationRules(), rows);
    done(ZEP_IDOK);
}

void CDlgEditNodeRelation::OnImportProcess() {
    QString path;
    if (!ShowFileOpenDialog(path, FrameHubWindow())) {
        done(ZEP_IDCANCEL);
        return;
    }
    ReadNodeRelationFile(path, m_lines, m_errors);
    RunProgress(&CDlgEditNodeRelation::ThreadEntry_Start, "CDlgEditNodeRelation::OnImportProcess");
}

void CDlgEditNodeRelation::OnClearProcess() {
    RunProgress(&CDlgEditNodeRelation::ThreadEntry_Clear, "CDlgEditNodeRelation::OnClearProcess");
}

void CDlgEditNodeRelation::RunProgress(unsigned (*entry)(void*), const char* name) {
    int result = 3;
    try {
        CProgressDialog progress(this);
        progress.SetMessageId(325);
        ProgressThreadContext context;
        context.owner = this;
        context.dialog = &progress;
        progress.SetThreadParam(&context);
        progress.SetThreadEntry(entry);
        result = progress.DoModalAndStartThread(false);
    } catch (const std::bad_alloc&) {
        WriteLog("CMemoryException at func[%s] line[%d]", name, __LINE__);
        ZepMessageBox(QStringLiteral("メモリが不足しています。"), ZEP_MB_OK | ZEP_MB_ICONERROR);
        return;
    }
    if (result == 2 || result == 3) return;
    QDialog::done(ZEP_IDOK);
}

namespace {

unsigned RunEntry(void* param, const char* name, void (*work)(CDlgEditNodeRelation&, std::vector<std::string>&,
                                                              QStringList&),
                  std::vector<std::string>& lines, QStringList& errors) {
    auto* context = static_cast<ProgressThreadContext*>(param);
    WriteLog("CDlgEditNodeRelation::%s start", name);
    if (context->stopEvent && context->stopEvent->Wait(100)) return 1;
    auto* owner = static_cast<CDlgEditNodeRelation*>(context->owner);
    QObject* frame = FrameHubWindow();
    if (frame) SendZepMessage(frame, ZEP_WM_FRAME_REDRAW_LOCK);
    try {
        work(*owner, lines, errors);
    } catch (...) {
        WriteLog("CDlgEditNodeRelation::%s Exception thrown.", name);
    }
    if (frame) SendZepMessage(frame, ZEP_WM_FRAME_REDRAW_UNLOCK);
    PostZepMessage(context->dialog, WM_PROGRESSDLG_END, 1);
    WriteLog("CDlgEditNodeRelation::%s end", name);
    return 0;
}

}  // namespace

unsigned CDlgEditNodeRelation::ThreadEntry_Start(void* param) {
    auto* owner = static_cast<CDlgEditNodeRelation*>(static_cast<ProgressThreadContext*>(param)->owner);
    return RunEntry(
        param, "ThreadEntry_Start",
        [](CDlgEditNodeRelation&, std::vector<std::string>& lines, QStringList& errors) {
            ApplyNodeRelationList(std::move(lines), std::move(errors));
        },
        owner->m_lines, owner->m_errors);
}

unsigned CDlgEditNodeRelation::ThreadEntry_Clear(void* param) {
    auto* owner = static_cast<CDlgEditNodeRelation*>(static_cast<ProgressThreadContext*>(param)->owner);
    return RunEntry(
        param, "ThreadEntry_Clear",
        [](CDlgEditNodeRelation& dialog, std::vector<std::string>& lines, QStringList&) {
            lines.clear();
            dialog.m_manager->NodeRelationRules().ApplyRules(lines);
            ZEPSubject::Instance().Notify<ZEP_NOTIFY_NODE_RELATION_CHANGED>(ZepNoPayload{}, ZEP_OBSERVER_ALL, false,
                                                                            ZEP_DELIVER_HERE);
            ZEPSubject::Instance().Notify<ZEP_NOTIFY_NODE_RELATION_CHANGED_2>(ZepNoPayload{}, ZEP_OBSERVER_ALL, false,
                                                                              ZEP_DELIVER_HERE);
        },
        owner->m_lines, owner->m_errors);
}

int RunNodeRelationEditor(int mode) {
    ZepFrameHub* frame = GetFrameHub();
    CCallGraphTable* table = frame ? frame->GraphStore() : nullptr;
    if (!table) return ZEP_IDCANCEL;
    CDlgEditNodeRelation dialog(table, &ZPManager::Instance(), mode == 1, frame->HubWindow());
    return dialog.DoModal();
}

// ---------------------------------------------------------------------------

CSelectNodeRelation::CSelectNodeRelation(const QString& text, CZpProgram* program, QWidget* parent)
    : ZEPDialogBase(443, parent), m_program(program) {
    const QString t = text.trimmed();
    // Runs of commas are one separator; the fourth part is the rest as it stands.
    QString* parts[3] = {&m_from, &m_to, &m_fromFile};
    qsizetype i = 0;
    for (QString* part : parts) {
        while (i < t.size() && t[i] == u',') ++i;
        const qsizetype comma = t.indexOf(u',', i);
        *part = t.mid(i, comma < 0 ? -1 : comma - i);
        i = comma < 0 ? t.size() : comma + 1;
    }
    m_toFile = t.mid(i);
    Build();
}

CSelectNodeRelation::CSelectNodeRelation(const QString& from, const QString& fromFile, const QString& to,
                                         const QString& toFile, CZpProgram* program, QWidget* parent)
    : ZEPDialogBase(443, parent), m_from(from), m_fromFile(fromFile), m_to(to), m_toFile(toFile), m_program(program) {
    Build();
}

void CSelectNodeRelation::Build() {
    setWindowTitle(QStringLiteral("ノード関連付け"));
    static const char* const kKeys[4] = {"CSelectNodeRelation::m_comboFromItem", "CSelectNodeRelation::m_comboFromFile",
                                         "CSelectNodeRelation::m_comboToItem", "CSelectNodeRelation::m_comboToFile"};
    auto* grid = new QGridLayout(this);
    for (int k = 0; k < 4; ++k) {
        m_combo[k] = new CHistoryComboBox(QString::fromLatin1(kKeys[k]), false, this);
        m_combo[k]->setEditable(true);
    }
    auto button = [this](const QString& text, int kind, CHistoryComboBox* combo) {
        auto* b = new QPushButton(text, this);
        connect(b, &QPushButton::clicked, this, [this, kind, combo] { OnList(kind, combo); });
        return b;
    };
    grid->addWidget(new QLabel(QStringLiteral("from"), this), 0, 0);
    grid->addWidget(m_combo[0], 0, 1);
    grid->addWidget(button(QStringLiteral("..."), 0, m_combo[0]), 0, 2);
    grid->addWidget(m_combo[1], 1, 1);
    grid->addWidget(button(QStringLiteral("..."), 2, m_combo[1]), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("to"), this), 2, 0);
    grid->addWidget(m_combo[2], 2, 1);
    auto* toButtons = new QHBoxLayout;
    toButtons->addWidget(button(QStringLiteral("関数"), 0, m_combo[2]));
    toButtons->addWidget(button(QStringLiteral("変数"), 1, m_combo[2]));
    grid->addLayout(toButtons, 2, 2);
    grid->addWidget(m_combo[3], 3, 1);
    grid->addWidget(button(QStringLiteral("..."), 2, m_combo[3]), 3, 2);
    grid->addLayout(MakeOkCancelRow([this] { OnOK(); }, false), 4, 0, 1, 3);
}

bool CSelectNodeRelation::OnInitDialog() {
    // The resizable base's initialisation only: no term swap here.
    const QString* texts[4] = {&m_from, &m_fromFile, &m_to, &m_toFile};
    for (int k = 0; k < 4; ++k) m_combo[k]->setEditText(*texts[k]);
    return true;
}

void CSelectNodeRelation::OnList(int kind, CHistoryComboBox* combo) {
    CDlgListItem dialog(kind, m_program, this);
    if (dialog.DoModal() != ZEP_IDOK) return;
    combo->setEditText(dialog.Chosen());
    if (QLineEdit* e = combo->lineEdit()) e->selectAll();
}

void CSelectNodeRelation::OnOK() {
    QString* texts[4] = {&m_from, &m_fromFile, &m_to, &m_toFile};
    for (int k = 0; k < 4; ++k) {
        *texts[k] = m_combo[k]->currentText();
        m_combo[k]->SaveCurrentText();
    }
    done(ZEP_IDOK);
}

// ---------------------------------------------------------------------------

CDlgListItem::CDlgListItem(int kind, CZpProgram* program, QWidget* parent)
    : ZEPDialogBase(444, parent), m_kind(kind), m_program(program) {
    SetHelpContextId(779);
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1080"));
    m_list->setUniformItemSizes(true);
    layout->addWidget(m_list, 1);
    layout->addLayout(MakeOkCancelRow([this] { accept(); }, false, &m_ok));
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { m_ok->setEnabled(true); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    resize(420, 360);
}

bool CDlgListItem::OnInitDialog() {
    ZEPDialogBase::OnInitDialog();
    // Set after the base's term swap: the caption names the list as it is.
    static const char16_t* const kCaptions[3] = {u"関数一覧", u"変数一覧", u"ファイル一覧"};
    setWindowTitle(QString::fromUtf16(kCaptions[m_kind >= 0 && m_kind < 3 ? m_kind : 0]));
    ZpNodeList* nodes = nullptr;
    if (m_program) {
        try {
            nodes = m_kind == 0   ? m_program->GetNFunctionsNameIdUnique(0)
                    : m_kind == 1 ? m_program->GetNVariablesNameIdUnique(0)
                                  : m_program->GetDSources(true, 0);
        } catch (const std::exception&) {
            nodes = nullptr;
        }
    }
    QStringList rows;
    if (nodes) {
        rows.reserve(qsizetype(nodes->GetSize()));
        for (const ZpSymNode& node : *nodes) {
            const char* text = nullptr;
            if (node.nameId != 0) CZpProgram::NameIdToStr(node.nameId, text, false);
            rows << (text ? QString::fromUtf8(text) : QString());
        }
    }
    m_list->addItems(rows);
    m_ok->setEnabled(false);
    return true;
}

void CDlgListItem::accept() {
    QListWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected()) return;
    m_chosen = item->text();
    done(ZEP_IDOK);
}
