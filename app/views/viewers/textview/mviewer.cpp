/*
 * Paints a loaded text under a resizable header and turns mouse, scroll bar and key input into
 * cursor, selection and scroll changes. UpdateFileAndData fills m_text, which holds the top line,
 * cursor row, scroll column and selection that drawing and input share. A host must be set through
 * SetFont or CreateHeader before a text is loaded. The visible line count comes from the last
 * paint, so page moves depend on it. Most input handlers change m_text first, then ask for a
 * repaint and bring the scroll bar into line.
 */
#include "views/viewers/textview/mviewer.h"

#include "controls/charcode.h"
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/textview/text_window.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Red sits in the low byte: 0x0000FF is pure red and 0xFF0000 pure blue.
QColor Rgb(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

constexpr int kHeaderHeight = 18;
// Largest scroll bar value in use. Texts of 32768 lines or more are scaled onto 0 to 32767;
// shorter ones get one step per line.
constexpr int kThumbMax = 32767;

}  // namespace

CMViewer::CMViewer() : m_colours(CMViewWin::DefaultColors()) {}

// The viewer must go before the host widget: the header is that widget's child, which would
// otherwise delete it first and leave m_header dangling.
CMViewer::~CMViewer() {
    m_text.reset();
    delete m_header;
}

void CMViewer::SetFont(ViewerHost* host, const ViewerFont& font, int tabWidth) {
    m_host = host;
    m_fontDesc = font;
    m_font = QFont(QString::fromStdString(font.faceName));
    m_font.setStyleHint(QFont::Monospace);
    // The sign of the height is ignored, so -16 and 16 both give 16 pixels; 0 falls back to 13.
    m_font.setPixelSize(std::abs(font.height) ? std::abs(font.height) : 13);
    m_font.setWeight(font.weight >= 700 ? QFont::Bold : QFont::Normal);
    // The tab pad holds 16 blanks; 0 or less keeps what there is.
    if (tabWidth > 0) m_tabWidth = std::min(tabWidth, 16);
    // These defaults last until CreateHeader takes the caller's widths; once there is a header, a
    // paint also refreshes label, data and source from its sections.
    m_labelWidth = 100;
    m_markWidth = 0;
    m_dataWidth = 150;
    m_sourceWidth = 300;
    m_mouseSelecting = false;
    UpdateFontAndColors(false);
}

void CMViewer::CreateHeader(ViewerHost* host, CHeaderEnv& header, int kind) {
    m_host = host;
    m_kind = kind;
    m_labelWidth = header.labelWidth;
    m_markWidth = header.markWidth;
    m_sourceWidth = header.sourceWidth;
    // Kind 1 squeezes the data column to one pixel, the smallest section the header allows below.
    m_dataWidth = kind == 1 ? 1 : header.dataWidth;
    // A second call replaces the header. The pointer is cleared before the early return, so a call
    // without a host widget leaves the view headerless and GetTextLeft gives 0.
    delete m_header;
    m_header = nullptr;
    if (!host || !host->HostWidget()) return;
    header.headerHeight = kHeaderHeight;
    m_headerHeight = kHeaderHeight;
    m_header = new QHeaderView(Qt::Horizontal, host->HostWidget());
    // The header is the model's parent because setModel takes no ownership; the two are deleted
    // together.
    auto* model = new QStandardItemModel(0, 3, m_header);
    const char* caption = kind == 1 ? "Line" : kind == 2 ? "Addr/Line" : "Addr";
    model->setHorizontalHeaderLabels({QString::fromLatin1(caption), QStringLiteral(" Data "), QStringLiteral(" Source ")});
    model->setHeaderData(0, Qt::Horizontal, int(Qt::AlignCenter), Qt::TextAlignmentRole);
    model->setHeaderData(1, Qt::Horizontal, int(Qt::AlignCenter), Qt::TextAlignmentRole);
    model->setHeaderData(2, Qt::Horizontal, int(Qt::AlignLeft | Qt::AlignVCenter), Qt::TextAlignmentRole);
    m_header->setModel(model);
    m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setMinimumSectionSize(1);
    m_header->setStretchLastSection(false);
    m_header->resizeSection(0, m_labelWidth);
    m_header->resizeSection(1, m_dataWidth);
    m_header->resizeSection(2, m_sourceWidth);
    QFont hf(QString::fromLatin1(ViewerFaceName()));
    hf.setPixelSize(13);
    m_header->setFont(hf);
    // A dragged section border needs just a repaint, since DrawTextW reads the new widths itself.
    // With the host widget as context, the connection ends when that widget does.
    QObject::connect(m_header, &QHeaderView::sectionResized, host->HostWidget(),
                     [w = host->HostWidget()] { w->update(); });
    // Needs m_header and m_headerHeight, both set above, to place the header across the client
    // area.
    OnSize();
    m_header->show();
    UpdateFontAndColors(false);
}

void CMViewer::OnSize() {
    if (!m_header || !m_host) return;
    const QRect c = m_host->ClientRect();
    m_header->setGeometry(c.left(), c.top(), c.width(), m_headerHeight);
}

void CMViewer::UpdateFontAndColors(bool scroll) {
    // Colours come from the shared CMViewWin instance, even without a host, and replace what
    // SetColors stored before.
    m_colours.colors = CMViewWin::Instance().colours.colors;
    if (!m_host || !m_host->HostWidget()) return;
    const QFontMetrics fm(m_font, m_host->HostWidget());
    m_avgWidth = std::max(1, fm.horizontalAdvance(QStringLiteral("aAjJ,_")) / 6);
    m_columnWidth = ColumnWidthOf(m_font, m_host->HostWidget());
    // Kept at 1 or more because CalcLayout divides by it.
    m_lineHeight = std::max(1, fm.height());
    InvalidateBelowHeader();
    if (scroll && m_text && m_text->GetTopLine() + m_text->GetCursorRow() >= 0) UpdateScrollPos();
}

void CMViewer::InvalidateBelowHeader() {
    if (m_host && m_host->HostWidget()) m_host->HostWidget()->update();
}

// Loads a text into m_text, which is created on the first call and reused afterwards. Tab width,
// tab mode and tag are set before LoadText so that they are in place during the load. Returns
// false without a host, or when the load fails.
bool CMViewer::UpdateFileAndData(const std::string& name, int kind, int lineArg, bool reload, bool tabsKept) {
    if (!m_host) return false;
    if (!m_text) m_text = std::make_unique<CFileItem>(m_host->Controller(), m_host->CurrentTag());
    m_text->SetTabWidth(m_tabWidth);
    m_text->tabsKept = tabsKept;
    m_text->currentTag = m_host->CurrentTag();
    const int oldWidth = m_text->GetMaxWidth();
    std::string path = name, tag;
    SplitTaggedPath(name, path, tag);
    // A name with "@@" keeps the tag split from it; a name without one takes the frame's tag.
    // Whichever way it comes, an empty tag falls back to the document's own.
    if (name.find("@@") == std::string::npos) tag = m_host->CurrentTag();
    if (tag.empty()) tag = m_host->DocumentTag();
    const bool loaded = m_text->LoadText(path.c_str(), kind, lineArg, reload, tag);
    // Read back from the text, so m_kind follows what the load settled on and not the kind asked
    // for.
    m_kind = m_text->GetListingKind();
    const int width = m_text->GetMaxWidth();
    // A width of 0 leaves the old scroll range alone, and an unchanged width needs no update.
    if (width > 0 && width != oldWidth && m_host->HScroll()) m_host->HScroll()->setRange(0, width);
    return loaded;
}

void CMViewer::ScrollToLine(int line) {
    if (!m_text) return;
    const int v = m_visibleLines;
    // Before the first paint the page size is -1, so a margin of 4 lines stands in.
    const int m = v <= 0 ? 4 : v / 3;
    m_text->markedLine = line;
    const int top = m_text->GetTopLine();
    const bool visible = v > 0 && top <= line && line < top + v;
    if (line <= m || visible) {
        if (visible) {
            m_text->SetCursorRow(line - top);
        } else {
            m_text->SetTopLine(line);
            m_text->SetCursorRow(0);
        }
    } else {
        m_text->SetTopLine(line - m);
        m_text->SetCursorRow(m);
    }
    UpdateScrollPos();
    InvalidateBelowHeader();
}

// Unlike ScrollToLine, this leaves the marked line alone and puts a line from outside the page in
// the top row.
void CMViewer::ShowLine(int line) {
    if (!m_text) return;
    const int top = m_text->GetTopLine();
    if (m_visibleLines > 0 && top <= line && line < top + m_visibleLines) {
        m_text->SetCursorRow(line - top);
    } else {
        m_text->SetTopLine(line);
        m_text->SetCursorRow(0);
    }
    UpdateScrollPos();
    InvalidateBelowHeader();
}

void CMViewer::UpdateScrollRange() {
    if (!m_host || !m_host->VScroll() || !m_text) return;
    const int n = m_text->GetLineCount();
    // Positions are line numbers counted from 0, so 500 lines give 0 to 499, and an empty text
    // gives 0 to 0.
    m_host->VScroll()->setRange(0, std::max(0, n >= kThumbMax + 1 ? kThumbMax : n - 1));
    m_host->VScroll()->setPageStep(std::max(1, m_visibleLines));
}

void CMViewer::UpdateScrollPos() {
    if (!m_host || !m_host->VScroll() || !m_text) return;
    const int n = m_text->GetLineCount();
    const int line = m_text->GetTopLine() + m_text->GetCursorRow();
    // The range goes first because the scroll bar clamps a value to its current range; after the
    // text has grown, the old range would cut the position short.
    UpdateScrollRange();
    const int pos = n >= kThumbMax + 1 ? int((long long)line * kThumbMax / n) : line;
    // No valueChanged goes out, so a handler cannot take this rounded position for scrolling by
    // the user.
    const QSignalBlocker block(m_host->VScroll());
    m_host->VScroll()->setValue(pos);
}

int CMViewer::GetTextLeft() const {
    if (!m_header) return 0;
    return m_header->sectionSize(0) + m_header->sectionSize(1);
}

// Type 0 is the header, 1 all below it, 2 the source column at full height, 3 all to its left, 4
// the source column below the header and 6 the inside of the data column; other types give the
// whole client area. QRect edges are inclusive, hence the -1: a header 18 pixels high at top 0 has
// its bottom at 17. The result is empty without a host or header.
QRect CMViewer::GetAreaRect(int type) const {
    if (!m_host || !m_header) return {};
    QRect r = m_host->ClientRect();
    const int left = GetTextLeft();
    switch (type) {
    case 0: r.setBottom(r.top() + m_headerHeight - 1); break;
    case 1: r.setTop(r.top() + m_headerHeight); break;
    case 2: r.setLeft(left); break;
    case 3: r.setRight(left - 1); break;
    case 4:
        r.setLeft(left);
        r.setTop(r.top() + m_headerHeight);
        break;
    case 6:
        r.setLeft(m_labelWidth + 1);
        r.setRight(m_labelWidth + m_dataWidth - 1);
        break;
    default: break;
    }
    return r;
}

double ColumnWidthOf(const QFont& font, QWidget* device) {
    // Text is drawn with its true advances: a column moved by the
    // horizontal scroll is one such advance, not a rounded pixel count.
    const QFontMetricsF fm(font, device);
    // Averages six sample characters, and stays at 1 or more because the result is used as a
    // divisor.
    return std::max(1.0, fm.horizontalAdvance(QStringLiteral("aAjJ,_")) / 6.0);
}

// Rounded once, after the multiplication: 3 columns of 7.5 pixels move the text by 23, where
// rounding the column width first would give 24.
int CMViewer::ScrollOffset() const { return m_text ? int(std::lround(m_text->GetScrollColumn() * m_columnWidth)) : 0; }

// Refreshes the font metrics and returns how many whole lines fit, which DrawTextW stores as the
// page size. A client height of 505 with an 18 pixel header and 16 pixel lines gives (505 - 5 -
// 18) / 16 = 30. The partial line at the bottom is not counted.
int CMViewer::CalcLayout() {
    if (!m_host) return 0;
    const QFontMetrics fm(m_font, m_host->HostWidget());
    m_avgWidth = std::max(1, fm.horizontalAdvance(QStringLiteral("aAjJ,_")) / 6);
    m_columnWidth = ColumnWidthOf(m_font, m_host->HostWidget());
    m_lineHeight = std::max(1, fm.height());
    const QRect c = m_host->ClientRect();
    m_visibleColumns = int((c.width() - GetTextLeft() - Margin()) / m_columnWidth);
    m_textTop = m_headerHeight + 5;
    return (c.height() - 5 - m_headerHeight) / m_lineHeight;
}

QString CMViewer::ToDisplay(const std::string& bytes) const {
    // Encoding 4 holds UTF-8 bytes; the others go through code page 932 unless they are plain
    // ASCII.
    if (m_text && m_text->TextEncoding() == 4) return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    // Plain ASCII, the common row, needs no converter.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    std::u16string wide;
    const int n = ConvCharCodeToSJIS(bytes, wide, 932);
    // A closing null from the converter would otherwise become a character of the string.
    if (n > 0 && !wide.empty() && wide.back() == u'\0') wide.pop_back();
    return QString::fromStdU16String(wide);
}

// Expands kept tabs so that the columns used for clicks and copying are those of the text on
// screen. There is no check of m_text here: callers make sure it exists.
std::string CMViewer::DisplayText(int line) {
    std::string text;
    m_text->GetLineText(line, text);
    if (m_text->tabsKept) text = CFileItem::ExpandTabs(text, m_tabWidth);
    return text;
}

void CMViewer::DrawTextW(QPainter& p) {
    if (!m_text || !m_text->LinesReady() || !m_host) return;
    const QRect client = m_host->ClientRect();
    if (m_header) {
        // Sections dragged by the user take effect here, capped at the client width.
        m_labelWidth = std::min(m_header->sectionSize(0), client.width());
        m_dataWidth = std::min(m_header->sectionSize(1), client.width());
        m_sourceWidth = std::min(m_header->sectionSize(2), client.width());
    }
    m_visibleLines = CalcLayout();
    p.setFont(m_font);
    const int xs[4] = {0, m_labelWidth, m_labelWidth + m_markWidth, m_labelWidth + m_markWidth + m_dataWidth};
    // The mark column may be 0 wide and is then skipped in the fill; the others get at least one
    // pixel.
    const int ws[4] = {std::max(m_labelWidth, 1), m_markWidth, std::max(m_dataWidth, 1),
                       std::max(client.width() - xs[3], 1)};
    const int backs[4] = {CColorEnv::LineBack, CColorEnv::BreakmkBack, CColorEnv::DataBack, CColorEnv::TextBack};
    for (int i = 0; i < 4; ++i)
        if (ws[i] > 0) p.fillRect(QRect(xs[i], client.top(), ws[i], client.height()), Rgb(m_colours.colors[std::size_t(backs[i])]));
    for (int r = 0; r < m_visibleLines; ++r) OneLineDraw(p, r);
    // Each drawn row leaves its clip on the source column, which would cut off the cursor line
    // drawn next across the full width.
    p.setClipping(false);
    const int y = m_textTop + (m_text->GetCursorRow() + 1) * m_lineHeight;
    p.setPen(QPen(QColor(0, 0, 127), 1));
    p.drawLine(0, y, client.width(), y);
    // Comes after the layout because the page step uses the new visible line count.
    UpdateScrollRange();
}

// Paints one row, r counted from the top of the page. The order matters: row backgrounds first,
// then label, mark and data, then the source background, and the text last, since each fill would
// cover what was drawn before it.
void CMViewer::OneLineDraw(QPainter& p, int r) {
    const int n = m_text->GetLineCount();
    const int line = std::max(m_text->GetTopLine(), 0) + r;
    if (n == 0 || line >= n) return;
    const int y = r * m_lineHeight + m_textTop;
    const int h = m_lineHeight;
    const int offset = ScrollOffset();
    const int k = m_text->GetLineKind(line);
    const int listing = m_text->GetListingKind();
    const auto C = [&](int i) { return Rgb(m_colours.colors[std::size_t(i)]); };
    const QRect client = m_host->ClientRect();
    const int xs[4] = {0, m_labelWidth, m_labelWidth + m_markWidth, m_labelWidth + m_markWidth + m_dataWidth};
    const QRect cols[4] = {QRect(xs[0], y, m_labelWidth, h), QRect(xs[1], y, m_markWidth, h),
                           QRect(xs[2], y, m_dataWidth, h), QRect(xs[3], y, client.width() - xs[3], h)};
    QColor labelFore, dataFore, sourceFore, sourceBack;
    // Kind 0 rows keep the column backgrounds that DrawTextW has filled; the other kinds paint
    // their own over them.
    if (k == 0) {
        labelFore = C(listing == 3 ? CColorEnv::MixlineFore : CColorEnv::LineFore);
        dataFore = C(listing == 3 ? CColorEnv::DataFore : CColorEnv::NoheadFore);
    } else if (k == 2 || k == 3 || k == 4) {
        labelFore = C(CColorEnv::NoheadlineFore);
        dataFore = C(CColorEnv::NoheaddataFore);
        p.fillRect(cols[0], C(CColorEnv::NoheadlineBack));
        p.fillRect(cols[1], C(CColorEnv::NoheadbreakmkBack));
        p.fillRect(cols[2], C(CColorEnv::NoheaddataBack));
        p.fillRect(cols[3], C(CColorEnv::NoheadBack));
    } else {
        labelFore = C(CColorEnv::MixlineFore);
        dataFore = C(CColorEnv::MixdataFore);
        p.fillRect(cols[0], C(CColorEnv::MixlineBack));
        p.fillRect(cols[1], C(CColorEnv::MixbreakmkBack));
        p.fillRect(cols[2], C(CColorEnv::MixdataBack));
        p.fillRect(cols[3], C(CColorEnv::MixBack));
    }
    // A nonzero result means that an override has painted the row's background, so the source fill
    // below is skipped.
    const bool painted = LineBackColor(p, y, h, line) != 0;
    const int ascent = QFontMetrics(m_font).ascent();
    // The clip keeps a long label out of the neighbouring columns.
    p.setClipRect(cols[0]);
    p.setPen(labelFore);
    if (const char* label = m_text->GetLabelText(line)) p.drawText(Margin(), y + ascent, ToDisplay(label));
    if (listing == 1) DrawMarkLine(p, 1, y + 2, 4, h - 3, line);
    p.setClipRect(cols[2]);
    p.setPen(dataFore);
    if (const char* data = m_text->GetDataText(line)) p.drawText(xs[2] + Margin(), y + ascent, ToDisplay(data));
    if (k == 0) {
        sourceFore = C(CColorEnv::TextFore);
        sourceBack = C(CColorEnv::TextBack);
    } else if (k == 4) {
        sourceFore = C(CColorEnv::NoheadFore);
        sourceBack = C(CColorEnv::NoheadBack);
    } else {
        sourceFore = C(CColorEnv::MixFore);
        sourceBack = C(CColorEnv::MixBack);
    }
    int sl = 0, sc = 0, el = 0, ec = 0;
    const bool selection = GetSelection(sl, sc, el, ec);
    // HasSelection returns this copy, so it tells the state at the last drawn row, not at the
    // moment of the call.
    m_selectionPresent = selection;
    p.setClipRect(cols[3]);
    if (!painted) p.fillRect(cols[3], sourceBack);
    // Only the source column scrolls sideways. Text moved past its left edge is hidden by the clip
    // set above.
    const int x0 = xs[3] + Margin() - offset;
    DrawLineDiff(p, x0, y, cols[3].width(), h, line);
    const QFontMetrics fm(m_font);
    // Rows strictly between the first and last selected line are drawn whole in the selection
    // colours. The first and last rows may be partly selected and go through the word loop.
    if (selection && line > sl && line < el) {
        const QString text = ToDisplay(DisplayText(line));
        p.fillRect(QRect(x0, y, fm.horizontalAdvance(text), h), C(CColorEnv::SelectBack));
        p.setPen(C(CColorEnv::SelectFore));
        p.drawText(x0, y + ascent, text);
        return;
    }
    // Encodings 4 and 5 count columns in UTF-16 units, the others in bytes, so a double-byte
    // character is one column or two. GetClickStrPos and GetFocusString must count the same way,
    // or the highlight and the copied text would drift apart.
    const bool utf = m_text->TextEncoding() == 4 || m_text->TextEncoding() == 5;
    int x = x0, column = 0;
    // Words of one colour outside the selection are drawn as one run.
    QString run;
    QColor runColour;
    // Draws the collected run and moves x past it. It has to run before a colour change and before
    // characters are drawn singly, as x still points at the start of the run until then.
    auto flush = [&](bool last = false) {
        if (run.isEmpty()) return;
        p.setPen(runColour);
        p.drawText(x, y + ascent, run);
        if (!last) x += fm.horizontalAdvance(run);  // the line's last run is not measured: nothing follows it
        run.clear();
    };
    std::string word;
    for (int type = m_text->GetFirstWord(line, word); !word.empty(); type = m_text->GetNextWord(line, word)) {
        // The start column is passed along so that tabs expand by their place in the line, not in
        // the word.
        if (m_text->tabsKept) word = CFileItem::ExpandTabs(word, m_tabWidth, column);
        const QColor colour = type == 1 ? C(CColorEnv::ReserveFore) : type == 2 ? C(CColorEnv::CommentFore) : sourceFore;
        const QString wide = ToDisplay(word);
        const int len = utf ? int(wide.size()) : int(word.size());
        // The end column is exclusive. With columns 5 to 8 selected on one line, a word at 0 of
        // length 5 is outside (0 + 5 <= 5), and so is a word that starts at 8.
        const bool none = !selection || line < sl || line > el || (line == sl && column + len <= sc) ||
                          (line == el && column >= ec);
        if (none) {
            if (colour != runColour) flush();
            runColour = colour;
            run += wide;
        } else {
            flush();
            // Character by character: a double-byte character counts as one.
            std::size_t i = 0;
            int c = column;
            while (i < word.size()) {
                std::size_t step = 1;
                // A lead byte with nothing after it in the word is taken alone, so the read stays
                // inside the word.
                if (!utf && IsLeadByte(static_cast<unsigned char>(word[i])) && i + 1 < word.size()) step = 2;
                if (m_text->TextEncoding() == 4) {
                    const int l = Utf8LeadLength(reinterpret_cast<const unsigned char*>(word.data() + i),
                                                 int(word.size() - i));
                    // The step is at least 1, or the loop would never end, and at most what is
                    // left of the word when a sequence is cut short.
                    step = std::size_t(std::clamp(l, 1, int(word.size() - i)));
                }
                const QString ch = ToDisplay(word.substr(i, step));
                // The start column limits just the first selected line and the end column just the
                // last one.
                const bool selected = (line > sl || c >= sc) && (line < el || c < ec);
                const int w = fm.horizontalAdvance(ch);
                if (selected) p.fillRect(QRect(x, y, w, h), C(CColorEnv::SelectBack));
                p.setPen(selected ? C(CColorEnv::SelectFore) : colour);
                p.drawText(x, y + ascent, ch);
                x += w;
                c += utf ? int(ch.size()) : int(step);
                i += step;
            }
        }
        column += len;
    }
    flush(true);
}

// These two are hooks for subclasses. Here they paint nothing, and the 0 from LineBackColor makes
// OneLineDraw fill the source background itself.
int CMViewer::LineBackColor(QPainter&, int, int, int) { return 0; }
int CMViewer::DrawLineDiff(QPainter&, int, int, int, int, int) { return 0; }
void CMViewer::DrawMarkLine(QPainter& p, int x, int y, int width, int h, int line) {
    if (m_text && line == m_text->markedLine) p.fillRect(QRect(x, y, width, h), QColor(127, 0, 0));
}

// Finds the column by measuring ever longer prefixes until one passes the point, which gives the
// boundary to the right of the character hit. With 8 pixel characters and a distance of 20, the
// prefixes measure 8, 16 and 24, so the column is 3. A point left of the text gives 0, one past
// its end the text's length.
void CMViewer::GetClickStrPos(QPoint point, int& column, int& row) {
    row = (point.y() - 5 - m_headerHeight) / std::max(1, m_lineHeight);
    column = 0;
    if (!m_text) return;
    const int line = m_text->GetTopLine() + row;
    const std::string text = DisplayText(line);
    const int d = point.x() - GetTextLeft() - Margin() + ScrollOffset();
    if (d <= 0) return;
    const QFontMetrics fm(m_font);
    const bool utf = m_text->TextEncoding() == 4 || m_text->TextEncoding() == 5;
    if (utf) {
        const QString wide = ToDisplay(text);
        for (int i = 1; i <= wide.size(); ++i)
            if (fm.horizontalAdvance(wide.left(i)) > d) {
                column = i;
                return;
            }
        column = int(wide.size());
        return;
    }
    std::size_t i = 0;
    while (i < text.size()) {
        // Both bytes of a double-byte character are taken together, so the column cannot fall
        // between them.
        const std::size_t step = IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        i += step;
        if (fm.horizontalAdvance(ToDisplay(text.substr(0, i))) > d) {
            column = int(i);
            return;
        }
    }
    column = int(text.size());
}

void CMViewer::OnClickAt(Qt::MouseButtons buttons, QPoint point) {
    if (!m_text || point.y() < m_headerHeight) return;
    int column = 0, row = 0;
    GetClickStrPos(point, column, row);
    const int line = m_text->GetTopLine() + row;
    // The cursor moves only to a line that exists; a click below the last line leaves it where it
    // was.
    if (line != m_text->GetTopLine() + m_text->GetCursorRow()) {
        if (line < m_text->GetLineCount()) m_text->SetCursorRow(row);
        InvalidateBelowHeader();
        UpdateScrollPos();
    }
    // A press of the right button alone keeps the selection. Other presses collapse it to the
    // clicked point, which GetSelection treats as none, and OnMouseMove stretches it from there.
    if (buttons != Qt::RightButton) {
        m_text->SetSelStart(column, line);
        m_text->SetSelEnd(column, line);
        m_mouseSelecting = true;
    }
}

void CMViewer::OnLButtonUp(QPoint) { m_mouseSelecting = false; }

void CMViewer::OnMouseMove(QPoint point) {
    if (!m_mouseSelecting || !m_text) return;
    int column = 0, row = 0;
    GetClickStrPos(point, column, row);
    // Just the end follows the mouse. It may lie before the start, which GetSelection puts in
    // order.
    m_text->SetSelEnd(column, m_text->GetTopLine() + row);
    InvalidateBelowHeader();
}

bool CMViewer::HitSelection(QPoint point) {
    int sl = 0, sc = 0, el = 0, ec = 0;
    if (!GetSelection(sl, sc, el, ec) || point.x() < GetTextLeft() || point.y() < m_headerHeight) return false;
    int column = 0, row = 0;
    GetClickStrPos(point, column, row);
    const int line = m_text->GetTopLine() + row;
    return line >= sl && line <= el && column >= sc && column <= ec;
}

void CMViewer::OnDblClk(QPoint point) {
    if (!m_text) return;
    const int row = (point.y() - m_textTop) / std::max(1, m_lineHeight);
    const int line = m_text->GetTopLine() + row;
    if (point.x() < GetTextLeft()) {
        if (line >= m_text->GetLineCount() || m_text->GetRowCodeKind(line) == 4) return;
    } else {
        const int column = int((point.x() - GetTextLeft() - Margin()) / m_columnWidth) + m_text->GetScrollColumn();
        int start = 0;
        if (line >= m_text->GetLineCount() || m_text->GetWordAt(column, row, start, true).empty()) return;
    }
    InvalidateBelowHeader();
}

bool CMViewer::GetSelection(int& sl, int& sc, int& el, int& ec) const {
    if (!m_text) return false;
    // The text object takes the column before the line, the reverse of the order used here.
    m_text->GetSelStart(sc, sl);
    m_text->GetSelEnd(ec, el);
    if (sl == el && sc == ec) return false;
    if (el < sl || (el == sl && ec < sc)) {
        std::swap(sl, el);
        std::swap(sc, ec);
    }
    return true;
}

bool CMViewer::GetFocusString(std::string& out) {
    out.clear();
    int sl = 0, sc = 0, el = 0, ec = 0;
    if (!GetSelection(sl, sc, el, ec)) return false;
    const bool utf = m_text->TextEncoding() == 4 || m_text->TextEncoding() == 5;
    for (int line = sl; line <= el; ++line) {
        const std::string text = DisplayText(line);
        std::string piece;
        if (utf) {
            QString wide = ToDisplay(text);
            // The end is cut before the start because both columns count from the start of the
            // line. For "abcdef" with columns 2 to 4, left gives "abcd" and mid then "cd"; the
            // other order would give "cdef".
            if (line == el) wide = wide.left(ec);
            if (line == sl) wide = wide.mid(sc);
            // The result stays in the text's own encoding, so that ToDisplay in CopySelection can
            // decode it.
            piece = m_text->TextEncoding() == 4 ? wide.toStdString() : Utf8ToCp932(wide.toStdString());
        } else {
            piece = text;
            if (line == el) piece = piece.substr(0, std::min<std::size_t>(std::size_t(std::max(ec, 0)), piece.size()));
            // A start column past the end of the line gives an empty piece, where substr would
            // throw.
            if (line == sl) piece = std::size_t(sc) <= piece.size() ? piece.substr(std::size_t(sc)) : std::string();
        }
        // Line ends go between the lines, with none after the last.
        if (line > sl) out += "\r\n";
        out += piece;
    }
    return true;
}

void CMViewer::CopySelection() {
    std::string text;
    if (!GetFocusString(text)) return;
    if (QClipboard* clip = QGuiApplication::clipboard()) clip->setText(ToDisplay(text));
}

void CMViewer::OnVScroll(int code, int thumb) {
    if (!m_text) return;
    const int v = std::max(m_visibleLines, 1);
    int result = -1;
    switch (code) {
    case 0:
    case 1:
        result = m_text->MoveCursor(1, v, code == 0 ? -1 : 1);
        // Only single line steps report an edge to the owner. The status is cleared below, so one
        // arrival is not reported twice.
        if (m_text->edgeStatus && m_onEdge) m_onEdge(code == 0 ? 2 : 1);
        break;
    case 2: result = m_text->MoveCursor(1, v, -v); break;
    case 3: result = m_text->MoveCursor(1, v, v); break;
    case 4:
    case 5: {
        const int n = m_text->GetLineCount();
        const int target = n >= kThumbMax + 1 ? int((long long)thumb * n / kThumbMax) : thumb;
        result = m_text->MoveCursor(1, v, target - m_text->GetCursorRow() - m_text->GetTopLine());
        break;
    }
    case 6: result = m_text->MoveCursor(2, v, 0); break;
    case 7: result = m_text->MoveCursor(3, v, 0); break;
    default: return;
    }
    m_text->edgeStatus = 0;
    if (result >= 0) {
        InvalidateBelowHeader();
        UpdateScrollPos();
    }
}

// Maps key codes to moves of the text: 1 and 2 go one line, 5 and 6 a page, 13 and 14 three lines,
// with the first of each pair going down. Returns -1 for an unknown code or without a text. With
// redraw false, the caller has to repaint and update the scroll bar itself.
int CMViewer::MoveCursor(int code, int, bool redraw) {
    if (!m_text) return -1;
    const int v = std::max(m_visibleLines, 1);
    int result = -1;
    switch (code) {
    case 1: result = m_text->MoveCursor(0, v, 1); break;
    case 2: result = m_text->MoveCursor(0, v, -1); break;
    case 5: result = m_text->MoveCursor(1, v, v); break;
    case 6: result = m_text->MoveCursor(1, v, -v); break;
    case 7: result = m_text->MoveCursor(2, v, 0); break;
    case 8: result = m_text->MoveCursor(3, v, 0); break;
    case 13: result = m_text->MoveCursor(1, v, 3); break;
    case 14: result = m_text->MoveCursor(1, v, -3); break;
    default: return -1;
    }
    if (redraw && result >= 0) {
        InvalidateBelowHeader();
        UpdateScrollPos();
    }
    return result;
}

void CMViewer::OnHScroll(int code, int position) {
    if (!m_text) return;
    int column = -1;
    switch (code) {
    case 0: column = m_text->ScrollColumns(-1); break;
    case 1: column = m_text->ScrollColumns(1); break;
    case 2: column = m_text->ScrollColumns(-4); break;
    case 3: column = m_text->ScrollColumns(4); break;
    case 4:
    case 5:
        m_text->SetScrollColumn(position);
        // Read back so that the bar shows the column the text holds, not the one asked for.
        column = m_text->GetScrollColumn();
        break;
    default: return;
    }
    if (column >= 0) {
        InvalidateBelowHeader();
        if (m_host && m_host->HScroll()) {
            const QSignalBlocker block(m_host->HScroll());
            m_host->HScroll()->setValue(column);
        }
    }
}

void CMViewer::HScrollKey(int code) {
    if (!m_text) return;
    switch (code) {
    case 9: m_text->SetScrollColumn(0); break;
    case 10:
        // This is a step from the current column, not a jump to a fixed one. Nothing moves while
        // the host's limit is 0, the default in ViewerHost.
        if (m_host && m_host->HScrollLimit() > 0) m_text->ScrollColumns(m_host->HScrollLimit());
        break;
    case 11: m_text->ScrollColumns(-1); break;
    case 12: m_text->ScrollColumns(1); break;
    default: return;
    }
    if (m_host && m_host->HScroll()) {
        const QSignalBlocker block(m_host->HScroll());
        m_host->HScroll()->setValue(m_text->GetScrollColumn());
    }
    InvalidateBelowHeader();
}

// Returns the selected text or the word under the point, with its place in range. A word gives its
// line, start column, -1 and end column; the -1 tells it from a selection, which gives both lines
// and columns.
std::string CMViewer::GetHoverWordTip(QPoint point, int range[4]) {
    if (!m_text) return {};
    // Pixels become columns by the average width, plus what is scrolled away: 45 pixels at 8 per
    // column with 10 columns scrolled give 5 + 10 = 15.
    const int c = int((point.x() - GetTextLeft() - Margin()) / m_columnWidth) + m_text->GetScrollColumn();
    const int r = (point.y() - m_textTop) / std::max(1, m_lineHeight);
    const int line = m_text->GetTopLine() + r;
    int sl = 0, sc = 0, el = 0, ec = 0;
    const bool sel = GetSelection(sl, sc, el, ec);
    range[0] = sl, range[1] = sc, range[2] = el, range[3] = ec;
    if (sel) {
        // While a selection spans several lines there is no tip at all, not even for a word
        // outside it.
        if (sl != el) return {};
        if (sl == line && sc < c && c < ec) return DisplayText(line).substr(std::size_t(sc), std::size_t(ec - sc));
    }
    int start = 0;
    const std::string word = m_text->GetWordAt(c, r, start, false);
    if (!word.empty()) range[0] = line, range[1] = start, range[2] = -1, range[3] = start + int(word.size());
    return word;
}

// The point comes in as pixels and goes out as column and row, the column counted from the label's
// right edge. Without a text it is left unchanged.
std::string CMViewer::GetDataColumnTip(QPoint& point) {
    if (!m_text) return {};
    const int r = (point.y() - m_textTop) / std::max(1, m_lineHeight);
    const std::string tip = m_text->GetLineTip(r);
    point = QPoint(int((point.x() - m_labelWidth) / m_columnWidth) + m_text->GetScrollColumn(), r);
    return tip;
}
