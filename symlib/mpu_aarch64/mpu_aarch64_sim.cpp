#include "mpu_aarch64/mpu_aarch64_sim.h"

#include <bit>
#include <cstdio>
#include <mutex>

#include "mpu_aarch64/mpu_aarch64_disasm.h"
#include "mpu_aarch64/mpu_aarch64_fields.h"

namespace {
using namespace a64sim;
}  // namespace

uint64_t g_a64BitmaskImm[8192];

// Element size from N and imms; the rotation is taken modulo the element,
// which the listing's table (canonical encodings only) does not cover.
namespace {
void FillA64BitmaskImmTable() {
    for (uint32_t i = 0; i < 8192; ++i) {
        const uint32_t n = (i >> 12) & 1, immr = (i >> 6) & 0x3F, imms = i & 0x3F;
        uint32_t size = 0;
        if (n)
            size = 64;
        else if (!(imms & 0x20))
            size = 32;
        else if (!(imms & 0x10))
            size = 16;
        else if (!(imms & 0x08))
            size = 8;
        else if (!(imms & 0x04))
            size = 4;
        else if (!(imms & 0x02))
            size = 2;
        uint64_t value = 0;
        if (size != 0 && (imms % size) != size - 1) {
            const uint32_t canonical = (n << 12) | ((immr % size) << 6) | imms;
            value = a64::BitmaskImm(canonical, true);
        }
        g_a64BitmaskImm[i] = value;
    }
}
std::once_flag g_bitmaskOnce;
}  // namespace

// Analysers on several threads share the table: it is filled once.
void InitA64BitmaskImmTable() { std::call_once(g_bitmaskOnce, FillA64BitmaskImmTable); }

A64Sim::A64Sim(MpuMemory* memory, A64SymbolSource* names) : m_memory(memory), m_names(names) {
    InitA64BitmaskImmTable();
}

uint32_t A64Sim::Step(uint64_t address, const uint8_t* bytes) {
    if (!bytes) return 0;
    // Instruction words are little-endian whatever the data order.
    curInsn = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    m_refused = false;
    try {
        Execute(address);
    } catch (...) {
        ForgetWritten();
        return 0;
    }
    if (!m_refused) return stepResult;
    ForgetWritten();
    return 0;
}

void A64Sim::de_Instruction(uint64_t address) {
    m_refused = false;
    try {
        Execute(address);
    } catch (...) {
        ForgetWritten();
        throw;
    }
    if (!m_refused) return;
    ForgetWritten();
    Refuse();
}

void A64Sim::ForgetWritten() {
    for (uint32_t mask = A64WrittenGeneralRegs(curInsn) & ~A64RestoredGeneralRegs(curInsn); mask != 0; mask &= mask - 1)
        cpu.Regs().Forget(std::countr_zero(mask));
}

namespace {
uint32_t RegBit(uint32_t n) { return n >= 31 ? 0u : 1u << n; }

uint32_t WrittenByLoadStore(uint32_t w) {
    const uint32_t rt = w & 31, rn = Bits(w, 9, 5), rt2 = Bits(w, 14, 10), rs = Bits(w, 20, 16);
    const bool vector = w & (1u << 26);
    switch (Bits(w, 29, 27)) {
    case 1:
        if (vector) return 0;  // structures: vectors only; the base moves before the access
        {
            // Exclusive, ordered and compare-and-swap forms.
            const bool o2 = w & (1u << 23), load = w & (1u << 22), o1 = w & (1u << 21);
            if (o2 && o1) return RegBit(rs) | RegBit(rs + 1);  // CAS, CASP: the compared registers
            if (load) return RegBit(rt) | (o1 ? RegBit(rt2) : 0);
            return o2 ? 0 : RegBit(rs);  // a store-exclusive writes its status
        }
    case 3:
        if (vector) return 0;
        if (!(w & (1u << 24))) return Bits(w, 31, 30) == 3 ? 0 : RegBit(rt);  // literal (PRFM writes nothing)
        return Bits(w, 23, 22) != 0 ? RegBit(rt) : 0;                          // LDAPUR and kin
    case 5: {
        const bool writeBack = Bits(w, 24, 23) == 1 || Bits(w, 24, 23) == 3;
        const bool load = w & (1u << 22);
        return (!vector && load ? RegBit(rt) | RegBit(rt2) : 0) | (writeBack ? RegBit(rn) : 0);
    }
    default: {
        const uint32_t size = Bits(w, 31, 30), opc = Bits(w, 23, 22);
        const bool wide = w & (1u << 21), unsignedOffset = w & (1u << 24);
        uint32_t mask = 0;
        if (!unsignedOffset && wide && Bits(w, 11, 10) == 0) return vector ? 0 : RegBit(rt);  // atomics, SWP
        if (!unsignedOffset && wide && (w & (1u << 10))) return RegBit(rt) | ((w & (1u << 11)) ? RegBit(rn) : 0);
        if (!unsignedOffset && !wide && (w & (1u << 10))) mask |= RegBit(rn);  // pre/post-index
        if (!vector && opc != 0 && !(size == 3 && opc >= 2)) mask |= RegBit(rt);
        return mask;
    }
    }
}

uint32_t WrittenBySimd(uint32_t w) {
    const uint32_t rd = w & 31;
    if (Bits(w, 30, 24) == 0x1E && !(w & (1u << 29))) {
        const uint32_t opcode = Bits(w, 18, 16);
        if (w & (1u << 21)) {
            // Conversions between floating point and integer: FCVT*, FMOV to a
            // general register, FJCVTZS.
            if (Bits(w, 15, 10) == 0 && (opcode <= 1 || (opcode >= 4 && opcode <= 6))) return RegBit(rd);
            return 0;
        }
        return opcode <= 1 ? RegBit(rd) : 0;  // fixed-point FCVTZS, FCVTZU
    }
    // SMOV, UMOV.
    if (!(w >> 31) && Bits(w, 29, 21) == 0x070 && !(w & (1u << 15)) && (w & (1u << 10)) &&
        (Bits(w, 14, 11) == 5 || Bits(w, 14, 11) == 7))
        return RegBit(rd);
    return 0;
}
}  // namespace

uint32_t A64RestoredGeneralRegs(uint32_t w) {
    // Loads (LDR, LDP, any indexing) with SP as the base: bit 22 set, rn 31.
    const bool loadStore = (Bits(w, 28, 25) & 5) == 4;
    const bool general = !(w & (1u << 26));
    const bool fromSp = Bits(w, 9, 5) == 31 && (w & (1u << 22));
    const bool pairOrSingle = Bits(w, 29, 27) == 5 || Bits(w, 29, 27) == 7;
    if (!loadStore || !general || !fromSp || !pairOrSingle) return 0;
    return 0x3FF80000u;  // X19-X29; X30 is a return address, not kept
}

uint32_t A64WrittenGeneralRegs(uint32_t w) {
    const uint32_t rd = w & 31;
    switch (Bits(w, 28, 25)) {
    case 0x8: case 0x9: return RegBit(rd);
    case 0x5: case 0xD:
        if (Bits(w, 28, 21) == 0xD2) return 0;  // conditional compare: flags only
        return RegBit(rd);
    case 0xA: case 0xB:
        if (Bits(w, 31, 25) == 0x6B && Bits(w, 24, 21) == 1) return 0xFu | RegBit(30);  // BLR: as a call
        if (Bits(w, 31, 22) == 0x354 && (w & (1u << 21))) return RegBit(rd);           // MRS, SYSL
        return 0;
    case 0x4: case 0x6: case 0xC: case 0xE: return WrittenByLoadStore(w);
    case 0x7: case 0xF: return WrittenBySimd(w);
    default: return 0;
    }
}

void A64Sim::Execute(uint64_t address) {
    // The analyser walks in address order; nextPc differs only after a branch.
    cpu.SetNextPCForStep(address);
    cpu.CommitPC();
    cpu.SetNextPC(address + 4);
    switch (Bits(curInsn, 28, 25)) {
    case 0x0: de_Pseudo(); break;
    case 0x4: case 0x6: case 0xC: case 0xE: de_LoadStore(); break;
    case 0x5: case 0xD: de_DataProcReg(); break;
    case 0x7: de_AdvSIMD(); break;
    case 0x8: case 0x9: de_DataProcImm(); break;
    case 0xA: case 0xB: de_BranchExcSys(); break;
    case 0xF: de_SimpleFP(); break;
    default: Refuse();
    }
}

void A64Sim::de_Pseudo() {
    const uint32_t w = curInsn;
    if (w == 0xE0000000u) {
        if (Trace()) std::printf("de_Pseudo()\n");
        Refuse();
    }
    if (w >= 0xC0000000u && w <= 0xC000FFFFu) {
        if (Trace()) std::printf("de_Pseudo() Callout\n");
        Refuse();
    }
    if (w >= 0xA0000000u && w <= 0xA0007FFFu) {
        if (Trace()) std::printf("Notify Insn encountered, type = 0x%x", w & 0x7FFF);
        return;
    }
    Refuse();
}


uint32_t A64Sim::ConditionHolds(uint32_t cond) const {
    const bool n = cpu.TestNZCV(8), z = cpu.TestNZCV(4), c = cpu.TestNZCV(2), v = cpu.TestNZCV(1);
    switch (cond & 0xF) {
    case 0: return z;
    case 1: return !z;
    case 2: return c;
    case 3: return !c;
    case 4: return n;
    case 5: return !n;
    case 6: return v;
    case 7: return !v;
    case 8: return c && !z;
    case 9: return !c || z;
    case 10: return n == v;
    case 11: return n != v;
    case 12: return !z && n == v;
    case 13: return z || n != v;
    default: return 1;
    }
}

void A64Sim::SetFlagsAdd64(uint64_t a, uint64_t b) {
    const uint64_t r = a + b;
    uint32_t f = 0;
    if (r >> 63) f |= 8;
    if (r == 0) f |= 4;
    if (r < a) f |= 2;
    if (((~(a ^ b)) & (a ^ r)) >> 63) f |= 1;
    cpu.SetNZCV(f);
}

void A64Sim::SetFlagsAdd32(uint32_t a, uint32_t b) {
    const uint32_t r = a + b;
    uint32_t f = 0;
    if (r >> 31) f |= 8;
    if (r == 0) f |= 4;
    if (r < a) f |= 2;
    if (((~(a ^ b)) & (a ^ r)) >> 31) f |= 1;
    cpu.SetNZCV(f);
}

void A64Sim::SetFlagsSub64(uint64_t a, uint64_t b) {
    const uint64_t r = a - b;
    uint32_t f = 0;
    if (r >> 63) f |= 8;
    if (r == 0) f |= 4;
    if (a >= b) f |= 2;
    if (((a ^ b) & (a ^ r)) >> 63) f |= 1;
    cpu.SetNZCV(f);
}

void A64Sim::SetFlagsSub32(uint32_t a, uint32_t b) {
    const uint32_t r = a - b;
    uint32_t f = 0;
    if (r >> 31) f |= 8;
    if (r == 0) f |= 4;
    if (a >= b) f |= 2;
    if (((a ^ b) & (a ^ r)) >> 31) f |= 1;
    cpu.SetNZCV(f);
}

void A64Sim::Report(uint32_t rd, bool spAllowed, uint32_t result) {
    refValue = (rd == 31 && !spAllowed) ? 0 : cpu.ReadGR(rd, spAllowed);
    stepResult = result;
}

// ---- branches, exception generation, system ----

void A64Sim::de_BranchExcSys() {
    const uint32_t w = curInsn;
    switch (Bits(w, 31, 29)) {
    case 0: case 4: de_UncondBranch(); return;
    case 1: case 5:
        if (w & (1u << 25))
            de_TestBranch();
        else
            de_CompareBranch();
        return;
    case 2:
        if (Bits(w, 31, 25) != 0x2A || (w & (1u << 24)) || (w & 0x10)) Refuse();
        if (Trace()) std::printf("bcc()\n");
        if (ConditionHolds(w & 0xF)) cpu.SetNextPCRelative(SignExtend(Bits(w, 23, 5), 19) << 2);
        stepResult = 1;
        return;
    case 6:
        if (w & (1u << 25)) {
            de_BranchReg();
        } else if (!(w & (1u << 24))) {
            de_ExceptionGen();
        } else if (Bits(w, 24, 22) == 4) {
            de_System();
        } else {
            Refuse();
        }
        return;
    default: Refuse();
    }
}

// Argument registers without a value print "?" so that tracing never
// abandons an instruction that has already set nextPc and LR.
void A64Sim::CallTrace() {
    uint64_t target = cpu.GetNextPC();
    const char* name = nullptr;
    if (m_names) {
        int32_t offset = 0;
        name = m_names->GetNSymName(&target, &offset, 0);
    }
    if (!name || !*name) name = " ";
    char args[3][24];
    for (int i = 0; i < 3; ++i) {
        if (cpu.Regs().HasValue(i))
            std::snprintf(args[i], sizeof(args[i]), "0x%llx", static_cast<unsigned long long>(cpu.Regs().Value(i)));
        else
            std::snprintf(args[i], sizeof(args[i]), "?");
    }
    std::printf("depth %d call 0x%llx[%s] (args: %s, %s, %s)\n", callDepth, static_cast<unsigned long long>(target),
                name, args[0], args[1], args[2]);
}

void A64Sim::de_UncondBranch() {
    const uint64_t offset = SignExtend(Bits(curInsn, 25, 0), 26) << 2;
    if (!(curInsn >> 31)) {
        cpu.SetNextPCRelative(offset);
        stepResult = 1;
        return;
    }
    if (Trace()) std::printf("bl(%x) ", static_cast<uint32_t>(offset));
    cpu.SetLRFromNextPC();
    cpu.SetNextPCRelative(offset);
    stepResult = 2;
    if (Trace()) {
        ++callDepth;
        CallTrace();
    }
}

void A64Sim::de_BranchReg() {
    const uint32_t w = curInsn;
    if (Bits(w, 31, 25) != 0x6B || Bits(w, 20, 16) != 0x1F || Bits(w, 15, 10) != 0 || Bits(w, 4, 0) != 0) Refuse();
    const uint32_t rn = Bits(w, 9, 5);
    switch (Bits(w, 24, 21)) {
    case 0:
        if (Trace()) std::printf("br()\n");
        if (!Known(rn, false)) return SoftRefuse();
        cpu.SetNextPC(cpu.ReadGR(rn, false));
        stepResult = 1;
        return;
    case 1: {
        if (Trace()) std::printf("blr()");
        if (!Known(rn, false)) return SoftRefuse();
        const uint64_t target = cpu.ReadGR(rn, false);
        cpu.SetLRFromNextPC();
        cpu.SetNextPC(target);
        stepResult = 2;
        if (Trace()) {
            ++callDepth;
            CallTrace();
        }
        return;
    }
    case 2:
        if (!Known(rn, false)) return SoftRefuse();
        cpu.SetNextPC(cpu.ReadGR(rn, false));
        if (Trace()) {
            if (cpu.Regs().HasValue(0))
                std::printf("ret() depth %d return [result: %llx]\n", callDepth,
                            static_cast<unsigned long long>(cpu.Regs().Value(0)));
            else
                std::printf("ret() depth %d return [result: ?]\n", callDepth);
            --callDepth;
        }
        return;
    default: Refuse();
    }
}

void A64Sim::de_CompareBranch() {
    const uint32_t w = curInsn;
    const bool nonzero = w & (1u << 24);
    const uint64_t offset = SignExtend(Bits(w, 23, 5), 19) << 2;
    const uint32_t rt = Bits(w, 4, 0);
    if (!(w >> 31)) {
        if (Trace()) std::printf(nonzero ? "cbnz32()\n" : "cbz32()\n");
        if (!Known(rt, false)) return SoftRefuse();
        const bool zero = static_cast<uint32_t>(cpu.ReadGR(rt, false)) == 0;
        if (zero != nonzero) cpu.SetNextPCRelative(offset);
        stepResult = 1;
    } else {
        if (Trace()) std::printf(nonzero ? "cbnz()\n" : "cbz()\n");
        if (!Known(rt, false)) return SoftRefuse();
        const bool zero = cpu.ReadGR(rt, false) == 0;
        if (zero != nonzero) cpu.SetNextPCRelative(offset);
    }
}

void A64Sim::de_TestBranch() {
    const uint32_t w = curInsn;
    if (Bits(w, 30, 25) != 0x1B) Refuse();
    const uint32_t bit = (w >> 31) * 32 + Bits(w, 23, 19);
    const uint64_t offset = SignExtend(Bits(w, 18, 5), 14) << 2;
    const bool nonzero = w & (1u << 24);
    if (Trace()) std::printf(nonzero ? "tbnz()\n" : "tbz()\n");
    if (!Known(Bits(w, 4, 0), false)) return SoftRefuse();
    const bool set = (cpu.ReadGR(Bits(w, 4, 0), false) >> bit) & 1;
    if (set == nonzero) cpu.SetNextPCRelative(offset);
    if (nonzero) stepResult = 1;
}

void A64Sim::de_ExceptionGen() {
    const uint32_t w = curInsn;
    if ((w >> 24) == 0xD4 && Bits(w, 4, 2) == 0 && Bits(w, 23, 21) == 1 && Bits(w, 1, 0) == 0 && Trace())
        std::printf(" BRK [0x%x]\n", Bits(w, 20, 5));
    Refuse();
}

void A64Sim::de_System() {
    const uint32_t w = curInsn;
    if (Bits(w, 31, 22) != 0x354) Refuse();
    const uint32_t k = Bits(w, 21, 12);
    const uint32_t crm = Bits(w, 11, 8), op2 = Bits(w, 7, 5), rt = Bits(w, 4, 0);
    if (k == 944 || k == 948 || k == 957) {
        do_mrs();
        return;
    }
    if (k == 50) {
        if (rt != 31) Refuse();
        if (crm == 0 && op2 >= 1 && op2 <= 5) Refuse();
        if (Trace()) std::printf("nop()\n");
        return;
    }
    if (k == 51) {
        if (op2 == 4) {
            if (Trace()) std::printf("dsb()\n");
        } else if (op2 == 5) {
            if (Trace()) std::printf("dmb()\n");
        } else if (op2 == 6) {
            if (Trace()) std::printf("isb()\n");
        } else {
            Refuse();
        }
        return;
    }
    if (k == 183) return;
    if (Bits(w, 21, 20) == 1) {
        if (Trace()) std::printf("do_MSR_reg()");
        const uint64_t value = cpu.ReadGR(rt, false);
        if (Bits(w, 18, 16) != 3) Refuse();
        if (crm == 4 && op2 == 0)
            cpu.SetFPCR(static_cast<uint32_t>(value));
        else if (crm == 4 && op2 == 1)
            cpu.SetFPSR(static_cast<uint32_t>(value));
        else if (crm == 2 && op2 == 0)
            cpu.SetNZCV(static_cast<uint32_t>(value >> 28) & 0xF);
        else
            Refuse();
        return;
    }
    if (Bits(w, 21, 19) == 0 && Bits(w, 15, 12) == 4) {
        de_MSRImmediate();
        return;
    }
    Refuse();
}

void A64Sim::de_MSRImmediate() { Refuse(); }

void A64Sim::do_mrs() {
    const uint32_t w = curInsn;
    if (Trace()) std::printf("do_mrs()\n");
    const uint32_t crn = Bits(w, 15, 12), op1 = Bits(w, 18, 16), crm = Bits(w, 11, 8), op2 = Bits(w, 7, 5);
    uint64_t value;
    if (crn == 0 && op1 == 3 && crm == 0 && op2 == 7)
        value = 0x10;
    else if (crn == 0 && op1 == 3 && crm == 0 && op2 == 1)
        value = 0x80008000u;
    else if (crn == 13 && op1 == 3 && crm == 0 && op2 == 2)
        value = cpu.GetTPIDR();
    else if (op1 != 3)
        Refuse();
    else if (crm == 4 && op2 == 0)
        value = cpu.GetFPCR();
    else if (crm == 4 && op2 == 1)
        value = cpu.GetFPSR();
    else if (crm == 2 && op2 == 0)
        value = static_cast<uint64_t>(cpu.GetNZCV()) << 28;
    else
        Refuse();
    const uint32_t rt = Bits(w, 4, 0);
    cpu.WriteGR(rt, false, value);
    Report(rt, false, 8);
}

// ---- data processing (immediate) ----

void A64Sim::de_DataProcImm() {
    const uint32_t w = curInsn;
    switch (Bits(w, 25, 23)) {
    case 0: case 1: {
        if (Trace()) std::printf("pcadr()\n");
        const uint64_t imm = SignExtend((Bits(w, 23, 5) << 2) | Bits(w, 30, 29), 21);
        uint64_t value;
        if (!(w >> 31))
            value = cpu.GetPC() + imm;
        else
            value = (cpu.GetPC() & ~0xFFFULL) + (imm << 12);
        cpu.WriteGR(Bits(w, 4, 0), false, value);
        return;
    }
    case 2: case 3: de_AddSubImm(); return;
    case 4: de_LogicalImm(); return;
    case 5: de_MoveWide(); return;
    case 6: de_Bitfield(); return;
    default: de_Extract(); return;
    }
}

void A64Sim::de_AddSubImm() {
    const uint32_t w = curInsn;
    if (Bits(w, 28, 24) != 0x11 || Bits(w, 23, 22) > 1) Refuse();
    uint64_t imm = Bits(w, 21, 10);
    if (w & (1u << 22)) imm <<= 12;
    const uint32_t rn = Bits(w, 9, 5), rd = Bits(w, 4, 0);
    const uint32_t form = Bits(w, 31, 29);
    static const char* const kTraces[8] = {"add32(%x)\n", "adds32(%x)\n", "sub32(%x)\n", "subs32(%x)\n",
                                           "add64(%x)\n", "adds64(%x)\n", "sub64(%x)\n", "subs64(%x)\n"};
    if (Trace()) std::printf(kTraces[form], static_cast<uint32_t>(imm));
    const bool setFlags = form & 1;
    if (!Known(rn, true)) return SoftRefuse();
    const uint64_t a = cpu.ReadGR(rn, true);
    uint64_t r;
    switch (form) {
    case 0: r = static_cast<uint32_t>(a + imm); break;
    case 1: r = static_cast<uint32_t>(a + imm); SetFlagsAdd32(static_cast<uint32_t>(a), static_cast<uint32_t>(imm)); break;
    case 2: r = static_cast<uint32_t>(a - imm); break;
    case 3: r = static_cast<uint32_t>(a - imm); SetFlagsSub32(static_cast<uint32_t>(a), static_cast<uint32_t>(imm)); break;
    case 4: r = a + imm; break;
    case 5: r = a + imm; SetFlagsAdd64(a, imm); break;
    case 6: r = a - imm; break;
    default: r = a - imm; SetFlagsSub64(a, imm); break;
    }
    cpu.WriteGR(rd, !setFlags, r);
    Report(rd, !setFlags, 8);
}

void A64Sim::de_LogicalImm() {
    const uint32_t w = curInsn;
    const bool sf = w >> 31;
    if (!sf && (w & (1u << 22))) Refuse();
    uint64_t mask = g_a64BitmaskImm[Bits(w, 22, 10)];
    if (mask == 0) Refuse();
    if (!sf) mask &= 0xFFFFFFFFu;
    const uint32_t rn = Bits(w, 9, 5), rd = Bits(w, 4, 0), opc = Bits(w, 30, 29);
    if (!Known(rn, false)) return SoftRefuse();
    const uint64_t a = cpu.ReadGR(rn, false);
    static const char* const kTraces[8] = {"and32()\n", "orr32()\n", "eor32()\n", "ands32()\n",
                                           "and64()\n", "orr64()\n", nullptr,     "ands64()\n"};
    const char* text = kTraces[(sf ? 4 : 0) + opc];
    if (Trace() && text) std::printf("%s", text);
    uint64_t r;
    switch (opc) {
    case 0: r = a & mask; break;
    case 1: r = a | mask; break;
    case 2: r = a ^ mask; break;
    default: r = a & mask; break;
    }
    if (!sf) r &= 0xFFFFFFFFu;
    if (opc == 3) {
        const bool neg = sf ? (r >> 63) : (r >> 31);
        cpu.WriteGR(rd, false, r);
        cpu.SetNZCV((neg ? 8u : 0u) | (r == 0 ? 4u : 0u));
        Report(rd, false, 8);
        return;
    }
    cpu.WriteGR(rd, true, r);
    if (!sf || opc == 0) Report(rd, true, 8);
}

void A64Sim::de_MoveWide() {
    const uint32_t w = curInsn;
    const bool sf = w >> 31;
    const uint32_t opc = Bits(w, 30, 29);
    if (opc == 1 || (!sf && (w & (1u << 22)))) Refuse();
    const uint32_t shift = (sf ? Bits(w, 22, 21) : Bits(w, 21, 21)) * 16;
    const uint64_t imm16 = Bits(w, 20, 5);
    const uint64_t imm = imm16 << shift;
    const uint32_t rd = Bits(w, 4, 0);
    uint64_t r;
    if (opc == 0) {
        if (Trace()) std::printf(sf ? "movn64()\n" : "movn32()\n");
        r = ~imm;
    } else if (opc == 2) {
        if (Trace()) std::printf(sf ? "movz64()\n" : "movz32()\n");
        r = imm;
    } else {
        if (Trace()) std::printf(sf ? "movk64()\n" : "movk32()\n");
        if (!Known(rd, false)) return SoftRefuse();
        const uint64_t old = cpu.ReadGR(rd, false);
        r = (old & ~(0xFFFFULL << shift)) | imm;
    }
    if (!sf) r &= 0xFFFFFFFFu;
    cpu.WriteGR(rd, false, r);
    if (!(sf && opc == 3)) Report(rd, false, 8);
}

void A64Sim::de_Bitfield() {
    const uint32_t w = curInsn;
    const bool sf = w >> 31;
    const uint32_t n = Bits(w, 22, 22), immr = Bits(w, 21, 16), imms = Bits(w, 15, 10), opc = Bits(w, 30, 29);
    if (!sf && (n || (immr & 0x20) || (imms & 0x20))) Refuse();
    if (opc == 3) Refuse();
    const unsigned width = sf ? 64 : 32;
    const uint64_t wmask = sf ? ~0ULL : 0xFFFFFFFFULL;
    const unsigned left = width - 1 - imms;
    const unsigned right = static_cast<unsigned>((static_cast<int>(immr) - static_cast<int>(imms) - 1 + 2 * 64) %
                                                 static_cast<int>(width));
    const uint32_t rn = Bits(w, 9, 5), rd = Bits(w, 4, 0);
    static const char* const kTraces[6] = {"sbfm32()\n", "bfm32()\n", "ubfm32()\n", "sbfm()\n", "bfm()\n", "ubfm()\n"};
    if (Trace()) std::printf("%s", kTraces[(sf ? 3 : 0) + opc]);
    if ((opc == 1 && !Known(rd, false)) || !Known(rn, false)) return SoftRefuse();
    uint64_t old = 0;
    if (opc == 1) old = cpu.ReadGR(rd, false);
    const uint64_t src = cpu.ReadGR(rn, false) & wmask;
    // Both shifts in the operand width: the field's top bit goes to the top first.
    const uint64_t up = (src << left) & wmask;
    uint64_t r;
    if (opc == 0) {
        const int64_t s = sf ? static_cast<int64_t>(up) : static_cast<int64_t>(static_cast<int32_t>(up));
        r = static_cast<uint64_t>(s >> right) & wmask;
    } else {
        r = up >> right;
    }
    if (opc == 1) {
        const uint64_t field = (((wmask << left) & wmask) >> right);
        r = (r & field) | (old & ~field & wmask);
    }
    if (sf && opc == 0)
        cpu.WriteGRLoad(rd, false, r);
    else
        cpu.WriteGR(rd, false, r);
    Report(rd, false, 8);
}

void A64Sim::de_Extract() {
    const uint32_t w = curInsn;
    const uint32_t sf = w >> 31, n = Bits(w, 22, 22), imms = Bits(w, 15, 10);
    if (n != sf || Bits(w, 30, 29) != 0 || (!sf && (imms & 0x20))) Refuse();
    const uint32_t rm = Bits(w, 20, 16), rn = Bits(w, 9, 5), rd = Bits(w, 4, 0);
    if (!Known(rm, false) || !Known(rn, false)) return SoftRefuse();
    const uint64_t m = cpu.ReadGR(rm, false);
    const uint64_t hi = cpu.ReadGR(rn, false);
    if (sf) {
        if (Trace()) std::printf("do_EXTR_64()\n");
        const uint64_t r = imms == 0 ? m : (m >> imms) | (hi << (64 - imms));
        cpu.WriteGR(rd, false, r);
        Report(rd, false, 8);
    } else {
        if (Trace()) std::printf("do_EXTR_32()\n");
        const uint64_t both = (static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32) | static_cast<uint32_t>(m);
        cpu.WriteGR(rd, false, static_cast<uint32_t>(both >> imms));
    }
}
