/*
 * Turns a LayoutDocument into the XML bytes of a layout file and back, and replaces old window
 * captions in such bytes. The writer and the reader share the section names but spell the keys
 * separately, so a changed key or number format has to change on both sides. Reading fills a local
 * document and hands it over only at the end, so a failure leaves the caller's document as it was.
 * Renaming works on the raw bytes and therefore has to come before reading to show in the parsed
 * result.
 */
#include "shell/layout_file.h"

#include "framework/term_strings.h"

#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <map>

namespace {

const QString kRoot = QStringLiteral("Settings");
const QString kChildInfo = QStringLiteral("MDIChildInfo");
// The dash tells a record from the section with the count: MDIChildInfo-0 is a record,
// MDIChildInfo is not.
const QString kChildPrefix = QStringLiteral("MDIChildInfo-");
const QString kNormal = QStringLiteral("NormalLayout");
const QString kFullScreen = QStringLiteral("FullScreenLayout");

QString PointText(const QPoint& p) { return QStringLiteral("%1,%2").arg(p.x()).arg(p.y()); }

// A rectangle at 10,20 of 300 by 200 gives "10,20,310,220"; QRect::right() would give 309. ReadKey
// subtracts the same way to get the size back.
QString RectText(const QRect& r) {
    // Right and bottom are exclusive, as window rectangles are.
    return QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.left() + r.width()).arg(r.top() + r.height());
}

// The array must have room for count numbers. A wrong number of parts fails before anything is
// written, but "5,x" has already stored 5 when it fails, so callers use the array only after true.
bool ParseInts(const QString& text, int count, int* out) {
    const QStringList parts = text.split(u',');
    if (parts.size() != count) return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        out[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return false;
    }
    return true;
}

bool ParseUInt(const QString& text, unsigned& out) {
    bool ok = false;
    out = text.trimmed().toUInt(&ok);
    return ok;
}

// One key of a record; false for a value that does not parse.
bool ReadKey(MDIChildInfo& info, QStringView key, const QString& value) {
    int v[4];
    if (key == u"wndpl.id") {
        unsigned id = 0;
        if (!ParseUInt(value, id)) return false;
        // The writer stores the id as unsigned, so -1 is saved as 4294967295 and this cast makes
        // it -1 again.
        info.viewId = int(id);
    } else if (key == u"title") {
        info.title = value;
    } else if (key == u"wp.flags") {
        return ParseUInt(value, info.flags);
    } else if (key == u"wp.length") {
        return ParseUInt(value, info.length);
    } else if (key == u"wp.showCmd") {
        if (!ParseUInt(value, info.showCmd)) return false;
        // The maximised state has no key of its own in the file; it comes back only through
        // showCmd.
        info.maximised = info.showCmd == 3;
    } else if (key == u"wp.ptMaxPosition") {
        if (!ParseInts(value, 2, v)) return false;
        info.ptMaxPosition = QPoint(v[0], v[1]);
    } else if (key == u"wp.ptMinPosition") {
        if (!ParseInts(value, 2, v)) return false;
        info.ptMinPosition = QPoint(v[0], v[1]);
    } else if (key == u"wp.rcNormalPosition") {
        if (!ParseInts(value, 4, v)) return false;
        // "10,20,310,220" gives a size of 300 by 200. A right edge left of the left edge is not
        // refused here but gives an invalid rectangle.
        info.placement = QRect(QPoint(v[0], v[1]), QSize(v[2] - v[0], v[3] - v[1]));
    } else if (key == u"wp.visible") {
        unsigned visible = 1;
        if (!ParseUInt(value, visible)) return false;
        info.visible = visible != 0;
    }
    // Unknown keys also end here and count as read, so an additional key does not reject the
    // document.
    return true;
}

}  // namespace

QByteArray WriteLayoutDocument(const LayoutDocument& document) {
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(kRoot);
    int index = 0;
    for (const MDIChildInfo& c : document.children) {
        // The number is the position in the vector, from 0 up without gaps, and the reader
        // restores the order from it.
        w.writeStartElement(kChildPrefix + QString::number(index++));
        w.writeTextElement(QStringLiteral("wndpl.id"), QString::number(unsigned(c.viewId)));
        w.writeTextElement(QStringLiteral("title"), c.title);
        w.writeTextElement(QStringLiteral("wp.flags"), QString::number(c.flags));
        w.writeTextElement(QStringLiteral("wp.length"), QString::number(c.length));
        w.writeTextElement(QStringLiteral("wp.showCmd"), QString::number(c.showCmd));
        w.writeTextElement(QStringLiteral("wp.ptMaxPosition"), PointText(c.ptMaxPosition));
        w.writeTextElement(QStringLiteral("wp.ptMinPosition"), PointText(c.ptMinPosition));
        w.writeTextElement(QStringLiteral("wp.rcNormalPosition"), RectText(c.placement));
        w.writeTextElement(QStringLiteral("wp.visible"), c.visible ? QStringLiteral("1") : QStringLiteral("0"));
        w.writeEndElement();
    }
    w.writeStartElement(kChildInfo);
    w.writeTextElement(QStringLiteral("count"), QString::number(document.children.size()));
    w.writeEndElement();
    w.writeTextElement(kNormal, document.normalLayout);
    // Tests for null, not for empty: an empty text is still written, as an empty element, so that
    // the reader can tell it from no layout at all.
    if (!document.fullScreenLayout.isNull()) w.writeTextElement(kFullScreen, document.fullScreenLayout);
    w.writeEndElement();
    w.writeEndDocument();
    return bytes;
}

bool ReadLayoutDocument(const QByteArray& bytes, LayoutDocument& document) {
    QXmlStreamReader r(bytes);
    if (!r.readNextStartElement() || r.name() != kRoot) return false;
    // Sorted by number, so record 10 comes after record 2 wherever they stand in the file. Of two
    // records with the same number the later one stays.
    std::map<int, MDIChildInfo> records;
    // Without a count section this stays 0 and no child is returned, even if records were read.
    qint64 count = 0;
    LayoutDocument out;
    // Each branch has to read its element to the end; otherwise the next call would go down into
    // its children instead of on to the next section.
    while (r.readNextStartElement()) {
        const QString section = r.name().toString();
        if (section == kNormal) {
            // Text only: a layout with elements here is another program's.
            out.normalLayout = r.readElementText();
        } else if (section == kFullScreen) {
            out.fullScreenLayout = r.readElementText(QXmlStreamReader::IncludeChildElements);
            // Keeps an empty element apart from a missing one, since null means there is no
            // full-screen layout.
            if (out.fullScreenLayout.isNull()) out.fullScreenLayout = QStringLiteral("");
        } else if (section == kChildInfo) {
            while (r.readNextStartElement()) {
                if (r.name() == u"count") {
                    bool ok = false;
                    count = r.readElementText().trimmed().toLongLong(&ok);
                    if (!ok || count < 0) return false;
                } else {
                    r.skipCurrentElement();
                }
            }
        } else if (section.startsWith(kChildPrefix)) {
            bool ok = false;
            const int index = section.mid(kChildPrefix.size()).toInt(&ok);
            // A suffix that is no number, or a negative one, skips just that record, while a bad
            // value inside a record fails the whole document.
            if (!ok || index < 0) {
                r.skipCurrentElement();
                continue;
            }
            MDIChildInfo info;
            while (r.readNextStartElement()) {
                const QString key = r.name().toString();
                const QString value = r.readElementText();
                if (r.hasError() || !ReadKey(info, key, value)) return false;
            }
            records[index] = info;
        } else {
            r.skipCurrentElement();
        }
        // A child element inside the normal layout text shows up here, as readElementText raises
        // an error for it.
        if (r.hasError()) return false;
    }
    if (r.hasError()) return false;
    for (const auto& [index, info] : records) {
        // The map ascends, so nothing after this index can qualify. Records 0, 2 and 5 with a
        // count of 3 give two children, from 0 and 2, with the gap closed.
        if (index >= count) break;
        out.children.push_back(info);
    }
    document = std::move(out);
    return true;
}

// The old file list and source list captions both take text 552, so after renaming they can no
// longer be told apart.
std::vector<std::pair<QString, QString>> LayoutCaptionRenames() {
    // The influence graph with "only" first: the shorter caption is part of it.
    return {{QStringLiteral("関数/変数 影響グラフ(影響個所のみ)"), LoadTermString(510)},
            {QStringLiteral("関数/変数 影響グラフ"), LoadTermString(509)},
            {QStringLiteral("クラス関連グラフ"), LoadTermString(512)},
            {QStringLiteral("ファイル関連グラフ"), LoadTermString(551)},
            {QStringLiteral("ファイル関連リスト"), LoadTermString(552)},
            {QStringLiteral("ソース関連リスト"), LoadTermString(552)}};
}

bool RenameLayoutCaptions(QByteArray& bytes) {
    bool changed = false;
    for (const auto& [from, to] : LayoutCaptionRenames()) {
        const QByteArray a = from.toUtf8();
        // An empty term would erase the caption from the file; the old one is kept instead.
        if (to.isEmpty() || !bytes.contains(a)) continue;
        // The pairs work on the same bytes in turn, so each one also sees the texts put in by
        // those before it.
        bytes.replace(a, to.toUtf8());
        changed = true;
    }
    return changed;
}
