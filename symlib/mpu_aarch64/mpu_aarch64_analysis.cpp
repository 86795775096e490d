// AArch64 analyser: every function of a section stepped word by word on the
// simulator, and what each word did turned into call records.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "mpu_aarch64/mpu_aarch64.h"
#include "mpu_aarch64/mpu_aarch64_fields.h"
#include "mpu_aarch64/mpu_aarch64_sim.h"
#include "mpu_arm/arm_code_range.h"
#include "mpu_dwarf_source.h"
#include "mpu_dumper/mpu_generic.h"
#include "mpu_inline_ahead.h"
#include "mpu_memory.h"
#include "zp_error.h"
#include "zp_kind.h"

namespace {
constexpr uint64_t kLinkEndMarker = static_cast<uint64_t>(-20);

using a64sim::Bits;

// A word that works a register out of others by adding, subtracting,
// moving or masking: the register written (31 for SP; -1 none) and the
// registers it is worked out from (bit 31 for SP). False for any other word.
bool StackArithmetic(uint32_t w, int32_t& dest, uint32_t& sources) {
    const uint32_t rd = w & 31, rn = Bits(w, 9, 5), rm = Bits(w, 20, 16);
    const bool setsFlags = w & (1u << 29);
    auto reg = [](uint32_t r, bool spAt31) { return r == 31 ? (spAt31 ? 1u << 31 : 0u) : 1u << r; };
    if ((w & 0x1F000000u) == 0x11000000u) {  // ADD/SUB (immediate), MOV to or from SP
        dest = rd == 31 && setsFlags ? -1 : int32_t(rd);
        sources = reg(rn, true);
        return true;
    }
    if ((w & 0x1F200000u) == 0x0B200000u) {  // ADD/SUB (extended register)
        dest = rd == 31 && setsFlags ? -1 : int32_t(rd);
        sources = reg(rn, true) | reg(rm, false);
        return true;
    }
    if ((w & 0x1F200000u) == 0x0B000000u || (w & 0x1F000000u) == 0x0A000000u) {  // shifted register, logical
        dest = rd == 31 ? -1 : int32_t(rd);
        sources = reg(rn, false) | reg(rm, false);
        return true;
    }
    if ((w & 0x1F800000u) == 0x12000000u) {  // logical (immediate): AND, ORR, EOR write SP
        dest = rd == 31 && Bits(w, 30, 29) == 3 ? -1 : int32_t(rd);
        sources = reg(rn, false);
        return true;
    }
    return false;
}

bool InsideRegion(const ZpSymNode& node, const MpuMemRegion& region) {
    if (node.address < region.address) return false;
    const uint64_t offset = node.address - region.address;
    return offset <= region.size && node.size <= region.size - offset;
}
}  // namespace

void A64SimDeleter::operator()(A64Sim* sim) const { delete sim; }

void Mpu_AArch64::MakeCpuState() {
    m_sim.reset(new A64Sim(m_pMemory.get(), m_names));
    InitRegisters(0);
    InitA64BitmaskImmTable();
    m_sim->cpu.SetRegFileParam(19);
}

void Mpu_AArch64::SetSimMemory() { m_sim->SetMemory(m_pMemory.get()); }

void Mpu_AArch64::SetSymbolSource(A64SymbolSource* names) {
    m_names = names;
    m_sim->SetSymbolSource(names);
}

void Mpu_AArch64::SetUp() {
    m_cpuName = "AArch64";
    m_regCount = 32;
    m_regBytes = 8;
    m_dataBigEndian = false;
    m_codeBigEndian = false;
    m_curCode = nullptr;
    MakeCpuState();
    m_sorted = false;
}

void Mpu_AArch64::InitRegisters(uint64_t start) {
    A64CpuState& cpu = m_sim->cpu;
    cpu.Reset(m_startSP);
    cpu.WriteGR(31, true, m_startSP);
    cpu.WriteGR(29, true, m_startSP);
    cpu.WriteGR(30, true, kLinkEndMarker);
    cpu.SetNextPC(start);
    cpu.CommitPC();
    m_sim->callDepth = 0;
    m_stackBased = 1u << 29;  // the caller's frame pointer
}

void Mpu_AArch64::FollowStackBased(uint32_t w) {
    int32_t dest = -1;
    uint32_t sources = 0;
    const bool arithmetic = StackArithmetic(w, dest, sources);
    // What the word writes otherwise holds no stack address, but the base
    // of a load or store, which a write-back moves along its own stack.
    uint32_t written = A64WrittenGeneralRegs(w);
    const uint32_t group = Bits(w, 28, 25);
    if (group == 0x4 || group == 0x6 || group == 0xC || group == 0xE) {
        const uint32_t rn = Bits(w, 9, 5), rt = w & 31, rt2 = Bits(w, 14, 10);
        if (rn != 31 && rn != rt && rn != rt2) written &= ~(1u << rn);
    }
    const bool based = (sources & (m_stackBased | 1u << 31)) != 0;
    m_stackBased &= ~written;
    if (!arithmetic || dest < 0) return;
    if (dest < 31) {
        if (based) m_stackBased |= 1u << dest;
        else m_stackBased &= ~(1u << dest);
        return;
    }
    // SP from a value not worked out from SP (a constant, a table's word, a
    // register without a value): another stack, whose depth counts on from
    // zero here. The write the simulator could not make counts the same.
    if (!based) m_sim->cpu.WriteGR(31, true, m_startSP);
}

int32_t Mpu_AArch64::StackDepth() {
    const uint32_t sp = static_cast<uint32_t>(m_sim->cpu.Regs().Value(31));
    const int32_t depth = static_cast<int32_t>(static_cast<uint32_t>(m_startSP) - sp);
    if (depth > m_maxDepth) m_maxDepth = depth;
    return depth;
}

uint32_t Mpu_AArch64::Step(uint64_t address, const uint8_t* bytes) { return m_sim->Step(address, bytes); }

int32_t Mpu_AArch64::AnalysisInSec(MpuMemRegion* region) {
    if (region == nullptr) return -3000;
    if (region->image == nullptr || region->size == 0) return ZEPSymLibException::EC_SECDATA;
    if (region->mappingSyms == nullptr) {
        auto made = std::make_unique<ZpMappingSymList>(1, CodeMapInf{1, AdjustAddr(region->address)});
        region->mappingSyms = made.get();
        m_madeRanges[region] = std::move(made);
    }
    if (region->labels == nullptr) return ZEPSymLibException::EC_LABEL;
    if (m_reader == nullptr) return -3000;
    m_curSection = region;
    m_curCode = region->image;

    auto* dwarf = dynamic_cast<MpuDwarfSource*>(m_reader);
    auto* inlines = dynamic_cast<MpuInlineSource*>(m_reader);
    auto* filter = dynamic_cast<A64SymbolFilter*>(m_reader);
    const bool symbolMode = filter == nullptr || filter->SymbolMode();
    const uint64_t regionEnd = region->address + region->size;

    // The functions first, then their walk; the inlined-call rows of the
    // functions are made beside the walk, which takes them in its order.
    struct Step {
        ZpSymNode node;
        size_t inlined = SIZE_MAX;  // index of its inlined-call rows
    };
    std::vector<Step> steps;
    std::vector<ZpSymNode> inlineFunctions;
    ZpSymNode node, next;
    int64_t cursor = 0;
    while (m_reader->GetNextSymNode(region->labels, node, next, cursor)) {
        ZpSymNode function;
        function.address = node.address;
        if (dwarf && dwarf->GetFuncOrVarNodeAtAddr(function, true)) {
            node = function;
        } else if (!symbolMode) {
            if (!filter->PassesNodeFilter(node.m_Id)) continue;
        } else if (node.size == 0) {
            if (next.m_Id != 0) {
                if (next.address > node.address) node.size = next.address - node.address;
            } else if (node.address < regionEnd) {
                node.size = regionEnd - node.address;
            }
        }
        if (!InsideRegion(node, *region)) continue;
        Step step{node};
        if ((node.kind == ZK_FNC || node.kind == ZK_IFN) && inlines && m_pCallInf) {
            step.inlined = inlineFunctions.size();
            inlineFunctions.push_back(node);
        }
        steps.push_back(step);
    }

    MpuInlineAhead inlined(inlines, std::move(inlineFunctions));
    int32_t result = 0;
    for (const Step& step : steps) {
        const int64_t first = m_pCallInf ? m_pCallInf->GetSize() : 0;
        result = AnalyzeFunction(region->mappingSyms, step.node);
        const int64_t last = m_pCallInf ? m_pCallInf->GetSize() : 0;
        if (step.inlined != SIZE_MAX) {
            inlined.Append(step.inlined, m_pCallInf.get());
            // The function row (at first) keeps its own function: only the
            // records after it may move into an inlined range.
            if (last != first && m_pCallInf->GetSize() > last && last - first > 1)
                MarkCallInf(first + 1, last - first - 1);
        }
    }
    m_curCode = nullptr;
    return result;
}

int32_t Mpu_AArch64::AnalyzeFunction(const ZpSymNode& function) {
    return AnalyzeFunction(m_curSection ? m_curSection->mappingSyms : nullptr, function);
}

int32_t Mpu_AArch64::AnalyzeFunction(const ZpMappingSymList* ranges, const ZpSymNode& node) {
    const uint64_t start = AdjustAddr(node.address);
    int64_t row = -1;
    if (m_pCallInf) {
        row = m_pCallInf->GetSize();
        AddFuncCallInf(&node);
    }
    m_maxDepth = 0;
    InitRegisters(start);

    int32_t result = 0;
    int32_t depth = 0;
    CodeRangeCursor range;
    const uint64_t end = node.address + node.size;
    // Words are stepped only while all four bytes lie in the section image.
    const MpuMemRegion* region = m_curSection;
    const bool haveImage = region != nullptr && region->image != nullptr;
    if (!SeekCodeRange(ranges, start, range)) {
        result = -2152;
    } else if (node.address <= start && haveImage) {
        const uint64_t regionEnd = region->address + region->size;
        uint64_t addr = start;
        while (addr >= node.address && addr < end) {
            if (!CodeRangeHolds(*ranges, range, addr)) {
                if (!SeekCodeRange(ranges, addr, range)) {
                    result = -2152;
                    break;
                }
                continue;
            }
            const bool last = CodeRangeIsLast(*ranges, range);
            if ((*ranges)[range.current].kind == 2) {
                if (last) break;
                addr = CodeRangeEnd(*ranges, range, end);
                continue;
            }
            if (addr < region->address || regionEnd - addr < 4) break;
            m_sim->ClearStepFields();
            m_curCode = region->image + (addr - region->address);
            const uint32_t word = static_cast<uint32_t>(m_curCode[0]) | static_cast<uint32_t>(m_curCode[1]) << 8 |
                                  static_cast<uint32_t>(m_curCode[2]) << 16 | static_cast<uint32_t>(m_curCode[3]) << 24;
            const uint32_t r = Step(addr, m_curCode);
            FollowStackBased(word);
            RecordStep(r, node, addr);
            depth = StackDepth();
            if (G_trace & 0x40) std::printf("adr=0x%llx stacksz %d\n", static_cast<unsigned long long>(addr), depth);
            addr += 4;
        }
    }
    if ((G_trace & 0x40) && depth < 0) std::printf("minus stacksz %d\n", depth);
    if (row >= 0) m_pCallInf->GetAt(row).stackDepth = static_cast<uint32_t>(m_maxDepth);
    m_funcStackSize[node.m_Id] = m_maxDepth;
    return result;
}

// A load or store at a known table base with an index without a value: an
// access of the variable the base lies in, when it lies in one. A store
// leaves the whole variable without a value (up to a size the set of such
// bytes can afford).
void Mpu_AArch64::RecordGuessedAccess(const ZpSymNode& node, uint64_t addr) {
    A64Sim& sim = *m_sim;
    const uint64_t at = sim.memAccessAddr;
    if (!m_pMemory) return;
    bool inData = false;
    for (const MpuMemRegion* r : m_pMemory->m_dataRegions)
        if (r->image && at >= r->address && at - r->address < r->size) inData = true;
    const uint64_t id = inData ? m_reader->GetSymNodeIdByAddr(at, 2) : 0;
    ZpSymNode variable;
    if (id == 0 || id == node.m_Id || !m_reader->GetSymNodeById(id, variable)) return;
    const uint32_t depth = static_cast<uint32_t>(StackDepth());
    if (sim.memAccessKind == 11) {
        AddCheckedCallInf(*this, m_reader, ZCK_RED, addr, node, at, id, depth);
    } else if (m_pMemory->IsWritableAddr(at)) {
        AddCheckedCallInf(*this, m_reader, ZCK_WRT, addr, node, at, id, depth);
        if (variable.size > 0 && variable.size <= 0x10000) sim.ForgetBytes(variable.address, variable.size);
    }
}

void Mpu_AArch64::RecordStep(uint32_t r, const ZpSymNode& node, uint64_t addr) {
    A64Sim& sim = *m_sim;
    auto add = [&](uint32_t kind, uint64_t to, uint64_t toNode) {
        AddCheckedCallInf(*this, m_reader, kind, addr, node, to, toNode, static_cast<uint32_t>(StackDepth()));
    };
    if (sim.memAccessGuessed) {
        RecordGuessedAccess(node, addr);
    } else if (sim.memAccessKind == 11 && sim.memAccessAddr != 0) {
        const uint64_t target = m_reader->GetSymNodeIdByAddr(sim.memAccessAddr, 2);
        if (target != node.m_Id) add(ZCK_RED, sim.memAccessAddr, target);
    } else if (sim.memAccessKind == 12 && m_pMemory && m_pMemory->IsWritableAddr(sim.memAccessAddr)) {
        add(ZCK_WRT, sim.memAccessAddr, m_reader->GetSymNodeIdByAddr(sim.memAccessAddr, 2));
    }
    const uint64_t nextPc = sim.cpu.GetNextPC();
    switch (r) {
    case 1:
        if (nextPc >= node.address && nextPc - node.address < node.size) break;
        add(ZCK_CALB, nextPc, m_reader->GetSymNodeIdByAddr(nextPc, 0));
        break;
    case 2:
        add(ZCK_CALL, nextPc, m_reader->GetSymNodeIdByAddr(nextPc, 0));
        sim.cpu.Regs().ResetArgs();
        m_stackBased &= 0x3FF80000u;  // the callee keeps X19-X29 only
        break;
    case 4:
    case 8:
        if (sim.refValue != 0) add(ZCK_REF, sim.refValue, m_reader->GetSymNodeIdByAddr(sim.refValue, 2));
        break;
    default:
        break;
    }
}
