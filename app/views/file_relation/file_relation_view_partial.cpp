/*
 * Sets up the pair window by handing its base the ids, the select notification, the app's count
 * and map, and a maker of file pair frames.
 */
#include "views/file_relation/file_relation_view_partial.h"

#include "framework/doc_templates.h"
#include "core/zep_app.h"

file_relation_view_partial::file_relation_view_partial(QWidget* parent, CCallGraphTable* table)
    : PartialRelationView({kTemplateId, kIconId, kHelpId, ZEP_NOTIFY_FILE_RELATION_SELECT,
                           theApp().m_nPartialFileRelationCount, theApp().m_mapPartialFileRelation,
                           [](QWidget* p) { return MakeFrame(RelationPairKind::kFile, p); }},
                          parent, table) {}
