// The tree-list item store with a million rows of four columns: insert under
// the lock with three cell texts each, walk in preorder (GETNEXTITEM 19), and
// clear with TVI_ROOT; peer: the same rows in a QStandardItemModel. Heap growth
// at the full table (mallinfo2) is a counter: the item tables are meant to be
// in mapped files, not on the heap.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QList>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_core.h"
#include "controls/treelist/treelist_defs.h"

namespace {

using namespace treelist;

constexpr int kRows = 1000000;
// CellText writes the column as a single digit, so this must not exceed 10.
constexpr int kColumns = 4;

// uordblks counts the blocks inside malloc's arenas, hblkhd the large ones malloc maps separately;
// a big table could be missed without the second. Files mapped by direct mmap calls appear in
// neither.
size_t HeapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// "r<row>c<column>" into buffer, NUL-terminated; returns the length.
int CellText(char16_t* buffer, int row, int column) {
    // Digits come out last first and are then copied backwards: row 120, column 2 gives 0, 2, 1
    // and then r120c2, length 6. The do loop runs once for row 0, giving r0. The row must not be
    // negative; an int has at most ten digits, which fit here.
    char16_t digits[12];
    int n = 0;
    do {
        digits[n++] = char16_t(u'0' + row % 10);
        row /= 10;
    } while (row);
    int len = 0;
    buffer[len++] = u'r';
    while (n) buffer[len++] = digits[--n];
    buffer[len++] = u'c';
    buffer[len++] = char16_t(u'0' + column);
    buffer[len] = 0;
    return len;
}

struct QuietParent : TreeListParent {
    LRESULT Notify(TreeListCore&, NMHDR*) override { return 0; }
};

// Creating the control, the inserts, the walk, the clear and the destruction all fall in the timed
// iteration. SkipWithError does not leave the function, so each failure also returns, before the
// counters are set.
void BM_TreeListStoreMillionRows(benchmark::State& state) {
    double heapMib = 0;
    int64_t walked = 0;
    for (auto _ : state) {
        const size_t heapBefore = HeapInUse();
        // The core is given this object's address, so the parent is declared first and destroyed
        // last.
        QuietParent parent;
        TreeListCore core(&parent);
        if (!core.Created()) {
            state.SkipWithError("control not created");
            return;
        }
        CTreeListCtrl ctrl;
        ctrl.Attach(&core);
        for (int c = 0; c < kColumns; ++c) {
            LVCOLUMNW col;
            col.mask = LVCF_TEXT | LVCF_WIDTH;
            col.pszText = const_cast<WCHAR*>(u"column");
            col.cx = 100;
            if (core.Send(TLM_INSERTCOLUMN, c, &col) != c) {
                state.SkipWithError("column not inserted");
                return;
            }
        }
        char16_t text[24];
        TVINSERTSTRUCTW ins;
        ins.hParent = TVI_ROOT;
        // Each row goes to the end of the top level, so preorder is simply the order of insertion.
        ins.hInsertAfter = TVI_LAST;
        ins.item.mask = TVIF_TEXT;
        // Set once: ins keeps pointing at text, and each CellText call changes what the next
        // insertion passes.
        ins.item.pszText = text;
        for (int r = 0; r < kRows; ++r) {
            CellText(text, r, 0);
            const HTREEITEM item = ctrl.InsertItemLocked(ins);
            if (item == 0 || LRESULT(item) == -1) {
                state.SkipWithError("insertion failed");
                return;
            }
            // Column 0 already got its text with the insertion.
            for (int c = 1; c < kColumns; ++c) {
                CellText(text, r, c);
                if (!ctrl.SetItem(item, c, TVIF_TEXT, text, 0, 0, 0, 0, 0)) {
                    state.SkipWithError("cell text not set");
                    return;
                }
            }
        }
        // Measured while the table is full, before the clear; the largest value over the
        // iterations is kept.
        heapMib = std::max(heapMib, double(HeapInUse() - heapBefore) / 1048576.0);
        walked = 0;
        // Starts from the root and feeds each returned handle back in until the answer is 0.
        for (LRESULT n = core.Send(TVM_GETNEXTITEM, 19, LPARAM(TVI_ROOT)); n;
             n = core.Send(TVM_GETNEXTITEM, 19, n))
            ++walked;
        // The order matters: the clear is sent only after a full walk, and the item count is asked
        // for only once the clear has answered 1.
        if (walked != kRows || core.Send(TVM_DELETEITEM, 0, LPARAM(TVI_ROOT)) != 1 ||
            core.Send(TVM_GETCOUNT, 0, 0) != 0) {
            state.SkipWithError("walk or clear went wrong");
            return;
        }
    }
    state.counters["rows"] = double(walked);
    state.counters["heap_mib"] = heapMib;
}
BENCHMARK(BM_TreeListStoreMillionRows)->Unit(benchmark::kMillisecond);

void BM_TreeListStoreMillionRows_peer(benchmark::State& state) {
    double heapMib = 0;
    int64_t walked = 0;
    for (auto _ : state) {
        const size_t heapBefore = HeapInUse();
        {
            QStandardItemModel model(0, kColumns);
            QStandardItem* root = model.invisibleRootItem();
            char16_t text[24];
            for (int r = 0; r < kRows; ++r) {
                QList<QStandardItem*> row;
                row.reserve(kColumns);
                for (int c = 0; c < kColumns; ++c) {
                    const int len = CellText(text, r, c);
                    // The QString constructor copies len characters, so text can be reused for the
                    // next cell.
                    row.append(new QStandardItem(QString(reinterpret_cast<const QChar*>(text), len)));
                }
                // The model takes ownership of the row's items, and removeRows below deletes them.
                root->appendRow(row);
            }
            heapMib = std::max(heapMib, double(HeapInUse() - heapBefore) / 1048576.0);
            // Preorder: each row, then its children (none here).
            walked = 0;
            for (int r = 0, rows = model.rowCount(); r < rows; ++r) {
                QStandardItem* item = model.item(r, 0);
                benchmark::DoNotOptimize(item);
                walked += item != nullptr;
                if (item->hasChildren()) walked += item->rowCount();
            }
            model.removeRows(0, model.rowCount());
            if (walked != kRows || model.rowCount() != 0) {
                state.SkipWithError("walk or clear went wrong");
                return;
            }
        }
    }
    state.counters["rows"] = double(walked);
    state.counters["heap_mib"] = heapMib;
}
BENCHMARK(BM_TreeListStoreMillionRows_peer)->Unit(benchmark::kMillisecond);

}  // namespace
