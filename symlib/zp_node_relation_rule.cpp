#include "zp_node_relation_rule.h"

#include <algorithm>
#include <array>

#include "zp_message_box.h"

std::string ZpLoadString(int id) {
    switch (id) {
        case 547:
            return "すでに関連付けされているノードがあります。\n情報を追加して関連付けしますか？\n\n"
                   "「いいえ」を選択すると今まで関連付けした情報はクリアされます。";
        case 9019: return "関数";
        case 9020: return "メソッド";
        case 9021: return "変数";
        case 9022: return "フィールド";
        case 9094: return "クラスリスト";
        case 9095: return "クラス(ソース)リスト";
        default: return {};
    }
}

bool SwapCSharpWording(std::string& text) {
    static const std::array<std::pair<std::string, std::string>, 3> kSwaps = {{
        {ZpLoadString(9019), ZpLoadString(9020)},
        {ZpLoadString(9021), ZpLoadString(9022)},
        {ZpLoadString(9094), ZpLoadString(9095)},
    }};
    bool changed = false;
    for (const auto& [from, to] : kSwaps) {
        if (from.empty()) continue;
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
            changed = true;
        }
    }
    return changed;
}

int ZpNodeRelationRule::ApplyRules(std::vector<std::string>& lines) {
    if (lines.empty()) {
        m_rules.clear();
        return 0;
    }
    m_previousRules = m_rules;
    if (!m_rules.empty()) {
        std::string question = ZpLoadString(547);
        SwapCSharpWording(question);
        switch (ZpAskYesNoCancel(question, 547)) {
            case ZpMsgAnswer::No:
                m_rules.clear();
                break;
            case ZpMsgAnswer::Cancel:
                m_previousRules.clear();
                lines.clear();
                return 1;
            default:
                break;
        }
    }
    for (auto& line : lines)
        if (std::find(m_rules.begin(), m_rules.end(), line) == m_rules.end()) m_rules.push_back(std::move(line));
    lines.clear();
    return 0;
}

bool ZpNodeRelationRule::GetRule(size_t index, std::string& line) const {
    if (index >= m_rules.size()) return false;
    line = m_rules[index];
    return true;
}

void ZpNodeRelationRule::RemoveRule(size_t index) {
    if (index < m_rules.size()) m_rules.erase(m_rules.begin() + static_cast<long>(index));
}
