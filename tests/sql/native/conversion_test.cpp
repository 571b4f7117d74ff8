/*
 * Checks the conversion of engine row-source trees into single SQL statements by running both
 * forms and comparing their rows. Small builder functions assemble trees over three fixed tables;
 * expect_same_rows converts a tree, sends the printed statement with its parameters to PostgreSQL,
 * runs the same tree in the engine and compares the sorted row texts. Other tests take a subquery
 * apart by hand and look at its printed text, its descriptors, the calls its factory recorded or
 * the refusal it gives. The dialect factory and the server questions are process-wide pointers
 * that the fixture installs before a test and clears after it, so a test changes the dialect by
 * setting a field of `questions`. The literal rows of the leaves and the INSERT statements of the
 * fixture must stay equal, or the comparisons fail for no fault of the conversion.
 */
#include "sql/native/conversion.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "env/texts/data_languages.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/database_instance.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/case.h"
#include "sql/exec/expressions/cast.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/concatenate.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/extract.h"
#include "sql/exec/expressions/fold.h"
#include "sql/exec/expressions/function.h"
#include "sql/exec/expressions/indexing.h"
#include "sql/exec/expressions/ml_functions.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/expressions/pt_func.h"
#include "sql/exec/expressions/reinterpret_cast.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/expressions/substr.h"
#include "sql/exec/expressions/text_content.h"
#include "sql/exec/expressions/trim.h"
#include "sql/exec/rowsource/clear_unref.h"
#include "sql/exec/rowsource/compnr_join.h"
#include "sql/exec/rowsource/const_left_outer_join.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/group.h"
#include "sql/exec/rowsource/hints_operator.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/rowsource/sort.h"
#include "sql/exec/rowsource/union.h"
#include "sql/native/builder_support.h"
#include "sql/native/column_refs.h"
#include "sql/native/scope_stack.h"
#include "sql/native/support/native_table.h"
#include "sql/native/support/pg_factory.h"
#include "sql/support/rows.h"
#include "sql/wire/parameter.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"

namespace tarv {
namespace {

using test::sql_integer;
using test::sql_null;
using test::sql_string;
using Tree = std::unique_ptr<SQLRowSource>;
using Rows = std::vector<std::string>;

using Questions = test::PgServerQuestions;

ColumnDescriptor integer_column(const char* name) {
    return test::sql_column(name, QUARL_INTEGER);
}

// The position in these lists is the column number that ref() takes. In a join the right side's
// numbers follow the left's: over t, u and v joined in that order, t has 0 to 2, u has 3 and 4, v
// has 5 and 6.
const std::vector<ColumnDescriptor> kT = {integer_column("a"), integer_column("b"),
                                          test::sql_column("s", QUARL_STRING, 10)};
const std::vector<ColumnDescriptor> kU = {integer_column("a"), integer_column("c")};
const std::vector<ColumnDescriptor> kV = {integer_column("a"), integer_column("d")};

// The rows are picked for their edge cases: a=5 occurs twice, so duplicates show; a=3 has a NULL b
// and no partner in u; the last row has a NULL s. Expected values throughout the tests are worked
// out from these rows, and database() inserts the same ones.
std::vector<test::SQLRow> rows_of_t() {
    return {{sql_integer(1), sql_integer(10), sql_string("x")},
            {sql_integer(2), sql_integer(20), sql_string("y")},
            {sql_integer(3), sql_null(QUARL_INTEGER), sql_string("x")},
            {sql_integer(5), sql_integer(50), sql_string("z")},
            {sql_integer(5), sql_integer(5), sql_null(QUARL_STRING)}};
}
// a=2 occurs twice, so a join with t multiplies that row; a=4 has no partner in t, which shows in
// right and full joins; and a=5 matches but carries a NULL c, which looks like an unmatched row
// when only c is selected.
std::vector<test::SQLRow> rows_of_u() {
    return {{sql_integer(1), sql_integer(100)},
            {sql_integer(2), sql_integer(200)},
            {sql_integer(2), sql_integer(201)},
            {sql_integer(4), sql_integer(400)},
            {sql_integer(5), sql_null(QUARL_INTEGER)}};
}
// a=6 occurs neither in t nor in u, and a=2 is missing here, so a join of all three tables on a
// keeps just the values 1 and 5.
std::vector<test::SQLRow> rows_of_v() {
    return {{sql_integer(1), sql_integer(7)}, {sql_integer(5), sql_integer(8)}, {sql_integer(6), sql_integer(9)}};
}

// Builds a new leaf at each call, because a tree owns its children: a table used twice in one
// tree, as in a self join, needs two leaves.
Tree t() {
    return std::make_unique<test::NativeTable>("t", kT, rows_of_t());
}
Tree u() {
    return std::make_unique<test::NativeTable>("u", kU, rows_of_u());
}
Tree v() {
    return std::make_unique<test::NativeTable>("v", kV, rows_of_v());
}

// A reference by zero-based column number. Level 0 is the row of the input that the expression is
// evaluated over, and -1 is the row of the query around it, which makes a subquery correlated. The
// default descriptor is a nameless integer, so a reference to a text or an array has to pass its
// own descriptor.
SQLValueExprPtr ref(int32_t column, int32_t level = 0, ColumnDescriptor descriptor = integer_column("")) {
    return std::make_unique<SQLRSSCColumnRef>(level, column, descriptor);
}
SQLValueExprPtr number(int32_t value) {
    return std::make_unique<SQLRSSCIntegerConst>(value);
}
// A comparison holds a list of values on either side, since it also compares rows. This helper
// makes lists of one value; the tests that compare pairs build their lists themselves.
SQLSearchCondPtr compare(SQLValueExprPtr left, int oper, SQLValueExprPtr right) {
    pSQLRSSCValueExprList l, r;
    l.push_back(std::move(left));
    r.push_back(std::move(right));
    return std::make_unique<SQLRSSCComparison>(std::move(l), oper, std::move(r));
}
SQLSearchCondPtr both(SQLSearchCondPtr left, SQLSearchCondPtr right) {
    return std::make_unique<SQLRSSCAnd>(std::move(left), std::move(right));
}
Tree filter(Tree child, SQLSearchCondPtr condition) {
    return std::make_unique<SQLRSFilter>(std::move(child), std::move(condition));
}
// Moves the expressions from unique pointers into the shared pointers that a projection keeps. A
// `distinct` of 1 asks for duplicate rows to be removed.
Tree project(Tree child, std::vector<SQLValueExprPtr> expressions, int32_t distinct = 0) {
    SQLRSSCValueExprRefPtrList list;
    for (auto& expression : expressions) list.push_back(std::move(expression));
    return std::make_unique<SQLRSProject>(std::move(child), std::move(list), distinct);
}
// The expressions are move-only and so cannot come through a braced initializer list, which copies
// its elements. The fold appends them from left to right, so the argument order is the column
// order.
template <class... E>
std::vector<SQLValueExprPtr> exprs(E... expressions) {
    std::vector<SQLValueExprPtr> list;
    (list.push_back(std::move(expressions)), ...);
    return list;
}
Tree join(int32_t type, Tree left, Tree right, SQLSearchCondPtr condition) {
    return std::make_unique<SQLRSJoin>(type, std::move(left), std::move(right), std::move(condition));
}
// With `all` 0 the union removes duplicates, with 1 it keeps them, as UNION ALL does.
Tree unite(Tree left, Tree right, int32_t all) {
    return std::make_unique<SQLRSUnion>(std::move(left), std::move(right), all);
}
// Leaves the kind and the language at the defaults of the spec. A test that groups by one language
// of a text sets `language` itself afterwards.
SQLRSGroupSpec group_column(int32_t column) {
    SQLRSGroupSpec spec;
    spec.columnId = column;
    return spec;
}
SQLRSGroupSpec set_function(SQLRSGroupSpec::SetFunction function, SQLValueExprPtr argument) {
    SQLRSGroupSpec spec;
    spec.kind = SQLRSGroupSpec::kSetFunction;
    spec.setFunction = function;
    spec.expression = std::move(argument);
    return spec;
}
SQLRSGroupSpec count_star() {
    SQLRSGroupSpec spec;
    spec.kind = SQLRSGroupSpec::kCountStar;
    return spec;
}
// `columns` are the grouping columns as pairs of a column number and a language, with -1 where no
// single language is meant; `specs` are the output columns in order. With empty `columns` the
// whole input is one group, which gives one row even when there is no input row.
Tree group(Tree child, SQLRSGroupColList columns, SQLRSGroupSpecList specs) {
    return std::make_unique<SQLRSGroup>(std::move(child), std::move(columns), std::move(specs));
}

/// What a parameter marker sends: the bound parameter's value or the marker's own.
std::optional<std::string> parameter_text(const SQLRSNatParameterRef& parameter) {
    // A marker bound to a parameter object is read through that object at the time of the call;
    // one without it carries its own value.
    const SQLValueStore& value =
        parameter.HasSQLParameter() ? parameter.GetSQLParameter()->GetValueStore() : parameter.GetValue();
    // The missing text becomes a null pointer in database_rows, which is how libpq is told of an
    // SQL NULL. An empty string would be a value instead.
    if (value.IsNullValue()) return std::nullopt;
    if (value.GetType() == QUARL_STRING) return std::string(value.GetBytes());
    return test::value_text(value);
}

// Brings an engine value into the form in which database_rows writes a field: NULL as the word
// NULL, and a text without trailing blanks, so that an engine text padded to its column length
// equals the unpadded one of a varchar column. The blanks are taken off on the engine's side
// alone.
std::string engine_text(const SQLValueStore& value) {
    if (value.IsNullValue()) return "NULL";
    if (value.GetType() != QUARL_STRING) return test::value_text(value);
    std::string text(value.GetBytes());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Holds what one test needs. Google Test makes a new fixture object for each test, so a changed
// answer in `questions`, the recorded factory calls and the database connection do not reach the
// next test.
class NativeConversion : public testing::Test {
protected:
    // The setters store pointers to members of this object, so a later change to `questions` is
    // seen by the next conversion without another call. One data language is set up; the test of
    // multi-language columns reads its own list over it.
    void SetUp() override {
        al_read_data_langs("en_US:b\n");
        SQLRSNatStatementFactory::SetInstance(&factory);
        sql_nat_set_server_questions(&questions);
    }
    // Both pointers must be cleared before the fixture is destroyed, or they would keep pointing
    // at its dead members.
    void TearDown() override {
        SQLRSNatStatementFactory::SetInstance(nullptr);
        sql_nat_set_server_questions(nullptr);
    }

    /// The database's tables t, u and v with the rows of the leaves.
    test::DirectConnection& database() {
        // The connection is opened at the first use and kept for the rest of the test, so tests
        // that check only text or refusals need no database. The environment is created before the
        // connection and, being declared before it, is destroyed after it.
        if (postgres) return *postgres;
        environment.emplace();
        postgres.emplace();
        // Reads the language list again once the environment exists, so that the one-language list
        // holds whatever the set-up of the environment did. A test with its own list therefore has
        // to read it after its first call of database().
        al_read_data_langs("en_US:b\n");
        // Temporary tables belong to the session of this connection, so they need no clean-up and
        // cannot clash with those of another test.
        postgres->execute("CREATE TEMP TABLE t (a integer, b integer, s varchar(10))");
        postgres->execute("CREATE TEMP TABLE u (a integer, c integer)");
        postgres->execute("CREATE TEMP TABLE v (a integer, d integer)");
        // Must repeat rows_of_t, rows_of_u and rows_of_v value for value, NULLs and duplicates
        // included.
        postgres->execute("INSERT INTO t VALUES (1,10,'x'),(2,20,'y'),(3,NULL,'x'),(5,50,'z'),(5,5,NULL)");
        postgres->execute("INSERT INTO u VALUES (1,100),(2,200),(2,201),(4,400),(5,NULL)");
        postgres->execute("INSERT INTO v VALUES (1,7),(5,8),(6,9)");
        return *postgres;
    }

    // Prints with a context of its own and drops it, so the parameters that the printing collects
    // are lost. It is good for looking at the text; a statement that is to be run has to keep its
    // context, as database_rows does.
    static std::string text_of(const SQLRSNatSubquery& subquery) {
        SQLRSNatPrintContext context;
        return subquery.ToString(context);
    }

    /// The rows that the database gives for the subquery's statement, sorted.
    Rows database_rows(const SQLRSNatSubquery& subquery) {
        // The context is filled while the subquery is printed: the parameters are registered in
        // the order of their markers. Printing must therefore come before the count is read.
        SQLRSNatPrintContext context;
        const std::string text = subquery.ToString(context);
        std::vector<std::optional<std::string>> values;
        for (int32_t i = 0; i < context.GetParameterCount(); ++i) {
            values.push_back(parameter_text(*context.GetParameter(i)));
        }
        std::vector<const char*> pointers;
        // The pointers are taken in a second loop, after `values` has its final size. Taken while
        // it still grew, they could dangle, since a growing vector moves its strings and a short
        // string keeps its bytes inside itself.
        for (const auto& value : values) pointers.push_back(value ? value->c_str() : nullptr);
        // The null type array lets the server infer the type of each parameter from its place in
        // the statement. Null lengths and formats mean zero-terminated text, and the final 0 asks
        // for the results as text too, which is what the comparison works on.
        const postgres::Rows result =
            database().checked(PQexecParams(database().link(), text.c_str(), static_cast<int>(pointers.size()), nullptr,
                                            pointers.data(), nullptr, nullptr, 0));
        Rows rows;
        for (int row = 0; row < result.size(); ++row) {
            std::string line;
            for (int column = 0; column < result.width(); ++column) {
                const postgres::Field field = result.at(row, column);
                // Fields are joined by a bar, so a row reads like 1|10|x. A NULL is written as the
                // word, the same as in engine_text.
                line += (column ? "|" : "") + (field.bytes ? std::string(*field.bytes) : std::string("NULL"));
            }
            rows.push_back(line);
        }
        // Neither side promises an order of rows, so both are sorted before they are compared.
        // Duplicates stay, so a row that comes twice on one side and once on the other is a
        // difference.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    /// The rows that the engine gives for the tree, sorted.
    static Rows engine_rows(SQLRowSource& tree) {
        Rows rows;
        // The tree has to be prepared before it is run. In expect_same_rows this happens after the
        // conversion of the same tree, so the conversion must leave a tree that the engine can
        // still run.
        test::prepare_tree(tree);
        for (const test::SQLRow& row : test::run_tree(tree)) {
            std::string line;
            for (size_t i = 0; i < row.size(); ++i) line += (i ? "|" : "") + engine_text(row[i]);
            rows.push_back(line);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    /// Converts the tree into one statement, which the database must answer with the engine's rows.
    std::string expect_same_rows(Tree tree) {
        std::unique_ptr<SQLRSNatSubquery> subquery = sql_nat_create_subquery(*tree, nullptr);
        if (!subquery) {
            // A refusal is a failure here, and the empty text returned makes the caller's searches
            // in the statement fail as well. Tests that expect a refusal call
            // sql_nat_create_subquery themselves.
            ADD_FAILURE() << "no native form";
            return {};
        }
        const std::string text = text_of(*subquery);
        // Adds the statement to the message of a failed comparison, which otherwise would show
        // just the two lists of rows.
        SCOPED_TRACE(text);
        EXPECT_EQ(database_rows(*subquery), engine_rows(*tree));
        return text;
    }

    std::optional<test::Environment> environment;
    std::optional<test::DirectConnection> postgres;
    test::PgStatementFactory factory;
    Questions questions;
};

// A tour of the main tree shapes. In the first, t, u and v are joined on a, leaving a=1 and a=5;
// b>5 drops the row (5,5), and d<9 passes both 7 and 8. The rows of a, c and d are 1|100|7 and
// 5|NULL|8.
TEST_F(NativeConversion, EachQueryBecomesOneStatementWithTheEnginesRows) {
    // Three tables joined, with filters over the join.
    std::string text = expect_same_rows(
        project(filter(join(kNatInnerJoin, join(kNatInnerJoin, t(), u(), compare(ref(0), kNatEqual, ref(3))), v(),
                            compare(ref(0), kNatEqual, ref(5))),
                       both(compare(ref(1), kNatGreater, number(5)), compare(ref(6), kNatLess, number(9)))),
                exprs(ref(0), ref(4), ref(6))));
    EXPECT_NE(text.find(" WHERE "), std::string::npos);
    // A grouping with HAVING.
    text = expect_same_rows(
        filter(group(t(), {{0, -1}}, {group_column(0), count_star(), set_function(SQLRSGroupSpec::kSum, ref(1))}),
               compare(ref(1), kNatGreater, number(1))));
    // The filter's ref(1) is the second output column of the grouping, COUNT(*), and not t.b. That
    // is why it becomes HAVING and not WHERE: it can be tested only after the groups exist. Just
    // a=5 has more than one row, which gives 5|2|55.
    EXPECT_NE(text.find(" GROUP BY "), std::string::npos);
    EXPECT_NE(text.find(" HAVING "), std::string::npos);
    // A union.
    expect_same_rows(unite(project(t(), exprs(ref(0))), project(u(), exprs(ref(0))), 0));
    // A left join filtered on its preserved side.
    text = expect_same_rows(project(filter(join(kNatLeftJoin, t(), u(), compare(ref(0), kNatEqual, ref(3))),
                                           compare(ref(1), kNatGreater, number(5))),
                                    exprs(ref(0), ref(4))));
    // The filter reads t alone, which the left join preserves. The rows of t with b over 5 have
    // a=1, 2 and 5, and a=2 meets two rows of u: 1|100, 2|200, 2|201 and 5|NULL. The last NULL is
    // the stored c of u, not an unmatched row.
    EXPECT_NE(text.find(" LEFT JOIN "), std::string::npos);
    // A correlated subquery in the select list, and one in EXISTS.
    SQLValueExprPtr highest = std::make_unique<SQLRSSCScalarSubquery>(
        group(filter(u(), compare(ref(0), kNatEqual, ref(0, -1))), {}, {set_function(SQLRSGroupSpec::kMax, ref(1))}));
    // The subquery's ref(0, -1) is t.a of the row being projected. The highest c is 100 for a=1
    // and 201 for a=2; a=3 finds no row and a=5 finds a NULL, and both give NULL.
    expect_same_rows(project(t(), exprs(ref(0), std::move(highest))));
    expect_same_rows(
        project(filter(t(), std::make_unique<SQLRSSCExists>(filter(v(), compare(ref(0), kNatEqual, ref(0, -1))))),
                exprs(ref(0), ref(2))));
    // A UNION ALL (B UNION C) keeps its grouping.
    text = expect_same_rows(
        unite(project(t(), exprs(ref(0))), unite(project(u(), exprs(ref(0))), project(v(), exprs(ref(0))), 0), 1));
    // SQL reads a chain of unions from the left, so the right-hand union has to stand in a derived
    // table. Grouped as the tree says, the five rows of t and the five distinct values 1, 2, 4, 5
    // and 6 make ten rows. Read from the left, the final UNION would remove duplicates from
    // everything and leave six.
    EXPECT_NE(text.find(" UNION ALL SELECT * FROM ("), std::string::npos);
    // COUNT over a distinct union counts the distinct pairs.
    text = expect_same_rows(
        group(unite(project(t(), exprs(ref(0), ref(1))), project(u(), exprs(ref(0), ref(1))), 0), {}, {count_star()}));
    EXPECT_NE(text.find("COUNT(*)"), std::string::npos);
}

// A row inequality is true when one of its pairs differs, so it prints as an OR. AND binds tighter
// than OR: without the parentheses, b<>50 alone would admit the rows with a=1 and a=2. With them
// a>2 leaves three rows, (5,50) is dropped as equal, and 3|NULL and 5|5 remain; for the first,
// 3<>5 is true whatever the NULL compares to.
TEST_F(NativeConversion, ARowInequalityUnderAnAndKeepsItsPairsTogether) {
    pSQLRSSCValueExprList left, right;
    left.push_back(ref(0));
    left.push_back(ref(1));
    right.push_back(number(5));
    right.push_back(number(50));
    SQLSearchCondPtr differs = std::make_unique<SQLRSSCComparison>(std::move(left), kNatNotEqual, std::move(right));
    const std::string text = expect_same_rows(
        project(filter(t(), both(compare(ref(0), kNatGreater, number(2)), std::move(differs))), exprs(ref(0), ref(1))));
    EXPECT_NE(text.find("(t0.a<>5 OR t0.b<>50)"), std::string::npos);
}

// Two minus signs side by side start a comment in SQL and would swallow the rest of the line. The
// blank between the operator and the literal prevents that, so a=1 gives 1 - -0.5 = 1.5.
TEST_F(NativeConversion, ANegativeRealAfterAMinusStartsNoComment) {
    const std::string text = expect_same_rows(project(
        t(), exprs(ref(0), std::make_unique<SQLRSSCSubtract>(ref(0), std::make_unique<SQLRSSCRealConst>(-0.5)))));
    EXPECT_NE(text.find("- -0.5)"), std::string::npos);
}

// A LIKE whose last argument is 0, where the ANSI form passes 1. The conversion has no native form
// for it, so the tests use it as the condition that must stay with the engine.
SQLSearchCondPtr regexp_like(SQLValueExprPtr tested) {
    return std::make_unique<SQLRSSCLike>(std::move(tested), std::make_unique<SQLRSSCStringConst>("x.*"), nullptr, 0);
}

/// The open subquery of a leaf, which a test takes apart itself.
std::unique_ptr<SQLRSNatSubquery> leaf_subquery(Tree leaf) {
    // The leaf is destroyed on return while the subquery lives on, so the subquery must not depend
    // on the tree that it came from.
    return sql_nat_create_subquery(*leaf, nullptr);
}

/// A closed subquery with the given result descriptors, over a table of those columns.
std::unique_ptr<SQLRSNatSubquery> closed_over(std::vector<ColumnDescriptor> columns) {
    auto subquery = std::make_unique<SQLRSNatSubquery>("w", std::make_shared<test::PlainTableSource>(columns));
    // Closes the query, since a union takes closed queries as its two sides.
    subquery->createNatQuery();
    // Puts the given descriptors in place of those that closing the query produced, so that a test
    // decides exactly what createNatQueryExpr compares and merges.
    subquery->GetColumnDescriptors() = std::move(columns);
    return subquery;
}

TEST_F(NativeConversion, AFilterKeepsTheConjunctsWithoutNativeFormAboveIt) {
    std::unique_ptr<SQLRSNatSubquery> subquery = leaf_subquery(t());
    SQLSearchCondPtr refused = regexp_like(ref(2, 0, kT[2]));
    // The address is noted before the node is moved into the condition, to show later that `rest`
    // returns that very node and not a copy of it.
    const SQLRSSCSearchCond* refused_address = refused.get();
    SQLSearchCondPtr native, rest;
    // Takes the condition over and splits it along its ANDs: `native` receives the conjuncts that
    // were translated into the WHERE and `rest` those that the caller still has to apply. Both
    // halves must hold for a row, so applying them one after the other gives the same rows as the
    // whole condition.
    subquery->createNatSearchCondForInstance(
        both(both(compare(ref(0), kNatGreater, number(1)), std::move(refused)), compare(ref(1), kNatLess, number(40))),
        native, rest, nullptr, nullptr);
    EXPECT_EQ(rest.get(), refused_address);
    ASSERT_NE(dynamic_cast<SQLRSSCAnd*>(native.get()), nullptr);
    // The condition was nested as (a>1 AND LIKE) AND b<40. With the middle conjunct gone, the
    // other two stand side by side in one AND.
    EXPECT_EQ(static_cast<SQLRSSCAnd&>(*native).Operands().size(), 2u);
    EXPECT_EQ(text_of(*subquery), "SELECT t0.a,t0.b,t0.s FROM t t0 WHERE (t0.a>1) AND (t0.b<40)");

    // Nothing translates: the subquery is closed all the same, without WHERE.
    subquery = leaf_subquery(t());
    // `native` and `rest` still hold the results of the call before, so this also shows that the
    // call overwrites both, setting `native` to null when nothing was translated.
    subquery->createNatSearchCondForInstance(regexp_like(ref(2, 0, kT[2])), native, rest, nullptr, nullptr);
    EXPECT_EQ(native, nullptr);
    EXPECT_NE(dynamic_cast<SQLRSSCLike*>(rest.get()), nullptr);
    EXPECT_NE(subquery->GetQuery(), nullptr);
    EXPECT_EQ(text_of(*subquery), "SELECT t0.a,t0.b,t0.s FROM t t0");

    // In a tree the filter refuses, and keeps its condition with the translated conjuncts first.
    Tree tree = filter(t(), both(regexp_like(ref(2, 0, kT[2])), compare(ref(0), kNatEqual, number(5))));
    // The statement must answer for the whole tree, so one untranslated conjunct is enough to
    // refuse it. The tree keeps its full condition and can still be run by the engine.
    EXPECT_EQ(sql_nat_create_subquery(*tree, nullptr), nullptr);
    const auto& kept = static_cast<const SQLRSSCAnd&>(static_cast<SQLRSFilter&>(*tree).GetCondition());
    // The LIKE was written first and the comparison second; after the attempt they have changed
    // places. The order of an AND does not change which rows pass.
    ASSERT_EQ(kept.Operands().size(), 2u);
    EXPECT_NE(dynamic_cast<const SQLRSSCComparison*>(kept.Operands()[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<const SQLRSSCLike*>(kept.Operands()[1].get()), nullptr);
    // The rows with a=5 have the texts z and NULL, neither of which matches x.*, so the engine
    // gives no row.
    EXPECT_EQ(engine_rows(*tree), Rows{});
}

// The database reads "!b" as "b", where the engine refuses the pattern with "22025": such a LIKE stays with the
// engine, as does one whose pattern or escape is known only at the run.
TEST_F(NativeConversion, AnAnsiLikeGoesToTheDatabaseOnlyWhereItReadsItsEscapesAlike) {
    const std::unique_ptr<SQLRSNatSubquery> subquery = leaf_subquery(t());
    // The map gives the native expression for each column number of the query's select list. The
    // scope stack is handed its address, so the map has to outlive the conversions that use the
    // stack.
    const SQLNatColumnMap map = sql_nat_column_map(subquery->GetSelectList());
    SQLRSNatScopeStack scopes;
    scopes.Push(&map);
    const auto like = [&](const char* pattern, SQLValueExprPtr escape) {
        return std::make_unique<SQLRSSCLike>(ref(2, 0, kT[2]), std::make_unique<SQLRSSCStringConst>(pattern),
                                             std::move(escape), 1);
    };
    const auto escape = [](const char* text) { return std::make_unique<SQLRSSCStringConst>(text); };
    // The escape stands before a wildcard, so the percent sign is taken literally, while the final
    // underscore still matches one character. Both sides agree on that reading.
    EXPECT_NO_THROW(sql_nat_create_search_cond(*like("a!%b_", escape("!")), scopes));
    EXPECT_NO_THROW(sql_nat_create_search_cond(*like("a!b", nullptr), scopes)) << "without an escape";
    // Here the escape stands before the ordinary letter b, which is the case on which the two
    // sides differ.
    EXPECT_THROW(sql_nat_create_search_cond(*like("a!b%", escape("!")), scopes), SQLExUnsupported);
    // The pattern ends with its escape, which leaves no character for it to apply to.
    EXPECT_THROW(sql_nat_create_search_cond(*like("a!", escape("!")), scopes), SQLExUnsupported);
    SQLParameter parameter;
    // The pattern is a constant, but its escape is a parameter whose value is not known at
    // conversion time, so the pattern cannot be checked.
    EXPECT_THROW(sql_nat_create_search_cond(*like("a%", std::make_unique<SQLRSSCParameterRef>(&parameter)), scopes),
                 SQLExUnsupported);
}

TEST_F(NativeConversion, AConditionOnAnotherDatabaseInstanceStaysAboveTheFetch) {
    qpd_server first_server, second_server;
    first_server.name = "db2_1";
    second_server.name = "db2_2";
    // An instance is built from an array of server pointers. The two arrays name different
    // servers, so a leaf marked with `second` cannot be read by a statement that runs on `mine`.
    const qpd_server* first[] = {&first_server};
    const qpd_server* second[] = {&second_server};
    auto other = std::make_unique<test::NativeTable>("v", kV, rows_of_v());
    other->SetDBInstance(std::make_unique<SQLDatabaseInstance>(second));
    const SQLDatabaseInstance mine(first);
    std::unique_ptr<SQLRSNatSubquery> subquery = leaf_subquery(t());
    SQLSearchCondPtr native, rest;
    // The last argument is the instance that the fetch runs on. The comparison reads t alone and
    // is translated; the EXISTS reads a leaf of the other instance and is handed back in `rest`,
    // although its form would be translatable.
    subquery->createNatSearchCondForInstance(
        both(compare(ref(0), kNatEqual, number(5)),
             std::make_unique<SQLRSSCExists>(filter(std::move(other), compare(ref(0), kNatEqual, ref(0, -1))))),
        native, rest, nullptr, &mine);
    EXPECT_NE(dynamic_cast<SQLRSSCComparison*>(native.get()), nullptr);
    EXPECT_NE(dynamic_cast<SQLRSSCExists*>(rest.get()), nullptr);
    EXPECT_EQ(text_of(*subquery), "SELECT t0.a,t0.b,t0.s FROM t t0 WHERE t0.a=5");

    // A projection element that reads the other instance refuses the projection.
    const auto elsewhere = [&] {
        auto leaf = std::make_unique<test::NativeTable>("v", kV, rows_of_v());
        leaf->SetDBInstance(std::make_unique<SQLDatabaseInstance>(second));
        // The list is built anew at each call because createNatProjectionForInstance is tried
        // twice. Its first element could be translated on its own; the second counts rows of the
        // other instance's leaf.
        SQLRSSCValueExprRefPtrList projection;
        projection.push_back(ref(0));
        projection.push_back(std::make_shared<SQLRSSCScalarSubquery>(
            group(filter(std::move(leaf), compare(ref(0), kNatEqual, ref(0, -1))), {}, {count_star()})));
        return projection;
    };
    // `distinct` is read and written by the call. It goes in as 1 and comes back as 0 with the
    // refusal, while the three columns of the select list stay as they were.
    int32_t distinct = 1;
    subquery = leaf_subquery(t());
    EXPECT_EQ(subquery->createNatProjectionForInstance(elsewhere(), distinct, nullptr, &mine), 0);
    EXPECT_EQ(distinct, 0);
    EXPECT_EQ(subquery->GetSelectList().size(), 3u);
    distinct = 0;
    // The same projection without an instance to compare with is accepted, so the refusal above
    // came from the instance and not from the scalar subquery. The select list now has the two
    // projected columns.
    EXPECT_EQ(subquery->createNatProjectionForInstance(elsewhere(), distinct, nullptr, nullptr), 1);
    EXPECT_EQ(subquery->GetSelectList().size(), 2u);
}

// A set function printed inside a subquery would be evaluated over the subquery's rows, so a
// reference from there to a computed column of the grouping has no native form. A grouping column
// keeps its meaning in both places: comparing v.a with it keeps the groups 1|1 and 5|2.
TEST_F(NativeConversion, ASubqueryReadsNoComputedColumnOfAnEnclosingGrouping) {
    // HAVING EXISTS (... WHERE v.a = COUNT(*)) would count v's rows: the condition stays above the grouping.
    Tree tree = filter(group(t(), {{0, -1}}, {group_column(0), count_star()}),
                       std::make_unique<SQLRSSCExists>(filter(v(), compare(ref(0), kNatEqual, ref(1, -1)))));
    EXPECT_EQ(sql_nat_create_subquery(*tree, nullptr), nullptr);
    // The groups are 1|1, 2|1, 3|1 and 5|2. The count 1 is found among v's values 1, 5 and 6 and
    // the count 2 is not, so the group of a=5 drops out.
    EXPECT_EQ(engine_rows(*tree), (Rows{"1|1", "2|1", "3|1"}));
    // A grouping column may be read.
    expect_same_rows(filter(group(t(), {{0, -1}}, {group_column(0), count_star()}),
                            std::make_unique<SQLRSSCExists>(filter(v(), compare(ref(0), kNatEqual, ref(0, -1))))));
}

TEST_F(NativeConversion, ProjectionsAndGroupingsWrapWhatTheyCannotExtend) {
    // DISTINCT over a query that is not, a plain projection over a DISTINCT one, DISTINCT over a grouping.
    std::string text = expect_same_rows(project(project(t(), exprs(ref(0), ref(2))), exprs(ref(1)), 1));
    // Both projections fold into one select list: the outer ref(1) is resolved through the inner
    // projection to t.s, and DISTINCT is added to a query that had none.
    EXPECT_EQ(text, "SELECT DISTINCT t0.s FROM t t0");
    text = expect_same_rows(project(project(t(), exprs(ref(2)), 1), exprs(ref(0)), 0));
    // Without the derived table the outer projection would have to drop the DISTINCT, giving five
    // rows where x, y, z and NULL make four. The inner query moves down a level, which is why its
    // table is now t1, and its column gets the name c000 for the outer query to read.
    EXPECT_NE(text.find("FROM (SELECT DISTINCT t1.s AS c000 FROM t t1) d0"), std::string::npos) << text;
    text = expect_same_rows(project(
        group(t(), {{2, -1}}, {group_column(2), set_function(SQLRSGroupSpec::kMax, ref(0))}), exprs(ref(1)), 1));
    // Grouped by s, the highest a is 3 for x, 2 for y, and 5 for both z and NULL. DISTINCT over
    // that column leaves 3, 2 and 5.
    EXPECT_NE(text.find("SELECT DISTINCT d"), std::string::npos) << text;
    // A grouping over a grouping, and one that needs an expression of a projection.
    text = expect_same_rows(
        group(group(t(), {{0, -1}}, {group_column(0), count_star()}), {{1, -1}}, {group_column(1), count_star()}));
    // The inner grouping counts 1, 1, 1 and 2 rows. Grouping by that count gives 1|3 and 2|1,
    // which no single GROUP BY level can express, so the inner one becomes a derived table.
    EXPECT_NE(text.find(" GROUP BY d"), std::string::npos) << text;
    // The summed column is the expression b+1 of the projection. For a=5 it is 51 + 6 = 57, and
    // for a=3 the NULL b makes the sum NULL.
    expect_same_rows(group(project(t(), exprs(ref(0), std::make_unique<SQLRSSCAdd>(ref(1), number(1)))), {{0, -1}},
                           {group_column(0), set_function(SQLRSGroupSpec::kSum, ref(1))}));
    // An empty GROUP BY takes a later filter as HAVING.
    text = expect_same_rows(filter(group(t(), {}, {count_star()}), compare(ref(0), kNatGreater, number(2))));
    // The filter's column 0 is the count itself, so the condition repeats COUNT(*) under HAVING.
    // Five rows exceed 2, so the one group passes.
    EXPECT_EQ(text, "SELECT COUNT(*) FROM t t0 HAVING (COUNT(*)>2)");

    // Where no derived table may stand, both refuse and change nothing that was asked.
    questions.noDerivedTables = 1;
    // The changed answer takes effect at once, because the conversion reads the installed
    // `questions`. Both trees needed a derived table above, so here they have no native form.
    EXPECT_EQ(sql_nat_create_subquery(*project(project(t(), exprs(ref(2)), 1), exprs(ref(0)), 0), nullptr), nullptr);
    EXPECT_EQ(sql_nat_create_subquery(*group(group(t(), {{0, -1}}, {group_column(0)}), {}, {count_star()}), nullptr),
              nullptr);
    // Joining two plain queries by UNION ALL needs no derived table, so this still converts.
    std::unique_ptr<SQLRSNatSubquery> united =
        sql_nat_create_subquery(*unite(project(t(), exprs(ref(0))), project(u(), exprs(ref(0))), 1), nullptr);
    ASSERT_NE(united, nullptr);
    SQLSearchCondPtr native, rest;
    // A WHERE cannot be attached to a union as a whole; it would need a derived table around it.
    // The condition therefore comes back in `rest`, and the union is left a union.
    united->createNatSearchCondForInstance(compare(ref(0), kNatEqual, number(1)), native, rest, nullptr, nullptr);
    EXPECT_EQ(native, nullptr);
    EXPECT_NE(rest, nullptr);
    EXPECT_TRUE(united->GetQuery()->IsQueryExpr());
}

TEST_F(NativeConversion, AGroupingWrapsAQueryWhoseColumnsItCannotGroupDirectly) {
    // A grouping column that is an expression, or an outer reference, is read from a derived table.
    std::string text =
        expect_same_rows(group(project(t(), exprs(std::make_unique<SQLRSSCAdd>(ref(0), number(1)), ref(1))), {{0, -1}},
                               {group_column(0), set_function(SQLRSGroupSpec::kSum, ref(1))}));
    // The grouping key is a+1, which is computed in a derived table so that the outer GROUP BY
    // names a plain column. The groups are 2, 3, 4 and 6, with b summing to 10, 20, NULL and 55.
    EXPECT_NE(text.find(" FROM (SELECT "), std::string::npos) << text;
    text = expect_same_rows(project(
        t(), exprs(ref(0), std::make_unique<SQLRSSCScalarSubquery>(group(
                               project(filter(u(), compare(ref(0), kNatEqual, ref(0, -1))), exprs(ref(0, -1), ref(1))),
                               {{0, -1}}, {count_star()})))));
    // The inner grouping key is t.a, an outer reference and the same for all rows of the subquery.
    // For a=2 the count is 2. For a=3 there is no row, hence no group, since this grouping has a
    // key, and the scalar subquery gives NULL rather than 0.
    EXPECT_NE(text.find("GROUP BY d"), std::string::npos) << text;
    // A set function over an item that holds a scalar subquery wraps, unless the database takes it directly.
    const auto summed = [] {
        // For each row of t this is the highest c of u with the same a. It becomes the second
        // projected column, and the grouping then sums it per b. The lambda builds a fresh tree
        // for each of the two conversions below.
        SQLValueExprPtr scalar = std::make_unique<SQLRSSCScalarSubquery>(group(
            filter(u(), compare(ref(0), kNatEqual, ref(0, -1))), {}, {set_function(SQLRSGroupSpec::kMax, ref(1))}));
        return group(project(t(), exprs(ref(1), std::move(scalar))), {{0, -1}},
                     {group_column(0), set_function(SQLRSGroupSpec::kSum, ref(1))});
    };
    text = expect_same_rows(summed());
    EXPECT_NE(text.find(" FROM (SELECT "), std::string::npos) << text;
    // With this answer the scalar subquery may stand directly inside SUM. Just the printed text is
    // checked from here on, since the other form was already run above.
    questions.subqueryInSetFunction = 1;
    text = text_of(*sql_nat_create_subquery(*summed(), nullptr));
    EXPECT_EQ(text.find(" FROM (SELECT "), std::string::npos) << text;
    EXPECT_NE(text.find("SUM((SELECT MAX("), std::string::npos) << text;
    // DISTINCT over a DISTINCT query needs no new level.
    text = expect_same_rows(project(project(t(), exprs(ref(2), ref(0)), 1), exprs(ref(0)), 1));
    // The inner DISTINCT works on the pairs of s and a. Removing duplicate pairs first cannot
    // change the set of s values, so one DISTINCT over s gives the same rows.
    EXPECT_EQ(text, "SELECT DISTINCT t0.s FROM t t0");
}

TEST_F(NativeConversion, ASetFunctionOfASubqueryReadsTheEnclosingRowInTheStatement) {
    // SUM(u.c + t.b) per row of t: t.b is a column of the same statement, not a value bound from outside it.
    Tree tree = project(
        t(),
        exprs(ref(0), std::make_unique<SQLRSSCScalarSubquery>(group(
                          filter(u(), compare(ref(0), kNatEqual, ref(0, -1))), {},
                          {set_function(SQLRSGroupSpec::kSum, std::make_unique<SQLRSSCAdd>(ref(1), ref(1, -1)))}))));
    // The set function's argument mixes u.c with a column of the enclosing row, and in this
    // position the tree is refused as a whole, leaving it to the engine.
    EXPECT_EQ(sql_nat_create_subquery(*tree, nullptr), nullptr);
    // For a=2 the sum is (200+20) + (201+20) = 441. For a=3 no row of u matches, and for a=5 the
    // one match has a NULL c; a sum without any non-null value is NULL.
    EXPECT_EQ(engine_rows(*tree), (Rows{"1|110", "2|441", "3|NULL", "5|NULL", "5|NULL"}));
    // Where the grouping's statement is the whole of it, the enclosing column is a value bound from outside.
    std::unique_ptr<SQLRSNatSubquery> alone = leaf_subquery(u());
    // This subquery has no enclosing statement, so level -1 lies outside it and is reached by a
    // parameter.
    ASSERT_EQ(alone->createNatQuerySpec(
                  {}, {set_function(SQLRSGroupSpec::kSum, std::make_unique<SQLRSSCAdd>(ref(1), ref(1, -1)))}),
              1);
    // Searches the whole list of recorded calls, as other factory calls may follow the one for the
    // parameter. The two numbers are the level and the column of the reference.
    EXPECT_NE(std::find(factory.calls.begin(), factory.calls.end(), "createColumnParameterRef(-1,1)"),
              factory.calls.end());
}

TEST_F(NativeConversion, AProjectionWithoutNativeFormChangesNothing) {
    std::unique_ptr<SQLRSNatSubquery> subquery = leaf_subquery(t());
    SQLRSSCValueExprRefPtrList projection;
    // This element could be translated; the one after it cannot. The checks below show that a
    // projection is taken whole or not at all: the select list and the descriptors keep their
    // three columns although the first element was fine.
    projection.push_back(ref(0));
    projection.push_back(std::make_shared<SQLRSSCMLLangOf>(0));
    int32_t distinct = 1;
    EXPECT_EQ(subquery->createNatProjectionForInstance(projection, distinct, nullptr, nullptr), 0);
    EXPECT_EQ(distinct, 0);
    EXPECT_EQ(subquery->GetSelectList().size(), 3u);
    EXPECT_EQ(subquery->GetColumnDescriptors().size(), 3u);
}

TEST_F(NativeConversion, GroupingsDescribeTheirColumns) {
    std::unique_ptr<SQLRSNatSubquery> subquery = leaf_subquery(t());
    // One grouping column and the set functions whose types and nullability differ. The argument
    // of MIN gets a descriptor of its own, so that its result can be compared with what the
    // argument declares.
    ASSERT_EQ(subquery->createNatQuerySpec(
                  {{2, -1}}, {group_column(2), count_star(), set_function(SQLRSGroupSpec::kSum, ref(1, 0, kT[1])),
                              set_function(SQLRSGroupSpec::kAvg, ref(1, 0, kT[1])),
                              set_function(SQLRSGroupSpec::kCount, ref(1, 0, kT[1])),
                              set_function(SQLRSGroupSpec::kMin, ref(0, 0, ColumnDescriptor("a", QUARL_INTEGER, 1)))}),
              1);
    const std::vector<ColumnDescriptor>& described = subquery->GetColumnDescriptors();
    // Asserted, not just expected, because the loop below indexes `described` by the size of the
    // expected list.
    ASSERT_EQ(described.size(), 6u);
    // Every column of the grouping is described without a name, its grouping columns too.
    const std::vector<std::tuple<int32_t, int8_t, std::string>> expected = {
        {QUARL_STRING, kColumnNotNullable, ""},  {QUARL_INTEGER, kColumnNotNullable, ""},
        {QUARL_INTEGER, kColumnNullable, ""},    {QUARL_REAL, kColumnNullable, ""},
        {QUARL_INTEGER, kColumnNotNullable, ""}, {QUARL_INTEGER, kColumnNullable, ""}};
    // COUNT is not nullable because it gives 0 where there is nothing to count; SUM, AVG and MIN
    // give NULL there and are nullable. AVG of an integer column is real, while SUM and MIN stay
    // integer.
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(described[i].type, std::get<0>(expected[i])) << i;
        EXPECT_EQ(described[i].nullable, std::get<1>(expected[i])) << i;
        EXPECT_EQ(described[i].name, std::get<2>(expected[i])) << i;
    }
    EXPECT_EQ(text_of(*subquery),
              "SELECT t0.s,COUNT(*),SUM(t0.b),AVG(t0.b),COUNT(t0.b),MIN(t0.a) FROM t t0 GROUP BY t0.s");
    SQLRSGroupSpec unknown = count_star();
    // A number outside the kinds used here. The grouping must refuse it with 0 and not print
    // something for it.
    unknown.kind = static_cast<SQLRSGroupSpec::Kind>(7);
    EXPECT_EQ(leaf_subquery(t())->createNatQuerySpec({}, {unknown}), 0);
}

/// A key and a text in three data languages, each language a translation indicator and one DBMS column; with
/// `split`, two DBMS columns a language.
class LanguagesSource : public SQLNatTableSource {
public:
    // `split` decides which entries stand for the text column: one DBMS column a language, or two.
    explicit LanguagesSource(bool split) : split_(split) {}

    int32_t GetNumCols() const override { return 2; }
    const ColumnDescriptor& GetColumnDescriptor(int32_t column) const override { return columns.at(column); }
    // Returns the first of the entries that store the column. With `split` that is the start of a
    // run of two, which a reader follows as long as an entry has the continued flag.
    const SQLNatDBSColumn* GetDBSBaseColumn(int32_t column) const override {
        return column == 0 ? &key_ : split_ ? pair_ : &text_;
    }
    const SQLNatTextTable* GetTextTable() const override { return nullptr; }
    bool HasOwnTimeStamp() const override { return true; }
    SQLRSNatValueExprPtr CreateTimestampConst() const override { return std::make_shared<SQLRSNatIntConst>(0); }
    bool CastFixedCharColumns() const override { return false; }
    int32_t TextStoreMode() const override { return 1; }

    // The depth 3 of the second column is its number of languages, so it has to agree with the
    // list of three languages that the test reads.
    const std::vector<ColumnDescriptor> columns = {
        integer_column("k"), ColumnDescriptor("v", QUARL_ML_STRING, 8, true, kLengthVariable, kColumnNotNullable, 3)};

private:
    bool split_;
    const SQLNatDBSColumn key_{"k", "k", 0};
    // The entry of the translation indicator. The text entries below hold its address, so a copied
    // source would still point into the object that it was copied from; the tests share one
    // instance by pointer instead.
    const SQLNatDBSColumn trin_{"v", "vt", 0};
    const SQLNatDBSColumn text_{"v", "v", kNatColMlf, 0, 0, &trin_};
    // The first entry carries the continued flag and the second does not, which ends the run.
    const SQLNatDBSColumn pair_[2] = {{"v", "v1", kNatColMlf | kNatColContinued, 0, 0, &trin_}, {"v", "v2", 0}};
};

TEST_F(NativeConversion, OneLanguageOfAMultiLanguageColumnIsGroupedAndOrdered) {
    // The place in this list is the language number used below: 0 is en_US, 1 is de and 2 is fr.
    al_read_data_langs("en_US:b\nde:a\nfr:a\n");
    const auto source = std::make_shared<LanguagesSource>(false);
    // The text takes six printed columns, a translation indicator and a value for each language: de's value is
    // the fifth column of the statement.
    SQLRSNatSubquery ordered("w", source);
    // The three numbers are the column, the language and the order, where order 1 is descending.
    ordered.SetOrderBy({{1, 1, 1}});
    ASSERT_TRUE(ordered.GetOrderBy().has_value());
    ASSERT_EQ(ordered.GetOrderBy()->size(), 1u);
    // The key is printed column 1, en_US takes 2 and 3, de takes 4 and 5, and fr takes 6 and 7.
    // The number stored is this one-based printed position, not the column number 1 that was asked
    // for.
    EXPECT_EQ((*ordered.GetOrderBy())[0].column, 5);
    EXPECT_EQ((*ordered.GetOrderBy())[0].order, 1);
    // Grouped in French, the text is a one-language string, without a name as every column of a grouping.
    SQLRSNatSubquery grouped("w", source);
    // The language 2 is given twice, once in the grouping column and once in the output spec, so
    // that the selected text is the one grouped by. group_column leaves the language at its
    // default, hence the small lambda.
    ASSERT_EQ(grouped.createNatQuerySpec({{1, 2}}, {[] {
                                                        SQLRSGroupSpec spec = group_column(1);
                                                        spec.language = 2;
                                                        return spec;
                                                    }(),
                                                    count_star()}),
              1);
    const ColumnDescriptor& text = grouped.GetColumnDescriptors()[0];
    // Taking one language turns the multi-language type of depth 3 into an ordinary string of
    // depth 1. The length, the multi-byte flag and the variable length are kept from the column.
    EXPECT_EQ(text.type, QUARL_STRING);
    EXPECT_EQ(text.depth, 1);
    EXPECT_EQ(text.name, "");
    EXPECT_EQ(text.length, 8);
    EXPECT_TRUE(text.multibyte);
    EXPECT_EQ(text.length_kind, kLengthVariable);
    const std::string printed = text_of(grouped);
    EXPECT_NE(printed.find(" GROUP BY  s_fr_t0.v"), std::string::npos) << printed;
    // A search backwards that may start only at position 0 finds the text just when the statement
    // begins with it.
    EXPECT_EQ(printed.rfind("SELECT  s_fr_t0.v,COUNT(*) FROM", 0), 0u) << printed;

    // A language of a text stored in two DBMS columns a language is no single column.
    const auto split = std::make_shared<LanguagesSource>(true);
    SQLRSNatSubquery stored("w", split);
    const SQLNatColumnMap map = sql_nat_column_map(stored.GetSelectList());
    SQLRSNatScopeStack scopes;
    scopes.Push(&map);
    SQLRSSCMLOneLang one(1);
    one.AddArgument(ref(1, 0, split->columns[1]));
    // The message is compared and not just the type of the exception, since other refusals throw
    // the same type and would hide a wrong reason.
    try {
        sql_nat_create_value_expr(one, scopes);
        ADD_FAILURE() << "converted";
    } catch (const SQLExUnsupported& refused) {
        EXPECT_STREQ(refused.what(), "MLOneLang on split column");
    }
}

TEST_F(NativeConversion, OrderingsAndPruningsWorkOnThePrintedColumns) {
    std::unique_ptr<SQLRSNatSubquery> subquery = leaf_subquery(t());
    // The tree counts columns from 0 and ORDER BY counts printed columns from 1, so the columns 2
    // and 0 become 3 and 1. The language -1 stands for no particular one.
    EXPECT_EQ(subquery->SetOrderBy({{2, -1, 1}, {0, -1, 0}}), 1);
    EXPECT_EQ(text_of(*subquery), "SELECT t0.a,t0.b,t0.s FROM t t0 ORDER BY 3 DESC,1");
    // One flag for each column, with 1 for those to keep. Dropping t.b moves t.s from position 3
    // to 2, and the ORDER BY is renumbered with it; left at 3 it would name a column that no
    // longer exists.
    EXPECT_EQ(subquery->PruneColumns({1, 0, 1}), 1);
    EXPECT_EQ(subquery->GetColumnDescriptors().size(), 2u);
    EXPECT_EQ(subquery->GetColumnDescriptors()[1].name, "s");
    EXPECT_EQ(text_of(*subquery), "SELECT t0.a,t0.s FROM t t0 ORDER BY 2 DESC,1");
    // The ORDER BY follows its columns to their new positions, and keeps every one it sorts on.
    subquery = leaf_subquery(t());
    subquery->SetOrderBy({{1, -1, 0}});
    // The masks apply to the columns that are left at the time: the first drops t.s, and the
    // second has two flags, of which the first drops t.a. The sort column moves from position 2 to
    // 1.
    EXPECT_EQ(subquery->PruneColumns({1, 1, 0}), 1);
    EXPECT_EQ(subquery->PruneColumns({0, 1}), 1);
    EXPECT_EQ(text_of(*subquery), "SELECT t0.b FROM t t0 ORDER BY 1");
    // The one column left is the one sorted on, so the call refuses with 0 and the column stays.
    EXPECT_EQ(subquery->PruneColumns({0}), 0);
    EXPECT_EQ(subquery->GetColumnDescriptors().size(), 1u);
    // A projection or grouping would replace the columns that the ORDER BY names: both stay above.
    subquery = leaf_subquery(t());
    subquery->SetOrderBy({{1, -1, 0}});
    SQLRSSCValueExprRefPtrList projection;
    projection.push_back(ref(2));
    projection.push_back(ref(0));
    int32_t distinct = 1;
    // ORDER BY 2 means t.b. After the projection to s and a, position 2 would be t.a and the rows
    // would be sorted by another column, so both the projection and the grouping below are refused
    // and the text stays the same.
    EXPECT_EQ(subquery->createNatProjectionForInstance(projection, distinct, nullptr, nullptr), 0);
    EXPECT_EQ(distinct, 0);
    EXPECT_EQ(subquery->createNatQuerySpec({{0, -1}}, {group_column(0), count_star()}), 0);
    EXPECT_EQ(text_of(*subquery), "SELECT t0.a,t0.b,t0.s FROM t t0 ORDER BY 2");

    // Dropping a column from a query that removes duplicates would change its rows.
    const auto pruned = [](Tree tree) { return sql_nat_create_subquery(*tree, nullptr)->PruneColumns({1, 0}); };
    // t has five distinct pairs of a and b but just four distinct values of a, so pruning b below
    // the DISTINCT would lose a row.
    EXPECT_EQ(pruned(project(t(), exprs(ref(0), ref(1)), 1)), 0);
    EXPECT_EQ(pruned(unite(project(t(), exprs(ref(0), ref(1))), project(u(), exprs(ref(0), ref(1))), 0)), 0);
    // The outer union keeps duplicates, but its right side contains one that removes them, and
    // that is enough to refuse.
    EXPECT_EQ(pruned(unite(project(t(), exprs(ref(0), ref(1))),
                           unite(project(u(), exprs(ref(0), ref(1))), project(v(), exprs(ref(0), ref(1))), 0), 1)),
              0);
    std::unique_ptr<SQLRSNatSubquery> all = sql_nat_create_subquery(
        *unite(project(t(), exprs(ref(0), ref(1))), project(u(), exprs(ref(0), ref(1))), 1), nullptr);
    // UNION ALL removes no row, so a column can go, provided that it goes from both sides;
    // otherwise they would no longer have the same number of columns.
    EXPECT_EQ(all->PruneColumns({1, 0}), 1);
    EXPECT_EQ(text_of(*all), "SELECT t0.a FROM t t0 UNION ALL SELECT t1.a FROM u t1");
}

TEST_F(NativeConversion, JoinsOfEveryKind) {
    for (const int32_t type : {kNatInnerJoin, kNatLeftJoin, kNatRightJoin, kNatFullJoin}) {
        SCOPED_TRACE(type);
        // All four kinds share the matches 1|100, 2|200, 2|201 and twice 5|NULL. The left join
        // adds 3|NULL for the row of t without a partner, the right join adds NULL|400 for that of
        // u, and the full join adds both.
        expect_same_rows(project(join(type, t(), u(), compare(ref(0), kNatEqual, ref(3))), exprs(ref(0), ref(4))));
    }
    // Without a condition: a comma join when inner, ON 1=1 otherwise, with the left columns nullable on the right.
    std::string text = expect_same_rows(join(kNatInnerJoin, u(), v(), nullptr));
    EXPECT_EQ(text, "SELECT t0.a,t0.c,t1.a,t1.d FROM u t0,v t1");
    std::unique_ptr<SQLRSNatSubquery> right = sql_nat_create_subquery(*join(kNatRightJoin, u(), v(), nullptr), nullptr);
    // An outer join must have an ON clause in SQL, so a condition that is always true stands in
    // for the missing one.
    EXPECT_NE(text_of(*right).find("RIGHT JOIN v t1 ON 1=1"), std::string::npos) << text_of(*right);
    // An unmatched row of the preserved side fills the other side with NULLs. A right join can
    // therefore make the left columns NULL although they were declared not nullable; the left join
    // below does it to the columns of its right side and leaves its own as they were.
    EXPECT_EQ(right->GetColumnDescriptors()[0].nullable, kColumnNullable);
    std::unique_ptr<SQLRSNatSubquery> left_outer =
        sql_nat_create_subquery(*join(kNatLeftJoin, u(), v(), compare(ref(0), kNatEqual, ref(2))), nullptr);
    EXPECT_EQ(left_outer->GetColumnDescriptors()[0].nullable, kColumnNotNullable);
    EXPECT_EQ(left_outer->GetColumnDescriptors()[2].nullable, kColumnNullable);
    // A grouped side becomes a derived table; three tables of a comma join fold into cross joins.
    expect_same_rows(join(kNatLeftJoin, group(t(), {{0, -1}}, {group_column(0), count_star()}), u(),
                          compare(ref(0), kNatEqual, ref(2))));
    text =
        expect_same_rows(join(kNatLeftJoin, join(kNatInnerJoin, join(kNatInnerJoin, t(), u(), nullptr), v(), nullptr),
                              u(), compare(ref(0), kNatEqual, ref(7))));
    // JOIN binds tighter than a comma in FROM, so after a comma list the ON clause would see just
    // the last table and could not read t.a. Folded into cross joins, the three tables form one
    // left operand. They have 3+2+2 columns, so ref(7) is the first column of the second u.
    EXPECT_NE(text.find(" CROSS JOIN "), std::string::npos) << text;

    // A condition without native form refuses and leaves the left as it was; so does FULL where none is written.
    std::unique_ptr<SQLRSNatSubquery> left = leaf_subquery(t());
    std::unique_ptr<SQLRSNatSubquery> other = leaf_subquery(u());
    SQLSearchCondPtr condition = regexp_like(ref(2, 0, kT[2]));
    // The condition is lent by pointer and stays with the caller, who still needs it when the join
    // is refused. The left subquery must come out with its three columns and without a trace of
    // the other table.
    EXPECT_EQ(left->createNatJoinedTable(kNatLeftJoin, *other, condition.get(), nullptr), 0);
    EXPECT_EQ(left->GetColumnDescriptors().size(), 3u);
    EXPECT_EQ(left->GetSelectList().size(), 3u);
    questions.noFullOuterJoin = 1;
    EXPECT_EQ(leaf_subquery(t())->createNatJoinedTable(kNatFullJoin, *leaf_subquery(u()), nullptr, nullptr), 0);
}

TEST_F(NativeConversion, AJoinThatFeedsItsInnerSideRowByRowStaysInTheEngine) {
    // The optimiser moved t.a = u.a into u as a parameter that the join sets from each row of t; in one statement
    // nothing would set it.
    auto parameter = std::make_unique<SQLParameter>();
    // The parameter stands for t.a and so gets its integer type before the tree that reads it is
    // run.
    parameter->SetType(QUARL_INTEGER, 0, 1);
    // The inner tree keeps a plain pointer to the parameter. It is taken before the ownership
    // moves to the join below, which does not change the address of the object.
    Tree inner = filter(u(), compare(ref(0), kNatEqual, std::make_unique<SQLRSSCParameterRef>(parameter.get())));
    auto fed = std::make_unique<SQLRSJoin>(kNatInnerJoin, t(), std::move(inner), nullptr);
    // Tells the join to set the parameter from column 0 of its left row before it reads the right
    // side, and hands it the ownership.
    fed->AddOuterReference(0, std::move(parameter));
    EXPECT_EQ(sql_nat_create_subquery(*fed, nullptr), nullptr);
    // The inner side is read again for every row of t: twice with a=5, each time finding the row
    // with a NULL c, and once with a=3, finding nothing, so that row is missing.
    EXPECT_EQ(engine_rows(*fed),
              (Rows{"1|10|x|1|100", "2|20|y|2|200", "2|20|y|2|201", "5|50|z|5|NULL", "5|5|NULL|5|NULL"}));
    // A company-number join reads its right side under a cloner, for the companies of each left row.
    SQLParameter company;
    // The 0 is the column of the left row whose value goes into `company`, so the right side
    // depends on the left row here as well.
    SQLRSSCExists companies(std::make_unique<SQLRSCompnrJoin>(kJoinInner, t(), u(), nullptr, std::vector<int32_t>{0},
                                                              std::vector<SQLParameter*>{&company}, nullptr));
    const std::unique_ptr<SQLRSNatSubquery> subquery = leaf_subquery(t());
    const SQLNatColumnMap map = sql_nat_column_map(subquery->GetSelectList());
    SQLRSNatScopeStack scopes;
    scopes.Push(&map);
    try {
        sql_nat_create_search_cond(companies, scopes);
        ADD_FAILURE() << "converted";
    } catch (const SQLExUnsupported& refused) {
        EXPECT_STREQ(refused.what(), "Exists-subquery not supported");
    }
}

TEST_F(NativeConversion, AConstantOuterJoinReadsTheOneRowTable) {
    // The join gives at least one row. Key 5 finds 5|z and 5|NULL; key 99 finds nothing and gives
    // NULL|NULL. The condition stands in ON and not in WHERE, since a WHERE would remove the row
    // of NULLs.
    for (const int32_t key : {5, 99}) {
        const std::string text = expect_same_rows(std::make_unique<SQLRSConstLeftOuterJoin>(
            project(t(), exprs(ref(0), ref(2))), compare(ref(0), kNatEqual, number(key))));
        EXPECT_NE(text.find("FROM (SELECT 1) t1 LEFT JOIN (SELECT t2.a AS c000,t2.s AS c001 FROM t t2) d0 ON d0.c000="),
                  std::string::npos)
            << text;
    }
    // This source throws where a filter with the same condition returns null, so callers have to
    // be ready for both ways of refusing.
    Tree refused = std::make_unique<SQLRSConstLeftOuterJoin>(t(), regexp_like(ref(2, 0, kT[2])));
    EXPECT_THROW(sql_nat_create_subquery(*refused, nullptr), SQLExUnsupported);
}

TEST_F(NativeConversion, UnionsCheckAndMergeTheirColumns) {
    const auto column = [](int32_t type, int32_t length, int8_t nullable, bool multibyte = false) {
        return ColumnDescriptor("x", type, length, multibyte, kLengthFixed, nullable, 1);
    };
    // `result` is the return value expected of createNatQueryExpr. Where it is 0 the loop goes on
    // to the next case before it reads the last three fields.
    struct Case {
        ColumnDescriptor left, right;
        int32_t result;
        int32_t type, length;
        int8_t nullable;
    };
    // The first three pairs are refused: raw values of different lengths, a plain with a
    // multi-language text, and a single-byte with a multi-byte text. The others merge to the wider
    // type, REAL over INTEGER, to the larger length, 20 over 10, and to the weaker promise on
    // NULL: 1 with 4 gives maybe nullable, 4 with 2 gives nullable.
    const Case cases[] = {
        {column(QUARL_RAW, 8, 1), column(QUARL_RAW, 16, 1), 0, 0, 0, 0},
        {column(QUARL_STRING, 10, 1), column(QUARL_ML_STRING, 10, 1), 0, 0, 0, 0},
        {column(QUARL_STRING, 10, 1), column(QUARL_STRING, 10, 1, true), 0, 0, 0, 0},
        {column(QUARL_INTEGER, 0, 1), column(QUARL_REAL, 0, 4), 1, QUARL_REAL, 0, kColumnMaybeNullable},
        {column(QUARL_REAL, 0, 4), column(QUARL_INTEGER, 0, 2), 1, QUARL_REAL, 0, kColumnNullable},
        {column(QUARL_STRING, 10, 1), column(QUARL_STRING, 20, 1), 1, QUARL_STRING, 20, kColumnNotNullable},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SQLRSNatSubquery> left = closed_over({c.left});
        std::unique_ptr<SQLRSNatSubquery> right = closed_over({c.right});
        ASSERT_EQ(left->createNatQueryExpr(1, *right), c.result) << c.left.type << " " << c.right.type;
        if (c.result == 0) {
            // A refused union must leave the left side the plain query that it was.
            EXPECT_FALSE(left->GetQuery()->IsQueryExpr());
            continue;
        }
        const ColumnDescriptor& merged = left->GetColumnDescriptors()[0];
        EXPECT_EQ(merged.type, c.type);
        EXPECT_EQ(merged.length, c.length);
        EXPECT_EQ(merged.nullable, c.nullable);
        EXPECT_EQ(merged.name, "");
    }
    // With this answer the first pair of the table above is accepted, and the result takes the
    // larger length, 16. The kind of union, here 0 for one that removes duplicates, has no part in
    // that check.
    questions.unionMixedRawLengths = 1;
    std::unique_ptr<SQLRSNatSubquery> left = closed_over({column(QUARL_RAW, 8, 1)});
    EXPECT_EQ(left->createNatQueryExpr(0, *closed_over({column(QUARL_RAW, 16, 1)})), 1);
    EXPECT_EQ(left->GetColumnDescriptors()[0].length, 16);

    // A union on the right is read from a derived table, which a database without them refuses.
    const ColumnDescriptor number = column(QUARL_INTEGER, 0, 1);
    std::unique_ptr<SQLRSNatSubquery> right = closed_over({number});
    // Turns `right` into a union itself, so that using it as the right side needs a derived table
    // to keep its grouping.
    ASSERT_EQ(right->createNatQueryExpr(0, *closed_over({number})), 1);
    questions.noDerivedTables = 1;
    left = closed_over({number});
    EXPECT_EQ(left->createNatQueryExpr(1, *right), 0);
    EXPECT_FALSE(left->GetQuery()->IsQueryExpr());
    questions.noDerivedTables = 0;
    // The same two subqueries now unite after the refusal, which shows that the failed attempt
    // changed neither of them.
    EXPECT_EQ(left->createNatQueryExpr(1, *right), 1);

    // Multi-language texts merge their multi-byte flags and take the larger length code.
    std::unique_ptr<SQLRSNatSubquery> texts = closed_over({column(QUARL_ML_STRING, 10, 1)});
    // The left text is single-byte and of fixed length, the right one multi-byte and of variable
    // length. Plain strings with different multi-byte flags were refused above; multi-language
    // texts are merged.
    ASSERT_EQ(texts->createNatQueryExpr(
                  1, *closed_over({ColumnDescriptor("x", QUARL_ML_STRING, 10, true, kLengthVariable, 1, 1)})),
              1);
    EXPECT_TRUE(texts->GetColumnDescriptors()[0].multibyte);
    EXPECT_EQ(texts->GetColumnDescriptors()[0].length_kind, kLengthVariable);
}

TEST_F(NativeConversion, ClosedQueriesAreWrappedWithNumberedColumns) {
    std::unique_ptr<SQLRSNatSubquery> subquery = leaf_subquery(u());
    // The first call closes the open query and adds no level.
    subquery->createNatQuery();
    EXPECT_EQ(text_of(*subquery), "SELECT t0.a,t0.c FROM u t0");
    // A query that is already closed is put into a derived table. Its columns get numbered names
    // there, as the names of the table could repeat after a join, and the outer level selects them
    // under the same names.
    subquery->createNatQuery();
    EXPECT_EQ(text_of(*subquery),
              "SELECT d0.c000 AS c000,d0.c001 AS c001 FROM (SELECT t1.a AS c000,t1.c AS c001 FROM u t1) d0");
    subquery->createNatQuery();
    EXPECT_NE(text_of(*subquery).find("SELECT d0.c000 AS c000,d0.c001 AS c001 FROM (SELECT d1.c000 AS c000"),
              std::string::npos);
    // The number is padded to three digits and simply grows longer beyond 999.
    EXPECT_EQ(*sql_nat_derived_column_name(7), "c007");
    EXPECT_EQ(*sql_nat_derived_column_name(1000), "c1000");
    // Works on a copy of the subquery, since the pointer returned by the helper lives just to the
    // end of this statement.
    SQLRSNatSubquery folded = *leaf_subquery(join(kNatInnerJoin, join(kNatInnerJoin, t(), u(), nullptr), v(), nullptr));
    folded.createNatCrossJoin();
    // The three tables of the comma list become one entry, while the select list and the numbering
    // of the tables stay the same.
    EXPECT_EQ(folded.GetFromList().size(), 1u);
    EXPECT_EQ(text_of(folded), "SELECT t0.a,t0.b,t0.s,t1.a,t1.c,t2.a,t2.d FROM t t0 CROSS JOIN u t1 CROSS JOIN v t2");
}

TEST_F(NativeConversion, ValueExpressionsFollowTheirLimits) {
    // Two maps with nodes of different kinds, so that the result of a conversion shows which of
    // them was read.
    const SQLNatColumnMap outer{std::make_shared<SQLRSNatColRef>(nullptr, "o", integer_column("o"))};
    const SQLNatColumnMap inner{std::make_shared<SQLRSNatIntConst>(4)};
    SQLRSNatScopeStack scopes;
    scopes.Push(&outer);
    // Refers to the scope stack and does not copy it, so the scopes pushed and popped below change
    // what it resolves.
    const auto convert = [&](const SQLRSSCValueExpr& expression) {
        return sql_nat_create_value_expr(expression, scopes);
    };
    // One level: a reference to the level outside the statement is a parameter.
    convert(*ref(0, -1));
    // With a single scope, level -1 is outside the statement: the value has to be bound from there
    // when the statement runs. One parameter holds one value, so the array of depth 3 below is
    // refused.
    EXPECT_EQ(factory.calls.back(), "createColumnParameterRef(-1,0)");
    EXPECT_THROW(convert(*ref(0, -1, ColumnDescriptor("arr", QUARL_INTEGER, 2, 3))), SQLExUnsupported);
    // Two levels: the same node of the enclosing map, marked as an outer reference.
    scopes.Push(&inner);
    // With two scopes, the same reference finds the enclosing map. The result is the node of that
    // map itself, not a copy, so marking it as an outer reference shows in `outer` too.
    EXPECT_EQ(convert(*ref(0, -1)), outer[0]);
    EXPECT_TRUE(outer[0]->IsOuterColumnRef());
    EXPECT_EQ(convert(*ref(0)), inner[0]);
    // Takes the inner scope off again, so that the conversions below see one level.
    scopes.Pop();

    struct Text {
        std::string bytes;
        const char* call;
    };
    // A text is written as a literal up to 255 bytes and sent as a parameter from 256. A tab and
    // the bytes 80 and 9b hexadecimal also force a parameter, even in a short text, while 7f and a
    // quote do not. The empty text is a literal.
    const Text texts[] = {{std::string(255, 'a'), "createStrConst"},
                          {std::string(256, 'a'), "createValueParameterRef"},
                          {"a\tb", "createValueParameterRef"},
                          {"\x80", "createValueParameterRef"},
                          {"\x9b", "createValueParameterRef"},
                          {"\x7f'q", "createStrConst"},
                          {"", "createStrConst"}};
    for (const Text& text : texts) {
        convert(SQLRSSCStringConst(text.bytes));
        EXPECT_EQ(factory.calls.back(), text.call) << text.bytes.size();
    }
    struct Leaf {
        std::unique_ptr<SQLRSSCValueExpr> expression;
        const char* call;
    };
    Leaf leaves[6];
    // The same kind of node goes to different factory calls depending on its target type: a date
    // is sent as a parameter, while timestamps and intervals have constants of their own. The
    // operands here are integer constants; a column is refused further down.
    leaves[0] = {std::make_unique<SQLRSSCReinterpretCast>(number(5), QUARL_DATE), "createValueParameterRef"};
    leaves[1] = {std::make_unique<SQLRSSCReinterpretCast>(number(-1), QUARL_TIMESTAMP), "createTimestampConst"};
    leaves[2] = {std::make_unique<SQLRSSCReinterpretCast>(number(3), QUARL_INTERVAL_DAYS), "createIntervalDaysConst"};
    leaves[3] = {std::make_unique<SQLRSSCReinterpretCast>(number(3), QUARL_INTERVAL_SECONDS),
                 "createIntervalSecondsConst"};
    leaves[4] = {std::make_unique<SQLRSSCDateConst>(730000), "createValueParameterRef"};
    leaves[5] = {std::make_unique<SQLRSSCRawConst>("\x01\x02"), "createRawConst"};
    for (const Leaf& leaf : leaves) {
        convert(*leaf.expression);
        EXPECT_EQ(factory.calls.back(), leaf.call);
    }

    // Returns the reason of a refusal, or the word converted, which matches none of the expected
    // messages and so fails the comparison.
    const auto refusal = [&](const SQLRSSCValueExpr& expression) -> std::string {
        try {
            convert(expression);
        } catch (const SQLExUnsupported& refused) {
            return refused.what();
        }
        return "converted";
    };
    // The operand is a column and not a constant, so there is no value that could be taken over at
    // conversion time.
    EXPECT_EQ(refusal(SQLRSSCReinterpretCast(ref(0), QUARL_DATE)), "unsupported expression in reinterpret cast");
    EXPECT_EQ(refusal(SQLRSSCMLLangOf(1)), "LangOf function not yet natively supported");
    EXPECT_EQ(refusal(SQLRSSCMLCheckInLang(1)), "CheckInLang function not yet natively supported");
    EXPECT_EQ(refusal(SQLRSSCTextContent(number(7), std::make_unique<SQLRSSCStringConst>("2"), 1)),
              "text_content function is not supported");
    // One language of a column that is not multi-language would print columns it does not have.
    SQLRSSCMLOneLang plain(1);
    plain.AddArgument(ref(0));
    EXPECT_EQ(refusal(plain), "MLOneLang on a column that is not multi-language");
    // A dialect that writes no literal leaves the constant to the engine.
    struct WithoutLiterals : test::PgStatementFactory {
        SQLRSNatValueExprPtr createStrConst(std::string_view) override { return nullptr; }
    } without_literals;
    SQLRSNatStatementFactory::SetInstance(&without_literals);
    EXPECT_EQ(refusal(SQLRSSCStringConst("abc")), "String constant not supported");
    // The fixture's factory must be back before the next conversion, and before the local one goes
    // out of scope, since the installed pointer refers to it.
    SQLRSNatStatementFactory::SetInstance(&factory);
    // Its child is a sort, which has no native form, so the scalar subquery has none either.
    EXPECT_EQ(refusal(SQLRSSCScalarSubquery(std::make_unique<SQLRSSort>(u(), SQLSortSpecList{{0, -1, 0}}, 0))),
              "Scalar subquery not supported");
}

TEST_F(NativeConversion, IsNullTestsThePartsThatCanBeNull) {
    const std::unique_ptr<SQLRSNatSubquery> subquery = leaf_subquery(t());
    const SQLNatColumnMap map = sql_nat_column_map(subquery->GetSelectList());
    SQLRSNatScopeStack scopes;
    scopes.Push(&map);
    // Prints a condition on its own, without a statement around it; the column names come from the
    // select list of t.
    const auto text = [&](SQLSearchCondPtr condition) {
        StringPrinter printer;
        SQLRSNatPrintContext context;
        sql_nat_create_search_cond(*condition, scopes)->Print(printer, context);
        return printer.GetText();
    };
    // A sum is NULL as soon as one operand is, so the test on the whole can be split into tests on
    // the columns.
    EXPECT_EQ(text(std::make_unique<SQLRSSCIsNull>(std::make_unique<SQLRSSCAdd>(ref(0), ref(1)))),
              "(t0.a is null OR t0.b is null)");
    // A constant is not NULL, so the condition is false for each row and is written as a
    // comparison that is false.
    EXPECT_EQ(text(std::make_unique<SQLRSSCIsNull>(number(5))), "0=1");
    SQLParameter parameter;
    // Under this answer a column may still be tested, but not a parameter, whose value could be
    // NULL as well and so cannot be replaced by a constant condition.
    questions.isNullColumnsOnly = 1;
    EXPECT_EQ(text(std::make_unique<SQLRSSCIsNull>(ref(0))), "(t0.a is null)");
    try {
        text(std::make_unique<SQLRSSCIsNull>(std::make_unique<SQLRSSCParameterRef>(&parameter)));
        ADD_FAILURE() << "a parameter tested for NULL where only columns may be";
    } catch (const SQLExUnsupported& refused) {
        EXPECT_STREQ(refused.what(), "Only column references are supported in an IS NULL predicate");
    }
    EXPECT_THROW(text(std::make_unique<SQLRSSCExists>(std::make_unique<SQLRSSort>(u(), SQLSortSpecList{}, 0))),
                 SQLExUnsupported);
}

TEST_F(NativeConversion, TreesWithASortOrAnotherLeafHaveNoNativeForm) {
    // Makes a new sorted leaf at each call, as the trees below take it over. It stands alone, on
    // one side of a join and below a projection in a union; in all three places it makes the whole
    // tree refuse.
    const auto sorted = [] { return std::make_unique<SQLRSSort>(u(), SQLSortSpecList{{0, -1, 0}}, 0); };
    EXPECT_EQ(sql_nat_create_subquery(*sorted(), nullptr), nullptr);
    EXPECT_EQ(sql_nat_create_subquery(*join(kNatInnerJoin, t(), sorted(), nullptr), nullptr), nullptr);
    EXPECT_EQ(
        sql_nat_create_subquery(*unite(project(t(), exprs(ref(0))), project(sorted(), exprs(ref(0))), 0), nullptr),
        nullptr);
    Tree hinted = std::make_unique<SQLRSHints>(filter(t(), compare(ref(0), kNatEqual, number(5))), SQLHints());
    // The hints node adds nothing to the statement: the filter below it is converted as if it
    // stood at the top.
    EXPECT_EQ(text_of(*sql_nat_create_subquery(*hinted, nullptr)), "SELECT t0.a,t0.b,t0.s FROM t t0 WHERE t0.a=5");
    Tree plain = test::memory_table(kU, {});
    // A death test runs its statement in a child process, so the abort of the conversion does not
    // end the test program. This is a harder failure than a refusal: these sources must not be
    // offered to the conversion at all.
    EXPECT_DEATH(sql_nat_create_subquery(*plain, nullptr), "Method SQLRSNetFetch::createNatSubquery not implemented");
    SQLRSClearUnref cleared(u(), {}, ' ');
    EXPECT_DEATH(sql_nat_create_subquery(cleared, nullptr),
                 "Method SQLRSClearUnref::createNatSubquery not implemented");
}

/// t's rows whose a is in u, asked through EXISTS subqueries nested `depth` deep, each correlated with the one
/// around it.
Tree nested_exists(int32_t depth) {
    // Built from the innermost level outwards. In the first round `inner` is empty, so that level
    // gets the plain correlation; each later round wraps the tree so far into an EXISTS. The
    // result needs `depth` to be at least 1, as the last EXISTS would otherwise have no tree. The
    // rows are 1, 2, 5 and 5 for any such depth.
    Tree inner;
    for (int32_t level = depth; level >= 1; --level) {
        SQLSearchCondPtr condition = compare(ref(0), kNatEqual, ref(0, -1));
        if (inner) condition = both(std::move(condition), std::make_unique<SQLRSSCExists>(std::move(inner)));
        inner = filter(u(), std::move(condition));
    }
    return project(filter(t(), std::make_unique<SQLRSSCExists>(std::move(inner))), exprs(ref(0)));
}

std::string nested_exists_text(int32_t depth) {
    std::string text = "SELECT t.a FROM t WHERE ";
    std::string outer = "t";
    for (int32_t level = 1; level <= depth; ++level) {
        const std::string name = "u" + std::to_string(level);
        text += "EXISTS (SELECT 1 FROM u " + name + " WHERE " + name + ".a = " + outer + ".a" +
                (level < depth ? " AND " : "");
        outer = name;
    }
    return text + std::string(static_cast<size_t>(depth), ')');
}

TEST_F(NativeConversion, SubqueriesNestNineDeepInOneStatement) {
    for (const int32_t depth : {1, 9}) {
        SCOPED_TRACE(depth);
        const std::string text = expect_same_rows(nested_exists(depth));
        size_t exists = 0;
        // Counts the levels in the printed statement, where EXISTS is followed directly by its
        // parenthesis, to show that none of them was folded away.
        for (size_t at = text.find("EXISTS("); at != std::string::npos; at = text.find("EXISTS(", at + 1)) ++exists;
        EXPECT_EQ(exists, static_cast<size_t>(depth)) << text;
    }
    for (const int32_t depth : {10, 20}) {
        SCOPED_TRACE(depth);
        Tree tree = nested_exists(depth);
        // From ten levels on the tree is refused, and the engine has to answer. Its rows are
        // checked against the statement written by hand, as there is no converted one to run.
        EXPECT_EQ(sql_nat_create_subquery(*tree, nullptr), nullptr);
        Rows expected;
        const postgres::Rows rows = database().execute(nested_exists_text(depth));
        // The field is read without a test for NULL, which holds because t.a has no NULL in these
        // rows.
        for (int row = 0; row < rows.size(); ++row) expected.push_back(std::string(*rows.at(row, 0).bytes));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(engine_rows(*tree), expected);
    }
}

/// A table of an integer, an array of three stored one element a column, and a compressed text.
class ShapedSource : public SQLNatTableSource {
public:
    int32_t GetNumCols() const override { return 3; }
    const ColumnDescriptor& GetColumnDescriptor(int32_t column) const override { return columns.at(column); }
    // Looks up where the entries of a column start: the array is column 1 and begins at entry 1,
    // and the text is column 2 and begins at entry 4, because the array takes three entries.
    const SQLNatDBSColumn* GetDBSBaseColumn(int32_t column) const override { return &entries[first[column]]; }
    const SQLNatTextTable* GetTextTable() const override { return nullptr; }
    bool HasOwnTimeStamp() const override { return true; }
    SQLRSNatValueExprPtr CreateTimestampConst() const override { return std::make_shared<SQLRSNatIntConst>(0); }
    bool CastFixedCharColumns() const override { return false; }
    int32_t TextStoreMode() const override { return 1; }

    const std::vector<ColumnDescriptor> columns = {integer_column("a"), ColumnDescriptor("arr", QUARL_INTEGER, 2, 3),
                                                   test::sql_column("z", QUARL_STRING, 20)};
    // The continued flag stands on the first two array entries and not on the third, which ends
    // the array. The text has one entry with the compressed flag, which is what most of the
    // refusals below are about.
    const SQLNatDBSColumn entries[5] = {{"a", "a", 0},
                                        {"arr", "arr_1", kNatColContinued},
                                        {"arr", "arr_2", kNatColContinued},
                                        {"arr", "arr_3", 0},
                                        {"z", "z", kNatColCompressed}};
    // Has to be kept in step with `entries`: a new entry shifts the start of the columns after it.
    const int first[3] = {0, 1, 4};
};

TEST_F(NativeConversion, ArrayElementsAndSplitColumnsHaveTheirLimits) {
    const auto source = std::make_shared<ShapedSource>();
    SQLRSNatSubquery subquery("w", source);
    const SQLNatColumnMap map = sql_nat_column_map(subquery.GetSelectList());
    SQLRSNatScopeStack scopes;
    scopes.Push(&map);
    // Passes the descriptor of the source along with the number, so that the conversion can tell
    // the array and the text from a plain integer.
    const auto column = [&](int32_t n) { return ref(n, 0, source->columns[static_cast<size_t>(n)]); };
    const auto function = [](std::unique_ptr<SQLRSSCFunction> node, SQLValueExprPtr argument) {
        node->AddArgument(std::move(argument));
        return node;
    };
    // Gives either the printed expression or the reason for the refusal, so that accepted and
    // refused cases can be checked in the same way.
    const auto text = [&](const SQLRSSCValueExpr& expression) -> std::string {
        try {
            StringPrinter printer;
            SQLRSNatPrintContext context;
            sql_nat_create_value_expr(expression, scopes)->Print(printer, context);
            return printer.GetText();
        } catch (const SQLExUnsupported& refused) {
            return refused.what();
        }
    };
    // Array elements are counted from 1, so element 2 is the second DBMS column of the array,
    // arr_2.
    EXPECT_EQ(text(SQLRSSCIndexing(column(1), number(2))), "t0.arr_2");
    {
        const SQLRSNatValueExprPtr element = sql_nat_create_value_expr(SQLRSSCIndexing(column(1), number(2)), scopes);
        // The cast relies on an element being converted to a column reference. Its descriptor is
        // that of one integer, with depth 1 in place of the array's 3.
        const ColumnDescriptor& described = static_cast<const SQLRSNatColRef&>(*element).GetColumnDescriptor();
        EXPECT_EQ(described.name, "") << "an element is no column of the table's own";
        EXPECT_EQ(described.depth, 1);
        EXPECT_EQ(described.type, QUARL_INTEGER);
    }
    // The array has three elements, so 4 is the first number too high. The index has to be a
    // constant, as below, because it selects a DBMS column while the statement is being written.
    EXPECT_EQ(text(SQLRSSCIndexing(column(1), number(4))), "Index 4 out of range for column arr");
    EXPECT_EQ(text(SQLRSSCIndexing(column(1), column(0))), "Index of array expression is not an integer constant");
    EXPECT_EQ(text(SQLRSSCIndexing(number(1), number(1))), "Array expression is not a column reference");
    EXPECT_EQ(text(SQLRSSCIndexing(column(2), number(1))), "Index on compressed column not supported");
    EXPECT_EQ(text(SQLRSSCIndexing(ref(1, -1, source->columns[1]), number(1))), "Outer array column reference used");
    EXPECT_EQ(text(SQLRSSCConcatenate(column(2), std::make_unique<SQLRSSCStringConst>("x"))),
              "Concatenation of split or compressed column not supported");
    // The compressed column is refused on either side of the concatenation, so both operands are
    // tested.
    EXPECT_EQ(text(SQLRSSCConcatenate(std::make_unique<SQLRSSCStringConst>("x"), column(2))),
              "Concatenation of split or compressed column not supported");
    EXPECT_EQ(text(SQLRSSCSubstr(column(2), number(1), nullptr)),
              "Substring on split or compressed column not supported");
    EXPECT_EQ(text(*function(std::make_unique<SQLRSSCCast>(QUARL_STRING, 5, 0), column(2))),
              "Cast on split or compressed column not supported");
    EXPECT_EQ(text(*function(std::make_unique<SQLRSSCExtract>(0), column(2))),
              "Extract on split or compressed column not supported");
    EXPECT_EQ(text(*function(std::make_unique<SQLRSSCFold>(1), column(2))),
              "Upper/Lower on split or compressed column not supported");
    // The same node converts over a plain column, so the refusal before it was due to the
    // compression. The argument 1 asks for the other of the two foldings.
    EXPECT_EQ(text(*function(std::make_unique<SQLRSSCFold>(0), column(0))), "LOWER(t0.a)");
    EXPECT_EQ(text(*function(std::make_unique<SQLRSSCMLOneLang>(0), number(1))),
              "MLOneLang on outer column reference/parameter");

    // ORDER BY counts the printed columns: the array stands for three.
    {
        SQLRSNatSubquery ordered("w", source);
        // Column 2 is printed fifth: one column for a, three for the array, then z.
        ordered.SetOrderBy({{2, -1, 1}});
        EXPECT_EQ(text_of(ordered), "SELECT t0.a,t0.arr_1,t0.arr_2,t0.arr_3,t0.z FROM w t0 ORDER BY 5 DESC");
    }
    // A union over an array and a compressed column has no native form.
    {
        SQLRSNatSubquery left("w", source);
        SQLRSNatSubquery right("w", source);
        left.createNatQuery();
        right.createNatQuery();
        // After the refusal the left side is still a plain query and not a union.
        EXPECT_EQ(left.createNatQueryExpr(1, right), 0);
        EXPECT_FALSE(left.GetQuery()->IsQueryExpr());
    }
    // A trim takes a compressed column; a CASE refuses an array operand before it looks at the text.
    EXPECT_NE(text(SQLRSSCTrim(2, nullptr, column(2))).find("FROM t0.z)"), std::string::npos);
    {
        // A simple CASE compares its operand with `when`, while a searched one tests `condition`;
        // the clauses fill just the field that their kind uses. Here the operand is the array, and
        // further down it is a result.
        SQLRSSCCase::WhenClauses clauses(1);
        clauses[0].when = number(1);
        clauses[0].result = column(0);
        EXPECT_EQ(text(SQLRSSCSimpleCase(column(1), std::move(clauses), nullptr)),
                  "Array expression is not supported in simple case expression");
        SQLRSSCCase::WhenClauses searched(1);
        searched[0].condition = compare(column(0), kNatEqual, number(1));
        searched[0].result = column(1);
        EXPECT_EQ(text(SQLRSSCSearchedCase(std::move(searched), nullptr)),
                  "Array expression is not supported in searched case expression");
        EXPECT_EQ(text(SQLRSSCCoalesce(exprs(column(1)))), "Array expression is not supported in coalesce expression");
    }
    // An array of a query that runs outside the statement cannot be bound as one parameter.
    EXPECT_EQ(text(*ref(1, -1, source->columns[1])), "Array parameter not supported");
    // A pass-through call gets its arguments in order.
    EXPECT_EQ(text(SQLRSSCPTFunc("GREATEST", exprs(column(0), number(2), std::make_unique<SQLRSSCStringConst>("c")))),
              "GREATEST(t0.a,2,'c')");
    EXPECT_EQ(text(SQLRSSCPTFunc("RANDOM", {})), "RANDOM()");
    // IS NULL: an array column can be no NULL; a CASE is tested whole.
    {
        const auto condition = [&](SQLSearchCondPtr tested) {
            StringPrinter printer;
            SQLRSNatPrintContext context;
            sql_nat_create_search_cond(*tested, scopes)->Print(printer, context);
            return printer.GetText();
        };
        // The array is stored in several columns and cannot be NULL as a whole, so the test is
        // false for each row.
        EXPECT_EQ(condition(std::make_unique<SQLRSSCIsNull>(column(1))), "0=1");
        SQLRSSCCase::WhenClauses clauses(1);
        // This CASE has no ELSE and so is NULL for rows with a other than 1, even though its
        // column t0.a is not. Testing the columns inside it would miss that, so the whole
        // expression is tested.
        clauses[0].condition = compare(column(0), kNatEqual, number(1));
        clauses[0].result = column(0);
        EXPECT_EQ(condition(std::make_unique<SQLRSSCIsNull>(
                      std::make_unique<SQLRSSCSearchedCase>(std::move(clauses), nullptr))),
                  "(CASE WHEN t0.a=1 THEN t0.a END is null)");
    }
    EXPECT_DEATH(text(SQLRSSCReinterpretCast(number(1), QUARL_STRING)),
                 "Unexpected type 2 in SQLRSSCReinterpretCast::createNatValueExpr");

    // A scalar subquery must select one plain value.
    const auto scalar = [&](int32_t n) {
        // A projection of one column over the shaped table, used as a scalar subquery. The leaf
        // has no rows, as just the conversion is tested.
        auto leaf = std::make_unique<test::NativeTable>("w", source, std::vector<test::SQLRow>{});
        return std::make_unique<SQLRSSCScalarSubquery>(project(std::move(leaf), exprs(column(n))));
    };
    EXPECT_EQ(text(*scalar(1)), "Array column reference in scalar subquery not supported");
    EXPECT_EQ(text(*scalar(2)), "Split or compressed column in scalar subquery not supported");
    // The plain integer column is accepted. The alias t0 is used inside the parentheses because
    // there is no enclosing query here that would have taken it.
    EXPECT_EQ(text(*scalar(0)), "(SELECT t0.a FROM w t0)");
}

SQLSearchCondPtr either(SQLSearchCondPtr left, SQLSearchCondPtr right) {
    return std::make_unique<SQLRSSCOr>(std::move(left), std::move(right));
}
SQLSearchCondPtr negate(SQLSearchCondPtr condition) {
    return std::make_unique<SQLRSSCNot>(std::move(condition));
}
SQLSearchCondPtr is_null_of(SQLValueExprPtr value) {
    return std::make_unique<SQLRSSCIsNull>(std::move(value));
}

// Each shape of join, union and grouping is one statement with the engine's rows: the nesting of joins without
// parentheses, ON conditions of outer joins kept apart from WHERE, a union's grouping and a derived table's columns.
TEST_F(NativeConversion, JoinsUnionsAndGroupingsNestAsTheirTreesDo) {
    // An anti-join through a filter over a left join; a left join's right side filtered, an inner join, a comma join.
    expect_same_rows(filter(join(kNatLeftJoin, t(), u(), compare(ref(0), kNatEqual, ref(3))), is_null_of(ref(4))));
    // The filter stands below the join, so it must not become a WHERE of the whole statement. The
    // rows of t with a=1, 3 and 5 find no partner with c over 150 and must come out with NULLs; a
    // WHERE on c would drop them and leave a=2 alone.
    expect_same_rows(join(kNatLeftJoin, t(), filter(u(), compare(ref(1), kNatGreater, number(150))),
                          compare(ref(0), kNatEqual, ref(3))));
    // Column numbers start again in each join: inside the inner join, u.a is 0 and v.a is 2, and
    // in the outer one, u.a is 3 after the three columns of t.
    expect_same_rows(join(kNatLeftJoin, t(), join(kNatInnerJoin, u(), v(), compare(ref(0), kNatEqual, ref(2))),
                          compare(ref(0), kNatEqual, ref(3))));
    expect_same_rows(
        join(kNatLeftJoin, t(), join(kNatInnerJoin, u(), v(), nullptr), compare(ref(0), kNatEqual, ref(3))));
    // The condition reads the second table of the comma join; right and full joins of comma joins.
    expect_same_rows(
        join(kNatLeftJoin, t(), join(kNatInnerJoin, u(), v(), nullptr), compare(ref(0), kNatEqual, ref(5))));
    // ref(5) is v.a, after three columns of t and two of u. The whole comma join is preserved
    // here, so pairs whose v.a is 6 appear with NULLs for t.
    expect_same_rows(
        join(kNatRightJoin, t(), join(kNatInnerJoin, u(), v(), nullptr), compare(ref(0), kNatEqual, ref(5))));
    // The comma join is on the left and has four columns, so t.a is ref(4).
    expect_same_rows(
        join(kNatFullJoin, join(kNatInnerJoin, u(), v(), nullptr), t(), compare(ref(0), kNatEqual, ref(4))));
    // A left join on the right of an inner join, with and without a condition; a condition on the left side alone.
    expect_same_rows(
        join(kNatInnerJoin, v(), join(kNatLeftJoin, t(), u(), compare(ref(0), kNatEqual, ref(3))), nullptr));
    // v comes first with two columns, so ref(5) is the first column of u, which the nested left
    // join may fill with NULL. Such rows must not match.
    expect_same_rows(join(kNatInnerJoin, v(), join(kNatLeftJoin, t(), u(), compare(ref(0), kNatEqual, ref(3))),
                          compare(ref(0), kNatEqual, ref(5))));
    // The second part of the condition reads the left side alone, but it belongs to ON. The row
    // (1,10) fails b>15 and still appears, with NULLs for u; in a WHERE it would be lost.
    expect_same_rows(join(kNatLeftJoin, t(), u(),
                          both(compare(ref(0), kNatEqual, ref(3)), compare(ref(1), kNatGreater, number(15)))));
    // Left joins nested on the right, and a union on the right.
    expect_same_rows(join(kNatLeftJoin, v(), join(kNatLeftJoin, t(), u(), compare(ref(0), kNatEqual, ref(3))),
                          compare(ref(0), kNatEqual, ref(5))));
    // The union keeps duplicates, so a=1 occurs in it twice, once from u and once from v, and the
    // row of t with a=1 comes out twice.
    expect_same_rows(join(kNatLeftJoin, t(), unite(project(u(), exprs(ref(0))), project(v(), exprs(ref(0))), 1),
                          compare(ref(0), kNatEqual, ref(3))));
    // Unions of unions, of either kind on either side.
    expect_same_rows(unite(unite(project(t(), exprs(ref(0))), project(u(), exprs(ref(0))), 1),
                           unite(project(u(), exprs(ref(0))), project(v(), exprs(ref(0))), 1), 0));
    // The left union gives the five distinct values 1 to 5, and UNION ALL adds the five rows of u
    // and the three of v to make thirteen. Mixing up the two kinds, or their grouping, would
    // change that number.
    expect_same_rows(unite(unite(project(t(), exprs(ref(0))), project(u(), exprs(ref(0))), 0),
                           unite(project(u(), exprs(ref(0))), project(v(), exprs(ref(0))), 1), 1));
    // A filter and a DISTINCT projection over a union.
    expect_same_rows(filter(unite(project(t(), exprs(ref(0))), project(u(), exprs(ref(0))), 1),
                            compare(ref(0), kNatGreater, number(1))));
    // DISTINCT applies to the computed value. The ten rows of the union hold the values 1 to 5, so
    // a+1 gives the five rows 2 to 6.
    expect_same_rows(project(unite(project(t(), exprs(ref(0))), project(u(), exprs(ref(0))), 1),
                             exprs(std::make_unique<SQLRSSCAdd>(ref(0), number(1))), 1));
    // A grouping over a union and over a left join, counting the NULLs of its right side.
    expect_same_rows(group(unite(project(t(), exprs(ref(0))), project(u(), exprs(ref(0))), 1), {{0, -1}},
                           {group_column(0), count_star()}));
    // COUNT(*) counts rows and COUNT of a column counts its non-null values. For a=3, unmatched,
    // the result is 3|1|0|NULL; for a=5 it is 5|2|0|NULL, since the matching c is NULL; for a=2 it
    // is 2|2|2|401.
    expect_same_rows(group(join(kNatLeftJoin, t(), u(), compare(ref(0), kNatEqual, ref(3))), {{0, -1}},
                           {group_column(0), count_star(), set_function(SQLRSGroupSpec::kCount, ref(4)),
                            set_function(SQLRSGroupSpec::kSum, ref(4))}));
    // OR, NOT and IS NULL together.
    expect_same_rows(filter(t(), negate(either(compare(ref(0), kNatEqual, number(1)),
                                               both(compare(ref(1), kNatGreater, number(5)), is_null_of(ref(2)))))));
    // The row (5,50) passes the NOT, as its text is z, but fails b<30; the row (5,5) with a NULL
    // text fails the NOT. Those with a=1, 2 and 3 remain, the last through IS NULL. Lost
    // parentheses around the AND or the OR would change the outcome.
    expect_same_rows(filter(t(), both(negate(both(compare(ref(0), kNatEqual, number(5)), is_null_of(ref(2)))),
                                      either(is_null_of(ref(1)), compare(ref(1), kNatLess, number(30))))));
    // Nested subtraction and negative constants.
    expect_same_rows(project(
        t(), exprs(std::make_unique<SQLRSSCSubtract>(ref(0), std::make_unique<SQLRSSCSubtract>(ref(1), number(-3))))));
    // The addition needs its parentheses below the product: for a=1, (1+2)*-1 is -3, while 1+2*-1
    // would be -1.
    expect_same_rows(project(
        t(), exprs(std::make_unique<SQLRSSCMultiply>(std::make_unique<SQLRSSCAdd>(ref(0), number(2)), number(-1)))));
    expect_same_rows(
        project(t(), exprs(std::make_unique<SQLRSSCSubtract>(ref(0), std::make_unique<SQLRSSCRealConst>(-1.5)))));
    // Quotes in strings, and the empty string.
    expect_same_rows(
        filter(t(), compare(ref(2, 0, kT[2]), kNatNotEqual, std::make_unique<SQLRSSCStringConst>("it's"))));
    // The constant is a single quote, which a literal has to double. For the row with a NULL text
    // both sides must also agree on what the concatenation gives.
    expect_same_rows(project(t(), exprs(ref(0), std::make_unique<SQLRSSCConcatenate>(
                                                    ref(2, 0, kT[2]), std::make_unique<SQLRSSCStringConst>("'")))));
    // No text in t is empty, so neither side gives a row. The row with a NULL text is the one to
    // watch: NULL must not be taken for the empty string.
    expect_same_rows(filter(t(), compare(ref(2, 0, kT[2]), kNatEqual, std::make_unique<SQLRSSCStringConst>(""))));
    // A correlated scalar subquery reading a left join's right side.
    SQLValueExprPtr highest = std::make_unique<SQLRSSCScalarSubquery>(
        group(filter(v(), compare(ref(0), kNatEqual, ref(3, -1))), {}, {set_function(SQLRSGroupSpec::kMax, ref(1))}));
    // The subquery is correlated with u.a, which the left join fills with NULL for a=3. The
    // comparison with NULL matches no row of v, so the highest d is NULL there; it is 7 for a=1
    // and 8 for a=5.
    expect_same_rows(project(join(kNatLeftJoin, t(), u(), compare(ref(0), kNatEqual, ref(3))),
                             exprs(ref(0), ref(4), std::move(highest))));
    // A constant left outer join over a join, a join of two groupings, a self join.
    expect_same_rows(std::make_unique<SQLRSConstLeftOuterJoin>(
        join(kNatInnerJoin, t(), u(), compare(ref(0), kNatEqual, ref(3))), compare(ref(0), kNatEqual, number(2))));
    // Both sides are groupings with a column count of two, so ref(2) is the key of the second. The
    // rows are 1|1|1|1, 2|1|2|2 and 5|2|5|1.
    expect_same_rows(join(kNatInnerJoin, group(t(), {{0, -1}}, {group_column(0), count_star()}),
                          group(u(), {{0, -1}}, {group_column(0), count_star()}), compare(ref(0), kNatEqual, ref(2))));
    // Both leaves have the same table name and the same columns, so the statement is right only if
    // the two get different aliases. ref(4) is b of the second one; the rows with a NULL b and
    // with b=50 find nothing greater and get NULLs.
    expect_same_rows(join(kNatLeftJoin, t(), t(), compare(ref(1), kNatLess, ref(4))));
}

SQLValueExprPtr text_const(const char* text) {
    return std::make_unique<SQLRSSCStringConst>(text);
}
// Passes the string descriptor, which ref() would otherwise take to be an integer's.
SQLValueExprPtr text_column() {
    return ref(2, 0, kT[2]);
}
template <class Node, class... A>
SQLValueExprPtr node(A&&... arguments) {
    return std::make_unique<Node>(std::forward<A>(arguments)...);
}
// Does what exprs does, but makes the list type that comparisons, BETWEEN and IN take.
template <class... E>
pSQLRSSCValueExprList values(E... expressions) {
    pSQLRSSCValueExprList list;
    (list.push_back(std::move(expressions)), ...);
    return list;
}

// Value expressions and predicates give the engine's rows, NULLs among them: negated BETWEEN, IN lists and IN
// subqueries over NULLs, LIKE, row comparisons, quotes and the empty string, and subqueries without rows.
TEST_F(NativeConversion, ValueExpressionsAndPredicatesGiveTheEnginesRows) {
    // Selects a beside the expression, so that a difference can be traced to its row and two rows
    // whose values were swapped do not pass as equal.
    const auto check = [&](SQLValueExprPtr expression) {
        expect_same_rows(project(t(), exprs(ref(0), std::move(expression))));
    };
    // The NULLs are what these conditions are about. NOT (b BETWEEN 5 AND 20) is unknown for a
    // NULL b, so just b=50 passes. NOT IN over u.c gives no row at all: the list holds a NULL, so
    // a b that is not found in it is unknown, not true.
    const auto where = [&](SQLSearchCondPtr condition) { expect_same_rows(filter(t(), std::move(condition))); };
    // The dividend is negative or NULL, which shows whether both sides give the remainder the sign
    // of the dividend: -10 modulo 7 is -3 there, where a rounding down would give 4.
    check(node<SQLRSSCModulo>(node<SQLRSSCSubtract>(number(0), ref(1)), number(7)));
    check(node<SQLRSSCSubstr>(text_column(), number(1), number(1)));
    // Without a length the substring runs to the end. The texts have one character, so starting at
    // the second gives an empty string, which must stay different from the NULL of the last row.
    check(node<SQLRSSCSubstr>(text_column(), number(2), nullptr));
    check(node<SQLRSSCTrim>(2, nullptr, text_column()));
    {
        // The row with a=3 is the one that reaches the second clause, which has no result
        // expression, so both sides have to treat the missing result alike. The ELSE is the text
        // column, which is NULL itself in the last row.
        SQLRSSCCase::WhenClauses clauses(2);
        clauses[0].condition = compare(ref(0), kNatEqual, number(1));
        clauses[0].result = text_const("one");
        clauses[1].condition = is_null_of(ref(1));
        clauses[1].result = nullptr;
        check(node<SQLRSSCSearchedCase>(std::move(clauses), text_column()));
    }
    {
        // There is no ELSE, so the values 1 and 3, which match no clause, give NULL; 2 gives -2,
        // and the two rows with a=5 give 50 and 5.
        SQLRSSCCase::WhenClauses clauses(2);
        clauses[0].when = number(5);
        clauses[0].result = ref(1);
        clauses[1].when = number(2);
        clauses[1].result = number(-2);
        check(node<SQLRSSCSimpleCase>(ref(0), std::move(clauses), nullptr));
    }
    {
        // The row with a NULL b falls through to -1; the others keep their b.
        std::vector<SQLValueExprPtr> arguments;
        arguments.push_back(ref(1));
        arguments.push_back(number(-1));
        check(node<SQLRSSCCoalesce>(std::move(arguments)));
    }
    where(std::make_unique<SQLRSSCBetween>(values(ref(1)), values(number(5)), values(number(20))));
    where(negate(std::make_unique<SQLRSSCBetween>(values(ref(1)), values(number(5)), values(number(20)))));
    where(std::make_unique<SQLRSSCInSet>(ref(1), values(number(5), number(20), number(-1))));
    where(negate(std::make_unique<SQLRSSCInSet>(ref(1), values(number(5), number(20)))));
    where(std::make_unique<SQLRSSCInSubquery>(ref(0), project(u(), exprs(ref(0)))));
    where(negate(std::make_unique<SQLRSSCInSubquery>(ref(1), project(u(), exprs(ref(1))))));
    where(negate(std::make_unique<SQLRSSCInSubquery>(ref(0), project(v(), exprs(ref(0))))));
    where(std::make_unique<SQLRSSCLike>(text_column(), text_const("x%"), nullptr, 1));
    where(negate(std::make_unique<SQLRSSCLike>(text_column(), text_const("_"), nullptr, 1)));
    where(either(compare(ref(0), kNatEqual, number(1)),
                 std::make_unique<SQLRSSCBetween>(values(ref(0)), values(number(2)), values(number(3)))));
    {
        // Rows compare by their first differing pair. (5,5) is greater than (2,20) because 5 is
        // greater than 2, although its second value is smaller, and (3,NULL) passes without its
        // NULL being looked at. Comparing the columns separately would lose both.
        pSQLRSSCValueExprList left = values(ref(0), ref(1));
        pSQLRSSCValueExprList right = values(number(2), number(20));
        where(std::make_unique<SQLRSSCComparison>(std::move(left), kNatGreaterOrEqual, std::move(right)));
    }
    {
        // For (3,NULL) the first pair already differs, so the equality is false in spite of the
        // NULL and its negation is true. Just the row (5,5) is left out.
        pSQLRSSCValueExprList left = values(ref(0), ref(1));
        pSQLRSSCValueExprList right = values(number(5), number(5));
        where(negate(std::make_unique<SQLRSSCComparison>(std::move(left), kNatEqual, std::move(right))));
    }
    // A scalar subquery without rows, and EXISTS over a grouping without group columns (always one row).
    check(node<SQLRSSCScalarSubquery>(project(filter(u(), compare(ref(0), kNatEqual, number(99))), exprs(ref(1)))));
    where(std::make_unique<SQLRSSCExists>(
        group(filter(u(), compare(ref(0), kNatEqual, number(99))), {}, {count_star()})));
}

}  // namespace
}  // namespace tarv
