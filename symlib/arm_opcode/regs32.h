// Register file of the simulated ARM processor: each 32-bit register is
// either known (holds a worked-out value) or unknown. A register is also
// marked stack-based while its value is SP plus or minus something: a write
// of SP from a register that is not switches to another stack.
#pragma once

#include <cstdint>
#include <memory>

#include "zp_obj_module_format.h"

// Every step of the walk reads and writes it several times: the members
// are inline and not virtual (nothing derives from it).
class Regs32 {
public:
    explicit Regs32(int32_t count);
    Regs32(const Regs32&) = delete;
    Regs32& operator=(const Regs32&) = delete;
    ~Regs32();

    void ResetAll();
    // Only the argument registers r0-r3.
    void ResetArgs();
    // A new value from elsewhere: the stack-based mark goes.
    void Set(int32_t index, uint32_t value) {
        if (!Valid(index)) return;
        Wrote(index);
        m_regs[index] = Cell{1, value};
        m_stackBased[index] = 0;
    }
    // A new value worked out from the register's own (base write-back): the
    // mark stays.
    void Update(int32_t index, uint32_t value) {
        if (!Valid(index)) return;
        Wrote(index);
        m_regs[index] = Cell{1, value};
    }
    void MarkStackBased(int32_t index, bool on) {
        if (Valid(index)) m_stackBased[index] = on ? 1 : 0;
    }
    bool IsStackBased(int32_t index) const { return Valid(index) && m_stackBased[index] != 0; }
    void Add(int32_t index, uint32_t value) {
        if (!Valid(index)) return;
        uint32_t base = 0;
        const bool based = Base(index, base);
        Wrote(index);
        if (m_regs[index].known) m_regs[index].value += value;
        if (based) SetBase(index, base + value);
    }
    void And(int32_t index, uint32_t value) {
        if (!Valid(index)) return;
        Wrote(index);
        if (m_regs[index].known) m_regs[index].value &= value;
    }
    void Sub(int32_t index, uint32_t value) {
        if (!Valid(index)) return;
        uint32_t base = 0;
        const bool based = Base(index, base);
        Wrote(index);
        if (m_regs[index].known) m_regs[index].value -= value;
        if (based) SetBase(index, base - value);
    }
    // index = b * a, only when both operands are known.
    void Mul(int32_t index, int32_t a, int32_t b) {
        if (!Valid(index) || !Valid(a) || !Valid(b)) return;
        if (!m_regs[a].known || !m_regs[b].known) return;
        Wrote(index);
        m_regs[index] = Cell{1, m_regs[b].value * m_regs[a].value};
    }
    void Or(int32_t index, uint32_t value) {
        if (!Valid(index)) return;
        Wrote(index);
        if (m_regs[index].known) m_regs[index].value |= value;
    }
    int IsKnown(int32_t index) const { return Valid(index) && m_regs[index].known ? 1 : 0; }
    // 0xFFFFFFFF for an index outside the file.
    uint32_t Value(int32_t index) const { return Valid(index) ? m_regs[index].value : 0xFFFFFFFFu; }
    // High-halfword move: the low half is kept.
    void SetHigh(int32_t index, uint32_t high) {
        if (!Valid(index) || !m_regs[index].known) return;
        Wrote(index);
        m_regs[index].value = (high << 16) + (m_regs[index].value & 0xFFFFu);
        m_stackBased[index] = 0;
    }
    // The register holds no value from here on.
    void Forget(int32_t index) {
        if (!Valid(index)) return;
        m_regs[index] = Cell{};
        m_stackBased[index] = 0;
        if (index < 32) m_based &= ~(1u << index);
    }
    // The register holds no value, but it is base + an unknown index (a
    // table address plus a register without a value); a known write ends it.
    void SetBase(int32_t index, uint32_t base) {
        if (!Valid(index) || index >= 32) return;
        Wrote(index);
        m_regs[index] = Cell{};
        m_stackBased[index] = 0;
        m_based |= 1u << index;
        m_bases[index] = base;
    }
    // True, with the base, for a register without a value that has one.
    bool Base(int32_t index, uint32_t& base) const {
        if (!Valid(index) || index >= 32 || !(m_based & (1u << index)) || m_regs[index].known) return false;
        base = m_bases[index];
        return true;
    }

    int32_t Count() const { return m_count; }
    // Registers 0-31 that a write reached since the last ClearWritten (bit n
    // for register n), known or not.
    uint32_t Written() const { return m_written; }
    void ClearWritten() { m_written = 0; }

private:
    // A value and whether it is known; an unknown register reads 0 (as a
    // reset leaves it) or the value it last had before an And/Or/Add on it.
    struct Cell {
        uint32_t known = 0;
        uint32_t value = 0;
    };
    bool Valid(int32_t index) const { return index >= 0 && index < m_count; }
    void Wrote(int32_t index) {
        if (index >= 32) return;
        m_written |= 1u << index;
        m_based &= ~(1u << index);
    }

    int32_t m_count;
    std::unique_ptr<Cell[]> m_regs;
    uint32_t m_written = 0;
    uint32_t m_based = 0;
    uint32_t m_bases[32] = {};
    std::unique_ptr<uint8_t[]> m_stackBased;
};
