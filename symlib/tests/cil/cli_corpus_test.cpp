// Replays the CLI reader's fuzz corpus (kept inputs) and the C# fixtures
// through the fuzz target's path (run under ASan and UBSan).
#include "support/cli_exercise.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

TEST(CliCorpus, ReplaysEveryInput) {
    const std::filesystem::path fuzz = std::filesystem::path(QUARRIN_FIXTURES) / ".." / "fuzz" / "cli_reader_corpus";
    const std::filesystem::path cs = std::filesystem::path(QUARRIN_FIXTURES) / "cs";
    int replayed = 0;
    for (const auto& dir : {fuzz, cs}) {
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            std::string ext = entry.path().extension().string();
            if (dir == cs && ext != ".exe" && ext != ".dll") continue;
            SCOPED_TRACE(entry.path().string());
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
            PeOpenStatus = 0;
            cli_test::RunPeFile(data.data(), data.size());
            ++replayed;
        }
    }
    PeOpenStatus = 0;
    EXPECT_GT(replayed, 0);
}

}  // namespace
