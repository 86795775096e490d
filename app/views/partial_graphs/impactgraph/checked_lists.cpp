// The checked-node lists of the four tabs, one archive file each in the
// project folder, written at project save and read when a saved layout is
// opened again.
#include "views/partial_graphs/impactgraph/impact_view.h"

#include "logging/log.h"
#include "platform/archive.h"
#include "platform/boost_archive.h"
#include "platform/atomic_file.h"
#include "project/project_manager.h"
#include "project/save_failures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include <fstream>
#include <sstream>

BOOST_CLASS_TRACKING(CheckNodeIds, boost::serialization::track_never)
BOOST_CLASS_VERSION(CheckNodeIds, 0)

namespace boost::serialization {
template <class Archive>
void serialize(Archive& ar, CheckNodeIds& c, unsigned) {
    ar & c.nodeId;
}
}  // namespace boost::serialization

namespace {

// Written whole under its name or not at all; a failure is named.
bool WriteCheckedList(const QString& file, const std::vector<CheckNodeIds>& list) {
    try {
        std::ostringstream out(std::ios::binary);
        {
            boost::archive::binary_oarchive ar(out);
            ar << list;
        }
        platform::WriteFileAtomicIfChanged(QFile::encodeName(file).toStdString(), out.str());
        return true;
    } catch (...) {
        ReportProjectFileNotSaved(file, std::current_exception());
        return false;
    }
}

// The archive's own header is read by Boost; what follows it is read here,
// with every count checked against the bytes there are.
bool ReadCheckedList(const QString& file, std::vector<CheckNodeIds>& list) {
    list.clear();
    std::ifstream in(file.toStdString(), std::ios::binary);
    if (!in) return false;
    std::ostringstream whole;
    whole << in.rdbuf();
    const std::string bytes = whole.str();
    if (!platform::HasBoostArchiveSignature(bytes)) return false;
    std::istringstream stream(bytes);
    std::size_t offset = 0;
    try {
        boost::archive::binary_iarchive ar(stream);
        const auto at = stream.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
        if (at < 0) return false;
        offset = static_cast<std::size_t>(at);
    } catch (const std::exception&) {
        return false;
    }
    platform::ByteCursor c(bytes.data() + offset, bytes.size() - offset);
    c.U8();   // tracking of the vector
    c.U32();  // its class version
    const std::uint64_t n = c.U64();
    c.U32();  // item version
    if (n > 0) {
        c.U8();
        c.U32();
    }
    if (!c.ok() || n > c.remaining() / 8) return false;
    std::vector<CheckNodeIds> read(static_cast<std::size_t>(n));
    for (CheckNodeIds& id : read) id.nodeId = c.U64LE();
    if (!c.ok()) return false;
    list.swap(read);
    return true;
}

QString ListFile(const QString& folder, int tab, bool all) {
    return QString::asprintf("%s/%s_%d_%s", folder.toUtf8().constData(), "checkednode", tab, all ? "all" : "part");
}

}  // namespace

QString function_call_view2::CheckedListFolder() const {
    return ProjectManager::Instance().GetOption(opt::kProjectFolder) + u'/' + QFileInfo(layoutFile).completeBaseName();
}

void function_call_view2::ProjectSave() {
    const QString folder = CheckedListFolder();
    QDir().mkdir(folder);  // where it cannot be made, each file below names the reason
    for (int c = 0; c < 4; ++c) {
        const QString all = ListFile(folder, c, true), part = ListFile(folder, c, false);
        if (!WriteCheckedList(all, fullyChecked[static_cast<std::size_t>(c)]))
            WriteLog("<function_call_view2::ProjectSave> Serialize error  fileArAll=%s", all.toUtf8().constData());
        if (!WriteCheckedList(part, partlyChecked[static_cast<std::size_t>(c)]))
            WriteLog("<function_call_view2::ProjectSave> Serialize error  fileArPart=%s", part.toUtf8().constData());
    }
}

void function_call_view2::ProjectLoad() {
    const QString folder = CheckedListFolder();
    for (int c = 0; c < 4; ++c) {
        for (bool all : {true, false}) {
            const QString file = ListFile(folder, c, all);
            auto& list = (all ? fullyChecked : partlyChecked)[static_cast<std::size_t>(c)];
            const char* which = all ? "fileArAll" : "fileArPart";
            if (!QFileInfo(file).isFile()) {
                WriteLog("<function_call_view2::ProjectLoad> File Not Found %s=%s", which, file.toUtf8().constData());
                continue;
            }
            // A file that fails part-way leaves its list empty.
            if (!ReadCheckedList(file, list))
                WriteLog("<function_call_view2::ProjectLoad> Deserialize error %s=%s", which, file.toUtf8().constData());
        }
    }
}
