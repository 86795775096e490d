// Marks of the SH-2A function tables on the reader's function nodes.
#include <string>
#include <vector>

#include "zp_obj_module_format.h"

namespace {

// Whether a comma-separated attribute text already holds the item.
bool HasItem(const std::string& text, const std::string& item) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        if (text.compare(start, comma - start, item) == 0) return true;
        start = comma + 1;
    }
    return false;
}

}  // namespace

// First the linked-id maps the program object answers from: a table section
// lists its functions in table order, a function the tables it loads into
// TBR; the set map holds the functions each one calls through TBR. Then the
// marks on the function nodes.
void CZpObjModuleFormat::MakeTbrTable() {
    m_linkedLists.clear();
    m_linkedSets.clear();
    for (const auto& [section, members] : TbrTableMembers) {
        std::vector<uint64_t>& ids = m_linkedLists[section];
        for (const ZpSymNode& f : members) ids.push_back(f.m_Id);
    }
    for (const auto& [function, sections] : TbrSetterMap)
        m_linkedLists[function].assign(sections.begin(), sections.end());
    m_linkedSets.insert(TbrCallMap.begin(), TbrCallMap.end());

    if (TbrEntryAddress.empty()) return;
    std::vector<ZpSymNode> tables;
    for (const auto& [id, members] : TbrTableMembers) {
        ZpNodeMap* map = GetNodeMapOfId(id);
        if (!map) continue;
        auto it = map->find(id);
        if (it != map->end()) tables.push_back(it->second);
    }
    ZpNodeList* functions = nullptr;
    GetNFunctionsNameIdUnique(functions, true);
    if (!functions) return;
    for (ZpSymNode& node : *functions) {
        std::vector<std::string> marks;
        auto entry = TbrEntryAddress.find(node.m_Id);
        if (entry != TbrEntryAddress.end()) {
            for (const ZpSymNode& t : tables) {
                if (entry->second >= t.address && entry->second - t.address < t.size) {
                    const char* name = IdToStr(t.nameId);
                    if (name && *name) marks.emplace_back(name);
                    break;
                }
            }
        }
        if (TbrSetterMap.count(node.m_Id)) marks.emplace_back("setTBR");
        if (TbrCallMap.count(node.m_Id)) marks.emplace_back("calTBR");
        if (marks.empty() || !m_attrMap) continue;
        const char* old = node.attrId ? m_attrMap->IdToStr(node.attrId) : nullptr;
        std::string text = old ? old : "";
        // Every analysis run marks again: add only what the text lacks.
        bool added = false;
        for (const std::string& m : marks) {
            if (HasItem(text, m)) continue;
            if (!text.empty()) text += ',';
            text += m;
            added = true;
        }
        if (!added) continue;
        node.attrId = m_attrMap->GetOrAddId(text.c_str());
        if (ZpNodeMap* map = GetNodeMapOfId(node.m_Id)) (*map)[node.m_Id] = node;
    }
}
