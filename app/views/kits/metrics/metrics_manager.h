// The one counter of size and structure metrics: the project metrics of both
// builds, and calculators for one class, source, function or graph node that
// the metrics, class and graph views call with records of their own. No Qt
// here; the popup half (ShowMetricsPopup) lives in metrics_popup.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CGraphNode;
class CGraphMetricsWnd;
class QWidget;
struct MetricsItem;

// Values of build 1 and build 2 (-1: not available) and a flag byte for each.
struct ProjectMetricsEntry {
    std::int64_t value[2] = {0, 0};
    std::uint8_t flags[2] = {0, 0};
};

template <std::size_t N>
struct MetricsRecord {
    static constexpr std::size_t kSize = N;
    std::array<ProjectMetricsEntry, N> entry{};
    ProjectMetricsEntry& operator[](std::size_t i) { return entry[i]; }
    const ProjectMetricsEntry& operator[](std::size_t i) const { return entry[i]; }
};

constexpr int kProjectMetricsCount = 32;
using ProjectMetrics = MetricsRecord<kProjectMetricsCount>;
// Methods, static methods, fields, static fields, method size, static method
// size, properties, events, executable lines, instructions, bases, derived,
// inheritance depth.
using ClassMetricsValues = MetricsRecord<13>;
// As a class's first ten, then namespaces, structs, enums, classes.
using FileMetricsValues = MetricsRecord<14>;
// Size, executable lines, instructions, callers, callees, relations.
using FunctionMetricsValues = MetricsRecord<6>;
// Member functions, member variables, static functions, static variables,
// properties, events, bases, derived, inheritance depth.
using ClassNodeCounts = MetricsRecord<9>;
// Functions, global variables, static variables, relation-undetected functions.
using FileNodeCounts = MetricsRecord<4>;
// Callers, callees.
using NodeEdgeCounts = MetricsRecord<2>;

class MetricsManager {
public:
    MetricsManager();
    ~MetricsManager();
    MetricsManager(const MetricsManager&) = delete;
    MetricsManager& operator=(const MetricsManager&) = delete;

    // The process-wide manager, made on first use (thread-safe).
    static MetricsManager& get_instance();
    static MetricsManager& get_mutable_instance() { return get_instance(); }

    // Computed on the first call (build 2 too when builds is 2); later calls
    // return the array unchanged. Null only when it cannot be allocated.
    ProjectMetrics* GetAllDataP(int builds);
    // Zeroes and recomputes (build 2 too when builds is 2).
    void Recalculate(int builds);
    // Adds one build's project metrics (build 0 or 1) into zeroed entries.
    void CountProjectMetrics(int build);

    // sourceId 0: every member; else only members of that source.
    void CalcClassMetrics(std::uint64_t classId, ClassMetricsValues& out, int build, std::uint64_t sourceId);
    void CalcFileMetrics(std::uint64_t sourceId, std::uint64_t nameId, FileMetricsValues& out, int build);
    void CalcFunctionMetrics(std::uint64_t functionId, FunctionMetricsValues& out, int build);
    // For a class node of a class graph; with graphMembersOnly only members
    // that are nodes of the class's graph (impact key 0: the call graph's).
    void CountClassMetrics(std::uint64_t classId, ClassNodeCounts& out, int build, std::uint64_t impactKey,
                           bool graphMembersOnly);
    // For a source node of a file graph.
    void CountFileMetrics(const CGraphNode* node, FileNodeCounts& out, int build, std::uint64_t impactKey);
    void CountNodeEdges(const CGraphNode* node, NodeEdgeCounts& out, int build);

    // The metrics popup of a graph view (mode 0 first values, 1 second
    // values of the second list, 2 build 1 against build 2); the slot holds
    // the view's popup, made on the first call. Returns the popup.
    CGraphMetricsWnd* ShowMetricsPopup(CGraphMetricsWnd*& slot, QWidget* view, const std::vector<MetricsItem>* first,
                                       const std::vector<MetricsItem>* second, int mode);

    std::int64_t CountFunctionInstructions(std::uint64_t functionId, int build);
    std::int64_t CountFunctionLines(std::uint64_t functionId, int build);
    void WalkInheritanceDepth(std::uint64_t classId, std::int32_t depth, int build);

    // The depths the last project count of a build left (class id -> depth).
    const std::map<std::uint64_t, std::int32_t>& DepthMap(int build) const { return m_depth[build ? 1 : 0]; }

private:
    std::unique_ptr<ProjectMetrics> m_pData;
    std::map<std::uint64_t, std::int32_t> m_depth[2];
    std::map<std::uint64_t, bool> m_visited;
};

// A project open loads the metrics through here (the registration hands it
// to the project's open).
void LoadProjectMetrics(int builds);
