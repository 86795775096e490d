// Code analyser base: relation records, disassembly lines, the store of one
// analysed program, the section-by-section driver and the relation queries.
#pragma once

#include <elf.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mpu_reader.h"

// The library's word of trace bits (0x2: memory set-up traces on stdout).
extern uint32_t G_trace;

struct Zp_Addr {
    uint64_t address = 0;
    int32_t space = 0;
};

// Relation kinds of Zp_CallInf::kind; exactly one per record.
enum Zp_CallKind : uint32_t {
    ZCK_NONE = 0,
    ZCK_FUNC = 1,
    ZCK_CALL = 2,
    ZCK_CALB = 4,
    ZCK_CALX = 8,
    ZCK_REFT = 16,
    ZCK_REF = 32,
    ZCK_REV = 64,
    ZCK_RED = 128,
    ZCK_WRT = 256,
    ZCK_CALI = 512,
    ZCK_CAII = 1024,
    ZCK_CALM = 2048,
    ZCK_STK = 4096,  // dumper relation lines only; never stored
    ZCK_REFM = 0x10000,
    ZCK_REVM = 0x20000,
    ZCK_REDM = 0x40000,
    ZCK_WRTM = 0x80000,
};

// Programs hold hundreds of thousands of call records, several copies at a
// time: a record's addresses go without Zp_Addr's padding (12 bytes, not 16)
// and the filter mark shares a word with the kind, so a record is 48 bytes.
#pragma pack(push, 4)
struct Zp_CallAddr {
    uint64_t address = 0;
    int32_t space = 0;

    Zp_CallAddr() = default;
    constexpr Zp_CallAddr(uint64_t a, int32_t s) : address(a), space(s) {}
    constexpr Zp_CallAddr(const Zp_Addr& a) : address(a.address), space(a.space) {}
    constexpr operator Zp_Addr() const { return {address, space}; }
};

// Plain data, copied bytewise. Every 64-bit field lies on 8 bytes.
struct Zp_CallInf {
    static constexpr uint32_t kKindLimit = 1u << 24;  // kinds are below it
    Zp_CallAddr from;
    uint32_t kind : 24;
    uint32_t filterMark : 8;  // filtered copy only: 1 enters the selection, 2 leaves it
    Zp_CallAddr to;
    uint32_t stackDepth;
    uint64_t fromNode;
    uint64_t toNode;
};
#pragma pack(pop)

struct Zp_Dasm {
    Zp_Addr addr;
    std::string codeText;
    std::string asmText;

    Zp_Dasm() = default;
    Zp_Dasm(const Zp_Dasm&) = default;
    // The other line moved to a 32-bit address (zero-extended, space 0).
    Zp_Dasm(uint32_t address, const Zp_Dasm& other);
    Zp_Dasm& operator=(const Zp_Dasm& other);
    // Listings hold hundreds of thousands of lines: growing and sorting them
    // must move the texts, not copy them.
    Zp_Dasm(Zp_Dasm&&) noexcept = default;
    Zp_Dasm& operator=(Zp_Dasm&&) noexcept = default;
    ~Zp_Dasm() = default;
};

// Call records packed against each other (a quarter of their size or less),
// read back a piece at a time: no whole unpacked copy is made.
class PackedCallInf {
public:
    static constexpr size_t kPiece = 4096;
    PackedCallInf() = default;
    explicit PackedCallInf(const ZpArray<Zp_CallInf>& rows);
    int64_t size() const { return m_rows; }
    bool empty() const { return m_rows == 0; }
    // The records in their order, up to `pieceRows` at a time.
    void ForEachPiece(const std::function<void(const Zp_CallInf* rows, size_t count)>& piece,
                      size_t pieceRows = kPiece) const;

private:
    std::vector<uint8_t> m_bytes;
    int64_t m_rows = 0;
};

// Sorts by address, then space; null or shorter than two lines: untouched.
void SortAddrNotes(ZpArray<Zp_Dasm>* lines);

// The addresses of a listing's lines, each once, as bits in pages: a count of
// the lines in a range without the lines. Addresses are multiples of
// 1 << granuleShift (instructions' alignment), so a bit stands for one granule.
class MpuLineMarks {
public:
    explicit MpuLineMarks(unsigned granuleShift = 0) : m_shift(granuleShift) {}
    // False when the address was marked before.
    bool Mark(uint64_t address);
    // Marked addresses in [start, end).
    int64_t Count(uint64_t start, uint64_t end) const;
    // Adds the other's marks in [start, end), multiples of the granule.
    void Merge(const MpuLineMarks& other, uint64_t start, uint64_t end);
    bool Empty() const { return m_pages.empty(); }
    // The highest marked address (0 when none).
    uint64_t Last() const { return m_last; }
    void Clear();

private:
    static constexpr unsigned kPageBits = 16;
    unsigned m_shift;
    std::unordered_map<uint64_t, std::vector<uint64_t>> m_pages;
    uint64_t m_last = 0;
    uint64_t m_pageNo = ~uint64_t{0};
    uint64_t* m_page = nullptr;
};

// Lets a thread that would only wait for a listing made on other threads
// take a share of it: on two cores, the waiting thread's core could stay idle
// while the listing's own two threads share the other.
class MpuListingHelp {
public:
    // Until Close, Help waits for offers instead of returning.
    void Open();
    void Close();
    // `take` does one piece of the work and says false once none is left;
    // it throws nothing. The offer stands until Withdraw.
    void Offer(std::function<bool()> take);
    // No more pieces are begun; returns once every helper is out of `take`.
    void Withdraw();
    // Takes pieces of each offer until it runs out, until closed.
    void Help();
    // One piece of the offer standing, if any; false when none was taken.
    bool HelpOnce();

private:
    // Runs the standing offer's `take` outside the lock, once or until it
    // says false; what the last call said.
    bool Take(std::unique_lock<std::mutex>& lock, bool untilNone);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<bool()> m_take;
    uint64_t m_offers = 0;
    int m_inside = 0;
    bool m_open = false;
};

// Result of decoding one instruction (the ARM simulator's numbering).
using instKind = int32_t;

class MpuMemory;
struct MpuMemRegion;

class Mpu {
public:
    explicit Mpu(MpuReader* reader);
    Mpu(const Mpu&) = delete;
    Mpu& operator=(const Mpu&) = delete;

    virtual ~Mpu();
    virtual uint32_t GetMachine() const { return m_machine; }
    virtual const char* GetCpuName() const { return m_cpuName; }
    virtual uint32_t GetRegBytes() const { return m_regBytes; }
    virtual uint32_t GetRegCount() const { return m_regCount; }
    virtual uint8_t GetParam() const { return m_paramFlag; }
    virtual uint64_t AdjustAddr(uint64_t address) { return address; }
    virtual bool IsMappingSymbol(const Elf64_Sym& symbol, const char* name, int32_t& kind);

    virtual void FreeCallInf();
    // The n-th place the records may be read back from (0, 1, ...); null
    // past the last.
    using CallInfSource = std::function<std::unique_ptr<ZpArray<Zp_CallInf>>(int)>;
    // The records are written where `source` reads them: they go until the
    // next need, which reads them back, or analyses afresh when no place
    // holds the very records that went. Nothing once FreeCallInf ran or
    // before the analysis.
    void LetCallInfGo(CallInfSource source);
    bool CallInfLetGo() const { return static_cast<bool>(m_callInfSource); }
    // Under the analysis lock, the analysis done and the records let go.
    void TakeCallInfBack();
    // The records stay packed (about a quarter of their size) until a need
    // takes them back; copies and ReadCallInfInPieces unpack them without
    // taking them back. Nothing before the analysis or once let go.
    void PackCallInf();
    // The whole records in their order, a piece at a time, under the
    // analysis lock; records let go packed are unpacked piece by piece and
    // stay packed.
    void ReadCallInfInPieces(const std::function<void(const Zp_CallInf* rows, size_t count)>& piece);
    // The whole records copied; records let go are copied from where they
    // were written and stay let go.
    void CopyCallInf(ZpArray<Zp_CallInf>& out);
    // A copy of the packed records while they are held packed; false
    // otherwise (CopyCallInf then).
    bool CopyPackedCallInf(PackedCallInf& out);
    // DisAssembleForFunc's lines of the function are not needed again; a later
    // call makes them anew.
    void ForgetFuncListing(uint64_t functionId) { m_dasmCache.erase(functionId); }
    virtual void GetCallInf(ZpArray<Zp_CallInf>*& out, bool all);
    virtual void MakeFilteredCallInf();

    // Relation queries: append each node once to *out (made by the caller).
    virtual void GetCNodesRelatedToFunctions(const ZpSymNode& function, ZpArray<ZpSymNode>*& out);
    virtual void GetCVariablesBeUsedInFunction(uint64_t id, ZpArray<ZpSymNode>*& out);
    virtual void GetCVariablesBeUsedInInlineFunction(uint64_t id, ZpArray<ZpSymNode>*& out);
    virtual void GetCFunctionsBeCalled(uint64_t id, ZpArray<ZpSymNode>*& out);
    virtual void GetCFunctionsToCall(uint64_t id, ZpArray<ZpSymNode>*& out);
    virtual void GetCFunctionsToCallFromInline(uint64_t id, ZpArray<ZpSymNode>*& out);
    virtual void GetCFunctionsUsesTheVariable(uint64_t id, ZpArray<ZpSymNode>*& out);

    virtual void GetProgramAddressRange(uint64_t& first, uint64_t& last);
    virtual bool GetPrevAddr(const Zp_Addr& address, uint64_t& previous);
    virtual void DisAssemble(Zp_Addr& address, int32_t count, ZpArray<Zp_Dasm>& out, bool flag);
    virtual ZpArray<Zp_Dasm>& DisAssembleForFunc(const ZpSymNode& function);
    // The caller owns the returned array.
    virtual ZpArray<Zp_Dasm>* DisAssembleForFuncBody(const ZpSymNode& function);
    // DisAssembleForFunc's instruction texts without copying them; false when
    // the analyser keeps no listing to view.
    virtual bool FuncAsmTexts(const ZpSymNode& function, std::vector<std::string_view>& texts);
    // The same texts decoded for the function alone, into `own` (viewed by
    // `texts`), while the listing is not made; false where the analyser does
    // not decode so or the listing is there to view.
    virtual bool DecodeFuncAsmTexts(const ZpSymNode& function, std::string& own, std::vector<std::string_view>& texts);
    // How many threads the listing of a whole section may use (1: the
    // calling thread alone); an analyser that lists otherwise ignores it.
    virtual void SetListingThreads(int threads);
    // Where a thread waiting for this analyser's listing lends a hand.
    MpuListingHelp& ListingHelp() { return m_listingHelp; }
    // The number of lines with an instruction text that DisAssembleForFunc
    // lists, without making the listing if it is not made yet; false when
    // the analyser cannot count so.
    virtual bool CountFuncAsmLines(const ZpSymNode& function, int64_t& count);
    virtual int32_t DisAssembleInSec(MpuMemRegion* section);

    virtual bool GetCommentStart(const char*& text);
    // Two builds' instruction texts: same instruction? Flag 0 ignores values.
    virtual bool CompareOperands(const char* first, const char* second, uint32_t flag);
    // The text with labels and values masked (flag nonzero) or removed.
    virtual bool CompareOperands2(const std::string& text, std::string& out, uint32_t flag);
    virtual void SetRegisterNameStyle(int32_t style);
    // Stack size of the next SetMemory (0: 512 KiB).
    virtual uint32_t SetOption(uint32_t stackSize);
    virtual bool MakeDisAssembleData(const std::u16string& objectPath);
    // Said before MakeDisAssembleData: the analysis that follows is a fresh
    // one and needs the code's listing, so an analyser that runs a dumper
    // may start it at once, beside the reading.
    void SetListingNeeded(bool needed) { m_listingNeeded = needed; }
    // Off: no view is expected to want the listing's lines soon, so an
    // analyser that can count and size the functions without them keeps
    // none, nor its relations once the records are made; it lists the code
    // again when a view or a later analysis asks. Said before
    // MakeDisAssembleData; on by default.
    void SetListingLinesKept(bool kept) { m_linesKept = kept; }
    // Said before MakeDisAssembleData: the listing it begins is not wanted
    // until the reading thread's work in hand is done (a comparison's second
    // build, begun while the first is analysed), so it yields the cores to
    // that work. For that one listing only.
    void SetListingBehind(bool behind) { m_listingBehind = behind; }
    virtual int32_t GetFuncStackSize(uint64_t functionId);
    // The functions' stack sizes found so far, by id, kept in the database;
    // taken back (before the analysis, which finds the same) without
    // replacing any size already found.
    std::vector<std::pair<uint64_t, int32_t>> StackSizes() const;
    void TakeStackSizes(const std::vector<std::pair<uint64_t, int32_t>>& sizes);
    virtual const char* Demangle(const char* name);
    virtual void SetMemory();
    virtual bool FindMappingRegion(const ZpMappingSymList* list, uint64_t address, CodeMapInf& current,
                                   CodeMapInf& next, bool& started);
    // Kept in its place between the mapping and analysis operations; every
    // analyser answers no.
    virtual bool FurtherQuery() { return false; }

    virtual void Analysis();
    // The open's own analysis is done; its records are what the open reads
    // next. What the analyser made only for them may go (a later need makes
    // it again).
    virtual void OpenAnalysisDone() {}
    virtual int32_t AnalysisInSec(MpuMemRegion* section);
    virtual int32_t AnalyzeFunction(const ZpSymNode& function);
    virtual void MarkCallInf(int64_t first, int64_t count);
    virtual instKind decode(uint64_t address, const uint8_t* code, int32_t state);
    virtual void AddCallInf(uint32_t kind, const Zp_Addr& from, uint64_t fromNode, uint64_t toAddress,
                            uint64_t toNode, uint32_t stackDepth);
    virtual void AddFuncCallInf(const ZpSymNode* function);
    virtual int32_t StackDepth() { return 0; }
    virtual int32_t CalcFuncStackSize(const ZpSymNode&) { return 0; }

protected:
    MpuListingHelp m_listingHelp;
    std::unique_ptr<ZpArray<Zp_CallInf>> m_pCallInf;
    bool m_listingNeeded = false;
    bool m_linesKept = true;
    bool m_listingBehind = false;
    std::unique_ptr<ZpArray<Zp_CallInf>> m_pFilteredCallInf;
    CallInfSource m_callInfSource;
    // The first place's records that are those let go; null when none.
    std::unique_ptr<ZpArray<Zp_CallInf>> ReadLetGoCallInf() const;
    int64_t m_letGoRows = 0;
    uint64_t m_letGoSum = 0;
    // PackCallInf's records, while they are let go packed.
    PackedCallInf m_packedCallInf;
    bool m_callInfPacked = false;
    std::unique_ptr<ZpArray<Zp_CallInf>> UnpackCallInf() const;
    ZpMap<uint64_t, int64_t> m_funcRowIndex;
    ZpMap<uint64_t, std::unique_ptr<ZpArray<Zp_Dasm>>> m_dasmCache;
    MpuReader* m_reader = nullptr;
    std::unique_ptr<MpuMemory> m_pMemory;
    bool m_is64Bit = false;
    uint32_t m_machine = 0;
    bool m_dataBigEndian = false;
    bool m_codeBigEndian = false;
    MpuMemRegion* m_curSection = nullptr;
    const uint8_t* m_curCode = nullptr;
    uint32_t m_regCount = 0;
    uint32_t m_regBytes = 0;
    void* m_regs = nullptr;
    uint8_t m_paramFlag = 0;
    const char* m_cpuName = "UNKOWN";
    uint32_t m_archVariant = 0;
    uint32_t stackBottom = 0;
    uint32_t stackSize = 0x80000;
    uint32_t startSPforFUNC = 0x80000;
    int32_t m_funcMaxStackSize = 0;
    ZpMap<uint64_t, int32_t> m_funcStackSize;
};
