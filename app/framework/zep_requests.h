// The one request type of every window message that carries a request (and
// takes its reply back in it), bound at compile time like the notification
// payloads. The message keeps its number: lParam holds the request's
// address, and only these helpers turn one into the other.
//
// Send:    std::vector<CallStackPath> held;
//          const std::intptr_t count = SendZepRequest<ZEP_WM_STACK_TOP_PATHS>(window, held);
// Post:    PostZepRequest<ZEP_WM_FRAME_SOURCE_POPUP>(frame, ZEPNotify_ViewPopUpSourceParam(p));
// Receive: ZepRequest<ZEP_WM_STACK_TOP_PATHS>(lParam) = paths;
// A request of another type than the message's row does not compile.
#pragma once

#include "framework/zep_messages.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <utility>
#include <vector>

struct CallStackPath;
struct StackUseReportRequest;
struct ZepFrameViewRequest;

// No primary definition: a message without a row carries no request.
template <ZepWindowMessage Id>
struct ZepRequestOf;

#define ZEP_REQUEST(id, ...)      \
    template <>                   \
    struct ZepRequestOf<id> {     \
        using type = __VA_ARGS__; \
    }

// The stack path window's paths, filled by the window; the answer is their count.
ZEP_REQUEST(ZEP_WM_STACK_TOP_PATHS, std::vector<CallStackPath>);
// The same paths for the call graph view's report thread.
ZEP_REQUEST(ZEP_WM_FRAME_1295, std::vector<CallStackPath>);
// One stack use report to write; the window sets its failed flag.
ZEP_REQUEST(ZEP_WM_FRAME_1297, StackUseReportRequest);

// The view observer of one of the frame's MDI frames, 0 for any other window.
ZEP_REQUEST(ZEP_WM_FRAME_VIEW_OF_FRAME, ZepFrameViewRequest);

template <ZepWindowMessage Id>
using ZepRequestType = typename ZepRequestOf<Id>::type;

// Direct on the receiver's thread, blocking-queued from any other; the
// receiver has answered in request when this returns. Its result, 0 when
// the target is no receiver.
template <ZepWindowMessage Id>
std::intptr_t SendZepRequest(QObject* target, ZepRequestType<Id>& request) {
    return SendZepMessage(target, Id, 0, reinterpret_cast<std::intptr_t>(&request));
}

// Queued: the posted call owns the request (moved in), so the sender keeps
// no queue of its own; requests are handled in the order they were posted,
// each with its own. Dropped when the receiver is gone by then. False when
// the target is no receiver.
template <ZepWindowMessage Id>
bool PostZepRequest(QObject* target, ZepRequestType<Id>&& request) {
    auto* receiver = dynamic_cast<ZepWndMsgReceiver*>(target);
    if (!receiver) return false;
    QPointer<QObject> guard(target);
    return QMetaObject::invokeMethod(
        target,
        [guard, receiver, owned = std::move(request)]() mutable {
            if (!guard) return;
            std::intptr_t result = 0;
            receiver->OnWndMsg(Id, 0, reinterpret_cast<std::intptr_t>(&owned), &result);
        },
        Qt::QueuedConnection);
}

// The request that came with message Id, in the receiver's OnWndMsg.
template <ZepWindowMessage Id>
ZepRequestType<Id>& ZepRequest(std::intptr_t lParam) {
    return *reinterpret_cast<ZepRequestType<Id>*>(lParam);
}
