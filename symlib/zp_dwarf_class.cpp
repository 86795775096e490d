// Class records, members and base classes from DWARF entries, their class
// nodes and relation rows, and the class queries.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "logging/log.h"
#include "zp_dwarf_die_util.h"
#include "zp_dwarf_type_convert.h"
#include "zp_elf_dwarf.h"
#include "zp_error.h"
#include "zp_kind.h"

using namespace zpdw;

namespace {

// Turns DWARF class, structure, union, enumeration and namespace entries into class records keyed
// by entry offset, then into class nodes, base-class rows and cached query lists.
// MakeTypedefNameMap comes first, because full names are read from its scope table and typedef
// names. The entry walk then fills records through MakeNestedClass and MakeMemberFunction, which
// call each other for nested types and note owners in m_classParent. MakeClassMemAry makes nodes
// from the records, and MakeClassRelationInf does nothing until that has run. The GetD queries
// lend lists that this object owns.
constexpr const char* kNoTagName = ".NoTagName";

// Bit 0 alone switches the trace output: a mask of 3 prints, a mask of 2 does not.
bool TraceOn(uint32_t mask) { return (mask & 1) != 0; }

// The kind matters beyond display, since records with equal names merge only when their kinds
// match. A tag that is no type scope gives 0.
uint8_t ClassKindOfTag(uint32_t tag, bool tasking) {
    switch (tag) {
    case TAG_class:
        return ZK_CLS;
    case TAG_enumeration:
        return ZK_ENM;
    case TAG_structure:
        return tasking ? ZK_CST : ZK_STR;
    case TAG_union:
        return ZK_UNI;
    case TAG_namespace:
    case TAG_ghs_namespace:
        return ZK_NSP;
    default:
        return 0;
    }
}

// Size does not count as content: a record with a byte size but no children, bases, functions or
// members is still treated as a possible declaration of another record.
bool HasContents(const ZpClassInf& r) {
    return !r.children.empty() || !r.bases.empty() || !r.functions.empty() || !r.members.empty();
}

}  // namespace

// ---- type scopes and the typedef name map ----

namespace {
// Fills one scope record and the records nested below it; returns the offset
// after the entry's subtree.
uint32_t BuildScope(CZpElfDwarf& r, const die_info& die, ZpScopeEntry& rec) {
    std::string name;
    rec.start = die.offset;
    rec.name = nullptr;
    if (r.GetEntryName(die, name)) rec.name = r.m_nameMap->Intern(name.c_str());
    const attribute* bs = dwarf_attr(die, AT_byte_size);
    // -1 marks a missing size attribute, which keeps it apart from a type whose stated size is 0.
    rec.byteSize = bs ? static_cast<int32_t>(Const(bs)) : -1;
    rec.hasChildren = die.has_children ? 1 : 0;
    rec.tag = die.tag;
    rec.inner = nullptr;
    rec.next = nullptr;
    const uint32_t sib = Ref(die, AT_sibling);
    // A sibling reference that does not point forward is ignored. The end stays 0 until the
    // children have been walked, and is then taken from the offset where the walk stopped.
    rec.end = sib > die.offset ? sib : 0;
    uint32_t after = die.next_offset;
    if (die.has_children) {
        std::string args;
        ZpScopeEntry* lastNested = nullptr;
        uint32_t off = die.next_offset;
        // Counts only open levels of entries that are not scopes. A nested scope is consumed whole
        // by the recursive call, its closing null entry included, so it must not raise the depth
        // here.
        int depth = 1;
        die_info c;
        while (depth > 0 && r.ReadDie(c, off)) {
            if (c.abbrev == 0) {
                --depth;
                off = c.next_offset;
                continue;
            }
            // Depth 1 limits this to the scope's own parameters; those of a member function
            // template lie deeper and would otherwise end up in the class name.
            if (depth == 1 && (c.tag == TAG_template_type_param || c.tag == TAG_template_value_param) &&
                Has(c, AT_type)) {
                std::string t;
                r.MakePlainTypeText(Ref(c, AT_type), t);
                args += (args.empty() ? "<" : ", ") + t;
            }
            if (IsScopeTag(c.tag)) {
                // The reference is held, and linked into the inner/next chain, while deeper calls
                // append to the same container. nestedScopes therefore has to keep its elements in
                // place when it grows.
                ZpScopeEntry& nested = r.m_dsym.nestedScopes.emplace_back();
                ++r.m_dsym.nestedScopeCount;
                off = BuildScope(r, c, nested);
                if (lastNested)
                    lastNested->next = &nested;
                else
                    rec.inner = &nested;
                lastNested = &nested;
                continue;
            }
            if (c.has_children) ++depth;
            off = c.next_offset;
        }
        after = off;
        if (!args.empty()) {
            args += ">";
            // The name is interned again with its arguments: Pair with int and char becomes
            // Pair<int, char>. A name that already ends in ">" is kept, so arguments are not added
            // twice.
            if (!name.empty() && !EndsWith(name, ">")) rec.name = r.m_nameMap->Intern((name + args).c_str());
        }
    }
    if (!rec.end) rec.end = after;
    return after;
}
}  // namespace

// Consumes the whole subtree and adds one top-level scope record with its nested chain. The
// nesting counter is back at its entry value on return.
uint32_t CZpElfDwarf::AddClassTypeInfo(const die_info& die, uint32_t next, int& nesting) {
    if (!IsScopeTag(die.tag)) return next;
    if (TraceOn(m_trace)) std::printf("AddClassTypeInfo() die.offset 0x%08x\n", die.offset);
    ZpScopeEntry rec{};
    if (die.has_children) ++nesting;
    const uint32_t after = BuildScope(*this, die, rec);
    if (die.has_children) --nesting;
    if (m_dsym.scopes) m_dsym.scopes->Add(&rec);
    return after;
}

// Rebuilds the scope table and the typedef names from all compile units except those of language
// 1. Lookups depend on the Build call at the end, which follows the last Add.
void CZpElfDwarf::MakeTypedefNameMap() {
    WriteLog("[SYM] MakeTypedefNameMap");
    m_dsym.scopes = std::make_unique<ScopeRangeTable>(*m_mem);
    m_dsym.typeTexts.clear();  // they read the scopes
    m_dsym.strNameIds = {};
    m_dsym.keepTypeTexts = true;
    m_lastLink.reset();
    m_lastLinkOffset = 0;
    if (!m_cuPositions) return;
    die_info die;
    for (int i = 0; i < m_cuPositions->count(); ++i) {
        ZpCompUnitInf* unit = nullptr;
        m_cuPositions->GetAt(i, unit);
        if (!unit) continue;
        WriteLogFormat("[SYM] uOft %08x uEndOft %08x", unit->dieOffset, static_cast<uint32_t>(unit->End() - 4));
        m_dsym.language = UnitLanguage(*unit);
        if (m_dsym.language == 1) continue;
        uint32_t off = unit->dieOffset;
        int depth = 0, nesting = 0;
        while (off >= unit->dieOffset && off < unit->End() && ReadDie(die, off)) {
            WriteLogFormat("[SYM] die.offset %x %s uOft %x", die.offset, dwarf_tag_name(die.tag), die.next_offset);
            if (die.abbrev == 0) {
                // The unit entry raises the depth to 1, so the null entry that closes its children
                // brings it back to 0 and ends the walk.
                if (--depth <= 0) break;
                off = die.next_offset;
                continue;
            }
            if (IsScopeTag(die.tag)) {
                // Scopes are consumed whole here, so the typedef branch below does not see
                // typedefs declared inside a class or namespace.
                off = AddClassTypeInfo(die, die.next_offset, nesting);
                continue;
            }
            if (die.tag == TAG_typedef && Ref(die, AT_type)) {
                std::string name;
                // Keyed by the offset of the target type, so that a nameless structure can later
                // borrow the typedef's name. When several typedefs name the same type, the last
                // one read wins.
                if (GetTypedefName(die, name)) m_dsym.typedefNames[Ref(die, AT_type)] = m_nameMap->GetOrAddId(name.c_str());
            }
            if (die.tag == TAG_inlined_subroutine || die.tag == TAG_array || die.tag == TAG_subroutine_type) {
                off = die.has_children ? SkipDie(die) : die.next_offset;
                continue;
            }
            if (die.has_children) ++depth;
            off = die.next_offset;
        }
    }
    m_dsym.scopes->Build();
}

// ---- class records ----

void CZpElfDwarf::MakeClassFullName(const die_info& die, std::string& text, ZpClassInf* parent) {
    std::string scope;
    uint32_t start = 0;
    // The lookup may answer with a scope that merely encloses the entry. Only a scope that starts
    // at this very offset carries the entry's own name.
    if (m_dsym.scopes && m_dsym.scopes->GetScopeName(die.offset, scope, start) && start == die.offset) {
        text = scope;
        return;
    }
    const std::string prefix = parent ? parent->fullName + "::" : "";
    std::string name;
    if (!GetEntryName(die, name)) {
        auto td = m_dsym.typedefNames.find(die.offset);
        const char* tn = td != m_dsym.typedefNames.end() ? m_nameMap->IdToStr(td->second) : nullptr;
        // A nameless type in parent A with no typedef becomes A::.NoTagName. Such types share one
        // full name, so telling them apart is left to the kind and declaration checks in
        // FindOrAddClassInf.
        text = prefix + (tn ? tn : kNoTagName);
    } else {
        // A name the scope table does not know is qualified by the parent
        // unless it is qualified already.
        text = name.find("::") != std::string::npos ? name : prefix + name;
    }
    // Adds template arguments when the name lacks them. Only the unbroken run of type parameters
    // at the start of the children is read, and artificial ones are left out without ending the
    // run.
    if (!EndsWith(text, ">") && die.has_children) {
        std::string args;
        bool any = false;
        uint32_t off = die.next_offset;
        die_info c;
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

// Builds a complete candidate record first and only then looks for a known one, because the match
// needs full name, kind, size and declaration. The result can therefore be a record with another
// offset than this entry.
ZpClassInf* CZpElfDwarf::MakeClassInf(const die_info& die, bool make, ZpClassInf* parent) {
    ZpClassInf rec;
    rec.index = die.offset;
    rec.kind = ClassKindOfTag(die.tag, m_tasking);
    rec.size = Const(dwarf_attr(die, AT_byte_size));
    ZpSymNode scratch;
    // The scratch node exists only to let SetNodeTypeInfo work out the attribute text id; nothing
    // else of it is kept.
    scratch.kind = rec.kind;
    SetNodeTypeInfo(die, scratch, false, parent);
    rec.attrId = scratch.attrId;
    std::string type;
    MakeAggregateTypeText(die, type, false);
    if (!Has(die, AT_name) && !Has(die, AT_specification)) MakeAnonymousBodyText(die, type);
    rec.typeId = type.empty() ? 0 : m_typeMap->GetOrAddId(type.c_str());
    ZpSymNode named;
    ZpDieDecl decl;
    if (GetDieNameAndDecl(die, named, decl)) {
        rec.nameId = decl.nameId;
    } else {
        auto td = m_dsym.typedefNames.find(die.offset);
        rec.nameId = td != m_dsym.typedefNames.end() ? td->second : m_nameMap->GetOrAddId(kNoTagName);
    }
    MakeClassFullName(die, rec.fullName, parent);
    rec.decl = decl.Packed();
    // Here a nameless type is identified by its offset alone. Going through the name lookup could
    // merge two different types that both carry the no-tag name.
    if (m_iar && !Has(die, AT_name)) return AddClassInf(rec);
    return FindOrAddClassInf(rec, make);
}

// The first record for an offset wins, and a later one is dropped in favour of it. byIndex owns
// the records, while byName holds only offsets and may list several under one full name. Records
// live on the heap, so the pointers handed out stay valid as the map grows.
ZpClassInf* CZpElfDwarf::AddClassInf(const ZpClassInf& record) {
    if (!m_dsym.classes) m_dsym.classes = std::make_unique<ZpClassMap>();
    if (ZpClassInf* known = m_dsym.classes->Find(record.index)) return known;
    auto copy = std::make_unique<ZpClassInf>(record);
    ZpClassInf* raw = copy.get();
    m_dsym.classes->byIndex.emplace(record.index, std::move(copy));
    m_dsym.classes->byName.emplace(record.fullName, record.index);
    return raw;
}

// Decides whether an entry describes a class that is already known under the same full name and
// kind. The same offset is an immediate match; otherwise declaration position decides, with looser
// rules for language 3 and for namespaces.
ZpClassInf* CZpElfDwarf::FindOrAddClassInf(ZpClassInf& record, bool make) {
    if (!m_dsym.classes) m_dsym.classes = std::make_unique<ZpClassMap>();
    ZpClassInf* taken = nullptr;
    auto [b, e] = m_dsym.classes->byName.equal_range(record.fullName);
    for (auto it = b; it != e && !taken; ++it) {
        ZpClassInf* c = m_dsym.classes->Find(it->second);
        if (!c || c->kind != record.kind) continue;
        if (c->index == record.index) {
            taken = c;
            break;
        }
        if (m_dsym.language == 3) {
            // Size and position missing from the known record are filled in from the new one. If
            // the known record had no position, it now equals the new record's, and the comparison
            // below accepts it.
            if (!c->size) c->size = record.size;
            if (!c->decl) c->decl = record.decl;
            // A record without a size or a position cannot stand as a separate class here, so it
            // joins the first candidate of the same name and kind.
            if (!record.size || !record.decl) {
                taken = c;
                break;
            }
        }
        // Bits 32 to 59 are compared as the line; the mask drops the top four bits. The low part
        // holds an id, and two different ids still match when CompareNames accepts them.
        const uint32_t lineA = static_cast<uint32_t>(c->decl >> 32) & 0x0FFFFFFF;
        const uint32_t lineB = static_cast<uint32_t>(record.decl >> 32) & 0x0FFFFFFF;
        // Namespaces match on name and kind alone, so each reopening of a namespace adds to the
        // same record.
        if (c->decl == record.decl || c->kind == ZK_NSP ||
            (lineA == lineB && CompareNames(c->decl & kZpPlainIdMask, record.decl & kZpPlainIdMask)))
            taken = c;
    }
    if (taken) {
        // If entry 0x200 merges into record 0x100, the alias 0x200 to 0x100 is noted. References
        // that still name 0x200 are redirected by ResolveClassAliases.
        if (taken->index != record.index) m_dsym.classAlias[record.index] = taken->index;
        return taken;
    }
    // Without the make flag a failed candidate is no answer: it is another class.
    return make ? AddClassInf(record) : nullptr;
}

// Enters a type and then its children, and returns the offset at which the caller goes on. It is
// called again for each entry of the same class, so it has to cope with a record that is already
// filled.
uint32_t CZpElfDwarf::MakeNestedClass(const die_info& die, ZpSrcInf* source, ZpClassInf* parent) {
    ZpClassInf* r = MakeClassInf(die, true, parent);
    if (!r) return SkipDie(die);
    // The first parent is kept. The test against itself prevents a cycle when a nested entry
    // resolves to the record of its own parent.
    if (parent && !r->parent && r != parent) {
        parent->children.push_back(r);
        r->parent = parent;
        m_classParent[r->ClassId()] = parent->ClassId();
    }
    if (!die.has_children) return die.next_offset;
    // Members already present mean that an earlier entry filled this class. Only language 3 types
    // other than enumerations are walked again, in the reduced second mode that adds what a
    // repeated entry may still bring.
    if (!r->members.empty()) {
        if (m_dsym.language != 3 || die.tag == TAG_enumeration) return SkipDie(die);
        return MakeMemberFunction(die, source, r, 0, true);
    }
    return MakeMemberFunction(die, source, r, 0, false);
}

// Walks all children of a class or namespace, not just its functions, and hands each to the method
// for its tag. The base offset is passed on to data members, for the case where an anonymous
// aggregate is unfolded into its enclosing class. With second set, base classes and enumerators
// are passed over and data members are taken only if external.
uint32_t CZpElfDwarf::MakeMemberFunction(const die_info& die, ZpSrcInf* source, ZpClassInf* cls, uint64_t base,
                                         bool second) {
    if (!die.has_children) return die.next_offset;
    uint32_t off = die.next_offset;
    int depth = 1;
    die_info c;
    while (depth > 0 && ReadDie(c, off)) {
        if (c.abbrev == 0) {
            --depth;
            off = c.next_offset;
            continue;
        }
        // Zero stands for "has children", in which case the branches below call SkipDie to get
        // past the subtree.
        const uint32_t skip = c.has_children ? 0 : c.next_offset;
        switch (c.tag) {
        case TAG_class:
        case TAG_enumeration:
        case TAG_structure:
        case TAG_union:
        case TAG_namespace:
        case TAG_ghs_namespace:
            off = MakeNestedClass(c, source, cls);
            continue;
        case TAG_member:
            if (!second || IsExternalDie(c))
                off = MakeMemberNode(c, cls, base, source);
            else
                off = skip ? skip : SkipDie(c);
            continue;
        case TAG_inheritance:
            off = second ? (skip ? skip : SkipDie(c)) : MakeBaseClassNode(c, cls);
            continue;
        case TAG_enumerator:
            off = second ? (skip ? skip : SkipDie(c)) : MakeMemberNode(c, cls, 0, source);
            continue;
        case TAG_subprogram: {
            if (second && !(m_iar || m_renesas || m_ghs)) {
                ZpDieDecl decl;
                GetDieName(c, decl);
                off = SkipDie(c);
                continue;
            }
            if (m_ghs && IsDeclarationDie(c)) {
                off = SkipDie(c);
                continue;
            }
            ZpFncInf* f = nullptr;
            ZpSrcInf* saved = m_dsym.currentSource;
            // MakeFunctionSymbol runs with the class's source as the current one. The former
            // source is put back straight afterwards, so that the caller's walk is not affected.
            m_dsym.currentSource = source;
            if (cls) off = MakeFunctionSymbol(c, cls->kind != ZK_NSP, cls, &f);
            m_dsym.currentSource = saved;
            if (f) {
                // The same function can come up again when a class is walked a second time, hence
                // the search before its id is added.
                if (std::find(cls->functions.begin(), cls->functions.end(), f->id) == cls->functions.end())
                    cls->functions.push_back(f->id);
                m_classParent[f->id] = cls->ClassId();
            } else {
                if (TraceOn(m_trace)) std::printf("MakeMemberFunction() pcZpFncInf==0 die.offset 0x%x\n", c.offset);
                // When no function record came back, the offset is set anew to the end of the
                // entry, whatever the call returned, so the walk does not enter the function's
                // children.
                off = SkipDie(c);
            }
            continue;
        }
        case TAG_variable:
            if (!second || m_ghs)
                off = MakeStaticMemberNode(c, cls, source);
            else
                off = skip ? skip : SkipDie(c);
            continue;
        default:
            break;
        }
        // Entries with other tags are not skipped but opened, so types and members below them are
        // still entered for this class. Their closing null entry lowers the depth again.
        if (c.has_children) ++depth;
        off = c.next_offset;
    }
    return off;
}

// Enters a data member or enumerator under the class, or unfolds a nameless aggregate into it. The
// end of the entry is worked out first, so that an early exit still moves the caller past it.
uint32_t CZpElfDwarf::MakeMemberNode(const die_info& die, ZpClassInf* cls, uint64_t base, ZpSrcInf* source) {
    const uint32_t after = die.has_children ? SkipDie(die) : die.next_offset;
    if (!cls || IsArtificialDie(die)) return after;
    if (m_iar && die.tag == TAG_member && !Has(die, AT_data_member_location) && !IsExternalDie(die)) return after;
    const char* rawName = Text(die, AT_name);
    // Under m_tasking a member whose name starts with "__b_" stands for a base class and goes the
    // same way as an inheritance entry.
    if (m_tasking && rawName && std::strncmp(rawName, "__b_", 4) == 0) return MakeBaseClassNode(die, cls);
    ZpSymNode node;
    node.m_Id = die.offset;
    std::string valueText;
    if (cls->kind == ZK_ENM) {
        node.kind = ZK_MBE;
        if (const attribute* v = dwarf_attr(die, AT_const_value)) {
            // A signed form keeps its 64 bits in the address and is printed as signed, so an
            // enumerator of -1 gives "value=-1". Other forms are printed as unsigned.
            const bool isSigned = Form(v) == FORM_sdata;
            node.address = isSigned ? v->value : Const(v);
            valueText = "value=" + (isSigned ? std::to_string(static_cast<int64_t>(v->value)) : std::to_string(Const(v)));
        }
    } else if (cls->kind == ZK_UNI) {
        node.kind = ZK_MBN;
        node.address = base;
        FindVariableClassType(die, node);
    } else {
        node.kind = ZK_MBN;
        node.address = GetMemberOffset(die, base);
        FindVariableClassType(die, node);
    }
    if (Has(die, AT_name)) {
        ZpDieDecl decl;
        if (!GetDieNameAndDecl(die, node, decl)) return after;
        SetNodeTypeInfo(die, node, false, cls);
        if (node.kind == ZK_MBE) {
            // Has to follow SetNodeTypeInfo: for an enumerator the attribute text is its value,
            // which replaces whatever that call stored.
            node.attrId = valueText.empty() ? 0 : m_attrMap->GetOrAddId(valueText.c_str());
            if (cls->size) node.size = cls->size;
        }
        // Members are keyed by name id and the first one stays, so a repeated entry for the same
        // class leaves the existing node and its id alone.
        if (!cls->members.count(node.nameId)) {
            SymNodes()[node.m_Id] = node;
            cls->members[node.nameId] = node.m_Id;
            m_classParent[node.m_Id] = cls->ClassId();
        }
        return after;
    }
    const uint32_t type = Ref(die, AT_type);
    // A nameless bit-field is padding and declares no member, so its type is not unfolded.
    if (type && !Has(die, AT_bit_size)) {
        die_info t;
        if (ReadDie(t, type) && (!m_gnu || Has(t, AT_sibling)))
            // The members of an anonymous aggregate belong to the enclosing class.
            MakeMemberFunction(t, source, cls, GetMemberOffset(die, base), false);
    }
    return after;
}

// Adds a base class to the class, following a single typedef level to reach the class or structure
// behind it. Any other kind of target adds nothing.
uint32_t CZpElfDwarf::MakeBaseClassNode(const die_info& die, ZpClassInf* cls) {
    const uint32_t after = die.has_children ? SkipDie(die) : die.next_offset;
    if (!cls || IsArtificialDie(die)) return after;
    ZpSymNode node;
    node.m_Id = die.offset;
    node.kind = ZK_BCL;
    node.address = GetMemberOffset(die, 0);
    FindVariableClassType(die, node);
    uint32_t type = Ref(die, AT_type);
    if (!type) return after;
    SetNodeTypeInfo(die, node, false, cls);
    die_info t;
    if (type >= m_infoSize || !ReadDie(t, type)) return after;
    if (t.tag == TAG_typedef) {
        ZpDieDecl decl;
        if (GetDieName(t, decl)) node.nameId = decl.nameId;
        type = Ref(t, AT_type);
        if (!type || type >= m_infoSize || !ReadDie(t, type)) return after;
    }
    if (t.tag != TAG_class && t.tag != TAG_structure) return after;
    // The base gets its record here even if its own entry has not been walked yet. That walk later
    // finds the record by its offset and fills in the members.
    ZpClassInf* b = MakeClassInf(t, true, nullptr);
    if (!b || b == cls) return after;
    // A base that is already listed is not added again, even when the second inheritance entry has
    // a different offset.
    for (const auto& [n, id] : cls->bases)
        if (id == b->ClassId()) return after;
    // The node takes name, size and type from the base's record, so a base reached through a
    // typedef shows the name of the class itself.
    node.nameId = b->nameId;
    node.size = b->size;
    node.typeId = b->typeId;
    SymNodes()[node.m_Id] = node;
    if (TraceOn(m_trace)) {
        const char* name = m_nameMap->IdToStr(b->nameId);
        std::printf(" BLASS m_uId %08" PRIx64 " ClsId %08" PRIx64 " \"%s\"=%d \n", node.m_Id, b->ClassId(),
                    name ? name : "", static_cast<int>(b->members.size()));
    }
    cls->bases.emplace_back(node.m_Id, b->ClassId());
    m_classParent[node.m_Id] = cls->ClassId();
    return after;
}

// Enters a static member as a global variable and also as a member of the class. Without a fixed
// address, or with an address that already has a variable, nothing is added.
uint32_t CZpElfDwarf::MakeStaticMemberNode(const die_info& die, ZpClassInf* cls, ZpSrcInf* source) {
    const uint32_t after = die.has_children ? SkipDie(die) : die.next_offset;
    if (!cls || die.tag != TAG_variable || Flag(die, AT_declaration)) return after;
    uint64_t address = 0;
    if (!GetStaticAddress(die, address)) return after;
    ZpSymNode node;
    node.m_Id = die.offset;
    node.kind = ZK_GVR;
    node.address = address;
    SetNodeTypeInfo(die, node, false, cls);
    ZpDieDecl decl;
    GetDieNameAndDecl(die, node, decl);
    std::string scope;
    uint32_t start = 0;
    if ((m_ghs || m_iar) && m_dsym.scopes && m_dsym.scopes->GetScopeName(die.offset, scope, start)) {
        const char* n = node.nameId ? m_nameMap->IdToStr(node.nameId) : nullptr;
        // The name is qualified by the enclosing scope from the scope table: x inside A becomes
        // A::x.
        node.nameId = decl.nameId = m_nameMap->GetOrAddId((scope + "::" + (n ? n : "")).c_str());
    } else if (decl.file) {
        // Otherwise the name comes from the label at the same address; if there is no named label,
        // the member is left out.
        auto it = m_labelAddr.find(address);
        if (it == m_labelAddr.end() || !it->second.nameId) return after;
        node.nameId = decl.nameId = it->second.nameId;
    }
    if (!node.nameId || m_dsym.variableAddresses.count(address)) return after;
    ZpSrcInf* saved = m_dsym.currentSource;
    // The variable is filed under the source that declares it, if that path is known. Failing
    // that, the current source is used, and then the one passed in.
    if (decl.file && m_srcpMap)
        if (const char* path = PathText(decl.file))
            if (ZpSrcInf* s = m_srcpMap->FindByPath(path)) m_dsym.currentSource = s;
    if (!m_dsym.currentSource) m_dsym.currentSource = source;
    FindVariableClassType(die, node);
    AddVariableNode(node, decl, nullptr);
    m_dsym.currentSource = saved;
    if (!cls->members.count(node.nameId)) {
        SymNodes()[node.m_Id] = node;
        cls->members[node.nameId] = node.m_Id;
        m_classParent[node.m_Id] = cls->ClassId();
    }
    return after;
}

// Redirects references to merged entries onto the record that was kept. One step is enough,
// because an alias points directly at a record found in the class map. The aliases are cleared
// afterwards, so this belongs after the entries have been read.
void CZpElfDwarf::ResolveClassAliases() {
    for (auto& [key, target] : m_dsym.varClassType) {
        auto it = m_dsym.classAlias.find(target);
        if (it != m_dsym.classAlias.end()) target = it->second;
    }
    m_dsym.classAlias.clear();
}

// ---- class nodes and relations ----

bool CZpElfDwarf::IsClassDefinitionCandidate(ZpClassInf* record) {
    // With a full name that occurs once there is nothing to link to, so the record stands for
    // itself.
    if (m_dsym.classes->byName.count(record->fullName) < 2) return true;
    return LinkClassDeclarations(record);
}

// Sorts the records of one full name into those with contents and the empty ones, and links the
// empty ones to a definition. With one filled A and two empty ones, both empty records point to
// the filled one and the result is false: the asking record gets no node of its own. Without a
// filled record the result is true.
bool CZpElfDwarf::LinkClassDeclarations(ZpClassInf* record) {
    bool otherKind = false;
    ZpClassInf* definition = nullptr;
    std::vector<ZpClassInf*> empties;
    auto [b, e] = m_dsym.classes->byName.equal_range(record->fullName);
    for (auto it = b; it != e; ++it) {
        ZpClassInf* c = m_dsym.classes->Find(it->second);
        if (!c || c->definition) continue;
        if (c->kind != record->kind) {
            otherKind = true;
            continue;
        }
        // Two known but different sizes mean different classes; a size of 0 is unknown and does
        // not rule a record out.
        if (c->size && record->size && c->size != record->size) continue;
        if (HasContents(*c)) {
            if (!record->definition) definition = c;
        } else {
            empties.push_back(c);
        }
    }
    // If the name is also used by another kind and just one empty record exists, that record stays
    // independent, since it is not clear which one it declares.
    if (definition && (!otherKind || empties.size() != 1)) {
        for (ZpClassInf* c : empties) {
            c->definition = definition;
            m_dsym.declarations.push_back(c);
        }
        return false;
    }
    return true;
}

void CZpElfDwarf::MakeClassMemAry() {
    WriteLog("[SYM] MakeClassMemAry");
    // Set even when there are no classes, so that GetDClasses can tell an empty result from a step
    // that was not run.
    m_dsym.classNodesMade = true;
    if (!m_dsym.classes) return;
    for (auto& [index, owned] : m_dsym.classes->byIndex) {
        ZpClassInf* r = owned.get();
        // A record with contents gets its node at once. For an empty one the check may link all
        // its empty namesakes, which the definition test then passes over when the loop reaches
        // them.
        if (HasContents(*r) || (!r->definition && IsClassDefinitionCandidate(r))) {
            ZpSymNode node;
            node.m_Id = r->ClassId();
            node.kind = r->kind;
            node.attrId = r->attrId;
            node.size = r->size;
            node.nameId = r->nameId;
            node.typeId = r->typeId;
            (*m_nodeMaps[3])[node.m_Id] = node;
        }
    }
}

void CZpElfDwarf::MakeClassRelationInf() {
    WriteLog("[SYM] MakeClassRelationInf");
    if (m_classRelations || !m_dsym.classNodesMade) return;
    m_classRelations = std::make_unique<ZpArray<Zp_ClassRelation>>();
    ZpNodeList* all = nullptr;
    // The class list has to be filled before the declarations get nodes. In the other order each
    // linked declaration would be listed beside its definition, under the same name.
    GetDClasses(all, true);
    for (ZpClassInf* r : m_dsym.declarations) {
        const ZpClassInf* d = r->definition;
        ZpSymNode node;
        node.m_Id = r->ClassId();
        node.kind = d->kind;
        node.attrId = d->attrId;
        node.size = d->size;
        node.nameId = d->nameId;
        node.typeId = d->typeId;
        (*m_nodeMaps[3])[node.m_Id] = node;
    }
    if (m_cppPresent) {
        MakeNarrowedClassRelations(*m_classRelations, m_lists[ZL_CLS]);
        if (m_tasking) {
            // Works on a copy because AttachVariableToClass inserts into the same node map; the
            // added member copies are not visited in turn.
            std::vector<ZpSymNode> nodes;
            for (const auto& [id, n] : SymNodes()) nodes.push_back(n);
            for (ZpSymNode& n : nodes) {
                const uint8_t k = FoldSymbolKind(n.kind);
                const bool fn = k == 14 || k == 15 || k == 16 || k == 18 || k == 24 || k == 25 || k == 27 || k == 66 ||
                                k == 67 || k == 73 || k == 74 || (k >= 79 && k <= 83);
                if (fn)
                    AttachFunctionToClass(n);
                else if (IsDataSymbolKind(n.kind))
                    AttachVariableToClass(n);
            }
        }
    }
}

// Adds one row for each class and base pair, and a row with base 0 for a class that neither has a
// base nor serves as one. If B derives from A and C stands alone, the rows are {B, A} and {C, 0}.
// A node without a class record raises out_of_range.
void CZpElfDwarf::MakeNarrowedClassRelations(ZpArray<Zp_ClassRelation>& rows, const ZpNodeList& classes) {
    std::vector<uint64_t> noted;
    std::set<uint64_t> bases;
    for (const ZpSymNode& n : classes) {
        ZpClassInf* r = m_dsym.classes ? m_dsym.classes->Find(n.m_Id - kZpClassIdBase) : nullptr;
        if (!r) throw std::out_of_range("bimap<>: invalid key");
        for (const auto& [node, base] : r->bases) {
            rows.Add({r->ClassId(), base});
            bases.insert(base);
        }
        if (r->bases.empty() && (r->kind == ZK_CLS || r->kind == ZK_STR || r->kind == ZK_CST))
            noted.push_back(r->ClassId());
    }
    // Runs after the first loop, since a class can appear in the list before the class that names
    // it as a base.
    for (uint64_t id : noted)
        if (!bases.count(id)) rows.Add({id, 0});
}

// Finds the owner by the text before the last "::", so A::B::f looks for a class named A::B. The
// comparison uses the record's name, not its full name, and namespaces are passed over.
ZpClassInf* CZpElfDwarf::FindClassInfByQualifiedName(const char* name) {
    if (!name || !m_dsym.classes) return nullptr;
    const std::string text = name;
    const size_t cut = text.rfind("::");
    // A ">" after the last "::" is refused. In f<N::x> the cut would fall inside the template
    // arguments and give a wrong owner.
    if (cut == std::string::npos || text.find('>', cut) != std::string::npos) return nullptr;
    const std::string owner = text.substr(0, cut);
    for (auto& [index, r] : m_dsym.classes->byIndex) {
        if (r->kind == ZK_NSP) continue;
        const char* n = m_nameMap->IdToStr(r->nameId);
        if (n && owner == n) return r.get();
    }
    return nullptr;
}

void CZpElfDwarf::AttachFunctionToClass(ZpSymNode& node) {
    ZpClassInf* cls = nullptr;
    std::string attr = node.attrId ? m_attrMap->IdToStr(node.attrId) : "";
    // Class entries are stored without the no-code bit, so it is removed from the id for the
    // lookup.
    auto it = m_dsym.varClassType.find(node.m_Id & ~kZpNoCodeFuncBit);
    // With a class entry the function counts as non-static and the word is taken out:
    // "static,const" becomes "const". Without one the owner comes from the qualified name, and the
    // function is marked static.
    if (it != m_dsym.varClassType.end()) {
        cls = m_dsym.classes ? m_dsym.classes->Find(it->second) : nullptr;
        if (!cls) return;
        if (attr == "static")
            attr.clear();
        else if (attr.rfind("static,", 0) == 0)
            attr.erase(0, 7);
    } else {
        cls = FindClassInfByQualifiedName(m_nameMap->IdToStr(node.nameId));
        if (!cls) return;
        node.flags |= kZpFlagStatic;
        if (attr.find("static") == std::string::npos) attr = attr.empty() ? "static" : "static," + attr;
    }
    node.attrId = attr.empty() ? 0 : m_attrMap->GetOrAddId(attr.c_str());
    // The node passed in is a copy, so the changed flags and attributes have to be written back to
    // the map.
    if (ZpNodeMap* map = GetNodeMapOfId(node.m_Id)) (*map)[node.m_Id] = node;
    cls->functions.push_back(node.m_Id);
    m_classParent[node.m_Id] = cls->ClassId();
}

// The global variable stays as it is, and a static member copy is stored under the next id. The
// class entry is copied too, so that a query with the new id still finds the variable's type.
void CZpElfDwarf::AttachVariableToClass(ZpSymNode& node) {
    ZpClassInf* cls = FindClassInfByQualifiedName(m_nameMap->IdToStr(node.nameId));
    if (!cls) return;
    ZpSymNode copy = node;
    copy.m_Id = node.m_Id + 1;
    copy.kind = ZK_MBN;
    copy.flags |= kZpFlagStatic;
    SymNodes()[copy.m_Id] = copy;
    auto it = m_dsym.varClassType.find(node.m_Id);
    if (it != m_dsym.varClassType.end()) m_dsym.varClassType[copy.m_Id] = it->second;
    m_classParent[copy.m_Id] = cls->ClassId();
}

// Collects the classes that occur in the units of the given sources. The list is emptied first, so
// sources that give nothing leave it empty. A source id that cannot be resolved is passed over.
void CZpElfDwarf::MakeNarrowedClassList(const std::vector<uint64_t>& sourceIds) {
    m_narrowedLists[ZL_CLS].RemoveAll();
    if (!m_cuPositions) return;
    std::set<uint64_t> seen;
    die_info die;
    for (uint64_t sid : sourceIds) {
        ZpSrcInf* src = nullptr;
        try {
            src = getSrcInf(sid);
        } catch (...) {
            continue;
        }
        if (!src) continue;
        std::vector<ZpCompUnitInf*> units;
        m_cuPositions->FindUnitsOfSource(src, units);
        for (ZpCompUnitInf* unit : units) {
            const int lang = UnitLanguage(*unit);
            if (lang != 2 && lang != 3) continue;
            // MakeClassInf reads this language when it matches records, so it has to be set before
            // the unit is walked.
            m_dsym.language = lang;
            uint32_t off = unit->dieOffset;
            int depth = 0;
            while (off >= unit->dieOffset && off < unit->End() && ReadDie(die, off)) {
                if (die.abbrev == 0) {
                    if (--depth <= 0) break;
                    off = die.next_offset;
                    continue;
                }
                // Functions are entered to reach local classes. An enumeration is looked up
                // itself, but its children are skipped.
                const bool descend = die.tag == TAG_compile_unit || die.tag == TAG_subprogram ||
                                     (IsScopeTag(die.tag) && die.tag != TAG_enumeration);
                if (IsScopeTag(die.tag)) {
                    if (ZpClassInf* r = MakeClassInf(die, false, nullptr)) {
                        // A declaration is replaced by its definition, and the set of node ids
                        // then keeps a class used in several units to one place in the list.
                        ZpClassInf* d = r->definition ? r->definition : r;
                        auto n = m_nodeMaps[3]->find(d->ClassId());
                        if (n != m_nodeMaps[3]->end()) {
                            const char* name = m_nameMap->IdToStr(n->second.nameId);
                            if ((!name || std::strcmp(name, kNoTagName) != 0) && seen.insert(n->first).second)
                                m_narrowedLists[ZL_CLS].Add(n->second);
                        }
                    }
                }
                if (die.has_children) {
                    if (descend) {
                        ++depth;
                        off = die.next_offset;
                    } else {
                        off = SkipDie(die);
                    }
                } else {
                    off = die.next_offset;
                }
            }
        }
    }
}

// ---- class queries ----

void CZpElfDwarf::GetDClasses(ZpNodeList*& out, bool all) {
    // A file without DWARF never makes class nodes: once its sections were
    // read, its class list is empty rather than missing.
    const bool withoutDwarf = !m_programInf.DebugInf && !m_secTbl.empty();
    if (!m_dsym.classNodesMade && !withoutDwarf) ZP_SYM_RAISE(-3000);
    if (m_programInf.DebugInf && !m_dsym.classListFilled && m_lists[ZL_CLS].IsEmpty()) {
        // Set before filling, so that a list that turns out empty is not computed again on the
        // next call.
        m_dsym.classListFilled = true;
        const uint64_t noTag = m_nameMap->FindId(kNoTagName);
        for (const auto& [id, n] : *m_nodeMaps[3]) {
            const uint8_t k = n.kind;
            const bool listed = (k >= ZK_NSP && k <= ZK_ENM) || k == ZK_CST || (k >= 62 && k <= 65) || k == 77 || k == 78;
            if (!listed || (noTag && (n.nameId & kZpPlainIdMask) == (noTag & kZpPlainIdMask))) continue;
            ZpClassInf* r = m_dsym.classes ? m_dsym.classes->Find(id - kZpClassIdBase) : nullptr;
            // A type nested in a class is left out here and is reached through the members of that
            // class; one whose parent is a scope kind stays in the list.
            if (r && r->parent && !IsScopeSymbolKind(r->parent->kind)) continue;
            m_lists[ZL_CLS].Add(n);
        }
    }
    out = all ? &m_lists[ZL_CLS] : &m_narrowedLists[ZL_CLS];
}

void CZpElfDwarf::GetDMembers(uint64_t classId, ZpNodeList*& out) {
    // The result points to a valid list from the start, so the early exits leave an empty list
    // rather than null.
    out = &m_dsym.emptyList;
    if (m_classParent.empty() || classId <= kZpClassIdBase) return;
    auto cached = m_dsym.memberCache.find(classId);
    if (cached != m_dsym.memberCache.end()) {
        out = cached->second.get();
        return;
    }
    ZpClassInf* r = m_dsym.classes ? m_dsym.classes->Find(classId - kZpClassIdBase) : nullptr;
    if (!r) return;
    // A declaration answers with the members of its definition; the cache below still uses the id
    // that was asked for.
    const uint64_t owner = (r->definition ? r->definition : r)->ClassId();
    auto list = std::make_unique<ZpNodeList>();
    const uint64_t noTag = m_nameMap->FindId(kNoTagName) & kZpPlainIdMask;
    // One walk of the parent map for all classes, not one per class.
    if (m_dsym.membersByOwnerOf != m_classParent.size()) {
        m_dsym.membersByOwner.clear();
        for (const auto& [id, parent] : m_classParent) m_dsym.membersByOwner[parent].push_back(id);
        m_dsym.membersByOwnerOf = m_classParent.size();
    }
    static const std::vector<uint64_t> kNone;
    const auto owned = m_dsym.membersByOwner.find(owner);
    for (const uint64_t id : owned == m_dsym.membersByOwner.end() ? kNone : owned->second) {
        if ((id >> 56) == (kZpLabelIdBase >> 56)) continue;  // labels; class ids carry bit 56 too
        ZpNodeMap* map = GetNodeMapOfId(id);
        auto n = map ? map->find(id) : ZpNodeMap::iterator{};
        if (map && n != map->end()) {
            const uint8_t k = n->second.kind;
            const bool container = (k >= ZK_NSP && k <= ZK_ENM) || k == ZK_CST;
            if (container && noTag && (n->second.nameId & kZpPlainIdMask) == noTag) continue;
            list->Add(n->second);
            continue;
        }
        // A function without code is stored under its id with an extra bit, while the parent map
        // holds the plain id, so a second lookup is needed.
        auto d = m_nodeMaps[4]->find(id | kZpNoCodeFuncBit);
        if (d != m_nodeMaps[4]->end()) list->Add(d->second);
    }
    // The pointer is taken before ownership moves to the cache; the list itself does not move and
    // stays valid.
    out = list.get();
    m_dsym.memberCache[classId] = std::move(list);
}

// Lists the data members of the variable's class. Without the flag only the fixed kinds are taken
// and statics are dropped; with it, statics and the other data symbol kinds are included too.
void CZpElfDwarf::GetDVariableMembers(uint64_t variableId, ZpNodeList*& out, bool flag) {
    out = &m_dsym.emptyList;
    ZpSymNode var;
    if (!GetSymNodeById(variableId, var) || !(var.flags & kZpFlagClassType)) return;
    ZpSymNode cls;
    if (!GetClassNodeOfType(variableId, cls)) return;
    if (cls.kind != ZK_CLS && cls.kind != ZK_STR && cls.kind != ZK_UNI && cls.kind != ZK_CST) return;
    // Both forms are cached per class and lent like every other list.
    auto key = std::make_pair(cls.m_Id, flag);
    auto cached = m_dsym.varMemberCache.find(key);
    if (cached != m_dsym.varMemberCache.end()) {
        out = cached->second.get();
        return;
    }
    ZpNodeList* members = nullptr;
    GetDMembers(cls.m_Id, members);
    auto list = std::make_unique<ZpNodeList>();
    for (const ZpSymNode& m : *members) {
        const uint8_t k = m.kind;
        const bool data = k == 10 || k == 11 || k == 12 || k == 45 || k == 46 || k == 47 || k == 53 ||
                          (flag && IsDataSymbolKind(k));
        if (!data) continue;
        if (!flag && (m.flags & kZpFlagStatic)) continue;
        list->Add(m);
    }
    out = list.get();
    m_dsym.varMemberCache[key] = std::move(list);
}

void CZpElfDwarf::GetDBaseClasses(uint64_t classId, ZpNodeList*& out) {
    out = &m_dsym.emptyList;
    // Nothing is cached at this point, so a call made before the class nodes exist does not hide
    // the bases later on.
    if (!m_dsym.classNodesMade) return;
    auto cached = m_dsym.baseCache.find(classId);
    if (cached != m_dsym.baseCache.end()) {
        out = cached->second.get();
        return;
    }
    auto list = std::make_unique<ZpNodeList>();
    ZpClassInf* r = m_dsym.classes ? m_dsym.classes->Find(classId - kZpClassIdBase) : nullptr;
    if (r)
        for (const auto& [node, base] : r->bases) {
            auto n = m_nodeMaps[3]->find(base);
            // A base without a class node is left out of the list.
            if (n != m_nodeMaps[3]->end()) list->Add(n->second);
        }
    out = list.get();
    m_dsym.baseCache[classId] = std::move(list);
}

// The class or namespace a member, member function, base-class node or
// nested class was entered under while the classes were built.
uint64_t CZpElfDwarf::GetParentNodeId(uint64_t id) {
    const auto it = m_classParent.find(id);
    return it == m_classParent.end() ? 0 : it->second;
}

// The stored value is an entry offset, which the id base turns into a class id. Offsets of merged
// entries lead to the kept class only after ResolveClassAliases has run.
bool CZpElfDwarf::GetClassNodeOfType(uint64_t key, ZpSymNode& out) {
    auto it = m_dsym.varClassType.find(key);
    if (it == m_dsym.varClassType.end()) return false;
    return GetSymNodeById(it->second | kZpClassIdBase, out);
}
