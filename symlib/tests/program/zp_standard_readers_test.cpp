// The programs' own reader set opens what the tool is for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zp_elf_dwarf.h"
#include "zp_error.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace {

// Gives 0 when Open returns and the library's own code when it throws ZEPSymLibException. Another
// exception type passes through and fails the test.
int OpenCode(const std::string& path) {
    CZpProgram program;
    try {
        program.Open(path);
    } catch (const ZEPSymLibException& e) {
        return ZpErrorCode(e);
    }
    return 0;
}

TEST(StandardReaders, OpenElfAndManagedImagesByTheirFirstBytes) {
    // Both tables are process-wide: the other tests find them as they were.
    const ZpReaderFactory saved = ZpReaders();
    const auto savedAnalysers = ZpMpuFactoryTable();
    ZpRegisterStandardReaders();
    const std::string fx = QUARRIN_FIXTURES;
    struct Case {
        std::string path;
        int code;
    } cases[] = {
        {fx + "/x86_64/c-O0.elf", 0},
        {fx + "/arm/thumb-c-O0.elf", 0},
        {fx + "/cs/App.exe", 0},
        {fx + "/README.md", -2101},
    };
    // EXPECT_EQ lets the loop and the function go on after a mismatch, so the two tables below are
    // put back even when a case fails. An ASSERT here would return before that.
    for (const Case& c : cases) EXPECT_EQ(OpenCode(c.path), c.code) << c.path;
    ZpReaders() = saved;
    ZpMpuFactoryTable() = savedAnalysers;
}

TEST(StandardReaders, RegistryListsEachMachineOnceWithANameAndAnAnalyser) {
    const auto savedAnalysers = ZpMpuFactoryTable();
    ZpRegisterStandardReaders();
    std::vector<uint32_t> machines;
    for (const auto& [machine, entry] : ZpMpuFactoryTable()) {
        machines.push_back(machine);
        EXPECT_TRUE(entry.name && *entry.name) << machine;
        EXPECT_TRUE(entry.make) << machine;
        EXPECT_STREQ(ZpMpuMachineName(machine), entry.name);
    }
    // Comparing vectors checks the order as well as the content: the table has to yield its
    // machine numbers ascending, each one once.
    EXPECT_EQ(machines, (std::vector<uint32_t>{3, 36, 40, 42, 44, 62, 173, 183, 197}));
    // 8 is not among the numbers above, so the lookup gives null rather than an empty name.
    EXPECT_EQ(ZpMpuMachineName(8), nullptr);
    ZpMpuFactoryTable() = savedAnalysers;
}

}  // namespace
