// What the listing tables ask of one build: disassembly, symbols, line
// tables and path translation. One interface so that edge cases can be
// driven by a table of answers; ZpListingProgram answers from a real build.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CZpProgram;

struct ListingAsmLine {
    std::uint64_t address = 0;
    std::string code;
    std::string text;
};

struct ListingSrcInfo {
    std::uint64_t low = 0, high = 0;
    unsigned code1 = 0, code2 = 0;
};

class ListingProgram {
public:
    virtual ~ListingProgram() = default;
    // Object file name without folder, then "Src" or "Dst".
    virtual std::string Tag() const = 0;
    // The object file's folder, with its trailing separator.
    virtual std::string ObjectFolder() const = 0;
    virtual bool Is64Bit() const = 0;
    // Up to count lines from address; address then follows the last line.
    // False when the address is not in the code (nothing appended).
    virtual bool DisAssemble(std::uint64_t& address, unsigned count, std::vector<ListingAsmLine>& out) = 0;
    // The function covering address: its start and node id.
    virtual bool FunctionAt(std::uint64_t address, std::uint64_t& start, std::uint64_t& id) = 0;
    virtual bool DisAssembleFunc(std::uint64_t id, std::vector<ListingAsmLine>& out) = 0;
    // The symbol starting at address; empty for none.
    virtual std::string SymName(std::uint64_t address) = 0;
    // 0 and the recorded name, its id and the 1-based line.
    virtual int GetDLine(std::uint64_t address, std::string& source, std::uint64_t& id, int& line, int mode) = 0;
    virtual int GetDSrcName(std::uint64_t address, std::string& source) = 0;
    virtual int GetDSrcInfo(const std::string& source, ListingSrcInfo& info) = 0;
    virtual bool GetDSrcNameFromFileName(const std::string& file, std::string& recorded) = 0;
    virtual int GetDAddress(const std::string& source, int line, std::uint64_t& address) = 0;
    virtual bool GetDAddrsOfFileLine(const std::string& source, int line, std::vector<std::uint64_t>& out) = 0;
    // (address, 1-based line) of every row of the source's line table.
    virtual std::vector<std::pair<std::uint64_t, int>> LinesOfSource(std::uint64_t id) = 0;
    virtual std::string FileIdToStr(std::uint64_t id) = 0;
    virtual std::uint64_t FindPathId(const std::string& path) = 0;
    virtual void AddressRange(std::uint64_t& low, std::uint64_t& high) = 0;
    virtual bool PrevAddr(std::uint64_t address, std::uint64_t& previous) = 0;
    // Path translation of the build.
    virtual bool TranslatePath(const std::string& recorded, std::string& local) = 0;
    virtual void AddPathPair(const std::string& recorded, const std::string& local) = 0;
    virtual bool FindPathPair(const std::string& recorded, const std::string& local) = 0;
};

// A real build. The program must outlive this object.
std::unique_ptr<ListingProgram> MakeZpListingProgram(CZpProgram& program, bool build1);
