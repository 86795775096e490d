// Keeping a thread to one core for a while. On a process given two cores of
// a larger machine, the scheduler was seen to leave a thread queued beside
// another on one core for tens of milliseconds while the second core idled:
// a thread that takes over from one about to end can start on that one's core.
#pragma once

namespace platform {

// The core the calling thread runs on now; -1 when the system does not say.
int CurrentCore();

// Keeps the calling thread on `core` until ReleaseCore. Does nothing (and
// says false) for -1 or a core the thread may not run on.
bool KeepToCore(int core);

// The calling thread may run on the cores it had before KeepToCore again.
void ReleaseCore();

}  // namespace platform
