// Searched deletes and updates that the engine hands whole to the table's driver, run by the driver's SQL agent in the
// driver program over its pipe and in the driver library in this process; the rows are judged by the classic
// processor.

#include "sql/client/net_set_operations.h"
#include "sql/client/schema.h"
#include "sql/exec/conditions/comparison.h"
#include "sql/exec/expressions/column_ref.h"
#include "sql/exec/expressions/constants.h"
#include "sql/exec/expressions/parameter_ref.h"
#include "sql/exec/prepare_info.h"
#include "sql/wire/parameter.h"
#include "statement/fixture.h"

namespace tarv {
namespace {

using testing::ElementsAre;

// Builds delete and update trees by hand instead of parsing SQL text, runs them in the fixture's
// transaction, then reads the table back with a select to see what changed. The helpers make the
// pieces of a condition, and run takes a finished tree through its calls in order. The test
// parameter is the table-definition string given to log_on, so each test runs once per driver on
// freshly created rows.
class AgentChanges : public StatementFixture, public testing::WithParamInterface<const char*> {
protected:
    // Two rows share kind 2, so a delete by kind has to remove more than one row.
    AgentChanges() {
        log_on(GetParam());
        create("tccom001", {{"A", "Zeller", "1", "10"}, {"B", "Young", "2", "20"}, {"C", "Xavier", "2", "30.5"}});
    }

    Rows rows() { return select("select cuno, name, kind, limit from tccom001 order by cuno"); }

    static SQLValueExprPtr column(std::string_view name) {
        // Looking the index up by name keeps the tests independent of the column order in the
        // schema.
        const SQLSchemaPtr schema = sql_schema_get("tccom001");
        const int32_t index = schema->FindColumnIndex(name);
        return std::make_unique<SQLRSSCColumnRef>(0, index, schema->GetColumnDescriptor(index));
    }

    static SQLSearchCondPtr equals(SQLValueExprPtr left, SQLValueExprPtr right) {
        // A comparison takes a list of expressions on each side; here each list holds one, and the
        // tree takes ownership of both.
        pSQLRSSCValueExprList lefts, rights;
        lefts.push_back(std::move(left));
        rights.push_back(std::move(right));
        return std::make_unique<SQLRSSCComparison>(std::move(lefts), kCompEqual, std::move(rights));
    }

    /// Prepares, attaches and executes the tree in the statement's transaction; the rows it changed.
    int32_t run(SQLExecTree& tree) {
        SQLPrepareContext context(0, 1);
        tree.Prepare(context);
        tree.Attach(trans_id);
        const int32_t changed = tree.Exec();
        // Closing after every execution leaves the tree ready for another run, which the delete
        // test relies on.
        tree.Close();
        return changed;
    }
};

TEST_P(AgentChanges, ADeleteRemovesTheRowsOfItsConditionUntilTheAbort) {
    // The tree keeps a pointer to this parameter, not its value. It is declared before the tree so
    // that it outlives it, and a later assignment is seen by the next run without building a new
    // tree.
    SQLParameter kind;
    kind.SetType(QUARL_INTEGER, 0, 1);
    SQLParameter::AssignChecked(kind, 2);
    SQLETNetDelete deletion("tccom001", kCompany, equals(column("kind"), std::make_unique<SQLRSSCParameterRef>(&kind)));
    EXPECT_EQ(run(deletion), 2) << environment.logs();
    EXPECT_EQ(rows(), (Rows{{"A", "Zeller", "1", "10.0000"}}));

    // Kinds are 1 and 2, so 7 matches nothing.
    SQLParameter::AssignChecked(kind, 7);
    EXPECT_EQ(run(deletion), 0) << "no row found is no failure";
    EXPECT_EQ(c_exec_flags(D_ABORT, trans_id), 0);
    EXPECT_EQ(rows().size(), 3u) << "the abort undoes the delete";
}

TEST_P(AgentChanges, AnUpdateSetsItsValuesAndIsCommitted) {
    SQLParameter limit;
    limit.SetType(QUARL_REAL, 0, 1);
    SQLParameter::AssignChecked2(limit, 99.5);
    pSQLRSSCValueExprList values;
    values.push_back(std::make_unique<SQLRSSCStringConst>("Q"));
    values.push_back(std::make_unique<SQLRSSCParameterRef>(&limit));
    const SQLSchemaPtr schema = sql_schema_get("tccom001");
    // Columns and values pair up by position: name gets Q and limit gets 99.5.
    SQLETNetUpdate update("tccom001", kCompany, {schema->FindColumnIndex("name"), schema->FindColumnIndex("limit")},
                          std::move(values), equals(column("cuno"), std::make_unique<SQLRSSCStringConst>("B")));
    EXPECT_EQ(run(update), 1) << environment.logs();
    EXPECT_EQ(c_exec_flags(D_COMMIT, trans_id), 0);
    EXPECT_EQ(rows(),
              (Rows{{"A", "Zeller", "1", "10.0000"}, {"B", "Q", "2", "99.5000"}, {"C", "Xavier", "2", "30.5000"}}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, AgentChanges, testing::Values("*:*:db2\n", "*:*:db2lib\n"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Index 0 is the first definition string, so the order here must
                             // follow the order of the values above.
                             return std::string(info.index == 0 ? "Program" : "Library");
                         });

}  // namespace
}  // namespace tarv
