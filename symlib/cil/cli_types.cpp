#include "cil/cli_types.h"

#include "logging/log.h"
#include "zp_kind.h"
#include "zp_str_id_map.h"

#include <algorithm>
#include <cstdio>

namespace CSharp {

namespace {

bool IsClassTable(uint32_t token) {
    uint32_t t = token >> 24;
    return t == kTypeRef || t == kTypeDef || t == kTypeSpec || t == 0x40;
}

uint64_t ClassSide(uint32_t token) { return IsClassTable(token) ? kClassNodeBase + token : token; }

}  // namespace

uint64_t NodeIdOfToken(uint32_t token, uint32_t kind) {
    return (IsScopeSymbolKind(kind) || IsClassTable(token)) ? kClassNodeBase + token : uint64_t{token};
}

void CLI::AttachStores(CZpStrIdMap* types, CZpStrIdMap* names, CZpStrIdMap* attrs, CZpStrIdMap* paths,
                       NodeMap* symNodes, NodeMap* classNodes, std::map<uint64_t, uint64_t>* classParents,
                       ZpArray<Zp_ClassRelation>* relations) {
    m_pTypeMap = types;
    m_pNameMap = names;
    m_pAttrMap = attrs;
    m_pPathMap = paths;
    m_pSymNodeMap = symNodes;
    m_pClassNodeMap = classNodes;
    m_pClassParentIDMap = classParents;
    m_pClassRelations = relations;
    if (!symNodes) {
        m_NodeTexts = nullptr;
        return;
    }
    m_NodeTexts = [this](uint64_t id, std::string& name, std::string& type, std::string& attr) {
        auto it = m_pSymNodeMap->find(id);
        if (it == m_pSymNodeMap->end()) return false;
        const ZpSymNode& n = it->second;
        auto text = [](CZpStrIdMap* map, uint64_t sid) {
            const char* s = map ? map->IdToStr(sid) : nullptr;
            return std::string(s ? s : "");
        };
        name = text(n.kind == 3 ? m_pPathMap : m_pNameMap, n.nameId);
        type = text(m_pTypeMap, n.typeId);
        attr = text(m_pAttrMap, n.attrId);
        return true;
    };
}

uint64_t CLI::MakeSymNode(ZpSymNode& node, uint32_t token, uint32_t kind, const std::string& attr,
                          const std::string& name, const std::string& type, uint32_t prefixLength, uint64_t address,
                          uint64_t size, const uint32_t* flagWord) {
    node = ZpSymNode{};
    node.m_Id = NodeIdOfToken(token, kind);
    node.kind = static_cast<uint8_t>(kind);
    if (flagWord) node.flags = static_cast<uint8_t>((*flagWord >> 8) & 0x0F);
    node.address = address;
    node.size = size;
    if (m_pAttrMap) node.attrId = m_pAttrMap->GetOrAddId(attr.c_str());
    CZpStrIdMap* names = kind == 3 ? m_pPathMap : m_pNameMap;
    uint64_t nameId = names ? names->GetOrAddId(name.c_str()) : 0;
    // An event named like an earlier field is the event that field backs.
    auto earlier = CliuNameIdTokenMap.find(nameId);
    if (earlier != CliuNameIdTokenMap.end() && kind == 71 && (earlier->second >> 24) == kField &&
        !CliEventFieldByEvent.count(token) && !CliEventFieldByField.count(earlier->second)) {
        CliEventFieldByEvent[token] = earlier->second;
        CliEventFieldByField[earlier->second] = token;
    }
    CliuNameIdTokenMap[nameId] = token;
    if (prefixLength >= 2 && prefixLength <= 16382) {
        nameId |= static_cast<uint64_t>(prefixLength & 0x7FF) << kZpPrefixLengthShift;
        std::u16string wide;
        if (names && AnsiToWide(std::string_view(name).substr(0, prefixLength), wide) == 0)
            names->SetWidePrefixLength(nameId & 0xF00007FFFFFFFFFFull, static_cast<int>(wide.size()));
    }
    node.nameId = nameId;
    if (m_pTypeMap) node.typeId = m_pTypeMap->GetOrAddId(type.c_str());
    CliTokenZpSymNodeMap[token] = node.m_Id;
    if (m_pSymNodeMap) (*m_pSymNodeMap)[node.m_Id] = node;
    return node.m_Id;
}

void CLI::AddClassMember(uint32_t owner, uint32_t member) {
    auto& list = CliClassMemberMap[owner];
    if (std::find(list.begin(), list.end(), member) == list.end()) list.push_back(member);
}

void CLI::AddNameSpaceNodes(const std::string& nameSpace, uint32_t typeToken, bool referenced) {
    if (nameSpace.empty()) return;
    auto link = [&](uint32_t child, uint32_t parent) {
        CliParentMap[child] = parent;
        AddClassMember(parent, child);
        if (referenced) CliRefParentMap[child] = parent;
    };
    auto make = [&](const std::string& text) {
        uint32_t id = kNameSpaceBase + CliNameSpaceCount++;
        if (referenced) CliMaxNameSpaceRefId = id;
        CliNameSpaceIdMap[text] = id;
        size_t dot = text.rfind('.');
        ZpSymNode node;
        MakeSymNode(node, id, 5, "", text, "", dot == std::string::npos ? 0 : static_cast<uint32_t>(dot + 1), 0, 0);
        return id;
    };
    auto known = CliNameSpaceIdMap.find(nameSpace);
    if (known != CliNameSpaceIdMap.end()) {
        link(typeToken, known->second);
        return;
    }
    uint32_t id = make(nameSpace);
    link(typeToken, id);
    std::string current = nameSpace;
    for (size_t dot = current.rfind('.'); dot != std::string::npos; dot = current.rfind('.')) {
        std::string parent = current.substr(0, dot);
        auto p = CliNameSpaceIdMap.find(parent);
        if (p != CliNameSpaceIdMap.end()) {
            link(id, p->second);
            break;
        }
        uint32_t parentId = make(parent);
        link(id, parentId);
        id = parentId;
        current = parent;
    }
}

void CLI::MakeRefClassList() {
    WriteLog("[SYM] MakeRefClassList");
    TypeRef_Rec* tr = m_pTypeRefRec.get();
    if (!tr) return;
    for (uint32_t r = 1; r <= tr->m_nRows; ++r) {
        tr->Read(r);
        uint32_t token = tr->RowToken(r);
        uint32_t scope = tr->ResolutionScope.GetToken();
        std::string name = String(tr->TypeName);
        std::string ns = tr->TypeNamespace ? String(tr->TypeNamespace) : std::string();
        std::string full = tr->TypeNamespace ? ns + "." + name : name;
        uint32_t prefix = tr->TypeNamespace ? static_cast<uint32_t>(ns.size() + 1) : 0;
        if ((scope >> 24) == kTypeRef) {
            // A nested type: one level of its enclosing type joins the name.
            std::string enclosing;
            if (!TypeRefDottedName(scope & 0xFFFFFF, enclosing)) continue;
            full = enclosing + "." + full;
            prefix = static_cast<uint32_t>(enclosing.size() + 1);
            tr->Read(r);
        }
        ZpSymNode node;
        MakeSymNode(node, token, 6, "", full, "", prefix, 0, 0);
        CliRefNameMap[token] = full;
        CliResolutionScopeMap[token] = scope;
        if (tr->TypeNamespace) {
            AddNameSpaceNodes(ns, token, true);
        } else {
            CliRefParentMap[token] = scope;
            CliParentMap[token] = scope;
        }
    }
}

void CLI::ClassifyTypeDef(uint32_t row, uint32_t& kind, std::string& typeText, std::string& attrText) {
    TypeDef_Rec* td = m_pTypeDefRec.get();
    td->Read(row);
    GetTypeAttrText(td->Flags, typeText, attrText);
    kind = 6;
    if (typeText.find("interface") != std::string::npos) {
        kind = 64;
    } else {
        uint32_t extends = td->Extends.m_Value ? td->Extends.GetToken() : 0;
        auto kw = CliTypeRefKeywordMap.find(extends);
        if (kw != CliTypeRefKeywordMap.end()) {
            uint32_t k = kw->second == "enum" ? 9 : kw->second == "delegate" ? 65 : kw->second == "struct" ? 7 : 0;
            if (k) {
                kind = k;
                typeText = kw->second;
            }
        }
    }
    if (kind == 6 && attrText.find("abstract") != std::string::npos) kind = 77;
}

void CLI::MakeClassListInf() {
    WriteLog("[SYM] MakeClassListInf");
    TypeDef_Rec* td = m_pTypeDefRec.get();
    if (!td || td->m_nRows == 0) return;
    uint32_t fieldRows = RowCount(kField), methodRows = RowCount(kMethod);
    for (uint32_t r = 1; r <= td->m_nRows; ++r) {
        uint32_t token = td->RowToken(r);
        std::string enclosing;
        EnclosingTypePrefix(token, enclosing);
        uint32_t kind;
        std::string typeText, attrText;
        ClassifyTypeDef(r, kind, typeText, attrText);
        td->Read(r);
        std::string name = String(td->TypeName);
        std::string ns = td->TypeNamespace ? String(td->TypeNamespace) : std::string();
        uint32_t extends = td->Extends.m_Value ? td->Extends.GetToken() : 0;
        uint32_t firstField = td->FieldList.m_Value, firstMethod = td->MethodList.m_Value;
        std::string full = td->TypeNamespace ? ns + "." + name : !enclosing.empty() ? enclosing + "." + name : name;
        if (full == "<Module>") continue;
        uint32_t prefix = ns.size() >= 2 ? static_cast<uint32_t>(ns.size() + 1)
                          : !enclosing.empty() ? static_cast<uint32_t>(enclosing.size() + 1)
                                               : 0;
        AddNameSpaceNodes(ns, token, false);
        auto gp = CliGenericParamTextMap.find(token);
        if (gp != CliGenericParamTextMap.end()) {
            full += gp->second;
            if (kind == 6) kind = 78;
        }
        ZpSymNode node;
        MakeSymNode(node, token, kind, attrText, full, typeText, prefix, 0, 0);
        AddBaseClass(token, extends);

        // Member ranges run to the next type's first row.
        uint32_t nextField = 0, nextMethod = 0;
        bool last = r == td->m_nRows;
        if (!last) {
            td->Read(r + 1);
            nextField = td->FieldList.m_Value;
            nextMethod = td->MethodList.m_Value;
        }
        auto count = [&](uint32_t first, uint32_t next, uint32_t rows) -> uint32_t {
            if (!last) return next > first ? next - first : 0;
            return first > rows ? 0 : rows - first + 1;
        };
        uint32_t fields = count(firstField, nextField, fieldRows);
        uint32_t methods = count(firstMethod, nextMethod, methodRows);
        if (MakeFieldNodes) MakeFieldNodes(kind, fields, firstField, full, token);
        if (MakeMethodNodes) MakeMethodNodes(methods, firstMethod, full, token);
    }
}

void CLI::AddBaseClass(uint32_t derived, uint32_t base) {
    std::string name;
    if (!TypeNameOfToken(base, name, nullptr)) return;
    uint32_t value = base | kBaseRefBit;
    if (IsExternalToken(base)) value |= kExternalBaseBit;
    ZpSymNode node;
    MakeSymNode(node, value, 10, "", name, "", 0, 0, 0);
    CliDerivedClessBaseClassMap[derived].push_back(value);
    WriteLog("[SYM] m_DerivedClessBaseClassMap[classToken=%lx].emplace_back(bclassToken=%lx)",
             static_cast<unsigned long>(derived), static_cast<unsigned long>(value));
}

void CLI::MakeModuleRefNodes() {
    ZpSymNode node;
    if (ModuleRef_Rec* mr = m_pModuleRefRec.get())
        for (uint32_t r = 1; r <= mr->m_nRows; ++r) {
            mr->Read(r);
            MakeSymNode(node, mr->RowToken(r), 72, "", String(mr->Name), "", 0, 0, 0);
        }
    if (ImplMap_Rec* im = m_pImplMapRec.get())
        for (uint32_t r = 1; r <= im->m_nRows; ++r) {
            im->Read(r);
            CliImplMethodMap[im->MemberForwarded.GetToken()] = im->ImportScope.GetToken();
        }
    if (AssemblyRef_Rec* ar = m_pAssemblyRefRec.get())
        for (uint32_t r = 1; r <= ar->m_nRows;) {
            uint32_t token = ar->RowToken(r);
            std::string name, version;
            AssemblyVersionText(r, name, version);
            MakeSymNode(node, token, 72, version, name, "", 0, 0, 0);
        }
}

void CLI::MakeClassMemAry() {
    for (auto& [nested, enclosing] : CliNestedClassMap) {
        CliParentMap[nested] = enclosing;
        AddClassMember(enclosing, nested);
    }
    if (m_pClassParentIDMap)
        for (auto& [child, parent] : CliParentMap) (*m_pClassParentIDMap)[ClassSide(child)] = ClassSide(parent);
    if (m_pSymNodeMap && m_pClassNodeMap)
        for (auto& [id, node] : *m_pSymNodeMap)
            if (IsScopeSymbolKind(node.kind)) (*m_pClassNodeMap)[id] = node;
}

namespace {

bool InRelations(const ZpArray<Zp_ClassRelation>& rel, uint64_t id) {
    for (const auto& r : rel)
        if (r.classId == id || r.baseClassId == id) return true;
    return false;
}

}  // namespace

void CLI::MakeClassRelationInf() {
    WriteLog("[SYM] CLI::MakeClassRelationInf");
    if (!m_pClassRelations || !m_pClassNodeMap) return;
    bool showRef = (DispFlags & 0x1) != 0;
    for (auto& [derived, bases] : CliDerivedClessBaseClassMap) {
        if (!showRef && IsExternalToken(derived)) continue;
        for (uint32_t value : bases) {
            bool internal = (value & kBaseRefBit) && !(value & kExternalBaseBit);
            if (!internal && !showRef) continue;
            m_pClassRelations->Add({kClassNodeBase + derived, (value & 0x3FFFFFFF) | kClassNodeBase});
        }
    }
    for (auto& [id, node] : *m_pClassNodeMap) {
        if (!showRef && IsExternalToken(static_cast<uint32_t>(id))) continue;
        if (node.kind == 5 || node.kind == 62) continue;
        if (!InRelations(*m_pClassRelations, id)) m_pClassRelations->Add({id, 0});
    }
}

void CLI::MakeClassRelationInf(ZpArray<Zp_ClassRelation>* relations, const ZpArray<ZpSymNode>* nodes) {
    WriteLog("[SYM] CLI::MakeClassRelationInf");
    if (!relations || !nodes) return;
    std::unordered_set<uint64_t> ids;
    for (const auto& n : *nodes) ids.insert(n.m_Id);
    // In token order: the map's own order differs between an analysis and a load.
    std::vector<uint32_t> derivedTokens;
    for (auto& [derived, bases] : CliDerivedClessBaseClassMap) derivedTokens.push_back(derived);
    std::sort(derivedTokens.begin(), derivedTokens.end());
    for (uint32_t derived : derivedTokens) {
        if (!ids.count(kClassNodeBase + derived)) continue;
        for (uint32_t value : CliDerivedClessBaseClassMap.at(derived)) {
            uint64_t baseId = (value & 0x3FFFFFFF) | kClassNodeBase;
            if (ids.count(baseId)) relations->Add({kClassNodeBase + derived, baseId});
        }
    }
    for (const auto& n : *nodes)
        if (n.kind != 5 && n.kind != 62 && !InRelations(*relations, n.m_Id)) relations->Add({n.m_Id, 0});
}

bool CLI::IsExternalToken(uint32_t token) const {
    // Parent chains come from the file: a crafted cycle stops at a repeat.
    std::unordered_set<uint32_t> seen;
    while (seen.insert(token).second) {
        uint32_t t = token >> 24;
        if (t == kTypeRef || t == 0xC1 || t == 0xDB) return true;
        if (t == 0x40) return token <= CliMaxNameSpaceRefId;
        if (t != kMemberRef && t != kTypeSpec && t != kMethodSpec) return false;
        if (CliResolutionScopeMap.count(token) || CliRefParentMap.count(token)) return true;
        auto p = CliParentMap.find(token);
        if (p == CliParentMap.end()) return false;
        token = p->second;
    }
    return false;
}

bool CLI::FindNodeOfToken(uint32_t token, ZpSymNode& node) const {
    auto it = CliTokenZpSymNodeMap.find(token);
    if (it == CliTokenZpSymNodeMap.end() || !m_pSymNodeMap) return false;
    auto n = m_pSymNodeMap->find(it->second);
    if (n == m_pSymNodeMap->end()) return false;
    node = n->second;
    return true;
}

bool CLI::GetAccessorKind(uint32_t method, uint32_t& kind) const {
    auto it = CliEventEventInstansMap.byMethod.find(method);
    ZpSymNode node;
    if (it == CliEventEventInstansMap.byMethod.end() || !FindNodeOfToken(method, node)) return false;
    uint8_t s = it->second.semantics;
    if (s == 1 || s == 2) kind = 70;
    else if (s == 8 || s == 16 || s == 32) kind = 71;
    else return false;
    return true;
}

bool CLI::GetEventOfAccessor(uint32_t method, uint32_t& event, uint32_t& flag) const {
    auto it = CliEventEventInstansMap.byMethod.find(method);
    ZpSymNode node;
    if (it == CliEventEventInstansMap.byMethod.end() || !FindNodeOfToken(method, node)) return false;
    uint8_t s = it->second.semantics;
    if (s != 8 && s != 16 && s != 32) return false;
    event = it->second.association;
    flag = s == 32 ? 128 : 256;
    return true;
}

bool CLI::GetPropertyOfAccessor(uint32_t method, uint32_t& property, uint32_t& flag) const {
    auto it = CliEventEventInstansMap.byMethod.find(method);
    ZpSymNode node;
    if (it == CliEventEventInstansMap.byMethod.end() || !FindNodeOfToken(method, node)) return false;
    uint8_t s = it->second.semantics;
    if (s != 1 && s != 2) return false;
    property = it->second.association;
    flag = s == 1 ? 256 : 128;
    return true;
}

uint32_t CLI::GetAddedEvent(uint32_t method) const {
    ZpSymNode node;
    auto it = CliEventEventInstansMap.byMethod.find(method);
    if (it != CliEventEventInstansMap.byMethod.end()) {
        if (it->second.semantics != 8) return 0;
        return FindNodeOfToken(it->second.association, node) ? it->second.association : 0;
    }
    if (!FindNodeOfToken(method, node) || !IsExternalToken(method)) return 0;
    const char* name = m_pNameMap ? m_pNameMap->IdToStr(node.nameId) : nullptr;
    return name && std::string(name).find("::add_") != std::string::npos ? method : 0;
}

bool CLI::IsInvokeMethod(uint32_t method) const {
    ZpSymNode node;
    if (!FindNodeOfToken(method, node) || !m_pNameMap) return false;
    const char* text = m_pNameMap->IdToStr(node.nameId);
    if (!text) return false;
    std::string name = text;
    size_t prefix = (node.nameId >> kZpPrefixLengthShift) & 0x7FF;
    std::string shortName = prefix <= name.size() ? name.substr(prefix) : std::string();
    shortName = shortName.substr(0, shortName.find('('));
    return shortName == "invoke" || shortName == "Invoke";
}

uint32_t CLI::GetEventOfField(uint32_t field) const {
    auto it = CliEventFieldByField.find(field);
    return it == CliEventFieldByField.end() ? 0 : it->second;
}

}  // namespace CSharp
