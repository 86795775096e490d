#include "mpu_tricore/mpu_tricore_sim.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint64_t kShfAlloc = 2, kShfExecInstr = 4;
constexpr uint8_t kNoRegister = 0xFF;

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

int32_t Low32(long long v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(v))); }

// "%a12", "%d4", "%e2", "%p4", "%sp"; the register number stays out of the
// slots when it is above 15.
TriCoreOperand ParseRegister(const std::string& text) {
    TriCoreOperand op;
    if (text.size() < 2) return op;
    switch (text[1]) {
    case 'a': op.kind = 0x42; break;
    case 'd': op.kind = 0x40; break;
    case 'e': op.kind = 0x41; break;
    case 'p': op.kind = 0x43; break;
    case 's':
        op.kind = 0x42;
        op.reg = 10;
        return op;
    default: break;
    }
    const long n = text.size() > 2 ? std::strtol(text.c_str() + 2, nullptr, 10) : 0;
    op.reg = n >= 0 && n <= 15 ? static_cast<uint8_t>(n) : kNoRegister;
    return op;
}

}  // namespace

// ---- Decoding ----

const std::unordered_map<std::string, uint16_t>& TriCoreMnemonicTable() {
    static const std::unordered_map<std::string, uint16_t> table = [] {
        std::unordered_map<std::string, uint16_t> t;
        auto add = [&](uint8_t group, std::initializer_list<std::pair<const char*, uint8_t>> names) {
            for (const auto& [name, suffix] : names) t[name] = static_cast<uint16_t>(group | (suffix << 8));
        };
        add(0, {{"mov", 0}, {"mov.a", 4}, {"mov.aa", 13}, {"mov.d", 1}, {"mov.u", 9}});
        add(1, {{"movh", 0}, {"movh.a", 4}});
        add(2, {{"ld.a", 4}, {"ld.b", 7}, {"ld.bu", 12}, {"ld.d", 2}, {"ld.da", 10}, {"ld.h", 6}, {"ld.hu", 11},
                {"ld.q", 5}, {"ld.w", 3}});
        add(3, {{"ldmst", 0}});
        add(4, {{"st.a", 4}, {"st.b", 7}, {"st.d", 2}, {"st.da", 10}, {"st.h", 6}, {"st.q", 5}, {"st.t", 8},
                {"st.w", 3}});
        add(5, {{"lea", 0}});
        add(6, {{"lha", 0}});
        add(7, {{"swap.w", 3}});
        add(8, {{"cmpswap.w", 3}});
        add(9, {{"swapmsk.w", 3}});
        add(10, {{"mfcr", 0}});
        const char* calls[] = {"call", "calla", "calli", "fcall", "fcalla", "fcalli",
                               "j",    "ja",    "ji",    "jl",    "jla",    "jli"};
        for (uint8_t i = 0; i < 12; ++i) add(12 + i, {{calls[i], 0}});
        add(25, {{"add", 0}, {"add.a", 4}, {"add.b", 7}, {"add.f", 15}, {"add.h", 6}});
        add(26, {{"addc", 0}});
        add(27, {{"addi", 0}});
        add(28, {{"addih", 0}, {"addih.a", 4}});
        add(29, {{"adds", 0}, {"adds.h", 6}, {"adds.hu", 11}, {"adds.u", 9}});
        add(30, {{"addsc.a", 4}, {"addsc.at", 14}});
        add(31, {{"addx", 0}});
        add(32, {{"sub", 0}, {"sub.a", 4}, {"sub.b", 7}, {"sub.f", 15}, {"sub.h", 6}});
        add(33, {{"subc", 0}});
        add(34, {{"subs", 0}, {"subs.h", 6}, {"subs.hu", 11}, {"subs.u", 9}});
        add(35, {{"subx", 0}});
        add(36, {{"mul", 0}});
        return t;
    }();
    return table;
}

uint32_t TriCoreAccessSize(uint8_t suffix) {
    static const std::unordered_map<uint8_t, uint32_t> sizes{{1, 4}, {2, 8}, {3, 4},  {4, 4},  {5, 2},
                                                             {6, 2}, {7, 1}, {9, 4}, {11, 2}, {12, 1}};
    auto it = sizes.find(suffix);
    return it == sizes.end() ? 0 : it->second;
}

std::pair<std::string, std::vector<std::string>> TriCoreSplitInsnText(const std::string& text) {
    std::pair<std::string, std::vector<std::string>> out;
    const size_t blank = text.find(' ');
    if (blank == std::string::npos) {
        out.first = text;
        return out;
    }
    out.first = text.substr(0, blank);
    std::string current;
    int depth = 0;
    for (size_t i = blank + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ',' && depth == 0) {
            out.second.push_back(std::move(current));
            current.clear();
            continue;
        }
        if (c == '<') ++depth;
        if (c == '>') --depth;
        current += c;
    }
    if (!current.empty()) out.second.push_back(std::move(current));
    return out;
}

TriCoreOperand TriCoreParseOperand(const std::string& text) {
    TriCoreOperand op;
    if (text.empty()) return op;
    switch (text[0]) {
    case '$':
        op.kind = 0x20;
        op.value = text.compare(1, std::string::npos, "pc") == 0 ? kTriCorePcCode : 0;
        return op;
    case '%': return ParseRegister(text);
    case '[': {
        const size_t close = text.find(']');
        std::string inner = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        uint8_t flags = 0x80;
        if (!inner.empty() && inner[0] == '+') {
            inner.erase(0, 1);
            flags = 0x84;
        } else if (!inner.empty() && inner.back() == '+') {
            inner.pop_back();
            flags = 0x88;
        }
        op = ParseRegister(inner);
        op.kind |= flags;
        if (close != std::string::npos && close + 1 < text.size())
            op.value = Low32(std::strtoll(text.c_str() + close + 1, nullptr, 10));
        return op;
    }
    default:
        if (text.find(' ') != std::string::npos) {
            op.kind = 0x12;
            op.value = Low32(static_cast<long long>(std::strtoull(text.c_str(), nullptr, 16)));
        } else {
            op.kind = 0x10;
            op.value = Low32(std::strtoll(text.c_str(), nullptr, 10));
        }
        return op;
    }
}

TriCoreInsn TriCoreDecodeInsn(const std::string& text) {
    TriCoreInsn insn;
    auto [mnemonic, operands] = TriCoreSplitInsnText(text);
    const auto& table = TriCoreMnemonicTable();
    auto it = table.find(mnemonic);
    if (it != table.end()) {
        insn.group = static_cast<uint8_t>(it->second & 0xFF);
        insn.suffix = static_cast<uint8_t>(it->second >> 8);
    }
    for (const std::string& o : operands) insn.operands.push_back(TriCoreParseOperand(o));
    return insn;
}

// ---- Registers ----

TriCoreSlot& TriCoreRegisterFile::Slot(int number) {
    if (number >= 0 && number <= kPc) return m_slots[number];
    if (number == kSpAlias) return m_slots[kSp];
    return m_scratch;
}

void TriCoreRegisterFile::Reset(uint32_t stackTop) {
    for (int i = 0; i < 16; ++i) m_slots[i] = {};
    for (int i = 0; i < 16; ++i) {
        auto it = baseRegisters.find(static_cast<uint8_t>(i));
        m_slots[16 + i] = it == baseRegisters.end() ? TriCoreSlot{} : TriCoreSlot{it->second, true};
    }
    m_slots[kPc] = {};
    m_scratch = {};
    m_slots[kSp] = {stackTop, true};
}

std::optional<int> TriCoreOperandRegister(const TriCoreOperand& operand) {
    if (!(operand.kind & 0x40)) return std::nullopt;
    if (operand.reg > 15) return TriCoreRegisterFile::kScratch;
    return operand.reg + ((operand.kind & 0x02) ? 16 : 0);
}

namespace {
bool IsPair(const TriCoreOperand& op) { return (op.kind & 0x41) == 0x41; }
bool IsMemory(const TriCoreOperand& op) { return (op.kind & 0x80) != 0; }
// The second register of a pair; the scratch slot past a bank's end.
int PairSecond(int slot) { return slot % 16 == 15 || slot >= 32 ? TriCoreRegisterFile::kScratch : slot + 1; }
}  // namespace

// ---- Memory image ----

TriCoreMemoryImage::TriCoreMemoryImage(TriCoreObjectSource* source) : m_source(source) {
    if (!m_source) return;
    for (const TriCoreSection& s : m_source->GetSections())
        if ((s.flags & kShfAlloc) && s.size != 0) m_sections.emplace(static_cast<uint32_t>(s.addr), &s);

    // The stack top goes just below the section after the widest gap. The gap
    // is measured from the previous section's end; a section that overlaps
    // the previous one leaves no gap.
    uint32_t prevStart = 0, prevSize = 0, best = 0;
    for (const auto& [start, section] : m_sections) {
        const int64_t gap = static_cast<int64_t>(start) - (static_cast<int64_t>(prevStart) + prevSize);
        const uint32_t score = gap > 0 ? static_cast<uint32_t>(std::min<int64_t>(gap, 0xFFFFFFFF)) : 0;
        if (score > best) {
            best = score;
            m_stackTop = start - 4;
        }
        if (best >= 0xA00000) break;
        prevStart = start;
        prevSize = static_cast<uint32_t>(section->size);
    }
}

void TriCoreMemoryImage::BuildSectionPairs() {
    if (!m_source) return;
    const std::vector<TriCoreSection>& all = m_source->GetSections();
    const bool tasking = m_source->GetProgramKind() == 7;
    for (const TriCoreSection& load : all) {
        const std::string& name = load.name;
        std::string run;
        if (!tasking) {
            if (StartsWith(name, ".UNCOMPRESSED."))
                run = name.substr(std::strlen(".UNCOMPRESSED."));
            else if (StartsWith(name, ".ROM."))
                run = name.substr(std::strlen(".ROM."));
        } else if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
            run = name.substr(1, name.size() - 2);
        }
        if (run.empty()) continue;
        auto r = std::find_if(all.begin(), all.end(), [&](const TriCoreSection& s) { return s.name == run; });
        if (r == all.end() || r->size != load.size) continue;
        m_runToLoad.emplace(static_cast<uint32_t>(r->addr), &load);
        m_loadToRun.emplace(static_cast<uint32_t>(load.addr), static_cast<uint32_t>(r->addr));
    }
}

uint32_t TriCoreMemoryImage::RunAddressOf(uint32_t address) const {
    auto it = m_loadToRun.find(address);
    return it == m_loadToRun.end() ? 0 : it->second;
}

std::optional<uint64_t> TriCoreMemoryImage::Read(uint32_t address, uint32_t size) {
    if (size == 0 || size > 8) return std::nullopt;
    uint64_t value = 0;
    bool all = true;
    for (uint32_t i = 0; i < size; ++i) {
        auto it = m_overlay.find(address + i);
        if (it == m_overlay.end()) {
            all = false;
            break;
        }
        value |= static_cast<uint64_t>(it->second) << (8 * i);
    }
    if (all) return value;

    if (!m_source) return std::nullopt;
    auto it = m_sections.upper_bound(address);
    if (it == m_sections.begin()) return std::nullopt;
    --it;
    const TriCoreSection& section = *it->second;
    const uint32_t start = it->first;
    if (address - start >= section.size) return std::nullopt;
    if (section.flags & kShfExecInstr) return std::nullopt;
    uint64_t offset = section.offset;
    if (section.type & 8) {
        auto load = m_runToLoad.find(start);
        if (load == m_runToLoad.end()) return std::nullopt;
        offset = load->second->offset;
    }
    uint8_t bytes[8];
    if (!m_source->ReadFile(offset + (address - start), size, bytes)) return std::nullopt;
    value = 0;
    const bool be = m_source->IsBigEndian();
    for (uint32_t i = 0; i < size; ++i) value |= static_cast<uint64_t>(bytes[be ? size - 1 - i : i]) << (8 * i);
    return value;
}

void TriCoreMemoryImage::Write(uint32_t address, uint64_t value, uint32_t size) {
    for (uint32_t i = 0; i < size && i < 8; ++i) m_overlay[address + i] = static_cast<uint8_t>(value >> (8 * i));
}

// ---- Simulator ----

const TriCoreOperandValue& TriCoreExecResult::Op(size_t i) const {
    static const TriCoreOperandValue unknown;
    return i < operands.size() ? operands[i] : unknown;
}

TriCoreSimulator::TriCoreSimulator(TriCoreObjectSource* source, std::vector<TriCoreFuncInf>& labels,
                                   std::vector<TriCoreDasm>& lines)
    : m_source(source), m_memory(source), m_labels(labels), m_lines(lines) {}

void TriCoreSimulator::LoadBaseSymbols() {
    if (m_source) {
        uint64_t cursor = 0;
        TriCoreSymbol sym;
        while (m_source->GetNextElfSymbol(cursor, sym)) {
            if ((sym.info >> 4) != 1 || sym.name.empty() || sym.name[0] != '_') continue;
            int reg = -1;
            if (sym.name == "_SMALL_DATA_")
                reg = 0;
            else if (sym.name == "_LITERAL_DATA_")
                reg = 1;
            else if (sym.name == "_A8_DATA_" || sym.name == "_SMALL_DATA_A8_")
                reg = 8;
            else if (sym.name == "_A9_DATA_" || sym.name == "_SMALL_DATA_A9_")
                reg = 9;
            if (reg >= 0) m_regs.baseRegisters[static_cast<uint8_t>(reg)] = static_cast<uint32_t>(sym.value);
        }
    }
    m_memory.BuildSectionPairs();
    if (ProgramKind() != 7) return;
    for (TriCoreFuncInf& label : m_labels) {
        if (label.name.empty() || label.name[0] != '[') continue;
        const uint32_t run = m_memory.RunAddressOf(label.address);
        if (run == 0) continue;
        const uint32_t delta = run - label.address;
        for (uint32_t i = label.firstLine; i < label.endLine && i < m_lines.size(); ++i)
            m_lines[i].line.addr.address = static_cast<uint32_t>(m_lines[i].line.addr.address + delta);
        label.address = run;
    }
}

void TriCoreSimulator::BeginFunction() {
    m_regs.Reset(m_memory.StackTop());
    m_memory.ClearOverlay();
    m_baseline = static_cast<int32_t>(m_memory.StackTop());
}

TriCoreOperandValue TriCoreSimulator::EvaluateOperand(const TriCoreOperand& op, uint32_t size) {
    TriCoreOperandValue v;
    auto load = [&](uint32_t address) {
        if (size == 0) return;
        if (auto got = m_memory.Read(address, size)) {
            v.loaded = *got;
            v.isLoaded = true;
        }
    };
    if (op.kind == 0) return v;
    if (op.kind == 0x10) {
        v.known = true;
        v.value = static_cast<uint64_t>(static_cast<int64_t>(op.value));
        return v;
    }
    if (op.kind == 0x12) {
        v.known = true;
        v.value = static_cast<uint64_t>(static_cast<int64_t>(op.value));
        load(static_cast<uint32_t>(op.value));
        return v;
    }
    if (op.kind == 0x20) {
        if (op.value == kTriCorePcCode) {
            const TriCoreSlot& pc = m_regs.Slot(TriCoreRegisterFile::kPc);
            v.known = pc.known;
            v.value = pc.value;
        }
        return v;
    }
    const std::optional<int> reg = TriCoreOperandRegister(op);
    if (IsPair(op)) {
        if (reg) v.known = m_regs.Slot(*reg).known && m_regs.Slot(PairSecond(*reg)).known;
        return v;
    }
    if (IsMemory(op)) {
        if (!reg) return v;
        TriCoreSlot& r = m_regs.Slot(*reg);
        uint32_t address;
        if (op.kind & 0x04) {
            r.value += static_cast<uint32_t>(op.value);
            address = r.value;
        } else if (op.kind & 0x08) {
            address = r.value;
            r.value += static_cast<uint32_t>(op.value);
        } else {
            address = r.value + static_cast<uint32_t>(op.value);
        }
        v.value = address;
        v.known = r.known;
        if (v.known) load(address);
        return v;
    }
    if (reg) {
        const TriCoreSlot& r = m_regs.Slot(*reg);
        v.value = r.value;
        v.known = r.known;
    }
    return v;
}

namespace {

uint32_t LaneArith(uint32_t a, uint32_t b, bool subtract, bool saturate, uint8_t suffix) {
    const uint32_t size = TriCoreAccessSize(suffix);
    const int width = size == 1 ? 8 : size == 2 ? 16 : 32;
    const bool isUnsigned = suffix == 9 || suffix == 11 || suffix == 12;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += width) {
        const uint64_t mask = width == 32 ? 0xFFFFFFFFull : ((1ull << width) - 1);
        const uint64_t la = (a >> shift) & mask, lb = (b >> shift) & mask;
        uint64_t lane;
        if (!saturate) {
            lane = (subtract ? la - lb : la + lb) & mask;
        } else {
            int64_t x, y, lo, hi;
            if (isUnsigned) {
                x = static_cast<int64_t>(la);
                y = static_cast<int64_t>(lb);
                lo = 0;
                hi = static_cast<int64_t>(mask);
            } else {
                const int64_t sign = 1ll << (width - 1);
                x = static_cast<int64_t>(la) - ((la & sign) ? 2 * sign : 0);
                y = static_cast<int64_t>(lb) - ((lb & sign) ? 2 * sign : 0);
                lo = -sign;
                hi = sign - 1;
            }
            const int64_t r = std::clamp<int64_t>(subtract ? x - y : x + y, lo, hi);
            lane = static_cast<uint64_t>(r) & mask;
        }
        out |= static_cast<uint32_t>(lane << shift);
    }
    return out;
}

}  // namespace

TriCoreExecResult TriCoreSimulator::Execute(const TriCoreInsn& insn) {
    TriCoreExecResult res;
    if (insn.group == kTriCoreUnknownGroup) return res;
    const uint32_t size = TriCoreAccessSize(insn.suffix);
    for (const TriCoreOperand& op : insn.operands) res.operands.push_back(EvaluateOperand(op, size));

    const size_t k = insn.operands.size();
    if (k == 0) return res;
    const TriCoreOperand& o0 = insn.operands[0];
    const std::optional<int> destSlot = TriCoreOperandRegister(o0);
    TriCoreSlot scratch;
    TriCoreSlot& dest = destSlot ? m_regs.Slot(*destSlot) : scratch;
    TriCoreSlot& second = destSlot ? m_regs.Slot(PairSecond(*destSlot)) : scratch;
    const bool pair = IsPair(o0);
    const TriCoreOperandValue &op0 = res.Op(0), &op1 = res.Op(1), &op2 = res.Op(2), &op3 = res.Op(3);
    auto set = [&](uint32_t value, bool known) {
        if (destSlot) dest = {value, known};
    };
    auto lo = [](const TriCoreOperandValue& v) { return static_cast<uint32_t>(v.value); };
    auto forget = [&] {
        set(0, false);
        if (pair && destSlot) second = {0, false};
    };

    switch (insn.group) {
    case 0:
        if (k == 2) {
            if (op1.known) {
                set(lo(op1), true);
                if (pair && destSlot) second = {static_cast<uint32_t>(op1.value >> 32), true};
            } else {
                forget();
            }
        } else if (k == 3) {
            if (op1.known && op2.known) {
                if (pair && destSlot) {
                    dest = {lo(op2), true};
                    second = {lo(op1), true};
                }
            } else {
                forget();
            }
        } else {
            forget();
        }
        break;
    case 1:
        if (k < 2) break;
        if (op1.known)
            set(lo(op1) << 16, true);
        else
            set(0, false);
        break;
    case 2:
        if (k < 2) break;
        if (op1.isLoaded) {
            if (insn.suffix == 5) {
                set(static_cast<uint32_t>(op1.loaded << 16), true);
            } else {
                set(static_cast<uint32_t>(op1.loaded), true);
                if (pair && destSlot) second = {static_cast<uint32_t>(op1.loaded >> 32), true};
            }
        } else {
            // A load the image cannot answer: both registers of a pair have no value.
            forget();
        }
        break;
    case 4:
        if (k >= 2 && op0.known && op1.known)
            m_memory.Write(lo(op0), insn.suffix == 5 ? op1.value >> 16 : op1.value, size);
        break;
    case 5:
    case 6:
        if (k < 2) break;
        set(op1.known ? lo(op1) : 0, op1.known);
        break;
    case 7:
    case 8:
    case 9: {
        // The register gets the memory word: without it, it has no value.
        const std::optional<int> r = k >= 2 ? TriCoreOperandRegister(insn.operands[1]) : std::nullopt;
        const bool swapped = insn.group == 7 && k >= 2 && op0.known && op0.isLoaded;
        if (insn.group == 7 && k >= 2 && op0.known && op1.known) m_memory.Write(lo(op0), op1.value, size);
        if (r) {
            m_regs.Slot(*r) = {swapped ? static_cast<uint32_t>(op0.loaded) : 0u, swapped};
            if (insn.group != 7 && IsPair(insn.operands[1])) m_regs.Slot(PairSecond(*r)) = {0, false};
        }
        break;
    }

    case 10:
        if (k >= 2 && op1.known) set(lo(op1), true);
        break;
    case 25: case 26: case 27: case 29: case 31:
    case 32: case 33: case 34: case 35: {
        const bool subtract = insn.group >= 32;
        const bool saturate = insn.group == 29 || insn.group == 34;
        if (k == 2) {
            if (!op1.known) break;
            const uint32_t v = LaneArith(lo(op0), lo(op1), subtract, saturate, insn.suffix);
            if (destSlot) dest.value = v;
            res.resultAddress = v;
        } else if (k == 3) {
            if (op1.known && op2.known) {
                const uint32_t v = LaneArith(lo(op1), lo(op2), subtract, saturate, insn.suffix);
                set(v, true);
                res.resultAddress = v;
            } else if (op1.known) {
                if (destSlot) dest.value = lo(op1);
            } else if (op2.known) {
                if (destSlot) dest.value = lo(op2);
            } else {
                set(0, false);
            }
        }
        break;
    }
    case 28:
        if (k >= 3 && op1.known && op2.known) {
            const uint32_t v = lo(op1) + (lo(op2) << 16);
            set(v, true);
            res.resultAddress = v;
        }
        break;
    case 30: {
        // The dumper writes "addsc.at" with three operands: without the
        // shift count nothing is known.
        if (k < 4 || (!op1.known && !op2.known)) break;
        const uint32_t s = static_cast<uint32_t>(op3.value % 64);
        auto shl = [](uint32_t v, uint32_t n) { return n >= 32 ? 0u : v << n; };
        auto shr = [](uint32_t v, uint32_t n) { return n >= 32 ? 0u : v >> n; };
        if (insn.suffix == 4) {
            const uint32_t v = lo(op1) + shl(lo(op2), s);
            set(v, true);
            res.resultAddress = v;
        } else if (insn.suffix == 14) {
            const uint32_t v = (lo(op1) + shr(lo(op2), s)) & ~3u;
            set(v, true);
            res.resultAddress = v;
        } else if (destSlot) {
            res.resultAddress = dest.value;
        }
        break;
    }
    case 36:
        if (k == 3 && op1.known && op2.known && (lo(op1) == 0 || lo(op2) == 0)) set(0, true);
        break;
    default: break;
    }
    return res;
}

void TriCoreSimulator::RecordRelations(TriCoreDasm& receiver, TriCoreDasm& executed, const TriCoreExecResult& result) {
    auto add = [&](uint32_t kind, uint64_t value) {
        receiver.relations.push_back({kind, static_cast<uint32_t>(value)});
    };
    const uint8_t group = executed.insn.group;
    const TriCoreOperandValue &op0 = result.Op(0), &op1 = result.Op(1);
    switch (group) {
    case 0:
    case 5:
        if (op1.known) add(ZCK_REF, op1.value);
        break;
    case 2:
        if (op1.known) add(ZCK_RED, op1.value);
        break;
    case 3: case 7: case 8: case 9:
        if (op0.known) {
            add(ZCK_RED, op0.value);
            add(ZCK_WRT, op0.value);
        }
        break;
    case 4:
        if (op0.known) add(ZCK_WRT, op0.value);
        break;
    default: break;
    }
    if (group >= 12 && group <= 24 && op0.known) {
        uint32_t target = static_cast<uint32_t>(op0.value);
        if (group == 12 || group == 15 || group == 18 || group == 21) {
            const uint32_t run = m_memory.RunAddressOf(target);
            if (run != 0) {
                const std::string mnemonic = TriCoreSplitInsnText(executed.line.asmText).first;
                char hex[16];
                std::snprintf(hex, sizeof hex, "%x", run);
                executed.line.asmText = mnemonic + " " + hex;
                executed.insn = TriCoreDecodeInsn(executed.line.asmText);
                target = run;
            }
        }
        add(ZCK_CALL, target);
    }
    if (result.resultAddress != 0) add(ZCK_REF, result.resultAddress);
}

const TriCoreFuncInf* TriCoreSimulator::FragmentLabelAt(uint64_t address, const char* text) const {
    auto it = std::lower_bound(m_labels.begin(), m_labels.end(), address,
                               [](const TriCoreFuncInf& l, uint64_t a) { return l.address < a; });
    for (; it != m_labels.end() && it->address == address; ++it)
        if (it->name.find(text) != std::string::npos) return &*it;
    return nullptr;
}

void TriCoreSimulator::SimulateLine(TriCoreFuncInf& label, TriCoreDasm& line) {
    m_regs.Slot(TriCoreRegisterFile::kPc) = {static_cast<uint32_t>(line.line.addr.address), true};
    TriCoreExecResult result;
    try {
        result = Execute(line.insn);
    } catch (const std::exception&) {
        return;
    }
    RecordRelations(line, line, result);
    const TriCoreSlot& sp = m_regs.Slot(TriCoreRegisterFile::kSp);
    const TriCoreInsn& insn = line.insn;
    if ((insn.group == 0 || insn.group == 1) && !insn.operands.empty() &&
        TriCoreOperandRegister(insn.operands[0]) == TriCoreRegisterFile::kSp && !IsMemory(insn.operands[0]))
        m_baseline = static_cast<int32_t>(sp.value);
    const int32_t depth = static_cast<int32_t>(static_cast<uint32_t>(m_baseline) - sp.value);
    if (depth > 0 && static_cast<uint32_t>(depth) > label.maxStackDepth) label.maxStackDepth = static_cast<uint32_t>(depth);
}

void TriCoreSimulator::SimulateFunction(TriCoreFuncInf& label) {
    const uint16_t kind = ProgramKind();
    for (uint32_t i = label.firstLine; i < label.endLine && i < m_lines.size(); ++i) {
        TriCoreDasm& line = m_lines[i];
        line.relations.clear();
        SimulateLine(label, line);
        const uint8_t group = line.insn.group;
        const TriCoreFuncInf* fragment = nullptr;
        if (line.relations.empty()) {
            if (IsCallGroup(group)) ForgetLowerContext();
            continue;
        }
        if (kind == 7 && group == 15)
            fragment = FragmentLabelAt(line.relations.front().address, ".cocofun");
        else if (kind == 3 && group >= 12 && group <= 24)
            fragment = FragmentLabelAt(line.relations.front().address, ".PICOFF");
        if (fragment) FollowFragment(*fragment, line, 1);
        // A fragment followed is this function's own code, run on its registers.
        else if (IsCallGroup(group)) ForgetLowerContext();
    }
}

bool TriCoreSimulator::IsCallGroup(uint8_t group) {
    // call, calla, calli, fcall, fcalla, fcalli; jl, jla, jli.
    return (group >= 12 && group <= 17) || (group >= 21 && group <= 23);
}

void TriCoreSimulator::ForgetLowerContext() {
    for (int n = 0; n < 8; ++n) m_regs.Slot(n) = {0, false};
    for (int n = 2; n < 8; ++n) m_regs.Slot(16 + n) = {0, false};
    m_regs.Slot(16 + 11) = {0, false};
}

void TriCoreSimulator::FollowFragment(const TriCoreFuncInf& fragment, TriCoreDasm& caller, int depth) {
    if (depth > 10) return;
    const uint16_t kind = ProgramKind();
    for (uint32_t i = fragment.firstLine; i < fragment.endLine && i < m_lines.size(); ++i) {
        TriCoreDasm& x = m_lines[i];
        m_regs.Slot(TriCoreRegisterFile::kPc) = {static_cast<uint32_t>(x.line.addr.address), true};
        TriCoreExecResult result;
        try {
            result = Execute(x.insn);
        } catch (const std::exception&) {
            return;
        }
        RecordRelations(caller, x, result);
        if (kind == 7 && x.insn.group == 15 && !x.relations.empty())
            if (const TriCoreFuncInf* next = FragmentLabelAt(x.relations.front().address, ".cocofun"))
                FollowFragment(*next, caller, depth + 1);
    }
}
