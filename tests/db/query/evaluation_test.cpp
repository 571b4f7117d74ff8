/*
 * Runs the expression and condition evaluator over operand trees built by hand. The fixture is
 * itself the EvalSource, so the evaluator calls back into it for variables, array elements and
 * conditions of the engine, while the inherited RecordedQuery gathers error texts. Operands live
 * in the fixture's arena and are shared freely between trees. Most tests are tables of operands
 * with the expected result, and many rows depend on rounding, on null never satisfying a
 * comparison, or on errors being recorded in order.
 */
#include "db/query/evaluation.h"

#include <gmock/gmock.h>

#include "db/query/conversion.h"
#include "db/query/rds_sorted.h"
#include "db/query/value_set.h"
#include "recorded_query.h"
#include "support/environment.h"
#include "util/strings.h"

namespace tarv {
namespace {

using testing::ElementsAre;
using enum QpCode;
using enum QpResult;

/// An engine whose host variable is `variable`, whose column is an array of three texts, and whose subquery has no
/// result.
class Evaluation : public testing::Test, public test::RecordedQuery, public EvalSource {
protected:
    QpResult operand_value(const qp_operand& operand, qp_value& value) override {
        value = variable;
        // A subquery answers with no row, which is why 1 NOT IN (subquery) is expected to hold in
        // the condition table.
        return yes_if(operand.type != kSubquery);
    }
    bool is_array(const qp_operand& operand) const override { return operand.type == kColumn; }
    QpResult element_value(const qp_operand&, int32_t index, qp_value& value) override {
        // Elements count from 1, so index 2 gives "second"; an index outside 1 to 3 makes at()
        // throw.
        value = qp_value::of(std::array{"first", "second", "third"}.at(index - 1));
        return kYes;
    }
    const qp_operand* compnr_specification(const qp_operand& operand) const override { return operand.parts.front(); }
    QpResult engine_condition(qp_oper& condition) override { return qp_unknown_operator(condition.op); }
    void dump_condition(const qp_oper&) const override {}

    qp_operand* of(int32_t number) { return qp_new_constant(arena, qp_value::of(number)); }
    qp_operand* of(double number, uint8_t decimals = kAllDecimals) {
        return qp_new_constant(arena, qp_value::of(qp_double{number, decimals}));
    }
    qp_operand* of(const char* text) { return qp_new_constant(arena, qp_value::of(text)); }
    qp_operand* of(QpCode kind, std::vector<qp_operand*> parts = {}) { return qp_new_combined(arena, kind, parts); }
    qp_operand* pair(int32_t a, int32_t b) { return of(kCombined, {of(a), of(b)}); }
    qp_operand* apply(QpCode op, std::array<qp_operand*, 4> operands) {
        return qp_new_subexpr(arena, op, operands, QpType::kUnknown);
    }

    // Builds a set of one column and wraps it as a constant. The arena adopts the set, so the
    // constant's reference stays good as long as the tree does. Numbers are written over the
    // padded row in the column's own type, and a sorted set takes its rows through the distinct
    // insert, which drops repeats.
    qp_operand* set_of(rds_column column, uint32_t flags, std::vector<qp_operand*> members) {
        qp_rds* set = arena.adopt(rds_open({column}, flags));
        for (const qp_operand* member : members) {
            std::string row = padded(member->value.text, set->row_size);
            if (member->value.is_number()) rds_put_double(column, row, get_dbl_value(member->value).value);
            EXPECT_TRUE(set->is_sorted() ? rds_insert_distinct(*set, row) : rds_put_row(*set, row));
        }
        return qp_new_constant(arena, qp_value::of(*set));
    }

    QpResult test(qp_operand* first, QpCode op, qp_operand* second) {
        qp_oper condition{first, second, op};
        return eval_expression(*this, condition);
    }

    // Gives the value as text, or the last recorded error if the conversion fails, so one table
    // can expect both. A double is shown with its decimals: 3.5 with six of them reads "3.5/6".
    std::string text_of(const qp_operand* operand) {
        qp_value value;
        if (qp_expr_convert_operand(*this, *operand, value) != kYes) return errors.back();
        if (value.kind == kDouble) return formatted("%g/%d", value.real.value, value.real.diga);
        return value.is_null() ? "NULL" : value.kind == kLong ? std::to_string(value.integer) : std::string(value.text);
    }

    test::Environment environment;
    qp_arena arena{"test"};
    qp_value variable;
};

// Integer sums wrap, so INT32_MAX + 1 gives INT32_MIN, while 7 / 2 becomes a double. The remainder
// works on integers: 0.5 is cut to 0 and reported as modulo 0. Indexing a text takes a start and a
// length, so "abcdef" from 2 for 3 is "bcd". On an array the element comes first: 3.7 is cut to 3,
// and "third" from 2 for 2 is "hi".
TEST_F(Evaluation, Expressions) {
    const std::pair<qp_operand*, const char*> cases[] = {
        {apply(kAdd, {of(INT32_MAX), of(1)}), "-2147483648"},
        {apply(kRemainder, {of(-7), of(2)}), "-1"},
        {apply(kRemainder, {of(INT32_MIN), of(-1)}), "0"},
        {apply(kDivide, {of(7), of(2)}), "3.5/6"},
        {apply(kMultiply, {of(1.5, 2), of(3)}), "4.5/2"},
        {apply(kRemainder, {of(7.5), of(0.5)}), "Modulo 0 in expression"},
        {apply(kDivide, {of(1), of(0)}), "Divide by 0 in expression"},
        {apply(kSubtract, {of(1), of(kNull)}), "NULL"},
        {apply(kConcatenate, {apply(kConcatenate, {of("a"), of("b")}), of("c")}), "abc"},
        {apply(kIndexing, {of("abcdef"), of(2), nullptr, of(3)}), "bcd"},
        {apply(kIndexing, {of("abc"), of(9), nullptr, of(-3)}), ""},
        {apply(kIndexing, {of(kColumn), of(2)}), "second"},
        {apply(kIndexing, {of(kColumn), of(3.7), of(2), of(2)}), "hi"},
        {apply(kIndexing, {of(kColumn), of(kNull)}), "NULL"},
    };
    // The second round evaluates the same trees again, so nothing that the first evaluation leaves
    // in an operand may change the result.
    for (int round = 0; round < 2; ++round) {
        for (const auto& [expression, expected] : cases) EXPECT_EQ(text_of(expression), expected);
    }
}

// A side with two decimals sets the rounding for both: 1.005 counts as 1.01 and 1.0049 as 1.00, so
// the first is greater, and 0.125 equals 0.13. At 1e15 a difference of 0.4 still has to count.
// With null on a side the negated operators fail as well, so NOT BETWEEN and NOT LIKE both answer
// no.
TEST_F(Evaluation, Conditions) {
    // Pairs behave differently by operator. Between compares them as a whole, so (2,5) lies
    // between (1,1) and (3,4) because 2 decides. In-range tests column by column, and there 5 is
    // above 4. In the same way (1,5) is less than (2,3), yet not every member is less.
    const auto range = [&](qp_operand* lower, qp_operand* upper) { return apply(kRange, {lower, upper}); };
    // kLike takes a regular expression such as "^a.*$", whereas kAlike takes the SQL wildcards,
    // optionally with an escape character: "a!%" with "!" matches a literal percent sign. A
    // backslash before an ordinary letter is refused.
    const std::tuple<qp_operand*, QpCode, qp_operand*, QpResult> cases[] = {
        {of("AB"), kEqual, of("AB   "), kYes},
        {of(kNull), kEqual, of(kNull), kNo},
        {of(kNull), kNotEqual, of(1), kNo},
        {of(1.005, 2), kGreater, of(1.0049), kYes},
        {of(0.125, 2), kEqual, of(0.13), kYes},
        {of(1e15, 2), kLess, of(1e15 + 0.4), kYes},
        {of(1), kEqual, of(1.0000001), kYes},
        {of("1"), kEqual, of(1), kError},
        {pair(1, 5), kLess, pair(2, 3), kYes},
        {pair(1, 5), kEveryLess, pair(2, 3), kNo},
        {pair(2, 3), kInRange, range(pair(1, 1), pair(3, 4)), kYes},
        {pair(2, 5), kInRange, range(pair(1, 1), pair(3, 4)), kNo},
        {pair(2, 5), kNotInRange, range(pair(1, 1), pair(3, 4)), kYes},
        {pair(2, 5), kBetween, range(pair(1, 1), pair(3, 4)), kYes},
        {of(3), kNotBetween, range(of(1), of(3)), kNo},
        {of(kNull), kNotBetween, range(of(1), of(3)), kNo},
        {of("abc"), kLike, of("^a.*$"), kYes},
        {of("abc"), kNotAlike, of("a_"), kYes},
        {of("a%"), kAlike, apply(kAlike, {of("a!%"), of("!")}), kYes},
        {of("ab"), kAlike, of("a\\b"), kError},
        {of(kNull), kNotLike, of("^a$"), kNo},
        {of(1), kNotIn, of(kSubquery), kYes},
        {of(200), kCompnrCheck, of(kCompnrOper, {of("100,200,300")}), kYes},
        {of(200), kCompnrCheck, of(kCompnrOper, {of("200;300")}), kNo},
        {of(1), kSearch, nullptr, kError},
    };
    for (int number = 0; const auto& [first, op, second, expected] : cases) {
        EXPECT_EQ(test(first, op, second), expected) << "case " << number;
        ++number;
    }
    // Two outcomes do not go with their text: the company list with a semicolon answers no
    // although it records an error, and the final kSearch case answers kError without recording
    // any.
    EXPECT_THAT(errors, ElementsAre("Type incompatibility: [STRING] and [NUMBER]", "Invalid escape sequence",
                                    "Incorrect format for companynr specification: '200;300'"));
}

// The shorter text counts as filled with blanks up to the length: over three characters "AB" is
// compared as "AB " and sorts before "ABC". Characters past the length are ignored, so "ABX" and
// "AB " agree over two.
TEST_F(Evaluation, TextsCompareOverALengthWithTheirPadding) {
    EXPECT_EQ(qp_collate_len("ABX", "AB ", 2), 0);
    EXPECT_EQ(qp_collate_len("AB", "ABC", 3), -1);
    EXPECT_EQ(qp_collate_len("B", "ABC", 1), 1);
    TT_SQL_TRACE = kQpTraceDetails;
    EXPECT_EQ(qp_compare_strings_len("AB", "ABC", 2), 0);
    TT_SQL_TRACE = 0;
    EXPECT_THAT(trace, testing::HasSubstr("CmpStr 'AB' and 'ABC' len 2 ret 0\n"));
}

// Looking a value up has to give the answer that comparing it with the members would give, in a
// plain set and in a sorted one. Blanks beyond the column's four characters do not matter, but
// "EFGHI" must not be cut down to the stored "EFGH". A value of 0.125 with two decimals finds
// 0.13, so the lookup has to round as equality does.
TEST_F(Evaluation, MembershipAgreesWithEquality) {
    for (const uint32_t flags : {kRdsPlain, kRdsSorted}) {
        qp_operand* texts = set_of({RdsType::kText, 4}, flags, {of("CD"), of("AB"), of("EFGH")});
        EXPECT_EQ(test(of("AB      "), kIn, texts), kYes);
        EXPECT_EQ(test(of("EFGHI"), kIn, texts), kNo);
        EXPECT_EQ(test(of(kNull), kNotIn, texts), kNo);

        qp_operand* reals = set_of(kRdsDoubleColumn, flags, {of(3.0), of(1.5), of(0.13)});
        EXPECT_EQ(test(of(1), kIn, reals), kNo);
        EXPECT_EQ(test(of(3), kIn, reals), kYes);
        EXPECT_EQ(test(of(0.125, 2), kIn, reals), kYes);
        EXPECT_EQ(test(of(4), kNotIn, set_of(kRdsShortColumn, flags, {of(-4), of(5)})), kYes);
    }
}

// One condition object and one expression serve three rounds. The repeated "a%" may reuse what was
// prepared from the pattern; the change to "b%" must not, or "abc" would still match. The joined
// text has to follow the variable too, from "a%!" to "b%!".
TEST_F(Evaluation, WhatDependsOnAVariableFollowsIt) {
    qp_oper like{of("abc"), of(kHostvar), kAlike};
    const qp_operand* joined = apply(kConcatenate, {of(kHostvar), of("!")});
    for (const auto& [pattern, expected] : {std::pair{"a%", kYes}, {"a%", kYes}, {"b%", kNo}}) {
        variable = qp_value::of(pattern);
        EXPECT_EQ(eval_expression(*this, like), expected);
        EXPECT_EQ(text_of(joined), std::string(pattern) + "!");
    }
}

// The failing member stands first in both chains, yet its division by 0 may leave no error, so the
// member joined after it has to be evaluated before it. In the second chain 2 = 1 is false and
// settles the AND, again before the division is reached.
TEST_F(Evaluation, AChainStopsAtTheMemberThatDecidesIt) {
    const auto leaf = [&](qp_operand* value) { return qp_new_leaf(arena, {value, of(1), kEqual}); };
    const auto failing = [&] { return leaf(apply(kDivide, {of(1), of(0)})); };
    qp_node* either = qc_connect(arena, failing(), leaf(of(1)), QpConnective::kOr);
    EXPECT_EQ(qp_eval_and_or(*this, *either), kYes);
    qp_node* both =
        qc_connect(arena, qc_connect(arena, failing(), leaf(of(2)), QpConnective::kAnd), either, QpConnective::kAnd);
    EXPECT_EQ(qp_eval_and_or(*this, *both), kNo);
    EXPECT_TRUE(errors.empty());
}

// A double of 2.5 is cut to the long 2. The two bytes FF FE are a signed big-endian short, -2,
// whereas the enum byte FF is unsigned and gives 255. Pairs of types that may not be converted
// give an empty result and record a message with both type numbers.
TEST_F(Evaluation, ColumnsConvertOnlyAsAllowed) {
    std::string real(sizeof(double), '\0');
    put_real(QDM_DOUBLE, real, 2.5);
    EXPECT_EQ(qdmcol_to_iqcol(real, QDM_DOUBLE, kLong)->integer, 2);
    EXPECT_EQ(qdmcol_to_iqcol(real, QDM_DOUBLE)->real.diga, 8);
    EXPECT_EQ(qdmcol_to_iqcol(std::string("\xff\xfe"), QDM_SHORT, kDouble)->real.value, -2);
    EXPECT_EQ(qdmcol_to_iqcol(std::string("\xff"), QDM_ENUM)->integer, 255);
    EXPECT_FALSE(qdmcol_to_iqcol(std::string("\x01"), QDM_CHAR, kDouble));
    EXPECT_FALSE(qdmcol_to_iqcol(std::string(4, '\0'), QDM_FLOAT, kString));
    EXPECT_THAT(errors, ElementsAre("Converting dbs type 1 to qp type 35 not allowed\n",
                                    "Converting dbs type 4 to qp type 33 not allowed\n"));
    // A difference of 0.0000004 counts as equal here and one of 0.000001 does not.
    EXPECT_EQ(qp_compare_rounded(-3, 1.0000004, 1.0), 0);
    EXPECT_EQ(qp_compare_rounded(-3, 1.000001, 1.0), 1);
}

}  // namespace
}  // namespace tarv
