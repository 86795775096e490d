/*
 * Runs the dialogs that settle what a report covers and where it goes, then sends the request as a
 * notification. CReportDialogCommon supplies the name and folder row, the path checks and the
 * creation of the workspace folder, and the derived dialogs add their own choices. On OK a dialog
 * first has AcceptWorkspace make the folder, then closes, fills a payload from its controls and
 * sends it. The pair, call graph and stack path dialogs also note the docked views before closing,
 * because the active graph is looked up in that list. RunReportDialog starts a dialog by its
 * command number.
 */
#include "views/kits/reports/report_dialogs.h"

#include "controls/history.h"
#include "controls/list_out_file_dlg.h"
#include "framework/icon_registry.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "core/frame_services.h"
#include "core/frame_hub.h"
#include "core/report_table.h"
#include "core/zep_app.h"
#include "core/zep_notify_param.h"
#include "core/zep_output.h"
#include "core/zep_subject.h"
#include "core/zep_payload.h"
#include "framework/zep_commands.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <boost/filesystem/operations.hpp>

#include <filesystem>
#include <system_error>

namespace {

constexpr int kWidth = 470;
constexpr int kRow = 24;
// A workspace path may not exceed this many characters.
constexpr int kMaxReportPath = 230;

// Both separators count, since a typed folder may be written in either style.
bool EndsWithSeparator(const QString& s) { return s.endsWith(u'/') || s.endsWith(u'\\'); }

// Adds a slash only where the folder lacks a final separator: "/out" and "r" give "/out/r", and
// "/out/" gives the same.
QString JoinPath(const QString& folder, const QString& name) {
    return EndsWithSeparator(folder) ? folder + name : folder + u'/' + name;
}

std::filesystem::path Fs(const QString& s) { return std::filesystem::path(s.toStdString()); }

// Bound by reference to the application's own map, so a later check sees graphs registered or
// removed in the meantime.
const auto& CallGraphRegistry() { return theApp().m_mapPartialCallGraph; }

bool ImpactGraphOpen() { return theApp().m_nPartialCallGraphCount > 0 || theApp().m_nPartialCallGraphRecent > 0; }

}  // namespace

// ---------------------------------------------------------------------------

bool ValidateReportTarget(const QString& folder, const QString& name, QString& outputPath) {
    // The checks run in a fixed order and stop at the first failure, so one message box appears
    // per attempt. outputPath is written just before the two successful returns and keeps its old
    // value otherwise.
    if (name.isEmpty()) {
        ZepMessageBox(61251u, ZEP_MB_OK);
        return false;
    }
    if (folder.isEmpty()) {
        ZepMessageBox(61252u, ZEP_MB_OK);
        return false;
    }
    // The error_code overloads keep the file checks from throwing; a folder that cannot be
    // examined counts as not being a directory and leads to the question further down.
    std::error_code ec;
    if (std::filesystem::is_directory(Fs(folder), ec)) {
        if (std::filesystem::exists(Fs(JoinPath(folder, name)), ec)) {
            ZepMessageBox(61254u, ZEP_MB_OK);
            return false;
        }
        // The extra 1 stands for the separator and is counted even if the folder already ends with
        // one. A folder of 200 characters with a name of 29 makes 230 and passes; a name of 30
        // makes 231 and is refused.
        if (name.size() + folder.size() + 1 > kMaxReportPath) {
            ZepMessageBox(61224u, ZEP_MB_OK);
            return false;
        }
        outputPath = JoinPath(folder, name);
        return true;
    }
    // The folder is not there yet, so the user has to agree to its creation. Nothing is created
    // here: PrepareReportFolder makes the missing parents later.
    if (ZepMessageBox(61229u, ZEP_MB_ICONQUESTION | ZEP_MB_YESNO) != ZEP_IDYES) return false;
    outputPath = JoinPath(folder, name);
    return true;
}

// Makes the parents first and the workspace last, as create_directory makes a single level. A
// target that already exists is turned into an exception, so it ends in the same handler as a real
// file system error.
bool PrepareReportFolder(const QString& outputPath, CHistoryComboBox* folderBox) {
    try {
        const boost::filesystem::path target(outputPath.toStdString());
        // A bare name such as "report" has no parent part, and there is then nothing to create
        // above it.
        if (target.has_parent_path()) boost::filesystem::create_directories(target.parent_path());
        // Something made the workspace after the check: never write into it.
        if (!boost::filesystem::create_directory(target))
            throw boost::filesystem::filesystem_error(
                "the report workspace exists already", target,
                boost::system::errc::make_error_code(boost::system::errc::file_exists));
    } catch (...) {
        // The exception is passed on as a pointer, which has to be taken while the handler is
        // still running. Catching everything also covers failures that do not come from Boost,
        // such as running out of memory.
        ReportFolderCreationFailure(std::current_exception());
        ZepMessageBox(61257u, ZEP_MB_OK);
        return false;
    }
    // The box may be null, and then no history is touched. Otherwise the text is saved only now
    // that the folder exists, with one trailing separator cut off, so "/out/" and "/out" do not
    // become two entries.
    if (folderBox) {
        QString shown = folderBox->currentText();
        if (EndsWithSeparator(shown)) {
            shown.chop(1);
            folderBox->setEditText(shown);
        }
        folderBox->SaveCurrentText();
    }
    return true;
}

// ---------------------------------------------------------------------------

CReportDialogCommon::CReportDialogCommon(unsigned templateId, const QString& historyKey, const QString& defaultName,
                                         int helpId)
    : ZEPDialogBase(templateId, nullptr), m_defaultName(defaultName), m_historyKey(historyKey), m_helpId(helpId) {
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("1055"));
    m_folder = new CHistoryComboBox(historyKey, false, this, false);
    m_folder->setObjectName(QStringLiteral("1056"));
    m_folder->setEditable(true);
    m_browse = new QPushButton(QStringLiteral("..."), this);
    m_browse->setObjectName(QStringLiteral("1057"));
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_cancel->setObjectName(QStringLiteral("2"));
    // OK runs OnOK and not accept, so a refused workspace leaves the dialog open for another try;
    // Cancel goes straight to reject.
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_browse, &QPushButton::clicked, this, &CReportDialogCommon::OnChooseFolder);
}

CReportDialogCommon::~CReportDialogCommon() = default;

// Object names hold the control numbers as text, which is what makes this lookup work: 1056 finds
// the folder box. A number that no child carries gives null.
QWidget* CReportDialogCommon::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

QString CReportDialogCommon::DefaultFolder() { return CListOutFileSelectDlg::DefaultFolder(); }

// Lays out the name, folder and button rows from y downwards, sizes the dialog to fit and returns
// its height. With y 154 the buttons land at 264 and the height is 304.
int CReportDialogCommon::PlaceWorkspaceRow(int y, int w) {
    auto* nameLabel = new QLabel(QStringLiteral("レポートワークスペース名"), this);
    nameLabel->setGeometry(12, y, w - 24, 18);
    m_name->setGeometry(12, y + 20, 300, kRow);
    auto* folderLabel = new QLabel(QStringLiteral("レポートワークスペースを作成するフォルダ"), this);
    folderLabel->setGeometry(12, y + 52, w - 24, 18);
    m_folder->setGeometry(12, y + 72, w - 80, kRow);
    // With a width of 470 the folder box ends at 402 and this button spans 410 to 458, leaving the
    // same margin of 12 as on the left.
    m_browse->setGeometry(w - 60, y + 72, 48, kRow);
    m_ok->setGeometry(w - 190, y + 110, 85, 28);
    m_cancel->setGeometry(w - 97, y + 110, 85, 28);
    resize(w, y + 150);
    return y + 150;
}

// The number becomes the object name that Control searches for, and the dialog as parent deletes
// the button. Placing it and adding it to a group are left to the caller.
QRadioButton* CReportDialogCommon::Radio(int id, const QString& text) {
    auto* b = new QRadioButton(text, this);
    b->setObjectName(QString::number(id));
    return b;
}

QCheckBox* CReportDialogCommon::Check(int id, const QString& text) {
    auto* b = new QCheckBox(text, this);
    b->setObjectName(QString::number(id));
    return b;
}

QLabel* CReportDialogCommon::Label(int id, const QString& text) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::number(id));
    return l;
}

// Opens or closes a gap: children whose top is at fromY or lower move by pixels, and the height
// changes by as much. A negative value closes the gap. Controls parked at a negative y stay where
// they are as long as fromY is not negative.
void CReportDialogCommon::Grow(int pixels, int fromY) {
    // Direct children only, because widgets nested inside them are placed relative to their parent
    // and would otherwise be shifted twice.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->y() >= fromY) w->move(w->x(), w->y() + pixels);
    resize(width(), height() + pixels);
}

// Derived dialogs call this first and then set their own choices on top of the defaults filled in
// here.
bool CReportDialogCommon::OnInitDialog() {
    if (HasZepIcon(128)) setWindowIcon(ZepIcon(128));
    m_name->setText(m_defaultName);
    m_folder->setEditText(DefaultFolder());
    SetHelpContextId(m_helpId);
    return ZEPDialogBase::OnInitDialog();
}

void CReportDialogCommon::OnChooseFolder() {
    // The browse service may be unset; the pick is then empty and is handled like a cancelled one,
    // leaving the typed folder alone.
    const auto& browse = GetFrameServices().browseFolder;
    const QString picked = browse ? browse(QString(), m_folder->currentText()) : QString();
    if (!picked.isEmpty()) m_folder->setEditText(picked);
    // Saves whatever the box now shows, whether or not a new folder was picked.
    if (m_recordAfterBrowse) m_folder->SaveCurrentText();
}

// Validates, then creates, and stores m_outputPath last, so the OnOK methods build a payload only
// for a folder that has been made. On false the dialog must stay open.
bool CReportDialogCommon::AcceptWorkspace(bool recordOnCheck) {
    QString path;
    if (!ValidateReportTarget(m_folder->currentText(), m_name->text(), path)) return false;
    // Recording at this point keeps the folder in the history even if the creation below fails.
    // With false, PrepareReportFolder saves it only after success.
    if (recordOnCheck) {
        // Recorded as the folder will stand once created: without a trailing separator.
        QString shown = m_folder->currentText();
        if (EndsWithSeparator(shown)) shown.chop(1);
        m_folder->setEditText(shown);
        m_folder->SaveCurrentText();
    }
    if (!PrepareReportFolder(path, m_folder)) return false;
    m_outputPath = path;
    return true;
}

// Returns the first shown view that the registry knows. With views 3, 7 and 9 shown and 7 and 9
// registered, the answer is 7. Without a match it is -1, the same value OnOK uses when no single
// view was chosen. m_shownViews has to be filled beforehand.
int CReportDialogCommon::ActiveTarget(const std::map<std::uint64_t, std::vector<std::uint64_t>>& registry) {
    // Negative ids are skipped before the cast, which would turn -1 into the largest 64-bit key.
    for (int id : m_shownViews)
        if (id >= 0 && registry.count(std::uint64_t(id))) return id;
    return -1;
}

// Asks the frame afresh and does not use m_shownViews, because OnInitDialog calls it before OnOK
// has filled that list. Without a frame the answer is false.
bool CReportDialogCommon::AnyShownIn(const std::map<std::uint64_t, std::vector<std::uint64_t>>& registry) const {
    std::vector<int> ids;
    if (ZepFrameHub* frame = GetFrameHub()) frame->GetDockedViewIds(ids);
    for (int id : ids)
        if (id >= 0 && registry.count(std::uint64_t(id))) return true;
    return false;
}

// Goes through the views noted at OK in their original order, not those docked by now, so the
// earlier set is asked for again after a send to all.
void CReportDialogCommon::ShowViewsAgain() const {
    ZepFrameHub* frame = GetFrameHub();
    if (!frame) return;
    for (int id : m_shownViews) frame->ShowViewWindow(id);
}

// Collected when OK is pressed, before any report is written.
static std::vector<int> ShownViewIds() {
    std::vector<int> ids;
    // Without a frame the list stays empty, and ActiveTarget then answers -1.
    if (ZepFrameHub* frame = GetFrameHub()) frame->GetDockedViewIds(ids);
    return ids;
}

// ---------------------------------------------------------------------------

CReportFilerelation2Dlg::CReportFilerelation2Dlg()
    : CReportFilerelation2Dlg(QStringLiteral("CReportFilerelation2Dlg::m_cComboReportNew")) {}

// Takes the history key as a parameter so that the class pair dialog can reuse the whole layout
// and still remember its own folders.
CReportFilerelation2Dlg::CReportFilerelation2Dlg(const QString& historyKey)
    : CReportDialogCommon(499, historyKey, QStringLiteral("Quarrin_FileRelationReport"), 1390) {
    setWindowTitle(QStringLiteral("2ソース間関連グラフの出力"));
    m_all = Radio(1024, QStringLiteral("タブ化している全ての2ソース間関連グラフ"));
    m_active = Radio(1111, QStringLiteral("アクティブな2ソース間関連グラフのみ"));
    m_expandAll = Check(1109, QStringLiteral("ソースを全て展開して出力する"));
    m_whole = Radio(1027, QStringLiteral("グラフ全体を出力"));
    m_visible = Radio(1105, QStringLiteral("ウィンドウに表示されている領域のみ出力"));
    // Radio buttons under one parent exclude one another in Qt. The two groups split them, so that
    // a target and an area can be checked at the same time.
    auto* targets = new QButtonGroup(this);
    targets->addButton(m_all);
    targets->addButton(m_active);
    auto* area = new QButtonGroup(this);
    area->addButton(m_whole);
    area->addButton(m_visible);
    m_all->setGeometry(12, 12, kWidth - 24, 20);
    m_active->setGeometry(12, 36, kWidth - 24, 20);
    m_expandAll->setGeometry(12, 66, kWidth - 24, 20);
    m_whole->setGeometry(12, 96, kWidth - 24, 20);
    m_visible->setGeometry(12, 120, kWidth - 24, 20);
    m_all->setChecked(true);
    PlaceWorkspaceRow(154, kWidth);
}

CReportFilerelation2Dlg::~CReportFilerelation2Dlg() = default;

// The keys are view ids, which is how IsReportTargetView and ActiveTarget look them up. The class
// pair dialog has its own Registry over a different map.
const std::map<std::uint64_t, std::vector<std::uint64_t>>& CReportFilerelation2Dlg::Registry() const {
    return theApp().m_mapPartialFileRelation;
}

bool CReportFilerelation2Dlg::IsReportTargetView(std::uint64_t viewId) const {
    return Registry().count(viewId) != 0;
}

bool CReportFilerelation2Dlg::AnyRegisteredShown() const { return AnyShownIn(Registry()); }

bool CReportFilerelation2Dlg::OnInitDialog() {
    CReportDialogCommon::OnInitDialog();
    // The active choice makes sense only while a registered pair view is docked. Origin 2
    // preselects it in that case; with other origins the choice of all graphs, checked in the
    // constructor, stays.
    const bool shown = AnyRegisteredShown();
    if (!shown) m_active->setEnabled(false);
    if (m_origin == 0) {
        m_visible->setEnabled(true);
        m_expandAll->setEnabled(true);
        m_all->setChecked(true);
    } else if (m_origin == 2 && shown) {
        m_active->setChecked(true);
    }
    m_whole->setChecked(true);
    return true;
}

void CReportFilerelation2Dlg::OnOK() {
    if (!AcceptWorkspace(true)) return;
    // Must come before ActiveTarget, which searches this list and would find nothing in an empty
    // one.
    m_shownViews = ShownViewIds();
    // With views 4 and 9 shown and only 9 registered, the active choice gives 9; the choice of all
    // graphs gives -1.
    const int target = m_active->isChecked() ? ActiveTarget(Registry()) : -1;
    accept();
    ZEPNotify_FileRelReport payload;
    // The controls can still be read after accept, which closes the dialog without destroying its
    // widgets.
    payload.visibleAreaOnly = m_visible->isChecked() ? 1 : 0;
    payload.expandAll = m_expandAll->isChecked() ? 1 : 0;
    payload.outputFolder = m_outputPath;
    Send<ZEP_NOTIFY_REPORT_FILE_RELATION>(payload, target);
    if (target == -1) ShowViewsAgain();
}

// ---------------------------------------------------------------------------

CReportClassRelation2Dlg::CReportClassRelation2Dlg()
    : CReportFilerelation2Dlg(QStringLiteral("CReportClassRelation2Dlg::m_cComboReportNew")) {
    // Replaces the name set by the base constructor. It still takes effect because the name field
    // is filled only in OnInitDialog.
    m_defaultName = QStringLiteral("Quarrin_ClassRelationReport");
}

CReportClassRelation2Dlg::~CReportClassRelation2Dlg() = default;

const std::map<std::uint64_t, std::vector<std::uint64_t>>& CReportClassRelation2Dlg::Registry() const {
    return theApp().m_mapPartialClassRelation;
}

bool CReportClassRelation2Dlg::IsReportTargetView(std::uint64_t viewId) const {
    return Registry().count(viewId) != 0;
}

// The base has to run first, since its enabling and checking of the buttons is adjusted
// afterwards.
bool CReportClassRelation2Dlg::OnInitDialog() {
    CReportFilerelation2Dlg::OnInitDialog();
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(m_all), static_cast<QAbstractButton*>(m_active)})
        b->setText(b->text().replace(QStringLiteral("ソース"), QStringLiteral("クラス")));
    // The window title is adapted like the two button texts: "2ソース間関連グラフの出力" becomes
    // "2クラス間関連グラフの出力".
    setWindowTitle(windowTitle().replace(QStringLiteral("ソース"), QStringLiteral("クラス")));
    const bool shown = AnyRegisteredShown();
    m_active->setEnabled(shown);
    if (m_origin == 2 && shown) m_active->setChecked(true);
    return true;
}

// ---------------------------------------------------------------------------

CReportFunctioncallDlg::CReportFunctioncallDlg()
    : CReportDialogCommon(413, QStringLiteral("CReportFunctioncallDlg::m_cComboReportNew"),
                          QStringLiteral("Quarrin_Report"), 1302) {
    setWindowTitle(QStringLiteral("全体コールグラフ／影響グラフの出力"));
    m_whole = Radio(1024, QStringLiteral("全体コールグラフ"));
    m_tabbed = Radio(1025, QStringLiteral("影響グラフ(タブ化している全てのグラフ)"));
    m_active = Radio(1111, QStringLiteral("影響グラフ(アクティブなグラフのみ)"));
    m_all = Radio(1027, QStringLiteral("グラフ全体を出力"));
    m_visible = Radio(1105, QStringLiteral("ウィンドウに表示されている領域のみ出力"));
    m_treeLabel = Label(1038, QStringLiteral("ツリー展開"));
    m_keepTree = Radio(1021, QStringLiteral("ツリーの状態を保持して出力"));
    m_openTree = Radio(1022, QStringLiteral("ツリーを全て開いて出力"));
    auto* kinds = new QButtonGroup(this);
    for (QRadioButton* b : {m_whole, m_tabbed, m_active}) {
        kinds->addButton(b);
        // The clicked signal comes from user clicks and not from setChecked, so OnInitDialog has
        // to set m_wholeCallGraph and the tree group by itself.
        connect(b, &QRadioButton::clicked, this, &CReportFunctioncallDlg::OnGraphKind);
    }
    auto* area = new QButtonGroup(this);
    area->addButton(m_all);
    area->addButton(m_visible);
    auto* tree = new QButtonGroup(this);
    tree->addButton(m_keepTree);
    tree->addButton(m_openTree);
    m_whole->setGeometry(12, 12, kWidth - 24, 20);
    m_tabbed->setGeometry(12, 36, kWidth - 24, 20);
    m_active->setGeometry(12, 60, kWidth - 24, 20);
    m_all->setGeometry(12, 92, kWidth - 24, 20);
    m_visible->setGeometry(12, 116, kWidth - 24, 20);
    // The workspace row starts here while the tree group is hidden, and the group takes this place
    // when it is shown. The dialog is 296 high without the group and 366 with it.
    m_treeTop = 146;
    // The tree group has no place until an impact graph is chosen.
    for (QWidget* w : std::initializer_list<QWidget*>{m_treeLabel, m_keepTree, m_openTree}) {
        // Parked above the dialog, where a Grow starting at m_treeTop does not reach.
        w->setGeometry(0, -100, 10, 10);
        w->hide();
    }
    m_treeShown = false;
    PlaceWorkspaceRow(m_treeTop, kWidth);
}

CReportFunctioncallDlg::~CReportFunctioncallDlg() = default;

void CReportFunctioncallDlg::ShowTreeGroup(bool show) {
    // Without this check a second call with the same value, as when clicking from one impact graph
    // choice to the other, would move the rows another 70 pixels.
    if (show == m_treeShown) return;
    m_treeShown = show;
    if (show) {
        // The gap is opened before the group moves in; the other way round the group would be
        // pushed down together with the workspace row. The row goes from 146 to 216, and the group
        // fills 146 to 210.
        Grow(70, m_treeTop);
        m_treeLabel->setGeometry(12, m_treeTop, kWidth - 24, 18);
        m_keepTree->setGeometry(24, m_treeTop + 20, kWidth - 36, 20);
        m_openTree->setGeometry(24, m_treeTop + 44, kWidth - 36, 20);
        for (QWidget* w : std::initializer_list<QWidget*>{m_treeLabel, m_keepTree, m_openTree}) w->show();
    } else {
        for (QWidget* w : std::initializer_list<QWidget*>{m_treeLabel, m_keepTree, m_openTree}) {
            w->hide();
            w->move(0, -100);
        }
        // By now the group is parked again, and what stands at 216 or lower is pulled back up to
        // 146, undoing the earlier Grow exactly.
        Grow(-70, m_treeTop + 70);
    }
}

bool CReportFunctioncallDlg::OnInitDialog() {
    CReportDialogCommon::OnInitDialog();
    // The origin decides which choices remain open: 1 allows the whole call graph alone, 2 and 3
    // rule it out and preselect the tabbed or the active impact graphs. Origin 0 depends on
    // whether an impact graph is open.
    switch (m_origin) {
    case 0:
        if (ImpactGraphOpen()) {
            m_tabbed->setChecked(true);
        } else {
            m_whole->setChecked(true);
            // Kept in step by hand with the button checked above; the test after the switch and
            // the notification chosen in OnOK both read this flag.
            m_wholeCallGraph = true;
            m_tabbed->setEnabled(false);
            m_active->setEnabled(false);
        }
        m_visible->setEnabled(true);
        break;
    case 1:
        m_whole->setChecked(true);
        m_wholeCallGraph = true;
        m_tabbed->setEnabled(false);
        m_active->setEnabled(false);
        break;
    case 2:
        m_tabbed->setChecked(true);
        m_whole->setEnabled(false);
        break;
    case 3:
        m_active->setChecked(true);
        m_whole->setEnabled(false);
        break;
    default:
        break;
    }
    m_all->setChecked(true);
    m_openTree->setChecked(true);
    // Tree options apply to impact graphs, so the group is opened here for them, and the active
    // choice is withdrawn if no such graph is docked.
    if (!m_wholeCallGraph) {
        if (!AnyShownIn(CallGraphRegistry())) m_active->setEnabled(false);
        ShowTreeGroup(true);
    }
    return true;
}

// The group's exclusivity has already updated the buttons when clicked arrives, so reading m_whole
// alone tells which kind is chosen.
void CReportFunctioncallDlg::OnGraphKind() {
    m_wholeCallGraph = m_whole->isChecked();
    ShowTreeGroup(!m_wholeCallGraph);
}

void CReportFunctioncallDlg::OnOK() {
    if (!AcceptWorkspace(false)) return;
    m_shownViews = ShownViewIds();
    const int target = m_active->isChecked() ? ActiveTarget(CallGraphRegistry()) : -1;
    accept();
    ZEPNotify_ReportCheck payload;
    payload.visibleAreaOnly = m_visible->isChecked() ? 1 : 0;
    payload.outputFolder = m_outputPath;
    // 0 keeps the tree as it stands, 1 opens it fully and 2 means that neither button is checked.
    // The buttons are read even while the group is hidden.
    payload.outputForm = m_keepTree->isChecked() ? 0 : m_openTree->isChecked() ? 1 : 2;
    // Both ids are given as template arguments because the choice between them is made only at run
    // time; the payload type is the same for either.
    Send<ZEP_NOTIFY_REPORT_CALLGRAPH, ZEP_NOTIFY_REPORT_PARTIAL_CALLGRAPH>(
        m_wholeCallGraph ? ZEP_NOTIFY_REPORT_CALLGRAPH : ZEP_NOTIFY_REPORT_PARTIAL_CALLGRAPH, payload,
        target);
    if (target == -1) ShowViewsAgain();
}

// ---------------------------------------------------------------------------

CReportMetricsDlg::CReportMetricsDlg(bool treeOptions)
    : CReportMetricsDlg(treeOptions, QStringLiteral("CReportMetricsDlg::m_cComboReportNew"),
                        QStringLiteral("Quarrin_MetricsReport")) {}

// The key and default name are parameters because the variable access dialog builds on this one
// with its own history and name.
CReportMetricsDlg::CReportMetricsDlg(bool treeOptions, const QString& historyKey, const QString& defaultName)
    : CReportDialogCommon(461, historyKey, defaultName, 1036), m_treeOptions(treeOptions) {
    setWindowTitle(QStringLiteral("メトリクスリストの出力"));
    m_treeLabel = Label(1038, QStringLiteral("ツリー展開"));
    const char* texts[3] = {"ツリーの状態を保持して出力", "ツリーを全て開いて出力", "ツリーを全て閉じて出力"};
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        // Numbers 1021 to 1023 follow the order of the texts, and TreeMode relies on the same
        // order for its 0, 1 and 2.
        m_tree[i] = Radio(1021 + i, QString::fromUtf8(texts[i]));
        group->addButton(m_tree[i]);
    }
    PlaceWorkspaceRow(12, kWidth);
    // A position above the dialog keeps the tree controls out of the Grow in OnInitDialog, which
    // starts at 0.
    m_treeLabel->setGeometry(0, -200, 10, 10);
    for (QRadioButton* r : m_tree) r->setGeometry(0, -200, 10, 10);
}

CReportMetricsDlg::~CReportMetricsDlg() = default;

// 0 keeps the tree state, 1 opens everything and 2 closes everything; 2 is also the answer if no
// button is checked.
int CReportMetricsDlg::TreeMode() const { return m_tree[0]->isChecked() ? 0 : m_tree[1]->isChecked() ? 1 : 2; }

bool CReportMetricsDlg::OnInitDialog() {
    CReportDialogCommon::OnInitDialog();
    // Set even when the tree options are hidden, so TreeMode has a defined answer of 1.
    m_tree[1]->setChecked(true);
    if (m_treeOptions) {
        // Shifts the workspace row from 12 to 114 and the height from 162 to 264. The label and
        // the buttons at 34, 58 and 82 then fit into the gap, the last one ending at 102.
        Grow(102, 0);
        m_treeLabel->setGeometry(12, 12, kWidth - 24, 18);
        for (int i = 0; i < 3; ++i) m_tree[i]->setGeometry(24, 34 + 24 * i, kWidth - 36, 20);
    } else {
        m_treeLabel->hide();
        for (QRadioButton* r : m_tree) r->hide();
    }
    return true;
}

void CReportMetricsDlg::OnOK() {
    if (!AcceptWorkspace(false)) return;
    accept();
    // The payload is the bare folder path, and the receiver is a fixed observer, so no list of
    // shown views is needed.
    Send<ZEP_NOTIFY_METRICS_REPORT>(m_outputPath, ZEP_OBSERVER_METRICS);
}

// ---------------------------------------------------------------------------

CReportVarAccessDlg::CReportVarAccessDlg()
    : CReportMetricsDlg(true, QStringLiteral("CReportVarAccessDlg::m_cComboReportNew"),
                        QStringLiteral("Quarrin_VarMatrixReport")) {
    // The folder enters the history as soon as the browse button has been used, even if the dialog
    // is cancelled later.
    m_recordAfterBrowse = true;
}

CReportVarAccessDlg::~CReportVarAccessDlg() = default;

bool CReportVarAccessDlg::OnInitDialog() {
    CReportMetricsDlg::OnInitDialog();
    // Has to follow the base constructor, which sets the title of the metrics dialog.
    setWindowTitle(LoadTermString(567));
    return true;
}

void CReportVarAccessDlg::OnOK() {
    if (!AcceptWorkspace(false)) return;
    accept();
    ZEPNotify_ReportVarMatrixParam payload;
    payload.treeMode = std::uint64_t(TreeMode());
    payload.outputFolder = m_outputPath;
    Send<ZEP_NOTIFY_REPORT_VAR_MATRIX>(payload, ZEP_OBSERVER_VAR_MATRIX);
}

// ---------------------------------------------------------------------------

CReportStackPathDlg::CReportStackPathDlg(const QObject* requester)
    : CReportDialogCommon(463, QStringLiteral("CReportStackPathDlg::m_cComboReportNew"),
                          QStringLiteral("Quarrin_StackUse"), 0),
      m_requester(requester), m_wholeCallGraph(false), m_pathKind(0), m_fromMainMenu(true) {
    Build();
}

// For a caller that has already settled the graph and the kind of path. With m_fromMainMenu false,
// OnInitDialog shows these settings but locks the kind box.
CReportStackPathDlg::CReportStackPathDlg(const QObject* requester, bool wholeCallGraph, int pathKind)
    : CReportDialogCommon(463, QStringLiteral("CReportStackPathDlg::m_cComboReportNew"),
                          QStringLiteral("Quarrin_StackUse"), 0),
      m_requester(requester), m_wholeCallGraph(wholeCallGraph), m_pathKind(pathKind), m_fromMainMenu(false) {
    Build();
}

CReportStackPathDlg::~CReportStackPathDlg() = default;

// Shared by both constructors and run after their member initialisers; the differences between the
// two ways of opening are applied later in OnInitDialog.
void CReportStackPathDlg::Build() {
    setWindowTitle(QStringLiteral("スタック消費量の出力"));
    m_whole = Radio(1024, QStringLiteral("全体コールグラフ"));
    m_tabbed = Radio(1025, QStringLiteral("影響グラフ(タブ化している全てのグラフ)"));
    m_active = Radio(1111, QStringLiteral("影響グラフ(アクティブなグラフのみ)"));
    m_noGraphBox = Check(1088, QStringLiteral("グラフは出力しない"));
    auto* kindLabel = new QLabel(QStringLiteral("出力するパスの種類"), this);
    m_kinds = new QComboBox(this);
    m_kinds->setObjectName(QStringLiteral("1019"));
    auto* group = new QButtonGroup(this);
    for (QRadioButton* b : {m_whole, m_tabbed, m_active}) group->addButton(b);
    connect(m_whole, &QRadioButton::clicked, this, [this] { m_wholeCallGraph = m_whole->isChecked(); });
    connect(m_tabbed, &QRadioButton::clicked, this, [this] { m_wholeCallGraph = m_whole->isChecked(); });
    connect(m_noGraphBox, &QCheckBox::clicked, this, [this] { m_noGraph = m_noGraphBox->isChecked(); });
    m_whole->setGeometry(12, 12, kWidth - 24, 20);
    // Lies on the same spot as m_tabbed, so the two must not be visible together.
    m_whole->hide();
    m_tabbed->setGeometry(12, 12, kWidth - 24, 20);
    m_active->setGeometry(12, 36, kWidth - 24, 20);
    m_noGraphBox->setGeometry(12, 66, kWidth - 24, 20);
    kindLabel->setGeometry(12, 96, 170, 20);
    m_kinds->setGeometry(190, 94, 200, kRow);
    PlaceWorkspaceRow(128, kWidth);
}

bool CReportStackPathDlg::OnInitDialog() {
    CReportDialogCommon::OnInitDialog();
    if (m_wholeCallGraph)
        m_whole->setChecked(true);
    else if (m_fromMainMenu)
        m_tabbed->setChecked(true);
    else
        m_active->setChecked(true);
    m_noGraphBox->setChecked(m_noGraph);
    for (unsigned id : {65u, 66u, 67u}) m_kinds->addItem(LoadTermString(id));
    // The entries must be in the box before an index can be selected. m_pathKind counts from 0, so
    // 2 selects the string with id 67.
    m_kinds->setCurrentIndex(m_pathKind);
    if (!m_fromMainMenu) {
        (m_wholeCallGraph ? static_cast<QWidget*>(m_tabbed) : static_cast<QWidget*>(m_whole))->setEnabled(false);
        m_kinds->setEnabled(false);
    } else if (!ImpactGraphOpen()) {
        m_tabbed->setEnabled(false);
        m_cancelAtOnce = true;
        // Queued, so the dialog is rejected from the event loop after OnInitDialog has returned,
        // and not in the middle of its own set-up.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
    if (!AnyShownIn(CallGraphRegistry())) m_active->setEnabled(false);
    return true;
}

void CReportStackPathDlg::OnOK() {
    if (!AcceptWorkspace(true)) return;
    m_shownViews = ShownViewIds();
    const int target = m_active->isChecked() ? ActiveTarget(CallGraphRegistry()) : -1;
    accept();
    ZEPNotify_ReportStackPathParam payload;
    // A disabled box keeps its index, so a kind fixed by the caller reaches the payload the same
    // way as one picked by the user.
    payload.pathKind = m_kinds->currentIndex();
    payload.outputFolder = m_outputPath;
    payload.requester = m_requester;
    payload.allGraphs = m_fromMainMenu;
    payload.noPicture = m_noGraph;
    Send<ZEP_NOTIFY_REPORT_STACK_PATH, ZEP_NOTIFY_REPORT_PARTIAL_STACK_PATH>(
        m_wholeCallGraph ? ZEP_NOTIFY_REPORT_STACK_PATH : ZEP_NOTIFY_REPORT_PARTIAL_STACK_PATH, payload,
        target);
}

// ---------------------------------------------------------------------------

namespace {

// The variable access matrix: no view of this program writes it (its window
// is not built), so its row stays with its dialog.
const ZepReportRegistration kVarAccessReport{{ZEP_ID_REPORT_VAR_ACCESS, [] {
    // The dialog lives for one run, and the result of DoModal is handed back through
    // RunReportDialog.
    CReportVarAccessDlg dlg;
    return dlg.DoModal();
}}};

}  // namespace

// An unknown command, or a row without a dialog, gives the same result as a user's cancel, so
// callers need no separate case for it.
int RunReportDialog(unsigned commandId) {
    const ZepReportRow* row = FindReportRow(commandId);
    return row && row->dialog ? row->dialog() : ZEP_IDCANCEL;
}
