/*
 * Steers the calling thread through its affinity mask and nice value. KeepToCore saves the old
 * mask in a thread-local record and ReleaseCore writes it back, so both must run on the same
 * thread.
 */
#include "platform/cores.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

namespace {

struct Kept {
    bool kept = false;
    cpu_set_t before;
};

thread_local Kept t_kept;

// The cores the calling thread may run on but `core`; empty where the system does not say.
cpu_set_t CoresBesides(int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0) CPU_ZERO(&set);
    // With -1 nothing is cleared, so HasCoreBesides(-1) holds whenever the mask can be read.
    if (core >= 0 && core < CPU_SETSIZE) CPU_CLR(core, &set);
    return set;
}

// Above the nice value of the threads it runs beside.
constexpr int kBehindNice = 10;

}  // namespace

int CurrentCore() { return sched_getcpu(); }

bool KeepToCore(int core) {
    // A second pin before ReleaseCore is refused: it would save the one-core mask over the
    // original.
    if (core < 0 || core >= CPU_SETSIZE || t_kept.kept) return false;
    cpu_set_t before;
    CPU_ZERO(&before);
    if (pthread_getaffinity_np(pthread_self(), sizeof before, &before) != 0 || !CPU_ISSET(core, &before)) return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0) return false;
    t_kept.before = before;
    t_kept.kept = true;
    return true;
}

void ReleaseCore() {
    if (!t_kept.kept) return;
    pthread_setaffinity_np(pthread_self(), sizeof t_kept.before, &t_kept.before);
    t_kept.kept = false;
}

bool HasCoreBesides(int core) {
    const cpu_set_t others = CoresBesides(core);
    return CPU_COUNT(&others) > 0;
}

bool KeepOffCore(int core) {
    const cpu_set_t others = CoresBesides(core);
    // From cores {0, 1}, keeping off 0 leaves {1}; from {0} the mask stays untouched.
    return CPU_COUNT(&others) > 0 && pthread_setaffinity_np(pthread_self(), sizeof others, &others) == 0;
}

// Sets the value rather than adding to it, so repeated calls change nothing more.
void RunBehind() { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBehindNice); }

}  // namespace platform
