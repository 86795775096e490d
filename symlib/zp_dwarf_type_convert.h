// Pure rules of the DWARF type texts: base type names, attribute words and
// member positions. The walks over entries are members of CZpElfDwarf.
#pragma once

#include <cstdint>
#include <string>

// Text of a base type from DW_AT_encoding (-1: absent), its name and size.
std::string ZpBaseTypeText(int64_t encoding, const char* name, uint64_t size, bool plainCharSigned);

// Appends word to a comma-separated attribute text.
void ZpAppendWord(std::string& text, const char* word);

// "inlined", "declared-no-inlined", "declared-inlined" for kinds 1-3.
void ZpAppendInlineText(uint32_t kind, std::string& text);

// Member position pieces: "+offset" (only on the targets that show offsets),
// "b<bit offset>" or "b<bit offset>(<n> byte)". A negative bit offset moves
// the offset by 2 bytes per 16 bits it is short of 0.
struct ZpMemberPosition {
    bool hasOffset = false;
    int64_t offset = 0;
    bool hasBitOffset = false;
    int64_t bitOffset = 0;
    bool hasByteSize = false;
    uint64_t byteSize = 0;
};
void ZpAppendMemberLocationText(const ZpMemberPosition& pos, bool offsetTargets, std::string& text);

// "default value=" text of DW_AT_default_value by its form.
std::string ZpDefaultValueText(uint32_t form, uint64_t value, uint32_t addressSize);
