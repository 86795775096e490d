// Source records of the .NET model: the files, their line tables and the
// method ranges that the portable PDB gives, kept by the symbol cache.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/bimap.hpp>
#include <boost/bimap/set_of.hpp>

namespace CSharp {

struct lineInf {
    uint32_t address = 0;
    int32_t line = 0;
    int32_t column = 0;
};

struct SrcInf {
    uint64_t pathId = 0;  // id of the file name in the path map
    std::vector<lineInf> lines;  // ascending address
};

struct RangeInf {
    uint32_t start = 0;   // method body RVA
    uint32_t length = 0;  // IL code size
    uint32_t token = 0;   // the method's node id
    uint64_t pathId = 0;
};

// Document token <-> file name, each side unique, with the file's records.
using SrcFlNameMap = boost::bimap<boost::bimaps::set_of<uint32_t>, boost::bimaps::set_of<std::string>,
                                  boost::bimaps::with_info<std::shared_ptr<SrcInf>>>;

// A decoded sequence point; hidden points carry line 0xFEEFEE, column 0.
struct SequencePoint {
    uint32_t ilOffset = 0;
    int32_t line = 0;
    int32_t column = 0;
};

constexpr int32_t kHiddenLine = 16707566;

}  // namespace CSharp
