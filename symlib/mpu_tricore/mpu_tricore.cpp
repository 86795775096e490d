/*
 * Analyses TriCore programs from the text listing of an external dumper. ParseListingLine turns
 * that text into labels and instruction lines, and LoadListing sorts them by address, an order the
 * later lookups rely on. Analysis runs the simulator over each label, then turns the relations
 * found on the lines into call and reference rows, which MakeFilteredCallInf copies with marks for
 * the selected set. Labels point into the shared line list by index, so neither list may be
 * reordered alone. The comparison methods need none of this and work on the texts they are given.
 */
#include "mpu_tricore/mpu_tricore.h"

#include "mpu_analysis_lock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "zp_elf_dwarf.h"
#include "zp_error.h"
#include "zp_kind.h"

namespace {

constexpr const char* kSource = "symlib\\mpu_tricore";
// A buffer window of the ELF reader that no other walk of it uses.
constexpr int32_t kWinTriCore = 24;

// The ELF reader as the TriCore analyser sees it.
class TriCoreElfSource : public TriCoreObjectSource {
public:
    // The reader is borrowed, not owned, and has to outlive this object.
    explicit TriCoreElfSource(CZpElfDwarf* elf) : m_elf(elf) {}

    bool IsBigEndian() const override { return m_elf->IsBigEndian(); }
    const std::vector<TriCoreSection>& GetSections() override {
        // Set before the loop, the flag makes this a single pass: an empty result or a failed
        // header is not read again.
        if (m_loaded) return m_sections;
        m_loaded = true;
        for (uint32_t i = 0; i < m_elf->m_hdr.shnum; ++i) {
            ZpElfSecHdr h;
            TriCoreSection s;
            // A header that cannot be read still yields an empty section, so a position in the
            // list stays equal to the ELF section number.
            if (m_elf->GetSectionHeader(i, h) == 0) {
                if (m_elf->GetSectionNameText(h.name, s.name) != 0) s.name.clear();
                s.type = h.type;
                s.flags = h.flags;
                s.addr = h.addr;
                s.offset = h.offset;
                s.size = h.size;
            }
            m_sections.push_back(std::move(s));
        }
        return m_sections;
    }
    bool ReadFile(uint64_t offset, uint32_t length, void* out) override {
        if (!m_elf->m_file) return false;
        // The window is set up once, before the first read through it.
        if (!m_window) {
            m_elf->m_file->SetWindow(16, 0, 16, kWinTriCore);
            m_window = true;
        }
        return m_elf->m_file->Read(length, out, offset, kWinTriCore);
    }
    bool GetNextElfSymbol(uint64_t& cursor, TriCoreSymbol& out) override {
        ZpElfSym sym;
        if (m_elf->GetNextElfSymbol(cursor, sym, &out.name) != 0) return false;
        out.info = sym.info;
        out.value = sym.value;
        return true;
    }
    uint16_t GetProgramKind() const override { return m_elf->GetProgramKind(); }
    // 0 without a frame-base location list: the simulated depth stands.
    int32_t GetStackSizeFromLocList(uint64_t id) override { return m_elf->GetStackSizeFromLocList(id); }
    void MakeInlinedCallInf(ZpArray<Zp_CallInf>* out, const ZpSymNode* function) override {
        m_elf->MakeInlinedCallInf(out, function);
    }

private:
    CZpElfDwarf* m_elf;
    std::vector<TriCoreSection> m_sections;
    bool m_loaded = false;
    bool m_window = false;
};

// One operand text with its values masked.
std::string MaskOperand(const std::string& op) {
    // Registers are kept, as they are part of what is compared.
    if (!op.empty() && (op[0] == '$' || op[0] == '%')) return op;
    if (!op.empty() && op[0] == '[') {
        const size_t close = op.find(']');
        // An address without an offset behind the bracket has nothing to mask.
        if (close == std::string::npos || close + 1 >= op.size()) return op;
        // "[%a15]8" becomes "[%a15]NN". A space in the operand marks a symbol note, which is
        // masked along with the number.
        return op.substr(0, close + 1) + (op.find(' ') != std::string::npos ? "NN <NN <SYM>>" : "NN");
    }
    return op.find(' ') != std::string::npos ? "NN <SYM>" : "NN";
}

// Two hexadecimal characters make a byte and spaces do not count: "91 00 00 f0" gives 4.
size_t CodeBytes(const std::string& code) {
    return static_cast<size_t>(std::count_if(code.begin(), code.end(), [](char c) { return c != ' '; })) / 2;
}

}  // namespace

// Replaces numbers and symbols so that two instructions differing only in these compare equal:
// "mov %d2,5" becomes "mov %d2,NN". Returns true only if something was masked; otherwise text
// keeps its exact spelling, spacing included.
bool TriCoreMaskInsnText(std::string& text) {
    auto [mnemonic, operands] = TriCoreSplitInsnText(text);
    if (operands.empty()) return false;
    bool changed = false;
    std::string out = mnemonic + " ";
    for (size_t i = 0; i < operands.size(); ++i) {
        std::string masked = MaskOperand(operands[i]);
        if (masked != operands[i]) changed = true;
        if (i) out += ",";
        out += masked;
    }
    if (!changed) return false;
    text = std::move(out);
    return true;
}

Mpu_TriCore::Mpu_TriCore(MpuReader* reader) : Mpu_Generic(reader) {
    m_cpuName = "TriCore";
    m_dumperPath = "/../../../objdump/tricore_dump";
    m_dumperArgs = {"--demangle", "-d"};
    // A reader that is itself an object source is used directly, and an ELF reader gets an adapter
    // owned by this object. With any other reader, or none, m_source stays null, which Analysis
    // allows for.
    m_source = dynamic_cast<TriCoreObjectSource*>(reader);
    if (!m_source) {
        if (auto* elf = dynamic_cast<CZpElfDwarf*>(reader)) {
            m_ownSource = std::make_unique<TriCoreElfSource>(elf);
            m_source = m_ownSource.get();
        }
    }
    m_sim = std::make_unique<TriCoreSimulator>(m_source, m_labels, m_tcLines);
}

Mpu_TriCore::~Mpu_TriCore() {
    // Has to come first, so that the lists are cleared only after the wait is over. The simulator,
    // which was given those lists, goes before them.
    WaitListingAhead();
    m_sim.reset();
    m_inlineGroups.clear();
    m_tcLines.clear();
    m_labels.clear();
}

// ---- listing ----

void Mpu_TriCore::ParseListingLine(const std::string& line) {
    std::vector<std::string> tokens;
    size_t start = 0;
    while (start <= line.size()) {
        size_t tab = line.find('\t', start);
        if (tab == std::string::npos) tab = line.size();
        if (tab > start) tokens.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    if (tokens.empty()) return;

    std::string head = tokens[0];
    // Strips the colons around the address or label, so "80000000:" can be read as a pure number.
    const size_t b = head.find_first_not_of(':');
    head = b == std::string::npos ? std::string() : head.substr(b, head.find_last_not_of(':') - b + 1);

    char* end = nullptr;
    const unsigned long long address = std::strtoull(head.c_str(), &end, 16);
    // An instruction line starts with a token that is hexadecimal to its end. Anything else is a
    // label if it has a '<' after some text, and is ignored otherwise, as section headings are.
    if (end != head.c_str() + head.size()) {
        const size_t lt = head.find('<');
        if (lt == std::string::npos || lt == 0) return;
        // The 11 characters are eight address digits, a space and the two angle brackets.
        // "80000020 <main>" has 15, which leaves 4 for "main".
        const size_t length = head.size() > 11 ? head.size() - 11 : 0;
        TriCoreFuncInf label;
        label.name = head.substr(lt + 1, length);
        label.address = static_cast<uint32_t>(std::strtoull(head.substr(0, lt - 1).c_str(), nullptr, 16));
        label.firstLine = static_cast<uint32_t>(m_tcLines.size());
        m_labels.push_back(std::move(label));
        return;
    }

    TriCoreDasm& dasm = m_tcLines.emplace_back();
    dasm.line.addr.address = address;
    dasm.line.addr.space = 0;
    if (tokens.size() >= 2) dasm.line.codeText = tokens[1];
    if (tokens.size() >= 3) dasm.line.asmText = tokens[2];
    dasm.insn = TriCoreDecodeInsn(dasm.line.asmText);
    // The latest label grows with each instruction. Lines ahead of the first label belong to none,
    // and LoadListing drops them.
    if (!m_labels.empty()) m_labels.back().endLine = static_cast<uint32_t>(m_tcLines.size());
}

bool Mpu_TriCore::MakeDisAssembleData(const std::u16string& objectPath) {
    try {
        RunDumper(objectPath, [this](const std::string& out, const std::string&) { ReadListing(out); });
    } catch (ZEPSymLibException& e) {
        // The run has logged it. The base counts only its own lines, so a
        // failed run that still listed instructions keeps them here.
        if (ZpErrorCode(e) != -2983) throw;
        if (m_tcLines.empty()) ThrowZpSymLibException(e, __PRETTY_FUNCTION__, kSource, __LINE__);
    }
    LoadListing();
    return true;
}

void Mpu_TriCore::LoadListing() {
    m_sim->LoadBaseSymbols();
    std::stable_sort(m_labels.begin(), m_labels.end(),
                     [](const TriCoreFuncInf& a, const TriCoreFuncInf& b) { return a.address < b.address; });
    std::vector<TriCoreDasm> old = std::move(m_tcLines);
    m_tcLines.clear();
    for (TriCoreFuncInf& label : m_labels) {
        const uint32_t first = static_cast<uint32_t>(m_tcLines.size());
        for (uint32_t i = label.firstLine; i < label.endLine && i < old.size(); ++i) m_tcLines.push_back(old[i]);
        label.firstLine = first;
        label.endLine = static_cast<uint32_t>(m_tcLines.size());
    }
    m_sorted = true;
}

// ---- analysis ----

uint64_t Mpu_TriCore::FindSourceNode(uint64_t address) {
    // The cursor only moves forward, so addresses have to be asked for in ascending order until
    // Analysis resets it. A group that ends at or before the address is passed for good.
    while (m_groupFront < m_inlineGroups.size()) {
        const std::vector<Zp_CallInf>& group = m_inlineGroups[m_groupFront];
        const Zp_CallInf& first = group.front();
        if (first.to.address <= address) {
            ++m_groupFront;
            continue;
        }
        if (first.from.address > address) break;
        // Searched from the back so that later rows win over the enclosing first one. With an
        // outer range 0x100 to 0x140 and a later one 0x110 to 0x120, address 0x114 gives the later
        // and 0x130 the outer; end addresses are exclusive.
        for (auto it = group.rbegin(); it != group.rend(); ++it)
            if (it->from.address <= address && it->to.address > address) return it->toNode;
        break;
    }
    return m_reader ? m_reader->GetSymNodeIdByAddr(address, 1) : 0;
}

void Mpu_TriCore::Analysis() {
    // The list doubles as the mark that the analysis has run, so a second call does nothing.
    if (m_pCallInf) return;
    m_pCallInf = std::make_unique<ZpArray<Zp_CallInf>>();
    if (!m_reader) return;
    const uint16_t programKind = m_source ? m_source->GetProgramKind() : 0;

    // All labels are simulated before anything is collected, since the loops below read the stack
    // depths and line relations.
    for (TriCoreFuncInf& label : m_labels) {
        m_sim->BeginFunction();
        m_sim->SimulateFunction(label);
    }

    for (const TriCoreFuncInf& label : m_labels) {
        const uint64_t node = m_reader->GetSymNodeIdByAddr(label.address, 0);
        if (node == 0) continue;
        // A size from the location list takes precedence over the simulated depth, which only
        // fills in for 0.
        int32_t s = m_source ? m_source->GetStackSizeFromLocList(node) : 0;
        if (s == 0 && label.maxStackDepth != 0) s = static_cast<int32_t>(label.maxStackDepth);
        if (programKind == 4 && label.name == "_start") s = 0;
        m_funcStackSize[node] = s;
        ZpSymNode record;
        m_reader->GetSymNodeById(node, record);
        if ((record.kind == 14 || record.kind == 54) && m_source)
            m_source->MakeInlinedCallInf(m_pCallInf.get(), &record);
    }

    // At this point the list holds only the inline rows added above. They are copied into groups,
    // each opened by a ZCK_CALI row and extended by the ZCK_CAII rows after it, so adding call
    // rows later cannot disturb them.
    m_inlineGroups.clear();
    m_groupFront = 0;
    for (const Zp_CallInf& row : *m_pCallInf) {
        if (row.kind == ZCK_CALI)
            m_inlineGroups.push_back({row});
        else if (row.kind == ZCK_CAII && !m_inlineGroups.empty())
            m_inlineGroups.back().push_back(row);
    }
    std::stable_sort(m_inlineGroups.begin(), m_inlineGroups.end(),
                     [](const auto& a, const auto& b) { return a.front().from.address < b.front().from.address; });

    std::vector<uint32_t> fragments;
    for (const TriCoreFuncInf& label : m_labels)
        if (label.name.find(".cocofun") != std::string::npos) fragments.push_back(label.address);
    // Sorted for the binary search in isFragment. Labels with ".cocofun" in their name count
    // neither as callers nor as targets.
    std::sort(fragments.begin(), fragments.end());
    auto isFragment = [&](uint64_t a) { return std::binary_search(fragments.begin(), fragments.end(), a); };

    for (const TriCoreFuncInf& label : m_labels) {
        if (label.name.find(".cocofun") != std::string::npos) continue;
        const uint64_t node = m_reader->GetSymNodeIdByAddr(label.address, 0);
        ZpSymNode record;
        if (node != 0 && m_reader->GetSymNodeById(node, record)) AddFuncCallInf(&record);
        for (uint32_t i = label.firstLine; i < label.endLine && i < m_tcLines.size(); ++i) {
            const TriCoreDasm& line = m_tcLines[i];
            for (const TriCoreRelation& rel : line.relations) {
                if (isFragment(rel.address)) continue;
                const Zp_Addr from{line.line.addr.address, 0};
                if (rel.kind == ZCK_CALL || rel.kind == ZCK_CALB) {
                    const uint64_t source = FindSourceNode(from.address);
                    const uint64_t to = m_reader->GetSymNodeIdByAddr(rel.address, 0);
                    if (source != 0 && to != 0) AddCallInf(rel.kind, from, source, rel.address, to, 0);
                } else if (rel.kind == ZCK_REF || rel.kind == ZCK_RED || rel.kind == ZCK_WRT) {
                    const uint64_t source = FindSourceNode(from.address);
                    const uint64_t to = m_reader->GetSymNodeIdByAddr(rel.address, 1);
                    if (source == 0 || to == 0) continue;
                    ZpSymNode target;
                    if (!m_reader->GetSymNodeById(to, target) || target.address == 0) continue;
                    // Data may be hit anywhere inside the symbol, but a function counts only when
                    // its exact start is referenced, not an address in its body.
                    if (IsDataSymbolKind(target.kind) ||
                        (IsFunctionSymbolKind(target.kind) && rel.address == target.address))
                        AddCallInf(rel.kind, from, source, rel.address, to, 0);
                }
            }
        }
    }
}

void Mpu_TriCore::MakeFilteredCallInf() {
    // Held until the method returns, because the filtered list is emptied and refilled in place.
    const auto held = MpuAnalysedLock(*this);
    if (!m_pFilteredCallInf) m_pFilteredCallInf = std::make_unique<ZpArray<Zp_CallInf>>();
    m_pFilteredCallInf->RemoveAll();
    if (!m_reader) return;
    auto copy = [&](const Zp_CallInf& row, uint32_t mark) {
        Zp_CallInf c = row;
        c.filterMark |= mark;
        m_pFilteredCallInf->Add(c);
    };
    for (const Zp_CallInf& row : *m_pCallInf) {
        if (row.fromNode == 0) continue;
        const bool f = m_reader->IsIdInSet(row.fromNode);
        const bool t = m_reader->IsIdInSet(row.toNode);
        switch (row.kind) {
        case ZCK_FUNC:
            if (f) copy(row, 0);
            break;
        case ZCK_CALL:
        case ZCK_CALI:
        case ZCK_CAII:
            // The mark tells which end lies outside the selected set: 0 for neither, 2 for the
            // target, 1 for the caller. It is added to the marks the row already has.
            if (f && t)
                copy(row, 0);
            else if (f)
                copy(row, 2);
            else if (t)
                copy(row, 1);
            break;
        case ZCK_REF:
        case ZCK_RED:
        case ZCK_WRT: {
            // Data targets may also be selected through the second set, and either set is enough.
            const bool t2 = m_reader->IsIdInSecondSet(row.toNode);
            if (f)
                copy(row, t || t2 ? 0 : 2);
            else if (t || t2)
                copy(row, 1);
            break;
        }
        default: break;
        }
    }
}

// ---- disassembly ----

int64_t Mpu_TriCore::LabelIndexFor(uint64_t address) const {
    // Gives the last label at or below the address, or -1 if there is none. With labels at 0x100
    // and 0x200, 0x180 gives 0 and 0x80 gives -1. The end of the label is not checked.
    auto it = std::lower_bound(m_labels.begin(), m_labels.end(), address,
                               [](const TriCoreFuncInf& l, uint64_t a) { return l.address < a; });
    if (it != m_labels.end() && it->address == address) return it - m_labels.begin();
    if (it == m_labels.begin()) return -1;
    return (it - m_labels.begin()) - 1;
}

void Mpu_TriCore::DisAssemble(Zp_Addr& address, int32_t count, ZpArray<Zp_Dasm>& out, bool) {
    const int64_t index = LabelIndexFor(address.address);
    if (index < 0) return;
    size_t i = m_labels[static_cast<size_t>(index)].firstLine;
    for (; i < m_tcLines.size(); ++i) {
        // count limits the whole of out, including lines it held before the call.
        if (out.GetSize() >= count) break;
        if (m_tcLines[i].line.addr.address >= address.address) out.Add(m_tcLines[i].line);
    }
    // Moves the caller's address to the next line not yet delivered, so a further call continues
    // there. At the end of the listing it stays as it was.
    if (i < m_tcLines.size()) address.address = m_tcLines[i].line.addr.address;
}

ZpArray<Zp_Dasm>& Mpu_TriCore::DisAssembleForFunc(const ZpSymNode& function) {
    auto cached = m_dasmCache.find(function.m_Id);
    if (cached != m_dasmCache.end() && cached->second) return *cached->second;
    const int64_t index = LabelIndexFor(function.address);
    // An address above the start of the last label is refused as well; between two labels, the
    // lower one's lines are taken.
    if (index < 0 || (index + 1 == static_cast<int64_t>(m_labels.size()) && m_labels.back().address < function.address))
        RaiseZpSymLibError(-2152, __PRETTY_FUNCTION__, kSource, __LINE__);
    const TriCoreFuncInf& label = m_labels[static_cast<size_t>(index)];
    auto lines = std::make_unique<ZpArray<Zp_Dasm>>();
    for (uint32_t i = label.firstLine; i < label.endLine && i < m_tcLines.size(); ++i) lines->Add(m_tcLines[i].line);
    // The reference stays valid after the move, as only ownership of the array passes to the
    // cache.
    ZpArray<Zp_Dasm>& result = *lines;
    m_dasmCache[function.m_Id] = std::move(lines);
    return result;
}

bool Mpu_TriCore::GetPrevAddr(const Zp_Addr& address, uint64_t& previous) {
    // Needs the lines in address order. With lines at 0x100, 0x104 and 0x106, both 0x105 and 0x106
    // give 0x104; the first line, or an address above the last, gives false.
    auto it = std::partition_point(m_tcLines.begin(), m_tcLines.end(),
                                   [&](const TriCoreDasm& d) { return d.line.addr.address < address.address; });
    if (it == m_tcLines.end() || it == m_tcLines.begin()) return false;
    previous = std::prev(it)->line.addr.address;
    return true;
}

void Mpu_TriCore::GetProgramAddressRange(uint64_t& first, uint64_t& last) {
    if (m_tcLines.empty()) {
        first = last = 0;
        return;
    }
    first = m_tcLines.front().line.addr.address;
    // The end is inclusive: a four-byte instruction at 0x80000104 gives 0x80000107.
    last = m_tcLines.back().line.addr.address + CodeBytes(m_tcLines.back().line.codeText) - 1;
}

// ---- comparison ----

bool Mpu_TriCore::CompareOperands(const char* first, const char* second, uint32_t flag) {
    // A null text counts as empty. Flag 0 ignores numbers and symbols, while any other flag
    // demands identical text.
    std::string a = first ? first : "", b = second ? second : "";
    if (flag == 0) {
        TriCoreMaskInsnText(a);
        TriCoreMaskInsnText(b);
    }
    return a == b;
}

bool Mpu_TriCore::CompareOperands2(const std::string& text, std::string& out, uint32_t) {
    // out always receives a text, which is the unchanged input when the result is false.
    out = text;
    return TriCoreMaskInsnText(out);
}

bool Mpu_TriCore::GetCommentStart(const char*&) { return false; }

void RegisterMpu_TriCore() {
    // Has to run before a TriCore reader is looked up in the factory table.
    ZpMpuFactoryTable().at(kZpEmTriCore).make = [](CZpElfDwarf* reader) {
        return std::unique_ptr<Mpu>(new Mpu_TriCore(reader));
    };
}
