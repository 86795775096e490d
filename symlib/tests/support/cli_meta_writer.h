// A small metadata writer for the CLI reader tests: one ".text" image
// holding a CLR header and metadata with the tables and heaps asked for.
#pragma once

#include "cil/cli_image.h"
#include "cil/cli_tables.h"

#include "platform/archive.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cli_test {

using Bytes = std::vector<uint8_t>;
using namespace CSharp;

// ---- a small metadata writer: one image holding CLR header and metadata ----

struct MetaLayout {
    // The version text has 10 characters, so 12 leaves two NULs after it.
    uint32_t versionLength = 12;
    // Written to the tables header as is. It does not change rowData, so a caller who widens heap
    // indexes must supply rows of matching width.
    uint8_t heapSizes = 0;
    uint8_t tableMajor = 2;
    uint64_t validExtra = 0;  // bits besides those of `rows`
    // Table number to row count. The map's ascending order is also the order in which the counts
    // must follow the bit mask.
    std::map<uint32_t, uint32_t> rows;
    size_t rowBytes = 0;  // row data written after the counts
    bool withGuid = true, withUs = true;
    Bytes rowData;  // written first into the row area
    // Offset 0 is the empty entry in both heaps. The string "a" is at offset 1, and so is a blob
    // of length 2 holding AB CD.
    Bytes strings = {0, 'a', 0, 0};
    Bytes blob = {0, 2, 0xAB, 0xCD};
};

inline void Put32(Bytes& b, uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); }
inline void Put16(Bytes& b, uint16_t v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); }
inline void Align4(Bytes& b) { while (b.size() % 4) b.push_back(0); }

// Address of the image's first byte, so an address minus kVa is an offset into the image.
constexpr uint32_t kVa = 0x2000;

struct Built {
    Bytes image;
    uint8_t optional[240] = {};
    PeSectionHeader text;
};

// Builds from the inside out: the table stream first, then the metadata around the streams, then
// the CLR header in front. Each outer layer needs the sizes of the inner ones.
inline Built Write(const MetaLayout& layout) {
    Bytes tables;
    Put32(tables, 0);
    tables.push_back(layout.tableMajor);
    tables.push_back(0);
    tables.push_back(layout.heapSizes);
    tables.push_back(1);
    // A bit from validExtra announces a table for which no count is written, unless rows has it
    // too.
    uint64_t valid = layout.validExtra;
    for (auto& [t, n] : layout.rows) valid |= uint64_t{1} << t;
    Put32(tables, static_cast<uint32_t>(valid));
    Put32(tables, static_cast<uint32_t>(valid >> 32));
    Put32(tables, 0);
    Put32(tables, 0);
    for (auto& [t, n] : layout.rows) Put32(tables, n);
    size_t rowsAt = tables.size();
    // Takes the larger of the two sizes, so rowData is not cut and any rest of rowBytes stays
    // zero.
    tables.resize(tables.size() + std::max(layout.rowBytes, layout.rowData.size()));
    std::copy(layout.rowData.begin(), layout.rowData.end(), tables.begin() + static_cast<std::ptrdiff_t>(rowsAt));
    Align4(tables);

    std::vector<std::pair<std::string, Bytes>> streams = {
        {"#~", tables}, {"#Strings", layout.strings}, {"#Blob", layout.blob}};
    if (layout.withGuid) streams.push_back({"#GUID", Bytes(16, 0x11)});
    if (layout.withUs) streams.push_back({"#US", Bytes{0, 3, 'h', 0, 0, 0}});

    Bytes md;
    Put32(md, 0x424A5342);
    Put16(md, 1);
    Put16(md, 1);
    Put32(md, 0);
    Put32(md, layout.versionLength);
    // The length field above keeps the raw value while the space is rounded up to 4, so an odd
    // length still leaves the next field aligned.
    md.resize(md.size() + ((layout.versionLength + 3) & ~3u), 0);
    std::memcpy(md.data() + 16, "v4.0.30319", std::min<uint32_t>(10, layout.versionLength));
    Put16(md, 0);
    Put16(md, static_cast<uint16_t>(streams.size()));
    size_t headers = 0;
    // The stream offsets point past all the headers, so their total size is needed before the
    // first one is written. "#Strings" takes 8 + 12 bytes: 9 with its NUL, rounded up to 12.
    for (auto& s : streams) headers += 8 + ((s.first.size() + 1 + 3) & ~size_t{3});
    uint32_t at = static_cast<uint32_t>(md.size() + headers);
    for (auto& s : streams) {
        Put32(md, at);
        Put32(md, static_cast<uint32_t>(s.second.size()));
        size_t nameAt = md.size();
        md.insert(md.end(), s.first.begin(), s.first.end());
        md.push_back(0);
        md.resize(nameAt + ((s.first.size() + 1 + 3) & ~size_t{3}), 0);
        // Must round as Align4 does when the data is written below, or the later offsets would
        // miss their streams.
        at += static_cast<uint32_t>((s.second.size() + 3) & ~size_t{3});
    }
    for (auto& s : streams) {
        md.insert(md.end(), s.second.begin(), s.second.end());
        Align4(md);
    }

    Built b;
    Bytes& img = b.image;
    // The CLR header is 72 bytes, with the metadata directly behind it at kVa + 72. Fields not set
    // here stay zero.
    Put32(img, 72);
    Put16(img, 2);
    Put16(img, 5);
    Put32(img, kVa + 72);
    Put32(img, static_cast<uint32_t>(md.size()));
    img.resize(72, 0);
    img.insert(img.end(), md.begin(), md.end());
    // Magic 0x10B marks PE32, whose data directories start at offset 96. Entry 14 is the one for
    // the CLR header.
    b.optional[0] = 0x0B;
    b.optional[1] = 0x01;
    uint32_t dir14 = kVa, size14 = 72;
    std::memcpy(b.optional + 96 + 14 * 8, &dir14, 4);
    std::memcpy(b.optional + 96 + 14 * 8 + 4, &size14, 4);
    b.text.VirtualAddress = kVa;
    b.text.SizeOfRawData = static_cast<uint32_t>(img.size());
    return b;
}

inline std::unique_ptr<CLI> Open(const MetaLayout& layout) {
    Built b = Write(layout);
    // The status is a global, so it is reset to keep an earlier open's result out of this one.
    PeOpenStatus = 0;
    return std::make_unique<CLI>(std::move(b.image), b.optional, b.text);
}

// A file that cannot be opened gives an empty vector, for which LoadCsFixture returns null.
inline Bytes ReadCsFixture(const std::string& name) {
    std::ifstream in(std::string(QUARRIN_FIXTURES) + "/cs/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The model of a fixture's ".text", the PE frame read just far enough.
inline std::unique_ptr<CLI> LoadCsFixture(const std::string& name) {
    Bytes file = ReadCsFixture(name);
    platform::ByteCursor c(file.data(), file.size());
    c.Seek(0x3C);
    uint32_t lfanew = c.U32LE();
    c.Seek(lfanew + 6);
    uint16_t sections = c.U16LE();
    c.Seek(lfanew + 20);
    uint16_t optSize = c.U16LE();
    uint8_t optional[240] = {};
    // Makes sure the whole section table lies in the file before the loop reads it through raw
    // pointers.
    if (!c || lfanew + 24 + size_t{optSize} + 40u * sections > file.size()) return nullptr;
    std::memcpy(optional, file.data() + lfanew + 24, optSize == 224 ? 224 : 240);
    for (uint16_t i = 0; i < sections; ++i) {
        const uint8_t* h = file.data() + lfanew + 24 + optSize + 40 * i;
        // Compares all 8 name bytes, padding included, so a longer name that begins with ".text"
        // does not match.
        if (std::memcmp(h, ".text\0\0\0", 8) == 0) {
            PeSectionHeader t = PeSectionHeader::Parse(h);
            Bytes image(file.begin() + t.PointerToRawData, file.begin() + t.PointerToRawData + t.SizeOfRawData);
            PeOpenStatus = 0;
            return std::make_unique<CLI>(std::move(image), optional, t);
        }
    }
    return nullptr;
}

}  // namespace cli_test
