// vq's layouts: the graph of the request laid out by its kind, positions and
// bends put back into the exchange buffer.
#pragma once

#include <cstddef>

namespace layout {

class LayoutExchangeBuffer;

inline constexpr double kNodeDistance = 50.0;   // box edges within a layer
inline constexpr double kLayerDistance = 80.0;  // between the boxes of two layers

// The force layout's settings for n node records.
struct ForceSettings {
    double unitEdgeLength = 0;  // min(350, n / 3.9 + 20)
    double strength = 0;        // h = n * 0.55 / 1000 + 0.9
    bool largeGraph = false;    // h > 1: strengths and resizing by h, the multilevel layout
};
ForceSettings ForceSettingsFor(size_t nodeRecords);

// Lays the buffer's graph out by its kind (0/3 layered, 1/4 force, 2 layered
// on the given levels, any other none) and fills in positions and bends.
// False when the layout library failed; the nodes then stay at (0, 0).
bool LayOutGraph(LayoutExchangeBuffer& buffer);

}  // namespace layout
