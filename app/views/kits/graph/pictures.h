// Graph pictures for reports: the tile grid of the whole graph, the file
// names, and the check whether a folder holds report files.
#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

class QPainter;

struct TileGrid {
    int columns = 1, rows = 1;
    int width = 0, height = 0;  // of one tile
};
// Mode 1 is the client area (one picture); any other mode the whole graph
// at zoom 1 in tiles of at most 4800 x 2400.
TileGrid ComputeTileGrid(float graphWidth, float graphHeight, int mode);
// base ".../Quarrin_Report.png" -> ".../Quarrin_Report_<row>_<column>.png"
QString TilePictureName(const QString& base, int row, int column);
// False when the folder or a subfolder holds a .csv, .png or .html file
// (compared from the name's first dot, in lower case).
bool FolderHasNoReportFiles(const QString& folder);
// A white picture of one page; null when it cannot be had.
QImage NewPagePicture(QSize size);
// The painter's transform for a page: mode 1 the client area as shown
// (scroll, zoom), else tile (row, column) of the whole graph at zoom 1 with
// a margin of 50.
void PlacePage(QPainter& p, int mode, QPoint scroll, float zoom, int row, int column, QSize tile);
