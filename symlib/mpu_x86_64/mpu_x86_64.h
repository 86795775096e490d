// Code analyser for ELF machines 3 and 62: reads objdump's AT&T listing,
// follows register and memory values within each function (pc thunks, GOT
// relocations, PLT stubs) and computes stack sizes on demand.
#pragma once

#include <atomic>

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mpu_dumper/mpu_generic.h"

namespace X86_64 {

class DasmTable_X86_64;
struct AccessRecord;

class Mpu_X86_64 : public Mpu_Generic {
public:
    explicit Mpu_X86_64(MpuReader* reader);
    ~Mpu_X86_64() override;

    bool CompareOperands(const char* first, const char* second, uint32_t flag) override;
    bool CompareOperands2(const std::string& text, std::string& out, uint32_t flag) override;
    bool GetCommentStart(const char*& text) override;
    int32_t GetFuncStackSize(uint64_t functionId) override;
    // A fresh analysis: once the listing is made, the stack sizes of the
    // file's function symbols are worked out on a thread beside it.
    void Analysis() override;
    bool MakeDisAssembleData(const std::u16string& objectPath) override;
    // Never throws: any failure gives 0.
    int32_t CalcFuncStackSize(const ZpSymNode& function) override;
    bool AnalyzeListingInsn(const Zp_Dasm& line, std::vector<ListingRelation>& out) override;
    void OnListingLabel() override;
    bool OnDumperFinished() override;
    // Walks the function's bytes while the listing is not made (a reopen
    // needs only the count); false where an instruction is not sure.
    bool CountFuncAsmLines(const ZpSymNode& function, int64_t& count) override;
    // The function start nearest the middle of the code, in an executable
    // whose code sections lie in ascending order; 0 otherwise.
    uint64_t ListingSplitAddress() override;
    std::unique_ptr<ListingPart> MakeListingPart() override;
    // The PLT stubs the calls of later code go through are read by then.
    uint64_t ListingPartReadyAfter() override;
    // 64-bit code: the lengths come from the code sections' bytes, read now.
    bool ListsWithoutCode() override;
    bool ListingNeedsCode() override;
    // objdump shows 7 bytes of an instruction on a line.
    size_t ListedBytesPerLine() const override { return 7; }
    size_t InstructionBytes(uint64_t address, const uint8_t*& bytes) const override;
    // The outline's mark of a line is its stack step.
    bool OutlinesListing() const override { return true; }
    uint8_t OutlineMark(std::string_view text, int32_t& value) const override;

    DasmTable_X86_64& GetTable() { return *m_table; }
    // Sizes GetFuncStackSize took from those worked out ahead.
    size_t StackSizesTakenAhead() const { return m_takenAhead; }
    // For tests: runs on the sizes' thread before it starts on them, and
    // where a size asked for waits for them.
    enum class StackAheadPoint { kStart, kWait };
    static void SetStackAheadHook(std::function<void(StackAheadPoint)> hook);
    const std::set<uint64_t>& GetPcThunks() const { return m_pcThunks; }

private:
    // A function symbol's range and the size of the lines in it.
    struct RangeSize {
        uint64_t address;
        uint64_t size;
        int32_t stack;
    };
    uint64_t SplitAddress();
    // From the lines, or from the outline that stands for them.
    int32_t StackSizeOfRange(uint64_t address, uint64_t size, bool fromOutline) const;
    // Waits for the sizes' thread: it reads the lines.
    void WaitStackAhead() noexcept;
    std::vector<std::pair<uint64_t, uint64_t>> m_functionRanges;  // of the symbol table, for the sizes ahead
    std::future<std::vector<RangeSize>> m_stackAhead;
    std::mutex m_stackAheadLock;  // takes the sizes over once
    std::vector<RangeSize> m_aheadSizes;  // by range, once taken
    size_t m_takenAhead = 0;
    std::unique_ptr<DasmTable_X86_64> m_table;
    std::set<uint64_t> m_pcThunks;
    std::vector<AccessRecord> m_records;  // one line's, reused
    std::unique_ptr<MpuMemory> m_countImage;  // the code bytes the count walks
    // The code sections' bytes while a listing without them is made.
    struct CodeBytes {
        uint64_t address;
        std::vector<uint8_t> bytes;
    };
    std::vector<CodeBytes> m_codeBytes;
    std::atomic<bool> m_lengthMissing{false};
    size_t LengthAt(uint64_t address) const {
        const uint8_t* bytes = nullptr;
        return InstructionBytes(address, bytes);
    }
    // Walked counts by (address, size), -1 where the walk gave none: the open
    // counts every function again once its views are made.
    std::map<std::pair<uint64_t, uint64_t>, int64_t> m_walkedCounts;
};

// Enters the analyser for machines 3 and 62 in the reader's analyser table.
void RegisterMpu_X86_64();

}  // namespace X86_64
