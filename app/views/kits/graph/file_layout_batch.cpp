/*
 * Runs per-file layouts in groups of at most 100: Begin sets the list, Launch starts a group, and
 * Answered, called once for each reply, starts the next group only when the running one has
 * drained.
 */
#include "views/kits/graph/file_layout_batch.h"

int StartLayoutWithRetries(const std::function<int()>& start, const std::function<void()>& drop, int tries) {
    // Returned as is when tries is zero or less.
    int r = -2;
    for (int i = 0; i < tries; ++i) {
        r = start();
        if (r != 0 && r != -3 && drop) drop();
        if (r == 0 || r == -1) return r;
    }
    return r;
}

void FileLayoutBatch::Clear() {
    m_files.clear();
    m_overallAfter = false;
    m_launched = m_finished = 0;
}

void FileLayoutBatch::Begin(std::vector<std::uint64_t> ids, bool overallAfter) {
    m_files = std::move(ids);
    m_overallAfter = overallAfter;
    m_launched = m_finished = 0;
}

bool FileLayoutBatch::Launch(const StartOne& start, std::uint64_t* failedId) {
    // Files before this index are finished or running, so 250 files start as 0-99, 100-199 and
    // 200-249.
    for (std::size_t i = static_cast<std::size_t>(m_finished + m_launched); i < m_files.size(); ++i) {
        if (m_launched >= kMaxRunning) break;
        if (!start(m_files[i])) {
            if (failedId) *failedId = m_files[i];
            return false;
        }
        ++m_launched;
    }
    return true;
}

FileLayoutBatch::Step FileLayoutBatch::Answered(const StartOne& start, std::uint64_t* failedId) {
    if (m_launched > 0) --m_launched;
    ++m_finished;
    if (m_launched > 0) return Step::Waiting;
    if (static_cast<int>(m_files.size()) > m_finished) return Launch(start, failedId) ? Step::Launched : Step::Failed;
    return Step::Done;
}
