#include "sql/native/conversion.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "env/data_languages.h"
#include "native_table.h"
#include "pg_factory.h"
#include "sql/base/exceptions.h"
#include "sql/base/value_types.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/scalar_subquery.h"
#include "sql/exec/rowsource/const_left_outer_join.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/group.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/rowsource/sort.h"
#include "sql/exec/rowsource/union.h"
#include "sql/native/scope_stack.h"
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

class Questions : public SQLNatServerQuestions {
public:
    int32_t NoCrossJoin() const override { return 0; }
    int32_t UnionMixedRawLengths() const override { return unionMixedRawLengths; }
    int32_t SubqueryInSetFunction() const override { return 0; }
    int32_t NoDerivedTables() const override { return noDerivedTables; }
    int32_t NoFullOuterJoin() const override { return noFullOuterJoin; }
    int32_t IsNullColumnsOnly() const override { return isNullColumnsOnly; }
    std::string SingleRowTable() const override { return "(SELECT 1)"; }

    int32_t unionMixedRawLengths = 0;
    int32_t noDerivedTables = 0;
    int32_t noFullOuterJoin = 0;
    int32_t isNullColumnsOnly = 0;
};

ColumnDescriptor integer_column(const char* name) {
    return test::sql_column(name, QUARL_INTEGER);
}

const std::vector<ColumnDescriptor> kT = {integer_column("a"), integer_column("b"),
                                          test::sql_column("s", QUARL_STRING, 10)};
const std::vector<ColumnDescriptor> kU = {integer_column("a"), integer_column("c")};
const std::vector<ColumnDescriptor> kV = {integer_column("a"), integer_column("d")};

std::vector<test::SQLRow> rows_of_t() {
    return {{sql_integer(1), sql_integer(10), sql_string("x")},
            {sql_integer(2), sql_integer(20), sql_string("y")},
            {sql_integer(3), sql_null(QUARL_INTEGER), sql_string("x")},
            {sql_integer(5), sql_integer(50), sql_string("z")},
            {sql_integer(5), sql_integer(5), sql_null(QUARL_STRING)}};
}
std::vector<test::SQLRow> rows_of_u() {
    return {{sql_integer(1), sql_integer(100)},
            {sql_integer(2), sql_integer(200)},
            {sql_integer(2), sql_integer(201)},
            {sql_integer(4), sql_integer(400)},
            {sql_integer(5), sql_null(QUARL_INTEGER)}};
}
std::vector<test::SQLRow> rows_of_v() {
    return {{sql_integer(1), sql_integer(7)}, {sql_integer(5), sql_integer(8)}, {sql_integer(6), sql_integer(9)}};
}

Tree t() {
    return std::make_unique<test::NativeTable>("t", kT, rows_of_t());
}
Tree u() {
    return std::make_unique<test::NativeTable>("u", kU, rows_of_u());
}
Tree v() {
    return std::make_unique<test::NativeTable>("v", kV, rows_of_v());
}

SQLValueExprPtr ref(int32_t column, int32_t level = 0, ColumnDescriptor descriptor = integer_column("")) {
    return std::make_unique<SQLRSSCColumnRef>(level, column, descriptor);
}
SQLValueExprPtr number(int32_t value) {
    return std::make_unique<SQLRSSCIntegerConst>(value);
}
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
Tree project(Tree child, std::vector<SQLValueExprPtr> expressions, int32_t distinct = 0) {
    SQLRSSCValueExprRefPtrList list;
    for (auto& expression : expressions) list.push_back(std::move(expression));
    return std::make_unique<SQLRSProject>(std::move(child), std::move(list), distinct);
}
template <class... E>
std::vector<SQLValueExprPtr> exprs(E... expressions) {
    std::vector<SQLValueExprPtr> list;
    (list.push_back(std::move(expressions)), ...);
    return list;
}
Tree join(int32_t type, Tree left, Tree right, SQLSearchCondPtr condition) {
    return std::make_unique<SQLRSJoin>(type, std::move(left), std::move(right), std::move(condition));
}
Tree unite(Tree left, Tree right, int32_t all) {
    return std::make_unique<SQLRSUnion>(std::move(left), std::move(right), all);
}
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
Tree group(Tree child, SQLRSGroupColList columns, SQLRSGroupSpecList specs) {
    return std::make_unique<SQLRSGroup>(std::move(child), std::move(columns), std::move(specs));
}

/// What a parameter marker sends: the bound parameter's value or the marker's own.
std::optional<std::string> parameter_text(const SQLRSNatParameterRef& parameter) {
    const SQLValueStore& value =
        parameter.HasSQLParameter() ? parameter.GetSQLParameter()->GetValueStore() : parameter.GetValue();
    if (value.IsNullValue()) return std::nullopt;
    if (value.GetType() == QUARL_STRING) return std::string(value.GetBytes());
    return test::value_text(value);
}

std::string engine_text(const SQLValueStore& value) {
    if (value.IsNullValue()) return "NULL";
    if (value.GetType() != QUARL_STRING) return test::value_text(value);
    std::string text(value.GetBytes());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

class NativeConversion : public testing::Test {
protected:
    void SetUp() override {
        al_read_data_langs("en_US:b\n");
        SQLRSNatStatementFactory::SetInstance(&factory);
        sql_nat_set_server_questions(&questions);
    }
    void TearDown() override {
        SQLRSNatStatementFactory::SetInstance(nullptr);
        sql_nat_set_server_questions(nullptr);
    }

    /// The database's tables t, u and v with the rows of the leaves.
    test::DirectConnection& database() {
        if (postgres) return *postgres;
        environment.emplace();
        postgres.emplace();
        al_read_data_langs("en_US:b\n");
        postgres->execute("CREATE TEMP TABLE t (a integer, b integer, s varchar(10))");
        postgres->execute("CREATE TEMP TABLE u (a integer, c integer)");
        postgres->execute("CREATE TEMP TABLE v (a integer, d integer)");
        postgres->execute("INSERT INTO t VALUES (1,10,'x'),(2,20,'y'),(3,NULL,'x'),(5,50,'z'),(5,5,NULL)");
        postgres->execute("INSERT INTO u VALUES (1,100),(2,200),(2,201),(4,400),(5,NULL)");
        postgres->execute("INSERT INTO v VALUES (1,7),(5,8),(6,9)");
        return *postgres;
    }

    static std::string text_of(const SQLRSNatSubquery& subquery) {
        SQLRSNatPrintContext context;
        return subquery.ToString(context);
    }

    /// The rows that the database gives for the subquery's statement, sorted.
    Rows database_rows(const SQLRSNatSubquery& subquery) {
        SQLRSNatPrintContext context;
        const std::string text = subquery.ToString(context);
        std::vector<std::optional<std::string>> values;
        for (int32_t i = 0; i < context.GetParameterCount(); ++i) {
            values.push_back(parameter_text(*context.GetParameter(i)));
        }
        std::vector<const char*> pointers;
        for (const auto& value : values) pointers.push_back(value ? value->c_str() : nullptr);
        const postgres::Rows result =
            database().checked(PQexecParams(database().link(), text.c_str(), static_cast<int>(pointers.size()), nullptr,
                                            pointers.data(), nullptr, nullptr, 0));
        Rows rows;
        for (int row = 0; row < result.size(); ++row) {
            std::string line;
            for (int column = 0; column < result.width(); ++column) {
                const postgres::Field field = result.at(row, column);
                line += (column ? "|" : "") + (field.bytes ? std::string(*field.bytes) : std::string("NULL"));
            }
            rows.push_back(line);
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    /// The rows that the engine gives for the tree, sorted.
    static Rows engine_rows(SQLRowSource& tree) {
        Rows rows;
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
            ADD_FAILURE() << "no native form";
            return {};
        }
        const std::string text = text_of(*subquery);
        SCOPED_TRACE(text);
        EXPECT_EQ(database_rows(*subquery), engine_rows(*tree));
        return text;
    }

    std::optional<test::Environment> environment;
    std::optional<test::DirectConnection> postgres;
    test::PgStatementFactory factory;
    Questions questions;
};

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
    EXPECT_NE(text.find(" GROUP BY "), std::string::npos);
    EXPECT_NE(text.find(" HAVING "), std::string::npos);
    // A union.
    expect_same_rows(unite(project(t(), exprs(ref(0))), project(u(), exprs(ref(0))), 0));
    // A left join filtered on its preserved side.
    text = expect_same_rows(project(filter(join(kNatLeftJoin, t(), u(), compare(ref(0), kNatEqual, ref(3))),
                                           compare(ref(1), kNatGreater, number(5))),
                                    exprs(ref(0), ref(4))));
    EXPECT_NE(text.find(" LEFT JOIN "), std::string::npos);
    // A correlated subquery in the select list, and one in EXISTS.
    SQLValueExprPtr highest = std::make_unique<SQLRSSCScalarSubquery>(
        group(filter(u(), compare(ref(0), kNatEqual, ref(0, -1))), {}, {set_function(SQLRSGroupSpec::kMax, ref(1))}));
    expect_same_rows(project(t(), exprs(ref(0), std::move(highest))));
    expect_same_rows(
        project(filter(t(), std::make_unique<SQLRSSCExists>(filter(v(), compare(ref(0), kNatEqual, ref(0, -1))))),
                exprs(ref(0), ref(2))));
    // A UNION ALL (B UNION C) keeps its grouping.
    text = expect_same_rows(
        unite(project(t(), exprs(ref(0))), unite(project(u(), exprs(ref(0))), project(v(), exprs(ref(0))), 0), 1));
    EXPECT_NE(text.find(" UNION ALL SELECT * FROM ("), std::string::npos);
    // COUNT over a distinct union counts the distinct pairs.
    text = expect_same_rows(
        group(unite(project(t(), exprs(ref(0), ref(1))), project(u(), exprs(ref(0), ref(1))), 0), {}, {count_star()}));
    EXPECT_NE(text.find("COUNT(*)"), std::string::npos);
}

}  // namespace
}  // namespace tarv
