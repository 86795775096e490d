// The tile grid of a graph report and its page pictures.
#include "views/kits/graph/pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>

TileGrid ComputeTileGrid(float graphWidth, float graphHeight, int mode) {
    TileGrid t;
    // Mode 1 keeps the default single tile. Otherwise the divisor is one above the tile limit, so
    // a full tile does not open another: width 4700 gives 4800 / 4801 + 1, cut to 1 column, while
    // 4701 gives 2 columns of 2400.
    if (mode != 1) {
        t.columns = static_cast<int>((graphWidth + 100) / 4801 + 1);
        t.rows = static_cast<int>((graphHeight + 100) / 2401 + 1);
    }
    t.width = static_cast<int>((graphWidth + 100) / t.columns);
    t.height = static_cast<int>((graphHeight + 100) / t.rows);
    return t;
}

QString TilePictureName(const QString& base, int row, int column) {
    QString name = base;
    // Matches in any letter case, so "Report.PNG" at row 0, column 1 becomes "Report_0_1.png"; a
    // base without the extension is kept whole.
    const qsizetype dot = name.lastIndexOf(QLatin1String(".png"), -1, Qt::CaseInsensitive);
    if (dot >= 0) name.truncate(dot);
    return name + QString::asprintf("_%d_%d.png", row, column);
}

QImage NewPagePicture(QSize size) {
    if (size.isEmpty()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The image is null when its memory cannot be allocated, and a new one has undefined pixels
    // until filled.
    if (!image.isNull()) image.fill(Qt::white);
    return image;
}

void PlacePage(QPainter& p, int mode, QPoint scroll, float zoom, int row, int column, QSize tile) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (mode == 1) {
        // Translating before scaling keeps the scroll in device pixels: scroll 10 and zoom 2 put
        // graph x 5 at 20.
        p.translate(scroll.x(), scroll.y());
        p.scale(zoom, zoom);
    } else {
        p.translate(-(column * tile.width()) - 50, -(row * tile.height()) - 50);
    }
}

bool FolderHasNoReportFiles(const QString& folder) {
    // An explicit list of folders: no recursion, and links are not followed.
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        QDir dir(pending.takeLast());
        for (const QFileInfo& e : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            // Following links could loop forever or judge files outside the folder.
            if (e.isSymLink()) continue;
            if (e.isDir()) {
                pending.append(e.filePath());
                continue;
            }
            const QString name = e.fileName();
            // The first dot counts, so "a.v2.csv" is compared as ".v2.csv" and does not match.
            const qsizetype dot = name.indexOf(u'.');
            if (dot < 0) continue;
            const QString ext = name.mid(dot).toLower();
            if (ext == QLatin1String(".csv") || ext == QLatin1String(".png") || ext == QLatin1String(".html")) return false;
        }
    }
    return true;
}
