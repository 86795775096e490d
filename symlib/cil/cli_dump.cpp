// The metadata listing on standard output, gated by the trace word: the CLR
// header, the metadata root and its streams, the four heaps and the row
// counts of a table stream. Every line begins with "//" and reads no byte
// outside the structure it lists.
#include "cil/cli_dump.h"

#include "cil/cli_image.h"

#include <cstdio>
#include <cstring>

namespace CSharp {

namespace {

uint32_t U32At(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// UTF-16 code units as UTF-8 ("%ls" of the listing).
std::string Utf8Of(const uint8_t* p, size_t units) {
    std::string out;
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = U16At(p + 2 * i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            const uint32_t low = U16At(p + 2 * (i + 1));
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// An entry length of the blob and user-string heaps; false when the length
// bytes run past the heap.
bool EntryLength(const uint8_t* p, const uint8_t* end, uint32_t& length, uint32_t& used) {
    if (p >= end) return false;
    const uint8_t b = *p;
    if (b >= 0x80 && b <= 0xBF) {
        if (end - p < 2) return false;
        length = (b & 0x3Fu) << 8 | p[1];
        used = 2;
    } else if (b >= 0xC0 && b <= 0xDF) {
        if (end - p < 4) return false;
        length = (b & 0x1Fu) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        used = 4;
    } else {
        length = b;
        used = 1;
    }
    return true;
}

}  // namespace

bool TraceOn(uint32_t bits) { return (G_trace & bits) != 0; }

void DumpClrHeader(const uint8_t* h) {
    if (!h || !TraceOn(0x8000)) return;
    auto u = [&](size_t at) { return static_cast<unsigned long>(U32At(h + at)); };
    std::printf("// CLR_Header Size %08lx, MajorRuntimeVersion %04x, MinorRuntimeVersion %04x, MetaData %08lx %08lx\n",
                u(0), U16At(h + 4), U16At(h + 6), u(8), u(12));
    std::printf("//            Flags %08lx, EntryPointToken %08lx, Resource %08lx %08lx, StrongNameSignature %08lx "
                "%08lx\n",
                u(16), u(20), u(24), u(28), u(32), u(36));
    std::printf("//            CodeManagerTable %08lx %08lx, VTableFixups %08lx %08lx, ExportAddressTableJumps %08lx "
                "%08lx\n",
                u(40), u(44), u(48), u(52), u(56), u(60));
    std::printf("//            ManagedNativeHeader %08lx %08lx \n", u(64), u(68));
}

void DumpMetadataRoot(uint32_t signature, uint32_t major, uint32_t minor, uint32_t length, const std::string& version) {
    if (!TraceOn(0x8000)) return;
    std::printf("// Metadata_Root Signature %08lx, MajorVersion %x, MinorVersion %x, VersionStringLength %x, %s\n",
                static_cast<unsigned long>(signature), major, minor, length, version.c_str());
}

void DumpStorageHeader(uint32_t flags, uint32_t streams) {
    if (TraceOn(0x8000)) std::printf("// Storage_Header Flags %04x, NumberOfStreams %d\n", flags, static_cast<int>(streams));
}

void DumpStreamHeader(uint32_t offset, uint32_t size, std::string_view name) {
    if (TraceOn(0x8000))
        std::printf("// Stream_header Offset %08lx, Size %08lx, %.*s\n", static_cast<unsigned long>(offset),
                    static_cast<unsigned long>(size), static_cast<int>(name.size()), name.data());
}

void DumpBlobEntry(uint32_t offset, const uint8_t* bytes, uint32_t length) {
    std::string line;
    char buf[32];
    std::snprintf(buf, sizeof buf, "//%6lx,%x", static_cast<unsigned long>(offset), length);
    line = buf;
    int digits = 0;
    for (uint32_t l = length; l; l >>= 4) ++digits;
    for (int i = digits; i < 3; ++i) line += ' ';
    line += ':';
    if (length == 0) {
        std::printf("%s<\n", line.c_str());
        return;
    }
    for (uint32_t at = 0; at < length; at += 16) {
        if (at) line = "//          :";
        const uint32_t n = length - at < 16 ? length - at : 16;
        for (uint32_t i = 0; i < 16; ++i) {
            if (i < n) {
                std::snprintf(buf, sizeof buf, "%02x ", bytes[at + i]);
                line += buf;
            } else {
                line += "   ";
            }
            if (i == 7 && n >= 8) line += ' ';
        }
        if (n < 8) line += ' ';
        line += " >";
        for (uint32_t i = 0; i < 16; ++i) {
            const uint8_t ch = i < n ? bytes[at + i] : ' ';
            line += (ch > 0x20 && ch < 0x7F) ? static_cast<char>(ch) : ' ';
        }
        std::printf("%s<\n", line.c_str());
    }
}

void DumpHeaps(const MetaHeap* strings, const MetaHeap* blobs, const MetaHeap* userStrings, const MetaHeap* guids) {
    if (!strings) return;
    if (TraceOn(0x1000) && strings->data) {
        std::printf("//%08lx:String Heap  size %lx\n", static_cast<unsigned long>(strings->offset),
                    static_cast<unsigned long>(strings->size));
        for (uint32_t at = 0; at < strings->size;) {
            const uint8_t* p = strings->data + at;
            const void* nul = std::memchr(p, 0, strings->size - at);
            const size_t len = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : strings->size - at;
            std::printf("//  %08lx: %.*s\n", static_cast<unsigned long>(at), static_cast<int>(len),
                        reinterpret_cast<const char*>(p));
            at += static_cast<uint32_t>(len) + 1;
        }
    }
    if (!blobs) return;
    if (TraceOn(0x1000) && blobs->data) {
        std::printf("//%08lx:Blob Heap  size %lx\n", static_cast<unsigned long>(blobs->offset),
                    static_cast<unsigned long>(blobs->size));
        const uint8_t* end = blobs->data + blobs->size;
        for (uint32_t at = 1; at < blobs->size;) {
            uint32_t length = 0, used = 0;
            if (!EntryLength(blobs->data + at, end, length, used) || length > blobs->size - at - used) break;
            DumpBlobEntry(at, blobs->data + at + used, length);
            at += used + length;
        }
    }
    if (userStrings && TraceOn(0x1000) && userStrings->data) {
        std::printf("//%08lx:US Heap  size %lx\n", static_cast<unsigned long>(userStrings->offset),
                    static_cast<unsigned long>(userStrings->size));
        const uint8_t* end = userStrings->data + userStrings->size;
        for (uint32_t at = 1; at < userStrings->size;) {
            uint32_t length = 0, used = 0;
            if (!EntryLength(userStrings->data + at, end, length, used) || length > userStrings->size - at - used)
                break;
            const size_t units = length >> 1;
            std::printf("//  %08x:(%zd) L\"%s\"\n", at, units, Utf8Of(userStrings->data + at + used, units).c_str());
            at += used + length;
        }
    }
    if (guids && TraceOn(0x1000) && guids->data) {
        std::printf("//%08lx:GUID Heap  size %lx\n", static_cast<unsigned long>(guids->offset),
                    static_cast<unsigned long>(guids->size));
        for (uint32_t at = 0; static_cast<uint64_t>(at) + 16 <= guids->size; at += 16) {
            std::printf("// %6lx:", static_cast<unsigned long>(at));
            for (int i = 0; i < 16; ++i) std::printf("%02x ", guids->data[at + i]);
            std::printf("\n");
        }
    }
}

void DumpTableStreamHeader(uint32_t reserved0, uint32_t major, uint32_t minor, uint32_t heapSizes, uint32_t reserved1,
                           uint64_t valid, uint64_t sorted, const uint32_t* rows, uint32_t lastTable) {
    if (!TraceOn(0x2000 | 0x4000)) return;
    std::printf("// Metadata_table Reserved0 %08lx, MajorVersion %02x, MinorVersion %02x, HeapSizes %02x, Reserved1 "
                "%02x\n",
                static_cast<unsigned long>(reserved0), major, minor, heapSizes, reserved1);
    std::printf("//                Valid %016llx, Sorted %016llx\n", static_cast<unsigned long long>(valid),
                static_cast<unsigned long long>(sorted));
    DumpRowCounts(valid, rows, lastTable);
}

void DumpRowCounts(uint64_t valid, const uint32_t* rows, uint32_t lastTable) {
    if (!TraceOn(0x2000 | 0x4000)) return;
    int n = 0;
    for (uint32_t t = 0; t <= lastTable && t < 64; ++t) {
        if (!(valid & (uint64_t{1} << t))) continue;
        if (n % 6 == 0) std::printf("// ");
        std::printf("b%d:%08lx, ", static_cast<int>(t), static_cast<unsigned long>(rows[t]));
        if (++n % 6 == 0) std::printf("\n");
    }
    std::printf("\n");
}

}  // namespace CSharp
