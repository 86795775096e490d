// Method ranges by address, the source file of an address and the call rows
// of the narrowed selection with their border marks.
#include "cil/cli_image.h"

#include "zp_str_id_map.h"

#include <algorithm>

namespace CSharp {

bool CLI::FindRangeOfAddress(uint32_t address, const std::vector<RangeInf>& ranges, RangeInf& out) {
    auto byStart = [](const RangeInf& r, uint32_t a) { return r.start < a; };
    auto exact = std::lower_bound(ranges.begin(), ranges.end(), address, byStart);
    if (exact != ranges.end() && exact->start == address) {
        out = *exact;
        return true;
    }
    auto above = std::upper_bound(ranges.begin(), ranges.end(), address,
                                  [](uint32_t a, const RangeInf& r) { return a < r.start; });
    if (above == ranges.begin()) return false;
    const RangeInf& candidate = *std::prev(above);
    if (candidate.start <= address && address - candidate.start < candidate.length) {
        out = candidate;
        return true;
    }
    return false;
}

SrcInf* CLI::FindSourceOfAddress(uint32_t address, const std::vector<RangeInf>& ranges) const {
    RangeInf range;
    if (!FindRangeOfAddress(address, ranges, range) || range.pathId == 0 || !m_pPathMap) return nullptr;
    const char* path = m_pPathMap->IdToStr(range.pathId);
    // A file the source table lacks is no source: the views asking never
    // expect an exception here.
    return path ? SrcInfOfName(path) : nullptr;
}

ZpArray<Zp_CallInf>* CLI::MakeGrepCallInf(const GrepSets& reader) {
    if (!CliCallinfAry) MakeCallInfAry(false);
    if (!CliGrepCallinfAry) CliGrepCallinfAry = std::make_unique<ZpArray<Zp_CallInf>>();
    else CliGrepCallinfAry->RemoveAll();
    const std::unordered_map<uint64_t, int64_t>* index = nullptr;
    ZpArray<Zp_CallInf>* view = GetCallInfView(index, false);
    if (!view) return CliGrepCallinfAry.get();
    auto inF = [&](uint64_t id) { return reader.inFunctions && reader.inFunctions(id); };
    auto inV = [&](uint64_t id) { return reader.inVariables && reader.inVariables(id); };
    bool inFunc = false;
    for (const Zp_CallInf& row : *view) {
        uint64_t f = row.fromNode, t = row.toNode;
        if (row.kind == ZCK_FUNC) {
            inFunc = inF(f);
            if (inFunc) CliGrepCallinfAry->Add(row);
            continue;
        }
        bool entering = false, leaving = false;
        if (f != 0 && t != 0) {
            switch (row.kind) {
            case 2: case 4: case 8: case 512: case 1024: case 2048: {
                bool from = inF(f), to = inF(t);
                entering = !from && to;
                leaving = from && !to;
                break;
            }
            default:
                if (inF(f)) leaving = !inF(t) && !inV(t);
                else entering = inF(t) || inV(t);
                break;
            }
        }
        Zp_CallInf copy = row;
        if (entering) {
            copy.filterMark |= 1;
            CliGrepCallinfAry->Add(copy);
        } else if (leaving) {
            copy.filterMark |= 2;
            CliGrepCallinfAry->Add(copy);
        } else if (inFunc) {
            CliGrepCallinfAry->Add(copy);
        }
    }
    return CliGrepCallinfAry.get();
}

}  // namespace CSharp
