// The bookkeeping of one batch of per-file layouts: which files are asked
// for, how many run at once, and when the batch (and the overall layout that
// may follow it) is due. No window and no layout program here: the caller
// passes the operation that starts one request.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Tries a start up to `tries` times; 0 (started) and -1 (an empty graph) end
// the tries. Any result other than 0 and -3 drops the request the failed
// start may have left. The last result.
int StartLayoutWithRetries(const std::function<int()>& start, const std::function<void()>& drop, int tries = 100);

// Edge count above which a graph is laid out with kind 1, whatever the option.
inline constexpr int kFastLayoutEdges = 1000;
inline int LayoutKindForEdges(int edges, int optionKind) { return edges > kFastLayoutEdges ? 1 : optionKind; }

class FileLayoutBatch {
public:
    static constexpr int kMaxRunning = 100;
    // Starts the layout of one file; false when the layout program could not be started.
    using StartOne = std::function<bool(std::uint64_t fileId)>;

    void Clear();
    void Begin(std::vector<std::uint64_t> ids, bool overallAfter);
    // Starts the files after the answered ones until kMaxRunning run. False
    // when one could not be started; failedId names it and no later file starts.
    bool Launch(const StartOne& start, std::uint64_t* failedId = nullptr);

    enum class Step {
        Waiting,   // other requests still run
        Launched,  // a further group was started
        Failed,    // a further start failed
        Done,      // every file answered
    };
    // One file answered (laid out, or failed: either way it is finished).
    Step Answered(const StartOne& start, std::uint64_t* failedId = nullptr);

    const std::vector<std::uint64_t>& files() const { return m_files; }
    bool overallAfter() const { return m_overallAfter; }
    int launched() const { return m_launched; }
    int finished() const { return m_finished; }
    bool empty() const { return m_files.empty(); }

private:
    std::vector<std::uint64_t> m_files;
    bool m_overallAfter = false;
    int m_launched = 0;
    int m_finished = 0;
};
