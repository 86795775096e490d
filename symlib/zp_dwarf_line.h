// Buffered random access to one object file through numbered windows.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zp_dwarf_cursor.h"
#include "zp_mapped_region.h"

struct ZpFileWindow {
    FILE* file = nullptr;
    uint8_t* buffer = nullptr;  // malloc'ed
    uint32_t capacity = 0;
    uint32_t start = 0;     // window-relative offset of the first buffered byte
    uint32_t filled = 0;    // valid bytes from start; 0: nothing buffered
    uint32_t position = 0;  // just behind the last advancing access
    int64_t base = 0;       // file offset of the window's origin
    // A window loaded whole may be the file's own pages: buffer points into
    // the mapping, which is read-only and never reloaded.
    zp_map::Region map;
};

// Every file offset is computed in 64 bits so that base + offset never wraps;
// a stretch that would end past the end of the file is refused instead of
// being allocated.
class CZpBufferedFile {
public:
    explicit CZpBufferedFile(int32_t windows);
    ~CZpBufferedFile();
    CZpBufferedFile(const CZpBufferedFile&) = delete;
    CZpBufferedFile& operator=(const CZpBufferedFile&) = delete;

    int Open(const std::string& path);
    void CloseFile();
    void Release();
    bool IsOpen() const { return m_file != nullptr; }
    uint64_t FileSize() const { return m_fileSize; }

    uint8_t* SetWindow(uint32_t maxBuffer, int64_t base, uint32_t regionSize, int32_t index);
    bool LoadWindow(uint32_t offset, uint32_t minSize, int32_t index);
    bool EnsureRange(uint32_t offset, uint32_t size, int32_t index);
    const uint8_t* GetPtr(uint32_t offset, int32_t index);
    // size bytes at a file offset, past every window and the stream's place,
    // so that any thread may read while another uses the windows.
    bool ReadAt(uint64_t offset, uint32_t size, uint8_t* out) const;
    const uint8_t* GetPtrAndAdvance(uint32_t length, uint32_t offset, int32_t index);
    bool Read(uint32_t length, void* destination, uint64_t offset, int32_t index);
    bool Copy(uint32_t length, void* destination, uint32_t offset, bool throughBuffer, int32_t index);
    // The size bytes at a file offset, all of them, in the window: the
    // file's pages mapped where they can be, else read. nullptr when the
    // file does not hold them.
    const uint8_t* LoadWhole(uint64_t offset, uint32_t size, int32_t index);
    // The size bytes at a file offset as the file's own read-only pages,
    // apart from every window; the caller unmaps them. data is nullptr when
    // the file does not hold them or they cannot be mapped.
    zp_map::Region MapStretch(uint64_t offset, uint64_t size) const;
    // Lets the mapped windows' pages go once a step has read them; a later
    // read of them faults them in from the file again.
    void DropMappedPages();

    // The buffered bytes from offset to the end of the buffered stretch; 0
    // when offset is not buffered.
    uint32_t Available(uint32_t offset, int32_t index) const;
    const ZpFileWindow* Window(int32_t index) const { return Valid(index) ? &m_windows[index] : nullptr; }
    int32_t WindowCount() const { return m_count; }
    uint32_t ChunkSize() const { return m_chunk; }
    void SetChunkSizeForTest(uint32_t chunk) { m_chunk = chunk; }

private:
    bool Valid(int32_t index) const { return index >= 0 && index < m_count; }
    bool Seek(uint64_t fileOffset);
    uint32_t ReadChunks(uint8_t* out, uint32_t length);
    bool Reload(ZpFileWindow& w, uint32_t offset, uint32_t minSize, bool grow);
    static void FreeBuffer(ZpFileWindow& w);
    // Its buffer let go and its fields emptied; the window keeps its file.
    static void ClearWindow(ZpFileWindow& w);

    FILE* m_file = nullptr;
    std::vector<ZpFileWindow> m_windows;
    // The pages may be let go from another thread (the inlined-call rows'
    // thread) while windows are set: a window's mapping changes under it.
    mutable std::mutex m_mapLock;
    int32_t m_count = 0;
    uint32_t m_chunk = 0x400000;
    uint64_t m_fileSize = 0;
};

// A line-program header as read from the line section image.
struct ZpLineHeader {
    uint32_t offset = 0;  // of the unit length field
    uint32_t unitLength = 0;
    uint16_t version = 0;
    uint32_t headerLength = 0;
    uint8_t minInstLength = 1;
    uint8_t maxOpsPerInst = 1;
    uint8_t defaultIsStmt = 1;
    int8_t lineBase = 0;
    uint8_t lineRange = 1;
    uint8_t opcodeBase = 1;
    // Operand counts of the standard opcodes 1 .. opcodeBase - 1.
    std::array<uint8_t, 256> opcodeLengths{};
    // On the line image up to the program end (clamped to the image): tables
    // at the first include directory, program at the first opcode. The
    // address size is the ELF class's, for DW_LNE_set_address.
    ZpDwarfCursor tables;
    ZpDwarfCursor program;
    // The line image the cursors point into, kept while the header lives
    // though the reader lets go of it.
    std::shared_ptr<const uint8_t[]> image;
};

// The line-number state machine.
struct ZpLineState {
    uint64_t address = 0;
    uint32_t opIndex = 0;
    uint32_t file = 1;
    int32_t line = 1;
    uint32_t column = 0;
    bool isStmt = true;
    uint32_t discriminator = 0;
    uint32_t isa = 0;
    bool endSequence = false;
    ZpDwarfCursor pos;

    void Reset(const ZpLineHeader& h) {
        const ZpDwarfCursor p = pos;
        *this = ZpLineState{};
        isStmt = h.defaultIsStmt != 0;
        pos = p;
    }
};
