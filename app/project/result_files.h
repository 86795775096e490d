// The analysis results kept in the project folder, so that opening a project
// runs no SourceScan: "FuncDiffInfo.dat" (the function-difference table),
// "SourceScanList.dat" (the source list, without local paths) and
// "SourceScanListIndex.dat" (the file selection's committed choice). Flat
// little-endian records, no header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class FunctionDifferenceTable;
struct SourceListEntry;

inline constexpr char kFuncDiffInfoFile[] = "FuncDiffInfo.dat";
inline constexpr char kSourceScanListFile[] = "SourceScanList.dat";
inline constexpr char kSourceScanListIndexFile[] = "SourceScanListIndex.dat";

// The three files' bytes.
std::string EncodeDiffTable(const FunctionDifferenceTable& table);
std::string EncodeSourceList(const std::vector<SourceListEntry>& list);
std::string EncodeChoice(const std::vector<std::uint64_t>& choice);
// An incomplete last record is ignored; a repeated build-1 id keeps the first.
FunctionDifferenceTable DecodeDiffTable(std::string_view bytes);
std::vector<SourceListEntry> DecodeSourceList(std::string_view bytes);
std::vector<std::uint64_t> DecodeChoice(std::string_view bytes);

// Writes the three files in turn, each whole or not at all; raises
// std::filesystem::filesystem_error naming the file that failed (the ones
// before it are written).
void WriteResultFiles(const std::filesystem::path& folder, const FunctionDifferenceTable& table,
                     const std::vector<SourceListEntry>& list, const std::vector<std::uint64_t>& choice);
// Empties the table, then reads the files in turn; false at the first that
// cannot be read, whose data and the later ones' keep their contents.
bool ReadResultFiles(const std::filesystem::path& folder, FunctionDifferenceTable& table,
                     std::vector<SourceListEntry>& list, std::vector<std::uint64_t>& choice);
