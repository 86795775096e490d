// The docked list "スタック消費量" of the whole call graph's top stack paths:
// one row per path (number, stack bytes, function count, names), kept in the
// project folder as "StackUseAll" so that the search need not run again. The
// call graph view asks it through messages 1295-1298 and feeds it with
// notification 55; a selected row goes back to that view as notification 56.
#pragma once

#include "callgraph/whole_program_stack_paths.h"
#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_core.h"
#include "framework/zep_messages.h"
#include "core/zep_view.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class call_stack_path_html;
class StackPathViewLink;
class QLabel;

// What message 1297 carries (owned by the sender).
struct StackUseReportRequest {
    std::int32_t kind = 0;       // 0 all paths, 1 the selected one, 2 each in its own folder
    std::int32_t pathIndex = -1;  // negative: the view's current path
    std::int32_t imageRows = 0;
    std::int32_t imageColumns = 1;
    QString folder;
    bool noImages = false;
    bool failed = false;  // set by the view when the page could not be written
};

class CStackPathView : public ZEPCView, public treelist::TreeListParent, public ZepWndMsgReceiver {
public:
    explicit CStackPathView(QWidget* parent = nullptr);
    ~CStackPathView() override;

    void OnInitialUpdate();
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;
    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) override;
    treelist::LRESULT Notify(treelist::TreeListCore& control, treelist::NMHDR* header) override;

    bool ProjectLoad();
    void ProjectSave();
    void RebuildTree();
    void OnPathSelected();
    // A context menu command: the copies and the three report kinds.
    void OnMenuCommand(int command);
    QString CellText(std::size_t index, int column) const;

    // Dialog 463 of the report commands: parent, from this view, report kind.
    std::function<void(QWidget*, bool, int)> reportDialog;

    treelist::CTreeListCtrl tree;
    std::vector<CallStackPath> paths;
    std::map<std::uint32_t, std::size_t> itemMap;
    int currentPath = 0;
    int mostNames = 0;
    bool loaded = false;
    std::unique_ptr<call_stack_path_html> writer;
    // How the search that made the list ended, kept with the project beside
    // StackUseAll; the note says whether it stopped at its bound, and why
    // (empty when it finished).
    StackSearchOutcome searchOutcome;
    QString searchNote;
    // Lists received with notification 55 (searched or answered from the held ones).
    int listsReceived = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WriteFullReport(StackUseReportRequest& request);
    QString RowCopyText(bool wholeRow) const;
    // Points the call graph view's stack path window at this view.
    void LinkCallGraphView();
    void ShowSearchNote();
    std::unique_ptr<StackPathViewLink> link_;
    QLabel* note_ = nullptr;
    // Each path's whole chain, every function with the bytes it adds.
    std::vector<QString> chainTexts_;
    bool initialised_ = false;
    bool listKnown_ = false;  // set by 55 or read from the project: worth saving
};
