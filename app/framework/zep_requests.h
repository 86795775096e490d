// The one request type of every window message that carries a request (and
// takes its reply back in it), bound at compile time like the notification
// payloads. The message keeps its number and its layout: lParam holds the
// request's address, and only these helpers turn one into the other.
//
// Send:    std::vector<CallStackPath> held;
//          const std::intptr_t count = SendZepRequest<ZEP_WM_STACK_TOP_PATHS>(window, held);
// Receive: ZepRequest<ZEP_WM_STACK_TOP_PATHS>(lParam) = paths;
// A request of another type than the message's row does not compile.
#pragma once

#include "framework/zep_messages.h"

#include <cstdint>
#include <vector>

struct CallStackPath;
struct StackUseReportRequest;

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

template <ZepWindowMessage Id>
using ZepRequestType = typename ZepRequestOf<Id>::type;

// Direct on the receiver's thread, blocking-queued from any other; the
// receiver has answered in request when this returns. Its result, 0 when
// the target is no receiver.
template <ZepWindowMessage Id>
std::intptr_t SendZepRequest(QObject* target, ZepRequestType<Id>& request) {
    return SendZepMessage(target, Id, 0, reinterpret_cast<std::intptr_t>(&request));
}

// The request that came with message Id, in the receiver's OnWndMsg.
template <ZepWindowMessage Id>
ZepRequestType<Id>& ZepRequest(std::intptr_t lParam) {
    return *reinterpret_cast<ZepRequestType<Id>*>(lParam);
}
