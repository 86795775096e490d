// The heap for bulk work: large steps, backed by huge pages where the system
// offers them on request (transparent huge pages in "madvise" or "always"
// mode). A first touch of a page costs far more than the work done in it on
// some virtual machines; one huge page stands for 512 of those touches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Below this much input the work touches too few pages for huge pages to
// pay: each 2 MiB page only holds memory the work never fills.
constexpr std::uint64_t kHugePagesFrom = std::uint64_t{16} << 20;

// Prepares the calling thread's heap before it fills: the heap grows in
// steps of kBulkHeapStep, and, for work on an input of kHugePagesFrom bytes
// or more, what it holds from here on may be backed by huge pages. Safe to
// call often; does nothing where the allocator or the system does not allow
// it. Only memory use changes, never what is stored.
void PrepareHeapForBulkWork(std::uint64_t inputBytes = kHugePagesFrom);

constexpr std::size_t kBulkHeapStep = std::size_t{32} << 20;

// The end of the process, once every file is written and closed: the owners
// of the largest structures (the symbol database, the call graph tables)
// then leave their memory to the system instead of freeing it piece by
// piece. Does nothing under the sanitizers, whose leak check needs the whole
// teardown; the tests never call it.
void LeaveHeapToExit();
bool HeapLeftToExit();

// A static object the end of the process may leave to the system: destroyed
// where a static of T would be, unless LeaveHeapToExit was called.
template <class T>
class LeftToExit {
public:
    LeftToExit() : m_object(new T) {}
    ~LeftToExit() {
        if (!HeapLeftToExit()) delete m_object;
    }
    LeftToExit(const LeftToExit&) = delete;
    LeftToExit& operator=(const LeftToExit&) = delete;
    T& operator*() const { return *m_object; }

private:
    T* m_object;
};

}  // namespace platform
