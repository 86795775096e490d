/*
 * Shows one side of a comparison and shares its cursor, scrolling and clicks with the sibling pane
 * in other. Text comes in through ReadText or ReadFunctionListing, which also write a copy of it;
 * after the diff, RebuildDiffDisplay lays the lines out again and copies the marks in. Display
 * rows include fillers, so the pane's side of the shared DiffComparison converts them to text
 * lines before a lookup in a file or build. The wheel moves both panes through the shared vertical
 * bar, while each pane has its own horizontal bar and mirrors it with FollowColumn. Mode switches
 * do not change the pane; they send a request to the main frame.
 */
#include "views/viewers/comparison/diff_pane.h"

#include "views/viewers/comparison/diff_chars.h"
#include "views/viewers/comparison/diff_comparison.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "project/editor_commands.h"
#include "core/frame_hub.h"
#include "project/performance_log.h"
#include "core/zep_app.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_view.h"
#include "symlib/zp_program.h"
#include "views/viewers/listing/listing_program.h"
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/listing/prog_tbl.h"
#include "views/viewers/textview/popup_menu.h"
#include "views/viewers/textview/program_view.h"
#include "views/viewers/textview/text_window.h"
#include "core/zep_payload.h"
#include "framework/zep_commands.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QString>

#include <unistd.h>

#include <map>

namespace {

const QString kCannotShow = QStringLiteral("選択されたモードで表示できません");

// One list for all panes of the process, made at the first call.
std::vector<EditorProcess>& Editors() {
    static std::vector<EditorProcess> editors;
    return editors;
}

}  // namespace

CDiffView::CDiffView(DiffComparison& comparison, int side, QScrollBar* sharedScroll, QWidget* parent)
    : QWidget(parent), m_cmp(comparison), m_side(side), m_scroll(sharedScroll) {
    // The process id and the side keep the names of the two panes, and of separate processes,
    // apart: process 4321 gives its right pane a name ending in "4321_1".
    const std::string pseudo = "/tmp/~diffasm" + std::to_string(::getpid()) + "_" + std::to_string(side);
    m_ctrl = std::make_unique<ProgCtrl>("~tempasm1.tmp", pseudo);
    // The find's wrap question and messages, as the program view's.
    m_ctrl->Hooks().message = [](int id) { ZepMessageBox(unsigned(id)); };
    m_ctrl->Hooks().askYesNo = [](int id) {
        return ZepMessageBox(unsigned(id), ZEP_MB_YESNO | ZEP_MB_ICONQUESTION) == ZEP_IDYES;
    };
    // Qt does not erase the background with this attribute, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Each pane's own horizontal bar below its text; a move is repeated in the other pane.
    m_hscroll = new QScrollBar(Qt::Horizontal, this);
    m_hscroll->setRange(0, 0);
    // The sibling's answer may move its own bar and come back here; FollowColumn returns when the
    // column already matches, which ends the exchange.
    connect(m_hscroll, &QScrollBar::valueChanged, this, [this](int value) {
        m_viewer.OnHScroll(5, value);
        if (other) other->FollowColumn(ScrollColumn());
    });
    m_viewer.SetFont(this, CMViewWin::Instance().font, 4);
    m_viewer.SetPane(this);
    // A plain header with no label column stands in until ShowHeader has a text to measure.
    CHeaderEnv header;
    header.labelWidth = 0;
    m_viewer.CreateHeader(this, header, 1);
}

// Defined here because destroying the ProgCtrl held by unique_ptr needs its complete type.
CDiffView::~CDiffView() = default;

// Reading and header are separate steps because CDiffFrm runs ReadText on a second thread, where
// widgets must not be touched.
bool CDiffView::LoadText(const std::string& path, const std::string& copyPath) {
    const bool ok = ReadText(path, copyPath);
    ShowHeader();
    return ok;
}

// False means that either the text or its copy failed; m_loaded tells which, as it stays true when
// only the copy could not be written.
bool CDiffView::ReadText(const std::string& path, const std::string& copyPath) {
    // A text that cannot be read is no empty text: diffing an empty copy
    // would show every line as deleted.
    m_reading = true;
    m_loaded = m_viewer.UpdateFileAndData(path, 1, -1, true, true) && m_viewer.TextWindow();
    m_reading = false;
    if (!m_loaded) {
        // The lines of an earlier text are dropped, so a failed read does not leave the old file
        // on show.
        if (CFileItem* t = m_viewer.TextWindow()) t->FreeLines();
        return false;
    }
    return m_viewer.MakeTmpFile(copyPath, m_cmp.mode, m_cmp.side[m_side].commentStart.c_str());
}

// Opens the listing of the function at the address in this side's build, loads it into the window
// and writes the copy. Fails without a build, without a function at the address or when the
// listing is empty. The addresses are cleared first, so after a failure SourceLineAtCursor finds
// none of the previous function's.
bool CDiffView::ReadFunctionListing(ListingProgram* build1, ListingProgram* build2, std::uint64_t address,
                                    const std::string& copyPath) {
    DiffSide& d = m_cmp.side[m_side];
    d.rowAddresses.clear();
    m_loaded = false;
    ListingProgram* build = m_side == 0 ? build1 : build2;
    if (!build) return false;
    m_ctrl->SetPrograms(build1, build2);
    ProgTbl* table = m_ctrl->OpenFuncTblOfAdr(address, build->Tag());
    if (!table) return false;
    m_loaded = m_viewer.UpdateFileAndData(m_ctrl->PseudoName(), 3, -1, true, false) && m_viewer.TextWindow() &&
               m_viewer.TextWindow()->GetLineCount() > 0;
    if (!m_loaded) return false;
    // One entry per table row keeps the index equal to the listing's text line, which
    // SourceLineAtCursor relies on. Rows without an address get 0 rather than being left out.
    for (int row = 0; row < table->GetLineCount(); ++row) {
        std::uint64_t a = 0;
        d.rowAddresses.push_back(table->GetAsmRowAdr(row, a) ? a : 0);
    }
    return m_viewer.MakeTmpFile(copyPath, 3, d.commentStart.c_str());
}

void CDiffView::ShowHeader() {
    if (!m_viewer.TextWindow()) return;
    // The header as the program view builds it: address column 140 or 100.
    CHeaderEnv header = CMViewWin::Instance().header;
    header.labelWidth = m_viewer.TextWindow()->Is64Bit() ? 140 : 100;
    m_viewer.CreateHeader(this, header, m_cmp.mode);
}

void CDiffView::RebuildDiffDisplay() {
    if (!m_viewer.TextWindow()) return;
    // The marks go in after RemakeLines because they are stored in the line records, and the bar
    // is updated last because its range depends on the new widths and layout.
    m_viewer.RemakeLines();
    ApplyMarks();
    m_viewer.OnSize();
    UpdateHorzScrollBar();
    update();
}

int CDiffView::ScrollColumn() const { return m_viewer.TextWindow() ? m_viewer.TextWindow()->GetScrollColumn() : 0; }

int CDiffView::HScrollLimit() { return m_hscroll->maximum(); }

void CDiffView::UpdateHorzScrollBar() {
    CFileItem* t = m_viewer.TextWindow();
    const int widest = t ? std::max(t->GetMaxWidth(), 0) : 0;
    m_viewer.CalcLayout();  // the columns of the pane as it is now
    const int visible = std::max(m_viewer.VisibleColumns(), 1);
    // The last position shows the widest line's end with two columns to
    // spare; the bar never scrolls the whole text out of the pane.
    const QSignalBlocker block(m_hscroll);
    // With a widest line of 120 and 80 visible columns the limit is 42. The blocker keeps the
    // range and value changes here from scrolling the sibling as if the user had moved the bar.
    m_hscroll->setRange(0, std::max(0, widest + 2 - visible));
    m_hscroll->setPageStep(visible);
    // A line of 79 columns in a pane of 80 still gives a limit of 1 because of the spare columns.
    // The text fits as it is, so the pane goes back to column 0.
    if (t && widest <= visible && t->GetScrollColumn() > 0) {
        t->SetScrollColumn(0);
        update();
    }
    // After the pane grew or the text got narrower, the old column may lie past the new limit.
    if (t && t->GetScrollColumn() > m_hscroll->maximum()) {
        t->SetScrollColumn(m_hscroll->maximum());
        update();
    }
    m_hscroll->setValue(t ? t->GetScrollColumn() : 0);
}

void CDiffView::ScrollSideways(unsigned command) {
    static const std::map<unsigned, int> keys = {{ZEP_ID_CURSOR_RIGHT, 12}, {ZEP_ID_CURSOR_LEFT, 11}, {ZEP_ID_CURSOR_HOME, 9}, {ZEP_ID_CURSOR_END, 10}};
    if (!m_viewer.TextWindow()) return;
    // at() throws for an id outside the table; OnCommand passes just the four that are in it.
    m_viewer.HScrollKey(keys.at(command));
    // The key may step past the bar's end; the bar's limit holds.
    if (ScrollColumn() > m_hscroll->maximum()) m_viewer.OnHScroll(4, m_hscroll->maximum());
    if (other) other->FollowColumn(ScrollColumn());
}

// Repeats the sibling's column as far as this pane's own text allows: with the sibling at 60 and a
// limit of 42 here, this pane stops at 42. The early return on an equal column also ends the
// exchange between the two bars.
void CDiffView::FollowColumn(int column) {
    CFileItem* t = m_viewer.TextWindow();
    if (!t || t->GetScrollColumn() == column) return;
    m_viewer.OnHScroll(4, std::clamp(column, 0, std::max(m_hscroll->maximum(), 0)));
}

void CDiffView::ApplyMarks() {
    CFileItem* t = m_viewer.TextWindow();
    if (!t) return;
    const std::vector<int>& marks = m_cmp.side[m_side].marks;
    // Stops at the shorter of lines and marks, so lines beyond the marks keep the kind they had.
    // The cast is needed because the records are handed out as const.
    for (int r = 0; r < t->GetLineCount() && r < int(marks.size()); ++r)
        if (auto* line = const_cast<CLineItem*>(t->GetLineRecord(r))) line->diffKind = marks[std::size_t(r)];
}

void CDiffView::SetTopLine(int row) {
    CFileItem* t = m_viewer.TextWindow();
    if (!t) return;
    // Keeps the last page full: 500 lines with 40 visible allow a top of at most 460, and a short
    // text stays at 0. Each pane clamps by its own line count.
    const int last = std::max(0, t->GetLineCount() - std::max(VisibleLineCount(), 0));
    t->SetTopLine(std::clamp(row, 0, last));
    update();
}

int CDiffView::TopLine() const { return m_viewer.TextWindow() ? m_viewer.TextWindow()->GetTopLine() : 0; }
int CDiffView::VisibleLineCount() const { return std::max(m_viewer.VisibleLines(), 0); }
int CDiffView::DisplayLineCount() const { return m_cmp.side[m_side].rows.DisplayLineCount(); }

// A row outside the text, or a pane without one, gives an empty string, so callers need no range
// check.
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

// Counts the bytes of the stored text, not its characters.
int CDiffView::GetLineTextLength(int row) const { return int(RowText(row).size()); }

// Fills segments with the colour changes along one row and returns their number, or 0 when there
// is nothing to colour word by word. The text is set in either case. Both sides must have the row
// marked as changed, because a row that exists on one side has no partner to compare with.
int WordDiffSegments(const DiffComparison& cmp, int side, int row, const std::string& text1, const std::string& text2,
                     bool current, std::vector<WordDiffSegment>& segments, std::u16string& text) {
    segments.clear();
    std::string a = text1, b = text2;
    // In a disassembly the part from the comment start on is cut away first, so it neither counts
    // as a difference nor appears in the returned text.
    if (cmp.mode == 3) {
        a = CutAtCommentStart(a, cmp.side[0].commentStart);
        b = CutAtCommentStart(b, cmp.side[1].commentStart);
    }
    // The comparison works on UTF-16 units, so the segment positions index the returned text and
    // not the UTF-8 bytes of the row.
    const std::u16string u1 = QString::fromUtf8(a).toStdU16String(), u2 = QString::fromUtf8(b).toStdU16String();
    text = side == 0 ? u1 : u2;
    if (cmp.side[0].rows.Kind(row) != kRowChanged || cmp.side[1].rows.Kind(row) != kRowChanged || text.empty()) return 0;
    CDiffChars chars;
    std::vector<WordDiff> diffs;
    chars.Compare(u1, u2, diffs);
    if (diffs.empty()) return 0;
    const int a1 = current ? int(0x8000000F) : int(0x80000011);
    // The row starts uncoloured. The ends of a difference are inclusive, so one from 4 to 6 opens
    // a segment at 4 and closes it at 7, which makes three segments with this first one.
    segments.push_back({0, 0, 0});
    for (const WordDiff& d : diffs) {
        const int begin = side == 0 ? d.begin1 : d.begin2, end = side == 0 ? d.end1 : d.end2;
        // An end before its begin is an empty range: begin 5 with end 4 means the words exist on
        // the other side alone. Such a difference gets another colour value than a replacement.
        const bool oneSided = d.end1 < d.begin1 || d.end2 < d.begin2;
        const int b1 = oneSided ? (current ? int(0x8000000E) : int(0x80000010)) : (current ? 14 : 16);
        segments.push_back({begin, a1, b1});
        segments.push_back({end + 1, 0, 0});
    }
    return int(segments.size());
}

int CDiffView::GetWordDiffRuns(int row, std::vector<WordDiffSegment>& segments, std::u16string& text) const {
    const CDiffView* other = nullptr;
    // Looks for the pane of the other side among the children of the shared parent; without one
    // there is nothing to compare and the result is 0.
    if (auto* p = parentWidget())
        for (CDiffView* v : p->findChildren<CDiffView*>())
            if (v != this && v->m_side != m_side) other = v;
    if (!other) return 0;
    const std::string mine = RowText(row), theirs = other->RowText(row);
    // The texts go in by side, not by pane: the right pane passes the sibling's row first.
    return WordDiffSegments(m_cmp, m_side, row, m_side == 0 ? mine : theirs, m_side == 0 ? theirs : mine,
                            IsInCurrentDifference(row), segments, text);
}

bool CDiffView::IsInCurrentDifference(int row) const {
    // Without the callback, with no current difference or with an index past the hunk list, no row
    // is current. The hunk's last row is included.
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
    // These ranges are keyed by text line, while comment ranges and macro notes are keyed by
    // display row, hence the conversion here alone.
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

QRect CDiffView::ClientRect() const {
    // Leaves out the strip of the horizontal bar, which covers the bottom of the widget.
    return QRect(0, 0, width(), std::max(0, height() - m_hscroll->sizeHint().height()));
}

void CDiffView::resizeEvent(QResizeEvent*) {
    const int h = m_hscroll->sizeHint().height();
    // The bar is placed before the viewer lays itself out, and its range is computed after that
    // from the new number of visible columns.
    m_hscroll->setGeometry(0, std::max(0, height() - h), width(), h);
    m_viewer.OnSize();
    UpdateHorzScrollBar();
}

void CDiffView::contextMenuEvent(QContextMenuEvent* event) {
    CPopupMenu menu;
    if (!menu.LoadForText(this)) return;
    // Without a table of the build the ASM items stay offered.
    bool hasCode = true;
    if (ListingProgram* build = m_cmp.side[m_side].program; build && m_cmp.mode == 1) {
        std::string recorded;
        ListingSrcInfo info;
        // A source has code when the build knows the file under some recorded name, its
        // information can be fetched and one of the two code fields is set. In a disassembly the
        // question is not asked and hasCode stays true.
        hasCode = build->GetDSrcNameFromFileName(m_cmp.side[m_side].sourcePath, recorded) &&
                  build->GetDSrcInfo(recorded, info) == 0 && (info.code1 || info.code2);
    }
    PopupMenuPlan plan = PlanForDiffPane(m_cmp.mode == 1 ? 1 : 3, hasCode);
    EnableCopy(plan, m_viewer.HasSelection());
    menu.Apply(plan);
    if (const int id = menu.Track(this, event->globalPos())) OnCommand(unsigned(id));
}

int CDiffView::CursorTextLine() const { return m_cmp.side[m_side].rows.DisplayLineToTextLine(CursorRow()); }

// True means that the id belongs to this pane, even if nothing happened, for instance a switch to
// the mode already shown. False leaves the id to the caller.
bool CDiffView::OnCommand(unsigned id) {
    switch (id) {
        case ZEP_ID_CURSOR_RIGHT:
        case ZEP_ID_CURSOR_LEFT:
        case ZEP_ID_CURSOR_HOME:
        case ZEP_ID_CURSOR_END: ScrollSideways(id); return true;
        case ZEP_ID_CURSOR_COPY:
        case ZEP_ID_TEXT_COPY: m_viewer.CopySelection(); return true;
        case ZEP_ID_C_MODE:
        case ZEP_ID_C_MODE_SOURCE:
            if (m_cmp.mode != 1) SwitchToSource();
            return true;
        case ZEP_ID_ASM_MODE_CURSOR:
        case ZEP_ID_ASM_MODE_ASK:
        case ZEP_ID_ASM_MODE_EXPANDED:
            if (m_cmp.mode == 1) SwitchToDisassembly(id == ZEP_ID_ASM_MODE_EXPANDED);
            return true;
        case ZEP_ID_EXTERNAL_EDITOR: {
            QString program, pattern;
            if (!GetExternalEditorOption(program, pattern)) return true;
            // For a disassembly, sourcePath names a listing and not a source file, so
            // SourceLineAtCursor replaces both file and line, or the command ends quietly.
            std::string file = m_cmp.side[m_side].sourcePath;
            int line = 0;
            if (m_cmp.mode == 1)
                line = std::max(CursorTextLine(), 0);
            else if (!SourceLineAtCursor(file, line))
                return true;
            // Lines count from 0 here and from 1 in the call, hence the increment.
            StartExternalEditor(program, pattern, QString::fromStdString(file), line + 1, m_side == 0, Editors());
            return true;
        }
        case ZEP_ID_OPEN_SOURCE_FOLDER: {
            // The pane's source file; for a disassembly, the source of the line at the cursor.
            std::string file = m_cmp.side[m_side].sourcePath;
            int line = 0;
            if (m_cmp.mode != 1 && !SourceLineAtCursor(file, line)) return true;
            if (!file.empty()) OpenFolderOfFile(QString::fromStdString(file));
            return true;
        }
        default: return false;
    }
}

// Finds the function for the cursor or marked line through the build's line table. Names and
// parameter types are filled in too, so that SwitchToDisassembly can look for the same function in
// the other build. An exception from the symbol data counts as not found.
bool CDiffView::FunctionAtCursor(bool useMarkedLine, CursorFunction& out) const {
    ListingProgram* build = m_cmp.side[m_side].program;
    const CFileItem* t = m_viewer.TextWindow();
    if (!build || !t) return false;
    const DiffSide& d = m_cmp.side[m_side];
    const int line = std::clamp(useMarkedLine ? t->markedLine : CursorTextLine(), 0, std::max(d.lineCount - 1, 0));
    try {
        CZpProgram& program = ZPManager::Instance().Program(m_side);
        // The build's name of the file: its source node's, else the one
        // recorded under the file's name.
        std::string recorded;
        ZpSymNode node;
        if (d.sourceId && program.GetSymNodeById(d.sourceId, node))
            if (const char* name = CZpProgram::IdToStr(node.nameId)) recorded = name;
        if (recorded.empty() && !build->GetDSrcNameFromFileName(d.sourcePath, recorded)) return false;
        // The nearest line with code: the cursor's or below, else above.
        std::uint64_t address = 0, start = 0;
        // Success also leaves the line's address in the captured variable, which FunctionAt uses
        // below.
        auto code = [&](int l) { return build->GetDAddress(recorded, l + 1, address) == 0; };
        int at = line;
        while (at < d.lineCount && !code(at)) ++at;
        if (at >= d.lineCount)
            for (at = line - 1; at >= 0 && !code(at);) --at;
        if (at < 0 || !build->FunctionAt(address, start, out.id)) return false;
        // The function's start address is returned, not the address of the line that led to it.
        out.address = start;
        program.GetNNameId(out.id, out.nameId);
        program.GetParamTypesText(out.id, out.params);
    } catch (const std::exception&) {
        return false;
    }
    // The caller matches by name, so a function without a name id is of no use to it.
    return out.nameId != 0;
}

// Takes the function at this pane's line, finds its counterpart in the other build and asks the
// main frame to open the pair. If a step fails, one message is shown and nothing is sent.
bool CDiffView::SwitchToDisassembly(bool useMarkedLine) {
    CursorFunction found[2];
    bool ok = other && FunctionAtCursor(useMarkedLine, found[m_side]);
    if (ok) {
        // The other build's function of the same name and parameter types.
        CDiffView& second = *other;
        CursorFunction near;
        // Only the success of this lookup counts. The function found at the other pane's line may
        // be a different one, so the counterpart is searched by name below.
        ok = second.FunctionAtCursor(useMarkedLine, near);
        const int b = second.m_side;
        found[b] = {};
        try {
            CZpProgram& program = ZPManager::Instance().Program(b);
            // The empty list lets the loop run zero times when the lookup failed or the build has
            // no function list.
            static const ZpNodeList none;
            const ZpNodeList* functions = ok ? program.GetNFunctions() : nullptr;
            for (const ZpSymNode& f : functions ? *functions : none) {
                if (f.nameId != found[m_side].nameId) continue;
                std::u16string params;
                program.GetParamTypesText(f.m_Id, params);
                // Overloaded functions share a name, so the parameter types decide between them;
                // the first match ends the search.
                if (params != found[m_side].params) continue;
                found[b] = {f.m_Id, f.nameId, f.address, params};
                break;
            }
        } catch (const std::exception&) {
        }
        // An exception above leaves the id at 0, so it ends up here as not found.
        ok = ok && found[b].id != 0;
    }
    if (!ok) {
        ZepMessageBox(kCannotShow, ZEP_MB_OK);
        return false;
    }
    ZEPNotify_DifferViewPopUpDisAsmParam p;
    ZEPNotify_DisAsmFunction* entries[2] = {&p.build1, &p.build2};
    for (int b = 0; b < 2; ++b) {
        const DiffSide& d = m_cmp.side[b];
        entries[b]->objectPath = QString::fromStdString(d.sourcePath + "@@" + (d.program ? d.program->Tag() : ""));
        entries[b]->nodeId = found[b].id;
        entries[b]->address = found[b].address;
    }
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_POPUP_DIFF_DISASM>(p, ZEP_OBSERVER_MAINFRAME, false, 0);
    return true;
}

// Sets file and line only on success. The row addresses exist only for a loaded disassembly, so a
// source pane gets false.
bool CDiffView::SourceLineAtCursor(std::string& file, int& line) const {
    const DiffSide& d = m_cmp.side[m_side];
    if (!d.program || d.rowAddresses.empty()) return false;
    const int at = std::clamp(CursorTextLine(), 0, int(d.rowAddresses.size()) - 1);
    // The cursor's instruction, else the nearest one below, then above, with a line.
    auto lineOf = [&](int row) {
        std::string recorded;
        std::uint64_t id = 0;
        int number = 0;
        // A row whose address has no source line, such as one stored as address 0, is passed over.
        if (d.program->GetDLine(d.rowAddresses[std::size_t(row)], recorded, id, number, 0) != 0 || number <= 0)
            return false;
        std::string local;
        // The local translation of the recorded path is preferred; if there is none or it is
        // empty, the recorded path is used as it is.
        file = d.program->TranslatePath(recorded, local) && !local.empty() ? local : recorded;
        line = number - 1;
        return true;
    };
    // From row 20 the rows 20, 21 and on are tried to the end of the listing, then 19 down to 0.
    for (int r = at; r < int(d.rowAddresses.size()); ++r)
        if (lineOf(r)) return true;
    for (int r = at - 1; r >= 0; --r)
        if (lineOf(r)) return true;
    return false;
}

bool CDiffView::SwitchToSource() {
    std::string files[2];
    int lines[2] = {0, 0};
    // Both panes must lead to a source line. A missing sibling is a null pointer here and fails in
    // the same way.
    for (const CDiffView* pane : {static_cast<const CDiffView*>(this), static_cast<const CDiffView*>(other)}) {
        if (!pane || !pane->SourceLineAtCursor(files[pane->m_side], lines[pane->m_side])) {
            ZepMessageBox(kCannotShow, ZEP_MB_OK);
            return false;
        }
    }
    ZEPNotify_DifferViewPopUpSourceParam p;
    p.path1 = QString::fromStdString(files[0]);
    p.path2 = QString::fromStdString(files[1]);
    if (auto* main = GetFrameHub()) main->FindSourceFilePair(p.path1, p.path2, p.node1, p.node2);
    // Back to counting from 1, which the receiving view undoes. Only side 0's line is sent,
    // because the comparison places its cursor by that side.
    p.line1 = lines[0] + 1;
    p.progressMark = 0;
    p.noMark = 1;
    // The notification carries a list even for a single pair; diff_view reads its first entry.
    std::vector<ZEPNotify_DifferViewPopUpSourceParam> list{p};
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_POPUP_DIFF_SOURCE>(list, ZEP_OBSERVER_MAINFRAME, false, 0);
    return true;
}

void CDiffView::ShowRowInBothPanes(int row) {
    CFileItem* t = m_viewer.TextWindow();
    if (!t) return;
    const int visible = std::max(1, VisibleLineCount());
    int top = t->GetTopLine();
    // The view moves only if the row is off screen, and then the row becomes the top.
    if (row < top || row >= top + visible) top = row;
    for (CDiffView* pane : {this, other}) {
        CFileItem* pt = pane ? pane->m_viewer.TextWindow() : nullptr;
        if (!pt) continue;
        pane->SetTopLine(top);
        // The top is read back because SetTopLine clamps. Row 480 of 500 with 40 visible asks for
        // top 480 but gets 460, so the cursor belongs at offset 20.
        pt->SetCursorRow(row - pt->GetTopLine());
        pane->update();
    }
    if (onTopChanged) onTopChanged(TopLine());
}

void CDiffView::OnZEPFind(const findParam& param) {
    CFileItem* text = m_viewer.TextWindow();
    ProgTbl* table = text ? m_ctrl->FindTblOfFile(text->GetFileName(), text->BuildTag()) : nullptr;
    if (!table) return;
    const std::string pattern = param.text.toStdString();
    // The pattern has to be in the bytes of the text: it stays UTF-8 for encoding 4 and is
    // converted to code page 932 otherwise.
    const std::string searched = text->TextEncoding() == 4 ? pattern : Utf8ToCp932(pattern);
    // The search runs over text lines, so fillers do not take part, and a hit is mapped back to a
    // display row afterwards.
    int line = std::max(CursorTextLine(), 0);
    int column = 0;
    auto lower = [&](std::string s) {
        if (!param.matchCase)
            for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    int sl = 0, sc = 0, el = 0, ec = 0;
    const bool selected = m_viewer.GetSelection(sl, sc, el, ec);
    // Again from a hit: step past it.
    if (!m_lastSearch.empty() && lower(m_lastSearch).find(lower(searched)) != std::string::npos && selected)
        column = param.searchDown ? sc + 1 : sc - 1;
    else if (!param.searchDown && !selected)
        column = -2;
    m_lastSearch = searched;
    // On a hit, line and column are taken from the search. Result 20 ends without a message; other
    // misses show text 167 with the pattern.
    const int rc = table->SearchStr(searched, line, column, param.searchDown ? 0 : 1, param.matchCase);
    if (rc == 0 && column >= 0) {
        const int row = m_cmp.side[m_side].rows.TextLineToDisplayLine(line);
        text->SetSelStart(column, row);
        text->SetSelEnd(column + int(searched.size()), row);
        ShowRowInBothPanes(row);
    } else if (rc != 20) {
        QString message = LoadTermString(167);
        message.replace(QStringLiteral("%s"), param.text);
        ZepMessageBox(QStringLiteral("\"") + message + QStringLiteral("\""), ZEP_MB_OK);
    }
}

int CDiffView::CursorRow() const {
    const CFileItem* t = m_viewer.TextWindow();
    return t ? t->GetTopLine() + t->GetCursorRow() : 0;
}

// Moves both cursors to the same display row and scrolls just far enough to show it. Returns false
// without a text or when the cursor is already at the end it was sent to.
bool CDiffView::MoveCursorRows(int delta) {
    CFileItem* t = m_viewer.TextWindow();
    if (!t || t->GetLineCount() == 0) return false;
    const int visible = std::max(1, VisibleLineCount());
    const int from = CursorRow();
    const int to = std::clamp(from + delta, 0, t->GetLineCount() - 1);
    if (to == from) return false;  // the last row of the last page, or the first
    int top = t->GetTopLine();
    if (to < top) top = to;
    // With top 100 and 40 visible, a step down from row 139 to 140 makes 101 the new top.
    if (to >= top + visible) top = to - visible + 1;
    for (CDiffView* pane : {this, other}) {
        if (!pane || !pane->m_viewer.TextWindow()) continue;
        CFileItem* pt = pane->m_viewer.TextWindow();
        pt->SetTopLine(std::clamp(top, 0, std::max(0, pt->GetLineCount() - 1)));
        // Taken from the pane's actual top, since the line above may have clamped it.
        pt->SetCursorRow(to - pt->GetTopLine());
        pane->update();
    }
    if (onTopChanged) onTopChanged(top);
    return true;
}

void CDiffView::keyPressEvent(QKeyEvent* event) {
    // One row less than a page, so the last row of the old page stays in sight: 40 visible rows
    // move the cursor by 39.
    const int page = std::max(1, VisibleLineCount() - 1);
    switch (event->key()) {
        case Qt::Key_Down: MoveCursorRows(1); break;
        case Qt::Key_Up: MoveCursorRows(-1); break;
        case Qt::Key_PageDown: MoveCursorRows(page); break;
        case Qt::Key_PageUp: MoveCursorRows(-page); break;
        case Qt::Key_Right: OnCommand(ZEP_ID_CURSOR_RIGHT); break;
        case Qt::Key_Left: OnCommand(ZEP_ID_CURSOR_LEFT); break;
        case Qt::Key_Home: OnCommand(ZEP_ID_CURSOR_HOME); break;
        case Qt::Key_End: OnCommand(ZEP_ID_CURSOR_END); break;
        // Other keys go to the base class and are not accepted here, so a parent can still act on
        // them.
        default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void CDiffView::mousePressEvent(QMouseEvent* event) {
    // Saved first, because OnClickAt moves the cursor. The sibling gets the same pixel position,
    // which meets the same display row while both panes have the same top.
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
    const QPoint delta = event->angleDelta();
    // With Shift, or a wheel that turns sideways, the columns move: four a notch.
    const bool sideways = (event->modifiers() & Qt::ShiftModifier) || (delta.y() == 0 && delta.x() != 0);
    // Qt counts 120 to a notch, so 240 gives two steps. The division drops fractions, and a
    // smaller turn moves nothing.
    const int steps = (sideways && delta.y() == 0 ? delta.x() : delta.y()) / 120;
    if (steps != 0 && sideways) {
        for (int i = 0; i < std::abs(steps); ++i) m_viewer.OnHScroll(steps > 0 ? 2 : 3, 0);
        // The steps may run past the bar's limit; the column is brought back before the sibling
        // follows.
        if (ScrollColumn() > m_hscroll->maximum()) m_viewer.OnHScroll(4, m_hscroll->maximum());
        if (other) other->FollowColumn(ScrollColumn());
    } else if (steps != 0 && m_scroll) {
        // A positive turn scrolls up, three rows a notch: two notches lower the value by 6. The
        // shared bar's signal then moves both panes.
        m_scroll->setValue(m_scroll->value() - 3 * steps);
    }
    event->accept();
}
