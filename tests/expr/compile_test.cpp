/*
 * Checks what an expression text is compiled into: a constant, or a list of tokens closed by an
 * end token. The tests look at the compiled form and evaluate nothing. They wrap a text in an
 * Expression, walk its token list and compare kinds, stored values or, through yy_expr_differs,
 * two whole expressions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/expression.h"
#include "text/support/text_environment.h"

namespace tarv {
namespace {

using enum ExprTokenKind;

/// The kinds of the tokens up to and including the end token.
std::vector<ExprTokenKind> kinds_of(const Expression& expression) {
    std::vector<ExprTokenKind> kinds;
    const ExprToken* token = expression.get().tokens();
    for (; token->kind != kEnd; ++token) kinds.push_back(token->kind);
    kinds.push_back(kEnd);
    return kinds;
}

TEST(Compilation, OnlyZeroOneAndNothingAreConstants) {
    const test::TextEnvironment environment;
    EXPECT_EQ(yy_compile("1"), yy_expr::constant(true));
    EXPECT_EQ(yy_compile("01"), yy_expr::constant(true));
    EXPECT_EQ(yy_compile("0"), yy_expr::constant(false));
    EXPECT_EQ(yy_compile(""), yy_expr::constant(false));
    // Blanks are a text, though one without tokens.
    EXPECT_EQ(kinds_of(Expression("  ")), std::vector{kEnd});
    // A token list shows that the text did not become a constant: 1.0 does not, although 01 does.
    EXPECT_NE(Expression("1.0").get().tokens(), nullptr);
    EXPECT_NE(Expression("2").get().tokens(), nullptr);
}

TEST(Compilation, TurnsTheTextIntoTokens) {
    const test::TextEnvironment environment;
    // The same "a*" is a pattern after in and a string after =. An unclosed string leaves only the
    // end token, 1e5 splits into a number and a name while 1.5E2 is one real, and 2147483648 is
    // one past INT32_MAX and so turns real. The characters %, ! and $ become kinds with their own
    // character codes.
    const struct {
        std::string text;
        std::vector<ExprTokenKind> kinds;
    } cases[] = {
        {"x in \"a*\" \"b*\"", {kName, kIn, kRegex, kRegex, kEnd}},
        {"x = \"a*\"", {kName, kEqual, kString, kEnd}},
        {"\"abc", {kEnd}},
        {"a$b.c_1", {kName, kEnd}},
        {"1e5", {kInteger, kName, kEnd}},
        {".5e-3+1.5E2", {kReal, kPlus, kReal, kEnd}},
        {"2147483647 2147483648", {kInteger, kReal, kEnd}},
        {"a=>b=<c><d:=$$",
         {kName, kGreaterOrEqual, kName, kLessOrEqual, kName, kNotEqual, kName, kAssign, kOperand, kEnd}},
        {"%!$", {ExprTokenKind{'%'}, ExprTokenKind{'!'}, ExprTokenKind{'$'}, kEnd}},
        {"SIN(Pi)\\2", {kSin, kOpenParenthesis, kPi, kCloseParenthesis, kRemainder, kInteger, kEnd}},
        {"fmin(x) ? true : FALSE",
         {kFmin, kOpenParenthesis, kName, kCloseParenthesis, kQuestionMark, kTrue, kColon, kFalse, kEnd}},
    };
    for (const auto& [text, kinds] : cases) EXPECT_EQ(kinds_of(Expression(text)), kinds) << text;
}

TEST(Compilation, KeepsValuesAndLowerCaseNames) {
    const test::TextEnvironment environment;
    // The & signs take the odd places, so the operands are at 0, 2, 4 and 6; a doubled quote
    // inside a string stands for one.
    const Expression expression("MyVar & \"say \"\"hi\"\"\" & 2147483648 & 12");
    const ExprToken* tokens = expression.get().tokens();
    EXPECT_EQ(tokens[0].text(), "myvar");
    EXPECT_EQ(tokens[2].text(), "say \"hi\"");
    EXPECT_EQ(tokens[4].real, 2147483648.0);
    EXPECT_EQ(tokens[6].integer, 12);

    // Function names match whatever their case, while a different number, a longer list or a
    // different string makes expressions differ.
    EXPECT_FALSE(yy_expr_differs(Expression("SIN(1)").get(), Expression("sin(1)").get()));
    EXPECT_TRUE(yy_expr_differs(Expression("sin(1)").get(), Expression("sin(2)").get()));
    EXPECT_TRUE(yy_expr_differs(Expression("sin(1)").get(), Expression("sin(1)+1").get()));
    EXPECT_TRUE(yy_expr_differs(Expression("\"a\"").get(), Expression("\"b\"").get()));
}

}  // namespace
}  // namespace tarv
