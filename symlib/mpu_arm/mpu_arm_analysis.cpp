// Analysis half of the ARM analyser: walks every function of the executable
// sections by the mapping regions, runs each instruction on the simulator
// and turns what it did into call, branch, reference, read and write records
// and a stack size per function.
#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "logging/log.h"
#include "mpu_arm/mpu_arm.h"
#include "mpu_arm/arm_written_regs.h"
#include "mpu_arm/arm_fields.h"
#include "mpu_dwarf_source.h"
#include "mpu_dumper/mpu_generic.h"
#include "mpu_inline_ahead.h"
#include "mpu_memory.h"
#include "zp_elf_dwarf.h"
#include "zp_error.h"
#include "zp_kind.h"

namespace {

using armfields::IsThumb32Prefix;

// Code units in the instruction byte order.
uint16_t CodeHalf(const uint8_t* p, bool be) {
    // With be set, the first byte is the high one: bytes 47 70 read as 0x4770, and as 0x7047
    // without it. The byte order is that of the instructions, which can differ from that of the
    // data.
    return static_cast<uint16_t>(be ? (p[0] << 8) | p[1] : (p[1] << 8) | p[0]);
}
uint32_t CodeWord(const uint8_t* p, bool be) {
    // Each of the upper bytes is widened to unsigned before its shift, because a promoted int
    // shifted by 24 could run into the sign bit.
    return be ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
              : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

// The ELF reader as this analyser sees it.
class ArmElfSource : public ArmProgramSource {
public:
    // The reader is borrowed and not deleted here, so it has to outlive this adapter.
    explicit ArmElfSource(CZpElfDwarf* elf) : m_elf(elf) {}
    uint32_t GetElfFlags() const override { return m_elf->m_hdr.flags; }
    bool IsArmOrIarCompiler() const override { return m_elf->m_armcc || m_elf->m_iar; }
    bool IsAnalyzable() override { return m_elf->IsAnalyzable(); }
    bool IsVeneer(uint64_t id) const override { return m_elf->IsVeneer(id); }
    bool IsCodeWithoutDwarf(uint64_t id) const override { return m_elf->IsCodeWithoutDwarf(id); }
    // Without a text the result is false and both outputs keep their old contents. An offset is
    // passed on only for a nearest-symbol query; an exact one reports 0.
    bool GetSymbolName(uint64_t address, bool nearest, std::string& name, uint64_t& offset) override {
        uint32_t off = 0;
        const char* text = m_elf->GetNSymName(address, off, nearest ? 1 : 0);
        if (!text) return false;
        name = text;
        offset = nearest ? off : 0;
        return true;
    }
    // A missing name map and an id without a name both come back as an empty string, so callers
    // need no null test.
    std::string GetNodeName(const ZpSymNode& node) override {
        const char* text = m_elf->m_nameMap ? m_elf->m_nameMap->IdToStr(node.nameId) : nullptr;
        return text ? text : "";
    }

private:
    CZpElfDwarf* m_elf;
};

// The decoder's address-comment look-up over the program source.
class ArmSourceSymbols : public Arm_SymbolLookup {
public:
    // The source is held as a reference to the caller's pointer, not as a copy, so a later change
    // of Mpu_ARM::m_source is seen here at once. While that pointer is null, look-ups return
    // false.
    explicit ArmSourceSymbols(ArmProgramSource*& source) : m_source(source) {}
    bool GetNSymName(uint64_t address, bool nearest, std::string& name, uint64_t& offset) override {
        return m_source && m_source->GetSymbolName(address, nearest, name, offset);
    }

private:
    ArmProgramSource*& m_source;
};

// A name shorter than the prefix ends the loop safely within bounds: its terminating zero differs
// from the prefix character, so nothing behind it is read.
bool StartsWith(const char* name, const char* prefix) {
    for (; *prefix; ++prefix, ++name)
        if (*name != *prefix) return false;
    return true;
}

}  // namespace

void Mpu_ARM::InitAnalysis() {
    m_archVariant = 0;
    m_isVeneer = false;
    // A reader that implements ArmProgramSource itself is used directly. An ELF reader is wrapped
    // in an adapter that m_ownSource keeps alive, and with any other reader m_source stays null,
    // which is why its users test it first.
    m_source = dynamic_cast<ArmProgramSource*>(m_reader);
    if (!m_source) {
        if (auto* elf = dynamic_cast<CZpElfDwarf*>(m_reader)) {
            m_ownSource = std::make_unique<ArmElfSource>(elf);
            m_source = m_ownSource.get();
        }
    }
    // Both interfaces are optional: the cast gives null when the reader does not offer them, and
    // the walk then does without debugging information or inlined-call rows.
    m_dwarf = dynamic_cast<MpuDwarfSource*>(m_reader);
    m_inline = dynamic_cast<MpuInlineSource*>(m_reader);
    m_symbols = std::make_unique<ArmSourceSymbols>(m_source);
    m_decoder = std::make_unique<Arm_DisASM>(m_symbols.get(), m_archVariant, m_codeBigEndian, m_regs.get());
    // BE-8: big-endian data, little-endian instructions.
    if (m_reader && m_source && (m_source->GetElfFlags() & 0x00800000u)) m_codeBigEndian = false;
}

Arm_DisASM* Mpu_ARM::SetUp() {
    m_cpuName = "ARM";
    m_archVariant = 0;
    m_regCount = 16;
    m_regBytes = 4;
    ResetSimState();
    // Condition 14 is "always" in the ARM encoding, and a zero mask means that no IT block is
    // open.
    m_nItCond = 14;
    m_nItMask = 0;
    m_bItActive = 0;
    m_bModeWidthChanged = 0;
    m_isVeneer = false;
    // Replacing the decoder destroys the earlier one, so a pointer returned by a previous call is
    // no longer valid. The returned pointer stays owned by m_decoder.
    m_decoder = std::make_unique<Arm_DisASM>(m_symbols.get(), m_archVariant, m_codeBigEndian, m_regs.get());
    return m_decoder.get();
}

void Mpu_ARM::SetRegisterNameStyle(int32_t style) {
    if (m_decoder) m_decoder->SetRegisterNameStyle(style);
}

// Bit 0 marks Thumb code in a symbol or branch address and is not part of the location: 0x8001
// becomes 0x8000. The mask also cuts the address to 32 bits.
uint64_t Mpu_ARM::AdjustAddr(uint64_t address) { return address & 0xFFFFFFFEull; }

// The kind written here is the state the walk later tests: 1 for ARM code, 0 for Thumb code, 2 for
// data. When the result is false, kind is left as it was.
bool Mpu_ARM::IsMappingSymbol(const Elf64_Sym&, const char* name, int32_t& kind) {
    if (!name || name[0] != '$') return false;
    auto is = [&](const char* base) {
        // A mapping symbol may carry a suffix after a dot, so "$a" and "$a.7" match while "$abc"
        // does not. Indexing at the prefix length is within the string because StartsWith has
        // already matched that many characters.
        return std::strcmp(name, base) == 0 || (StartsWith(name, base) && name[std::strlen(base)] == '.');
    };
    if (is("$a")) {
        kind = 1;
        return true;
    }
    if (is("$t")) {
        kind = 0;
        return true;
    }
    if (is("$d")) {
        kind = 2;
        return true;
    }
    // These names are matched whole, without the dotted suffix that the three above accept.
    if (std::strcmp(name, "$b") == 0 || std::strcmp(name, "$f") == 0 || std::strcmp(name, "$p") == 0) {
        kind = -1;
        return true;
    }
    return false;
}

bool Mpu_ARM::FindMappingRegion(const ZpMappingSymList* list, uint64_t address, CodeMapInf& current,
                                CodeMapInf& next, bool& started) {
    if (!list) return false;
    // The search position lives in m_findCursor between calls, so a run of queries can continue
    // from the last region. A caller that passes started as false makes the search begin afresh.
    if (!started) m_findCursor.started = false;
    const bool found = SeekCodeRange(list, address, m_findCursor);
    started = m_findCursor.started;
    if (!found) return false;
    // The outputs are written only after a successful search. Behind the last region there is no
    // successor, so next becomes an entry with -1 and the highest address.
    current = (*list)[m_findCursor.current];
    if (CodeRangeIsLast(*list, m_findCursor))
        next = CodeMapInf{-1, ~0ull};
    else
        next = (*list)[m_findCursor.next];
    return true;
}

// ---- analysis ----

void Mpu_ARM::Analysis() {
    // An existing call list means the analysis has already run; a second call must not add its
    // records again.
    if (m_pCallInf) return;
    if (!m_pMemory) SetMemory();
    m_unknownBytes.Clear();
    m_listLater = true;
    try {
        Mpu::Analysis();
    } catch (...) {
        // The flag must be reset on the failing path too, or it would stay set after the exception
        // has left this method.
        m_listLater = false;
        throw;
    }
    m_listLater = false;
}

int32_t Mpu_ARM::AnalysisInSec(MpuMemRegion* section) {
    if (!section) return -3000;
    if (!section->image || section->size == 0) return ZEPSymLibException::EC_SECDATA;
    if (!section->mappingSyms || section->mappingSyms->empty()) return ZEPSymLibException::EC_MAPPINGSYM;
    if (!section->labels || section->labels->empty()) return ZEPSymLibException::EC_LABEL;
    // decode, LeavesThroughBx and AnalysisInFunc take their bounds from m_curSection, so it has to
    // be set before the first function is walked.
    m_curSection = section;
    m_curCode = section->image;
    if (!m_reader) return -3000;

    const uint64_t secStart = section->address, secEnd = section->address + section->size;
    // The functions first, then their walk; the inlined-call rows of the
    // functions are made beside the walk, which takes them in its order.
    struct Step {
        ZpSymNode node;
        // A default Step counts as skipped, so a label that is not to be walked can be stored as
        // an empty entry.
        bool skipped = true, veneer = false, inside = false;
        size_t inlined = SIZE_MAX;  // index of its inlined-call rows
    };
    std::vector<Step> steps;
    std::vector<ZpSymNode> inlineFunctions;
    ZpSymNode label, next;
    int64_t cursor = 0;
    while (m_reader->GetNextSymNode(section->labels, label, next, cursor)) {
        ZpSymNode node = label;
        ZpSymNode function;
        function.address = label.address;
        // A function known to the debugging information at the label's address replaces the label,
        // together with its size and id.
        if (m_dwarf && m_dwarf->GetFuncOrVarNodeAtAddr(function, true) && function.m_Id != 0) {
            node = function;
        } else if (m_source && !m_source->IsAnalyzable() && !m_source->IsCodeWithoutDwarf(label.m_Id)) {
            // The debugging information stands in for the labels: only veneers.
            if (!m_source->IsVeneer(label.m_Id)) {
                steps.push_back(Step{});
                continue;
            }
        } else if (node.size == 0) {
            // A label without a size reaches to the next label, or to the section end if it is the
            // last: labels at 0x8000 and 0x8024 give the first one 0x24 bytes. Two labels at one
            // address leave the size at 0, and the walk then runs no instruction for the first.
            if (next.m_Id != 0 && next.address > node.address)
                node.size = next.address - node.address;
            else if (next.m_Id == 0 && secEnd > node.address)
                node.size = secEnd - node.address;
        }
        Step step{node, false, m_source && m_source->IsVeneer(node.m_Id)};
        const uint64_t start = AdjustAddr(node.address);
        // The whole function has to fit: in a section from 0x8000 to 0x8100, one at 0x80F0 with
        // 0x20 bytes ends at 0x8110 and is only traced as skipped.
        step.inside = start >= secStart && start + node.size <= secEnd;
        const uint8_t kind = node.kind;
        if (step.inside && m_inline && m_pCallInf && (kind == ZK_FNC || kind == ZK_IFN || kind == ZK_UFN)) {
            // The index is taken before the push, so it is the position the function gets in the
            // list handed to MpuInlineAhead.
            step.inlined = inlineFunctions.size();
            inlineFunctions.push_back(node);
        }
        steps.push_back(step);
    }

    MpuInlineAhead inlined(m_inline, std::move(inlineFunctions));
    int32_t result = 0;
    for (const Step& step : steps) {
        // This is set before the skip test, so a skipped step also replaces the veneer state of
        // the step before it.
        m_isVeneer = step.veneer;
        const ZpSymNode& node = step.node;
        if (step.skipped) continue;
        if (step.inside) {
            const int64_t before = m_pCallInf ? m_pCallInf->GetSize() : 0;
            const int32_t rc = AnalysisInFunc(section->mappingSyms, node);
            // A function that fails is logged and the walk goes on with the next one. The value
            // returned at the end is that of the last function walked.
            if (rc != 0) {
                char text[160];
                std::snprintf(text, sizeof text, " Mpu_ARM::AnalysisInSec() rcode=%d in 0x%08llx-0x%08llx", rc,
                              static_cast<unsigned long long>(node.address),
                              static_cast<unsigned long long>(node.address + node.size));
                ZpSymLog(text);
            }
            if (step.inlined != SIZE_MAX) {
                // Rows from before up to here belong to the walk, and those appended next are the
                // inlined ones. With 10 rows before and 15 now, own is 5; if Append brings the
                // size to 17, the 5 rows from index 10 are marked. Nothing is marked when either
                // group is empty.
                const int64_t own = m_pCallInf->GetSize() - before;
                inlined.Append(step.inlined, m_pCallInf.get());
                if (own > 0 && m_pCallInf->GetSize() > before + own) MarkCallInf(before, own);
            }
            result = rc;
        } else if (G_trace & 0x800) {
            WriteLog("Mpu_ARM::AnalysisInSec() skip 0x%08llx 0x%llx ID=%016llx",
                     static_cast<unsigned long long>(node.address), static_cast<unsigned long long>(node.size),
                     static_cast<unsigned long long>(node.m_Id));
        }
    }
    return result;
}

int32_t Mpu_ARM::AnalysisInFunc(const ZpMappingSymList* list, const ZpSymNode& function) {
    uint32_t cur = static_cast<uint32_t>(AdjustAddr(function.address));
    // The end is kept in 64 bits so that a function at the top of the address space does not wrap:
    // 0xFFFFFFF0 plus 0x10 gives 0x100000000.
    const uint64_t fStart = cur, fEnd = fStart + function.size;
    if (G_trace & 0x800)
        WriteLog("Mpu_ARM::AnalysisInFunc() 0x%08llx 0x%llx ID=%016llx", static_cast<unsigned long long>(fStart),
                 static_cast<unsigned long long>(function.size), static_cast<unsigned long long>(function.m_Id));
    AddFuncCallInf(&function);
    // The function's row is remembered by index, since its stack size is known only after the walk
    // and further rows are added behind it meanwhile.
    const int64_t funcRow = m_pCallInf ? m_pCallInf->GetSize() - 1 : -1;

    m_funcMaxStackSize = 0;
    m_regs->ResetAll();
    // This has to follow ResetAll, so that the walk starts with a known SP that is marked as stack
    // based. Depths are measured from this start value.
    SetStackSp(startSPforFUNC);
    m_savedSp = -1;
    m_pcLoaded = 0;
    m_lrLoaded = 0;
    // The IT block of the previous function does not run on here.
    m_nItMask = 0;
    m_bItActive = 0;

    int32_t result = 0;
    int32_t depth = 0;
    CodeRangeCursor region;
    if (!list || !SeekCodeRange(list, cur, region)) {
        result = -2152;
    } else {
        // The lower bound matters too: cur has 32 bits and may wrap to a low address after the
        // last instruction, which would otherwise still be below fEnd.
        while (cur >= fStart && cur < fEnd) {
            if (!CodeRangeHolds(*list, region, cur) && !SeekCodeRange(list, cur, region)) {
                result = -2152;
                break;
            }
            if (!CodeRangeHolds(*list, region, cur)) {
                // The last region starts above the address: nothing holds it.
                result = -2152;
                break;
            }
            const uint64_t regionEnd = CodeRangeEnd(*list, region, fEnd);
            const int32_t state = (*list)[region.current].kind;
            if (state == 2) {
                // Data in the last region has no code behind it, so the walk ends here without an
                // error.
                if (CodeRangeIsLast(*list, region)) break;
                if (G_trace & 0x800)
                    WriteLog("Mpu_ARM     skip data %08" PRIx32 ": to %08" PRIx32, cur,
                             static_cast<uint32_t>(regionEnd));
                cur = static_cast<uint32_t>(regionEnd);
                continue;
            }
            const MpuMemRegion* section = m_curSection;
            if (!section || !section->image || cur < section->address || cur - section->address >= section->size) {
                result = -2152;
                break;
            }
            // The pointer is worked out anew from the address at each step, so a jump over data
            // needs no second adjustment.
            m_curCode = section->image + (cur - section->address);
            // Every field of the last instruction goes: a kept access kind
            // would repeat its read or write after every later instruction.
            m_refAdr = 0;
            m_refKind = 0;
            m_memAdr = 0;
            m_memAccess = 0;
            m_guessAccess = 0;
            // SP is noted before the instruction runs, because a return such as "pop {r4, pc}"
            // releases the frame that the code behind it still uses.
            const bool spKnown = m_regs->IsKnown(13) != 0;
            const int32_t spBefore = static_cast<int32_t>(m_regs->Value(13));
            // This must be asked before decode, since it depends on the IT state in front of the
            // instruction and not on what execution leaves.
            const bool returns = LeavesThroughBx(m_curCode, state);
            const instKind kind = decode(cur, m_curCode, state);
            // SP set from a value not worked out from SP (a constant, a
            // vector-table entry, a banked SP) is another stack: nothing of
            // it is this function's frame, whose depth counts on from zero
            // there.
            if (m_regs->IsKnown(13) && !m_regs->IsStackBased(13)) SetStackSp(startSPforFUNC);
            RecordStep(kind, function, cur, spBefore, spKnown);
            // A BX out of the function is a return as much as a load of PC
            // ("pop {r1}; bx r1" where Thumb code must interwork): the code
            // after it is reached by an earlier branch, with that one's stack,
            // or, when no branch was seen, with the function's full frame
            // (SP before the BX is already the caller's).
            const uint32_t target = m_regs->Value(15);
            // A branch of kind 17 whose target lies inside the function is no return and keeps its
            // SP. Nothing is restored either when no code follows. With no saved SP and a deepest
            // frame of 24 bytes, the next instruction starts at startSPforFUNC - 24.
            if (returns && (kind != 17 || target < fStart || target >= fEnd) && cur + m_insnSize < fEnd) {
                if (m_savedSp != -1)
                    SetStackSp(static_cast<uint32_t>(m_savedSp));
                else if (spKnown)
                    SetStackSp(startSPforFUNC - static_cast<uint32_t>(m_funcMaxStackSize));
            }
            depth = StackDepth();
            if (G_trace & 0x40)
                std::printf("adr=0x%08" PRIx64 " stacksz %d\n", static_cast<uint64_t>(cur), depth);
            // decode sets m_insnSize before it gives up on a cut-off instruction, so the address
            // still advances and the loop ends.
            cur += m_insnSize;
        }
    }
    if ((G_trace & 0x40) && depth < 0) std::printf("minus stacksz %d\n", depth);

    const int32_t size = DecideStackSize(function);
    if (m_pCallInf && funcRow >= 0) m_pCallInf->GetAt(funcRow).stackDepth = static_cast<uint32_t>(size);
    m_funcStackSize[function.m_Id] = size;
    return result;
}

bool Mpu_ARM::LeavesThroughBx(const uint8_t* code, int32_t state) const {
    const MpuMemRegion* section = m_curSection;
    if (!code || !section || !section->image || code < section->image ||
        code >= section->image + section->size)
        return false;
    const size_t left = section->image + section->size - code;
    const bool be = m_codeBigEndian;
    if (state == 0) {
        // Inside an IT block the BX is conditional and the walk goes on.
        if (left < 2 || m_nItMask != 0) return false;
        // The mask drops the register field but keeps bit 7, which tells BX from BLX: 0x4770 (bx
        // lr) gives 0x4700 and matches, 0x4788 (blx r1) gives 0x4780 and does not.
        return (CodeHalf(code, be) & 0xFF87) == 0x4700;
    }
    // The condition field is part of the comparison, so just the unconditional form counts:
    // 0xE12FFF1E (bx lr) matches, while a conditional BX lets the walk continue with its present
    // SP.
    return left >= 4 && (CodeWord(code, be) & 0xFFFFFFF0u) == 0xE12FFF10u;
}

instKind Mpu_ARM::decode(uint64_t address, const uint8_t* code, int32_t state) {
    if (!code) return 0;
    const uint32_t adr = static_cast<uint32_t>(address);
    // R15 starts as the address of the instruction itself. Executing a branch replaces it, and
    // RecordStep then reads the target from there.
    m_regs->Set(15, adr);
    // Bytes left in the section image from code on: nothing past it is read.
    uint32_t left = 4;
    if (m_curSection && m_curSection->image && code >= m_curSection->image &&
        code < m_curSection->image + m_curSection->size)
        left = static_cast<uint32_t>(m_curSection->image + m_curSection->size - code);
    const bool be = m_codeBigEndian;
    if (state != 0) {
        m_insnSize = 4;
        m_nThumb = 0;
        if (left < 4) return 0;
        const uint32_t word = CodeWord(code, be);
        if (G_trace & 0x800) {
            WriteLog("Mpu_ARM::decode_ARM %08" PRIx32 ":", adr);
            std::printf("decode_ARM   %08" PRIx32 ": %08" PRIx32 "\n", adr, word);
        }
        if ((G_trace & 0x100) && m_decoder) {
            Zp_Dasm scratch;
            scratch.addr.address = adr;
            uint64_t next = 0;
            m_decoder->DecodeLine(scratch, word, 1, next);
        }
        // The written set must be emptied before execution, so that ForgetUnwritten compares
        // against this instruction alone. Registers reported by ArmRestoredRegs are taken out of
        // the mask and so keep their value.
        m_regs->ClearWritten();
        const instKind result = ExecuteARM(adr, word);
        ForgetUnwritten(ArmWrittenRegs(word) & ~ArmRestoredRegs(word));
        return result;
    }
    m_insnSize = 2;
    m_nThumb = 1;
    if (left < 2) return 0;
    const uint16_t h1 = CodeHalf(code, be);
    const bool wide = IsThumb32Prefix(h1);
    // If the section ends in the middle of a 32-bit instruction, the second half is taken as 0
    // instead of being read.
    const uint16_t h2 = wide && left >= 4 ? CodeHalf(code + 2, be) : 0;
    if (G_trace & 0x800) {
        WriteLog("Mpu_ARM::decode_Thumb %08" PRIx32 ":", adr);
        if (wide)
            std::printf("decode_Thumb %08" PRIx32 ": %04x %04x\n", adr, h1, h2);
        else
            std::printf("decode_Thumb %08" PRIx32 ": %04x\n", adr, h1);
    }
    if ((G_trace & 0x100) && m_decoder) {
        Zp_Dasm scratch;
        scratch.addr.address = adr;
        uint64_t next = 0;
        m_decoder->DecodeLine(scratch, wide ? (uint32_t{h1} << 16) | h2 : h1, 0, next);
    }
    uint32_t a = adr;
    m_regs->ClearWritten();
    const instKind result = ExecuteThumb(a, code, left);
    ForgetUnwritten(ThumbWrittenRegs(h1, h2) & ~ThumbRestoredRegs(h1, IsThumb32Prefix(h1) ? h2 : 0));
    // The length follows from the prefix test alone, whatever execution left in m_insnSize.
    m_insnSize = wide ? 4 : 2;
    return result;
}

// What the instruction writes and the simulator did not set (a load it
// could not make, an operand without a value) holds no value: an earlier
// value, a function address before a load over it, must not outlive it.
void Mpu_ARM::ForgetUnwritten(uint32_t written) {
    // Each round handles the lowest set bit and then clears it. If an instruction writes r0 and r1
    // (binary 11) and the simulator set r0, binary 10 is left and r1 is forgotten.
    for (uint32_t lost = written & ~m_regs->Written(); lost != 0; lost &= lost - 1)
        m_regs->Forget(std::countr_zero(lost));
}

int32_t Mpu_ARM::StackDepth() {
    // Without a known SP the depth counts as 0 and the maximum stays untouched.
    if (!m_regs->IsKnown(13)) return 0;
    // The stack grows downwards, so pushing four registers lowers SP by 16 and gives a depth of
    // 16. An SP above the start value gives a negative depth, which cannot raise the maximum.
    const int32_t depth = static_cast<int32_t>(startSPforFUNC - m_regs->Value(13));
    if (depth > m_funcMaxStackSize) m_funcMaxStackSize = depth;
    return depth;
}

void Mpu_ARM::AddRelation(uint32_t kind, uint32_t from, const ZpSymNode& function, uint64_t to, uint64_t targetId) {
    // StackDepth also updates the function's maximum, so adding a record has that side effect. The
    // depth is the one after the instruction has run.
    const int32_t depth = StackDepth();
    AddCheckedCallInf(*this, m_reader, kind, from, function, to, targetId, static_cast<uint32_t>(depth));
}

namespace {
// Larger variables keep their bytes after a store at an unknown index: the
// set of bytes without a value would cost more than the analysis.
constexpr uint64_t kMaxForgottenVariable = 0x10000;

bool InDataImage(const MpuMemory& memory, uint32_t address) {
    // The offset is compared with the size, rather than the address with an end, so a region
    // reaching the top of the address space does not overflow.
    for (const MpuMemRegion* r : memory.m_dataRegions)
        if (r->image && address >= r->address && address - r->address < r->size) return true;
    return false;
}
}  // namespace

// A load or store at a table base plus an index without a value: an access
// of the variable the base lies in, when it lies in one. A store leaves the
// whole variable without a value.
void Mpu_ARM::RecordGuessedAccess(const ZpSymNode& function, uint32_t cur) {
    const uint32_t at = m_guessAdr;
    if (!m_pMemory || !InDataImage(*m_pMemory, at)) return;
    const uint64_t id = m_reader->GetSymNodeIdByAddr(at, 2);
    ZpSymNode variable;
    if (id == 0 || id == function.m_Id || !m_reader->GetSymNodeById(id, variable)) return;
    // Access kind 15 is a load, as in RecordStep; what gets past this block is handled as a store.
    if (m_guessAccess == 15) {
        AddRelation(ZCK_RED, cur, function, at, id);
        return;
    }
    if (!m_pMemory->IsWritableAddr(at)) return;
    AddRelation(ZCK_WRT, cur, function, at, id);
    if (variable.size > 0 && variable.size <= kMaxForgottenVariable)
        StoreUnknown(static_cast<uint32_t>(variable.address), static_cast<uint32_t>(variable.size));
}

void Mpu_ARM::RestoreSavedSp(int32_t spBefore, bool spKnownBefore) {
    // The SP noted at the latest branch or call comes first, then the one before the current
    // instruction. If neither is known, SP is left as it stands.
    if (m_savedSp != -1)
        SetStackSp(static_cast<uint32_t>(m_savedSp));
    else if (spKnownBefore)
        SetStackSp(static_cast<uint32_t>(spBefore));
}

void Mpu_ARM::SetStackSp(uint32_t value) {
    m_regs->Set(13, value);
    // The mark is needed because AnalysisInFunc takes a known SP without it for a different stack
    // and sets it back to the start value.
    m_regs->MarkStackBased(13, true);
}

void Mpu_ARM::RecordStep(instKind kind, const ZpSymNode& function, uint32_t cur, int32_t spBefore,
                         bool spKnownBefore) {
    if (!m_reader) return;
    const uint64_t fStart = AdjustAddr(function.address), fEnd = fStart + function.size;
    auto codeId = [&](uint64_t a) { return m_reader->GetSymNodeIdByAddr(a, 0); };
    auto dataId = [&](uint64_t a) { return m_reader->GetSymNodeIdByAddr(a, 2); };
    auto sp = [&] { return static_cast<int32_t>(m_regs->Value(13)); };

    // An exact address goes before a guessed one. Reads that fall into the function itself, such
    // as its own literal pool, give no record, and writes count only at writable addresses.
    if (m_memAccess == 15 && m_memAdr != 0) {
        const uint64_t id = dataId(m_memAdr);
        if (id != function.m_Id) AddRelation(ZCK_RED, cur, function, m_memAdr, id);
    } else if (m_memAccess == 16 && m_pMemory && m_pMemory->IsWritableAddr(m_memAdr)) {
        AddRelation(ZCK_WRT, cur, function, m_memAdr, dataId(m_memAdr));
    } else if (m_memAccess == 0 && m_guessAccess != 0) {
        RecordGuessedAccess(function, cur);
    }

    const uint32_t pc = m_regs->Value(15);
    switch (kind) {
    case 1:
        // A target inside the function is a plain jump, and its SP is kept for code that follows a
        // later return. A target equal to fEnd already lies outside and is recorded as a branch to
        // other code.
        if (pc >= fStart && pc < fEnd) {
            m_savedSp = sp();
        } else {
            AddRelation(ZCK_CALB, cur, function, pc, codeId(pc));
            // With LR reloaded before the branch, the function has already released its frame, as
            // in a tail call. The code behind it still runs with that frame, so SP goes back
            // instead of being saved.
            if (m_lrLoaded == 1) {
                RestoreSavedSp(spBefore, spKnownBefore);
                m_lrLoaded = 0;
            } else {
                m_savedSp = sp();
            }
        }
        break;
    case 2:
        AddRelation(ZCK_CALL, cur, function, pc, codeId(pc));
        m_savedSp = sp();
        // The called function may change the argument registers, so values held in them must not
        // be used after the call.
        m_regs->ResetArgs();
        break;
    case 13:
        AddRelation(ZCK_CALX, cur, function, pc, codeId(pc));
        m_regs->ResetArgs();
        break;
    case 17:
        // In a veneer the jump itself is the call to the real target; in ordinary functions this
        // kind yields at most an address reference.
        if (m_isVeneer) {
            AddRelation(ZCK_CALX, cur, function, pc, codeId(pc));
            m_regs->ResetArgs();
        } else if (m_refKind == 3 && m_refAdr != 0) {
            AddRelation(ZCK_REF, cur, function, m_refAdr, dataId(m_refAdr));
        }
        break;
    case 14:
        AddRelation(ZCK_REFT, cur, function, m_refAdr, dataId(m_refAdr));
        break;
    default:
        if (m_refKind == 3 && m_refAdr != 0) AddRelation(ZCK_REF, cur, function, m_refAdr, dataId(m_refAdr));
        break;
    }

    if (m_pcLoaded == 1) {
        if (m_isVeneer) AddRelation(ZCK_CALX, cur, function, pc, codeId(pc));
        // Loading PC ends this path, so SP is put back only if the function has more code.
        // Clearing the flag afterwards keeps the next instruction from being treated as a return.
        if (cur + m_insnSize < fEnd) RestoreSavedSp(spBefore, spKnownBefore);
        m_pcLoaded = 0;
    }
}

int32_t Mpu_ARM::DecideStackSize(const ZpSymNode& function) {
    int32_t max = m_funcMaxStackSize;
    if (m_source && m_source->IsArmOrIarCompiler()) {
        const int32_t v =
            m_dwarf && m_reader
                ? m_dwarf->GetStackSizeFromLocList(m_reader->GetSymNodeIdByAddr(AdjustAddr(function.address), 0))
                : 0;
        // For these compilers a size from the location list overrides the simulated one; 0 means
        // there is none, and the simulated maximum stays.
        if (v != 0)
            max = v;
        else if (max < 0)
            max = 0;
    } else if (static_cast<uint32_t>(max) > 0x100000u) {
        // The simulated depth is given up above 0x100000 bytes, and the frame information decides
        // instead, or 0 without it. The comparison is unsigned, so a negative value would end here
        // as well: -8 becomes 0xFFFFFFF8.
        max = m_dwarf ? m_dwarf->GetFDE(AdjustAddr(function.address)) : 0;
        if (G_trace & 0x40) std::printf("m_funcMaxStackSize fr .debug_frame %d\n", max);
    } else if (G_trace & 0x40) {
        std::printf("m_funcMaxStackSize %d\n", max);
    }
    m_funcMaxStackSize = max;
    return max;
}

int32_t Mpu_ARM::GetPrecedingThumbHalfwords(MpuMemRegion* section, uint64_t address, uint16_t* halfwords,
                                            int32_t* states) {
    if (!section || !section->image || !halfwords || !states) return 0;
    const ZpMappingSymList* list = section->mappingSyms;
    uint64_t p = address - 2;
    // The lambda dereferences list, so the null test has to come before its first use. Each query
    // starts with a fresh cursor, and CodeRangeHolds rejects a region that begins above the
    // address.
    auto thumbAt = [&](uint64_t a) {
        CodeRangeCursor c;
        return SeekCodeRange(list, a, c) && CodeRangeHolds(*list, c, a) && (*list)[c.current].kind == 0;
    };
    if (!list || !thumbAt(p)) return 0;
    int32_t count = 0;
    // The walk goes backwards: entry 0 is the halfword at address - 2, entry 1 the one at address
    // - 4. Both arrays need room for eight entries.
    for (int i = 0; i < 8; ++i) {
        if (p < section->address || p + 2 > section->address + section->size) break;
        const uint8_t* b = section->image + (p - section->address);
        halfwords[i] = CodeHalf(b, m_codeBigEndian);
        states[i] = 0;
        p -= 2;
        // Stopping at the first address outside Thumb code keeps ARM words and literal data from
        // being read as Thumb halfwords.
        if (!thumbAt(p)) break;
        ++count;
    }
    return count;
}
