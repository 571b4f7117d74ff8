// Cursors whose prepared statement the database found no longer valid (1710): prepared, declared and opened again,
// once, without the client seeing it.
#include <gmock/gmock.h>

#include "driver/framework/rows/statement.h"
#include "driver/informix/failing_call.h"
#include "driver/informix/informix_test.h"
#include "support/postgres/direct_connection.h"

namespace tarv::driver::test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Makes prepared statements go stale, by a real ALTER TABLE from a second connection or by
// SQLCODEs injected into single ESQL calls, and checks that the driver recovers once and no more.
// The fixture connects with a trace to redo.log and commits a table of three rows, keys 1 to 3
// with codes 10 to 30. Tests then read, scan, update or insert, and judge the outcome by the rows
// and by the steps in the trace. An injection lasts as long as its block: the listed codes are
// dealt out to successive calls, after which calls reach the database again.
constexpr int32_t kStale = -710;

// Resumes behind the match just found, so matches do not overlap: "aa" occurs once in "aaa". The
// part must not be empty, since the search would then stay at one place and never end.
size_t occurrences(const std::string& text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

class Redo : public InformixTest {
protected:
    void SetUp() override {
        // The extra resources come last and are read here, so a derived fixture must have set them
        // before SetUp() runs.
        connect("dbslog:01000\ndbslog_name:" + environment.path("redo.log") + "\n" + resources);
        table = &create(describe("tcred001", {{"key", QDM_LONG}, {"code", QDM_LONG}}));
        for (int32_t key = 1; key <= 3; ++key) ASSERT_EQ(insert(*table, row_of(table->dd, {key, key * 10})), 0);
        // Open inserts would hold locks on the table and keep the ALTER TABLE of another
        // connection waiting.
        ASSERT_EQ(end(D_COMMIT), 0);
    }

    // A missing row and a failed read both give the empty string, which equals no row built by
    // row_of(), so a comparison cannot pass by accident.
    std::string read(int32_t key) const {
        std::string row(table->dd.row_len_server, '\0');
        return read_by_primary_key(*table, kStmtReadByKey, row_of(table->dd, {key}), row) ? row : "";
    }

    /// The keys of a scan to its end.
    std::vector<int32_t> scan(dbs_stmt& statement, bool start) const {
        // With start the scan is set up from nothing; without it the statement, which must have
        // been started before, is only executed again. A refused open gives the single key -1,
        // which no row of the table has.
        if (start ? !start_scan(*table, statement, 0) : !dbs_stmt_execute(statement, nullptr, nullptr, 0)) return {-1};
        std::vector<int32_t> keys;
        // The key is the first column, hence the first four bytes of the row. A failing fetch ends
        // the loop just as the end of the data does and shows up only as keys that are missing.
        std::string row(table->dd.row_len_server, '\0');
        while (dbs_stmt_fetch(statement, row.data())) keys.push_back(load_big_endian<int32_t>(row.data()));
        return keys;
    }

    std::string log() const { return environment.read("redo.log"); }

    std::string resources;
    dbs_table* table = nullptr;
};

class RedoOfArrayInserts : public Redo {
protected:
    // Set in the constructor because the base's SetUp() already connects with this text.
    RedoOfArrayInserts() { resources = "inf_init:0200000\ninf_max_array_insert:5\n"; }
};

TEST_F(Redo, AReadWhoseTableAnotherSessionAlteredIsPreparedAndOpenedAgainOnce) {
    EXPECT_EQ(read(2), row_of(table->dd, {2, 20}));
    const tarv::test::DirectConnection other;
    // The database's name for the table is "t", the name tcred001 and the company 100; the column
    // code likewise becomes t_code. The wider type invalidates the statement that the first read
    // prepared, while the row keeps its value.
    other.execute("ALTER TABLE \"tarv.informix\".ttcred001100 ALTER COLUMN t_code TYPE bigint");
    EXPECT_EQ(read(2), row_of(table->dd, {2, 20})) << environment.logs();
    EXPECT_EQ(occurrences(log(), "inf_open() failed; prepared stmt is invalid !"), 1u);
    for (const char* step : {"Start informix_redo_prepare().\n", "informix_redo_prepare() done.\n",
                             "informix_redo_declare() done.\n", "SQLCODE : -710 "}) {
        EXPECT_THAT(log(), HasSubstr(step));
    }
    EXPECT_EQ(read(3), row_of(table->dd, {3, 30}));
    // The count covers the whole log, so still one means that the read of key 3 added no further
    // redo.
    EXPECT_EQ(occurrences(log(), "inf_open() failed; prepared stmt is invalid !"), 1u) << "prepared anew, it holds";
}

TEST_F(Redo, AFetchThatFindsItsStatementStaleOpensItAgainAndFetchesTheRowAgain) {
    EXPECT_EQ(read(1), row_of(table->dd, {1, 10}));
    {
        // One code: the first fetch is told the statement is stale, the fetch after the new open
        // reaches the database.
        const FailingCall<&EsqlCalls::esql_fetch> failing({kStale});
        EXPECT_EQ(read(2), row_of(table->dd, {2, 20})) << environment.logs();
    }
    EXPECT_THAT(log(), HasSubstr("informix_fetch() failed; prepared stmt is invalid !"));
    EXPECT_THAT(log(), HasSubstr("Start informix_redo_open().\n"));
    EXPECT_THAT(log(), HasSubstr("informix_redo_open() done.\n"));
    {
        // Two codes use up the first fetch and its only repetition, so the read fails instead of
        // looping.
        const FailingCall<&EsqlCalls::esql_fetch> failing({kStale, kStale});
        EXPECT_EQ(read(3), "") << "a second time stands";
    }
    EXPECT_EQ(read(3), row_of(table->dd, {3, 30}));
}

TEST_F(Redo, AnExecutionThatFindsItsStatementStaleIsPreparedAndRunAgainOnce) {
    const dbs_dd& dd = table->dd;
    const dbs_column* const keys[] = {&dd.columns[0]};
    const dbs_column* const code[] = {&dd.columns[1]};
    std::string value;
    ByteWriter(value).write<int32_t>(21);
    std::string key;
    ByteWriter(key).write<int32_t>(2);
    {
        const FailingCall<&EsqlCalls::esql_execute> failing({kStale});
        // The repeated execution reaches the database and writes 21 over the 20 of key 2.
        EXPECT_EQ(update_by_key(*table, keys, key, code, value, 0).error(), 0) << environment.logs();
    }
    EXPECT_THAT(log(), HasSubstr("inf_execute() failed; prepared stmt is invalid ! prepare it again\n"));
    {
        const FailingCall<&EsqlCalls::esql_execute> failing({kStale, kStale});
        // The second -710 is handed to the caller, as 1000 plus its magnitude: 1710.
        EXPECT_EQ(update_by_key(*table, keys, key, code, value, 0).error(), 1710);
    }
    EXPECT_EQ(end(D_COMMIT), 0);
    // Both updates carried 21, so this shows that the first one took and that the failed one did
    // not spoil the transaction.
    EXPECT_EQ(read(2), row_of(dd, {2, 21}));
}

// Both scans use the same SQL and share one prepared statement. When the second prepares it anew,
// the first's cursor, broken but still declared, would refer to the old one unless it is declared
// again too.
TEST_F(Redo, TheBrokenCursorsOfTheSameStatementAreDeclaredAgain) {
    dbs_stmt first, second;
    EXPECT_EQ(scan(first, true), (std::vector<int32_t>{1, 2, 3})) << "to its end, which breaks it";
    {
        const FailingCall<&EsqlCalls::esql_open> failing({kStale});
        EXPECT_EQ(scan(second, true), (std::vector<int32_t>{1, 2, 3})) << environment.logs();
    }
    EXPECT_THAT(log(), HasSubstr("redeclare cursor (0x"));
    EXPECT_EQ(occurrences(log(), "informix_redo_declare() done.\n"), 2u) << "its own and the broken one";
    // Executed without a new start, so it runs on the cursor that the other scan's redo declared.
    EXPECT_EQ(scan(first, false), (std::vector<int32_t>{1, 2, 3})) << "the broken one on the new statement";
    EXPECT_TRUE(dbs_stmt_close(first));
    EXPECT_TRUE(dbs_stmt_close(second));
    EXPECT_EQ(end(D_COMMIT), 0);
}

TEST_F(Redo, ABrokenCursorThatCannotBeDeclaredAgainFailsTheOpenAndPreparesAnewWhenItRunsAgain) {
    dbs_stmt first, second;
    EXPECT_EQ(scan(first, true), (std::vector<int32_t>{1, 2, 3}));
    {
        const FailingCall<&EsqlCalls::esql_open> stale({kStale});
        // Its set-up and its own DECLARE again go through, the broken cursor's is refused.
        const FailingCall<&EsqlCalls::esql_declare> refused({std::nullopt, std::nullopt, -201});
        EXPECT_EQ(scan(second, true), (std::vector<int32_t>{-1}));
        // All three codes used up proves that the redo got as far as the broken cursor's DECLARE.
        EXPECT_EQ(refused.left(), 0u);
    }
    EXPECT_THAT(log(), HasSubstr("redeclare cursor (0x"));
    EXPECT_THAT(log(), HasSubstr("informix_redo_declare() failed\n"));
    // The failed redo left this cursor detached, so running it again has to prepare and declare
    // before it can open.
    EXPECT_EQ(scan(first, false), (std::vector<int32_t>{1, 2, 3})) << log().substr(log().size() - 2000);
    EXPECT_THAT(log(), HasSubstr("Cursor detached: re-opening.\n"));
    EXPECT_TRUE(dbs_stmt_close(first));
    EXPECT_EQ(occurrences(log(), "FREE CURSOR ID 2\n"), 1u) << "the cursor freed for its DECLARE is not freed again";
    EXPECT_EQ(end(D_COMMIT), 0);
}

TEST_F(Redo, AnOpenThatFailsForAnotherReasonIsNotDoneAgainAndIsReportedOnce) {
    {
        const FailingCall<&EsqlCalls::esql_open> failing({-201});
        EXPECT_EQ(read(2), "");
    }
    EXPECT_THAT(log(), Not(HasSubstr("Start informix_redo_prepare().\n")));
    // The newline in front ties the match to the start of a log line. The number is again 1000
    // plus the magnitude, 201.
    EXPECT_EQ(occurrences(log(), "\nExecute failed: error 1201."), 1u) << log();
    EXPECT_EQ(read(2), row_of(table->dd, {2, 20}));
}

TEST_F(RedoOfArrayInserts, APutCursorWhoseStatementWentStaleIsPreparedDeclaredAndOpenedAgain) {
    // Without array inserts each row would be sent by itself and no put cursor would be opened.
    ASSERT_TRUE(dbs_properties().array_insert);
    {
        const FailingCall<&EsqlCalls::esql_open> failing({kStale});
        // Three rows do not fill the array of five, so they may wait in the driver, and an error
        // of 0 does not yet mean they are stored.
        for (int32_t key = 4; key <= 6; ++key) {
            EXPECT_EQ(insert_row(*table, row_of(table->dd, {key, key * 10}), kExecuteMayHoldBack).error(), 0) << key;
        }
        // This call only sends what is held back; its own row, key 7, is not inserted, as the
        // count at the end shows.
        EXPECT_EQ(insert_row(*table, row_of(table->dd, {7, 70}), kExecuteOnlyHeldBack).error(), 0)
            << environment.logs();
        EXPECT_EQ(failing.left(), 0u);
    }
    EXPECT_EQ(occurrences(log(),
                          "inf_open() failed; prepared stmt is invalid ! prepare stmt, declare and open "
                          "cursors again\n"),
              1u);
    EXPECT_THAT(log(), HasSubstr("informix_redo_declare() done.\n"));
    EXPECT_EQ(end(D_COMMIT), 0);
    for (int32_t key = 4; key <= 6; ++key) EXPECT_EQ(read(key), row_of(table->dd, {key, key * 10})) << key;
    // Three rows from SetUp() and keys 4 to 6; a put repeated in full after the redo would have
    // made more.
    EXPECT_EQ(count(table->dd), 6);
}

}  // namespace
}  // namespace tarv::driver::test
