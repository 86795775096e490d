// The window of a symbol list: control row, summary pane, one or two list
// panes with their columns and images, the splitter, the layout and the
// on-demand cell texts.
#include "views/kits/lists/list_rows.h"

#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QSvgRenderer>

#include <future>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>

#include "controls/prompt_edit.h"
#include "controls/splitters.h"
#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_pair.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"
#include "framework/zep_memory.h"
#include "core/zep_state_machine.h"
#include "zp_program.h"
#include "core/view_ids/lists_ids.h"

using namespace treelist;

namespace {

ZepDockSettings ListDockSettings() {
    ZepDockSettings s;
    s.openDocked = true;
    s.direction = 1;
    s.paneRect = QRect(0, 0, 700, 150);
    s.attachTo = lists_ids::kFunctionListObserver;
    return s;
}

// Mode 1 columns appear for a single build and mode 2 columns for a comparison, so the label is
// followed by one count or by two. RefreshSummary relies on this when it fills columns 1 and 2.
const ListColumnTable& SummaryColumns() {
    static const ListColumnTable table{0, {{0, 237, 0, 210}, {1, 240, 0, -1}, {2, 238, 0, 90}, {2, 239, 0, 90}}};
    return table;
}

}  // namespace

namespace {

// Each list pane asks for the same strips, and drawing one lays out its
// labels with the fonts: a strip is drawn once for its cells (here or ahead,
// on a thread of its own), the cells kept.
struct IconStrips {
    // Guards both maps. It is not held while a strip is drawn, so requests for other strips need
    // not wait for the drawing.
    std::mutex lock;
    // Keyed by bitmap id and mask. A shared future lets several callers wait for the same drawing.
    std::map<std::pair<unsigned, unsigned>, std::shared_future<QImage>> strips;
    // The key adds the cell width and height. An empty vector is a valid entry: it records that
    // the icon could not be loaded, so it is not tried again at that size.
    std::map<std::tuple<unsigned, unsigned, int, int>, std::vector<QImage>> cells;
};

IconStrips& Strips() {
    static IconStrips strips;
    return strips;
}

// The strip's future, and a promise to keep where nobody draws it yet.
std::shared_future<QImage> StripOf(unsigned bitmapId, unsigned mask, std::optional<std::promise<QImage>>& draw) {
    IconStrips& s = Strips();
    const std::lock_guard<std::mutex> held(s.lock);
    auto [at, fresh] = s.strips.try_emplace({bitmapId, mask});
    if (fresh) at->second = draw.emplace().get_future().share();
    return at->second;
}

}  // namespace

// The background is filled with the opaque mask colour before the icon is rendered, so pixels the
// icon does not touch keep that exact colour and can be made transparent when the cells are cut.
// Returns a null image if the icon cannot be loaded. It works on a QImage, which, unlike a
// QPixmap, may be painted outside the GUI thread.
QImage DrawIconStrip(unsigned bitmapId, unsigned mask) {
    QSvgRenderer svg(QStringLiteral(":/quarrin/icons/%1.svg").arg(bitmapId));
    if (!svg.isValid()) return {};
    QImage strip(svg.defaultSize(), QImage::Format_ARGB32);
    strip.fill(QColor(QRgb(0xFF000000u | mask)));
    QPainter p(&strip);
    svg.render(&p);
    p.end();
    return strip;
}

// All promises are registered before the thread starts, so a LoadMaskedImageList call made right
// afterwards finds the future and waits for it instead of drawing the same strip again. Strips
// that somebody else has already claimed are left out.
IconStripsAhead::IconStripsAhead(std::vector<unsigned> bitmapIds, unsigned mask) {
    std::vector<std::pair<unsigned, std::promise<QImage>>> draws;
    for (unsigned id : bitmapIds) {
        std::optional<std::promise<QImage>> draw;
        StripOf(id, mask, draw);
        if (draw) draws.emplace_back(id, std::move(*draw));
    }
    m_thread = std::thread([draws = std::move(draws), mask]() mutable {
        for (auto& [id, draw] : draws) draw.set_value(DrawIconStrip(id, mask));
    });
}

// Blocks until the last strip is drawn. The join is required: destroying a std::thread that is
// still joinable ends the program. The constructor starts the thread even for an empty list, so
// there is always one to join.
IconStripsAhead::~IconStripsAhead() { m_thread.join(); }

// Cuts a strip into cells and returns them as pixmaps. The images are cached and the pixmaps are
// made per call, so this belongs on the GUI thread.
std::vector<QPixmap> LoadMaskedImageList(unsigned bitmapId, unsigned mask, int width, int height) {
    IconStrips& s = Strips();
    const std::tuple<unsigned, unsigned, int, int> key{bitmapId, mask, width, height};
    auto pixmaps = [](const std::vector<QImage>& cells) {
        std::vector<QPixmap> out;
        out.reserve(cells.size());
        for (const QImage& cell : cells) out.push_back(QPixmap::fromImage(cell));
        return out;
    };
    {
        // The lock must be released again before StripOf, which takes the same non-recursive
        // mutex.
        const std::lock_guard<std::mutex> held(s.lock);
        if (auto at = s.cells.find(key); at != s.cells.end()) return pixmaps(at->second);
    }
    std::optional<std::promise<QImage>> draw;
    const std::shared_future<QImage> strip = StripOf(bitmapId, mask, draw);
    if (draw) draw->set_value(DrawIconStrip(bitmapId, mask));
    const std::lock_guard<std::mutex> held(s.lock);
    // Another caller may have cut the same cells since the first look; then fresh is false and its
    // cells are used.
    auto [at, fresh] = s.cells.try_emplace(key);
    std::vector<QImage>& cells = at->second;
    // get() can wait for the drawing thread while s.lock is held. This works because DrawIconStrip
    // and set_value do not take the lock; if drawing ever needed it, both sides would wait
    // forever.
    if (fresh && !strip.get().isNull()) {
        const QImage& whole = strip.get();
        // A remainder narrower than one cell is dropped: a strip 70 pixels wide with width 32
        // gives cells at 0 and 32, since 64 + 32 is more than 70.
        for (int x = 0; x + width <= whole.width(); x += width) {
            QImage cell = whole.copy(x, 0, width, height).convertToFormat(QImage::Format_ARGB32);
            // The comparison ignores alpha and needs exact colour values, so it must come before
            // the conversion to the premultiplied format. Edge pixels blended with the mask colour
            // do not match and stay.
            for (int y = 0; y < cell.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(cell.scanLine(y));
                for (int c = 0; c < cell.width(); ++c)
                    if ((row[c] & 0xFFFFFF) == (mask & 0xFFFFFF)) row[c] = 0;
            }
            // Kept in the pixmaps' own format, so that every pane's pixmaps share these
            // pixels instead of converting a copy of their own.
            cells.push_back(std::move(cell).convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        // The panes cut each strip at one size: the strip goes once cut, and
        // a size asked later draws it again.
        s.strips.erase({bitmapId, mask});
    }
    return pixmaps(cells);
}

ZEPCListView::ZEPCListView(int viewId, unsigned iconId, const QString& title, int listKind, QWidget* parent)
    : ZEPCView(0, viewId, iconId, ListDockSettings(), parent),
      m_viewId(viewId),
      m_title(title),
      m_listKind(listKind),
      m_pair(std::make_unique<TreeListPair>()) {
    m_sort.extra = listKind;
    try {
        m_common = SharedListCommonView();
    } catch (const std::bad_alloc&) {
        ReportMemoryException("ZEPCListView::ZEPCListView", __LINE__);
    }
    // Registered here so that the key is among OptionKeys() when OnInitialUpdate applies the
    // options.
    AddOptionKey(opt::kListColours);
}

ZEPCListView::~ZEPCListView() {
    Unregister();
    m_rowItems.clear();
    // The splitter was attached to the pane widgets, so it goes before they are deleted.
    m_splitter.reset();
    // The panes go while this view can still take their notifications.
    for (std::unique_ptr<CTreeListCtrl>* pane : {&m_left, &m_right, &m_summary}) {
        if (*pane) delete (*pane)->Widget();
        pane->reset();
    }
}

QString ZEPCListView::LoadViewString(unsigned id) { return LoadTermString(id); }

// Converts a length given for 96 dpi to the widget's resolution, rounding to the nearest pixel: 23
// at 120 dpi is 28.75 and becomes 29. It is meant for lengths of zero or more; at 96 dpi -1 would
// come out as 0.
static int Scaled(const QWidget* w, int pixels) { return int(pixels * (w->logicalDpiY() / 96.0) + 0.5); }

QRect ZEPCListView::GetBelowToolbarRect() const { return rect().adjusted(0, Scaled(this, 23), 0, 0); }

// Creates one pane and its columns. id comes back as idFrom in ItemInfo, which uses it to tell the
// panes apart. columnCount may be smaller than the table, which is how the name pane gets only the
// leading columns.
bool ZEPCListView::CreateTreeListPane(std::unique_ptr<CTreeListCtrl>& pane, const QRect& r, int columnCount,
                                      const std::vector<ListColumn>& columns, int id, bool summary) {
    pane = std::make_unique<CTreeListCtrl>();
    std::uint32_t style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT;
    if (summary) style |= TVS_NOSCROLL;
    if (!pane->Create(0, style, r.x(), r.y(), r.width(), r.height(), this, this, std::uint64_t(id))) return false;
    // A reopen makes the panes while the program still loads: before the
    // project is ready its kind is not read, and FollowProgramKind sets the
    // images it wants once it is.
    const bool net = ProjectMode.load() != ZEP_MODE_NONE && Build(0).GetProgramKind() == 8;
    SetKindImages(*pane, net);
    const bool two = CCommonView::IsTwoBuildsLoaded();
    int inserted = 0;
    for (int i = 0; i < columnCount && i < int(columns.size()); ++i) {
        const ListColumn& c = columns[size_t(i)];
        // Skipped columns leave no gap because inserted counts separately from i. For the summary
        // in a comparison, table entries 0, 2 and 3 become columns 0, 1 and 2.
        if (c.mode == (two ? 1 : 2)) continue;
        const std::u16string caption = LoadViewString(c.caption).toStdU16String();
        // A negative width is a special value for the control and not a length, so it must not go
        // through Scaled.
        const int width = c.width < 0 ? c.width : Scaled(this, c.width);
        pane->SetColumnInfo(inserted++, caption.c_str(), c.format, width, c.image);
    }
    pane->Send(TVM_SETEXTENDEDSTYLE, 0, LPARAM(0xF0002));
    pane->Send(TLM_SETUSERDATASIZE, 0, LPARAM(0));
    pane->Widget()->show();
    return true;
}

// Builds the control row, then the panes, and joins them in m_pair. The options are applied last
// because their handlers may need the finished panes.
void ZEPCListView::OnInitialUpdate() {
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    // A cell height of 10 pixels: the glyphs of this face take about 9 of them.
    font.setPixelSize(Scaled(this, 9));
    auto place = [this](QWidget* w, int l, int t, int r, int b) {
        w->setGeometry(Scaled(this, l), Scaled(this, t), Scaled(this, r - l), Scaled(this, b - t));
    };
    auto check = [&](unsigned caption, int l, int t, int r, int b, bool on) {
        auto* box = new QCheckBox(LoadViewString(caption), this);
        box->setFont(font);
        box->setChecked(on);
        box->setFocusPolicy(Qt::TabFocus);
        place(box, l, t, r, b);
        box->show();
        return box;
    };
    m_summaryCheck = check(272, 4, 4, 94, 17, false);
    // clicked is emitted for user actions but not by setChecked, so the handlers can set the box
    // themselves without being called again.
    connect(m_summaryCheck, &QCheckBox::clicked, this, [this](bool on) { OnSummaryCheck(on); });
    m_filterBox = new CPromptEdit(QStringLiteral("絞り込み文字列を入力しEnterキーを押してください"), true, 2, this);
    m_filterBox->setFont(font);
    place(m_filterBox, 95, 3, 305, 18);
    m_filterBox->show();
    connect(m_filterBox, &QLineEdit::returnPressed, this, [this] { Refresh(); });
    const bool two = CCommonView::IsTwoBuildsLoaded();
    // The synchronising and changed-only boxes make sense only with two builds. With one build
    // they are not created, and the sort box moves to the place of the first.
    if (two) {
        m_syncCheck = check(61292, 325, 4, 380, 17, true);
        m_sortByKindCheck = check(32805, 395, 4, 470, 17, m_sortByKind != 0);
        m_changedOnlyCheck = check(61293, 480, 4, 560, 17, false);
        connect(m_syncCheck, &QCheckBox::clicked, this, [this](bool on) { OnSyncCheck(on); });
        connect(m_changedOnlyCheck, &QCheckBox::clicked, this, [this](bool on) { OnChangedOnlyCheck(on); });
    } else {
        m_sortByKindCheck = check(32805, 325, 4, 400, 17, m_sortByKind != 0);
    }
    connect(m_sortByKindCheck, &QCheckBox::clicked, this, [this](bool on) { OnSortByKindCheck(on); });

    m_common->GetCompareColorOptions(m_listColours[0], m_listColours[1], m_listColours[2], m_listColours[3]);
    const ListColumnTable& summary = SummaryColumns();
    // The summary pane starts hidden and without a size; LayoutSummaryPane gives it its geometry
    // when its box is checked.
    CreateTreeListPane(m_summary, QRect(), int(summary.columns.size()), summary.columns, kSummaryPaneId, true);
    m_summary->Widget()->hide();
    static const ListColumnTable none;
    const ListColumnTable& table = m_columnTable ? *m_columnTable : none;
    const QRect below = GetBelowToolbarRect();
    if (two) {
        // In a comparison the left pane shows just the name columns and the right one is the main
        // pane. With a single build the left pane is the main pane, so m_left exists in both cases
        // but has a different id.
        CreateTreeListPane(m_left, below, table.namePaneColumns, table.columns, kNamePaneId, false);
        CreateTreeListPane(m_right, below, int(table.columns.size()), table.columns, kMainPaneId, false);
        m_splitterBar = new QWidget(this);
        m_splitterBar->setObjectName(QStringLiteral("Static"));
        m_splitterBar->show();
        m_splitter = std::make_unique<CxSplitterWndEx>(this);
        m_splitter->Attach(this, m_splitterBar, 10, 10, m_left->Widget(), m_right->Widget(), 13, 200);
        connect(m_splitter.get(), &CxSplitterWnd::LayoutChanged, this,
                [this](int distance, int bar) { OnSplitterMoved(distance, bar); });
    } else {
        CreateTreeListPane(m_left, below, int(table.columns.size()), table.columns, kMainPaneId, false);
    }
    m_pair->Attach(m_left.get(), two ? m_right.get() : nullptr, m_listKind, two);
    for (const ZepOptionKey& key : OptionKeys()) OnOptionUpdate(key);
}

// Records the chosen set first, so that FollowProgramKind can tell whether a change is needed. If
// no images could be loaded, the pane keeps the list it had.
void ZEPCListView::SetKindImages(CTreeListCtrl& pane, bool net) {
    m_imagesOfNet = int(net);
    m_imageWidth = net ? 16 : 32;
    std::vector<QPixmap> images = LoadMaskedImageList(net ? 334 : 498, 0x00FFFF, m_imageWidth, 15);
    if (!images.empty()) {
        const HIMAGELIST list = pane.Widget()->AddImageList(std::move(images));
        pane.Send(TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(list));
    }
}

// To be called once the program is loaded, since it reads the program's kind. It does nothing if
// the panes already have the right images, so repeated calls are cheap.
void ZEPCListView::FollowProgramKind() {
    const bool net = Build(0).GetProgramKind() == 8;
    if (m_imagesOfNet == int(net)) return;
    for (auto* pane : {&m_summary, &m_left, &m_right})
        if (*pane && (*pane)->Widget()) SetKindImages(**pane, net);
}

// Rebuilds the rows from the counts, in order of their caption ids because the map is sorted. The
// layout comes last, since the pane's height depends on the number of rows.
void ZEPCListView::RefreshSummary() {
    m_summary->DeleteAllItems();
    std::map<unsigned, std::pair<std::int64_t, std::int64_t>> counts;
    CollectSummaryCounts(counts);
    const bool two = CCommonView::IsTwoBuildsLoaded();
    for (const auto& [id, pair] : counts) {
        const std::u16string text = LoadViewString(id).toStdU16String();
        const HTREEITEM item = m_summary->InsertItem(text.c_str());
        m_summary->SetItemText(item, QStringLiteral("%1").arg(qlonglong(pair.first)).toStdU16String().c_str(), 1);
        if (two)
            m_summary->SetItemText(item, QStringLiteral("%1").arg(qlonglong(pair.second)).toStdU16String().c_str(),
                                   2);
    }
    m_summary->Widget()->viewport()->update();
    LayoutSummaryPane();
}

// Sizes the summary pane to its content and moves the list panes below it, or hides it and gives
// them the space back. With a header of 20, four rows of 15 and 96 dpi, h is 20 + 17 + 60 = 97:
// the summary ends at 106 and the panes begin at 107.
void ZEPCListView::LayoutSummaryPane() {
    if (!m_summary) return;
    const bool compare = m_splitter != nullptr;
    if (m_summaryCheck && m_summaryCheck->isChecked()) {
        TreeListWidget* w = m_summary->Widget();
        const int rows = int(m_summary->Send(TVM_GETCOUNT));
        const int rowHeight = int(m_summary->Send(TVM_GETITEMHEIGHT));
        const int headerHeight = int(m_summary->Core()->Data()->headerHeight);
        const int h = headerHeight + Scaled(this, 17) + rowHeight * rows;
        QRect r = rect();
        r.setTop(Scaled(this, 23));
        r.setBottom(h + Scaled(this, 10) - 1);  // the panes begin at h + 10
        if (compare) {
            r.adjust(Scaled(this, 2), 0, -Scaled(this, 2), 0);
            // The splitter takes its top in 96 dpi units, so the pixel height is converted back:
            // 150 pixels at 144 dpi are passed as 100.
            m_splitter->SetTop(int(h * 96.0 / logicalDpiY()));
            m_splitter->RecalcLayout();
        } else {
            QRect pane = GetBelowToolbarRect();
            pane.setTop(h + Scaled(this, 10));
            m_left->Widget()->setGeometry(pane);
        }
        w->setGeometry(r);
        w->show();
        w->raise();
    } else {
        if (compare) {
            // With the same offset of 10 as above, the panes begin at 13 + 10 = 23, the top that
            // GetBelowToolbarRect uses.
            m_splitter->SetTop(13);
            m_splitter->RecalcLayout();
        } else if (m_left) {
            m_left->Widget()->setGeometry(GetBelowToolbarRect());
        }
        m_summary->Widget()->hide();
    }
}

void ZEPCListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Resize events can arrive before the panes exist, so they are not touched until m_shown is
    // set. LayoutSummaryPane runs after the plain layout because an open summary has to move the
    // panes down again.
    if (m_shown) {
        if (m_splitter) {
            m_splitter->RecalcLayout();
            m_left->Widget()->viewport()->update();
            m_right->Widget()->viewport()->update();
        } else {
            m_left->Widget()->setGeometry(GetBelowToolbarRect());
            m_left->Widget()->viewport()->update();
        }
        LayoutSummaryPane();
    }
    update();
}

void ZEPCListView::OnSplitterMoved(int, int) {
    if (m_shown && ProjectMode.load() != ZEP_MODE_ANALYZE && m_splitter) {
        m_splitter->RecalcLayout();
        m_left->Widget()->viewport()->update();
        m_right->Widget()->viewport()->update();
        if (m_splitterBar) m_splitterBar->update();
    }
    update();
}

void ZEPCListView::OnSummaryCheck(bool on) {
    if (m_summaryCheck) m_summaryCheck->setChecked(on);
    LayoutSummaryPane();
}

void ZEPCListView::OnSyncCheck(bool on) {
    if (m_syncCheck) m_syncCheck->setChecked(on);
    m_pair->SetSyncMode(on);
}

// The rebuild replaces the items, so selection and expansion are saved before it and restored
// after it. Both calls need the same mask, or a state would be saved in vain or restored without
// having been saved.
void ZEPCListView::OnChangedOnlyCheck(bool on) {
    if (m_changedOnlyCheck) m_changedOnlyCheck->setChecked(on);
    m_changedOnly = on ? 1 : 0;
    SaveItemStates(TVIS_SELECTED | TVIS_EXPANDED);
    RebuildList();
    RestoreItemStates(TVIS_SELECTED | TVIS_EXPANDED);
}

void ZEPCListView::OnSortByKindCheck(bool on) {
    if (m_sortByKindCheck) m_sortByKindCheck->setChecked(on);
    m_sortByKind = on ? 1 : 0;
    // Only the order changes here, so the existing rows are sorted again without a rebuild.
    m_sort.key = on ? 3 : 0;
    SortPanes();
}

// Answers a pane's request for cell text; requests for anything else, and items without a row, are
// left alone.
LRESULT ZEPCListView::ItemInfo(TreeListCore& control, NMTVDISPINFOW& info) {
    if (!(info.item.mask & TVIF_TEXT)) return 0;
    const tag_TreeDataCommon* row = RowOfItemData(info.item.lParam);
    if (!row) return 0;
    const HTREEITEM item = info.item.hItem;
    QString text;
    if (info.hdr.idFrom == kMainPaneId) {
        // The control is compared because the main pane is the right one in a comparison and the
        // left one for a single build.
        CTreeListCtrl& pane = m_right && m_right->Core() == &control ? *m_right : *m_left;
        if (!IsComparison()) {
            GetRowText(pane, item, *row, Build(0), text, false, false, false);
        } else if (row->rowType <= kListRowChangedNew) {
            // The main pane prefers build 2 and falls back to build 1 only for deleted and old
            // rows, while the name pane below does the opposite. An equal pair is therefore read
            // from build 2 here and from build 1 there. The tests against kListRowChangedNew rely
            // on the numeric order of the row types: types above it get no text in a comparison.
            const bool build1 = row->rowType == kListRowDeleted || row->rowType == kListRowChangedOld;
            GetRowText(pane, item, *row, Build(build1 ? 0 : 1), text, true, false, false);
        }
    } else if (info.hdr.idFrom == kNamePaneId) {
        if (row->rowType == kListRowOneBuild || row->rowType > kListRowChangedNew) return 0;
        const bool build2 = row->rowType == kListRowAdded || row->rowType == kListRowChangedNew;
        GetNameText(item, *row, Build(build2 ? 1 : 0), text, false, false);
    }
    return 0;
}
