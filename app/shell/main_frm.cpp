#include "shell/main_frm.h"
#include "views/partial_graphs/graphdialogs/graph_dialogs.h"
#include "core/zep_payload.h"

#include "callgraph/callgraph_table.h"
#include "views/output/output_view.h"
#include "controls/treelist/memmapped_array.h"
#include "framework/command_actions.h"
#include "framework/doc_templates.h"
#include "framework/icon_registry.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "project/damaged_files.h"
#include "project/project_lock.h"
#include "project/function_diff_manager.h"
#include "project/project_manager.h"
#include "logging/log.h"
#include "platform/atomic_file.h"
#include "platform/heap.h"
#include "shell/about_dlg.h"
#include "controls/main_frm_helpers.h"
#include "controls/history.h"
#include "controls/list_out_file_dlg.h"
#include "shell/project_services.h"
#include "core/zep_notify_id.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "core/zep_view.h"
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/textview/listing_glue.h"
#include "zp_program.h"
#include "zp_trans_path.h"
#include "core/view_ids/file_relation_ids.h"
#include "core/view_ids/relation_lists_ids.h"
#include "core/view_ids/frame_ids.h"
#include "framework/zep_commands.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QProxyStyle>
#include <QScreen>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTabBar>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

bool g_bViewsRebuilding = false;

namespace {

CMainFrame* g_frame = nullptr;

int Scaled(int px) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return qRound(px * dpi / 96.0);
}

// The freedesktop name of a command that is a standard action; empty else.
QString ThemeIconName(unsigned command) {
    switch (command) {
        case ZEP_ID_PROJECT_NEW: return QStringLiteral("document-new");
        case ZEP_ID_PROJECT_OPEN: return QStringLiteral("document-open");
        case ZEP_ID_PROJECT_SAVE: return QStringLiteral("document-save");
        case ZEP_ID_PROJECT_SAVE_AS: return QStringLiteral("document-save-as");
        case ZEP_ID_FIND_DIALOG: return QStringLiteral("edit-find");
        case ZEP_ID_FIND_PREVIOUS: return QStringLiteral("go-up");
        case ZEP_ID_FIND_NEXT: return QStringLiteral("go-down");
        case ZEP_ID_HELP: return QStringLiteral("help-contents");
        case ZEP_ID_APP_ABOUT: return QStringLiteral("help-about");
        case ZEP_ID_FULL_SCREEN: return QStringLiteral("view-fullscreen");
        default: return {};
    }
}

// A desktop gives Qt its icon theme and folders; without one (offscreen,
// a bare X server) the XDG data folders are searched and Adwaita answers.
void UseDesktopIconTheme() {
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        if (!paths.contains(data + QStringLiteral("/icons"))) paths << data + QStringLiteral("/icons");
    QIcon::setThemeSearchPaths(paths);
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("hicolor"));
    if (QIcon::fallbackThemeName().isEmpty()) QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

// Fusion decodes the title bar's button pictures from PNG at every request,
// and each MDI child asks for five as it is made. They are the same pictures
// every time: each is decoded once per style.
class TitleBarIconsOnce : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
        if (option || icon < SP_TitleBarMenuButton || icon > SP_TitleBarContextHelpButton)
            return QProxyStyle::standardIcon(icon, option, widget);
        QIcon& made = m_titleBar[std::size_t(icon - SP_TitleBarMenuButton)];
        if (made.isNull()) made = QProxyStyle::standardIcon(icon, option, widget);
        return made;
    }

private:
    mutable std::array<QIcon, SP_TitleBarContextHelpButton - SP_TitleBarMenuButton + 1> m_titleBar;
};

// A child that parks or detaches its view instead of closing.
class ZepMdiChild : public QMdiSubWindow {
public:
    using QMdiSubWindow::QMdiSubWindow;
    bool m_closing = false;

protected:
    void closeEvent(QCloseEvent* event) override {
        CMainFrame* frame = GetMainFrame();
        auto* zf = qobject_cast<ZepFrame*>(widget());
        if (m_closing || !frame || !zf) return QMdiSubWindow::closeEvent(event);
        event->ignore();
        if (zf->Kind() == ZepFrameKind::ZEPOneFrame)
            frame->OnCloseMDIChildOneFrame(this);
        else if (zf->Kind() == ZepFrameKind::ZEPMultiFrame)
            frame->OnCloseMDIChildMultiFrame(this);
        else {
            m_closing = true;
            event->accept();
            deleteLater();
        }
    }
};

int ViewIdOf(QWidget* frame) {
    ZEPViewObserver* observer = GetFrameViewObserver(frame);
    return observer ? observer->GetObserverID() : 0;
}

// View classes of the document templates the lookups below look for.
constexpr const char* kPartialCallGraphClass = "function_call_view_partial";
constexpr const char* kPartialClassRelationClass = "class_relation_view_partial";
constexpr const char* kProgramViewClass = "CMWinView";

bool MadeByTemplateOf(const ZepFrame* frame, const char* viewClass) {
    const ZepDocument* document = frame ? frame->Document() : nullptr;
    const ZepDocTemplate* t = document ? document->DocTemplate() : nullptr;
    return t && t->ViewClass() && std::strcmp(t->ViewClass(), viewClass) == 0;
}

// The source-file node of the build for a path a comparison view kept: the
// path the object file recorded, or a local one the build's translation
// turns back into it, with "/" as the path map spells it.
std::uint64_t FindSourceFileNode(CZpProgram& program, const QString& path) {
    if (!program.reader() || path.isEmpty()) return 0;
    const std::string text = path.toStdString();
    std::string recorded;
    program.SourcePathTranslation().ToRecordedPath(text, recorded);
    try {
        ZpNodeList* sources = program.GetDSources(true, 0);
        if (!sources) return 0;
        for (std::string candidate : {recorded, text}) {
            std::replace(candidate.begin(), candidate.end(), '\\', '/');
            // The path map is shared by both builds: the id alone says
            // nothing about this build, its source node does.
            const std::uint64_t pathId = CZpProgram::FindPathId(candidate.c_str());
            if (!pathId) continue;
            for (const ZpSymNode& node : *sources)
                if (node.nameId == pathId) return node.m_Id;
        }
    } catch (const ZEPException& e) {
        WriteLog("FindSourceFilePair: %s", e.what());
    }
    return 0;
}

const QStringList& SkippedPaneTitles() {
    static const QStringList titles = {LoadTermString(61265), LoadTermString(61266),
                                       QStringLiteral("未検出関数リスト1"), QStringLiteral("未検出変数リスト1")};
    return titles;
}

// Standard commands drawn until a frame is first shown, with the drawn icon
// each was given; the theme's icon replaces it at that show. Kept for the
// process: the commands and the icons outlive a frame.
std::vector<std::pair<unsigned, qint64>>& ThemeIconsDue() {
    static std::vector<std::pair<unsigned, qint64>> due;
    return due;
}

void TakeThemeIcons() {
    ZepCommandTable& table = ZepCommandTable::Instance();
    for (const auto& [id, drawn] : ThemeIconsDue()) {
        // Another icon given meanwhile stays.
        if (!HasZepIcon(id) || ZepIcon(id).cacheKey() != drawn) continue;
        const QIcon icon = QIcon::fromTheme(ThemeIconName(id), ZepIcon(id));
        RegisterZepIcon(id, icon);
        QAction* action = table.Action(id);
        if (action && action->icon().cacheKey() == drawn) action->setIcon(icon);
    }
    ThemeIconsDue().clear();
}

}  // namespace

void CMainFrame::showEvent(QShowEvent* event) {
    if (!ThemeIconsDue().empty()) TakeThemeIcons();
    QMainWindow::showEvent(event);
}

CMainFrame* GetMainFrame() { return g_frame; }

CMainFrame::CMainFrame() : ZEPObserver(ZEP_OBSERVER_MAINFRAME) {
    g_frame = this;
    SetFrameHub(this);
    m_pFocusWnd = this;
    for (const ZepOption& key : {opt::kCompareDisassembly, opt::kCompareIgnoreNumbers, opt::kCompareReferences,
                                 opt::kCompareKinds, opt::kCompareAttributes, opt::kCompareTypes, opt::kCompareSources,
                                 opt::kCompareByWords, opt::kCompareHeaders, opt::kCompareComments, opt::kCompareMacros,
                                 opt::kSymbolAnalysis})
        AddOptionKey(key);
    m_bFindMatchCase = LoadHistoryString(QStringLiteral("CMainFrame::FindParamDist")) == QLatin1String("true");
    m_bFindWildcard = LoadHistoryString(QStringLiteral("CMainFrame::FindParamWild")) == QLatin1String("true");
    // The work folder goes with each frame; a later frame makes it again, private.
    const QByteArray temp = QFile::encodeName(GetProcessTempFolder());
    struct stat st {};
    if (::lstat(temp.constData(), &st) != 0) ::mkdir(temp.constData(), 0700);
    try {
        m_pCallGraphTable = std::make_unique<CCallGraphTable>();
        m_pCallGraphTable->hooks.frame = this;
    } catch (const std::bad_alloc&) {
        WriteLog("CMemoryException at func[%s] line[%d]", "CMainFrame::CMainFrame", 469);
    }
    m_nStartClock = std::clock();
    ZEPStateMachine::Instance();
    g_bViewsRebuilding = true;
    setObjectName(QStringLiteral("CMainFrame"));
}

CMainFrame::~CMainFrame() {
    // A symbol save still writing reads the program the views below own.
    JoinSymbolSaveAhead();
    // ~QWidget closes the window, which changes the focus: the slot must not
    // run on the frame's remains.
    if (qApp) disconnect(qApp, &QApplication::focusChanged, this, &CMainFrame::OnFocusChanged);
    Unregister();
    ZEPStateMachine::Instance().process_event(ZEP_EVENT_CLOSE{});
    SaveHistoryString(QStringLiteral("CMainFrame::FindParamDist"), m_bFindMatchCase ? "true" : "false");
    SaveHistoryString(QStringLiteral("CMainFrame::FindParamWild"), m_bFindWildcard ? "true" : "false");
    if (m_findBox) {
        QStringList items;
        for (int i = 0; i < m_findBox->count(); ++i) items << m_findBox->itemText(i);
        if (!items.isEmpty()) SaveHistoryStrings(QStringLiteral("CMainFrame::FindComboBox"), items);
    }
    for (auto& [dock, view] : m_watch) dock->removeEventFilter(this);
    m_watch.clear();
    // The views (docked, in the MDI area or parked) read the tables below:
    // they go first.
    const QObjectList children = this->children();
    for (QObject* child : children)
        if (child->isWidgetType()) delete child;
    m_pMainTbl[0].reset();
    m_pMainTbl[1].reset();
    // At the end of the process the tables' memory is left to the system.
    if (platform::HeapLeftToExit())
        (void)m_pCallGraphTable.release();
    else
        m_pCallGraphTable.reset();
    // The scratch files released beside the teardown are gone before their folder.
    treelist::WaitForScratchRelease();
    const QString temp = GetProcessTempFolder();
    if (QFileInfo::exists(temp)) RemoveFolderTree(temp);
    if (g_frame == this) g_frame = nullptr;
    if (GetFrameHub() == this) SetFrameHub(nullptr);
    ZepDocManager::Instance().SetFrameHost({});
    // The views saved what they keep in the folder: another program may open it.
    UnlockProjectFolder();
    m_historyToClose.reset();
}

bool CMainFrame::LoadFrame(unsigned) {
    setWindowTitle(QStringLiteral("Quarrin"));
    resize(1024, 768);
    return OnCreate();
}

bool CMainFrame::OnCreate() {
    InitQuarrinResources();
    // The output pane's line limit and the item stores' memory limit are
    // the project's options; unconnected, the pane kept one line only.
    SetOutputViewOptionReader([](unsigned group, unsigned item, unsigned sub) {
        return ProjectManager::Instance().GetOption(int(group), int(item), int(sub));
    });
    treelist::SetOptionReader([](int group, int item, int sub) {
        return ProjectManager::Instance().GetOption(group, item, sub).toStdString();
    });
    // A fixed visual theme with movable bars.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) qApp->setStyle(new TitleBarIconsOnce(fusion));

    QStatusBar* status = statusBar();
    status->setObjectName(QStringLiteral("59393"));
    m_progress = new QProgressBar(status);
    m_progress->setObjectName(QStringLiteral("8069"));
    m_progress->setFormat(QStringLiteral("%p%"));
    m_progress->setAlignment(Qt::AlignCenter);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setFixedWidth(Scaled(150));
    status->addPermanentWidget(m_progress);

    // Tool-bar icons by command id: a standard action takes the desktop
    // theme's icon, the others and any the theme lacks the drawn one. The
    // theme's index is read at a frame's first show: a batch that never
    // shows its frame never reads it.
    UseDesktopIconTheme();
    ZepCommandTable& table = ZepCommandTable::Instance();
    for (unsigned bar : {128u, 396u, 311u})
        for (unsigned id : ZepCommandTable::ToolBarCommands(bar)) {
            const QString file = QStringLiteral(":/quarrin/icons/%1.svg").arg(id);
            if (id == 0 || HasZepIcon(id) || !QFile::exists(file)) continue;
            RegisterZepIcon(id, QIcon(file));
            if (!ThemeIconName(id).isEmpty()) ThemeIconsDue().emplace_back(id, ZepIcon(id).cacheKey());
            if (table.Action(id)->icon().isNull()) table.Action(id)->setIcon(ZepIcon(id));
        }

    // Menu bar from menu 128, less the commands this build leaves out.
    QMenu* root = table.LoadMenu(128, this);
    if (!root) return false;
    static const std::vector<std::vector<unsigned>> removed = {
        {},
        {frame_ids::kShowLabelList, frame_ids::kShowIncludeList, frame_ids::kShowSectionList,
         frame_ids::kShowVeneerList, frame_ids::kShowSourceList, file_relation_ids::kShowGraph,
         relation_lists_ids::kShowFileList, frame_ids::kShowVarMatrix, frame_ids::kShowSameAddressList},
        {},
        {ZEP_ID_REPORT_STACK_PATH, ZEP_ID_REPORT_SOURCE_RELATION2, ZEP_ID_REPORT_VAR_ACCESS},
        {ZEP_ID_SELECT_ANALYSIS_FILES}};
    int index = 0;
    for (QAction* top : root->actions()) {
        QMenu* sub = top->menu();
        if (!sub) continue;
        if (index < int(removed.size()))
            for (QAction* a : sub->actions())
                if (!a->isSeparator() &&
                    std::find(removed[index].begin(), removed[index].end(), a->data().toUInt()) != removed[index].end())
                    sub->removeAction(a);
        // Separators left next to each other by the removals go too.
        QAction* last = nullptr;
        for (QAction* a : sub->actions()) {
            if (a->isSeparator() && (!last || last->isSeparator())) sub->removeAction(a);
            else last = a;
        }
        menuBar()->addMenu(sub);
        m_barMenus.push_back(sub);
        ++index;
    }
    if (!m_barMenus.empty())
        connect(m_barMenus.front(), &QMenu::aboutToShow, this, &CMainFrame::BuildRecentProjectMenu);
    // The tools button unfolds into the user's external tools whenever its menu opens.
    for (QMenu* menu : m_barMenus)
        for (QAction* a : menu->actions())
            if (a->data().toUInt() == ZEP_ID_32818 && !m_toolsControl) {
                m_toolsControl = new CControlTools(menu, a);
                connect(menu, &QMenu::aboutToShow, this, [this] { m_toolsControl->Layout(m_tools); });
            }
    table.SetHandler(ZEP_ID_APP_ABOUT, [this] {
        CAboutDlg about(this);
        about.exec();
    });
    // Leaving the application closes the frame, which asks first.
    table.SetHandler(ZEP_ID_APP_EXIT, [this] { close(); });

    struct Bar {
        unsigned id, caption;
    };
    for (const Bar& b : {Bar{ZEP_TOOLBAR_STANDARD, 61259}, Bar{ZEP_TOOLBAR_FIND, 61260}, Bar{ZEP_TOOLBAR_FULL_SCREEN, 61261}}) {
        QToolBar* bar = table.MakeToolBar(b.id, b.caption, this);
        if (!bar) return false;
        bar->setMovable(true);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        addToolBar(Qt::TopToolBarArea, bar);
        m_toolBars[b.id] = bar;
    }
    // The find box in place of command 32822.
    QToolBar* findBar = m_toolBars[396];
    for (QAction* a : findBar->actions()) {
        if (a->data().toUInt() != ZEP_ID_FIND_BOX) continue;
        m_findBox = new QComboBox(findBar);
        m_findBox->setObjectName(QStringLiteral("32822"));
        m_findBox->setEditable(true);
        m_findBox->setToolTip(QStringLiteral("Find"));
        m_findBox->setFixedWidth(Scaled(180));
        const QStringList history = LoadHistoryStrings(QStringLiteral("CMainFrame::FindComboBox"));
        m_findBox->addItems(history);
        m_findBox->setEditText(history.isEmpty() ? QString() : history.first());
        findBar->insertWidget(a, m_findBox);
        findBar->removeAction(a);
        break;
    }

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MDIClient"));
    m_mdi->setViewMode(QMdiArea::TabbedView);
    m_mdi->setTabsClosable(true);
    m_mdi->setTabsMovable(true);
    m_mdi->setDocumentMode(true);
    setCentralWidget(m_mdi);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks | QMainWindow::AllowNestedDocks);
    m_parking = new QWidget(this);
    m_parking->setObjectName(QStringLiteral("ParkedViews"));
    m_parking->hide();
    m_parking->setGeometry(0, 0, 0, 0);
    // Qt docks have no auto-hide: a side bar of buttons stands in for it.
    m_autoHideBar = new QToolBar(QStringLiteral("AutoHide"), this);
    m_autoHideBar->setObjectName(QStringLiteral("AutoHideBar"));
    m_autoHideBar->setMovable(false);
    addToolBar(Qt::RightToolBarArea, m_autoHideBar);
    m_autoHideBar->hide();

    m_tools = {{QStringLiteral("エディタ"), QStringLiteral("xdg-open"), 0},
               {QStringLiteral("テキスト比較"), QStringLiteral("meld"), 0}};

    if (m_toolsControl) m_toolsControl->Layout(m_tools);

    for (auto& t : m_pMainTbl) {
        t = std::make_unique<MainTbl>();
        t->Init(this);
    }

    // Default options; whatever goes wrong here leaves the built-in ones.
    LoadDefaultOptions(this, GetModuleFolder());
    // Reports and lists are written where the open project is.
    CListOutFileSelectDlg::SetStartFolderSource([] { return ProjectManager::Instance().GetOption(opt::kProjectFolder); });

    connect(qApp, &QApplication::focusChanged, this, &CMainFrame::OnFocusChanged);
    InstallFrameCommands();
    InstallGraphDialogs();

    ZepDocManager::Instance().SetFrameHost([this](ZepFrame* frame, bool makeVisible) {
        QMdiSubWindow* child = AddMdiChild(frame);
        if (makeVisible) child->show();
        RegisterActiveChild(child);
    });
    return true;
}

QToolBar* CMainFrame::ToolBar(unsigned id) const {
    auto it = m_toolBars.find(id);
    return it == m_toolBars.end() ? nullptr : it->second;
}

QMenu* CMainFrame::MenuOfBar(int index) const {
    return index >= 0 && index < int(m_barMenus.size()) ? m_barMenus[std::size_t(index)] : nullptr;
}

void CMainFrame::BuildRecentProjectMenu() {
    QMenu* file = MenuOfBar(0);
    if (!file) return;
    QAction* recent = nullptr;
    for (QAction* a : file->actions())
        if (a->data().toUInt() == ZEP_ID_RECENT_PROJECTS) recent = a;
    if (!recent) return;
    const QStringList history = LoadRecentProjects();
    QMenu* old = recent->menu();
    if (history.isEmpty()) {
        recent->setMenu(nullptr);
        delete old;
        return;
    }
    auto* menu = new QMenu(this);
    for (int i = 0; i < history.size() && i < 10; ++i) {
        QAction* item = menu->addAction(history[i]);
        item->setData(ZEP_ID_RECENT_PROJECT_FIRST + i);
    }
    recent->setMenu(menu);
    delete old;
}

void CMainFrame::OnZEPNotify(ZEPNotifyID id, std::any& payload) { HandleFrameNotify(id, payload); }

bool CMainFrame::OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) {
    if (message == ZEP_WM_FRAME_PROGRAM_VIEWS || message == ZEP_WM_FRAME_SOURCE_DIFF ||
        message == ZEP_WM_FRAME_DISASM_DIFF)
        m_handledMessages.push_back(message);
    return HandleFrameMessage(message, wParam, lParam, result);
}

// ---- MDI children and panes ----

QMdiSubWindow* CMainFrame::AddMdiChild(ZepFrame* frame) {
    auto* child = new ZepMdiChild;
    child->setWidget(frame);
    child->setAttribute(Qt::WA_DeleteOnClose);
    if (!frame->windowIcon().isNull()) child->setWindowIcon(frame->windowIcon());
    // A parented child elides and shapes its title at every geometry update,
    // several while it is put in the area: it takes the title once it is there
    // (the tab follows the title).
    child->setWindowTitle(QString());
    m_mdi->addSubWindow(child);
    child->setWindowTitle(frame->windowTitle());
    frame->show();
    return child;
}

void CMainFrame::DropChild(QMdiSubWindow* child) {
    // Called from the child's own close handling: it goes once control returns.
    if (auto* c = dynamic_cast<ZepMdiChild*>(child)) c->m_closing = true;
    m_mdi->removeSubWindow(child);
    child->hide();
    child->deleteLater();
    // The tab that comes to the front keeps its full size.
    const auto rest = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    if (!rest.isEmpty()) {
        QMdiSubWindow* front = rest.last();
        m_mdi->setActiveSubWindow(front);
        if (IsMaximisedChild(ViewIdOf(front->widget()))) front->showMaximized();
    }
}

ZepFrame* CMainFrame::TakeFrame(QMdiSubWindow* child) {
    auto* frame = child ? qobject_cast<ZepFrame*>(child->widget()) : nullptr;
    if (!frame) return nullptr;
    child->setWidget(nullptr);
    frame->setParent(nullptr);
    return frame;
}

QMdiSubWindow* CMainFrame::MdiChild(int viewId) const {
    auto it = m_mapMDIWindow.find(viewId);
    if (it == m_mapMDIWindow.end() || it->second.parked) return nullptr;
    return qobject_cast<QMdiSubWindow*>(it->second.window.data());
}

bool CMainFrame::IsMaximisedChild(int viewId) const {
    auto it = m_mapMDIWindow.find(viewId);
    return it != m_mapMDIWindow.end() && !it->second.parked && it->second.maximised;
}

bool CMainFrame::IsParked(int viewId) const {
    auto it = m_mapMDIWindow.find(viewId);
    return it != m_mapMDIWindow.end() && it->second.parked;
}
bool CMainFrame::IsInMdi(int viewId) const { return MdiChild(viewId) != nullptr; }

QWidget* CMainFrame::ViewWidget(int viewId) const {
    auto viewOf = [](QWidget* w) -> QWidget* {
        if (!w) return nullptr;
        for (auto* zf : w->findChildren<ZepFrame*>())
            if (zf->View()) return zf->View();
        if (auto* zf = qobject_cast<ZepFrame*>(w)) return zf->View();
        return nullptr;
    };
    auto it = m_mapMDIWindow.find(viewId);
    if (it != m_mapMDIWindow.end()) return viewOf(it->second.window);
    auto d = m_mapDockWindow.find(viewId);
    if (d != m_mapDockWindow.end()) return viewOf(d->second.frame);
    return nullptr;
}

QDockWidget* CMainFrame::Pane(int viewId) const {
    auto it = m_panes.find(viewId);
    return it == m_panes.end() ? nullptr : it->second;
}

bool CMainFrame::IsPaneAutoHidden(int viewId) const {
    auto it = m_autoHidden.find(viewId);
    return it != m_autoHidden.end() && it->second;
}

// Whether a pane is shown as far as the frame decides: a frame never shown
// (a batch run) has no pane on screen, yet its open panes are not closed.
static bool PaneShown(const QMainWindow* frame, const QDockWidget* dock) {
    return frame->isVisible() ? dock->isVisible() : dock->isVisibleTo(frame);
}

bool CMainFrame::IsPaneClosed(int viewId) const {
    QDockWidget* dock = Pane(viewId);
    return dock && !PaneShown(this, dock) && !IsPaneAutoHidden(viewId);
}

bool CMainFrame::IsPaneNoDock(int viewId) const {
    auto it = m_noDock.find(viewId);
    return it != m_noDock.end() && it->second;
}

bool CMainFrame::IsPaneSelected(int viewId) const {
    QDockWidget* dock = Pane(viewId);
    if (!dock || !PaneShown(this, dock)) return false;
    const QList<QDockWidget*> group = tabifiedDockWidgets(dock);
    if (group.isEmpty()) return true;
    // The front tab of its group, by the group's tab bar: what is drawn
    // says nothing in a window not yet on screen (a batch run saves too).
    for (QTabBar* bar : findChildren<QTabBar*>(Qt::FindDirectChildrenOnly))
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabData(i).value<quintptr>() == reinterpret_cast<quintptr>(dock)) return i == bar->currentIndex();
    // A group never laid out has the pane it gathers on in front, the first made.
    for (int id : m_paneOrder) {
        QDockWidget* pane = Pane(id);
        if (pane == dock) return true;
        if (group.contains(pane)) return false;
    }
    return true;
}

void CMainFrame::SetPaneAutoHide(int viewId, bool hide) {
    QDockWidget* dock = Pane(viewId);
    if (!dock) return;
    m_autoHidden[viewId] = hide;
    dock->setVisible(!hide);
    UpdateAutoHideBar();
}

void CMainFrame::UpdateAutoHideBar() {
    m_autoHideBar->clear();
    bool any = false;
    for (int id : m_paneOrder) {
        if (!IsPaneAutoHidden(id)) continue;
        QDockWidget* dock = Pane(id);
        QAction* a = m_autoHideBar->addAction(dock->windowTitle());
        a->setData(id);
        // The pane shows over the client area until the user goes elsewhere.
        connect(a, &QAction::triggered, dock, [this, id] { PeekAutoHidden(id); });
        any = true;
    }
    m_autoHideBar->setVisible(any);
}

void CMainFrame::PeekAutoHidden(int viewId) {
    QDockWidget* dock = Pane(viewId);
    if (!dock || !IsPaneAutoHidden(viewId)) return;
    m_peeking = viewId;
    dock->setFloating(true);
    const QRect client = m_mdi->geometry();
    const int width = std::min(client.width(), std::max(dock->sizeHint().width(), 240));
    dock->setGeometry(QRect(mapToGlobal(QPoint(client.right() - width, client.top())), QSize(width, client.height())));
    dock->show();
    dock->raise();
    dock->setFocus();
}

void CMainFrame::OnFocusChanged(QWidget*, QWidget* now) {
    if (!m_peeking) return;
    QDockWidget* dock = Pane(m_peeking);
    if (!dock || !IsPaneAutoHidden(m_peeking)) {
        m_peeking = 0;
        return;
    }
    if (now && (now == dock || dock->isAncestorOf(now))) return;
    // The shown auto-hidden pane goes back to its button when the user goes elsewhere.
    m_peeking = 0;
    dock->hide();
}

QDockWidget* CMainFrame::CreatePane(int viewId, ZepFrame* frame, const QString& title) {
    auto* dock = new QDockWidget(title, this);
    dock->setObjectName(QStringLiteral("Pane%1").arg(viewId));
    dock->setWidget(frame);
    dock->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(dock, &QDockWidget::topLevelChanged, this, [this, dock](bool floating) { WatchFloating(dock, floating); });
    // The pane's own menu opens from its caption; the view below keeps its menus.
    dock->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dock, &QWidget::customContextMenuRequested, this, [this, dock, viewId](const QPoint& at) {
        const QWidget* content = dock->widget();
        if (content && content->isVisible() && content->geometry().contains(at)) return;
        ShowPaneMenu(viewId, dock->mapToGlobal(at));
    });
    connect(dock, &QDockWidget::visibilityChanged, this, [this, dock](bool visible) {
        if (!visible && !dock->isVisible()) {
            // Closing: a watched floating pane stops being watched.
            if (m_watch.count(dock)) {
                if (QWidget* view = m_watch[dock]) PostZepMessage(view, ZEP_WM_CLOSE_METRICS_POPUP);
                WatchFloating(dock, false);
            }
        } else if (visible && dock->isFloating() && !m_watch.count(dock)) {
            // Opened again where it floated: no change of level says so.
            WatchFloating(dock, true);
        }
    });
    m_panes[viewId] = dock;
    m_paneOrder.push_back(viewId);
    return dock;
}

void CMainFrame::WatchFloating(QDockWidget* dock, bool watch) {
    if (watch) {
        auto* frame = qobject_cast<ZepFrame*>(dock->widget());
        m_watch[dock] = frame ? frame->View() : nullptr;
        dock->installEventFilter(this);
    } else if (m_watch.erase(dock)) {
        dock->removeEventFilter(this);
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_mdi && event->type() == QEvent::Show && !m_mdi->property("shownOnce").toBool()) {
        // Children opened before the frame first showed (start-up, batch)
        // cannot be activated by the area; placed again once it shows, the
        // front one becomes the active child.
        m_mdi->setProperty("shownOnce", true);
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_mdi || m_mdi->activeSubWindow()) return;
                const auto children = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
                if (children.isEmpty()) return;
                QMdiSubWindow* front = children.last();
                m_mdi->removeSubWindow(front);
                m_mdi->addSubWindow(front);
                front->show();
                m_mdi->setActiveSubWindow(front);
            },
            Qt::QueuedConnection);
    }
    if (event->type() == QEvent::Move && !g_bViewsRebuilding && m_watch.count(watched)) {
        ZEPSubject::Instance().Notify<ZEP_NOTIFY_WINDOW_MOVING>(ZepNoPayload{}, ZEP_OBSERVER_ALL, false, 0);
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::RegisterActiveChild(QMdiSubWindow* child) {
    ZEPViewObserver* observer = GetFrameViewObserver(child ? child->widget() : nullptr);
    if (!observer) return;
    const int id = observer->GetObserverID();
    if (observer->DockSettings().openDocked) {
        DockFrame(child);
        return;
    }
    m_mapMDIWindow[id] = {false, child, true};
    child->showMaximized();
    m_mdi->setActiveSubWindow(child);
    if (observer->DockSettings().startHidden) ToggleViewWindow(id);
}

void CMainFrame::DockFrame(QMdiSubWindow* child) {
    auto* zf = child ? qobject_cast<ZepFrame*>(child->widget()) : nullptr;
    ZEPViewObserver* observer = GetFrameViewObserver(zf);
    if (!zf || !zf->Document() || !observer) return;
    const QString title = child->windowTitle().isEmpty() ? zf->windowTitle() : child->windowTitle();
    const int v = observer->GetObserverID();
    TakeFrame(child);
    DropChild(child);
    if (QDockWidget* dock = Pane(v)) {
        const int hidden = m_mapDockWindow.count(v) ? m_mapDockWindow[v].hidden : 0;
        dock->setWidget(zf);
        // A layout saved while the view had no caption gave its pane none.
        if (dock->windowTitle().isEmpty()) dock->setWindowTitle(title);
        m_mapDockWindow[v] = {zf, hidden};
        if (!dock->isVisible()) {
            dock->show();
            if (hidden == 1) SetPaneAutoHide(v, true);
        }
    } else {
        const ZepDockSettings& s = observer->DockSettings();
        QDockWidget* pane = CreatePane(v, zf, title);
        if (v >= kTemporaryViewId) {
            addDockWidget(Qt::BottomDockWidgetArea, pane);
            resizeDocks({pane}, {120}, Qt::Vertical);
            pane->resize(200, 120);
            pane->show();
        } else {
            const Qt::DockWidgetArea area = s.direction == 3 ? Qt::BottomDockWidgetArea
                                            : s.direction == 0 ? Qt::LeftDockWidgetArea
                                            : s.direction == 2 ? Qt::TopDockWidgetArea
                                                               : Qt::RightDockWidgetArea;
            // The pane the lists gather on names itself: it goes to its area.
            QDockWidget* with = s.attachTo ? Pane(s.attachTo) : nullptr;
            if (with && with != pane && dockWidgetArea(with) != Qt::NoDockWidgetArea) {
                tabifyDockWidget(with, pane);
                with->show();
                with->raise();
            } else {
                const bool vertical = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
                // A pane of the left or right side is a column of its own
                // beside the client area: stacked under another side pane it
                // would set that pane's width as well.
                if (vertical) addDockWidget(area, pane);
                else addDockWidget(area, pane, Qt::Horizontal);
                if (s.paneRect.isValid()) {
                    // Sized once the layout has placed the new pane: a size
                    // given before that is lost to the panes' size hints (the
                    // lists came out 187 pixels wide, not 700).
                    const int size = vertical ? s.paneRect.height() : s.paneRect.width();
                    const Qt::Orientation across = vertical ? Qt::Vertical : Qt::Horizontal;
                    QTimer::singleShot(0, this, [this, placed = QPointer<QDockWidget>(pane), size, across] {
                        // Never more than half the frame: in a small window
                        // the graph beside the pane stays usable.
                        const int half = (across == Qt::Horizontal ? width() : height()) / 2;
                        if (placed) resizeDocks({placed.data()}, {std::min(size, std::max(half, 1))}, across);
                    });
                }
            }
            // A new child of a shown window stays hidden until the layout runs:
            // shown now, so it counts as open at once.
            pane->show();
            if (s.startHidden) SetPaneAutoHide(v, true);
        }
        m_mapDockWindow[v] = {zf, IsPaneAutoHidden(v) ? 1 : 0};
    }
    zf->show();
    m_mapMDIWindow.erase(v);
}

void CMainFrame::OnCloseMDIChildOneFrame(QMdiSubWindow* child) {
    ZepFrame* zf = qobject_cast<ZepFrame*>(child->widget());
    ZEPViewObserver* observer = GetFrameViewObserver(zf);
    if (!zf || !zf->Document() || !observer) return;
    const int v = observer->GetObserverID();
    TakeFrame(child);
    zf->setParent(m_parking);
    zf->hide();
    DropChild(child);
    m_mapMDIWindow[v] = {true, zf};
}

bool CMainFrame::OnCloseMDIChildMultiFrame(QMdiSubWindow* child) {
    ZepFrame* zf = qobject_cast<ZepFrame*>(child->widget());
    if (!zf || !zf->Document()) return false;
    const int v = ViewIdOf(zf);
    m_mapMDIWindow.erase(v);
    DropChild(child);
    return true;
}

bool CMainFrame::ActivateChildFrame(QMdiSubWindow* child) {
    if (!child) return false;
    m_mdi->setActiveSubWindow(child);
    child->show();
    return true;
}

bool CMainFrame::ToggleViewWindow(int v) {
    auto it = m_mapMDIWindow.find(v);
    if (it != m_mapMDIWindow.end() && it->second.parked) {
        auto* zf = qobject_cast<ZepFrame*>(it->second.window.data());
        if (!zf || !zf->Document()) return false;
        QMdiSubWindow* child = AddMdiChild(zf);
        child->showMaximized();
        ActivateChildFrame(child);
        m_mapMDIWindow[v] = {false, child, true};
        return true;
    }
    if (it != m_mapMDIWindow.end()) {
        if (it->second.window) it->second.window->close();
        return true;
    }
    QDockWidget* dock = Pane(v);
    if (!dock) return false;
    if (IsPaneClosed(v)) {
        auto d = m_mapDockWindow.find(v);
        if (d != m_mapDockWindow.end() && d->second.hidden == 1)
            SetPaneAutoHide(v, true);
        else
            dock->show();
    } else {
        auto d = m_mapDockWindow.find(v);
        if (d != m_mapDockWindow.end()) d->second.hidden = IsPaneAutoHidden(v) ? 1 : 0;
        m_autoHidden[v] = false;
        dock->hide();
        UpdateAutoHideBar();
    }
    return true;
}

void CMainFrame::ShowViewWindow(int v) {
    auto it = m_mapMDIWindow.find(v);
    if (it != m_mapMDIWindow.end()) {
        if (it->second.parked)
            ToggleViewWindow(v);
        else
            ActivateChildFrame(qobject_cast<QMdiSubWindow*>(it->second.window.data()));
        return;
    }
    if (QDockWidget* dock = Pane(v)) {
        dock->show();
        dock->raise();
    }
}

void CMainFrame::ShowPaneWindow(int v) {
    // A view restored into a window of its own has no pane, and is shown all the same.
    if (m_mapMDIWindow.count(v)) {
        ShowViewWindow(v);
        return;
    }
    QDockWidget* dock = Pane(v);
    if (!dock) return;
    if (m_mapDockWindow.count(v)) {
        m_autoHidden[v] = false;
        dock->show();
        dock->raise();
        UpdateAutoHideBar();
    }
}

bool CMainFrame::SetPaneOpen(int v, bool open) {
    QDockWidget* dock = Pane(v);
    if (!dock) return false;
    if (open) {
        // A view moved into a window of its own has left its pane empty.
        if (m_mapMDIWindow.count(v)) {
            ShowViewWindow(v);
            return true;
        }
        // Shown is not enough in a group of tabs: its tab comes to the front.
        dock->show();
        dock->raise();
    } else {
        auto d = m_mapDockWindow.find(v);
        if (d != m_mapDockWindow.end()) d->second.hidden = IsPaneAutoHidden(v) ? 1 : 0;
        m_autoHidden[v] = false;
        dock->hide();
        UpdateAutoHideBar();
    }
    return true;
}

void CMainFrame::UndockPane(int v) {
    QDockWidget* dock = Pane(v);
    if (!dock) return;
    const bool hidden = IsPaneAutoHidden(v);
    auto d = m_mapDockWindow.find(v);
    if (d != m_mapDockWindow.end()) d->second.hidden = hidden ? 1 : 0;
    PaneToMdiChild(v);
}

void CMainFrame::PaneToMdiChild(int v) {
    QDockWidget* dock = Pane(v);
    auto* zf = dock ? qobject_cast<ZepFrame*>(dock->widget()) : nullptr;
    if (!zf || !zf->Document()) return;
    dock->setWidget(nullptr);
    WatchFloating(dock, false);
    QMdiSubWindow* child = AddMdiChild(zf);
    child->showMaximized();
    ActivateChildFrame(child);
    m_mapMDIWindow[v] = {false, child};
    m_autoHidden[v] = false;
    dock->hide();
    UpdateAutoHideBar();
}

void CMainFrame::RestoreMDIChildren(const std::vector<MDIChildInfo>& records, const std::function<void()>& made) {
    for (auto& [id, entry] : m_mapMDIWindow)
        if (entry.window) entry.window->deleteLater();
    m_mapMDIWindow.clear();
    std::map<std::size_t, QMdiSubWindow*> byIndex;
    auto host = ZepDocManager::Instance().Host();
    // Open without the usual registration; the records decide.
    ZepDocManager::Instance().SetFrameHost([this](ZepFrame* frame, bool) { AddMdiChild(frame)->show(); });
    for (const auto& t : ZepDocManager::Instance().Templates()) {
        if (t->DocKind() != ZepDocKind::ZEPOneDoc || !t->HasViewFactory()) continue;
        if (!t->OpenDocumentFile(QString())) continue;
        QMdiSubWindow* child = m_mdi->subWindowList(QMdiArea::CreationOrder).isEmpty()
                                   ? nullptr
                                   : m_mdi->subWindowList(QMdiArea::CreationOrder).last();
        if (!child) continue;
        const int id = ViewIdOf(child->widget());
        bool matched = false;
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].viewId != id) continue;
            matched = true;
            if (records[i].placement.isValid()) child->setGeometry(records[i].placement);
            if (records[i].maximised) child->showMaximized();
            byIndex[i] = child;
            m_mapMDIWindow[id] = {false, child, records[i].maximised};
            break;
        }
        if (!matched) RegisterActiveChild(child);
        if (made) made();
    }
    ZepDocManager::Instance().SetFrameHost(host);
    for (auto it = byIndex.rbegin(); it != byIndex.rend(); ++it) ActivateChildFrame(it->second);
    for (const auto& r : records)
        if (!r.visible) ToggleViewWindow(r.viewId);
}

void CMainFrame::GetDockedViewIds(std::vector<int>& ids) const {
    for (int id : m_paneOrder)
        if (!IsPaneClosed(id) && !IsPaneAutoHidden(id) && IsPaneSelected(id)) ids.push_back(id);
    if (QMdiSubWindow* active = m_mdi->activeSubWindow())
        if (int id = ViewIdOf(active->widget())) ids.push_back(id);
}

bool CMainFrame::GetViewCaption(int viewId, QString& caption) const {
    if (QMdiSubWindow* child = MdiChild(viewId)) {
        caption = child->windowTitle();
        return true;
    }
    if (QDockWidget* dock = Pane(viewId)) caption = dock->windowTitle();
    return false;
}

QWidget* CMainFrame::MappedViewOfClass(const MdiEntry& entry, const char* viewClass, std::uint64_t* root) {
    QWidget* window = entry.window;
    auto* zf = qobject_cast<ZepFrame*>(window);
    if (auto* child = qobject_cast<QMdiSubWindow*>(window)) zf = qobject_cast<ZepFrame*>(child->widget());
    if (!zf) return nullptr;
    ZepFrameViewRequest request{zf};
    SendZepRequest<ZEP_WM_FRAME_VIEW_OF_FRAME>(this, request);
    auto* view = dynamic_cast<QWidget*>(request.view);
    // Any other view of the map is no graph of that kind and has no root to ask.
    if (!view || !MadeByTemplateOf(zf, viewClass)) return nullptr;
    if (root) {
        auto* partial = dynamic_cast<ZepPartialGraphView*>(view);
        if (!partial || !partial->GetRootNode(*root)) return nullptr;
    }
    return view;
}

QWidget* CMainFrame::FindPartialCallGraphView(std::uint64_t node) {
    for (const auto& [id, entry] : m_mapMDIWindow) {
        std::uint64_t root = 0;
        if (QWidget* view = MappedViewOfClass(entry, kPartialCallGraphClass, &root); view && root == node) return view;
    }
    return nullptr;
}

int CMainFrame::FindPartialCallGraphViewId(std::uint64_t node) {
    for (const auto& [id, entry] : m_mapMDIWindow) {
        std::uint64_t root = 0;
        if (MappedViewOfClass(entry, kPartialCallGraphClass, &root) && root == node) return id;
    }
    return 0;
}

int CMainFrame::FindPartialClassRelationViewId(std::uint64_t classNode) {
    for (const auto& [id, entry] : m_mapMDIWindow) {
        std::uint64_t root = 0;
        if (MappedViewOfClass(entry, kPartialClassRelationClass, &root) && root == classNode) return id;
    }
    return 0;
}

std::uint64_t CMainFrame::GetPartialClassRelationRoot(int viewId) {
    auto it = m_mapMDIWindow.find(viewId);
    std::uint64_t root = 0;
    if (it == m_mapMDIWindow.end() || !MappedViewOfClass(it->second, kPartialClassRelationClass, &root)) return 0;
    return root;
}

QWidget* CMainFrame::GetActiveMWinView() const {
    // The active child even while another window has the focus, as the MDI area keeps it.
    QMdiSubWindow* child = m_mdi ? m_mdi->currentSubWindow() : nullptr;
    auto* zf = child ? qobject_cast<ZepFrame*>(child->widget()) : nullptr;
    return MadeByTemplateOf(zf, kProgramViewClass) ? zf->View() : nullptr;
}

void CMainFrame::ShowPaneMenu(int viewId, const QPoint& globalPos) {
    if (ProjectMode.load() == 0) return;
    QDockWidget* dock = Pane(viewId);
    if (!dock) return;
    std::unique_ptr<QMenu> root(ZepCommandTable::Instance().LoadMenu(313, nullptr));
    if (!root || root->actions().isEmpty() || !root->actions().first()->menu()) return;
    QMenu* menu = root->actions().first()->menu();
    // Local copies: ticks and greying belong to this pane only.
    QMenu local;
    for (QAction* a : menu->actions()) {
        QAction* c = local.addAction(a->text());
        c->setData(a->data());
        c->setCheckable(true);
        const unsigned id = a->data().toUInt();
        if (IsPaneAutoHidden(viewId)) {
            if (id == ZEP_ID_PANE_AUTO_HIDE) c->setChecked(true);
            if (id == ZEP_ID_PANE_FLOATING || id == ZEP_ID_PANE_DOCKING) c->setEnabled(false);
        } else if (id == ZEP_ID_PANE_FLOATING) {
            c->setChecked(IsPaneNoDock(viewId));
        } else if (id == ZEP_ID_PANE_DOCKING) {
            c->setChecked(!IsPaneNoDock(viewId));
        }
    }
    unsigned chosen = 0;
    if (m_chooser)
        chosen = m_chooser(&local);
    else if (QAction* a = local.exec(globalPos))
        chosen = a->data().toUInt();
    switch (chosen) {
        case ZEP_ID_PANE_FLOATING:
            if (IsPaneNoDock(viewId)) break;
            if (!dock->isFloating()) dock->setFloating(true);
            dock->setAllowedAreas(Qt::NoDockWidgetArea);
            m_noDock[viewId] = true;
            break;
        case ZEP_ID_PANE_DOCKING:
            if (IsPaneNoDock(viewId)) {
                dock->setAllowedAreas(Qt::AllDockWidgetAreas);
                m_noDock[viewId] = false;
            }
            break;
        case ZEP_ID_PANE_AUTO_HIDE: SetPaneAutoHide(viewId, !IsPaneAutoHidden(viewId)); break;
        case ZEP_ID_PANE_HIDE: SetPaneOpen(viewId, false); break;
        case ZEP_ID_TOGGLE_DOCKING: UndockPane(viewId); break;
        default: break;
    }
}

// ---- Layout ----

QString CMainFrame::ExchangeLayoutSave(bool normal) {
    QString xml;
    QXmlStreamWriter w(&xml);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Settings"));
    w.writeStartElement(QStringLiteral("CommandBars"));
    w.writeAttribute(QStringLiteral("Controls"), normal ? "1" : "0");
    w.writeCharacters(QString::fromLatin1(saveState().toBase64()));
    w.writeEndElement();
    w.writeEmptyElement(QStringLiteral("Shortcuts"));
    w.writeEmptyElement(QStringLiteral("Options"));
    w.writeStartElement(QStringLiteral("DockingPane"));
    w.writeEmptyElement(QStringLiteral("Summary"));
    w.writeAttribute(QStringLiteral("Panes"), QString::number(m_paneOrder.size()));
    int n = 0;
    for (int id : m_paneOrder) {
        QDockWidget* dock = Pane(id);
        w.writeEmptyElement(QStringLiteral("Pane-%1").arg(++n));
        w.writeAttribute(QStringLiteral("Id"), QString::number(id));
        w.writeAttribute(QStringLiteral("Title"), dock->windowTitle());
        w.writeAttribute(QStringLiteral("AutoHide"), IsPaneAutoHidden(id) ? "1" : "0");
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

bool CMainFrame::ExchangeLayoutLoad(const QString& xml, bool normal) {
    QXmlStreamReader r(xml);
    QByteArray state;
    std::vector<std::pair<int, QString>> panes;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) continue;
        if (r.name() == QLatin1String("CommandBars")) {
            state = QByteArray::fromBase64(r.readElementText().toLatin1());
        } else if (r.name().startsWith(QLatin1String("Pane-"))) {
            const QString title = r.attributes().value(QStringLiteral("Title")).toString();
            // Impact lists and undetected-symbol lists never come back from a layout.
            if (normal && SkippedPaneTitles().contains(title.trimmed())) continue;
            panes.emplace_back(r.attributes().value(QStringLiteral("Id")).toInt(), title);
        }
    }
    if (r.hasError()) return false;
    for (const auto& [id, title] : panes) {
        if (Pane(id)) continue;
        QDockWidget* dock = CreatePane(id, nullptr, title);
        addDockWidget(Qt::RightDockWidgetArea, dock);
    }
    return state.isEmpty() || restoreState(state);
}

// ---- View-state files ----

bool CMainFrame::SavePaneVisibleState(const QString& folder) {
    std::vector<PaneStateRecord> records;
    for (int id : m_paneOrder) records.push_back({std::uint32_t(id), !IsPaneClosed(id), IsPaneSelected(id)});
    const QByteArray bytes = EncodePaneVisibleState(records);
    try {
        if (!QFileInfo(folder).isDir()) QDir().mkpath(folder);
        KeepDamagedProjectFile(QDir(folder).filePath(QStringLiteral("PaneVisibleState.dat")));
        // Whole or not at all: a failed save keeps the previous state.
        platform::WriteFileAtomicIfChanged(QFile::encodeName(QDir(folder).filePath(QStringLiteral("PaneVisibleState.dat"))).toStdString(),
                                  std::string_view(bytes.constData(), std::size_t(bytes.size())));
    } catch (const std::filesystem::filesystem_error& e) {
        // The save goes on; the output pane says what was not written.
        BatchErrorLine(QStringLiteral("save: project file %1 not saved: %2")
                           .arg(QDir(folder).filePath(QStringLiteral("PaneVisibleState.dat")),
                                QString::fromLocal8Bit(e.code().message().c_str())));
        return false;
    }
    return true;
}

void CMainFrame::LoadPaneVisibleState(const QString& folder) {
    QByteArray bytes;
    const QString path = QDir(folder).filePath(QStringLiteral("PaneVisibleState.dat"));
    if (!ReadWholeFile(path, bytes)) return;
    std::vector<PaneStateRecord> records;
    QString damage;
    const bool read = DecodePaneVisibleState(bytes, records, &damage);
    if (!damage.isEmpty()) ReportDamagedProjectFile(path, damage);
    if (!read) return;
    std::vector<int> selected;
    for (const auto& r : records) {
        const int id = int(r.id);
        if (r.selected) {
            if (Pane(id) && !IsPaneAutoHidden(id)) selected.push_back(id);
        } else {
            SetPaneOpen(id, r.open);
        }
    }
    for (int id : selected) ShowPaneWindow(id);
}

void CMainFrame::LoadProgramViewInfo() {
    QByteArray bytes;
    if (!ReadWholeFile(ProgramViewInfoPath(m_projectFolder), bytes)) return;
    std::vector<ProgramViewEntry> entries;
    if (!DecodeProgramViewInfo(bytes, entries)) return;
    ZepProgramViewsRequest request;
    for (const auto& e : entries) {
        ZEPNotify_SourcePosition pos;
        pos.path = e.name;
        pos.line = int(e.position);
        if (e.build1) {
            request.programViewInfo1.positions.push_back(pos);
            request.programViewInfo1.build1 = true;
        } else {
            request.programViewInfo2.positions.push_back(pos);
            request.programViewInfo2.build1 = false;
        }
    }
    m_programViewRequests.Post(this, std::move(request));
}

void CMainFrame::LoadDiffViewInfo() {
    QByteArray bytes;
    if (!ReadWholeFile(DiffViewInfoPath(m_projectFolder), bytes)) return;
    DiffViewRecords records;
    if (!DecodeDiffViewInfo(bytes, records)) return;
    std::vector<ZEPNotify_DifferViewPopUpSourceParam> sources;
    for (const auto& s : records.sources) {
        ZEPNotify_DifferViewPopUpSourceParam p;
        p.path1 = s.path1;
        p.path2 = s.path2;
        FindSourceFilePair(s.path1, s.path2, p.node1, p.node2);
        p.line1 = s.line;
        p.progressMark = int(s.state);
        p.noMark = 0;
        sources.push_back(p);
    }
    // The file's lists replace the comparisons still waiting.
    m_sourceDiffRequests.PostReplacing(this, std::move(sources));
    m_disasmDiffRequests.PostReplacing(this, std::move(records.functions));
}

void CMainFrame::FindSourceFilePair(const QString& path1, const QString& path2, std::uint64_t& node1,
                                    std::uint64_t& node2) const {
    node1 = FindSourceFileNode(ZPManager::Instance().Analysed(), path1);
    node2 = FindSourceFileNode(ZPManager::Instance().Comparison(), path2);
}

bool CMainFrame::LoadNodeRelationFile(const QString& path) {
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    QString damage;
    const auto rules = DecodeNodeRelationRules(bytes, &damage);
    if (!damage.isEmpty()) ReportDamagedProjectFile(path, damage);
    if (m_ruleSink) m_ruleSink(rules);
    return true;
}
