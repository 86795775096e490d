// The process-wide record of the open partial call graph windows, kept on
// the application object (count of single-root windows, the last window of
// several nodes, and each window's nodes), which the call graph view, the
// main frame's commands and the report dialogs read.
#pragma once

#include <cstdint>
#include <vector>

namespace PartialCallGraphRegistry {

// A window took a selection: a root (non-zero) counts the window once, the
// first time, with the root as its node list; without a root the window
// becomes the last one of several nodes and lists `nodeIds`.
void OnSelection(int viewId, std::uint64_t root, const std::vector<std::uint64_t>& nodeIds, bool& registered);

// A window closes: the count drops only for a counted window, the last
// window of several nodes is forgotten only when it is this one.
void OnClose(int viewId, bool registered);

int SingleRootCount();
int LastMultiNodeView();
// Null when the window has no entry.
const std::vector<std::uint64_t>* NodeList(int viewId);

}  // namespace PartialCallGraphRegistry
