// Opening a fixture program through the DWARF symbol layer as the analysis
// driver will (sections, symbols, units, symbols from DWARF, class aliases,
// class relations), and readelf's view of the same file as the oracle.
#pragma once

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/zp_elf_test_util.h"

// Construction runs the whole analysis, so a test only asks for results. The pointers that
// Functions and ClassNamed hand out belong to the reader's own maps and must not outlive this
// object.
struct DwarfUnderTest : ElfUnderTest {
    explicit DwarfUnderTest(const std::string& rel, bool signedChar = false) : ElfUnderTest(Fixture(rel)) {
        // Every open here is a build 1 of its own.
        ZpResetSourceNumbering();
        // Set ahead of the steps below because the char rule changes the type texts they make: a
        // one-byte "char" with encoding 6 reads "signed char" without it and "char" with it.
        r->SetSignedChar(signedChar);
        Analyse();
        r->CheckDwarfSections(0);
        r->MakeSymbolNodes();
        r->ResolveClassAliases();
        r->MakeClassRelationInf();
    }
    // Id 0 means no name and is not looked up; an id the table does not know gives the same empty
    // text, so a test cannot tell the two apart here.
    std::string Name(uint64_t id) {
        const char* t = id ? names.IdToStr(id) : nullptr;
        return t ? t : "";
    }
    std::string Type(uint64_t id) {
        const char* t = id ? types.IdToStr(id) : nullptr;
        return t ? t : "";
    }
    std::string Attr(uint64_t id) {
        const char* t = id ? attrs.IdToStr(id) : nullptr;
        return t ? t : "";
    }
    std::string Path(uint64_t id) {
        const char* t = id ? paths.IdToStr(id) : nullptr;
        return t ? t : "";
    }
    // The stored nodes of the symbol map named so (plain name).
    std::vector<ZpSymNode> Named(const std::string& name) {
        // Holds copies, so later changes to the reader's map do not show in them.
        std::vector<ZpSymNode> out;
        for (const auto& [id, n] : r->SymNodes())
            if (Name(n.nameId) == name) out.push_back(n);
        return out;
    }
    std::vector<ZpFncInf*> Functions(const std::string& name) {
        std::vector<ZpFncInf*> out;
        for (const auto& [id, f] : r->m_fncInfMap)
            if (Name(f->nameId) == name) out.push_back(f.get());
        return out;
    }
    // Compares the completed name, template arguments included, as in "Foo<int>". Null means
    // either that no class table was built or that no class has this name.
    ZpClassInf* ClassNamed(const std::string& fullName) {
        if (!r->m_dsym.classes) return nullptr;
        for (auto& [i, c] : r->m_dsym.classes->byIndex)
            if (c->fullName == fullName) return c.get();
        return nullptr;
    }
};

// One entry as readelf --debug-dump=info prints it.
struct ReadelfDie {
    int depth = 0;
    uint32_t offset = 0;
    std::string tag;
    std::map<std::string, std::string> attrs;  // DW_AT_x -> value text
    // A missing attribute gives all ones, which keeps it apart from a real 0. Base 0 takes both
    // "0x1f" and "12"; for a reference such as "<0x1d8>" the bracket is cut and parsing stops at
    // the closing one.
    uint64_t Num(const std::string& a) const {
        auto it = attrs.find(a);
        if (it == attrs.end()) return ~0ull;
        std::string v = it->second;
        if (v.size() > 1 && v[0] == '<') v = v.substr(1);
        return std::strtoull(v.c_str(), nullptr, 0);
    }
    std::string Str(const std::string& a) const {
        auto it = attrs.find(a);
        return it == attrs.end() ? "" : it->second;
    }
};

inline std::vector<ReadelfDie> ReadelfDies(const std::string& path) {
    std::vector<ReadelfDie> out;
    for (const std::string& l : Lines(Readelf("--debug-dump=info -wi", path))) {
        // " <1><1d8>: Abbrev Number: 18 (DW_TAG_variable)"
        if (l.size() > 2 && l[0] == ' ' && l[1] == '<' && l.find("Abbrev Number:") != std::string::npos) {
            ReadelfDie d;
            // For the sample line the number at index 2 gives depth 1, and the text behind "><"
            // gives offset 0x1d8; both conversions stop at the closing bracket.
            d.depth = std::atoi(l.c_str() + 2);
            d.offset = static_cast<uint32_t>(std::strtoul(l.c_str() + l.find("><") + 2, nullptr, 16));
            const size_t open = l.find('(');
            if (open != std::string::npos) d.tag = l.substr(open + 1, l.find(')') - open - 1);
            out.push_back(d);
            continue;
        }
        // Attribute lines carry no entry number of their own, so they go to the entry read last;
        // lines ahead of the first entry are dropped.
        const size_t at = l.find("DW_AT_");
        if (at == std::string::npos || out.empty()) continue;
        const size_t colon = l.find(':', at);
        std::string name = l.substr(at, l.find_first_of(" :", at) - at);
        std::string value = colon == std::string::npos ? "" : l.substr(colon + 1);
        while (!value.empty() && (value[0] == ' ' || value[0] == '\t')) value.erase(0, 1);
        // Turns "(indirect string, offset: 0x1a): main" into "main", so that strings compare alike
        // whichever way the file stores them.
        if (value.rfind("(indirect string", 0) == 0) value = value.substr(value.find("): ") + 3);
        // Text behind a tab is readelf's explanation of the value, as in "5", tab, "(signed)".
        const size_t tab = value.find('\t');
        if (tab != std::string::npos) value = value.substr(0, tab);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        out.back().attrs[name] = value;
    }
    return out;
}

// nth counts from 0 and goes down only on entries where tag and name both match, so 1 asks for the
// second match. The result points into dies, which must stay alive and unchanged.
inline const ReadelfDie* FindDie(const std::vector<ReadelfDie>& dies, const std::string& tag, const std::string& name,
                                 int nth = 0) {
    for (const ReadelfDie& d : dies)
        if (d.tag == tag && d.Str("DW_AT_name") == name && nth-- == 0) return &d;
    return nullptr;
}

struct ReadelfSym {
    uint64_t value = 0, size = 0;
    std::string type, bind, name;
};

inline std::vector<ReadelfSym> ReadelfSyms(const std::string& path) {
    std::vector<ReadelfSym> out;
    for (const std::string& l : Lines(Readelf("-sW", path))) {
        std::istringstream in(l);
        std::string num, value, size, type, bind, vis, ndx, name;
        // Drops lines with fewer than seven fields or whose first field lacks the colon, such as
        // the "Symbol table" title.
        if (!(in >> num >> value >> size >> type >> bind >> vis >> ndx) || num.back() != ':') continue;
        // Takes the rest of the line, so a name with spaces stays whole and an unnamed symbol gets
        // an empty name.
        std::getline(in >> std::ws, name);
        ReadelfSym s;
        s.value = std::strtoull(value.c_str(), nullptr, 16);
        // Base 0 because readelf may print a large size in hex with a 0x prefix, while the value
        // column is hex without one.
        s.size = std::strtoull(size.c_str(), nullptr, 0);
        s.type = type;
        s.bind = bind;
        s.name = name;
        out.push_back(s);
    }
    return out;
}

// The line of readelf's first decoded row at an address; -1 without one.
inline int ReadelfLineAt(const std::string& path, uint64_t address) {
    for (const std::string& l : Lines(Readelf("-wL", path))) {
        std::istringstream in(l);
        std::string file, line, adr;
        if (!(in >> file >> line >> adr) || adr.rfind("0x", 0) != 0) continue;
        if (std::strtoull(adr.c_str(), nullptr, 16) == address) return std::atoi(line.c_str());
    }
    return -1;
}
