/*
 * Builds, reads and writes the byte formats behind the relation lists, using strings and paths
 * only. Layout files come from a name and a stub: the name builder keeps different pairs apart,
 * and the stub is written only where no usable file exists. The information file is a packed
 * little-endian stream whose writer and parser must change together, field by field. CSV rows are
 * pulled from a callback and gathered in chunks. Failures reach the caller through result values
 * and `error`, except in the folder helpers, which drop them.
 */
#include "views/relation_lists/relation_list_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "framework/zep_messages.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

// Emits the low sizeof(T) bytes, lowest first, so the format depends on neither host byte order
// nor struct padding. Signed values survive the cast: an int32 of -1 becomes FF FF FF FF.
template <class T> void Put(std::string& out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out += char((std::uint64_t(value) >> (8 * i)) & 0xFF);
}

// Keeps a reference, so the string must outlive the reader.
class Reader {
public:
    explicit Reader(const std::string& bytes) : m_bytes(bytes) {}
    template <class T> bool Get(T& value) {
        // A failed read changes neither `value` nor the position.
        if (Left() < sizeof(T)) return false;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t(std::uint8_t(m_bytes[m_at + i])) << (8 * i);
        m_at += sizeof(T);
        value = T(v);
        return true;
    }
    std::size_t Left() const { return m_bytes.size() - m_at; }

private:
    const std::string& m_bytes;
    std::size_t m_at = 0;
};

bool EndsWith(const std::string& name, const std::string& tail) {
    // The length test comes first because the unsigned subtraction would wrap for a name shorter
    // than the tail.
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// The fields add up to 4 + 8 + 4 + 4 + 4 + 8 = 32 bytes, with the pair key at offset 24.
std::string PairLayoutStub(std::uint64_t pairKey) {
    std::string s;
    Put<std::uint32_t>(s, 0x01090800u);
    Put<std::uint64_t>(s, 8);
    Put<std::uint32_t>(s, 0);  // layout mode
    Put<std::uint32_t>(s, 0);  // nodes
    Put<std::uint32_t>(s, 0);  // edges
    Put<std::uint64_t>(s, pairKey);
    return s;
}

std::string PairLayoutFileName(const std::string& prefix, const std::string& short1, const std::string& short2,
                               const std::string& full1, const std::string& full2, bool unique1, bool unique2,
                               const std::string& extension) {
    std::string stem = prefix + short1 + "-" + short2;
    // Without the hash, "a-b" with "c" and "a" with "b-c" would both give the stem "a-b-c".
    const bool ambiguous = !unique1 || !unique2 || short1.find('-') != std::string::npos ||
                           short2.find('-') != std::string::npos;
    if (ambiguous) {
        char suffix[16];
        // The newline keeps the boundary between the full names in the hash input: "ab" + "c"
        // differs from "a" + "bc". The suffix takes 9 characters and a terminator, within the 16
        // bytes.
        std::snprintf(suffix, sizeof suffix, "~%08x", platform::Fnv1a(full1 + '\n' + full2));
        stem += suffix;
    }
    return platform::SafeFileName(stem, extension);
}

PairFileResult EnsurePairLayoutFile(const std::string& path, bool graphExists, std::uint64_t pairKey, int& error) {
    error = 0;
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 3 && ::access(path.c_str(), R_OK) == 0)
        return PairFileResult::Kept;
    // Opened without truncation: a file of 1 or 2 bytes keeps them when there is no graph. The
    // result is still Written, and a later call finds the file too short again and can add the
    // stub once the graph exists.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno;
        return PairFileResult::Failed;
    }
    PairFileResult result = PairFileResult::Written;
    if (graphExists) {
        const std::string stub = PairLayoutStub(pairKey);
        if (::pwrite(fd, stub.data(), stub.size(), 0) != ssize_t(stub.size())) {
            error = errno ? errno : EIO;
            result = PairFileResult::Failed;
        }
    }
    ::close(fd);
    return result;
}

// An entry takes 77 bytes plus its text units. The path "a.b" has count 4 but stores 5 units, 10
// bytes, so its entry is 87 bytes long.
std::string PairInfoBytes(const std::vector<PairInfoEntry>& entries, bool outgoing) {
    std::string s;
    Put<std::uint32_t>(s, 1);
    Put<std::uint32_t>(s, std::uint32_t(entries.size()));
    Put<std::uint32_t>(s, outgoing ? 1u : 0u);
    Put<std::uint32_t>(s, 0);
    for (const PairInfoEntry& e : entries) {
        Put(s, e.pairKey);
        Put(s, e.graphKey1);
        Put(s, e.graphKey2);
        Put(s, e.nameId1);
        Put(s, e.nameId2);
        Put<std::uint32_t>(s, std::uint32_t(e.path.size() + 1));
        for (char16_t c : e.path) Put<std::uint16_t>(s, c);
        Put<std::uint16_t>(s, 0);
        Put<std::uint16_t>(s, 0);
        Put(s, e.sideFlag);
        Put(s, e.balanceFlag);
        Put(s, e.incoming);
        Put(s, e.inTotal);
        Put(s, e.outTotal);
        Put<std::uint32_t>(s, 0);
        Put<std::uint32_t>(s, 0);
        Put<std::uint64_t>(s, 0);
    }
    return s;
}

// Entries read before a failure stay in the result with `complete` false. The count is never used
// to reserve memory, so an inflated one just ends at the first failed read. Bytes after the last
// entry are ignored.
PairInfoRead ParsePairInfo(const std::string& bytes) {
    PairInfoRead out;
    Reader r(bytes);
    std::uint32_t count = 0, reserved = 0;
    if (!r.Get(out.version) || out.version > 1) return out;
    if (!r.Get(count) || !r.Get(out.modeFlags) || !r.Get(reserved)) return out;
    out.headerRead = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        PairInfoEntry e;
        std::uint32_t n = 0;
        if (!r.Get(e.pairKey) || !r.Get(e.graphKey1) || !r.Get(e.graphKey2) || !r.Get(e.nameId1) ||
            !r.Get(e.nameId2) || !r.Get(n))
            return out;
        // N counts the units and the terminator; one more unit follows.
        if (n == 0 || std::uint64_t(n) + 1 > r.Left() / 2) return out;
        std::u16string path;
        bool ended = false;
        for (std::uint32_t k = 0; k < n + 1; ++k) {
            std::uint16_t unit = 0;
            // Cannot fail, since the check above made sure that all n + 1 units are there.
            r.Get(unit);
            // Ends the text at the terminator's place even if that unit is not zero: with n = 4,
            // only units 0 to 2 can enter the path. An earlier zero ends it sooner, but the loop
            // runs on so that the reader lands on the next field.
            if (k + 1 >= n) ended = true;
            if (unit == 0) ended = true;
            if (!ended) path += char16_t(unit);
        }
        e.path = std::move(path);
        std::uint32_t skip32 = 0;
        std::uint64_t skip64 = 0;
        if (!r.Get(e.sideFlag) || !r.Get(e.balanceFlag) || !r.Get(e.incoming) || !r.Get(e.inTotal) ||
            !r.Get(e.outTotal) || !r.Get(skip32) || !r.Get(skip32) || !r.Get(skip64))
            return out;
        out.entries.push_back(std::move(e));
    }
    out.complete = true;
    return out;
}

std::u16string StoredPairFileName(const std::u16string& path) {
    // Both separators count, whatever the platform: "x\y/a.b" gives "a.b", and a path ending in a
    // separator gives an empty name.
    const std::size_t cut = path.find_last_of(u"\\/");
    std::u16string name = cut == std::u16string::npos ? path : path.substr(cut + 1);
    if (name == u"." || name == u"..") name.clear();
    return name;
}

// Looks at the folder itself, not its subfolders. A folder that cannot be opened gives an empty
// loop.
void DeletePairLayoutFiles(const std::string& folder, const std::string& extension) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (EndsWith(name, extension) && e.is_regular_file(ec)) fs::remove(e.path(), ec);
    }
}

void CopyPairLayoutFiles(const std::string& from, const std::string& to, const std::string& extension) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
        const std::string name = e.path().filename().string();
        if (EndsWith(name, extension) && e.is_regular_file(ec))
            fs::copy_file(e.path(), fs::path(to) / name, fs::copy_options::overwrite_existing, ec);
    }
}

// `nextRow` fills the line without a line end and returns false when there are no more rows.
// `stopped` may be empty; it is asked before each row, so a stop at once still writes the summary.
int WriteRelationCsv(const std::string& path, const std::string& summary,
                     const std::function<bool(std::string& line)>& nextRow, const std::function<bool()>& stopped,
                     int& error) {
    error = 0;
    try {
        // Under its name only once written: a failure keeps what was there, a
        // stop keeps the rows written so far.
        platform::AtomicFile file(path);
        std::string chunk = summary + "\r\n";
        std::string line;
        for (;;) {
            if (stopped && stopped()) {
                file.Write(chunk);
                file.Commit();
                return 2;
            }
            line.clear();
            if (!nextRow(line)) break;
            chunk += line;
            chunk += "\r\n";
            // Flushes at 65536 bytes or more, so a chunk can exceed that by part of one row.
            if (chunk.size() >= (1u << 16)) {
                file.Write(chunk);
                chunk.clear();
            }
        }
        file.Write(chunk);
        file.Commit();
        return 0;
    } catch (const std::filesystem::filesystem_error& e) {
        // A zero code becomes EIO, so a result of -1 always comes with a nonzero `error`.
        error = e.code().value() ? e.code().value() : EIO;
        NoteListWriteError(error);
        return -1;
    }
}
