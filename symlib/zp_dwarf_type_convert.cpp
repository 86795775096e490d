// Type texts, sizes, attribute texts and entry names of DWARF entries.
#include "zp_dwarf_type_convert.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "zp_dwarf_die_util.h"
#include "zp_elf_dwarf.h"
#include "zp_error.h"
#include "zp_kind.h"

using namespace zpdw;

namespace {

// Plain substring test, not a whole-word one: "long long unsigned int" holds both "long long" and
// "long". Callers must therefore ask for the longer word first. A null name holds nothing.
bool Holds(const char* name, const char* word) {
    const size_t n = std::strlen(word);
    return name && std::strlen(name) >= n && std::strstr(name, word) != nullptr;
}

void TrimRight(std::string& s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
}

}  // namespace

// ---- pure rules ----

std::string ZpBaseTypeText(int64_t encoding, const char* name, uint64_t size, bool plainCharSigned) {
    // From here on a missing name is an empty text, so the name tests below simply fail and each
    // encoding falls through to its default.
    const char* n = name ? name : "";
    switch (encoding) {
    // MakeBaseTypeText passes -1 when the entry has no encoding attribute; the empty text then
    // lets the type walks write "void" if no name was found either.
    case -1:
        return "";
    case 0:
        return "void";
    case 2:
        return "bool";
    // The name refines the encoding, and the order of the tests is part of the rule: "long double"
    // has to meet "long" before "double", or it would come out as "double". A name with none of
    // these words is kept as it is.
    case 4:
        if (Holds(n, "harf") || Holds(n, "short")) return "harf float";
        if (Holds(n, "long long")) return "long long double";
        if (Holds(n, "long")) return "long double";
        if (Holds(n, "double")) return "double";
        if (!*n) return "float";
        return n;
    case 5:
        if (Holds(n, "short")) return "short";
        // Has to stand before the "long" test, which the same names would pass as well. "long long
        // int" gives "long long", "long int" gives "long", and "int" falls through to "int".
        if (Holds(n, "long long")) return "long long";
        if (Holds(n, "long")) return "long";
        if (Holds(n, "char")) return size == 2 ? "wchar_t" : "char";
        return "int";
    case 6:
        // The name is not looked at for this encoding: two bytes make a wide character, and
        // otherwise the signedness of plain char decides whether "signed" has to be spelled out.
        if (size == 2) return "wchar_t";
        return plainCharSigned ? "char" : "signed char";
    case 7:
        if (Holds(n, "short")) return "unsigned short";
        if (Holds(n, "long long")) return "unsigned long long";
        if (Holds(n, "long")) return "unsigned long";
        if (Holds(n, "char")) return size == 2 ? "wchar_t" : "unsigned char";
        if (Holds(n, "size")) return "t_size";
        return "unsigned int";
    case 8:
        if (size == 2) return "wchar_t";
        return plainCharSigned ? "char" : "unsigned char";
    case 16:
        // A named type of this encoding keeps its own name, such as "char16_t"; only an unnamed
        // one becomes "char".
        return *n ? n : "char";
    default:
        return n;
    }
}

// Joins words with a bare comma, so "static" followed by "public" gives "static,public". A null or
// empty word adds nothing, not even the comma, which lets callers pass optional parts unchecked.
void ZpAppendWord(std::string& text, const char* word) {
    if (!word || !*word) return;
    if (!text.empty()) text += ",";
    text += word;
}

void ZpAppendInlineText(uint32_t kind, std::string& text) {
    static const char* const kWords[] = {nullptr, "inlined", "declared-no-inlined", "declared-inlined"};
    // Kinds outside 1 to 3 leave the text as it is; this also keeps the null entry at index 0 from
    // being used.
    if (kind >= 1 && kind <= 3) ZpAppendWord(text, kWords[kind]);
}

// Works on a copy, since the position may be shifted before it is written. Targets without
// offsetTargets get the bit offset alone, as given, and no byte offset.
void ZpAppendMemberLocationText(const ZpMemberPosition& given, bool offsetTargets, std::string& text) {
    ZpMemberPosition pos = given;
    // Brings a negative bit offset into range by moving 16 bits at a time into the byte offset, so
    // the position stays the same. With offset 4 and bit offset -20, two rounds give offset 8 and
    // bit offset 12, written as "+8,b12".
    if (offsetTargets && pos.hasBitOffset)
        while (pos.bitOffset < 0) {
            pos.bitOffset += 16;
            pos.offset += 2;
        }
    // The longest text, a bit offset of 20 characters with a byte size of 20 digits, needs 48
    // characters and the closing zero.
    char buf[64];
    if (offsetTargets && pos.hasOffset) {
        std::snprintf(buf, sizeof buf, "+%" PRId64, pos.offset);
        ZpAppendWord(text, buf);
    }
    if (pos.hasBitOffset) {
        if (offsetTargets && pos.hasByteSize)
            std::snprintf(buf, sizeof buf, "b%" PRId64 "(%" PRIu64 " byte)", pos.bitOffset, pos.byteSize);
        else
            std::snprintf(buf, sizeof buf, "b%" PRId64, pos.bitOffset);
        ZpAppendWord(text, buf);
    }
}

std::string ZpDefaultValueText(uint32_t form, uint64_t value, uint32_t addressSize) {
    char buf[64];
    // An address is written in hexadecimal; with a four-byte address size only its low 32 bits are
    // shown.
    if (form == FORM_addr) {
        if (addressSize == 4)
            std::snprintf(buf, sizeof buf, "0x%" PRIx32, static_cast<uint32_t>(value));
        else
            std::snprintf(buf, sizeof buf, "0x%" PRIx64, value);
    } else if (form == FORM_data8) {
        // Only this form prints all 64 bits in decimal. The remaining forms print the low 32 bits
        // as an unsigned number.
        std::snprintf(buf, sizeof buf, "%" PRIu64, value);
    } else {
        std::snprintf(buf, sizeof buf, "%" PRIu32, static_cast<uint32_t>(value));
    }
    return std::string("default value=") + buf;
}

// ---- type walks ----

bool CZpElfDwarf::MakeTypeText(uint32_t offset, std::string& text, std::string& qualifiers, uint64_t& size) {
    // Offset 0 means there is no type; it goes straight to ComposeTypeText, which empties the
    // results and returns false, so it is never kept.
    if (offset == 0 || !m_dsym.keepTypeTexts) return ComposeTypeText(offset, text, qualifiers, size);
    const EntryReadLock hold(*this);
    // Both settings change the text: the signedness picks the char names, the language the naming
    // rules. They are packed into one number to compare; language 3 with signed char gives 7, with
    // unsigned char 6.
    const uint32_t rules = (static_cast<uint32_t>(m_dsym.language) << 1) | (m_signedChar ? 1u : 0u);
    auto it = m_dsym.typeTexts.find(offset);
    if (it != m_dsym.typeTexts.end() && it->second.rules == rules) {
        text = it->second.text;
        qualifiers = it->second.qualifiers;
        size = it->second.size;
        return true;
    }
    // Made once: the names a text adds to the pools are there after the
    // first time, so a kept text leaves the pools as a remade one would.
    const bool made = ComposeTypeText(offset, text, qualifiers, size);
    // Replaces an entry made under other rules as a whole. The new entry starts with type id 0, so
    // TypeIdOfTypeText asks for the id of the new text instead of using the old one.
    if (made) m_dsym.typeTexts.insert_or_assign(offset, ZpDwarfSymState::TypeText{text, qualifiers, size, rules});
    return made;
}

// Follows the type links from the outermost entry inwards. T is the text so far, and each inner
// piece goes in front of it: pointer, const, char grows "*", " const*", "char const*". Q becomes
// non-empty once a typedef or aggregate name settles the text; later entries can then only supply
// the size. M is the element count by which the first size met is multiplied.
bool CZpElfDwarf::ComposeTypeText(uint32_t offset, std::string& text, std::string& qualifiers, uint64_t& size) {
    text.clear();
    qualifiers.clear();
    size = 0;
    if (offset == 0) return false;
    std::string T, Q, B;
    bool sizeSet = false, arrayMet = false;
    int pointer = 0;  // 0 none, 1 pointer, 2 reference
    int32_t M = 1;
    ChainGuard guard;
    die_info d;
    // Every piece passes through here or a like test of Q, so entries behind a settled name cannot
    // change the text.
    auto insert = [&](const std::string& piece) {
        if (Q.empty()) T = piece + T;
    };
    uint32_t cur = offset;
    bool finished = false;
    // A repeated or unreadable entry ends the walk; the text gathered up to there is still
    // finished and returned below.
    while (!finished && guard.Enter(cur) && ReadDie(d, cur) && d.abbrev != 0) {
        switch (d.tag) {
        case TAG_array: {
            // Array brackets bind tighter than the pointer, so the part so far needs parentheses:
            // pointer, array of 4, int gives "int(*)[4]".
            if (Q.empty() && pointer) T = "(" + T + ")";
            if (!arrayMet) M = 1;
            std::string D;
            MakeArrayDimText(d, D, M);
            if (Q.empty()) T += D;
            arrayMet = true;
            break;
        }
        case TAG_class:
        case TAG_structure:
        case TAG_union:
        case TAG_enumeration: {
            // The size is taken before Q is checked, because behind a typedef this entry is
            // reached for its size alone. Only the first size counts: a pointer met earlier has
            // already fixed it.
            if (!sizeSet) {
                size = static_cast<uint64_t>(M) * Const(dwarf_attr(d, AT_byte_size));
                sizeSet = true;
            }
            // The text was settled by a typedef, so its name stands and the aggregate's own name
            // or body is not written.
            if (!Q.empty()) {
                finished = true;
                break;
            }
            MakeAggregateTypeText(d, Q, false);
            // With no name to show, the members themselves identify the type, as in "struct {int
            // a;}".
            if (!Has(d, AT_name) && !Has(d, AT_specification)) MakeAnonymousBodyText(d, Q);
            T = Q + T;
            break;
        }
        case TAG_pointer:
            insert("*");
            // Fixing the size here keeps the size of the pointed-to type out of it. An array of 3
            // pointers of 4 bytes has M = 3 and gets size 12.
            if (!sizeSet) {
                size = static_cast<uint64_t>(M) * AT_address_class_ToPointerSize(d);
                sizeSet = true;
            }
            pointer = 1;
            break;
        case TAG_reference:
            // Unlike a pointer, a reference sets no size, so the size of the referred type is
            // used, as sizeof does in C++.
            insert("&");
            pointer = 2;
            break;
        case TAG_subroutine_type:
            // The return type follows through the type link and lands in front: a pointer to a
            // function returning int gives "int(*)()". Without a return type the "void" added at
            // the end takes its place.
            if (Q.empty()) T = "(" + T + ")()";
            break;
        case TAG_typedef:
            // The typedef name ends the text, but the walk goes on to find a size. An unnamed
            // typedef is passed through as if it were not there.
            if (Q.empty())
                if (const char* n = Text(d, AT_name); n && *n) {
                    insert(n);
                    Q = T;
                }
            break;
        case TAG_ptr_to_member:
            // The member pointer adds nothing to the text. With m_renesas set it counts 12 bytes
            // per element; otherwise the size is left for an entry further along the chain.
            if (m_renesas && !sizeSet) {
                size = 12ull * static_cast<uint64_t>(M);
                sizeSet = true;
            }
            break;
        case TAG_base_type: {
            uint64_t bs = 0;
            MakeBaseTypeText(d, B, bs);
            if (!sizeSet) {
                size = static_cast<uint64_t>(M) * bs;
                sizeSet = true;
            }
            if (!Q.empty()) {
                finished = true;
                break;
            }
            insert(B);
            break;
        }
        case TAG_const:
            // The leading space separates it from whatever comes in front later: const, pointer,
            // char gives "char* const", while pointer, const, char gives "char const*".
            insert(" const");
            break;
        case TAG_friend:
            // This word and those below go to the separate qualifiers, not into the text, wherever
            // they stand in the chain. SetNodeTypeInfo hands them on as the start of the attribute
            // text.
            ZpAppendWord(qualifiers, "friend");
            break;
        case TAG_packed:
            ZpAppendWord(qualifiers, "packed");
            break;
        case TAG_volatile:
            ZpAppendWord(qualifiers, "volatile");
            break;
        case TAG_restrict:
            ZpAppendWord(qualifiers, "restrict");
            break;
        default:
            break;
        }
        // The breaks above only leave the switch; this one leaves the loop before another link is
        // followed.
        if (finished) break;
        const uint32_t next = Ref(d, AT_type);
        if (next == 0 || next == cur) break;
        cur = next;
    }
    // A chain that ends without a base type or name stands for void: a pointer entry without a
    // type link gives "void*".
    if (B.empty() && Q.empty()) insert("void");
    TrimRight(T);
    text = T;
    return true;
}

// The same walk as ComposeTypeText without size and qualifiers, for template arguments and member
// declarations. Named aggregates are written without their keyword here, so "S" stands where the
// other walk writes "struct S". Changes to how pieces are joined usually concern both walks.
bool CZpElfDwarf::MakePlainTypeText(uint32_t offset, std::string& text) {
    text.clear();
    if (offset == 0) return false;
    std::string T, Q, B;
    bool arrayMet = false;
    uint32_t last = 0;  // the latest of pointer, reference, const and array
    int32_t M = 1;
    ChainGuard guard;
    die_info d;
    auto insert = [&](const std::string& piece) {
        if (Q.empty()) T = piece + T;
    };
    uint32_t cur = offset;
    bool finished = false;
    while (!finished && guard.Enter(cur) && ReadDie(d, cur) && d.abbrev != 0) {
        switch (d.tag) {
        case TAG_array: {
            // Looks only at the latest part, so a second array directly below the first gets no
            // parentheses: pointer, array of 2, array of 3, int gives "int(*)[2][3]".
            if (Q.empty() && (last == TAG_pointer || last == TAG_reference)) T = "(" + T + ")";
            if (!arrayMet) M = 1;
            std::string D;
            MakeArrayDimText(d, D, M);
            if (Q.empty()) T += D;
            arrayMet = true;
            last = TAG_array;
            break;
        }
        case TAG_class:
        case TAG_structure:
        case TAG_union:
        case TAG_enumeration: {
            if (!Q.empty()) {
                finished = true;
                break;
            }
            // An entry that completes a declaration has no name of its own but reaches one through
            // its specification, so it counts as named and gets no body.
            const bool named = Has(d, AT_name) || Has(d, AT_specification);
            MakeAggregateTypeText(d, Q, named);
            if (!named) MakeAnonymousBodyText(d, Q);
            T = Q + T;
            break;
        }
        case TAG_pointer:
            insert("*");
            last = TAG_pointer;
            break;
        case TAG_reference:
            insert("&");
            last = TAG_reference;
            break;
        case TAG_subroutine_type:
            if (Q.empty()) T = "(" + T + ")()";
            break;
        case TAG_typedef:
            if (Q.empty())
                if (const char* n = Text(d, AT_name); n && *n) {
                    insert(n);
                    // Setting Q also keeps the body of an unnamed structure behind the typedef
                    // from being written, which ends the text when such a structure has members
                    // pointing to its own typedef.
                    Q = T;
                }
            break;
        case TAG_base_type: {
            uint64_t bs = 0;
            MakeBaseTypeText(d, B, bs);
            if (!Q.empty()) {
                finished = true;
                break;
            }
            insert(B);
            break;
        }
        case TAG_const:
            insert(" const");
            last = TAG_const;
            break;
        default:
            break;
        }
        if (finished) break;
        const uint32_t next = Ref(d, AT_type);
        if (next == 0 || next == cur) break;
        cur = next;
    }
    if (B.empty() && Q.empty()) insert("void");
    TrimRight(T);
    text = T;
    return true;
}

// Takes the most specific source first: the pointer's own byte size, then its address class, then
// the address size of the unit.
uint64_t CZpElfDwarf::AT_address_class_ToPointerSize(const die_info& die) {
    if (const attribute* bs = dwarf_attr(die, AT_byte_size)) return static_cast<uint32_t>(Const(bs));
    if (const attribute* ac = dwarf_attr(die, AT_address_class)) {
        // Address classes are turned into sizes for the RL78 only; for another machine the result
        // is 0. The class numbers mean different things to the Renesas and IAR toolchains, hence a
        // rule for each, and a class from any other toolchain raises an error.
        if (m_hdr.machine != kZpEmRl78) return 0;
        const uint64_t cls = Const(ac);
        if (m_renesas) return cls == 3 ? 4 : 2;
        if (m_iar) return (cls == 2 || cls == 10) ? 2 : 4;
        ZP_SYM_RAISE(-2983);
    }
    ZpCompUnitInf* unit = FindUnitOfOffset(die.offset);
    // If no unit covers the entry, the reader's own address size is used.
    return unit ? unit->addrSize : m_cuAddrSize;
}

// Writes one bracket per known dimension and multiplies the element count along the way. For int
// a[2][3] the text is "[2][3]" and the multiplier goes from 1 to 2 to 6, so 4-byte elements give
// 24 bytes. Without children the text is "[]" and the multiplier stays.
void CZpElfDwarf::MakeArrayDimText(const die_info& die, std::string& text, int32_t& multiplier) {
    if (!die.has_children) {
        text = "[]";
        return;
    }
    std::string dims;
    uint32_t off = die.next_offset;
    die_info c;
    while (ReadDie(c, off) && c.abbrev != 0) {
        if (c.tag == TAG_subrange) {
            uint32_t n = 0;
            if (const attribute* ub = dwarf_attr(c, AT_upper_bound)) {
                // The bound is the last index, so 3 means four elements. Only constant forms
                // count; a bound given by an expression or a reference leaves n at 0. A bound of
                // 0xFFFFFFFF wraps to 0 as well, and such a dimension is left out.
                if (IsConstForm(Form(ub))) n = static_cast<uint32_t>(Const(ub)) + 1;
            } else if (const attribute* cnt = dwarf_attr(c, AT_count)) {
                if (IsConstForm(Form(cnt))) n = static_cast<uint32_t>(Const(cnt));
            }
            if (n) {
                dims += "[" + std::to_string(n) + "]";
                // Multiplied as unsigned numbers, so a product too large for 32 bits wraps instead
                // of being undefined.
                multiplier = static_cast<int32_t>(static_cast<uint32_t>(multiplier) * n);
            }
        }
        // Steps to the next sibling; an entry with children has to be skipped as a whole, or its
        // children would be taken for dimensions.
        off = c.has_children ? SkipDie(c) : c.next_offset;
    }
    text = dims;
}

void CZpElfDwarf::MakeBaseTypeText(const die_info& die, std::string& text, uint64_t& size) {
    // Read before the text is made, because the size is what tells wchar_t from the one-byte
    // character types.
    size = Const(dwarf_attr(die, AT_byte_size));
    const attribute* enc = dwarf_attr(die, AT_encoding);
    text = ZpBaseTypeText(enc ? static_cast<int64_t>(Const(enc)) : -1, Text(die, AT_name), size, m_signedChar);
}

// Writes the keyword if wanted, then the full name from the scope table, or else the entry's own
// name with its template arguments.
void CZpElfDwarf::MakeAggregateTypeText(const die_info& die, std::string& text, bool withoutKeyword) {
    text.clear();
    if (!withoutKeyword) {
        switch (die.tag) {
        case TAG_class:
            text = m_tasking ? "[class or struct] " : "class ";
            break;
        case TAG_structure:
            text = m_tasking ? "[class or struct] " : "struct ";
            break;
        case TAG_enumeration:
            text = "enum ";
            break;
        case TAG_union:
            text = "union ";
            break;
        default:
            break;
        }
    }
    std::string scope;
    uint32_t start = 0;
    // The table may answer with a scope that merely contains this entry. Only one that starts at
    // this very offset names the type itself.
    if (m_dsym.scopes && m_dsym.scopes->GetScopeName(die.offset, scope, start) && start == die.offset) {
        text += scope;
        return;
    }
    std::string name;
    if (GetEntryName(die, name)) text += name;
    // GetEntryName may have added the arguments already, and then the text ends in ">". Without
    // this test they would appear twice.
    if (!name.empty() && !EndsWith(text, ">") && die.has_children) {
        std::string args;
        uint32_t off = die.next_offset;
        die_info c;
        bool any = false;
        // Stops at the first child that is not a type parameter, so only parameters at the head of
        // the children are listed.
        while (ReadDie(c, off) && c.abbrev != 0 && c.tag == TAG_template_type_param) {
            if (!IsArtificialDie(c, false)) {
                std::string t;
                MakePlainTypeText(Ref(c, AT_type), t);
                args += (any ? ", " : "") + t;
                any = true;
            }
            off = c.has_children ? SkipDie(c) : c.next_offset;
        }
        if (any) text += "<" + args + ">";
    }
}

// Appends the members or enumerators in braces, giving texts such as "{int a;char b:3;}" or
// "{A=0,B=1}". Other children, such as nested types, are stepped over. An unnamed structure inside
// comes back here through MakeMemberDeclText.
uint32_t CZpElfDwarf::MakeAnonymousBodyText(const die_info& die, std::string& text) {
    if (!die.has_children) return die.next_offset;
    text += "{";
    uint32_t off = die.next_offset;
    die_info c;
    bool firstEnumerator = true;
    while (ReadDie(c, off) && c.abbrev != 0) {
        if (c.tag == TAG_member) {
            std::string m;
            MakeMemberDeclText(c, m);
            // An empty text stands for a member that is not to be shown, so no lone semicolon is
            // written for it.
            if (!m.empty()) text += m + ";";
        } else if (c.tag == TAG_enumerator) {
            std::string e;
            MakeEnumeratorText(c, e);
            if (!firstEnumerator) text += ",";
            text += e;
            firstEnumerator = false;
        }
        off = c.has_children ? SkipDie(c) : c.next_offset;
    }
    text += "}";
    // off is at the null entry closing the children (or past the section).
    return (ReadDie(c, off) && c.abbrev == 0) ? c.next_offset : off;
}

void CZpElfDwarf::MakeMemberDeclText(const die_info& die, std::string& text) {
    text.clear();
    // Members made by the compiler are left out; the caller recognises them by the empty text.
    if (IsArtificialDie(die, false)) return;
    const char* name = Text(die, AT_name);
    const uint32_t type = Ref(die, AT_type);
    // An unnamed structure or union member is written with its whole body. An unnamed member of
    // any other type gives an empty text.
    if (!name && type) {
        die_info t;
        if (ReadDie(t, type) && IsClassLikeTag(t.tag)) {
            MakeAggregateTypeText(t, text, false);
            MakeAnonymousBodyText(t, text);
        }
        return;
    }
    MakePlainTypeText(type, text);
    text += " ";
    text += name ? name : "";
    // Adds the width of a bit-field, as in "int flags:3".
    if (const attribute* bits = dwarf_attr(die, AT_bit_size)) text += ":" + std::to_string(Const(bits));
}

void CZpElfDwarf::MakeEnumeratorText(const die_info& die, std::string& text) {
    text.clear();
    if (IsArtificialDie(die, false)) return;
    const char* name = Text(die, AT_name);
    text = name ? name : "";
    if (const attribute* v = dwarf_attr(die, AT_const_value)) {
        text += "=";
        // Only the signed form is printed with a sign, so a stored -1 gives "=-1"; the other forms
        // are printed as unsigned.
        text += Form(v) == FORM_sdata ? std::to_string(static_cast<int64_t>(v->value)) : std::to_string(Const(v));
    }
}

bool CZpElfDwarf::StripLengthPrefix(const attribute* attr, std::string& text) {
    return ZpSkipLengthPrefix(Text(attr), text);
}

// Lists type and value parameters alike by their type, joined as in "<char, int>". The list ends
// at the first other child, and without any typed parameter the result is false with an empty
// text.
bool CZpElfDwarf::MakeTemplateArgsText(const die_info& die, std::string& text) {
    text.clear();
    if (!die.has_children) return false;
    std::string args;
    bool any = false;
    uint32_t off = die.next_offset;
    die_info c;
    while (ReadDie(c, off) && c.abbrev != 0 &&
           (c.tag == TAG_template_type_param || c.tag == TAG_template_value_param)) {
        if (Has(c, AT_type)) {
            std::string t;
            MakePlainTypeText(Ref(c, AT_type), t);
            args += (any ? ", " : "") + t;
            any = true;
        }
        off = c.has_children ? SkipDie(c) : c.next_offset;
    }
    if (!any) return false;
    text = "<" + args + ">";
    return true;
}

// Looks for a name at the entry and then along its specification links. At each entry a linkage
// name comes first, then the plain name. False goes with an empty name.
bool CZpElfDwarf::GetEntryName(const die_info& given, std::string& name) {
    name.clear();
    ChainGuard guard;
    die_info link;
    const die_info* at = &given;
    for (;;) {
        // Bound anew in each round, because ReadLink moves at along to the entry the specification
        // refers to.
        const die_info& die = *at;
        if (!guard.Enter(die.offset)) return false;
        const char* linkage = Text(die, AT_linkage_name);
        if (!linkage && !m_ghs) linkage = Text(die, AT_MIPS_linkage_name);
        if (linkage) {
            // A linkage name that starts with a number is not demangled: "3foo" gives "foo"
            // directly.
            if (ZpSkipLengthPrefix(linkage, name)) return !name.empty();
            const uint64_t id = DemangleDieName(die, linkage);
            if (const char* t = id ? m_nameMap->IdToStr(id) : nullptr) name = t;
            // An entry with a linkage name is settled here. If demangling gives nothing, the plain
            // name is not tried in its place.
            return !name.empty();
        }
        if (const attribute* na = dwarf_attr(die, AT_name)) {
            const char* text = Text(na);
            if ((!text || !*text) && die.tag == TAG_ghs_namespace) {
                name = "(anonymous namespace)";
                return true;
            }
            if (!text) return false;
            // Plain names are demangled too where they can hold mangled text: for TASKING in
            // general, otherwise only for a "_Z" start in language 3 outside GHS.
            if (m_tasking || (m_dsym.language == 3 && std::strncmp(text, "_Z", 2) == 0 && !m_ghs)) {
                const uint64_t id = DemangleDieName(die, text);
                if (const char* t = id ? m_nameMap->IdToStr(id) : nullptr) name = t;
                return !name.empty();
            }
            name = text;
            // Completes a bare template name from the parameter entries: "vector" with an int
            // parameter becomes "vector<int>". A name that already ends in ">" has its arguments.
            if (m_dsym.language == 3 && die.has_children && !EndsWith(name, ">")) {
                std::string args;
                if (MakeTemplateArgsText(die, args)) name += args;
            }
            return !name.empty();
        }
        if (const uint32_t declRef = Ref(die, AT_specification)) {
            if (!ReadLink(link, at, declRef)) return false;
            continue;
        }
        // Reached only when the namespace has neither a name nor a specification.
        if (m_gnu && m_hdr.machine == kZpEmTriCore && die.tag == TAG_namespace) {
            name = "(anonymous namespace)";
            return true;
        }
        return false;
    }
}

// Like GetEntryName, but linkage names are not consulted and no template arguments are added; only
// TASKING texts are demangled.
bool CZpElfDwarf::GetTypedefName(const die_info& given, std::string& name) {
    name.clear();
    ChainGuard guard;
    die_info link;
    const die_info* at = &given;
    for (;;) {
        const die_info& die = *at;
        if (!guard.Enter(die.offset)) return false;
        if (const char* text = Text(die, AT_name)) {
            if (m_tasking) {
                const uint64_t id = DemangleDieName(die, text);
                if (const char* t = id ? m_nameMap->IdToStr(id) : nullptr) name = t;
            } else {
                name = text;
            }
            return !name.empty();
        }
        const uint32_t declRef = Ref(die, AT_specification);
        if (!declRef || !ReadLink(link, at, declRef)) return false;
    }
}

// ---- node type information and attribute texts ----

uint64_t CZpElfDwarf::TypeIdOfTypeText(uint32_t offset, const std::string& text) {
    // The kept text's id: the same text always has the same id in a map
    // without a parent while the step runs.
    auto it = m_dsym.keepTypeTexts && !m_typeMap->hasParent() ? m_dsym.typeTexts.find(offset) : m_dsym.typeTexts.end();
    // Without a kept entry, or when the kept text differs from the one given, the pool is asked
    // directly and nothing is remembered.
    if (it == m_dsym.typeTexts.end() || it->second.text != text) return m_typeMap->GetOrAddId(text.c_str());
    ZpDwarfSymState::TypeText& kept = it->second;
    // An id has a meaning only in the map that gave it, so a change of type map makes the kept one
    // invalid.
    if (!kept.typeId || kept.typeIdMap != m_typeMap) {
        kept.typeId = m_typeMap->GetOrAddId(text.c_str());
        kept.typeIdMap = m_typeMap;
    }
    return kept.typeId;
}

// Fills size, type and attributes from the first entry along the specification and abstract-origin
// links that has a type or no further link. Sizes found on the way are kept. The attribute text is
// made from the entry where the walk ends, which need not be the one given.
bool CZpElfDwarf::SetNodeTypeInfo(const die_info& given, ZpSymNode& node, bool memberFunction, ZpClassInf* cls) {
    ChainGuard guard;
    die_info link;
    const die_info* at = &given;
    for (;;) {
        const die_info& die = *at;
        if (!guard.Enter(die.offset)) return false;
        if (const attribute* bs = dwarf_attr(die, AT_byte_size)) node.size = Const(bs);
        if (const attribute* bits = dwarf_attr(die, AT_bit_size)) {
            // A bit size turns the node into a bit-field, and from here on its size counts bits
            // instead of bytes.
            node.kind = ZK_MBB;
            node.size = Const(bits);
        }
        std::string qualifiers;
        if (const uint32_t type = Ref(die, AT_type)) {
            std::string text;
            uint64_t size = 0;
            MakeTypeText(type, text, qualifiers, size);
            // A size given by the entries themselves goes before that of the type: a 3-bit field
            // of type int keeps 3 and does not become 4.
            if (!node.size) node.size = size;
            if (!text.empty()) node.typeId = TypeIdOfTypeText(type, text);
        } else if (Has(die, AT_specification) || Has(die, AT_abstract_origin)) {
            uint32_t ref = Ref(die, AT_specification);
            if (!ref) ref = Ref(die, AT_abstract_origin);
            if (!ref || !ReadLink(link, at, ref)) return false;
            continue;
        } else if (node.kind != ZK_MBE) {
            // No type and no link to follow means void, as for a function without a return value.
            // ZK_MBE nodes keep the type id they have.
            node.typeId = m_typeMap->GetOrAddId("void");
        }
        MakeAttributeText(die, node, qualifiers, memberFunction, cls);
        return true;
    }
}

// Appends to the qualifiers in text: storage, then for language 3 origin, virtuality and access,
// then default value and position. The finished text becomes an id, kept per entry offset.
void CZpElfDwarf::MakeAttributeText(const die_info& die, ZpSymNode& node, std::string text, bool memberFunction,
                                    ZpClassInf* cls) {
    if (const std::optional<uint64_t> cached = m_dsym.attrCache.Find(die.offset)) {
        node.attrId = *cached;
        return;
    }
    bool isStatic = false;
    bool member = false;
    if (die.tag == TAG_subprogram) {
        // Decides whether a subprogram counts as a member. Accessibility or virtuality attributes
        // are taken as a sign of one, except with GHS.
        member = memberFunction || (m_dsym.language == 3 && m_armcc) ||
                 (!m_ghs && (Has(die, AT_accessibility) || Has(die, AT_virtuality)));
        if (member) {
            // Here static member functions are recognised by their parameters: one whose first
            // child is not a parameter, or whose first parameter has a name other than "this", has
            // no object and is static.
            if (m_hdr.machine == kZpEmTriCore && !m_tasking && !(node.flags & kZpFlagStatic)) {
                die_info first;
                if (!die.has_children || !ReadDie(first, die.next_offset) || first.abbrev == 0 ||
                    first.tag != TAG_formal_parameter) {
                    isStatic = true;
                } else {
                    die_info p = first;
                    // A parameter of a separate function instance may carry no name itself; it is
                    // read from the abstract origin. A parameter that stays unnamed does not make
                    // the function static.
                    if (const uint32_t origin = Ref(first, AT_abstract_origin)) ReadDie(p, origin);
                    const char* n = Text(p, AT_name);
                    if (n && std::strcmp(n, "this") != 0) isStatic = true;
                }
            }
        } else {
            isStatic = !IsExternalDie(die);
        }
    } else if (die.tag == TAG_variable) {
        isStatic = HasStaticLocation(die) && !IsExternalDie(die);
    } else if (die.tag == TAG_member) {
        // A data member declared external is a static one. With armcc a missing location says the
        // same, except in a union, whose members all start at 0 and may do without one.
        isStatic = IsExternalDie(die) ||
                   (m_armcc && (!cls || cls->kind != ZK_UNI) && !Has(die, AT_data_member_location));
    }
    if (isStatic) {
        ZpAppendWord(text, "static");
        node.flags |= kZpFlagStatic;
    }
    if (m_dsym.language == 3) {
        if (IsArtificialDie(die)) ZpAppendWord(text, "artificial");
        // Free functions have neither virtuality nor access, so only members and entries other
        // than subprograms go on.
        if (die.tag != TAG_subprogram || member) {
            if (const attribute* v = dwarf_attr(die, AT_virtuality)) {
                const uint32_t f = Form(v);
                // Virtuality comes either as a flag, where being set means virtual, or as a
                // number, where 1 is virtual and 2 pure virtual.
                if (f == FORM_flag_present || (f == FORM_flag && v->value) || Const(v) == 1)
                    ZpAppendWord(text, "virtual");
                else if (Const(v) == 2)
                    ZpAppendWord(text, " pure-virtual");
            }
            if (const attribute* a = dwarf_attr(die, AT_accessibility)) {
                static const char* const kAccess[] = {nullptr, "public", "protected", "private"};
                const uint64_t v = Const(a);
                if (v >= 1 && v <= 3) ZpAppendWord(text, kAccess[v]);
            } else if (m_gnu && m_hdr.machine == kZpEmTriCore && cls) {
                // Without an access attribute the C++ default applies: private in a class, public
                // in a structure or union.
                if (cls->kind == ZK_CLS) ZpAppendWord(text, "private");
                if (cls->kind == ZK_STR || cls->kind == ZK_UNI) ZpAppendWord(text, "public");
            }
        }
    }
    if (const attribute* dv = dwarf_attr(die, AT_default_value)) {
        ZpCompUnitInf* unit = FindUnitOfOffset(die.offset);
        ZpAppendWord(text, ZpDefaultValueText(Form(dv), dv->value, unit ? unit->addrSize : 4).c_str());
    }
    MakeMemberLocationText(die, text);
    node.attrId = text.empty() ? 0 : m_attrMap->GetOrAddId(text.c_str());
    // An empty text is kept too, as id 0, so entries without attributes are not worked out again.
    m_dsym.attrCache.Set(die.offset, node.attrId);
}

// Collects the position attributes that are present; ZpAppendMemberLocationText decides which of
// them this target shows.
void CZpElfDwarf::MakeMemberLocationText(const die_info& die, std::string& text) {
    const bool targets = m_hdr.machine == kZpEmTriCore || m_hdr.machine == kZpEmRl78 || m_renesas || m_gnuX64;
    ZpMemberPosition pos;
    if (const attribute* loc = dwarf_attr(die, AT_data_member_location)) {
        pos.hasOffset = true;
        // The location is either an expression to be evaluated or a plain constant.
        if (IsBlockForm(Form(loc))) {
            location_result r;
            pos.offset = static_cast<int64_t>(eval_location_expr(*loc, r));
        } else {
            pos.offset = static_cast<int64_t>(Const(loc));
        }
    }
    if (const attribute* bo = dwarf_attr(die, AT_bit_offset)) {
        pos.hasBitOffset = true;
        pos.bitOffset = SignedConst(bo);
        // For the other forms the low 32 bits are read as a signed number: 0xFFFFFFF8 becomes -8.
        // On the offset targets that is then written as bit offset 8 with the byte offset raised
        // by 2.
        if (Form(bo) != FORM_sdata) pos.bitOffset = static_cast<int32_t>(static_cast<uint32_t>(pos.bitOffset));
    }
    if (const attribute* bs = dwarf_attr(die, AT_byte_size)) {
        pos.hasByteSize = true;
        pos.byteSize = Const(bs);
    }
    ZpAppendMemberLocationText(pos, targets, text);
}

uint64_t CZpElfDwarf::GetMemberOffset(const die_info& die, uint64_t base) {
    const attribute* loc = dwarf_attr(die, AT_data_member_location);
    // A member without a location lies at the start of its owner, as in a union.
    if (!loc) return base;
    if (IsBlockForm(Form(loc))) {
        location_result r;
        return base + eval_location_expr(*loc, r);
    }
    return base + Const(loc);
}

// The nearest entry with an inline attribute decides; the links are followed because an instance
// of a function leaves the attribute to its declaration or abstract origin. The result is 0 to 3,
// with 0 for none, as ZpAppendInlineText expects.
uint32_t CZpElfDwarf::GetInlineKind(const die_info& given) {
    ChainGuard guard;
    die_info link;
    const die_info* at = &given;
    for (;;) {
        const die_info& die = *at;
        if (!guard.Enter(die.offset)) return 0;
        if (const attribute* in = dwarf_attr(die, AT_inline)) {
            if (m_ignoreInline) return 0;
            // A bare flag carries no kind, and with IAR the value is not used, so both count as
            // kind 1.
            if (Form(in) == FORM_flag_present || m_iar) return 1;
            const uint64_t v = Const(in);
            return (v >= 1 && v <= 3) ? static_cast<uint32_t>(v) : 0;
        }
        uint32_t ref = Ref(die, AT_specification);
        if (!ref) ref = Ref(die, AT_abstract_origin);
        if (!ref || !ReadLink(link, at, ref)) return 0;
    }
}

void CZpElfDwarf::AppendInlineText(uint32_t kind, std::string& text) { ZpAppendInlineText(kind, text); }

namespace {
// Element counts of an array entry's subranges, zeros dropped.
std::vector<uint32_t> ArrayCounts(CZpElfDwarf& r, const die_info& array) {
    // Counts by the same rule as MakeArrayDimText, so the numbers match the brackets in the type
    // text: int a[2][3] gives 2 and 3, and an array without known bounds an empty list.
    std::vector<uint32_t> out;
    if (!array.has_children) return out;
    uint32_t off = array.next_offset;
    die_info c;
    while (r.ReadDie(c, off) && c.abbrev != 0) {
        if (c.tag == TAG_subrange) {
            uint32_t n = 0;
            if (const attribute* ub = dwarf_attr(c, AT_upper_bound)) {
                if (IsConstForm(Form(ub))) n = static_cast<uint32_t>(Const(ub)) + 1;
            } else if (const attribute* cnt = dwarf_attr(c, AT_count)) {
                if (IsConstForm(Form(cnt))) n = static_cast<uint32_t>(Const(cnt));
            }
            if (n) out.push_back(n);
        }
        off = c.has_children ? r.SkipDie(c) : c.next_offset;
    }
    return out;
}
}  // namespace

// Looks through pointers, arrays and typedefs for the class a variable is made of and records it
// under the variable's offset. The flags follow the walk: an array of pointers to a class starts
// at 0x01, becomes 0x05 at the array and 0x06 at the pointer.
bool CZpElfDwarf::FindVariableClassType(const die_info& given, ZpSymNode& node) {
    die_info die = given;
    if (const uint32_t declRef = Ref(given, AT_specification)) ReadDie(die, declRef);
    node.flags |= kZpFlagClassType;
    ChainGuard guard;
    // Entering the variable itself first ends a chain that leads back to it.
    guard.Enter(die.offset);
    uint32_t cur = Ref(die, AT_type);
    die_info t;
    while (cur && guard.Enter(cur) && ReadDie(t, cur) && t.abbrev != 0) {
        if (IsClassLikeTag(t.tag)) {
            m_dsym.varClassType[given.offset] = t.offset;
            return true;
        }
        if (t.tag == TAG_pointer) {
            // The two class flags exclude each other, so the pointer flag replaces the direct one.
            // The array flag is not touched.
            node.flags = static_cast<uint8_t>((node.flags & ~kZpFlagClassType) | kZpFlagClassPointer);
        } else if (t.tag == TAG_array) {
            node.flags |= kZpFlagArray;
            std::vector<uint32_t> counts = ArrayCounts(*this, t);
            auto it = m_dsym.arrayDims.find(node.m_Id);
            // The first array met stores its counts. If its elements are arrays again, a single
            // further count is added behind: 2 and then 3 gives 2, 3.
            if (it == m_dsym.arrayDims.end())
                m_dsym.arrayDims[node.m_Id] = counts;
            else if (counts.size() == 1)
                it->second.push_back(counts[0]);
        }
        cur = Ref(t, AT_type);
    }
    // Neither a class nor a pointer to one.
    node.flags &= static_cast<uint8_t>(~(kZpFlagClassType | kZpFlagClassPointer));
    // The array flag and the stored counts stay, so an array of int is still known as an array.
    return false;
}

// The walk of FindVariableClassType without a node: pointers and arrays are passed without a
// trace, and the class is recorded under the caller's key. When none is found, varClassType is
// left as it was.
bool CZpElfDwarf::FindTypeClass(const die_info& given, uint64_t key) {
    die_info die = given;
    if (const uint32_t declRef = Ref(given, AT_specification)) ReadDie(die, declRef);
    ChainGuard guard;
    guard.Enter(die.offset);
    uint32_t cur = Ref(die, AT_type);
    die_info t;
    while (cur && guard.Enter(cur) && ReadDie(t, cur) && t.abbrev != 0) {
        if (IsClassLikeTag(t.tag)) {
            m_dsym.varClassType[key] = t.offset;
            return true;
        }
        cur = Ref(t, AT_type);
    }
    return false;
}
