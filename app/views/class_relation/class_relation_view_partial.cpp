#include "views/class_relation/class_relation_view_partial.h"

#include "shell/gui_thread_call.h"
#include "shell/zep_app.h"
#include "framework/doc_templates.h"
#include "views/class_relation/view.h"
#include "views/partial_graphs/graphdialogs/partial_relation_graph_frm.h"

#include <QFile>
#include <QResizeEvent>
#include <QShowEvent>

namespace {

auto& Registry() { return theApp().m_mapPartialClassRelation; }

}  // namespace

class_relation_view_partial::class_relation_view_partial(QWidget* parent, CCallGraphTable* table)
    : ZEPCView(kTemplateId, kTemporaryViewId, kIconId, {}, parent), m_table(table) {
    ++theApp().m_nPartialClassRelationCount;
    // Graph common settings, the source relation graph, the node and line
    // colours and the two disassembly comparison settings.
    for (unsigned group : {491u, 212u, 187u, 198u, 215u, 200u}) AddOptionKey({group});
    AddOptionKey({176, 180});
    AddOptionKey({176, 180, 706});
}

void class_relation_view_partial::OnInitialUpdate() { setWhatsThis(QString::number(kHelpId)); }

void class_relation_view_partial::OnActivateFrame() {
    if (m_frame) return;
    m_frame = new PartialClassRelationGraphFrm(this);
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
    m_graphPane = dynamic_cast<ClassPairGraphPane*>(reinterpret_cast<QWidget*>(pane));
    pane = 0;
    m_frame->OnWndMsg(ZEP_WM_PARTIAL_GET_PANE, 1, 0, &pane);
    m_detailPane = dynamic_cast<ClassPairDetailPane*>(reinterpret_cast<QWidget*>(pane));
    // A pair that came before the panes would be lost to them.
    if (m_pairLoaded) {
        std::any payload = m_selection;
        HandleNotify(ZEP_NOTIFY_CLASS_RELATION_SELECT, payload);
    }
}

void class_relation_view_partial::showEvent(QShowEvent* event) {
    ZEPCView::showEvent(event);
    OnActivateFrame();
}

void class_relation_view_partial::RegisterViewFactory() {
    ZepDocManager::Instance().RegisterViewFactory(kTemplateId, [](ZepDocument&) -> QWidget* {
        auto* view = new class_relation_view_partial;
        view->OnInitialUpdate();
        return view;
    });
}

class_relation_view_partial::~class_relation_view_partial() {
    // No handler may run on a half-destroyed view.
    Unregister();
    if (m_registered && !m_selection.documentName.isEmpty() && QFile::exists(m_selection.documentName))
        QFile::remove(m_selection.documentName);
    --theApp().m_nPartialClassRelationCount;
    Registry().erase(static_cast<std::uint64_t>(GetObserverID()));
}

bool class_relation_view_partial::GetShownGraphKey(std::uint64_t& key) const {
    if (!m_graphPane) return false;
    key = m_graphPane->GetGraphKey();
    return true;
}

void class_relation_view_partial::resizeEvent(QResizeEvent* event) {
    ZEPCView::resizeEvent(event);
    if (m_frame) m_frame->setGeometry(QRect(QPoint(0, 0), event->size()));
}

void class_relation_view_partial::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    // The count and the registry stay GUI-thread state: no lock needed. A
    // wrong payload reaches the hub on the delivering thread.
    CallOnOwnerThread(this, [&] { HandleNotify(id, payload); }, [this] { return IsLeaving(); });
}

void class_relation_view_partial::HandleNotify(ZEPNotifyID id, std::any& payload) {
    if (m_graphPane) m_graphPane->SavePairGraphFile(id, payload);
    if (m_detailPane) m_detailPane->OnZEPNotify2(id, payload);
    if (id != ZEP_NOTIFY_CLASS_RELATION_SELECT) return;
    m_selection = std::any_cast<const ZEPNotify_FileRelationSelectParam&>(payload);
    if (!m_registered) {
        m_registered = true;
        auto& entry = Registry()[static_cast<std::uint64_t>(GetObserverID())];
        entry.clear();
        entry.push_back(reinterpret_cast<std::uint64_t>(&m_selection));
    }
    m_pairLoaded = true;
}

int class_relation_view_partial::OpenCount() { return theApp().m_nPartialClassRelationCount; }

bool class_relation_view_partial::IsRegistered(int observerId) {
    return Registry().count(static_cast<std::uint64_t>(observerId)) != 0;
}

const ZEPNotify_FileRelationSelectParam* class_relation_view_partial::RegisteredSelection(int observerId) {
    auto it = Registry().find(static_cast<std::uint64_t>(observerId));
    if (it == Registry().end() || it->second.empty()) return nullptr;
    return reinterpret_cast<const ZEPNotify_FileRelationSelectParam*>(it->second.front());
}
