#include "platform/paths.h"

#include <unistd.h>

namespace platform {

std::filesystem::path ProgramPath() {
    std::string buf(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return {};
    buf.resize(static_cast<size_t>(n));
    return buf;
}

std::filesystem::path ProgramFolder() { return ProgramPath().parent_path(); }

std::vector<std::string> SplitPath(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || IsPathSeparator(text[i])) {
            if (i > start) parts.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

namespace {
size_t LastSeparator(std::string_view text) { return text.find_last_of("/\\"); }
}  // namespace

std::string FileNamePart(std::string_view text) {
    size_t p = LastSeparator(text);
    return std::string(p == std::string_view::npos ? text : text.substr(p + 1));
}

std::string FolderPart(std::string_view text) {
    size_t p = LastSeparator(text);
    return p == std::string_view::npos ? std::string() : std::string(text.substr(0, p));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    while (folder.size() > 1 && IsPathSeparator(folder.back())) folder.remove_suffix(1);
    while (!name.empty() && IsPathSeparator(name.front())) name.remove_prefix(1);
    if (name.empty()) return std::string(folder);
    std::string out(folder);
    if (!IsPathSeparator(out.back())) out += '/';
    out += name;
    return out;
}

std::string SafeFileName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c == '\0' || c == '/') c = '_';
    if (out.empty() || out == "." || out == "..") return "_";
    constexpr std::size_t kNameMax = 255;
    if (out.size() > kNameMax) {
        std::size_t cut = kNameMax;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;  // inside a UTF-8 sequence
        out.resize(cut);
    }
    return out;
}

}  // namespace platform
