// Compiled once per case by the build's payload check: the right payload
// compiles, each wrong one fails with the binding's own message.
#include <any>

#include "core/zep_payload.h"

void SendOrRead(std::any& received) {
#if defined(ZEP_CHECK_RIGHT)
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_FIND>(findParam{}, ZEP_OBSERVER_ALL, false, ZEP_DELIVER_HERE);
    ZEPSubject::Instance().NotifyOneOf<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST>(
        ZEP_NOTIFY_FIND_LIST, ZEPNotify_FindListParam{}, ZEP_OBSERVER_ALL, false, ZEP_DELIVER_HERE);
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_SEARCH_STALE>(ZepNoPayload{}, ZEP_OBSERVER_ALL, false,
                                                           ZEP_DELIVER_HERE);
    (void)ZepPayload<ZEP_NOTIFY_FIND>(received).text;
#elif defined(ZEP_CHECK_WRONG_SEND)
    // A find-list request sent as a find: the two ids carry different payloads.
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_FIND>(ZEPNotify_FindListParam{}, ZEP_OBSERVER_ALL, false,
                                                   ZEP_DELIVER_HERE);
#elif defined(ZEP_CHECK_CONVERTIBLE_SEND)
    // No conversion either: an int is not the bool the id carries.
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_VIEW_REBUILD>(1, ZEP_OBSERVER_ALL, false, ZEP_DELIVER_HERE);
#elif defined(ZEP_CHECK_WRONG_ONE_OF)
    ZEPSubject::Instance().NotifyOneOf<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND>(
        ZEP_NOTIFY_FIND_LIST, ZEPNotify_FindListParam{}, ZEP_OBSERVER_ALL, false, ZEP_DELIVER_HERE);
#elif defined(ZEP_CHECK_WRONG_READ)
    (void)ZepPayload<ZEP_NOTIFY_FIND, ZEP_NOTIFY_FIND_LIST>(received);
#elif defined(ZEP_CHECK_READ_NOTHING)
    (void)ZepPayload<ZEP_NOTIFY_SEARCH_STALE>(received);
#endif
}
