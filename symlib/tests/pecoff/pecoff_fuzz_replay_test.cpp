// The PE reader's fuzz paths under the test build: the kept PDB inputs, and
// every file of a saved database emptied, cut or flipped.
#include "tests/fuzz/pecoff_fuzz_inputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

TEST(PecoffFuzzReplay, KeptPdbInputs) {
    const std::filesystem::path dir = std::filesystem::path(QUARRIN_FIXTURES) / ".." / "fuzz" / "pecoff_pdb_corpus";
    int replayed = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(e.path().string());
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
        pecoff_fuzz::RunPeWithPdb(data.data(), data.size());
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
    PeOpenStatus = 0;
}

TEST(PecoffFuzzReplay, EveryDatabaseFileDamaged) {
    const pecoff_fuzz::SavedDatabase db(std::string(QUARRIN_FIXTURES) + "/cs/pdb/App.exe",
                                        std::string(QUARRIN_FIXTURES) + "/cs/pdb/App.pdb");
    ASSERT_FALSE(db.files.empty());
    for (size_t i = 0; i < db.files.size() && i < 256; ++i) {
        std::ifstream in(db.saved + "/" + db.files[i], std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::string flipped = bytes;
        for (size_t k = 0; k < flipped.size(); k += 3) flipped[k] = static_cast<char>(~flipped[k]);
        for (const std::string& content : {std::string(), bytes.substr(0, bytes.size() / 2), flipped}) {
            std::vector<uint8_t> input{static_cast<uint8_t>(i)};
            input.insert(input.end(), content.begin(), content.end());
            EXPECT_TRUE(pecoff_fuzz::RunMutatedDatabase(db, input.data(), input.size())) << db.files[i];
        }
    }
}
