// Member building: fields, methods and their parameters, member references,
// generic class and method instances, implemented interfaces, properties and
// events become nodes of the reader's stores.
#include "cil/cli_members.h"

#include "logging/log.h"
#include "cil/cli_dump.h"
#include "cil/cli_types.h"
#include "zp_str_id_map.h"

#include <cstdio>

namespace CSharp {

void (*g_DebugOutput)(const char* text) = nullptr;

namespace {

constexpr uint32_t kNoRow = 0;

std::string Hex8(const char* format, unsigned long value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

uint32_t InstanceKind(uint32_t kind) { return kind == 80 ? 66 : kind == 81 ? 67 : kind; }

// Reads a blob at `offset`; false past the heap or for length 0.
bool Blob(const CLI& cli, uint32_t offset, const uint8_t*& p, const uint8_t*& end) {
    std::string_view item;
    if (!cli.GetBlob(offset, item) || item.empty()) return false;
    p = reinterpret_cast<const uint8_t*>(item.data());
    end = p + item.size();
    return true;
}

}  // namespace

void DebugOutput(const char* text) {
    if (g_DebugOutput) g_DebugOutput(text);
}

void CLI::InstallMemberBuilders() {
    MakeFieldNodes = [this](uint32_t kind, uint32_t count, uint32_t first, const std::string& cls, uint32_t token) {
        return BuildFieldNodes(kind, count, first, cls, token);
    };
    MakeMethodNodes = [this](uint32_t count, uint32_t first, const std::string& cls, uint32_t token) {
        return BuildMethodNodes(count, first, cls, token);
    };
    m_MemberRefInContext = [this](uint32_t memberRef, uint32_t method, std::string& text) {
        uint32_t context = method;
        return ReMakeMemberRefNodes(memberRef, text, context);
    };
}

std::string CLI::ClassText(uint32_t classToken) const {
    std::string name, type, attr;
    if (!m_NodeTexts || !m_NodeTexts(kClassNodeBase + classToken, name, type, attr)) return {};
    return name;
}

bool CLI::BuildFieldNodes(uint32_t classKind, uint32_t count, uint32_t first, const std::string& className,
                          uint32_t classToken) {
    WriteLog("[SYM] MakeFieldNodes classToken=%lx", static_cast<unsigned long>(classToken));
    Field_Rec* fr = m_pFieldRec.get();
    if (count == 0 || !fr) return true;
    std::vector<std::string> classNames;
    GenericParamNames(classToken, classNames);
    uint32_t rows = RowCount(kField);
    for (uint64_t r = first; r < uint64_t{first} + count && r <= rows; ++r) {
        uint32_t token = fr->RowToken(static_cast<uint32_t>(r));
        if (!fr->Read(static_cast<uint32_t>(r))) continue;
        uint16_t flags = fr->Flags;
        uint32_t sig = fr->Signature;
        std::string attr;
        bool hasRva = false;
        GetFieldAttrText(flags, attr, &hasRva);
        std::string name = String(fr->Name);
        bool enumerator = classKind == 9 && (flags & 0x40) && (flags & 0x8000);
        uint32_t kind = enumerator ? 13 : attr.find("static") != std::string::npos ? 69 : 68;
        std::string full = className + "::" + name;
        uint32_t prefix = static_cast<uint32_t>(className.size() + 2);
        std::string type;
        auto constant = CliConstantTextMap.find(token);
        if (attr.find("(literal) ") != std::string::npos && constant != CliConstantTextMap.end()) {
            const std::string& c = constant->second;
            size_t comma = c.find(',');
            if (enumerator) type = c.substr(0, comma);
            std::string value = comma == std::string::npos ? c : c.substr(comma + 1);
            size_t at = attr.find("(has default) ");
            if (at != std::string::npos) attr.replace(at, 14, "=" + value);
        }
        if (!enumerator) {
            const uint8_t *p, *end;
            if (Blob(*this, sig, p, end) && *p == 6) {
                ++p;
                uint8_t element;
                AppendCustomModText(p, end, element, type);
                uint32_t tok = 0;
                AppendTypeSigText(p, end, tok, type, &classNames, nullptr);
            }
        }
        uint64_t address = 0;
        auto rva = CliFieldRvaMap.find(token);
        if ((flags & 0x100) && rva != CliFieldRvaMap.end()) address = rva->second;
        ZpSymNode node;
        MakeSymNode(node, token, kind, attr, full, type, prefix, address, 0);
        CliParentMap[token] = classToken;
        AddClassMember(classToken, token);
    }
    return true;
}

bool CLI::BuildMethodNodes(uint32_t count, uint32_t first, const std::string& className, uint32_t classToken) {
    Method_Rec* mr = m_pMethodRec.get();
    if (count == 0 || !mr) return true;
    WriteLog("[SYM] MakeMethodNodes classToken=%lx", static_cast<unsigned long>(classToken));
    std::vector<std::string> classNames;
    GenericParamNames(classToken, classNames);
    uint32_t rows = RowCount(kMethod);
    for (uint64_t r = first; r < uint64_t{first} + count && r <= rows; ++r) {
        uint32_t token = mr->RowToken(static_cast<uint32_t>(r));
        if (!mr->Read(static_cast<uint32_t>(r))) continue;
        uint32_t rva = mr->RVA, sig = mr->Signature, paramList = mr->ParamList.GetToken();
        std::string attr;
        GetMethodAttrText(mr->Flags, mr->ImplFlags, attr);
        std::string name = String(mr->Name);
        uint32_t kind = attr.find("static") != std::string::npos     ? 67
                        : attr.find("abstract") != std::string::npos ? 79
                                                                     : 66;
        auto gp = CliGenericParamTextMap.find(token);
        if (gp != CliGenericParamTextMap.end()) {
            name += gp->second;
            if (kind == 66) kind = 80;
            else if (kind == 67) kind = 81;
        }
        std::string ret, params;
        MakeParamTypeList(sig, ret, params, token, paramList, &classNames);
        std::string full = className + "::" + name + "(" + params + ")";
        ZpSymNode node;
        MakeSymNode(node, token, kind, attr, full, ret, static_cast<uint32_t>(className.size() + 2), rva, 0);
        CliParentMap[token] = classToken;
        AddClassMember(classToken, token);
    }
    return true;
}

bool CLI::MakeReturnTypeText(const uint8_t*& p, const uint8_t* end, std::string& type, std::vector<std::string>* cls,
                             std::vector<std::string>* mth) {
    uint8_t element = 0;
    if (!AppendCustomModText(p, end, element, type) && p >= end) return false;
    uint32_t tok = 0;
    if (element == 0x01) {
        ++p;
        type += "void";
        return true;
    }
    if (element == 0x10) {
        ++p;
        type += "ref ";
    }
    return AppendTypeSigText(p, end, tok, type, cls, mth);
}

bool CLI::MakeParamTypeList(uint32_t sigOffset, std::string& returnType, std::string& params, uint32_t owner,
                            uint32_t firstParam, std::vector<std::string>* classNames) {
    const uint8_t *p, *end;
    if (!Blob(*this, sigOffset, p, end)) return false;
    bool definition = (owner >> 24) == kMethod;
    uint8_t conv = *p++;
    uint32_t generics = 0;
    if (((conv & 0x10) || (owner >> 24) == kMethodSpec) && !ReadCompressedUnsigned(p, end, generics)) generics = 0;
    std::vector<std::string> methodNames;
    std::vector<std::string>* mth = nullptr;
    if (generics > 0) {
        if (definition) GenericParamNames(owner, methodNames);
        else if (classNames) methodNames = *classNames;
        mth = &methodNames;
    }
    uint32_t count = 0;
    ReadCompressedUnsigned(p, end, count);
    MakeReturnTypeText(p, end, returnType, classNames, mth);
    std::vector<ZpSymNode> array;
    uint32_t row = firstParam;
    // The count comes from the file: the blob's end bounds the loop, and so
    // does an entry that reads nothing (every later one would read the same).
    const uint8_t* last = nullptr;
    for (uint32_t i = 0; i < count && p < end && p != last; ++i, ++row) {
        last = p;
        if (i > 0) params += ", ";
        std::string type;
        uint8_t element = 0;
        AppendCustomModText(p, end, element, type);
        bool decoded;
        uint32_t tok = 0;
        if (element == 0x16) {
            ++p;
            type = "ELEMENT_TYPE_TYPEDBYREF ";
            decoded = true;
        } else {
            if (element == 0x10) {
                ++p;
                type = "ref ";
            }
            decoded = AppendTypeSigText(p, end, tok, type, classNames, mth);
        }
        if (!decoded) continue;
        if (definition) {
            ZpSymNode node;
            if (MakeParamNode(node, owner, row, type)) array.push_back(node);
        }
        params += type;
    }
    if (m_pMethodIdParamAryMap) (*m_pMethodIdParamAryMap)[owner] = std::move(array);
    if (Traced()) std::printf("// MakeParamTypeList() methodToken=%08lx\n", static_cast<unsigned long>(owner));
    return true;
}

bool CLI::MakeParamNode(ZpSymNode& node, uint32_t method, uint32_t paramToken, std::string& type) {
    uint32_t row = paramToken & 0xFFFFFF;
    Param_Rec* pr = m_pParamRec.get();
    if (row == kNoRow || !pr || row > pr->m_nRows || !pr->Read(row)) return false;
    std::string attr;
    GetParamAttrText(pr->Flags, attr);
    std::string name = String(pr->Name);
    if (attr.find("[in]") != std::string::npos) type.insert(0, "in ");
    else if (attr.find("[out]") != std::string::npos) type.insert(0, "out ");
    uint32_t token = pr->RowToken(row);
    MakeSymNode(node, token, 22, attr, name, type, 0, 0, 0);
    CliParentMap[token] = method;
    return true;
}

std::vector<std::string> CLI::SpecArguments(uint32_t sigOffset) {
    std::vector<std::string> out;
    const uint8_t *p, *end;
    if (!Blob(*this, sigOffset, p, end) || *p++ != 0x15 || p >= end) return out;
    ++p;  // CLASS or VALUETYPE
    uint32_t tok, count;
    if (!ReadTypeDefOrRefEncoded(p, end, tok) || !ReadCompressedUnsigned(p, end, count)) return out;
    std::vector<std::string> own;
    if ((tok >> 24) == kTypeDef) GenericParamNames(tok, own);
    for (uint32_t i = 0; i < count && p < end; ++i) {
        std::string a;
        uint32_t t = 0;
        if (!AppendTypeSigText(p, end, t, a, &own, nullptr)) break;
        out.push_back(a);
    }
    return out;
}

void CLI::MakeSpecClassListInf() {
    TypeSpec_Rec* ts = m_pTypeSpecRec.get();
    if (!ts) return;
    WriteLog("[SYM] MakeSpecClassListInf()");
    for (uint32_t r = 1; r <= ts->m_nRows; ++r) {
        uint32_t token = ts->RowToken(r);
        if (!ts->Read(r) || ts->Signature == 0) continue;
        uint32_t value = 0;
        std::string text;
        std::vector<std::string> args;
        if (!GetTypeSpecText(ts->Signature, value, text, &args)) continue;
        uint32_t top = value >> 24;
        if (top != kTypeRef && top != kTypeDef && top != kTypeSpec && top != 0x40) continue;
        std::vector<std::string> argTexts = SpecArguments(ts->Signature);
        if (!argTexts.empty()) CliSpecClassArgsMap[token] = argTexts;
        uint32_t kind = 6, prefix = 0;
        std::string attr, type;
        auto generic = m_pSymNodeMap ? m_pSymNodeMap->find(kClassNodeBase + value) : NodeMap::iterator{};
        if (m_pSymNodeMap && generic != m_pSymNodeMap->end()) {
            ZpSymNode g = generic->second;
            const char* gname = m_pNameMap ? m_pNameMap->IdToStr(g.nameId) : nullptr;
            bool existing = gname && text == gname;
            if (!existing) {
                auto parent = CliParentMap.find(value);
                if (parent != CliParentMap.end()) {
                    uint32_t p = parent->second;
                    CliParentMap[token] = p;
                    AddClassMember(p, token);
                } else if (auto nested = CliNestedClassMap.find(value); nested != CliNestedClassMap.end()) {
                    uint32_t p = nested->second;
                    CliParentMap[token] = p;
                    AddClassMember(p, token);
                }
            }
            if (!m_GenericClassIndex.count(token)) {
                m_GenericClassIndex[token] = CliInstansGenericClassMap.size();
                CliInstansGenericClassMap.push_back({token, value, existing});
            }
            char buf[128];
            std::snprintf(buf, sizeof buf, " MakeSpecClassListInf 1 classToken=%lx, orgClassToken=%lx IsExisting=%d \n",
                          static_cast<unsigned long>(token), static_cast<unsigned long>(value), existing ? 1 : 0);
            DebugOutput(buf);
            kind = g.kind == 78 ? 6 : g.kind;
            const char* a = m_pAttrMap ? m_pAttrMap->IdToStr(g.attrId) : nullptr;
            const char* t = m_pTypeMap ? m_pTypeMap->IdToStr(g.typeId) : nullptr;
            attr = a ? a : "";
            type = t ? t : "";
            prefix = static_cast<uint32_t>((g.nameId >> kZpPrefixLengthShift) & 0x7FF);
        }
        ZpSymNode node;
        MakeSymNode(node, token, kind, attr, text, type, prefix, 0, 0);
    }
}

bool CLI::MakeMemberRefSignatureText(uint32_t owner, uint32_t sigOffset, uint8_t& callConv, std::string& type,
                                     std::vector<std::string>* classNames, std::string& params) {
    const uint8_t *p, *end;
    if (!Blob(*this, sigOffset, p, end)) return false;
    uint8_t conv = *p;
    switch (conv) {
    case 0x00:
    case 0x05:
    case 0x10:
    case 0x20:
        callConv = conv;
        return MakeParamTypeList(sigOffset, type, params, owner, 0, classNames);
    case 0x06: {
        ++p;
        uint32_t tok = 0;
        if (!AppendTypeSigText(p, end, tok, type, classNames, nullptr)) return false;
        callConv = 6;
        return true;
    }
    default:
        return false;
    }
}

namespace {

struct MemberRefText {
    uint32_t parent = 0;
    uint32_t nameOffset = 0;
    uint32_t sigOffset = 0;
    std::string full;
    uint32_t prefix = 0;
    uint32_t kind = 66;
    std::string attr;
    std::string type;
};

}  // namespace

// Steps shared by the member-reference builders: name, signature, kind and
// the tie to a generic definition.
static bool NameMemberRef(CLI& cli, uint32_t token, std::vector<std::string>* classNames, MemberRefText& m,
                          bool trace) {
    MemberRef_Rec* mr = cli.m_pMemberRefRec.get();
    uint32_t row = token & 0xFFFFFF;
    if (!mr || row == 0 || row > mr->m_nRows || !mr->Read(row)) return false;
    m.parent = mr->Class.GetToken();
    m.nameOffset = mr->Name;
    m.sigOffset = mr->Signature;
    std::string name = cli.String(m.nameOffset);
    std::string parentText;
    if (!cli.TokenOperandText(m.parent, parentText, 0, classNames) || parentText.empty())
        parentText = "[" + Hex8(" %08lx", m.parent) + "]";
    m.full = parentText + "::" + name;
    m.prefix = static_cast<uint32_t>(parentText.size() + 2);
    uint8_t conv = 0xFF;
    std::string params;
    if (!cli.MakeMemberRefSignatureText(token, m.sigOffset, conv, m.type, classNames, params)) {
        m.type = Hex8(" blob#%lx", m.sigOffset);
        conv = 0xFF;
    }
    if (conv == 6) {
        m.kind = 68;
    } else {
        m.kind = 66;
        m.full += "(" + params + ")";
    }
    uint32_t parent = m.parent, nameOffset = m.nameOffset, sig = m.sigOffset;
    uint32_t definition = cli.CheckInstanceTokenForGeneric(parent, nameOffset, sig);
    if (definition) {
        if (trace && Traced())
            std::printf(" MakeMemberRefNodes token=%lx orgMemb=%lx\n", static_cast<unsigned long>(token),
                        static_cast<unsigned long>(definition));
        cli.CliInstansGenericMMap[token] = definition;
        ZpSymNode def;
        if (cli.FindNodeOfToken(definition, def)) {
            const char* a = cli.m_pAttrMap ? cli.m_pAttrMap->IdToStr(def.attrId) : nullptr;
            m.attr = std::string(a ? a : "") + " instans";
            m.kind = InstanceKind(def.kind);
        }
    }
    return true;
}

void CLI::MakeMemberRefNodes() {
    MemberRef_Rec* mr = m_pMemberRefRec.get();
    if (!mr) return;
    WriteLog("[SYM] MakeMemberRefNodes()");
    for (uint32_t r = 1; r <= mr->m_nRows; ++r) {
        uint32_t token = mr->RowToken(r);
        if (!mr->Read(r)) continue;
        const uint8_t *p, *end;
        if (Blob(*this, mr->Signature, p, end) && *p == 0x10) continue;  // named on demand
        std::vector<std::string> classNames;
        GenericParamNames(mr->Class.GetToken(), classNames);
        MemberRefText m;
        if (!NameMemberRef(*this, token, &classNames, m, true)) continue;
        ZpSymNode node;
        MakeSymNode(node, token, m.kind, m.attr, m.full, m.type, m.prefix, 0, 0);
        CliRefNameMap[token] = m.full;
        CliParentMap[token] = m.parent;
        if (IsExternalToken(m.parent)) {
            CliRefParentMap[token] = m.parent;
            if (Traced())
                std::printf("// MakeMemberRefNodes() token %08lx parent %08lx\n", static_cast<unsigned long>(token),
                            static_cast<unsigned long>(m.parent));
        }
        AddClassMember(m.parent, token);
    }
}

bool CLI::ReMakeMemberRefNodes(uint32_t token, std::string& name, uint32_t& context) {
    MemberRef_Rec* mr = m_pMemberRefRec.get();
    if (!mr) return false;
    WriteLog("[SYM] ReMakeMemberRefNodes(token=%lx)", static_cast<unsigned long>(token));
    std::vector<std::string> classNames;
    GenericParamNames(context, classNames);
    MemberRefText m;
    if (!NameMemberRef(*this, token, &classNames, m, false)) return false;
    name = m.full;
    ZpSymNode node;
    MakeSymNode(node, token, m.kind, m.attr, m.full, m.type, m.prefix, 0, 0);
    if (!CliRefNameMap.count(token)) {
        CliRefNameMap[token] = m.full;
        CliParentMap[token] = m.parent;
        if (IsExternalToken(m.parent)) CliRefParentMap[token] = m.parent;
        AddClassMember(m.parent, token);
    }
    return true;
}

void CLI::MakeInterfaceForBClassNodes() {
    WriteLog("[SYM] CLI::MakeInterfaceForBClassNodes");
    InterfaceImpl_Rec* ii = m_pInterfaceImplRec.get();
    if (!ii) return;
    for (uint32_t r = 1; r <= ii->m_nRows; ++r) {
        if (!ii->Read(r)) continue;
        uint32_t cls = ii->Class.GetToken(), iface = ii->Interface.GetToken();
        AddBaseClass(cls, iface);
    }
}

bool CLI::MakeGenericArgumentList(uint32_t offset, std::string& text, std::vector<std::string>& args) {
    const uint8_t *p, *end;
    if (!Blob(*this, offset, p, end)) return false;
    if (*p++ != 0x0A) return false;
    uint32_t count = 0;
    if (!ReadCompressedUnsigned(p, end, count)) return false;
    // The count comes from the file: the blob's end bounds the loop, and so
    // does an entry that reads nothing.
    const uint8_t* last = nullptr;
    for (uint32_t i = 0; i < count && p < end && p != last; ++i) {
        last = p;
        if (i > 0) text += ", ";
        std::string a;
        uint32_t tok = 0;
        if (AppendTypeSigText(p, end, tok, a, nullptr, nullptr)) {
            text += a;
            args.push_back(a);
        }
    }
    return true;
}

void CLI::MakeGenericInstanceMethodName() {
    MethodSpec_Rec* ms = m_pMethodSpecRec.get();
    if (!ms) return;
    WriteLog("[SYM] MakeGenericInstanceMethodName()");
    for (uint32_t r = 1; r <= ms->m_nRows; ++r) {
        uint32_t token = ms->RowToken(r);
        if (!ms->Read(r)) continue;
        uint32_t method = ms->Method.GetToken(), inst = ms->Instantiation;
        uint32_t table = method >> 24;
        if (table != kMethod && table != kMemberRef) continue;
        std::string full;
        uint32_t sig = 0, cls = 0, prefix = 0;
        if (!MemberFullText(method, full, sig, cls, prefix)) continue;
        std::string argText;
        std::vector<std::string> args;
        MakeGenericArgumentList(inst, argText, args);
        std::string ret, params;
        MakeParamTypeList(sig, ret, params, token, 0, &args);
        std::string name = full + (argText.empty() ? "" : "<" + argText + ">") + "(" + params + ")";
        CliMethodSpecNameMap[token] = name;
        uint32_t kind = 66;
        std::string attr;
        ZpSymNode def;
        if (FindNodeOfToken(method, def)) {
            const char* a = m_pAttrMap ? m_pAttrMap->IdToStr(def.attrId) : nullptr;
            attr = std::string(a ? a : "") + " instans";
            kind = InstanceKind(def.kind);
            CliInstansGenericMMap[token] = method;
        }
        ZpSymNode node;
        MakeSymNode(node, token, kind, attr, name, ret, prefix, 0, 0);
        CliParentMap[token] = cls;
        AddClassMember(cls, token);
    }
}

bool CLI::MakePropertyType(uint32_t sigOffset, std::string& type, std::vector<std::string>* cls) {
    const uint8_t *p, *end;
    if (!Blob(*this, sigOffset, p, end) || !(*p & 0x08)) return false;
    ++p;
    uint32_t count = 0;
    if (!ReadCompressedUnsigned(p, end, count)) return false;
    if (!MakeReturnTypeText(p, end, type, cls, nullptr)) return false;
    const uint8_t* last = nullptr;
    for (uint32_t i = 0; i < count && p < end && p != last; ++i) {
        last = p;
        std::string unused;
        uint32_t tok = 0;
        if (*p == 0x16 || *p == 0x10) ++p;
        if (p < end) AppendTypeSigText(p, end, tok, unused, cls, nullptr);
    }
    return true;
}

void CLI::MakePropertyNodes(uint32_t classToken, uint32_t first, uint32_t count) {
    Property_Rec* pr = m_pPropertyRec.get();
    if (!pr) return;
    std::string cls = ClassText(classToken);
    std::vector<std::string> classNames;
    GenericParamNames(classToken, classNames);
    for (uint64_t r = first; r < uint64_t{first} + count; ++r) {
        uint32_t row = static_cast<uint32_t>(r);
        // Rows past the table (inconsistent map tables) make no node.
        if (row == 0 || row > pr->m_nRows) continue;
        uint32_t token = pr->RowToken(row);
        std::string attr;
        AccessorModifierText(token, attr);
        if (!pr->Read(row)) continue;
        GetPropertyAttrText(pr->PropFlags, attr);
        std::string name = String(pr->Name);
        uint32_t sig = pr->Type;
        std::string type;
        MakePropertyType(sig, type, &classNames);
        ZpSymNode node;
        MakeSymNode(node, token, 70, attr, cls + "::" + name, type, static_cast<uint32_t>(cls.size() + 2), 0, 0);
        CliParentMap[token] = classToken;
        AddClassMember(classToken, token);
    }
}

void CLI::MakeEventNodes(uint32_t classToken, uint32_t first, uint32_t count) {
    Event_Rec* er = m_pEventRec.get();
    if (!er) return;
    std::string cls = ClassText(classToken);
    for (uint64_t r = first; r < uint64_t{first} + count; ++r) {
        uint32_t row = static_cast<uint32_t>(r);
        // Rows past the table (inconsistent map tables) make no node.
        if (row == 0 || row > er->m_nRows) continue;
        uint32_t token = er->RowToken(row);
        std::string attr;
        AccessorModifierText(token, attr);
        if (!er->Read(row)) continue;
        if (er->EventFlags & 0x200) attr += "(special name) ";
        if (er->EventFlags & 0x400) attr += "(RT special name) ";
        std::string name = String(er->Name);
        uint32_t eventType = er->EventType.GetToken();
        std::string type = ClassText(eventType);
        ZpSymNode node;
        MakeSymNode(node, token, 71, attr, cls + "::" + name, type, static_cast<uint32_t>(cls.size() + 2), 0, 0);
        CliParentMap[token] = classToken;
        AddClassMember(classToken, token);
    }
}

void CLI::MakePropertyAndEventNodes() {
    auto walk = [this](MTDTableRecBase* map, uint32_t table, auto listOf, auto make) {
        if (!map) return;
        uint32_t rows = RowCount(table);
        for (uint32_t i = 1; i <= map->m_nRows; ++i) {
            if (!map->Read(i)) continue;
            uint32_t parent = 0, first = listOf(parent);
            uint32_t count = 0;
            if (i < map->m_nRows) {
                map->Read(i + 1);
                uint32_t dummy, next = listOf(dummy);
                count = first < next ? next - first : 0;
                map->Read(i);
                listOf(parent);
            } else {
                count = first > rows ? 0 : rows - first + 1;
            }
            if (count) make(parent, first, count);
        }
    };
    WriteLog("[SYM] CLI::MakePropertyNodes");
    PropertyMap_Rec* pm = m_pPropertyMapRec.get();
    walk(
        pm, kProperty,
        [pm](uint32_t& parent) {
            parent = pm->Parent.GetToken();
            return pm->PropertyList.m_Value & 0xFFFFFF;
        },
        [this](uint32_t parent, uint32_t first, uint32_t count) { MakePropertyNodes(parent, first, count); });
    WriteLog("[SYM] CLI::MakeEventNodes");
    EventMap_Rec* em = m_pEventMapRec.get();
    walk(
        em, kEvent,
        [em](uint32_t& parent) {
            parent = em->Parent.GetToken();
            return em->EventList.m_Value & 0xFFFFFF;
        },
        [this](uint32_t parent, uint32_t first, uint32_t count) { MakeEventNodes(parent, first, count); });
}

uint32_t CLI::CheckInstanceTokenForGeneric(uint32_t& type, uint32_t& nameOffset, uint32_t& sigOffset) {
    auto it = m_GenericClassIndex.find(type);
    if (it == m_GenericClassIndex.end()) {
        if (Traced()) std::printf(" CheckInstanceTokenForGeneric 3 classtoken=%lx\n", static_cast<unsigned long>(type));
        return 0;
    }
    uint32_t org = CliInstansGenericClassMap[it->second].generic;
    if (Traced())
        std::printf(" CheckInstanceTokenForGeneric 1 classtoken=%lx, uOrgClass=%lx\n", static_cast<unsigned long>(type),
                    static_cast<unsigned long>(org));
    auto members = CliClassMemberMap.find(org);
    if (members != CliClassMemberMap.end()) {
        for (uint32_t token : members->second) {
            uint32_t row = token & 0xFFFFFF;
            bool hit = false;
            if ((token >> 24) == kField && m_pFieldRec && m_pFieldRec->Read(row))
                hit = m_pFieldRec->Name == nameOffset && m_pFieldRec->Signature == sigOffset;
            else if ((token >> 24) == kMethod && m_pMethodRec && m_pMethodRec->Read(row))
                hit = m_pMethodRec->Name == nameOffset && m_pMethodRec->Signature == sigOffset;
            if (!hit) continue;
            auto parent = CliParentMap.find(token);
            if (parent == CliParentMap.end() || parent->second != org) continue;
            if (Traced())
                std::printf(" CheckInstanceTokenForGeneric HIT classtoken=%lx uOrgClass=%lx uName=%lx signature=%lx\n",
                            static_cast<unsigned long>(type), static_cast<unsigned long>(org),
                            static_cast<unsigned long>(nameOffset), static_cast<unsigned long>(sigOffset));
            return token;
        }
    }
    if (Traced())
        std::printf(" CheckInstanceTokenForGeneric 2 classtoken=%lx uName=%lx signature=%lx\n",
                    static_cast<unsigned long>(type), static_cast<unsigned long>(nameOffset),
                    static_cast<unsigned long>(sigOffset));
    return 0;
}

uint32_t CLI::GetSelfInstantiatedClass(uint32_t type) const {
    auto it = m_GenericClassIndex.find(type);
    if (it == m_GenericClassIndex.end()) return 0;
    const GenericClassInstance& e = CliInstansGenericClassMap[it->second];
    return e.existing ? e.generic : 0;
}

bool CLI::IsMemberOfGenericInstance(uint32_t member) const {
    auto it = CliParentMap.find(member);
    return it != CliParentMap.end() && GetSelfInstantiatedClass(it->second) != 0;
}

}  // namespace CSharp
