// What views, dialogs and the project's work ask of the main frame. The frame
// lives in the shell, above them; they reach it through this, never its class.
#pragma once

#include <cstdint>
#include <vector>

class CCallGraphTable;
class QString;
class QWidget;
class MainTbl;

class ZepFrameHub {
public:
    virtual ~ZepFrameHub() = default;
    // The frame as the parent of dialogs and the target of messages.
    virtual QWidget* HubWindow() = 0;
    // The call graph table the graph views draw; null before a project.
    virtual CCallGraphTable* GraphStore() const = 0;
    // The listing table of build 1 (0) or 2 (1).
    virtual MainTbl* ListingTable(int i) const = 0;
    // Non-zero while a batch request runs.
    virtual int BatchMode() const = 0;

    virtual void ShowViewWindow(int viewId) = 0;
    virtual void GetDockedViewIds(std::vector<int>& ids) const = 0;
    virtual bool GetViewCaption(int viewId, QString& caption) const = 0;
    // The open partial graph views, found through their MDI children.
    virtual QWidget* FindPartialCallGraphView(std::uint64_t node) = 0;
    virtual int FindPartialCallGraphViewId(std::uint64_t node) = 0;
    virtual int FindPartialClassRelationViewId(std::uint64_t classNode) = 0;
    // The root class of that partial class relation view, 0 when it is none.
    virtual std::uint64_t GetPartialClassRelationRoot(int viewId) = 0;
    // The program view of the active MDI child, or null.
    virtual QWidget* GetActiveMWinView() const = 0;
    // The source-file nodes of a compared pair in build 1 and build 2; 0 for
    // a path the build has no source of.
    virtual void FindSourceFilePair(const QString& path1, const QString& path2, std::uint64_t& node1,
                                    std::uint64_t& node2) const = 0;
};

// The main frame while it exists, else null.
ZepFrameHub* GetFrameHub();
// The frame sets itself when made and clears itself when it goes.
void SetFrameHub(ZepFrameHub* hub);
// The frame's window (dialog parent, message target), or null.
inline QWidget* FrameHubWindow() {
    ZepFrameHub* hub = GetFrameHub();
    return hub ? hub->HubWindow() : nullptr;
}
