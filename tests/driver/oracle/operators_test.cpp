/*
 * Checks which regular-expression LIKE conditions the conversion turns into an expression for
 * Oracle and which it declines by returning null. The fixture loads the description of one table
 * and registers its columns as a single level of column ids. Each case then wraps a pattern in a
 * LIKE over the name column and asks the conversion for a result. The tests look at that outcome
 * of planning and run no query.
 */
#include "driver/agent/qdb_fetch.h"
#include "driver/agent/qp_trees.h"
#include "driver/oracle/oracle_test.h"
#include "sql/exec/conditions/like.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/wire/parameter.h"

namespace tarv::driver::test {
namespace {

/// What of a table's conditions the engine hands to Oracle, over one level of a small table.
class Operators : public OracleTest {
protected:
    void SetUp() override {
        connect();
        dd = &load(describe("tcopt001", {kKey, {"name", QDM_STRING, 8}}));
        auto& table = *arena.make<qps_table>();
        table.name = dd->name;
        table.dd = dd;
        const SQLSchemaPtr schema = sql_schema_get_dd("tcopt001", 0);
        SQLQdbColumnIdTable::Level level;
        // Entry i of the level is column i of the schema, so the index that name() looks up in the
        // same schema points at the matching entry here.
        for (int32_t i = 0; i < schema->GetNumCols(); ++i) {
            level.push_back({&table, schema->GetDBSBaseColumn(i), kColumnIdColumn, 0});
        }
        ids.Push(std::move(level));
    }

    static SQLValueExprPtr name() {
        return std::make_unique<SQLRSSCColumnRef>(0, sql_schema_get_dd("tcopt001", 0)->FindColumnIndex("name"),
                                                  ColumnDescriptor("", QUARL_STRING, 8));
    }

    /// Whether Oracle matches the regular-expression LIKE of the column with `pattern`.
    bool in_database(SQLValueExprPtr pattern) {
        const SQLRSSCLike like(name(), std::move(pattern), nullptr, 0);
        return conversion.createQPexpr(like) != nullptr;
    }

    // Members are initialised in the order of declaration, so the three that conversion is built
    // from must stand above it. SetUp fills ids afterwards, before a case converts anything.
    qp_arena arena{"test"};
    SQLQdbColumnIdTable ids;
    SQLRSFetchParameters parameters;
    SQLQPConversion conversion{arena, ids, parameters};
    dbs_dd* dd = nullptr;
};

TEST_F(Operators, ARegularExpressionLikeGoesToOracleOnlyWhenItsPatternReadsAlikeThere) {
    // An operator and its escaped form differ: a\+b looks for a literal plus and goes to Oracle,
    // while the plus of a+ is a repeat and stays behind. A bounded repeat depends on its numbers:
    // {2,3} is accepted and {2,255} is not.
    const struct {
        const char* pattern;
        bool in_database;
    } kCases[] = {
        {"an.*", true},         {"[bc].*", true},  {"c[0-3].*", true}, {".*r[lt].*", true}, {"a\\+b", true},
        {"x{2,3}y", true},      {"[^a-c]*", true}, {"a+", false},      {"a?", false},       {"a|b", false},
        {"(ab)*", false},       {"^abc", false},   {"abc$", false},    {"\\d", false},      {"*a", false},
        {"[[:alpha:]]", false}, {"[a\\]]", false}, {"[z-a]", false},   {"a{2,255}", false}, {"", false},
    };
    for (const auto& each : kCases) {
        EXPECT_EQ(in_database(std::make_unique<SQLRSSCStringConst>(each.pattern)), each.in_database) << each.pattern;
    }
    SQLParameter parameter;
    EXPECT_FALSE(in_database(std::make_unique<SQLRSSCParameterRef>(&parameter)))
        << "a pattern that comes with each execution is not known when the query is planned";
}

}  // namespace
}  // namespace tarv::driver::test
