// Quarrin's side of one layout exchange with vq: the named objects, the vq
// process, the request written and the answer read in chunks through the two
// shared views. No widgets: the table posts the replies.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace platform {
class NamedEvent;
}

namespace callgraph {

// The image operations of a graph that an exchange uses.
class LayoutImageGraph {
public:
    virtual ~LayoutImageGraph() = default;
    virtual void SetChunkSize(int32_t size) = 0;
    virtual int WriteImage(void* chunk, bool programForm) = 0;
    virtual int WriteImageNext(void* chunk, bool programForm) = 0;
    virtual int ReadImage(const void* chunk, bool programForm) = 0;
    virtual int ReadImageNext(const void* chunk, bool programForm) = 0;
    virtual uint32_t ImageNodeCount() const = 0;
};

enum class ExchangeStep { VqStarted, RequestChunkSent, RequestComplete, AnswerChunkRead, AnswerComplete };

struct LayoutExchangeSettings {
    std::string program;  // empty: vq in our own program's folder
    std::chrono::milliseconds mutexWait{10000};
    std::string forceExitText;             // the output line when forced to end
    std::function<void(int level, const std::string& text)> output;
    // Told as the exchange passes each step, with vq's process id.
    std::function<void(ExchangeStep, pid_t)> onStep;
};

enum ExchangeResult { kExchangeDone = 0, kExchangeFailed = 1, kExchangeForced = 2 };

// Runs one exchange on the calling thread, whose id names the objects and is
// vq's argument. `graphInUse` is held while the graph is written or read, so
// that whoever forces the end can wait until the graph is left alone.
int RunLayoutExchange(LayoutImageGraph& graph, platform::NamedEvent& forceExit, const LayoutExchangeSettings& settings,
                      std::mutex* graphInUse = nullptr);

}  // namespace callgraph
