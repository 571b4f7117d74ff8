/*
 * Carries out the table commands: creating, dropping, locking, clearing and counting tables, and
 * handling their indexes and statistics. Definitions run on the group connection and are committed
 * or rolled back at once by `end_group_work`, whereas clearing and counting use the session's own
 * connection and stay in its transaction. Most statements pass through `owner_execute`, which
 * picks the connection, builds the text and reports failures; small wrappers then adjust
 * `dbs_errno` to suit the action. A lock for a drop is the exception: it stays open on the group
 * connection until the drop.
 */
#include "driver/db2/table_actions.h"

#include <algorithm>

#include "db/common/commands.h"
#include "driver/common/command_names.h"
#include "driver/common/log.h"
#include "driver/common/parameter_files.h"
#include "driver/common/server_property.h"
#include "driver/db2/alter_table.h"
#include "driver/db2/calls/messages.h"
#include "driver/db2/calls/settings.h"
#include "driver/db2/cursors.h"
#include "driver/db2/ddl_text.h"
#include "driver/db2/session.h"
#include "driver/framework/server/table_actions.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

// The error that `with_index_error` sets when DB2 does not know the index.
constexpr int32_t kIndexMissing = 109;
// Recorded in `lock_mode` once a lock is taken, where 0 stands for no lock. As the argument of a
// lock statement it shows only in the log, since the text says EXCLUSIVE in any case.
constexpr int32_t kExclusiveLock = 1;

/// The tables that this session creates are filled while they are in use.
constexpr std::string_view kInstallationSession = "diduva1287";

// Whose connection runs a statement, and so whose transaction it belongs to: the session's own or
// the shared group's.
enum class Owner { kUser, kGroup };

/// The numbers are those that the log shows.
enum class db2_ddl_kind {
    kCreateTable = 1,
    kDropTable,
    kCreateIndex,
    kDropIndex,
    kLock,
    kClear,
    kGrant = 8,
    kClearCounters
};

const char* db2_ddl_kind_name(db2_ddl_kind kind) {
    // Indexed by the enum's numbers, so the order is fixed. The empty entry 0 and DB2_NRROWS at 7
    // have no enumerator but keep the later names in place, such as DB2_GRANT at 8.
    constexpr const char* kNames[] = {"",         "DB2_CRTBL", "DB2_DRTBL",  "DB2_CRIDX", "DB2_DRIDX",
                                      "DB2_LOCK", "DB2_CLTBL", "DB2_NRROWS", "DB2_GRANT", "DB2_CLREF"};
    return kNames[static_cast<int>(kind)];
}

// The statement's text for one kind of action. `value` is an index number and matters only to the
// two index kinds; without such an index the result is empty and `dbs_errno` says bad key.
std::optional<std::string> make_table_sql(const dbs_dd& dd, db2_ddl_kind kind, int32_t value) {
    dbs_log_trace("\n>>make_table_sql (%#o) ", static_cast<unsigned>(kind));
    const char* table = dd.phys_name.c_str();
    switch (kind) {
        case db2_ddl_kind::kCreateTable: return db2_create_table_text(dd);
        case db2_ddl_kind::kDropTable: return formatted("DROP TABLE %s", table);
        case db2_ddl_kind::kLock: return formatted("LOCK TABLE %s IN %s MODE", table, "EXCLUSIVE");
        case db2_ddl_kind::kClear: return formatted("DELETE FROM %s", table);
        case db2_ddl_kind::kGrant:
            return formatted("GRANT %s ON %s TO group %s", "SELECT, INSERT, UPDATE, DELETE", table,
                             db2_get_server().accounts.user.name.c_str());
        // The condition leaves alone the rows whose counters are both 0 already, so they are
        // neither locked nor logged. The table must have both counter fields, as they are
        // dereferenced unchecked.
        case db2_ddl_kind::kClearCounters: {
            const char *deletes = dd.refcntd->db_name.c_str(), *updates = dd.refcntu->db_name.c_str();
            return formatted("update %s set %s = 0, %s = 0 where %s <> 0 or %s <> 0", table, deletes, updates, deletes,
                             updates);
        }
        case db2_ddl_kind::kCreateIndex:
        case db2_ddl_kind::kDropIndex: break;
    }
    // Only the two index kinds get here; the other cases have returned.
    if (const dbs_index* index = dbs_dd_find_index(dd, value)) {
        return (kind == db2_ddl_kind::kCreateIndex ? db2_create_index_text : db2_drop_index_text)(dd, *index);
    }
    dbs_errno = E_QDM_BAD_KEY;
    return std::nullopt;
}

db2_connection& own_connection(const dbs_table& table) {
    return db2_session_of(table.session).connection;
}

// Runs one statement on the chosen connection, without committing. Returns 0, or -1 with the
// reason in `dbs_errno`, which the callers may still translate or forgive.
int owner_execute(dbs_table& table, Owner owner, db2_ddl_kind kind, int32_t value = 0) {
    const char* login = owner == Owner::kUser ? "User" : "Group";
    db2_connection* connection = owner == Owner::kUser ? &own_connection(table) : db2_group_connection(table.session);
    if (!connection) return -1;
    dbs_log_trace("\n>>owner_execute Table <%s> Login name %s Action %d Arg %d", table.dd.phys_name.c_str(), login,
                  static_cast<int>(kind), value);
    const std::optional<std::string> sql = make_table_sql(table.dd, kind, value);
    if (!sql) return -1;
    // Set before the statement runs, so that even a failed one leaves the group marked as having a
    // transaction to end.
    if (owner == Owner::kGroup) connection->has_work = true;
    if (db2_exec_immediate(*connection, *sql) == 0) {
        dbs_log_trace("\nowner_execute Done...<<");
        return 0;
    }

    // When the group's transaction is aborted, the session's own work is rolled back with it and
    // marked so, lest one half be committed without the other.
    if (dbs_errno == E_QDM_TRANSACTION_ABORTED && owner == Owner::kGroup) {
        db2_end_tran(own_connection(table), TransactionEnd::kRollback);
        own_connection(table).rolled_back = true;
    }
    // A lock conflict is reported to the caller as a locked table, without a fatal message in the
    // log.
    if (dbs_errno == E_QDM_LOCKED) return dbs_fail(E_QDM_TABLE_LOCKED);
    // While a table is being created, an unknown name cannot be the table's own, so the message
    // points to the tablespace.
    if (kind == db2_ddl_kind::kCreateTable && dbs_errno == E_QDM_NO_TABLE) {
        dbs_mesg_begin();
        dbs_mesg_printf("\nExecuting Create Table failed, check existence of tablespace name if specified");
        // Other errors below the native range are left to the caller without a message, for
        // instance an index that exists already or a delete that finds no rows.
        db2_log_fatal_sql(*sql);
    } else if (dbs_errno >= kNativeErrorBase || dbs_errno == E_QDM_TRANSACTION_ABORTED) {
        db2_log_fatal_sql(*sql);
        dbs_mesg_begin();
        dbs_mesg_printf("\nExecute '%s' statement failed [Owner: %s, Arg %u]", db2_ddl_kind_name(kind), login, value);
    }
    return -1;
}

/// Commits the group's work when `result` is a success, and else rolls it back.
int end_group_work(int result) {
    db2_connection& group = db2_get_server().group;
    // A failed commit falls through to the rollback and counts as a failure. Without a group
    // connection there is nothing to commit, and a success stands.
    if (result == 0 && (!group.is_connected() || db2_end_tran(group, TransactionEnd::kCommit) == 0)) return 0;
    // Keeps the error that led here, which the rollback could otherwise overwrite before the
    // caller reads it.
    const KeepErrno keep;
    if (group.is_connected()) db2_end_tran(group, TransactionEnd::kRollback);
    return -1;
}

/// A change that finds no row has done its work.
int allowing_no_rows(int result) {
    // The assignment clears the error and also supplies the result 0.
    return result < 0 && dbs_errno == E_QDM_END_OF_FILE ? dbs_errno = 0 : result;
}

// DB2 reports an existing or unknown index as it does a table, so the two errors are turned into
// those for indexes. Other results pass unchanged.
int with_index_error(int result) {
    if (result < 0 && dbs_errno == E_QDM_TABLE_EXIST) return dbs_fail(E_QDM_KEY_EXISTS);
    return result < 0 && dbs_errno == E_QDM_NO_TABLE ? dbs_fail(kIndexMissing) : result;
}

// Stops at the first failure. The indexes made before it are not removed here: the callers hand
// the result to `end_group_work`, whose rollback undoes them too.
int db2_create_indexes(dbs_table& table, std::span<const dbs_index> indexes) {
    for (const dbs_index& index : indexes) {
        if (!index.has(kIndexDefined)) continue;
        if (with_index_error(owner_execute(table, Owner::kGroup, db2_ddl_kind::kCreateIndex, index.number)) < 0)
            return -1;
        table.lock_mode = 0;
    }
    return 0;
}

int db2_create_index(dbs_table& table, int32_t number) {
    dbs_log_trace("\n>>db2_create_index ");
    std::span<const dbs_index> indexes = table.dd.indexes;
    if (number != kAllIndexes) {
        const dbs_index* index = dbs_dd_find_index(table.dd, number);
        if (!index) return dbs_fail(E_QDM_BAD_KEY);
        // A span of one over the dictionary's own entry, so a single index takes the same path as
        // all of them.
        indexes = {index, 1};
    }
    if (end_group_work(db2_create_indexes(table, indexes)) < 0) return -1;
    dbs_log_trace("\ndb2_create_index Done...<<");
    return 0;
}

int db2_drop_index(dbs_table& table, int32_t number) {
    // The error is translated before the rollback, which then preserves the translated one.
    if (end_group_work(with_index_error(owner_execute(table, Owner::kGroup, db2_ddl_kind::kDropIndex, number))) < 0)
        return -1;
    dbs_log_trace("\ndb2_drop_index Done...<<");
    return 0;
}

int db2_grant_table(dbs_table& table) {
    dbs_log_trace("\n>>db2_grant_table ");
    const int result = owner_execute(table, Owner::kGroup, db2_ddl_kind::kGrant);
    dbs_log_trace("\ndb2_grant_table %s..<<", result == 0 ? "SUCCEEDED" : "FAILED");
    return result;
}

/// A table that is to be loaded gets its indexes afterwards.
int define_table(dbs_table& table, bool for_loading) {
    if (owner_execute(table, Owner::kGroup, db2_ddl_kind::kCreateTable) < 0 || db2_grant_table(table) < 0) return -1;
    if (!for_loading) return db2_create_indexes(table, table.dd.indexes);
    // Array inserts are switched on in the shared settings, not for this table alone.
    db2_settings().array_insert = dbs_properties().array_insert = true;
    dbs_log_trace("\nDriver set with Array Inserts");
    return 0;
}

int db2_create_table(dbs_table& table, bool for_loading) {
    dbs_log_trace("\n>>db2_create_table ");
    if (end_group_work(define_table(table, for_loading)) < 0) return -1;
    table.lock_mode = 0;
    dbs_log_trace("\ndb2_create_table Done...<<");
    // Comes after the commit, so if the alteration fails, the call fails although the table
    // exists. Only tables that were altered successfully are put on the server's list.
    if (!db2_settings().alter_table_volatile || !table.session.name.starts_with(kInstallationSession)) return 0;
    if (db2AlterTableVolatile(table.dd.phys_name) < 0) return -1;
    db2_get_server().volatile_tables.push_back(table.dd.phys_name);
    return 0;
}

/// The first cursor on `handles` whose statement touches the table, under whichever logical company.
dbs_sql_cursor* table_in_cursor(const HandleList& handles, const dbs_dd& dd) {
    for (const db2_cursor& handle : handles) {
        if (!handle.owner) continue;
        const bool touches = std::ranges::any_of(handle.owner->tables, [&](const dbs_dd* other) {
            return equal_ignoring_case(other->phys_name, dd.phys_name);
        });
        dbs_log_trace("table_in_cursor: %s %03d\t%p\t - %s\n", dd.name.c_str(), dd.phys_compnr,
                      static_cast<void*>(handle.owner), touches ? "Y" : "N");
        if (touches) return handle.owner;
    }
    return nullptr;
}

// Closes the session's cursors on the table, the open ones first and then those on the break list.
// The drop runs on another connection, so locks held by this session's cursors would stand in its
// way.
int close_cursors_on(const dbs_table& table) {
    const HandlePool& pool = db2_session_of(table.session).handles;
    dbs_log_trace("Close & Free open cursors on this table\n");
    // The search starts afresh after each close, as closing changes the list being walked. The
    // loop ends only because a closed cursor no longer turns up in that list.
    while (dbs_sql_cursor* cursor = table_in_cursor(pool.open_list(), table.dd)) {
        if (db2_close_cursor(*cursor) < 0) return -1;
    }
    dbs_log_trace("Free closed cursors on this table\n");
    while (dbs_sql_cursor* cursor = table_in_cursor(pool.break_list(), table.dd)) {
        dbs_log_trace("L2 Drop Victim %s%03d, cursor = %p...\n", table.dd.name.c_str(), table.dd.phys_compnr,
                      static_cast<void*>(cursor));
        if (db2_close_cursor(*cursor) < 0) return -1;
    }
    return 0;
}

int db2_drop_table(dbs_table& table) {
    dbs_log_trace("\n>>db2_drop_table ");
    if (close_cursors_on(table) < 0) return -1;
    const int result = end_group_work(owner_execute(table, Owner::kGroup, db2_ddl_kind::kDropTable));
    // Cleared after a failure too, since ending the group's transaction has released the lock
    // either way.
    table.lock_mode = 0;
    dbs_log_trace("\ndb2_drop_table Ret %d<<", result);
    return result;
}

int db2_lock_table(dbs_table& table, int32_t purpose) {
    dbs_log_trace("\n>>db2_lock_table ");
    if (purpose < kLockTable || purpose > kLockForClear) {
        dbs_internal_error(Condition::kIllegal, {int64_t{purpose}});
        dbs_mesg_begin();
        dbs_mesg_printf("\nLock table for %s failed.", table.dd.phys_name.c_str());
        return -1;
    }
    // A lock for a drop must be held by the connection that will do the drop; held by the
    // session's own, it would block the group's DROP TABLE.
    const Owner owner = purpose == kLockForDrop ? Owner::kGroup : Owner::kUser;
    if (owner_execute(table, owner, db2_ddl_kind::kLock, kExclusiveLock) < 0) return -1;
    // Tells `db2_commit_session` to leave the group's transaction open, since a commit would
    // release the lock before the drop.
    if (owner == Owner::kGroup) db2_get_server().group.holds_drop_lock = true;
    table.lock_mode = kExclusiveLock;
    dbs_log_trace("\ndb2_lock_table Done...<<");
    return 0;
}

// Deletes the rows on the session's connection, so the deletion can be rolled back with its other
// work. The exclusive table lock comes first and spares DB2 a lock for each row. An already empty
// table counts as cleared.
int db2_clear_table(dbs_table& table) {
    dbs_log_trace("\n>>db2_clear_table ");
    // Read before anything is locked or deleted, so that a failure here leaves the table as it
    // was.
    if (!qdb_read_storage_params(table.dd.name, table.dd.phys_compnr, kWholeTable)) return -1;
    if (db2_lock_table(table, kLockForClear) < 0) return -1;
    if (allowing_no_rows(owner_execute(table, Owner::kUser, db2_ddl_kind::kClear)) < 0) return -1;
    dbs_log_trace("\ndb2_clear_table Done...<<");
    return 0;
}

int db2_clear_references(dbs_table& table) {
    // With `lock_mode` at 0 the update runs without a table lock; otherwise the lock is requested
    // first on the session's connection, which also does the update.
    if (table.lock_mode != 0 && db2_lock_table(table, kLockTable) < 0) return -1;
    return allowing_no_rows(owner_execute(table, Owner::kUser, db2_ddl_kind::kClearCounters));
}

int db2_nr_rows(dbs_table& table, int32_t& count) {
    dbs_log_trace("\n>>db2_nr_rows ");
    const std::string sql = "SELECT count(*) FROM " + table.dd.phys_name;
    dbs_log_flagged(kDbsLogSql, "\nSQL> %s\n", sql.c_str());
    // The count is 0 unless a row is fetched, so a failure does not leave the caller's old
    // argument in place.
    count = 0;
    db2_statement statement(own_connection(table));
    // The steps run in this order and stop at the first failure. The column must be bound before
    // the fetch, because the fetch writes the number into `count`.
    const bool counted = db2_alloc_hstmt(statement, CursorHold::kOff) == 0 && db2_exec_direct(statement, sql) == 0 &&
                         db2_bind_col(statement, 1, {cli::SQL_C_LONG, &count, sizeof count}) == 0 &&
                         db2_fetch(statement) == 0;
    if (!counted && dbs_errno >= kNativeErrorBase) {
        db2_log_fatal_sql(sql);
        dbs_mesg_begin();
        dbs_mesg_printf("\nGetting the Count of rows in the table %s failed.", table.dd.phys_name.c_str());
    }
    dbs_log_trace("--> %u", static_cast<uint32_t>(count));
    return counted ? 0 : -1;
}

int db2_table_stats(dbs_table& table) {
    dbs_log_trace("\n>>db2_table_stats ");
    db2_connection* group = db2_group_connection(table.session);
    if (!group) return -1;
    // Run as the tables' owner and ended at once, so the new statistics do not wait for the
    // session's commit.
    const int result = end_group_work(db2_update_statistics(*group, table.dd.phys_name));
    dbs_log_trace("\ndb2_table_stats Done...<<");
    return result;
}

// The meaning of `argument` depends on the action: an index number, a flag for loading when
// creating, or the purpose of a lock. For T_NRROWS it is output and receives the row count; the
// other actions leave it unchanged.
int run_action(dbs_table& table, uint32_t word, int32_t& argument) {
    switch (command_code(word)) {
        case T_CRIDX: return db2_create_index(table, argument);
        case T_DRIDX: return db2_drop_index(table, argument);
        case T_CRTBL: return db2_create_table(table, argument != 0);
        case T_CLTBL: return db2_clear_table(table);
        case T_DRTBL: return db2_drop_table(table);
        case T_LOCK: return db2_lock_table(table, argument);
        case T_NRROWS: return db2_nr_rows(table, argument);
        case T_CLREF: return db2_clear_references(table);
        case T_LD_START:
        case T_LD_END: return 0;
        case T_STATS: return db2_table_stats(table);
        default: return dbs_internal_error(Condition::kNotImplemented, {int64_t{word}});
    }
}

}  // namespace

int db2_table_action(dbs_table& table, uint32_t word, int32_t& argument) {
    // Checked first because the actions reach the session's connection through its layer data,
    // which exists only after an open.
    if (!db2_is_connected(table.session)) {
        dbs_mesg_begin();
        dbs_mesg_printf(
            "\nTable action %s cannot be executed for table %s as DB2 connection does not exist for the session %s",
            dbs_table_action_name(command_code(word)), table.dd.phys_name.c_str(), table.session.name.c_str());
        return dbs_mesg_end();
    }
    return run_action(table, word, argument) < 0 ? db2_fail() : 0;
}

}  // namespace tarv::driver
