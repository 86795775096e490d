// Simulator state, program status, register banks and the routines every
// instruction group shares.
#include <cstdio>

#include "mpu_arm/mpu_arm.h"
#include "mpu_memory.h"

namespace {

constexpr std::array<uint32_t, 4096> MakeRotImm() {
    std::array<uint32_t, 4096> t{};
    for (uint32_t i = 0; i < 4096; ++i) {
        const uint32_t v = i & 0xFF, r = 2 * (i >> 8);
        t[i] = r == 0 ? v : (v >> r) | (v << (32 - r));
    }
    return t;
}

constexpr std::array<uint8_t, 256> MakeRegListBytes() {
    std::array<uint8_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t n = 0;
        for (uint32_t b = i; b; b >>= 1) n += b & 1;
        t[i] = static_cast<uint8_t>(4 * n);
    }
    return t;
}

constexpr std::array<uint8_t, 32> MakeModeToBank() {
    std::array<uint8_t, 32> t{};
    for (auto& b : t) b = 6;
    t[0x00] = t[0x10] = t[0x1F] = 0;
    t[0x01] = t[0x11] = 1;
    t[0x02] = t[0x12] = 2;
    t[0x03] = t[0x13] = 3;
    t[0x17] = 4;
    t[0x1B] = 5;
    return t;
}

uint32_t BankOf(uint32_t mode) { return mode >= 32 ? 6 : g_ModeToBank[mode]; }

}  // namespace

// Constant-initialised: several analysers may read them at once.
constinit const std::array<uint32_t, 4096> g_RotImm = MakeRotImm();
constinit const std::array<uint8_t, 256> g_RegListBytes = MakeRegListBytes();
constinit const std::array<uint8_t, 32> g_ModeToBank = MakeModeToBank();

Mpu_ARM::Mpu_ARM(MpuReader* reader)
    : Mpu(reader), m_regs(std::make_unique<Regs32>(16)), m_bankedRegs(std::make_unique<Regs32>(112)) {
    Mpu::m_regs = m_regs.get();
    m_cpuName = "ARM";
    m_regCount = 16;
    m_regBytes = 4;
    m_bBigEndian = m_dataBigEndian;
    ResetSimState();
    InitAnalysis();
}

Mpu_ARM::~Mpu_ARM() { Mpu::m_regs = nullptr; }

void Mpu_ARM::ResetSimState() {
    m_regs->ResetAll();
    m_refAdr = 0;
    m_uCpsr = 0;
    m_nFlagN = m_nFlagZ = m_nFlagC = m_nFlagV = 0;
    m_nIntMask = m_nFlagQ = m_nThumb = 0;
    m_nBank = m_nMode = 0;
    m_pcLoaded = 0;
}

uint32_t Mpu_ARM::GetCpsr() const {
    return (m_nFlagN << 31) | (m_nFlagZ << 30) | (m_nFlagC << 29) | (m_nFlagV << 28) | (m_nFlagQ << 27) |
           (m_nIntMask << 6) | (m_nThumb << 5) | m_nMode | m_uCpsr;
}

uint32_t Mpu_ARM::GetSpsr(uint32_t mode) const {
    const uint32_t bank = g_ModeToBank[mode & 0x1F];
    return bank >= 1 && bank <= 5 ? m_uSpsr[bank] : GetCpsr();
}

void Mpu_ARM::CpsrWritten() {
    uint32_t w = m_uCpsr;
    if (m_bProg32 == 0) w &= 0xF80000C3u;
    const uint32_t oldMode = m_nMode, newMode = w & 0x1F;
    if (oldMode != newMode) m_nMode = SwitchBank(oldMode, newMode);
    m_nIntMask = (w >> 6) & 3;
    m_nFlagN = (w >> 31) & 1;
    m_nFlagZ = (w >> 30) & 1;
    m_nFlagC = (w >> 29) & 1;
    m_nFlagV = (w >> 28) & 1;
    m_nFlagQ = (w >> 27) & 1;
    m_nThumb = (w >> 5) & 1;
    m_uCpsr = w & 0x07FFFF00u;

    const bool old26 = oldMode <= 3, new26 = newMode <= 3;
    auto combined = [&] {
        const uint32_t i = (m_nIntMask >> 1) & 1, f = m_nIntMask & 1;
        return (R(15) & 0x03FFFFFFu) | m_nMode | (m_nFlagN << 31) | (m_nFlagZ << 30) | (m_nFlagC << 29) |
               (m_nFlagV << 28) | ((i | m_nFlagQ) << 27) | (f << 26);
    };
    if (!old26 && new26) {
        m_bModeWidthChanged = 1;
        m_regs->Set(15, combined());
    } else if (old26 && new26) {
        m_regs->Set(15, combined());
    } else if (old26 && !new26) {
        m_bModeWidthChanged = 1;
        m_regs->Set(15, R(15) & 0x03FFFFFFu);
    }
}

uint32_t Mpu_ARM::SwitchBank(uint32_t oldMode, uint32_t newMode) {
    const uint32_t oldBank = BankOf(oldMode), newBank = BankOf(newMode);
    m_nBank = newBank;
    if (oldBank == newBank) return newMode;
    Regs32& b = *m_bankedRegs;
    Regs32& r = *m_regs;
    const int32_t ob = static_cast<int32_t>(oldBank) * 16, nb = static_cast<int32_t>(newBank) * 16;
    if (oldBank == 1) {
        for (int32_t i = 8; i <= 14; ++i) b.Set(16 + i, r.Value(i));
    } else if (oldBank == 6) {
        for (int32_t i = 8; i <= 14; ++i) b.Set(96 + i, 0);
    } else {
        if (newBank == 1)
            for (int32_t i = 8; i <= 12; ++i) b.Set(i, r.Value(i));
        b.Set(ob + 13, r.Value(13));
        b.Set(ob + 14, r.Value(14));
    }
    if (newBank == 1) {
        for (int32_t i = 8; i <= 14; ++i) r.Set(i, b.Value(16 + i));
    } else if (newBank == 6) {
        for (int32_t i = 8; i <= 14; ++i) r.Set(i, 0);
    } else {
        if (oldBank == 1)
            for (int32_t i = 8; i <= 12; ++i) r.Set(i, b.Value(i));
        r.Set(13, b.Value(nb + 13));
        r.Set(14, b.Value(nb + 14));
    }
    return newMode;
}

void Mpu_ARM::WritePcRestoreCpsr(uint32_t value) {
    if (m_nBank >= 1 && m_nBank <= 5) {
        m_uCpsr = m_uSpsr[m_nBank];
        CpsrWritten();
    }
    m_regs->Set(15, m_nThumb ? value & ~1u : value & ~3u);
}

void Mpu_ARM::RestoreStatusFromSpsr() {
    m_uCpsr = GetSpsr(m_nMode);
    CpsrWritten();
}

void Mpu_ARM::SetResult(int32_t n, uint32_t value) {
    m_regs->Set(n, value);
    if (Known(n)) {
        m_refAdr = value;
        m_refKind = 3;
    }
}

void Mpu_ARM::SetNZ(uint32_t v) {
    m_nFlagN = v >> 31;
    m_nFlagZ = v == 0 ? 1 : 0;
}

void Mpu_ARM::SetCarryAdd(uint32_t a, uint32_t b, uint32_t r) {
    const uint32_t a31 = a >> 31, b31 = b >> 31, r31 = r >> 31;
    m_nFlagC = ((a31 & b31) | (a31 & (r31 ^ 1)) | (b31 & (r31 ^ 1))) ? 1 : 0;
}

uint32_t Mpu_ARM::OverflowAdd(uint32_t a, uint32_t b, uint32_t r) { return ((~(a ^ b) & (a ^ r)) >> 31) & 1; }

void Mpu_ARM::SetCarrySub(uint32_t a, uint32_t b, uint32_t r) {
    const uint32_t a31 = a >> 31, b31 = b >> 31, r31 = r >> 31;
    m_nFlagC = ((a31 & ((b31 ^ 1) | (r31 ^ 1))) | ((b31 ^ 1) & (r31 ^ 1))) ? 1 : 0;
}

uint32_t Mpu_ARM::OverflowSub(uint32_t a, uint32_t b, uint32_t r) { return (((a ^ b) & (a ^ r)) >> 31) & 1; }

void Mpu_ARM::WritePc(uint32_t v) { m_regs->Set(15, m_nThumb ? v & ~1u : v & ~3u); }

void Mpu_ARM::WritePcExchange(uint32_t v) {
    m_nThumb = v & 1;
    m_regs->Set(15, m_nThumb ? v & ~1u : v & ~3u);
}

void Mpu_ARM::WritePcFromLoad(uint32_t v) {
    WritePcExchange(v);
    if (m_isVeneer) m_pcLoaded = 1;
}

int Mpu_ARM::WriteWordRecorded(uint32_t address, uint32_t value, int) {
    const uint32_t a = address & ~3u;
    const int rc = Write32(a, value);
    if (rc == 0) {
        m_memAdr = a;
        m_memAccess = 16;
    }
    return rc;
}

bool Mpu_ARM::ConditionPassed(uint32_t cond) const {
    const bool n = m_nFlagN, z = m_nFlagZ, c = m_nFlagC, v = m_nFlagV;
    switch (cond & 15) {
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
        case 14: return true;
        default: return false;
    }
}

// The stack the analysis places is not among the images these search.
int Mpu_ARM::Read8(uint32_t a, uint8_t& v) const {
    v = 0;
    if (HoldsUnknown(a, 1)) {
        m_guessAdr = a;
        m_guessAccess = 15;
        return -2157;
    }
    return m_pMemory ? m_pMemory->Read8(a, v, MPU_ACCESS_ANY) : -2157;
}
int Mpu_ARM::Read16(uint32_t a, uint16_t& v) const {
    v = 0;
    if (HoldsUnknown(a, 2)) {
        m_guessAdr = a;
        m_guessAccess = 15;
        return -2157;
    }
    return m_pMemory ? m_pMemory->Read16(a, v, MPU_ACCESS_ANY) : -2157;
}
int Mpu_ARM::Read32(uint32_t a, uint32_t& v) const {
    v = 0;
    if (HoldsUnknown(a, 4)) {
        m_guessAdr = a;
        m_guessAccess = 15;
        return -2157;
    }
    return m_pMemory ? m_pMemory->Read32(a, v, MPU_ACCESS_ANY) : -2157;
}

namespace {
template <class Unknown, class Write>
int WriteKnown(Unknown& unknown, uint32_t a, uint32_t bytes, Write write) {
    const int rc = write();
    if (rc == 0) unknown.Drop(a, bytes);
    return rc;
}
}  // namespace

int Mpu_ARM::Write8(uint32_t a, uint8_t v) {
    if (!m_pMemory) return -2158;
    return WriteKnown(m_unknownBytes, a, 1, [&] { return m_pMemory->Write8(a, v, MPU_ACCESS_ANY); });
}
int Mpu_ARM::Write16(uint32_t a, uint16_t v) {
    if (!m_pMemory) return -2158;
    return WriteKnown(m_unknownBytes, a, 2, [&] { return m_pMemory->Write16(a, v, MPU_ACCESS_ANY); });
}
int Mpu_ARM::Write32(uint32_t a, uint32_t v) {
    if (!m_pMemory) return -2158;
    return WriteKnown(m_unknownBytes, a, 4, [&] { return m_pMemory->Write32(a, v, MPU_ACCESS_ANY); });
}

bool Mpu_ARM::HoldsUnknown(uint32_t a, uint32_t bytes) const { return m_unknownBytes.Holds(a, bytes); }

bool Mpu_ARM::StoreUnknown(uint32_t a, uint32_t bytes) {
    if (!m_pMemory || !m_pMemory->IsWritableAddr(a) || !m_pMemory->IsWritableAddr(a + bytes - 1)) return false;
    m_unknownBytes.Add(a, bytes);
    return true;
}

bool Mpu_ARM::BaseOf(int32_t rn, uint32_t& base) const {
    if (Known(rn)) {
        base = R(rn);
        return true;
    }
    return m_regs->Base(rn, base);
}
