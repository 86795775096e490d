#include "views/class_relation/class_relation_view_partial.h"

#include "shell/gui_thread_call.h"
#include "shell/zep_app.h"

#include <QFile>
#include <QResizeEvent>

namespace {

auto& Registry() { return theApp().m_mapPartialClassRelation; }

}  // namespace

class_relation_view_partial::class_relation_view_partial(QWidget* frame, ClassPairGraphPane* graphPane,
                                                         ClassPairDetailPane* detailPane, QWidget* parent)
    : ZEPCView(kTemplateId, kTemporaryViewId, kIconId, {}, parent),
      m_frame(frame),
      m_graphPane(graphPane),
      m_detailPane(detailPane) {
    ++theApp().m_nPartialClassRelationCount;
    // Graph common settings, the source relation graph, the node and line
    // colours and the two disassembly comparison settings.
    for (unsigned group : {491u, 212u, 187u, 198u, 215u, 200u}) AddOptionKey({group});
    AddOptionKey({176, 180});
    AddOptionKey({176, 180, 706});
    setWhatsThis(QString::number(kHelpId));
    if (m_frame) {
        m_frame->setParent(this);
        m_frame->setGeometry(rect());
        m_frame->show();
    }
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
    if (m_frame && m_frame->parentWidget() == this) m_frame->setGeometry(QRect(QPoint(0, 0), event->size()));
}

void class_relation_view_partial::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    // The count and the registry stay GUI-thread state: no lock needed. A
    // wrong payload reaches the hub on the delivering thread.
    CallOnOwnerThread(this, [&] { HandleNotify(id, payload); });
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
