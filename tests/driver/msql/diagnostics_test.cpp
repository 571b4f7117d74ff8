/*
 * Checks how ODBC diagnostics become the driver's own error codes, and what the user is told when
 * a connection fails. The first tests call the mapping directly with a native number, an SQLSTATE,
 * a return code and the call that failed. The `Manager` tests go through the driver manager with
 * empty configuration files, so opening a session fails in a predictable way. They look at
 * dbs_errno and at the log, since the mapped error sets the one and a reported error reaches the
 * other.
 */
#include "driver/msql/diagnostics.h"

#include <cstdlib>

#include "driver/msql/msql_test.h"
#include "driver/msql/odbc.h"
#include "driver/msql/settings.h"
#include "env/settings/variables.h"

namespace tarv::driver::test {
namespace {

// The first four fields are what the mapping is given, and the last three are the verdict expected
// of it.
struct Mapping {
    int32_t native;
    const char* state;
    SQLRETURN returned;
    MsqlCall call;
    int32_t error;
    bool report;
    bool warning;
};

TEST(Diagnostics, MapTheNativeNumberFirstAndThenTheSqlState) {
    // State 23000 stands for a duplicate with 2627 but for a corrupt dictionary with 515, so the
    // number decides. Without a number the state does: HYT00 is a query timeout, though with 1222
    // it is a lock. The call matters too, as 08S01 is a lost connection while executing and a
    // database that is off while connecting. State 01000 is harmless with SQL_SUCCESS_WITH_INFO
    // and an error with SQL_ERROR.
    const Mapping cases[] = {
        {18456, "28000", SQL_ERROR, MsqlCall::kConnect, E_QDM_DATABASE_OFF, true, false},
        {2627, "23000", SQL_ERROR, MsqlCall::kExecute, E_QDM_DUPLICATE, false, false},
        {2601, "23000", SQL_ERROR, MsqlCall::kExecute, E_QDM_DUPLICATE, false, false},
        {1205, "40001", SQL_ERROR, MsqlCall::kFetch, E_QDM_LOCKED, true, false},
        {1222, "HYT00", SQL_ERROR, MsqlCall::kExecute, E_QDM_LOCKED, false, false},
        {208, "42S02", SQL_ERROR, MsqlCall::kPrepare, E_QDM_NO_TABLE, false, false},
        {515, "23000", SQL_ERROR, MsqlCall::kExecute, E_QDM_DD_CORRUPT, true, false},
        {8134, "22012", SQL_ERROR, MsqlCall::kFetch, E_QDM_DIVISION_BY_ZERO, false, false},
        {8115, "22003", SQL_ERROR, MsqlCall::kFetch, E_QDM_NUMERIC_RANGE, false, false},
        {2714, "42S01", SQL_ERROR, MsqlCall::kExecDirect, E_QDM_TABLE_EXIST, false, false},
        {3701, "42S02", SQL_ERROR, MsqlCall::kExecDirect, E_QDM_NO_TABLE, false, false},
        {3728, "42000", SQL_ERROR, MsqlCall::kExecDirect, kMsqlMissingObject, false, false},
        {512, "21000", SQL_ERROR, MsqlCall::kFetch, E_QDM_CARDINALITY, false, false},
        {16937, "01000", SQL_SUCCESS_WITH_INFO, MsqlCall::kExecute, 0, false, true},
        {0, "01004", SQL_SUCCESS_WITH_INFO, MsqlCall::kGetData, 0, false, true},
        {0, "01000", SQL_SUCCESS_WITH_INFO, MsqlCall::kExecute, 0, false, false},
        {0, "HYT00", SQL_ERROR, MsqlCall::kExecute, E_QDM_QUERY_TIMEOUT, false, false},
        {0, "IM002", SQL_ERROR, MsqlCall::kConnect, E_QDM_DATABASE_OFF, true, false},
        {0, "08S01", SQL_ERROR, MsqlCall::kExecute, E_QDM_CONNECTION_LOST, true, false},
        {0, "08S01", SQL_ERROR, MsqlCall::kConnect, E_QDM_DATABASE_OFF, true, false},
        {0, "24000", SQL_ERROR, MsqlCall::kFetch, E_QDM_TRANSACTION_ABORTED, true, false},
        {-2, "42000", SQL_ERROR, MsqlCall::kPrepare, 1002, true, false},
        {0, "", SQL_ERROR, MsqlCall::kPrepare, 1000, true, false},
        {0, "01000", SQL_ERROR, MsqlCall::kConnect, E_QDM_DATABASE_OFF, true, false},
        {0, "01000", SQL_ERROR, MsqlCall::kExecute, 1000, true, false},
    };
    for (const Mapping& c : cases) {
        // A failure that neither number nor state explains becomes 1000 plus the size of the
        // native number: -2 gives 1002 and 0 gives 1000.
        const DiagnosticVerdict verdict = msql_map_diagnostic(c.native, c.state, c.returned, c.call);
        EXPECT_EQ(verdict.error, c.error) << c.native << " " << c.state;
        EXPECT_EQ(verdict.report, c.report) << c.native << " " << c.state;
        EXPECT_EQ(verdict.warning, c.warning) << c.native << " " << c.state;
    }
}

TEST(Diagnostics, TellAMissingProcedureOnlyDuringAConnect) {
    EXPECT_TRUE(msql_map_diagnostic(2812, "42000", SQL_ERROR, MsqlCall::kExecute).quiet);
    EXPECT_FALSE(msql_map_diagnostic(2812, "42000", SQL_ERROR, MsqlCall::kConnect).quiet);
    // No special code exists for this number, so it is 1000 + 2812.
    EXPECT_EQ(msql_map_diagnostic(2812, "42000", SQL_ERROR, MsqlCall::kConnect).error, 3812);
}

TEST(Diagnostics, NameEachCallAsTheTraceShowsIt) {
    EXPECT_STREQ(msql_call_description(MsqlCall::kConnect), "SQLConnect");
    EXPECT_STREQ(msql_call_description(MsqlCall::kGetData), "SQLGetData()");
    EXPECT_STREQ(msql_call_description(MsqlCall::kRollback), "SQLEndTran(ROLLBACK)");
}

class Manager : public MsqlTest {
protected:
    /// A driver manager that knows no driver: the machine's own files are never read.
    Manager() {
        environment.write("odbc/odbcinst.ini", "");
        environment.write("odbc/odbc.ini", "");
        // For unixODBC, ODBCSYSINI is the directory that holds odbcinst.ini, while ODBCINI is the
        // path of the data source file itself.
        al_setenv("ODBCSYSINI", environment.path("odbc"));
        al_setenv("ODBCINI", environment.path("odbc/odbc.ini"));
    }
    ~Manager() override {
        // The variables belong to the whole process, and later tests would otherwise look for
        // drivers in this test's empty files.
        for (const char* name : {"ODBCSYSINI", "ODBCINI"}) ::unsetenv(name);
    }
};

TEST_F(Manager, AnEndOfDataIsNoFailureToLog) {
    ASSERT_EQ(attach(), 0) << environment.logs();
    // The end of the data still returns -1 like a failure, so a caller tells the two apart by
    // dbs_errno.
    EXPECT_EQ(msql_error(MsqlCall::kFetch, SQL_NO_DATA, msql_server().henv, nullptr, nullptr), -1);
    EXPECT_EQ(dbs_errno, E_QDM_END_OF_FILE);
    EXPECT_THAT(environment.logs(), Not(HasSubstr("MSQL Messages")));
}

// In a process of its own: the driver manager keeps the driver that a case before found, whatever files come after.
TEST_F(Manager, AMissingDriverIsADatabaseThatIsNotOnWithSuggestions) {
    in_own_process([&] {
        ASSERT_EQ(attach("msql_lock_timeout:5\n"), 0) << environment.logs();
        // Attaching succeeds without any ODBC driver. The connection is first tried when a session
        // is opened, so the error appears here.
        EXPECT_EQ(AttachedDriver::call(AttSessionRequest{"main"}).retval, E_QDM_DATABASE_OFF);
        const std::string logs = environment.logs();
        EXPECT_THAT(logs, HasSubstr("SQLConnect"));
        EXPECT_THAT(logs, HasSubstr("Environment variable 'MSQL_DSN' not set."));
        EXPECT_THAT(logs, HasSubstr("Environment variable 'MSQL_SERVERHOST' may not be set."));
        EXPECT_THAT(logs, HasSubstr("Cannot open new ODBC connection for session"));
    });
}

TEST_F(Manager, ADataSourceThatIsNotThereIsNamedInTheSuggestion) {
    ASSERT_EQ(attach("msql_dsn:nowhere\n"), 0) << environment.logs();
    // With a data source configured, the suggestion quotes its name instead of saying that the
    // variable is not set.
    EXPECT_EQ(AttachedDriver::call(AttSessionRequest{"main"}).retval, E_QDM_DATABASE_OFF);
    EXPECT_THAT(environment.logs(), HasSubstr("Check MSQL_DSN='nowhere'."));
}

TEST_F(Manager, AFailureWithoutARecordIsStillAFailure) {
    ASSERT_EQ(attach(), 0) << environment.logs();
    // Nothing has failed on this environment handle, so it holds no record to read. The error must
    // then come from the return code and be the bare base, with no native number added.
    EXPECT_EQ(msql_error(MsqlCall::kPrepare, SQL_ERROR, msql_server().henv, nullptr, nullptr), -1);
    EXPECT_EQ(dbs_errno, kNativeErrorBase);
    // An invalid handle cannot be asked for records at all, and it gets a code of its own.
    EXPECT_EQ(msql_error(MsqlCall::kPrepare, SQL_INVALID_HANDLE, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(dbs_errno, E_QDM_ILLEGAL_STATE);
}

}  // namespace
}  // namespace tarv::driver::test
