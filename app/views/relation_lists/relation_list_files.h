// The files of the relation lists without any widget: the pair layout file
// a list hands to the pair views (name and stub), the information file of
// the opened pairs, and the CSV export of the rows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The first 32 bytes of a layout image header, owned by the pair key.
std::string PairLayoutStub(std::uint64_t pairKey);

// The name of a pair's layout file: prefix, short name 1, "-", short name 2
// and the extension. A short name that another node of the list shares, or
// that holds "-", would let two pairs meet in one file: then the stem ends
// in "~" and a hash of both full names. The whole name is a safe file name.
std::string PairLayoutFileName(const std::string& prefix, const std::string& short1, const std::string& short2,
                               const std::string& full1, const std::string& full2, bool unique1, bool unique2,
                               const std::string& extension);

enum class PairFileResult {
    Kept,     // a file of 3 bytes or more was there
    Written,  // created or too short: the stub is at its start (or it stays empty without a graph)
    Failed,   // cannot be created or opened for writing; `error` has errno
};
PairFileResult EnsurePairLayoutFile(const std::string& path, bool graphExists, std::uint64_t pairKey, int& error);

// One opened pair as the information file keeps it.
struct PairInfoEntry {
    std::uint64_t pairKey = 0;
    std::uint64_t graphKey1 = 0, graphKey2 = 0;
    std::uint64_t nameId1 = 0, nameId2 = 0;
    std::u16string path;
    std::int32_t sideFlag = 0, balanceFlag = 0;
    std::uint8_t incoming = 0;
    std::int32_t inTotal = 0, outTotal = 0;
};

// Header 1, count, bit 0 for the outgoing mode, 0; the entries packed, in
// the order given (the callers pass ascending keys).
std::string PairInfoBytes(const std::vector<PairInfoEntry>& entries, bool outgoing);

struct PairInfoRead {
    bool headerRead = false;  // version and header were readable and the version is 0 or 1
    bool complete = false;    // every entry was read
    std::uint32_t version = 0, modeFlags = 0;
    std::vector<PairInfoEntry> entries;  // the complete entries, paths as stored
};
// A bad text count (more units than bytes left) ends the entries there.
PairInfoRead ParsePairInfo(const std::string& bytes);

// The stored path's file name (after the last "\" or "/"); empty when it
// is empty, "." or "..", so that the entry is skipped.
std::u16string StoredPairFileName(const std::u16string& path);

// Deletes the files of `folder` whose names end in `extension`.
void DeletePairLayoutFiles(const std::string& folder, const std::string& extension);
// Copies the files of `from` ending in `extension` into `to`, replacing.
void CopyPairLayoutFiles(const std::string& from, const std::string& to, const std::string& extension);

// The CSV of a list: the summary lines, an empty line, then the rows (each
// given as 8-bit bytes already in the file's code page); CR LF after each.
// 0 complete, 2 stopped before a row (the lines so far stay), -1 the file
// could not be created (`error` has errno).
int WriteRelationCsv(const std::string& path, const std::string& summary,
                     const std::function<bool(std::string& line)>& nextRow, const std::function<bool()>& stopped,
                     int& error);
