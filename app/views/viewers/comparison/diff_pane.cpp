#include "views/viewers/comparison/diff_pane.h"

#include "views/viewers/comparison/diff_chars.h"
#include "views/viewers/comparison/diff_comparison.h"
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/textview/popup_menu.h"
#include "views/viewers/textview/text_window.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <QPainter>
#include <QScrollBar>
#include <QString>

#include <unistd.h>

CDiffView::CDiffView(DiffComparison& comparison, int side, QScrollBar* sharedScroll, QWidget* parent)
    : QWidget(parent), m_cmp(comparison), m_side(side), m_scroll(sharedScroll) {
    const std::string pseudo = "/tmp/~diffasm" + std::to_string(::getpid()) + "_" + std::to_string(side);
    m_ctrl = std::make_unique<ProgCtrl>("~tempasm1.tmp", pseudo);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_viewer.SetFont(this, CMViewWin::Instance().font, 4);
    m_viewer.SetPane(this);
    CHeaderEnv header;
    header.labelWidth = 0;
    m_viewer.CreateHeader(this, header, 1);
}

CDiffView::~CDiffView() = default;

bool CDiffView::LoadText(const std::string& path, const std::string& copyPath) {
    m_viewer.UpdateFileAndData(path, 1, -1, true, true);
    if (!m_viewer.TextWindow()) return false;
    // The header as the program view builds it: address column 140 or 100.
    CHeaderEnv header = CMViewWin::Instance().header;
    header.labelWidth = m_viewer.TextWindow()->Is64Bit() ? 140 : 100;
    m_viewer.CreateHeader(this, header, m_cmp.mode);
    return m_viewer.MakeTmpFile(copyPath, m_cmp.mode, m_cmp.side[m_side].commentStart.c_str());
}

void CDiffView::RebuildDiffDisplay() {
    if (!m_viewer.TextWindow()) return;
    m_viewer.RemakeLines();
    ApplyMarks();
    m_viewer.OnSize();
    update();
}

void CDiffView::ApplyMarks() {
    CFileItem* t = m_viewer.TextWindow();
    if (!t) return;
    const std::vector<int>& marks = m_cmp.side[m_side].marks;
    for (int r = 0; r < t->GetLineCount() && r < int(marks.size()); ++r)
        if (auto* line = const_cast<CLineItem*>(t->GetLineRecord(r))) line->diffKind = marks[std::size_t(r)];
}

void CDiffView::SetTopLine(int row) {
    CFileItem* t = m_viewer.TextWindow();
    if (!t) return;
    const int last = std::max(0, t->GetLineCount() - std::max(VisibleLineCount(), 0));
    t->SetTopLine(std::clamp(row, 0, last));
    update();
}

int CDiffView::TopLine() const { return m_viewer.TextWindow() ? m_viewer.TextWindow()->GetTopLine() : 0; }
int CDiffView::VisibleLineCount() const { return std::max(m_viewer.VisibleLines(), 0); }
int CDiffView::DisplayLineCount() const { return m_cmp.side[m_side].rows.DisplayLineCount(); }

std::string CDiffView::RowText(int row) const {
    std::string text;
    if (m_viewer.TextWindow() && row >= 0 && row < m_viewer.TextWindow()->GetLineCount())
        m_viewer.TextWindow()->GetLineText(row, text);
    return text;
}

DiffPaneQueries::Switches CDiffView::DiffSwitches() const {
    const ::DiffSwitches& s = m_cmp.switches;
    return {s.compareSources, s.wordUnit, s.headers, s.comments, s.macros};
}

int CDiffView::GetLineKind(int row) const { return m_cmp.side[m_side].rows.Kind(row); }

int CDiffView::GetLineTextLength(int row) const { return int(RowText(row).size()); }

int WordDiffSegments(const DiffComparison& cmp, int side, int row, const std::string& text1, const std::string& text2,
                     bool current, std::vector<WordDiffSegment>& segments, std::u16string& text) {
    segments.clear();
    std::string a = text1, b = text2;
    if (cmp.mode == 3) {
        a = CutAtCommentStart(a, cmp.side[0].commentStart);
        b = CutAtCommentStart(b, cmp.side[1].commentStart);
    }
    const std::u16string u1 = QString::fromUtf8(a).toStdU16String(), u2 = QString::fromUtf8(b).toStdU16String();
    text = side == 0 ? u1 : u2;
    if (cmp.side[0].rows.Kind(row) != kRowChanged || cmp.side[1].rows.Kind(row) != kRowChanged || text.empty()) return 0;
    CDiffChars chars;
    std::vector<WordDiff> diffs;
    chars.Compare(u1, u2, diffs);
    if (diffs.empty()) return 0;
    const int a1 = current ? int(0x8000000F) : int(0x80000011);
    segments.push_back({0, 0, 0});
    for (const WordDiff& d : diffs) {
        const int begin = side == 0 ? d.begin1 : d.begin2, end = side == 0 ? d.end1 : d.end2;
        const bool oneSided = d.end1 < d.begin1 || d.end2 < d.begin2;
        const int b1 = oneSided ? (current ? int(0x8000000E) : int(0x80000010)) : (current ? 14 : 16);
        segments.push_back({begin, a1, b1});
        segments.push_back({end + 1, 0, 0});
    }
    return int(segments.size());
}

int CDiffView::GetWordDiffRuns(int row, std::vector<WordDiffSegment>& segments, std::u16string& text) const {
    const CDiffView* other = nullptr;
    if (auto* p = parentWidget())
        for (CDiffView* v : p->findChildren<CDiffView*>())
            if (v != this && v->m_side != m_side) other = v;
    if (!other) return 0;
    const std::string mine = RowText(row), theirs = other->RowText(row);
    return WordDiffSegments(m_cmp, m_side, row, m_side == 0 ? mine : theirs, m_side == 0 ? theirs : mine,
                            IsInCurrentDifference(row), segments, text);
}

bool CDiffView::IsInCurrentDifference(int row) const {
    const int current = currentHunk ? currentHunk() : -1;
    if (current < 0 || current >= int(m_cmp.hunks.size())) return false;
    int first = 0, last = 0;
    m_cmp.side[m_side].rows.HunkRows(m_cmp.hunks[std::size_t(current)], first, last);
    return row >= first && row <= last;
}

std::vector<CommentRange> CDiffView::FindCommentRanges(int row) const {
    const auto& m = m_cmp.side[m_side].commentRanges;
    auto it = m.find(row);
    return it == m.end() ? std::vector<CommentRange>{} : it->second;
}

bool CDiffView::FindWordRanges(int row, std::vector<WordRange>& ranges) const {
    const auto& m = m_cmp.side[m_side].wordRanges;
    auto it = m.find(m_cmp.side[m_side].rows.DisplayLineToTextLine(row));
    if (it == m.end()) return false;
    ranges = it->second;
    return true;
}

std::vector<std::u16string> CDiffView::FindMacroTexts(int row) const {
    const auto& m = m_cmp.side[m_side].macroNotes;
    auto it = m.find(row);
    return it == m.end() ? std::vector<std::u16string>{} : it->second;
}

bool CDiffView::IsFunctionRow(int row) const { return m_cmp.side[m_side].functionRows.count(row) != 0; }
int CDiffView::GetFillerCount() const { return m_cmp.side[m_side].rows.FillerCount(); }
const std::vector<unsigned char>& CDiffView::KindBytes() const { return m_cmp.side[m_side].rows.Kinds(); }

void CDiffView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (m_viewer.TextWindow()) m_viewer.DrawTextW(p);
}

void CDiffView::resizeEvent(QResizeEvent*) { m_viewer.OnSize(); }

void CDiffView::contextMenuEvent(QContextMenuEvent* event) {
    CPopupMenu menu;
    if (!menu.Load(409, 0, this)) return;
    menu.UseCSharpWording();
    PopupMenuPlan plan = PlanForDiffPane(m_cmp.mode == 1 ? 1 : 3, true);
    EnableCopy(plan, m_viewer.HasSelection());
    menu.Apply(plan);
    if (menu.Track(this, event->globalPos()) == 32903) m_viewer.CopySelection();
}

int CDiffView::CursorRow() const {
    const CFileItem* t = m_viewer.TextWindow();
    return t ? t->GetTopLine() + t->GetCursorRow() : 0;
}

bool CDiffView::MoveCursorRows(int delta) {
    CFileItem* t = m_viewer.TextWindow();
    if (!t || t->GetLineCount() == 0) return false;
    const int visible = std::max(1, VisibleLineCount());
    const int from = CursorRow();
    const int to = std::clamp(from + delta, 0, t->GetLineCount() - 1);
    if (to == from) return false;  // the last row of the last page, or the first
    int top = t->GetTopLine();
    if (to < top) top = to;
    if (to >= top + visible) top = to - visible + 1;
    for (CDiffView* pane : {this, other}) {
        if (!pane || !pane->m_viewer.TextWindow()) continue;
        CFileItem* pt = pane->m_viewer.TextWindow();
        pt->SetTopLine(std::clamp(top, 0, std::max(0, pt->GetLineCount() - 1)));
        pt->SetCursorRow(to - pt->GetTopLine());
        pane->update();
    }
    if (onTopChanged) onTopChanged(top);
    return true;
}

void CDiffView::keyPressEvent(QKeyEvent* event) {
    const int page = std::max(1, VisibleLineCount() - 1);
    switch (event->key()) {
        case Qt::Key_Down: MoveCursorRows(1); break;
        case Qt::Key_Up: MoveCursorRows(-1); break;
        case Qt::Key_PageDown: MoveCursorRows(page); break;
        case Qt::Key_PageUp: MoveCursorRows(-page); break;
        default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void CDiffView::mousePressEvent(QMouseEvent* event) {
    const int before = CursorRow();
    m_viewer.OnClickAt(event->buttons(), event->position().toPoint());
    update();
    // Repeated only when the cursor moved to another row.
    if (other && CursorRow() != before) {
        other->m_viewer.OnClickAt(event->buttons(), event->position().toPoint());
        other->update();
    }
}

void CDiffView::wheelEvent(QWheelEvent* event) {
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0 && m_scroll) m_scroll->setValue(m_scroll->value() - 3 * steps);
    event->accept();
}
