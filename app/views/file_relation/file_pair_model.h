// The model of the self-drawn file pair pane: two columns, one per source
// file of a pair, each a list of the file's symbols, and the marks that join
// related rows of the two columns. Row order, layout, hit tests, marking,
// stepping, dragging and the context menu's state are plain operations on
// it, so that the pane's widget only forwards events and paints.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "views/kits/panes/file_pair_relation_list.h"
#include "views/kits/menus/menu.h"

class CCallGraphTable;
class CGraphAttribute;
class CGraphNode;
struct ZEPNotify_FileRelationSelectParam;

// A pair as the relation lists select it (notification 67): the pair key,
// the two file keys and source-file name ids, the pair's ".fgl2" path, the
// current file (side flag: 0 the first), the source column (balance flag),
// the incoming and outgoing totals, the sending list (its FilePairRelationList,
// or none), the incoming-mode default, and the refresh flag (zero: a new pair).
struct FilePairSelection {
    std::uint64_t pairKey = 0;
    std::uint64_t fileKey[2] = {};
    std::uint64_t fileNodeId[2] = {};
    QString pairText;
    int currentColumn = 0;
    int sourceColumn = 0;
    int incomingCount = 0, outgoingCount = 0;
    QString filePath[2];
    bool incomingDefault = true;
    FilePairRelationList* relationList = nullptr;
    bool repeated = false;

    static FilePairSelection From(const ZEPNotify_FileRelationSelectParam& p);
    ZEPNotify_FileRelationSelectParam ToPayload() const;
};

// Measures a row's name wrapped to a width; none when no layout can be made.
class RowTextMeasurer {
public:
    virtual ~RowTextMeasurer() = default;
    virtual std::optional<float> TextHeight(const QString& text, float maxWidth) = 0;
};
// 12 px condensed text as the pane draws it.
std::unique_ptr<RowTextMeasurer> MakeFontRowMeasurer();

class FilePairModel {
public:
    static constexpr std::uint32_t kMarked = 0x400;
    static constexpr int kHeaderBand = 24;
    static constexpr int kColumnGap = 150;
    static constexpr int kIconCellWidth = 32;

    FilePairModel();
    ~FilePairModel();

    // ---- the pair ----
    FilePairSelection selection;
    bool incoming = true;       // relations from the other file into the current one
    bool fileNamesOnly = true;  // headers without folders
    // Rebuilds both columns from the table's graphs of the selection's pair;
    // the rows' icon cells from the symbols' kinds. False when a graph could
    // not be made (that slot stays null).
    bool Build(CCallGraphTable& table);
    // The same from graphs a caller made: the pair graph (one node per file,
    // keyed by file key) and each file's graph (key = pair key + file key).
    bool BuildFrom(CCallGraphTable& table, const CGraphAttribute& pairGraph, const std::function<const CGraphAttribute*(std::uint64_t)>& fileGraph);
    // The rows' icon cells from their symbols' kinds.
    void AssignRowIcons(CCallGraphTable& table);
    bool loaded() const { return pairGraph != nullptr; }

    std::unique_ptr<CGraphAttribute> pairGraph;
    std::unique_ptr<CGraphAttribute> columns[2];
    // The relations between the columns stored in each column graph, with
    // their rows, found once per build (the drawing needs no look-ups).
    struct Relation {
        const CGraphNode* source;
        const CGraphNode* target;
        int sourceColumn, targetColumn;
        std::uint32_t kinds;
    };
    std::vector<Relation> relations[2];
    std::uint64_t columnKey[2] = {};  // the column graphs' own keys (pair key + file key)
    std::uint64_t columnFileKey[2] = {};
    std::uint64_t currentFileKey = 0;
    std::vector<CGraphNode*> rows[2];
    std::vector<CGraphNode*> highlights[2];
    CGraphNode* current[2] = {};
    int activeColumn = 0;
    bool movedRows = false;
    std::map<const CGraphNode*, int> iconIndex;
    // The row's display name (tests give names without a symbol library).
    std::function<QString(const CGraphNode&)> nameOf;
    QString NameOf(const CGraphNode& n) const;

    // ---- column of a row, relations ----
    int ColumnOf(const CGraphNode* row) const;
    int CurrentColumn() const { return selection.currentColumn == 0 ? 0 : 1; }
    // s (other column) is at the end of one of r's links in the shown direction.
    bool Related(const CGraphNode* r, int column, const CGraphNode* s) const;
    CGraphNode* ColumnBoxOf(int column) const;

    // ---- order, layout, hit tests ----
    void SortRelationItems();
    float canvasWidth = 0, canvasHeight = 0;
    // Canvas width from the client width (client width - 1).
    void SetClientWidth(int clientWidth) { canvasWidth = static_cast<float>(clientWidth - 1); }
    void LayoutNodeColumns(RowTextMeasurer& measure);
    // Canvas point; the column box (none outside both) and the row.
    CGraphNode* HitTestRow(int px, int py, CGraphNode** box, bool strictTop) const;

    // ---- marks ----
    void ClearSelection();
    void Mark(CGraphNode* row, int column);
    void Unmark(CGraphNode* row, int column);
    // A press on a row; true when the marks changed and the frame is told.
    bool PressRow(CGraphNode* row, bool shift);
    // Up (backward) and Down (forward) among the rows related to column k's current row.
    bool StepRelatedRow(int k, bool forward);
    // A drop of the dragged row, already moved to its new y (canvas).
    void DropRow(CGraphNode* drag, RowTextMeasurer& measure);
    // The file of the column box becomes current; false when it was.
    bool MakeBoxCurrent(const CGraphNode* box);
    bool SelectFocusNode(std::uint64_t fileKey);

    // Told after every change of the marks or of the current file.
    std::function<void()> onSync;
    void Sync() const {
        if (onSync) onSync();
    }

    // ---- the header of a column box ----
    QString HeaderText(const CGraphNode& box) const;
};

// The context menu of the pane (menu 501) from what lies under the pointer.
struct FilePairMenuInput {
    const CGraphNode* row = nullptr;
    int rowColumn = 0;
    int markedInColumn = 0;      // marked rows of the row's column
    bool rowMarked = false;
    std::uint64_t rowSymbolId = 0;  // build 2's id when present, else build 1's
    bool boxIsSource = false;    // the column box names a source file of the builds
    int applicationMode = 1;
    bool movedRows = false;
};
std::vector<MenuEntry> PrepareFilePairMenu(const FilePairMenuInput& in);

// Ids the list jumps send (notification 69) and their build flag.
struct FilePairJump {
    int observer = 0;
    bool build1 = true;
    std::vector<std::uint64_t> ids;
};
// Flag false for the kinds only build 2 has (4, 5, 17); nothing for id 0.
std::optional<FilePairJump> JumpToListOf(int observer, std::uint64_t symbolId, int kind);
// The row's id, then the file node's id (build 1) or the name id of build 2's source.
std::optional<FilePairJump> JumpToSourceListOf(const FilePairModel& m, const CGraphNode& row,
                                               const std::function<std::uint64_t(std::uint64_t)>& build2SourceNameId);
