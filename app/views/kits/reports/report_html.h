// The report of one pair of source files: the detail pane's picture cut into
// PNG tiles and the page ReportFileRelation.html, which also shows the pair
// graph pane's tiles and lists the relations between the two files. Written
// from a plain model of the pair, so that any pane (or a test) can fill it.
#pragma once

#include <QString>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QRectF;
class ZepEvent;
struct ZEPNotify_FileRelReport;

struct FilePairReportRow {
    std::u16string name;  // the symbol's name with its prefix
    int kind = 0;         // 0-7: functions even, variables odd
    bool marked = false;  // highlighted in the pane
    std::uint64_t layoutId = 0;
    // Layout ids of the ends of the row's caller and callee links, in link order.
    std::vector<std::uint64_t> callers, callees;
};

// The texts that differ between the file pair and the class pair pages;
// empty ones are the file pair's.
struct PairReportTexts {
    QString heading;                    // the title line (body start and heading)
    QString firstHeader, secondHeader;  // the header cells of the two columns
    QString namePairHeader, nameListHeader;
    QString picturePrefix;              // before "2_Report_..." and "3_Report_..."
};

struct FilePairReportModel {
    std::u16string objectPath1, objectPath2;
    bool comparison = false;
    bool incoming = true;  // the relations from the other file into the current one
    bool fileNamesOnly = true;
    std::u16string file1, file2;  // the pair's file paths
    int incomingCount = 0, outgoingCount = 0;
    int currentColumn = 0;
    int sourceColumn = 0;
    std::vector<FilePairReportRow> columns[2];
    // The pair graph pane's tiles (FileGraph2_...) and this pane's (FileGraph3_...).
    int pairPictureRows = 1, pairPictureColumns = 1;
    int pictureRows = 1, pictureColumns = 1;
    float canvasWidth = 0, canvasHeight = 0;
    PairReportTexts texts;
};

// The model of a pair from the call-graph table: its pair graph (key) holds
// the two files, each file's pair graph (key + file number) the symbols in
// the relations between them, in the order of the graph; column 0 is file1.
class CCallGraphTable;
class CGraphAttribute;
FilePairReportModel FilePairReportModelOf(CCallGraphTable& table, std::uint64_t pairKey, std::uint64_t file1,
                                          std::uint64_t file2);
// The same over any pair: the graph of the boxes (files or classes) and the
// registry of their pair graphs (key = pair key + box key).
FilePairReportModel PairReportModelOf(const CGraphAttribute* boxes,
                                      const std::map<std::uint64_t, std::unique_ptr<CGraphAttribute>>& members,
                                      std::uint64_t pairKey, std::uint64_t first, std::uint64_t second);

// Tiles of at most 4800 x 2400 canvas units.
struct ReportTiles {
    int columns = 1, rows = 1;
    int width = 1, height = 1;
};
ReportTiles FilePairReportTiles(float canvasWidth, float canvasHeight);

// folder/<prefix><set>_Report_<row>_<column>.png, the prefix "FileGraph" unless given.
QString FilePairPicturePath(const QString& folder, int set, int row, int column, const QString& prefix = {});

// The page's lines in order; false when a line did not reach the file.
bool WriteFileRelationHtml(std::FILE* file, const FilePairReportModel& model);
// Creates the folder when missing and writes folder/ReportFileRelation.html;
// false (error set) when the page could not be written.
bool WriteFileRelationPage(const QString& folder, const FilePairReportModel& model, QString* error);

// The folder a report request names: the request's folder plus the pair
// text's file name up to its last "." (made a safe name). Creates it; empty
// after message 61315 (level 1) when it cannot be made or exists already.
QString MakeFilePairReportFolder(const ZEPNotify_FileRelReport& request, const QString& pairText);

// Paints the whole canvas of the pane (0, 0, width, height) with the painter.
using PairCanvasPainter = std::function<void(QPainter& painter)>;

// The report worker: every tile (columns outer, rows inner) then the page;
// the cancel event is looked at after each tile and after the page. A tile
// that cannot be written is reported (path and reason, level 1) and the next
// one follows. 1 done, 2 cancelled, 3 stopped for lack of memory.
int WriteFilePairReport(const QString& folder, FilePairReportModel& model, const PairCanvasPainter& paint,
                        ZepEvent* cancel);
