// Graphs written by hand as text: a definition section (id, name, attribute)
// and a relation section (keyword, from id, to id), turned into call records
// of an import slot and built like the records of a build.
#include <QFile>

#include <cstdlib>

#include "callgraph/callgraph_table.h"
#include "framework/zep_messages.h"

namespace {

// The reader takes at most this many characters at a time; a longer line
// arrives in pieces, each a line of its own.
constexpr qsizetype kLinePiece = 255;

struct RelationKeyword {
    const char* word;
    std::uint32_t bits;
};
// The bits go unchanged into the kind field of a call record. Words are matched whole, so REF and
// REFT need no particular order here.
constexpr RelationKeyword kKeywords[] = {
    {"CALL", 0x2},      {"CALB", 0x4},      {"CALX", 0x8},      {"REFT", 0x10},     {"REF", 0x20},
    {"REV", 0x40},      {"RED", 0x80},      {"WRT", 0x100},     {"CALI", 0x200},    {"CAII", 0x400},
    {"CALM", 0x800},    {"REFM", 0x10000},  {"REVM", 0x20000},  {"REDM", 0x40000},  {"WRTM", 0x80000},
};

// An unknown word gives 0, not an error; the caller still stores the relation, with no kind bit
// set.
std::uint32_t KeywordBits(const QString& word) {
    for (const RelationKeyword& k : kKeywords)
        if (word.compare(QLatin1String(k.word), Qt::CaseInsensitive) == 0) return k.bits;
    return 0;
}

// Digits as far as they go, with an optional sign; anything else reads as 0.
std::int64_t ReadNumber(const QString& text) {
    // strtoll stops at the first character that is no digit: "12ab" reads as 12, an empty field as
    // 0.
    const QByteArray bytes = text.toLatin1();
    return std::strtoll(bytes.constData(), nullptr, 10);
}

QString WithoutComment(const QString& line) {
    // The search starts at the second character: "CALL,7,9#main" is cut to "CALL,7,9", while a
    // mark in first place is not looked at.
    const qsizetype hash = line.indexOf(u'#', 1);
    return hash < 0 ? line : line.left(hash);
}

// First field, middle and last field, split at the first and the last comma.
bool SplitThree(const QString& line, QString& first, QString& middle, QString& last) {
    // Splitting at the outer commas lets a name hold commas of its own: "7,f<a,b>,3" gives "7",
    // "f<a,b>" and "3". With a single comma the middle is empty; with none the outputs stay
    // untouched.
    const qsizetype a = line.indexOf(u',');
    if (a < 0) return false;
    const qsizetype b = line.lastIndexOf(u',');
    first = line.left(a);
    middle = a == b ? QString() : line.mid(a + 1, b - a - 1);
    last = line.mid(b + 1);
    return true;
}

QString WithoutQuotes(QString text) {
    // Whole runs of quotes go from both ends, while quotes inside the text stay. Text made of
    // nothing but quotes becomes empty, because the second loop stops at from.
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == u'"') ++from;
    while (to > from && text[to - 1] == u'"') --to;
    return text.mid(from, to - from);
}

// Blanks inside the text go too, so a name written as "operator new" is stored as "operatornew".
QString WithoutBlanks(const QString& piece) {
    QString out;
    out.reserve(piece.size());
    for (QChar c : piece)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') out.append(c);
    return out;
}

}  // namespace

int CCallGraphTable::AddTextGraphDefinition(int slot, std::uint64_t id, const QString& name,
                                            std::int64_t attribute) {
    TextGraphSlot& s = textGraphSlots[slot ? 1 : 0];
    // Leaving here also keeps the name of a repeated id out of the name index. Two ids with one
    // name are both defined, but the index then points to the later one.
    if (s.definitions.count(id)) return 0;  // the first definition wins
    s.definitions[id] = {name, attribute};
    s.names[name] = id;
    return 0;
}

// Both ends must already be defined in the same slot, so definitions have to come before the
// relations that use them. The start is checked first: with both ends undefined the result is 255.
int CCallGraphTable::AddTextGraphCall(int slot, std::uint32_t kinds, std::uint64_t from, std::uint64_t to) {
    TextGraphSlot& s = textGraphSlots[slot ? 1 : 0];
    if (!s.definitions.count(from)) return 255;
    if (!s.definitions.count(to)) return 254;
    Zp_CallInf r{};
    r.kind = kinds;
    r.fromNode = from;
    r.toNode = to;
    s.records.Add(r);
    return 0;
}

int CCallGraphTable::ParseTextGraphDefine(int slot, const QString& line) {
    QString id, name, attribute;
    if (!SplitThree(WithoutComment(line), id, name, attribute)) return -1;
    AddTextGraphDefinition(slot, static_cast<std::uint64_t>(ReadNumber(id)), WithoutQuotes(name),
                           ReadNumber(attribute));
    return 0;
}

int CCallGraphTable::ParseTextGraphCall(int slot, const QString& line) {
    QString kind, from, to;
    if (!SplitThree(WithoutComment(line), kind, from, to)) return -1;
    // An undefined id drops the relation; nobody is told.
    AddTextGraphCall(slot, KeywordBits(kind), static_cast<std::uint64_t>(ReadNumber(from)),
                     static_cast<std::uint64_t>(ReadNumber(to)));
    return 0;
}

// Adds to whatever the slot already holds and returns the slot's own array, not a copy. If the
// file can't be opened, that array comes back as it was.
ZpArray<Zp_CallInf>& CCallGraphTable::ImportTextGraph(int slot, const QString& path) {
    TextGraphSlot& s = textGraphSlots[slot ? 1 : 0];
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return s.records;
    const QString text = QString::fromUtf8(file.readAll());
    file.close();

    enum { Outside, Definitions, Relations } state = Outside;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = at;
        // At least one character is taken per round, so the outer loop moves on. The line break
        // counts towards the limit and is removed with the blanks.
        while (end < text.size() && end - at < kLinePiece) {
            if (text[end++] == u'\n') break;
        }
        const QString line = WithoutBlanks(text.mid(at, end - at));
        at = end;
        // Section words must fill the whole line, in upper or lower case. Comments are not cut
        // before this test, so a remark behind a section word keeps it from matching.
        auto is = [&](const char* word) { return line.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; };
        switch (state) {
            case Outside:
                if (is("DEFINE_SECTION_BEGIN"))
                    state = Definitions;
                else if (is("CALL_SECTION_BEGIN"))
                    state = Relations;
                break;
            // A section has to be closed before another can open: a begin word met here goes to
            // the parser, which drops it for want of a comma.
            case Definitions:
                if (is("DEFINE_SECTION_END"))
                    state = Outside;
                else
                    ParseTextGraphDefine(slot, line);
                break;
            case Relations:
                if (is("CALL_SECTION_END"))
                    state = Outside;
                else
                    ParseTextGraphCall(slot, line);
                break;
        }
    }
    return s.records;
}

int CCallGraphTable::ImportAndLayoutTextGraph(std::uint64_t key, const QString& path, QObject* view,
                                              CGraphAttribute* graph) {
    // The graph has to be filled from the records before the layout is started on it.
    ZpArray<Zp_CallInf>& records = ImportTextGraph(0, path);
    FillGraphFromCallInfo(records, false, 0, m_main.get());
    return exeVQProcess(key, graph, view, ZEP_WM_LAYOUT_FINISHED);
}

int CCallGraphTable::ImportAndCompareTextGraphs(std::uint64_t key, const QString& first, const QString& second,
                                                QObject* view, CGraphAttribute* graph) {
    // The two files need different slots, because both record arrays are used together in the
    // comparison and an id may mean something else in each file.
    ZpArray<Zp_CallInf>& records1 = ImportTextGraph(0, first);
    ZpArray<Zp_CallInf>& records2 = ImportTextGraph(1, second);
    CompareBuilds(records1, records2);
    return exeVQProcess(key, graph, view, ZEP_WM_LAYOUT_LOAD_FINISHED);
}
