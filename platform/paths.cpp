#include "platform/paths.h"

#include <algorithm>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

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

namespace {

// Length of the well-formed UTF-8 sequence at text[i], 0 when it is not one.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if (c < lo || c > hi) return 0;
        lo = 0x80;
        hi = 0xBF;
    }
    return len;
}

}  // namespace

std::string_view CutToBytes(std::string_view text, size_t room) {
    if (text.size() <= room) return text;
    size_t keep = room;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    return text.substr(0, keep);
}

uint32_t Fnv1a(std::string_view text) {
    uint32_t h = 2166136261u;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

std::string SafeFileName(std::string_view text) { return SafeFileName(text, {}); }

std::string SafeFileName(std::string_view text, std::string_view extension) {
    const size_t kNameMax = kFileNameMax - std::min<size_t>(extension.size(), 200);
    constexpr size_t kSuffix = 9;  // "~" and 8 hex digits
    std::string out;
    std::vector<size_t> starts;  // where each character of `out` begins
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t len = Utf8SequenceLength(text, i);
        const auto b = static_cast<unsigned char>(text[i]);
        starts.push_back(out.size());
        if (len == 0 || b < 0x20 || b == 0x7F || IsPathSeparator(text[i])) {
            out += '_';
            i += len == 0 ? 1 : len;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    if (out.empty() || out == "." || out == "..") {
        out.assign(1, '_');
        starts.assign(1, 0);
    }
    if (out == text && out.size() <= kNameMax) return out.append(extension);
    size_t keep = out.size();
    if (keep + kSuffix > kNameMax) {
        // Cut after the last whole character that leaves room for the suffix.
        keep = 0;
        for (size_t k = 1; k <= starts.size(); ++k) {
            const size_t end = k < starts.size() ? starts[k] : out.size();
            if (end > kNameMax - kSuffix) break;
            keep = end;
        }
    }
    out.resize(keep);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "~%08x", Fnv1a(text));
    out += suffix;
    return out.append(extension);
}

}  // namespace platform
