// The opcode check over a folder, query D's function disassembly and the
// grep-file state test with their folder walks.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/codepage.h"
#include "printers.h"
#include "probe_checks.h"
#include "probe_format.h"
#include "probe_options.h"
#include "probe_runs.h"
#include "query_runner.h"
#include "zp_error.h"
#include "zp_kind.h"

namespace fs = std::filesystem;

namespace {

// A folder's entries sorted by name, so that every file system gives one
// order; empty when it cannot be listed.
std::vector<fs::directory_entry> SortedEntries(const std::string& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) return {};
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename().string() < b.path().filename().string();
    });
    return entries;
}

// A real folder; links to folders are not followed (a link to a parent would never end).
bool IsRealFolder(const fs::directory_entry& e) {
    std::error_code ec;
    return e.is_directory(ec) && !e.is_symlink(ec);
}

bool IsCodeFunctionWithoutSize(const ZpSymNode& f) {
    const uint8_t k = FoldSymbolKind(f.kind);
    return f.size == 0 && (k == ZK_FNC || k == ZK_IFN);
}

}  // namespace

void ListObjectFilesRecursive(const std::string& folder, std::vector<std::string>& files) {
    for (const fs::directory_entry& e : SortedEntries(folder)) {
        const std::string path = folder + "/" + e.path().filename().string();
        std::error_code ec;
        if (IsRealFolder(e)) ListObjectFilesRecursive(path, files);
        else if (!e.is_directory(ec)) files.push_back(path);
    }
}

int RunOpcodeCheck() {
    const ProbeOptions& o = Options();
    const bool printing = std::find(o.queries.begin(), o.queries.end(), PQ_DISASSEMBLE_FUNCTIONS) != o.queries.end();
    std::vector<std::string> files;
    ListObjectFilesRecursive(platform::Utf16ToUtf8(o.opcodeFolder), files);
    for (const std::string& path : files) {
        if (path.size() < 2 || path.compare(path.size() - 2, 2, ".o") != 0) continue;
        const std::u16string wide = platform::Utf8ToUtf16(path);
        Out("%s \n", wide);
        std::unique_ptr<ProbeProgram> program = MakeProbeProgram();
        try {
            program->Open(wide, nullptr, 0, o.namingMode);
            program->StartAnalysis();
            PrintFunctionDisassembly(program.get(), printing);
        } catch (const ZEPSymLibException& e) {
            PrintLibraryError(e);
        } catch (...) {
            Out("Unkown Error!! \n");
        }
        program.reset();
    }
    return 0;
}

bool FindSectionPrelude(const ZpNodeList& sorted, ProbeProgram* program, Zp_Addr& range, uint32_t& count,
                        std::string& name) {
    const ZpSymNode* first = nullptr;
    for (const ZpSymNode& f : sorted)
        if (!IsCodeFunctionWithoutSize(f)) {
            first = &f;
            break;
        }
    const ZpNodeList* sections = program->List(ProbeList::Sections);
    if (!sections) return false;
    for (const ZpSymNode& s : *sections) {
        const char* attr = nullptr;
        const char* type = nullptr;
        try {
            attr = program->AttrIdToStr(s.attrId);
            type = program->TypeIdToStr(s.typeId);
        } catch (const ZEPSymLibException&) {
            continue;
        }
        if (!attr || !type || !attr[0] || !std::strchr(attr + 1, 'X') || !std::strstr(type, "PROGBITS")) continue;
        if (first) {
            if (s.address == first->address) return false;
            if (s.address > first->address) continue;
            count = static_cast<uint32_t>(first->address - s.address);
        } else {
            count = static_cast<uint32_t>(s.size);
        }
        range = Zp_Addr{s.address, s.space};
        const char* text = program->IdToStr(s.nameId, false);
        name = text ? text : "";
        return true;
    }
    // No code section at or below the first function: nothing to show.
    return false;
}

void PrintFunctionDisassembly(ProbeProgram* program, bool printing) {
    const ProbeOptions& o = Options();
    if (o.fromProgTbl) program->SetCompareDisAsmOptions(true, o.compNumber, o.compSymRel);
    ZpNodeList functions;
    if (const ZpNodeList* list = program->List(ProbeList::Functions)) functions = *list;
    SortNodesByAddress(functions);
    if (o.cmpFromelf) Out("%S", std::string(36, '\n'));
    Zp_Addr range;
    uint32_t count = 0;
    std::string name;
    if (FindSectionPrelude(functions, program, range, count, name)) {
        Out("Disassembly of section %S:\n", name);
        Out(RunState().is64Addr ? "\n%016I64x \"%S\":\n" : "\n%08I64x \"%S\":\n", range.address, name);
        // The analysers count lines, the lead-in is a byte count: no more lines
        // than bytes are asked for, and only those inside the lead-in are
        // kept, so that the first function is not listed here as well.
        const uint64_t end = range.address + count;
        ZpArray<Zp_Dasm> asked, lines;
        unsigned n = count;
        // A lead-in that is the whole section runs the listing out: the
        // lines before that are the section's, the error only says it ended.
        try {
            program->DisAssemble(range, n, asked, false);
        } catch (const ZEPSymLibException& e) {
            if (ZpErrorCode(e) != -2977 || asked.GetSize() == 0) throw;
        }
        for (int64_t i = 0; i < asked.GetSize(); ++i)
            if (asked.GetAt(i).addr.address < end) lines.Add(asked.GetAt(i));
        if (printing) PrintDisasmLines(&lines, program, nullptr);
    } else {
        Out("\n");
    }
    for (const ZpSymNode& f : functions) {
        if (IsCodeFunctionWithoutSize(f)) continue;
        try {
            if (printing) PrintNodeLine(f, program, "\nDisAssembleForFunc:", false);
            const ZpArray<Zp_Dasm>& lines = program->DisAssembleForFunc(f, o.fromProgTbl);
            if (printing) PrintDisasmLines(&lines, program, nullptr);
            // Printed: the library need not keep a copy of every function's lines.
            program->ForgetFuncListing(f);
        } catch (const ZEPSymLibException&) {
            if (printing) OutA("ZpError\n");
        }
    }
}

bool IsFileAbsentBelow(const std::string& file, const std::string& folder) {
    std::string name = file;
    if (const size_t p = name.rfind('\\'); p != std::string::npos) name = name.substr(p + 1);
    if (const size_t p = name.rfind('/'); p != std::string::npos) name = name.substr(p + 1);
    std::error_code ec;
    const fs::path candidate = fs::path(folder + "/" + name);
    if (!name.empty() && fs::exists(candidate, ec) && !fs::is_directory(candidate, ec)) return false;
    return WalkGrepDirectory(file, folder);
}

bool WalkGrepDirectory(const std::string& file, const std::string& folder) {
    for (const fs::directory_entry& e : SortedEntries(folder))
        if (IsRealFolder(e) && !IsFileAbsentBelow(file, folder + "/" + e.path().filename().string())) return false;
    return true;
}

void RunGrepFileStateTest(ProbeProgram* program) {
    const std::string folder = platform::Utf16ToUtf8(Options().grepFolder);
    std::vector<uint64_t> ids;
    if (const ZpNodeList* sources = program->List(ProbeList::Sources)) {
        for (const ZpSymNode& s : *sources) {
            if (s.nameId == 0) continue;
            const char* name = program->GetNNameStr(s.m_Id, true);
            if (name && !IsFileAbsentBelow(name, folder)) ids.push_back(s.m_Id);
        }
    }
    program->SetGrepEnabled(false);
    NoteClock();
    program->SetGrepFileIdArray(ids);
    Out("SetGrepFileIdArray() [%lfs]\n", SecondsSinceNoted());
    program->SetGrepEnabled(true);
}
