// Random trees of filters, projections, groupings, joins, unions and correlated EXISTS over integer tables: each
// becomes one statement, and PostgreSQL gives for its text the rows that the engine gives for the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "env/data_languages.h"
#include "native_table.h"
#include "pg_factory.h"
#include "sql/base/value_types.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/conditions/search_condition.h"
#include "sql/exec/conditions/subquery_conditions.h"
#include "sql/exec/expressions/arithmetic.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/rowsource/filter.h"
#include "sql/exec/rowsource/group.h"
#include "sql/exec/rowsource/join.h"
#include "sql/exec/rowsource/project.h"
#include "sql/exec/rowsource/union.h"
#include "sql/native/conversion.h"
#include "sql/support/rows.h"
#include "support/environment.h"
#include "support/postgres/direct_connection.h"

namespace tarv {
namespace {

using Tree = std::unique_ptr<SQLRowSource>;
using Rows = std::vector<std::string>;

class Questions : public SQLNatServerQuestions {
public:
    int32_t NoCrossJoin() const override { return 0; }
    int32_t UnionMixedRawLengths() const override { return 0; }
    int32_t SubqueryInSetFunction() const override { return 0; }
    int32_t NoDerivedTables() const override { return 0; }
    int32_t NoFullOuterJoin() const override { return 0; }
    int32_t IsNullColumnsOnly() const override { return 0; }
    std::string SingleRowTable() const override { return "(SELECT 1)"; }
};

ColumnDescriptor column(std::string name) {
    return test::sql_column(std::move(name), QUARL_INTEGER);
}

struct Table {
    const char* name;
    std::vector<std::vector<int32_t>> rows;  // kNull for NULL
};

constexpr int32_t kNull = -999;

const Table kTables[] = {
    {"r1", {{1, 10}, {2, 20}, {2, 21}, {kNull, 5}, {5, kNull}, {7, 7}}},
    {"r2", {{1, 100}, {2, 200}, {4, 400}, {5, 5}, {kNull, kNull}}},
    {"r3", {{5, 1}, {6, 2}, {7, 3}, {1, 1}}},
};

/// A tree and the number of its result columns, all integers.
struct Built {
    Tree tree;
    int32_t columns;
};

class Generator {
public:
    explicit Generator(uint32_t seed) : random(seed) {}

    Built Node(int32_t depth) {
        const int32_t choice = depth <= 0 ? 0 : Pick(7);
        switch (choice) {
            case 1: return Filtered(depth);
            case 2: return Projected(depth);
            case 3: return Grouped(depth);
            case 4: return Joined(depth);
            case 5: return United(depth);
            case 6: return Exists(depth);
            default: return Leaf();
        }
    }

private:
    int32_t Pick(int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(random); }

    static SQLValueExprPtr Ref(int32_t column, int32_t level = 0) {
        return std::make_unique<SQLRSSCColumnRef>(level, column, test::sql_column("", QUARL_INTEGER));
    }
    static SQLSearchCondPtr Compare(SQLValueExprPtr left, int oper, SQLValueExprPtr right) {
        pSQLRSSCValueExprList l, r;
        l.push_back(std::move(left));
        r.push_back(std::move(right));
        return std::make_unique<SQLRSSCComparison>(std::move(l), oper, std::move(r));
    }

    Built Leaf() {
        const Table& table = kTables[Pick(3)];
        std::vector<test::SQLRow> rows;
        for (const auto& values : table.rows) {
            test::SQLRow row;
            for (const int32_t value : values) {
                row.push_back(value == kNull ? test::sql_null(QUARL_INTEGER) : test::sql_integer(value));
            }
            rows.push_back(std::move(row));
        }
        return {std::make_unique<test::NativeTable>(table.name, std::vector{column("x"), column("y")}, std::move(rows)),
                2};
    }

    SQLSearchCondPtr Condition(int32_t columns) {
        SQLSearchCondPtr condition =
            Compare(Ref(Pick(columns)), Pick(6), std::make_unique<SQLRSSCIntegerConst>(Pick(8)));
        if (Pick(3) == 0) {
            condition = std::make_unique<SQLRSSCAnd>(std::move(condition),
                                                     Compare(Ref(Pick(columns)), Pick(6), Ref(Pick(columns))));
        }
        return condition;
    }

    Built Filtered(int32_t depth) {
        Built child = Node(depth - 1);
        SQLSearchCondPtr condition = Condition(child.columns);
        return {std::make_unique<SQLRSFilter>(std::move(child.tree), std::move(condition)), child.columns};
    }

    Built Projected(int32_t depth) {
        Built child = Node(depth - 1);
        SQLRSSCValueExprRefPtrList projection;
        const int32_t count = 1 + Pick(3);
        for (int32_t i = 0; i < count; ++i) {
            if (Pick(3) == 0) {
                projection.push_back(
                    std::make_unique<SQLRSSCAdd>(Ref(Pick(child.columns)), std::make_unique<SQLRSSCIntegerConst>(1)));
            } else {
                projection.push_back(Ref(Pick(child.columns)));
            }
        }
        return {std::make_unique<SQLRSProject>(std::move(child.tree), std::move(projection), Pick(2)), count};
    }

    Built Grouped(int32_t depth) {
        Built child = Node(depth - 1);
        SQLRSGroupColList columns;
        SQLRSGroupSpecList specs;
        if (Pick(4) != 0) {
            const int32_t key = Pick(child.columns);
            columns.push_back({key, -1});
            SQLRSGroupSpec spec;
            spec.columnId = key;
            specs.push_back(spec);
        }
        SQLRSGroupSpec count;
        count.kind = SQLRSGroupSpec::kCountStar;
        specs.push_back(count);
        SQLRSGroupSpec function;
        function.kind = SQLRSGroupSpec::kSetFunction;
        function.setFunction = static_cast<SQLRSGroupSpec::SetFunction>(std::vector{0, 1, 2, 4}[Pick(4)]);
        function.expression = Ref(Pick(child.columns));
        specs.push_back(function);
        const auto width = static_cast<int32_t>(specs.size());
        return {std::make_unique<SQLRSGroup>(std::move(child.tree), std::move(columns), std::move(specs)), width};
    }

    Built Joined(int32_t depth) {
        Built left = Node(depth - 1);
        Built right = Node(depth - 1);
        SQLSearchCondPtr condition;
        if (Pick(5) != 0) condition = Compare(Ref(Pick(left.columns)), 0, Ref(left.columns + Pick(right.columns)));
        return {std::make_unique<SQLRSJoin>(Pick(4), std::move(left.tree), std::move(right.tree), std::move(condition)),
                left.columns + right.columns};
    }

    Built OneColumn(int32_t depth) {
        Built child = Node(depth);
        SQLRSSCValueExprRefPtrList projection;
        projection.push_back(Ref(Pick(child.columns)));
        return {std::make_unique<SQLRSProject>(std::move(child.tree), std::move(projection), 0), 1};
    }

    Built United(int32_t depth) {
        Built left = OneColumn(depth - 1);
        Built right = OneColumn(depth - 1);
        return {std::make_unique<SQLRSUnion>(std::move(left.tree), std::move(right.tree), Pick(2)), 1};
    }

    Built Exists(int32_t depth) {
        Built outer = Node(depth - 1);
        Built inner = Node(depth - 1);
        SQLSearchCondPtr correlated = Compare(Ref(Pick(inner.columns)), 0, Ref(Pick(outer.columns), -1));
        auto subquery = std::make_unique<SQLRSFilter>(std::move(inner.tree), std::move(correlated));
        SQLSearchCondPtr exists = std::make_unique<SQLRSSCExists>(std::move(subquery));
        if (Pick(2) == 0) exists = std::make_unique<SQLRSSCNot>(std::move(exists));
        return {std::make_unique<SQLRSFilter>(std::move(outer.tree), std::move(exists)), outer.columns};
    }

    std::mt19937 random;
};

std::string value_text(const SQLValueStore& value) {
    return value.IsNullValue() ? "NULL" : test::value_text(value);
}

TEST(NativeRandomTrees, EveryTreeRunsInTheDatabaseWithTheEnginesRows) {
    test::Environment environment;
    test::DirectConnection postgres;
    al_read_data_langs("en_US:b\n");
    test::PgStatementFactory factory;
    Questions questions;
    SQLRSNatStatementFactory::SetInstance(&factory);
    sql_nat_set_server_questions(&questions);
    for (const Table& table : kTables) {
        postgres.execute(std::string("CREATE TEMP TABLE ") + table.name + " (x integer, y integer)");
        for (const auto& row : table.rows) {
            const auto text = [](int32_t value) {
                return value == kNull ? std::string("NULL") : std::to_string(value);
            };
            postgres.execute(std::string("INSERT INTO ") + table.name + " VALUES (" + text(row[0]) + "," +
                             text(row[1]) + ")");
        }
    }
    const char* seed = std::getenv("NATIVE_TREES_SEED");
    Generator generator(seed ? static_cast<uint32_t>(std::atoi(seed)) : 20261229u);
    int32_t converted = 0;
    const char* count = std::getenv("NATIVE_TREES");
    const int32_t trees = count ? std::atoi(count) : 300;
    for (int32_t n = 0; n < trees; ++n) {
        Built built = generator.Node(1 + n % 4);
        std::unique_ptr<SQLRSNatSubquery> subquery = sql_nat_create_subquery(*built.tree, nullptr);
        if (!subquery) continue;  // an eleventh query level
        ++converted;
        SQLRSNatPrintContext context;
        const std::string text = subquery->ToString(context);
        SCOPED_TRACE(text);
        ASSERT_EQ(context.GetParameterCount(), 0);
        Rows database;
        postgres::Rows result;
        try {
            result = postgres.execute(text);
        } catch (const std::exception& failure) {
            FAIL() << failure.what() << " in " << text;
        }
        for (int row = 0; row < result.size(); ++row) {
            std::string line;
            for (int c = 0; c < result.width(); ++c) {
                const postgres::Field field = result.at(row, c);
                line += (c ? "|" : "") + (field.bytes ? std::string(*field.bytes) : std::string("NULL"));
            }
            database.push_back(line);
        }
        Rows engine;
        test::prepare_tree(*built.tree);
        for (const test::SQLRow& row : test::run_tree(*built.tree)) {
            std::string line;
            for (size_t c = 0; c < row.size(); ++c) line += (c ? "|" : "") + value_text(row[c]);
            engine.push_back(line);
        }
        std::sort(database.begin(), database.end());
        std::sort(engine.begin(), engine.end());
        ASSERT_EQ(database, engine) << n;
    }
    EXPECT_GT(converted, trees * 4 / 5);
    SQLRSNatStatementFactory::SetInstance(nullptr);
    sql_nat_set_server_questions(nullptr);
}

}  // namespace
}  // namespace tarv
