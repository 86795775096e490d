#include "controls/list_out_file_dlg.h"

#include "controls/history.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "core/zep_output.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <boost/filesystem/operations.hpp>

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace {

constexpr double kDuX = 1.75;
constexpr double kDuY = 1.625;

QRect Du(int x, int y, int w, int h) { return QRect(int(x * kDuX), int(y * kDuY), int(w * kDuX), int(h * kDuY)); }

// The part below the tree options moves down when the dialog grows.
void Shift(QWidget* w, int dy) { w->move(w->x(), w->y() + dy); }

bool EndsWithSlash(const QString& s) { return s.endsWith(u'/') || s.endsWith(u'\\'); }

}  // namespace

CListOutFileSelectDlg::CListOutFileSelectDlg(const QString& defaultName, bool tree, QWidget* parent)
    : ZEPDialogBase(421, parent), m_outputPath(defaultName), m_tree(tree) {
    setWindowTitle(QStringLiteral("CSV出力"));
    resize(int(315 * kDuX), int(98 * kDuY));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(Du(203, 77, 50, 14));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(Du(258, 77, 50, 14));
    m_treeLabel = new QLabel(QStringLiteral("ツリー展開"), this);
    m_treeLabel->setGeometry(Du(7, 7, 129, 8));
    const char* radioTexts[3] = {"ツリーの状態を保持して出力", "ツリーを全て開いて出力", "ツリーを全て閉じて出力"};
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        m_radio[i] = new QRadioButton(QString::fromUtf8(radioTexts[i]), this);
        m_radio[i]->setObjectName(QString::number(1021 + i));
        m_radio[i]->setGeometry(Du(15, 20 + 13 * i, 106, 10));
        group->addButton(m_radio[i], i);
    }
    auto* fileLabel = new QLabel(QStringLiteral("出力ファイル名"), this);
    fileLabel->setGeometry(Du(7, 7, 129, 8));
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("1055"));
    m_file->setGeometry(Du(15, 17, 150, 14));
    auto* folderLabel = new QLabel(QStringLiteral("出力ファイル作成フォルダ"), this);
    folderLabel->setGeometry(Du(7, 41, 129, 8));
    m_folder = new CHistoryComboBoxForProjNew(QStringLiteral("CListOutFileSelectDlg::m_cComboReportNew"), false, this,
                                              true);
    m_folder->setObjectName(QStringLiteral("1056"));
    m_folder->setGeometry(Du(15, 52, 238, 14));
    m_browse = new QPushButton(QStringLiteral("..."), this);
    m_browse->setObjectName(QStringLiteral("1057"));
    m_browse->setGeometry(Du(260, 52, 48, 12));
    connect(ok, &QPushButton::clicked, this, &CListOutFileSelectDlg::OnClickedOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_browse, &QPushButton::clicked, this, &CListOutFileSelectDlg::OnBrowseFolder);
    m_moved = {ok, cancel, fileLabel, m_file, folderLabel, m_folder, m_browse};
}

CListOutFileSelectDlg::~CListOutFileSelectDlg() = default;

namespace {
std::function<QString()>& StartFolderSource() {
    static std::function<QString()> source;
    return source;
}
}  // namespace

void CListOutFileSelectDlg::SetStartFolderSource(std::function<QString()> source) {
    StartFolderSource() = std::move(source);
}

QString CListOutFileSelectDlg::DefaultFolder() {
    if (StartFolderSource()) {
        const QString folder = StartFolderSource()();
        const QByteArray native = QFile::encodeName(folder);
        if (!folder.isEmpty() && QFileInfo(folder).isDir() && ::access(native.constData(), W_OK) == 0) return folder;
    }
    return QDir::homePath();
}

bool CListOutFileSelectDlg::OnInitDialog() {
    ZEPDialogBase::OnInitDialog();
    m_radio[1]->setChecked(true);
    if (m_tree) {
        resize(width(), height() + 102);
        for (QWidget* w : m_moved) Shift(w, 102);
    } else {
        m_treeLabel->hide();
        for (QRadioButton* r : m_radio) r->hide();
    }
    m_outputPath += QStringLiteral(".CSV");
    m_file->setText(m_outputPath);
    m_folder->setEditText(DefaultFolder());
    SetHelpContextId(1302);
    return true;
}

void CListOutFileSelectDlg::OnBrowseFolder() {
    const QString picked = QFileDialog::getExistingDirectory(nullptr, QString(), m_folder->currentText());
    if (!picked.isEmpty()) m_folder->setEditText(picked);
}

bool CListOutFileSelectDlg::ValidateInput(QString& folder) {
    const QString name = m_file->text();
    folder = m_folder->currentText();
    if (name.isEmpty()) {
        ZepMessageBox(61321u, ZEP_MB_OK);
        return false;
    }
    if (folder.isEmpty()) {
        ZepMessageBox(61322u, ZEP_MB_OK);
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::path(folder.toStdString()), ec) &&
        ZepMessageBox(61229u, ZEP_MB_ICONQUESTION | ZEP_MB_YESNO) != ZEP_IDYES)
        return false;
    if (!EndsWithSlash(folder)) folder += u'/';
    m_outputPath = folder + name;
    return true;
}

bool CListOutFileSelectDlg::CreateOutputFolder(const QString& folder) {
    try {
        boost::filesystem::create_directories(boost::filesystem::path(folder.toStdString()));
    } catch (...) {
        ReportFolderCreationFailure(std::current_exception());
        ZepMessageBox(61257u, ZEP_MB_OK);
        return false;
    }
    QString shown = m_folder->currentText();
    if (EndsWithSlash(shown)) {
        shown.chop(1);
        m_folder->setEditText(shown);
    }
    m_folder->SaveCurrentText();
    return true;
}

void CListOutFileSelectDlg::OnClickedOK() {
    m_mode = m_radio[0]->isChecked() ? 0 : m_radio[1]->isChecked() ? 1 : 2;
    QString folder;
    if (!ValidateInput(folder)) return;
    if (!CreateOutputFolder(folder)) return;
    accept();
}
