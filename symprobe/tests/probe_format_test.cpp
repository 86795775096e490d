/*
 * Pins down FormatProbe, which turns a printf-style format and typed arguments into UTF-8 text
 * under one of two dialects. The dialect decides which character width %s and %S take. One table
 * test compares exact output, and a second test expects std::invalid_argument where format and
 * arguments disagree in type or number. W and N are shorthands for the two dialects, used by the
 * throwing cases.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "probe_format.h"

namespace {

std::string W(std::string_view f, std::initializer_list<ProbeArg> a) { return FormatProbe(ProbeDialect::Wide, f, a); }
std::string N(std::string_view f, std::initializer_list<ProbeArg> a) { return FormatProbe(ProbeDialect::Narrow, f, a); }

TEST(ProbeFormat, ConversionsInBothDialects) {
    struct Case {
        ProbeDialect dialect;
        std::string format;
        std::vector<ProbeArg> args;
        std::string expected;
    };
    // Typed null pointers, so that a null string still has a character width to be matched against
    // %S or %lS.
    const char* none8 = nullptr;
    const char16_t* none16 = nullptr;
    // Width is a minimum: nine-digit 123456789 passes %08I64x uncut, and %0I64x without a width
    // pads nothing. In %lfs the s is literal text after %lf. %d reads an unsigned 32-bit argument
    // as signed, so 0xFFFFFFFF prints as -1.
    const std::vector<Case> cases = {
        {ProbeDialect::Wide, "%016I64x", {uint64_t{0x1f}}, "000000000000001f"},
        {ProbeDialect::Wide, "%08I64x", {uint64_t{0x123456789}}, "123456789"},
        {ProbeDialect::Wide, "%0I64x", {uint64_t{0xab}}, "ab"},
        {ProbeDialect::Wide, "%llx", {~uint64_t{0}}, "ffffffffffffffff"},
        {ProbeDialect::Wide, "[%S]", {"8-bit"}, "[8-bit]"},
        {ProbeDialect::Wide, "%lS|%s", {u"関数", u"x"}, "関数|x"},
        {ProbeDialect::Narrow, "%s", {"関数"}, "関数"},
        {ProbeDialect::Wide, "[%lfs]", {0.0}, "[0.000000s]"},
        {ProbeDialect::Wide, "[%lfs]", {1.25}, "[1.250000s]"},
        {ProbeDialect::Wide, "%d", {-2134}, "-2134"},
        {ProbeDialect::Wide, "%d", {0xFFFFFFFFu}, "-1"},
        {ProbeDialect::Narrow, "ERROR %d / %lld \n", {88, 88LL}, "ERROR 88 / 88 \n"},
        {ProbeDialect::Narrow, "G_trace=%x\n", {0x1fu}, "G_trace=1f\n"},
        {ProbeDialect::Wide, "%S|%lS", {none8, none16}, "(null)|(null)"},
        {ProbeDialect::Wide, "100%%", {}, "100%"},
    };
    for (const Case& c : cases) {
        std::string got;
        // An initializer_list cannot be built from a vector at run time, so the argument count
        // picks the call. A row may hold two arguments at most: a third would be dropped here.
        switch (c.args.size()) {
            case 0: got = FormatProbe(c.dialect, c.format, {}); break;
            case 1: got = FormatProbe(c.dialect, c.format, {c.args[0]}); break;
            default: got = FormatProbe(c.dialect, c.format, {c.args[0], c.args[1]}); break;
        }
        EXPECT_EQ(got, c.expected) << c.format;
    }
}

TEST(ProbeFormat, DisagreeingArgumentsThrow) {
    EXPECT_THROW(W("%I64x", {5}), std::invalid_argument);          // 32-bit value to a 64-bit conversion
    EXPECT_THROW(W("%d", {uint64_t{5}}), std::invalid_argument);   // and the other way round
    EXPECT_THROW(W("%S", {u"wide"}), std::invalid_argument);       // wide dialect: %S is 8-bit
    EXPECT_THROW(W("%s", {"narrow"}), std::invalid_argument);      // wide dialect: %s is UTF-16
    EXPECT_THROW(N("%s", {u"wide"}), std::invalid_argument);       // 8-bit dialect: %s is 8-bit
    EXPECT_THROW(W("%lf", {1}), std::invalid_argument);
    EXPECT_THROW(W("%d %d", {1}), std::invalid_argument);
    EXPECT_THROW(W("%d", {1, 2}), std::invalid_argument);
    EXPECT_THROW(W("%q", {1}), std::invalid_argument);
}

}  // namespace
