#include "project/proj_new_dlg.h"

#include "controls/history.h"
#include "controls/progress_dialog.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "project/analysis_options.h"
#include "project/damaged_files.h"
#include "project/project_lock.h"
#include "project/project_manager.h"
#include "core/frame_services.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_notify_param.h"
#include "core/zep_output.h"
#include "core/zep_payload.h"

#include <boost/archive/archive_exception.hpp>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>

#include <any>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A new project starts beside the open one, else beside the last one
// opened, else in the user's home: the program's own folder is not the
// user's and is often not writable.
QString StartFolder(const QComboBox* opened) {
    QStringList projects{ProjectManager::Instance().GetOption(opt::kProjectFolder)};
    if (opened && opened->count() > 0) projects << opened->itemText(0);
    for (const QString& p : projects) {
        const QFileInfo project(p);
        if (!p.isEmpty() && project.isDir()) return QDir::cleanPath(project.absolutePath());
    }
    return QDir::homePath();
}

}  // namespace

namespace {

fs::path DialogFsPath(const QString& text) { return fs::path(text.toStdString()); }

bool IsDirectory(const QString& path) {
    std::error_code ec;
    return !path.isEmpty() && fs::is_directory(DialogFsPath(path), ec);
}

// A file, a folder or a dangling link: anything that holds the name.
bool NameTaken(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    return !ec && st.type() != fs::file_type::not_found;
}

// The names a killed save leaves: the symbol database's staging folder
// ("." DATABASE ".save-" and six of mkdtemp's), a file written under its
// temporary name ("." NAME ".tmp-" and ten), and the lock.
bool KilledSaveLeftover(const fs::directory_entry& e) {
    const std::string n = e.path().filename().string();
    if (n == ".quarrin-lock") return true;
    std::error_code ec;
    if (n.size() < 2 || n[0] != '.' || e.is_symlink(ec)) return false;
    const std::size_t staging = n.rfind(".save-");
    if (staging != std::string::npos && staging > 1 && n.size() - staging == 12) return e.is_directory(ec);
    const std::size_t temporary = n.rfind(".tmp-");
    return temporary != std::string::npos && temporary > 1 && n.size() - temporary == 15 && e.is_regular_file(ec);
}

// What a create left in its folder, the lock aside, into `left`; `locked`
// says whether a lock was there. False when the folder holds anything else
// (or cannot be read).
bool OnlyCreateLeftovers(const fs::path& folder, std::vector<fs::path>& left, bool& locked) {
    std::error_code ec;
    if (fs::symlink_status(folder, ec).type() != fs::file_type::directory) return false;
    // A create makes and locks its folder before anything else: with the
    // lock there, the batch's own report folders, which it writes before the
    // project's first save, are the create's too.
    locked = fs::symlink_status(folder / ".quarrin-lock", ec).type() == fs::file_type::regular;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path name = it->path().filename();
        if (name == ".quarrin-lock") continue;
        const bool reports = locked && (name == "Report" || name == "HTML") &&
                             fs::symlink_status(it->path(), ec).type() == fs::file_type::directory;
        if (!reports && !KilledSaveLeftover(*it)) return false;
        left.push_back(it->path());
    }
    return !ec;
}

// A create killed while it saved leaves a project folder with nothing but
// what that save had begun: nothing of the user's, and it keeps the name
// from both an open and a new create. It goes, each piece named; a folder
// holding anything else, or whose creation still runs (its lock is held),
// stays. True when the folder was removed.
bool RemoveKilledCreate(const fs::path& folder) {
    std::vector<fs::path> left;
    bool locked = false;
    // An empty folder is the user's; one holding a lock alone was made by a
    // create killed before it wrote anything.
    if (!OnlyCreateLeftovers(folder, left, locked) || (left.empty() && !locked)) return false;
    const QString name = QFile::decodeName(folder.c_str());
    if (!LockProjectFolder(name, nullptr)) return false;
    auto said = [](const fs::path& p) {
        BatchErrorLine(QStringLiteral("open: removed %1, left by a project creation that did not finish")
                           .arg(QFile::decodeName(p.c_str())));
    };
    for (const fs::path& p : left) {
        std::error_code removed;
        fs::remove_all(p, removed);
        if (!removed) said(p);
    }
    GiveUpProjectFolderLock();
    std::error_code ec;
    const bool gone = fs::remove(folder, ec);
    if (gone && left.empty()) said(folder);
    return gone;
}

// A create of this program that failed, its lock still held: the folder it
// made goes when it holds nothing but what the create began (the failure
// was said already), and the lock is given up.
void RemoveFailedCreate(const fs::path& folder) {
    std::vector<fs::path> left;
    bool locked = false;
    const bool ours = OnlyCreateLeftovers(folder, left, locked);
    std::error_code ec;
    if (ours)
        for (const fs::path& p : left) fs::remove_all(p, ec);
    GiveUpProjectFolderLock();
    if (ours) fs::remove(folder, ec);
}

// A create's name that is taken refuses it: with the text of a locked
// project when another program holds the folder (its create or open still
// runs there), else with 61230, unless the folder is what a killed create
// left, which goes. Empty when the name is free. The box is shown by the
// caller, outside the hold on the parent folder.
std::function<void()> TakenNameRefusal(const fs::path& projectPath) {
    if (!NameTaken(projectPath)) return {};
    // First: a lock left by a killed create is what says the folder is its.
    if (RemoveKilledCreate(projectPath)) return {};
    const QString name = QFile::decodeName(projectPath.c_str());
    QString holder;
    if (ProjectFolderHeldElsewhere(name, &holder)) {
        const QString text = ProjectLockedText(name, holder);
        WriteLog("%s", text.toUtf8().constData());
        return [text] { ZepMessageBox(text, ZEP_MB_OK | ZEP_MB_ICONWARNING); };
    }
    return [] { ZepMessageBox(61230u); };
}

// One trailing "/" or "\" off, never the root itself.
QString TrimTrailingSeparator(const QString& folder) {
    if (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\'))) return folder.chopped(1);
    return folder;
}

// A failed load of a project file, under the caption.
void ReportLoadFailure(const QString& caption, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ZEPException& e) {
        ReportErrorInfo(caption, e);
    } catch (const fs::filesystem_error& e) {
        ReportFilesystemError(caption, e);
    } catch (const boost::filesystem::filesystem_error& e) {
        ReportFilesystemError(caption, e);
    } catch (const boost::archive::archive_exception& e) {
        ReportXmlArchiveError(caption, e);
    } catch (...) {
        SendOutputMessageLevel(LoadTermString(61290));
    }
}

// The open fails: the output view is not seen when no window is (a batch
// run ends at once), so the reason goes to the log and stderr as well.
void ReportOptionsUnreadable(const QString& path, std::exception_ptr error) {
    QString what = QStringLiteral("unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = QString::fromUtf8(e.what());
    } catch (...) {
    }
    const QByteArray text =
        (LoadTermString(61244) + QStringLiteral("\n%1 could not be read (%2)").arg(QFileInfo(path).fileName(), what)).toUtf8();
    WriteLog("%s", text.constData());
    std::fprintf(stderr, "%s\n", text.constData());
}

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

CProjNewDlg::CProjNewDlg(bool newMode, const QString& presetFolder, std::optional<QString> presetObject1,
                         std::optional<QString> presetObject2, const QString& projectName,
                         const QString& creationFolder, QWidget* parent)
    : ZEPDialogBase(323, parent),
      m_mode(newMode),
      m_autoConfirm(true),
      m_presetFolder(presetFolder),
      m_presetObject1(std::move(presetObject1)),
      m_presetObject2(std::move(presetObject2)),
      m_projectName(projectName),
      m_creationFolder(creationFolder) {
    Build();
}

CProjNewDlg::CProjNewDlg(bool newMode, const QString& presetFolder, std::optional<QString> presetObject1,
                         std::optional<QString> presetObject2, QWidget* parent)
    : ZEPDialogBase(323, parent),
      m_mode(newMode),
      m_autoConfirm(false),
      m_presetFolder(presetFolder),
      m_presetObject1(std::move(presetObject1)),
      m_presetObject2(std::move(presetObject2)) {
    Build();
}

CProjNewDlg::~CProjNewDlg() = default;

void CProjNewDlg::Build() {
    setWindowTitle(QStringLiteral("新規作成/開く"));
    setAcceptDrops(true);
    auto named = [](QWidget* w, int id) {
        w->setObjectName(QString::number(id));
        return w;
    };
    auto label = [&](int id, const QString& text) { return named(new QLabel(text, this), id); };
    auto button = [&](int id, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        named(b, id);
        return b;
    };
    auto combo = [&](int id, const QString& key) {
        auto* c = new CHistoryComboBox(key, false, this);
        named(c, id);
        return c;
    };
    auto objectCombo = [&](int id, const QString& key) {
        auto* c = new CHistoryComboBoxForProjNew(key, false, this);
        named(c, id);
        return c;
    };

    m_radioKizon = new QRadioButton(QStringLiteral("プロジェクトを開く"), this);
    named(m_radioKizon, 1021);
    m_radioNew = new QRadioButton(QStringLiteral("プロジェクトの新規作成"), this);
    named(m_radioNew, 1024);
    m_cComboProjKizon = combo(1020, QStringLiteral("CProjNewDlg::m_cComboProjKizon"));
    m_editName = new QLineEdit(this);
    named(m_editName, 1022);
    m_cComboProjNew = combo(1031, QStringLiteral("CProjNewDlg::m_cComboProjNew"));
    m_cComboObj1 = objectCombo(1032, QStringLiteral("CProjNewDlg::m_cComboObj1"));
    m_checkDiff = new QCheckBox(QStringLiteral("差分分析を行う"), this);
    named(m_checkDiff, 1044);
    m_cComboObj2 = objectCombo(1033, QStringLiteral("CProjNewDlg::m_cComboObj2"));
    m_checkSource = new QCheckBox(QStringLiteral("ソースコードの解析を行う"), this);
    named(m_checkSource, 1045);
    m_cComboSourceRootSrc = combo(1039, QStringLiteral("CProjNewDlg::m_cComboSourceRootSrc"));
    m_cComboSourceRootDst = combo(1043, QStringLiteral("CProjNewDlg::m_cComboSourceRootDst"));

    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(0, 16);
    grid->setColumnStretch(1, 1);
    int row = 0;
    auto line = [&](QWidget* w, int column = 1) { grid->addWidget(w, row++, column, 1, 3 - column); };
    auto withButton = [&](QWidget* w, QPushButton* b) {
        grid->addWidget(w, row, 1);
        grid->addWidget(b, row++, 2);
    };
    line(m_radioKizon, 0);
    line(label(1034, QStringLiteral("プロジェクトワークスペース")));
    withButton(m_cComboProjKizon, button(1023, QStringLiteral("...")));
    line(m_radioNew, 0);
    line(label(1038, QStringLiteral("プロジェクトワークスペース名")));
    line(m_editName);
    line(label(1035, QStringLiteral("プロジェクトワークスペース作成フォルダ")));
    withButton(m_cComboProjNew, button(1026, QStringLiteral("...")));
    line(label(1036, QStringLiteral("分析ファイル1")));
    withButton(m_cComboObj1, button(1029, QStringLiteral("...")));
    line(m_checkDiff);
    line(label(1037, QStringLiteral("分析ファイル2(基準)")));
    withButton(m_cComboObj2, button(1030, QStringLiteral("...")));
    line(m_checkSource);
    line(label(1041, QStringLiteral("ソースファイルのルートフォルダ(分析ファイル1)")));
    withButton(m_cComboSourceRootSrc, button(1040, QStringLiteral("...")));
    line(label(1042, QStringLiteral("ソースファイルのルートフォルダ(分析ファイル2)")));
    withButton(m_cComboSourceRootDst, button(1046, QStringLiteral("...")));
    grid->setRowStretch(row, 1);

    auto* ok = button(1, QStringLiteral("OK"));
    ok->setDefault(true);
    auto* cancel = button(2, QStringLiteral("キャンセル"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid, 1);
    outer->addLayout(buttons);

    // The template hides these; the dialog shows them when it starts.
    for (int id : {1045, 1041, 1039, 1040, 1042, 1043, 1046}) Control(id)->hide();

    connect(ok, &QPushButton::clicked, this, &CProjNewDlg::OnBnClickedOk);
    connect(cancel, &QPushButton::clicked, this, [this] { done(ZEP_IDCANCEL); });
    connect(m_radioKizon, &QRadioButton::clicked, this, &CProjNewDlg::OnBnClickedRadioKizon);
    connect(m_radioNew, &QRadioButton::clicked, this, &CProjNewDlg::OnBnClickedRadioNew);
    connect(m_checkDiff, &QCheckBox::clicked, this, &CProjNewDlg::OnBnClickedCheckDiff);
    connect(m_checkSource, &QCheckBox::clicked, this, &CProjNewDlg::OnBnClickedCheckSource);
    connect(qobject_cast<QPushButton*>(Control(1023)), &QPushButton::clicked, this, &CProjNewDlg::KizonRootDir);
    connect(qobject_cast<QPushButton*>(Control(1026)), &QPushButton::clicked, this, &CProjNewDlg::NewRootDir);
    connect(qobject_cast<QPushButton*>(Control(1029)), &QPushButton::clicked, this, &CProjNewDlg::ob1RootDir);
    connect(qobject_cast<QPushButton*>(Control(1030)), &QPushButton::clicked, this, &CProjNewDlg::ob2RootDir);
    connect(qobject_cast<QPushButton*>(Control(1040)), &QPushButton::clicked, this, &CProjNewDlg::SourceRootDirSrc);
    connect(qobject_cast<QPushButton*>(Control(1046)), &QPushButton::clicked, this, &CProjNewDlg::SourceRootDirDst);

    const QFontMetrics fm(font());
    QSize minimum, maximum;
    TrackSizes(fm.averageCharWidth(), fm.height(), minimum, maximum);
    setMinimumSize(minimum);
    setMaximumSize(maximum);
    resize(minimum);
}

QWidget* CProjNewDlg::Control(int id) const {
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CProjNewDlg::TrackSizes(int unitX, int unitY, QSize& minimum, QSize& maximum) {
    if (unitX == 0 && unitY == 0) {
        unitX = 6;
        unitY = 13;
    }
    const double sx = unitX / 6.0, sy = unitY / 13.0;
    minimum = QSize(int(516 * sx), int(555 * sy));
    maximum = QSize(int(1024 * sx), int(768 * sy));
}

int CProjNewDlg::DoModal() {
    // Drawn for nobody, its boxes would leave their pictures in the style's cache.
    if (IsUnattendedUnseen()) setUpdatesEnabled(false);
    return exec();
}

void CProjNewDlg::reject() { done(ZEP_IDCANCEL); }

void CProjNewDlg::showEvent(QShowEvent* event) { ZEPDialogBase::showEvent(event); }

bool CProjNewDlg::OnInitDialog() {
    if (m_initialised) return true;
    m_initialised = true;
    ZEPDialogBase::OnInitDialog();
    if (m_mode) {
        m_radioNew->setChecked(true);
        EnableProjectControls(true);
        EnableOpenControls(false);
    } else {
        m_radioKizon->setChecked(true);
        EnableOpenControls(true);
        EnableProjectControls(false);
    }
    if (m_presetObject1) m_cComboObj1->setEditText(*m_presetObject1);
    if (m_presetObject2) m_cComboObj2->setEditText(*m_presetObject2);
    for (int id : {1045, 1041, 1039, 1040, 1042, 1043, 1046}) Control(id)->show();
    ApplySourceRootRule();
    m_editName->setText(m_projectName.isEmpty() ? QStringLiteral("Quarrin_NewWork") : m_projectName);
    m_cComboProjNew->setEditText(m_creationFolder.isEmpty() ? StartFolder(m_cComboProjKizon) : m_creationFolder);
    for (int id : {1037, 1033, 1030}) Control(id)->setEnabled(false);
    if (m_presetObject2) {
        for (int id : {1037, 1033, 1030}) Control(id)->setEnabled(true);
        m_checkDiff->setChecked(true);
    }
    if (m_cComboProjKizon->count() > 0) m_cComboProjKizon->setCurrentIndex(0);
    SetHelpContextId(630);
    if (!m_presetFolder.isEmpty()) {
        m_cComboProjKizon->setEditText(m_presetFolder);
        QMetaObject::invokeMethod(this, &CProjNewDlg::PostedOk, Qt::QueuedConnection);
    } else if (m_autoConfirm) {
        QMetaObject::invokeMethod(this, &CProjNewDlg::PostedOk, Qt::QueuedConnection);
    }
    return true;
}

void CProjNewDlg::PostedOk() {
    OnBnClickedOk();
    if (m_cancelOnFailure && isVisible() && result() != ZEP_IDOK) done(ZEP_IDCANCEL);
}

void CProjNewDlg::EnableOpenControls(bool on) {
    for (int id : {1034, 1020, 1023}) Control(id)->setEnabled(on);
}

void CProjNewDlg::EnableProjectControls(bool on) {
    for (int id : {1038, 1022, 1035, 1031, 1026, 1036, 1032, 1029, 1044, 1045, 1041, 1039, 1040, 1042, 1043, 1046})
        Control(id)->setEnabled(on);
    const bool second = on && m_checkDiff->isChecked();
    for (int id : {1037, 1033, 1030}) Control(id)->setEnabled(second);
    // Source roots stay bound to their check boxes.
    if (on) ApplySourceRootRule();
}

void CProjNewDlg::OnBnClickedRadioKizon() {
    if (!m_radioKizon->isChecked()) return;
    m_mode = false;
    EnableOpenControls(true);
    EnableProjectControls(false);
}

void CProjNewDlg::OnBnClickedRadioNew() {
    if (!m_radioNew->isChecked()) return;
    m_mode = true;
    EnableProjectControls(true);
    EnableOpenControls(false);
}

void CProjNewDlg::OnBnClickedCheckDiff() {
    const bool on = m_checkDiff->isChecked();
    for (int id : {1037, 1033, 1030}) Control(id)->setEnabled(on);
    ApplySourceRootRule();
}

void CProjNewDlg::OnBnClickedCheckSource() { ApplySourceRootRule(); }

void CProjNewDlg::ApplySourceRootRule() {
    const bool source = m_checkSource->isChecked();
    const bool both = source && m_checkDiff->isChecked();
    for (int id : {1041, 1039, 1040}) Control(id)->setEnabled(source);
    for (int id : {1042, 1043, 1046}) Control(id)->setEnabled(both);
}

void CProjNewDlg::BrowseForFolder(CHistoryComboBox* combo) {
    const auto& browse = GetFrameServices().browseFolder;
    if (!browse) return;
    const QString folder = browse(LoadTermString(134), combo->currentText());
    if (!folder.isEmpty()) combo->setEditText(folder);
}

void CProjNewDlg::BrowseFileInto(CHistoryComboBox* combo, const QString& section) {
    // ELF files have no extension: all files are offered beside the filter.
    const QString path = QFileDialog::getOpenFileName(
        this, QString(), zep_history::LoadHistoryString(section),
        QStringLiteral("exe or dll (*.exe *.dll);;All files (*)"));
    if (!path.isEmpty()) combo->setEditText(path);
}

void CProjNewDlg::KizonRootDir() { BrowseForFolder(m_cComboProjKizon); }
void CProjNewDlg::NewRootDir() { BrowseForFolder(m_cComboProjNew); }
void CProjNewDlg::ob1RootDir() { BrowseFileInto(m_cComboObj1, QStringLiteral("CProjNewDlg::ob1RootDir")); }
void CProjNewDlg::ob2RootDir() { BrowseFileInto(m_cComboObj2, QStringLiteral("CProjNewDlg::ob2RootDir")); }
void CProjNewDlg::SourceRootDirSrc() { BrowseForFolder(m_cComboSourceRootSrc); }
void CProjNewDlg::SourceRootDirDst() { BrowseForFolder(m_cComboSourceRootDst); }

void CProjNewDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CProjNewDlg::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    OnDropFiles(paths);
    event->acceptProposedAction();
}

void CProjNewDlg::OnDropFiles(const QStringList& paths) {
    if (paths.isEmpty()) return;
    const QString& first = paths.front();
    if (m_checkDiff->isChecked()) {
        for (int id : {1037, 1033, 1030}) Control(id)->setEnabled(true);
        if (IsExeOrDllPath(first)) m_cComboObj2->setEditText(first);
    } else if (IsExeOrDllPath(first)) {
        m_cComboObj1->setEditText(first);
    }
    raise();
    activateWindow();
}

void CProjNewDlg::OnBnClickedOk() {
    WaitCursor wait;
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_PROGRESS>(ZEPNotify_Progress_InitialParam{0, 100},
                                                       ZEP_OBSERVER_MAINFRAME, false, ZEP_DELIVER_HERE);
    const bool ok = m_mode ? OnBnClickedOkNew() : OnBnClickedOkKizon();
    if (!ok) return;
    m_projectName = m_editName->text();
    m_creationFolder = m_cComboProjNew->currentText();
    done(ZEP_IDOK);
}

void CProjNewDlg::RemoveHistoryEntry(CHistoryComboBox* combo, const QString& text) {
    // The entry equal to the text: "/p/a" must not take "/p/ab" with it.
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == text) {
            combo->removeItem(i);
            break;
        }
    }
    combo->setEditText(text);
}

void CProjNewDlg::PostWhileLoading() {
    if (!m_whileLoading) return;
    // Queued ahead of the progress dialog's end, so it runs before the
    // dialog returns.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_loading || m_madeWhileLoading || !m_whileLoading) return;
            m_madeWhileLoading = true;
            m_whileLoading();
        },
        Qt::QueuedConnection);
}

void CProjNewDlg::UndoWhileLoading() {
    if (!m_madeWhileLoading) return;
    m_madeWhileLoading = false;
    if (m_undoWhileLoading) m_undoWhileLoading();
}

int CProjNewDlg::RunProgress(bool newProject) {
    const char* func = newProject ? "CProjNewDlg::OnBnClickedOkNew" : "CProjNewDlg::OnBnClickedOkKizon";
    std::unique_ptr<CProgressDialog> progress;
    try {
        progress = std::make_unique<CProgressDialog>(this);
    } catch (const std::bad_alloc&) {
        WriteLog("CMemoryException at func[%s] line[%d]", func, __LINE__);
        return -1;
    }
    progress->SetMessageId(323);
    progress->SetThreadEntry(newProject ? &CProjNewDlg::ThreadEntry_OpenNew : &CProjNewDlg::ThreadEntry_OpenKizon);
    ProgressThreadContext context;
    context.owner = this;
    context.dialog = progress.get();
    progress->SetThreadParam(&context);
    return progress->DoModalAndStartThread(true);
}

bool CProjNewDlg::OnBnClickedOkKizon() {
    m_results.clear();
    ForgetDamagedProjectFiles();
    const QString folder = m_cComboProjKizon->currentText();
    if (folder.isEmpty()) {
        ZepMessageBox(61241u);
        return false;
    }
    if (!IsDirectory(folder)) {
        RemoveHistoryEntry(m_cComboProjKizon, folder);
        ZepMessageBox(61242u);
        return false;
    }
    {
        std::error_code ec;
        const fs::path options = DialogFsPath(folder) / "Options.xml";
        if (!fs::is_regular_file(options, ec)) {
            // Something under its name is no missing project: say what.
            std::error_code how;
            const fs::file_status st = fs::symlink_status(options, how);
            const QString name = QString::fromStdString(options.string());
            if (how && how != std::errc::no_such_file_or_directory)
                BatchErrorLine(QStringLiteral("open: %1 cannot be read: %2").arg(name, QString::fromLocal8Bit(how.message().c_str())));
            else if (fs::exists(st))
                BatchErrorLine(QStringLiteral("open: %1 is not a file: %2")
                                   .arg(name, fs::is_directory(st) ? QStringLiteral("a folder holds its name")
                                                                   : QStringLiteral("it is no regular file")));
            RemoveKilledCreate(DialogFsPath(folder));
            RemoveHistoryEntry(m_cComboProjKizon, folder);
            ZepMessageBox(61243u);
            return false;
        }
    }

    // Before any of its files is read: another program may be replacing them.
    {
        QString holder;
        if (!LockProjectFolder(folder, &holder)) {
            const QString text = ProjectLockedText(folder, holder);
            WriteLog("%s", text.toUtf8().constData());
            ZepMessageBox(text, ZEP_MB_OK | ZEP_MB_ICONWARNING);
            return false;
        }
    }

    ProjectManager& pm = ProjectManager::Instance();
    // A failed attempt leaves the store as it found it.
    const ProjectManager::State before = pm.Snapshot();
    auto fail = [&](unsigned message) {
        if (message) ZepMessageBox(message);
        pm.Restore(before);
        GiveUpProjectFolderLock();
        return false;
    };
    try {
        pm.Load(parentWidget(), QString::fromStdString((DialogFsPath(folder) / "Options.xml").string()));
        pm.LoadDeleteNodeList(folder);
    } catch (...) {
        ReportLoadFailure(LoadTermString(61244), std::current_exception());
        ReportOptionsUnreadable(QString::fromStdString((DialogFsPath(folder) / "Options.xml").string()), std::current_exception());
        return fail(0);
    }

    const QString version = pm.GetOption(opt::kProjectFileVersion);
    static const QStringList kAccepted{QStringLiteral("4.0"), QStringLiteral("3.11"), QStringLiteral("3.1"),
                                       QStringLiteral("3.0"), QStringLiteral("2.0"),  QStringLiteral("2.1")};
    if (!kAccepted.contains(version)) return fail(2);
    pm.SetAcceptedVersionText(version);
    if ((version == QLatin1String("2.0") || version == QLatin1String("2.1")) &&
        pm.GetOption(opt::kCompareDisassembly) == QLatin1String("True")) {
        pm.SetOption(opt::kCompareIgnoreNumbers, QStringLiteral("False"));
        pm.SetOption(opt::kCompareReferences, QStringLiteral("False"));
    }
    if (pm.GetOption(opt::kProjectFolder) != folder) {
        if (ZepMessageBox(61245u, ZEP_MB_YESNO | ZEP_MB_ICONQUESTION) != ZEP_IDYES) return fail(0);
        pm.SetOption(opt::kProjectFolder, folder);
    }
    m_results << LoadTermString(61246);

    // An object file rebuilt since the save makes the saved analysis stale.
    auto checkObject = [&](const QString& path, const ZepOption& statusKey) -> unsigned {
        QString status;
        try {
            status = FormatFileStatus(path);
        } catch (const fs::filesystem_error& e) {
            ReportFilesystemError(e);
            return 61237;
        }
        const QString saved = pm.GetOption(statusKey);
        if (saved.isEmpty()) return 2;
        if (saved != status) return 364;
        return 0;
    };
    if (const unsigned m = checkObject(pm.GetOption(opt::kObjectFile1), opt::kFileInfo1)) return fail(m);
    const QString object2 = pm.GetOption(opt::kObjectFile2);
    if (!object2.isEmpty())
        if (const unsigned m = checkObject(object2, opt::kFileInfo2)) return fail(m);

    m_loading = true;
    const int result = RunProgress(false);
    m_loading = false;
    if (result != 1) UndoWhileLoading();
    if (result == -1) return fail(0);
    if (result == 2) return fail(328);
    if (result == 3) return fail(329);
    m_openedFolder = m_cComboProjKizon->currentText();
    m_cComboProjKizon->AddCurrentText();
    return true;
}

bool CProjNewDlg::OnBnClickedOkNew() {
    m_results.clear();
    const QString name = m_editName->text();
    const QString folder = m_cComboProjNew->currentText();
    const QString root1 = m_cComboSourceRootSrc->currentText();
    const QString root2 = m_cComboSourceRootDst->currentText();
    const bool comparison = m_checkDiff->isChecked();
    const bool source = m_checkSource->isChecked();
    if (name.isEmpty()) {
        ZepMessageBox(61227u);
        return false;
    }
    if (folder.isEmpty()) {
        ZepMessageBox(61228u);
        return false;
    }
    // Built by the file system's rules, so "<folder>/<name>" is found however
    // the folder was typed; an existing project folder is never replaced.
    const fs::path projectPath = DialogFsPath(TrimTrailingSeparator(folder)) / name.toStdString();
    if (const auto refuse = TakenNameRefusal(projectPath)) {
        refuse();
        return false;
    }
    if (IsDirectory(folder)) {
        if (source) {
            auto missingRoot = [](int build) {
                QString text = LoadTermString(9082);
                text.replace(QLatin1String("%d"), QString::number(build));
                ZepMessageBox(text);
                return false;
            };
            if (!IsDirectory(root1)) return missingRoot(1);
            if (comparison && !IsDirectory(root2)) return missingRoot(2);
        }
    } else if (ZepMessageBox(61229u, ZEP_MB_YESNO | ZEP_MB_ICONQUESTION) != ZEP_IDYES) {
        return false;
    }
    const QString projectFolder = QString::fromStdString(projectPath.string());

    const QString object1 = m_cComboObj1->currentText();
    const QString object2 = m_cComboObj2->currentText();
    if (object1.isEmpty()) {
        ZepMessageBox(61233u);
        return false;
    }
    if (comparison && object2.isEmpty()) {
        ZepMessageBox(61234u);
        return false;
    }
    m_results << LoadTermString(comparison ? 61236 : 61235);

    m_request = ProjNewRequest{projectFolder, object1, object2, root1, root2, comparison, source};

    // The folder is made and locked before the create writes anything: a
    // second program creating the same name meanwhile is refused as one
    // opening a locked project is, instead of writing into this folder.
    bool made = false;
    std::function<void()> refuse;
    {
        const NewProjectFolderHold hold(QFile::decodeName(projectPath.parent_path().c_str()));
        refuse = TakenNameRefusal(projectPath);
        std::error_code ec;
        if (!refuse) made = fs::create_directory(projectPath, ec);
        if (!refuse && !made && NameTaken(projectPath)) refuse = [] { ZepMessageBox(61230u); };
        // A folder that cannot be made here is left to the save, which names it.
        if (made) LockProjectFolder(projectFolder, nullptr);
    }
    if (refuse) {
        refuse();
        return false;
    }

    ProjectManager& pm = ProjectManager::Instance();
    const ProjectManager::State before = pm.Snapshot();
    auto fail = [&](unsigned message) {
        UndoWhileLoading();
        if (message) ZepMessageBox(message);
        pm.Restore(before);
        if (made) RemoveFailedCreate(projectPath);
        return false;
    };
    // The views of a create are made while its files are read, in a folder
    // of its own (no options file of an earlier project in it): they see the
    // new project's folder and object files, set before the reading starts
    // and so before anything of the reading thread reads them.
    const bool early = m_whileLoading && made && !source;
    if (early) {
        pm.SetOption(opt::kProjectFolder, projectFolder);
        pm.SetOption(opt::kObjectFile1, object1);
        pm.SetOption(opt::kObjectFile2, comparison ? object2 : QString());
    }
    m_loading = early;
    const int result = RunProgress(true);
    m_loading = false;
    if (result != 1) UndoWhileLoading();
    if (result == -1) return fail(0);
    if (result == 2) return fail(328);
    if (result == 3) return fail(329);

    try {
        pm.Load(parentWidget(), QString::fromStdString((projectPath / "Options.xml").string()));
    } catch (...) {
        // A new folder normally holds none.
    }
    QString status1, status2;
    try {
        status1 = FormatFileStatus(object1);
        if (comparison) status2 = FormatFileStatus(object2);
    } catch (const fs::filesystem_error& e) {
        ReportFilesystemError(e);
        return fail(61237);
    }
    pm.SetOption(opt::kProjectFolder, projectFolder);
    pm.SetOption(opt::kObjectFile1, object1);
    pm.SetOption(opt::kFileInfo1, status1);
    pm.SetOption(opt::kObjectFile2, comparison ? object2 : QString());
    pm.SetOption(opt::kFileInfo2, comparison ? status2 : QString());
    // Saving writes "4.0"; the project carries it from the start.
    pm.SetOption(opt::kProjectFileVersion, QStringLiteral("4.0"));
    pm.SetOption(opt::kSourceRoot1, root1);
    pm.SetOption(opt::kSourceRoot2, root2);

    const QString trimmed = TrimTrailingSeparator(folder);
    if (trimmed != folder) m_cComboProjNew->setEditText(trimmed);
    for (CHistoryComboBox* combo : {m_cComboProjNew, static_cast<CHistoryComboBox*>(m_cComboObj1),
                                    static_cast<CHistoryComboBox*>(m_cComboObj2), m_cComboSourceRootSrc,
                                    m_cComboSourceRootDst})
        combo->SaveCurrentText();
    return true;
}
