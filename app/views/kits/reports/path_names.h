// File titles and names cut out of paths that may come from Windows ("\") or
// from here ("/"). Pure text work: nothing touches the file system.
#pragma once

#include <string>
#include <string_view>

// The text after the last "\" (only when there is none, after the last "/"),
// without its last extension; a leading dot is part of the name (".hidden").
std::u16string GetFileTitleFromPath(std::u16string_view path);
std::string GetFileTitleFromPath(std::string_view path);

// The text after the last "\" (only when there is none, after the last "/").
std::u16string GetFileNameFromPath(std::u16string_view path);
std::string GetFileNameFromPath(std::string_view path);
