// What a graph view asks of panes of other view families, as interfaces the
// panes implement: the call graph view's reports reach the report pane and
// the stack path window through these, and its rebuild the impact graphs.
#pragma once

#include <QString>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
struct ZEPNotify_TagCloudSelectParam;

struct StackPathReportParam {
    int kind = 0, pathIndex = 0, rows = 0, columns = 0;
    QString folder;
    bool noPictures = false;
};

// What the stack path window answers and takes (its messages 1295-1297).
class StackPathWindow {
public:
    virtual ~StackPathWindow() = default;
    virtual std::vector<std::vector<std::uint64_t>> StackPaths() = 0;
    virtual int CurrentPath() = 0;
    // Writes the report page of the pictures; false when it was not written.
    virtual bool PicturesWritten(const StackPathReportParam& param) = 0;
};

// A graph window whose view draws the stack path window's paths.
class StackPathWindowHost {
public:
    virtual ~StackPathWindowHost() = default;
    virtual StackPathWindow* LinkedStackPathWindow() const = 0;
    virtual void LinkStackPathWindow(StackPathWindow* window) = 0;
};

// The pane that writes the rest of a whole-graph report beside its pictures.
class GraphReportPane {
public:
    virtual ~GraphReportPane() = default;
    // False when cancelled or not written.
    virtual bool WriteFullReport(const ZEPNotify_TagCloudSelectParam& request, const std::function<bool()>& cancelled) = 0;
    // Reads the page's rows now (any thread), for the next WriteFullReport
    // of the same request to write only.
    virtual void PrepareFullReport(const ZEPNotify_TagCloudSelectParam& request) = 0;
};

// A hidden report pane under parent for the report going to folder; the
// program's registration puts the maker of the pane's family here.
using GraphReportPaneMaker = std::function<std::unique_ptr<GraphReportPane>(QWidget* parent, const QString& folder)>;
void SetGraphReportPaneMaker(GraphReportPaneMaker make);
// Null when no maker is registered.
std::unique_ptr<GraphReportPane> MakeGraphReportPane(QWidget* parent, const QString& folder);

// The partial call graph view as the call graph view asks it.
class PartialCallGraphDisplay {
public:
    virtual ~PartialCallGraphDisplay() = default;
    // The graph pane's display mode; 0 without a graph pane.
    virtual int GetDisplayMode() const = 0;
};

// An impact graph's view, before the call graph view clears its graph.
class ImpactGraphTabRows {
public:
    virtual ~ImpactGraphTabRows() = default;
    // The tabs' rows, before the graph is cleared under them.
    virtual void DropTabRows() = 0;
};
