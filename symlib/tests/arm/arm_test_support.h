// Shared fixtures of the ARM decoder tests: a symbol table in place of the
// program's reader and a one-call decode helper.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "arm_opcode/arm_disasm.h"

struct FakeArmSymbols : Arm_SymbolLookup {
    std::map<uint64_t, std::string> symbols;
    bool GetNSymName(uint64_t address, bool nearest, std::string& name, uint64_t& offset) override {
        auto it = symbols.upper_bound(address);
        if (it == symbols.begin()) return false;
        --it;
        if (!nearest && it->first != address) return false;
        name = it->second;
        offset = address - it->first;
        return true;
    }
};

inline std::string DecodeArm(Arm_DisASM& d, uint32_t word, uint32_t address = 0x8000) {
    Zp_Dasm line;
    line.addr.address = address;
    uint64_t next = 0;
    d.DecodeLine(line, word, 1, next);
    return line.asmText;
}

// Thumb decoding at a small address, as the Thumb text tables list it.
namespace thumbtest {
inline std::string T(Arm_DisASM& d, uint32_t word, uint32_t address = 0x100) {
    Zp_Dasm line;
    line.addr.address = address;
    uint64_t next = 0;
    d.DecodeLine(line, word, 0, next);
    return line.asmText;
}

// Opens an IT block of one instruction with the condition (eq 0, ne 1).
inline void OpenIt(Arm_DisASM& d, uint32_t cond) { T(d, 0xbf08 | (cond << 4)); }
}  // namespace thumbtest
