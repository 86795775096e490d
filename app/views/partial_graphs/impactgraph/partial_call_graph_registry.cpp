#include "views/partial_graphs/impactgraph/partial_call_graph_registry.h"

#include "core/zep_app.h"

namespace PartialCallGraphRegistry {

void OnSelection(int viewId, std::uint64_t root, const std::vector<std::uint64_t>& nodeIds, bool& registered) {
    CZEPApp& app = theApp();
    const auto key = static_cast<std::uint64_t>(viewId);
    if (root) {
        if (registered) return;
        ++app.m_nPartialCallGraphCount;
        registered = true;
        app.m_mapPartialCallGraph[key] = {root};
        return;
    }
    app.m_nPartialCallGraphRecent = viewId;
    app.m_mapPartialCallGraph[key] = nodeIds;
}

void OnClose(int viewId, bool registered) {
    CZEPApp& app = theApp();
    // Keyed by what the window did, not by its last selection: a counted
    // window whose last selection had no root still holds its count, and a
    // newer window of several nodes stays the one the frame reuses.
    if (registered && app.m_nPartialCallGraphCount > 0) --app.m_nPartialCallGraphCount;
    if (app.m_nPartialCallGraphRecent == viewId) app.m_nPartialCallGraphRecent = -1;
    app.m_mapPartialCallGraph.erase(static_cast<std::uint64_t>(viewId));
}

int SingleRootCount() { return theApp().m_nPartialCallGraphCount; }

int LastMultiNodeView() { return theApp().m_nPartialCallGraphRecent; }

const std::vector<std::uint64_t>* NodeList(int viewId) {
    const auto& map = theApp().m_mapPartialCallGraph;
    auto it = map.find(static_cast<std::uint64_t>(viewId));
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace PartialCallGraphRegistry
