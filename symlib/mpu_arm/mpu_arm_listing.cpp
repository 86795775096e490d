// Listing half of the ARM analyser: every function body as disassembly
// lines, one address-ordered list of all lines of the program, and the
// line, range and previous-address queries the viewers make.
#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "logging/log.h"
#include "mpu_arm/mpu_arm.h"
#include "mpu_arm/arm_fields.h"
#include "mpu_analysis_lock.h"
#include "mpu_dwarf_source.h"
#include "mpu_memory.h"
#include "zp_error.h"
#include "zp_kind.h"

void (*g_MpuArmDebugOutput)(const char* text) = nullptr;

namespace {

constexpr const char* kSource = "symlib\\mpu_arm";

using armfields::IsThumb32Prefix;

uint32_t ReadBytes(const uint8_t* p, uint32_t size, bool bigEndian) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < size; ++i) v |= uint32_t{p[i]} << (8 * (bigEndian ? size - 1 - i : i));
    return v;
}

// Add copies the texts; the line is not needed after.
void MoveInto(ZpArray<Zp_Dasm>& lines, Zp_Dasm& line) {
    const int64_t n = lines.GetSize();
    lines.SetSize(n + 1);
    lines[n] = std::move(line);
}

size_t CountCodeBytes(std::string_view codeText) {
    size_t n = 0;
    for (char c : codeText)
        if (c != ' ' && c != '\t') ++n;
    return n / 2;
}

}  // namespace

void Mpu_ARM::Throw(int code, const char* signature, int line) { RaiseZpSymLibError(code, signature, kSource, line); }

template <class Body>
int32_t Mpu_ARM::ForEachListedBody(MpuMemRegion* section, Body body) {
    if (!section) return -3000;
    if (!section->image || section->size == 0) return ZEPSymLibException::EC_SECDATA;
    if (!section->mappingSyms || section->mappingSyms->empty()) return ZEPSymLibException::EC_MAPPINGSYM;
    if (!section->labels || section->labels->empty()) return ZEPSymLibException::EC_LABEL;
    m_curSection = section;
    m_curCode = section->image;
    if (!m_reader) return -3000;

    const uint64_t secStart = section->address, secEnd = section->address + section->size;
    ZpSymNode label, next;
    int64_t cursor = 0;
    while (m_reader->GetNextSymNode(section->labels, label, next, cursor)) {
        ZpSymNode node = label;
        ZpSymNode function;
        function.address = label.address;
        if (m_dwarf && m_dwarf->GetFuncOrVarNodeAtAddr(function, true) && function.m_Id != 0) {
            node = function;
        } else if (node.size == 0) {
            if (next.m_Id != 0 && next.address > node.address)
                node.size = next.address - node.address;
            else if (next.m_Id == 0 && secEnd > node.address)
                node.size = secEnd - node.address;
        }
        // Data after a function (its literal pool) is listed with it. Only
        // this copy grows: the node's size is what every view shows. It never
        // grows past the section: linker symbols such as _end may name the
        // section while lying beyond it, and the last function would be lost.
        const uint64_t growTo = std::min(next.address, secEnd);
        if (next.m_Id != 0 && growTo > node.address + node.size) node.size = growTo - node.address;

        const uint64_t start = AdjustAddr(node.address);
        if (start >= secStart && start + node.size <= secEnd) {
            body(node);
        } else if (G_trace & 0x800) {
            WriteLog("Mpu_ARM::DisAssembleInSec() skip 0x%08llx 0x%llx ID=%016llx",
                     static_cast<unsigned long long>(node.address), static_cast<unsigned long long>(node.size),
                     static_cast<unsigned long long>(node.m_Id));
        }
    }
    return 0;
}

int32_t Mpu_ARM::DisAssembleInSec(MpuMemRegion* section) {
    if (m_listLater) {
        m_unlisted.push_back(section);
        return 0;
    }
    ListPending();
    return ListSection(section);
}

int32_t Mpu_ARM::ListSection(MpuMemRegion* section) {
    if (m_listingThreads < 2) {
        // One scratch vector for every body, as on two threads: a body's
        // lines are kept from it, not copied into an array of their own first.
        std::vector<Zp_Dasm> lines;
        return ForEachListedBody(section, [&](const ZpSymNode& node) {
            const size_t n = DecodeBodyInto(node, lines);
            KeepListed(lines.data(), n);
        });
    }
    std::vector<ZpSymNode> bodies;
    int32_t code = 0;
    try {
        code = ForEachListedBody(section, [&](const ZpSymNode& node) { bodies.push_back(node); });
    } catch (...) {
        // One walk would have listed the bodies before the failure.
        ListBodiesInTwo(bodies);
        throw;
    }
    ListBodiesInTwo(bodies);
    return code;
}

void Mpu_ARM::ListBodiesInTwo(const std::vector<ZpSymNode>& bodies) {
    // Pieces of about equal bytes. This thread takes them from the front and
    // keeps its lines as it goes; the second thread, and a thread that would
    // only wait for this listing (ListingHelp), take them from the back into
    // lines of their own, kept here after, in the bodies' order.
    constexpr uint64_t kPieces = 16;
    uint64_t total = 0;
    for (const ZpSymNode& n : bodies) total += n.size;
    std::vector<size_t> starts{0};  // piece p: bodies [starts[p], starts[p + 1])
    uint64_t sum = 0, next = 1;
    for (size_t i = 0; total != 0 && i + 1 < bodies.size(); ++i) {
        sum += bodies[i].size;
        if (sum * kPieces < total * next) continue;
        starts.push_back(i + 1);
        while (sum * kPieces >= total * next) ++next;
    }
    starts.push_back(bodies.size());
    // Made before the threads, as the first body's walk would make it.
    if (!bodies.empty() && !m_pMemory) SetMemory();

    struct Piece {
        size_t index;
        DasmListing lines;
        std::exception_ptr failure;
    };
    std::mutex mutex;
    size_t front = 0, back = starts.size() - 1;  // pieces not taken yet
    std::deque<Piece> taken;                     // from the back
    auto takeBack = [&]() -> bool {
        Piece* piece = nullptr;
        {
            const std::lock_guard lock(mutex);
            if (front >= back) return false;
            piece = &taken.emplace_back(Piece{--back, {}, {}});
        }
        try {
            std::vector<Zp_Dasm> lines;
            for (size_t i = starts[piece->index]; i < starts[piece->index + 1]; ++i) {
                const size_t n = DecodeBodyInto(bodies[i], lines);
                for (size_t k = 0; k < n; ++k) piece->lines.push_back(lines[k]);
            }
        } catch (...) {
            piece->failure = std::current_exception();
        }
        return true;
    };
    // Every way out waits for the helpers first: they use what is here.
    struct Helped {
        MpuListingHelp& help;
        std::thread second;
        void End() {
            help.Withdraw();
            if (second.joinable()) second.join();
        }
        ~Helped() { End(); }
    } helped{m_listingHelp, {}};
    if (back > 1) try {
            helped.second = std::thread([&] {
                while (takeBack()) {
                }
            });
        } catch (const std::system_error&) {  // no thread: this one lists it all
        }
    m_listingHelp.Offer(takeBack);

    std::exception_ptr failure;
    try {
        std::vector<Zp_Dasm> lines;
        for (;;) {
            size_t p = 0;
            {
                const std::lock_guard lock(mutex);
                if (front >= back) break;
                p = front++;
            }
            for (size_t i = starts[p]; i < starts[p + 1]; ++i) {
                const size_t n = DecodeBodyInto(bodies[i], lines);
                KeepListed(lines.data(), n);
            }
        }
    } catch (...) {
        failure = std::current_exception();
        // One walk would have listed nothing after the failure.
        const std::lock_guard lock(mutex);
        back = front;
    }
    helped.End();
    if (failure) std::rethrow_exception(failure);
    // Taken under the lock one after the other from the back: the last taken is the first.
    for (auto piece = taken.rbegin(); piece != taken.rend(); ++piece) {
        KeepListed(std::move(piece->lines));
        if (piece->failure) std::rethrow_exception(piece->failure);
    }
}

void Mpu_ARM::ListPending() {
    const auto held = MpuStateLock(*this);
    if (m_unlisted.empty()) return;
    const std::vector<MpuMemRegion*> sections = std::move(m_unlisted);
    m_unlisted.clear();
    for (MpuMemRegion* section : sections) ListSection(section);
}

template <class Begin, class Item>
void Mpu_ARM::WalkFuncBody(const ZpSymNode& function, Begin begin, Item item) {
    if (!m_pMemory) SetMemory();
    ZpSymNode node = function;
    node.address = AdjustAddr(function.address);
    MpuMemRegion* section = m_pMemory->FindRegion(Zp_Addr{node.address, node.space});
    if (!section || !section->image || !(section->flags & 4)) Throw(-2977, __PRETTY_FUNCTION__, __LINE__);

    const uint64_t secEnd = section->address + section->size;
    if (node.kind != ZK_FNC && node.kind != ZK_IFN && node.size == 0) {
        ZpSymNode self = function, following;
        if (m_dwarf && m_dwarf->GetFollowingSymNode(section->labels, self, following) && following.m_Id != 0 &&
            following.address > node.address)
            node.size = following.address - node.address;
        else if (secEnd > node.address)
            node.size = secEnd - node.address;
    }
    begin(node);

    const ZpMappingSymList* list = section->mappingSyms;
    uint64_t cur = node.address;
    const uint64_t end = node.address + node.size;
    CodeRangeCursor region;
    if (!list || !SeekCodeRange(list, cur, region)) Throw(-2109, __PRETTY_FUNCTION__, __LINE__);

    auto inImage = [&](uint64_t a, uint32_t n) { return a >= section->address && a + n <= secEnd; };
    while (cur >= node.address && cur < end) {
        if (!CodeRangeHolds(*list, region, cur) && (!SeekCodeRange(list, cur, region) || !CodeRangeHolds(*list, region, cur)))
            break;
        const uint64_t regionEnd = CodeRangeEnd(*list, region, end);
        const int32_t state = (*list)[region.current].kind;
        if (state == 2) {
            while (cur < regionEnd && cur < end) {
                uint32_t size = 4 - static_cast<uint32_t>(cur & 3);
                if (cur + size > regionEnd) size = static_cast<uint32_t>(regionEnd - cur);
                while (size > 0 && !inImage(cur, size)) --size;
                if (size == 0) break;
                if (size == 3) size = 1;
                // Data keeps the data byte order, also in BE-8 images.
                item(cur, 2, ReadBytes(section->image + (cur - section->address), size, m_dataBigEndian), size);
                cur += size;
            }
            if (cur < regionEnd && cur < end) break;  // ran past the image
            if (CodeRangeIsLast(*list, region) || cur >= end) break;
            cur = regionEnd;
            continue;
        }
        uint64_t next = 0;
        const uint8_t* p = section->image + (cur - section->address);
        if (state == 0) {
            if (!inImage(cur, 2)) break;
            const uint16_t h1 = static_cast<uint16_t>(ReadBytes(p, 2, m_codeBigEndian));
            if (IsThumb32Prefix(h1) && inImage(cur, 4))
                next = item(cur, 0, (uint32_t{h1} << 16) | ReadBytes(p + 2, 2, m_codeBigEndian), 4);
            else
                next = item(cur, 0, h1, 2);
        } else {
            if (!inImage(cur, 4)) break;
            next = item(cur, 1, ReadBytes(p, 4, m_codeBigEndian), 4);
        }
        cur = next > cur ? next : cur + 2;
    }
}

// The analysis's listing first: a body listed on its own adds what that
// listing did not hold.
ZpArray<Zp_Dasm>* Mpu_ARM::DisAssembleForFuncBody(const ZpSymNode& function) {
    ListPending();
    return ListBody(function);
}

ZpArray<Zp_Dasm>* Mpu_ARM::ListBody(const ZpSymNode& function) {
    std::unique_ptr<ZpArray<Zp_Dasm>> lines = DecodeBody(function);
    KeepListed(*lines);
    return lines.release();
}

std::unique_ptr<ZpArray<Zp_Dasm>> Mpu_ARM::DecodeBody(const ZpSymNode& function) {
    std::vector<Zp_Dasm> lines;
    const size_t n = DecodeBodyInto(function, lines);
    auto result = std::make_unique<ZpArray<Zp_Dasm>>();
    result->Reserve(static_cast<int64_t>(n));
    for (size_t i = 0; i < n; ++i) MoveInto(*result, lines[i]);
    return result;
}

size_t Mpu_ARM::DecodeBodyInto(const ZpSymNode& function, std::vector<Zp_Dasm>& lines) {
    Regs32 regs(16);
    Arm_DisASM dis(m_symbols.get(), m_archVariant, m_codeBigEndian, &regs);
    regs.ResetAll();
    dis.m_notes.RemoveAll();

    std::string name;
    ZpSymNode node;
    size_t count = 0;
    WalkFuncBody(
        function,
        [&](const ZpSymNode& sized) {
            node = sized;
            name = m_source ? m_source->GetNodeName(function) : std::string();
            dis.SetCode(&node, name.c_str());
        },
        [&](uint64_t cur, int32_t state, uint32_t word, uint32_t bytes) -> uint64_t {
            if (count == lines.size()) lines.emplace_back();
            // Both texts are written whole: an earlier body's line lends its room.
            Zp_Dasm& line = lines[count];
            line.addr = Zp_Addr{};
            line.addr.address = cur;
            uint64_t next = 0;
            if (state == 2)
                dis.FormatData(line, word, static_cast<int32_t>(bytes));
            else
                dis.DecodeLine(line, word, state, next);
            ++count;
            return next;
        });

    ApplyNotes(lines.data(), count, dis.m_notes);
    return count;
}

void Mpu_ARM::TraceListed(uint64_t address) {
    char text[64];
    std::snprintf(text, sizeof text, "DisAssembleForFuncBody m_adr %llx \n", static_cast<unsigned long long>(address));
    if (g_MpuArmDebugOutput)
        g_MpuArmDebugOutput(text);
    else
        WriteLog("%s", text);
}

void Mpu_ARM::KeepListed(const ZpArray<Zp_Dasm>& lines) { KeepListed(lines.GetData(), static_cast<size_t>(lines.GetSize())); }

void Mpu_ARM::KeepListed(const Zp_Dasm* lines, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const Zp_Dasm& line = lines[i];
        if (G_trace & 0x800) TraceListed(line.addr.address);
        // A function listed again adds nothing: the list holds each address once.
        if (!m_listed.Mark(line.addr.address)) continue;
        m_lines.push_back(line);
        m_linesSorted = false;
    }
}

void Mpu_ARM::KeepListed(DasmListing&& lines) {
    if (lines.empty()) return;
    // Lines of addresses listed before (here or in `lines`) are left out as
    // KeepListed leaves them; without any, the texts move over whole.
    std::vector<bool> kept(lines.size());
    bool all = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (G_trace & 0x800) TraceListed(lines.Address(i));
        kept[i] = m_listed.Mark(lines.Address(i));
        all = all && kept[i];
    }
    m_linesSorted = false;
    if (all) {
        m_lines.Join(std::move(lines));
        return;
    }
    Zp_Dasm line;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!kept[i]) continue;
        lines.CopyTo(i, line);
        m_lines.push_back(line);
    }
}

void Mpu_ARM::WalkCountedLines() {
    auto item = [&](uint64_t cur, int32_t, uint32_t, uint32_t bytes) -> uint64_t {
        m_counted.Mark(cur);
        return cur + bytes;
    };
    // As the analysis lists: every executable section, each label's body.
    const std::vector<MpuMemRegion*> sections = m_pMemory->m_execRegions;
    for (MpuMemRegion* section : sections)
        ForEachListedBody(section, [&](const ZpSymNode& node) { WalkFuncBody(node, [](const ZpSymNode&) {}, item); });
}

bool Mpu_ARM::CountFuncAsmLines(const ZpSymNode& function, int64_t& count) {
    const auto held = MpuStateLock(*this);
    const uint64_t start = AdjustAddr(function.address), end = start + function.size;
    count = 0;
    if (m_pCallInf && m_unlisted.empty() && !m_listLater) {
        // The analysis listed (or failed part way): its listing holds the lines.
        size_t i = FirstLineAtOrAfter(start);
        if (i >= m_lines.size()) Throw(-2152, __PRETTY_FUNCTION__, __LINE__);
        for (; i < m_lines.size() && m_lines.Address(i) < end; ++i)
            if (!m_lines.Text(i).empty()) ++count;
        return true;
    }
    if (!m_countWalked) {
        // As the analysis begins: without the memory image it fails whole.
        if (!m_pMemory) SetMemory();
        m_pMemory->Build(m_codeBigEndian);
        // A walk that fails part way keeps what it found, as the listing does.
        m_countWalked = true;
        WalkCountedLines();
    }
    // The listing has no line at or after the start.
    if (m_counted.Empty() || start > m_counted.Last()) Throw(-2152, __PRETTY_FUNCTION__, __LINE__);
    count = m_counted.Count(start, end);
    return true;
}

void Mpu_ARM::ApplyNotes(ZpArray<Zp_Dasm>& lines, ZpArray<Zp_Dasm>& notes) {
    ApplyNotes(lines.GetData(), static_cast<size_t>(lines.GetSize()), notes);
}

void Mpu_ARM::ApplyNotes(Zp_Dasm* lines, size_t count, ZpArray<Zp_Dasm>& notes) {
    if (count == 0 || notes.IsEmpty()) return;
    SortAddrNotes(&notes);
    int64_t n = 0;
    for (size_t i = 0; i < count && n < notes.GetSize(); ++i) {
        if (notes[n].addr.address == lines[i].addr.address) {
            ApplyNote(lines[i], notes[n]);
            ++n;
        }
    }
}

void Mpu_ARM::ApplyNote(Zp_Dasm& line, const Zp_Dasm& note) {
    const size_t hash = line.asmText.find('#');
    if (hash == std::string::npos) return;
    line.asmText = line.asmText.substr(0, hash) + note.asmText;
}

void Mpu_ARM::SortLines() {
    ListPending();
    if (m_linesSorted) return;
    m_lines.StableSort();
    m_linesSorted = true;
}

size_t Mpu_ARM::FirstLineAtOrAfter(uint64_t address) {
    SortLines();
    return m_lines.LowerBound(address);
}

ZpArray<Zp_Dasm>& Mpu_ARM::DisAssembleForFunc(const ZpSymNode& function) {
    auto cached = m_dasmCache.find(function.m_Id);
    if (cached != m_dasmCache.end() && cached->second) return *cached->second;
    const uint64_t start = AdjustAddr(function.address);
    size_t i = FirstLineAtOrAfter(start);
    if (i >= m_lines.size()) Throw(-2152, __PRETTY_FUNCTION__, __LINE__);
    auto lines = std::make_unique<ZpArray<Zp_Dasm>>();
    for (; i < m_lines.size() && m_lines.Address(i) < start + function.size; ++i) lines->Add(m_lines[i]);
    ZpArray<Zp_Dasm>& ref = *lines;
    m_dasmCache[function.m_Id] = std::move(lines);
    return ref;
}

bool Mpu_ARM::FuncAsmTexts(const ZpSymNode& function, std::vector<std::string_view>& texts) {
    texts.clear();
    const uint64_t start = AdjustAddr(function.address);
    size_t i = FirstLineAtOrAfter(start);
    if (i >= m_lines.size()) Throw(-2152, __PRETTY_FUNCTION__, __LINE__);
    for (; i < m_lines.size() && m_lines.Address(i) < start + function.size; ++i) texts.push_back(m_lines.Text(i));
    return true;
}

bool Mpu_ARM::DecodeFuncAsmTexts(const ZpSymNode& function, std::string& own, std::vector<std::string_view>& texts) {
    {
        const auto held = MpuStateLock(*this);
        if (m_pCallInf && m_unlisted.empty() && !m_listLater) return false;
        // Without the memory image (an analysis that failed) the listing
        // makes it under the lock, or says why it cannot.
        if (!m_pMemory) return false;
    }
    // The listing's body of the function begins where the function does and
    // is decoded from a fresh state, as here: its lines in the function's
    // range are these. Outside the state lock: the decoder reads only what
    // the analysis made, and both builds' pairs are decoded on two threads.
    // A body the walk cannot decode is left to the listing, which says why.
    thread_local std::vector<Zp_Dasm> lines;
    size_t n = 0;
    try {
        n = DecodeBodyInto(function, lines);
    } catch (const ZEPSymLibException&) {
        return false;
    }
    const uint64_t start = AdjustAddr(function.address), end = start + function.size;
    auto inRange = [&](const Zp_Dasm& line) { return line.addr.address >= start && line.addr.address < end; };
    size_t bytes = 0;
    for (size_t i = 0; i < n; ++i)
        if (inRange(lines[i])) bytes += lines[i].asmText.size();
    // Room for all first: the views into `own` stay where they point.
    own.clear();
    own.reserve(bytes);
    texts.clear();
    for (size_t i = 0; i < n; ++i) {
        if (!inRange(lines[i])) continue;
        texts.emplace_back(own.data() + own.size(), lines[i].asmText.size());
        own += lines[i].asmText;
    }
    return !texts.empty();
}

void Mpu_ARM::DisAssemble(Zp_Addr& address, int32_t count, ZpArray<Zp_Dasm>& out, bool) {
    size_t i = FirstLineAtOrAfter(address.address);
    while (i < m_lines.size() && out.GetSize() < count) out.Add(m_lines[i++]);
    if (i >= m_lines.size()) Throw(-2977, __PRETTY_FUNCTION__, __LINE__);
    address.address = m_lines.Address(i);
}

bool Mpu_ARM::GetPrevAddr(const Zp_Addr& address, uint64_t& previous) {
    const size_t i = FirstLineAtOrAfter(address.address);
    if (i == 0 || i >= m_lines.size()) return false;
    previous = m_lines.Address(i - 1);
    return true;
}

void Mpu_ARM::GetProgramAddressRange(uint64_t& first, uint64_t& last) {
    SortLines();
    if (m_lines.empty()) {
        first = last = 0;
        return;
    }
    first = m_lines.Address(0);
    const size_t lastLine = m_lines.size() - 1;
    last = m_lines.Address(lastLine) + CountCodeBytes(m_lines.Code(lastLine)) - 1;
}
