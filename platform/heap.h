// The heap for bulk work: large steps, backed by huge pages where the system
// offers them on request (transparent huge pages in "madvise" or "always"
// mode). A first touch of a page costs far more than the work done in it on
// some virtual machines; one huge page stands for 512 of those touches.
#pragma once

#include <cstddef>

namespace platform {

// Prepares the calling thread's heap before it fills: the heap grows in
// steps of kBulkHeapStep, and what it holds from here on may be backed by
// huge pages. Safe to call often; does nothing where the allocator or the
// system does not allow it. Only memory use changes, never what is stored.
void PrepareHeapForBulkWork();

constexpr std::size_t kBulkHeapStep = std::size_t{32} << 20;

}  // namespace platform
