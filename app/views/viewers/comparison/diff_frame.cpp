/*
 * Lays out the window of one comparison and keeps two panes, a shared vertical scroll bar, a tool
 * bar and a bird's-eye bar in step around the single DiffComparison in m_cmp. A host first loads
 * texts with SetSourceFiles or SetFunctionListings, then runs a diff call, then ResetDiffMarks,
 * PostProcessDiff for sources, RefreshPanes and ScrollToLine; the later steps read rows that the
 * diff has filled. Scrolling is counted in display rows, and side[n].rows converts between these
 * and text lines. Navigation starts from m_current and m_position, which ResetDiffMarks clears and
 * GoToDifference moves.
 */
#include "views/viewers/comparison/diff_frame.h"

#include "framework/term_strings.h"
#include "logging/log.h"
#include "platform/heap.h"
#include "views/viewers/comparison/diff_pane.h"
#include "views/viewers/comparison/overview_bar.h"
#include "views/viewers/listing/listing_program.h"
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/listing/prog_tbl.h"
#include "views/viewers/textview/text_window.h"
#include "framework/zep_commands.h"

#include <fstream>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <filesystem>
#include <thread>

#include <stdlib.h>

namespace {

constexpr unsigned kCommands[] = {ZEP_ID_DIFF_NEXT, ZEP_ID_DIFF_PREVIOUS, ZEP_ID_DIFF_FIRST, ZEP_ID_DIFF_CURRENT, ZEP_ID_DIFF_LAST};

}  // namespace

CDiffFrm::CDiffFrm(QWidget* parent) : QWidget(parent) {
    // mkdtemp writes the final name into the buffer it is given, so the pattern has to be a
    // writable string. When it fails, m_folder stays empty and both load methods return false.
    std::string pattern = (std::filesystem::temp_directory_path() / "quarrin-diff-XXXXXX").string();
    if (mkdtemp(pattern.data())) m_folder = pattern;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("414"));
    m_toolbar->setIconSize(QSize(16, 15));
    for (unsigned id : kCommands) {
        QAction* a = m_toolbar->addAction(LoadTermString(id));
        // The id is stored as the object name so that UpdateCommands can parse it back and ask
        // IsCommandEnabled about it.
        a->setObjectName(QString::number(id));
        a->setToolTip(LoadTermString(id));
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    }
    outer->addWidget(m_toolbar);
    m_failure = new QLabel(this);
    m_failure->setObjectName(QStringLiteral("diffFailure"));
    m_failure->setStyleSheet(QStringLiteral("QLabel { background: rgb(255, 230, 230); padding: 4px; }"));
    m_failure->hide();
    outer->addWidget(m_failure);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_overviewHolder = new QWidget(this);
    m_overviewHolder->setFixedWidth(50);
    auto* holderLayout = new QVBoxLayout(m_overviewHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    body->addWidget(m_overviewHolder);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    // The scroll bar exists before the panes because they take its pointer. Both panes need the
    // same parent: GetWordDiffRuns finds its sibling among the parent's children.
    m_left = new CDiffView(m_cmp, 0, m_scroll, splitter);
    m_right = new CDiffView(m_cmp, 1, m_scroll, splitter);
    for (CDiffView* p : {m_left, m_right}) {
        p->currentHunk = [this] { return m_current; };
        // A pane calls this after it has moved itself and its sibling. The blocker keeps the bar's
        // valueChanged from setting both tops a second time.
        p->onTopChanged = [this](int top) {
            const QSignalBlocker block(m_scroll);
            m_scroll->setValue(top);
            if (m_overview) m_overview->UpdateViewRect(top, top + m_right->VisibleLineCount());
        };
    }
    // The link works both ways and can be made only once both panes exist; clicks, cursor moves
    // and sideways scrolling are repeated through it.
    m_left->other = m_right;
    m_right->other = m_left;
    splitter->addWidget(m_left);
    splitter->addWidget(m_right);
    splitter->setChildrenCollapsible(false);
    body->addWidget(splitter, 1);
    body->addWidget(m_scroll);
    outer->addLayout(body, 1);
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
        m_left->SetTopLine(v);
        m_right->SetTopLine(v);
        if (m_overview) m_overview->UpdateViewRect(v, v + m_right->VisibleLineCount());
    });
    UpdateCommands();
}

CDiffFrm::~CDiffFrm() {
    // Given an error_code, remove_all reports file system errors there instead of throwing out of
    // the destructor.
    std::error_code ec;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
}

void CDiffFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The bar is made when its place is first shown.
    if (!m_overview) {
        // Until this runs m_overview is null, so the scrolling code tests it and RefreshPanes
        // returns false.
        m_overview = new CDiffBirdsEyeView(m_overviewHolder);
        m_overviewHolder->layout()->addWidget(m_overview);
        m_overview->onScroll = [this](int top) { SetTop(top); };
        m_overview->Redraw();
    }
}

void CDiffFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new height changes how many lines fit, and with that the bar's maximum.
    UpdateScrollRange();
}

// Both separators are accepted, and the suffix keeps the copies apart when the two builds' files
// share a name: "/a/main.c" on side 0 gives "main.c_Src" in the work folder, on side 1
// "main.c_Dst".
std::string CDiffFrm::CopyName(const std::string& path, int side) const {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return m_folder + "/" + name + (side == 0 ? "_Src" : "_Dst");
}

// Returns true only if the work folder exists and both texts were read and copied. The side 1 load
// runs on a second thread while this one loads side 0; each writes its own entries of read and
// m_cmp.side and its own pane, so they need no lock. Headers are built after the join, back on the
// calling thread.
bool CDiffFrm::SetSourceFiles(const std::string& first, const std::string& second) {
    m_failure->hide();
    bool ok = !m_folder.empty();
    const std::string paths[2] = {first, second};
    CDiffView* panes[2] = {m_left, m_right};
    bool read[2] = {false, false};
    auto load = [&](int s) {
        DiffSide& d = m_cmp.side[s];
        d.sourcePath = paths[s];
        d.copyPath = CopyName(paths[s], s);
        // An exception that left the thread's function would end the process. Caught here, it
        // leaves read[s] false and the call reports failure.
        try {
            // A text's lines are many small blocks: the heap grows in large steps.
            platform::PrepareHeapForBulkWork();
            read[s] = panes[s]->ReadText(paths[s], d.copyPath);
        } catch (const std::exception& e) {
            WriteLog("CDiffFrm::SetSourceFiles: %s", e.what());
        }
    };
    // The two texts are independent: build 2's is read beside build 1's.
    std::thread beside(load, 1);
    load(0);
    beside.join();
    m_unreadable.clear();
    for (int s = 0; s < 2; ++s) {
        // Keeps the first unreadable path. It stays empty when a text was read but its copy could
        // not be written, and diff_view words its message by that difference.
        if (!panes[s]->TextLoaded() && m_unreadable.empty()) m_unreadable = paths[s];
        panes[s]->ShowHeader();
        CFileItem* t = panes[s]->Viewer().TextWindow();
        m_cmp.side[s].lineCount = t ? t->GetLineCount() : 0;
        ok = read[s] && ok;
    }
    return ok;
}

void CDiffFrm::SetPrograms(ListingProgram* build1, ListingProgram* build2) {
    // The pointers are kept but not owned, so the builds must outlive their use here.
    m_cmp.side[0].program = build1;
    m_cmp.side[1].program = build2;
}

void CDiffFrm::SetCommentStarts(const std::string& first, const std::string& second) {
    m_cmp.side[0].commentStart = first;
    m_cmp.side[1].commentStart = second;
}

// The comparison is reset first because the panes rebuild their lines and marks from it; the
// scroll range comes last because it depends on the new row counts.
void CDiffFrm::ResetDiffMarks() {
    m_current = -1;
    m_position = 0;
    m_cmp.ResetDiffMarks();
    m_left->RebuildDiffDisplay();
    m_right->RebuildDiffDisplay();
    UpdateScrollRange();
}

void CDiffFrm::PostProcessDiff() {
    m_cmp.PostProcessDiff();
    // The panes hold their own copy of the marks in their line records, so they are copied again
    // after the comparison's pass.
    m_left->ApplyMarks();
    m_right->ApplyMarks();
}

bool CDiffFrm::RefreshPanes() {
    m_left->update();
    m_right->update();
    UpdateCommands();
    if (!m_overview) return false;
    DiffOverviewPainter& p = m_overview->Painter();
    // The rows and hunks are handed over as pointers into m_cmp, but the top line is a plain
    // value, which SetTop therefore updates by itself.
    p.SetSource({&m_cmp.side[0].rows, &m_cmp.side[1].rows, &m_cmp.hunks, m_current, TopLine(),
                 m_right->VisibleLineCount()});
    m_overview->Redraw();
    return true;
}

int CDiffFrm::TopLine() const { return m_left->TopLine(); }

void CDiffFrm::UpdateScrollRange() {
    const int rows = std::max(m_left->DisplayLineCount(), m_right->DisplayLineCount());
    const int visible = std::max(1, m_left->VisibleLineCount());
    // With 500 rows and 40 visible the range is 0 to 460, so the last page ends on the last row. A
    // text that fits gives 0 to 0.
    m_scroll->setRange(0, std::max(0, rows - visible));
    m_scroll->setPageStep(visible);
}

void CDiffFrm::SetTop(int row) {
    UpdateScrollRange();
    const int clamped = std::clamp(row, 0, m_scroll->maximum());
    // QScrollBar emits valueChanged only when the value changes. If it already equals the wanted
    // row, the panes would not be told, so they are set directly.
    if (m_scroll->value() == clamped) {
        m_left->SetTopLine(clamped);
        m_right->SetTopLine(clamped);
    }
    m_scroll->setValue(clamped);
    if (m_overview) {
        m_overview->Painter().Source().topLine = clamped;
        m_overview->UpdateViewRect(clamped, clamped + m_right->VisibleLineCount());
    }
}

void CDiffFrm::ScrollToLine(int line) {
    // Side 0's line decides the row for both panes. Two rows of context stay above it: row 10
    // gives top 8, while rows 0 and 1 become the top themselves. The cursor is stored relative to
    // the top, so it is set after SetTop has clamped.
    const int row = m_cmp.side[0].rows.TextLineToDisplayLine(line);
    SetTop(row < 2 ? row : row - 2);
    // The cursor on the line in both panes.
    for (CDiffView* p : {m_left, m_right})
        if (CFileItem* t = p->Viewer().TextWindow(); t && row < t->GetLineCount()) t->SetCursorRow(row - t->GetTopLine());
}

void CDiffFrm::SetCursorLine(int line) {
    if (m_cmp.mode != 1) return;
    const int row = m_cmp.side[0].rows.TextLineToDisplayLine(line);
    for (CDiffView* p : {m_left, m_right}) {
        if (CFileItem* t = p->Viewer().TextWindow()) {
            // Both panes get side 0's text line as markedLine, which FunctionAtCursor reads when
            // it is asked for the marked line; the display row is kept beside it.
            t->markedLine = line;
            t->diffMarkedRow = row;
        }
        p->update();
    }
}

void CDiffFrm::ShowFailure(const QString& reason) {
    // The data is emptied before the message appears, so no row or difference of an earlier run
    // stays behind it. UpdateCommands then judges the buttons against an empty hunk list.
    m_cmp.hunks.clear();
    for (CDiffView* p : {m_left, m_right})
        if (CFileItem* t = p->Viewer().TextWindow()) t->FreeLines();
    m_cmp.side[0].rows.Clear();
    m_cmp.side[1].rows.Clear();
    m_failure->setText(QStringLiteral("比較に失敗しました") + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    m_failure->show();
    m_left->update();
    m_right->update();
    UpdateCommands();
}

// isHidden reflects the label's own hide and show calls, so the answer holds even while the frame
// itself is not on screen.
bool CDiffFrm::Failed() const { return !m_failure->isHidden(); }
QString CDiffFrm::FailureText() const { return m_failure->text(); }

// Builds a navigation object from the present position for each question. Last shares the
// condition of Next, and First that of Previous.
bool CDiffFrm::IsCommandEnabled(unsigned id) const {
    DiffNavigation nav(m_cmp.hunks, m_cmp.side[0].rows);
    nav.current = m_current;
    nav.position = m_position;
    nav.topLine = TopLine();
    switch (id) {
        case ZEP_ID_DIFF_NEXT:
        case ZEP_ID_DIFF_LAST: return nav.CanGoToNext();
        case ZEP_ID_DIFF_PREVIOUS:
        case ZEP_ID_DIFF_FIRST: return nav.CanGoToPrevious();
        case ZEP_ID_DIFF_CURRENT: return nav.CanGoToCurrent();
        default: return false;
    }
}

void CDiffFrm::UpdateCommands() {
    for (QAction* a : m_toolbar->actions()) a->setEnabled(IsCommandEnabled(a->objectName().toUInt()));
}

bool CDiffFrm::OnCommand(unsigned id) {
    if (!IsCommandEnabled(id)) return false;
    DiffNavigation nav(m_cmp.hunks, m_cmp.side[0].rows);
    nav.current = m_current;
    nav.position = m_position;
    nav.topLine = TopLine();
    int target = -1;
    switch (id) {
        case ZEP_ID_DIFF_NEXT: target = nav.Next(); break;
        case ZEP_ID_DIFF_PREVIOUS: target = nav.Previous(); break;
        case ZEP_ID_DIFF_FIRST: target = nav.First(); break;
        case ZEP_ID_DIFF_CURRENT: target = nav.Current(); break;
        case ZEP_ID_DIFF_LAST: target = nav.Last(); break;
        default: break;
    }
    if (target < 0) return false;
    GoToDifference(target);
    return true;
}

// The index must be valid in m_cmp.hunks. The view stays put if the hunk fits with a margin: at
// top 100 with 40 visible, it must start at 100 or later, end before 137 and span fewer than 38
// rows. Otherwise a start at row 200 scrolls to 197, and a start at 3 or less becomes the top.
// RefreshPanes comes last because it passes m_current on.
void CDiffFrm::GoToDifference(int index) {
    m_current = index;
    int start = 0, end = 0;
    m_cmp.side[0].rows.HunkRows(m_cmp.hunks[std::size_t(index)], start, end);
    const int top = TopLine(), visible = m_left->VisibleLineCount();
    const bool shown = start >= top && end < top + visible - 3 && end - start < visible - 2;
    if (!shown) SetTop(start <= 3 ? start : start - 3);
    m_position = start;
    RefreshPanes();
}

int CDiffFrm::CursorTextLine(int side) const {
    const CDiffView* pane = side == 0 ? m_left : m_right;
    CFileItem* t = const_cast<CDiffView*>(pane)->Viewer().TextWindow();
    // The window stores the cursor relative to its top line, so the two are added before the
    // display row is converted.
    const int row = t ? t->GetTopLine() + t->GetCursorRow() : 0;
    return m_cmp.side[side].rows.DisplayLineToTextLine(row);
}

bool CDiffFrm::FunctionMoved() const {
    if (m_cmp.mode != 1) return false;
    return !m_cmp.FunctionPositionsMatch(CursorTextLine(0), CursorTextLine(1));
}

bool CDiffFrm::SetFunctionListings(ListingProgram* build1, std::uint64_t address1, ListingProgram* build2,
                                   std::uint64_t address2) {
    m_cmp.mode = 3;
    m_failure->hide();
    m_unreadable.clear();
    SetPrograms(build1, build2);
    const std::uint64_t addresses[2] = {address1, address2};
    CDiffView* panes[2] = {m_left, m_right};
    bool ok = !m_folder.empty();
    // Stops at the first side without a listing. The loop below still builds both headers, but
    // sets both line counts to 0 in that case.
    for (int s = 0; s < 2 && ok; ++s) {
        DiffSide& d = m_cmp.side[s];
        d.functionAddress = addresses[s];
        d.sourcePath = m_folder + (s == 0 ? "/build1(asm)" : "/build2(asm)");
        d.copyPath = CopyName(d.sourcePath, s);
        ok = panes[s]->ReadFunctionListing(build1, build2, addresses[s], d.copyPath);
    }
    for (int s = 0; s < 2; ++s) {
        panes[s]->ShowHeader();
        CFileItem* t = panes[s]->Viewer().TextWindow();
        m_cmp.side[s].lineCount = ok && t ? t->GetLineCount() : 0;
    }
    return ok;
}
