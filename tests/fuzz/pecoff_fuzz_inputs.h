// Inputs of the PE reader's fuzz targets, shared with the replay test:
// an assembly with its portable PDB, and one file of a saved database.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pecoff.h"
#include "zp_error.h"
#include "zp_str_id_map.h"
#include "zp_utf.h"

namespace pecoff_fuzz {

namespace fs = std::filesystem;

struct Maps {
    CZpStrIdMap types{kZpTypeIdBase}, names{kZpNameIdBase}, attrs{kZpAttrIdBase}, paths{kZpPathIdBase};
};

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A private folder, removed at the end.
struct Folder {
    std::string path;
    Folder() {
        char tmpl[] = "/tmp/pecoff_fuzzXXXXXX";
        if (mkdtemp(tmpl)) path = tmpl;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

inline std::unique_ptr<CZpPecoff> Open(Maps& m, const std::string& object, const std::string& parent) {
    try {
        auto r = std::make_unique<CZpPecoff>(ZpUtf8ToUtf16(object));
        if (PeOpenStatus != 0 || !r->Cli() || !r->Cli()->Ok()) return nullptr;
        r->SetStrIdMaps(&m.types, &m.names, &m.attrs, &m.paths);
        ZpFileStatus st;
        ZpGetFileStatus(object, st);
        r->SetEntryStamps(st, ZpFileStatus{});
        r->MakeEntryDataDir(ZpUtf8ToUtf16(parent), ZpUtf8ToUtf16(object));
        return r;
    } catch (const ZEPSymLibException&) {
        return nullptr;
    }
}

template <class F>
void Quiet(std::ostream& o, F&& f) {
    try {
        f();
    } catch (const ZEPSymLibException& e) {
        o << "ERR " << ZpErrorCode(e) << '\n';
    }
}

// The source, line, declaration and listing answers of an analysed reader.
inline std::string Answers(CZpPecoff& r, Maps& m) {
    std::ostringstream o;
    ZpNodeList *sources = nullptr, *functions = nullptr;
    r.GetDSources(sources, true);
    r.GetNFunctions(functions, true);
    for (const ZpSymNode& s : *sources) {
        const char* name = m.paths.IdToStr(s.nameId);
        o << "src " << (name ? name : "(null)") << '\n';
        Quiet(o, [&] {
            ZpArray<ZpLineInf>* lines = nullptr;
            r.GetDLinesOfSource(s.m_Id, lines);
            if (lines)
                for (const ZpLineInf& l : *lines) o << std::hex << l.address << std::dec << ' ' << l.line << '\n';
        });
        ZpRangeInf range{};
        unsigned first = 0, last = 0;
        o << r.GetDSrcInfo(name, range, first, last) << ' ' << first << ' ' << last << '\n';
        uint64_t address = 0;
        o << r.GetDAddress(name, static_cast<int32_t>(first), address, 0) << ' ' << std::hex << address << std::dec << '\n';
    }
    for (const ZpSymNode& f : *functions) {
        o << "fn " << std::hex << f.m_Id << std::dec << '\n';
        Quiet(o, [&] {
            Zp_Decl d;
            r.GetDDECL(f.m_Id, d);
            o << d.line << ' ' << d.column << '\n';
        });
        for (uint64_t a = f.address; f.address && a < f.address + f.size && a < f.address + 64; ++a) {
            const char* path = nullptr;
            uint64_t pathId = 0;
            int32_t line = 0;
            o << r.GetDLine(Zp_Addr{a, 0}, path, pathId, line, 0) << ' ' << line << ' ';
            ZpSymNode n;
            o << r.GetNSymbolNode(a, n, 0) << '\n';
        }
        Quiet(o, [&] { o << r.DisAssembleForFunc(f).GetSize() << '\n'; });
        Quiet(o, [&] {
            ZpNodeList* callees = nullptr;
            r.GetCFunctionsToCall(f.m_Id, callees);
            o << callees->GetSize() << '\n';
        });
    }
    return o.str();
}

// Input: a 32-bit little-endian length n, an assembly of n bytes, then its
// portable PDB (placed beside it).
inline void RunPeWithPdb(const uint8_t* data, size_t size) {
    if (size < 4) return;
    const size_t n = data[0] | data[1] << 8 | data[2] << 16 | static_cast<size_t>(data[3]) << 24;
    if (n > size - 4) return;
    Folder dir;
    if (dir.path.empty()) return;
    const std::string object = dir.path + "/a.exe";
    WriteFile(object, data + 4, n);
    WriteFile(dir.path + "/a.pdb", data + 4 + n, size - 4 - n);
    PeOpenStatus = 0;
    Maps m;
    auto r = Open(m, object, dir.path);
    if (!r) return;
    try {
        r->StartAnalysis(false);
    } catch (const ZEPSymLibException&) {
        return;
    }
    Answers(*r, m);
}

// One saved database of a fixture, and the answers of its fresh analysis.
struct SavedDatabase {
    Folder dir;
    std::string object, saved, fresh;
    std::vector<std::string> files;  // relative paths, sorted
    explicit SavedDatabase(const std::string& fixture, const std::string& pdb) {
        object = dir.path + "/a.exe";
        fs::copy_file(fixture, object);
        if (!pdb.empty()) fs::copy_file(pdb, dir.path + "/a.pdb");
        Maps m;
        auto r = Open(m, object, dir.path);
        if (!r) return;
        r->StartAnalysis(false);
        r->SaveEntryData();
        fresh = Answers(*r, m);
        saved = dir.path + "/saved";
        fs::rename(r->EntryFolder(), saved);
        for (const auto& e : fs::recursive_directory_iterator(saved))
            if (e.is_regular_file()) files.push_back(fs::relative(e.path(), saved).string());
        std::sort(files.begin(), files.end());
    }
    std::string DatabaseFolder() const { return dir.path + "/a.exe.zp.src"; }
};

// Input: one byte choosing a file of the saved database, then its new
// contents. A load the reader refuses must give the fresh answers.
// Returns false when it does not.
inline bool RunMutatedDatabase(const SavedDatabase& db, const uint8_t* data, size_t size) {
    if (size < 1 || db.files.empty()) return true;
    std::error_code ec;
    fs::remove_all(db.DatabaseFolder(), ec);
    fs::copy(db.saved, db.DatabaseFolder(), fs::copy_options::recursive, ec);
    WriteFile(db.DatabaseFolder() + "/" + db.files[data[0] % db.files.size()], data + 1, size - 1);
    Maps m;
    auto r = Open(m, db.object, db.dir.path);
    if (!r) return false;
    r->StartAnalysis(true);
    const bool refused = r->IsEntryDataChanged();
    return !refused || Answers(*r, m) == db.fresh;
}

}  // namespace pecoff_fuzz
