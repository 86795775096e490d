// A view's request for a partial call graph that the call graph view
// (observer 33206) keeps until its window handles message 1229.
#pragma once

#include <cstdint>

class QObject;

struct PartialGraphLevelRequest {
    std::int32_t callerLevel = 0;
    std::int32_t calleeLevel = 0;
    std::uint64_t rootId = 0;
    std::uint8_t singleRoot = 0;
    std::int32_t nodeCount = 0;
    bool operator==(const PartialGraphLevelRequest&) const = default;
};

// Implemented by the call graph view's window.
class PartialGraphRequestQueue {
public:
    virtual ~PartialGraphRequestQueue() = default;
    virtual void AppendPartialGraphRequest(const PartialGraphLevelRequest& request) = 0;
    // The window that receives 1229.
    virtual QObject* RequestWindow() = 0;
};

// Queues the request with the call graph view and posts it 1229; false (the
// request dropped) when no call graph view is registered.
bool SendPartialGraphRequest(const PartialGraphLevelRequest& request);
