#include "project/source_dialogs.h"

#include "controls/history.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "project/project_manager.h"
#include "project/trans_path.h"
#include "core/frame_services.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <ctime>

CSourceRootSetDlg::CSourceRootSetDlg(bool twoBuilds, bool confirmRestart, QWidget* parent)
    : ZEPDialogBase(730, parent), m_twoBuilds(twoBuilds), m_confirm(confirmRestart) {
    setWindowTitle(QStringLiteral("ソースファイルのルートフォルダ設定"));
    SetHelpContextId(1376);
    setAcceptDrops(true);
    auto* grid = new QGridLayout(this);
    m_root1 = new CHistoryComboBox(QStringLiteral("CProjNewDlg::m_cComboSourceRootSrc"), false, this);
    m_root2 = new CHistoryComboBox(QStringLiteral("CProjNewDlg::m_cComboSourceRootDst"), false, this);
    for (CHistoryComboBox* c : {m_root1, m_root2}) {
        c->setEditable(true);
        c->setEditText(QString());
    }
    m_browse1 = new QPushButton(QStringLiteral("..."), this);
    m_browse2 = new QPushButton(QStringLiteral("..."), this);
    m_label2 = new QLabel(QStringLiteral("ソースファイルのルートフォルダ(分析ファイル2)"), this);
    grid->addWidget(new QLabel(QStringLiteral("ソースファイルのルートフォルダ(分析ファイル1)"), this), 0, 0, 1, 2);
    grid->addWidget(m_root1, 1, 0);
    grid->addWidget(m_browse1, 1, 1);
    grid->addWidget(m_label2, 2, 0, 1, 2);
    grid->addWidget(m_root2, 3, 0);
    grid->addWidget(m_browse2, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    connect(m_browse1, &QPushButton::clicked, this, [this] { OnBrowse(1); });
    connect(m_browse2, &QPushButton::clicked, this, [this] { OnBrowse(2); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    resize(520, 200);
}

bool CSourceRootSetDlg::OnInitDialog() {
    ZEPDialogBase::OnInitDialog();
    ProjectManager& pm = ProjectManager::Instance();
    m_remembered1 = pm.GetOption(opt::kSourceRoot1);
    m_root1->setEditText(m_remembered1);
    if (m_twoBuilds) {
        m_remembered2 = pm.GetOption(opt::kSourceRoot2);
        m_root2->setEditText(m_remembered2);
    } else {
        m_label2->setEnabled(false);
        m_root2->setEnabled(false);
        m_browse2->setEnabled(false);
    }
    return true;
}

void CSourceRootSetDlg::OnBrowse(int build) {
    CHistoryComboBox* combo = build == 1 ? m_root1 : m_root2;
    const auto& browse = GetFrameServices().browseFolder;
    const QString chosen = browse ? browse(LoadTermString(134), combo->currentText()) : QString();
    if (!chosen.isEmpty()) combo->setEditText(chosen);
    combo->SaveCurrentText();
}

void CSourceRootSetDlg::OnDropFiles(const QStringList& paths) {
    if (paths.isEmpty()) return;
    if (m_twoBuilds) {
        if (paths.size() >= 2) {
            m_root1->setEditText(paths[0]);
            m_root2->setEditText(paths[1]);
        } else if (m_root1->currentText().isEmpty()) {
            m_root1->setEditText(paths[0]);
        } else {
            m_root2->setEditText(paths[0]);
        }
    } else {
        m_root1->setEditText(paths[0]);
    }
    raise();
    activateWindow();
}

void CSourceRootSetDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CSourceRootSetDlg::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    OnDropFiles(paths);
    event->acceptProposedAction();
}

void CSourceRootSetDlg::OnOK() {
    const QString root1 = m_root1->currentText();
    const QString root2 = m_twoBuilds ? m_root2->currentText() : QString();
    auto isFolder = [](const QString& p) { return !p.isEmpty() && QFileInfo(p).isDir(); };
    if (!isFolder(root1)) {
        ZepMessageBox(FormatPercent(LoadTermString(9082), QStringLiteral("1")), ZEP_MB_OK);
        return;
    }
    if (m_twoBuilds && !isFolder(root2)) {
        ZepMessageBox(FormatPercent(LoadTermString(9082), QStringLiteral("2")), ZEP_MB_OK);
        return;
    }
    if (m_confirm) {
        const bool changed = root1 != m_remembered1 || root2 != m_remembered2;
        if (ZepMessageBox(changed ? 9085u : 9086u, ZEP_MB_YESNO | ZEP_MB_ICONQUESTION) != ZEP_IDYES) return;
    }
    m_remembered1 = root1;
    m_remembered2 = root2;
    // A failed run reports itself; the roots are kept and the dialog closes
    // all the same.
    if (const auto& analyze = GetFrameServices().analyzeAll) analyze(this, root1, root2, true, false);
    ProjectManager::Instance().SetOption(opt::kSourceRoot1, root1);
    ProjectManager::Instance().SetOption(opt::kSourceRoot2, root2);
    done(ZEP_IDOK);
}

// ---------------------------------------------------------------------------

namespace {

QString QtFilter(const std::string& filter) {
    // "Name (*.x)|*.x|All (*.*)|*.*||": the names are Qt's filters.
    const QStringList parts = QString::fromStdString(filter).split(u'|');
    QStringList names;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        if (!parts[i].isEmpty()) names << parts[i];
    return names.join(QStringLiteral(";;"));
}

std::string NamePart(const std::string& path) {
    std::string name = path;
    size_t cut = name.find_last_of('\\');
    if (cut != std::string::npos) name = name.substr(cut + 1);
    cut = name.find_last_of('/');
    if (cut != std::string::npos) name = name.substr(cut + 1);
    return name;
}

}  // namespace

CSourceDialog::CSourceDialog(bool open, const std::string& defaultExtension, const std::string& wantedFile,
                             unsigned flags, const std::string& filter, QWidget* parent)
    : QFileDialog(parent), m_wanted(wantedFile) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (flags & 0x1000) setFileMode(QFileDialog::ExistingFile);
    if (!defaultExtension.empty()) setDefaultSuffix(QString::fromStdString(defaultExtension));
    const QString f = QtFilter(filter);
    if (!f.isEmpty()) setNameFilter(f);
    // The wanted path may use "\" (a path recorded on another system).
    const QFileInfo info(QString::fromStdString(wantedFile).replace(u'\\', u'/'));
    if (!wantedFile.empty() && info.dir().exists()) setDirectory(info.dir());
    selectFile(QString::fromStdString(NamePart(wantedFile)));
}

bool CSourceDialog::IsWantedName(const QString& path) const {
    return QString::fromStdString(NamePart(path.toStdString()))
               .compare(QString::fromStdString(NamePart(m_wanted)), Qt::CaseInsensitive) == 0;
}

void CSourceDialog::accept() {
    const QStringList files = selectedFiles();
    if (files.isEmpty() || !IsWantedName(files.first())) return;
    QFileDialog::accept();
}

// ---------------------------------------------------------------------------

QString GroupDigits(std::int64_t value) {
    QString digits = QString::number(value < 0 ? -(value + 1) + 1ull : std::uint64_t(value));
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, u',');
    return value < 0 ? u'-' + digits : digits;
}

CSourcePropDialog::CSourcePropDialog(QWidget* parent, const SourceTextInfo* record) : QDialog(parent) {
    setWindowTitle(QStringLiteral("プロパティ"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    auto* page = new QWidget(m_tabs);
    auto* form = new QFormLayout(page);
    static const char16_t* const kLabels[4] = {u"パス", u"更新日時", u"サイズ", u"文字コード"};
    for (int i = 0; i < 4; ++i) {
        m_fields[i] = new QLineEdit(page);
        m_fields[i]->setReadOnly(true);
        form->addRow(QString::fromUtf16(kLabels[i]), m_fields[i]);
    }
    m_tabs->addTab(page, QStringLiteral("一般"));
    layout->addWidget(m_tabs, 1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    if (record) CollectProperties(*record);
    resize(480, 220);
}

void CSourcePropDialog::CollectProperties(const SourceTextInfo& record) {
    const std::string path = record.GetFilePath();
    m_path = QString::fromStdString(path);
    if (m_path.isEmpty() || m_path.size() > 511) return;
    struct stat st {};
    const bool known = ::stat(path.c_str(), &st) == 0;
    m_time.clear();
    if (known) {
        std::tm local {};
        char buffer[128];
        if (localtime_r(&st.st_mtime, &local) && std::strftime(buffer, sizeof buffer, "%Y/%m/%d %X", &local) > 0)
            m_time = QString::fromLocal8Bit(buffer);
    }
    m_lines = record.GetLineCount();
    const std::int64_t size = known ? std::int64_t(st.st_size) : 0;
    m_size = QStringLiteral("%1 byte ( %2 line )").arg(GroupDigits(size)).arg(m_lines);
    m_encoding = QString::fromStdString(record.GetEncodingName());
}

void CSourcePropDialog::showEvent(QShowEvent* event) {
    m_fields[0]->setText(m_path);
    m_fields[1]->setText(m_time);
    m_fields[2]->setText(m_size);
    m_fields[3]->setText(m_encoding);
    QDialog::showEvent(event);
}

// ---------------------------------------------------------------------------

CSelectionListDlg::CSelectionListDlg(QWidget* parent) : ZEPDialogBase(736, parent) {
    setWindowTitle(QStringLiteral("選択"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1113"));
    m_list->setSortingEnabled(true);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_text = item->text();
        m_index = item->data(Qt::UserRole).toInt();
        done(1);
    });
}

void CSelectionListDlg::AddItem(const QString& text) { m_items << text; }

bool CSelectionListDlg::OnInitDialog() {
    ZEPDialogBase::OnInitDialog();
    m_height = 50;
    m_list->clear();
    const QFontMetrics fm = m_list->fontMetrics();
    int width = 100;
    int heights = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        auto* item = new QListWidgetItem(m_items[i]);
        item->setData(Qt::UserRole, int(i));
        m_list->addItem(item);
        width = std::max(width, fm.horizontalAdvance(m_items[i]));
        heights += std::max(fm.height(), m_list->sizeHintForRow(0));
    }
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    m_height = 16 + heights + caption + 2 * frame;
    int bx = fm.averageCharWidth(), by = fm.height();
    if (bx <= 0 || by <= 0) bx = 6, by = 13;
    setMinimumSize(100 * bx / 6, m_height * by / 13);
    setMaximumSize(3000 * bx / 6, 1080 * by / 13);
    resize(width + 2 * frame, m_height);
    return true;
}
