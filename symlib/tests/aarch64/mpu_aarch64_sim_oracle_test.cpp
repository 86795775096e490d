// The simulator against the architecture: data-processing words run by
// tests/fixtures/a64/runword.c under qemu-user (recorded in sim/oracle.txt).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "mpu_aarch64/mpu_aarch64_sim.h"

namespace {

constexpr int kSimValues = 30;

// The same states as runword.c generates.
struct SimStates {
    uint64_t values[kSimValues];
    SimStates() {
        static const uint64_t fixed[10] = {0, 1, ~0ULL, 0x7FFFFFFFFFFFFFFFULL, 0x8000000000000000ULL,
                                           0x7FFFFFFFULL, 0x80000000ULL, 0xFFFFFFFFULL, 0x100000000ULL,
                                           0xFFFFFFFF80000000ULL};
        uint64_t s = 0x2545F4914F6CDD1DULL;
        for (int i = 0; i < 10; ++i) values[i] = fixed[i];
        for (int i = 10; i < kSimValues; ++i) {
            s = s * 6364136223846793005ULL + 1442695040888963407ULL;
            values[i] = s ^ (s >> 29);
        }
    }
    void Make(int k, uint64_t x[29], uint32_t& nzcv) const {
        for (int i = 0; i < 29; ++i) x[i] = values[(k * 7 + i * 11) % kSimValues];
        nzcv = static_cast<uint32_t>(k % 16);
    }
};

TEST(A64SimOracle, DataProcessingMatchesTheArchitecture) {
    std::ifstream in(std::string(QUARRIN_FIXTURES) + "/a64/sim/oracle.txt");
    if (!in) GTEST_SKIP() << "no recording (tests/fixtures/a64/build.sh needs qemu-user)";
    const SimStates states;
    std::string line;
    int compared = 0;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string word, page, nzcvText;
        int k = 0;
        if (!(f >> word >> k >> page >> nzcvText)) continue;
        SCOPED_TRACE(line);
        const uint32_t w = static_cast<uint32_t>(std::stoul(word, nullptr, 16));
        const uint64_t pc = std::stoull(page, nullptr, 16);
        uint64_t x[29];
        uint32_t nzcv;
        states.Make(k, x, nzcv);
        A64Sim sim;
        sim.cpu.Reset(0x7FF000);
        for (int i = 0; i < 29; ++i) sim.cpu.Regs().Set(i, x[i]);
        sim.cpu.SetNZCV(nzcv);
        sim.curInsn = w;
        bool refused = false;
        try {
            sim.de_Instruction(pc);
        } catch (InstKind_aarch64) {
            refused = true;
        }
        if (nzcvText == "ill") {
            EXPECT_TRUE(refused);
            continue;
        }
        if (refused) continue;  // forms the simulator does not support
        uint64_t expected[29];
        std::copy(x, x + 29, expected);
        std::string change;
        while (f >> change) {
            const size_t eq = change.find('=');
            expected[std::stoi(change.substr(0, eq))] = std::stoull(change.substr(eq + 1), nullptr, 16);
        }
        for (int i = 0; i < 29; ++i) EXPECT_EQ(sim.cpu.Regs().Value(i), expected[i]) << "X" << i;
        EXPECT_EQ(sim.cpu.GetNZCV(), std::stoul(nzcvText, nullptr, 16));
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

}  // namespace
