/*
 * Turns entries of the exclusion list into row texts and CSV lines, turns CSV lines back into
 * entries, and serves the list as a table model. An entry is a name id as its key and a symbol
 * node id from either the analysed or the comparison build; it does not say which, so the lookups
 * here work it out. Export goes from RowFields through FormatQuotedCsvLine to CsvLinesToFileBytes,
 * and import takes the reverse way to LookUpImportedLine. The model holds no copy of the rows, so
 * a change to the list has to be followed by Refresh or enclosed in SetFrozen calls.
 */
#include "views/partial_graphs/graphdialogs/delete_node_rows.h"

#include "framework/term_strings.h"
#include "platform/codepage.h"

#include <QColor>
#include "zp_program.h"

namespace {

CZpProgram& Build(bool build1) {
    return build1 ? ZPManager::Instance().Analysed() : ZPManager::Instance().Comparison();
}

// The library raises for ids a build does not know; such a symbol is missing.
template <class F>
bool Try(F&& f) {
    // The caller cannot tell a throw from a plain false. What f wrote before throwing stays, so
    // the text lookups assign their result last.
    try {
        return f();
    } catch (...) {
        return false;
    }
}

const ZpSymNode* NodeOf(bool build1, std::uint64_t id) {
    CZpProgram& p = Build(build1);
    // Null for id 0, for a build without a reader and for an id the build does not know.
    if (!p.reader() || id == 0) return nullptr;
    const ZpSymNode* node = nullptr;
    return Try([&] { return p.GetSymNodePtrById(id, node); }) ? node : nullptr;
}

// The name of the symbol's parent (its class) in that build.
QString ClassOf(bool build1, const ZpSymNode* node) {
    if (!node || node->nameId == 0) return {};
    CZpProgram& p = Build(build1);
    QString text;
    Try([&] {
        const std::uint64_t parent = p.GetParentNodeId(node->m_Id);
        if (parent == 0) return false;
        std::uint64_t nameId = 0;
        p.GetNNameId(parent, nameId);
        text = QString::fromStdU16String(CZpProgram::ZpDemangledNameText(nameId));
        return true;
    });
    return text;
}

std::optional<ZpSymNode> ByName(bool build1, const std::string& name, const char* source) {
    CZpProgram& p = Build(build1);
    if (!p.reader() || name.empty()) return std::nullopt;
    ZpSymNode out;
    // The source narrows the search only when one is given. The node is copied out, so the result
    // does not depend on a pointer into the program.
    if (Try([&] { return p.GetDSymbolNode(name.c_str(), source, nullptr, out, source != nullptr, false); }))
        return out;
    return std::nullopt;
}

QString SourceNameOf(bool build1, const ZpSymNode& node) {
    CZpProgram& p = Build(build1);
    QString text;
    Try([&] {
        std::uint64_t source = 0;
        p.GetDSrcId(node.m_Id, source, false);
        ZpSymNode s;
        if (source == 0 || !p.GetSymNodeById(source, s)) return false;
        text = NameIdText(s.nameId);
        return true;
    });
    return text;
}

// With the qualifier as the source, then by name when its source is the
// qualifier; the export writes the class there, so that is taken too.
std::optional<ZpSymNode> LookUp(bool build1, const QString& name, const QString& qualifier) {
    const std::string n = name.toStdString(), q = qualifier.toStdString();
    if (!q.empty())
        if (auto found = ByName(build1, n, q.c_str())) return found;
    // This search returns one symbol, accepted if its source or its class equals the qualifier,
    // ignoring case. An empty qualifier fits a symbol that has no class, so an exported row with
    // an empty class column can be read back.
    if (auto found = ByName(build1, n, nullptr)) {
        if (SourceNameOf(build1, *found).compare(qualifier, Qt::CaseInsensitive) == 0) return found;
        if (ClassOf(build1, &*found).compare(qualifier, Qt::CaseInsensitive) == 0) return found;
    }
    return std::nullopt;
}

}  // namespace

QString NameIdText(std::uint64_t id) {
    const char16_t* t = CZpProgram::IdToStrW(id, false);
    return t ? QString::fromUtf16(t) : QString();
}

// The node id alone does not tell the build, so the name id found there is compared with the key.
// With key 7 and node 40, if node 40 has name id 9 in the analysed build but 7 in the comparison,
// the entry belongs to the comparison. Its class there comes from the node, and the class in the
// other build from a search by name.
DeleteNodeRowTexts DeleteNodeRowText(std::uint64_t key, std::uint64_t symbolNodeId, bool comparison) {
    DeleteNodeRowTexts row;
    row.name = NameIdText(key);
    const ZpSymNode* node1 = NodeOf(true, symbolNodeId);
    const bool build1Has = node1 && node1->nameId == key;
    const ZpSymNode* node2 = comparison ? NodeOf(false, symbolNodeId) : nullptr;
    if (comparison && !build1Has && node2) {
        // The key fits the node in neither build, so the whole row stays blank, its name too.
        if (node2->nameId != key) return {};
        row.class2 = ClassOf(false, node2);
        if (auto other = ByName(true, row.name.toStdString(), nullptr)) row.class1 = ClassOf(true, &*other);
        return row;
    }
    row.class1 = ClassOf(true, node1);
    if (comparison)
        if (auto other = ByName(false, row.name.toStdString(), nullptr)) row.class2 = ClassOf(false, &*other);
    return row;
}

QString FormatQuotedCsvLine(const QStringList& fields) {
    QStringList quoted;
    // The field is copied because replace() changes it in place. The fields a"b and c become
    // "a""b","c".
    for (QString f : fields) quoted << u'"' + f.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return quoted.join(u',');
}

// Reads what FormatQuotedCsvLine writes and accepts unquoted fields as well: "a""b",c gives a"b
// and c. A quoted field without its closing quote runs to the end of the line.
QStringList SplitQuotedCsvLine(const QString& line) {
    QStringList fields;
    qsizetype i = 0;
    const qsizetype n = line.size();
    // i may equal n, so that a trailing comma still yields an empty last field: for a, the second
    // pass starts at 2 and adds "". Setting i to n + 1 marks the end of the line.
    while (i <= n) {
        QString field;
        if (i < n && line[i] == u'"') {
            ++i;
            while (i < n) {
                if (line[i] == u'"') {
                    if (i + 1 < n && line[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
            // Anything up to the next comma belongs to no field.
            const qsizetype comma = line.indexOf(u',', i);
            i = comma < 0 ? n + 1 : comma + 1;
        } else {
            const qsizetype comma = line.indexOf(u',', i);
            field = line.mid(i, comma < 0 ? -1 : comma - i);
            i = comma < 0 ? n + 1 : comma + 1;
        }
        fields << field;
        if (i > n) break;
    }
    // The loop makes one empty field out of an empty line; it is dropped here.
    if (line.isEmpty()) fields.clear();
    return fields;
}

std::string CsvLinesToFileBytes(const QStringList& lines) {
    std::string bytes;
    for (const QString& line : lines) {
        bytes += platform::FromUtf8(line.toStdString(), platform::Encoding::Cp932);
        // The last line gets an ending too, which is why FileBytesToCsvLines removes one empty
        // piece at the end.
        bytes += "\r\n";
    }
    return bytes;
}

QStringList FileBytesToCsvLines(const std::string& bytes) {
    const std::string utf8 = platform::ToUtf8(bytes, platform::Encoding::Cp932);
    // "a\r\nb\r\n" splits into "a\r", "b\r" and ""; the empty piece goes and the "\r" is cut off,
    // leaving a and b. Files with plain "\n" endings work as well.
    QStringList lines = QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    for (QString& l : lines)
        if (l.endsWith(u'\r')) l.chop(1);
    return lines;
}

// The analysed build is tried first, with the second field as qualifier. The comparison build
// follows, with the third field, when comparing and when there is one. The item carries the ids of
// the build that knew the symbol.
std::optional<DeleteNodeItem> LookUpImportedLine(const QStringList& fields, bool comparison) {
    if (fields.size() < 2) return std::nullopt;
    std::optional<ZpSymNode> found = LookUp(true, fields[0], fields[1]);
    if (!found && comparison && fields.size() >= 3) found = LookUp(false, fields[0], fields[2]);
    if (!found) return std::nullopt;
    return DeleteNodeItem{found->nameId, found->m_Id};
}

DeleteNodeListModel::DeleteNodeListModel(bool comparison, int columns, QObject* parent)
    : QAbstractTableModel(parent), m_comparison(comparison), m_columns(columns) {}

int DeleteNodeListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || m_frozen ? 0 : int(TheDeleteNodeList().displayOrder.size());
}

int DeleteNodeListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns; }

DeleteNodeRowTexts DeleteNodeListModel::RowTexts(int row) const {
    const DeleteNodeList& list = TheDeleteNodeList();
    // A view may still ask for a row that has since been removed; it gets blank texts.
    if (row < 0 || std::size_t(row) >= list.displayOrder.size()) return {};
    const std::uint64_t key = list.displayOrder[std::size_t(row)];
    auto it = list.entries.find(key);
    if (it == list.entries.end()) return {};
    return DeleteNodeRowText(key, it->second.nodeId, m_comparison);
}

QStringList DeleteNodeListModel::RowFields(int row) const {
    const DeleteNodeRowTexts t = RowTexts(row);
    // The field order is the one LookUpImportedLine expects.
    QStringList fields{t.name, t.class1};
    if (m_comparison) fields << t.class2;
    return fields;
}

QVariant DeleteNodeListModel::data(const QModelIndex& index, int role) const {
    // The frozen test comes before the list is touched, because a worker may be changing it.
    if (!index.isValid() || m_frozen) return {};
    const DeleteNodeList& list = TheDeleteNodeList();
    if (std::size_t(index.row()) >= list.displayOrder.size()) return {};
    if (role == Qt::DisplayRole) {
        // Looks up the whole row for a single cell, and nothing is cached.
        const DeleteNodeRowTexts t = RowTexts(index.row());
        switch (index.column()) {
        case 0: return t.name;
        case 1: return t.class1;
        case 2: return t.class2;
        default: return {};
        }
    }
    if (role == Qt::ForegroundRole) {
        auto it = list.entries.find(list.displayOrder[std::size_t(index.row())]);
        if (it == list.entries.end()) return {};
        return it->second.flag ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::black);
    }
    return {};
}

QVariant DeleteNodeListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The headings follow the column count and not the comparison flag.
    if (m_columns == 2) return LoadTermString(section == 0 ? 526 : 9025);
    static const unsigned ids[] = {526, 9112, 9113};
    return section >= 0 && section < 3 ? LoadTermString(ids[section]) : QVariant();
}

void DeleteNodeListModel::SetFrozen(bool frozen) {
    // The reset makes the views ask for the row count again, which is 0 while frozen, and clears
    // their selection. After thawing they read the list as it then is.
    beginResetModel();
    m_frozen = frozen;
    endResetModel();
}

void DeleteNodeListModel::Refresh() {
    beginResetModel();
    endResetModel();
}
