// The reader base's part of the symbol database folder: its files, the
// stamps and the stale test, and the atomic save every reader goes through.
#include "zp_omf_database.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>

#include "logging/log.h"
#include "zp_error.h"
#include "zp_message_box.h"
#include "zp_utf.h"

namespace fs = std::filesystem;

namespace {

int g_filesWritten = 0;
uint64_t g_pendingToken = 0;  // the source build's token, current once its save commits

constexpr const char* kBaseLoadError = "[SYM] CZpObjModuleFormat::LoadEntryData() Deserialize error strFile=";
constexpr const char* kNodeMapFiles[5] = {"SymNodeMap", "LabelNodeMap", "IncNodeMap", "ClassNodeMap",
                                          "DefFuncNodeMap"};
constexpr const char* kStringMapFiles[4] = {"TypeMap", "NameMap", "AttrMap", "PathMap"};
constexpr const char* kTokenFile = "EntryToken";

std::string WithoutSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Prefix of the save folders beside the database folder; a save removes
// every folder with it, so what a crashed save left goes with the next one.
std::string StagingPrefix(const fs::path& target) { return "." + target.filename().string() + ".save-"; }

[[noreturn]] void FolderError(const std::string& folder) {
    ZpMessageBox("Failed MakeSureDirectoryPathExists : " + folder);
    ZP_SYM_RAISE(-2999);
}

uint64_t NewToken() {
    std::random_device rd;
    uint64_t t = 0;
    while (t == 0) t = (static_cast<uint64_t>(rd()) << 32) ^ rd();
    return t;
}

std::string PathCaseFile(const std::string& folder) { return folder + "FileNmOrgNmIdMap"; }

}  // namespace

ZpEntryShared& ZpEntrySharedState() {
    static ZpEntryShared s;
    return s;
}

void ZpNoteEntryNotLoaded(bool srcBuild) {
    ZpEntryShared& shared = ZpEntrySharedState();
    if (srcBuild) {
        shared.sourceRefused = true;
        shared.sourceLoadedToken = 0;
    } else if (!shared.sourceRefused) {
        // New ids beside a loaded source build live only in the shared
        // maps: the source build must be saved with them.
        shared.sourceStringsExtended = true;
    }
}

int& ZpEntrySaveFailAfterForTest() {
    static int n = 0;
    return n;
}

bool ZpMakeEntryStamp(const ZpFileStatus& status, ZpEntryStamp& out) {
    const time_t t = static_cast<time_t>(status.mtime);
    struct tm tm {};
    if (!localtime_r(&t, &tm)) return false;
    out.size = status.size;
    out.sec = tm.tm_sec;
    out.min = tm.tm_min;
    out.hour = tm.tm_hour;
    out.mday = tm.tm_mday;
    out.mon = tm.tm_mon;
    out.year = tm.tm_year;
    return true;
}

// ---- file helpers ----

namespace zpdb {

void CountFile() {
    const int limit = ZpEntrySaveFailAfterForTest();
    if (limit > 0 && g_filesWritten >= limit) throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
    ++g_filesWritten;
}

void WriteArchiveFile(const std::string& path, const platform::ArchiveWriter& w) {
    CountFile();
    if (!w.SaveTo(path)) throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadFileBytes(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        out.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < out.size()) {
            const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

void LoadError(const char* text, const std::string& path) {
    ZpSymLog("%s%s", text, path.c_str());
    ZP_SYM_RAISE(-2998);
}

void PutNode(platform::ArchiveWriter& w, const ZpSymNode& n) {
    w.U64(n.m_Id);
    w.U8(n.kind);
    w.U8(n.flags & 0x0F);
    for (int i = 0; i < 6; ++i) w.U8(0);
    w.U64(n.attrId);
    w.U64(n.address);
    w.U32(static_cast<uint32_t>(n.space));
    w.U32(0);
    w.U64(n.size);
    w.U64(n.nameId);
    w.U64(n.typeId);
}

ZpSymNode GetNode(platform::ArchiveReader& r) {
    ZpSymNode n;
    n.m_Id = r.U64();
    n.kind = r.U8();
    n.flags = r.U8() & 0x0F;
    r.Bytes(6);
    n.attrId = r.U64();
    n.address = r.U64();
    n.space = static_cast<int32_t>(r.U32());
    r.U32();
    n.size = r.U64();
    n.nameId = r.U64();
    n.typeId = r.U64();
    return n;
}

void SaveNodeMap(const std::string& path, const ZpNodeMap& map) {
    platform::ArchiveWriter w;
    w.WriteCount(map.size());
    for (const auto& [id, n] : map) {
        w.U64(id);
        PutNode(w, n);
    }
    WriteArchiveFile(path, w);
}

void SaveIdMap(const std::string& path, const std::map<uint64_t, uint64_t>& map) {
    platform::ArchiveWriter w;
    w.WriteCount(map.size());
    for (const auto& [k, v] : map) {
        w.U64(k);
        w.U64(v);
    }
    WriteArchiveFile(path, w);
}

void SaveNodeArray(const std::string& path, const ZpNodeList& list) {
    platform::ArchiveWriter w;
    w.WriteCount(static_cast<uint64_t>(list.GetSize()));
    for (const ZpSymNode& n : list) PutNode(w, n);
    WriteArchiveFile(path, w);
}

bool LoadNodeMap(const std::string& path, ZpNodeMap& out) {
    std::string bytes;
    if (!zpdb::ReadFileBytes(path, bytes)) return false;
    platform::ArchiveReader r(bytes);
    const uint64_t n = r.ReadCount(8 + kNodeRecordSize);
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t id = r.U64();
        out[id] = GetNode(r);
    }
    return true;
}

bool LoadIdMap(const std::string& path, std::map<uint64_t, uint64_t>& out) {
    std::string bytes;
    if (!zpdb::ReadFileBytes(path, bytes)) return false;
    platform::ArchiveReader r(bytes);
    const uint64_t n = r.ReadCount(16);
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t k = r.U64();
        out[k] = r.U64();
    }
    return true;
}

bool LoadNodeArray(const std::string& path, ZpNodeList& out) {
    std::string bytes;
    if (!zpdb::ReadFileBytes(path, bytes)) return false;
    platform::ArchiveReader r(bytes);
    const uint64_t n = r.ReadCount(kNodeRecordSize);
    ZpNodeList list;
    for (uint64_t i = 0; i < n; ++i) list.Add(GetNode(r));
    out = std::move(list);
    return true;
}

BoostOut::BoostOut(const std::string& path) : path_(path) {
    CountFile();
    out_.open(path, std::ios::binary | std::ios::trunc);
    if (!out_) throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
    ar_ = std::make_unique<boost::archive::binary_oarchive>(out_);
}

BoostOut::~BoostOut() noexcept(false) {
    if (!closed_ && std::uncaught_exceptions() == 0) Close();
}

void BoostOut::Text(const std::string& s) {
    Count(s.size());
    if (!s.empty()) ar_->save_binary(s.data(), s.size());
}

void BoostOut::Close() {
    closed_ = true;
    ar_.reset();
    out_.flush();
    out_.close();
    if (out_.fail()) throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
}

BoostIn::BoostIn(const std::string& path) {
    in_.open(path, std::ios::binary);
    if (in_) {
        in_.seekg(0, std::ios::end);
        size_ = static_cast<uint64_t>(in_.tellg());
        in_.seekg(0, std::ios::beg);
    }
    // The archive sizes its signature text by the length it reads before
    // comparing it: a damaged length would be allocated first.
    static constexpr char kSignature[] = "serialization::archive";
    constexpr size_t kLength = sizeof kSignature - 1;
    char head[8 + kLength];
    if (in_) {
        uint64_t length = 0;
        if (size_ < sizeof head || !in_.read(head, sizeof head) || (std::memcpy(&length, head, 8), length != kLength) ||
            std::memcmp(head + 8, kSignature, kLength) != 0)
            throw boost::archive::archive_exception(boost::archive::archive_exception::invalid_signature);
        in_.seekg(0, std::ios::beg);
    }
    // A stream that did not open makes the archive throw its stream error.
    ar_ = std::make_unique<boost::archive::binary_iarchive>(in_);
}

uint64_t BoostIn::Count(size_t minBytesEach) {
    const uint64_t n = Get<uint64_t>();
    if (minBytesEach == 0) minBytesEach = 1;
    if (n > size_ / minBytesEach) throw platform::ArchiveException(platform::ArchiveException::kBadCount);
    return n;
}

std::string BoostIn::Text() {
    const uint64_t n = Count(1);
    std::string s(n, '\0');
    if (n) ar_->load_binary(s.data(), n);
    return s;
}

void SaveNameBimap(const std::string& path, const ZpNameIdBimap& map) {
    BoostOut out(path);
    out.Count(map.size());
    for (const auto& rel : map) {
        out.Put(static_cast<uint64_t>(rel.left));
        out.Put(static_cast<int32_t>(rel.right));
        out.Put(static_cast<uint64_t>(rel.info));
    }
    out.Close();
}

void LoadNameBimap(const std::string& path, ZpNameIdBimap& out) {
    BoostIn in(path);
    const uint64_t n = in.Count(20);
    ZpNameIdBimap map;
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t left = in.Get<uint64_t>();
        const int32_t right = in.Get<int32_t>();
        const uint64_t info = in.Get<uint64_t>();
        map.insert(ZpNameIdBimap::value_type(left, right, info));
    }
    out.swap(map);
}

}  // namespace zpdb

// ---- the base's operations ----

std::string CZpObjModuleFormat::EntryFolder() const {
    std::string f = ZpUtf16ToUtf8(m_entryFolder);
    if (!f.empty() && f.back() != '/') f += '/';
    return f;
}

bool CZpObjModuleFormat::IsEntryDataChanged() const {
    return m_entryChanged || (m_srcBuild && ZpEntrySharedState().sourceStringsExtended);
}

void CZpObjModuleFormat::SetEntryDataChanged(bool on) {
    m_entryChanged = on;
    if (!on && m_srcBuild) ZpEntrySharedState().sourceStringsExtended = false;
}

bool CZpObjModuleFormat::IsEntryDataStale(const ZpFileStatus& object, const ZpFileStatus& other) const {
    auto differs = [](const ZpEntryStamp& a, const ZpEntryStamp& b) {
        return a.sec != b.sec || a.min != b.min || a.hour != b.hour || a.mday != b.mday || a.mon != b.mon ||
               a.year != b.year;
    };
    if (object.size != m_savedObjectEntry.size) return true;
    ZpEntryStamp now;
    // A time that cannot be converted cannot be shown to match.
    if (!ZpMakeEntryStamp(object, now) || differs(now, m_savedObjectEntry)) return true;
    if (other.size != 0) {
        if (other.size != m_savedOtherEntry.size) return true;
        if (!ZpMakeEntryStamp(other, now) || differs(now, m_savedOtherEntry)) return true;
    }
    return false;
}

std::string CZpObjModuleFormat::BeginEntrySave() {
    const std::string folder = EntryFolder();
    const fs::path target(WithoutSlash(folder));
    if (folder.empty() || !target.has_parent_path()) FolderError(folder);
    std::error_code ec;
    const fs::path parent = target.parent_path();
    fs::create_directories(parent, ec);
    if (!fs::is_directory(parent, ec)) FolderError(folder);
    if (fs::exists(target, ec) && !fs::is_directory(target, ec)) FolderError(folder);
    const std::string prefix = StagingPrefix(target);
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) fs::remove_all(it->path(), ec);
    }
    std::string tmpl = (parent / (prefix + "XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) FolderError(folder);
    m_entryStaging = tmpl + "/";
    g_filesWritten = 0;
    return m_entryStaging;
}

void CZpObjModuleFormat::CommitEntrySave() {
    const std::string staging = WithoutSlash(m_entryStaging);
    const std::string target = WithoutSlash(EntryFolder());
    std::error_code ec;
    if (fs::exists(target, ec)) {
        if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
            // No exchange on this file system: move the old folder aside first.
            const std::string aside = staging + ".old";
            if (::rename(target.c_str(), aside.c_str()) != 0) FolderError(EntryFolder());
            if (::rename(staging.c_str(), target.c_str()) != 0) {
                ::rename(aside.c_str(), target.c_str());
                FolderError(EntryFolder());
            }
            fs::remove_all(aside, ec);
        } else {
            fs::remove_all(staging, ec);  // now the old database
        }
    } else if (::rename(staging.c_str(), target.c_str()) != 0) {
        FolderError(EntryFolder());
    }
    m_entryStaging.clear();
    if (m_srcBuild) ZpEntrySharedState().sourceCurrentToken = g_pendingToken;
}

void CZpObjModuleFormat::AbortEntrySave() noexcept {
    if (m_entryStaging.empty()) return;
    std::error_code ec;
    fs::remove_all(WithoutSlash(m_entryStaging), ec);
    m_entryStaging.clear();
}

void CZpObjModuleFormat::SaveBaseEntryFiles(const std::string& folder) {
    if (m_srcBuild) {
        CZpStrIdMap* maps[4] = {m_typeMap, m_nameMap, m_attrMap, m_pathMap};
        for (int i = 0; i < 4; ++i) {
            zpdb::CountFile();
            if (!maps[i]) ZP_SYM_RAISE(-2985);
            maps[i]->SaveZpStr(folder + kStringMapFiles[i], true);
        }
    }
    for (int i = 0; i < 5; ++i) {
        static const ZpNodeMap kEmpty;
        zpdb::SaveNodeMap(folder + kNodeMapFiles[i], m_nodeMaps[i] ? *m_nodeMaps[i] : kEmpty);
    }
    zpdb::SaveIdMap(folder + "SrcParentIDMap", m_srcParent);
    zpdb::SaveIdMap(folder + "ClassParentIDMap", m_classParent);
    if (m_srcBuild) zpdb::SaveIdMap(PathCaseFile(folder), ZpPathCaseMap());
    for (int i = 0; i < ZL_COUNT; ++i) zpdb::SaveNodeArray(folder + "NodeAry" + std::to_string(i), m_lists[i]);
    zpdb::SaveNodeArray(folder + "SectionNodeAry", m_sections);
    zpdb::SaveNodeArray(folder + "VLabelNotDuplicateVarAry", m_variableLabels);
    zpdb::SaveNameBimap(folder + "NotUniqueFuncNameIdMap", m_notUniqueFuncNames);
    zpdb::SaveNameBimap(folder + "NotUniqueVarNameIdMap", m_notUniqueVarNames);
    // The source build's save renews the token; the comparison build keeps
    // the one of the source database its ids were made against.
    platform::ArchiveWriter w;
    if (m_srcBuild) g_pendingToken = NewToken();
    w.U64(m_srcBuild ? g_pendingToken : ZpEntrySharedState().sourceCurrentToken);
    zpdb::WriteArchiveFile(folder + kTokenFile, w);
}

void CZpObjModuleFormat::SaveEntryData() {
    const std::string folder = BeginEntrySave();
    try {
        SaveBaseEntryFiles(folder);
        CommitEntrySave();
    } catch (...) {
        AbortEntrySave();
        throw;
    }
    ++m_saveCount;
}

void CZpObjModuleFormat::ReadBaseEntryFiles(const std::string& folder, ZpBaseEntryData& out) {
    out.withStrings = m_srcBuild;
    if (m_srcBuild) {
        CZpStrIdMap* maps[4] = {m_typeMap, m_nameMap, m_attrMap, m_pathMap};
        for (int i = 0; i < 4; ++i) {
            const std::string file = folder + kStringMapFiles[i];
            if (!maps[i] || !zpdb::Exists(CZpStrIdMap::IdArrayFileName(file)) ||
                !zpdb::Exists(CZpStrIdMap::PrefixMapFileName(file)))
                ZP_SYM_RAISE(-2984);
            // Into a new map first: the shared one is replaced only once
            // every file has been read.
            CZpStrIdMap probe(maps[i]->baseId());
            probe.RestoreZpStr(file, true);
        }
        if (!zpdb::LoadIdMap(PathCaseFile(folder), out.pathCase)) zpdb::LoadError(kBaseLoadError, PathCaseFile(folder));
    }
    for (int i = 0; i < 5; ++i)
        if (!zpdb::LoadNodeMap(folder + kNodeMapFiles[i], out.nodeMaps[i]))
            zpdb::LoadError(kBaseLoadError, folder + kNodeMapFiles[i]);
    auto idMap = [&](const char* name, std::map<uint64_t, uint64_t>& m) {
        if (!zpdb::LoadIdMap(folder + name, m)) zpdb::LoadError(kBaseLoadError, folder + name);
    };
    idMap("SrcParentIDMap", out.srcParent);
    idMap("ClassParentIDMap", out.classParent);
    auto array = [&](const std::string& name, ZpNodeList& list) {
        if (!zpdb::LoadNodeArray(folder + name, list)) zpdb::LoadError(kBaseLoadError, folder + name);
    };
    for (int i = 0; i < ZL_COUNT; ++i) array("NodeAry" + std::to_string(i), out.lists[i]);
    array("SectionNodeAry", out.sections);
    array("VLabelNotDuplicateVarAry", out.variableLabels);
    for (auto [name, map] : {std::pair{"NotUniqueFuncNameIdMap", &out.notUniqueFuncNames},
                             std::pair{"NotUniqueVarNameIdMap", &out.notUniqueVarNames}}) {
        const std::string file = folder + name;
        try {
            zpdb::LoadNameBimap(file, *map);
        } catch (const boost::archive::archive_exception&) {
            zpdb::LoadError(kBaseLoadError, file);
        } catch (const platform::ArchiveException&) {
            zpdb::LoadError(kBaseLoadError, file);
        }
    }
}

void CZpObjModuleFormat::InstallBaseEntryStrings(ZpBaseEntryData& in) {
    if (!in.withStrings) return;
    const std::string folder = EntryFolder();
    CZpStrIdMap* maps[4] = {m_typeMap, m_nameMap, m_attrMap, m_pathMap};
    for (int i = 0; i < 4; ++i) maps[i]->RestoreZpStr(folder + kStringMapFiles[i], true);
    ZpPathCaseMap() = std::move(in.pathCase);
}

void CZpObjModuleFormat::InstallBaseEntryData(ZpBaseEntryData& in) {
    for (int i = 0; i < 5; ++i) {
        if (!m_nodeMaps[i]) m_nodeMaps[i] = std::make_unique<ZpNodeMap>();
        for (auto& [id, n] : in.nodeMaps[i]) (*m_nodeMaps[i])[id] = n;
    }
    for (auto& [k, v] : in.srcParent) m_srcParent[k] = v;
    for (auto& [k, v] : in.classParent) m_classParent[k] = v;
    for (int i = 0; i < ZL_COUNT; ++i) m_lists[i] = std::move(in.lists[i]);
    m_sections = std::move(in.sections);
    m_variableLabels = std::move(in.variableLabels);
    m_notUniqueFuncNames.swap(in.notUniqueFuncNames);
    m_notUniqueVarNames.swap(in.notUniqueVarNames);
    if (GetProgramKind() == 7) {
        for (const ZpSymNode& n : m_lists[ZL_FNC_UNIQUE]) {
            const char* name = m_nameMap ? m_nameMap->IdToStr(n.nameId) : nullptr;
            if (name && std::strncmp(name, ".cocofun", 8) == 0) ZpCocofunNameSet().insert(n.nameId);
        }
        MakeSameAdrGroupNodes(m_lists[ZL_FNC_UNIQUE], false);
        MakeSameAdrGroupNodes(m_narrowedLists[ZL_FNC_UNIQUE], true);
    }
}

void CZpObjModuleFormat::LoadEntryData() {
    ZpBaseEntryData data;
    ReadBaseEntryFiles(EntryFolder(), data);
    InstallBaseEntryStrings(data);
    InstallBaseEntryData(data);
}

// The token a database folder holds; 0 when it has none.
uint64_t ZpReadEntryToken(const std::string& folder) {
    std::string bytes;
    if (!zpdb::ReadFileBytes(folder + kTokenFile, bytes) || bytes.size() != 8) return 0;
    platform::ArchiveReader r(bytes);
    return r.U64();
}
