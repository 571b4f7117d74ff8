/*
 * Runs table actions, reads, inserts and cursors through the driver and checks the rows, the
 * counts and the driver's error numbers. Most tests connect, create the table of items(), work on
 * it and end the transaction themselves. Rows travel as strings in the layout of the dictionary,
 * with big-endian numbers at the offsets of their columns. Where the driver cannot bring about a
 * situation itself, a second, direct connection changes the database underneath it.
 */
#include "driver/framework/sql/sql_cursor.h"
#include "driver/msql/msql_test.h"
#include "driver/support/query_builder.h"
#include "support/postgres/direct_connection.h"

namespace tarv::driver::test {
namespace {

class Tables : public MsqlTest {
protected:
    static TableDescription items() {
        TableDescription description =
            describe("tcitm001", {{"key", QDM_LONG}, {"code", QDM_LONG}, {"name", QDM_STRING, 12}});
        // Index 2 comes into being with the table; the first test drops it and creates it again.
        description.indexes.push_back({.nr = 2, .dupl = 1, .active = 1, .parts = {1}});
        return description;
    }
};

TEST_F(Tables, AreCreatedFilledCountedClearedAndDropped) {
    connect();
    dbs_table& table = create(items());
    for (int32_t key = 1; key <= 5; ++key) EXPECT_EQ(insert(table, row_of(table.dd, {key, key * 10})), 0);
    EXPECT_EQ(end(D_COMMIT), 0) << environment.logs();
    // The code lies behind the four bytes of the key. Row 3 was inserted with 3 * 10, so 30 is
    // expected.
    EXPECT_EQ(load_big_endian<int32_t>(read(table, 3).data() + 4), 30) << environment.logs();
    // A key without a row reads as an empty string.
    EXPECT_EQ(read(table, 9), "");
    EXPECT_EQ(act(table.dd, T_NRROWS).argument, 5) << environment.logs();
    // Key 3 is taken. The abort that follows ends the failed transaction, while the five rows were
    // committed before and stay until the table is cleared.
    EXPECT_EQ(insert(table, row_of(table.dd, {3, 1})), E_QDM_DUPLICATE);
    EXPECT_EQ(end(D_ABORT), 0);
    EXPECT_EQ(act(table.dd, T_CLTBL).retval, 0) << environment.logs();
    EXPECT_EQ(end(D_COMMIT), 0);
    EXPECT_EQ(act(table.dd, T_NRROWS).argument, 0);
    EXPECT_EQ(end(D_COMMIT), 0);
    // The index exists since the table was created, so it is dropped before it is created.
    EXPECT_EQ(act(table.dd, T_DRIDX, 2).retval, 0) << environment.logs();
    EXPECT_EQ(act(table.dd, T_CRIDX, 2).retval, 0) << environment.logs();
    EXPECT_EQ(act(table.dd, T_DRTBL).retval, 0) << environment.logs();
    EXPECT_EQ(act(table.dd, T_NRROWS).retval, E_QDM_NO_TABLE) << environment.logs();
}

/// The load and statistics actions need no SQL; an alter table has a slot of its own.
TEST_F(Tables, AnswerTheActionsWithoutStatementsAndRefuseAnAlterThroughThisSlot) {
    connect();
    dbs_table& table = create(items());
    for (const TableCommand command : {T_LD_START, T_LD_END, T_STATS}) EXPECT_EQ(act(table.dd, command).retval, 0);
    EXPECT_EQ(act(table.dd, T_ALTER).retval, E_QDM_ILLEGAL_STATE);
    EXPECT_EQ(act(table.dd, T_NRROWS).argument, 0) << "an empty table counts none";
}

/// Without retained cursors each statement that is broken off is taken by the next of the same locking, and its
/// own cursor prepares it again when it runs once more.
TEST_F(Tables, KeepTheirRowsWhenEveryBrokenStatementIsTakenByTheNext) {
    connect("msql_retained_cursors:0\ndbslog:01000\ndbslog_name:" + environment.path("log/dbs.log") + "\n");
    dbs_table& table = create(items());
    // Each turn inserts a row, reads it and looks for one that is missing, so the statements keep
    // taking over each other's cursors. The missing keys run from 101 to 120, and only 1 to 20 are
    // inserted.
    for (int32_t key = 1; key <= 20; ++key) {
        EXPECT_EQ(insert(table, row_of(table.dd, {key, key * 10})), 0);
        EXPECT_EQ(load_big_endian<int32_t>(read(table, key).data() + 4), key * 10) << environment.logs();
        EXPECT_EQ(read(table, key + 100), "");
    }
    EXPECT_EQ(end(D_COMMIT), 0);
    const std::string logs = environment.logs();
    // Right rows would also come without any reuse; the two texts show that a cursor was in fact
    // taken over and opened again.
    EXPECT_THAT(logs, HasSubstr("Reused cursor from break list"));
    EXPECT_THAT(logs, HasSubstr("Cursor detached: re-opening."));
}

TEST_F(Tables, ASelectWhoseDeadlineHasPassedIsNotRun) {
    connect();
    dbs_table& table = create(items());
    // Room for the four bytes of the key. The output holds a bare pointer to it, and it is
    // declared before the cursor so that it outlives it.
    std::string value(4, '\0');
    qdb_array_spec output;
    qdb_output& key = output.entries.emplace_back();
    key.column = &table.dd.columns.front();
    key.data = value.data();
    dbs_sql_request request{.kind = StatementKind::kSelect, .session = &session(), .dd = &table.dd, .output = &output};
    std::unique_ptr<dbs_sql_cursor> cursor = dbs_layer().open_cursor(request);
    ASSERT_TRUE(cursor) << environment.logs();
    int32_t rows = 0;
    // The first run is made before the test sets a deadline and reaches the end of the empty
    // table, so the failure of the second is due to the deadline alone.
    ASSERT_EQ(dbs_layer().exec_cursor(*cursor, 0, rows), 0) << environment.logs();
    EXPECT_EQ(dbs_layer().fetch_cursor(*cursor), -1);
    EXPECT_EQ(dbs_errno, E_QDM_END_OF_FILE) << "the table is empty";
    // A moment long past, so the same cursor has to be refused before it runs. It can still be
    // closed afterwards.
    cursor->deadline = 1;
    EXPECT_EQ(dbs_layer().exec_cursor(*cursor, 0, rows), -1);
    EXPECT_EQ(dbs_errno, E_QDM_QUERY_TIMEOUT);
    EXPECT_EQ(dbs_layer().close_cursor(*cursor), 0);
}

TEST_F(Tables, AConnectionThatTheServerEndsIsTheDriversLostConnection) {
    connect();
    dbs_table& table = create(items());
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 10})), 0);
    // Nothing is left pending, so the count below is the first to meet the lost connection.
    ASSERT_EQ(end(D_COMMIT), 0);
    const tarv::test::DirectConnection database;
    // Ends the backends of all clients except the one that runs this query, which pg_backend_pid()
    // spares.
    database.execute(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid <> pg_backend_pid() AND "
        "backend_type = 'client backend'");
    EXPECT_EQ(act(table.dd, T_NRROWS).retval, E_QDM_CONNECTION_LOST) << environment.logs();
}

/// The database divides where the query does, and its SQL Server error reaches the framework as the driver's own.
TEST_F(Tables, ADivisionByZeroInTheDatabaseIsTheDriversDivisionError) {
    connect();
    dbs_table& table = create(items());
    // With key 1 and code 0, the condition below divides 1 by 0.
    ASSERT_EQ(insert(table, row_of(table.dd, {1, 0})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);
    QueryBuilder builder;
    builder.request.session = &session();
    qps_table& from = builder.table(table.dd, "a");
    builder.select(from, "key");
    builder.where(builder.expression(QpCode::kDivide, builder.column(from, "key"), builder.column(from, "code")),
                  QpCode::kGreater, builder.value(0));
    SqlCursorPtr cursor = dbs_sql_open_cursor(builder.request);
    ASSERT_TRUE(cursor) << environment.logs();
    // Without a division in the SQL text, the database would not be the one to divide and the test
    // would prove nothing.
    ASSERT_THAT(cursor->sql, HasSubstr("/"));
    const int32_t executed = dbs_sql_exec_cursor(*cursor);
    // The database may report the error at the execution or only at the first fetch, so either is
    // accepted. If both succeed the value is 0, and the check fails.
    EXPECT_EQ(executed == 0 && dbs_sql_fetch_cursor(*cursor) == 0 ? 0 : dbs_errno, E_QDM_DIVISION_BY_ZERO)
        << cursor->sql << environment.logs();
    EXPECT_EQ(dbs_sql_close_cursor(cursor), 0);
}

/// A column that the database holds beyond the dictionary's, without a default, gets no value from an insert.
TEST_F(Tables, AColumnThatGetsNoValueIsADictionaryThatDoesNotMatch) {
    connect();
    dbs_table& table = create(items());
    const tarv::test::DirectConnection database;
    // The table's name in the database goes on after this prefix, so it is looked up. quote_ident
    // makes schema and name fit to be put into the ALTER statement as they are.
    const postgres::Rows names = database.execute(
        "SELECT quote_ident(table_schema) || '.' || quote_ident(table_name) FROM information_schema.tables WHERE "
        "table_name LIKE 'ttcitm001%'");
    ASSERT_EQ(names.size(), 1);
    // PostgreSQL accepts a NOT NULL column without a default only while the table has no rows, so
    // this comes before the insert.
    database.execute("ALTER TABLE " + std::string(names.value(0, 0).value_or("")) +
                     " ADD COLUMN t_extra integer NOT NULL");
    EXPECT_EQ(insert(table, row_of(table.dd, {1, 10})), E_QDM_DD_CORRUPT) << environment.logs();
    EXPECT_EQ(end(D_ABORT), 0);
}

}  // namespace
}  // namespace tarv::driver::test
