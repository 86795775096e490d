#include "views/kits/reports/path_names.h"

namespace {

// A path with both separators is cut at the last backslash only: "a\b/c.d"
// names "b/c.d", as the paths of Windows builds read.
template <class Char>
std::basic_string<Char> NameOf(std::basic_string_view<Char> path) {
    size_t cut = path.rfind(Char('\\'));
    if (cut == std::basic_string_view<Char>::npos) cut = path.rfind(Char('/'));
    if (cut != std::basic_string_view<Char>::npos) path.remove_prefix(cut + 1);
    return std::basic_string<Char>(path);
}

template <class Char>
std::basic_string<Char> TitleOf(std::basic_string_view<Char> path) {
    std::basic_string<Char> name = NameOf(path);
    const size_t dot = name.rfind(Char('.'));
    if (dot != std::basic_string<Char>::npos && dot != 0) name.resize(dot);
    return name;
}

}  // namespace

std::u16string GetFileTitleFromPath(std::u16string_view path) { return TitleOf(path); }
std::string GetFileTitleFromPath(std::string_view path) { return TitleOf(path); }
std::u16string GetFileNameFromPath(std::u16string_view path) { return NameOf(path); }
std::string GetFileNameFromPath(std::string_view path) { return NameOf(path); }
