/*
 * Stores the function difference table, the source list and the committed choice as three
 * headerless little-endian files in one folder, and reads them back. Saving encodes each value to
 * bytes and hands them to a common write helper. Loading takes the files in the same order: each
 * is read whole, stripped of values out of range, then decoded, and the first one that cannot be
 * read ends the load. The decoders check no values themselves, so the stripping has to come before
 * them.
 */
#include "project/result_files.h"

#include "platform/archive.h"
#include "platform/atomic_file.h"
#include "project/analyze_file_select_dlg.h"
#include "project/damaged_files.h"
#include "project/function_diff_manager.h"

#include <system_error>

namespace {

// Low byte first: 0x0102 with width 2 gives 02 01. Bytes above the width are cut off, and the
// width may be at most 8, as a shift by 64 is undefined.
void PutLEWidth(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Whole 17-byte records: a shorter tail is ignored.
template <class F>
void ForEachRecord(std::string_view bytes, F&& f) {
    platform::ByteCursor cursor(bytes);
    // 17 is two 8-byte values and one byte, so 40 bytes give two records and 6 bytes are left
    // over.
    while (cursor.remaining() >= 17) {
        // Read into locals, one statement each: as arguments of f the three reads would have no
        // fixed order and the fields could be swapped.
        const std::uint64_t a = cursor.U64LE();
        const std::uint64_t b = cursor.U64LE();
        const std::uint8_t c = cursor.U8();
        f(a, b, c);
    }
}

// False when the file is missing or cannot be read; nothing is changed then.
// A file of whole records is as a save wrote it; a cut one is reported
// (its whole records are still read).
bool ReadIfPresent(const std::filesystem::path& path, std::string& bytes, std::size_t record) {
    std::error_code ec;
    // With the error code a failed look-up does not throw; a missing file is false without a
    // report.
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    try {
        bytes = platform::ReadFileWhole(path);
    } catch (const std::filesystem::filesystem_error& e) {
        ReportDamagedProjectFile(QString::fromStdString(path.string()), QString::fromUtf8(e.what()));
        return false;
    }
    // An empty file passes (0 % 17 is 0) and decodes to an empty result; 35 bytes leave 1 over and
    // are reported.
    if (bytes.size() % record)
        ReportDamagedProjectFile(QString::fromStdString(path.string()),
                                 QStringLiteral("%1 bytes are no whole number of %2-byte records").arg(bytes.size()).arg(record));
    return true;
}

// A node id's top byte names one of the five node maps; no id reaches 2^60.
bool IsNodeId(std::uint64_t id) { return (id >> 56) <= 4; }

// Whole records a save could not have written (ids that name no node, a flag
// or build past 1) are reported and dropped: the file has no checksum, and
// these are what random bytes or a flipped high byte give.
void DropForeignRecords(const std::filesystem::path& path, std::string& bytes, bool bothNodeIds) {
    std::string kept;
    std::size_t bad = 0, first = 0;
    for (std::size_t at = 0; at + 17 <= bytes.size(); at += 17) {
        platform::ByteCursor cursor(std::string_view(bytes).substr(at, 17));
        const std::uint64_t a = cursor.U64LE();
        const std::uint64_t b = cursor.U64LE();
        const std::uint8_t flag = cursor.U8();
        // In the source list the second value is a name identifier, so its range is not tested
        // there.
        if (IsNodeId(a) && (!bothNodeIds || IsNodeId(b)) && flag <= 1) {
            kept.append(bytes, at, 17);
            continue;
        }
        // The record number counts from 0: a first bad record at byte 34 is reported as 2.
        if (bad++ == 0) first = at / 17;
    }
    if (!bad) return;
    ReportDamagedProjectFile(QString::fromStdString(path.string()),
                             QStringLiteral("%1 of its records hold values no save writes, the first record %2")
                                 .arg(bad)
                                 .arg(first));
    // Replaces the whole buffer, so a cut tail goes together with the bad records.
    bytes = kept;
}

// The committed choice is positions among the narrowing's candidates, in
// ascending order, each once.
void DropForeignChoice(const std::filesystem::path& path, std::string& bytes) {
    const std::vector<std::uint64_t> values = DecodeChoice(bytes);
    std::string kept;
    bool bad = false;
    std::uint64_t last = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Compared with the last value kept, not the last one read: of 3, 7, 5, 9 only the 5 is
        // dropped. The test on i lets a choice begin with position 0.
        if (values[i] > 0xFFFFFFFFu || (i > 0 && values[i] <= last)) {
            if (!bad)
                ReportDamagedProjectFile(QString::fromStdString(path.string()),
                                         QStringLiteral("value %1 (%2) is no position a save writes").arg(i).arg(values[i]));
            bad = true;
            continue;
        }
        last = values[i];
        PutLEWidth(kept, values[i], 8);
    }
    if (bad) bytes = kept;
}

// The damaged file is dealt with first, because the write then replaces what is at the path.
void WriteKeepingDamaged(const std::filesystem::path& path, const std::string& bytes) {
    KeepDamagedProjectFile(QString::fromStdString(path.string()));
    platform::WriteFileAtomicIfChanged(path, bytes);
}

}  // namespace

// Field order and widths must match ForEachRecord; three entries give 51 bytes.
std::string EncodeDiffTable(const FunctionDifferenceTable& table) {
    std::string out;
    for (const FunctionDifferenceEntry& e : table.Entries()) {
        PutLEWidth(out, e.id1, 8);
        PutLEWidth(out, e.id2, 8);
        PutLEWidth(out, e.flag, 1);
    }
    return out;
}

std::string EncodeSourceList(const std::vector<SourceListEntry>& list) {
    std::string out;
    for (const SourceListEntry& e : list) {
        PutLEWidth(out, e.sourceNodeId, 8);
        PutLEWidth(out, e.sourceNameId, 8);
        PutLEWidth(out, e.build, 1);
    }
    return out;
}

// No count is stored: the number of values follows from the file's size.
std::string EncodeChoice(const std::vector<std::uint64_t>& choice) {
    std::string out;
    for (std::uint64_t v : choice) PutLEWidth(out, v, 8);
    return out;
}

FunctionDifferenceTable DecodeDiffTable(std::string_view bytes) {
    FunctionDifferenceTable table;
    ForEachRecord(bytes, [&](std::uint64_t id1, std::uint64_t id2, std::uint8_t flag) {
        table.Insert({id1, id2, flag});
    });
    return table;
}

std::vector<SourceListEntry> DecodeSourceList(std::string_view bytes) {
    std::vector<SourceListEntry> list;
    ForEachRecord(bytes, [&](std::uint64_t node, std::uint64_t name, std::uint8_t build) {
        SourceListEntry e;
        e.sourceNodeId = node;
        e.sourceNameId = name;
        e.build = build;
        list.push_back(std::move(e));
    });
    return list;
}

// A tail under 8 bytes is ignored, so 20 bytes give two values. DropForeignChoice decodes through
// this too.
std::vector<std::uint64_t> DecodeChoice(std::string_view bytes) {
    std::vector<std::uint64_t> choice;
    platform::ByteCursor cursor(bytes);
    while (cursor.remaining() >= 8) choice.push_back(cursor.U64LE());
    return choice;
}

// Empty values are written as well, since ReadResultFiles returns false when one of the three
// files is missing.
void WriteResultFiles(const std::filesystem::path& folder, const FunctionDifferenceTable& table,
                     const std::vector<SourceListEntry>& list, const std::vector<std::uint64_t>& choice) {
    WriteKeepingDamaged(folder / kFuncDiffInfoFile, EncodeDiffTable(table));
    WriteKeepingDamaged(folder / kSourceScanListFile, EncodeSourceList(list));
    WriteKeepingDamaged(folder / kSourceScanListIndexFile, EncodeChoice(choice));
}

// On false, what was read so far stays: the table is emptied at the start, while the list and the
// choice keep the caller's values until their own file has been read.
bool ReadResultFiles(const std::filesystem::path& folder, FunctionDifferenceTable& table,
                     std::vector<SourceListEntry>& list, std::vector<std::uint64_t>& choice) {
    table.clear();
    std::string bytes;
    if (!ReadIfPresent(folder / kFuncDiffInfoFile, bytes, 17)) return false;
    DropForeignRecords(folder / kFuncDiffInfoFile, bytes, true);
    table = DecodeDiffTable(bytes);
    if (!ReadIfPresent(folder / kSourceScanListFile, bytes, 17)) return false;
    DropForeignRecords(folder / kSourceScanListFile, bytes, false);
    list = DecodeSourceList(bytes);
    if (!ReadIfPresent(folder / kSourceScanListIndexFile, bytes, 8)) return false;
    DropForeignChoice(folder / kSourceScanListIndexFile, bytes);
    choice = DecodeChoice(bytes);
    return true;
}

bool FunctionDiffManager::SaveResultFiles(const std::string& folder) {
    WriteResultFiles(folder, Table(), SourceList(), TheAnalyzeFileSelection().committed);
    return true;
}

// The list and the choice are filled in place, the table through a local. ReplaceTable runs even
// after a failed read, so a missing first file leaves an empty table, not the previous one.
bool FunctionDiffManager::LoadResultFiles(const std::string& folder) {
    FunctionDifferenceTable table;
    const bool read = ReadResultFiles(folder, table, SourceList(), TheAnalyzeFileSelection().committed);
    ReplaceTable(std::move(table));
    return read;
}
