// Ordering the children of an item and finding items.
#include <QChar>
#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "controls/treelist/treelist_internal.h"
#include "core/wildcard.h"

namespace treelist {

uint32_t FirstOf(TreeListData* d, uint32_t parent);

namespace {

// An item being sorted and its data, read once under the lock before the
// sort; insertions and deletions are refused while it runs.
struct SortEntry {
    uint32_t item;
    LPARAM data;
};

// Quicksort with an explicit stack; the smaller range is done first. Both
// scans stop at entries equal to the pivot and swap them, so a run of equal
// keys (a list of empty names) splits in halves instead of one by one.
// The comparison is a template argument: a call through std::function per
// comparison cost a tenth of a 100,000-item sort.
// `lo` to `hi` (both included) of the entries.
template <class Less>
void QuickSort(std::vector<SortEntry>& a, const Less& cmp, int64_t lo, int64_t hi) {
    struct Range {
        int64_t lo, hi;
    };
    std::vector<Range> stack;
    stack.push_back({lo, hi});
    while (!stack.empty()) {
        Range r = stack.back();
        stack.pop_back();
        if (r.hi - r.lo < 1) continue;
        int64_t mid = (r.lo + r.hi) / 2;
        std::swap(a[r.lo], a[mid]);
        const SortEntry pivot = a[r.lo];
        int64_t i = r.lo, j = r.hi + 1;
        for (;;) {
            while (cmp(a[++i], pivot) < 0)
                if (i == r.hi) break;
            while (cmp(a[--j], pivot) > 0)
                if (j == r.lo) break;
            if (i >= j) break;
            std::swap(a[i], a[j]);
        }
        // a[lo + 1 .. j] holds no entry above the pivot, a[j + 1 .. hi] none below.
        std::swap(a[r.lo], a[j]);
        Range left{r.lo, j - 1}, right{j + 1, r.hi};
        if (left.hi - left.lo < right.hi - right.lo) {
            stack.push_back(right);
            stack.push_back(left);
        } else {
            stack.push_back(left);
            stack.push_back(right);
        }
    }
}

template <class Less>
void QuickSort(std::vector<SortEntry>& a, const Less& cmp) {
    QuickSort(a, cmp, 0, int64_t(a.size()) - 1);
}

// By the keys where every entry has one, else as QuickSort does. Entries of
// equal keys are ordered by the comparison among themselves.
template <class Key, class Less>
void KeyedSort(std::vector<SortEntry>& a, const Key& key, const Less& cmp) {
    std::vector<std::pair<uint64_t, uint32_t>> keyed(a.size());  // key, entry
    for (size_t i = 0; i < a.size(); ++i) {
        if (!key(a[i], keyed[i].first)) {
            QuickSort(a, cmp);
            return;
        }
        keyed[i].second = uint32_t(i);
    }
    SortByKeys(keyed);
    std::vector<SortEntry> sorted(a.size());
    for (size_t i = 0; i < a.size(); ++i) sorted[i] = a[keyed[i].second];
    for (size_t lo = 0, hi; lo < keyed.size(); lo = hi) {
        for (hi = lo + 1; hi < keyed.size() && keyed[hi].first == keyed[lo].first;) ++hi;
        if (hi - lo > 1) QuickSort(sorted, cmp, int64_t(lo), int64_t(hi) - 1);
    }
    a.swap(sorted);
}

// Sorts the children of `parent` (and, recursing, of every item below it)
// with `sort`, which orders a vector of entries.
template <class Sort>
int SortLevel(TreeListData* d, uint64_t parent, bool recurse, bool inner, const Sort& sort, const char* name) {
    uint32_t first, p = 0;
    if (parent == TVI_ROOT || parent == 0) {
        first = d->firstRoot;
    } else {
        BaseItem* it = Item(d, parent);
        if (!it) return 0;
        p = static_cast<uint32_t>(parent);
        first = it->firstChild;
    }
    if (!first) return 1;
    BaseItem* f = Item(d, first);
    if (!f->nextSibling) {
        if (f->firstChild) return SortLevel(d, first, recurse, inner, sort, name);
        return 1;
    }
    if (recurse) {
        for (uint32_t c = first; c; c = Item(d, c)->nextSibling) {
            if (Item(d, c)->firstChild && !SortLevel(d, c, true, true, sort, name)) return 0;
        }
    }
    std::vector<SortEntry> entries;
    try {
        entries.reserve(128);
        for (uint32_t c = FirstOf(d, p); c; c = Item(d, c)->nextSibling) entries.push_back({c, Item(d, c)->lParam});
    } catch (const std::bad_alloc&) {
        LogMemoryException(name, __LINE__);
        return 0;
    }
    d->sortRunning = true;
    int depth = d->lockDepth;
    for (int i = 0; i < depth; ++i) d->lock.unlock();
    d->lockDepth = 0;
    bool sorted = true;
    try {
        sort(entries);
    } catch (const std::bad_alloc&) {
        sorted = false;
    }
    for (int i = 0; i < depth; ++i) d->lock.lock();
    d->lockDepth = depth;
    d->sortRunning = false;
    // The sort's own vectors could not be had: the level keeps its order.
    if (!sorted) {
        LogMemoryException(name, __LINE__);
        return 0;
    }

    uint32_t prev = 0;
    for (const SortEntry& e : entries) {
        const uint32_t n = e.item;
        BaseItem* it = Item(d, n);
        it->prevSibling = prev;
        if (prev) Item(d, prev)->nextSibling = n;
        prev = n;
    }
    Item(d, prev)->nextSibling = 0;
    if (BaseItem* pi = Item(d, p)) {
        pi->firstChild = entries.front().item;
        pi->lastChild = entries.back().item;
    } else {
        d->firstRoot = entries.front().item;
        d->lastRoot = entries.back().item;
    }
    if (!inner) {
        BaseItem* pi = Item(d, p);
        if (!pi) TreeListRebuildRows(d, 0);
        else if (pi->row && (pi->state & TVIS_EXPANDED)) TreeListRebuildRows(d, p);
        if ((d->style & TVS_SHOWSELALWAYS) && d->caretItem) TreeListEnsureVisible(d, d->caretItem, int32_t(d->caretColumn));
    }
    return 1;
}

}  // namespace

uint32_t FirstOf(TreeListData* d, uint32_t parent) {
    BaseItem* p = Item(d, parent);
    return p ? p->firstChild : d->firstRoot;
}

void SortByKeys(std::vector<std::pair<uint64_t, uint32_t>>& keyed) {
    if (keyed.size() < 256) {
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return;
    }
    uint64_t all = ~uint64_t(0), any = 0;
    for (const auto& e : keyed) {
        all &= e.first;
        any |= e.first;
    }
    std::vector<std::pair<uint64_t, uint32_t>> out(keyed.size());
    std::vector<uint32_t> start(65536);
    for (int shift = 0; shift < 64; shift += 16) {
        if (!(((all ^ any) >> shift) & 0xFFFF)) continue;
        std::fill(start.begin(), start.end(), 0);
        for (const auto& e : keyed) ++start[(e.first >> shift) & 0xFFFF];
        uint32_t sum = 0;
        for (uint32_t& s : start) sum += std::exchange(s, sum);
        for (const auto& e : keyed) out[start[(e.first >> shift) & 0xFFFF]++] = e;
        keyed.swap(out);
    }
}

int TreeListSortItems(TreeListData* d, uint64_t parent, bool recurse) {
    const auto cmp = [d](const SortEntry& entry, const SortEntry& pivot) {
        // The lock is taken around each text fetch; the texts are copied out
        // because both fetches may use the parent's buffers.
        TreeListLock lock(d);
        uint32_t la = 0, lb = 0;
        const WCHAR* pt = FetchText(d, pivot.item, 0, 0, &lb);
        std::u16string pivotText(pt ? pt : u"", lb);
        const WCHAR* et = FetchText(d, entry.item, 0, 1, &la);
        std::u16string entryText(et ? et : u"", la);
        return CompareNoCase(entryText.c_str(), pivotText.c_str());
    };
    return SortLevel(d, parent, recurse, false, [&](std::vector<SortEntry>& e) { QuickSort(e, cmp); },
                     "TreeListSortItems");
}

int TreeListSortItemsCb(TreeListData* d, const TVSORTCB* sort, bool recurse) {
    if (!sort || !sort->lpfnCompare) return 0;
    TVSORTCB copy = *sort;
    const auto cmp = [copy](const SortEntry& entry, const SortEntry& pivot) {
        return copy.lpfnCompare(entry.data, pivot.data, copy.lParam);
    };
    return SortLevel(d, copy.hParent, recurse, false, [&](std::vector<SortEntry>& e) { QuickSort(e, cmp); },
                     "TreeListSortItemsCb");
}

int TreeListSortItemsEx(TreeListData* d, const TVSORTFN* sort, bool recurse) {
    if (!sort || !sort->fn) return 0;
    TVSORTFN copy = *sort;
    const auto cmp = [d, copy](const SortEntry& entry, const SortEntry& pivot) {
        return copy.fn(copy.context, d->window, entry.item, pivot.item, entry.data, pivot.data, copy.param);
    };
    if (!copy.key)
        return SortLevel(d, copy.hParent, recurse, false, [&](std::vector<SortEntry>& e) { QuickSort(e, cmp); },
                         "TreeListSortItemsEx");
    const auto key = [&copy](const SortEntry& entry, uint64_t& k) {
        return copy.key(copy.context, entry.item, entry.data, &k);
    };
    return SortLevel(d, copy.hParent, recurse, false, [&](std::vector<SortEntry>& e) { KeyedSort(e, key, cmp); },
                     "TreeListSortItemsEx");
}

namespace {

uint32_t LastDescendant(TreeListData* d, uint32_t n) {
    while (BaseItem* it = Item(d, n)) {
        if (!it->lastChild) break;
        n = it->lastChild;
    }
    return n;
}

uint32_t NextCandidate(TreeListData* d, uint32_t n, uint32_t flags) {
    BaseItem* it = Item(d, n);
    if (!it) return 0;
    bool forward = flags & 0x04000000, whole = flags & 0x02000000;
    if (forward) return whole ? NextPreorder(d, n) : it->nextSibling;
    if (!whole) return it->prevSibling;
    return it->prevSibling ? LastDescendant(d, it->prevSibling) : it->parent;
}

std::u16string Upper(std::u16string s) {
    for (auto& ch : s) ch = QChar(ch).toUpper().unicode();
    return s;
}

}  // namespace

uint32_t TreeListFindItem(TreeListData* d, uint64_t start, const TVFIND* find) {
    if (!find || !Item(d, start)) return 0;
    const uint32_t flags = find->uFlags;
    std::u16string pattern = find->pText ? std::u16string(find->pText) : std::u16string();
    if (flags & 0x08000000) pattern = Upper(pattern);
    for (uint32_t n = NextCandidate(d, static_cast<uint32_t>(start), flags); n; n = NextCandidate(d, n, flags)) {
        BaseItem* it = Item(d, n);
        if (!it) return 0;
        if ((flags & 0x04) && it->lParam != find->lParam) continue;
        if ((flags & 0x08) && ((it->state ^ find->uState) & find->uStateMask)) continue;
        if (flags & 0x01) {
            if (find->uColumn < 0 || (find->uColumn > 0 && uint32_t(find->uColumn) >= d->columnCount)) continue;
            uint32_t length = 0;
            const WCHAR* t = FetchText(d, n, static_cast<uint32_t>(find->uColumn), 0, &length);
            if (!Item(d, n)) return 0;
            std::u16string text(t ? t : u"", length);
            if (flags & 0x08000000) text = Upper(text);
            bool ok = (flags & 0x00400000) ? WildcardMatch(text, pattern) : text.find(pattern) != std::u16string::npos;
            if (!ok) continue;
        }
        return n;
    }
    return 0;
}

}  // namespace treelist
