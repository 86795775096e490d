/*
 * Builds the metrics window and writes its HTML report. The view makes its frame on the first
 * show; the frame puts two trees on tabs beside one detail list, which both trees are given.
 * Notifications reach the view first: it answers the project-ready and report ones itself and
 * hands the rest to the panes, the list before the trees. A report request stores the folder and
 * starts a worker behind a modal progress dialog. The worker makes the folders, copies the static
 * files, has the list and then both trees write their pages, and posts its result to the dialog.
 */
#include "views/metrics/metrics_base_view.h"

#include <QApplication>
#include <QFile>
#include <QResizeEvent>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "controls/progress_dialog.h"
#include "framework/doc_templates.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "framework/zep_memory.h"
#include "logging/log.h"
#include "platform/codepage.h"
#include "project/project_manager.h"
#include "core/frame_hub.h"
#include "core/zep_output.h"
#include "views/metrics/metrics_class_tree_view.h"
#include "views/metrics/metrics_detail_list_view.h"
#include "views/metrics/metrics_file_tree_view.h"
#include "core/view_ids/metrics_ids.h"
#include "core/zep_payload.h"
#include "core/report_table.h"
#include "framework/zep_commands.h"
#include "views/kits/reports/report_dialogs.h"

// The static files live in a resource file of the static library.
static void InitReportResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function stands outside the
    // anonymous one. Without the call the linker may leave a static library's resource object out,
    // and the ":/report/..." paths would not open.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(report_metrics); });
}

namespace {

struct StaticFile {
    const char* resource;
    // Relative to the report root; its subfolder must be among those WriteReportFolder makes
    // beforehand, as fopen creates none.
    const char* path;
};
// The six static files of the report, in the order they are copied.
constexpr StaticFile kStaticFiles[6] = {
    {":/report/metrics/Quarrin_Metrics.html", "Quarrin_Metrics.html"},
    {":/report/metrics/_mainMenu.html", "pages/_mainMenu.html"},
    {":/report/metrics/_title.html", "pages/_title.html"},
    {":/report/metrics/tree_menu.css", "css/tree_menu.css"},
    {":/report/metrics/detail_table.css", "css/detail_table.css"},
    {":/report/metrics/treeIcons.png", "img/treeIcons.png"},
};

// Message boxes of the report thread run on the GUI thread.
void GuiMessageBox(unsigned stringId) {
    // A blocking queued call to the own thread would deadlock, so here the box is opened directly.
    if (QThread::currentThread() == qApp->thread()) {
        ZepMessageBox(LoadTermString(stringId));
        return;
    }
    // The worker waits until the user closes the box, so the end message that WriteReportFolder
    // posts afterwards is sent only once the box is gone.
    QMetaObject::invokeMethod(
        qApp, [stringId] { ZepMessageBox(LoadTermString(stringId)); }, Qt::BlockingQueuedConnection);
}

// An existing folder, or one made now (one level; a missing parent fails).
bool EnsureReportFolder(const std::filesystem::path& folder) {
    // The error_code overloads report failure through ec instead of throwing filesystem_error,
    // which WriteReportFolder does not catch.
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    return std::filesystem::create_directory(folder, ec) && !ec;
}

bool WriteResourceToFile(const char* resource, const std::filesystem::path& path, std::string& error) {
    InitReportResources();
    QFile in(QString::fromLatin1(resource));
    if (!in.open(QIODevice::ReadOnly)) {
        error = std::string("missing resource ") + resource;
        return false;
    }
    const QByteArray bytes = in.readAll();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path.string();
        return false;
    }
    const bool wrote =
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), f) == std::size_t(bytes.size());
    // fclose flushes the buffer, so a full disk may show only here; it also runs after a short
    // write to release the handle.
    const bool closed = std::fclose(f) == 0;
    if (!wrote || !closed) error = "cannot write " + path.string();
    return wrote && closed;
}

void ReportFailedFile(const std::string& what) {
    if (!what.empty())
        SendOutputMessageList(LoadTermString(369) + QStringLiteral(" ") + QString::fromStdString(what), 3);
}

// The report menu's metrics list, written by SaveReport (notification 49).
const ZepReportRegistration kMetricsReport{{ZEP_ID_REPORT_METRICS, [] {
    CReportMetricsDlg dlg(false);
    return dlg.DoModal();
}}};

}  // namespace

// For cx = 653, 653 / 5 is 130, so the first column is 260 and the second 393. Dividing first
// drops the remainder, which ends up in the second column; the two always add up to cx.
std::pair<int, int> MetricsFrameColumns(int cx) {
    const int first = (cx / 5) * 2;
    return {first, cx - first};
}

// ---- the frame ----

MetricsFrm::MetricsFrm(QWidget* parent) : QWidget(parent) {}

bool MetricsFrm::OnCreateClient() {
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_tabs = new QTabWidget(m_splitter);
    m_detail = new metrics_detail_list_view(m_splitter);
    m_detail->OnInitialUpdate();
    m_classTree = new metrics_class_tree_view(m_tabs);
    m_classTree->OnInitialUpdate();
    m_fileTree = new metrics_file_tree_view(m_tabs);
    m_fileTree->OnInitialUpdate();
    for (metrics_file_tree_view* tree : {static_cast<metrics_file_tree_view*>(m_classTree), m_fileTree}) {
        tree->SetDetailList(m_detail);
        tree->showInWindow = [this] {
            m_tabs->setCurrentIndex(0);
            if (ZepFrameHub* frame = GetFrameHub()) frame->ShowViewWindow(metrics_ids::kMetricsObserver);
        };
    }
    // Other code relies on this order: index 0 is the class tree and 1 the source tree, in
    // OnTabChanged and in the trees array of OnZEPNotify.
    m_tabs->addTab(m_classTree, LoadTermString(9025));
    m_tabs->addTab(m_fileTree, LoadTermString(234));
    m_splitter->addWidget(m_tabs);
    m_splitter->addWidget(m_detail);
    m_tabs->widget(0)->setMinimumWidth(10);
    m_detail->setMinimumWidth(10);
    // Connected after addTab, because QTabWidget emits currentChanged when the first tab goes in.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });
    m_tabs->setCurrentIndex(0);
    // Resize events that come earlier find no complete splitter and are ignored by OnSize; the
    // direct call below then lays the panes out once.
    m_created = true;
    OnSize(width(), height());
    return true;
}

void MetricsFrm::OnTabChanged(int index) {
    // The source tree needs build 1's source root folder.
    if (m_guard || index != 1) return;
    if (!ProjectManager::Instance().GetOption(opt::kSourceRoot1).isEmpty()) return;
    // setCurrentIndex emits currentChanged at once and re-enters this method; the guard makes that
    // nested call return.
    m_guard = true;
    m_tabs->setCurrentIndex(0);
    m_guard = false;
    // Not back without a word: the user learns what the tab waits for (a
    // project made from the command line has no source root yet).
    ZepMessageBox(LoadTermString(9082).replace(QLatin1String("%d"), QLatin1String("1")), ZEP_MB_OK);
}

void MetricsFrm::OnSize(int cx, int cy) {
    if (!m_created) return;
    m_splitter->setGeometry(0, 0, cx, cy);
    const auto [a, b] = MetricsFrameColumns(cx);
    // For cx = 20 the pair is 8 and 12, and the first is raised to 10, the minimum width set in
    // OnCreateClient.
    m_splitter->setSizes({std::max(a, 10), std::max(b, 10)});
}

void MetricsFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    OnSize(event->size().width(), event->size().height());
}

// ---- the view ----

metrics_base_view::metrics_base_view(QWidget* parent)
    : ZEPCView(metrics_ids::kMetricsObserver, metrics_ids::kMetricsObserver, metrics_ids::kMetricsIcon,
               ZepDockSettings{}, parent) {
    AddOptionKey(opt::kCompareDisassembly);
    AddOptionKey(opt::kCompareIgnoreNumbers);
    AddOptionKey(opt::kListColours);
    resize(650, 650);
}

metrics_base_view::~metrics_base_view() { Unregister(); }

void metrics_base_view::OnActivateFrame() {
    if (m_frame) return;
    m_frame = new MetricsFrm(this);
    // Set before OnCreateClient, which ends by laying out its panes with the frame's own width and
    // height.
    m_frame->setGeometry(rect());
    m_frame->OnCreateClient();
    m_frame->show();
}

void metrics_base_view::showEvent(QShowEvent* event) {
    ZEPCView::showEvent(event);
    OnActivateFrame();
}

void metrics_base_view::resizeEvent(QResizeEvent* event) {
    ZEPCView::resizeEvent(event);
    if (m_frame) m_frame->setGeometry(rect());
}

void metrics_base_view::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    if (id == ZEP_NOTIFY_ANALYZE_PROJECT_READY || id == ZEP_NOTIFY_COMPARE_PROJECT_READY) {
        // The trees fill later from the class list (47); the window itself is shown.
        DispCompleted = true;
        return;
    }
    if (id == ZEP_NOTIFY_METRICS_REPORT) {
        const QString folder = ZepPayload<ZEP_NOTIFY_METRICS_REPORT>(payload);
        SaveReport(folder);
        return;
    }
    // The notifications above work without a frame; the others are dropped until the window has
    // been shown.
    if (!m_frame) return;
    metrics_detail_list_view* detail = m_frame->DetailList();
    metrics_file_tree_view* trees[2] = {m_frame->ClassTree(), m_frame->FileTree()};
    QWidget* visible = m_frame->Tabs()->currentWidget();
    if (detail && id != ZEP_NOTIFY_FIND &&
        (id != ZEP_NOTIFY_OPTION_UPDATE || detail->IsOptionKeyRelevant(id, payload)))
        detail->OnZEPNotify2(id, payload);
    for (metrics_file_tree_view* tree : trees) {
        if (!tree) continue;
        if (id == ZEP_NOTIFY_OPTION_UPDATE && !tree->IsOptionKeyRelevant(id, payload)) continue;
        if (id == ZEP_NOTIFY_FIND && tree != visible) continue;
        tree->OnZEPNotify2(id, payload);
    }
    if (id == ZEP_NOTIFY_MAKE_METRICS_LIST) {
        // The frame's panes have their content now.
        if (detail) detail->DispCompleted = true;
        for (metrics_file_tree_view* tree : trees)
            if (tree) tree->DispCompleted = true;
        QTabWidget* tabs = m_frame->Tabs();
        // Any index but 0 counts as 1, which keeps trees[tab] in range even for the -1 of an empty
        // tab widget.
        const int tab = tabs->currentIndex() == 0 ? 0 : 1;
        tabs->setCurrentIndex(tab);
        metrics_file_tree_view* tree = trees[tab];
        // Queued, so the detail rows are filled after this notification has been handled; with
        // tree as context Qt drops the call if the tree is gone by then.
        if (tree)
            QMetaObject::invokeMethod(
                tree, [tree] { tree->ShowCaretDetail(); }, Qt::QueuedConnection);
    }
}

int metrics_base_view::SaveReport(const QString& folder) {
    m_reportFolder = folder;
    std::unique_ptr<CProgressDialog> dialog;
    try {
        dialog = std::make_unique<CProgressDialog>(this);
    } catch (const std::bad_alloc&) {
        ReportMemoryException("metrics_base_view::SaveReport", 329);
        return 3;
    }
    // Lives on this stack frame while the worker holds its address, so the worker must have ended
    // when DoModalAndStartThread returns.
    ProgressThreadContext context;
    context.owner = this;
    context.dialog = dialog.get();
    dialog->SetMessageId(326);
    dialog->SetThreadParam(&context);
    dialog->SetThreadEntry([this](void* c) {
        return unsigned(ThreadEntry_MetricsReport(static_cast<ProgressThreadContext*>(c)));
    });
    const int result = dialog->DoModalAndStartThread(true);
    if (result == 3) ZepMessageBox(LoadTermString(369));
    return result;
}

int metrics_base_view::ThreadEntry_MetricsReport(ProgressThreadContext* c) {
    MetricsReportContext report;
    report.stopped = MetricsStopTest(c ? c->stopEvent : nullptr);
    return WriteReportFolder(report, c ? c->dialog : nullptr);
}

int metrics_base_view::WriteReportFolder(MetricsReportContext& report, QObject* dialog) {
    // A stop returns 1 without posting; a failure posts 3 through this lambda. A null dialog is
    // allowed and only skips the post.
    auto fail = [&](const std::string& what) {
        ReportFailedFile(what);
        if (dialog) PostZepMessage(dialog, WM_PROGRESSDLG_END, 3, 0);
        return 1;
    };
    if (report.Stopped()) return 1;
    try {
        const std::filesystem::path root(m_reportFolder.toStdString());
        // The empty name comes first and stands for the root, since a subfolder cannot be made
        // before its parent.
        for (const char* sub : {"", "css", "img", "pages"}) {
            const std::filesystem::path folder = *sub ? root / sub : root;
            if (!EnsureReportFolder(folder)) {
                GuiMessageBox(61257);
                return fail("cannot create " + folder.string());
            }
        }
        for (const StaticFile& file : kStaticFiles) {
            std::string error;
            // A static file that is not written leaves the report incomplete.
            if (!WriteResourceToFile(file.resource, root / file.path, error)) return fail(error);
            if (report.Stopped()) return 1;
        }
        std::u16string pages = platform::Utf8ToUtf16((root / "pages").string()) + u"/";
        metrics_detail_list_view* detail = m_frame ? m_frame->DetailList() : nullptr;
        if (!detail) return fail({});
        // MakeHTML takes the text by reference, so it gets a copy and the folder prefix stays
        // intact for the trees.
        std::u16string text = pages;
        std::string error;
        if (!detail->MakeHTML(kDetailProject, nullptr, nullptr, text, &error)) return fail(error);
        if (report.Stopped()) return 1;
        for (metrics_file_tree_view* tree :
             {static_cast<metrics_file_tree_view*>(m_frame->ClassTree()), m_frame->FileTree()}) {
            if (!tree || !tree->MakeTreeHTML(pages, report)) {
                // False covers both a stop and a failure; the stop is tested first so that a
                // cancel is not reported as an error.
                if (report.Stopped()) return 1;
                return fail(report.error);
            }
        }
    } catch (const std::bad_alloc&) {
        ReportMemoryException("metrics_base_view::ThreadEntry_MetricsReport", 311);
        return fail({});
    }
    if (dialog) PostZepMessage(dialog, WM_PROGRESSDLG_END, 1, 0);
    return 0;
}

