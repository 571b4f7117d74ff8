/*
 * Asks the attached layer, for one comparison after another, whether the database may evaluate it.
 * Each case builds operands over one described table and hands them to supports_operator. The
 * answer sends the condition to the database, keeps it for after the fetch, rules it out or
 * reports an internal error. No statement runs. The trace is switched on because the cases also
 * check the reason that the driver logs, and some look at marks that the call leaves on the
 * operands.
 */
#include "driver/framework/query/query_table.h"
#include "driver/msql/msql_test.h"
#include "driver/support/query_builder.h"

namespace tarv::driver::test {
namespace {

using enum QpCode;
using enum OperatorSupport;

/// What SQL Server may evaluate of a condition, and what the framework keeps for itself.
class Operators : public MsqlTest, protected QueryBuilder {
protected:
    // The table has a column for each kind that the cases tell apart: an integer, a date, two
    // kinds of text and an array of three.
    void SetUp() override {
        ASSERT_EQ(attach("dbslog:01000\ndbslog_name:" + environment.path("log/dbs.log") + "\n"), 0)
            << environment.logs();
        dd = &load(describe("tcsls002", {{"k", QDM_LONG},
                                         {"day", QDM_DATE},
                                         {"name", QDM_STRING, 20},
                                         {"note", QDM_MBSTRING, 20},
                                         {"arr", QDM_LONG, 0, kColumnArray, 3}}));
        a = &table(*dd, "a");
    }

    dbs_dd& load(const TableDescription& description) {
        EXPECT_TRUE(dbs_handle_ddinfo(description)) << environment.logs();
        return *dbs_dd_get(description.table, description.compnr);
    }

    // Goes through the layer that attach() installed, so it asks by the same entry as the
    // framework.
    static OperatorSupport support(qp_operand* left, QpCode op, qp_operand* right) {
        return dbs_layer().supports_operator(to_int(op), left, right);
    }

    // The operands are the text, the position, an empty place and a last value of 3. A null
    // position is passed on as it is, which the case of the missing position relies on.
    qp_operand* substring(qp_operand* text, qp_operand* position) {
        return qp_new_subexpr(arena, kIndexing, {text, position, nullptr, value(3)}, QpType::kString);
    }

    dbs_dd* dd = nullptr;
    qps_table* a = nullptr;
};

TEST_F(Operators, KeepTheRegularExpressionLikeAndTheClearingOfReferencesAndSendTheRest) {
    // The answer is the same for the operator and its negation, so neither is sent.
    EXPECT_EQ(support(column(*a, "name"), kLike, value(1)), kAfterFetch);
    EXPECT_EQ(support(column(*a, "name"), kNotLike, value(1)), kAfterFetch);
    EXPECT_THAT(environment.logs(), HasSubstr("Not supported operator 12."));
    // This operator gets an answer of its own: it is not kept for after the fetch either.
    EXPECT_EQ(support(column(*a, "k"), kRefClearUnref, column(*a, "k")), kNever);
    EXPECT_EQ(support(column(*a, "k"), kCompnr, value(1)), kInDatabase);
    EXPECT_EQ(support(column(*a, "name"), kAlike, value(1)), kInDatabase) << "the pattern of '%' and '_'";
    EXPECT_EQ(support(column(*a, "note"), kBetween, expression(kRange, value(1), value(2))), kInDatabase);
    // A column as a bound of the range does not hinder sending it.
    EXPECT_EQ(support(column(*a, "k"), kNotInRange, expression(kRange, column(*a, "day"), value(2))), kInDatabase);
}

TEST_F(Operators, LeaveToTheDriverColumnsThatSqlServerCannotTakeWhereTheyStand) {
    EXPECT_EQ(support(column(*a, "arr"), kEqual, value(1)), kAfterFetch);
    // A date may be compared with a plain value, but neither with a computed one nor from inside
    // an expression, as the next lines show.
    EXPECT_EQ(support(column(*a, "day"), kEqual, expression(kAdd, value(1), value(2))), kAfterFetch);
    EXPECT_EQ(support(column(*a, "k"), kEqual, expression(kSubtract, column(*a, "day"), value(2))), kAfterFetch);
    EXPECT_EQ(support(column(*a, "day"), kEqual, value(2)), kInDatabase);
    // What counts is the text being cut: the integer k keeps the condition with the driver, while
    // note lets it go to the database.
    EXPECT_EQ(support(column(*a, "name"), kEqual, substring(column(*a, "k"), value(1))), kAfterFetch);
    EXPECT_EQ(support(column(*a, "name"), kEqual, substring(column(*a, "note"), value(1))), kInDatabase);
    // Taken once after all the calls, as the log holds the reasons of each.
    const std::string logs = environment.logs();
    EXPECT_THAT(logs, HasSubstr("Non-supported flag 0"));
    EXPECT_THAT(logs, HasSubstr("Datatype DATE column 'day', type 7 used in sub expression."));
    EXPECT_THAT(logs, HasSubstr("Non-string type column 'k', type 3 used for indexing operator."));
}

TEST_F(Operators, MarkTheTextOfAConcatenationOrASubstringToBeCastToItsFullLength) {
    // Two operands are built for the same column, so that the marks can be seen to belong to an
    // operand and not to the column.
    qp_operand* joined = column(*a, "name");
    qp_operand* cut = column(*a, "note");
    qp_operand* alone = column(*a, "name");
    // The call has a side effect: it marks the columns inside the text expression, even the one
    // nested in the substring, and leaves the plain side unmarked.
    EXPECT_EQ(support(alone, kEqual, expression(kConcatenate, joined, substring(cut, value(1)))), kInDatabase);
    EXPECT_TRUE(joined->as<qps_column>().in_text_expression);
    EXPECT_TRUE(cut->as<qps_column>().in_text_expression);
    EXPECT_FALSE(alone->as<qps_column>().in_text_expression);
}

/// No row takes part in two integers, which T-SQL would compute as INT: 100000 * 100000 fails there with 8115.
TEST_F(Operators, LeaveToTheDriverTwoIntegersOfTheStatement) {
    EXPECT_EQ(support(value(1), kEqual, value(2)), kAfterFetch);
    // Lists are compared pair by pair. The first pair has a column, but the second is 1 against 2,
    // and that keeps the whole condition.
    EXPECT_EQ(support(list({column(*a, "k"), value(1)}), kEqual, list({value(1), value(2)})), kAfterFetch);
    // A column on the other side does not help, because the product itself has two integers of the
    // statement. With a column as one factor, as in the next line, it is sent.
    EXPECT_EQ(support(column(*a, "k"), kEqual, expression(kMultiply, value(100000), value(100000))), kAfterFetch);
    EXPECT_EQ(support(column(*a, "k"), kEqual, expression(kMultiply, column(*a, "k"), value(100000))), kInDatabase);
    EXPECT_EQ(support(column(*a, "k"), kEqual, value(2)), kInDatabase);
}

/// The text of a substring is checked before its position is asked for.
TEST_F(Operators, ASubstringWithoutItsPositionIsAnInternalErrorUnlessItsTextIsLeftToTheDriver) {
    // The text is a string and passes its check, so the missing position is reached and reported.
    EXPECT_EQ(support(column(*a, "name"), kEqual, substring(column(*a, "name"), nullptr)), kError);
    EXPECT_EQ(dbs_errno, E_QDM_ILLEGAL_STATE);
    EXPECT_THAT(environment.logs(), HasSubstr("Substring offset not set in operand."));
    // The integer k already settles the answer, so the missing position is never looked at and no
    // error arises.
    EXPECT_EQ(support(column(*a, "name"), kEqual, substring(column(*a, "k"), nullptr)), kAfterFetch);
}

}  // namespace
}  // namespace tarv::driver::test
