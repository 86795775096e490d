/*
 * Carries out one request and answer with a vq child process through named events and two shared
 * memory views. The calling thread takes the exchange mutex, creates the objects and starts vq,
 * then writes request chunks and later reads answer chunks, handing each over by setting an event
 * and waiting for vq's. The wait helper reports the end of vq as a result of its own, so no loop
 * hangs on a dead partner. Cleanup rests on destruction order: the graph lock goes first, then vq
 * is told to end, then the objects and finally the mutex are released.
 */
#include "callgraph/layout_session.h"

#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "layout/image/exchange_names.h"
#include "layout/image/layout_image.h"
#include "platform/archive.h"
#include "platform/ipc.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace callgraph {

namespace {

using std::chrono::milliseconds;
constexpr int kVqGone = -2;

struct Objects {
    explicit Objects(const layout::ExchangeNames& n)
        : zepStart(Make(n.zepStart)),
          zepNext(Make(n.zepNext)),
          zepFinish(Make(n.zepFinish)),
          zepTerminate(Make(n.zepTerminate)),
          vqStart(Make(n.vqStart)),
          vqNext(Make(n.vqNext)),
          vqFinish(Make(n.vqFinish)),
          vqTerminate(Make(n.vqTerminate)),
          request(platform::SharedMemory::Create(n.requestMemory, layout::kExchangeChunk)),
          answer(platform::SharedMemory::Create(n.answerMemory, layout::kExchangeChunk)) {}
    static platform::NamedEvent Make(const std::string& name) { return platform::NamedEvent::Create(name, true, false); }

    platform::NamedEvent zepStart, zepNext, zepFinish, zepTerminate;
    platform::NamedEvent vqStart, vqNext, vqFinish, vqTerminate;
    platform::SharedMemory request, answer;
};

// Gives 0 when the magic does not match, which the final check then counts as fewer nodes than
// were sent, unless none were sent.
uint32_t AnswerNodeCount(const void* view) {
    platform::ByteCursor c(view, layout::kHeaderSize);
    if (c.U32LE() != layout::kImageMagic) return 0;
    c.Seek(16);
    return c.U32LE();
}

}  // namespace

int RunLayoutExchange(LayoutImageGraph& graph, platform::NamedEvent& forceExit, const LayoutExchangeSettings& settings,
                      std::mutex* graphInUse) {
    auto out = [&](int level, const std::string& text) {
        if (settings.output) settings.output(level, text);
    };
    const std::string id = std::to_string(platform::CurrentThreadId());
    const layout::ExchangeNames names(id);

    // Another holder of the exchange mutex keeps us waiting; a dead one's
    // mutex is taken over.
    std::optional<platform::NamedMutex> mutex;
    try {
        mutex.emplace(platform::NamedMutex::Open(names.mutex));
    } catch (const platform::IpcError&) {
    }
    try {
        if (!mutex) mutex.emplace(platform::NamedMutex::Create(names.mutex));
    } catch (const platform::IpcError& e) {
        out(1, e.what());
        return kExchangeFailed;
    }
    if (mutex->Lock(settings.mutexWait) == platform::NamedMutex::TimedOut) return kExchangeFailed;
    // Made only once the lock is held, and destroyed after the objects and vq declared below, so
    // no other holder can take these names while they are still in use.
    struct Release {
        platform::NamedMutex& m;
        ~Release() { m.Unlock(); }
    } release{*mutex};

    std::unique_ptr<Objects> o;
    try {
        o = std::make_unique<Objects>(names);
    } catch (const platform::IpcError& e) {
        out(1, e.what());
        return kExchangeFailed;
    }

    const std::string program =
        settings.program.empty() ? (platform::ProgramFolder() / "vq").string() : settings.program;
    out(4, "CreateProcess(" + program + " " + id + ")");
    platform::Process vq;
    try {
        platform::ProcessOptions po;
        po.out = platform::Output::ToDiscard();
        po.err = platform::Output::ToDiscard();
        vq = platform::Process::Start({program, id}, po);
    } catch (const platform::ProcessError& e) {
        out(1, "Cannot create VQ Process! (\n" + std::string(std::strerror(e.error())) + "\n)");
        return kExchangeFailed;
    }
    // Runs on the exchanging thread and, after VqStarted, with graphInUse held: a callback that
    // locked that mutex itself would deadlock.
    auto step = [&](ExchangeStep s) {
        if (settings.onStep) settings.onStep(s, vq.pid());
    };
    // From here every way out tells vq to end.
    struct Terminate {
        Objects& o;
        platform::Process& vq;
        ~Terminate() {
            o.zepTerminate.Set();
            vq.Wait(milliseconds(1000));
        }
    } terminate{*o, vq};

    step(ExchangeStep::VqStarted);

    // Every wait also wakes when vq ends: nothing would be set any more.
    // The request goes out at once, without a pause to see whether vq
    // stays up: a vq that ends before its first sign never came up.
    bool heard = false;
    auto wait = [&](std::vector<platform::NamedEvent*> events) {
        for (;;) {
            // WaitAny gives the index of a set event, or the list's size when vq's exit descriptor
            // fires: with two events, 0 and 1 are events and 2 means vq ended. A negative result
            // only starts another round, so the wait has no overall limit.
            const int r = platform::NamedEvent::WaitAny(events, milliseconds(1000), vq.exitFd());
            if (r == static_cast<int>(events.size())) return kVqGone;
            if (r >= 0) {
                heard = true;
                return r;
            }
            // Without an exit descriptor WaitAny cannot report the end, so vq is polled once a
            // round.
            if (vq.exitFd() < 0 && vq.Wait(milliseconds(0))) return kVqGone;
        }
    };

    int result = kExchangeFailed;
    {
        // Lives in this inner block so that it is given up before Terminate waits for vq; whoever
        // forces the end is not held up by that second.
        std::unique_lock<std::mutex> use;
        if (graphInUse) use = std::unique_lock<std::mutex>(*graphInUse);
        // An exchange ended while this one still waited for its turn: the
        // graph may be gone already.
        if (forceExit.Wait(milliseconds(0))) return kExchangeForced;
        void* request = o->request.data();
        const void* answer = o->answer.data();
        // The graph must not write a chunk larger than the view, which has this same size.
        graph.SetChunkSize(static_cast<int32_t>(layout::kExchangeChunk));
        int w = graph.WriteImage(request, true);
        if (w < 0) return kExchangeFailed;
        const uint32_t sent = graph.ImageNodeCount();
        o->zepStart.Set();
        step(ExchangeStep::RequestChunkSent);
        // A result of 1 means more chunks follow. With three chunks zepStart is set three times,
        // and the third vqNext is answered by zepFinish.
        for (bool sending = true; sending;) {
            const int r = wait({&forceExit, &o->vqNext});
            if (r == 0) goto forced;
            if (r == kVqGone) goto dead;
            // Cleared before the reply goes out: after it, vq may already have set the event
            // again, and a late reset would lose that signal.
            o->vqNext.Reset();
            if (w == 1) {
                w = graph.WriteImageNext(request, true);
                o->zepStart.Set();
                step(ExchangeStep::RequestChunkSent);
            } else {
                o->zepFinish.Set();
                step(ExchangeStep::RequestComplete);
                sending = false;
            }
        }
        {
            // The braces end r's scope before the labels, since a goto may not jump past an
            // initialised variable into its scope.
            const int r = wait({&forceExit, &o->vqStart});
            if (r == 0) goto forced;
            if (r == kVqGone) goto dead;
        }
        o->vqStart.Reset();
        {
            int rr = graph.ReadImage(answer, true);
            // The count is in the first chunk and must be read before zepNext, after which vq may
            // put the next chunk in the same view.
            const uint32_t received = AnswerNodeCount(answer);
            o->zepNext.Set();
            step(ExchangeStep::AnswerChunkRead);
            for (;;) {
                const int r = wait({&o->vqStart, &o->vqFinish, &forceExit});
                if (r == 2) goto forced;
                if (r == kVqGone) goto dead;
                if (r == 0) {
                    o->vqStart.Reset();
                    rr = graph.ReadImageNext(answer, true);
                    o->zepNext.Set();
                    step(ExchangeStep::AnswerChunkRead);
                    continue;
                }
                o->vqFinish.Reset();
                o->zepFinish.Set();
                step(ExchangeStep::AnswerComplete);
                // An answer that places fewer nodes than were sent is no layout.
                result = rr == 0 && received >= sent ? kExchangeDone : kExchangeFailed;
                break;
            }
        }
        return result;
    dead:
        out(heard ? 4 : 1, "VQ Process is already dead!");
        return kExchangeFailed;
    forced:;
    }
    out(1, settings.forceExitText);
    return kExchangeForced;
}

}  // namespace callgraph
