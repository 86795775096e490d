// Small helpers over decoded entries shared by the symbol, type and class
// builders of the DWARF reader.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "zp_dwarf_unit.h"

namespace zpdw {

// Gives the builders short names for DWARF numbers and null-tolerant access to the attributes of a
// decoded entry. Lookups go through dwarf_attr; Text, Flag and SignedConst then pass the attribute
// through Form, so that an indirect form is judged by the real one. The form predicates take a
// bare number, so a caller has to resolve indirection with Form first. ChainGuard stands apart and
// stops walks along references that lead back to an entry already met.
inline bool EndsWith(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
inline bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Tags, attributes and forms share one unscoped enum, so the compiler does not catch a mix-up:
// TAG_array, AT_sibling and FORM_addr are all 0x01.
enum : uint32_t {
    TAG_array = 0x01,
    TAG_class = 0x02,
    TAG_enumeration = 0x04,
    TAG_formal_parameter = 0x05,
    TAG_imported_declaration = 0x08,
    TAG_member = 0x0d,
    TAG_pointer = 0x0f,
    TAG_reference = 0x10,
    TAG_compile_unit = 0x11,
    TAG_structure = 0x13,
    TAG_subroutine_type = 0x15,
    TAG_typedef = 0x16,
    TAG_union = 0x17,
    TAG_inheritance = 0x1c,
    TAG_inlined_subroutine = 0x1d,
    TAG_ptr_to_member = 0x1f,
    TAG_subrange = 0x21,
    TAG_base_type = 0x24,
    TAG_const = 0x26,
    TAG_enumerator = 0x28,
    TAG_friend = 0x2a,
    TAG_subprogram = 0x2e,
    TAG_template_type_param = 0x2f,
    TAG_template_value_param = 0x30,
    TAG_variable = 0x34,
    TAG_volatile = 0x35,
    TAG_restrict = 0x37,
    TAG_namespace = 0x39,
    TAG_packed = 0x2d,
    TAG_ghs_namespace = 0x8004,

    AT_sibling = 0x01,
    AT_location = 0x02,
    AT_name = 0x03,
    AT_byte_size = 0x0b,
    AT_bit_offset = 0x0c,
    AT_bit_size = 0x0d,
    AT_low_pc = 0x11,
    AT_high_pc = 0x12,
    AT_const_value = 0x1c,
    AT_inline = 0x20,
    AT_upper_bound = 0x2f,
    AT_abstract_origin = 0x31,
    AT_accessibility = 0x32,
    AT_address_class = 0x33,
    AT_artificial = 0x34,
    AT_count = 0x37,
    AT_data_member_location = 0x38,
    AT_decl_file = 0x3a,
    AT_decl_line = 0x3b,
    AT_declaration = 0x3c,
    AT_encoding = 0x3e,
    AT_external = 0x3f,
    AT_frame_base = 0x40,
    AT_specification = 0x47,
    AT_type = 0x49,
    AT_virtuality = 0x4c,
    AT_default_value = 0x1e,
    AT_ranges = 0x55,
    AT_linkage_name = 0x6e,
    // A vendor number for the mangled name, in use before DWARF 4 brought AT_linkage_name;
    // producers may write either.
    AT_MIPS_linkage_name = 0x2007,
    AT_ghs_frame_base = 0x2086,

    FORM_addr = 0x01,
    FORM_block2 = 0x03,
    FORM_block4 = 0x04,
    FORM_data2 = 0x05,
    FORM_data4 = 0x06,
    FORM_data8 = 0x07,
    FORM_string = 0x08,
    FORM_block = 0x09,
    FORM_block1 = 0x0a,
    FORM_data1 = 0x0b,
    FORM_flag = 0x0c,
    FORM_sdata = 0x0d,
    FORM_strp = 0x0e,
    FORM_udata = 0x0f,
    FORM_indirect = 0x16,
    FORM_sec_offset = 0x17,
    FORM_exprloc = 0x18,
    FORM_flag_present = 0x19,
};

inline const attribute* Attr(const die_info& d, uint32_t name) { return dwarf_attr(d, name); }
inline bool Has(const die_info& d, uint32_t name) { return dwarf_attr(d, name) != nullptr; }
// The form after indirection.
inline uint32_t Form(const attribute* a) { return a->form == FORM_indirect ? a->real_form : a->form; }
inline bool IsBlockForm(uint32_t f) {
    return f == FORM_block1 || f == FORM_block2 || f == FORM_block4 || f == FORM_block || f == FORM_exprloc;
}
// FORM_data4 passes here and in IsLocListForm as well, so the form alone cannot tell a constant
// from a list offset. FORM_data8 is not accepted.
inline bool IsConstForm(uint32_t f) {
    return f == FORM_data1 || f == FORM_data2 || f == FORM_data4 || f == FORM_sdata || f == FORM_udata;
}
// Location lists come as data4 or sec_offset.
inline bool IsLocListForm(uint32_t f) { return f == FORM_data4 || f == FORM_sec_offset; }
// A missing attribute and a stored 0 look the same here; use Has where the difference matters.
inline uint64_t Const(const attribute* a) { return a ? dwarf_attr_constant(a) : 0; }
// A reference already converted to a .debug_info offset by the entry reader.
inline uint32_t Ref(const die_info& d, uint32_t name) {
    const attribute* a = dwarf_attr(d, name);
    // 0 can stand for "no reference", because offset 0 of .debug_info holds a unit header and
    // never an entry.
    return a ? static_cast<uint32_t>(a->value) : 0;
}
inline const char* Text(const attribute* a) {
    // This test must precede Form, which dereferences its argument.
    if (!a) return nullptr;
    const uint32_t f = Form(a);
    // An attribute in another form gives null even though it is present, so null does not prove
    // that the name is missing.
    return (f == FORM_string || f == FORM_strp) ? a->str : nullptr;
}
inline const char* Text(const die_info& d, uint32_t name) { return Text(dwarf_attr(d, name)); }
// flag_present, or a nonzero flag (or data1).
inline bool Flag(const die_info& d, uint32_t name) {
    const attribute* a = dwarf_attr(d, name);
    if (!a) return false;
    const uint32_t f = Form(a);
    // This form stores no value in the entry; being present is what makes it true, so value is not
    // consulted.
    if (f == FORM_flag_present) return true;
    return a->value != 0;
}
// Enumerations count as class-like, and through IsScopeTag as scopes too.
inline bool IsClassLikeTag(uint32_t tag) {
    return tag == TAG_class || tag == TAG_enumeration || tag == TAG_structure || tag == TAG_union;
}
inline bool IsScopeTag(uint32_t tag) {
    return IsClassLikeTag(tag) || tag == TAG_namespace || tag == TAG_ghs_namespace;
}
// A sign-extended value of an sdata constant, the plain value otherwise.
inline int64_t SignedConst(const attribute* a) {
    if (!a) return 0;
    // The value holds the sign-extended bits, so the cast turns 0xffffffffffffffff back into -1.
    if (Form(a) == FORM_sdata) return static_cast<int64_t>(a->value);
    return static_cast<int64_t>(dwarf_attr_constant(a));
}

// Entries met along one chain of references; a repeat ends the chain. Most
// chains are a few links long: those need no allocation.
class ChainGuard {
public:
    // Returns true for a new offset and records it, false for a repeat. Along 0x100, 0x200, 0x100
    // it gives true, true, false. Nothing clears the guard, so each chain needs a fresh one.
    bool Enter(uint32_t offset) {
        // Both bounds are needed: near_ is not initialised beyond count_, and count_ goes on
        // growing past kNear once far_ is in use.
        for (size_t i = 0; i < count_ && i < kNear; ++i)
            if (near_[i] == offset) return false;
        for (uint32_t o : far_)
            if (o == offset) return false;
        // The first eight offsets fill near_; the ninth is the first to go to far_ and allocate.
        if (count_ < kNear) near_[count_] = offset;
        else far_.push_back(offset);
        ++count_;
        return true;
    }

private:
    static constexpr size_t kNear = 8;
    uint32_t near_[kNear];
    // Counts the offsets in near_ and far_ together.
    size_t count_ = 0;
    std::vector<uint32_t> far_;
};

}  // namespace zpdw
