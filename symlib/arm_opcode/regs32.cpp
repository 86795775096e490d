#include "arm_opcode/regs32.h"

Regs32::Regs32(int32_t count) : m_count(count < 0 ? 0 : count) {
    if (m_count) {
        m_regs = std::make_unique<regent<uint32_t>[]>(static_cast<size_t>(m_count));
        m_stackBased = std::make_unique<uint8_t[]>(static_cast<size_t>(m_count));
    }
}

Regs32::~Regs32() = default;

void Regs32::ResetAll() {
    m_based = 0;
    for (int32_t i = 0; i < m_count; ++i) {
        m_regs[i].Reset();
        m_stackBased[i] = 0;
    }
}

void Regs32::ResetArgs() {
    m_based &= ~0xFu;
    for (int32_t i = 0; i < 4 && i < m_count; ++i) {
        m_regs[i].Reset();
        m_stackBased[i] = 0;
    }
}

void Regs32::Set(int32_t index, uint32_t value) {
    if (!Valid(index)) return;
    Wrote(index);
    m_regs[index].Set(value);
    m_stackBased[index] = 0;
}

void Regs32::Update(int32_t index, uint32_t value) {
    if (!Valid(index)) return;
    Wrote(index);
    m_regs[index].Set(value);
}

void Regs32::MarkStackBased(int32_t index, bool on) {
    if (Valid(index)) m_stackBased[index] = on ? 1 : 0;
}

void Regs32::Add(int32_t index, uint32_t value) {
    if (!Valid(index)) return;
    uint32_t base = 0;
    const bool based = Base(index, base);
    Wrote(index);
    m_regs[index].Add(value);
    if (based) SetBase(index, base + value);
}

void Regs32::And(int32_t index, uint32_t value) {
    if (!Valid(index)) return;
    Wrote(index);
    m_regs[index].And(value);
}

void Regs32::Sub(int32_t index, uint32_t value) {
    if (!Valid(index)) return;
    uint32_t base = 0;
    const bool based = Base(index, base);
    Wrote(index);
    m_regs[index].Sub(value);
    if (based) SetBase(index, base - value);
}

void Regs32::Mul(int32_t index, int32_t a, int32_t b) {
    if (!Valid(index) || !Valid(a) || !Valid(b)) return;
    if (m_regs[a].IsKnown() != 1 || m_regs[b].IsKnown() != 1) return;
    Wrote(index);
    m_regs[index].Set(m_regs[b].Get() * m_regs[a].Get());
}

void Regs32::Or(int32_t index, uint32_t value) {
    if (!Valid(index)) return;
    Wrote(index);
    m_regs[index].Or(value);
}

int Regs32::IsKnown(int32_t index) const { return Valid(index) && m_regs[index].IsKnown() == 1 ? 1 : 0; }

uint32_t Regs32::Value(int32_t index) const { return Valid(index) ? m_regs[index].Get() : 0xFFFFFFFFu; }

void Regs32::SetHigh(int32_t index, uint32_t high) {
    if (!Valid(index) || m_regs[index].IsKnown() != 1) return;
    Wrote(index);
    m_regs[index].Set((high << 16) + (m_regs[index].Get() & 0xFFFFu));
    m_stackBased[index] = 0;
}

void Regs32::Forget(int32_t index) {
    if (!Valid(index)) return;
    m_regs[index].Reset();
    m_stackBased[index] = 0;
    if (index < 32) m_based &= ~(1u << index);
}

void Regs32::SetBase(int32_t index, uint32_t base) {
    if (!Valid(index) || index >= 32) return;
    Wrote(index);
    m_regs[index].Reset();
    m_stackBased[index] = 0;
    m_based |= 1u << index;
    m_bases[index] = base;
}

bool Regs32::Base(int32_t index, uint32_t& base) const {
    if (!Valid(index) || index >= 32 || !(m_based & (1u << index)) || m_regs[index].IsKnown() == 1) return false;
    base = m_bases[index];
    return true;
}
