/*
 * Carries out the table commands on Oracle: creating, dropping, locking, clearing, counting and
 * analysing. `ora_table_action` picks the handler by command code; its argument is input and, for
 * row counts and failed indexes, also output. `owner_execute` is the common route for table and
 * index DDL and for locks: it chooses the session, builds the text and runs it. Failures come back
 * as -1 with the error in `dbs_errno`, which small helpers translate into table or index terms.
 * `table.lock_mode` records the lock level taken and goes back to 0 where a commit, a rollback or
 * DDL ends it.
 */
#include "driver/oracle/table_actions.h"

#include "db/common/commands.h"
#include "driver/common/errors.h"
#include "driver/common/log.h"
#include "driver/common/resources.h"
#include "driver/common/user_files.h"
#include "driver/framework/server/session.h"
#include "driver/framework/server/table.h"
#include "driver/framework/server/table_actions.h"
#include "driver/oracle/ddl_text.h"
#include "driver/oracle/fatal_sql.h"
#include "driver/oracle/sessions.h"
#include "driver/oracle/settings.h"
#include "driver/oracle/statements.h"
#include "util/strings.h"

namespace tarv::driver {
namespace {

constexpr int32_t kIndexMissing = 109;
constexpr int32_t kRefcntBatch = 500000;

// The numbers are stored in `table.lock_mode`, where 0 means no lock. They are not those of the
// T_LOCK argument, where 1 asks for the administration level.
enum class LockLevel { kUser = 1, kAdministration = 2 };

ora_session& user_session(const dbs_table& table) {
    return static_cast<ora_session&>(*table.session.layer_data);
}

// Numbers up to 999 pass without a log entry. The error stays in `dbs_errno`, where `lock_failure`
// or `index_failure` may still translate it.
int statement_failed(const std::string& sql) {
    if (dbs_errno > 999) {
        ora_log_fatal_sql(sql);
        dbs_mesg_printf("\nOracle statement failed.");
        dbs_mesg_flush();
    }
    return -1;
}

/// Runs DDL or a table lock as the owner of the tables, or a user-level lock on the user's session.
int owner_execute(dbs_table& table, DdlMode mode, int32_t argument) {
    // The mode has to be tested along with the argument: 1 is the user level for a lock but may
    // also be an index number for kCreateIndex, which must run as the owner.
    const bool as_user = mode == DdlMode::kLockTable && argument == static_cast<int>(LockLevel::kUser);
    dbs_log_trace("\nowner_execute ( %s, mode %#o, arg %#o )", table.dd.phys_name.c_str(), static_cast<unsigned>(mode),
                  static_cast<unsigned>(argument));
    dbs_log_trace(": Oracle login mode: %s", as_user ? "user" : "group");
    ora_session* session = as_user ? &user_session(table) : ora_admin_session();
    if (!session) return -1;
    if (!as_user) session->flags |= kOraAdminWorked;
    std::string sql;
    int32_t timeout = 0;
    if (mode == DdlMode::kLockTable) {
        timeout = ora_timeout_by_kind(kTableLockKind);
        std::string wait;
        // Below 1 the lock is tried without waiting. With a time-out of 30, a server from version
        // 11 gets "WAIT 30" and does the waiting itself, so the driver's own time-out is set to 0.
        // An older server has no such clause: the statement goes without it, and the time-out
        // thread breaks it after 30 seconds, which comes back as E_QDM_LOCKED.
        if (timeout < 1) {
            wait = "NOWAIT";
        } else if (ora_server_version[0] >= 11) {
            wait = formatted("WAIT %d", timeout);
            timeout = 0;
        }
        sql = formatted("LOCK TABLE %s IN %s MODE %s", table.dd.phys_name.c_str(), "EXCLUSIVE", wait.c_str());
    } else {
        const std::optional<std::string> text = ora_build_ddl(table.dd, mode, argument);
        if (!text) return -1;
        sql = *text;
    }
    if (ora_exec_immediate(*session, sql, timeout) != 0) return statement_failed(sql);
    dbs_log_trace("\nowner_execute done.");
    return 0;
}

int lock_failure() {
    if (dbs_errno == E_QDM_LOCKED) dbs_errno = E_QDM_TABLE_LOCKED;
    return -1;
}

// The general error numbers speak of tables, so they are reworded for an index: E_QDM_NO_TABLE
// from a drop, for instance, becomes 109.
int index_failure() {
    if (dbs_errno == E_QDM_TABLE_EXIST) dbs_errno = E_QDM_KEY_EXISTS;
    if (dbs_errno == E_QDM_NO_TABLE) dbs_errno = kIndexMissing;
    return -1;
}

// The cause is saved first because the drop overwrites `dbs_errno`. When the drop works, the
// caller gets the cause back; otherwise both numbers go into the report.
int undo_create(dbs_table& table) {
    const int32_t cause = dbs_errno;
    if (owner_execute(table, DdlMode::kDropTable, 0) == 0) return dbs_fail(cause);
    dbs_mesg_open("Undo-create");
    dbs_mesg_printf("\nUndo-create table %s failed: error %d, was %d.", table.dd.phys_name.c_str(), dbs_errno, cause);
    dbs_mesg_flush();
    return -1;
}

// A group SALES gives R_SALES, put in double quotes when `cs_owner` is above 0. Oracle folds an
// unquoted name to upper case and takes a quoted one as written, so the role must exist in the
// matching form.
std::string role_of_group() {
    const char quote = dbs_settings().cs_owner > 0 ? '"' : '\0';
    const std::string q = quote ? std::string(1, quote) : std::string();
    return q + "R_" + ora_accounts().group.name + q;
}

// Creates the table, grants the group's role access to it and, with argument 0, builds the active
// indexes. DDL commits at once and cannot be rolled back, so a failure after the first step is
// undone by dropping the table.
int create_table(dbs_table& table, int32_t argument) {
    if (owner_execute(table, DdlMode::kCreateTable, 0) < 0) return -1;
    // The name becomes part of the GRANT text, so it has to be a plain word.
    if (!ora_is_plain_word(ora_accounts().group.name)) {
        dbs_errno = E_QDM_CONFIG;
        dbs_mesg_open("Configuration");
        dbs_mesg_printf("\nThe group '%s' is no plain name.", ora_accounts().group.name.c_str());
        dbs_mesg_flush();
        return undo_create(table);
    }
    const std::string grant = formatted("GRANT %s ON %s TO %s", "select, insert, update, delete",
                                        table.dd.phys_name.c_str(), role_of_group().c_str());
    if (ora_exec_admin(grant) != 0) return undo_create(table);
    if (argument == 0) {
        for (const dbs_index& index : table.dd.indexes) {
            if (!index.has(kIndexDefined)) {
                dbs_log_trace("\nIndex %d on table %s not active.", index.number, table.dd.phys_name.c_str());
                continue;
            }
            if (owner_execute(table, DdlMode::kCreateIndex, index.number) < 0) {
                // Translates the error before `undo_create` saves it as the cause.
                index_failure();
                return undo_create(table);
            }
        }
    }
    table.lock_mode = 0;
    return 0;
}

// With kAllIndexes a failure does not stop the loop: if 2 and 3 of the indexes 1, 2 and 3 fail, 1
// stays built, `argument` becomes 2 and the error is that of index 2. An inactive index is passed
// over and counts as success, even when asked for by number.
int create_indexes(dbs_table& table, int32_t& argument) {
    const bool all = argument == kAllIndexes;
    if (!all && !dbs_dd_find_index(table.dd, argument)) return dbs_fail(E_QDM_BAD_KEY);
    if (all && table.dd.indexes.empty()) return dbs_fail(E_QDM_BAD_KEY);
    int32_t first_failure = 0, first_error = 0;
    for (const dbs_index& index : table.dd.indexes) {
        if (!all && index.number != argument) continue;
        if (!index.has(kIndexDefined)) {
            dbs_log_trace("\nIndex %d on table %s not active.", index.number, table.dd.phys_name.c_str());
            continue;
        }
        if (owner_execute(table, DdlMode::kCreateIndex, index.number) == 0) {
            // DDL commits, which ends a table lock held by the administration session.
            table.lock_mode = 0;
            continue;
        }
        index_failure();
        if (!all) return -1;
        if (first_failure == 0) {
            first_failure = index.number;
            first_error = dbs_errno;
        }
    }
    if (first_failure == 0) return 0;
    argument = first_failure;
    return dbs_fail(first_error);
}

int lock_table(dbs_table& table, LockLevel level) {
    if (owner_execute(table, DdlMode::kLockTable, static_cast<int32_t>(level)) < 0) return lock_failure();
    table.lock_mode = static_cast<int32_t>(level);
    if (level == LockLevel::kAdministration) user_session(table).flags |= kOraAdminLock;
    return 0;
}

// A non-zero argument truncates as the owner, which is DDL and cannot be rolled back. With 0 the
// rows are deleted on the user's session under an exclusive lock, and the caller still has to
// commit or roll back.
int clear_table(dbs_table& table, int32_t argument) {
    dbs_log_trace("\noracle_clear_table( %s, %d ) ", table.dd.phys_name.c_str(), argument);
    if (argument != 0) {
        const std::string sql = formatted("TRUNCATE TABLE %s", table.dd.phys_name.c_str());
        return ora_exec_admin(sql) == 0 ? 0 : statement_failed(sql);
    }
    if (lock_table(table, LockLevel::kUser) < 0) return -1;
    const std::string sql = formatted("DELETE FROM %s", table.dd.phys_name.c_str());
    return ora_exec_immediate(user_session(table), sql) == 0 ? 0 : statement_failed(sql);
}

/// Each batch is committed on its own, so that the undo of a huge table stays small. A failed commit fails the action.
int clear_refcnt(dbs_table& table) {
    const char* deletes = table.dd.refcntd->db_name.c_str();
    const char* updates = table.dd.refcntu->db_name.c_str();
    // The condition leaves out rows already at zero, so the next batch finds new ones and the loop
    // ends. For 1200000 rows the batches are 500000, 500000 and 200000; exactly 1000000 rows take
    // a third batch of 0.
    const std::string sql = formatted("UPDATE %s set %s = 0, %s = 0 WHERE ( %s != 0 OR %s != 0 ) and rownum <= %d",
                                      table.dd.phys_name.c_str(), deletes, updates, deletes, updates, kRefcntBatch);
    ora_session& session = user_session(table);
    for (;;) {
        // The commit of the previous batch released the lock, so it has to be taken again. The
        // first commit also makes permanent whatever the user's transaction had done before.
        if (table.lock_mode != static_cast<int32_t>(LockLevel::kUser) && lock_table(table, LockLevel::kUser) < 0) {
            return -1;
        }
        int32_t rows = 0;
        if (ora_exec_immediate(session, sql, 0, &rows) != 0) {
            const KeepErrno keep;
            ora_rollback(session);
            table.lock_mode = 0;
            return statement_failed(sql);
        }
        dbs_log_trace("\noracle_clear_refcnt( %s ) cleaned %d rows", table.dd.phys_name.c_str(), rows);
        const int32_t committed = ora_commit(session);
        table.lock_mode = 0;
        if (committed != 0) {
            dbs_errno = committed;
            dbs_mesg_flush();
            return -1;
        }
        if (rows != kRefcntBatch) return 0;
    }
}

int nr_rows(dbs_table& table, int32_t& count) {
    dbs_log_trace("\noracle_nr_rows( %s ) ", table.dd.phys_name.c_str());
    ora_session& session = user_session(table);
    const std::string sql = formatted("SELECT count(rowid) FROM %s", table.dd.phys_name.c_str());
    ora_statement statement;
    if ((dbs_errno = ora_open_cursor(statement, session)) != 0) return -1;
    // The execute overwrites `rows` with its own count, so it is set to 1 again before the fetch
    // asks for the single row.
    int32_t value = 0, rows = 1;
    uint16_t length = 0, code = 0;
    const char* failure = nullptr;
    bool always = false;
    if ((dbs_errno = ora_parse(statement, session, sql)) != 0) {
        failure = "\nError during parse count.";
    } else if ((dbs_errno = ora_define(statement, session, 1, &value, sizeof value, oci::SQLT_INT, &length, &code)) !=
               0) {
        failure = "\nError during define count.";
        always = true;
    } else if ((dbs_errno = ora_multi_execute(statement, session, 0, E_QDM_LOCKED, 0, 0, rows)) != 0) {
        failure = "\nError during exec count.";
    } else if (rows = 1;
               (dbs_errno = ora_multi_fetch(statement, session, 0, rows)) != 0 && !(dbs_errno == 110 && rows == 1)) {
        failure = "\nError during fetch count.";
        always = true;
    }
    // Kept because the close may change `dbs_errno`. Without a failure `dbs_errno` can still be
    // 110, when the end of the result came along with the one row, and is cleared further down.
    const int32_t error = failure ? dbs_errno : 0;
    ora_close_cursor(statement, session);
    if (failure) {
        dbs_errno = error;
        if (always || error >= kNativeErrorBase) {
            dbs_mesg_printf("%s", failure);
            ora_log_fatal_sql(sql);
            dbs_mesg_flush();
        }
        return -1;
    }
    dbs_errno = 0;
    count = value;
    dbs_log_trace("\noracle_nr_rows() --> %d", count);
    return 0;
}

int analyze_table(dbs_table& table) {
    dbs_log_trace("\noracle_analyze_table ");
    const std::string& name = table.dd.phys_name;
    const size_t dot = name.find('.');
    const std::string owner = dot == std::string::npos ? std::string() : name.substr(0, dot);
    const std::string bare = dot == std::string::npos ? name : name.substr(dot + 1);
    const std::optional<std::string> options = ora_storage_clause(table.dd, -1);
    if (!options) return -1;
    // The names go into a PL/SQL literal: only plain words may.
    if (!ora_is_plain_word(owner) || !ora_is_plain_word(bare)) {
        return dbs_internal_error(Condition::kIllegal, {std::string_view(name)});
    }
    // The options follow the table name directly, so the clause has to bring its own leading
    // comma. When it is empty, cascade=>true has the index statistics gathered as well.
    const std::string sql =
        formatted("BEGIN DBMS_STATS.GATHER_TABLE_STATS(ownname=>'%s',tabname=>'%s'%s); END;", owner.c_str(),
                  bare.c_str(), options->empty() ? ",cascade=>true" : options->c_str());
    if (ora_exec_admin(sql) != 0) return -1;
    dbs_log_trace("\nTable analyzed.");
    return 0;
}

}  // namespace

int ora_table_action(dbs_table& table, uint32_t word, int32_t& argument) {
    switch (command_code(word)) {
        case T_CRIDX: return create_indexes(table, argument);
        case T_DRIDX: return owner_execute(table, DdlMode::kDropIndex, argument) < 0 ? index_failure() : 0;
        case T_CRTBL: return create_table(table, argument);
        case T_CLTBL: return clear_table(table, argument);
        case T_DRTBL:
            if (owner_execute(table, DdlMode::kDropTable, 0) < 0) return -1;
            table.lock_mode = 0;
            return 0;
        case T_LOCK:
            // Command arguments and lock levels are numbered differently: 0 and 2 give kUser,
            // which is 1, while 1 gives kAdministration, which is 2.
            if (argument == 0 || argument == 2) return lock_table(table, LockLevel::kUser);
            if (argument == 1) return lock_table(table, LockLevel::kAdministration);
            dbs_begin_internal_error(Condition::kIllegal, {int64_t{argument}});
            dbs_mesg_printf("\nLock table %s failed.", table.dd.phys_name.c_str());
            return dbs_mesg_flush();
        case T_NRROWS: return nr_rows(table, argument);
        case T_CLREF: return clear_refcnt(table);
        case T_LD_START:
        case T_LD_END: return 0;
        case T_STATS: return analyze_table(table);
        default: return dbs_internal_error(Condition::kNotImplemented, {int64_t{word}});
    }
}

}  // namespace tarv::driver
