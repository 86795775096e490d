#include "mpu_dumper/mpu_generic.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/exception/diagnostic_information.hpp>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "platform/cores.h"
#include "platform/process.h"
#include "platform/temp.h"
#include "point_hook.h"
#include "zp_error.h"
#include "zp_kind.h"
#include "zp_text_util.h"
#include "zp_utf.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "symlib\\mpu_generic";

[[noreturn]] void Raise(int code, const char* signature, int line, const std::string& detail = std::string()) {
    RaiseZpSymLibError(code, signature, kSource, line, detail);
}

std::mutex gSettingMutex;
std::map<std::string, std::string>& Settings() {
    static std::map<std::string, std::string> settings;
    return settings;
}

// The packaged objdump on PATH, looked up once per process.
const std::string& SystemObjdump() {
    static const std::string found = [] {
        std::string result;
        const char* path = std::getenv("PATH");
        std::string list = path ? path : "/usr/bin:/bin";
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            std::string dir = list.substr(start, end - start);
            start = end + 1;
            if (dir.empty() || dir[0] != '/') continue;  // a relative PATH entry depends on the working folder
            fs::path candidate = fs::path(dir) / "objdump";
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) {
                result = candidate.string();
                break;
            }
        }
        if (result.empty())
            ZpSymLog("[SYM] Mpu_Generic: no system objdump on PATH");
        else
            ZpSymLog("[SYM] Mpu_Generic: system objdump %s", result.c_str());
        return result;
    }();
    return found;
}

bool KeepDumperOutput() {
    const char* v = std::getenv("QAR_SYM_NOTREMOVE");
    return v && std::strcmp(v, "1") == 0;
}

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Writes all bytes, again after a signal; false on a failure.
bool WriteFully(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The run folder of one dumper run: removed when the run ends, unless kept.
class RunFolder {
public:
    explicit RunFolder(const fs::path& base) {
        std::string tmpl = (base / "dump-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~RunFolder() {
        if (path_.empty()) return;
        if (KeepDumperOutput()) {
            // The process folder holding it would go at exit otherwise.
            platform::SetKeepProcessWorkFolder(true);
            ZpSymLog("[SYM] Mpu_Generic: dumper output kept in %s", path_.c_str());
            return;
        }
        std::error_code ec;
        fs::remove_all(path_, ec);
        if (ec) ZpSymLog("[SYM] Mpu_Generic: cannot remove %s: %s", path_.c_str(), ec.message().c_str());
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

bool IsInlineOwnerKind(uint8_t kind) { return kind == 14 || kind == 15; }

}  // namespace

// ---- compact listing ----

void DasmListing::clear() {
    m_chunks.clear();
    m_blocks.clear();
    m_longLines.clear();
    m_openBlock = 0;
    m_free = nullptr;
    m_freeLeft = 0;
    m_size = 0;
    m_blockBytes = 0;
}

void DasmListing::Rewind() {
    if (m_chunks.size() > 1) m_chunks.resize(1);
    if (m_free && !m_blocks.empty()) {
        std::unique_ptr<char[]> open = std::move(m_blocks[m_openBlock]);
        m_blocks.clear();
        m_blocks.push_back(std::move(open));
        m_free = m_blocks[0].get();
        m_freeLeft = kBlockSize;
        m_blockBytes = kBlockSize;
    } else {
        m_blocks.clear();
        m_free = nullptr;
        m_freeLeft = 0;
        m_blockBytes = 0;
    }
    m_openBlock = 0;
    m_longLines.clear();
    m_size = 0;
}

char* DasmListing::Reserve(size_t bytes, uint32_t& where) {
    static char none = 0;
    if (bytes == 0) {
        where = 0;
        return &none;
    }
    if (bytes > m_freeLeft) {
        if (m_blocks.size() >= (size_t{1} << (32 - kOffsetBits))) throw std::length_error("DasmListing: listing too large");
        // A text beyond a block gets one of its own; the current block stays open.
        if (bytes >= kBlockSize) {
            where = static_cast<uint32_t>(m_blocks.size() << kOffsetBits);
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(bytes));
            m_blockBytes += bytes;
            return m_blocks.back().get();
        }
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
        m_blockBytes += kBlockSize;
        m_free = m_blocks.back().get();
        m_freeLeft = kBlockSize;
        m_openBlock = m_blocks.size() - 1;
    }
    where = static_cast<uint32_t>((m_openBlock << kOffsetBits) | (kBlockSize - m_freeLeft));
    char* p = m_free;
    m_free += bytes;
    m_freeLeft -= bytes;
    return p;
}

namespace {
int LowerHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The byte count and blanks of a code text in the packed form: pairs of
// lower-case hex digits each followed by one blank, then only blanks; false
// when it is not in that form.
bool PackedCodeForm(std::string_view code, uint32_t maxBytes, uint32_t maxBlanks, uint32_t& bytes, uint32_t& blanks) {
    size_t i = 0;
    bytes = 0;
    while (i + 3 <= code.size() && LowerHexValue(code[i]) >= 0 && LowerHexValue(code[i + 1]) >= 0 && code[i + 2] == ' ') {
        ++bytes;
        i += 3;
    }
    if (bytes == 0 || bytes > maxBytes || code.size() - i > maxBlanks) return false;
    for (size_t k = i; k < code.size(); ++k)
        if (code[k] != ' ') return false;
    blanks = static_cast<uint32_t>(code.size() - i);
    return true;
}
}  // namespace

std::pair<uint32_t, uint32_t> DasmListing::Lengths(const Entry& e) const {
    if (IsPacked(e)) return {e.codeLength & kMaxPackedBytes, e.textLength};
    if (e.codeLength != kLongLine) return {e.codeLength, e.textLength};
    const auto it = std::lower_bound(m_longLines.begin(), m_longLines.end(), e.where,
                                     [](const auto& l, uint32_t w) { return l.first < w; });
    return it->second;
}

void DasmListing::CodeInto(const Entry& e, std::string& out) const {
    const char* t = TextAt(e);
    if (!IsPacked(e)) {
        out.assign(t, Lengths(e).first);
        return;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    const uint32_t bytes = e.codeLength & kMaxPackedBytes, blanks = (e.codeLength >> 7) & 0xFF;
    out.resize(size_t{bytes} * 3 + blanks);
    char* w = out.data();
    for (uint32_t k = 0; k < bytes; ++k) {
        const auto b = static_cast<uint8_t>(t[k]);
        *w++ = kDigits[b >> 4];
        *w++ = kDigits[b & 15];
        *w++ = ' ';
    }
    std::fill(w, w + blanks, ' ');
}

std::string DasmListing::Code(size_t i) const {
    std::string code;
    CodeInto(At(i), code);
    return code;
}

std::string_view DasmListing::Text(size_t i) const {
    const Entry& e = At(i);
    const auto [code, text] = Lengths(e);
    return {TextAt(e) + code, text};
}

void DasmListing::Append(uint64_t address, std::string_view code, std::string_view text, std::string_view more) {
    const size_t textLength = text.size() + (more.empty() ? 0 : 1 + more.size());
    if (code.size() > UINT32_MAX || textLength > UINT32_MAX) throw std::length_error("DasmListing: line too long");
    if ((m_size >> kChunkShift) == m_chunks.size()) m_chunks.push_back(std::make_unique_for_overwrite<Entry[]>(kChunkSize));
    uint32_t packedBytes = 0, blanks = 0;
    const bool packed =
        textLength < kLongLine && PackedCodeForm(code, kMaxPackedBytes, kMaxPackedBlanks, packedBytes, blanks);
    uint32_t where = 0;
    char* p = Reserve((packed ? packedBytes : code.size()) + textLength, where);
    char* w = p;
    if (packed) {
        for (uint32_t k = 0; k < packedBytes; ++k)
            *w++ = static_cast<char>(LowerHexValue(code[3 * k]) << 4 | LowerHexValue(code[3 * k + 1]));
    } else if (!code.empty()) {
        w = std::copy(code.begin(), code.end(), w);
    }
    if (!text.empty()) w = std::copy(text.begin(), text.end(), w);
    if (!more.empty()) {
        *w++ = ' ';
        std::copy(more.begin(), more.end(), w);
    }
    Entry e{address, where, static_cast<uint16_t>(code.size()), static_cast<uint16_t>(textLength)};
    if (packed) {
        e.codeLength = static_cast<uint16_t>(kPackedCode | blanks << 7 | packedBytes);
    } else if (code.size() >= kPackedCode || textLength >= kLongLine) {
        // A long line has bytes of its own, so its place names it.
        e.codeLength = e.textLength = kLongLine;
        const auto it = std::lower_bound(m_longLines.begin(), m_longLines.end(), where,
                                         [](const auto& l, uint32_t x) { return l.first < x; });
        m_longLines.insert(it, {where, {static_cast<uint32_t>(code.size()), static_cast<uint32_t>(textLength)}});
    }
    At(m_size) = e;
    ++m_size;
}

void DasmListing::AppendBytes(uint64_t address, const uint8_t* bytes, size_t count, size_t blanks, std::string_view text,
                              std::string_view more) {
    const size_t textLength = text.size() + (more.empty() ? 0 : 1 + more.size());
    if (count == 0 || count > kMaxPackedBytes || blanks > kMaxPackedBlanks || textLength >= kLongLine) {
        // Not in the packed form: kept as the text it stands for.
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string code;
        for (size_t k = 0; k < count; ++k) {
            code += kDigits[bytes[k] >> 4];
            code += kDigits[bytes[k] & 15];
            code += ' ';
        }
        code.append(blanks, ' ');
        Append(address, code, text, more);
        return;
    }
    if ((m_size >> kChunkShift) == m_chunks.size()) m_chunks.push_back(std::make_unique_for_overwrite<Entry[]>(kChunkSize));
    uint32_t where = 0;
    char* w = Reserve(count + textLength, where);
    w = std::copy(bytes, bytes + count, w);
    if (!text.empty()) w = std::copy(text.begin(), text.end(), w);
    if (!more.empty()) {
        *w++ = ' ';
        std::copy(more.begin(), more.end(), w);
    }
    At(m_size) = Entry{address, where, static_cast<uint16_t>(kPackedCode | blanks << 7 | count),
                       static_cast<uint16_t>(textLength)};
    ++m_size;
}

void DasmListing::CopyTo(size_t i, Zp_Dasm& out) const {
    const Entry& e = At(i);
    const auto [code, text] = Lengths(e);
    const char* t = TextAt(e);
    out.addr.address = e.address;
    out.addr.space = 0;
    CodeInto(e, out.codeText);
    out.asmText.assign(t + code, text);
}

Zp_Dasm DasmListing::operator[](size_t i) const {
    Zp_Dasm line;
    CopyTo(i, line);
    return line;
}

size_t DasmListing::LowerBound(uint64_t address) const {
    size_t low = 0, high = m_size;
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (At(mid).address < address)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

bool DasmListing::IsSorted() const {
    for (size_t i = 1; i < m_size; ++i)
        if (At(i).address < At(i - 1).address) return false;
    return true;
}

void DasmListing::StableSort() {
    // Functions are mostly listed in address order: no copy of the entries then.
    if (IsSorted()) return;
    std::vector<Entry> all;
    all.reserve(m_size);
    for (size_t i = 0; i < m_size; ++i) all.push_back(At(i));
    std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.address < b.address; });
    for (size_t i = 0; i < m_size; ++i) At(i) = all[i];
}

void DasmListing::Join(DasmListing&& other) {
    if (other.m_size == 0) return;
    if (m_blocks.size() + other.m_blocks.size() > (size_t{1} << (32 - kOffsetBits)))
        throw std::length_error("DasmListing: listing too large");
    // The other's texts stay where they are; only their block numbers move.
    const auto shift = static_cast<uint32_t>(m_blocks.size() << kOffsetBits);
    for (size_t i = 0; i < other.m_size; ++i) {
        if ((m_size >> kChunkShift) == m_chunks.size()) m_chunks.push_back(std::make_unique_for_overwrite<Entry[]>(kChunkSize));
        Entry e = other.At(i);
        // A text of no bytes names no block.
        const auto [code, text] = other.Lengths(e);
        if (code + text != 0 || IsPacked(e)) e.where += shift;
        At(m_size++) = e;
    }
    for (const auto& l : other.m_longLines) m_longLines.push_back({l.first + shift, l.second});
    for (auto& b : other.m_blocks) m_blocks.push_back(std::move(b));
    m_blockBytes += other.m_blockBytes;
    // Nothing more goes into a block of either: the next text opens a new one.
    m_free = nullptr;
    m_freeLeft = 0;
    other.clear();
}

size_t DasmListing::Footprint() const { return m_chunks.size() * kChunkSize * sizeof(Entry) + m_blockBytes; }

// ---- outline of a listing not kept ----

void ListingOutline::clear() { *this = ListingOutline(); }

void ListingOutline::Add(uint64_t address, uint8_t mark, int32_t value) {
    const size_t i = m_marks.size();
    if (i >= UINT32_MAX) throw std::length_error("ListingOutline: listing too large");
    if (i % kSpan == 0)
        m_checkpoints.push_back(
            {address, static_cast<uint32_t>(m_far.size()), static_cast<uint32_t>(m_values.size())});
    if (i != 0 && address < m_previous) m_sorted = false;
    const uint64_t step = address - m_previous;
    if (i != 0 && address > m_previous && step <= 0xFF) {
        m_steps.push_back(static_cast<uint8_t>(step));
    } else {
        m_steps.push_back(0);
        m_far.push_back(address);
    }
    m_marks.push_back(mark);
    if (mark & kValueBit) m_values.push_back(value);
    m_previous = address;
    SeeLine(address);
}

void ListingOutline::SeeLine(uint64_t address) {
    if (!m_anyLine || address > m_lastLine) m_lastLine = address;
    m_anyLine = true;
}

std::vector<ListingOutline::Line> ListingOutline::All() const {
    std::vector<Line> all;
    all.reserve(m_marks.size());
    Decode(0, [&](uint64_t address, uint8_t mark, int32_t value) {
        all.push_back({address, mark, value});
        return true;
    });
    return all;
}

void ListingOutline::Join(const ListingOutline& other) {
    other.Decode(0, [&](uint64_t address, uint8_t mark, int32_t value) {
        Add(address, mark, value);
        return true;
    });
    if (other.m_anyLine) SeeLine(other.m_lastLine);
}

void ListingOutline::StableSort() {
    if (!m_sorted) {
        std::vector<Line> all = All();
        std::stable_sort(all.begin(), all.end(),
                         [](const Line& a, const Line& b) { return a.address < b.address; });
        const bool anyLine = m_anyLine;
        const uint64_t lastLine = m_lastLine;
        clear();
        for (const Line& l : all) Add(l.address, l.mark, l.value);
        m_anyLine = anyLine;
        m_lastLine = lastLine;
    }
    m_steps.shrink_to_fit();
    m_marks.shrink_to_fit();
    m_far.shrink_to_fit();
    m_values.shrink_to_fit();
    m_checkpoints.shrink_to_fit();
}

size_t ListingOutline::Footprint() const {
    return m_steps.capacity() + m_marks.capacity() + m_far.capacity() * sizeof(uint64_t) +
           m_values.capacity() * sizeof(int32_t) + m_checkpoints.capacity() * sizeof(Checkpoint);
}

void ListingLineSplitter::Feed(const char* bytes, size_t count) {
    const char* p = bytes;
    const char* const end = bytes + count;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!nl) {
            m_partial.append(p, static_cast<size_t>(end - p));
            return;
        }
        if (m_partial.empty()) {
            Emit(std::string_view(p, static_cast<size_t>(nl - p)));
        } else {
            m_partial.append(p, static_cast<size_t>(nl - p));
            Emit(m_partial);
            m_partial.clear();
        }
        p = nl + 1;
    }
}

void ListingLineSplitter::Finish() {
    if (m_partial.empty()) return;
    Emit(m_partial);
    m_partial.clear();
}

void ListingLineSplitter::Emit(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) m_sink(line);
}

// ---- the analyser ----

Mpu_Generic::Mpu_Generic(MpuReader* reader)
    : Mpu(reader), m_dumperPath("/../../../objdump/objdump"), m_dumperArgs{"--demangle", "-d"} {}

Mpu_Generic::~Mpu_Generic() { WaitListingAhead(); }

namespace {
std::atomic<bool> gListingAhead{false};
std::atomic<bool> gListingKept{true};
}  // namespace

void Mpu_Generic::SetListingAhead(bool on) { gListingAhead = on; }

bool Mpu_Generic::ListingAhead() { return gListingAhead; }

void Mpu_Generic::SetListingKept(bool on) { gListingKept = on; }

bool Mpu_Generic::ListingKept() { return gListingKept; }

namespace {
// Below about half a MiB of code the second run saves less than it costs.
std::atomic<uint64_t> gListingSplitBytes{512 * 1024};
}  // namespace

void Mpu_Generic::SetListingSplitBytes(uint64_t bytes) { gListingSplitBytes = bytes; }

uint64_t Mpu_Generic::ListingSplitBytes() { return gListingSplitBytes; }

void Mpu_Generic::WaitListingAhead() noexcept {
    if (!m_ahead.valid()) return;
    try {
        m_ahead.get();
    } catch (...) {
        // Its failure is the next need's: that one runs the dumper again.
    }
}

void Mpu_Generic::SetDumperSetting(const std::string& dumperName, const std::string& path) {
    std::lock_guard<std::mutex> lock(gSettingMutex);
    if (path.empty())
        Settings().erase(dumperName);
    else
        Settings()[dumperName] = path;
}

std::string Mpu_Generic::GetDumperSetting(const std::string& dumperName) {
    std::lock_guard<std::mutex> lock(gSettingMutex);
    auto it = Settings().find(dumperName);
    return it == Settings().end() ? std::string() : it->second;
}

std::string Mpu_Generic::ProgramFolder() const {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::string();
    return exe.parent_path().string();
}

// The folder comes from /proc/self/exe and holds no links, so the ".." of the
// relative places can be resolved by text.
std::string Mpu_Generic::DumperPlace(const std::string& folder, const std::string& relative) {
    return fs::path(folder + relative).lexically_normal().string();
}

std::string Mpu_Generic::NoDumperText(const std::vector<std::string>& tried) {
    std::string text = "no dumper at ";
    for (size_t i = 0; i < tried.size(); ++i) {
        if (i > 0) text += i + 1 == tried.size() ? " or " : ", ";
        text += tried[i];
    }
    return text;
}

std::string Mpu_Generic::FindDumper(std::vector<std::string>* tried) const {
    const std::string name = fs::path(m_dumperPath).filename().string();
    std::string setting = GetDumperSetting(name);
    if (!setting.empty()) return setting;

    const std::string folder = ProgramFolder();
    std::error_code ec;
    if (!folder.empty()) {
        for (const std::string& relative : {m_dumperPath, std::string("/objdump")}) {
            const std::string place = folder + relative;
            if (fs::is_regular_file(place, ec)) return place;
            if (tried) tried->push_back(DumperPlace(folder, relative));
        }
    }
    if (GetMachine() == 62 || GetMachine() == 3) {
        if (!SystemObjdump().empty()) return SystemObjdump();
        if (tried) tried->push_back("objdump on PATH");
    }
    return std::string();
}

bool Mpu_Generic::MakeDisAssembleData(const std::u16string& objectPath) {
    // Finding the dumper is cheap and tells the caller now; the run waits,
    // since a loaded symbol database needs no listing until a call query.
    std::vector<std::string> tried;
    const std::string dumper = FindDumper(&tried);
    if (dumper.empty()) Raise(-2983, __PRETTY_FUNCTION__, __LINE__, NoDumperText(tried));
    WaitListingAhead();
    m_lines.clear();
    m_labels.clear();
    m_relations.clear();
    m_dasmCache.clear();
    m_sorted = false;
    // Lines an outline stands for are not kept unless the views may want
    // them; a run that keeps no lines and asks for no count or size (as
    // most of symprobe's) makes no outline either.
    m_keepLines = gListingKept && (m_linesKept || !OutlinesListing());
    m_outlining = !m_linesKept && OutlinesListing();
    m_outline.clear();
    m_relationsDropped = false;
    m_linesDropped = false;
    m_droppedLines = 0;
    m_pendingObject = objectPath;
    m_pending = true;
    m_splitAt = 0;
    m_withoutCode = false;
    if (gListingAhead || m_listingNeeded) {
        // The finishing step reads the object file through the reader, so it
        // runs here, before the reader goes on; the thread touches only the
        // listing, its relations and the line analysis.
        OnDumperFinished();
        m_finishRan = true;
        m_bytesPerLine = m_keepLines ? ListedBytesPerLine() : 0;
        m_codeMissing = false;
        m_withoutCode = (!m_keepLines || m_bytesPerLine != 0) && ListsWithoutCode();
        // Two dumpers at once spread the dumper's own time over two cores.
        m_splitAt = ListingSplitAddress();
        const bool behind = std::exchange(m_listingBehind, false);
        m_ahead = std::async(std::launch::async, [this, dumper, behind] {
            // Behind the reading thread's work, it takes what that work leaves
            // of the cores; the second piece's thread and both dumpers inherit it.
            if (behind) platform::RunBehind();
            ListPendingObject(dumper);
        });
    }
    m_listingBehind = false;
    return true;
}

std::vector<std::string> Mpu_Generic::CodeArgs() const {
    if (!m_withoutCode) return {};
    return {"--no-show-raw-insn"};
}

namespace {
PointHook<Mpu_Generic::InlinedAheadPoint>& InlinedAheadHook() {
    static PointHook<Mpu_Generic::InlinedAheadPoint> hook;
    return hook;
}
std::atomic<bool> gInlinedRowsAhead{true};
}  // namespace

void Mpu_Generic::ListPendingObject(const std::string& dumper) {
    InlinedAheadHook().Run(InlinedAheadPoint::kListing);
    ListPendingObjectOnce(dumper);
    if (!m_withoutCode) return;
    // Both asked: the analyser lets go of the file's bytes here.
    const bool lengthMissing = ListingNeedsCode();
    if (!lengthMissing && !m_codeMissing.exchange(false)) return;
    ZpSymLog("[SYM] Mpu_Generic: an instruction length not found in the file; listed again with the bytes");
    m_withoutCode = false;
    m_relations.clear();
    m_droppedLines = 0;
    m_lines.clear();
    m_outline.clear();
    m_labels.clear();
    m_sorted = false;
    OnListingLabel();
    ListPendingObjectOnce(dumper);
}

void Mpu_Generic::ListPendingObjectOnce(const std::string& dumper) {
    m_flow = {};
    if (m_splitAt != 0 && ListInTwoPieces(dumper, m_splitAt)) return;
    m_flow = {};
    RunFoundDumper(
        dumper, m_pendingObject,
        [this](const std::string&, const std::string&) {
            m_labels.clear();
            m_labels.shrink_to_fit();
        },
        [this](std::string_view line) { StoreAndAnalyzeLine(line); }, CodeArgs());
}

void Mpu_Generic::EnsureListing() {
    if (!m_pending) return;
    try {
        if (m_ahead.valid()) {
            m_ahead.get();
        } else {
            // The finishing step reads only the object file, so it runs at the
            // first line; each line is then analysed while the dumper still runs.
            RunDumper(
                m_pendingObject,
                [this](const std::string&, const std::string&) {
                    m_labels.clear();
                    m_labels.shrink_to_fit();
                },
                [this](std::string_view line) {
                    if (!m_finishRan) {
                        m_finishRan = true;
                        OnDumperFinished();
                    }
                    StoreAndAnalyzeLine(line);
                });
        }
    } catch (...) {
        // Nothing half-read stays; the next need runs the dumper again.
        m_lines.clear();
        m_outline.clear();
        m_labels.clear();
        m_relations.clear();
        m_droppedLines = 0;
        throw;
    }
    m_pending = false;
    if (!m_keepLines) {
        m_lines.clear();
        m_linesDropped = true;
    }
    if (m_outlining) {
        m_outline.StableSort();
        // The listing's threads leave the free blocks of its parse and of the
        // pieces' growth behind: handed back before the records are made.
        malloc_trim(0);
    }
}

void Mpu_Generic::ListAgainKeepingLines() {
    std::vector<std::string> tried;
    const std::string dumper = FindDumper(&tried);
    if (dumper.empty()) Raise(-2983, __PRETTY_FUNCTION__, __LINE__, NoDumperText(tried));
    m_lines.clear();
    m_labels.clear();
    m_sorted = false;
    m_withoutCode = false;
    // The relations and the finishing step's results are made: only the lines are read.
    m_finishRan = true;
    try {
        RunFoundDumper(
            dumper, m_pendingObject,
            [this](const std::string&, const std::string&) {
                m_labels.clear();
                m_labels.shrink_to_fit();
            },
            [this](std::string_view line) { StoreListingLine(line); });
    } catch (...) {
        m_lines.clear();
        m_labels.clear();
        throw;
    }
    m_linesDropped = false;
}

void Mpu_Generic::ListAgainForRelations() {
    std::vector<std::string> tried;
    const std::string dumper = FindDumper(&tried);
    if (dumper.empty()) Raise(-2983, __PRETTY_FUNCTION__, __LINE__, NoDumperText(tried));
    // The finishing step's results stand; the outline, which the stack sizes'
    // thread may read, and lines listed again for a view are this listing's
    // and stay. One run gives the relations of the pieces.
    m_finishRan = true;
    m_withoutCode = false;
    m_relations.clear();
    m_droppedLines = 0;
    OnListingLabel();
    PieceSink sink{m_relations, m_scratch, m_found};
    try {
        RunFoundDumper(
            dumper, m_pendingObject, [](const std::string&, const std::string&) {},
            [&](std::string_view line) {
                AnalyzeUnkeptLine(sink, line);
                m_droppedLines = sink.lines;
            });
    } catch (...) {
        m_relations.clear();
        throw;
    }
    m_relationsDropped = false;
}

void Mpu_Generic::ReadListing(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    ListingLineSplitter splitter([this](std::string_view line) { ParseListingLine(std::string(line)); });
    std::vector<char> buffer(64 * 1024);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize n = in.gcount();
        if (n <= 0) break;
        splitter.Feed(buffer.data(), static_cast<size_t>(n));
    }
    splitter.Finish();
}

void Mpu_Generic::RunDumper(const std::u16string& objectPath, const OutputReader& read, const LineSink& line) {
    m_finishRan = false;
    std::vector<std::string> tried;
    const std::string dumper = FindDumper(&tried);
    if (dumper.empty()) Raise(-2983, __PRETTY_FUNCTION__, __LINE__, NoDumperText(tried));
    RunFoundDumper(dumper, objectPath, read, line);
}

void Mpu_Generic::RunFoundDumper(const std::string& dumper, const std::u16string& objectPath,
                                 const OutputReader& read, const LineSink& line,
                                 const std::vector<std::string>& extraArgs, bool* clean) {

    // Absolute, so that a name beginning with "-" cannot be read as an option.
    std::error_code ec;
    fs::path object = fs::absolute(fs::path(ZpUtf16ToUtf8(objectPath)), ec);
    if (ec) object = fs::path(ZpUtf16ToUtf8(objectPath));

    fs::path base;
    try {
        base = platform::ProcessWorkFolder();
    } catch (const platform::TempError& e) {
        ZpSymLog("[SYM] Mpu_Generic: %s", e.what());
        Raise(-2983, __PRETTY_FUNCTION__, __LINE__);
    }
    {
        RunFolder run(base);
        if (run.path().empty()) {
            ZpSymLog("[SYM] Mpu_Generic: cannot make a run folder in %s: %s", base.c_str(), std::strerror(errno));
            Raise(-2983, __PRETTY_FUNCTION__, __LINE__);
        }
        const fs::path out = run.path() / "stdout.txt";
        const fs::path err = run.path() / "stderr.txt";

        std::vector<std::string> argv{dumper};
        argv.insert(argv.end(), m_dumperArgs.begin(), m_dumperArgs.end());
        argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
        argv.push_back(object.string());

        platform::ProcessResult result;
        bool copied = true;
        try {
            platform::CreateFileExclusive(out);
            platform::CreateFileExclusive(err);
            FileDescriptor copy(::open(out.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
            if (copy.get() < 0) throw std::runtime_error(std::string("cannot open stdout.txt: ") + std::strerror(errno));
            platform::ProcessOptions options;
            options.out = platform::Output::ToPipe();
            options.err = platform::Output::ToFile(err.string());
            platform::Process child = platform::Process::Start(argv, options);

            // The listing is read while the dumper still writes it; blocking
            // reads wait for it without a poll loop.
            const int fromDumper = child.outFd();
            ::fcntl(fromDumper, F_SETFL, ::fcntl(fromDumper, F_GETFL) & ~O_NONBLOCK);
            // Room for the dumper to write ahead while a piece is analysed
            // (a pipe holds 64 KiB otherwise, and the two take turns).
            ::fcntl(fromDumper, F_SETPIPE_SZ, 1 << 20);
            ListingLineSplitter splitter(line);
            const bool keep = KeepDumperOutput();
            std::vector<char> buffer(256 * 1024);
            for (;;) {
                const ssize_t n = ::read(fromDumper, buffer.data(), buffer.size());
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    ZpSymLog("[SYM] Mpu_Generic: cannot read the output of %s: %s", dumper.c_str(),
                             std::strerror(errno));
                    copied = false;
                    child.Kill(SIGKILL);
                    break;
                }
                if (n == 0) break;
                // Lines handed on as they come are read from no file: the
                // copy is only for a reader of stdout.txt, or kept to be seen.
                if (copied && (!line || keep) && !WriteFully(copy.get(), buffer.data(), static_cast<size_t>(n))) {
                    ZpSymLog("[SYM] Mpu_Generic: cannot write %s: %s", out.c_str(), std::strerror(errno));
                    copied = false;
                }
                if (line) splitter.Feed(buffer.data(), static_cast<size_t>(n));
            }
            if (line) splitter.Finish();
            child.Wait(std::chrono::milliseconds(-1), &result);
        } catch (const std::exception& e) {
            Raise(-2983, __PRETTY_FUNCTION__, __LINE__, "cannot run " + dumper + ": " + e.what());
        }
        // A reader of stdout.txt would see a cut listing.
        if (!copied && !line) Raise(-2983, __PRETTY_FUNCTION__, __LINE__);

        if (clean) {
            // A piece of a listing: its caller judges the run, and the
            // finishing step ran before.
            read(out.string(), err.string());
            *clean = copied && result.exited && result.exitCode == 0;
            if (!*clean) ZpSymLog("[SYM] Mpu_Generic: %s ended without success on a piece", dumper.c_str());
            return;
        }
        if (!m_finishRan) OnDumperFinished();
        m_finishRan = true;
        read(out.string(), err.string());

        if (!(result.exited && result.exitCode == 0)) {
            const std::string first = FirstLine(err);
            const std::string how = result.exited ? " exited with " + std::to_string(result.exitCode)
                                                  : " ended by signal " + std::to_string(result.signal);
            const std::string what = dumper + how + ": " + first;
            ZpSymLog("[SYM] Mpu_Generic: %s", what.c_str());
            if (m_lines.empty() && m_droppedLines == 0) {
                m_relations.clear();
                Raise(-2983, __PRETTY_FUNCTION__, __LINE__, what);
            }
        }
    }
}

void Mpu_Generic::ParseListingLine(const std::string& line) { StoreAndAnalyzeLine(line); }

void Mpu_Generic::StoreAndAnalyzeLine(std::string_view line) {
    if (!m_keepLines) {
        AnalyzeUnkeptLine(line);
        return;
    }
    // Analysed from the line's fields as it is stored: the stored line read
    // back gives the same texts, at the cost of a copy.
    PieceSink sink{m_relations, m_scratch, m_found};
    sink.store = &m_lines;
    sink.flow = &m_flow;
    AnalyzeUnkeptLine(sink, line);
}

namespace {
// objdump's instruction bytes: pairs of hex digits, each followed by a blank.
bool IsCodeField(std::string_view field) {
    uint32_t bytes = 0, blanks = 0;
    return PackedCodeForm(field, UINT32_MAX, UINT32_MAX, bytes, blanks);
}
}  // namespace

Mpu_Generic::ListingLineFields Mpu_Generic::SplitListingLine(std::string_view text, bool withoutCode) {
    // Only the first four tab-separated fields are ever read.
    ListingLineFields f;
    std::string_view tokens[4];
    size_t count = 0;
    size_t start = 0;
    while (start <= text.size() && count < 4) {
        size_t tab = text.find('\t', start);
        if (tab == std::string_view::npos) tab = text.size();
        if (tab > start) tokens[count++] = text.substr(start, tab - start);
        start = tab + 1;
    }
    if (count == 0) return f;

    std::string_view first = tokens[0];
    const size_t b = first.find_first_not_of(':');
    first = b == std::string_view::npos ? std::string_view() : first.substr(b, first.find_last_not_of(':') - b + 1);

    if (ReadWholeHex(first, f.address)) {
        f.form = ListingLineFields::kInstruction;
        if (withoutCode && count > 1 && !IsCodeField(tokens[1])) {
            f.text = tokens[1];
            if (count > 2) f.more = tokens[2];
            return f;
        }
        if (count > 1) f.code = tokens[1];
        if (count > 2) f.text = tokens[2];
        if (count > 3) f.more = tokens[3];
        return f;
    }
    f.form = ListingLineFields::kLabel;
    f.address = 0;
    f.local = first.find("<.L") != std::string_view::npos;
    const size_t lt = first.find('<');
    if (lt != std::string_view::npos && lt != 0) f.hasAddress = ReadWholeHex(first.substr(0, lt - 1), f.address);
    return f;
}

void Mpu_Generic::StoreListingLine(std::string_view text) {
    const ListingLineFields f = SplitListingLine(text, m_withoutCode);
    if (f.form == ListingLineFields::kInstruction)
        m_lines.Append(f.address, f.code, f.text, f.more);
    else if (f.form == ListingLineFields::kLabel)
        m_labels.push_back({m_lines.size(), f.address, f.hasAddress, f.local});
}

void Mpu_Generic::OnLabel(uint64_t address, bool hasAddress, bool local) {
    if (hasAddress) m_relations.push_back({ZCK_FUNC, address, 0});
    if (!local) OnListingLabel();
}

void Mpu_Generic::OnLabel(PieceSink& sink, uint64_t address, bool hasAddress, bool local) {
    if (!sink.part) {
        OnLabel(address, hasAddress, local);
        return;
    }
    if (hasAddress) sink.relations.push_back({ZCK_FUNC, address, 0});
    if (!local) sink.part->OnListingLabel();
}

void Mpu_Generic::AnalyzeUnkeptLine(std::string_view text) {
    PieceSink sink{m_relations, m_scratch, m_found};
    if (m_outlining) sink.outline = &m_outline;
    AnalyzeUnkeptLine(sink, text);
    m_droppedLines += sink.lines;
}

void Mpu_Generic::AnalyzeUnkeptLine(PieceSink& sink, std::string_view text) {
    // The fields go to the analysis as they stand: a line kept and copied
    // back gives the same texts.
    const ListingLineFields f = SplitListingLine(text, m_withoutCode);
    if (f.form == ListingLineFields::kLabel) {
        if (sink.flow) sink.flow->direct = false;
        OnLabel(sink, f.address, f.hasAddress, f.local);
        return;
    }
    if (f.form != ListingLineFields::kInstruction) return;
    ++sink.lines;
    if (sink.store) {
        if (m_withoutCode && m_bytesPerLine != 0 && f.code.empty() && sink.flow) {
            StoreWithFileBytes(*sink.store, f, *sink.flow);
        } else {
            sink.store->Append(f.address, f.code, f.text, f.more);
            if (sink.flow) *sink.flow = {};
        }
    }
    Zp_Dasm& line = sink.scratch;
    line.addr.address = f.address;
    line.addr.space = 0;
    line.codeText.assign(f.code);
    line.asmText.assign(f.text);
    if (!f.more.empty()) {
        line.asmText += ' ';
        line.asmText.append(f.more);
    }
    if (sink.outline) {
        // The lines a kept listing counts and walks: those with an instruction text.
        sink.outline->SeeLine(f.address);
        if (!line.asmText.empty()) {
            int32_t value = 0;
            const uint8_t mark = OutlineMark(line.asmText, value);
            sink.outline->Add(f.address, mark, value);
        }
    }
    AnalyzeScratch(sink);
    // The second piece's thread reads no member of the first's.
    if (!sink.part && m_partReady && f.address >= m_partReadyAfter) SignalPartReady();
}

size_t Mpu_Generic::InstructionBytes(uint64_t, const uint8_t*&) const { return 0; }

void Mpu_Generic::StoreWithFileBytes(DasmListing& store, const ListingLineFields& f, CodeFlow& flow) {
    const uint8_t* bytes = nullptr;
    const size_t length = InstructionBytes(f.address, bytes);
    // The dumper decoded the last instruction to another length (or not at all).
    const bool elsewhere =
        flow.end != 0 && (flow.direct ? f.address != flow.end : f.address > flow.start && f.address < flow.end);
    if (length == 0 || elsewhere) {
        m_codeMissing.store(true, std::memory_order_relaxed);
        store.Append(f.address, {}, f.text, f.more);
        flow = {};
        return;
    }
    flow = {f.address, f.address + length, true};
    // The first line's bytes are padded to the column of a full line's.
    const size_t perLine = m_bytesPerLine;
    const size_t first = std::min(length, perLine);
    store.AppendBytes(f.address, bytes, first, (perLine - first) * 3, f.text, f.more);
    for (size_t at = first; at < length; at += perLine)
        store.AppendBytes(f.address + at, bytes + at, std::min(perLine, length - at), 0, {});
}

void Mpu_Generic::AnalyzeScratch(PieceSink& sink) {
    const Zp_Dasm& line = sink.scratch;
    sink.found.clear();
    try {
        const bool found = sink.part ? sink.part->AnalyzeListingInsn(line, sink.found) : AnalyzeListingInsn(line, sink.found);
        if (found) sink.relations.insert(sink.relations.end(), sink.found.begin(), sink.found.end());
    } catch (const std::exception& e) {
        // One unreadable instruction must not cost the whole listing.
        ZpSymLog("[SYM] Mpu_Generic: relations of %llx \"%s\" dropped: %s",
                 static_cast<unsigned long long>(line.addr.address), line.asmText.c_str(), e.what());
    } catch (const boost::exception& e) {
        ZpSymLog("[SYM] Mpu_Generic: relations of %llx \"%s\" dropped: %s",
                 static_cast<unsigned long long>(line.addr.address), line.asmText.c_str(),
                 boost::diagnostic_information(e).c_str());
    }
}

void Mpu_Generic::SignalPartReady() {
    if (!m_partReady) return;
    m_partReady->set_value();
    m_partReady = nullptr;
}

bool Mpu_Generic::ListInTwoPieces(const std::string& dumper, uint64_t splitAt) {
    char at[32];
    std::snprintf(at, sizeof at, "0x%llx", static_cast<unsigned long long>(splitAt));
    const auto none = [](const std::string&, const std::string&) {};
    std::promise<void> ready;
    std::shared_future<void> readyFuture = ready.get_future().share();
    m_partReady = &ready;
    m_partReadyAfter = ListingPartReadyAfter();

    struct Piece {
        std::vector<ListingRelation> relations;
        DasmListing lines;
        ListingOutline outline;
        size_t count = 0;
        bool clean = false;
    };
    const bool keep = m_keepLines, outlining = m_outlining;
    // The second run touches none of the members the first one fills.
    std::vector<std::string> secondArgs = CodeArgs(), firstArgs = CodeArgs();
    secondArgs.push_back(std::string("--start-address=") + at);
    firstArgs.push_back(std::string("--stop-address=") + at);
    auto second = std::async(std::launch::async, [this, &dumper, &secondArgs, readyFuture, none, keep,
                                                  outlining] {
        Piece out;
        std::unique_ptr<ListingPart> part;
        Zp_Dasm scratch;
        std::vector<ListingRelation> found;
        PieceSink sink{out.relations, scratch, found};
        CodeFlow flow;
        if (keep) sink.store = &out.lines, sink.flow = &flow;
        if (outlining) sink.outline = &out.outline;
        try {
            bool clean = false;
            RunFoundDumper(
                dumper, m_pendingObject, none,
                [&](std::string_view line) {
                    if (!part) {
                        // Its lines wait in the pipe meanwhile.
                        readyFuture.wait();
                        part = MakeListingPart();
                        if (!part) throw std::runtime_error("no analyser for a second piece");
                        sink.part = part.get();
                    }
                    AnalyzeUnkeptLine(sink, line);
                },
                secondArgs, &clean);
            out.clean = clean;
        } catch (...) {
            out.clean = false;
        }
        out.count = sink.lines;
        return out;
    });

    PieceSink first{m_relations, m_scratch, m_found};
    if (outlining) first.outline = &m_outline;
    bool clean = false;
    try {
        RunFoundDumper(
            dumper, m_pendingObject, none,
            [&](std::string_view line) {
                if (keep)
                    StoreAndAnalyzeLine(line);
                else
                    AnalyzeUnkeptLine(first, line);
            },
            firstArgs, &clean);
    } catch (...) {
        clean = false;
    }
    SignalPartReady();
    Piece rest = second.get();
    const size_t firstCount = keep ? m_lines.size() : first.lines;
    if (!clean || !rest.clean || firstCount == 0 || rest.count == 0) {
        ZpSymLog("[SYM] Mpu_Generic: the listing in two pieces failed; listed in one run");
        m_relations.clear();
        m_lines.clear();
        m_outline.clear();
        m_labels.clear();
        OnListingLabel();
        return false;
    }
    m_relations.insert(m_relations.end(), rest.relations.begin(), rest.relations.end());
    if (keep) {
        m_lines.Join(std::move(rest.lines));
        m_labels.clear();
        m_labels.shrink_to_fit();
    } else {
        m_droppedLines = firstCount + rest.count;
        m_outline.Join(rest.outline);
    }
    return true;
}

bool Mpu_Generic::AnalyzeListingInsn(const Zp_Dasm&, std::vector<ListingRelation>&) { return false; }

// ---- analysis ----

void Mpu_Generic::AppendInlined(const ZpSymNode& function) {
    auto* source = dynamic_cast<MpuInlineSource*>(m_reader);
    if (!source) return;
    const auto made = m_inlinedAhead.find(function.m_Id);
    if (made == m_inlinedAhead.end()) {
        source->MakeInlinedCallInf(m_pCallInf.get(), &function);
        return;
    }
    const InlinedAhead& at = made->second;
    for (uint32_t i = 0; i < at.rows; ++i) m_pCallInf->Add(InlinedRow(at.row + i));
    source->MarkInlinedCallInf(std::span<ZpFncInf* const>(m_inlinedMarks.inlined).subspan(at.mark, at.marks),
                               at.inlinePresent);
}

void Mpu_Generic::SetInlinedAheadHook(std::function<void(InlinedAheadPoint)> hook) {
    InlinedAheadHook().Set(std::move(hook));
}

void Mpu_Generic::SetInlinedRowsAhead(bool on) { gInlinedRowsAhead = on; }

void Mpu_Generic::ForgetInlinedAhead() {
    m_inlinedAhead = {};
    std::vector<std::unique_ptr<Zp_CallInf[]>>().swap(m_inlinedBlocks);
    m_inlinedRows = 0;
    m_inlinedMarks = {};
}

void Mpu_Generic::KeepInlinedRow(const Zp_CallInf& row) {
    constexpr size_t kBlock = size_t{1} << kInlinedBlockShift;
    if ((m_inlinedRows >> kInlinedBlockShift) == m_inlinedBlocks.size())
        m_inlinedBlocks.push_back(std::make_unique_for_overwrite<Zp_CallInf[]>(kBlock));
    m_inlinedBlocks[m_inlinedRows >> kInlinedBlockShift][m_inlinedRows & (kBlock - 1)] = row;
    ++m_inlinedRows;
}

void Mpu_Generic::MakeInlinedRowsWhileListing() {
    ForgetInlinedAhead();
    m_inlinedMadeAhead = 0;
    auto* source = dynamic_cast<MpuInlineSource*>(m_reader);
    if (!source || !m_reader || !m_pending || !m_ahead.valid() || !gInlinedRowsAhead) return;
    InlinedAheadHook().Run(InlinedAheadPoint::kStart);
    auto listed = [this] { return ListingAheadDone(); };
    if (listed()) return;
    // The rows depend on the debugging entries only; what making them sets
    // in the reader waits until the analysis takes them, so that a function
    // it never asks for leaves no mark.
    ZpArray<Zp_CallInf> rows;  // one function's, its room reused
    for (const uint64_t id : source->InlinedRowFunctions()) {
        if (listed()) break;
        ZpSymNode node;
        if (!m_reader->GetSymNodeById(id, node) || !IsFunctionSymbolKind(node.kind) || !IsInlineOwnerKind(node.kind))
            continue;
        InlinedAhead made;
        made.row = static_cast<uint32_t>(m_inlinedRows);
        made.mark = static_cast<uint32_t>(m_inlinedMarks.inlined.size());
        m_inlinedMarks.inlinePresent = false;
        rows.RemoveAll();
        bool aside = false, failed = false;
        try {
            aside = source->MakeInlinedCallInfAside(&rows, &node, m_inlinedMarks);
        } catch (...) {
            failed = true;  // made when asked for, where it fails as it did
        }
        if (failed || !aside || m_inlinedRows + rows.GetSize() > UINT32_MAX ||
            m_inlinedMarks.inlined.size() > UINT32_MAX) {
            m_inlinedMarks.inlined.resize(made.mark);
            if (failed) continue;
            break;
        }
        for (const Zp_CallInf& row : rows) KeepInlinedRow(row);
        made.rows = static_cast<uint32_t>(rows.GetSize());
        made.marks = static_cast<uint32_t>(m_inlinedMarks.inlined.size() - made.mark);
        made.inlinePresent = m_inlinedMarks.inlinePresent;
        m_inlinedAhead.emplace(id, made);
        ++m_inlinedMadeAhead;
    }
    // The entries read for them go before the listing's end, the peak (once:
    // letting them go as it goes costs more faults than the room is worth).
    if (m_inlinedMadeAhead != 0) source->InlinedCallInfDone();
    InlinedAheadHook().Run(InlinedAheadPoint::kDone);
}

bool Mpu_Generic::ListingAheadDone() const {
    return m_ahead.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void Mpu_Generic::WorkWhileListing() {
    if (!m_reader || !m_pending || !m_ahead.valid()) return;
    auto listed = [this] { return ListingAheadDone(); };
    if (listed()) return;
    m_reader->WhileListingWaits(listed);
    InlinedAheadHook().Run(InlinedAheadPoint::kWaited);
}

namespace {
std::atomic<size_t> gLookupsAheadRelations{16 * 1024};
std::atomic<size_t> gLookupsRing{8192};
PointHook<Mpu_Generic::LookupsPoint>& LookupsHook() {
    static PointHook<Mpu_Generic::LookupsPoint> hook;
    return hook;
}
void RunLookupsHook(Mpu_Generic::LookupsPoint point) { LookupsHook().Run(point); }

// The relations' nodes looked up on a thread of its own, in order, while
// the records are made of those looked up already; the look-ups only read
// the reader's node and address maps, which nothing writes by then.
class LookupsAhead {
public:
    using Nodes = std::pair<uint64_t, uint64_t>;  // the relation's function (0: no record) and target
    // ring: a power of two of at least 512 (the sides tell each other in steps of 256).
    LookupsAhead(size_t count, size_t ring, std::function<Nodes(size_t)> lookUp)
        : kRing(ring), m_nodes(std::min(count, ring)) {
        m_thread = std::thread([this, count, lookUp = std::move(lookUp)] {
            RunLookupsHook(Mpu_Generic::LookupsPoint::kStart);
            size_t i = 0;
            try {
                for (; i < count && !m_stop.load(std::memory_order_relaxed); ++i) {
                    // The ring's slot of relation i is free once the records took i - kRing.
                    size_t taken = m_taken.load(std::memory_order_acquire);
                    if (i >= taken + kRing) {
                        Publish(i);
                        RunLookupsHook(Mpu_Generic::LookupsPoint::kRingFull);
                        while (i >= taken + kRing && !m_stop.load(std::memory_order_relaxed)) {
                            m_taken.wait(taken, std::memory_order_acquire);
                            taken = m_taken.load(std::memory_order_acquire);
                        }
                        if (m_stop.load(std::memory_order_relaxed)) break;
                    }
                    m_nodes[i & (kRing - 1)] = lookUp(i);
                    if ((i & 255) == 255) Publish(i + 1);
                }
            } catch (...) {
                // The records' side looks this one and the rest up itself,
                // and meets the failure where it always did.
            }
            m_done.store(i | kEnded, std::memory_order_release);
            m_done.notify_all();
        });
    }
    ~LookupsAhead() {
        m_stop.store(true, std::memory_order_relaxed);
        m_taken.store(SIZE_MAX / 2, std::memory_order_release);
        m_taken.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }
    LookupsAhead(const LookupsAhead&) = delete;
    LookupsAhead& operator=(const LookupsAhead&) = delete;

    // The nodes of relation i once looked up, relations taken in order;
    // false when the thread ended before it (the caller looks it up).
    bool Take(size_t i, Nodes& out) {
        size_t done = m_done.load(std::memory_order_acquire);
        if (i >= (done & ~kEnded)) {
            RunLookupsHook(Mpu_Generic::LookupsPoint::kWait);
            while (i >= (done & ~kEnded)) {
                if (done & kEnded) return false;
                m_done.wait(done, std::memory_order_acquire);
                done = m_done.load(std::memory_order_acquire);
            }
        }
        out = m_nodes[i & (kRing - 1)];
        if ((i & 255) == 255) {
            m_taken.store(i + 1, std::memory_order_release);
            m_taken.notify_one();
        }
        return true;
    }

private:
    static constexpr size_t kEnded = ~(~size_t{0} >> 1);
    // Looked up ahead of the records by at most this many relations.
    const size_t kRing;
    void Publish(size_t count) {
        m_done.store(count, std::memory_order_release);
        m_done.notify_all();
    }
    std::vector<Nodes> m_nodes;  // relation i in slot i % kRing
    std::atomic<size_t> m_done{0};  // relations looked up; kEnded once the thread is done
    std::atomic<size_t> m_taken{0};  // relations the records took, in steps of 256
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
}  // namespace

void Mpu_Generic::SetLookupsAheadRelations(size_t count, size_t ring) {
    gLookupsAheadRelations = count;
    size_t r = 512;
    while (r < ring && r < (size_t{1} << 30)) r <<= 1;
    gLookupsRing = r;
}

void Mpu_Generic::SetLookupsAheadHook(std::function<void(LookupsPoint)> hook) { LookupsHook().Set(std::move(hook)); }

Mpu_Generic::RelationNodes Mpu_Generic::LookUpRelation(const ListingRelation& r) {
    RelationNodes out;
    const uint64_t fromId = m_reader->GetSymNodeIdByAddr(r.fromAddr, 1);
    if (r.kind == ZCK_FUNC) {
        out.fromId = fromId;
        return out;
    }
    const bool exact = r.kind == ZCK_CALL || r.kind == ZCK_CALX;
    const uint64_t toId = m_reader->GetSymNodeIdByAddr(r.toAddr, exact ? 0 : 1);
    if (fromId == 0 || toId == 0) return out;
    ZpSymNode from;
    if (!m_reader->GetSymNodeById(fromId, from)) return out;

    bool taken = exact;
    if (r.kind == ZCK_REFT || r.kind == ZCK_REF || r.kind == ZCK_RED || r.kind == ZCK_WRT) {
        ZpSymNode to;
        if (m_reader->GetSymNodeById(toId, to))
            taken = IsDataSymbolKind(FoldSymbolKind(to.kind)) || to.kind == 18 ||
                    (IsFunctionSymbolKind(to.kind) && to.address == r.toAddr);
    }
    // Relations not taken leave the current function alone.
    if (!taken) return out;
    out.fromId = fromId;
    out.toId = toId;
    return out;
}

void Mpu_Generic::Analysis() {
    if (m_pCallInf) return;
    EnsureListing();
    if (m_relationsDropped) ListAgainForRelations();
    m_pCallInf = std::make_unique<ZpArray<Zp_CallInf>>();
    if (!m_reader) return;
    ZpArray<Zp_CallInf>& store = *m_pCallInf;
    // At most a function row and a record per relation, besides the inlined
    // rows: made at that size the records are not copied as they grow, and
    // the room never written holds no memory.
    try {
        store.Reserve(2 * static_cast<int64_t>(m_relations.size()));
    } catch (const std::exception&) {
        // Without the room the records grow as they come.
    }

    std::vector<uint64_t> pending;
    // Functions that already have their row: aliases and local labels of
    // one function would otherwise add a second, empty row behind its records.
    std::unordered_set<uint64_t> hasRow;
    uint64_t current = 0;
    ZpSymNode previous;
    bool havePrevious = false;
    int64_t blockStart = 0;

    auto addPendingRow = [&](uint64_t id) {
        if (!hasRow.insert(id).second) return;
        ZpSymNode node;
        if (!m_reader->GetSymNodeById(id, node) || !IsFunctionSymbolKind(node.kind)) return;
        AddFuncCallInf(&node);
        if (IsInlineOwnerKind(node.kind)) AppendInlined(node);
    };
    // The inlined rows of the function left behind go right after its own
    // records, before anything of the next function.
    auto closePrevious = [&] {
        if (!havePrevious || !IsInlineOwnerKind(previous.kind)) return;
        const int64_t count0 = store.GetSize();
        AppendInlined(previous);
        if (store.GetSize() > count0 && count0 - blockStart != 0) MarkCallInf(blockStart, count0 - blockStart);
    };

    // The look-ups run beside the records and the inlined rows (the reader's
    // entries), which take half of the time between them.
    std::unique_ptr<LookupsAhead> ahead;
    if (m_relations.size() >= gLookupsAheadRelations.load() && m_relations.size() > 0) {
        try {
            ahead = std::make_unique<LookupsAhead>(m_relations.size(), gLookupsRing.load(), [this](size_t i) {
                const RelationNodes n = LookUpRelation(m_relations[i]);
                return LookupsAhead::Nodes{n.fromId, n.toId};
            });
        } catch (const std::system_error&) {
            ahead.reset();  // no thread: looked up in turn
        }
    }
    bool lookingUpHere = !ahead;

    for (size_t i = 0; i < m_relations.size(); ++i) {
        const ListingRelation& r = m_relations[i];
        LookupsAhead::Nodes nodes;
        if (lookingUpHere || !ahead->Take(i, nodes)) {
            lookingUpHere = true;
            const RelationNodes here = LookUpRelation(r);
            nodes = {here.fromId, here.toId};
        }
        const uint64_t fromId = nodes.first;
        if (r.kind == ZCK_FUNC) {
            if (fromId != 0) pending.push_back(fromId);
            continue;
        }
        if (fromId == 0) continue;

        if (fromId != current) {
            ZpSymNode from;
            m_reader->GetSymNodeById(fromId, from);
            closePrevious();
            auto found = std::find(pending.begin(), pending.end(), fromId);
            if (found != pending.end()) {
                for (auto it = pending.begin(); it != found; ++it) addPendingRow(*it);
                pending.clear();
            }
            AddFuncCallInf(&from);
            hasRow.insert(fromId);
            previous = from;
            havePrevious = true;
            blockStart = store.GetSize();
            current = fromId;
        }
        AddCallInf(r.kind, Zp_Addr{r.fromAddr, 0}, fromId, r.toAddr, nodes.second, 0);
    }
    ahead.reset();
    closePrevious();
    for (uint64_t id : pending) addPendingRow(id);
    ForgetInlinedAhead();
    if (m_outlining) {
        std::vector<ListingRelation>().swap(m_relations);
        m_relationsDropped = true;
    }
}

// ---- disassembly over the listing ----

void Mpu_Generic::SortLines() {
    EnsureListing();
    if (m_linesDropped) ListAgainKeepingLines();
    if (m_sorted) return;
    // A dumper's listing is nearly always in address order already.
    if (!m_lines.IsSorted()) m_lines.StableSort();
    m_sorted = true;
}

namespace {
uint64_t CodeBytes(std::string_view codeText) {
    uint64_t digits = 0;
    for (char c : codeText)
        if (!std::isspace(static_cast<unsigned char>(c))) ++digits;
    return digits / 2;
}
}  // namespace

void Mpu_Generic::GetProgramAddressRange(uint64_t& first, uint64_t& last) {
    SortLines();
    if (m_lines.empty()) {
        first = last = 0;
        return;
    }
    const size_t n = m_lines.size();
    first = m_lines.Address(0);
    last = m_lines.Address(n - 1) + CodeBytes(m_lines.Code(n - 1)) - 1;
}

bool Mpu_Generic::GetPrevAddr(const Zp_Addr& address, uint64_t& previous) {
    SortLines();
    const size_t i = m_lines.LowerBound(address.address);
    if (i == m_lines.size() || i == 0) return false;
    previous = m_lines.Address(i - 1);
    return true;
}

void Mpu_Generic::DisAssemble(Zp_Addr& address, int32_t count, ZpArray<Zp_Dasm>& out, bool) {
    SortLines();
    size_t i = m_lines.LowerBound(address.address);
    const size_t n = m_lines.size();
    if (i == n) return;
    for (; i < n && out.GetSize() < count; ++i) out.Add(m_lines[i]);
    if (i < n) address.address = m_lines.Address(i);
}

ZpArray<Zp_Dasm>& Mpu_Generic::DisAssembleForFunc(const ZpSymNode& function) {
    SortLines();
    auto cached = m_dasmCache.find(function.m_Id);
    if (cached != m_dasmCache.end() && cached->second) return *cached->second;
    size_t i = m_lines.LowerBound(function.address);
    const size_t n = m_lines.size();
    if (i == n) Raise(-2152, __PRETTY_FUNCTION__, __LINE__);
    auto lines = std::make_unique<ZpArray<Zp_Dasm>>();
    for (; i < n && m_lines.Address(i) - function.address < function.size; ++i) lines->Add(m_lines[i]);
    ZpArray<Zp_Dasm>& result = *lines;
    m_dasmCache[function.m_Id] = std::move(lines);
    return result;
}

bool Mpu_Generic::FuncAsmTexts(const ZpSymNode& function, std::vector<std::string_view>& texts) {
    SortLines();
    texts.clear();
    size_t i = m_lines.LowerBound(function.address);
    const size_t n = m_lines.size();
    if (i == n) Raise(-2152, __PRETTY_FUNCTION__, __LINE__);
    for (; i < n && m_lines.Address(i) - function.address < function.size; ++i) texts.push_back(m_lines.Text(i));
    return true;
}
