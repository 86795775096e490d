// Register file of the simulated ARM processor: each 32-bit register is
// either known (holds a worked-out value) or unknown. A register is also
// marked stack-based while its value is SP plus or minus something: a write
// of SP from a register that is not switches to another stack.
#pragma once

#include <cstdint>
#include <memory>

#include "zp_obj_module_format.h"

class Regs32 {
public:
    explicit Regs32(int32_t count);
    Regs32(const Regs32&) = delete;
    Regs32& operator=(const Regs32&) = delete;
    virtual ~Regs32();

    virtual void ResetAll();
    // Only the argument registers r0-r3.
    virtual void ResetArgs();
    // A new value from elsewhere: the stack-based mark goes.
    virtual void Set(int32_t index, uint32_t value);
    // A new value worked out from the register's own (base write-back): the
    // mark stays.
    void Update(int32_t index, uint32_t value);
    void MarkStackBased(int32_t index, bool on);
    bool IsStackBased(int32_t index) const { return Valid(index) && m_stackBased[index] != 0; }
    virtual void Add(int32_t index, uint32_t value);
    virtual void And(int32_t index, uint32_t value);
    virtual void Sub(int32_t index, uint32_t value);
    // index = b * a, only when both operands are known.
    virtual void Mul(int32_t index, int32_t a, int32_t b);
    virtual void Or(int32_t index, uint32_t value);
    virtual int IsKnown(int32_t index) const;
    // 0xFFFFFFFF for an index outside the file.
    virtual uint32_t Value(int32_t index) const;
    // High-halfword move: the low half is kept.
    virtual void SetHigh(int32_t index, uint32_t high);
    // The register holds no value from here on.
    virtual void Forget(int32_t index);
    // The register holds no value, but it is base + an unknown index (a
    // table address plus a register without a value); a known write ends it.
    void SetBase(int32_t index, uint32_t base);
    // True, with the base, for a register without a value that has one.
    bool Base(int32_t index, uint32_t& base) const;

    int32_t Count() const { return m_count; }
    // Registers 0-31 that a write reached since the last ClearWritten (bit n
    // for register n), known or not.
    uint32_t Written() const { return m_written; }
    void ClearWritten() { m_written = 0; }

private:
    bool Valid(int32_t index) const { return index >= 0 && index < m_count; }
    void Wrote(int32_t index) {
        if (index >= 32) return;
        m_written |= 1u << index;
        m_based &= ~(1u << index);
    }

    int32_t m_count;
    std::unique_ptr<regent<uint32_t>[]> m_regs;
    uint32_t m_written = 0;
    uint32_t m_based = 0;
    uint32_t m_bases[32] = {};
    std::unique_ptr<uint8_t[]> m_stackBased;
};
