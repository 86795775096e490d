// The metadata listing's printers (standard output, gated by G_trace).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace CSharp {

struct MetaHeap;

bool TraceOn(uint32_t bits);
// Bit 0: the trace of the member, source-file and IL scans.
inline bool Traced() { return TraceOn(0x1); }
void DumpClrHeader(const uint8_t* header72);
void DumpMetadataRoot(uint32_t signature, uint32_t major, uint32_t minor, uint32_t length, const std::string& version);
void DumpStorageHeader(uint32_t flags, uint32_t streams);
void DumpStreamHeader(uint32_t offset, uint32_t size, std::string_view name);
// String, blob, user-string and GUID heaps; the last two only with a blob heap.
void DumpHeaps(const MetaHeap* strings, const MetaHeap* blobs, const MetaHeap* userStrings, const MetaHeap* guids);
void DumpBlobEntry(uint32_t offset, const uint8_t* bytes, uint32_t length);
// The table stream's header lines and its row counts (tables 0 to lastTable).
void DumpTableStreamHeader(uint32_t reserved0, uint32_t major, uint32_t minor, uint32_t heapSizes, uint32_t reserved1,
                           uint64_t valid, uint64_t sorted, const uint32_t* rows, uint32_t lastTable);
void DumpRowCounts(uint64_t valid, const uint32_t* rows, uint32_t lastTable);

}  // namespace CSharp
