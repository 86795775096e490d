/*
 * Encodes and decodes the small view records, picks a file name for each view, and moves the files
 * between the work folder and the project workspace. UmlViewFilePath chooses the name and
 * WriteUmlViewFile stores the record under the path it is given. RestoreUmlViews clears the work
 * folder before it copies the workspace in, and StoreUmlViews goes the other way. Both folder
 * passes take a finished list from UmlFilesIn, so removing files does not disturb a running
 * directory iteration.
 */
#include "views/class_hierarchy/uml_view_file.h"

#include "controls/treelist/memmapped_array.h"
#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/paths.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Shifting instead of copying memory fixes the byte order whatever the host uses. A negative value
// is sign-extended by the cast, but only its low sizeof(T) bytes are written.
template <class T>
void Put(std::string& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(char((std::uint64_t(value) >> (8 * i)) & 0xFF));
}

// There is no bounds check here: the caller makes sure that at + sizeof(T) lies within the bytes.
template <class T>
T Get(std::string_view bytes, std::size_t at) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t(std::uint8_t(bytes[at + i])) << (8 * i);
    return static_cast<T>(v);
}

bool IsUmlFile(const fs::directory_entry& e) {
    std::error_code ec;
    return e.is_regular_file(ec) && e.path().extension() == ".uml";
}

std::vector<fs::path> UmlFilesIn(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (IsUmlFile(*it)) out.push_back(it->path());
    return out;
}

std::string Utf8(const std::u16string& s) { return platform::Utf16ToUtf8(s); }

// True means the name may be used: the file holds the same class and build flags, or nothing that
// decodes. The flags are compared as zero or non-zero, so 1 and 2 count as equal.
bool StandsFor(const fs::path& file, std::uint64_t classId, bool twoBuilds, bool build1) {
    UmlViewFileRecord r;
    std::string bytes;
    try {
        bytes = platform::ReadFileWhole(file);
    } catch (const fs::filesystem_error&) {
        return true;  // unreadable: nothing to protect, take the name
    }
    if (!DecodeUmlViewFile(bytes, r)) return true;
    return r.classId == classId && (r.twoBuilds != 0) == twoBuilds && (r.build1 != 0) == build1;
}

// The name cut to 255 bytes with ".uml" kept: a changed name keeps the
// "~" and hash that SafeFileName put at its end.
std::string FitName(const std::string& stem) {
    // kHash covers the "~" and the eight characters after it.
    constexpr std::size_t kNameMax = 255, kExt = 4, kHash = 9;
    std::string safe = platform::SafeFileName(stem);
    if (safe.size() + kExt <= kNameMax) return safe + ".uml";
    std::string hash;
    if (safe != stem) {
        hash = safe.substr(safe.size() - kHash);
        safe.resize(safe.size() - kHash);
    } else {
        // SafeFileName left this name alone, so it carries no hash yet. A lengthened copy of the
        // stem is passed in only to take the hash from its end.
        hash = platform::SafeFileName(stem + std::string(kNameMax, '_'));
        hash = hash.substr(hash.size() - kHash);
    }
    // 255 - 4 - 9 leaves 242 bytes for the readable part. The loop then steps back over UTF-8
    // continuation bytes, so the cut never splits a character.
    std::size_t keep = kNameMax - kExt - kHash;
    if (keep > safe.size()) keep = safe.size();
    while (keep > 0 && (std::uint8_t(safe[keep]) & 0xC0) == 0x80) --keep;
    return safe.substr(0, keep) + hash + ".uml";
}

}  // namespace

// The fields lie at offsets 0, 4, 8, 12 and 20, and the path begins at 24. The length at 20 counts
// UTF-16 units, not bytes. DecodeUmlViewFile reads these same offsets, so change both together.
std::string EncodeUmlViewFile(const UmlViewFileRecord& record) {
    std::string out;
    Put<std::uint32_t>(out, record.version);
    Put<std::uint32_t>(out, std::uint32_t(record.twoBuilds));
    Put<std::uint32_t>(out, std::uint32_t(record.build1));
    Put<std::uint64_t>(out, record.classId);
    Put<std::uint32_t>(out, std::uint32_t(record.path.size()));
    for (char16_t c : record.path) Put<std::uint16_t>(out, c);
    return out;
}

bool DecodeUmlViewFile(std::string_view bytes, UmlViewFileRecord& record) {
    if (bytes.size() < kUmlViewFileFixedBytes) return false;
    record.version = Get<std::uint32_t>(bytes, 0);
    if (record.version != 1) return false;
    record.twoBuilds = Get<std::int32_t>(bytes, 4);
    record.build1 = Get<std::int32_t>(bytes, 8);
    record.classId = Get<std::uint64_t>(bytes, 12);
    record.path.clear();
    // A record of 20 to 23 bytes has no complete path length; it is accepted with an empty path.
    if (bytes.size() < 24) return true;
    const std::uint64_t stored = Get<std::uint32_t>(bytes, 20);
    // A cut file yields the units it really has: with 10 stored units but 30 bytes in all, (30 -
    // 24) / 2 gives 3.
    const std::uint64_t units = std::min<std::uint64_t>(stored, (bytes.size() - 24) / 2);
    for (std::uint64_t i = 0; i < units; ++i) record.path.push_back(Get<char16_t>(bytes, 24 + 2 * i));
    return true;
}

fs::path UmlViewFilePath(const fs::path& folder, const std::u16string& caption, std::uint64_t classId,
                         bool twoBuilds, bool build1, const std::u16string& buildName) {
    std::u16string name = caption;
    if (name.empty()) name = platform::Utf8ToUtf16(std::to_string(classId));
    treelist::ReplaceInvalidFileNameChars(name);
    if (twoBuilds) name += u"(" + buildName + u")";
    const std::string stem = Utf8(name);
    fs::path path = folder / fs::path(FitName(stem));
    std::error_code ec;
    if (!fs::exists(path, ec) || StandsFor(path, classId, twoBuilds, build1)) return path;
    char hex[24];
    // Class id 255 adds "~FF" to the stem, which then passes through FitName again.
    std::snprintf(hex, sizeof hex, "~%llX", static_cast<unsigned long long>(classId));
    return folder / fs::path(FitName(stem + hex));
}

void WriteUmlViewFile(const fs::path& path, std::int32_t twoBuilds, std::int32_t build1, std::uint64_t classId) {
    UmlViewFileRecord r;
    r.twoBuilds = twoBuilds;
    r.build1 = build1;
    r.classId = classId;
    r.path = platform::Utf8ToUtf16(path.string());
    platform::WriteFileAtomic(path, EncodeUmlViewFile(r));
}

std::vector<RestoredUmlView> RestoreUmlViews(const fs::path& tempFolder, const fs::path& workspace, bool compareMode,
                                             const std::u16string& buildName1, const std::u16string& buildName2) {
    std::vector<RestoredUmlView> views;
    std::error_code ec;
    for (const fs::path& p : UmlFilesIn(tempFolder)) fs::remove(p, ec);
    std::vector<fs::path> saved = UmlFilesIn(workspace);
    // Directory order is unspecified, so sorting makes the views come back in a repeatable order.
    std::sort(saved.begin(), saved.end());
    for (const fs::path& source : saved) {
        std::string name = source.filename().string();
        // With build name "v1", "Foo(Src).uml" is copied as "Foo(v1).uml".
        if (compareMode) {
            static const std::string kSrc = "(Src).uml", kDst = "(Dst).uml";
            auto endsWith = [&name](const std::string& e) {
                return name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
            };
            if (endsWith(kSrc))
                name = name.substr(0, name.size() - kSrc.size()) + "(" + Utf8(buildName1) + ").uml";
            else if (endsWith(kDst))
                name = name.substr(0, name.size() - kDst.size()) + "(" + Utf8(buildName2) + ").uml";
        }
        const fs::path copy = tempFolder / fs::path(name);
        ec.clear();
        fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec);
        if (ec) continue;
        std::string bytes;
        try {
            bytes = platform::ReadFileWhole(copy);
        } catch (const fs::filesystem_error&) {
            continue;
        }
        UmlViewFileRecord r;
        // A copy that does not decode opens no view but stays in the work folder.
        if (!DecodeUmlViewFile(bytes, r)) continue;
        views.push_back({r.twoBuilds, r.build1, r.classId, copy});
    }
    return views;
}

std::vector<std::string> StoreUmlViews(const fs::path& tempFolder, const fs::path& workspace) {
    std::vector<std::string> failures;
    std::set<fs::path> current;
    for (const fs::path& source : UmlFilesIn(tempFolder)) {
        const fs::path target = workspace / source.filename();
        // Noted before the write is tried, so a failed copy still counts as current and the
        // removal below spares the older saved file.
        current.insert(source.filename());
        try {
            platform::WriteFileAtomic(target, platform::ReadFileWhole(source));
        } catch (const fs::filesystem_error& e) {
            failures.push_back(e.what());
        }
    }
    std::error_code ec;
    for (const fs::path& saved : UmlFilesIn(workspace))
        if (!current.count(saved.filename())) fs::remove(saved, ec);
    return failures;
}
