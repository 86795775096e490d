// The report pictures' encoder: its PNG read back by Qt, its deflate by zlib.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/picture/picture_deflate.h"
#include "framework/picture/picture_png.h"

namespace {

// The encoder's pictures read back by Qt's own reader: every pixel, with
// rows repeated (the Up filter), runs and noise (Sub), partial alpha, a
// band given in parts, and opaque pictures stored as RGB.
TEST(PicturePng, QtReadsBackEveryPixel) {
    struct Case {
        const char* what;
        QSize size;
        bool translucent;
        int band;  // rows given at a time
        bool asOpaque;  // begun as an opaque picture (RGB)
    } cases[] = {
        {"one pixel", {1, 1}, false, 1, false},
        {"wide, in bands", {700, 300}, false, 64, false},
        {"tall, whole", {3, 900}, false, 900, false},
        {"translucent", {120, 80}, true, 7, false},
        {"one pixel, RGB", {1, 1}, false, 1, true},
        {"wide, in bands, RGB", {702, 300}, false, 64, true},
        {"narrow, RGB", {3, 40}, false, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QRandomGenerator random(7);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::darkGreen, 3));
            p.drawLine(0, 0, c.size.width(), c.size.height());
            p.fillRect(QRect(0, c.size.height() / 3, c.size.width(), c.size.height() / 4), QColor(200, 10, 30));
        }
        for (int y = c.size.height() / 2; y < c.size.height() && y < c.size.height() / 2 + 5; ++y)
            for (int x = 0; x < c.size.width(); ++x)
                image.setPixel(x, y, qPremultiply(qRgba(random.bounded(256), random.bounded(256), random.bounded(256),
                                                        c.translucent ? random.bounded(256) : 255)));
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        PngRowWriter png;
        ASSERT_TRUE(png.Begin(out, c.size, c.asOpaque));
        for (int top = 0; top < c.size.height(); top += c.band) {
            const int n = std::min(c.band, c.size.height() - top);
            ASSERT_TRUE(png.AddRows(image.copy(0, top, c.size.width(), n), n));
        }
        ASSERT_TRUE(png.End()) << png.Error().toStdString();
        EXPECT_EQ(bytes.at(25), c.asOpaque ? 2 : 6);  // IHDR colour type
        QImage back;
        ASSERT_TRUE(back.loadFromData(bytes, "PNG"));
        ASSERT_EQ(back.size(), c.size);
        const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
        back = back.convertToFormat(QImage::Format_ARGB32);
        int off = 0;
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x) {
                const QRgb a = straight.pixel(x, y), b = back.pixel(x, y);
                // Straight colours of translucent pixels round once each way.
                const int tol = qAlpha(a) == 255 ? 0 : 255 / std::max(1, qAlpha(a)) + 1;
                if (qAlpha(a) != qAlpha(b) || (qAlpha(a) && (std::abs(qRed(a) - qRed(b)) > tol ||
                                                             std::abs(qGreen(a) - qGreen(b)) > tol ||
                                                             std::abs(qBlue(a) - qBlue(b)) > tol)))
                    ++off;
            }
        EXPECT_EQ(off, 0);
    }
    // Too few rows, too many, or rows of another width are refused.
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    PngRowWriter png;
    ASSERT_TRUE(png.Begin(out, {4, 2}));
    EXPECT_FALSE(png.AddRows(QImage(5, 1, QImage::Format_ARGB32_Premultiplied), 1));
    ASSERT_TRUE(png.Begin(out, {4, 2}));
    ASSERT_TRUE(png.AddWhiteRows(1));
    EXPECT_FALSE(png.End());
    ASSERT_TRUE(png.Begin(out, {4, 2}));
    EXPECT_FALSE(png.AddWhiteRows(3));
    // A picture begun as opaque refuses a translucent row.
    QImage translucent(4, 1, QImage::Format_ARGB32_Premultiplied);
    translucent.fill(Qt::white);
    translucent.setPixel(2, 0, qPremultiply(qRgba(10, 20, 30, 0x80)));
    ASSERT_TRUE(png.Begin(out, {4, 2}, true));
    ASSERT_TRUE(png.AddWhiteRows(1));
    EXPECT_FALSE(png.AddRows(translucent, 1));
    QImage white;
    ASSERT_TRUE(white.loadFromData(WhitePicturePng({333, 2001}), "PNG"));
    ASSERT_EQ(white.size(), QSize(333, 2001));
    EXPECT_EQ(white.convertToFormat(QImage::Format_ARGB32).pixel(332, 2000), qRgba(255, 255, 255, 255));
}

// Rows filled behind the encoder once read give the bytes of the rows
// given as they are, also where a row repeats the one above it within a
// band or across the seam of two (the Up filter compares with the row
// above before it is filled), and leave every row given filled.
TEST(PicturePng, RowsFilledOnceReadGiveTheSameBytes) {
    const QSize size(61, 90);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRect(5, 20, 40, 30), QColor(200, 10, 30));  // rows 20-49 repeat
        p.setPen(QPen(Qt::darkGreen, 3));
        p.drawLine(0, 55, 60, 80);
    }
    QRandomGenerator random(3);
    for (int x = 0; x < size.width(); ++x) image.setPixel(x, 85, qPremultiply(qRgba(random.bounded(256), 9, 9, 255)));
    constexpr QRgb kFill = 0xffffffffu;
    // {rows a band, RGB}: one row at a time, seams inside the repeated rows
    // and at their ends (20, 50), the whole picture; RGBA and RGB.
    const std::pair<int, bool> cases[] = {{1, true}, {7, true}, {10, true}, {25, false}, {30, true}, {90, true}, {90, false}};
    for (const auto& [rows, rgb] : cases) {
        SCOPED_TRACE(testing::Message() << rows << " rows a band, rgb " << rgb);
        QByteArray plain, filled;
        QBuffer a(&plain), b(&filled);
        a.open(QIODevice::WriteOnly);
        b.open(QIODevice::WriteOnly);
        PngRowWriter one, two;
        ASSERT_TRUE(one.Begin(a, size, rgb));
        ASSERT_TRUE(two.Begin(b, size, rgb));
        QImage band(size.width(), rows, QImage::Format_ARGB32_Premultiplied);
        int left = 0;
        for (int top = 0; top < size.height(); top += rows) {
            const int n = std::min(rows, size.height() - top);
            const QImage part = image.copy(0, top, size.width(), rows);
            ASSERT_TRUE(one.AddRows(part, n));
            for (int y = 0; y < n; ++y) std::memcpy(band.scanLine(y), image.constScanLine(top + y), size.width() * 4);
            ASSERT_TRUE(two.AddRowsAndFill(band, n, kFill));
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < size.width(); ++x) left += band.pixel(x, y) != kFill;
        }
        ASSERT_TRUE(one.End());
        ASSERT_TRUE(two.End());
        EXPECT_EQ(filled, plain);
        EXPECT_EQ(left, 0);
    }
}

// The pictures' deflate read back by zlib (through qUncompress, which also
// checks the stream's checksum): runs about the 258-byte match limit and
// across the pieces given, noise and literals over several Huffman blocks,
// counts skewed enough that the codes must be cut to 15 bits, and symbols
// that occur once.
TEST(PictureDeflate, ZlibInflatesEveryCase) {
    QRandomGenerator random(11);
    auto noise = [&](int n) {
        QByteArray b(n, 0);
        for (char& c : b) c = static_cast<char>(random.bounded(256));
        return b;
    };
    QByteArray skewed;  // byte k about fib(k + 2) times, no byte next to itself
    {
        std::vector<int> left{1, 2};
        while (left.size() < 22) left.push_back(left[left.size() - 1] + left[left.size() - 2]);
        for (bool any = true; any;) {
            any = false;
            for (std::size_t k = 0; k < left.size(); ++k)
                if (left[k] > 0 && (skewed.isEmpty() || skewed.back() != char(k))) skewed.append(char(k)), --left[k], any = true;
        }
    }
    QByteArray literals(300000, 0);  // no byte next to its like: literals only, eight at a time
    for (qsizetype i = 0; i < literals.size(); ++i) literals[i] = static_cast<char>(i % 251);
    QByteArray runs;
    for (int n : {1, 2, 3, 4, 257, 258, 259, 516, 517, 1000}) runs += QByteArray(n, char(n % 251)) + char(0xAA);
    // Every byte a literal once, in stretches of 1 to 9 bytes each followed
    // by a run of its last byte, the first runs of each length with a code
    // of its own (3 to 10) once: a symbol left uncounted gets no code.
    QByteArray once;
    for (int next = 0, k = 0; next < 256; ++k) {
        for (int i = 0; i <= k % 9 && next < 256; ++i) once += char(next++);
        once += QByteArray(k < 8 ? 3 + k : 11 + k % 40, once.back());
    }
    struct Case {
        const char* what;
        QByteArray data;
        int piece;  // bytes given at a time
    } cases[] = {
        {"nothing", {}, 1},
        {"one byte", QByteArray(1, 'x'), 1},
        {"runs", runs, 1 << 20},
        {"runs given a few bytes at a time", runs, 5},
        {"zeros", QByteArray(300000, 0), 4096},
        {"noise over several blocks", noise(400000), 65536},
        {"literals only over several blocks", literals, 16385},
        {"skewed counts", skewed, 1000},
        {"every literal and some lengths once", once, 1 << 20},
        {"the same given a few bytes at a time", once, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunDeflater z;
        for (qsizetype at = 0; at < c.data.size(); at += c.piece)
            z.Add(reinterpret_cast<const unsigned char*>(c.data.constData()) + at,
                  static_cast<std::size_t>(std::min<qsizetype>(c.piece, c.data.size() - at)));
        z.Finish();
        QByteArray stream(4, 0);
        qToBigEndian<quint32>(static_cast<quint32>(c.data.size()), stream.data());
        stream.append(reinterpret_cast<const char*>(z.Output()), static_cast<qsizetype>(z.Pending()));
        const QByteArray back = qUncompress(stream);
        EXPECT_EQ(back.size(), c.data.size());
        EXPECT_TRUE(back == c.data);
    }
}

}  // namespace
