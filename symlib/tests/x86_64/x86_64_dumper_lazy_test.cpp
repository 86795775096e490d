// The x86-64 analyser behind a symbol database: opening and loading a saved
// database runs no dumper; the first call query runs it, once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "mpu_x86_64/mpu_x86_64.h"
#include "tests/support/outside_programs.h"
#include "support/symbol_database_support.h"

namespace fs = std::filesystem;

namespace {

// Each run of the stand-in dumper leaves one more NUL-ended argument list.
int DumperRuns(const fs::path& record) {
    if (!fs::exists(record)) return 0;
    const std::string bytes = ReadAll(record.string());
    return bytes.empty() ? 0 : 1;
}

TEST(X86DumperLazy, LoadedDatabaseRunsTheDumperAtTheFirstCallQueryOnly) {
    const std::string fake = QUARRIN_FAKE_DUMPER;
    if (!fs::exists(fake)) GTEST_SKIP() << "no dumper";
    TempDir tmp;
    const std::string object = tmp / "app.elf";
    fs::copy_file(Fixture("dwarfsyms/x86_64-c-O0.elf"), object);
    // The stand-in serves the real listing and records each start.
    const fs::path folder = fs::path(tmp.path) / "case";
    fs::create_directories(folder);
    const platform::ProcessResult listing = outside::Run({"objdump", "--demangle", "-d", object});
    ASSERT_TRUE(listing.Succeeded());
    WriteAll((folder / "stdout.txt").string(), listing.out);
    const fs::path record = fs::path(tmp.path) / "argv";
    ::setenv("QUARRIN_FAKE_DUMPER_CASE", folder.c_str(), 1);
    ::setenv("QUARRIN_FAKE_DUMPER_RECORD", record.c_str(), 1);
    Mpu_Generic::SetDumperSetting("objdump", fake);
    auto saved = ZpMpuFactoryTable().at(kZpEmX86_64).make;

    auto open = [&](DbMaps& maps) {
        auto b = std::make_unique<DbBuild>(maps, object, tmp.path, true);
        ZpMpuFactoryTable().at(kZpEmX86_64).make = [](CZpElfDwarf* r) { return std::unique_ptr<Mpu>(new X86_64::Mpu_X86_64(r)); };
        return b;
    };
    auto calls = [](DbBuild& b) {
        ZpArray<Zp_CallInf>* records = nullptr;
        b->m_mpu->GetCallInf(records, true);
        std::string text;
        for (const Zp_CallInf& c : *records)
            text += std::to_string(c.kind) + " " + std::to_string(c.fromNode) + " " + std::to_string(c.toNode) + "\n";
        return text;
    };

    std::string fresh;
    {
        NewProcess();
        DbMaps maps;
        auto b = open(maps);
        (*b)->StartAnalysis(false);
        EXPECT_EQ(DumperRuns(record), 1) << "a fresh analysis needs the listing";
        fresh = calls(*b);
        (*b)->SaveEntryData();
    }
    fs::remove(record);
    {
        NewProcess();
        DbMaps maps;
        LogCapture log;
        auto b = open(maps);
        (*b)->StartAnalysis(true);
        ASSERT_TRUE(log.Has("[SymEntry] LoadEntryData End"));
        EXPECT_EQ(DumperRuns(record), 0) << "open and load ran the dumper";
        EXPECT_EQ(calls(*b), fresh);
        EXPECT_EQ(DumperRuns(record), 1);
        fs::remove(record);
        ZpArray<ZpSymNode> nodes;
        ZpArray<ZpSymNode>* out = &nodes;
        b->r->m_mpu->GetCFunctionsToCall(1, out);
        EXPECT_EQ(DumperRuns(record), 0) << "ran a second time";
    }
    ZpMpuFactoryTable().at(kZpEmX86_64).make = saved;
    Mpu_Generic::SetDumperSetting("objdump", "");
    ::unsetenv("QUARRIN_FAKE_DUMPER_CASE");
    ::unsetenv("QUARRIN_FAKE_DUMPER_RECORD");
}

}  // namespace
