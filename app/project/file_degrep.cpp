/*
 * Saves and reloads a selection of candidate nodes and turns it into the node ids that the
 * programs are narrowed to. The functions share one process-wide state, in which selections are
 * positions in a candidate list. Loading puts the saved node ids in savedPairs,
 * ApplyFileDeGrepSelectionOnOpen uses them to turn positions into ids, and
 * BuildFileDeGrepCandidates looks those ids up in the list it has just built, where the positions
 * may differ.
 */
#include "project/file_degrep.h"

#include "platform/atomic_file.h"
#include "platform/xml_archive.h"
#include "project/damaged_files.h"
#include "zp_program.h"

#include <boost/archive/xml_wiarchive.hpp>
#include <boost/archive/xml_woarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

// The width of a row tells its kind: three texts are the settings, one is a position of the
// working selection, four are a candidate.
struct FileDeGrepRows {
    std::vector<std::vector<std::wstring>> data_array;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        // The member's name becomes the XML element name, so renaming it changes the file format.
        ar& BOOST_SERIALIZATION_NVP(data_array);
    }
};

std::filesystem::path FsPath(const QString& path) { return std::filesystem::path(path.toStdString()); }

// Swaps the text after the last dot: FileDeGrep.xml gives FileDeGrep.indexs.
std::filesystem::path SidePath(const QString& xmlPath) {
    const int dot = xmlPath.lastIndexOf(QLatin1Char('.'));
    return FsPath((dot < 0 ? xmlPath : xmlPath.left(dot)) + QStringLiteral(".indexs"));
}

// As atoll reads it: no number gives 0.
std::int64_t ReadNumber(const std::wstring& text) { return std::wcstoll(text.c_str(), nullptr, 10); }

// A missing node is written as -1, which the code that applies the selection tests for.
std::wstring IdText(const std::optional<ZpSymNode>& node) {
    return node ? std::to_wstring(static_cast<std::int64_t>(node->m_Id)) : std::wstring(L"-1");
}

}  // namespace

BOOST_CLASS_VERSION(FileDeGrepRows, 0)
BOOST_CLASS_TRACKING(FileDeGrepRows, boost::serialization::track_never)

FileDeGrepSelection& TheFileDeGrepSelection() {
    static FileDeGrepSelection selection;
    return selection;
}

CFileDeGrep_proj& CFileDeGrep_proj::Instance() {
    static CFileDeGrep_proj object;
    return object;
}

void SaveFileDeGrepData(CFileDeGrep_proj&, const QString& xmlPath) {
    // The side file's values are positions among the candidates of the XML
    // file: the two are one record.
    KeepDamagedProjectFiles({xmlPath, QString::fromStdString(SidePath(xmlPath).string())});
    const FileDeGrepSelection& s = TheFileDeGrepSelection();
    FileDeGrepRows rows;
    rows.data_array.push_back({s.applied ? L"1" : L"0", s.namesOfBuild1 ? L"1" : L"0", s.filter.toStdWString()});
    for (std::uint64_t i : s.workingSelection) rows.data_array.push_back({std::to_wstring(static_cast<std::int64_t>(i))});
    // Loading takes the ids from columns 0 and 2. A candidate with node 42 in build 1 and none in
    // build 2 is written as 42, 0, -1, 0.
    for (const FileDeGrepCandidate& c : s.candidates) rows.data_array.push_back({IdText(c.node1), L"0", IdText(c.node2), L"0"});
    std::wostringstream text;
    {
        // The archive writes its closing tags when it is destroyed, so the inner block must end
        // before the text is taken. With no_codecvt the text stays wide and is converted to UTF-8
        // below.
        boost::archive::xml_woarchive archive(text, boost::archive::no_codecvt);
        archive << boost::serialization::make_nvp("fileDeGrepData", static_cast<const FileDeGrepRows&>(rows));
    }
    const QByteArray bytes = QString::fromStdWString(text.str()).toUtf8();
    platform::WriteFileAtomicIfChanged(FsPath(xmlPath), std::string_view(bytes.constData(), std::size_t(bytes.size())));

    // Each position takes eight bytes, lowest first, whatever the machine's byte order: 258 is
    // written as 2, 1 and six zeros.
    std::string side;
    side.reserve(s.appliedSelection.size() * 8);
    for (std::uint64_t v : s.appliedSelection)
        for (int b = 0; b < 8; ++b) side.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
    platform::WriteFileAtomicIfChanged(SidePath(xmlPath), side);
}

bool LoadFileDeGrepData(CFileDeGrep_proj&, bool, const QString& xmlPath) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(FsPath(xmlPath), ec)) return false;
    const std::string bytes = platform::ReadFileWhole(FsPath(xmlPath));
    std::wistringstream text(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toStdWString());
    FileDeGrepRows rows;
    platform::ReadWideXmlArchive(text, "fileDeGrepData", rows);
    // The shared state is touched only after the archive has been read, so a malformed file leaves
    // it as it was.
    FileDeGrepSelection& s = TheFileDeGrepSelection();
    s.savedPairs.clear();
    s.workingSelection.clear();
    for (const auto& row : rows.data_array) {
        if (row.size() == 3) {
            s.applied = ReadNumber(row[0]) != 0;
            s.namesOfBuild1 = ReadNumber(row[1]) != 0;
            s.filter = QString::fromStdWString(row[2]);
        } else if (row.size() == 1) {
            s.workingSelection.push_back(static_cast<std::uint64_t>(ReadNumber(row[0])));
        } else if (row.size() >= 4) {
            s.savedPairs.emplace_back(ReadNumber(row[0]), ReadNumber(row[2]));
        }
    }
    // The side file comes second because its values are checked against the number of savedPairs
    // just read.
    const std::filesystem::path side = SidePath(xmlPath);
    if (std::filesystem::is_regular_file(side, ec)) {
        const std::string values = platform::ReadFileWhole(side);
        const QString sidePath = QString::fromStdString(side.string());
        // At most one report is made for a load, however many values are dropped.
        bool told = values.size() % 8 != 0;
        if (told)
            ReportDamagedProjectFile(sidePath,
                                     QStringLiteral("%1 bytes are no whole number of 8-byte values").arg(values.size()));
        s.appliedSelection.clear();
        // An incomplete value at the end is ignored: 20 bytes give two values.
        for (std::size_t at = 0; at + 8 <= values.size(); at += 8) {
            std::uint64_t v = 0;
            // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over
            // the higher bytes.
            for (int b = 0; b < 8; ++b) v |= std::uint64_t(static_cast<unsigned char>(values[at + b])) << (8 * b);
            // A save writes positions among the candidates it writes beside
            // them. One past them names nothing: it is dropped, so that the
            // save that keeps the damaged file aside does not write it again.
            if (v >= s.savedPairs.size()) {
                if (!told)
                    ReportDamagedProjectFile(sidePath, QStringLiteral("value %1 is past the %2 saved candidates")
                                                           .arg(v)
                                                           .arg(s.savedPairs.size()));
                told = true;
                continue;
            }
            s.appliedSelection.push_back(v);
        }
    }
    return true;
}

void BuildFileDeGrepCandidates(int builds) {
    FileDeGrepSelection& s = TheFileDeGrepSelection();
    s.candidates.clear();
    auto keep = [](const ZpSymNode* n) { return n && n->kind != 5 && n->kind != 62; };
    // A build not analysed (yet) has no candidates.
    auto classes = [](int b) -> ZpNodeList* {
        CZpProgram& p = ZPManager::Instance().Program(b);
        return p.IsAnalysed() ? p.GetDClasses(0) : nullptr;
    };
    ZpNodeList* list1 = classes(0);
    // Stands in for a build without a list, so that the other build's nodes still become
    // candidates.
    static const ZpNodeList kNone;
    if (builds >= 2) {
        ZpNodeList* list2 = classes(1);
        ZpDiffList merged;
        ZpDiffList::MergeNodes(list1 ? *list1 : kNone, list2 ? *list2 : kNone, merged);
        for (const ZpDiffList::Pair& p : merged.pairs) {
            const auto* a = static_cast<const ZpSymNode*>(p.left);
            const auto* b = static_cast<const ZpSymNode*>(p.right);
            const bool ka = keep(a), kb = keep(b);
            // One side worth keeping is enough; the other side then stays empty.
            if (!ka && !kb) continue;
            FileDeGrepCandidate c;
            if (ka) c.node1 = *a;
            if (kb) c.node2 = *b;
            s.candidates.push_back(std::move(c));
        }
    } else if (list1) {
        for (const ZpSymNode& n : *list1)
            if (keep(&n)) s.candidates.push_back({n, std::nullopt});
    }
    // The applied selection as positions in the new order.
    s.appliedSelection.clear();
    // A missing side is 0 here, as in appliedIdPairs, not the -1 of savedPairs. The first match is
    // taken, and a pair no longer among the candidates drops out of the selection.
    for (const auto& [id1, id2] : s.appliedIdPairs)
        for (std::size_t i = 0; i < s.candidates.size(); ++i) {
            const FileDeGrepCandidate& c = s.candidates[i];
            if ((c.node1 ? c.node1->m_Id : 0) == id1 && (c.node2 ? c.node2->m_Id : 0) == id2) {
                s.appliedSelection.push_back(i);
                break;
            }
        }
}

void ApplyFileDeGrepSelectionOnOpen(int builds) {
    FileDeGrepSelection& s = TheFileDeGrepSelection();
    std::vector<std::uint64_t> ids[2];
    s.appliedIdPairs.clear();
    for (std::uint64_t index : s.appliedSelection) {
        // Without a side file the applied selection stays from before the load and may reach past
        // the pairs just read.
        if (index >= s.savedPairs.size()) continue;
        const auto [id1, id2] = s.savedPairs[index];
        if (id1 != -1) ids[0].push_back(static_cast<std::uint64_t>(id1));
        if (id2 != -1) ids[1].push_back(static_cast<std::uint64_t>(id2));
        // A saved pair of 42 and -1 adds 42 to the ids of build 1, nothing to those of build 2,
        // and is remembered as 42 and 0.
        s.appliedIdPairs.emplace_back(id1 == -1 ? 0 : std::uint64_t(id1), id2 == -1 ? 0 : std::uint64_t(id2));
    }
    s.workingSelection = s.appliedSelection;
    s.applied = true;
    for (int b = 0; b < std::min(builds, 2); ++b) {
        CZpProgram& program = ZPManager::Instance().Program(b);
        program.SetGrepFileIdArray(ids[b]);
        program.SetGrepEnabled(true);
    }
}
