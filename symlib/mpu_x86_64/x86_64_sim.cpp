#include "mpu_x86_64/x86_64_sim.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace X86_64 {

namespace {

enum Part { kFull, kLow32, kLow16, kByte1, kLow8 };

struct RegRef {
    int slot = -1;  // -1: no register
    Part part = kFull;
    int32_t width = 0;
};

// Slot order of the base names, not the hardware encoding order.
int BaseSlot(std::string_view name) {
    static constexpr char kBase[8][2] = {{'a', 'x'}, {'b', 'x'}, {'c', 'x'}, {'d', 'x'},
                                         {'s', 'i'}, {'d', 'i'}, {'b', 'p'}, {'s', 'p'}};
    if (name.size() != 2) return -1;
    for (int i = 0; i < 8; ++i)
        if (name[0] == kBase[i][0] && name[1] == kBase[i][1]) return i;
    return -1;
}

int32_t WidthOf(Part p) {
    switch (p) {
        case kFull: return 64;
        case kLow32: return 32;
        case kLow16: return 16;
        default: return 8;
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Every simulated instruction names its registers: this runs several times
// per listing line, so it reads the text in place.
RegRef Resolve(std::string_view operand) {
    RegRef r;
    if (operand.empty()) return r;
    const std::string_view name = operand.substr(1);
    auto set = [&](int slot, Part part) {
        r.part = part;
        r.width = WidthOf(part);
        r.slot = (slot >= 0 && slot < 16) ? slot : -1;
    };
    if (name.size() >= 2 && name[0] == 'r' && IsDigit(name[1])) {
        int slot = 0;
        size_t i = 1;
        while (i < name.size() && IsDigit(name[i]) && slot < 100) slot = slot * 10 + (name[i++] - '0');
        const char last = name.back();
        Part part = last == 'b' ? kLow8 : last == 'd' ? kLow32 : last == 'w' ? kLow16 : kFull;
        set(slot, part);
        return r;
    }
    if (!name.empty() && name[0] == 'r') {
        set(BaseSlot(name.substr(1)), kFull);
        return r;
    }
    if (!name.empty() && name[0] == 'e') {
        set(BaseSlot(name.substr(1)), kLow32);
        return r;
    }
    if (name.size() == 2) {
        int base = BaseSlot(name);
        if (base >= 0) {
            set(base, kLow16);
        } else if (name[1] == 'h' || name[1] == 'l') {
            const char c = name[0];
            const int slot = (c >= 'a' && c <= 'z') ? c - 'a' : -1;
            set(slot, name[1] == 'h' ? kByte1 : kLow8);
        }
        return r;
    }
    if (name.size() == 3) {
        set(BaseSlot(name.substr(0, 2)), kLow8);
        return r;
    }
    return r;
}

// The first word of an instruction text, without parsing the rest.
std::string_view FirstWord(std::string_view text) {
    size_t b = 0;
    while (b < text.size() && IsBlank(text[b])) ++b;
    size_t e = b;
    while (e < text.size() && !IsBlank(text[e])) ++e;
    return text.substr(b, e - b);
}

uint64_t MaskOfBytes(uint32_t n) { return n >= 8 ? ~0ull : ((1ull << (8 * n)) - 1); }

uint32_t BytesOf(int32_t width) {
    switch (width) {
        case 8: return 1;
        case 16: return 2;
        case 32: return 4;
        default: return 8;
    }
}

int32_t WidthLetter(char c) {
    switch (c) {
        case 'b': return 8;
        case 'w': return 16;
        case 'l': return 32;
        case 'q': return 64;
        default: return 0;
    }
}

}  // namespace

// ---- registers ----

uint64_t Registers::GetValue(std::string_view operand) const {
    int32_t w = 0;
    return GetValueAndWidth(operand, w);
}

uint64_t Registers::GetValueAndWidth(std::string_view operand, int32_t& width) const {
    const RegRef r = Resolve(operand);
    width = r.width;
    if (r.slot < 0) return 0;
    const uint64_t s = slots[r.slot];
    switch (r.part) {
        case kFull: return s;
        case kLow32: return s & 0xFFFFFFFFull;
        case kLow16: return s & 0xFFFFull;
        case kByte1: return (s >> 8) & 0xFFull;
        case kLow8: return s & 0xFFull;
    }
    return 0;
}

void Registers::SetValue(std::string_view operand, uint64_t value) {
    const RegRef r = Resolve(operand);
    if (r.slot < 0) return;
    // A part below 32 bits keeps the rest of the register as it was.
    if (r.part == kFull || r.part == kLow32) known |= static_cast<uint16_t>(1u << r.slot);
    uint64_t& s = slots[r.slot];
    switch (r.part) {
        case kFull: s = value; break;
        case kLow32: s = value & 0xFFFFFFFFull; break;
        case kLow16: s = (s & ~0xFFFFull) | (value & 0xFFFFull); break;
        case kByte1: s = (s & ~0xFF00ull) | ((value & 0xFFull) << 8); break;
        case kLow8: s = (s & ~0xFFull) | (value & 0xFFull); break;
    }
}

void Registers::SetUnknown(std::string_view operand) {
    const RegRef r = Resolve(operand);
    if (r.slot >= 0) known &= static_cast<uint16_t>(~(1u << r.slot));
}

bool Registers::IsKnown(std::string_view operand) const {
    const RegRef r = Resolve(operand);
    return r.slot >= 0 && ((known >> r.slot) & 1);
}

void Registers::Reset() {
    std::fill(std::begin(slots), std::end(slots), 0);
    // Offsets from the stack pointer at the function's entry are known:
    // what the function spills there it can load again.
    known = 1u << 7;
}

// ---- memory ----

uint64_t SimulateMemory::Read(uint64_t address, uint32_t n) {
    if (n == 0 || n > 8) n = 8;
    const uint32_t o = address % 8;
    const uint64_t w0 = m_words[address - o];
    uint64_t v = o ? (w0 >> (8 * o)) : w0;
    if (8 - o < n) {
        const uint64_t w1 = m_words[address - o + 8];
        v |= (w1 & MaskOfBytes(n - (8 - o))) << (8 * (8 - o));
    }
    return v & MaskOfBytes(n);
}

namespace {
// Byte masks of the one or two words that [address, address + n) covers.
template <class F>
void ForEachWordMask(uint64_t address, uint32_t n, F f) {
    if (n == 0 || n > 8) n = 8;
    const uint32_t o = address % 8;
    f(address - o, MaskOfBytes(std::min<uint32_t>(n, 8 - o)) << (8 * o));
    if (8 - o < n) f(address - o + 8, MaskOfBytes(n - (8 - o)));
}
}  // namespace

bool SimulateMemory::IsKnown(uint64_t address, uint32_t n) const {
    bool all = true;
    ForEachWordMask(address, n, [&](uint64_t word, uint64_t mask) {
        auto it = m_known.find(word);
        if (it == m_known.end() || (it->second & mask) != mask) all = false;
    });
    return all;
}

void SimulateMemory::Forget(uint64_t address, uint32_t n) {
    ForEachWordMask(address, n, [&](uint64_t word, uint64_t mask) {
        auto it = m_known.find(word);
        if (it != m_known.end()) it->second &= ~mask;
    });
}

void SimulateMemory::Write(uint64_t address, uint32_t n, uint64_t value) {
    ForEachWordMask(address, n, [&](uint64_t word, uint64_t mask) { m_known[word] |= mask; });
    if (n == 0 || n > 8) n = 8;
    const uint32_t o = address % 8;
    uint64_t& w0 = m_words[address - o];
    const uint64_t mask = MaskOfBytes(n);
    w0 = (w0 & ~(mask << (8 * o))) | ((value & mask) << (8 * o));
    if (8 - o < n) {
        const uint64_t m = MaskOfBytes(n - (8 - o));
        uint64_t& w1 = m_words[address - o + 8];
        w1 = ((value >> (8 * (8 - o))) & m) | (w1 & ~m);
    }
}

// ---- simulator ----

void Simulate::SetPltRange(uint64_t start, uint64_t end) {
    m_pltStart = start;
    m_pltEnd = end;
}

void Simulate::AddRelocation(uint64_t address, uint64_t value) { m_relocations.emplace(address, value); }

void Simulate::AddPcThunk(uint64_t address, const std::string& registerText) {
    m_pcThunks.emplace(address, registerText);
}

void Simulate::Reset() {
    m_regs.Reset();
    m_memory.Clear();
}

uint64_t Simulate::RelocationOverInsn(const DasmData& insn) const {
    if (m_relocations.empty()) return 0;
    for (uint32_t i = 0; i < insn.insnLength; ++i) {
        auto it = m_relocations.find(insn.insnAddress + i);
        if (it != m_relocations.end()) return it->second;
    }
    return 0;
}

bool Simulate::AddressKnown(const OperandData& op) const {
    MemoryParts f;
    if (!op.SplitMemory(f)) return false;
    return (f.base.empty() || f.base == "%rip" || m_regs.IsKnown(f.base)) && (f.index.empty() || m_regs.IsKnown(f.index));
}

uint64_t Simulate::GetSourceValue(const DasmData& insn, const OperandData& op, int32_t& width,
                                  AccessRecord& record, bool& known) {
    record = {};
    known = true;
    switch (op.kind) {
        case 1: {
            const uint64_t a = op.value;
            auto it = m_relocations.find(a);
            if (it != m_relocations.end()) return it->second;
            record = {ZCK_RED, a};
            known = m_memory.IsKnown(a, BytesOf(width));
            return m_memory.Read(a, BytesOf(width));
        }
        case 2: {
            const uint64_t a = op.GetEffectiveAddress(m_regs);
            uint64_t v = m_memory.Read(a, BytesOf(width));
            const bool at = AddressKnown(op);
            auto it = m_relocations.find(a);
            if (it != m_relocations.end()) {
                known = at;
                return it->second;
            }
            record = {ZCK_RED, a};
            known = at && m_memory.IsKnown(a, BytesOf(width));
            return v;
        }
        case 3: {
            uint64_t v = op.value;
            if (v == 0) v = RelocationOverInsn(insn);
            record = {ZCK_REF, v};
            return v;
        }
        case 5: {
            uint64_t a = op.value;
            if (a == 0) a = RelocationOverInsn(insn);
            record = {ZCK_RED, a};
            known = m_memory.IsKnown(a, BytesOf(width));
            return m_memory.Read(a, BytesOf(width));
        }
        case 6: {
            const uint64_t v = m_regs.GetValueAndWidth(op.text, width);
            known = m_regs.IsKnown(op.text);
            record = {ZCK_REF, v};
            return v;
        }
        default: known = false; return 0;
    }
}

void Simulate::StoreValue(const DasmData&, const OperandData& op, uint64_t value, int32_t width,
                          AccessRecord& record, bool known) {
    record = {};
    uint64_t a = 0;
    switch (op.kind) {
        case 1: {
            a = op.value;
            auto it = m_relocations.find(a);
            if (it != m_relocations.end()) a = it->second;
            break;
        }
        case 2: a = op.GetEffectiveAddress(m_regs); break;
        case 5: a = op.value; break;
        case 6:
            m_regs.SetValue(op.text, value);
            if (!known) m_regs.SetUnknown(op.text);
            return;
        default: return;
    }
    m_memory.Write(a, BytesOf(width), value);
    if (!known) m_memory.Forget(a, BytesOf(width));
    record = {ZCK_WRT, a};
}

namespace {
void Report(std::vector<AccessRecord>& records, const AccessRecord& r) {
    if (r.kind != 0) records.push_back(r);
}

// The registers a callee may leave changed, and those that string, division,
// exchange and system instructions write without naming them.
void ForgetScratch(Registers& regs) {
    for (std::string_view r : {"%rax", "%rcx", "%rdx", "%rsi", "%rdi", "%r8", "%r9", "%r10", "%r11"}) regs.SetUnknown(r);
}
}  // namespace

bool Simulate::Move(const DasmData& insn, std::vector<AccessRecord>& records) {
    if (insn.operands.size() != 2) return false;
    const std::string& m = insn.mnemonic;
    const OperandData& src = insn.GetOperand(0);
    const OperandData& dst = insn.GetOperand(1);
    int32_t w = 64;
    const bool extending = m.size() == 6 && (m[3] == 's' || m[3] == 'z');
    if (extending) w = WidthLetter(m[4]);
    AccessRecord first, second;
    bool known = true;
    uint64_t value = GetSourceValue(insn, src, w, first, known);
    int32_t d = w;
    if (extending) {
        if (m[3] == 's' && w > 0 && w < 64 && ((value >> (w - 1)) & 1)) value |= ~0ull << w;
        d = WidthLetter(m[5]);
    } else if (dst.kind == 5 && src.kind == 3) {
        // An immediate to an absolute address: the suffix gives the width; "q" stores 4 bytes.
        d = m.size() == 3 ? 0 : (m[3] == 'q' ? 32 : WidthLetter(m[3]));
    }
    StoreValue(insn, dst, value, d, second, known);
    Report(records, first);
    Report(records, second);
    return true;
}

bool Simulate::CallOrJump(const DasmData& insn, std::vector<AccessRecord>& records) {
    const OperandData& op = insn.GetOperand(0);
    if (insn.insnAddress >= m_pltStart && insn.insnAddress < m_pltEnd) {
        m_plt.emplace(insn.insnAddress, op);
        return false;
    }
    if (op.kind == 6) {
        if (insn.mnemonic == "call" || insn.mnemonic == "callq") {
            const bool known = m_regs.IsKnown(op.text);
            const uint64_t target = m_regs.GetValue(op.text);
            ForgetScratch(m_regs);
            if (known) records.push_back({ZCK_CALL, target});
            return true;
        }
        if (m_regs.IsKnown(op.text)) records.push_back({ZCK_CALL, m_regs.GetValue(op.text)});
        return true;
    }
    const std::string_view m = insn.mnemonic;
    if (m == "call" || m == "callq") ForgetScratch(m_regs);
    const uint64_t t = insn.targetAddress;
    auto thunk = m_pcThunks.find(t);
    if (thunk != m_pcThunks.end()) m_regs.SetValue(thunk->second, insn.insnAddress + insn.insnLength);
    auto reloc = m_relocations.find(t);
    if (reloc != m_relocations.end()) {
        records.push_back({ZCK_CALL, reloc->second});
        return true;
    }
    auto plt = m_plt.find(t);
    if (plt == m_plt.end()) return false;
    const OperandData& stored = plt->second;
    uint64_t p = 0;
    if (stored.kind == 1 || stored.kind == 5)
        p = stored.value;
    else if (stored.kind == 2)
        p = stored.GetEffectiveAddress(m_regs);
    else
        return false;
    auto pr = m_relocations.find(p);
    if (pr != m_relocations.end()) p = pr->second;
    records.push_back({ZCK_CALL, p});
    return true;
}

bool Simulate::Arithmetic(const DasmData& insn, std::vector<AccessRecord>& records) {
    const size_t n = insn.operands.size();
    if (n == 1) {
        const OperandData& op = insn.GetOperand(0);
        if (op.kind != 2) return false;
        const uint64_t a = op.GetEffectiveAddress(m_regs);
        records.push_back({ZCK_RED, a});
        records.push_back({ZCK_WRT, a});
        return true;
    }
    if (n != 2) return false;
    const OperandData& src = insn.GetOperand(0);
    const OperandData& dst = insn.GetOperand(1);
    if (src.kind == 2) {
        records.push_back({ZCK_RED, src.GetEffectiveAddress(m_regs)});
        if (dst.kind == 6) m_regs.SetUnknown(dst.text);
        return true;
    }
    if (dst.kind == 2) {
        const uint64_t a = dst.GetEffectiveAddress(m_regs);
        records.push_back({ZCK_RED, a});
        records.push_back({ZCK_WRT, a});
        return true;
    }
    if (dst.kind == 1) {
        records.push_back({ZCK_RED, insn.targetAddress});
        records.push_back({ZCK_WRT, insn.targetAddress});
        return true;
    }
    if (src.kind == 3 && dst.kind == 5) {
        records.push_back({ZCK_RED, dst.value});
        records.push_back({ZCK_WRT, dst.value});
        return true;
    }
    if (insn.mnemonic == "add") {
        if (dst.kind != 6 || (src.kind != 3 && src.kind != 6)) return false;
        uint64_t add = 0;
        const bool known = m_regs.IsKnown(dst.text) && (src.kind != 6 || m_regs.IsKnown(src.text));
        if (src.kind == 6) {
            add = m_regs.GetValue(src.text);
        } else {
            add = src.value;
            if (add == 0) add = RelocationOverInsn(insn);
            records.push_back({ZCK_REF, src.value});
        }
        m_regs.SetValue(dst.text, m_regs.GetValue(dst.text) + add);
        if (!known) m_regs.SetUnknown(dst.text);
        return true;
    }
    if (insn.mnemonic == "sub") {
        if (src.kind != 3 || dst.kind != 6) return false;
        const bool known = m_regs.IsKnown(dst.text);
        m_regs.SetValue(dst.text, m_regs.GetValue(dst.text) - src.value);
        if (!known) m_regs.SetUnknown(dst.text);
        return true;
    }
    return false;
}

bool Simulate::Divide(const DasmData& insn, std::vector<AccessRecord>& records) {
    if (insn.operands.size() != 1 || insn.operands[0].kind != 2) return false;
    const std::string& m = insn.mnemonic;
    const bool is32 = m == "idivl" || m == "divl";
    const bool is64 = m == "idivq" || m == "divq";
    if (!is32 && !is64) return false;
    const char* high = is32 ? "%edx" : "%rdx";
    const char* low = is32 ? "%eax" : "%rax";
    const unsigned bits = is32 ? 32 : 64;
    const uint64_t mask = is32 ? 0xFFFFFFFFull : ~0ull;
    const uint64_t a = insn.operands[0].GetEffectiveAddress(m_regs);
    records.push_back({ZCK_RED, a});
    const uint64_t divisor = m_memory.Read(a, is32 ? 4 : 8);
    const bool known = AddressKnown(insn.operands[0]) && m_memory.IsKnown(a, is32 ? 4 : 8) &&
                       m_regs.IsKnown(high) && m_regs.IsKnown(low);
    // The 128-bit division traps on 0 rather than throwing.
    if (!known || divisor == 0) {
        m_regs.SetUnknown(low);
        m_regs.SetUnknown(high);
        return true;
    }
    const unsigned __int128 dividend =
        (static_cast<unsigned __int128>(m_regs.GetValue(high) & mask) << bits) + (m_regs.GetValue(low) & mask);
    const unsigned __int128 q = dividend / divisor;
    const unsigned __int128 r = dividend % divisor;
    m_regs.SetValue(low, static_cast<uint64_t>(q));
    m_regs.SetValue(high, static_cast<uint64_t>(r));
    return true;
}

bool Simulate::LoadAddress(const DasmData& insn, std::vector<AccessRecord>& records) {
    if (insn.operands.size() != 2) return false;
    const OperandData& src = insn.GetOperand(0);
    const OperandData& dst = insn.GetOperand(1);
    uint64_t a = 0;
    if (src.kind == 1 || src.kind == 5)
        a = src.value;
    else if (src.kind == 2)
        a = src.GetEffectiveAddress(m_regs);
    if (a == 0) a = RelocationOverInsn(insn);
    records.push_back({ZCK_REF, a});
    switch (dst.kind) {
        case 6:
            m_regs.SetValue(dst.text, a);
            if (src.kind == 2 && !AddressKnown(src)) m_regs.SetUnknown(dst.text);
            break;
        case 2: m_memory.Write(dst.GetEffectiveAddress(m_regs), 8, a); break;
        case 5: m_memory.Write(dst.value, 8, a); break;
        case 1: {
            uint64_t at = dst.value;
            auto it = m_relocations.find(at);
            if (it != m_relocations.end()) at = it->second;
            m_memory.Write(at, 8, a);
            break;
        }
        default: break;
    }
    return true;
}

bool Simulate::X87(const DasmData& insn, uint32_t kind, std::vector<AccessRecord>& records) {
    if (insn.operands.size() != 1) return false;
    const OperandData& op = insn.operands[0];
    uint64_t a = 0;
    if (op.kind == 1 || op.kind == 3 || op.kind == 5)
        a = op.value;
    else if (op.kind == 2)
        a = op.GetEffectiveAddress(m_regs);
    else if (op.kind == 6)
        a = m_regs.GetValue(op.text);
    if (a == 0) a = RelocationOverInsn(insn);
    records.push_back({kind, a});
    return true;
}

bool Simulate::Execute(const DasmData& insn, int32_t group, std::vector<AccessRecord>& records) {
    switch (group) {
        case 1: {
            if (insn.operands.size() != 2) return false;
            const OperandData& a = insn.operands[0];
            const OperandData& b = insn.operands[1];
            if (a.kind == 2) {
                records.push_back({ZCK_RED, a.GetEffectiveAddress(m_regs)});
                return true;
            }
            if (b.kind == 2) {
                records.push_back({ZCK_RED, b.GetEffectiveAddress(m_regs)});
                return true;
            }
            if (a.kind == 3 && b.kind == 5) {
                records.push_back({ZCK_REF, a.value});
                records.push_back({ZCK_RED, b.value});
                return true;
            }
            return false;
        }
        case 2: return Move(insn, records);
        case 3: return CallOrJump(insn, records);
        case 6: return X87(insn, ZCK_RED, records);
        case 7: return X87(insn, ZCK_WRT, records);
        case 8: return Arithmetic(insn, records);
        case 9:
            if (insn.operands.size() != 1 || insn.operands[0].kind != 2) return false;
            records.push_back({ZCK_RED, insn.operands[0].GetEffectiveAddress(m_regs)});
            return true;
        case 10: {
            const size_t n = insn.operands.size();
            if (n == 3 && insn.operands[0].kind == 3 && insn.operands[1].kind == 2 && insn.operands[2].kind == 6) {
                const uint64_t a = insn.operands[1].GetEffectiveAddress(m_regs);
                m_regs.SetValue(insn.operands[2].text, insn.operands[0].value * m_memory.Read(a, 8));
                if (!AddressKnown(insn.operands[1]) || !m_memory.IsKnown(a, 8)) m_regs.SetUnknown(insn.operands[2].text);
                records.push_back({ZCK_RED, a});
                return true;
            }
            if (n == 2 && insn.operands[0].kind == 2 && insn.operands[1].kind == 6) {
                const uint64_t a = insn.operands[0].GetEffectiveAddress(m_regs);
                const std::string& reg = insn.operands[1].text;
                const bool known = AddressKnown(insn.operands[0]) && m_memory.IsKnown(a, 8) && m_regs.IsKnown(reg);
                m_regs.SetValue(reg, m_memory.Read(a, 8) * m_regs.GetValue(reg));
                if (!known) m_regs.SetUnknown(reg);
                records.push_back({ZCK_RED, a});
                return true;
            }
            return false;
        }
        case 11: return Divide(insn, records);
        case 12: return LoadAddress(insn, records);
        case 13: {
            const OperandData& a = insn.GetOperand(0);
            const OperandData& b = insn.GetOperand(1);
            if (a.kind != 6 || b.kind != 6) return false;
            const bool known = a.text == b.text || (m_regs.IsKnown(a.text) && m_regs.IsKnown(b.text));
            m_regs.SetValue(b.text, m_regs.GetValue(a.text) ^ m_regs.GetValue(b.text));
            if (!known) m_regs.SetUnknown(b.text);
            return true;
        }
        default: return false;
    }
}

// ---- instruction table ----

namespace {
// An instruction the simulator does not compute leaves the registers it
// writes without a value: the last operand when it is a register, and the
// registers some instructions write without naming them.
void ForgetWritten(std::string_view text, Registers& regs) {
    // Most lines come here: the text before its comment is read once for
    // the last separator, a comma and an exchange.
    size_t cut = 0;
    while (cut < text.size() && text[cut] != '#' && text[cut] != '<') ++cut;
    while (cut > 0 && IsBlank(text[cut - 1])) --cut;
    text = text.substr(0, cut);
    size_t start = std::string_view::npos;
    bool comma = false, exchange = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ',') {
            comma = true;
            start = i;
        } else if (c == ' ' || c == '\t') {
            start = i;
        } else if (c == 'x' && !exchange) {
            const std::string_view at = text.substr(i, 4);
            exchange = at == "xchg" || at == "xadd";
        }
    }
    const std::string_view first = FirstWord(text);
    const std::string_view last = start == std::string_view::npos ? std::string_view() : text.substr(start + 1);
    const bool oneOperand = !comma;
    const bool implicit = first == "cltq" || first == "cqto" || first == "cltd" || first == "cwtl";
    if (first == "leave") regs.SetUnknown("%rbp");
    // A lock or rep prefix is the first word: the exchanges are looked for in the whole text.
    if (implicit || first.starts_with("rep") || exchange || first == "syscall" || first == "cpuid" ||
        first.starts_with("rdtsc") ||
        (oneOperand && (first.starts_with("mul") || first.starts_with("imul") || first.starts_with("div") ||
                        first.starts_with("idiv"))))
        ForgetScratch(regs);
    if (last.size() < 2 || last[0] != '%') return;
    for (char c : last.substr(1))
        if (!std::isalnum(static_cast<unsigned char>(c))) return;
    regs.SetUnknown(last);
}
}  // namespace

const std::vector<MnemonicGroup>& DasmTable_X86_64::GetMnemonicGroups() {
    static const std::vector<MnemonicGroup> groups = {
        {1, {"cmp", "cmpb", "cmpw", "cmpl", "cmpq", "comisd", "ucomisd", "comiss", "ucomiss"}},
        {4, {"test", "testb", "testw", "testl", "testq"}},
        {2, {"mov", "movb", "movw", "movl", "movq", "movss", "movsd", "movzbw", "movzbl", "movzbq", "movzwl",
             "movzwq", "movzlq", "movsbw", "movsbl", "movsbq", "movswl", "movswq", "movslq", "movabs"}},
        {3, {"call", "callq", "jmpq", "jmp"}},
        {5, {"cmova", "cmovae", "cmovb", "cmovbe", "cmove", "cmovg", "cmovge", "cmovl", "cmovle", "cmovne",
             "cmovns", "cmovs"}},
        {6, {"fldcw", "fldl", "flds", "fldt"}},
        {7, {"fstpt", "fstpl", "fstps", "fsts", "fstl"}},
        {8, {"add",  "addb",  "addl", "addq", "addw",  "addss", "addsd", "sub",  "subb",  "subl", "subq",
             "subw", "subss", "subsd", "mul", "mulb",  "mull",  "mulq",  "mulw", "mulss", "mulsd", "div",
             "divb", "divl",  "divq", "divw", "divss", "divsd", "and",   "andb", "andl",  "andq", "andw",
             "or",   "orb",   "orl",  "orq",  "orw",   "maxsd", "maxss", "minsd", "minss"}},
        {9, {"fadds", "faddl", "fsubs", "fsubl", "fsubrs", "fsubrl", "fmuls", "fmull", "fdivs", "fdivl", "fdivrs",
             "fdivrl"}},
        {10, {"imul"}},
        {11, {"idiv", "idivl", "idivq"}},
        {12, {"lea"}},
        {13, {"xor"}},
        {14, {"notb",   "notl",  "notw",  "notq",  "negb",  "negl",  "negw",  "negq",  "seta",   "setae",
              "setb",   "setbe", "setc",  "sete",  "setg",  "setge", "setl",  "setle", "setna",  "setnae",
              "setnb",  "setnbe", "setnc", "setne", "setng", "setnge", "setnl", "setnle", "setno", "setnp",
              "setns",  "setnz", "seto",  "setp",  "setpe", "setpo", "sets",  "setz",  "incb",   "incl",
              "incw",   "incq",  "decb",  "decl",  "decw",  "decq"}},
        {15, {"push"}},
    };
    return groups;
}

const std::vector<AccessRule>& DasmTable_X86_64::GetAccessRules() {
    static const std::vector<AccessRule> rules = {
        {1, ZCK_RED, 1, 2},  {1, ZCK_RED, 1, 1},   {2, ZCK_RED, 1, 1},  {2, ZCK_WRT, 1, 2},  {3, ZCK_CALL, 4, 1},
        {5, ZCK_RED, 1, 1},  {5, ZCK_WRT, 1, 2},   {6, ZCK_RED, 1, 1},  {7, ZCK_WRT, 1, 1},  {7, ZCK_WRT, 3, 1},
        {8, ZCK_RED, 1, 1},  {8, ZCK_WRT, 1, 2},   {8, ZCK_RED, 3, 1},  {9, ZCK_RED, 3, 1},  {10, ZCK_RED, 1, 1},
        {10, ZCK_RED, 1, 2}, {10, ZCK_RED, 3, 1},  {11, ZCK_RED, 1, 1}, {12, ZCK_REF, 1, 1}, {2, ZCK_REF, 4, 1},
        {14, ZCK_WRT, 1, 1}, {14, ZCK_WRT, 3, 1},  {15, ZCK_REF, 4, 1},
    };
    return rules;
}

namespace {
// The mnemonics are at most 7 bytes: each is looked up as one word (its
// bytes and its length) in an open table, with no string made per line.
constexpr size_t kMnemonicSlots = 512;

uint64_t PackedWord(std::string_view word) {
    uint64_t key = uint64_t{word.size()} << 56;
    for (size_t i = 0; i < word.size(); ++i) key |= uint64_t{static_cast<unsigned char>(word[i])} << (8 * i);
    return key;
}

size_t MnemonicSlot(uint64_t key) { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 55) % kMnemonicSlots; }

struct MnemonicIndex {
    uint64_t keys[kMnemonicSlots] = {};
    int32_t groups[kMnemonicSlots] = {};
    MnemonicIndex() {
        for (const MnemonicGroup& g : DasmTable_X86_64::GetMnemonicGroups())
            for (const std::string& name : g.mnemonics) {
                if (name.empty() || name.size() > 7) throw std::logic_error("mnemonic beyond one word: " + name);
                const uint64_t key = PackedWord(name);
                size_t at = MnemonicSlot(key);
                while (keys[at] != 0 && keys[at] != key) at = (at + 1) % kMnemonicSlots;
                // A name in two groups keeps its first, as a map's emplace does.
                if (keys[at] == 0) {
                    keys[at] = key;
                    groups[at] = g.group;
                }
            }
    }
};
}  // namespace

int32_t DasmTable_X86_64::GroupOf(std::string_view mnemonic) {
    static const MnemonicIndex index;
    if (mnemonic.empty() || mnemonic.size() > 7) return 0;
    const uint64_t key = PackedWord(mnemonic);
    for (size_t at = MnemonicSlot(key); index.keys[at] != 0; at = (at + 1) % kMnemonicSlots)
        if (index.keys[at] == key) return index.groups[at];
    return 0;
}

DasmTable_X86_64::DasmTable_X86_64() : m_sim(new Simulate) {}

DasmTable_X86_64::~DasmTable_X86_64() { delete m_sim; }

bool DasmTable_X86_64::AnalyzeInsn(const Zp_Dasm& line, std::vector<AccessRecord>& records) {
    // Most lines name no grouped mnemonic (a prefix joins a second word,
    // which no group holds either): they are settled before parsing. The
    // parsed mnemonic of the others is that first word.
    const int32_t group = GroupOf(FirstWord(line.asmText));
    if (group == 0) {
        ForgetWritten(line.asmText, m_sim->m_regs);
        return false;
    }
    size_t digits = 0;
    for (char c : line.codeText)
        if (c != ' ') ++digits;
    size_t length = digits / 2;
    if (line.codeText.empty() && m_lengthOf) {
        // A listing's line shows at most 7 bytes of an instruction: the
        // length read from its bytes was never more.
        length = std::min<size_t>(m_lengthOf(line.addr.address), 7);
        if (length == 0 && m_lengthMissing) m_lengthMissing->store(true, std::memory_order_relaxed);
    }
    // One record reused: its operands and texts keep their room.
    DasmData& insn = m_insn;
    insn.mnemonic.clear();
    insn.operands.clear();
    insn.targetForm = 0;
    insn.targetOperand = -1;
    insn.targetAddress = 0;
    insn.targetValid = false;
    insn.insnAddress = line.addr.address;
    insn.insnLength = static_cast<uint8_t>(length);
    if (!m_parser.Parse(line.asmText, insn)) {
        ForgetWritten(line.asmText, m_sim->m_regs);
        return false;
    }
    if (m_sim->Execute(insn, group, records)) return true;
    // Compares, tests, pushes, calls and jumps write no register they name.
    if (group != 1 && group != 3 && group != 4 && group != 15) ForgetWritten(line.asmText, m_sim->m_regs);
    for (const AccessRule& rule : GetAccessRules()) {
        if (rule.group != group || rule.targetForm != insn.targetForm || rule.targetOperand != insn.targetOperand)
            continue;
        if (rule.kind == 0 || !insn.targetValid) return false;
        records.push_back({rule.kind, insn.targetAddress});
        return true;
    }
    return false;
}

int32_t DasmTable_X86_64::GetStackSize(const ZpArray<Zp_Dasm>& lines) const {
    if (lines.IsEmpty()) return 0;
    const Zp_Dasm* first = lines.GetData();
    return GetStackSize(first, first + lines.GetSize());
}

int32_t DasmTable_X86_64::GetStackSize(const Zp_Dasm* first, const Zp_Dasm* last) const {
    StackSizeCounter counter;
    for (; first != last; ++first) counter.Add(first->asmText);
    return counter.Largest();
}

StackStep StackStepOfText(std::string_view asmText) {
    StackStep step;
    int32_t group = 0;
    step.delta = StackDeltaOfText(asmText, group);
    step.call = group == 3;
    if (step.delta == 0) {
        // Code after a return or a jump is reached by a branch from the
        // body: an early return's epilogue does not unwind the frame of
        // the code listed after it.
        const std::string_view first = FirstWord(asmText);
        step.end = first == "ret" || first == "retq" || first == "repz" || first == "jmp" ||
                   first == "jmpq" || first == "bnd" || first == "notrack";
    }
    return step;
}

void StackSizeCounter::Add(const StackStep& step) {
    if (step.delta == 0) {
        if (step.end) m_running = m_body;
        return;
    }
    if (step.call) {
        if (m_callSeen) return;
        m_callSeen = true;
    }
    m_running += step.delta;
    m_largest = std::max(m_largest, m_running);
    // Pops and frame releases are taken for the epilogue of the block: gcc
    // schedules other instructions between them and the return.
    if (step.delta > 0) m_body = m_running;
}

int32_t StackDeltaOfLine(const Zp_Dasm& line, int32_t& group) { return StackDeltaOfText(line.asmText, group); }

int32_t StackDeltaOfText(std::string_view asmText, int32_t& group) {
    group = 0;
    const std::string_view first = FirstWord(asmText);
    // The first word is the mnemonic for these (no prefix, no "<"): only
    // add and sub need their operands parsed.
    if (first == "push" || first == "pushq" || first == "pushfq") {
        group = 1;
        return 8;
    }
    if (first == "pop" || first == "popq" || first == "popfq") {
        group = 2;
        return -8;
    }
    // objdump 2.40 prints calls without the "q" suffix.
    if (first == "callq" || first == "call") {
        group = 3;
        return 8;
    }
    if (first != "add" && first != "sub") return 0;
    group = 4;
    if (asmText.find("%rsp") == std::string_view::npos) return 0;
    DasmData insn;
    AnalyzeDasm parser;
    if (!parser.Parse(std::string(asmText), insn)) return 0;
    const std::string& m = insn.mnemonic;
    if (m == "add" || m == "sub") {
        group = 4;
        if (insn.operands.size() != 2 || insn.operands[0].kind != 3 || insn.operands[1].text != "%rsp") return 0;
        const int32_t imm = static_cast<int32_t>(static_cast<uint32_t>(insn.operands[0].value));
        return m == "add" ? static_cast<int32_t>(0u - static_cast<uint32_t>(imm)) : imm;
    }
    return 0;
}

}  // namespace X86_64
