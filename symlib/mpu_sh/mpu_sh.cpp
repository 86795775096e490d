#include "mpu_sh/mpu_sh.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "mpu_analysis_lock.h"
#include "platform/cores.h"
#include "zp_elf_dwarf.h"
#include "zp_error.h"
#include "zp_kind.h"

namespace {

constexpr const char* kSource = "symlib\\mpu_sh";
constexpr uint32_t kPiece = 0x10000;
constexpr uint64_t kShfExecInstr = 0x4;

[[noreturn]] void Raise(int code, const char* signature, int line) {
    RaiseZpSymLibError(code, signature, kSource, line);
}

std::string WithoutUnderscore(const std::string& name) { return !name.empty() && name[0] == '_' ? name.substr(1) : name; }

// The ELF reader as the SH analyser sees it.
class ShElfSource : public ShProgramSource {
public:
    explicit ShElfSource(CZpElfDwarf* elf) : m_elf(elf) {}

    bool IsBigEndian() const override { return m_elf->IsBigEndian(); }
    uint64_t GetEntryPoint() const override { return m_elf->m_hdr.entry; }
    const std::vector<ShSection>& GetSections() override {
        if (m_loaded) return m_sections;
        m_loaded = true;
        for (uint32_t i = 0; i < m_elf->m_hdr.shnum; ++i) {
            ZpElfSecHdr h;
            if (m_elf->GetSectionHeader(i, h) != 0) continue;
            ShSection s;
            if (m_elf->GetSectionNameText(h.name, s.name) != 0) s.name.clear();
            s.type = h.type;
            s.flags = h.flags;
            s.addr = h.addr;
            s.offset = h.offset;
            s.size = h.size;
            m_sections.push_back(std::move(s));
        }
        return m_sections;
    }
    uint64_t GetFileSize() const override { return m_elf->m_file ? m_elf->m_file->FileSize() : 0; }
    // Past the reader's windows and its stream's place: the count walks in two threads.
    bool ReadFile(uint64_t offset, uint32_t length, void* out) override {
        return m_elf->m_file && m_elf->m_file->ReadAt(offset, length, static_cast<uint8_t*>(out));
    }
    bool ReadsFromAnyThread() const override { return true; }
    bool GetNextElfSymbol(uint64_t& cursor, ShElfSymbol& out) override {
        ZpElfSym sym;
        if (m_elf->GetNextElfSymbol(cursor, sym, &out.name) != 0) return false;
        out.info = sym.info;
        out.value = sym.value;
        return true;
    }
    // 0 without a frame-base location list: the simulated depth stands.
    int32_t GetStackSizeFromLocList(uint64_t id) override { return m_elf->GetStackSizeFromLocList(id); }
    void MakeInlinedCallInf(ZpArray<Zp_CallInf>* out, const ZpSymNode* function) override {
        m_elf->MakeInlinedCallInf(out, function);
    }
    void InlinedCallInfDone() override { m_elf->InlinedCallInfDone(); }
    CZpObjModuleFormat* Module() override { return m_elf; }

private:
    CZpElfDwarf* m_elf;
    std::vector<ShSection> m_sections;
    bool m_loaded = false;
};

// The count's walk is split from this many bytes of code.
uint64_t& CountSplitBytes() {
    static uint64_t bytes = 0x20000;
    return bytes;
}

std::string Hex4(uint16_t v) {
    static constexpr char kDigits[] = "0123456789abcdef";
    return {kDigits[v >> 12], kDigits[(v >> 8) & 15], kDigits[(v >> 4) & 15], kDigits[v & 15]};
}

}  // namespace

// The count's verdict on a halfword value: met, has a text, and where it
// scans, its decode's place in scanned plus one (kPlace: decoded again).
struct ShVerdicts {
    static constexpr uint16_t kMet = 0x8000, kTexted = 0x4000, kPlace = 0x3fff;
    std::vector<uint16_t> byValue = std::vector<uint16_t>(0x10000);
    std::vector<ShInsn> scanned;
};

struct ShCodeMap {
    std::vector<std::pair<uint32_t, std::string>> symbols;  // by address
    std::map<uint32_t, ShSection> code;                     // by the address it runs at
    std::vector<std::pair<uint32_t, uint32_t>> ranges;      // the simulator's code ranges
};

namespace {

// A symbol's address a little past the middle of the code, where a second
// walk may begin; 0 where the walk stays one.
uint64_t SplitPoint(ShProgramSource& source, const ShCodeMap& map) {
    const uint64_t fileSize = source.GetFileSize();
    // Both halves' simulators read the copy table: its warnings stay once.
    for (const ShSection& s : source.GetSections())
        if ((((s.flags & kShfExecInstr) && (s.type & 1)) || s.name.find("$DSEC") != std::string::npos) &&
            (s.offset > fileSize || s.size > fileSize - s.offset))
            return 0;
    uint64_t bytes = 0, reach = 0;
    for (const auto& [base, s] : map.code) {
        // The second half's addresses are all walked after the first's.
        if (base < reach || base + s.size > (uint64_t{1} << 32) || base % 2 != 0) return 0;
        reach = base + s.size;
        bytes += s.size;
    }
    if (CountSplitBytes() == 0 || bytes < CountSplitBytes()) return 0;
    // Every symbol in the code starts a function in both walks: a long
    // instruction stops before one at an even address only.
    for (const auto& [address, name] : map.symbols) {
        if (address % 2 == 0) continue;
        auto in = map.code.upper_bound(address);
        if (in != map.code.begin() && address - std::prev(in)->first < std::prev(in)->second.size) return 0;
    }
    // The worker starts later and walks a little slower: this thread takes
    // more than half.
    uint64_t left = bytes * 9 / 16, middle = 0;
    for (const auto& [base, s] : map.code) {
        if (left < s.size) {
            middle = base + left;
            break;
        }
        left -= s.size;
    }
    auto it = std::lower_bound(map.symbols.begin(), map.symbols.end(), middle,
                               [](const auto& e, uint64_t a) { return e.first < a; });
    for (; it != map.symbols.end(); ++it) {
        auto in = map.code.upper_bound(it->first);
        if (in == map.code.begin()) continue;
        --in;
        const uint64_t base = in->first;
        // At a halfword the walk meets, past the first.
        if (it->first > map.code.begin()->first && it->first - base < in->second.size && it->first % 2 == 0)
            return it->first;
    }
    return 0;
}

}  // namespace

Mpu_SH::Mpu_SH(MpuReader* reader) : Mpu_Generic(reader), m_bigEndian(reader && reader->IsBigEndian()) {
    m_cpuName = "SH";
    m_source = dynamic_cast<ShProgramSource*>(reader);
    if (!m_source) {
        if (auto* elf = dynamic_cast<CZpElfDwarf*>(reader)) {
            m_ownSource = std::make_unique<ShElfSource>(elf);
            m_source = m_ownSource.get();
        }
    }
    m_sim = std::make_unique<ShSimulator>(m_source, m_funcs, m_shLines);
}

Mpu_SH::~Mpu_SH() {
    WaitListingAhead();
    m_inlineGroups.clear();
    m_shLines.Clear();
    m_funcs.clear();
    m_sim.reset();
}

bool Mpu_SH::ShIsLongInsnPrefix(uint16_t half) const {
    if (!m_bigEndian) return false;
    const unsigned first = half >> 12, last = half & 15;
    return (first == 0 && last <= 1) || (first == 3 && (last == 1 || last == 9));
}

Zp_Dasm Mpu_SH::ListedLine(size_t i) const {
    Zp_Dasm d;
    d.addr = {m_shLines.Address(i), 0};
    d.codeText = m_shLines.CodeText(i);
    d.asmText = m_shLines.AsmText(i);
    return d;
}

bool Mpu_SH::MakeDisAssembleData(const std::u16string&) {
    const auto held = MpuStateLock(*this);
    m_shLines.Clear();
    m_funcs.clear();
    m_dasmCache.clear();
    m_counted.Clear();
    m_countWalked = false;
    m_sorted = false;
    m_linesPending = m_source != nullptr;
    return true;
}

void Mpu_SH::EnsureLines() {
    const auto held = MpuStateLock(*this);
    if (!m_linesPending) return;
    m_linesPending = false;
    if (!m_sim) m_sim = std::make_unique<ShSimulator>(m_source, m_funcs, m_shLines);
    WalkCode(*m_sim, nullptr);
    // The walk's TBR loads go back in as the functions come: the
    // simulation then adds near the last line with relations, and a line's
    // own still come before the simulation's.
    const std::vector<std::pair<uint32_t, ShRelation>> walked = m_shLines.TakeRelations();
    size_t next = 0;
    auto addWalked = [&](uint64_t upTo) {
        for (; next < walked.size() && walked[next].first <= upTo; ++next)
            m_shLines.AddRelation(walked[next].first, walked[next].second);
    };
    for (ShFuncInf& f : m_funcs) {
        // A delayed branch last in the function runs the next line.
        addWalked(f.end);
        m_sim->BeginFunction();
        m_sim->SimulateFunction(f, false);
    }
    addWalked(~uint64_t{0});
}

ShCodeMap Mpu_SH::MapCode(ShSimulator& sim) {
    ShCodeMap map;
    std::map<uint32_t, std::string> byAddress;
    uint64_t cursor = 0;
    ShElfSymbol sym;
    while (m_source->GetNextElfSymbol(cursor, sym))
        if ((sym.info & 0xF) != STT_SECTION)
            byAddress.emplace(static_cast<uint32_t>(sym.value), WithoutUnderscore(sym.name));
    // In address order, met by a cursor as the halfwords go up.
    map.symbols.assign(byAddress.begin(), byAddress.end());
    byAddress.clear();

    // Code that the start-up copies to RAM is decoded at its RAM address.
    for (const ShSection& s : m_source->GetSections()) {
        if (!(s.flags & kShfExecInstr) || !(s.type & 1)) continue;
        uint32_t at = static_cast<uint32_t>(s.addr);
        for (const ShDsecEntry& e : sim.Memory().CopyEntries()) {
            if (e.romStart == at) {
                at = e.ramStart;
                break;
            }
        }
        map.code[at] = s;
    }
    const uint64_t fileSize = m_source->GetFileSize();
    for (const auto& [base, s] : map.code)
        if (s.offset <= fileSize && s.size <= fileSize - s.offset)
            map.ranges.emplace_back(
                base, static_cast<uint32_t>(std::min<uint64_t>(s.size, (uint64_t{1} << 32) - base)));
    return map;
}

void Mpu_SH::WalkCode(ShSimulator& sim, MpuLineMarks* marks) {
    const ShCodeMap map = MapCode(sim);
    sim.SetCodeRanges(map.ranges);
    if (!marks) {
        uint64_t halves = 0;
        for (const auto& [base, s] : map.code) halves += s.size / 2;
        m_shLines.Reserve(static_cast<size_t>(std::min<uint64_t>(halves, m_source->GetFileSize() / 2)));
    }
    WalkCode(map, sim, marks, 0, ~uint64_t{0});
}

void Mpu_SH::WalkCode(const ShCodeMap& map, ShSimulator& sim, MpuLineMarks* marks, uint64_t from, uint64_t to,
                      std::vector<std::pair<uint32_t, size_t>>* begun, ShVerdicts* kept) {
    const auto& symbols = map.symbols;
    auto firstAtOrAfter = [&](uint32_t address) {
        return static_cast<size_t>(std::lower_bound(symbols.begin(), symbols.end(), address,
                                                    [](const auto& e, uint32_t a) { return e.first < a; }) -
                                   symbols.begin());
    };
    std::array<bool, 256> texted{};
    for (const auto& [code, mnemonic] : ShMnemonicTable) texted[code] = true;
    constexpr uint16_t kMet = ShVerdicts::kMet, kTexted = ShVerdicts::kTexted, kPlace = ShVerdicts::kPlace;
    std::optional<ShVerdicts> own;
    if (marks && !kept) kept = &own.emplace();

    for (const auto& [base, s] : map.code) {
        if (base + s.size <= from || base >= to) continue;
        if (!ShSectionInFile(*m_source, s, "Mpu_SH")) continue;
        // A walk from inside the section starts at its halfword's piece.
        const uint64_t skip = from > base ? from - base : 0;
        std::vector<uint8_t> piece;
        for (uint64_t k = skip / kPiece; k * kPiece < s.size; ++k) {
            const auto length = static_cast<uint32_t>(std::min<uint64_t>(kPiece, s.size - k * kPiece));
            piece.resize(length);
            if (!m_source->ReadFile(s.offset + k * kPiece, length, piece.data())) continue;
            const uint32_t pieceAddr = base + static_cast<uint32_t>(k * kPiece);
            auto half = [&](uint32_t o) {
                return static_cast<uint16_t>(m_bigEndian ? piece[o] << 8 | piece[o + 1] : piece[o + 1] << 8 | piece[o]);
            };
            const uint32_t first = k == skip / kPiece ? static_cast<uint32_t>(skip % kPiece) : 0;
            size_t next = firstAtOrAfter(pieceAddr + first);
            for (uint32_t o = first; o + 1 < length; o += 2) {
                const uint32_t l = pieceAddr + o;
                if (l >= to) return;
                while (next < symbols.size() && symbols[next].first < l) ++next;
                const bool starts = next < symbols.size() && symbols[next].first == l;
                if (starts) {
                    if (begun) begun->emplace_back(l, sim.DataLogged());
                    if (!marks) {
                        const auto n = static_cast<uint32_t>(m_shLines.size());
                        m_funcs.push_back({symbols[next].second, l, 0, n, n});
                    }
                    sim.BeginFunction();
                }
                const size_t after = next + (starts ? 1 : 0);
                const bool nextNamed = after < symbols.size() && symbols[after].first == l + 2;
                const uint16_t value = half(o);
                const bool data = sim.IsDataAddress(l);
                bool joined = false;
                uint16_t second = 0;
                if (!data && ShIsLongInsnPrefix(value) && !nextNamed && !sim.IsDataAddress(l + 2) &&
                    o + 3 < length) {
                    second = half(o + 2);
                    o += 2;
                    joined = true;
                }
                if (!marks) {
                    const size_t n = m_shLines.size();
                    if (data)
                        m_shLines.AddData(l, value);
                    else if (joined)
                        m_shLines.AddLong(l, uint32_t{value} << 16 | second);
                    else
                        m_shLines.AddInsn(l, value);
                    sim.ScanLine(l, m_shLines.Insn(n), n);
                    if (!m_funcs.empty()) m_funcs.back().end = static_cast<uint32_t>(m_shLines.size());
                    continue;
                }
                // The line's text is the mnemonic's; data and unknown codes have none.
                if (data) continue;
                if (joined) {
                    const ShInsn insn = ShDecodeInsn(Hex4(value) + Hex4(second));
                    if (ShSimulator::Scans(insn)) sim.ScanLine(l, insn, ShSimulator::kNoLine);
                    if (texted[insn.code]) marks->Mark(l);
                    continue;
                }
                // Most halfwords do not scan, and the decodes of those that do
                // lie together: a verdict by value spares the decode tables.
                uint16_t& verdict = kept->byValue[value];
                std::vector<ShInsn>& scanned = kept->scanned;
                if (verdict == 0) {
                    const ShInsn insn = ShDecodeInsn(Hex4(value));
                    verdict = kMet | (texted[insn.code] ? kTexted : 0);
                    if (ShSimulator::Scans(insn) && scanned.size() + 1 < kPlace) {
                        scanned.push_back(insn);
                        verdict |= static_cast<uint16_t>(scanned.size());
                    } else if (ShSimulator::Scans(insn)) {
                        verdict |= kPlace;
                    }
                }
                if (const uint16_t place = verdict & kPlace)
                    sim.ScanLine(l, place == kPlace ? ShDecodeInsn(Hex4(value)) : scanned[place - 1u], ShSimulator::kNoLine);
                if (verdict & kTexted) marks->Mark(l);
            }
        }
    }
}

uint64_t Mpu_SH::SetCountSplitBytesForTest(uint64_t bytes) { return std::exchange(CountSplitBytes(), bytes); }

void Mpu_SH::CountCode() {
    std::vector<ShFuncInf> functions;
    ShLines lines(functions, m_bigEndian);
    ShSimulator scan(m_source, functions, lines);
    const ShCodeMap map = MapCode(scan);
    scan.SetCodeRanges(map.ranges);
    // The worker runs on another of the cores the thread may run on: the
    // scheduler was seen to leave it beside this one for the whole walk.
    const int here = platform::CurrentCore();
    const uint64_t split =
        m_source->ReadsFromAnyThread() && platform::HasCoreBesides(here) ? SplitPoint(*m_source, map) : 0;
    if (split == 0) {
        WalkCode(map, scan, &m_counted, 0, ~uint64_t{0});
        return;
    }
    // The second half from a symbol on, on a worker with a simulator of its
    // own. What a function's walk marks depends on the data marks in its own
    // addresses as it begins (the scan's registers begin afresh at each
    // symbol): where those differ from one walk's, as where the first half
    // marked data past the split, the function is walked again after the
    // first half, and what that walk marks otherwise than the worker's does
    // the same to the functions it lies in.
    std::vector<ShFuncInf> functions2;
    ShLines lines2(functions2, m_bigEndian);
    ShSimulator scan2(m_source, functions2, lines2);
    scan2.SetCodeRanges(map.ranges);
    MpuLineMarks marks2{1};
    std::vector<uint32_t> log2;
    std::vector<std::pair<uint32_t, size_t>> begun2;
    bool walked2 = false;
    std::thread second;
    try {
        second = std::thread([&] {
            platform::KeepOffCore(here);
            try {
                scan2.SetDataLog(&log2);
                WalkCode(map, scan2, &marks2, split, ~uint64_t{0}, &begun2);
                walked2 = true;
            } catch (...) {  // walked again below, where its error is raised
            }
        });
    } catch (const std::system_error&) {  // no thread: one walk
    }
    struct Joins {
        std::thread& t;
        ~Joins() {
            if (t.joinable()) t.join();
        }
    } joins{second};
    ShVerdicts verdicts;
    WalkCode(map, scan, &m_counted, 0, split, nullptr, &verdicts);
    if (second.joinable()) second.join();
    // A TBR value known to the scan is loaded at each function's start.
    if (!walked2 || !scan.TbrValues().empty() || !scan2.TbrValues().empty() || begun2.empty() ||
        begun2.front().first != split) {
        WalkCode(map, scan, &m_counted, split, ~uint64_t{0}, nullptr, &verdicts);
        return;
    }
    const std::vector<uint32_t> past = scan.DataMarksFrom(static_cast<uint32_t>(split));
    std::set<uint32_t> differ(past.begin(), past.end());
    // The worker's count marks stand from `kept` to the next function walked again.
    uint64_t kept = split;
    std::vector<uint32_t> mine, theirs;
    for (size_t k = 0; k < begun2.size(); ++k) {
        const bool last = k + 1 == begun2.size();
        const uint64_t from = begun2[k].first, to = last ? ~uint64_t{0} : begun2[k + 1].first;
        const size_t first = begun2[k].second, end = last ? log2.size() : begun2[k + 1].second;
        const auto hit = differ.lower_bound(static_cast<uint32_t>(from));
        if (hit == differ.end() || *hit >= to) {
            for (size_t i = first; i < end; ++i) scan.MarkData(log2[i]);
            continue;
        }
        m_counted.Merge(marks2, kept, from);
        kept = to;
        mine.clear();
        scan.SetDataLog(&mine);
        WalkCode(map, scan, &m_counted, from, to, nullptr, &verdicts);
        scan.SetDataLog(nullptr);
        if (!scan.TbrValues().empty()) {
            WalkCode(map, scan, &m_counted, to, ~uint64_t{0}, nullptr, &verdicts);
            return;
        }
        theirs.assign(log2.begin() + static_cast<std::ptrdiff_t>(first),
                      log2.begin() + static_cast<std::ptrdiff_t>(end));
        for (std::vector<uint32_t>* v : {&mine, &theirs}) {
            std::sort(v->begin(), v->end());
            v->erase(std::unique(v->begin(), v->end()), v->end());
        }
        std::set_symmetric_difference(mine.begin(), mine.end(), theirs.begin(), theirs.end(),
                                      std::inserter(differ, differ.end()));
    }
    m_counted.Merge(marks2, kept, ~uint64_t{0});
}

// The lines with a text are the instructions: walked as the lines are made,
// with a simulator of its own for the scan (the analyser's simulator must
// meet the lines afresh), without texts and without simulating functions.
bool Mpu_SH::CountFuncAsmLines(const ZpSymNode& function, int64_t& count) {
    const auto held = MpuStateLock(*this);
    count = 0;
    // The SH-2A function tables' links and marks are made by the analysis
    // alone (the symbol database keeps none): a program with tables analyses
    // at its first count, as the open's count always did.
    if (m_linesPending && HasTbrTables()) EnsureMpuAnalysed(*this);
    const uint64_t end = function.address + function.size;
    if (!m_linesPending) {
        size_t i = FirstLineAt(function.address);
        if (i == m_shLines.size()) Raise(-2152, __PRETTY_FUNCTION__, __LINE__);
        for (; i < m_shLines.size() && m_shLines.Address(i) < end; ++i)
            if (m_shLines.HasText(i)) ++count;
        return true;
    }
    if (!m_countWalked) {
        m_countWalked = true;
        CountCode();
    }
    count = m_counted.Count(function.address, end);
    return true;
}

// ---- line queries ----

void Mpu_SH::GetProgramAddressRange(uint64_t& first, uint64_t& last) {
    EnsureLines();
    if (!m_sorted) {
        m_shLines.StableSortByAddress();
        m_sorted = true;
    }
    if (m_shLines.empty()) {
        first = last = 0;
        return;
    }
    first = m_shLines.Address(0);
    const size_t end = m_shLines.size() - 1;
    last = m_shLines.Address(end) + m_shLines.Bytes(end) - 1;
}

bool Mpu_SH::GetPrevAddr(const Zp_Addr& address, uint64_t& previous) {
    EnsureLines();
    const size_t i = FirstLineAt(address.address);
    if (i == m_shLines.size() || i == 0) return false;
    previous = m_shLines.Address(i - 1);
    return true;
}

void Mpu_SH::DisAssemble(Zp_Addr& address, int32_t count, ZpArray<Zp_Dasm>& out, bool) {
    EnsureLines();
    size_t i = FirstLineAt(address.address);
    if (i == m_shLines.size()) return;
    for (; i < m_shLines.size() && out.GetSize() < count; ++i) out.Add(ListedLine(i));
    if (i < m_shLines.size()) address.address = m_shLines.Address(i);
}

ZpArray<Zp_Dasm>& Mpu_SH::DisAssembleForFunc(const ZpSymNode& function) {
    EnsureLines();
    auto cached = m_dasmCache.find(function.m_Id);
    if (cached != m_dasmCache.end() && cached->second) return *cached->second;
    size_t i = FirstLineAt(function.address);
    if (i == m_shLines.size()) Raise(-2152, __PRETTY_FUNCTION__, __LINE__);
    auto lines = std::make_unique<ZpArray<Zp_Dasm>>();
    for (; i < m_shLines.size() && m_shLines.Address(i) < function.address + function.size; ++i)
        lines->Add(ListedLine(i));
    ZpArray<Zp_Dasm>& result = *lines;
    m_dasmCache[function.m_Id] = std::move(lines);
    return result;
}

bool Mpu_SH::GetCommentStart(const char*&) { return false; }

const char* Mpu_SH::Demangle(const char* name) {
    m_demangled = WithoutUnderscore(name ? name : "");
    return m_demangled.c_str();
}

// ---- comparison of two builds ----

std::vector<std::string> ShSplitInsnText(const std::string& text) {
    std::vector<std::string> tokens;
    size_t i = 0;
    const size_t n = text.size();
    int depth = 0;
    while (true) {
        while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= n) break;
        std::string token;
        while (i < n) {
            const char c = text[i];
            if (c == '\t' || (depth == 0 && (c == ',' || (c == ' ' && !(i + 1 < n && text[i + 1] == '<'))))) {
                ++i;
                break;
            }
            if (c == '(') ++depth;
            if (c == ')') --depth;
            token += c;
            ++i;
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

bool ShNormalizeInsnText(std::string& text) {
    std::vector<std::string> tokens = ShSplitInsnText(text);
    if (tokens.size() < 2) return false;
    bool masked = false;
    for (size_t k = 1; k < tokens.size(); ++k) {
        std::string& t = tokens[k];
        if (!t.empty() && t[0] == '#') {
            t = "NN";
            masked = true;
        } else if (t.size() > 2 && t.compare(0, 2, "@(") == 0 && t[2] >= '0' && t[2] <= '9') {
            const size_t comma = t.find(',');
            t = "@(NN" + (comma == std::string::npos ? std::string() : t.substr(comma));
            masked = true;
        } else if (t.find('<') != std::string::npos) {
            t = "NN <SYM>";
            masked = true;
        }
    }
    if (!masked) return false;
    std::string out = tokens[0] + "\t" + tokens[1];
    for (size_t k = 2; k < tokens.size(); ++k) out += "," + tokens[k];
    text = std::move(out);
    return true;
}

bool Mpu_SH::CompareOperands(const char* first, const char* second, uint32_t flag) {
    std::string a = first ? first : "", b = second ? second : "";
    if (flag == 0) {
        ShNormalizeInsnText(a);
        ShNormalizeInsnText(b);
    }
    return a == b;
}

bool Mpu_SH::CompareOperands2(const std::string& text, std::string& out, uint32_t) {
    out = text;
    return ShNormalizeInsnText(out);
}

// ---- analysis ----

void Mpu_SH::Analysis() {
    if (m_pCallInf) return;
    EnsureLines();
    m_pCallInf = std::make_unique<ZpArray<Zp_CallInf>>();
    if (!m_reader) return;
    // A run that lists no code needs only the lines' addresses and
    // relations for the rows below, and nothing of them afterwards; nor does
    // an open told that no view wants its lines, which lets them go once the
    // analysis is done.
    const bool keep = Mpu_Generic::ListingKept() && m_linesKept;
    if (!keep) {
        // The counts of the views' metrics are asked after such an open:
        // marked from the lines while they hold their code.
        if (Mpu_Generic::ListingKept()) MarkCountedLines();
        m_shLines.ReleaseCode();
        m_sim.reset();
        // Freed inside the heap, the blocks are still resident.
        malloc_trim(0);
    }
    // Room up front for the inlined calls' rows too (at most one a line in
    // real builds), so that the rows below are not copied when the room for
    // the relations' rows is made: room never written holds no memory.
    try {
        m_pCallInf->Reserve(static_cast<int64_t>(m_funcs.size() + m_shLines.RelationCount() + m_shLines.size()));
    } catch (const std::exception&) {
    }

    size_t made = 0;
    for (const ShFuncInf& f : m_funcs) {
        // What the entries read for the rows so far may go: the pages of
        // the whole debug section are not held beside the lines and rows.
        if (!keep && m_source && ++made % 16 == 0) m_source->InlinedCallInfDone();
        const uint64_t id = m_reader->GetSymNodeIdByAddr(f.address, 0);
        if (!id) continue;
        int32_t s = m_source ? m_source->GetStackSizeFromLocList(id) : 0;
        if (s == 0 && f.maxDepth != 0) s = f.maxDepth;
        m_funcStackSize[id] = s;
        ZpSymNode node;
        if (m_reader->GetSymNodeById(id, node) && node.kind == ZK_FNC) {
            if (m_source)
                m_source->MakeInlinedCallInf(m_pCallInf.get(), &node);
            else if (auto* inl = dynamic_cast<MpuInlineSource*>(m_reader))
                inl->MakeInlinedCallInf(m_pCallInf.get(), &node);
        }
    }
    // The entries were read for the inlined calls; the rows below need none.
    if (m_source) m_source->InlinedCallInfDone();

    // The groups point into the records, which only grow from here on.
    m_inlineGroups.clear();
    m_nextGroup = 0;
    const ZpArray<Zp_CallInf>& rows = *m_pCallInf;
    for (int64_t i = 0; i < rows.GetSize(); ++i) {
        const uint32_t kind = rows[i].kind;
        if (kind == ZCK_CALI)
            m_inlineGroups.emplace_back(static_cast<uint32_t>(i), static_cast<uint32_t>(i + 1));
        else if (kind == ZCK_CAII && !m_inlineGroups.empty() && m_inlineGroups.back().second == i)
            m_inlineGroups.back().second = static_cast<uint32_t>(i + 1);
    }
    std::stable_sort(m_inlineGroups.begin(), m_inlineGroups.end(), [&rows](const auto& a, const auto& b) {
        return rows[a.first].from.address < rows[b.first].from.address;
    });

    CollectTbrTables();

    // A row per function and at most one per relation: the rows are not
    // copied as they grow.
    m_pCallInf->Reserve(m_pCallInf->GetSize() + static_cast<int64_t>(m_funcs.size() + m_shLines.RelationCount()));
    // Where the lines go after the rows anyway, those before every function
    // still to come go as the rows grow.
    std::vector<uint32_t> firstAfter(m_funcs.size() + 1, static_cast<uint32_t>(m_shLines.size()));
    for (size_t k = m_funcs.size(); k-- > 0;) firstAfter[k] = std::min(firstAfter[k + 1], m_funcs[k].first);
    try {
        for (size_t k = 0; k < m_funcs.size(); ++k) {
            const ShFuncInf& f = m_funcs[k];
            const uint64_t id = m_reader->GetSymNodeIdByAddr(f.address, 0);
            ZpSymNode node;
            if (id && m_reader->GetSymNodeById(id, node)) AddFuncCallInf(&node);
            m_shLines.ForEachRelationOfLines(f.first, f.end, [&](size_t i, const ShRelation& r) {
                AddRelation(r.kind, m_shLines.Address(i), r.target);
            });
            if (!keep && k % 16 == 15) m_shLines.LetGoBefore(firstAfter[k + 1]);
        }
    } catch (...) {
        // Lines partly let go are no lines to list from.
        if (!keep) DropLines();
        throw;
    }

    if (CZpObjModuleFormat* module = m_source ? m_source->Module() : nullptr) module->MakeTbrTable();
    m_inlineGroups.clear();
    m_inlineGroups.shrink_to_fit();
    m_nextGroup = 0;
    if (!keep) {
        DropLines();
        malloc_trim(0);
    }
}

void Mpu_SH::OpenAnalysisDone() {
    const auto held = MpuStateLock(*this);
    // Kept where a view or the code comparison may list soon: a single
    // build's create says it needs none.
    if (m_linesPending || (m_linesKept && Mpu_Generic::ListingKept())) return;
    DropLines();
}

void Mpu_SH::DropLines() {
    MarkCountedLines();
    m_shLines.Clear();
    m_shLines.ReleaseCode();
    m_funcs.clear();
    m_funcs.shrink_to_fit();
    m_sorted = false;
    // A later need walks and simulates afresh, from the file as first met.
    m_sim.reset();
    m_linesPending = m_source != nullptr;
}

void Mpu_SH::MarkCountedLines() {
    // The counts of instructions stay what the lines give, without the
    // walk that counts without them.
    if (m_countWalked || !m_shLines.HasCode()) return;
    m_counted.Clear();
    for (size_t i = 0; i < m_shLines.size(); ++i)
        if (m_shLines.HasText(i)) m_counted.Mark(m_shLines.Address(i));
    m_countWalked = true;
}

uint64_t Mpu_SH::FindSourceNode(uint64_t a) {
    const ZpArray<Zp_CallInf>* rows = m_pCallInf.get();
    if (rows) {
        while (m_nextGroup < m_inlineGroups.size() && (*rows)[m_inlineGroups[m_nextGroup].first].to.address <= a)
            ++m_nextGroup;
        if (m_nextGroup < m_inlineGroups.size() && (*rows)[m_inlineGroups[m_nextGroup].first].from.address <= a) {
            const auto [first, end] = m_inlineGroups[m_nextGroup];
            for (uint32_t i = end; i-- > first;) {
                const Zp_CallInf& row = (*rows)[i];
                if (row.from.address <= a && a < row.to.address) return row.toNode;
            }
        }
    }
    return m_reader ? m_reader->GetSymNodeIdByAddr(a, 1) : 0;
}

void Mpu_SH::AddRelation(uint32_t kind, uint64_t a, uint64_t t) {
    const Zp_Addr from{a, 0};
    switch (kind) {
    case ZCK_CALL:
    case ZCK_CALB: {
        const uint64_t source = FindSourceNode(a);
        const uint64_t target = m_reader->GetSymNodeIdByAddr(t, 0);
        if (source && target) AddCallInf(kind, from, source, t, target, 0);
        break;
    }
    case ZCK_CALX: {
        const uint64_t source = FindSourceNode(a);
        const uint64_t target = t ? m_reader->GetSymNodeIdByAddr(t, 0) : 0;
        CZpObjModuleFormat* module = m_source ? m_source->Module() : nullptr;
        if (source && module) module->TbrCallMap[source].insert(target);
        break;
    }
    case ZCK_REFT: {
        CZpObjModuleFormat* module = m_source ? m_source->Module() : nullptr;
        if (!module) break;
        ZpNodeList* sections = nullptr;
        module->GetNSections(sections);
        if (!sections) break;
        for (const ZpSymNode& s : *sections) {
            const char* name = module->IdToStr(s.nameId);
            if (!name || std::strncmp(name, "$TBR", 4) != 0 || s.address != t) continue;
            const uint64_t source = FindSourceNode(a);
            if (!source) continue;
            module->TbrSetterMap[source].insert(s.m_Id);
            break;
        }
        break;
    }
    case ZCK_REF:
    case ZCK_RED:
    case ZCK_WRT: {
        const uint64_t source = FindSourceNode(a);
        const uint64_t target = m_reader->GetSymNodeIdByAddr(t, 1);
        if (!source || !target) break;
        ZpSymNode node;
        if (!m_reader->GetSymNodeById(target, node) || node.address == 0) break;
        const uint8_t k = FoldSymbolKind(node.kind);
        if (IsDataSymbolKind(k) || (IsFunctionSymbolKind(k) && t == node.address))
            AddCallInf(kind, from, source, t, target, 0);
        break;
    }
    default: break;
    }
}

bool Mpu_SH::HasTbrTables() {
    CZpObjModuleFormat* module = m_source ? m_source->Module() : nullptr;
    ZpNodeList* sections = nullptr;
    if (module) module->GetNSections(sections);
    if (!sections) return false;
    for (const ZpSymNode& s : *sections) {
        const char* name = module->IdToStr(s.nameId);
        if (name && std::strncmp(name, "$TBR", 4) == 0) return true;
    }
    return false;
}

void Mpu_SH::CollectTbrTables() {
    CZpObjModuleFormat* module = m_source ? m_source->Module() : nullptr;
    if (!module) return;
    module->TbrTableMembers.clear();
    module->TbrCallMap.clear();
    module->TbrSetterMap.clear();
    module->TbrEntryAddress.clear();

    ZpNodeList* functions = nullptr;
    module->GetNFunctionsNameIdUnique(functions, true);
    std::map<uint32_t, ZpSymNode> byAddress;
    if (functions)
        for (const ZpSymNode& f : *functions) byAddress.emplace(static_cast<uint32_t>(f.address), f);

    ZpNodeList* sections = nullptr;
    module->GetNSections(sections);
    if (!sections) return;
    const std::vector<ShSection>& headers = m_source->GetSections();
    for (const ZpSymNode& s : *sections) {
        const char* name = module->IdToStr(s.nameId);
        if (!name || std::strncmp(name, "$TBR", 4) != 0) continue;
        if (s.space < 0 || static_cast<size_t>(s.space) >= headers.size()) continue;
        const ShSection& h = headers[static_cast<size_t>(s.space)];
        if (!ShSectionInFile(*m_source, h, "Mpu_SH")) continue;
        std::vector<uint8_t> bytes(h.size);
        if (h.size && !m_source->ReadFile(h.offset, static_cast<uint32_t>(h.size), bytes.data())) continue;
        for (uint64_t o = 0; o + 4 <= h.size; o += 4) {
            const uint8_t* p = bytes.data() + o;
            const uint32_t word = m_bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                                              : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            auto f = byAddress.find(word);
            if (f == byAddress.end()) continue;
            module->TbrTableMembers[s.m_Id].push_back(f->second);
            module->TbrEntryAddress[f->second.m_Id] = s.address + o;
        }
    }
}

void RegisterMpu_SH() {
    ZpMpuFactoryTable().at(kZpEmSh).make = [](CZpElfDwarf* reader) {
        return std::unique_ptr<Mpu>(new Mpu_SH(reader));
    };
}
