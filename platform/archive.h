// Bytes read from outside and the framework archive's binary layouts.
//
// ByteCursor is the one bounds-checked reader for every byte that comes from a
// file: each read checks the end; a failed read puts the cursor in error, later
// reads return 0, and the caller checks once. ArchiveReader/ArchiveWriter add
// the framework archive's count encoding and little-endian fields; a reader
// throws ArchiveException where the archive would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ByteCursor {
public:
    ByteCursor() = default;
    ByteCursor(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    explicit ByteCursor(std::string_view bytes) : ByteCursor(bytes.data(), bytes.size()) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    size_t offset() const { return pos_; }
    size_t size() const { return size_; }
    size_t remaining() const { return ok_ ? size_ - pos_ : 0; }
    bool AtEnd() const { return !ok_ || pos_ == size_; }
    // Puts the cursor in error (for a value the caller finds invalid).
    void Fail() { ok_ = false; }

    // Moves to an absolute offset; past the end is an error.
    bool Seek(size_t offset) {
        if (!ok_ || offset > size_) {
            ok_ = false;
            return false;
        }
        pos_ = offset;
        return true;
    }
    bool Skip(size_t count) {
        Take(count);
        return ok_;
    }

    uint8_t U8() {
        const uint8_t* p = Take(1);
        return p ? *p : 0;
    }
    uint16_t U16(bool bigEndian = false) { return static_cast<uint16_t>(UN(2, bigEndian)); }
    uint32_t U32(bool bigEndian = false) { return static_cast<uint32_t>(UN(4, bigEndian)); }
    uint64_t U64(bool bigEndian = false) { return UN(8, bigEndian); }
    uint16_t U16LE() { return U16(false); }
    uint32_t U32LE() { return U32(false); }
    uint64_t U64LE() { return U64(false); }
    // Unsigned value of 1, 2, 4 or 8 bytes; other widths are an error.
    uint64_t UN(unsigned width, bool bigEndian = false) {
        if (width != 1 && width != 2 && width != 4 && width != 8) {
            ok_ = false;
            return 0;
        }
        const uint8_t* p = Take(width);
        if (!p) return 0;
        uint64_t v = 0;
        for (unsigned i = 0; i < width; ++i) {
            unsigned shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
            v |= static_cast<uint64_t>(p[i]) << shift;
        }
        return v;
    }
    uint64_t ULEB128() {
        unsigned shift = 0;
        uint8_t last = 0;
        return LebGroups(shift, last);
    }
    int64_t SLEB128() {
        unsigned shift = 0;
        uint8_t last = 0;
        uint64_t v = LebGroups(shift, last);
        if (ok_ && shift < 64 && (last & 0x40)) v |= ~uint64_t{0} << shift;
        return static_cast<int64_t>(v);
    }

    // The next count bytes (an empty view and an error when fewer are left).
    std::string_view Bytes(size_t count) {
        const uint8_t* p = Take(count);
        if (!p) return {};
        return {reinterpret_cast<const char*>(p), count};
    }
    bool CopyTo(void* out, size_t count);
    // Text up to a NUL, which is consumed; no NUL before the end is an error.
    std::string_view CString();

private:
    // Inline: the DWARF and metadata readers take a byte at a time.
    const uint8_t* Take(size_t count) {
        if (!ok_ || count > size_ - pos_) {
            ok_ = false;
            return nullptr;
        }
        const uint8_t* p = data_ + pos_;
        pos_ += count;
        return p;
    }

    // The 7-bit groups of a LEB128 number, low first; 0 when it runs past
    // the end. shift and last tell where the sign bit of the last group is.
    uint64_t LebGroups(unsigned& shift, uint8_t& last) {
        uint64_t v = 0;
        for (;;) {
            const uint8_t* p = Take(1);
            if (!p) return 0;
            last = *p;
            if (shift < 64) v |= static_cast<uint64_t>(last & 0x7F) << shift;
            shift += 7;
            if (!(last & 0x80)) return v;
        }
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool ok_ = true;
};

// The framework archive's failure; cause as the archive reports it.
class ArchiveException : public std::runtime_error {
public:
    enum Cause { kEndOfFile = 3, kBadCount = 5, kWriteFailed = 8 };
    explicit ArchiveException(Cause cause);
    Cause cause() const { return cause_; }

private:
    Cause cause_;
};

// Appends archive fields to a byte buffer.
class ArchiveWriter {
public:
    void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
    // Tables of millions of fields are written through these: one append each.
    void U16(uint16_t v) { Put(v, 2); }
    void U32(uint32_t v) { Put(v, 4); }
    void U64(uint64_t v) { Put(v, 8); }
    // Room for bytes more, when the caller knows the size ahead.
    void Reserve(size_t bytes) { out_.reserve(out_.size() + bytes); }
    void Bytes(std::string_view bytes) { out_.append(bytes); }
    // 16-bit count; 0xFFFF then a 32-bit count; 0xFFFFFFFF then a 64-bit count.
    void WriteCount(uint64_t count);

    const std::string& bytes() const { return out_; }
    // Writes the buffer to a file, truncating it; false when it cannot be written.
    bool SaveTo(const std::string& path) const;
    // Appends the buffer to an open file and empties it, keeping its room, so
    // a large table goes out in pieces; false when it cannot be written.
    bool WriteTo(std::FILE* f);

private:
    void Put(uint64_t v, unsigned width) {
        char b[8];
        for (unsigned i = 0; i < width; ++i) b[i] = static_cast<char>(v >> (8 * i));
        out_.append(b, width);
    }
    std::string out_;
};

// Reads archive fields; throws ArchiveException at the end of the bytes.
class ArchiveReader {
public:
    explicit ArchiveReader(std::string_view bytes) : cur_(bytes) {}

    uint8_t U8() { return Check(cur_.U8()); }
    uint16_t U16() { return Check(cur_.U16LE()); }
    uint32_t U32() { return Check(cur_.U32LE()); }
    uint64_t U64() { return Check(cur_.U64LE()); }
    std::string_view Bytes(size_t count) { return Check(cur_.Bytes(count)); }
    uint64_t ReadCount();
    // A count of records of elementSize bytes each, refused (kBadCount) when the
    // bytes left cannot hold that many, so no caller allocates for a lie.
    uint64_t ReadCount(size_t elementSize);

    size_t remaining() const { return cur_.remaining(); }
    ByteCursor& cursor() { return cur_; }

private:
    template <class T>
    T Check(T v) {
        if (!cur_.ok()) throw ArchiveException(ArchiveException::kEndOfFile);
        return v;
    }
    ByteCursor cur_;
};

// The whole file into bytes; false when it cannot be opened or read.
bool LoadFileBytes(const std::string& path, std::string& out);

}  // namespace platform
