// The ELF reader's side of the build comparison: instruction texts and the
// comment start come from the code analyser of the file's machine.
#include "zp_elf_dwarf.h"
#include "zp_str_id_map.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// The function a call or jump goes to, as the symbol table names it in the
// instruction's label, gcc's clone suffixes folded; empty when the
// instruction is no call or jump to the start of a named function.
std::string_view CalleeName(std::string_view text) {
    const std::string_view mnemonic = text.substr(0, text.find_first_of(" \t"));
    static constexpr std::string_view kCalls[] = {"bl", "blx", "b", "b.w", "b.n", "call", "callq", "jmp", "jmpq"};
    // The AArch64 analyser writes its mnemonics in capitals.
    const auto same = [mnemonic](std::string_view call) {
        return mnemonic.size() == call.size() &&
               std::equal(call.begin(), call.end(), mnemonic.begin(),
                          [](char c, char m) { return c == (m >= 'A' && m <= 'Z' ? m - 'A' + 'a' : m); });
    };
    if (std::none_of(std::begin(kCalls), std::end(kCalls), same)) return {};
    const size_t open = text.rfind('<');
    const size_t close = text.rfind('>');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
    std::string_view name = text.substr(open + 1, close - open - 1);
    // A label with an offset is a place inside a function, not a callee.
    if (name.empty() || name.find('+') != std::string_view::npos) return {};
    for (;;) {
        const size_t dot = name.rfind('.');
        if (dot == std::string_view::npos || dot == 0) break;
        std::string_view tail = name.substr(dot + 1);
        const bool number = !tail.empty() && std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (number) {
            name = name.substr(0, dot);
            continue;
        }
        if (tail == "part" || tail == "constprop" || tail == "isra" || tail == "cold" || tail == "lto_priv") {
            name = name.substr(0, dot);
            continue;
        }
        break;
    }
    return name;
}

}  // namespace

bool CZpElfDwarf::CompareDisASM(const char* first, const char* second, bool flag) {
    if (!m_mpu) return CZpObjModuleFormat::CompareDisASM(first, second, flag);
    // Every analyser's rule holds a text equal to itself: most lines of an
    // unchanged function are answered without splitting them into operands.
    if (first && second && std::strcmp(first, second) == 0) return true;
    if (!m_mpu->CompareOperands(first, second, flag ? 1u : 0u)) return false;
    // Labels are set aside with the addresses, but a call into a function the
    // debug information does not hold (a C library built without it) is
    // known only by its label: such calls must name the same function.
    if (!first || !second) return true;
    const std::string_view a = CalleeName(first), b = CalleeName(second);
    return a.empty() || b.empty() || a == b;
}

bool CZpElfDwarf::GetCommentStartInCompareDisASM(const char*& text) {
    text = nullptr;
    const char* start = nullptr;
    if (!m_mpu || !m_nameMap || !m_mpu->GetCommentStart(start) || !start) return false;
    text = m_nameMap->Intern(start);
    return text != nullptr;
}

bool CZpElfDwarf::GetCommentStartInCompareDisASM(const char16_t*& text) {
    text = nullptr;
    const char* start = nullptr;
    if (!m_mpu || !m_nameMap || !m_mpu->GetCommentStart(start) || !start) return false;
    text = m_nameMap->IdToStrW(m_nameMap->GetOrAddId(start));
    return text != nullptr;
}

bool CZpElfDwarf::IsLoadedAddress(uint64_t address) {
    for (const ZpElfSecHdr& h : m_secTbl)
        if ((h.flags & SHF_ALLOC) && h.size != 0 && address >= h.addr && address - h.addr < h.size) return true;
    return false;
}
