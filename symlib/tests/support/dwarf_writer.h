// A small ELF/DWARF writer for the reader tests: ELF32/64 in either byte
// order with any sections, and builders for abbreviation tables, units of
// versions 2-5, .debug_str, line programs and .debug_ranges.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace dw {

// Bytes in a chosen byte order.
class Bytes {
public:
    explicit Bytes(bool be = false) : be_(be) {}
    bool BigEndian() const { return be_; }
    std::string& str() { return s_; }
    const std::string& str() const { return s_; }
    size_t size() const { return s_.size(); }

    Bytes& U8(uint64_t v) {
        s_.push_back(static_cast<char>(v & 0xFF));
        return *this;
    }
    Bytes& UN(uint64_t v, unsigned n) {
        for (unsigned i = 0; i < n; ++i) U8(be_ ? v >> (8 * (n - 1 - i)) : v >> (8 * i));
        return *this;
    }
    Bytes& U16(uint64_t v) { return UN(v, 2); }
    Bytes& U32(uint64_t v) { return UN(v, 4); }
    Bytes& U64(uint64_t v) { return UN(v, 8); }
    Bytes& Uleb(uint64_t v) {
        do {
            uint8_t b = v & 0x7F;
            v >>= 7;
            U8(v ? (b | 0x80) : b);
        } while (v);
        return *this;
    }
    Bytes& Sleb(int64_t v) {
        while (true) {
            uint8_t b = v & 0x7F;
            v >>= 7;
            const bool done = (v == 0 && !(b & 0x40)) || (v == -1 && (b & 0x40));
            U8(done ? b : (b | 0x80));
            if (done) return *this;
        }
    }
    Bytes& Str(const std::string& t) {
        s_ += t;
        s_.push_back('\0');
        return *this;
    }
    Bytes& Raw(const std::string& t) {
        s_ += t;
        return *this;
    }
    Bytes& Fill(size_t n, uint8_t v = 0) {
        s_.append(n, static_cast<char>(v));
        return *this;
    }
    // Overwrites n bytes at a position with v in this order.
    void PatchN(size_t at, uint64_t v, unsigned n) {
        for (unsigned i = 0; i < n; ++i)
            s_[at + i] = static_cast<char>((be_ ? v >> (8 * (n - 1 - i)) : v >> (8 * i)) & 0xFF);
    }

private:
    bool be_;
    std::string s_;
};

// One abbreviation: code, tag, children flag and (attribute, form) pairs.
struct Abbrev {
    uint64_t code;
    uint64_t tag;
    bool children;
    std::vector<std::pair<uint64_t, uint64_t>> specs;
};

// An abbreviation table; terminated with code 0 unless told otherwise.
inline std::string AbbrevTable(const std::vector<Abbrev>& list, bool terminate = true) {
    Bytes b;
    for (const Abbrev& a : list) {
        b.Uleb(a.code).Uleb(a.tag).U8(a.children ? 1 : 0);
        for (auto [n, f] : a.specs) b.Uleb(n).Uleb(f);
        b.U8(0).U8(0);
    }
    if (terminate) b.U8(0);
    return b.str();
}

// A compile unit of .debug_info: the header, then the entries the test
// appends to body; Finish patches the length.
class Unit {
public:
    Unit(bool be, uint16_t version, uint32_t abbrevOffset, uint8_t addrSize, uint8_t unitType = 1)
        : body(be), version_(version) {
        body.U32(0).U16(version);
        if (version >= 5) body.U8(unitType).U8(addrSize).U32(abbrevOffset);
        else body.U32(abbrevOffset).U8(addrSize);
    }
    Bytes body;
    // Bytes of the whole unit; extra adds to the length field (past the end).
    std::string Finish(int64_t extra = 0) {
        body.PatchN(0, static_cast<uint64_t>(static_cast<int64_t>(body.size()) - 4 + extra), 4);
        return body.str();
    }

private:
    uint16_t version_;
};

// A line program; every header field can be set before Finish.
struct LineProgram {
    explicit LineProgram(bool be = false, uint16_t v = 4) : version(v), ops(be), be_(be) {}
    uint16_t version;
    uint8_t minInst = 1, maxOps = 1, defaultIsStmt = 1;
    int8_t lineBase = -5;
    uint8_t lineRange = 14, opcodeBase = 13;
    std::vector<uint8_t> opcodeLengths = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};
    std::vector<std::string> dirs;
    struct File {
        std::string name;
        uint64_t dir;
    };
    std::vector<File> files;
    Bytes ops;
    int64_t lengthDelta = 0;

    // Opcode helpers.
    LineProgram& SetAddress(uint64_t a, unsigned size) {
        ops.U8(0).Uleb(1 + size).U8(2).UN(a, size);
        return *this;
    }
    LineProgram& EndSequence() {
        ops.U8(0).Uleb(1).U8(1);
        return *this;
    }
    LineProgram& AdvanceLine(int64_t d) {
        ops.U8(3).Sleb(d);
        return *this;
    }
    LineProgram& AdvancePc(uint64_t d) {
        ops.U8(2).Uleb(d);
        return *this;
    }
    LineProgram& SetFile(uint64_t f) {
        ops.U8(4).Uleb(f);
        return *this;
    }
    LineProgram& Copy() {
        ops.U8(1);
        return *this;
    }
    // A special opcode that advances the address by a and the line by l.
    LineProgram& Special(unsigned a, int l) {
        ops.U8(static_cast<uint8_t>(opcodeBase + (l - lineBase) + lineRange * a));
        return *this;
    }

    std::string Finish() const {
        Bytes h(be_);
        h.U32(0).U16(version).U32(0);
        const size_t afterLen = h.size();
        h.U8(minInst);
        if (version >= 4) h.U8(maxOps);
        h.U8(defaultIsStmt).U8(static_cast<uint8_t>(lineBase)).U8(lineRange).U8(opcodeBase);
        for (int i = 0; i + 1 < opcodeBase; ++i)
            h.U8(i < static_cast<int>(opcodeLengths.size()) ? opcodeLengths[static_cast<size_t>(i)] : 0);
        for (const auto& d : dirs) h.Str(d);
        h.U8(0);
        for (const auto& f : files) h.Str(f.name).Uleb(f.dir).Uleb(0).Uleb(0);
        h.U8(0);
        h.PatchN(6, h.size() - afterLen, 4);
        h.Raw(ops.str());
        h.PatchN(0, static_cast<uint64_t>(static_cast<int64_t>(h.size()) - 4 + lengthDelta), 4);
        return h.str();
    }

private:
    bool be_;
};

// An ELF file of any class and order with a symbol table and the given
// sections; .text is executable.
class Elf {
public:
    Elf(bool is64, bool be, uint16_t machine = 62) : is64_(is64), be_(be), machine_(machine) {}
    struct Section {
        std::string name;
        uint32_t type;
        uint64_t flags;
        uint64_t addr;
        std::string data;
        uint64_t align = 1;
        uint64_t size = ~0ull;  // sh_size when not the data's size (NOBITS)
    };
    std::vector<Section> sections;
    // Alignment and header size of the section added last.
    Elf& Align(uint64_t a) {
        sections.back().align = a;
        return *this;
    }
    Elf& Size(uint64_t n) {
        sections.back().size = n;
        return *this;
    }

    Elf& Add(const std::string& name, const std::string& data, uint32_t type = 1, uint64_t flags = 0,
             uint64_t addr = 0) {
        sections.push_back({name, type, flags, addr, data});
        return *this;
    }
    Elf& Text(uint64_t addr, size_t size) { return Add(".text", std::string(size, '\0'), 1, 0x6, addr); }
    bool BigEndian() const { return be_; }
    bool Is64() const { return is64_; }

    // Puts the symbol and string tables first, so that a chosen section is
    // the last header.
    bool tablesFirst = false;

    std::string Build() const {
        std::vector<Section> all = tablesFirst ? std::vector<Section>{} : sections;
        // One function symbol in section 1 and its string table.
        Bytes strtab(be_);
        strtab.U8(0).Str("f");
        Bytes symtab(be_);
        auto sym = [&](uint32_t name, uint8_t info, uint16_t shndx, uint64_t value, uint64_t size) {
            if (is64_) symtab.U32(name).U8(info).U8(0).U16(shndx).U64(value).U64(size);
            else symtab.U32(name).U32(value).U32(size).U8(info).U8(0).U16(shndx);
        };
        sym(0, 0, 0, 0, 0);
        uint64_t textAddr = 0;
        for (const auto& s : sections)
            if (s.name == ".text") textAddr = s.addr;
        sym(1, 0x12, tablesFirst ? 4 : 1, textAddr, 4);
        all.push_back({".symtab", 2, 0, 0, symtab.str()});
        all.push_back({".strtab", 3, 0, 0, strtab.str()});
        size_t symAt = all.size() - 2;
        Bytes shstr(be_);
        shstr.U8(0);
        std::vector<uint32_t> names;
        for (const auto& s : all) {
            names.push_back(static_cast<uint32_t>(shstr.size()));
            shstr.Str(s.name);
        }
        const uint32_t shstrName = static_cast<uint32_t>(shstr.size());
        shstr.Str(".shstrtab");
        all.push_back({".shstrtab", 3, 0, 0, shstr.str()});
        names.push_back(shstrName);
        size_t shstrAt = all.size() - 1;
        if (tablesFirst) {
            // Tables at 1-3, the given sections after them.
            std::vector<Section> tables = all;
            std::vector<uint32_t> tableNames = names;
            for (const auto& s : sections) {
                tables.push_back(s);
                tableNames.push_back(static_cast<uint32_t>(shstr.size()));
                shstr.Str(s.name);
            }
            tables[2].data = shstr.str();
            all = tables;
            names = tableNames;
            symAt = 0;
            shstrAt = 2;
        }

        const unsigned ehsize = is64_ ? 64 : 52, shentsize = is64_ ? 64 : 40;
        Bytes out(be_);
        out.Fill(ehsize);
        std::vector<uint64_t> offsets;
        for (const auto& s : all) {
            while (out.size() % 8) out.U8(0);
            offsets.push_back(out.size());
            out.Raw(s.data);
        }
        while (out.size() % 8) out.U8(0);
        const uint64_t shoff = out.size();
        out.Fill(shentsize);  // null section
        const size_t n = all.size();
        const size_t strIndex = symAt + 2;
        for (size_t i = 0; i < n; ++i) {
            const Section& s = all[i];
            const uint32_t link = s.type == 2 ? static_cast<uint32_t>(strIndex) : 0;
            const uint32_t info = s.type == 2 ? 1 : 0;
            const uint64_t entsize = s.type == 2 ? (is64_ ? 24 : 16) : 0;
            const uint64_t size = s.size != ~0ull ? s.size : s.data.size();
            if (is64_) {
                out.U32(names[i]).U32(s.type).U64(s.flags).U64(s.addr).U64(offsets[i]).U64(size);
                out.U32(link).U32(info).U64(s.align).U64(entsize);
            } else {
                out.U32(names[i]).U32(s.type).U32(s.flags).U32(s.addr).U32(offsets[i]).U32(size);
                out.U32(link).U32(info).U32(s.align).U32(entsize);
            }
        }
        // The ELF header.
        std::string& b = out.str();
        Bytes h(be_);
        h.U8(0x7f).Raw("ELF").U8(is64_ ? 2 : 1).U8(be_ ? 2 : 1).U8(1).Fill(9);
        h.U16(2).U16(machine_).U32(1);
        if (is64_) h.U64(textAddr).U64(0).U64(shoff);
        else h.U32(textAddr).U32(0).U32(shoff);
        h.U32(0).U16(ehsize).U16(0).U16(0).U16(shentsize).U16(n + 1).U16(shstrAt + 1);
        b.replace(0, h.size(), h.str());
        return b;
    }

private:
    bool is64_, be_;
    uint16_t machine_;
};

}  // namespace dw
