// Source files, line tables, method ranges and declarations from the
// portable PDB.
#include "cil/cli_dump.h"
#include "cil/cli_image.h"
#include "cil/cli_tables.h"
#include "cil/ppdb.h"

#include "logging/log.h"
#include "zp_obj_module_format.h"
#include "zp_str_id_map.h"

#include <algorithm>
#include <cstdio>

namespace CSharp {

// The path the class already holds is tried first, then a PDB beside the module. If neither opens,
// m_pPdb is reset and the method returns, so no documents, lines or ranges are added.
void CLI::MakeSrcfileListAndLines() {
    WriteLog("[SYM] CLI::MakeSrcfileListAndLines");
    if (!m_pPdb) m_pPdb = std::make_unique<PPDB>(this);
    std::string converted;
    if (ConvertUtf8Text(m_PdbPath, converted)) m_PdbPath = converted;
    if (m_pPdb->Open(m_PdbPath) != 0) {
        // The PDB beside the module: its name with the last three characters
        // replaced by "pdb".
        std::string beside = m_strObjPathA;
        // Only the extension's letters go and the dot stays: "lib.dll" becomes "lib." and then
        // "lib.pdb". A path shorter than three characters is kept whole.
        if (beside.size() >= 3) beside.resize(beside.size() - 3);
        beside += "pdb";
        // A new reader is made for the second attempt, so nothing left from the failed Open
        // carries over.
        m_pPdb = std::make_unique<PPDB>(this);
        if (m_pPdb->Open(beside) == 0) {
            m_PdbPath = beside;
        } else {
            WriteLog("[SYM] delete Ppdb");
            m_pPdb.reset();
            return;
        }
    }
    // The order matters: MakeSourceLines finds its files in the map that MakeSrcfileList fills,
    // and AddGenericInstanceDecls copies declarations that MakeSourceLines records.
    MakeSrcfileList();
    MakeSourceLines();
    AddGenericInstanceDecls();
}

void CLI::MakeSrcfileList() {
    std::vector<std::pair<std::string, uint32_t>> documents;
    if (!m_pPdb || !m_pPdb->GetDocuments(documents)) return;
    for (auto& [name, token] : documents) {
        ZpSymNode node;
        MakeSrcInf(token, name, node);
    }
}

// Builds the symbol node first, because its nameId becomes the record's pathId and selects the
// pooled spelling used as the map's name key.
SrcFlNameMap::left_iterator CLI::MakeSrcInf(uint32_t docToken, const std::string& fileName, ZpSymNode& node) {
    MakeSymNode(node, docToken, 3, "", fileName, "", 0, 0, 0);
    auto info = std::make_shared<SrcInf>();
    info->pathId = node.nameId;
    const char* pooled = m_pPathMap ? m_pPathMap->IdToStr(node.nameId) : nullptr;
    std::string text = pooled ? pooled : fileName;
    // The map keeps its old pair when the token or the name is known.
    auto inserted = CliTokenSrcFlNameMap.insert(SrcFlNameMap::value_type(docToken, text, info));
    if (inserted.second) return CliTokenSrcFlNameMap.project_left(inserted.first);
    // Reached when the token or the name was already present. If only the name was known, under
    // another token, the result is left.end(), so test it before use.
    return CliTokenSrcFlNameMap.left.find(docToken);
}

// Example: with the count at 0 and 0x50000001 taken, the loop raises the count to 1 and tries
// 0x50000002. The increment after the loop then moves past the token just used.
ZpSymNode CLI::MakeNewSourceNode(const std::string& path) {
    // After a load the count restarts; never hand out a token a saved source holds.
    uint32_t token = 0x50000001 + CliNewSourceCount;
    while (CliTokenSrcFlNameMap.left.count(token)) token = 0x50000001 + ++CliNewSourceCount;
    ++CliNewSourceCount;
    ZpSymNode node;
    MakeSrcInf(token, path, node);
    return node;
}

// The pointer is borrowed from the map's shared_ptr and is null for an unknown token.
SrcInf* CLI::SrcInfOfToken(uint32_t token) const {
    auto it = CliTokenSrcFlNameMap.left.find(token);
    return it == CliTokenSrcFlNameMap.left.end() ? nullptr : it->info.get();
}

// The name must equal the text stored by MakeSrcInf, which is the pooled spelling when the path
// map has one.
SrcInf* CLI::SrcInfOfName(const std::string& name) const {
    auto it = CliTokenSrcFlNameMap.right.find(name);
    return it == CliTokenSrcFlNameMap.right.end() ? nullptr : it->info.get();
}

void CLI::MakeSourceLines() {
    if (!m_pPdb || !m_pSymNodeMap) return;
    uint32_t methods = RowCount(kMethod);
    std::vector<SequencePoint> points;
    for (uint32_t i = 1; i <= methods; ++i) {
        uint32_t t = (kMethod << 24) | i;
        auto found = m_pSymNodeMap->find(t);
        // A node with address 0 has no body to which IL offsets could be added.
        if (found == m_pSymNodeMap->end() || found->second.address == 0) continue;
        const ZpSymNode& node = found->second;
        uint32_t rva = static_cast<uint32_t>(node.address);
        points.clear();
        uint32_t docToken = 0;
        if (!m_pPdb->GetSequencePoints(i, docToken, points)) {
            if (Traced())
                std::printf("MethodToken %lx  RVA=0x%lx ERROR! No Lineinf\n", static_cast<unsigned long>(t),
                            static_cast<unsigned long>(rva));
            continue;
        }
        auto doc = CliTokenSrcFlNameMap.left.find(docToken);
        if (doc == CliTokenSrcFlNameMap.left.end()) {
            if (Traced())
                std::fprintf(stderr, "MakeSourceLines() functoken=%lx docToken=%lx\n", static_cast<unsigned long>(t),
                             static_cast<unsigned long>(docToken));
            continue;
        }
        SrcInf* source = doc->info.get();
        if (!source) {
            if (Traced())
                std::printf("MethodToken %lx  RVA=0x%lx ERROR! No SrcInf\n", static_cast<unsigned long>(t),
                            static_cast<unsigned long>(rva));
            continue;
        }
        if (Traced())
            std::printf("MethodToken %lx  RVA=0x%lx \n", static_cast<unsigned long>(t), static_cast<unsigned long>(rva));
        // Lines sit at the instruction's own address, RVA + IL offset.
        bool taken = false;
        int32_t lastLine = 0;
        for (const SequencePoint& sp : points) {
            if (sp.line == kHiddenLine) continue;
            if (taken && sp.line == lastLine) continue;
            source->lines.push_back({rva + sp.ilOffset, sp.line, sp.column});
            lastLine = sp.line;
            taken = true;
        }
        // Several methods can share one source, so its table is sorted again after this method's
        // lines are appended.
        std::stable_sort(source->lines.begin(), source->lines.end(),
                         [](const lineInf& a, const lineInf& b) { return a.address < b.address; });
        if (points.empty()) {
            if (Traced()) std::printf("MakeSourceLines() no lines docToken=%lx\n", static_cast<unsigned long>(docToken));
        } else if (m_pDeclMap) {
            (*m_pDeclMap)[t].push_back({source->pathId, points.front().line, points.front().column});
        }
        // The range is recorded even when the method has no points, as long as its document was
        // found.
        CliRangeAry.push_back({rva, static_cast<uint32_t>(node.size), t, source->pathId});
    }
    std::stable_sort(CliRangeAry.begin(), CliRangeAry.end(),
                     [](const RangeInf& a, const RangeInf& b) { return a.start < b.start; });
}

void CLI::AddGenericInstanceDecls() {
    if (!m_pDeclMap) return;
    for (auto& [instance, definition] : CliInstansGenericMMap) {
        auto it = m_pDeclMap->find(definition);
        if (it == m_pDeclMap->end()) continue;
        // The list is copied before operator[] runs, so inserting the instance's entry cannot
        // disturb the list being read. The copy replaces any declarations the instance had.
        std::vector<Zp_Decl> copy = it->second;
        (*m_pDeclMap)[instance] = std::move(copy);
    }
}

}  // namespace CSharp
