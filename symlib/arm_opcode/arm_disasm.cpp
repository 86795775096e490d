#include "arm_opcode/arm_disasm.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "arm_opcode/operand_text.h"

namespace {

const char* const kRegNames0[16] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7",
                                    "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};
const char* const kRegNames1[16] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7",
                                    "r8", "r9", "sl", "fp", "ip", "sp", "lr", "pc"};
const char* const kRegNames2[16] = {"a1", "a2", "a3", "a4", "v1", "v2", "v3", "v4",
                                    "v5", "v6", "v7", "v8", "ip", "sp", "lr", "pc"};
const char* const kDirectives0[3] = {"dcd\t", "dcw\t", "dcb\t"};
const char* const kDirectives1[3] = {".word\t", ".short\t", ".byte\t"};

struct Features {
    uint32_t mach;
    uint32_t coreLow;
    uint32_t coreHigh;
    uint32_t coproc;
};
const Features kFeatures[] = {
    {5, 0x3F, 0, 0x60000000},  {6, 0x7F, 0, 0x60000000},  {8, 0x1FF, 0, 0x60000000},
    {9, 0x7FF, 0, 0x60000000}, {10, 0x7FF, 0, 0x60000001}, {12, 0x7FF, 0, 0x60000005},
    {13, 0x7FF, 0, 0x6000000D},
};

bool IsThumb32(uint32_t word) {
    const uint32_t top = word >> 27;
    return top == 0x1D || top == 0x1E || top == 0x1F;
}

}  // namespace

const Arm_TableSet& Arm_DefaultTables() {
    static const Arm_TableSet tables{Arm_CoprocTable, Arm_SimdTable, Arm_A32Table, Arm_Thumb16Table,
                                     Arm_Thumb32Table};
    return tables;
}

Arm_DisASM::Arm_DisASM(Arm_SymbolLookup* reader, uint32_t mach, bool bigEndian, Regs32* regs)
    : m_reader(reader),
      m_mach(mach),
      m_allowedFeatures{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
      m_bigEndian(bigEndian),
      m_regNames(kRegNames0),
      m_dataDirectives(kDirectives0),
      m_regs(regs),
      m_regInfo(std::make_unique<Arm_RegInfo[]>(16)),
      m_tables(&Arm_DefaultTables()) {
    for (const Features& f : kFeatures)
        if (f.mach == mach) {
            m_allowedFeatures[0] = f.coreLow;
            m_allowedFeatures[1] = f.coreHigh;
            m_allowedFeatures[2] = f.coproc;
        }
}

Arm_DisASM::~Arm_DisASM() = default;

void Arm_DisASM::SetCode(const ZpSymNode* function, const char* name) {
    m_funcNode = function;
    m_funcName = name;
    m_itState = 0;
    m_nextItState = 0;
}

void Arm_DisASM::SetRegisterNameStyle(int32_t style) {
    if (style == 1) {
        m_regNames = kRegNames1;
        m_dataDirectives = kDirectives1;
    } else if (style == 2) {
        m_regNames = kRegNames2;
    } else {
        m_regNames = kRegNames0;
    }
}

void Arm_DisASM::ResetInsn(uint32_t word, uint32_t address) {
    m_insn = word;
    m_insnAdr = address;
    m_lastImm = 0;
    m_unpredictable = false;
    m_text.clear();
    m_condNV = false;
}

namespace {

// The rows of a table a word can match, by the word's top bits, in the
// table's order: the scan of a few rows in place of up to two hundred gives
// the same first match.
template <class V>
class RowBuckets {
public:
    static constexpr int kShift = sizeof(V) == 2 ? 8 : 20;
    static constexpr uint32_t kTop = sizeof(V) == 2 ? 0xFF00u : 0xFFF00000u;

    explicit RowBuckets(const Arm_OpcodeRowT<V>* table) : table_(table) {
        const uint32_t buckets = (kTop >> kShift) + 1;
        start_.assign(buckets + 1, 0);
        for (uint32_t key = 0; key < buckets; ++key) {
            start_[key] = static_cast<uint32_t>(rows_.size());
            const uint32_t top = key << kShift;
            for (const Arm_OpcodeRowT<V>* row = table; row->formatter; ++row)
                if ((top & row->mask & kTop) == (uint32_t{row->value} & kTop))
                    rows_.push_back(static_cast<uint16_t>(row - table));
        }
        start_[buckets] = static_cast<uint32_t>(rows_.size());
    }

    const Arm_OpcodeRowT<V>* First(uint32_t word) const {
        const uint32_t key = (word & kTop) >> kShift;
        for (uint32_t i = start_[key], end = start_[key + 1]; i < end; ++i) {
            const Arm_OpcodeRowT<V>* row = table_ + rows_[i];
            if ((word & row->mask) == row->value) return row;
        }
        return nullptr;
    }

private:
    const Arm_OpcodeRowT<V>* table_;
    std::vector<uint32_t> start_;  // by key, where its rows begin in rows_
    std::vector<uint16_t> rows_;
};

}  // namespace

bool Arm_FindRow(const Arm_OpcodeRow16* table, uint32_t word, const Arm_OpcodeRow16*& row) {
    if (table != Arm_Thumb16Table) return false;
    static const RowBuckets<uint16_t> thumb16(Arm_Thumb16Table);
    row = thumb16.First(word);
    return true;
}

bool Arm_FindRow(const Arm_OpcodeRow* table, uint32_t word, const Arm_OpcodeRow*& row) {
    if (table == Arm_Thumb32Table) {
        static const RowBuckets<uint32_t> thumb32(Arm_Thumb32Table);
        row = thumb32.First(word);
    } else if (table == Arm_A32Table) {
        static const RowBuckets<uint32_t> a32(Arm_A32Table);
        row = a32.First(word);
    } else if (table == Arm_SimdTable) {
        static const RowBuckets<uint32_t> simd(Arm_SimdTable);
        row = simd.First(word);
    } else {
        return false;
    }
    return true;
}

template <class V>
const Arm_OpcodeRowT<V>* Arm_DisASM::Match(const Arm_OpcodeRowT<V>* row, uint32_t word) {
    if (const Arm_OpcodeRowT<V>* found = nullptr; Arm_FindRow(row, word, found)) return found;
    for (; row->formatter; ++row)
        if ((word & row->mask) == row->value) return row;
    return nullptr;
}

namespace {

// The bits every row of a table tests with the same value, as the search
// tests them (a Thumb word as the E-prefixed form): a word that differs
// there matches no row, whatever the groups. Only where the first row is a
// row (so that a search that finds nothing still sets the condition).
struct CondTableFilter {
    bool usable = false;
    uint32_t mask = 0;
    uint32_t value = 0;
};

CondTableFilter MakeCondTableFilter(const Arm_OpcodeRow* table, bool thumb) {
    CondTableFilter f;
    if (!table || !table->formatter || table->IsMarker()) return f;
    uint32_t common = ~0u, differ = 0, first = 0;
    bool any = false;
    for (const Arm_OpcodeRow* row = table; row->formatter; ++row) {
        // Markers of groups are passed over; any other is tested as a row.
        if (row->IsMarker() && row->value >= 1 && row->value <= 3) continue;
        const uint32_t mask = thumb ? row->mask | 0xF0000000u : row->mask;
        const uint32_t value = thumb ? row->value | 0xE0000000u : row->value;
        if (!any) first = value;
        any = true;
        common &= mask;
        differ |= value ^ first;
    }
    f.usable = any;
    f.mask = common & ~differ;
    f.value = first & f.mask;
    return f;
}

}  // namespace

int32_t Arm_DisASM::SearchCondTable(uint32_t word, bool thumb) {
    const Arm_OpcodeRow* row = m_tables->coproc;
    thread_local const Arm_OpcodeRow* filteredTable = nullptr;
    thread_local CondTableFilter filters[2];
    if (filteredTable != row) {
        filters[0] = MakeCondTableFilter(row, false);
        filters[1] = MakeCondTableFilter(row, true);
        filteredTable = row;
    }
    if (const CondTableFilter& f = filters[thumb ? 1 : 0]; f.usable && (word & f.mask) != f.value) {
        if (thumb)
            m_cond = m_itState ? (m_itState >> 4) & 0xF : 16;
        else if ((word >> 28) == 0xF)
            m_cond = 16;
        else
            m_cond = static_cast<int32_t>(word >> 28) == 14 ? 16 : static_cast<int32_t>(word >> 28);
        return -2153;
    }
    while (row->formatter) {
        if (row->IsMarker()) {
            if (row->value == 1) {
                if (m_mach == 10 || m_mach == 12 || m_mach == 13) {
                    ++row;
                } else {
                    // Pass over the group: up to and including its closing row.
                    for (++row; row->formatter; ++row)
                        if (row->IsMarker() || row->value == 2) {
                            ++row;
                            break;
                        }
                }
                continue;
            }
            if (row->value == 2 || row->value == 3) {
                ++row;
                continue;
            }
        }
        uint32_t mask = row->mask;
        uint32_t value = row->value;
        if (thumb) {
            mask |= 0xF0000000u;
            value |= 0xE0000000u;
            m_cond = m_itState ? (m_itState >> 4) & 0xF : 16;
        } else if ((word >> 28) == 0xF) {
            mask |= 0xF0000000u;
            m_cond = 16;
        } else {
            m_cond = static_cast<int32_t>(word >> 28);
            if (m_cond == 14) m_cond = 16;
        }
        if ((word & mask) == value) {
            row->Use();
            (this->*row->formatter)();
            return 0;
        }
        ++row;
    }
    return -2153;
}

int32_t Arm_DisASM::SearchUncondTable(uint32_t word, bool thumb) {
    if (thumb) {
        if ((word & 0xEF000000u) == 0xEF000000u)
            word = 0xF2000000u | (((word >> 28) & 1u) << 24) | (word & 0x00FFFFFFu);
        else if ((word >> 24) == 0xF9)
            word ^= 0x0D000000u;
        else
            return -2154;
    }
    const Arm_OpcodeRow* row = Match(m_tables->simd, word);
    if (!row) return -2154;
    const uint32_t saved = m_insn;
    m_insn = word;
    row->Use();
    (this->*row->formatter)();
    m_insn = saved;
    return 0;
}

int32_t Arm_DisASM::DecodeLine(Zp_Dasm& line, uint32_t word, int32_t arm, uint64_t& nextAddress) {
    ResetInsn(word, static_cast<uint32_t>(line.addr.address));
    m_insnSize = 4;
    m_commentOpen = false;
    if (m_itState != 0)
        m_nextItState = (m_itState & 0xF) == 8 ? 0 : (m_itState & 0xE0) | ((m_itState & 0xF) * 2);

    char code[16];
    int32_t result = 0;
    if (arm) {
        m_thumb = false;
        m_pcUnit = 4;
        result = SearchCondTable(word, false);
        if (result == -2153) result = SearchUncondTable(word, false);
        if (result == -2154) {
            result = -2156;
            for (const Arm_OpcodeRow* row = m_tables->a32; (row = Match(row, word)) != nullptr; ++row) {
                row->Use();
                (this->*row->formatter)();
                // A condition-1111 word is no SWP: the rows after it may name it.
                if (m_condNV && row->formatter == &Arm_DisASM::a32_swp) continue;
                result = 0;
                break;
            }
        }
        HexDigits(code, word, 8);
    } else if (IsThumb32(word)) {
        m_thumb = true;
        m_pcUnit = 2;
        result = SearchCondTable(word, true);
        if (result == -2153) result = SearchUncondTable(word, true);
        if (result == -2154) {
            const Arm_OpcodeRow* row = Match(m_tables->thumb32, word);
            if (row) {
                row->Use();
                (this->*row->formatter)();
                result = 0;
            } else {
                result = -2155;
            }
        }
        HexDigits(code, word >> 16, 4);
        code[4] = ' ';
        HexDigits(code + 5, word, 4);
    } else {
        m_thumb = true;
        m_pcUnit = 2;
        m_insnSize = 2;
        m_cond = m_itState ? (m_itState >> 4) & 0xF : 16;
        const Arm_OpcodeRow16* row = Match(m_tables->thumb16, word & 0xFFFFu);
        if (row) {
            row->Use();
            (this->*row->formatter)();
            result = 0;
        } else {
            result = -2156;
        }
        HexDigits(code, word, 4);
    }

    line.codeText = code;
    line.asmText = m_text;
    nextAddress = static_cast<uint64_t>(m_insnAdr) + static_cast<uint64_t>(m_insnSize);
    if (m_thumb) {
        m_itState = m_nextItState;
        m_thumbBytes += m_insnSize;
    }
    return result;
}

void Arm_DisASM::FormatData(Zp_Dasm& line, uint32_t value, int32_t size) {
    m_text.clear();
    m_commentOpen = false;
    char code[16];
    if (size == 1) {
        HexDigits(code, value, 2);
        m_text = std::string(m_dataDirectives[2]) + "0x" + code;
    } else if (size == 2) {
        HexDigits(code, value, 4);
        m_text = std::string(m_dataDirectives[1]) + "0x" + code;
    } else {
        HexDigits(code, value, 8);
        m_text = m_dataDirectives[0];
        pAddress(value, 3);
    }
    line.codeText = code;
    line.asmText = m_text;
}
