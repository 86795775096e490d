// The one request type of every window message that carries a request (and
// takes its reply back in it), bound at compile time like the notification
// payloads. The message keeps its number: lParam holds the request's
// address, and only these helpers turn one into the other.
//
// Send:    std::vector<CallStackPath> held;
//          const std::intptr_t count = SendZepRequest<ZEP_WM_STACK_TOP_PATHS>(window, held);
// Post:    PostZepRequest<ZEP_WM_FRAME_BATCH_STEP>(frame, ZepBatchAnswer{});
//          ZepRequestQueue<ZEP_WM_FRAME_PARTIAL_CALLGRAPH> queue;  // or a ZepRequestSlot
//          queue.Post(frame, ZEPNotify_TagCloudSelectParamFromCallGraph(p));
// Receive: ZepRequest<ZEP_WM_STACK_TOP_PATHS>(lParam) = paths;
// A request of another type than the message's row does not compile.
#pragma once

#include "framework/zep_messages.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

struct CallStackPath;
struct DiffDisAsmEntry;
struct StackUseReportRequest;
struct ZepFrameViewRequest;
struct ZepProgramViewsRequest;
struct ZEPNotify_CommandProcessReqParam;
struct ZEPNotify_DifferViewPopUpSourceParam;
struct ZEPNotify_ViewPopUpSourceParam;
struct ZEPNotify_TagCloudSelectParamFromCallGraph;
struct ZEPNotify_FileRelationSelectParam;
struct ZEPNotify_ViewUMLClassParam;
struct ZEPNotify_UMLClassMemberSelectParam;
struct ZEPNotify_ListToFileRelationViewParam;

// A report's answer to the running batch: the ZEP_BATCH_… bits and, for a
// list's answer, its list kind. A plain answer (an impact graph shown) has none.
struct ZepBatchAnswer {
    std::uintptr_t listKind = 0;
    std::intptr_t flags = 0;
};
// The call relation search's result pane to open.
struct ZepSearchPaneRequest {
    bool secondResult = false;
};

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
// Source positions to show, posted by the frame to itself (from
// ZEP_NOTIFY_POPUP_SOURCE, and sent for the program views a project reopens).
ZEP_REQUEST(ZEP_WM_FRAME_SOURCE_POPUP, ZEPNotify_ViewPopUpSourceParam);
// An impact graph to open (or the node-less one to tell), from
// ZEP_NOTIFY_TAGCLOUD_SELECT.
ZEP_REQUEST(ZEP_WM_FRAME_PARTIAL_CALLGRAPH, ZEPNotify_TagCloudSelectParamFromCallGraph);
// A file pair's and a class pair's graph to open, from
// ZEP_NOTIFY_FILE_RELATION_SELECT and ZEP_NOTIFY_CLASS_RELATION_SELECT.
ZEP_REQUEST(ZEP_WM_FRAME_FILE_RELATION_SELECT, ZEPNotify_FileRelationSelectParam);
ZEP_REQUEST(ZEP_WM_FRAME_CLASS_RELATION_SELECT, ZEPNotify_FileRelationSelectParam);
// The classes whose diagrams to open, from ZEP_NOTIFY_VIEW_UML_CLASS.
ZEP_REQUEST(ZEP_WM_FRAME_UML_REQUEST, ZEPNotify_ViewUMLClassParam);
// The class member to select in the class list, from ZEP_NOTIFY_UML_MEMBER_SELECT.
ZEP_REQUEST(ZEP_WM_FRAME_UML_MEMBER, ZEPNotify_UMLClassMemberSelectParam);
// A list's rows to show in a relation graph, from ZEP_NOTIFY_LIST_TO_FILE_RELATION.
ZEP_REQUEST(ZEP_WM_FRAME_LIST_TO_RELATION, ZEPNotify_ListToFileRelationViewParam);
// Source comparisons to open, from ZEP_NOTIFY_POPUP_DIFF_SOURCE and a
// reopened project. The same message without a request is the next step
// of the list in work.
ZEP_REQUEST(ZEP_WM_FRAME_SOURCE_DIFF, std::vector<ZEPNotify_DifferViewPopUpSourceParam>);
// Disassembly comparisons to open, from ZEP_NOTIFY_POPUP_DIFF_DISASM (one
// each) and a reopened project (its whole list).
ZEP_REQUEST(ZEP_WM_FRAME_DISASM_DIFF, std::vector<DiffDisAsmEntry>);
// The command-line batch to run, from ZEP_NOTIFY_COMMAND_PROCESS_REQ.
ZEP_REQUEST(ZEP_WM_FRAME_BATCH_START, ZEPNotify_CommandProcessReqParam);
// The program views a reopened project shows again.
ZEP_REQUEST(ZEP_WM_FRAME_PROGRAM_VIEWS, ZepProgramViewsRequest);
// One answer the running batch counts.
ZEP_REQUEST(ZEP_WM_FRAME_BATCH_STEP, ZepBatchAnswer);
// From ZEP_NOTIFY_SEARCH_CALL_RELATION_RESULT.
ZEP_REQUEST(ZEP_WM_FRAME_SEARCH_PANE, ZepSearchPaneRequest);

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

namespace zep_request_detail {
template <ZepWindowMessage Id>
void Deliver(ZepWndMsgReceiver* receiver, ZepRequestType<Id>& request) {
    std::intptr_t result = 0;
    receiver->OnWndMsg(Id, 0, reinterpret_cast<std::intptr_t>(&request), &result);
}
}  // namespace zep_request_detail

// Queued in turn with the other messages posted to the target, which gets
// its own copy of request. False when the target is no receiver.
template <ZepWindowMessage Id>
bool PostZepRequest(QObject* target, ZepRequestType<Id> request) {
    auto* receiver = dynamic_cast<ZepWndMsgReceiver*>(target);
    if (!receiver) return false;
    QPointer<QObject> guard(target);
    return QMetaObject::invokeMethod(
        target,
        [guard, receiver, request]() mutable {
            if (guard) zep_request_detail::Deliver<Id>(receiver, request);
        },
        Qt::QueuedConnection);
}

// The requests of message Id waiting for their receiver, in the order
// posted. The first posted message handled hands every one waiting over,
// one by one; a message after it finds none. Post may be called on any
// thread.
template <ZepWindowMessage Id>
class ZepRequestQueue {
public:
    using Request = ZepRequestType<Id>;

    // False when the target is no receiver (the request is not kept).
    bool Post(QObject* target, Request&& request) { return Enqueue(target, std::move(request), false); }
    // As Post, but the request replaces every one still waiting.
    bool PostReplacing(QObject* target, Request&& request) { return Enqueue(target, std::move(request), true); }
    std::size_t Waiting() const {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->waiting.size();
    }
    // Copies of the requests waiting, in order.
    std::vector<Request> WaitingRequests() const {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return {m_state->waiting.begin(), m_state->waiting.end()};
    }

private:
    bool Enqueue(QObject* target, Request&& request, bool replacing) {
        auto* receiver = dynamic_cast<ZepWndMsgReceiver*>(target);
        if (!receiver) return false;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            if (replacing) m_state->waiting.clear();
            m_state->waiting.push_back(std::move(request));
        }
        QPointer<QObject> guard(target);
        return QMetaObject::invokeMethod(
            target,
            [guard, receiver, state = m_state] {
                while (guard) {
                    std::optional<Request> next;
                    {
                        std::lock_guard<std::mutex> lock(state->mutex);
                        if (state->waiting.empty()) return;
                        next.emplace(std::move(state->waiting.front()));
                        state->waiting.pop_front();
                    }
                    zep_request_detail::Deliver<Id>(receiver, *next);
                }
            },
            Qt::QueuedConnection);
    }
    struct State {
        std::mutex mutex;
        std::deque<Request> waiting;
    };
    // Shared with the posted calls: a call still queued when the owner goes
    // finds its requests.
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// One request of message Id that a later one replaces: every posted message
// handles the latest request when it is handled. Post may be called on any
// thread; Send replaces and handles it now, on the receiver's thread.
template <ZepWindowMessage Id>
class ZepRequestSlot {
public:
    using Request = ZepRequestType<Id>;

    // False when the target is no receiver (the slot keeps the request).
    bool Post(QObject* target, Request&& request) {
        Replace(std::move(request));
        auto* receiver = dynamic_cast<ZepWndMsgReceiver*>(target);
        if (!receiver) return false;
        QPointer<QObject> guard(target);
        return QMetaObject::invokeMethod(
            target,
            [guard, receiver, state = m_state] {
                if (guard) Handle(receiver, *state);
            },
            Qt::QueuedConnection);
    }
    void Send(QObject* target, Request&& request) {
        Replace(std::move(request));
        if (auto* receiver = dynamic_cast<ZepWndMsgReceiver*>(target)) Handle(receiver, *m_state);
    }
    Request Latest() const {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->latest;
    }

private:
    struct State {
        mutable std::mutex mutex;
        Request latest{};
    };
    void Replace(Request&& request) {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->latest = std::move(request);
    }
    static void Handle(ZepWndMsgReceiver* receiver, State& state) {
        Request copy;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            copy = state.latest;
        }
        zep_request_detail::Deliver<Id>(receiver, copy);
    }
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
