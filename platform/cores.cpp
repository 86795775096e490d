#include "platform/cores.h"

#include <pthread.h>
#include <sched.h>

namespace platform {

namespace {

struct Kept {
    bool kept = false;
    cpu_set_t before;
};

thread_local Kept t_kept;

}  // namespace

int CurrentCore() { return sched_getcpu(); }

bool KeepToCore(int core) {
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

}  // namespace platform
