// The report pictures of the graph views: the tile grid, the tile names and
// the check whether a folder holds report files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <tuple>

#include "platform/temp.h"
#include "views/kits/graph/pictures.h"

namespace {

// The expected sizes show a margin of 100 added to both axes: 4700 + 100 = 4800 still fits one
// column, while 4702 + 100 = 4802 needs two of 2401. 9800 over three columns is cut down to 3266,
// and mode 1 keeps 9800 x 5100 in one tile.
TEST(TileGrid, TilesAreAtMost4800By2400WithTheMargin) {
    struct Case {
        float w, h;
        int mode, columns, rows, width, height;
    } cases[] = {
        {4700, 2300, 0, 1, 1, 4800, 2400},
        {4702, 2302, 0, 2, 2, 2401, 1201},
        {9700, 100, 0, 3, 1, 3266, 200},
        {9700, 5000, 1, 1, 1, 9800, 5100},
    };
    for (const Case& k : cases) {
        const TileGrid t = ComputeTileGrid(k.w, k.h, k.mode);
        EXPECT_EQ(std::make_tuple(t.columns, t.rows, t.width, t.height), std::make_tuple(k.columns, k.rows, k.width, k.height))
            << k.w << " x " << k.h;
    }
    EXPECT_EQ(TilePictureName("/r/Quarrin_Report.png", 0, 1), "/r/Quarrin_Report_0_1.png");
    EXPECT_EQ(TilePictureName("/r/Quarrin_Report.png", 12, 3), "/r/Quarrin_Report_12_3.png");
}

// The extension is matched from the first dot and without regard to case, so "a.b.png" and
// "graph.png.bak" do not count as report files while "list.CSV" two folders down does.
TEST(FolderHasNoReportFiles, LooksIntoSubfoldersFromTheFirstDot) {
    platform::TempFolder work{"fcv-rep-"};
    const QString root = QString::fromStdString(work.path().string());
    // A failed ASSERT_TRUE leaves this lambda but not the test, which then goes on without the
    // file.
    auto make = [&](const QString& rel) {
        QDir().mkpath(QFileInfo(root + "/" + rel).path());
        QFile f(root + "/" + rel);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    struct Case {
        const char* file;
        bool none;
    } cases[] = {{"sub/x.HTML", false}, {"a.b.png", true}, {"notes.txt", true}, {"deep/er/list.CSV", false},
                 {"report.png", false}, {"graph.png.bak", true}};
    for (const Case& k : cases) {
        // A folder per case keeps one case's file from answering for another: "sub/x.HTML" becomes
        // sub-case/sub/x.HTML, one level below the folder tested.
        const QString folder = root + "/" + QString::fromLatin1(k.file).section('/', 0, 0) + "-case";
        QDir(folder).removeRecursively();
        make(QString::fromLatin1(k.file).section('/', 0, 0) + "-case/" + k.file);
        EXPECT_EQ(FolderHasNoReportFiles(folder), k.none) << k.file;
    }
    QDir().mkpath(root + "/empty");
    EXPECT_TRUE(FolderHasNoReportFiles(root + "/empty"));
    // A link to a folder with pictures is not followed.
    make("pictures/p.png");
    QDir().mkpath(root + "/linked");
    ASSERT_TRUE(QFile::link(root + "/pictures", root + "/linked/to"));
    EXPECT_TRUE(FolderHasNoReportFiles(root + "/linked"));
}

}  // namespace
