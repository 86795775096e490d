// Writes small portable PDB files for the tests: the six streams, the
// Document, MethodDebugInformation and LocalVariable tables and
// sequence-point blobs, with knobs for the header faults a reader must refuse.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace ppdb_test {

// Builds a portable PDB in memory and writes it to disk, byte by byte in little-endian order. The
// Put helpers append integers to a string; AddBlob, AddString, AddDocument and SetMethod use them
// to grow the heaps and table rows, and each Add call returns the offset or row number that later
// rows refer to. Build only reads that state: it picks column widths from the final heap sizes,
// lays out the tables, then the stream headers and bodies. Everything a row refers to must
// therefore be added before Build or Save runs.
inline void PutU16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void PutU32(std::string& s, uint32_t v) {
    PutU16(s, v & 0xFFFF);
    PutU16(s, v >> 16);
}
inline void PutU64(std::string& s, uint64_t v) {
    PutU32(s, static_cast<uint32_t>(v));
    PutU32(s, static_cast<uint32_t>(v >> 32));
}
inline void PutWidth(std::string& s, uint32_t v, unsigned width) { width == 4 ? PutU32(s, v) : PutU16(s, v); }

// ECMA-335 compressed unsigned integer.
inline void PutCompressed(std::string& s, uint32_t v) {
    // The top bits of the first byte give the length: 0x7F is the single byte 7F, 0x80 becomes 80
    // 80, and 0x4000 becomes C0 00 40 00. Values must stay below 0x20000000, or their high bits
    // would run into the 0xC0 marker.
    if (v < 0x80) {
        s += static_cast<char>(v);
    } else if (v < 0x4000) {
        s += static_cast<char>(0x80 | (v >> 8));
        s += static_cast<char>(v & 0xFF);
    } else {
        s += static_cast<char>(0xC0 | (v >> 24));
        s += static_cast<char>((v >> 16) & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
        s += static_cast<char>(v & 0xFF);
    }
}

// Compressed signed integer: two's complement rotated, sign in bit 0.
inline void PutSigned(std::string& s, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    // Moving the sign to bit 0 keeps small negative numbers short: -1 has 0x3F in its low six bits
    // and gives 0x7F, +1 gives 0x02, and -64 gives 0x01.
    if (v >= -0x40 && v < 0x40) PutCompressed(s, ((u & 0x3F) << 1) | ((u >> 6) & 1));
    else if (v >= -0x2000 && v < 0x2000) PutCompressed(s, ((u & 0x1FFF) << 1) | ((u >> 13) & 1));
    else PutCompressed(s, ((u & 0x0FFFFFFF) << 1) | ((u >> 28) & 1));
}

// One record of a sequence-points blob.
struct Record {
    uint32_t il = 0;
    int32_t line = 0, column = 0, endLine = 0, endColumn = 0;
    bool hidden = false;
    bool document = false;  // a document record naming `docRow`
    uint32_t docRow = 0;
};
// The end column is one past the start because a span of zero lines and zero columns is how the
// blob marks a hidden point.
inline Record Point(uint32_t il, int32_t line, int32_t column) { return {il, line, column, line, column + 1}; }
inline Record Hidden(uint32_t il) { return {il, 0, 0, 0, 0, true}; }
inline Record DocumentRecord(uint32_t row) { return {0, 0, 0, 0, 0, false, true, row}; }

// The blob's bytes (without its length); `initialDocument` only when the
// MethodDebugInformation row's Document column is 0.
inline std::string EncodePoints(const std::vector<Record>& records, bool withInitialDocument = false,
                                uint32_t initialDocument = 1) {
    std::string s;
    PutCompressed(s, 0);  // LocalSignature
    if (withInitialDocument) PutCompressed(s, initialDocument);
    uint32_t il = 0;
    bool first = true, havePoint = false;
    int32_t line = 0, column = 0;
    for (const Record& r : records) {
        if (r.document) {
            // An IL delta of 0 after the first point announces a document record. The IL offset
            // and the line and column bases stay as they were, so the next point's deltas still
            // count from the point before this record.
            PutCompressed(s, 0);
            PutCompressed(s, r.docRow);
            continue;
        }
        // The first offset is absolute and later ones are unsigned differences, so offsets must
        // rise strictly: a repeated one would write 0 and read as a document record. Offsets 0, 5,
        // 9 are written as 0, 5, 4.
        PutCompressed(s, first ? r.il : r.il - il);
        il = r.il;
        first = false;
        if (r.hidden) {
            // Two zeros, no lines and no columns, mean hidden. The line and column bases are left
            // alone, so the next visible point is relative to the last visible one.
            PutCompressed(s, 0);
            PutCompressed(s, 0);
            continue;
        }
        uint32_t deltaLines = static_cast<uint32_t>(r.endLine - r.line);
        PutCompressed(s, deltaLines);
        // On a single line the end column cannot come before the start, so the width is unsigned.
        // Over several lines it can, so it is signed: from column 9 to column 2 a line further
        // down gives -7.
        if (deltaLines == 0) PutCompressed(s, static_cast<uint32_t>(r.endColumn - r.column));
        else PutSigned(s, r.endColumn - r.column);
        // Kept apart from `first` because a hidden record can open the blob: the first visible
        // point after it must still write its line and column in full.
        if (!havePoint) {
            PutCompressed(s, static_cast<uint32_t>(r.line));
            PutCompressed(s, static_cast<uint32_t>(r.column));
        } else {
            PutSigned(s, r.line - line);
            PutSigned(s, r.column - column);
        }
        line = r.line;
        column = r.column;
        havePoint = true;
    }
    return s;
}

struct Writer {
    std::string strings = std::string(1, '\0');
    std::string blob = std::string(1, '\0');
    std::string guid = std::string(16, '\0');
    std::string userStrings = std::string(1, '\0');
    uint32_t methodRows = 0;  // MethodDef rows the "#Pdb" stream counts
    struct Mdi {
        // A 1-based Document row, or 0 when the points blob names its own first document.
        uint32_t document;
        uint32_t points;
    };
    std::vector<uint32_t> documents;  // Name blob offsets
    std::vector<Mdi> methods;
    struct Local {
        uint16_t attributes, index;
        uint32_t name;
    };
    std::vector<Local> locals;

    // Header knobs.
    uint16_t major = 1, minor = 1;
    int streamCount = 6;   // streams in the header: 5 leaves "#US" out, 7 adds an unknown one
    bool withGuid = true;  // false writes the "#GUID" header under another name
    uint8_t tablesMajor = 2;
    uint8_t heapSizes = 0;
    uint8_t reservedByte = 1;

    uint32_t AddBlob(const std::string& bytes) {
        // The offset is taken before the length prefix is written, since a reader starts at the
        // prefix. Equal blobs are not shared; each call appends a new one.
        uint32_t at = static_cast<uint32_t>(blob.size());
        PutCompressed(blob, static_cast<uint32_t>(bytes.size()));
        blob += bytes;
        return at;
    }
    uint32_t AddString(const std::string& text) {
        uint32_t at = static_cast<uint32_t>(strings.size());
        strings += text;
        strings += '\0';
        return at;
    }
    // A document-name blob: separator, then the blob offsets of the parts
    // (an empty part as offset 0).
    uint32_t AddName(char separator, const std::vector<std::string>& parts) {
        std::string name(1, separator);
        // Parts go into the heap first, and the name blob that lists them follows. In a fresh
        // writer, separator '/' and parts "" and "a" put 01 61 at offset 1 and the name 2F 00 01
        // at offset 3, which is returned.
        for (const std::string& p : parts) PutCompressed(name, p.empty() ? 0 : AddBlob(p));
        return AddBlob(name);
    }
    uint32_t AddDocument(char separator, const std::vector<std::string>& parts) {
        documents.push_back(AddName(separator, parts));
        return static_cast<uint32_t>(documents.size());
    }
    // MethodDebugInformation row `row` (1-based, parallel to MethodDef).
    void SetMethod(uint32_t row, uint32_t document, const std::vector<Record>& records) {
        // Skipped rows are filled with document 0 and blob offset 0, the empty blob, so they have
        // no points. `row` must be at least 1.
        if (methods.size() < row) methods.resize(row, Mdi{0, 0});
        // With document 0 the blob carries the initial document itself, and EncodePoints then
        // names row 1 by default.
        methods[row - 1] = {document, AddBlob(EncodePoints(records, document == 0))};
    }

    std::string Build() const {
        auto pad4 = [](std::string s) {
            while (s.size() % 4) s += '\0';
            return s;
        };
        // An index takes 4 bytes once its heap reaches 0x10000 bytes. heapSizes is written as the
        // test set it, not derived from these widths, so a test that grows a heap that far must
        // set the matching bits too.
        unsigned b = blob.size() >= 0x10000 ? 4 : 2, s = strings.size() >= 0x10000 ? 4 : 2;
        unsigned g = 2;
        std::vector<uint32_t> mdiRows(methods.size());
        std::string tables;
        PutU32(tables, 0);
        tables += static_cast<char>(tablesMajor);
        tables += '\0';
        tables += static_cast<char>(heapSizes);
        tables += static_cast<char>(reservedByte);
        uint64_t valid = 0;
        // Bit n of the mask says table n is present. Row counts and then rows follow in ascending
        // table number, with nothing for an absent table, so the three blocks below must keep this
        // order.
        if (!documents.empty()) valid |= uint64_t{1} << 0x30;
        if (!methods.empty()) valid |= uint64_t{1} << 0x31;
        if (!locals.empty()) valid |= uint64_t{1} << 0x33;
        PutU64(tables, valid);
        PutU64(tables, 0);
        if (!documents.empty()) PutU32(tables, static_cast<uint32_t>(documents.size()));
        if (!methods.empty()) PutU32(tables, static_cast<uint32_t>(methods.size()));
        if (!locals.empty()) PutU32(tables, static_cast<uint32_t>(locals.size()));
        for (uint32_t name : documents) {
            PutWidth(tables, name, b);
            PutWidth(tables, 0, g);
            PutWidth(tables, 0, b);
            PutWidth(tables, 0, g);
        }
        // A row index stays at 2 bytes up to 65535 rows, as row numbers start at 1 and 0 means
        // none.
        unsigned docWidth = documents.size() < 0x10000 ? 2 : 4;
        for (const Mdi& m : methods) {
            PutWidth(tables, m.document, docWidth);
            PutWidth(tables, m.points, b);
        }
        for (const Local& l : locals) {
            PutU16(tables, l.attributes);
            PutU16(tables, l.index);
            PutWidth(tables, l.name, s);
        }
        std::string pdb(20, '\x11');
        PutU32(pdb, 0);
        // Bit 6 is the MethodDef table; the single row count after the mask belongs to it.
        // methodRows is set by the test and need not match `methods`.
        PutU64(pdb, uint64_t{1} << 6);
        PutU32(pdb, methodRows);

        struct Stream {
            std::string name, data;
        };
        std::vector<Stream> streams = {{"#Pdb", pad4(pdb)},
                                       {"#~", pad4(tables)},
                                       {"#Strings", pad4(strings)},
                                       {"#US", pad4(userStrings)},
                                       {withGuid ? "#GUID" : "#GUIX", pad4(guid)},
                                       {"#Blob", pad4(blob)}};
        if (streamCount == 5) streams.erase(streams.begin() + 3);
        if (streamCount == 7) streams.push_back({"#Other", std::string(4, '\0')});
        std::string headers;
        size_t headerSize = 0;
        // Each header is two 32-bit fields plus the name with its terminator, rounded up to 4
        // bytes: "#~" takes 8 + 4 and "#Strings" takes 8 + 12. The total is needed first because
        // the headers hold offsets of data that comes after them.
        for (const Stream& st : streams) headerSize += 8 + ((st.name.size() + 4) & ~size_t{3});
        // The fixed part before the stream headers is 32 bytes: 16 up to the version length, 12 of
        // version text, and 4 for flags and stream count.
        uint32_t offset = static_cast<uint32_t>(32 + headerSize);
        std::string body;
        for (const Stream& st : streams) {
            PutU32(headers, offset);
            PutU32(headers, static_cast<uint32_t>(st.data.size()));
            std::string n = st.name;
            n += '\0';
            headers += pad4(n);
            body += st.data;
            offset += static_cast<uint32_t>(st.data.size());
        }
        std::string out;
        PutU32(out, 0x424A5342);
        PutU16(out, major);
        PutU16(out, minor);
        PutU32(out, 0);
        PutU32(out, 12);
        // The explicit length keeps the embedded zeros, which a plain C string would drop; it must
        // match the 12 written just before.
        out += std::string("PDB v1.0\0\0\0\0", 12);
        PutU16(out, 0);
        PutU16(out, static_cast<uint32_t>(streams.size()));
        return out + headers + body;
    }

    void Save(const std::string& path) const {
        std::ofstream(path, std::ios::binary) << Build();
    }
};

}  // namespace ppdb_test
