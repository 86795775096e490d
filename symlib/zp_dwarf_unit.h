// The DWARF entry reader's records: compile units, abbreviations, decoded
// entries and their attributes, location-expression results, and the
// stateless decoders (expressions, tag names; LEB128 is the cursor's).
#pragma once

#include <cstdint>
#include <vector>

#include "zp_dwarf_cursor.h"

struct ZpSrcInf;

// One attribute of an abbreviation: its name and form.
struct attr_abbrev {
    uint32_t name = 0;
    uint32_t form = 0;
};

// One abbreviation of the loaded table; records live in numbered buffer 3.
struct abbrev_entry {
    uint32_t code;
    uint32_t tag;
    uint8_t has_children;
    uint32_t num_attrs;
    attr_abbrev* attrs;
    abbrev_entry* next;  // same bucket
    // Bit n set: attribute name n (below 128) is among attrs.
    uint64_t names[2];
};

// One decoded attribute value.
struct attribute {
    uint32_t name = 0;
    uint32_t form = 0;
    uint32_t real_form = 0;  // the form named by DW_FORM_indirect
    // Constants, flags, references, lengths and addresses.
    uint64_t value = 0;
    // string and strp: the text, null when empty or out of range.
    const char* str = nullptr;
    // block1/2/4, block, exprloc: the data (value holds the length).
    const uint8_t* block = nullptr;
    uint32_t offset = 0;  // .debug_info offset of the attribute's data
};

constexpr int kZpMaxDieAttrs = 50;

// One decoded entry; fixed size so walks reuse it without allocating. Only
// the first num_attrs attributes are set and read: a new entry leaves the
// other slots as they are and a copy takes the set ones alone, since the
// builders make and copy entries for every name and type they follow.
struct die_info {
    uint32_t tag = 0;
    uint32_t has_children = 0;
    uint32_t abbrev = 0;
    uint32_t offset = 0;
    uint32_t num_attrs = 0;
    // Bit n set: attribute name n (below 128) may be among attrs, so that
    // the lookups of absent attributes end at once. The reader sets it from
    // the abbreviation; an entry made by hand keeps every bit.
    uint64_t names[2] = {~uint64_t{0}, ~uint64_t{0}};
    union {
        attribute attrs[kZpMaxDieAttrs];
    };
    uint32_t next_offset = 0;

    die_info() {}
    die_info(const die_info& other) { *this = other; }
    die_info& operator=(const die_info& other) {
        if (this == &other) return *this;
        tag = other.tag;
        has_children = other.has_children;
        abbrev = other.abbrev;
        offset = other.offset;
        num_attrs = other.num_attrs;
        names[0] = other.names[0];
        names[1] = other.names[1];
        const uint32_t n = num_attrs < kZpMaxDieAttrs ? num_attrs : kZpMaxDieAttrs;
        for (uint32_t i = 0; i < n; ++i) attrs[i] = other.attrs[i];
        next_offset = other.next_offset;
        return *this;
    }
};

// Flags of one location-expression evaluation.
struct location_result {
    int32_t isAddr = 0;
    int32_t isReg = 0;
    int32_t isBaseReg = 0;
    int32_t frameCfa = 0;  // 156 once DW_OP_call_frame_cfa was met
    int32_t baseReg = -1;
    int32_t isFbreg = 0;
    int32_t isArith = 0;
    int32_t unsupported = 0;
    int32_t spare[4] = {};
};

// One compile unit of .debug_info.
struct ZpCompUnitInf {
    uint32_t offset = 0;  // of the unit header, after filler bytes
    uint32_t length = 0;  // the unit ends at offset + length + 4
    uint16_t version = 0;
    uint32_t abbrevOffset = 0;
    uint8_t addrSize = 0;
    uint32_t tag = 0;
    uint8_t macroKind = 0;  // 0 none, 1 .debug_macinfo, 2 .debug_macro
    int32_t language = -1;
    uint32_t dieOffset = 0;
    uint32_t stmtList = 0xFFFFFFFFu;
    const char* name = nullptr;
    uint32_t sibling = 0;
    uint32_t macroOffset = 0xFFFFFFFFu;
    const char* compDir = nullptr;
    const char* producer = nullptr;
    uint64_t lowPc = 0xFFFFFFFFu;
    uint64_t highPc = 0xFFFFFFFFu;
    uint32_t ranges = 0xFFFFFFFFu;
    // Path ids of the line program's file table: entry i-1 is file i.
    std::vector<uint64_t> fileIds;
    ZpSrcInf* source = nullptr;

    uint64_t End() const { return uint64_t{offset} + length + 4; }
};

inline uint32_t CompUnitOffset(const ZpCompUnitInf& u) { return u.offset; }
inline uint32_t CompUnitLength(const ZpCompUnitInf& u) { return u.length; }

// DW_TAG, DW_AT, DW_FORM values the readers switch on.
enum : uint32_t {
    kDwTagCompileUnit = 0x11,
    kDwTagSubprogram = 0x2e,
    kDwTagImportedUnit = 0x3d,
    kDwAtSibling = 0x01,
    kDwAtName = 0x03,
    kDwAtStmtList = 0x10,
    kDwAtLowPc = 0x11,
    kDwAtHighPc = 0x12,
    kDwAtLanguage = 0x13,
    kDwAtImport = 0x18,
    kDwAtCompDir = 0x1b,
    kDwAtProducer = 0x25,
    kDwAtDeclFile = 0x3a,
    kDwAtDeclLine = 0x3b,
    kDwAtMacroInfo = 0x43,
    kDwAtRanges = 0x55,
    kDwAtGnuMacros = 0x2119,
    kDwFormAddr = 0x01,
    kDwFormString = 0x08,
    kDwFormStrp = 0x0e,
    kDwFormRefAddr = 0x10,
    kDwFormIndirect = 0x16,
};

// First attribute slot with that name, or null.
inline const attribute* dwarf_attr(const die_info& die, uint32_t name) {
    if (name < 128 && !((die.names[name >> 6] >> (name & 63)) & 1)) return nullptr;
    const uint32_t n = die.num_attrs < kZpMaxDieAttrs ? die.num_attrs : kZpMaxDieAttrs;
    for (uint32_t i = 0; i < n; ++i)
        if (die.attrs[i].name == name) return &die.attrs[i];
    return nullptr;
}
// The value of a constant attribute; 0 for other forms.
uint64_t dwarf_attr_constant(const attribute* attr);

// The value on top of the stack; addrSize and bigEndian read DW_OP_addr. The
// expression is read through a cursor on exactly its length bytes.
uint64_t eval_location_expr(uint64_t length, const uint8_t* data, location_result* out, unsigned addrSize = 4,
                            bool bigEndian = false);

// Text for log lines.
const char* dwarf_tag_name(uint32_t tag);
