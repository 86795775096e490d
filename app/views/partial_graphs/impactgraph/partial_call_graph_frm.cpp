/*
 * Builds the two rows and their tabs once, in OnCreateClient, and from then on passes calls
 * between the lists and the graph pane, which reach each other through the links set here. A null
 * list pointer means that its tab does not exist, so adding or removing a tab also hands the graph
 * pane the new pointers. A tab change is turned into a kind of list, the graph applies that kind's
 * node lists, and a path or stack list then shows itself in the graph. The graph row's height
 * comes from m_graphRowAsked, which is fitted again on each resize, and the metrics box is placed
 * anew after the rows move.
 */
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

// These numbers become the object names of the list widgets. Both path lists and the stack list
// carry 10001, so a search by that name cannot tell them apart.
constexpr int kImpactListId = 10000;
constexpr int kPathListId = 10001;

// A missing list gives null, which is why OnTabChanged tests the page before comparing it.
QWidget* TabPage(StackListPane* list) { return list ? list->PaneWidget() : nullptr; }

}  // namespace

PartialCallGraphFrm::PartialCallGraphFrm(QWidget* parent) : QWidget(parent) {}

// This body runs before the QWidget base deletes the children, so the pane can still be called
// here.
PartialCallGraphFrm::~PartialCallGraphFrm() {
    // The graph pane's window is a child and goes with the frame; the pane
    // must not call back into a frame that is being taken apart.
    if (m_graphPane) m_graphPane->SetPartialFrame(nullptr);
}

int PartialCallGraphFrm::Scaled(int pixels) const { return ScaledPixels(this, pixels); }

bool PartialCallGraphFrm::OnCreateClient() {
    // A second call succeeds without building anything. The flag is set last, so a resize or
    // layout that arrives during the build finds it false and leaves the unfinished rows alone.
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
    // setSizes() does not emit splitterMoved, so a height cut down by ApplyRowHeights in a short
    // frame is not mistaken for the user's choice. While no height has been asked for, a drag does
    // not start the refitting on resize either.
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        // The user's height for the graph row stands from now on.
        if (m_graphRowAsked >= 0) m_graphRowAsked = m_splitter->sizes().value(0);
        PlaceMetricsButton();
    });

    m_impactList = MakeList(StackListKind::kImpactList, kImpactListId);
    m_callerPaths = MakePathList(false);
    m_calleePaths = MakePathList(true);
    {
        // Adding the first page makes it current and would emit currentChanged, running
        // OnTabChanged before UpdateGraphLinks has given the graph its lists. The initial
        // m_currentTab of 0 already stands for the impact list.
        const QSignalBlocker quiet(m_tabs);
        if (m_impactList) m_tabs->addTab(m_impactList->PaneWidget(), LoadTermString(61280));
        if (m_callerPaths) m_tabs->addTab(m_callerPaths->PaneWidget(), LoadTermString(61281));
        if (m_calleePaths) m_tabs->addTab(m_calleePaths->PaneWidget(), LoadTermString(61282));
        m_tabs->setCurrentIndex(0);
    }

    m_metrics = new QCheckBox(LoadTermString(272), this);
    m_metrics->setObjectName(QString::number(kMetricsButtonId));
    // The size set here stays; PlaceMetricsButton later changes the position alone.
    m_metrics->setGeometry(Scaled(350), Scaled(489), Scaled(100), Scaled(13));
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(std::max(1, Scaled(10)));
    font.setWeight(QFont::Normal);
    m_metrics->setFont(font);
    m_metrics->setFocusPolicy(Qt::TabFocus);
    m_metrics->raise();
    // clicked comes from the user, not from setChecked(), so setting the box in code does not
    // reach the lists.
    connect(m_metrics, &QCheckBox::clicked, this, [this] { OnMetricsButton(); });

    UpdateGraphLinks();
    m_panesCreated = true;
    return true;
}

// The graph pane is captured as it is now and called without a null test, so it must exist before
// any list is linked. The other links capture the frame and read its members when called, so they
// follow tabs that are added or removed later.
void PartialCallGraphFrm::LinkList(StackListPane* view) {
    ImpactGraphPane* pane = m_graphPane;
    StackListLinks links;
    links.applyNodeLists = [pane](const std::vector<std::uint64_t>& all, const std::vector<std::uint64_t>& some) {
        pane->SetCurrentNodeLists(all, some);
        pane->ApplyCurrentNodeLists();
    };
    links.selectNode = [pane](std::uint64_t id) { pane->SelectNode(id); };
    links.countTableShown = [this] { return CountTableChecked(); };
    links.listView = [this](int which) -> StackListPane* { return which == 0 ? m_callerPaths : m_calleePaths; };
    links.selectedTab = [this] { return m_tabs ? m_tabs->currentIndex() : 0; };
    view->LinkPartialFrame(links);
}

// The links go in before OnInitialUpdate, so the list can already use them there. The widget
// starts as a child of the frame and moves to the tab widget when the caller adds it as a page.
StackListPane* PartialCallGraphFrm::MakeList(StackListKind kind, int id) {
    StackListPane* view = MakeStackListPane(kind, this, this, this);
    if (!view) return nullptr;
    view->PaneWidget()->setObjectName(QString::number(id));
    LinkList(view);
    view->OnInitialUpdate();
    return view;
}

StackListPane* PartialCallGraphFrm::MakePathList(bool callees) {
    return MakeList(callees ? StackListKind::kCalleePaths : StackListKind::kCallerPaths, kPathListId);
}

void PartialCallGraphFrm::UpdateGraphLinks() {
    if (!m_graphPane) return;
    // The pane takes callee paths before caller paths, the reverse of the tab order. Null pointers
    // are passed on too, which is how it learns that a list is gone.
    m_graphPane->SetListViews(m_impactList, m_calleePaths, m_callerPaths);
    m_graphPane->SetStackUseView(m_stackUse);
}

// An existing list is returned as it stands, with its ready flag kept. The new tab is not selected
// here; that is left to SelectTab.
StackListPane* PartialCallGraphFrm::AddStackUseTab() {
    if (!m_tabs) return nullptr;
    if (!m_stackUse) {
        m_stackUse = MakeList(StackListKind::kStackUse, kPathListId);
        if (!m_stackUse) return nullptr;
        m_stackListReady = false;
        const QSignalBlocker quiet(m_tabs);
        m_tabs->addTab(m_stackUse->PaneWidget(), LoadTermString(17));
    }
    if (m_graphPane) m_graphPane->SetStackUseView(m_stackUse);
    return m_stackUse;
}

void PartialCallGraphFrm::AddPathListTabs() {
    if (!m_tabs) return;
    // Caller paths before callee paths, after the impact list.
    if (!m_callerPaths) {
        // With the impact list at 0, the caller paths go to 1 and the callee paths to 2, and a
        // stack tab that stood at 1 ends at 3.
        m_callerPaths = MakePathList(false);
        if (m_callerPaths) m_tabs->insertTab(1, m_callerPaths->PaneWidget(), LoadTermString(61281));
    }
    if (!m_calleePaths) {
        m_calleePaths = MakePathList(true);
        if (m_calleePaths)
            m_tabs->insertTab(m_tabs->indexOf(TabPage(m_callerPaths)) + 1, m_calleePaths->PaneWidget(),
                              LoadTermString(61282));
    }
    UpdateGraphLinks();
}

// removeTab() takes the page out without deleting it, hence the delete. If the page was current,
// another becomes current and OnTabChanged runs inside this call, so the caller must clear its
// member first.
void PartialCallGraphFrm::RemoveTabOf(QWidget* view) {
    if (!view || !m_tabs) return;
    const int index = m_tabs->indexOf(view);
    if (index >= 0) m_tabs->removeTab(index);
    delete view;
}

void PartialCallGraphFrm::RemoveStackUseTab() {
    QWidget* view = TabPage(m_stackUse);
    // The member and the graph's pointer are cleared before the page goes, so neither OnTabChanged
    // nor the graph pane works with a list about to be deleted. The two path removals keep the
    // same order.
    m_stackUse = nullptr;
    m_stackListReady = false;
    UpdateGraphLinks();
    RemoveTabOf(view);
}

void PartialCallGraphFrm::RemoveCallerPathTab() {
    QWidget* view = TabPage(m_callerPaths);
    m_callerPaths = nullptr;
    callersListed = false;
    UpdateGraphLinks();
    RemoveTabOf(view);
}

void PartialCallGraphFrm::RemoveCalleePathTab() {
    QWidget* view = TabPage(m_calleePaths);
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
    // The division comes first: a frame 503 high gives 100 * 3 = 300. Zero counts as a real
    // request and is raised to the minimum later.
    if (height < 0) height = (this->height() / 5) * 3;
    m_graphRowAsked = height;
    ApplyRowHeights();
    if (m_impactList) m_impactList->PaneWidget()->update();
}

void PartialCallGraphFrm::ApplyRowHeights() {
    const int total = height();
    const int minimum = Scaled(kGraphRowMinimum);
    // The graph row keeps the height it was given while the frame can hold
    // it; in a shorter frame it yields what the lists need to be seen below
    // their tab bar, and takes it back as the frame grows.
    const int lists = Scaled(kListRowSeen) + m_splitter->handleWidth();
    // At 96 DPI with a handle of 4, the lists need 124. Asked for 300 in a frame of 400, the graph
    // gets 276 and the lists 120; in a frame of 600 it gets its 300 back. In a frame of 100 the
    // limit is -24, so the minimum of 10 wins.
    const int top = std::max(std::min(m_graphRowAsked, total - lists), minimum);
    // The bar between the rows comes out of the lower row.
    const int bottom = std::max(total - top - m_splitter->handleWidth(), minimum);
    m_splitter->setSizes({top, bottom});
    m_splitter->RecalcLayout();
    PlaceMetricsButton();
}

void PartialCallGraphFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_panesCreated && m_graphRowAsked >= 0) ApplyRowHeights();
}

void PartialCallGraphFrm::SetPaneReady(int index) {
    if (hostView) hostView->SetPaneReady(index);
}

void PartialCallGraphFrm::ClearPaneReady(int index) {
    if (hostView) hostView->ClearPaneReady(index);
}

bool PartialCallGraphFrm::SetFirstListItemCount(std::uint64_t count) {
    // The count is kept even when there is no caller list; the result is then false.
    m_firstListItemCount = count;
    return m_callerPaths && m_callerPaths->ResetFirstTreeStorage(static_cast<std::uint32_t>(count));
}

bool PartialCallGraphFrm::SetSecondListItemCount(std::uint64_t count) {
    m_secondListItemCount = count;
    return m_calleePaths && m_calleePaths->ResetFirstTreeStorage(static_cast<std::uint32_t>(count));
}

void PartialCallGraphFrm::PlaceMetricsButton() {
    if (!m_panesCreated || !m_metrics) return;
    QWidget* list = m_tabs->currentWidget() ? m_tabs->currentWidget() : TabPage(m_impactList);
    if (!list) return;
    // Every tab page shares the impact list's rectangle.
    const QPoint origin = list->mapTo(this, QPoint(0, 0));
    // The box belongs to the frame, not to the page, so the page's corner is mapped into frame
    // coordinates. Twenty pixels above it lies the band of the tab bar.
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
    // Hidden lists are told as well, so they agree with the box when their tab is opened.
    for (StackListPane* list : {m_callerPaths, m_calleePaths, m_impactList, m_stackUse})
        if (list) list->OnMetricsBox();
}

void PartialCallGraphFrm::OnTabChanged(int index) {
    // The index is -1 once the last tab is gone.
    if (!m_tabs || index < 0) return;
    QWidget* view = m_tabs->widget(index);
    // The graph's node lists are kept per kind of tab, whatever its place.
    int kind = -1;
    if (view == TabPage(m_impactList)) kind = 0;
    else if (view && view == TabPage(m_callerPaths)) kind = 1;
    else if (view && view == TabPage(m_calleePaths)) kind = 2;
    else if (view && view == TabPage(m_stackUse)) kind = 3;
    if (kind < 0) return;
    m_currentTab = kind;
    if (m_graphPane) {
        // The kind is set first, because the lists applied next are those of the current tab.
        m_graphPane->SetCurrentTab(kind);
        m_graphPane->ApplyCurrentNodeLists();
    }
    switch (kind) {
        case 1: m_callerPaths->ShowInGraph(); break;
        case 2: m_calleePaths->ShowInGraph(); break;
        case 3:
            m_stackUse->ShowInGraph();
            // The stack consumption list has no metrics display.
            if (m_metrics) m_metrics->setEnabled(false);
            // Returning here skips the line below that enables the box again for the other tabs.
            return;
        default: break;
    }
    if (m_metrics && !m_metrics->isEnabled()) m_metrics->setEnabled(true);
}

void PartialCallGraphFrm::ClearCalleeList() {
    if (m_calleePaths) m_calleePaths->ClearFirstTree();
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
    // Any non-zero flag counts as true, and the redraw is requested here in every case.
    if (m_graphPane) m_graphPane->HighlightPath(ids, true, flag1 != 0, flag2 != 0);
}

QWidget* PartialCallGraphFrm::TopWindow() {
    // The partial graph's own window: its MDI child or dock pane, or the
    // window it stands in alone; never the main frame around the child.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(w) || qobject_cast<QDockWidget*>(w) || w->isWindow()) return w;
    return this;
}

// A frame with no parent is its own top window and is left open.
void PartialCallGraphFrm::CloseFrame() {
    // Closed once the list that asked is done with its window.
    if (QWidget* top = TopWindow(); top != this) QMetaObject::invokeMethod(top, &QWidget::close, Qt::QueuedConnection);
}
