// The other side of the ipc tests; modes:
//   echo <id>     copies every request chunk back as an answer chunk
//   hold <id>     creates named objects, locks the mutex, waits to be killed
//   lockdie <id>  locks the test's mutex and ends without unlocking it
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ipc.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {
// The id keeps the objects of different runs apart; the other side must join base and id in the
// same way.
std::string Name(const char* base, const char* id) { return std::string(base) + id; }
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 100;
    std::string mode = argv[1];
    const char* id = argv[2];
    try {
        if (mode == "echo") {
            auto req = SharedMemory::Open(Name("ZEP_VQ_SHARE_MEMORY_ZEP_VQ", id));
            auto ans = SharedMemory::Open(Name("ZEP_VQ_SHARE_MEMORY_VQ_ZEP", id));
            auto start = NamedEvent::Open(Name("EVENT_ZEP_VQ_START", id));
            auto finish = NamedEvent::Open(Name("EVENT_ZEP_VQ_FINISH", id));
            auto answer = NamedEvent::Open(Name("EVENT_VQ_ZEP_START", id));
            auto done = NamedEvent::Open(Name("EVENT_VQ_ZEP_FINISH", id));
            for (;;) {
                // The result is the position in the list: 0 is a request, 1 the end. The time
                // limit keeps a peer whose partner is gone from waiting forever.
                int which = NamedEvent::WaitAny({&start, &finish}, 10s);
                if (which < 0) return 1;
                if (which == 1) break;
                // Must come before the answer is signalled: the other side may then set start
                // again at once, and a later reset would wipe out that request.
                start.Reset();
                uint32_t len;
                std::memcpy(&len, req.data(), 4);
                if (len + 4 > req.size() || len + 4 > ans.size()) return 2;
                // The length counts only the payload after its own four bytes, so a chunk of 10 is
                // copied as 14 bytes.
                std::memcpy(ans.data(), req.data(), len + 4);
                answer.Set();
            }
            done.Set();
            return 0;
        }
        if (mode == "hold") {
            auto ev = NamedEvent::Create(Name("EVENT_ZEP_VQ_START", id), true, true);
            auto mx = NamedMutex::Create(Name("ZEP_VQ_MUTEX", id));
            auto shm = SharedMemory::Create(Name("ZEP_VQ_SHARE_MEMORY_ZEP_VQ", id), 4096);
            std::memset(shm.data(), 0xAB, shm.size());
            if (mx.Lock(1s) != NamedMutex::Acquired) return 3;
            std::puts("ready");
            // The loop below never returns to flush at exit, and output to a pipe is buffered, so
            // without this the waiting reader would not see the line.
            std::fflush(stdout);
            for (;;) pause();
        }
        if (mode == "lockdie") {
            auto mx = NamedMutex::Open(Name("ZEP_VQ_MUTEX", id));
            // Exit code 0 tells the test that the mutex was held when this process ended; any
            // result other than Acquired gives 4.
            return mx.Lock(5s) == NamedMutex::Acquired ? 0 : 4;
        }
    } catch (const IpcError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 5;
    }
    return 100;
}
