/*
 * Turns the line-number programs of an ELF file into rows, source paths and include nodes, and
 * answers queries between addresses and lines. CZpBufferedFile supplies the bytes through windows,
 * mappings or direct reads; LineImage keeps the whole line section, from which
 * read_line_program_header and ZpLineTables decode a unit's header and run_line_program_step
 * executes its opcodes one row at a time. MakeSourceLines stores the rows on the source record at
 * the first query, so the queries call it before touching ownLines or otherLines. SortOwn has to
 * run before SortOther, as sortState moves from 0 to 1 to 2.
 */
#include "zp_dwarf_line.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "logging/log.h"
#include "zp_elf_dwarf.h"
#include "zp_error.h"

CZpBufferedFile::CZpBufferedFile(int32_t windows) : m_count(windows > 0 ? windows : 0) {
    m_windows.resize(static_cast<size_t>(m_count));
}

CZpBufferedFile::~CZpBufferedFile() { Release(); }

// Returns 0 or an errno value. The previous file is closed first, so a failed open leaves no file
// open; the windows' buffers are left to SetWindow, LoadWhole or Release.
int CZpBufferedFile::Open(const std::string& path) {
    CloseFile();
    errno = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return errno ? errno : ENOENT;
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        // fstat may have succeeded on something that is not a regular file, leaving errno at 0;
        // EINVAL then keeps the result from reading as success.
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
    // DropMappedPages walks the windows under the same lock, so it cannot meet a mapping that is
    // being released.
    const std::lock_guard<std::mutex> hold(m_mapLock);
    for (auto& w : m_windows) FreeBuffer(w);
    m_windows.clear();
    m_count = 0;
}

// Prepares an empty buffer and reads nothing. The capacity is the smallest of maxBuffer, a nonzero
// regionSize and the bytes left in the file: 0x10000, 0x4000 and 0x1000 give 0x1000.
uint8_t* CZpBufferedFile::SetWindow(uint32_t maxBuffer, int64_t base, uint32_t regionSize, int32_t index) {
    if (!Valid(index)) return nullptr;
    const std::lock_guard<std::mutex> hold(m_mapLock);
    ZpFileWindow& w = m_windows[index];
    ClearWindow(w);
    uint32_t cap = (regionSize != 0 && regionSize < maxBuffer) ? regionSize : maxBuffer;
    // A buffer never needs to exceed what the file holds behind the base.
    if (m_file) {
        uint64_t left = (base >= 0 && static_cast<uint64_t>(base) < m_fileSize) ? m_fileSize - base : 0;
        if (cap > left) cap = static_cast<uint32_t>(left);
    }
    w.base = base;
    w.capacity = cap;
    // malloc(0) may return null, so an empty window asks for one byte and null keeps meaning that
    // allocation failed.
    w.buffer = static_cast<uint8_t*>(std::malloc(cap ? cap : 1));
    if (!w.buffer) w.capacity = 0;
    return w.buffer;
}

void CZpBufferedFile::ClearWindow(ZpFileWindow& w) {
    FreeBuffer(w);
    // The file handle outlives the reset, as Open sets it once for all windows and not again for
    // each new buffer. Both callers hold m_mapLock.
    FILE* f = w.file;
    w = ZpFileWindow{};
    w.file = f;
}

void CZpBufferedFile::FreeBuffer(ZpFileWindow& w) {
    // A mapped buffer belongs to its mapping and did not come from malloc, so the two kinds need
    // different releases.
    if (w.map.base)
        zp_map::Unmap(w.map);
    else
        std::free(w.buffer);
    w.buffer = nullptr;
}

// Makes a whole stretch available at once, by mapping it if possible and by reading it into a
// window otherwise. The result is null unless all size bytes are there.
const uint8_t* CZpBufferedFile::LoadWhole(uint64_t offset, uint32_t size, int32_t index) {
    if (!Valid(index) || size == 0) return nullptr;
    // Comparing size with what is left behind offset avoids the sum offset + size, which could
    // wrap around.
    if (m_file && offset <= m_fileSize && size <= m_fileSize - offset) {
        zp_map::Region map = zp_map::MapReadOnly(fileno(m_file), offset, size);
        if (map.data) {
            const std::lock_guard<std::mutex> hold(m_mapLock);
            ZpFileWindow& w = m_windows[index];
            ClearWindow(w);
            w.map = map;
            // The cast only fits the field's type: the pages are read-only, and Reload refuses
            // mapped windows so that nothing is written through this pointer.
            w.buffer = const_cast<uint8_t*>(map.data);
            w.base = static_cast<int64_t>(offset);
            w.capacity = w.filled = size;
            return w.buffer;
        }
    }
    // The window's base becomes the stretch's own offset, so the calls below ask for offset 0
    // relative to it.
    SetWindow(size, static_cast<int64_t>(offset), size, index);
    if (!EnsureRange(0, size, index)) return nullptr;
    const uint8_t* p = GetPtr(0, index);
    return p && Available(0, index) >= size ? p : nullptr;
}

// The region is not entered in a window, so Release and DropMappedPages do not reach it; it is the
// caller's to unmap.
zp_map::Region CZpBufferedFile::MapStretch(uint64_t offset, uint64_t size) const {
    if (!m_file || offset > m_fileSize || size > m_fileSize - offset) return {};
    return zp_map::MapReadOnly(fileno(m_file), offset, size);
}

void CZpBufferedFile::DropMappedPages() {
    const std::lock_guard<std::mutex> hold(m_mapLock);
    for (const ZpFileWindow& w : m_windows) zp_map::DropPages(w.map);
}

bool CZpBufferedFile::Seek(uint64_t fileOffset) {
    // Seeking exactly to the file's end is allowed; a read there yields no bytes.
    if (!m_file || fileOffset > m_fileSize) return false;
    return fseeko(m_file, static_cast<off_t>(fileOffset), SEEK_SET) == 0;
}

// Returns fewer bytes than asked at the end of the file or on a read error, so callers compare the
// count with what they need.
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

// Refills the window from offset, counted from its base, with as much as the capacity holds. True
// means that at least one byte arrived, not that minSize did; EnsureRange tests the end itself.
// Only grow lets the buffer be replaced by a larger one.
bool CZpBufferedFile::Reload(ZpFileWindow& w, uint32_t offset, uint32_t minSize, bool grow) {
    // A mapped window holds its whole stretch, read-only: nothing past it is
    // loaded over the pages its readers point into.
    if (w.map.base) return false;
    uint64_t at = static_cast<uint64_t>(w.base) + offset;
    w.start = offset;
    w.position = offset;
    // Emptied before anything can fail, so after a failed reload the old bytes are not taken for
    // those at the new start.
    w.filled = 0;
    if (w.base < 0 || !Seek(at)) return false;
    if (grow && w.buffer && w.capacity < minSize) {
        // Refuse to allocate for a stretch the file cannot hold.
        if (at + minSize > m_fileSize) return false;
        uint8_t* nb = static_cast<uint8_t*>(std::malloc(minSize));
        if (!nb) return false;
        // Plain free is right here, since mapped windows have already returned above. The new
        // buffer was obtained first, so a failed allocation keeps the old one.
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
    // Summed in 64 bits: offset 0xFFFFFFF0 with size 0x20 would wrap to 0x10 in 32 bits and look
    // buffered.
    uint64_t end = static_cast<uint64_t>(offset) + size;
    if (w.filled != 0 && w.start <= offset && end <= static_cast<uint64_t>(w.start) + w.filled) return true;
    if (!Reload(w, offset, size, true)) return false;
    // Only a fully buffered stretch counts.
    return end <= static_cast<uint64_t>(w.start) + w.filled;
}

// Guarantees one readable byte, with Available telling how many follow. With start 0x100 and 0x40
// bytes filled, offset 0x13F points at the last byte, while 0x140 reloads the window from there. A
// reload overwrites the bytes behind pointers handed out earlier.
const uint8_t* CZpBufferedFile::GetPtr(uint32_t offset, int32_t index) {
    if (!Valid(index)) return nullptr;
    ZpFileWindow& w = m_windows[index];
    if (w.filled != 0 && w.start <= offset && offset - w.start < w.filled) return w.buffer + (offset - w.start);
    if (!Reload(w, offset, 0, false)) return nullptr;
    return w.buffer;
}

// pread takes its own offset, so neither the stream's position nor a window changes. An
// interrupted call is repeated; an end of file before size bytes counts as failure.
bool CZpBufferedFile::ReadAt(uint64_t offset, uint32_t size, uint8_t* out) const {
    if (!m_file || offset > m_fileSize || size > m_fileSize - offset) return false;
    const int fd = fileno(m_file);
    uint32_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, out + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<uint32_t>(n);
    }
    return true;
}

const uint8_t* CZpBufferedFile::GetPtrAndAdvance(uint32_t length, uint32_t offset, int32_t index) {
    const uint8_t* p = GetPtr(offset, index);
    // The position follows from length alone, without a test that so many bytes are buffered.
    if (p) m_windows[index].position = offset + length;
    return p;
}

uint32_t CZpBufferedFile::Available(uint32_t offset, int32_t index) const {
    if (!Valid(index)) return 0;
    const ZpFileWindow& w = m_windows[index];
    if (w.filled == 0 || offset < w.start || offset - w.start >= w.filled) return 0;
    return w.filled - (offset - w.start);
}

// Reads from the file straight into the destination, leaving the window's buffered bytes as they
// are and moving only its position. On failure the destination may be partly written.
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
    // The part already buffered is used first. With a window of 0x1000 bytes from 0, copying 0x300
    // bytes at 0xF00 takes 0x100 here and 0x200 after one reload at 0x1000.
    uint32_t avail = w.filled - (offset - w.start);
    if (avail >= length) {
        std::memcpy(out, w.buffer + (offset - w.start), length);
    } else {
        std::memcpy(out, w.buffer + (offset - w.start), avail);
        uint32_t done = avail;
        while (done < length) {
            // Worked out before Reload, which overwrites start and filled.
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

// ---- line programs ----

namespace {

constexpr int32_t kWinLine = 7;

// A colon anywhere counts, which covers drive letters such as "C:". Null is not absolute.
bool IsAbsolutePath(const char* s) { return s && (*s == '\\' || *s == '/' || std::strchr(s, ':')); }

struct ZpLineFile {
    const char* name;
    uint64_t dir;
};

// The directory and file tables; a table cut by the unit's end stops there.
struct ZpLineTables {
    // The names point into the line image, which the header's image member keeps alive; do not use
    // them after the header is gone.
    std::vector<const char*> dirs;
    std::vector<ZpLineFile> files;

    explicit ZpLineTables(const ZpLineHeader& h) {
        // Works on a copy, so the header's own cursor stays at the start and the tables can be
        // read again from the same header.
        ZpDwarfCursor c = h.tables;
        while (!c.AtEnd()) {
            const char* dir = c.CString();
            if (!dir) return;
            // An empty string closes the directory list. File entries count directories from 1, so
            // directory 1 is dirs[0].
            if (!*dir) break;
            dirs.push_back(dir);
        }
        while (!c.AtEnd() && c.Peek() != 0) {
            const char* name = c.CString();
            if (!name) return;
            ZpLineFile f{name, read_uleb128(c)};
            // Each file entry ends with a modification time and a length, which are stepped over
            // to reach the next name. An entry cut short within its numbers is not added.
            read_uleb128(c);
            read_uleb128(c);
            if (!c.ok()) return;
            files.push_back(f);
        }
    }
};

const char* FileNamePart(const char* path) {
    // Falls back to the whole text when no file name is found, and to an empty string for null, so
    // callers can compare the result directly.
    const char* out = path;
    if (path && FindFileNamePos(path, &out) < 0) out = path;
    return out ? out : "";
}

// The path of one file entry, composed with its directory and the unit's
// compilation directory.
std::string ComposeEntryPath(const ZpLineFile& f, const ZpLineTables& t, const char* compDir) {
    const char* comp = (compDir && *compDir) ? compDir : nullptr;
    std::string path;
    if (IsAbsolutePath(f.name) || std::strcmp(f.name, "<built-in>") == 0) return f.name;
    // Directory 0 stands for the compilation directory. With compDir "/p", directory "inc" and
    // name "a.h" the result is "/p/inc/a.h"; a directory number past the table gives the bare
    // name.
    if (!t.dirs.empty() && f.dir != 0) {
        if (f.dir > t.dirs.size() || !*t.dirs[f.dir - 1]) return f.name;
        const char* dir = t.dirs[f.dir - 1];
        if (IsAbsolutePath(dir) || !comp) {
            path = dir;
        } else {
            path = comp;
            CZpElfDwarf::AppendPathComponent(path, dir);
        }
        CZpElfDwarf::AppendPathComponent(path, f.name);
        return path;
    }
    if (!comp) return f.name;
    path = comp;
    CZpElfDwarf::AppendPathComponent(path, f.name);
    return path;
}

}  // namespace

// Returns the new length, or 0 with the path unchanged when there is nothing to append to or the
// component is absolute. The separator follows the component's own style, then the path's: "C:\w"
// and "a.c" give "C:\w\a.c", while "inc/a.c" gives "C:\w/inc/a.c".
size_t CZpElfDwarf::AppendPathComponent(std::string& path, const char* component) {
    if (path.empty() || !component || IsAbsolutePath(component)) return 0;
    const char last = path.back();
    if (last != '\\' && last != '/') {
        const char* sep = std::strpbrk(component, "\\/");
        if (!sep) {
            const size_t p = path.find_first_of("\\/");
            path += p == std::string::npos ? '\\' : path[p];
        } else {
            path += *sep;
        }
    }
    path += component;
    return path.size();
}

// True for headers, preprocessed files, unknown extensions and names without a dot. The flag in
// the table marks primary sources, so "a.CPP" gives false and "a.h" gives true.
bool CZpElfDwarf::IsNotSourceFileName(const char* name) {
    static const std::pair<const char*, bool> kExt[] = {
        {".c", true},    {".i", false},   {".h", false},   {".ii", false},  {".cc", true},   {".cp", true},
        {".cpp", true},  {".cxx", true},  {".c++", true},  {".hpp", false}, {".s", true},    {".s79", true},
        {".src", true},  {".arm", true},  {".asm", true},  {".msa", true},  {".", false},
    };
    if (!name) return true;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return true;
    for (const auto& [ext, primary] : kExt)
        if (strcasecmp(dot, ext) == 0) return !primary;
    return true;
}

// Orders by address and then by line, the order SortOwn and SortOther give the stored rows. The
// sort is stable, so rows equal in both keep the program's order.
void CZpElfDwarf::SortLineRecords(ZpArray<ZpLineInf>& table) {
    if (table.GetSize() < 2) return;
    std::stable_sort(table.begin(), table.end(), [](const ZpLineInf& a, const ZpLineInf& b) {
        if (a.address != b.address) return a.address < b.address;
        return static_cast<uint32_t>(a.line) < static_cast<uint32_t>(b.line);
    });
}

CZpElfDwarf::ZpLineImage CZpElfDwarf::LineImage() {
    const std::lock_guard<std::mutex> held(m_lineLock);
    if (m_lineTried) return m_line;
    // Set before the attempt, so a section that is missing or unreadable is not tried again at
    // each query.
    m_lineTried = true;
    auto it = m_dwarfSections.find(".debug_line");
    if (it == m_dwarfSections.end() || !m_file || it->second.offset == 0 || it->second.size == 0 ||
        it->second.size > 0xFFFFFFFFull)
        return m_line;
    const auto n = static_cast<uint32_t>(it->second.size);
    // A section size too large to allocate gives an empty image here and not an exception.
    std::shared_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[n]);
    if (!data || !m_file->ReadAt(it->second.offset, n, data.get())) return m_line;
    m_line.data = std::move(data);
    m_line.size = n;
    return m_line;
}

void CZpElfDwarf::ReleaseLineImage() {
    const std::lock_guard<std::mutex> held(m_lineLock);
    // A section that could not be read stays tried; a read one is read again
    // when asked. Headers still in use keep their image.
    if (!m_line.data) return;
    m_line = ZpLineImage{};
    m_lineTried = false;
}

ZpDwarfCursor CZpElfDwarf::LineCursor(const ZpLineImage& image, uint32_t offset) const {
    // In the ELF identification, byte 5 equal to 2 means big-endian data, and byte 4 equal to 2 a
    // 64-bit file with 8-byte addresses.
    ZpDwarfCursor c(image.data.get(), image.size, m_hdr.ident[5] == 2, m_hdr.ident[4] == 2 ? 8 : 4);
    c.Seek(offset);
    return c;
}

bool CZpElfDwarf::read_line_program_header(const ZpLineImage& image, ZpDwarfCursor& c, ZpLineHeader& h) {
    h = ZpLineHeader{};
    // Ten bytes cover the unit length, the version and the header length, which are read without
    // further tests.
    if (!image.data || c.AtEnd() || !c.Has(10)) return false;
    h.image = image.data;
    h.offset = static_cast<uint32_t>(c.offset());
    h.unitLength = c.U32();
    h.version = c.U16();
    // Version-5 and 64-bit tables have another layout: no rows from them.
    if (h.unitLength == 0xFFFFFFFFu || h.version >= 5) {
        if (!m_lineFormatLogged) {
            m_lineFormatLogged = true;
            WriteLog("[SYM] line table at %08x not read (version %u)", h.offset, h.version);
        }
        return false;
    }
    h.headerLength = c.U32();
    // The length field does not count its own 4 bytes: offset 0x40 with length 0x200 ends at
    // 0x244. The sum is made in 64 bits and cut to the section's size.
    const uint64_t end = std::min<uint64_t>(uint64_t{h.offset} + 4 + h.unitLength, c.size());
    // The header length counts from just after its own field, where the cursor now stands.
    const uint64_t start = c.offset() + uint64_t{h.headerLength};
    // Version 4 adds the byte for operations per instruction; older headers have five single bytes
    // here.
    if (!c.Has(h.version >= 4 ? 6 : 5)) return false;
    h.minInstLength = c.U8();
    h.maxOpsPerInst = h.version >= 4 ? c.U8() : 1;
    h.defaultIsStmt = c.U8();
    h.lineBase = static_cast<int8_t>(c.U8());
    h.lineRange = c.U8();
    h.opcodeBase = c.U8();
    // A base of 0 would make the count below wrap. A base of 13 means 12 operand counts, for the
    // opcodes 1 to 12.
    if (h.opcodeBase == 0 || !c.Has(h.opcodeBase - 1u)) return false;
    for (unsigned i = 0; i + 1 < h.opcodeBase; ++i) h.opcodeLengths[i] = c.U8();
    // Both stop at the program end; tables that start past it are empty.
    h.tables = c.Until(end);
    h.program = c.At(0).Until(end);
    h.program.Seek(start <= end ? start : end);
    // These would divide by zero: the unit keeps its files but gives no rows.
    if (h.lineRange == 0 || h.maxOpsPerInst == 0) h.program.Seek(end);
    return true;
}

// Looks up the header's file table in one of four ways. Mode 0 turns a number into a path, mode 1
// a name into a number, mode 2 does the same but also accepts a ".cia" file and then returns 2,
// and mode 3 finds the first primary source. A result of 1 means no usable header, or no primary
// source in mode 3.
int CZpElfDwarf::find_line_file_entry(uint32_t stmt, int mode, std::string& name, uint32_t& fileNo,
                                      ZpLineHeader& header, const char* compDir) {
    const ZpLineImage image = LineImage();
    if (stmt == 0xFFFFFFFFu || !image.data || stmt >= image.size) return 1;
    ZpDwarfCursor cur = LineCursor(image, stmt);
    if (!read_line_program_header(image, cur, header)) return 1;
    const ZpLineTables t(header);
    const uint32_t count = static_cast<uint32_t>(t.files.size());
    if (mode == 3) {
        // The first file's name is offered even if no primary source follows and the result is 1.
        if (name.empty() && count) name = t.files[0].name;
        for (uint32_t i = 0; i < count; ++i) {
            if (!IsNotSourceFileName(t.files[i].name)) {
                name = t.files[i].name;
                fileNo = i + 1;
                return 0;
            }
        }
        return 1;
    }
    if (mode == 0) {
        if (fileNo >= 1 && fileNo <= count) {
            name = ComposeEntryPath(t.files[fileNo - 1], t, compDir);
            return 0;
        }
        // A number outside the table still gives 0, with name left as it was, so callers have to
        // test the name.
        fileNo = count + 1;
        return 0;
    }
    int result = -1;
    const std::string given = FileNamePart(name.c_str());
    // The loop runs on after a match, so the last entry counts: with "a/x.h" as file 1 and "b/x.h"
    // as file 3, the name "x.h" gives 3.
    for (uint32_t i = 0; i < count; ++i) {
        const char* part = FileNamePart(t.files[i].name);
        const bool same = m_pathCaseMode == 2 ? std::strcmp(part, given.c_str()) == 0
                                              : strcasecmp(part, given.c_str()) == 0;
        if (same) {
            result = 0;
            fileNo = i + 1;
        } else if (mode == 2) {
            const char* dot = std::strchr(part, '.');
            if (dot && strcasecmp(dot, ".cia") == 0) {
                result = 2;
                fileNo = i + 1;
            }
        }
    }
    if (result < 0) {
        // One past the table is a number that no listed file has. Returning 0 lets the caller
        // still run the program and collect the other files' rows.
        fileNo = count + 1;
        return 0;
    }
    return result;
}

bool CZpElfDwarf::get_line_file_entry_name(uint32_t stmt, uint32_t fileNo, std::string& name, std::string& dir) {
    const ZpLineImage image = LineImage();
    if (stmt == 0xFFFFFFFFu || !image.data || stmt >= image.size) return false;
    ZpDwarfCursor cur = LineCursor(image, stmt);
    ZpLineHeader h;
    if (!read_line_program_header(image, cur, h)) return false;
    const ZpLineTables t(h);
    if (fileNo < 1 || fileNo > t.files.size()) return false;
    const ZpLineFile& f = t.files[fileNo - 1];
    name = f.name;
    // For directory 0 or a number past the table, dir keeps what the caller put in it.
    if (f.dir >= 1 && f.dir <= t.dirs.size()) dir = t.dirs[f.dir - 1];
    return true;
}

// Executes opcodes until one yields a row and returns 0 for it. It returns 1 for an end of
// sequence that closes the program, and -1 when the program runs out or is cut. The state carries
// over, so callers repeat the call with the same one.
int CZpElfDwarf::run_line_program_step(ZpLineState& s, const ZpLineHeader& h) {
    s.endSequence = false;
    ZpDwarfCursor& c = s.pos;
    // A cut operand ends the program.
    auto stop = [&]() {
        c.Fail();
        return -1;
    };
    auto advance = [&](uint64_t ops) {
        if (h.maxOpsPerInst == 1) {
            s.address += ops * h.minInstLength;
        } else {
            // For instructions that hold several operations: with 4 per instruction, index 3, an
            // advance of 2 and a length of 4, t is 5, so the address grows by 4 and the index
            // becomes 1.
            const uint64_t t = s.opIndex + ops;
            s.address += (t / h.maxOpsPerInst) * h.minInstLength;
            s.opIndex = static_cast<uint32_t>(t % h.maxOpsPerInst);
        }
    };
    while (!c.AtEnd()) {
        const uint8_t op = c.U8();
        uint64_t v = 0;
        if (op >= h.opcodeBase) {
            // One special opcode moves both address and line and makes a row. With base 13, line
            // base -5 and range 14, opcode 75 gives 62: an advance of 4 operations and a line step
            // of -5 + 6 = 1.
            const uint32_t adjusted = op - h.opcodeBase;
            advance(adjusted / h.lineRange);
            s.line += h.lineBase + static_cast<int32_t>(adjusted % h.lineRange);
            s.discriminator = 0;
            return 0;
        }
        switch (op) {
            case 0: {
                const uint64_t length = read_uleb128(c);
                // A cut or empty extended opcode ends the program.
                if (!c.ok() || length == 0 || length > c.remaining()) return stop();
                // The end of the extended opcode by its stated length. Seeking there afterwards
                // skips whatever operand bytes were not used.
                const size_t next = c.offset() + static_cast<size_t>(length);
                const uint8_t sub = c.U8();
                switch (sub) {
                    case 1:
                        s.endSequence = true;
                        // Only the end of the last sequence is reported. After an earlier one the
                        // registers start afresh and the next sequence's rows follow in the same
                        // walk.
                        if (next >= c.size()) {
                            c.Seek(next);
                            return 1;
                        }
                        s.Reset(h);
                        c.Seek(next);
                        break;
                    case 2:
                        // The address has to fit in the opcode's own bytes, or it would be read
                        // from the opcodes that follow.
                        if (next - c.offset() < c.addrSize()) return stop();
                        s.address = c.Addr();
                        s.opIndex = 0;
                        break;
                    case 4: {
                        // A cursor that stops at the opcode's end keeps a damaged number from
                        // reading on into the next opcode.
                        ZpDwarfCursor operand = c.Until(next);
                        s.discriminator = static_cast<uint32_t>(read_uleb128(operand));
                        c.Seek(next);
                        break;
                    }
                    default:  // define_file and unknown ones: skipped whole
                        c.Seek(next);
                        break;
                }
                break;
            }
            case 1:
                s.discriminator = 0;
                return 0;
            case 2:
                v = read_uleb128(c);
                if (!c.ok()) return -1;
                advance(v);
                break;
            case 3: {
                const int64_t d = read_sleb128(c);
                if (!c.ok()) return -1;
                s.line += static_cast<int32_t>(d);
                break;
            }
            case 4:
                v = read_uleb128(c);
                if (!c.ok()) return -1;
                s.file = static_cast<uint32_t>(v);
                break;
            case 5:
                v = read_uleb128(c);
                if (!c.ok()) return -1;
                s.column = static_cast<uint32_t>(v);
                break;
            case 6: s.isStmt = !s.isStmt; break;
            case 7: break;
            // Advances the address as special opcode 255 would, without a row: with base 13 and
            // range 14 that is 242 / 14 = 17 operations.
            case 8: advance((255u - h.opcodeBase) / h.lineRange); break;
            case 9:
                v = c.U16();
                if (!c.ok()) return -1;
                // This operand is a plain byte distance, so it is not multiplied by the
                // instruction length as in advance.
                s.address += v;
                s.opIndex = 0;
                break;
            default:
                // These two take no operands and set nothing kept here. In version 2 they are not
                // defined, so the header's operand counts decide below.
                if (h.version >= 3 && (op == 10 || op == 11)) break;
                if (h.version >= 3 && op == 12) {
                    v = read_uleb128(c);
                    if (!c.ok()) return -1;
                    s.isa = static_cast<uint32_t>(v);
                    break;
                }
                // The header gives the operand count even of opcodes unknown here, so they can be
                // skipped without losing the place in the program.
                for (uint8_t k = 0; k < h.opcodeLengths[op - 1]; ++k) read_uleb128(c);
                if (!c.ok()) return -1;
                break;
        }
    }
    return -1;
}

// Runs a unit's whole line program for one source. begin is called once, after the header is found
// and before the first row; step receives the state, the step's result and the source's own file
// number. False means that no header could be read, and neither was called.
template <class Begin, class Step>
bool CZpElfDwarf::RunSourceLines(ZpSrcInf* source, ZpCompUnitInf* unit, Begin begin, Step step) {
    if (!source || !unit) return false;
    const char* path = m_pathMap ? m_pathMap->IdToStr(source->pathId) : nullptr;
    std::string name = path ? path : "";
    uint32_t own = 0;
    ZpLineHeader h;
    if (find_line_file_entry(unit->stmtList, 1, name, own, h, unit->compDir) != 0) return false;
    begin();
    ZpLineState s;
    s.Reset(h);
    s.pos = h.program;
    while (true) {
        const int r = run_line_program_step(s, h);
        if (r < 0) break;
        step(s, r, own);
    }
    return true;
}

void CZpElfDwarf::CollectSourceLines(ZpSrcInf* source, ZpCompUnitInf* unit, bool withRange) {
    auto adjust = [this](uint64_t a) { return m_mpu ? m_mpu->AdjustAddr(a) : a; };
    bool rangeOpen = false;
    size_t rangeIndex = 0;
    RunSourceLines(
        source, unit,
        [&] {
            if (!source->ownLines) source->ownLines = std::make_unique<ZpArray<ZpLineInf>>();
            if (!source->otherLines) source->otherLines = std::make_unique<ZpArray<ZpLineInf>>();
        },
        [&](const ZpLineState& s, int r, uint32_t own) {
            // One range covers the unit's program: it opens at the first step's address and is
            // closed by the final end of sequence. The index stays valid if the vector moves.
            if (withRange && !rangeOpen) {
                rangeIndex = source->ranges.size();
                source->ranges.push_back({adjust(s.address), 0, 0});
                rangeOpen = true;
            }
            if (r == 1) {
                if (withRange) source->ranges[rangeIndex].high = adjust(s.address);
                return;
            }
            if (!IsLineRow(s)) return;
            // File numbers count from 1, so file 3 is fileIds[2] below. A row whose number is
            // neither the source's own nor in the unit's list is left out.
            if (s.file == own) {
                source->ownLines->Add({adjust(s.address), 0, source->pathId, s.line, s.column});
            } else if (s.file >= 1 && s.file <= unit->fileIds.size()) {
                source->otherLines->Add({adjust(s.address), 0, unit->fileIds[s.file - 1], s.line, s.column});
            }
        });
}

bool CZpElfDwarf::IsLineRow(const ZpLineState& s) const { return s.line != 0 && !(m_ghs && s.address == 0); }

std::vector<ZpCompUnitInf*> CZpElfDwarf::UnitsOfSourceLines(ZpSrcInf* source) {
    std::vector<ZpCompUnitInf*> units;
    if (!m_cuPositions || !m_cuPositions->FindUnitsOfSource(source, units)) return {};
    // A file that holds definitions but is no unit of its own (a header, or
    // a .cc file that a unity build includes) has its rows in the units of
    // its functions.
    if (units.empty() && source->headerOnly)
        for (const auto& [id, f] : source->functions)
            if (ZpCompUnitInf* u = FindUnitOfOffset(f->id); u && std::find(units.begin(), units.end(), u) == units.end())
                units.push_back(u);
    // 0xFFFFFFFF stands for a unit without a line table, which has no rows to give.
    std::erase_if(units, [](const ZpCompUnitInf* u) { return u->stmtList == 0xFFFFFFFFu; });
    return units;
}

void CZpElfDwarf::MakeSourceLines(ZpSrcInf* source) {
    // A non-null ownLines means the rows are built. Both arrays are created before any unit is
    // read, so a source without units gets empty ones and the queries can dereference them.
    if (!source || source->ownLines) return;
    source->ownLines = std::make_unique<ZpArray<ZpLineInf>>();
    source->otherLines = std::make_unique<ZpArray<ZpLineInf>>();
    for (ZpCompUnitInf* u : UnitsOfSourceLines(source)) CollectSourceLines(source, u, false);
    // For this compiler, runs of rows with the same line shrink to their first: 10, 10, 11, 10
    // becomes 10, 11, 10. The last line is remembered for dropped rows too.
    if (m_compilerCode == 7 && source->ownLines->GetSize() > 1) {
        auto kept = std::make_unique<ZpArray<ZpLineInf>>();
        int32_t last = 0;
        bool first = true;
        for (const ZpLineInf& row : *source->ownLines) {
            if (first || row.line != last) kept->Add(row);
            last = row.line;
            first = false;
        }
        source->ownLines = std::move(kept);
    }
}

// Counts the rows of every file number in one walk of the unit's program, so counting many sources
// of a unit does not repeat the walk. The lock is free during the walk; if two threads do it at
// once, the first result stored is kept.
const std::vector<int64_t>& CZpElfDwarf::UnitFileRows(const ZpCompUnitInf* unit, const ZpLineHeader& h) {
    {
        const std::lock_guard<std::mutex> held(m_sourceLineCountsLock);
        if (const auto kept = m_unitFileRows.find(unit); kept != m_unitFileRows.end()) return kept->second;
    }
    // Numbers past the header's files name no source (a damaged program's
    // rows among them): their rows go uncounted, as no source owns them.
    std::vector<int64_t> rows(ZpLineTables(h).files.size() + 2, 0);
    ZpLineState s;
    s.Reset(h);
    s.pos = h.program;
    while (true) {
        const int r = run_line_program_step(s, h);
        if (r < 0) break;
        if (r == 0 && IsLineRow(s) && s.file < rows.size()) ++rows[s.file];
    }
    const std::lock_guard<std::mutex> held(m_sourceLineCountsLock);
    // References into the map stay valid as it grows.
    return m_unitFileRows.try_emplace(unit, std::move(rows)).first->second;
}

// As MakeSourceLines keeps them, without keeping them: the metrics count
// every source's rows, which nothing else of an opened project may read.
int64_t CZpElfDwarf::CountSourceLines(ZpSrcInf* source) {
    if (!source) return 0;
    if (source->ownLines) return source->ownLines->GetSize();
    {
        const std::lock_guard<std::mutex> held(m_sourceLineCountsLock);
        if (const auto kept = m_sourceLineCounts.find(source); kept != m_sourceLineCounts.end()) return kept->second;
    }
    int64_t count = 0;
    int32_t last = 0;
    bool first = true;
    for (ZpCompUnitInf* u : UnitsOfSourceLines(source)) {
        // The TASKING compiler's rows of one line in a row count once, across
        // the units too: its sources run their units' programs one by one.
        if (m_compilerCode == 7) {
            RunSourceLines(source, u, [] {}, [&](const ZpLineState& s, int r, uint32_t own) {
                if (r != 0 || !IsLineRow(s) || s.file != own) return;
                if (first || s.line != last) ++count;
                last = s.line;
                first = false;
            });
            continue;
        }
        const char* path = m_pathMap ? m_pathMap->IdToStr(source->pathId) : nullptr;
        std::string name = path ? path : "";
        uint32_t own = 0;
        ZpLineHeader h;
        if (find_line_file_entry(u->stmtList, 1, name, own, h, u->compDir) != 0) continue;
        const std::vector<int64_t>& rows = UnitFileRows(u, h);
        // The counts reach one past the file table, so the number given for a name not in the
        // table is a valid index too; it counts whatever rows carry that number.
        if (own < rows.size()) count += rows[own];
    }
    const std::lock_guard<std::mutex> held(m_sourceLineCountsLock);
    m_sourceLineCounts[source] = count;
    return count;
}

// Fills fileIds in the header's order, so that file n is fileIds[n - 1] for the row and
// declaration lookups. The list is appended to, so a second call for the same unit would double
// it.
void CZpElfDwarf::MakeIncFilesInf(ZpSrcInf* source, ZpCompUnitInf* unit) {
    if (!unit) return;
    WriteLogFormat("[SYM] MakeIncFilesInf stmt %08x", unit->stmtList);
    const ZpLineImage image = LineImage();
    if (unit->stmtList == 0xFFFFFFFFu || !image.data || unit->stmtList >= image.size) return;
    ZpDwarfCursor cur = LineCursor(image, unit->stmtList);
    ZpLineHeader h;
    if (!read_line_program_header(image, cur, h)) return;
    CheckLineHeader(h);
    const ZpLineTables t(h);
    for (const ZpLineFile& f : t.files)
        unit->fileIds.push_back(MakeIncludeFileNode(ComposeEntryPath(f, t, unit->compDir), source));
}

// Looks for signs of a header read at the wrong place and logs at most one warning per reader.
// Nothing is rejected: the rows and names are used as before.
void CZpElfDwarf::CheckLineHeader(const ZpLineHeader& h) {
    if (m_lineDamageLogged) return;
    // Operand counts of the standard opcodes 1 to 9 (version 2) or 12.
    static constexpr uint8_t kStandard[12] = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};
    // The header may define fewer opcodes than its version allows: with an opcode base of 10, only
    // 9 counts are compared. The base is at least 1, as read_line_program_header refuses 0.
    const unsigned known = std::min<unsigned>(h.version >= 3 ? 12 : 9, h.opcodeBase - 1u);
    const char* what = nullptr;
    for (unsigned i = 0; i < known && !what; ++i)
        if (h.opcodeLengths[i] != kStandard[i]) what = "a standard opcode's operand count is not the standard one";
    // A shifted header reads opcode counts or numbers as names.
    const ZpLineTables t(h);
    auto control = [](const char* text) {
        // Read as unsigned, so bytes of 0x80 and above, as in UTF-8 names, are not negative and do
        // not count as control characters.
        for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
            if (*c < 0x20) return true;
        return false;
    };
    for (const char* d : t.dirs)
        if (!what && control(d)) what = "a directory name holds control characters";
    for (const ZpLineFile& f : t.files)
        if (!what && control(f.name)) what = "a file name holds control characters";
    if (!what) return;
    m_lineDamageLogged = true;
    WriteLogSeverity(kLogWarning,
                     "[SYM] line table at %08x looks damaged (%s, opcode base %u): its rows and file names may be "
                     "wrong; later tables are not checked",
                     h.offset, what, unsigned(h.opcodeBase));
}

// Returns the id of the path, not of the node. A file has one node shared by all sources that
// include it, and each source lists that node once.
uint64_t CZpElfDwarf::MakeIncludeFileNode(const std::string& path, ZpSrcInf* source) {
    std::string lower = path, cased;
    NormalizeSourcePath(lower, cased, static_cast<int>(m_pathCaseMode));
    if (!m_pathMap) return 0;
    const uint64_t id = m_pathMap->GetOrAddId(lower.c_str());
    // A unit's file table usually names the source too, which must not become an include of
    // itself.
    if (source && id == source->pathId) return id;
    ZpNodeMap& incNodes = *m_nodeMaps[2];
    auto it = m_incFileNmIdMap.find(id);
    if (it == m_incFileNmIdMap.end()) {
        ZpSymNode node;
        // Ids count up from the base by the map's size: the third file gets 0x0200000000000002.
        // They stay unique as long as nothing is removed from the map.
        node.m_Id = (2ull << 56) + incNodes.size();
        node.kind = 4;
        node.nameId = id;
        m_incFileNmIdMap.emplace(id, node.m_Id);
        incNodes.emplace(node.m_Id, node);
        if (source) {
            source->includeMap.emplace(id, node.m_Id);
            source->includes.Add(node);
        }
        const uint64_t casedId = m_pathMap->GetOrAddId(cased.c_str());
        m_fileNmOrgNmIdMap[id] = casedId;
        ZpPathCaseMap()[id] = casedId;
    } else if (source && !source->includeMap.count(id)) {
        // The file is known from another source: its node id is reused and only this source's own
        // list grows.
        source->includeMap.emplace(id, it->second);
        ZpSymNode node;
        node.m_Id = it->second;
        node.kind = 4;
        node.nameId = id;
        source->includes.Add(node);
    }
    return id;
}

// Picks the path that stands for a unit: a file-table entry if one of the rules below finds it,
// otherwise the unit's name joined to its compilation directory. The result comes back normalised
// in lower, with cased filled beside it.
void CZpElfDwarf::GetUnitSourcePath(ZpCompUnitInf* unit, std::string& lower, std::string& cased) {
    std::string name = unit->name ? unit->name : "";
    const int language = LanguageOfUnit(*unit);
    const uint32_t stmt = unit->stmtList;
    ZpLineHeader h;
    std::string path;
    bool found = false;
    auto entryPath = [&](uint32_t number) {
        std::string t;
        uint32_t k = number;
        // The name is tested as well, since mode 0 returns 0 without one for a number outside the
        // table.
        if (find_line_file_entry(stmt, 0, t, k, h, unit->compDir) == 0 && !t.empty()) {
            path = t;
            found = true;
        }
    };
    uint32_t number = 0;
    if (name.empty()) {
        if (find_line_file_entry(stmt, 3, name, number, h, unit->compDir) == 0) entryPath(number);
    } else if (language == 0 || language == 1) {
        std::string t = name;
        // For these two languages a ".cia" file in the table comes before the unit's own name.
        // Failing that, a name without a source extension gives way to the first primary source.
        if (find_line_file_entry(stmt, 2, t, number, h, unit->compDir) == 2) {
            entryPath(number);
        } else if (IsNotSourceFileName(name.c_str())) {
            t = name;
            if (find_line_file_entry(stmt, 3, t, number, h, unit->compDir) == 0) entryPath(number);
        }
    } else if (IsNotSourceFileName(name.c_str())) {
        std::string t = name;
        uint32_t declared = 0;
        // For other languages the name gives way only if the first function with code is declared
        // in another file than the first primary source; that declaring file is then used.
        if (find_line_file_entry(stmt, 3, t, number, h, unit->compDir) == 0 &&
            FindFirstFunctionDeclFileOrPlain(*unit, declared) && declared != number)
            entryPath(declared);
    }
    if (!found) {
        if (name.empty()) {
            // Nothing names this unit: it stands for itself.
            char text[32];
            std::snprintf(text, sizeof text, "<nosource%x>", unit->offset);
            path = text;
        } else if (IsAbsolutePath(name.c_str()) || !unit->compDir || !*unit->compDir) {
            path = name;
        } else {
            path = unit->compDir;
            AppendPathComponent(path, name.c_str());
        }
    }
    lower = path;
    NormalizeSourcePath(lower, cased, static_cast<int>(m_pathCaseMode));
}

// Walks a unit's program once and keeps, for each address, its first row and, for each file, the
// last row with a line. Only one unit's index is held; asking for another replaces it.
void CZpElfDwarf::BuildStartFileIndex(const ZpCompUnitInf* unit, const ZpLineHeader& h) {
    StartFileIndex& x = m_startFileIndex;
    x = StartFileIndex{};
    x.unit = unit;
    ZpLineState s;
    s.Reset(h);
    s.pos = h.program;
    uint32_t index = 0;
    while (run_line_program_step(s, h) == 0) {
        x.firstRows.push_back({s.address, index, s.file});
        if (s.line != 0) {
            if (s.file >= x.lastRowWithLine.size()) {
                // File numbers come from the program: only those of the unit's list count.
                if (s.file <= unit->fileIds.size()) x.lastRowWithLine.resize(s.file + 1, -1);
            }
            if (s.file < x.lastRowWithLine.size()) x.lastRowWithLine[s.file] = index;
        }
        ++index;
    }
    // The stable sort keeps rows of one address in program order, so the removal of duplicates
    // leaves the earliest: of rows 0 and 1 at 0x100, row 0 stays.
    std::stable_sort(x.firstRows.begin(), x.firstRows.end(),
                     [](const StartFileIndex::Row& a, const StartFileIndex::Row& b) { return a.address < b.address; });
    x.firstRows.erase(std::unique(x.firstRows.begin(), x.firstRows.end(),
                                  [](const StartFileIndex::Row& a, const StartFileIndex::Row& b) {
                                      return a.address == b.address;
                                  }),
                      x.firstRows.end());
}

// Returns the path id of the file in which a function's code starts, or 0 when no row starts
// exactly at its address or the file number is not in the unit's list.
uint64_t CZpElfDwarf::GetFunctionStartFile(const ZpFncInf& function) {
    // The code lies in the unit of the defining entry; the record may have
    // been made from a declaration in another unit.
    const uint64_t entry = function.definingEntry ? function.definingEntry : function.id;
    ZpCompUnitInf* unit = FindUnitOfOffset(entry & 0xFFFFFFFFu);
    if (!unit) return 0;
    const char* path = (m_pathMap && unit->source) ? m_pathMap->IdToStr(unit->source->pathId) : nullptr;
    std::string name = path ? path : "";
    uint32_t number = 0;
    ZpLineHeader h;
    if (find_line_file_entry(unit->stmtList, 1, name, number, h, unit->compDir) != 0) return 0;
    // The first row at the start address fixes the file; a later row of that
    // file with a line (or that row) gives the result. Walking the program
    // once per function costs functions x rows: with a damaged header every
    // function of a large unit comes here.
    if (m_startFileIndex.unit != unit) BuildStartFileIndex(unit, h);
    const StartFileIndex& x = m_startFileIndex;
    const auto at = std::lower_bound(x.firstRows.begin(), x.firstRows.end(), function.address,
                                     [](const StartFileIndex::Row& r, uint64_t a) { return r.address < a; });
    if (at == x.firstRows.end() || at->address != function.address) return 0;
    const uint32_t file = at->file;
    if (file < 1 || file > unit->fileIds.size() || file >= x.lastRowWithLine.size()) return 0;
    // If the first row at the address is row 4 of file 2 and that file's last row with a line is
    // 9, the result is fileIds[1]. A file without such a row holds -1 and gives 0.
    return x.lastRowWithLine[file] >= int64_t{at->index} ? unit->fileIds[file - 1] : 0;
}

bool CZpElfDwarf::FindFirstFunctionDeclFileOrPlain(const ZpCompUnitInf& unit, uint32_t& fileNo) {
    if (m_findFirstFunctionDeclFile) return m_findFirstFunctionDeclFile(unit, fileNo);
    if (!m_infoData || unit.dieOffset >= unit.End()) return false;
    die_info die;
    // The unit's own entry comes first; the loop then visits its direct children, stepping over
    // each one's subtree, until a null entry closes the list.
    read_full_die(die, unit.dieOffset);
    if (!die.has_children) return false;
    uint32_t off = die.next_offset;
    while (off < unit.End()) {
        read_full_die(die, off);
        if (die.abbrev == 0) return false;
        const attribute* file = die.tag == kDwTagSubprogram ? dwarf_attr(die, kDwAtDeclFile) : nullptr;
        // Both attributes are needed: a declaration without code says nothing about where the
        // unit's functions are written.
        if (file && dwarf_attr(die, kDwAtLowPc)) {
            fileNo = static_cast<uint32_t>(dwarf_attr_constant(file));
            return true;
        }
        const uint32_t next = skip_die_subtree(die);
        // A step that does not advance would keep the loop on the same entry.
        if (next <= off) return false;
        off = next;
    }
    return false;
}

bool CZpElfDwarf::GetDeclOfDieOffsetOrPlain(uint32_t offset, Zp_Decl& out) {
    if (m_getDeclOfDieOffset) return m_getDeclOfDieOffset(offset, out);
    ZpCompUnitInf* unit = FindUnitOfOffset(offset);
    if (!unit) return false;
    die_info die;
    read_full_die(die, offset);
    const attribute* file = dwarf_attr(die, kDwAtDeclFile);
    const attribute* line = dwarf_attr(die, kDwAtDeclLine);
    if (!file || !line) return false;
    const uint64_t n = dwarf_attr_constant(file);
    const uint64_t l = dwarf_attr_constant(line);
    // Declaration files count from 1, like line-table files, so 0 means that none is given. out is
    // written only after all the tests.
    if (n < 1 || n > unit->fileIds.size() || l == 0) return false;
    out.fileId = unit->fileIds[n - 1];
    out.line = static_cast<int32_t>(l);
    return true;
}

// ---- source and line queries ----

void CZpElfDwarf::GetDIncfilesInSrc(uint64_t sourceId, ZpNodeList*& out) {
    if (!m_nodeMaps[2]) ZP_SYM_RAISE(-3000);
    out = &getSrcInf(sourceId)->includes;
}

void CZpElfDwarf::GetDLinesOfSource(const char* path, ZpArray<ZpLineInf>*& out) {
    if (!m_srcpMap) ZP_SYM_RAISE(-3000);
    ZpSrcInf* src = m_srcpMap->FindByPath(path ? path : "");
    if (!src) {
        if (!path || !m_srcpMap->FindByPath(path)) ZP_SYM_RAISE(-2974);
        return;
    }
    MakeSourceLines(src);
    // The array stays the source's own. Its rows are in the order they were collected until an
    // address query sorts them in place.
    out = src->ownLines.get();
}

void CZpElfDwarf::CountSourceLinesAhead() {
    if (!m_srcpMap) return;
    // Calling it for the effect alone: each count is stored, so a later CountDLinesOfSource only
    // looks it up.
    for (const auto& [id, source] : m_srcpMap->ById()) CountSourceLines(source.get());
}

bool CZpElfDwarf::CountDLinesOfSource(const char* path, int64_t& count) {
    if (!m_srcpMap) ZP_SYM_RAISE(-3000);
    count = 0;
    ZpSrcInf* src = m_srcpMap->FindByPath(path ? path : "");
    if (!src) {
        if (!path || !m_srcpMap->FindByPath(path)) ZP_SYM_RAISE(-2974);
        return true;
    }
    count = CountSourceLines(src);
    return true;
}

void CZpElfDwarf::GetDLinesOfSource(uint64_t id, ZpArray<ZpLineInf>*& out) {
    ZpSrcInf* src = nullptr;
    // The id may be that of a path or of a source record; the base bit tells them apart, and a
    // path id is first turned back into text.
    if (id & kZpPathIdBase) {
        if (!m_srcpMap) ZP_SYM_RAISE(-3000);
        const char* text = m_pathMap ? m_pathMap->IdToStr(id) : nullptr;
        src = text ? m_srcpMap->FindByPath(text) : nullptr;
        if (!src) ZP_SYM_RAISE(-2982);
    } else {
        src = getSrcInf(id);
    }
    MakeSourceLines(src);
    out = src->ownLines.get();
}

size_t CZpElfDwarf::CommonSuffixLength(const char* given, const char* candidate, size_t matched) {
    const size_t g = std::strlen(given), p = std::strlen(candidate);
    if (matched >= g) return matched;
    size_t count = 0;
    while (matched + count < p && matched + count < g) {
        if (given[g - matched - count] != candidate[p - matched - count]) break;
        ++count;
    }
    return matched + count;
}

bool CZpElfDwarf::GetDSrcNameFromFileName(const char* name, const char*& path, bool all) {
    if (!m_srcpMap) ZP_SYM_RAISE(-3000);
    const char* part = nullptr;
    const int pos = FindFileNamePos(name, &part);
    if (pos < 0 || !part || !*part) return false;
    std::string key(part);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::vector<ZpSrcInf*> candidates = m_srcpMap->WithFileName(key);
    if (!all) {
        std::vector<ZpSrcInf*> kept;
        // Unless all is set, only sources among the selected ids take part.
        for (ZpSrcInf* s : candidates)
            if (m_selectedSourceIds.count(s->id)) kept.push_back(s);
        candidates.swap(kept);
    }
    if (candidates.empty()) return false;
    // A bare file name cannot choose between several sources; with a directory part the longest
    // common ending decides below.
    if (candidates.size() > 1 && pos == 0) return false;
    ZpSrcInf* choice = candidates[0];
    if (candidates.size() > 1) {
        const size_t start = std::strlen(part);
        size_t best = 0;
        bool firstDone = false;
        for (ZpSrcInf* s : candidates) {
            const std::string* text = m_srcpMap->PathOf(s);
            if (!text) continue;
            const size_t n = CommonSuffixLength(name, text->c_str(), start);
            if (!firstDone) {
                best = n;
                firstDone = true;
                choice = s;
            } else if (n > best) {
                best = n;
                choice = s;
            }
        }
    }
    const std::string* text = m_srcpMap->PathOf(choice);
    if (!text) return false;
    // The text belongs to the source map; the caller does not free it.
    path = text->c_str();
    return true;
}

namespace {
void SortOwn(ZpSrcInf* s) {
    if (s->sortState == 0) {
        CZpElfDwarf::SortLineRecords(*s->ownLines);
        s->sortState = 1;
    }
}
void SortOther(ZpSrcInf* s) {
    // Nothing happens in state 0, so SortOwn has to come first. In state 2 both arrays are already
    // sorted.
    if (s->sortState == 1) {
        CZpElfDwarf::SortLineRecords(*s->otherLines);
        s->sortState = 2;
    }
}
}  // namespace

bool CZpElfDwarf::FindLineOfAddress(ZpSrcInf* source, uint64_t address, ZpLineInf& out, bool other) {
    if (!source) return false;
    ZpSymNode node;
    bool haveNode = false;
    if (m_compilerCode == 7) {
        // For this compiler a row anywhere inside the node that holds the address is accepted too,
        // not just one at the exact address.
        const uint64_t id = GetSymNodeIdByAddr(address, 1);
        haveNode = id && GetSymNodeById(id, node);
    }
    MakeSourceLines(source);
    SortOwn(source);
    // The rows are in address and line order, so of several rows at one address the smallest line
    // is returned.
    for (const ZpLineInf& row : *source->ownLines) {
        if (row.address == address ||
            (haveNode && row.address >= node.address && row.address - node.address < node.size)) {
            out = row;
            return true;
        }
    }
    if (!other) return false;
    SortOther(source);
    for (const ZpLineInf& row : *source->otherLines) {
        if (row.address == address) {
            out = row;
            return true;
        }
    }
    return false;
}

bool CZpElfDwarf::GetLineOfAddress(ZpSrcInf* source, uint64_t address, ZpLineInf& out, int mode) {
    // Modes other than 1 look for an exact row in the source's own file. Mode 1 works from the
    // function that holds the address.
    if (mode != 1) return FindLineOfAddress(source, address, out, false);
    if (!source) return false;
    MakeSourceLines(source);
    if (source->functions.empty()) return false;
    const ZpFncInf* fn = nullptr;
    for (const auto& [id, f] : source->functions) {
        if (f && f->size && address >= f->address && address - f->address < f->size) {
            fn = f;
            break;
        }
    }
    if (!fn) return false;
    SortOwn(source);
    for (const ZpLineInf& row : *source->ownLines) {
        // The search runs upwards and stops at the first row that fits, which is the function's
        // lowest: with rows at 0x100 and 0x108, address 0x10A gives the row at 0x100.
        if (row.address >= fn->address && row.address - fn->address <= fn->size && row.address <= address) {
            out = row;
            return true;
        }
    }
    return false;
}

bool CZpElfDwarf::FindAddressOfLine(ZpSrcInf* source, int32_t line, uint64_t& address, uint64_t& second) {
    if (!source) return false;
    MakeSourceLines(source);
    // The first row in the array's present order is used: collection order before SortOwn has run,
    // the lowest address after it.
    for (const ZpLineInf& row : *source->ownLines) {
        if (row.line == line) {
            address = row.address;
            second = row.value2;
            return true;
        }
    }
    return false;
}

bool CZpElfDwarf::FindAddressesOfLine(ZpSrcInf* source, int32_t line,
                                      std::vector<std::pair<uint64_t, uint64_t>>& out) {
    if (!source) return false;
    MakeSourceLines(source);
    // Matches are added to what out already holds, and the result tells whether it holds anything.
    for (const ZpLineInf& row : *source->ownLines)
        if (row.line == line) out.emplace_back(row.address, row.value2);
    return !out.empty();
}

bool CZpElfDwarf::GetLineRangeOfSource(ZpSrcInf* source, uint32_t& first, uint32_t& last) {
    first = last = 0;
    if (!source) return false;
    MakeSourceLines(source);
    bool any = false;
    for (const ZpLineInf& row : *source->ownLines) {
        const auto l = static_cast<uint32_t>(row.line);
        if (l == 0) continue;
        if (!any || l < first) first = l;
        if (!any || l > last) last = l;
        any = true;
    }
    return true;
}

bool CZpElfDwarf::FindLineOfNode(ZpSrcInf* source, const ZpSymNode& node, ZpLineInf& out, bool other) {
    if (!source) return false;
    MakeSourceLines(source);
    SortOwn(source);
    std::vector<ZpLineInf> rows;
    for (const ZpLineInf& row : *source->ownLines) {
        // A row at the node's start counts, as does one within its size if the node has an id.
        if (row.address == node.address ||
            (node.m_Id != 0 && row.address >= node.address && row.address - node.address < node.size))
            rows.push_back(row);
    }
    // Several rows are settled by the declaration: the smallest line not before it wins. For a
    // declaration at 40 and rows at 12, 41 and 43 that is 41; if no row reaches it, the smallest
    // line is used.
    if (rows.size() >= 2) {
        Zp_Decl decl;
        GetDeclOfDieOffsetOrPlain(static_cast<uint32_t>(node.m_Id), decl);
        std::stable_sort(rows.begin(), rows.end(), [](const ZpLineInf& a, const ZpLineInf& b) {
            return static_cast<uint32_t>(a.line) < static_cast<uint32_t>(b.line);
        });
        out = rows[0];
        for (const ZpLineInf& r : rows) {
            if (static_cast<uint32_t>(r.line) >= static_cast<uint32_t>(decl.line)) {
                out = r;
                break;
            }
        }
        return true;
    }
    if (rows.size() == 1) {
        out = rows[0];
        return true;
    }
    if (!other) return false;
    SortOther(source);
    for (const ZpLineInf& row : *source->otherLines) {
        if (row.address == node.address) {
            out = row;
            return true;
        }
    }
    return false;
}

// Finds a node's position from the line rows of its source and falls back on the position stored
// in the function record. On the early returns after the name test, out keeps the caller's values.
void CZpElfDwarf::GetDeclFromLines(const ZpSymNode& node, Zp_Decl& out) {
    if (ZpCocofunNameSet().count(node.nameId)) {
        out = Zp_Decl{};
        return;
    }
    ZpSrcInf* source = nullptr;
    const ZpFncInf* fn = nullptr;
    if (node.m_Id & kZpLabelIdBase) {
        // Label ids: the source whose address ranges hold the label.
        ZpSrcInf* holder = nullptr;
        if (!FindSourceOfAddress(Zp_Addr{node.address, node.space}, holder) || !holder)
            return;
        source = holder;
    } else {
        auto it = m_fncInfMap.find(node.m_Id);
        // An id that is neither a label nor a known function raises, unlike the cases below that
        // just return.
        if (it == m_fncInfMap.end()) throw std::out_of_range("bimap<>: invalid key");
        fn = it->second.get();
        if (!fn) return;
        ZpCompUnitInf* unit = FindUnitOfOffset(fn->id & 0xFFFFFFFFu);
        if (unit && unit->source) {
            source = unit->source;
        } else {
            uint64_t sid = 0;
            GetDSrcId(node.m_Id, sid);
            if (!sid) return;
            source = getSrcInf(sid);
        }
    }
    ZpLineInf row;
    if (FindLineOfNode(source, node, row, true)) {
        out.fileId = row.fileId;
        out.line = row.line;
        out.column = static_cast<int32_t>(row.column);
        return;
    }
    if (fn && fn->declPosition) {
        out.fileId = fn->declPosition & kZpPlainIdMask;
        out.line = static_cast<int32_t>((fn->declPosition >> 32) & 0x0FFFFFFF);
    }
}

int CZpElfDwarf::GetDSrcInfo(const char* const& path, ZpRangeInf& range, unsigned& first, unsigned& last) {
    ZpSrcInf* src = (m_srcpMap && path) ? m_srcpMap->FindByPath(path) : nullptr;
    if (!src) return -2974;
    range = ZpRangeInf{};
    bool firstRange = true;
    // The ranges are merged into one that spans them all, gaps included: 0x100 to 0x180 and 0x400
    // to 0x420 give 0x100 to 0x420.
    for (const ZpRangeInf& r : src->ranges) {
        if (firstRange) {
            range = r;
            firstRange = false;
            continue;
        }
        if (r.low < range.low) range.low = r.low;
        if (r.high > range.high) range.high = r.high;
    }
    uint32_t lo = 0, hi = 0;
    GetLineRangeOfSource(src, lo, hi);
    first = lo;
    last = hi;
    return 0;
}

int CZpElfDwarf::GetDAddress(const char* path, int32_t line, uint64_t& address, int) {
    ZpSrcInf* src = (m_srcpMap && path) ? m_srcpMap->FindByPath(path) : nullptr;
    uint64_t second = 0;
    if (!src || !FindAddressOfLine(src, line, address, second)) return -2975;
    return 0;
}

bool CZpElfDwarf::GetDAddrsOfFileLine(const char* path, int32_t line, std::vector<uint64_t>& out) {
    ZpSrcInf* src = (m_srcpMap && path) ? m_srcpMap->FindByPath(path) : nullptr;
    if (!src) return false;
    std::vector<std::pair<uint64_t, uint64_t>> rows;
    const bool any = FindAddressesOfLine(src, line, rows);
    // Only the first value of each row is passed on, added behind what out already holds.
    for (const auto& r : rows) out.push_back(r.first);
    return any;
}

int CZpElfDwarf::GetDLine(const Zp_Addr& address, const char*& path, uint64_t& fileId, int32_t& line, int mode) {
    ZpSrcInf* src = nullptr;
    ZpLineInf row;
    // The outputs are written only once both the source and a row are found, so on failure they
    // keep the caller's values.
    if (!FindSourceOfAddress(address, src) || !src || !GetLineOfAddress(src, address.address, row, mode))
        return -2975;
    path = m_pathMap ? m_pathMap->IdToStr(row.fileId) : nullptr;
    fileId = row.fileId;
    line = row.line;
    return 0;
}
