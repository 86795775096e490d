// Path texts. Names read from object files may come from Windows and carry
// "\" as separator, so splitting accepts both; we always join with "/".
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The running program's file and folder, from /proc/self/exe; empty when unknown.
std::filesystem::path ProgramPath();
std::filesystem::path ProgramFolder();

inline bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

// The non-empty parts between separators: "C:\src\a.c" gives "C:", "src", "a.c".
std::vector<std::string> SplitPath(std::string_view text);

// The part after the last separator ("a.c" of "src\a.c"); all of it when there is none.
std::string FileNamePart(std::string_view text);
// The part before the last separator, without it ("src" of "src\a.c"); empty when there is none.
std::string FolderPart(std::string_view text);

// Joins with one "/" between the parts.
std::string JoinPath(std::string_view folder, std::string_view name);

// One file or folder name made from an outside text (UTF-8): "/", "\", NUL,
// control characters and invalid UTF-8 become "_", "", "." and ".." become
// "_", and the name is cut to 255 bytes on a character boundary. A name that
// had to change ends in "~" and 8 hex digits of a hash of the whole text, so
// different texts ("a/b", "a_b") never meet in one name.
std::string SafeFileName(std::string_view text);
// The same for a name that ends in an extension (kept whole, not checked):
// the text is cut so that the name with its extension fits.
std::string SafeFileName(std::string_view text, std::string_view extension);

// The longest file name (one path component, in bytes) that the file systems
// we run on take.
inline constexpr size_t kFileNameMax = 255;
// The longest start of a UTF-8 text that takes at most `room` bytes without
// splitting a character.
std::string_view CutToBytes(std::string_view text, size_t room);

// The 32-bit FNV-1a hash of the text: the suffix SafeFileName adds.
uint32_t Fnv1a(std::string_view text);

}  // namespace platform
