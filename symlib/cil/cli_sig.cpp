#include "cil/cli_sig.h"

#include "platform/archive.h"
#include "cil/cli_image.h"
#include "cil/cli_tables.h"
#include "zp_kind.h"

#include <cstdio>

namespace CSharp {

using platform::ByteCursor;

namespace {

// Nests deeper than this are refused: crafted blobs would otherwise
// exhaust the stack.
constexpr int kMaxSigDepth = 64;
constexpr uint32_t kMaxArrayRank = 255;

struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    bool TooDeep() const { return depth > kMaxSigDepth; }
};

}  // namespace

bool ReadCompressedUnsigned(const uint8_t*& p, const uint8_t* end, uint32_t& value) {
    if (!p || p >= end) return false;
    ByteCursor c(p, static_cast<size_t>(end - p));
    uint8_t lead = c.U8();
    if ((lead & 0x80) == 0) value = lead;
    else if ((lead & 0xC0) == 0x80) value = ((lead & 0x3Fu) << 8) | c.U8();
    else {
        value = (lead & 0x1Fu) << 24;
        value |= static_cast<uint32_t>(c.U8()) << 16;
        value |= c.U16(true);
    }
    if (!c) return false;
    p += c.offset();
    return true;
}

bool ReadCompressedSigned(const uint8_t*& p, const uint8_t* end, int32_t& value) {
    const uint8_t* start = p;
    uint32_t raw;
    if (!ReadCompressedUnsigned(p, end, raw)) return false;
    size_t used = static_cast<size_t>(p - start);
    bool negative = raw & 1;
    int32_t v = static_cast<int32_t>(raw >> 1);
    if (negative) v -= used == 1 ? 0x40 : used == 2 ? 0x2000 : 0x10000000;
    value = v;
    return true;
}

bool ReadTypeDefOrRefEncoded(const uint8_t*& p, const uint8_t* end, uint32_t& token) {
    uint32_t raw;
    if (!ReadCompressedUnsigned(p, end, raw)) return false;
    token = DecodeTypeDefOrRef(raw);
    return true;
}

const char* ElementTypeText(uint32_t code) {
    switch (code) {
    case 0x01: return "void";
    case 0x02: return "bool";
    case 0x03: return "char";
    case 0x04: return "sbyte";
    case 0x05: return "byte";
    case 0x06: return "short";
    case 0x07: return "unsigned short";
    case 0x08: return "int";
    case 0x09: return "uint";
    case 0x0A: return "long";
    case 0x0B: return "ulong";
    case 0x0C: return "float";
    case 0x0D: return "double";
    case 0x0E: return "string";
    case 0x16: return "ref";
    case 0x18: return "(native)int";
    case 0x19: return "(native)uint";
    case 0x1C: return "object";
    default: return nullptr;
    }
}

bool CLI::AppendTypeSigText(const uint8_t*& p, const uint8_t* end, uint32_t& typeToken, std::string& text,
                            std::vector<std::string>* classCtx, std::vector<std::string>* methodCtx) {
    if (m_SigDepth == 0) m_SigOverflow = false;
    DepthGuard guard(m_SigDepth);
    if (guard.TooDeep()) {
        m_SigOverflow = true;
        return false;
    }
    uint32_t code;
    if (!ReadCompressedUnsigned(p, end, code) || p > end) return false;
    if (const char* prim = ElementTypeText(code)) {
        text += prim;
        return true;
    }
    switch (code) {
    case 0x0F:  // PTR
    case 0x1D: {  // SZARRAY
        std::string inner;
        uint32_t tok = 0;
        if (!AppendTypeSigText(p, end, tok, inner, classCtx, methodCtx) || p > end) return false;
        text += inner;
        text += code == 0x0F ? "*" : "[]";
        return true;
    }
    case 0x11:  // VALUETYPE
    case 0x12: {  // CLASS
        uint32_t tok;
        if (!ReadTypeDefOrRefEncoded(p, end, tok)) return false;
        std::string name;
        if (!TypeNameOfToken(tok, name, nullptr)) return false;
        text += name;
        return true;
    }
    case 0x13:  // VAR
    case 0x1E: {  // MVAR
        uint32_t number;
        if (!ReadCompressedUnsigned(p, end, number)) return false;
        std::vector<std::string>* ctx = code == 0x13 ? classCtx : methodCtx;
        if (!ctx) return true;
        if (number < ctx->size()) {
            text += (*ctx)[number];
        } else if (number < 0x7FFF) {
            ctx->push_back((code == 0x13 ? "!" : "!!") + std::to_string(number));
            text += ctx->back();
        }
        return true;
    }
    case 0x14: {  // ARRAY
        std::string element;
        uint32_t tok = 0;
        if (!AppendTypeSigText(p, end, tok, element, nullptr, nullptr) || p > end) return false;
        uint32_t rank, numSizes, numLo;
        if (!ReadCompressedUnsigned(p, end, rank) || rank > kMaxArrayRank) return false;
        if (!ReadCompressedUnsigned(p, end, numSizes) || numSizes > kMaxArrayRank) return false;
        std::vector<uint32_t> sizes(numSizes);
        for (auto& s : sizes)
            if (!ReadCompressedUnsigned(p, end, s)) return false;
        if (!ReadCompressedUnsigned(p, end, numLo) || numLo > kMaxArrayRank) return false;
        std::vector<int32_t> lows(numLo);
        for (auto& l : lows)
            if (!ReadCompressedSigned(p, end, l)) return false;
        std::string dims = "[";
        for (uint32_t d = 0; d < rank; ++d) {
            if (d) dims += ",";
            if (d < lows.size()) {
                dims += std::to_string(lows[d]) + "...";
                if (d < sizes.size() && sizes[d] != 0) dims += std::to_string(int64_t{lows[d]} + sizes[d]);
            }
        }
        dims += "]";
        text += element + dims;
        return true;
    }
    case 0x15:  // GENERICINST
        return GenericInstanceText(p, end, typeToken, text, classCtx, methodCtx, false);
    default:
        // BYREF, function pointers, modifiers, SENTINEL, PINNED: nothing, operands left.
        return true;
    }
}

bool CLI::AppendCustomModText(const uint8_t*& p, const uint8_t* end, uint8_t& element, std::string& text) {
    if (!p || p >= end) return false;
    element = *p;
    if (element != 0x1F && element != 0x20) return false;
    ++p;
    uint32_t tok;
    if (!ReadTypeDefOrRefEncoded(p, end, tok)) return false;
    std::string name;
    if (!TypeNameOfToken(tok, name, nullptr)) return false;
    text += element == 0x1F ? "CMOD_REQD " : "CMOD_OPT ";
    text += name + " ";
    return true;
}

bool CLI::BlobItem(uint32_t offset, const uint8_t*& begin, const uint8_t*& end) const {
    std::string_view item;
    if (!GetBlob(offset, item)) return false;
    begin = reinterpret_cast<const uint8_t*>(item.data());
    end = begin + item.size();
    return true;
}

bool CLI::GetTypeSpecText(uint32_t offset, uint32_t& value, std::string& text, std::vector<std::string>* typeArgs) {
    const uint8_t *p, *end;
    if (!BlobItem(offset, p, end) || p >= end) return false;
    uint8_t code = *p;
    switch (code) {
    case 0x0F: case 0x14: case 0x1B: case 0x1D: {
        uint32_t tok = 0;
        if (!AppendTypeSigText(p, end, tok, text, nullptr, nullptr)) return false;
        value = code;
        return true;
    }
    case 0x13: case 0x1E: {
        uint32_t tok = 0;
        if (!AppendTypeSigText(p, end, tok, text, typeArgs, nullptr)) return false;
        value = code;
        return true;
    }
    case 0x15: {
        ++p;
        uint32_t tok = 0;
        bool ok = GenericInstanceText(p, end, tok, text, typeArgs, nullptr, true);
        value = tok;
        return ok;
    }
    default:
        return false;
    }
}

void AppendHexDump(uint32_t heapOffset, const uint8_t* bytes, uint32_t length, std::string& text) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "//%6lx,%x", static_cast<unsigned long>(heapOffset), length);
    text += buf;
    int digits = 0;
    for (uint32_t l = length; l; l >>= 4) ++digits;
    for (int i = digits; i < 3; ++i) text += " ";
    text += ":";
    uint32_t full = length / 16;
    for (uint32_t g = 0; g < full; ++g) {
        if (g) text += "//          :";
        for (uint32_t i = 0; i < 16; ++i) {
            std::snprintf(buf, sizeof buf, "%02x ", bytes[g * 16 + i]);
            text += buf;
            if (i == 7) text += " ";
        }
        text += "\n";
    }
    uint32_t rest = length % 16;
    if (rest) {
        if (full) text += "//          :";
        for (uint32_t i = 0; i < rest; ++i) {
            std::snprintf(buf, sizeof buf, "%02x ", bytes[full * 16 + i]);
            text += buf;
            if (i == 7) text += " ";
        }
    }
}

void CLI::GetTypeSpecDumpText(uint32_t offset, std::string& text) const {
    const uint8_t *p, *end;
    if (!BlobItem(offset, p, end) || p >= end) return;
    uint32_t length = static_cast<uint32_t>(end - p);
    uint8_t code = *p;
    const char* name = nullptr;
    switch (code) {
    case 0x0F: name = "ELEMENT_TYPE_PTR,"; break;
    case 0x13: name = "ELEMENT_TYPE_VAR,"; break;
    case 0x14: name = "ELEMENT_TYPE_ARRAY,"; break;
    case 0x1B: name = "ELEMENT_TYPE_FNPTR,"; break;
    case 0x1D: name = "ELEMENT_TYPE_SZARRAY,"; break;
    default: break;
    }
    if (name) {
        text = name;
        AppendHexDump(offset + 1, p + 1, length - 1, text);
        return;
    }
    if (code == 0x1E) {
        uint32_t l = length <= 0x7F ? 1 : length <= 0x7FFF ? 2 : 0;
        text = "ELEMENT_TYPE_MVAR,";
        AppendHexDump(offset + l + 1, p + 1, length - 1, text);
        return;
    }
    if (code != 0x15) return;
    const uint8_t* q = p + 1;
    std::string t = "ELEMENT_TYPE_GENERICINST,";
    uint8_t kind = q < end ? *q : 0;
    t += kind == 0x11 ? "ELEMENT_TYPE_VALUETYPE" : kind == 0x12 ? "ELEMENT_TYPE_CLASS" : "ELEMENT_TYPE_??";
    if (q < end) ++q;
    uint32_t tok = 0, count = 0;
    ReadTypeDefOrRefEncoded(q, end, tok);
    ReadCompressedUnsigned(q, end, count);
    char buf[64];
    std::snprintf(buf, sizeof buf, "=%08lx GenArgCount=%ld", static_cast<unsigned long>(tok), static_cast<long>(count));
    t += buf;
    uint32_t v;
    while (q < end && ReadCompressedUnsigned(q, end, v)) {
        std::snprintf(buf, sizeof buf, " %02x", v);
        t += buf;
    }
    text = t;
}

void CLI::MakeTypeRefKeywordMap() {
    TypeRef_Rec* tr = m_pTypeRefRec.get();
    if (!tr) return;
    for (uint32_t r = 1; r <= tr->m_nRows; ++r) {
        tr->Read(r);
        std::string name = String(tr->TypeName);
        std::string full = tr->TypeNamespace ? String(tr->TypeNamespace) + "." + name : name;
        std::string keyword = CliTypeKeyword(full);
        if (keyword != full) CliTypeRefKeywordMap[tr->RowToken(r)] = keyword;
    }
}

void CLI::MakeGenericParamTexts() {
    GenericParam_Rec* gp = m_pGenericParamRec.get();
    if (!gp) return;
    uint32_t owner = 0;
    std::string text;
    auto close = [&] {
        if (!owner) return;
        if (!text.empty() && text.back() == ',') text.pop_back();
        CliGenericParamTextMap[owner] = text + ">";
    };
    for (uint32_t r = 1; r <= gp->m_nRows; ++r) {
        gp->Read(r);
        uint32_t o = gp->Owner.GetToken();
        if (r == 1 || o != owner) {
            close();
            owner = o;
            text = "<";
            gp->m_OwnerFirstRowMap.emplace(o, r);
        }
        text += String(gp->Name) + ",";
    }
    close();
}

bool ConstantText(uint8_t type, const uint8_t* value, uint32_t length, bool valueInHeap, std::string& text) {
    if (type == 0x12) {
        text = "0";
        return true;
    }
    if (!valueInHeap || length == 0) return false;
    const char* name;
    int digits;
    switch (type) {
    case 0x03: name = "char"; digits = 2; break;
    case 0x04: name = "sbyte"; digits = 2; break;
    case 0x05: name = "byte"; digits = 2; break;
    case 0x06: name = "short"; digits = 4; break;
    case 0x07: name = "unsigned short"; digits = 4; break;
    case 0x08: name = "int"; digits = 8; break;
    case 0x09: name = "uint"; digits = 8; break;
    case 0x0A: name = "long"; digits = 16; break;
    case 0x0B: name = "ulong"; digits = 16; break;
    default: return false;
    }
    // The blob must hold the whole value.
    ByteCursor c(value, length);
    uint64_t v = c.UN(static_cast<unsigned>(digits / 2));
    if (!c) return false;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s,0x%0*llx", name, digits, static_cast<unsigned long long>(v));
    text = buf;
    return true;
}

void CLI::MakeConstantTexts() {
    Constant_Rec* cr = m_pConstantRec.get();
    if (!cr) return;
    for (uint32_t r = 1; r <= cr->m_nRows; ++r) {
        cr->Read(r);
        std::string_view blob;
        bool inHeap = GetBlob(cr->Value, blob);
        std::string text;
        if (ConstantText(cr->Type, reinterpret_cast<const uint8_t*>(blob.data()), static_cast<uint32_t>(blob.size()),
                         inHeap, text))
            CliConstantTextMap[cr->Parent.GetToken()] = text;
    }
}

void GetTypeAttrText(uint32_t flags, std::string& typeText, std::string& attrText) {
    typeText = (flags & 0x20) ? "interface" : "class";
    static const char* const kVisibility[8] = {"internal", "public", "public", "private",
                                               "protected", "internal", "private protected", "protected internal"};
    attrText = kVisibility[flags & 7];
    if (flags & 0x1000) attrText += " imported";
    if (flags & 0x80) attrText += " abstract";
    if (flags & 0x100) attrText += " sealed";
    if (flags & 0x400) attrText += " specialName";
    if (flags & 0x800) attrText += " RTspecial";
    if (flags & 0x2000) attrText += " serializable";
    if (flags & 0x200000) attrText += " forwarder";
    if ((flags & 0x18) == 0x08) attrText += " sequential";
    if ((flags & 0x18) == 0x10) attrText += " explicit";
    static const char* const kFormat[4] = {" ansi", " unicode", " autochar", " custom"};
    attrText += kFormat[(flags >> 16) & 3];
}

void GetFieldAttrText(uint16_t flags, std::string& text, bool* hasFieldRva) {
    static const char* const kAccess[8] = {"", "private ", "private protected ", "internal ", "protected ",
                                           "protected internal ", "public ", ""};
    text = kAccess[flags & 7];
    if (flags & 0x10) text += "static ";
    if (flags & 0x20) text += "initonly ";
    if (flags & 0x40) text += "(literal) ";
    if (flags & 0x80) text += "(not serialized) ";
    if (flags & 0x200) text += "specialname ";
    if (flags & 0x2000) text += "PInvokeImpl ";
    if (flags & 0x400) text += "RTspecialname ";
    if (flags & 0x1000) text += "marshal ";
    if (flags & 0x8000) text += "(has default) ";
    if (hasFieldRva) *hasFieldRva = (flags & 0x100) != 0;
}

void GetMethodAttrText(uint16_t flags, uint16_t impl, std::string& text) {
    static const char* const kAccess[8] = {"", "private", "private protected", "internal", "protected",
                                           "protected internal", "public", ""};
    text = kAccess[flags & 7];
    if (flags & 0x10) text += " static";
    if (flags & 0x400) text += " abstract";
    if (flags & 0x40) text += " virtual";
    if (flags & 0x20) text += " final";
    if (flags & 0x200) text += " strict";
    if (flags & 0x800) text += " specialname";
    if (flags & 0x2000) text += " pInvokeImpl ";
    if (flags & 0x08) text += " unmanagedExport";
    if (flags & 0x1000) text += " RTspecial";
    if (flags & 0x4000) text += " security";
    if (flags & 0x8000) text += " requireSecObject";
    static const char* const kCode[4] = {" cil", " native", " OPIL", " runtime"};
    text += kCode[impl & 3];
    text += (impl & 0x04) ? " unmanaged" : " managed";
    if (impl & 0x10) text += " forwardref";
    if (impl & 0x1000) text += " InternalCall";
    if (impl & 0x20) text += " synchronized";
    if (impl & 0x08) text += " NoInlining";
    if (impl == 0xFFFF) text += " MaxMethodImplVal";
    if (impl & 0x40) text += " NoOptimization";
}

void GetParamAttrText(uint16_t flags, std::string& text) {
    text.clear();
    if ((flags & 3) == 3) text += "[in,out] ";
    else if (flags & 0x01) text += "[in] ";
    else if (flags & 0x02) text += "[out] ";
    if (flags & 0x10) text += "optional ";
    if (flags & 0x1000) text += "(has default) ";
    if (flags & 0x2000) text += "(has FieldMarshal) ";
    if ((flags & 0xCFE0) == 0xCFE0) text += "(unused) ";
}

void GetPropertyAttrText(uint16_t flags, std::string& text) {
    if (flags & 0x200) text += "(special name) ";
    if (flags & 0x400) text += "(RT special name) ";
    if (flags & 0x1000) text += "(has default) ";
    if ((flags & 0xE9FF) == 0xE9FF) text += "(unused) ";
}

}  // namespace CSharp
