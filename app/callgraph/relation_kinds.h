// Bits of a relation record's kind in the call graph table.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t kFunc = 0x1, kCall = 0x2, kCalb = 0x4, kCalx = 0x8, kReft = 0x10, kRef = 0x20,
                               kRev = 0x40, kRed = 0x80, kWrt = 0x100, kCali = 0x200, kCaii = 0x400;
