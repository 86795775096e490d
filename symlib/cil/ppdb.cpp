/*
 * Loads a portable PDB into one memory buffer and answers which source documents it names and
 * which source lines a method's IL offsets map to. Open checks the signature and reads the file,
 * ReadStreams locates the heaps, and ReadTableStream then lays the row records over the table
 * bytes. Heaps, table rows and records point into m_Bytes, so that buffer must not change while
 * they are in use. Names and sequence points are decoded on request from the blob heap. One walker
 * serves both the sequence-point query and the trace listing, so the two agree on where a damaged
 * blob ends.
 */
#include "cil/ppdb.h"

#include "logging/log.h"
#include "cil/cli_dump.h"
#include "platform/archive.h"
#include "platform/codepage.h"
#include "mpu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace CSharp {

using platform::ByteCursor;

namespace {

// The item at `offset` of a blob heap; false outside the heap, for an empty
// item or one running past the heap.
bool BlobItem(const MetaHeap* heap, uint32_t offset, const uint8_t*& begin, const uint8_t*& end) {
    if (!heap || !heap->data || offset >= heap->size) return false;
    const uint8_t* heapEnd = heap->data + heap->size;
    uint32_t length = 0, used = 0;
    // The length prefix is itself compressed, so `used` says where the content starts. A zero
    // length counts as failure, which lets callers treat offset 0, the customary empty item, as
    // "nothing there".
    if (!DecodeCompressed(heap->data + offset, heapEnd, length, used) || length == 0) return false;
    begin = heap->data + offset + used;
    // Compares the length with the bytes left instead of adding it to the pointer, so a huge
    // length cannot carry the pointer past the heap before the test.
    if (length > static_cast<size_t>(heapEnd - begin)) return false;
    end = begin + length;
    return true;
}

// Moves p only when the number decodes; after a failure the cursor still stands at the number that
// could not be read.
bool Unsigned(const uint8_t*& p, const uint8_t* end, uint32_t& value) {
    uint32_t used = 0;
    if (!DecodeCompressed(p, end, value, used)) return false;
    p += used;
    return true;
}

// Compressed signed integer: bit 0 of the rotated value is the sign.
bool Signed(const uint8_t*& p, const uint8_t* end, int32_t& value) {
    uint32_t raw = 0, used = 0;
    if (!DecodeCompressed(p, end, raw, used)) return false;
    p += used;
    int32_t v = static_cast<int32_t>(raw >> 1);
    // The sign weight depends on how many bytes were stored, since these hold 7, 14 or 29 bits.
    // The single byte 0x7B is 123: shifted right it gives 61, bit 0 is set, and 61 - 0x40 = -3.
    // The byte 0x06 has bit 0 clear and gives 3.
    if (raw & 1) v -= used == 1 ? 0x40 : used == 2 ? 0x2000 : 0x10000000;
    value = v;
    return true;
}

}  // namespace

PPDB::~PPDB() {
    // The records hold plain pointers to the heaps and the file bytes. m_Bytes is destroyed with
    // the members after this body has run, so the bytes outlive what is released here.
    m_File.CloseFile();
    m_pStringHeap.reset();
    m_pBlobHeap.reset();
    m_pGuidHeap.reset();
    m_pUserStringHeap.reset();
    m_pDocumentRec.reset();
    m_pMethodDebugInfRec.reset();
    m_pLocalScopeRec.reset();
    m_pLocalVariableRec.reset();
    m_pLocalConstantRec.reset();
    m_pImportScopeRec.reset();
    m_pStateMachineMethodRec.reset();
    m_pCustomDebugInfRec.reset();
    m_File.Release();
}

int PPDB::Open(const std::string& path) {
    WriteLog("[SYM] PPDB::Open");
    if (m_File.Open(path) != 0) return kPdbNotOpened;
    WriteLog("[SYM] PPDB::ReadHeaderAndCheck");
    uint8_t head[28];
    // The first 28 bytes are tested before the whole file is loaded, so a file of another format
    // is turned down without reading it all.
    if (!m_File.Read(sizeof head, head, 0, 0)) return kPdbNotPortable;
    ByteCursor c(head, sizeof head);
    uint32_t signature = c.U32LE();
    uint16_t major = c.U16LE(), minor = c.U16LE();
    if (signature != 0x424A5342 || major != 1 || minor != 1) return kPdbNotPortable;
    uint64_t size = m_File.FileSize();
    // An empty file, or one of 2 GiB or more, is refused; the size then fits the 32-bit length
    // that Read takes.
    if (size == 0 || size > 0x7FFFFFFF) return kPdbNotLoaded;
    m_Bytes.assign(static_cast<size_t>(size), 0);
    if (!m_File.Read(static_cast<uint32_t>(size), m_Bytes.data(), 0, 0)) {
        // Clearing the buffer leaves Bytes() empty after a failed load instead of showing zeros or
        // half a file.
        m_Bytes.clear();
        return kPdbNotLoaded;
    }
    // Taken after the buffer has its final size. Resizing m_Bytes later would leave this pointer,
    // and the heap and row pointers derived from it, dangling.
    m_pMetaRoot = m_Bytes.data();
    return ReadStreams();
}

int PPDB::ReadStreams() {
    ByteCursor c(m_Bytes.data(), m_Bytes.size());
    // The stream count is taken at a fixed place: 16 bytes of root header, a 12-byte version field
    // and 2 bytes of flags make 30. The version's own length field is not consulted, and a count
    // other than six is refused.
    c.Seek(30);
    if (c.U16LE() != 6 || !c) return kPdbNotPortable;
    const size_t fileSize = m_Bytes.size();
    auto heap = [&](uint32_t offset, uint32_t size, const char* name) {
        auto h = std::make_unique<MetaHeap>();
        h->offset = offset;
        h->size = size;
        // At most the size of the name field is copied, and the terminating NUL is not copied
        // along.
        std::memcpy(h->name, name, std::min(std::strlen(name), sizeof h->name));
        h->data = m_pMetaRoot + offset;
        return h;
    };
    const uint8_t* tableStream = nullptr;
    for (int i = 0; i < 6; ++i) {
        uint32_t offset = c.U32LE(), size = c.U32LE();
        std::string_view nameView = c.CString();
        std::string name(nameView);
        // Names are padded to a multiple of 4 bytes, NUL included.
        size_t used = name.size() + 1;
        // "#~" takes 3 bytes with its NUL, so 1 is skipped; "#Strings" takes 9, so 3 are skipped;
        // "#US" takes exactly 4, and the outer modulo turns the computed 4 into 0.
        c.Skip((4 - used % 4) % 4);
        if (!c) return kPdbNotPortable;
        DumpStreamHeader(offset, size, name);
        // An empty stream is treated as absent. For "#US" that is harmless, but an empty
        // "#Strings", "#Blob", "#GUID" or "#~" makes the check after the loop refuse the file.
        if (size == 0) continue;
        // A stream reaching past the file is no stream of this file.
        if (uint64_t{offset} + size > fileSize) return kPdbNotPortable;
        if (name == "#Pdb") {
            ByteCursor p(m_pMetaRoot + offset, size);
            p.CopyTo(m_PdbId, sizeof m_PdbId);
            m_EntryPoint = p.U32LE();
            m_ReferencedTables = p.U64LE();
            // Row counts are stored for the set mask bits alone, in ascending table order. They
            // are the sizes of the module's own tables, which the debug tables refer to, so they
            // have to be in m_TableInfo before column widths are worked out.
            for (uint32_t t = 0; t < 56; ++t)
                if (m_ReferencedTables & (uint64_t{1} << t)) m_TableInfo[t].nRows = p.U32LE();
            if (!p) return kPdbNotPortable;
            DumpRowCounts(m_ReferencedTables, RowCounts().data(), 55);
        } else if (name == "#~") {
            // Just remembered here. Reading the tables needs the "#Pdb" row counts and the heap
            // sizes, and the streams may come in any order, so ReadTableStream waits until the
            // loop is over.
            tableStream = m_pMetaRoot + offset;
            m_TableStreamSize = size;
        } else if (name == "#Strings") {
            m_pStringHeap = heap(offset, size, "#Strings");
        } else if (name == "#Blob") {
            m_pBlobHeap = heap(offset, size, "#Blob");
        } else if (name == "#GUID") {
            m_pGuidHeap = heap(offset, size, "#GUID");
        } else if (name == "#US") {
            m_pUserStringHeap = heap(offset, size, "#US");
        }
    }
    DumpHeaps(m_pStringHeap.get(), m_pBlobHeap.get(), m_pUserStringHeap.get(), m_pGuidHeap.get());
    if (!m_pStringHeap || !m_pBlobHeap || !m_pGuidHeap || !tableStream) return kPdbNotPortable;
    return ReadTableStream(tableStream) ? 0 : kPdbNotPortable;
}

bool PPDB::ReadTableStream(const uint8_t* tableStream) {
    m_pTableStream = tableStream;
    ByteCursor c(tableStream, m_TableStreamSize);
    uint32_t reserved = c.U32LE();
    uint8_t major = c.U8(), minor = c.U8();
    m_HeapSizes = c.U8();
    const uint8_t reserved1 = c.U8();  // Writers put 1 or 0x0A here and readers load both: not tested.
    m_Valid = c.U64LE();
    m_Sorted = c.U64LE();
    if (!c || reserved != 0 || major != 2 || minor != 0) return false;
    // The counts of the "#~" stream join those from "#Pdb" in the same array. The whole array must
    // be filled before the first FixWidths below, because a record may index a table that comes
    // after its own.
    for (uint32_t t = 0; t < 56; ++t)
        if (m_Valid & (uint64_t{1} << t)) m_TableInfo[t].nRows = c.U32LE();
    if (!c) return false;
    DumpTableStreamHeader(reserved, major, minor, m_HeapSizes, reserved1, m_Valid, m_Sorted, RowCounts().data(), 55);

    // Widths come from the heap sizes, whatever HeapSizes says.
    uint8_t widths = 0;
    // The bits follow the HeapSizes layout: 0x01 strings, 0x02 GUIDs, 0x04 blobs. A string heap of
    // 0xFFFF bytes leaves its bit clear, one of 0x10000 sets it.
    if (m_pStringHeap->size >= 0x10000) widths |= 0x01;
    if (m_pGuidHeap->size >= 0x10000) widths |= 0x02;
    if (m_pBlobHeap->size >= 0x10000) widths |= 0x04;

    m_pDocumentRec = std::make_unique<Document_Rec>();
    m_pMethodDebugInfRec = std::make_unique<MethodDebugInf_Rec>();
    m_pLocalScopeRec = std::make_unique<LocalScope_Rec>();
    m_pLocalVariableRec = std::make_unique<LocalVariable_Rec>();
    m_pLocalConstantRec = std::make_unique<LocalConstant_Rec>();
    m_pImportScopeRec = std::make_unique<ImportScope_Rec>();
    m_pStateMachineMethodRec = std::make_unique<StateMachineMethod_Rec>();
    m_pCustomDebugInfRec = std::make_unique<CustomDebugInf_Rec>();
    // Row data starts right behind the row counts, and the tables follow one another without gaps
    // in table order. One wrong row size would therefore shift every later table of the loop.
    uint64_t pos = c.offset();
    for (uint32_t t = kDocument; t <= kCustomDebugInf; ++t) {
        MTDTableRecBase* rec = Rec(t);
        rec->m_HeapSizes = widths;
        rec->m_pStrings = m_pStringHeap.get();
        rec->m_pBlob = m_pBlobHeap.get();
        rec->m_pGuid = m_pGuidHeap.get();
        rec->m_pTableInfo = m_TableInfo;
        rec->m_pCli = m_pCli;
        rec->m_pPdb = this;
        rec->FixWidths();
        // Computed in 64 bits, so a large row count cannot wrap and slip past the bound. With 10
        // rows of 6 bytes, pos moves on by 60.
        uint64_t bytes = uint64_t{rec->RowSize()} * m_TableInfo[t].nRows;
        // Rows past the stream would be read outside the file.
        if (pos + bytes > m_TableStreamSize) {
            // The table that does not fit is emptied and loading stops; tables placed before it
            // keep their rows, but Open reports the file as not portable.
            m_TableInfo[t].nRows = 0;
            return false;
        }
        m_TableInfo[t].rows = tableStream + pos;
        rec->m_pRows = m_TableInfo[t].rows;
        rec->m_nRows = m_TableInfo[t].nRows;
        pos += bytes;
        rec->DumpTable(m_TableInfo[t], tableStream);
    }
    return true;
}

std::array<uint32_t, 56> PPDB::RowCounts() const {
    std::array<uint32_t, 56> rows{};
    for (uint32_t t = 0; t < 56; ++t) rows[t] = m_TableInfo[t].nRows;
    return rows;
}

MTDTableRecBase* PPDB::Rec(uint32_t table) const {
    switch (table) {
    case kDocument: return m_pDocumentRec.get();
    case kMethodDebugInf: return m_pMethodDebugInfRec.get();
    case kLocalScope: return m_pLocalScopeRec.get();
    case kLocalVariable: return m_pLocalVariableRec.get();
    case kLocalConstant: return m_pLocalConstantRec.get();
    case kImportScope: return m_pImportScopeRec.get();
    case kStateMachineMethod: return m_pStateMachineMethodRec.get();
    case kCustomDebugInf: return m_pCustomDebugInfRec.get();
    // Null for a table outside 0x30-0x37; the debug tables also give null until ReadTableStream
    // has made the records.
    default: return nullptr;
    }
}

bool PPDB::DecodeDocumentName(uint32_t blobOffset, std::string& name, char& separator) const {
    const uint8_t *p, *end;
    if (!BlobItem(m_pBlobHeap.get(), blobOffset, p, end)) return false;
    separator = static_cast<char>(*p++);
    // A blob holding just the separator has no parts and counts as undecodable. `name` is left
    // alone on failure, while `separator` may already be set.
    if (p == end) return false;
    std::string text;
    bool first = true;
    while (p < end) {
        uint32_t part = 0;
        // What follows the separator is a list of blob offsets, one per path part. With '/' and
        // the parts "", "src" and "a.cs", the empty part adds nothing, each join adds a separator,
        // and the result is "/src/a.cs".
        if (!Unsigned(p, end, part)) return false;
        const uint8_t *b = nullptr, *e = nullptr;
        size_t length = 0;
        // A part that cannot be read is handled like an empty one, and a long part is cut to 512
        // bytes.
        if (BlobItem(m_pBlobHeap.get(), part, b, e)) length = std::min<size_t>(static_cast<size_t>(e - b), 512);
        if (length == 0) {
            // On this platform a leading empty part under '/' is the root of an
            // absolute path; any other empty part ends the name.
            if (!(first && separator == '/')) break;
        } else {
            const void* nul = std::memchr(b, 0, length);
            if (nul) length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - b);
            text.append(reinterpret_cast<const char*>(b), length);
        }
        first = false;
        // Added just between parts. If an empty part then ends the name early, the separator
        // stays: "a" followed by an empty part gives "a/".
        if (p < end) text += separator;
    }
    // Converted once the whole path is joined, so the test for UTF-8 sees the full text and not a
    // single part.
    if (platform::ScoreUtf8(text.data(), text.size()) > 0) text = UTF8toSJIS(text);
    name = std::move(text);
    return true;
}

bool PPDB::GetDocuments(std::vector<std::pair<std::string, uint32_t>>& out) {
    bool any = false;
    Document_Rec* rec = m_pDocumentRec.get();
    if (!rec) return false;
    for (uint32_t r = 1; r <= rec->m_nRows; ++r) {
        // Rows count from 1. Undecodable rows are skipped, names are appended to what `out`
        // already holds, and the result is true once one name was added.
        if (!rec->Read(r)) continue;
        std::string name;
        char separator;
        if (!DecodeDocumentName(rec->Name, name, separator)) continue;
        out.emplace_back(name, rec->RowToken(r));
        any = true;
    }
    return any;
}

bool PPDB::GetSequencePoints(uint32_t methodRow, uint32_t& docToken, std::vector<SequencePoint>& out) {
    MethodDebugInf_Rec* rec = m_pMethodDebugInfRec.get();
    if (!rec || !rec->Read(methodRow)) return false;
    // Set before the test for points, so the caller learns the document even when false is
    // returned because the method has none.
    docToken = rec->Document.GetToken();
    if (rec->SequencePoints == 0) return false;
    // The raw document column goes along because a zero there changes the layout of the blob's
    // header.
    return DecodeSequencePoints(m_pBlobHeap.get(), rec->Document.m_Value, rec->SequencePoints, out);
}

namespace {

// One sequence-point record with its end position; hidden points carry no
// position of their own.
struct PointRecord {
    uint32_t il;
    int32_t line, column, endLine, endColumn;
    bool hidden;
};

// Walks a sequence-points blob; false for an offset outside the heap, an
// empty blob, or a record cut by the blob's end (the records before it stay).
bool WalkSequencePoints(const MetaHeap* blob, uint32_t documentColumn, uint32_t blobOffset,
                        std::vector<PointRecord>& out) {
    const uint8_t *p, *end;
    if (!BlobItem(blob, blobOffset, p, end)) return false;
    uint32_t skip = 0;
    if (!Unsigned(p, end, skip)) return false;  // LocalSignature
    // The blob names its first document just when the table row names none; reading the number in
    // the other case would swallow the first record.
    if (documentColumn == 0 && !Unsigned(p, end, skip)) return false;  // InitialDocument
    uint32_t il = 0;
    bool firstRecord = true, havePoint = false;
    int32_t line = 0, column = 0;
    while (p < end) {
        uint32_t deltaIl = 0;
        if (!Unsigned(p, end, deltaIl)) return false;
        // A zero IL delta marks a change of document, except in the first record, where it is a
        // real point at IL offset 0.
        if (!firstRecord && deltaIl == 0) {
            uint32_t document = 0;
            if (!Unsigned(p, end, document)) return false;
            continue;  // every point keeps the method's document
        }
        firstRecord = false;
        il += deltaIl;
        uint32_t deltaLines = 0;
        int32_t deltaColumns = 0;
        if (!Unsigned(p, end, deltaLines)) return false;
        // The end column is relative to the start. On a single line it cannot lie before it and is
        // stored unsigned; over several lines it may, so a signed number is used. Zero lines and
        // zero columns mean a hidden point.
        if (deltaLines == 0) {
            uint32_t columns = 0;
            if (!Unsigned(p, end, columns)) return false;
            if (columns == 0) {
                out.push_back({il, 0, 0, 0, 0, true});
                continue;
            }
            deltaColumns = static_cast<int32_t>(columns);
        } else if (!Signed(p, end, deltaColumns)) {
            return false;
        }
        // The first visible point stores its position outright, later ones store signed steps from
        // the last visible point. The bytes 00 00 0D 0A 09 give IL 0 at 10:9 to 10:22; 01 00 05 02
        // 00 then give IL 1 at 11:9 to 11:14. Hidden points do not move the base.
        if (!havePoint) {
            uint32_t l = 0, col = 0;
            if (!Unsigned(p, end, l) || !Unsigned(p, end, col)) return false;
            line = static_cast<int32_t>(l);
            column = static_cast<int32_t>(col);
            havePoint = true;
        } else {
            int32_t dl = 0, dc = 0;
            if (!Signed(p, end, dl) || !Signed(p, end, dc)) return false;
            line += dl;
            column += dc;
        }
        out.push_back({il, line, column, line + static_cast<int32_t>(deltaLines), column + deltaColumns, false});
    }
    return true;
}

}  // namespace

bool DecodeSequencePoints(const MetaHeap* blob, uint32_t documentColumn, uint32_t blobOffset,
                          std::vector<SequencePoint>& out) {
    std::vector<PointRecord> records;
    const bool ok = WalkSequencePoints(blob, documentColumn, blobOffset, records);
    // The points read before a cut are delivered even when the result is false. `out` is appended
    // to, so a caller reusing it must clear it.
    for (const PointRecord& r : records) {
        if (r.hidden) {
            out.push_back({r.il, kHiddenLine, 0});
            continue;
        }
        out.push_back({r.il, r.line, r.column});
        if (G_trace & 0x1)
            std::printf("iloffset %08lx, start_line %ld, start_col %ld\n", static_cast<unsigned long>(r.il),
                        static_cast<long>(r.line), static_cast<long>(r.column));
    }
    return ok;
}

bool PPDB::DumpSequencePoints(uint32_t documentColumn, uint32_t blobOffset) const {
    std::vector<PointRecord> records;
    // The walk runs whether or not tracing is on, so the result does not depend on the trace bit.
    const bool ok = WalkSequencePoints(m_pBlobHeap.get(), documentColumn, blobOffset, records);
    if (!(G_trace & 0x1)) return ok;
    int32_t line = 0, column = 0;
    for (const PointRecord& r : records) {
        // A hidden point is printed at the last visible position, for start and end alike; before
        // any visible point that is 0.
        if (!r.hidden) {
            line = r.line;
            column = r.column;
        }
        std::printf("//iloffset 0x%08lx line %d column %d end_line %d end_column %d\n", static_cast<unsigned long>(r.il),
                    line, column, r.hidden ? line : r.endLine, r.hidden ? column : r.endColumn);
    }
    return ok;
}

}  // namespace CSharp
