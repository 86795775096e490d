// The two operations of the program object that only the probe calls.
#include <gtest/gtest.h>

#include <boost/exception/diagnostic_information.hpp>

#include <string>
#include <vector>

#include "logging/log.h"
#include "probe_test_util.h"
#include "zp_error.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace {

// Gives 0 when f returns normally. Only ZEPSymLibException is turned into a code; another
// exception type passes through and fails the calling test.
int CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ZEPSymLibException& e) {
        return ZpErrorCode(e);
    }
    return 0;
}

TEST(ProbeLibraryOps, FileIdToOrgStrId) {
    ZpRegisterStandardReaders();
    std::vector<std::string> log;
    qlog::SetTestSink([&](int, std::string_view m) { log.emplace_back(m); });
    CZpProgram program;
    program.Open(Fixture("arm/thumb-c-O0.elf"), nullptr, false);
    program.StartAnalysis(false);
    EXPECT_EQ(program.FileIdToOrgStrId(0), 0u);

    // The two spellings get separate ids, and path ids have their top bit set, which the shift by
    // 63 checks.
    const uint64_t lower = ZpPathMap().GetOrAddId("src/main.c");
    const uint64_t original = ZpPathMap().GetOrAddId("Src/Main.c");
    ASSERT_TRUE(lower >> 63);
    // The case map leads from the lower-case id to the original one. It is filled by hand here and
    // the entry is erased afterwards, because the map outlives this test.
    ZpPathCaseMap()[lower] = original;
    EXPECT_EQ(program.FileIdToOrgStrId(lower), original);
    EXPECT_STREQ(CZpProgram::FileIdToStr(program.FileIdToOrgStrId(lower)), "Src/Main.c");
    ZpPathCaseMap().erase(lower);

    // Emptied so that log[0] below is the first message of the failing call and not one left from
    // opening the file.
    log.clear();
    const uint64_t name = ZpNameMap().GetOrAddId("main");
    std::string where;
    // Caught by hand and not through CodeOf, because the exception's diagnostic text is needed
    // too: it must name the throwing method.
    try {
        program.FileIdToOrgStrId(name);
        ADD_FAILURE() << "a name id was accepted";
    } catch (const ZEPSymLibException& e) {
        EXPECT_EQ(ZpErrorCode(e), -2988);
        where = boost::diagnostic_information(e);
    }
    EXPECT_NE(where.find("CZpProgram::FileIdToOrgStrId"), std::string::npos) << where;
    ASSERT_FALSE(log.empty());
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(log[0].rfind("[SYM] Error -2988: ", 0), 0u) << log[0];
    // The sink writes to the local vector by reference and must not stay installed once that
    // vector is gone.
    qlog::SetTestSink(nullptr);
    qlog::ResetForTest();
}

TEST(ProbeLibraryOps, TypeIdToStrOutForm) {
    const uint64_t type = ZpTypeMap().GetOrAddId("unsigned int");
    // A non-null start value shows that the call really writes null for id 0, and does not just
    // leave the pointer alone.
    const char* text = "left over";
    CZpProgram::TypeIdToStr(0, text);
    EXPECT_EQ(text, nullptr);
    CZpProgram::TypeIdToStr(type, text);
    EXPECT_STREQ(text, "unsigned int");
    text = "left over";
    // A name id is refused with -2990, yet the out pointer is null afterwards: the stale text does
    // not survive the throw.
    EXPECT_EQ(CodeOf([&] { CZpProgram::TypeIdToStr(ZpNameMap().GetOrAddId("main"), text); }), -2990);
    EXPECT_EQ(text, nullptr);
}

}  // namespace
