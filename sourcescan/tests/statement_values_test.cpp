// The grammar's in-place joins give the texts JoinTokens gives.
#include <gtest/gtest.h>

#include <string>

#include "analyze_utility.h"
#include "statement_actions.h"

namespace {

TEST(StatementValues, JoinInPlaceMatchesJoinTokens)
{
    const char* pieces[] = {"", "int", "f", "(a)", "\"s\"", "\"", "::", ":", "a->", "->", "x>", ">", "<",
                            "a\\", "\xe3\x81\x82", "_1", "9", "*", "=", "'c'"};
    ResetValuePool();
    for (const char* a : pieces) {
        for (const char* b : pieces) {
            const std::string expected = JoinTokens(2, a, b);
            EXPECT_EQ(S(J(N(a), N(b))), expected) << "[" << a << "] [" << b << "]";
        }
    }
}

TEST(StatementValues, ConcatenationAndPrefix)
{
    ResetValuePool();
    GValue v = C(N("int"), N(" f"));
    EXPECT_EQ(S(v), "int f");
    EXPECT_EQ(S(P("static ", v)), "static int f");
    EXPECT_EQ(S(C(0, N("x"))), "x");  // a statement's "none" never takes text
    EXPECT_EQ(S(0), "");
    EXPECT_EQ(S(ParenthesisText(N("(\"a\", b)"))), "( \"a\", b)");
    EXPECT_EQ(S(ParenthesisText(N("("))), "()");
    GValue kept = N("lookahead");
    for (int i = 0; i < 5000; ++i)
        N("filler");
    CompactValuePool(true, kept);
    EXPECT_EQ(S(kept), "lookahead");
    EXPECT_LT(kept, 10u);
}

}  // namespace
