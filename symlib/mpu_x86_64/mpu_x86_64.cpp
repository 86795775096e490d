#include "mpu_x86_64/mpu_x86_64.h"

#include <algorithm>
#include <system_error>

#include "mpu_analysis_lock.h"
#include "mpu_memory.h"
#include "point_hook.h"
#include "mpu_x86_64/x86_64_dasm.h"
#include "mpu_x86_64/x86_64_length.h"
#include "mpu_x86_64/x86_64_sim.h"
#include "zp_elf_dwarf.h"
#include "zp_error.h"
#include "zp_kind.h"

namespace X86_64 {

namespace {

// A buffer window of the reader that no other walk of it uses.
constexpr int32_t kWinDynamic = 21;

// Entries the walk may read: an entry size that never advances the cursor,
// one too small for its record, or contents past the end of the file would
// loop or read garbage.
bool UsableTable(CZpElfDwarf& elf, const ZpElfSecHdr& h, uint64_t recordSize, const char* name) {
    const uint64_t fileSize = elf.m_file ? elf.m_file->FileSize() : 0;
    const char* why = nullptr;
    if (h.entsize == 0)
        why = "entry size 0";
    else if (h.entsize < recordSize)
        why = "entry size below its record";
    else if (h.offset > fileSize || h.size > fileSize - h.offset)
        why = "contents beyond the end of the file";
    if (!why) return true;
    ZpSymLog("[SYM] Mpu_X86_64: section %s skipped: %s", name, why);
    return false;
}

bool AnalyzeWithTable(DasmTable_X86_64& table, const std::set<uint64_t>& pcThunks, const Zp_Dasm& line,
                      std::vector<ListingRelation>& out, std::vector<AccessRecord>& records) {
    records.clear();
    if (!table.AnalyzeInsn(line, records) || records.empty()) return false;
    for (const AccessRecord& r : records) {
        // A pc thunk's call only loads the return address.
        if (pcThunks.count(r.address)) continue;
        out.push_back({r.kind, line.addr.address, r.address});
    }
    return true;
}

}  // namespace

Mpu_X86_64::Mpu_X86_64(MpuReader* reader) : Mpu_Generic(reader), m_table(std::make_unique<DasmTable_X86_64>()) {
    m_cpuName = "x86-64";
}

Mpu_X86_64::~Mpu_X86_64() {
    WaitStackAhead();
    WaitListingAhead();
}

namespace {
PointHook<Mpu_X86_64::StackAheadPoint>& StackAheadHook() {
    static PointHook<Mpu_X86_64::StackAheadPoint> hook;
    return hook;
}

void RunStackAheadHook(Mpu_X86_64::StackAheadPoint point) { StackAheadHook().Run(point); }
}  // namespace

void Mpu_X86_64::SetStackAheadHook(std::function<void(StackAheadPoint)> hook) { StackAheadHook().Set(std::move(hook)); }

void Mpu_X86_64::WaitStackAhead() noexcept {
    std::lock_guard<std::mutex> hold(m_stackAheadLock);
    if (!m_stackAhead.valid()) return;
    try {
        m_stackAhead.get();
    } catch (...) {
        // Each size is worked out on its own when asked for.
    }
}

bool Mpu_X86_64::MakeDisAssembleData(const std::u16string& objectPath) {
    // The lines the sizes' thread reads go now.
    WaitStackAhead();
    m_aheadSizes.clear();
    return Mpu_Generic::MakeDisAssembleData(objectPath);
}

void Mpu_X86_64::Analysis() {
    if (m_pCallInf) return;
    if (m_reader) m_reader->ListingWaitBegins();
    MakeInlinedRowsWhileListing();
    WorkWhileListing();
    EnsureListing();
    std::vector<std::pair<uint64_t, uint64_t>> ranges = std::move(m_functionRanges);
    m_functionRanges.clear();
    // Lines not kept would be listed again, unless the outline stands for
    // them: the sizes are asked for one by one then.
    const bool fromOutline = LinesOutlined();
    if ((fromOutline || (m_keepLines && !m_linesDropped)) && !ranges.empty() && m_reader) {
        // Sorted here: the thread only reads the lines (or the outline), and
        // nothing writes them until the next object (MakeDisAssembleData
        // waits for it); lines listed again for a view meanwhile leave the
        // outline alone.
        if (!fromOutline) SortLines();
        std::lock_guard<std::mutex> hold(m_stackAheadLock);
        m_aheadSizes.clear();
        try {
            m_stackAhead = std::async(std::launch::async, [this, fromOutline, ranges = std::move(ranges)] {
                RunStackAheadHook(StackAheadPoint::kStart);
                std::vector<RangeSize> out;
                out.reserve(ranges.size());
                for (const auto& [address, size] : ranges)
                    out.push_back({address, size, StackSizeOfRange(address, size, fromOutline)});
                return out;
            });
        } catch (const std::system_error&) {
            // No thread: each size is worked out when asked for.
        }
    }
    Mpu_Generic::Analysis();
}

bool Mpu_X86_64::CompareOperands(const char* first, const char* second, uint32_t flag) {
    AnalyzeDasm comparer;
    return comparer.Compare(first ? first : "", second ? second : "", flag);
}

bool Mpu_X86_64::CompareOperands2(const std::string& text, std::string& out, uint32_t flag) {
    AnalyzeDasm comparer;
    return comparer.MaskOperands(text, out, flag);
}

bool Mpu_X86_64::GetCommentStart(const char*& text) {
    text = "#";
    return true;
}

int32_t Mpu_X86_64::GetFuncStackSize(uint64_t functionId) {
    auto it = m_funcStackSize.find(functionId);
    if (it != m_funcStackSize.end()) return it->second;
    ZpSymNode node;
    if (!m_reader || !m_reader->GetSymNodeById(functionId, node)) return 0;
    // A failed dumper run reaches the caller, and no 0 is kept for the function.
    EnsureListing();
    int32_t size = 0;
    bool ahead = false;
    {
        std::lock_guard<std::mutex> hold(m_stackAheadLock);
        if (m_stackAhead.valid()) {
            RunStackAheadHook(StackAheadPoint::kWait);
            try {
                m_aheadSizes = m_stackAhead.get();
            } catch (...) {
                m_aheadSizes.clear();
            }
        }
        const auto at = std::lower_bound(m_aheadSizes.begin(), m_aheadSizes.end(), std::make_pair(node.address, node.size),
                                         [](const RangeSize& r, const std::pair<uint64_t, uint64_t>& k) {
                                             return std::make_pair(r.address, r.size) < k;
                                         });
        if (at != m_aheadSizes.end() && at->address == node.address && at->size == node.size) {
            size = at->stack;
            ahead = true;
            ++m_takenAhead;
        }
    }
    if (!ahead) size = CalcFuncStackSize(node);
    m_funcStackSize[functionId] = size;
    return size;
}

int32_t Mpu_X86_64::CalcFuncStackSize(const ZpSymNode& function) {
    // The function's lines in place: a copy per function (DisAssembleForFunc)
    // costs more than the count itself.
    try {
        EnsureListing();
        if (LinesOutlined()) return StackSizeOfRange(function.address, function.size, true);
        SortLines();
        return StackSizeOfRange(function.address, function.size, false);
    } catch (...) {
        return 0;
    }
}

namespace {
// A line's stack step as the outline's mark: the common steps by name, any
// other with its value.
enum : uint8_t { kNoStep, kEndStep, kCallStep, kPushStep, kPopStep };
constexpr uint8_t kValuedStep = ListingOutline::kValueBit, kValuedCallStep = ListingOutline::kValueBit | 1;

uint8_t MarkOfStep(const StackStep& step, int32_t& value) {
    if (step.delta == 0) return step.end ? kEndStep : kNoStep;
    if (step.call) {
        if (step.delta == 8) return kCallStep;
        value = step.delta;
        return kValuedCallStep;
    }
    if (step.delta == 8) return kPushStep;
    if (step.delta == -8) return kPopStep;
    value = step.delta;
    return kValuedStep;
}

StackStep StepOfMark(uint8_t mark, int32_t value) {
    StackStep step;
    step.end = mark == kEndStep;
    step.call = mark == kCallStep || mark == kValuedCallStep;
    if (mark == kCallStep || mark == kPushStep) step.delta = 8;
    if (mark == kPopStep) step.delta = -8;
    if (mark & ListingOutline::kValueBit) step.delta = value;
    return step;
}
}  // namespace

uint8_t Mpu_X86_64::OutlineMark(std::string_view text, int32_t& value) const {
    return MarkOfStep(StackStepOfText(text), value);
}

int32_t Mpu_X86_64::StackSizeOfRange(uint64_t address, uint64_t size, bool fromOutline) const {
    try {
        StackSizeCounter counter;
        if (fromOutline) {
            m_outline.ForEachIn(address, size, [&](uint64_t, uint8_t mark, int32_t value) {
                counter.Add(StepOfMark(mark, value));
            });
            return counter.Largest();
        }
        for (size_t i = m_lines.LowerBound(address); i < m_lines.size() && m_lines.Address(i) - address < size; ++i)
            counter.Add(m_lines.Text(i));
        return counter.Largest();
    } catch (...) {
        return 0;
    }
}

bool Mpu_X86_64::AnalyzeListingInsn(const Zp_Dasm& line, std::vector<ListingRelation>& out) {
    return AnalyzeWithTable(*m_table, m_pcThunks, line, out, m_records);
}

void Mpu_X86_64::OnListingLabel() { m_table->GetSimulate().Reset(); }

bool Mpu_X86_64::OnDumperFinished() {
    auto* elf = dynamic_cast<CZpElfDwarf*>(m_reader);
    if (!elf) return true;
    Simulate& sim = m_table->GetSimulate();
    const bool is32 = elf->GetElfClass() == 1;

    uint64_t cursor = 0;
    ZpElfSym sym;
    std::string name;
    m_functionRanges.clear();
    while (elf->GetNextElfSymbol(cursor, sym, &name) == 0) {
        // The debugging information's functions mostly have their symbol's range.
        if (sym.Type() == 2 && sym.shndx != 0 && sym.size != 0) m_functionRanges.emplace_back(sym.value, sym.size);
        if (name.find(".get_pc_thunk.") == std::string::npos || name.size() < 2) continue;
        sim.AddPcThunk(sym.value, "%r" + name.substr(name.size() - 2));
        m_pcThunks.insert(sym.value);
    }

    std::vector<uint64_t> dynValues;
    ZpElfSecHdr h;
    if (elf->FindSectionHeaderByKind(5, h) && UsableTable(*elf, h, is32 ? 16 : 24, ".dynsym")) {
        uint64_t c = 0;
        const uint8_t* e = nullptr;
        while (elf->GetNextSectionEntry(h, c, e, kWinDynamic) == 0 && e)
            dynValues.push_back(is32 ? elf->Read32(e + 4) : elf->Read64(e + 8));
    }

    const bool machine3 = m_machine == 3;
    const int codes[2] = {machine3 ? 1 : 2, machine3 ? 3 : 4};
    for (int code : codes) {
        if (!elf->FindSectionHeaderByKind(code, h)) continue;
        const bool rela = code == 2 || code == 4;
        const uint64_t need = is32 ? (rela ? 12 : 8) : (rela ? 24 : 16);
        if (!UsableTable(*elf, h, need, DynamicSectionName(code).c_str())) continue;
        uint64_t c = 0;
        const uint8_t* e = nullptr;
        while (elf->GetNextSectionEntry(h, c, e, kWinDynamic) == 0 && e) {
            uint64_t offset, index;
            if (is32) {
                offset = elf->Read32(e);
                index = elf->Read32(e + 4) >> 8;
            } else {
                offset = elf->Read64(e);
                index = elf->Read64(e + 8) >> 32;
            }
            if (index < dynValues.size() && dynValues[index] != 0) sim.AddRelocation(offset, dynValues[index]);
        }
    }

    if (elf->FindSectionHeaderByKind(0, h)) sim.SetPltRange(h.addr, h.addr + h.size);
    std::sort(m_functionRanges.begin(), m_functionRanges.end());
    m_functionRanges.erase(std::unique(m_functionRanges.begin(), m_functionRanges.end()), m_functionRanges.end());
    return true;
}

bool Mpu_X86_64::CountFuncAsmLines(const ZpSymNode& function, int64_t& count) {
    const auto held = MpuStateLock(*this);
    count = 0;
    if (!ListingPending()) {
        // The listing is made: its lines are the count, or its outline's.
        if (LinesOutlined()) {
            if (!m_outline.HasLineFrom(function.address)) return false;
            m_outline.ForEachIn(function.address, function.size,
                                [&](uint64_t, uint8_t, int32_t) { ++count; });
            return true;
        }
        SortLines();
        size_t i = m_lines.LowerBound(function.address);
        if (i == m_lines.size()) return false;
        for (; i < m_lines.size() && m_lines.Address(i) - function.address < function.size; ++i)
            if (!m_lines.Text(i).empty()) ++count;
        return true;
    }
    // objdump decodes 32-bit code otherwise; only 64-bit lengths are known here.
    auto* elf = dynamic_cast<CZpElfDwarf*>(m_reader);
    if (!elf || elf->GetElfClass() != 2) return false;
    const auto key = std::make_pair(function.address, function.size);
    if (const auto known = m_walkedCounts.find(key); known != m_walkedCounts.end()) {
        count = std::max<int64_t>(known->second, 0);
        return known->second >= 0;
    }
    auto walked = [&](bool ok) {
        m_walkedCounts.emplace(key, ok ? count : -1);
        return ok;
    };
    if (!m_countImage) {
        m_countImage = std::make_unique<MpuMemory>(m_reader);
        m_countImage->Build(false);
    }
    const MpuMemRegion* region = nullptr;
    for (const MpuMemRegion* r : m_countImage->m_execRegions)
        if (r->image && function.address >= r->address && function.address - r->address < r->size) region = r;
    if (!region || function.size > region->size - (function.address - region->address)) return walked(false);
    const uint8_t* code = region->image + (function.address - region->address);
    const uint8_t* const end = region->image + region->size;
    for (uint64_t at = 0; at < function.size; ++count) {
        const size_t length = InstructionLength(code + at, static_cast<size_t>(end - (code + at)));
        if (length == 0) {
            count = 0;
            return walked(false);
        }
        at += length;
    }
    return walked(true);
}

uint64_t Mpu_X86_64::ListingSplitAddress() {
    try {
        return SplitAddress();
    } catch (...) {
        return 0;  // one run then
    }
}

uint64_t Mpu_X86_64::SplitAddress() {
    auto* elf = dynamic_cast<CZpElfDwarf*>(m_reader);
    if (!elf) return 0;
    // objdump lists the code sections in the table's order: split by
    // address, the two pieces join in that order only when it ascends.
    std::vector<std::pair<uint64_t, uint64_t>> code;  // address, size
    ZpElfSecHdr h;
    for (uint32_t i = 0; elf->GetSectionHeader(i, h) == 0; ++i) {
        if (!(h.flags & 0x4) || h.type == 8 || h.size == 0) continue;
        if (h.addr == 0 || (!code.empty() && h.addr < code.back().first + code.back().second)) return 0;
        if (h.addr + h.size < h.addr) return 0;
        code.emplace_back(h.addr, h.size);
    }
    uint64_t total = 0;
    for (const auto& c : code) total += c.second;
    if (code.empty() || total < ListingSplitBytes()) return 0;
    // The byte at the middle of the code, as an address.
    uint64_t middle = 0;
    for (uint64_t left = total / 2; const auto& c : code) {
        if (left < c.second) {
            middle = c.first + left;
            break;
        }
        left -= c.second;
    }
    const uint64_t pltEnd = GetTable().GetSimulate().m_pltEnd;
    auto inside = [&](uint64_t a) {
        for (const auto& c : code)
            if (a > c.first && a - c.first < c.second) return true;
        return false;
    };
    // A local label (".L") at the place would carry the instruction state
    // over it in one run; the pieces start afresh.
    std::set<uint64_t> localLabels;
    std::vector<uint64_t> starts;
    uint64_t cursor = 0;
    ZpElfSym sym;
    std::string name;
    while (elf->GetNextElfSymbol(cursor, sym, &name) == 0) {
        if (name.starts_with(".L")) localLabels.insert(sym.value);
        if (sym.Type() == 2 && sym.shndx != 0 && inside(sym.value) && sym.value >= pltEnd) starts.push_back(sym.value);
    }
    uint64_t best = 0, bestDistance = 0;
    for (uint64_t a : starts) {
        if (localLabels.count(a)) continue;
        const uint64_t d = a > middle ? a - middle : middle - a;
        if (best == 0 || d < bestDistance || (d == bestDistance && a < best)) {
            best = a;
            bestDistance = d;
        }
    }
    if (best != 0) ZpSymLog("[SYM] Mpu_X86_64: listed in two pieces from %llx", static_cast<unsigned long long>(best));
    return best;
}

namespace {
// The second piece's analysis: a table of its own with the analyser's
// thunks, relocations and PLT stubs.
class X86ListingPart : public ListingPart {
public:
    X86ListingPart(DasmTable_X86_64& from, const std::set<uint64_t>& pcThunks) : m_pcThunks(pcThunks) {
        const Simulate& a = from.GetSimulate();
        Simulate& b = m_table.GetSimulate();
        b.m_pcThunks = a.m_pcThunks;
        b.m_relocations = a.m_relocations;
        b.m_plt = a.m_plt;
        b.m_pltStart = a.m_pltStart;
        b.m_pltEnd = a.m_pltEnd;
        m_table.SetLengthSource(from.GetLengthSource(), from.GetLengthMissing());
    }
    bool AnalyzeListingInsn(const Zp_Dasm& line, std::vector<ListingRelation>& out) override {
        return AnalyzeWithTable(m_table, m_pcThunks, line, out, m_records);
    }
    void OnListingLabel() override { m_table.GetSimulate().Reset(); }

private:
    DasmTable_X86_64 m_table;
    const std::set<uint64_t>& m_pcThunks;
    std::vector<AccessRecord> m_records;
};
}  // namespace

std::unique_ptr<ListingPart> Mpu_X86_64::MakeListingPart() {
    return std::make_unique<X86ListingPart>(*m_table, m_pcThunks);
}

uint64_t Mpu_X86_64::ListingPartReadyAfter() { return m_table->GetSimulate().m_pltEnd; }

bool Mpu_X86_64::ListsWithoutCode() {
    m_codeBytes.clear();
    m_lengthMissing = false;
    m_table->SetLengthSource({}, nullptr);
    auto* elf = dynamic_cast<CZpElfDwarf*>(m_reader);
    // The lengths are known for 64-bit code only.
    if (!elf || !elf->m_file || elf->GetElfClass() != 2 || m_machine == 3) return false;
    const uint64_t fileSize = elf->m_file->FileSize();
    ZpElfSecHdr h;
    std::vector<CodeBytes> code;
    for (uint32_t i = 0; elf->GetSectionHeader(i, h) == 0; ++i) {
        if (!(h.flags & 0x4) || h.type == 8 || h.size == 0) continue;
        if (h.offset > fileSize || h.size > fileSize - h.offset || h.size > UINT32_MAX) return false;
        CodeBytes c{h.addr, std::vector<uint8_t>(h.size)};
        elf->m_file->SetWindow(1, 0, 1, kWinDynamic);
        if (!elf->m_file->Read(static_cast<uint32_t>(h.size), c.bytes.data(), h.offset, kWinDynamic)) return false;
        code.push_back(std::move(c));
    }
    if (code.empty()) return false;
    std::sort(code.begin(), code.end(), [](const CodeBytes& a, const CodeBytes& b) { return a.address < b.address; });
    m_codeBytes = std::move(code);
    m_table->SetLengthSource([this](uint64_t address) { return LengthAt(address); }, &m_lengthMissing);
    return true;
}

size_t Mpu_X86_64::InstructionBytes(uint64_t address, const uint8_t*& bytes) const {
    // The section that starts last at or before the address.
    auto it = std::upper_bound(m_codeBytes.begin(), m_codeBytes.end(), address,
                               [](uint64_t a, const CodeBytes& c) { return a < c.address; });
    if (it == m_codeBytes.begin()) return 0;
    --it;
    const uint64_t at = address - it->address;
    if (at >= it->bytes.size()) return 0;
    bytes = it->bytes.data() + at;
    return InstructionLength(bytes, it->bytes.size() - at);
}

bool Mpu_X86_64::ListingNeedsCode() {
    // Both pieces are analysed: the bytes are read no more.
    m_table->SetLengthSource({}, nullptr);
    m_codeBytes.clear();
    m_codeBytes.shrink_to_fit();
    return m_lengthMissing.load();
}

void RegisterMpu_X86_64() {
    for (uint32_t machine : {kZpEmX86, kZpEmX86_64}) {
        ZpMpuEntry& entry = ZpMpuFactoryTable().at(machine);
        entry.make = [](CZpElfDwarf* reader) { return std::unique_ptr<Mpu>(new Mpu_X86_64(reader)); };
        entry.listsAtOpen = true;
    }
}

}  // namespace X86_64
