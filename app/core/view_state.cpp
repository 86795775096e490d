/*
 * Turns window-state records into bytes and back, and appends new ones to their files. A decoder
 * runs a Cursor over the whole byte array, reads the fields in the order the matching encoder puts
 * them, and tests the cursor after a group of reads to decide whether the record counts. The
 * program and difference encoders give bare records; AppendViewStateRecord() puts the version word
 * in front of the first one, and their decoders refuse bytes that don't start with it.
 */
#include "core/view_state.h"

#include <set>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

// A bounds-checked cursor: a failed read leaves it failed and reads give 0.
class Cursor {
public:
    explicit Cursor(const QByteArray& b) : m_data(b) {}
    bool ok() const { return m_ok; }
    std::size_t left() const { return m_ok ? static_cast<std::size_t>(m_data.size()) - m_pos : 0; }
    // Little-endian: the bytes 01 02 read with size 2 give 0x0201. The size may be at most 8, or
    // the shift would exceed the 64-bit value.
    std::uint64_t Read(int size) {
        if (!m_ok || left() < static_cast<std::size_t>(size)) {
            m_ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i) v |= std::uint64_t(std::uint8_t(m_data[qsizetype(m_pos + i)])) << (8 * i);
        m_pos += size;
        return v;
    }
    // Passes over n bytes whose value nobody reads (a value holds at most 8).
    void Skip(std::size_t n) {
        if (!m_ok || left() < n) {
            m_ok = false;
            return;
        }
        m_pos += n;
    }
    std::uint32_t U32() { return static_cast<std::uint32_t>(Read(4)); }
    std::uint64_t U64() { return Read(8); }
    // UTF-16LE text of n code units; fails without allocating when the
    // file holds fewer bytes than the length claims.
    QString Utf16(std::uint32_t n) {
        // Halving what is left, rather than doubling n, keeps the test free of overflow for a huge
        // n.
        if (!m_ok || left() / 2 < n) {
            m_ok = false;
            return {};
        }
        QString s(qsizetype(n), Qt::Uninitialized);
        for (std::uint32_t i = 0; i < n; ++i) s[qsizetype(i)] = QChar(char16_t(Read(2)));
        return s;
    }
    bool atEnd() const { return m_ok && left() == 0; }

private:
    // Only a reference: the byte array must outlive the cursor.
    const QByteArray& m_data;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

void PutU32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}
void PutU64(QByteArray& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}
// The length counts UTF-16 code units, not bytes: "ab" becomes 02 00 00 00 61 00 62 00.
void PutText(QByteArray& out, const QString& s) {
    PutU32(out, std::uint32_t(s.size()));
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
}

// The rotations need n above 0 and below the width, since shifting a 32-bit value by 32 is
// undefined.
std::uint32_t Rotl32(std::uint32_t v, unsigned n) { return (v << n) | (v >> (32 - n)); }
std::uint32_t Rotr32(std::uint32_t v, unsigned n) { return (v >> n) | (v << (32 - n)); }
std::uint8_t Rotl8(std::uint8_t v, unsigned n) { return std::uint8_t((v << n) | (v >> (8 - n))); }
std::uint8_t Rotr8(std::uint8_t v, unsigned n) { return std::uint8_t((v >> n) | (v << (8 - n))); }

}  // namespace

QByteArray EncodePaneVisibleState(const std::vector<PaneStateRecord>& panes) {
    QByteArray out("4.0", 3);
    out.append(7, '\0');
    for (const auto& p : panes) {
        PutU32(out, p.id);
        out.append(char(p.open ? 1 : 0));
        out.append(char(p.selected ? 1 : 0));
        out.append(2, '\0');
    }
    return out;
}

// Records are appended to panes, which isn't cleared first. Damage alone doesn't make the result
// false; only a short header does.
bool DecodePaneVisibleState(const QByteArray& bytes, std::vector<PaneStateRecord>& panes, QString* damage) {
    auto damaged = [&](const QString& what) {
        // The first finding stays, so the order of the checks decides what is reported, and a
        // string that is not empty on entry is left as it is.
        if (damage && damage->isEmpty()) *damage = what;
    };
    Cursor c(bytes);
    c.Skip(10);
    if (!c.ok()) {
        damaged(QStringLiteral("%1 bytes are shorter than the 10-byte header").arg(bytes.size()));
        return false;
    }
    // Read past as the open ignores it, but a save writes a project version
    // padded with NULs: anything else is damage.
    {
        const QByteArray head = bytes.left(10);
        const qsizetype end = head.indexOf('\0');
        const QByteArray text = end < 0 ? head : head.left(end);
        static const char* const kVersions[] = {"4.0", "3.11", "3.1", "3.0", "2.1", "2.0"};
        bool known = false;
        for (const char* v : kVersions) known = known || text == v;
        // For "4.0" the first NUL is at 3, and the 7 bytes from there must all be NUL.
        if (!known || end < 0 || head.mid(end).count('\0') != head.size() - end)
            damaged(QStringLiteral("its 10-byte header is no project version"));
    }
    if ((bytes.size() - 10) % 8) damaged(QStringLiteral("the last record is cut short"));
    std::set<std::uint32_t> seen;
    for (;;) {
        PaneStateRecord r;
        r.id = c.U32();
        const auto open = c.Read(1);
        const auto selected = c.Read(1);
        const auto padding = c.Read(2);
        // Must come before the checks below: a failed read gives 0, which would pass for a real
        // value.
        if (!c.ok()) break;
        // A save writes 0 or 1 and zero padding.
        if (open > 1 || selected > 1 || padding != 0)
            damaged(QStringLiteral("record %1 holds values no save writes").arg(panes.size()));
        // A repeated pane is reported but still appended, so the caller sees both records.
        if (!seen.insert(r.id).second) damaged(QStringLiteral("record %1 names pane %2 again").arg(panes.size()).arg(r.id));
        r.open = open != 0;
        r.selected = selected == 1;
        panes.push_back(r);
    }
    return true;
}

bool DecodeProgramViewInfo(const QByteArray& bytes, std::vector<ProgramViewEntry>& entries) {
    Cursor c(bytes);
    if (c.U32() != 1 || !c.ok()) return false;
    while (!c.atEnd()) {
        ProgramViewEntry e;
        e.name = c.Utf16(c.U32());
        e.position = c.U32();
        e.build1 = c.U32() != 0;
        // atEnd() stays false on a failed cursor, so without this break a cut record would loop
        // forever.
        if (!c.ok()) break;
        entries.push_back(std::move(e));
    }
    return true;
}

QByteArray EncodeProgramViewEntry(const ProgramViewEntry& entry) {
    QByteArray out;
    PutText(out, entry.name);
    PutU32(out, entry.position);
    PutU32(out, entry.build1 ? 1 : 0);
    return out;
}

bool DecodeDiffViewInfo(const QByteArray& bytes, DiffViewRecords& records) {
    Cursor c(bytes);
    if (c.U32() != 1 || !c.ok()) return false;
    // Cleared only once the version fits; after a false return the caller's records are unchanged.
    records = {};
    while (!c.atEnd()) {
        const std::uint32_t kind = c.U32();
        const QString t1 = c.Utf16(c.U32());
        const QString t2 = c.Utf16(c.U32());
        // Both kinds share the two leading texts; the kind decides how the 24 bytes after them are
        // split.
        if (kind == 0) {
            DiffViewRecords::Source s{t1, t2, 0, 0};
            s.line = int(std::uint32_t(c.U64())) + 1;
            s.state = c.U32();
            // These 12 bytes are read only to reach the next record; EncodeDiffViewSource() writes
            // them as zeros.
            c.U64();
            c.U32();
            if (!c.ok()) break;
            records.sources.push_back(s);
        } else {
            DiffDisAsmEntry f{t1, t2, 0, 0, 0, 0};
            f.position1 = c.U64();
            f.extra1 = c.U32();
            f.position2 = c.U64();
            f.extra2 = c.U32();
            if (!c.ok()) break;
            records.functions.push_back(f);
        }
    }
    return true;
}

QByteArray EncodeDiffViewSource(const QString& path1, const QString& path2, std::uint32_t line0) {
    QByteArray out;
    PutU32(out, 0);
    PutText(out, path1);
    PutText(out, path2);
    PutU64(out, line0);
    PutU32(out, 1);
    PutU64(out, 0);
    PutU32(out, 0);
    return out;
}

QByteArray EncodeDiffViewFunction(const DiffDisAsmEntry& e) {
    QByteArray out;
    PutU32(out, 1);
    PutText(out, e.name1);
    PutText(out, e.name2);
    PutU64(out, e.position1);
    PutU32(out, e.extra1);
    PutU64(out, e.position2);
    PutU32(out, e.extra2);
    return out;
}

QByteArray EncodeNodeRelationRules(const std::vector<std::string>& rules) {
    QByteArray out;
    for (const auto& r : rules) {
        // A rule of 1 byte has length 1, rotated to 0x2000 and complemented to 0xFFFFDFFF.
        PutU32(out, ~Rotl32(std::uint32_t(r.size()), kNodeRelationLengthRotation));
        for (unsigned char ch : r) out.append(char(std::uint8_t(~Rotl8(ch, kNodeRelationByteRotation))));
    }
    return out;
}

std::vector<std::string> DecodeNodeRelationRules(const QByteArray& bytes, QString* damage) {
    std::vector<std::string> rules;
    Cursor c(bytes);
    for (;;) {
        // Looked at before the read, because a failed cursor reports 0 bytes left. Exactly 0 here
        // is the normal end.
        if (damage && c.left() > 0 && c.left() < 4) *damage = QStringLiteral("the last length word is cut short");
        const std::uint32_t raw = c.U32();
        if (!c.ok()) break;
        const std::uint32_t n = Rotr32(~raw, kNodeRelationLengthRotation);
        // Tested before the string is allocated, since a damaged length could claim up to 4 GB.
        if (c.left() < n) {
            if (damage)
                *damage = QStringLiteral("rule %1 claims %2 bytes where %3 are left").arg(rules.size()).arg(n).arg(c.left());
            break;  // the unfinished record is dropped
        }
        std::string text(n, '\0');
        // The byte 0xF4 complements to 0x0B, and rotating that right by 3 gives 0x61, 'a'.
        for (std::uint32_t i = 0; i < n; ++i) text[i] = char(Rotr8(std::uint8_t(~std::uint8_t(c.Read(1))), kNodeRelationByteRotation));
        rules.push_back(std::move(text));
    }
    return rules;
}

bool ReadWholeFile(const QString& path, QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    bytes = f.readAll();
    return true;
}

namespace {
// Trailing separators go first, or the name would be empty: "/work/demo/" gives "demo". Without a
// separator cut is -1 and the whole text is kept.
QString ProjectName(const QString& folder) {
    QString f = folder;
    while (f.endsWith(u'/') || f.endsWith(u'\\')) f.chop(1);
    const qsizetype cut = std::max(f.lastIndexOf(u'/'), f.lastIndexOf(u'\\'));
    return f.mid(cut + 1);
}
}  // namespace

QString ProgramViewInfoPath(const QString& folder) {
    return QDir(folder).filePath(ProjectName(folder) + QStringLiteral(".programviewinfo"));
}
QString DiffViewInfoPath(const QString& folder) {
    return QDir(folder).filePath(ProjectName(folder) + QStringLiteral(".diffviewinfo"));
}

bool AppendViewStateRecord(const QString& path, const QByteArray& record) {
    QFile file(path);
    // ReadWrite creates a missing file but keeps existing content, which WriteOnly alone would
    // truncate.
    if (!file.open(QIODevice::ReadWrite)) return false;
    QByteArray out;
    if (file.size() == 0) PutU32(out, 1);
    out += record;
    // Opening leaves the position at 0, so without the seek the record would overwrite the start
    // of the file.
    return file.seek(file.size()) && file.write(out) == out.size();
}
