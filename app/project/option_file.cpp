/*
 * Carries option rows to and from disk as a wide XML archive stored in UTF-8. Both directions go
 * through one struct of wide strings, so a single serialize method defines the layout for reading
 * and writing. The reader parses the whole archive before it converts a row, so the caller gets
 * all rows or an exception.
 */
#include "project/option_file.h"

#include "platform/atomic_file.h"
#include "platform/xml_archive.h"

#include <boost/archive/xml_wiarchive.hpp>
#include <boost/archive/xml_woarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/version.hpp>

#include <filesystem>
#include <sstream>

namespace {

// The root of the file, "optionData": the option store as written.
struct OptionFileData {
    std::vector<std::vector<std::wstring>> data_array;

    template <class Archive>
    void serialize(Archive& ar, const unsigned int /*version: the rows read the same*/) {
        // The macro takes the element name in the file from the member's name, so renaming
        // data_array changes the file format.
        ar& BOOST_SERIALIZATION_NVP(data_array);
    }
};

std::filesystem::path OptionFilePath(const QString& path) { return std::filesystem::path(path.toStdString()); }

}  // namespace

// The number is stored in the file; the library refuses a file whose number is higher than the one
// compiled in.
BOOST_CLASS_VERSION(OptionFileData, 2)
BOOST_CLASS_TRACKING(OptionFileData, boost::serialization::track_never)

OptionRows ReadOptionFile(const QString& path) {
    const std::string bytes = platform::ReadFileWhole(OptionFilePath(path));

    std::wistringstream text(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toStdWString());
    OptionFileData data;
    platform::ReadWideXmlArchive(text, "optionData", data);
    OptionRows rows;
    rows.reserve(data.data_array.size());
    for (const auto& r : data.data_array) {
        OptionRow row;
        row.reserve(r.size());
        for (const std::wstring& s : r) row.push_back(QString::fromStdWString(s));
        rows.push_back(std::move(row));
    }
    return rows;
}

void WriteOptionFile(const QString& path, const OptionRows& rows) {
    OptionFileData data;
    data.data_array.reserve(rows.size());
    for (const OptionRow& row : rows) {
        std::vector<std::wstring> r;
        r.reserve(row.size());
        for (const QString& s : row) r.push_back(s.toStdWString());
        data.data_array.push_back(std::move(r));
    }
    std::wostringstream text;
    {
        // The archive writes its closing tag in its destructor, so the inner block must end before
        // text.str() is taken. no_codecvt leaves the stream's conversion alone; the UTF-8 step
        // comes afterwards.
        boost::archive::xml_woarchive archive(text, boost::archive::no_codecvt);
        archive << boost::serialization::make_nvp("optionData", static_cast<const OptionFileData&>(data));
    }
    const QByteArray bytes = QString::fromStdWString(text.str()).toUtf8();
    platform::WriteFileAtomicIfChanged(OptionFilePath(path), std::string_view(bytes.constData(), std::size_t(bytes.size())));
}
