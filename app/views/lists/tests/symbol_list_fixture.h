// Fixture of the function, variable and recursive-function list tests: a
// list of the given class made through its initial update over real builds,
// its rows and items by name, cell texts and colours, and pictures.
#pragma once

#include "list_fixture.h"

#include <QFontMetrics>
#include <QImage>
#include <QProcess>

#include "callgraph/callgraph_table.h"
#include "controls/treelist/ctreelistctrl.h"
#include "project/function_diff_manager.h"

namespace listtest {

// Drives one list class over opened builds and reads back what it holds and draws. A test opens
// builds, calls MakeList, then fills the rows with Fill or with a notification sent after Graph.
// Row finds a data record by symbol name, Item turns that record into a tree item, and Cell,
// CellColour and CellRect take the item from there. The list and the call graph table are shared
// by these helpers, so those that read rows need MakeList first. Paint, ColourSpan and
// ExpectCellText check pixels instead of stored texts.
template <class List> class SymbolListTest : public ListTest {
protected:
    // The view goes first and the graph table next; the process-wide graph state and difference
    // table are reset only when neither object can use them any more. Since both pointers end up
    // null, a test may call TearDown and SetUp in a loop to go through several builds.
    void TearDown() override {
        list.reset();
        table.reset();
        CCallGraphTable::ResetProcessStateForTest();
        FunctionDiffManager::Instance().Reset();
        ListTest::TearDown();
    }
    List& MakeList(int width = 1200, int height = 480) {
        list = std::make_unique<List>();
        list->resize(width, height);
        list->OnInitialUpdate();
        return *list;
    }
    void Fill() {
        list->CollectItems();
        list->RebuildList();
    }
    // The main call graph of the open builds.
    CGraphAttribute& Graph() {
        // Built on the first call and kept, so node flags changed through the returned reference
        // are still there on the next call. The mode is read at that first call, which means the
        // builds must be open by then.
        if (!table) {
            table = std::make_unique<CCallGraphTable>();
            if (IsCompare()) table->BuildCompareCallGraph(false);
            else table->BuildCallGraph(false);
        }
        return *table->MainGraph();
    }
    static bool IsCompare() { return ProjectMode.load() == ZEP_MODE_COMPARE; }
    static std::string NameOf(const ZpSymNode* s) {
        const char* t = s ? CZpProgram::IdToStr(s->nameId, true) : nullptr;
        return t ? t : "";
    }
    // The first match in row order wins, and a type of -1 takes any row type. The pointer leads
    // into the list's own row storage, which Item relies on, so do not keep it across a new
    // collection.
    const tag_TreeDataCommon* Row(const std::string& name, int type = -1) const {
        for (const tag_TreeDataCommon& r : list->Rows())
            if (NameOf(r.GetSymbol()) == name && (type < 0 || r.rowType == type)) return &r;
        return nullptr;
    }
    treelist::HTREEITEM Item(const std::string& name, int type = -1) const {
        const tag_TreeDataCommon* r = Row(name, type);
        if (!r) return 0;
        // Items are keyed by row index, which is the distance from the start of the row storage:
        // the third row has key 2. A result of 0 means either no such row or a row without an
        // item.
        auto it = list->RowItems().find(r - list->Rows().data());
        return it == list->RowItems().end() ? 0 : it->second;
    }
    // "name:type" of the rows that have an item, in row order.
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < list->Rows().size(); ++i)
            if (list->RowItems().count(std::int64_t(i))) {
                const tag_TreeDataCommon& r = list->Rows()[i];
                out.push_back(NameOf(r.GetSymbol()) + ":" + std::to_string(r.rowType));
            }
        return out;
    }
    static QString Cell(treelist::CTreeListCtrl& pane, treelist::HTREEITEM item, int column) {
        pane.Core()->DisplayText(std::uint32_t(item), 0);  // the first column's callback fills the row
        return QString::fromStdU16String(pane.Core()->DisplayText(std::uint32_t(item), std::uint32_t(column)));
    }
    static std::uint32_t CellColour(treelist::CTreeListCtrl& pane, treelist::HTREEITEM item, int column) {
        // Asks for the first column's text for the same reason as Cell: a colour set while the row
        // is being filled would otherwise not be there yet.
        pane.Core()->DisplayText(std::uint32_t(item), 0);
        return std::uint32_t(pane.Send(treelist::TLM_GETCELLTEXTCOLOR, item, column));
    }
    void Select(treelist::CTreeListCtrl& pane, std::initializer_list<treelist::HTREEITEM> items) {
        for (treelist::HTREEITEM i = treelist::HTREEITEM(pane.Send(treelist::TVM_GETNEXTITEM, 11, treelist::LPARAM(treelist::TVI_ROOT)));
             i; i = treelist::HTREEITEM(pane.Send(treelist::TVM_GETNEXTITEM, 11, treelist::LPARAM(i))))
            pane.SetItemState(i, 0, 0, treelist::TVIS_SELECTED);
        bool first = true;
        for (treelist::HTREEITEM i : items) {
            // Only the first item goes through SelectItem; the state bit then adds each item to
            // the selection. An empty list just clears what was selected.
            if (first) pane.SelectItem(i);
            first = false;
            pane.SetItemState(i, 0, treelist::TVIS_SELECTED, treelist::TVIS_SELECTED);
        }
    }

    // ---- pictures ----
    QImage Paint() {
        list->show();
        QApplication::processEvents();
        list->grab();  // the first paint asks for the cell texts
        // Changes caused by the first paint take effect here, so the second grab shows the filled
        // cells.
        QApplication::processEvents();
        return list->grab().toImage();
    }
    // A cell's rectangle in view coordinates.
    QRect CellRect(treelist::CTreeListCtrl& pane, treelist::HTREEITEM item, int column) {
        treelist::RECT r;
        // TVM_GETITEMRECT takes the item handle in the left field and overwrites the structure
        // with the rectangle.
        r.left = std::int32_t(item);
        pane.Send(treelist::TVM_GETITEMRECT, 0, &r);
        int x = 0;
        // The left edge is the sum of the widths before the column: with widths 160, 70 and 90,
        // column 2 starts at 230.
        for (int c = 0; c < column; ++c) x += int(pane.Send(treelist::TLM_GETCOLUMNWIDTH, c, 0));
        const int w = int(pane.Send(treelist::TLM_GETCOLUMNWIDTH, column, 0));
        const QPoint origin = pane.Widget()->viewport()->mapTo(list.get(), QPoint(0, 0));
        return QRect(x, r.top, w, r.bottom - r.top).translated(origin);
    }
    // Left and right end of the pixels near a colour (smoothed text on white
    // included) in the area; {-1, -1} when none.
    static std::pair<int, int> ColourSpan(const QImage& image, const QRect& area, QRgb colour) {
        // Compares distances from white, because smoothing mixes the text colour with the
        // background. For red the full distances are 0, 255, 255; a half-mixed pixel (255, 128,
        // 128) has 0, 127, 127, so t is about 0.5 and all three channels fit. The colour itself
        // must not be white, since its distances add up to zero.
        auto near = [&](QRgb p) {
            const int dr = 255 - qRed(p), dg = 255 - qGreen(p), db = 255 - qBlue(p);
            const int cr = 255 - qRed(colour), cg = 255 - qGreen(colour), cb = 255 - qBlue(colour);
            // Pixels this pale count as background; their hue is too faint to be told apart within
            // the tolerance of 40.
            if (dr + dg + db < 120) return false;
            const double t = double(dr + dg + db) / double(cr + cg + cb);
            return std::abs(dr - t * cr) < 40 && std::abs(dg - t * cg) < 40 && std::abs(db - t * cb) < 40;
        };
        int lo = -1, hi = -1;
        for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
            for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
                if (near(image.pixel(x, y))) {
                    if (lo < 0 || x < lo) lo = x;
                    hi = std::max(hi, x);
                }
        return {lo, hi};
    }
    // The text drawn in the colour inside the cell is as wide as the pane's
    // font draws it.
    void ExpectCellText(const QImage& picture, treelist::CTreeListCtrl& pane, treelist::HTREEITEM item, int column,
                        const QString& text, QRgb colour) {
        const auto [lo, hi] = ColourSpan(picture, CellRect(pane, item, column), colour);
        // Stops here when no pixel matched, as {-1, -1} would otherwise pass for a width of 1.
        // Both ends are inclusive, hence the + 1 below: 10 to 49 is 40 pixels.
        ASSERT_GE(lo, 0) << "nothing in the colour in column " << column << " for " << text.toStdString();
        EXPECT_NEAR(hi - lo + 1, QFontMetrics(pane.Widget()->font()).horizontalAdvance(text), 3)
            << "column " << column << " text " << text.toStdString();
    }

    static QString Run(const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    std::unique_ptr<List> list;
    std::unique_ptr<CCallGraphTable> table;
};

}  // namespace listtest
