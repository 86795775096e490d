// Where and how eagerly a thread runs. On a process given two cores of a
// larger machine, the scheduler was seen to leave a thread queued beside
// another on one core for tens of milliseconds while the second core idled:
// a thread that takes over from one about to end can start on that one's
// core, and a worker beside the thread that starts it can keep off its core.
#pragma once

namespace platform {

// The core the calling thread runs on now; -1 when the system does not say.
int CurrentCore();

// Keeps the calling thread on `core` until ReleaseCore. Does nothing (and
// says false) for -1 or a core the thread may not run on.
bool KeepToCore(int core);

// The calling thread may run on the cores it had before KeepToCore again.
void ReleaseCore();

// Whether the calling thread may run on a core other than `core`.
bool HasCoreBesides(int core);

// Keeps the calling thread off `core`, on the other cores it may run on, for
// the rest of its life. Does nothing (and says false) where none is left.
bool KeepOffCore(int core);

// The calling thread, and the threads it starts from here on, give way to
// the process's other threads where the cores are short (Linux keeps a nice
// value per thread): for work that nothing waits for yet.
void RunBehind();

}  // namespace platform
