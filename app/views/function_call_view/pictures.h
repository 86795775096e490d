// Graph pictures for reports: the tile grid of the whole graph, the file
// names, and the check whether a folder holds report files.
#pragma once

#include <QString>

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
