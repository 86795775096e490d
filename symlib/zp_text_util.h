// Address texts and the path and symbol text helpers shared by the readers
// and the windows. Texts are 8-bit (UTF-8).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Styles: 1 "#0x1a", 2 "1A", 3 "0000001A", 4 "000000000000001A", other "0x1a". Returns 0.
int FormatAddressText(uint64_t value, std::string& out, int style);
// 0 on success, -20 on failure; the value is written only on success.
// "#" makes hexadecimal the default radix; a last "o"/"h" selects octal or
// hexadecimal; "0x" selects hexadecimal. A value beyond 64 bits fails.
int ParseAddressText(uint64_t& value, const char* text);

// Sort comparator over two unsigned 64-bit values: -1, 0 or 1.
int CompareIds(const void* a, const void* b);
// Compares the file-name parts (after the last "/", "\" or ":"). Mode 2:
// unsigned bytes, -1/0/1; any other mode: case-insensitive.
int CompareFileNames(std::string_view a, std::string_view b, int mode);
// The text before the first "(".
std::string CutAtParenthesis(std::string_view name);
// The part after the last "\" without its extension (a leading dot is not one).
void SplitFileName(std::string_view path, std::string& name, bool lowerCase);
// The part before the last "\" or "/"; empty when there is neither.
void SplitFolderPart(std::string_view path, std::string& folder);
