// The ".uml" documents behind the UML class views: a small little-endian
// record (version 1, two builds, build 1, class id, the file's own path in
// UTF-16LE), kept in the process work folder while its view is open and
// mirrored into the project workspace when the project is saved.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct UmlViewFileRecord {
    std::uint32_t version = 1;
    std::int32_t twoBuilds = 0;
    std::int32_t build1 = 1;
    std::uint64_t classId = 0;
    std::u16string path;
};

inline constexpr std::size_t kUmlViewFileFixedBytes = 20;

std::string EncodeUmlViewFile(const UmlViewFileRecord& record);
// False for fewer than 20 bytes or another version. The stored path is read
// only as far as the bytes reach.
bool DecodeUmlViewFile(std::string_view bytes, UmlViewFileRecord& record);

// The file name of a class's view in `folder`: the caption (or the id in
// decimal) with the characters a file name cannot hold replaced, then the
// build name in parentheses when two builds are loaded, then ".uml". When
// that file already stands for another class or build, "~" and the class id
// in hex go before ".uml"; long names are cut to what the file system holds.
std::filesystem::path UmlViewFilePath(const std::filesystem::path& folder, const std::u16string& caption,
                                      std::uint64_t classId, bool twoBuilds, bool build1,
                                      const std::u16string& buildName);

// Writes the record (its path field set to `path`); throws
// std::filesystem::filesystem_error when the file cannot be made.
void WriteUmlViewFile(const std::filesystem::path& path, std::int32_t twoBuilds, std::int32_t build1,
                      std::uint64_t classId);

struct RestoredUmlView {
    std::int32_t twoBuilds = 0;
    std::int32_t build1 = 1;
    std::uint64_t classId = 0;
    std::filesystem::path path;  // the copy in the work folder
};

// Empties the work folder of view files and copies the workspace's in,
// returning the views to open. In comparison mode a name ending in
// "(Src).uml" or "(Dst).uml" gets the build name; only the copy is renamed,
// the project folder stays as saved.
std::vector<RestoredUmlView> RestoreUmlViews(const std::filesystem::path& tempFolder,
                                             const std::filesystem::path& workspace, bool compareMode,
                                             const std::u16string& buildName1, const std::u16string& buildName2);

// Mirrors the work folder's view files into the workspace: each copy is
// written whole or not at all, then the workspace files without a current
// counterpart are removed. The failures, one text each; a failed copy leaves
// the saved file as it was.
std::vector<std::string> StoreUmlViews(const std::filesystem::path& tempFolder, const std::filesystem::path& workspace);
