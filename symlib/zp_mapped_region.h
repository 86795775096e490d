// Read-only mappings of stretches of an object file. A reader keeps the
// pointer for as long as it likes and may let the pages go between steps:
// they are the file's own pages, faulted in again on the next read, not
// copies in the process's memory.
//
// A file cut short while mapped would kill the process with SIGBUS on the
// next read past its new end. The mappings are registered with one process
// handler that puts a page of zeros there instead, so the reader sees a
// damaged file and reports it; a SIGBUS anywhere else is passed on as if the
// handler were not there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zp_map {

struct Region {
    uint8_t* base = nullptr;  // page-aligned start of the mapping
    size_t length = 0;
    const uint8_t* data = nullptr;  // the stretch asked for; nullptr: not mapped
};

// size bytes at offset of the open file; data is nullptr when the stretch
// cannot be mapped (the caller reads it instead).
Region MapReadOnly(int fd, uint64_t offset, uint64_t size);
void Unmap(Region& region);
// Lets the pages go; the next read faults them in from the file again.
void DropPages(const Region& region);
// Reads that fell past the end of a file cut short under its mapping.
uint64_t CutReads();

}  // namespace zp_map
