// Loads and stores of the AArch64 simulator and its memory access operations.
#include <cstdio>

#include "mpu_aarch64/mpu_aarch64_sim.h"
#include "mpu_aarch64/mpu_aarch64_fields.h"
#include "mpu_memory.h"

namespace {
using namespace a64sim;
inline void TraceText(const char* text, uint32_t arg) {
    if (Trace() && text) std::printf(text, arg);
}

enum Mode { kUnsigned = 0, kUnscaled = 1, kWriteBack = 2, kRegOffset = 3 };
}  // namespace

void A64Sim::AccessFailed() const { Refuse(); }

// ---- access operations ----

bool A64Sim::TryReadMem(uint32_t bytes, uint64_t address, uint64_t& value) {
    if (!m_memory) return false;
    // Bytes without a value: the load is still an access, its register
    // gets no value.
    if (m_unknownBytes.Holds(address, bytes)) {
        memAccessKind = 11;
        memAccessAddr = address;
        return false;
    }
    switch (bytes) {
    case 1: {
        uint8_t v = 0;
        if (m_memory->Read8(address, v, MPU_ACCESS_ANY) != 0) return false;
        value = v;
        break;
    }
    case 2: {
        uint16_t v = 0;
        if (m_memory->Read16(address, v, MPU_ACCESS_ANY) != 0) return false;
        value = v;
        break;
    }
    case 4: {
        // MpuMemory::Read32 rounds down to the containing word; an unaligned
        // load must see the bytes a store at the same address wrote.
        uint32_t v = 0;
        if ((address & 3) == 0) {
            if (m_memory->Read32(address, v, MPU_ACCESS_ANY) != 0) return false;
        } else {
            const MpuMemRegion* found = nullptr;
            auto holds = [address](const MpuMemRegion* r) {
                return r->image && address >= r->address && address - r->address <= r->size &&
                       r->size - (address - r->address) >= 4;
            };
            for (const MpuMemRegion* r : m_memory->m_execRegions)
                if (!found && holds(r)) found = r;
            for (const MpuMemRegion* r : m_memory->m_dataRegions)
                if (!found && holds(r)) found = r;
            if (!found) return false;
            const uint8_t* p = found->image + (address - found->address);
            for (int i = 0; i < 4; ++i) v = (v << 8) | p[m_memory->m_bigEndian ? i : 3 - i];
        }
        value = v;
        break;
    }
    default: {
        uint64_t v = 0;
        if (m_memory->Read64(address, v, MPU_ACCESS_ANY) != 0) return false;
        value = v;
        break;
    }
    }
    memAccessKind = 11;
    memAccessAddr = address;
    return true;
}

uint64_t A64Sim::ReadMem8(uint64_t address) {
    uint64_t v = 0;
    if (!TryReadMem(1, address, v)) AccessFailed();
    return v;
}

uint64_t A64Sim::ReadMem16(uint64_t address) {
    uint64_t v = 0;
    if (!TryReadMem(2, address, v)) AccessFailed();
    return v;
}

uint64_t A64Sim::ReadMem32(uint64_t address) {
    uint64_t v = 0;
    if (!TryReadMem(4, address, v)) AccessFailed();
    return v;
}

uint64_t A64Sim::ReadMem64(uint64_t address) {
    uint64_t v = 0;
    if (!TryReadMem(8, address, v)) AccessFailed();
    return v;
}

bool A64Sim::TryWriteMem(uint32_t bytes, uint64_t address, uint64_t value) {
    if (!m_memory) return false;
    int failed = 0;
    switch (bytes) {
    case 1: failed = m_memory->Write8(address, static_cast<uint8_t>(value), MPU_ACCESS_ANY); break;
    case 2: failed = m_memory->Write16(address, static_cast<uint16_t>(value), MPU_ACCESS_ANY); break;
    case 4: failed = m_memory->Write32(address, static_cast<uint32_t>(value), MPU_ACCESS_ANY); break;
    default: failed = m_memory->Write64(address, value, MPU_ACCESS_ANY); break;
    }
    if (failed != 0) return false;
    m_unknownBytes.Drop(address, bytes);
    memAccessKind = 12;
    memAccessAddr = address;
    return true;
}

bool A64Sim::StoreUnknown(uint32_t bytes, uint64_t address) {
    if (!m_memory || !m_memory->IsWritableAddr(address) || !m_memory->IsWritableAddr(address + bytes - 1)) return false;
    m_unknownBytes.Add(address, bytes);
    memAccessKind = 12;
    memAccessAddr = address;
    return true;
}

void A64Sim::WriteMem8(uint64_t address, uint64_t value) {
    if (!TryWriteMem(1, address, value)) AccessFailed();
}
void A64Sim::WriteMem16(uint64_t address, uint64_t value) {
    if (!TryWriteMem(2, address, value)) AccessFailed();
}
void A64Sim::WriteMem32(uint64_t address, uint64_t value) {
    if (!TryWriteMem(4, address, value)) AccessFailed();
}
void A64Sim::WriteMem64(uint64_t address, uint64_t value) {
    if (!TryWriteMem(8, address, value)) AccessFailed();
}

// ---- group decode ----

void A64Sim::de_LoadStore() {
    const uint32_t w = curInsn;
    const uint32_t op = Bits(w, 29, 28);
    const bool v = w & (1u << 26);
    switch (op) {
    case 0:
        if (v)
            de_LoadStoreStructures();
        else
            de_LoadStoreExclusive();
        return;
    case 1: de_LoadLiteral(); return;
    case 2: {
        if (v) {
            de_LoadStorePairFP();
            return;
        }
        const uint32_t opc = Bits(w, 31, 30), modeBits = Bits(w, 24, 23);
        const bool load = w & (1u << 22);
        if (modeBits == 0 || opc == 3 || (opc == 1 && !load)) Refuse();
        const int mode = modeBits == 1 ? 0 : (modeBits == 2 ? -1 : 1);
        const int64_t imm7 = static_cast<int64_t>(SignExtend(Bits(w, 21, 15), 7));
        if (opc == 0) {
            if (load) ldp32(imm7, mode); else stp32(imm7, mode);
        } else if (opc == 1) {
            ldpsw(imm7, mode);
        } else {
            if (load) ldp64(imm7, mode); else stp64(imm7, mode);
        }
        return;
    }
    default:
        if (w & (1u << 24)) {
            de_LoadStoreUnsignedOffset();
            return;
        }
        switch (((w >> 21) & 1) << 2 | Bits(w, 11, 10)) {
        case 0: de_LoadStoreUnscaled(); return;
        case 1: case 3: de_LoadStoreWriteBack(); return;
        case 6: de_LoadStoreRegOffset(); return;
        default: Refuse();
        }
    }
}

// ---- one register ----

namespace {
const char* const kGeneralTraces[16][4] = {
    {"strb_abs(%x)\n", "sturb(%x)\n", "strb_wb(%x)\n", "strb_scale_ext(%x)\n"},
    {"ldrb32_abs(%x)\n", "ldurb32(%x)\n", "ldrb32_wb(%x)\n", "ldrb32_scale_ext(%x)\n"},
    {"ldrsb_wb(%x)\n", "ldursb64(%x)\n", "ldrsb_wb(%x)\n", "ldrsb_scale_ext(%x)\n"},
    {nullptr, "ldursb32(%x)\n", nullptr, "ldrsb32_scale_ext(%x)\n"},
    {"strh_abs(%x)\n", "sturh(%x)\n", "strh_wb(%x)\n", "strh_scale_ext(%x)\n"},
    {"ldrh32_abs(%x)\n", "ldurh32(%x)\n", "ldrh32_wb(%x)\n", "ldrh32_scale_ext(%x)\n"},
    {"ldrsh_abs(%x)\n", "ldursh64(%x)\n", "ldrsh64_wb(%x)\n", "ldrsh_scale_ext(%x)\n"},
    {"ldrsh32_abs(%x)\n", "ldursh32(%x)\n", "ldrsh32_wb(%x)\n", "ldrsh32_scale_ext(%x)\n"},
    {"str32_abs(%x)\n", "stur32(%x)\n", "str32_wb(%x)\n", "str32_scale_ext(%x)\n"},
    {"ldr32_abs(%x)\n", "ldur32(%x)\n", "ldr32_wb(%x)\n", "ldr32_scale_ext(%x)\n"},
    {"ldrsw_abs(%x)\n", "ldursw(%x)\n", "ldrsw_wb(%x)\n", "ldrsw_scale_ext(%x)\n"},
    {nullptr, nullptr, nullptr, nullptr},
    {"str_abs(%x)\n", "stur64(%x)\n", "str_wb(%x)\n", "str_scale_ext(%x)\n"},
    {"ldr_abs(%x)\n", "ldur64(%x)\n", "ldr_wb(%x)\n", "ldr_scale_ext(%x)\n"},
    {nullptr, nullptr, nullptr, "prfm_scale_ext(%x)\n"},
    {nullptr, nullptr, nullptr, nullptr},
};

// SIMD&FP forms: trace per mode, "" supported without trace, null unsupported.
const char* const kFpTraces[16][4] = {
    {"", nullptr, nullptr, "fstrb_scale_ext(%x)\n"},
    {"fldrb_abs(%x)\n", nullptr, nullptr, nullptr},
    {"", "fsturq()\n", "", "fstrq_scale_ext(%x)\n"},
    {"fldrq_abs(%x)\n", "fldurq()\n", "", "fldrq_scale_ext(%x)\n"},
    {"", nullptr, nullptr, "fstrh_scale_ext(%x)\n"},
    {"fldrh_abs(%x)\n", nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
    {"", "fsturs()\n", "", "fstrs_scale_ext(%x)\n"},
    {"fldrs_abs(%x)\n", "fldurs()\n", "fldrs_wb(%x)\n", "fldrq_abs(%x)\n"},
    {nullptr, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
    {"", "ldr_wb()\n", "", "fstrd_scale_ext(%x)\n"},
    {"fldrd_abs(%x)\n", "fldurd()\n", "", "fldrd_scale_ext(%x)\n"},
    {nullptr, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// log2 of the access size of a SIMD&FP form.
unsigned FpScale(uint32_t index) {
    switch (index >> 1) {
    case 0: return 0;
    case 1: return 4;
    case 2: return 1;
    case 4: return 2;
    default: return 3;
    }
}
}  // namespace

// One general-register access of a form at address; mode picks the write rules.
void A64Sim::TransferGeneral(uint32_t index, uint64_t address, uint32_t rt, int mode) {
    const bool w32Write = mode != kUnscaled;
    if (index == 0 || index == 4 || index == 8 || index == 12) {
        const uint32_t bytes = 1u << (index / 4);
        if (!Known(rt, false)) return StoreUnknown(bytes, address) ? void() : SoftRefuse();
        if (!TryWriteMem(bytes, address, cpu.ReadGR(rt, false))) return SoftRefuse();
        return;
    } else if (index == 1 || index == 9 || index == 13) {
        uint64_t v = 0;
        if (!TryReadMem(index == 1 ? 1 : index == 9 ? 4 : 8, address, v)) return SoftRefuse();
        cpu.WriteGR(rt, false, v);
        if (mode == kUnsigned && index == 9) Report(rt, false, 4);
        if (mode == kUnscaled) Report(rt, false, 4);
        return;
    }
    switch (index) {
    case 0: WriteMem8(address, cpu.ReadGRByte(rt, false)); return;
    case 4: WriteMem16(address, cpu.ReadGRHalf(rt, false)); return;
    case 8: WriteMem32(address, cpu.ReadGR(rt, false)); return;
    case 12: WriteMem64(address, cpu.ReadGR(rt, false)); return;
    case 1: cpu.WriteGR(rt, false, ReadMem8(address)); break;
    case 2: cpu.WriteGRLoad(rt, false, SignExtend(ReadMem8(address), 8)); break;
    case 3: cpu.WriteGR(rt, false, static_cast<uint32_t>(SignExtend(ReadMem8(address), 8))); break;
    case 5: {
        const uint64_t v = ReadMem16(address);
        if (w32Write) cpu.WriteGR32(rt, false, v); else cpu.WriteGR(rt, false, v);
        break;
    }
    case 6: cpu.WriteGRLoad(rt, false, SignExtend(ReadMem16(address), 16)); break;
    case 7: {
        const uint64_t v = static_cast<uint32_t>(SignExtend(ReadMem16(address), 16));
        if (w32Write) cpu.WriteGR32(rt, false, v); else cpu.WriteGR(rt, false, v);
        break;
    }
    case 9: cpu.WriteGR(rt, false, ReadMem32(address)); break;
    case 10: {
        const uint64_t v = SignExtend(ReadMem32(address), 32);
        if (mode == kUnscaled) cpu.WriteGR(rt, false, v); else cpu.WriteGRLoad(rt, false, v);
        break;
    }
    case 13: cpu.WriteGR(rt, false, ReadMem64(address)); break;
    default: Refuse();
    }
    // Reference reports of the loads.
    if (mode == kUnsigned && index == 9) Report(rt, false, 4);
    if (mode != kUnscaled && index == 3) Report(rt, false, 8);
    if (mode == kUnscaled && index != 3) Report(rt, false, 4);
}

// The SIMD&FP accesses refuse without an exception when memory fails them
// (every stack slot does): the caller stops at m_refused, where a thrown
// refusal would have left it.
void A64Sim::LoadQ(uint64_t address, uint32_t rt, bool halves) {
    uint64_t q[2];
    if (halves) {
        if (!TryReadMem(8, address, q[0])) return SoftRefuse();
        cpu.SetVecU64(rt, 0, q[0]);
        if (!TryReadMem(8, address + 8, q[1])) return SoftRefuse();
        cpu.SetVecU64(rt, 1, q[1]);
        return;
    }
    if (!TryReadMem(8, address, q[0]) || !TryReadMem(8, address + 8, q[1])) return SoftRefuse();
    cpu.SetFRQuad(rt, q);
}

void A64Sim::StoreQ(uint64_t address, uint32_t rt) {
    uint64_t q[2];
    cpu.GetFRQuad(rt, q);
    if (!TryWriteMem(8, address, q[0]) || !TryWriteMem(8, address + 8, q[1])) SoftRefuse();
}

void A64Sim::TransferFP(uint32_t index, uint64_t address, uint32_t rt, bool quadHalves) {
    uint64_t v = 0;
    auto load = [&](uint32_t bytes) {
        if (TryReadMem(bytes, address, v)) return true;
        SoftRefuse();
        return false;
    };
    auto store = [&](uint32_t bytes, uint64_t value) {
        if (!TryWriteMem(bytes, address, value)) SoftRefuse();
    };
    switch (index) {
    case 0: store(1, cpu.GetVecU8(rt, 0)); return;
    case 1: if (load(1)) cpu.SetVecU8(rt, 0, static_cast<uint8_t>(v)); return;
    case 2: StoreQ(address, rt); return;
    case 3: LoadQ(address, rt, quadHalves); return;
    case 4: store(2, cpu.GetVecU16(rt, 0)); return;
    case 5: if (load(2)) cpu.SetVecU16(rt, 0, static_cast<uint16_t>(v)); return;
    case 8: store(4, cpu.GetVecU32(rt, 0)); return;
    case 9: if (load(4)) cpu.SetVecU32(rt, 0, static_cast<uint32_t>(v)); return;
    case 12: store(8, cpu.GetVecU64(rt, 0)); return;
    case 13: if (load(8)) cpu.SetVecU64(rt, 0, v); return;
    default: Refuse();
    }
}

void A64Sim::de_LoadStoreUnsignedOffset() {
    const uint32_t w = curInsn;
    const uint32_t index = Bits(w, 31, 30) * 4 + Bits(w, 23, 22);
    const uint32_t imm12 = Bits(w, 21, 10), rn = Bits(w, 9, 5), rt = Bits(w, 4, 0);
    if (w & (1u << 26)) {
        if (!kFpTraces[index][kUnsigned]) Refuse();
        TraceText(kFpTraces[index][kUnsigned], imm12);
        if (!Known(rn, true)) return SoftRefuse();
        const uint64_t address = cpu.ReadGR(rn, true) + (static_cast<uint64_t>(imm12) << FpScale(index));
        TransferFP(index, address, rt, true);
        return;
    }
    if (index == 11 || index == 15) Refuse();
    if (index == 14) return;  // PRFM
    TraceText(kGeneralTraces[index][kUnsigned], imm12);
    if (!Known(rn, true)) return SoftRefuse();
    const uint64_t address = cpu.ReadGR(rn, true) + (static_cast<uint64_t>(imm12) << Bits(w, 31, 30));
    TransferGeneral(index, address, rt, kUnsigned);
}

void A64Sim::de_LoadStoreUnscaled() {
    const uint32_t w = curInsn;
    const uint32_t index = Bits(w, 31, 30) * 4 + Bits(w, 23, 22);
    const uint64_t imm9 = SignExtend(Bits(w, 20, 12), 9);
    const uint32_t rn = Bits(w, 9, 5), rt = Bits(w, 4, 0);
    if (w & (1u << 26)) {
        if (!kFpTraces[index][kUnscaled]) Refuse();
        TraceText(kFpTraces[index][kUnscaled], static_cast<uint32_t>(imm9));
        if (!Known(rn, true)) return SoftRefuse();
        TransferFP(index, cpu.ReadGR(rn, true) + imm9, rt, false);
        return;
    }
    if (index == 11 || index == 14 || index == 15) Refuse();
    TraceText(kGeneralTraces[index][kUnscaled], static_cast<uint32_t>(imm9));
    if (!Known(rn, true)) return SoftRefuse();
    TransferGeneral(index, cpu.ReadGR(rn, true) + imm9, rt, kUnscaled);
}

void A64Sim::ldrsb_wb(int64_t offset, int mode) {
    const uint32_t rn = Bits(curInsn, 9, 5), rt = Bits(curInsn, 4, 0);
    if (!Known(rn, true)) return SoftRefuse();
    const uint64_t base = cpu.ReadGR(rn, true);
    const uint64_t next = base + static_cast<uint64_t>(offset);
    if (rn == 31) cpu.WriteGR(31, true, next);
    TransferGeneral(2, mode == 1 ? next : base, rt, kWriteBack);
    if (m_refused) return;
    cpu.WriteGR(rn, true, next);
}

// Pre/post-index. With SP as the base the new SP is written before the
// access: stack accesses always fail, and the frame must still be counted.
void A64Sim::de_LoadStoreWriteBack() {
    const uint32_t w = curInsn;
    const uint32_t index = Bits(w, 31, 30) * 4 + Bits(w, 23, 22);
    const uint64_t imm9 = SignExtend(Bits(w, 20, 12), 9);
    const int mode = (w & (1u << 11)) ? 1 : 0;
    const uint32_t rn = Bits(w, 9, 5), rt = Bits(w, 4, 0);
    if (w & (1u << 26)) {
        if (!kFpTraces[index][kWriteBack]) Refuse();
        if (index == 3) {
            fldrq_wb(static_cast<int64_t>(imm9), mode);
            return;
        }
        if (index == 13) {
            fldrd_wb(static_cast<int64_t>(imm9), mode);
            return;
        }
        TraceText(kFpTraces[index][kWriteBack], static_cast<uint32_t>(imm9));
        if (!Known(rn, true)) return SoftRefuse();
        const uint64_t base = cpu.ReadGR(rn, true);
        const uint64_t next = base + imm9;
        if (rn == 31) cpu.WriteGR(31, true, next);
        TransferFP(index, mode ? next : base, rt, false);
        if (m_refused) return;
        cpu.WriteGR(rn, true, next);
        return;
    }
    if (index == 11 || index == 14 || index == 15) Refuse();
    if (rn == rt && rn != 31) Refuse();
    TraceText(kGeneralTraces[index][kWriteBack], static_cast<uint32_t>(imm9));
    if (index == 2) {
        ldrsb_wb(static_cast<int64_t>(imm9), mode);
        return;
    }
    if (!Known(rn, true)) return SoftRefuse();
    const uint64_t base = cpu.ReadGR(rn, true);
    const uint64_t next = base + imm9;
    if (rn == 31) cpu.WriteGR(31, true, next);
    TransferGeneral(index, mode ? next : base, rt, kWriteBack);
    if (m_refused) return;
    cpu.WriteGR(rn, true, next);
}

void A64Sim::fldrq_wb(int64_t offset, int mode) {
    TraceText("fldrq_wb(%x)\n", static_cast<uint32_t>(offset));
    const uint32_t rn = Bits(curInsn, 9, 5), rt = Bits(curInsn, 4, 0);
    if (!Known(rn, true)) return SoftRefuse();
    const uint64_t base = cpu.ReadGR(rn, true);
    const uint64_t next = base + static_cast<uint64_t>(offset);
    if (rn == 31 && mode != -1) cpu.WriteGR(31, true, next);
    LoadQ(mode == 0 ? base : next, rt, false);
    if (m_refused) return;
    if (mode != -1) cpu.WriteGR(rn, true, next);
}

void A64Sim::fldrd_wb(int64_t offset, int mode) {
    TraceText("fldrd_wb(%x)\n", static_cast<uint32_t>(offset));
    const uint32_t rn = Bits(curInsn, 9, 5), rt = Bits(curInsn, 4, 0);
    if (!Known(rn, true)) return SoftRefuse();
    const uint64_t base = cpu.ReadGR(rn, true);
    const uint64_t next = base + static_cast<uint64_t>(offset);
    if (rn == 31 && mode != -1) cpu.WriteGR(31, true, next);
    uint64_t v = 0;
    if (!TryReadMem(8, mode == 0 ? base : next, v)) return SoftRefuse();
    cpu.SetVecU64(rt, 0, v);
    if (mode != -1) cpu.WriteGR(rn, true, next);
}

void A64Sim::de_LoadStoreRegOffset() {
    const uint32_t w = curInsn;
    const uint32_t index = Bits(w, 31, 30) * 4 + Bits(w, 23, 22);
    const uint32_t option = Bits(w, 15, 13), s = Bits(w, 12, 12);
    const uint32_t rm = Bits(w, 20, 16), rn = Bits(w, 9, 5), rt = Bits(w, 4, 0);
    const bool fp = w & (1u << 26);
    if (fp ? !kFpTraces[index][kRegOffset] : (index == 11 || index == 15)) Refuse();
    if (!(option & 2)) Refuse();
    if (!fp && index == 14) {
        TraceText(kGeneralTraces[index][kRegOffset], s);
        return;
    }
    TraceText(fp ? kFpTraces[index][kRegOffset] : kGeneralTraces[index][kRegOffset], s);
    if (!Known(rm, false)) {
        // A table and an index without a value: still an access of the table.
        if (Known(rn, true) && rn != 31) {
            memAccessKind = (fp ? (index & 1) : (index & 3)) != 0 ? 11 : 12;
            memAccessAddr = cpu.ReadGR(rn, true);
            memAccessGuessed = true;
        }
        return SoftRefuse();
    }
    const uint64_t m = cpu.ReadGR(rm, false);
    uint64_t offset;
    switch (option) {
    case 2: offset = static_cast<uint32_t>(m); break;
    case 6: offset = SignExtend(m, 32); break;
    default: offset = m; break;
    }
    const unsigned shift = s ? (fp ? FpScale(index) : Bits(w, 31, 30)) : 0;
    offset <<= shift;
    if (fp && index == 3) {
        fldrq_wb(static_cast<int64_t>(offset), -1);
        return;
    }
    if (fp && index == 13) {
        fldrd_wb(static_cast<int64_t>(offset), -1);
        return;
    }
    if (!Known(rn, true)) return SoftRefuse();
    const uint64_t address = cpu.ReadGR(rn, true) + offset;
    if (fp)
        TransferFP(index, address, rt, false);
    else
        TransferGeneral(index, address, rt, kRegOffset);
}

void A64Sim::de_LoadLiteral() {
    const uint32_t w = curInsn;
    const uint32_t opc = Bits(w, 31, 30), rt = Bits(w, 4, 0);
    const uint64_t imm19 = SignExtend(Bits(w, 23, 5), 19);
    const uint64_t address = cpu.GetPC() + (imm19 << 2);
    if (w & (1u << 26)) {
        switch (opc) {
        case 0:
            TraceText("fldrs_pcrel(%x)\n", static_cast<uint32_t>(imm19));
            cpu.SetVecU32(rt, 0, static_cast<uint32_t>(ReadMem32(address)));
            return;
        case 1:
            TraceText("fldrd_pcrel(%x)\n", static_cast<uint32_t>(imm19));
            cpu.SetVecU64(rt, 0, ReadMem64(address));
            return;
        case 2:
            TraceText("fldrq_pcrel(%x)\n", static_cast<uint32_t>(imm19));
            LoadQ(address, rt, false);
            return;
        default: Refuse();
        }
    }
    switch (opc) {
    case 0:
        TraceText("ldr32_pcrel(%x)\n", static_cast<uint32_t>(imm19));
        cpu.WriteGR(rt, false, ReadMem32(address));
        break;
    case 1:
        TraceText("ldr_pcrel(%x)\n", static_cast<uint32_t>(imm19));
        cpu.WriteGR(rt, false, ReadMem64(address));
        break;
    case 2:
        TraceText("ldrsw_pcrel(%x)\n", static_cast<uint32_t>(imm19));
        cpu.WriteGR(rt, false, SignExtend(ReadMem32(address), 32));
        break;
    default: return;  // PRFM
    }
    Report(rt, false, 4);
}

void A64Sim::de_LoadStoreExclusive() {
    const uint32_t w = curInsn;
    if (w & (1u << 21)) Refuse();
    const uint32_t size = Bits(w, 31, 30), rs = Bits(w, 20, 16), rn = Bits(w, 9, 5), rt = Bits(w, 4, 0);
    const uint64_t address = cpu.ReadGR(rn, true);
    if (!(w & (1u << 22))) {
        const uint64_t value = cpu.ReadGR(rt, false);
        switch (size) {
        case 0: WriteMem8(address, value); break;
        case 1: WriteMem16(address, value); break;
        case 2: WriteMem32(address, value); break;
        default: WriteMem64(address, value); break;
        }
        if (Trace()) std::printf("stxr()\n");
        // No exclusive monitor: the store always succeeds.
        cpu.WriteGR(rs, false, 0);
        return;
    }
    if (Trace()) std::printf("ldxr()\n");
    uint64_t value;
    switch (size) {
    case 0: value = ReadMem8(address); break;
    case 1: value = ReadMem16(address); break;
    case 2: value = ReadMem32(address); break;
    default: value = ReadMem64(address); break;
    }
    cpu.WriteGR(rt, false, value);
}

// ---- pairs ----

void A64Sim::LoadPairGeneral(int64_t imm7, int mode, uint32_t scale, bool signedWord) {
    const uint32_t w = curInsn;
    const uint32_t rt = Bits(w, 4, 0), rt2 = Bits(w, 14, 10), rn = Bits(w, 9, 5);
    if (!Known(rn, true)) return SoftRefuse();
    const uint64_t base = cpu.ReadGR(rn, true);
    if (rt == rt2) Refuse();
    const uint64_t next = base + static_cast<uint64_t>(imm7) * scale;
    if (rn == 31 && mode != -1) cpu.WriteGR(31, true, next);
    const uint64_t address = mode == 0 ? base : next;
    for (int i = 0; i < 2; ++i) {
        const uint32_t r = i ? rt2 : rt;
        const uint64_t at = address + (i ? scale : 0);
        uint64_t v = 0;
        if (!TryReadMem(scale, at, v)) return SoftRefuse();
        if (scale == 8) {
            cpu.WriteGR(r, false, v);
        } else if (signedWord) {
            cpu.WriteGRLoad(r, false, SignExtend(v, 32));
        } else {
            cpu.WriteGR(r, false, v);
        }
    }
    if (mode != -1) cpu.WriteGR(rn, true, next);
}

void A64Sim::StorePairGeneral(int64_t imm7, int mode, uint32_t scale) {
    const uint32_t w = curInsn;
    const uint32_t rt = Bits(w, 4, 0), rt2 = Bits(w, 14, 10), rn = Bits(w, 9, 5);
    if (!Known(rn, true)) return SoftRefuse();
    const uint64_t base = cpu.ReadGR(rn, true);
    if (mode != -1 && rn != 31 && (rt == rn || rt2 == rn)) Refuse();
    const uint64_t next = base + static_cast<uint64_t>(imm7) * scale;
    if (rn == 31 && mode != -1) cpu.WriteGR(31, true, next);
    const uint64_t address = mode == 0 ? base : next;
    auto store = [&](uint32_t r, uint64_t at) {
        return Known(r, false) ? TryWriteMem(scale, at, cpu.ReadGR(r, false)) : StoreUnknown(scale, at);
    };
    if (!store(rt, address) || !store(rt2, address + scale)) return SoftRefuse();
    if (mode != -1) cpu.WriteGR(rn, true, next);
}

void A64Sim::stp32(int64_t imm7, int mode) { StorePairGeneral(imm7, mode, 4); }
void A64Sim::ldp32(int64_t imm7, int mode) { LoadPairGeneral(imm7, mode, 4, false); }
void A64Sim::ldpsw(int64_t imm7, int mode) { LoadPairGeneral(imm7, mode, 4, true); }
void A64Sim::stp64(int64_t imm7, int mode) { StorePairGeneral(imm7, mode, 8); }
void A64Sim::ldp64(int64_t imm7, int mode) { LoadPairGeneral(imm7, mode, 8, false); }

// SIMD&FP pairs; SP as the base moves before the accesses, as for the
// general pairs, so that saved callee registers count in the frame.
void A64Sim::PairFP(int64_t imm7, int mode, uint32_t scale, bool load) {
    const uint32_t w = curInsn;
    const uint32_t rt = Bits(w, 4, 0), rt2 = Bits(w, 14, 10), rn = Bits(w, 9, 5);
    if (!Known(rn, true)) return SoftRefuse();
    const uint64_t base = cpu.ReadGR(rn, true);
    if (load && rt == rt2) Refuse();
    const uint64_t next = base + static_cast<uint64_t>(imm7) * scale;
    if (rn == 31 && mode != -1) cpu.WriteGR(31, true, next);
    const uint64_t address = mode == 0 ? base : next;
    const uint32_t index = (scale == 4 ? 8 : scale == 8 ? 12 : 2) + (load ? 1 : 0);
    TransferFP(index, address, rt, false);
    if (m_refused) return;
    TransferFP(index, address + scale, rt2, false);
    if (m_refused) return;
    if (mode != -1) cpu.WriteGR(rn, true, next);
}

void A64Sim::fstps(int64_t imm7, int mode) { PairFP(imm7, mode, 4, false); }
void A64Sim::fldps(int64_t imm7, int mode) { PairFP(imm7, mode, 4, true); }
void A64Sim::fstpd(int64_t imm7, int mode) { PairFP(imm7, mode, 8, false); }
void A64Sim::fldpd(int64_t imm7, int mode) { PairFP(imm7, mode, 8, true); }
void A64Sim::fstpq(int64_t imm7, int mode) { PairFP(imm7, mode, 16, false); }
void A64Sim::fldpq(int64_t imm7, int mode) { PairFP(imm7, mode, 16, true); }

void A64Sim::de_LoadStorePairFP() {
    const uint32_t w = curInsn;
    const uint32_t opc = Bits(w, 31, 30), modeBits = Bits(w, 24, 23);
    const bool load = w & (1u << 22);
    if (modeBits == 0 || opc == 3) Refuse();
    const int mode = modeBits == 1 ? 0 : (modeBits == 2 ? -1 : 1);
    const int64_t imm7 = static_cast<int64_t>(SignExtend(Bits(w, 21, 15), 7));
    switch (opc) {
    case 0: if (load) fldps(imm7, mode); else fstps(imm7, mode); return;
    case 1: if (load) fldpd(imm7, mode); else fstpd(imm7, mode); return;
    default: if (load) fldpq(imm7, mode); else fstpq(imm7, mode); return;
    }
}

// ---- structures ----

void A64Sim::ElemLoad(uint32_t reg, uint32_t lane, uint32_t esize, uint64_t address) {
    reg &= 31;
    switch (esize) {
    case 1: cpu.SetVecU8(reg, lane, static_cast<uint8_t>(ReadMem8(address))); return;
    case 2: cpu.SetVecU16(reg, lane, static_cast<uint16_t>(ReadMem16(address))); return;
    case 4: cpu.SetVecU32(reg, lane, static_cast<uint32_t>(ReadMem32(address))); return;
    default: cpu.SetVecU64(reg, lane, ReadMem64(address)); return;
    }
}

void A64Sim::ElemStore(uint32_t reg, uint32_t lane, uint32_t esize, uint64_t address) {
    reg &= 31;
    switch (esize) {
    case 1: WriteMem8(address, cpu.GetVecU8(reg, lane)); return;
    case 2: WriteMem16(address, cpu.GetVecU16(reg, lane)); return;
    case 4: WriteMem32(address, cpu.GetVecU32(reg, lane)); return;
    default: WriteMem64(address, cpu.GetVecU64(reg, lane)); return;
    }
}

void A64Sim::ld1_multiple(uint64_t address, uint32_t count) {
    const uint32_t w = curInsn;
    const uint32_t esize = 1u << Bits(w, 11, 10), rt = Bits(w, 4, 0);
    const uint32_t lanes = ((w & (1u << 30)) ? 16 : 8) / esize;
    for (uint32_t i = 0; i < count * lanes; ++i) ElemLoad(rt + i / lanes, i % lanes, esize, address + i * esize);
}

void A64Sim::st1_multiple(uint64_t address, uint32_t count) {
    const uint32_t w = curInsn;
    const uint32_t esize = 1u << Bits(w, 11, 10), rt = Bits(w, 4, 0);
    const uint32_t lanes = ((w & (1u << 30)) ? 16 : 8) / esize;
    for (uint32_t i = 0; i < count * lanes; ++i) ElemStore(rt + i / lanes, i % lanes, esize, address + i * esize);
}

void A64Sim::st1_one(uint64_t address) { st1_multiple(address, 1); }

namespace {
// Element size and lane of a single-structure form; refuses the reserved ones.
void SingleLane(uint32_t w, uint32_t& esize, uint32_t& lane) {
    const uint32_t q = Bits(w, 30, 30), s = Bits(w, 12, 12), size = Bits(w, 11, 10);
    switch (Bits(w, 15, 14)) {
    case 0: esize = 1; lane = (q << 3) | (s << 2) | size; return;
    case 1:
        if (size & 1) Refuse();
        esize = 2;
        lane = (q << 2) | (s << 1) | (size >> 1);
        return;
    case 2:
        if (size & 2) Refuse();
        if (!(size & 1)) {
            esize = 4;
            lane = (q << 1) | s;
        } else {
            if (s) Refuse();
            esize = 8;
            lane = q;
        }
        return;
    default: Refuse();
    }
}
}  // namespace

void A64Sim::ld_single(uint64_t address) {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 24) != 0x0D || !(w & (1u << 22))) Refuse();
    const uint32_t selem = (Bits(w, 13, 13) * 2 + Bits(w, 21, 21)) + 1, rt = Bits(w, 4, 0);
    uint32_t esize, lane;
    SingleLane(w, esize, lane);
    for (uint32_t j = 0; j < selem; ++j) ElemLoad(rt + j, lane, esize, address + j * esize);
}

void A64Sim::st_single(uint64_t address) {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 24) != 0x0D || (w & (1u << 22))) Refuse();
    const uint32_t selem = (Bits(w, 13, 13) * 2 + Bits(w, 21, 21)) + 1, rt = Bits(w, 4, 0);
    uint32_t esize, lane;
    SingleLane(w, esize, lane);
    for (uint32_t j = 0; j < selem; ++j) ElemStore(rt + j, lane, esize, address + j * esize);
}

void A64Sim::ld_replicate(uint64_t address) {
    const uint32_t w = curInsn;
    if (Bits(w, 29, 24) != 0x0D || !(w & (1u << 22)) || Bits(w, 15, 14) != 3 || (w & (1u << 12))) Refuse();
    const uint32_t selem = (Bits(w, 13, 13) * 2 + Bits(w, 21, 21)) + 1, rt = Bits(w, 4, 0);
    const uint32_t esize = 1u << Bits(w, 11, 10);
    const uint32_t lanes = ((w & (1u << 30)) ? 16 : 8) / esize;
    for (uint32_t j = 0; j < selem; ++j) {
        const uint32_t reg = (rt + j) & 31;
        uint64_t v;
        switch (esize) {
        case 1: v = ReadMem8(address + j * esize); break;
        case 2: v = ReadMem16(address + j * esize); break;
        case 4: v = ReadMem32(address + j * esize); break;
        default: v = ReadMem64(address + j * esize); break;
        }
        for (uint32_t l = 0; l < lanes; ++l) {
            switch (esize) {
            case 1: cpu.SetVecU8(reg, l, static_cast<uint8_t>(v)); break;
            case 2: cpu.SetVecU16(reg, l, static_cast<uint16_t>(v)); break;
            case 4: cpu.SetVecU32(reg, l, static_cast<uint32_t>(v)); break;
            default: cpu.SetVecU64(reg, l, v); break;
            }
        }
    }
}

void A64Sim::de_LoadStoreStructures() {
    const uint32_t w = curInsn;
    if ((w >> 31) || Bits(w, 29, 25) != 0x06) Refuse();
    const uint32_t rn = Bits(w, 9, 5), rm = Bits(w, 20, 16), opcode = Bits(w, 15, 12);
    const bool single = w & (1u << 24), post = w & (1u << 23), load = w & (1u << 22), r = w & (1u << 21);
    const bool q = w & (1u << 30);
    const uint32_t size = Bits(w, 11, 10);
    const uint64_t base = cpu.ReadGR(rn, true);
    if (!single && r) Refuse();
    if (post) {
        uint64_t offset = 0;
        if (rm != 31) {
            offset = cpu.ReadGR(rm, false);
        } else if (!single) {
            switch (opcode) {
            case 0: case 2: offset = 32; break;
            case 4: case 6: offset = 24; break;
            case 7: offset = 8; break;
            case 8: case 10: offset = 16; break;
            default: Refuse();
            }
            if (q) offset *= 2;
        } else if (opcode == 12 || opcode == 14) {
            offset = static_cast<uint64_t>((r ? 1 : 0) + (opcode == 12 ? 1 : 3)) << size;
        } else if (opcode == 13 || opcode == 15) {
            Refuse();
        } else {
            const uint64_t selem = (Bits(w, 13, 13) * 2 + (r ? 1 : 0)) + 1;
            switch (Bits(w, 15, 14)) {
            case 0: offset = selem; break;
            case 1: offset = 2 * selem; break;
            case 2: offset = (w & (1u << 10)) ? 8 * selem : 4 * selem; break;
            default: Refuse();
            }
        }
        // Written first: a failed element access keeps the new base.
        cpu.WriteGR(rn, true, base + offset);
    } else if (rm != 0) {
        Refuse();
    }
    if (!single) {
        if (load) {
            switch (opcode) {
            case 0: case 2: ld1_multiple(base, 4); return;
            case 4: case 6: ld1_multiple(base, 3); return;
            case 7: ld1_multiple(base, 1); return;
            case 8: case 10: ld1_multiple(base, 2); return;
            default: Refuse();
            }
        }
        switch (opcode) {
        case 0: case 2: st1_multiple(base, 4); return;
        case 4: case 6: st1_multiple(base, 3); return;
        case 7: st1_one(base); return;
        case 8: case 10: st1_multiple(base, 2); return;
        default: Refuse();
        }
    }
    if (load) {
        if (opcode <= 11) {
            ld_single(base);
            return;
        }
        if (opcode == 12 || opcode == 14) {
            ld_replicate(base);
            return;
        }
        Refuse();
    }
    if (opcode <= 11) {
        st_single(base);
        return;
    }
    Refuse();
}
