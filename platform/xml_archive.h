// Reading the one root object of a wide XML archive of the serialization
// library. Its reader takes the closing tag of the file in its destructor
// and throws there when the text is cut or damaged after the object, which
// ends the process; here the tail is checked first and a damaged one raises
// the library's own archive error while the reader still stands (it then
// leaves the tail alone).
#pragma once

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/xml_wiarchive.hpp>
#include <boost/serialization/nvp.hpp>

#include <cstring>
#include <cwctype>
#include <iterator>
#include <sstream>
#include <string>

namespace platform {

template <class T>
void ReadWideXmlArchive(std::wistringstream& text, const char* rootName, T& object) {
    using boost::archive::archive_exception;
    // The text is in memory: a stream error of the reader is the text's end
    // or a malformed part, never the errno the library appends to it (that
    // of whatever system call failed last, anywhere in the process).
    static constexpr char kCut[] = "the XML is cut short or not well formed";
    std::wstring rest;
    try {
        boost::archive::xml_wiarchive archive(text, boost::archive::no_codecvt);
        archive >> boost::serialization::make_nvp(rootName, object);
        rest.assign(std::istreambuf_iterator<wchar_t>(text), {});
        std::size_t begin = 0, end = rest.size();
        while (begin < end && std::iswspace(rest[begin])) ++begin;
        while (end > begin && std::iswspace(rest[end - 1])) --end;
        if (rest.compare(begin, end - begin, L"</boost_serialization>") != 0)
            throw archive_exception(archive_exception::input_stream_error, "the XML does not end where it should");
        // What was taken goes back for the reader's own closing step.
        text.clear();
        text.str(rest);
    } catch (const archive_exception& e) {
        if (e.code != archive_exception::input_stream_error || std::strstr(e.what(), kCut) ||
            std::strstr(e.what(), "does not end where"))
            throw;
        throw archive_exception(archive_exception::input_stream_error, kCut);
    }
}

}  // namespace platform
