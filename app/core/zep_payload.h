// The typed ways to send and read a notification, by the payload type that
// its row in core/zep_notify_id.h binds to the id. Underneath, the hub still
// carries a std::any; this is the only place outside the hub that opens it.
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

// The handler of one row of a receiver's table of notifications: one of the
// receiver's member functions, or a function that takes the receiver, such as
// a lambda without captures written in the row itself. A table that is a
// static member of the receiver lets that lambda reach its private members,
// so a new handler needs no declaration in the receiver's header.
template <class Receiver>
class ZepNotifyHandler {
public:
    using Member = void (Receiver::*)(ZEPNotifyID, std::any&);
    using Function = void (*)(Receiver&, ZEPNotifyID, std::any&);

    constexpr ZepNotifyHandler(Member member) : m_member(member) {}
    template <class F, std::enable_if_t<std::is_convertible_v<F, Function>, int> = 0>
    constexpr ZepNotifyHandler(F function) : m_function(function) {}

    void operator()(Receiver& receiver, ZEPNotifyID id, std::any& payload) const {
        if (m_member)
            (receiver.*m_member)(id, payload);
        else
            m_function(receiver, id, payload);
    }

private:
    Member m_member = nullptr;
    Function m_function = nullptr;
};
