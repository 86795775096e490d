/*
 * Follows register and memory values through SuperH code to find literal pools, the targets that
 * lines read, write or call, and stack depth. The memory image answers loads from the file's
 * sections, with the simulated stores laid over them. ScanLine works on single instructions and
 * marks data inside the ranges given to SetCodeRanges; SimulateFunction runs stored lines and
 * writes relations back into ShLines. BeginFunction resets registers and stores, and
 * SimulateFunction does not call it, so that is up to its caller. ShLines keeps a halfword and a
 * flag byte per line, shares decoded instructions between equal codes and builds texts on demand.
 */
#include "mpu_sh/mpu_sh_sim.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "zp_error.h"

namespace {

constexpr uint64_t kShfAlloc = 0x2;

// Flipping the sign bit and then subtracting it copies it upwards: for 8 bits, 0xFE ^ 0x80 is
// 0x7E, and 0x7E - 0x80 gives -2. Bits above the field are masked off first. The width must be 1
// to 31, as a shift by 32 is undefined.
int32_t SignExtendLow(uint32_t value, int bits) {
    const uint32_t mask = (1u << bits) - 1, sign = 1u << (bits - 1);
    return static_cast<int32_t>(((value & mask) ^ sign) - sign);
}

// Register arithmetic wraps as the processor's does: a damaged file can put
// any value in a register, and a signed overflow would be undefined.
int32_t Add32(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

// The address a PC-relative operand names: a long access counts from the
// PC rounded down to a word.
int32_t PcRelative(int32_t pc, int32_t size, int32_t displacement) {
    // With pc 0x1002 and displacement 3, a long access gives 0x1000 + 12 + 4 = 0x1010, while a
    // word access gives 0x1002 + 6 + 4 = 0x100C.
    const int32_t base = size == 4 ? (pc & ~3) : pc;
    return Add32(Add32(size * displacement, base), 4);
}

// For these codes SimulateFunction runs the following line before the branch itself. A branch
// without a delay slot must stay out of the list, or the line after it would be run ahead of it.
bool IsDelayedBranch(ShInsnCode c) {
    return c == SH_BRA || c == SH_BRAF || c == SH_BSR || c == SH_BSRF || c == SH_BFS || c == SH_BTS ||
           c == SH_JMP || c == SH_JSR || c == SH_RTS;
}

// Control never falls through to the line after these (and their delay slot).
bool EndsFlow(ShInsnCode c) {
    constexpr ShInsnCode kRte = 129;
    return c == SH_BRA || c == SH_BRAF || c == SH_JMP || c == SH_RTS || c == SH_RTVN || c == kRte;
}

// The range test relies on the conditional branches having neighbouring codes from SH_BF to
// SH_BTS. Calls are left out because control comes back to the line after them.
bool IsLocalBranch(ShInsnCode c) { return c == SH_BRA || (c >= SH_BF && c <= SH_BTS); }

// A post-increment through R15 reads the stack just as the dedicated pop operand does, so both
// forms count.
bool IsPop(const ShOperand& op) {
    return op.kind == SHK_POP || (op.kind == SHK_POSTINC && (op.reg & 15) == ShSimulator::kR15);
}

std::string Hex(uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%x", v);
    return buffer;
}

// Lowercase, zero-padded to the digit count.
std::string HexDigits(uint32_t v, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(static_cast<size_t>(digits), '0');
    // Digits are filled in from the right, so 0x9 with 4 digits gives "0009" and anything above
    // the digit count is dropped. The decoder takes its codes in this fixed-width form.
    for (int k = digits - 1; k >= 0; --k, v >>= 4) out[static_cast<size_t>(k)] = kDigits[v & 15];
    return out;
}

}  // namespace

bool ShSectionInFile(ShObjectFile& file, const ShSection& s, const char* user) {
    const uint64_t size = file.GetFileSize();
    // The size is compared with what remains after the offset instead of adding the two, since a
    // damaged header could make the sum wrap to a small number. The first test keeps the
    // subtraction from going below zero.
    if (s.offset <= size && s.size <= size - s.offset) return true;
    ZpSymLog("[SYM] %s: section %s skipped: contents beyond the end of the file", user, s.name.c_str());
    return false;
}

// ---- memory image ----

ShMemoryImage::ShMemoryImage(ShObjectFile* file) : m_file(file) {
    // Without a file the image has no sections, and Read can answer only from values stored by
    // Write.
    if (!m_file) return;
    m_bigEndian = m_file->IsBigEndian();
    for (const ShSection& s : m_file->GetSections()) {
        const auto addr = static_cast<uint32_t>(s.addr);
        // The map is keyed by start address and emplace does not replace, so of two sections at
        // one address the first in the file's order stays.
        if ((s.flags & kShfAlloc) && s.size != 0) m_sections.emplace(addr, s);
        // Bit 0 of the ELF section type stands for contents in the file: PROGBITS is 1 and passes,
        // NOBITS is 8 and does not, so zero-filled RAM is not taken as initialized.
        if (s.type & 1) m_initialized.emplace_back(addr, static_cast<uint32_t>(addr + s.size));
    }
    // The initialized ranges as disjoint ones in address order, for a search
    // by halves (a range that wraps past the top holds no address).
    std::sort(m_initialized.begin(), m_initialized.end());
    std::vector<std::pair<uint32_t, uint32_t>> merged;
    for (const auto& [start, end] : m_initialized) {
        if (end <= start) continue;
        // Sorting lets each range be compared with the last merged one alone. Ranges that merely
        // touch are joined too: [0x100, 0x200) and [0x200, 0x300) become [0x100, 0x300).
        if (!merged.empty() && start <= merged.back().second)
            merged.back().second = std::max(merged.back().second, end);
        else
            merged.emplace_back(start, end);
    }
    m_initialized = std::move(merged);
    // The sections with contents in address order; a load finds its own by a
    // binary search unless two of them overlap.
    uint64_t reach = 0;
    for (const auto& [start, s] : m_sections) {
        if (!(s.type & 1)) continue;
        // `reach` is the highest end so far, held in 64 bits so that a section ending at the top
        // of the address space does not wrap to 0. Once an overlap is seen, Read tries the
        // sections one by one.
        if (!m_loaded.empty() && start < reach) m_loadedOverlap = true;
        reach = std::max<uint64_t>(reach, uint64_t{start} + s.size);
        m_loaded.emplace_back(start, s);
    }

    // The stack is put into the first gap large enough, a tenth below the
    // section after it.
    uint32_t predAddr = 0, predSize = 0, largest = 0;
    // The first gap counted runs from address 0 to the lowest section. If the previous section
    // ends at 0x100000 and the next starts at 0xC00000, the gap is 0xB00000 and the stack top
    // becomes 0xC00000 - 0x119999 = 0xAE6667.
    for (const auto& [addr, s] : m_sections) {
        const uint32_t gap = addr - (predAddr + predSize);
        if (gap > largest) {
            m_stackTop = static_cast<int32_t>(addr - gap / 10);
            largest = gap;
        }
        // A gap above this size ends the search at once; if there is none, the largest gap found
        // is used. The space after the last section is not considered.
        if (largest > 0x9FFFFF) break;
        predAddr = addr;
        predSize = static_cast<uint32_t>(s.size);
    }

    for (const auto& [addr, s] : m_sections) {
        if (s.name.find("$DSEC") == std::string::npos) continue;
        if (!ShSectionInFile(*m_file, s, "ShMemoryImage")) continue;
        // The section is read as a table of 12-byte entries: ROM start, ROM end, RAM start. An
        // entry that cannot be read is passed over and the next one is still tried.
        for (uint64_t off = s.offset; off < s.offset + s.size; off += 12) {
            uint8_t raw[12];
            if (!m_file->ReadFile(off, 12, raw)) continue;
            ShDsecEntry e;
            e.romStart = Word32(raw);
            e.romEnd = Word32(raw + 4);
            e.ramStart = Word32(raw + 8);
            auto rom = m_sections.find(e.romStart);
            auto ram = m_sections.find(e.ramStart);
            // An entry counts only when both addresses are exact section starts and the two
            // sections have the same size. This keeps padding or unrelated words from redirecting
            // memory accesses.
            if (rom == m_sections.end() || ram == m_sections.end() || rom->second.size != ram->second.size) continue;
            // A copy of ROM 0x2000 to 0x2400 into RAM at 0x8000 gets the RAM end 0x8400, which is
            // exclusive.
            e.ramEnd = e.ramStart + e.romEnd - e.romStart;
            m_copies.push_back(e);
        }
    }
}

// The word is put together byte by byte in the file's order, so the result does not depend on the
// host's. The casts keep a high first byte from being shifted into the sign of an int.
uint32_t ShMemoryImage::Word32(const uint8_t* p) const {
    if (m_bigEndian) return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Maps an address in copied RAM to the ROM it was filled from, so that initialized variables can
// be read: with RAM 0x8000 filled from ROM 0x2000, 0x8010 becomes 0x2010. Other addresses come
// back unchanged. Read, Write and IsInitialized all go through here, so both addresses of a datum
// name the same cell.
uint32_t ShMemoryImage::Translate(uint32_t address) const {
    for (const ShDsecEntry& e : m_copies)
        if (e.ramStart <= address && address < e.ramEnd) return address + e.romStart - e.ramStart;
    return address;
}

bool ShMemoryImage::Read(uint32_t address, uint32_t size, int32_t& value) {
    address = Translate(address);
    // Simulated stores come before the file's contents. They are found by the exact address they
    // were made at, and the stored value is returned whole, whatever size is asked for.
    auto written = m_overlay.find(address);
    if (written != m_overlay.end()) {
        value = written->second;
        return true;
    }
    // Other sizes, 0 among them, are refused here; the buffer below holds at most 8 bytes.
    if (!m_file || (size != 1 && size != 2 && size != 4 && size != 8)) return false;
    size_t from = 0;
    if (!m_loadedOverlap) {
        // The one section that can hold the address: the last starting at or below it.
        from = static_cast<size_t>(std::upper_bound(m_loaded.begin(), m_loaded.end(), address,
                                                    [](uint32_t a, const auto& e) { return a < e.first; }) -
                                   m_loaded.begin());
        if (from == 0) return false;
        --from;
    }
    // Without overlaps the loop looks at one candidate and gives up if it misses. With overlaps it
    // starts at the lowest section and takes the first one that holds the address.
    for (size_t k = from; k < m_loaded.size(); ++k) {
        const uint32_t start = m_loaded[k].first;
        const ShSection& s = m_loaded[k].second;
        if (address < start || address - start >= s.size) {
            if (m_loadedOverlap) continue;
            return false;
        }
        uint8_t raw[8];
        if (!ReadBytes(s, s.offset + (address - start), size, raw)) return false;
        uint64_t v = 0;
        for (uint32_t i = 0; i < size; ++i) {
            // The most significant byte goes in first: bytes 12 34 give 0x1234 in a big-endian
            // file and 0x3412 in a little-endian one. The result is zero-extended; Execute adds
            // the sign where a move needs it.
            const uint8_t b = m_bigEndian ? raw[i] : raw[size - 1 - i];
            v = v << 8 | b;
        }
        // An 8-byte load keeps the low 32 bits of the number, as a slot holds no more.
        value = static_cast<int32_t>(static_cast<uint32_t>(v));
        return true;
    }
    return false;
}

bool ShMemoryImage::ReadBytes(const ShSection& s, uint64_t offset, uint32_t size, uint8_t* out) {
    // Literal pools lie beside the code that loads them, and the data they
    // point at in a few places: the blocks kept let most loads read no file.
    Block& b = m_blocks[(offset / kBlockBytes) % kBlockSlots];
    // An empty block fails this test for any offset, so a slot that was never filled or was
    // cleared is read anew. Blocks whose numbers differ by a multiple of kBlockSlots share a slot
    // and push each other out.
    if (offset < b.offset || offset + size > b.offset + b.bytes.size()) {
        // The block is aligned down but kept inside the section at both ends. The mask needs
        // kBlockBytes to be a power of two.
        const uint64_t from = std::max<uint64_t>(s.offset, offset & ~uint64_t{kBlockBytes - 1});
        const uint64_t to = std::min<uint64_t>(s.offset + s.size, from + kBlockBytes);
        b.bytes.resize(to > from ? to - from : 0);
        // A request that crosses the block's end, or a block that cannot be read whole, falls back
        // to reading just the bytes wanted. The slot is emptied first, so that half-read bytes are
        // not taken for contents later.
        if (offset < from || offset + size > to || !m_file->ReadFile(from, static_cast<uint32_t>(to - from), b.bytes.data())) {
            b.bytes.clear();
            return m_file->ReadFile(offset, size, out);
        }
        b.offset = from;
    }
    std::memcpy(out, b.bytes.data() + (offset - b.offset), size);
    return true;
}

// Stores stay in the overlay and the file is not touched. BeginFunction clears them, so one
// function's stores do not reach the next.
void ShMemoryImage::Write(uint32_t address, int32_t value) { m_overlay[Translate(address)] = value; }

bool ShMemoryImage::IsInitialized(uint32_t address) const {
    address = Translate(address);
    // The ranges are disjoint, so the last one starting at or below the address is the only
    // candidate. Its end is exclusive: for [0x1000, 0x2000), 0x1FFF is inside and 0x2000 is not.
    auto it = std::upper_bound(m_initialized.begin(), m_initialized.end(), address,
                               [](uint32_t a, const auto& r) { return a < r.first; });
    return it != m_initialized.begin() && address < (it - 1)->second;
}

// ---- simulator ----

ShSimulator::ShSimulator(ShObjectFile* file, std::vector<ShFuncInf>& functions, ShLines& lines)
    : m_memory(file), m_functions(functions), m_lines(lines) {
    if (file) m_entry = static_cast<uint32_t>(file->GetEntryPoint());
}

// The stack pointer and m_initialSp start at the same address, so the depth measured by StackStep
// begins at 0.
void ShSimulator::BeginFunction() {
    for (Slot& s : m_regs) s = Slot{};
    m_memory.ClearOverlay();
    m_regs[kR15] = {m_memory.StackTopCandidate(), true};
    m_initialSp = static_cast<uint32_t>(m_memory.StackTopCandidate());
    // TBR is assumed known only when the scan met a single value for it. With several, the one in
    // force in this function cannot be told, so table calls stay unresolved.
    if (m_tbrValues.size() == 1) m_regs[kTBR] = {static_cast<int32_t>(*m_tbrValues.begin()), true};
}

// Gives the register slot an operand names directly, or -1 for memory operands and immediates. Set
// and Clear then do nothing, so callers need not test the operand kind first.
int ShSimulator::SlotOf(const ShOperand& op) const {
    switch (op.kind) {
    case SHK_REG: return op.reg & 15;
    case SHK_R0: return 0;
    case SHK_FR0: return kFR0;
    case SHK_FR: return kFR0 + (op.reg & 15);
    case SHK_GBR: return kGBR;
    case SHK_TBR: return kTBR;
    default: return -1;
    }
}

void ShSimulator::Set(const ShOperand& op, int32_t value) {
    const int slot = SlotOf(op);
    if (slot >= 0) m_regs[slot] = {value, true};
}

void ShSimulator::Clear(const ShOperand& op) {
    const int slot = SlotOf(op);
    if (slot >= 0) m_regs[slot] = {0, false};
}

// Gives the operand's value, or its address when it is a memory operand, and with `load` the
// contents as well. Post-increment, pre-decrement, push and pop change their register here, so an
// operand must be evaluated exactly once per instruction.
ShOperandValue ShSimulator::EvaluateOperand(const ShOperand& op, uint8_t size, bool load) {
    ShOperandValue r;
    const int32_t s = size;
    Slot& rn = m_regs[op.reg & 15];
    Slot& pc = m_regs[kPC];
    Slot& gbr = m_regs[kGBR];
    switch (op.kind) {
    case SHK_IMM: r = {op.value, 0, true, false}; break;
    case SHK_REG:
    case SHK_IND: r = {rn.value, 0, rn.valid, false}; break;
    case SHK_POSTINC:
        // The address is taken before the step here and after it in the pre-decrement case. With
        // R4 at 0x2000 and size 4, the first gives 0x2000 and leaves 0x2004; the second gives
        // 0x1FFC and leaves that.
        r = {rn.value, 0, rn.valid, false};
        rn.value = Add32(rn.value, s);
        break;
    case SHK_PREDEC:
        rn.value = Add32(rn.value, -s);
        r = {rn.value, 0, rn.valid, false};
        break;
    case SHK_R0IDX: r = {Add32(m_regs[0].value, rn.value), 0, rn.valid, false}; break;
    case SHK_R0GBR: r = {Add32(m_regs[0].value, gbr.value), 0, m_regs[0].valid && gbr.valid, false}; break;
    // Displacements count in units of the access size: 3 with size 4 adds 12 bytes to the
    // register.
    case SHK_DISPREG: r = {Add32(s * op.value, rn.value), 0, rn.valid, false}; break;
    case SHK_DISPGBR: r = {Add32(s * op.value, gbr.value), 0, gbr.valid, false}; break;
    case SHK_PCREL:
    case SHK_PCADDR: r = {PcRelative(pc.value, s, op.value), 0, pc.valid, false}; break;
    // The table entry is read here whatever `load` says, because the operand's value is the
    // function address in it. With TBR at 0x3000, entry 5 and size 4, that is the word at 0x3014.
    // If TBR or the word is unknown, the result stays at its defaults.
    case SHK_TBRENT: {
        const Slot& tbr = m_regs[kTBR];
        int32_t word = 0;
        if (tbr.valid && m_memory.Read(static_cast<uint32_t>(Add32(tbr.value, s * op.value)), 4, word))
            r = {word, 0, true, false};
        break;
    }
    case SHK_POP:
        r = {m_regs[kR15].value, 0, m_regs[kR15].valid, false};
        m_regs[kR15].value = Add32(m_regs[kR15].value, s);
        break;
    case SHK_PUSH:
        m_regs[kR15].value = Add32(m_regs[kR15].value, -s);
        r = {m_regs[kR15].value, 0, m_regs[kR15].valid, false};
        break;
    case SHK_PCREG: r = {Add32(Add32(rn.value, 4), pc.value), 0, rn.valid && pc.valid, false}; break;
    case SHK_R0: r = {m_regs[0].value, 0, m_regs[0].valid, false}; break;
    case SHK_FR0: r = {m_regs[kFR0].value, 0, m_regs[kFR0].valid, false}; break;
    case SHK_FR: r = {m_regs[kFR0 + (op.reg & 15)].value, 0, m_regs[kFR0 + (op.reg & 15)].valid, false}; break;
    default: break;
    }
    // A load that fails leaves `valid` set, meaning that the address is known but its contents are
    // not. RecordRelations can then still note the read.
    if (load && ShIsMemoryKind(op.kind) && r.valid) r.loadOk = m_memory.Read(static_cast<uint32_t>(r.value), size, r.loaded);
    return r;
}

// Carries out one instruction on the slots and the overlay. `res` is filled before the result is
// stored, so it describes the operands as the instruction met them. ScanLine passes false for
// loadDestination, as it uses nothing of the second operand's contents.
bool ShSimulator::Execute(const ShInsn& insn, ShEvalResult& res, bool loadDestination) {
    const ShOperandValue a = EvaluateOperand(insn.op1, insn.size);
    const ShOperandValue b = EvaluateOperand(insn.op2, insn.size, loadDestination);
    res = {a.value, a.loaded, a.valid, a.loadOk, b.value, b.loaded, b.valid, b.loadOk};
    const ShInsnCode c = insn.code;
    const ShOperand& d = insn.op2;
    if (c <= 5 || (c >= 10 && c <= 15)) {
        // An unknown source makes the destination unknown as well. If the old value stayed, later
        // lines would record relations to an address the register no longer holds.
        if (!a.valid) {
            Clear(d);
            return true;
        }
        int32_t value = a.value;
        if (ShIsMemoryKind(insn.op1.kind)) {
            if (!a.loadOk) {
                // A pop of a word the function's push could not store (the
                // caller's register, unknown here) keeps the register: the
                // lines after the epilogue are reached from the body, where
                // it held this value. The register-list pops do the same.
                if (!IsPop(insn.op1)) Clear(d);
                return true;
            }
            value = a.loaded;
            // Bytes and words are sign-extended when loaded, as the processor does: a loaded
            // 0xFF80 of size 2 becomes 0xFFFFFF80. Register and immediate sources skip this step.
            if (insn.size <= 1)
                value = SignExtendLow(static_cast<uint32_t>(value), 8);
            else if (insn.size == 2)
                value = SignExtendLow(static_cast<uint32_t>(value), 16);
        }
        // A store through an unknown address is dropped, and what the overlay already holds stays
        // in force.
        if (!ShIsMemoryKind(d.kind))
            Set(d, value);
        else if (b.valid)
            m_memory.Write(static_cast<uint32_t>(b.value), value);
        return true;
    }
    if (c == SH_SWAP) {
        if (!a.valid) {
            Clear(d);
        } else {
            // For 0x12345678 the byte form gives 0x12347856, swapping the low two bytes, and the
            // word form gives 0x56781234.
            const auto v = static_cast<uint32_t>(a.value);
            Set(d, static_cast<int32_t>(insn.size == 1 ? (v & 0xFFFF0000u) | (v & 0xFF) << 8 | (v >> 8 & 0xFF)
                                                       : v << 16 | v >> 16));
        }
        return true;
    }
    if (c == SH_XTRCT) {
        // Takes the middle 32 bits of the pair: source 0x11112222 and destination 0x33334444 give
        // 0x22223333.
        if (!a.valid || !b.valid)
            Clear(d);
        else
            Set(d, static_cast<int32_t>(static_cast<uint32_t>(a.value) << 16 | static_cast<uint32_t>(b.value) >> 16));
        return true;
    }
    if (c == SH_MOVML || c == SH_MOVMU) {
        Slot& sp = m_regs[kR15];
        if (insn.op2.kind == SHK_PUSH) {
            const int m = insn.op1.reg & 15;
            if (c == SH_MOVML) {
                // Evaluating the push operand has already lowered R15 by one word; this takes it
                // back so that the loop can lower it for each register. With R2 and R15 at 0x1000,
                // R2 goes to 0xFFC, R1 to 0xFF8 and R0 to 0xFF4, where R15 ends.
                sp.value = Add32(sp.value, 4);
                for (int i = m; i >= 0; --i) {
                    sp.value = Add32(sp.value, -4);
                    // R15 in the list stands for the return address, which has no slot here. That
                    // word and those of unknown registers still move the pointer, so the other
                    // registers land where the pop looks for them.
                    if (i != 15 && m_regs[i].valid) m_memory.Write(static_cast<uint32_t>(sp.value), m_regs[i].value);
                }
            } else if (m != 15) {
                for (int i = 14; i >= m; --i) {
                    sp.value = Add32(sp.value, -4);
                    if (m_regs[i].valid) m_memory.Write(static_cast<uint32_t>(sp.value), m_regs[i].value);
                }
            }
        } else if (insn.op1.kind == SHK_POP) {
            // The pop reads back what the matching push stored, lowest
            // register at the lowest address; the evaluation raised R15 once.
            const int n = insn.op2.reg & 15;
            sp.value = Add32(sp.value, -4);
            const int low = c == SH_MOVML ? 0 : n, high = c == SH_MOVML ? n : 15;
            for (int i = low; i <= high; ++i) {
                int32_t v = 0;
                // A word that cannot be read leaves its register as it was, and the pointer still
                // moves on by one word.
                if (i != 15 && m_memory.Read(static_cast<uint32_t>(sp.value), 4, v)) m_regs[i] = {v, true};
                sp.value = Add32(sp.value, 4);
            }
        }
        return true;
    }
    if (c <= 21) return true;
    // Branches and calls change no slot here. SimulateFunction decides the order of the lines, and
    // RecordRelations notes the targets.
    if (c <= 36) return true;
    if (c <= 95) {
        if (!a.valid) return true;
        // When the destination is no register, the result goes into the spare slot, which saves a
        // test in each case. Add, subtract and multiply change the value but not the valid flag,
        // so a sum on an unknown register stays unknown.
        const int slot = SlotOf(d);
        Slot& ds = m_regs[slot >= 0 ? slot : kSpare];
        if (c >= SH_ADD && c <= SH_ADDV)
            ds.value = static_cast<int32_t>(static_cast<uint32_t>(ds.value) + static_cast<uint32_t>(a.value));
        else if (c >= SH_SUB && c <= SH_SUBV)
            ds.value = static_cast<int32_t>(static_cast<uint32_t>(ds.value) - static_cast<uint32_t>(a.value));
        else if (c == SH_MULR)
            ds.value = static_cast<int32_t>(static_cast<uint32_t>(ds.value) * static_cast<uint32_t>(a.value));
        else if (c == SH_EXTU)
            Set(d, insn.size == 1 ? (a.value & 0xFF) : insn.size == 2 ? (a.value & 0xFFFF) : a.value);
        else if (c == SH_EXTS)
            Set(d, insn.size <= 1 ? SignExtendLow(static_cast<uint32_t>(a.value), 8)
                   : insn.size == 2 ? SignExtendLow(static_cast<uint32_t>(a.value), 16) : a.value);
        return true;
    }
    if (c >= SH_SHLL && c <= SH_ROTCR) {
        if (!a.valid) return true;
        // The table follows the order of the codes from SH_SHLL on, negative amounts meaning right
        // shifts. The seventh entry, -8, shifts right by 8. The operand is unsigned, so zeros come
        // in from the left.
        static const int kAmount[] = {1, 2, 8, 16, -1, -2, -8, -16};
        const auto x = static_cast<uint32_t>(a.value);
        if ((c >= SH_SHLL && c < SH_SHAD) || c == SH_SHAL) {
            const int amount = c == SH_SHAL ? 1 : kAmount[c - SH_SHLL];
            Set(insn.op1, static_cast<int32_t>(amount > 0 ? x << amount : x >> -amount));
        } else if (c == SH_SHAD || c == SH_SHLD) {
            if (!b.valid) return true;
            const int32_t amount = a.value;
            // The count comes from the first operand and its sign gives the direction. With count
            // -4, 0x80000000 becomes 0xF8000000 for SH_SHAD, which keeps the sign, and 0x08000000
            // for SH_SHLD.
            const auto y = static_cast<uint32_t>(b.value);
            int32_t v;
            if (amount == 32)
                v = 0;
            else if (amount == -32)
                v = c == SH_SHAD ? -1 : 0;
            else if (amount >= 0)
                v = static_cast<int32_t>(y << (amount % 32));
            else if (c == SH_SHAD)
                v = static_cast<int32_t>(y) >> ((-amount) % 32);
            else
                v = static_cast<int32_t>(y >> ((-amount) % 32));
            Set(d, v);
        } else if (c == SH_SHAR) {
            Set(insn.op1, a.value >> 1);
        }
        return true;
    }
    return true;
}

void ShSimulator::ScanLine(uint32_t address, const ShInsn& insn, size_t line) {
    if (!Scans(insn)) return;
    // PC-relative operands are computed from this slot, so it has to be set before the instruction
    // is executed.
    m_regs[kPC] = {static_cast<int32_t>(address), true};
    ShEvalResult res;
    Execute(insn, res, false);
    if (!res.valid1) return;
    // A literal is marked one halfword at a time: a long load at 0x1000 with displacement 3 marks
    // 0x1010 and 0x1012. Addresses without contents in the file, such as the stack, are left out,
    // and MarkData drops those outside the code.
    if (ShIsMemoryKind(insn.op1.kind) && insn.size != 0 && m_memory.IsInitialized(static_cast<uint32_t>(res.value1)))
        for (uint32_t off = 0; off < insn.size; off += 2) MarkData(static_cast<uint32_t>(res.value1) + off);
    if (insn.code == SH_LDC && insn.op2.kind == SHK_TBR) {
        // The values gather over the whole scan, and BeginFunction and RecordRelations ask whether
        // there is just one. They are collected even when no line is kept, in which case there is
        // nothing to attach the relation to.
        m_tbrValues.insert(static_cast<uint32_t>(res.value1));
        if (line != kNoLine) m_lines.AddRelation(line, {ZCK_REFT, static_cast<uint32_t>(res.value1)});
    }
}

// Takes pairs of start and size, sorts them and joins those that overlap or touch, so that an
// address belongs to at most one range. Starts 0x1000 (size 0x100) and 0x1080 (size 0x200) become
// one range of 0x280 bytes. Data marks made earlier are lost, so this has to come before the scan.
void ShSimulator::SetCodeRanges(std::vector<std::pair<uint32_t, uint32_t>> ranges) {
    std::sort(ranges.begin(), ranges.end());
    m_codeRanges.clear();
    for (const auto& [start, size] : ranges) {
        if (size == 0) continue;
        const uint64_t end = uint64_t{start} + size;
        if (!m_codeRanges.empty() && start <= uint64_t{m_codeRanges.back().start} + m_codeRanges.back().size) {
            CodeRange& last = m_codeRanges.back();
            last.size = static_cast<uint32_t>(std::max<uint64_t>(uint64_t{last.start} + last.size, end) - last.start);
            continue;
        }
        m_codeRanges.push_back({start, size, {}});
    }
}

const ShSimulator::CodeRange* ShSimulator::RangeOf(uint32_t address) const {
    // Lookups tend to stay in one range, so the last hit is tried first. The remembered index is
    // checked against the present ranges, so an outdated one costs no more than the search below.
    if (m_lastRange < m_codeRanges.size()) {
        const CodeRange& last = m_codeRanges[m_lastRange];
        // Subtracting the start avoids computing the range's end, which may lie past the top of
        // the 32-bit space.
        if (address >= last.start && address - last.start < last.size) return &last;
    }
    auto it = std::upper_bound(m_codeRanges.begin(), m_codeRanges.end(), address,
                               [](uint32_t a, const CodeRange& r) { return a < r.start; });
    if (it == m_codeRanges.begin()) return nullptr;
    --it;
    if (address - it->start >= it->size) return nullptr;
    m_lastRange = static_cast<size_t>(it - m_codeRanges.begin());
    return &*it;
}

void ShSimulator::MarkData(uint32_t address) {
    auto* range = const_cast<CodeRange*>(RangeOf(address));
    if (!range) return;
    // The bitmap, one bit for each byte of the range, is made at the first mark, so a range
    // without data costs nothing. With the range at 0x1000, address 0x1044 is bit 68: word 1, bit
    // 4.
    if (range->dataBytes.empty()) range->dataBytes.resize((uint64_t{range->size} + 63) / 64);
    const uint32_t bit = address - range->start;
    range->dataBytes[bit >> 6] |= uint64_t{1} << (bit & 63);
    // The log keeps the marks in the order they were made, and an address marked twice appears
    // twice.
    if (m_dataLog) m_dataLog->push_back(address);
}

// Lists the marked addresses from the given one upwards. They come out in ascending order and
// without duplicates, because the ranges are sorted and disjoint and the bits are read from low to
// high.
std::vector<uint32_t> ShSimulator::DataMarksFrom(uint32_t address) const {
    std::vector<uint32_t> out;
    for (const CodeRange& r : m_codeRanges) {
        if (uint64_t{r.start} + r.size <= address) continue;
        const uint32_t first = address > r.start ? address - r.start : 0;
        for (size_t w = first >> 6; w < r.dataBytes.size(); ++w) {
            uint64_t bits = r.dataBytes[w];
            // In the first word the bits below the start are masked off. For an offset of 68 that
            // is word 1 without its bits 0 to 3.
            if (w == first >> 6) bits &= ~uint64_t{0} << (first & 63);
            for (; bits; bits &= bits - 1)
                out.push_back(r.start +
                              static_cast<uint32_t>(w * 64 + static_cast<unsigned>(std::countr_zero(bits))));
        }
    }
    return out;
}

// Marks are set at the start of a halfword, so the question has to be put with that address and
// not with its second byte.
bool ShSimulator::IsDataAddress(uint32_t address) const {
    const CodeRange* range = RangeOf(address);
    if (!range || range->dataBytes.empty()) return false;
    const uint32_t bit = address - range->start;
    return (range->dataBytes[bit >> 6] >> (bit & 63)) & 1;
}

void ShSimulator::StackStep(ShFuncInf& f, const ShInsn& insn) {
    Slot& sp = m_regs[kR15];
    const auto h = static_cast<uint32_t>(sp.value);
    const uint32_t l = m_initialSp;
    // When the starting pointer is 0, a move into R15 in the entry function is taken as the
    // program setting up its own stack. Depth is measured from that value on.
    if (l == 0 && f.address == m_entry && insn.code == SH_MOV && SlotOf(insn.op2) == kR15) {
        m_initialSp = h;
        return;
    }
    // The stack grows downwards: starting at 0x8000, a pointer at 0x7FE0 means a depth of 32
    // bytes. The greatest depth seen is kept. A pointer at or above the start is put back to the
    // start, so an epilogue in mid-function does not spoil the lines after it.
    if (h < l)
        f.maxDepth = static_cast<int32_t>(std::max<int64_t>(f.maxDepth, l - h));
    else
        sp = {static_cast<int32_t>(l), true};
}

void ShSimulator::RunLine(ShFuncInf& f, uint32_t index, bool nested) {
    const ShInsn& insn = m_lines.Insn(index);
    if (insn.code == kShDataWord) return;
    m_regs[kPC] = {static_cast<int32_t>(m_lines.Address(index)), true};
    ShEvalResult res;
    Execute(insn, res);
    // A nested run is there for its effect on registers and memory. The callee's relations and
    // stack depth are not recorded under the caller's walk.
    if (nested) return;
    // This comes after Execute on purpose: for an addition RecordRelations reads the sum from the
    // destination's slot.
    RecordRelations(index, res);
    StackStep(f, insn);
}

// Runs the function's lines once each in address order, without following loops. A nested run is a
// constructor entered from its caller: it works on the caller's registers and stores, and makes no
// further nested runs, so the recursion is one level deep.
void ShSimulator::SimulateFunction(ShFuncInf& f, bool nested) {
    // Lines run in address order, but gcc places rare blocks of a loop after
    // the function's exit path, which may have reused a register the loop
    // keeps a call target in. A block that nothing falls through to starts
    // from the registers of the forward branches into it (where they agree),
    // as long as every branch into it is a forward one taken on a path the
    // walk followed from the entry; any other block keeps what the walk has.
    struct Entry {
        std::array<Slot, kSpare + 1> regs{};
        bool seen = false;
        bool usable = true;
    };
    std::unordered_map<uint32_t, Entry> entries;
    // Backward branches are looked up beforehand, because the walk reaches their target before it
    // reaches them. A displacement of -10 at 0x1000 leads to 0x1000 + 4 - 20 = 0xFF0, and the
    // block there is barred from taking registers from forward branches.
    if (!nested)
        for (uint32_t i = f.first; i < f.end && i < m_lines.size(); ++i) {
            const ShInsn& insn = m_lines.Insn(i);
            if (!IsLocalBranch(insn.code) || insn.op1.kind != SHK_PCREL) continue;
            const auto address = static_cast<int64_t>(m_lines.Address(i));
            const int64_t target = int64_t{2} * insn.op1.value + address + 4;
            if (target <= address) entries[static_cast<uint32_t>(target)].usable = false;
        }
    bool fallsThrough = true;
    bool followed = true;  // the registers come from a path from the entry
    for (uint32_t i = f.first; i < f.end && i < m_lines.size(); ++i) {
        const uint32_t branch = i;
        m_current = i;
        const ShInsnCode code = m_lines.Insn(i).code;
        // Skipping a data word leaves fallsThrough alone, so a literal pool after an unconditional
        // branch does not hide that the next code line starts a new block.
        if (code == kShDataWord) continue;
        if (!nested && !fallsThrough) {
            auto entry = entries.find(static_cast<uint32_t>(m_lines.Address(i)));
            followed = entry != entries.end() && entry->second.seen && entry->second.usable;
            // The stack pointer stays as the walk has it: stack slots hold
            // what the lines before wrote, not what the branch saw.
            if (followed)
                for (int r = 0; r <= kSpare; ++r)
                    if (r != kR15) m_regs[r] = entry->second.regs[r];
        }
        if (IsDelayedBranch(code) && i + 1 < m_lines.size()) {
            ++i;
            m_current = i;
            RunLine(f, i, nested);
            m_current = branch;
        }
        RunLine(f, branch, nested);
        fallsThrough = !EndsFlow(code);
        if (nested) continue;
        const std::optional<ShRelation> first = m_lines.FirstRelation(branch);
        if (IsLocalBranch(code) && first) {
            const uint64_t target = first->target;
            if (target > m_lines.Address(branch)) {
                Entry& entry = entries[static_cast<uint32_t>(target)];
                // Registers from a path that was itself not followed from the entry are no basis
                // for another block, so they disqualify the target.
                if (!followed) entry.usable = false;
                // The first branch into a block gives its registers, and later ones erase those
                // that differ. If two branches arrive with R8 at 0x2000 and R4 at 1 and 2, R8 is
                // kept and R4 is reset.
                for (int r = 0; r <= kSpare; ++r) {
                    Slot& kept = entry.regs[r];
                    if (!entry.seen)
                        kept = m_regs[r];
                    else if (!m_regs[r].valid || m_regs[r].value != kept.value)
                        kept = Slot{};
                }
                entry.seen = true;
            }
        }
        if ((code == SH_BSR || code == SH_BSRF || code == SH_JSR || code == SH_JSRN) && first) {
            const auto target = static_cast<uint32_t>(first->target);
            // The search needs m_functions in address order. A call to a constructor is run in
            // place, so that the pointers it stores into the object are known to the rest of the
            // caller.
            auto it = std::lower_bound(m_functions.begin(), m_functions.end(), target,
                                       [](const ShFuncInf& r, uint32_t a) { return r.address < a; });
            if (it != m_functions.end() && it->address == target && it->name.find("__ct__") != std::string::npos) {
                const uint32_t saved = m_current;
                SimulateFunction(*it, true);
                m_current = saved;
            }
        }
    }
}

void ShSimulator::RecordRelations(size_t line, const ShEvalResult& res) {
    const ShInsn& insn = m_lines.Insn(line);
    const ShInsnCode c = insn.code;
    auto add = [&](uint32_t kind, int32_t target) { m_lines.AddRelation(line, {kind, static_cast<uint32_t>(target)}); };
    if (c <= 21) {
        // A load gives up to two relations: the address read, and the value found there as a
        // possible pointer. A long load whose literal at 0x1010 holds 0x8000 gives ZCK_RED to
        // 0x1010 and ZCK_REF to 0x8000.
        if (res.valid1) {
            if (ShIsMemoryKind(insn.op1.kind)) {
                add(ZCK_RED, res.value1);
                if (res.loadOk1) add(ZCK_REF, res.loaded1);
            } else {
                add(ZCK_REF, res.value1);
            }
        }
        if (res.valid2 && ShIsMemoryKind(insn.op2.kind)) add(ZCK_WRT, res.value2);
    } else if (c <= 36) {
        if (c != SH_RTVN) {
            if (insn.op1.kind == SHK_TBRENT) {
                // Without a single TBR value the call is still recorded, with target 0, so that
                // the line shows as a table call whose function is not known.
                if (m_tbrValues.size() != 1) {
                    add(ZCK_CALX, 0);
                } else if (res.valid1) {
                    add(ZCK_CALX, res.value1);
                    add(ZCK_CALL, res.value1);
                }
            } else if (res.valid1) {
                // SimulateFunction reads this target back as the line's first relation, both for
                // local branches and for calls.
                add(ZCK_CALL, res.value1);
            }
        }
    } else if (c >= SH_ADD && c <= SH_ADDV) {
        // "add" that computes an address pushed next is stack arithmetic.
        bool pushNext = false;
        const uint32_t next = m_current + 1;
        if (next < m_lines.size()) {
            const ShInsn& n = m_lines.Insn(next);
            pushNext = n.op1.kind == SHK_PREDEC || n.op2.kind == SHK_PREDEC;
        }
        const int slot = SlotOf(insn.op2);
        // The slot already holds the sum, as the instruction has been executed. An unknown sum
        // gives no relation.
        if (!pushNext && slot >= 0 && m_regs[slot].valid) add(ZCK_REF, m_regs[slot].value);
    } else if (c >= SH_BAND && c <= SH_BXOR) {
        // Bit instructions reach memory through the second operand. Clearing, setting and storing
        // a bit count as writes, the others as reads.
        if (res.valid2 && ShIsMemoryKind(insn.op2.kind))
            add(c == SH_BCLR || c == SH_BSET || c == SH_BST ? ZCK_WRT : ZCK_RED, res.value2);
    }
    ResolvePcText(line, res);
}

void ShSimulator::ResolvePcText(size_t line, const ShEvalResult& res) {
    const ShOperandKind k = m_lines.Insn(line).op1.kind;
    if ((k != SHK_PCREL && k != SHK_PCADDR) || !res.valid1 || m_functions.empty()) return;
    // Only a flag is set here. AsmText works out the address and the function's name when the text
    // is asked for, so no string is stored per line.
    m_lines.SetPcTarget(line);
}

// ---- lines ----

void ShLines::Clear() {
    // Swapping with an empty vector gives the memory back, which clear() would not. The decoded
    // instructions are kept, so lines added later can use them again.
    std::vector<uint16_t>().swap(m_half);
    std::vector<uint8_t>().swap(m_flags);
    std::vector<uint32_t>().swap(m_blockRel);
    std::vector<Rel>().swap(m_rels);
    m_runs.clear();
    m_runs.shrink_to_fit();
    m_longSecond.clear();
    m_kinds.clear();
}

// Frees the codes and decoded instructions while flags and relations stay. Insn, CodeText and
// AsmText must not be asked about the old lines after this.
void ShLines::ReleaseCode() {
    std::vector<uint16_t>().swap(m_half);
    m_longSecond.clear();
    std::vector<uint16_t>().swap(m_halfIndex);
    std::vector<bool>().swap(m_halfMet);
    std::vector<std::unique_ptr<ShInsn[]>>().swap(m_halfDecode);
    // The index, the met bits, the decoded blocks and this count go together, since Decode uses a
    // met bit as proof that the index and the block behind it are there.
    m_halfDecodes = 0;
    std::unordered_map<uint32_t, ShInsn>().swap(m_longDecode);
}

namespace {

// The whole pages inside [data, data + count) go; the memory stays the
// vector's, so the page holding either end of it is kept.
template <class T>
void DropWholePages(const T* data, size_t count) {
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down. With 4096-byte pages, data from 0x10010 to 0x13020
    // gives up the pages at 0x11000 and 0x12000. What they held is lost, so the elements in them
    // must not be read again.
    const auto begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data + count)) & ~(page - 1);
    if (data && end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

}  // namespace

void ShLines::LetGoBefore(size_t line) {
    // A line's relations are found from the start of its block of lines.
    line = std::min(line, size()) & ~((size_t{1} << kBlockShift) - 1);
    // `line` is now the first of its block, so this comes straight from the block's own entry,
    // which is not among those dropped. Flags and relations of the lines before it are gone
    // afterwards.
    const uint32_t rel = RelStart(line);
    DropWholePages(m_flags.data(), line);
    DropWholePages(m_blockRel.data(), std::min(line >> kBlockShift, m_blockRel.size()));
    DropWholePages(m_rels.data(), rel);
}

void ShLines::Reserve(size_t lines) {
    m_half.reserve(lines);
    m_flags.reserve(lines);
    m_blockRel.reserve((lines >> kBlockShift) + 1);
    m_rels.reserve(lines);
}

void ShLines::Add(uint32_t address, uint16_t half, Kind kind) {
    // Addresses are kept as runs of consecutive halfwords, and a new run starts where an address
    // does not follow on. After a long instruction at 0x1004 the next line is at 0x1008 and not
    // 0x1006, so it opens a run. The expected address is 64-bit, so the top of the address space
    // does not continue at 0.
    if (m_runs.empty() || m_runNext != address) m_runs.push_back({static_cast<uint32_t>(m_half.size()), address});
    m_runNext = uint64_t{address} + 2;
    m_half.push_back(half);
    m_flags.push_back(kind);
}

const ShInsn& ShLines::Decode(uint16_t half) {
    if (m_halfIndex.empty()) {
        m_halfIndex.resize(0x10000);
        m_halfMet.resize(0x10000);
    }
    if (!m_halfMet[half]) {
        // Each distinct halfword is decoded once. Decode number 300 goes to block 1, place 44.
        // Blocks are not moved when more are added, so references handed out earlier stay valid.
        // There are at most 65536 values, so the number fits the 16-bit index.
        const uint32_t k = m_halfDecodes++;
        if ((k & 255) == 0) m_halfDecode.push_back(std::make_unique<ShInsn[]>(256));
        m_halfDecode[k >> 8][k & 255] = ShDecodeInsn(HexDigits(half, 4));
        m_halfIndex[half] = static_cast<uint16_t>(k);
        m_halfMet[half] = true;
    }
    const uint32_t k = m_halfIndex[half];
    return m_halfDecode[k >> 8][k & 255];
}

void ShLines::AddInsn(uint32_t address, uint16_t half) {
    // Insn is const and looks the code up without checking, so it has to be decoded before the
    // line exists.
    Decode(half);
    Add(address, half, kHalf);
}

void ShLines::AddLong(uint32_t address, uint32_t bits) {
    if (!m_longDecode.count(bits)) m_longDecode.emplace(bits, ShDecodeInsn(HexDigits(bits, 8)));
    // The key is the index the line is about to get, so this must come before Add. Bits 0x01234567
    // are kept as 0x0123 with the other halfwords and 0x4567 here.
    m_longSecond[static_cast<uint32_t>(m_half.size())] = static_cast<uint16_t>(bits);
    Add(address, static_cast<uint16_t>(bits >> 16), kLong);
}

void ShLines::AddData(uint32_t address, uint16_t half) { Add(address, half, kData); }

const ShInsn& ShLines::Insn(size_t i) const {
    static const ShInsn data = [] {
        ShInsn d;
        d.code = kShDataWord;
        return d;
    }();
    const Kind kind = KindOf(i);
    if (kind == kHalf) {
        const uint32_t k = m_halfIndex[HalfOf(i)];
        return m_halfDecode[k >> 8][k & 255];
    }
    if (kind == kLong) return m_longDecode.find(LongBits(i))->second;
    return data;
}

bool ShLines::HasText(size_t i) const {
    return KindOf(i) != kData && ShMnemonicTable.count(Insn(i).code) != 0;
}

uint8_t ShLines::KindPlace(uint32_t kind) {
    auto known = std::find(m_kinds.begin(), m_kinds.end(), kind);
    if (known == m_kinds.end()) {
        // The place has to fit the low bits of a relation's tag. Places are handed out in order of
        // first use and stored in the tags, so m_kinds must not be reordered while relations
        // exist.
        if (m_kinds.size() > kKindMask) throw std::length_error("ShLines: too many relation kinds");
        known = m_kinds.insert(m_kinds.end(), kind);
    }
    return static_cast<uint8_t>(known - m_kinds.begin());
}

void ShLines::AddRelation(size_t i, const ShRelation& relation) {
    // KindPlace may throw, and it runs before anything is changed, so the stored relations stay
    // consistent.
    const Rel added{static_cast<uint32_t>(relation.target), KindPlace(static_cast<uint32_t>(relation.kind))};
    const size_t block = i >> kBlockShift;
    // The blocks up to the line's start where the relations now end.
    while (m_blockRel.size() <= block) m_blockRel.push_back(static_cast<uint32_t>(m_rels.size()));
    uint32_t at = RelStart(i);
    const uint8_t count = static_cast<uint8_t>(m_flags[i] >> kCountShift);
    if (count != 0) {
        while (m_rels[at].tag & kMore) ++at;
        // A line's relations lie side by side, and the flag on each but the last says that another
        // follows. The new one goes after the existing ones, which keeps FirstRelation's answer
        // stable.
        m_rels[at].tag |= kMore;
        ++at;
    }
    m_rels.insert(m_rels.begin() + at, added);
    // The relations of later blocks have moved up by one. When relations are added in line order
    // there are no later blocks and the insertion is at the end, which is the cheap case.
    for (size_t b = block + 1; b < m_blockRel.size(); ++b) ++m_blockRel[b];
    // The count in the flag byte stops at kManyRels. From there on the exact number is found by
    // following the tags.
    if (count < kManyRels) m_flags[i] = static_cast<uint8_t>(m_flags[i] + (1u << kCountShift));
}

std::vector<std::pair<uint32_t, ShRelation>> ShLines::TakeRelations() {
    std::vector<std::pair<uint32_t, ShRelation>> out;
    out.reserve(m_rels.size());
    ForEachRelationOfLines(0, size(), [&](size_t i, const ShRelation& r) { out.emplace_back(static_cast<uint32_t>(i), r); });
    // The counts must go together with the relations, or lookups would index into an empty array.
    // The lower bits, with the line's kind, are kept.
    for (uint8_t& f : m_flags) f &= static_cast<uint8_t>((1u << kCountShift) - 1);
    m_rels.clear();
    m_blockRel.clear();
    return out;
}

std::optional<ShRelation> ShLines::FirstRelation(size_t i) const {
    if ((m_flags[i] >> kCountShift) == 0) return std::nullopt;
    const Rel& rel = m_rels[RelStart(i)];
    return ShRelation{m_kinds[rel.tag & kKindMask], rel.target};
}

std::vector<ShRelation> ShLines::Relations(size_t i) const {
    std::vector<ShRelation> out;
    ForEachRelation(i, [&](const ShRelation& r) { out.push_back(r); });
    return out;
}

std::string ShLines::CodeText(size_t i) const {
    const bool isLong = KindOf(i) == kLong;
    // The bytes in the file's order, first halfword first.
    const int halves = isLong ? 2 : 1;
    const uint32_t bits = isLong ? LongBits(i) : HalfOf(i);
    std::string out;
    for (int h = halves - 1; h >= 0; --h) {
        // Halfwords keep their order and only the bytes inside them follow the file: 0x01234567
        // reads "01 23 45 67" in big-endian and "23 01 67 45" in little-endian.
        const auto half = static_cast<uint16_t>(bits >> (16 * h));
        const std::string hi = HexDigits(half >> 8, 2), lo = HexDigits(half & 0xFF, 2);
        for (const std::string& b : m_bigEndian ? std::array{hi, lo} : std::array{lo, hi}) {
            if (!out.empty()) out += ' ';
            out += b;
        }
    }
    return out;
}

std::string ShLines::AsmText(size_t i) const {
    std::string text;
    if (KindOf(i) == kData) return text;
    const ShInsn& insn = Insn(i);
    ShFormatInsn(insn, text);
    // Lines not flagged by ResolvePcText keep their text as formatted; in the flagged ones the
    // empty brackets are filled with address and name.
    if (!PcTextOf(i)) return text;
    const size_t at = text.find("<>");
    if (at == std::string::npos || m_functions.empty()) return text;
    const auto target = static_cast<uint32_t>(
        PcRelative(static_cast<int32_t>(Address(i)), insn.size, insn.op1.value));
    auto it = std::upper_bound(m_functions.begin(), m_functions.end(), target,
                               [](uint32_t a, const ShFuncInf& f) { return a < f.address; });
    // The owner is the last function starting at or below the target. With main at 0x180, target
    // 0x1a4 becomes "1a4 <main+0x24>"; a target at the function's start gets no offset.
    const ShFuncInf& owner = it == m_functions.begin() ? m_functions.front() : *(it - 1);
    std::string named = Hex(target) + " <" + owner.name;
    if (target != owner.address) named += "+0x" + Hex(target - owner.address);
    named += ">";
    text.replace(at, 2, named);
    return text;
}

// Builds both texts and copies the relations at each call, so a loop that needs one part does
// better with Insn, Address or FirstRelation.
ShDasm ShLines::operator[](size_t i) const {
    ShDasm d;
    d.addr = {Address(i), 0};
    d.codeText = CodeText(i);
    d.asmText = AsmText(i);
    d.insn = Insn(i);
    d.relations = Relations(i);
    return d;
}

// Needs the lines in address order. Gives size() when all of them lie below the address.
size_t ShLines::LowerBound(uint64_t address) const {
    // A binary search by halves, as over a sorted array of the addresses.
    size_t first = 0, count = size();
    while (count > 0) {
        const size_t half = count / 2, middle = first + half;
        if (Address(middle) < address) {
            first = middle + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

void ShLines::StableSortByAddress() {
    // Lines within a run ascend by construction, so comparing the joints between runs is enough.
    // Equal addresses at a joint count as unsorted, and the stable sort then keeps them in the
    // order they were added.
    bool sorted = true;
    for (size_t r = 1; r < m_runs.size() && sorted; ++r)
        sorted = Address(m_runs[r].first - 1) < m_runs[r].address;
    if (sorted) return;
    const size_t n = size();
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    std::vector<uint32_t> addresses(n);
    // The addresses are copied out because Address depends on the runs, which are cleared and
    // rebuilt below.
    for (size_t i = 0; i < n; ++i) addresses[i] = static_cast<uint32_t>(Address(i));
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return addresses[a] < addresses[b]; });
    // Each line's relations start, in the old order.
    std::vector<uint32_t> starts(n);
    {
        uint32_t r = 0;
        for (size_t i = 0; i < n; ++i) {
            starts[i] = r;
            if ((m_flags[i] >> kCountShift) == 0) continue;
            while (m_rels[r].tag & kMore) ++r;
            ++r;
        }
    }
    std::vector<uint16_t> half;
    std::vector<uint8_t> flags;
    std::vector<Rel> rels;
    m_half.swap(half);
    m_flags.swap(flags);
    m_rels.swap(rels);
    std::vector<uint32_t>().swap(m_blockRel);
    Reserve(n);
    std::unordered_map<uint32_t, uint16_t> second;
    m_runs.clear();
    for (uint32_t from : order) {
        const auto to = static_cast<uint32_t>(m_half.size());
        const auto kind = static_cast<Kind>(flags[from] & kKindBits);
        // The second halfword is filed under the line's index, so it has to move from the old
        // index to the new one.
        if (kind == kLong) second[to] = m_longSecond.find(from)->second;
        Add(addresses[from], half[from], kind);
        // The block's start is noted before its first line's relations are appended, which is the
        // position RelStart expects.
        if ((to & ((1u << kBlockShift) - 1)) == 0) m_blockRel.push_back(static_cast<uint32_t>(m_rels.size()));
        // Add has set the kind alone; copying the whole byte brings back the relation count and
        // the flag for the PC text.
        m_flags[to] = flags[from];
        if ((flags[from] >> kCountShift) == 0) continue;
        for (uint32_t r = starts[from];; ++r) {
            m_rels.push_back(rels[r]);
            if (!(rels[r].tag & kMore)) break;
        }
    }
    m_longSecond.swap(second);
}

uint32_t ShLines::RelStart(size_t i) const {
    const size_t block = i >> kBlockShift;
    // Blocks past the last recorded one have no relations yet, so theirs would start at the end.
    if (block >= m_blockRel.size()) return static_cast<uint32_t>(m_rels.size());
    uint32_t r = m_blockRel[block];
    // Starts from the block's recorded position and adds up the lines before this one. If the
    // block starts at 50 and its first three lines have 1, 0 and 2 relations, the fourth starts at
    // 53. A line whose count is full is passed by following its tags.
    for (size_t j = i & ~((size_t{1} << kBlockShift) - 1); j < i; ++j) {
        const uint32_t count = m_flags[j] >> kCountShift;
        if (count < kManyRels) {
            r += count;
            continue;
        }
        while (m_rels[r].tag & kMore) ++r;
        ++r;
    }
    return r;
}
