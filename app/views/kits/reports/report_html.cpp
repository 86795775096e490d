/*
 * Builds the HTML report of the relations between two files or other paired boxes, together with
 * its tiled pictures. PairReportModelOf copies names, flags and links out of the graphs into a
 * plain model, so the later steps need no graph nodes. WriteFilePairReport then cuts the canvas
 * into PNG tiles, stores the tile counts in the model and writes the page last, since Page turns
 * those counts into picture links. Page and FilePairPicturePath each build the picture names, so a
 * change to the name pattern has to be made in both. Write errors are carried in return values,
 * and failed allocations end in the result code 3.
 */
#include "views/kits/reports/report_html.h"

#include "framework/term_strings.h"
#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/progress_dialog.h"
#include "platform/paths.h"
#include "core/zep_notify_param.h"
#include "core/zep_output.h"
#include "views/kits/reports/path_names.h"
#include "views/kits/reports/report_text.h"

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <new>
#include <set>

#include "zp_program.h"

namespace {

// An ideographic space, which keeps the header and summary cells of the narrow arrow column from
// being empty.
const QString kFiller = QString(QChar(0x3000));

// For names and paths, which may hold characters such as < or &. The headings and header cells are
// inserted without it because they carry markup of their own.
QString Esc(const std::u16string& text) { return QString::fromStdU16String(EscapeHtml(text)); }

// The resource texts of the page, read once.
struct PageStrings {
    QString build1, build2, functionList, relationList, functionCount, variableCount, callList, heading, first,
        second;
    PageStrings()
        : build1(LoadTermString(61339)),
          build2(LoadTermString(61340)),
          functionList(LoadTermString(61343)),
          relationList(LoadTermString(61455)),
          functionCount(LoadTermString(61460)),
          variableCount(LoadTermString(61461)),
          callList(LoadTermString(61462)),
          heading(LoadTermString(61454)),
          first(LoadTermString(61457)),
          second(LoadTermString(61458)) {}
};
// Loaded on the first call rather than at program start, and kept from then on: a language change
// after the first report does not reach these texts. Initialisation of a local static is
// thread-safe.
const PageStrings& Strings() {
    static const PageStrings s;
    return s;
}

// Spans two cells, the 4% mark cell and the name. Two of these and the arrow cell give the five
// columns that CallLine and RelationLine fill; a change here has to be matched in both.
const QString kNamePairHeader = QStringLiteral("<th width = \"48%\" colspan=\"2\">変数名／関数名</th>");
const QString kNameListHeader = QStringLiteral("<th width = \"50%\" colspan=\"3\">変数名／関数名</th>");
// This table and kNameTable are written directly one after the other. The second has no top
// border, so the two read as one block.
const QString kSummaryTable = QStringLiteral(
    "<table width=\"100%\"style=\"border-collapse:collapse; border-bottom:1\" border=\"2\" align=\"center\">");
const QString kNameTable = QStringLiteral(
    "<table width=\"100%\"style=\"border-collapse:collapse; border-top:0\"  border=\"2\" align=\"center\">");

QString Or(const QString& text, const QString& fallback) { return text.isEmpty() ? fallback : text; }

// The page's texts: the model's, else the file pair's.
struct Texts {
    // first, second, namePair and nameList are placed straight between <tr> and other cells, so a
    // text given by the model must consist of whole <th> cells. An empty text selects the default.
    QString heading, first, second, namePair, nameList, prefix;
    explicit Texts(const PairReportTexts& t)
        : heading(Or(t.heading, Strings().heading)),
          first(Or(t.firstHeader, Strings().first)),
          second(Or(t.secondHeader, Strings().second)),
          namePair(Or(t.namePairHeader, kNamePairHeader)),
          nameList(Or(t.nameListHeader, kNameListHeader)),
          prefix(Or(t.picturePrefix, QStringLiteral("FileGraph"))) {}
};

// Writes one page to an open file that it neither opens nor closes. It keeps a reference to the
// model, which must outlive it, and is meant for a single Write().
class Page {
public:
    Page(std::FILE* f, const FilePairReportModel& m) : f_(f), m_(m), t_(m.texts) {}

    // Returns false when the head or a line could not be written. A failure does not stop the
    // output: the remaining lines are still tried and the result stays false.
    bool Write() {
        const PageStrings& s = Strings();
        const QByteArray prefix = t_.prefix.toUtf8();
        ok_ = WriteReportHead(f_);
        Line(t_.heading);
        Line("<p>" + s.build1 + Esc(m_.objectPath1) + "</p>");
        if (m_.comparison) Line("<p>" + s.build2 + Esc(m_.objectPath2) + "</p>");
        // Whole percent per picture: 3 columns give 33. The test avoids a division by zero when
        // there are no pair pictures.
        const int pairWidth = m_.pairPictureColumns > 0 ? 100 / m_.pairPictureColumns : 100;
        // Links the pictures of set 2, while the loop below links set 3. The file names carry the
        // row before the column, as in FilePairPicturePath. WriteFilePairReport paints set 3, so
        // the set 2 files are expected in the folder under these names whenever the pair counts
        // are not zero.
        for (int r = 0; r < m_.pairPictureRows; ++r) {
            QString line;
            for (int c = 0; c < m_.pairPictureColumns; ++c)
                line += QString::asprintf("<a href=\"%s%d_Report_%d_%d.png\"><img border=\"0\" "
                                          "src=\"%s%d_Report_%d_%d.png\" width=\"%d%%\"></a>",
                                          prefix.constData(), 2, r, c, prefix.constData(), 2, r, c, pairWidth);
            Line(line + "<br>");
        }
        Line("<div align=\"center\">\n");
        for (int r = 0; r < m_.pictureRows; ++r) {
            QString line;
            for (int c = 0; c < m_.pictureColumns; ++c)
                line += QString::asprintf("<a href=\"%s%d_Report_%d_%d.png\"><img border=\"0\" "
                                          "src=\"%s%d_Report_%d_%d.png\"></a>\n",
                                          prefix.constData(), 3, r, c, prefix.constData(), 3, r, c);
            Line(line + "<br>");
        }
        Line("</div>\n<br>\n");

        Line(s.callList);
        Summary();
        Line(kNameTable);
        Line("<tr>" + t_.namePair + "<th width=\"4%\">" + kFiller + "</th>" + t_.namePair + "</tr>");
        CallRows();
        Line("</table>");
        Line("<br><br>");

        Line(s.relationList);
        Summary();
        Line(kNameTable);
        Line("<tr>" + t_.namePair + "<th width=\"4%\">" + kFiller + "</th>" + t_.namePair + "</tr>");
        // The source column decides which column's links are listed first. Both passes run either
        // way, and the pass from column 1 stops at the first matching row when it leads.
        if (m_.sourceColumn != 0) {
            RelationPassFromColumn0();
            RelationPassFromColumn1(false);
        } else {
            RelationPassFromColumn1(true);
            RelationPassFromColumn0();
        }
        Line("</table>");
        Line("<br><br>");

        Line(s.functionList);
        Line(kSummaryTable);
        QString header = "<tr>" + t_.first + s.functionCount + s.variableCount + t_.second + s.functionCount +
                         s.variableCount + "</tr>";
        // Narrows the file columns for this table, which has two count columns per side. The
        // replacement works on the joined copy, so the stored texts keep their 38%.
        Line(header.replace(QStringLiteral("38%"), QStringLiteral("34%")));
        // Even kinds from 0 to 7 count as functions, odd ones as variables. Kinds 0, 1, 2 and 9
        // give 2 functions and 1 variable; the 9 is in neither count, though its name still
        // appears in the list below.
        const auto count = [&](int column, bool functions) {
            int n = 0;
            for (const FilePairReportRow& r : m_.columns[column])
                if (r.kind >= 0 && r.kind <= 7 && (r.kind % 2 == 0) == functions) ++n;
            return QString::number(n);
        };
        Line("<tr><td>" + FileText(m_.file1) + "</td><td>" + count(0, true) + "</td><td>" + count(0, false) +
             "</td><td>" + FileText(m_.file2) + "</td><td>" + count(1, true) + "</td><td>" + count(1, false) +
             "</td></tr>");
        Line("</table>");
        Line(kNameTable);
        Line("<tr>" + t_.nameList + t_.nameList + "</tr>");
        // The longer column sets the number of rows, and the shorter one is padded with empty
        // cells. Names side by side in a row are therefore not related to each other.
        const std::size_t rows = std::max(m_.columns[0].size(), m_.columns[1].size());
        for (std::size_t j = 0; j < rows; ++j) {
            const auto cell = [&](int column) {
                return j < m_.columns[column].size() ? Esc(m_.columns[column][j].name) : QString();
            };
            Line("<tr><td colspan=3 >" + cell(0) + "</td><td colspan=3 >" + cell(1) + "</td></tr>");
        }
        Line("</table>");
        Line("</body></html>");
        return ok_;
    }

private:
    // The write stands before && on purpose: with ok_ first, one failure would suppress all later
    // output.
    void Line(const QString& text) { ok_ = ReportOutputW2S(f_, text.toStdU16String()) && ok_; }

    QString FileText(const std::u16string& path) const {
        return Esc(m_.fileNamesOnly ? GetFileNameFromPath(path) : path);
    }

    // Writes the header and the counts above a name table. The counts follow the direction: with 3
    // incoming and 5 outgoing relations, an incoming report shows 3 beside the first file and 5
    // beside the second, an outgoing one 5 and 3.
    void Summary() {
        const auto label = [](unsigned id) { return "<th width=\"10%\">" + LoadTermString(id) + "</th>"; };
        Line(kSummaryTable);
        Line("<tr>" + t_.first + label(m_.incoming ? 22 : 43) + "<th width=\"4%\">" + kFiller + "</th>" + t_.second +
             label(m_.incoming ? 32 : 52) + "</tr>");
        const int first = m_.incoming ? m_.incomingCount : m_.outgoingCount;
        const int second = m_.incoming ? m_.outgoingCount : m_.incomingCount;
        Line("<tr><td>" + FileText(m_.file1) + "</td><td>" + QString::number(first) + "</td><td>" + kFiller +
             "</td><td>" + FileText(m_.file2) + "</td><td>" + QString::number(second) + "</td></tr>");
        Line("</table>");
    }

    // The direction is seen from the row itself, so the same relation is reached through callers
    // from one column and through callees from the other. That is why the arrows are swapped
    // between the passes for column 0 and column 1.
    const std::vector<std::uint64_t>& Links(const FilePairReportRow& r) const {
        return m_.incoming ? r.callers : r.callees;
    }
    // Rows of the column whose layout id is the link's end.
    template <typename F>
    void Matching(int column, std::uint64_t end, bool firstOnly, F take) const {
        for (const FilePairReportRow& r : m_.columns[column])
            if (r.layoutId == end) {
                take(r);
                if (firstOnly) return;
            }
    }

    void CallLine(const FilePairReportRow& t, const FilePairReportRow& s, const QString& arrow) {
        // The mark needs both ends to be marked and is then put on both sides of the line.
        const QString mark = t.marked && s.marked ? QStringLiteral("sel") : QString();
        Line("<tr><td width=\"4%\">" + mark + "</td><td>" + Esc(t.name) + "</td><td>" + arrow +
             "</td><td width=\"4%\">" + mark + "</td><td>" + Esc(s.name) + "</td></tr>");
    }

    // Lists the links in the row order of the current column, but the first file always stays on
    // the left. For an incoming report, column 1 looks up its callers in column 0 and points
    // right, while column 0 looks up its callers in column 1 and points left.
    void CallRows() {
        if (m_.currentColumn == 1) {
            const QString arrow = m_.incoming ? QStringLiteral("→") : QStringLiteral("←");
            for (const FilePairReportRow& s : m_.columns[1])
                for (std::uint64_t end : Links(s))
                    Matching(0, end, true, [&](const FilePairReportRow& t) { CallLine(t, s, arrow); });
        } else {
            const QString arrow = m_.incoming ? QStringLiteral("←") : QStringLiteral("→");
            for (const FilePairReportRow& t : m_.columns[0])
                for (std::uint64_t end : Links(t))
                    Matching(1, end, false, [&](const FilePairReportRow& s) { CallLine(t, s, arrow); });
        }
    }

    void RelationLine(const FilePairReportRow& t, const FilePairReportRow& s, const QString& arrow) {
        Line("<tr><td colspan=2 >" + Esc(t.name) + "</td><td>" + arrow + "</td><td colspan=2 >" + Esc(s.name) +
             "</td></tr>");
    }
    void RelationPassFromColumn0() {
        const QString arrow = m_.incoming ? QStringLiteral("←") : QStringLiteral("→");
        for (const FilePairReportRow& t : m_.columns[0])
            for (std::uint64_t end : Links(t))
                Matching(1, end, false, [&](const FilePairReportRow& s) { RelationLine(t, s, arrow); });
    }
    void RelationPassFromColumn1(bool firstOnly) {
        const QString arrow = m_.incoming ? QStringLiteral("→") : QStringLiteral("←");
        for (const FilePairReportRow& s : m_.columns[1])
            for (std::uint64_t end : Links(s))
                Matching(0, end, firstOnly, [&](const FilePairReportRow& t) { RelationLine(t, s, arrow); });
    }

    std::FILE* f_;
    const FilePairReportModel& m_;
    const Texts t_;
    bool ok_ = true;
};

// Reports a fixed function name and the line of this helper, whichever allocation failed.
void ReportNoMemory() {
    SendOutputMessageList(QStringLiteral("CMemoryException at func[%1] line[%2]")
                              .arg(QStringLiteral("file_relation_view3::ThreadEntry_Report"))
                              .arg(__LINE__),
                          1);
}

}  // namespace

FilePairReportModel FilePairReportModelOf(CCallGraphTable& table, std::uint64_t pairKey, std::uint64_t file1,
                                          std::uint64_t file2) {
    return PairReportModelOf(table.FileGraph(), table.perFileImpactGraphs, pairKey, file1, file2);
}

// Fills the file names, the two columns and the relation counts; direction, current column, canvas
// size and texts are left for the caller to set. boxes may be null, which leaves the file names
// empty.
FilePairReportModel PairReportModelOf(const CGraphAttribute* boxes, const CCallGraphTable::GraphMap& members,
                                      std::uint64_t pairKey, std::uint64_t first, std::uint64_t second) {
    FilePairReportModel m;
    const std::uint64_t files[2] = {first, second};
    std::set<std::uint64_t> keys[2];
    for (int c = 0; c < 2; ++c) {
        if (const CGraphNode* f = boxes ? boxes->FindNode(files[c]) : nullptr)
            (c == 0 ? m.file1 : m.file2) = f->GetName().toStdU16String();
        // The member graph of a box is stored under the sum of the pair key and the box key. A
        // missing or null graph leaves that column empty and is no error.
        auto it = members.find(pairKey + files[c]);
        if (it == members.end() || !it->second) continue;
        for (const auto& [key, n] : it->second->nodes) {
            FilePairReportRow r;
            const char16_t* name = CZpProgram::IdToStrW(n->nameId, false);
            r.name = name ? name : u"";
            r.kind = n->kind;
            r.marked = n->flags & CGraphNode::kFramed;
            // Links are stored as keys of their end nodes and later compared with this id, so the
            // map key and the node's own key have to agree.
            r.layoutId = key;
            for (const NodeLink& l : n->callers)
                if (l.node) r.callers.push_back(l.node->key);
            for (const NodeLink& l : n->callees)
                if (l.node) r.callees.push_back(l.node->key);
            keys[c].insert(key);
            m.columns[c].push_back(std::move(r));
        }
    }
    // The relations from the second file into the first (incoming) and back.
    for (const FilePairReportRow& r : m.columns[0]) {
        for (std::uint64_t k : r.callers) m.incomingCount += keys[1].count(k) ? 1 : 0;
        for (std::uint64_t k : r.callees) m.outgoingCount += keys[1].count(k) ? 1 : 0;
    }
    return m;
}

// Keeps a tile to at most 4800 by 2400 pixels. A width of 4800 gives one column; 4801 gives two of
// 2400; 10000 gives three of 3333. The lower bound of 1 matters for an empty canvas: a QImage of
// size 0 is null, which WriteFilePairReport would take for lack of memory.
ReportTiles FilePairReportTiles(float canvasWidth, float canvasHeight) {
    ReportTiles t;
    t.columns = static_cast<int>(canvasWidth / 4801 + 1);
    t.rows = static_cast<int>(canvasHeight / 2401 + 1);
    t.width = std::max(1, static_cast<int>(static_cast<std::int64_t>(canvasWidth) / t.columns));
    t.height = std::max(1, static_cast<int>(static_cast<std::int64_t>(canvasHeight) / t.rows));
    return t;
}

// Set 3, row 0, column 1 with an empty prefix gives FileGraph3_Report_0_1.png.
QString FilePairPicturePath(const QString& folder, int set, int row, int column, const QString& prefix) {
    return QDir(folder).filePath(Or(prefix, QStringLiteral("FileGraph")) +
                                 QString::asprintf("%d_Report_%d_%d.png", set, row, column));
}

bool WriteFileRelationHtml(std::FILE* file, const FilePairReportModel& model) { return Page(file, model).Write(); }

bool WriteFileRelationPage(const QString& folder, const FilePairReportModel& model, QString* error) {
    // The result is not tested here; a folder that could not be made shows up when the file is
    // opened.
    QDir().mkpath(folder);
    const std::filesystem::path path = std::filesystem::path(folder.toStdString()) / "ReportFileRelation.html";
    std::string why;
    std::FILE* f = OpenReportFile(path, why);
    if (!f) {
        if (error) *error = QString::fromStdString(why);
        return false;
    }
    const bool written = WriteFileRelationHtml(f, model);
    // Closed even after a failed write, so that the handle is released. Success needs both the
    // writing and the closing, because buffered data may fail to reach the disk until then.
    const bool closed = CloseReportFile(f, path, why);
    if (!closed && error) *error = QString::fromStdString(why);
    return written && closed;
}

// Names the folder after the last path part of the text, cut at its last dot: main.test.c gives
// main.test. Returns an empty string on failure, which the caller must test before writing.
QString MakeFilePairReportFolder(const ZEPNotify_FileRelReport& request, const QString& pairText) {
    QString name = QString::fromStdU16String(GetFileNameFromPath(pairText.toStdU16String()));
    const qsizetype dot = name.lastIndexOf(u'.');
    name = dot < 0 ? QString() : name.left(dot);
    const QString folder =
        QDir(request.outputFolder).filePath(QString::fromStdString(platform::SafeFileName(name.toStdString())));
    std::error_code ec;
    // create_directory also returns false for a folder that already exists, so an earlier report
    // is not overwritten. It makes no parents: the output folder must exist.
    if (!std::filesystem::create_directory(std::filesystem::path(folder.toStdString()), ec)) {
        SendOutputMessageList(LoadTermString(61315), 1);
        return {};
    }
    return folder;
}

// Returns 1 when finished, 2 when cancelled and 3 when memory ran out; files written before that
// stay in the folder. A picture or page that cannot be written is reported to the output list and
// does not change the result. cancel may be null.
int WriteFilePairReport(const QString& folder, FilePairReportModel& model, const PairCanvasPainter& paint,
                        ZepEvent* cancel) {
    const auto cancelled = [&] { return cancel && cancel->IsSignalledNow(); };
    try {
        const ReportTiles tiles = FilePairReportTiles(model.canvasWidth, model.canvasHeight);
        model.pictureColumns = tiles.columns;
        model.pictureRows = tiles.rows;
        for (int c = 0; c < tiles.columns; ++c) {
            for (int r = 0; r < tiles.rows; ++r) {
                const QString path = FilePairPicturePath(folder, 3, r, c, model.texts.picturePrefix);
                QImage image(tiles.width, tiles.height, QImage::Format_ARGB32_Premultiplied);
                // QImage does not throw when its buffer cannot be allocated but becomes null, so
                // this brings the case to the handler below.
                if (image.isNull()) throw std::bad_alloc();
                image.fill(QColor::fromRgbF(1, 0.96f, 0.96f));
                {
                    QPainter p(&image);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setRenderHint(QPainter::TextAntialiasing);
                    // Moves the tile's corner to the origin. paint is called once per tile and
                    // draws in whole-canvas coordinates, with the image edges cutting off the
                    // rest; it must therefore draw the same thing on repeated calls.
                    p.translate(-c * tiles.width, -r * tiles.height);
                    const QRectF canvas(0, 0, model.canvasWidth, model.canvasHeight);
                    p.fillRect(canvas, Qt::white);
                    if (paint) paint(p);
                    p.setPen(QPen(Qt::white, 2));
                    // paint may have left a brush set, and drawRect would then fill the canvas
                    // over the finished drawing.
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(canvas);
                }
                QImageWriter writer(path, "png");
                if (!writer.write(image))
                    SendOutputMessageList(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path),
                                                                       writer.errorString()),
                                          1);
                // Polled after each picture and again after the page, so a cancel takes effect
                // once the current file is done. One that arrives during the page still gives 2,
                // although the page is already written.
                if (cancelled()) return 2;
            }
        }
        QString error;
        if (!WriteFileRelationPage(folder, model, &error)) SendOutputMessageList(error, 1);
        if (cancelled()) return 2;
    } catch (const std::bad_alloc&) {
        ReportNoMemory();
        return 3;
    }
    return 1;
}
