// Symbols from the DWARF entries: function, source, variable and parameter
// records, their parents and source numbers, and the declaration queries.
#include "zp_dwarf_symbols.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "logging/log.h"
#include "zp_dwarf_die_util.h"
#include "zp_elf_dwarf.h"
#include "zp_error.h"
#include "zp_kind.h"

using namespace zpdw;

// ---- process-wide source numbering ----

std::vector<ZpSourcePair>& ZpSourcePairList() {
    // One list for the whole process, because both builds number their sources through it: the
    // pair at index i stands for source number i + 1.
    static std::vector<ZpSourcePair> list;
    return list;
}

// The matcher used until another is installed. It looks for an equal path over all candidates
// first and for an equal file name after that, so a same-named file in another directory cannot
// win over the exact path. Null candidates are already taken; -1 means no partner.
ZpSourcePathMatcher& ZpSourcePathMatching() {
    static ZpSourcePathMatcher matcher = [](const char* path1, const std::vector<const char*>& candidates) {
        if (!path1) return -1;
        for (size_t i = 0; i < candidates.size(); ++i)
            if (candidates[i] && std::strcmp(candidates[i], path1) == 0) return static_cast<int>(i);
        const char* n1 = path1;
        FindFileNamePos(path1, &n1);
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (!candidates[i]) continue;
            const char* n2 = candidates[i];
            FindFileNamePos(candidates[i], &n2);
            if (std::strcmp(n1, n2) == 0) return static_cast<int>(i);
        }
        return -1;
    };
    return matcher;
}

// Filled while the first build is read and consulted by the second, hence shared by the process
// and not kept in a reader.
ZpCFunctionHomes& ZpFirstBuildCFunctions() {
    static ZpCFunctionHomes functions;
    return functions;
}

// Stores the unit name once and refers to it by index. Duplicate rows are accepted here and
// removed by Seal.
void ZpCFunctionHomes::Add(uint64_t nameId, uint32_t number, const std::string& unit) {
    auto [it, fresh] = m_unitIds.try_emplace(unit, static_cast<uint32_t>(m_units.size()));
    if (fresh) m_units.push_back(unit);
    m_rows.push_back({nameId, number, it->second});
}

// Has to run after the last Add and before any lookup, since RowsOf and FirstNumber search by
// halves in the order made here. Adding after it would break that order and give known units a
// second index, as the map from name to index is emptied.
void ZpCFunctionHomes::Seal() {
    std::sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) {
        return a.nameId != b.nameId ? a.nameId < b.nameId : a.unit < b.unit;
    });
    // A name whose functions lie in files of different numbers is in several.
    for (size_t i = 0; i < m_rows.size();) {
        size_t j = i + 1;
        bool several = false;
        // Rows (7, number 3, unit 0) and (7, number 5, unit 1) differ in number, so both are set
        // to kSeveral. Afterwards all rows of one name carry the same number.
        for (; j < m_rows.size() && m_rows[j].nameId == m_rows[i].nameId; ++j)
            several |= m_rows[j].number != m_rows[i].number;
        if (several)
            for (size_t k = i; k < j; ++k) m_rows[k].number = kSeveral;
        i = j;
    }
    // Duplicates go after the marking: two rows of one name and unit may differ in number, and
    // removing one earlier would hide that the name lies in several files.
    m_rows.erase(std::unique(m_rows.begin(), m_rows.end(),
                             [](const Row& a, const Row& b) { return a.nameId == b.nameId && a.unit == b.unit; }),
                 m_rows.end());
    m_rows.shrink_to_fit();
    m_units.shrink_to_fit();
    std::unordered_map<std::string, uint32_t>().swap(m_unitIds);
}

void ZpCFunctionHomes::clear() {
    std::vector<Row>().swap(m_rows);
    std::vector<std::string>().swap(m_units);
    std::unordered_map<std::string, uint32_t>().swap(m_unitIds);
}

// Returns the rows of one name as a pair of begin and end pointers, equal when the name is
// unknown. The pointers hold until the table is changed.
std::pair<const ZpCFunctionHomes::Row*, const ZpCFunctionHomes::Row*> ZpCFunctionHomes::RowsOf(uint64_t nameId) const {
    auto range = std::equal_range(m_rows.data(), m_rows.data() + m_rows.size(), Row{nameId, 0, 0},
                                  [](const Row& a, const Row& b) { return a.nameId < b.nameId; });
    return {range.first, range.second};
}

// Translates this table's unit indexes into those of the first table, by unit name, with kNone for
// units that the first one lacks. FirstNumber can then compare plain numbers instead of texts.
std::vector<uint32_t> ZpCFunctionHomes::UnitsIn(const ZpCFunctionHomes& first) const {
    std::unordered_map<std::string_view, uint32_t> theirs;
    // The keys are views into first.m_units, which must stay unchanged while the map lives; that
    // is the length of this call.
    for (size_t i = 0; i < first.m_units.size(); ++i) theirs.emplace(first.m_units[i], static_cast<uint32_t>(i));
    std::vector<uint32_t> map(m_units.size(), kNone);
    for (size_t i = 0; i < m_units.size(); ++i)
        if (auto it = theirs.find(m_units[i]); it != theirs.end()) map[i] = it->second;
    return map;
}

// Finds the number the first build gave to a function. The name must have a single number in each
// build, and at least one unit must hold it in both; otherwise the result is false and number is
// left alone.
bool ZpCFunctionHomes::FirstNumber(uint64_t nameId, const ZpCFunctionHomes& first,
                                   const std::vector<uint32_t>& unitsInFirst, uint32_t& number) const {
    const auto [mine, mineEnd] = RowsOf(nameId);
    const auto [theirs, theirsEnd] = first.RowsOf(nameId);
    // Looking at the first row is enough, because Seal gives all rows of a name the same number.
    if (mine == mineEnd || theirs == theirsEnd || mine->number == kSeveral || theirs->number == kSeveral)
        return false;
    for (const Row* r = mine; r != mineEnd; ++r) {
        if (r->unit >= unitsInFirst.size() || unitsInFirst[r->unit] == kNone) continue;
        const uint32_t unit = unitsInFirst[r->unit];
        // A name's rows are in unit order.
        const Row* t = std::lower_bound(theirs, theirsEnd, unit, [](const Row& a, uint32_t u) { return a.unit < u; });
        if (t != theirsEnd && t->unit == unit) return number = theirs->number, true;
    }
    return false;
}

// Clears the state shared between builds. It belongs before the first build of a new comparison;
// the pair list keeps bare pointers to path texts, which must not outlive those texts.
void ZpResetSourceNumbering() {
    ZpSourcePairList().clear();
    ZpSourceNumberMap().clear();
    ZpFirstBuildCFunctions().clear();
}

// Cuts off leading digits: "3foo" gives "foo", and "12" gives an empty text with true. The number
// is not compared with the length of the rest. Without a leading digit the result is false and out
// stays as it was.
bool ZpSkipLengthPrefix(const char* text, std::string& out) {
    if (!text || *text < '0' || *text > '9') return false;
    while (*text >= '0' && *text <= '9') ++text;
    out = text;
    return true;
}

// False means that the name is to be dropped. The text may also be shortened in place, so callers
// have to use it after the call and not a copy made before.
bool ZpTaskingDemangledName(std::string& text, bool isVariable) {
    if (isVariable) {
        static constexpr std::string_view kAnon = "(anonymous namespace)";
        // A ")::" normally means that the variable lives inside a function, as in "f(int)::x", and
        // it is refused. In "(anonymous namespace)::x" the parenthesis found, at position 20, is
        // the one closing the namespace text, so that name passes.
        const size_t last = text.rfind(")::");
        if (last != std::string::npos) {
            const size_t anon = text.find(kAnon);
            if (anon == std::string::npos || last != anon + kAnon.size() - 1) return false;
        }
        if (text.find(") const::") != std::string::npos) return false;
    }
    // Names of internal linkage carry a generated scope: "_INTERNAL_ab::x" is cut after the first
    // "::" and leaves "x".
    const size_t internal = text.find("_INTERNAL_");
    if (internal != std::string::npos) {
        const size_t colons = text.find("::");
        if (colons != std::string::npos) text.erase(0, colons + 2);
    }
    // Refuses generated objects such as "vtable for A", whose demangled text contains " for ".
    if (text.find(" for ") != std::string::npos || text.find("string literal") != std::string::npos) return false;
    return true;
}

// Handles names that do not start with "_Z". For a structure, "__SO__3Foo" becomes "_Z3Foo" and is
// marked for demangling; a name like "__x_type_info" is refused; any other passes as it is.
bool ZpTaskingPlainName(const std::string& text, bool isStructure, std::string& rewritten, bool& demangle) {
    demangle = false;
    if (isStructure && StartsWith(text, "__SO__")) {
        rewritten = "_Z" + text.substr(6);
        demangle = true;
        return true;
    }
    if (StartsWith(text, "__") && EndsWith(text, "_type_info")) return false;
    rewritten = text;
    return true;
}

// ---- entry reading ----

bool CZpElfDwarf::ReadDie(die_info& die, uint32_t offset) {
    // False means that the offset lies outside the section. Callers rely on this to end their
    // walks, since a damaged length can lead past the end.
    if (!m_infoData || offset >= m_infoSize) return false;
    read_full_die(die, offset, 6);
    return true;
}

uint32_t CZpElfDwarf::SkipDie(const die_info& die) { return skip_die_subtree(die); }

// Reads the entry a reference leads to and points at to it. While the symbol step runs, the last
// such entry is kept, since neighbouring entries often refer to the same one; outside the step
// each call reads afresh.
bool CZpElfDwarf::ReadLink(die_info& buffer, const die_info*& at, uint32_t offset) {
    if (!m_dsym.keepTypeTexts) {
        if (!ReadDie(buffer, offset)) return false;
        at = &buffer;
        return true;
    }
    if (!m_infoData || offset >= m_infoSize) return false;
    const EntryReadLock hold(*this);
    if (!m_lastLink) m_lastLink = std::make_unique<die_info>();
    // Offset 0 marks the kept entry as empty, so a request for offset 0 itself is read each time.
    if (m_lastLinkOffset != offset || offset == 0) {
        m_lastLinkOffset = 0;  // a read that raises keeps nothing
        read_full_die(*m_lastLink, offset, 6);
        m_lastLinkOffset = offset;
    }
    // The caller gets its own copy, so a later read that replaces the kept entry does not change
    // what at points to.
    buffer = *m_lastLink;
    at = &buffer;
    return true;
}

uint64_t CZpElfDwarf::NameIdOfEntryText(const char* text) {
    // Only while the step runs: the pool only grows then, and a text's id
    // stays. A map with a parent may find a text there that it did not
    // know at first.
    if (!m_dsym.keepTypeTexts || !m_nameMap || m_nameMap->hasParent()) return m_nameMap ? m_nameMap->GetOrAddId(text) : 0;
    // Texts of .debug_str by offset, those in the entries (DW_FORM_string)
    // by offset with the top bit set; any other text is not kept.
    const auto at = reinterpret_cast<uintptr_t>(text);
    const auto str = reinterpret_cast<uintptr_t>(m_dstrData), info = reinterpret_cast<uintptr_t>(m_infoData);
    uint32_t key = 0;
    // The top bit keeps the two sections apart: offset 0x40 of .debug_str has key 0x40, and the
    // same offset among the entries has 0x80000040. Sections of 0x80000000 bytes or more are not
    // kept, because their offsets would reach into that bit.
    if (m_dstrData && at >= str && at - str < m_dstrTextEnd && m_dstrTextEnd < 0x80000000u)
        key = static_cast<uint32_t>(at - str);
    else if (m_infoData && at >= info && at - info < m_infoSize && m_infoSize < 0x80000000u)
        key = static_cast<uint32_t>(at - info) | 0x80000000u;
    else
        return m_nameMap->GetOrAddId(text);
    auto& kept = m_dsym.strNameIds;
    // Ids belong to one name map, so the kept ids are dropped when the map is a different one.
    if (kept.map != m_nameMap) kept = {m_nameMap, {}};
    if (const std::optional<uint64_t> id = kept.ids.Find(key)) return *id;
    const uint64_t id = m_nameMap->GetOrAddId(text);
    if (id) kept.ids.Set(key, id);
    return id;
}

const char* CZpElfDwarf::PathText(uint64_t pathId) const {
    return (m_pathMap && pathId) ? m_pathMap->IdToStr(pathId) : nullptr;
}

// ---- the symbol step ----

void CZpElfDwarf::MakeSymbolNodes() {
    // The order matters: MakeSymbols fills the function records and the lists of functions and
    // variables still without a file; the two passes after TakeOutOfLineCopies settle their
    // sources and node ids.
    if (!m_programInf.DebugInf) return;
    const EntryStepHold entries(*this);
    MakeSymbols();
    TakeOutOfLineCopies();
    MakeDefFuncSymNodes();
    DetermineFileToWhichVariableBelongs();
    // The address ranges of the sources come with the narrowing layer, which
    // hooks in here; the class nodes follow.
    MakeClassMemAry();
    m_dsym.declarations.shrink_to_fit();
    // The texts and ids kept for speed serve this step alone. Turning keepTypeTexts off also
    // returns ReadLink and NameIdOfEntryText to plain reading, which suits the later queries.
    m_dsym.typeTexts = {};
    m_dsym.strNameIds = {};
    m_dsym.keepTypeTexts = false;
    m_lastLink.reset();
    m_lastLinkOffset = 0;
    m_dsym.symbolsMade = true;
}

void CZpElfDwarf::MakeSymbols() {
    WriteLog("[SYM] MakeSymbols");
    MakeTypedefNameMap();
    WriteLog("[SYM] MakeSymbols Inner Start");
    if (!m_cuPositions) return;
    die_info die;
    for (int i = 0; i < m_cuPositions->count(); ++i) {
        ZpCompUnitInf* unit = nullptr;
        m_cuPositions->GetAt(i, unit);
        if (!unit) continue;
        // Language and current source are state that the Make functions read instead of taking
        // them as parameters, so they must be set before the first entry of each unit is handled.
        m_dsym.language = UnitLanguage(*unit);
        if (m_dsym.language == 3) m_cppPresent = true;
        m_dsym.currentSource = unit->source;
        uint32_t off = unit->dieOffset;
        const uint64_t end = unit->End();
        int depth = 0;
        bool first = true;
        // The lower bound stops the walk when a damaged length makes the next offset wrap around
        // to before the unit.
        while (off >= unit->dieOffset && off < end) {
            if (!ReadDie(die, off)) break;
            uint32_t next = die.next_offset;
            // A null entry closes a level of children. The unit entry sets depth to 1, so the null
            // entry that ends its children brings it to 0 and ends the walk.
            if (die.abbrev == 0) {
                if (--depth <= 0) break;
                off = next;
                continue;
            }
            bool continued = false;
            switch (die.tag) {
            case TAG_compile_unit: {
                ZpSrcInf* src = nullptr;
                MakeOrSetSrcInf(unit, src);
                // The unit may have received another source record, and the symbols that follow
                // have to go to that one.
                if (src) m_dsym.currentSource = src;
                break;
            }
            case TAG_subprogram:
                // Here a C++ member's out-of-line entry has no address and refers to its
                // declaration. It makes no record of its own; its parameters go to the record of
                // the declaration, if there is one.
                if (m_dsym.language == 3 && (m_armcc || m_ghs) && !Has(die, AT_low_pc) && Has(die, AT_specification)) {
                    const uint32_t declRef = Ref(die, AT_specification);
                    if (ZpFncInf* f = FindFncInfBySpec(declRef)) {
                        // Parameters of the out-of-line definition go to the declaration's record.
                        uint32_t c = die.next_offset;
                        int d = die.has_children ? 1 : 0;
                        die_info child;
                        // Walks all levels below the definition by counting depth, except classes,
                        // whose methods have parameters that do not belong to this function.
                        while (d > 0 && ReadDie(child, c)) {
                            if (child.abbrev == 0) {
                                --d;
                                c = child.next_offset;
                                continue;
                            }
                            if (IsClassLikeTag(child.tag)) {
                                c = SkipDie(child);
                                continue;
                            }
                            if (child.tag == TAG_formal_parameter) MakeParameter(child, f);
                            if (child.has_children) ++d;
                            c = child.next_offset;
                        }
                        next = die.has_children ? c : die.next_offset;
                    } else if (die.has_children) {
                        // No record exists for the declaration yet, so the definition's offset is
                        // remembered under the declaration's. MakeDefaultParametersOfFunctions
                        // looks there for the parameters.
                        m_dsym.specificSubPro[declRef] = die.offset;
                        next = SkipDie(die);
                    }
                    continued = true;
                } else {
                    next = MakeFunctionSymbol(die, false, nullptr);
                    continued = true;
                }
                break;
            case TAG_variable:
                MakeGlobalVariable(die);
                break;
            case TAG_class:
            case TAG_enumeration:
            case TAG_structure:
            case TAG_union:
            case TAG_namespace:
            case TAG_ghs_namespace:
                next = MakeNestedClass(die, m_dsym.currentSource, nullptr);
                continued = true;
                break;
            default:
                break;
            }
            // When a handler has not set the next offset itself, the children of the unit entry
            // are entered, and those of any other entry are skipped whole.
            if (!continued && die.has_children) {
                if (first)
                    depth = 1;
                else
                    next = SkipDie(die);
            }
            first = false;
            off = next;
        }
    }
    m_dsym.currentSource = nullptr;
}

// Makes or completes the record of one function, then walks its children for parameters, locals,
// inlined calls and nested classes. It returns the offset behind the whole subtree, from which the
// caller goes on.
uint32_t CZpElfDwarf::MakeFunctionSymbol(die_info& die, bool memberFunction, ZpClassInf* cls, ZpFncInf** made) {
    if (made) *made = nullptr;
    if (m_ghs && Flag(die, AT_declaration) && m_dsym.language != 3) return SkipDie(die);
    ZpFncInf* f = MakeFncInf(die, memberFunction, cls);
    if (made) *made = f;
    ZpSrcInf* src = m_dsym.currentSource;
    // Holds when this very entry supplied the code. If the function is declared in the unit's own
    // source, the parent is known at once; if it is declared elsewhere, say in a header, and has a
    // size, it waits in fncFileOpen for MakeDefFuncSymNodes.
    if (src && f && f->definingEntry == die.offset) {
        if (src->pathId == f->m_uFlIdInDECL) {
            src->functions[f->id] = f;
            m_srcParent[f->id] = src->id;
            f->parentSourceId = src->id;
        } else if (f->size) {
            m_dsym.fncFileOpen[f->id] = f;
        }
    }
    // A frame base given as a location list is kept by entry offset. This happens before the test
    // for a missing record, so a function without a name has its list kept too.
    const attribute* fb = dwarf_attr(die, m_ghs ? AT_ghs_frame_base : AT_frame_base);
    if (fb && (m_ghs || IsLocListForm(Form(fb)))) m_dsym.frameBaseList[die.offset] = fb->value;
    if (!f) return SkipDie(die);
    if (!die.has_children) return die.next_offset;
    uint32_t off = die.next_offset;
    int depth = 1;
    die_info c;
    // Blocks inside the function raise depth and are walked, so their variables go to f as well.
    // The handlers that return an offset have consumed their subtree, and depth stays as it is.
    while (depth > 0 && ReadDie(c, off)) {
        if (c.abbrev == 0) {
            --depth;
            off = c.next_offset;
            continue;
        }
        if (IsClassLikeTag(c.tag)) {
            off = MakeNestedClass(c, src, nullptr);
            continue;
        }
        if (c.tag == TAG_inlined_subroutine) {
            m_dsym.inlinePresent = true;
            off = MakeInlineSymbol(c);
            continue;
        }
        if (c.tag == TAG_formal_parameter) {
            MakeParameter(c, f);
            off = c.has_children ? SkipDie(c) : c.next_offset;
            continue;
        }
        if (c.tag == TAG_variable) {
            MakeLocalVariable(c, f);
            off = c.has_children ? SkipDie(c) : c.next_offset;
            continue;
        }
        if (c.has_children) ++depth;
        off = c.next_offset;
    }
    return off;
}

// Treats an inlined call like a function whose record is found through its name. Calls nested in
// it are handled by recursion and get records of their own, while its parameters and locals go to
// f. A call without a name is skipped with its children.
uint32_t CZpElfDwarf::MakeInlineSymbol(die_info& die) {
    ZpFncInf* f = MakeFncInf(die);
    if (!f) return SkipDie(die);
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
        if (c.tag == TAG_inlined_subroutine) {
            off = MakeInlineSymbol(c);
            continue;
        }
        if (IsClassLikeTag(c.tag)) {
            off = SkipDie(c);
            continue;
        }
        if (c.tag == TAG_formal_parameter || c.tag == TAG_variable) {
            if (c.tag == TAG_formal_parameter)
                MakeParameter(c, f);
            else
                MakeLocalVariable(c, f);
            off = c.has_children ? SkipDie(c) : c.next_offset;
            continue;
        }
        if (c.has_children) ++depth;
        off = c.next_offset;
    }
    return off;
}

// ---- function records ----

ZpFncInf* CZpElfDwarf::MakeFncInf(const die_info& die, bool memberFunction, ZpClassInf* cls) {
    // Brings the entries of one function together: declaration, definition and inlined calls share
    // a record when name and declaration position agree. An entry for which no name is found gets
    // no record.
    ZpDieDecl decl;
    GetDieName(die, decl);
    GetDieDecl(die, decl);
    if (!decl.nameId) return nullptr;
    const char* name = m_nameMap ? m_nameMap->IdToStr(decl.nameId) : nullptr;
    const std::string text = name ? name : "";
    uint64_t start = 0, size = 0;
    uint32_t space = 0;
    const bool code = GetDieAddressRange(die, start, size, space);
    const uint64_t packed = decl.Packed();
    // In C++ the first record of the same name is accepted even at another position, provided the
    // text shows enough of the signature. "f(int)" qualifies, since its last character but one is
    // 't'; "f()" has three characters and no "::", so its position must agree.
    const bool loose = m_dsym.language == 3 && !m_tasking &&
                       ((text.size() > 3 && text[text.size() - 2] != ')') || text.find("::") != std::string::npos);
    ZpFncInf* match = nullptr;
    bool firstCandidate = true;
    // The key with position 0 sorts before the others of that name, so the walk starts at the
    // first record of the name and stops at the next name. The record's own position is compared,
    // not the key, as it may have been filled in later.
    for (auto it = m_dsym.fncByNameDecl.lower_bound({text, 0}); it != m_dsym.fncByNameDecl.end() && it->first.first == text;
         ++it) {
        if (it->second->declPosition == packed || (firstCandidate && loose)) {
            match = it->second;
            break;
        }
        firstCandidate = false;
    }
    if (!match) return CreateFncInf(die, decl, memberFunction, cls);
    if (code && match->address != start) {
        // A record that already has code at another address is left alone, and this code gets a
        // record of its own. A record without an address so far was a declaration and is completed
        // below.
        if (match->address != 0) {
            ZpFncInf* other = MakeFncInfByAddress(die, decl, memberFunction, cls);
            // Another definition of a member function (a C++ destructor or
            // constructor variant beside the first one) belongs to its class.
            if (other && other != match) {
                const auto parent = m_classParent.find(match->id);
                // Does not replace a parent that the other record already has.
                if (parent != m_classParent.end()) m_classParent.emplace(other->id, parent->second);
            }
            return other;
        }
        SetFncInfFromDie(match, die, decl);
        ZpSymNode scratch;
        scratch.kind = ZK_FNC;
        // The definition's type replaces the one from the declaration only when it could be
        // determined.
        if (SetNodeTypeInfo(die, scratch, memberFunction, cls) && scratch.typeId) {
            match->typeId = scratch.typeId;
            match->attrId = scratch.attrId;
        }
    } else if (!code && die.tag == TAG_inlined_subroutine) {
        SetFncInfFromDie(match, die, decl);
    }
    return match;
}

// Separates functions that share a name but not their code. A record counts as the same when
// address, type and attributes agree; otherwise a new one is created.
ZpFncInf* CZpElfDwarf::MakeFncInfByAddress(const die_info& die, const ZpDieDecl& decl, bool memberFunction,
                                           ZpClassInf* cls) {
    const char* name = m_nameMap->IdToStr(decl.nameId);
    const std::string text = name ? name : "";
    uint64_t start = 0, size = 0;
    uint32_t space = 0;
    GetDieAddressRange(die, start, size, space);
    // The type goes into a scratch node first, so that it can be compared before any record is
    // touched.
    ZpSymNode scratch;
    scratch.kind = ZK_FNC;
    SetNodeTypeInfo(die, scratch, memberFunction, cls);
    for (auto it = m_dsym.fncByNameAddr.lower_bound({text, 0}); it != m_dsym.fncByNameAddr.end() && it->first.first == text;
         ++it) {
        ZpFncInf* f = it->second;
        if (f->address == start && f->typeId == scratch.typeId && f->attrId == scratch.attrId) {
            SetFncInfFromDie(f, die, decl);
            return f;
        }
    }
    return CreateFncInf(die, decl, memberFunction, cls);
}

// The record's id is the offset of the entry that created it, which FindFncInfBySpec and the
// queries rely on. An entry that already has a record gets that one back unchanged.
ZpFncInf* CZpElfDwarf::CreateFncInf(const die_info& die, const ZpDieDecl& decl, bool memberFunction, ZpClassInf* cls) {
    if (m_fncInfMap.count(die.offset)) return m_fncInfMap[die.offset].get();
    auto owned = std::make_unique<ZpFncInf>();
    ZpFncInf* f = owned.get();
    f->id = die.offset;
    f->kind = ZK_FNC;
    f->nameId = decl.nameId;
    f->declPosition = decl.Packed();
    f->m_uFlIdInDECL = decl.file;
    m_fncInfMap[f->id] = std::move(owned);
    SetFncInfFromDie(f, die, decl);
    ZpSymNode scratch;
    scratch.kind = ZK_FNC;
    if (SetNodeTypeInfo(die, scratch, memberFunction, cls) && scratch.typeId) {
        f->typeId = scratch.typeId;
        f->attrId = scratch.attrId;
    }
    // Indexed by name and position so that MakeFncInf finds the record for the next entry of this
    // function.
    if (const char* name = m_nameMap->IdToStr(decl.nameId); name && *name)
        m_dsym.fncByNameDecl.emplace(std::make_pair(std::string(name), f->declPosition), f);
    return f;
}

// Moves what the entry knows into the record. The state is 0 when new, 4 for a mere declaration, 1
// with code and 3 once an inlined call was seen; a later declaration does not lower a state
// already reached.
void CZpElfDwarf::SetFncInfFromDie(ZpFncInf* f, const die_info& die, const ZpDieDecl& decl) {
    if (f->inlineKind == 0) f->inlineKind = GetInlineKind(die);
    if (die.tag == TAG_inlined_subroutine) {
        if (!f->m_uFlIdInDECL && decl.file) {
            f->declPosition = decl.Packed();
            f->m_uFlIdInDECL = decl.file;
        }
        // Address, size and ranges stay untouched, so a function that also has code of its own
        // keeps them.
        f->state = 3;
        return;
    }
    if (Flag(die, AT_declaration)) {
        if (f->state == 0) f->state = 4;
        return;
    }
    uint64_t start = 0, size = 0;
    uint32_t space = 0;
    std::vector<ZpRangeInf> pieces;
    GetDieAddressRange(die, start, size, space, &pieces);
    // An address of 0 counts as no code, which leaves the state as it was.
    if (start == 0) return;
    f->address = start;
    f->size = size;
    f->space = space;
    // A function split into parts (gcc's ".cold" blocks) keeps every part,
    // so that the addresses of each belong to its source.
    f->ranges = std::move(pieces);
    // MakeFunctionSymbol compares this with the entry at hand to tell whether that entry defined
    // the function, and SetFunctionParent asks for it before using the line program.
    f->definingEntry = die.offset;
    f->state = 1;
    // The position of the definition is used only when no declaration gave one, so a method keeps
    // the file in which it was declared.
    if (!f->m_uFlIdInDECL) {
        f->declPosition = decl.Packed();
        f->m_uFlIdInDECL = decl.file;
    }
    if (const char* name = m_nameMap->IdToStr(f->nameId))
        m_dsym.fncByNameAddr.emplace(std::make_pair(std::string(name), start), f);
}

// Start and size describe the first piece. For pieces 0x1000 to 0x1100 and 0x5000 to 0x5020 the
// result is 0x1000 with size 0x100, not a span up to 0x5020; the second piece is seen only through
// pieces. For low and high addresses pieces stays empty.
bool CZpElfDwarf::GetDieAddressRange(const die_info& die, uint64_t& start, uint64_t& size, uint32_t& space,
                                     std::vector<ZpRangeInf>* pieces) {
    start = size = 0;
    space = 0;
    if (pieces) pieces->clear();
    // An inlined call has a range, but it is part of the calling function; reporting it would give
    // the called function a false address.
    if (die.tag == TAG_inlined_subroutine) return false;
    ZpCompUnitInf* unit = FindUnitOfOffset(die.offset);
    if (!unit) return false;
    if (const attribute* r = dwarf_attr(die, AT_ranges)) {
        std::vector<ZpRangeInf> ranges;
        ReadRangeList(unit->lowPc == 0xFFFFFFFFu ? 0 : unit->lowPc, &ranges, static_cast<uint32_t>(r->value));
        // A list that is empty or starts with an empty piece is ignored, and low and high pc are
        // tried instead.
        if (!ranges.empty() && ranges[0].low < ranges[0].high) {
            start = ranges[0].low;
            size = ranges[0].high - ranges[0].low;
            // The third value of a range-list piece says "no source"
            // (0xFFFFFFFF); it is no address space. The code is in space 0,
            // as for a function with low and high pc, so that the source
            // lookups of its addresses match.
            space = 0;
            if (pieces) {
                for (ZpRangeInf& piece : ranges) piece.value3 = space;
                *pieces = std::move(ranges);
            }
            return true;
        }
    }
    const attribute* lo = dwarf_attr(die, AT_low_pc);
    const attribute* hi = dwarf_attr(die, AT_high_pc);
    // A value of 0 is treated like a missing attribute, so nothing is placed at address 0.
    if (!lo || !lo->value || !hi || !hi->value) return false;
    // The form tells the meaning of the high value: as an address it is the end, otherwise a
    // length. With low 0x1000, the address 0x1040 and the constant 0x40 both give size 0x40.
    if (Form(hi) == FORM_addr) {
        if (hi->value <= lo->value) return false;
        start = lo->value;
        size = hi->value - lo->value;
    } else {
        start = lo->value;
        size = hi->value;
    }
    return true;
}

// Finds a record only through the entry that created it. A declaration that was merged into an
// earlier record has no key of its own here.
ZpFncInf* CZpElfDwarf::FindFncInfBySpec(uint64_t offset) {
    auto it = m_fncInfMap.find(offset);
    return it == m_fncInfMap.end() ? nullptr : it->second.get();
}

ZpFncInf* CZpElfDwarf::FindFncInfByNameDecl(const die_info& die) {
    ZpDieDecl decl;
    GetDieName(die, decl);
    GetDieDecl(die, decl);
    if (!decl.nameId) return nullptr;
    const char* name = m_nameMap->IdToStr(decl.nameId);
    const std::string text = name ? name : "";
    // The same rule as in MakeFncInf. The two have to change together, or this search would miss
    // records that MakeFncInf treats as the same function.
    const bool loose = m_dsym.language == 3 && !m_tasking &&
                       ((text.size() > 3 && text[text.size() - 2] != ')') || text.find("::") != std::string::npos);
    bool firstCandidate = true;
    for (auto it = m_dsym.fncByNameDecl.lower_bound({text, 0}); it != m_dsym.fncByNameDecl.end() && it->first.first == text;
         ++it) {
        if (it->second->declPosition == decl.Packed() || (firstCandidate && loose)) return it->second;
        firstCandidate = false;
    }
    return nullptr;
}

bool CZpElfDwarf::FindFirstFunctionDeclFile(const ZpCompUnitInf& unit, uint32_t& fileNo) {
    die_info die;
    if (!ReadDie(die, unit.dieOffset) || !die.has_children) return false;
    uint32_t off = die.next_offset;
    // Looks at the direct children of the unit entry and skips their subtrees, so functions inside
    // namespaces or classes are not considered. The number returned counts in the unit's own file
    // table and is not a source number.
    while (off < unit.End() && ReadDie(die, off)) {
        if (die.abbrev == 0) break;
        if (die.tag == TAG_subprogram && Has(die, AT_low_pc) && Has(die, AT_decl_file)) {
            fileNo = static_cast<uint32_t>(Const(dwarf_attr(die, AT_decl_file)));
            return true;
        }
        off = die.has_children ? SkipDie(die) : die.next_offset;
    }
    return false;
}

// ---- variables and parameters ----

bool CZpElfDwarf::GetStaticAddress(const die_info& die, uint64_t& address) {
    // Accepts just an expression that evaluates to a plain address. Locations held as a list, in a
    // register or relative to a frame give false, and address is left as it was.
    const attribute* loc = dwarf_attr(die, AT_location);
    if (!loc || !IsBlockForm(Form(loc))) return false;
    location_result r;
    const uint64_t value = eval_location_expr(*loc, r);
    if (!r.isAddr) return false;
    address = value;
    return true;
}

bool CZpElfDwarf::HasStaticLocation(const die_info& die) {
    const attribute* loc = dwarf_attr(die, AT_location);
    if (!loc || !IsBlockForm(Form(loc))) return false;
    location_result r;
    eval_location_expr(*loc, r);
    // Wider than GetStaticAddress: an expression that sets none of the result flags counts as
    // static too.
    return r.isAddr || (!r.isReg && !r.isBaseReg && !r.isFbreg && !r.isArith);
}

bool CZpElfDwarf::IsExternalDie(const die_info& die) {
    ChainGuard guard;
    die_info link;
    const die_info* at = &die;
    for (;;) {
        const die_info& cur = *at;
        // The chain of references can run in a circle in damaged input; the guard refuses an
        // offset it has seen and so ends the loop. The other loops over such chains work the same
        // way.
        if (!guard.Enter(cur.offset)) return false;
        if (Flag(cur, AT_external)) return true;
        // The reference is taken out as a value before ReadLink runs, because cur may lie in the
        // buffer that ReadLink overwrites.
        uint32_t ref = Ref(cur, AT_specification);
        if (!ref) ref = Ref(cur, AT_abstract_origin);
        if (!ref || !ReadLink(link, at, ref)) return false;
    }
}

bool CZpElfDwarf::IsArtificialDie(const die_info& die, bool thisRule) {
    // With m_ghs a C++ parameter named "this" counts as artificial even without the flag. Callers
    // that want the flag alone pass false for thisRule.
    if (thisRule && m_ghs && m_dsym.language == 3 && die.tag == TAG_formal_parameter) {
        const char* n = Text(die, AT_name);
        if (n && std::strcmp(n, "this") == 0) return true;
    }
    ChainGuard guard;
    die_info link;
    const die_info* at = &die;
    for (;;) {
        const die_info& cur = *at;
        if (!guard.Enter(cur.offset)) return false;
        if (Flag(cur, AT_artificial)) return true;
        uint32_t ref = Ref(cur, AT_specification);
        if (!ref) ref = Ref(cur, AT_abstract_origin);
        if (!ref || !ReadLink(link, at, ref)) return false;
    }
}

bool CZpElfDwarf::IsDeclarationDie(const die_info& die) { return Flag(die, AT_declaration); }

bool CZpElfDwarf::IsStaticVariableDie(const die_info& die) {
    // Besides answering, this notes pairs of member declaration and definition in
    // staticMemberDefs. It must therefore be asked once per variable, or the pair is noted twice.
    if (const uint32_t declRef = Ref(die, AT_specification)) {
        die_info s;
        if (ReadDie(s, declRef) && s.tag == TAG_member) m_dsym.staticMemberDefs.emplace_back(declRef, die.offset);
        return false;
    }
    // A linkage name shows that the variable is visible to other units, so it is not static to
    // this file.
    if (Has(die, AT_linkage_name) || Has(die, AT_MIPS_linkage_name)) return false;
    return HasStaticLocation(die) && !IsExternalDie(die);
}

// Records variables at a fixed address and drops those that are declared only or live elsewhere.
// The order of steps counts: the name may be replaced by that of the label before AddVariableNode
// adds the source number to it.
void CZpElfDwarf::MakeGlobalVariable(const die_info& die) {
    if (Flag(die, AT_declaration)) return;
    uint64_t address = 0;
    if (!GetStaticAddress(die, address)) return;
    ZpSymNode node;
    node.m_Id = die.offset;
    node.kind = IsStaticVariableDie(die) ? ZK_SVR : ZK_GVR;
    node.address = address;
    ZpDieDecl decl;
    bool fromSpec = false;
    if (!GetDieNameAndDecl(die, node, decl, &fromSpec)) return;
    if (fromSpec) {
        // A definition named through its declaration takes the symbol's name.
        auto it = m_labelAddr.find(address);
        // Without a named label at that address the variable is dropped.
        if (it == m_labelAddr.end() || !it->second.nameId) return;
        node.nameId = decl.nameId = it->second.nameId;
    }
    // With these two toolchains a global can be described in several units; AddVariableNode notes
    // its address, and later copies end here.
    if ((m_armcc || m_renesas) && node.kind == ZK_GVR && m_dsym.globalAddr.count(address)) return;
    SetNodeTypeInfo(die, node, false, nullptr);
    FindVariableClassType(die, node);
    AddVariableNode(node, decl, nullptr);
}

void CZpElfDwarf::MakeLocalVariable(const die_info& die, ZpFncInf* f) {
    if (!f || IsArtificialDie(die) || Flag(die, AT_declaration)) return;
    ZpSymNode node;
    node.m_Id = die.offset;
    node.kind = ZK_LVR;
    ZpDieDecl decl;
    if (!GetDieNameAndDecl(die, node, decl)) return;
    uint64_t address = 0;
    // A local at a fixed address is a function's static variable and gets the kind ZK_FVR;
    // AddVariableNode treats that kind apart from ordinary locals.
    if (GetStaticAddress(die, address)) {
        node.kind = ZK_FVR;
        node.address = address;
    } else {
        node.address = 0;
        // A name already known among the function's locals is not taken again, so of two variables
        // with one name in different blocks the first stays.
        if (f->locals.count(node.nameId)) return;
    }
    SetNodeTypeInfo(die, node, false, nullptr);
    AddVariableNode(node, decl, f);
}

// With a counter, parameters are named param1, param2 and so on, for functions that have no
// definition to take names from; without one, the entry's own name is used. Artificial parameters
// are left out in both cases and use up no number.
void CZpElfDwarf::MakeParameter(const die_info& given, ZpFncInf* f, int* counter) {
    if (!f || given.tag != TAG_formal_parameter) return;
    if (IsArtificialDie(given)) return;
    die_info die = given;
    if (m_tasking) {
        // The entry of the origin replaces the copy, since name and type stand there, but the node
        // id further down stays that of the given entry.
        if (const uint32_t origin = Ref(given, AT_abstract_origin)) ReadDie(die, origin);
        const char* n = Text(die, AT_name);
        const char* fn = m_nameMap->IdToStr(f->nameId);
        // The "this" parameter makes no node; its type tells which class the function belongs to.
        if (n && std::strcmp(n, "this") == 0 && fn && std::strstr(fn, "::")) {
            FindTypeClass(die, f->id);
            return;
        }
    }
    ZpSymNode node;
    node.m_Id = given.offset;
    node.kind = ZK_PAR;
    if (counter) {
        SetNodeTypeInfo(die, node, false, nullptr);
        char name[32];
        std::snprintf(name, sizeof name, "param%d", *counter);
        node.nameId = m_nameMap->GetOrAddId(name);
        f->params.emplace(node.nameId, node.m_Id);
        SymNodes()[node.m_Id] = node;
        ++*counter;
        return;
    }
    ZpDieDecl decl;
    if (!GetDieNameAndDecl(die, node, decl)) return;
    // The same parameter can come from the definition and from an inlined copy; the first one
    // stays.
    if (f->params.count(node.nameId)) return;
    SetNodeTypeInfo(die, node, false, nullptr);
    f->params.emplace(node.nameId, node.m_Id);
    SymNodes()[node.m_Id] = node;
}

void CZpElfDwarf::MakeDefaultParameters(uint32_t offset, ZpFncInf* f) {
    die_info die;
    if (!f || !ReadDie(die, offset) || !die.has_children) return;
    int counter = 1;
    uint32_t off = die.next_offset;
    int depth = 1;
    die_info c;
    // Walks all levels below the entry but leaves out nested classes, whose methods have
    // parameters of their own. For a method with an artificial "this" and two further parameters,
    // the names are param1 and param2.
    while (depth > 0 && ReadDie(c, off)) {
        if (c.abbrev == 0) {
            --depth;
            off = c.next_offset;
            continue;
        }
        if (IsClassLikeTag(c.tag)) {
            off = SkipDie(c);
            continue;
        }
        if (c.tag == TAG_formal_parameter) MakeParameter(c, f, &counter);
        if (c.has_children) ++depth;
        off = c.next_offset;
    }
}

void CZpElfDwarf::MakeDefaultParametersOfFunctions() {
    for (auto& [id, f] : m_fncInfMap) {
        // Applies to functions without code that have no parameters yet, so names taken from a
        // definition are not replaced.
        if (f->address || f->size || !f->params.empty()) continue;
        // Prefers the definition's entry that MakeSymbols remembered for this declaration;
        // otherwise the record's id is itself the offset of its entry.
        auto it = m_dsym.specificSubPro.find(id);
        MakeDefaultParameters(static_cast<uint32_t>(it != m_dsym.specificSubPro.end() ? it->second : id), f.get());
    }
}

// Final step for each variable: decides whether it is kept, completes its name id with the source
// number, and settles its source or defers it. The name id has to be complete before the node goes
// into the list and the map.
void CZpElfDwarf::AddVariableNode(ZpSymNode& node, const ZpDieDecl& decl, ZpFncInf* f) {
    // Address 0 is accepted only for names in m_zeroAddrNames. The names are compared without
    // source number and static bit.
    if (node.address == 0) {
        const uint64_t plain = node.nameId & kZpPlainIdMask;
        bool zeroName = false;
        for (uint64_t n : m_zeroAddrNames)
            if ((n & kZpPlainIdMask) == plain) zeroName = true;
        if (!zeroName) return;
    }
    if (f) {
        if (node.kind == ZK_FVR) {
            // Function-static variables are known by address only.
            if (m_hdr.machine == kZpEmArm || m_hdr.machine == kZpEmAArch64)
                m_staticVarNames[node.address] = node.nameId & kZpPlainIdMask;
            return;
        }
        if (node.kind == ZK_PAR) f->params.emplace(node.nameId, node.m_Id);
        if (node.kind == ZK_LVR) {
            f->locals.emplace(node.nameId, node.m_Id);
            f->localNodes.push_back(node);
        }
    }
    const bool isVar = node.kind == ZK_GVR || node.kind == ZK_FVR || node.kind == ZK_SVR;
    ZpSrcInf* src = m_dsym.currentSource;
    const bool renesasGlobal = m_renesas && node.kind == ZK_GVR;
    if (src && isVar) {
        // The number goes into the upper bits of the name id, so equal names from different
        // sources get different ids. It is the number of the declaring file if that is not the
        // unit's source; a static also gets its own bit and so stays apart from a global of that
        // name.
        uint32_t number = src->sourceNo;
        if (decl.file && decl.file != src->pathId) number = decl.srcNo;
        if (node.kind == ZK_GVR && !m_renesas) node.nameId |= static_cast<uint64_t>(number & 0xFFFF) << kZpSourceNumberShift;
        if (node.kind == ZK_SVR)
            node.nameId |= (static_cast<uint64_t>(number & 0xFFFF) << kZpSourceNumberShift) | kZpStaticNameBit;
    }
    if (isVar && !renesasGlobal) {
        // Declared in another file, such as a header: the variable waits in varFileOpen until
        // DetermineFileToWhichVariableBelongs finds the source by the number stored above.
        if (!src || (decl.file && decl.file != src->pathId)) {
            m_dsym.varFileOpen.push_back(node.m_Id);
        } else {
            src->variables.push_back(node.m_Id);
            m_srcParent[node.m_Id] = src->id;
        }
    }
    if (node.kind != ZK_PAR && node.kind != ZK_LVR) m_lists[ZL_VAR].Add(node);
    if (isVar && node.address) m_dsym.variableAddresses.insert(node.address);
    SymNodes()[node.m_Id] = node;
    // Noted last, so that MakeGlobalVariable refuses the next description of a global at this
    // address.
    if ((m_armcc || m_renesas) && node.kind == ZK_GVR) m_dsym.globalAddr[node.address] = node.nameId & kZpPlainIdMask;
}

// ---- parents and source numbers ----

void CZpElfDwarf::MakeDefFuncSymNodes() {
    // First gives every function that can have one a parent source, then collects the C names of
    // this build, and only then makes the nodes, because a node's name id contains the source
    // number found in the steps before.
    WriteLog("[SYM] MakeFuncSymNodes");
    for (auto& [id, f] : m_dsym.fncFileOpen)
        if (f->parentSourceId == 0 && !m_srcParent.count(id)) SetFunctionParent(f);
    for (auto& [id, owned] : m_fncInfMap)
        if (owned->parentSourceId == 0) SetFunctionParent(owned.get());
    // Gives 0 for a function whose source is unknown; its name id then carries no number.
    auto numberOf = [&](const ZpFncInf* f) -> uint32_t {
        if (!f->parentSourceId) return 0;
        const ZpSrcInf* s = m_srcpMap ? m_srcpMap->FindById(f->parentSourceId) : nullptr;
        return s ? s->sourceNo : 0;
    };
    // C has no overloading: within one build a C name is one function unless
    // statics of two files share it. A name that one file holds in both
    // builds, compiled in a unit of the same file name in both, is the same
    // function: build 2 takes build 1's number for it, so that a changed
    // prototype, a helper moved into a header or paths spelt otherwise do
    // not part it. Names in several files keep their file's number.
    auto unitName = [this](uint64_t offset) -> std::string {
        const ZpCompUnitInf* u = FindUnitOfOffset(offset);
        if (!u || !u->name || UnitLanguage(*u) != 2) return {};
        const char* name = u->name;
        FindFileNamePos(u->name, &name);
        return name ? name : "";
    };
    ZpCFunctionHomes own;
    for (auto& [id, owned] : m_fncInfMap) {
        const ZpFncInf* f = owned.get();
        if (f->state != 1 && f->state != 3) continue;
        const std::string unit = unitName(f->id);
        if (unit.empty()) continue;
        const uint32_t number = numberOf(f);
        own.Add(f->nameId, number, unit);
        // A record may have been created by a declaration in one unit and defined in another. Both
        // units are noted, so that either can be the one shared with the other build.
        if (f->definingEntry) {
            const std::string defining = unitName(f->definingEntry);
            if (!defining.empty()) own.Add(f->nameId, number, defining);
        }
    }
    own.Seal();
    auto& first = ZpFirstBuildCFunctions();
    // The first build hands its table over, and the second one compares with it. The builds must
    // therefore be read in that order; with an empty table no number is taken over and each
    // function keeps that of its own file.
    if (m_srcBuild) first = std::move(own);
    const std::vector<uint32_t> unitsInFirst = m_srcBuild ? std::vector<uint32_t>{} : own.UnitsIn(first);
    auto cNumber = [&](const ZpFncInf* f, uint32_t& number) {
        if (m_srcBuild || (f->state != 1 && f->state != 3)) return false;
        return own.FirstNumber(f->nameId, first, unitsInFirst, number);
    };
    for (auto& [id, owned] : m_fncInfMap) {
        ZpFncInf* f = owned.get();
        ZpSymNode node;
        node.kind = f->kind;
        node.address = f->address;
        node.size = f->size;
        node.typeId = f->typeId;
        node.space = static_cast<int32_t>(f->space);
        // Adds the inline wording to the attribute text and stores the new id in the record too,
        // so node and record agree.
        if (f->inlineKind >= 1 && f->inlineKind <= 3) {
            std::string text = f->attrId ? m_attrMap->IdToStr(f->attrId) : "";
            AppendInlineText(f->inlineKind, text);
            f->attrId = m_attrMap->GetOrAddId(text.c_str());
        }
        node.attrId = f->attrId;
        uint32_t number = 0;
        if (!cNumber(f, number)) number = numberOf(f);
        node.nameId = f->nameId | (static_cast<uint64_t>(number & 0xFFFF) << kZpSourceNumberShift);
        // Functions with code or an inlined copy go to SymNodes under their own id. Mere
        // declarations go to a separate map with kZpNoCodeFuncBit in the id, which tells the two
        // sorts apart by id alone.
        if (f->state == 1 || f->state == 3) {
            node.m_Id = f->id;
            SymNodes()[node.m_Id] = node;
        } else {
            node.m_Id = f->id | kZpNoCodeFuncBit;
            (*m_nodeMaps[4])[node.m_Id] = node;
        }
    }
    // Only this pass asks where functions start: the rows of a large unit go.
    m_startFileIndex = StartFileIndex{};
}

void CZpElfDwarf::SetFunctionParent(ZpFncInf* f) {
    if (f->m_uFlIdInDECL) {
        uint64_t file = f->m_uFlIdInDECL;
        // The file in which the code starts according to the line program goes before the declared
        // file, so a method declared in a header but written in a source file belongs to the
        // source file.
        if (f->address && f->definingEntry)
            if (const uint64_t lineFile = GetFunctionStartFile(*f)) file = lineFile;
        const char* path = PathText(file);
        if (!path) return;
        ZpSrcInf* src = m_srcpMap ? m_srcpMap->FindByPath(path) : nullptr;
        if (src) {
            src->functions[f->id] = f;
            m_srcParent[f->id] = src->id;
            f->parentSourceId = src->id;
        } else {
            // No source record has this path yet; one is made if the path is a known include file.
            DetermineParentFile(f, path);
        }
        return;
    }
    ZpCompUnitInf* unit = FindUnitOfOffset(f->id);
    ZpSrcInf* src = unit ? unit->source : nullptr;
    if (!src) return;
    src->functions[f->id] = f;
    m_srcParent[f->id] = src->id;
    // Without a declared file the unit's source lists the function, but parentSourceId is set only
    // when there is code. For the others it stays 0, and so does their number.
    if (f->state == 1) f->parentSourceId = src->id;
}

namespace {
// Makes a source record for a header that holds functions or variables. The path must already be
// pooled and known as an include file, otherwise the result is null. A header that already has a
// record gets it back, so several symbols share one.
ZpSrcInf* MakeHeaderSource(CZpElfDwarf& r, const char* path) {
    if (!r.m_pathMap || !r.m_srcpMap || !path) return nullptr;
    const uint64_t pathId = r.m_pathMap->FindId(path);
    auto inc = r.m_incFileNmIdMap.find(pathId);
    if (!pathId || inc == r.m_incFileNmIdMap.end()) return nullptr;
    if (ZpSrcInf* known = r.m_srcpMap->FindById(inc->second)) return known;
    auto src = std::make_unique<ZpSrcInf>();
    src->headerOnly = 1;
    src->id = inc->second;
    src->pathId = pathId;
    // The source numbers must have been assigned by now; a path without one gets 0.
    auto no = ZpSourceNumberMap().find(r.m_pathMap->IdToStr(pathId));
    src->sourceNo = no == ZpSourceNumberMap().end() ? 0 : no->second;
    const char* name = path;
    FindFileNamePos(path, &name);
    src->name = name ? name : "";
    // The bare pointer is taken before ownership moves into the map, which can refuse the record;
    // it is used only after the insertion succeeded.
    ZpSrcInf* raw = src.get();
    if (!r.m_srcpMap->Insert(std::move(src), path)) return nullptr;
    ZpSymNode node;
    node.m_Id = raw->id;
    // Bit 57 of the id decides whether the new row is listed as an include file or as a source.
    node.kind = (raw->id & (1ull << 57)) ? ZK_INC : ZK_SRC;
    node.nameId = pathId;
    r.m_lists[ZL_SRC].Add(node);
    return raw;
}
}  // namespace

void CZpElfDwarf::DetermineParentFile(ZpFncInf* f, const char* path) {
    ZpSrcInf* src = MakeHeaderSource(*this, path);
    if (!src) return;
    src->functions[f->id] = f;
    m_srcParent[f->id] = src->id;
    f->parentSourceId = src->id;
}

void CZpElfDwarf::MakeParentFile(uint64_t variableId, const char* path) {
    ZpSrcInf* src = MakeHeaderSource(*this, path);
    if (!src) return;
    src->variables.push_back(variableId);
    m_srcParent[variableId] = src->id;
}

void CZpElfDwarf::DetermineFileToWhichVariableBelongs() {
    WriteLog("[SYM] DetermineFileToWhichVariableBelongs");
    const auto& pairs = ZpSourcePairList();
    for (uint64_t id : m_dsym.varFileOpen) {
        auto n = SymNodes().find(id);
        if (n == SymNodes().end()) continue;
        // Reads back the number that AddVariableNode put into the name id. Number 3 means the pair
        // at index 2, whose path is that of the build at hand. Number 0 and numbers beyond the
        // list have no pair, and the variable stays without a parent.
        const uint32_t number = static_cast<uint32_t>((n->second.nameId >> kZpSourceNumberShift) & 0xFFFF);
        if (number < 1 || number > pairs.size()) continue;
        const char* path = m_srcBuild ? pairs[number - 1].path1 : pairs[number - 1].path2;
        if (!path) continue;
        ZpSrcInf* src = m_srcpMap ? m_srcpMap->FindByPath(path) : nullptr;
        if (src) {
            src->variables.push_back(id);
            m_srcParent[id] = src->id;
        } else {
            MakeParentFile(id, path);
        }
    }
}

// Gives equal numbers to sources that correspond in the two builds. The first build creates the
// pair list and numbers it from 1; the second fills in the partners and numbers its remaining
// files after them.
void CZpElfDwarf::AssignSourceNumbers() {
    if (!m_srcpMap || m_srcpMap->size() == 0 || !m_pathMap) return;
    // Pooled texts, each once, in byte order.
    auto less = [](const char* a, const char* b) { return std::strcmp(a, b) < 0; };
    // Ordered by text and not by pointer, so the numbers do not depend on where the texts lie in
    // memory.
    std::set<const char*, decltype(less)> paths(less);
    for (const auto& [id, src] : m_srcpMap->ById())
        if (const char* p = PathText(src->pathId)) paths.insert(p);
    for (const auto& [id, node] : *m_nodeMaps[2])
        if (const char* p = PathText(node.nameId)) paths.insert(p);
    auto& pairs = ZpSourcePairList();
    auto number = [this](const char* path, uint32_t no) {
        ZpSourceNumberMap()[path] = no;
        setSrcNoToSrcInf(no, path);
    };
    if (m_srcBuild) {
        // A first build restored from its database names no functions anew.
        ZpFirstBuildCFunctions().clear();
        pairs.clear();
        uint32_t i = 0;
        for (const char* p : paths) {
            // The number is the position in the pair list plus one; code elsewhere indexes the
            // list with number - 1, so both must grow together.
            pairs.push_back({p, nullptr});
            number(p, ++i);
        }
        return;
    }
    std::vector<const char*> left(paths.begin(), paths.end());
    for (size_t i = 0; i < pairs.size(); ++i) {
        const int k = ZpSourcePathMatching()(pairs[i].path1, left);
        if (k < 0 || static_cast<size_t>(k) >= left.size() || !left[k]) continue;
        pairs[i].path2 = left[k];
        number(left[k], static_cast<uint32_t>(i + 1));
        // The null tells the matcher that this path is taken, and keeps it out of the loop for
        // unpaired files below.
        left[k] = nullptr;
    }
    // Files without a partner are numbered after the pairs: with three pairs, two such files get 4
    // and 5.
    uint32_t next = static_cast<uint32_t>(pairs.size());
    for (const char* p : left)
        if (p) number(p, ++next);
}

void CZpElfDwarf::setSrcNoToSrcInf(uint32_t number, const char* path) {
    if (!m_srcpMap || !path) return;
    if (ZpSrcInf* src = m_srcpMap->FindByPath(path)) src->sourceNo = number;
}

// ---- queries ----

void CZpElfDwarf::GetDDECL(uint64_t id, Zp_Decl& out) {
    // Fills out with file and line of a symbol's declaration, choosing the way by the symbol's
    // kind. An id of 0 or above the limit raises -2987; when nothing is found, out stays as the
    // caller passed it.
    if (id == 0 || id > 0x0FFFFFFFFFFFFFFFull) ZP_SYM_RAISE(-2987);
    if (!m_nameMap || !m_pathMap) return;
    ZpNodeMap* map = GetNodeMapOfId(id);
    if (!map) return;
    auto it = map->find(id);
    if (it == map->end()) return;
    const ZpSymNode node = it->second;
    const uint8_t kind = FoldSymbolKind(node.kind);
    const uint32_t entry = static_cast<uint32_t>(id);
    // A function with a size is located through the line program at its address; one without has
    // no lines and is located through its entry.
    auto declOfFunction = [&](const ZpSymNode& fn) {
        if (fn.size == 0)
            GetDeclOfDieOffset(static_cast<uint32_t>(fn.m_Id), out);
        else
            GetDeclFromLines(fn, out);
    };
    if ((kind >= ZK_NSP && kind <= ZK_ENM) || kind == ZK_CST) {
        ZpClassInf* r = m_dsym.classes ? m_dsym.classes->Find(id - kZpClassIdBase) : nullptr;
        if (!r) return;
        // The file lies in the low bits and the line in the 28 bits from bit 32 on. A class
        // without this packed value is located through its entry.
        if (r->decl) {
            out.fileId = r->decl & kZpPlainIdMask;
            out.line = static_cast<int32_t>((r->decl >> 32) & 0x0FFFFFFF);
        } else {
            GetDeclOfDieOffset(static_cast<uint32_t>(r->index), out);
        }
    } else if (kind >= ZK_BCL && kind <= ZK_MBE) {
        // This case sets only the file, taken from the source parent of id - 1, and leaves the
        // line alone.
        if (m_tasking && (node.flags & kZpFlagStatic)) {
            uint64_t src = 0;
            GetDSrcId(id - 1, src);
            if (ZpSrcInf* s = src && m_srcpMap ? m_srcpMap->FindById(src) : nullptr) out.fileId = s->pathId;
        } else {
            GetDeclOfDieOffset(entry, out);
        }
    } else if (kind == ZK_FLA || kind == ZK_NLA || kind == ZK_UFL || kind == ZK_UNL) {
        ZpSymNode fn;
        bool found = false;
        // A label has no entry of its own, so the function with code at the same address answers
        // for it. If there is none, the label's address is looked up in the line program.
        for (const auto& [fid, f] : m_fncInfMap)
            if (f->address == node.address && f->state == 1) {
                auto s = SymNodes().find(fid);
                if (s != SymNodes().end()) {
                    fn = s->second;
                    found = true;
                    break;
                }
            }
        if (found)
            declOfFunction(fn);
        else
            GetDeclFromLines(node, out);
    } else if (kind == ZK_FNC || kind == ZK_IFN || kind == ZK_UFN) {
        declOfFunction(node);
    } else if (kind == ZK_VLA || kind == ZK_UVL) {
        // Takes the first variable at the label's address, passing over rows whose own id is that
        // of a label.
        for (const ZpSymNode& v : m_lists[ZL_VAR])
            if (v.address == node.address && !(v.m_Id & kZpLabelIdBase)) {
                GetDeclOfDieOffset(static_cast<uint32_t>(v.m_Id), out);
                break;
            }
    } else if ((kind >= ZK_GVR && kind <= ZK_LVR) || (kind >= ZK_UGV && kind <= ZK_USV)) {
        GetDeclOfDieOffset(entry, out);
    }
}

void CZpElfDwarf::GetDSrcId(uint64_t id, uint64_t& sourceId) {
    // The result 0 means that no source is known for the id; it is set before any search, so
    // callers need not clear it.
    sourceId = 0;
    if (m_srcParent.empty()) return;
    auto it = m_srcParent.find(id);
    if (it != m_srcParent.end()) sourceId = it->second;
}

bool CZpElfDwarf::GetClassInf(uint64_t id, ZpClassInf*& out) {
    out = m_dsym.classes ? m_dsym.classes->Find(id - kZpClassIdBase) : nullptr;
    return out != nullptr;
}

bool CZpElfDwarf::GetClassInf(uint64_t id, uint64_t& classId, uint64_t& parentId) {
    ZpClassInf* r = nullptr;
    if (!GetClassInf(id, r)) return false;
    classId = id;
    // A parent of 0 marks an outermost scope; the climb in NarrowToClasses ends on it.
    parentId = r->parent ? r->parent->ClassId() : 0;
    return true;
}

uint32_t CZpElfDwarf::getSrcNoFromSrcInf(uint64_t id) {
    ZpSrcInf* s = m_srcpMap ? m_srcpMap->FindById(id) : nullptr;
    return s ? s->sourceNo : 0;
}

// ---- names and declarations ----

uint64_t CZpElfDwarf::CachedNameId(uint32_t offset) const {
    // Returns 0 for an entry whose name is not kept. As 0 is also the id for no name, such an
    // entry is worked out again on each request.
    if (!m_dsym.demangled) return 0;
    auto it = m_dsym.demangled->find(offset);
    return it == m_dsym.demangled->end() ? 0 : it->second;
}

void CZpElfDwarf::CacheNameId(uint32_t offset, uint64_t nameId) {
    if (!m_dsym.demangled) {
        m_dsym.demangled = std::make_unique<std::unordered_map<uint64_t, uint64_t>>();
        m_dsym.demangled->reserve(17);
    }
    (*m_dsym.demangled)[offset] = nameId;
}

uint64_t CZpElfDwarf::NameIdOfLinkageName(const die_info& die, const char* text) {
    if (!text || !*text) return 0;
    std::string rest;
    // A name that starts with its length is used without the digits and is not demangled; if
    // nothing follows them, there is no name.
    if (ZpSkipLengthPrefix(text, rest)) return rest.empty() ? 0 : m_nameMap->GetOrAddId(rest.c_str());
    return DemangleDieName(die, text);
}

// Tasking names take their own way and other languages than C++ are stored as they stand. Only C++
// names are kept by entry offset, because several references lead to the same entry and demangling
// is costly.
uint64_t CZpElfDwarf::DemangleDieName(const die_info& die, const char* text) {
    if (!text || !*text) return 0;
    if (m_tasking) return MakeTaskingName(die, text);
    if (m_dsym.language != 3) return m_nameMap->GetOrAddId(text);
    if (const uint64_t cached = CachedNameId(die.offset)) return cached;
    uint64_t id = 0;
    if (!StartsWith(text, "_Z")) {
        id = m_nameMap->GetOrAddId(text);
    } else {
        const ZpDemangled d = DemangleToString(text, m_demangleFlags);
        id = m_nameMap->GetOrAddId(d.text.c_str());
    }
    CacheNameId(die.offset, id);
    return id;
}

// A result of 0 drops the entry, since callers treat it as having no name. This is how generated
// objects and variables local to functions stay out of the lists.
uint64_t CZpElfDwarf::MakeTaskingName(const die_info& die, const char* text) {
    if (!text || !*text) return 0;
    std::string mangled = text;
    if (!StartsWith(text, "_Z")) {
        std::string rewritten;
        bool demangle = false;
        if (!ZpTaskingPlainName(mangled, die.tag == TAG_structure, rewritten, demangle)) return 0;
        if (!demangle) return m_nameMap->GetOrAddId(rewritten.c_str());
        mangled = rewritten;
    }
    ZpDemangled d = DemangleToString(mangled.c_str(), m_demangleFlags);
    if (!ZpTaskingDemangledName(d.text, die.tag == TAG_variable)) return 0;
    if (d.text.empty()) return 0;
    const uint64_t id = m_nameMap->GetOrAddId(d.text.c_str());
    // Remembers names the demangler could not resolve, under their plain id without source number.
    if (!d.demangled) ZpNotDemangledNameSet().insert(id & kZpPlainIdMask);
    return id;
}

namespace {
// "(" + the type names of the non-artificial parameters + ")"; empty when
// the entry has no children.
bool ParameterListText(CZpElfDwarf& r, const die_info& die, std::string& out, const char* none) {
    // The text in none stands for an entry without children: "()" for GetQualifiedFunctionName and
    // "(void)" for GetMemberFunctionName. An entry that has children but no parameters among them
    // gives "()" in both cases.
    if (!die.has_children) {
        out = none;
        return true;
    }
    std::string list;
    bool any = false;
    uint32_t off = die.next_offset;
    die_info c;
    // Reads the direct children up to the null entry that closes them; a child's own children are
    // skipped whole.
    while (r.ReadDie(c, off) && c.abbrev != 0) {
        if (c.tag == TAG_formal_parameter && !r.IsArtificialDie(c, false)) {
            std::string t;
            if (!r.MakePlainTypeText(Ref(c, AT_type), t)) t = "void";
            if (any) list += ", ";
            list += t;
            any = true;
        }
        off = c.has_children ? r.SkipDie(c) : c.next_offset;
    }
    out = "(" + list + ")";
    return true;
}
}  // namespace

bool CZpElfDwarf::GetQualifiedFunctionName(const die_info& die, std::string& out) {
    if (!m_dsym.scopes) return false;
    std::string scope;
    uint32_t start = 0;
    // A start equal to the entry's offset means that the scope found is the entry itself and not
    // one around it, so there is nothing to put in front.
    if (!m_dsym.scopes->GetScopeName(die.offset, scope, start) || start == die.offset) return false;
    const char* name = Text(die, AT_name);
    if (!name) return false;
    out = scope + "::" + name;
    // For scope "N", name "f" and one int parameter the result is "N::f(int)". A name that already
    // ends in a parenthesis carries its list and gets no second one.
    if (die.tag == TAG_subprogram && !EndsWith(out, ")")) {
        std::string params;
        ParameterListText(*this, die, params, "()");
        out += params;
    }
    return true;
}

bool CZpElfDwarf::GetMemberFunctionName(const die_info& die, uint32_t classOffset, std::string& out) {
    std::string cls;
    uint32_t start = 0;
    // The scope name is used only if that scope begins exactly at the class entry; otherwise an
    // enclosing or neighbouring scope would lend its name. The class record's full name is the
    // second choice.
    if (m_dsym.scopes && m_dsym.scopes->GetScopeName(classOffset, cls, start) && start == classOffset) {
    } else if (ZpClassInf* r = m_dsym.classes ? m_dsym.classes->Find(classOffset) : nullptr) {
        cls = r->fullName;
    } else {
        return false;
    }
    const char* name = Text(die, AT_name);
    if (!name) return false;
    out = cls + "::" + name;
    if (!EndsWith(out, ")")) {
        std::string params;
        ParameterListText(*this, die, params, "(void)");
        out += params;
    }
    // Kept under the entry, so a later request without the class context, for example through a
    // reference from the definition, gives the same full name.
    CacheNameId(die.offset, m_nameMap->GetOrAddId(out.c_str()));
    return true;
}

// Looks for a name in a fixed order: linkage name, then plain name, then the entry referred to,
// where it starts over. An id already in decl is kept. False means that the chain ended without a
// name.
bool CZpElfDwarf::GetDieName(const die_info& given, ZpDieDecl& decl, uint32_t classContext, bool* fromSpec,
                             bool qualify) {
    if (decl.nameId) return true;
    ChainGuard guard;
    die_info link;
    const die_info* at = &given;
    bool renesasFollowed = false;
    for (;;) {
        const die_info& die = *at;
        if (!guard.Enter(die.offset)) return false;
        const char* linkage = Text(die, AT_linkage_name);
        if (!linkage && !m_ghs) linkage = Text(die, AT_MIPS_linkage_name);
        if (linkage) {
            // A linkage name decides the matter: if it yields no id, the plain name is not tried,
            // so names refused on purpose do not come back through the other attribute.
            decl.nameId = NameIdOfLinkageName(die, linkage);
            return decl.nameId != 0;
        }
        if (const attribute* na = dwarf_attr(die, AT_name)) {
            const char* text = Text(na);
            if (!text || !*text) return false;
            if (m_tasking) {
                decl.nameId = DemangleDieName(die, text);
            } else if (m_dsym.language != 3) {
                decl.nameId = NameIdOfEntryText(text);
            } else if (StartsWith(text, "_Z") && !m_ghs) {
                decl.nameId = DemangleDieName(die, text);
            } else if (die.tag == TAG_subprogram) {
                std::string q;
                // For a C++ function the kept name comes first, then the class given by the
                // caller, then the enclosing scope and at last the bare name. The order runs from
                // the most to the least specific text.
                if (const uint64_t cached = CachedNameId(die.offset))
                    decl.nameId = cached;
                else if (classContext && qualify && GetMemberFunctionName(die, classContext, q))
                    decl.nameId = m_nameMap->GetOrAddId(q.c_str());
                else if (qualify && GetQualifiedFunctionName(die, q))
                    decl.nameId = m_nameMap->GetOrAddId(q.c_str());
                else
                    decl.nameId = m_nameMap->GetOrAddId(text);
            } else if (IsScopeTag(die.tag)) {
                std::string q;
                uint32_t start = 0;
                if (m_dsym.scopes && m_dsym.scopes->GetScopeName(die.offset, q, start) && start == die.offset)
                    decl.nameId = m_nameMap->GetOrAddId(q.c_str());
                else if (GetEntryName(die, q))
                    decl.nameId = m_nameMap->GetOrAddId(q.c_str());
                else
                    decl.nameId = m_nameMap->GetOrAddId(text);
            } else {
                std::string q;
                if (renesasFollowed && GetQualifiedFunctionName(die, q))
                    decl.nameId = m_nameMap->GetOrAddId(q.c_str());
                else
                    decl.nameId = NameIdOfEntryText(text);
            }
            return decl.nameId != 0;
        }
        uint32_t ref = 0;
        const bool isVariable = die.tag == TAG_variable;
        if (m_renesas && isVariable) {
            // For variables with m_renesas, references are followed on these two machines only; on
            // others a variable without a name of its own is given up.
            if (m_hdr.machine != kZpEmRx && m_hdr.machine != kZpEmSh) return false;
            ref = Ref(die, AT_specification);
            if (!ref) ref = Ref(die, AT_abstract_origin);
            renesasFollowed = true;
        } else if ((ref = Ref(die, AT_specification)) != 0) {
            // Tells MakeGlobalVariable that the name came through a declaration, upon which it
            // takes the label's name instead.
            if (fromSpec) *fromSpec = true;
        } else {
            ref = Ref(die, AT_abstract_origin);
        }
        if (!ref || !ReadLink(link, at, ref)) return false;
    }
}

void CZpElfDwarf::GetDieDecl(const die_info& given, ZpDieDecl& decl) {
    if (decl.nameId && decl.file) return;
    ChainGuard guard;
    die_info link;
    const die_info* at = &given;
    // The offset of the entry asked for, even when file and line come from one further along the
    // chain.
    decl.offset = given.offset;
    for (;;) {
        const die_info& die = *at;
        if (!guard.Enter(die.offset)) return;
        const attribute* file = dwarf_attr(die, AT_decl_file);
        // The first entry in the chain that has a file decides, and the search ends there even if
        // its line is missing.
        if (file) {
            const attribute* line = dwarf_attr(die, AT_decl_line);
            if (!line) return;
            const uint64_t number = Const(file), ln = Const(line);
            if (number == 0xFFFFFFFFu || ln == 0xFFFFFFFFu) return;
            ZpCompUnitInf* unit = FindUnitOfOffset(die.offset);
            decl.line = static_cast<uint32_t>(ln);
            // File numbers count from 1, so number 1 is fileIds[0]. The unit is that of the entry
            // holding the attribute, as a reference may lead into another unit with another table.
            // For a number outside the table the line is still set while the file stays 0.
            if (number == 0 || !unit || number > unit->fileIds.size()) return;
            decl.file = unit->fileIds[number - 1];
            const char* text = PathText(decl.file);
            auto no = text ? ZpSourceNumberMap().find(text) : ZpSourceNumberMap().end();
            decl.srcNo = no == ZpSourceNumberMap().end() ? 0 : static_cast<uint16_t>(no->second);
            return;
        }
        uint32_t ref = Ref(die, AT_specification);
        if (!ref) ref = Ref(die, AT_abstract_origin);
        // A base class entry may have no position of its own; that of the class it refers to is
        // used.
        if (!ref && die.tag == TAG_inheritance) ref = Ref(die, AT_type);
        if (!ref || !ReadLink(link, at, ref)) return;
    }
}

bool CZpElfDwarf::GetDieNameAndDecl(const die_info& die, ZpSymNode& node, ZpDieDecl& decl, bool* fromSpec) {
    // The name alone decides the result. A symbol with a name but no known position is still
    // accepted, with file and line at 0.
    GetDieName(die, decl, 0, fromSpec);
    GetDieDecl(die, decl);
    node.nameId = decl.nameId;
    return decl.nameId != 0;
}

bool CZpElfDwarf::GetDeclOfDieOffset(uint32_t offset, Zp_Decl& out) {
    die_info die;
    if (!ReadDie(die, offset) || die.abbrev == 0) return false;
    ZpDieDecl decl;
    GetDieDecl(die, decl);
    if (!decl.file || !decl.line) return false;
    out.fileId = decl.file;
    out.line = static_cast<int32_t>(decl.line);
    return true;
}
