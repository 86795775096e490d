// Address, line, source, listing and member lookups of the .NET model.
#include "cil/cli_image.h"

#include "logging/log.h"
#include "zp_error.h"
#include "zp_obj_module_format.h"
#include "zp_str_id_map.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

namespace CSharp {

namespace {

constexpr int kNoSource = -2974;
constexpr int kNoLine = -2975;
constexpr int kNoNode = -2982;
constexpr int kNotNodeId = -2987;

auto LineNotBelow(const ZpArray<Zp_Dasm>& lines, uint64_t address) {
    return std::lower_bound(lines.begin(), lines.end(), address,
                            [](const Zp_Dasm& l, uint64_t a) { return l.addr.address < a; });
}

bool IsTypeKind(unsigned kind) {
    switch (kind) {
    case 5: case 6: case 7: case 9: case 64: case 65: case 77: case 78: return true;
    default: return false;
    }
}

}  // namespace

void CLI::GetProgramAddressRange(uint64_t& first, uint64_t& last) const {
    if (CliDasmLines.IsEmpty()) {
        first = last = 0;
        return;
    }
    first = CliDasmLines[0].addr.address;
    const Zp_Dasm& tail = CliDasmLines[CliDasmLines.GetSize() - 1];
    size_t digits = 0;
    for (char ch : tail.codeText)
        if (!std::isspace(static_cast<unsigned char>(ch))) ++digits;
    last = tail.addr.address + digits / 2 - 1;
}

void CLI::DisAssemble(Zp_Addr& address, unsigned count, ZpArray<Zp_Dasm>& out) const {
    auto it = LineNotBelow(CliDasmLines, address.address);
    if (it == CliDasmLines.end()) return;
    while (static_cast<uint64_t>(out.GetSize()) < count && it != CliDasmLines.end()) out.Add(*it++);
    if (it == CliDasmLines.end()) return;
    std::istringstream fields(it->codeText);
    std::string a, b, c;
    fields >> a >> b;
    bool two = !b.empty() && !(fields >> c);
    uint64_t length = 1;
    if (two) {
        length += 4;
        if (a.size() == 4) length += 1;
    }
    address.address = it->addr.address + length;
}

ZpArray<Zp_Dasm>& CLI::DisAssembleForFunc(const ZpSymNode& method) {
    auto cached = CliDasmCacheMap.find(method.m_Id);
    if (cached != CliDasmCacheMap.end()) return *cached->second;
    auto it = LineNotBelow(CliDasmLines, method.address);
    if (it == CliDasmLines.end()) ZP_SYM_RAISE(-2152);
    auto lines = std::make_unique<ZpArray<Zp_Dasm>>();
    for (; it != CliDasmLines.end() && it->addr.address < method.address + method.size; ++it) lines->Add(*it);
    auto& slot = CliDasmCacheMap[method.m_Id];
    slot = std::move(lines);
    return *slot;
}

int CLI::GetDSrcInfo(uint32_t sourceToken, uint64_t& start, uint64_t& end, uint32_t& lowest,
                     uint32_t& highest) const {
    SrcInf* source = SrcInfOfToken(sourceToken);
    if (!source) return kNotNodeId;
    start = end = 0;
    lowest = highest = 0;
    bool first = true;
    for (const RangeInf& r : CliRangeAry) {
        if (r.pathId != source->pathId) continue;
        uint64_t s = r.start, e = uint64_t{r.start} + r.length;
        if (first) {
            start = s;
            end = e;
            first = false;
        } else {
            start = std::min(start, s);
            end = std::max(end, e);
        }
    }
    for (size_t i = 0; i < source->lines.size(); ++i) {
        uint32_t line = static_cast<uint32_t>(source->lines[i].line);
        if (i == 0) lowest = highest = line;
        lowest = std::min(lowest, line);
        highest = std::max(highest, line);
    }
    return 0;
}

int CLI::GetDLine(uint64_t address, const char*& path, uint64_t& pathId, int32_t& line) const {
    SrcInf* source = FindSourceOfAddress(static_cast<uint32_t>(address), CliRangeAry);
    if (!source) return kNoLine;
    auto it = std::lower_bound(source->lines.begin(), source->lines.end(), address,
                               [](const lineInf& l, uint64_t a) { return l.address < a; });
    if (it == source->lines.end() || it->address != address) return kNoLine;
    line = it->line;
    pathId = source->pathId;
    path = m_pPathMap ? m_pPathMap->IdToStr(source->pathId) : nullptr;
    return 0;
}

int CLI::GetDAddress(const char* fileName, int32_t line, uint64_t& address) const {
    if (!fileName) return kNoSource;
    SrcInf* source = SrcInfOfToken(GetSrcTokenOfFileName(fileName));
    if (!source) return kNoSource;
    for (const lineInf& l : source->lines) {
        if (l.line == line) {
            address = l.address;
            return 0;
        }
    }
    return kNoLine;
}

int CLI::GetDSrcName(uint64_t address, const char*& path) const {
    SrcInf* source = FindSourceOfAddress(static_cast<uint32_t>(address), CliRangeAry);
    const char* text = source && m_pPathMap ? m_pPathMap->IdToStr(source->pathId) : nullptr;
    if (!text) return kNoSource;
    path = text;
    return 0;
}

bool CLI::GetDSymbolNode(const char* symbolName, ZpSymNode& out) const {
    if (!symbolName || !m_pNameMap) return false;
    uint64_t nameId = m_pNameMap->FindId(symbolName);
    if (nameId == 0) return false;
    auto it = CliuNameIdTokenMap.find(nameId);
    if (it == CliuNameIdTokenMap.end()) return false;
    uint32_t token = it->second;
    if ((DispFlags & 0x4) && (token >> 24) == 0x14) {
        auto field = CliEventFieldByEvent.find(token);
        if (field != CliEventFieldByEvent.end() && FindNodeOfToken(field->second, out)) return true;
    }
    return FindNodeOfToken(token, out);
}

bool CLI::GetNSymbolNode(uint64_t address, ZpSymNode& out, int mode) const {
    RangeInf range;
    if (!FindRangeOfAddress(static_cast<uint32_t>(address), CliRangeAry, range)) return false;
    if (!((mode & ~0x2) != 0 || range.start == address)) return false;
    if (!m_pSymNodeMap) return false;
    auto it = m_pSymNodeMap->find(range.token);
    if (it == m_pSymNodeMap->end()) return false;
    out = it->second;
    return true;
}

const char* CLI::GetNSymName(uint64_t address, int mode) const {
    ZpSymNode node;
    if (!GetNSymbolNode(address, node, mode) || !m_pNameMap) return nullptr;
    return m_pNameMap->IdToStr(node.nameId);
}

int CLI::GetDLinesOfSource(uint64_t sourceToken, ZpArray<ZpLineInf>*& out) const {
    SrcInf* source = SrcInfOfToken(static_cast<uint32_t>(sourceToken));
    if (!source || (sourceToken >> 32) != 0) {
        if (G_trace & 0x1) std::printf("CLI::GetDLinesOfSource() miss uId=%llx\n", static_cast<unsigned long long>(sourceToken));
        return kNoNode;
    }
    out = new ZpArray<ZpLineInf>();
    for (const lineInf& l : source->lines) {
        ZpLineInf r;
        r.address = l.address;
        r.fileId = source->pathId;
        r.line = l.line;
        r.column = static_cast<uint32_t>(l.column);
        out->Add(r);
    }
    return 0;
}

bool CLI::GetDSymbolsInSource(uint64_t sourceToken, ZpArray<ZpSymNode>*& out) const {
    if (!m_pSymNodeMap) return false;
    SrcInf* source = (sourceToken >> 32) == 0 ? SrcInfOfToken(static_cast<uint32_t>(sourceToken)) : nullptr;
    if (!source) {
        if (G_trace & 0x1)
            std::printf("CLI::GetDSymbolsInSource() miss uId=%llx\n", static_cast<unsigned long long>(sourceToken));
        return false;
    }
    out = new ZpArray<ZpSymNode>();
    for (const RangeInf& r : CliRangeAry) {
        if (r.pathId != source->pathId) continue;
        auto it = m_pSymNodeMap->find(r.token);
        if (it != m_pSymNodeMap->end()) out->Add(it->second);
    }
    return true;
}

void CLI::GetDMembers(uint64_t classId, ZpArray<ZpSymNode>& out, const std::map<uint64_t, uint64_t>* admitted) const {
    WriteLog(" CLI::GetDMembers(uId=%llx\n", static_cast<unsigned long long>(classId));
    if (!m_pSymNodeMap) return;
    uint32_t token = static_cast<uint32_t>(classId);
    const bool refSym = DispFlags & 0x1, propAcc = DispFlags & 0x2, eventAcc = DispFlags & 0x4;
    auto append = [&](uint32_t member) {
        auto id = CliTokenZpSymNodeMap.find(member);
        if (id == CliTokenZpSymNodeMap.end()) return;
        auto node = m_pSymNodeMap->find(id->second);
        if (node == m_pSymNodeMap->end()) return;
        if (IsTypeKind(node->second.kind) && admitted && !admitted->count(node->first)) return;
        out.Add(node->second);
    };
    auto bases = CliDerivedClessBaseClassMap.find(token);
    if (bases != CliDerivedClessBaseClassMap.end())
        for (uint32_t b : bases->second)
            if (refSym || !IsExternalToken(b)) append(b);
    auto members = CliClassMemberMap.find(token);
    if (members == CliClassMemberMap.end()) return;
    for (uint32_t m : members->second) {
        if (!refSym && IsExternalToken(m)) continue;
        if (!(propAcc && eventAcc)) {
            uint32_t kind = 0;
            if (GetAccessorKind(m, kind) && ((kind == 70 && !propAcc) || (kind == 71 && !eventAcc))) continue;
            if (!eventAcc && GetEventOfField(m) != 0) continue;
        }
        append(m);
    }
}

ZpArray<ZpSymNode>* CLI::GetDBaseClasses(uint32_t classToken) const {
    auto bases = CliDerivedClessBaseClassMap.find(classToken);
    if (bases == CliDerivedClessBaseClassMap.end() || !m_pSymNodeMap) return nullptr;
    auto* out = new ZpArray<ZpSymNode>();
    for (uint32_t b : bases->second) {
        auto it = m_pSymNodeMap->find(b);
        if (it != m_pSymNodeMap->end()) out->Add(it->second);
    }
    return out;
}

bool CLI::GetPrevAddr(uint64_t address, uint64_t& previous) const {
    auto it = LineNotBelow(CliDasmLines, address);
    if (it == CliDasmLines.end() || it == CliDasmLines.begin()) return false;
    previous = std::prev(it)->addr.address;
    return true;
}

uint32_t CLI::GetSrcTokenOfFileName(const std::string& path) const {
    auto it = CliTokenSrcFlNameMap.right.find(path);
    return it == CliTokenSrcFlNameMap.right.end() ? 0 : it->second;
}

bool CLI::GetScopeNodeOfToken(uint32_t token, uint64_t& nodeId) const {
    uint32_t scope = 0;
    if (auto it = CliImplMethodMap.find(token); it != CliImplMethodMap.end()) {
        scope = it->second;
    } else if (auto rs = CliResolutionScopeMap.find(token); rs != CliResolutionScopeMap.end()) {
        scope = rs->second;
    } else {
        uint32_t last = token;
        std::unordered_set<uint32_t> seen;
        for (auto p = CliRefParentMap.find(last); p != CliRefParentMap.end() && !(p->second & 0x40000000) &&
                                                  seen.insert(last).second;
             p = CliRefParentMap.find(last))
            last = p->second;
        auto found = CliResolutionScopeMap.find(last);
        if (found == CliResolutionScopeMap.end()) return false;
        scope = found->second;
    }
    auto id = CliTokenZpSymNodeMap.find(scope);
    if (id == CliTokenZpSymNodeMap.end()) return false;
    nodeId = id->second;
    return true;
}

}  // namespace CSharp
