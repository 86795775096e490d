// The symbol database: folder names, byte forms, the round trip of every
// fixture, staleness, the atomic save, damaged databases and two builds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>

#include "symbol_database_support.h"
#include "zp_error.h"
#include "zp_message_box.h"

namespace fs = std::filesystem;

namespace {

// Installs itself as the message handler while its members are initialised and puts the earlier
// handler back on destruction, so nested logs have to end in reverse order. texts is declared
// before previous, hence the list exists by the time a message can arrive. Questions are answered
// Ok and leave no trace in texts.
struct MessageLog : ZpMessageHandler {
    std::vector<std::string> texts;
    ZpMessageHandler* previous = SetZpMessageHandler(this);
    ~MessageLog() override { SetZpMessageHandler(previous); }
    void Message(const std::string& text) override { texts.push_back(text); }
    ZpMsgAnswer Ask(const std::string&, int) override { return ZpMsgAnswer::Ok; }
};

// A fixture copied into a project folder so that its stamps can be changed.
struct Project {
    TempDir dir;
    std::string object;
    explicit Project(const std::string& fixture, const std::string& name = "app.elf") {
        object = dir / name;
        fs::copy_file(Fixture(fixture), object);
    }
    // Built from the object's file name alone: app.elf gives <dir>/app.elf.zp.src/ for the source
    // build and <dir>/app.elf.zp.des/ for the other. The trailing slash lets callers append a
    // database file name directly.
    std::string Folder(bool src = true) const {
        return dir.path + "/" + fs::path(object).filename().string() + (src ? ".zp.src/" : ".zp.des/");
    }
};

// Fresh analysis, save, and the dump of that run (and of its narrowings,
// taken after the save).
std::string AnalyseAndSave(const Project& p, bool src = true, std::string* narrowing = nullptr) {
    NewProcess();
    DbMaps maps;
    DbBuild b(maps, p.object, p.dir.path, src);
    // false means that a saved database is not consulted, so this analysis is fresh even when the
    // folder already holds one. The result has to count as changed before the save.
    b->StartAnalysis(false);
    EXPECT_TRUE(b->IsEntryDataChanged());
    b->SaveEntryData();
    std::string dump = Dump(*b.r, maps);
    if (narrowing) *narrowing = DumpNarrowing(*b.r, maps);
    return dump;
}

// Opens a project again with the saved database allowed and records what happened. maps is
// declared before b because the build uses the maps: members are destroyed in reverse order, so
// the build goes first.
struct Reopened {
    DbMaps maps;
    std::unique_ptr<DbBuild> b;
    std::string dump, narrowing;
    bool loaded = false;
    bool fresh = false;
    bool dirty = false;
    std::vector<std::string> log;
    Reopened(const Project& p, bool newProcess = true) {
        if (newProcess) NewProcess();
        LogCapture cap;
        b = std::make_unique<DbBuild>(maps, p.object, p.dir.path, true);
        (*b)->StartAnalysis(true);
        // The order matters: the dump is taken before anything else touches the build, and the
        // narrowings come last, after the log lines have been copied, so that log holds nothing
        // they cause.
        dump = Dump(*b->r, maps);
        // loaded and fresh are read from log texts and not from a return value. A change to either
        // wording in the library turns these flags false and must be repeated here.
        loaded = cap.Has("[SymEntry] LoadEntryData End");
        fresh = cap.Has("[SYM] StartAnalysis_Once");
        dirty = (*b)->IsEntryDataChanged();
        log = cap.lines;
        narrowing = DumpNarrowing(*b->r, maps);
    }
};

const char* const kFixtures[] = {"dwarfsyms/thumb-c-O0.elf",  "dwarfsyms/thumb-be-c-O0.elf",
                                 "dwarfsyms/a64-c-O0.elf",    "dwarfsyms/x86_64-c-O0.elf",
                                 "dwarfsyms/sh-c-O0.elf",     "dwarfsyms/x86_64-cpp-O0.elf",
                                 "dwarfsyms/thumb-cpp-O0.elf", "dwarfsyms/thumb-c-O2.elf",
                                 "callinf/frame-sh.elf"};

}  // namespace

TEST(SymbolDatabaseFolder, NamesByBuildAndPathForm) {
    // The folder takes only the last component of the object path, whether it is split by slashes
    // or backslashes: D:\work\app.elf under /proj gives /proj/app.elf.zp.src/. The object's own
    // directory plays no part.
    struct Case {
        std::u16string parent, object;
        bool src;
        std::string folder;
    } cases[] = {
        {u"/proj", u"/src/app.elf", true, "/proj/app.elf.zp.src/"},
        {u"/proj", u"/src/app.elf", false, "/proj/app.elf.zp.des/"},
        {u"/proj", u"D:\\work\\app.elf", true, "/proj/app.elf.zp.src/"},
        {u"/proj", u"app.elf", false, "/proj/app.elf.zp.des/"},
    };
    for (const Case& c : cases) {
        CZpObjModuleFormat f(c.object);
        f.SetSrcBuild(c.src);
        f.MakeEntryDataDir(c.parent, c.object);
        EXPECT_EQ(f.EntryFolder(), c.folder);
        EXPECT_EQ(ZpUtf16ToUtf8(f.m_entryObjectName), "app.elf");
    }
}

TEST(SymbolDatabaseBytes, CountsAndNodeRecords) {
    TempDir t;
    std::map<uint64_t, uint64_t> big;
    // 70000 entries do not fit a 16-bit count, which forces the long form: FF FF as the escape,
    // then the count as 32 bits little-endian. 70000 is 0x00011170, hence the bytes 70 11 01 00.
    // An empty list is just the two-byte count zero.
    for (uint64_t i = 0; i < 70000; ++i) big[i] = i;
    zpdb::SaveIdMap(t / "big", big);
    // The explicit length 6 is needed because the expected bytes end in a zero, which would
    // otherwise end the literal early.
    EXPECT_EQ(ReadAll(t / "big").substr(0, 6), std::string("\xFF\xFF\x70\x11\x01\x00", 6));
    zpdb::SaveNodeArray(t / "empty", ZpNodeList{});
    EXPECT_EQ(ReadAll(t / "empty"), std::string("\0\0", 2));

    Project p("dwarfsyms/x86_64-c-O0.elf");
    AnalyseAndSave(p);
    NewProcess();
    DbMaps maps;
    DbBuild b(maps, p.object, p.dir.path, true);
    // The file was written by the first run, while the nodes it is compared with come from this
    // second, fresh run. The test therefore also relies on two analyses of the same object giving
    // out the same ids.
    b->StartAnalysis(false);
    const std::string bytes = ReadAll(p.Folder() + "SymNodeMap");
    platform::ByteCursor c(bytes);
    // Read as the short count form, which is enough while the fixture has fewer nodes than the
    // escape value FF FF. The assertion stops the test before a wrong count could misplace the
    // reads that follow.
    const uint64_t n = c.U16LE();
    ASSERT_EQ(n, b->SymNodes().size());
    size_t checked = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const uint64_t key = c.U64LE();
        // A map entry is an 8-byte key followed by a fixed 64-byte record: 8 id, 1 kind, 1 flags,
        // 6 zero, 8 attribute id, 8 address, 4 space, 4 zero, 8 size, 8 name id, 8 type id.
        // Changing the node's saved layout means changing these reads in step.
        std::string_view rec = c.Bytes(64);
        ASSERT_EQ(rec.size(), 64u);
        platform::ByteCursor x(rec);
        const ZpSymNode& want = b->SymNodes().at(key);
        EXPECT_EQ(x.U64LE(), want.m_Id);
        EXPECT_EQ(x.U8(), want.kind);
        const uint8_t flags = x.U8();
        // Only the low four flag bits are stored: a node with flags 0x13 in memory is written as
        // 0x03. Higher bits are lost in a save.
        EXPECT_EQ(flags, want.flags & 0xF);
        EXPECT_EQ(x.Bytes(6), std::string(6, '\0'));
        EXPECT_EQ(x.U64LE(), want.attrId);
        EXPECT_EQ(x.U64LE(), want.address);
        EXPECT_EQ(static_cast<int32_t>(x.U32LE()), want.space);
        EXPECT_EQ(x.U32LE(), 0u);
        EXPECT_EQ(x.U64LE(), want.size);
        EXPECT_EQ(x.U64LE(), want.nameId);
        EXPECT_EQ(x.U64LE(), want.typeId);
        ++checked;
    }
    // Keeps the loop from passing on a nearly empty map; the check after it shows that no bytes
    // follow the last record.
    EXPECT_GT(checked, 10u);
    EXPECT_TRUE(c.AtEnd());
}

TEST(SymbolDatabaseFiles, RecordFilesSectionsAndOptionalMaps) {
    for (const char* fixture : {"dwarfsyms/x86_64-c-O0.elf", "dwarfsyms/x86_64-cpp-O0.elf"}) {
        SCOPED_TRACE(fixture);
        Project p(fixture);
        NewProcess();
        DbMaps maps;
        DbBuild b(maps, p.object, p.dir.path, true);
        b->StartAnalysis(false);
        // A record with one parameter and one with neither, at ids whose
        // folders no fixture function shares.
        for (uint64_t id : {0x1234ull, 0x1235ull}) {
            // The folder of a record is the low byte of its id: 0x1234 is 4660 with low byte 0x34,
            // folder 52, and 0x1235 is 4661 with folder 53. Both must be unused by the fixture, or
            // the check that folder 53 is absent would prove nothing.
            ASSERT_EQ(b->m_fncInfMap.count(id), 0u);
            for (const auto& [other, f] : b->m_fncInfMap) ASSERT_NE(other & 0xFF, id & 0xFF);
            auto f = std::make_unique<ZpFncInf>();
            f->id = id;
            // Only 4660 gets a parameter and neither record gets a range. So 52/ZpFnc_4660_cParam
            // has to appear, its _cRange file must not, and 4661 must leave no folder at all.
            if (id == 0x1234) f->params.emplace(1, 2);
            b->m_fncInfMap[id] = std::move(f);
        }
        b->SaveEntryData();
        const std::string fnc = p.Folder() + "FncInfMap/";
        EXPECT_TRUE(fs::exists(fnc + "52/ZpFnc_4660_cParam"));
        EXPECT_FALSE(fs::exists(fnc + "52/ZpFnc_4660_cRange"));
        EXPECT_FALSE(fs::exists(fnc + "53"));
        for (const auto& [id, f] : b->m_fncInfMap) {
            const std::string dir = fnc + std::to_string(id & 0xFF) + "/";
            // The id is printed as a signed number, so one with its top bit set appears in the
            // file name with a minus sign. The folder name uses the unsigned low byte.
            const std::string base = dir + "ZpFnc_" + std::to_string(static_cast<int64_t>(id));
            EXPECT_EQ(fs::exists(base + "_cParam"), !f->params.empty()) << base;
            EXPECT_EQ(fs::exists(base + "_cRange"), !f->ranges.empty()) << base;
        }
        // A folder per low byte only where some record has a file.
        for (const auto& e : fs::directory_iterator(fnc))
            if (e.is_directory()) EXPECT_FALSE(fs::is_empty(e.path())) << e.path();
        // Per-section tables: indexes 0..n for the n section headers.
        int headers = -1;
        // readelf supplies the section count independently of the reader under test. headers stays
        // at -1 if the line is not found, and the assertion after the loop catches that.
        for (const std::string& l : Lines(Readelf("-W -S", p.object)))
            if (std::sscanf(l.c_str(), "There are %d section headers", &headers) == 1) break;
        ASSERT_GT(headers, 0);
        // The table has one slot more than there are section headers, which is why the loop over
        // the files below runs up to and including headers.
        ASSERT_EQ(b->m_secSubTbl.size(), static_cast<size_t>(headers) + 1);
        int highest = -1;
        for (const auto& e : fs::directory_iterator(p.Folder())) {
            const std::string name = e.path().filename().string();
            // "SecSubTbl" is nine characters long, so atoi starts at the index and stops at the
            // suffix: SecSubTbl12Array gives 12.
            if (name.rfind("SecSubTbl", 0) == 0) highest = std::max(highest, std::atoi(name.c_str() + 9));
        }
        EXPECT_LE(highest, headers);
        EXPECT_GE(highest, 1);
        for (int i = 0; i <= headers; ++i) {
            // A file exists exactly when the matching table was allocated: labels decides on Array
            // and mapping on Vector. A missing file thus stands for a null table and is no sign of
            // damage.
            const std::string base = p.Folder() + "SecSubTbl" + std::to_string(i);
            EXPECT_EQ(fs::exists(base + "Array"), b->m_secSubTbl[i].labels != nullptr) << i;
            EXPECT_EQ(fs::exists(base + "Vector"), b->m_secSubTbl[i].mapping != nullptr) << i;
        }
        const bool cpp = std::string(fixture).find("cpp") != std::string::npos;
        EXPECT_EQ(fs::exists(p.Folder() + "DemangledIdMap"), cpp && b->m_dsym.demangled != nullptr);
        if (!cpp) EXPECT_FALSE(fs::exists(p.Folder() + "DemangledIdMap"));
        // Each class record starts with its index twice.
        zpdb::BoostIn in(p.Folder() + "ClassInfMap/ClassInfMap");
        const uint64_t classes = in.Count(1);
        // A build without class information still writes the file, with a count of zero, so the
        // null pointer and an empty table look the same on disk.
        EXPECT_EQ(classes, b->m_dsym.classes ? b->m_dsym.classes->byIndex.size() : 0);
        if (classes) {
            const uint64_t first = in.Get<uint64_t>();
            EXPECT_EQ(in.Get<uint64_t>(), first);
            EXPECT_EQ(first, b->m_dsym.classes->byIndex.begin()->first);
        }
    }
}

// Equality of the dumps alone would also hold if the saved data were ignored and the object
// analysed again. The loaded and fresh flags rule that out, and dirty shows that a mere load does
// not ask for another save.
TEST(SymbolDatabaseRoundTrip, LoadedDumpEqualsFreshDump) {
    for (const char* fixture : kFixtures) {
        SCOPED_TRACE(fixture);
        Project p(fixture);
        std::string narrowing;
        const std::string fresh = AnalyseAndSave(p, true, &narrowing);
        Reopened again(p);
        EXPECT_TRUE(again.loaded);
        EXPECT_FALSE(again.fresh);
        EXPECT_FALSE(again.dirty);
        EXPECT_EQ(again.dump, fresh);
        EXPECT_EQ(again.narrowing, narrowing);
    }
}

TEST(SymbolDatabaseRoundTrip, FunctionTableAsText) {
    NewProcess();
    DbMaps maps;
    // The parent folder need not exist because nothing is saved here; only the text form of the
    // function table is written, to a separate folder.
    DbBuild b(maps, Fixture("dwarfsyms/x86_64-c-O0.elf"), "/nonexistent", true);
    b->StartAnalysis(false);
    TempDir t;
    CZpElfDwarf::SaveFncInfMapText(t / "fnc.txt", b->m_fncInfMap);
    CZpElfDwarf::ZpFncInfTable back;
    CZpElfDwarf::LoadFncInfMapText(t / "fnc.txt", back);
    // With equal sizes, finding each id through at() in the loop proves that both tables hold the
    // same ids; at() throws if one is absent. Ranges are compared by number only, the other listed
    // fields by value.
    ASSERT_EQ(back.size(), b->m_fncInfMap.size());
    for (const auto& [id, f] : b->m_fncInfMap) {
        const ZpFncInf& g = *back.at(id);
        EXPECT_EQ(g.nameId, f->nameId);
        EXPECT_EQ(g.address, f->address);
        EXPECT_EQ(g.declPosition, f->declPosition);
        EXPECT_EQ(g.params, f->params);
        EXPECT_EQ(g.ranges.size(), f->ranges.size());
    }
}

TEST(SymbolDatabaseStale, ChangedStampsGiveAFreshAnalysis) {
    struct Case {
        const char* what;
        std::function<void(Project&)> change;
        bool stale;
    } cases[] = {
        {"unchanged", [](Project&) {}, false},
        {"touched, same size",
         [](Project& p) {
             // Sets access and modification time to a fixed past second and leaves the contents
             // alone, so the time stamp alone must be enough to reject the database.
             struct utimbuf t {1000000000, 1000000000};
             utime(p.object.c_str(), &t);
         },
         true},
        {"size changed",
         [](Project& p) {
             std::ofstream(p.object, std::ios::app | std::ios::binary) << '\0';
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Project p("dwarfsyms/thumb-c-O0.elf");
        const std::string fresh = AnalyseAndSave(p);
        c.change(p);
        Reopened again(p);
        EXPECT_EQ(again.fresh, c.stale);
        EXPECT_EQ(again.loaded, !c.stale);
        EXPECT_EQ(again.dirty, c.stale);
        if (c.stale) {
            // Rejecting a stale database does not delete it: the old files stay in place, since
            // Reopened itself does not save.
            EXPECT_TRUE(fs::exists(p.Folder() + "ElfDwarf"));
        }
    }
}

TEST(SymbolDatabaseStale, OtherFileAndTimeZone) {
    Project p("dwarfsyms/thumb-c-O0.elf");
    const std::string other = p.dir / "other.elf";
    WriteAll(other, "1234");
    // saveWith and loadsWith give each step its own maps and build, so the only thing carried from
    // one to the next is the folder on disk. loadsWith calls the loader directly and no analysis
    // follows a refusal.
    auto saveWith = [&](const std::string& otherPath) {
        NewProcess();
        DbMaps maps;
        DbBuild b(maps, p.object, p.dir.path, true, otherPath);
        b->StartAnalysis(false);
        b->SaveEntryData();
    };
    auto loadsWith = [&](const std::string& otherPath) {
        NewProcess();
        DbMaps maps;
        DbBuild b(maps, p.object, p.dir.path, true, otherPath);
        return b->LoadSavedDatabase();
    };
    saveWith(other);
    EXPECT_TRUE(loadsWith(other));
    // Grows the file from four to five bytes without saving again, so the database still holds the
    // stamps of the four-byte file. The load just before shows that those stamps were accepted
    // until now.
    WriteAll(other, "12345");
    EXPECT_FALSE(loadsWith(other));
    // An empty other file is not compared.
    WriteAll(other, "");
    EXPECT_TRUE(loadsWith(other));
    // A time zone change moves the calendar fields.
    const char* tz = std::getenv("TZ");
    // The value is copied because setenv may invalidate what getenv returned. Afterwards tz serves
    // only to tell a variable that was unset from one that was set.
    const std::string oldTz = tz ? tz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    saveWith("");
    EXPECT_TRUE(loadsWith(""));
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    // The object has not changed, yet its modification time reads nine hours later in Tokyo than
    // in UTC. A database saved under one zone is therefore refused under the other.
    EXPECT_FALSE(loadsWith(""));
    // The zone belongs to the whole process, so it is restored here for the tests that run later;
    // tzset makes the C library take up the change.
    if (tz) setenv("TZ", oldTz.c_str(), 1); else unsetenv("TZ");
    tzset();
}

TEST(SymbolDatabaseStale, WithoutTypeOffsetFilesNotUsed) {
    // Either file missing is enough to make the database unusable. Each gets its own project, so
    // the two absences are tested separately.
    for (const char* file : {"TypeOftMap", "ArrayDimInfoMap"}) {
        Project p("dwarfsyms/thumb-c-O0.elf");
        AnalyseAndSave(p);
        fs::remove(p.Folder() + file);
        NewProcess();
        DbMaps maps;
        DbBuild b(maps, p.object, p.dir.path, true);
        EXPECT_FALSE(b->HasTypeOffsetFiles());
        Reopened again(p);
        EXPECT_TRUE(again.fresh);
        EXPECT_TRUE(again.dirty);
    }
}

TEST(SymbolDatabaseSave, FolderHoldsExactlyOneSave) {
    Project p("dwarfsyms/x86_64-c-O0.elf");
    AnalyseAndSave(p);
    // One foreign file at the top and one inside a record folder, both expected to vanish: a save
    // replaces the whole folder and does not merge into it. Leftovers would otherwise survive next
    // to the new records.
    WriteAll(p.Folder() + "stray", "x");
    fs::create_directories(p.Folder() + "FncInfMap/7");
    WriteAll(p.Folder() + "FncInfMap/7/ZpFnc_999999_cParam", std::string("\0\0", 2));
    const std::string fresh = AnalyseAndSave(p);
    EXPECT_FALSE(fs::exists(p.Folder() + "stray"));
    EXPECT_FALSE(fs::exists(p.Folder() + "FncInfMap/7/ZpFnc_999999_cParam"));
    // Looks for a dot-named entry left beside the database folder once the save has finished; none
    // may remain. The failed save further down is held to the same rule.
    for (const auto& e : fs::directory_iterator(p.dir.path))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    EXPECT_EQ(Reopened(p).dump, fresh);
}

TEST(SymbolDatabaseSave, FailedSaveKeepsThePreviousDatabase) {
    Project p("dwarfsyms/x86_64-c-O0.elf");
    const std::string fresh = AnalyseAndSave(p);
    NewProcess();
    DbMaps maps;
    DbBuild b(maps, p.object, p.dir.path, true);
    b->StartAnalysis(false);
    // This setting is process-wide, so it is cleared right after the save that must fail.
    // EXPECT_THROW lets the test go on when nothing is thrown, so the reset is reached in that
    // case too.
    ZpEntrySaveFailAfterForTest() = 10;
    EXPECT_THROW(b->SaveEntryData(), platform::ArchiveException);
    ZpEntrySaveFailAfterForTest() = 0;
    // A failed save must leave the build marked as changed, or a later save that depends on this
    // flag would skip it and lose the analysis.
    EXPECT_TRUE(b->IsEntryDataChanged());
    for (const auto& e : fs::directory_iterator(p.dir.path))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    Reopened again(p);
    EXPECT_TRUE(again.loaded);
    EXPECT_EQ(again.dump, fresh);
}

TEST(SymbolDatabaseSave, FolderThatCannotBeMade) {
    TempDir t;
    // A regular file in the place of the parent folder makes it impossible to create the database
    // folder below it.
    WriteAll(t / "file", "x");
    NewProcess();
    DbMaps maps;
    DbBuild b(maps, Fixture("dwarfsyms/thumb-c-O0.elf"), t / "file", true);
    b->StartAnalysis(false);
    // Created after the analysis, so the single message expected below can come only from the
    // save. The caller gets both signals: the message and the exception with its code.
    MessageLog messages;
    int code = 0;
    try {
        b->SaveEntryData();
    } catch (const ZEPSymLibException& e) {
        code = ZpErrorCode(e);
    }
    EXPECT_EQ(code, -2999);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "Failed MakeSureDirectoryPathExists : " + b->EntryFolder());
    EXPECT_TRUE(b->IsEntryDataChanged());
}

TEST(SymbolDatabaseCorrupt, DamagedCopiesAreAnalysedAfresh) {
    // The log line names the file the load stopped at.
    struct Case {
        const char* what;
        // Edits a fresh copy of the database in place; folder ends in a slash, so file names are
        // appended directly. logged is matched by the lambda below, where a percent sign skips
        // over the path.
        std::function<void(const std::string& folder)> damage;
        const char* logged;
    } cases[] = {
        {"NotUniqueVarNameIdMap deleted", [](const std::string& f) { fs::remove(f + "NotUniqueVarNameIdMap"); },
         "[SYM] CZpObjModuleFormat::LoadEntryData() Deserialize error strFile=%NotUniqueVarNameIdMap"},
        {"IncNodeMap deleted", [](const std::string& f) { fs::remove(f + "IncNodeMap"); },
         "[SYM] CZpObjModuleFormat::LoadEntryData() Deserialize error strFile=%IncNodeMap"},
        {"FncInfMap cut in half",
         [](const std::string& f) {
             const std::string file = f + "FncInfMap/FncInfMap";
             fs::resize_file(file, fs::file_size(file) / 2);
         },
         "[SYM] LoadEntryData() DeserializeFncInfMap error strFile=%FncInfMap/FncInfMap"},
        {"ElfDwarf bytes flipped",
         [](const std::string& f) {
             std::string b = ReadAll(f + "ElfDwarf");
             // Inverts the bytes at 0, 3, 6 and so on. The length stays the same, so the damage
             // has to be noticed from the contents.
             for (size_t i = 0; i < b.size(); i += 3) b[i] = static_cast<char>(~b[i]);
             WriteAll(f + "ElfDwarf", b);
         },
         "[SYM] StartAnalysis() Deserialize error strFile=%ElfDwarf"},
        {"NameMap pool emptied", [](const std::string& f) { WriteAll(f + "NameMap", ""); }, "-2984"},
        {"node map count beyond its bytes",
         [](const std::string& f) {
             std::string b = ReadAll(f + "SymNodeMap");
             // Turns the short count into the escape FF FF and inserts FF FF FF 7F behind it,
             // which claims 2147483647 nodes. The reader has to compare that with the bytes left
             // before it trusts the number.
             b[0] = b[1] = '\xFF';
             b.insert(2, std::string("\xFF\xFF\xFF\x7F", 4));
             WriteAll(f + "SymNodeMap", b);
         },
         "[SYM] StartAnalysis() saved database not used (archive: count larger than the data)"},
        {"per-section vector cut short",
         [](const std::string& f) {
             for (const auto& e : fs::directory_iterator(f)) {
                 const std::string n = e.path().filename().string();
                 if (n.rfind("SecSubTbl", 0) == 0 && n.find("Vector") != std::string::npos) {
                     fs::resize_file(e.path(), fs::file_size(e.path()) - 3);
                     // One damaged file is enough, so the search ends at the first match. If there
                     // is none, the failure below is recorded, because an undamaged copy would
                     // test nothing.
                     return;
                 }
             }
             ADD_FAILURE() << "no vector file";
         },
         "[SYM] LoadSecSubTbl() Deserialize error fileAr=%Vector"},
        {"TypeOftMap of another format", [](const std::string& f) { WriteAll(f + "TypeOftMap", "garbage"); },
         "[SYM] LoadEntryData() Deserialize error strFile=%TypeOftMap"},
        {"CallRelations deleted", [](const std::string& f) { fs::remove(f + "CallRelations"); },
         "[SYM] LoadEntryData() Deserialize error strFile=%CallRelations"},
        {"AddrSymBiMap with a huge signature length",
         [](const std::string& f) { WriteAll(f + "AddrSymBiMap", std::string("\xFF\xFF\xFF\x7F\0\0\0\0", 8)); },
         "[SYM] LoadEntryData() Deserialize error strFile=%AddrSymBiMap"},
        {"StaticVarNameMap deleted", [](const std::string& f) { fs::remove(f + "StaticVarNameMap"); },
         "[SYM] LoadEntryData() Deserialize error strFile=%StaticVarNameMap"},
        {"FrameBaseListMap cut short",
         [](const std::string& f) {
             std::string b = ReadAll(f + "FrameBaseListMap");
             // Only the first two bytes change, to 05 00; the rest of the file and its length stay
             // as saved, so the number no longer has to agree with what follows it.
             WriteAll(f + "FrameBaseListMap", std::string("\x05\x00", 2) + b.substr(2));
         },
         "[SYM] StartAnalysis() saved database not used"},
        {"VarAccessMap count beyond its bytes",
         [](const std::string& f) {
             std::string b = ReadAll(f + "VarAccessMap");
             b.insert(0, std::string("\xFF\xFF\xFF\xFF\xFF\x7F", 6));
             WriteAll(f + "VarAccessMap", b);
         },
         "[SYM] StartAnalysis() saved database not used"},
    };
    // "%" stands for the folder and any path inside it.
    auto logged = [](const LogCapture& cap, const std::string& want) {
        // Splits the wanted text at the percent sign: the part before it may stand anywhere in the
        // line, the part after it must end the line. For "strFile=%IncNodeMap", a line with
        // "strFile=" that ends in "IncNodeMap" matches whatever folder lies between.
        const size_t cut = want.find('%');
        for (const std::string& l : cap.lines) {
            if (cut == std::string::npos) {
                if (l.find(want) != std::string::npos) return true;
                continue;
            }
            const size_t at = l.find(want.substr(0, cut));
            // The length test comes before compare because the start position is an unsigned
            // subtraction: a line shorter than the wanted ending would wrap round and make compare
            // throw.
            if (at != std::string::npos && l.size() >= want.size() - cut - 1 &&
                l.compare(l.size() - (want.size() - cut - 1), std::string::npos, want, cut + 1) == 0)
                return true;
        }
        return false;
    };
    Project p("dwarfsyms/thumb-c-O0.elf");
    const std::string fresh = AnalyseAndSave(p);
    // The pristine copy lies beside the database folder and not in it, so wiping the database for
    // the next case leaves it intact.
    const std::string saved = p.dir / "saved";
    fs::copy(p.Folder(), saved, fs::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is emptied first because fs::copy with only the recursive option fails on
        // files that already exist, and because traces of the previous damage must not reach the
        // next case.
        fs::remove_all(p.Folder());
        fs::copy(saved, p.Folder(), fs::copy_options::recursive);
        c.damage(p.Folder());
        NewProcess();
        // Marker entries in two process-wide tables. A load that fails halfway must leave them
        // exactly as they were, neither cleared nor mixed with saved entries.
        ZpPathCaseMap()[1] = 2;
        ZpNotDemangledNameSet().insert(77);
        DbMaps maps;
        for (int i = 0; i < 22; ++i) maps.types.GetOrAddId(("base" + std::to_string(i)).c_str());
        // Taken after the maps have been filled and before the load, so the checks below can show
        // that a refused database leaves no ids behind. Leftover ids would shift the numbering of
        // the fresh analysis that follows.
        const uint64_t typeEnd = maps.types.lastId(), nameEnd = maps.names.lastId();
        DbBuild b(maps, p.object, p.dir.path, true);
        LogCapture cap;
        // Starts as true so that an exception, which skips the assignment, also fails the next
        // check.
        bool loaded = true;
        EXPECT_NO_THROW(loaded = b->LoadSavedDatabase());
        EXPECT_FALSE(loaded);
        EXPECT_TRUE(cap.Has("saved database"));
        EXPECT_TRUE(logged(cap, c.logged)) << c.logged << "\n" << ::testing::PrintToString(cap.lines);
        EXPECT_EQ(maps.types.lastId(), typeEnd);
        EXPECT_EQ(maps.names.lastId(), nameEnd);
        EXPECT_EQ(ZpPathCaseMap(), (std::map<uint64_t, uint64_t>{{1, 2}}));
        EXPECT_EQ(ZpNotDemangledNameSet(), (std::unordered_set<uint64_t>{77}));
        // Whatever was read before the damaged file must be gone again; a partly filled build
        // would mix with the nodes of a new analysis.
        EXPECT_TRUE(b->SymNodes().empty());
        EXPECT_TRUE(b->m_fncInfMap.empty());
    }
    // The same copies through the driver: a fresh analysis and its dump.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(p.Folder());
        fs::copy(saved, p.Folder(), fs::copy_options::recursive);
        c.damage(p.Folder());
        Reopened again(p);
        EXPECT_TRUE(again.fresh);
        EXPECT_TRUE(again.dirty);
        // Equality with the first dump shows that the failed load left nothing that alters the
        // analysis after it.
        EXPECT_EQ(again.dump, fresh);
    }
}

TEST(SymbolDatabaseCorrupt, RecordLinksThatDoNotResolve) {
    Project p("dwarfsyms/thumb-c-O0.elf");
    const std::string fresh = AnalyseAndSave(p);
    // A name map entry whose function the function table lacks, and one
    // whose function entry holds no record.
    for (bool dropRecordOnly : {false, true}) {
        SCOPED_TRACE(dropRecordOnly);
        {
            NewProcess();
            DbMaps maps;
            DbBuild b(maps, p.object, p.dir.path, true);
            b->StartAnalysis(false);
            ASSERT_FALSE(b->m_dsym.fncByNameDecl.empty());
            const uint64_t id = b->m_dsym.fncByNameDecl.begin()->second->id;
            // keep takes the record out of the table but holds it alive: the name maps point to it
            // until SaveEntryData has written them. It therefore has to outlive the save.
            auto keep = std::move(b->m_fncInfMap[id]);
            // The two cases differ in what the table keeps: a key with a null record, or no key at
            // all. The loader reports them in different ways, as the checks at the end of the loop
            // show.
            if (dropRecordOnly)
                b->m_fncInfMap[id].reset();
            else
                b->m_fncInfMap.erase(id);
            // The copies saved for the name maps still name the id.
            ZpFncInf* copy = keep.get();
            for (auto& [k, f] : b->m_dsym.fncByNameDecl)
                if (f && f->id == id) f = copy;
            for (auto& [k, f] : b->m_dsym.fncByNameAddr)
                if (f && f->id == id) f = copy;
            // The other references to the id are removed as well, so that the load meets the
            // broken link in the name maps and not in one of these tables first.
            for (auto& [fid, s] : b->m_srcpMap->ById()) s->functions.erase(id);
            b->m_dsym.fncFileOpen.erase(id);
            b->SaveEntryData();
        }
        MessageLog messages;
        Reopened again(p);
        EXPECT_TRUE(again.fresh);
        EXPECT_EQ(again.dump, fresh);
        bool invalidKey = false;
        for (const std::string& l : again.log) invalidKey |= l.find("bimap<>: invalid key") != std::string::npos;
        // Only the missing key gives the bimap error in the log. The key without a record raises a
        // message instead.
        EXPECT_EQ(invalidKey, !dropRecordOnly);
        if (dropRecordOnly) {
            ASSERT_EQ(messages.texts.size(), 1u);
            // The Japanese text says that the id has no ZpFncInf*. Two fragments are searched for
            // because the id itself stands between them and differs with the object.
            EXPECT_NE(messages.texts[0].find("シンボルエントリ復帰：[m_pcFncpNmFlMap] id="), std::string::npos);
            EXPECT_NE(messages.texts[0].find("のZpFncInf*がありません"), std::string::npos);
        }
    }
}

TEST(SymbolDatabaseCorrupt, OptionalFilesMissing) {
    Project p("dwarfsyms/x86_64-cpp-O0.elf");
    const std::string fresh = AnalyseAndSave(p);
    // Unlike the files in the damage list, this one may be absent from a sound database, since
    // builds without demangled names do not write it. Its loss must not cause a new analysis.
    fs::remove(p.Folder() + "DemangledIdMap");
    Reopened again(p);
    EXPECT_TRUE(again.loaded);
    EXPECT_FALSE(again.fresh);
}

TEST(SymbolDatabaseTwoBuilds, ComparisonDatabaseFollowsTheSourceBuild) {
    TempDir dir;
    const std::string v1 = dir / "v1.elf", v2 = dir / "v2.elf";
    fs::copy_file(Fixture("cmp/thumb-pair-v1.elf"), v1);
    fs::copy_file(Fixture("cmp/thumb-pair-v2.elf"), v2);
    struct Run {
        bool loaded1 = false, loaded2 = false;
        std::string dump1, dump2, merges;
    };
    // One opening of both builds; saves without force as the project does.
    auto open = [&](bool useDb, bool save) {
        NewProcess();
        Run run;
        // Both builds share one set of string maps, and build 1 is opened first, so build 2's ids
        // are resolved against what build 1 loaded or created. Reversing the order would break
        // that dependency.
        DbMaps maps;
        LogCapture cap;
        DbBuild b1(maps, v1, dir.path, true);
        b1->StartAnalysis(useDb);
        // An unchanged build after StartAnalysis is taken as loaded. This is read before build 2
        // starts, because new strings from build 2 can make build 1 count as changed later.
        run.loaded1 = !b1->IsEntryDataChanged();
        DbBuild b2(maps, v2, dir.path, false);
        b2->StartAnalysis(useDb);
        run.loaded2 = !b2->IsEntryDataChanged();
        run.dump1 = Dump(*b1.r, maps);
        run.dump2 = Dump(*b2.r, maps);
        run.merges = DumpMerges(*b1.r, *b2.r, maps);
        if (save) {
            // The flag is asked again here and not taken from loaded1: build 1 may have been
            // loaded and still need a save because build 2 added ids to the shared maps.
            if (b1->IsEntryDataChanged()) b1->SaveEntryData();
            if (b2->IsEntryDataChanged()) b2->SaveEntryData();
        }
        return run;
    };
    const Run fresh = open(false, true);
    // The string maps are build 1's alone.
    for (const char* map : {"TypeMap", "NameMap", "AttrMap", "PathMap", "FileNmOrgNmIdMap"}) {
        const std::string base = dir.path + "/v2.elf.zp.des/" + map;
        EXPECT_FALSE(fs::exists(base)) << map;
        EXPECT_FALSE(fs::exists(base + "_IdArray")) << map;
        EXPECT_TRUE(fs::exists(dir.path + "/v1.elf.zp.src/" + map)) << map;
    }
    // Makes sure that the merge dump holds a real entry, so that the later comparisons are not
    // between two empty texts.
    EXPECT_NE(fresh.merges.find(":main | "), std::string::npos) << fresh.merges;
    const Run both = open(true, false);
    EXPECT_TRUE(both.loaded1);
    EXPECT_TRUE(both.loaded2);
    EXPECT_EQ(both.dump1, fresh.dump1);
    EXPECT_EQ(both.dump2, fresh.dump2);
    EXPECT_EQ(both.merges, fresh.merges);

    // A stale build 1 makes build 2 analyse afresh.
    {
        struct utimbuf t {1000000000, 1000000000};
        const std::string keep = dir / "keep";
        fs::copy_file(v1, keep);
        utime(v1.c_str(), &t);
        // Build 2's own file is untouched here, yet it must not load, because its saved ids refer
        // to build 1's string maps. Saving in this run brings both databases in line with the new
        // stamp, ready for the steps below.
        const Run stale = open(true, true);
        EXPECT_FALSE(stale.loaded1);
        EXPECT_FALSE(stale.loaded2);
    }
    // Build 1 loads, build 2's file is replaced: build 2 fresh, and the save
    // without force keeps its new ids with build 1's maps.
    open(true, true);
    // copy_file without options fails when the target exists, so the old object has to go first.
    fs::remove(v2);
    fs::copy_file(Fixture("dwarfsyms/thumb-c-O2.elf"), v2);
    const Run replaced = open(true, true);
    EXPECT_TRUE(replaced.loaded1);
    EXPECT_FALSE(replaced.loaded2);
    // Nothing is saved here, so this run sees just what the previous one wrote. Equal dumps of
    // build 2 show that its ids still find their strings in build 1's saved maps.
    const Run after = open(true, false);
    EXPECT_TRUE(after.loaded1);
    EXPECT_TRUE(after.loaded2);
    EXPECT_EQ(after.dump2, replaced.dump2);
    EXPECT_EQ(after.merges, replaced.merges);
}
