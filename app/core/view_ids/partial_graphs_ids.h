// The ids of one view family, named once: document template, hub observer,
// icon, and the frame's show command (it toggles the view of the same id).
#pragma once

namespace partial_graphs_ids {

// A partial call graph window gets a fresh observer id when it opens.
inline constexpr unsigned kPartialCallGraphTemplate = 423;
inline constexpr unsigned kPartialCallGraphIcon = 423;

inline constexpr int kImpactGraphObserver = 32879;
inline constexpr unsigned kImpactGraphIcon = 404;
inline constexpr unsigned kShowImpactGraph = kImpactGraphObserver;

}  // namespace partial_graphs_ids
