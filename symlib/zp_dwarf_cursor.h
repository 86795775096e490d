// The one way the DWARF readers take bytes from a section: the bounded
// cursor of the platform layer, with the unit's address size, offset size and
// byte order, so that no decoder keeps its own pointer arithmetic. Offsets
// are those of the section the cursor was made on; a short read leaves the
// cursor in error, later reads give 0, and the caller checks once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/archive.h"

class ZpDwarfCursor {
public:
    ZpDwarfCursor() = default;
    // The first size bytes of a section, read from offset 0.
    ZpDwarfCursor(const uint8_t* data, size_t size, bool bigEndian, uint8_t addrSize = 4, uint8_t offsetSize = 4)
        : c_(data, size), data_(data), be_(bigEndian), addrSize_(addrSize), offsetSize_(offsetSize) {}

    // The same bytes cut at end (never beyond this cursor's end), at the same
    // position: a position past end leaves the new cursor in error.
    ZpDwarfCursor Until(size_t end) const {
        ZpDwarfCursor out(data_, end < c_.size() ? end : c_.size(), be_, addrSize_, offsetSize_);
        if (!c_.ok()) out.Fail();
        else out.Seek(c_.offset());
        return out;
    }
    // A cursor at offset of the same bytes.
    ZpDwarfCursor At(size_t offset) const {
        ZpDwarfCursor out = *this;
        out.c_ = platform::ByteCursor(data_, c_.size());
        out.Seek(offset);
        return out;
    }

    bool ok() const { return c_.ok(); }
    size_t offset() const { return c_.offset(); }
    size_t size() const { return c_.size(); }
    size_t remaining() const { return c_.remaining(); }
    bool Has(size_t count) const { return c_.remaining() >= count; }
    bool AtEnd() const { return c_.AtEnd(); }
    void Fail() { c_.Fail(); }
    bool Seek(size_t offset) { return c_.Seek(offset); }
    bool Skip(size_t count) { return c_.Skip(count); }

    bool bigEndian() const { return be_; }
    uint8_t addrSize() const { return addrSize_; }
    uint8_t offsetSize() const { return offsetSize_; }
    void SetAddrSize(uint8_t size) { addrSize_ = size; }
    void SetOffsetSize(uint8_t size) { offsetSize_ = size; }

    uint8_t U8() { return c_.U8(); }
    uint16_t U16() { return c_.U16(be_); }
    uint32_t U32() { return c_.U32(be_); }
    uint64_t U64() { return c_.U64(be_); }
    // 1, 2, 4 or 8 bytes; another width is an error.
    uint64_t UN(unsigned width) { return c_.UN(width, be_); }
    uint64_t Addr() { return c_.UN(addrSize_, be_); }
    uint64_t Offset() { return c_.UN(offsetSize_, be_); }
    uint64_t ULEB128() { return c_.ULEB128(); }
    int64_t SLEB128() { return c_.SLEB128(); }
    // The next count bytes in place (null and an error when fewer are left):
    // blocks and texts keep pointing into the section.
    const uint8_t* Block(size_t count) {
        const std::string_view b = c_.Bytes(count);
        return c_.ok() ? reinterpret_cast<const uint8_t*>(b.data()) : nullptr;
    }
    // A NUL-terminated text in place, its NUL consumed; none before the end
    // is an error (null).
    const char* CString() {
        const std::string_view s = c_.CString();
        return c_.ok() ? s.data() : nullptr;
    }
    // The next byte without taking it; 0 at the end.
    uint8_t Peek() const {
        platform::ByteCursor p = c_;
        return p.U8();
    }

private:
    platform::ByteCursor c_;
    const uint8_t* data_ = nullptr;
    bool be_ = false;
    uint8_t addrSize_ = 4;
    uint8_t offsetSize_ = 4;
};

// LEB128 numbers through the cursor; bytes (when given) receives the count
// taken. A number running past the end leaves the cursor in error.
inline uint64_t read_uleb128(ZpDwarfCursor& c, uint32_t* bytes = nullptr) {
    const size_t from = c.offset();
    const uint64_t v = c.ULEB128();
    if (bytes) *bytes = static_cast<uint32_t>(c.offset() - from);
    return v;
}
inline int64_t read_sleb128(ZpDwarfCursor& c, uint32_t* bytes = nullptr) {
    const size_t from = c.offset();
    const int64_t v = c.SLEB128();
    if (bytes) *bytes = static_cast<uint32_t>(c.offset() - from);
    return v;
}
