#include "layout/vq_worker.h"

#include <sys/mman.h>

#include <algorithm>
#include <vector>

#include "layout/layout_exchange_buffer.h"
#include "layout/vq_layout.h"
#include "platform/ipc.h"

namespace layout {

std::string IdentifierText(const std::string& commandLine) {
    const char* ws = " \t\r\n\v\f";
    const auto b = commandLine.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    const auto e = commandLine.find_last_not_of(ws);
    std::string t = commandLine.substr(b, e - b + 1);
    t = t.substr(0, t.find(' '));
    return t.substr(0, t.find('\t'));
}

namespace {

// The events of one exchange, opened by name (Quarrin made them).
struct CConvert {
    explicit CConvert(const ExchangeNames& n)
        : zepStart(platform::NamedEvent::Open(n.zepStart)),
          zepNext(platform::NamedEvent::Open(n.zepNext)),
          zepFinish(platform::NamedEvent::Open(n.zepFinish)),
          zepTerminate(platform::NamedEvent::Open(n.zepTerminate)),
          vqStart(platform::NamedEvent::Open(n.vqStart)),
          vqNext(platform::NamedEvent::Open(n.vqNext)),
          vqFinish(platform::NamedEvent::Open(n.vqFinish)),
          vqTerminate(platform::NamedEvent::Open(n.vqTerminate)) {}

    enum { kStart, kNext, kFinish, kTerminate };
    // Quarrin's four events, a second at a time for as long as it takes.
    int WaitZep() {
        std::vector<platform::NamedEvent*> all{&zepStart, &zepNext, &zepFinish, &zepTerminate};
        for (;;) {
            const int r = platform::NamedEvent::WaitAny(all, std::chrono::milliseconds(1000));
            if (r >= 0) return r;
        }
    }
    platform::NamedEvent& Of(int which) {
        return which == kStart ? zepStart : which == kNext ? zepNext : which == kFinish ? zepFinish : zepTerminate;
    }

    platform::NamedEvent zepStart, zepNext, zepFinish, zepTerminate;
    platform::NamedEvent vqStart, vqNext, vqFinish, vqTerminate;
};

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// The answer view's pages were each first written by a page fault: some 100
// of them for a request of 4,000 nodes, 2 ms here. The kernel maps as many
// as the answer needs at once (from Linux 5.14; before, they fault as ever).
void MapAnswerPages(void* view, size_t viewSize, LayoutExchangeBuffer& buffer) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const uint64_t whole = (buffer.AnswerSize() + page - 1) / page * page;
    const size_t bytes = static_cast<size_t>(std::min<uint64_t>(whole, viewSize / page * page));
    madvise(view, bytes, MADV_POPULATE_WRITE);
}

}  // namespace

int ConvertThread(const std::string& idText) {
    const ExchangeNames names(idText);
    std::unique_ptr<CConvert> ev;
    std::unique_ptr<platform::SharedMemory> request, answer;
    try {
        ev = std::make_unique<CConvert>(names);
        request = std::make_unique<platform::SharedMemory>(platform::SharedMemory::Open(names.requestMemory));
        answer = std::make_unique<platform::SharedMemory>(platform::SharedMemory::Open(names.answerMemory));
    } catch (const platform::IpcError&) {
        return -1;
    }
    const size_t inSize = std::min(request->size(), kExchangeChunk);
    const size_t outSize = std::min(answer->size(), kExchangeChunk);
    if (outSize < kHeaderSize) return -1;
    auto owned = std::make_unique<LayoutExchangeBuffer>(std::min(inSize, outSize));
    LayoutExchangeBuffer& buffer = *owned;
    // Every event stays set until its waiter resets it, so a signal given
    // before Quarrin waits is not lost: no pause before it.
    auto signal = [&](platform::NamedEvent& e) { e.Set(); };
    // The process ends when the worker returns: the views, the events and
    // the last graph go with it, unmapped and freed by the system at once.
    auto end = [&] {
        ev.release();
        request.release();
        answer.release();
        owned.release();
        return 0;
    };
    for (;;) {
        for (int r;;) {
            r = ev->WaitZep();
            if (r == CConvert::kTerminate) return end();
            ev->Of(r).Reset();
            if (r == CConvert::kStart) break;
        }
        // The last graph is dropped when the next request comes, not while
        // Quarrin waits for the end of this one.
        buffer.Clear();
        // A first word other than the magic leaves the buffer empty: the
        // answer then holds a header and no records.
        buffer.ReadFirstChunk(request->data(), inSize);
        for (bool more = true; more;) {
            signal(ev->vqNext);
            for (;;) {
                const int r = ev->WaitZep();
                if (r == CConvert::kTerminate) return end();
                ev->Of(r).Reset();
                if (r == CConvert::kStart) {
                    buffer.ReadChunk(request->data(), inSize);
                    break;
                }
                if (r == CConvert::kFinish) {
                    more = false;
                    break;
                }
            }
        }
        LayOutGraph(buffer);
        MapAnswerPages(answer->data(), outSize, buffer);
        int w = buffer.WriteFirstChunk(answer->data());
        signal(ev->vqStart);
        for (;;) {
            const int r = ev->WaitZep();
            if (r == CConvert::kTerminate) return end();
            ev->Of(r).Reset();
            if (r == CConvert::kStart) continue;
            if (w == 1) {
                w = buffer.WriteNextChunk(answer->data(), outSize);
                signal(ev->vqStart);
                continue;
            }
            signal(ev->vqFinish);
            break;
        }
        for (;;) {
            const int r = ev->WaitZep();
            if (r == CConvert::kTerminate) return end();
            ev->Of(r).Reset();
            if (r == CConvert::kFinish) break;
        }
    }
}

}  // namespace layout
