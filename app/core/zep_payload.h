// The one payload type of every notification id, bound at compile time, and
// the typed ways to send and read one. Underneath, the hub still carries a
// std::any; this is the only place outside the hub that opens it.
//
// Send:    ZEPSubject::Instance().Notify<ZEP_NOTIFY_FIND>(param, target, async, flag);
// Receive: const findParam& p = ZepPayload<ZEP_NOTIFY_FIND>(payload);
// A payload of another type than the id's row does not compile.
#pragma once

#include <any>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "core/find_list_param.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"

struct CallStackPath;

// The payload of an id that carries nothing; it travels as an empty std::any.
struct ZepNoPayload {};

// No primary definition: an id without a row has no payload type.
template <ZEPNotifyID Id>
struct ZepPayloadOf;

#define ZEP_PAYLOAD(id, ...)      \
    template <>                   \
    struct ZepPayloadOf<id> {     \
        using type = __VA_ARGS__; \
    }

// Notification 0 has a second form, the changed option keys, which only
// ZEPSubject::NotifyOptionUpdate sends; ChangedOptionKeys reads it.
ZEP_PAYLOAD(ZEP_NOTIFY_OPTION_UPDATE, ZEPNotify_OptionUpdateParam);
ZEP_PAYLOAD(ZEP_NOTIFY_ANALYZE_PROJECT_READY, bool);  // a saved project was loaded
ZEP_PAYLOAD(ZEP_NOTIFY_COMPARE_PROJECT_READY, bool);
ZEP_PAYLOAD(ZEP_NOTIFY_UNUSED_3, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_UNUSED_4, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_UNUSED_5, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_VIEW_REBUILD, bool);
ZEP_PAYLOAD(ZEP_NOTIFY_OUTPUT_MESSAGE, OutPutMessageParam);
ZEP_PAYLOAD(ZEP_NOTIFY_FOCUS_GOT, CurrentFocusChangedParam);
ZEP_PAYLOAD(ZEP_NOTIFY_FOCUS_LOST, CurrentFocusChangedParam);
ZEP_PAYLOAD(ZEP_NOTIFY_FIND, findParam);
ZEP_PAYLOAD(ZEP_NOTIFY_NARROWING_SWITCHED, bool);
ZEP_PAYLOAD(ZEP_NOTIFY_POPUP_SOURCE, ZEPNotify_ViewPopUpSourceParam);
// To the frame a list of pairs; the frame hands each difference view its own.
ZEP_PAYLOAD(ZEP_NOTIFY_POPUP_DIFF_SOURCE, std::vector<ZEPNotify_DifferViewPopUpSourceParam>);
ZEP_PAYLOAD(ZEP_NOTIFY_POPUP_CALLGRAPH, ZEPNotify_ViewPopUpCallGraphAllParam);
ZEP_PAYLOAD(ZEP_NOTIFY_UNUSED_15, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_UNUSED_16, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_POPUP_CALLGRAPH_17, ZEPNotify_ViewPopUpCallGraphAllParam);
ZEP_PAYLOAD(ZEP_NOTIFY_POPUP_CALLGRAPH_18, ZEPNotify_ViewPopUpCallGraphAllParam);
ZEP_PAYLOAD(ZEP_NOTIFY_UNUSED_19, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_POPUP_DIFF_DISASM, ZEPNotify_DifferViewPopUpDisAsmParam);
ZEP_PAYLOAD(ZEP_NOTIFY_UNUSED_21, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_POPUP_CALLGRAPH_22, ZEPNotify_ViewPopUpCallGraphAllParam);
ZEP_PAYLOAD(ZEP_NOTIFY_POPUP_CALLGRAPH_23, ZEPNotify_ViewPopUpCallGraphAllParam);
ZEP_PAYLOAD(ZEP_NOTIFY_POPUP_CALLGRAPH_24, ZEPNotify_ViewPopUpCallGraphAllParam);
ZEP_PAYLOAD(ZEP_NOTIFY_UNUSED_25, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_PROJECT_SAVED, ZepNoPayload);
// To the frame the classes asked for; the frame hands each UML view one.
ZEP_PAYLOAD(ZEP_NOTIFY_VIEW_UML_CLASS, ZEPNotify_ViewUMLClassParam);
ZEP_PAYLOAD(ZEP_NOTIFY_UML_MEMBER_SELECT, ZEPNotify_UMLClassMemberSelectParam);
ZEP_PAYLOAD(ZEP_NOTIFY_REPORT_PARTIAL_CALLGRAPH, ZEPNotify_ReportCheck);
ZEP_PAYLOAD(ZEP_NOTIFY_REPORT_CALLGRAPH, ZEPNotify_ReportCheck);
ZEP_PAYLOAD(ZEP_NOTIFY_UNUSED_31, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_UNUSED_32, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_TAGCLOUD_SELECT, ZEPNotify_TagCloudSelectParamFromCallGraph);
ZEP_PAYLOAD(ZEP_NOTIFY_UNUSED_34, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_UNUSED_35, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_PROGRESS, ZEPNotify_Progress_InitialParam);
ZEP_PAYLOAD(ZEP_NOTIFY_COMMAND_PROCESS_REQ, ZEPNotify_CommandProcessReqParam);
ZEP_PAYLOAD(ZEP_NOTIFY_COMMAND_PROCESS, ZEPNotify_CommandProcessParam);
ZEP_PAYLOAD(ZEP_NOTIFY_POPUP_CALLGRAPH_39, ZEPNotify_ViewPopUpCallGraphAllParam);
ZEP_PAYLOAD(ZEP_NOTIFY_SEARCH_CALL_RELATION, ZEPNotify_SearchCallRelationParam);
ZEP_PAYLOAD(ZEP_NOTIFY_SEARCH_CALL_RELATION_RESULT, SZEPNotify_SearchCallRelationResultParm);
ZEP_PAYLOAD(ZEP_NOTIFY_SCOPE_CALL_RELATION, ZEPNotify_ScopeCallRelationParam);
ZEP_PAYLOAD(ZEP_NOTIFY_CALLGRAPH_REBUILT, bool);  // the layout was restored from the project
ZEP_PAYLOAD(ZEP_NOTIFY_LIST_TO_FILE_RELATION, ZEPNotify_ListToFileRelationViewParam);
ZEP_PAYLOAD(ZEP_NOTIFY_NODE_RELATION_CHANGED, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_CALLGRAPH_REBUILT_BY_RELATION, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_MAKE_METRICS_LIST, ZEPNotify_MakeMetricsListParam);
ZEP_PAYLOAD(ZEP_NOTIFY_LIST_48, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_METRICS_REPORT, QString);      // the output folder
ZEP_PAYLOAD(ZEP_NOTIFY_SHOW_VIEW_COMMAND, unsigned);  // the view's observer id
ZEP_PAYLOAD(ZEP_NOTIFY_UNUSED_51, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_FIND_CLASS_LIST, ZEPNotify_FindListParam);
ZEP_PAYLOAD(ZEP_NOTIFY_WINDOW_MOVING, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_STACK_PATH_COMPUTE, ZepWindowHandle);  // the chain view that shows the answer
ZEP_PAYLOAD(ZEP_NOTIFY_STACK_PATH_COMPUTED, std::vector<CallStackPath>);
ZEP_PAYLOAD(ZEP_NOTIFY_STACK_PATH_MARK, ZEPNodeIdList);
ZEP_PAYLOAD(ZEP_NOTIFY_RELATION_GRAPH_REBUILT, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_RELATION_PAIR_OPEN, ZEPNotify_FileRelation_PairParam);
ZEP_PAYLOAD(ZEP_NOTIFY_REPORT_PARTIAL_STACK_PATH, ZEPNotify_ReportStackPathParam);
ZEP_PAYLOAD(ZEP_NOTIFY_REPORT_STACK_PATH, ZEPNotify_ReportStackPathParam);
ZEP_PAYLOAD(ZEP_NOTIFY_STACK_PATH_WINDOW, ZepWindowHandle);
ZEP_PAYLOAD(ZEP_NOTIFY_HIDDEN_NODES_CALLGRAPH, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_HIDDEN_NODES_RELATION, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_HIDDEN_NODE_LIST, ZepNoPayload);
// Nothing sends it; the metrics detail list reads it as notification 6.
ZEP_PAYLOAD(ZEP_NOTIFY_UNUSED_65, bool);
ZEP_PAYLOAD(ZEP_NOTIFY_SEARCH_STALE, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_FILE_RELATION_SELECT, ZEPNotify_FileRelationSelectParam);
ZEP_PAYLOAD(ZEP_NOTIFY_UNUSED_68, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_FIND_LIST, ZEPNotify_FindListParam);
// To all: every graph view (the call graph, the relation graphs, each impact
// graph) hides the nodes of these name ids.
ZEP_PAYLOAD(ZEP_NOTIFY_SELECT_NODES, ZEPNodeIdList);
ZEP_PAYLOAD(ZEP_NOTIFY_LIST_SELECT_RELATION, ZEPNodeIdList);
ZEP_PAYLOAD(ZEP_NOTIFY_NODE_RELATION_CHANGED_2, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_METRICS_SELECTED, ZEPNotify_FindListParam);
ZEP_PAYLOAD(ZEP_NOTIFY_FIND_RELATION_NODES, ZEPNotify_FindListParam);
ZEP_PAYLOAD(ZEP_NOTIFY_REPORT_FILE_RELATION, ZEPNotify_FileRelReport);
ZEP_PAYLOAD(ZEP_NOTIFY_RELATION_PAIR_CLOSED, std::uint64_t);  // the pair's key
ZEP_PAYLOAD(ZEP_NOTIFY_FIND_RELATION_VIEWS, ZEPNotify_FindListParam);
ZEP_PAYLOAD(ZEP_NOTIFY_VAR_MATRIX_REBUILD, bool);  // a saved project was loaded
ZEP_PAYLOAD(ZEP_NOTIFY_REPORT_VAR_MATRIX, ZEPNotify_ReportVarMatrixParam);
ZEP_PAYLOAD(ZEP_NOTIFY_CALLGRAPH_LAYOUT_DONE, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_FILE_GRAPH_LAYOUT_DONE, ZepNoPayload);
ZEP_PAYLOAD(ZEP_NOTIFY_CLASS_RELATION_SELECT, ZEPNotify_FileRelationSelectParam);
ZEP_PAYLOAD(ZEP_NOTIFY_EVENT_HANDLERS_LINKED, bool);

#undef ZEP_PAYLOAD

template <ZEPNotifyID Id>
using ZepPayloadType = typename ZepPayloadOf<Id>::type;

namespace zep_payload_detail {

template <ZEPNotifyID Id, ZEPNotifyID... Also>
constexpr bool kSameType = (std::is_same_v<ZepPayloadType<Id>, ZepPayloadType<Also>> && ...);

template <class T>
std::any Box(const T& payload) {
    if constexpr (std::is_same_v<T, ZepNoPayload>)
        return std::any();
    else
        return std::any(payload);
}

template <ZEPNotifyID... Ids>
constexpr bool Listed(ZEPNotifyID id) {
    return ((id == Ids) || ...);
}

}  // namespace zep_payload_detail

template <ZEPNotifyID Id, class T>
void ZEPSubject::Notify(const T& payload, int target, bool async, int flag) {
    static_assert(std::is_same_v<T, ZepPayloadType<Id>>,
                  "this payload is not the one bound to the notification id");
    std::any box = zep_payload_detail::Box(payload);
    Notify(Id, box, target, async, flag);
}

// For an id chosen at run time among ids of one payload type; an id that is
// not listed is a fault of the caller and is not sent.
template <ZEPNotifyID... Ids, class T>
void ZEPSubject::NotifyOneOf(ZEPNotifyID id, const T& payload, int target, bool async, int flag) {
    static_assert(sizeof...(Ids) > 0);
    static_assert((std::is_same_v<T, ZepPayloadType<Ids>> && ...),
                  "this payload is not the one bound to every listed notification id");
    if (!zep_payload_detail::Listed<Ids...>(id)) {
        ReportUnlistedNotification(id);
        return;
    }
    std::any box = zep_payload_detail::Box(payload);
    Notify(id, box, target, async, flag);
}

// The request that opens impact graphs, one per node (39) or one of all the
// nodes (14). Only the call graph view opens them; the relation graphs,
// which share its handler, leave both ids alone.
inline void RequestImpactGraphs(const ZEPNotify_ViewPopUpCallGraphAllParam& request, bool perNode) {
    ZEPSubject::Instance().NotifyOneOf<ZEP_NOTIFY_POPUP_CALLGRAPH_39, ZEP_NOTIFY_POPUP_CALLGRAPH>(
        perNode ? ZEP_NOTIFY_POPUP_CALLGRAPH_39 : ZEP_NOTIFY_POPUP_CALLGRAPH, request, ZEP_OBSERVER_CALLGRAPH,
        false, ZEP_DELIVER_HERE);
}

// Hands a payload to one observer straight, not through the hub.
template <ZEPNotifyID Id, class T>
void ZepDeliver(ZEPObserver& observer, const T& payload) {
    static_assert(std::is_same_v<T, ZepPayloadType<Id>>,
                  "this payload is not the one bound to the notification id");
    std::any box = zep_payload_detail::Box(payload);
    observer.OnZEPNotify(Id, box);
}

// The payload of a received notification of Id (or of any of Also, which
// share its type). A payload of another type throws std::bad_any_cast, which
// the hub reports as a handler's failure.
template <ZEPNotifyID Id, ZEPNotifyID... Also>
ZepPayloadType<Id>& ZepPayload(std::any& payload) {
    static_assert(zep_payload_detail::kSameType<Id, Also...>, "the listed ids carry different payloads");
    static_assert(!std::is_same_v<ZepPayloadType<Id>, ZepNoPayload>,
                  "this notification carries nothing to read");
    return std::any_cast<ZepPayloadType<Id>&>(payload);
}

template <ZEPNotifyID Id, ZEPNotifyID... Also>
const ZepPayloadType<Id>& ZepPayload(const std::any& payload) {
    static_assert(zep_payload_detail::kSameType<Id, Also...>, "the listed ids carry different payloads");
    static_assert(!std::is_same_v<ZepPayloadType<Id>, ZepNoPayload>,
                  "this notification carries nothing to read");
    return std::any_cast<const ZepPayloadType<Id>&>(payload);
}

// The same for a handler that ignores a payload of another type: null then.
template <ZEPNotifyID Id, ZEPNotifyID... Also>
ZepPayloadType<Id>* ZepPayloadIf(std::any& payload) {
    static_assert(zep_payload_detail::kSameType<Id, Also...>, "the listed ids carry different payloads");
    static_assert(!std::is_same_v<ZepPayloadType<Id>, ZepNoPayload>,
                  "this notification carries nothing to read");
    return std::any_cast<ZepPayloadType<Id>>(&payload);
}

template <ZEPNotifyID Id, ZEPNotifyID... Also>
const ZepPayloadType<Id>* ZepPayloadIf(const std::any& payload) {
    static_assert(zep_payload_detail::kSameType<Id, Also...>, "the listed ids carry different payloads");
    static_assert(!std::is_same_v<ZepPayloadType<Id>, ZepNoPayload>,
                  "this notification carries nothing to read");
    return std::any_cast<ZepPayloadType<Id>>(&payload);
}
