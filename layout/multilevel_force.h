// A spring-electrical layout of points over a hierarchy of coarser graphs,
// with the repulsion summed between the cells of a quadtree: its time grows
// with the vertex count, where a grid of cells and a fixed number of rounds
// grew faster than the graph on big call graphs.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace layout {

// Positions for vertices 0..n-1 (edges as pairs of vertices; repeated,
// reversed and self pairs allowed). The scale is the layout's own: callers
// scale it to their edge length. The same input and seed give the same answer.
std::vector<std::pair<double, double>> MultilevelForce(size_t n, std::span<const std::pair<uint32_t, uint32_t>> edges,
                                                       uint32_t seed);
// The same on at most `threads` threads: the answer does not depend on it.
// The one above takes the cores the process may run on.
std::vector<std::pair<double, double>> MultilevelForce(size_t n, std::span<const std::pair<uint32_t, uint32_t>> edges,
                                                       uint32_t seed, unsigned threads);

// One round's repulsion on each point: the sum over the other points of
// their mass times (p - q) / |p - q|^2, far cells taken as one; points on
// one spot push each other a tiny random way drawn from `seed`. On at most
// `threads` threads, with the same answer.
std::vector<std::pair<double, double>> RepulsionField(std::span<const double> x, std::span<const double> y,
                                                      std::span<const double> mass, uint32_t seed, unsigned threads);

}  // namespace layout
