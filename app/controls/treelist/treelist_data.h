// Records of the tree-list control: the per-control data, the item record
// kept in the item store, the heap cell record and the column record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "controls/treelist/memmapped_array.h"
#include "controls/treelist/treelist_defs.h"

namespace treelist {

#pragma pack(push, 1)
// 62 bytes; the user-data bytes follow in the same store record.
struct BaseItem {
    int64_t lParam;
    WCHAR* text;
    uint16_t state;
    uint16_t level;
    int16_t image;
    int16_t selectedImage;
    uint32_t row;  // row index + 1, 0 while not in a row
    uint32_t firstChild;
    uint32_t lastChild;
    uint32_t prevSibling;
    uint32_t nextSibling;
    uint32_t parent;
    uint16_t textLength;
    uint8_t callback;  // kCbText, kCbImage, kCbSelImage, kCbChildren
    uint8_t mark;      // kMark*
    uint32_t textColor;
    uint32_t bkColor;
    uint16_t textWidth;
};

// One cell of columns 1 to 31, 26 bytes on the heap.
struct ExtraItem {
    WCHAR* text;
    uint16_t textLength;
    uint8_t callback;
    uint8_t mark;
    uint32_t textColor;
    uint32_t bkColor;
    uint16_t state;
    int16_t image;
    int16_t textWidth;
};
#pragma pack(pop)
static_assert(sizeof(BaseItem) == 62);
static_assert(sizeof(ExtraItem) == 26);

template <> struct MemMapLabel<BaseItem> { static constexpr const char* value = "struct BaseItem"; };
template <> struct MemMapLabel<BaseItem*> { static constexpr const char* value = "struct BaseItem *"; };
template <> struct MemMapLabel<ExtraItem*> { static constexpr const char* value = "struct ExtraItem *"; };

enum : uint8_t {
    kCbText = 0x01,
    kCbImage = 0x02,
    kCbSelImage = 0x20,
    kCbChildren = 0x40,

    kMarkChildrenFollow = 0x01,
    kMarkButton = 0x02,
    kMarkImage = 0x04,
    kMarkTracking = 0x08,
    kMarkTextColor = 0x10,
    kMarkBkColor = 0x20,
    kMarkHot = 0x40,
    kMarkParentText = 0x80,
};

struct TreeListColumn {
    void* choices = nullptr;
    int32_t firstChoiceImage = -1;
    int16_t share = 0;
    int16_t width = 0;
    int16_t minWidth = 0;
    int16_t rememberedWidth = 0;
    uint8_t hasMinimum = 0;
    uint8_t weight = 0;
    uint8_t rightNeighbour = 0;
    uint8_t position = 0;
    uint8_t alignment = 0;  // 0 left, 1 centre, 2 right
    uint8_t editMode = 0;
    uint8_t editFlags = 0;
    uint8_t choiceCount = 0;
    uint8_t choiceSeparator = 0;
    uint8_t fixed = 0;
};

// Headless model of the header control: what the control gives it and reads
// back. The widget mirrors it on a real header.
struct HeaderItem {
    int32_t width = 0;
    int32_t fmt = 0;
    int32_t image = -1;
    std::u16string text;
};

class TreeListParent;
class TreeListHost;

struct TreeListData {
    TreeListData();
    ~TreeListData();

    TreeListCore* window = nullptr;
    TreeListParent* parent = nullptr;
    TreeListHost* host = nullptr;
    uint64_t controlId = 0;

    std::recursive_mutex lock;
    int lockDepth = 0;

    HIMAGELIST stateImages = 0, normalImages = 0, columnCheckImages = 0, cellImages = 0, headerImages = 0;
    bool stateImagesBuilt = false, columnCheckImagesBuilt = false, cellImagesSeparate = false;
    int32_t stateImageWidth = 0, stateImageHeight = 0;
    int32_t checkImageWidth = 0, checkImageHeight = 0;
    int32_t normalImageWidth = 0, normalImageHeight = 0;
    int32_t cellImageWidth = 0, cellImageHeight = 0;
    uintptr_t font = 0, boldFont = 0, measuredFont = 0;
    bool hasEditor = false, hasTooltip = false, hasHeader = false;

    std::array<COLORREF, 16> colors{};
    std::array<uint8_t, 16> colorSetByUser{};

    MemMappedArray<BaseItem> itemStore;
    MemMappedArray<BaseItem*> itemTableStore;
    MemMappedArray<uint32_t> rowStore;
    std::array<std::unique_ptr<MemMappedArray<ExtraItem*>>, 31> cellStores;

    int32_t fontHeight = 0, fontAscent = 0, fontPitch = 0;
    uint32_t rowHeight = 0;
    int32_t weightSum = 0, proportionalTotal = 0, fixedTotal = 0;
    uint32_t indent = 19, buttonOffset = 7;
    int32_t expandedImageOffset = 1;
    int32_t contentWidth = 0;
    uint32_t rowCount = 0;
    uint32_t* rowTable = nullptr;
    BaseItem** itemTable = nullptr;
    std::array<ExtraItem**, 31> cellTables{};
    uint32_t itemCapacity = 0, itemCount = 0, lastItem = 0;
    uint32_t userDataSize = 0;
    uint32_t firstRoot = 0, lastRoot = 0;
    uint32_t checkedItem = 0;
    int32_t hOffset = 0;
    uint32_t firstRow = 0;
    uint32_t clientWidth = 0, clientHeight = 0;
    uint32_t style = 0, exStyle = 0;
    uint32_t headerHeight = 0;
    uint32_t rowsOnScreen = 0, wholeRows = 0;
    uint32_t columnCount = 0, proportionalColumns = 0, selectedCount = 0;
    uint32_t caretItem = 0, caretColumn = 0;
    uint32_t hotItem = 0, hotColumn = 0;
    uint32_t editItem = 0, editColumn = 0;
    uint32_t lastHRange[2] = {0xFFFF, 0xFFFF}, lastVRange[2] = {0xFFFF, 0xFFFF};
    uint32_t trackItem = 0, trackColumn = 0;
    uint32_t insertMarkItem = 0;
    uint32_t fixedColumns = 0;
    uint32_t maxHeaderLineBreaks = 0;

    std::set<uint32_t> textCache;
    WCHAR textBuffers[2][260]{};
    std::array<TreeListColumn, kMaxColumns> columns{};
    std::array<int32_t, kMaxColumns + 1> columnEdges{};
    std::array<uint8_t, kMaxColumns> columnOrder{};
    std::array<HeaderItem, kMaxColumns> header{};

    bool rowHeightExplicit = false;
    bool sortRunning = false;
    bool linesAtRoot = false;
    bool enabled = true;
    bool hasFocus = false;
    bool tablesDropped = false;

    // Drag detection of the mouse handling: bit 0 left, bit 1 right.
    uint32_t buttonsDown = 0;
    uint32_t dragItem = 0, dragColumn = 0;
    POINT lastMouse;
    // Keyboard and mouse: the fixed end of a Shift range; a left press on a
    // selected item that acts at the release; a click on the caret cell that
    // edits at the release; a Ctrl+click whose anchor the next Shift uses.
    uint32_t selectionAnchor = 0;
    bool pendingPress = false, editOnRelease = false, anchorPending = false;
    // The parent answered the last TVN_KEYDOWN nonzero: the next character does not search.
    bool suppressNextChar = false;
    uint32_t releaseItem = 0, releaseColumn = 0;

    // Open fills (BeginFill) and what they put off: the vertical range, the repaint.
    uint32_t fillDepth = 0;
    bool fillRangePending = false, fillRepaintPending = false;

    // Store maintenance runs (flushes) since creation; read by tests.
    uint32_t storeMaintenanceRuns = 0;
    // The last item number at the previous maintenance run of a fill.
    uint32_t maintainedItem = 0;
};

// Lock helpers: every handler takes the lock; notifications release it fully.
class TreeListLock {
public:
    explicit TreeListLock(TreeListData* d) : d_(d) {
        d_->lock.lock();
        ++d_->lockDepth;
    }
    ~TreeListLock() {
        --d_->lockDepth;
        d_->lock.unlock();
    }
    TreeListLock(const TreeListLock&) = delete;
    TreeListLock& operator=(const TreeListLock&) = delete;

private:
    TreeListData* d_;
};

// Item n, or null when the number is out of range, free, or the tables were
// dropped after a memory failure.
inline BaseItem* Item(TreeListData* d, uint64_t n) {
    if (n == 0 || n > d->itemCapacity || !d->itemTable) return nullptr;
    return d->itemTable[n];
}

// Cell of column c ≥ 1, or null when missing.
inline ExtraItem* Cell(TreeListData* d, uint32_t n, uint32_t c) {
    if (c == 0 || c >= 32 || !d->cellTables[c - 1] || n > d->itemCapacity) return nullptr;
    return d->cellTables[c - 1][n];
}

}  // namespace treelist
