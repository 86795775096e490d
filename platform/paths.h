// Path texts. Names read from object files may come from Windows and carry
// "\" as separator, so splitting accepts both; we always join with "/".
#pragma once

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

// A name that one folder entry can hold: NUL and "/" become "_", "." and
// ".." become "_", and it is cut to NAME_MAX bytes on a character boundary.
std::string SafeFileName(std::string_view name);

}  // namespace platform
