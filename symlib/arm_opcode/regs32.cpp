#include "arm_opcode/regs32.h"

Regs32::Regs32(int32_t count) : m_count(count < 0 ? 0 : count) {
    if (m_count) {
        m_regs = std::make_unique<Cell[]>(static_cast<size_t>(m_count));
        m_stackBased = std::make_unique<uint8_t[]>(static_cast<size_t>(m_count));
    }
}

Regs32::~Regs32() = default;

void Regs32::ResetAll() {
    m_based = 0;
    for (int32_t i = 0; i < m_count; ++i) {
        m_regs[i] = Cell{};
        m_stackBased[i] = 0;
    }
}

void Regs32::ResetArgs() {
    m_based &= ~0xFu;
    for (int32_t i = 0; i < 4 && i < m_count; ++i) {
        m_regs[i] = Cell{};
        m_stackBased[i] = 0;
    }
}
