// vq: lays out the graphs of one layout exchange of Quarrin. The only
// argument is the decimal id of Quarrin's exchange thread, which started us.
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "layout/vq_worker.h"
#include "platform/ipc.h"

namespace {

// A layout builds and drops vectors of some tens of MiB in a fresh process,
// which took a page fault for each 4 KiB it touched first, and a mapping of
// its own for each big vector. The heap grows once, by 64 MiB in huge pages
// where the system gives them on request, big vectors come from it too, and
// none of it goes back before the end. The heap up to the first 2 MiB
// boundary cannot take huge pages: it took a fault per 4 KiB page (about 300
// of them, the most expensive part of reading a big request), so a block
// that is never freed or touched holds it, and the layout starts above it.
void GrowHeapOnce() {
    constexpr size_t kMiB = size_t{1} << 20;
    mallopt(M_MMAP_THRESHOLD, 32 * kMiB);
    mallopt(M_TRIM_THRESHOLD, 1024 * kMiB);
    mallopt(M_TOP_PAD, 64 * kMiB);
    const auto from = reinterpret_cast<uintptr_t>(sbrk(0));
    void* volatile block = malloc(16 * kMiB);  // more than is free: the heap grows by it and the pad
    const auto at = reinterpret_cast<uintptr_t>(block);
    free(block);  // back into the top of the heap, which starts where it started
    const auto to = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t huge = 2 * kMiB, start = (from + huge - 1) & ~(huge - 1);
    if (to <= start) return;
    madvise(reinterpret_cast<void*>(start), to - start, MADV_HUGEPAGE);
    // Carved from the top's start, it ends where the huge pages begin.
    if (at != 0 && at < start) {
        void* volatile below = malloc(start - at);
        (void)below;
    }
}

}  // namespace

int main(int argc, char** argv) {
    platform::RemoveOrphanedObjects();  // of runs killed by a signal
    std::string commandLine;
    for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    const std::string id = layout::IdentifierText(commandLine);
    if (id.empty()) return 1;

    std::unique_ptr<platform::InstanceGuard> guard;
    try {
        guard = platform::InstanceGuard::TryAcquire("__VQ_MUTEX__" + id);
    } catch (const platform::IpcError&) {
        return 1;
    }
    if (!guard) return 1;  // another vq serves this id

    const pid_t parent = ::getppid();
    const long thread = std::strtol(id.c_str(), nullptr, 10);
    if (!platform::IsThreadOf(thread, parent)) return 1;
    // The signal comes when the thread that started us ends.
    if (!platform::WatchParent(parent, SIGKILL)) return 1;
    if (!platform::IsThreadOf(thread, parent)) return 1;
    GrowHeapOnce();

    // Quarrin's thread ended without telling us (the signal is the quick way).
    std::thread([thread, parent] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(5));
            if (!platform::IsThreadOf(thread, parent)) _exit(0);
        }
    }).detach();
    // The worker runs on the first thread: its allocations come from the
    // main heap, which grows 128 KiB at a time, where another thread's heap
    // grows by one page per call to the kernel. The exchange is over when
    // the worker returns: the process ends there and then, without taking
    // down what it built piece by piece (Quarrin waits for us to end).
    layout::ConvertThread(id);
    _exit(0);
}
