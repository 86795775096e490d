#include "cil/cli_texts.h"

#include "platform/archive.h"
#include "platform/codepage.h"

#include <cstdio>

namespace CSharp {

bool CLI::EventInstansMap::Insert(uint32_t method, uint32_t association, uint8_t semantics) {
    if (!byMethod.emplace(method, SemanticsEntry{method, association, semantics}).second) return false;
    byAssociation.emplace(association, method);
    return true;
}

bool CLI::TypeDefDottedName(uint32_t row, std::string& text) {
    TypeDef_Rec* td = m_pTypeDefRec.get();
    if (!td || !td->Read(row)) return false;
    std::string name = String(td->TypeName);
    text = td->TypeNamespace ? String(td->TypeNamespace) + "." + name : name;
    return true;
}

bool CLI::TypeRefDottedName(uint32_t row, std::string& text, std::string* nameSpace) {
    TypeRef_Rec* tr = m_pTypeRefRec.get();
    if (!tr || !tr->Read(row)) return false;
    std::string name = String(tr->TypeName);
    if (tr->TypeNamespace) {
        std::string ns = String(tr->TypeNamespace);
        if (nameSpace) *nameSpace = ns;
        text = ns + "." + name;
    } else {
        text = name;
    }
    return true;
}

bool CLI::EnclosingTypePrefix(uint32_t token, std::string& text) {
    bool added = false;
    // A crafted NestedClass cycle would loop forever: stop at a repeated type.
    std::unordered_set<uint32_t> seen{token};
    for (auto it = CliNestedClassMap.find(token); it != CliNestedClassMap.end(); it = CliNestedClassMap.find(token)) {
        uint32_t enclosing = it->second;
        if (!seen.insert(enclosing).second) break;
        std::string d;
        if ((enclosing >> 24) == kTypeDef && TypeDefDottedName(enclosing & 0xFFFFFF, d)) {
            text = text.empty() ? d : d + "." + text;
            added = true;
        }
        token = enclosing;
    }
    return added;
}

uint32_t CLI::TypeSpecSignature(uint32_t row) {
    TypeSpec_Rec* ts = m_pTypeSpecRec.get();
    if (!ts || !ts->Read(row)) return 0;
    return ts->Signature;
}

bool CLI::TypeNameOfToken(uint32_t token, std::string& text, std::vector<std::string>* typeArgs) {
    uint32_t row = token & 0xFFFFFF;
    switch (token >> 24) {
    case kTypeRef: {
        auto it = CliRefNameMap.find(token);
        if (it != CliRefNameMap.end()) {
            text = it->second;
            return true;
        }
        return TypeRefDottedName(row, text);
    }
    case kTypeDef: {
        std::string name;
        if (!TypeDefDottedName(row, name)) return false;
        std::string prefix;
        text = EnclosingTypePrefix(token, prefix) ? prefix + "." + name : name;
        return true;
    }
    case kTypeSpec: {
        uint32_t sig = TypeSpecSignature(row);
        if (!sig) return false;
        // A TypeSpec naming itself through its own signature would recurse forever.
        if (!m_SpecsBeingNamed.insert(token).second) return false;
        uint32_t value = 0;
        std::string t;
        bool ok = GetTypeSpecText(sig, value, t, typeArgs);
        m_SpecsBeingNamed.erase(token);
        if (ok) text = t;
        return ok;
    }
    default:
        return false;
    }
}

bool CLI::GenericParamNames(uint32_t owner, std::vector<std::string>& names) {
    GenericParam_Rec* gp = m_pGenericParamRec.get();
    if (!gp) return false;
    auto it = gp->m_OwnerFirstRowMap.find(owner);
    if (it == gp->m_OwnerFirstRowMap.end()) return false;
    bool found = false;
    for (uint32_t r = it->second; gp->Read(r) && gp->Owner.GetToken() == owner; ++r) {
        names.push_back(String(gp->Name));
        found = true;
    }
    return found;
}

bool CLI::GenericInstanceText(const uint8_t*& p, const uint8_t* end, uint32_t& genericToken, std::string& text,
                              std::vector<std::string>* names, std::vector<std::string>* args, bool useGiven) {
    if (m_SigDepth == 0) m_SigOverflow = false;
    if (!p || p >= end) return false;
    ++p;  // CLASS or VALUETYPE
    uint32_t tok;
    if (!ReadTypeDefOrRefEncoded(p, end, tok)) return false;
    genericToken = tok;
    std::string t;
    if (!TypeNameOfToken(tok, t, nullptr)) return false;
    t += "<";
    uint32_t count;
    if (!ReadCompressedUnsigned(p, end, count)) return false;
    std::vector<std::string> own;
    std::vector<std::string>* ctx = nullptr;
    if ((tok >> 24) == kTypeDef) {
        GenericParamNames(tok, own);
        ctx = &own;
    } else if (useGiven) {
        ctx = names;
    } else if ((tok >> 24) == kTypeSpec) {
        auto it = CliSpecClassArgsMap.find(tok);
        if (it != CliSpecClassArgsMap.end()) ctx = &it->second;
    }
    // The count comes from the file: the blob's end bounds the loop, and so
    // does an argument that reads nothing.
    const uint8_t* last = nullptr;
    for (uint32_t i = 0; i < count && p < end && p != last; ++i) {
        last = p;
        std::string a;
        uint32_t argTok = 0;
        if (AppendTypeSigText(p, end, argTok, a, ctx, args) && !a.empty()) {
            if (i) t += ",";
            t += a;
        }
        if (m_SigOverflow) return false;  // a nest too deep fails the whole type
    }
    t += ">";
    text += t;
    return true;
}

bool CLI::TokenOperandText(uint32_t token, std::string& text, uint32_t contextMethod, std::vector<std::string>* args) {
    if (!m_NodeTexts) return false;
    uint32_t row = token & 0xFFFFFF;
    auto cached = [&](std::string& out) {
        auto it = CliRefNameMap.find(token);
        if (it == CliRefNameMap.end()) return false;
        out = it->second;
        return true;
    };
    std::string name, type, attr;
    switch (token >> 24) {
    case 0x70: {
        std::string s;
        if (!cached(s)) {
            std::u16string w;
            if (!m_pUserStringHeap || row >= m_pUserStringHeap->size) return false;
            const uint8_t* p = m_pUserStringHeap->data + row;
            uint32_t len = 0, used = 0;
            if (!DecodeCompressed(p, m_pUserStringHeap->data + m_pUserStringHeap->size, len, used) || len < 1)
                return false;
            if (!GetUserString(row, w)) return false;
            s = platform::Utf16ToUtf8(w);
            CliRefNameMap[token] = s;
        }
        text = "\"" + s + "\"";
        return true;
    }
    case kMethodSpec: {
        auto it = CliMethodSpecNameMap.find(token);
        if (it == CliMethodSpecNameMap.end()) return false;
        text = it->second;
        return true;
    }
    case kMemberRef:
        if (contextMethod) return m_MemberRefInContext && m_MemberRefInContext(token, contextMethod, text);
        return cached(text);
    case kTypeSpec:
        return TypeNameOfToken(token, text, args);
    case kParam:
    case kField:
    case kMethod:
        if (!m_NodeTexts(token, name, type, attr)) return false;
        text = type + " " + name;
        return true;
    case kModule: {
        if (cached(text)) return true;
        if (!m_pModuleRec || !m_pModuleRec->Read(row)) return false;
        text = String(m_pModuleRec->Name);
        CliRefNameMap[token] = text;
        return true;
    }
    case kTypeRef: {
        if (cached(text)) return true;
        std::string t;
        if (!TypeRefDottedName(row, t)) return false;
        CliRefNameMap[token] = t;
        text = t;
        return true;
    }
    case kTypeDef:
        if (!m_NodeTexts(kClassNodeBase + token, name, type, attr)) return false;
        text = name;
        return true;
    default:
        return false;
    }
}

bool CLI::MemberFullText(uint32_t token, std::string& text, uint32_t& sigOffset, uint32_t& parent,
                         uint32_t& prefixLength) {
    uint32_t row = token & 0xFFFFFF;
    std::string parentText, name;
    if ((token >> 24) == kMethod) {
        if (!m_pMethodRec || !m_pMethodRec->Read(row)) return false;
        name = String(m_pMethodRec->Name);
        sigOffset = m_pMethodRec->Signature;
        auto it = CliParentMap.find(token);
        parent = it != CliParentMap.end() ? it->second : 0;
        std::string type, attr;
        if (!parent || !m_NodeTexts || !m_NodeTexts(kClassNodeBase + parent, parentText, type, attr))
            parentText.clear();
    } else if ((token >> 24) == kMemberRef) {
        if (m_pMemberRefRec && m_pMemberRefRec->Read(row)) {
            parent = m_pMemberRefRec->Class.GetToken();
            name = String(m_pMemberRefRec->Name);
            sigOffset = m_pMemberRefRec->Signature;
            if (!TokenOperandText(parent, parentText, 0, nullptr)) {
                char buf[24];
                std::snprintf(buf, sizeof buf, "[ %08lx]", static_cast<unsigned long>(parent));
                parentText = buf;
            }
        }
    } else {
        return false;
    }
    text = parentText + "::" + name;
    prefixLength = static_cast<uint32_t>(parentText.size() + 2);
    return true;
}

void CLI::AssemblyVersionText(uint32_t& row, std::string& name, std::string& version) {
    AssemblyRef_Rec* ar = m_pAssemblyRefRec.get();
    uint32_t r = row++;
    if (!ar || !ar->Read(r)) return;
    name = String(ar->Name);
    version = "Ver." + std::to_string(ar->MajorVersion) + "." + std::to_string(ar->MinorVersion) + "." +
              std::to_string(ar->BuildNumber) + "." + std::to_string(ar->RevisionNumber);
    if (ar->Culture) version += "," + String(ar->Culture);
}

bool CLI::AccessorModifierText(uint32_t token, std::string& text) {
    auto it = CliEventEventInstansMap.byAssociation.find(token);
    if (it == CliEventEventInstansMap.byAssociation.end() || !m_NodeTexts) return false;
    std::string name, type, attr;
    if (!m_NodeTexts(it->second, name, type, attr)) return false;
    for (const char* access : {"protected internal", "private protected", "protected", "internal", "public"}) {
        if (attr.find(access) != std::string::npos) {
            text = access;
            break;
        }
    }
    if (!text.empty()) text += " ";
    for (const char* mod : {"static", "abstract", "virtual"}) {
        if (attr.find(mod) != std::string::npos) {
            text += mod;
            break;
        }
    }
    return true;
}

bool CLI::ConvertUtf8Text(const std::string& text, std::string& out) {
    if (platform::ScoreUtf8(text.data(), text.size()) <= 0) return false;
    out = UTF8toSJIS(text);
    return true;
}

void CLI::MakeNestedClassMap() {
    NestedClass_Rec* nc = m_pNestedClassRec.get();
    if (!nc) return;
    for (uint32_t r = 1; r <= nc->m_nRows; ++r) {
        nc->Read(r);
        CliNestedClassMap[nc->NestedClass.GetToken()] = nc->EnclosingClass.GetToken();
    }
}

void CLI::MakeFieldRvaMap() {
    FieldRVA_Rec* fr = m_pFieldRVARec.get();
    if (!fr) return;
    for (uint32_t r = 1; r <= fr->m_nRows; ++r) {
        fr->Read(r);
        CliFieldRvaMap[fr->Field.GetToken()] = fr->RVA;
    }
}

void CLI::MakeMethodToPropertyOrEventMap() {
    MethodSemantics_Rec* ms = m_pMethodSemanticsRec.get();
    if (!ms) return;
    for (uint32_t r = 1; r <= ms->m_nRows; ++r) {
        ms->Read(r);
        CliEventEventInstansMap.Insert(ms->Method.GetToken(), ms->Association.GetToken(),
                                       static_cast<uint8_t>(ms->Semantics));
    }
}

}  // namespace CSharp
