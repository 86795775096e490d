// The report pictures' PNG encoder: 8-bit RGBA, or RGB for an opaque
// picture, written row by row, so that a page can be painted and written a
// band of rows at a time. Each row is
// stored under the Up filter when it repeats the row above (a run of zeros)
// and under the Sub filter otherwise; run-length deflate keeps the mostly
// white pages of a graph fast to write and small.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "framework/picture/picture_deflate.h"

#include <memory>
#include <vector>

class QIODevice;

class PngRowWriter {
public:
    PngRowWriter();
    ~PngRowWriter();
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;

    // Starts a picture of that size on the device (open for writing). An
    // opaque one is stored as RGB, a third fewer bytes to deflate; a row
    // with any alpha below 255 is then refused.
    bool Begin(QIODevice& out, QSize size, bool opaque = false);
    // The first `count` rows of `rows` (premultiplied ARGB32, the picture's
    // width), next after those written.
    bool AddRows(const QImage& rows, int count);
    // The same, and each of those rows is then filled with `fill` once it is
    // read, while it is still in the cache: a band painted again over its
    // background needs no fill of its own (a fill of the whole band found
    // its rows long out of the cache).
    bool AddRowsAndFill(QImage& rows, int count, QRgb fill);
    // `count` white rows.
    bool AddWhiteRows(int count);
    // Ends the picture; false when a write failed or rows are missing.
    bool End();
    QString Error() const { return error_; }

private:
    // `above`: the row before, when it was opaque.
    bool AddRow(const QRgb* argb, const QRgb* above);
    // With `fill`, each row is filled with *fill once it is no longer read.
    bool AddRowsAt(const unsigned char* first, qsizetype stride, int count, const QRgb* fill = nullptr);
    bool Deflate(const unsigned char* data, std::size_t size, bool finish);
    bool Chunk(const char* type, const unsigned char* data, std::size_t size);
    bool Fail(const QString& why);

    std::unique_ptr<RunDeflater> z_;
    QIODevice* out_ = nullptr;
    int width_ = 0, height_ = 0, written_ = 0;
    // previous_: the last row, as ARGB32 when it was opaque, else as RGBA
    // bytes (kept there after each call, or after each translucent row).
    std::vector<unsigned char> previous_, current_, filtered_;
    std::vector<QRgb> white_;
    std::size_t filteredSize_ = 0;  // filter byte and row
    bool havePrevious_ = false, previousOpaque_ = false, rgb_ = false;
    QString error_;
};

namespace platform {
class AtomicFile;
}
class AtomicDevice;

// A picture file written beside its name and put under it only when
// complete, so that a killed or failed run leaves no cut picture there.
class PictureFile {
public:
    explicit PictureFile(const QString& path);
    ~PictureFile();
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    // Open for writing; false (with the reason) when the file could not be made.
    bool IsOpen(QString* error) const;
    QIODevice& Device();
    // A write to the device failed (its errorString says why).
    bool Failed() const;
    // Flushes what the file holds to the disk ahead of Commit, from any one
    // thread while no other uses the file; a failure is Commit's to report.
    void Flush();
    // Flushes and renames the file; false with the reason of the failure.
    bool Commit(QString* error);

private:
    std::unique_ptr<platform::AtomicFile> atomic_;
    std::unique_ptr<AtomicDevice> device_;
    QString error_;
    int flushError_ = 0;
};

// The whole picture into the file; the reason in `error` when it failed.
bool WritePicturePng(const QImage& image, const QString& path, QString* error);
// The bytes of a white picture of that size, made once per size.
QByteArray WhitePicturePng(QSize size);
