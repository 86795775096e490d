#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "arm_test_support.h"

namespace {

struct ThumbLine {
    uint32_t address;
    uint32_t word;
    std::string mnemonic;
};

// "word mnemonic" lines (lists) or "address word mnemonic" lines (images).
std::vector<ThumbLine> ReadThumb(const std::string& name, bool withAddress) {
    std::ifstream in(std::string(QUARRIN_TEST_DATA) + "/data/arm/" + name);
    std::vector<ThumbLine> lines;
    std::string text;
    uint32_t address = 0;
    while (std::getline(in, text)) {
        std::istringstream row(text);
        std::string a, word, mnemonic;
        if (withAddress) row >> a;
        row >> word >> mnemonic;
        if (word.empty()) continue;
        if (withAddress) address = static_cast<uint32_t>(std::stoul(a, nullptr, 16));
        lines.push_back({address, static_cast<uint32_t>(std::stoul(word, nullptr, 16)), mnemonic});
        address += word.size() == 4 ? 2 : 4;
    }
    return lines;
}

std::string DecodeThumbLine(Arm_DisASM& d, const ThumbLine& l) {
    Zp_Dasm line;
    line.addr.address = l.address;
    uint64_t next = 0;
    d.DecodeLine(line, l.word, 0, next);
    return line.asmText;
}

std::string ThumbMnemonic(const std::string& text) { return text.substr(0, text.find('\t')); }

// Words whose mnemonic deliberately differs from objdump's, with the reason.
const std::map<uint32_t, const char*> kThumbReviewed = {
    {0xf3c08000, "objdump's text is the same; its mnemonic is cut at the first blank"},
    {0xf7808000, "objdump's text is the same; its mnemonic is cut at the first blank"},
};

template <class V>
std::vector<uint32_t> ThumbUses(const Arm_OpcodeRowT<V>* table) {
    std::vector<uint32_t> uses;
    for (int i = 0; table[i].formatter; ++i) uses.push_back(table[i].Uses());
    return uses;
}

// Row numbers (from 1) that no word of the lists reached.
template <class V>
std::string UnreachedThumb(const Arm_OpcodeRowT<V>* table, const std::vector<uint32_t>& before,
                      const std::set<int>& shadowed) {
    std::ostringstream out;
    for (size_t i = 0; i < before.size(); ++i)
        if (table[i].Uses() == before[i] && !shadowed.count(static_cast<int>(i) + 1)) out << i + 1 << " ";
    return out.str();
}

TEST(ArmThumbOracle, ListsMatchObjdumpAndEveryRowIsReached) {
    const std::vector<uint32_t> before16 = ThumbUses(Arm_Thumb16Table);
    const std::vector<uint32_t> before32 = ThumbUses(Arm_Thumb32Table);
    std::ostringstream mismatches;
    int total = 0;
    for (const char* name : {"thumb16_rows.txt", "thumb16_v6m_rows.txt", "thumb32_rows.txt",
                             "thumb32_a_rows.txt", "thumb32_m_rows.txt"}) {
        const std::vector<ThumbLine> lines = ReadThumb(name, false);
        EXPECT_GT(lines.size(), 5u) << name;
        Arm_DisASM d(nullptr, 0, false, nullptr);
        for (const ThumbLine& l : lines) {
            ++total;
            const std::string ours = ThumbMnemonic(DecodeThumbLine(d, l));
            if (ours == l.mnemonic || kThumbReviewed.count(l.word)) continue;
            mismatches << name << " " << std::hex << l.word << ": ours \"" << ours << "\" objdump \""
                       << l.mnemonic << "\"\n";
        }
    }
    EXPECT_GT(total, 350);
    EXPECT_EQ(mismatches.str(), "");

    // Rows whose words an earlier row takes: D 83 (rows 81 and 82, svc and
    // udf, take all of de00-dfff).
    EXPECT_EQ(UnreachedThumb(Arm_Thumb16Table, before16, {83}), "");
    EXPECT_EQ(UnreachedThumb(Arm_Thumb32Table, before32, {}), "");
}

TEST(ArmThumbOracle, WholeThumbImagesMatchObjdump) {
    for (const char* name : {"image_thumb_m0.txt", "image_thumb_m4.txt", "image_thumb_m3_be8.txt",
                             "image_thumb-newlib-c-O2.txt", "image_thumb-be-c-O2.txt"}) {
        SCOPED_TRACE(name);
        const std::vector<ThumbLine> lines = ReadThumb(name, true);
        ASSERT_GT(lines.size(), 100u);
        Regs32 regs(16);
        Arm_DisASM d(nullptr, 0, std::string(name).find("be") != std::string::npos, &regs);
        int same = 0;
        std::ostringstream failures;
        for (const ThumbLine& l : lines) {
            const std::string ours = DecodeThumbLine(d, l);
            if (ThumbMnemonic(ours) == l.mnemonic)
                ++same;
            else
                failures << std::hex << l.address << " " << l.word << ": ours \"" << ours << "\" objdump \""
                         << l.mnemonic << "\"\n";
        }
        EXPECT_GE(same * 1000, static_cast<int>(lines.size()) * 999) << failures.str();
    }
}

}  // namespace
