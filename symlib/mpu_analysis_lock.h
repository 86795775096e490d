// The code analysis of a build runs once, on whichever thread first needs its
// results (a reopened project analyses on first use); the others wait for it
// to end instead of reading half-made calls and listings.
#pragma once

#include <mutex>

class Mpu;

// Runs the analysis unless it ran.
void EnsureMpuAnalysed(Mpu& mpu);
// Whether the analysis has run (waits while it runs).
bool MpuAnalysed(Mpu& mpu);
// The analysis done, held while its listings are read or cached.
std::unique_lock<std::recursive_mutex> MpuAnalysedLock(Mpu& mpu);
// Held without running the analysis: it neither runs nor is half done meanwhile.
std::unique_lock<std::recursive_mutex> MpuStateLock(Mpu& mpu);
// The analyser goes.
void DropMpuAnalysisState(const Mpu* mpu);
