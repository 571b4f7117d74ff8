// Errors that the engine raises where SQLite has none, for the same query over the same rows; the process goes on
// and runs the next query.

#include <gtest/gtest.h>

#include "env/time/clock.h"
#include "sql/base/exceptions.h"
#include "sql/exec/differential/engine_run.h"
#include "sql/exec/differential/sql_printer.h"
#include "sql/exec/differential/tree_builder.h"
#include "text/support/text_environment.h"

namespace tarv::test {
namespace {

using enum Type;
using enum ExpressionKind;

// The tree holds its nodes as shared pointers to const, so one node can hang under several
// parents; error_cases() uses the same t1 relation in all its queries.
ExpressionPtr make(Expression expression) {
    return std::make_shared<const Expression>(std::move(expression));
}

// Columns count from 0 in the order that table() lists them: 3 is the text and 4 the date.
ExpressionPtr column(int number, Type type, int level = 0) {
    return make({.kind = kColumn, .type = type, .level = level, .column = number});
}

// Nothing here checks that the value suits the type, so the caller must pass a matching one:
// int64_t for kInteger, std::string for kString, double for kReal.
ExpressionPtr constant(Cell value, Type type) {
    return make({.kind = kConstant, .type = type, .constant = std::move(value)});
}

ExpressionPtr integer(int64_t value) {
    return constant(value, kInteger);
}

ExpressionPtr text(const char* value) {
    return constant(std::string(value), kString);
}

// The number is the table's index in the vector from tables(), 0 for t1 and 1 for t2. The column
// types are repeated here and must stay equal to those in tables().
RelationPtr table(int number) {
    return std::make_shared<const Relation>(Relation{
        .kind = RelationKind::kTable, .columns = {kInteger, kInteger, kReal, kString, kDate}, .table = number});
}

// The result has a single column, which takes its type from the output expression.
RelationPtr project(RelationPtr child, ExpressionPtr output) {
    return std::make_shared<const Relation>(
        Relation{.kind = RelationKind::kProject, .columns = {output->type}, .left = child, .outputs = {output}});
}

/// t1: keys 1 to 3; a second column 0, 5 and NULL; reals 0.0, -0.0 and 2.5; texts; dates of 1969, 1970 and 2000.
std::vector<Table> tables() {
    Table t1{.name = "t1", .columns = {kInteger, kInteger, kReal, kString, kDate}};
    // The first two dates are neighbours on either side of the start of 1970. The first row alone
    // triggers several cases: its 0 and 0.0 are the zero divisors, its "42x" is the text that is
    // no number, and its 719162 is the date before 1970.
    t1.rows = {{int64_t{1}, int64_t{0}, 0.0, std::string("42x"), int64_t{719162}},
               {int64_t{2}, int64_t{5}, -0.0, std::string("a b"), int64_t{719163}},
               {int64_t{3}, Cell{}, 2.5, std::string(""), int64_t{730120}}};
    // The same rows under another name; the scalar subquery case is the one that reads them.
    Table t2 = t1;
    t2.name = "t2";
    return {t1, t2};
}

// The name also becomes part of the test's name, with every character that is no letter or digit
// replaced, so two names must still differ after that.
struct ErrorCase {
    const char* name;
    RelationPtr query;
    const char* state;
    int32_t native_error;
};

// Runs while the tests are registered, before any fixture object exists, so it only builds
// descriptions and leaves the engine alone. No query filters t1, which is why each gives three
// rows in SQLite.
std::vector<ErrorCase> error_cases() {
    const auto t1 = table(0);
    const auto binary = [](ExpressionKind kind, Type type, ExpressionPtr left, ExpressionPtr right) {
        return make({.kind = kind, .type = type, .operands = {std::move(left), std::move(right)}});
    };
    // The length travels in the option field and stays 0 for casts that give none.
    const auto cast = [](Type to, ExpressionPtr from, int length = 0, bool fixed = false) {
        return make({.kind = kCast, .type = to, .operands = {std::move(from)}, .option = length, .fixed = fixed});
    };
    const auto trim = [](const char* character) {
        return make({.kind = kTrim, .type = kString, .operands = {column(3, kString), text(character)}, .option = 2});
    };
    // Two rows for every outer row: the keys of t2 below 3.
    Relation two_rows{.kind = RelationKind::kFilter, .columns = table(1)->columns, .left = table(1)};
    // Keys 1 and 2 pass and key 3 does not, one row more than a scalar subquery may give.
    two_rows.condition = std::make_shared<const Condition>(Condition{.kind = ConditionKind::kCompare,
                                                                     .comparison = Comparison::kLess,
                                                                     .operands = {column(0, kInteger), integer(3)}});
    const auto scalar = make({.kind = kScalarSubquery,
                              .type = kInteger,
                              .subquery = project(std::make_shared<const Relation>(two_rows), column(0, kInteger))});
    // The values sit just past a limit: 2147483648 is one more than the largest 32-bit integer,
    // and 12345 needs five characters where the cast allows 4. A divisor of -0.0 must count as
    // zero although its sign bit is set.
    return {
        {"integer divided by a zero column", project(t1, binary(kDivide, kReal, integer(7), column(1, kInteger))),
         "22012", 306},
        {"real divided by 0.0", project(t1, binary(kDivide, kReal, integer(7), column(2, kReal))), "22012", 306},
        {"real divided by -0.0", project(t1, binary(kDivide, kReal, column(2, kReal), constant(-0.0, kReal))), "22012",
         306},
        {"remainder by zero", project(t1, binary(kModulo, kInteger, integer(7), column(1, kInteger))), "22012", 306},
        {"scalar subquery of two rows", project(t1, scalar), "21000", 310},
        {"substring of a negative length",
         project(
             t1,
             make({.kind = kSubstring, .type = kString, .operands = {column(3, kString), integer(1), integer(-1)}})),
         "22011", 309},
        {"trim character of two characters", project(t1, trim("ab")), "22027", 317},
        {"empty trim character", project(t1, trim("")), "22027", 317},
        {"cast of a text that is no number", project(t1, cast(kInteger, column(3, kString))), "42I91", 318},
        {"cast of a number beyond 32 bits", project(t1, cast(kInteger, text("2147483648"))), "42I91", 318},
        {"cast to a string too short", project(t1, cast(kString, integer(12345), 4)), "42I91", 318},
        {"cast of a date before 1970", project(t1, cast(kTimestamp, column(4, kDate))), "42I91", 318},
    };
}

class Errors : public testing::TestWithParam<ErrorCase> {
protected:
    // As a member it is set up before the test body and outlives the trees, which are locals of
    // that body.
    TextEnvironment environment_;
};

TEST_P(Errors, RaisedWhereSqliteHasNone) {
    const ErrorCase& error = GetParam();
    const std::vector<Table> data = tables();
    SqliteDatabase sqlite;
    prepare_sqlite(sqlite, data);
    // Shows that the query itself is valid and gives a row for each row of t1, so the error below
    // belongs to the engine. A mismatch does not end the test, and the engine still runs.
    EXPECT_EQ(sqlite.query(sql_of(*error.query, data)).size(), 3u) << sql_of(*error.query, data);

    std::unique_ptr<SQLRowSource> tree = build_tree(*error.query, data);
    SQLRSPrepareInfo info(0, 1);
    tree->Prepare(info);
    tree->Attach(1);
    try {
        execute(*tree);
        ADD_FAILURE() << "no error";
    } catch (const SQLException& raised) {
        EXPECT_STREQ(raised.GetSQLState(), error.state) << raised.what();
        EXPECT_EQ(raised.GetNativeError(), error.native_error) << raised.what();
    }
    // The error left the run half done, so Break comes before Close here; the complete run further
    // down goes straight to Close.
    tree->Break();
    tree->Close();

    // The next query runs.
    const RelationPtr keys = project(table(0), column(0, kInteger));
    // Built while the failed tree still exists: the error must leave nothing behind that disturbs
    // another tree.
    std::unique_ptr<SQLRowSource> next = build_tree(*keys, data);
    SQLRSPrepareInfo next_info(0, 2);
    next->Prepare(next_info);
    next->Attach(1);
    EXPECT_EQ(execute(*next).size(), 3u);
    next->Close();
}

// Googletest accepts only letters, digits and underscores in these names. "real divided by -0.0"
// becomes real_divided_by__0_0, which the doubled underscore keeps apart from the case of 0.0. The
// cast to unsigned char is needed because isalnum is undefined for negative values.
INSTANTIATE_TEST_SUITE_P(Engine, Errors, testing::ValuesIn(error_cases()), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

class TimeOut : public testing::Test {
protected:
    // The clock set by the test captures this object, so it must be taken away before the object
    // goes. The destructor does so even when an ASSERT ends the body early.
    ~TimeOut() override { al_set_shared_clock(nullptr); }

    TextEnvironment environment_;
    // The time that the replaced clock reports; the test moves it by hand, so nothing waits.
    int64_t now_ = 1'800'000'000;
};

TEST_F(TimeOut, AFetchAfterTheDeadlineFailsWithQP999) {
    al_set_shared_clock([this] { return std::optional<int64_t>(now_); });
    const std::vector<Table> data = tables();
    std::unique_ptr<SQLRowSource> tree = build_tree(*project(table(0), column(3, kString)), data);
    SQLRSPrepareInfo info(0, 1);
    tree->Prepare(info);
    tree->Attach(1);
    // The deadline equals the current time. Only a later time counts as past it, so this run still
    // gives all three rows.
    tree->SetTimeOut(now_);
    EXPECT_EQ(execute(*tree).size(), 3u) << "the deadline itself has not passed";

    tree->Break();
    tree->Exec();
    // One row arrives in time, which leaves the step of the clock as the only cause of the failure
    // that follows.
    ASSERT_NE(tree->Fetch(), 0);
    ++now_;
    try {
        tree->Fetch();
        ADD_FAILURE() << "no time-out";
    } catch (const SQLException& raised) {
        EXPECT_STREQ(raised.GetSQLState(), "QP999");
        EXPECT_EQ(raised.GetNativeError(), 313);
        EXPECT_STREQ(raised.what(), "Query time out error");
    }
    // Skipping rows checks the deadline as well, so a caller cannot pass it by without fetching.
    try {
        tree->SkipRows(1);
        ADD_FAILURE() << "no time-out";
    } catch (const SQLException& raised) {
        EXPECT_EQ(raised.GetNativeError(), 313);
    }
    tree->Break();
    // Zero removes the deadline. The clock still stands one second past the old one, and yet all
    // rows come.
    tree->SetTimeOut(0);
    EXPECT_EQ(execute(*tree).size(), 3u) << "without a deadline";
    tree->Close();
}

}  // namespace
}  // namespace tarv::test
