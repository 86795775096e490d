// The inlined-call rows of a section's functions, made on a second thread
// while the code walk simulates them. The rows depend on the debugging
// entries only, never on the walk, so each function's rows come out as the
// walk would have made them itself; the walk takes them in its own order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "mpu_reader.h"

class MpuInlineSource;

class MpuInlineAhead {
public:
    // Starts on the functions' rows at once; without a thread the walk
    // makes every function's rows itself when it comes to it.
    MpuInlineAhead(MpuInlineSource* source, std::vector<ZpSymNode> functions);
    // Waits for the thread, which stops at the next function.
    ~MpuInlineAhead();
    MpuInlineAhead(const MpuInlineAhead&) = delete;
    MpuInlineAhead& operator=(const MpuInlineAhead&) = delete;

    // Appends the rows of functions[index] to out, waiting for them when
    // they are not made yet; a failure of their making is raised here, as
    // the walk's own call would have raised it.
    void Append(size_t index, ZpArray<Zp_CallInf>* out);

private:
    void Run();

    MpuInlineSource* m_source;
    const std::vector<ZpSymNode> m_functions;
    std::vector<ZpArray<Zp_CallInf>> m_rows;
    std::exception_ptr m_failure;  // of function m_made; the thread ends there
    std::mutex m_lock;
    std::condition_variable m_madeOne;
    size_t m_made = 0;  // functions whose rows are made, under m_lock
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
