// Analyser base for processors read from an outside dumper's listing: runs
// the dumper once per object file when its listing is first needed, keeps
// the instruction lines, turns the relations found in them into call records
// and serves the viewers.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mpu.h"

// One relation found in the listing.
struct ListingRelation {
    uint32_t kind = 0;  // ZCK_FUNC for a label line
    uint64_t fromAddr = 0;
    uint64_t toAddr = 0;  // 0 for a label
};

// Listing lines kept compact: an address and two texts per line, the texts
// in shared blocks (no heap block per text, nothing moved while it grows).
// Lines handed out as Zp_Dasm are copies with address space 0.
class DasmListing {
public:
    DasmListing() = default;
    DasmListing(const DasmListing&) = delete;
    DasmListing& operator=(const DasmListing&) = delete;
    DasmListing(DasmListing&&) noexcept = default;
    DasmListing& operator=(DasmListing&&) noexcept = default;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    void clear();
    // No lines, the room of the first entries and of the open text block
    // kept for the next ones.
    void Rewind();

    void push_back(const Zp_Dasm& line) { Append(line.addr.address, line.codeText, line.asmText); }
    // The instruction text is `text`, followed by a blank and `more` when `more` is not empty.
    void Append(uint64_t address, std::string_view code, std::string_view text, std::string_view more = {});
    // The same line as Append of the code text of these bytes in the
    // dumpers' form ("55 48 89 e5 "), followed by `blanks` blanks.
    void AppendBytes(uint64_t address, const uint8_t* bytes, size_t count, size_t blanks, std::string_view text,
                     std::string_view more = {});

    uint64_t Address(size_t i) const { return At(i).address; }
    std::string Code(size_t i) const;
    std::string_view Text(size_t i) const;
    // Into `out`, reusing its buffers.
    void CopyTo(size_t i, Zp_Dasm& out) const;
    Zp_Dasm operator[](size_t i) const;
    Zp_Dasm front() const { return (*this)[0]; }
    Zp_Dasm back() const { return (*this)[m_size - 1]; }

    // The first line at or after the address (size() when none); lines sorted.
    size_t LowerBound(uint64_t address) const;
    bool IsSorted() const;
    // By address, lines of one address keeping their order.
    void StableSort();
    // The other listing's lines after these, its text blocks taken over.
    void Join(DasmListing&& other);
    // Bytes held (entries and text blocks).
    size_t Footprint() const;

private:
    // 16 bytes a line: the texts' place as a block number and an offset in
    // it; lengths of 0xFFFF or more are kept aside (no such line comes from
    // a disassembler, but a dumper's listing may hold one). A code text of
    // byte values in the dumpers' form ("55 48 89 e5 " and blanks up to its
    // column) is kept as the bytes: kPackedCode, the blanks and the count.
    struct Entry {
        uint64_t address;
        uint32_t where;  // block << kOffsetBits | offset: code text, then instruction text
        uint16_t codeLength;
        uint16_t textLength;
    };
    static constexpr size_t kChunkShift = 12;
    static constexpr size_t kChunkSize = size_t{1} << kChunkShift;
    static constexpr unsigned kOffsetBits = 18;
    static constexpr size_t kBlockSize = size_t{1} << kOffsetBits;
    static constexpr uint16_t kLongLine = 0xFFFF;
    static constexpr uint16_t kPackedCode = 0x8000;
    static constexpr uint32_t kMaxPackedBytes = 0x7F, kMaxPackedBlanks = 0xFE;

    const Entry& At(size_t i) const { return m_chunks[i >> kChunkShift][i & (kChunkSize - 1)]; }
    Entry& At(size_t i) { return m_chunks[i >> kChunkShift][i & (kChunkSize - 1)]; }
    // Room for the bytes; `where` says where it lies.
    char* Reserve(size_t bytes, uint32_t& where);
    const char* TextAt(const Entry& e) const {
        return m_blocks.empty() ? "" : m_blocks[e.where >> kOffsetBits].get() + (e.where & (kBlockSize - 1));
    }
    // Stored code and instruction text lengths.
    std::pair<uint32_t, uint32_t> Lengths(const Entry& e) const;
    static bool IsPacked(const Entry& e) { return e.codeLength != kLongLine && (e.codeLength & kPackedCode); }
    // The code text as listed.
    void CodeInto(const Entry& e, std::string& out) const;

    std::vector<std::unique_ptr<Entry[]>> m_chunks;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> m_longLines;  // by `where`, ascending
    char* m_free = nullptr;
    size_t m_openBlock = 0;  // the block m_free points into
    size_t m_freeLeft = 0;
    size_t m_size = 0;
    size_t m_blockBytes = 0;
};

// What a listing not kept leaves of its instruction lines: each one's
// address and a mark the analyser gives its text, about two bytes a line, so
// that a function's instructions can be counted and walked without the lines.
class ListingOutline {
public:
    // A mark with this bit has a value kept beside it.
    static constexpr uint8_t kValueBit = 0x80;

    size_t size() const { return m_marks.size(); }
    bool empty() const { return m_marks.empty(); }
    void clear();
    // A line with an instruction text.
    void Add(uint64_t address, uint8_t mark, int32_t value = 0);
    // Any line of the listing, with an instruction text or not.
    void SeeLine(uint64_t address);
    // Some line of the listing lies at or after the address.
    bool HasLineFrom(uint64_t address) const { return m_anyLine && m_lastLine >= address; }
    // The other outline's lines after these.
    void Join(const ListingOutline& other);
    // By address, lines of one address keeping their order; the room left
    // over from the growth is given back.
    void StableSort();
    // Calls f(address, mark, value) for each line from `address` on while
    // it lies below address + size, in order; the lines sorted.
    template <class F>
    void ForEachIn(uint64_t address, uint64_t size, F&& f) const;
    // Bytes held.
    size_t Footprint() const;

private:
    struct Line {
        uint64_t address;
        uint8_t mark;
        int32_t value;
    };
    // Where line k * kSpan starts: its address and the far addresses and
    // values of the lines before it.
    struct Checkpoint {
        uint64_t address;
        uint32_t far;
        uint32_t valued;
    };
    static constexpr size_t kSpan = 64;
    template <class F>
    void Decode(size_t fromBlock, F&& f) const;
    std::vector<Line> All() const;

    std::vector<uint8_t> m_steps;  // from the line before: 1-255; 0: the address is the next of m_far
    std::vector<uint8_t> m_marks;
    std::vector<uint64_t> m_far;
    std::vector<int32_t> m_values;  // of the marks with kValueBit, in order
    std::vector<Checkpoint> m_checkpoints;
    uint64_t m_previous = 0;
    bool m_sorted = true;
    bool m_anyLine = false;
    uint64_t m_lastLine = 0;  // the highest address of any line
};

template <class F>
void ListingOutline::Decode(size_t fromBlock, F&& f) const {
    const size_t n = m_marks.size();
    size_t i = fromBlock * kSpan;
    if (i >= n) return;
    size_t far = m_checkpoints[fromBlock].far, valued = m_checkpoints[fromBlock].valued;
    uint64_t address = 0;
    for (; i < n; ++i) {
        if (i % kSpan == 0) {
            // A block starts at its checkpoint's address.
            address = m_checkpoints[i / kSpan].address;
            if (m_steps[i] == 0) ++far;
        } else if (m_steps[i] == 0) {
            address = m_far[far++];
        } else {
            address += m_steps[i];
        }
        const uint8_t mark = m_marks[i];
        const int32_t value = (mark & kValueBit) ? m_values[valued++] : 0;
        if (!f(address, mark, value)) return;
    }
}

template <class F>
void ListingOutline::ForEachIn(uint64_t address, uint64_t size, F&& f) const {
    if (m_checkpoints.empty()) return;
    // The block before the first checkpoint at or past the address holds the
    // first line at or past it, unless that checkpoint's line is the first.
    const auto at = std::lower_bound(m_checkpoints.begin(), m_checkpoints.end(), address,
                                     [](const Checkpoint& c, uint64_t a) { return c.address < a; });
    const size_t block =
        at == m_checkpoints.begin() ? 0 : static_cast<size_t>(at - m_checkpoints.begin()) - 1;
    Decode(block, [&](uint64_t a, uint8_t mark, int32_t value) {
        if (a < address) return true;
        if (a - address >= size) return false;
        f(a, mark, value);
        return true;
    });
}

// Cuts a byte stream into lines (ends LF or CR LF), whatever the pieces it
// arrives in; empty lines are dropped, a last line without end is kept.
class ListingLineSplitter {
public:
    using Sink = std::function<void(std::string_view)>;
    explicit ListingLineSplitter(Sink sink) : m_sink(std::move(sink)) {}
    void Feed(const char* bytes, size_t count);
    void Finish();

private:
    void Emit(std::string_view line);
    Sink m_sink;
    std::string m_partial;
};

// Analyses a later piece of a listing on a thread of its own, beside the
// analyser that reads the first piece: its own instruction state, the
// analyser's tables copied when it is made.
class ListingPart {
public:
    virtual ~ListingPart() = default;
    virtual bool AnalyzeListingInsn(const Zp_Dasm& line, std::vector<ListingRelation>& out) = 0;
    virtual void OnListingLabel() = 0;
};

struct ZpFncInf;

// What making inlined rows sets in the reader, kept beside rows made before
// the analysis asks for them.
struct InlinedRowMarks {
    std::vector<ZpFncInf*> inlined;  // the records of the inlined subroutines met, unless marked already
    bool inlinePresent = false;      // an inlined subroutine was met
};

// Readers that can list a function's inlined subroutines (the ELF/DWARF
// reader) implement this beside MpuReader.
class MpuInlineSource {
public:
    virtual ~MpuInlineSource() = default;
    // Appends one CALI/CAII row per range of each inlined subroutine.
    virtual void MakeInlinedCallInf(ZpArray<Zp_CallInf>* out, const ZpSymNode* function) = 0;
    // The same rows with the reader left as it was: what the call would set
    // is appended to `marks`, for MarkInlinedCallInf once the rows are taken.
    // False: the reader makes no rows so.
    virtual bool MakeInlinedCallInfAside(ZpArray<Zp_CallInf>*, const ZpSymNode*, InlinedRowMarks&) { return false; }
    virtual void MarkInlinedCallInf(std::span<ZpFncInf* const>, bool /*inlinePresent*/) {}
    // The functions MakeInlinedCallInf may give rows of, by address.
    virtual std::vector<uint64_t> InlinedRowFunctions() const { return {}; }
    // Called before MakeInlinedCallInf runs on a thread beside the code
    // walk: what it would load lazily through shared state is loaded here.
    virtual void PrepareInlinedCallInf() {}
    // Called when every function's rows are made: what was read for them may go.
    virtual void InlinedCallInfDone() {}
};

class Mpu_Generic : public Mpu {
public:
    explicit Mpu_Generic(MpuReader* reader);
    ~Mpu_Generic() override;

    void GetProgramAddressRange(uint64_t& first, uint64_t& last) override;
    bool GetPrevAddr(const Zp_Addr& address, uint64_t& previous) override;
    void DisAssemble(Zp_Addr& address, int32_t count, ZpArray<Zp_Dasm>& out, bool flag) override;
    ZpArray<Zp_Dasm>& DisAssembleForFunc(const ZpSymNode& function) override;
    bool FuncAsmTexts(const ZpSymNode& function, std::vector<std::string_view>& texts) override;
    // Remembers the object file and drops an earlier listing; the dumper runs
    // when the listing is first needed. Throws -2983 at once when no dumper
    // can be found; a failed run throws -2983 at that first need.
    bool MakeDisAssembleData(const std::u16string& objectPath) override;
    void Analysis() override;

    // One listing line: stored and analysed at once.
    virtual void ParseListingLine(const std::string& line);
    virtual bool AnalyzeListingInsn(const Zp_Dasm& line, std::vector<ListingRelation>& out);
    virtual void OnListingLabel() {}
    virtual bool OnDumperFinished() { return false; }

    // A listing read ahead may be made in two pieces by two dumper runs at
    // once, the second from this address on (0: one run). Asked on the
    // reader's thread before the listing starts.
    virtual uint64_t ListingSplitAddress() { return 0; }
    // The second piece's analyser; made once the first piece's analysis
    // has passed ListingPartReadyAfter (or ended).
    virtual std::unique_ptr<ListingPart> MakeListingPart() { return nullptr; }
    virtual uint64_t ListingPartReadyAfter() { return 0; }
    // A listing read ahead may be made without the instruction bytes (less
    // for the dumper to print and for the listing's thread to read) when the
    // analyser finds each line's length in the file, and, for a listing
    // kept, its bytes (ListedBytesPerLine): asked on the reader's thread
    // before the listing starts.
    virtual bool ListsWithoutCode() { return false; }
    // Asked on the listing's thread after such a listing: a length the file
    // did not give, so the listing is made again with the bytes.
    virtual bool ListingNeedsCode() { return false; }
    // A kept listing is made without the bytes too when the analyser gives
    // each line's bytes from the file (the views show them): how many of an
    // instruction's bytes the dumper shows on one line (0: it does not),
    // the rest going on lines of their own.
    virtual size_t ListedBytesPerLine() const { return 0; }
    // The bytes of the instruction at the address (0: not sure); called on
    // the listing's threads, between ListsWithoutCode and ListingNeedsCode.
    virtual size_t InstructionBytes(uint64_t address, const uint8_t*& bytes) const;
    // An analyser that counts a function's instructions and works out its
    // stack from an outline of the lines (ListingOutline) gives each
    // instruction text's mark here, on the listing's threads. A listing made
    // for an analysis told that no view wants its lines (SetListingLinesKept)
    // is outlined and not kept, for such an analyser only.
    virtual bool OutlinesListing() const { return false; }
    virtual uint8_t OutlineMark(std::string_view, int32_t&) const { return 0; }
    // Listings of fewer code bytes are made in one run; for tests.
    static void SetListingSplitBytes(uint64_t bytes);
    // The analysis of at least this many relations looks their nodes up on
    // a second thread while it makes the records, at most `ring` (rounded
    // up to a power of two, at least 512) ahead of them; for tests.
    static void SetLookupsAheadRelations(size_t count, size_t ring = 8192);
    // For tests: runs on the look-ups' thread before it starts and where it
    // waits for the records to take the ring's oldest, and where the records
    // wait for a look-up not made yet.
    enum class LookupsPoint { kStart, kRingFull, kWait };
    static void SetLookupsAheadHook(std::function<void(LookupsPoint)> hook);
    // For tests: off, the analysis makes every inlined row itself; the hook
    // runs on the listing's thread before the dumper starts, on the reader
    // before it makes inlined rows ahead and where it stops, and after the
    // reader's work for the wait (WorkWhileListing).
    static void SetInlinedRowsAhead(bool on);
    enum class InlinedAheadPoint { kListing, kStart, kDone, kWaited };
    static void SetInlinedAheadHook(std::function<void(InlinedAheadPoint)> hook);
    static uint64_t ListingSplitBytes();
    // Functions whose inlined rows were made while the listing was made.
    size_t InlinedRowsMadeAhead() const { return m_inlinedMadeAhead; }

    // A dumper path chosen by the user for the dumper of this file name
    // ("objdump", "rh850_dump", ...); empty clears it. Wins over the places
    // next to the program.
    static void SetDumperSetting(const std::string& dumperName, const std::string& path);
    static std::string GetDumperSetting(const std::string& dumperName);
    // On: MakeDisAssembleData starts the dumper at once and reads and analyses
    // its listing on a thread of its own, while the reader goes on (a run
    // that needs the listing anyway, as symprobe's). Process-wide, off by default.
    static void SetListingAhead(bool on);
    static bool ListingAhead();
    // Off: the listing's lines are analysed as they come and not kept (a run
    // that reads only the call records, as most of symprobe's); a later need
    // of the lines runs the dumper again. Process-wide, on by default.
    static void SetListingKept(bool on);
    static bool ListingKept();

protected:
    // The folder of the running program, from /proc/self/exe.
    virtual std::string ProgramFolder() const;
    // The dumper to run: "" when there is none at any place; the places
    // looked at in vain are appended to `tried`.
    std::string FindDumper(std::vector<std::string>* tried = nullptr) const;
    // A place of the dumper beside the program, ".." resolved, for messages.
    static std::string DumperPlace(const std::string& folder, const std::string& relative);
    // "no dumper at A, B or C".
    static std::string NoDumperText(const std::vector<std::string>& tried);
    // Runs a pending dumper first (again, when its lines were not kept);
    // every reader of m_lines goes through it.
    void SortLines();
    // Runs the dumper remembered by MakeDisAssembleData, once it succeeded
    // (or waits for the run started ahead).
    void EnsureListing();
    // The dumper is remembered and has not run yet.
    bool ListingPending() const { return m_pending; }

    // Runs the dumper on the object file in a fresh private run folder. Its
    // standard output comes through a pipe and is copied to stdout.txt; each
    // of its lines goes to `line` as it arrives, when given. After the dumper
    // ended, calls OnDumperFinished (unless `line` ran it before), then
    // `read` with the paths of stdout.txt and stderr.txt while they exist.
    // Throws -2983 when no dumper can be run, or when it failed and left no
    // instruction line.
    using OutputReader = std::function<void(const std::string& out, const std::string& err)>;
    using LineSink = std::function<void(std::string_view line)>;
    void RunDumper(const std::u16string& objectPath, const OutputReader& read, const LineSink& line = {});
    // RunDumper with the dumper already found; touches no virtual member
    // (it may run on the listing's own thread).
    // `extraArgs` go before the object; `clean`, when given, says whether
    // the dumper exited with 0.
    void RunFoundDumper(const std::string& dumper, const std::u16string& objectPath, const OutputReader& read,
                        const LineSink& line, const std::vector<std::string>& extraArgs = {},
                        bool* clean = nullptr);
    // Every non-empty line of a listing file (line ends LF or CR LF) to ParseListingLine.
    void ReadListing(const std::string& file);

    // The line's instruction or label, kept.
    void StoreListingLine(std::string_view line);
    // Stores one line and analyses it at once; a label's relation comes
    // before the next line's. A listing not kept is analysed without storing.
    void StoreAndAnalyzeLine(std::string_view line);
    bool m_finishRan = false;  // OnDumperFinished of the current run

    std::string m_dumperPath;                // relative to the program folder
    std::vector<std::string> m_dumperArgs;   // between the dumper and the object
    bool m_sorted = false;
    DasmListing m_lines;
    std::vector<ListingRelation> m_relations;
    std::vector<ListingRelation> m_found;  // one line's relations, reused

private:
    // A label line met before the line with this index.
    struct StoredLabel {
        size_t beforeLine;
        uint64_t address;
        bool hasAddress;
        bool local;  // "<.L...": no new function for the analyser
    };
    void AppendInlined(const ZpSymNode& function);
    // Rows made while the listing was made, in blocks that never move (a
    // growing array would leave its old room behind at the listing's end, the
    // peak), and where each function's lie; taken (and the reader marked)
    // each time the analysis asks for a function's rows.
    struct InlinedAhead {
        uint32_t row = 0, rows = 0, mark = 0, marks = 0;
        bool inlinePresent = false;
    };
    static constexpr size_t kInlinedBlockShift = 12;
    std::unordered_map<uint64_t, InlinedAhead> m_inlinedAhead;
    std::vector<std::unique_ptr<Zp_CallInf[]>> m_inlinedBlocks;
    size_t m_inlinedRows = 0;
    InlinedRowMarks m_inlinedMarks;
    void KeepInlinedRow(const Zp_CallInf& row);
    const Zp_CallInf& InlinedRow(size_t i) const {
        return m_inlinedBlocks[i >> kInlinedBlockShift][i & ((size_t{1} << kInlinedBlockShift) - 1)];
    }
    size_t m_inlinedMadeAhead = 0;
    // The nodes of one relation: its function (0: nothing to record) and
    // its target, as the records take them.
    struct RelationNodes {
        uint64_t fromId = 0;
        uint64_t toId = 0;
    };
    RelationNodes LookUpRelation(const ListingRelation& r);

    // The fields of one listing line that the analysis reads.
    struct ListingLineFields {
        enum Form { kNone, kInstruction, kLabel } form = kNone;
        uint64_t address = 0;
        std::string_view code, text, more;  // an instruction's
        bool hasAddress = false, local = false;  // a label's
    };
    // withoutCode: the dumper was asked for no instruction bytes; a line
    // that still has them is read as one with them.
    static ListingLineFields SplitListingLine(std::string_view text, bool withoutCode = false);
    // The last line given the file's bytes: the dumper's next line starts
    // where it ends, or, after a label, not inside it; a line elsewhere means
    // the length was not the dumper's.
    struct CodeFlow {
        uint64_t start = 0, end = 0;  // end 0: not known
        bool direct = false;
    };
    // Where the lines of a listing (or of one piece of a listing not kept)
    // go: this analyser (part null) or a later piece's own.
    struct PieceSink {
        std::vector<ListingRelation>& relations;
        Zp_Dasm& scratch;
        std::vector<ListingRelation>& found;
        ListingPart* part = nullptr;
        size_t lines = 0;
        DasmListing* store = nullptr;  // where a kept piece's lines go
        CodeFlow* flow = nullptr;      // the store's
        ListingOutline* outline = nullptr;  // where a piece not kept is outlined
    };
    // A label's relation and the analyser's reset.
    void OnLabel(uint64_t address, bool hasAddress, bool local);
    void OnLabel(PieceSink& sink, uint64_t address, bool hasAddress, bool local);
    void AnalyzeUnkeptLine(std::string_view text);
    void AnalyzeUnkeptLine(PieceSink& sink, std::string_view text);
    // The scratch line's relations into the sink's relations.
    void AnalyzeScratch(PieceSink& sink);
    // The listing in two pieces, analysed at once; false (nothing kept)
    // when either run failed, so that the one-run listing gives its answer.
    bool ListInTwoPieces(const std::string& dumper, uint64_t splitAt);
    uint64_t m_splitAt = 0;
    // The first piece's analysis passed m_partReadyAfter: the second
    // piece's analyser may be made.
    std::promise<void>* m_partReady = nullptr;
    uint64_t m_partReadyAfter = 0;
    void SignalPartReady();

    std::vector<StoredLabel> m_labels;
    Zp_Dasm m_scratch;  // the line being analysed
    // The listing's run and analysis of StoreAndAnalyzeLine, into the members.
    void ListPendingObject(const std::string& dumper);
    void ListPendingObjectOnce(const std::string& dumper);
    // The current listing is made without the instruction bytes; set before
    // its thread starts.
    bool m_withoutCode = false;
    size_t m_bytesPerLine = 0;  // ListedBytesPerLine of a kept one
    // A kept line's bytes the file did not give: listed again with them.
    std::atomic<bool> m_codeMissing{false};
    CodeFlow m_flow;  // of the first piece
    // The line with its bytes from the file, wrapped as the dumper wraps them.
    void StoreWithFileBytes(DasmListing& store, const ListingLineFields& f, CodeFlow& flow);
    std::vector<std::string> CodeArgs() const;

protected:
    // A listing read ahead calls the analyser's own members: its destructor
    // waits for it before they go.
    void WaitListingAhead() noexcept;
    // The lines of a listing analysed without keeping them, listed again.
    void ListAgainKeepingLines();
    // While the listing read ahead is made, the inlined rows the analysis
    // will take are made on the reader's thread, which would wait for it.
    void MakeInlinedRowsWhileListing();
    // Then, the listing still not made, the reader's own work for the wait.
    void WorkWhileListing();
    // The listing read ahead has ended (m_ahead valid).
    bool ListingAheadDone() const;
    void ForgetInlinedAhead();
    bool m_keepLines = true;     // of the current listing
    bool m_linesDropped = false;  // its lines went as they were analysed
    size_t m_droppedLines = 0;    // lines dropped in the current run
    // The current listing, not kept, is outlined (OutlinesListing).
    bool m_outlining = false;
    ListingOutline m_outline;
    // The listing is made, its lines went, and the outline stands for them.
    bool LinesOutlined() const { return m_outlining && m_linesDropped && !m_pending; }
    // An analysis of lines not wanted lets its relations go once the records
    // are made; a later analysis (another display) lists the code again for them.
    bool m_relationsDropped = false;
    void ListAgainForRelations();

private:

    std::u16string m_pendingObject;
    bool m_pending = false;
    // The run started ahead; last, so that it ends before the members it fills go.
    std::future<void> m_ahead;
};
