/*
 * Tests the layer through which the driver makes its DB2 calls: the errors it reports, rows
 * fetched in blocks, the trace written as C++ source, and the statistics. Calls go through the
 * table of function pointers db2_cli, in which FailingExecutions swaps two entries to produce
 * errors at will; the other tests use the functions as loaded. The trace tests connect with
 * settings given as text, do a little work and detach before they read the trace, as its closing
 * part is written only then.
 */
#include <filesystem>
#include <regex>

#include "driver/db2/calls/library.h"
#include "driver/db2/calls/statement.h"
#include "driver/db2/calls/trace.h"
#include "driver/db2/db2_test.h"
#include "driver/db2/session.h"
#include "env/users/password.h"
#include "platform/process.h"
#include "support/postgres/direct_connection.h"

namespace tarv::driver::test {
namespace {

using namespace cli;

// Lives outside the class because the replacements are plain function pointers: a lambda that
// captures cannot be turned into one.
int32_t injected_sqlcode = 0;

/// While it lives, executions fail with this sqlcode; with 0 they do not say why.
class FailingExecutions {
public:
    // The member real_ is initialized before this body runs, so it holds the table as it was
    // before the two entries change.
    explicit FailingExecutions(int32_t sqlcode) {
        injected_sqlcode = sqlcode;
        db2_cli.SQLExecute = [](SQLHANDLE) { return SQL_ERROR; };
        db2_cli.SQLGetDiagRec = [](SQLSMALLINT, SQLHANDLE, SQLSMALLINT record, char*, SQLINTEGER* code, char*,
                                   SQLSMALLINT, SQLSMALLINT*) {
            *code = injected_sqlcode;
            // Only the first record exists, so a caller that asks for one record after another
            // comes to an end; with 0 there is not even a first.
            return record == 1 && injected_sqlcode != 0 ? SQL_SUCCESS : SQL_NO_DATA;
        };
    }
    // Puts the whole table back, so the replaced calls are gone at the end of the scope, also when
    // a test leaves it early.
    ~FailingExecutions() { db2_cli = real_; }

private:
    CliFunctions real_ = db2_cli;
};

using Calls = Db2Test;

TEST_F(Calls, NeedTheirLibrary) {
    EXPECT_EQ(attach("db2_cli_library:absent\n"), E_QDM_DATABASE_OFF);
    EXPECT_THAT(environment.logs(), HasSubstr("Cannot load the DB2 call-level library 'absent'"));
}

TEST_F(Calls, FailWithDriverErrorsAndNeverCommitHalfATransaction) {
    connect();
    dbs_table& table = create(describe("tcitm001", {kKey}));
    // The failing calls last only for this one insert; the commits and inserts between these calls
    // reach the database.
    const auto insert_with = [&](int32_t sqlcode) {
        const FailingExecutions failing(sqlcode);
        return insert(table, row_of(table.dd, {1}));
    };
    // The first four codes have driver errors of their own. Any other becomes 1000 plus its
    // absolute value: -1339 gives 2339 and -4711 gives 5711, and without a reason 1000 is left.
    for (const auto& [sqlcode, error] :
         {std::pair(-913, 107), {-1224, 522}, {-289, 523}, {-206, 512}, {-1339, 2339}, {-4711, 5711}, {0, 1000}}) {
        EXPECT_EQ(insert_with(sqlcode), error) << sqlcode;
    }
    EXPECT_THAT(environment.read("log/log.db2.mesg"), HasSubstr("SQL\t:\nINSERT INTO tarv.ttcitm001100 ("));
    const auto permissions = std::filesystem::status(environment.path("log/log.db2.mesg")).permissions();
    EXPECT_EQ(permissions & std::filesystem::perms::others_all, std::filesystem::perms::none);
    EXPECT_EQ(end(D_COMMIT), 0);

    // After -911 DB2 has rolled the transaction back, so earlier work is lost. The next insert
    // still reports success, but each commit is refused until D_ABORT ends the transaction;
    // otherwise row 2 would be kept without what came before it. The read of key 2 shows that it
    // is gone, and row 3 that work can go on.
    EXPECT_EQ(insert_with(-911), E_QDM_LOCKED);
    EXPECT_EQ(insert(table, row_of(table.dd, {2})), 0);
    EXPECT_EQ(end(D_COMMIT), E_QDM_TRANSACTION_ABORTED);
    EXPECT_EQ(end(D_COMMIT), E_QDM_TRANSACTION_ABORTED);
    EXPECT_EQ(end(D_ABORT), 0);
    EXPECT_EQ(read(table, 2), "");
    EXPECT_EQ(insert(table, row_of(table.dd, {3})), 0);
    EXPECT_EQ(end(D_COMMIT), 0);
}

TEST_F(Calls, FetchAsManyRowsAsEachStatementAsksWhateverTheOthersAsk) {
    connect();
    dbs_table& table = create(describe("tcitm001", {kKey}));
    for (int32_t key = 1; key <= 9; ++key) ASSERT_EQ(insert(table, row_of(table.dd, {key})), 0);
    ASSERT_EQ(end(D_COMMIT), 0);

    struct Reader {
        explicit Reader(db2_connection& connection) : statement(connection) {}
        db2_statement statement;
        // Room for four rows, the most that a test step asks for; a larger fetch would write past
        // the end.
        int32_t keys[4] = {};
    };
    db2_connection& connection = db2_session_of(session()).connection;
    // Both statements share one connection, so a row count kept for the connection and not for
    // each statement would show up as a wrong block.
    Reader wide(connection), narrow(connection);
    for (Reader* reader : {&wide, &narrow}) {
        db2_statement& statement = reader->statement;
        ASSERT_EQ(db2_alloc_hstmt(statement, CursorHold::kOff), 0);
        ASSERT_EQ(db2_prepare(statement, "SELECT a.t_key FROM " + table.dd.phys_name + " a ORDER BY 1"), 0);
        ASSERT_EQ(db2_execute(statement), 0);
        // Binds the address of the reader's own array, so the reader must stay where it is while
        // it is fetched from.
        ASSERT_EQ(db2_bind_col(statement, 1, {SQL_C_LONG, reader->keys, sizeof(int32_t)}), 0);
    }
    const auto fetched = [](Reader& reader, int32_t rows) {
        EXPECT_EQ(db2_fetch(reader.statement, rows), 0);
        // Takes the number of rows from rows_fetched and not from the number asked for, so a short
        // block would be noticed.
        return std::vector<int32_t>(reader.keys, reader.keys + reader.statement.rows_fetched);
    };
    EXPECT_THAT(fetched(wide, 4), ElementsAre(1, 2, 3, 4));
    EXPECT_THAT(fetched(narrow, 1), ElementsAre(1));
    EXPECT_THAT(fetched(wide, 1), ElementsAre(5)) << "a buffer of one row must not receive four";
    EXPECT_THAT(fetched(narrow, 4), ElementsAre(2, 3, 4, 5));
    // Rows 6 to 9 use up the nine, so the next fetch finds the end although it asks for four.
    EXPECT_THAT(fetched(wide, 4), ElementsAre(6, 7, 8, 9));
    EXPECT_EQ(error_of(db2_fetch(wide.statement, 4)), E_QDM_END_OF_FILE);
}

/// Fetches the table's one key and a second row one at a time, and then the end: the first fetch sets the row-array
/// size, the two after it fetch under the size set last.
void fetch_two_rows_and_the_end(dbs_session& session, const dbs_table& table) {
    db2_statement statement(db2_session_of(session).connection);
    int32_t key = 0;
    ASSERT_EQ(db2_alloc_hstmt(statement, CursorHold::kOff), 0);
    // The second row is the constant 2, so the table needs only one row; with more, the third
    // fetch would not meet the end.
    ASSERT_EQ(db2_prepare(statement, "SELECT a.t_key FROM " + table.dd.phys_name + " a UNION ALL SELECT 2"), 0);
    ASSERT_EQ(db2_execute(statement), 0);
    ASSERT_EQ(db2_bind_col(statement, 1, {SQL_C_LONG, &key, sizeof key}), 0);
    EXPECT_EQ(db2_fetch(statement), 0);
    EXPECT_EQ(db2_fetch(statement), 0);
    EXPECT_EQ(key, 2);
    EXPECT_EQ(db2_fetch(statement), -1);
    EXPECT_EQ(dbs_errno, E_QDM_END_OF_FILE);
}

TEST_F(Calls, AppendToASharedTraceWithTheProcessInEveryName) {
    const std::string name = environment.path("log/shared.cpp");
    // The text stands in the file before the trace starts, so its survival at the top shows that
    // the trace was appended.
    environment.write("log/shared.cpp", "// another process\n");
    connect("db2_trace:2\ndb2_trace_name:" + name + "\n");
    dbs_table& table = create(describe("tcitm001", {kKey}));
    EXPECT_EQ(insert(table, row_of(table.dd, {1})), 0);
    // Each fetch is traced, the first, which sets the row-array size, and those after it, down to the end.
    fetch_two_rows_and_the_end(session(), table);
    // Only names that look like the driver's tables get a create function: ttccom100100 does,
    // without its schema, and t12 does not.
    db2_trace_scan_tables("SELECT a.t_key FROM tarv.ttccom100100 a, t12 b");
    dbs_detach_server();

    const std::string trace = environment.read("log/shared.cpp");
    EXPECT_TRUE(trace.starts_with("// another process\n")) << trace.substr(0, 100);
    EXPECT_THAT(trace, Not(HasSubstr("// This cpp file is a generated trace")));
    // The process id in the variable name keeps statements of several processes apart in one file.
    EXPECT_THAT(trace, HasSubstr(formatted("SQLHSTMT stmt_%d_1;", platform::process_id())));
    const auto fetches = [&](const char* returned) {
        // The pattern leaves the statement's number open but fixes the process id and the expected
        // result, so each fetch is counted by how it ended: two rows and one end.
        const std::regex fetch(
            formatted(R"(rc = SQLFetchScroll\( stmt_%d_[0-9]+, SQL_FETCH_NEXT, 0\); M_EXPECT_EQUALS\(%s,)",
                      platform::process_id(), returned));
        return std::distance(std::sregex_iterator(trace.begin(), trace.end(), fetch), std::sregex_iterator());
    };
    EXPECT_EQ(fetches("SQL_SUCCESS"), 2);
    EXPECT_EQ(fetches("SQL_NO_DATA"), 1);
    EXPECT_THAT(trace, HasSubstr("// ****** End of trace ******"));
    EXPECT_THAT(trace, HasSubstr("\nvoid create_ttccom100100( void )\n{\n}\n"));
    EXPECT_THAT(trace, HasSubstr("\nvoid create_tables( void )\n{\n   create_ttccom100100();\n}\n"));
    EXPECT_THAT(trace, Not(HasSubstr("create_t12")));
}

TEST_F(Calls, AreTracedIntoTheLogFolderByDefaultAndNotAtAllWhereNoFileCanBeMade) {
    connect("db2_trace:1\n");
    dbs_detach_server();
    const std::string trace = environment.read(formatted("log/db2_trace.%d.cpp", platform::process_id()));
    EXPECT_TRUE(
        trace.starts_with("// This cpp file is a generated trace that consists of the following \"sections\":\n//\n"))
        << trace.substr(0, 100);
    EXPECT_THAT(trace, HasSubstr("\nint main(void)\n{\n   // Create the tables needed to run this trace\n"
                                 "   create_tables();\n   // ****** Begin of trace ******\n\n"));
    EXPECT_THAT(trace, HasSubstr("\n   // ****** End of trace ******\n\n}\n\n"));

    // The folder none does not exist, so the trace file cannot be made.
    const std::string unwritable = environment.path("log/none/trace.cpp");
    connect("db2_trace:1\ndb2_trace_name:" + unwritable + "\n");
    dbs_table& table = create(describe("tcitm001", {kKey}));
    EXPECT_EQ(insert(table, row_of(table.dd, {1})), 0) << "the driver works on without its trace";
    dbs_detach_server();
    EXPECT_FALSE(std::filesystem::exists(unwritable));
    EXPECT_THAT(environment.logs(), HasSubstr("Cannot open file '" + unwritable + "' for writing"));
}

TEST_F(Calls, CountEveryFetchInTheStatisticsThoughNothingIsLogged) {
    // The statistics file has no path in the settings and is made in the working directory.
    std::filesystem::current_path(environment.path("log"));
    connect("db2stat:0\n");
    dbs_table& table = create(describe("tcitm001", {kKey}));
    EXPECT_EQ(insert(table, row_of(table.dd, {1})), 0);
    // Writes the statistics out and returns the fetch count. The file grows by a block with each
    // call, so the loop goes on to the last match, which holds the latest numbers.
    const auto fetches = [&] {
        dbs_stat_write();
        std::smatch counts;
        const std::string stat = environment.read("log/db2stat");
        // Skips six columns and captures the seventh, which counts the fetches.
        const std::regex fetch("Break\nCount(?: +[0-9]+){6} +([0-9]+) ");
        std::string last;
        for (auto at = stat.cbegin(); std::regex_search(at, stat.cend(), counts, fetch); at = counts[0].second) {
            last = counts[1];
        }
        return std::stoi(last);
    };
    const int before = fetches();
    fetch_two_rows_and_the_end(session(), table);
    // Counted as a difference, since connecting and making the table may fetch too. The fetch that
    // only finds the end counts as well, hence 3 for two rows.
    EXPECT_EQ(fetches() - before, 3);
    dbs_detach_server();
}

TEST_F(Calls, AreLoggedMeasuredAndTracedWithoutPasswords) {
    // The environment's first connection makes the database, in which the clerk is given the use and the making of
    // tables, as an installation gives them.
    connect();
    dbs_detach_server();
    const tarv::test::DirectConnection direct;
    direct.make_account("clerk", "sesame");
    direct.execute("GRANT USAGE, CREATE ON SCHEMA tarv TO clerk");
    const std::string secret = *user_pwd_encode_plain("sesame");
    environment.write("lib/db2/db2_users", "tarv:clerk:" + secret + ":tarv\n");
    environment.write("lib/db2/db2_groups", "tarv:" + secret + '\n');
    std::filesystem::current_path(environment.path("log"));
    // Trace, log, profiling and statistics are all on, so that each has the chance to give the
    // password away. The trace name is relative and lands in the log folder set just above.
    connect("db2_trace:1\ndb2_trace_name:trace.cpp\ndbslog:07777\ndb2prof:0\ndb2stat:0\n");
    dbs_table& table = create(describe("tcitm001", {kKey, {"name", QDM_STRING, 3}}));
    // The row is a key of 4 bytes and a string of 3. The string becomes a quote, a line break and
    // a blank, which the trace must escape to stay valid C++: the line break appears as \012.
    EXPECT_EQ(insert(table, row_of(table.dd, {4711}).replace(4, 3, "\"\n ")), 0);
    EXPECT_NE(read(table, 4711), "");
    dbs_detach_server();

    const std::string trace = environment.read("log/trace.cpp");
    // The trace names the constant USER_PWD where the password would stand, so it keeps the form
    // of the logon without its secret.
    for (const char* line :
         {"const char *USER_NAME = \"clerk\";", "(SQLCHAR*)USER_NAME, SQL_NTS, (SQLCHAR*)USER_PWD", ")) = 4711;",
          R"(,"\"\012 ",3);)", "M_EXPECT_EQUALS(SQL_SUCCESS,rc,STR,\"\");", "void create_tables( void )\n{\n}"}) {
        EXPECT_THAT(trace, HasSubstr(line));
    }
    const std::string logs = environment.logs();
    for (const char* text :
         {"SQL> SELECT a.t_key,", "DBMS Output Row", "EFFECTIVE DB2 DRIVER SETTINGS", "multi_fetch", "Logon"}) {
        EXPECT_NE(logs.find(text), std::string::npos) << text;
    }
    // Seven columns are skipped and the eighth must be 1, for the single read by key.
    EXPECT_THAT(environment.read("log/db2stat"), testing::ContainsRegex("Break\nCount( +[0-9]+){7} +1\n"))
        << "the read by key";
    EXPECT_EQ(logs.find("sesame"), std::string::npos);
    const auto permissions = std::filesystem::status(environment.path("log/trace.cpp")).permissions();
    EXPECT_EQ(permissions & std::filesystem::perms::others_all, std::filesystem::perms::none);
}

}  // namespace
}  // namespace tarv::driver::test
