#include "layout/vq_worker.h"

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
    LayoutExchangeBuffer buffer(std::min(inSize, outSize));
    // Every event stays set until its waiter resets it, so a signal given
    // before Quarrin waits is not lost: no pause before it.
    auto signal = [&](platform::NamedEvent& e) { e.Set(); };
    for (;;) {
        buffer.Clear();
        for (int r;;) {
            r = ev->WaitZep();
            if (r == CConvert::kTerminate) return 0;
            ev->Of(r).Reset();
            if (r == CConvert::kStart) break;
        }
        // A first word other than the magic leaves the buffer empty: the
        // answer then holds a header and no records.
        buffer.ReadFirstChunk(request->data(), inSize);
        for (bool more = true; more;) {
            signal(ev->vqNext);
            for (;;) {
                const int r = ev->WaitZep();
                if (r == CConvert::kTerminate) return 0;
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
        int w = buffer.WriteFirstChunk(answer->data());
        signal(ev->vqStart);
        for (;;) {
            const int r = ev->WaitZep();
            if (r == CConvert::kTerminate) return 0;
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
            if (r == CConvert::kTerminate) return 0;
            ev->Of(r).Reset();
            if (r == CConvert::kFinish) break;
        }
    }
}

}  // namespace layout
