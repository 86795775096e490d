#include "cil/cli_image.h"
#include "cil/cli_dump.h"

#include "platform/archive.h"
#include "platform/codepage.h"
#include "cil/cli_tables.h"
#include "cil/il_scanner.h"
#include "cil/ppdb.h"
#include "zp_dwarf_line.h"

#include <cstring>

int32_t PeOpenStatus = 0;
uint32_t DispFlags = 0;

namespace CSharp {

using platform::ByteCursor;

PeSectionHeader PeSectionHeader::Parse(const uint8_t* bytes40) {
    PeSectionHeader h;
    ByteCursor c(bytes40, 40);
    c.CopyTo(h.Name, 8);
    h.VirtualSize = c.U32LE();
    h.VirtualAddress = c.U32LE();
    h.SizeOfRawData = c.U32LE();
    h.PointerToRawData = c.U32LE();
    h.PointerToRelocations = c.U32LE();
    h.PointerToLinenumbers = c.U32LE();
    h.NumberOfRelocations = c.U16LE();
    h.NumberOfLinenumbers = c.U16LE();
    h.Characteristics = c.U32LE();
    return h;
}

std::string UTF8toSJIS(std::string_view text) { return platform::Utf16ToUtf8(platform::Utf8ToUtf16(text)); }

int AnsiToWide(std::string_view text, std::u16string& out) {
    out = platform::Utf8ToUtf16(text);
    return 0;
}

bool DecodeCompressed(const uint8_t* p, const uint8_t* end, uint32_t& value, uint32_t& consumed) {
    if (!p || p >= end) return false;
    ByteCursor c(p, static_cast<size_t>(end - p));
    uint8_t lead = c.U8();
    if ((lead & 0x80) == 0) {
        value = lead;
        consumed = 1;
    } else if ((lead & 0xC0) == 0x80) {
        value = ((lead & 0x3Fu) << 8) | c.U8();
        consumed = 2;
    } else if ((lead & 0xE0) == 0xC0) {
        value = ((lead & 0x1Fu) << 24) | (static_cast<uint32_t>(c.U8()) << 16);
        value |= c.U16(true);
        consumed = 4;
    } else {
        return false;  // 111xxxxx is no valid length
    }
    return c.ok();
}

namespace {

// Data directory `index` of the optional header: (RVA, size).
std::pair<uint32_t, uint32_t> Directory(const uint8_t* optionalHeader, int index) {
    ByteCursor c(optionalHeader, 240);
    uint16_t magic = c.U16LE();
    size_t base = magic == 0x10B ? 96 : 112;
    c.Seek(base + 8 * static_cast<size_t>(index));
    uint32_t rva = c.U32LE();
    uint32_t size = c.U32LE();
    return {rva, size};
}

}  // namespace

CLI::CLI(CZpBufferedFile* file, uint8_t buildFlag, const uint8_t* optionalHeader, const PeSectionHeader* text)
    : m_pFile(file), m_BuildFlag(buildFlag) {
    if (!file || !optionalHeader || !text) return;
    m_TextSection = *text;
    // Never allocate beyond the file: a section past its end is refused.
    uint64_t end = static_cast<uint64_t>(text->PointerToRawData) + text->SizeOfRawData;
    if (end > file->FileSize()) {
        Refuse();
        return;
    }
    m_pImage.resize(text->SizeOfRawData);
    if (text->SizeOfRawData && !(file->Read(text->SizeOfRawData, m_pImage.data(), text->PointerToRawData, 0) & 1)) {
        m_pImage.clear();
        Refuse();
        return;
    }
    Build(optionalHeader);
}

CLI::CLI(std::vector<uint8_t> image, const uint8_t* optionalHeader, const PeSectionHeader& text)
    : m_TextSection(text), m_pImage(std::move(image)) {
    m_TextSection.SizeOfRawData = static_cast<uint32_t>(m_pImage.size());
    Build(optionalHeader);
}

CLI::~CLI() = default;

bool CLI::Refuse() {
    PeOpenStatus = kMetadataRefused;
    m_ok = false;
    return false;
}

void CLI::Build(const uint8_t* optionalHeader) {
    m_ok = BuildSteps(optionalHeader);
    if (!m_ok) Refuse();
}

const uint8_t* CLI::RvaToPtr(uint32_t rva, uint32_t size) const {
    uint64_t va = m_TextSection.VirtualAddress;
    if (rva < va) return nullptr;
    uint64_t off = rva - va;
    if (off + size > m_pImage.size() || off >= m_pImage.size()) return nullptr;
    return m_pImage.data() + off;
}

bool CLI::BuildSteps(const uint8_t* optionalHeader) {
    // Debug directory: the CodeView record's PDB path, first entry only.
    auto [dbgRva, dbgSize] = Directory(optionalHeader, 6);
    if (dbgRva && dbgSize) {
        const uint8_t* entry = RvaToPtr(dbgRva, 28);
        if (!entry) return false;
        ByteCursor c(entry, 28);
        c.Seek(12);
        uint32_t type = c.U32LE();
        c.Seek(20);
        uint32_t rawRva = c.U32LE();
        if (type == 2) {
            const uint8_t* rec = RvaToPtr(rawRva, 24);
            if (!rec) return false;
            const uint8_t* text = rec + 24;
            size_t room = static_cast<size_t>(ImageEnd() - text);
            const void* nul = std::memchr(text, 0, room);
            size_t len = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - text) : room;
            m_PdbPath.assign(reinterpret_cast<const char*>(text), len);
            if (platform::ScoreUtf8(m_PdbPath.data(), m_PdbPath.size()) > 0) m_PdbPath = UTF8toSJIS(m_PdbPath);
        }
    }

    // CLR header.
    auto [cliRva, cliSize] = Directory(optionalHeader, 14);
    (void)cliSize;
    m_pCliHeader = RvaToPtr(cliRva, 72);
    if (!m_pCliHeader) {
        m_pImage.clear();
        return false;
    }
    DumpClrHeader(m_pCliHeader);
    ByteCursor h(m_pCliHeader, 72);
    h.Seek(8);
    uint32_t mdRva = h.U32LE();
    uint32_t mdSize = h.U32LE();
    // Sizes of CodeManagerTable, ExportAddressTableJumps, ManagedNativeHeader.
    h.Seek(44);
    uint32_t codeManager = h.U32LE();
    h.Seek(60);
    uint32_t exportJumps = h.U32LE();
    h.Seek(68);
    uint32_t managedNative = h.U32LE();
    if (codeManager || exportJumps || managedNative) {
        m_pCliHeader = nullptr;
        m_pImage.clear();
        return false;
    }
    // The root needs at least its 16 fixed bytes.
    m_pMetaData = mdSize >= 16 ? RvaToPtr(mdRva, mdSize) : nullptr;
    if (!m_pMetaData) {
        m_pCliHeader = nullptr;
        m_pImage.clear();
        return false;
    }
    m_pMetaDataEnd = m_pMetaData + mdSize;
    ByteCursor root(m_pMetaData, mdSize);
    uint32_t signature = root.U32LE();
    uint16_t major = root.U16LE();
    uint16_t minor = root.U16LE();
    root.U32LE();  // Reserved
    uint32_t length = root.U32LE();
    if (TraceOn(0x8000)) {
        const size_t room = mdSize - 16 < length ? mdSize - 16 : length;
        const char* text = reinterpret_cast<const char*>(m_pMetaData + 16);
        const void* nul = std::memchr(text, 0, room);
        DumpMetadataRoot(signature, major, minor, length,
                         std::string(text, nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : room));
    }
    if (signature != 0x424A5342 || major != 1 || minor != 1) {
        m_pCliHeader = m_pMetaData = m_pMetaDataEnd = nullptr;
        m_pImage.clear();
        return false;
    }
    uint64_t storage = 16 + ((static_cast<uint64_t>(length) + 3) & ~uint64_t{3});
    if (storage + 4 > mdSize) {
        m_pCliHeader = m_pMetaData = m_pMetaDataEnd = nullptr;
        m_pImage.clear();
        return false;
    }
    m_pStorageHeader = m_pMetaData + storage;
    root.Seek(static_cast<size_t>(storage));
    const uint16_t storageFlags = root.U16LE();
    uint16_t streams = root.U16LE();
    DumpStorageHeader(storageFlags, streams);
    if (streams < 3) {
        m_pCliHeader = m_pMetaData = m_pMetaDataEnd = m_pStorageHeader = nullptr;
        m_pImage.clear();
        return false;
    }

    const uint8_t* tableStream = nullptr;
    for (uint16_t i = 0; i < streams; ++i) {
        const uint8_t* header = m_pMetaData + root.offset();
        uint32_t offset = root.U32LE();
        uint32_t size = root.U32LE();
        size_t nameAt = root.offset();
        std::string_view name = root.CString();
        if (!root) return false;
        root.Seek(nameAt + ((name.size() + 1 + 3) & ~size_t{3}));
        if (!root) return false;
        DumpStreamHeader(offset, size, name);
        if (size == 0) continue;
        std::unique_ptr<MetaHeap>* slot = nullptr;
        if (name == "#~") {
            tableStream = header;
            continue;
        }
        if (name == "#Strings") slot = &m_pStringHeap;
        else if (name == "#Blob") slot = &m_pBlobHeap;
        else if (name == "#GUID") slot = &m_pGuidHeap;
        else if (name == "#US") slot = &m_pUserStringHeap;
        if (!slot) continue;
        if (static_cast<uint64_t>(offset) + size > mdSize) return false;
        auto heap = std::make_unique<MetaHeap>();
        heap->offset = offset;
        heap->size = size;
        std::memcpy(heap->name, name.data(), std::min(name.size(), sizeof heap->name));
        heap->data = m_pMetaData + offset;
        *slot = std::move(heap);
    }
    DumpHeaps(m_pStringHeap.get(), m_pBlobHeap.get(), m_pUserStringHeap.get(), m_pGuidHeap.get());
    if (!m_pStringHeap || !m_pBlobHeap) return false;
    if (!tableStream) return false;
    return ReadTables(tableStream);
}

bool CLI::GetString(uint32_t offset, std::string& out) const {
    out.clear();
    if (!m_pStringHeap || offset >= m_pStringHeap->size) return false;
    const uint8_t* p = m_pStringHeap->data + offset;
    size_t room = m_pStringHeap->size - offset;
    const void* nul = std::memchr(p, 0, room);
    size_t len = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) : room;
    out.assign(reinterpret_cast<const char*>(p), len);
    if (platform::ScoreUtf8(out.data(), out.size()) > 0) out = UTF8toSJIS(out);
    return true;
}

std::string CLI::String(uint32_t offset) const {
    std::string s;
    GetString(offset, s);
    return s;
}

namespace {

bool HeapItem(const MetaHeap* heap, uint32_t offset, std::string_view& out) {
    out = {};
    if (!heap || offset >= heap->size) return false;
    const uint8_t* end = heap->data + heap->size;
    uint32_t len = 0, used = 0;
    if (!DecodeCompressed(heap->data + offset, end, len, used)) return false;
    const uint8_t* item = heap->data + offset + used;
    if (len > static_cast<size_t>(end - item)) return false;
    out = std::string_view(reinterpret_cast<const char*>(item), len);
    return true;
}

}  // namespace

bool CLI::GetBlob(uint32_t offset, std::string_view& out) const { return HeapItem(m_pBlobHeap.get(), offset, out); }

bool CLI::GetUserString(uint32_t offset, std::u16string& out) const {
    out.clear();
    std::string_view item;
    if (!HeapItem(m_pUserStringHeap.get(), offset, item)) return false;
    ByteCursor c(item);
    for (size_t i = 0; i + 1 < item.size(); i += 2) out.push_back(static_cast<char16_t>(c.U16LE()));
    return true;
}

bool CLI::GetGuid(uint32_t index, std::string_view& out) const {
    out = {};
    if (!m_pGuidHeap || index == 0) return false;
    uint64_t at = (static_cast<uint64_t>(index) - 1) * 16;
    if (at + 16 > m_pGuidHeap->size) return false;
    out = std::string_view(reinterpret_cast<const char*>(m_pGuidHeap->data + at), 16);
    return true;
}

MTDTableRecBase* CLI::Rec(uint32_t table) const { return table < kTableCount ? m_Recs[table] : nullptr; }

}  // namespace CSharp
