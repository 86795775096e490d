// Member lists of a .NET build handed out to the class lists stay whole while
// the call graph applies its calls to the same program on another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "mpu.h"
#include "support/temp_dir.h"
#include "zp_elf_dwarf.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace {

namespace fs = std::filesystem;

struct MemberListsTest : ::testing::Test {
    TempDir dir;
    ZpReaderFactory saved = ZpReaders();
    decltype(ZpMpuFactoryTable()) savedAnalysers = ZpMpuFactoryTable();
    CZpProgram program;
    std::vector<std::uint64_t> classes;

    void SetUp() override {
        ResetZpProgramGlobalsForTest();
        ZpRegisterStandardReaders();
        const std::string fixtures = std::string(QUARRIN_FIXTURES) + "/cs/pdb/";
        for (const char* f : {"App.exe", "App.pdb", "Lib.dll", "Lib.pdb"}) fs::copy_file(fixtures + f, dir / f);
        program.Open(dir / "App.exe");
        program.StartAnalysis(false);
        for (const ZpSymNode& c : *program.GetDClasses(0)) classes.push_back(c.m_Id);
    }
    void TearDown() override {
        program.Close();
        ZpReaders() = saved;
        ZpMpuFactoryTable() = savedAnalysers;
    }
    std::vector<ZpSymNode> Copy(const ZpNodeList* list) { return {list->begin(), list->end()}; }
};

bool SameNodes(const std::vector<ZpSymNode>& a, const ZpNodeList& b) {
    if (a.size() != size_t(b.GetSize())) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].m_Id != b[i].m_Id || a[i].nameId != b[i].nameId || a[i].kind != b[i].kind) return false;
    return true;
}

TEST_F(MemberListsTest, ListsHandedOutOutliveTheCallsBeingApplied) {
    ASSERT_GT(classes.size(), 3u);
    std::vector<const ZpNodeList*> held;
    std::vector<std::vector<ZpSymNode>> copies;
    for (std::uint64_t id : classes) {
        held.push_back(program.GetDMembers(id));
        copies.push_back(Copy(held.back()));
    }
    ZpArray<Zp_CallInf> none;
    program.ApplyCallInf(&none);
    // A class list's rows point into these lists: they still read as before.
    for (size_t i = 0; i < held.size(); ++i) EXPECT_TRUE(SameNodes(copies[i], *held[i])) << std::hex << classes[i];
}

TEST_F(MemberListsTest, MembersAreReadWhileCallsAreAppliedOnAnotherThread) {
    ASSERT_GT(classes.size(), 3u);
    std::atomic<bool> done{false};
    std::atomic<int> rounds{0};
    long read = 0;
    std::thread lists([&] {
        while (!done) {
            for (std::uint64_t id : classes)
                for (const ZpSymNode& m : *program.GetDMembers(id)) read += m.nameId != 0;
            ++rounds;
        }
    });
    ZpArray<Zp_CallInf> none;
    // Interleaved: calls are applied until the lists have been walked a few times over.
    for (int i = 0; i < 200 || rounds < 50; ++i) program.ApplyCallInf(&none);
    done = true;
    lists.join();
    EXPECT_GT(read, 0);
}

}  // namespace
