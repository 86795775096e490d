// Simulated AArch64 CPU state: general registers that may hold no value,
// program counters, flags, floating-point control words and vector registers.
#pragma once

#include <cstdint>

// The simulator's only exception: the word is unsupported, an operand has
// no value or an element number is out of range. Always thrown with 10.
enum InstKind_aarch64 : uint32_t { A64_UNSUPPORTED = 10 };

// One value cell: a state (0 no value, 1 value) and a 64-bit value. Its own
// name: the reader base's regent is another template, and one name for both
// would give the program two definitions of one class.
template <typename T>
class A64Cell {
public:
    virtual ~A64Cell() = default;
    virtual void Reset() { m_state = 0; m_value = 0; }
    virtual void Set(T v) { m_state = 1; m_value = v; }
    virtual void Add(T v) { if (m_state) m_value += v; }
    virtual void And(T v) { if (m_state) m_value &= v; }
    virtual void Sub(T v) { if (m_state) m_value -= v; }
    virtual void Or(T v) { if (m_state) m_value |= v; }
    virtual uint32_t State() const { return m_state; }
    virtual T Value() const { return m_value; }

private:
    uint32_t m_state = 0;
    T m_value = 0;
};

class Regs64 {
public:
    explicit Regs64(int32_t count = 33);
    virtual ~Regs64();
    Regs64(const Regs64&) = delete;
    Regs64& operator=(const Regs64&) = delete;

    virtual void ResetAll();
    virtual void SetParam(uint32_t n) { m_param = n; }
    virtual void ResetArgs();
    virtual void Set(int32_t n, uint64_t v);
    virtual void Add(int32_t n, uint64_t v);
    virtual void And(int32_t n, uint64_t v);
    virtual void Sub(int32_t n, uint64_t v);
    virtual void Mul(int32_t d, int32_t a, int32_t b);
    virtual void Or(int32_t n, uint64_t v);
    // The register holds no value from here on.
    virtual void Forget(int32_t n);
    virtual uint32_t HasValue(int32_t n) const;
    virtual uint64_t Value(int32_t n) const;

    uint32_t Param() const { return m_param; }

private:
    bool In(int32_t n) const { return n >= 0 && n < m_count; }
    int32_t m_count;
    uint32_t m_param = 0;
    A64Cell<uint64_t>* m_cells;
};

// Four characters N Z C V for the low four bits of f.
const char* NzcvName(uint32_t f);

class A64CpuState {
public:
    static constexpr uint64_t kEndMarker = 0xFFFFFFFFFFFFFFECULL;

    A64CpuState();
    A64CpuState(const A64CpuState&) = delete;
    A64CpuState& operator=(const A64CpuState&) = delete;

    void Reset(uint64_t sp);
    void SetRegFileParam(uint32_t n) { regs.SetParam(n); }
    Regs64& Regs() { return regs; }

    uint64_t ReadGR(uint32_t n, bool spAllowed) const;
    uint32_t ReadGRSignedHalf(uint32_t n, bool spAllowed) const;
    uint32_t ReadGRSignedByte(uint32_t n, bool spAllowed) const;
    uint32_t ReadGRHalf(uint32_t n, bool spAllowed) const;
    uint32_t ReadGRByte(uint32_t n, bool spAllowed) const;

    void WriteGR(uint32_t n, bool spAllowed, uint64_t v);
    void WriteGRLoad(uint32_t n, bool spAllowed, uint64_t v);
    void WriteGR32(uint32_t n, bool spAllowed, uint64_t v);
    void SetLRFromNextPC();

    uint64_t GetPC() const { return pc; }
    uint64_t GetNextPC() const { return nextPc; }
    void SetNextPC(uint64_t a);
    // The step's fetch at a: traced only when the previous word branched away.
    void SetNextPCForStep(uint64_t a);
    void SetNextPCRelative(uint64_t offset);
    void CommitPC();

    void SetNZCV(uint32_t f);
    uint32_t TestNZCV(uint32_t mask) const { return nzcv & mask; }
    uint32_t GetNZCV() const { return nzcv; }
    uint32_t GetFPCR() const { return fpcr; }
    void SetFPCR(uint32_t v);
    uint32_t GetFPSR() const { return fpsr; }
    void SetFPSR(uint32_t v);
    void UpdateFPSR(uint32_t mask, uint32_t bits);
    uint64_t GetTPIDR() const { return tpidr; }

    double GetFRDouble(uint32_t n) const;
    float GetFRFloat(uint32_t n) const;
    float GetFRHalfAsFloat(uint32_t n) const;
    void GetFRQuad(uint32_t n, uint64_t out[2]) const;
    void SetFRDouble(uint32_t n, double d);
    void SetFRFloat(uint32_t n, float f);
    void SetFRHalfFromFloat(uint32_t n, float f);
    void SetFRQuad(uint32_t n, const uint64_t q[2]);

    double GetVecDouble(uint32_t n, uint32_t i) const;
    float GetVecFloat(uint32_t n, uint32_t i) const;
    uint16_t GetVecU16(uint32_t n, uint32_t i) const;
    uint32_t GetVecU32(uint32_t n, uint32_t i) const;
    uint64_t GetVecU64(uint32_t n, uint32_t i) const;
    uint8_t GetVecU8(uint32_t n, uint32_t i) const;

    void SetVecDouble(uint32_t n, uint32_t i, double v);
    void SetVecFloat(uint32_t n, uint32_t i, float v);
    void SetVecS16(uint32_t n, uint32_t i, uint16_t v);
    void SetVecS32(uint32_t n, uint32_t i, uint32_t v);
    void SetVecS64(uint32_t n, uint32_t i, uint64_t v);
    void SetVecS8(uint32_t n, uint32_t i, uint8_t v);
    void SetVecU16(uint32_t n, uint32_t i, uint16_t v);
    void SetVecU32(uint32_t n, uint32_t i, uint32_t v);
    void SetVecU64(uint32_t n, uint32_t i, uint64_t v);
    void SetVecU8(uint32_t n, uint32_t i, uint8_t v);

    // Raw bytes of V[n] (host little-endian element order).
    const uint8_t* VecBytes(uint32_t n) const { return v[n & 31]; }
    uint8_t* VecBytes(uint32_t n) { return v[n & 31]; }

private:
    template <typename T>
    T GetElem(uint32_t n, uint32_t i, uint32_t limit) const;
    template <typename T>
    bool PutElem(uint32_t n, uint32_t i, uint32_t limit, T value, T& old);

    uint64_t pc;
    uint64_t nextPc;
    Regs64 regs;
    uint32_t nzcv = 0;
    uint32_t fpsr = 0;
    uint32_t fpcr = 0;
    alignas(16) uint8_t v[32][16] = {};
    uint64_t tpidr = 0;
};

// True when the simulator's traces are on.
bool A64TraceOn();
