/*
 * Wraps one function symbol's name id in a find request and delivers it to the class list or the
 * function list.
 */
#include "views/kits/lists/find_symbol_notify.h"

#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "zp_kind.h"
#include "core/zep_payload.h"

#include <any>

bool PostFindSymbolNotification(std::uint64_t nameId, unsigned kind, bool build1, bool classList) {
    if (!nameId || !IsFunctionSymbolKind(kind)) return false;
    ZEPNotify_FindListParam param;
    // The lists read the flag as "from the second build's pane".
    param.secondBuild = build1 ? 0 : 1;
    param.nodeIds.push_back(nameId);
    // classList picks the notification id and the observer kind together, so both conditions have
    // to change as a pair.
    ZEPSubject::Instance().NotifyOneOf<ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_LIST>(
        classList ? ZEP_NOTIFY_FIND_CLASS_LIST : ZEP_NOTIFY_FIND_LIST, param,
        classList ? ZEP_OBSERVER_CLASS_LIST : ZEP_OBSERVER_FUNCTION_LIST, false, ZEP_DELIVER_HERE);
    return true;
}
