/*
 * Checks expressions from their text to their value: `Expression` compiles a text, the `yy_eval_*`
 * entries evaluate it, and the fixture's `value_of` does both in one step. A failure shows in the
 * value, in the text gathered by the log hook and in the number from `expr_err()`, so most tables
 * look at all three. The message buffer, the error number and the name hooks live outside the
 * fixture, so what one step leaves there is visible to the next. The last test uses a compiled
 * expression to narrow a domain instead of giving a value.
 */
#include "expr/evaluate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "env/time/dates.h"
#include "env/time/time_zone.h"
#include "expr/messages.h"
#include "expr/range.h"
#include "text/support/text_environment.h"
#include "util/strings.h"

namespace tarv {
namespace {

using namespace std::string_literals;
using test::take_expression_messages;
using testing::HasSubstr;

class Expressions : public testing::Test {
protected:
    Expressions() { test::collect_expression_messages(); }

    // The temporary `Expression` lives until the evaluation returns, so `get()` stays valid
    // throughout the call. `operand` is what `$$` stands for.
    static std::string value_of(std::string_view text, const ExprOperand& operand = {}) {
        std::string out;
        yy_eval_string(Expression(text).get(), out, operand);
        return out;
    }

    test::TextEnvironment environment_;
};

TEST_F(Expressions, HaveTheirDocumentedValues) {
    // The 86401 expected of `utc(1970, 1, 2, 0, 0, 1)` is 86400 + 1, the seconds since 1970
    // counted in GMT.
    tz_set_zone_name("GMT");
    // Several rows fix precedence. `2 ^ 3 ^ 2` groups from the left, 8 ^ 2 = 64; a sign binds
    // tighter than `^`, so `-2 ^ 2` is 4, but looser than `in`, so `-3 in [1, 5]` is -(1). `not`
    // takes the whole comparison after it: `1 + not 2 = 3` is 1 + 1. Equality tolerates a
    // difference of 1e-7 but not of 1e-6. `asc("AB")` adds 65 + 66, and `chr(321)` wraps to 321 -
    // 256 = 65, an `A`.
    const std::pair<const char*, const char*> cases[] = {
        {"1 + 2 * 3 - 4", "3"},
        {"7 / 2", "3.5"},
        {"7 / 0", "0"},
        {"-7 \\ 2", "-1"},
        {"7.5 \\ 2", "1.5"},
        {"(-2147483647 - 1) \\ -1", "0"},
        {"2147483647 + 1", "-2147483648"},
        {"2147483648 + .5e1", "2147483653"},
        {"2 ^ 3 ^ 2", "64"},
        {"-2 ^ 2", "4"},
        {"4 ^ - 1", "0.25"},
        {"1 + not 2 = 3", "2"},
        {"not 0 and 0 or 3", "1"},
        {"1 = 1.0000001", "1"},
        {"1 = 1.000001", "0"},
        {"(not 5) + (3 and 0) * 10 + (3 or 0) * 100", "100"},
        {"not 5 + 1", "0"},
        {"2 ^ 0.5", "1.414214"},
        {"1 =< 0.999999", "0"},
        {R"("b" > "a" & "z")", "1"},
        {"\"\xE9\" >< \"z\" and \"\xE9\" => \"z\"", "1"},
        {"0 ? 1 : 0 ? 2 : 3", "3"},
        {"1, 2, 3", "3"},
        {"TRUE + false + int(Pi)", "4"},
        {R"("say ""hi""")", R"(say "hi")"},
        {"-3 in [1, 5]", "-1"},
        {"5 in [6, 10] [1, 4.9999999]", "1"},
        {R"("abcabc" in "x" "b.")", "131074"},
        {"int(2.99999995) + int(-2.5) + int(\" 12x\")", "13"},
        {"val(\"1,5\") * abs(-2)", "3"},
        {"str(1.25) & str(-3) & chr(321)", "1.25-3A"},
        {R"(len(strip("ab  ") & "c") + asc("AB"))", "134"},
        {R"(pos("abcabc", "c") * 10 + rpos("abcabc", "c") + pos("a", ""))", "36"},
        {R"(max("a", "b") & str(min(3, 2.5)))", "b2.5"},
        {"round(2.675, 2, 1) + sqrt(pow(3, 2)) + log10(100)", "7.68"},
        {R"(edit(12.5, "ZZ9V99"))", " 1250"},
        {"date(1, 1, 1) + date(2000, 3, 1) - date(2000, 2, 29)", "2"},
        {"date(1900, 2, 29)", "-1"},
        {"utc(1970, 1, 2, 0, 0, 1)", "86401"},
        {"utc(2100, 1, 1, 0, 0, 0)", "-1"},
        {"time() in [0, 2359] and utc > 0", "1"},
    };
    // Taking the messages empties the buffer, so a message is blamed on the row that caused it.
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(value_of(text), value) << text;
        EXPECT_EQ(take_expression_messages(), "") << text;
        EXPECT_EQ(expr_err(), 0) << text;
    }
    // Midnight may pass between the two calls, hence the tolerance of one day.
    EXPECT_NEAR(yy_eval_long(Expression("date").get()), al_today(), 1);
}

TEST_F(Expressions, TheEntryChoosesTheTypeOfTheResult) {
    const Expression sum("$$ + 1");
    // The same compiled sum wraps in 32 bits for the long entry and goes on to 2147483648 for the
    // double entry.
    EXPECT_EQ(yy_eval_long(sum.get(), INT32_MAX), INT32_MIN);
    EXPECT_EQ(yy_eval_double(sum.get(), INT32_MAX), 2147483648.0);
    EXPECT_EQ(yy_eval_long(sum.get(), -3.9), -2);
    // -0.5 + 1 is 0.5, which counts as false because its integer part is 0.
    EXPECT_FALSE(yy_eval_bool(sum.get(), -0.5));
    EXPECT_EQ(yy_eval_double(Expression("$$").get(), "2.5"), 2.5);
    EXPECT_EQ(yy_eval_double(Expression("7 \\ 2").get()), 1.0);
    EXPECT_EQ(yy_eval_long(Expression("7 / 2").get()), 3);
    // Each `in` gives 1 or 0, and the second is weighted by ten. 5 falls in the gap between 4 and
    // 6, giving 1 + 0; 3 lies in both lists, giving 1 + 10.
    const Expression ranges("$$ in [1, 10] + ($$ in [6, 10] [1, 4]) * 10");
    EXPECT_EQ(yy_eval_long(ranges.get(), 5), 1);
    EXPECT_EQ(yy_eval_long(ranges.get(), 3), 11);

    // Texts that are empty or amount to 0 or 1 share the constant expressions, yet the constant
    // for true must still evaluate to the text "1".
    EXPECT_EQ(Expression("").get(), yy_expr::constant(false));
    EXPECT_EQ(Expression(" 01").get(), yy_expr::constant(true));
    EXPECT_EQ(value_of("1"), "1");
}

/// `depth` parentheses around `text`.
std::string nested(size_t depth, std::string_view text) {
    std::string nest(depth, '(');
    nest.append(text);
    nest.append(depth, ')');
    return nest;
}

TEST_F(Expressions, ErrorsAreReportedAndGiveZero) {
    const char* const syntax = "Syntax error in expression: value 0 assumed";
    // The rows hold views into this string and the next, so both must outlive the table. Such
    // depth has to end as a syntax error, while the 190 levels at the end of the test still
    // evaluate.
    const std::string deeply_nested = nested(10000, "2");
    const std::string many_signs = std::string(10000, '-').append(1, '2');
    const struct {
        std::string_view text;
        const char* value;
        const char* message;
    } cases[] = {
        {"1 = 2 = 3", "0", syntax},
        {"5, 1e5", "0", syntax},
        {"3 % 2", "0", syntax},
        {"\"abc", "0", syntax},
        {"sin(1, 2)", "0", syntax},
        {"time(1)", "0", syntax},
        {"2 in 3", "0", syntax},
        {deeply_nested, "0", syntax},
        {many_signs, "0", syntax},
        {"(\"a\" = 1) + 5", "5", "Incompatible types in expression with operator '=='"},
        {"round(1, 1, 1)", "0", "Incompatible types in expression with operator 'round()'"},
        {"1.0 ? 2 : 3", "0", "Incompatible types in expression with operator ' ? : '"},
        {"$$ + 4", "4", "Illegal use of '$$' in expression: value 0 assumed"},
        {"7 \\ 0", "0", "Remainder of a division by zero in expression: value 0 assumed"},
        {"nobody", "0", "Unknown symbol 'nobody' in expression: value 0 assumed"},
    };
    for (const auto& example : cases) {
        // An operator that fails contributes zero and evaluation goes on: `("a" = 1) + 5` gives 5,
        // not 0.
        EXPECT_EQ(value_of(example.text), example.value) << example.text;
        EXPECT_EQ(take_expression_messages(), example.message) << example.text;
        EXPECT_EQ(expr_err(), kExpressionFailed) << example.text;
    }
    EXPECT_EQ(value_of(nested(190, "2")), "2");
}

TEST_F(Expressions, SomeMessagesLeaveTheErrorFlagAlone) {
    EXPECT_EQ(value_of(R"((1 in "a") + (1 in ["a", 2]) + len(edit(100, "99")))"), "2");
    // The hook appends without a separator, so the three messages run together in the order of
    // evaluation.
    EXPECT_EQ(take_expression_messages(),
              "Only strings expexted as regular expressionOnly numerics expected in ranges"
              "Overflow: format='99' value='100'");
    EXPECT_EQ(expr_err(), 0);
}

TEST_F(Expressions, StringsAreBoundedAndConstantsStayAsCompiled) {
    const std::string half(kExprWorkAreaSize / 2, 'x');
    // Two halves make 131072 bytes, which still fit; one more byte overflows and the result
    // becomes 0.
    EXPECT_EQ(value_of("len($$ & $$)", half), "131072");
    EXPECT_EQ(value_of("$$ & $$ & \"!\"", half), "0");
    EXPECT_THAT(take_expression_messages(), HasSubstr("String overflow"));

    const Expression stripping(R"(strip("a  "))");
    // Evaluated only for its side effects: `strip` must not shorten the constant inside the
    // compiled expression, which the comparison with a fresh compilation would reveal.
    yy_eval_long(stripping.get());
    EXPECT_FALSE(yy_expr_differs(stripping.get(), Expression(R"(STRIP( "a  " ))").get()));
    EXPECT_TRUE(yy_expr_differs(Expression(R"($$ in "[a]")").get(), Expression(R"($$ in "[b]")").get()));
}

TEST_F(Expressions, NamesGoThroughTheHooks) {
    std::vector<std::string> calls;
    // Writes a call as action, name, subscripts and then the element after a semicolon, with -1
    // where the name gave no element.
    const auto note = [&](const char* action, const ExprName& name) {
        std::string call = action + " "s + std::string(name.name);
        for (const int32_t subscript : name.subscripts) call += formatted(" %d", subscript);
        calls.push_back(call + formatted(";%d", name.element));
    };
    int32_t stored = 0;
    yy_set_hooks(
        [&](const ExprName& name, const ExprValue& value) { note("set", name), stored = std::get<int32_t>(value); },
        [&](const ExprName& name) { return note("get", name), ExprValue(stored); },
        [&](const ExprName& name) { return note("min", name), ExprValue(-7); }, {});

    // The assignment stores 5, `x(1)` reads it back and `fmin(y)` gives -7, so the sum is -2.
    // Names arrive in lower case and subscripts as integers, 2.9 as 2 and "3" as 3. `z` is read
    // although its branch is not chosen.
    EXPECT_EQ(value_of(R"(My$.Var_1(2.9, "3"; 4) := 5, 1 ? x(1) + fmin(y) : z)"), "-2");
    EXPECT_THAT(calls, testing::ElementsAre("set my$.var_1 2 3;4", "get x 1;-1", "min y;-1", "get z;-1"));

    calls.clear();
    // Seven subscripts are refused before a hook is called, and the syntax error below likewise
    // prevents the assignment.
    EXPECT_EQ(value_of("x(1, 2, 3, 4, 5, 6, 7)"), "0");
    EXPECT_EQ(expr_err(), kExpressionFailed);
    EXPECT_EQ(value_of("x := 1 +"), "0");
    EXPECT_THAT(calls, testing::IsEmpty());

    {
        const ReferenceHookScope raw([](const ExprName&) {
            // The hook returns four bytes, but this length cuts the value to three; the zero byte
            // inside does not end it.
            yy_set_binary_length(3);
            return ExprValue(std::string_view("a\0bc", 4));
        });
        EXPECT_EQ(value_of("x"), "a\0b"s);
    }
    // The end of the scope brings back the earlier hook, which still returns the stored 5.
    EXPECT_EQ(value_of("x"), "5");
}

TEST_F(Expressions, ABadPatternFailsTheCompilation) {
    const Expression expression(R"($$ in "a{3,2}")");
    // The number is set by compiling alone, with no evaluation. The pattern's token stays a plain
    // string.
    EXPECT_EQ(expr_err(), 46);
    EXPECT_EQ(expression.get().tokens()[2].kind, ExprTokenKind::kString);
}

TEST_F(Expressions, ARangeExpressionNarrowsADomain) {
    // Asks for both ends of the domain -1000 to 100 as narrowed by the expression and by the
    // number of digits.
    const auto bounds = [](const char* text, int32_t digits) {
        const Expression range(text);
        return std::pair(yy_range_check_long(range.get(), RangeBound::kMinimum, -1000, 100, digits),
                         yy_range_check_long(range.get(), RangeBound::kMaximum, -1000, 100, digits));
    };
    // The ranges together span 5 to 500, and two digits cap the upper end at 99. In the next row
    // [200, 300] lies outside the domain and drops out, and zero digits set no cap. An expression
    // joined by `or` narrows nothing.
    EXPECT_EQ(bounds("$$ in [5, 20] [10, 500]", 2), std::pair(5, 99));
    EXPECT_EQ(bounds("$$ in [200, 300] [7, 8]", 0), std::pair(7, 8));
    EXPECT_EQ(bounds("$$ in [-5, 20]", 2), std::pair(-99, 99));
    EXPECT_EQ(bounds("$$ in [5, 20] or $$ = 50", 10), std::pair(-1000, 100));
    EXPECT_EQ(yy_range_check_double(Expression("$$ in [0.5, 500.0]").get(), RangeBound::kMinimum, -1e9, 1e9, 2, 2),
              0.5);
    EXPECT_DOUBLE_EQ(yy_range_check_double({}, RangeBound::kMaximum, -1e9, 1e9, 2, 2), 99.99);
}

}  // namespace
}  // namespace tarv
