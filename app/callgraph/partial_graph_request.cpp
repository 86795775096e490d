/*
 * Appends the request before posting the message, so it is already queued when the window wakes;
 * an observer of another type counts as none.
 */
#include "callgraph/partial_graph_request.h"

#include "framework/zep_messages.h"
#include "core/zep_subject.h"

bool SendPartialGraphRequest(const PartialGraphLevelRequest& request) {
    auto* queue = dynamic_cast<PartialGraphRequestQueue*>(ZEPSubject::Instance().FindObserver(ZEP_OBSERVER_CALLGRAPH));
    if (!queue) return false;
    queue->AppendPartialGraphRequest(request);
    PostZepMessage(queue->RequestWindow(), ZEP_WM_POPUP_REQUEST);
    return true;
}
