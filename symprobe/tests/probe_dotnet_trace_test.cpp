// The trace option on a .NET module: the probe's own lines and the reader's
// metadata listing reach standard output in the order they were made.
#include "probe_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(ProbeDotnetTrace, ListingFollowsTheTraceLineInOrder) {
    const ProbeRun r = RunProbe({"-notime", "-t4000", Fixture("cs/App.exe")});
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "G_trace=4000");
    auto at = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    const auto module = at("// Module#1:\t\"App.exe\"");
    const auto typeDef = at("// TypeDef#2:\tFlags 00100001, \"A.InA\",  Extends TypeRef#3, FieldList Field#1, "
                            "MethodList Method#1");
    ASSERT_LT(typeDef, static_cast<long>(lines.size()));
    EXPECT_LT(module, typeDef);
    // Every listing line is whole: no probe text broke into one.
    for (const std::string& l : lines)
        if (l.rfind("//", 0) == 0) EXPECT_EQ(l.find("G_trace"), std::string::npos) << l;
}
