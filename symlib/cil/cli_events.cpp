// Event subscriptions and delegate invocations that the IL pass finds, with
// the event-instance and event-reference nodes they make.
#include "cil/cli_texts.h"
#include "zp_kind.h"
#include "zp_str_id_map.h"

#include <algorithm>

namespace CSharp {

namespace {

void AppendOnce(std::vector<uint32_t>& list, uint32_t value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

bool Append(const std::unordered_map<uint32_t, std::vector<uint32_t>>& map, uint32_t id, std::vector<uint64_t>& out) {
    auto it = map.find(id);
    if (it != map.end())
        for (uint32_t v : it->second) out.push_back(v);
    return !out.empty();
}

}  // namespace

void CLI::AddEventCaller(uint32_t field, uint32_t event, uint32_t method) {
    uint32_t key;
    if (event != 0) {
        ZpSymNode node;
        if (!FindNodeOfToken(event, node) || node.kind != 71) return;
        key = event;
    } else {
        if (field == 0) return;
        key = GetEventOfField(field);
    }
    AppendOnce(CliEventCallerMethodMap[key], method);
}

void CLI::AddEventHandler(uint32_t field, uint32_t v, uint32_t handler) {
    uint32_t instance = v;
    if (field != 0 && m_pNameMap) {
        auto fullName = [this](const ZpSymNode& n) {
            const char* s = m_pNameMap->IdToStr(n.nameId);
            return std::string(s ? s : "");
        };
        ZpSymNode f, e;
        std::string fieldText;
        if (FindNodeOfToken(field, f) && (f.kind == 68 || f.kind == 69)) fieldText = fullName(f);
        std::string shortName, vText;
        uint32_t prefix = 0;
        if (FindNodeOfToken(v, e)) {
            vText = fullName(e);
            prefix = static_cast<uint32_t>((e.nameId >> kZpPrefixLengthShift) & 0x7FF);
            std::string rest = prefix <= vText.size() ? vText.substr(prefix) : std::string();
            if (e.kind == 71) {
                shortName = rest;
            } else if (IsFunctionSymbolKind(e.kind)) {
                size_t paren = rest.find('(');
                size_t add = rest.find("add_");
                shortName = add != std::string::npos && (paren == std::string::npos || add < paren)
                                ? rest.substr(add + 4, paren == std::string::npos ? std::string::npos : paren - add - 4)
                                : rest;
            }
        }
        std::string instanceName = !fieldText.empty() ? fieldText + "." + shortName : vText;
        uint64_t nameId = m_pNameMap->GetOrAddId(instanceName.c_str());
        auto known = CliuNameIdTokenMap.find(nameId);
        ZpSymNode node;
        if (known != CliuNameIdTokenMap.end()) {
            instance = known->second;
        } else {
            instance = 0x60000000u + static_cast<uint32_t>(++CliEventInstansCount);
            MakeSymNode(node, instance, 84, "", instanceName, "", 0, 0, 0);
            CliEventInstansFieldMap[instance] = field;
        }
        std::string eventName = vText.substr(0, std::min<size_t>(prefix, vText.size())) + shortName;
        uint64_t eventNameId = m_pNameMap->GetOrAddId(eventName.c_str());
        auto declared = CliuNameIdTokenMap.find(eventNameId);
        uint32_t eventId;
        if (declared != CliuNameIdTokenMap.end()) {
            eventId = declared->second;
        } else {
            eventId = 0x70000000u + static_cast<uint32_t>(++CliEventRefCount);
            MakeSymNode(node, eventId, 85, "", eventName, "", 0, 0, 0);
        }
        AppendOnce(CliMethodSemanticsMap[eventId], instance);
    }
    AppendOnce(CliEventAddedMethodMap[instance], handler);
}

bool CLI::GetNEventInstances(uint32_t id, std::vector<uint64_t>& out) const {
    return Append(CliMethodSemanticsMap, id, out);
}

bool CLI::GetNEventHandlers(uint32_t id, std::vector<uint64_t>& out) const {
    return Append(CliEventAddedMethodMap, id, out);
}

bool CLI::GetNCallerForEvent(uint32_t id, std::vector<uint64_t>& out) const {
    return Append(CliEventCallerMethodMap, id, out);
}

uint32_t CLI::GetFieldForEventInstances(uint32_t id) const {
    switch (id >> 24) {
    case 0x70:
        return 0;
    case 0x60: {
        auto it = CliEventInstansFieldMap.find(id);
        return it == CliEventInstansFieldMap.end() ? 0 : it->second;
    }
    default: {
        auto it = CliEventFieldByEvent.find(id);
        return it == CliEventFieldByEvent.end() ? 0 : it->second;
    }
    }
}

}  // namespace CSharp
