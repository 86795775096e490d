// A build given as tables: instructions, symbols and line rows. Path
// translation is the library's own.
#pragma once

#include "views/viewers/listing/listing_program.h"

#include <map>
#include <string>
#include <vector>

#include "symlib/zp_trans_path.h"

namespace listing_test {

// Answers the listing's questions about a build from plain tables that a test fills in directly.
// Disassembly, line and source queries scan the instruction vector, function queries search the
// symbol map by start address, and path ids resolve through their own map. The queries change none
// of these tables, so a test sets them up before it asks. Path pairs are the one thing callers add
// through the interface, and they go to the real translation object.
class TableProgram : public ListingProgram {
public:
    struct Insn {
        std::uint64_t address;
        std::string text;
        std::string file;  // recorded name, "" for none
        int line = 0;
        // GetDLine hands this id out, but LinesOfSource and FileIdToStr look ids up in the files
        // map, so a test that goes from one to the other needs the same id in both.
        std::uint64_t fileId = 0;
    };
    std::string tag = "fake.elfSrc";
    std::string folder = "/nonexistent/";
    bool wide = false;
    // Keep it in ascending address order: IndexOf stops at the first address that is not below the
    // one asked for, and AddressRange reads just the two ends.
    std::vector<Insn> code;
    std::map<std::uint64_t, std::string> symbols;
    std::map<std::uint64_t, std::string> files;  // path id -> recorded name
    ZpTransSourcePath translation;

    std::string Tag() const override { return tag; }
    std::string ObjectFolder() const override { return folder; }
    bool Is64Bit() const override { return wide; }
    std::size_t IndexOf(std::uint64_t a) const {
        for (std::size_t i = 0; i < code.size(); ++i)
            if (code[i].address >= a) return i;
        return code.size();
    }
    // The address must be the exact start of an instruction, and it moves on so that the next call
    // continues the listing. With code at 0x10, 0x14 and 0x18, a count of 2 from 0x10 appends two
    // rows and leaves 0x18. After the last instruction it becomes that address plus one, where a
    // further call returns false.
    bool DisAssemble(std::uint64_t& address, unsigned count, std::vector<ListingAsmLine>& out) override {
        std::size_t i = IndexOf(address);
        if (i == code.size() || code[i].address != address) return false;
        for (; i < code.size() && count; ++i, --count) out.push_back({code[i].address, "", code[i].text});
        address = i < code.size() ? code[i].address : code.back().address + 1;
        return true;
    }
    bool FunctionAt(std::uint64_t address, std::uint64_t& start, std::uint64_t& id) override {
        // Stepping back from the first symbol above gives the nearest one at or below. With
        // symbols at 0x10 and 0x20, 0x1f belongs to 0x10 and 0x8 to none. Symbols have no size, so
        // the last one covers everything after it.
        auto it = symbols.upper_bound(address);
        if (it == symbols.begin()) return false;
        --it;
        start = it->first;
        id = it->first;
        return true;
    }
    bool DisAssembleFunc(std::uint64_t id, std::vector<ListingAsmLine>& out) override {
        auto it = symbols.find(id);
        if (it == symbols.end()) return false;
        // A function ends where the next symbol starts; the last one runs to the end of the code.
        auto next = std::next(it);
        for (const Insn& i : code)
            if (i.address >= id && (next == symbols.end() || i.address < next->first))
                out.push_back({i.address, "", i.text});
        return !out.empty();
    }
    std::string SymName(std::uint64_t address) override {
        auto it = symbols.find(address);
        return it == symbols.end() ? std::string() : it->second;
    }
    const Insn* Find(std::uint64_t a) const {
        for (const Insn& i : code)
            if (i.address == a) return &i;
        return nullptr;
    }
    int GetDLine(std::uint64_t address, std::string& source, std::uint64_t& id, int& line, int) override {
        const Insn* i = Find(address);
        if (!i || i->file.empty()) return -2975;
        source = i->file;
        id = i->fileId;
        line = i->line;
        return 0;
    }
    int GetDSrcName(std::uint64_t address, std::string& source) override {
        const Insn* i = Find(address);
        if (!i || i->file.empty()) return -1;
        source = i->file;
        return 0;
    }
    int GetDSrcInfo(const std::string& source, ListingSrcInfo& info) override {
        bool any = false;
        for (const Insn& i : code)
            if (i.file == source) {
                // The first match seeds both ends, so values already in info cannot distort the
                // minimum and maximum.
                if (!any) info.low = info.high = i.address;
                info.low = std::min(info.low, i.address);
                info.high = std::max(info.high, i.address);
                any = true;
            }
        info.code1 = info.code2 = any ? 1 : 0;
        return any ? 0 : -2974;
    }
    // By the file name part, as the build's source map does ("a.c" is not "data.c").
    bool GetDSrcNameFromFileName(const std::string& file, std::string& recorded) override {
        auto namePart = [](const std::string& p) {
            const auto cut = p.find_last_of("/\\");
            return cut == std::string::npos ? p : p.substr(cut + 1);
        };
        const std::string name = namePart(file);
        // When two folders hold a file of the same name, the one that comes first in the code
        // table wins.
        for (const Insn& i : code)
            if (!i.file.empty() && namePart(i.file) == name) {
                recorded = i.file;
                return true;
            }
        return false;
    }
    int GetDAddress(const std::string& source, int line, std::uint64_t& address) override {
        // The line must match exactly; one without code fails instead of moving to a neighbour. If
        // a line has code in several places, this gives the first and GetDAddrsOfFileLine gives
        // them all.
        for (const Insn& i : code)
            if (i.file == source && i.line == line) {
                address = i.address;
                return 0;
            }
        return -2975;
    }
    bool GetDAddrsOfFileLine(const std::string& source, int line, std::vector<std::uint64_t>& out) override {
        for (const Insn& i : code)
            if (i.file == source && i.line == line) out.push_back(i.address);
        return !out.empty();
    }
    std::vector<std::pair<std::uint64_t, int>> LinesOfSource(std::uint64_t id) override {
        std::vector<std::pair<std::uint64_t, int>> out;
        auto f = files.find(id);
        for (const Insn& i : code)
            if (f != files.end() && i.file == f->second && i.line) out.emplace_back(i.address, i.line);
        return out;
    }
    std::string FileIdToStr(std::uint64_t id) override {
        auto f = files.find(id);
        return f == files.end() ? std::string() : f->second;
    }
    std::uint64_t FindPathId(const std::string& path) override {
        for (const auto& [id, name] : files)
            if (name == path) return id;
        // 0 is the answer for an unknown path, so a test should not use 0 as a real path id.
        return 0;
    }
    void AddressRange(std::uint64_t& low, std::uint64_t& high) override {
        low = code.empty() ? 0 : code.front().address;
        // This is the start of the last instruction, not the end of its bytes.
        high = code.empty() ? 0 : code.back().address;
    }
    bool PrevAddr(std::uint64_t address, std::uint64_t& previous) override {
        const std::size_t i = IndexOf(address);
        // Index 0 means nothing lies below, which also covers an empty table. The address need not
        // be an instruction: with code at 0x10 and 0x14, 0x12 gives 0x10, and an address past the
        // end gives 0x14.
        if (i == 0 || i > code.size()) return false;
        previous = code[i - 1].address;
        return true;
    }
    bool TranslatePath(const std::string& recorded, std::string& local) override {
        return translation.TranslatePath(recorded, local);
    }
    void AddPathPair(const std::string& recorded, const std::string& local) override {
        translation.AddPathPair(recorded, local, false, false);
    }
    bool FindPathPair(const std::string& recorded, const std::string& local) override {
        return translation.FindPathPair(recorded, local);
    }
};

}  // namespace listing_test
