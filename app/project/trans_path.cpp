#include "project/trans_path.h"

#include "controls/history.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "platform/atomic_file.h"
#include "platform/xml_archive.h"
#include "project/damaged_files.h"
#include "core/frame_services.h"
#include "zp_node_relation_rule.h"
#include "zp_program.h"
#include "zp_trans_path.h"

#include <boost/archive/xml_wiarchive.hpp>
#include <boost/archive/xml_woarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <fstream>
#include <sstream>

using Rows = std::vector<std::vector<std::wstring>>;

QString RuleCheckText(int code) {
    switch (code) {
        case -928: return QStringLiteral("変換対象となるソースパスと変換後のパスはセミコロン(;)で区切ってください");
        case -929: return QStringLiteral("変換対象となるソースパスが不正です");
        case -930: return QStringLiteral("指定された変換後のパスが存在しません");
        case -931: return QStringLiteral("指定された変換後のパスが不正です");
        case -932: return QStringLiteral("同じ変換パスルールが存在しています");
        case -933: return QStringLiteral("リポジトリコマンドが不正です");
        case -934: return QStringLiteral("リポジトリコマンドの先頭に＠を付けてください");
        case -935: return QStringLiteral("リポジトリの場所を-Rオプションで指定してください");
        case -936: return QStringLiteral("リポジトリのルートをfile://…/の形式で指定してください");
        case -937:
            return QStringLiteral("リポジトリコマンドの最後にはルートからの相対パースを\"./\"の形式で付けてください");
        default: return {};
    }
}

QString FormatPercent(QString text, const QString& value) {
    qsizetype at = text.indexOf(QLatin1String("%s"));
    if (at < 0) at = text.indexOf(QLatin1String("%d"));
    if (at >= 0) text.replace(at, 2, value);
    return text;
}

namespace {

std::wstring Wide(const std::string& utf8) { return QString::fromStdString(utf8).toStdWString(); }
std::string Narrow(const std::wstring& w) { return QString::fromStdWString(w).toStdString(); }

void AppendRules(Rows& rows, CZpProgram* program, const wchar_t* tag) {
    if (!program) return;
    ZpTransSourcePath& paths = program->SourcePathTranslation();
    for (size_t i = 0; i < paths.GetPairCount(); ++i) {
        std::string src, dest;
        if (!paths.GetPathPair(i, src, dest)) continue;
        rows.push_back({tag, Wide(src + ";" + dest), L"True"});
    }
}

std::vector<std::string> TaggedLines(const Rows& rows, const wchar_t* tag) {
    std::vector<std::string> lines;
    for (const auto& row : rows)
        if (row.size() >= 2 && row[0] == tag && !row[1].empty()) lines.push_back(Narrow(row[1]));
    return lines;
}

void LoadRules(CZpProgram* program, const Rows& rows, const wchar_t* tag) {
    if (!program) return;
    std::vector<std::string> lines = TaggedLines(rows, tag);
    if (lines.empty()) return;
    ZpTransSourcePath& paths = program->SourcePathTranslation();
    std::vector<std::string> folders;
    paths.GetSourceFolders(folders);
    int index = 0;
    if (const int code = paths.SetPathPairs(lines, folders, index)) ZepMessageBox(RuleCheckText(code), ZEP_MB_OK);
}

std::string ToUtf8(const std::wstring& text) { return QString::fromStdWString(text).toStdString(); }

}  // namespace

BOOST_CLASS_VERSION(TransPath_proj, 2)
BOOST_CLASS_TRACKING(TransPath_proj, boost::serialization::track_never)
BOOST_CLASS_VERSION(CNodeRelation_proj, 2)
BOOST_CLASS_TRACKING(CNodeRelation_proj, boost::serialization::track_never)

TransPath_proj::TransPath_proj()
    : m_build1(&ZPManager::Instance().Analysed()), m_build2(&ZPManager::Instance().Comparison()) {}

template <class Archive>
void TransPath_proj::serialize(Archive& ar, unsigned) {
    Rows data_array;
    if constexpr (Archive::is_saving::value) {
        AppendRules(data_array, m_build1, L"Src");
        AppendRules(data_array, m_build2, L"Dst");
        ar& BOOST_SERIALIZATION_NVP(data_array);
    } else {
        ar& BOOST_SERIALIZATION_NVP(data_array);
        LoadRules(m_build1, data_array, L"Src");
        LoadRules(m_build2, data_array, L"Dst");
    }
}

CNodeRelation_proj::CNodeRelation_proj() : m_build1(&ZPManager::Instance().Analysed()) {}

template <class Archive>
void CNodeRelation_proj::serialize(Archive& ar, unsigned) {
    Rows data_array;
    if constexpr (Archive::is_saving::value) {
        if (m_build1)
            for (const std::string& line : ZPManager::Instance().NodeRelationRules().m_rules)
                data_array.push_back({L"Src", Wide(line), L"True"});
        ar& BOOST_SERIALIZATION_NVP(data_array);
    } else {
        ar& BOOST_SERIALIZATION_NVP(data_array);
        std::vector<std::string> lines = TaggedLines(data_array, L"Src");
        if (m_build1 && !lines.empty()) ZPManager::Instance().NodeRelationRules().ApplyRules(lines);
    }
}

std::wstring TransPathXml(const TransPath_proj& record) {
    std::wostringstream text;
    {
        boost::archive::xml_woarchive archive(text, boost::archive::no_codecvt);
        archive << boost::serialization::make_nvp("transPathData", record);
    }
    return text.str();
}

void ReadTransPathXml(TransPath_proj& record, const std::wstring& xml) {
    std::wistringstream text(xml);
    platform::ReadWideXmlArchive(text, "transPathData", record);
}

std::wstring NodeRelationXml(const CNodeRelation_proj& record) {
    std::wostringstream text;
    {
        boost::archive::xml_woarchive archive(text, boost::archive::no_codecvt);
        archive << boost::serialization::make_nvp("nodeRelationData", record);
    }
    return text.str();
}

void ReadNodeRelationXml(CNodeRelation_proj& record, const std::wstring& xml) {
    std::wistringstream text(xml);
    platform::ReadWideXmlArchive(text, "nodeRelationData", record);
}

void LoadTransPathFile(TransPath_proj& record, const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    if (!in) return;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ReadTransPathXml(record, QString::fromStdString(bytes.str()).toStdWString());
}

void SaveTransPathFile(const TransPath_proj& record, const QString& path) {
    KeepDamagedProjectFile(path);
    const std::string bytes = ToUtf8(TransPathXml(record));
    platform::WriteFileAtomicIfChanged(std::filesystem::path(path.toStdString()), bytes);
}

// ---------------------------------------------------------------------------

void TransPathListBoxEditor::Initialize(QWidget*, int id, bool, const std::vector<std::string>& folders,
                                        CZpProgram* program) {
    if (&folders != &m_folders) m_folders = folders;
    m_program = program;
    setObjectName(QString::number(id));
    CXTEditListBoxEx::Initialize(true);
}

void TransPathListBoxEditor::BrowsePath() {
    SelectTransPath dialog(EditText(), m_folders, m_program, this);
    if (dialog.DoModal() == ZEP_IDOK) {
        const QString dest = dialog.m_folderForm ? dialog.m_folder : dialog.m_repository;
        ReplaceCurrentRow(dialog.m_srcPath + u';' + dest);
    }
    List()->setFocus();
}

CDlgEditTransPath::CDlgEditTransPath(CZpProgram* program, QWidget* parent)
    : ZEPDialogBase(314, parent), m_program(program) {
    setWindowTitle(QStringLiteral("パス変換情報の編集"));
    SetHelpContextId(779);
    auto* layout = new QVBoxLayout(this);
    m_editor = new TransPathListBoxEditor(this);
    layout->addWidget(m_editor, 1);
    layout->addLayout(MakeOkCancelRow([this] { OnOK(); }, true));
    resize(560, 320);
}

bool CDlgEditTransPath::OnInitDialog() {
    ZEPDialogBase::OnInitDialog();
    ZpTransSourcePath& paths = m_program->SourcePathTranslation();
    for (size_t i = 0; i < paths.GetPairCount(); ++i) {
        std::string src, dest;
        if (paths.GetPathPair(i, src, dest)) m_editor->AddString(QString::fromStdString(src + ";" + dest));
    }
    paths.GetSourceFolders(m_folders);
    const QString name = QFileInfo(QString::fromStdU16String(m_program->GetObjectPathText(true, false)))
                             .completeBaseName()
                             .toLower();
    m_editor->Initialize(this, 1006, false, m_folders, m_program);
    m_editor->SetListEditStyle(FormatPercent(LoadTermString(135), name));
    return true;
}

void CDlgEditTransPath::OnOK() {
    std::vector<std::string> rows;
    for (int i = 0; i < m_editor->GetCount(); ++i) {
        const QString text = m_editor->GetText(i);
        if (!text.isEmpty()) rows.push_back(text.toStdString());
    }
    int index = 0;
    const int code = m_program->SourcePathTranslation().SetPathPairs(rows, m_folders, index);
    if (code == 0) {
        done(ZEP_IDOK);
        return;
    }
    ZepMessageBox(RuleCheckText(code), ZEP_MB_OK);
}

// ---------------------------------------------------------------------------

SelectTransPath::SelectTransPath(const QString& rule, const std::vector<std::string>& folders, CZpProgram* program,
                                 QWidget* parent)
    : ZEPDialogBase(316, parent), m_folders(folders), m_program(program) {
    const qsizetype semi = rule.indexOf(u';');
    m_srcPath = semi < 0 ? rule : rule.left(semi);
    const QString dest = semi < 0 ? QString() : rule.mid(semi + 1);
    m_folderForm = !dest.startsWith(u'@');
    (m_folderForm ? m_folder : m_repository) = dest;

    setWindowTitle(QStringLiteral("ソースパス変換"));
    auto* grid = new QGridLayout(this);
    m_comboSrc = new CHistoryComboBox(QStringLiteral("SelectTransPath::m_comboSrcPath"), false, this);
    m_comboFolder = new CHistoryComboBox(QStringLiteral("SelectTransPath::m_comboDstFolder"), false, this);
    m_comboRepository = new CHistoryComboBox(QStringLiteral("SelectTransPath::m_comboDstRepository"), false, this);
    for (CHistoryComboBox* c : {m_comboSrc, m_comboFolder, m_comboRepository}) c->setEditable(true);
    m_radioFolder = new QRadioButton(QStringLiteral("実際にソースファイルが置かれているフォルダを使用"), this);
    m_radioRepository = new QRadioButton(
        QStringLiteral("リポジトリにあるソースファイルを使用（コマンド：@hg cat -R~ [option] ./~ 、@svn cat file://~ "
                       "[option] ./~ ）"),
        this);
    m_radioFolder->setAutoExclusive(false);
    m_radioRepository->setAutoExclusive(false);
    auto* listButton = new QPushButton(QStringLiteral("..."), this);
    auto* browseButton = new QPushButton(QStringLiteral("..."), this);
    grid->addWidget(new QLabel(QStringLiteral("変換対象となるソースパス"), this), 0, 0, 1, 2);
    grid->addWidget(m_comboSrc, 1, 0);
    grid->addWidget(listButton, 1, 1);
    grid->addWidget(m_radioFolder, 2, 0, 1, 2);
    grid->addWidget(m_comboFolder, 3, 0);
    grid->addWidget(browseButton, 3, 1);
    grid->addWidget(m_radioRepository, 4, 0, 1, 2);
    grid->addWidget(m_comboRepository, 5, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 6, 0, 1, 2);
    connect(m_radioFolder, &QRadioButton::clicked, this, [this] { SetFolderForm(true); });
    connect(m_radioRepository, &QRadioButton::clicked, this, [this] { SetFolderForm(false); });
    connect(browseButton, &QPushButton::clicked, this, &SelectTransPath::OnBrowseFolder);
    connect(listButton, &QPushButton::clicked, this, &SelectTransPath::OnListSources);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

bool SelectTransPath::OnInitDialog() {
    // The resizable base's initialisation only: these texts keep their wording.
    m_comboSrc->setEditText(m_srcPath);
    m_comboFolder->setEditText(m_folder);
    m_comboRepository->setEditText(m_repository);
    SetFolderForm(m_folderForm);
    return true;
}

void SelectTransPath::SetFolderForm(bool folder) {
    m_folderForm = folder;
    m_radioFolder->setChecked(folder);
    m_radioRepository->setChecked(!folder);
    m_comboFolder->setEnabled(folder);
    m_comboRepository->setEnabled(!folder);
}

void SelectTransPath::OnBrowseFolder() {
    const QString key = QStringLiteral("SelectTransPath::pcRootDir");
    const QString chosen = GetFrameServices().browseFolder
                               ? GetFrameServices().browseFolder(LoadTermString(134), zep_history::LoadHistoryString(key))
                               : QString();
    if (chosen.isEmpty()) return;
    m_comboFolder->setEditText(chosen);
    if (QLineEdit* e = m_comboFolder->lineEdit()) e->selectAll();
}

void SelectTransPath::OnListSources() {
    CDlgListSourcePath dialog(m_folders, this);
    if (dialog.DoModal() != ZEP_IDOK) return;
    m_comboSrc->setEditText(dialog.Chosen());
    if (QLineEdit* e = m_comboSrc->lineEdit()) e->selectAll();
}

namespace {

int CheckRepositoryCommand(const QString& command) {
    if (!command.startsWith(u'@')) return -934;
    if (!command.startsWith(QLatin1String("@hg")) && !command.startsWith(QLatin1String("@svn"))) return -933;
    const QString trimmed = command.trimmed();
    if (trimmed.startsWith(QLatin1String("@hg")) && !trimmed.contains(QLatin1String("-R"))) return -935;
    if (trimmed.startsWith(QLatin1String("@svn")) && !trimmed.contains(QLatin1String("file:"))) return -936;
    qsizetype at = trimmed.lastIndexOf(u'.');
    if (at < 0) at = trimmed.lastIndexOf(u'/');
    if (at < 0) at = trimmed.lastIndexOf(u'\\');
    if (at < 0 || at < trimmed.lastIndexOf(u' ')) return -937;
    return 0;
}

}  // namespace

void SelectTransPath::OnOK() {
    m_srcPath = m_comboSrc->currentText();
    m_folder = m_comboFolder->currentText();
    m_repository = m_comboRepository->currentText();
    int code = 0;
    QString dest;
    if (m_folderForm) {
        if (m_folder.startsWith(u'@')) code = -931;
        dest = m_folder;
    } else {
        code = CheckRepositoryCommand(m_repository);
        dest = m_repository;
    }
    if (code == 0) code = ZpTransSourcePath::CheckPathPairLine((m_srcPath + u';' + dest).toStdString(), m_folders);
    if (code != 0) {
        ZepMessageBox(RuleCheckText(code), ZEP_MB_OK);
        return;
    }
    m_comboSrc->SaveCurrentText();
    m_comboFolder->SaveCurrentText();
    m_comboRepository->SaveCurrentText();
    zep_history::SaveHistoryString(QStringLiteral("SelectTransPath::pcRootDir"), m_folder);
    done(ZEP_IDOK);
}

// ---------------------------------------------------------------------------

CDlgListSourcePath::CDlgListSourcePath(std::vector<std::string> folders, QWidget* parent)
    : ZEPDialogBase(315, parent), m_folders(std::move(folders)) {
    setWindowTitle(QStringLiteral("ソースパス一覧"));
    SetHelpContextId(779);
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1006"));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(m_list, 1);
    layout->addLayout(MakeOkCancelRow([this] { accept(); }, false, &m_ok));
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] { m_ok->setEnabled(true); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    resize(420, 300);
}

bool CDlgListSourcePath::OnInitDialog() {
    ZEPDialogBase::OnInitDialog();
    for (const std::string& f : m_folders) m_list->addItem(QString::fromStdString(f));
    m_ok->setEnabled(false);
    return true;
}

void CDlgListSourcePath::accept() {
    QListWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected()) return;
    m_chosen = item->text();
    done(ZEP_IDOK);
}
