/*
 * Compares two fast paths with the slow ones they stand in for. Arm_FindRow must return the row
 * that a first-match walk over the opcode table returns, and FormatOperand must produce the text
 * of vsnprintf or decline the format. In both cases the slow path runs on the same input and
 * serves as the expected answer, so no results are listed by hand.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "arm_opcode/arm_tables.h"
#include "arm_opcode/operand_text.h"

namespace {

// The first matching row wins, so the order of rows in a table matters. A row with a null
// formatter ends the table; without it the walk would run past the array.
template <class V>
const Arm_OpcodeRowT<V>* ScannedRow(const Arm_OpcodeRowT<V>* table, uint32_t word) {
    for (const Arm_OpcodeRowT<V>* row = table; row->formatter; ++row)
        if ((word & row->mask) == row->value) return row;
    return nullptr;
}

// A missing row becomes -1, so two lookups that both find nothing compare as equal.
int RowNumber(const void* table, const void* row, size_t rowSize) {
    return row ? static_cast<int>((static_cast<const char*>(row) - static_cast<const char*>(table)) / rowSize) : -1;
}

TEST(ArmRowIndex, EveryThumb16HalfwordFindsTheRowAScanFinds) {
    // The counter is wider than 16 bits because a uint16_t would wrap at 0xFFFF and the loop would
    // not end.
    for (uint32_t word = 0; word <= 0xFFFF; ++word) {
        const Arm_OpcodeRow16* found = nullptr;
        // A true return only says that the table has an index; found may still be null when no row
        // matches.
        ASSERT_TRUE(Arm_FindRow(Arm_Thumb16Table, word, found));
        ASSERT_EQ(RowNumber(Arm_Thumb16Table, found, sizeof *found),
                  RowNumber(Arm_Thumb16Table, ScannedRow(Arm_Thumb16Table, word), sizeof *found))
            << std::hex << word;
    }
}

// Every value of the top twelve bits, each with low bits that set, clear and
// mix the fields the rows test.
TEST(ArmRowIndex, ThirtyTwoBitTablesFindTheRowAScanFinds) {
    const struct {
        const char* name;
        const Arm_OpcodeRow* table;
    } tables[] = {{"Thumb-32", Arm_Thumb32Table}, {"A32", Arm_A32Table}, {"SIMD", Arm_SimdTable}};
    for (const auto& t : tables) {
        // Restarting the seed gives all three tables the same sequence of words, and a failure
        // repeats on the next run.
        uint32_t seed = 12345;
        for (uint32_t top = 0; top < 4096; ++top)
            for (int k = 0; k < 40; ++k) {
                // The low bits of such a generator repeat after short periods, so bits 8 to 27 are
                // used instead.
                seed = seed * 1103515245u + 12345u;
                const uint32_t low = k == 0 ? 0 : k == 1 ? 0xFFFFF : (seed >> 8) & 0xFFFFF;
                // For example, top 0xE92 with k == 1 gives 0xE92FFFFF.
                const uint32_t word = top << 20 | low;
                const Arm_OpcodeRow* found = nullptr;
                ASSERT_TRUE(Arm_FindRow(t.table, word, found));
                ASSERT_EQ(RowNumber(t.table, found, sizeof *found),
                          RowNumber(t.table, ScannedRow(t.table, word), sizeof *found))
                    << t.name << " " << std::hex << word;
            }
    }
}

TEST(ArmRowIndex, OtherTablesAreLeftToTheScan) {
    const Arm_OpcodeRow own[] = {{{0}, 1, 0, 0, 0, 0, nullptr}};
    const Arm_OpcodeRow* found = nullptr;
    EXPECT_FALSE(Arm_FindRow(own, 0, found));
    EXPECT_FALSE(Arm_FindRow(Arm_CoprocTable, 0, found));
}

// The string is built from the reported length, so a wrong length shows up as a mismatch even if
// the characters are right.
std::string Formatted(const char* format, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, format);
    size_t length = 0;
    const bool done = FormatOperand(buf, sizeof buf, format, ap, length);
    va_end(ap);
    return done ? std::string(buf, length) : "<vsnprintf>";
}

// The buffer has the same size as in Formatted, so both cut long text after 255 characters.
std::string Printed(const char* format, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

// The arguments are evaluated twice, once for each formatter, so they must have no side effects.
#define SAME_AS_PRINTF(...) EXPECT_EQ(Formatted(__VA_ARGS__), Printed(__VA_ARGS__)) << #__VA_ARGS__

TEST(ArmOperandText, FormatsAsVsnprintfDoes) {
    SAME_AS_PRINTF("#%" PRIu32, uint32_t{0});
    SAME_AS_PRINTF("#%" PRIu32, uint32_t{4294967295u});
    SAME_AS_PRINTF("], #%d", -255);
    // The magnitude of INT_MIN does not fit in an int, so plain negation would overflow.
    SAME_AS_PRINTF(", #%d", INT_MIN);
    SAME_AS_PRINTF("%d|%i", INT_MAX, 0);
    SAME_AS_PRINTF("0x%08" PRIx32 " 0x%04" PRIx32 " 0x%x", uint32_t{0xBEEF}, uint32_t{0x12345}, 0u);
    SAME_AS_PRINTF("%X %02x %01x", 0xABCDEFu, 0u, 7u);
    // A zero value with precision 0 prints no digits at all, while %.3u pads 5 to 005.
    SAME_AS_PRINTF("#0x%.8" PRIx32 " %.0x %.0d %.3u", uint32_t{0x1F}, 0u, 0, 5u);
    SAME_AS_PRINTF("+0x%" PRIx64 "> %" PRIu64, uint64_t{0x123456789ABCDEF0ull}, uint64_t{18446744073709551615ull});
    SAME_AS_PRINTF("%lld %llx", LLONG_MIN, 0xFFFFFFFFFFFFFFFFull);
    // A minus flag or a precision cancels the zero flag: %05d gives -0042, but %05.3d gives -042
    // after one space.
    SAME_AS_PRINTF("[%5d|%-5d|%05d|%-05d|%5.3d|%05.3d]", -42, -42, -42, -42, -42, -42);
    SAME_AS_PRINTF("[%8x|%-8x|%08x|%2x]", 0xABu, 0xABu, 0xABu, 0xABCDu);
    SAME_AS_PRINTF("{d%" PRIu32 "-d%" PRIu32 "}, %s%%", uint32_t{8}, uint32_t{15}, "sp");
    SAME_AS_PRINTF("[%s|%6s|%-6s|%.2s|%6.2s]", "", "pc", "pc", "pcx", "pcx");
    SAME_AS_PRINTF("no conversion at all");
}

TEST(ArmOperandText, LongTextIsCutWhereVsnprintfCutsIt) {
    const std::string name(300, 'n');
    SAME_AS_PRINTF("%s", name.c_str());
    SAME_AS_PRINTF("<%s+0x%x>", name.c_str(), 0x40u);
    // 250 columns leave room for five more characters, so the cut falls inside the number, after "
    // 1234".
    SAME_AS_PRINTF("%250s%10d", "x", 123456789);
    // The first string fills the buffer up to its terminator, so the b must vanish; the next line
    // leaves one byte spare.
    SAME_AS_PRINTF("%s%s", std::string(255, 'a').c_str(), "b");
    SAME_AS_PRINTF("%s", std::string(254, 'a').c_str());
}

TEST(ArmOperandText, OtherConversionsAreLeftToVsnprintf) {
    // "%d%c" must be declined even though its first conversion is supported. Printed is not called
    // here, since the int arguments do not fit formats such as %.7g.
    for (const char* format : {"%c", "%.7g", "%+d", "% d", "%#x", "%*d", "%hd", "%zu", "%d%c"})
        EXPECT_EQ(Formatted(format, 1, 2, 3), "<vsnprintf>") << format;
    // A null %s is undefined for vsnprintf, so only the refusal is checked.
    EXPECT_EQ(Formatted("%s", static_cast<const char*>(nullptr)), "<vsnprintf>");
}

TEST(ArmOperandText, HexDigitsOfTheLowBits) {
    char out[16];
    const struct {
        uint32_t value;
        int digits;
        const char* text;
    } cases[] = {{0xF000F800u, 8, "f000f800"}, {0xF000F800u, 4, "f800"}, {0x4770u, 4, "4770"},
                 {0x1FFu, 2, "ff"},           {0u, 8, "00000000"},     {0xABCu, 4, "0abc"}};
    for (const auto& c : cases) {
        // The digit count both cuts and pads: 0x1FF with 2 digits gives ff, 0xABC with 4 gives
        // 0abc. The comparison also relies on HexDigits ending the text, as out is not
        // initialised.
        HexDigits(out, c.value, c.digits);
        EXPECT_STREQ(out, c.text) << std::hex << c.value << " " << c.digits;
    }
}

}  // namespace
