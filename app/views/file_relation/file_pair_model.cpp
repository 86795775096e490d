/*
 * Holds the state behind a pair of related files: a copied graph of the two files, one copied
 * symbol graph per file as a column, and the rows, links and marks over them. Build or BuildFrom
 * must run first, since it fills the columns and joins them by links; sorting then orders the rows
 * and marks a first related pair, and layout gives rows and boxes the coordinates that hit testing
 * reads. Presses and steps change the marks through Mark and Unmark and end in Sync when they take
 * effect. Rows, highlights, current rows and relations are plain pointers into the column graphs,
 * so they hold only until the next build. The free functions at the end derive the context menu
 * and the jump targets from this state.
 */
#include "views/file_relation/file_pair_model.h"

#include "callgraph/callgraph_symbols.h"
#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "framework/zep_memory.h"
#include "logging/log.h"
#include "core/zep_notify_param.h"
#include "core/zep_state_machine.h"
#include "views/kits/menus/graph_menu_helpers.h"
#include "framework/zep_commands.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <limits>
#include <new>

// Unpacks the notification into the model's terms; ToPayload is its mirror and has to change along
// with it. Flags are normalised on the way, so a round trip may alter them: a sideFlag or refresh
// of 2 comes back as 1.
FilePairSelection FilePairSelection::From(const ZEPNotify_FileRelationSelectParam& p) {
    FilePairSelection s;
    s.pairKey = p.pairKey;
    s.fileKey[0] = p.graphKey1;
    s.fileKey[1] = p.graphKey2;
    s.fileNodeId[0] = p.nameId1;
    s.fileNodeId[1] = p.nameId2;
    s.pairText = p.documentName;
    // Held to 0 or 1, because the column is used as an array index and the opposite one is found
    // as 1 - c.
    s.currentColumn = p.sideFlag == 0 ? 0 : 1;
    // Taken over unchanged. SortRelationItems compares it with 0 and 1, so with another value
    // neither column gets the source ordering.
    s.sourceColumn = p.balanceFlag;
    s.incomingCount = p.inTotal;
    s.outgoingCount = p.outTotal;
    s.relationList = p.sender;
    s.incomingDefault = p.incoming != 0;
    s.repeated = p.refresh != 0;
    return s;
}

ZEPNotify_FileRelationSelectParam FilePairSelection::ToPayload() const {
    ZEPNotify_FileRelationSelectParam p;
    p.pairKey = pairKey;
    p.graphKey1 = fileKey[0];
    p.graphKey2 = fileKey[1];
    p.nameId1 = fileNodeId[0];
    p.nameId2 = fileNodeId[1];
    p.documentName = pairText;
    p.sideFlag = currentColumn;
    p.balanceFlag = sourceColumn;
    p.inTotal = incomingCount;
    p.outTotal = outgoingCount;
    p.sender = relationList;
    p.incoming = incomingDefault ? 1 : 0;
    p.refresh = repeated ? 1 : 0;
    return p;
}

namespace {

// Measures wrapped row text with a font fixed in pixels, so that layout heights do not depend on
// the screen's resolution.
class FontRowMeasurer : public RowTextMeasurer {
public:
    FontRowMeasurer() {
        m_font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Noto Sans CJK JP"),
                            QStringLiteral("Noto Sans CJK")});
        m_font.setPixelSize(12);
    }
    std::optional<float> TextHeight(const QString& text, float maxWidth) override {
        // No height rather than zero: LayoutNodeColumns skips such a row instead of giving it the
        // minimum height.
        if (maxWidth <= 0) return std::nullopt;
        QTextLayout layout(text, m_font);
        QTextOption option(Qt::AlignJustify | Qt::AlignVCenter);
        // Symbol names may be long and without spaces, so a break inside a word has to be allowed
        // or the text would run past the row.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal height = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width must be set before the height is read and before the next line is created,
            // since it decides how much text this line takes.
            line.setLineWidth(maxWidth);
            line.setPosition({0, height});
            height += line.height();
        }
        layout.endLayout();
        return static_cast<float>(height);
    }

private:
    QFont m_font;
};

// Compares keys, not pointers, so a link to another copy of the same symbol also counts.
bool HasLinkTo(const NodeLinks& links, const CGraphNode* s) {
    return std::any_of(links.begin(), links.end(), [&](const NodeLink& l) { return l.node && l.node->key == s->key; });
}

void Remove(std::vector<CGraphNode*>& v, const CGraphNode* n) { v.erase(std::remove(v.begin(), v.end(), n), v.end()); }

bool Contains(const std::vector<CGraphNode*>& v, const CGraphNode* n) {
    return std::find(v.begin(), v.end(), n) != v.end();
}

// The table's per-file graphs link symbols across the two files; a copy keeps
// only the links inside one graph, so the links between the columns come
// back from the edges.
void LinkColumns(CGraphAttribute& from, CGraphAttribute& to) {
    for (auto& [source, list] : from.edges) {
        if (!list) continue;
        CGraphNode* s = from.FindNode(source);
        if (!s) continue;
        for (auto& e : list->edges)
            if (CGraphNode* t = to.FindNode(e->target)) {
                // Both ends get the link, because Related reads the callees on one side and the
                // callers on the other. With one end missing, the relation would be found from one
                // column and not from the other.
                s->AddCalleeLink(t, e->kinds, false, 0);
                t->AddCallerLink(s, e->kinds, false, 0);
            }
    }
}

}  // namespace

std::unique_ptr<RowTextMeasurer> MakeFontRowMeasurer() { return std::make_unique<FontRowMeasurer>(); }

FilePairModel::FilePairModel() = default;
FilePairModel::~FilePairModel() = default;

QString FilePairModel::NameOf(const CGraphNode& n) const { return nameOf ? nameOf(n) : n.GetName(); }

// A pair the table does not know is built from an empty graph, which leaves both columns empty
// without counting as a failure. Icons are looked up last, since they belong to the rows BuildFrom
// has just made.
bool FilePairModel::Build(CCallGraphTable& table) {
    CGraphAttribute* pair = table.getGraphAttributeFileImpact(selection.pairKey);
    const CGraphAttribute none;
    const bool built = BuildFrom(table, pair ? *pair : none, [&](std::uint64_t key) -> const CGraphAttribute* {
        return table.getGraphAttributeNodeInFileImpact(key);
    });
    AssignRowIcons(table);
    return built;
}

void FilePairModel::AssignRowIcons(CCallGraphTable& table) {
    const bool compare = ProjectMode.load() == ZEP_MODE_COMPARE;
    for (int c = 0; c < 2; ++c)
        for (CGraphNode* r : rows[c]) {
            // In compare mode the second symbol id goes first and is looked up in the second
            // symbol set; rows without one fall back to the first id and set. A row with no id or
            // no symbol gets no entry in iconIndex.
            const bool second = compare && r->symbolId2;
            const std::uint64_t id = second ? r->symbolId2 : r->symbolId1;
            if (!id) continue;
            CallGraphSymbols& lib = table.Symbols(second ? 1 : 0);
            if (const ZpSymNode* s = lib.SymNode(id)) iconIndex[r] = static_cast<int>(s->kind & 0xFF);
        }
}

// Replaces the whole state by fresh copies, so marks and coordinates set here never reach the
// table's graphs. False means that a file's graph was missing or could not be copied in full; what
// was built up to then stays in place.
bool FilePairModel::BuildFrom(CCallGraphTable& table, const CGraphAttribute& source,
                              const std::function<const CGraphAttribute*(std::uint64_t)>& fileGraph) {
    const std::uint64_t base = selection.pairKey;
    for (int c = 0; c < 2; ++c) {
        // The old rows are unmarked and every list of row pointers is emptied before the column
        // graphs are reset further down, because the reset frees the nodes they point to.
        for (CGraphNode* r : rows[c]) r->flags &= ~(kMarked | CGraphNode::kSelected);
        rows[c].clear();
        highlights[c].clear();
        current[c] = nullptr;
    }
    iconIndex.clear();
    relations[0].clear();
    relations[1].clear();
    pairGraph.reset();
    columns[0].reset();
    columns[1].reset();
    columnKey[0] = columnKey[1] = 0;
    // The line number is passed in, so that the log names the place of the failing copy and not
    // this helper.
    auto copyOf = [&](const CGraphAttribute& from, const char* func, int line) -> std::unique_ptr<CGraphAttribute> {
        try {
            auto g = std::make_unique<CGraphAttribute>();
            table.CopyGraphInto(from, *g);
            // A node or edge the copy could not make leaves it short: memory ran out.
            if (g->nodes.size() == from.nodes.size() && CountGraphEdges(*g) == CountGraphEdges(from)) return g;
            WriteLog("CMemoryException at func[%s] line[%d]", func, line);
            return nullptr;
        } catch (const std::bad_alloc&) {
            ReportMemoryException(func, line);
            return nullptr;
        }
    };
    pairGraph = copyOf(source, "file_relation_view3::graphUpdata", __LINE__);
    if (!pairGraph) return false;
    for (auto& [key, file] : pairGraph->nodes) {
        // The selection's first file becomes column 0 and any other key column 1, whatever order
        // the graph holds them in.
        const int c = key == selection.fileKey[0] ? 0 : 1;
        // A file's graph within this pair is stored under the sum of the file key and the pair
        // key. HitTestRow forms the same sum to get from a file box back to its column.
        const CGraphAttribute* member = fileGraph(key + base);
        columns[c] = member ? copyOf(*member, "file_relation_view3::graphUpdata", __LINE__) : nullptr;
        if (!columns[c]) return false;
        columnFileKey[c] = key;
        for (auto& [k, n] : columns[c]->nodes) {
            n->flags &= ~(kMarked | CGraphNode::kSelected);
            rows[c].push_back(n.get());
        }
        columns[c]->ownerKey = key + base;
        columnKey[c] = key + base;
    }
    if (columns[0] && columns[1]) {
        // Needs both columns complete, hence after the loop. It runs in both directions because
        // each call covers only the edges stored in its first graph.
        LinkColumns(*columns[0], *columns[1]);
        LinkColumns(*columns[1], *columns[0]);
    }
    for (int c = 0; c < 2; ++c) {
        auto columnOf = [&](std::uint64_t symbol) {
            // Column 0 is asked first, so a symbol present in both files counts as belonging to
            // column 0.
            for (int k = 0; k < 2; ++k)
                if (columns[k] && columns[k]->FindNode(symbol)) return k;
            return -1;
        };
        if (!columns[c]) continue;
        for (const auto& [sourceId, list] : columns[c]->edges) {
            const CGraphNode* source = list ? columns[c]->FindNode(sourceId) : nullptr;
            const int sourceColumn = columnOf(sourceId);
            if (!source || sourceColumn < 0) continue;
            for (const auto& e : list->edges) {
                const int targetColumn = columnOf(e->target);
                // Edges inside one file are dropped; relations hold just those that cross between
                // the columns, listed under the column whose graph stores the edge.
                if (targetColumn < 0 || targetColumn == sourceColumn) continue;
                if (const CGraphNode* target = columns[targetColumn]->FindNode(e->target))
                    relations[c].push_back({source, target, sourceColumn, targetColumn, e->kinds});
            }
        }
    }
    currentFileKey = columnFileKey[CurrentColumn()];
    return true;
}

// Goes by the row lists and not by the graphs, so a node that sorting left out of its list yields
// -1 and cannot be pressed or dragged.
int FilePairModel::ColumnOf(const CGraphNode* row) const {
    for (int c = 0; c < 2; ++c)
        if (Contains(rows[c], row)) return c;
    return -1;
}

// Tells whether s, in the other column, is a partner of r in the shown direction. With outgoing
// shown, a row of the current file is matched by its callees and a row of the other file by its
// callers; with incoming shown, the two swap. Since links are kept at both ends, asking from
// either side gives the same answer.
bool FilePairModel::Related(const CGraphNode* r, int column, const CGraphNode* s) const {
    if (!r || !s) return false;
    const bool currentSide = column == CurrentColumn();
    // Outgoing: from the current file to the other; incoming: the reverse.
    const bool callees = currentSide ? !incoming : incoming;
    return HasLinkTo(callees ? r->callees : r->callers, s);
}

CGraphNode* FilePairModel::ColumnBoxOf(int column) const {
    return pairGraph ? pairGraph->FindNode(columnFileKey[column]) : nullptr;
}

// Orders each column by how many partners a row has in the other file, fewest first, and by name
// among equals. A row sits in both maps: with two callees and one caller across, it is in
// calleeMap[2] and callerMap[1], and append keeps whichever place comes first. The lists are
// rebuilt from these groups, so a row that fits none of them is no longer listed.
void FilePairModel::SortRelationItems() {
    auto byName = [&](std::vector<CGraphNode*>& g) {
        std::stable_sort(g.begin(), g.end(), [&](const CGraphNode* a, const CGraphNode* b) {
            return NameOf(*a) < NameOf(*b);
        });
    };
    auto kind07 = [](const CGraphNode* n) { return n->kind >= 0 && n->kind <= 7; };
    for (int m = 0; m < 2; ++m) {
        const int o = 1 - m;
        const CGraphAttribute* other = columns[o].get();
        std::map<int, std::vector<CGraphNode*>> calleeMap, callerMap;
        auto countInto = [&](const NodeLinks& links) {
            int n = 0;
            for (const NodeLink& l : links)
                if (l.node && other && other->FindNode(l.node->key)) ++n;
            return n;
        };
        for (CGraphNode* r : rows[m]) {
            calleeMap[countInto(r->callees)].push_back(r);
            callerMap[countInto(r->callers)].push_back(r);
        }
        for (auto* map : {&calleeMap, &callerMap})
            for (auto& [count, group] : *map) byName(group);
        std::vector<CGraphNode*>& list = rows[m];
        // Safe for the nodes themselves, which the column graph owns; the maps above already hold
        // every row of the list.
        list.clear();
        auto append = [&](CGraphNode* n) {
            if (!Contains(list, n)) list.push_back(n);
        };
        std::vector<CGraphNode*> f, v, zf, zv;
        // Collects rows that lack partners in at least one direction. Many of them are already
        // placed by the other direction, which append filters out, so in effect the rest end up at
        // the bottom, functions before variables.
        auto zeroGroups = [&] {
            for (auto* map : {&calleeMap, &callerMap}) {
                auto it = map->find(0);
                if (it == map->end()) continue;
                for (CGraphNode* n : it->second)
                    if (kind07(n)) (n->IsFunctionKind() ? zf : zv).push_back(n);
            }
        };
        // The source column leads with rows that call across, then those that are only called,
        // functions first. The other column leads with the called functions, then other called
        // rows of kinds 0 to 7, then the remaining callers.
        if (m == selection.sourceColumn) {
            for (auto& [count, group] : calleeMap)
                if (count > 0)
                    for (CGraphNode* n : group) append(n);
            for (auto& [count, group] : callerMap)
                if (count > 0)
                    for (CGraphNode* n : group)
                        if (!Contains(list, n) && kind07(n)) (n->IsFunctionKind() ? f : v).push_back(n);
            zeroGroups();
            for (CGraphNode* n : f) append(n);
            for (CGraphNode* n : v) append(n);
        } else {
            for (auto& [count, group] : callerMap)
                if (count > 0)
                    for (CGraphNode* n : group) {
                        if (n->IsFunctionKind()) append(n);
                        else if (!Contains(list, n) && kind07(n)) v.push_back(n);
                    }
            for (auto& [count, group] : calleeMap)
                if (count > 0)
                    for (CGraphNode* n : group)
                        if (!Contains(list, n)) f.push_back(n);
            zeroGroups();
            for (CGraphNode* n : v) append(n);
            for (CGraphNode* n : f) append(n);
        }
        for (CGraphNode* n : zf) append(n);
        for (CGraphNode* n : zv) append(n);
    }
    // Marks from before the sort are dropped, then the first row of the current column that has a
    // partner is marked together with the topmost partner, so the pane opens on a related pair if
    // there is one.
    ClearSelection();
    const int c = CurrentColumn();
    for (CGraphNode* r : rows[c]) {
        auto s = std::find_if(rows[1 - c].begin(), rows[1 - c].end(), [&](CGraphNode* s) { return Related(r, c, s); });
        if (s == rows[1 - c].end()) continue;
        Mark(*s, 1 - c);
        Mark(r, c);
        break;
    }
    Sync();
}

// Places both columns and sets the canvas height. The first row starts at 42; with a height of 20
// the next starts at 64. A box begins at 10 and takes the final y as its height: for that single
// row it ends at 74, and the canvas is 84 high. A column without a file box leaves x unmoved.
void FilePairModel::LayoutNodeColumns(RowTextMeasurer& measure) {
    if (!pairGraph) return;
    int w = static_cast<int>((canvasWidth - kColumnGap - 20) * 0.5f);
    // Below 100 the columns stop shrinking and the canvas takes a fixed width instead, which may
    // exceed the window.
    if (w < 100) {
        w = 100;
        canvasWidth = 370;
    }
    const int rowWidth = w - 40;
    canvasHeight = 0;
    int x = 10;
    for (int c = 0; c < 2; ++c) {
        int y = 42;
        for (CGraphNode* r : rows[c]) {
            const auto h = measure.TextHeight(NameOf(*r), static_cast<float>(rowWidth - (kIconCellWidth + 4)));
            // A row that cannot be measured takes no space and keeps its former coordinates.
            if (!h) continue;
            r->x = x + 20;
            r->y = y;
            r->width = w - 40;
            // The fraction is cut off and one pixel added so that the last text line is not
            // clipped: 28.5 becomes 29, while 14 gives 15 and is raised to 20.
            r->height = std::max(static_cast<int>(*h) + 1, 20);
            y = r->y + r->height + 2;
        }
        if (CGraphNode* box = ColumnBoxOf(c)) {
            box->x = x;
            box->y = 10;
            box->width = w;
            box->height = y;
            x += w + kColumnGap;
            canvasHeight = std::max(canvasHeight, static_cast<float>(box->height + 20));
        }
    }
}

// Finds the file box first and then a row in that box's column; boxOut receives the box even when
// no row is hit. The extra pixel at the far edges closes the gap between rows: one at 42 with
// height 20 reaches to 63, and the next begins at 64.
CGraphNode* FilePairModel::HitTestRow(int px, int py, CGraphNode** boxOut, bool strictTop) const {
    if (boxOut) *boxOut = nullptr;
    if (!pairGraph) return nullptr;
    auto inside = [&](const CGraphNode& n, bool strict) {
        // DropRow tests the dragged row's own top left corner, and the strict comparison keeps
        // that row from being its own hit.
        const bool top = strict ? n.y < py : n.y <= py;
        return n.x <= px && px <= n.x + n.width + 1 && top && py <= n.y + n.height + 1;
    };
    CGraphNode* box = nullptr;
    for (auto& [key, n] : pairGraph->nodes)
        if (inside(*n, false)) {
            box = n.get();
            break;
        }
    if (boxOut) *boxOut = box;
    if (!box) return nullptr;
    for (int c = 0; c < 2; ++c) {
        if (!columns[c] || columnKey[c] != box->key + selection.pairKey) continue;
        for (auto& [key, n] : columns[c]->nodes)
            if (inside(*n, strictTop)) return n.get();
    }
    return nullptr;
}

void FilePairModel::ClearSelection() {
    for (int c = 0; c < 2; ++c) {
        for (CGraphNode* r : highlights[c]) r->flags &= ~(kMarked | CGraphNode::kSelected);
        highlights[c].clear();
    }
    // The largest 64-bit value stands for no found node.
    if (pairGraph && pairGraph->findPosition != static_cast<std::uint64_t>(-1)) {
        if (CGraphNode* f = pairGraph->FindNode(pairGraph->findPosition))
            f->flags &= ~(kMarked | CGraphNode::kSelected);
        pairGraph->findPosition = static_cast<std::uint64_t>(-1);
    }
}

void FilePairModel::Mark(CGraphNode* row, int column) {
    row->flags |= kMarked;
    if (!Contains(highlights[column], row)) highlights[column].push_back(row);
    current[column] = row;
}

void FilePairModel::Unmark(CGraphNode* row, int column) {
    row->flags &= ~(kMarked | CGraphNode::kSelected);
    Remove(highlights[column], row);
}

// Handles a press on a row and returns whether it was acted on. Shift on a marked row takes it out
// of the selection, and a plain press on the current file's current row steps to its next partner.
// An unmarked row in the current file becomes the selection with one partner, while one in the
// other file is marked only if it relates to a row already marked.
bool FilePairModel::PressRow(CGraphNode* r, bool shift) {
    const int rc = ColumnOf(r);
    if (rc < 0) return false;
    const int cur = CurrentColumn();
    const bool marked = r->flags & kMarked;
    if (marked && shift) {
        Unmark(r, rc);
        const int o = 1 - rc;
        // Iterates over a copy, because Unmark removes from the highlight list. A partner stays
        // marked as long as another marked row still relates to it.
        for (CGraphNode* w : std::vector<CGraphNode*>(highlights[o])) {
            if (!Related(r, rc, w)) continue;
            const bool still = std::any_of(highlights[rc].begin(), highlights[rc].end(),
                                           [&](CGraphNode* x) { return Related(w, o, x); });
            if (!still) Unmark(w, o);
        }
        Sync();
        return true;
    }
    if (marked) {
        if (rc == cur && r == current[rc]) {
            activeColumn = rc;
            return StepRelatedRow(rc, true);
        }
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        if (i != cur && highlights[cur].empty()) continue;
        if (rc != i) continue;
        const int o = 1 - i;
        CGraphNode* related = nullptr;
        CGraphNode* markedRelated = nullptr;
        for (CGraphNode* s : rows[o])
            if (Related(r, i, s)) {
                if (!related) related = s;
                if (!markedRelated && (s->flags & kMarked)) markedRelated = s;
            }
        // A partner that is already marked wins over the topmost one, so extending a selection
        // keeps to its existing pairs.
        if (markedRelated) related = markedRelated;
        bool extend = false;
        if (shift) {
            if (!related || (i != cur && !markedRelated)) return false;
            extend = true;
        }
        // Has to run after the partner search above, since clearing removes the very marks that
        // search relies on. When extending, the old marks stay.
        auto clear = [&] {
            if (extend) return;
            ClearSelection();
            current[0] = current[1] = nullptr;
        };
        if (i == cur) {
            clear();
            Mark(r, i);
            activeColumn = i;
            if (related) Mark(related, o);
        } else if (markedRelated) {
            clear();
            Mark(markedRelated, o);
            Mark(r, i);
        }
        Sync();
        return true;
    }
    return false;
}

// Moves the mark in the other column to the next or previous partner of this column's current row,
// wrapping round. If the current row there is no partner, it starts at the first one going forward
// and at the last going back.
bool FilePairModel::StepRelatedRow(int k, bool forward) {
    CGraphNode* from = current[k];
    if (!from) return false;
    const int o = 1 - k;
    std::vector<CGraphNode*> candidates;
    for (CGraphNode* s : rows[o])
        if (Related(from, k, s)) candidates.push_back(s);
    if (candidates.empty()) return false;
    const auto at = std::find(candidates.begin(), candidates.end(), current[o]);
    std::size_t next;
    if (at == candidates.end()) {
        next = forward ? 0 : candidates.size() - 1;
    } else {
        const std::size_t i = static_cast<std::size_t>(at - candidates.begin());
        // The size is added before subtracting because the index is unsigned: from 0 of 3, going
        // back gives (0 + 3 - 1) % 3 = 2.
        next = forward ? (i + 1) % candidates.size() : (i + candidates.size() - 1) % candidates.size();
    }
    for (CGraphNode* w : highlights[o]) w->flags &= ~(kMarked | CGraphNode::kSelected);
    highlights[o].clear();
    Mark(candidates[next], o);
    Sync();
    return true;
}

// Puts the dragged row right after the row its top left corner lies on, or at an end of the list
// when dropped above the first or below the last. Otherwise the order stays, and the new layout
// moves the row back to its place.
void FilePairModel::DropRow(CGraphNode* drag, RowTextMeasurer& measure) {
    const int c = ColumnOf(drag);
    if (c < 0) return;
    std::vector<CGraphNode*>& list = rows[c];
    // Taken before the removal. The index remains valid in the shortened list, where at most it
    // means the end.
    const auto was = std::find(list.begin(), list.end(), drag) - list.begin();
    CGraphNode* box = nullptr;
    CGraphNode* target = HitTestRow(drag->x, drag->y, &box, true);
    if (target && target != drag && ColumnOf(target) == c) {
        Remove(list, drag);
        list.insert(std::find(list.begin(), list.end(), target) + 1, drag);
    } else if (!target && list.size() >= 2) {
        Remove(list, drag);
        if (drag->y < list.front()->y) list.insert(list.begin(), drag);
        else if (drag->y > list.back()->y) list.push_back(drag);
        else list.insert(list.begin() + was, drag);
    }
    LayoutNodeColumns(measure);
    movedRows = true;
}

// Switches the current file, which also turns round what Related regards as outgoing. The marks
// belong to the old view and are cleared first.
bool FilePairModel::MakeBoxCurrent(const CGraphNode* box) {
    if (!box || box->key == currentFileKey) return false;
    for (int c = 0; c < 2; ++c)
        if (columnFileKey[c] == box->key) {
            ClearSelection();
            currentFileKey = box->key;
            selection.currentColumn = c;
            Sync();
            return true;
        }
    return false;
}

// Unlike MakeBoxCurrent, this accepts the file that is already current, clearing its marks too,
// and does not call Sync.
bool FilePairModel::SelectFocusNode(std::uint64_t fileKey) {
    for (int c = 0; c < 2; ++c)
        if (pairGraph && columnFileKey[c] == fileKey) {
            ClearSelection();
            currentFileKey = fileKey;
            selection.currentColumn = c;
            return true;
        }
    return false;
}

QString FilePairModel::HeaderText(const CGraphNode& box) const {
    QString name = NameOf(box);
    if (name.isEmpty()) {
        name = QStringLiteral("<<NO_NAME>>");
    } else if (fileNamesOnly) {
        // A forward slash is looked for only when there is no backslash, so "src\core/a.c" is
        // shortened to "core/a.c".
        qsizetype cut = name.lastIndexOf(u'\\');
        if (cut < 0) cut = name.lastIndexOf(u'/');
        if (cut >= 0) name = name.mid(cut + 1);
    }
    const bool first = box.key == selection.fileKey[0];
    unsigned label;
    int count;
    // The selection's counts are seen from the first file, so the second file shows the opposite
    // one. With 3 incoming and 5 outgoing, the incoming view gives 3 for the first file and 5 for
    // the second; the outgoing view gives 5 and 3.
    if (first) {
        label = incoming ? 22 : 43;
        count = incoming ? selection.incomingCount : selection.outgoingCount;
    } else {
        label = incoming ? 32 : 52;
        count = incoming ? selection.outgoingCount : selection.incomingCount;
    }
    return name + QStringLiteral("  %1:%2").arg(LoadTermString(label)).arg(count);
}

std::vector<MenuEntry> PrepareFilePairMenu(const FilePairMenuInput& in) {
    std::vector<MenuEntry> m = LoadMenuEntries(501);
    ApplyTermSwapToMenu(m);
    auto remove = [&](std::initializer_list<unsigned> ids) {
        for (unsigned id : ids) RemoveMenuEntry(m, id);
    };
    auto disable = [&](std::initializer_list<unsigned> ids) {
        for (unsigned id : ids) EnableMenuItem(m, id, false);
    };
    if (in.applicationMode == 1) remove({ZEP_ID_PROGRAM_VIEW_2_SOURCE_1, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2});
    if (const CGraphNode* row = in.row) {
        // Several rows are marked but the clicked one is not among them, so it is unclear which
        // rows a jump would mean; the column's own source and jump entries are disabled.
        const bool crowded = in.markedInColumn >= 2 && !in.rowMarked;
        if (in.rowColumn == 0) {
            disable({ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2});
            if (crowded) disable({ZEP_ID_PROGRAM_VIEW_1_SOURCE_1, ZEP_ID_PROGRAM_VIEW_2_SOURCE_1, ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST});
        } else {
            disable({ZEP_ID_PROGRAM_VIEW_1_SOURCE_1, ZEP_ID_PROGRAM_VIEW_2_SOURCE_1});
            if (crowded) disable({ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2, ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST});
        }
        if (row->IsVariableKind()) disable({ZEP_ID_JUMP_FUNCTION_LIST});
        // The top byte of a symbol id carries its type; 5 is treated here as a function group,
        // which has neither a variable list nor a source list entry to go to.
        const bool group = (in.rowSymbolId >> 56) == 5;
        if (row->IsFunctionKind() || group) disable({ZEP_ID_NODE_JUMP_VARIABLE_LIST});
        if (group) {
            // The menu's texts are swapped when loaded and may have lost the
            // word; the label comes from the item's resource text.
            if (MenuEntry* e = FindMenuEntry(m, ZEP_ID_JUMP_FUNCTION_LIST))
                e->text = QStringLiteral("ジャンプ（関数リスト）").replace(QStringLiteral("関数"), QStringLiteral("同アドレス関数グループ"));
            disable({ZEP_ID_JUMP_SOURCE_LIST});
        }
        if (!in.boxIsSource) disable({ZEP_ID_JUMP_SOURCE_LIST});
    } else {
        // Without a row under the pointer, the entries that act on a row are removed, not just
        // greyed.
        remove({ZEP_ID_PROGRAM_VIEW_1_SOURCE_1, ZEP_ID_PROGRAM_VIEW_1_SOURCE_2, ZEP_ID_PROGRAM_VIEW_2_SOURCE_1, ZEP_ID_PROGRAM_VIEW_2_SOURCE_2, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_JUMP_SOURCE_LIST, ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST});
        RemoveSubMenuContaining(m, ZEP_ID_IMPACT_OWN_VIEW_LEVEL);
    }
    if (!in.movedRows) disable({ZEP_ID_PAIR_RESTORE_MOVED_NODES});
    return m;
}

// An id of 0 gives no jump. Kinds 4, 5 and 17 turn the flag off, and every other kind sets it.
std::optional<FilePairJump> JumpToListOf(int observer, std::uint64_t symbolId, int kind) {
    if (!symbolId) return std::nullopt;
    return FilePairJump{observer, !(kind == 4 || kind == 5 || kind == 17), {symbolId}};
}

// The ids are the row's key followed by its file's id, taken from the first column that contains
// the row. A row without a first symbol id belongs to the second build, whose file id has to be
// converted by the callback; without a callback the row's key goes alone.
std::optional<FilePairJump> JumpToSourceListOf(const FilePairModel& m, const CGraphNode& row,
                                               const std::function<std::uint64_t(std::uint64_t)>& build2SourceNameId) {
    if (!row.key) return std::nullopt;
    FilePairJump j{ZEP_OBSERVER_SOURCE_LIST, row.symbolId1 != 0, {row.key}};
    for (int c = 0; c < 2; ++c) {
        if (!m.columns[c] || !m.columns[c]->FindNode(row.key)) continue;
        if (const CGraphNode* file = m.ColumnBoxOf(c)) {
            if (j.build1) j.ids.push_back(file->symbolId1);
            else if (build2SourceNameId) j.ids.push_back(build2SourceNameId(file->symbolId2));
        }
        break;
    }
    return j;
}
