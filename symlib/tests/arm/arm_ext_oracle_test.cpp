/*
 * Runs instruction words through Arm_DisASM and compares the mnemonic at the start of each text
 * with the one recorded from objdump. One test takes lists of single words, the other takes images
 * line by line. Both rely on the use counters in the rows of Arm_CoprocTable and Arm_SimdTable: a
 * snapshot before decoding, compared with the counters afterwards, shows which rows took part. The
 * counters outlive a single decoder, so only the difference between two snapshots has a meaning.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "arm_test_support.h"

namespace {

struct ExtOracleLine {
    uint32_t word;
    std::string mnemonic;
};

// Columns past the second are ignored and blank lines are skipped. A file that cannot be opened
// gives an empty list, not an error, so the caller has to check the size.
std::vector<ExtOracleLine> ReadExtOracle(const std::string& name) {
    std::ifstream in(std::string(QUARRIN_TEST_DATA) + "/data/arm/" + name);
    std::vector<ExtOracleLine> lines;
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream row(text);
        std::string word, mnemonic;
        row >> word >> mnemonic;
        if (word.empty()) continue;
        lines.push_back({static_cast<uint32_t>(std::stoul(word, nullptr, 16)), mnemonic});
    }
    return lines;
}

// objdump's lists keep the mnemonic up to its first tab or blank.
std::string MnemonicOf(const std::string& text) { return text.substr(0, text.find_first_of("\t ")); }

// The third argument of DecodeLine selects the instruction set: 0 for Thumb, 1 for ARM.
std::string DecodeThumb(Arm_DisASM& d, uint32_t word) {
    Zp_Dasm line;
    line.addr.address = 0x100;
    uint64_t next = 0;
    d.DecodeLine(line, word, 0, next);
    return line.asmText;
}

std::vector<uint32_t> Uses(const Arm_OpcodeRow* table) {
    std::vector<uint32_t> uses;
    for (int i = 0; i < Arm_TableRows(table); ++i) uses.push_back(table[i].Uses());
    return uses;
}

// The snapshot in before must come from the same table, since it is indexed by row number. The
// result lists row numbers instead of a count, so a failed comparison with the empty string names
// the rows.
std::string Unreached(const Arm_OpcodeRow* table, const std::vector<uint32_t>& before, const std::set<int>& skip) {
    std::ostringstream out;
    for (int i = 0; i < Arm_TableRows(table); ++i)
        if (table[i].Uses() == before[i] && !table[i].IsMarker() && !skip.count(i)) out << i << " ";
    return out.str();
}

// The ARMv8 VSEL, VMAXNM and VMINNM rows leave bit 4 open and stand before
// MCR2 and MRC2, so they also take words objdump reads as those transfers.
bool Reviewed(const std::string& ours, const std::string& objdump, uint32_t word) {
    const bool v8 = ours.rfind("vsel", 0) == 0 || ours.rfind("vmaxnm", 0) == 0 || ours.rfind("vminnm", 0) == 0;
    return v8 && (word & 0x10) && (objdump == "mcr2" || objdump == "mrc2");
}

TEST(ArmExtOracle, MnemonicsMatchObjdumpAndEveryRowIsReached) {
    // Taken once, ahead of both lists: a row counts as reached when either the A32 or the Thumb
    // words hit it.
    const auto coproc = Uses(Arm_CoprocTable);
    const auto simd = Uses(Arm_SimdTable);
    for (const char* name : {"ext_a32_rows.txt", "ext_thumb_rows.txt"}) {
        SCOPED_TRACE(name);
        const bool thumb = std::string(name).find("thumb") != std::string::npos;
        const std::vector<ExtOracleLine> lines = ReadExtOracle(name);
        // Without this check a missing file would leave the loop below empty and the mismatch test
        // would pass.
        ASSERT_GT(lines.size(), 1000u);
        std::ostringstream mismatches;
        for (const ExtOracleLine& l : lines) {
            Arm_DisASM d(nullptr, 0, false, nullptr);
            const std::string ours = thumb ? DecodeThumb(d, l.word) : DecodeArm(d, l.word);
            if (MnemonicOf(ours) == l.mnemonic || Reviewed(ours, l.mnemonic, l.word)) continue;
            mismatches << std::hex << l.word << ": ours \"" << ours << "\" objdump \"" << l.mnemonic << "\"\n";
        }
        EXPECT_EQ(mismatches.str(), "");
    }
    // Row 127 (vmov Rt, Rt2, Dm; value bit 22 outside its mask) matches no
    // word; row 55 prints those transfers.
    EXPECT_EQ(Unreached(Arm_CoprocTable, coproc, {127}), "");
    EXPECT_EQ(Unreached(Arm_SimdTable, simd, {}), "");
}

// Whole images: every code line against objdump, overall and over the lines
// that tables A and B format.
TEST(ArmExtOracle, FloatAndVectorImagesMatchObjdump) {
    for (const char* name : {"image_ext_m4.txt", "image_ext_neon.txt"}) {
        SCOPED_TRACE(name);
        const bool thumb = std::string(name).find("m4") != std::string::npos;
        std::ifstream in(std::string(QUARRIN_TEST_DATA) + "/data/arm/" + name);
        ASSERT_TRUE(in);
        Regs32 regs(16);
        // One decoder serves the whole image, so IT state set by one line reaches the lines after
        // it.
        Arm_DisASM d(nullptr, 0, false, &regs);
        std::string text;
        int total = 0, same = 0, ext = 0, extSame = 0;
        std::ostringstream failures;
        while (std::getline(in, text)) {
            std::istringstream row(text);
            std::string address, word, mnemonic;
            row >> address >> word >> mnemonic;
            if (word.empty()) continue;
            Zp_Dasm line;
            line.addr.address = std::stoul(address, nullptr, 16);
            uint64_t next = 0;
            const auto coproc = Uses(Arm_CoprocTable);
            const auto simd = Uses(Arm_SimdTable);
            d.DecodeLine(line, static_cast<uint32_t>(std::stoul(word, nullptr, 16)), thumb ? 0 : 1, next);
            // A changed counter in either table means one of its rows handled this line.
            const bool fromExt = Uses(Arm_CoprocTable) != coproc || Uses(Arm_SimdTable) != simd;
            const bool match = MnemonicOf(line.asmText) == mnemonic;
            ++total;
            same += match;
            ext += fromExt;
            extSame += fromExt && match;
            if (!match) failures << address << " " << word << ": ours \"" << line.asmText << "\" objdump \"" << mnemonic << "\"\n";
        }
        // With ext at zero the last check would read 0 >= 0 and pass without having tested
        // anything.
        ASSERT_GT(ext, 50);
        // Integer form of a 99.9 percent floor: 2000 lines may hold 2 mismatches (1998000 >=
        // 1998000), while below 1000 lines a single one fails.
        EXPECT_GE(same * 1000, total * 999) << failures.str();
        EXPECT_GE(extSame * 1000, ext * 999) << failures.str();
    }
}

}  // namespace
