// Growable arrays of fixed-size records kept in memory-mapped scratch files,
// so that the large tables of a tree-list stay off the process heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string>

namespace treelist {

// What an array throws when it cannot give memory; callers turn it into
// their failure values.
struct MemoryException : std::bad_alloc {
    const char* what() const noexcept override { return "MemoryException"; }
};

// Option reader (group, item, sub-item) → value text; empty when absent.
using OptionReader = std::function<std::string(int group, int item, int subItem)>;
void SetOptionReader(OptionReader reader);

// The per-process work folder (the platform layer's private 0700 folder),
// ending in "/"; empty when it cannot be made.
std::string ProcessWorkFolder();
// Tests: use another folder as the work folder (empty restores the default).
void SetProcessWorkFolderForTest(const std::string& folder);

// Tests: counter behind the file names (default: CLOCK_MONOTONIC in ns).
void SetNameCounterForTest(std::function<long long()> counter);
// Tests: called before every mapping with the label and the new capacity;
// returning true makes the mapping fail as if memory ran out.
void SetMapFailureForTest(std::function<bool(const std::string& label, size_t capacity)> hook);

// While one is alive, the arrays deleted on any thread hand their mapping,
// file and name to one worker, which unmaps, closes and unlinks them beside
// the teardown that deletes them; its end waits until all are gone. Without
// a worker the deletions run where they are asked for.
class ScratchReleaseBeside {
public:
    ScratchReleaseBeside();
    ~ScratchReleaseBeside();
    ScratchReleaseBeside(const ScratchReleaseBeside&) = delete;
    ScratchReleaseBeside& operator=(const ScratchReleaseBeside&) = delete;
};
// Returns once every scratch file handed to the worker is gone (at once
// when none is waiting): before the folder holding them is removed.
void WaitForScratchRelease();

// Replaces the characters that file names cannot hold; the backslash stays.
void ReplaceInvalidFileNameChars(std::u16string& text);

class MemMappedFile {
public:
    MemMappedFile(size_t typeSize, const char* label);
    ~MemMappedFile();
    MemMappedFile(const MemMappedFile&) = delete;
    MemMappedFile& operator=(const MemMappedFile&) = delete;

    // Makes the array hold the record; throws MemoryException after
    // deleting the file on any failure.
    bool CreateMemMappedFile(size_t record, bool grow);
    // Address of the record, growing first when needed. May throw.
    void* AtRaw(size_t record);
    // True when the capacity is at least count, else maps count + 1 records.
    bool Reserve(size_t count);
    // Reserve, then records [first, capacity) read as zero. Only what the
    // file held before is written: the bytes a growth adds are zero already,
    // and touching them would fault in every page of a large reservation.
    bool ReserveZeroed(size_t count, size_t first);
    void DeleteMemMappedFile();
    // msync + madvise over the whole view (no-op while unmapped).
    void Flush();
    void FlushRange(size_t firstRecord, size_t count);
    // Flush with the pages going cold only over records [firstRecord,
    // firstRecord + count): a fill's periodic run, whose earlier records went
    // cold at the run before. A walk over the whole view each time made a
    // fill quadratic in its page count.
    void FlushRecent(size_t firstRecord, size_t count);

    size_t Capacity() const { return capacity_; }
    size_t RecordSize() const { return typeSize_ + extraBytes_; }
    void SetExtraBytes(uint32_t bytes) { extraBytes_ = bytes; }
    uint32_t ExtraBytes() const { return extraBytes_; }
    const std::string& Path() const { return path_; }
    const char* Label() const { return label_; }
    bool Mapped() const { return view_ != nullptr; }
    void* Base() const { return view_; }

private:
    void Unmap();
    void CreateFileExclusive();

    size_t typeSize_;
    const char* label_;
    int fd_ = -1;
    std::string path_;
    std::string folder_;
    void* view_ = nullptr;
    size_t mapSize_ = 0;
    size_t capacity_ = 0;
    uint32_t extraBytes_ = 0;
};

// Labels of the record types, as the scratch-file names spell them.
template <class T> struct MemMapLabel;

template <class T>
class MemMappedArray : public MemMappedFile {
public:
    MemMappedArray() : MemMappedFile(sizeof(T), MemMapLabel<T>::value) {}
    T* At(size_t record) { return static_cast<T*>(AtRaw(record)); }
};

template <> struct MemMapLabel<uint32_t> { static constexpr const char* value = "unsignedint"; };

}  // namespace treelist
