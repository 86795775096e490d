#include "zp_dwarf_line.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

CZpBufferedFile::CZpBufferedFile(int32_t windows) : m_count(windows > 0 ? windows : 0) {
    m_windows.resize(static_cast<size_t>(m_count));
}

CZpBufferedFile::~CZpBufferedFile() { Release(); }

int CZpBufferedFile::Open(const std::string& path) {
    CloseFile();
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return errno ? errno : ENOENT;
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        int e = errno ? errno : EINVAL;
        std::fclose(f);
        return e;
    }
    m_file = f;
    m_fileSize = static_cast<uint64_t>(st.st_size);
    for (auto& w : m_windows) w.file = f;
    return 0;
}

void CZpBufferedFile::CloseFile() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    m_fileSize = 0;
    for (auto& w : m_windows) w.file = nullptr;
}

void CZpBufferedFile::Release() {
    CloseFile();
    for (auto& w : m_windows) std::free(w.buffer);
    m_windows.clear();
    m_count = 0;
}

uint8_t* CZpBufferedFile::SetWindow(uint32_t maxBuffer, int64_t base, uint32_t regionSize, int32_t index) {
    if (!Valid(index)) return nullptr;
    ZpFileWindow& w = m_windows[index];
    std::free(w.buffer);
    FILE* f = w.file;
    w = ZpFileWindow{};
    w.file = f;
    uint32_t cap = (regionSize != 0 && regionSize < maxBuffer) ? regionSize : maxBuffer;
    // A buffer never needs to exceed what the file holds behind the base.
    if (m_file) {
        uint64_t left = (base >= 0 && static_cast<uint64_t>(base) < m_fileSize) ? m_fileSize - base : 0;
        if (cap > left) cap = static_cast<uint32_t>(left);
    }
    w.base = base;
    w.capacity = cap;
    w.buffer = static_cast<uint8_t*>(std::malloc(cap ? cap : 1));
    if (!w.buffer) w.capacity = 0;
    return w.buffer;
}

bool CZpBufferedFile::Seek(uint64_t fileOffset) {
    if (!m_file || fileOffset > m_fileSize) return false;
    return fseeko(m_file, static_cast<off_t>(fileOffset), SEEK_SET) == 0;
}

uint32_t CZpBufferedFile::ReadChunks(uint8_t* out, uint32_t length) {
    uint32_t got = 0;
    while (got < length) {
        uint32_t piece = length - got;
        if (piece > m_chunk) piece = m_chunk;
        size_t n = std::fread(out + got, 1, piece, m_file);
        got += static_cast<uint32_t>(n);
        if (n == 0) break;
    }
    return got;
}

bool CZpBufferedFile::Reload(ZpFileWindow& w, uint32_t offset, uint32_t minSize, bool grow) {
    uint64_t at = static_cast<uint64_t>(w.base) + offset;
    w.start = offset;
    w.position = offset;
    w.filled = 0;
    if (w.base < 0 || !Seek(at)) return false;
    if (grow && w.buffer && w.capacity < minSize) {
        // Refuse to allocate for a stretch the file cannot hold.
        if (at + minSize > m_fileSize) return false;
        uint8_t* nb = static_cast<uint8_t*>(std::malloc(minSize));
        if (!nb) return false;
        std::free(w.buffer);
        w.buffer = nb;
        w.capacity = minSize;
    }
    if (!w.buffer || w.capacity == 0) return false;
    w.filled = ReadChunks(w.buffer, w.capacity);
    return w.filled > 0;
}

bool CZpBufferedFile::LoadWindow(uint32_t offset, uint32_t minSize, int32_t index) {
    if (!Valid(index)) return false;
    return Reload(m_windows[index], offset, minSize, true);
}

bool CZpBufferedFile::EnsureRange(uint32_t offset, uint32_t size, int32_t index) {
    if (!Valid(index)) return false;
    ZpFileWindow& w = m_windows[index];
    uint64_t end = static_cast<uint64_t>(offset) + size;
    if (w.filled != 0 && w.start <= offset && end <= static_cast<uint64_t>(w.start) + w.filled) return true;
    if (!Reload(w, offset, size, true)) return false;
    // Only a fully buffered stretch counts.
    return end <= static_cast<uint64_t>(w.start) + w.filled;
}

const uint8_t* CZpBufferedFile::GetPtr(uint32_t offset, int32_t index) {
    if (!Valid(index)) return nullptr;
    ZpFileWindow& w = m_windows[index];
    if (w.filled != 0 && w.start <= offset && offset - w.start < w.filled) return w.buffer + (offset - w.start);
    if (!Reload(w, offset, 0, false)) return nullptr;
    return w.buffer;
}

const uint8_t* CZpBufferedFile::GetPtrAndAdvance(uint32_t length, uint32_t offset, int32_t index) {
    const uint8_t* p = GetPtr(offset, index);
    if (p) m_windows[index].position = offset + length;
    return p;
}

uint32_t CZpBufferedFile::Available(uint32_t offset, int32_t index) const {
    if (!Valid(index)) return 0;
    const ZpFileWindow& w = m_windows[index];
    if (w.filled == 0 || offset < w.start || offset - w.start >= w.filled) return 0;
    return w.filled - (offset - w.start);
}

bool CZpBufferedFile::Read(uint32_t length, void* destination, uint64_t offset, int32_t index) {
    if (!Valid(index) || !destination) return false;
    ZpFileWindow& w = m_windows[index];
    if (w.base < 0 || !Seek(static_cast<uint64_t>(w.base) + offset)) return false;
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t left = length;
    while (left > m_chunk) {
        if (std::fread(out, 1, m_chunk, m_file) != m_chunk) return false;
        out += m_chunk;
        left -= m_chunk;
    }
    if (left && std::fread(out, 1, left, m_file) != left) return false;
    w.position = static_cast<uint32_t>(offset + length);
    return true;
}

bool CZpBufferedFile::Copy(uint32_t length, void* destination, uint32_t offset, bool throughBuffer, int32_t index) {
    if (!throughBuffer) return Read(length, destination, offset, index);
    if (!Valid(index) || !destination) return false;
    ZpFileWindow& w = m_windows[index];
    if (!(w.filled != 0 && w.start <= offset && offset - w.start < w.filled)) {
        if (!Reload(w, offset, 0, false)) return false;
    }
    auto* out = static_cast<uint8_t*>(destination);
    uint32_t avail = w.filled - (offset - w.start);
    if (avail >= length) {
        std::memcpy(out, w.buffer + (offset - w.start), length);
    } else {
        std::memcpy(out, w.buffer + (offset - w.start), avail);
        uint32_t done = avail;
        while (done < length) {
            uint32_t next = w.start + w.filled;
            if (!Reload(w, next, 0, false)) return false;
            uint32_t n = length - done < w.filled ? length - done : w.filled;
            std::memcpy(out + done, w.buffer, n);
            done += n;
        }
    }
    w.position = offset + length;
    return true;
}
