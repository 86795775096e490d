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

#include <cwctype>
#include <iterator>
#include <sstream>
#include <string>

namespace platform {

template <class T>
void ReadWideXmlArchive(std::wistringstream& text, const char* rootName, T& object) {
    boost::archive::xml_wiarchive archive(text, boost::archive::no_codecvt);
    archive >> boost::serialization::make_nvp(rootName, object);
    std::wstring rest(std::istreambuf_iterator<wchar_t>(text), {});
    std::size_t begin = 0, end = rest.size();
    while (begin < end && std::iswspace(rest[begin])) ++begin;
    while (end > begin && std::iswspace(rest[end - 1])) --end;
    if (rest.compare(begin, end - begin, L"</boost_serialization>") != 0)
        throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
    // What was taken goes back for the reader's own closing step.
    text.clear();
    text.str(rest);
}

}  // namespace platform
