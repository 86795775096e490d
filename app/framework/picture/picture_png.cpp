#include "framework/picture/picture_png.h"

#include "platform/atomic_file.h"

#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUARRIN_PICTURE_X86 1
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

namespace {

constexpr std::size_t kChunkBytes = 256 * 1024;
constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// One premultiplied ARGB32 row as straight RGBA bytes.
void ToRgba(const QRgb* in, int width, unsigned char* out) {
    for (int x = 0; x < width; ++x, out += 4) {
        const QRgb px = in[x];
        const unsigned a = qAlpha(px);
        unsigned r = qRed(px), g = qGreen(px), b = qBlue(px);
        if (a != 255 && a != 0) {
            r = std::min(255u, (r * 255 + a / 2) / a);
            g = std::min(255u, (g * 255 + a / 2) / a);
            b = std::min(255u, (b * 255 + a / 2) / a);
        }
        out[0] = static_cast<unsigned char>(r);
        out[1] = static_cast<unsigned char>(g);
        out[2] = static_cast<unsigned char>(b);
        out[3] = static_cast<unsigned char>(a);
    }
}

bool IsOpaque(const QRgb* in, int width) {
    int x = 0;
    std::uint32_t alpha = 0xFF000000u;
#ifdef __SSE2__
    __m128i all = _mm_set1_epi32(-1);
    for (; x + 4 <= width; x += 4) all = _mm_and_si128(all, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)));
    all = _mm_and_si128(all, _mm_shuffle_epi32(all, _MM_SHUFFLE(1, 0, 3, 2)));
    all = _mm_and_si128(all, _mm_shuffle_epi32(all, _MM_SHUFFLE(2, 3, 0, 1)));
    alpha &= static_cast<std::uint32_t>(_mm_cvtsi128_si32(all));
#endif
    for (; x < width; ++x) alpha &= in[x];
    return alpha == 0xFF000000u;
}

// A premultiplied ARGB32 pixel as the little-endian word of its RGBA bytes
// (an opaque one: only red and blue change places).
inline std::uint32_t OpaqueRgba(std::uint32_t px) {
    return (px & 0xFF00FF00u) | ((px >> 16) & 0xFFu) | ((px & 0xFFu) << 16);
}

// An opaque row under the Sub filter straight from its ARGB32 pixels: each
// byte less the same byte of the pixel before, the byte order changed
// after, which gives the same bytes as filtering the RGBA row.
// Pixel x less pixel x - 1, byte by byte (no borrow between them), as RGBA.
inline std::uint32_t SubRgba(const QRgb* in, int x) {
    const std::uint32_t a = in[x], b = in[x - 1];
    return OpaqueRgba(((a | 0x80808080u) - (b & 0x7F7F7F7Fu)) ^ ((a ^ ~b) & 0x80808080u));
}

#ifdef __SSE2__
// The same for pixels x .. x + 3.
inline __m128i SubRgba4(const QRgb* in, int x) {
    const __m128i ag = _mm_set1_epi32(static_cast<int>(0xFF00FF00u)), low = _mm_set1_epi32(0xFF);
    const __m128i d = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x - 1)));
    return _mm_or_si128(_mm_and_si128(d, ag), _mm_or_si128(_mm_and_si128(_mm_srli_epi32(d, 16), low),
                                                           _mm_slli_epi32(_mm_and_si128(d, low), 16)));
}
#endif

void SubFilterOpaque(const QRgb* in, int width, unsigned char* out) {
    qToLittleEndian<quint32>(OpaqueRgba(in[0]), out);
    int x = 1;
#ifdef __SSE2__
    for (; x + 4 <= width; x += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), SubRgba4(in, x));
#endif
    for (; x < width; ++x) qToLittleEndian<quint32>(SubRgba(in, x), out + 4 * x);
}

// The same for a picture stored as RGB: three bytes a pixel. Each pixel's
// four RGBA bytes are stored three bytes on from the last, the next pixel
// writing over the fourth (the row has bytes to spare at its end). Gives
// the AND of the row's pixels, whose alpha tells whether it was opaque.
std::uint32_t SubFilterRgbBaseline(const QRgb* in, int width, unsigned char* out) {
    qToLittleEndian<quint32>(OpaqueRgba(in[0]), out);
    std::uint32_t all = in[0];
    int x = 1;
#ifdef __SSE2__
    alignas(16) std::uint32_t words[4];
    __m128i and4 = _mm_set1_epi32(-1);
    for (; x + 4 <= width; x += 4) {
        and4 = _mm_and_si128(and4, _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)));
        _mm_store_si128(reinterpret_cast<__m128i*>(words), SubRgba4(in, x));
        for (int k = 0; k < 4; ++k) qToLittleEndian<quint32>(words[k], out + 3 * (x + k));
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(words), and4);
    all &= words[0] & words[1] & words[2] & words[3];
#endif
    for (; x < width; ++x) {
        all &= in[x];
        qToLittleEndian<quint32>(SubRgba(in, x), out + 3 * x);
    }
    return all;
}

#ifdef QUARRIN_PICTURE_X86
// Eight pixels a step: the byte differences put in RGB order by one shuffle
// a half, each half's twelve bytes stored as sixteen (the next store or the
// spare bytes take the other four).
[[gnu::target("avx2")]] std::uint32_t SubFilterRgbAvx2(const QRgb* in, int width, unsigned char* out) {
    qToLittleEndian<quint32>(OpaqueRgba(in[0]), out);
    std::uint32_t all = in[0];
    int x = 1;
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                           2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    __m256i and8 = _mm256_set1_epi32(-1);
    for (; x + 8 <= width; x += 8) {
        const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x - 1));
        and8 = _mm256_and_si256(and8, now);
        const __m256i rgb = _mm256_shuffle_epi8(_mm256_sub_epi8(now, before), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm256_castsi256_si128(rgb));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x + 12), _mm256_extracti128_si256(rgb, 1));
    }
    __m128i and4 = _mm_and_si128(_mm256_castsi256_si128(and8), _mm256_extracti128_si256(and8, 1));
    and4 = _mm_and_si128(and4, _mm_shuffle_epi32(and4, _MM_SHUFFLE(1, 0, 3, 2)));
    and4 = _mm_and_si128(and4, _mm_shuffle_epi32(and4, _MM_SHUFFLE(2, 3, 0, 1)));
    all &= static_cast<std::uint32_t>(_mm_cvtsi128_si32(and4));
    for (; x < width; ++x) {
        all &= in[x];
        qToLittleEndian<quint32>(SubRgba(in, x), out + 3 * x);
    }
    return all;
}
#endif

std::uint32_t SubFilterRgb(const QRgb* in, int width, unsigned char* out) {
#ifdef QUARRIN_PICTURE_X86
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return SubFilterRgbAvx2(in, width, out);
#endif
    return SubFilterRgbBaseline(in, width, out);
}

}  // namespace

PngRowWriter::PngRowWriter() : z_(std::make_unique<RunDeflater>()) {}
PngRowWriter::~PngRowWriter() = default;

bool PngRowWriter::Fail(const QString& why) {
    if (error_.isEmpty()) error_ = why;
    return false;
}

bool PngRowWriter::Chunk(const char* type, const unsigned char* data, std::size_t size) {
    unsigned char head[8];
    qToBigEndian<quint32>(static_cast<quint32>(size), head);
    std::memcpy(head + 4, type, 4);
    std::uint32_t crc = PictureCrc32(0, reinterpret_cast<const unsigned char*>(type), 4);
    if (size) crc = PictureCrc32(crc, data, size);
    unsigned char tail[4];
    qToBigEndian<quint32>(crc, tail);
    if (out_->write(reinterpret_cast<const char*>(head), 8) != 8 ||
        (size && out_->write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size)) ||
        out_->write(reinterpret_cast<const char*>(tail), 4) != 4)
        return Fail(out_->errorString());
    return true;
}

bool PngRowWriter::Begin(QIODevice& out, QSize size, bool opaque) {
    out_ = &out;
    error_.clear();
    width_ = size.width();
    height_ = size.height();
    written_ = 0;
    havePrevious_ = false;
    previousOpaque_ = false;
    rgb_ = opaque;
    if (size.isEmpty()) return Fail(QStringLiteral("empty picture"));
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4;
    previous_.assign(rowBytes, 0);
    current_.assign(rowBytes, 0);
    // The filter byte, the row, and under RGB the spare bytes of its last
    // pixels' stores.
    filteredSize_ = 1 + static_cast<std::size_t>(width_) * (rgb_ ? 3 : 4);
    filtered_.assign(filteredSize_ + 16, 0);
    white_.assign(static_cast<std::size_t>(width_), 0xFFFFFFFFu);
    z_->Reset();
    if (out_->write(reinterpret_cast<const char*>(kSignature), 8) != 8) return Fail(out_->errorString());
    unsigned char ihdr[13];
    qToBigEndian<quint32>(static_cast<quint32>(width_), ihdr);
    qToBigEndian<quint32>(static_cast<quint32>(height_), ihdr + 4);
    ihdr[8] = 8;   // bits per channel
    ihdr[9] = rgb_ ? 2 : 6;  // RGB or RGBA
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // adaptive filters
    ihdr[12] = 0;  // not interlaced
    return Chunk("IHDR", ihdr, sizeof ihdr);
}

bool PngRowWriter::Deflate(const unsigned char* data, std::size_t size, bool finish) {
    // The rows of a graph page are long runs of one colour, which the
    // filters turn into runs of zeros: run-length matches only.
    if (size) z_->Add(data, size);
    if (finish) z_->Finish();
    if (z_->Pending() < kChunkBytes && !finish) return true;
    const bool written = !z_->Pending() || Chunk("IDAT", z_->Output(), z_->Pending());
    z_->Clear();
    return written;
}

bool PngRowWriter::AddRow(const QRgb* argb, const QRgb* above) {
    if (!error_.isEmpty()) return false;
    if (written_ >= height_) return Fail(QStringLiteral("more rows than the picture holds"));
    const std::size_t n = static_cast<std::size_t>(width_) * 4;
    unsigned char* f = filtered_.data() + 1;
    bool repeat;
    if (rgb_) {
        // Compared with the row above as they are (an equal row is opaque
        // as that one was); filtered and found opaque in one pass.
        repeat = above && std::memcmp(argb, above, n) == 0;
        if (!repeat && qAlpha(SubFilterRgb(argb, width_, f)) != 255)
            return Fail(QStringLiteral("a translucent row in a picture begun as opaque"));
        previousOpaque_ = true;
    } else if (IsOpaque(argb, width_)) {
        // Equal RGBA rows are equal ARGB rows here, and an opaque row never
        // equals a translucent one.
        repeat = above && std::memcmp(argb, above, n) == 0;
        if (!repeat) SubFilterOpaque(argb, width_, f);
        previousOpaque_ = true;
    } else {
        ToRgba(argb, width_, current_.data());
        const unsigned char* rgba = current_.data();
        repeat = havePrevious_ && !previousOpaque_ && std::memcmp(rgba, previous_.data(), n) == 0;
        if (!repeat) {
            std::memcpy(f, rgba, 4);
            for (std::size_t i = 4; i < n; ++i) f[i] = static_cast<unsigned char>(rgba[i] - rgba[i - 4]);
            std::memcpy(previous_.data(), rgba, n);
        }
        previousOpaque_ = false;
    }
    if (repeat) {
        filtered_[0] = 2;  // Up: all zeros
        std::memset(f, 0, filteredSize_ - 1);
    } else {
        filtered_[0] = 1;  // Sub
    }
    havePrevious_ = true;
    ++written_;
    return Deflate(filtered_.data(), filteredSize_, false);
}

bool PngRowWriter::AddRowsAt(const unsigned char* first, qsizetype stride, int count, const QRgb* fill) {
    // An opaque row is compared with the one above it where it lies (the
    // last of a band kept for the next band's first).
    const QRgb* above = havePrevious_ && previousOpaque_ ? reinterpret_cast<const QRgb*>(previous_.data()) : nullptr;
    // A fill of four equal bytes (white) is one memset, the library's
    // vector stores; a loop of words here is not vectorised at -O2.
    const bool bytes = fill && (*fill & 0xFFu) * 0x01010101u == *fill;
    auto filled = [&](int y) {
        auto* row = const_cast<unsigned char*>(first) + y * stride;
        if (bytes)
            std::memset(row, static_cast<int>(*fill & 0xFFu), static_cast<std::size_t>(width_) * 4);
        else
            std::fill_n(reinterpret_cast<QRgb*>(row), width_, *fill);
    };
    for (int y = 0; y < count; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(first + y * stride);
        if (!AddRow(row, above)) return false;
        // The row above was the last to read the one before it.
        if (fill && y > 0) filled(y - 1);
        above = previousOpaque_ ? row : nullptr;
    }
    if (count && above) std::memcpy(previous_.data(), above, static_cast<std::size_t>(width_) * 4);
    if (fill && count) filled(count - 1);
    return true;
}

bool PngRowWriter::AddRows(const QImage& rows, int count) {
    if (rows.width() != width_ || count > rows.height()) return Fail(QStringLiteral("rows of another size"));
    const QImage* in = &rows;
    QImage converted;
    if (rows.format() != QImage::Format_ARGB32_Premultiplied) {
        converted = rows.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        in = &converted;
    }
    return count <= 0 || AddRowsAt(in->constBits(), in->bytesPerLine(), count);
}

bool PngRowWriter::AddRowsAndFill(QImage& rows, int count, QRgb fill) {
    if (rows.format() != QImage::Format_ARGB32_Premultiplied || rows.width() != width_ || count > rows.height()) {
        const bool added = AddRows(rows, count);
        for (int y = 0; added && y < count; ++y) std::fill_n(reinterpret_cast<QRgb*>(rows.scanLine(y)), rows.width(), fill);
        return added;
    }
    return count <= 0 || AddRowsAt(rows.bits(), rows.bytesPerLine(), count, &fill);
}

bool PngRowWriter::AddWhiteRows(int count) {
    return count <= 0 || AddRowsAt(reinterpret_cast<const unsigned char*>(white_.data()), 0, count);
}

bool PngRowWriter::End() {
    if (!error_.isEmpty()) return false;
    if (written_ != height_) return Fail(QStringLiteral("rows missing"));
    if (!Deflate(nullptr, 0, true)) return false;
    return Chunk("IEND", nullptr, 0);
}

// Writes straight into the temporary file, keeping the system's reason of
// a failed write (errno at the failure).
class AtomicDevice : public QIODevice {
public:
    explicit AtomicDevice(platform::AtomicFile& file) : file_(file) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    bool failed = false;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (failed) return -1;
        try {
            file_.Write(data, std::size_t(size));
            return size;
        } catch (const std::filesystem::filesystem_error& e) {
            failed = true;
            setErrorString(QString::fromLocal8Bit(std::strerror(e.code().value() ? e.code().value() : EIO)));
            return -1;
        }
    }

private:
    platform::AtomicFile& file_;
};

PictureFile::PictureFile(const QString& path) {
    try {
        atomic_ = std::make_unique<platform::AtomicFile>(QFile::encodeName(path).toStdString());
        device_ = std::make_unique<AtomicDevice>(*atomic_);
    } catch (const std::filesystem::filesystem_error& e) {
        error_ = QString::fromLocal8Bit(std::strerror(e.code().value() ? e.code().value() : EIO));
    }
}

PictureFile::~PictureFile() = default;

bool PictureFile::IsOpen(QString* error) const {
    if (!error_.isEmpty() && error) *error = error_;
    return error_.isEmpty();
}

QIODevice& PictureFile::Device() { return *device_; }

bool PictureFile::Failed() const { return device_ && device_->failed; }

void PictureFile::Flush() {
    // Kept: after a failed flush the next may answer success for pages
    // that never reached the disk.
    if (atomic_ && atomic_->descriptor() >= 0 && !Failed() && !flushError_ && ::fsync(atomic_->descriptor()) != 0)
        flushError_ = errno ? errno : EIO;
}

bool PictureFile::Commit(QString* error) {
    if (!error_.isEmpty() || Failed()) {
        if (error) *error = error_.isEmpty() ? device_->errorString() : error_;
        return false;
    }
    if (flushError_) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(flushError_));
        return false;
    }
    try {
        atomic_->Commit();
        return true;
    } catch (const std::filesystem::filesystem_error& e) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(e.code().value() ? e.code().value() : EIO));
        return false;
    }
}

bool WritePicturePng(const QImage& image, const QString& path, QString* error) {
    PictureFile file(path);
    PngRowWriter png;
    if (!file.IsOpen(error)) return false;
    const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    bool opaque = !argb.isNull();
    for (int y = 0; opaque && y < argb.height(); ++y)
        opaque = IsOpaque(reinterpret_cast<const QRgb*>(argb.constScanLine(y)), argb.width());
    const bool encoded = png.Begin(file.Device(), argb.size(), opaque) && png.AddRows(argb, argb.height()) && png.End();
    if (encoded) return file.Commit(error);
    if (error) *error = file.Failed() ? file.Device().errorString() : png.Error();
    return false;
}

QByteArray WhitePicturePng(QSize size) {
    static std::mutex lock;
    static std::map<std::pair<int, int>, QByteArray> made;
    std::lock_guard<std::mutex> hold(lock);
    QByteArray& bytes = made[{size.width(), size.height()}];
    if (bytes.isEmpty()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        PngRowWriter png;
        if (!(png.Begin(buffer, size, true) && png.AddWhiteRows(size.height()) && png.End())) bytes.clear();
    }
    return bytes;
}
