/*
 * Runs the control behind a message interface: Send catches memory failures and hands each message
 * to Dispatch, which mostly takes the control's lock and calls a TreeList function on the shared
 * TreeListData. Items, rows and cells live in memory-mapped stores, and the raw table pointers
 * into them have to be renewed whenever a store is remade. Calls to the parent release the lock,
 * so item pointers from before such a call may be stale. After a failed allocation the tables are
 * dropped and lookups find nothing. Linked panes sit in one global table with a mutex of its own.
 */
#include "controls/treelist/treelist_core.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "controls/treelist/treelist_internal.h"
#include "logging/log.h"

namespace treelist {

namespace {

// One slot joins two panes. The pointers do not own the panes, so a pane being destroyed has to
// take itself out of the table. With secondActive false the first pane is the active one, which is
// also the state of a new slot.
struct PairLink {
    TreeListCore* tipOwner = nullptr;
    TreeListCore* first = nullptr;
    TreeListCore* second = nullptr;
    bool synchronised = false;
    bool secondActive = false;
};
// Guards g_pairs for all controls at once. It is not recursive: code that holds it must not call
// the TreeListGetPartner family, which locks it again.
std::mutex g_pairMutex;
// Slot numbers arrive inside messages and are checked against 21 before use.
PairLink g_pairs[21];

// Colours are 0x00BBGGRR, so shift 0 is red and shift 16 blue: Channel(0xD77800, 8) is 0x78.
uint8_t Channel(COLORREF c, int shift) { return static_cast<uint8_t>(c >> shift); }
COLORREF MakeColor(uint32_t r, uint32_t g, uint32_t b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

// A channel below 16 is left as it is, because the unsigned subtraction would wrap round: 0xFF
// becomes 0xEF, but 0x0A stays 0x0A.
COLORREF Darken(COLORREF c) {
    uint32_t ch[3];
    for (int i = 0; i < 3; ++i) {
        ch[i] = Channel(c, 8 * i);
        if (ch[i] >= 16) ch[i] -= 16;
    }
    return MakeColor(ch[0], ch[1], ch[2]);
}

// 7/8 of a + 1/8 of b per channel, each channel shifted right 3 bits first.
COLORREF MixEighth(COLORREF a, COLORREF b) {
    // Shifting first keeps the sum within a byte, at most 31 * 8 = 248, but loses the low bits:
    // white mixed with white gives 0xF8F8F8. White with the highlight 0xD77800 gives 0xF3E8D9.
    uint32_t ch[3];
    for (int i = 0; i < 3; ++i) ch[i] = (Channel(a, 8 * i) >> 3) * 7 + (Channel(b, 8 * i) >> 3);
    return MakeColor(ch[0], ch[1], ch[2]);
}

// Halving before adding gives at most 254, so no carry is cut off: 0xC8 and 0xFF make 100 + 127 =
// 227.
COLORREF MixHalf(COLORREF a, COLORREF b) {
    uint32_t ch[3];
    for (int i = 0; i < 3; ++i) ch[i] = (Channel(a, 8 * i) >> 1) + (Channel(b, 8 * i) >> 1);
    return MakeColor(ch[0], ch[1], ch[2]);
}

}  // namespace

// These fixed values serve the TreeListHost that the constructor creates when it is given none.
// They are COLORREF values, so 0xD77800 is a blue with no red in it.
COLORREF TreeListHost::GetSysColor(SysColor color) {
    switch (color) {
    case kColorWindow: return 0xFFFFFF;
    case kColorWindowText: return 0x000000;
    case kColorBtnFace: return 0xF0F0F0;
    case kColorBtnShadow: return 0xA0A0A0;
    case kColorHighlight: return 0xD77800;
    case kColorInfoBk: return 0xE1FFFF;
    case kColorScrollBar: return 0xC8C8C8;
    }
    return 0;
}

// The store objects exist from the start, one per further column, because flushing and growing
// reach them through cellStores[column - 1] without a null check. Whether a store has a mapping is
// a separate question, asked with Mapped().
TreeListData::TreeListData() {
    for (auto& s : cellStores) s = std::make_unique<MemMappedArray<ExtraItem*>>();
}

TreeListData::~TreeListData() = default;

namespace {

// The parent is called with the control's lock released.
template <class Call>
LRESULT CallParent(TreeListData* d, NMHDR& header, int32_t code, Call call) {
    header.hwndFrom = d->window;
    header.idFrom = d->controlId;
    header.code = code;
    // Without a parent the answer is 0, the same as from a parent that does not care, and the lock
    // is left alone.
    if (!d->parent) return 0;
    // The lock may be held several levels deep, and one unlock would not free it. The levels are
    // given back and then taken again in the same number, so that the TreeListLock objects further
    // up still match. While the parent runs it may send messages that delete items or move the
    // stores, so callers should look items up again afterwards.
    int depth = d->lockDepth;
    for (int i = 0; i < depth; ++i) d->lock.unlock();
    d->lockDepth = 0;
    LRESULT result = call(*d->parent);
    for (int i = 0; i < depth; ++i) d->lock.lock();
    d->lockDepth = depth;
    return result;
}

}  // namespace

// The header must be the start of its notification structure, since the parent receives just this
// pointer and casts it according to the code. The sender fields and the code are filled in by
// CallParent.
LRESULT SendNotify(TreeListData* d, NMHDR* header, int32_t code) {
    return CallParent(d, *header, code, [&](TreeListParent& p) { return p.Notify(*d->window, header); });
}

LRESULT SendItemInfo(TreeListData* d, NMTVDISPINFOW& info) {
    return CallParent(d, info.hdr, TVN_GETDISPINFOW, [&](TreeListParent& p) { return p.ItemInfo(*d->window, info); });
}

void LogMemoryException(const char* function, int line) {
    WriteLog("CMemoryException at func[%s] line[%d]", function, line);
}

// At(0) maps the first part of a store and throws when that fails. Entry 0 of the item table stays
// null because handles start at 1, so handle 0 finds no item.
bool MapItemStores(TreeListData* d) {
    try {
        d->itemStore.At(0);
        d->itemTable = d->itemTableStore.At(0);
        d->rowTable = d->rowStore.At(0);
        d->itemTable[0] = nullptr;
        d->rowTable[0] = 0;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Used after a failed allocation. The stores themselves stay as they are, so the destructor can
// still free the texts and cells through them. ResetItemStorage refuses to work once tablesDropped
// is set.
void DropTables(TreeListData* d) {
    d->itemTable = nullptr;
    d->rowTable = nullptr;
    d->cellTables.fill(nullptr);
    d->tablesDropped = true;
    d->rowCount = 0;
}

namespace {

// fromItem 0: the whole views; else from that item's record on.
void FlushStores(TreeListData* d, uint32_t fromItem) {
    // The range has to cover records, stored at item - 1, as well as table entries, stored at the
    // item number. From item 5 to 9 the count is 5, and FlushRecent(4, 6) takes in records 4 to 8
    // and entries 5 to 9.
    const size_t count = size_t(d->lastItem) + 1 - fromItem;
    auto flush = [&](MemMappedFile& store) {
        if (fromItem) store.FlushRecent(fromItem - 1, count + 1);
        else store.Flush();
    };
    flush(d->itemStore);
    flush(d->itemTableStore);
    flush(d->rowStore);
    // Column 0 has no cell store, as its text hangs on the item's record; column c uses store c -
    // 1.
    for (uint32_t c = 1; c < d->columnCount && c < 32; ++c) flush(*d->cellStores[c - 1]);
    ++d->storeMaintenanceRuns;
}

}  // namespace

void FlushItemStores(TreeListData* d) { FlushStores(d, 0); }

void StoreMaintenance(TreeListData* d) {
    d->host->KillTimer(kTimerStoreMaintenance);
    // During a fill the records up to the previous run went cold then.
    const uint32_t from = d->maintainedItem && d->maintainedItem <= d->lastItem ? d->maintainedItem : 0;
    FlushStores(d, from);
    // The next run starts here: after 1000 items it begins at item 1000 when there are 1800. If
    // the last item has dropped below the mark, or the mark is 0, the whole stores are flushed.
    d->maintainedItem = d->lastItem;
    d->host->SetTimer(kTimerStoreMaintenance, 1500);
}

// The column must be at least 1. At(0) would map a store that has no mapping yet, so such a column
// gets a null table instead.
void RefreshCellTable(TreeListData* d, uint32_t column) {
    auto& store = *d->cellStores[column - 1];
    d->cellTables[column - 1] = store.Mapped() ? store.At(0) : nullptr;
}

// Brings the other stores up to the capacity the item store has already reached, then renews the
// raw pointers into them. It has to run after the item store has been remade and before an item is
// looked up, since the old table entries point into the former mapping.
void GrowTables(TreeListData* d) {
    uint32_t capacity = static_cast<uint32_t>(d->itemStore.Capacity());
    d->host->KillTimer(kTimerStoreMaintenance);
    // The item table needs one entry more than there are records, because entry 0 is unused. The
    // creating call is given the highest index: for 1000 records that is 1000 here and 999 for the
    // rows.
    if (d->itemTableStore.Capacity() < size_t(capacity) + 1) d->itemTableStore.CreateMemMappedFile(capacity, false);
    if (d->rowStore.Capacity() < capacity) d->rowStore.CreateMemMappedFile(capacity - 1, false);
    d->itemTable = d->itemTableStore.At(0);
    d->rowTable = d->rowStore.At(0);
    // The item store moved: point the live entries at their new records.
    for (uint32_t n = 1; n <= d->lastItem && n <= d->itemCapacity; ++n) {
        // Null entries belong to handles without an item and must stay null. Item 7 has record 6.
        // The loop is bounded by itemCapacity, which still holds the old capacity and is therefore
        // updated last.
        if (d->itemTable[n]) d->itemTable[n] = d->itemStore.At(n - 1);
    }
    for (uint32_t c = 1; c < d->columnCount; ++c) {
        auto& store = *d->cellStores[c - 1];
        if (store.Capacity() < size_t(capacity) + 1) store.CreateMemMappedFile(capacity, false);
        RefreshCellTable(d, c);
    }
    d->itemTableStore.Flush();
    // The timer was stopped at the top, so its full interval starts again after the rebuild.
    d->host->SetTimer(kTimerStoreMaintenance, 1500);
    d->itemCapacity = capacity;
}

// Fills the 16 colour slots from the host's colours, leaving those the user has set. The order
// matters: slots 8, 9 and 13 are mixed from slots 1 and 2, so they follow a user's row colours
// too. It can be run again at will, as it does after a system colour change.
void TreeListUpdateColors(TreeListData* d) {
    TreeListHost* h = d->host;
    COLORREF window = h->GetSysColor(TreeListHost::kColorWindow);
    COLORREF text = h->GetSysColor(TreeListHost::kColorWindowText);
    COLORREF highlight = h->GetSysColor(TreeListHost::kColorHighlight);
    // A slot set by the user is skipped, but later slots still read its value from the array.
    auto set = [d](int slot, COLORREF value) {
        if (!d->colorSetByUser[slot]) d->colors[slot] = value;
    };
    set(0, window);
    set(2, 0xF2FCEB);
    {
        // Slot 1 is normally the window colour. If that lies closer than 8 to slot 2, the two row
        // colours could hardly be told apart, so slot 1 becomes slot 2 with 8 less blue: 0xF2FCEB
        // gives 0xEAFCEB. For white the squared distance is 400 + 9 + 169 = 578, and white stays.
        // Blue below 8 wraps round, 4 becoming 252.
        COLORREF s2 = d->colors[2];
        int dr = Channel(window, 0) - Channel(s2, 0);
        int dg = Channel(window, 8) - Channel(s2, 8);
        int db = Channel(window, 16) - Channel(s2, 16);
        COLORREF s1 = window;
        if (dr * dr + dg * dg + db * db < 64) {
            s1 = (s2 & 0x00FFFF) | (static_cast<uint32_t>(static_cast<uint8_t>(Channel(s2, 16) - 8)) << 16);
        }
        set(1, s1);
    }
    set(3, h->GetSysColor(TreeListHost::kColorBtnFace));
    set(4, text);
    set(5, text);
    set(6, h->GetSysColor(TreeListHost::kColorBtnShadow));
    set(7, text ^ 0xFF0000);
    set(8, MixEighth(d->colors[1], highlight));
    set(9, MixEighth(d->colors[2], highlight));
    set(10, h->GetSysColor(TreeListHost::kColorInfoBk));
    set(11, window);
    set(12, Darken(window));
    set(13, Darken(d->colors[1]));
    set(14, Darken(window));
    set(15, MixHalf(h->GetSysColor(TreeListHost::kColorScrollBar), window));
}

TreeListCore::TreeListCore(TreeListParent* parent, TreeListHost* host, uint32_t style, uint64_t controlId)
    : data_(std::make_unique<TreeListData>()) {
    // A host passed in stays the caller's and must outlive the control, whose destructor still
    // calls it. Without one the control creates and owns a plain TreeListHost.
    if (!host) {
        ownHost_ = std::make_unique<TreeListHost>();
        host = ownHost_.get();
    }
    TreeListData* d = data_.get();
    d->window = this;
    d->parent = parent;
    d->host = host;
    d->controlId = controlId;
    // On failure the constructor returns early and created_ is not set, which is the sign that the
    // control cannot be used.
    if (!MapItemStores(d)) {
        LogMemoryException("TreeListProc", __LINE__);
        return;
    }
    d->style = style;
    d->enabled = !(style & WS_DISABLED);
    d->columnOrder[0] = 0;
    d->columnOrder[1] = 1;
    // Lines at the root need TVS_LINESATROOT together with buttons or lines; the root style by
    // itself has no effect. SetStyle repeats this rule.
    d->linesAtRoot = (style & (TVS_HASBUTTONS | TVS_HASLINES)) && (style & TVS_LINESATROOT);
    d->hasTooltip = !(style & TVS_NOTOOLTIPS);
    // Each step builds on the one before: the row height on the font, the scroll range on the row
    // height.
    TreeListUpdateFontMetrics(d);
    TreeListUpdateRowHeight(d);
    TreeListUpdateColors(d);
    TreeListUpdateVScroll(d);
    if (style & TVS_CHECKBOXES) {
        // The value 1 stands for the control's own check box pictures. stateImagesBuilt tells them
        // from a list the caller has set, so that SetStyle removes just its own. The row height is
        // worked out again because the 16 px pictures may need more room.
        d->stateImages = 1;
        d->stateImagesBuilt = true;
        d->stateImageWidth = d->stateImageHeight = 16;
        TreeListUpdateRowHeight(d);
    }
    created_ = true;
}

// Takes the pane out of the pair table, stops the timer and then frees what the items own. The
// parent is not told about the items. The order keeps partners and the maintenance timer away from
// data that is about to go.
TreeListCore::~TreeListCore() {
    TreeListData* d = data_.get();
    {
        // A destroyed pane must not be found as anyone's partner.
        std::lock_guard<std::mutex> guard(g_pairMutex);
        for (PairLink& link : g_pairs) {
            if (link.first == this) link.first = nullptr;
            if (link.second == this) link.second = nullptr;
            if (link.tipOwner == this) link.tipOwner = nullptr;
        }
    }
    d->host->KillTimer(kTimerStoreMaintenance);
    {
        TreeListLock lock(d);
        // The whole tree goes at once, without notifications: free the heap
        // texts and cells straight from the stores (this also works after a
        // memory failure dropped the tables); the stores delete their files.
        size_t recordSize = d->itemStore.RecordSize();
        auto* records = static_cast<char*>(d->itemStore.Base());
        for (size_t i = 0; records && i < d->lastItem && i < d->itemStore.Capacity(); ++i) {
            auto* rec = reinterpret_cast<BaseItem*>(records + i * recordSize);
            delete[] static_cast<WCHAR*>(rec->text);
            rec->text = nullptr;
        }
        for (uint32_t c = 1; c < d->columnCount && c < 32; ++c) {
            auto& store = *d->cellStores[c - 1];
            auto** cells = static_cast<ExtraItem**>(store.Base());
            // This table is indexed by the item itself, so the loop runs over the whole capacity
            // instead of stopping at lastItem - 1. Both the cell and its text are separate heap
            // blocks.
            for (size_t i = 0; cells && i < store.Capacity(); ++i) {
                if (!cells[i]) continue;
                delete[] static_cast<WCHAR*>(cells[i]->text);
                delete cells[i];
                cells[i] = nullptr;
            }
        }
        d->columnCount = 0;
        d->textCache.clear();
    }
    // The mutex was free since the first pass, so a TLM_LINKPANE message may have entered this
    // pane again, as a tip owner for instance.
    std::lock_guard<std::mutex> guard(g_pairMutex);
    for (auto& p : g_pairs) {
        if (p.first == this) p.first = nullptr;
        if (p.second == this) p.second = nullptr;
        if (p.tipOwner == this) p.tipOwner = nullptr;
    }
    // The stores delete their files with the record.
}

// Compares the old and new style and redoes just what the changed bits touch. Setting the same
// style again therefore costs nothing and repaints nothing.
void TreeListCore::SetStyle(uint32_t style) {
    TreeListData* d = data_.get();
    TreeListLock lock(d);
    uint32_t changed = d->style ^ style;
    d->style = style;
    if (changed & (TVS_CHECKBOXES | TVS_NONEVENHEIGHT)) {
        // Check box pictures are built only if there is no state image list, so one set by the
        // caller stays in use. Turning the style off removes the pictures only when they were
        // built here.
        if ((style & TVS_CHECKBOXES) && !d->stateImages) {
            d->stateImages = 1;
            d->stateImagesBuilt = true;
            d->stateImageWidth = d->stateImageHeight = 16;
        } else if (!(style & TVS_CHECKBOXES) && d->stateImagesBuilt) {
            d->stateImages = 0;
            d->stateImagesBuilt = false;
            d->stateImageWidth = d->stateImageHeight = 0;
        }
        TreeListUpdateRowHeight(d);
        TreeListUpdateVScroll(d);
    }
    if (changed & 0x0347) {
        d->linesAtRoot = (style & (TVS_HASBUTTONS | TVS_HASLINES)) && (style & TVS_LINESATROOT);
        TreeListInvalidateRows(d);
    }
    if (changed & TVS_NOSCROLL) {
        d->lastHRange[0] = d->lastVRange[0] = 0xFFFF;
        TreeListUpdateHScroll(d);
        TreeListUpdateVScroll(d);
    }
    if (changed & TVS_NOTOOLTIPS) d->hasTooltip = !(style & TVS_NOTOOLTIPS);
    // The enabled flag mirrors WS_DISABLED. WM_ENABLE comes through here as well, by flipping that
    // bit, so the two cannot drift apart.
    if (changed & WS_DISABLED) {
        d->enabled = !(style & WS_DISABLED);
        TreeListInvalidateRows(d);
    }
}

void TreeListCore::OnTimer(uint32_t id) {
    TreeListData* d = data_.get();
    if (id != kTimerStoreMaintenance) return;
    d->host->KillTimer(kTimerStoreMaintenance);
    // The timer does not wait for a thread that is busy with the control; this run is dropped and
    // the next one comes 1500 ms later. The depth is counted by hand because no TreeListLock is
    // used here, and CallParent relies on that count.
    if (d->lock.try_lock()) {
        ++d->lockDepth;
        FlushItemStores(d);
        --d->lockDepth;
        d->lock.unlock();
    }
    d->host->SetTimer(kTimerStoreMaintenance, 1500);
}

// Does the same as TVM_INSERTITEMW but without going through Send, so a bad_alloc that leaves
// TreeListInsertItem reaches the caller.
LRESULT TreeListCore::InsertItemLocked(const TVINSERTSTRUCTW& insert) {
    TreeListLock lock(data_.get());
    return TreeListInsertItem(data_.get(), &insert);
}

// Fills may be nested. Scroll range and repaint requests can be left pending while the depth is
// above 0, and EndFill carries them out once.
void TreeListCore::BeginFill() {
    TreeListLock lock(data_.get());
    ++data_->fillDepth;
}

void TreeListCore::EndFill() {
    TreeListData* d = data_.get();
    TreeListLock lock(d);
    // An EndFill without a matching BeginFill is ignored, and the depth does not go below 0. After
    // two BeginFill calls the first EndFill takes it from 2 to 1 and returns; the second reaches 0
    // and goes on.
    if (!d->fillDepth || --d->fillDepth) return;
    if (d->fillRangePending) {
        d->fillRangePending = false;
        TreeListUpdateVScroll(d);
    }
    if (d->fillRepaintPending) {
        d->fillRepaintPending = false;
        TreeListInvalidateRows(d);
    }
}

// Applies one expand code to many items under a single lock, in the order given. It skips Send, so
// it has to handle a memory failure in the same way itself.
void TreeListCore::ExpandItems(const std::vector<uint32_t>& items, uint32_t code) {
    TreeListData* d = data_.get();
    try {
        TreeListLock lock(d);
        for (uint32_t item : items) TreeListExpandMessage(d, code, item);
    } catch (const std::bad_alloc&) {
        // As for the message: every lookup fails from now on, so would the rest.
        LogMemoryException("TreeListProc", __LINE__);
        DropTables(d);
    }
}

void TreeListCore::RefreshAllItems() {
    TreeListLock lock(data_.get());
    // The text cache is trimmed before the repaint is requested, so that the painting that follows
    // does not take its texts from it.
    TreeListTrimTextCache(data_.get(), true);
    data_->host->Invalidate(RECT{0, 0, int32_t(data_->clientWidth), int32_t(data_->clientHeight)}, true);
}

COLORREF TreeListCore::SetCellColor(uint32_t item, uint32_t column, COLORREF color, bool background) {
    TreeListLock lock(data_.get());
    return TreeListSetCellColor(data_.get(), item, column, color, background);
}

// The fetched text belongs to the control, so it is copied while the lock is still held. A missing
// text and an empty one both come back as an empty string.
std::u16string TreeListCore::DisplayText(uint32_t item, uint32_t column) {
    TreeListLock lock(data_.get());
    uint32_t length = 0;
    const WCHAR* text = FetchText(data_.get(), item, column, 0, &length);
    return text ? std::u16string(text, length) : std::u16string();
}

// Numbers the items in tree order, parent before children, starting at 1 and indexed by handle. If
// root 1 has child 3 and is followed by root 2, the result is 0, 1, 3, 2. Handles the walk does
// not reach keep 0.
std::vector<uint32_t> TreeListCore::TreePlaces() {
    TreeListData* d = data_.get();
    TreeListLock lock(d);
    std::vector<uint32_t> places(size_t(d->lastItem) + 1, 0);
    uint32_t place = 0;
    for (uint32_t n = Item(d, d->firstRoot) ? d->firstRoot : 0; n && n < places.size(); n = NextPreorder(d, n))
        places[n] = ++place;
    return places;
}

namespace {

// What the items own on the heap, kept apart from the stores.
struct HeapOwned {
    std::vector<WCHAR*> texts;
    std::vector<ExtraItem*> cells;
};

// Has to run before the stores are touched, because the pointers can be found only through them.
// It may throw while its own lists grow; nothing has been changed by then.
HeapOwned CollectHeapOwned(TreeListData* d) {
    HeapOwned owned;
    for (uint32_t n = 1; n <= d->lastItem; ++n) {
        if (BaseItem* it = Item(d, n); it && it->text) owned.texts.push_back(it->text);
        for (uint32_t c = 1; c < d->columnCount; ++c) {
            if (ExtraItem* cell = Cell(d, n, c)) owned.cells.push_back(cell);
        }
    }
    return owned;
}

// Makes room for count items in the item store, the item table, the row table and the cell stores,
// one after the other. On false some of them are already remade and others not, so the caller has
// to discard the lot and must not go on with the tables.
bool GrowEmptiedStores(TreeListData* d, uint32_t count) {
    uint32_t previousCapacity = d->itemCapacity;
    const size_t kept = d->itemCount;
    // The item table gets one entry more on both counts because entry 0 is unused.
    if (!d->itemStore.ReserveZeroed(count, kept) || !d->itemTableStore.ReserveZeroed(size_t(count) + 1, kept + 1))
        return false;
    d->itemTable = d->itemTableStore.At(0);
    size_t recordSize = d->itemStore.RecordSize();
    auto* records = static_cast<char*>(d->itemStore.Base());
    d->itemStore.FlushRange(d->itemCount, d->itemStore.Capacity() - d->itemCount);
    d->itemStore.Flush();
    // The entries above the kept items stay empty.
    for (uint32_t n = 1; n <= previousCapacity && n <= kept && n < d->itemTableStore.Capacity(); ++n) {
        // The records may have moved, so the entries of the kept items are pointed at them again,
        // item n at record n - 1. In an emptied control kept is 0 and the loop does nothing.
        d->itemTable[n] = reinterpret_cast<BaseItem*>(records + size_t(n - 1) * recordSize);
    }
    d->itemTableStore.Flush();
    if (!d->rowStore.ReserveZeroed(count, kept)) return false;
    d->rowTable = d->rowStore.At(0);
    d->rowStore.Flush();
    for (uint32_t c = 1; c < d->columnCount; ++c) {
        auto& store = *d->cellStores[c - 1];
        if (!store.ReserveZeroed(count, kept)) return false;
        try {
            // Maps the store now, since RefreshCellTable would otherwise leave the table null. A
            // failure is reported like that of the other stores.
            store.At(0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        RefreshCellTable(d, c);
        store.Flush();
    }
    d->itemCapacity = count;
    // No item counts as maintained any more, so the next maintenance run flushes the whole stores.
    d->maintainedItem = 0;
    return true;
}

}  // namespace

// Prepares an emptied control for `count` items without growing step by step.
bool TreeListCore::ResetItemStorage(uint32_t count) {
    TreeListData* d = data_.get();
    TreeListLock lock(d);
    if (d->tablesDropped) return false;
    // A store that cannot grow deletes its file, and the records or cell
    // pointers in it are gone while the other tables still point there: the
    // control is emptied then, freeing what the items owned.
    HeapOwned owned;
    try {
        // Running out of memory here is harmless to the contents: false is returned with the
        // control as it was.
        owned = CollectHeapOwned(d);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (GrowEmptiedStores(d, count)) return true;
    // The texts and cells are freed through the collected lists, as the stores that held these
    // pointers may be gone. Only then are empty stores made and the rows forgotten; the control
    // ends up empty but usable for new items.
    for (WCHAR* text : owned.texts) delete[] text;
    for (ExtraItem* cell : owned.cells) {
        delete[] cell->text;
        delete cell;
    }
    RemakeEmptyStores(d, "ResetItemStorage");
    ForgetAllRows(d);
    return false;
}

// No bad_alloc gets past this point. The value -1 alone does not prove a failure, as
// TLM_GETITEMROW also returns it for an item that has no row.
LRESULT TreeListCore::Send(uint32_t message, WPARAM wParam, LPARAM lParam) {
    try {
        return Dispatch(message, wParam, lParam);
    } catch (const std::bad_alloc&) {
        // Every lookup fails from now on; the lock is back at the caller's depth.
        LogMemoryException("TreeListProc", __LINE__);
        DropTables(data_.get());
        return -1;
    }
}

LRESULT TreeListCore::HeaderNotify(NMHEADERW* notification) { return TreeListHeaderNotify(data_.get(), notification); }

namespace {

template <class T> T* Ptr(LPARAM l) { return reinterpret_cast<T*>(static_cast<intptr_t>(l)); }

// Sets one slot and returns its former colour. Since other slots are derived from it, they are all
// worked out again: a new slot 1 also moves slots 8 and 13 unless the user has set those.
LRESULT SetColorSlot(TreeListData* d, uint32_t slot, COLORREF color) {
    if (slot > 15) return static_cast<LRESULT>(0xFFFFFFFF);
    TreeListLock lock(d);
    COLORREF previous = d->colors[slot];
    bool changed = false;
    // CLR_DEFAULT gives the slot back to the system: clearing the flag is enough, as
    // TreeListUpdateColors then fills in the derived colour.
    if (color == CLR_DEFAULT) {
        if (d->colorSetByUser[slot]) {
            d->colorSetByUser[slot] = 0;
            changed = true;
        }
    } else {
        // Setting the very colour the slot already shows still counts as a change if it was a
        // default, because from now on the slot no longer follows the system colours.
        changed = !d->colorSetByUser[slot] || d->colors[slot] != color;
        d->colors[slot] = color;
        d->colorSetByUser[slot] = 1;
    }
    if (changed) {
        TreeListUpdateColors(d);
        TreeListInvalidateRows(d);
    }
    return previous;
}

// The caller must hold g_pairMutex. The first matching slot wins, and isSecond is written only
// when one is found.
int PairIndexOf(TreeListCore* w, bool* isSecond) {
    for (int i = 0; i < 21; ++i) {
        if (g_pairs[i].first == w) {
            *isSecond = false;
            return i;
        }
        if (g_pairs[i].second == w) {
            *isSecond = true;
            return i;
        }
    }
    return -1;
}

}  // namespace

// Decodes the message arguments, takes the lock and passes the work on. Simple getters read one
// field without the lock. Pointers in lParam are used as they come, so for messages that fill or
// read a structure the caller must supply a valid one. Unknown messages return 0.
LRESULT TreeListCore::Dispatch(uint32_t message, WPARAM wParam, LPARAM lParam) {
    TreeListData* d = data_.get();
    switch (message) {
    case TVM_INSERTITEMW: {
        TreeListLock lock(d);
        return TreeListInsertItem(d, Ptr<TVINSERTSTRUCTW>(lParam));
    }
    case TVM_DELETEITEM: {
        TreeListLock lock(d);
        if (static_cast<HTREEITEM>(lParam) == TVI_ROOT) return TreeListDeleteItem(d, TVI_ROOT, 1);
        return TreeListDeleteItem(d, static_cast<uint64_t>(lParam), wParam == 0x88 ? 2 : 1);
    }
    case TVM_EXPAND: {
        TreeListLock lock(d);
        return TreeListExpandMessage(d, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam));
    }
    case TVM_GETITEMRECT: {
        TreeListLock lock(d);
        // The rectangle serves both ways: on entry its left field holds the item handle, on return
        // it holds the result. The handle is therefore read out before the call.
        RECT* r = Ptr<RECT>(lParam);
        return TreeListGetItemRect(d, static_cast<uint32_t>(r->left), wParam, r);
    }
    case TVM_GETCOUNT: return d->itemCount;
    case TVM_GETINDENT: return d->indent;
    case TVM_SETINDENT: {
        TreeListLock lock(d);
        uint32_t previous = d->indent;
        uint32_t v = static_cast<uint32_t>(wParam);
        // Indents are kept between 5 and 64: 2 becomes 5 and 100 becomes 64. The caller gets the
        // former value, not the one in effect.
        v = v < 5 ? 5 : (v > 64 ? 64 : v);
        if (v != d->indent) {
            d->indent = v;
            TreeListInvalidateRows(d);
        }
        return previous;
    }
    case TVM_GETIMAGELIST:
        switch (wParam) {
        case 0: return static_cast<LRESULT>(d->normalImages);
        case 2: return static_cast<LRESULT>(d->stateImages);
        case 3: return static_cast<LRESULT>(d->columnCheckImages);
        case 5: return static_cast<LRESULT>(d->headerImages);
        default: return 0;
        }
    case TVM_SETIMAGELIST: {
        TreeListLock lock(d);
        return TreeListSetImageList(d, static_cast<uint32_t>(wParam), static_cast<HIMAGELIST>(lParam));
    }
    case TVM_GETNEXTITEM: {
        TreeListLock lock(d);
        return TreeListGetNextItem(d, static_cast<uint32_t>(wParam), static_cast<uint64_t>(lParam));
    }
    case TVM_SELECTITEM: {
        TreeListLock lock(d);
        uint32_t item = static_cast<uint32_t>(lParam);
        switch (wParam) {
        case TVGN_CARET: {
            // Handle 0 is let through to clear the caret, while an unknown handle is refused.
            if (item && !Item(d, item)) return 0;
            int r = TreeListSelectItem(d, item, 0, 0);
            if (r == 0) return 0;
            // The item is looked up again because the parent may have changed the tree while being
            // told of the selection. The answer is 1 only if the item is still there and really
            // selected, so clearing the caret returns 0.
            BaseItem* it = Item(d, item);
            return it && (it->state & TVIS_SELECTED) ? 1 : 0;
        }
        case TVGN_DROPHILITE: return TreeListSetTrackCell(d, item, 0);
        case TVGN_FIRSTVISIBLE: return TreeListEnsureVisible(d, item, -2) >= 0 ? 1 : 0;
        default: return 0;
        }
    }
    // Edit boxes, tooltips and drag images need a real window, so these messages go to the host
    // unchanged.
    case TVM_GETEDITCONTROL: return d->host->WindowMessage(message, wParam, lParam);
    case TVM_GETVISIBLECOUNT: return d->wholeRows;
    case TVM_HITTEST: {
        TreeListLock lock(d);
        return TreeListHitTest(d, Ptr<TVHITTESTINFO>(lParam));
    }
    case TVM_SORTCHILDREN: {
        TreeListLock lock(d);
        return TreeListSortItems(d, static_cast<uint64_t>(lParam), wParam != 0);
    }
    case TVM_ENSUREVISIBLE: {
        TreeListLock lock(d);
        return TreeListEnsureVisible(d, static_cast<uint32_t>(lParam), static_cast<int32_t>(wParam));
    }
    case TVM_SORTCHILDRENCB: {
        TreeListLock lock(d);
        return TreeListSortItemsCb(d, Ptr<TVSORTCB>(lParam), wParam != 0);
    }
    case TLM_SORTCHILDRENFN: {
        TreeListLock lock(d);
        return TreeListSortItemsEx(d, Ptr<TVSORTFN>(lParam), wParam != 0);
    }
    case TVM_ENDEDITLABELNOW:
    case TVM_SETTOOLTIPS:
    case TVM_GETTOOLTIPS:
    case TVM_CREATEDRAGIMAGE: return d->host->WindowMessage(message, wParam, lParam);
    case TVM_SETINSERTMARK: {
        TreeListLock lock(d);
        return TreeListSetInsertMark(d, static_cast<uint32_t>(lParam), wParam != 0);
    }
    case TVM_SETITEMHEIGHT: {
        TreeListLock lock(d);
        return TreeListSetItemHeight(d, static_cast<int32_t>(wParam));
    }
    case TVM_GETITEMHEIGHT: return d->rowHeight;
    case TVM_SETBKCOLOR: return SetColorSlot(d, static_cast<uint32_t>(wParam), static_cast<COLORREF>(lParam));
    // The slot number comes in wParam; 0 is the window background.
    case TVM_GETBKCOLOR: return wParam > 15 ? static_cast<LRESULT>(0xFFFFFFFF) : d->colors[wParam];
    case TVM_SETTEXTCOLOR: return SetColorSlot(d, 4, static_cast<COLORREF>(lParam));
    case TVM_GETTEXTCOLOR: return d->colors[4];
    case TVM_SETLINECOLOR: return SetColorSlot(d, 5, static_cast<COLORREF>(lParam));
    case TVM_GETLINECOLOR: return d->colors[5];
    case TVM_SETINSERTMARKCOLOR: return SetColorSlot(d, 10, static_cast<COLORREF>(lParam));
    case TVM_GETINSERTMARKCOLOR: return d->colors[10];
    case TVM_GETITEMSTATE: {
        TreeListLock lock(d);
        BaseItem* it = Item(d, wParam);
        return it ? it->state : 0;
    }
    case TVM_SETEXTENDEDSTYLE: {
        uint32_t mask = static_cast<uint32_t>(wParam), bits = static_cast<uint32_t>(lParam);
        // Mask 0 replaces the whole style; otherwise only the masked bits change. Style 5 with
        // mask 6 and bits 2 becomes 1 | 2 = 3. The new style is returned, not the former one.
        uint32_t next = mask ? ((d->exStyle & ~mask) | (bits & mask)) : bits;
        if (next == d->exStyle) return next;
        TreeListLock lock(d);
        uint32_t changed = d->exStyle ^ next;
        d->exStyle = next;
        if (changed & TLS_EX_NOHSCROLL) TreeListUpdateHScroll(d);
        // Grid lines take part in the row height, and the height decides how many rows fit, so the
        // scroll range follows.
        if (changed & TLS_EX_GRIDLINES) {
            TreeListUpdateRowHeight(d);
            TreeListUpdateVScroll(d);
        }
        if (changed & 0x040E0002) TreeListInvalidateRows(d);
        // Without cell selection the caret belongs in column 0, so the same item is selected again
        // there.
        if ((changed & TLS_EX_CELLSELECT) && !(next & TLS_EX_CELLSELECT)) TreeListSelectItem(d, d->caretItem, 0, 0);
        if ((changed & (TLS_EX_NOHEADER | TLS_EX_HEADERIMAGES)) && d->hasHeader) {
            UpdateHeaderHeight(d);
            TreeListInvalidateRows(d);
        }
        return next;
    }
    case TVM_GETEXTENDEDSTYLE: return d->exStyle;
    case TVM_GETITEMW: {
        TreeListLock lock(d);
        return TreeListGetItem(d, Ptr<TVITEMW>(lParam));
    }
    case TVM_SETITEMW: {
        TreeListLock lock(d);
        return TreeListSetItem(d, Ptr<TVITEMW>(lParam));
    }
    case TVM_EDITLABELW: return d->host->WindowMessage(message, wParam, lParam);

    // With 3 columns and 16 bytes of user data this is 40 + 78 + 16 = 134. It is not the size of a
    // record in the item store.
    case TLM_GETITEMBYTES: return 40 + 26 * d->columnCount + d->userDataSize;
    case TLM_ISACTIVEPANE: {
        std::lock_guard<std::mutex> guard(g_pairMutex);
        bool second = false;
        int i = PairIndexOf(this, &second);
        if (i < 0) return 0;
        // The pane is active if its side agrees with the flag: the first pane while secondActive
        // is false, the second while it is true. An unlinked pane is not active.
        return second == g_pairs[i].secondActive ? 1 : 0;
    }
    case TLM_LINKPANE: {
        std::lock_guard<std::mutex> guard(g_pairMutex);
        // The message has two forms. With bit 0x1000 it sets the slot's tip owner, and the slot is
        // in the high half of wParam; otherwise it links this pane, and the slot is in the high
        // half of lParam. So wParam 0x00010001 with lParam 0x00030000 makes this the second pane
        // of slot 3, synchronised.
        if (wParam & 0x1000) {
            uint32_t index = static_cast<uint32_t>(wParam >> 16) & 0xFFFF;
            if (index < 21) g_pairs[index].tipOwner = Ptr<TreeListCore>(lParam);
            return 0;
        }
        uint32_t index = static_cast<uint32_t>(static_cast<uint64_t>(lParam) >> 16) & 0xFFFF;
        if (index >= 21) return 0;
        // A pane new to its slot starts a new pair: the first pane is the active one
        // again, not the one of a pair that was closed there.
        TreeListCore*& place = (wParam & 0xFFF) ? g_pairs[index].second : g_pairs[index].first;
        if (place != this) g_pairs[index].secondActive = false;
        place = this;
        // The flag belongs to the slot, so the pane linked last decides it for both.
        g_pairs[index].synchronised = ((wParam >> 16) & 0xFFFF) != 0;
        return 0;
    }
    case TLM_SETCOLUMNORDER: {
        TreeListLock lock(d);
        return TreeListSetColumnOrder(d, static_cast<uint32_t>(wParam), Ptr<uint32_t>(lParam));
    }
    case TLM_GETCOLUMNORDER: {
        uint32_t* out = Ptr<uint32_t>(lParam);
        if (!d->hasHeader || !out) return 0;
        // No more entries are written than there are columns, even if the caller's buffer is
        // larger.
        uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(wParam), d->columnCount);
        for (uint32_t i = 0; i < n; ++i) out[i] = d->columnOrder[i];
        return 1;
    }
    case TLM_SETHOTCELL: {
        TreeListLock lock(d);
        // The column goes through a signed 32-bit type first, so 0xFFFFFFFF arrives as -1 and not
        // as 4294967295.
        return TreeListSetHotCell(d, static_cast<int64_t>(lParam), static_cast<int64_t>(static_cast<int32_t>(wParam)));
    }
    case TLM_GETCELLVISIBILITY: {
        TreeListLock lock(d);
        return TreeListGetCellVisibility(d, static_cast<uint32_t>(lParam), static_cast<uint32_t>(wParam));
    }
    case TLM_EXPANDEDIMAGEOFFSET: {
        // The top bit of wParam tells setting from asking: 1 just reads the offset, 0x80000001
        // also stores lParam. Both return the former offset.
        if ((wParam & 0x7FFFFFFF) != 1) return 0;
        LRESULT previous = d->expandedImageOffset;
        if ((wParam & 0x80000000) && static_cast<int32_t>(lParam) != d->expandedImageOffset) {
            TreeListLock lock(d);
            d->expandedImageOffset = static_cast<int32_t>(lParam);
            if (d->rowCount) TreeListInvalidateRows(d);
        }
        return previous;
    }
    case TLM_SELECTBRANCH: {
        TreeListLock lock(d);
        return TreeListSelectBranch(d, static_cast<uint64_t>(lParam), static_cast<uint32_t>(wParam));
    }
    case TLM_FINDITEM: {
        TreeListLock lock(d);
        return TreeListFindItem(d, wParam, Ptr<TVFIND>(lParam));
    }
    case TLM_GETROWSONSCREEN: return d->rowsOnScreen;
    case TLM_SETCHOICEIMAGE: {
        if (wParam >= d->columnCount || d->columns[wParam].editMode == 0) return 0;
        d->columns[wParam].firstChoiceImage = static_cast<int32_t>(lParam);
        return 1;
    }
    case TLM_SETCOLUMNEDIT: {
        TreeListLock lock(d);
        // wParam is packed: flags in bits 0 to 7, mode in 8 to 10, column in 11 to 16, separator
        // in 17 to 24 and the number of choices in 25 to 31. For example 0x1620 is column 2, mode
        // 6, flags 0x20.
        uint32_t column = uint32_t((wParam >> 11) & 0x3F);
        uint32_t mode = uint32_t((wParam >> 8) & 7);
        // Modes 6 and 7 are the check box modes, which column 0 cannot have.
        if (column >= d->columnCount || (column == 0 && mode > 5)) return 0;
        TreeListColumn& col = d->columns[column];
        bool wasCheck = col.editMode > 5;
        uint8_t oldMode = col.editMode, oldFlags = col.editFlags;
        col.editMode = uint8_t(mode);
        col.editFlags = mode ? uint8_t(wParam & 0xFF) : 0;
        col.choiceSeparator = uint8_t((wParam >> 17) & 0xFF);
        col.choiceCount = uint8_t((wParam >> 25) & 0x7F);
        // Only the pointer is kept, so the caller's choices must stay alive as long as the column
        // uses them. The first choice image is reset just below, so TLM_SETCHOICEIMAGE has to come
        // after this message.
        col.choices = reinterpret_cast<void*>(static_cast<intptr_t>(lParam));
        col.firstChoiceImage = -1;
        if (mode > 5) {
            if (!d->columnCheckImages) {
                d->columnCheckImages = 1;
                d->columnCheckImagesBuilt = true;
                d->checkImageWidth = d->checkImageHeight = 16;
            }
            TreeListUpdateRowHeight(d);
        }
        // Modes 6 and 7 differ in the lowest bit alone, so switching between them does not
        // repaint. Coming from a lower mode changes one of the two upper bits and does, as does
        // leaving the check box modes.
        bool repaint = (mode > 5 && (((oldMode ^ mode) & 6) || ((oldFlags ^ col.editFlags) & 0x20))) ||
                       (wasCheck && mode <= 5);
        if (repaint) TreeListInvalidateRows(d);
        return 1;
    }
    case TLM_GETUSERDATA: {
        TreeListLock lock(d);
        BaseItem* it = Item(d, static_cast<uint64_t>(lParam));
        if (!d->userDataSize || !it) return 0;
        // The user data lies directly behind the BaseItem inside the mapped record. The address
        // becomes invalid when the item store is remade, so it must be asked for again after
        // inserting.
        return static_cast<LRESULT>(reinterpret_cast<intptr_t>(reinterpret_cast<char*>(it) + sizeof(BaseItem)));
    }
    case TLM_GETUSERDATASIZE: return d->userDataSize;
    case TLM_SETUSERDATASIZE: {
        if (lParam < 0 || lParam > 0x1000000) return -1;
        TreeListLock lock(d);
        // The size is part of the record length, so it can change only while there are no items.
        // The result is 0 in that case, -1 for a size out of range, and otherwise the new size.
        if (d->itemCount) return 0;
        // A new empty store for records of 62 + size bytes.
        d->itemStore.DeleteMemMappedFile();
        d->itemStore.SetExtraBytes(static_cast<uint32_t>(lParam));
        d->userDataSize = static_cast<uint32_t>(lParam);
        d->itemCapacity = 0;
        d->itemStore.At(0);
        return lParam;
    }
    case TLM_GETCOLUMNWIDTH:
        if (!d->hasHeader) return 0;
        // For a column that does not exist the caller's lParam comes back, which lets it choose
        // its own default.
        return wParam < d->columnCount ? d->header[wParam].width : lParam;
    case TLM_SETCOLUMNWIDTH: {
        if (!d->hasHeader || wParam >= d->columnCount || lParam < 0) return 0;
        TreeListLock lock(d);
        d->header[wParam].width = static_cast<int32_t>(lParam);
        TreeListColumnWidthChange(d, static_cast<uint32_t>(wParam), static_cast<int32_t>(lParam));
        return 1;
    }
    case TLM_GETCOLUMN: return TreeListGetColumn(d, static_cast<uint32_t>(wParam), Ptr<LVCOLUMNW>(lParam));
    case TLM_SETCOLUMN: return TreeListSetColumn(d, static_cast<uint32_t>(wParam), Ptr<LVCOLUMNW>(lParam));
    case TLM_GETITEMROW: {
        TreeListLock lock(d);
        BaseItem* it = Item(d, static_cast<uint64_t>(lParam));
        // The stored row counts from 1, with 0 for an item that has no row; the answer counts from
        // 0. A stored 5 gives 4, and no row or no item gives -1.
        return it && it->row ? LRESULT(it->row) - 1 : -1;
    }
    case TLM_GETROWCOUNT: return d->rowCount;
    case TLM_GETROWITEM: {
        TreeListLock lock(d);
        if (lParam < 0 || uint64_t(lParam) >= d->rowCount || !d->rowTable) return 0;
        return d->rowTable[lParam];
    }
    case TLM_GETCELLTEXTCOLOR:
    case TLM_GETCELLBKCOLOR: {
        TreeListLock lock(d);
        return TreeListGetCellColor(d, static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam),
                                    message == TLM_GETCELLBKCOLOR);
    }
    case TLM_SETCELLTEXTCOLOR:
    case TLM_SETCELLBKCOLOR: {
        TreeListLock lock(d);
        // Item and column share wParam: 24 bits for the item and 8 for the column, so 0x01000005
        // is item 5, column 1. TreeListCore::SetCellColor takes the two apart and has no such
        // limit on handles.
        COLORREF r = TreeListSetCellColor(d, static_cast<uint32_t>(wParam & 0xFFFFFF),
                                          static_cast<uint32_t>((wParam >> 24) & 0xFF), static_cast<COLORREF>(lParam),
                                          message == TLM_SETCELLBKCOLOR);
        return r == TL_NOCOLOR ? -1 : LRESULT(r);
    }
    case TLM_SETTRACKCELL: {
        TreeListLock lock(d);
        return TreeListSetTrackCell(d, static_cast<uint32_t>(lParam), static_cast<uint32_t>(wParam));
    }
    case TLM_SELECTCELL: {
        TreeListLock lock(d);
        // Without the cell selection style the column is ignored and 0 is used. The result is
        // checked against the caret's final place, not taken from the return value alone.
        uint32_t column = (d->exStyle & TLS_EX_CELLSELECT) ? static_cast<uint32_t>(wParam) : 0;
        uint32_t item = static_cast<uint32_t>(lParam);
        if (!TreeListSelectItem(d, item, column, 0)) return 0;
        return d->caretItem == item && d->caretColumn == column ? 1 : 0;
    }
    case TLM_INSERTCOLUMN: {
        TreeListLock lock(d);
        return TreeListInsertColumn(d, static_cast<uint32_t>(wParam), Ptr<LVCOLUMNW>(lParam));
    }
    case TLM_DELETECOLUMN: {
        TreeListLock lock(d);
        return TreeListDeleteColumn(d, static_cast<uint32_t>(wParam));
    }
    case TLM_GETCOLUMNCOUNT: return d->columnCount;
    case TLM_GETHEADER: return d->hasHeader ? 1 : 0;

    case WM_SIZE: {
        TreeListLock lock(d);
        TreeListOnSize(d, static_cast<uint32_t>(lParam & 0xFFFF), static_cast<uint32_t>((lParam >> 16) & 0xFFFF));
        return 0;
    }
    case WM_VSCROLL: {
        TreeListLock lock(d);
        // While a cell is being edited the scroll messages are ignored, here and for the
        // horizontal bar.
        if (d->editItem) return 0;
        TreeListOnVScroll(d, static_cast<uint32_t>(wParam & 0xFFFF), static_cast<int32_t>((wParam >> 16) & 0xFFFF));
        return 0;
    }
    case WM_HSCROLL: {
        TreeListLock lock(d);
        if (d->editItem) return 0;
        TreeListOnHScroll(d, static_cast<uint32_t>(wParam & 0xFFFF), static_cast<int32_t>((wParam >> 16) & 0xFFFF));
        return 0;
    }
    case WM_MOUSEWHEEL: {
        TreeListLock lock(d);
        // The wheel distance is a signed 16-bit value in the high half: 0xFF88 means -120, which
        // is lost without the cast.
        return TreeListOnWheel(d, static_cast<uint32_t>(wParam & 0xFFFF),
                               static_cast<int16_t>(static_cast<uint16_t>((wParam >> 16) & 0xFFFF)));
    }
    // No lock is taken here, because OnTimer has to be able to give up when the lock is busy.
    case WM_TIMER: OnTimer(static_cast<uint32_t>(wParam)); return 0;
    case WM_SYSCOLORCHANGE: {
        TreeListLock lock(d);
        TreeListUpdateColors(d);
        return 0;
    }
    case WM_GETFONT: return static_cast<LRESULT>(d->font);
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        bool focus = message == WM_SETFOCUS;
        {
            TreeListLock lock(d);
            // A repeated message ends here without a second notification. With several items
            // selected the rows are redrawn together, otherwise just the caret's cell. The parent
            // is told after the lock's scope has ended.
            if (d->hasFocus == focus) return 0;
            d->hasFocus = focus;
            if (d->selectedCount > 1) TreeListInvalidateRows(d);
            else if (d->caretItem) TreeListInvalidateCell(d, d->caretItem, d->caretColumn);
        }
        NMHDR nm;
        SendNotify(d, &nm, focus ? NM_SETFOCUS : NM_KILLFOCUS);
        return 0;
    }
    case WM_ENABLE:
        // Flipping the bit is enough, as the enabled flag and the style bit are kept in step by
        // SetStyle.
        if (d->enabled != (wParam != 0)) SetStyle(d->style ^ WS_DISABLED);
        return 0;
    case WM_GETDLGCODE: {
        // lParam is the message being asked about: (message, key).
        auto* msg = Ptr<const uint64_t>(lParam);
        // Return is claimed in full, so that a dialog does not take it for its default button;
        // other keys get the usual answer.
        if (msg && msg[0] == 0x0100 && msg[1] == VK_RETURN) return DLGC_WANTALLKEYS;
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    }
    case WM_KEYUP: return 1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        // The press itself (caret, editing, capture) belongs to the keyboard
        // and mouse handling; here only what drag detection needs.
        TreeListLock lock(d);
        TVHITTESTINFO info;
        info.pt = POINT{int16_t(lParam & 0xFFFF), int16_t((lParam >> 16) & 0xFFFF)};
        d->dragItem = TreeListHitTest(d, &info);
        // The column sits in the top byte of the flags, but only if one of the tested bits is set;
        // otherwise column 0 is taken.
        d->dragColumn = (info.flags & 0x00F00000) ? (info.flags >> 24) : 0;
        // Bit 1 is the left button and bit 2 the right one, the same values that a mouse move
        // carries in wParam, so the two can be compared directly.
        d->buttonsDown |= message == WM_LBUTTONDOWN ? 1 : 2;
        d->lastMouse = info.pt;
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        NMTREEVIEWW nm;
        {
            TreeListLock lock(d);
            d->buttonsDown &= message == WM_LBUTTONUP ? ~1u : ~2u;
            TVHITTESTINFO info;
            info.pt = POINT{int16_t(lParam & 0xFFFF), int16_t((lParam >> 16) & 0xFFFF)};
            uint32_t n = TreeListHitTest(d, &info);
            nm.itemNew.mask = 0x401C;
            nm.itemNew.hItem = n;
            nm.itemNew.stateMask = 0xFFFFFFFF;
            // No text is sent along; this value marks it as available on request. The cChildren
            // field carries the column that was hit, not a number of children. A click beside the
            // items is reported too, with handle 0.
            nm.itemNew.pszText = LPSTR_TEXTCALLBACKW;
            nm.itemNew.cchTextMax = -1;
            nm.itemNew.cChildren = (info.flags & 0x00F00000) ? int32_t(info.flags >> 24) : 0;
            if (BaseItem* it = Item(d, n)) {
                nm.itemNew.state = it->state;
                nm.itemNew.lParam = it->lParam;
            }
            nm.ptDrag = info.pt;
            SendNotify(d, &nm.hdr, message == WM_LBUTTONUP ? TLN_CLICK : TLN_RCLICK);
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        TreeListLock lock(d);
        // Coordinates are signed 16-bit values: with the mouse captured, 0xFFFE is 2 px left of
        // the control, not 65534.
        POINT pt{int16_t(lParam & 0xFFFF), int16_t((lParam >> 16) & 0xFFFF)};
        // A button counts as held only if the message says so and its press was seen by this
        // control. A button pressed elsewhere and moved in does not start a drag.
        uint32_t held = static_cast<uint32_t>(wParam) & d->buttonsDown & 3;
        int dx = pt.x - d->lastMouse.x, dy = pt.y - d->lastMouse.y;
        // Distances count from the press, because small moves return before the reference point is
        // updated: steps of 2 px and 1 px add up to 3 and start the drag. If the press hit no
        // item, nothing is sent.
        if (held && (dx > 2 || dx < -2 || dy > 2 || dy < -2)) {
            BaseItem* it = Item(d, d->dragItem);
            if (it) {
                NMTREEVIEWW nm;
                nm.action = (it->state & TVIS_EXPANDED) ? 1 : 2;
                nm.itemNew.mask = 0x401C;
                nm.itemNew.hItem = d->dragItem;
                nm.itemNew.state = it->state;
                nm.itemNew.stateMask = 0xFFFFFFFF;
                nm.itemNew.pszText = LPSTR_TEXTCALLBACKW;
                nm.itemNew.cchTextMax = -1;
                nm.itemNew.cChildren = int32_t(d->dragColumn);
                nm.itemNew.lParam = it->lParam;
                nm.ptDrag = pt;
                // Cleared before the parent is called: the lock is free during that call, and
                // further moves must not start the same drag again.
                d->buttonsDown = 0;
                SendNotify(d, &nm.hdr, TVN_BEGINDRAGW);
            }
        } else if (held) {
            // Small moves keep the reference point.
            return 0;
        }
        d->lastMouse = pt;
        return 0;
    }
    case CCM_GETUNICODEFORMAT: return 1;
    default: return 0;
    }
}

// Returns null both for a pane that is not linked and for one whose partner has not been linked
// yet or is gone. The mutex is released on return, so the pointer lasts only as long as the
// partner does.
TreeListCore* TreeListGetPartner(TreeListCore* window) {
    std::lock_guard<std::mutex> guard(g_pairMutex);
    for (const PairLink& link : g_pairs) {
        if (link.first == window) return link.second;
        if (link.second == window) return link.first;
    }
    return nullptr;
}

bool TreeListIsSynchronised(TreeListCore* window) {
    std::lock_guard<std::mutex> guard(g_pairMutex);
    for (const PairLink& link : g_pairs) {
        if (link.first == window || link.second == window) return link.synchronised;
    }
    return false;
}

// Turns the slot's flag towards this pane, which makes the other one inactive for
// TLM_ISACTIVEPANE. An unlinked pane changes nothing.
void TreeListActivatePane(TreeListCore* window) {
    std::lock_guard<std::mutex> guard(g_pairMutex);
    for (PairLink& link : g_pairs) {
        if (link.first == window || link.second == window) {
            link.secondActive = link.second == window;
            return;
        }
    }
}

// The role follows from the slot: in slot 3 the first pane gets 1 and the second 2, in slot 14
// both get 3, and other slots give 0 just like an unlinked pane. Only the first slot that holds
// the pane counts.
int TreeListGetPaneRole(TreeListCore* window) {
    std::lock_guard<std::mutex> guard(g_pairMutex);
    for (int i = 0; i < 21; ++i) {
        const PairLink& link = g_pairs[i];
        if (link.first != window && link.second != window) continue;
        if (i == 3) return link.first == window ? 1 : 2;
        return i == 14 ? 3 : 0;
    }
    return 0;
}

// Both panes of a slot share one tip owner. Null means that the pane is not linked or that its
// slot has none.
TreeListCore* TreeListGetTipOwner(TreeListCore* window) {
    std::lock_guard<std::mutex> guard(g_pairMutex);
    for (const PairLink& link : g_pairs) {
        if (link.first == window || link.second == window) return link.tipOwner;
    }
    return nullptr;
}

}  // namespace treelist
