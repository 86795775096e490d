#include "mpu_aarch64/mpu_aarch64_cpu.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "mpu.h"
#include "mpu_aarch64/mpu_aarch64_fields.h"

bool A64TraceOn() { return (G_trace & 0x200) != 0; }

Regs64::Regs64(int32_t count) : m_count(count > 0 ? count : 0), m_cells(new A64Cell<uint64_t>[m_count > 0 ? m_count : 1]) {}
Regs64::~Regs64() { delete[] m_cells; }

void Regs64::ResetAll() {
    for (int32_t i = 0; i < m_count; ++i) m_cells[i].Reset();
}
void Regs64::ResetArgs() {
    for (int32_t i = 0; i < 4 && i < m_count; ++i) m_cells[i].Reset();
}
void Regs64::Set(int32_t n, uint64_t v) { if (In(n)) m_cells[n].Set(v); }
void Regs64::Add(int32_t n, uint64_t v) { if (In(n)) m_cells[n].Add(v); }
void Regs64::And(int32_t n, uint64_t v) { if (In(n)) m_cells[n].And(v); }
void Regs64::Sub(int32_t n, uint64_t v) { if (In(n)) m_cells[n].Sub(v); }
void Regs64::Or(int32_t n, uint64_t v) { if (In(n)) m_cells[n].Or(v); }
void Regs64::Forget(int32_t n) { if (In(n)) m_cells[n].Reset(); }
void Regs64::Mul(int32_t d, int32_t a, int32_t b) {
    if (!In(d) || !In(a) || !In(b)) return;
    if (m_cells[a].State() && m_cells[b].State()) m_cells[d].Set(m_cells[b].Value() * m_cells[a].Value());
}
uint32_t Regs64::HasValue(int32_t n) const { return In(n) ? m_cells[n].State() : 0; }
uint64_t Regs64::Value(int32_t n) const { return In(n) ? m_cells[n].Value() : ~0ULL; }

const char* NzcvName(uint32_t f) {
    static const char* const kNames[16] = {"----", "---V", "--C-", "--CV", "-Z--", "-Z-V", "-ZC-", "-ZCV",
                                           "N---", "N--V", "N-C-", "N-CV", "NZ--", "NZ-V", "NZC-", "NZCV"};
    return kNames[f & 0xF];
}

A64CpuState::A64CpuState() : pc(kEndMarker), nextPc(kEndMarker), regs(33) {}

void A64CpuState::Reset(uint64_t sp) {
    pc = nextPc = kEndMarker;
    nzcv = fpsr = fpcr = 0;
    std::memset(v, 0, sizeof(v));
    tpidr = 0;
    regs.ResetAll();
    WriteGR(31, true, sp);
}

using a64sim::Refuse;

uint64_t A64CpuState::ReadGR(uint32_t n, bool spAllowed) const {
    n &= 31;
    if (n == 31 && !spAllowed) return 0;
    if (!regs.HasValue(static_cast<int32_t>(n))) Refuse();
    return regs.Value(static_cast<int32_t>(n));
}
uint32_t A64CpuState::ReadGRSignedHalf(uint32_t n, bool spAllowed) const {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(ReadGR(n, spAllowed) & 0xFFFF)));
}
uint32_t A64CpuState::ReadGRSignedByte(uint32_t n, bool spAllowed) const {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(ReadGR(n, spAllowed) & 0xFF)));
}
uint32_t A64CpuState::ReadGRHalf(uint32_t n, bool spAllowed) const { return ReadGR(n, spAllowed) & 0xFFFF; }
uint32_t A64CpuState::ReadGRByte(uint32_t n, bool spAllowed) const { return ReadGR(n, spAllowed) & 0xFF; }

void A64CpuState::WriteGR(uint32_t n, bool spAllowed, uint64_t value) {
    n &= 31;
    if (n == 31 && !spAllowed) {
        if (A64TraceOn()) std::printf("GR[31] NOT CHANGED!\n");
        return;
    }
    const int32_t c = static_cast<int32_t>(n);
    if (A64TraceOn() && regs.HasValue(c) && regs.Value(c) != value)
        std::printf("GR[%2d] changes from %llx to %16llx", c, static_cast<unsigned long long>(regs.Value(c)),
                    static_cast<unsigned long long>(value));
    regs.Set(c, value);
}

void A64CpuState::WriteGRLoad(uint32_t n, bool spAllowed, uint64_t value) {
    n &= 31;
    if (n == 31 && !spAllowed) {
        if (A64TraceOn()) std::printf("GR[31] NOT CHANGED!");
        return;
    }
    const int32_t c = static_cast<int32_t>(n);
    if (A64TraceOn() && regs.HasValue(c) && regs.Value(c) != value)
        std::printf("GR[%2d] changes from %16llx to %16llx", c, static_cast<unsigned long long>(regs.Value(c)),
                    static_cast<unsigned long long>(value));
    regs.Set(c, value);
}

void A64CpuState::WriteGR32(uint32_t n, bool spAllowed, uint64_t value) {
    n &= 31;
    if (n == 31 && !spAllowed) {
        if (A64TraceOn()) std::printf("GR[31] NOT CHANGED!");
        return;
    }
    const int32_t c = static_cast<int32_t>(n);
    const uint32_t low = static_cast<uint32_t>(value);
    if (A64TraceOn() && regs.HasValue(c) && static_cast<uint32_t>(regs.Value(c)) != low)
        std::printf("GR[%2d] changes from %8x to %8x", c, static_cast<uint32_t>(regs.Value(c)), low);
    regs.Set(c, low);
}

void A64CpuState::SetLRFromNextPC() {
    if (A64TraceOn() && regs.HasValue(30) && regs.Value(30) != nextPc)
        std::printf("LR changes from %16llx to %16llx", static_cast<unsigned long long>(regs.Value(30)),
                    static_cast<unsigned long long>(nextPc));
    regs.Set(30, nextPc);
}

void A64CpuState::SetNextPC(uint64_t a) {
    if (A64TraceOn() && a != nextPc + 4)
        std::printf("NextPC changes from %16llx to %16llx", static_cast<unsigned long long>(nextPc),
                    static_cast<unsigned long long>(a));
    nextPc = a;
}

void A64CpuState::SetNextPCForStep(uint64_t a) {
    if (A64TraceOn() && a != nextPc)
        std::printf("NextPC changes from %16llx to %16llx", static_cast<unsigned long long>(nextPc),
                    static_cast<unsigned long long>(a));
    nextPc = a;
}

void A64CpuState::SetNextPCRelative(uint64_t offset) {
    const uint64_t a = pc + offset;
    if (A64TraceOn() && a != nextPc + 4)
        std::printf("NextPC changes from %16llx to %16llx", static_cast<unsigned long long>(nextPc),
                    static_cast<unsigned long long>(a));
    nextPc = a;
}

void A64CpuState::CommitPC() {
    pc = nextPc;
    regs.Set(32, 0);
}

void A64CpuState::SetNZCV(uint32_t f) {
    if (A64TraceOn()) {
        if (f == nzcv)
            std::printf("CPSR stays at %s", NzcvName(nzcv));
        else
            std::printf("CPSR changes from %s to %s", NzcvName(nzcv), NzcvName(f));
    }
    nzcv = f & 0xF;
}

void A64CpuState::SetFPCR(uint32_t value) {
    if (A64TraceOn() && value != fpcr) std::printf("FPCR changes from %x to %x", fpcr, value);
    fpcr = value;
}

void A64CpuState::SetFPSR(uint32_t value) {
    if (A64TraceOn() && value != fpsr) std::printf("FPSR changes from %x to %x", fpsr, value);
    fpsr = value & 0x9F;
}

void A64CpuState::UpdateFPSR(uint32_t mask, uint32_t bits) {
    const uint32_t m = mask & 0x9F;
    const uint32_t next = (bits & m) | (fpsr & ~m);
    if (A64TraceOn() && next != fpsr) std::printf("FPSR changes from %x to %x", fpsr, next);
    fpsr = next;
}

double A64CpuState::GetFRDouble(uint32_t n) const {
    double d;
    std::memcpy(&d, v[n & 31], 8);
    return d;
}
float A64CpuState::GetFRFloat(uint32_t n) const {
    float f;
    std::memcpy(&f, v[n & 31], 4);
    return f;
}
float A64CpuState::GetFRHalfAsFloat(uint32_t n) const {
    uint16_t h;
    std::memcpy(&h, v[n & 31], 2);
    const uint32_t bits = static_cast<uint32_t>(h) << 16;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
void A64CpuState::GetFRQuad(uint32_t n, uint64_t out[2]) const { std::memcpy(out, v[n & 31], 16); }

namespace {
// A zero changing its sign counts as a change here.
bool SameFloat(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }
}  // namespace

void A64CpuState::SetFRDouble(uint32_t n, double d) {
    const double old = GetFRDouble(n);
    if (A64TraceOn() && !SameFloat(old, d)) {
        unsigned long long bits;
        std::memcpy(&bits, &d, 8);
        std::printf("FR[%d].d changes from %f to %f [hex: %0llx]", n, old, d, bits);
    }
    std::memcpy(v[n & 31], &d, 8);
}
void A64CpuState::SetFRFloat(uint32_t n, float f) {
    const float old = GetFRFloat(n);
    if (A64TraceOn() && !SameFloat(old, f)) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        std::printf("FR[%d].s changes from %f to %f [hex: %0llx]", n, static_cast<double>(old), static_cast<double>(f),
                    static_cast<unsigned long long>(bits));
    }
    std::memcpy(v[n & 31], &f, 4);
}
void A64CpuState::SetFRHalfFromFloat(uint32_t n, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const uint16_t h = static_cast<uint16_t>(bits >> 16);
    std::memcpy(v[n & 31], &h, 2);
    v[n & 31][2] = v[n & 31][3] = 0;
}
void A64CpuState::SetFRQuad(uint32_t n, const uint64_t q[2]) {
    uint64_t old[2];
    GetFRQuad(n, old);
    if (A64TraceOn() && (old[0] != q[0] || old[1] != q[1]))
        std::printf("FR[%d].q changes from [%0llx %0llx] to [%0llx %0llx] ", n, static_cast<unsigned long long>(old[0]),
                    static_cast<unsigned long long>(old[1]), static_cast<unsigned long long>(q[0]),
                    static_cast<unsigned long long>(q[1]));
    std::memcpy(v[n & 31], q, 16);
}

template <typename T>
T A64CpuState::GetElem(uint32_t n, uint32_t i, uint32_t limit) const {
    if (i >= limit) Refuse();
    T value;
    std::memcpy(&value, v[n & 31] + i * sizeof(T), sizeof(T));
    return value;
}

template <typename T>
bool A64CpuState::PutElem(uint32_t n, uint32_t i, uint32_t limit, T value, T& old) {
    if (i >= limit) {
        if (A64TraceOn()) std::printf("Internal error: invalid element number: %d ", static_cast<int>(i));
        Refuse();
    }
    std::memcpy(&old, v[n & 31] + i * sizeof(T), sizeof(T));
    std::memcpy(v[n & 31] + i * sizeof(T), &value, sizeof(T));
    return true;
}

double A64CpuState::GetVecDouble(uint32_t n, uint32_t i) const { return GetElem<double>(n, i, 2); }
float A64CpuState::GetVecFloat(uint32_t n, uint32_t i) const { return GetElem<float>(n, i, 4); }
uint16_t A64CpuState::GetVecU16(uint32_t n, uint32_t i) const { return GetElem<uint16_t>(n, i, 8); }
uint32_t A64CpuState::GetVecU32(uint32_t n, uint32_t i) const { return GetElem<uint32_t>(n, i, 4); }
uint64_t A64CpuState::GetVecU64(uint32_t n, uint32_t i) const { return GetElem<uint64_t>(n, i, 2); }
uint8_t A64CpuState::GetVecU8(uint32_t n, uint32_t i) const { return GetElem<uint8_t>(n, i, 16); }

namespace {
bool FloatChanged(double a, double b) { return std::isunordered(a, b) || a != b; }
}  // namespace

void A64CpuState::SetVecDouble(uint32_t n, uint32_t i, double value) {
    double old;
    PutElem(n, i, 2, value, old);
    if (A64TraceOn() && FloatChanged(old, value))
        std::printf("VR[%2d].D [%d] changes from %f to %f\n", n, i, old, value);
}
void A64CpuState::SetVecFloat(uint32_t n, uint32_t i, float value) {
    float old;
    PutElem(n, i, 4, value, old);
    if (A64TraceOn() && FloatChanged(old, value))
        std::printf("VR[%2d].S [%d] changes from %f to %f\n", n, i, static_cast<double>(old), static_cast<double>(value));
}
void A64CpuState::SetVecS16(uint32_t n, uint32_t i, uint16_t value) {
    uint16_t old;
    PutElem(n, i, 8, value, old);
    if (A64TraceOn() && old != value)
        std::printf("VR[%2d].H [%d] changes from %4x to %4x\n", n, i,
                    static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(old))), value);
}
void A64CpuState::SetVecS32(uint32_t n, uint32_t i, uint32_t value) {
    uint32_t old;
    PutElem(n, i, 4, value, old);
    if (A64TraceOn() && old != value) std::printf("VR[%2d].W [%d] changes from %8x to %8x\n", n, i, old, value);
}
void A64CpuState::SetVecS64(uint32_t n, uint32_t i, uint64_t value) {
    uint64_t old;
    PutElem(n, i, 2, value, old);
    if (A64TraceOn() && old != value)
        std::printf("VR[%2d].V [%d] changes from %16llx to %16llx\n", n, i, static_cast<unsigned long long>(old),
                    static_cast<unsigned long long>(value));
}
void A64CpuState::SetVecS8(uint32_t n, uint32_t i, uint8_t value) {
    uint8_t old;
    PutElem(n, i, 16, value, old);
    if (A64TraceOn() && old != value)
        std::printf("VR[%2d].B [%d] changes from %x to %x\n", n, i,
                    static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(old))), value);
}
void A64CpuState::SetVecU16(uint32_t n, uint32_t i, uint16_t value) {
    uint16_t old;
    PutElem(n, i, 8, value, old);
    if (A64TraceOn() && old != value) std::printf("VR[%2d].h [%d] changes from %4x to %4x\n", n, i, old, value);
}
void A64CpuState::SetVecU32(uint32_t n, uint32_t i, uint32_t value) {
    uint32_t old;
    PutElem(n, i, 4, value, old);
    if (A64TraceOn() && old != value) std::printf("VR[%2d].w [%d] changes from %8x to %8x\n", n, i, old, value);
}
void A64CpuState::SetVecU64(uint32_t n, uint32_t i, uint64_t value) {
    uint64_t old;
    PutElem(n, i, 2, value, old);
    if (A64TraceOn() && old != value)
        std::printf("VR[%2d].v [%d] changes from %16llx to %16llx\n", n, i, static_cast<unsigned long long>(old),
                    static_cast<unsigned long long>(value));
}
void A64CpuState::SetVecU8(uint32_t n, uint32_t i, uint8_t value) {
    uint8_t old;
    PutElem(n, i, 16, value, old);
    if (A64TraceOn() && old != value) std::printf("VR[%2d].b [%d] changes from %x to %x\n", n, i, old, value);
}
