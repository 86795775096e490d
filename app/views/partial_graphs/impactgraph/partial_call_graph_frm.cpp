#include "views/partial_graphs/impactgraph/partial_call_graph_frm.h"

#include "controls/splitters.h"
#include "views/partial_graphs/frame_rows.h"
#include "framework/term_strings.h"
#include "views/partial_graphs/impactgraph/function_call_view_partial.h"
#include "views/partial_graphs/impactgraph/impact_view_window.h"

#include "callgraph/callgraph_table.h"

#include <QCheckBox>
#include <QDockWidget>
#include <QMdiSubWindow>
#include <QTabWidget>

#include <algorithm>

namespace {

constexpr int kImpactListId = 10000;
constexpr int kPathListId = 10001;

}  // namespace

PartialCallGraphFrm::PartialCallGraphFrm(QWidget* parent) : QWidget(parent) {}

PartialCallGraphFrm::~PartialCallGraphFrm() {
    // The graph pane's window is a child and goes with the frame; the pane
    // must not call back into a frame that is being taken apart.
    if (m_graphPane) m_graphPane->SetPartialFrame(nullptr);
}

int PartialCallGraphFrm::Scaled(int pixels) const { return ScaledPixels(this, pixels); }

bool PartialCallGraphFrm::OnCreateClient() {
    if (m_panesCreated) return true;
    m_splitter = MakeFrameSplitter(this);

    m_graphPane = new ImpactGraphWindow(CCallGraphTable::Instance(), m_splitter);
    QWidget* graphWindow = m_graphPane->PaneWidget();
    m_splitter->addWidget(graphWindow);
    m_graphPane->OnInitialUpdate();
    m_graphPane->SetPartialFrame(this);

    m_tabs = new QTabWidget(m_splitter);
    m_splitter->addWidget(m_tabs);
    for (QWidget* row : {graphWindow, static_cast<QWidget*>(m_tabs)}) row->setMinimumHeight(Scaled(kGraphRowMinimum));
    connect(m_tabs, &QTabWidget::currentChanged, this, &PartialCallGraphFrm::OnTabChanged);
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { PlaceMetricsButton(); });

    m_impactList = new tagcloud_view(this);
    m_impactList->setObjectName(QString::number(kImpactListId));
    LinkList(m_impactList);
    m_impactList->InitialUpdate();
    m_callerPaths = MakePathList(false);
    m_calleePaths = MakePathList(true);
    {
        const QSignalBlocker quiet(m_tabs);
        m_tabs->addTab(m_impactList, LoadTermString(61280));
        m_tabs->addTab(m_callerPaths, LoadTermString(61281));
        m_tabs->addTab(m_calleePaths, LoadTermString(61282));
        m_tabs->setCurrentIndex(0);
    }

    m_metrics = new QCheckBox(LoadTermString(272), this);
    m_metrics->setObjectName(QString::number(kMetricsButtonId));
    m_metrics->setGeometry(Scaled(350), Scaled(489), Scaled(100), Scaled(13));
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(std::max(1, Scaled(10)));
    font.setWeight(QFont::Normal);
    m_metrics->setFont(font);
    m_metrics->setFocusPolicy(Qt::TabFocus);
    m_metrics->raise();
    connect(m_metrics, &QCheckBox::clicked, this, [this] { OnMetricsButton(); });

    UpdateGraphLinks();
    m_panesCreated = true;
    return true;
}

void PartialCallGraphFrm::LinkList(tagcloud_view* view) {
    ImpactGraphPane* pane = m_graphPane;
    view->partialFrame.applyNodeLists = [pane](const std::vector<std::uint64_t>& all,
                                               const std::vector<std::uint64_t>& some) {
        pane->SetCurrentNodeLists(all, some);
        pane->ApplyCurrentNodeLists();
    };
    view->partialFrame.selectNode = [pane](std::uint64_t id) { pane->SelectNode(id); };
    view->countTableShown = [this] { return CountTableChecked(); };
    view->partialFrame.listView = [this](int which) -> tagcloud_view* {
        return which == 0 ? m_callerPaths : m_calleePaths;
    };
    view->partialFrame.selectedTab = [this] { return m_tabs ? m_tabs->currentIndex() : 0; };
}

call_stack_list_view* PartialCallGraphFrm::MakePathList(bool callees) {
    auto* view = new call_stack_list_view(this);
    view->setObjectName(QString::number(kPathListId));
    // The direction is chosen before the window is made up.
    view->callersDirection = !callees;
    view->partialFrame = this;
    LinkList(view);
    view->InitialUpdate();
    return view;
}

void PartialCallGraphFrm::UpdateGraphLinks() {
    if (!m_graphPane) return;
    m_graphPane->SetListViews(m_impactList, m_calleePaths, m_callerPaths);
    m_graphPane->SetStackUseView(m_stackUse);
}

call_stack_use_view* PartialCallGraphFrm::AddStackUseTab() {
    if (!m_tabs) return nullptr;
    if (!m_stackUse) {
        m_stackUse = new call_stack_use_view(this);
        m_stackUse->setObjectName(QString::number(kPathListId));
        m_stackUse->hostFrame = this;
        LinkList(m_stackUse);
        m_stackUse->OnInitialUpdate();
        m_stackListReady = false;
        const QSignalBlocker quiet(m_tabs);
        m_tabs->addTab(m_stackUse, LoadTermString(17));
    }
    if (m_graphPane) m_graphPane->SetStackUseView(m_stackUse);
    return m_stackUse;
}

void PartialCallGraphFrm::AddPathListTabs() {
    if (!m_tabs) return;
    // Caller paths before callee paths, after the impact list.
    if (!m_callerPaths) {
        m_callerPaths = MakePathList(false);
        m_tabs->insertTab(1, m_callerPaths, LoadTermString(61281));
    }
    if (!m_calleePaths) {
        m_calleePaths = MakePathList(true);
        m_tabs->insertTab(m_tabs->indexOf(m_callerPaths) + 1, m_calleePaths, LoadTermString(61282));
    }
    UpdateGraphLinks();
}

void PartialCallGraphFrm::RemoveTabOf(QWidget* view) {
    if (!view || !m_tabs) return;
    const int index = m_tabs->indexOf(view);
    if (index >= 0) m_tabs->removeTab(index);
    delete view;
}

void PartialCallGraphFrm::RemoveStackUseTab() {
    call_stack_use_view* view = m_stackUse;
    m_stackUse = nullptr;
    m_stackListReady = false;
    UpdateGraphLinks();
    RemoveTabOf(view);
}

void PartialCallGraphFrm::RemoveCallerPathTab() {
    call_stack_list_view* view = m_callerPaths;
    m_callerPaths = nullptr;
    callersListed = false;
    UpdateGraphLinks();
    RemoveTabOf(view);
}

void PartialCallGraphFrm::RemoveCalleePathTab() {
    call_stack_list_view* view = m_calleePaths;
    m_calleePaths = nullptr;
    calleesListed = false;
    UpdateGraphLinks();
    RemoveTabOf(view);
}

void PartialCallGraphFrm::RemovePathListTabs() {
    RemoveCallerPathTab();
    RemoveCalleePathTab();
}

void PartialCallGraphFrm::SelectTab(int index) {
    if (m_tabs) m_tabs->setCurrentIndex(index);
}

QWidget* PartialCallGraphFrm::ActiveTabView() const { return m_tabs ? m_tabs->currentWidget() : nullptr; }

void PartialCallGraphFrm::SetGraphPaneHeight(int height) {
    if (!m_panesCreated) return;
    const int total = this->height();
    if (height < 0) height = (total / 5) * 3;
    const int minimum = Scaled(kGraphRowMinimum);
    const int top = std::max(height, minimum);
    // The bar between the rows comes out of the lower row.
    const int bottom = std::max(total - height - m_splitter->handleWidth(), minimum);
    m_splitter->setSizes({top, bottom});
    m_splitter->RecalcLayout();
    PlaceMetricsButton();
    if (m_impactList) m_impactList->update();
}

void PartialCallGraphFrm::SetPaneReady(int index) {
    if (hostView) hostView->SetPaneReady(index);
}

void PartialCallGraphFrm::ClearPaneReady(int index) {
    if (hostView) hostView->ClearPaneReady(index);
}

bool PartialCallGraphFrm::SetFirstListItemCount(std::uint64_t count) {
    m_firstListItemCount = count;
    return m_callerPaths && m_callerPaths->firstTree.ResetItemStorage(static_cast<std::uint32_t>(count));
}

bool PartialCallGraphFrm::SetSecondListItemCount(std::uint64_t count) {
    m_secondListItemCount = count;
    return m_calleePaths && m_calleePaths->firstTree.ResetItemStorage(static_cast<std::uint32_t>(count));
}

void PartialCallGraphFrm::PlaceMetricsButton() {
    if (!m_panesCreated || !m_metrics) return;
    QWidget* list = m_tabs->currentWidget() ? m_tabs->currentWidget() : m_impactList;
    if (!list) return;
    // Every tab page shares the impact list's rectangle.
    const QPoint origin = list->mapTo(this, QPoint(0, 0));
    m_metrics->move(origin.x() + Scaled(350), origin.y() - Scaled(20));
    m_metrics->raise();
}

bool PartialCallGraphFrm::OnWndMsg(unsigned message, std::uintptr_t, std::intptr_t, std::intptr_t* result) {
    if (message != WM_SPLITTER_LAYOUT) return false;
    if (m_panesCreated) PlaceMetricsButton();
    update();
    if (result) *result = 0;
    return true;
}

void PartialCallGraphFrm::OnMetricsButton() {
    for (call_stack_list_view* list : {m_callerPaths, m_calleePaths})
        if (list) list->ShowCountTable();
    if (m_impactList) m_impactList->ShowCountTable();
    if (m_stackUse) m_stackUse->LayOut();
}

void PartialCallGraphFrm::OnTabChanged(int index) {
    if (!m_tabs || index < 0) return;
    QWidget* view = m_tabs->widget(index);
    // The graph's node lists are kept per kind of tab, whatever its place.
    int kind = -1;
    if (view == m_impactList) kind = 0;
    else if (view && view == m_callerPaths) kind = 1;
    else if (view && view == m_calleePaths) kind = 2;
    else if (view && view == m_stackUse) kind = 3;
    if (kind < 0) return;
    m_currentTab = kind;
    if (m_graphPane) {
        m_graphPane->SetCurrentTab(kind);
        m_graphPane->ApplyCurrentNodeLists();
    }
    switch (kind) {
        case 1: m_callerPaths->ShowGraphPath(true); break;
        case 2: m_calleePaths->ShowGraphPath(true); break;
        case 3:
            m_stackUse->ShowGraphPath(0);
            // The stack consumption list has no metrics display.
            if (m_metrics) m_metrics->setEnabled(false);
            return;
        default: break;
    }
    if (m_metrics && !m_metrics->isEnabled()) m_metrics->setEnabled(true);
}

void PartialCallGraphFrm::ClearCalleeList() {
    if (m_calleePaths) m_calleePaths->firstTree.DeleteAllItems();
}

bool PartialCallGraphFrm::CountTableChecked() const { return m_metrics && m_metrics->isChecked(); }

void PartialCallGraphFrm::HighlightPath(const std::vector<std::uint64_t>& chain, bool redrawAndCentre) {
    if (m_graphPane) m_graphPane->HighlightPath(chain, redrawAndCentre, false, false);
}

void PartialCallGraphFrm::ClearHighlight(bool redraw) {
    if (m_graphPane) m_graphPane->ClearHighlight(redraw);
}

void PartialCallGraphFrm::ApplyCurrentNodeLists() {
    if (m_graphPane) m_graphPane->ApplyCurrentNodeLists();
}

void PartialCallGraphFrm::SelectNode(std::uint64_t graphId) {
    if (m_graphPane) m_graphPane->SelectNode(graphId);
}

void PartialCallGraphFrm::SetFromClick() {
    if (m_graphPane) m_graphPane->SetFromClick();
}

void PartialCallGraphFrm::ShowPathInGraph(const std::vector<std::uint64_t>& ids, int flag1, int flag2) {
    if (m_graphPane) m_graphPane->HighlightPath(ids, true, flag1 != 0, flag2 != 0);
}

QWidget* PartialCallGraphFrm::TopWindow() {
    // The partial graph's own window: its MDI child or dock pane, or the
    // window it stands in alone; never the main frame around the child.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(w) || qobject_cast<QDockWidget*>(w) || w->isWindow()) return w;
    return this;
}

void PartialCallGraphFrm::CloseFrame() {
    // Closed once the list that asked is done with its window.
    if (QWidget* top = TopWindow(); top != this) QMetaObject::invokeMethod(top, &QWidget::close, Qt::QueuedConnection);
}
