// The DWARF entry reader: section check, unit scan, abbreviation tables,
// entries and attribute values, strings, LEB128 and location expressions.
#include <algorithm>
#include <cstring>
#include <new>

#include "logging/log.h"
#include "zp_elf_dwarf.h"
#include "zp_error.h"

namespace {

// The three sections get separate windows because their bytes are needed side by side:
// read_full_die follows a code from the entries into the abbreviation table and a string offset
// into .debug_str within one call.
constexpr int32_t kWinAbbrev = 5, kWinInfo = 6, kWinDebugStr = 8;
constexpr int kAbbrevBuckets = 121;
// Codes below this are looked up by index; a table's array is no longer than
// its largest such code, so a damaged table costs no more than it is long.
constexpr uint64_t kAbbrevIndexedCodes = 4096;

// Loads a whole section into a window; false when absent or unreadable.
bool LoadWhole(CZpBufferedFile& file, const ZpSecLoc& loc, int32_t window, const uint8_t*& data, uint32_t& size) {
    // Offset 0 counts as absent. The upper limit comes before the cast, since the size is kept in
    // 32 bits. data and size are written on success alone, so on failure the caller keeps what it
    // had.
    if (loc.offset == 0 || loc.size == 0 || loc.size > 0xFFFFFFFFull) return false;
    const auto n = static_cast<uint32_t>(loc.size);
    const uint8_t* p = file.LoadWhole(loc.offset, n, window);
    if (!p) return false;
    data = p;
    size = n;
    return true;
}

}  // namespace

// ---- stateless decoders ----

uint64_t dwarf_attr_constant(const attribute* attr) {
    // A missing attribute, a zero constant and a form outside the two groups below give the same
    // 0, so a caller that must tell them apart has to test the pointer or form itself.
    if (!attr) return 0;
    const uint32_t form = attr->form == kDwFormIndirect ? attr->real_form : attr->form;
    switch (form) {
        case 0x01: case 0x05: case 0x06: case 0x0b: case 0x0d: case 0x0f:
            // Cut to 32 bits without sign extension: an sdata value of -1 comes back as
            // 4294967295. Only data8 keeps its full 64 bits.
            return static_cast<uint32_t>(attr->value);
        case 0x07:
            return attr->value;
        default:
            return 0;
    }
}

// Runs a DWARF expression on a small stack and returns the top value. Registers and the frame base
// are not looked up: their operators set flags in out and push a register number or an offset, and
// the caller combines the two. Bytes 23 10 add 16 to the initial 0 and return 16; bytes 91 70 set
// isFbreg and return -16 as an unsigned value.
uint64_t eval_location_expr(uint64_t length, const uint8_t* data, location_result* out, unsigned addrSize,
                            bool bigEndian) {
    location_result local;
    location_result& r = out ? *out : local;
    r = location_result{};
    constexpr int kRoom = 66;  // the initial 0 and 65 pushes
    uint64_t stack[kRoom];
    int top = 0;
    stack[0] = 0;
    if (length == 0 || !data) {
        r.unsupported = 1;
        return 0;
    }
    ZpDwarfCursor c(data, static_cast<size_t>(length), bigEndian, static_cast<uint8_t>(addrSize));
    // The value returned here is whatever was on top when evaluation stopped. It means something
    // only if unsupported is 0, so callers have to test that first.
    auto fail = [&]() {
        r.unsupported = 1;
        return stack[top];
    };
    // top may reach 65, the last slot. A push beyond that leaves the stack unchanged, and the
    // expression ends as unsupported through ok.
    auto push = [&](uint64_t v) {
        if (top + 1 >= kRoom) return false;
        stack[++top] = v;
        return true;
    };
    while (!c.AtEnd()) {
        const uint8_t op = c.U8();
        uint64_t v = 0;
        bool ok = true;
        if (op >= 0x30 && op <= 0x4f) {
            ok = push(op - 0x30u);
        } else if (op >= 0x50 && op <= 0x6f) {
            r.isReg = 1;
            ok = push(op - 0x50u);
        } else if (op >= 0x70 && op <= 0x8f) {
            // The register number goes to baseReg and the signed offset to the stack: bytes 7d 08
            // give baseReg 13 and the value 8.
            r.baseReg = op - 0x70;
            r.isBaseReg = 1;
            v = static_cast<uint64_t>(read_sleb128(c));
            if (!c.ok()) return fail();
            ok = push(v);
        } else {
            switch (op) {
                case 0x03:
                    v = c.Addr();
                    if (!c.ok()) return fail();
                    r.isAddr = 1;
                    ok = push(v);
                    break;
                case 0x08: case 0x09:
                    v = c.U8();
                    if (!c.ok()) return fail();
                    // The signed constants are widened through their own width, so that later
                    // 64-bit additions wrap correctly: byte ff becomes -1 for operator 0x09 and
                    // stays 255 for 0x08.
                    if (op == 0x09) v = static_cast<uint64_t>(int64_t{static_cast<int8_t>(v)});
                    ok = push(v);
                    break;
                case 0x0a: case 0x0b:
                    v = c.U16();
                    if (!c.ok()) return fail();
                    if (op == 0x0b) v = static_cast<uint64_t>(int64_t{static_cast<int16_t>(v)});
                    ok = push(v);
                    break;
                case 0x0c: case 0x0d:
                    v = c.U32();
                    if (!c.ok()) return fail();
                    if (op == 0x0d) v = static_cast<uint64_t>(int64_t{static_cast<int32_t>(v)});
                    ok = push(v);
                    break;
                case 0x10: case 0x11:
                    v = op == 0x10 ? read_uleb128(c) : static_cast<uint64_t>(read_sleb128(c));
                    if (!c.ok()) return fail();
                    ok = push(v);
                    break;
                case 0x1c: case 0x22: {
                    // Two values are needed, and the initial 0 counts as one of them. After a
                    // single push the operator therefore works against 0 instead of failing.
                    if (top < 1) return fail();
                    const uint64_t b = stack[top--];
                    stack[top] = op == 0x1c ? stack[top] - b : stack[top] + b;
                    r.isArith = 1;
                    break;
                }
                case 0x23:
                    v = read_uleb128(c);
                    if (!c.ok()) return fail();
                    // Adds to the top in place. It needs no earlier push because of the initial 0,
                    // which is what makes a member location made of this operator alone yield the
                    // member's offset. isArith stays unset.
                    stack[top] += v;
                    break;
                case 0x90:
                    v = read_uleb128(c);
                    if (!c.ok()) return fail();
                    r.isReg = 1;
                    ok = push(v);
                    break;
                case 0x91:
                    v = static_cast<uint64_t>(read_sleb128(c));
                    if (!c.ok()) return fail();
                    r.isBaseReg = 1;
                    r.isFbreg = 1;
                    ok = push(v);
                    break;
                case 0x93:
                    // The piece size is read just to move past it. The pieces are not assembled,
                    // so the value on top and the flags carry over from one piece to the next.
                    read_uleb128(c);
                    if (!c.ok()) return fail();
                    break;
                case 0x96:
                    break;
                case 0x9c:
                    // 156 is the operator's own code, 0x9c. Nothing is pushed, so an expression of
                    // this operator alone returns 0 and is recognised by frameCfa.
                    r.frameCfa = 156;
                    break;
                case 0x9d:
                    read_uleb128(c);
                    read_uleb128(c);
                    if (!c.ok()) return fail();
                    break;
                default:
                    return fail();
            }
        }
        if (!ok) return fail();
    }
    return stack[top];
}

const char* dwarf_tag_name(uint32_t tag) {
    // The position in the table is the tag's code, so an entry may not be removed or moved. Codes
    // without a name hold nullptr and are turned into kUnknown below; the caller gets a text for
    // every tag.
    static const char* const kNames[] = {
        "DW_TAG_padding", "DW_TAG_array_type", "DW_TAG_class_type", "DW_TAG_entry_point",
        "DW_TAG_enumeration_type", "DW_TAG_formal_parameter", nullptr, nullptr,
        "DW_TAG_imported_declaration", nullptr, "DW_TAG_label", "DW_TAG_lexical_block",
        nullptr, "DW_TAG_member", nullptr, "DW_TAG_pointer_type",
        "DW_TAG_reference_type", "DW_TAG_compile_unit", "DW_TAG_string_type", "DW_TAG_structure_type",
        nullptr, "DW_TAG_subroutine_type", "DW_TAG_typedef", "DW_TAG_union_type",
        "DW_TAG_unspecified_parameters", "DW_TAG_variant", "DW_TAG_common_block", "DW_TAG_common_inclusion",
        "DW_TAG_inheritance", "DW_TAG_inlined_subroutine", "DW_TAG_module", "DW_TAG_ptr_to_member_type",
        "DW_TAG_set_type", "DW_TAG_subrange_type", "DW_TAG_with_stmt", "DW_TAG_access_declaration",
        "DW_TAG_base_type", "DW_TAG_catch_block", "DW_TAG_const_type", "DW_TAG_constant",
        "DW_TAG_enumerator", "DW_TAG_file_type", "DW_TAG_friend", "DW_TAG_namelist",
        "DW_TAG_namelist_item", "DW_TAG_packed_type", "DW_TAG_subprogram", "DW_TAG_template_type_param",
        "DW_TAG_template_value_param", "DW_TAG_thrown_type", "DW_TAG_try_block", "DW_TAG_variant_part",
        "DW_TAG_variable", "DW_TAG_volatile_type", "DW_TAG_dwarf_procedure", "DW_TAG_restrict_type",
        "DW_TAG_interface_type", "DW_TAG_namespace", "DW_TAG_imported_module", "DW_TAG_unspecified_type",
        "DW_TAG_partial_unit", "DW_TAG_imported_unit", "DW_TAG_imported_unitmutable", "DW_TAG_condition",
        "DW_TAG_shared_type", "DW_TAG_type_unit", "DW_TAG_rvalue_reference_type", "DW_TAG_template_alias",
    };
    static const char* const kUnknown = "DW_TAG_UNKOWN!!";
    if (tag < sizeof kNames / sizeof kNames[0]) return kNames[tag] ? kNames[tag] : kUnknown;
    if (tag == 0x4109) return "DW_TAG_GNU_call_site";
    if (tag == 0x8004) return "DW_TAG_ghs_namespace";
    return kUnknown;
}

// ---- sections ----

bool CZpElfDwarf::OpenDwarfSections() {
    auto loc = [this](const char* name) {
        auto it = m_dwarfSections.find(name);
        return it == m_dwarfSections.end() ? ZpSecLoc{} : it->second;
    };
    // All three sections must be present, but .debug_line is merely checked here and not loaded.
    const ZpSecLoc abbrev = loc(".debug_abbrev"), info = loc(".debug_info"), line = loc(".debug_line");
    bool ok = abbrev.offset && abbrev.size && info.offset && info.size && line.offset && line.size && m_file;
    // m_infoData marks the sections as loaded, which works because it is filled last: when it is
    // set, the abbreviations are there too. Repeated calls skip the load.
    if (ok && !m_infoData) {
        ok = LoadWhole(*m_file, abbrev, kWinAbbrev, m_abbrevData, m_abbrevSize) &&
             LoadWhole(*m_file, info, kWinInfo, m_infoData, m_infoSize);
        // If the abbreviations load and the entries do not, both are dropped, so that no
        // half-loaded state remains and a later call tries again.
        if (!ok) m_infoData = m_abbrevData = nullptr, m_infoSize = m_abbrevSize = 0;
    }
    m_programInf.DebugInf = ok;
    return ok;
}

// Without the needed sections the unit scan is not started. The caller can read the outcome from
// m_programInf.DebugInf, which OpenDwarfSections sets.
void CZpElfDwarf::CheckDwarfSections(int skipSourceInfo) {
    if (!OpenDwarfSections()) {
        WriteLog("[SYM] .debug_* does not exist");
        return;
    }
    ReadCompUnitHeaderAndDie(skipSourceInfo);
}

// Loads .debug_str on first use. The tried flag is set before the load, so a missing or unreadable
// section is not tried again for each string. An offset may also point into the middle of a text
// and then gives its tail.
const char* CZpElfDwarf::dwarf_str_at(uint64_t offset) {
    if (!m_dstrTried) {
        m_dstrTried = true;
        auto it = m_dwarfSections.find(".debug_str");
        if (it != m_dwarfSections.end() && m_file && !LoadWhole(*m_file, it->second, kWinDebugStr, m_dstrData, m_dstrSize))
            m_dstrData = nullptr, m_dstrSize = 0;
        // Moves the limit back to just behind the last NUL. With the bytes 'a', 0, 'b', 'c' it
        // goes from 4 to 2: offset 0 gives "a", offset 2 gives nullptr.
        m_dstrTextEnd = m_dstrSize;
        while (m_dstrTextEnd > 0 && m_dstrData[m_dstrTextEnd - 1] != 0) --m_dstrTextEnd;
    }
    // A text running into the end of the section is no text: one that
    // starts past the section's last NUL.
    if (!m_dstrData || offset >= m_dstrTextEnd) return nullptr;
    return reinterpret_cast<const char*>(m_dstrData + offset);
}

// ---- units ----

ZpDwarfCursor CZpElfDwarf::InfoCursor(uint64_t end) const {
    // The cursor starts from the beginning of the section, so its offsets are section offsets, and
    // end is clipped to the section. The address size is that of the current unit: m_cuAddrSize
    // must be set before the call.
    ZpDwarfCursor c(m_infoData, static_cast<size_t>(std::min<uint64_t>(end, m_infoSize)), m_hdr.ident[5] == 2,
                    m_cuAddrSize);
    return c;
}

// Finds a unit header at offset or up to 7 bytes after it, moves offset to where it was found and
// stores its fields in the m_cu members. The returned cursor stands on the unit's first entry and
// ends with the unit. If no position fits, it raises.
ZpDwarfCursor CZpElfDwarf::read_cu_header(uint32_t& offset, int32_t) {
    m_cuIsV5 = false;
    if (!m_infoData || offset >= m_infoSize) ZP_SYM_RAISE(-2997);
    // The header is looked for in the 40 bytes at the offset.
    const ZpDwarfCursor window = ZpDwarfCursor(m_infoData, m_infoSize, m_hdr.ident[5] == 2).At(offset).Until(
        std::min<uint64_t>(uint64_t{offset} + 40, m_infoSize));
    // The ELF class gives the expected address size. Together with the version it is what tells a
    // real header from padding, so a unit with another address size is not recognised.
    const unsigned want = m_hdr.ident[4] == 2 ? 8 : 4;
    // With 2 bytes of padding before a small little-endian unit, k = 0 and k = 1 read a wrong
    // version out of the length bytes, and k = 2 matches. A version 2 to 4 header takes 4 + 2 + 4
    // + 1 = 11 bytes, hence the room test.
    for (uint32_t k = 0; k < 8 && window.Has(k + 11); ++k) {
        ZpDwarfCursor q = window.At(offset + k);
        const uint32_t length = q.U32();
        const uint16_t version = q.U16();
        // A second cursor is kept right behind the version, since the two layouts part there and q
        // is moved on under the older one.
        ZpDwarfCursor v5 = q;
        const uint32_t abbrev = q.U32();
        const uint8_t addrSize = q.U8();
        const bool v24 = version >= 2 && version <= 4 && addrSize == want;
        // Version-5 headers put the unit type and address size before the
        // abbreviation offset; such units are stepped over.
        bool isV5 = false;
        uint32_t abbrev5 = 0;
        uint8_t addrSize5 = 0;
        // The version 5 header is 12 bytes, one more than the loop condition has made sure of.
        if (!v24 && version == 5 && window.Has(k + 12)) {
            const uint8_t type = v5.U8();
            addrSize5 = v5.U8();
            abbrev5 = v5.U32();
            isV5 = type >= 1 && type <= 6 && addrSize5 == want;
        }
        if (!v24 && !isV5) continue;
        offset += k;
        m_cuOffset = offset;
        m_cuLength = length;
        m_cuVersion = version;
        m_cuIsV5 = isV5;
        m_cuAddrSize = isV5 ? addrSize5 : addrSize;
        m_cuAbbrevOffset = isV5 ? abbrev5 : abbrev;
        // The length does not count its own 4 bytes, so the unit ends at offset + length + 4. This
        // has to follow the assignments above, as InfoCursor takes the address size from
        // m_cuAddrSize.
        ZpDwarfCursor after = InfoCursor(uint64_t{offset} + length + 4);
        after.Seek(offset + (isV5 ? 12u : 11u));
        // Returned before the table offset is checked: Version5UnitName tests it and gives an
        // empty name, so a bad offset in a skipped unit does not end the scan.
        if (isV5) return after;
        if (m_cuAbbrevOffset >= m_abbrevSize) ZP_SYM_RAISE(-2502);
        return after;
    }
    ZP_SYM_RAISE(-2997);
}

// Walks the units of .debug_info from start to end and records each one. m_cuPositions marks the
// walk as done: a later call goes straight to the compiler check and source numbering, and makes
// no source records for units read earlier with skipSourceInfo set.
void CZpElfDwarf::ReadCompUnitHeaderAndDie(int skipSourceInfo) {
    if (!m_cuPositions) {
        WriteLog("[SYM] ReadCompUnitHeaderAndDie");
        m_cuPositions = std::make_unique<CompUnitPositions>();
        m_skippedUnits.clear();
        uint64_t offset = 0;
        while (true) {
            // A rest of fewer than 33 bytes is taken as the end of the units. The first test also
            // stops an offset at or past the end, so the subtraction cannot wrap.
            if (offset + offset % 4 >= m_infoSize || m_infoSize - offset < 33) break;
            // A copy, because read_cu_header moves it over padding. The end of the unit is counted
            // from where the header was found.
            uint32_t uo = static_cast<uint32_t>(offset);
            ZpDwarfCursor entry = read_cu_header(uo, kWinInfo);
            // In 64 bits: a length near 2^32 must not wrap back.
            const uint64_t next = uint64_t{uo} + m_cuLength + 4;
            if (m_cuIsV5) {
                WriteLog("[SYM] skip DWARF5 unit uOft %08x uEndOft %08x", uo, uo + m_cuLength);
                // Must run while the m_cu members still describe this unit. The end is clipped, so
                // a version 5 unit that claims too much gives a name at best and then ends the
                // loop, whereas an older unit raises below.
                m_skippedUnits.push_back(Version5UnitName(uo, static_cast<uint32_t>(std::min<uint64_t>(next, m_infoSize))));
            } else {
                if (next > m_infoSize) ZP_SYM_RAISE(-2998);
                auto unit = std::make_unique<ZpCompUnitInf>();
                unit->offset = uo;
                unit->version = m_cuVersion;
                unit->length = m_cuLength;
                unit->abbrevOffset = m_cuAbbrevOffset;
                unit->addrSize = m_cuAddrSize;
                // entry already stands on the unit's first entry, and the address size and version
                // that the attribute reads depend on were set by read_cu_header.
                read_comp_unit_die_abbrev(*unit, entry);
                WriteLogFormat("[SYM] uOft %08x uEndOft %08x stmt %08x", unit->dieOffset, uo + unit->length,
                               unit->stmtList);
                m_dwarfVersion[unit->version] = true;
                if (std::find(m_unitVersions.begin(), m_unitVersions.end(), unit->version) == m_unitVersions.end())
                    m_unitVersions.push_back(unit->version);
                // m_units owns the unit, and m_cuPositions gets the plain pointer. The pointer is
                // taken before the move, which empties unit, and stays valid as m_units grows
                // because the object itself does not move.
                ZpCompUnitInf* raw = unit.get();
                m_units.push_back(std::move(unit));
                m_cuPositions->Add(raw);
                AddCompileDirectory(raw->compDir);
                AddProducer(raw->producer);
                if (!skipSourceInfo) {
                    ZpSrcInf* src = nullptr;
                    MakeOrSetSrcInf(raw, src);
                    if (src) MakeIncFilesInf(src, raw);
                }
            }
            if (next <= offset) break;
            offset = next;
        }
        // Only skipped units: the file counts as one without DWARF.
        if (m_units.empty()) m_programInf.DebugInf = false;
    }
    // Runs on each call, also when the units were read before.
    IdentifyCompilerFromProducers(skipSourceInfo);
    if (!skipSourceInfo) AssignSourceNumbers();
}

namespace {

// The size of an attribute value of a version-5 unit DIE; -1 for a form
// this walk does not step over.
int64_t Version5FormSize(uint64_t form, ZpDwarfCursor& c) {
    // Returns the bytes still to be skipped. The LEB128 forms have no size known beforehand, so
    // they are consumed here and return 0. Block forms are not listed and give -1, which ends the
    // search for the name.
    switch (form) {
        case 0x01: return c.addrSize();                       // addr
        case 0x0b: case 0x11: case 0x25: case 0x29: case 0x0c: return 1;  // data1 ref1 strx1 addrx1 flag
        case 0x05: case 0x12: case 0x26: case 0x2a: return 2;  // data2 ref2 strx2 addrx2
        case 0x27: case 0x2b: return 3;                        // strx3 addrx3
        // Besides data4, ref4, strx4 and addrx4 these are section offsets, which take 4 bytes in
        // the 32-bit DWARF format.
        case 0x06: case 0x13: case 0x28: case 0x2c: case 0x0e: case 0x1f: case 0x17: case 0x10: return 4;
        case 0x07: case 0x14: case 0x20: return 8;             // data8 ref8 ref_sig8
        case 0x1e: return 16;                                  // data16
        // Neither form has bytes in the entry: the first is true by being present, and the value
        // of the second stands in the abbreviation table.
        case 0x19: case 0x21: return 0;                        // flag_present implicit_const
        case 0x0d: case 0x0f: case 0x15: case 0x1a: case 0x1b: case 0x22: case 0x23:
            c.ULEB128();                                       // sdata udata ref_udata strx addrx loclistx rnglistx
            return 0;
        default: return -1;
    }
}

}  // namespace

// Reads the name for the list of skipped units with a walk of its own, leaving the loaded
// abbreviation table alone. It relies on m_cuAbbrevOffset and m_cuAddrSize from the read_cu_header
// call for the same unit. Whatever it cannot follow gives an empty name, not an error.
std::string CZpElfDwarf::Version5UnitName(uint32_t unitOffset, uint32_t unitEnd) const {
    if (!m_infoData || !m_abbrevData || unitEnd <= unitOffset + 12 || m_cuAbbrevOffset >= m_abbrevSize) return {};
    ZpDwarfCursor die = InfoCursor(unitEnd);
    die.Seek(unitOffset + 12);
    const uint64_t code = die.ULEB128();
    ZpDwarfCursor ab(m_abbrevData, static_cast<size_t>(m_abbrevSize), false);
    ab.Seek(m_cuAbbrevOffset);
    // The unit DIE's abbreviation: entries are stepped over up to its code.
    for (int guard = 0; ab.ok() && guard < 100000; ++guard) {
        const uint64_t c = ab.ULEB128();
        // The table ended before the code was found. An entry code of 0 ends here too, as 0 is
        // tested before the comparison.
        if (c == 0 || !ab.ok()) return {};
        ab.ULEB128();  // tag
        ab.U8();       // children
        // Leaves ab on the first name and form pair of the wanted abbreviation, where the next
        // loop continues.
        if (c == code) break;
        // Starting with 1 and 1 lets the loop run at least once; it stops behind the closing pair
        // of zeros. Form 0x21 has an extra value in the table that must be read, or the following
        // pairs would be misread.
        for (uint64_t at = 1, fm = 1; ab.ok() && (at || fm);) {
            at = ab.ULEB128();
            fm = ab.ULEB128();
            if (fm == 0x21) ab.SLEB128();
        }
    }
    while (ab.ok() && die.ok()) {
        // From here ab and die move in step: each pair read from the table tells how many bytes
        // the entry spends on that attribute.
        const uint64_t at = ab.ULEB128(), fm = ab.ULEB128();
        if (!ab.ok() || (at == 0 && fm == 0)) return {};
        if (fm == 0x21) ab.SLEB128();
        if (at == 0x03) {  // DW_AT_name
            if (fm == 0x1f) return LineStrAt(die.U32());
            const char* text = nullptr;
            // A name in another form, such as an index into a string offsets table, leaves text
            // null and gives an empty name.
            if (fm == 0x08) text = die.CString();
            else if (fm == 0x0e) text = const_cast<CZpElfDwarf*>(this)->dwarf_str_at(die.U32());
            return text ? text : std::string();
        }
        // An inline string has no size known in advance, so the cursor reads over it up to its
        // NUL.
        if (fm == 0x08) {
            die.CString();
            continue;
        }
        const int64_t size = Version5FormSize(fm, die);
        if (size < 0) return {};
        die.Skip(static_cast<size_t>(size));
    }
    return {};
}

// Reads from the file directly, so .debug_line_str is not loaded as a whole for a few unit names.
std::string CZpElfDwarf::LineStrAt(uint64_t offset) const {
    auto it = m_dwarfSections.find(".debug_line_str");
    if (it == m_dwarfSections.end() || !m_file || offset >= it->second.size) return {};
    // A unit name is a path: a bounded read, and a text that does not end
    // inside it (or inside the section) is no text.
    const uint64_t n = std::min<uint64_t>(1024, it->second.size - offset);
    std::string buffer(static_cast<size_t>(n), '\0');
    if (!m_file->ReadAt(it->second.offset + offset, static_cast<uint32_t>(n), reinterpret_cast<uint8_t*>(buffer.data())))
        return {};
    // If 10 bytes are left in the section, 10 are read, and without a NUL among them the result is
    // empty. A name of 1024 characters or more is dropped in the same way.
    const size_t end = buffer.find('\0');
    return end == std::string::npos ? std::string() : buffer.substr(0, end);
}

// Returns nullptr before the unit scan has run and for an offset that the position list does not
// find in a unit.
ZpCompUnitInf* CZpElfDwarf::FindUnitOfOffset(uint64_t offset) {
    ZpCompUnitInf* unit = nullptr;
    if (!m_cuPositions || !m_cuPositions->FindByOffset(offset, unit)) return nullptr;
    return unit;
}

// Fills the unit from its first entry. c must stand on that entry, and the m_cu members must
// belong to the unit, since read_attribute uses them.
void CZpElfDwarf::read_comp_unit_die_abbrev(ZpCompUnitInf& unit, ZpDwarfCursor& c) {
    unit.dieOffset = unit.offset + 11;
    unit.language = -1;
    // All ones stands for an absent attribute in these fields, because 0 is a valid offset and a
    // valid address.
    unit.stmtList = unit.macroOffset = unit.ranges = 0xFFFFFFFFu;
    unit.lowPc = unit.highPc = 0xFFFFFFFFu;
    unit.name = unit.compDir = unit.producer = nullptr;
    unit.sibling = 0;
    unit.macroKind = 0;
    const uint64_t code = read_uleb128(c);
    if (!c.ok()) ZP_SYM_RAISE(-2997);
    // A null entry is accepted: the unit keeps the defaults set above.
    if (code == 0) return;
    load_abbrev_table(unit.abbrevOffset);
    const abbrev_entry* ab = FindAbbrev(code);
    if (!ab) ZP_SYM_RAISE(-2504);
    if (ab->num_attrs > kZpMaxDieAttrs) ZP_SYM_RAISE(-2505);
    unit.tag = ab->tag;
    bool haveLow = false;
    uint32_t highForm = 0;
    // Texts from .debug_str are used in place, inline ones go through the map. An empty text or
    // another form gives nullptr.
    auto text = [this](const attribute& a, CZpStrIdMap* map) -> const char* {
        const uint32_t form = a.form == kDwFormIndirect ? a.real_form : a.form;
        if (form == kDwFormStrp) return a.str;
        if (form != kDwFormString || !a.str) return nullptr;
        return map ? map->Intern(a.str) : a.str;
    };
    for (uint32_t i = 0; i < ab->num_attrs; ++i) {
        attribute a;
        a.offset = static_cast<uint32_t>(c.offset());
        read_attribute(a, ab->attrs[i], c);
        const uint32_t form = a.form == kDwFormIndirect ? a.real_form : a.form;
        switch (a.name) {
            case kDwAtSibling:
                // These references count from the start of the unit and are turned into section
                // offsets: 0x40 in a unit at 0x100 becomes 0x140. Other forms leave the sibling at
                // 0.
                if (form == 0x11 || form == 0x12 || form == 0x13 || form == 0x15)
                    unit.sibling = static_cast<uint32_t>(a.value) + unit.offset;
                break;
            case kDwAtName: unit.name = text(a, m_pathMap); break;
            case kDwAtStmtList: unit.stmtList = static_cast<uint32_t>(a.value); break;
            case kDwAtLowPc:
                unit.lowPc = a.value;
                haveLow = true;
                break;
            case kDwAtHighPc:
                unit.highPc = a.value;
                highForm = form;
                break;
            case kDwAtLanguage: unit.language = static_cast<int32_t>(a.value); break;
            case kDwAtCompDir: unit.compDir = text(a, m_pathMap); break;
            case kDwAtProducer: unit.producer = text(a, m_attrMap); break;
            case kDwAtMacroInfo:
                // The kind records which of the two attributes gave macroOffset. If an entry has
                // both, the later one wins.
                unit.macroKind = 1;
                unit.macroOffset = static_cast<uint32_t>(a.value);
                break;
            case kDwAtGnuMacros:
                unit.macroKind = 2;
                unit.macroOffset = static_cast<uint32_t>(a.value);
                break;
            case kDwAtRanges: unit.ranges = static_cast<uint32_t>(a.value); break;
            default: break;
        }
    }
    // A high pc that is not an address is a length: low pc 0x1000 and high pc 0x20 give 0x1020.
    // This is done after the loop because the two attributes may come in either order.
    if (haveLow && unit.highPc != 0xFFFFFFFFu && highForm != kDwFormAddr) unit.highPc += unit.lowPc;
}

// ---- abbreviations ----

void CZpElfDwarf::load_abbrev_table(uint32_t offset) {
    // A single table is held at a time, so units that share a table cost one parse, while
    // switching between units with different tables parses again.
    if (m_abbrevTableLoaded && offset == m_loadedAbbrevOffset) return;
    // Entries and their attribute arrays are allocated under 3, and the index and buckets point to
    // them, so all are cleared together. A pointer from FindAbbrev must not be used after another
    // table is loaded.
    m_mem->ZPMemFree(3);
    m_abbrevByCode.clear();
    std::fill(std::begin(m_abbrevBuckets), std::end(m_abbrevBuckets), nullptr);
    // Marked loaded only once parsed: a failed parse is not cached.
    m_abbrevTableLoaded = false;
    if (!m_abbrevData || offset >= m_abbrevSize) ZP_SYM_RAISE(-2502);
    ZpDwarfCursor c(m_abbrevData, m_abbrevSize, m_hdr.ident[5] == 2);
    c.Seek(offset);
    // Raises on a short read, which is also what ends the counting loop below when a table breaks
    // off in the middle.
    auto uleb = [&]() {
        const uint64_t v = read_uleb128(c);
        if (!c.ok()) ZP_SYM_RAISE(-2503);
        return v;
    };
    while (!c.AtEnd()) {
        const uint64_t code = uleb();
        if (code == 0) break;
        // A table not ended by code 0 runs into the next one.
        if (FindAbbrev(code)) break;
        const uint64_t tag = uleb();
        const uint8_t children = c.U8();
        if (!c.ok()) ZP_SYM_RAISE(-2503);
        // The pairs are read twice: once to count them, then again from here to store them in an
        // array of exactly that size.
        const size_t specs = c.offset();
        uint32_t count = 0;
        while (true) {
            const uint64_t name = uleb();
            const uint64_t form = uleb();
            if (name == 0 && form == 0) break;
            ++count;
        }
        auto* entry = reinterpret_cast<abbrev_entry*>(m_mem->ZPMemAlloc(3, sizeof(abbrev_entry)));
        attr_abbrev* attrs =
            count ? reinterpret_cast<attr_abbrev*>(m_mem->ZPMemAlloc(3, count * sizeof(attr_abbrev))) : nullptr;
        c.Seek(specs);
        for (uint32_t i = 0; i < count; ++i) {
            attrs[i].name = static_cast<uint32_t>(uleb());
            attrs[i].form = static_cast<uint32_t>(uleb());
        }
        // These two reads take the closing pair of zeros once more, so that the cursor stands on
        // the next code.
        uleb();
        uleb();
        *entry = abbrev_entry{static_cast<uint32_t>(code), static_cast<uint32_t>(tag), children, count, attrs, nullptr, {}};
        // One bit for each name below 128 allows a quick test for presence: name 0x49 is 73, so
        // word 1, bit 9. Larger names get no bit, so a missing bit says nothing about them.
        for (uint32_t i = 0; i < count; ++i)
            if (attrs[i].name < 128) entry->names[attrs[i].name >> 6] |= uint64_t{1} << (attrs[i].name & 63);
        if (code < kAbbrevIndexedCodes) {
            if (code >= m_abbrevByCode.size()) m_abbrevByCode.resize(code + 1, nullptr);
            m_abbrevByCode[code] = entry;
        } else {
            // Large codes are chained, newest first: code 5000 goes to bucket 5000 % 121 = 39.
            // FindAbbrev must use the same division.
            abbrev_entry*& bucket = m_abbrevBuckets[code % kAbbrevBuckets];
            entry->next = bucket;
            bucket = entry;
        }
    }
    m_loadedAbbrevOffset = offset;
    m_abbrevTableLoaded = true;
}

// Also used while a table is being loaded, to notice a repeated code. A gap in the index holds
// nullptr, as does slot 0, because code 0 ends a table and is not stored.
const abbrev_entry* CZpElfDwarf::FindAbbrev(uint64_t code) const {
    if (code < m_abbrevByCode.size()) return m_abbrevByCode[code];
    if (code < kAbbrevIndexedCodes) return nullptr;
    const abbrev_entry* ab = m_abbrevBuckets[code % kAbbrevBuckets];
    while (ab && ab->code != code) ab = ab->next;
    return ab;
}

// ---- entries ----

namespace {

// The entry reader's own reads of the common forms, on the unit's bytes in
// place; anything short, odd or rare goes to read_attribute, which raises
// where the value is bad.
struct InfoBytes {
    // data is the start of the section, so pos and end are section offsets. Calls need pos <= end,
    // as the remaining size is an unsigned subtraction. Fixed leaves pos alone on failure, but Leb
    // may have moved it, so the caller goes back to the attribute's start.
    const uint8_t* data;
    size_t end;  // of the unit
    bool bigEndian;

    bool Fixed(size_t& pos, unsigned width, uint64_t& v) const {
        if (end - pos < width) return false;
        const uint8_t* p = data + pos;
        switch (width) {
            case 1: v = p[0]; break;
            case 2: {
                uint16_t x;
                // Copied because values in .debug_info are not aligned.
                std::memcpy(&x, p, 2);
                v = bigEndian ? __builtin_bswap16(x) : x;
                break;
            }
            case 4: {
                uint32_t x;
                std::memcpy(&x, p, 4);
                v = bigEndian ? __builtin_bswap32(x) : x;
                break;
            }
            case 8: {
                uint64_t x;
                std::memcpy(&x, p, 8);
                v = bigEndian ? __builtin_bswap64(x) : x;
                break;
            }
            default: return false;
        }
        pos += width;
        return true;
    }
    // As the cursor's LEB128: groups past 64 bits are dropped.
    bool Leb(size_t& pos, uint64_t& v, bool isSigned) const {
        uint64_t out = 0;
        unsigned shift = 0;
        uint8_t last = 0;
        do {
            if (pos >= end) return false;
            last = data[pos++];
            if (shift < 64) out |= static_cast<uint64_t>(last & 0x7F) << shift;
            shift += 7;
        } while (last & 0x80);
        // Extends the sign from the last group: the single byte 0x70 has bit 0x40 set, so 0x70
        // becomes -16. With 64 or more bits read there is nothing to fill, and such a shift would
        // be undefined.
        if (isSigned && shift < 64 && (last & 0x40)) out |= ~uint64_t{0} << shift;
        v = out;
        return true;
    }
};

}  // namespace

// Reads the entry at a section offset into die and returns the offset of the next one. The unit is
// found from the offset, so entries can be read in any order once the units have been scanned. The
// m_cu members and the abbreviation table are switched to that unit and stay so after the call.
uint32_t CZpElfDwarf::read_full_die(die_info& die, uint32_t offset, int32_t) {
    const EntryReadLock hold(*this);
    // Units follow each other and are kept for the reader's life: the last
    // one read from is asked first.
    ZpCompUnitInf* unit = m_entryUnit;
    if (!unit || offset < unit->offset || offset >= unit->End()) {
        unit = FindUnitOfOffset(offset);
        if (!unit) ZP_SYM_RAISE(-2997);
        m_entryUnit = unit;
    }
    if (!m_infoData || unit->End() > m_infoSize) ZP_SYM_RAISE(-2998);
    // The m_cu members are set each time, even for the same unit, because read_attribute,
    // InfoCursor and eval_location_expr read them.
    m_cuOffset = unit->offset;
    m_cuLength = unit->length;
    m_cuVersion = unit->version;
    m_cuAbbrevOffset = unit->abbrevOffset;
    m_cuAddrSize = unit->addrSize;
    if (m_cuAbbrevOffset >= m_abbrevSize) ZP_SYM_RAISE(-2502);
    if (!m_abbrevTableLoaded || m_loadedAbbrevOffset != m_cuAbbrevOffset) load_abbrev_table(m_cuAbbrevOffset);
    // Bounded by the unit, not the section, so a damaged value cannot run on into the next unit.
    const InfoBytes in{m_infoData, static_cast<size_t>(unit->End()), m_hdr.ident[5] == 2};
    size_t pos = offset;
    uint64_t code = 0;
    if (!in.Leb(pos, code, false)) ZP_SYM_RAISE(-2997);
    die.offset = offset;
    if (code == 0) {
        // Nothing reads past num_attrs: the slots stay as they are.
        die.tag = die.has_children = die.abbrev = die.num_attrs = 0;
        die.names[0] = die.names[1] = 0;
        die.next_offset = static_cast<uint32_t>(pos);
        return die.next_offset;
    }
    const abbrev_entry* ab = FindAbbrev(code);
    if (!ab) ZP_SYM_RAISE(-2504);
    // die.attrs is filled by index below, so the count has to be checked before the loop.
    if (ab->num_attrs > kZpMaxDieAttrs) ZP_SYM_RAISE(-2505);
    die.tag = ab->tag;
    die.has_children = ab->has_children;
    die.abbrev = static_cast<uint32_t>(code);
    die.num_attrs = ab->num_attrs;
    die.names[0] = ab->names[0];
    die.names[1] = ab->names[1];
    // A DW_FORM_ref_addr is as wide as an address in DWARF 2 and as an offset, here 4 bytes, from
    // version 3 on. With m_ghs set it is 4 bytes in version 2 as well. read_attribute applies the
    // same rule.
    const unsigned refAddrSize = (m_cuVersion != 2 || m_ghs) ? 4 : m_cuAddrSize;
    for (uint32_t i = 0; i < ab->num_attrs; ++i) {
        attribute& a = die.attrs[i];
        const attr_abbrev& wanted = ab->attrs[i];
        a = attribute{};
        a.name = wanted.name;
        a.form = wanted.form;
        a.offset = static_cast<uint32_t>(pos);
        bool read = false;
        switch (wanted.form) {
            case 0x0b: case 0x0c: case 0x11: read = in.Fixed(pos, 1, a.value); break;
            case 0x05: case 0x12: read = in.Fixed(pos, 2, a.value); break;
            case 0x06: case 0x13: case 0x17: read = in.Fixed(pos, 4, a.value); break;
            case 0x07: case 0x20: read = in.Fixed(pos, 8, a.value); break;
            case 0x01: read = in.Fixed(pos, m_cuAddrSize, a.value); break;
            case 0x10: read = in.Fixed(pos, refAddrSize, a.value); break;
            case 0x0e:
                read = in.Fixed(pos, 4, a.value);
                if (read) a.str = dwarf_str_at(a.value);
                break;
            case 0x0f: case 0x15: read = in.Leb(pos, a.value, false); break;
            case 0x0d: read = in.Leb(pos, a.value, true); break;
            case 0x19:
                a.value = 1;
                read = true;
                break;
            case 0x08:
                if (const void* nul = std::memchr(in.data + pos, 0, in.end - pos)) {
                    const char* text = reinterpret_cast<const char*>(in.data + pos);
                    // An empty string gives nullptr, as in read_attribute, while pos still moves
                    // past its NUL.
                    a.str = *text ? text : nullptr;
                    pos = static_cast<size_t>(static_cast<const uint8_t*>(nul) - in.data) + 1;
                    read = true;
                }
                break;
            case 0x0a: case 0x18: {
                // Works on a copy, so pos moves only when both the length and the whole block fit.
                size_t at = pos;
                uint64_t length = 0;
                if (wanted.form == 0x0a ? in.Fixed(at, 1, length) : in.Leb(at, length, false)) {
                    // Compared with the bytes left, since adding a huge length to at could wrap.
                    if (in.end - at >= length) {
                        a.value = length;
                        a.block = in.data + at;
                        pos = at + static_cast<size_t>(length);
                        read = true;
                    }
                }
                break;
            }
            default: break;
        }
        if (!read) {
            // The other forms, and every value that does not fit.
            const uint32_t from = a.offset;
            a = attribute{};
            a.offset = from;
            // Starts again from the attribute's first byte with a clean attribute, because a
            // failed attempt may have moved pos or left a value behind.
            ZpDwarfCursor c = InfoCursor(unit->End());
            c.Seek(from);
            read_attribute(a, wanted, c);
            pos = c.offset();
        }
        // References of DW_AT_sibling, abstract_origin, specification and type become section
        // offsets, ready to pass to read_full_die: 0x35 in a unit at 0x2000 becomes 0x2035.
        // References under other names stay relative to the unit.
        if (a.name == 0x01 || a.name == 0x31 || a.name == 0x47 || a.name == 0x49) {
            const uint32_t form = a.form == kDwFormIndirect ? a.real_form : a.form;
            uint32_t ref = 0;
            // This form already counts from the start of the section, so the unit's offset is not
            // added.
            if (form == kDwFormRefAddr) ref = static_cast<uint32_t>(a.value);
            else if (form == 0x11 || form == 0x12 || form == 0x13 || form == 0x15)
                ref = static_cast<uint32_t>(a.value) + unit->offset;
            // Only the low half is replaced. A form that is neither of the above, such as an
            // 8-byte signature, gets 0 there.
            a.value = (a.value & 0xFFFFFFFF00000000ull) | ref;
        }
    }
    die.next_offset = static_cast<uint32_t>(pos);
    return die.next_offset;
}

namespace {

// Reads of one value: a short read is the DWARF reading error.
struct FormReader {
    // A reference, so each read moves the caller's cursor on to the next value.
    ZpDwarfCursor& c;
    uint64_t Check(uint64_t v) const {
        if (!c.ok()) ZP_SYM_RAISE(-2997);
        return v;
    }
    uint64_t Fixed(unsigned n) { return Check(c.UN(n)); }
    uint64_t Uleb() { return Check(read_uleb128(c)); }
    int64_t Sleb() {
        const int64_t v = read_sleb128(c);
        Check(0);
        return v;
    }
    void Block(attribute& a, uint64_t length) {
        // The room is checked before the block is taken, so a length that reaches past the
        // cursor's end raises and leaves value and block unset.
        if (!c.Has(length)) ZP_SYM_RAISE(-2997);
        a.value = length;
        a.block = c.Block(static_cast<size_t>(length));
    }
};

}  // namespace

// Reads one value by its form and leaves the cursor behind it. The widths of addresses and
// DW_FORM_ref_addr come from m_cuAddrSize, m_cuVersion and m_ghs, which must match the unit being
// read.
void CZpElfDwarf::read_attribute(attribute& attr, const attr_abbrev& abbrevEntry, ZpDwarfCursor& c) {
    attr.name = abbrevEntry.name;
    attr.form = abbrevEntry.form;
    FormReader r{c};
    switch (abbrevEntry.form) {
        case 0x01: attr.value = r.Fixed(m_cuAddrSize); break;
        case 0x03: r.Block(attr, r.Fixed(2)); break;
        case 0x04: r.Block(attr, r.Fixed(4)); break;
        case 0x05: case 0x12: attr.value = r.Fixed(2); break;
        case 0x06: case 0x13: case 0x17: attr.value = r.Fixed(4); break;
        case 0x07: case 0x20: attr.value = r.Fixed(8); break;
        case 0x08: {
            const char* text = c.CString();
            if (!text) ZP_SYM_RAISE(-2997);
            attr.str = *text ? text : nullptr;
            break;
        }
        case 0x09: case 0x18: r.Block(attr, r.Uleb()); break;
        case 0x0a: r.Block(attr, r.Fixed(1)); break;
        case 0x0b: case 0x0c: case 0x11: attr.value = r.Fixed(1); break;
        case 0x0d: attr.value = static_cast<uint64_t>(r.Sleb()); break;
        case 0x0e:
            attr.value = r.Fixed(4);
            attr.str = dwarf_str_at(attr.value);
            break;
        case 0x0f: case 0x15: attr.value = r.Uleb(); break;
        case 0x10: attr.value = r.Fixed((m_cuVersion != 2 || m_ghs) ? 4 : m_cuAddrSize); break;
        case 0x16: read_indirect_attr(attr, c); return;
        case 0x19: attr.value = 1; break;
        // Without knowing the form's size the attributes after it could not be found, so the entry
        // is given up.
        default: ZP_SYM_RAISE(-2508);
    }
}

// The real form stands in the entry, ahead of the value. A second indirect form is not followed:
// real_form is then 0x16 and no value is read, so the recursion goes one level deep.
void CZpElfDwarf::read_indirect_attr(attribute& attr, ZpDwarfCursor& c) {
    FormReader r{c};
    const uint64_t real = r.Uleb();
    attr.real_form = static_cast<uint32_t>(real);
    if (real == 0x16) return;
    if (real < 0x01 || real > 0x15 || real == 0x02 || real == 0x14) ZP_SYM_RAISE(-2507);
    attr_abbrev abbrevEntry{attr.name, static_cast<uint32_t>(real)};
    read_attribute(attr, abbrevEntry, c);
    // The inner call has put the real form here. It is set back so that readers test real_form, as
    // dwarf_attr_constant does.
    attr.form = kDwFormIndirect;
    // LEB128 values read this way are cut to 32 bits: -1 becomes 0xFFFFFFFF, whereas the direct
    // form keeps all 64 bits.
    if (real == 0x0d || real == 0x0f || real == 0x15) attr.value = static_cast<uint32_t>(attr.value);
}

// Returns the offset behind the entry and all its children, and stores it in offset if that is
// given. A usable sibling reference saves the walk. die must come from read_full_die, which has
// made the reference a section offset.
uint32_t CZpElfDwarf::skip_die_subtree(const die_info& die, uint32_t* offset) {
    ZpCompUnitInf* unit = FindUnitOfOffset(die.offset);
    // For an entry outside the known units the end is 0, so neither the sibling nor the walk is
    // used and the result is the entry's next_offset.
    const uint64_t unitEnd = unit ? unit->End() : 0;
    uint32_t result = die.next_offset;
    const attribute* sib = dwarf_attr(die, kDwAtSibling);
    const uint32_t target = sib ? static_cast<uint32_t>(sib->value) : 0;
    // A sibling outside the entry's unit is not followed.
    if (sib && target > die.offset && target < unitEnd) {
        result = target;
    } else if (die.has_children && die.abbrev != 0) {
        die_info tmp;
        uint32_t off = die.next_offset;
        // Counts the open lists of children; a null entry closes one. For children B and C, where
        // C holds D, the depth goes 1 at B, 2 at C and D, then 1 and 0 at the two null entries. If
        // these are missing, the end of the unit stops the walk.
        int depth = 1;
        while (depth > 0 && off < unitEnd) {
            read_full_die(tmp, off, kWinInfo);
            if (tmp.next_offset <= off) break;
            off = tmp.next_offset;
            if (tmp.abbrev == 0) --depth;
            else if (tmp.has_children) ++depth;
        }
        result = off;
    }
    if (offset) *offset = result;
    return result;
}

// Evaluates a block attribute with the address size of the unit last read, or that of the ELF
// class if none is set. The block should therefore come from that unit. An attribute without a
// block is passed with length 0 and comes back as unsupported.
uint64_t CZpElfDwarf::eval_location_expr(const attribute& block, location_result& out) const {
    return ::eval_location_expr(block.block ? block.value : 0, block.block, &out,
                                m_cuAddrSize ? m_cuAddrSize : (m_hdr.ident[4] == 2 ? 8 : 4), m_hdr.ident[5] == 2);
}
