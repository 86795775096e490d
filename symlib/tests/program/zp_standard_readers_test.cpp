// The programs' own reader set opens what the tool is for.
#include <gtest/gtest.h>

#include <string>

#include "zp_elf_dwarf.h"
#include "zp_error.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace {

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
    for (const Case& c : cases) EXPECT_EQ(OpenCode(c.path), c.code) << c.path;
    ZpReaders() = saved;
    ZpMpuFactoryTable() = savedAnalysers;
}

}  // namespace
