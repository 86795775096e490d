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
// The whole text read as an unsigned hexadecimal number the way strtoull
// reads it (leading blanks, a sign and a "0x" before digits allowed), with
// at least one digit and nothing after them; no value beyond 64 bits. The
// value is written only on success.
bool ReadWholeHex(std::string_view text, uint64_t& value);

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

class CZpProgram;
namespace platform {
class ArchiveWriter;
class ArchiveReader;
}  // namespace platform

// An object that stores and loads itself through a framework archive.
class ZpArchiveObject {
public:
    virtual ~ZpArchiveObject() = default;
    virtual void Store(platform::ArchiveWriter& w) const = 0;
    // May throw platform::ArchiveException for a short or damaged file.
    virtual void Load(platform::ArchiveReader& r) = 0;
};

// Creates or truncates the file and stores the object; a file that cannot
// be created gets nothing and nothing is reported.
void SaveObjectToFile(const std::string& path, const ZpArchiveObject& object);
// Loads the object from the file; when the file cannot be opened the object
// stays as it is and nothing is reported.
void LoadObjectFromFile(const std::string& path, ZpArchiveObject& object);
// The program's object-file path, full and without build tag, as UTF-8.
std::string GetObjectPathA(const CZpProgram& program);
