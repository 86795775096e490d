/*
 * Paints one pane of a comparison and prepares the text behind it. RemakeLines weaves filler rows
 * into the loaded text so that rows match the pane's kind bytes, and the drawing methods then work
 * by display row. For a row, LineBackColor lays the background and DrawLineDiff paints green
 * covers over the differing parts, asking the pane for switches, comment ranges, word ranges and
 * diff runs. Both leave what they painted in m_background and m_covers, which hold the last drawn
 * row only. MakeTmpFile writes the text out as a plain file.
 */
#include "views/viewers/textview/mviewer_diff.h"

#include "views/viewers/textview/text_window.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The low byte is red and the third byte blue: 0xCC96FF gives red 0xFF, green 0x96, blue 0xCC.
QColor Rgb(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// The "Elsewhere" pair is the paler form, used for rows outside the difference the pane is
// currently on.
constexpr std::uint32_t kChanged = 0xCC96FF, kChangedElsewhere = 0xDECCFF, kFiller = 0xF0F0F0,
                        kFillerElsewhere = 0xFEFEFE, kWhite = 0xFFFFFF, kGreen = 0x00FF00;

void Gradient(QPainter& p, const QRect& r, std::uint32_t top) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, Rgb(top));
    g.setColorAt(1, Rgb(GradientBottom(top)));
    p.fillRect(r, g);
}

// Turns tabs into spaces up to the next multiple of width, which must not be 0. The column is
// carried by reference from piece to piece, because a tab's size depends on everything before it
// in the row: with width 4 at column 5 a tab becomes 3 spaces and the column moves to 8.
QString ExpandFrom(const QString& piece, int width, int& column) {
    QString out;
    for (QChar c : piece) {
        if (c == u'\t') {
            const int n = width - column % width;
            out += QString(n, u' ');
            column += n;
        } else {
            out += c;
            ++column;
        }
    }
    return out;
}

}  // namespace

std::uint32_t GradientBottom(std::uint32_t top) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        // The mask makes a small channel wrap instead of going negative: 0x96 becomes 0x77, but
        // 0x00 becomes 0xE1.
        const std::uint32_t channel = (((top >> shift) & 0xFF) * 256 - 0x1F00) & 0xFFFF;
        out |= (channel >> 8) << shift;
    }
    return out;
}

void CMViewerDiff::UpdateScrollPos() {
    if (!m_text || !m_host || !m_host->VScroll()) return;
    if (VisibleLines() < 0 || m_text->GetLineCount() < VisibleLines()) return;
    // setValue would otherwise signal the bar's listeners as if the bar itself had been moved.
    const QSignalBlocker block(m_host->VScroll());
    m_host->VScroll()->setValue(m_text->GetTopLine() + m_text->GetCursorRow());
}

// The base moves the cursor with redraw off, so that repainting and the bar are handled here. A
// negative result means no repaint and leaves the bar alone.
int CMViewerDiff::MoveCursor(int code, int unused, bool redraw) {
    const int result = CMViewer::MoveCursor(code, unused, false);
    if (redraw && result >= 0) {
        InvalidateBelowHeader();
        if (VisibleLines() >= 0 && m_text->GetLineCount() >= VisibleLines() && m_host && m_host->VScroll()) {
            const QSignalBlocker block(m_host->VScroll());
            m_host->VScroll()->setValue(m_text->GetTopLine());
        }
    }
    return result;
}

void CMViewerDiff::OnVScroll(int code, int thumb) { CMViewer::OnVScroll(code, thumb); }

void CMViewerDiff::OnClickAt(Qt::MouseButtons buttons, QPoint point) {
    if (!m_text) return;
    // As the base, but the pane keeps its own scroll position.
    const int top = m_text->GetTopLine();
    int column = 0, row = 0;
    GetClickStrPos(point, column, row);
    const int line = top + row;
    // The row counts from the top line, so the click is compared as a whole line number, and one
    // below the last line does not move the cursor.
    if (line != top + m_text->GetCursorRow() && line < m_text->GetLineCount()) m_text->SetCursorRow(row);
    InvalidateBelowHeader();
    // A right click moves the cursor row but leaves the selection as it was.
    if (buttons != Qt::RightButton) {
        m_text->SetSelStart(column, line);
        m_text->SetSelEnd(column, line);
        SetMouseSelecting(true);
    }
}

void CMViewerDiff::Cover(QPainter& p, const QRect& r) {
    Gradient(p, r, kGreen);
    m_covers.push_back(r);
}

// Kinds 1 to 3 are coloured as changes and 4 as filler; any other kind, or a line without a
// record, stays white. The clip set here remains on the painter, so later drawing is held to the
// area right of GetTextLeft until the clip is changed.
int CMViewerDiff::LineBackColor(QPainter& p, int y, int h, int line) {
    const CLineItem* item = m_text ? m_text->GetLineRecord(line) : nullptr;
    const int kind = item ? item->diffKind : 0;
    const bool current = m_pane && m_pane->IsInCurrentDifference(line);
    std::uint32_t colour = kWhite;
    if (kind >= 1 && kind <= 3) colour = current ? kChanged : kChangedElsewhere;
    if (kind == 4) colour = current ? kFiller : kFillerElsewhere;
    m_background = colour;
    const int left = GetTextLeft();
    const QRect r(left, y, m_host ? m_host->ClientRect().width() - left : 0, h);
    p.setClipRect(r);
    if (colour == kWhite)
        p.fillRect(r, Rgb(kWhite));
    else
        Gradient(p, r, colour);
    return 1;
}

// Walks the row from left to right in pieces; skip moves x past a piece, cover paints it and then
// moves. Every character must go through one of the two, or the covers after it shift. Returns 0
// when there is no pane or text or the row's kind is not 2, otherwise 1.
int CMViewerDiff::DrawLineDiff(QPainter& p, int x0, int y, int, int h, int row) {
    // Cleared before the early returns, so that a row without covers does not report those of the
    // row before.
    m_covers.clear();
    if (!m_pane || !m_text) return 0;
    const DiffPaneQueries::Switches sw = m_pane->DiffSwitches();
    const int listing = m_text->GetListingKind();
    std::string bytes;
    m_text->GetLineText(row, bytes);
    const QString text = ToDisplay(bytes);
    const QFontMetrics fm(Font());
    int x = x0, column = 0;
    auto width = [&](const QString& piece) { return fm.horizontalAdvance(ExpandFrom(piece, TabWidth(), column)); };
    auto skip = [&](const QString& piece) { x += width(piece); };
    auto cover = [&](const QString& piece) {
        const int w = width(piece);
        Cover(p, QRect(x, y, w, h));
        x += w;
    };
    std::vector<CommentRange> comments;
    bool fetched = false;
    const int lastColumn = std::max(int(text.size()) - 1, 0);
    if (listing == 1 && sw.compareSources) {
        // Ranges are needed only when comments or headers are to be left uncovered. With both
        // switches on the list stays empty and nothing is exempted.
        if (!sw.comments || !sw.headers) {
            comments = m_pane->FindCommentRanges(row);
            for (CommentRange& c : comments)
                if (c.last == 0) c.last = lastColumn;
            fetched = true;
        }
        // Macros are covered before the kind test below, so they show on rows that have no
        // difference too.
        if (sw.macros) {
            int pos = 0;
            for (const std::u16string& m : m_pane->FindMacroTexts(row)) {
                const QString macro = QString::fromStdU16String(m);
                const qsizetype at = text.indexOf(macro);
                if (at < 0 || at < pos) continue;
                skip(text.mid(pos, at - pos));
                cover(macro);
                pos = int(at + macro.size());
            }
        }
    }
    if (m_pane->GetLineKind(row) != 2) return 0;
    // Each step measures from the row's start.
    x = x0;
    column = 0;
    bool suppressed = false;
    if (listing == 1 && sw.compareSources && sw.wordUnit) {
        std::vector<WordRange> ranges;
        const bool entry = m_pane->FindWordRanges(row, ranges);
        if (entry && !ranges.empty()) {
            int pos = 0;
            for (const WordRange& r : ranges) {
                skip(text.mid(pos, r.first - pos));
                // The last column is inclusive: a range 4 to 6 skips columns 0 to 3, covers three
                // characters and goes on at 7.
                const QString piece = text.mid(r.first, r.last - r.first + 1);
                const bool inComment = std::any_of(comments.begin(), comments.end(), [&](const CommentRange& c) {
                    return c.first <= r.first && c.last >= r.last;
                });
                if (inComment)
                    skip(piece);
                else
                    cover(piece);
                pos = r.last + 1;
            }
            return 1;
        }
        // Reached when no word range was found. An entry without ranges, or a function row without
        // an entry, keeps whole differing segments from being covered in the loop below.
        suppressed = entry ? true : m_pane->IsFunctionRow(row);
    }
    std::vector<WordDiffSegment> segments;
    std::u16string wide;
    segments.reserve(std::size_t(3 * m_pane->GetLineTextLength(row) + 4));
    m_pane->GetWordDiffRuns(row, segments, wide);
    const QString runs = QString::fromStdU16String(wide);
    const int length = int(runs.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const int start = segments[i].start;
        // A segment carries no length; it ends where the next one starts, and the last at the end
        // of the run text.
        const int end = i + 1 < segments.size() ? segments[i + 1].start : length;
        if (end <= start) continue;
        const QString piece = runs.mid(start, end - start);
        const bool differing = segments[i].colour != 0;
        bool done = false;
        if (differing && fetched) {
            for (CommentRange c : comments) {
                if (c.last == 0) c.last = length - 1;
                // The comment holds the whole segment. It is skipped if the switch for its sort,
                // header or comment, is off; otherwise it falls through to the normal cover.
                if (c.first <= start && c.last >= end - 1) {
                    if ((c.header && !sw.headers) || (!c.header && !sw.comments)) {
                        skip(piece);
                        done = true;
                    }
                    break;
                }
                // The comment begins inside the segment and reaches its end, so the segment is
                // split. For a segment over columns 10 to 19 and a comment from 14 on, 10 to 13
                // are covered and 14 to 19 skipped.
                if (c.first > start && c.first < end && c.last >= end - 1) {
                    const QString left = runs.mid(start, c.first - start);
                    if (sw.wordUnit) {
                        for (QChar ch : left) {
                            if (ch == u' ')
                                skip(QString(ch));
                            else
                                cover(QString(ch));
                        }
                    } else {
                        cover(left);
                    }
                    skip(runs.mid(c.first, end - c.first));
                    done = true;
                    break;
                }
            }
        }
        if (done) continue;
        if (differing && !suppressed)
            cover(piece);
        else
            skip(piece);
    }
    return 1;
}

void CMViewerDiff::DrawMarkLine(QPainter& p, int x, int y, int width, int h, int line) {
    if (m_text && line == m_text->diffMarkedRow) p.fillRect(QRect(x, y, width, h), QColor(127, 0, 0));
}

// Writes the lines with CR LF endings, and for kind 3 cuts each at the first comment marker. No
// text gives an empty file and true. After a failed write it returns false and the file keeps
// whatever had been written.
bool CMViewerDiff::MakeTmpFile(const std::string& path, int kind, const char* commentMarker) {
    // Never through a link planted at the path.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    const int n = m_text ? m_text->GetLineCount() : 0;
    // Written in large blocks: a write a line costs more than the text.
    std::string block, line;
    auto flush = [&] {
        // write may take only part of the block, so it is repeated from where it stopped.
        for (std::size_t done = 0; ok && done < block.size();) {
            const ssize_t w = ::write(fd, block.data() + done, block.size() - done);
            ok = w > 0;
            done += ok ? std::size_t(w) : 0;
        }
        block.clear();
    };
    for (int i = 0; i < n && ok; ++i) {
        m_text->GetLineText(i, line);
        if (kind == 3 && commentMarker && *commentMarker) {
            const auto cut = line.find(commentMarker);
            if (cut != std::string::npos) line.resize(cut);
        }
        // Measured after the cut, so a long line whose comment was removed may still be written. A
        // line that is too long is left out whole, not shortened.
        if (line.size() > std::size_t(kMaxLineBytes)) continue;
        block += line;
        block += "\r\n";
        if (block.size() >= (1u << 16)) flush();
    }
    flush();
    ::close(fd);
    return ok;
}

bool CMViewerDiff::RemakeLines() {
    if (!m_text || !m_pane) return false;
    const std::vector<unsigned char>& kinds = m_pane->KindBytes();
    std::vector<std::unique_ptr<CLineItem>> old = m_text->TakeLines();
    const std::size_t n = old.size() + std::size_t(std::max(m_pane->GetFillerCount(), 0));
    std::vector<std::unique_ptr<CLineItem>> rows(n);
    auto filler = [] {
        auto line = std::make_unique<CLineItem>();
        line->diffKind = 4;
        return line;
    };
    std::size_t i = 0;
    for (std::size_t j = 0; j < old.size() && i < n; ++j) {
        while (i < n && i < kinds.size() && kinds[i] == 4) rows[i++] = filler();
        if (i >= n) break;
        if (!old[j]) old[j] = std::make_unique<CLineItem>();
        // Rows beyond the kind bytes count as unchanged.
        old[j]->diffKind = i < kinds.size() ? kinds[i] : 0;
        rows[i++] = std::move(old[j]);
    }
    while (i < n) rows[i++] = filler();
    m_text->SetLines(std::move(rows));
    return true;
}
