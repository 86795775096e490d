// The PE reader's symbol database: file names and bytes, the round trip of
// every answer (also for the second build), stale and damaged folders, and
// saves that fail.
#include "cil/cli_image.h"
#include "pecoff.h"
#include "support/temp_dir.h"
#include "zp_error.h"
#include "zp_omf_database.h"
#include "zp_utf.h"

#include "logging/log.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const std::string kCs = std::string(QUARRIN_FIXTURES) + "/cs/";

struct Maps {
    CZpStrIdMap types{1ull << 60}, names{1ull << 61}, attrs{1ull << 62}, paths{1ull << 63};
};

struct CacheLogCapture : TestLog {
    CacheLogCapture() : TestLog(0) {}
};

// A fixture (and its PDB) copied into a project folder of its own.
struct Project {
    TempDir dir;
    std::string object;
    Project(const std::string& fixture, const char* pdb = nullptr) {
        object = dir / fs::path(fixture).filename().string();
        fs::copy_file(kCs + fixture, object);
        if (pdb) fs::copy_file(kCs + pdb, dir / fs::path(pdb).filename().string());
    }
    std::string Folder(bool src = true) const {
        return dir.path + "/" + fs::path(object).filename().string() + (src ? ".zp.src/" : ".zp.des/");
    }
};

// Set up as the program object's opening does.
std::unique_ptr<CZpPecoff> CacheOpen(Maps& m, const std::string& object, const std::string& parent, bool src = true) {
    DispFlags = 0;
    auto r = std::make_unique<CZpPecoff>(ZpUtf8ToUtf16(object));
    r->SetStrIdMaps(&m.types, &m.names, &m.attrs, &m.paths);
    r->SetSrcBuild(src);
    ZpFileStatus st;
    ZpGetFileStatus(object, st);
    r->SetEntryStamps(st, ZpFileStatus{});
    r->MakeEntryDataDir(ZpUtf8ToUtf16(parent), ZpUtf8ToUtf16(object));
    r->PreAnalysis();
    return r;
}

std::string Text(CZpStrIdMap& m, uint64_t id) {
    const char* t = id ? m.IdToStr(id) : nullptr;
    return t ? t : "";
}

void Node(std::ostream& o, Maps& m, const ZpSymNode& n) {
    o << std::hex << n.m_Id << ' ' << int(n.kind) << ' ' << int(n.flags) << ' ' << n.address << ' ' << n.size
      << std::dec << " '" << Text(n.kind == 3 ? m.paths : m.names, n.nameId) << "' '" << Text(m.types, n.typeId)
      << "' '" << Text(m.attrs, n.attrId) << "'\n";
}

void List(std::ostream& o, Maps& m, const char* title, const ZpNodeList* l) {
    o << "== " << title << '\n';
    if (l)
        for (const ZpSymNode& n : *l) Node(o, m, n);
}

template <class F>
void CacheGuard(std::ostream& o, F&& f) {
    try {
        f();
    } catch (const ZEPSymLibException& e) {
        o << "ERR " << ZpErrorCode(e) << '\n';
    }
}

// Every answer a loaded database must give as the analysis did, under each
// of the eight display-flag words.
std::string CacheDump(CZpPecoff& r, Maps& m) {
    std::ostringstream o;
    for (const auto& [id, n] : *r.m_nodeMaps[0]) {
        Node(o, m, n);
        CacheGuard(o, [&] {
            std::vector<Zp_Decl> decls;
            r.GetDDECLs(id, decls);
            for (const Zp_Decl& d : decls) o << "  decl '" << Text(m.paths, d.fileId) << "' " << d.line << ' ' << d.column << '\n';
        });
    }
    for (const auto& [k, v] : r.m_classParent) o << "parent " << std::hex << k << ' ' << v << std::dec << '\n';
    for (int flags = 0; flags < 8; ++flags) {
        o << "=== flags " << flags << '\n';
        r.SetDispFlags(&flags);
        r.RemakeNodeArrays();
        ZpNodeList *functions = nullptr, *variables = nullptr, *sources = nullptr, *classes = nullptr,
                   *events = nullptr, *incs = nullptr;
        r.GetNFunctions(functions, true);
        r.GetNVariables(variables, true);
        r.GetDSources(sources, true);
        r.GetDClasses(classes, true);
        r.GetNEvents(events, true);
        r.GetDIncfiles(incs, true);
        List(o, m, "functions", functions);
        List(o, m, "variables", variables);
        List(o, m, "sources", sources);
        List(o, m, "classes", classes);
        List(o, m, "events", events);
        List(o, m, "incs", incs);
        for (const ZpSymNode& f : *functions) {
            o << "fn " << std::hex << f.m_Id << std::dec << '\n';
            ZpNodeList* l = nullptr;
            CacheGuard(o, [&] { r.GetCFunctionsToCall(f.m_Id, l); List(o, m, "callees", l); });
            CacheGuard(o, [&] { r.GetCFunctionsBeCalled(f.m_Id, l); List(o, m, "callers", l); });
            CacheGuard(o, [&] { r.GetCVariablesBeUsedInFunction(f.m_Id, l); List(o, m, "uses", l); });
            CacheGuard(o, [&] { r.GetCNodesRelatedToFunctions(f.m_Id, l); List(o, m, "related", l); });
            CacheGuard(o, [&] {
                for (const Zp_Dasm& d : r.DisAssembleForFunc(f))
                    o << std::hex << d.addr.address << std::dec << ' ' << d.codeText << ' ' << d.asmText << '\n';
            });
            CacheGuard(o, [&] {
                ZpArray<ZpRangeInf>* ranges = nullptr;
                r.GetIRangesOfFunction(f.m_Id, ranges);
                if (ranges)
                    for (const ZpRangeInf& x : *ranges) o << "range " << std::hex << x.low << ' ' << x.high << std::dec << '\n';
            });
            CacheGuard(o, [&] {
                std::vector<uint64_t> types;
                r.GetDParamtersTypesOfFunction(f.m_Id, types);
                for (uint64_t t : types) o << "ptype '" << Text(m.types, t) << "'\n";
            });
            if (f.address) {
                const char* path = nullptr;
                uint64_t pathId = 0;
                int32_t line = 0;
                o << "line " << r.GetDLine(Zp_Addr{f.address, 0}, path, pathId, line, 0) << ' ' << (path ? path : "-")
                  << ' ' << line << '\n';
            }
        }
        for (const ZpSymNode& v : *variables) {
            ZpNodeList* l = nullptr;
            CacheGuard(o, [&] { r.GetCFunctionsUsesTheVariable(v.m_Id, l); List(o, m, "users", l); });
            CacheGuard(o, [&] { r.GetDVariableMembers(v.m_Id, l, true); List(o, m, "varMembers", l); });
        }
        for (const ZpSymNode& c : *classes) {
            ZpNodeList* l = nullptr;
            CacheGuard(o, [&] { r.GetDMembers(c.m_Id, l); List(o, m, "members", l); });
            CacheGuard(o, [&] { r.GetDBaseClasses(c.m_Id, l); List(o, m, "bases", l); });
        }
        ZpArray<Zp_ClassRelation>* relations = nullptr;
        r.GetDClassRelationInf(relations, true);
        if (relations)
            for (const Zp_ClassRelation& x : *relations) o << "rel " << std::hex << x.classId << ' ' << x.baseClassId << std::dec << '\n';
        for (const ZpSymNode& s : *sources) {
            ZpNodeList* l = nullptr;
            CacheGuard(o, [&] { r.GetDSymbolsInSource(s.m_Id, l); List(o, m, "inSource", l); });
            CacheGuard(o, [&] {
                ZpArray<ZpLineInf>* lines = nullptr;
                r.GetDLinesOfSource(s.m_Id, lines);
                if (lines)
                    for (const ZpLineInf& x : *lines) o << "ln " << std::hex << x.address << std::dec << ' ' << x.line << '\n';
            });
            const char* name = m.paths.IdToStr(s.nameId);
            ZpRangeInf range{};
            unsigned first = 0, last = 0;
            o << "srcinfo " << r.GetDSrcInfo(name, range, first, last) << ' ' << first << ' ' << last << '\n';
        }
        for (const ZpSymNode& e : *events) {
            ZpNodeList* l = nullptr;
            CacheGuard(o, [&] { r.GetNEventInstances(e.m_Id, l, true); List(o, m, "instances", l); });
            CacheGuard(o, [&] { r.GetNEventHandlers(e.m_Id, l, true); List(o, m, "handlers", l); });
            CacheGuard(o, [&] { r.GetNCallerForEvent(e.m_Id, l, true); List(o, m, "eventCallers", l); });
        }
        ZpArray<Zp_CallInf>* calls = nullptr;
        r.GetNCallInf(calls, true);
        if (calls)
            for (const Zp_CallInf& c : *calls)
                o << "call " << std::hex << c.kind << ' ' << c.from.address << ' ' << c.fromNode << ' ' << c.to.address
                  << ' ' << c.toNode << std::dec << '\n';
    }
    int zero = 0;
    r.SetDispFlags(&zero);
    r.RemakeNodeArrays();
    return o.str();
}

struct Opened {
    Maps maps;
    std::unique_ptr<CZpPecoff> r;
    std::string dump;
    bool loaded = false, fresh = false, dirty = false;
    CacheLogCapture log;
    Opened(const Project& p, bool useDatabase, bool save = false) {
        r = CacheOpen(maps, p.object, p.dir.path);
        r->StartAnalysis(useDatabase);
        if (save) r->SaveEntryData();
        loaded = log.Has("[SymEntry] CZpPecoff::LoadEntryData End");
        fresh = log.Has("[SYM] MakeClassListInf");
        dirty = r->IsEntryDataChanged();
        dump = CacheDump(*r, maps);
    }
};

std::string AnalyseAndSave(const Project& p) { return Opened(p, false, true).dump; }

int CacheCodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ZEPSymLibException& e) {
        return ZpErrorCode(e);
    }
    return 0;
}

}  // namespace

TEST(PecoffCache, LoadedDatabaseAnswersAsTheAnalysis) {
    struct Case {
        const char* fixture;
        const char* pdb;
    } cases[] = {{"pdb/App.exe", "pdb/App.pdb"}, {"mcs/App.exe", nullptr}, {"pdb/Lib.dll", "pdb/Lib.pdb"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Project p(c.fixture, c.pdb);
        const std::string fresh = AnalyseAndSave(p);
        Opened again(p, true);
        EXPECT_TRUE(again.loaded);
        EXPECT_FALSE(again.fresh);
        EXPECT_FALSE(again.dirty);
        EXPECT_TRUE(again.dump == fresh) << "the dumps differ";
        ZpProgamInf info;
        again.r->GetNProgramInf(info);
        EXPECT_EQ(info.FORMAT, "PE/COFF");
        EXPECT_FALSE(info.DebugInf);
        // A source made after the load does not take a saved token.
        ZpSymNode made = again.r->Cli()->MakeNewSourceNode("/elsewhere/new.cs");
        for (const auto& e : again.r->Cli()->CliTokenSrcFlNameMap.left)
            if (e.second != "/elsewhere/new.cs") EXPECT_NE(e.first, made.m_Id);
    }
}

TEST(PecoffCache, SecondBuildLoadsBesideTheFirst) {
    Project p("App.exe");
    const std::string v2 = p.dir / "App_v2.exe";
    fs::copy_file(kCs + "App_v2.exe", v2);
    auto both = [&](bool useDatabase, bool save) {
        Maps maps;
        auto src = CacheOpen(maps, p.object, p.dir.path, true);
        src->StartAnalysis(useDatabase);
        auto des = CacheOpen(maps, v2, p.dir.path, false);
        CacheLogCapture log;
        des->StartAnalysis(useDatabase);
        const bool loaded = log.Has("[SymEntry] CZpPecoff::LoadEntryData End");
        if (save) {
            src->SaveEntryData();
            des->SaveEntryData();
        }
        return std::make_tuple(CacheDump(*src, maps), CacheDump(*des, maps), loaded);
    };
    auto [freshSrc, freshDes, freshLoaded] = both(false, true);
    EXPECT_FALSE(freshLoaded);
    EXPECT_TRUE(fs::is_directory(p.dir / "App_v2.exe.zp.des"));
    auto [src, des, loaded] = both(true, false);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(src == freshSrc);
    EXPECT_TRUE(des == freshDes);
}

TEST(PecoffCache, FilesAndTheirBytes) {
    Project p("mcs/App.exe");
    {
        Opened run(p, false);
        CZpPecoff& r = *run.r;
        ASSERT_TRUE(r.cMethodIdParamAryMap.count(0x0600002a));
        ASSERT_TRUE(r.cDeclMap.empty()) << "no PDB, no declarations";
        r.SaveEntryData();
        const std::string f = p.Folder();
        // An empty framework map is its count alone; no key, no subfolder.
        EXPECT_EQ(ReadAll(f + "cDeclMap/cDeclMap"), std::string("\0\0", 2));
        EXPECT_EQ(std::distance(fs::directory_iterator(f + "cDeclMap"), fs::directory_iterator{}), 1);
        const std::string params = ReadAll(f + "cMethodIdParamAryMap/42/Fnc_600002a_cParams");
        ASSERT_GE(params.size(), 2u);
        EXPECT_EQ(static_cast<uint8_t>(params[0]) | static_cast<uint8_t>(params[1]) << 8,
                  r.cMethodIdParamAryMap.at(0x0600002a).size());
        EXPECT_EQ(params.size(), 2 + 64 * r.cMethodIdParamAryMap.at(0x0600002a).size());
        // Every stored value of the key map is zero.
        const std::string keys = ReadAll(f + "cMethodIdParamAryMap/FncInfMap");
        ASSERT_EQ(keys.size(), 2 + 16 * r.cMethodIdParamAryMap.size());
        for (size_t at = 2; at < keys.size(); at += 16) EXPECT_EQ(keys.substr(at + 8, 8), std::string(8, '\0'));
        EXPECT_TRUE(zpdb::Exists(f + "Pecoff"));
        EXPECT_TRUE(zpdb::Exists(f + "CliTokenSrcFlNameMap/SrcInf"));
    }
    // Keys whose low bytes agree share a folder; a declaration keeps its column.
    Opened run(p, false);
    run.r->cDeclMap = {{0x100, {{7, 11, 3}}}, {0x200, {{7, 12, 4}}}, {0x1FF, {{7, 13, 5}}}};
    run.r->SaveEntryData();
    const std::string d = p.Folder() + "cDeclMap/";
    for (const char* file : {"0/Decl_100", "0/Decl_200", "255/Decl_1ff"}) EXPECT_TRUE(zpdb::Exists(d + file)) << file;
    EXPECT_EQ(ReadAll(d + "255/Decl_1ff"), std::string("\x01\x00\x07\0\0\0\0\0\0\0\x0d\0\0\0\x05\0\0\0", 18));
    Opened again(p, true);
    ASSERT_TRUE(again.loaded);
    EXPECT_EQ(again.r->cDeclMap.at(0x1FF)[0].column, 5);
}

TEST(PecoffCache, DamagedOrStaleFoldersAreAnalysedAfresh) {
    struct Case {
        const char* what;
        std::function<void(const Project& p)> damage;
    } cases[] = {
        {"CliCallinfAry deleted", [](const Project& p) { fs::remove(p.Folder() + "CliCallinfAry"); }},
        {"one Fnc_ file deleted",
         [](const Project& p) { fs::remove(p.Folder() + "cMethodIdParamAryMap/42/Fnc_600002a_cParams"); }},
        {"cDeclMap cut",
         [](const Project& p) {
             const std::string f = p.Folder() + "cDeclMap/cDeclMap";
             fs::resize_file(f, fs::file_size(f) / 2);
         }},
        {"SrcInf flipped",
         [](const Project& p) {
             const std::string f = p.Folder() + "CliTokenSrcFlNameMap/SrcInf";
             std::string b = ReadAll(f);
             for (size_t i = 0; i < b.size(); i += 3) b[i] = static_cast<char>(~b[i]);
             WriteAll(f, b);
         }},
        {"CliMaxNameSpaceRefId missing", [](const Project& p) { fs::remove(p.Folder() + "CliMaxNameSpaceRefId"); }},
        {"a count beyond the bytes",
         [](const Project& p) {
             const std::string f = p.Folder() + "CliTokenZpSymNodeMap";
             std::string b = ReadAll(f);
             b[0] = b[1] = '\xFF';
             b.insert(2, std::string("\xFF\xFF\xFF\x7F", 4));
             WriteAll(f, b);
         }},
        {"a foreign Boost version",
         [](const Project& p) {
             // The library version follows the archive's signature text.
             const std::string f = p.Folder() + "SrcParentIDsMap/SrcParentIDsMap";
             std::string b = ReadAll(f);
             const size_t at = b.find("serialization::archive");
             ASSERT_NE(at, std::string::npos);
             b[at + 22] = b[at + 23] = '\x7F';
             WriteAll(f, b);
         }},
        {"stamp file missing", [](const Project& p) { fs::remove(p.Folder() + "Pecoff"); }},
        {"object rebuilt",
         [](const Project& p) {
             struct utimbuf t {1000000000, 1000000000};
             utime(p.object.c_str(), &t);
         }},
        {"PDB rebuilt",
         [](const Project& p) {
             struct utimbuf t {1000000000, 1000000000};
             utime((p.dir / "App.pdb").c_str(), &t);
         }},
        {"PDB removed", [](const Project& p) { fs::remove(p.dir / "App.pdb"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p("pdb/App.exe", "pdb/App.pdb");
        AnalyseAndSave(p);
        c.damage(p);
        const std::string fresh = Opened(p, false).dump;
        Opened again(p, true);
        EXPECT_FALSE(again.loaded);
        EXPECT_TRUE(again.fresh);
        EXPECT_TRUE(again.dirty);
        EXPECT_TRUE(again.log.Has("saved database")) << "a log line says why";
        EXPECT_TRUE(again.dump == fresh) << "the dumps differ";
    }
}

TEST(PecoffCache, FailedSaveKeepsTheOldDatabaseAndTheDirtyFlag) {
    Project p("pdb/App.exe", "pdb/App.pdb");
    const std::string fresh = AnalyseAndSave(p);
    {
        Opened run(p, false);
        ZpEntrySaveFailAfterForTest() = 30;
        EXPECT_EQ(CacheCodeOf([&] { run.r->SaveEntryData(); }), -2999);
        ZpEntrySaveFailAfterForTest() = 0;
        EXPECT_TRUE(run.r->IsEntryDataChanged());
        for (const auto& e : fs::directory_iterator(p.dir.path))
            EXPECT_NE(e.path().filename().string()[0], '.') << "no save folder left: " << e.path();
    }
    Opened again(p, true);
    EXPECT_TRUE(again.loaded);
    EXPECT_TRUE(again.dump == fresh) << "the dumps differ";

    // A database folder that cannot be made.
    Maps maps;
    WriteAll(p.dir / "file", "x");
    auto r = CacheOpen(maps, p.object, p.dir / "file");
    r->StartAnalysis(false);
    EXPECT_EQ(CacheCodeOf([&] { r->SaveEntryData(); }), -2999);
    EXPECT_TRUE(r->IsEntryDataChanged());
}
