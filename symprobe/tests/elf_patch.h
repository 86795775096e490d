// Copies of the committed ELF fixtures with fields patched by name, for the
// tests that run the built program on damaged files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

// Fields of a little-endian ELF file of either class, by name.
class ElfPatch {
public:
    // The class byte at offset 4 picks the layout: 2 means 64-bit, and everything else, a file
    // shorter than five bytes included, is handled as 32-bit. b_ is declared before is64_, so it
    // already holds the moved bytes when is64_ reads them.
    explicit ElfPatch(std::string bytes) : b_(std::move(bytes)), is64_(b_.size() > 4 && b_[4] == 2) {}
    const std::string& bytes() const { return b_; }

    // The values index the offset tables in SecAt, so their order must match the columns there.
    enum Sec { kName, kType, kFlags, kAddr, kOffset, kSize, kLink, kInfo, kAlign, kEntSize };
    enum Seg { kPType, kPOffset, kPVaddr, kPFileSize, kPMemSize };
    enum Hdr { kPhOff, kPhEntSize, kPhNum, kShStrNdx };

    uint64_t Section(const std::string& name, Sec f) const { return Get(SecAt(Index(name), f), SecWidth(f)); }
    void SetSection(const std::string& name, Sec f, uint64_t v) {
        Put(SecAt(Index(name), f), SecWidth(f), v);
    }
    void SetHeader(Hdr f, uint64_t v) {
        // Indexed by Hdr: kPhNum is 2, so it lies at 44 in a 32-bit file and at 56 in a 64-bit
        // one. Only kPhOff is wider than two bytes.
        static const size_t at32[] = {28, 42, 44, 50}, at64[] = {32, 54, 56, 62};
        Put(is64_ ? at64[f] : at32[f], f == kPhOff ? (is64_ ? 8 : 4) : 2, v);
    }
    // The n-th PT_LOAD.
    void SetLoad(int n, Seg f, uint64_t v) {
        static const size_t at32[] = {0, 4, 8, 16, 20}, at64[] = {0, 8, 16, 32, 40};
        const uint64_t phoff = Get(is64_ ? 32 : 28, is64_ ? 8 : 4);
        const uint64_t size = Get(is64_ ? 54 : 42, 2), count = Get(is64_ ? 56 : 44, 2);
        for (uint64_t i = 0; i < count; ++i) {
            const size_t at = static_cast<size_t>(phoff + i * size);
            // The type test comes first, so n counts down at PT_LOAD entries alone. With n = 1 the
            // first load is passed and the second is patched.
            if (Get(at, 4) != 1 || n-- != 0) continue;
            Put(at + (is64_ ? at64[f] : at32[f]), f == kPType || !is64_ ? 4 : 8, v);
            return;
        }
        ADD_FAILURE() << "no PT_LOAD " << n;
    }

    // Every section's flags without the given bits.
    void ClearFlags(uint64_t bits) {
        const int count = static_cast<int>(Get(is64_ ? 60 : 48, 2));
        for (int i = 0; i < count; ++i)
            Put(SecAt(i, kFlags), SecWidth(kFlags), Get(SecAt(i, kFlags), SecWidth(kFlags)) & ~bits);
    }
    // Bytes of the file, little-endian.
    uint64_t Get(size_t at, int width) const {
        // Read from the top byte down: bytes 34 12 give 0x12, then 0x1234. at() throws
        // std::out_of_range past the end of the file.
        uint64_t v = 0;
        for (int i = width - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b_.at(at + i));
        return v;
    }
    void Put(size_t at, int width, uint64_t v) {
        for (int i = 0; i < width; ++i) b_.at(at + i) = static_cast<char>(v >> (8 * i));
    }

    // The name offset of every symbol of .symtab.
    void SetSymbolNames(uint32_t v) {
        const uint64_t at = Section(".symtab", kOffset), size = Section(".symtab", kSize);
        const uint64_t entry = Section(".symtab", kEntSize);
        // Starts at the second entry because the first is ELF's reserved null symbol. The name
        // offset is the first four bytes of an entry in both classes.
        for (uint64_t o = entry; o + entry <= size; o += entry) Put(static_cast<size_t>(at + o), 4, v);
    }

private:
    int SecWidth(Sec f) const {
        return !is64_ || f == kName || f == kType || f == kLink || f == kInfo ? 4 : 8;
    }
    size_t SecAt(int index, Sec f) const {
        static const size_t at32[] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36},
                            at64[] = {0, 4, 8, 16, 24, 32, 40, 44, 48, 56};
        const uint64_t shoff = Get(is64_ ? 40 : 32, is64_ ? 8 : 4), size = Get(is64_ ? 58 : 46, 2);
        return static_cast<size_t>(shoff + index * size) + (is64_ ? at64[f] : at32[f]);
    }
    int Index(const std::string& name) const {
        const int count = static_cast<int>(Get(is64_ ? 60 : 48, 2));
        const int strndx = static_cast<int>(Get(is64_ ? 62 : 50, 2));
        const uint64_t names = Get(SecAt(strndx, kOffset), SecWidth(kOffset));
        for (int i = 0; i < count; ++i)
            if (std::strcmp(b_.c_str() + names + Get(SecAt(i, kName), 4), name.c_str()) == 0) return i;
        // The failure is recorded without stopping the test, so the caller goes on with header 0.
        ADD_FAILURE() << "no section " << name;
        return 0;
    }

    std::string b_;
    bool is64_;
};
