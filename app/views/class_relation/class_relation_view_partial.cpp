/*
 * Gives PartialRelationView what is specific to class pairs: the ids, the selection notification,
 * the frame factory and the application's counter and map of open views. The static queries read
 * that same counter and map, so they need no view instance.
 */
#include "views/class_relation/class_relation_view_partial.h"

#include "framework/doc_templates.h"
#include "core/zep_app.h"

class_relation_view_partial::class_relation_view_partial(QWidget* parent, CCallGraphTable* table)
    : PartialRelationView({kTemplateId, kIconId, kHelpId, ZEP_NOTIFY_CLASS_RELATION_SELECT,
                           theApp().m_nPartialClassRelationCount, theApp().m_mapPartialClassRelation,
                           [](QWidget* p) { return MakeFrame(RelationPairKind::kClass, p); }},
                          parent, table) {}

int class_relation_view_partial::OpenCount() { return theApp().m_nPartialClassRelationCount; }

bool class_relation_view_partial::IsRegistered(int observerId) {
    return IsRegisteredIn(theApp().m_mapPartialClassRelation, observerId);
}

const ZEPNotify_FileRelationSelectParam* class_relation_view_partial::RegisteredSelection(int observerId) {
    return SelectionIn(theApp().m_mapPartialClassRelation, observerId);
}
