/*
 * Sets the driver's session against a second ODBC session on the same database, to see what its
 * locking reads and commits answer when they meet foreign locks. The second session works with
 * autocommit off, so its updates keep their row locks until it commits or is destroyed. The
 * fixture commits its two rows before a case goes on, so both sessions start from unlocked data.
 * The deadlock case also polls a direct connection to learn when a session has begun to wait.
 */
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <future>
#include <thread>

#include "driver/msql/msql_test.h"
#include "support/postgres/direct_connection.h"

namespace tarv::driver::test {
namespace {

/// A connection of another program to the group's database, beside the driver's own.
class OtherConnection {
public:
    // The object is usable only if connected is true: the steps are joined by &&, so the first
    // failure skips the rest, and a session without the catalog or with autocommit still on does
    // not count as connected.
    OtherConnection() {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_);
        // The version must be set before a connection handle is allocated, because ODBC refuses
        // that allocation on an environment without one.
        SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_);
        std::string text = "Driver={SQL Server};SERVER=(local);UID=tarv;PWD=";
        SQLCHAR out[256];
        SQLSMALLINT length = 0;
        connected = SQL_SUCCEEDED(SQLDriverConnect(connection_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                                   SQL_NTS, out, sizeof out, &length, SQL_DRIVER_NOPROMPT)) &&
                    SQL_SUCCEEDED(
                        SQLSetConnectAttr(connection_, SQL_ATTR_CURRENT_CATALOG, const_cast<char*>("tarv"), SQL_NTS)) &&
                    SQL_SUCCEEDED(SQLSetConnectAttr(connection_, SQL_ATTR_AUTOCOMMIT,
                                                    reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
    }
    ~OtherConnection() {
        // The rollback comes first, since ODBC refuses to disconnect while a transaction is open.
        // It also frees the rows that a case left locked.
        SQLEndTran(SQL_HANDLE_DBC, connection_, SQL_ROLLBACK);
        SQLDisconnect(connection_);
        SQLFreeHandle(SQL_HANDLE_DBC, connection_);
        SQLFreeHandle(SQL_HANDLE_ENV, environment_);
    }

    /// The native number of the failure, or 0.
    int32_t run(std::string sql) const {
        SQLHSTMT statement = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, connection_, &statement);
        const SQLRETURN returned = SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS);
        SQLINTEGER native = 0;
        // SQL_NO_DATA is the answer to an update that found no row, so it counts as success and
        // gives 0.
        if (!SQL_SUCCEEDED(returned) && returned != SQL_NO_DATA) {
            SQLCHAR state[6], text[513];
            SQLSMALLINT length = 0;
            // The record must be read before the statement handle is freed, as it goes with the
            // handle.
            SQLGetDiagRec(SQL_HANDLE_STMT, statement, 1, state, &native, text, sizeof text, &length);
            // A failure without a native number becomes -1, so that 0 still means success.
            if (native == 0) native = -1;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        return native;
    }
    void commit() const { SQLEndTran(SQL_HANDLE_DBC, connection_, SQL_COMMIT); }

    bool connected = false;

private:
    SQLHENV environment_ = nullptr;
    SQLHDBC connection_ = nullptr;
};

class Locks : public MsqlTest {
protected:
    dbs_table& counters(std::string_view resources) {
        connect(resources);
        dbs_table& table = create(describe("tclck001", {{"key", QDM_LONG}, {"value", QDM_LONG}}));
        // Makes keys 0 and 1, both with value 0. The commit after it stores them for other
        // sessions and gives up the locks of the inserts.
        for (int32_t key = 0; key < 2; ++key) EXPECT_EQ(insert(table, row_of(table.dd, {key, 0})), 0);
        EXPECT_EQ(end(D_COMMIT), 0) << environment.logs();
        return table;
    }

    static int32_t read_locked(dbs_table& table, int32_t key) {
        std::string row(table.dd.row_len_server, '\0');
        const DbStatus status = read_by_primary_key(table, kStmtReadByKey | kStmtLock, row_of(table.dd, {key}), row);
        return status ? 0 : status.error();
    }
};

TEST_F(Locks, ALockingReadOfALockedRowGivesLockedAndSucceedsOnceTheLockIsGone) {
    dbs_table& table = counters("msql_lock_timeout:0\n");
    const OtherConnection other;
    ASSERT_TRUE(other.connected);
    // Left uncommitted, so that key 0 stays locked while the driver reads.
    ASSERT_EQ(other.run("UPDATE dbo.ttclck001100 SET t_value=1 WHERE t_key=0"), 0);
    EXPECT_EQ(read_locked(table, 0), E_QDM_LOCKED) << environment.logs();
    // Key 1 is free: the lock covers one row, and the refused read before it leaves the session
    // able to go on.
    EXPECT_EQ(read_locked(table, 1), 0) << environment.logs();
    other.commit();
    EXPECT_EQ(read_locked(table, 0), 0) << environment.logs();
    EXPECT_EQ(end(D_COMMIT), 0);
}

TEST_F(Locks, ALargeLockTimeOutIsNoEndlessWait) {
    connect("msql_lock_timeout:3000000\nmsql_dsn:\n");
    EXPECT_THAT(environment.logs(), Not(HasSubstr("Setting lock timeout")));
}

/// The server chooses the victim, so the case tries until it is the driver's session. After a deadlock the server has
/// rolled the victim's transaction back: what the victim did afterwards must not be committed on its own.
TEST_F(Locks, ADeadlocksVictimCannotCommitUntilItAborts) {
    // With -1 the reads wait without limit, so that a wait ends by a released lock or by the
    // deadlock and not by a time-out.
    dbs_table& table = counters("msql_lock_timeout:-1\n");
    const tarv::test::DirectConnection database;
    static const std::string kWaitingForALock = "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'";
    bool victim = false;
    for (int attempt = 0; attempt < 20 && !victim; ++attempt) {
        // A new session for each attempt: the destructor of the last one has rolled back, so no
        // lock of it reaches into the next attempt.
        const OtherConnection other;
        ASSERT_TRUE(other.connected);
        // The driver now holds key 0 and the other session takes key 1; then each asks for the row
        // that the other holds.
        ASSERT_EQ(read_locked(table, 0), 0) << environment.logs();
        ASSERT_EQ(other.run("UPDATE dbo.ttclck001100 SET t_value=2 WHERE t_key=1"), 0);
        // The read blocks until the deadlock is resolved, so it needs a thread of its own while
        // this one sends the other update.
        auto waiting = std::async(std::launch::async, [&] { return read_locked(table, 1); });
        // The session that waits first finds the deadlock first, and the server makes the finder its victim: the
        // other update goes only once the driver's read waits for its lock.
        for (int poll = 0; poll < 1000 && database.number(kWaitingForALock) == 0; ++poll)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const int32_t theirs = other.run("UPDATE dbo.ttclck001100 SET t_value=2 WHERE t_key=0");
        // Waits for the thread to end; from here on the table and the session are used by this
        // thread alone.
        const int32_t mine = waiting.get();
        if (mine != E_QDM_LOCKED) {
            // The other one was the victim this time: the server chooses.
            EXPECT_EQ(mine, 0) << environment.logs();
            EXPECT_EQ(theirs, 1205);
            // Frees both rows that the driver locked, as the next attempt needs them unlocked.
            EXPECT_EQ(end(D_ABORT), 0);
            continue;
        }
        victim = true;
        EXPECT_THAT(environment.logs(), HasSubstr("1205"));
        // Stores the other session's updates and frees its rows before the driver goes on.
        other.commit();
        // The insert itself is accepted. It is the commit that tells of the lost transaction.
        EXPECT_EQ(insert(table, row_of(table.dd, {7, 7})), 0) << environment.logs();
        EXPECT_EQ(end(D_COMMIT), E_QDM_TRANSACTION_ABORTED) << "commits are refused until an abort";
        // A refused commit does not clear the state, so a second one is refused as well.
        EXPECT_EQ(end(D_COMMIT), E_QDM_TRANSACTION_ABORTED);
        EXPECT_EQ(end(D_ABORT), 0);
        EXPECT_EQ(read(table, 7), "") << "the row inserted after the deadlock was not stored";
        EXPECT_EQ(end(D_COMMIT), 0) << "a new transaction commits again";
    }
    EXPECT_TRUE(victim) << "the driver's session was never the victim";
}

}  // namespace
}  // namespace tarv::driver::test
