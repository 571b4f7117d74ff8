/*
 * Runs the actions on a table (create, drop, lock, clear, count and index work) by building SQL
 * text from the table's dictionary entry and executing it over ODBC. `msql_table_action` reads the
 * storage hints, checks that the session is connected and passes the command to `run_action`,
 * which picks one action. Definitions go through `owner_execute` on the group's connection, and
 * `end_group_work` commits them once they succeed. Clearing and counting use the session's own
 * connection and are not committed here, so they stay part of the caller's transaction. Results
 * are 0 or -1, with the reason in `dbs_errno`.
 */
#include "driver/msql/table_actions.h"

#include "db/common/commands.h"
#include "driver/common/command_names.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/server_property.h"
#include "driver/framework/server/table_actions.h"
#include "driver/msql/ddl_text.h"
#include "driver/msql/dialect.h"
#include "driver/msql/session.h"
#include "driver/msql/settings.h"

namespace tarv::driver {
namespace {

// Selects the connection, and with it the login and the transaction, in which a statement runs.
enum class Owner { kUser, kGroup };

// The user's connection is a member of the session, so its address is never null. The group's
// comes from a lookup, and callers test it before use.
msql_connection* connection_for(dbs_table& table, Owner owner) {
    if (owner == Owner::kUser) return &msql_session_of(table.session).connection;
    return msql_group_connection(table.session);
}

// Builds one statement and executes it for the chosen owner, without ending the transaction. An
// expected error comes back as a plain -1 for the caller to interpret, while a native database
// error is also logged with its SQL and described in a message.
int owner_execute(dbs_table& table, Owner owner, MsqlStatementKind kind, int32_t argument = 0) {
    const char* login = owner == Owner::kUser ? "User" : "Group";
    msql_connection* connection = connection_for(table, owner);
    if (!connection) return -1;
    dbs_log_trace("\n>>owner_execute Table <%s> Login name %s Action %d Arg %d", table.dd.phys_name.c_str(), login,
                  static_cast<int>(kind), argument);
    const std::optional<std::string> sql = msql_build_table_statement(table.dd, kind, argument);
    if (!sql) return -1;
    const int result = msql_exec_statement(*connection, *sql);
    // Set even when the statement failed, because the group's connection may have a transaction
    // open by then, which still has to be ended.
    if (owner == Owner::kGroup) connection->state |= kMsqlUncommitted;
    if (result == 0) {
        dbs_log_trace("\nowner_execute Done...<<");
        return 0;
    }
    // A lock conflict met here concerns the whole table, so callers get the table's lock error.
    if (dbs_errno == E_QDM_LOCKED) return dbs_fail(E_QDM_TABLE_LOCKED);
    // When the group's transaction was aborted, the session's own transaction is rolled back too.
    // If that rollback fails with a lock error, the outcome is reported as a locked table instead
    // of an aborted transaction.
    if (dbs_errno == E_QDM_TRANSACTION_ABORTED && owner == Owner::kGroup) {
        bool locked = false;
        {
            // `locked` must be worked out inside this scope, while `dbs_errno` still belongs to
            // the rollback. After the scope the error of the failed statement is back for the
            // tests below.
            const KeepErrno keep;
            msql_connection& own = msql_session_of(table.session).connection;
            locked =
                msql_end_tran(MsqlTransactionEnd::kRollback, msql_server().henv, &own) < 0 && dbs_errno == E_QDM_LOCKED;
        }
        if (locked) return dbs_fail(E_QDM_TABLE_LOCKED);
    }
    // Errors below `kNativeErrorBase` are the driver's own codes, which callers translate or
    // tolerate, so they are not logged as fatal. An aborted transaction is the one exception.
    if (dbs_errno < kNativeErrorBase && dbs_errno != E_QDM_TRANSACTION_ABORTED) return -1;
    msql_log_fatal_sql(*sql);
    msql_mesg_begin();
    dbs_mesg_printf("\nExecute '%s' statement failed [Owner: %s, Arg %d]", msql_statement_kind_name(kind), login,
                    argument);
    return -1;
}

/// Commits the group's work after a success, and rolls it back after a failure, whose `dbs_errno` stays.
int end_group_work(int result) {
    msql_connection* group = msql_server().group_connection.get();
    // Without an open group connection there is nothing to commit or roll back, so the result
    // passes through unchanged.
    if (!group || !group->is_open()) return result;
    if (result == 0) return msql_end_tran(MsqlTransactionEnd::kCommit, msql_server().henv, group);
    const KeepErrno keep;
    msql_end_tran(MsqlTransactionEnd::kRollback, msql_server().henv, group);
    return -1;
}

// Turns "no rows affected" into success: the assignment clears `dbs_errno` and also yields the 0
// that is returned. Emptying a table that is already empty therefore succeeds.
int allowing_no_rows(int result) {
    return result < 0 && dbs_errno == E_QDM_END_OF_FILE ? dbs_errno = 0 : result;
}

// Creates the defined indexes in turn and stops at the first failure. It leaves the transaction
// open, so that the caller's `end_group_work` commits all of them or rolls back those already
// made.
int msql_create_indexes(dbs_table& table, std::span<const dbs_index> indexes, const StorageHints& hints) {
    if (!hints.use_indexes) return 0;
    for (const dbs_index& index : indexes) {
        if (!index.has(kIndexDefined)) continue;
        if (owner_execute(table, Owner::kGroup, MsqlStatementKind::kCreateIndex, index.number) < 0) {
            // The statement layer reports in terms of tables. Here the object is an index, so an
            // existing one becomes a duplicate key, and a missing one becomes the missing-object
            // code.
            if (dbs_errno == E_QDM_TABLE_EXIST) dbs_errno = E_QDM_KEY_EXISTS;
            if (dbs_errno == E_QDM_NO_TABLE) dbs_errno = kMsqlMissingObject;
            return -1;
        }
        table.lock_mode = 0;
    }
    return 0;
}

// Creates the table, grants access to it and adds its indexes as one transaction: a failure at any
// of these steps rolls back the earlier ones. A nonzero `later` leaves the indexes out, for a
// separate index action, and switches the driver to array inserts.
int msql_create_table(dbs_table& table, int32_t later, const StorageHints& hints) {
    dbs_log_trace("\n>>msql_create_table ");
    if (owner_execute(table, Owner::kGroup, MsqlStatementKind::kCreateTable) < 0) {
        // The SQL is built a second time only for the log, since `owner_execute` does not hand out
        // its text.
        if (dbs_errno == E_QDM_NO_TABLE) {
            const std::optional<std::string> sql =
                msql_build_table_statement(table.dd, MsqlStatementKind::kCreateTable, 0);
            if (sql) msql_log_fatal_sql(*sql);
            msql_mesg_begin();
            dbs_mesg_printf("\nExecuting Create Table failed.");
        }
        return end_group_work(-1);
    }
    if (owner_execute(table, Owner::kGroup, MsqlStatementKind::kGrantTable) < 0) return end_group_work(-1);
    if (later == 0) {
        if (msql_create_indexes(table, table.dd.indexes, hints) < 0) return end_group_work(-1);
    } else {
        msql_settings().init |= MSQL_ARRAY_INSERT;
        dbs_properties().array_insert = true;
        dbs_log_trace("\nDriver set with Array Inserts");
    }
    if (end_group_work(0) < 0) return -1;
    // The lock mode is reset only after the commit, which releases the locks of the transaction.
    table.lock_mode = 0;
    dbs_log_trace("\nmsql_create_table Done...<<");
    return 0;
}

int msql_drop_table(dbs_table& table) {
    dbs_log_trace("\n>>msql_drop_table ");
    const int result = end_group_work(owner_execute(table, Owner::kGroup, MsqlStatementKind::kDropTable));
    // Reset whether or not the drop worked, because commit and rollback both give up the lock.
    table.lock_mode = 0;
    dbs_log_trace("\nmsql_drop_table Ret %d<<", result);
    return result;
}

int msql_create_index(dbs_table& table, int32_t number, const StorageHints& hints) {
    dbs_log_trace("\n>>msql_create_index ");
    // With indexes switched off the request succeeds at once, before the number is looked up, so
    // even an unknown number is no error then.
    if (!hints.use_indexes) return 0;
    std::span<const dbs_index> indexes = table.dd.indexes;
    if (number != kAllIndexes) {
        const dbs_index* index = dbs_dd_find_index(table.dd, number);
        if (!index) return dbs_fail(E_QDM_BAD_KEY);
        // A single index is passed as a span of length one, so both cases share the same loop. An
        // index that is not marked as defined is skipped there and still counts as success.
        indexes = {index, 1};
    }
    if (end_group_work(msql_create_indexes(table, indexes, hints)) < 0) return -1;
    dbs_log_trace("\nmsql_create_index Done...<<");
    return 0;
}

int msql_drop_index(dbs_table& table, int32_t number) {
    int result;
    // Index 1 may exist as a primary key or as an ordinary index, depending on the settings when
    // it was made. The primary key form is tried first, and a missing object leads to the ordinary
    // drop. Other errors do not trigger the second attempt.
    if (number == 1 && msql_settings().disable_primarykey == 0) {
        result = owner_execute(table, Owner::kGroup, MsqlStatementKind::kDropPrimaryIndex, number);
        if (result < 0 && (dbs_errno == kMsqlMissingObject || dbs_errno == E_QDM_NO_TABLE)) {
            result = owner_execute(table, Owner::kGroup, MsqlStatementKind::kDropIndex, number);
        }
    } else {
        result = owner_execute(table, Owner::kGroup, MsqlStatementKind::kDropIndex, number);
    }
    if (result < 0) return dbs_errno == E_QDM_TABLE_EXIST ? dbs_fail(E_QDM_KEY_EXISTS) : -1;
    if (end_group_work(0) < 0) return -1;
    dbs_log_trace("\nmsql_drop_index Done...<<");
    return 0;
}

// Takes an exclusive table lock, which lasts as long as the transaction of the connection that
// asked for it. Only three modes are accepted, and another one is an internal error.
int msql_lock_table(dbs_table& table, int32_t mode) {
    dbs_log_trace("\n>>msql_lock_table ");
    if (mode != kLockTable && mode != kLockForDrop && mode != kLockForClear) {
        dbs_internal_error(Condition::kIllegal, {int64_t{mode}});
        msql_mesg_begin();
        dbs_mesg_printf("\nLock table %s failed.", table.dd.phys_name.c_str());
        return msql_fail();
    }
    // The lock has to be held by the connection that does the work afterwards. A drop runs on the
    // group's connection, and a lock held by the user's session would block it.
    msql_connection* connection = connection_for(table, mode == kLockForDrop ? Owner::kGroup : Owner::kUser);
    if (!connection) return -1;
    const std::optional<std::string> sql =
        msql_build_table_statement(table.dd, MsqlStatementKind::kLockTable, kTabLockX);
    if (!sql) return -1;
    MsqlStatement statement;
    int result = msql_alloc_hstmt(*connection, statement);
    if (result == 0) {
        result =
            msql_set_stmt_attr(statement, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY));
        if (result == 0) result = msql_exec_direct(statement, *sql);
        // Freeing the statement must not replace the error of the execution, which is examined
        // below. A failed free still turns a success into a failure.
        const KeepErrno keep;
        if (msql_free_hstmt(statement) < 0 && result == 0) result = -1;
    }
    if (mode == kLockForDrop) connection->state |= kMsqlUncommitted;
    if (result < 0) {
        if (dbs_errno == E_QDM_LOCKED) return dbs_fail(E_QDM_TABLE_LOCKED);
        if (dbs_errno >= kNativeErrorBase) {
            msql_log_fatal_sql(*sql);
            msql_mesg_begin();
            dbs_mesg_printf("\nLock table %s failed.", table.dd.phys_name.c_str());
        }
        return -1;
    }
    table.lock_mode = 1;
    dbs_log_trace("\nmsql_lock_table Done...<<");
    return 0;
}

// The lock and the delete share the user's connection, so the delete does not wait for its own
// lock. Neither is committed here, so the caller can still roll back.
int msql_clear_table(dbs_table& table) {
    dbs_log_trace("\n>>msql_clear_table ");
    if (msql_lock_table(table, kLockForClear) < 0) return -1;
    if (allowing_no_rows(owner_execute(table, Owner::kUser, MsqlStatementKind::kClearTable)) < 0) return -1;
    dbs_log_trace("\nmsql_clear_table Done...<<");
    return 0;
}

// `count` is zeroed first and receives the value only after every step has worked, so a failure
// leaves 0 and not a partial result.
int msql_count_rows(dbs_table& table, int32_t& count) {
    dbs_log_trace("\n>>msql_count_rows ");
    count = 0;
    const std::optional<std::string> sql = msql_build_table_statement(table.dd, MsqlStatementKind::kCountRows, 0);
    if (!sql) return -1;
    MsqlStatement statement;
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    bool counted = msql_alloc_hstmt(msql_session_of(table.session).connection, statement) == 0;
    // The column is bound before the fetch, because the fetch is what writes `value`. The chain
    // stops at the first failing step.
    counted = counted && msql_odbc_bind_col(statement, 1, {SQL_C_LONG, &value, sizeof value, &indicator}) == 0 &&
              msql_exec_direct(statement, *sql) == 0 && msql_fetch(statement) == 0;
    {
        const KeepErrno keep;
        if (msql_free_hstmt(statement) < 0 && counted) counted = false;
    }
    if (counted) count = value;
    dbs_log_trace("--> %ld", static_cast<long>(count));
    if (counted) return 0;
    if (dbs_errno >= kNativeErrorBase) {
        msql_log_fatal_sql(*sql);
        msql_mesg_begin();
        dbs_mesg_printf("\nGetting the Count of rows in the table %s failed.", table.dd.phys_name.c_str());
    }
    return -1;
}

int msql_clear_refcnt(dbs_table& table) {
    dbs_log_trace("\n>>msql_clear_refcnt ");
    const int result = allowing_no_rows(owner_execute(table, Owner::kUser, MsqlStatementKind::kClearRefcnt));
    if (result < 0 && dbs_errno >= kNativeErrorBase) {
        msql_mesg_begin();
        dbs_mesg_printf("\nFailure clearing ref cnt in table '%s'.", table.dd.phys_name.c_str());
    }
    return result;
}

// `argument` means something different for each command: an index number, the `later` flag of a
// create, a lock mode, or the place where the row count is returned. The load and statistics
// commands need no work here and report success.
int run_action(dbs_table& table, uint32_t word, int32_t& argument, const StorageHints& hints) {
    switch (command_code(word)) {
        case T_CRIDX: return msql_create_index(table, argument, hints);
        case T_DRIDX: return msql_drop_index(table, argument);
        case T_CRTBL: return msql_create_table(table, argument, hints);
        case T_CLTBL: return msql_clear_table(table);
        case T_DRTBL: return msql_drop_table(table);
        case T_LOCK: return msql_lock_table(table, argument);
        case T_NRROWS: return msql_count_rows(table, argument);
        case T_CLREF: return msql_clear_refcnt(table);
        case T_LD_START:
        case T_LD_END:
        case T_STATS: return 0;
        default: return dbs_internal_error(Condition::kIllegal, {int64_t{word}});
    }
}

}  // namespace

// Entry point for the framework. The hints are read before the connection is checked, so a failure
// to get them is reported first, even for a session that is not connected.
int msql_table_action(dbs_table& table, uint32_t word, int32_t& argument) {
    const std::optional<StorageHints> hints = msql_storage_hints(table.dd);
    if (!hints) {
        msql_mesg_begin();
        dbs_mesg_printf("\nUnable to get table info");
        return msql_fail();
    }
    if (!msql_is_connected(table.session)) {
        msql_mesg_begin();
        dbs_mesg_printf(
            "\nTable action %s cannot be executed for table %s as MSQL connection does not exist for the session %s",
            dbs_table_action_name(command_code(word)), table.dd.phys_name.c_str(), table.session.name.c_str());
        return msql_fail();
    }
    return run_action(table, word, argument, *hints) < 0 ? msql_fail() : 0;
}

}  // namespace tarv::driver
