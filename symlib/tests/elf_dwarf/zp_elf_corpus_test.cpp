// Replays the ELF reader's fuzz corpus (kept crashes and seeds) through the
// same steps as the fuzz target: an error code of the reader or an answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "support/zp_elf_test_util.h"
#include "zp_error.h"

namespace {

TEST(ElfFuzzCorpus, ReplaysWithoutCrashing) {
    const std::filesystem::path dir = std::filesystem::path(QUARRIN_FIXTURES) / ".." / "fuzz" / "elf_reader_corpus";
    // A missing corpus directory skips the test, while one that exists but holds no regular file
    // fails at the final count.
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus";
    const std::set<int> allowed = {0,     -2101, -2102, -2104, -2106, -2107, -2108,
                                   -2119, -2120, -2134, -2998, -2999};
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        // Stays 0 unless a step throws, and 0 is in the allowed set, so a file that parses passes
        // too.
        int code = 0;
        try {
            ElfUnderTest e(entry.path().string());
            e.Analyse();
            e->SetPreferDebugInfo(false);
            for (const auto& n : e->m_search.Nodes()) {
                // Both lookups use addresses taken from the symbol itself: at 0x1000 with size
                // 0x20 they ask for 0x1001 and 0x1010.
                e->GetSymNodeIdByAddr(n.address + 1, 2);
                uint32_t off = 0;
                e->GetNSymName(n.address + n.size / 2, off, 1);
            }
            ZpNodeList* list = nullptr;
            e->GetNFunctions(list, true);
            ZpElfSecHdr h;
            // Results are ignored here; only a throw affects the outcome.
            for (int k = 0; k <= 6; ++k) e->FindSectionHeaderByKind(k, h);
        } catch (const boost::exception& ex) {
            // A throw skips the remaining steps for this entry only.
            code = ZpErrorCode(ex);
        }
        EXPECT_TRUE(allowed.count(code)) << entry.path() << ": " << code;
    }
    EXPECT_GT(files, 0);
}

}  // namespace
