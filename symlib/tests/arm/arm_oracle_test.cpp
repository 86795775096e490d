/*
 * Holds the A32 decoder against mnemonics recorded from objdump and pins the layout of the opcode
 * tables. The word list test also reads the use counters of Arm_A32Table before and after, to show
 * that its rows can be reached. The image test decodes program listings at their recorded
 * addresses and accepts a small share of differences. The last test fixes rows by index, because a
 * row can take words that a later row would match as well.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "arm_test_support.h"

namespace {

struct OracleLine {
    uint32_t word;
    std::string mnemonic;
};

// The first column is read as a hexadecimal number and the second as the mnemonic; lines without a
// first column are dropped. An unreadable file gives an empty list, which the caller has to rule
// out.
std::vector<OracleLine> ReadOracle(const std::string& name) {
    std::ifstream in(std::string(QUARRIN_TEST_DATA) + "/data/arm/" + name);
    std::vector<OracleLine> lines;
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

// Cuts at the tab between mnemonic and operands. Text without a tab comes back whole, since find
// then returns npos.
std::string Mnemonic(const std::string& text) { return text.substr(0, text.find('\t')); }

// Words whose text deliberately differs from objdump's, with the reason.
const std::map<uint32_t, const char*> kReviewed = {
    {0xe3200000, "hint space outside the named hints prints <UNPREDICTABLE>, objdump nop"},
    {0xf0000000, "condition 1111 on a pattern with a free condition prints it with <und>"},
};

TEST(ArmOracle, A32MnemonicsMatchObjdumpAndEveryRowIsReached) {
    const std::vector<OracleLine> lines = ReadOracle("a32_rows.txt");
    ASSERT_GT(lines.size(), 300u);
    const int rows = Arm_TableRows(Arm_A32Table);
    std::vector<uint32_t> before(rows);
    // The counters may already hold hits from other tests, so a row counts as reached only if its
    // number changes after this point.
    for (int i = 0; i < rows; ++i) before[i] = Arm_A32Table[i].Uses();

    Arm_DisASM d(nullptr, 0, false, nullptr);
    uint32_t address = 0;
    std::ostringstream mismatches;
    for (const OracleLine& l : lines) {
        const std::string ours = Mnemonic(DecodeArm(d, l.word, address));
        address += 4;
        // Reviewed words are skipped only here, after decoding, so they still count towards the
        // rows they reach.
        if (ours == l.mnemonic || kReviewed.count(l.word)) continue;
        mismatches << std::hex << l.word << ": ours \"" << ours << "\" objdump \"" << l.mnemonic << "\"\n";
    }
    EXPECT_EQ(mismatches.str(), "");

    // Rows the order shadows: their words are taken by an earlier row.
    const std::set<int> shadowed = {224, 225, 265};
    std::ostringstream unreached;
    for (int i = 0; i < rows; ++i)
        if (Arm_A32Table[i].Uses() == before[i] && !shadowed.count(i)) unreached << i << " ";
    // Compared as text so that a failure prints the numbers of the rows that no word reached.
    EXPECT_EQ(unreached.str(), "");
}

}  // namespace

namespace {

TEST(ArmOracle, WholeArmImagesMatchObjdump) {
    for (const char* name : {"image_armv5te.txt", "image_armv7a.txt", "image_armv7a_be8.txt"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(QUARRIN_TEST_DATA) + "/data/arm/" + name);
        ASSERT_TRUE(in) << name;
        Regs32 regs(16);
        // A new decoder for each image, then kept for all its lines.
        Arm_DisASM d(nullptr, 0, false, &regs);
        std::string text;
        int total = 0, same = 0;
        std::ostringstream failures;
        while (std::getline(in, text)) {
            std::istringstream row(text);
            std::string address, word, mnemonic;
            row >> address >> word >> mnemonic;
            if (word.empty()) continue;
            const uint32_t w = static_cast<uint32_t>(std::stoul(word, nullptr, 16));
            const uint32_t a = static_cast<uint32_t>(std::stoul(address, nullptr, 16));
            // Decoding at the recorded address keeps pc-relative operands in a failure message
            // comparable with the listing.
            const std::string ours = DecodeArm(d, w, a);
            ++total;
            if (Mnemonic(ours) == mnemonic)
                ++same;
            else
                failures << address << " " << word << ": ours \"" << ours << "\" objdump \"" << mnemonic << "\"\n";
        }
        // An image with hardly any lines would make the ratio below meaningless.
        ASSERT_GT(total, 100);
        // At least 999 of 1000 lines have to agree. In integers, 5000 lines allow 5 differences
        // (4995000 >= 4995000), and fewer than 1000 lines allow none.
        EXPECT_GE(same * 1000, total * 999) << failures.str();
    }
}

}  // namespace

namespace {

TEST(ArmTables, TellingRowsStandAtTheirPositions) {
    // Checked first and fatal, because the indexes below run up to 334 and would read past the end
    // of a shorter table.
    ASSERT_EQ(Arm_TableRows(Arm_A32Table), 335);
    // Some positions matter because masks overlap. Rows 293 and 308 match a single exact register
    // list under 0x0fffffff, while row 309 has the mask 0x0fff0000 and would take 0x092d0001 as
    // well, so it has to come after them. Row 334 has mask 0 and matches whatever is left; placed
    // earlier, it would hide the rows behind it.
    const struct {
        int row;
        uint32_t value, mask;
        Arm_Formatter f;
    } rows[] = {
        {0, 0xe1a00000, 0xffffffff, &Arm_DisASM::a32_nop},
        {5, 0x01000090, 0x0fb00ff0, &Arm_DisASM::a32_swp},
        {34, 0x0730f010, 0x0ff0f0f0, &Arm_DisASM::a32_udiv},
        {48, 0x00300090, 0x0f3000f0, &Arm_DisASM::a32_undefined},
        {92, 0x06100f70, 0x0ff00ff0, &Arm_DisASM::a32_ssub16},
        {161, 0x06e00070, 0x0ff00ff0, &Arm_DisASM::a32_uxtab},
        {177, 0x06a00010, 0x0fe00ff0, &Arm_DisASM::a32_ssat},
        {195, 0x000000f0, 0x0e1000f0, &Arm_DisASM::a32_strd},
        {224, 0x04400000, 0x0e500000, &Arm_DisASM::a32_strbPlain},
        {228, 0x00500090, 0x0e5000f0, &Arm_DisASM::a32_undefined},
        {265, 0x0130f000, 0x0ff0f010, &Arm_DisASM::a32_bx},
        {288, 0x06000010, 0x0e000010, &Arm_DisASM::a32_undefined},
        {293, 0x092d0001, 0x0fffffff, &Arm_DisASM::a32_stmfd},
        {308, 0x092d8000, 0x0fffffff, &Arm_DisASM::a32_stmfd},
        {309, 0x092d0000, 0x0fff0000, &Arm_DisASM::a32_push},
        {328, 0x08bd0000, 0x0fff0000, &Arm_DisASM::a32_pop},
        {331, 0x0a000000, 0x0e000000, &Arm_DisASM::a32_b},
        {333, 0x03200000, 0x0fff00ff, &Arm_DisASM::a32_unpredictable},
        {334, 0x00000000, 0x00000000, &Arm_DisASM::a32_undefined},
    };
    for (const auto& r : rows) {
        const Arm_OpcodeRow& row = Arm_A32Table[r.row];
        EXPECT_EQ(row.value, r.value) << r.row;
        EXPECT_EQ(row.mask, r.mask) << r.row;
        EXPECT_TRUE(row.formatter == r.f) << r.row;
        EXPECT_FALSE(row.IsMarker()) << r.row;
    }
    // D and E end in a row that catches every word.
    EXPECT_EQ(Arm_Thumb16Table[Arm_TableRows(Arm_Thumb16Table) - 1].mask, 0);
    // The index is taken from the row count, so this holds when rows are added ahead of the last
    // one.
    EXPECT_EQ(Arm_Thumb32Table[Arm_TableRows(Arm_Thumb32Table) - 1].mask, 0u);
}

}  // namespace
