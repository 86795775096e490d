// Signature readers and the flag, constant and dump texts of the metadata.
#pragma once

#include <cstdint>
#include <string>

namespace CSharp {

// ECMA-335 compressed integers inside a blob; p moves past the value. A
// lead byte with both top bits set is read as the four-byte form. False
// when the value runs past `end`.
bool ReadCompressedUnsigned(const uint8_t*& p, const uint8_t* end, uint32_t& value);
bool ReadCompressedSigned(const uint8_t*& p, const uint8_t* end, int32_t& value);
// A TypeDefOrRefOrSpecEncoded value as a token.
bool ReadTypeDefOrRefEncoded(const uint8_t*& p, const uint8_t* end, uint32_t& token);

// Text of a primitive element type, or null.
const char* ElementTypeText(uint32_t code);

void GetTypeAttrText(uint32_t flags, std::string& typeText, std::string& attrText);
// `hasFieldRva` reports bit 0x100, which adds no text.
void GetFieldAttrText(uint16_t flags, std::string& text, bool* hasFieldRva = nullptr);
void GetMethodAttrText(uint16_t flags, uint16_t implFlags, std::string& text);
void GetParamAttrText(uint16_t flags, std::string& text);
void GetPropertyAttrText(uint16_t flags, std::string& text);  // appends

// Constant text of a Constant row's Type byte and value blob ("" = none).
bool ConstantText(uint8_t type, const uint8_t* value, uint32_t length, bool valueInHeap, std::string& text);

void AppendHexDump(uint32_t heapOffset, const uint8_t* bytes, uint32_t length, std::string& text);

}  // namespace CSharp
