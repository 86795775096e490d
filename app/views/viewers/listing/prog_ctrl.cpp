#include "views/viewers/listing/prog_ctrl.h"

#include "controls/file_search.h"
#include "symlib/zp_source_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FileNamePart(const std::string& path) {
    const auto cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The text before the last separator; empty when there is none.
std::string FolderPart(const std::string& path) {
    const auto cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

bool IsAbsolutePath(const std::string& path) {
    return (path.size() > 1 && path[1] == ':') || path.rfind("\\\\", 0) == 0 || path.rfind("/", 0) == 0;
}

bool EndsWithH(const std::string& path) {
    return path.size() >= 2 && (path.compare(path.size() - 2, 2, ".h") == 0 || path.compare(path.size() - 2, 2, ".H") == 0);
}

}  // namespace

std::string MakeTaggedPath(const std::string& name, const std::string& tag) {
    if (tag.empty() || name.find("@@") != std::string::npos) return name;
    return name + "@@" + tag;
}

void SplitTaggedPath(const std::string& text, std::string& path, std::string& tag) {
    const auto cut = text.find("@@");
    path = cut == std::string::npos ? text : text.substr(0, cut);
    tag = cut == std::string::npos ? std::string() : text.substr(cut + 2);
}

ProgCtrl::ProgCtrl(std::string pseudoName, std::string pseudoPath, unsigned sourceTables, unsigned asmTables)
    : m_pseudoName(std::move(pseudoName)),
      m_pseudoPath(std::move(pseudoPath)),
      m_srcState(sourceTables, 0),
      m_asmState(asmTables, 0),
      m_src(sourceTables),
      m_folders(std::make_unique<ZpSourceFolderList>()) {
    // A source table is made when a file first takes its slot: most
    // controls show a few files of their 256.
    for (unsigned i = 0; i < asmTables; ++i) m_asm.push_back(std::make_unique<ProgTbl>());
}

ProgTbl& ProgCtrl::SourceTable(unsigned i) {
    if (!m_src[i]) m_src[i] = std::make_unique<ProgTbl>();
    return *m_src[i];
}

ProgCtrl::~ProgCtrl() = default;

void ProgCtrl::SetPrograms(ListingProgram* build1, ListingProgram* build2) {
    m_build1 = build1;
    m_build2 = build2;
}

ListingProgram* ProgCtrl::GetProgram(const std::string& tag) const {
    if (m_build1 && EqualNoCase(m_build1->Tag(), tag)) return m_build1;
    return m_build2;
}

bool ProgCtrl::IsPseudoName(const std::string& name) const {
    if (m_pseudoName.empty()) return false;
    std::string path, tag;
    SplitTaggedPath(name, path, tag);
    // The pseudo-file itself, not any name that happens to contain it.
    return path == m_pseudoName || (!m_pseudoPath.empty() && path == m_pseudoPath) ||
           FileNamePart(path) == m_pseudoName;
}

int ProgCtrl::LabelWidth() const { return LabelWidthOf(m_hooks.labelOption ? m_hooks.labelOption() : std::string()); }

ProgTbl* ProgCtrl::FindTblOfFile(const std::string& file, const std::string& tag, std::uint64_t pathId) {
    if (pathId == 0 || !file.empty()) {
        if (IsPseudoName(file)) return m_asm.empty() ? nullptr : m_asm.front().get();
        for (std::size_t i = 0; i < m_src.size(); ++i)
            if (m_srcState[i] && m_src[i]->HoldsFile(file, tag)) return m_src[i].get();
        return nullptr;
    }
    for (std::size_t i = 0; i < m_src.size(); ++i)
        if (m_srcState[i] && m_src[i]->HoldsFileId(tag, pathId)) return m_src[i].get();
    return nullptr;
}

ProgTbl* ProgCtrl::FindTblOfAdr(std::uint64_t address, bool skipSources, const std::string& tag) {
    if (!skipSources)
        for (std::size_t i = 0; i < m_src.size(); ++i)
            if (m_srcState[i] && (tag.empty() || EqualNoCase(tag, m_src[i]->Tag())) && m_src[i]->HasAdr(address, false))
                return m_src[i].get();
    for (std::size_t i = 0; i < m_asm.size(); ++i)
        if (m_asmState[i] && m_asm[i]->HasAdr(address, false) &&
            (tag.empty() || EqualNoCase(tag, m_asm[i]->Tag())))
            return m_asm[i].get();
    return nullptr;
}

ProgTbl* ProgCtrl::OpenTblOfFile(const std::string& file, const std::string& tag, std::uint64_t pathId, int kind,
                                 int line) {
    if (!IsPseudoName(file)) {
        const std::string resolved = ResolveSourcePath(MakeTaggedPath(file, tag), true, nullptr, true, 0);
        if (resolved.empty()) {
            // The user sees the instructions of the line instead of the missing file.
            ListingProgram* program = GetProgram(tag);
            std::string path, t;
            SplitTaggedPath(file, path, t);
            std::uint64_t address = 0;
            if (!program || program->GetDAddress(path, line + 1, address) != 0) return nullptr;
            return OpenTblOfAdr(address, kind, false, tag, false);
        }
    }
    ProgTbl* table = FindTblOfFile(file, tag, pathId);
    if (!table) table = MakeTblOfFile(file, tag, pathId);
    if (!table) return nullptr;
    const int k = kind == 3 ? 4 : kind;
    if (table->LoadListAtLine(line, k) == -1) return nullptr;
    return table;
}

ProgTbl* ProgCtrl::OpenTblOfAdr(std::uint64_t address, int kind, bool skipSources, const std::string& tag, bool keep) {
    ProgTbl* table = FindTblOfAdr(address, skipSources, tag);
    if (!table) table = MakeTblOfAdr(address, skipSources, tag);
    if (!table) return nullptr;
    const int k = kind == 3 ? 4 : kind;
    if (table->LoadListAtAdr(address, k) != 0 && !keep) return nullptr;
    return table;
}

ProgTbl* ProgCtrl::MakeTblOfFile(const std::string& file, const std::string& tag, std::uint64_t pathId) {
    for (std::size_t i = 0; i < m_src.size(); ++i) {
        if (m_srcState[i]) continue;
        std::string path = file;
        if (!FileExists(path)) {
            const std::string resolved = ResolveSourcePath(MakeTaggedPath(file, tag), false, nullptr, false, 0);
            if (!resolved.empty()) path = resolved;
        }
        std::string p, t;
        SplitTaggedPath(path, p, t);
        ProgTbl& table = SourceTable(static_cast<unsigned>(i));
        table.InitForFile(p, this, tag, pathId);
        m_srcState[i] = 1;
        return &table;
    }
    return nullptr;
}

ProgTbl* ProgCtrl::OpenFuncTblOfAdr(std::uint64_t address, const std::string& tag) {
    ProgTbl* table = FindTblOfAdr(address, true, tag);
    if (!table) table = MakeTblOfAdr(address, true, tag, false);
    if (!table || table->LoadFuncListAtAdr(address, 4) != 0) return nullptr;
    return table;
}

ProgTbl* ProgCtrl::MakeTblOfAdr(std::uint64_t address, bool skipSources, const std::string& tag, bool page) {
    ListingProgram* program = GetProgram(tag);
    if (!skipSources && program) {
        std::string source;
        if (program->GetDSrcName(address, source) == 0 && !source.empty()) {
            const std::string buildTag = program->Tag();
            const std::string path = ResolveSourcePath(MakeTaggedPath(source, buildTag), true, nullptr, true, 0);
            if (!path.empty()) return MakeTblOfFile(path, buildTag, 0);
        }
    }
    if (m_asm.empty()) return nullptr;
    std::size_t slot = 0;
    while (slot < m_asm.size() && m_asmState[slot]) ++slot;
    if (slot == m_asm.size()) {
        slot = 0;
        m_asm[0]->ResetTbl(false, false);
        m_asmState[0] = 0;
    }
    m_asm[slot]->InitForAdr(address, this, skipSources, program, page);
    m_asmState[slot] = 1;
    return m_asm[slot].get();
}

int ProgCtrl::ReleaseTblOfAdr(std::uint64_t address) {
    for (std::size_t i = 0; i < m_src.size(); ++i)
        if (m_srcState[i] && m_src[i]->HasAdr(address, false)) {
            m_src[i]->ResetTbl(false, false);
            m_srcState[i] = 0;
            return 0;
        }
    for (std::size_t i = 0; i < m_asm.size(); ++i)
        if (m_asmState[i] && m_asm[i]->HasAdr(address, false)) {
            m_asm[i]->ResetTbl(false, false);
            m_asmState[i] = 0;
            return 0;
        }
    return 5;
}

int ProgCtrl::ReleaseTblOfFile(const std::string& file, const std::string& tag) {
    for (std::size_t i = 0; i < m_src.size(); ++i)
        if (m_srcState[i] && m_src[i]->HoldsFile(file, tag)) {
            m_src[i]->ResetTbl(false, false);
            m_srcState[i] = 0;
            return 0;
        }
    return 5;
}

int ProgCtrl::GetViewPosition(const std::string& file, int& line, std::uint64_t& address) {
    line = -1;
    ListingHooks::ViewState view;
    if (!m_hooks.viewState || !m_hooks.viewState(file, view)) return kViewPositionNotFound;
    const std::string name = file.empty() ? view.file : file;
    if (view.kind == 0) return kViewPositionNotFound;
    ProgTbl* table = nullptr;
    if (IsPseudoName(name)) {
        table = m_asm.empty() ? nullptr : m_asm.front().get();
    } else {
        for (std::size_t i = 0; i < m_src.size() && !table; ++i)
            if (m_srcState[i] && m_src[i]->HoldsFile(name, view.tag)) table = m_src[i].get();
    }
    if (!table || !table->Program()) return kViewPositionNotFound;
    std::string text;
    std::string path, tag;
    SplitTaggedPath(table->RecordedName().empty() ? name : table->RecordedName(), path, tag);
    if (view.kind == 1) {
        line = view.caret + 1;
        table->Program()->GetDAddress(path, line, address);
        return 0;
    }
    if (view.kind == 2) {
        const int rowKind = table->GetMixLineKind(view.caret);
        if (rowKind == 1) {
            line = std::atoi(table->GetMixLineField(view.caret, 7).c_str());
            table->Program()->GetDAddress(path, line, address);
            return 0;
        }
        if (rowKind != 4) return 0;
        text = table->GetMixLineField(view.caret, 6);
    } else {
        text = table->GetAsmAdrText(view.caret);
    }
    if (text.empty()) return kViewPositionNotFound;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 16);
    if (end == text.c_str() || *end != '\0') return kViewPositionNotFound;
    address = value;
    return 0;
}

// ---------------------------------------------------------------------------
// Source path resolution

std::string ProgCtrl::ResolveSourcePath(const std::string& tagged, bool dialog, bool* cancelled, bool learn,
                                        int titleKind) {
    if (cancelled) *cancelled = false;
    if (tagged.empty() || tagged.rfind("@@", 0) == 0 || IsPseudoName(tagged)) return {};
    std::string recorded, tag;
    SplitTaggedPath(tagged, recorded, tag);
    ListingProgram* build = GetProgram(tag);
    std::string work = recorded;
    std::string found;
    bool translated = false, inPlace = false;
    if (build) {
        std::string out;
        if (build->TranslatePath(recorded, out) && !out.empty()) {
            found = NormalLocalPath(out);
            translated = true;
        } else if (!out.empty()) {
            work = out;
        }
    }
    if (found.empty() && build && !IsAbsolutePath(work)) {
        const std::string beside = build->ObjectFolder() + work;
        if (FileExists(beside)) found = NormalLocalPath(beside);
    }
    if (found.empty() && IsAbsolutePath(work) && FileExists(work)) {
        found = NormalLocalPath(work);
        inPlace = found == recorded;
    }
    // The source root the project names for this build: the recorded
    // relative path below it first, then any folder below it by name.
    const bool build1 = build && build == m_build1;
    const std::string root = build && m_hooks.sourceRoot ? m_hooks.sourceRoot(build1) : std::string();
    if (found.empty() && !root.empty() && !IsAbsolutePath(work)) {
        std::string below = work;
        std::replace(below.begin(), below.end(), '\\', '/');
        below = root + (root.back() == '/' ? "" : "/") + below;
        if (FileExists(below)) found = NormalLocalPath(below);
    }
    if (found.empty()) {
        const std::string name = FileNamePart(work);
        if (m_hooks.searchFolders) {
            found = m_hooks.searchFolders(name);
        } else {
            // The source root's folders, the listing's own, then those the user named in the options.
            ZpSourceFolderList* rootFolders = root.empty() ? nullptr : FoldersBelowRoot(root, build1);
            for (ZpSourceFolderList* folders : {rootFolders, m_folders.get(), &ZpSourceFolders()}) {
                if (!folders) continue;
                ZpSourceFolderNode* cursor = folders->First();
                int remaining = folders->GetCount();
                while (found.empty() && cursor && remaining > 0) {
                    const int n = std::min(remaining, 250);
                    found = searchFilePathFromPathbox(n, name, cursor);
                    remaining -= n;
                }
                if (!found.empty()) break;
            }
        }
        if (!found.empty()) found = NormalLocalPath(found);
    }
    if (found.empty() && dialog && m_hooks.chooseSource) {
        std::string proposed = work;
        std::replace(proposed.begin(), proposed.end(), '/', '\\');
        const auto colon = proposed.find_last_of(':');
        if (colon != std::string::npos && colon >= 2) proposed = proposed.substr(colon - 1);
        bool cancel = false;
        std::string folder;
        if (!GetCommonDir("FS_MENU_SELECT", folder)) folder = root;
        const std::string chosen = m_hooks.chooseSource(proposed, folder, titleKind, cancel);
        if (!chosen.empty()) {
            found = NormalLocalPath(chosen);
            SetCommonDir("FS_MENU_SELECT", chosen, true);
            if (build) build->AddPathPair(FolderPart(recorded), FolderPart(chosen));
        } else if (cancel && cancelled) {
            *cancelled = true;
        }
    }
    if (!found.empty() && learn && !translated && !inPlace && !EndsWithH(recorded)) {
        std::string recordedPrefix, localPrefix;
        if (SplitCommonTail(recorded, found, recordedPrefix, localPrefix) == 0)
            LearnPathPair(recordedPrefix, localPrefix, tag);
    }
    return found;
}

ZpSourceFolderList* ProgCtrl::FoldersBelowRoot(const std::string& root, bool build1) {
    RootFolders& r = m_roots[build1 ? 0 : 1];
    if (!r.folders || r.root != root) {
        r.root = root;
        r.folders = std::make_unique<ZpSourceFolderList>();
        r.folders->Add(root + (root.back() == '/' ? "*" : "/*"));
    }
    return r.folders.get();
}

int ProgCtrl::GetSrcLineOfAdr(std::uint64_t address, std::string& source, std::uint64_t& pathId, int& line,
                              const std::string& tag, int mode, bool learn) {
    ListingProgram* build = GetProgram(tag);
    if (!build) return -1;
    std::string name;
    std::uint64_t id = 0;
    int number = 0;
    if (build->GetDLine(address, name, id, number, mode) != 0) return -1;
    const std::string local = ResolveSourcePath(MakeTaggedPath(name, tag), false, nullptr, learn, 0);
    source = tag.empty() ? local : local + "@@" + tag;
    pathId = id;
    line = number;
    return 0;
}

int ProgCtrl::GetSrcInfo(const std::string& source, ListingSrcInfo& info, ListingProgram* program) {
    if (!program) return -1;
    std::string path, tag;
    SplitTaggedPath(source, path, tag);
    std::string recorded;
    if (program->GetDSrcNameFromFileName(path, recorded)) path = recorded;
    return program->GetDSrcInfo(path, info);
}

int ProgCtrl::CheckSrcOfTbl(const std::string& file, const std::string& tag) {
    ListingProgram* build = GetProgram(tag);
    if (!build) return 1;
    std::string path, t;
    SplitTaggedPath(file, path, t);
    std::string recorded;
    if (!build->GetDSrcNameFromFileName(path, recorded)) recorded = path;
    ListingSrcInfo info;
    if (build->GetDSrcInfo(recorded, info) != 0) {
        ProgTbl* table = FindTblOfFile(path, tag, 0);
        if (!table || !table->PathId()) return 2;
    }
    const std::string resolved = ResolveSourcePath(recorded + "@@" + tag, false, nullptr, false, 0);
    // A file of the same name elsewhere is not the build's source.
    return !resolved.empty() && NormalLocalPath(resolved) == NormalLocalPath(path) ? 0 : 2;
}

int ProgCtrl::SplitCommonTail(const std::string& recordedIn, const std::string& localIn, std::string& recordedPrefix,
                              std::string& localPrefix) {
    if (recordedIn == localIn) return 1;
    std::string a = recordedIn, p = localIn;
    std::replace(a.begin(), a.end(), '/', '\\');
    std::replace(p.begin(), p.end(), '/', '\\');
    if (a.empty()) return 1;
    // Prefixes are cut from the original texts at the positions found in the copies.
    auto headA = [&](std::size_t n) { return n == 0 ? std::string("<empty>") : recordedIn.substr(0, n); };
    auto headP = [&](std::size_t n) { return localIn.substr(0, n); };
    // The texts still compared are a[0, endA) and p[0, endP); each round
    // compares the folder names in front of their last separators.
    std::size_t endA = a.size(), endP = p.size();
    for (std::size_t round = 0; round <= a.size(); ++round) {
        const std::string pa = a.substr(0, endA), pp = p.substr(0, endP);
        const auto lastP = pp.find_last_of('\\');
        if (lastP == std::string::npos) return -1;
        const auto prevP = lastP == 0 ? std::string::npos : pp.find_last_of('\\', lastP - 1);
        const std::size_t startP = prevP == std::string::npos ? 0 : prevP + 1;
        const std::string compP = pp.substr(startP, lastP - startP + 1);
        const auto lastA = pa.find_last_of('\\');
        if (prevP == std::string::npos) {
            if (compP.find(':') == std::string::npos) return -1;
            recordedPrefix = headA(lastA == std::string::npos ? 0 : lastA + 1);
            localPrefix = headP(lastP + 1);
            return 0;
        }
        if (compP == "\\") {
            if (lastA == std::string::npos) return -1;
            recordedPrefix = headA(lastA + 1);
            localPrefix = headP(lastP + 1);
            return 0;
        }
        if (lastA == std::string::npos) {
            recordedPrefix = "<empty>";
            localPrefix = headP(lastP + 1);
            return 0;
        }
        const auto prevA = lastA == 0 ? std::string::npos : pa.find_last_of('\\', lastA - 1);
        const std::size_t startA = prevA == std::string::npos ? 0 : prevA + 1;
        const std::string compA = pa.substr(startA, lastA - startA + 1);
        recordedPrefix = headA(lastA + 1);
        localPrefix = headP(lastP + 1);
        if (prevA == std::string::npos) {
            if (compA.find(':') != std::string::npos && EqualNoCase(compA, compP)) return 1;
            return 0;
        }
        if (compA == "\\" || !EqualNoCase(compA, compP)) return 0;
        endA = prevA + 1;
        endP = prevP + 1;
    }
    return 1;
}

int ProgCtrl::LearnPathPair(const std::string& recordedPrefix, const std::string& localPrefix, const std::string& tag) {
    ListingProgram* build = GetProgram(tag);
    if (!build) return -1;
    if (!build->FindPathPair(recordedPrefix, localPrefix)) build->AddPathPair(recordedPrefix, localPrefix);
    return 0;
}
