// AArch64 analyser shell and the disassembly listing.
#include "mpu_aarch64/mpu_aarch64.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

#include "mpu_aarch64/mpu_aarch64_sim.h"
#include "mpu_analysis_lock.h"
#include "mpu_memory.h"
#include "zp_elf_dwarf.h"
#include "zp_error.h"
#include "zp_kind.h"

namespace {

#ifdef QUARRIN_DEBUG_OUTPUT
// The per-line debugger trace: only in debug-output builds, never stdout.
void DebugOutput(const char* text) { std::fputs(text, stderr); }
#endif

// Index of the range holding address (the last range is open-ended); -1 when none.
int64_t SeekRange(const ZpMappingSymList& ranges, uint64_t address) {
    for (size_t i = 0; i < ranges.size(); ++i) {
        size_t j = i + 1;
        while (j < ranges.size() && ranges[j].address == ranges[i].address) ++j;
        if (ranges[i].address > address) return -1;
        if (j >= ranges.size() || address < ranges[j].address) return static_cast<int64_t>(j - 1);
        i = j - 1;
    }
    return -1;
}
}  // namespace

Mpu_AArch64::Mpu_AArch64(MpuReader* reader) : Mpu(reader) {
    m_cpuName = "AArch64";
    m_regCount = 32;
    m_regBytes = 8;
    m_dataBigEndian = false;
    m_codeBigEndian = false;
    m_curCode = nullptr;
    if (reader) m_machine = reader->GetElfMachine();
    a64::InitBitmaskTables();
    MakeCpuState();
    if (auto* elf = dynamic_cast<CZpElfDwarf*>(reader)) {
        m_ownNames = std::make_unique<A64ElfNames>(elf);
        SetSymbolSource(m_ownNames.get());
    }
}

const char* A64ElfNames::GetNSymName(const uint64_t* address, int32_t* offset, int mode) {
    uint32_t o = 0;
    const char* name = m_reader->GetNSymName(*address, o, mode);
    *offset = static_cast<int32_t>(o);
    if (name || mode != 0) return name;
    std::call_once(m_pltRead, [this] { ReadPltNames(); });
    auto it = m_plt.find(*address);
    return it == m_plt.end() ? nullptr : it->second.c_str();
}

void A64ElfNames::ReadPltNames() {
    const std::vector<ZpElfSecHdr>& sections = m_reader->m_secTbl;
    const ZpElfHeader& header = m_reader->m_hdr;
    if (!m_reader->m_file || header.ident[EI_DATA] != ELFDATA2LSB || header.shstrndx >= sections.size()) return;
    auto read = [this](uint64_t offset, uint32_t size, void* out) {
        return m_reader->m_file->ReadAt(offset, size, static_cast<uint8_t*>(out));
    };
    // Names read past the reader's windows: the listing may run on any thread.
    const ZpElfSecHdr& names = sections[header.shstrndx];
    auto named = [&](const ZpElfSecHdr& h, const char* want) {
        const size_t n = std::strlen(want) + 1;
        char text[16] = {};
        return h.name + n <= names.size && read(names.offset + h.name, static_cast<uint32_t>(n), text) &&
               std::memcmp(text, want, n) == 0;
    };
    const ZpElfSecHdr* plt = nullptr;
    const ZpElfSecHdr* rela = nullptr;
    for (const ZpElfSecHdr& h : sections) {
        if (named(h, ".plt")) plt = &h;
        if (h.type == SHT_RELA && named(h, ".rela.plt")) rela = &h;
    }
    if (!plt || !rela || rela->link >= sections.size()) return;
    const ZpElfSecHdr& dynsym = sections[rela->link];
    if (dynsym.link >= sections.size()) return;
    const ZpElfSecHdr& dynstr = sections[dynsym.link];
    // The standard layout: a 32-byte header, then 16 bytes an entry, in the
    // order of the relocations. Another layout is not guessed at.
    const uint64_t count = rela->size / sizeof(Elf64_Rela);
    if (plt->size != 32 + 16 * count) return;
    for (uint64_t i = 0; i < count; ++i) {
        Elf64_Rela r;
        Elf64_Sym sym;
        if (!read(rela->offset + i * sizeof r, sizeof r, &r)) return;
        const uint64_t index = ELF64_R_SYM(r.r_info);
        if ((index + 1) * sizeof sym > dynsym.size || !read(dynsym.offset + index * sizeof sym, sizeof sym, &sym) ||
            sym.st_name >= dynstr.size)
            continue;
        char text[257] = {};
        const uint32_t room = static_cast<uint32_t>(std::min<uint64_t>(256, dynstr.size - sym.st_name));
        if (!read(dynstr.offset + sym.st_name, room, text) || text[0] == 0) continue;
        m_plt[plt->addr + 32 + 16 * i] = std::string(text) + "@plt";
    }
}


bool Mpu_AArch64::IsMappingSymbol(const Elf64_Sym&, const char* name, int32_t& kind) {
    if (name == nullptr || name[0] != '$') return false;
    if ((name[1] == 'x' || name[1] == 'd') && (name[2] == 0 || name[2] == '.')) {
        kind = name[1] == 'x' ? 1 : 2;
        return true;
    }
    return false;
}

uint32_t Mpu_AArch64::SetOption(uint32_t size) {
    stackSize = size == 0 ? 0x80000 : size;
    return 0x80000;
}

void Mpu_AArch64::SetMemory() {
    if (!m_reader) ZP_SYM_RAISE(-3000);
    try {
        m_pMemory = std::make_unique<MpuMemory>(m_reader);
    } catch (const std::bad_alloc&) {
        ZP_SYM_RAISE(-3000);
    }
    m_pMemory->Build(false);
    uint64_t base = 0;
    if (m_pMemory->MakeStack(base, stackSize) != 0) {
        m_pMemory.reset();
        ZP_SYM_RAISE(-2159);
    }
    m_stackBottom = base + stackSize;
    // The middle of the stack region, 16-byte aligned: frames grow below it
    // and incoming arguments lie above it, and SP-derived values never look
    // like symbol addresses.
    m_startSP = (m_stackBottom - stackSize / 2) & ~0xFULL;
    SetSimMemory();
    if (G_trace & 2)
        std::printf("Set Stack Memory: stackBottom=0x%llx stackSize=0x%x  startSPforFUNC=0x%llx\n",
                    static_cast<unsigned long long>(m_stackBottom), stackSize,
                    static_cast<unsigned long long>(m_startSP));
}

Mpu_AArch64::~Mpu_AArch64() = default;

void Mpu_AArch64::SortListing() {
    ListPending();
    if (m_sorted) return;
    m_listing.StableSort();
    m_sorted = true;
}

size_t Mpu_AArch64::LowerBound(uint64_t address) {
    SortListing();
    return m_listing.LowerBound(address);
}

void Mpu_AArch64::GetProgramAddressRange(uint64_t& first, uint64_t& last) {
    SortListing();
    if (m_listing.empty()) {
        first = last = 0;
        return;
    }
    first = m_listing.Address(0);
    last = m_listing.Address(m_listing.size() - 1) + 3;
}

bool Mpu_AArch64::GetPrevAddr(const Zp_Addr& address, uint64_t& previous) {
    const size_t i = LowerBound(address.address);
    if (i >= m_listing.size() || i == 0) return false;
    previous = m_listing.Address(i - 1);
    return true;
}

void Mpu_AArch64::DisAssemble(Zp_Addr& address, int32_t count, ZpArray<Zp_Dasm>& out, bool) {
    size_t i = LowerBound(address.address);
    if (i < m_listing.size()) {
        while (out.GetSize() < count && i < m_listing.size()) out.Add(m_listing[i++]);
        if (i < m_listing.size()) {
            address.address = m_listing.Address(i);
            return;
        }
    }
    ZP_SYM_RAISE(-2977);
}

ZpArray<Zp_Dasm>& Mpu_AArch64::DisAssembleForFunc(const ZpSymNode& node) {
    auto cached = m_dasmCache.find(node.m_Id);
    if (cached != m_dasmCache.end() && cached->second) return *cached->second;
    size_t i = LowerBound(node.address);
    if (i >= m_listing.size()) ZP_SYM_RAISE(-2152);
    auto lines = std::make_unique<ZpArray<Zp_Dasm>>();
    for (; i < m_listing.size() && m_listing.Address(i) < node.address + node.size; ++i) lines->Add(m_listing[i]);
    ZpArray<Zp_Dasm>& ref = *lines;
    m_dasmCache[node.m_Id] = std::move(lines);
    return ref;
}

ZpArray<Zp_Dasm>* Mpu_AArch64::DisAssembleForFuncBody(const ZpSymNode& node) {
    // The analysis's sections first, as when they were listed at once.
    ListPending();
    auto out = std::make_unique<ZpArray<Zp_Dasm>>();
    ListFunction(node, out.get());
    return out.release();
}

template <class Begin, class Data, class Code>
void Mpu_AArch64::WalkFunction(const ZpSymNode& node, Begin begin, Data data, Code code) {
    if (!m_pMemory) SetMemory();
    MpuMemRegion* region = m_pMemory->FindRegion(Zp_Addr{node.address, node.space});
    if (region == nullptr || region->image == nullptr) ZP_SYM_RAISE(-2977);
    const uint64_t regionEnd = region->address + region->size;

    ZpSymNode copy = node;
    if (copy.kind != ZK_FNC && copy.kind != ZK_IFN && copy.size == 0) {
        uint64_t bound = regionEnd;
        if (region->labels && m_reader) {
            for (uint64_t id : *region->labels) {
                ZpSymNode n;
                if (m_reader->GetSymNodeById(id, n) && n.address > copy.address) {
                    bound = n.address;
                    break;
                }
            }
        }
        if (bound > copy.address) copy.size = bound - copy.address;
    }
    begin(copy);

    ZpMappingSymList single{CodeMapInf{1, AdjustAddr(region->address)}};
    const ZpMappingSymList& ranges = (region->mappingSyms && !region->mappingSyms->empty()) ? *region->mappingSyms : single;
    int64_t cur = SeekRange(ranges, AdjustAddr(copy.address));
    if (cur < 0) ZP_SYM_RAISE(ZEPSymLibException::EC_MAPPINGSYM);

    const uint64_t funcEnd = copy.address + copy.size;
    // Never read past the section image, whatever size the symbol claims.
    const uint64_t end = std::min(funcEnd, regionEnd);
    const uint8_t* image = region->image;
    uint64_t addr = copy.address;
    while (addr >= copy.address && addr < end) {
        const bool last = static_cast<size_t>(cur) + 1 >= ranges.size();
        const uint64_t rangeEnd = last ? funcEnd : ranges[static_cast<size_t>(cur) + 1].address;
        if (addr < ranges[static_cast<size_t>(cur)].address || addr >= rangeEnd) {
            cur = SeekRange(ranges, addr);
            if (cur < 0) break;
            continue;
        }
        const bool isData = ranges[static_cast<size_t>(cur)].kind == 2;
        if (isData || addr + 4 > regionEnd) {
            const uint64_t dataEnd = isData ? std::min(rangeEnd, end) : end;
            while (addr < dataEnd) {
                uint64_t u = std::min<uint64_t>(dataEnd - addr, 4 - (addr % 4));
                if (u == 3) u = 1;
                const uint8_t* p = image + (addr - region->address);
                uint32_t value = 0;
                for (uint64_t k = 0; k < u; ++k) value |= static_cast<uint32_t>(p[k]) << (8 * k);
                data(addr, value, static_cast<int>(u));
                addr += u;
            }
            if (!isData || last) break;
            addr = rangeEnd;
            continue;
        }
        code(addr, image + (addr - region->address));
        addr += 4;
    }
}

void Mpu_AArch64::ListFunction(const ZpSymNode& node, ZpArray<Zp_Dasm>* result) {
    AArch64_DisASM dis(m_names, 0, false);
    // Without a result array (the section listing) lines go to the listing only.
    const size_t firstNew = m_listing.size();
    ZpSymNode copy;
    WalkFunction(
        node,
        [&](const ZpSymNode& sized) {
            copy = sized;
            uint64_t start = copy.address;
            int32_t offset = 0;
            const char* name = m_names ? m_names->GetNSymName(&start, &offset, 0) : nullptr;
            dis.SetCode(&copy, name);
        },
        [&](uint64_t addr, uint32_t value, int bytes) {
            Zp_Dasm line;
            dis.FormatData(line, value, bytes);
            line.addr = Zp_Addr{addr, 0};
            m_listing.push_back(line);
        },
        [&](uint64_t addr, const uint8_t* word) {
            Zp_Dasm line;
            line.addr = Zp_Addr{addr, 0};
            dis.Decode(line, word, &addr);
            m_listing.push_back(line);
        });
    for (size_t i = firstNew; i < m_listing.size(); ++i) {
#ifdef QUARRIN_DEBUG_OUTPUT
        char text[64];
        std::snprintf(text, sizeof(text), "DisAssembleForFuncBody m_adr %llx \n",
                      static_cast<unsigned long long>(m_listing.Address(i)));
        DebugOutput(text);
#endif
        if (result) result->Add(m_listing[i]);
    }
    if (m_listing.size() != firstNew) m_sorted = false;
}

void Mpu_AArch64::Analysis() {
    if (m_pCallInf) return;
    m_sim->ForgetMemory();
    // The call records need the simulation only; the texts wait for a reader.
    m_listLater = true;
    try {
        Mpu::Analysis();
    } catch (...) {
        m_listLater = false;
        throw;
    }
    m_listLater = false;
}

int32_t Mpu_AArch64::DisAssembleInSec(MpuMemRegion* region) {
    if (m_listLater) {
        m_unlisted.push_back(region);
        return 0;
    }
    ListPending();
    return ListSection(region);
}

void Mpu_AArch64::ListPending() {
    const auto held = MpuStateLock(*this);
    if (m_unlisted.empty()) return;
    const std::vector<MpuMemRegion*> sections = std::move(m_unlisted);
    m_unlisted.clear();
    for (MpuMemRegion* section : sections) ListSection(section);
}

template <class Body>
int32_t Mpu_AArch64::ForEachListedNode(MpuMemRegion* region, Body body) {
    if (region == nullptr) return -3000;
    if (region->image == nullptr || region->size == 0) return ZEPSymLibException::EC_SECDATA;
    if (region->mappingSyms == nullptr) {
        auto made = std::make_unique<ZpMappingSymList>(1, CodeMapInf{1, AdjustAddr(region->address)});
        region->mappingSyms = made.get();
        m_madeRanges[region] = std::move(made);
    }
    const uint64_t regionEnd = region->address + region->size;
    // A code section without any symbol (an object of raw words) is listed
    // whole, as one stretch without a name.
    auto listUnnamed = [&] {
        ZpSymNode whole;
        whole.address = region->address;
        whole.size = region->size;
        body(whole);
        return 0;
    };
    if (region->labels == nullptr) return (region->flags & 4) ? listUnnamed() : ZEPSymLibException::EC_LABEL;
    ZpSymNode node, next;
    int64_t cursor = 0;
    bool any = false;
    while (m_reader->GetNextSymNode(region->labels, node, next, cursor)) {
        any = true;
        ZpSymNode fn;
        const uint64_t id = m_reader->GetSymNodeIdByAddr(node.address, 0);
        if (id != 0 && m_reader->GetSymNodeById(id, fn) && (fn.kind == ZK_FNC || fn.kind == ZK_IFN || fn.kind == ZK_UFN) &&
            fn.address == node.address) {
            node = fn;
        } else if (node.size == 0) {
            if (next.m_Id != 0 && next.address > node.address) node.size = next.address - node.address;
            else if (next.m_Id == 0 && node.address < regionEnd) node.size = regionEnd - node.address;
        }
        // Padding and literal data after a function are listed with it.
        // A symbol past the section's end (a linker-defined one) bounds nothing.
        if (next.m_Id != 0 && node.address + node.size < next.address && node.address < regionEnd)
            node.size = std::min(next.address, regionEnd) - node.address;
        if (node.address >= region->address && node.address + node.size <= regionEnd && node.size != 0) {
            body(node);
        }
    }
    if (!any && (region->flags & 4)) return listUnnamed();
    return 0;
}

int32_t Mpu_AArch64::ListSection(MpuMemRegion* region) {
    return ForEachListedNode(region, [this](const ZpSymNode& node) { ListFunction(node, nullptr); });
}

// Every data item has a text, and so has every word that decodes: the
// listing's counted lines are these addresses, once per listing of them (a
// label inside a listed body lists its lines again, and both are counted).
// The words are decoded on two threads, each over half of the functions'
// bytes; their addresses are then marked in listing order, as one walk would
// have marked them, and a walk that failed part way keeps what came before.
void Mpu_AArch64::WalkCountedLines(const std::vector<MpuMemRegion*>& sections) {
    std::vector<ZpSymNode> nodes;
    std::exception_ptr listFailure;
    try {
        for (MpuMemRegion* section : sections)
            ForEachListedNode(section, [&](const ZpSymNode& node) { nodes.push_back(node); });
    } catch (...) {
        listFailure = std::current_exception();
    }
    struct Part {
        size_t begin = 0, end = 0;
        std::vector<uint64_t> counted;
        uint64_t last = 0;
        bool any = false;
        std::exception_ptr failure;
    };
    // Whether a word decodes depends on the word alone (the address only
    // places a target), and code repeats its words: the verdicts are kept in
    // a direct-mapped table both threads fill, a slot holding
    // 1 << 33 | verdict << 32 | word (a slot names its word, so either
    // thread's last store is a right answer).
    std::vector<std::atomic<uint64_t>> verdicts(size_t{1} << 16);
    auto walk = [this, &nodes, &verdicts](Part& part) {
        AArch64_DisASM dis(m_names, 0, false);
        A64DecodeResult decoded;
        auto decodes = [&](uint32_t word, uint64_t addr) {
            std::atomic<uint64_t>& slot = verdicts[(word * 0x9E3779B1u) >> 16];
            const uint64_t held = slot.load(std::memory_order_relaxed);
            if ((held >> 33) && static_cast<uint32_t>(held) == word) return ((held >> 32) & 1) != 0;
            const bool ok = dis.DecodeWord(word, addr, decoded, false) == 0;
            slot.store(uint64_t{1} << 33 | uint64_t{ok} << 32 | word, std::memory_order_relaxed);
            return ok;
        };
        auto seen = [&](uint64_t addr) {
            part.last = part.any ? std::max(part.last, addr) : addr;
            part.any = true;
        };
        try {
            for (size_t i = part.begin; i < part.end; ++i)
                WalkFunction(
                    nodes[i], [](const ZpSymNode&) {},
                    [&](uint64_t addr, uint32_t, int) {
                        seen(addr);
                        part.counted.push_back(addr);
                    },
                    [&](uint64_t addr, const uint8_t* p) {
                        seen(addr);
                        const uint32_t word = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
                        if (decodes(word, addr)) part.counted.push_back(addr);
                    });
        } catch (...) {
            part.failure = std::current_exception();
        }
    };
    // The halves by bytes walked.
    uint64_t total = 0;
    for (const ZpSymNode& n : nodes) total += n.size;
    Part parts[2];
    size_t split = 0;
    for (uint64_t sum = 0; split < nodes.size() && sum < total / 2; ++split) sum += nodes[split].size;
    parts[0].end = split;
    parts[1].begin = split;
    parts[1].end = nodes.size();
    if (!m_pMemory) SetMemory();
    std::thread second;
    if (parts[1].begin < parts[1].end) try {
            second = std::thread(walk, std::ref(parts[1]));
        } catch (const std::system_error&) {  // no thread: one after the other
        }
    walk(parts[0]);
    if (second.joinable()) second.join();
    else if (parts[1].begin < parts[1].end && !parts[0].failure) walk(parts[1]);

    bool any = false;
    for (const Part& part : parts) {
        for (uint64_t addr : part.counted)
            if (!m_counted.Mark(addr)) m_countedAgain.push_back(addr);
        if (part.any) {
            m_countedLast = any ? std::max(m_countedLast, part.last) : part.last;
            any = true;
        }
        if (part.failure) std::rethrow_exception(part.failure);
    }
    if (listFailure) std::rethrow_exception(listFailure);
    m_countedAny = any;
    std::sort(m_countedAgain.begin(), m_countedAgain.end());
}

bool Mpu_AArch64::CountFuncAsmLines(const ZpSymNode& node, int64_t& count) {
    const auto held = MpuStateLock(*this);
    const uint64_t start = node.address, end = node.address + node.size;
    count = 0;
    // Sections the listing will still hold: all of them before the analysis
    // (or while it runs), those it noted once it is done.
    const bool pending = !m_pCallInf || m_listLater || !m_unlisted.empty();
    if (pending && !m_countWalked) {
        if (!m_pMemory) SetMemory();
        // A walk that fails part way keeps what it found, as the listing does.
        m_countWalked = true;
        WalkCountedLines(!m_pCallInf || m_listLater ? std::vector<MpuMemRegion*>(m_pMemory->m_execRegions)
                                                    : m_unlisted);
    }
    // Lines already listed (a body listed on its own, or the whole listing).
    if (!m_sorted) {
        m_listing.StableSort();
        m_sorted = true;
    }
    bool anyLine = !m_listing.empty() && m_listing.Address(m_listing.size() - 1) >= start;
    for (size_t i = m_listing.LowerBound(start); i < m_listing.size() && m_listing.Address(i) < end; ++i)
        if (!m_listing.Text(i).empty()) ++count;
    if (pending) {
        anyLine = anyLine || (m_countedAny && m_countedLast >= start);
        count += m_counted.Count(start, end) + (std::lower_bound(m_countedAgain.begin(), m_countedAgain.end(), end) -
                                                std::lower_bound(m_countedAgain.begin(), m_countedAgain.end(), start));
    }
    // The listing has no line at or after the start.
    if (!anyLine) ZP_SYM_RAISE(-2152);
    return true;
}

void RegisterMpu_AArch64() {
    ZpMpuFactoryTable().at(kZpEmAArch64).make = [](CZpElfDwarf* reader) {
        return std::unique_ptr<Mpu>(new Mpu_AArch64(reader));
    };
}
