/*
 * Hosts the frame of one file or class pair as a view and feeds it notifications. The frame is
 * made when the view is first shown; a selection that arrives earlier is kept in m_selection and
 * replayed once the panes exist. The first selection also enters the view in the registry of its
 * kind, where others find it by observer id. The destructor takes back the registration and the
 * count.
 */
#include "views/partial_graphs/graphdialogs/partial_relation_view.h"

#include "core/gui_thread_call.h"
#include "views/partial_graphs/graphdialogs/partial_relation_graph_frm.h"
#include "core/zep_payload.h"

#include <QFile>
#include <QResizeEvent>
#include <QShowEvent>

PartialRelationView::PartialRelationView(Kind kind, QWidget* parent, CCallGraphTable* table)
    : ZEPCView(kind.templateId, kTemporaryViewId, kind.iconId, {}, parent), m_kind(std::move(kind)), m_table(table) {
    // Paired with the decrement in the destructor.
    ++m_kind.count;
    // Graph common settings, the source relation graph, the node and line
    // colours and the two disassembly comparison settings.
    for (unsigned group : {491u, 212u, 187u, 198u, 215u, 200u}) AddOptionKey({group});
    AddOptionKey(opt::kCompareDisassembly);
    AddOptionKey(opt::kCompareIgnoreNumbers);
}

void PartialRelationView::OnInitialUpdate() { setWhatsThis(QString::number(m_kind.helpId)); }

void PartialRelationView::OnActivateFrame() {
    // A failed attempt leaves m_frame null, so the next show event tries again.
    if (m_frame) return;
    m_frame = m_kind.makeFrame(this);
    // Table and observer id must be in place before OnCreateClient, which makes the panes with
    // that table.
    m_frame->table = m_table;
    m_frame->hostObserverId = GetObserverID();
    if (!m_frame->OnCreateClient()) {
        delete m_frame;
        m_frame = nullptr;
        return;
    }
    m_frame->setGeometry(rect());
    m_frame->show();
    std::intptr_t pane = 0;
    m_frame->OnWndMsg(ZEP_WM_PARTIAL_GET_PANE, 0, 0, &pane);
    // The integer is turned back into the QWidget pointer it was made from before the cast across
    // to the pane interface; a widget without that interface gives null.
    m_graphPane = dynamic_cast<RelationGraphPane*>(reinterpret_cast<QWidget*>(pane));
    pane = 0;
    m_frame->OnWndMsg(ZEP_WM_PARTIAL_GET_PANE, 1, 0, &pane);
    m_detailPane = dynamic_cast<RelationDetailPane*>(reinterpret_cast<QWidget*>(pane));
    // A pair that came before the panes would be lost to them.
    if (m_pairLoaded) {
        // Replays a copy, because HandleNotify assigns the payload to m_selection.
        std::any payload = m_selection;
        HandleNotify(m_kind.selectionId, payload);
    }
}

void PartialRelationView::showEvent(QShowEvent* event) {
    ZEPCView::showEvent(event);
    OnActivateFrame();
}

PartialRelationView::~PartialRelationView() {
    // No handler may run on a half-destroyed view.
    Unregister();
    // The document file named by the current selection is removed with the view, but only if a
    // selection was ever received.
    if (m_registered && !m_selection.documentName.isEmpty() && QFile::exists(m_selection.documentName))
        QFile::remove(m_selection.documentName);
    --m_kind.count;
    // The entry holds the address of m_selection, so it must go before that member is destroyed.
    m_kind.registry.erase(static_cast<std::uint64_t>(GetObserverID()));
}

PartialRelationGraphFrm* PartialRelationView::MakeFrame(RelationPairKind pair, QWidget* parent) {
    if (pair == RelationPairKind::kClass) return new PartialClassRelationGraphFrm(parent);
    return new PartialRelationGraphFrm(parent);
}

// Leaves key untouched when it returns false.
bool PartialRelationView::GetShownGraphKey(std::uint64_t& key) const {
    if (!m_graphPane) return false;
    key = m_graphPane->GetGraphKey();
    return true;
}

void PartialRelationView::resizeEvent(QResizeEvent* event) {
    ZEPCView::resizeEvent(event);
    if (m_frame) m_frame->setGeometry(QRect(QPoint(0, 0), event->size()));
}

void PartialRelationView::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    // The count and the registry stay GUI-thread state: no lock needed. A
    // wrong payload reaches the hub on the delivering thread.
    CallOnOwnerThread(this, [&] { HandleNotify(id, payload); }, [this] { return IsLeaving(); });
}

// Both panes get every notification, while only the kind's selection id is stored here. Before the
// panes exist, other notifications pass without effect.
void PartialRelationView::HandleNotify(ZEPNotifyID id, std::any& payload) {
    if (m_graphPane) m_graphPane->OnPairNotify(id, payload);
    if (m_detailPane) m_detailPane->OnZEPNotify2(id, payload);
    if (id != m_kind.selectionId) return;
    m_selection = ZepPayload<ZEP_NOTIFY_FILE_RELATION_SELECT, ZEP_NOTIFY_CLASS_RELATION_SELECT>(payload);
    if (!m_registered) {
        m_registered = true;
        auto& entry = m_kind.registry[static_cast<std::uint64_t>(GetObserverID())];
        entry.clear();
        // The address stays the same for the view's lifetime, so later selections are seen through
        // this one entry without registering again.
        entry.push_back(reinterpret_cast<std::uint64_t>(&m_selection));
    }
    m_pairLoaded = true;
}

bool PartialRelationView::IsRegisteredIn(const Registry& registry, int observerId) {
    return registry.count(static_cast<std::uint64_t>(observerId)) != 0;
}

// Points into the view itself, so the result must not be kept beyond the view's life. Null when
// the id has no entry or an empty one.
const ZEPNotify_FileRelationSelectParam* PartialRelationView::SelectionIn(const Registry& registry, int observerId) {
    auto it = registry.find(static_cast<std::uint64_t>(observerId));
    if (it == registry.end() || it->second.empty()) return nullptr;
    return reinterpret_cast<const ZEPNotify_FileRelationSelectParam*>(it->second.front());
}
