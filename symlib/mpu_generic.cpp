#include "mpu_generic.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <unordered_set>

#include <boost/exception/diagnostic_information.hpp>

#include "platform/process.h"
#include "platform/temp.h"
#include "zp_error.h"
#include "zp_kind.h"
#include "zp_utf.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "symlib\\mpu_generic";

[[noreturn]] void Raise(int code, const char* signature, int line) {
    RaiseZpSymLibError(code, signature, kSource, line);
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

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The whole text read as an unsigned hexadecimal number (leading blanks skipped).
bool ReadWholeHex(const std::string& text, uint64_t& value) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(start, &end, 16);
    if (end == start || errno == ERANGE || end != start + text.size()) return false;
    // strtoull accepts a lone sign or prefix around digits; a token without
    // any hexadecimal digit is never an address.
    if (std::none_of(text.begin(), text.end(), IsHexDigit)) return false;
    value = v;
    return true;
}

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

Mpu_Generic::Mpu_Generic(MpuReader* reader)
    : Mpu(reader), m_dumperPath("/../../../objdump/objdump"), m_dumperArgs{"--demangle", "-d"} {}

Mpu_Generic::~Mpu_Generic() = default;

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

std::string Mpu_Generic::FindDumper() const {
    const std::string name = fs::path(m_dumperPath).filename().string();
    std::string setting = GetDumperSetting(name);
    if (!setting.empty()) return setting;

    const std::string folder = ProgramFolder();
    std::error_code ec;
    if (!folder.empty()) {
        const std::string own = folder + m_dumperPath;
        if (fs::is_regular_file(own, ec)) return own;
        const std::string beside = folder + "/objdump";
        if (fs::is_regular_file(beside, ec)) return beside;
    }
    if (GetMachine() == 62 || GetMachine() == 3) return SystemObjdump();
    return std::string();
}

bool Mpu_Generic::MakeDisAssembleData(const std::u16string& objectPath) {
    RunDumper(objectPath, [this](const std::string& out, const std::string&) { ReadListing(out); });
    return true;
}

void Mpu_Generic::ReadListing(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) ParseListingLine(line);
    }
}

void Mpu_Generic::RunDumper(const std::u16string& objectPath, const OutputReader& read) {
    const std::string dumper = FindDumper();
    if (dumper.empty()) {
        ZpSymLog("[SYM] Mpu_Generic: no dumper for %s", m_dumperPath.c_str());
        Raise(-2983, __PRETTY_FUNCTION__, __LINE__);
    }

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
        argv.push_back(object.string());

        platform::ProcessResult result;
        try {
            platform::CreateFileExclusive(out);
            platform::CreateFileExclusive(err);
            platform::ProcessOptions options;
            options.out = platform::Output::ToFile(out.string());
            options.err = platform::Output::ToFile(err.string());
            platform::Process child = platform::Process::Start(argv, options);
            child.Wait(std::chrono::milliseconds(-1), &result);
        } catch (const std::exception& e) {
            ZpSymLog("[SYM] Mpu_Generic: cannot run %s: %s", dumper.c_str(), e.what());
            Raise(-2983, __PRETTY_FUNCTION__, __LINE__);
        }

        OnDumperFinished();
        read(out.string(), err.string());

        if (!(result.exited && result.exitCode == 0)) {
            const std::string first = FirstLine(err);
            if (result.exited)
                ZpSymLog("[SYM] Mpu_Generic: %s exited with %d: %s", dumper.c_str(), result.exitCode, first.c_str());
            else
                ZpSymLog("[SYM] Mpu_Generic: %s ended by signal %d: %s", dumper.c_str(), result.signal,
                         first.c_str());
            if (m_lines.empty()) {
                m_relations.clear();
                Raise(-2983, __PRETTY_FUNCTION__, __LINE__);
            }
        }
    }
}

void Mpu_Generic::ParseListingLine(const std::string& line) {
    // Only the first four tab-separated fields are ever read.
    std::string_view tokens[4];
    size_t count = 0;
    const std::string_view text(line);
    size_t start = 0;
    while (start <= text.size() && count < 4) {
        size_t tab = text.find('\t', start);
        if (tab == std::string_view::npos) tab = text.size();
        if (tab > start) tokens[count++] = text.substr(start, tab - start);
        start = tab + 1;
    }
    if (count == 0) return;

    std::string first(tokens[0]);
    const size_t b = first.find_first_not_of(':');
    first = b == std::string::npos ? std::string() : first.substr(b, first.find_last_not_of(':') - b + 1);

    uint64_t address = 0;
    if (ReadWholeHex(first, address)) {
        Zp_Dasm& dasm = m_lines.emplace_back();
        dasm.addr.address = address;
        dasm.addr.space = 0;
        if (count > 1) dasm.codeText = tokens[1];
        if (count > 2) dasm.asmText = tokens[2];
        if (count > 3) {
            dasm.asmText += ' ';
            dasm.asmText += tokens[3];
        }

        m_found.clear();
        try {
            if (AnalyzeListingInsn(dasm, m_found)) m_relations.insert(m_relations.end(), m_found.begin(), m_found.end());
        } catch (const std::exception& e) {
            // One unreadable instruction must not cost the whole listing.
            ZpSymLog("[SYM] Mpu_Generic: relations of %llx \"%s\" dropped: %s",
                     static_cast<unsigned long long>(address), m_lines.back().asmText.c_str(), e.what());
        } catch (const boost::exception& e) {
            ZpSymLog("[SYM] Mpu_Generic: relations of %llx \"%s\" dropped: %s",
                     static_cast<unsigned long long>(address), m_lines.back().asmText.c_str(),
                     boost::diagnostic_information(e).c_str());
        }
        return;
    }

    const size_t lt = first.find('<');
    if (lt != std::string::npos && lt != 0) {
        uint64_t label = 0;
        if (ReadWholeHex(first.substr(0, lt - 1), label)) m_relations.push_back({ZCK_FUNC, label, 0});
    }
    if (first.find("<.L") != std::string::npos) return;
    OnListingLabel();
}

bool Mpu_Generic::AnalyzeListingInsn(const Zp_Dasm&, std::vector<ListingRelation>&) { return false; }

// ---- analysis ----

void Mpu_Generic::AppendInlined(const ZpSymNode& function) {
    if (auto* source = dynamic_cast<MpuInlineSource*>(m_reader)) source->MakeInlinedCallInf(m_pCallInf.get(), &function);
}

void Mpu_Generic::Analysis() {
    if (m_pCallInf) return;
    m_pCallInf = std::make_unique<ZpArray<Zp_CallInf>>();
    if (!m_reader) return;
    ZpArray<Zp_CallInf>& store = *m_pCallInf;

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

    for (const ListingRelation& r : m_relations) {
        const uint64_t fromId = m_reader->GetSymNodeIdByAddr(r.fromAddr, 1);
        if (r.kind == ZCK_FUNC) {
            if (fromId != 0) pending.push_back(fromId);
            continue;
        }
        const bool exact = r.kind == ZCK_CALL || r.kind == ZCK_CALX;
        const uint64_t toId = m_reader->GetSymNodeIdByAddr(r.toAddr, exact ? 0 : 1);
        if (fromId == 0 || toId == 0) continue;
        ZpSymNode from;
        if (!m_reader->GetSymNodeById(fromId, from)) continue;

        bool taken = exact;
        if (r.kind == ZCK_REFT || r.kind == ZCK_REF || r.kind == ZCK_RED || r.kind == ZCK_WRT) {
            ZpSymNode to;
            if (m_reader->GetSymNodeById(toId, to))
                taken = IsDataSymbolKind(FoldSymbolKind(to.kind)) || to.kind == 18 ||
                        (IsFunctionSymbolKind(to.kind) && to.address == r.toAddr);
        }
        // Relations not taken leave the current function alone.
        if (!taken) continue;

        if (fromId != current) {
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
        AddCallInf(r.kind, Zp_Addr{r.fromAddr, 0}, fromId, r.toAddr, toId, 0);
    }
    closePrevious();
    for (uint64_t id : pending) addPendingRow(id);
}

// ---- disassembly over the listing ----

void Mpu_Generic::SortLines() {
    if (m_sorted) return;
    auto below = [](const Zp_Dasm& a, const Zp_Dasm& b) { return a.addr.address < b.addr.address; };
    // A dumper's listing is nearly always in address order already.
    if (!std::is_sorted(m_lines.begin(), m_lines.end(), below))
        std::stable_sort(m_lines.begin(), m_lines.end(), below);
    m_sorted = true;
}

namespace {
std::vector<Zp_Dasm>::const_iterator FirstNotBelow(const std::vector<Zp_Dasm>& lines, uint64_t address) {
    return std::lower_bound(lines.begin(), lines.end(), address,
                            [](const Zp_Dasm& line, uint64_t a) { return line.addr.address < a; });
}

uint64_t CodeBytes(const std::string& codeText) {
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
    first = m_lines.front().addr.address;
    last = m_lines.back().addr.address + CodeBytes(m_lines.back().codeText) - 1;
}

bool Mpu_Generic::GetPrevAddr(const Zp_Addr& address, uint64_t& previous) {
    SortLines();
    auto it = FirstNotBelow(m_lines, address.address);
    if (it == m_lines.end() || it == m_lines.begin()) return false;
    previous = std::prev(it)->addr.address;
    return true;
}

void Mpu_Generic::DisAssemble(Zp_Addr& address, int32_t count, ZpArray<Zp_Dasm>& out, bool) {
    SortLines();
    auto it = FirstNotBelow(m_lines, address.address);
    if (it == m_lines.end()) return;
    for (; it != m_lines.end() && out.GetSize() < count; ++it) out.Add(*it);
    if (it != m_lines.end()) address.address = it->addr.address;
}

ZpArray<Zp_Dasm>& Mpu_Generic::DisAssembleForFunc(const ZpSymNode& function) {
    SortLines();
    auto cached = m_dasmCache.find(function.m_Id);
    if (cached != m_dasmCache.end() && cached->second) return *cached->second;
    auto it = FirstNotBelow(m_lines, function.address);
    if (it == m_lines.end()) Raise(-2152, __PRETTY_FUNCTION__, __LINE__);
    auto lines = std::make_unique<ZpArray<Zp_Dasm>>();
    for (; it != m_lines.end() && it->addr.address - function.address < function.size; ++it) lines->Add(*it);
    ZpArray<Zp_Dasm>& result = *lines;
    m_dasmCache[function.m_Id] = std::move(lines);
    return result;
}

