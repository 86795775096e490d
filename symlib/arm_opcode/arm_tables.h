// Dispatch tables of the ARM and Thumb decoder: rows of (value, mask) tied to
// the formatter that prints the instruction. First matching row wins.
#pragma once

#include <atomic>
#include <cstdint>

class Arm_DisASM;
using Arm_Formatter = void (Arm_DisASM::*)();

template <class V>
struct Arm_OpcodeRowT {
    // Shared by every decoder on every thread: the only field that changes.
    mutable std::atomic<uint32_t> useCount;
    uint32_t coreLow;
    uint32_t coreHigh;
    uint32_t coproc;
    V value;
    V mask;
    Arm_Formatter formatter;  // null ends the table

    bool IsMarker() const { return coreLow == 0 && coreHigh == 0 && coproc == 0; }
    void Use() const { useCount.fetch_add(1, std::memory_order_relaxed); }
    uint32_t Uses() const { return useCount.load(std::memory_order_relaxed); }
};

using Arm_OpcodeRow = Arm_OpcodeRowT<uint32_t>;
using Arm_OpcodeRow16 = Arm_OpcodeRowT<uint16_t>;

// A: coprocessor, FPA, VFP, XScale, Maverick; B: unconditional space (Advanced
// SIMD, crypto); C: A32 core; D: Thumb-16; E: Thumb-32.
extern const Arm_OpcodeRow Arm_CoprocTable[];
extern const Arm_OpcodeRow Arm_SimdTable[];
extern const Arm_OpcodeRow Arm_A32Table[];
extern const Arm_OpcodeRow16 Arm_Thumb16Table[];
extern const Arm_OpcodeRow Arm_Thumb32Table[];

// The five tables one decoder searches.
struct Arm_TableSet {
    const Arm_OpcodeRow* coproc;
    const Arm_OpcodeRow* simd;
    const Arm_OpcodeRow* a32;
    const Arm_OpcodeRow16* thumb16;
    const Arm_OpcodeRow* thumb32;
};

const Arm_TableSet& Arm_DefaultTables();

// The first row of a built-in table (Thumb-16, Thumb-32, A32 or the SIMD
// table) that takes the word, as a scan from the table's start finds it;
// false for any other table, which the caller scans.
bool Arm_FindRow(const Arm_OpcodeRow16* table, uint32_t word, const Arm_OpcodeRow16*& row);
bool Arm_FindRow(const Arm_OpcodeRow* table, uint32_t word, const Arm_OpcodeRow*& row);

// Rows up to the end row.
template <class V>
int Arm_TableRows(const Arm_OpcodeRowT<V>* table) {
    int n = 0;
    while (table[n].formatter) ++n;
    return n;
}

// Architecture feature bits of the rows (core low word).
enum : uint32_t {
    ARM_F_V1 = 0x1,
    ARM_F_V2 = 0x2,
    ARM_F_V3 = 0x8,
    ARM_F_V3M = 0x10,
    ARM_F_V4 = 0x20,
    ARM_F_V4T = 0x40,
    ARM_F_V5 = 0x80,
    ARM_F_V5T = 0x100,
    ARM_F_V5E = 0x200,
    ARM_F_V5J = 0x400,
    ARM_F_V6 = 0x1000,
    ARM_F_V6K = 0x2000,
    ARM_F_V6T2 = 0x8000,
    ARM_F_V7 = 0x40000,
    ARM_F_MP = 0x100000,
    ARM_F_SEC = 0x200000,
    ARM_F_VIRT = 0x400000,
    ARM_F_ADIV = 0x800000,
    ARM_F_V8 = 0x1000000,
    ARM_F_CRC = 0x2000000,
    ARM_F_PAN = 0x4000000,
};
