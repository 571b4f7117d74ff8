/*
 * Checks how the outcome of a CLI call turns into a driver error number, a log entry or a
 * message-file entry. The fixture puts its own SQLGetDiagRec into the global function table, so a
 * case hands over the diagnostic records it wants and no database has to fail. `judged` stores the
 * records, runs db2_error and gives back the number left in dbs_errno; the logs are then read for
 * the text. The table, the records and the counter are process-wide, so the table is put back
 * after each case and the other two are set anew by every call of `judged`.
 */
#include <cstring>

#include "driver/db2/calls/diagnostics.h"
#include "driver/db2/calls/library.h"
#include "driver/db2/calls/messages.h"
#include "driver/db2/calls/settings.h"
#include "driver/db2/db2_test.h"
#include "env/settings/variables.h"

namespace tarv::driver::test {
namespace {

using namespace cli;

struct Record {
    const char* sqlstate;
    int32_t sqlcode;
    const char* text;
};

// At namespace scope because the replaced entry is a plain function pointer: its lambda can
// capture nothing and has to find its data here.
std::vector<Record> records;
int records_read = 0;

/// While it lives, the library's diagnostics are `records`, for whichever handle.
class Diagnostics {
public:
    Diagnostics() {
        db2_cli.SQLGetDiagRec = [](SQLSMALLINT, SQLHANDLE, SQLSMALLINT number, char* sqlstate, SQLINTEGER* sqlcode,
                                   char* text, SQLSMALLINT, SQLSMALLINT* length) {
            ++records_read;
            // Diagnostic records count from 1. With three given, number 4 answers SQL_NO_DATA,
            // which tells the reader that it has them all.
            if (number < 1 || std::cmp_greater(number, records.size())) return SQL_NO_DATA;
            const Record& record = records[number - 1];
            std::strcpy(sqlstate, record.sqlstate);
            std::strcpy(text, record.text);
            *sqlcode = record.sqlcode;
            *length = static_cast<SQLSMALLINT>(std::strlen(record.text));
            return SQL_SUCCESS;
        };
    }
    ~Diagnostics() { db2_cli = real_; }

private:
    // Copied before the constructor body replaces the entry, since member initialisers run first.
    // Without that order the destructor would put the replacement back.
    CliFunctions real_ = db2_cli;
};

class Errors : public Db2Test {
protected:
    Errors() {
        log_start_program("driver");
        // The log check for "Check DB2INSTANCE=db2inst7." depends on this name.
        db2_settings().instance = "db2inst7";
    }

    /// `dbs_errno` after the call; -1 when the result does not agree with it.
    static int32_t judged(db2_cli_call call, SQLRETURN returned, std::vector<Record> given) {
        records = std::move(given);
        records_read = 0;
        // The handle is only an address here; the replaced function does not look at it.
        const int result = db2_error(call, returned, {SQL_HANDLE_STMT, &records});
        // The call must return 0 exactly when dbs_errno is 0, and -1 otherwise. An errno of 2339
        // with a result of 0 would come out as -1 and not as 2339.
        return result == (dbs_errno == 0 ? 0 : -1) ? dbs_errno : -1;
    }

    // A member of the derived fixture is destroyed before the base, so the library's own functions
    // are back when the base takes the driver down.
    Diagnostics diagnostics;
};

TEST_F(Errors, MapTheDatabasesCodesToDriverErrors) {
    constexpr db2_cli_call kExecute = db2_cli_call::kExecute;
    struct Case {
        db2_cli_call call;
        std::vector<Record> records;
        int32_t error;
    };
    // A code without a driver error of its own becomes 1000 plus its absolute value: -1339 gives
    // 2339, -727 gives 1727, -99999 gives 100999. The pairs with equal codes show what else
    // decides: the message text for -1339 and -727, the SQLSTATE for -130, and the call for
    // -99999.
    const Case cases[] = {
        {kExecute, {{"23505", -803, "one row"}}, E_QDM_DUPLICATE},
        {kExecute, {{"22529", -1339, "SQLSTATE 23505 in row 3"}}, E_QDM_DUPLICATE},
        {kExecute, {{"22529", -1339, "another fault"}}, 2339},
        {db2_cli_call::kConnect, {{"08001", -1224, "no agent"}}, E_QDM_DATABASE_OFF},
        {kExecute, {{"08001", -1032, "not started"}}, E_QDM_CONNECTION_LOST},
        {kExecute, {{"40001", -911, "rolled back"}}, E_QDM_LOCKED},
        {kExecute, {{"21000", -811, "several rows"}}, E_QDM_CARDINALITY},
        {kExecute, {{"22003", -802, "overflow"}}, E_QDM_NUMERIC_RANGE},
        {kExecute, {{"42704", -727, "with 42704 inside"}}, E_QDM_NO_TABLE},
        {kExecute, {{"56098", -727, "other"}}, 1727},
        {kExecute, {{"42601", -601, "exists"}}, E_QDM_TABLE_EXIST},
        {kExecute, {{"22019", -130, "escape"}}, E_QDM_ESCAPE_CHARACTER},
        {kExecute, {{"22025", -130, "escape"}}, E_QDM_ESCAPE_SEQUENCE},
        {kExecute, {{"22000", -130, "escape"}}, E_QDM_ILLEGAL_STATE},
        {kExecute, {{"22005", -4711, "conversion"}}, E_QDM_DD_CORRUPT},
        {db2_cli_call::kAllocStatement, {{"HY010", -99999, "CLI0129E too many handles"}}, E_QDM_NOT_OPEN},
        {kExecute, {{"HY010", -99999, "CLI0129E too many handles"}}, 100999},
    };
    for (const auto& [call, given, error] : cases) {
        EXPECT_EQ(judged(call, SQL_ERROR, given), error) << given.front().sqlcode << ' ' << given.front().text;
    }

    // The return code alone settles this case and the next one. The counter stays 0 although a
    // record was offered here.
    EXPECT_EQ(judged(kExecute, SQL_NO_DATA, {{"02000", 100, "end"}}), E_QDM_END_OF_FILE);
    EXPECT_EQ(records_read, 0);
    EXPECT_EQ(judged(kExecute, SQL_INVALID_HANDLE, {}), E_QDM_TRANSACTION_ABORTED);
    EXPECT_EQ(records_read, 0);
    EXPECT_EQ(db2_last_error().text, "Invalid environment handle\n");
    // A call that failed has failed, though it gives no record, or one of no error: none of them is a success.
    EXPECT_EQ(judged(kExecute, SQL_ERROR, {}), kNativeErrorBase);
    EXPECT_EQ(judged(kExecute, SQL_ERROR, {{"01004", 445, "value truncated"}}), kNativeErrorBase);

    // The last of several records is the one that counts; all are in the text.
    EXPECT_EQ(judged(kExecute, SQL_ERROR, {{"01000", 100, "a\n"}, {"42S02", -4711, "b"}, {"HY000", -204, "\"S.T\""}}),
              E_QDM_NO_TABLE);
    // Each record ends in one newline: "a\n" brings its own and gets no second one. The SQLSTATE
    // is that of the last record.
    EXPECT_EQ(db2_last_error().text, "a\nb\n\"S.T\"\n");
    EXPECT_EQ(db2_last_error().sqlstate, "HY000");

    const std::string logs = environment.logs();
    // The table name comes from the quoted part of the last record's text, without its quotation
    // marks.
    EXPECT_THAT(logs, HasSubstr("Table S.T doesn't exist."));
    EXPECT_THAT(logs, HasSubstr("occurred during SQLConnect ("));
    EXPECT_THAT(logs, HasSubstr(": Check DB2INSTANCE=db2inst7."));
    EXPECT_THAT(logs, HasSubstr(": DD incompatible with table."));
    // -2 is SQL_INVALID_HANDLE, so this entry belongs to the call above that read no record.
    EXPECT_THAT(logs, HasSubstr("Returned code=-2) occurred during SQLExecute"));
    // A duplicate key is an everyday answer for the caller, so -803 sets the number and writes
    // nothing, while -1339 is logged.
    EXPECT_THAT(logs, Not(HasSubstr("-803 (SQLSTATE")));
    EXPECT_THAT(logs, HasSubstr("-1339 (SQLSTATE=22529, Returned code=-1)"));
}

TEST(IsolationNames, AreThoseOfTheLevelsThatTheDriverSets) {
    EXPECT_STREQ(db2_isolation_name(cli::SQL_TXN_READ_COMMITTED), "SQL_TXN_READ_COMMITTED");
    EXPECT_STREQ(db2_isolation_name(cli::SQL_TXN_REPEATABLE_READ), "SQL_TXN_REPEATABLE_READ");
    // A level outside the two known ones gives a text and not a null pointer, even when CLI itself
    // defines that level.
    EXPECT_STREQ(db2_isolation_name(cli::SQL_TXN_READ_UNCOMMITTED), "Invalid Isolation type");
}

TEST_F(Errors, ReportBelowWhatTheCallerHasBegunToSay) {
    dbs_mesg_begin();
    dbs_mesg_printf("\nthe caller's own line");
    EXPECT_EQ(judged(db2_cli_call::kExecute, SQL_ERROR, {{"23505", -803, "duplicate"}}), E_QDM_DUPLICATE);
    EXPECT_THAT(environment.logs(), Not(HasSubstr("the caller's own line"))) << "a quiet error leaves it open";
    // The second error is not a quiet one: 1000 + 4711 gives 5711, and its report goes into the
    // message that the caller opened, below the caller's line.
    EXPECT_EQ(judged(db2_cli_call::kExecute, SQL_ERROR, {{"57011", -4711, "no room"}}), 5711);
    const std::string logs = environment.logs();
    const size_t own = logs.find("the caller's own line");
    ASSERT_NE(own, std::string::npos);
    EXPECT_LT(own, logs.find("DB2 Error sqlcode -4711"));
    // The second search starts one past the first hit, so it finds only a further heading.
    EXPECT_EQ(logs.find("S T A R T of Error message", logs.find("S T A R T of Error message") + 1), std::string::npos)
        << "one message";
    EXPECT_EQ(dbs_mesg_end(), 0) << "nothing is left pending";
}

TEST_F(Errors, WriteWarningsToTheMessageFile) {
    EXPECT_EQ(judged(db2_cli_call::kFetch, SQL_SUCCESS_WITH_INFO, {{"01004", 445, "value truncated"}}), 0);
    // Same return code and same success as the warning before, but code 513 is left out of the
    // file.
    EXPECT_EQ(judged(db2_cli_call::kFetch, SQL_SUCCESS_WITH_INFO, {{"01000", 513, "whole table"}}), 0);
    // Closed before it is read, so that the file is complete.
    db2_close_mesg_file();
    const std::string file = environment.read("log/log.db2.mesg");
    EXPECT_THAT(file, HasSubstr("\n------ Warning Message -----\nUser\t: tarv (pid "));
    EXPECT_THAT(file, HasSubstr("\nDB2 Warning\t:\nvalue truncated\n\n------ End of Warning Message -----"));
    EXPECT_THAT(file, Not(HasSubstr("whole table")));
}

TEST_F(Errors, GiveUpAMessageFileThatCannotBeOpenedAndSayItOnce) {
    // The file's directory does not exist, so opening it fails at the first use.
    al_setenv("DB2_DUMP_MESG", environment.path("absent/mesg"));
    db2_log_fatal_sql("SELECT 1");
    db2_log_warning("later");
    dbs_mesg_end();
    const std::string logs = environment.logs();
    const size_t first = logs.find("Could not dump Messages/Sql Statement.");
    ASSERT_NE(first, std::string::npos) << logs;
    EXPECT_EQ(logs.find("Could not dump", first + 1), std::string::npos);
    EXPECT_THAT(logs, Not(HasSubstr("See fatal SQL statement")));
    // The emptied name marks the file as given up: the later warning neither tries again nor
    // complains again.
    EXPECT_EQ(db2_mesg_file_name(), "");
}

}  // namespace
}  // namespace tarv::driver::test
