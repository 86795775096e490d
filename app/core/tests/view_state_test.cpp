/*
 * Checks four saved view-state formats by encoding records, cutting or hand-building the bytes,
 * and decoding them again. The decoders share one rule: a record cut short at the end is dropped,
 * the whole ones before it stay, and the call still succeeds. Three of the formats report through
 * a bool, expected to be false for a header that is too short or a version of 2. The node relation
 * rules have no such result and come back as a plain list.
 */
#include "core/view_state.h"
#include "framework/zep_commands.h"

#include <gtest/gtest.h>

namespace {

// Writes the low byte first whatever the machine's own byte order: 0x7FFF0001 gives 01 00 FF 7F.
QByteArray U32(std::uint32_t v) {
    QByteArray b;
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

}  // namespace

TEST(PaneVisibleState, TwoPanesGiveTwentySixBytes) {
    const QByteArray bytes = EncodePaneVisibleState({{ZEP_ID_VIEW_FUNCTION_LIST, false, false}, {0x7FFF0001, true, true}});
    // The lengths are passed because a QByteArray built from a bare literal ends at the first zero
    // byte. The header is "4.0" filled up with zeros to 10 bytes; each pane then takes 8, its id,
    // two flag bytes and two zero bytes, so 10 + 2 * 8 = 26.
    const QByteArray expected = QByteArray("4.0\0\0\0\0\0\0\0", 10) + U32(ZEP_ID_VIEW_FUNCTION_LIST) + QByteArray("\0\0\0\0", 4) +
                                U32(0x7FFF0001) + QByteArray("\1\1\0\0", 4);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.size(), 26);
    std::vector<PaneStateRecord> back;
    ASSERT_TRUE(DecodePaneVisibleState(bytes, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].id, ZEP_ID_VIEW_FUNCTION_LIST);
    EXPECT_FALSE(back[0].open);
    EXPECT_TRUE(back[1].open && back[1].selected);
}

TEST(PaneVisibleState, TruncatedAndEmpty) {
    std::vector<PaneStateRecord> back;
    EXPECT_FALSE(DecodePaneVisibleState(QByteArray("4.0", 3), back));
    QByteArray bytes = EncodePaneVisibleState({{1, true, false}, {2, true, true}});
    // Leaves 25 bytes: the header of 10, one whole pane of 8, and 7 bytes of the second pane,
    // which is too little to keep.
    bytes.chop(1);
    ASSERT_TRUE(DecodePaneVisibleState(bytes, back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].id, 1u);
}

TEST(ProgramViewInfo, RecordsSplitEmptyNameAndTruncation) {
    QByteArray file = U32(1);
    file += EncodeProgramViewEntry({QString(), 7, true});
    file += EncodeProgramViewEntry({QStringLiteral("prog.elfDst@@main.c"), 42, false});
    file += EncodeProgramViewEntry({QStringLiteral("名前"), 3, true});
    std::vector<ProgramViewEntry> entries;
    ASSERT_TRUE(DecodeProgramViewInfo(file, entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].name.isEmpty());
    EXPECT_EQ(entries[0].position, 7u);
    EXPECT_FALSE(entries[1].build1);
    EXPECT_EQ(entries[2].name, QStringLiteral("名前"));

    // A record cut anywhere is dropped; earlier ones stay.
    for (int cut = 1; cut < EncodeProgramViewEntry({QStringLiteral("名前"), 3, true}).size(); ++cut) {
        // Emptied by hand so that the count of 2 comes from this decode alone.
        entries.clear();
        ASSERT_TRUE(DecodeProgramViewInfo(file.left(file.size() - cut), entries));
        EXPECT_EQ(entries.size(), 2u) << cut;
    }
    // A length far beyond the file ends the reading without a huge allocation.
    entries.clear();
    ASSERT_TRUE(DecodeProgramViewInfo(U32(1) + U32(0x7FFFFFFF) + QByteArray(8, 'x'), entries));
    EXPECT_TRUE(entries.empty());
    // Version 2 is refused even though the record behind it is whole. The two bytes below are too
    // few to hold the version at all.
    EXPECT_FALSE(DecodeProgramViewInfo(U32(2) + EncodeProgramViewEntry({"a", 1, true}), entries));
    EXPECT_FALSE(DecodeProgramViewInfo(QByteArray("\1\0", 2), entries));
}

TEST(DiffViewInfo, KindsLinesAndVersion) {
    DiffDisAsmEntry f{QStringLiteral("f1"), QStringLiteral("f2"), 0x1000, 0x2000, 5, 6};
    QByteArray file = U32(1) + EncodeDiffViewSource("a/x.c", "b/x.c", 0x00000009) + EncodeDiffViewFunction(f);
    DiffViewRecords records;
    ASSERT_TRUE(DecodeDiffViewInfo(file, records));
    ASSERT_EQ(records.sources.size(), 1u);
    // Lines are read back one higher than stored: 9 gives 10 here, and the low word 4 gives 5
    // further down.
    EXPECT_EQ(records.sources[0].line, 10);
    EXPECT_EQ(records.sources[0].state, 1u);
    ASSERT_EQ(records.functions.size(), 1u);
    EXPECT_EQ(records.functions[0].name2, "f2");
    EXPECT_EQ(records.functions[0].position2, 0x2000u);

    // Only the low word of the line counts.
    QByteArray high =
        U32(1) + U32(0) + U32(0) + U32(0) + U32(4) + U32(0xFFFF) + U32(1) + QByteArray(12, '\0');
    // The same records object is passed again, so a count of 1 holds only if decoding replaces
    // what the last call left there.
    ASSERT_TRUE(DecodeDiffViewInfo(high, records));
    ASSERT_EQ(records.sources.size(), 1u);
    EXPECT_EQ(records.sources[0].line, 5);

    EXPECT_FALSE(DecodeDiffViewInfo(U32(2) + EncodeDiffViewFunction(f), records));
    ASSERT_TRUE(DecodeDiffViewInfo(file.left(file.size() - 3), records));
    EXPECT_EQ(records.sources.size(), 1u);
    EXPECT_TRUE(records.functions.empty());
}

TEST(NodeRelationFile, ScrambleRoundTrip) {
    EXPECT_TRUE(DecodeNodeRelationRules(QByteArray()).empty());
    const std::vector<std::string> rules = {"", "func_a=func_b", "関数\x01\xff", std::string(300, 'z')};
    const QByteArray bytes = EncodeNodeRelationRules(rules);
    EXPECT_EQ(DecodeNodeRelationRules(bytes), rules);
    // The text is not stored in the clear.
    EXPECT_EQ(bytes.indexOf("func_a"), -1);
    // One byte scrambled by hand: 'A' (0x41) rotated left by 3 is 0x0A, complemented 0xF5.
    const QByteArray one = EncodeNodeRelationRules({"A"});
    // Four bytes stand before the text, so the single scrambled character is at index 4.
    ASSERT_EQ(one.size(), 5);
    EXPECT_EQ(std::uint8_t(one[4]), 0xF5);
    // A cut record is dropped, the earlier ones kept.
    auto cut = DecodeNodeRelationRules(bytes.left(bytes.size() - 1));
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[1], rules[1]);
}
