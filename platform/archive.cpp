/*
 * Moves binary data between memory and files: bounded reads from a byte buffer, counts whose
 * encoding widens with their value, and whole-file saving and loading. ReadCount undoes
 * WriteCount, so the two must change together. Loading can be redirected for the current thread by
 * a file source, which then replaces disk access entirely.
 */
#include "platform/archive.h"
#include "platform/file_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace platform {

bool ByteCursor::CopyTo(void* out, size_t count) {
    const uint8_t* p = Take(count);
    if (!p) return false;
    if (count) std::memcpy(out, p, count);
    return true;
}

// The view points into the cursor's data and is valid only as long as that data. An empty string
// and a missing terminator both return an empty view; ok_ tells them apart.
std::string_view ByteCursor::CString() {
    if (!ok_) return {};
    const void* nul = std::memchr(data_ + pos_, 0, size_ - pos_);
    if (!nul) {
        ok_ = false;
        return {};
    }
    size_t len = static_cast<const uint8_t*>(nul) - (data_ + pos_);
    std::string_view s(reinterpret_cast<const char*>(data_ + pos_), len);
    pos_ += len + 1;
    return s;
}

namespace {
const char* CauseText(ArchiveException::Cause c) {
    switch (c) {
        case ArchiveException::kEndOfFile: return "archive: unexpected end of file";
        case ArchiveException::kBadCount: return "archive: count larger than the data";
        case ArchiveException::kWriteFailed: return "archive: write failed";
    }
    return "archive: error";
}
}  // namespace

ArchiveException::ArchiveException(Cause cause) : std::runtime_error(CauseText(cause)), cause_(cause) {}

// The highest value of each width announces the next one: 0xFFFE takes 2 bytes, 0xFFFF takes 2 + 4
// and 0xFFFFFFFF takes 2 + 4 + 8.
void ArchiveWriter::WriteCount(uint64_t count) {
    if (count < 0xFFFF) {
        U16(static_cast<uint16_t>(count));
        return;
    }
    U16(0xFFFF);
    if (count < 0xFFFFFFFFu) {
        U32(static_cast<uint32_t>(count));
        return;
    }
    U32(0xFFFFFFFFu);
    U64(count);
}

bool ArchiveWriter::SaveTo(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // errno is left as the failing call set it: the caller names the cause.
    errno = 0;
    bool ok = std::fwrite(out_.data(), 1, out_.size(), f) == out_.size();
    const int writeError = errno;
    // Buffered bytes may reach the disk only here, so a failed close also counts as a failed save.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok && writeError) errno = writeError;
    return ok;
}

bool ArchiveWriter::WriteTo(std::FILE* f) {
    const bool ok = std::fwrite(out_.data(), 1, out_.size(), f) == out_.size();
    out_.clear();
    return ok;
}

uint64_t ArchiveReader::ReadCount() {
    uint64_t n = U16();
    if (n != 0xFFFF) return n;
    n = U32();
    if (n != 0xFFFFFFFFu) return n;
    return U64();
}

uint64_t ArchiveReader::ReadCount(size_t elementSize) {
    uint64_t n = ReadCount();
    // Dividing avoids the overflow that multiplying a huge count could cause. With 10 bytes left
    // and 4-byte elements, 2 passes and 3 throws.
    if (elementSize && n > cur_.remaining() / elementSize) throw ArchiveException(ArchiveException::kBadCount);
    return n;
}

namespace {
thread_local FileSource t_source = nullptr;
}  // namespace

void SetThreadFileSource(FileSource source) { t_source = source; }
FileSource ThreadFileSource() { return t_source; }

bool LoadFileBytes(const std::string& path, std::string& out) {
    if (t_source) return t_source(path, out);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    struct stat st;
    bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        out.assign(static_cast<size_t>(st.st_size), '\0');
        ok = std::fread(out.data(), 1, out.size(), f) == out.size();
    }
    std::fclose(f);
    return ok;
}

}  // namespace platform
